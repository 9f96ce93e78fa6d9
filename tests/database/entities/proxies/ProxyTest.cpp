// Proxies of classes the program does not register: edits the original
// class's proxy flags forbid are refused, the data survives in-process
// copies, and the string bits of 2007-format data split off and join again.

#include "../EntityTestSupport.h"

#include <algorithm>
#include <cmath>

#include "tests/database/entities/EntityGraphicsDataSupport.h"
#include "database/core/QeDbDictionary.h"
#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeAuditInfo.h"

#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/proxies/QeDbProxyExt.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeScale3d.h"

namespace {

// Turns a thrown QeError into its code, so that calls that throw can be compared the same way as
// calls that return a code. 0 means nothing was thrown; an exception that is no QeError passes
// through and fails the test.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

// The flags become the proxy flags of the original class, and the last argument of create marks
// that class as an entity class. The proxy belongs to no database until a test adds it.
QeDbProxyEntityPtr proxyEntity(int flags) {
  QeDbProxyEntityPtr proxy = QeDbProxyEntity::createObject();
  proxy->proxyStuff()->originalClass = QeProxyClass::create(QeString(u"AcDbSomething"), QeString(u"SOMETHING"),
                                                           QeString(u"Somewhere"), flags, true);
  return proxy;
}

// Counterpart of proxyEntity for a class that is no entity, under other names, so that a mix-up of
// the two kinds shows in the description tests.
QeDbProxyObjectPtr proxyObject(int flags) {
  QeDbProxyObjectPtr proxy = QeDbProxyObject::createObject();
  proxy->proxyStuff()->originalClass = QeProxyClass::create(QeString(u"AcDbOther"), QeString(u"OTHER"),
                                                           QeString(u"Elsewhere"), flags, false);
  return proxy;
}

// Registers the proxy classes when nothing has done so yet and takes them away again in that case
// alone, so a registration made elsewhere outlives these tests.
class ProxyTest : public EntityTest {
protected:
  void SetUp() override {
    EntityTest::SetUp();
    // A null descriptor means the classes are not registered. m_registered records that this
    // fixture did it, which TearDown needs to know.
    if (!QeDbProxyEntity::desc()) {
      qedbProxyInitClasses();
      m_registered = true;
    }
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the proxy classes go before the base fixture is torn
    // down.
    if (m_registered) qedbProxyUninitClasses();
    EntityTest::TearDown();
  }

  // A proxy in model space whose stored graphics are one circle.
  QeDbProxyEntityPtr addProxyDrawingACircle() {
    QeDbProxyEntityPtr proxy = proxyEntity(0);
    QeGrDataSaver saver(31);
    // Centre (1,0,0) and radius 1 give extents from (0,-1,0) to (2,1,0), the corners the PROXYSHOW
    // box is checked against.
    saver.circle(QeGePoint3d(1, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
    const QeBinaryData blob = saver.blob();
    // resizeGraphicsData hands back the proxy's own buffer at the new size, and the recorded bytes
    // are copied straight into it.
    std::copy(blob.data(), blob.data() + blob.size(), proxy->entityImpl()->resizeGraphicsData(blob.size()));
    db->addObject(proxy.get(), modelSpace);
    return proxy;
  }

private:
  bool m_registered = false;
};

TEST_F(ProxyTest, EditsTheFlagsForbidAreRefusedAndChangeNothing) {
  struct Edit {
    const char* what;
    int flag;
    // Brings every edit to a plain error code. Most setters return one; setVisibility reports by
    // throwing, so its entry goes through errorOf.
    std::function<int(QeDbProxyEntity*)> run;
  };
  // A local copy of the id, which the layer entry captures by value.
  const QeDbObjectId layer = layerZero;
  const std::vector<Edit> edits = {
      {"colour index", QeProxyFlags::kColor, [](QeDbProxyEntity* e) { return e->setColorIndex(1); }},
      {"colour", QeProxyFlags::kColor, [](QeDbProxyEntity* e) { QeCmColor c; c.setColorIndex(3); return e->setColor(c); }},
      {"layer", QeProxyFlags::kLayer, [layer](QeDbProxyEntity* e) { return e->setLayer(layer); }},
      {"layer by name", QeProxyFlags::kLayer, [](QeDbProxyEntity* e) { return e->setLayerByName(QeString(u"0")); }},
      {"linetype by name", QeProxyFlags::kLinetype, [](QeDbProxyEntity* e) { return e->setLinetypeByName(QeString(u"ByLayer")); }},
      {"linetype scale", QeProxyFlags::kLinetypeScale, [](QeDbProxyEntity* e) { return e->setLinetypeScale(2.0); }},
      {"lineweight", QeProxyFlags::kLineWeight, [](QeDbProxyEntity* e) { return e->setLineWeight(25); }},
      {"plot style", QeProxyFlags::kPlotStyle, [](QeDbProxyEntity* e) { return e->setPlotStyleNameByName(QeString(u"Normal")); }},
      {"material", QeProxyFlags::kMaterial, [](QeDbProxyEntity* e) { return e->setMaterialByName(QeString(u"Global")); }},
      {"visibility", QeProxyFlags::kVisibility,
       [](QeDbProxyEntity* e) { return errorOf([&] { e->setVisibility(QeDb::kInvisible); }); }},
      {"transform", QeProxyFlags::kTransform, [](QeDbProxyEntity* e) { return e->transformByImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))); }},
      {"erase", QeProxyFlags::kErase, [](QeDbProxyEntity* e) { return e->onErase(true); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    // All twelve low flags but the one under test, so a refusal can come from that flag alone. For
    // a flag of 0x8 the mask would be 0xFF7.
    QeDbProxyEntityPtr refused = proxyEntity(0xFFF & ~edit.flag);
    // Scale and colour are read before the edit runs, since the comparison afterwards needs the
    // untouched values.
    const double scale = refused->linetypeScale();
    const std::uint16_t color = refused->colorIndex();
    EXPECT_EQ(edit.run(refused.get()), eQeNotAllowedForThisProxy);
    EXPECT_EQ(refused->linetypeScale(), scale);
    EXPECT_EQ(refused->colorIndex(), color);
  }
  // With every flag the plain edits go through.
  QeDbProxyEntityPtr allowed = proxyEntity(0xFFF);
  EXPECT_EQ(allowed->setColorIndex(1), 0);
  EXPECT_EQ(allowed->colorIndex(), 1);
  EXPECT_EQ(allowed->setLinetypeScale(2.0), 0);
  EXPECT_EQ(allowed->linetypeScale(), 2.0);
  // onErase is called directly, so what is checked is the permission given by the flags, with the
  // proxy still outside any database.
  EXPECT_EQ(allowed->onErase(true), 0);
  // Unerasing is never refused; a non-uniform transform is refused as such.
  EXPECT_EQ(proxyEntity(0)->onErase(false), 0);
  // The proxy is in no database either, so this code shows that the uniformity check comes before
  // the database check. The uniform translation that follows gets past the first and stops at the
  // second.
  EXPECT_EQ(allowed->transformByImpl(QeGeMatrix3d::scaling(QeGeScale3d(1, 2, 1))), eQeCannotScaleNonUniformly);
  EXPECT_EQ(allowed->transformByImpl(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0))), eQeObjectNotInDatabase);
  // The erase flag binds proxy objects just as it does proxy entities.
  EXPECT_EQ(proxyObject(0)->onErase(true), eQeNotAllowedForThisProxy);
}

TEST_F(ProxyTest, TransformRecordsTheGraphicsAgainAndRemembersTheMatrix) {
  QeDbProxyEntityPtr proxy = proxyEntity(QeProxyFlags::kTransform);
  QeGrDataSaver saver(31);
  saver.circle(QeGePoint3d(1, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
  const QeBinaryData blob = saver.blob();
  std::copy(blob.data(), blob.data() + blob.size(), proxy->entityImpl()->resizeGraphicsData(blob.size()));
  // The proxy has to be in a database first: a permitted transform of one outside it ends in
  // eQeObjectNotInDatabase.
  db->addObject(proxy.get(), modelSpace);
  // The two matrices do not commute, so a wrong order shows. Centre (1,0,0) moves to (1,5,0) and
  // turns to (-5,1,0); turning first would end at (0,6,0).
  const QeGeMatrix3d a = QeGeMatrix3d::translation(QeGeVector3d(0, 5, 0));
  const QeGeMatrix3d b = QeGeMatrix3d::rotation(std::acos(-1.0) / 2, QeGeVector3d(0, 0, 1));
  ASSERT_EQ(proxy->transformBy(a), 0);
  ASSERT_EQ(proxy->transformBy(b), 0);

  // The graphics are where the whole sequence puts them.
  std::size_t size = 0;
  // Fetched after both transforms, because the graphics are recorded again and an earlier pointer
  // or size could be stale.
  const std::uint8_t* bytes = proxy->entityImpl()->graphicsBytes(&size);
  EntDrawLog log;
  ASSERT_TRUE(qeGrDataDraw(bytes, size, &log, 31));
  ASSERT_EQ(log.calls, std::vector<std::string>{"circle"});
  // The first logged point is the circle's centre, compared with a tolerance because the quarter
  // turn goes through acos and is not exact.
  EXPECT_TRUE(log.points.front().isEqualTo(QeGePoint3d(-5, 1, 0), QeGeTolerance(1e-9, 1e-9)));

  // One entry holds the whole sequence for the original class.
  QeDbObjectPtr dictionary = proxy->extensionDictionaryId().openObjectOrThrow(QeDb::kForRead);
  // The entry is found by name in the proxy's extension dictionary, which the test itself never
  // created: transforming the proxy did.
  const QeDbObjectId entryId = dynamic_cast<QeDbDictionary*>(dictionary.get())->getIdAt(QeString(u"ACAD_PROXY_DATA"));
  QeDbObjectPtr entry = entryId.openObjectOrThrow(QeDb::kForRead);
  auto* data = dynamic_cast<QeDbProxyEntityData*>(entry.get());
  ASSERT_NE(data, nullptr);
  // The later matrix multiplies from the left, so b * a applies a first. Keeping the last matrix
  // alone, or a * b, would fail here.
  EXPECT_TRUE(data->matrix().isEqualTo(b * a));
}

namespace {
// The arcs and circles a replay reaches, as given.
struct ArcLog : QeGiTransformed<QeGiWorldDrawImpl> {
  struct Arc {
    QeGePoint3d center;
    double radius;
    QeGeVector3d normal, start;
    double sweep;
  };
  std::vector<Arc> arcs;
  int polylines = 0;
  // A circle goes into the same list as the arcs, with a zero start vector and zero sweep, so list
  // order is replay order.
  void circle(const QeGePoint3d& c, double r, const QeGeVector3d& n) override {
    arcs.push_back({c, r, n, QeGeVector3d(), 0.0});
  }
  void circularArc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& s, double sweep,
                   std::int32_t) override {
    arcs.push_back({c, r, n, s, sweep});
  }
  // Polylines are counted without their points; the count is enough to tell that an arc was
  // replaced by samples.
  void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { ++polylines; }
};

// Turns a copy of the start vector by the sweep about the normal and steps out by the radius. The
// sign of the normal decides the end: from (-1,0,0), a quarter turn about -Z reaches (0,1,0),
// about +Z (0,-1,0).
QeGePoint3d arcEnd(const ArcLog::Arc& a) {
  QeGeVector3d s = a.start;
  s.rotateBy(a.sweep, a.normal);
  return a.center + s * a.radius;
}
}  // namespace

// A mirror turns an arc's sense: the quarter arc from (1,0) to (0,1) about
// +Z mirrored in X runs from (-1,0) to (0,1), so it is written about -Z.
// Axes are written unit under a scale.
TEST_F(ProxyTest, MirroredOrScaledGraphicsKeepTheirArcs) {
  const double quarter = std::acos(-1.0) / 2;
  // Start and end are where the quarter arc from (1,0,0) to (0,1,0) must land under the matrix;
  // circleNormal is what the circle's +Z normal must become.
  struct Case {
    const char* what;
    QeGeMatrix3d matrix;
    QeGePoint3d start, end;
    QeGeVector3d circleNormal;
  } cases[] = {
      {"mirror in x", QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(), QeGeVector3d(1, 0, 0))), QeGePoint3d(-1, 0, 0),
       QeGePoint3d(0, 1, 0), QeGeVector3d(0, 0, -1)},
      {"scale 2", QeGeMatrix3d::scaling(2.0), QeGePoint3d(2, 0, 0), QeGePoint3d(0, 2, 0), QeGeVector3d(0, 0, 1)},
      {"turn", QeGeMatrix3d::rotation(quarter, QeGeVector3d(0, 0, 1)), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0),
       QeGeVector3d(0, 0, 1)},
  };
  const QeGeTolerance tol(1e-9, 1e-9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbProxyEntityPtr proxy = proxyEntity(QeProxyFlags::kTransform);
    QeGrDataSaver saver(31);
    // The arc is saved before the circle, and the checks below rely on that order: log.arcs[0] is
    // the arc, log.arcs[1] the circle.
    saver.circularArc(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), quarter);
    saver.circle(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1));
    const QeBinaryData blob = saver.blob();
    std::copy(blob.data(), blob.data() + blob.size(), proxy->entityImpl()->resizeGraphicsData(blob.size()));
    db->addObject(proxy.get(), modelSpace);
    ASSERT_EQ(proxy->transformBy(c.matrix), 0);

    std::size_t size = 0;
    const std::uint8_t* bytes = proxy->entityImpl()->graphicsBytes(&size);
    ArcLog log;
    ASSERT_TRUE(qeGrDataDraw(bytes, size, &log, 31));
    // Stops the test before the indexing below if a record was lost or came back as a polyline.
    ASSERT_EQ(log.arcs.size(), 2u);
    const ArcLog::Arc& arc = log.arcs[0];
    // Size belongs in the radius alone. Under scale 2 the arc has radius 2 and a unit start
    // vector, giving (2,0,0); a start vector scaled as well would give (4,0,0).
    EXPECT_DOUBLE_EQ(arc.normal.length(), 1.0);
    EXPECT_DOUBLE_EQ(arc.start.length(), 1.0);
    EXPECT_TRUE((arc.center + arc.start * arc.radius).isEqualTo(c.start, tol));
    EXPECT_TRUE(arcEnd(arc).isEqualTo(c.end, tol)) << arcEnd(arc).x << " " << arcEnd(arc).y;
    // The circle has no start or end to compare, so its normal is what shows that the mirror
    // turned it to -Z as well.
    EXPECT_TRUE(log.arcs[1].normal.isEqualTo(c.circleNormal, tol));
    proxy->erase();
  }

  // A release-14 saver under a stretch has no arc record for what the arc
  // becomes: it goes as the polylines it samples to, inside the stretch.
  QeGrDataSaverR14 old;
  old.pushModelTransform(QeGeMatrix3d::scaling(QeGeScale3d(3, 1, 1)));
  // Given in the coordinates before the stretch; the transform pushed above applies until it is
  // popped.
  old.circularArc(QeGePoint3d(), 1.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), quarter);
  old.popModelTransform();
  const QeBinaryData blob = old.blob();
  ArcLog stretched;
  ASSERT_TRUE(qeGrDataDraw(blob.data(), blob.size(), &stretched, 21));
  EXPECT_TRUE(stretched.arcs.empty());
  EXPECT_GT(stretched.polylines, 0);
  QeGeExtents3d box;
  ASSERT_TRUE(qeGrDataExtents(blob.data(), blob.size(), box));
  // The stretched curve runs from (3,0) to (0,1), so the samples must include both ends for these
  // maxima to hold. Samples stretched twice would reach x = 9.
  EXPECT_NEAR(box.maxPoint().x, 3.0, 1e-9);
  EXPECT_NEAR(box.maxPoint().y, 1.0, 1e-9);
}

TEST_F(ProxyTest, CloningWithoutTheCloneFlag) {
  // Source and destination are the same database; the refusals tested here rest on the proxy
  // flags.
  QeDbIdMapping idMap(db.get(), db.get());
  // An entity is left out silently, an object refuses.
  EXPECT_TRUE(proxyEntity(QeProxyFlags::kLineWeight)->deepCloneImpl(idMap, true).isNull());
  EXPECT_EQ(errorOf([&] { proxyObject(QeProxyFlags::kLineWeight)->deepCloneImpl(idMap, true); }),
            eQeNotAllowedForThisProxy);
  // The wblock route is refused in the same way as the deep clone, here with no flags set at all.
  EXPECT_EQ(errorOf([&] { proxyObject(0)->wblockCloneImpl(idMap, true); }), eQeNotAllowedForThisProxy);
}

// A proxy files the class it stands for in the drawing's class list; one
// that stands for nothing cannot be filed and stays out of the drawing.
TEST_F(ProxyTest, AddingAProxyFilesTheClassItStandsFor) {
  QeDbProxyObjectPtr known = proxyObject(0);
  ASSERT_FALSE(db->addObject(known.get()).isNull());
  // Compares pointers: the drawing's class list must hold the very class object the proxy refers
  // to, and not an equal one.
  EXPECT_EQ(db->classDictionaryLookup(u"AcDbOther"), known->proxyStuff()->originalClass.get());

  QeDbProxyObjectPtr unknown = QeDbProxyObject::createObject();
  // Created without proxyObject, so originalClass is unset and there is no class to file.
  EXPECT_EQ(errorOf([&] { db->addObject(unknown.get()); }), eQeNoClassId);
  EXPECT_TRUE(unknown->objectId().isNull());
  // A failed add must leave nothing behind: neither an object id nor a link to the database.
  EXPECT_EQ(unknown->impl()->database(), nullptr);
}

// The bits 0x100 and 0x200 decide the style: with neither it is 1, with both 2, with 0x200 alone
// 4. 0x80 lies outside them, so it gives 1 like no flags at all.
TEST_F(ProxyTest, MergeStyleFollowsTheFlags) {
  EXPECT_EQ(proxyObject(0)->mergeStyle(), 1);
  EXPECT_EQ(proxyObject(0x300)->mergeStyle(), 2);
  EXPECT_EQ(proxyObject(0x200)->mergeStyle(), 4);
  EXPECT_EQ(proxyObject(0x80)->mergeStyle(), 1);
}

TEST_F(ProxyTest, DescriptionOfTheOriginalClass) {
  QeDbProxyEntityPtr proxy = proxyEntity(0x83);
  EXPECT_EQ(proxy->proxyFlags(), 0x83);
  EXPECT_EQ(proxy->originalClassName(), QeString(u"AcDbSomething"));
  EXPECT_EQ(proxy->originalDxfName(), QeString(u"SOMETHING"));
  EXPECT_EQ(proxy->applicationDescription(), QeString(u"Somewhere"));
  // The proxy's class id goes by the kind of proxy, entity or object, and not by the class it
  // stands for.
  EXPECT_EQ(proxy->proxyStuff()->proxyClassId(), kQeProxyEntityTypeId);
  EXPECT_EQ(proxyObject(0)->proxyStuff()->proxyClassId(), kQeProxyObjectTypeId);
  // The class's instances: proxies of its kind that remember it.
  QeProxyClassPtr cls = QeProxyClass::create(QeString(u"AcDbNotHere"), QeString(u"NOTHERE"), QeString(), 1, true);
  QeRxObjectPtr made = cls->newInstance();
  // newInstance yields an entity proxy because the class was created with true as its last
  // argument.
  auto* entity = dynamic_cast<QeDbProxyEntity*>(made.get());
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->proxyStuff()->originalClass.get(), cls.get());
  EXPECT_TRUE(cls->inheritsFrom(QeDbEntity::desc()));
  // A proxy class takes no protocol extensions; the attempt throws.
  EXPECT_EQ(errorOf([&] { cls->addProtocol(QeDbEntity::desc(), nullptr); }), eQeNotApplicable);
  // Starts as an unnamed class that is no entity, so isEntity turning true below can come only
  // from assignFrom.
  QeProxyClassPtr copy = QeProxyClass::create(QeString(), QeString(), QeString(), 0, false);
  copy->assignFrom(QeDbEntity::desc());
  EXPECT_TRUE(copy->isEntity());
  // The source has to be a class descriptor; an instance, even one of a proxy class, is refused.
  EXPECT_EQ(errorOf([&] { copy->assignFrom(made.get()); }), eQeWrongObjectType);
}

TEST_F(ProxyTest, TheExtensionDescribesTheProxiedClassOfEitherKind) {
  QeDbProxyEntityPtr entity = proxyEntity(0x83);
  QeDbProxyObjectPtr object = proxyObject(0x80);
  // Data goes to the entity alone, so the object's case covers the empty answer.
  entity->proxyStuff()->data = {1, 2, 3};
  struct Case {
    const QeDbObject* proxy;
    std::uint32_t flags;
    const char16_t* name;
    const char16_t* dxf;
    const char16_t* app;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {
      {entity.get(), 0x83, u"AcDbSomething", u"SOMETHING", u"Somewhere", {1, 2, 3}},
      {object.get(), 0x80, u"AcDbOther", u"OTHER", u"Elsewhere", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    // Found from the proxy itself, so each kind gets the extension that fits it.
    QeDbProxyExt* ext = QeDbProxyExt::of(c.proxy);
    ASSERT_TRUE(ext);
    // The extension answers for its own protocol, and its references are
    // never counted down to nothing.
    EXPECT_EQ(ext->queryProtocol(QeDbProxyExt::desc()), ext);
    for (int i = 0; i < 3; ++i) ext->release();
    EXPECT_EQ(ext->referenceCount(), 1);
    EXPECT_EQ(ext->proxyCapabilitiesOf(c.proxy), c.flags);
    EXPECT_EQ(ext->classNameOf(c.proxy), QeString(c.name));
    EXPECT_EQ(ext->dxfNameOf(c.proxy), QeString(c.dxf));
    EXPECT_EQ(ext->appNameOf(c.proxy), QeString(c.app));
    // Filled beforehand so that dataArrayOf must replace the contents. Appending would give
    // {9,1,2,3} for the entity and leave {9} for the object, whose data is empty.
    std::vector<std::uint8_t> data{9};
    ext->dataArrayOf(c.proxy, data);
    EXPECT_EQ(data, c.data);
  }
  // An entity that is no proxy has no extension; the proxy entity's
  // extension refuses a proxy object.
  entTestEntityInit();
  QeSmartPtr<EntTestEntity> plain = EntTestEntity::createObject();
  EXPECT_FALSE(QeDbProxyExt::of(plain.get()));
  // The extension was looked up for the entity, yet it checks the kind of proxy in every question
  // it is asked.
  EXPECT_EQ(errorOf([&] { QeDbProxyExt::of(entity.get())->classNameOf(object.get()); }), eQeNotThatKindOfClass);
}

// Every operation of either extension answers eQeNotOpenForRead for a proxy
// that is not open, and changes nothing it was given.
TEST_F(ProxyTest, TheExtensionNeedsTheProxyOpenForRead) {
  QeDbProxyEntityPtr entity = proxyEntity(0x83);
  QeDbProxyObjectPtr object = proxyObject(0x80);
  entity->proxyStuff()->data = {1, 2, 3};
  // The casts give both pointers one common type, which the braced list needs for its element type
  // to be deduced.
  for (const QeDbObject* proxy : {static_cast<const QeDbObject*>(entity.get()), static_cast<const QeDbObject*>(object.get())}) {
    QeDbObject* closed = const_cast<QeDbObject*>(proxy);
    SCOPED_TRACE(QeString(closed->classDescriptor()->className()).toUtf8());
    // Looked up while the proxy is still open, so the errors below come from the questions and not
    // from the lookup.
    QeDbProxyExt* ext = QeDbProxyExt::of(closed);
    ASSERT_TRUE(ext);
    ASSERT_FALSE(db->addObject(closed).isNull());
    // The smart pointers above still hold the proxy, so it can be asked about after it is closed.
    closed->closeObject();
    std::vector<std::uint8_t> data{9};
    const std::pair<const char*, std::function<void()>> asks[] = {
        {"proxyCapabilitiesOf", [&] { ext->proxyCapabilitiesOf(closed); }},
        {"classNameOf", [&] { ext->classNameOf(closed); }},
        {"dxfNameOf", [&] { ext->dxfNameOf(closed); }},
        {"appNameOf", [&] { ext->appNameOf(closed); }},
        {"dataArrayOf", [&] { ext->dataArrayOf(closed, data); }},
    };
    for (const auto& [name, ask] : asks) EXPECT_EQ(errorOf(ask), eQeNotOpenForRead) << name;
    // The sentinel 9 must remain: the open check has to come before the output array is cleared or
    // filled.
    EXPECT_EQ(data, std::vector<std::uint8_t>{9});
  }
}

TEST_F(ProxyTest, DataSurvivesAnInProcessCopy) {
  QeDbProxyObjectPtr proxy = proxyObject(0x80);
  QeProxyStuff* stuff = proxy->proxyStuff();
  // Two numbers packed in one value, 27 in the low half and 3 in the high half: 27 + 196608 =
  // 196635. A copy that kept 16 bits would lose the 3.
  stuff->dataVersion = 27 | (3 << 16);
  stuff->data = {0xA5, 0x5A, 0xC0};
  // 18 bits take three bytes, the last holding two bits at its high end; 0xC0 has exactly those
  // two set. The bit count must be copied too, since three bytes could mean 17 to 24 bits.
  stuff->dataBits = 18;
  stuff->stringData = {0x12, 0x34};
  stuff->stringDataBits = 16;
  stuff->references = {{layerZero, QeProxyRefKind::kHardPointer}, {modelSpace, QeProxyRefKind::kSoftOwner}};
  QeDbCopyFiler filer(db.get());
  stuff->writeDwg(proxy.get(), &filer);
  // Reading uses the same filer, so it has to go back to the start of what writeDwg put there.
  filer.rewind();
  QeDbProxyObjectPtr copy = QeDbProxyObject::createObject();
  QeProxyStuff* back = copy->proxyStuff();
  back->readDwg(copy.get(), &filer);
  // Within the process the class comes back as the same object, hence the comparison of pointers.
  EXPECT_EQ(back->originalClass.get(), stuff->originalClass.get());
  EXPECT_EQ(back->dataVersion, stuff->dataVersion);
  EXPECT_EQ(back->data, stuff->data);
  EXPECT_EQ(back->dataBits, stuff->dataBits);
  EXPECT_EQ(back->stringData, stuff->stringData);
  EXPECT_EQ(back->stringDataBits, stuff->stringDataBits);
  EXPECT_EQ(back->references, stuff->references);

  // Counts beyond what the data holds are refused, not allocated.
  QeDbCopyFiler damaged(db.get());
  damaged.wrBool(false);
  damaged.wrBool(false);
  damaged.wrInt64(0);
  damaged.wrInt32(27);
  // A count of 2147483647 with nothing written after it. The read must run into the end of the
  // data instead of reserving room for the count.
  damaged.wrInt32(0x7FFFFFFF);
  damaged.rewind();
  EXPECT_EQ(errorOf([&] { back->readDwg(copy.get(), &damaged); }), eQeEndOfFile);
}

TEST_F(ProxyTest, StringBitsSplitOffAndJoinAgain) {
  struct Case {
    std::uint32_t dataBits;
    std::uint32_t stringBits;
  };
  // No strings, a few, and a size that needs the long form.
  for (const Case& c : {Case{0, 0}, Case{13, 0}, Case{13, 40}, Case{7, 0x8000 + 9}}) {
    SCOPED_TRACE(c.stringBits);
    // Rounds up to whole bytes: 13 bits take two, 0 bits take none.
    std::vector<std::uint8_t> data((c.dataBits + 7) / 8);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x3B * (i + 1));
    // Clears the unused low bits of the last byte, because the vectors are compared byte for byte
    // later. For 13 bits, 0xFF00 >> 5 is 0x7F8, cut to 0xF8, which keeps the top five. With 0 bits
    // the test fails first, so back() is not called on an empty vector.
    if (c.dataBits % 8) data.back() &= static_cast<std::uint8_t>(0xFF00 >> (c.dataBits % 8));
    std::vector<std::uint8_t> strings((c.stringBits + 7) / 8);
    for (std::size_t i = 0; i < strings.size(); ++i) strings[i] = static_cast<std::uint8_t>(0x71 * (i + 3));
    if (c.stringBits % 8) strings.back() &= static_cast<std::uint8_t>(0xFF00 >> (c.stringBits % 8));

    std::vector<std::uint8_t> joined = data;
    std::uint32_t joinedBits = c.dataBits;
    // Joins in place and updates the bit count, which is why it works on copies of the data and
    // its size.
    qedbJoinProxyStrings(joined, joinedBits, strings, c.stringBits);
    // One closing flag bit when there are no strings; with strings, 16 bits of size more, and
    // another 16 once the size reaches 0x8000. So 13 + 0 + 1 = 14, 13 + 40 + 17 = 70 and 7 + 32777
    // + 33 = 32817 bits.
    const std::uint32_t trailer = c.stringBits == 0 ? 1 : c.stringBits >= 0x8000 ? 33 : 17;
    EXPECT_EQ(joinedBits, c.dataBits + c.stringBits + trailer);

    std::vector<std::uint8_t> text;
    // Starts at 99 so that the cases without strings prove the split writes 0 itself.
    std::uint32_t textBits = 99;
    ASSERT_TRUE(qedbSplitProxyStrings(joined, joinedBits, text, textBits));
    EXPECT_EQ(joinedBits, c.dataBits);
    EXPECT_EQ(joined, data);
    EXPECT_EQ(textBits, c.stringBits);
    EXPECT_EQ(text, strings);
  }
  // A size that reaches back past the start of the data changes nothing.
  std::vector<std::uint8_t> bad = {0xFF, 0xFF, 0x80};
  // Seventeen set bits: the last says that strings follow, and the sixteen before it are a size
  // whose high bit calls for a second size word, for which no bits are left.
  std::uint32_t badBits = 17;
  std::vector<std::uint8_t> text;
  std::uint32_t textBits = 0;
  EXPECT_FALSE(qedbSplitProxyStrings(bad, badBits, text, textBits));
  EXPECT_EQ(badBits, 17u);
  EXPECT_EQ(bad.size(), 3u);
  std::vector<std::uint8_t> empty;
  std::uint32_t emptyBits = 0;
  // Without a single bit there is no closing flag to read, so the split fails rather than
  // reporting no strings.
  EXPECT_FALSE(qedbSplitProxyStrings(empty, emptyBits, text, textBits));
}

// Stored graphics name layers and linetypes by their place in the tables:
// recorded against one database, replayed against it they come back as the
// same records; a linetype place carries a flag in its high bit.
TEST_F(ProxyTest, StoredGraphicsNameLayersAndLinetypesByTheirPlace) {
  const QeDbObjectId red = layerId(u"Red");
  const QeDbObjectId dashed = addLinetype(u"Dashed")->objectId();
  QeGrDataSaver saver(31);
  // The saver needs the database to turn the layer and linetype ids into places in its tables.
  saver.attach(db.get(), 31);
  saver.subEntityTraits().setLayer(red);
  saver.subEntityTraits().setLineType(dashed);
  static const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  saver.polyline(2, line);
  QeBinaryData blob = saver.blob();
  std::vector<std::int32_t> positions;
  // Collects the places stored for the layer and the linetype; in both records the 32-bit place
  // lies eight bytes past the start of the record.
  for (const EntDrawRecord& record : entDrawRecords(blob))
    if (record.type == QeGrRecord::kLayer || record.type == QeGrRecord::kLinetype)
      positions.push_back(entDrawInt32(blob, record.offset + 8));
  ASSERT_EQ(positions.size(), 2u);
  // Both places must be above 0, so a place that was left at zero cannot pass for a real one.
  EXPECT_GT(positions[0], 0);
  EXPECT_GT(positions[1], 0);

  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  // Draws the bytes into a fresh log that reaches the database through the context, and returns
  // the layer and linetype in force afterwards. The fresh log matters: nothing set by an earlier
  // replay remains.
  auto replay = [&](const QeBinaryData& bytes) {
    EntDrawLog log;
    log.setContext(&context);
    EXPECT_TRUE(qeGrDataDraw(bytes.data(), bytes.size(), &log, 31));
    EXPECT_EQ(log.calls, std::vector<std::string>{"polyline2"});
    return std::make_pair(log.traitsData().layer, log.traitsData().linetype);
  };
  EXPECT_EQ(replay(blob), std::make_pair(red, dashed));

  // The flag bit on the linetype place, and places past the tables, which
  // leave what was set before.
  std::vector<std::uint8_t> bytes(blob.data(), blob.data() + blob.size());
  for (const EntDrawRecord& record : entDrawRecords(blob)) {
    std::int32_t position = entDrawInt32(blob, record.offset + 8);
    // A linetype at place 3 would become 0x8003, still the same linetype. A layer gets 5000, far
    // past the few layers in the table.
    position = record.type == QeGrRecord::kLinetype ? (position | 0x8000) : 5000;
    // The place is computed for whatever record comes by, but written back for these two types
    // alone; the polyline's bytes stay as they were.
    if (record.type == QeGrRecord::kLayer || record.type == QeGrRecord::kLinetype)
      std::memcpy(bytes.data() + record.offset + 8, &position, 4);
  }
  const QeBinaryData changed(bytes.data(), bytes.size());
  const auto [layer, linetype] = replay(changed);
  // Nothing was set before the unknown place in this log, so the layer stays null, while the
  // flagged linetype still resolves.
  EXPECT_TRUE(layer.isNull());
  EXPECT_EQ(linetype, dashed);
}

}  // namespace

// PROXYSHOW decides what a display sees of stored graphics; explode,
// recording and extents always see them whole.
TEST_F(ProxyTest, ProxyShowDrawsNothingTheGraphicsOrABox) {
  QeDbProxyEntityPtr proxy = addProxyDrawingACircle();
  struct Case {
    int mode;
    QeGiRegenType kind;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {1, kQeGiStandardDisplay, {"circle"}},
      {0, kQeGiStandardDisplay, {}},
      {2, kQeGiStandardDisplay, {"textStyled", "polyline5"}},
      {0, kQeGiForExplode, {"circle"}},
      {2, kQeGiSaveWorldDrawForProxy, {"circle"}},
      {0, kQeGiForExtents, {"circle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PROXYSHOW " + std::to_string(c.mode) + " regeneration " + std::to_string(c.kind));
    // The setting is shared beyond this test, so it is put back to 1 at the end.
    entWarnings().proxyShow = c.mode;
    EntDrawLog log;
    log.setRegenType(c.kind);
    proxy->drawWorld(&log);
    EXPECT_EQ(log.calls, c.calls);
    // Six points are one for the label and five for the closed box. The size check guards the
    // indexing, since a failed EXPECT above does not stop the test.
    if (c.mode == 2 && c.kind == kQeGiStandardDisplay && log.points.size() == 6) {
      // The box of the circle's extents, the label at its low corner.
      EXPECT_TRUE(log.points[0].isEqualTo(QeGePoint3d(0, -1, 0), QeGeTolerance(1e-9, 1e-9)));
      EXPECT_TRUE(log.points[3].isEqualTo(QeGePoint3d(2, 1, 0), QeGeTolerance(1e-9, 1e-9)));
    }
  }
  entWarnings().proxyShow = 1;
}

// The extension attached to the proxy class replays the stored graphics
// itself; its class is registered once and removed once.
TEST_F(ProxyTest, TheStoredGraphicsExtensionDrawsAndRegistersOnce) {
  QeDbProxyEntityPtr proxy = addProxyDrawingACircle();
  // Taken from the proxy's class descriptor, where the extension is attached, and called directly,
  // without drawWorld.
  QeSmartPtr<QeDbEntityWithGrDataPE> extension =
      QeSmartPtr<QeDbEntityWithGrDataPE>::cast(QeDbProxyEntity::desc()->getProtocol(QeDbEntityWithGrDataPE::desc()));
  ASSERT_TRUE(extension);
  EntDrawLog log;
  EXPECT_TRUE(extension->draw(proxy.get(), &log));
  EXPECT_EQ(log.calls, std::vector<std::string>{"circle"});

  // Kept to show that the refused second registration leaves the same class in place, and to find
  // its carriers below.
  QeRxClass* const registered = QeDbEntityWithGrDataPE::desc();
  EXPECT_EQ(errorOf(&qedbEntityGrDataInit), eQeExtendedError);
  EXPECT_EQ(QeDbEntityWithGrDataPE::desc(), registered);
  // Off every class that carries it, so that they take the new class's
  // extension once it is back.
  std::vector<QeRxClass*> carriers;
  for (QeRxClass* cls : {QeDbProxyEntity::desc(), EntTestEntity::desc(), FindRxClass(u"RText"),
                         FindRxClass(u"AcDbSubDMesh")})
    if (cls && cls->getProtocol(registered)) carriers.push_back(cls);
  // Detaching has to come before the class is removed, and attaching again after it is back; a
  // carrier left out would keep the old class's extension.
  for (QeRxClass* cls : carriers) qedbEntityGrDataDetach(cls);
  EXPECT_EQ(errorOf(&qedbEntityGrDataUninit), 0);
  EXPECT_EQ(QeDbEntityWithGrDataPE::desc(), nullptr);
  // A second removal is an error of its own and not silently accepted.
  EXPECT_EQ(errorOf(&qedbEntityGrDataUninit), eQeNotInitializedYet);
  EXPECT_EQ(errorOf(&qedbEntityGrDataInit), 0);
  ASSERT_NE(QeDbEntityWithGrDataPE::desc(), nullptr);
  for (QeRxClass* cls : carriers) qedbEntityGrDataAttach(cls);
  EntDrawLog again;
  // Drawn through the proxy itself, which shows that the extension attached again is the one in
  // use.
  proxy->drawWorld(&again);
  EXPECT_EQ(again.calls, std::vector<std::string>{"circle"});
}

// A proxy record naming a class number the file does not list fails with
// "No ClassId"; a recover also notes the number once, found and fixed.
TEST_F(ProxyTest, AnUnknownClassNumberFailsTheRecordAndARecoverNotesIt) {
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recover" : "plain read");
    QeDbProxyEntityPtr proxy = proxyEntity(0);
    db->addObject(proxy.get(), modelSpace);
    // Made anew for each round, so the counts below belong to one read.
    QeAuditInfo audit;
    MemoryDxfFiler filer;
    filer.db = db.get();
    // The audit object is what tells the two rounds apart: a null pointer makes it a plain read.
    filer.audit = recovering ? &audit : nullptr;
    filer.add(90, std::int64_t(498));
    // The class number looked up, one that the drawing does not list.
    filer.add(91, std::int64_t(731));
    filer.add(70, std::int64_t(0));
    // readDxf returns its error as a code, so errorOf is not needed here.
    EXPECT_EQ(proxy->proxyStuff()->readDxf(proxy.get(), &filer, true), eQeNoClassId);
    // In the plain read the audit object was never handed over and must stay at zero; in the
    // recover the number is counted exactly once.
    EXPECT_EQ(audit.errorsFound(), recovering ? 1 : 0);
    EXPECT_EQ(audit.errorsFixed(), recovering ? 1 : 0);
  }
}
