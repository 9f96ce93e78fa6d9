// An object whose class asks for a proxy while it is read ("Make me proxy")
// is read again by a proxy of its kind under the same id; the load goes on.

#include "DwgLoadSupport.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "kernel/QeRxClass.h"

#include <set>

namespace
{
// Keeps nothing of its own fields.
class DwgPlainObject : public QeDbObject
{
  QE_RX_DECLARE_MEMBERS(DwgPlainObject)
public:
  DwgPlainObject() : QeDbObject(new QeDbObjectImpl()) {}
  void readDwgFields(QeDbDwgFiler*) override {}
};

// Cannot read its data and says so.
class DwgProxyAsking : public QeDbObject
{
  QE_RX_DECLARE_MEMBERS(DwgProxyAsking)
public:
  DwgProxyAsking() : QeDbObject(new QeDbObjectImpl()) {}
  void readDwgFields(QeDbDwgFiler*) override { throw QeError(1); }
};

// Dictionaries (type 42) ask for a proxy; everything else is plain.
class ProxyAskingLoader : public QeDwgFileLoader
{
public:
  QeRxClass* classForObjectType(int type) const override
  {
    QeDwgFileLoader::classForObjectType(type);
    return type == 42 ? DwgProxyAsking::desc() : DwgPlainObject::desc();
  }
};

QeRxObjectPtr newPlain() { return QeRxObjectPtr(QeRxObjectImpl<DwgPlainObject>::createObject()); }
QeRxObjectPtr newAsking() { return QeRxObjectPtr(QeRxObjectImpl<DwgProxyAsking>::createObject()); }
} // namespace

QE_RX_DEFINE_MEMBERS(DwgPlainObject, QeDbObject, u"DwgPlainObject", newPlain)
QE_RX_DEFINE_MEMBERS(DwgProxyAsking, QeDbObject, u"DwgProxyAsking", newAsking)

namespace
{
class DwgMakeMeProxy : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    DwgPlainObject::rxInit();
    DwgProxyAsking::rxInit();
  }
  void TearDown() override
  {
    DwgProxyAsking::rxUninit();
    DwgPlainObject::rxUninit();
  }
};

TEST_F(DwgMakeMeProxy, ObjectsAskingForAProxyKeepTheirIdsAsProxies)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus drawing missing";
  QeDbDatabasePtr db = dwgNewDatabase();
  QeSmartPtr<ProxyAskingLoader> loader = QeRxObjectImpl<ProxyAskingLoader>::createObject();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  loader->setStream(stream.get());
  loader->setDwgVersion(23, 0);
  db->setBeingLoaded(true);
  const int code = dwgResultOf([&] {
    loader->setDatabase(db.get());
    loader->loadAllObjects();
  });
  qedbSetCurrentController(db.get(), nullptr);
  db->setBeingLoaded(false);
  ASSERT_EQ(code, 0);

  int proxies = 0;
  int asking = 0;
  int notLoaded = 0;
  const int walk = dwgResultOf([&] {
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbStub* stub = it.current();
    notLoaded += stub->hasFlag(QeDbStubFlags::kNotLoaded) ? 1 : 0;
    auto* object = dynamic_cast<QeDbObject*>(stub->object());
    if (!object)
      continue;
    const QeString name = object->classDescriptor()->className();
    // The proxy sits in the stub the asking object had.
    proxies += name == QeString(u"AcDbProxyObject") ? 1 : 0;
    asking += name == QeString(u"DwgProxyAsking") ? 1 : 0;
  }
  });
  EXPECT_EQ(walk, 0);
  EXPECT_EQ(notLoaded, 0);
  EXPECT_EQ(asking, 0);
  // The named-objects dictionary and its sub-dictionaries at least.
  EXPECT_GT(proxies, 5);
  QeDbObjectPtr nod;
  ASSERT_EQ(db->namedObjectsDictionaryId().openObject(nod, QeDb::kForRead), 0);
  EXPECT_EQ(nod->classDescriptor()->className(), QeString(u"AcDbProxyObject"));
}
} // namespace
