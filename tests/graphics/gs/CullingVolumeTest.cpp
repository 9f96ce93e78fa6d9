// Culling volumes: the frustum's planes and the ortho volume's rectangle and
// box against spheres, boxes and oriented boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/gs/QeGsCullingVolume.h"
#include "kernel/QeError.h"

namespace {

// Builds a perspective and an orthographic culling volume and checks how each answers for spheres,
// boxes and oriented boxes. Two helpers supply volumes of known size, so the expected answers can
// be worked out by hand. intersects gives yes or no, while classify gives 0 for outside, 1 for cut
// by the boundary and 2 for wholly inside. Most tests construct volumes directly and need no class
// registration; the last one covers the registered classes and depends on the order of its calls.
constexpr double kPi = std::numbers::pi;

// A frustum looking down -Z from (0,0,10), 90 degrees wide and high.
QeStaticRxObject<QeGsFrustumCullingVolumeImpl> squareFrustum(std::uint32_t planes = 6) {
  QeStaticRxObject<QeGsFrustumCullingVolumeImpl> frustum;
  // The last two distances are measured from the eye at z = 10, so depth runs from z = 9 to z =
  // -90. At 90 degrees the half width equals the depth: 10 units at z = 0.
  frustum.init(QeGePoint3d(0, 0, 10), QeGeVector3d(0, 0, -1), QeGeVector3d(0, 1, 0), kPi / 2, 1.0, planes, 1.0,
               100.0);
  return frustum;
}

// Centred on the origin, 10 wide and 4 high, so it covers x from -5 to 5 and y from -2 to 2.
QeStaticRxObject<QeGsOrthoCullingVolumeImpl> planView() {
  QeStaticRxObject<QeGsOrthoCullingVolumeImpl> ortho;
  ortho.init(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, -1), QeGeVector3d(0, 1, 0), 10.0, 4.0);
  return ortho;
}

TEST(CullingVolumeTest, FrustumPlanesAndSpheres) {
  // Asking for nine planes still gives six.
  auto frustum = squareFrustum(9);
  EXPECT_EQ(frustum.planeCount(), 6u);
  EXPECT_EQ(frustum.volumeType(), 1);
  // At depth 5 below the eye (z = 5) the left plane is x = -5; its normal
  // points inwards.
  const QeGsCullingPlane& left = frustum.plane(QeGsFrustumCullingVolumeImpl::kLeft);
  EXPECT_GT(left.distanceTo(QeGePoint3d(0, 0, 5)), 0.0);
  EXPECT_NEAR(left.distanceTo(QeGePoint3d(-5, 0, 5)), 0.0, 1e-12);
  // A sphere of radius 1 whose centre lies 0.5 and 1.5 outside the left
  // plane, and one deep inside.
  const QeGeVector3d outward = -left.normal;
  const QeGePoint3d onPlane(-5, 0, 5);
  // With radius 1, a centre 0.5 outside still reaches 0.5 into the volume, while one 1.5 outside
  // stays clear by 0.5.
  struct Case {
    double outside;
    bool intersects;
    int classified;
  } cases[] = {{0.5, true, 1}, {1.5, false, 0}};
  for (const Case& c : cases) {
    const QeGsCullingSphere sphere(onPlane + outward * c.outside, 1.0);
    EXPECT_EQ(frustum.intersects(sphere), c.intersects) << c.outside;
    EXPECT_EQ(frustum.classify(sphere), c.classified) << c.outside;
  }
  EXPECT_EQ(frustum.classify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1.0)), 2);
  // Beyond the far plane (z < -90) with six planes, kept with four.
  const QeGsCullingSphere far(QeGePoint3d(0, 0, -200), 1.0);
  EXPECT_FALSE(frustum.intersects(far));
  EXPECT_TRUE(squareFrustum(4).intersects(far));
}

TEST(CullingVolumeTest, FrustumBoxesAndOrientedBoxes) {
  auto frustum = squareFrustum();
  const QeGsCullingBBox inside(QeGeExtents3d(QeGePoint3d(-1, -1, -1), QeGePoint3d(1, 1, 1)));
  // Near z = 0 the left side lies at about x = -10, which falls between this box's -20 and 0.
  const QeGsCullingBBox across(QeGeExtents3d(QeGePoint3d(-20, -1, -1), QeGePoint3d(0, 1, 1)));
  const QeGsCullingBBox outside(QeGeExtents3d(QeGePoint3d(50, 50, 0), QeGePoint3d(60, 60, 1)));
  EXPECT_EQ(frustum.classify(inside), 2);
  EXPECT_EQ(frustum.classify(across), 1);
  EXPECT_EQ(frustum.classify(outside), 0);
  EXPECT_FALSE(frustum.intersects(outside));
  const QeGsCullingOBBox rotated(QeGeBoundBlock3d(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 1, 0),
                                                  QeGeVector3d(-1, 1, 0), QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(frustum.classify(rotated), 2);
  const QeGsCullingOBBox away(QeGeBoundBlock3d(QeGePoint3d(100, 0, 0), QeGeVector3d(1, 1, 0),
                                               QeGeVector3d(-1, 1, 0), QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(frustum.classify(away), 0);
  // A volume without planes passes everything.
  QeStaticRxObject<QeGsFrustumCullingVolumeImpl> empty;
  EXPECT_TRUE(empty.intersects(outside));
  EXPECT_EQ(empty.classify(outside), 2);
}

TEST(CullingVolumeTest, OrthoRectangleInPlanView) {
  // An ortho volume before init rejects even a large sphere around the origin, the opposite of a
  // frustum without planes.
  QeStaticRxObject<QeGsOrthoCullingVolumeImpl> fresh;
  EXPECT_FALSE(fresh.intersects(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 100.0)));
  auto ortho = planView();
  EXPECT_EQ(ortho.mode(), QeGsOrthoCullingVolumeImpl::kRectangle);
  double x0, y0, x1, y1;
  ortho.rectangle(x0, y0, x1, y1);
  EXPECT_EQ(x1 - x0, 10.0);
  EXPECT_EQ(y1 - y0, 4.0);
  // The right side is x = 5. This sphere reaches back to 6 - 1.5 = 4.5 and is cut; the one centred
  // at 7 reaches only 5.5 and is outside.
  const QeGsCullingSphere edge(QeGePoint3d(6, 0, 0), 1.5);
  EXPECT_TRUE(ortho.intersects(edge));
  EXPECT_EQ(ortho.classify(edge), 1);
  EXPECT_EQ(ortho.classify(QeGsCullingSphere(QeGePoint3d(7, 0, 0), 1.5)), 0);
  EXPECT_EQ(ortho.classify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1.5)), 2);
  // Depth is not tested.
  EXPECT_EQ(ortho.classify(QeGsCullingBBox(QeGeExtents3d(QeGePoint3d(-1, -1, 100), QeGePoint3d(1, 1, 200)))), 2);
  EXPECT_EQ(ortho.classify(QeGsCullingBBox(QeGeExtents3d(QeGePoint3d(4, -1, 0), QeGePoint3d(6, 1, 0)))), 1);
  EXPECT_EQ(ortho.classify(QeGsCullingBBox(QeGeExtents3d(QeGePoint3d(6, -1, 0), QeGePoint3d(7, 1, 0)))), 0);
  // Its base point at x = 4.5 is inside, but adding the first side vector gives x = 5.5, past the
  // edge at 5.
  const QeGsCullingOBBox diamond(QeGeBoundBlock3d(QeGePoint3d(4.5, -0.5, 0), QeGeVector3d(1, 1, 0),
                                                  QeGeVector3d(-1, 1, 0), QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(ortho.classify(diamond), 1);
}

TEST(CullingVolumeTest, OrthoTransformsIntoBoxModeAndBack) {
  auto ortho = planView();
  // A translation and a scale keep the rectangle.
  QeGeMatrix3d move = QeGeMatrix3d::translation(QeGeVector3d(100, 0, 3));
  ortho.transformBy(move);
  EXPECT_EQ(ortho.mode(), QeGsOrthoCullingVolumeImpl::kRectangle);
  EXPECT_EQ(ortho.depth(), 3.0);
  EXPECT_EQ(ortho.classify(QeGsCullingSphere(QeGePoint3d(100, 0, 0), 1.0)), 2);
  // The move is undone first because the next turn is about the world origin: a rectangle still
  // centred at x = 100 would swing round to y = 100.
  ortho.transformBy(QeGeMatrix3d::translation(QeGeVector3d(-100, 0, -3)));
  // A quarter turn about Z makes it a box 4 wide and 10 high.
  ortho.transformBy(QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d::kZAxis));
  EXPECT_EQ(ortho.mode(), QeGsOrthoCullingVolumeImpl::kBox);
  // The sides are parallel to the world axes after a quarter turn, yet the answer is false; it
  // becomes true only once the turn is reversed.
  EXPECT_FALSE(ortho.isAxisAlignedBox());
  EXPECT_EQ(ortho.classify(QeGsCullingSphere(QeGePoint3d(0, 4, 0), 0.5)), 2);
  EXPECT_EQ(ortho.classify(QeGsCullingSphere(QeGePoint3d(4, 0, 0), 0.5)), 0);
  EXPECT_EQ(ortho.classify(QeGsCullingBBox(QeGeExtents3d(QeGePoint3d(-1, 4, 0), QeGePoint3d(1, 6, 0)))), 1);
  ortho.transformBy(QeGeMatrix3d::rotation(-kPi / 2, QeGeVector3d::kZAxis));
  // Turning back restores the alignment but not the rectangle mode: the volume stays a box.
  EXPECT_EQ(ortho.mode(), QeGsOrthoCullingVolumeImpl::kBox);
  EXPECT_TRUE(ortho.isAxisAlignedBox());
}

TEST(CullingVolumeTest, CopiesOnlyItsOwnKind) {
  auto ortho = planView();
  QeStaticRxObject<QeGsOrthoCullingVolumeImpl> copy;
  copy.assignFrom(&ortho);
  // A cut sphere shows that the size came across, since a volume without init would answer that
  // nothing intersects.
  EXPECT_EQ(copy.classify(QeGsCullingSphere(QeGePoint3d(6, 0, 0), 1.5)), 1);
  auto frustum = squareFrustum();
  EXPECT_THROW(copy.assignFrom(&frustum), QeError);
  EXPECT_THROW(copy.assignFrom(nullptr), QeError);
  QeRxObjectPtr twin = frustum.duplicate();
  ASSERT_TRUE(twin);
  EXPECT_EQ(static_cast<QeGsCullingVolume*>(twin.get())->classify(QeGsCullingSphere(QeGePoint3d(0, 0, 0), 1)), 2);
}

TEST(CullingVolumeTest, ClassesRegisterOnceAndCreateTheirVolumes) {
  // This must run while the classes are unregistered, so a registration left behind by another
  // test in the process would break it.
  EXPECT_THROW(qegsCreateCullingVolumeOrtho(), QeError);
  qegsInitCullingVolumeClasses();
  EXPECT_THROW(qegsInitCullingVolumeClasses(), QeError);
  QeGsOrthoCullingVolumePtr ortho = qegsCreateCullingVolumeOrtho();
  QeGsFrustumCullingVolumePtr frustum = qegsCreateCullingVolumeFrustum();
  EXPECT_EQ(ortho->volumeType(), 0);
  EXPECT_EQ(frustum->volumeType(), 1);
  // Both volumes are still held here and are released only when the test ends, after their classes
  // have gone.
  qegsUninitCullingVolumeClasses();
  // A try block is used instead of EXPECT_THROW so that the error's code can be read; ADD_FAILURE
  // catches the case where nothing is thrown.
  try {
    qegsUninitCullingVolumeClasses();
    ADD_FAILURE() << "removed twice";
  } catch (const QeError& error) {
    EXPECT_EQ(error.resultCode(), eQeNotInitializedYet);
  }
}

}  // namespace
