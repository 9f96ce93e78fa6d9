// The transform node: one classification per matrix, circles kept circular
// where the matrix allows, out of the call path under the identity and
// handing translations to the translation node.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conveyor_support.h"
#include "graphics/gi/QeGiModelSection.h"
#include "graphics/gi/QeGiXform.h"
#include "kernel/QeError.h"

namespace {

using Xform = QeStaticRxObject<QeGiXformImpl>;

// Relies on a default matrix being the identity, so only the diagonal is written. A factor of -1
// mirrors that axis and a factor of 0 flattens it; the tests use both.
QeGeMatrix3d scaling(double x, double y, double z) {
  QeGeMatrix3d m;
  m(0, 0) = x;
  m(1, 1) = y;
  m(2, 2) = z;
  return m;
}

// Turns counter-clockwise about the z axis: 90 degrees takes (1,0,0) to (0,1,0).
QeGeMatrix3d rotation(double degrees) {
  return QeGeMatrix3d::rotation(degrees * std::numbers::pi / 180.0, QeGeVector3d(0, 0, 1));
}

// Wires entry, node and receiver into a chain with the node in the middle, so a test sets a matrix
// on the node, sends primitives through in() and reads what the receiver recorded. A new node
// holds the identity until a test calls setTransform.
class XformTest : public GiModuleSuite {
protected:
  void SetUp() override {
    node.input().addSourceNode(entry);
    node.output().setDestGeometry(receiver);
  }
  // Unlinks while both ends still exist: the members are destroyed after this, receiver first and
  // entry last.
  void TearDown() override { node.input().removeSourceNode(entry); }
  // Asked anew for each call, because setTransform can point the entry at the receiver, the node
  // or the translation stage. A reference kept across a setTransform could lead to the former
  // target.
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }

  QeGiConveyorEntryPoint entry;
  Xform node;
  LineRecorder receiver;
};

// The expected bounds flags build up by bits: 1 for every matrix but the identity, 2 more where
// the shape is not conformal, and 4 more for the flattened and perspective rows. Flattened is
// therefore 1 + 2 + 4 = 7, while perspective is 1 + 4 = 5, since its 3x3 part is still the
// identity and its kind stays conformal.
TEST_F(XformTest, MatricesAreClassifiedOnce) {
  QeGeMatrix3d skew;
  skew(0, 1) = 0.5;
  QeGeMatrix3d perspective;
  perspective(3, 2) = 0.1;
  const struct {
    const char* name;
    QeGeMatrix3d m;
    std::int32_t kind;
    bool mirror;
    bool perspective;
    std::uint32_t bounds;
  } kCases[] = {
      {"identity", QeGeMatrix3d(), kQeGiXformIdentity, false, false, 0},
      {"rotation", rotation(30), kQeGiXformConformal, false, false, 1},
      {"uniform scale", scaling(2, 2, 2), kQeGiXformConformal, false, false, 1},
      {"near-uniform", scaling(1, 1, 1 + 1e-12), kQeGiXformConformal, false, false, 1},
      {"mirror", scaling(-1, 1, 1), kQeGiXformConformal, true, false, 1},
      {"non-uniform", scaling(2, 1, 1), kQeGiXformNonUniform, false, false, 3},
      {"barely non-uniform", scaling(1, 1.001, 1), kQeGiXformNonUniform, false, false, 3},
      {"skewed", skew, kQeGiXformSkewed, false, false, 3},
      {"flattened", scaling(1, 1, 0), kQeGiXformDegenerate, false, false, 7},
      {"translation", QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)), kQeGiXformTranslation, false, false, 1},
      {"perspective", perspective, kQeGiXformConformal, false, true, 5},
  };
  // One node takes all the rows in turn, so each setTransform must also replace the kind, mirror
  // and perspective left by the row before.
  for (const auto& c : kCases) {
    node.setTransform(c.m);
    EXPECT_EQ(node.kind(), c.kind) << c.name;
    EXPECT_EQ(node.mirror(), c.mirror) << c.name;
    EXPECT_EQ(node.perspective(), c.perspective) << c.name;
    QeGeBoundBlock3d block(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
    // Starts at 0 for each row, so bits reported for an earlier matrix cannot hide a missing one.
    std::uint32_t flags = 0;
    in().boundsFlagsProc(block, flags);
    EXPECT_EQ(flags, c.bounds) << c.name;
  }
  node.setTransform(scaling(1, 1, 1 + 1e-12));
  // The tolerance here is 4 units in the last place, about 9e-16, so neither the x factor 1 nor
  // the mean of the three factors would pass. The scale keeps the z factor although the matrix
  // counts as uniform.
  EXPECT_DOUBLE_EQ(node.scale(), 1 + 1e-12);
}

TEST_F(XformTest, IdentityAndTranslationRepointTheSources) {
  // Under the identity the entry feeds the receiver directly and the node is not called at all.
  EXPECT_EQ(&in(), &receiver);
  node.setTransform(rotation(30));
  EXPECT_EQ(&in(), static_cast<QeGiConveyorGeometry*>(&node));
  node.setTransform(QeGeMatrix3d());
  EXPECT_EQ(&in(), &receiver);

  node.setTransform(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)));
  // Read after a translation is set; the same pointer is compared again below.
  QeGiXformOptimizer* optimizer = node.optimizer();
  ASSERT_NE(optimizer, nullptr);
  EXPECT_EQ(&in(), optimizer->optimizedGeometry());
  const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  const QeGeVector3d normal(0, 0, 1);
  in().polylineProc(2, line, &normal, nullptr, 7);
  in().circleProc(QeGePoint3d(0, 0, 0), 2.0, normal, nullptr);
  std::uint32_t flags = 0;
  QeGeBoundBlock3d block(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1));
  in().boundsFlagsProc(block, flags);
  EXPECT_EQ(flags, 1u);

  node.setTransform(rotation(90));
  EXPECT_EQ(&in(), static_cast<QeGiConveyorGeometry*>(&node));
  node.setTransform(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5)));
  // The translation stage is kept while a rotation is in force and used again for the next
  // translation, not created anew.
  EXPECT_EQ(node.optimizer(), optimizer);
  // Nothing is sent after the second translation, so both lines carry the first offset (1,2,3).
  // The base marker 7 and the normal pass through unchanged.
  EXPECT_EQ(receiver.lines(), (std::vector<std::string>{
                                  "polyline n=2 base=7 normal=<0,0,1> (1,2,3) (2,2,3)",
                                  "circle center=(1,2,3) radius=2 normal=<0,0,1>",
                              }));
}

TEST_F(XformTest, CirclesStayCircularUnderConformalMatricesOnly) {
  const QeGeVector3d normal(0, 0, 1);
  // Rotate 30 degrees, then scale 2.
  node.setTransform(scaling(2, 2, 2) * rotation(30));
  // The right factor of the product acts first: (1,0,0) turns to (0.866,0.5,0) and then doubles to
  // (1.732,1,0), and the radius goes from 1 to 2.
  in().circleProc(QeGePoint3d(1, 0, 0), 1.0, normal, nullptr);
  EXPECT_EQ(receiver.kinds().back(), "circle");
  EXPECT_DOUBLE_EQ(receiver.radius, 2.0);
  EXPECT_LT(receiver.points[0].distanceTo(QeGePoint3d(2 * std::cos(std::numbers::pi / 6), 1.0, 0)), 1e-12);

  node.setTransform(scaling(2, 1, 1));
  // Doubling x alone moves the centre to (2,0,0) and stretches the radius to 2 along x, while it
  // stays 1 along y.
  in().circleProc(QeGePoint3d(1, 0, 0), 1.0, normal, nullptr);
  ASSERT_EQ(receiver.kinds().back(), "ellipse");
  EXPECT_NE(receiver.text().find("ellipse color=7 layer=- ltype=- lweight=0 marker=0 type=2 center=(2,0,0)"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(receiver.ellipse.majorRadius(), 2.0);
  EXPECT_DOUBLE_EQ(receiver.ellipse.minorRadius(), 1.0);
  ASSERT_EQ(receiver.points.size(), 3u);
  // A full turn starts and ends at the same point, so the last two recorded points coincide.
  EXPECT_EQ(receiver.points[1], receiver.points[2]);
  EXPECT_LT(receiver.points[1].distanceTo(receiver.ellipse.startPoint()), 1e-12);

  // A circle of no size, and three points on one line.
  in().circleProc(QeGePoint3d(1, 1, 0), 0.0, normal, nullptr);
  in().circle3ptProc(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(2, 0, 0), nullptr);
  const std::vector<std::string> lines = receiver.lines();
  // The x scale of 2 is still set: the circle of radius 0 shrinks to its centre, (1,1,0) moved to
  // (2,1,0), and the collinear points arrive as an open polyline with x doubled.
  EXPECT_EQ(lines[lines.size() - 2], "polyline n=1 (2,1,0)");
  EXPECT_EQ(lines.back(), "polyline n=3 (0,0,0) (2,0,0) (4,0,0)");

  // Mirrored, a circle keeps its shape with the normal mirrored.
  node.setTransform(scaling(1, 1, -1));
  in().circleProc(QeGePoint3d(0, 0, 1), 3.0, normal, nullptr);
  EXPECT_EQ(receiver.lines().back(), "circle center=(0,0,-1) radius=3 normal=<0,0,-1>");
}

TEST_F(XformTest, PerspectiveSamplesCirclesThroughThePolylinePath) {
  QeGeMatrix3d perspective;
  perspective(3, 2) = 0.5;
  node.setTransform(perspective);
  // At z = 2 the division by w = 2 brings the centre to (0,0,1) and the radius down to 0.5.
  in().circleProc(QeGePoint3d(0, 0, 2), 1.0, QeGeVector3d(0, 0, 1), nullptr);
  // 32 segments, with the first point repeated at the end to close the loop.
  ASSERT_EQ(receiver.points.size(), 33u);
  EXPECT_EQ(receiver.points.front(), receiver.points.back());
  // Every point divided by the fourth row: w = 0.5 z + 1 = 2.
  EXPECT_NEAR(receiver.points.front().distanceTo(QeGePoint3d(0, 0, 1)), 0.5, 1e-12);
}

TEST_F(XformTest, MirroredShellsTurnTheirLoopsAndEdges) {
  node.setTransform(scaling(-1, 1, 1));
  const QeGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::int32_t faces[5] = {4, 0, 1, 2, 3};
  const std::int32_t markers[4] = {10, 11, 12, 13};
  QeGiEdgeData edges;
  edges.selectionMarkers = markers;
  in().shellProc(4, square, 5, faces, &edges, nullptr, nullptr);
  // The loop keeps its first vertex and reverses the rest. Its edges now run 0-3, 3-2, 2-1, 1-0,
  // which were the fourth to first edges before, so the markers come out as 13, 12, 11, 10.
  EXPECT_EQ(receiver.faceList, (std::vector<std::int32_t>{4, 0, 3, 2, 1}));
  EXPECT_EQ(receiver.edgeMarkers, (std::vector<std::int32_t>{13, 12, 11, 10}));
}

TEST_F(XformTest, SectionNodesCarryGeometryIntoTheirPlaneAndBack) {
  QeRxObjectPtr object = qegiClassAt(kQeGiClassModelSection)->newInstance();
  QeSmartPtr<QeGiModelSection> made = QeGiModelSection::cast(object.get());
  ASSERT_FALSE(made.isNull());
  QeStaticRxObject<QeGiModelSectionImpl> section;
  QeGiConveyorEntryPoint start;
  LineRecorder end;
  section.input().addSourceNode(start);
  section.output().setDestGeometry(end);
  // Fresh: straight through.
  EXPECT_EQ(&start.destGeometry(), &end);
  EXPECT_FALSE(section.enabled());
  QeGiClipBoundary boundary;
  // Only the normal is set, with no points and no front limit, so this checks the way into the
  // plane and back without any cutting.
  boundary.normal = QeGeVector3d(1, 0, 0);
  section.setClipBoundary(&boundary);
  EXPECT_TRUE(section.enabled());
  EXPECT_TRUE(section.toPlane().matrix().isEqualTo(QeGeMatrix3d::worldToPlane(QeGeVector3d(1, 0, 0))));
  EXPECT_TRUE(section.fromPlane().matrix().isEqualTo(QeGeMatrix3d::planeToWorld(QeGeVector3d(1, 0, 0))));
  const QeGePoint3d point(1, 2, 3);
  start.destGeometry().polylineProc(1, &point, nullptr, nullptr, -1);
  ASSERT_EQ(end.points.size(), 1u);
  EXPECT_LT(end.points[0].distanceTo(point), 1e-12);
  section.setClipBoundary(nullptr);
  EXPECT_FALSE(section.enabled());
  section.input().removeSourceNode(start);
}

TEST_F(XformTest, SectionNodesCutByTheirPrism) {
  QeStaticRxObject<QeGiModelSectionImpl> section;
  QeGiConveyorEntryPoint start;
  LineRecorder end;
  section.input().addSourceNode(start);
  section.output().setDestGeometry(end);
  // Clears the recorded points first, so a count checked afterwards belongs to this line alone,
  // and asks for the destination on each call because setClipBoundary may change the route.
  const auto send = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    end.points.clear();
    const QeGePoint3d line[2] = {a, b};
    start.destGeometry().polylineProc(2, line, nullptr, nullptr, -1);
  };
  // In the plane of the default normal: the rectangle cuts the line.
  QeGiClipBoundary flat;
  flat.normal = QeGeVector3d(0, 0, 1);
  // Two points stand for opposite corners of a rectangle, here 0 to 10 in x and y, so a line from
  // x = -5 to 15 at y = 5 keeps the part from 0 to 10.
  flat.points = {QeGePoint2d(0, 0), QeGePoint2d(10, 10)};
  section.setClipBoundary(&flat);
  send(QeGePoint3d(-5, 5, 0), QeGePoint3d(15, 5, 0));
  ASSERT_EQ(end.points.size(), 2u);
  EXPECT_LT(end.points[0].distanceTo(QeGePoint3d(0, 5, 0)), 1e-9);
  EXPECT_LT(end.points[1].distanceTo(QeGePoint3d(10, 5, 0)), 1e-9);
  // A section plane across x: its front limit cuts along the normal, and
  // the piece comes back in world coordinates.
  QeGiClipBoundary across;
  across.normal = QeGeVector3d(1, 0, 0);
  across.points = {QeGePoint2d(-100, -100), QeGePoint2d(100, 100)};
  across.clippingFront = true;
  // The limit is measured along the normal, here x: of the line from x = 0 to 4, the part up to 2
  // remains.
  across.frontClipZ = 2.0;
  section.setClipBoundary(&across);
  send(QeGePoint3d(0, 1, 1), QeGePoint3d(4, 1, 1));
  ASSERT_EQ(end.points.size(), 2u);
  EXPECT_LT(end.points[0].distanceTo(QeGePoint3d(0, 1, 1)), 1e-9);
  EXPECT_LT(end.points[1].distanceTo(QeGePoint3d(2, 1, 1)), 1e-9);
  // Switched off, the clipper keeps the boundary it had.
  section.setClipBoundary(nullptr);
  EXPECT_FALSE(section.enabled());
  send(QeGePoint3d(0, 1, 1), QeGePoint3d(4, 1, 1));
  ASSERT_EQ(end.points.size(), 2u);
  EXPECT_LT(end.points[1].distanceTo(QeGePoint3d(2, 1, 1)), 1e-9);
  section.input().removeSourceNode(start);
}

// Stands outside the fixture because it needs the translation class to be unregistered, and skips
// itself when the class is there.
TEST(XformWithoutModule, AFailedTranslationStageLeavesTheNodeAsItWas) {
  if (qegiClassAt(kQeGiClassTranslationXform)) GTEST_SKIP() << "the graphics module runs";
  QeGiConveyorEntryPoint entry;
  Xform node;
  LineRecorder receiver;
  node.input().addSourceNode(entry);
  node.output().setDestGeometry(receiver);
  // Gives the node a state other than the default, so that keeping it can be told apart from
  // falling back to the identity.
  node.setTransform(rotation(90));
  try {
    node.setTransform(QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0)));
    ADD_FAILURE() << "no error";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotInitializedYet);
  }
  QeGeMatrix3d kept;
  node.transform(kept);
  EXPECT_TRUE(kept.isEqualTo(rotation(90)));
  EXPECT_EQ(node.kind(), kQeGiXformConformal);
  // Checks the route as well as the stored matrix: the circle still passes through the node, and
  // its centre turns from (1,0,0) to (0,1,0).
  entry.destGeometry().circleProc(QeGePoint3d(1, 0, 0), 1.0, QeGeVector3d(0, 0, 1), nullptr);
  EXPECT_EQ(receiver.lines().back(), "circle center=(0,1,0) radius=1 normal=<0,0,1>");
  node.input().removeSourceNode(entry);
}

}  // namespace
