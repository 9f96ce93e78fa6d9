// The embranchment (one stream to two receivers) and the projectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "conveyor_support.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiConveyorEmbranchment.h"
#include "graphics/gi/QeGiProjector.h"

namespace {

// Numbers each primitive it gets into a shared log.
class Tagged : public QeGiEmptyGeometry {
public:
  // The log is held by reference, so receivers built on one vector write into it in call order,
  // and the vector has to outlive them.
  Tagged(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    m_log.push_back(m_name + " polyline " + std::to_string(n));
    // The points are copied because the pointer belongs to the caller. Each polyline replaces the
    // one before, so a test sees the last one it sent.
    points.assign(p, p + n);
  }
  void nurbsProc(const QeGeNurbCurve3d&) override { m_log.push_back(m_name + " nurbs"); }
  void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                const QeGiTextStyle&, const QeGeVector3d*) override {
    m_log.push_back(m_name + " text");
  }
  void textProc2(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                 const QeGiTextStyle&, const QeGeVector3d*, const QeGeVector3d* box) override {
    m_log.push_back(m_name + " text2");
    // The box is read as two corners, low then high. A box from (0, 0) to (4, 2) gives width 4,
    // bottom 0 and top 2. A null box leaves the figures of the previous call standing.
    if (box) boxWidth = box[1].x - box[0].x, boxBottom = box[0].y, boxTop = box[1].y;
  }
  std::vector<QeGePoint3d> points;
  double boxWidth = 0.0, boxBottom = 0.0, boxTop = 0.0;

private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

class FlagsContext : public PlainContext {
public:
  std::uint32_t drawingFlags() const override { return flags; }
  // The override is const but has to hand out a mutable pointer, hence the cast. The pointer leads
  // into this object and is good for as long as the context lives.
  QeGiContext* giContext() const override { return const_cast<Cells*>(&cells); }
  // One cell per character; nothing at all for no character.
  class Cells : public QeGiContext {
  public:
    QeDbDatabase* database() const override { return nullptr; }
    void textExtents(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                     QeGePoint3d& lo, QeGePoint3d& hi, QeGePoint3d* end) const override {
      QeGiContext::textExtents(style, text, length, flags, lo, hi, end);
      // The base class measures first, then the high corner is pulled onto the low one. The test
      // is for a length of exactly 0; a length of -1 would pass through with the base result.
      if (length == 0) hi = lo;
    }
    // Both positions are written even when the answer is false, so a caller has to go by the
    // return value and not by the numbers.
    bool fontLinePositions(const QeGiTextStyle&, double& underline, double& overline) const override {
      underline = -0.5;
      overline = 2.5;
      return lines;
    }
    bool lines = false;
  } cells;
  std::uint32_t flags = 0;
};

// Adds nothing to the module fixture; it gives these tests a suite name of their own.
class Branch : public GiModuleSuite {};

}  // namespace

TEST_F(Branch, EmbranchmentIsOutOfThePathUntilBothOutputsAreConnected) {
  // Declared ahead of the receivers, which keep a reference to it, so that it is destroyed after
  // them.
  std::vector<std::string> log;
  Tagged first(log, "main"), second(log, "second");
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiConveyorEmbranchmentImpl> branch;
  branch.input().addSourceNode(entry);
  // Addresses are compared, not behaviour: with neither output connected the entry is linked
  // straight to the shared empty geometry.
  EXPECT_EQ(&entry.destGeometry(), &qegiEmptyGeometry());
  branch.secondOutput().setDestGeometry(second);
  // One connected output needs no branching, so the entry is linked to that receiver and the
  // embranchment is skipped.
  EXPECT_EQ(&entry.destGeometry(), &second);
  branch.output().setDestGeometry(first);
  // The cast selects the geometry base of the object, whose address can differ from that of the
  // object as a whole.
  EXPECT_EQ(&entry.destGeometry(), static_cast<QeGiConveyorGeometry*>(&branch));
  const QeGePoint3d p[2] = {{0, 0, 0}, {1, 0, 0}};
  entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
  // The order matters here as well as the content: the main output is served before the second.
  EXPECT_EQ(log, (std::vector<std::string>{"main polyline 2", "second polyline 2"}));
  // Connecting the shared empty geometry counts as disconnecting, so the path falls back to the
  // one receiver left.
  branch.secondOutput().setDestGeometry(qegiEmptyGeometry());
  EXPECT_EQ(&entry.destGeometry(), &first);
  // The same receiver twice gets everything twice.
  branch.secondOutput().setDestGeometry(first);
  log.clear();
  entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
  EXPECT_EQ(log.size(), 2u);
  // Both ends are locals of this test; the link is taken down while both still exist.
  branch.input().removeSourceNode(entry);
}

TEST_F(Branch, EmbranchmentBreaksDownByContextFlagsAndPassesTextWithoutContext) {
  std::vector<std::string> log;
  Tagged first(log, "main"), second(log, "second");
  QeStaticRxObject<QeGiConveyorEmbranchmentImpl> branch;
  // No entry point is used in this test: the calls go to the embranchment itself, which is in use
  // once both outputs are set.
  branch.output().setDestGeometry(first);
  branch.secondOutput().setDestGeometry(second);
  QeGiTextStyle style;
  style.textSize = 2.0;
  // No draw context: the text goes on unchanged, nothing is measured.
  branch.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"AB", -1, false, style,
                  nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"main text", "second text"}));
  FlagsContext context;
  // From here on there is a context to measure with, so the same text call leaves as textProc2
  // with a box instead of as textProc.
  branch.setDrawContext(&context);
  branch.setDeviation(std::vector<double>(5, 0.01));
  log.clear();
  branch.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"AB", -1, false, style,
                  nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"main text2", "second text2"}));
  // The cells of the context are as wide as the text size: two characters at 2.0 make 4.0, and the
  // height of one line is 2.0.
  EXPECT_EQ(first.boxWidth, 4.0);
  EXPECT_EQ(first.boxTop, 2.0);
  // Where the font has an underline and an overline, both receivers get the
  // box between them; a shape font keeps the measured one.
  context.cells.lines = true;
  for (bool shapeFont : {false, true}) {
    // The style is reused for both rounds, so the flag is set each time, false first. Nothing else
    // differs between the two calls.
    style.setShxFont(shapeFont);
    branch.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"AB", -1, false, style,
                    nullptr);
    for (const Tagged* out : {&first, &second}) {
      EXPECT_EQ(out->boxWidth, 4.0);
      // The lower and upper values are those fontLinePositions reports, -0.5 and 2.5. For a shape
      // font the measured cell from 0 to 2.0 stays.
      EXPECT_EQ(out->boxBottom, shapeFont ? 0.0 : -0.5);
      EXPECT_EQ(out->boxTop, shapeFont ? 2.0 : 2.5);
    }
  }
  // The font lines are switched off again so that the next measurement is that of the cells alone.
  context.cells.lines = false;
  // A blank text has a box of no size and goes on as plain text.
  log.clear();
  branch.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"", -1, false, style, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"main text", "second text"}));
  // NURBS: whole, or the same polyline to both with flag 0x20.
  const double knotValues[6] = {0, 0, 0, 1, 1, 1};
  QeGeNurbCurve3d curve;
  // Degree 2 with three control points takes 3 + 2 + 1 = 6 knots, with the end values repeated
  // three times so that the curve starts and ends on its outer control points.
  curve.set(2, QeGeKnotVector(6, knotValues), QeGePoint3dArray{QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(2, 0, 0)},
            QeGeDoubleArray());
  log.clear();
  branch.nurbsProc(curve);
  EXPECT_EQ(log, (std::vector<std::string>{"main nurbs", "second nurbs"}));
  // The flags are read from the context through drawingFlags(), so changing the field is enough;
  // the context need not be set again.
  context.flags = 0x20;
  log.clear();
  branch.nurbsProc(curve);
  // An assertion rather than an expectation, because the next lines index the log.
  ASSERT_EQ(log.size(), 2u);
  // The first 13 characters are "main polyline". The point count after them depends on how finely
  // the curve is sampled, so it is left out.
  EXPECT_EQ(log[0].substr(0, 13), "main polyline");
  EXPECT_EQ(first.points.size(), second.points.size());
}

TEST_F(Branch, ProjectorsFlattenOntoTheirPlane) {
  LineRecorder out;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiXYProjectorImpl> xy;
  xy.input().addSourceNode(entry);
  xy.output().setDestGeometry(out);
  // Disabled: the primitive goes past the projector.
  EXPECT_EQ(&entry.destGeometry(), static_cast<QeGiConveyorGeometry*>(&out));
  // Enabling relinks the entry, which is why entry.destGeometry() is asked anew for each call
  // below instead of being kept in a variable.
  xy.enable();
  // Flattened onto XY, the first vector becomes zero and the second becomes (1, 0, 0).
  const QeGeVector3d up(0, 0, 5), slanted(1, 0, 5);
  const QeGePoint3d p[2] = {{1, 2, 3}, {4, 5, -6}};
  entry.destGeometry().polylineProc(2, p, nullptr, &up, -1);
  ASSERT_EQ(out.points.size(), 2u);
  EXPECT_EQ(out.points[1].z, 0.0);
  // An extrusion that flattens to nothing is left out altogether, not passed on as a zero vector.
  EXPECT_EQ(out.text().find("extrusion"), std::string::npos);
  entry.destGeometry().polylineProc(2, p, nullptr, &slanted, -1);
  EXPECT_NE(out.text().find("extrusion=<1,0,0>"), std::string::npos);
  // A circle seen along its normal stays one; seen along its plane it is a
  // flat ellipse of kind 2 starting and ending at one point.
  entry.destGeometry().circleProc(QeGePoint3d(1, 1, 1), 2.0, QeGeVector3d(0, 0, -1));
  EXPECT_EQ(out.kinds().back(), "circle");
  // The downward normal is kept as given; projecting does not turn it upwards.
  EXPECT_NE(out.lines().back().find("normal=<0,0,-1>"), std::string::npos);
  // This normal lies in the XY plane, so the circle is seen edge on.
  entry.destGeometry().circleProc(QeGePoint3d(1, 1, 1), 2.0, QeGeVector3d(1, 0, 0));
  EXPECT_EQ(out.kinds().back(), "ellipse");
  EXPECT_NE(out.lines().back().find("type=2"), std::string::npos);
  const std::string ellipse = out.lines().back();
  const std::size_t ends = ellipse.find("ends=");
  ASSERT_NE(ends, std::string::npos);
  // Five characters are skipped for "ends=". What follows is split at the first space and the rest
  // of the line is compared whole, so the second point has to be the last thing on the line.
  const std::string pair = ellipse.substr(ends + 5);
  EXPECT_EQ(pair.substr(0, pair.find(' ')), pair.substr(pair.find(' ') + 1));
  // Collinear three-point arcs: a polyline when open, a polygon otherwise.
  entry.destGeometry().circularArc3ptProc(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 1), QeGePoint3d(2, 0, 2), 0,
                                          nullptr);
  // The points flatten to (0, 0), (1, 0) and (2, 0), which determine no circle. The arc type, 0
  // here and 1 below, then decides the kind of primitive.
  EXPECT_EQ(out.kinds().back(), "polyline");
  entry.destGeometry().circularArc3ptProc(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 1), QeGePoint3d(2, 0, 2), 1,
                                          nullptr);
  EXPECT_EQ(out.kinds().back(), "polygon");
  xy.disable();
  EXPECT_EQ(&entry.destGeometry(), static_cast<QeGiConveyorGeometry*>(&out));
  xy.input().removeSourceNode(entry);

  QeStaticRxObject<QeGiPlaneProjectorImpl> plane;
  // No link and no enable() here: projectPoint() is asked directly and needs the plane alone.
  plane.setProjectionPlane(QeGePlane(QeGePoint3d(0, 0, 5), QeGeVector3d(0, 0, 1)));
  EXPECT_EQ(plane.projectPoint(QeGePoint3d(1, 2, 3)).z, 5.0);
  EXPECT_EQ(plane.projectPoint(QeGePoint3d(1, 2, 3)).x, 1.0);
}

// A bound block asked about through an enabled projector is flattened with
// everything else; the caller's block stays as it was.
TEST_F(Branch, ProjectorsFlattenTheBoundBlocksTheyPassOn) {
  class Blocks : public QeGiEmptyGeometry {
  public:
    void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override {
      // The block is copied at the time of the call, so the checks below see what the projector
      // passed on and not the caller's object.
      seen = block;
      seenFlags = flags;
    }
    bool regionOutsideProc(std::int32_t, const QeGePoint3d& point, const QeGeBoundBlock3d* block) override {
      at = point;
      // The block is optional in this call; without one, the block seen last is kept.
      if (block) seen = *block;
      return true;
    }
    QeGeBoundBlock3d seen;
    QeGePoint3d at;
    std::uint32_t seenFlags = 0;
  } out;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiXYProjectorImpl> xy;
  xy.input().addSourceNode(entry);
  xy.output().setDestGeometry(out);
  xy.enable();
  // A base point and three sides: x runs from 1 to 1 + 2 = 3, y from 2 to 2 + 3 = 5, and z from 3
  // to 3 + 1 + 4 = 8.
  QeGeBoundBlock3d block(QeGePoint3d(1, 2, 3), QeGeVector3d(2, 0, 1), QeGeVector3d(0, 3, 0), QeGeVector3d(0, 0, 4));
  std::uint32_t flags = 0x10;
  entry.destGeometry().boundsFlagsProc(block, flags);
  // 0x10 was set on entry and survives; the projector adds 0x7, and 0x10 | 0x7 = 0x17. The
  // caller's variable and the receiver both see the sum.
  EXPECT_EQ(flags, 0x17u);
  EXPECT_EQ(out.seenFlags, 0x17u);
  EXPECT_EQ(out.seen.minPoint().z, 0.0);
  EXPECT_EQ(out.seen.maxPoint().z, 0.0);
  EXPECT_EQ(out.seen.maxPoint().x, 3.0);
  // 3 + 1 + 4 = 8, the height before flattening: the projector worked on a copy.
  EXPECT_EQ(block.maxPoint().z, 8.0);
  EXPECT_TRUE(entry.destGeometry().regionOutsideProc(1, QeGePoint3d(1, 1, 9), &block));
  EXPECT_EQ(out.at.z, 0.0);
  EXPECT_EQ(out.seen.maxPoint().z, 0.0);
  xy.input().removeSourceNode(entry);
}

// A client holding a projector only through its class reaches the switch and
// the plane; the XY projector is no plane projector. Collinear points of a
// three-point circle stay three, and the normals of a shell after an empty
// face-list entry are still oriented, one per face.
TEST_F(Branch, ProjectorsMadeByClassAnswerTheirInterfaces) {
  class Normals : public QeGiEmptyGeometry {
  public:
    void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                   const QeGiFaceData* faceData, const QeGiVertexData*) override {
      // Without face data or normals a default vector is stored, so a dropped normal shows up as a
      // failed comparison and not as a crash.
      faceNormal = faceData && faceData->normals ? faceData->normals[0] : QeGeVector3d();
    }
    void polylineProc(std::int32_t n, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                      std::int32_t) override {
      polylinePoints = n;
    }
    void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {
      span = arc.endAng() - arc.startAng();
      // The end point is evaluated from the arc itself, so it tells a reversed or complementary
      // arc apart from the right one even where the span agrees.
      end = arc.evalPoint(arc.endAng());
    }
    QeGeVector3d faceNormal;
    std::int32_t polylinePoints = 0;
    double span = 0.0;
    QeGePoint3d end;
  } out;
  const QeRxObjectPtr made = qegiLiveClass(kQeGiClassPlaneProjector)->newInstance();
  // A borrowed pointer: the object is kept alive by made, which therefore has to stay in scope as
  // long as plane is used.
  QeGiPlaneProjector* plane = QeGiPlaneProjector::cast(made.get()).get();
  ASSERT_NE(plane, nullptr);
  EXPECT_FALSE(plane->isEnabled());
  // The normal is given with length 2 on purpose; it has to come back as a unit vector.
  plane->setProjectionPlane(QeGePlane(QeGePoint3d(0, 0, 5), QeGeVector3d(0, 0, 2)));
  EXPECT_EQ(plane->projectionPlane().pointOnPlane().z, 5.0);
  EXPECT_TRUE(plane->projectionNormal().isEqualTo(QeGeVector3d(0, 0, 1)));
  QeGiConveyorEntryPoint entry;
  plane->input().addSourceNode(entry);
  plane->output().setDestGeometry(out);
  plane->enable();
  EXPECT_TRUE(plane->isEnabled());
  const QeGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The list opens with a face of no corners, followed by a triangle over vertices 0, 1 and 2.
  const std::int32_t faces[5] = {0, 3, 0, 1, 2};
  const QeGeVector3d down(0, 0, -3);
  QeGiFaceData faceData;
  // One normal for the one face that has corners. If the empty entry used up a normal, the
  // triangle would read beyond this single vector.
  faceData.normals = &down;
  entry.destGeometry().shellProc(3, v, 5, faces, nullptr, &faceData, nullptr);
  // (0, 0, -3) comes out with length 1 and still points down.
  EXPECT_TRUE(out.faceNormal.isEqualTo(QeGeVector3d(0, 0, -1)));
  // Collinear or coincident points: the three, not the first alone.
  entry.destGeometry().circle3ptProc(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1), QeGePoint3d(2, 2, 2), nullptr);
  EXPECT_EQ(out.polylinePoints, 3);
  // Reset so that the second count cannot be left over from the first call.
  out.polylinePoints = 0;
  entry.destGeometry().circle3ptProc(QeGePoint3d(1, 2, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(4, 0, 0), nullptr);
  EXPECT_EQ(out.polylinePoints, 3);
  // A tilted arc turning back a quarter stays that quarter, not the rest of
  // the circle.
  const QeGeVector3d tilted = QeGeVector3d(0, -1, 1).normal();
  // The normal is (0, -1, 1) scaled by the root of a half, so a quarter turn forward from x leads
  // to (0, 1, 1) on that scale and a quarter back to (0, -1, -1). Flattened onto z = 5, the end is
  // (0, -0.7071, 5).
  entry.destGeometry().circularArcProc(QeGePoint3d(0, 0, 0), 1.0, tilted, QeGeVector3d(1, 0, 0), -std::numbers::pi / 2, 0,
                                       nullptr);
  EXPECT_NEAR(out.span, std::numbers::pi / 2, 1e-9);
  EXPECT_TRUE(out.end.isEqualTo(QeGePoint3d(0, -std::sqrt(0.5), 5), QeGeTolerance(1e-9, 1e-9)));
  plane->input().removeSourceNode(entry);

  const QeRxObjectPtr xy = qegiLiveClass(kQeGiClassXYProjector)->newInstance();
  ASSERT_NE(QeGiXYProjector::cast(xy.get()).get(), nullptr);
  // The cast answers null for an object of another class, which tells the two projector interfaces
  // apart.
  EXPECT_EQ(QeGiPlaneProjector::cast(xy.get()).get(), nullptr);
}
