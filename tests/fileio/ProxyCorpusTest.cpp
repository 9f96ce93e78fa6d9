// Objects of classes this program does not register load as proxies that
// keep their data exactly as filed: the DWG and DXF forms of a drawing give
// proxies of the same class, flags, owner and references, and the data of
// each DWG proxy goes through the DWG filer and back unchanged.

#include "DwgLoadSupport.h"

#include <map>

#include "database/core/QeDbClassRegistry.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/entities/QeDbEntity.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeXDataIterator.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"

namespace
{
struct ProxyFacts
{
  QeString className;
  QeString appName;
  int flags = 0;
  uint64_t owner = 0;
  std::vector<std::pair<int, uint64_t>> references;
};

class ProxyCorpus : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const std::string& file) { return dwgLoadCorpusDrawing(file); }

  // Every proxy of the database by handle, open for read.
  static std::map<uint64_t, QeDbObjectPtr> proxies(QeDbDatabase* db)
  {
    std::map<uint64_t, QeDbObjectPtr> found;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead, true) != 0)
        continue;
      if (qedbProxyStuff(object.get()))
        found[it.current()->handle().value()] = object;
    }
    return found;
  }

  static ProxyFacts factsOf(QeDbObject* object)
  {
    const QeProxyStuff* stuff = qedbProxyStuff(object);
    ProxyFacts facts;
    facts.className = stuff->originalClass->className();
    facts.appName = stuff->originalClass->applicationName();
    facts.flags = stuff->proxyFlags();
    facts.owner = object->impl()->ownerIdOf().handle().value();
    for (const QeProxyReference& r : stuff->references)
      facts.references.emplace_back(r.kind, r.id.handle().value());
    return facts;
  }
};

const char* const kVersions[] = {"AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};

TEST_F(ProxyCorpus, DwgProxiesGoThroughTheDwgFilerUnchanged)
{
  bool any = false;
  for (const char* version : kVersions)
  {
    const std::string file = std::string("sample_") + version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    any = true;
    const auto found = proxies(db.get());
    int managers = 0;
    for (const auto& [handle, opened] : found)
    {
      // A name of its own: clang takes no binding into a lambda.
      const auto shownHandle = handle;
      QeDbObject* object = opened.get();
      QeProxyStuff* stuff = qedbProxyStuff(object);
      ASSERT_FALSE(stuff->originalClass.isNull());
      const QeString name = stuff->originalClass->className();
      managers += name == QeString(u"AcDbAssocPersSubentManager") || name == QeString(u"AcDbPersSubentManager");
      EXPECT_FALSE(stuff->dxfFormatData);
      int maintenance = 0;
      const int fileVersion = db->loadedFileVersion(&maintenance);
      EXPECT_EQ(stuff->dataVersion, fileVersion | (maintenance << 16));

      // The proxy part written back for the file's version, behind the RL
      // that tells where the handles begin, and read again by a new proxy.
      const int rc = dwgResultOf([&] {
      QeDwgFileLoaderPtr controller = QeRxObjectImpl<QeDwgFileLoader>::createObject();
      controller->setDwgVersion(fileVersion, maintenance);
      controller->QeDbFilerController::setDatabase(db.get());
      std::vector<uint8_t> out;
      QeStaticRxObject<QeDwgFileSplitStream> writer;
      writer.setController(controller.get());
      writer.attachForWriting(out);
      writer.wrInt32Raw(0);
      stuff->checkWriteAsOriginal(&writer);
      EXPECT_TRUE(stuff->writeAsOriginal);
      stuff->writeDwg(object, &writer);
      EXPECT_FALSE(stuff->writeAsOriginal);
      const int64_t end = writer.tell();
      // Data of the 2007 format carries its strings and their size behind it.
      uint64_t dataEnd = 32 + stuff->dataBits;
      if (fileVersion > 25)
        dataEnd += stuff->stringDataBits ? stuff->stringDataBits + (stuff->stringDataBits >= 0x8000 ? 33 : 17) : 1;
      writer.seek(0, 0);
      writer.wrInt32Raw(int32_t(dataEnd));
      writer.seek(end, 0);
      writer.detachBuffer();

      QeStaticRxObject<QeDwgFileSplitStream> reader;
      reader.attachBits(out.data(), uint64_t(end), controller.get());
      reader.setObjectId(object->objectId());
      reader.splitAtHandleStream();
      QeDbObjectPtr copy = QeDbProxyObject::createObject();
      QeProxyStuff* back = qedbProxyStuff(copy.get());
      back->originalClass = stuff->originalClass;
      back->readDwg(copy.get(), &reader);
      EXPECT_EQ(back->dataBits, stuff->dataBits) << std::hex << shownHandle;
      EXPECT_EQ(back->data, stuff->data) << std::hex << shownHandle;
      EXPECT_EQ(back->stringDataBits, stuff->stringDataBits) << std::hex << shownHandle;
      EXPECT_EQ(back->stringData, stuff->stringData) << std::hex << shownHandle;
      EXPECT_EQ(back->references, stuff->references) << std::hex << shownHandle;
      });
      qedbSetCurrentController(db.get(), nullptr);
      EXPECT_EQ(rc, 0) << std::hex << handle;
    }
    EXPECT_GE(managers, 2);
  }
  if (!any)
    GTEST_SKIP() << "corpus missing";
}

TEST_F(ProxyCorpus, DwgAndDxfTwinsHoldTheSameProxies)
{
  bool any = false;
  // One drawing of each release, in the gate too.
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"})
  {
    const std::string dwgFile = std::string("sample_") + version + ".dwg";
    for (const char* form : {"_ascii.dxf", "_binary.dxf"})
    {
      const std::string dxfFile = std::string("sample_") + version + form;
      SCOPED_TRACE(dxfFile);
      QeDbDatabasePtr dwg = load(dwgFile);
      QeDbDatabasePtr dxf = load(dxfFile);
      if (!dwg || !dxf)
        continue;
      any = true;
      const auto fromDwg = proxies(dwg.get());
      const auto fromDxf = proxies(dxf.get());
      // Every proxy of the DXF form is one of the DWG form (the DWG form may
      // hold more: classes its DXF writer leaves out).
      int managers = 0;
      for (const auto& [handle, opened] : fromDxf)
      {
        auto twin = fromDwg.find(handle);
        ASSERT_NE(twin, fromDwg.end()) << std::hex << handle;
        const ProxyFacts a = factsOf(twin->second.get());
        const ProxyFacts b = factsOf(opened.get());
        const std::string where = std::to_string(handle) + " " + a.className.toUtf8();
        const bool manager = a.className == QeString(u"AcDbAssocPersSubentManager") ||
                             a.className == QeString(u"AcDbPersSubentManager");
        managers += manager;
        EXPECT_EQ(a.className, b.className) << where;
        EXPECT_EQ(a.appName, b.appName) << where;
        EXPECT_EQ(a.flags, b.flags) << where;
        EXPECT_EQ(a.owner, b.owner) << where;
        // Some classes write a reference to DWG that their DXF form leaves
        // out (the purge preventer's block record): compared where both carry it.
        if (manager) {
          EXPECT_EQ(a.references, b.references) << where;
        }
        // The DXF form keeps the record's groups; the DWG form its bits.
        EXPECT_TRUE(qedbProxyStuff(opened.get())->dxfFormatData) << where;
      }
      EXPECT_GE(managers, 2);
    }
  }
  if (!any)
    GTEST_SKIP() << "corpus missing";
}

// Entities by handle: the class they dump under and their layer.
std::map<uint64_t, std::string> entitiesOf(QeDbDatabase* db)
{
  std::map<uint64_t, std::string> out;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead, true) != 0)
      continue;
    auto* entity = dynamic_cast<QeDbEntity*>(object.get());
    if (!entity)
      continue;
    QeString name = entity->classDescriptor()->className();
    if (const QeProxyStuff* stuff = qedbProxyStuff(entity))
      name = QeString(u"proxy:") + stuff->originalClass->className();
    out[it.current()->handle().value()] = name.toUtf8() + " " + entity->layer().toUtf8();
  }
  return out;
}

TEST_F(ProxyCorpus, MultileadersOfAnUnregisteredClassLoadAsProxies)
{
  const QeString name(u"AcDbMLeader");
  ASSERT_NE(qedbClassInfoByName(name), nullptr);
  QeDbDatabasePtr before = load("multileader/sample_MLeader_AC1014.dwg");
  if (!before)
    GTEST_SKIP() << "corpus missing";
  const auto expected = entitiesOf(before.get());
  before = nullptr;

  {
    // The class leaves the class dictionary and comes back as it was (its
    // extensions with it) however the block is left.
    struct Unregistered
    {
      QeString key;
      QeRxObjectPtr cls;
      explicit Unregistered(const QeString& name) : key(name), cls(RootClassDictionary()->removeByKey(name)) {}
      ~Unregistered()
      {
        if (!cls.isNull())
          RootClassDictionary()->storeByKey(key, cls.get());
      }
    } unregistered(name);
    ASSERT_FALSE(unregistered.cls.isNull());
    ASSERT_EQ(qedbClassByName(name), nullptr);
    QeDbDatabasePtr db = load("multileader/sample_MLeader_AC1014.dwg");
    int multileaders = 0;
    for (const auto& [handle, text] : entitiesOf(db.get()))
      multileaders += text.rfind("proxy:AcDbMLeader ", 0) == 0;
    EXPECT_EQ(multileaders, 14);
  }
  QeDbDatabasePtr after = load("multileader/sample_MLeader_AC1014.dwg");
  EXPECT_EQ(entitiesOf(after.get()), expected);
}

// One item as text, by its value type.
std::string itemText(const QeResBuf* rb)
{
  std::string text = std::to_string(rb->restype()) + "=";
  switch (groupCodeValueType(rb->restype()))
  {
    case DxfValueType::Int16: return text + std::to_string(rb->getInt16());
    case DxfValueType::Int32: return text + std::to_string(rb->getInt32());
    case DxfValueType::Double:
    case DxfValueType::Angle: return text + std::to_string(rb->getDouble());
    case DxfValueType::Point:
    {
      const QeGePoint3d p = rb->getPoint3d();
      return text + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
    }
    case DxfValueType::BinaryChunk: return text + std::to_string(rb->getBinaryChunk().size());
    case DxfValueType::Handle: return text + rb->getHandle().toString().toUtf8();
    default: return text + rb->getString().toUtf8();
  }
}

TEST_F(ProxyCorpus, ExtendedDataIteratesToTheItemsOfTheObjects)
{
  bool any = false;
  for (const char* file : {"xdata/xdata.dxf", "sample_AC1015.dwg", "sample_AC1027.dwg",
                           "sample_AC1018_ascii.dxf"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    any = true;
    int withData = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead, true) != 0 || !object)
        continue;
      QeDbXDataStore* store = object->impl()->common().xdata;
      if (!store || store->isEmpty())
        continue;
      ++withData;
      std::vector<std::string> walked;
      std::vector<std::uint8_t> bytes = store->bytes;
      std::size_t pos = 0;
      QeDbXDataStore::Entry entry;
      while (store->nextBlock(pos, entry))
      {
        walked.push_back("1001=" + entry.appName.toUtf8());
        QeXDataIterator items(bytes, store->classic, entry.dataPos, entry.dataPos + entry.dataSize);
        while (!items.doneInRange())
          walked.push_back(itemText(items.currentResBuf(db.get()).get()));
      }
      std::vector<std::string> expected;
      for (QeResBufPtr rb = object->xdataFor(); !rb.isNull(); rb = rb->next())
        expected.push_back(itemText(rb.get()));
      EXPECT_EQ(walked, expected) << std::hex << it.current()->handle().value();
    }
    EXPECT_GT(withData, 0);
  }
  if (!any)
    GTEST_SKIP() << "corpus missing";
}
} // namespace
