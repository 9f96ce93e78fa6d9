// The vectorizer bound to a view: the view-dependency bits of each query,
// fill by render mode, and the effective plot style.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGiVisualStyleDataContainer.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "graphics/gi/plot/QeGiPlotStyleData.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxSystemServices.h"
#include "tests/graphics/gs/gs_support.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"
#include "tests/GiModuleHold.h"

namespace {

using Bits = QeGiBaseVectorizerImpl;

// A layer the tests freeze in their views.
const QeOpaqueId kFrozen{reinterpret_cast<QeDbStub*>(0x40)};

TEST(VectorizerTest, EachQueryLeavesItsDependencyBit) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 4.0);
  view->setMode(QeGsViewImpl::kHiddenLine);
  view->freezeLayer(kFrozen);
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  EXPECT_EQ(vectorizer.viewDependencies(), 0u);
  double pixels[2];
  const QeGePoint3d origin;
  const struct {
    std::function<void()> ask;
    std::uint32_t bit;
  } cases[] = {
      {[&] { EXPECT_EQ(vectorizer.regenType(), 3); }, Bits::kRegenType},
      {[&] { EXPECT_TRUE(vectorizer.getCameraLocation().isEqualTo(QeGePoint3d(0, 0, 10))); }, Bits::kCameraLocation},
      {[&] { vectorizer.getCameraTarget(); }, Bits::kCameraTarget},
      {[&] { vectorizer.getCameraUpVector(); }, Bits::kCameraUpVector},
      {[&] { EXPECT_TRUE(vectorizer.viewDir().isCodirectionalTo(-QeGeVector3d::kZAxis)); }, Bits::kViewDirection},
      {[&] { vectorizer.getWorldToEyeTransform(); }, Bits::kEyeTransforms},
      {[&] { vectorizer.getNumPixelsInUnitSquare(origin, pixels); }, Bits::kRenderMode},
      {[&] { vectorizer.deviation(kQeGiMaxDevForBoundary, origin); }, Bits::kDeviation << 2},
      {[&] { vectorizer.getModelToWorldTransform(); }, Bits::kModelTransforms},
      {[&] {
         bool front, back;
         double f, b;
         EXPECT_FALSE(vectorizer.getFrontAndBackClipValues(front, back, f, b));
       },
       Bits::kClipValues},
      {[&] { EXPECT_FALSE(vectorizer.isLayerVisible(kFrozen)); }, Bits::kLayerInvisible},
  };
  for (const auto& c : cases) {
    vectorizer.clearViewDependencies();
    c.ask();
    EXPECT_EQ(vectorizer.viewDependencies(), c.bit);
  }
  // A visible layer takes the invisible-layer bit back; perspective-free
  // views apply no perspective.
  EXPECT_TRUE(vectorizer.isLayerVisible(QeOpaqueId()));
  EXPECT_EQ(vectorizer.viewDependencies() & Bits::kLayerInvisible, 0u);
  QeGePoint3d point(1, 1, 1);
  vectorizer.clearViewDependencies();
  EXPECT_FALSE(vectorizer.doPerspective(point));
  EXPECT_FALSE(vectorizer.doInversePerspective(point));
  EXPECT_EQ(vectorizer.viewDependencies(), 0u);
  // In perspective a point taken there and back is where it was.
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0,
                QeGsView::kPerspective);
  for (const QeGePoint3d& at : {QeGePoint3d(1, 2, -3), QeGePoint3d(-0.5, 0.25, 2)}) {
    QeGePoint3d moved = at;
    ASSERT_TRUE(vectorizer.doPerspective(moved));
    EXPECT_FALSE(moved.isEqualTo(at));
    ASSERT_TRUE(vectorizer.doInversePerspective(moved));
    EXPECT_TRUE(moved.isEqualTo(at, QeGeTolerance(1e-9, 1e-9))) << moved.x << "," << moved.y << "," << moved.z;
  }
  EXPECT_EQ(vectorizer.viewDependencies(), Bits::kPerspectivePoint);
  vectorizer.setView(view);
  EXPECT_EQ(vectorizer.viewDependencies(), 0u);
}

// In perspective the pixel density hangs on the eye transforms too; the
// linetype generation value is 0.3 over the larger density at the origin.
TEST(VectorizerTest, DensityAndGenerationQueriesLeaveTheirBitsInEitherProjection) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  double pixels[2];
  const QeGePoint3d origin;
  constexpr auto kParallel = QeGsView::kParallel;
  constexpr auto kPerspective = QeGsView::kPerspective;
  const struct {
    const char* what;
    QeGsView::Projection projection;
    double field;
    std::function<void()> ask;
    std::uint32_t bits;
  } cases[] = {
      {"viewport object", kParallel, 4, [&] { EXPECT_TRUE(vectorizer.viewportObjectId().isNull()); },
       Bits::kViewportObjectId},
      {"viewport object, perspective", kPerspective, 4, [&] { vectorizer.viewportObjectId(); },
       Bits::kViewportObjectId},
      {"render mode, perspective", kPerspective, 4, [&] { EXPECT_EQ(vectorizer.renderMode(), 0); }, Bits::kRenderMode},
      {"density", kParallel, 4, [&] { vectorizer.getNumPixelsInUnitSquare(origin, pixels); }, Bits::kRenderMode},
      {"density, perspective", kPerspective, 4, [&] { vectorizer.getNumPixelsInUnitSquare(origin, pixels); },
       Bits::kRenderMode | Bits::kEyeTransforms},
      {"generation, 250 pixels a unit", kParallel, 4,
       [&] { EXPECT_DOUBLE_EQ(vectorizer.lineTypeGenerationValue(), 0.3 / 250.0); }, Bits::kRenderMode},
      {"generation, 125 pixels a unit", kParallel, 8,
       [&] { EXPECT_DOUBLE_EQ(vectorizer.lineTypeGenerationValue(), 0.3 / 125.0); }, Bits::kRenderMode},
      {"generation, perspective", kPerspective, 4, [&] { EXPECT_GT(vectorizer.lineTypeGenerationValue(), 0.0); },
       Bits::kRenderMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, c.field, c.field, c.projection);
    vectorizer.clearViewDependencies();
    c.ask();
    EXPECT_EQ(vectorizer.viewDependencies(), c.bits);
  }
}

// Before a view is bound the vectorizer answers as a 2D pass with no view
// would: identity world-to-eye, the dummy camera, nothing clipped.
TEST(VectorizerTest, AnUnboundVectorizerAnswersEveryViewportQuery) {
  const GiModuleHold module;
  QeGiBaseVectorizerImpl vectorizer;
  ASSERT_EQ(vectorizer.view(), nullptr);
  const QeGePoint3d origin;
  const struct {
    const char* query;
    std::function<void()> ask;
  } cases[] = {
      {"renderMode", [&] { EXPECT_EQ(vectorizer.renderMode(), QeGsViewImpl::k2DOptimized); }},
      {"regenType", [&] { EXPECT_EQ(vectorizer.regenType(), kQeGiStandardDisplay); }},
      {"deviation", [&] { EXPECT_EQ(vectorizer.deviation(kQeGiMaxDevForBoundary, origin), 0.0); }},
      {"isPerspective", [&] { EXPECT_FALSE(vectorizer.isPerspective()); }},
      {"doPerspective",
       [&] {
         QeGePoint3d point(1, 2, 3);
         EXPECT_FALSE(vectorizer.doPerspective(point));
         EXPECT_TRUE(point.isEqualTo(QeGePoint3d(1, 2, 3)));
       }},
      {"worldToEye", [&] { EXPECT_EQ(vectorizer.getWorldToEyeTransform(), QeGeMatrix3d::kIdentity); }},
      {"eyeToWorld", [&] { EXPECT_EQ(vectorizer.getEyeToWorldTransform(), QeGeMatrix3d::kIdentity); }},
      {"modelToEye", [&] { EXPECT_EQ(vectorizer.getModelToEyeTransform(), QeGeMatrix3d::kIdentity); }},
      {"eyeToModel", [&] { EXPECT_EQ(vectorizer.getEyeToModelTransform(), QeGeMatrix3d::kIdentity); }},
      {"cameraLocation", [&] { EXPECT_TRUE(vectorizer.getCameraLocation().isEqualTo(QeGePoint3d(0, 0, 0))); }},
      {"cameraTarget", [&] { EXPECT_TRUE(vectorizer.getCameraTarget().isEqualTo(QeGePoint3d(0, 0, 1))); }},
      {"cameraUpVector", [&] { EXPECT_TRUE(vectorizer.getCameraUpVector().isEqualTo(QeGeVector3d::kYAxis)); }},
      {"viewDir", [&] { EXPECT_TRUE(vectorizer.viewDir().isEqualTo(QeGeVector3d::kZAxis)); }},
      {"pixelsInUnitSquare",
       [&] {
         double pixels[2] = {-1, -1};
         vectorizer.getNumPixelsInUnitSquare(origin, pixels);
         EXPECT_EQ(pixels[0], 0.0);
         EXPECT_EQ(pixels[1], 0.0);
       }},
      {"viewportDcCorners",
       [&] {
         QeGePoint2d lowerLeft(-1, -1), upperRight(-1, -1);
         vectorizer.getViewportDcCorners(lowerLeft, upperRight);
         EXPECT_TRUE(lowerLeft.isEqualTo(QeGePoint2d(0, 0)));
         EXPECT_TRUE(upperRight.isEqualTo(QeGePoint2d(100, 100)));
       }},
      {"frontAndBackClipValues",
       [&] {
         bool front = true, back = true;
         double f = -1, b = -1;
         EXPECT_FALSE(vectorizer.getFrontAndBackClipValues(front, back, f, b));
         EXPECT_FALSE(front);
         EXPECT_FALSE(back);
         EXPECT_EQ(f, 0.0);
         EXPECT_EQ(b, 0.0);
       }},
      {"lineTypeScaleMultiplier", [&] { EXPECT_EQ(vectorizer.lineTypeScaleMultiplier(), 1.0); }},
      {"lineTypeGenerationValue", [&] { EXPECT_EQ(vectorizer.lineTypeGenerationValue(), 1.0); }},
      {"viewportObjectId", [&] { EXPECT_TRUE(vectorizer.viewportObjectId().isNull()); }},
      {"contextualColors", [&] { EXPECT_EQ(vectorizer.contextualColors(), nullptr); }},
      {"viewportId", [&] { EXPECT_EQ(vectorizer.viewportId(), 0xFFFFFFFFu); }},
      {"windowId", [&] { EXPECT_EQ(vectorizer.windowId(), 0xFFFFu); }},
      {"isViewIndexValid", [&] { EXPECT_FALSE(vectorizer.viewportDraw().isViewIndexValid(0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    c.ask();
  }
}

// A view's place on its device: its index, and which indexes the
// device's views hold now; asking leaves no dependency.
TEST(VectorizerTest, TheViewsIndexAndTheIndexesItsDeviceHolds) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* first = static_cast<QeGsViewImpl*>(device.createView());
  auto* second = static_cast<QeGsViewImpl*>(device.createView());
  (void)first;
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(second);
  EXPECT_EQ(vectorizer.viewportId(), 1u);
  EXPECT_EQ(vectorizer.windowId(), 1u);
  const struct {
    std::int32_t index;
    bool valid;
  } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(vectorizer.viewportDraw().isViewIndexValid(c.index), c.valid) << c.index;
  EXPECT_EQ(vectorizer.viewDependencies(), 0u);
}

// A drawable that holds only the viewport of its draw reaches the view's
// perspective, its window and its frozen layers; a draw without a view
// answers as the dummy viewport does.
TEST(VectorizerTest, TheViewportOfADrawAnswersThePerspectiveWindowAndLayerQueries) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  device.createView();
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0,
                QeGsView::kPerspective);
  view->freezeLayer(kFrozen);
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  const QeGiViewport& bound = vectorizer.viewportDraw().viewport();
  const QeGePoint3d at(1, 2, -3);
  QeGePoint3d viaView = at, viaViewport = at;
  ASSERT_TRUE(view->perspectivePoint(viaView));
  ASSERT_TRUE(bound.doPerspective(viaViewport));
  EXPECT_TRUE(viaViewport.isEqualTo(viaView)) << viaViewport.x << "," << viaViewport.y << "," << viaViewport.z;
  ASSERT_TRUE(bound.doInversePerspective(viaViewport));
  EXPECT_TRUE(viaViewport.isEqualTo(at, QeGeTolerance(1e-9, 1e-9)));
  EXPECT_EQ(bound.windowId(), 1u);
  EXPECT_FALSE(bound.isLayerVisible(kFrozen));
  EXPECT_TRUE(bound.isLayerVisible(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x80))));
  // What a view-scaled line-style component is laid to.
  view->setLineTypeScale2(4.0);
  EXPECT_EQ(bound.lineTypeScale2(), 4.0);
  QeGePoint2d lowerLeft, upperRight;
  view->getViewportPoints(lowerLeft, upperRight);
  ASSERT_GT(upperRight.x - lowerLeft.x, 0.0);
  EXPECT_DOUBLE_EQ(bound.fieldWidthPerViewportWidth(), view->fieldWidth() / (upperRight.x - lowerLeft.x));
  EXPECT_EQ(vectorizer.viewDependencies(), Bits::kPerspectivePoint);

  QeGiBaseVectorizerImpl unbound;
  const QeGiViewport& none = unbound.viewportDraw().viewport();
  QeGePoint3d untouched = at;
  EXPECT_FALSE(none.doPerspective(untouched));
  EXPECT_FALSE(none.doInversePerspective(untouched));
  EXPECT_TRUE(untouched.isEqualTo(at));
  EXPECT_EQ(none.windowId(), 0xFFFFFFFFu);
  EXPECT_TRUE(none.isLayerVisible(kFrozen));
  EXPECT_EQ(none.lineTypeScale2(), 1.0);
  EXPECT_EQ(none.fieldWidthPerViewportWidth(), 1.0);
}

// The clip values are the view's; asking hangs the drawing on them whether
// or not a clip is on.
TEST(VectorizerTest, FrontAndBackClipValuesAreTheViews) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setFrontClip(2.5);
  view->setBackClip(-4.0);
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  const struct {
    bool front, back;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    view->setEnableFrontClip(c.front);
    view->setEnableBackClip(c.back);
    vectorizer.clearViewDependencies();
    bool front = !c.front, back = !c.back;
    double frontDistance = 0.0, backDistance = 0.0;
    EXPECT_EQ(vectorizer.getFrontAndBackClipValues(front, back, frontDistance, backDistance), c.front || c.back)
        << c.front << c.back;
    EXPECT_EQ(front, c.front);
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(frontDistance, 2.5);
    EXPECT_EQ(backDistance, -4.0);
    EXPECT_EQ(vectorizer.viewDependencies(), Bits::kClipValues);
  }
}

// Draw flag 0x2 keeps the model transforms out of the view dependencies.
TEST(VectorizerTest, ADrawFlagKeepsModelTransformsOutOfTheDependencies) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  for (const std::uint32_t flags : {0u, Bits::kDrawFlagNoTransformDependency}) {
    vectorizer.setDrawFlags(flags);
    const std::uint32_t expected = flags ? 0u : Bits::kModelTransforms;
    vectorizer.clearViewDependencies();
    vectorizer.getModelToWorldTransform();
    EXPECT_EQ(vectorizer.viewDependencies(), expected) << flags;
    vectorizer.clearViewDependencies();
    vectorizer.getWorldToModelTransform();
    EXPECT_EQ(vectorizer.viewDependencies(), expected) << flags;
  }
}

// Line weights in device units go by the view's scale while the view draws
// them by it; a table of pixel widths, or no view, gives none.
TEST(VectorizerTest, TheLineweightDisplayScaleIsTheViewsWhileItHasNoTable) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  QeGiBaseVectorizerImpl vectorizer;
  EXPECT_EQ(vectorizer.lineweightDisplayScale(), 0.0);
  vectorizer.setView(view);
  view->setLineWeightToDcScale(0.25);
  EXPECT_EQ(vectorizer.lineweightDisplayScale(), 0.25);
  const std::uint8_t pixels[] = {1, 2, 3};
  view->setLineWeightEnum(3, pixels);
  EXPECT_EQ(vectorizer.lineweightDisplayScale(), 0.0);
  // The replays of the view ask the same.
  QeGsReplayContext replay(vectorizer);
  view->setLineWeightToDcScale(0.5);
  EXPECT_EQ(static_cast<const QeGiConveyorContext&>(replay).lineweightDisplayScale(), 0.5);
}

// In 2D a fill follows its plane: a plane set, changed or dropped after the
// traits were resolved is resolved again.
TEST(VectorizerTest, AFillPlaneChangeResolvesTheFillAgain) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 4.0);
  view->setMode(QeGsViewImpl::k2DOptimized);
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  vectorizer.setFillType(1);
  ASSERT_EQ(vectorizer.effectiveTraits().fillType, 1);
  const QeGeVector3d edgeOn = QeGeVector3d::kXAxis, facing = QeGeVector3d::kZAxis;
  const struct {
    const char* what;
    const QeGeVector3d* plane;
    std::int32_t fill;
  } steps[] = {
      {"a plane seen edge-on", &edgeOn, 2},
      {"one facing the viewer", &facing, 1},
      {"edge-on again", &edgeOn, 2},
      {"none", nullptr, 1},
  };
  for (const auto& step : steps) {
    vectorizer.setFillPlane(step.plane);
    EXPECT_EQ(vectorizer.effectiveTraits().fillType, step.fill) << step.what;
  }
}

TEST(VectorizerTest, FillFollowsTheRenderModeAndUnsetColoursResolve) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  const QeGiDrawable drawable;
  for (int mode : {0, 1, 2, 3, 6}) {
    view->setMode(mode);
    vectorizer.setAttributesOf(&drawable);
    EXPECT_EQ(vectorizer.fillType(), mode >= 2 ? 1 : 2) << mode;
  }
  QeGiSubEntityTraitsData traits;
  traits.color = QeEntityColor(0xC4000001u);
  view->setMode(0);
  vectorizer.affectTraits(nullptr, traits);
  EXPECT_EQ(traits.color.rawColor(), 0xC2000000u | PaletteRGB(1));
  traits.color = QeEntityColor(0xC4000001u);
  view->setMode(3);
  vectorizer.affectTraits(nullptr, traits);
  EXPECT_EQ(traits.color.colorMethod(), 0xC5);
}

TEST(VectorizerTest, EffectivePlotStyle) {
  const std::vector<std::uint32_t> white = {0xFFFFFF, 0xFF0000, 0x00FF00, 0, 0, 0, 0, 0xFFFFFF};
  const std::vector<std::uint32_t> black = {0x000000, 0xFF0000, 0x00FF00, 0, 0, 0, 0, 0xFFFFFF};
  QeGiSubEntityTraitsData traits;
  traits.color = QeEntityColor(0xC3000001u);
  traits.lineWeight = 35;
  traits.fillType = 1;
  struct Case {
    const char* what;
    std::uint32_t color;
    std::uint16_t flags;
    std::uint16_t screening;
    const std::vector<std::uint32_t>* palette;
    std::uint32_t expected;
  } cases[] = {
      {"object colour through the palette", QeGsPlotStyleData::kObjectColor, 0, 100, &white, 0xFF0000},
      {"the background's own colour inverted", 0xC3000007u, 0, 100, &white, 0x000000},
      {"on black", 0xC3000003u, 0, 100, &black, 0xFFFFFF},
      {"screened half way to white", 0xC2000000u, 0, 50, &white, 0x808080},
      {"screened away", 0xC2123456u, 0, 0, &black, 0x000000},
      {"grayscale", 0xC2FF0000u, QeGsPlotStyleData::kGrayscale, 100, &white, 0x4C4C4C},
  };
  for (const Case& c : cases) {
    QeGsPlotStyleData style;
    style.color = QeEntityColor(c.color);
    style.flags = c.flags;
    style.values[QeGsPlotStyleData::kScreening] = c.screening;
    const QeGsPlotStyleData result = qegsEffectivePlotStyle(style, traits, *c.palette);
    EXPECT_EQ(result.color.rawColor() & 0xFFFFFF, c.expected) << c.what;
    EXPECT_EQ((result.flags & QeGsPlotStyleData::kNotWhite) != 0, c.expected != 0xFFFFFF) << c.what;
    EXPECT_DOUBLE_EQ(result.lineweight, 0.35) << c.what;
    EXPECT_EQ(result.values[QeGsPlotStyleData::kFillStyle], QeGsPlotStyleData::kSolidFill) << c.what;
  }
  traits.fillType = 2;
  QeGsPlotStyleData solid;
  solid.values[QeGsPlotStyleData::kFillStyle] = QeGsPlotStyleData::kSolidFill;
  solid.lineweight = 0.5;
  const QeGsPlotStyleData unfilled = qegsEffectivePlotStyle(solid, traits, white);
  EXPECT_EQ(unfilled.values[QeGsPlotStyleData::kFillStyle], QeGsPlotStyleData::kObjectFill);
  EXPECT_DOUBLE_EQ(unfilled.lineweight, 0.5);
  EXPECT_THROW(qegsEffectivePlotStyle(solid, traits, {}), QeError_InvalidIndex);
  solid.color = QeEntityColor(0xC3000009u);
  EXPECT_THROW(qegsEffectivePlotStyle(solid, traits, white), QeError_InvalidIndex);
}

}  // namespace

namespace {

// A drawing context whose table answers its lookups with the key as
// screening, counting them.
class Table : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  std::int32_t plotStyleType() const override { return type; }
  void plotStyleByIndex(std::int32_t index, QeGiPlotStyleData& data) const override {
    ++lookups;
    data.screening = index;
    data.grayscale = true;
    data.linetype = linetype;
  }
  void plotStyleByName(const QeOpaqueId& id, QeGiPlotStyleData& data) const override {
    ++lookups;
    data.screening = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
  }
  std::int32_t type = 1;
  std::int32_t linetype = 31;
  mutable int lookups = 0;
};

class TableVectorizer : public QeGiBaseVectorizerImpl {
public:
  TableVectorizer() { setContext(&table); }
  Table table;
};

TEST(VectorizerTest, PlotStylesAreLookedUpOncePerKey) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  TableVectorizer vectorizer;
  vectorizer.setView(view);
  // By colour: palette colours only, each new index once.
  vectorizer.setColor(5);
  EXPECT_EQ(vectorizer.plotStyle().values[QeGsPlotStyleData::kScreening], 5);
  EXPECT_EQ(vectorizer.plotStyle().flags, QeGsPlotStyleData::kGrayscale);
  vectorizer.setColor(6);
  vectorizer.plotStyle();
  vectorizer.plotStyle();
  EXPECT_EQ(vectorizer.table.lookups, 2);
  vectorizer.setTrueColor(QeEntityColor(0xC2102030u));
  EXPECT_EQ(vectorizer.plotStyle().values[QeGsPlotStyleData::kScreening], 100);
  // Shaded modes keep what was found.
  vectorizer.setColor(7);
  vectorizer.plotStyle();
  view->setMode(QeGsViewImpl::kFlatShaded);
  vectorizer.setColor(8);
  EXPECT_EQ(vectorizer.plotStyle().values[QeGsPlotStyleData::kScreening], 7);
  view->setMode(QeGsViewImpl::k2DOptimized);
  // Draw flag 0x80 plots without a style.
  vectorizer.setDrawFlags(0x80);
  EXPECT_EQ(vectorizer.plotStyle().values[QeGsPlotStyleData::kScreening], 100);
  // By name; a new view forgets the keys.
  vectorizer.setDrawFlags(0);
  vectorizer.table.type = 2;
  vectorizer.setPlotStyleName(2, QeOpaqueId(reinterpret_cast<QeDbStub*>(40)));
  const int before = vectorizer.table.lookups;
  EXPECT_EQ(vectorizer.plotStyle().values[QeGsPlotStyleData::kScreening], 40);
  vectorizer.plotStyle();
  EXPECT_EQ(vectorizer.table.lookups, before + 1);
  vectorizer.setView(view);
  vectorizer.plotStyle();
  EXPECT_EQ(vectorizer.table.lookups, before + 2);
  // Against the device's palette, red screened to 40 on white; no palette
  // raises eQeInvalidIndex.
  vectorizer.setTrueColor(QeEntityColor(0xC2FF0000u));
  EXPECT_EQ(raisedCode([&] { vectorizer.effectivePlotStyle(); }), 28);
  device.palette() = {0xFFFFFFu};
  const QeGsPlotStyleData drawn = vectorizer.effectivePlotStyle();
  EXPECT_EQ(drawn.color.rawColor() & 0xFFFFFFu, 0xFF9999u);
  EXPECT_TRUE(drawn.flags & QeGsPlotStyleData::kNotWhite);
}

// The linetypes a source answers for: 0x10 ByBlock, 0x20 ByLayer, 0x30
// continuous; any other a dash and a gap of half a unit, 0x50 drawn at the
// view's second linetype scale.
class AnsweringLinetypes : public QeGiLinetypeSource {
public:
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
    const auto key = reinterpret_cast<std::uintptr_t>(id.stub());
    if (key == 0) return false;
    switch (key) {
    case 0x10: flags = kQeGiLinetypeByBlock; return true;
    case 0x20: flags = kQeGiLinetypeByLayer; return true;
    case 0x30: flags = kQeGiLinetypeContinuous; return true;
    case 0x50: flags = QeGiBaseVectorizerImpl::kAnswerSecondScale; break;
    default: flags = 0;
    }
    QeLinetypeDash dash, gap;
    dash.length = 0.5;
    gap.length = -0.5;
    pattern.appendDash(dash);
    pattern.appendDash(gap);
    return true;
  }
  bool textStyle(const QeOpaqueId&, QeGiTextStyle&) override { return false; }
};

class LayeredVectorizer : public TableVectorizer {
public:
  bool readLayerTraits(const QeOpaqueId&, QeGiLayerTraitsData& data) override {
    data.lineType = layerLinetype;
    return true;
  }
  QeOpaqueId layerLinetype;
};

QeOpaqueId linetypeId(std::uintptr_t key) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(key)); }

// The graphics module while it lives: transforms that only move need its
// classes.
struct RunningModule {
  RunningModule() { EXPECT_EQ(qegiObtainModule(), 1); }
  ~RunningModule() { EXPECT_EQ(qegiReleaseModule(), 0); }
};

// A vectorizer bound to a 4 by 3 view of a 400 by 300 device, its
// linetypes decided by a redirector over the answering linetypes, while
// the graphics module runs.
class RedirectedVectorizer : public ::testing::Test {
protected:
  RedirectedVectorizer() {
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
    redirector->setLinetypeSource(&source);
    vectorizer.setLinetypeRedirector(redirector.get());
    vectorizer.setView(view);
  }
  RunningModule module;
  QeGsRecordingDevice device{400.0, 300.0};
  QeGsViewImpl* view = static_cast<QeGsViewImpl*>(device.createView());
  AnsweringLinetypes source;
  QeGiLinetypeRedirPtr redirector = QeRxObjectImpl<QeGiLinetypeRedirImpl>::createObject();
  LayeredVectorizer vectorizer;
};

TEST_F(RedirectedVectorizer, ThePassHandsTheRedirectorItsMatrixAndItDecidesEachLinetype) {
  vectorizer.beginViewVectorization();
  EXPECT_TRUE(vectorizer.flags() & Bits::kContinuousLinetype);
  EXPECT_TRUE(redirector->modelToWorldTransform().isEqualTo(QeGeMatrix3d()));

  // Each push and pop hands the model-to-world matrix on.
  QeGeMatrix3d moved;
  moved.setTranslation(QeGeVector3d(3, 4, 0));
  QeGeMatrix3d scaled = QeGeMatrix3d::scaling(2.0);
  vectorizer.pushModelTransform(moved);
  EXPECT_TRUE(redirector->modelToWorldTransform().isEqualTo(moved));
  vectorizer.pushModelTransform(scaled);
  EXPECT_TRUE(redirector->modelToWorldTransform().isEqualTo(moved * scaled));
  vectorizer.popModelTransform();
  vectorizer.popModelTransform();
  EXPECT_TRUE(redirector->modelToWorldTransform().isEqualTo(QeGeMatrix3d()));

  const QeOpaqueId none;
  const struct {
    const char* what;
    std::uintptr_t linetype, parent, layer;
    double scale;
    QeOpaqueId drawn;
    bool continuous;
  } cases[] = {
      {"a dash", 0x40, 0, 0, 1.0, linetypeId(0x40), false},
      {"continuous", 0x30, 0, 0, 1.0, none, true},
      {"no linetype scale", 0x40, 0, 0, 0.0, none, true},
      {"ByBlock takes the parent's", 0x10, 0x41, 0, 1.0, linetypeId(0x41), false},
      {"ByBlock without a parent", 0x10, 0, 0, 1.0, none, true},
      {"ByLayer takes the layer's", 0x20, 0, 0x42, 1.0, linetypeId(0x42), false},
      {"ByLayer of a continuous layer", 0x20, 0, 0x30, 1.0, linetypeId(0x30), true},
  };
  for (const auto& c : cases) {
    vectorizer.layerLinetype = linetypeId(c.layer);
    QeGiSubEntityTraitsData parent;
    parent.lineType = linetypeId(c.parent);
    QeGiSubEntityTraitsData traits;
    traits.lineType = linetypeId(c.linetype);
    traits.lineTypeScale = c.scale;
    vectorizer.clearViewDependencies();
    vectorizer.affectTraits(c.parent ? &parent : nullptr, traits);
    EXPECT_EQ(traits.lineType.stub(), c.drawn.stub()) << c.what;
    EXPECT_EQ((vectorizer.flags() & Bits::kContinuousLinetype) != 0, c.continuous) << c.what;
    EXPECT_EQ((vectorizer.viewDependencies() & Bits::kLinetypeApplied) != 0, !c.continuous) << c.what;
  }
  vectorizer.endViewVectorization();

  // Plot styles on with the context's type; their linetypes with the
  // device's flag.
  for (const std::int32_t type : {0, 1}) {
    for (const bool linetypes : {false, true}) {
      vectorizer.table.type = type;
      device.setDeviceFlags(linetypes ? QeGsBaseVectorizeDevice::kPlotStyleLinetypes : 0u);
      vectorizer.beginViewVectorization();
      EXPECT_EQ((vectorizer.flags() & Bits::kPlotStylesOn) != 0, type != 0);
      EXPECT_EQ((vectorizer.flags() & Bits::kPlotStyleLinetypes) != 0, linetypes);
      vectorizer.endViewVectorization();
    }
  }
}

// The points of every polyline and polygon that reach it.
class PointsOut : public QeGiGeometrySimplifier {
public:
  PointsOut() { setDeviation(std::vector<double>(5, 0.01)); }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override { lines.emplace_back(points, points + count); }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) override {
    lines.emplace_back(points, points + count);
  }
  std::vector<std::vector<QeGePoint3d>> lines;
};

// What a pass asks of the linetype redirector, in order.
class WatchedRedirector : public QeGiLinetypeRedirImpl {
public:
  void setConveyorContext(QeGiConveyorContext* context) override {
    calls.push_back(context ? "take" : "take none");
    QeGiLinetypeRedirImpl::setConveyorContext(context);
  }
  void releaseConveyorContext() override {
    calls.push_back("release");
    QeGiLinetypeRedirImpl::releaseConveyorContext();
  }
  void setDeviation(const QeGiDeviation* deviation) override {
    if (!m_refreshing) calls.push_back("deviation face");
    face = deviation;
    QeGiLinetypeRedirImpl::setDeviation(deviation);
  }
  void setDeviationValues(const std::vector<double>& given) override {
    if (!m_refreshing) calls.push_back("deviation values");
    values = given;
    QeGiLinetypeRedirImpl::setDeviationValues(given);
  }
  void refresh() override {
    calls.push_back("refresh");
    m_refreshing = true;
    QeGiLinetypeRedirImpl::refresh();
    m_refreshing = false;
  }
  std::vector<std::string> calls;
  std::vector<double> values;
  const QeGiDeviation* face = nullptr;

private:
  bool m_refreshing = false;
};

// A pass hands the redirector the vectorizer as its draw context before
// anything else, then the deviations: a parallel view's five fixed ones,
// after which the redirector refreshes (reads its linetypes anew); a view
// in perspective the vectorizer's deviation face, asked where it draws.
// The end of the pass takes the context back.
TEST_F(RedirectedVectorizer, APassLendsTheRedirectorItsContextAndRefreshesItsDeviations) {
  QeSmartPtr<WatchedRedirector> watched = QeRxObjectImpl<WatchedRedirector>::createObject();
  watched->setLinetypeSource(&source);
  vectorizer.setLinetypeRedirector(watched.get());
  for (const bool perspective : {false, true}) {
    SCOPED_TRACE(perspective);
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0,
                  perspective ? QeGsView::kPerspective : QeGsView::kParallel);
    watched->calls.clear();
    watched->face = nullptr;
    vectorizer.beginViewVectorization();
    EXPECT_EQ(watched->drawContext(), static_cast<QeGiConveyorContext*>(&vectorizer));
    if (perspective) {
      EXPECT_EQ(watched->calls, (std::vector<std::string>{"take", "deviation face"}));
      EXPECT_EQ(watched->face, &vectorizer.QeGiBaseVectorizer::deviation());
    } else {
      EXPECT_EQ(watched->calls, (std::vector<std::string>{"take", "deviation values", "refresh"}));
      ASSERT_EQ(watched->values.size(), 5u);
      for (int type = 0; type < 5; ++type)
        EXPECT_DOUBLE_EQ(watched->values[type], view->deviation(type, QeGePoint3d(), true)) << type;
    }
    watched->calls.clear();
    vectorizer.endViewVectorization();
    EXPECT_EQ(watched->calls, (std::vector<std::string>{"release"}));
    EXPECT_EQ(watched->drawContext(), nullptr);
  }
}

// A linetype whose drawing asks for the view's second linetype scale
// (answer 0x80000) is laid at that scale times its own, where any other is
// laid at the view's multiplier times its own.
TEST(VectorizerTest, ALinetypeAskingForTheSecondScaleIsLaidAtIt) {
  RunningModule module;
  QeGsRecordingDevice device(400.0, 300.0);
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  view->setLineTypeScaleMultiplier(2.0);
  view->setLineTypeScale2(5.0);
  AnsweringLinetypes source;
  // What the vectorizer's own redirector lays.
  QeGiConveyorEntryPoint entry;
  PointsOut laid;
  LayeredVectorizer vectorizer;
  vectorizer.setLinetypeSource(&source);
  ASSERT_TRUE(vectorizer.decidesLinetypes());
  QeGiLinetypeRedir& redirector = *vectorizer.linetypeRedirector();
  redirector.input().addSourceNode(entry);
  redirector.output().setDestGeometry(laid);
  vectorizer.setView(view);
  vectorizer.beginViewVectorization();
  const struct {
    const char* what;
    std::uintptr_t linetype;
    double scale;  // the traits' linetype scale
    double dash;   // the length of each dash laid (the pattern's is 0.5)
  } cases[] = {
      {"a dash at the multiplier", 0x40, 1.0, 1.0},
      {"asking for the second scale", 0x50, 1.0, 2.5},
      {"asking for it at a scale of its own", 0x50, 0.5, 1.25},
      {"a dash again", 0x40, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    QeGiSubEntityTraitsData traits;
    traits.lineType = linetypeId(c.linetype);
    traits.lineTypeScale = c.scale;
    vectorizer.affectTraits(nullptr, traits);
    EXPECT_EQ(traits.lineType.stub(), linetypeId(c.linetype).stub()) << c.what;
    EXPECT_FALSE(vectorizer.flags() & Bits::kContinuousLinetype) << c.what;
    laid.lines.clear();
    const QeGePoint3d line[2] = {{0, 0, 0}, {20, 0, 0}};
    entry.destGeometry().polylineProc(2, line, nullptr, nullptr, -1);
    // Dashes and gaps of one length, the pattern centred on the line:
    // half dashes at its ends, whole ones between.
    ASSERT_EQ(laid.lines.size(), static_cast<std::size_t>(std::lround(10.0 / c.dash)) + 1) << c.what;
    for (std::size_t i = 1; i + 1 < laid.lines.size(); ++i) {
      EXPECT_NEAR(laid.lines[i].front().distanceTo(laid.lines[i].back()), c.dash, 1e-9) << c.what << " " << i;
      EXPECT_NEAR(laid.lines[i].front().x - laid.lines[i - 1].back().x, c.dash, 1e-9) << c.what << " " << i;
    }
  }
  vectorizer.endViewVectorization();
  redirector.input().removeSourceNode(entry);
  redirector.output().setDestGeometry(qegiEmptyGeometry());
}

// After each change of traits the vectorizer decides whether what follows
// goes through the linetype redirector, and whether the pattern it lays
// makes the drawing this view's own.
TEST_F(RedirectedVectorizer, PrimitivesPassTheRedirectorOnlyWithAPatternNoPlotStyleLaysInstead) {
  const struct {
    const char* what;
    std::uintptr_t linetype;
    std::int32_t plotStyles;       // the context's plot-style type
    std::int32_t styleLinetype;    // the style's linetype (31: the object's)
    bool deviceLaysStyles;         // device flag 0x1000
    bool disabled;
    bool passes;
    bool viewBound;  // the pattern depends on the view's scale
  } cases[] = {
      {"a dash without plot styles", 0x40, 0, 31, false, false, true, true},
      {"a dash, the device lays plot-style patterns", 0x40, 0, 31, true, false, true, true},
      {"no linetype", 0, 0, 31, true, false, false, false},
      {"continuous", 0x30, 0, 31, true, false, false, false},
      {"a disabled redirector", 0x40, 0, 31, true, true, false, false},
      {"a style keeping the object's linetype", 0x40, 1, 31, true, false, true, true},
      {"a style with a pattern of its own", 0x40, 1, 2, true, false, false, true},
  };
  for (const auto& c : cases) {
    vectorizer.table.type = c.plotStyles;
    vectorizer.table.linetype = c.styleLinetype;
    device.setDeviceFlags(c.deviceLaysStyles ? QeGsBaseVectorizeDevice::kPlotStyleLinetypes : 0u);
    if (c.disabled)
      redirector->disable();
    else
      redirector->enable();
    // Binding forgets the styles looked up before.
    vectorizer.setView(view);
    vectorizer.beginViewVectorization();
    vectorizer.setColor(1);
    vectorizer.setLineType(linetypeId(c.linetype));
    vectorizer.clearViewDependencies();
    const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    vectorizer.polyline(2, line, nullptr, -1);
    EXPECT_EQ(vectorizer.passesLinetypeStage(), c.passes) << c.what;
    EXPECT_EQ((vectorizer.viewDependencies() & Bits::kLinetypeApplied) != 0, c.viewBound) << c.what;
    // Traits unchanged since: the next primitive keeps the decision.
    vectorizer.polyline(2, line, nullptr, -1);
    EXPECT_EQ(vectorizer.passesLinetypeStage(), c.passes) << c.what;
    vectorizer.endViewVectorization();
  }
}

// Infinite lines reach the device as the part the view shows: its
// rectangle (a field of 4 by 3 about the target here) and its clips.
TEST(VectorizerTest, AnInfiniteLineIsCutToWhatTheViewShows) {
  QeGsRecordingDevice device(400.0, 300.0);
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  const struct {
    const char* what;
    QeGePoint3d base, through;
    bool ray;
    bool frontAt2, backAtMinus1;
    std::vector<QeGePoint3d> shown;  // empty: nothing
  } cases[] = {
      {"across", {0, 0, 0}, {1, 0, 0}, false, false, false, {{-2, 0, 0}, {2, 0, 0}}},
      {"a ray from the middle", {0, 0, 0}, {1, 0, 0}, true, false, false, {{0, 0, 0}, {2, 0, 0}}},
      {"a ray pointing back", {0, 0, 0}, {-1, 0, 0}, true, false, false, {{0, 0, 0}, {-2, 0, 0}}},
      {"a ray starting outside towards the view", {-9, 1, 0}, {-8, 1, 0}, true, false, false, {{-2, 1, 0}, {2, 1, 0}}},
      {"a ray starting outside away from it", {-9, 1, 0}, {-10, 1, 0}, true, false, false, {}},
      {"diagonal, cut by top and bottom", {0, 0, 0}, {1, 1, 0}, false, false, false, {{-1.5, -1.5, 0}, {1.5, 1.5, 0}}},
      {"above the view", {0, 5, 0}, {1, 5, 0}, false, false, false, {}},
      {"in front of the front clip", {0, 0, 5}, {1, 0, 5}, false, true, false, {}},
      {"behind the back clip", {0, 0, -5}, {1, 0, -5}, false, false, true, {}},
      {"along the view between the clips", {0, 0, 0}, {0, 0, 1}, false, true, true, {{0, 0, -1}, {0, 0, 2}}},
      {"along the view without clips", {0, 0, 0}, {0, 0, 1}, false, false, false, {}},
      {"two equal points", {1, 1, 0}, {1, 1, 0}, false, false, false, {}},
  };
  for (const auto& c : cases) {
    view->setEnableFrontClip(c.frontAt2);
    view->setFrontClip(2.0);
    view->setEnableBackClip(c.backAtMinus1);
    view->setBackClip(-1.0);
    QeGePoint3d shown[2];
    const bool any = qegsInfiniteLineInView(*view, c.base, c.through, c.ray, shown);
    ASSERT_EQ(any, !c.shown.empty()) << c.what;
    if (!any) continue;
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(shown[i].isEqualTo(c.shown[i], QeGeTolerance(1e-9, 1e-9)))
          << c.what << ": " << shown[i].x << "," << shown[i].y << "," << shown[i].z;
  }
}

// In perspective the part shown lies in front of the camera, between the
// clips and within the pyramid of the field; one running off into the
// distance is a ray from where it comes into view.
TEST(VectorizerTest, AnInfiniteLineInPerspectiveIsCutToTheViewsPyramid) {
  QeGsRecordingDevice device(400.0, 300.0);
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  // Looking down at the target, a field of 4 by 3 there; the camera
  // stands at the focal length f above it.
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0, QeGsView::kPerspective);
  const double f = view->focalLength();
  ASSERT_GT(f, 0.0);
  const double wide = 2.0 * (f + 10.0) / f;
  const struct {
    const char* what;
    QeGePoint3d base, through;
    bool ray, frontAt2, backAtMinus10;
    std::vector<QeGePoint3d> shown;  // empty: nothing
    bool unbounded;
  } cases[] = {
      {"across the target", {0, 0, 0}, {1, 0, 0}, false, false, false, {{-2, 0, 0}, {2, 0, 0}}, false},
      // Further from the camera, wider as the pyramid widens.
      {"across, further off", {0, 0, -10}, {1, 0, -10}, false, false, false, {{-wide, 0, -10}, {wide, 0, -10}}, false},
      {"behind the camera", {0, 0, f + 1}, {1, 0, f + 1}, false, false, false, {}, false},
      {"along the view axis", {0, 0, 0}, {0, 0, 1}, false, false, false, {{0, 0, f}, {0, 0, f - 1}}, true},
      {"a ray away from the camera", {0, 0, 0}, {0, 0, -1}, true, false, false, {{0, 0, 0}, {0, 0, -1}}, true},
      {"along the axis between the clips", {0, 0, 0}, {0, 0, 1}, false, true, true, {{0, 0, -10}, {0, 0, 2}}, false},
      {"in front of the front clip", {0, 0, 5}, {1, 0, 5}, false, true, false, {}, false},
  };
  for (const auto& c : cases) {
    view->setEnableFrontClip(c.frontAt2);
    view->setFrontClip(2.0);
    view->setEnableBackClip(c.backAtMinus10);
    view->setBackClip(-10.0);
    QeGePoint3d shown[2];
    bool unbounded = false;
    const bool any = qegsInfiniteLineInView(*view, c.base, c.through, c.ray, shown, &unbounded);
    ASSERT_EQ(any, !c.shown.empty()) << c.what;
    if (!any) continue;
    EXPECT_EQ(unbounded, c.unbounded) << c.what;
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(shown[i].isEqualTo(c.shown[i], QeGeTolerance(1e-9, 1e-9)))
          << c.what << ": " << shown[i].x << "," << shown[i].y << "," << shown[i].z;
  }
  // Without room for a ray nothing is told.
  QeGePoint3d shown[2];
  view->setEnableFrontClip(false);
  view->setEnableBackClip(false);
  EXPECT_FALSE(qegsInfiniteLineInView(*view, QeGePoint3d(0, 0, 0), QeGePoint3d(0, 0, 1), false, shown));
}

TEST(VectorizerTest, APassDrawsWithTheViewsContextAndSumsUpItsRenderMode) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  TableVectorizer vectorizer;
  Table user;
  user.type = 2;
  vectorizer.table.type = 0;
  vectorizer.setView(view);
  EXPECT_EQ(vectorizer.renderModeSummary(), 3u);
  // The traits answer their mode from the view's summary.
  const QeGiSubEntityTraits& traits = vectorizer;
  EXPECT_EQ(traits.traitsMode(), 3);

  // Without a user context the vectorizer keeps its own.
  vectorizer.beginViewVectorization();
  EXPECT_EQ(vectorizer.giContext(), &vectorizer.table);
  EXPECT_EQ(vectorizer.plotStyleType(), 0);
  vectorizer.endViewVectorization();

  // With one, the pass draws with it and reads its plot-style type; the
  // vectorizer's own is back afterwards, also after a pass begun twice.
  view->setUserGiContext(&user);
  vectorizer.beginViewVectorization();
  EXPECT_EQ(vectorizer.context(), &user);
  EXPECT_EQ(vectorizer.plotStyleType(), 2);
  vectorizer.beginViewVectorization();
  vectorizer.endViewVectorization();
  EXPECT_EQ(vectorizer.giContext(), &vectorizer.table);

  const struct {
    int mode;
    std::uint32_t summary;
  } modes[] = {{QeGsViewImpl::k2DOptimized, 1u}, {QeGsViewImpl::kWireframe, 0u}, {QeGsViewImpl::kHiddenLine, 2u},
               {QeGsViewImpl::kFlatShaded, 2u}, {QeGsViewImpl::kBoundingBox, 0u}};
  for (const auto& c : modes) {
    view->setMode(c.mode);
    vectorizer.beginViewVectorization();
    EXPECT_EQ(vectorizer.renderModeSummary(), c.summary) << c.mode;
    EXPECT_EQ(traits.traitsMode(), static_cast<std::int32_t>(c.summary)) << c.mode;
    vectorizer.endViewVectorization();
  }
}

// A view whose eye is turned away from the world's axes: looking along
// (-1, -1, -1) at (1, 2, 3), rolled by its up vector.
QeGsViewImpl* turnedView(QeGsRecordingDevice& device) {
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(6, 7, 8), QeGePoint3d(1, 2, 3), QeGeVector3d(0, 1, -1), 8.0, 6.0);
  return view;
}

// A pass gives the model-to-view stage the view's world-to-eye transform:
// what a drawable draws in eye or device coordinates reaches the output in
// world coordinates through the stage, and model points through the model
// transforms alone, as they were given.
TEST(VectorizerTest, APassGivesTheStageTheViewsWorldToEyeTransform) {
  RunningModule module;
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = turnedView(device);
  QeGiBaseVectorizerImpl vectorizer;
  PointsOut out;
  vectorizer.drawnOutput().setDestGeometry(out);
  vectorizer.setView(view);
  vectorizer.beginViewVectorization();
  const QeGeTolerance tol(1e-9, 1e-9);
  EXPECT_TRUE(vectorizer.processor().worldToEyeTransform().isEqualTo(view->viewingMatrix(), tol));
  EXPECT_TRUE(vectorizer.processor().eyeToWorldTransform().isEqualTo(view->eyeToWorldMatrix(), tol));
  EXPECT_TRUE(vectorizer.chainStageMatrix().isEqualTo(view->eyeToWorldMatrix(), tol));

  const QeGePoint3d world[2] = {{1, 2, 3}, {4, -5, 6.5}};
  QeGePoint3d eye[2], dc[2];
  for (int i = 0; i < 2; ++i) {
    eye[i] = world[i];
    eye[i].transformBy(view->viewingMatrix());
    dc[i] = world[i];
    dc[i].transformBy(view->worldToDeviceMatrix());
  }
  QeGeMatrix3d moved;
  moved.setTranslation(QeGeVector3d(0.1, 0.2, 0.3));
  vectorizer.polylineEye(2, eye);
  vectorizer.polylineDc(2, dc);
  vectorizer.pushModelTransform(moved);
  vectorizer.polyline(2, world, nullptr, -1);
  vectorizer.popModelTransform();
  vectorizer.polyline(2, world, nullptr, -1);
  ASSERT_EQ(out.lines.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(out.lines[0][i].isEqualTo(world[i], tol)) << "eye " << i;
    EXPECT_TRUE(out.lines[1][i].isEqualTo(world[i], tol)) << "device " << i;
    EXPECT_TRUE(out.lines[2][i].isEqualTo(moved * world[i], tol)) << "moved " << i;
    // Not through the eye and back: not a bit of rounding.
    EXPECT_EQ(out.lines[3][i].x, world[i].x);
    EXPECT_EQ(out.lines[3][i].y, world[i].y);
    EXPECT_EQ(out.lines[3][i].z, world[i].z);
  }
  vectorizer.endViewVectorization();
  vectorizer.drawnOutput().setDestGeometry(qegiEmptyGeometry());

  // In perspective the deviation grows with the distance from the eye: the
  // stage measures an eye point where it lies in the world.
  view->setView(QeGePoint3d(6, 7, 8), QeGePoint3d(1, 2, 3), QeGeVector3d(0, 1, -1), 8.0, 6.0, QeGsView::kPerspective);
  vectorizer.beginViewVectorization();
  QeGePoint3d inEye = world[1];
  inEye.transformBy(view->viewingMatrix());
  EXPECT_DOUBLE_EQ(vectorizer.eyeDeviation().deviation(kQeGiMaxDevForCircle, inEye),
                   view->deviation(kQeGiMaxDevForCircle, world[1], true));
  vectorizer.endViewVectorization();
}

// The stage's deviations: the view's, asked where the drawable asks, when
// the view shows models or looks in perspective; else five values, each
// type's at the origin.
TEST(VectorizerTest, APassHandsTheStageTheViewsDeviations) {
  const GiModuleHold module;
  struct NoDrawables : QeGsDrawableSource {
    std::unique_ptr<Held> open(const QeOpaqueId&) override { return nullptr; }
    bool contents(const QeOpaqueId&, std::vector<QeOpaqueId>&) override { return false; }
    std::string handleOf(const QeOpaqueId&) override { return {}; }
  } source;
  QeGsBaseModel model(&source);
  const QeGePoint3d origin, far(30, -40, -50);
  const struct {
    const char* what;
    bool perspective, model, asked;
  } cases[] = {
      {"parallel without models", false, false, false},
      {"in perspective", true, false, true},
      {"showing a model", false, true, true},
  };
  for (const auto& c : cases) {
    QeGsRecordingDevice device(400.0, 300.0);
    auto* view = static_cast<QeGsViewImpl*>(device.createView());
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0,
                  c.perspective ? QeGsView::kPerspective : QeGsView::kParallel);
    if (c.model) view->addById(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x100)), &model);
    QeGiBaseVectorizerImpl vectorizer;
    vectorizer.setView(view);
    vectorizer.beginViewVectorization();
    vectorizer.clearViewDependencies();
    for (int type = 0; type < 5; ++type) {
      const double expected = view->deviation(type, c.asked ? far : origin, true);
      EXPECT_GT(expected, 0.0) << c.what << " " << type;
      EXPECT_DOUBLE_EQ(vectorizer.modelDeviation().deviation(type, far), expected) << c.what << " " << type;
    }
    // What a drawing asks through the stage makes it the view's own.
    EXPECT_EQ(vectorizer.viewDependencies(), c.asked ? 0x1Fu * Bits::kDeviation : 0u) << c.what;
    vectorizer.endViewVectorization();
    view->eraseAll();
  }
}

// What the vectorizer draws leaves through its embranchment: a second
// receiver beside the first gets every primitive too, and the
// embranchment knows the pass's context and model-to-world matrix.
TEST(VectorizerTest, ASecondReceiverGetsWhatTheFirstGets) {
  RunningModule module;
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = turnedView(device);
  QeGiBaseVectorizerImpl vectorizer;
  PointsOut first, second;
  vectorizer.drawnOutput().setDestGeometry(first);
  vectorizer.setView(view);
  vectorizer.beginViewVectorization();
  EXPECT_EQ(static_cast<const QeGiGeometrySimplifier&>(vectorizer.embranchment()).drawContext(),
            static_cast<QeGiConveyorContext*>(&vectorizer));
  const QeGePoint3d line[2] = {{0, 0, 0}, {1, 1, 0}};
  vectorizer.polyline(2, line, nullptr, -1);
  vectorizer.secondOutput().setDestGeometry(second);
  QeGeMatrix3d moved;
  moved.setTranslation(QeGeVector3d(5, 0, 0));
  vectorizer.pushModelTransform(moved);
  EXPECT_TRUE(vectorizer.embranchment().modelToWorldTransform().isEqualTo(moved));
  vectorizer.polyline(2, line, nullptr, -1);
  vectorizer.popModelTransform();
  EXPECT_TRUE(vectorizer.embranchment().modelToWorldTransform().isEqualTo(QeGeMatrix3d()));
  vectorizer.endViewVectorization();
  ASSERT_EQ(first.lines.size(), 2u);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(second.lines[0], first.lines[1]);
  EXPECT_TRUE(second.lines[0][1].isEqualTo(QeGePoint3d(6, 1, 0)));
  vectorizer.secondOutput().setDestGeometry(qegiEmptyGeometry());
  vectorizer.drawnOutput().setDestGeometry(qegiEmptyGeometry());
}

// While the graphics module runs the vectorizer makes its linetype
// redirector and its embranchment through their classes; a class that
// makes another kind of node fails the vectorizer. Without the module it
// is not made at all.
TEST(VectorizerTest, TheVectorizerMakesItsRedirectorAndEmbranchmentThroughTheirClasses) {
  {
    RunningModule module;
    {
      QeGiBaseVectorizerImpl made;
      ASSERT_NE(made.linetypeRedirector(), nullptr);
      EXPECT_EQ(made.linetypeRedirector()->classDescriptor(), qegiClassAt(kQeGiClassLinetypeRedir));
      EXPECT_EQ(made.embranchment().classDescriptor(), qegiClassAt(kQeGiClassConveyorEmbranchment));
      // Without the drawing's linetypes it decides nothing.
      EXPECT_FALSE(made.decidesLinetypes());
    }
    QeRxClass* redirector = qegiClassAt(kQeGiClassLinetypeRedir);
    QeRxClass* embranchment = qegiClassAt(kQeGiClassConveyorEmbranchment);
    const QeRxPseudoConstructor makeRedirector = redirector->constructorFunction();
    const QeRxPseudoConstructor makeEmbranchment = embranchment->constructorFunction();
    redirector->setConstructorFunction(makeEmbranchment);
    EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), eQeNotThatKindOfClass);
    redirector->setConstructorFunction(makeRedirector);
    embranchment->setConstructorFunction(makeRedirector);
    EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), eQeNotThatKindOfClass);
    embranchment->setConstructorFunction(makeEmbranchment);
    EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), 0);
  }
  // Without the module none of its nodes can be made.
  EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), eQeNotInitializedYet);
}

// Under the run-time the vectorizer finds its redirector's and its
// embranchment's classes by name: one gone from the class dictionary while the
// module runs fails the vectorizer with eQeNotInitializedYet; filed again, it
// is made.
TEST(VectorizerTest, AVectorizerWhoseRedirectorOrEmbranchmentClassIsGoneIsNotMade) {
  ASSERT_FALSE(QeIsRuntimeUp());
  ModuleUnderRuntime running;
  QeRxDictionary* classes = RootClassDictionary();
  ASSERT_NE(classes, nullptr);
  for (const int index : {kQeGiClassLinetypeRedir, kQeGiClassConveyorEmbranchment}) {
    const QeString name(qegiClassName(index));
    SCOPED_TRACE(name.toUtf8());
    QeRxObjectPtr held = classes->removeByKey(name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), eQeNotInitializedYet);
    classes->storeByKey(name, held.get());
    EXPECT_EQ(raisedCode([] { QeGiBaseVectorizerImpl v; }), 0);
  }
}

TEST(VectorizerTest, ConveyorStagesAreToldTheViewBeingDrawn) {
  const GiModuleHold module;
  QeGsRecordingDevice device;
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  QeGiBaseVectorizerImpl vectorizer;
  QeGsReplayContext replay(vectorizer);
  // A stage fed by the vectorizer and one fed by a replay of what it drew.
  const QeGiConveyorContext* stages[] = {&vectorizer, &replay};
  for (const QeGiConveyorContext* stage : stages) {
    vectorizer.setView(nullptr);
    EXPECT_EQ(&stage->viewport(), &qegiDummyViewport());
    EXPECT_EQ(stage->gsView(), nullptr);
    vectorizer.setView(view);
    EXPECT_EQ(&stage->viewport(), static_cast<QeGiViewport*>(&vectorizer));
    EXPECT_EQ(&stage->viewport(), &vectorizer.viewportDraw().viewport());
    EXPECT_EQ(stage->gsView(), view);
  }
}

// The container's values are variants, made through their class as the
// engine runs it.
class VisualStyleDataContainerTest : public ::testing::Test {
protected:
  ModuleUnderRuntime running;
};

TEST_F(VisualStyleDataContainerTest, DefaultsKindsAndRefusals) {
  QeGiVisualStyleDataContainer style;
  EXPECT_EQ(style.type(), QeGiVisualStyle::kCustom);
  for (std::int32_t id = 0; id < QeGiVisualStyleProperties::kPropertyCount; ++id) {
    EXPECT_EQ(style.property(id)->type(), QeGiVisualStyle::propertyType(id)) << id;
    // Nothing set yet: comparing with a fresh container changes nothing.
    EXPECT_EQ(style.operation(id), QeGiVisualStyleOperations::kInherit) << id;
  }
  EXPECT_EQ(style.property(QeGiVisualStyleProperties::kFaceOpacity)->asDouble(), 0.6);
  EXPECT_EQ(style.property(QeGiVisualStyleProperties::kFaceMonoColor)->asColor().rawColor(), 0xC2FFFFFFu);
  EXPECT_EQ(style.property(44)->asColor().rawColor(), 0xC20000FFu);
  EXPECT_EQ(style.property(QeGiVisualStyleProperties::kEdgeSilhouetteWidth)->asInt(), 5);
  EXPECT_EQ(style.property(54)->asString(), QeString(u"strokes_ogs.tif"));
  QeGiStaticVariant number;
  number.setInt(3);
  EXPECT_FALSE(style.setTrait(54, &number, 1));
  EXPECT_EQ(style.property(54)->asString(), QeString(u"strokes_ogs.tif"));
  EXPECT_TRUE(style.setTrait(QeGiVisualStyleProperties::kEdgeModel, &number, 1));
  std::int32_t operation = -5;
  EXPECT_EQ(style.trait(QeGiVisualStyleProperties::kEdgeModel, &operation)->asInt(), 3);
  EXPECT_EQ(operation, 1);
  EXPECT_EQ(style.operation(58), -1);
  EXPECT_EQ(style.trait(58)->type(), QeGiVariant::kUndefined);
  EXPECT_FALSE(style.setOperation(58, 1));
  EXPECT_FALSE(style.setTrait(0, nullptr, 1));
  // A preset writes through the same table and keeps the type.
  EXPECT_TRUE(style.setType(QeGiVisualStyle::kWireframe));
  EXPECT_EQ(style.type(), QeGiVisualStyle::kWireframe);
}

// A preset that cannot write one of its properties answers false and
// keeps the type it had; what it wrote before that stays written.
TEST_F(VisualStyleDataContainerTest, APresetThatFailsKeepsTheTypeAndWhatItWrote) {
  struct Refusing : QeGiVisualStyleDataContainer {
    bool setValue(std::int32_t id, const QeGiVariant& value) override {
      if (id == refused) return false;
      written.push_back(id);
      return QeGiVisualStyleDataContainer::setValue(id, value);
    }
    std::int32_t refused = -1;
    std::vector<std::int32_t> written;
  };
  Refusing whole;
  ASSERT_TRUE(whole.setType(QeGiVisualStyle::kRealistic));
  ASSERT_GT(whole.written.size(), 2u);
  for (const std::size_t at : {std::size_t{0}, whole.written.size() / 2, whole.written.size() - 1}) {
    SCOPED_TRACE(at);
    Refusing style;
    ASSERT_TRUE(style.setType(QeGiVisualStyle::kWireframe));
    style.written.clear();
    style.refused = whole.written[at];
    EXPECT_FALSE(style.setType(QeGiVisualStyle::kRealistic));
    EXPECT_EQ(style.type(), QeGiVisualStyle::kWireframe);
    // The preset stops at the first write of the refused property.
    const auto first = std::find(whole.written.begin(), whole.written.end(), style.refused);
    EXPECT_TRUE(std::equal(style.written.begin(), style.written.end(), whole.written.begin(), first));
  }
}

// What each preset writes: the defaults step (a fresh container's values,
// every operation Set but 51, 52, 54 and 53, whose value alone it writes),
// then the type's own values, or, for the mask types, its operations.
TEST_F(VisualStyleDataContainerTest, EachPresetWritesItsValuesAndOperations) {
  using Op = QeGiVisualStyleOperations::Operation;
  constexpr std::int32_t kCount = QeGiVisualStyleProperties::kPropertyCount;
  struct Value {
    std::int32_t id;
    double number;
    std::uint32_t color = 0;
  };
  const auto color = [](std::int32_t id, std::uint32_t value) { return Value{id, 0.0, value}; };
  const std::uint32_t none = 0xC8000000u;
  struct Preset {
    std::int32_t type;
    std::vector<Value> values;
    // Operations: empty keeps the defaults step's; else all Inherit, then
    // these.
    std::vector<std::pair<std::int32_t, Op>> operations{};
    bool mask = false;
  };
  const std::vector<Preset> presets = {
      {0, {{1, 1}, {2, 1}, {3, 2}, {7, 0}, {8, 0}, {25, 13}}},
      {1, {{1, 1}, {2, 1}, {3, 2}, {8, 0}, {14, 0}, color(15, none), {25, 13}}},
      {2, {{2, 1}, {3, 2}, {7, 0}, {8, 0}, {14, 0}, {25, 13}}},
      {3, {{2, 1}, {3, 2}, {8, 0}, {14, 0}, color(15, none), {25, 13}}},
      {4, {{0, 0}, {14, 0}, color(15, none), {28, 1}, {30, 0}}},
      {5, {{0, 0}, {14, 0}, color(15, none), {21, 3}}},
      {6, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, {11, 2}, {13, 40.0}, {14, 0}, color(15, none), {21, 3}}},
      {7, {{0, 1}, {1, 0}, {2, 1}, {7, 0}}},
      {8, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, color(15, none), {21, 3}, {25, 13}}},
      {9, {{0, 3}, {7, 2}, {8, 2}, {13, 179.0}, {21, 3}}},
      {11, {{26, -50.0}}},
      {12, {{26, 50.0}}},
      {13, {{14, 12}}},
      {14, {{11, 7}, {12, 7}}},
      {15, {}},
      {16, {{2, 3}, color(6, 0xC2808080u), color(15, 0xC2808080u)}},
      {23, {{2, 3}, {7, 2}, {8, 2}, color(10, 0xC3000007u), {13, 40.0}, {21, 3}}},
      {24, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, color(10, 0xC3000007u), {13, 40.0}, {14, 11}, {21, 6}}},
      {25, {{2, 1}, {3, 1}, {4, 0.5}, {8, 0}, {21, 3}, {25, 13}}},
      {26, {{2, 1}, {3, 2}, {8, 10}, {11, 2}, color(15, none), {21, 3}, {25, 5}}},
      {27, {{2, 1}, {3, 2}, {7, 0}, color(15, none), color(20, 0xC2787878u), {21, 3}, {25, 5}}},
      {28, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, color(15, none), {21, 3}, {25, 13}}},
      {29, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, color(15, none), {21, 3}, {25, 13}}},
      {30, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, color(15, none), {21, 3}, {25, 13}}},
      {17, {}, {{0, Op::kSet}, {1, Op::kSet}, {2, Op::kSet}, {3, Op::kSet}, {4, Op::kSet}, {5, Op::kSet}, {6, Op::kSet}},
       true},
      {19, {}, {{25, Op::kSet}, {26, Op::kSet}, {27, Op::kSet}}, true},
      {20, {{14, 10}}, {{14, Op::kDisable}}, true},
      {21, {{14, 9}}, {{14, Op::kDisable}}, true},
      {22, {}, {{14, Op::kDisable}}, true},
      {31, {}, {}, true},
  };
  std::vector<Preset> all = presets;
  Preset edgeOnly{18, {}, {{53, Op::kSet}}, true};
  for (std::int32_t id = 7; id <= 24; ++id) edgeOnly.operations.emplace_back(id, Op::kSet);
  all.push_back(edgeOnly);
  const QeGiVisualStyleDataContainer fresh;
  for (const Preset& preset : all) {
    // The expectation, kept in a container written value by value.
    QeGiVisualStyleDataContainer expected;
    for (std::int32_t id = 0; id < kCount; ++id)
      expected.setOperation(id, id == 51 || id == 52 || id == 53 || id == 54 ? Op::kInherit : Op::kSet);
    for (const Value& v : preset.values) {
      QeGiStaticVariant value;
      value.assign(*fresh.property(v.id));
      switch (value.type()) {
        case QeGiVariant::kBoolean: value.setBoolean(v.number != 0.0); break;
        case QeGiVariant::kInt: value.setInt(static_cast<std::int32_t>(v.number)); break;
        case QeGiVariant::kDouble: value.setDouble(v.number); break;
        case QeGiVariant::kColor: value.setColor(QeEntityColor(v.color)); break;
        default: break;
      }
      ASSERT_TRUE(expected.setTrait(v.id, &value, expected.operation(v.id))) << preset.type << " " << v.id;
    }
    if (preset.mask) {
      for (std::int32_t id = 0; id < kCount; ++id) expected.setOperation(id, Op::kInherit);
      for (const auto& [id, op] : preset.operations) expected.setOperation(id, op);
    }
    QeGiVisualStyleDataContainer style;
    ASSERT_TRUE(style.setType(preset.type)) << preset.type;
    EXPECT_EQ(style.type(), preset.type);
    for (std::int32_t id = 0; id < kCount; ++id) {
      const QeGiVariant& got = *style.property(id);
      const QeGiVariant& want = *expected.property(id);
      EXPECT_EQ(style.operation(id), expected.operation(id)) << "type " << preset.type << " id " << id;
      switch (want.type()) {
        case QeGiVariant::kBoolean: EXPECT_EQ(got.asBoolean(), want.asBoolean()) << preset.type << " " << id; break;
        case QeGiVariant::kInt: EXPECT_EQ(got.asInt(), want.asInt()) << preset.type << " " << id; break;
        case QeGiVariant::kDouble: EXPECT_EQ(got.asDouble(), want.asDouble()) << preset.type << " " << id; break;
        case QeGiVariant::kColor:
          EXPECT_EQ(got.asColor().rawColor(), want.asColor().rawColor()) << preset.type << " " << id;
          break;
        default: EXPECT_EQ(got.asString(), want.asString()) << preset.type << " " << id; break;
      }
    }
  }
  // Custom and unknown types change nothing.
  for (std::int32_t type : {10, 32, -1}) {
    QeGiVisualStyleDataContainer style;
    ASSERT_TRUE(style.setType(type));
    for (std::int32_t id = 0; id < kCount; ++id)
      EXPECT_EQ(style.operation(id), Op::kInherit) << type << " " << id;
    EXPECT_EQ(style.property(QeGiVisualStyleProperties::kEdgeModel)->asInt(), 1) << type;
  }
}

}  // namespace
