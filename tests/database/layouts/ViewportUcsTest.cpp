// Orthographic UCS of viewports and view records, the UCS a viewport hands
// to the drawing when it closes, the clip entity that carries a viewport
// with it, the annotation scale a viewport keeps, and the view record's
// helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeSysVarInfo.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayoutViews.h"
#include "graphics/gs/QeGsView.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "geometry/QeGeExtents2d.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/render/QeDbCamera.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "database/layouts/QeDbScale.h"
#include "database/layouts/QeDbViewStyles.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

bool near(const QeGeVector3d& a, const QeGeVector3d& b) { return (a - b).length() < 1e-9; }
bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

class ViewportUcs : public ::testing::Test {
protected:
  // Declared first so that it goes after the database.
  std::optional<OwnAdapterProtocols> protocols;
  void SetUp() override {
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbServicesInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbViewportInitClasses();
    qedbViewStylesInitClasses();
    qedbViewRecordsInitClasses();
    protocols.emplace();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    // Something to zoom to.
    QeDbLinePtr line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(10, 4, 0));
    append(db->modelSpaceId(), line.get());
  }
  void TearDown() override {
    db.release();
    qedbTablesInstallCreationFunctions();
  }

  QeDbObjectId append(const QeDbObjectId& block, QeDbEntity* entity) {
    QeSmartPtr<QeDbBlockTableRecord> record =
        QeDbBlockTableRecord::cast(block.openObjectOrThrow(QeDb::kForWrite).get());
    return qedbblock::appendEntity(record.get(), entity);
  }
  QeDbObjectId addViewport(double cx, double cy, double width, double height, double viewHeight) {
    QeDbViewportPtr vp = QeDbViewport::createObject();
    vp->setCenterPoint(QeGePoint3d(cx, cy, 0));
    vp->setWidth(width);
    vp->setHeight(height);
    vp->setViewHeight(viewHeight);
    return append(db->paperSpaceId(), vp.get());
  }
  // The sheet that switching to the empty paper layout gives it, sized.
  QeDbObjectId sheet(double cx, double cy, double width, double height, double viewHeight) {
    db->setTILEMODE(false);
    paperLayout();
    const std::vector<QeDbObjectId> ids = layoutHold->viewportIds();
    layoutHold.release();
    EXPECT_EQ(ids.size(), 1u);
    if (ids.empty()) return QeDbObjectId();
    QeDbViewportPtr vp = open(ids[0], QeDb::kForWrite);
    vp->setCenterPoint(QeGePoint3d(cx, cy, 0));
    vp->setViewCenter(QeGePoint2d(cx, cy));
    vp->setWidth(width);
    vp->setHeight(height);
    vp->setViewHeight(viewHeight);
    return ids[0];
  }
  QeDbViewportPtr open(const QeDbObjectId& id, int mode = QeDb::kForRead, bool erased = false) {
    return QeDbViewportPtr::cast(id.openObjectOrThrow(mode, erased).get());
  }
  QeDbLayoutImpl* paperLayout() {
    QeDbObjectPtr block = db->paperSpaceId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId id = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
    layoutHold = QeDbLayoutPtr::cast(id.openObjectOrThrow(QeDb::kForRead).get());
    return qedbLayoutImpl(layoutHold.get());
  }
  // The viewport that is current on the sheet: first in activation order.
  void activate(const QeDbObjectId& id) {
    QeDbLayoutImpl* layout = paperLayout();
    qedbRefreshViewportLists(layoutHold.get());
    auto& order = layout->viewportActivationOrder;
    const auto at = std::find(order.begin(), order.end(), id);
    ASSERT_NE(at, order.end());
    order.erase(at);
    order.insert(order.begin(), id);
    layoutHold.release();
  }
  QeDbHeaderVariables& header() { return QeDbDatabase::getImpl(db.get())->m_header; }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeDbLayoutPtr layoutHold;
};

// World axes turned into those of each orthographic type.
struct OrthoRow {
  int type;
  QeGeVector3d x, y;
};
const OrthoRow kOrtho[] = {
    {1, {1, 0, 0}, {0, 1, 0}},  {2, {-1, 0, 0}, {0, 1, 0}}, {3, {1, 0, 0}, {0, 0, 1}},
    {4, {-1, 0, 0}, {0, 0, 1}}, {5, {0, -1, 0}, {0, 0, 1}}, {6, {0, 1, 0}, {0, 0, 1}},
};

}  // namespace

TEST_F(ViewportUcs, OrthographicUcsOfEachTypeInModelAndPaperSpace) {
  // Each type's origin variable holds a point of its own.
  QeDbHeaderVariables& h = header();
  QeGePoint3d* model[] = {&h.m_UCSORGTOP, &h.m_UCSORGBOTTOM, &h.m_UCSORGFRONT,
                          &h.m_UCSORGBACK, &h.m_UCSORGLEFT, &h.m_UCSORGRIGHT};
  QeGePoint3d* paper[] = {&h.m_PUCSORGTOP, &h.m_PUCSORGBOTTOM, &h.m_PUCSORGFRONT,
                          &h.m_PUCSORGBACK, &h.m_PUCSORGLEFT, &h.m_PUCSORGRIGHT};
  for (int i = 0; i < 6; ++i) {
    *model[i] = QeGePoint3d(i + 1, 0, 0);
    *paper[i] = QeGePoint3d(0, i + 1, 0);
  }
  for (const OrthoRow& row : kOrtho) {
    SCOPED_TRACE(row.type);
    for (bool inPaper : {false, true}) {
      QeGePoint3d origin;
      QeGeVector3d x, y;
      if (inPaper)
        qedbOrthographicUcsInPaperSpace(db.get(), row.type, origin, x, y);
      else
        qedbOrthographicUcsInModelSpace(db.get(), row.type, origin, x, y);
      EXPECT_EQ(origin, inPaper ? QeGePoint3d(0, row.type, 0) : QeGePoint3d(row.type, 0, 0));
      EXPECT_TRUE(near(x, row.x) && near(y, row.y)) << inPaper;
    }
  }
  QeGePoint3d origin;
  QeGeVector3d x, y;
  EXPECT_EQ(errorOf([&] { qedbOrthographicUcsInModelSpace(db.get(), 7, origin, x, y); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { qedbOrthographicUcsInPaperSpace(db.get(), 0, origin, x, y); }), eQeInvalidInput);
  EXPECT_EQ(errorOf([&] { qedbOrthographicUcsInModelSpace(nullptr, 1, origin, x, y); }), eQeNoDatabase);

  // A base UCS record turns its own axes and keeps origins per type.
  QeDbUCSTableRecordPtr base = QeDbUCSTableRecord::createObject();
  base->setAxes(QeGePoint3d(5, 5, 5), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0));
  base->setOrthographicOrigin(3, QeGePoint3d(7, 7, 7));
  h.m_UCSBASE = db->addObject(base.get());
  base.release();
  qedbOrthographicUcsInModelSpace(db.get(), 3, origin, x, y);
  EXPECT_EQ(origin, QeGePoint3d(7, 7, 7));
  EXPECT_TRUE(near(x, QeGeVector3d(0, 1, 0)) && near(y, QeGeVector3d(0, 0, 1)));
  qedbOrthographicUcsInModelSpace(db.get(), 4, origin, x, y);
  EXPECT_EQ(origin, QeGePoint3d(5, 5, 5));
  // A base that is no UCS record.
  h.m_UCSBASE = db->layerZeroId();
  EXPECT_EQ(errorOf([&] { qedbOrthographicUcsInModelSpace(db.get(), 1, origin, x, y); }), eQeNotThatKindOfClass);
}

TEST_F(ViewportUcs, ViewRecordsAndViewportsTakeAnOrthographicUcs) {
  header().m_UCSORGLEFT = QeGePoint3d(0, 0, 9);
  header().m_PUCSORGLEFT = QeGePoint3d(0, 0, 4);
  for (bool paperView : {false, true}) {
    SCOPED_TRACE(paperView);
    QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
    if (paperView) view->viewImpl()->setRecordFlags(0x1);
    int type = -1;
    EXPECT_FALSE(view->isUcsOrthographic(type, db.get()));
    view->setUcsToOrthographic(5, db.get());
    QeGePoint3d origin;
    QeGeVector3d x, y;
    view->getUcs(origin, x, y);
    EXPECT_EQ(origin, paperView ? QeGePoint3d(0, 0, 4) : QeGePoint3d(0, 0, 9));
    EXPECT_TRUE(near(x, QeGeVector3d(0, -1, 0)) && near(y, QeGeVector3d(0, 0, 1)));
    EXPECT_TRUE(view->isUcsOrthographic(type, db.get()));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(errorOf([&] { view->setUcsToOrthographic(7, db.get()); }), eQeInvalidInput);
    EXPECT_EQ(errorOf([&] { view->setUcsToOrthographic(1, nullptr); }), eQeNoDatabase);
    // A plain UCS is no longer orthographic.
    view->setUcs(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0));
    EXPECT_FALSE(view->isUcsOrthographic(type, db.get()));
    EXPECT_EQ(type, 0);
  }

  // The overall viewport takes the paper-space UCS, the others model space's.
  const QeDbObjectId overallId = addViewport(5, 5, 10, 10, 10);
  const QeDbObjectId otherId = addViewport(2, 2, 2, 2, 2);
  for (const auto& [id, origin] : {std::pair{overallId, QeGePoint3d(0, 0, 4)}, std::pair{otherId, QeGePoint3d(0, 0, 9)}}) {
    QeDbViewportPtr vp = open(id, QeDb::kForWrite);
    vp->setUcsToOrthographic(5);
    QeGePoint3d o;
    QeGeVector3d x, y;
    vp->getUcs(o, x, y);
    EXPECT_EQ(o, origin);
    int type = 0;
    EXPECT_TRUE(vp->isUcsOrthographic(type));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(vp->orthographicView(), 5);
    EXPECT_EQ(errorOf([&] { vp->setUcsToOrthographic(7); }), eQeInvalidInput);
  }
  // A viewport outside a database uses the one given.
  QeDbViewportPtr loose = QeDbViewport::createObject();
  loose->setUcsToOrthographic(3, db.get());
  int type = 0;
  EXPECT_TRUE(loose->isUcsOrthographic(type, db.get()));
  EXPECT_EQ(type, 3);
}

TEST_F(ViewportUcs, UcsFromARecordAndTheSun) {
  QeDbUCSTableRecordPtr ucs = QeDbUCSTableRecord::createObject();
  ucs->setAxes(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 2, 0), QeGeVector3d(0, 0, 5));
  const QeDbObjectId ucsId = db->addObject(ucs.get());
  ucs.release();
  QeDbViewportPtr vp = open(addViewport(0, 0, 4, 4, 4), QeDb::kForWrite);
  QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
  const QeDbObjectId viewId = db->addObject(view.get());
  vp->setUcsFromRecord(ucsId);
  view->setUcsFromRecord(ucsId);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  vp->getUcs(origin, x, y);
  EXPECT_EQ(origin, QeGePoint3d(1, 2, 3));
  EXPECT_EQ(x, QeGeVector3d(0, 1, 0));
  EXPECT_EQ(vp->ucsName(), ucsId);
  EXPECT_EQ(view->ucsName(), ucsId);
  EXPECT_EQ(errorOf([&] { vp->setUcsFromRecord(db->layerZeroId()); }), eQeNotThatKindOfClass);
  EXPECT_EQ(errorOf([&] { view->setUcsFromRecord(db->layerZeroId()); }), eQeNotThatKindOfClass);

  // The sun belongs to the viewport or view that takes it.
  QeDbXrecordPtr sun = QeDbXrecord::createObject();
  const QeDbObjectId sunId = vp->setSun(sun.get());
  EXPECT_EQ(sunId, sun->objectId());
  EXPECT_EQ(sun->ownerId(), vp->objectId());
  QeDbXrecordPtr viewSun = QeDbXrecord::createObject();
  const QeDbObjectId viewSunId = view->setSun(viewSun.get());
  EXPECT_EQ(viewSunId, viewSun->objectId());
  EXPECT_EQ(viewSun->ownerId(), viewId);
  QeDbXrecordPtr lost = QeDbXrecord::createObject();
  EXPECT_EQ(errorOf([&] { QeDbViewport::createObject()->setSun(lost.get()); }), eQeNoDatabase);
  EXPECT_EQ(errorOf([&] { QeDbViewTableRecord::createObject()->setSun(lost.get()); }), eQeNoDatabase);
}

TEST_F(ViewportUcs, AnnotationScaleIsTheListedScaleRecorded) {
  QeDbViewportPtr vp = open(addViewport(0, 0, 4, 4, 4), QeDb::kForWrite);
  // Without a record: the unit scale.
  ASSERT_TRUE(vp->annotationScale());
  EXPECT_EQ(vp->annotationScale()->getName(), QeString(u"1:1"));
  QeDbObjectContextCollectionPtr scales =
      db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  QeDbObjectContextPtr fifty = scales->getContext(QeString(u"1:50"));
  ASSERT_TRUE(fifty);
  EXPECT_EQ(vp->setAnnotationScale(fifty.get()), 0);
  EXPECT_EQ(vp->annotationScale()->getName(), QeString(u"1:50"));
  // A scale the list lacks changes nothing.
  QeSmartPtr<QeDbAnnotationScale> strange = QeDbAnnotationScale::create(QeString(u"7:3"), 7, 3);
  EXPECT_EQ(vp->setAnnotationScale(strange.get()), eQeInvalidInput);
  EXPECT_EQ(vp->annotationScale()->getName(), QeString(u"1:50"));
  EXPECT_EQ(qedbAnnotationScaleFromXrecord(vp.get(), QeString(u"ASDK_XREC_ANNOTATION_SCALE_INFO"))->getName(),
            QeString(u"1:50"));
  ASSERT_TRUE(qedbFirstUnitScale(db.get()));
  EXPECT_EQ(qedbFirstUnitScale(db.get())->name(), QeString(u"1:1"));
}

// Without a scale list to find the scale in, nothing changes: no list is
// made and the viewport gets no record; a loose viewport has no list at all.
TEST_F(ViewportUcs, AScaleOutsideAnyListChangesNothing) {
  QeDbObjectContextCollectionPtr scales =
      db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  QeDbObjectContextPtr fifty = scales->getContext(QeString(u"1:50"));
  ASSERT_TRUE(fifty);
  QeDbViewportPtr loose = QeDbViewport::createObject();
  EXPECT_EQ(loose->setAnnotationScale(fifty.get()), eQeInvalidInput);
  EXPECT_TRUE(loose->extensionDictionaryId().isNull());

  {
    QeDbObjectPtr rootObject = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    auto* root = static_cast<QeDbDictionary*>(rootObject.get());
    const QeDbObjectId list = root->getIdAt(QeString(u"ACAD_SCALELIST"));
    ASSERT_FALSE(list.isNull());
    root->remove(list);
    list.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  }
  ASSERT_TRUE(db->scaleListDictionaryId(false).isNull());
  QeDbViewportPtr vp = open(addViewport(0, 0, 4, 4, 4), QeDb::kForWrite);
  EXPECT_EQ(vp->setAnnotationScale(fifty.get()), eQeInvalidInput);
  EXPECT_TRUE(vp->extensionDictionaryId().isNull());
  EXPECT_TRUE(db->scaleListDictionaryId(false).isNull()) << "no list is made for the look-up";
}

TEST_F(ViewportUcs, ViewInformationRecordAndCameraExchange) {
  QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
  db->addObject(view.get());
  EXPECT_FALSE(qedbViewInfoXrecord(view.get(), false));
  EXPECT_TRUE(qedbViewInfoReferenceId(view.get()).isNull());
  QeDbXrecordPtr info = qedbViewInfoXrecord(view.get(), true);
  ASSERT_TRUE(info);
  std::vector<int> codes;
  for (QeResBufPtr rb = info->rbChain(); rb; rb = rb->next()) codes.push_back(rb->restype());
  EXPECT_EQ(codes, (std::vector<int>{290, 292, 293, 294}));
  // The first 330 before the 293 names the object.
  QeResBufPtr chain = QeResBuf::newWithRestype(290);
  chain->setBool(true);
  QeResBufPtr ref = QeResBuf::newWithRestype(330);
  ref->setObjectId(db->layerZeroId());
  chain->setNext(ref.get());
  info->setFromRbChain(chain.get());
  info.release();
  EXPECT_EQ(qedbViewInfoReferenceId(view.get()), db->layerZeroId());

  QeDbViewTableRecordPtr other = QeDbViewTableRecord::createObject();
  db->addObject(other.get());
  view->setCameraId(db->layerZeroId());
  view->swapIdentityWith(other->objectId());
  EXPECT_TRUE(view->cameraId().isNull());
  EXPECT_EQ(other->cameraId(), db->layerZeroId());
}

TEST_F(ViewportUcs, ClosingTheActiveViewportSetsTheDrawingsUcs) {
  const QeDbObjectId overallId = sheet(5, 5, 10, 10, 10);
  const QeDbObjectId activeId = addViewport(2, 2, 2, 2, 2);
  const QeDbObjectId followerId = addViewport(6, 6, 2, 2, 2);
  const QeDbObjectId lockedId = addViewport(8, 8, 2, 2, 2);
  for (const QeDbObjectId& id : {followerId, lockedId}) {
    QeDbViewportPtr vp = open(id, QeDb::kForWrite);
    vp->setUcsFollowModeOn();
    if (id == lockedId) vp->setLocked(true);
  }
  ASSERT_EQ(open(overallId)->number(), 1);

  // The overall viewport: paper UCS variables, the layout's UCS, plan view.
  activate(overallId);
  {
    QeDbViewportPtr overall = open(overallId, QeDb::kForWrite);
    overall->setUcs(QeGePoint3d(1, 2, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0));
    overall->setElevation(3.0);
    overall->setTwistAngle(0.3);
    overall->setRenderMode(2);
  }
  EXPECT_EQ(db->getPUCSORG(), QeGePoint3d(1, 2, 0));
  EXPECT_TRUE(near(db->getPUCSXDIR(), QeGeVector3d(0, 1, 0)));
  EXPECT_EQ(db->getPELEVATION(), 3.0);
  EXPECT_EQ(paperLayout()->ucsOrigin, QeGePoint3d(1, 2, 0));
  EXPECT_EQ(paperLayout()->elevation, 3.0);
  layoutHold.release();
  EXPECT_EQ(open(overallId)->twistAngle(), 0.0);
  EXPECT_EQ(open(overallId)->renderMode(), 0);
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(0, 0, 0));

  // Another viewport: model UCS variables; the followers that are not
  // locked look down the new UCS's normal.
  activate(activeId);
  {
    QeDbViewportPtr active = open(activeId, QeDb::kForWrite);
    active->setUcs(QeGePoint3d(4, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 0, 1));
  }
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(4, 0, 0));
  EXPECT_TRUE(near(db->getUCSYDIR(), QeGeVector3d(0, 0, 1)));
  QeDbViewportPtr follower = open(followerId);
  EXPECT_TRUE(near(follower->viewDirection(), QeGeVector3d(0, -1, 0)));
  EXPECT_EQ(follower->viewTarget(), QeGePoint3d(0, 0, 0));
  EXPECT_TRUE(near(open(lockedId)->viewDirection(), QeGeVector3d(0, 0, 1)));
  // The overall viewport kept its own view.
  EXPECT_TRUE(near(open(overallId)->viewDirection(), QeGeVector3d(0, 0, 1)));
  // Closing a viewport that is not active leaves the variables alone.
  follower.release();
  {
    QeDbViewportPtr other = open(followerId, QeDb::kForWrite);
    other->setUcs(QeGePoint3d(9, 9, 9), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0));
  }
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(4, 0, 0));
}

TEST_F(ViewportUcs, ClipEntityRefitsAndFollowsTheViewport) {
  sheet(5, 5, 10, 10, 10);
  // Sheet (2,1) shows model (10,10) at half scale.
  const QeDbObjectId vpId = addViewport(2, 1, 4, 2, 1);
  {
    QeDbViewportPtr vp = open(vpId, QeDb::kForWrite);
    vp->setViewTarget(QeGePoint3d(10, 10, 0));
  }
  QeDbFacePtr face = QeDbFace::createObject();
  face->setVertexAt(0, QeGePoint3d(0, 0, 0));
  face->setVertexAt(1, QeGePoint3d(4, 0, 0));
  face->setVertexAt(2, QeGePoint3d(4, 2, 0));
  face->setVertexAt(3, QeGePoint3d(0, 2, 0));
  const QeDbObjectId faceId = append(db->paperSpaceId(), face.get());
  face.release();
  open(vpId, QeDb::kForWrite)->setNonRectClipEntityId(faceId);

  // Moved by (8, 1) and doubled: the viewport follows, the model stays put.
  {
    QeDbFacePtr moved = QeDbFacePtr::cast(faceId.openObjectOrThrow(QeDb::kForWrite).get());
    moved->setVertexAt(0, QeGePoint3d(10, 0, 0));
    moved->setVertexAt(1, QeGePoint3d(18, 0, 0));
    moved->setVertexAt(2, QeGePoint3d(18, 4, 0));
    moved->setVertexAt(3, QeGePoint3d(10, 4, 0));
  }
  {
    QeDbViewportPtr vp = open(vpId);
    EXPECT_EQ(vp->centerPoint(), QeGePoint3d(14, 2, 0));
    EXPECT_EQ(vp->width(), 8.0);
    EXPECT_EQ(vp->height(), 4.0);
    EXPECT_NEAR(vp->viewHeight() / vp->height(), 0.5, 1e-12);
    // Sheet (2,1) still shows model (10,10).
    const QeGePoint3d shown = QeAbstractViewPE::of(vp.get())->target(vp.get()) +
                              QeGeVector3d(2 - 14, 1 - 2, 0) * (vp->viewHeight() / vp->height());
    EXPECT_TRUE(near(shown, QeGePoint3d(10, 10, 0)));
  }

  // A viewport with one zero side cannot follow.
  {
    QeDbViewportPtr vp = open(vpId, QeDb::kForWrite);
    vp->viewportImpl()->width = 0.0;
  }
  {
    QeDbFacePtr again = QeDbFacePtr::cast(faceId.openObjectOrThrow(QeDb::kForWrite).get());
    EXPECT_EQ(errorOf([&] { open(vpId)->modified(again.get()); }), eQeInvalidInput);
  }
  open(vpId, QeDb::kForWrite)->viewportImpl()->width = 8.0;

  // Erasing the viewport erases its clip entity; undo brings both back.
  db->setUndoRecording(true);
  db->setUndoMark();
  open(vpId, QeDb::kForWrite)->erase(true);
  EXPECT_TRUE(vpId.isErased());
  EXPECT_TRUE(faceId.isErased());
  db->undo();
  EXPECT_FALSE(vpId.isErased());
  EXPECT_FALSE(faceId.isErased());
}

// ---------------------------------------------------------------------------
// Round trip of newer data

namespace {

// The round-trip xrecord's chain of an object, or null.
QeResBufPtr roundTripChain(const QeDbObject* object) {
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull() || dictionaryId.isErased()) return QeResBufPtr();
  QeDbObjectPtr dictionary = dictionaryId.openObjectOrThrow();
  const QeDbObjectId id = static_cast<QeDbDictionary*>(dictionary.get())->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP"));
  if (id.isNull() || id.isErased()) return QeResBufPtr();
  QeDbObjectPtr record = id.openObjectOrThrow();
  return static_cast<QeDbXrecord*>(record.get())->rbChain();
}

// Each key with the codes of the groups after it, "KEY:70,280".
std::vector<std::string> entriesOf(const QeResBuf* chain) {
  std::vector<std::string> out;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) {
    if (rb->restype() == 102) {
      out.push_back(rb->getString().toUtf8() + ":");
      continue;
    }
    if (out.empty()) out.push_back(":");
    std::string& last = out.back();
    if (last.back() != ':') last += ",";
    last += std::to_string(rb->restype());
  }
  return out;
}

QeResBufPtr keyed(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, tail;
  for (const QeResBufPtr& rb : items) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  return head;
}

QeResBufPtr key(const char16_t* name) { return QeResBuf::newString(102, QeString(name)); }
QeResBufPtr idGroup(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setObjectId(id);
  return rb;
}
QeResBufPtr int8Group(int code, int value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt8(static_cast<std::int8_t>(value));
  return rb;
}

}  // namespace

TEST_F(ViewportUcs, SaveWritesTheEntriesEachVersionLacks) {
  sheet(5, 5, 10, 10, 10);
  struct Row {
    int version;
    int format;
    std::vector<std::string> entries;
  };
  const std::string tail25[] = {"GRIDDISPLAY:70", "GRIDMAJOR:70", "DEFAULTLIGHTING:280", "DEFAULTLIGHTINGTYPE:70",
                                "BRIGHTNESS:141", "CONTRAST:142"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), std::begin(tail25), std::end(tail25));
    return head;
  };
  const Row rows[] = {
      {27, 0, {}},
      {25, 0, with({})},
      {25, 1, with({})},
      {21, 0, with({"UCS:74,71,10,10,10,146,79", "VIEW:281", "NEWVIEWCONTROL:280"})},
      {19, 0, with({"VIEW:281", "NEWVIEWCONTROL:280"})},
      // DXF keeps only the extended data.
      {21, 1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.version) + (row.format ? " dxf" : " dwg"));
    QeDbViewportPtr vp = open(addViewport(2, 2, 2, 2, 2), QeDb::kForWrite);
    vp->viewportImpl()->saveRoundTripData(vp.get(), row.format, row.version);
    EXPECT_EQ(entriesOf(roundTripChain(vp.get()).get()), row.entries);
    const QeResBufPtr acad = vp->viewportImpl()->QeDbEntityImpl::xdataFor(vp.get(), QeString(u"ACAD"));
    bool mview = false;
    for (const QeResBuf* rb = acad.get(); rb; rb = rb->nextPtr()) mview = mview || rb->restype() == 1000;
    EXPECT_EQ(mview, row.version <= 21);
  }

  // The default status gives grid display 2 and view control 4; the shade
  // plot mode, the clip and the ids come with what they hold.
  QeDbViewportPtr vp = open(addViewport(2, 2, 2, 2, 2), QeDb::kForWrite);
  QeDbLinePtr clip = QeDbLine::createObject();
  const QeDbObjectId clipId = append(db->paperSpaceId(), clip.get());
  clip.release();
  vp->setNonRectClipEntityId(clipId);
  vp->setShadePlot(2);
  vp->setVisualStyle(db->layerZeroId());
  QeDbXrecordPtr sun = QeDbXrecord::createObject();
  vp->setSun(sun.get());
  const QeDbObjectId sunId = sun->objectId();
  sun.release();
  vp->viewportImpl()->saveRoundTripData(vp.get(), 0, 21);
  QeResBufPtr chain = roundTripChain(vp.get());
  EXPECT_EQ(entriesOf(chain.get()),
            (std::vector<std::string>{"UCS:74,71,10,10,10,146,79", "VIEW:281", "NONRECTVIEWCLIP:330",
                                      "NEWVIEWCONTROL:280", "SHADEPLOT:70", "VISUALSTYLE:340", "GRIDDISPLAY:70",
                                      "GRIDMAJOR:70", "DEFAULTLIGHTING:280", "DEFAULTLIGHTINGTYPE:70",
                                      "BRIGHTNESS:141", "CONTRAST:142", "SUNID:360"}));
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 102 && rb->getString() == QeString(u"GRIDDISPLAY")) {
      EXPECT_EQ(rb->nextPtr()->getInt16(), 2);
    }
    else if (rb->restype() == 102 && rb->getString() == QeString(u"NEWVIEWCONTROL")) {
      EXPECT_EQ(rb->nextPtr()->getInt8(), 4);
    }
  // The xrecord holds the sun while the data is there; the restore gives it
  // back with everything else.
  EXPECT_NE(sunId.openObjectOrThrow()->ownerId(), vp->objectId());
  vp->viewportImpl()->restoreRoundTripData(vp.get(), 0, 21);
  EXPECT_EQ(sunId.openObjectOrThrow()->ownerId(), vp->objectId());
  EXPECT_EQ(vp->sunId(), sunId);
  EXPECT_EQ(vp->shadePlot(), 2);
  EXPECT_EQ(vp->nonRectClipEntityId(), clipId);
  EXPECT_FALSE(roundTripChain(vp.get()));
  EXPECT_TRUE(vp->extensionDictionaryId().isNull() || vp->extensionDictionaryId().isErased());

  // Release 10 has no viewports outside layouts.
  QeDbViewportPtr model = QeDbViewport::createObject();
  const QeDbObjectId modelId = append(db->modelSpaceId(), model.get());
  model->viewportImpl()->saveRoundTripData(model.get(), 0, 13);
  EXPECT_TRUE(modelId.isErased());
  EXPECT_FALSE(roundTripChain(model.get()));
}

// A save that decomposes annotative entities hides in each viewport the
// layers made for other scales than the viewport's; one that keeps them
// annotative (fidelity 0) makes no such layers and freezes nothing.
TEST_F(ViewportUcs, SaveFreezesOtherScalesLayersOnlyWhenEntitiesAreDecomposed) {
  sheet(5, 5, 10, 10, 10);
  QeDbObjectContextCollectionPtr scales = db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  const QeDbObjectId fifty =
      dynamic_cast<QeDbAnnotationScale*>(scales->contextByName(QeString(u"1:50")).get())->scaleId();
  QeDbObjectId scaleLayer;
  {
    QeDbObjectPtr tableObject = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(u"Walls @ 50"));
    scaleLayer = static_cast<QeDbSymbolTable*>(tableObject.get())->add(layer.get());
    QeDbXrecordPtr info = layer->openExtensionXrecord(QeString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1);
    QeResBufPtr chain = QeResBuf::newInt16(70, 1);
    chain->setNext(QeResBuf::newWithObjectId(340, fifty).get());
    info->setFromRbChain(chain.get());
  }
  for (int fidelity : {0, 1}) {
    SCOPED_TRACE(fidelity);
    qedbannot::setSaveFidelityHook(fidelity ? qedbannot::SaveFidelityHook(nullptr)
                                            : [](const QeDbDatabase*) { return 0; });
    QeDbViewportPtr vp = open(addViewport(2, 2, 2, 2, 2), QeDb::kForWrite);
    ASSERT_EQ(vp->setAnnotationScale(scales->contextByName(QeString(u"1:1")).get()), 0);
    vp->viewportImpl()->saveRoundTripData(vp.get(), 0, 27);
    qedbannot::setSaveFidelityHook(nullptr);
    std::vector<QeDbObjectId> frozen;
    vp->getFrozenLayerList(frozen);
    EXPECT_EQ(std::count(frozen.begin(), frozen.end(), scaleLayer), fidelity);
  }
}

TEST_F(ViewportUcs, EachKeyedEntryIsRestoredAndABadValueDropsOnlyItself) {
  sheet(5, 5, 10, 10, 10);
  QeDbViewportPtr vp = open(addViewport(2, 2, 2, 2, 2), QeDb::kForWrite);
  QeDbViewportImpl* v = vp->viewportImpl();
  const QeDbObjectId style = db->layerZeroId();
  struct Row {
    const char16_t* key;
    QeResBufPtr value;
    std::function<bool()> restored;
  };
  const Row rows[] = {
      {u"SHADEPLOT", QeResBuf::newInt16(70, 3), [&] { return v->shadePlot == 3; }},
      {u"BACKGROUND", idGroup(330, style), [&] { return v->backgroundId == style; }},
      {u"VISUALSTYLE", idGroup(340, style), [&] { return v->visualStyle == style; }},
      {u"GRIDDISPLAY", QeResBuf::newInt16(70, 9),
       [&] { return (v->statusFlags & 0x3C0000) == (QeVpStatus::kGridBeyondLimits | QeVpStatus::kGridFollow); }},
      {u"GRIDMAJOR", QeResBuf::newInt16(70, 12), [&] { return v->gridMajor == 12; }},
      {u"DEFAULTLIGHTING", int8Group(280, 0), [&] { return !v->defaultLightingOn; }},
      {u"DEFAULTLIGHTINGTYPE", QeResBuf::newInt16(70, 0x102), [&] { return v->defaultLightingType == 2; }},
      {u"BRIGHTNESS", QeResBuf::newDouble(141, 0.25), [&] { return v->brightness == 0.25; }},
      {u"CONTRAST", QeResBuf::newDouble(142, -0.5), [&] { return v->contrast == -0.5; }},
      {u"SHADEPLOTID", idGroup(330, style), [&] { return v->shadePlotId == style; }},
  };
  for (std::size_t bad = 0; bad <= std::size(rows); ++bad) {
    SCOPED_TRACE(bad);
    v->shadePlot = 0;
    v->backgroundId = v->visualStyle = v->shadePlotId = QeDbObjectId();
    v->statusFlags = QeVpStatus::kDefault;
    v->gridMajor = 5;
    v->defaultLightingOn = true;
    v->defaultLightingType = 1;
    v->brightness = v->contrast = 0.0;
    // Every entry, one of them with a value of the wrong kind, and an
    // unknown entry that stays.
    QeResBufPtr head = keyed({key(u"SOMEONEELSE"), QeResBuf::newInt16(70, 1)});
    QeResBufPtr tail = head->next();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      QeResBufPtr k = key(rows[i].key);
      QeResBufPtr value = i == bad ? QeResBuf::newString(1, QeString(u"bad")) : QeResBufPtr(rows[i].value);
      // The rows' values are reused: each pass takes a copy.
      QeResBufPtr copy = QeResBuf::newWithRestype(value->restype());
      copy->assignFrom(value.get());
      tail->setNext(k.get());
      k->setNext(copy.get());
      tail = copy;
    }
    vp->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"))->setFromRbChain(head.get());
    v->restoreRoundTripData(vp.get(), 0, 25);
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].restored(), i != bad) << i;
    EXPECT_EQ(entriesOf(roundTripChain(vp.get()).get()), (std::vector<std::string>{"SOMEONEELSE:70"}));
  }
}

TEST_F(ViewportUcs, ViewRecordsKeepTheirNewerDataInTheRoundTripRecord) {
  QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
  db->addObject(view.get());
  view->setBackground(db->layerZeroId());
  view->setVisualStyle(db->layerZeroId());
  view->setCameraPlottable(true);
  view->setUcs(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0));
  view->setRenderMode(4);
  QeDbXrecordPtr sun = QeDbXrecord::createObject();
  const QeDbObjectId sunId = view->setSun(sun.get());
  sun.release();
  struct Row {
    int version, format;
    std::vector<std::string> entries;
  };
  const std::vector<std::string> common = {"CAMERAPLOTTABLE:70", "BACKGROUND:330", "VISUALSTYLE:340", "SUNID:360"};
  std::vector<std::string> old = common;
  old.push_back("UCS:72,10,10,10,146,79");
  old.push_back("VIEW:281");
  const Row rows[] = {{27, 0, {}}, {25, 1, {}}, {25, 0, common}, {21, 0, old}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    view->viewImpl()->saveRoundTripData(view.get(), row.format, row.version);
    EXPECT_EQ(entriesOf(roundTripChain(view.get()).get()), row.entries);
    if (!row.entries.empty()) {
      EXPECT_NE(sunId.openObjectOrThrow()->ownerId(), view->objectId());
    }
    // The fields as a file of that version leaves them, then the restore.
    QeDbViewTableRecordImpl* v = view->viewImpl();
    v->backgroundId = v->visualStyle = v->sunId = QeDbObjectId();
    v->cameraPlottable = false;
    if (row.version <= 21) {
      v->ucsOrigin = QeGePoint3d(0, 0, 0);
      v->renderMode = 0;
    }
    v->restoreRoundTripData(view.get(), row.format, row.version);
    if (row.entries.empty()) {
      // A file from 2007 on keeps no render mode beside a visual style,
      // found or not.
      EXPECT_EQ(view->renderMode(), row.version > 25 ? 0 : 4);
      v->renderMode = 4;
      v->backgroundId = v->visualStyle = db->layerZeroId();
      v->sunId = sunId;
      v->cameraPlottable = true;
      continue;
    }
    EXPECT_FALSE(roundTripChain(view.get()));
    EXPECT_EQ(view->background(), db->layerZeroId());
    EXPECT_EQ(view->sunId(), sunId);
    EXPECT_EQ(sunId.openObjectOrThrow()->ownerId(), view->objectId());
    EXPECT_TRUE(view->isCameraPlottable());
    QeGePoint3d origin;
    QeGeVector3d x, y;
    view->getUcs(origin, x, y);
    EXPECT_EQ(origin, QeGePoint3d(1, 2, 3));
    EXPECT_EQ(view->renderMode(), 4);
  }

  // A broken "UCS" keeps what it read and the entries after it are read.
  view->viewImpl()->visualStyle = QeDbObjectId();
  view->viewImpl()->ucsAssociated = false;
  view->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"))
      ->setFromRbChain(keyed({key(u"UCS"), QeResBuf::newInt16(72, 1), QeResBuf::newDouble(40, 1.0),
                              key(u"VISUALSTYLE"), idGroup(340, db->layerZeroId())})
                           .get());
  view->viewImpl()->restoreRoundTripData(view.get(), 0, 21);
  EXPECT_TRUE(view->hasAssociatedUcs());
  EXPECT_EQ(view->visualStyle(), db->layerZeroId());
  EXPECT_FALSE(roundTripChain(view.get()));
}

// In model space the tiled viewports are the "*Active" records, in any
// letter case, numbered from 2 by ascending handle: CVPORT is the number of
// the one the table holds first, and storing a number makes its record so.
TEST_F(ViewportUcs, CurrentViewportNumberInModelSpaceCountsTheActiveRecords) {
  qedbRegisterSysVarDictionaries();
  struct Unregister {
    ~Unregister() { qedbUnregisterSysVarDictionaries(); }
  } unregister;
  ASSERT_TRUE(db->getTILEMODE());
  auto viewports = [&](int mode) {
    return QeSmartPtr<QeDbSymbolTable>::cast(db->viewportTableId().openObjectOrThrow(mode).get());
  };
  const QeDbObjectId first = viewports(QeDb::kForRead)->getIdAt(QeString(u"*Active"));
  ASSERT_FALSE(first.isNull());
  QeDbObjectId second;
  {
    QeSmartPtr<QeDbViewportTableRecord> record = QeDbViewportTableRecord::createObject();
    record->setName(QeString(u"*ACTIVE"));
    second = viewports(QeDb::kForWrite)->add(record.get());
  }
  ASSERT_GT(second.handle().value(), first.handle().value());
  auto cvport = [&] { return qedbGetSysVarByName(db.get(), QeString(u"CVPORT"))->getInt16(); };
  auto setCvport = [&](int n) {
    QeResBufPtr value = QeResBuf::newInt16(5003, static_cast<std::int16_t>(n));
    return errorOf([&] { db->setSysVar(QeString(u"CVPORT"), value.get()); });
  };
  auto firstMet = [&] { return qedbViewportTableFindActiveRecordId(viewports(QeDb::kForRead).get()); };
  EXPECT_EQ(cvport(), 2);
  const struct {
    int number;
    int error;
    int reads;
  } cases[] = {{1, eQeInvalidInput, 2}, {0, eQeInvalidInput, 2}, {4, eQeInvalidIndex, 2},
               {3, 0, 3},               {2, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(setCvport(c.number), c.error);
    EXPECT_EQ(cvport(), c.reads);
    EXPECT_EQ(firstMet(), c.reads == 3 ? second : first);
  }
}

// The viewport number and the view center by name on a sheet: CVPORT makes
// the viewport of a number current; VIEWCTR is where the line of sight
// meets the UCS plane, in UCS coordinates.
TEST_F(ViewportUcs, CurrentViewportNumberAndViewCenterOnASheet) {
  qedbRegisterSysVarDictionaries();
  struct Unregister {
    ~Unregister() { qedbUnregisterSysVarDictionaries(); }
  } unregister;
  const QeDbObjectId overallId = sheet(5, 5, 10, 10, 10);
  const QeDbObjectId firstId = addViewport(2, 2, 2, 2, 2);
  const QeDbObjectId secondId = addViewport(6, 6, 2, 2, 2);
  activate(overallId);
  auto get = [&](const char16_t* name) { return qedbGetSysVarByName(db.get(), QeString(name)); };
  auto setCvport = [&](int n) {
    QeResBufPtr value = QeResBuf::newInt16(5003, static_cast<std::int16_t>(n));
    return errorOf([&] { db->setSysVar(QeString(u"CVPORT"), value.get()); });
  };
  EXPECT_EQ(get(u"CVPORT")->getInt16(), 1);
  const int second = open(secondId)->number();
  ASSERT_GT(second, 1);
  // The viewport becomes current whatever the engine holds; without the sun
  // class its sun is missing and the caller is told (eQeNotInitializedYet).
  const int withoutSun = QeDbSun::desc() ? 0 : eQeNotInitializedYet;
  EXPECT_EQ(setCvport(second), withoutSun);
  EXPECT_EQ(get(u"CVPORT")->getInt16(), second);
  EXPECT_EQ(paperLayout()->viewportActivationOrder.front(), secondId);
  layoutHold.release();
  EXPECT_EQ(setCvport(99), eQeInvalidIndex);
  EXPECT_EQ(get(u"CVPORT")->getInt16(), second);
  EXPECT_EQ(setCvport(open(firstId)->number()), withoutSun);
  EXPECT_EQ(get(u"CVPORT")->getInt16(), open(firstId)->number());

  // The first viewport is current: (UCS, target, line of sight) -> VIEWCTR.
  struct Case {
    QeGePoint3d origin;
    QeGeVector3d x, y;
    QeGePoint3d target;
    QeGeVector3d direction;
    QeGePoint3d center;
  };
  const QeGeVector3d kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
  const Case cases[] = {
      {{0, 0, 0}, kX, kY, {5, 7, 0}, kZ, {5, 7, 0}},                    // plan view of the world
      {{0, 0, 0}, kX, kY, {5, 7, 3}, {0, 0, 2}, {5, 7, 0}},             // down onto the plane
      {{0, 0, 0}, kX, kY, {5, 7, 3}, kY, {5, 0, 3}},                    // along the plane: the ZX plane
      {{0, 0, 0}, kX, kY, {5, 7, 3}, kX, {0, 0, 0}},                    // along the X axis: the origin
      {{1, 2, 0}, kY, {-1, 0, 0}, {4, 6, 9}, kZ, {4, -3, 0}},           // a turned and moved UCS
  };
  for (const Case& c : cases) {
    {
      QeDbViewportPtr vp = open(firstId, QeDb::kForWrite);
      vp->setUcs(c.origin, c.x, c.y);
      vp->setViewTarget(c.target);
      vp->setViewDirection(c.direction);
      vp->setViewCenter(QeGePoint2d(0, 0));
    }
    QeResBufPtr center = get(u"VIEWCTR");
    EXPECT_EQ(center->restype(), 5009);
    EXPECT_TRUE(near(center->getPoint3d(), c.center))
        << center->getPoint3d().x << "," << center->getPoint3d().y << "," << center->getPoint3d().z;
  }
}

// A layout's viewports through its iterators, in storage and in activation
// order; making one current moves it to the front and hands its coordinate
// system to the drawing; suns are made once.
TEST_F(ViewportUcs, LayoutViewportsIterateAndOneIsMadeCurrent) {
  const QeDbObjectId overallId = sheet(5, 5, 10, 10, 10);
  const QeDbObjectId aId = addViewport(2, 2, 2, 2, 2);
  const QeDbObjectId goneId = addViewport(4, 4, 2, 2, 2);
  const QeDbObjectId bId = addViewport(6, 6, 2, 2, 2);
  open(goneId, QeDb::kForWrite)->erase();
  {
    QeDbViewportPtr a = open(aId, QeDb::kForWrite);
    a->setUcs(QeGePoint3d(4, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 0, 1));
  }
  paperLayout();
  QeDbLayoutPtr layout = layoutHold;
  layoutHold.release();
  auto walk = [](QeSmartPtr<QeDbObjectIterator> it, bool skipErased = true) {
    std::vector<QeDbObjectId> ids;
    for (; !it->done(); it->step(true, skipErased)) ids.push_back(it->objectId());
    return ids;
  };
  const std::vector<QeDbObjectId> live = {overallId, aId, bId};
  EXPECT_EQ(walk(qedblayout::newViewportIterator(layout.get())), live);
  EXPECT_EQ(qedblayout::getViewportArray(layout.get()), live);
  // Without skipping, every id the list holds; from the end, backwards.
  EXPECT_EQ(walk(qedblayout::newLayoutViewportIterator(layout.get(), qedblayout::ViewportList::kStorage, true,
                                                       false),
                 false),
            qedbLayoutImpl(layout.get())->viewportIds);
  QeSmartPtr<QeDbObjectIterator> back =
      qedblayout::newLayoutViewportIterator(layout.get(), qedblayout::ViewportList::kStorage, false, true);
  EXPECT_EQ(back->objectId(), bId);
  back->step(false, true);
  EXPECT_EQ(back->objectId(), aId);
  back->step(false, true);
  back->step(false, true);
  EXPECT_TRUE(back->done());
  EXPECT_EQ(errorOf([&] { back->objectId(); }), eQeInvalidIndex);
  EXPECT_TRUE(back->seek(aId));
  EXPECT_EQ(back->entity()->objectId(), aId);

  const QeDbObjectId layoutId = layout->objectId();
  layout.release();
  layout = QeDbLayoutPtr::cast(layoutId.openObjectOrThrow(QeDb::kForWrite).get());
  // A viewport the layout does not list: 5, nothing changed.
  QeDbViewportPtr loose = QeDbViewport::createObject();
  const QeDbObjectId looseId = db->addObject(loose.get());
  loose.release();
  const QeDbObjectId before = layout->currentViewportId();
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), looseId); }), eQeInvalidInput);
  EXPECT_EQ(layout->currentViewportId(), before);
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), db->modelSpaceId()); }),
            eQeNotThatKindOfClass);

  // Each step ends with the viewport's sun: an engine without the sun class
  // makes the viewport current with its UCS and tells the caller
  // (eQeNotInitializedYet).
  const int withoutSun = QeDbSun::desc() ? 0 : eQeNotInitializedYet;
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), aId); }), withoutSun);
  EXPECT_EQ(walk(qedblayout::newActivationOrderIterator(layout.get())).front(), aId);
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(4, 0, 0));
  EXPECT_TRUE(near(db->getUCSYDIR(), QeGeVector3d(0, 0, 1)));
  {
    QeDbViewportPtr overall = open(overallId, QeDb::kForWrite);
    overall->setUcs(QeGePoint3d(1, 2, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0));
  }
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), overallId); }), withoutSun);
  EXPECT_EQ(layout->currentViewportId(), overallId);
  EXPECT_EQ(db->getPUCSORG(), QeGePoint3d(1, 2, 0));
  // Reset lists differ in length: their next use rebuilds them from the
  // block, and the current viewport is the sheet's own again.
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layout.get(), aId); }), withoutSun);
  qedblayout::resetViewportLists(layout.get());
  EXPECT_TRUE(qedbLayoutImpl(layout.get())->viewportIds.empty());
  EXPECT_EQ(qedbLayoutImpl(layout.get())->viewportActivationOrder, std::vector<QeDbObjectId>(1));
  EXPECT_EQ(qedblayout::getViewportArray(layout.get()), live);
  EXPECT_EQ(layout->currentViewportId(), overallId);
  layout.release();

  // Through CVPORT: the viewport of that number becomes current and its
  // coordinate system the drawing's.
  qedbRegisterSysVarDictionaries();
  {
    struct Unregister {
      ~Unregister() { qedbUnregisterSysVarDictionaries(); }
    } unregister;
    {
      QeDbViewportPtr b = open(bId, QeDb::kForWrite);
      b->setUcs(QeGePoint3d(7, 0, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0));
    }
    EXPECT_EQ(db->getUCSORG(), QeGePoint3d(4, 0, 0));
    QeResBufPtr number = QeResBuf::newInt16(5003, static_cast<std::int16_t>(open(bId)->number()));
    EXPECT_EQ(errorOf([&] { db->setSysVar(QeString(u"CVPORT"), number.get()); }), withoutSun);
    EXPECT_EQ(db->getUCSORG(), QeGePoint3d(7, 0, 0));
    EXPECT_TRUE(near(db->getUCSXDIR(), QeGeVector3d(0, 1, 0)));
  }

  // Suns: the model's current record first, then a floating viewport takes
  // a copy of it, the sheet's own viewport a sun of its own; once each.
  const bool ownSun = !QeDbSun::desc();
  if (ownSun) qedbSunInitClasses();
  QeDbObjectId activeRecordId;
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    activeRecordId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
  }
  auto sunOfRecord = [&] {
    QeDbObjectPtr record = activeRecordId.openObjectOrThrow(QeDb::kForRead);
    return qedbViewportRecord(record.get())->viewInfo().sunId;
  };
  for (int pass = 0; pass < 2; ++pass) {
    QeDbObjectPtr record = activeRecordId.openObjectOrThrow(QeDb::kForRead);
    qedblayout::ensureViewportSun(record.get());
  }
  const QeDbObjectId recordSun = sunOfRecord();
  ASSERT_FALSE(recordSun.isNull());
  QeDbObjectId firstSun;
  for (int pass = 0; pass < 2; ++pass) {
    QeDbViewportPtr a = open(aId);
    qedblayout::ensureViewportSun(a.get());
    if (pass == 0) firstSun = a->sunId();
    EXPECT_EQ(a->sunId(), firstSun);
  }
  ASSERT_FALSE(firstSun.isNull());
  EXPECT_NE(firstSun, recordSun);
  EXPECT_NE(dynamic_cast<QeDbSun*>(firstSun.openObjectOrThrow(QeDb::kForRead).get()), nullptr);
  {
    QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForRead);
    qedblayout::ensureCurrentViewportSun(static_cast<QeDbLayout*>(object.get()));
  }
  // CVPORT made the last viewport current.
  EXPECT_FALSE(open(bId)->sunId().isNull());
  EXPECT_EQ(sunOfRecord(), recordSun);
  if (ownSun) qedbSunUninitClasses();
}

// A viewport that arrives on a sheet without becoming the active one gets
// its sun as it closes; an engine without the sun class leaves it without
// one, and the close goes through.
TEST_F(ViewportUcs, AViewportArrivingOnASheetGetsItsSunWhenTheClassExists) {
  sheet(5, 5, 10, 10, 10);
  const bool registered = QeDbSun::desc() != nullptr;
  if (!registered) {
    const QeDbObjectId bare = addViewport(2, 2, 2, 2, 2);
    EXPECT_TRUE(open(bare)->sunId().isNull());
    qedbSunInitClasses();
  }
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) qedbSunUninitClasses();
    }
  } unregister{!registered};
  const QeDbObjectId arrived = addViewport(6, 6, 2, 2, 2);
  QeDbViewportPtr viewport = open(arrived);
  EXPECT_NE(qedbViewportActivationNumber(viewport.get()), 1);
  ASSERT_FALSE(viewport->sunId().isNull());
  EXPECT_NE(dynamic_cast<QeDbSun*>(viewport->sunId().openObjectOrThrow(QeDb::kForRead).get()), nullptr);
}

// A floating viewport's sun is a copy of the model's ("*Active" record's)
// sun, so it lights the view as the model does; the sheet's own viewport
// shows paper and gets a sun of its own, as made.
TEST_F(ViewportUcs, AFloatingViewportCopiesTheModelsSunAndTheSheetsOwnGetsANewOne) {
  db->setTILEMODE(false);
  const bool registered = QeDbSun::desc() != nullptr;
  if (!registered) qedbSunInitClasses();
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) qedbSunUninitClasses();
    }
  } unregister{!registered};
  QeDbObjectId modelSunId;
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId activeId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForRead);
    qedblayout::ensureViewportSun(record.get());
    modelSunId = qedbViewportRecord(record.get())->viewInfo().sunId;
  }
  ASSERT_FALSE(modelSunId.isNull());
  double madeIntensity = 0.0;
  bool madeOn = false;
  {
    QeSmartPtr<QeDbSun> sun = QeSmartPtr<QeDbSun>::cast(modelSunId.openObjectOrThrow(QeDb::kForWrite).get());
    ASSERT_TRUE(sun);
    madeIntensity = sun->intensity();
    madeOn = sun->isOn();
    sun->setIntensity(madeIntensity + 0.5);
    sun->setOn(!madeOn);
  }
  const QeDbObjectId sheetId = sheet(5, 5, 10, 10, 10);
  const QeDbObjectId floatingId = addViewport(2, 2, 2, 2, 2);
  for (const QeDbObjectId& id : {sheetId, floatingId}) qedblayout::ensureViewportSun(open(id).get());
  ASSERT_EQ(paperLayout()->viewportIds.front(), sheetId);
  layoutHold.release();
  auto sunOf = [&](const QeDbObjectId& id) {
    const QeDbObjectId sunId = open(id)->sunId();
    EXPECT_NE(sunId, modelSunId);
    return QeSmartPtr<QeDbSun>::cast(sunId.openObjectOrThrow(QeDb::kForRead).get());
  };
  QeSmartPtr<QeDbSun> floating = sunOf(floatingId), sheet = sunOf(sheetId);
  ASSERT_TRUE(floating && sheet);
  EXPECT_DOUBLE_EQ(floating->intensity(), madeIntensity + 0.5);
  EXPECT_EQ(floating->isOn(), !madeOn);
  EXPECT_DOUBLE_EQ(sheet->intensity(), madeIntensity);
  EXPECT_EQ(sheet->isOn(), madeOn);
}

// On the current sheet a viewport erased while new leaves the drawing without a
// sun made for it (which would stay behind, owned by nothing there). With undo
// recorded it stays, erased and out of the lists, and cannot be made current
// (eQeWasErased, as on a sheet that is not current); unerased, it joins the
// lists last and can.
TEST_F(ViewportUcs, AViewportErasedWhileNewTakesNoSunAndJoinsWhenUnerased) {
  db->setTILEMODE(false);
  const bool registered = QeDbSun::desc() != nullptr;
  if (!registered) qedbSunInitClasses();
  struct Restore {
    QeDbDatabase* db;
    bool own;
    ~Restore() {
      db->setUndoFilerObject(nullptr);
      if (own) qedbSunUninitClasses();
    }
  } restore{db.get(), !registered};
  const QeDbObjectId sheetId = sheet(5, 5, 10, 10, 10);
  auto addErased = [&] {
    QeDbViewportPtr viewport = QeDbViewport::createObject();
    const QeDbObjectId id = append(db->paperSpaceId(), viewport.get());
    viewport->erase();
    EXPECT_TRUE(viewport->sunId().isNull());
    return id;
  };
  const QeDbObjectId droppedId = addErased();
  QeDbObjectPtr object;
  EXPECT_EQ(droppedId.openObject(object, QeDb::kForRead, true), eQeWasPermanentlyErased);
  const QeDbObjectId otherId = addViewport(2, 2, 2, 2, 2);

  MemoryDwgFiler undo;
  db->setUndoFilerObject(&undo);
  const QeDbObjectId keptId = addErased();
  EXPECT_TRUE(open(keptId, QeDb::kForRead, true)->isErased());
  QeDbLayoutImpl* lists = paperLayout();
  EXPECT_EQ(layoutHold->viewportIds(), (std::vector<QeDbObjectId>{sheetId, otherId}));
  layoutHold->upgradeToWrite();
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layoutHold.get(), keptId); }), eQeWasErased);
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layoutHold.get(), droppedId); }), eQeWasErased);
  EXPECT_EQ(layoutHold->currentViewportId(), sheetId);
  layoutHold.release();

  open(keptId, QeDb::kForWrite, true)->erase(false);
  lists = paperLayout();
  EXPECT_EQ(lists->viewportIds, (std::vector<QeDbObjectId>{sheetId, otherId, keptId}));
  layoutHold->upgradeToWrite();
  EXPECT_EQ(errorOf([&] { qedblayout::setCurrentViewport(layoutHold.get(), keptId); }), 0);
  EXPECT_EQ(layoutHold->currentViewportId(), keptId);
  layoutHold.release();
  EXPECT_EQ(open(keptId)->number(), 3);
}

// Each header variable a layout keeps reaches its field in the model
// layout or in the layout bound to the paper-space record, and only there.
TEST_F(ViewportUcs, HeaderVariablesReachTheirFieldInTheirLayout) {
  QeDbObjectId ucsId;
  {
    QeSmartPtr<QeDbSymbolTable> table = QeSmartPtr<QeDbSymbolTable>::cast(
        db->ucsTableId().openObjectOrThrow(QeDb::kForWrite).get());
    QeDbUCSTableRecordPtr record = QeDbUCSTableRecord::createObject();
    record->setName(QeString(u"SHEET"));
    ucsId = table->add(record.get());
  }
  QeDbObjectId modelId;
  {
    QeDbObjectPtr block = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    modelId = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
  }
  const QeDbObjectId paperId = (paperLayout(), layoutHold->objectId());
  layoutHold.release();
  const QeGePoint3d p(1, 2, 3);
  const QeGePoint2d q(4, 5);
  using Holds = std::function<bool(const QeDbLayoutImpl&)>;
  struct Row {
    const char* name;
    bool paper;
    std::function<void()> set;
    Holds holds;
  };
  const bool psltscale = db->getPSLTSCALE();
  const Row rows[] = {
      {"INSBASE", false, [&] { db->setINSBASE(p); }, [&](const QeDbLayoutImpl& l) { return l.insertionBase == p; }},
      {"EXTMIN", false, [&] { db->setEXTMIN(p); }, [&](const QeDbLayoutImpl& l) { return l.extentsMin == p; }},
      {"EXTMAX", false, [&] { db->setEXTMAX(p); }, [&](const QeDbLayoutImpl& l) { return l.extentsMax == p; }},
      {"LIMMIN", false, [&] { db->setLIMMIN(q); }, [&](const QeDbLayoutImpl& l) { return l.limitsMin == q; }},
      {"LIMMAX", false, [&] { db->setLIMMAX(q); }, [&](const QeDbLayoutImpl& l) { return l.limitsMax == q; }},
      {"LIMCHECK", false, [&] { db->setLIMCHECK(true); },
       [](const QeDbLayoutImpl& l) { return (l.layoutFlags & QeLayoutFlags::kLimCheck) != 0; }},
      {"PINSBASE", true, [&] { db->setPINSBASE(p); }, [&](const QeDbLayoutImpl& l) { return l.insertionBase == p; }},
      {"PLIMCHECK", true, [&] { db->setPLIMCHECK(true); },
       [](const QeDbLayoutImpl& l) { return (l.layoutFlags & QeLayoutFlags::kLimCheck) != 0; }},
      {"PEXTMIN", true, [&] { db->setPEXTMIN(p); }, [&](const QeDbLayoutImpl& l) { return l.extentsMin == p; }},
      {"PEXTMAX", true, [&] { db->setPEXTMAX(p); }, [&](const QeDbLayoutImpl& l) { return l.extentsMax == p; }},
      {"PLIMMIN", true, [&] { db->setPLIMMIN(q); }, [&](const QeDbLayoutImpl& l) { return l.limitsMin == q; }},
      {"PLIMMAX", true, [&] { db->setPLIMMAX(q); }, [&](const QeDbLayoutImpl& l) { return l.limitsMax == q; }},
      {"PUCSNAME", true, [&] { db->setPUCSNAME(ucsId); },
       [&](const QeDbLayoutImpl& l) { return l.namedUcsId == ucsId; }},
      {"PSLTSCALE", true, [&] { db->setPSLTSCALE(!psltscale); },
       [&](const QeDbLayoutImpl& l) { return ((l.layoutFlags & QeLayoutFlags::kPsltscale) != 0) == !psltscale; }},
  };
  // The fields a row may touch, to see that the other layout keeps them.
  auto fields = [](const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    const QeDbLayoutImpl& l = *qedbLayoutImpl(object.get());
    return std::make_tuple(l.insertionBase, l.extentsMin, l.extentsMax, l.limitsMin, l.limitsMax, l.layoutFlags,
                           l.namedUcsId);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QeDbObjectId target = row.paper ? paperId : modelId, other = row.paper ? modelId : paperId;
    {
      QeDbObjectPtr object = target.openObjectOrThrow(QeDb::kForRead);
      ASSERT_FALSE(row.holds(*qedbLayoutImpl(object.get())));
    }
    const auto kept = fields(other);
    row.set();
    QeDbObjectPtr object = target.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(row.holds(*qedbLayoutImpl(object.get())));
    EXPECT_TRUE(fields(other) == kept);
  }
}

// A viewport arriving on a sheet follows the UCS when the current viewport
// does; while the sheet's own viewport is current, the one current before
// it decides.
TEST_F(ViewportUcs, AnArrivingViewportFollowsTheUcsAsTheCurrentOneDoes) {
  const QeDbObjectId overallId = sheet(5, 5, 10, 10, 10);
  const QeDbObjectId followerId = addViewport(2, 2, 2, 2, 2);
  open(overallId, QeDb::kForWrite)->setUcsFollowModeOn();
  const QeDbObjectId plainId = addViewport(3, 3, 2, 2, 2);
  EXPECT_FALSE(open(plainId)->isUcsFollowModeOn());
  open(followerId, QeDb::kForWrite)->setUcsFollowModeOn();
  EXPECT_TRUE(open(addViewport(4, 4, 2, 2, 2))->isUcsFollowModeOn());
  activate(plainId);
  EXPECT_FALSE(open(addViewport(6, 6, 2, 2, 2))->isUcsFollowModeOn());
  activate(followerId);
  EXPECT_TRUE(open(addViewport(8, 8, 2, 2, 2))->isUcsFollowModeOn());
}

// While the drawing is converted, a viewport leaves its place alone when
// its clip entity moves, and nothing is given a sun: not a viewport
// arriving on the sheet, not the current one, not the model's "*Active"
// record. Once the conversion ends, each of them does it again.
TEST_F(ViewportUcs, AConversionHoldsOffTheRefitAndTheSuns) {
  db->setTILEMODE(false);
  const bool registered = QeDbSun::desc() != nullptr;
  if (!registered) qedbSunInitClasses();
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) qedbSunUninitClasses();
    }
  } unregister{!registered};
  addViewport(5, 5, 10, 10, 10);
  QeDbObjectId activeId, layoutId;
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    activeId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
    layoutId = (paperLayout(), layoutHold->objectId());
    layoutHold.release();
  }
  auto recordSun = [&] {
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForRead);
    return qedbViewportRecord(record.get())->viewInfo().sunId;
  };
  QeDbFacePtr face = QeDbFace::createObject();
  const QeGePoint3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
  for (int i = 0; i < 4; ++i) face->setVertexAt(i, corners[i]);
  const QeDbObjectId faceId = append(db->paperSpaceId(), face.get());
  face.release();
  auto moveFace = [&](double dx) {
    QeDbFacePtr moved = QeDbFacePtr::cast(faceId.openObjectOrThrow(QeDb::kForWrite).get());
    for (int i = 0; i < 4; ++i) moved->setVertexAt(i, corners[i] + QeGeVector3d(dx, 0, 0));
  };
  for (const bool converting : {true, false}) {
    SCOPED_TRACE(converting ? "during a conversion" : "after it");
    std::unique_ptr<QeDbConversionTask> task;
    if (converting) task = std::make_unique<QeDbConversionTask>(db.get());
    ASSERT_EQ(qedbIsRecomputeSuppressed(db.get()), converting);
    const QeDbObjectId vpId = addViewport(2, 1, 4, 2, 1);
    EXPECT_EQ(open(vpId)->sunId().isNull(), converting);
    open(vpId, QeDb::kForWrite)->setNonRectClipEntityId(faceId);
    moveFace(10);
    EXPECT_EQ(open(vpId)->centerPoint(), converting ? QeGePoint3d(2, 1, 0) : QeGePoint3d(12, 1, 0));
    moveFace(0);
    open(vpId, QeDb::kForWrite)->setNonRectClipEntityId(QeDbObjectId());
    {
      QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForRead);
      qedblayout::ensureViewportSun(record.get());
    }
    EXPECT_EQ(recordSun().isNull(), converting);
    activate(vpId);
    // Without a sun again, and no close to give it one.
    open(vpId)->viewportImpl()->sunId = QeDbObjectId();
    {
      QeDbObjectPtr layout = layoutId.openObjectOrThrow(QeDb::kForRead);
      qedblayout::ensureCurrentViewportSun(static_cast<QeDbLayout*>(layout.get()));
    }
    EXPECT_EQ(open(vpId)->sunId().isNull(), converting);
  }
}

// While the drawing is converted, a perspective view closes without a
// camera made for it, and a camera erased leaves its view alone; after the
// conversion both happen.
TEST_F(ViewportUcs, AConversionHoldsOffTheViewsCameras) {
  const bool registered = QeDbCamera::desc() != nullptr;
  if (!registered) qedbCameraInitClasses();
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) qedbCameraUninitClasses();
    }
  } unregister{!registered};
  auto addView = [&](const char16_t* name) {
    QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
    view->setName(QeString(name));
    view->setViewTarget(QeGePoint3d(10, 0, 0));
    view->setViewDirection(QeGeVector3d(0, -20, 0));
    view->viewImpl()->viewMode = 0x1;
    QeSmartPtr<QeDbSymbolTable> table =
        QeSmartPtr<QeDbSymbolTable>::cast(db->viewTableId().openObjectOrThrow(QeDb::kForWrite).get());
    return table->add(view.get());
  };
  auto cameraOf = [](const QeDbObjectId& viewId) {
    QeDbObjectPtr view = viewId.openObjectOrThrow(QeDb::kForRead);
    return static_cast<QeDbViewTableRecord*>(view.get())->cameraId();
  };
  // Views with their cameras, made before the conversion.
  const QeDbObjectId first = addView(u"First"), second = addView(u"Second");
  ASSERT_FALSE(cameraOf(first).isNull());
  ASSERT_FALSE(cameraOf(second).isNull());
  {
    QeDbConversionTask task(db.get());
    EXPECT_TRUE(cameraOf(addView(u"During")).isNull());
    cameraOf(first).openObjectOrThrow(QeDb::kForWrite)->setErased(true);
    EXPECT_FALSE(first.isErased());
  }
  EXPECT_FALSE(cameraOf(addView(u"After")).isNull());
  cameraOf(second).openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  EXPECT_TRUE(second.isErased());
}

// Model space's current viewport is the "*Active" record. Changed and closed,
// the record hands its UCS over whatever the engine holds; without the sun
// class it closes without a sun and giving the layout's viewport one tells the
// caller (eQeNotInitializedYet), with the class both give the record a sun.
TEST_F(ViewportUcs, TheModelLayoutsActiveRecordTakesASunWhenTheClassExists) {
  ASSERT_TRUE(db->getTILEMODE());
  QeDbObjectId activeId, modelId;
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    activeId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
    QeDbObjectPtr block = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    modelId = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
  }
  ASSERT_FALSE(activeId.isNull());
  auto model = [&] { return QeDbLayoutPtr::cast(modelId.openObjectOrThrow(QeDb::kForRead).get()); };
  EXPECT_EQ(model()->currentViewportId(), activeId);
  auto sunOf = [&] {
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForRead);
    return qedbViewportRecord(record.get())->viewInfo().sunId;
  };
  const bool registered = QeDbSun::desc() != nullptr;
  struct Unregister {
    bool own;
    ~Unregister() {
      if (own) qedbSunUninitClasses();
    }
  } unregister{!registered};
  for (const bool withSun : {false, true}) {
    if (!withSun && registered) continue;
    SCOPED_TRACE(withSun ? "with the sun class" : "without the sun class");
    if (withSun) qedbSunInitClasses();
    const QeGePoint3d origin(withSun ? 2 : 1, 0, 0);
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForWrite);
    QeDbViewportRecord* vport = qedbViewportRecord(record.get());
    vport->setUcsPerViewport(true);
    vport->viewInfoForWrite().ucsOrigin = origin;
    EXPECT_EQ(errorOf([&] { record.release(); }), 0);
    EXPECT_EQ(db->getUCSORG(), origin);
    EXPECT_EQ(sunOf().isNull(), !withSun);
    EXPECT_EQ(errorOf([&] { qedblayout::ensureCurrentViewportSun(model().get()); }),
              withSun ? 0 : eQeNotInitializedYet);
    EXPECT_EQ(sunOf().isNull(), !withSun);
  }
  EXPECT_NE(dynamic_cast<QeDbSun*>(sunOf().openObjectOrThrow(QeDb::kForRead).get()), nullptr);
}

namespace {

// A viewport record of the model's table, named and with the view given.
QeDbObjectId addVportRecord(QeDbDatabase* db, const char16_t* name, const std::function<void(QeViInfo&)>& view) {
  QeSmartPtr<QeDbSymbolTable> table = QeSmartPtr<QeDbSymbolTable>::cast(
      db->viewportTableId().openObjectOrThrow(QeDb::kForWrite).get());
  QeSmartPtr<QeDbViewportTableRecord> record = QeDbViewportTableRecord::createObject();
  record->setName(QeString(name));
  view(qedbViewportRecord(record.get())->viewInfoForWrite());
  return table->add(record.get());
}

}  // namespace

// In model space the "*Active" records are numbered from 2 in handle order: a
// number below 2 is refused with eQeInvalidInput, one without a record with
// eQeInvalidIndex, and another number makes its record the active one. A device
// showing the model gets one view per "*Active" record, looking at the record's
// view centre along its direction; other records make none. The current
// layout's views are the model's while TILEMODE is 1.
TEST_F(ViewportUcs, ModelLayoutViewsFollowTheActiveRecords) {
  ASSERT_TRUE(db->getTILEMODE());
  addVportRecord(db.get(), u"*Active", [](QeViInfo& view) {
    view.viewTarget = QeGePoint3d(1, 2, 0);
    view.viewCenter = QeGePoint2d(3, 4);
    view.viewDirection = QeGeVector3d(0, 0, 2);
    view.viewHeight = 10.0;
  });
  addVportRecord(db.get(), u"Saved", [](QeViInfo&) {});
  QeGsRecordingDevice device;
  const QeDbLayoutViews made = qedbMakeActiveLayoutViews(&device, db.get());
  EXPECT_EQ(made.overall, nullptr);
  // The drawing's own record and the one added.
  ASSERT_EQ(made.views.size(), 2u);
  ASSERT_EQ(device.numViews(), 2);
  const QeGsView* added = made.views[1];
  EXPECT_TRUE(added->target().isEqualTo(QeGePoint3d(4, 6, 0)));
  EXPECT_TRUE(added->position().isEqualTo(QeGePoint3d(4, 6, 2)));
  // The field holds the record's (the device may widen it to its shape).
  EXPECT_GE(added->fieldHeight(), 10.0 - 1e-9);
  EXPECT_GE(added->fieldWidth(), 9.0 / 0.5068493151 - 1e-9);
  EXPECT_LT(std::min(added->fieldHeight() - 10.0, added->fieldWidth() - 9.0 / 0.5068493151), 1e-9);
  QeGsRecordingDevice none;
  EXPECT_TRUE(qedbMakeModelLayoutViews(nullptr, db.get()).views.empty());
  EXPECT_TRUE(qedbMakeActiveLayoutViews(&none, nullptr).views.empty());
}

TEST_F(ViewportUcs, CurrentViewportNumberInModelSpace) {
  qedbRegisterSysVarDictionaries();
  struct Unregister {
    ~Unregister() { qedbUnregisterSysVarDictionaries(); }
  } unregister;
  ASSERT_TRUE(db->getTILEMODE());
  auto cvport = [&] { return qedbGetSysVarByName(db.get(), QeString(u"CVPORT"))->getInt16(); };
  auto setCvport = [&](int n) {
    QeResBufPtr value = QeResBuf::newInt16(5003, static_cast<std::int16_t>(n));
    return errorOf([&] { db->setSysVar(QeString(u"CVPORT"), value.get()); });
  };
  EXPECT_EQ(cvport(), 2);
  const QeDbObjectId second = addVportRecord(db.get(), u"*Active", [](QeViInfo&) {});
  EXPECT_EQ(cvport(), 2);
  const struct {
    int number, code, after;
  } cases[] = {{1, eQeInvalidInput, 2}, {0, eQeInvalidInput, 2}, {4, eQeInvalidIndex, 2}, {3, 0, 3}, {2, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(setCvport(c.number), c.code);
    EXPECT_EQ(cvport(), c.after);
  }
  EXPECT_EQ(setCvport(3), 0);
  QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow();
  EXPECT_EQ(qedbViewportTableFindActiveRecordId(QeDbSymbolTable::cast(table.get()).get()), second);
}

// The active record hands a changed UCS over when it closes: a record that
// follows the UCS looks straight down on the new plane, turned so that the
// UCS X axis runs to the right, and is fitted to the drawing with a margin
// of 2 %. The drawing spans x 0..10, y 0..4 and z 0..6.
TEST_F(ViewportUcs, ARecordThatFollowsTheUcsIsTurnedAndFittedToTheDrawing) {
  QeDbLinePtr upright = QeDbLine::createObject();
  upright->setEndPoint(QeGePoint3d(0, 0, 6));
  append(db->modelSpaceId(), upright.get());
  const QeDbObjectId followerId = addVportRecord(db.get(), u"Follows", [](QeViInfo& view) {
    view.viewMode = 0x08;
    view.twistAngle = 1.0;
  });
  const QeDbObjectId activeId = QeSmartPtr<QeDbSymbolTable>::cast(
      db->viewportTableId().openObjectOrThrow(QeDb::kForRead).get())->getIdAt(QeString(u"*Active"));
  {
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForWrite);
    QeViInfo& view = qedbViewportRecord(record.get())->viewInfoForWrite();
    view.ucsXAxis = QeGeVector3d(0, 0, 1);
    view.ucsYAxis = QeGeVector3d(1, 0, 0);
  }
  ASSERT_TRUE(near(db->getUCSXDIR(), QeGeVector3d(0, 0, 1)));
  QeDbObjectPtr follower = followerId.openObjectOrThrow(QeDb::kForRead);
  const QeViInfo& view = qedbViewportRecord(follower.get())->viewInfo();
  const double width = qedbViewportRecord(follower.get())->viewportImpl()->viewWidth;
  EXPECT_TRUE(near(view.viewDirection, QeGeVector3d(0, 1, 0)));
  // A quarter turn back: the UCS X axis (world Z) runs along the view's X,
  // its Y axis (world X) up the view.
  EXPECT_NEAR(std::cos(view.twistAngle), 0.0, 1e-9);
  EXPECT_NEAR(std::sin(view.twistAngle), -1.0, 1e-9);
  EXPECT_NEAR(width, 6 * 1.02, 1e-9);
  EXPECT_NEAR(view.viewHeight, 10 * 1.02, 1e-9);
  // The middle of the drawing (5, 2, 3) is the middle of the view.
  EXPECT_TRUE(near(view.viewTarget, QeGePoint3d(0, 0, 0)));
  EXPECT_NEAR(view.viewCenter.x, 3.0, 1e-9);
  EXPECT_NEAR(view.viewCenter.y, 5.0, 1e-9);
}

// A view centre beyond any drawing is reported; fixing brings it back by
// fitting the view to the drawing (x 0..10, y 0..4) and tells the audit that
// views changed.
TEST_F(ViewportUcs, AnAuditFitsAViewWhoseCentreIsFarOffToTheDrawing) {
  const QeDbObjectId id = addVportRecord(db.get(), u"Far", [](QeViInfo& view) {
    view.viewCenter = QeGePoint2d(1e101, 0.0);
  });
  QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForWrite);
  const QeViInfo& view = qedbViewportRecord(record.get())->viewportImpl()->view;
  QeAuditInfo report;
  record->audit(&report);
  EXPECT_EQ(report.errorsFound(), 1);
  EXPECT_FALSE(report.regenRequired());
  EXPECT_EQ(view.viewCenter, QeGePoint2d(1e101, 0.0));

  QeAuditInfo fix;
  fix.setFixing(true);
  record->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 1);
  EXPECT_TRUE(fix.regenRequired());
  EXPECT_NEAR(view.viewCenter.x, 5.0, 1e-9);
  EXPECT_NEAR(view.viewCenter.y, 2.0, 1e-9);
  EXPECT_NEAR(view.viewHeight, 4 * 1.02, 1e-9);
  EXPECT_NEAR(qedbViewportRecord(record.get())->viewportImpl()->viewWidth, 10 * 1.02, 1e-9);
}

// ---------------------------------------------------------------------------
// Plot areas and layout switches on a whole drawing (a line x 0..10, y 0..4).

namespace {

QeDbObjectId layoutOfBlock(const QeDbObjectId& blockId) {
  QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForRead);
  return qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
}

QeDbObjectId activeRecordId(QeDbDatabase* db) {
  QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
  return qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
}

}  // namespace

// Scale to fit on ISO A4 across (printable 282 x 170 mm): each plot area kind
// measures its own view, so the drawing units per millimetre differ.
TEST_F(ViewportUcs, ScaleToFitMeasuresThePlotAreaOfEachKindThroughItsView) {
  QeDbPlotSettingsValidator* validator = host.validator.get();
  header().m_LIMMIN = QeGePoint2d(-100, -50);
  header().m_LIMMAX = QeGePoint2d(746, -40);
  {
    QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
    view->setName(QeString(u"Wide"));
    view->setViewWidth(1410);
    view->setViewHeight(10);
    QeSmartPtr<QeDbSymbolTable>::cast(db->viewTableId().openObjectOrThrow(QeDb::kForWrite).get())->add(view.get());
  }
  const QeDbObjectId activeId = activeRecordId(db.get());
  auto setActive = [&](double width, double height, const QeGeVector3d& direction) {
    QeDbObjectPtr record = activeId.openObjectOrThrow(QeDb::kForWrite);
    QeDbViewportRecordImpl* fields = qedbViewportRecord(record.get())->viewportImpl();
    fields->viewWidth = width;
    fields->view.viewHeight = height;
    fields->view.viewTarget = QeGePoint3d(0, 0, 0);
    fields->view.viewCenter = QeGePoint2d(0, 0);
    fields->view.viewDirection = direction;
  };
  QeDbLayoutPtr model = QeDbLayoutPtr::cast(layoutOfBlock(db->modelSpaceId()).openObjectOrThrow(QeDb::kForWrite).get());
  QeDbPlotSettingsImpl* m = qedbPlotSettingsImpl(model.get());
  ASSERT_EQ(validator->setPlotDevice(model.get(), QeString(u"None"), QeString(u"ISO_A4_(297.00_x_210.00_MM)")), 0);
  ASSERT_EQ(validator->setPaperUnits(model.get(), 1), 0);

  struct Case {
    const char* what;
    int kind;
    QeGeVector3d direction;
    double unitsPerMillimetre;
  };
  const Case cases[] = {
      {"display: the active record's 564 x 100 field", 0, {0, 0, 1}, 2.0},
      {"extents: the line seen from above", 1, {0, 0, 1}, 10.0 / 282},
      {"limits of a plan view: LIMMIN..LIMMAX, 846 wide", 2, {0, 0, 1}, 3.0},
      {"limits off a plan view: the extents, the line seen end-on", 2, {1, 0, 0}, 4.0 / 282},
      {"view: the named view's 1410 x 10 field", 3, {0, 0, 1}, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setActive(564, 100, c.direction);
    if (c.kind == 3) {
      ASSERT_EQ(validator->setViewToPlot(model.get(), QeString(u"Wide")), 0);
    }
    ASSERT_EQ(validator->setPlotAreaKind(model.get(), c.kind), 0);
    ASSERT_EQ(validator->setStandardScaleIndex(model.get(), 0), 0);
    EXPECT_NEAR(m->customScaleDenominator, c.unitsPerMillimetre, 1e-9);
    EXPECT_NEAR(m->standardScaleFactor, 1.0 / c.unitsPerMillimetre, 1e-9);
    // The view's target from the area's lower left corner.
    if (c.kind == 2 && c.direction.z == 1) {
      EXPECT_EQ(m->paperImageOrigin, QeGePoint2d(100, 50));
    }
  }
  // A view name the view table does not hold fails with the look-up's code.
  EXPECT_EQ(validator->setViewToPlot(model.get(), QeString(u"Missing")), eQeKeyNotFound);

  // Without an "*Active" record, or a paper layout without its overall
  // viewport, there is nothing to plot through.
  ASSERT_EQ(validator->setPlotAreaKind(model.get(), 0), 0);
  activeId.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  EXPECT_EQ(validator->setStandardScaleIndex(model.get(), 0), eQeNullObjectId);
  QeDbLayoutPtr paper = QeDbLayoutPtr::cast(layoutOfBlock(db->paperSpaceId()).openObjectOrThrow(QeDb::kForWrite).get());
  ASSERT_TRUE(paper->overallViewportId().isErasedOrNull());
  EXPECT_EQ(validator->setPlotAreaKind(paper.get(), 4), eQeNullObjectId);
}

// A hatch pattern is laid in the UCS of the view it is made in: the active
// record's in model space, the current layout's current viewport on a sheet.
TEST_F(ViewportUcs, AHatchPatternTakesTheUcsOfTheCurrentView) {
  qedbHatchInitClasses();
  const QeGePoint3d origin(1, 2, 0);
  const QeGeVector3d x(0, 1, 0), y(-1, 0, 0);
  for (bool onSheet : {false, true}) {
    SCOPED_TRACE(onSheet ? "sheet" : "model");
    const QeDbObjectId viewId = onSheet ? sheet(5, 5, 10, 10, 10) : activeRecordId(db.get());
    {
      QeDbObjectPtr view = viewId.openObjectOrThrow(QeDb::kForWrite);
      QeAbstractViewPE::of(view.get())->setUcs(view.get(), origin, x, y);
    }
    QeDbHatchPtr hatch = QeDbHatch::createObject();
    append(onSheet ? db->paperSpaceId() : db->modelSpaceId(), hatch.get());
    hatch->setPattern(0, QeString(u"_USER"));
    ASSERT_EQ(hatch->numPatternDefinitions(), 1);
    const QeHatchPatternLine& line = hatch->patternDefinitionAt(0);
    // The UCS's x axis is the world's y: the lines turn a quarter.
    EXPECT_NEAR(std::cos(line.lineAngle), 0.0, 1e-12);
    EXPECT_NEAR(std::sin(line.lineAngle), 1.0, 1e-12);
    EXPECT_NEAR(line.basePoint.x, origin.x, 1e-12);
    EXPECT_NEAR(line.basePoint.y, origin.y, 1e-12);
  }
}

// Making a layout current brings the database along: the model layout gets
// an "*Active" record back, and the paper limits follow a paper layout's own,
// the plot origin taken crosswise when the layout has just received its
// default paper.
TEST_F(ViewportUcs, MakingALayoutCurrentSetsUpItsViewsAndPaperLimits) {
  activeRecordId(db.get()).openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  const QeDbObjectId paperId = layoutOfBlock(db->paperSpaceId());
  addViewport(5, 5, 10, 10, 10);
  ASSERT_TRUE(db->getTILEMODE());
  qedblayout::setCurrentLayout(db.get(), paperId);
  qedblayout::setCurrentLayout(db.get(), layoutOfBlock(db->modelSpaceId()));
  EXPECT_FALSE(activeRecordId(db.get()).isNull());

  // A layout with a paper: its limits. One whose paper was cleared: the
  // default paper, and the limits less the plot origin taken crosswise.
  struct Case {
    const char* what;
    bool clearPaper;
    QeGePoint2d plimmin, plimmax;
  };
  const Case cases[] = {
      {"with a paper", false, {1, 2}, {11, 12}},
      {"given the default paper", true, {1 - 5, 2 - 3}, {11 - 5, 12 - 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QeDbLayoutPtr paper = QeDbLayoutPtr::cast(paperId.openObjectOrThrow(QeDb::kForWrite).get());
      paper->setLimits(QeGePoint2d(1, 2), QeGePoint2d(11, 12));
      QeDbPlotSettingsImpl* settings = qedbPlotSettingsImpl(paper.get());
      settings->plotOrigin = QeGePoint2d(3, 5);
      if (c.clearPaper) settings->paperWidth = 0.0;
    }
    qedblayout::setCurrentLayout(db.get(), paperId);
    EXPECT_EQ(db->getPLIMMIN(), c.plimmin);
    EXPECT_EQ(db->getPLIMMAX(), c.plimmax);
    qedblayout::setCurrentLayout(db.get(), layoutOfBlock(db->modelSpaceId()));
  }
}

// A paper layout shown on a device with no overall viewport, or an erased
// one, gets a default sheet zoomed to what it shows;
// a layout without a paper takes the default paper, plotted to fit its
// extents (a scale the validator works out), the paper limits on the
// sheet's corners.
TEST_F(ViewportUcs, AnEmptyPaperLayoutGetsItsDefaultSheetAndPageSetup) {
  const QeDbObjectId paperId = layoutOfBlock(db->paperSpaceId());
  {
    QeDbLayoutPtr paper = QeDbLayoutPtr::cast(paperId.openObjectOrThrow(QeDb::kForWrite).get());
    qedbPlotSettingsImpl(paper.get())->paperWidth = 0.0;
  }
  const QeGePoint2d lowBefore = db->getPLIMMIN(), highBefore = db->getPLIMMAX();
  const QeDbObjectId first = qedbEnsureOverallViewport(paperId);
  ASSERT_FALSE(first.isNull());
  {
    // Made 205.6 x 156 and zoomed to what it shows: an empty sheet shows its
    // paper limits, with the margin of 1.02, and takes that field as its size.
    QeDbViewportPtr sheet = open(first);
    EXPECT_NEAR(sheet->width(), 1.02 * (highBefore.x - lowBefore.x), 1e-9);
    EXPECT_NEAR(sheet->height(), 1.02 * (highBefore.y - lowBefore.y), 1e-9);
    EXPECT_NEAR(sheet->viewHeight(), sheet->height(), 1e-9);
  }
  QeDbLayoutPtr paper = QeDbLayoutPtr::cast(paperId.openObjectOrThrow(QeDb::kForRead).get());
  EXPECT_EQ(paper->overallViewportId(), first);
  const QeDbPlotSettingsImpl* settings = qedbPlotSettingsImpl(paper.get());
  EXPECT_EQ(settings->plotType, 1);
  EXPECT_EQ(settings->standardScaleType, 0);
  EXPECT_TRUE(settings->plotLayoutFlags & QePlotFlags::kUseStandardScale);
  // The validator fitted the scale: what the empty sheet shows, the A4
  // paper of 297 x 210, on its printable 257 x 195 (landscape).
  EXPECT_NEAR(settings->customScaleDenominator, std::max(297.0 / 257.0, 210.0 / 195.0), 1e-12);
  EXPECT_NEAR(settings->standardScaleFactor * settings->customScaleDenominator, 1.0, 1e-12);
  QeGePoint3d corners[4], printable[4];
  qedbPaperGeometry(paper.get(), corners, printable);
  QeGeExtents2d sheet;
  for (const QeGePoint3d& corner : corners) sheet.addPoint(QeGePoint2d(corner.x, corner.y));
  EXPECT_EQ(db->getPLIMMIN(), sheet.minPoint());
  EXPECT_EQ(db->getPLIMMAX(), sheet.maxPoint());
  paper.release();

  // Asked again, the sheet stays; erased, it is made anew.
  EXPECT_EQ(qedbEnsureOverallViewport(paperId), first);
  first.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  const QeDbObjectId second = qedbEnsureOverallViewport(paperId);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.isErasedOrNull());
}

// An imperial drawing's cutting plane takes the linetype named "PHANTOM2"
// as written: one named in lower case is not it.
TEST_F(ViewportUcs, TheCuttingPlaneTakesALinetypeNamedPhantom2AsWritten) {
  header().m_MEASUREMENT = 0;
  auto addLinetype = [&](const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> table =
        QeSmartPtr<QeDbSymbolTable>::cast(db->linetypeTableId().openObjectOrThrow(QeDb::kForWrite).get());
    QeSmartPtr<QeDbLinetypeTableRecord> record = QeDbLinetypeTableRecord::createObject();
    record->setName(QeString(name));
    return table->add(record.get());
  };
  // Defaults rename the style, so each probe lives in the drawing's
  // dictionary only while it is read.
  auto plane = [&] {
    QeDbSectionViewStylePtr style = QeDbSectionViewStyle::createObject();
    style->addToDatabase(db.get(), QeString(u"Probe"));
    style->setDatabaseDefaults(db.get());
    const QeDbObjectId linetype = style->sectionImpl()->planeLinetype;
    style->erase(true);
    return linetype;
  };
  const QeDbObjectId lower = addLinetype(u"phantom2");
  EXPECT_EQ(plane(), db->continuousLinetypeId());
  lower.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  const QeDbObjectId upper = addLinetype(u"PHANTOM2");
  EXPECT_EQ(plane(), upper);
  header().m_MEASUREMENT = 1;
  EXPECT_EQ(plane(), db->continuousLinetypeId());
}

// Each class refuses a second registration; the start-up of the group is
// safe to run again.
TEST_F(ViewportUcs, ViewStyleClassesRegisterOnce) {
  EXPECT_EQ(errorOf([] { QeDbDetailViewStyle::rxInit(); }), eQeExtendedError);
  EXPECT_EQ(errorOf([] { QeDbSectionViewStyle::rxInit(); }), eQeExtendedError);
  EXPECT_EQ(errorOf([] { qedbViewStylesInitClasses(); }), 0);
  EXPECT_TRUE(QeDbDetailViewStyle::desc() && QeDbSectionViewStyle::desc());
}
