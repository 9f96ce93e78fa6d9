#include <map>

#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbStub.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"
#include "tests/database/core/HostVariablesScope.h"
#include "kernel/QeTimeStamp.h"

namespace {

// ---------------------------------------------------------------------------
// Summary information: the DWGPROPS record carries the drawing's stamps.

class LoadPathSummaryTest : public DbServicesTest {};

TEST_F(LoadPathSummaryTest, DwgPropsCarriesCreationAndUpdateStamps) {
  QeTimeStamp created, updated;
  created.setRaw(2459000, 43200000);  // noon
  updated.setRaw(2460000, 21600000);  // a quarter past
  db->setTDUCREATE(created);
  db->setTDUUPDATE(updated);

  QeDbDatabaseSummaryInfoPtr info = summaryInfoCopy(db.get());
  info->setTitle(QeString(u"T"));
  storeSummaryInfo(info.get());
  writeDwgPropsXrecord(db.get());

  QeDbDictionaryPtr root;
  root = open(rootId);
  QeDbXrecordPtr x;
  x = open(root->getIdAt(QeString(u"DWGPROPS")));
  std::map<int, double> stamps;
  for (QeResBufPtr rb = x->rbChain(); rb; rb = rb->next())
    if (rb->restype() >= 40 && rb->restype() <= 42) stamps[rb->restype()] = rb->getDouble();
  EXPECT_EQ(stamps[40], 0.0);
  EXPECT_DOUBLE_EQ(stamps[41], 2459000.5);
  EXPECT_DOUBLE_EQ(stamps[42], 2460000.25);
}

// ---------------------------------------------------------------------------
// Xrecords on the load path: owned objects reported to file filers, and the
// save branch for releases that cannot hold every group code.

// A file filer that keeps what it is told about references.
class ReferenceFiler : public MemoryDwgFiler {
public:
  int filerType() const override { return type; }
  void addReference(const QeDbObjectId& id, int kind) override { seen.emplace_back(id, kind); }
  int type = QeDbFilerType::kFile;
  std::vector<std::pair<QeDbObjectId, int>> seen;
};

class LoadPathXrecordTest : public DbServicesTest {
protected:
  void SetUp() override {
    DbServicesTest::SetUp();
    if (!QeDbProxyObject::desc()) {
      qedbProxyInitClasses();
      m_proxies = true;
    }
  }
  void TearDown() override {
    qedbSetProxyDwgService(nullptr);
    if (m_proxies) qedbProxyUninitClasses();
    DbServicesTest::TearDown();
  }
  bool m_proxies = false;
  static QeResBufPtr idItem(int code, const QeDbHandle& handle) {
    QeResBufPtr rb = QeResBuf::newWithRestype(code);
    rb->setHandle(handle);
    return rb;
  }
};

TEST_F(LoadPathXrecordTest, FileFilersHearOfOwnedObjects) {
  QeDbXrecordPtr x = addXrecord(u"OWNER");
  ChainBuilder chain;
  chain.add(idItem(350, layersId.handle()))       // soft ownership
      .add(idItem(360, textStylesId.handle()))    // hard ownership
      .add(idItem(340, dimStylesId.handle()))     // a pointer: not reported
      .add(idItem(360, QeDbHandle(0xFFFFF)))      // no such object
      .add(QeResBuf::newInt16(70, 1));
  x->appendRbChain(chain.head.get());
  const std::vector<std::pair<QeDbObjectId, int>> expected = {{layersId, 2}, {textStylesId, 3}};

  ReferenceFiler out;
  out.db = db.get();
  x->writeDwgFields(&out);
  EXPECT_EQ(out.seen, expected);

  ReferenceFiler in;
  in.db = db.get();
  in.bytes = out.bytes;
  QeDbXrecordPtr back = QeDbXrecord::createObject();
  back->readDwgFields(&in);
  EXPECT_EQ(in.seen, expected);

  // Other filers are not told.
  ReferenceFiler copy;
  copy.db = db.get();
  copy.type = QeDbFilerType::kCopy;
  x->writeDwgFields(&copy);
  EXPECT_TRUE(copy.seen.empty());

  // Damaged data ends the walk without an error.
  ReferenceFiler damaged;
  damaged.db = db.get();
  damaged.bytes = out.bytes;
  for (std::size_t i = 0; i < damaged.bytes.size(); ++i)
    if (damaged.bytes[i] == 0x68 && i + 1 < damaged.bytes.size() && damaged.bytes[i + 1] == 0x01) {
      damaged.bytes[i] = 0;  // group code 360 becomes 256, a code of no type
      damaged.bytes[i + 1] = 0x01;
      break;
    }
  QeDbXrecordPtr broken = QeDbXrecord::createObject();
  EXPECT_EQ(errorOf([&] { broken->readDwgFields(&damaged); }), 0);
  EXPECT_EQ(damaged.seen.size(), 1u);
}

// A DWG proxy service that captures nothing of the object.
class CaptureNothing : public QeDbProxyDwgService {
public:
  void captureData(const QeDbObject*, QeProxyStuff*) override {}
};

TEST_F(LoadPathXrecordTest, OlderReleasesKeepCodesTheyCannotHoldThroughAProxy) {
  auto xrecordWith = [&](const char16_t* key, int code) {
    QeDbXrecordPtr x = addXrecord(key);
    ChainBuilder chain;
    chain.add(QeResBuf::newInt32(code, 7));
    x->appendRbChain(chain.head.get());
    return x;
  };
  // Codes the release can hold: nothing happens.
  QeDbXrecordPtr plain = xrecordWith(u"PLAIN", 90);
  plain->impl()->saveRoundTripData(plain.get(), 0, 23);
  EXPECT_FALSE(plain->isErased());

  // 420 is too new for R2000; without the DWG proxy service no proxy can
  // be made and the record stays whole.
  QeDbXrecordPtr colour = xrecordWith(u"COLOUR", 420);
  colour->impl()->saveRoundTripData(colour.get(), 1, 23);
  EXPECT_FALSE(colour->isErased());
  EXPECT_EQ(colour->rbChain()->getInt32(), 7);
  // Newer releases, and a save without a target (argument 0), change
  // nothing.
  colour->impl()->saveRoundTripData(colour.get(), 1, 25);
  colour->impl()->saveRoundTripData(colour.get(), 0, 23);
  EXPECT_FALSE(colour->isErased());

  // With the service a proxy of the record's data takes over its identity,
  // from R2000 on: an R14 proxy could not name the xrecord's class.
  CaptureNothing service;
  qedbSetProxyDwgService(&service);
  const QeDbObjectId id = colour->objectId();
  colour->impl()->saveRoundTripData(colour.get(), 1, 21);
  EXPECT_FALSE(colour->isErased());
  EXPECT_EQ(id.stub()->object(), static_cast<QeRxObject*>(colour.get()));
  colour->impl()->saveRoundTripData(colour.get(), 0, 22);
  EXPECT_EQ(id.stub()->object(), static_cast<QeRxObject*>(colour.get()));
  colour->impl()->saveRoundTripData(colour.get(), 1, 22);
  QeProxyStuff* stuff = qedbProxyStuff(dynamic_cast<QeDbObject*>(id.stub()->object()));
  ASSERT_TRUE(stuff);
  EXPECT_EQ(stuff->originalClass, QeDbXrecord::desc());
  EXPECT_EQ(stuff->dataVersion & 0xFFFF, 22);

  // With round-trip saving off the record is dropped for a target, kept
  // without one.
  HostVariablesScope host(db.get());
  host.setSaveRoundTrip(false);
  QeDbXrecordPtr off = xrecordWith(u"OFF", 420);
  const QeDbObjectId offId = off->objectId();
  off->impl()->saveRoundTripData(off.get(), 0, 23);
  EXPECT_FALSE(offId.isErased());
  off->impl()->saveRoundTripData(off.get(), 1, 23);
  EXPECT_TRUE(offId.isErased());
  // R12 and older never keep xrecords.
  QeDbXrecordPtr old = xrecordWith(u"OLD", 90);
  const QeDbObjectId oldId = old->objectId();
  old->impl()->saveRoundTripData(old.get(), 0, 16);
  EXPECT_TRUE(oldId.isErased());
}

// ---------------------------------------------------------------------------
// Small database services

class LoadPathMiscTest : public DbServicesTest {};

TEST_F(LoadPathMiscTest, OrthographicOriginsByViewKind) {
  const QeGePoint3d points[6] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  db->setUCSORGTOP(points[0]);
  db->setUCSORGBOTTOM(points[1]);
  db->setUCSORGFRONT(points[2]);
  db->setUCSORGBACK(points[3]);
  db->setUCSORGLEFT(points[4]);
  db->setUCSORGRIGHT(points[5]);
  db->setPUCSORGLEFT(QeGePoint3d(0, 9, 0));
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(qedbOrthoUcsOrigin(db.get(), kind), points[kind - 1]) << kind;
  EXPECT_EQ(qedbPaperOrthoUcsOrigin(db.get(), 5), QeGePoint3d(0, 9, 0));
  EXPECT_EQ(qedbPaperOrthoUcsOrigin(db.get(), 1), QeGePoint3d(0, 0, 0));
  for (int kind : {0, 7, -1}) {
    EXPECT_EQ(errorOf([&] { qedbOrthoUcsOrigin(db.get(), kind); }), 5) << kind;
    EXPECT_EQ(errorOf([&] { qedbPaperOrthoUcsOrigin(db.get(), kind); }), 5) << kind;
  }
}

TEST_F(LoadPathMiscTest, FileNameIsKeptWithTheDatabase) {
  EXPECT_EQ(qedbDatabaseFileName(db.get()), QeString());
  qedbSetDatabaseFileName(db.get(), QeString(u"/p/x.dwg"));
  EXPECT_EQ(qedbDatabaseFileName(db.get()), QeString(u"/p/x.dwg"));
  qedbSetDatabaseFileName(db.get(), QeString(u"/q/y.dxf"));
  EXPECT_EQ(qedbDatabaseFileName(db.get()), QeString(u"/q/y.dxf"));
  EXPECT_EQ(qedbDatabaseFileName(nullptr), QeString());
  EXPECT_EQ(errorOf([] { qedbSetDatabaseFileName(nullptr, QeString(u"a")); }), 20);
}

}  // namespace
