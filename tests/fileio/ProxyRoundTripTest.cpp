// Proxies turned back into their classes: an object of each class of the
// corpus made into a proxy, filed as a proxy record at the versions that
// keep strings joined or apart, read back and restored, dumps as it did; a
// restore that cannot read the data keeps the proxy and reports it once.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeEntityContainer.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/tables/QeDbTable.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"
#include "fileio/dxf/QeBagFiler.h"
#include "fileio/dxf/QeDbDxfLoader.h"

namespace
{

class ProxyRestore : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const std::string& file) { return dwgLoadCorpusDrawing(file); }
};

// An object's DXF groups as text, ids by handle.
std::vector<std::string> dumpOf(const QeDbObject* object)
{
  QeBagFilerPtr bag = QeBagFiler::createObject();
  std::vector<std::string> out;
  // Some classes cannot write every value into a bag: the same for both.
  try
  {
    object->writeDxfFields(bag.get());
  }
  catch (const QeError& error)
  {
    out.push_back("error " + std::to_string(error.resultCode()));
  }
  catch (...)
  {
    out.push_back("error");
  }
  for (QeResBufPtr rb = bag->head(); !rb.isNull(); rb = rb->next())
  {
    std::string text = std::to_string(rb->restype()) + "=";
    try
    {
    switch (groupCodeValueType(rb->restype()))
    {
      case DxfValueType::Bool:
      case DxfValueType::Int8:
      case DxfValueType::Int16: text += std::to_string(rb->getInt16()); break;
      case DxfValueType::Int32: text += std::to_string(rb->getInt32()); break;
      case DxfValueType::Int64: text += std::to_string(rb->getInt64()); break;
      case DxfValueType::Double:
      case DxfValueType::Angle: text += std::to_string(rb->getDouble()); break;
      case DxfValueType::Point:
      {
        const QeGePoint3d p = rb->getPoint3d();
        text += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
        break;
      }
      case DxfValueType::BinaryChunk: text += std::to_string(rb->getBinaryChunk().size()); break;
      case DxfValueType::Handle: text += rb->getHandle().toString().toUtf8(); break;
      case DxfValueType::ObjectId:
      case DxfValueType::SoftPointerId:
      case DxfValueType::HardPointerId:
      case DxfValueType::SoftOwnershipId:
      case DxfValueType::HardOwnershipId:
        text += rb->getObjectId(object->database()).handle().toString().toUtf8();
        break;
      default: text += rb->getString().toUtf8(); break;
    }
    }
    catch (const QeError& error)
    {
      // A value of another type than its code says.
      text += "unreadable " + std::to_string(error.resultCode());
    }
    out.push_back(text);
  }
  return out;
}

// The loader of a file of the version whose class list holds the proxy's
// class.
QeDwgFileLoaderPtr recordController(QeDbDatabase* db, const QeProxyStuff* stuff, int version)
{
  QeDwgFileLoaderPtr controller = QeRxObjectImpl<QeDwgFileLoader>::createObject();
  controller->setDwgVersion(version, 0);
  controller->QeDbFilerController::setDatabase(db);
  controller->setFileClass(500, stuff->originalClass.get());
  return controller;
}

// The proxy part written as a file proxy record of the version (header,
// data with the strings joined behind it from version 26, references) and
// read by a fresh proxy that learns its class from the record.
QeDbObjectPtr throughProxyRecord(QeDbDatabase* db, QeDbObject* proxy, int version)
{
  QeProxyStuff* stuff = qedbProxyStuff(proxy);
  QeDwgFileLoaderPtr controller = recordController(db, stuff, version);
  std::vector<uint8_t> out;
  QeStaticRxObject<QeDwgFileSplitStream> writer;
  writer.setController(controller.get());
  writer.attachForWriting(out);
  writer.wrInt32Raw(0);
  // The handles begin behind the data: written apart to learn where.
  const std::vector<QeProxyReference> references = stuff->references;
  stuff->references.clear();
  stuff->writeDwg(proxy, &writer);
  stuff->references = references;
  const int64_t dataEnd = writer.tell();
  for (const QeProxyReference& r : references)
  {
    switch (r.kind)
    {
      case QeProxyRefKind::kHardPointer: writer.wrHardPointerId(r.id); break;
      case QeProxyRefKind::kSoftOwner: writer.wrSoftOwnershipId(r.id); break;
      case QeProxyRefKind::kHardOwner: writer.wrHardOwnershipId(r.id); break;
      default: writer.wrSoftPointerId(r.id); break;
    }
  }
  const int64_t end = writer.tell();
  writer.seek(0, 0);
  writer.wrInt32Raw(int32_t(dataEnd));
  writer.seek(end, 0);
  writer.detachBuffer();

  QeDbObjectPtr back = (dynamic_cast<QeDbEntity*>(proxy) != nullptr) ? QeDbObjectPtr(QeDbProxyEntity::createObject().get())
                                                           : QeDbObjectPtr(QeDbProxyObject::createObject().get());
  QeStaticRxObject<QeDwgFileSplitStream> reader;
  reader.attachBits(out.data(), uint64_t(end), controller.get());
  reader.splitAtHandleStream();
  qedbProxyStuff(back.get())->readDwg(back.get(), &reader);
  qedbSetCurrentController(db, nullptr);
  return back;
}

}  // namespace

// One object of each class with code of its own, by class name.
std::map<std::string, QeDbObjectId> firstOfEachClass(QeDbDatabase* db)
{
  std::map<std::string, QeDbObjectId> firsts;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead, false) != 0 || !object)
      continue;
    const QeString name = object->classDescriptor()->className();
    if (object->isProxy() || qedbIsPlaceholderClass(name))
      continue;
    firsts.emplace(name.toUtf8(), QeDbObjectId(it.current()));
  }
  return firsts;
}

QeDbObjectPtr makeProxyOf(QeDbObject* object, int version)
{
  if (auto* entity = dynamic_cast<QeDbEntity*>(object))
    return QeDbObjectPtr(makeProxyDataForEntity(entity, version, 0).get());
  return QeDbObjectPtr(makeProxyDataForObject(object, version, 0).get());
}

bool isProxyAt(const QeDbObjectId& id)
{
  return qedbProxyStuff(dynamic_cast<QeDbObject*>(id.stub()->object())) != nullptr;
}

// The restored object completes its load as the loader has it do.
// (-1: the version of the file the drawing was loaded from).
QeDbObjectPtr completeLoad(const QeDbObjectId& id, int fileVersion = -1)
{
  id.stub()->clearFlags(QeDbStubFlags::kRoundTripRestored);
  QeDbObjectPtr restored;
  EXPECT_EQ(id.openObject(restored, QeDb::kForWrite, false), 0);
  restored->restoreAfterLoad(0, fileVersion < 0 ? restored->database()->loadedFileVersion() : fileVersion);
  return restored;
}

// The proxy read back stands where the object stood (with the properties
// the proxy made of it had) and goes back into its class.
void restoreInPlaceOf(QeDbObjectPtr& original, QeDbObject* back, QeDbObject* made)
{
  if (auto* entity = dynamic_cast<QeDbEntity*>(back))
    entity->setPropertiesFrom(static_cast<QeDbEntity*>(made), false);
  original->handOverIdentity(back);
  original = nullptr;
  EXPECT_EQ(restoreProxyOriginal(back, nullptr), 0);
}

TEST_F(ProxyRestore, CorpusObjectsComeBackFromProxiesAtEveryStringPlacement)
{
  bool any = false;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    any = true;
    const auto firsts = firstOfEachClass(db.get());
    EXPECT_GT(firsts.size(), 20u);
    for (const auto& [name, id] : firsts)
    {
      for (int version : {23, 25, 27, 31})
      {
        SCOPED_TRACE(name + " at " + std::to_string(version));
        QeDbObjectPtr original;
        ASSERT_EQ(id.openObject(original, QeDb::kForWrite, false), 0);
        const std::vector<std::string> before = dumpOf(original.get());
        int rows = 0, columns = 0;
        QeDbObjectId style;
        QeString lastRowText;
        if (auto* table = dynamic_cast<QeDbTable*>(original.get()))
        {
          rows = table->numRows();
          columns = table->numColumns();
          style = table->tableStyle();
          if (rows > 0 && columns > 0)
            lastRowText = table->textString(rows - 1, 0);
        }
        const int rc = dwgResultOf([&] {
          QeDbObjectPtr made = makeProxyOf(original.get(), version);
          QeDbObjectPtr back = throughProxyRecord(db.get(), made.get(), version);
          QeProxyStuff* stuff = qedbProxyStuff(back.get());
          EXPECT_EQ(stuff->data, qedbProxyStuff(made.get())->data);
          EXPECT_EQ(stuff->stringData, qedbProxyStuff(made.get())->stringData);
          restoreInPlaceOf(original, back.get(), made.get());
        });
        EXPECT_EQ(rc, 0);
        ASSERT_FALSE(isProxyAt(id));
        QeDbObjectPtr restored = completeLoad(id);
        EXPECT_EQ(restored->classDescriptor()->className().toUtf8(), name);
        // An older version may have no place for some values; nor has the
        // 2008 form of a table (from version 28) for the per-cell form of a
        // table read from an older file or filed at an older version by the
        // round before this one.
        const bool tableForm = name == "AcDbTable" && version >= 28;
        if (version >= db->originalFileVersion() && !tableForm)
        {
          EXPECT_EQ(dumpOf(restored.get()), before);
        }
        // A table filed at an older version holds only its per-cell form: its
        // content is made from that, not kept from an empty record.
        if (name == "AcDbTable")
        {
          auto* table = dynamic_cast<QeDbTable*>(restored.get());
          ASSERT_NE(table, nullptr);
          EXPECT_EQ(table->numRows(), rows);
          EXPECT_EQ(table->numColumns(), columns);
          EXPECT_EQ(table->tableStyle(), style);
          if (rows > 0 && columns > 0)
          {
            EXPECT_EQ(table->textString(rows - 1, 0), lastRowText);
          }
        }
      }
    }
  }
  if (!any)
    GTEST_SKIP() << "corpus missing";
}

// A release 14 file has no place for the class, version and format of the
// data: the wrapper class stands in the record and "AcadProxyRoundTripData"
// carries them; reading the file takes them back and restores the object.
TEST_F(ProxyRestore, ClassesNewerThanRelease14ComeBackThroughTheWrapper)
{
  int wrapped = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    for (const auto& [name, id] : firstOfEachClass(db.get()))
    {
      for (int dataVersion : {23, 27})
      {
        SCOPED_TRACE(name + " data of " + std::to_string(dataVersion));
        QeDbObjectPtr original;
        ASSERT_EQ(id.openObject(original, QeDb::kForWrite, false), 0);
        // Classes of fixed object types need no proxy in such a file, and
        // data older than the class is no data of it.
        if (QeDbDatabase::isBuiltInClass(original->classDescriptor()) ||
            original->classDescriptor()->classVersion() > dataVersion)
          break;
        // A material's fields of 2007 on (channel flags among them) go to an
        // older file only through its round-trip records, which its save
        // writes before the object is filed and its restore takes back as
        // the file's version says.
        const bool material = name == "AcDbMaterial" && dataVersion < 26;
        // A named colour's value goes into data of 2000 and older only as its
        // "DBColXD" extended data, which a save writes before filing; the proxy
        // made here files the object directly.
        if (name == "AcDbColor" && dataVersion <= 23)
          continue;
        const std::vector<std::string> before = dumpOf(original.get());
        const int rc = dwgResultOf([&] {
          if (material)
            original->impl()->saveRoundTripData(original.get(), 0, 21);
          QeDbObjectPtr made = makeProxyOf(original.get(), dataVersion);
          original->handOverIdentity(made.get());
          original = nullptr;
          made->impl()->saveRoundTripData(made.get(), 0, 21);
          QeProxyStuff* saved = qedbProxyStuff(made.get());
          EXPECT_TRUE(saved->wrapperClass);
          QeResBufPtr xdata = made->xdataFor(QeString(u"ACAD"));
          ASSERT_FALSE(xdata.isNull());
          int items = 0;
          for (QeResBufPtr rb = xdata->next(); !rb.isNull(); rb = rb->next())
            ++items;
          EXPECT_EQ(items, 4);

          QeDbObjectPtr back = throughProxyRecord(db.get(), made.get(), 21);
          QeProxyStuff* stuff = qedbProxyStuff(back.get());
          EXPECT_TRUE(stuff->dxfFormatData);  // all a release 14 record tells
          if (auto* entity = dynamic_cast<QeDbEntity*>(back.get()))
            entity->setPropertiesFrom(static_cast<QeDbEntity*>(made.get()), false);
          made->handOverIdentity(back.get());
          stuff->wrapperClass = true;
          back->impl()->restoreRoundTripData(back.get(), 0, 21);
        });
        EXPECT_EQ(rc, 0);
        ASSERT_FALSE(isProxyAt(id)) << (host().texts.empty() ? std::string() : host().texts.back());
        QeDbObjectPtr restored = completeLoad(id, material ? 21 : -1);
        EXPECT_EQ(restored->classDescriptor()->className().toUtf8(), name);
        EXPECT_EQ(dumpOf(restored.get()), before);
        EXPECT_TRUE(restored->xdataFor(QeString(u"ACAD")).isNull());
        ++wrapped;
      }
    }
  }
  if (wrapped == 0)
    GTEST_SKIP() << "corpus missing";
  EXPECT_GT(wrapped, 4);
}

// The proxy at the id filed as a proxy record of the release, read back in
// its place and turned into its class again.
void throughOlderRelease(QeDbDatabase* db, const QeDbObjectId& id, int version)
{
  QeDbObjectPtr made;
  ASSERT_EQ(id.openObject(made, QeDb::kForWrite, false), 0);
  QeDbObjectPtr back = throughProxyRecord(db, made.get(), version);
  const bool wrapped = qedbProxyStuff(made.get())->wrapperClass;
  made->handOverIdentity(back.get());
  made = nullptr;
  if (wrapped)
  {
    qedbProxyStuff(back.get())->wrapperClass = true;
    back->impl()->restoreRoundTripData(back.get(), 0, version);
  }
  else
  {
    EXPECT_EQ(restoreProxyOriginal(back.get(), nullptr), 0);
  }
}

std::vector<std::string> keysOf(const QeDbObjectId& dictionaryId)
{
  std::vector<std::string> keys;
  QeDbObjectPtr opened;
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(opened, QeDb::kForRead) != 0)
    return keys;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    keys.push_back(it->name().toUtf8());
  return keys;
}

std::vector<QeDbObjectId> entriesOf(const QeDbObjectId& dictionaryId)
{
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr opened;
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(opened, QeDb::kForRead) != 0)
    return ids;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 0); it && !it->done(); it->next())
    ids.push_back(it->objectId());
  return ids;
}

// A save for release 2000 puts a material's newer fields into records of
// its extension dictionary; records with codes the release cannot hold
// become proxies of their own (through the maker the running engine
// installs), and so does the material. Each goes through a proxy record of
// the release and back; the load's restore then gives the material it was
// and leaves none of its records behind. Release 14 keeps the records
// whole, and the material's proxy, whose record cannot say its class or
// format, comes back through the wrapper.
TEST_F(ProxyRestore, MaterialsComeBackFromOlderSavesThroughTheirRecords)
{
  int materials = 0, proxiedRecords = 0;
  for (int version : {23, 21})
  {
    SCOPED_TRACE(version);
    QeDbDatabasePtr db = load("sample_AC1027.dwg");
    if (!db)
      GTEST_SKIP() << "corpus missing";
    for (const QeDbObjectId& id : entriesOf(db->materialDictionaryId(false)))
    {
      QeDbObjectPtr original;
      ASSERT_EQ(id.openObject(original, QeDb::kForWrite, false), 0);
      SCOPED_TRACE(id.handle().toString().toUtf8());
      const std::vector<std::string> before = dumpOf(original.get());
      const std::vector<std::string> keysBefore = keysOf(original->extensionDictionaryId());
      const int rc = dwgResultOf([&] {
        original->impl()->saveRoundTripData(original.get(), 0, version);
        for (const QeDbObjectId& recordId : entriesOf(original->extensionDictionaryId()))
        {
          {
            QeDbObjectPtr record;
            ASSERT_EQ(recordId.openObject(record, QeDb::kForWrite, false), 0);
            // A save with its target given (a DXF file): the records whose
            // codes the release lacks become proxies.
            record->impl()->saveRoundTripData(record.get(), 1, version);
          }
          if (!isProxyAt(recordId))
            continue;
          ++proxiedRecords;
          throughOlderRelease(db.get(), recordId, version);
          EXPECT_FALSE(isProxyAt(recordId)) << (host().texts.empty() ? std::string() : host().texts.back());
        }
        // A release older than the class holds its data as the class's own
        // version writes it, behind the wrapper.
        const int dataVersion = std::max(version, int(original->classDescriptor()->classVersion()));
        QeDbObjectPtr made = makeProxyOf(original.get(), dataVersion);
        original->handOverIdentity(made.get());
        original = nullptr;
        made->impl()->saveRoundTripData(made.get(), 0, version);
        made = nullptr;
        throughOlderRelease(db.get(), id, version);
      });
      EXPECT_EQ(rc, 0);
      ASSERT_FALSE(isProxyAt(id));
      QeDbObjectPtr restored = completeLoad(id, version);
      EXPECT_EQ(dumpOf(restored.get()), before);
      EXPECT_EQ(keysOf(restored->extensionDictionaryId()), keysBefore);
      ++materials;
    }
  }
  EXPECT_EQ(materials, 22);
  EXPECT_GT(proxiedRecords, 0);
}

// Data that does not read as the class: the proxy stays, with its data,
// and the host hears of it once.
TEST_F(ProxyRestore, AFailedRestoreKeepsTheProxyAndReportsIt)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  const auto firsts = firstOfEachClass(db.get());
  const auto layer = firsts.find("AcDbLayerTableRecord");
  ASSERT_NE(layer, firsts.end());
  const QeDbObjectId id = layer->second;
  QeDbObjectPtr original;
  ASSERT_EQ(id.openObject(original, QeDb::kForWrite, false), 0);
  QeDbObjectPtr made = makeProxyOf(original.get(), 23);
  QeProxyStuff* stuff = qedbProxyStuff(made.get());
  stuff->dataBits = 3;
  stuff->data.resize(1);
  original->handOverIdentity(made.get());
  original = nullptr;
  const int warnings = host().warnings;
  EXPECT_FALSE(qedbRestoreProxyOrReport(id, nullptr));
  EXPECT_EQ(host().warnings, warnings + 1);
  ASSERT_TRUE(isProxyAt(id));
  EXPECT_FALSE(id.isErased());
  EXPECT_EQ(qedbProxyStuff(dynamic_cast<QeDbObject*>(id.stub()->object()))->dataBits, 3u);
}

// What the proxy DXF data is made of: every entity of the corpus written
// into a bag filer and read back from it dumps as it did.
TEST_F(ProxyRestore, EveryCorpusEntityGoesThroughTheBagFiler)
{
  bool any = false;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    any = true;
    int entities = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForWrite, false) != 0 || !object)
        continue;
      auto* entity = dynamic_cast<QeDbEntity*>(object.get());
      if (!entity || entity->isProxy())
        continue;
      const std::string name = entity->classDescriptor()->className().toUtf8();
      SCOPED_TRACE(name + " " + it.current()->handle().toString().toUtf8());
      const std::vector<std::string> before = dumpOf(entity);
      QeBagFilerPtr bag = QeBagFiler::createObject();
      bag->setDatabase(db.get());
      int read = -1;
      const int rc = dwgResultOf([&] {
        entity->writeDxfFields(bag.get());
        bag->seek(0, kQeSeekFromStart);
        read = entity->readDxfFields(bag.get());
      });
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(read, 0);
      EXPECT_EQ(dumpOf(entity), before);
      ++entities;
    }
    EXPECT_GT(entities, 50);
  }
  if (!any)
    GTEST_SKIP() << "corpus missing";
}

namespace
{

// A file stream of the 2007 format in memory: strings go to a stream of
// their own, which the record then carries behind its data.
class StringsApartWriter : public QeDwgFileSplitStream
{
public:
  QeStaticRxObject<QeDwgR21Stream> strings;
  bool apart = false;
  void wrString(const QeString& value) override
  {
    if (apart)
      strings.wrString(value);
    else
      QeDwgFileSplitStream::wrString(value);
  }
  QeDwgStream* stringStream() override { return apart ? &strings : nullptr; }
};

// The proxy written as a file proxy record of the version, laid out as a
// file of that version lays out objects (strings behind the data from
// version 26), and read by a fresh proxy through the file's own stream.
QeDbObjectPtr throughFileRecord(QeDbDatabase* db, QeDbObject* proxy, int version)
{
  QeProxyStuff* stuff = qedbProxyStuff(proxy);
  QeDwgFileLoaderPtr controller = recordController(db, stuff, version);
  const bool apart = version > 25;

  std::vector<uint8_t> written, text;
  QeStaticRxObject<StringsApartWriter> writer;
  writer.setController(controller.get());
  writer.attachForWriting(written);
  writer.apart = apart;
  if (apart)
    writer.strings.attachForWriting(text);
  const std::vector<QeProxyReference> references = stuff->references;
  stuff->references.clear();
  stuff->writeDwg(proxy, &writer);
  stuff->references = references;
  const uint64_t dataBits = uint64_t(writer.tell());
  const uint64_t textBits = apart ? uint64_t(writer.strings.tell()) : 0;
  writer.detachBuffer();
  if (apart)
    writer.strings.detachBuffer();

  std::vector<uint8_t> data = written;
  uint32_t bits = uint32_t(dataBits);
  if (apart)
    qedbJoinProxyStrings(data, bits, text, uint32_t(textBits));
  data.resize((bits + 7) / 8);
  std::vector<uint8_t> out;
  QeStaticRxObject<QeDwgFileSplitStream> record;
  record.setController(controller.get());
  record.attachForWriting(out);
  record.wrInt32Raw(0);
  QeDwgBitBuffer body;
  body.bytes = data;
  body.bitCount = bits;
  record.wrBits(body);
  const int64_t handles = record.tell();
  for (const QeProxyReference& r : references)
    record.wrSoftPointerId(r.id);
  const int64_t end = record.tell();
  record.seek(0, 0);
  record.wrInt32Raw(int32_t(handles));
  record.seek(end, 0);
  record.detachBuffer();

  QeDbObjectPtr back(QeDbProxyEntity::createObject().get());
  QeStaticRxObject<QeDwgR21FileSplitStream> r21;
  QeStaticRxObject<QeDwgFileSplitStream> older;
  QeDwgFileSplitStream& reader = apart ? static_cast<QeDwgFileSplitStream&>(r21) : older;
  reader.attachBits(out.data(), uint64_t(end), controller.get());
  reader.splitAtHandleStream();
  qedbProxyStuff(back.get())->readDwg(back.get(), &reader);
  qedbSetCurrentController(db, nullptr);
  return back;
}

// A bag that reports a file version, as the DXF file the groups came from.
class VersionedBag : public QeBagFiler
{
public:
  explicit VersionedBag(int version) { setDwgVersion(version); }
};

}  // namespace

// DXF-format data (the own groups of a text, a paragraph text and a line,
// captured from DXF of versions 25 and 27) in a proxy record of DWG versions 25 and 27: where the file keeps
// strings elsewhere than the data, the groups are written again in the
// file's placement; read back, the proxy restores the same text.
TEST_F(ProxyRestore, DxfFormatDataCrossesStringPlacementsAndRestores)
{
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  const auto firsts = firstOfEachClass(db.get());
  for (const char* name : {"AcDbText", "AcDbMText", "AcDbLine"})
  {
    const auto found = firsts.find(name);
    ASSERT_NE(found, firsts.end()) << name;
    const QeDbObjectId id = found->second;
    for (int dataVersion : {25, 27})
    {
      for (int fileVersion : {25, 27})
      {
        SCOPED_TRACE(std::string(name) + " data " + std::to_string(dataVersion) + " file " +
                     std::to_string(fileVersion));
        QeDbObjectPtr original;
        ASSERT_EQ(id.openObject(original, QeDb::kForWrite, false), 0);
        const std::vector<std::string> before = dumpOf(original.get());
        const int rc = dwgResultOf([&] {
          QeDbObjectPtr made(QeDbProxyEntity::createObject().get());
          QeProxyStuff* stuff = qedbProxyStuff(made.get());
          stuff->originalClass = original->classDescriptor();
          QeSmartPtr<VersionedBag> bag(QeRxObjectImpl<VersionedBag>::createObject(dataVersion).get());
          bag->setDatabase(db.get());
          original->writeDxfFields(bag.get());
          bag->seek(0, kQeSeekFromStart);
          ASSERT_EQ(made->readDxfFields(bag.get()), 0);
          ASSERT_TRUE(stuff->dxfFormatData);
          EXPECT_EQ(stuff->dataVersion & 0xFFFF, dataVersion);
          // Subclass markers are texts too: every class has some.
          EXPECT_EQ(!stuff->stringData.empty(), dataVersion > 25);

          QeDbObjectPtr back = throughFileRecord(db.get(), made.get(), fileVersion);
          QeProxyStuff* read = qedbProxyStuff(back.get());
          EXPECT_TRUE(read->dxfFormatData);
          EXPECT_EQ(read->dataVersion, stuff->dataVersion);
          EXPECT_EQ(!read->stringData.empty(), fileVersion > 25);
          EXPECT_EQ(read->references.size(), stuff->references.size());
          restoreInPlaceOf(original, back.get(), made.get());
        });
        EXPECT_EQ(rc, 0);
        ASSERT_FALSE(isProxyAt(id));
        QeDbObjectPtr restored = completeLoad(id);
        EXPECT_EQ(restored->classDescriptor()->className().toUtf8(), name);
        EXPECT_EQ(dumpOf(restored.get()), before);
      }
    }
  }
}

// An entity of a file class saved as its own class after its proxy was
// moved: the loader's completion of the object applies the move its
// extension dictionary keeps and drops the entry, as do the completion of a
// DXF load, an entity container taking the entity and the walk over a
// block's entities after a threaded load; an entity without the entry is
// left as read.
TEST_F(ProxyRestore, ALoadedEntityTakesTheMoveItsProxyKept)
{
  QeDbDatabasePtr db = dwgNewDatabase();
  const QeGeVector3d move(10.0, -4.0, 0.0);
  // The block the walk goes over: the entity joins it before its entry is
  // kept, as a threaded read leaves it.
  QeSmartPtr<QeDbBlockTableRecord> walked = QeDbBlockTableRecord::createObject();
  db->addObject(walked.get());
  const auto tableWith = [&](bool entry, bool inBlock) {
    QeDbTablePtr table = QeDbTable::createObject();
    table->setPosition(QeGePoint3d(1.0, 2.0, 0.0));
    const QeDbObjectId id = inBlock ? qedbblock::appendEntity(walked.get(), table.get()) : db->addObject(table.get());
    table->createExtensionDictionary();
    QeDbObjectPtr dictionary = table->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    if (entry)
    {
      QeSmartPtr<QeDbProxyEntityData> data = QeDbProxyEntityData::createObject();
      data->setMatrix(QeGeMatrix3d::translation(move));
      dynamic_cast<QeDbDictionary*>(dictionary.get())->putByName(QeString(u"ACAD_PROXY_DATA"), data.get());
    }
    return id;
  };
  // A container that takes any entity, owned by a block reference.
  struct Holder : QeEntityContainer
  {
    QeDbObjectImpl* owner = nullptr;
    QeDbObjectImpl* ownerImpl() const override { return owner; }
    bool isAllowed(const QeRxClass*) const override { return true; }
  };
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get());
  Holder holder;
  holder.owner = reference->impl();
  // The DWG loader completing the object, the DXF loader completing the
  // drawing (extension dictionaries come after the entities there), and an
  // entity container taking the entity.
  const std::function<void(const QeDbObjectId&)> ways[] = {
      [&](const QeDbObjectId& id) {
        QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
        loader->setDwgVersion(QeDbVersion::kAC1027, 0);
        loader->QeDbFilerController::setDatabase(db.get());
        loader->completeThreadRead(id.stub());
        qedbSetCurrentController(db.get(), nullptr);
      },
      [&](const QeDbObjectId&) { qeRestoreObjectsAfterLoad(db.get(), 1, QeDbVersion::kAC1027, nullptr); },
      [&](const QeDbObjectId& id) {
        QeDbObjectPtr table = id.openObjectOrThrow(QeDb::kForWrite);
        holder.appendEntity(table.get());
      },
      [&](const QeDbObjectId&) { qedbblock::restoreEntitiesAfterLoad(walked.get(), 1, QeDbVersion::kAC1027); },
  };
  struct Case
  {
    const char* name;
    bool entry;
    QeGePoint3d position;
    bool dictionaryKept;
  };
  for (const auto& way : ways)
  for (const Case& c : {Case{"moved proxy data", true, QeGePoint3d(11.0, -2.0, 0.0), false},
                        Case{"an empty dictionary stays", false, QeGePoint3d(1.0, 2.0, 0.0), true}})
  {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(&way - ways);
    const QeDbObjectId id = tableWith(c.entry, &way - ways == 3);
    way(id);
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    auto* table = dynamic_cast<QeDbTable*>(object.get());
    EXPECT_TRUE(table->position().isEqualTo(c.position));
    EXPECT_EQ(!table->extensionDictionaryId().isNull(), c.dictionaryKept);
  }
}
