// A paper layout on a graphics device through its layout helper: which
// viewport views MAXACTVP and the viewports' on/off state let show, where
// each view sits on the sheet, the paper-space block drawn before or after
// the viewports, and the links that carry erasing, undoing and changes of a
// viewport to its view.

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutViews.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "engine_support.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeScale3d.h"
#include "graphics/db/QeDbGsLinkReactor.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/db/QeGsModelLayoutHelper.h"
#include "graphics/gs/QeGsCullingVolume.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsProperties.h"
#include "graphics/gs/QeGsViewImpl.h"

namespace {

constexpr std::uint16_t kFlags = QePlotFlags::kDefault & ~QePlotFlags::kDrawViewportsFirst;

// A sheet 200 x 150 with two viewports, all on; MAXACTVP 2.
class LayoutHelper : public ::testing::Test {
protected:
  void SetUp() override {
    db = QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef);
    db->setMAXACTVP(2);
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    sheet = addViewport(paper.get(), QeGePoint3d(100, 75, 0), 200, 150);
    left = addViewport(paper.get(), QeGePoint3d(50, 40, 0), 20, 10);
    right = addViewport(paper.get(), QeGePoint3d(150, 40, 0), 40, 20);
    layoutId = qedbblock::layoutId(paper.get());
    paper.release();
    // New layouts draw their viewports first; these start the other way.
    setFlags(kFlags);
    helper = std::make_unique<QeGsPaperLayoutHelper>(&device, layoutId, &model);
    helper->setup();
    // The sheet fills a device of 1000 x 750 pixels, y upwards.
    helper->setDeviceAxes(false, false);
    helper->overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 750));
  }
  void TearDown() override { helper.reset(); }

  QeDbObjectId addViewport(QeDbBlockTableRecord* paper, const QeGePoint3d& centre, double width, double height) {
    QeDbViewportPtr vp = QeDbViewport::createObject();
    vp->setCenterPoint(centre);
    vp->setWidth(width);
    vp->setHeight(height);
    vp->setViewHeight(height);
    vp->setViewCenter(QeGePoint2d(centre.x, centre.y));
    return qedbblock::appendEntity(paper, vp.get());
  }
  QeSmartPtr<QeDbViewport> open(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    return qedbTablesOpenAs<QeDbViewport>(id, mode);
  }
  QeGsView* viewOf(const QeDbObjectId& id) { return open(id)->gsView(); }
  // Which of sheet, left and right show, as "SLR" with '-' for hidden.
  std::string shown() {
    std::string out;
    for (auto [id, letter] : {std::pair{sheet, 'S'}, std::pair{left, 'L'}, std::pair{right, 'R'}}) {
      QeGsView* view = viewOf(id);
      out += view && view->isVisible() && helper->indexOf(view) >= 0 ? letter : '-';
    }
    return out;
  }
  void setFlags(std::uint16_t flags) {
    QeSmartPtr<QeDbLayout> layout = qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite);
    layout->plotImpl()->plotLayoutFlags = flags;
  }

  QeDbDatabasePtr db;
  QeDbObjectId sheet, left, right, layoutId;
  QeGsDbDrawableSource source;
  QeGsBaseModel model{&source};
  // The window rectangles the helper passes on.
  class SizedDevice : public QeGsBaseVectorizeDevice {
  public:
    void onSize(const std::int32_t rect[4]) override { sizes.push_back({rect[0], rect[1], rect[2], rect[3]}); }
    std::vector<std::array<std::int32_t, 4>> sizes;
  };
  // Its views hold the model: gone before it.
  SizedDevice device;
  std::unique_ptr<QeGsPaperLayoutHelper> helper;
};

TEST_F(LayoutHelper, MaxActiveViewportsAndTheViewportsOnOffStateDecideWhichViewsShow) {
  ASSERT_EQ(helper->numViews(), 3);
  EXPECT_EQ(device.numViews(), 3);
  // The sheet counts: one viewport view besides it.
  EXPECT_EQ(shown(), "SL-");
  db->setMAXACTVP(3);
  helper->update();
  EXPECT_EQ(shown(), "SLR");
  db->setMAXACTVP(2);
  helper->update();
  EXPECT_EQ(shown(), "SL-");
  // A viewport turned off gives its place to the next; back on, it takes
  // it again.
  open(left, QeDb::kForWrite)->setOff();
  EXPECT_EQ(shown(), "S-R");
  open(left, QeDb::kForWrite)->setOn();
  EXPECT_EQ(shown(), "SL-");
}

TEST_F(LayoutHelper, ViewportViewsSitAtTheirFramesOnTheSheet) {
  helper->update();
  QeGsViewImpl* view = dynamic_cast<QeGsViewImpl*>(viewOf(right));
  ASSERT_TRUE(view);
  // The frame 130..170 x 30..50 on the sheet shown at 5 pixels a unit,
  // then on a device twice the size at 10.
  const struct {
    double width, height;
    QeGePoint2d lo, hi;
  } cases[] = {{1000, 750, {650, 150}, {850, 250}}, {2000, 1500, {1300, 300}, {1700, 500}}};
  for (const auto& c : cases) {
    helper->overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(c.width, c.height));
    helper->update();
    QeGePoint2d lo, hi;
    view->getViewportPoints(lo, hi);
    EXPECT_TRUE(lo.isEqualTo(c.lo, QeGeTolerance(1e-6, 1e-6))) << lo.x << " " << lo.y;
    EXPECT_TRUE(hi.isEqualTo(c.hi, QeGeTolerance(1e-6, 1e-6))) << hi.x << " " << hi.y;
  }
}

TEST_F(LayoutHelper, ViewportLinetypesAreScaledToTheSheetWhileTheLayoutAsks) {
  // The right viewport, 40 x 20 on the sheet, shows 400 x 200 of the model:
  // a dash ten times as long in the model is as long on the sheet.
  open(right, QeDb::kForWrite)->setViewHeight(200);
  db->setMAXACTVP(3);
  const struct {
    bool psltscale;
    double right, left;
  } cases[] = {{true, 10.0, 1.0}, {false, 1.0, 1.0}};
  for (const auto& c : cases) {
    qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite)->setPsltscale(c.psltscale);
    helper->update();
    EXPECT_NEAR(dynamic_cast<QeGsViewImpl*>(viewOf(right))->lineTypeScaleMultiplier(), c.right, 1e-9) << c.psltscale;
    EXPECT_NEAR(dynamic_cast<QeGsViewImpl*>(viewOf(left))->lineTypeScaleMultiplier(), c.left, 1e-9) << c.psltscale;
    EXPECT_EQ(helper->overallView()->lineTypeScaleMultiplier(), 1.0);
    EXPECT_EQ(helper->overallView()->displayFlagMode(), 1);
  }
}

TEST_F(LayoutHelper, AClipEntityCutsItsViewportViewFromTheNextUpdateOn) {
  QeGsViewImpl* view = dynamic_cast<QeGsViewImpl*>(viewOf(left));
  ASSERT_TRUE(view);
  std::vector<std::int32_t> counts;
  std::vector<QeGePoint2d> points;
  helper->update();
  view->viewportClipRegion(counts, points);
  EXPECT_TRUE(counts.empty());
  QeDbObjectId circleId;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
    circle->setCenter(QeGePoint3d(50, 40, 0));
    circle->setRadius(5.0);
    circleId = qedbblock::appendEntity(paper.get(), circle.get());
  }
  open(left, QeDb::kForWrite)->setNonRectClipEntityId(circleId);
  helper->update();
  view->viewportClipRegion(counts, points);
  ASSERT_EQ(counts.size(), 1u);
  ASSERT_GT(counts[0], 8);
  // On the circle, in device pixels (5 a unit, the sheet's centre at the
  // device's).
  const QeGePoint2d centre(500 + (50 - 100) * 5, 375 + (40 - 75) * 5);
  for (const QeGePoint2d& p : points) EXPECT_NEAR(p.distanceTo(centre), 25.0, 0.5);
  // The link listens to the clip entity: a change of its outline reaches
  // the view at the next update.
  auto reactorsOnCircle = [&] { return qedbTablesOpen(circleId, QeDb::kForRead, true)->getTransientReactors().size(); };
  const std::size_t listening = reactorsOnCircle();
  EXPECT_GE(listening, 1u);
  qedbTablesOpenAs<QeDbCircle>(circleId, QeDb::kForWrite)->setRadius(8.0);
  helper->update();
  view->viewportClipRegion(counts, points);
  ASSERT_EQ(counts.size(), 1u);
  for (const QeGePoint2d& p : points) EXPECT_NEAR(p.distanceTo(centre), 40.0, 0.5);
  // A clip entity on a layer frozen in the viewport, or everywhere, leaves
  // the frame as the clip.
  QeDbObjectId hidden;
  {
    QeSmartPtr<QeDbSymbolTable> layers = qedbTablesOpenAs<QeDbSymbolTable>(db->layerTableId(), QeDb::kForWrite);
    QeSmartPtr<QeDbLayerRecord> layer = QeDbLayerRecord::createObject();
    layer->setName(QeString(u"CLIPS"));
    hidden = layers->add(layer.get());
  }
  qedbTablesOpenAs<QeDbCircle>(circleId, QeDb::kForWrite)->setLayer(hidden);
  open(left, QeDb::kForWrite)->freezeLayersInViewport({hidden});
  helper->update();
  view->viewportClipRegion(counts, points);
  EXPECT_TRUE(counts.empty());
  open(left, QeDb::kForWrite)->thawAllLayersInViewport();
  helper->update();
  view->viewportClipRegion(counts, points);
  EXPECT_EQ(counts.size(), 1u);
  qedbTablesOpenAs<QeDbLayerRecord>(hidden, QeDb::kForWrite)->setFrozen(true);
  EXPECT_TRUE(qedbTablesOpenAs<QeDbLayerRecord>(hidden)->isFrozen());
  open(left, QeDb::kForWrite)->setNonRectClipEntityId(QeDbObjectId());
  open(left, QeDb::kForWrite)->setNonRectClipEntityId(circleId);
  helper->update();
  view->viewportClipRegion(counts, points);
  EXPECT_TRUE(counts.empty());
  qedbTablesOpenAs<QeDbLayerRecord>(hidden, QeDb::kForWrite)->setFrozen(false);
  // Clipping turned off: the frame alone, and nothing listens to the
  // circle any more.
  open(left, QeDb::kForWrite)->setNonRectClipEntityId(QeDbObjectId());
  helper->update();
  view->viewportClipRegion(counts, points);
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(reactorsOnCircle(), listening - 1);
  // Set again, then the helper goes: it leaves no reactor on the circle.
  open(left, QeDb::kForWrite)->setNonRectClipEntityId(circleId);
  EXPECT_EQ(reactorsOnCircle(), listening);
  helper.reset();
  EXPECT_EQ(reactorsOnCircle(), listening - 1);
}

TEST_F(LayoutHelper, AViewportViewKeepsTheBackgroundAndVisualStyleItsViewportNames) {
  ASSERT_GE(qegsObtainModule(), 1);
  const QeDbObjectId backgroundId = addSolidBackground(db.get(), 0xC2FF0000u);
  QeDbObjectId styleId;
  {
    QeDbObjectPtr styles = db->visualStyleDictionaryId().openObjectOrThrow(QeDb::kForRead);
    styleId = static_cast<QeDbDictionary*>(styles.get())->getIdAt(QeString(u"Realistic"));
    ASSERT_FALSE(styleId.isNull());
  }
  {
    QeSmartPtr<QeDbViewport> vp = open(left, QeDb::kForWrite);
    vp->viewportImpl()->backgroundId = backgroundId;
    vp->setVisualStyle(styleId);
  }
  auto* view = dynamic_cast<QeGsViewImpl*>(viewOf(left));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->kind2Property().stub(), backgroundId.stub());
  EXPECT_EQ(view->kind4Property().stub(), styleId.stub());
  ASSERT_TRUE(view->propertiesObject());
  auto* background = dynamic_cast<QeGsBackgroundProperties*>(
      view->propertiesObject()->propertiesOfKind(QeGsProperties::kBackground).get());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->cachedData()->colors[0].rawColor(), 0xC2FF0000u);
  // No background any more: the view lets go of it.
  open(left, QeDb::kForWrite)->viewportImpl()->backgroundId = QeDbObjectId();
  open(left, QeDb::kForWrite)->setVisualStyle(styleId);
  EXPECT_TRUE(view->kind2Property().isNull());
  helper.reset();
  qegsReleaseModule();
}

TEST_F(LayoutHelper, LineweightsShowOnTheSheetAtThePlotScaleWhileLwdisplayIsOn) {
  {
    QeSmartPtr<QeDbLayout> layout = qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite);
    layout->plotImpl()->plotLayoutFlags = kFlags & ~QePlotFlags::kUseStandardScale;
    layout->plotImpl()->customScaleNumerator = 2.0;
    layout->plotImpl()->customScaleDenominator = 1.0;
    layout->plotImpl()->plotPaperUnits = 1;
  }
  auto scales = [&] {
    std::vector<double> out;
    for (int i = 0; i < helper->numViews(); ++i)
      out.push_back(dynamic_cast<QeGsViewImpl*>(helper->viewAt(i))->lineWeightToDcScale());
    return out;
  };
  db->setLWDISPLAY(false);
  helper->update();
  EXPECT_EQ(scales(), std::vector<double>(3, 0.0));
  // Half a paper millimetre at 5 pixels a unit: 2.5 pixels a millimetre.
  db->setLWDISPLAY(true);
  helper->update();
  for (double s : scales()) EXPECT_NEAR(s, 0.025, 1e-12);
  // In inches a millimetre is 25.4 times smaller.
  qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite)->plotImpl()->plotPaperUnits = 0;
  helper->update();
  for (double s : scales()) EXPECT_NEAR(s, 0.025 / 25.4, 1e-12);
}

TEST_F(LayoutHelper, APlotShowsLineweightsAsItsPageSetupAsks) {
  // Half a paper millimetre at 5 pixels a unit gives 0.025; a plot that
  // scales lineweights multiplies by the plot scale 2.
  constexpr std::uint16_t kPrint = QePlotFlags::kPrintLineweights, kStyles = QePlotFlags::kShowPlotStyles,
                          kScale = QePlotFlags::kScaleLineweights;
  const struct {
    bool lwdisplay, plotting;
    std::uint16_t flags;
    double scale;
  } cases[] = {
      {false, false, kPrint | kScale, 0.0},   {true, false, kPrint | kScale, 0.025},
      {true, false, 0, 0.025},                {false, true, kPrint, 0.025},
      {false, true, kStyles, 0.025},          {false, true, kPrint | kScale, 0.05},
      {true, true, kScale, 0.0},              {true, true, 0, 0.0},
  };
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  helper->setUserContext(&context);
  for (const auto& c : cases) {
    {
      QeSmartPtr<QeDbLayout> layout = qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite);
      layout->plotImpl()->plotLayoutFlags = c.flags;
      layout->plotImpl()->customScaleNumerator = 2.0;
      layout->plotImpl()->customScaleDenominator = 1.0;
      layout->plotImpl()->plotPaperUnits = 1;
    }
    db->setLWDISPLAY(c.lwdisplay);
    context.setPlotGeneration(c.plotting);
    helper->update();
    for (int i = 0; i < helper->numViews(); ++i)
      EXPECT_NEAR(dynamic_cast<QeGsViewImpl*>(helper->viewAt(i))->lineWeightToDcScale(), c.scale, 1e-12)
          << c.lwdisplay << c.plotting << " flags " << c.flags << " view " << i;
  }
  helper->setUserContext(nullptr);
  // Without a page setup: a sheet unit's larger device length, per inch
  // unless metric.
  const QeGeMatrix3d fiveByFour = QeGeMatrix3d::scaling(QeGeScale3d(5.0, 4.0, 1.0), QeGePoint3d::kOrigin);
  EXPECT_NEAR(qegsSheetLineweightScale(fiveByFour, true, false, true, nullptr), 0.05, 1e-12);
  EXPECT_NEAR(qegsSheetLineweightScale(fiveByFour, false, true, false, nullptr), 0.05 / 25.4, 1e-12);
  EXPECT_EQ(qegsSheetLineweightScale(fiveByFour, false, false, true, nullptr), 0.0);
}

TEST_F(LayoutHelper, ErasingAViewportTakesItsViewAwayAndUndoPutsItBackInItsPlace) {
  db->setMAXACTVP(3);
  helper->update();
  QeGsView* leftView = viewOf(left);
  ASSERT_EQ(helper->indexOf(leftView), 1);
  db->setUndoRecording(true);
  db->setUndoMark();
  open(left, QeDb::kForWrite)->erase(true);
  EXPECT_EQ(helper->indexOf(leftView), -1);
  EXPECT_EQ(helper->numViews(), 2);
  EXPECT_EQ(device.numViews(), 2);
  db->undo();
  ASSERT_FALSE(left.isErased());
  EXPECT_EQ(helper->indexOf(leftView), 1);
  EXPECT_EQ(device.viewAt(1), leftView);
  EXPECT_EQ(shown(), "SLR");

  // A change of the viewport reaches its view.
  open(left, QeDb::kForWrite)->setViewHeight(40.0);
  EXPECT_NEAR(dynamic_cast<QeGsViewImpl*>(leftView)->fieldHeight(), 40.0, 1e-9);
}

TEST_F(LayoutHelper, DrawingViewportsFirstMovesThePaperBlockBehindEveryViewportView) {
  QeGsViewImpl* overall = helper->overallView();
  EXPECT_EQ(overall->drawables().size(), 1u);
  setFlags(kFlags | QePlotFlags::kDrawViewportsFirst);
  helper->update();
  QeGsViewImpl* last = helper->helperView();
  ASSERT_TRUE(last);
  EXPECT_EQ(helper->indexOf(last), helper->numViews() - 1);
  EXPECT_EQ(device.viewAt(device.numViews() - 1), last);
  EXPECT_TRUE(overall->drawables().empty());
  EXPECT_EQ(last->drawables().size(), 1u);
  EXPECT_EQ(viewOf(sheet), last);
  // A viewport added now goes before the helper view.
  db->setMAXACTVP(4);
  QeDbObjectId added;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    added = addViewport(paper.get(), QeGePoint3d(100, 120, 0), 30, 20);
  }
  helper->syncViewports();
  ASSERT_TRUE(viewOf(added));
  EXPECT_EQ(helper->indexOf(viewOf(added)), helper->numViews() - 2);
  EXPECT_EQ(helper->indexOf(last), helper->numViews() - 1);

  setFlags(kFlags);
  helper->update();
  EXPECT_EQ(helper->indexOf(last), -1);
  EXPECT_EQ(overall->drawables().size(), 1u);
  EXPECT_EQ(viewOf(sheet), overall);

  // Gone while the helper view draws the sheet: the sheet's viewport keeps
  // no view.
  setFlags(kFlags | QePlotFlags::kDrawViewportsFirst);
  helper->update();
  ASSERT_EQ(viewOf(sheet), helper->helperView());
  helper.reset();
  EXPECT_EQ(viewOf(sheet), nullptr);
}

// Through the interface both helpers share: a viewport view added for a new
// viewport, views placed again when the window changes size, another view
// made the sheet's, views erased by index with their records and links.
TEST_F(LayoutHelper, TheHelperInterfaceAddsPlacesAndErasesViewsWithTheirRecords) {
  QeGsLayoutHelper& common = *helper;
  EXPECT_EQ(common.underlyingDevice(), &device);
  EXPECT_EQ(common.gsModel(), &model);
  EXPECT_FALSE(common.isModelCompatible(&model));
  EXPECT_TRUE(device.isModelCompatible(&model));
  QeDbObjectId top;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    top = addViewport(paper.get(), QeGePoint3d(100, 120, 0), 40, 20);
  }
  // The helper made a view for it on hearing of it; one more is appended.
  const int views = helper->numViews();
  QeGsViewImpl* added = helper->addViewportView(open(top).get());
  ASSERT_TRUE(added);
  EXPECT_EQ(helper->indexOf(added), views);
  EXPECT_EQ(device.numViews(), views + 1);
  helper->update();
  const auto placed = [](QeGsViewImpl* view) {
    QeGePoint2d lo, hi;
    view->getViewportPoints(lo, hi);
    return std::to_string(std::lround(lo.x)) + "," + std::to_string(std::lround(lo.y)) + " " +
           std::to_string(std::lround(hi.x)) + "," + std::to_string(std::lround(hi.y));
  };
  // 80..120 x 110..130 on the sheet at 5 pixels a unit.
  EXPECT_EQ(placed(added), "400,550 600,650");

  // The window halves: the sheet's view is told, the viewports follow
  // without waiting for an update.
  helper->overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(500, 375));
  QeGsViewImpl* rightView = dynamic_cast<QeGsViewImpl*>(viewOf(right));
  const std::int32_t window[4] = {0, 0, 500, 375};
  common.onSize(window);
  QeGePoint2d lo, hi;
  rightView->getViewportPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint2d(325, 75), QeGeTolerance(1e-6, 1e-6))) << lo.x << " " << lo.y;
  EXPECT_TRUE(hi.isEqualTo(QeGePoint2d(425, 125), QeGeTolerance(1e-6, 1e-6))) << hi.x << " " << hi.y;
  // A window in doubles reaches the device rounded half away from zero and
  // held to the 32-bit range, and places the views the same way.
  const double fractional[4] = {-2.5, 2.5, 3e9, -3e9};
  helper->onSize(fractional);
  const double nearlyWindow[4] = {0.4, -0.4, 499.5, 374.6};
  common.onSize(nearlyWindow);
  using Sides = std::array<std::int32_t, 4>;
  EXPECT_EQ(device.sizes, (std::vector<Sides>{{0, 0, 500, 375}, {-3, 3, 2147483647, -2147483647 - 1}, {0, 0, 500, 375}}));
  rightView->getViewportPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint2d(325, 75), QeGeTolerance(1e-6, 1e-6))) << lo.x << " " << lo.y;

  // The second view becomes the sheet's: the update leaves it where it is
  // and shows it as a sheet.
  auto* second = dynamic_cast<QeGsViewImpl*>(helper->viewAt(1));
  QeGsViewImpl outsider;
  EXPECT_EQ(raisedCode([&] { helper->setOverallView(&outsider); }), eQeInvalidInput);
  helper->setOverallView(second);
  EXPECT_EQ(helper->overallView(), second);
  const std::string before = placed(second);
  helper->update();
  EXPECT_EQ(placed(second), before);
  EXPECT_EQ(helper->overallView()->displayFlagMode(), 1);
  helper->setOverallView(helper->viewAt(0));

  // Erased by index: the view, its record and its link go; the views after
  // it keep their own records.
  ASSERT_EQ(helper->viewAt(1), viewOf(left));
  EXPECT_FALSE(common.eraseView(7));
  EXPECT_TRUE(common.eraseView(1));
  EXPECT_EQ(helper->numViews(), views);
  EXPECT_EQ(device.numViews(), views);
  EXPECT_EQ(viewOf(left), nullptr);
  helper->overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 750));
  helper->update();
  EXPECT_EQ(placed(added), "400,550 600,650");
  EXPECT_EQ(helper->indexOf(viewOf(right)), 1);

  common.eraseAllViews();
  EXPECT_EQ(helper->numViews(), 0);
  EXPECT_EQ(device.numViews(), 0);
  EXPECT_EQ(common.activeView(), nullptr);
  EXPECT_EQ(viewOf(sheet), nullptr);
}

// A host that draws the sheet itself: the second view of the sheet follows
// the sheet's view and holds the paper-space block after every update, off
// the device, while the sheet's view still draws it.
TEST_F(LayoutHelper, AContextWhoseHostDrawsTheSheetGetsASecondViewHoldingThePaperBlock) {
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  helper->setUserContext(&context);
  helper->update();
  EXPECT_EQ(helper->helperView(), nullptr);
  context.setFlag(kQeGsContextHostDrawsSheet, true);
  helper->update();
  QeGsViewImpl* second = helper->helperView();
  ASSERT_TRUE(second);
  EXPECT_EQ(helper->indexOf(second), -1);
  EXPECT_EQ(second->drawables().size(), 1u);
  EXPECT_EQ(helper->overallView()->drawables().size(), 1u);
  helper->update();
  EXPECT_EQ(second->drawables().size(), 1u);
  QeGePoint2d lo, hi;
  second->getViewportPoints(lo, hi);
  EXPECT_TRUE(hi.isEqualTo(QeGePoint2d(1000, 750), QeGeTolerance(1e-6, 1e-6))) << hi.x << " " << hi.y;
  // Viewports first as well: the block leaves the sheet's view for it.
  setFlags(kFlags | QePlotFlags::kDrawViewportsFirst);
  helper->update();
  EXPECT_EQ(helper->helperView(), second);
  EXPECT_EQ(helper->indexOf(second), helper->numViews() - 1);
  EXPECT_EQ(second->drawables().size(), 1u);
  EXPECT_TRUE(helper->overallView()->drawables().empty());
  helper.reset();
}

TEST_F(LayoutHelper, DestroyingTheHelperUnlinksEveryViewportQuietly) {
  db->setUndoRecording(true);
  db->setUndoMark();
  open(right, QeDb::kForWrite)->erase(true);
  helper.reset();
  EXPECT_EQ(open(sheet)->gsView(), nullptr);
  EXPECT_EQ(open(left)->gsView(), nullptr);
  // Nothing hears the undo any more.
  db->undo();
  EXPECT_FALSE(right.isErased());
  EXPECT_EQ(open(right)->gsView(), nullptr);
}

TEST_F(LayoutHelper, AContextWhoseHostKeepsTheViewsMakesHelpersThatLinkNone) {
  helper.reset();
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  context.setFlag(kQeGsContextViewsUnlinked, true);
  EXPECT_FALSE(qegsLinksViews(&context));
  EXPECT_TRUE(qegsLinksViews(nullptr));
  helper = std::make_unique<QeGsPaperLayoutHelper>(&device, layoutId, &model);
  helper->setUserContext(&context);
  helper->setup();
  // The views are made, but no viewport learns its view.
  EXPECT_EQ(helper->numViews(), 3);
  EXPECT_EQ(open(sheet)->gsView(), nullptr);
  EXPECT_EQ(open(left)->gsView(), nullptr);
  // A new viewport gets no view of the helper's own.
  {
    QeSmartPtr<QeDbBlockTableRecord> paper = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    addViewport(paper.get(), QeGePoint3d(100, 100, 0), 10, 10);
  }
  db->setMAXACTVP(4);
  helper->update();
  EXPECT_EQ(helper->numViews(), 3);
  helper.reset();
}

TEST_F(LayoutHelper, TheVisibleViewportViewAtAPointBecomesActiveAndViewportsLearnTheirViewsAgain) {
  db->setMAXACTVP(3);
  helper->update();
  QeGsView* leftView = viewOf(left);
  QeGsView* rightView = viewOf(right);
  ASSERT_TRUE(leftView && rightView);
  // Left's frame lies at 200..300 x 175..225, right's at 650..850 x 150..250.
  const struct {
    QeGePoint2d point;
    bool found;
    QeGsView* active;
  } cases[] = {{{250, 200}, true, leftView}, {{700, 200}, true, rightView}, {{500, 500}, false, rightView}};
  for (const auto& c : cases) {
    EXPECT_EQ(helper->activateViewAtPoint(c.point), c.found) << c.point.x;
    EXPECT_EQ(helper->activeView(), c.active) << c.point.x;
  }
  // A hidden view is passed over.
  db->setMAXACTVP(2);
  helper->update();
  EXPECT_FALSE(helper->activateViewAtPoint(QeGePoint2d(700, 200)));
  EXPECT_TRUE(helper->makeViewActiveByViewportId(left));
  EXPECT_EQ(helper->activeView(), leftView);
  EXPECT_FALSE(helper->makeViewActiveByViewportId(QeDbObjectId()));
  QeGsViewImpl stranger;
  EXPECT_EQ(raisedCode([&] { helper->makeViewActive(&stranger); }), eQeInvalidInput);
  // Views lost by their viewports come back.
  open(left, QeDb::kForWrite)->setGsView(nullptr);
  helper->restoreViewLinks();
  EXPECT_EQ(viewOf(left), leftView);
  // Drawing viewports first, a point on the bare sheet finds the helper
  // view, which is the last.
  setFlags(kFlags | QePlotFlags::kDrawViewportsFirst);
  helper->update();
  EXPECT_TRUE(helper->activateViewAtPoint(QeGePoint2d(500, 500)));
  EXPECT_EQ(helper->activeView(), helper->helperView());
}

// The active view follows the layout's current viewport: at set-up, and
// whenever the layout names another; a view made for a viewport becomes
// active, but one the drawing's changes make leaves the active view as it
// was.
TEST_F(LayoutHelper, TheActiveViewFollowsTheLayoutsCurrentViewport) {
  db->setMAXACTVP(3);
  helper->update();
  QeGsView* sheetView = viewOf(sheet);
  QeGsView* leftView = viewOf(left);
  QeGsView* rightView = viewOf(right);
  ASSERT_TRUE(sheetView && leftView && rightView);
  EXPECT_EQ(qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForRead)->currentViewportId(), sheet);
  EXPECT_EQ(helper->activeView(), sheetView);
  auto makeCurrent = [&](const QeDbObjectId& id) {
    QeSmartPtr<QeDbLayout> layout = qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite);
    qedblayout::setCurrentViewport(layout.get(), id);
  };
  makeCurrent(right);
  EXPECT_EQ(helper->activeView(), rightView);
  // Another change of the layout leaves the view the caller chose.
  helper->makeViewActive(leftView);
  setFlags(kFlags);
  EXPECT_EQ(helper->activeView(), leftView);
  makeCurrent(sheet);
  EXPECT_EQ(helper->activeView(), sheetView);

  // A new viewport gets its view once a place is free; the active one
  // stays.
  QeDbObjectId top, bottom;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    top = addViewport(paper.get(), QeGePoint3d(100, 120, 0), 40, 20);
    bottom = addViewport(paper.get(), QeGePoint3d(100, 10, 0), 40, 10);
  }
  EXPECT_EQ(viewOf(top), nullptr);
  db->setMAXACTVP(5);
  ASSERT_TRUE(viewOf(top));
  ASSERT_TRUE(viewOf(bottom));
  EXPECT_EQ(helper->activeView(), sheetView);
  // Made through the helper, the view is the active one.
  helper->erase(viewOf(bottom));
  QeGsViewImpl* added = helper->addViewportView(open(bottom).get());
  EXPECT_EQ(helper->activeView(), added);
}

// The layout's viewports in their order take the MAXACTVP places: a
// viewport that becomes usable takes the place of the last view shown when
// every place is taken; one that is off gets a hidden view and leaves its
// place to the next; a view the viewport names as its own is taken rather
// than a new one made; the walk stops once every place is taken.
TEST_F(LayoutHelper, ViewportsTakeTheMaxactvpPlacesInTheLayoutsOrder) {
  helper.reset();
  // A caller's set-up made views for the sheet and the right viewport only.
  SizedDevice own;
  helper = createPaperLayoutHelper(&own, layoutId);
  for (const QeDbObjectId& id : {sheet, right}) {
    helper->add(helper->createView());
    helper->syncViewportRecord(helper->numViews() - 1, open(id).get());
  }
  helper->setDeviceAxes(false, false);
  helper->setOverallView(helper->viewAt(0));
  helper->overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 750));
  finishPaperLayoutSetup(*helper);
  EXPECT_EQ(shown(), "S-R");
  // The layout changes: the left viewport comes before the right one and
  // takes its place.
  qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForWrite)->setLimcheck(true);
  ASSERT_EQ(helper->numViews(), 3);
  EXPECT_EQ(helper->indexOf(viewOf(left)), 1);
  EXPECT_EQ(shown(), "SL-");

  db->setMAXACTVP(4);
  QeGsView* spare = helper->createView();
  helper->add(spare);
  // Each appended and closed in turn, as an edit does.
  auto append = [&](const QeGePoint3d& centre, double width, double height, bool on, QeGsView* view) {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    QeDbViewportPtr vp = QeDbViewport::createObject();
    vp->setCenterPoint(centre);
    vp->setWidth(width);
    vp->setHeight(height);
    vp->setViewHeight(height);
    if (!on) vp->setOff();
    if (view) vp->setGsView(view);
    return qedbblock::appendEntity(paper.get(), vp.get());
  };
  const QeDbObjectId off = append(QeGePoint3d(100, 120, 0), 40, 20, false, nullptr);
  const QeDbObjectId named = append(QeGePoint3d(100, 10, 0), 40, 10, true, spare);
  const QeDbObjectId late = append(QeGePoint3d(20, 120, 0), 10, 10, true, nullptr);
  QeGsView* offView = viewOf(off);
  ASSERT_TRUE(offView);
  EXPECT_FALSE(offView->isVisible());
  EXPECT_EQ(viewOf(named), spare);
  EXPECT_TRUE(spare->isVisible());
  EXPECT_EQ(viewOf(late), nullptr);
  EXPECT_EQ(helper->numViews(), 5);
  // The taken view was brought in step with its viewport: at its frame.
  helper->update();
  QeGePoint2d lo, hi;
  static_cast<QeGsViewImpl*>(spare)->getViewportPoints(lo, hi);
  EXPECT_TRUE(lo.isEqualTo(QeGePoint2d(400, 25)) && hi.isEqualTo(QeGePoint2d(600, 75)));
  // The viewport that was off is on: the late one still waits; a place
  // more, and it has its view.
  // Its view stands before the named one, which now has no place.
  open(off, QeDb::kForWrite)->setOn();
  EXPECT_TRUE(offView->isVisible());
  EXPECT_FALSE(spare->isVisible());
  EXPECT_EQ(viewOf(late), nullptr);
  db->setMAXACTVP(6);
  ASSERT_TRUE(viewOf(late));
  EXPECT_TRUE(viewOf(late)->isVisible());
  EXPECT_TRUE(spare->isVisible());
  helper.reset();
}

// The sheet's view encloses the viewport views, and each view names its
// viewport: on a device that culls, a viewport view culls inside what the
// sheet's view shows, so that what of its field lies off the sheet's
// window is culled too.
TEST_F(LayoutHelper, ViewportViewsCullInsideTheSheetsView) {
  helper.reset();
  const bool ownClasses = !qegsCurrentModule();
  if (ownClasses) qegsInitCullingVolumeClasses();
  {
    SizedDevice culling;
    culling.setDeviceFlags(QeGsBaseVectorizeDevice::kCullingVolume);
    QeGsPaperLayoutHelper made(&culling, layoutId, &model);
    made.setDeviceAxes(false, false);
    made.setup();
    made.overallView()->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(1000, 750));
    made.update();
    auto infoOf = [](QeGsView* view) {
      QeGsViewInfo info;
      static_cast<QeGsViewImpl*>(view)->getViewInfo(info);
      return info;
    };
    QeGsViewImpl* sheetView = made.overallView();
    auto* leftView = static_cast<QeGsViewImpl*>(viewOf(left));
    ASSERT_TRUE(leftView);
    EXPECT_EQ(infoOf(sheetView).flags, std::uint32_t(QeGsViewInfo::kEnclosing));
    EXPECT_EQ(QeDbObjectId(infoOf(sheetView).viewportObjectId), sheet);
    EXPECT_EQ(infoOf(leftView).flags, std::uint32_t(QeGsViewInfo::kEnclosed));
    EXPECT_EQ(QeDbObjectId(infoOf(leftView).viewportObjectId), left);
    EXPECT_EQ(culling.firstFlaggedView(), sheetView);
    // Left shows model space 40..60 x 35..45 at its frame on the sheet,
    // one to one.
    const QeGsCullingSphere offSheet(QeGePoint3d(42, 42, 0), 0.5), onSheet(QeGePoint3d(55, 42, 0), 0.5);
    ASSERT_TRUE(leftView->hasCullingVolume());
    EXPECT_TRUE(leftView->viewFlags() & QeGsViewImpl::kCullingCurrent);
    EXPECT_EQ(leftView->cullingClassify(offSheet), 2);
    EXPECT_EQ(leftView->cullingClassify(onSheet), 2);
    // The sheet's window narrowed to paper 50..150 x 37.5..112.5.
    sheetView->zoom(2.0);
    made.update();
    EXPECT_FALSE(leftView->viewFlags() & QeGsViewImpl::kCullingCurrent);
    EXPECT_EQ(leftView->cullingClassify(offSheet), 0);
    EXPECT_EQ(leftView->cullingClassify(onSheet), 2);
    for (int i = 0; i < made.numViews(); ++i) static_cast<QeGsViewImpl*>(made.viewAt(i))->eraseAll();
  }
  if (ownClasses) qegsUninitCullingVolumeClasses();
}

TEST_F(LayoutHelper, TheDrawingsChangesReachTheModelAndMaxactvpTheViews) {
  QeGsContainerNode* paperNode = QeGsContainerNode::cast(model.nodeFor(db->paperSpaceId()));
  ASSERT_TRUE(paperNode);
  const std::size_t before = paperNode->entities(source).size();
  QeDbObjectId circleId;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
    circle->setRadius(1.0);
    circleId = qedbblock::appendEntity(paper.get(), circle.get());
  }
  // The sheet's list is read again with the circle in it.
  EXPECT_EQ(paperNode->entities(source).size(), before + 1);
  ASSERT_TRUE(model.nodeFor(circleId));
  qedbTablesOpenAs<QeDbCircle>(circleId, QeDb::kForWrite)->erase(true);
  EXPECT_EQ(model.findNode(circleId), nullptr);
  EXPECT_EQ(paperNode->entities(source).size(), before);
  // MAXACTVP shows its views without waiting for an update.
  db->setMAXACTVP(3);
  EXPECT_EQ(shown(), "SLR");
  db->setMAXACTVP(2);
  EXPECT_EQ(shown(), "SL-");
}

TEST_F(LayoutHelper, ACallersSetUpMakesTheViewsBetweenCreatingTheHelperAndFinishingIt) {
  helper.reset();
  SizedDevice other;
  std::unique_ptr<QeGsPaperLayoutHelper> made = createPaperLayoutHelper(&other, layoutId);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->numViews(), 0);
  ASSERT_TRUE(made->gsModel());
  // The caller's views: the sheet's and the left viewport's.
  QeGsView* sheetView = made->createView();
  QeGsView* leftView = made->createView();
  made->add(sheetView);
  made->add(leftView);
  made->setOverallView(sheetView);
  made->syncViewportRecord(0, open(sheet).get());
  made->syncViewportRecord(1, open(left).get());
  EXPECT_EQ(raisedCode([&] { made->syncViewportRecord(2, open(right).get()); }), eQeInvalidInput);
  EXPECT_EQ(viewOf(left), nullptr);
  finishPaperLayoutSetup(*made);
  // Linked: each viewport knows its view, and hears of its changes.
  EXPECT_EQ(viewOf(sheet), sheetView);
  EXPECT_EQ(viewOf(left), leftView);
  EXPECT_EQ(made->currentViewportId(), qedbTablesOpenAs<QeDbLayout>(layoutId, QeDb::kForRead)->currentViewportId());
  open(left, QeDb::kForWrite)->setOff();
  EXPECT_FALSE(leftView->isVisible());
  // Which device (a helper is not one that vectorizes) and which id.
  EXPECT_EQ(raisedCode([&] { createPaperLayoutHelper(made.get(), layoutId); }), eQeInvalidInput);
  EXPECT_EQ(raisedCode([&] { createPaperLayoutHelper(&other, left); }), eQeNotThatKindOfClass);
}

TEST(LayoutHelperFile, ThreeViewportsOfADxfFileUnderMaxactvpTwo) {
  const std::string path = std::string(LUMETRA_SOURCE_DIR) + "/tests/graphics/db/three_viewports.dxf";
  QeDbDatabasePtr db(engineServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(db);
  ASSERT_EQ(db->getMAXACTVP(), 2);
  QeDbObjectId layoutId;
  std::vector<QeDbObjectId> viewports;
  {
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForRead);
    layoutId = qedbblock::layoutId(paper.get());
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(paper.get()); !it->done(); it->step())
      viewports.push_back(it->objectId());
  }
  ASSERT_EQ(viewports.size(), 3u);
  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  QeGsBaseVectorizeDevice device;
  QeGsPaperLayoutHelper helper(&device, layoutId, &model);
  helper.setup();
  auto viewOf = [&](const QeDbObjectId& id) { return qedbTablesOpenAs<QeDbViewport>(id, QeDb::kForRead)->gsView(); };
  auto shown = [&] {
    std::string out;
    for (const QeDbObjectId& id : viewports) {
      QeGsView* view = viewOf(id);
      out += view && view->isVisible() && helper.indexOf(view) >= 0 ? 'V' : '-';
    }
    return out;
  };
  // The sheet and one viewport (the sheet's block drawn last by a view of
  // its own: a new layout draws its viewports first).
  ASSERT_TRUE(helper.helperView());
  ASSERT_EQ(helper.numViews(), 4);
  EXPECT_EQ(shown(), "VV-");
  db->setMAXACTVP(3);
  helper.update();
  EXPECT_EQ(shown(), "VVV");
  // Erased, then undone: back at its index.
  QeGsView* second = viewOf(viewports[1]);
  const int index = helper.indexOf(second);
  ASSERT_GE(index, 1);
  db->setUndoRecording(true);
  db->setUndoMark();
  qedbTablesOpenAs<QeDbViewport>(viewports[1], QeDb::kForWrite)->erase(true);
  EXPECT_EQ(helper.indexOf(second), -1);
  db->undo();
  EXPECT_EQ(helper.indexOf(second), index);
  EXPECT_EQ(device.viewAt(index), second);
  EXPECT_EQ(shown(), "VVV");
  for (int i = 0; i < helper.numViews(); ++i) static_cast<QeGsViewImpl*>(helper.viewAt(i))->eraseAll();
}

TEST(SharedModel, HelpersOfOneDrawingShareOneModelThatGoesWithTheLastOrWithTheDrawing) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectId modelLayout, paperLayout;
  {
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForRead);
    modelLayout = qedbblock::layoutId(space.get());
    QeSmartPtr<QeDbBlockTableRecord> paper =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
    paperLayout = qedbblock::layoutId(paper.get());
    QeDbViewportPtr vp = QeDbViewport::createObject();
    vp->setCenterPoint(QeGePoint3d(100, 75, 0));
    vp->setWidth(200);
    vp->setHeight(150);
    vp->setViewHeight(150);
    qedbblock::appendEntity(paper.get(), vp.get());
  }
  QeGsBaseVectorizeDevice first, second;
  {
    QeGsModelLayoutHelper modelHelper(&first, modelLayout, nullptr);
    modelHelper.setup();
    QeGsPaperLayoutHelper paperHelper(&second, paperLayout, nullptr);
    paperHelper.setup();
    ASSERT_TRUE(modelHelper.model());
    EXPECT_EQ(modelHelper.model(), paperHelper.model());
    EXPECT_EQ(qegsSharedModelUsers(db.get()), 2);
  }
  EXPECT_EQ(qegsSharedModelUsers(db.get()), 0);
  // The drawing goes first: the helper's views let go of its model.
  auto helper = std::make_unique<QeGsPaperLayoutHelper>(&second, paperLayout, nullptr);
  helper->setup();
  QeDbDatabase* raw = db.get();
  EXPECT_EQ(qegsSharedModelUsers(raw), 1);
  db = QeDbDatabasePtr();
  EXPECT_EQ(qegsSharedModelUsers(raw), 0);
  EXPECT_EQ(helper->model(), nullptr);
  for (int i = 0; i < helper->numViews(); ++i)
    EXPECT_TRUE(dynamic_cast<QeGsViewImpl*>(helper->viewAt(i))->drawables().empty());
  helper.reset();
}

TEST(ModelLayoutHelper, ViewsFollowTheirViewportRecordsAndUnlinkWhenErased) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  QeGsDbDrawableSource source;
  QeGsBaseModel model{&source};
  QeGsBaseVectorizeDevice device;
  QeDbObjectId layoutId, recordId;
  std::size_t tableReactors = 0, recordReactors = 0;
  {
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForRead);
    layoutId = qedbblock::layoutId(space.get());
    QeDbObjectPtr table = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead, false);
    recordId = qedbViewportTableFindActiveRecordId(dynamic_cast<QeDbSymbolTable*>(table.get()));
    tableReactors = table->getTransientReactors().size();
    recordReactors = qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size();
  }
  ASSERT_FALSE(recordId.isNull());
  {
    QeGsModelLayoutHelper helper(&device, layoutId, &model);
    helper.setup();
    ASSERT_EQ(helper.numViews(), 1);
    auto* view = dynamic_cast<QeGsViewImpl*>(helper.viewAt(0));
    ASSERT_TRUE(view);
    EXPECT_EQ(helper.activeView(), view);
    ASSERT_EQ(view->drawables().size(), 1u);
    EXPECT_EQ(view->drawables()[0].persistentId.stub(), db->modelSpaceId().stub());
    const double field = view->fieldHeight();
    ASSERT_GT(field, 0.0);
    // A change of the record reaches the view: a view twice the size.
    {
      QeSmartPtr<QeDbViewportRecord> record = qedbTablesOpenAs<QeDbViewportRecord>(recordId, QeDb::kForWrite);
      record->viewInfoForWrite().viewHeight *= 2.0;
      record->viewportImpl()->viewWidth *= 2.0;
    }
    EXPECT_NEAR(view->fieldHeight(), 2.0 * field, 1e-9);
    view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(100, 100));
    EXPECT_TRUE(helper.activateViewAtPoint(QeGePoint2d(50, 50)));
    EXPECT_FALSE(helper.activateViewAtPoint(QeGePoint2d(150, 50)));
    view->hide();
    EXPECT_FALSE(helper.activateViewAtPoint(QeGePoint2d(50, 50)));
    EXPECT_TRUE(helper.makeViewActiveByViewportId(recordId));
    QeGsViewImpl stranger;
    EXPECT_EQ(raisedCode([&] { helper.makeViewActive(&stranger); }), eQeInvalidInput);
    // A change of the table that keeps the current record keeps the view.
    helper.viewportTableModified();
    EXPECT_EQ(helper.activeView(), view);
    helper.restoreViewLinks();
    EXPECT_EQ(qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size(), recordReactors + 1);
    // Lineweights: the pixel table of the host's scale while LWDISPLAY is
    // on, a scale of 0 once it goes off.
    db->setLWDISPLAY(true);
    helper.update();
    EXPECT_EQ(view->lineWeightTable(), qedbLineweightTable(0.55));
    db->setSysVar(QeString(u"LWDISPSCALE"), QeResBuf::newDouble(5001, 1.0).get());
    helper.update();
    EXPECT_EQ(view->lineWeightTable(), qedbLineweightTable(1.0));
    db->setLWDISPLAY(false);
    helper.update();
    EXPECT_TRUE(view->lineWeightTable().empty());
    EXPECT_EQ(view->lineWeightToDcScale(), 0.0);
    db->setSysVar(QeString(u"LWDISPSCALE"), QeResBuf::newDouble(5001, 0.55).get());
    EXPECT_TRUE(helper.erase(view));
    EXPECT_EQ(helper.numViews(), 0);
    EXPECT_EQ(device.numViews(), 0);
    EXPECT_EQ(helper.activeView(), nullptr);
    EXPECT_EQ(qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size(), recordReactors);
  }
  // The helper gone, nothing of it listens.
  QeDbObjectPtr table = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead, false);
  EXPECT_EQ(table->getTransientReactors().size(), tableReactors);
}

TEST(ModelLayoutHelper, ACallersViewIsLinkedToItsRecordWhenTheSetUpFinishes) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  QeGsBaseVectorizeDevice device;
  QeDbObjectId layoutId, recordId;
  {
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForRead);
    layoutId = qedbblock::layoutId(space.get());
    QeDbObjectPtr table = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead, false);
    recordId = qedbViewportTableFindActiveRecordId(dynamic_cast<QeDbSymbolTable*>(table.get()));
  }
  const std::size_t reactors = qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size();
  std::unique_ptr<QeGsModelLayoutHelper> helper = createModelLayoutHelper(&device, layoutId);
  EXPECT_EQ(helper->numViews(), 0);
  auto* view = dynamic_cast<QeGsViewImpl*>(helper->createView());
  ASSERT_TRUE(view);
  QeGsViewInfo info;
  view->getViewInfo(info);
  info.viewportObjectId = recordId;
  view->setViewInfo(info);
  helper->add(view);
  finishModelLayoutSetup(*helper);
  EXPECT_EQ(qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size(), reactors + 1);
  // The record's view reached it.
  const double field = view->fieldHeight();
  {
    QeSmartPtr<QeDbViewportRecord> record = qedbTablesOpenAs<QeDbViewportRecord>(recordId, QeDb::kForWrite);
    record->viewInfoForWrite().viewHeight *= 2.0;
    record->viewportImpl()->viewWidth *= 2.0;
  }
  EXPECT_NEAR(view->fieldHeight(), 2.0 * field, 1e-9);
  // Finishing twice links nothing twice.
  finishModelLayoutSetup(*helper);
  EXPECT_EQ(qedbTablesOpen(recordId, QeDb::kForRead, false)->getTransientReactors().size(), reactors + 1);
  EXPECT_EQ(raisedCode([&] { createModelLayoutHelper(helper.get(), layoutId); }), eQeInvalidInput);
}

TEST(ModelLayoutHelper, AViewKeepsTheBackgroundOfItsViewportRecord) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  ASSERT_GE(qegsObtainModule(), 1);
  QeGsDbDrawableSource source;
  QeGsBaseModel model{&source};
  QeGsBaseVectorizeDevice device;
  QeDbObjectId layoutId, recordId, backgroundId;
  {
    QeSmartPtr<QeDbBlockTableRecord> space =
        qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForRead);
    layoutId = qedbblock::layoutId(space.get());
    QeDbObjectPtr table = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead, false);
    recordId = qedbViewportTableFindActiveRecordId(dynamic_cast<QeDbSymbolTable*>(table.get()));
  }
  backgroundId = addSolidBackground(db.get(), 0xC2FF0000u);
  {
    QeGsModelLayoutHelper helper(&device, layoutId, &model);
    helper.setup();
    auto* view = dynamic_cast<QeGsViewImpl*>(helper.viewAt(0));
    ASSERT_TRUE(view && view->propertiesObject());
    EXPECT_TRUE(view->kind2Property().isNull());
    qedbTablesOpenAs<QeDbViewportRecord>(recordId, QeDb::kForWrite)->viewInfoForWrite().backgroundId = backgroundId;
    EXPECT_EQ(view->kind2Property().stub(), backgroundId.stub());
  }
  qegsReleaseModule();
}

TEST(LayoutLinks, AttachingNeedsAViewAndAViewportKind) {
  QeDbViewportPtr vp = QeDbViewport::createObject();
  EXPECT_EQ(raisedCode([&] { qedbAttachGsLinkReactor(nullptr, vp.get(), nullptr); }), eQeInvalidInput);
  QeGsViewImpl view;
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow(QeDb::kForWrite);
  EXPECT_EQ(raisedCode([&] { qedbAttachGsLinkReactor(&view, layer.get(), nullptr); }), eQeNotThatKindOfClass);
}

}  // namespace
