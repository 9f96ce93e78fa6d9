#include "DwgLoadSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "database/text/tables/QeDbDataTable.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgProxyFiler.h"
#include "kernel/QeRxDictionary.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <map>
#include <random>

namespace
{
// An object that keeps nothing: the frame of every object (size, CRC,
// type, handle, extended data, graphics) is read by the loader, the
// class's own fields are left alone.
class DwgBareObject : public QeDbObject
{
  QE_RX_DECLARE_MEMBERS(DwgBareObject)
public:
  DwgBareObject() : QeDbObject(new QeDbObjectImpl()) {}
  void readDwgFields(QeDbDwgFiler*) override {}
  int type = 0;
};

// Reads every object as a bare object and counts the types it met.
class BareLoader : public QeDwgFileLoader
{
public:
  QeRxClass* classForObjectType(int type) const override
  {
    QeDwgFileLoader::classForObjectType(type);  // the real rules still apply
    const_cast<BareLoader*>(this)->types[type]++;
    return DwgBareObject::desc();
  }
  std::map<int, int> types;
};

QeRxObjectPtr newBare() { return QeRxObjectPtr(QeRxObjectImpl<DwgBareObject>::createObject()); }

// An object whose class reads past the end of its data.
class DwgOverreadObject : public QeDbObject
{
  QE_RX_DECLARE_MEMBERS(DwgOverreadObject)
public:
  DwgOverreadObject() : QeDbObject(new QeDbObjectImpl()) {}
  void readDwgFields(QeDbDwgFiler*) override { throw QeError(eQeEndOfFile); }
};

QeRxObjectPtr newOverread() { return QeRxObjectPtr(QeRxObjectImpl<DwgOverreadObject>::createObject()); }

// Reads with the registered classes, except that the objects of one class
// are read by another: one that reads past their data, or none of it.
template <QeRxClass* (*Reader)()>
class DictionaryVarsReadAs : public QeDwgFileLoader
{
public:
  QeRxClass* classForObjectType(int type) const override
  {
    QeRxClass* cls = QeDwgFileLoader::classForObjectType(type);
    return cls && cls->className() == QeString(u"AcDbDictionaryVar") ? Reader() : cls;
  }
};
using OverreadLoader = DictionaryVarsReadAs<&DwgOverreadObject::desc>;
using UnderreadLoader = DictionaryVarsReadAs<&DwgBareObject::desc>;
} // namespace

QE_RX_DEFINE_MEMBERS(DwgBareObject, QeDbObject, u"DwgBareObject", newBare)
QE_RX_DEFINE_MEMBERS(DwgOverreadObject, QeDbObject, u"DwgOverreadObject", newOverread)

namespace
{
class DwgObjectLoad : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    DwgBareObject::rxInit();
    DwgOverreadObject::rxInit();
  }
  void TearDown() override
  {
    DwgOverreadObject::rxUninit();
    DwgBareObject::rxUninit();
  }

  // Reads the bytes as an R13-R15 drawing (by default with bare objects).
  template <class Loader = BareLoader>
  QeSmartPtr<Loader> load(QeDbDatabase* db, const std::vector<uint8_t>& bytes, int version)
  {
    QeSmartPtr<Loader> loader = QeRxObjectImpl<Loader>::createObject();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    loader->setStream(stream.get());
    loader->setDwgVersion(version, 0);
    db->setBeingLoaded(true);
    struct Done
    {
      QeDbDatabase* db;
      ~Done()
      {
        qedbSetCurrentController(db, nullptr);
        db->setBeingLoaded(false);
      }
    } done{db};
    loader->setDatabase(db);
    loader->loadAllObjects();
    return loader;
  }
};

TEST_F(DwgObjectLoad, EveryObjectOfTheR2000SampleIsRead)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  QeSmartPtr<BareLoader> loader;
  ASSERT_EQ(dwgResultOf([&] { loader = load(db.get(), bytes, 23); }), 0);
  int maintenance = 0;
  EXPECT_EQ(db->loadedFileVersion(&maintenance), 23);
  int objects = 0;
  for (const auto& [type, count] : loader->types)
    objects += count;
  EXPECT_EQ(uint64_t(objects), loader->objectsRead());
  EXPECT_GT(objects, 100);
  EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
  EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kReadFromFile), objects);
  // The tables, the block records and the entities of the sample.
  EXPECT_EQ(loader->types[48], 1);  // block table
  EXPECT_EQ(loader->types[50], 1);  // layer table
  EXPECT_GE(loader->types[49], 2);  // model and paper space at least
  EXPECT_GE(loader->types[7], 1);   // block references
  EXPECT_GE(loader->types[2], 1);   // attributes
  EXPECT_GE(loader->types[42], 1);  // dictionaries
  // Custom classes come from the classes section (numbers from 500).
  bool custom = false;
  for (const auto& [type, count] : loader->types)
    custom = custom || type >= 500;
  EXPECT_TRUE(custom);
  // The database lists each class of the file at the file's number.
  int listed = 0;
  for (int number = 500; number < 500 + int(loader->fileClassCount()) + 64; ++number)
    if (QeRxClass* cls = loader->fileClass(number))
    {
      EXPECT_EQ(db->classDictionary()->idOfKey(cls->className()) + 500, number) << cls->className().toUtf8();
      ++listed;
    }
  EXPECT_GT(listed, 5);
}

TEST_F(DwgObjectLoad, EveryR13ToR15DrawingOfTheCorpus)
{
  const struct
  {
    const char* name;
    int version;
  } kFiles[] = {
    {"drawings/sample_AC1014.dwg", 21},
    {"drawings/sample_R14.dwg", 21},
    {"drawings/sample_2000.dwg", 23},
    {"drawings/color_samples/color_sample_AC1015.dwg", 23},
    {"drawings/multileader/sample_MLeader_AC1014.dwg", 21},
  };
  for (const auto& file : kFiles)
  {
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t> bytes = dwgCorpusFile(file.name);
    ASSERT_FALSE(bytes.empty());
    QeDbDatabasePtr db = dwgNewDatabase();
    QeSmartPtr<BareLoader> loader;
    ASSERT_EQ(dwgResultOf([&] { loader = load(db.get(), bytes, file.version); }), 0);
    EXPECT_GT(loader->objectsRead(), 20u);
    EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
    EXPECT_EQ(loader->types[48], 1);
  }
}

TEST_F(DwgObjectLoad, AnObjectItsClassCannotReadIsKeptAsAProxyWithAWarning)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  host().losses.clear();
  ASSERT_EQ(dwgResultOf([&] { load<OverreadLoader>(db.get(), bytes, 23); }), 0);
  // Each such object stands as a proxy under its own id, named in a
  // warning that says objects may be missing; everything else loaded.
  const std::vector<std::string>& warnings = host().losses;
  int proxies = 0;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    auto* object = dynamic_cast<QeDbObject*>(it.current()->object());
    QeProxyStuff* stuff = object ? qedbProxyStuff(object) : nullptr;
    if (!stuff || stuff->originalClass.get() != DwgOverreadObject::desc())
      continue;
    EXPECT_EQ(object->classDescriptor()->className(), QeString(u"AcDbProxyObject"));
    ++proxies;
    const std::string named = "(object " + it.current()->handle().toString().toUtf8() + ", DwgOverreadObject)";
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [&](const std::string& w) {
                              return w.find(named) != std::string::npos &&
                                     w.find("kept as a proxy") != std::string::npos;
                            }))
      << named;
  }
  EXPECT_GE(proxies, 1);
  EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kNotLoaded), 0);
}

TEST_F(DwgObjectLoad, AnObjectLeftPartlyUnreadStaysLoadedAndIsNamedInAWarning)
{
  // The objects of one class read by a class that reads none of their fields:
  // each stays loaded as what was read, and one warning of
  // eQeObjectImproperlyRead names it; no other object of the sample is warned
  // about.
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  const size_t before = host().objectWarnings.size();
  ASSERT_EQ(dwgResultOf([&] { load<UnderreadLoader>(db.get(), bytes, 23); }), 0);
  std::map<std::string, int> warned;
  for (size_t i = before; i < host().objectWarnings.size(); ++i)
  {
    const auto& [warning, id] = host().objectWarnings[i];
    EXPECT_EQ(warning, 83);
    ++warned[id.handle().toString().toUtf8()];
  }
  std::map<std::string, int> unread;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    if (!dynamic_cast<DwgBareObject*>(it.current()->object()))
      continue;
    EXPECT_TRUE(it.current()->hasFlag(QeDbStubFlags::kReadFromFile));
    QeDbObjectPtr object;
    EXPECT_EQ(QeDbObjectId(it.current()).openObject(object, QeDb::kForRead), 0);
    ++unread[it.current()->handle().toString().toUtf8()];
  }
  EXPECT_FALSE(unread.empty());
  EXPECT_EQ(warned, unread);
}

TEST_F(DwgObjectLoad, AHeaderOnlyLoadReadsTheHeaderAndNoObject)
{
  // Of an R13-R15 drawing: the database the host makes has no default
  // records, the header's values are those of a full load, its references
  // read as null ids (no object map was read), and the database is the
  // caller's alone.
  for (const char* file : {"sample_R14.dwg", "sample_AC1015.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr full = dwgLoadCorpusDrawing(file);
    ASSERT_TRUE(full);
    const QeDbHeaderVariables& whole = full->dbImpl()->m_header;
    ASSERT_FALSE(whole.m_CLAYER.isNull());
    QeDbDatabase* db = nullptr;
    {
      QeStreamBufPtr stream = dwgMemoryStream(dwgCorpusFile(std::string("drawings/") + file));
      QeDbFilerControllerPtr loader = createFilerControllerForStream(stream.get());
      ASSERT_TRUE(dynamic_cast<QeDwgFileLoader*>(loader.get()));
      ASSERT_EQ(dwgResultOf([&] { db = loader->loadHeaderOnly(&host()); }), 0);
      ASSERT_NE(db, nullptr);
      EXPECT_EQ(qedbCurrentController(db), nullptr);
      EXPECT_EQ(loader->database(), nullptr);
      EXPECT_EQ(dynamic_cast<QeDwgFileLoader&>(*loader).objectsRead(), 0u);
    }
    const QeDbHeaderVariables& header = db->dbImpl()->m_header;
    EXPECT_EQ(header.m_LTSCALE, whole.m_LTSCALE);
    EXPECT_EQ(header.m_TEXTSIZE, whole.m_TEXTSIZE);
    EXPECT_EQ(header.m_PDMODE, whole.m_PDMODE);
    EXPECT_TRUE(header.m_CLAYER.isNull());
    EXPECT_TRUE(db->blockTableId().isNull());
    EXPECT_TRUE(db->layerTableId().isNull());
    int objects = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
      objects += it.current()->object() ? 1 : 0;
    EXPECT_EQ(objects, 0);
    db->release();
  }
}

TEST_F(DwgObjectLoad, AnObjectNotYetReadKeepsItsOffsetAndIsReadWhenOpenedOnlyWhileItsLoaderIsBound)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  loader->setStream(stream.get());
  loader->setDwgVersion(23, 0);
  ASSERT_EQ(dwgResultOf([&] { loader->setDatabase(db.get()); }), 0);
  const QeDbObjectId layers = db->layerTableId();
  QeDbStub* stub = layers.stub();
  ASSERT_NE(stub, nullptr);

  // Nothing stands in for it: the stub keeps where the file has it, and the
  // id counts as a live one.
  EXPECT_TRUE(stub->hasFileOffset());
  EXPECT_EQ(stub->object(), nullptr);
  EXPECT_TRUE(stub->hasFlag(QeDbStubFlags::kNotLoaded));
  EXPECT_TRUE(layers.isValid());
  EXPECT_FALSE(layers.isErasedOrNull());
  EXPECT_EQ(loader->objectsRead(), 0u);

  // Opening reads it (here another table's) and binds it.
  const QeDbObjectId blocks = db->blockTableId();
  {
    QeDbObjectPtr read;
    ASSERT_EQ(blocks.openObject(read, QeDb::kForRead), 0);
    EXPECT_GT(loader->objectsRead(), 0u);
    EXPECT_EQ(blocks.stub()->object(), read.get());
    EXPECT_FALSE(blocks.stub()->hasFileOffset());
    EXPECT_FALSE(blocks.stub()->hasFlag(QeDbStubFlags::kNotLoaded | QeDbStubFlags::kBeingLoaded));
  }
  EXPECT_TRUE(stub->hasFileOffset());

  // With the loader gone from the database the object cannot be read: the
  // open fails and nothing else does.
  qedbSetCurrentController(db.get(), nullptr);
  loader.release();
  QeDbObjectPtr object;
  EXPECT_NE(layers.openObject(object, QeDb::kForRead), 0);
  EXPECT_FALSE(object);
}

TEST_F(DwgObjectLoad, ADataTableWhoseLastColumnEndsItsRecordReadsWhole)
{
  // The shape of a table's per-cell check data: columns of doubles, most
  // of them zero (two bits each), so the last column's cells outnumber the
  // bytes left; in the 2007 format and later the names sit in a stream of
  // their own.
  QeDbDatabasePtr db = dwgNewDatabase();
  QeDbDataTablePtr table = QeDbDataTable::createObject();
  db->addObject(table.get());
  for (int c = 0; c < 4; ++c)
    table->appendColumn(kDataCellDouble, QeString());
  for (int r = 0; r < 21; ++r)
  {
    QeDbDataCellArray row;
    for (int c = 0; c < 4; ++c)
    {
      QeDbDataCellPtr cell = QeDbDataCell::createObject();
      cell->setDouble(r == 0 && c == 0 ? 7783.0 : r == 3 ? 1110.0 : 0.0);
      row.append(cell);
    }
    table->appendRow(row);
  }
  for (int version : {QeDbVersion::kAC1018, QeDbVersion::kAC1024})
  {
    SCOPED_TRACE(version);
    QeProxyStuff stuff;
    stuff.dataVersion = version;
    QeStaticRxObject<QeDwgProxyFiler> filer(db.get(), &stuff);
    std::vector<uint8_t> data, strings;
    filer.setupForWriting(data, version >= QeDbVersion::kAC1021 ? &strings : nullptr);
    table->writeDwgFields(&filer);
    const uint64_t dataBits = filer.tell();
    const uint64_t stringBits = filer.stringStreamBits();
    filer.setupForReading(data, dataBits, &strings, stringBits);
    QeDbDataTablePtr read = QeDbDataTable::createObject();
    db->addObject(read.get());
    ASSERT_EQ(dwgResultOf([&] { read->readDwgFields(&filer); }), 0);
    ASSERT_EQ(read->numColumns(), 4);
    ASSERT_EQ(read->numRows(), 21);
    EXPECT_EQ(read->getCellAt(0, 0)->getDouble(), 7783.0);
    EXPECT_EQ(read->getCellAt(3, 3)->getDouble(), 1110.0);
    EXPECT_EQ(read->getCellAt(20, 3)->getDouble(), 0.0);
  }
}

TEST_F(DwgObjectLoad, DamagedFilesFailCleanly)
{
  const std::vector<uint8_t> original = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(original.empty());
  std::mt19937 random(1234);
  // Cut short anywhere: a clean error every time (or, near the end, a load).
  for (int i = 0; i < 100; ++i)
  {
    const size_t cut = std::uniform_int_distribution<size_t>(0, original.size() - 1)(random);
    std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(cut));
    QeDbDatabasePtr db = dwgNewDatabase();
    const int code = dwgResultOf([&] { load(db.get(), bytes, 23); });
    EXPECT_NE(code, 0) << "cut at " << cut;
  }
  // Bytes flipped anywhere: never a crash.
  for (int i = 0; i < 60; ++i)
  {
    std::vector<uint8_t> bytes = original;
    for (int j = 0; j < 4; ++j)
    {
      const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
      bytes[at] ^= uint8_t(1 + random() % 255);
    }
    QeDbDatabasePtr db = dwgNewDatabase();
    dwgResultOf([&] { load(db.get(), bytes, 23); });
  }
}

TEST_F(DwgObjectLoad, FileHeaderCrcAndLocators)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  ASSERT_FALSE(bytes.empty());
  // One flipped byte of the locator table breaks the header CRC.
  bytes[30] ^= 0x10;
  QeDbDatabasePtr db = dwgNewDatabase();
  EXPECT_EQ(dwgResultOf([&] { load(db.get(), bytes, 23); }), 81);
  // An absurd locator count is refused before anything is read.
  bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  bytes[21] = 0xFF;
  bytes[22] = 0xFF;
  db = dwgNewDatabase();
  EXPECT_EQ(dwgResultOf([&] { load(db.get(), bytes, 23); }), 169);
}

// A hand-made object map over a file of its own: big-endian page sizes,
// modular deltas that restart on every page.
std::vector<uint8_t> objectMap(const std::vector<std::vector<uint8_t>>& pages)
{
  std::vector<uint8_t> map;
  for (const auto& entries : pages)
  {
    const size_t m = entries.size() + 2;
    const size_t start = map.size();
    map.push_back(uint8_t(m >> 8));
    map.push_back(uint8_t(m));
    map.insert(map.end(), entries.begin(), entries.end());
    const uint16_t crc = qeDwgCrc16(kQeDwgCrc16Seed, map.data() + start, m);
    map.push_back(uint8_t(crc >> 8));
    map.push_back(uint8_t(crc));
  }
  map.push_back(0);
  map.push_back(2);
  return map;
}

class DwgObjectMap : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    db = dwgNewDatabase();
    loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
    loader->setDwgVersion(23, 0);
    loader->QeDbFilerController::setDatabase(db.get());
  }
  void TearDown() override { qedbSetCurrentController(db.get(), nullptr); }
  int64_t offsetOf(uint64_t handle)
  {
    QeDbStub* stub = db->objectIdOfHandle(QeDbHandle(handle), false).stub();
    if (!stub)
      return -1;
    return stub->hasFileOffset() ? stub->fileOffset() : -2;
  }
  int parse(const std::vector<uint8_t>& map, bool withCrc = false)
  {
    QeStreamBufPtr stream = dwgMemoryStream(map);
    if (withCrc)
      stream = QeStreamBufPtr(newQeStreamWithCrc16(stream.get()).get());
    loader->setStream(stream.get());
    return dwgResultOf([&] { loader->parseObjectMap(stream.get()); });
  }

  QeDbDatabasePtr db;
  QeDwgFileLoaderPtr loader;
};

TEST_F(DwgObjectMap, PagesRestartTheirSums)
{
  // Page 1: handle 1 at 100, handle 3 at 90 (0x4A: -10); page 2: handle 5 at
  // 0x80 + 0x01 << 7 = 128 + 200.
  const std::vector<uint8_t> page1 = {0x01, 0x80 | (100 & 0x7F), 0x00, 0x02, 0x4A};
  const std::vector<uint8_t> page2 = {0x05, 0xC8, 0x02};
  ASSERT_EQ(parse(objectMap({page1, page2})), 0);
  EXPECT_EQ(offsetOf(1), 100);
  EXPECT_EQ(offsetOf(3), 90);
  EXPECT_EQ(offsetOf(5), 0x48 + (0x02 << 7));
  EXPECT_EQ(offsetOf(2), -1);
  EXPECT_TRUE(db->objectIdOfHandle(QeDbHandle(5), false).stub()->hasFlag(QeDbStubFlags::kNotLoaded));
}

TEST_F(DwgObjectMap, PageCrcIsCompared)
{
  const std::vector<uint8_t> page = {0x01, 0x10, 0x02, 0x10};
  std::vector<uint8_t> map = objectMap({page, page});
  EXPECT_EQ(parse(map, true), 0);
  map[3] ^= 0x01;  // second entry of the first page
  EXPECT_EQ(parse(map, true), 81);
  EXPECT_EQ(parse(map, false), 0);
}

TEST_F(DwgObjectMap, DamageIsRefused)
{
  // An unsigned delta of 11 bytes, a signed one of 7.
  std::vector<uint8_t> tooLong(10, 0x81);
  tooLong.push_back(0x01);
  tooLong.push_back(0x01);
  EXPECT_EQ(parse(objectMap({tooLong})), 169);
  std::vector<uint8_t> tooLongSigned = {0x01};
  tooLongSigned.insert(tooLongSigned.end(), 6, 0x81);
  tooLongSigned.push_back(0x01);
  EXPECT_EQ(parse(objectMap({tooLongSigned})), 169);
  // A page size beyond the data, and an entry that runs over its page.
  EXPECT_EQ(parse({0x40, 0x00, 0x01, 0x02}), 169);
  std::vector<uint8_t> overrun = {0x00, 0x04, 0x01, 0x81, 0x81, 0x01, 0, 0, 0, 2};
  EXPECT_EQ(parse(overrun), 169);
}

TEST_F(DwgObjectMap, OffsetsOutsideTheObjectAreaFailTheLoad)
{
  // Objects at a negative offset, at the map's own address, and beyond it:
  // a map that places them there is damaged, and an ordinary load reads
  // nothing of them and says the drawing needs recovery.
  const std::vector<uint8_t> page = {0x01, 0x41, 0x01, 0x00, 0x01, 0x80, 0x80, 0x04};
  ASSERT_EQ(parse(objectMap({page})), 0);
  loader->m_locators[QeDwgFileSectionsInfo::kObjectMap].address = 0;
  for (uint64_t handle : {1, 2, 3})
  {
    SCOPED_TRACE(handle);
    QeDbObjectPtr object;
    const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handle), false);
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(dwgErrorCode([&] { id.openObject(object, QeDb::kForRead); }), int(eQeDwgFileNeedsRecovery));
    EXPECT_TRUE(object.isNull());
  }
}

TEST_F(DwgObjectMap, ModularNumbersOfTheStream)
{
  const struct
  {
    std::vector<uint8_t> bytes;
    int32_t value;
    int used;
  } kSigned[] = {{{0x41}, -1, 1}, {{0x3F}, 63, 1}, {{0x80, 0x01}, 128, 2}, {{0xE9, 0x97, 0x46}, -101353, 3}};
  for (const auto& c : kSigned)
  {
    QeStreamBufPtr stream = dwgMemoryStream(c.bytes);
    loader->setStream(stream.get());
    int32_t value = 0;
    EXPECT_EQ(loader->readModularCharSigned(value), c.used);
    EXPECT_EQ(value, c.value);
  }
  QeStreamBufPtr stream = dwgMemoryStream({0x80, 0x01});
  loader->setStream(stream.get());
  uint64_t value = 0;
  EXPECT_EQ(loader->readModularChar(value), 2);
  EXPECT_EQ(value, 128u);
}
} // namespace

// Read or recovered, a proxy entity keeps the graphics its file records (all
// it can draw); another entity passes over them to the bytes after.
TEST_F(DwgObjectLoad, AProxyEntityKeepsItsRecordedGraphicsAndOthersSkipThem)
{
  const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55};
  struct Case
  {
    const char* name;
    QeDbObjectPtr object;
    size_t kept;
  };
  const Case cases[] = {{"proxy entity", QeDbObjectPtr(QeDbProxyEntity::createObject().get()), 4},
                        {"line", QeDbObjectPtr(QeDbLine::createObject().get()), 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    QeStaticRxObject<QeDwgFileSplitStream> stream;
    stream.attachBytes(bytes.data(), bytes.size());
    qeDwgReadEntityGraphics(stream, c.object.get(), 4);
    EXPECT_EQ(stream.rdInt8(), 0x55);
    size_t count = 0;
    const uint8_t* kept = dynamic_cast<QeDbEntity*>(c.object.get())->entityImpl()->graphicsBytes(&count);
    ASSERT_EQ(count, c.kept);
    if (c.kept) {
      EXPECT_EQ(std::vector<uint8_t>(kept, kept + count), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    }
  }
}
