// The plot generator: plot-style patterns, line weights as filled
// outlines with caps and joins, and fill patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "kernel/QeError.h"

namespace {

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &traits; }
  // A glyph is one stroke along the text's direction.
  void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                const QeGeVector3d&, const char16_t*, int, bool, const QeGiTextStyle&,
                const QeGeVector3d*) const override {
    const QeGePoint3d stroke[2] = {position, position + u};
    destination.polylineProc(2, stroke, nullptr, nullptr, -1);
  }
  double lineweightDisplayScale() const override { return displayScale; }
  bool quickTextMode() const override { return quickText; }
  mutable QeGiSubEntityTraitsData traits;
  double displayScale = 0.0;
  bool quickText = false;
};

struct Prim {
  std::string kind;
  std::vector<QeGePoint3d> points;
  bool normal = false;
};

class Collector : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d*,
                    std::int32_t) override {
    prims.push_back({"polyline", std::vector<QeGePoint3d>(p, p + n), normal != nullptr});
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    prims.push_back({"polygon", std::vector<QeGePoint3d>(p, p + n), false});
  }
  void xlineProc2(const QeGePoint3d&, const QeGePoint3d&) override { prims.push_back({"xline", {}, false}); }
  void shellProc(std::int32_t n, const QeGePoint3d* p, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    prims.push_back({"shell", std::vector<QeGePoint3d>(p, p + n), false});
  }
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* p, const QeGiEdgeData*,
                const QeGiFaceData*, const QeGiVertexData*) override {
    prims.push_back({"mesh", std::vector<QeGePoint3d>(p, p + rows * columns), false});
  }
  void textProc(const QeGePoint3d& p, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                const QeGiTextStyle&, const QeGeVector3d*) override {
    prims.push_back({"text", {p}, false});
  }
  std::size_t count(const std::string& kind) const {
    return static_cast<std::size_t>(
        std::count_if(prims.begin(), prims.end(), [&](const Prim& p) { return p.kind == kind; }));
  }
  std::vector<Prim> prims;
};

// The farthest any point of the polygons lies from p.
double reach(const Collector& out, const QeGePoint3d& p) {
  double r = 0.0;
  for (const Prim& prim : out.prims)
    for (const QeGePoint3d& q : prim.points) r = std::max(r, q.distanceTo(p));
  return r;
}

struct Plot {
  // Width 4 device units (half width 2) unless told otherwise.
  explicit Plot(double lineweight = 0.4, std::int16_t linetype = 31, std::int16_t endStyle = 4,
                std::int16_t joinStyle = 5, std::int16_t fill = 73) {
    node.setDrawContext(&context);
    node.setDeviationValues(std::vector<double>(5, 0.01));
    node.input().addSourceNode(entry);
    node.output().setDestGeometry(out);
    node.setResolution(254.0);
    style.lineweight = lineweight;
    style.linetype = linetype;
    style.lineEndStyle = endStyle;
    style.lineJoinStyle = joinStyle;
    style.fillStyle = fill;
    node.setPlotStyle(style);
  }
  ~Plot() { node.input().removeSourceNode(entry); }
  void polyline(std::vector<QeGePoint3d> points) {
    entry.destGeometry().polylineProc(static_cast<std::int32_t>(points.size()), points.data(), nullptr, nullptr,
                                      -1);
  }
  Context context;
  Collector out;
  QeGiConveyorEntryPoint entry;
  QeGiPlotStyleData style;
  QeStaticRxObject<QeGiPlotGeneratorImpl> node;
};

using P = QeGePoint3d;

TEST(PlotGenerator, ThinLinesPassAsTheyAre) {
  // Default style (width -48/25.4 at 48 dpi), width exactly 1.25, and
  // pattern index 0: one thin polyline without normal each.
  for (double lineweight : {-1.0, 1.25 * 25.4 / 254.0}) {
    Plot plot(lineweight);
    plot.polyline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)});
    ASSERT_EQ(plot.out.prims.size(), 1u) << lineweight;
    EXPECT_EQ(plot.out.prims[0].kind, "polyline");
    EXPECT_EQ(plot.out.prims[0].points.size(), 3u);
    EXPECT_FALSE(plot.out.prims[0].normal);
  }
  QeStaticRxObject<QeGiPlotGeneratorImpl> fresh;
  EXPECT_EQ(fresh.deviceWidth(), 0.0);
  EXPECT_EQ(fresh.resolution(), 48.0);
}

TEST(PlotGenerator, WideLinesBecomeQuadsCapsAndJoins) {
  struct Case {
    const char* name;
    std::vector<QeGePoint3d> points;
    std::int16_t cap, join;
    std::size_t polygons;
    double reachFromVertex;  // from points[1]; 0 to skip
  };
  const double h = 2.0;
  const Case cases[] = {
      // Two quads, the mitre point h * sqrt 2 from the corner, no caps.
      {"mitre", {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, 0, 0, 3, h * std::sqrt(2.0)},
      {"collinear", {P(0, 0, 0), P(10, 0, 0), P(20, 0, 0)}, 0, 0, 2, 0},
      {"bevel", {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, 0, 1, 3, 0},
      // A spike folding back: bevelled, never beyond the limit.
      {"mitre limit", {P(0, 0, 0), P(10, 0, 0), P(0, 0.5, 0)}, 0, 0, 3, 4.0 * h},
      // A segment shorter than h: its quad, no join on either side.
      {"short middle", {P(0, 0, 0), P(10, 0, 0), P(10, 1, 0), P(20, 1, 0)}, 0, 0, 3, 0},
      {"coincident", {P(5, 5, 0), P(5, 5, 0), P(5, 5, 0)}, 1, 0, 0, 0},
      {"square caps", {P(0, 0, 0), P(10, 0, 0)}, 1, 0, 3, 0},
      {"circle caps", {P(0, 0, 0), P(10, 0, 0)}, 4, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plot plot(0.4, 31, c.cap, c.join);
    EXPECT_DOUBLE_EQ(plot.node.deviceWidth(), 4.0);
    plot.polyline(c.points);
    EXPECT_EQ(plot.out.count("polygon"), c.polygons);
    EXPECT_EQ(plot.out.count("polyline"), 0u);
    if (c.reachFromVertex > 0.0) {
      // The join follows the second quad.
      Collector join;
      join.prims = {plot.out.prims[2]};
      EXPECT_LE(reach(join, c.points[1]), c.reachFromVertex + 1e-9);
      if (std::string(c.name) == "mitre") {
        EXPECT_NEAR(reach(join, c.points[1]), c.reachFromVertex, 1e-9);
      }
    }
  }
}

// A draw that shows line weights at a scale of its own gives the width in
// its device units (scale x millimetres x 100); otherwise the resolution
// does (254 dots an inch here).
TEST(PlotGenerator, TheDrawsLineweightScaleOrElseTheResolutionGivesTheWidth) {
  const struct {
    double scale;
    double width;
  } cases[] = {{0.0, 4.0}, {1e-11, 4.0}, {0.05, 2.0}, {-0.05, -2.0}};
  for (const auto& c : cases) {
    Plot plot;
    plot.context.displayScale = c.scale;
    plot.node.setPlotStyle(plot.style);
    EXPECT_DOUBLE_EQ(plot.node.deviceWidth(), c.width) << c.scale;
  }
}

TEST(PlotGenerator, ACapSquareIsASquareAroundTheEnd) {
  Plot plot(0.4, 31, 1, 0);
  plot.polyline({P(0, 0, 3), P(10, 0, 3)});
  ASSERT_EQ(plot.out.count("polygon"), 3u);
  const std::vector<QeGePoint3d> cap = plot.out.prims[0].points;
  ASSERT_EQ(cap.size(), 4u);
  for (const QeGePoint3d& p : cap) {
    EXPECT_LE(p.x, 1e-12);
    EXPECT_GE(p.x, -2.0 - 1e-12);
    EXPECT_NEAR(std::fabs(p.y), 2.0, 1e-12);
    EXPECT_EQ(p.z, 3.0);
  }
}

TEST(PlotGenerator, ADotIsACircleOrWithAPatternASquare) {
  for (std::int16_t linetype : {31, 1}) {
    Plot plot(0.4, linetype, 1, 0);
    plot.polyline({P(5, 5, 0)});
    ASSERT_EQ(plot.out.count("polygon"), 1u) << linetype;
    EXPECT_NEAR(reach(plot.out, P(5, 5, 0)), linetype == 31 ? 2.0 : 2.0 * std::sqrt(2.0), 1e-9);
    if (linetype != 31) {
      EXPECT_EQ(plot.out.prims[0].points.size(), 4u);
    }
  }
}

// A client that draws wide lines itself is offered each wide polyline whole,
// and a dot as a line or a point by its case; when it answers true nothing
// else is drawn, when false the node draws its own outline.
TEST(PlotGenerator, AWideLineCallbackIsOfferedWhatItMayDrawItself) {
  struct Offer {
    std::size_t count;
    std::int16_t cap, join;
    double width;
  };
  struct Callback : QeGiPlotGenerator::WideLineCallback {
    bool renderWideLine(const QeGePoint3d*, std::int32_t count, std::int16_t cap, std::int16_t join,
                        double width) override {
      offers.push_back({std::size_t(count), cap, join, width});
      return answer;
    }
    std::vector<Offer> offers;
    bool answer = true;
  };
  struct Row {
    const char* name;
    std::int16_t linetype, endStyle, joinStyle;
    std::vector<QeGePoint3d> points;
    bool answer;
    std::vector<Offer> offers;
    std::size_t polygons;
  } rows[] = {
      {"a line, taken", 31, 2, 0, {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, true, {{3, 2, 0, 4.0}}, 0},
      {"a line, refused", 31, 2, 0, {P(0, 0, 0), P(10, 0, 0)}, false, {{2, 2, 0, 4.0}}, 3},
      {"end style 3 keeps the node's own", 31, 3, 0, {P(0, 0, 0), P(10, 0, 0)}, true, {}, 3},
      {"a round dot", 31, 1, 0, {P(5, 5, 0)}, true, {{1, 2, 0, 4.0}}, 0},
      {"a square dot under a pattern", 1, 1, 0, {P(5, 5, 0)}, true, {{2, 0, 0, 4.0}}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Plot plot(0.4, r.linetype, r.endStyle, r.joinStyle);
    Callback callback;
    callback.answer = r.answer;
    plot.node.setWideLineCallback(&callback);
    EXPECT_EQ(plot.node.wideLineCallback(), &callback);
    plot.polyline(r.points);
    ASSERT_EQ(callback.offers.size(), r.offers.size());
    for (std::size_t i = 0; i < r.offers.size(); ++i) {
      EXPECT_EQ(callback.offers[i].count, r.offers[i].count);
      EXPECT_EQ(callback.offers[i].cap, r.offers[i].cap);
      EXPECT_EQ(callback.offers[i].join, r.offers[i].join);
      EXPECT_DOUBLE_EQ(callback.offers[i].width, r.offers[i].width);
    }
    EXPECT_EQ(plot.out.count("polygon"), r.polygons);
  }
}

TEST(PlotGenerator, AClosedOutlineJoinsItsLastSegmentToItsFirst) {
  Plot plot(0.4, 31, 2, 0);
  plot.context.traits.fillType = kQeGiFillNever;
  const QeGePoint3d square[4] = {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)};
  plot.entry.destGeometry().polygonProc(4, square);
  // Four quads and four joins (round, as outlines are joined).
  EXPECT_EQ(plot.out.count("polygon"), 8u);
  EXPECT_EQ(plot.out.count("polyline"), 0u);
}

TEST(PlotGenerator, PlotStyleLinetypes) {
  EXPECT_EQ(qegiPlotStyleLinetype(0).numDashes(), 0);
  EXPECT_EQ(qegiPlotStyleLinetype(3).patternLength(), 26.0);
  for (auto [a, b] : {std::pair{28, 29}, std::pair{2, 22}}) {
    ASSERT_EQ(qegiPlotStyleLinetype(a).numDashes(), qegiPlotStyleLinetype(b).numDashes());
    for (int i = 0; i < qegiPlotStyleLinetype(a).numDashes(); ++i)
      EXPECT_EQ(qegiPlotStyleLinetype(a).dashAt(i).length, qegiPlotStyleLinetype(b).dashAt(i).length);
  }
  // A refused style is not kept: the node draws as it did before.
  Plot plot;
  const std::vector<QeGePoint3d> path{P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)};
  plot.polyline(path);
  const std::vector<Prim> before = plot.out.prims;
  plot.out.prims.clear();
  QeGiPlotStyleData bad = plot.style;
  bad.linetype = 32;
  bad.lineEndStyle = 0;
  bad.lineJoinStyle = 0;
  try {
    plot.node.setPlotStyle(bad);
    ADD_FAILURE() << "index past the table";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidIndex);
  }
  plot.polyline(path);
  ASSERT_EQ(plot.out.prims.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(plot.out.prims[i].kind, before[i].kind);
    EXPECT_EQ(plot.out.prims[i].points.size(), before[i].points.size());
  }
}

// Pattern 3 at 100 dpi; text is never patterned, and only a stroked
// font's text is broken into lines here, also when given with its box. In
// quick-text mode the box stands in for the text: the box of text given
// with it is an outline like any other and takes the pattern (41 times
// dash, dot, dash round the 520 x 10 box), while text given alone keeps
// its box whole.
TEST(PlotGenerator, TextIsPlottedWithoutThePatternAndBrokenDownOnlyForAStrokedFont) {
  const struct {
    const char* what;
    bool quick, boxed;
    std::uint16_t styleFlags;
    std::size_t texts, polylines;
  } cases[] = {
      {"stroked font", false, false, QeGiTextStyle::kShxFont, 0, 1},
      {"other font", false, false, 0, 1, 0},
      {"stroked font in its box", false, true, QeGiTextStyle::kShxFont, 0, 1},
      {"quick text, stroked font", true, false, QeGiTextStyle::kShxFont, 0, 1},
      {"quick text, other font", true, false, 0, 1, 0},
      {"quick text in its box", true, true, 0, 0, 123},
  };
  for (const auto& c : cases) {
    Plot plot(-1.0, 3);
    plot.context.quickText = c.quick;
    plot.node.setResolution(100.0);
    plot.node.setPlotStyle(plot.style);
    QeGiTextStyle style;
    style.styleFlags = c.styleFlags;
    if (c.boxed)
      plot.entry.destGeometry().textProc2(P(0, 0, 0), QeGeVector3d(260, 0, 0), QeGeVector3d(0, 10, 0),
                                          QeString(u"AB"), 2, false, style, nullptr, nullptr);
    else
      plot.entry.destGeometry().textProc(P(0, 0, 0), QeGeVector3d(260, 0, 0), QeGeVector3d(0, 10, 0),
                                         QeString(u"AB"), 2, false, style, nullptr);
    EXPECT_EQ(plot.out.count("text"), c.texts) << c.what;
    EXPECT_EQ(plot.out.count("polyline"), c.polylines) << c.what;
    EXPECT_EQ(plot.out.count("polygon"), 0u) << c.what;
    // The pattern is back for what follows.
    const std::size_t before = plot.out.count("polyline");
    plot.polyline({P(0, 0, 0), P(260, 0, 0)});
    EXPECT_GE(plot.out.count("polyline"), before + 10) << c.what;
  }
}

// Pattern 3 at 100 dpi: 7, -6, 0, -6, 7 device units, fitted to the line.
TEST(PlotGenerator, ThinDashesFollowThePattern) {
  Plot plot(-1.0, 3);
  plot.node.setResolution(100.0);
  plot.node.setPlotStyle(plot.style);
  plot.polyline({P(0, 0, 0), P(260, 0, 0)});
  std::size_t dots = 0, dashes = 0;
  for (const Prim& prim : plot.out.prims) {
    if (prim.points.size() == 1) ++dots;
    if (prim.points.size() == 2) {
      ++dashes;
      EXPECT_TRUE(prim.normal);
    }
  }
  // Ten repetitions: ten dots, the joined end dashes of neighbours apart.
  EXPECT_EQ(dots, 10u);
  EXPECT_GE(dashes, 10u);
}

TEST(PlotGenerator, WideDashesAreEachDrawnOnce) {
  Plot plot(0.4, 1, 4, 0);
  plot.node.setResolution(100.0);
  plot.node.setPlotStyle(plot.style);
  plot.polyline({P(0, 0, 0), P(250, 0, 0)});
  std::set<std::vector<double>> seen;
  for (const Prim& prim : plot.out.prims) {
    ASSERT_EQ(prim.kind, "polygon");
    std::vector<double> key;
    for (const QeGePoint3d& p : prim.points) key.insert(key.end(), {p.x, p.y});
    EXPECT_TRUE(seen.insert(key).second) << "a polygon drawn twice at x " << prim.points[0].x;
  }
  // Ten dashes and two circle caps.
  EXPECT_EQ(plot.out.count("polygon"), 12u);
}

TEST(PlotGenerator, AdaptivePatternsGiveAShortSegmentOneRepetition) {
  Plot plot(-1.0, 1);
  plot.node.setResolution(100.0);
  plot.style.adaptiveLinetype = true;
  plot.node.setPlotStyle(plot.style);
  ASSERT_TRUE(plot.node.adaptive());
  plot.polyline({P(0, 0, 0), P(10, 0, 0), P(10, 200, 0)});
  // The first segment, shorter than 25, holds one repetition: 16/25 of it
  // drawn (split between its ends as on any open curve); the second keeps
  // the pattern's own size.
  double first = 0.0;
  std::size_t second = 0;
  for (const Prim& prim : plot.out.prims) {
    if (prim.points.size() != 2) continue;
    if (prim.points[1].y == 0.0)
      first += prim.points[0].distanceTo(prim.points[1]);
    else if (std::fabs(prim.points[0].distanceTo(prim.points[1]) - 16.0) < 1e-9)
      ++second;
  }
  EXPECT_NEAR(first, 10.0 * 16.0 / 25.0, 1e-6);
  EXPECT_EQ(second, 7u);
}

TEST(PlotGenerator, FilledPolygonsBecomeFillPatternLines) {
  // Style 66 at 300 dpi: horizontal and vertical lines 30 apart.
  Plot plot(-1.0, 31, 4, 5, 66);
  plot.node.setResolution(300.0);
  plot.context.traits.fillType = kQeGiFillAlways;
  const QeGePoint3d square[4] = {P(1, 1, 0), P(101, 1, 0), P(101, 101, 0), P(1, 101, 0)};
  plot.entry.destGeometry().polygonProc(4, square);
  std::set<double> ys, xs;
  for (const Prim& prim : plot.out.prims) {
    ASSERT_EQ(prim.kind, "polyline");
    ASSERT_EQ(prim.points.size(), 2u);
    if (std::fabs(prim.points[0].y - prim.points[1].y) < 1e-9)
      ys.insert(std::round(prim.points[0].y * 1e6) / 1e6);
    else
      xs.insert(std::round(prim.points[0].x * 1e6) / 1e6);
  }
  EXPECT_EQ(std::vector<double>(ys.begin(), ys.end()), (std::vector<double>{30, 60, 90}));
  EXPECT_EQ(std::vector<double>(xs.begin(), xs.end()), (std::vector<double>{30, 60, 90}));
}

// Shells and meshes pass whole unless their edges take a width or a
// pattern, or their faces a fill pattern; a mesh passed whole still has its
// grid edges plotted, unless its vertices carry colours.
TEST(PlotGenerator, ShellsAndMeshesPassWholeUnlessTheStyleReshapesThem) {
  const QeGePoint3d grid[] = {P(0, 0, 0), P(100, 0, 0), P(0, 100, 0), P(100, 100, 0)};
  const std::int32_t faces[] = {4, 0, 1, 3, 2};
  const QeEntityColor colors[4];
  QeGiVertexData colored;
  colored.trueColors = colors;
  const struct {
    const char* what;
    double lineweight;
    std::int16_t linetype;
    std::int16_t fill;
    bool filled;
    bool mesh;
    const QeGiVertexData* vertices;
    std::string whole;
    std::size_t polylines;
    bool polygons;
  } cases[] = {
      {"thin shell", -1.0, 31, 73, false, false, nullptr, "shell", 0, false},
      {"wide shell", 0.4, 31, 73, false, false, nullptr, "", 0, true},
      {"shell with a pattern", -1.0, 2, 73, false, false, nullptr, "", 4, false},
      {"wide shell of coloured vertices", 0.4, 31, 73, false, false, &colored, "shell", 0, false},
      {"filled shell, plain fill", -1.0, 31, 73, true, false, nullptr, "shell", 0, false},
      {"filled shell, hatched fill", -1.0, 31, 66, true, false, nullptr, "", 1, false},
      {"thin mesh and its grid", -1.0, 31, 73, false, true, nullptr, "mesh", 4, false},
      {"mesh of coloured vertices", 0.4, 31, 73, false, true, &colored, "mesh", 0, false},
      {"wide mesh", 0.4, 31, 73, false, true, nullptr, "", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plot plot(c.lineweight, c.linetype, 4, 5, c.fill);
    if (c.filled) plot.context.traits.fillType = kQeGiFillAlways;
    if (c.mesh)
      plot.entry.destGeometry().meshProc(2, 2, grid, nullptr, nullptr, c.vertices);
    else
      plot.entry.destGeometry().shellProc(4, grid, 5, faces, nullptr, nullptr, c.vertices);
    EXPECT_EQ(plot.out.count("shell") + plot.out.count("mesh"), c.whole.empty() ? 0u : 1u);
    if (!c.whole.empty()) {
      EXPECT_EQ(plot.out.prims.front().kind, c.whole);
    }
    if (c.polylines) EXPECT_GE(plot.out.count("polyline"), c.polylines);
    else EXPECT_EQ(plot.out.count("polyline"), 0u);
    EXPECT_EQ(plot.out.count("polygon") > 0, c.polygons);
  }
}

TEST(PlotGenerator, DisabledItPassesEverythingAndEnabledDropsInfiniteLines) {
  Plot plot;
  plot.entry.destGeometry().xlineProc2(P(0, 0, 0), P(1, 0, 0));
  EXPECT_EQ(plot.out.prims.size(), 0u);
  plot.node.setEnabled(false);
  EXPECT_EQ(&plot.entry.destGeometry(), &plot.out);
  plot.entry.destGeometry().xlineProc2(P(0, 0, 0), P(1, 0, 0));
  EXPECT_EQ(plot.out.count("xline"), 1u);
}

TEST(PlotGenerator, IsMadeThroughItsClass) {
  qegiObtainModule();
  QeRxObjectPtr object = qegiClassAt(kQeGiClassPlotGenerator)->newInstance();
  EXPECT_FALSE(QeGiPlotGenerator::cast(object.get()).isNull());
  object = nullptr;
  qegiReleaseModule();
}

}  // namespace
