// Solid and gradient backgrounds drawn on the recording device.
#include <gtest/gtest.h>

#include <set>

#include "graphics/gs/QeGiBaseVectorizerImpl.h"
#include "graphics/gs/QeGsBackground.h"
#include "graphics/gs/QeGsModule.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"
#include "tests/graphics/gs/gs_support.h"

namespace {

// Backgrounds are made through the classes the graphics module registers.
class BackgroundTest : public ::testing::Test {
protected:
  // The order matters: the root class dictionary has to be in place before the module is obtained,
  // because the module's classes are registered in it and FindRxClass looks them up there. The
  // expected result of 1 also shows that no earlier test still holds the module.
  void SetUp() override {
    m_dictionary = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    SetRootClassDictionary(m_dictionary.get());
    ASSERT_EQ(qegsObtainModule(), 1);
  }
  // Undoes SetUp in reverse, so the module is released while the root dictionary is still set.
  // m_dictionary keeps its own reference until the fixture is destroyed, after this has run.
  void TearDown() override {
    qegsReleaseModule();
    SetRootClassDictionary(nullptr);
  }
  QeRxDictionaryPtr m_dictionary;
};

// Below the shared top byte 0xC2 come red, green and blue, one byte each. The tests compare whole
// 32-bit values, so the top byte has to match too.
constexpr std::uint32_t kRed = 0xC2FF0000u, kGreen = 0xC200FF00u, kBlue = 0xC20000FFu;

// A 400 by 300 device showing a 4 by 3 field: one unit is 100 pixels.
QeGsViewImpl* fixtureView(QeGsRecordingDevice& device) {
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  // The target is the world origin, which therefore lands on the device centre, pixel (200, 150).
  // The expected image corners below are measured about that point.
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  return view;
}

// colors[0] is the top colour, colors[1] the middle one and colors[2] the bottom one. The rotation
// is in degrees; horizon is a fraction of the view height, so 0.5 puts the middle colour at y 150.
QeSmartPtr<QeGiBackgroundTraitsImpl> gradient(double horizon, double height, double rotation) {
  auto data = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kGradient);
  data->colors[0] = QeEntityColor(kRed);
  data->colors[1] = QeEntityColor(kGreen);
  data->colors[2] = QeEntityColor(kBlue);
  data->values[0] = horizon;
  data->values[1] = height;
  data->values[2] = rotation;
  return data;
}

TEST_F(BackgroundTest, SolidFillsTheViewWithOnePolygon) {
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = fixtureView(device);
  auto data = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kSolid);
  data->colors[0] = QeEntityColor(kRed);
  // The factory takes a kind index, not the traits' own kind value, so the kind is converted
  // first.
  QeGsBackgroundPtr solid = qegsCreateBackground(qegsBackgroundKindIndex(data->kind()));
  ASSERT_TRUE(solid);
  QeGiBaseVectorizerImpl vectorizer;
  vectorizer.setView(view);
  solid->display(*view, *data, &device, &vectorizer);
  // Equality, not a bit test: drawing must mark the vectorizer as dependent on the render mode and
  // on nothing else.
  EXPECT_EQ(vectorizer.viewDependencies(), QeGiBaseVectorizerImpl::kRenderMode);
  ASSERT_EQ(device.polygons.size(), 1u);
  const auto& polygon = device.polygons[0];
  ASSERT_EQ(polygon.points.size(), 4u);
  // The point's own z is used in the comparison, so only x and y are checked.
  EXPECT_TRUE(polygon.points[0].isEqualTo(QeGePoint3d(0, 0, polygon.points[0].z)));
  EXPECT_NEAR(polygon.points[2].x, 400.0, 1e-9);
  EXPECT_NEAR(polygon.points[2].y, 300.0, 1e-9);
  EXPECT_EQ(polygon.colors, std::vector<std::uint32_t>(4, kRed));
}

TEST_F(BackgroundTest, GradientBands) {
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = fixtureView(device);
  QeGsBackgroundPtr background = qegsCreateBackground(QeGsBackground::kGradient);
  // Height 0: one band from blue at the bottom to red at the top, no green.
  background->display(*view, *gradient(0.5, 0.0, 0.0), &device);
  ASSERT_EQ(device.polygons.size(), 1u);
  std::set<std::uint32_t> colors(device.polygons[0].colors.begin(), device.polygons[0].colors.end());
  EXPECT_EQ(colors, (std::set<std::uint32_t>{kBlue, kRed}));
  // Device y grows upwards, so the vertices below the middle (y 150) are the bottom edge and must
  // be blue.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(device.polygons[0].colors[i], device.polygons[0].points[i].y < 150.0 ? kBlue : kRed);

  // Half height: two shaded bands meeting in green at the centre and the
  // rest filled in the end colours.
  device.polygons.clear();
  background->display(*view, *gradient(0.5, 0.25, 0.0), &device);
  ASSERT_EQ(device.polygons.size(), 4u);
  for (const auto& polygon : device.polygons)
    for (std::size_t i = 0; i < polygon.points.size(); ++i)
      if (std::abs(polygon.points[i].y - 150.0) < 1e-9) {
        EXPECT_EQ(polygon.colors[i], kGreen);
      }

  // Turned a quarter: the colours change along the first edge (x).
  device.polygons.clear();
  background->display(*view, *gradient(0.5, 0.0, 90.0), &device);
  // Stops the test here if nothing was drawn, since the next line reads the first polygon.
  ASSERT_FALSE(device.polygons.empty());
  const auto& turned = device.polygons[0];
  // Compares every pair of vertices: two with the same x must share a colour, whatever their y.
  // Which colour lies on which side is left open.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j)
      if (std::abs(turned.points[i].x - turned.points[j].x) < 1e-9) {
        EXPECT_EQ(turned.colors[i], turned.colors[j]);
      }
}

// Loads nothing the first time.
class PictureBackground : public QeGsImageBackground {
protected:
  // The first call sees loads at 0 and returns null; each later call makes a new picture.
  // kQeAdoptRef hands the new object's initial reference to the smart pointer, so no extra one is
  // added.
  QeGiRasterImagePtr loadImage(const QeString&, const QeGiContext*) const override {
    if (loads++ == 0) return nullptr;
    return QeGiRasterImagePtr(static_cast<QeGiRasterImage*>(new QeRxObjectImpl<QeGsTestPicture>()), kQeAdoptRef);
  }
  // Mutable because loadImage is const yet has to count its calls.
  mutable int loads = 0;
};

TEST_F(BackgroundTest, ImagesFitOrKeepTheirSizeAloneOrTiled) {
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = fixtureView(device);
  auto data = qegsNewBackgroundTraits(QeGiBackgroundTraitsImpl::kImage);
  QeStaticRxObject<PictureBackground> background;
  // Uses up the failing load: no image may be drawn. The cases below draw with the same object, so
  // a failed load must not stop it from trying again.
  background.display(*view, *data, &device);
  EXPECT_TRUE(device.images.empty());
  // first and third are opposite corners of the drawn area in pixels; columns and rows count the
  // tiles in it.
  struct Case {
    const char* what;
    bool fit, keepAspect, tiled;
    double xOffset, scale;
    QeGePoint3d first, third;
    std::uint32_t columns, rows;
  };
  // The picture is twice as wide as high. Filling the 300 pixel height takes a width of 600,
  // centred from -100 to 500. At scale 100 it measures 200 by 100, centred from (100, 100) to
  // (300, 200). Tiling repeats that tile in step: 600 / 200 gives 3 columns and 400 / 100 gives 4
  // rows, the last starting at the top edge, y 300.
  const Case cases[] = {
      {"stretched", true, false, false, 0, 1, {0, 0, 0}, {400, 300, 0}, 1, 1},
      {"widened to its aspect", true, true, false, 0, 1, {-100, 0, 0}, {500, 300, 0}, 1, 1},
      {"its own size about the centre", false, false, false, 0, 100, {100, 100, 0}, {300, 200, 0}, 1, 1},
      {"offset in pixels", false, false, false, 10, 100, {110, 100, 0}, {310, 200, 0}, 1, 1},
      {"tiled over the view", false, false, true, 0, 100, {-100, 0, 0}, {500, 400, 0}, 3, 4},
  };
  for (const Case& c : cases) {
    device.images.clear();
    data->imageFlags[0] = c.fit;
    data->imageFlags[1] = c.keepAspect;
    data->imageFlags[2] = c.tiled;
    data->values[0] = c.xOffset;
    // Both scale factors get the same value, so the picture keeps its proportions.
    data->values[2] = data->values[3] = c.scale;
    background.display(*view, *data, &device);
    ASSERT_EQ(device.images.size(), 1u) << c.what;
    const auto& image = device.images[0];
    EXPECT_NEAR(image.points[0].x, c.first.x, 1e-9) << c.what;
    EXPECT_NEAR(image.points[0].y, c.first.y, 1e-9) << c.what;
    EXPECT_NEAR(image.points[2].x, c.third.x, 1e-9) << c.what;
    EXPECT_NEAR(image.points[2].y, c.third.y, 1e-9) << c.what;
    // For an image the recording device keeps the column and row counts in colors, not colour
    // values.
    EXPECT_EQ(image.colors, (std::vector<std::uint32_t>{c.columns, c.rows})) << c.what;
  }
  // A scale of nothing places nothing.
  device.images.clear();
  // Only one of the two scales is zeroed; the other is still 100 and tiling is still on from the
  // last case. One zero is enough to draw nothing.
  data->values[2] = 0.0;
  background.display(*view, *data, &device);
  EXPECT_TRUE(device.images.empty());
}

TEST_F(BackgroundTest, GroundPlaneAndSkyDrawNothing) {
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = fixtureView(device);
  for (int kind : {QeGiBackgroundTraitsImpl::kGroundPlane, QeGiBackgroundTraitsImpl::kSky}) {
    auto data = qegsNewBackgroundTraits(static_cast<QeGiBackgroundTraitsImpl::Kind>(kind));
    qegsCreateBackground(qegsBackgroundKindIndex(kind))->display(*view, *data, &device);
  }
  EXPECT_TRUE(device.polygons.empty());
  // Valid indices run from 0 to 4, so 5 is the first one refused, with a null pointer. An unknown
  // kind maps to -1, which is no index either.
  EXPECT_FALSE(qegsCreateBackground(5));
  EXPECT_EQ(qegsBackgroundKindIndex(9), -1);
}

// Each kind is a registered class under the background interface, made by
// its name, and the factory makes them through their classes.
TEST_F(BackgroundTest, EachKindIsMadeThroughItsClass) {
  // The order is part of the test: each name's position must equal the kind index its object
  // reports.
  const char16_t* names[] = {u"QeGsSolidBackgroundImpl", u"QeGsGradientBackgroundImpl", u"QeGsImageBackgroundImpl",
                             u"QeGsGroundPlaneBackgroundImpl", u"QeGsSkyBackgroundImpl"};
  for (int kind = 0; kind < 5; ++kind) {
    QeRxClass* cls = FindRxClass(names[kind]);
    ASSERT_TRUE(cls) << kind;
    EXPECT_EQ(cls->parentClass(), FindRxClass(u"QeGsBackground"));
    QeRxObjectPtr made = cls->newInstance();
    // newInstance returns the general object type, so the cast proves that the class makes a
    // background. The raw pointer stays valid only as long as made holds the object.
    auto* background = dynamic_cast<QeGsBackground*>(made.get());
    ASSERT_TRUE(background) << kind;
    EXPECT_EQ(background->backgroundKindIndex(), kind);
    EXPECT_EQ(qegsCreateBackground(kind)->backgroundKindIndex(), kind);
  }
}

}  // namespace
