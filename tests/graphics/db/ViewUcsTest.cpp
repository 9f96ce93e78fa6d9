// The UCS that viewports, viewport records and named views answer through
// the view protocol (their own, or the drawing's current one), its copy from
// one kind of view to another, and the render settings the shared copy
// carries between database views.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbRecordViewportData.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "engine_support.h"
#include "graphics/gs/QeGsViewImpl.h"

namespace {

bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-9; }
bool near(const QeGeVector3d& a, const QeGeVector3d& b) { return (a - b).length() < 1e-9; }

struct Ucs {
  QeGePoint3d origin;
  QeGeVector3d x, y;
  double elevation;
};

// The drawing's model and paper UCS, and a viewport's own, all different.
const Ucs kModel{QeGePoint3d(1, 2, 3), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0), 4.0};
const Ucs kPaper{QeGePoint3d(7, 8, 9), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 6.0};
const Ucs kOwn{QeGePoint3d(10, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 0, 1), 2.0};

class ViewUcs : public ::testing::Test {
public:
  void SetUp() override {
    db = QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef);
    modelName = addUcs(u"MODEL", kModel);
    paperName = addUcs(u"PAPER", kPaper);
    ownName = addUcs(u"OWN", kOwn);
    db->setPUCSORG(kPaper.origin);
    db->setPUCSXDIR(kPaper.x);
    db->setPUCSYDIR(kPaper.y);
    db->setPELEVATION(kPaper.elevation);
    db->setPUCSNAME(paperName);

    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    for (int i = 0; i < 2; ++i) {
      QeDbViewportPtr vp = QeDbViewport::createObject();
      vp->setWidth(20.0);
      vp->setHeight(10.0);
      vp->setViewHeight(10.0);
      vp->setUcs(kOwn.origin, kOwn.x, kOwn.y);
      vp->setElevation(kOwn.elevation);
      vp->setUcsFromRecord(ownName);
      (i == 0 ? overallId : viewportId) = qedbblock::appendEntity(paper.get(), vp.get());
    }
    {
      QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
      vportId = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
      ASSERT_FALSE(vportId.isNull());
      QeDbObjectPtr record = vportId.openObjectOrThrow(QeDb::kForWrite);
      QeAbstractViewPE* pe = QeAbstractViewPE::of(record.get());
      pe->setUcs(record.get(), kOwn.origin, kOwn.x, kOwn.y);
      pe->setUcsByName(record.get(), ownName);
      pe->setElevation(record.get(), kOwn.elevation);
    }
    // The active record hands its UCS to the drawing as it closes: the
    // drawing's own is set after.
    db->setUCSORG(kModel.origin);
    db->setUCSXDIR(kModel.x);
    db->setUCSYDIR(kModel.y);
    db->setELEVATION(kModel.elevation);
    db->setUCSNAME(modelName);
  }

  QeDbObjectId addUcs(const char16_t* name, const Ucs& ucs) {
    QeSmartPtr<QeDbSymbolTable> table = qedbTablesOpenAs<QeDbSymbolTable>(db->ucsTableId(), QeDb::kForWrite);
    QeSmartPtr<QeDbUCSTableRecord> record = QeDbUCSTableRecord::createObject();
    record->setName(QeString(name));
    record->setAxes(ucs.origin, ucs.x, ucs.y);
    return table->add(record.get());
  }

  QeDbDatabasePtr db;
  QeDbObjectId modelName, paperName, ownName;
  QeDbObjectId overallId, viewportId, vportId;
};

TEST_F(ViewUcs, TheUcsInEffectIsTheViewsOwnOrTheDrawingsOfItsSpace) {
  struct Case {
    const char* what;
    QeDbObjectId ViewUcs::*object;
    bool perViewport;
    const Ucs* expected;
    QeDbObjectId ViewUcs::*name;
  };
  const Case cases[] = {
      {"overall viewport keeping its own", &ViewUcs::overallId, true, &kOwn, &ViewUcs::ownName},
      {"overall viewport", &ViewUcs::overallId, false, &kPaper, &ViewUcs::paperName},
      {"other viewport keeping its own", &ViewUcs::viewportId, true, &kOwn, &ViewUcs::ownName},
      {"other viewport", &ViewUcs::viewportId, false, &kModel, &ViewUcs::modelName},
      // Last: the active record hands the UCS it keeps to the drawing as it closes.
      {"viewport record", &ViewUcs::vportId, false, &kModel, &ViewUcs::modelName},
      {"viewport record keeping its own", &ViewUcs::vportId, true, &kOwn, &ViewUcs::ownName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbObjectPtr object = (this->*c.object).openObjectOrThrow(QeDb::kForWrite);
    auto* pe = dynamic_cast<QeDbAbstractViewportData*>(QeAbstractViewPE::of(object.get()));
    ASSERT_TRUE(pe);
    pe->setUcsPerViewport(object.get(), c.perViewport);
    EXPECT_TRUE(pe->hasUcs(object.get()));
    QeGePoint3d origin;
    QeGeVector3d x, y;
    pe->getUcs(object.get(), origin, x, y);
    EXPECT_TRUE(near(origin, c.expected->origin));
    EXPECT_TRUE(near(x, c.expected->x));
    EXPECT_TRUE(near(y, c.expected->y));
    EXPECT_EQ(pe->elevation(object.get()), c.expected->elevation);
    EXPECT_EQ(pe->ucsName(object.get()), this->*c.name);
  }

  // A viewport outside any drawing answers its own.
  QeDbViewportPtr loose = QeDbViewport::createObject();
  loose->setUcsPerViewport(false);
  loose->setUcs(kOwn.origin, kOwn.x, kOwn.y);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  QeAbstractViewPE::of(loose.get())->getUcs(loose.get(), origin, x, y);
  EXPECT_TRUE(near(origin, kOwn.origin) && near(y, kOwn.y));

  // A named view answers what it keeps, and raises eQeBadUcs when it keeps none.
  QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
  QeAbstractViewPE* pe = QeAbstractViewPE::of(view.get());
  EXPECT_FALSE(pe->hasUcs(view.get()));
  EXPECT_TRUE(pe->ucsName(view.get()).isNull());
  EXPECT_EQ(raisedCode([&] { pe->getUcs(view.get(), origin, x, y); }), eQeBadUcs);
  pe->setUcsByName(view.get(), paperName);
  EXPECT_TRUE(pe->hasUcs(view.get()));
  EXPECT_EQ(pe->ucsName(view.get()), paperName);
  pe->getUcs(view.get(), origin, x, y);
  EXPECT_TRUE(near(origin, kPaper.origin) && near(x, kPaper.x));
}

TEST_F(ViewUcs, RecordSettersStoreTheUcsAndItsKind) {
  QeDbObjectPtr record = vportId.openObjectOrThrow(QeDb::kForWrite);
  QeAbstractViewPE* pe = QeAbstractViewPE::of(record.get());
  auto* vport = static_cast<QeDbViewportRecord*>(record.get());
  // A name brings the record's axes and drops any orthographic kind.
  EXPECT_EQ(vport->viewInfo().namedUcsId, ownName);
  EXPECT_TRUE(near(vport->viewInfo().ucsXAxis, kOwn.x));

  EXPECT_TRUE(pe->setOrthographicUcs(record.get(), 1, nullptr));
  EXPECT_EQ(pe->orthographicUcs(record.get(), db.get()), 1);
  EXPECT_TRUE(vport->viewInfo().namedUcsId.isNull());
  // Once the drawing stands on another base UCS, the kind no longer holds.
  db->setUCSBASE(modelName);
  EXPECT_EQ(pe->orthographicUcs(record.get(), db.get()), 0);

  // Axes that are not perpendicular are refused and change nothing.
  EXPECT_EQ(raisedCode([&] {
              pe->setUcs(record.get(), QeGePoint3d(5, 5, 5), QeGeVector3d(1, 0, 0), QeGeVector3d(1, 1, 0));
            }),
            148);
  EXPECT_FALSE(near(vport->viewInfo().ucsOrigin, QeGePoint3d(5, 5, 5)));
  pe->setUcs(record.get(), QeGePoint3d(5, 5, 5), QeGeVector3d(2, 0, 0), QeGeVector3d(0, 3, 0));
  EXPECT_TRUE(near(vport->viewInfo().ucsYAxis, QeGeVector3d(0, 1, 0)));
  EXPECT_EQ(vport->viewInfo().orthographicView, 0);
  EXPECT_TRUE(vport->viewInfo().baseUcsId.isNull());

  // A viewport's kind holds while it keeps its own UCS.
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForWrite);
  QeAbstractViewPE* vpe = QeAbstractViewPE::of(viewport.get());
  vpe->setOrthographicUcs(viewport.get(), 3, nullptr);
  EXPECT_EQ(vpe->orthographicUcs(viewport.get(), db.get()), 3);
  static_cast<QeDbViewport*>(viewport.get())->setUcsPerViewport(false);
  EXPECT_EQ(vpe->orthographicUcs(viewport.get(), db.get()), 0);
}

TEST_F(ViewUcs, SetUcsFromObjectTakesTheOrthographicKindTheNameOrTheAxes) {
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForWrite);
  QeDbObjectPtr record = vportId.openObjectOrThrow(QeDb::kForWrite);
  auto* vp = static_cast<QeDbViewport*>(viewport.get());
  QeAbstractViewPE* vpe = QeAbstractViewPE::of(vp);
  QeAbstractViewPE* rpe = QeAbstractViewPE::of(record.get());

  // By name.
  QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
  QeAbstractViewPE* viewPe = QeAbstractViewPE::of(view.get());
  viewPe->setUcsFromObject(view.get(), vp);
  EXPECT_EQ(view->ucsName(), ownName);
  EXPECT_EQ(viewPe->elevation(view.get()), kOwn.elevation);

  // By the drawing's name: the record keeps no UCS, so the drawing's is in
  // effect.
  static_cast<QeDbAbstractViewportData*>(rpe)->setUcsPerViewport(record.get(), false);
  vpe->setUcsFromObject(vp, record.get());
  QeGePoint3d origin;
  QeGeVector3d x, y;
  vp->getUcs(origin, x, y);
  EXPECT_TRUE(near(origin, kModel.origin) && near(x, kModel.x));
  EXPECT_EQ(vp->ucsName(), modelName);
  EXPECT_EQ(vp->elevation(), kModel.elevation);

  // By axes alone when the source's UCS has no name.
  static_cast<QeDbAbstractViewportData*>(rpe)->setUcsPerViewport(record.get(), true);
  rpe->setUcs(record.get(), QeGePoint3d(3, 3, 3), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0));
  vpe->setUcsFromObject(vp, record.get());
  vp->getUcs(origin, x, y);
  EXPECT_TRUE(near(origin, QeGePoint3d(3, 3, 3)) && near(x, QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(vp->ucsName().isNull());

  // By axes when the source's named UCS has been erased since.
  const Ucs kGone{QeGePoint3d(5, 6, 7), QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 1), 0.0};
  const QeDbObjectId gone = addUcs(u"GONE", kGone);
  rpe->setUcsByName(record.get(), gone);
  {
    QeDbObjectPtr ucs = gone.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(ucs->erase(true), 0);
  }
  vp->setUcsFromRecord(ownName);
  vpe->setUcsFromObject(vp, record.get());
  vp->getUcs(origin, x, y);
  EXPECT_TRUE(near(origin, kGone.origin) && near(x, kGone.x) && near(y, kGone.y));
  EXPECT_TRUE(vp->ucsName().isNull());

  // By orthographic kind, over the drawing's base.
  rpe->setOrthographicUcs(record.get(), 2, nullptr);
  vpe->setUcsFromObject(vp, record.get());
  int type = 0;
  EXPECT_TRUE(vp->isUcsOrthographic(type, db.get()));
  EXPECT_EQ(type, 2);

  // A graphics view has no UCS: copying from it changes nothing, and
  // copying into it is ignored.
  QeGsViewImpl gsView;
  QeGsViewObject gs(&gsView);
  QeAbstractViewPE* gpe = QeAbstractViewPE::of(&gs);
  vpe->setUcsFromObject(vp, &gs);
  EXPECT_EQ(vp->orthographicView(), 2);
  gpe->setUcsFromObject(&gs, vp);
  EXPECT_TRUE(gpe->ucsName(&gs).isNull());
  gpe->getUcs(&gs, origin, x, y);
  EXPECT_TRUE(near(origin, QeGePoint3d(0, 0, 0)) && near(x, QeGeVector3d(1, 0, 0)));
}

TEST_F(ViewUcs, CopyingAViewCarriesRenderModeAndVisualStyleBetweenDatabaseViews) {
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForWrite);
  QeDbObjectPtr record = vportId.openObjectOrThrow(QeDb::kForWrite);
  QeAbstractViewPE* vpe = QeAbstractViewPE::of(viewport.get());
  QeAbstractViewPE* rpe = QeAbstractViewPE::of(record.get());
  const QeDbObjectId style = qedbVisualStyleIdByName(static_cast<QeDbObject*>(record.get()), QeString(u"Hidden"));
  vpe->setRenderMode(viewport.get(), 3);
  vpe->setVisualStyle(viewport.get(), style);
  rpe->setRenderMode(record.get(), 1);
  rpe->setView(record.get(), viewport.get());
  EXPECT_EQ(rpe->renderMode(record.get()), 3);
  EXPECT_EQ(rpe->visualStyle(record.get()), style);
  QeSmartPtr<QeDbViewTableRecord> view = QeDbViewTableRecord::createObject();
  QeAbstractViewPE::of(view.get())->setView(view.get(), record.get());
  EXPECT_EQ(view->renderMode(), 3);
  EXPECT_EQ(view->visualStyle(), style);
}

}  // namespace

// The device rectangle goes with a view only from a graphics view or a
// viewport record; viewports and named views have none of their own.
TEST_F(ViewUcs, CopyingAViewCarriesTheDeviceRectangleOfViewsThatHaveOne) {
  QeDbObjectPtr record = vportId.openObjectOrThrow(QeDb::kForWrite);
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForWrite);
  QeAbstractViewPE* rpe = QeAbstractViewPE::of(record.get());
  rpe->setViewportRectangle(record.get(), QeGePoint2d(0.5, 0), QeGePoint2d(1, 0.5));
  QeGsViewImpl gsView;
  QeGsViewObject gs(&gsView);
  QeAbstractViewPE* gpe = QeAbstractViewPE::of(&gs);

  gpe->setView(&gs, record.get());
  EXPECT_EQ(gpe->lowerLeftCorner(&gs), QeGePoint2d(0.5, 0));
  EXPECT_EQ(gpe->upperRightCorner(&gs), QeGePoint2d(1, 0.5));
  gpe->setViewportRectangle(&gs, QeGePoint2d(0, 0.25), QeGePoint2d(0.75, 1));
  rpe->setView(record.get(), &gs);
  EXPECT_EQ(rpe->lowerLeftCorner(record.get()), QeGePoint2d(0, 0.25));
  EXPECT_EQ(rpe->upperRightCorner(record.get()), QeGePoint2d(0.75, 1));

  rpe->setView(record.get(), viewport.get());
  EXPECT_EQ(rpe->lowerLeftCorner(record.get()), QeGePoint2d(0, 0.25));
  QeSmartPtr<QeDbViewTableRecord> named = QeDbViewTableRecord::createObject();
  rpe->setView(record.get(), named.get());
  EXPECT_EQ(rpe->upperRightCorner(record.get()), QeGePoint2d(0.75, 1));

  // Clipped extents answer the view extents where no clipping is known.
  QeGeExtents3d clipped, plain;
  ASSERT_EQ(rpe->clippedExtents(record.get(), clipped), rpe->viewExtents(record.get(), plain));
  EXPECT_EQ(clipped.minPoint(), plain.minPoint());
  EXPECT_EQ(clipped.maxPoint(), plain.maxPoint());
}

// A graphics view looking the same way as a viewport hands over a moved
// target as the viewport's offset: the viewport's own target stays. A view
// looking another way gives its target as it is.
TEST_F(ViewUcs, CopyingFromAGraphicsViewTurnsTheDisplacementIntoAnOffset) {
  QeDbObjectPtr viewport = viewportId.openObjectOrThrow(QeDb::kForWrite);
  auto* vp = static_cast<QeDbViewport*>(viewport.get());
  QeAbstractViewPE* vpe = QeAbstractViewPE::of(viewport.get());
  QeGsViewImpl gsView;
  QeGsViewObject gs(&gsView);
  QeAbstractViewPE* gpe = QeAbstractViewPE::of(&gs);
  const QeGeVector3d plan(0, 0, 1), north(0, 1, 0);
  struct Case {
    const char* name;
    QeGePoint3d gsTarget;
    QeGeVector3d gsDirection;
    QeGePoint3d viewTarget;
    QeGePoint2d viewCenter;
  } cases[] = {
      {"moved", QeGePoint3d(8, 6, 0), plan, QeGePoint3d(2, 3, 0), QeGePoint2d(6, 3)},
      {"back on the target", QeGePoint3d(2, 3, 0), plan, QeGePoint3d(2, 3, 0), QeGePoint2d(0, 0)},
      {"another direction", QeGePoint3d(8, 6, 0), QeGeVector3d(1, 0, 0), QeGePoint3d(8, 6, 0), QeGePoint2d(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vp->setViewDirection(plan);
    vp->setTwistAngle(0.0);
    vp->setViewTarget(QeGePoint3d(2, 3, 0));
    vp->setViewCenter(QeGePoint2d(1, 1));
    const QeGeVector3d up = c.gsDirection == plan ? north : QeGeVector3d(0, 0, 1);
    gpe->setView(&gs, c.gsTarget, c.gsDirection, up, 20.0, 10.0, false, QeGeVector2d());
    vpe->setView(viewport.get(), &gs);
    EXPECT_TRUE(near(vp->viewTarget(), c.viewTarget)) << vp->viewTarget().x << " " << vp->viewTarget().y;
    EXPECT_TRUE(vp->viewCenter().isEqualTo(c.viewCenter)) << vp->viewCenter().x << " " << vp->viewCenter().y;
    EXPECT_TRUE(near(vpe->target(viewport.get()), c.gsTarget));
  }
}
