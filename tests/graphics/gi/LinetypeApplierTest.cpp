// The linetype applier over a line of length 10: what it lays for a
// pattern, written as the run of elements it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "tests/graphics/gi/linetype_support.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"
#include "kernel/QeError.h"

namespace {

// "0.375 0.5*12 0.375": dash lengths (in curve units), "." a dot, "s" a
// shape; equal neighbours counted.
class Taker : public QeGiLinetypeApplier::SegTaker {
public:
  explicit Taker(double unit) : m_unit(unit) {}
  void addDot(double param) override {
    add(".");
    positions.push_back(param * m_unit);
  }
  void addDash(double from, double to) override {
    char text[32];
    std::snprintf(text, sizeof text, "%g", (to - from) * m_unit);
    add(text);
    positions.push_back(from * m_unit);
  }
  void addShape(double param, const QeLinetypeDash& dash) override {
    add("s");
    shapes.push_back(dash);
  }
  bool isAborted() const override { return abortAt >= 0 && ++m_asked > abortAt; }
  std::string text() const {
    std::string out;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      if (i) out += " ";
      out += m_items[i].first;
      if (m_items[i].second > 1) out += "*" + std::to_string(m_items[i].second);
    }
    return out;
  }
  std::vector<double> positions;
  std::vector<QeLinetypeDash> shapes;
  int abortAt = -1;

private:
  void add(const std::string& item) {
    if (!m_items.empty() && m_items.back().first == item)
      ++m_items.back().second;
    else
      m_items.push_back({item, 1});
  }
  double m_unit;
  std::vector<std::pair<std::string, int>> m_items;
  mutable int m_asked = 0;
};

}  // namespace

TEST(LinetypeApplier, LaysPatternsAlongALine) {
  const QeGeLineSeg3d line(QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0));
  struct Case {
    const char* what;
    std::vector<double> dashes;
    double scale;
    std::int32_t closure;
    std::string laid;
  };
  const std::vector<Case> cases = {
      {"the ends share what is left", {0.5, -0.25}, 1.0, QeGiLinetypeApplier::kOpen, "0.375 0.5*12 0.375"},
      {"one unit on, one off", {1, -1}, 1.0, QeGiLinetypeApplier::kOpen, "0.5 1*4 0.5"},
      {"fitted to a closed curve", {1, -1}, 1.0, QeGiLinetypeApplier::kClosed, "1*5"},
      {"the line asked: open", {1, -1}, 1.0, QeGiLinetypeApplier::kAskCurve, "0.5 1*4 0.5"},
      {"scaled", {1, -1}, 2.0, QeGiLinetypeApplier::kOpen, "2*3"},
      {"shorter than one pattern", {8, -4}, 1.0, QeGiLinetypeApplier::kOpen, "10"},
      {"gaps only start with a dot", {-0.5}, 1.0, QeGiLinetypeApplier::kOpen, ".*21"},
      {"dots and gaps", {0, -1}, 1.0, QeGiLinetypeApplier::kOpen, ".*11"},
      {"one dash is the whole line", {2}, 1.0, QeGiLinetypeApplier::kOpen, "10"},
      {"too many repetitions", {0.00025, -0.00025}, 1.0, QeGiLinetypeApplier::kOpen, "10"},
      {"nothing visible to lay", {-20}, 1.0, QeGiLinetypeApplier::kOpen, ""},
  };
  for (const Case& c : cases) {
    QeStaticRxObject<QeGiLinetypeApplierImpl> applier;
    applier.setLinetype(testPattern(c.dashes), c.scale);
    Taker taker(10.0);
    const bool laid = applier.apply(line, taker, c.closure);
    EXPECT_EQ(taker.text(), c.laid) << c.what;
    EXPECT_EQ(laid, !c.laid.empty()) << c.what;
  }
}

TEST(LinetypeApplier, PlacesDashesSymmetricallyAndShapesScaled) {
  const QeGeLineSeg3d line(QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0));
  QeStaticRxObject<QeGiLinetypeApplierImpl> applier;
  applier.setLinetype(testPattern({1, -1}), 1.0);
  Taker taker(10.0);
  applier.apply(line, taker, QeGiLinetypeApplier::kOpen);
  const std::vector<double> starts = {0, 1.5, 3.5, 5.5, 7.5, 9.5};
  ASSERT_EQ(taker.positions.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(taker.positions[i], starts[i], 1e-9) << i;

  // A text in the gap: reported at the gap's end with scale and offsets
  // multiplied by the pattern's scale.
  QeGiLinetype withText = testPattern({1, -0.5});
  QeLinetypeDash text;
  text.length = -0.5;
  text.flags = QeLinetypeDash::kText;
  text.shapeScale = 0.1;
  text.offset = QeGeVector2d(-0.1, -0.05);
  withText.appendDash(text);
  applier.setLinetype(withText, 2.0);
  EXPECT_DOUBLE_EQ(applier.patternLength(), 4.0);
  Taker shapes(10.0);
  applier.apply(line, shapes, QeGiLinetypeApplier::kOpen);
  EXPECT_EQ(shapes.text(), "2 s 2 s 2");
  ASSERT_EQ(shapes.shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(shapes.shapes[0].shapeScale, 0.2);
  EXPECT_DOUBLE_EQ(shapes.shapes[0].offset.x, -0.2);
  EXPECT_DOUBLE_EQ(shapes.shapes[0].offset.y, -0.1);
}

TEST(LinetypeApplier, StopsWhenAbortedAndRefusesUnboundedCurves) {
  const QeGeLineSeg3d line(QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0));
  QeStaticRxObject<QeGiLinetypeApplierImpl> applier;
  applier.setLinetype(testPattern({0.1, -0.1}), 1.0);
  Taker taker(10.0);
  taker.abortAt = 1;
  applier.apply(line, taker, QeGiLinetypeApplier::kOpen);
  // Asked every tenth element: twice before the second answer stops it.
  EXPECT_EQ(taker.positions.size(), 10u);

  const QeGeLine3d infinite(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  try {
    applier.apply(infinite, taker, QeGiLinetypeApplier::kOpen);
    FAIL() << "an unbounded curve was laid";
  } catch (const QeError& e) {
    EXPECT_EQ(e.code(), eQeDegenerateGeometry);
  }
}

// What the applier is given comes back: the tolerance of its steps, and a
// pattern as prepared (an empty one is the module's shared single dot, with
// its length to be summed again); a prepared pattern is taken as it is.
TEST(LinetypeApplier, AnswersWhatItWasGiven) {
  qegiObtainModule();
  QeStaticRxObject<QeGiLinetypeApplierImpl> applier;
  applier.setTolerance(0.25);
  EXPECT_EQ(applier.tolerance(), 0.25);

  applier.setLinetype(QeGiLinetype(), 1.0);
  QeGiLinetype prepared;
  applier.getLinetype(prepared);
  ASSERT_EQ(prepared.numDashes(), 1);
  EXPECT_EQ(prepared.dashAt(0).length, 0.0);
  EXPECT_EQ(prepared.flags() & QeGiLinetype::kLengthCurrent, 0u);
  // It is the module's list that an empty pattern takes, whatever it
  // holds, not a dot of the applier's own.
  auto* shared = const_cast<std::vector<QeLinetypeDash>*>(qegiSharedDashes());
  ASSERT_NE(shared, nullptr);
  const std::vector<QeLinetypeDash> own = *shared;
  shared->assign(2, QeLinetypeDash());
  (*shared)[0].length = 2.0;
  (*shared)[1].length = -1.0;
  applier.setLinetype(QeGiLinetype(), 1.0);
  *shared = own;
  applier.getLinetype(prepared);
  ASSERT_EQ(prepared.numDashes(), 2);
  EXPECT_EQ(prepared.dashAt(0).length, 2.0);
  EXPECT_EQ(prepared.dashAt(1).length, -1.0);
  EXPECT_EQ(prepared.flags() & QeGiLinetype::kLengthCurrent, 0u);
  EXPECT_DOUBLE_EQ(applier.patternLength(), 3.0);

  applier.setLinetypeNoFixup(testPattern({-0.5}), 2.0);
  applier.getLinetype(prepared);
  EXPECT_EQ(prepared.numDashes(), 1);
  EXPECT_DOUBLE_EQ(applier.patternLength(), 1.0);
  EXPECT_FALSE(applier.hasDashes());
  qegiReleaseModule();
}
