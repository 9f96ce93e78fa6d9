// The view of the graphics system on the recording device: camera, fields,
// matrices, navigation, clipping, deviations, culling and cloning.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The cast is unchecked, so the device has to create a QeGsViewImpl or something derived from it.
// The view is also added to the device, and callers get a plain pointer that they must not delete
// or use after the device is gone.
QeGsViewImpl* newView(QeGsRecordingDevice& device) {
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  device.add(view);
  return view;
}

// The first half pins the values of a view that no device has set up. The second half shows how
// the field, the lens and the device's size determine the numbers of a view on a device.
TEST(ViewTest, TheNumbersOfAFreshViewAndOfAFourByThreeField) {
  QeGsViewImpl fresh;
  EXPECT_EQ(fresh.viewFlags(), 0x1u);
  EXPECT_EQ(fresh.rotation(), 270);
  EXPECT_TRUE(fresh.position().isEqualTo(QeGePoint3d(0, 0, -1)));
  EXPECT_TRUE(fresh.target().isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(fresh.upVector().isEqualTo(QeGeVector3d::kYAxis));
  EXPECT_TRUE(fresh.eyeVector().isEqualTo(QeGeVector3d::kZAxis));
  EXPECT_TRUE(fresh.xVector().isEqualTo(QeGeVector3d::kXAxis));
  EXPECT_EQ(fresh.fieldWidth(), 1.0);
  EXPECT_EQ(fresh.fieldHeight(), 1.0);
  EXPECT_EQ(fresh.lensLength(), 50.0);
  EXPECT_EQ(fresh.frontClip(), 1.0);
  EXPECT_EQ(fresh.backClip(), 0.0);
  EXPECT_FALSE(fresh.isFrontClipped() || fresh.isBackClipped() || fresh.isPerspective());
  EXPECT_EQ(fresh.mode(), 0);
  EXPECT_EQ(fresh.regenType(), 2);
  EXPECT_TRUE(fresh.isVisible());

  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 4.0, 3.0);
  view->setLensLength(42.0);
  EXPECT_EQ(view->rotation(), 0);
  EXPECT_DOUBLE_EQ(view->fieldWidth(), 4.0);
  EXPECT_DOUBLE_EQ(view->fieldHeight(), 3.0);
  // A 4 by 3 field has a diagonal of 5. With a lens length of 42 the focal length equals that
  // diagonal, and it grows in proportion to the lens, so 84 gives 10.
  EXPECT_DOUBLE_EQ(view->focalLength(), 5.0);
  view->setLensLength(84.0);
  EXPECT_DOUBLE_EQ(view->focalLength(), 10.0);
  // The target lands on the device's centre, the field's right edge on its
  // right edge.
  QeGePoint3d centre = view->target(), right(2, 0, 0);
  centre.transformBy(view->worldToDeviceMatrix());
  right.transformBy(view->worldToDeviceMatrix());
  EXPECT_NEAR(centre.x, 200.0, 1e-9);
  EXPECT_NEAR(centre.y, 150.0, 1e-9);
  // The field is 4 units wide on 400 pixels, which makes 100 pixels a unit. The point lies 2 units
  // right of the target, so it lands at 200 + 2 * 100 = 400.
  EXPECT_NEAR(right.x, 400.0, 1e-9);
  // A field narrower than the device is widened to its aspect.
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 1.0, 3.0);
  // The height of 3 is kept and the width follows from the device's aspect: 3 * 400 / 300 = 4.
  EXPECT_DOUBLE_EQ(view->fieldWidth(), 4.0);
  EXPECT_DOUBLE_EQ(view->fieldHeight(), 3.0);
}

TEST(ViewTest, SetViewSquaresTheUpVectorAndRefusesOneAlongTheView) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(0, 0, 5), QeGePoint3d(0, 0, 0), QeGeVector3d(0, 2, 1), 2.0, 2.0);
  // The view looks along Z, so the Z part of (0, 2, 1) is dropped and the remaining (0, 2, 0) is
  // brought to unit length. The X vector follows as up cross eye, Y x Z = X.
  EXPECT_TRUE(view->upVector().isEqualTo(QeGeVector3d::kYAxis));
  EXPECT_TRUE(view->xVector().isEqualTo(QeGeVector3d::kXAxis));
  EXPECT_DOUBLE_EQ(view->focalDistance(), 5.0);
  // An up vector parallel to the view direction, opposed to it or of zero length leaves nothing
  // once the part along the view is removed, so no X vector could be formed from it.
  for (const QeGeVector3d& up : {QeGeVector3d(0, 0, 3), QeGeVector3d(0, 0, -1), QeGeVector3d(0, 0, 0)}) {
    // The explicit try block is needed to look at the result code, because EXPECT_THROW checks
    // only the type. ADD_FAILURE records the missing exception and lets the loop go on to the next
    // vector.
    try {
      view->setView(QeGePoint3d(0, 0, 5), QeGePoint3d(0, 0, 0), up, 2.0, 2.0);
      ADD_FAILURE() << "accepted an up vector along the view";
    } catch (const QeError& error) {
      EXPECT_EQ(error.resultCode(), eQeInvalidInput);
    }
  }
  // With position and target equal there is no view direction at all, so this is refused even
  // though the up vector is a good one.
  EXPECT_THROW(view->setView(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 1), QeGeVector3d::kYAxis, 2.0, 2.0), QeError);
  // The refused calls changed nothing; the matrices stay regular.
  EXPECT_TRUE(view->upVector().isEqualTo(QeGeVector3d::kYAxis));
  EXPECT_FALSE(view->viewingMatrix().isSingular());

  // The same camera again redraws nothing; another projection does, once
  // until the view is drawn.
  view->setValid();
  // The count is read after the view was marked valid, so that the first real change below is sure
  // to be reported to the device.
  const int before = device.invalidations;
  // The up vector is given unsquared again. It becomes the Y axis before it matters, so the camera
  // counts as unchanged although the argument differs from the stored vector.
  view->setView(QeGePoint3d(0, 0, 5), QeGePoint3d(0, 0, 0), QeGeVector3d(0, 2, 1), 2.0, 2.0);
  view->setMode(0);
  view->orbit(0, 0);
  view->pan(0, 0);
  // Zoom factors of zero and below are ignored without an exception. A division of the field by
  // them would give an infinite or a negative size.
  view->zoom(0);
  view->zoom(-1);
  EXPECT_EQ(device.invalidations, before);
  view->setView(QeGePoint3d(0, 0, 5), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 2.0, 2.0,
                QeGsView::kPerspective);
  EXPECT_EQ(device.invalidations, before + 1);
  EXPECT_TRUE(view->isPerspective());
  // Going back to the parallel projection is a real change too, but the view is still invalid from
  // the call before. The device hears of it once only, and the same holds for the explicit
  // invalidate.
  view->setView(QeGePoint3d(0, 0, 5), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 2.0, 2.0);
  view->invalidate();
  EXPECT_EQ(device.invalidations, before + 1);
}

TEST(ViewTest, ModesAndRegenTypes) {
  // Overrides the context flag so that it is set. A view with this flag does not take the new
  // mode: setMode(1) returns without an exception and the mode stays 0.
  struct ContextView : QeGsViewImpl {
    bool contextFlag1() const override { return true; }
  } flagged;
  flagged.setMode(1);
  EXPECT_EQ(flagged.mode(), 0);
  QeGsViewImpl view;
  // Each pair is a mode and the regen type it must lead to. Several modes share a type, as 0 and 1
  // do with 2. One view runs through all of them, so every setMode has to replace the type left by
  // the one before.
  const int regen[][2] = {{-1, 7}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {6, 4}};
  for (const auto& pair : regen) {
    view.setMode(pair[0]);
    EXPECT_EQ(view.regenType(), pair[1]) << pair[0];
  }
}

// The steps build on each other: each expected value starts from the camera that the previous call
// left behind, so a step cannot be moved or removed without working out the later numbers again.
TEST(ViewTest, Navigation) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 8.0, 8.0);
  view->zoom(2.0);
  // In a parallel view zooming divides the field by the factor, 8 / 2 = 4, and does not need to
  // move the camera.
  EXPECT_DOUBLE_EQ(view->fieldWidth(), 4.0);
  view->dolly(1, 2, 3);
  // Dolly shifts position and target by the same vector, (0, 0, 10) + (1, 2, 3) = (1, 2, 13), so
  // direction and distance stay as they were.
  EXPECT_TRUE(view->position().isEqualTo(QeGePoint3d(1, 2, 13)));
  EXPECT_TRUE(view->target().isEqualTo(QeGePoint3d(1, 2, 3)));
  view->roll(kPi / 2);
  EXPECT_TRUE(view->upVector().isEqualTo(QeGeVector3d(-1, 0, 0)));
  // The roll is undone so that the up vector is the Y axis again. The orbit below turns about the
  // up vector and would otherwise follow another axis.
  view->roll(-kPi / 2);
  // A quarter orbit about the up vector looks along -X from +X.
  view->orbit(0, kPi / 2);
  // The camera stays 10 from the target (1, 2, 3) and now stands on its +X side, at 1 + 10 = 11.
  // The target does not move in an orbit.
  EXPECT_TRUE(view->position().isEqualTo(QeGePoint3d(11, 2, 3)));
  EXPECT_TRUE(view->eyeVector().isEqualTo(QeGeVector3d::kXAxis));
  EXPECT_DOUBLE_EQ(view->focalDistance(), 10.0);
  // Panning turns the view about the camera.
  view->pan(0, kPi / 2);
  EXPECT_TRUE(view->position().isEqualTo(QeGePoint3d(11, 2, 3)));
  // Before the pan the target lay at (-10, 0, 0) from the camera. The quarter turn about Y takes
  // this to (0, 0, 10), so the target goes to (11, 2, 3 + 10).
  EXPECT_TRUE(view->target().isEqualTo(QeGePoint3d(11, 2, 13)));

  // Perspective: a camera nearer than focal length plus lens length is first
  // pulled back to that distance.
  view->setView(QeGePoint3d(0, 0, 1), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 3.0, 4.0, QeGsView::kPerspective);
  view->setLensLength(42.0);
  // The focal length is read back and not written as a number, because setView may have widened
  // the field to the device's aspect and the focal length depends on the field.
  const double focal = view->focalLength();
  view->zoom(0.5);
  // In perspective the zoom changes the distance and not the field. The camera at distance 1 is
  // first set to focal + 42, then a factor of 0.5 doubles that distance.
  EXPECT_NEAR((view->position() - view->target()).length(), (focal + 42.0) / 0.5, 1e-9);
}

TEST(ViewTest, ViewportRoundingPointsAndClipRegions) {
  QeGsViewImpl view;
  // Each corner exercises a rounding case: 0.5 and -0.5 go away from zero to 1 and -1, 1.5 goes up
  // to 2, and 2.49 stays below the half and becomes 2.
  view.setViewport(QeGePoint2d(0.5, -0.5), QeGePoint2d(1.5, 2.49));
  std::int32_t screen[4];
  view.getViewportScreen(screen);
  EXPECT_EQ(screen[0], 1);
  EXPECT_EQ(screen[1], -1);
  EXPECT_EQ(screen[2], 2);
  EXPECT_EQ(screen[3], 2);
  // Two nested squares: inside both counts twice (outside), inside only
  // the outer one once (inside).
  const std::int32_t counts[] = {4, 4};
  // The contours lie one after the other in a single array and the counts divide it: the first
  // four points are the outer square, the next four the inner one. The counts must add up to the
  // number of points.
  const QeGePoint2d points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {6, 3}, {6, 6}, {3, 6}};
  view.setViewportClipRegion(2, counts, points);
  EXPECT_FALSE(view.isPointInView(QeGePoint2d(4, 4)));
  EXPECT_TRUE(view.isPointInView(QeGePoint2d(1, 1)));
  EXPECT_FALSE(view.isPointInView(QeGePoint2d(20, 1)));
}

// Whole-point clip regions are the double ones by another road; the whole
// device rectangle holds the exact one where the rounded one may cut it.
TEST(ViewTest, WholePointClipRegionsAndTheWholeDeviceRectangle) {
  // The region is a square and a triangle that do not touch. The triangle has negative
  // coordinates, which a conversion through an unsigned type would spoil.
  QeGsViewImpl view;
  const std::int32_t counts[] = {4, 3};
  const QeGsDcPoint whole[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-5, -5}, {-1, -5}, {-3, -1}};
  view.setViewportClipRegion2(2, counts, whole);
  std::vector<std::int32_t> gotCounts;
  std::vector<QeGePoint2d> asDoubles;
  view.viewportClipRegion(gotCounts, asDoubles);
  // 4 + 3 points come back in one flat list, so indexes 4 to 6 are the triangle. The size is
  // asserted because the lines below index into the list.
  ASSERT_EQ(asDoubles.size(), 7u);
  EXPECT_EQ(gotCounts, (std::vector<std::int32_t>{4, 3}));
  EXPECT_EQ(asDoubles[5].x, -1.0);
  EXPECT_EQ(asDoubles[6].y, -1.0);
  EXPECT_TRUE(view.isPointInView(QeGePoint2d(5, 5)));
  EXPECT_TRUE(view.isPointInView(QeGePoint2d(-3, -4)));

  // Read back as whole points: halves away from zero, saturated.
  const std::int32_t one[] = {4};
  const QeGePoint2d exact[] = {{0.5, -0.5}, {2.49, -2.5}, {3e10, 1.4}, {-3e10, -1.6}};
  // Setting a region replaces the earlier one as a whole: afterwards there is one contour of four
  // points, and the counts read back are {4} and no longer {4, 3}.
  view.setViewportClipRegion(1, one, exact);
  std::vector<QeGsDcPoint> back;
  view.viewportClipRegion2(gotCounts, back);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(gotCounts, (std::vector<std::int32_t>{4}));
  // 3e10 does not fit into 32 bits and is held at the largest or smallest value. The smallest is
  // written as -2147483647 - 1 because the literal 2147483648 is itself too large for an int.
  const std::int32_t expected[4][2] = {{1, -1}, {2, -3}, {2147483647, 1}, {-2147483647 - 1, -2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].x, expected[i][0]) << i;
    EXPECT_EQ(back[i].y, expected[i][1]) << i;
  }

  // Despite its name this is a view that belongs to no device. Its viewport points give the
  // rectangle, and the viewport takes the part from 0.1 to 0.9 of it in both directions.
  QeGsViewImpl device;
  device.setViewportPoints(QeGePoint2d(0.3, 0.7), QeGePoint2d(100.6, 50.2));
  device.setViewport(QeGePoint2d(0.1, 0.1), QeGePoint2d(0.9, 0.9));
  QeGePoint2d a, b;
  device.screenRectangle(a, b);
  std::int32_t rounded[4], outer[4];
  device.screenRectangleRounded(rounded);
  device.screenRectangleInt(outer);
  // The two corners may come in either order, depending on the device's axes, so they are sorted
  // before they are compared with the integer rectangles.
  const double lowX = std::min(a.x, b.x), lowY = std::min(a.y, b.y);
  const double highX = std::max(a.x, b.x), highY = std::max(a.y, b.y);
  EXPECT_EQ(outer[0], std::floor(lowX));
  EXPECT_EQ(outer[1], std::floor(lowY));
  EXPECT_EQ(outer[2], std::ceil(highX));
  EXPECT_EQ(outer[3], std::ceil(highY));
  EXPECT_EQ(rounded[0], std::lround(lowX));
  EXPECT_EQ(rounded[3], std::lround(highY));
  // The outer rectangle must contain the rounded one on all four sides: its low edges are rounded
  // down and its high edges up, where rounding to the nearest may fall inside the exact rectangle.
  for (int i = 0; i < 2; ++i) {
    EXPECT_LE(outer[i], rounded[i]) << i;
    EXPECT_GE(outer[i + 2], rounded[i + 2]) << i;
  }
  // Guards the test itself. On whole pixels floor, ceil and rounding would all agree, and the
  // comparisons above would show nothing.
  EXPECT_NE(lowX, std::floor(lowX)) << "the rectangle should fall between pixels";
}

// The depth helper works only in perspective and before the eye; the
// projection's depth range goes through it.
TEST(ViewTest, PerspectiveDepthAndNotImplemented) {
  QeGsViewImpl view;
  QeGePoint3d depth(0, 0, 2);
  // A fresh view is parallel, so the helper reports false. On false it leaves the point untouched,
  // which callers can rely on.
  EXPECT_FALSE(view.perspectiveDepth(depth));
  EXPECT_EQ(depth.z, 2.0);
  view.setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0,
               QeGsView::kPerspective);
  const double focal = view.focalLength();
  // The depth of 2 has to lie before the eye for the call below to succeed, so a shorter focal
  // length would make the rest of the test meaningless.
  ASSERT_GT(focal, 2.0);
  EXPECT_TRUE(view.perspectiveDepth(depth));
  QeGePoint3d byMatrix = view.perspectiveMatrix() * QeGePoint3d(0, 0, 2);
  EXPECT_DOUBLE_EQ(depth.z, byMatrix.z);
  // Shows that the depth was really changed. A helper that did nothing would agree with an
  // identity matrix in the comparison above.
  EXPECT_NE(depth.z, 2.0);
  // A point at the focal length lies in the plane of the eye itself, where the perspective
  // division has no finite result. The limit is therefore excluded.
  QeGePoint3d beyond(0, 0, focal);
  EXPECT_FALSE(view.perspectiveDepth(beyond));
  EXPECT_EQ(beyond.z, focal);

  try {
    view.notImplemented();
    ADD_FAILURE() << "notImplemented returned";
  } catch (const QeError& error) {
    EXPECT_EQ(error.resultCode(), eQeNotImplementedYet);
  }
}

TEST(ViewTest, LineweightsAndDeviations) {
  QeGsViewImpl view;
  view.setLineWeightToDcScale(0.1);
  // Without a table the weight is multiplied by the scale: 30 * 0.1 = 3 pixels.
  EXPECT_EQ(view.lineweightToPixels(30), 3);
  const std::uint8_t table[] = {1, 2, 3};
  view.setLineWeightEnum(3, table);
  // The scale would give 9 * 0.1 = 0.9, so the 3 must come from the table, which takes precedence
  // once it is set. A weight the table does not cover is refused by an exception and not held at
  // the last entry.
  EXPECT_EQ(view.lineweightToPixels(9), 3);
  EXPECT_THROW(view.lineweightToPixels(211), QeError_InvalidIndex);

  // Lets the test choose the viewport percentage, which the view asks for through a virtual
  // method.
  struct PercentView : QeGsViewImpl {
    double percent = 0.0;
    double viewportPercent() const override { return percent; }
  };
  PercentView scaled;
  scaled.setDeviceAxes(false, false);
  scaled.setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(100, 100));
  scaled.setView(QeGePoint3d(0, 0, 1), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0);
  // Ten pixels a unit: half a pixel is 0.05.
  for (double percent : {0.0, 25000.0, 100.0}) {
    scaled.percent = percent;
    EXPECT_DOUBLE_EQ(scaled.deviation(0, QeGePoint3d::kOrigin, true), 0.05) << percent;
  }
  scaled.percent = 50.0;
  // At 50 percent the deviation doubles: 0.05 * 100 / 50 = 0.1.
  EXPECT_DOUBLE_EQ(scaled.deviation(0, QeGePoint3d::kOrigin, true), 0.1);
  scaled.computeDeviations();
  // With false as the last argument the result is not the freshly calculated 0.1 but a power of
  // two, 1/16 here and 1/32 for type 4. Both are exact in binary, so they can be compared without
  // a tolerance.
  EXPECT_EQ(scaled.deviation(0, QeGePoint3d::kOrigin, false), 0.0625);
  EXPECT_EQ(scaled.deviation(4, QeGePoint3d::kOrigin, false), 0.03125);
  scaled.setViewport(QeGePoint2d(0, 0), QeGePoint2d(0, 1));
  // A viewport of zero width has no pixels to measure a unit by. The deviation becomes a huge
  // number instead of the result of a division by zero.
  EXPECT_EQ(scaled.deviation(1, QeGePoint3d::kOrigin, true), 1e100);
}

TEST(ViewTest, CullingVolumeFollowsTheCamera) {
  // The classes have to be registered before a view makes a volume. The inner block destroys the
  // device before they are unregistered at the end.
  qegsInitCullingVolumeClasses();
  {
    QeGsRecordingDevice device(400.0, 400.0);
    QeGsViewImpl* plain = newView(device);
    plain->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0);
    EXPECT_FALSE(plain->hasCullingVolume());
    // Without a volume nothing is culled: the sphere at x = 100 is far outside the field, which
    // ends at 5, and still gets 2, the same answer as a sphere wholly inside.
    EXPECT_EQ(plain->cullingClassify(QeGsCullingSphere(QeGePoint3d(100, 0, 0), 1)), 2);

    // The flag is set before the second view is created, and that view gets a volume as soon as
    // its camera is set.
    device.setDeviceFlags(QeGsBaseVectorizeDevice::kCullingVolume);
    QeGsViewImpl* view = newView(device);
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0);
    ASSERT_TRUE(view->hasCullingVolume());
    EXPECT_EQ(view->cullingVolume()->volumeType(), 0);
    EXPECT_EQ(view->cullingClassify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1)), 2);
    EXPECT_FALSE(view->cullingIntersects(QeGsCullingSphere(QeGePoint3d(100, 0, 0), 1)));
    view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0,
                  QeGsView::kPerspective);
    // The same view now holds a volume of another type, so a change of projection replaces the
    // volume and a pointer taken from cullingVolume before setView must not be kept.
    EXPECT_EQ(view->cullingVolume()->volumeType(), 1);
    EXPECT_EQ(view->cullingClassify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1)), 2);
    // The camera looks towards -Z, so the sphere at z = 100 is behind it and is classified as 0,
    // wholly outside.
    EXPECT_EQ(view->cullingClassify(QeGsCullingSphere(QeGePoint3d(0, 0, 100), 1)), 0);
  }
  qegsUninitCullingVolumeClasses();
}

// A drawable with nothing but an id. A null id makes it transient for a view, any other id makes
// it persistent, and this decides how the view's entry refers to it.
class PersistentDrawable : public QeGiDrawable {
public:
  explicit PersistentDrawable(QeOpaqueId id) : m_id(id) {}
  QeOpaqueId drawableId() const override { return m_id; }

private:
  QeOpaqueId m_id;
};

TEST(ViewTest, ClonesKeepParametersAndPersistentDrawablesById) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(3, 4, 20), QeGePoint3d(3, 4, 0), QeGeVector3d::kYAxis, 6.0, 6.0);
  // Mode, front clip and its switch are set to values that differ from those of a fresh view (0,
  // 1.0 and off), so that a clone that copied nothing would be noticed.
  view->setMode(2);
  view->setEnableFrontClip(true);
  view->setFrontClip(7.0);
  // The address is made up and serves as an identity to compare. It points to no object and must
  // not be dereferenced.
  PersistentDrawable persistent(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x1000)));
  PersistentDrawable transient{QeOpaqueId()};
  view->add(&persistent, nullptr);
  view->add(&transient, nullptr);
  const QeOpaqueId layer(reinterpret_cast<QeDbStub*>(0x2000));
  view->freezeLayer(layer);
  // The clone shows the same viewport object, at an index of its own even
  // where this view asked for its index.
  QeGsViewInfo info;
  info.viewportObjectId = QeOpaqueId(reinterpret_cast<QeDbStub*>(0x3000));
  info.flags = QeGsViewInfo::kSharesEnclosing | QeGsViewInfo::kUseRequestedIndex;
  info.requestedIndex = view->viewIndex();
  view->setViewInfo(info);
  QeGsViewImpl* clone = view->cloneView(true, true);
  QeGsViewInfo cloned;
  clone->getViewInfo(cloned);
  EXPECT_EQ(cloned.viewportObjectId.stub(), info.viewportObjectId.stub());
  // The request for an index is dropped from the clone's flags. Both views are on one device, and
  // honouring it would ask for an index that this view already holds.
  EXPECT_EQ(cloned.flags, QeGsViewInfo::kSharesEnclosing);
  EXPECT_FALSE(clone->isLayerNotFrozen(layer));
  // The clone also carries the mark that its frozen layers have changed, although freezeLayer was
  // never called on it directly.
  EXPECT_TRUE(clone->viewFlags() & QeGsViewImpl::kFrozenLayersChanged);
  ASSERT_NE(clone, view);
  EXPECT_TRUE(clone->position().isEqualTo(view->position()));
  EXPECT_EQ(clone->fieldWidth(), view->fieldWidth());
  EXPECT_EQ(clone->mode(), 2);
  EXPECT_TRUE(clone->isFrontClipped());
  EXPECT_EQ(clone->frontClip(), 7.0);
  ASSERT_EQ(clone->drawables().size(), 2u);
  // A persistent drawable is kept by its id with a null pointer, a transient one by its pointer,
  // as it has no id to find it by. A transient drawable therefore has to outlive its entries.
  EXPECT_EQ(clone->drawables()[0].persistentId.stub(), persistent.drawableId().stub());
  EXPECT_EQ(clone->drawables()[0].transient, nullptr);
  EXPECT_EQ(clone->drawables()[1].transient, &transient);
  EXPECT_NE(clone->viewIndex(), view->viewIndex());
}

TEST(ViewTest, NullDrawablesAreRefusedAndAViewWithoutADeviceHasNoClone) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = newView(device);
  PersistentDrawable kept{QeOpaqueId()};
  view->add(&kept, nullptr);
  for (const bool adding : {true, false}) {
    try {
      if (adding)
        view->add(nullptr, nullptr);
      else
        view->erase(nullptr);
      ADD_FAILURE() << (adding ? "add" : "erase");
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNullObjectPointer);
    }
    // Checked after each refused call: the exception must come before the list is changed, and the
    // entry already there must survive both.
    ASSERT_EQ(view->drawables().size(), 1u);
    EXPECT_EQ(view->drawables()[0].transient, &kept);
  }
  QeGsViewImpl alone;
  alone.add(&kept, nullptr);
  // The view has a drawable, so the null result comes from the missing device and not from an
  // empty view. Callers have to check the clone before they use it.
  EXPECT_EQ(alone.cloneView(true, true), nullptr);
}

// Pixel selection hands its points to the view's own selection; a count
// without points is refused before anything is read or marked.
TEST(ViewTest, SelectionByPixelsRefusesACountWithoutPoints) {
  // Stands in for the real selection and records what select hands over. The flags are read during
  // the call, since the selecting mark exists only for that time.
  struct CountingView : QeGsViewImpl {
    std::vector<QeGePoint2d> points;
    int calls = 0;
    std::uint32_t flagsSeen = 0;
    void selectWithPoints(const QeGePoint2d* given, int count, QeGiSelectReactor&, std::int32_t) override {
      ++calls;
      flagsSeen = viewFlags();
      // The points are copied because the array belongs to the caller and need not outlive the
      // call. For a null pointer with a count of 0 the range is empty, which the language permits.
      points.assign(given, given + count);
    }
  };
  struct NoReactor : QeGiSelectReactor {
    std::uint32_t selected(const QeGiPathNode&, const QeGiViewport&) override { return 0; }
    void selectedByDescriptor(QeGiDrawableDesc&) override {}
  } reactor;
  CountingView view;
  // The count passed with these pixels is in points, not in integers: two points take four values,
  // x before y, so the second one is (10, 12).
  const std::int32_t pixels[] = {3, 4, 10, 12};
  view.select(pixels, 2, reactor, 0);
  ASSERT_EQ(view.calls, 1);
  ASSERT_EQ(view.points.size(), 2u);
  EXPECT_TRUE(view.points[1].isEqualTo(QeGePoint2d(10, 12)));
  EXPECT_NE(view.flagsSeen & QeGsViewImpl::kSelecting, 0u);
  EXPECT_EQ(view.viewFlags() & QeGsViewImpl::kSelecting, 0u);
  for (const int count : {1, 4}) {
    try {
      view.select(nullptr, count, reactor, 0);
      ADD_FAILURE() << count << " points read from nowhere";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeInvalidInput);
    }
  }
  // The refused calls never reached selectWithPoints, and the selecting mark was not left behind
  // by the exceptions.
  EXPECT_EQ(view.calls, 1);
  EXPECT_EQ(view.viewFlags() & QeGsViewImpl::kSelecting, 0u);
  // No points and no count is an empty selection, not a fault.
  view.select(nullptr, 0, reactor, 0);
  EXPECT_EQ(view.calls, 2);
  EXPECT_TRUE(view.points.empty());
}

// In perspective only what lies before the camera plane reaches the
// device: a box behind it marks nothing, one across it is cut there.
TEST(ViewTest, PerspectiveInvalidatesWhatLiesBeforeTheCamera) {
  QeGsRecordingDevice device(400.0, 400.0);
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0,
                QeGsView::kPerspective);
  const double focal = view->focalLength();
  // Marks the view valid and empties the device's list first, so that the rectangles returned
  // belong to this box alone. A view that is already invalid might not report anything new.
  const auto marked = [&](double lowZ, double highZ) {
    view->setValid();
    device.clearInvalidRects();
    view->invalidateExtents(QeGeExtents3d(QeGePoint3d(-1, -1, lowZ), QeGePoint3d(1, 1, highZ)), 0);
    return device.invalidRects();
  };
  const std::array<std::int32_t, 4> whole{0, 0, 400, 400};
  // The target is at the origin, so the plane of the camera is taken at z = focal, and the whole
  // box lies beyond it. The view has to stay valid as well.
  const auto behind = marked(focal + 1.0, focal + 2.0);
  EXPECT_TRUE(behind.empty());
  EXPECT_TRUE(view->isValid());
  const auto before = marked(-1.0, 1.0);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_GT(before[0][0], whole[0]);
  EXPECT_LT(before[0][2], whole[2]);
  // The box is centred on the target, so its rectangle must reach to both sides of x = 200, the
  // middle of the device, without touching the edges.
  EXPECT_LT(before[0][0], 200);
  EXPECT_GT(before[0][2], 200);
  // Cut at the camera plane, the box fills the view and more.
  const auto across = marked(-1.0, focal + 1.0);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0], whole);
}

// A device that draws main graphics over its sprites: type 1 before type 0.
class OrderedDevice : public QeGsRecordingDevice {
public:
  // Type 1 goes before everything else with an order of -1, and the other types keep their number.
  // The default type of 2 puts a drawable without a model among the direct ones.
  std::int32_t modelOrder(std::int32_t type) const override { return type == 1 ? -1 : type; }
  std::int32_t defaultRenderType() const override { return 2; }
};

TEST(ViewTest, DrawablesTakeTheirPlaceByTheDevicesModelOrder) {
  QeGsBaseModel main, sprites, direct;
  sprites.setRenderType(1);
  direct.setRenderType(2);
  PersistentDrawable a(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x10)));
  PersistentDrawable b(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x20)));
  PersistentDrawable c(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x30)));
  PersistentDrawable d(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x40)));
  PersistentDrawable e{QeOpaqueId()};
  // Turns the entries into a string, one letter each, so that the whole order can be compared at
  // once. The ids are multiples of 0x10: 0x20 / 0x10 - 1 = 1 gives 'b'. The transient drawable has
  // no id and is written as 'e'.
  const auto order = [](const QeGsViewImpl& view) {
    std::string names;
    for (const QeGsViewDrawableEntry& entry : view.drawables())
      names += entry.transient ? 'e' : static_cast<char>('a' + reinterpret_cast<std::uintptr_t>(entry.persistentId.stub()) / 0x10 - 1);
    return names;
  };
  for (const bool sorted : {true, false}) {
    OrderedDevice device;
    if (sorted) device.setDeviceFlags(QeGsBaseVectorizeDevice::kSortByModelOrder);
    QeGsViewImpl* view = newView(device);
    view->add(&a, &direct);
    view->add(&b, &main);
    view->add(&c, &sprites);
    // No model: the device's default type, after the entries of its order.
    view->add(&e, nullptr);
    view->add(&d, &main);
    // Sprites first, then the main graphics in the order added, then the
    // direct ones and the drawable without a model.
    EXPECT_EQ(order(*view), sorted ? "cbdae" : "abced");
  }
}

TEST(ViewTest, SameViewsAndTheDrawablesOfEntries) {
  QeGsRecordingDevice device;
  QeGsRecordingDevice otherDevice;
  QeGsViewImpl* sheet = newView(device);
  QeGsViewImpl* first = newView(device);
  QeGsViewImpl* second = newView(device);
  QeGsViewImpl* elsewhere = newView(otherDevice);
  QeGsViewInfo info;
  info.flags = QeGsViewInfo::kEnclosing | QeGsViewInfo::kSharesEnclosing;
  sheet->setViewInfo(info);
  // The relation is not symmetric: the sheet is the same as the first view, but the first view is
  // not the same as the sheet. Which view is asked therefore matters.
  const struct {
    QeGsViewImpl* view;
    QeGsViewImpl* other;
    bool same;
  } cases[] = {
      {first, first, true},
      {first, second, false},
      // The sheet stands for the device's enclosing view, which it is.
      {sheet, first, true},
      {first, sheet, false},
      // Index 0 on both, but two devices.
      {sheet, elsewhere, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.view->isSameView(*c.other), c.same) << c.view->viewIndex() << " " << c.other->viewIndex();
  info.flags = QeGsViewInfo::kSharesEnclosing;
  sheet->setViewInfo(info);
  // Without the enclosing flag the sheet no longer stands for other views, and the plain
  // comparison with the first view fails.
  EXPECT_FALSE(sheet->isSameView(*first));

  // The drawable of an entry: the transient one, or the persistent one
  // the user context's opener opens.
  PersistentDrawable persistent(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x1000)));
  PersistentDrawable transient{QeOpaqueId()};
  first->add(&persistent, nullptr);
  first->add(&transient, nullptr);
  // The drawable lives on the stack, so the shared pointer returned for a transient entry must not
  // delete it.
  EXPECT_EQ(first->drawableOf(first->drawables()[1]).get(), &transient);
  // No source has been set yet, so the id cannot be opened. The answer is a null pointer and not
  // an exception.
  EXPECT_EQ(first->drawableOf(first->drawables()[0]), nullptr);
  // Opens one known drawable and counts how many are held open. Each holder refers to the counter
  // by reference, so the opener has to outlive the pointers it hands out.
  struct Opener : QeGsDrawableSource {
    struct Holder : Held {
      explicit Holder(const QeGiDrawable* d, int& open) : d(d), open(open) { ++open; }
      ~Holder() override { --open; }
      const QeGiDrawable* drawable() const override { return d; }
      const QeGiDrawable* d;
      int& open;
    };
    std::unique_ptr<Held> open(const QeOpaqueId& id) override {
      return id.stub() == drawable->drawableId().stub() ? std::make_unique<Holder>(drawable, held) : nullptr;
    }
    bool contents(const QeOpaqueId&, std::vector<QeOpaqueId>&) override { return false; }
    std::string handleOf(const QeOpaqueId&) override { return {}; }
    const QeGiDrawable* drawable = nullptr;
    int held = 0;
  } opener;
  opener.drawable = &persistent;
  struct Context : QeGiContext {
    QeDbDatabase* database() const override { return nullptr; }
  } context;
  first->setUserGiContext(&context, &opener);
  {
    // The shared pointer keeps the holder alive, and with it the opened drawable. The inner block
    // ends its life, which must bring the count back to 0.
    const std::shared_ptr<const QeGiDrawable> opened = first->drawableOf(first->drawables()[0]);
    EXPECT_EQ(opened.get(), &persistent);
    EXPECT_EQ(opener.held, 1);
  }
  EXPECT_EQ(opener.held, 0);
  // The same drawable twice: two entries, the later one erased first; one
  // never added is not found.
  QeGsBaseModel model;
  first->add(&transient, &model);
  ASSERT_EQ(first->drawables().size(), 3u);
  EXPECT_TRUE(first->erase(&transient));
  ASSERT_EQ(first->drawables().size(), 2u);
  // The remaining entry has no model, which shows that the one added last was erased. Only one
  // entry goes with each call, however often the drawable was added.
  EXPECT_EQ(first->drawables()[1].transient, &transient);
  EXPECT_EQ(first->drawables()[1].model, nullptr);
  PersistentDrawable stranger(QeOpaqueId(reinterpret_cast<QeDbStub*>(0x3000)));
  EXPECT_FALSE(first->erase(&stranger));
  EXPECT_EQ(first->drawables().size(), 2u);
  // Without an accessor no drawable is of an indirect kind.
  EXPECT_FALSE(first->isKindOfIndirect(&persistent, 0));
  // The context and the opener are declared after the device and so are destroyed before it. The
  // view is detached here so that it does not keep pointers to them.
  first->setUserGiContext(nullptr);
}

// The views are initialised on the device but not added to it, so the test decides when each one
// is destroyed. The destructor gives the index back, and the lowest free one is handed out next.
TEST(ViewTest, ViewIndexesComeBackToTheDevice) {
  QeGsRecordingDevice device;
  auto first = std::make_unique<QeGsViewImpl>();
  auto second = std::make_unique<QeGsViewImpl>();
  first->init(&device);
  second->init(&device);
  EXPECT_EQ(first->viewIndex(), 0);
  EXPECT_EQ(second->viewIndex(), 1);
  first.reset();
  EXPECT_FALSE(device.isViewIndexValid(0));
  EXPECT_TRUE(device.isViewIndexValid(1));
  auto third = std::make_unique<QeGsViewImpl>();
  third->init(&device);
  // Index 0 was freed while 1 is still in use, so the third view gets 0 and not 2.
  EXPECT_EQ(third->viewIndex(), 0);
  second.reset();
  third.reset();
  EXPECT_EQ(device.nextViewIndex(), 0);
}

TEST(ViewTest, ZoomExtentsShowsTheBox) {
  QeGsRecordingDevice device(400.0, 300.0);
  QeGsViewImpl* view = newView(device);
  view->setView(QeGePoint3d(0, 0, 1), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 1.0, 1.0);
  const QeGeExtents3d box(QeGePoint3d(10, 20, -1), QeGePoint3d(30, 25, 2));
  view->zoomExtents(box);
  QeGeExtents3d stored;
  view->storedExtents(stored);
  EXPECT_TRUE(stored.minPoint().isEqualTo(box.minPoint()) && stored.maxPoint().isEqualTo(box.maxPoint()));
  // The target goes to the middle of the box: (10 + 30) / 2 = 20, (20 + 25) / 2 = 22.5 and (-1 +
  // 2) / 2 = 0.5.
  EXPECT_TRUE(view->target().isEqualTo(QeGePoint3d(20, 22.5, 0.5)));
  EXPECT_DOUBLE_EQ(view->fieldWidth(), 20.0);
  // The box is 20 by 5. The width fills the field, and the height is raised to the device's
  // aspect, 20 * 300 / 400 = 15.
  EXPECT_DOUBLE_EQ(view->fieldHeight(), 15.0);
  double front = 0, back = 0;
  ASSERT_TRUE(view->viewExtents(front, back));
  // The depths are measured from the target along the eye vector, not from the origin: 2 - 0.5 =
  // 1.5 in front and -1 - 0.5 = -1.5 behind.
  EXPECT_DOUBLE_EQ(front, 1.5);
  EXPECT_DOUBLE_EQ(back, -1.5);
}

}  // namespace

namespace {

// An enclosed view has a volume object of its own even when it matches the enclosing one. The
// inner block destroys the device before the volume classes are unregistered.
TEST(ViewTest, AnEnclosedViewCullsWithItsEnclosingVolume) {
  qegsInitCullingVolumeClasses();
  {
    QeGsRecordingDevice device(400.0, 400.0);
    device.setDeviceFlags(QeGsBaseVectorizeDevice::kCullingVolume);
    QeGsViewImpl* sheet = newView(device);
    QeGsViewInfo info;
    info.flags = QeGsViewInfo::kEnclosing;
    sheet->setViewInfo(info);
    sheet->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0);
    // The same camera on the same rectangle: the same volume.
    QeGsViewImpl* inner = newView(device);
    info.flags = QeGsViewInfo::kEnclosed;
    inner->setViewInfo(info);
    inner->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0);
    ASSERT_TRUE(inner->hasCullingVolume());
    EXPECT_NE(inner->cullingVolume(), sheet->cullingVolume());
    EXPECT_TRUE(inner->viewFlags() & QeGsViewImpl::kCullingCurrent);
    EXPECT_EQ(inner->cullingClassify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1)), 2);
    // The field reaches from -5 to 5, so the sphere at x = 20 lies outside and is culled.
    EXPECT_EQ(inner->cullingClassify(QeGsCullingSphere(QeGePoint3d(20, 0, 0), 1)), 0);
    // A rectangle reaching past the enclosing one: the volume is not
    // current for the whole view.
    inner->setViewportPoints(QeGePoint2d(200, 0), QeGePoint2d(600, 400));
    // The sheet covers 400 pixels in x while the inner view now runs from 200 to 600. The mark is
    // cleared by the change of the rectangle alone, without a new setView.
    EXPECT_FALSE(inner->viewFlags() & QeGsViewImpl::kCullingCurrent);
  }
  qegsUninitCullingVolumeClasses();
}

}  // namespace
