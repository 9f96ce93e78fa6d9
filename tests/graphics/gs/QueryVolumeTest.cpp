// The query shape of a view, and the extents node with its heaviest
// lineweight.
#include <gtest/gtest.h>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsExtAccum.h"
#include "graphics/gs/QeGsQueryVolume.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"

namespace {

QeGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return QeGeExtents3d(QeGePoint3d(x0, y0, z0), QeGePoint3d(x1, y1, z1));
}

QeGsViewImpl* planView(QeGsRecordingDevice& device, double field) {
  auto* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, field, field);
  return view;
}

TEST(QueryVolumeTest, SharedShapesForTheEasyCases) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = planView(device, 10.0);
  QeGsQueryShapeHolder holder;
  EXPECT_EQ(&viewQueryShape(holder, *view, QeGeExtents3d()), &QeSi::overallSpace());
  EXPECT_EQ(&viewQueryShape(holder, *view, box(100, 100, 0, 101, 101, 0)), &QeSi::noSpace());
  // A front clip behind the back clip hides everything.
  view->setEnableFrontClip(true);
  view->setEnableBackClip(true);
  view->setFrontClip(1.0);
  view->setBackClip(5.0);
  EXPECT_EQ(&viewQueryShape(holder, *view, box(-1, -1, 0, 1, 1, 0)), &QeSi::noSpace());
  // Extents wholly behind the back clip.
  view->setFrontClip(10.0);
  view->setBackClip(5.0);
  EXPECT_EQ(&viewQueryShape(holder, *view, box(-1, -1, -3, 1, 1, 0)), &QeSi::noSpace());
  EXPECT_NE(&viewQueryShape(holder, *view, box(-1, -1, 4, 1, 1, 6)), &QeSi::noSpace());
}

TEST(QueryVolumeTest, PerspectiveFrustum) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = static_cast<QeGsViewImpl*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 10.0, 10.0,
                QeGsView::kPerspective);
  QeGsQueryShapeHolder holder;
  EXPECT_EQ(&viewQueryShape(holder, *view, box(-0.1, -0.1, 0, 0.1, 0.1, 0)), &QeSi::overallSpace());
  EXPECT_EQ(&viewQueryShape(holder, *view, box(1000, 0, 0, 1001, 1, 0)), &QeSi::noSpace());
  const QeSiShape& across = viewQueryShape(holder, *view, box(-1000, -1, 0, 0, 1, 0));
  EXPECT_EQ(&across, &holder.volume);
  const QeGeTolerance tol;
  EXPECT_TRUE(across.intersects(box(-0.5, -0.5, 0, 0.5, 0.5, 0), false, tol));
  EXPECT_FALSE(across.intersects(box(-1000, -1, 0, -999, 1, 0), false, tol));
  // Picking narrows the frustum to the points: the device shows the
  // 10 by 10 field over 1000 pixels, so two pixels about the centre cover
  // a few hundredths.
  const QeGePoint2d picked[2] = {{499, 499}, {501, 501}};
  EXPECT_EQ(&viewQueryShape(holder, *view, box(2, 2, 0, 3, 3, 0), 2, picked), &QeSi::noSpace());
  const QeSiShape& narrowed = viewQueryShape(holder, *view, box(-1000, -1, 0, 0, 1, 0), 2, picked);
  ASSERT_EQ(&narrowed, &holder.volume);
  EXPECT_TRUE(narrowed.intersects(box(-0.01, -0.01, 0, 0.01, 0.01, 0), false, tol));
  EXPECT_FALSE(narrowed.intersects(box(-0.5, 0.3, 0, -0.4, 0.4, 0), false, tol));
}

TEST(QueryVolumeTest, ParallelBlockTrimmedToTheExtents) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = planView(device, 10.0);
  QeGsQueryShapeHolder holder;
  const QeGeTolerance tol;
  // Wholly inside: the block is the extents' own box.
  const QeSiShape& inside = viewQueryShape(holder, *view, box(-1, -1, 0, 1, 1, 2));
  ASSERT_EQ(&inside, &holder.block);
  EXPECT_TRUE(holder.block.minPoint().isEqualTo(QeGePoint3d(-1, -1, 0)));
  EXPECT_TRUE(holder.block.maxPoint().isEqualTo(QeGePoint3d(1, 1, 2)));
  // Across the edge: the common part.
  viewQueryShape(holder, *view, box(0, 0, 0, 20, 1, 0));
  EXPECT_TRUE(holder.block.isBox());
  EXPECT_TRUE(holder.block.maxPoint().isEqualTo(QeGePoint3d(5, 1, 0)));
  EXPECT_FALSE(holder.block.intersects(box(6, 0, 0, 7, 1, 0), false, tol));
  // A turned view gives an oriented block.
  view->setView(QeGePoint3d(10, 10, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kZAxis, 4.0, 4.0);
  const QeSiShape& turned = viewQueryShape(holder, *view, box(-100, -100, -100, 100, 100, 100));
  ASSERT_EQ(&turned, &holder.block);
  EXPECT_FALSE(holder.block.isBox());
  EXPECT_TRUE(turned.intersects(box(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5), false, tol));
  EXPECT_FALSE(turned.intersects(box(50, -60, 0, 51, -59, 1), false, tol));
}

// A view reaching past its device queries only what the device shows of
// it.
TEST(QueryVolumeTest, AViewPastItsDeviceQueriesWhatTheDeviceShows) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = planView(device, 10.0);
  const QeGeTolerance tol;
  QeGsQueryShapeHolder holder;
  // Right of the view axis: shown while the view fits its device.
  EXPECT_NE(&viewQueryShape(holder, *view, box(2, -1, 0, 4, 1, 0)), &QeSi::noSpace());
  // Twice as wide as the device: its right half lies past the device.
  view->setViewport(QeGePoint2d(0, 0), QeGePoint2d(2, 1));
  EXPECT_EQ(&viewQueryShape(holder, *view, box(2, -1, 0, 4, 1, 0)), &QeSi::noSpace());
  const QeSiShape& left = viewQueryShape(holder, *view, box(-4, -1, 0, -2, 1, 0));
  ASSERT_EQ(&left, &holder.block);
  EXPECT_TRUE(left.intersects(box(-3, 0, 0, -2.5, 0.5, 0), false, tol));
  EXPECT_FALSE(left.intersects(box(1, 0, 0, 2, 0.5, 0), false, tol));
}

// Picked points past the device are taken where the device ends: a pick
// over all the view queries only what the device shows of it.
TEST(QueryVolumeTest, PickedPointsPastTheDeviceQueryOnlyWhatItShows) {
  QeGsRecordingDevice device;
  QeGsViewImpl* view = planView(device, 10.0);
  view->setViewport(QeGePoint2d(0, 0), QeGePoint2d(2, 1));
  const QeGeTolerance tol;
  QeGsQueryShapeHolder holder;
  const QeGePoint2d far[2] = {QeGePoint2d(-1e4, -1e4), QeGePoint2d(1e4, 1e4)};
  const QeSiShape& picked = viewQueryShape(holder, *view, box(-100, -100, 0, 100, 100, 0), 2, far);
  ASSERT_EQ(&picked, &holder.block);
  EXPECT_TRUE(picked.intersects(box(-3, 0, 0, -2.5, 0.5, 0), false, tol));
  EXPECT_FALSE(picked.intersects(box(1, 0, 0, 2, 0.5, 0), false, tol));
}

// The traits a primitive is drawn with: only the lineweight matters here.
class LineweightContext : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData traits;
};

TEST(ExtentsNodeTest, KeepsTheHeaviestStandardLineweight) {
  // Its calculator is made through the class of the running module.
  qegiObtainModule();
  struct Release {
    ~Release() { qegiReleaseModule(); }
  } release;
  LineweightContext context;
  QeGsExtAccum node;
  node.setDrawContext(&context);
  node.setLineweightTracking(true);
  const QeGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}};
  for (std::int32_t lineweight : {25, 50, -1, 30, 7}) {
    context.traits.lineWeight = lineweight;
    node.polylineProc(2, points);
  }
  EXPECT_EQ(node.maxLineweightUsed(), 50);
  QeGeExtents3d measured;
  ASSERT_TRUE(node.getExtents(measured));
  EXPECT_TRUE(measured.maxPoint().isEqualTo(QeGePoint3d(1, 2, 0)));
  // Infinite lines do not count.
  context.traits.lineWeight = 211;
  node.xlineProc2(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  EXPECT_EQ(node.maxLineweightUsed(), 50);
  node.resetExtents(QeGeExtents3d());
  EXPECT_EQ(node.maxLineweightUsed(), 0);
  EXPECT_FALSE(node.getExtents(measured));
  node.setLineweightTracking(false);
  node.circleProc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d::kZAxis);
  EXPECT_EQ(node.maxLineweightUsed(), 0);
  EXPECT_TRUE(node.getExtents(measured));
}

}  // namespace
