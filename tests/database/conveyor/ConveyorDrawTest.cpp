// Drawables drawn through the conveyor draw: model transforms by its own
// node, a transform of the caller's behind it, traits taken by block.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>

#include "conveyor_support.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/QeGiXform.h"

namespace {

// A circle, an arc and a line, then a nested part under a model transform.
class Part : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (colorIndex >= 0) traits->setColor(static_cast<std::uint16_t>(colorIndex));
    // Like a block reference, it hands its traits to what it draws.
    return nested ? kDrawableIsCompoundObject : kDrawableNone;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    QeGiWorldGeometry& g = draw->geometry();
    const QeGeVector3d z(0, 0, 1);
    g.circle(QeGePoint3d(1, 2, 0), 1.5, z);
    g.circularArc(QeGePoint3d(0, 0, 0), 2.0, z, QeGeVector3d(1, 0, 0), std::numbers::pi / 2);
    const QeGePoint3d line[2] = {{0, 0, 0}, {3, 4, 0}};
    g.polyline(2, line);
    if (nested) {
      g.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
      g.draw(nested);
      g.popModelTransform();
    }
    return true;
  }
  int colorIndex = -1;
  const QeGiDrawable* nested = nullptr;
};

// Counts what passes through the caller's node.
class CountingXform : public QeGiXformImpl {
public:
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) override {
    ++calls;
    QeGiXformImpl::circleProc(c, r, n, e);
  }
  void polylineProc(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d* n, const QeGeVector3d* e,
                    std::int32_t marker) override {
    ++calls;
    QeGiXformImpl::polylineProc(count, p, n, e, marker);
  }
  int calls = 0;
};

class ConveyorDrawTest : public GiModuleSuite {
protected:
  // The lines of drawing `part` with `matrix` behind the draw's chain.
  std::vector<std::string> drawn(const QeGiDrawable& part, const QeGeMatrix3d& matrix, int* calls = nullptr) {
    QeGiConveyorWorldDraw draw(nullptr);
    QeStaticRxObject<CountingXform> user;
    LineRecorder receiver;
    user.input().addSourceNode(draw.output());
    user.output().setDestGeometry(receiver);
    user.setTransform(matrix);
    draw.drawEntity(&part);
    if (calls) *calls = user.calls;
    user.input().removeSourceNode(draw.output());
    return receiver.lines();
  }
};

TEST_F(ConveyorDrawTest, ModelTransformsReachTheEndOfTheChain) {
  Part inner;
  Part outer;
  outer.nested = &inner;
  int calls = -1;
  const std::vector<std::string> lines = drawn(outer, QeGeMatrix3d(), &calls);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "circle center=(1,2,0) radius=1.5 normal=<0,0,1>",
                       "arc type=0 center=(0,0,0) radius=2 normal=<0,0,1> start=<1,0,0> sweep=1.57079632679",
                       "polyline n=2 (0,0,0) (3,4,0)",
                       "circle center=(11,2,0) radius=1.5 normal=<0,0,1>",
                       "arc type=0 center=(10,0,0) radius=2 normal=<0,0,1> start=<1,0,0> sweep=1.57079632679",
                       "polyline n=2 (10,0,0) (13,4,0)",
                   }));
  // The identity takes the caller's node out of the call path.
  EXPECT_EQ(calls, 0);
}

// Every number of a line, in order.
std::vector<double> numbers(const std::string& line) {
  static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+][0-9]+)?)");
  std::vector<double> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

TEST_F(ConveyorDrawTest, TransformedRunsAreThePlainRunMapped) {
  Part part;
  const std::vector<std::string> plain = drawn(part, QeGeMatrix3d());
  QeGeMatrix3d stretch;
  stretch(0, 0) = 2.0;
  const QeGeMatrix3d turned = QeGeMatrix3d::scaling(2.0) *
                              QeGeMatrix3d::rotation(std::numbers::pi / 6, QeGeVector3d(0, 0, 1));
  int calls = 0;
  const std::vector<std::string> stretched = drawn(part, stretch, &calls);
  const std::vector<std::string> rotated = drawn(part, turned);
  EXPECT_GT(calls, 0);
  ASSERT_EQ(stretched.size(), 3u);
  ASSERT_EQ(rotated.size(), 3u);
  // Circles arrive as ellipses under scale (2, 1, 1), as circles of twice
  // the radius under rotate 30 and scale 2.
  EXPECT_EQ(stretched[0].substr(0, 7), "ellipse");
  EXPECT_EQ(stretched[1].substr(0, 7), "ellipse");
  EXPECT_EQ(rotated[0].substr(0, 6), "circle");
  const std::vector<double> circle = numbers(plain[0]);
  const std::vector<double> ellipse = numbers(stretched[0]);
  const std::vector<double> bigger = numbers(rotated[0]);
  const double size = 5.0;  // the drawing's size
  const QeGePoint3d centre(circle[0], circle[1], circle[2]);
  const QeGePoint3d stretchedCentre = stretch * centre;
  const QeGePoint3d turnedCentre = turned * centre;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ellipse[1 + i], stretchedCentre[i], 1e-9 * size);
    EXPECT_NEAR(bigger[i], turnedCentre[i], 1e-9 * size);
  }
  EXPECT_NEAR(bigger[3], 2 * circle[3], 1e-9 * size);
  EXPECT_NEAR(ellipse[4], 2 * circle[3], 1e-9 * size);  // major axis along x
  const std::vector<double> line = numbers(plain[2]);
  const std::vector<double> mapped = numbers(rotated[2]);
  for (int p = 0; p < 2; ++p) {
    const QeGePoint3d expected = turned * QeGePoint3d(line[1 + 3 * p], line[2 + 3 * p], line[3 + 3 * p]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mapped[1 + 3 * p + i], expected[i], 1e-9 * size);
  }
}

TEST_F(ConveyorDrawTest, TraitsByBlockComeFromTheEnclosingDrawable) {
  Part inner;
  inner.colorIndex = 0;  // by block
  Part outer;
  outer.colorIndex = 3;
  outer.nested = &inner;
  QeGiConveyorWorldDraw draw(nullptr);
  std::ostringstream text;
  QeGiDrawPrinter printer(text, draw);
  draw.output().setDestGeometry(printer);
  draw.drawEntity(&outer);
  std::istringstream in(text.str());
  std::vector<std::string> colours;
  for (std::string line; std::getline(in, line);) colours.push_back(line.substr(line.find("color=")).substr(0, 8));
  EXPECT_EQ(colours, std::vector<std::string>(6, "color=3 "));
  EXPECT_EQ(printer.count(), 6u);
}

}  // namespace

namespace {

// Pushes its clip boundaries, draws a line, pops them.
class Clipped : public QeGiDrawable {
public:
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    QeGiWorldGeometry& g = draw->geometry();
    for (const QeGiClipBoundary& b : boundaries) {
      QeGiClipBoundary copy = b;
      g.pushClipBoundaryEx(&copy, extra);
    }
    const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    g.polyline(2, line);
    if (unbounded) {
      g.xline(line[0], line[1]);
      g.ray(line[0], line[1]);
      g.text(line[0], QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(u"A"));
    }
    for (std::size_t i = 0; i < boundaries.size(); ++i) g.popClipBoundary();
    g.polyline(2, line);
    return true;
  }
  std::vector<QeGiClipBoundary> boundaries;
  QeGiAbstractClipBoundary* extra = nullptr;
  // Lines without ends and text, which take their own way down the chain.
  bool unbounded = false;
};

QeGiClipBoundary rectangle(double x0, double y0, double x1, double y1, bool outline) {
  QeGiClipBoundary b;
  b.points = {QeGePoint2d(x0, y0), QeGePoint2d(x1, y1)};
  b.drawBoundary = outline;
  return b;
}

TEST_F(ConveyorDrawTest, ClipOutlinesAndBoundariesThatLeaveNothing) {
  Clipped part;
  part.boundaries = {rectangle(0, 0, 2, 1, true)};
  EXPECT_EQ(drawn(part, QeGeMatrix3d()), (std::vector<std::string>{
                                             "polyline n=5 (0,0,0) (0,1,0) (2,1,0) (2,0,0) (0,0,0)",
                                             "polyline n=2 (0,0,0) (1,0,0)",
                                             "polyline n=2 (0,0,0) (1,0,0)",
                                         }));
  // Two loops whose counts account for their points, then counts that
  // claim more points than there are: that outline is not drawn.
  QeGiClipLoops loops;
  loops.counts = {3, -3};
  loops.points = {{0, 0}, {4, 0}, {0, 4}, {1, 1}, {2, 1}, {1, 2}};
  part.extra = &loops;
  // The loops now clip too: the line runs along the outer loop's edge,
  // which is no crossing, and is gone; only the one after the pop stays.
  EXPECT_EQ(drawn(part, QeGeMatrix3d()).size(), 3u);
  loops.counts = {3, 5};
  EXPECT_EQ(drawn(part, QeGeMatrix3d()).size(), 2u);
  loops.counts = {2};
  EXPECT_EQ(drawn(part, QeGeMatrix3d()).size(), 2u);

  // A boundary nested in one it cannot overlap leaves nothing to draw
  // until it is popped.
  part.extra = nullptr;
  part.boundaries = {rectangle(0, 0, 1, 1, false), rectangle(5, 5, 6, 6, false), rectangle(5, 5, 6, 6, false)};
  EXPECT_EQ(drawn(part, QeGeMatrix3d()), (std::vector<std::string>{"polyline n=2 (0,0,0) (1,0,0)"}));
  part.unbounded = true;
  EXPECT_EQ(drawn(part, QeGeMatrix3d()), (std::vector<std::string>{"polyline n=2 (0,0,0) (1,0,0)"}));
}

}  // namespace
