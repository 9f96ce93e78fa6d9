// The base vectorizer as a viewport draw: a drawable that is not complete
// in its world draw gets the vectorizer's viewport draw, whose primitives
// meet the world ones in one conveyor; eye points enter through the
// processor's eye entrance, device points through the device transform.
// The context says how many isolines and when to stop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Adds nothing to the base, so whatever the tests observe is the base vectorizer's own behaviour.
class Vectorizer : public QeGiBaseVectorizer {};

// Each primitive as it reaches the end of the conveyor.
struct Seen {
  std::string kind;
  std::vector<QeGePoint3d> points;
};

// Stands at the output of the conveyor and keeps what arrives in order of arrival. Tests index
// into `seen` by that order, and nothing here empties it, so a test that draws more than once must
// clear it between runs. Kinds without an override below leave no entry.
class Recorder : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    // The points are copied out of the caller's array, so a record can be examined after the draw
    // has ended. Normals, extrusion and marker are dropped.
    seen.push_back({"polyline", {p, p + n}});
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    seen.push_back({"polygon", {p, p + n}});
  }
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {
    // Stores the origin and the tip of the u axis, so a placement can be compared like a two-point
    // polyline. The v axis is not recorded.
    seen.push_back({"image", {origin, origin + u}});
  }
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {
    seen.push_back({"metafile", {origin, origin + u}});
  }
  std::vector<Seen> seen;
};

// A drawable whose world draw may leave the rest to its viewport draw.
class Drawn : public QeGiDrawable {
public:
  // The return value is what decides whether a viewport draw follows: false leaves the rest to it.
  // With no `world` function set, nothing is drawn but `complete` still counts.
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    if (world) world(draw);
    return complete;
  }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    // Counted before the check for a function, so the count tells whether the vectorizer came here
    // at all, even if nothing is drawn.
    ++viewportDraws;
    if (viewport) viewport(draw);
  }
  std::function<void(QeGiWorldDraw*)> world;
  std::function<void(QeGiViewportDraw*)> viewport;
  bool complete = false;
  mutable int viewportDraws = 0;
};

// Both answers are read from public fields at each call, so a test can change them between draws
// or in the middle of one.
class Context : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  std::uint32_t numberOfIsolines() const override { return isolines; }
  bool regenAbort() const override { return abort; }
  std::uint32_t isolines = 4;
  bool abort = false;
};

// An absolute tolerance, there for the rounding between one combined matrix and the same
// transforms applied in steps.
bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

class ViewportDraw : public ::testing::Test {
public:
  // The module is obtained once before the first test and released after the last, so each test's
  // vectorizer lives entirely within that span.
  static void SetUpTestSuite() { qegiObtainModule(); }
  static void TearDownTestSuite() { qegiReleaseModule(); }

protected:
  void SetUp() override {
    vectorizer.output().setDestGeometry(recorder);
    // A new vectorizer has this flag set, and while it is set no viewport draw is made; without
    // this line the viewport functions in the tests would not run.
    vectorizer.setFlags(QeGiBaseVectorizer::kNoViewportDraw, false);
  }
  Vectorizer vectorizer;
  Recorder recorder;
};

TEST_F(ViewportDraw, EyeAndDevicePrimitivesReachTheConveyorInTheirSpace) {
  // World to eye: a turn about z and a shift; eye to output (the device
  // transform): a scale and a shift.
  const QeGeMatrix3d worldToEye =
      QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)) * QeGeMatrix3d::rotation(0.5, QeGeVector3d::kZAxis);
  // The right-hand matrix acts first: (1, 1, 0) is scaled to (3, 3, 0), then shifted to (-4, 7,
  // 0).
  const QeGeMatrix3d toOutput = QeGeMatrix3d::translation(QeGeVector3d(-7, 4, 0)) * QeGeMatrix3d::scaling(3.0);
  vectorizer.processor().setWorldToEyeTransform(worldToEye);
  vectorizer.setDeviceTransform(toOutput);
  EXPECT_TRUE(vectorizer.chainStageMatrix().isEqualTo(toOutput));
  const QeGeMatrix3d worldToOutput = toOutput * worldToEye;
  // Serves as the model transform in the cases below. It is large, so applying it where it does
  // not belong, or missing it where it does, cannot pass the tolerance.
  const QeGeMatrix3d shift = QeGeMatrix3d::translation(QeGeVector3d(100, 0, 0));
  const std::vector<QeGePoint3d> world = {{1, 1, 0}, {4, 1, 0}, {4, 5, 2}};
  auto eye = [&](const QeGeMatrix3d& m) {
    std::vector<QeGePoint3d> e = world;
    for (QeGePoint3d& p : e) p.transformBy(m);
    return e;
  };
  struct Case {
    const char* what;
    std::function<void(QeGiViewportGeometry&)> draw;
    const char* kind;
    QeGeMatrix3d expected;  // what takes `world` to what arrives
  };
  // The eye cases draw these already transformed points, yet their expected matrix is still given
  // from `world`. An entrance that applied the world-to-eye transform a second time would miss it.
  const std::vector<QeGePoint3d> inEye = eye(worldToEye);
  const Case cases[] = {
      {"world polyline", [&](QeGiViewportGeometry& g) { g.polyline(3, world.data(), nullptr, -1); }, "polyline",
       worldToOutput},
      {"world polygon", [&](QeGiViewportGeometry& g) { g.polygon(3, world.data()); }, "polygon", worldToOutput},
      {"eye polyline", [&](QeGiViewportGeometry& g) { g.polylineEye(3, inEye.data()); }, "polyline", worldToOutput},
      {"eye polygon", [&](QeGiViewportGeometry& g) { g.polygonEye(3, inEye.data()); }, "polygon", worldToOutput},
      // Eye points know no model transform.
      {"eye polyline under a model transform",
       [&](QeGiViewportGeometry& g) {
         // Push and pop must balance within a case, since one vectorizer serves them all and a
         // leftover shift would move the cases that follow.
         g.pushModelTransform(shift);
         g.polylineEye(3, inEye.data());
         g.popModelTransform();
       },
       "polyline", worldToOutput},
      {"world polyline under a model transform",
       [&](QeGiViewportGeometry& g) {
         g.pushModelTransform(shift);
         // The model transform comes first: (1, 1, 0) becomes (101, 1, 0), and only then goes to
         // the eye and the output. Hence the shift stands rightmost in the expected product.
         g.polyline(3, world.data(), nullptr, -1);
         g.popModelTransform();
       },
       "polyline", worldToOutput * shift},
      {"device polyline", [&](QeGiViewportGeometry& g) { g.polylineDc(3, world.data()); }, "polyline", toOutput},
      {"device polygon", [&](QeGiViewportGeometry& g) { g.polygonDc(3, world.data()); }, "polygon", toOutput},
      // Device points know neither the model transform nor the eye.
      {"device polygon under a model transform",
       [&](QeGiViewportGeometry& g) {
         g.pushModelTransform(shift);
         g.polygonDc(3, world.data());
         g.popModelTransform();
       },
       "polygon", toOutput},
      {"image placed in model space",
       [&](QeGiViewportGeometry& g) {
         // Although this is a device call, its placement goes through the world-to-eye transform
         // too. The u axis is world[1] - world[0] = (3, 0, 0), so the recorded tip must land where
         // world[1] does.
         g.rasterImageDc(world[0], world[1] - world[0], QeGeVector3d::kYAxis, nullptr, nullptr, 0);
       },
       "image", worldToOutput},
      {"metafile placed in model space",
       [&](QeGiViewportGeometry& g) { g.metafileDc(world[0], world[1] - world[0], QeGeVector3d::kYAxis, nullptr); },
       "metafile", worldToOutput},
  };
  for (const Case& c : cases) {
    recorder.seen.clear();
    // Has no world function and is not complete, so the one primitive expected comes from the
    // viewport draw alone.
    Drawn drawn;
    drawn.viewport = [&](QeGiViewportDraw* draw) { c.draw(draw->geometry()); };
    vectorizer.drawTopLevel(&drawn);
    // Must stop the test on failure, because the next line reads the first record.
    ASSERT_EQ(recorder.seen.size(), 1u) << c.what;
    const Seen& s = recorder.seen[0];
    EXPECT_EQ(s.kind, c.kind) << c.what;
    // Images and metafiles are recorded as origin and u tip, to be matched with the first two
    // world points; the others carry all three.
    const std::size_t n = s.kind == "metafile" || s.kind == "image" ? 2 : 3;
    ASSERT_EQ(s.points.size(), n) << c.what;
    for (std::size_t i = 0; i < n; ++i) {
      QeGePoint3d expected = world[i];
      expected.transformBy(c.expected);
      EXPECT_TRUE(near(s.points[i], expected)) << c.what << " point " << i;
    }
  }
  // Nothing to draw, nothing sent.
  recorder.seen.clear();
  Drawn empty;
  empty.viewport = [&](QeGiViewportDraw* draw) {
    // Either half of the input may be missing: a zero count with valid points, or a count of three
    // with null points. Both must be dropped without a record.
    draw->geometry().polylineEye(0, world.data());
    draw->geometry().polygonEye(3, nullptr);
    draw->geometry().polylineDc(0, world.data());
    draw->geometry().polygonDc(3, nullptr);
    draw->geometry().ownerDrawDc(world[0], world[1] - world[0], QeGeVector3d::kYAxis, nullptr);
  };
  vectorizer.drawTopLevel(&empty);
  EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(ViewportDraw, EyePrimitivesAreClippedDevicePrimitivesAreNot) {
  // A boundary far away from everything drawn.
  QeGiClipBoundary boundary;
  boundary.points = {QeGePoint2d(1000, 1000), QeGePoint2d(1001, 1001)};
  const std::vector<QeGePoint3d> points = {{0, 0, 0}, {1, 0, 0}};
  Drawn drawn;
  drawn.viewport = [&](QeGiViewportDraw* draw) {
    QeGiViewportGeometry& g = draw->geometry();
    g.pushClipBoundary(&boundary);
    EXPECT_TRUE(vectorizer.hasClipBoundary());
    // Of the four polylines, the world and eye ones inside the boundary's push and pop are clipped
    // away. The device one and the eye one after the pop remain, which gives two records.
    g.polyline(2, points.data(), nullptr, -1);
    g.polylineEye(2, points.data());
    g.polylineDc(2, points.data());
    g.popClipBoundary();
    g.polylineEye(2, points.data());
  };
  vectorizer.drawTopLevel(&drawn);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_TRUE(near(recorder.seen[0].points[1], QeGePoint3d(1, 0, 0)));  // the device polyline
  EXPECT_TRUE(near(recorder.seen[1].points[1], QeGePoint3d(1, 0, 0)));  // the eye one after the pop
  EXPECT_FALSE(vectorizer.hasClipBoundary());
}

TEST_F(ViewportDraw, TheViewportDrawFollowsTheWorldDrawAndOnlyWhenAsked) {
  const QeGePoint3d points[2] = {{0, 0, 0}, {1, 0, 0}};
  Drawn drawn;
  drawn.world = [&](QeGiWorldDraw* draw) {
    EXPECT_FALSE(draw->auxiliaryFlag());
    draw->geometry().polyline(2, points, nullptr, -1);
  };
  drawn.viewport = [&](QeGiViewportDraw* draw) {
    // The same traits, context, regeneration, transforms and geometry the
    // world draw has; the view is the dummy one.
    EXPECT_EQ(&draw->subEntityTraits(), &vectorizer.subEntityTraits());
    EXPECT_EQ(draw->context(), vectorizer.context());
    EXPECT_EQ(draw->regenType(), vectorizer.regenType());
    EXPECT_EQ(draw->rawGeometry(), vectorizer.rawGeometry());
    EXPECT_EQ(&draw->viewport(), &qegiDummyViewport());
    EXPECT_TRUE(draw->viewportObjectId().isNull());
    EXPECT_FALSE(draw->isViewIndexValid(0));
    EXPECT_FALSE(draw->auxiliaryFlag());
    EXPECT_EQ(draw->auxiliaryNumber(), 0);
    // What a conveyor stage asks of the vectorizer: the same view, and no
    // view of the graphics system.
    const QeGiConveyorContext& stage = vectorizer;
    EXPECT_EQ(&stage.viewport(), &qegiDummyViewport());
    EXPECT_EQ(stage.gsView(), nullptr);
    const QeGiViewport& view = draw->viewport();
    EXPECT_TRUE(view.getCameraLocation().isEqualTo(QeGePoint3d(0, 0, 0)));
    EXPECT_TRUE(view.viewDir().isEqualTo(QeGeVector3d(0, 0, 1)));
    QeGePoint2d lowerLeft, upperRight;
    view.getViewportDcCorners(lowerLeft, upperRight);
    EXPECT_TRUE(upperRight.isEqualTo(QeGePoint2d(100, 100)));
    bool front = true, back = true;
    double f = 1, b = 1;
    EXPECT_FALSE(view.getFrontAndBackClipValues(front, back, f, b));
    EXPECT_EQ(view.lineTypeGenerationValue(), 1.0);
    draw->subEntityTraits().setColor(3);
    draw->geometry().polyline(2, points, nullptr, -1);
  };
  struct Case {
    bool complete;
    bool noViewportDraw;
    int viewportDraws;
    std::size_t primitives;
  };
  // An incomplete drawable gives one world and one viewport polyline, hence two. Being complete,
  // or having the flag set, each suffices to suppress the viewport draw and leave one.
  for (const Case c : {Case{false, false, 1, 2}, Case{true, false, 0, 1}, Case{false, true, 0, 1}}) {
    recorder.seen.clear();
    drawn.viewportDraws = 0;
    drawn.complete = c.complete;
    vectorizer.setFlags(QeGiBaseVectorizer::kNoViewportDraw, c.noViewportDraw);
    vectorizer.drawTopLevel(&drawn);
    EXPECT_EQ(drawn.viewportDraws, c.viewportDraws) << c.complete << c.noViewportDraw;
    EXPECT_EQ(recorder.seen.size(), c.primitives) << c.complete << c.noViewportDraw;
  }
  // A vectorizer draws nothing per view unless told to.
  Vectorizer fresh;
  EXPECT_TRUE(fresh.flags() & QeGiBaseVectorizer::kNoViewportDraw);
  // The vectorizer itself answers 0.0, whereas the dummy viewport checked above answers 1.0.
  EXPECT_EQ(fresh.lineTypeGenerationValue(), 0.0);
  EXPECT_FALSE(fresh.reservedQuery(0));
}

TEST_F(ViewportDraw, TheContextGivesTheIsolinesAndStopsTheDrawing) {
  Context context;
  vectorizer.setContext(&context);
  const QeGePoint3d points[2] = {{0, 0, 0}, {1, 0, 0}};
  bool stopHalfway = false;
  std::uint32_t worldIsolines = 0, viewportIsolines = 0;
  int nestedDraws = 0;
  Drawn nested;
  // Complete, so its world function is all that is wanted of it and the counter tells whether it
  // was entered.
  nested.complete = true;
  nested.world = [&](QeGiWorldDraw*) { ++nestedDraws; };
  Drawn drawn;
  drawn.world = [&](QeGiWorldDraw* draw) {
    worldIsolines = draw->numberOfIsolines();
    draw->geometry().polyline(2, points, nullptr, -1);
    // Sets the stop from inside the world draw, after one polyline has gone through. While
    // `stopHalfway` is false this changes nothing and the drawing runs to its end.
    context.abort = stopHalfway;
    // Stopped: nothing more is drawn, no nested drawable entered.
    draw->geometry().polyline(2, points, nullptr, -1);
    draw->geometry().draw(&nested);
  };
  drawn.viewport = [&](QeGiViewportDraw* draw) {
    viewportIsolines = draw->numberOfIsolines();
    EXPECT_EQ(draw->regenAbort(), stopHalfway);
    draw->geometry().polylineEye(2, points);
  };
  // Zero is included because it must be passed on as it is, not replaced by a default.
  for (std::uint32_t isolines : {0u, 4u, 16u}) {
    context.isolines = isolines;
    vectorizer.drawTopLevel(&drawn);
    EXPECT_EQ(worldIsolines, isolines);
    EXPECT_EQ(viewportIsolines, isolines);
  }
  // Each of the three runs sends two world polylines and one eye polyline, and enters the nested
  // drawable once.
  EXPECT_EQ(recorder.seen.size(), 9u);
  EXPECT_EQ(nestedDraws, 3);
  recorder.seen.clear();
  nestedDraws = 0;
  stopHalfway = true;
  vectorizer.drawTopLevel(&drawn);
  // Only the polyline sent before the stop arrives; the second world one and the eye one do not.
  EXPECT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(nestedDraws, 0);
  // A context that says stop from the start: the drawable is not entered.
  recorder.seen.clear();
  // The context still says stop from the run before. 99 is a count the context never gives, so
  // finding it unchanged shows that the world function did not run.
  worldIsolines = 99;
  EXPECT_FALSE(vectorizer.drawTopLevel(&drawn));
  EXPECT_EQ(worldIsolines, 99u);
  EXPECT_TRUE(recorder.seen.empty());
  // The context is local to this test while the vectorizer belongs to the fixture and outlives it,
  // so it is detached here. The context last held 16 isolines and a stop; the answers 4 and false
  // are therefore the vectorizer's own.
  vectorizer.setContext(nullptr);
  EXPECT_EQ(vectorizer.numberOfIsolines(), 4u);
  EXPECT_FALSE(vectorizer.regenAbort());
}

}  // namespace
