#include "DwgLoadSupport.h"
#include "dwg_test_util.h"

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbResidentObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "database/text/tables/QeDbDataTable.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/render/QeDbVisualStyle.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/QeDwgProxyFiler.h"
#include "kernel/QeRxDictionary.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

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

namespace
{
// The object (release 13 to 15 framing) whose data hold the byte at `hit`:
// where its size begins and where its data begin and end.
struct DwgObjectSpan
{
  size_t start = 0, data = 0, end = 0;
};

DwgObjectSpan dwgObjectAround(const std::vector<uint8_t>& bytes, size_t hit)
{
  for (size_t start = hit; hit < bytes.size() && start-- > 0 && hit - start < 65536;)
  {
    uint64_t size = 0;
    size_t p = start;
    for (int group = 0; group < 4 && p + 2 <= bytes.size(); ++group, p += 2)
    {
      const uint16_t word = uint16_t(bytes[p] | bytes[p + 1] << 8);
      size |= uint64_t(word & 0x7FFF) << (15 * group);
      if (!(word & 0x8000))
      {
        p += 2;
        break;
      }
    }
    if (p + size < hit || p + size + 2 > bytes.size())
      continue;
    if (qeDwgCrc16(kQeDwgCrc16Seed, bytes.data() + start, p + size + 2 - start) == 0)
      return {start, p, p + size};
  }
  return {};
}

// The first object whose data hold `pattern` where a byte begins.
DwgObjectSpan dwgObjectHolding(const std::vector<uint8_t>& bytes, const std::string& pattern)
{
  const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  return dwgObjectAround(bytes, size_t(at - bytes.begin()));
}

// The byte that begins at bit `bit` (first bit the highest), as the packed
// data of an object hold their fields; and its change.
uint8_t dwgByteAtBit(const std::vector<uint8_t>& bytes, size_t bit)
{
  const unsigned shift = bit % 8;
  const size_t at = bit / 8;
  return shift == 0 ? bytes[at] : uint8_t(bytes[at] << shift | bytes[at + 1] >> (8 - shift));
}

void dwgSetByteAtBit(std::vector<uint8_t>& bytes, size_t bit, uint8_t value)
{
  const unsigned shift = bit % 8;
  const size_t at = bit / 8;
  if (shift == 0)
  {
    bytes[at] = value;
    return;
  }
  bytes[at] = uint8_t((bytes[at] & (0xFF00u >> shift)) | value >> shift);
  bytes[at + 1] = uint8_t((bytes[at + 1] & (0xFFu >> shift)) | value << (8 - shift));
}

// Every bit where `pattern` begins.
std::vector<size_t> dwgBitsHolding(const std::vector<uint8_t>& bytes, const std::string& pattern)
{
  std::vector<size_t> found;
  for (size_t bit = 0; bit + 8 * (pattern.size() + 1) <= 8 * bytes.size(); ++bit)
  {
    size_t i = 0;
    while (i < pattern.size() && dwgByteAtBit(bytes, bit + 8 * i) == uint8_t(pattern[i]))
      ++i;
    if (i == pattern.size())
      found.push_back(bit);
  }
  return found;
}

// Closes the object again with the CRC of what it holds now.
void dwgResealObject(std::vector<uint8_t>& bytes, const DwgObjectSpan& span)
{
  const uint16_t crc = qeDwgCrc16(kQeDwgCrc16Seed, bytes.data() + span.start, span.end - span.start);
  bytes[span.end] = uint8_t(crc);
  bytes[span.end + 1] = uint8_t(crc >> 8);
}

bool dwgIsOwed(const QeDbStub* stub) { return stub->hasFlag(QeDbStubFlags::kRestoreOwed); }
}  // namespace

TEST_F(DwgObjectLoad, WhatTheLoadReadForNobodyIsRestoredAtItsFirstOpen)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1014.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(db.get(), stream.get(), false, nullptr, QeString()); }), -1);
  // Only a restore that can report nothing waits: an object of a class
  // declared so, with no extended data and no extension dictionary unless
  // its class checks what it holds.
  const std::vector<QeDwgQuietRestore>& quiet = qedwgQuietRestoreClasses();
  std::vector<QeDbStub*> owed;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    auto* object = dynamic_cast<QeDbObject*>(it.current()->object());
    if (!object || !dwgIsOwed(it.current()))
      continue;
    owed.push_back(it.current());
    const QeString name = object->classDescriptor()->className();
    const auto entry = std::find_if(quiet.begin(), quiet.end(),
                                    [&](const QeDwgQuietRestore& q) { return name == QeString(q.className); });
    ASSERT_NE(entry, quiet.end()) << name.toUtf8();
    if (!entry->cannotReport)
    {
      EXPECT_TRUE(object->impl()->extensionDictionary().isNull()) << name.toUtf8();
      EXPECT_FALSE(object->impl()->common().xdata) << name.toUtf8();
    }
  }
  ASSERT_GT(owed.size(), size_t(3));
  // Its class is told without the restore; a look at the object pays it.
  EXPECT_EQ(qedbResidentClass(QeDbObjectId(owed[1])), owed[1]->object()->classDescriptor());
  EXPECT_TRUE(dwgIsOwed(owed[1]));
  ASSERT_NE(qedbResidentForRead(QeDbObjectId(owed[2])), nullptr);
  EXPECT_FALSE(dwgIsOwed(owed[2]));
  EXPECT_TRUE(owed[2]->hasFlag(QeDbStubFlags::kRoundTripRestored));
  {
    // Restored as the reader restores: nothing left marked as changed.
    QeDbObjectPtr object;
    ASSERT_EQ(QeDbObjectId(owed[0]).openObject(object, QeDb::kForRead), 0);
    EXPECT_FALSE(dwgIsOwed(owed[0]));
    EXPECT_TRUE(owed[0]->hasFlag(QeDbStubFlags::kRoundTripRestored));
    EXPECT_FALSE(object->isModified());
  }
  EXPECT_TRUE(dwgIsOwed(owed[1]));
  // Threads read objects without opening them: nothing is owed once they may.
  db->setMultiThreadMode(1);
  EXPECT_EQ(dwgStubsWith(db.get(), QeDbStubFlags::kRestoreOwed), 0);
  EXPECT_TRUE(owed[1]->hasFlag(QeDbStubFlags::kRoundTripRestored));
  db->setMultiThreadMode(0);
}

TEST_F(DwgObjectLoad, AVisualStyleWhoseRecordReadsWholeWaitsAndComesOutAsRestoredAtOnce)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1014.dwg");
  ASSERT_FALSE(bytes.empty());
  QeDbDatabasePtr whole = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(whole.get(), stream.get(), false, nullptr, QeString()); }),
            -1);
  std::vector<QeDbHandle> styles;
  for (QeStubBTree::Iterator it = whole->handleTree()->iterator(); !it.done(); it.step())
    if (auto* style = dynamic_cast<QeDbVisualStyle*>(it.current()->object());
        style && dwgIsOwed(it.current()) && !style->impl()->extensionDictionary().isNull())
      styles.push_back(it.current()->handle());
  ASSERT_FALSE(styles.empty());

  // The same drawing read object by object as they are opened: each is
  // restored as it is read.
  QeDbDatabasePtr single = dwgNewDatabase();
  QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
  QeStreamBufPtr again = dwgMemoryStream(bytes);
  loader->setStream(again.get());
  loader->setDwgVersion(QeDbVersion::kAC1014, 0);
  ASSERT_EQ(dwgResultOf([&] { loader->setDatabase(single.get()); }), 0);
  for (const QeDbHandle& handle : styles)
  {
    SCOPED_TRACE(handle.toString().toUtf8());
    QeDbObjectPtr owedOne, atOnce;
    ASSERT_EQ(whole->objectIdOfHandle(handle, false).openObject(owedOne, QeDb::kForRead), 0);
    ASSERT_EQ(single->objectIdOfHandle(handle, false).openObject(atOnce, QeDb::kForRead), 0);
    EXPECT_FALSE(dwgIsOwed(owedOne->impl()->stub()));
    const auto* a = static_cast<QeDbVisualStyle*>(owedOne.get());
    const auto* b = static_cast<QeDbVisualStyle*>(atOnce.get());
    EXPECT_TRUE(QeGiVisualStyle::isEqual(a->visualStyle(), b->visualStyle()));
    EXPECT_EQ(a->extensionDictionaryId().isNull(), b->extensionDictionaryId().isNull());
    EXPECT_EQ(a->impl()->common().xdata != nullptr, b->impl()->common().xdata != nullptr);
    EXPECT_FALSE(owedOne->isModified());
  }
}

TEST_F(DwgObjectLoad, ARestoreThatFailsIsReportedByTheLoad)
{
  // An object nobody opens, its round-trip record damaged: the text of the
  // item that names what the record holds said to run far past the record.
  struct Case
  {
    const char* what;
    std::string item;  // code 102, text length, code page, text
  };
  const Case cases[] = {
    {"AcDbVisualStyle ", std::string("\x66\x00\x12\x00\x1eRTVSPost2010Prop28", 23)},
    {"AcDbMaterial ", std::string("\x66\x00\x08\x00\x1eMATERIAL", 13)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1014.dwg");
    ASSERT_FALSE(bytes.empty());
    const DwgObjectSpan span = dwgObjectHolding(bytes, c.item);
    ASSERT_NE(span.end, 0u);
    const auto at = std::search(bytes.begin() + ptrdiff_t(span.data), bytes.end(), c.item.begin(), c.item.end());
    at[3] = 0x7F;
    dwgResealObject(bytes, span);

    const size_t before = host().losses.size();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(db.get(), stream.get(), false, nullptr, QeString()); }),
              -1);
    const std::vector<std::string> losses(host().losses.begin() + ptrdiff_t(before), host().losses.end());
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].rfind(c.what, 0), 0u) << losses[0];
    EXPECT_GT(dwgStubsWith(db.get(), QeDbStubFlags::kRestoreOwed), 0);
  }
}

TEST_F(DwgObjectLoad, AnEntityWhoseRunHoldsAValueOfAnotherCodeWarnsAtTheLoad)
{
  // Every line-weight run of the drawing's "ACAD" lists given a value of
  // code 1069 in place of 1070: the restore of each of their entities warns
  // (68), lines and texts nobody opens among them, and all at the load.
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1014.dwg");
  ASSERT_FALSE(bytes.empty());
  std::vector<DwgObjectSpan> damaged;
  for (const size_t bit : dwgBitsHolding(bytes, "RTLwPs"))
  {
    const size_t value = bit + 8 * 6;
    if (dwgByteAtBit(bytes, value) != 1070 - 1000)
      continue;
    const DwgObjectSpan span = dwgObjectAround(bytes, bit / 8);
    ASSERT_NE(span.end, 0u);
    dwgSetByteAtBit(bytes, value, 1069 - 1000);
    if (damaged.empty() || damaged.back().start != span.start)
      damaged.push_back(span);
  }
  ASSERT_GT(damaged.size(), 1u);
  for (const DwgObjectSpan& span : damaged)
    dwgResealObject(bytes, span);

  const size_t before = host().objectWarnings.size();
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(db.get(), stream.get(), false, nullptr, QeString()); }), -1);
  std::set<QeDbStub*> warned;
  for (size_t i = before; i < host().objectWarnings.size(); ++i)
    if (host().objectWarnings[i].first == 68)
      warned.insert(host().objectWarnings[i].second.stub());
  EXPECT_EQ(warned.size(), damaged.size());
  const std::vector<QeDwgQuietRestore>& quiet = qedwgQuietRestoreClasses();
  EXPECT_TRUE(std::any_of(warned.begin(), warned.end(), [&](const QeDbStub* stub) {
    const QeString name = dynamic_cast<QeDbObject*>(stub->object())->classDescriptor()->className();
    return std::any_of(quiet.begin(), quiet.end(),
                       [&](const QeDwgQuietRestore& q) { return name == QeString(q.className); });
  }));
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
