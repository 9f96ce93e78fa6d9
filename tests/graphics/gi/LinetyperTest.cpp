// The linetyper node: what reaches its destination for lines, polylines,
// circles and lightweight polylines drawn with a linetype.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/gi/QeGiPolyline.h"
#include "tests/graphics/gi/linetype_support.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"

namespace {

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &traits; }
  mutable QeGiSubEntityTraitsData traits;
};

// One line per primitive: its kind and, for polylines and polygons, the
// point count and the points.
class Collector : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t marker) override {
    add("polyline", n, p, marker);
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    add("polygon", n, p, -1);
  }
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override {
    lines.push_back({"circle"});
  }
  void circularArcProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double, std::int32_t,
                       const QeGeVector3d*) override {
    lines.push_back({"arc"});
  }
  void textProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d&, const QeString&, std::int32_t,
                bool, const QeGiTextStyle&, const QeGeVector3d*) override {
    lines.push_back({"text", 1, {p}, -1, u});
  }
  struct Line {
    std::string kind;
    std::int32_t n = 0;
    std::vector<QeGePoint3d> points;
    std::int32_t marker = -1;
    QeGeVector3d u;
  };
  std::size_t count(const std::string& kind) const {
    std::size_t c = 0;
    for (const Line& l : lines) c += l.kind == kind;
    return c;
  }
  std::vector<Line> lines;

private:
  void add(const char* kind, std::int32_t n, const QeGePoint3d* p, std::int32_t marker) {
    lines.push_back({kind, n, std::vector<QeGePoint3d>(p, p + n), marker, {}});
  }
};

class Source : public QeGiLinetypeSource {
public:
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
    ++reads;
    auto it = patterns.find(id.stub());
    if (it == patterns.end()) return false;
    pattern = it->second.first;
    flags = it->second.second;
    return true;
  }
  bool textStyle(const QeOpaqueId&, QeGiTextStyle& style) override {
    style = QeGiTextStyle();
    style.textSize = 0.0;
    return true;
  }
  std::map<QeDbStub*, std::pair<QeGiLinetype, std::uint32_t>> patterns;
  int reads = 0;
};

QeOpaqueId idOf(int n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(n * 16))); }

// The node between a producer and a collector.
struct Chain {
  Chain() {
    node.setDrawContext(&context);
    node.setDeviationValues(std::vector<double>(5, 0.01));
    node.setLinetypeSource(&source);
    node.input().addSourceNode(entry);
    node.output().setDestGeometry(out);
  }
  ~Chain() { node.input().removeSourceNode(entry); }
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }
  Context context;
  Source source;
  Collector out;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiLinetyperImpl> node;
};

// A lightweight polyline of straight segments.
class Pline : public QeGiPolyline {
public:
  std::uint32_t numVerts() const override { return static_cast<std::uint32_t>(points.size()); }
  bool isClosed() const override { return false; }
  QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return width; }
  bool hasWidth() const override { return false; }
  double elevation() const override { return 0.0; }
  SegType segType(std::uint32_t) const override { return kLine; }
  void getPointAt(std::uint32_t i, QeGePoint2d& p) const override { p = points[i]; }
  double getBulgeAt(std::uint32_t) const override { return 0.0; }
  void getWidthsAt(std::uint32_t, double& a, double& b) const override { a = b = width; }
  bool continuousGeneration() const override { return plinegen; }
  std::vector<QeGePoint2d> points;
  double width = 0.0;
  bool plinegen = false;
};

std::string lengths(const Collector& out) {
  std::string text;
  for (const Collector::Line& l : out.lines) {
    char item[48];
    if (l.kind == "polyline" && l.n == 2)
      std::snprintf(item, sizeof item, "%g", l.points[0].distanceTo(l.points[1]));
    else
      std::snprintf(item, sizeof item, "%s%d", l.kind.c_str(), l.n);
    text += (text.empty() ? "" : " ") + std::string(item);
  }
  return text;
}

}  // namespace

TEST(Linetyper, LinesGetTheirPatternOrPassUnchanged) {
  const QeGePoint3d line[] = {{0, 0, 0}, {10, 0, 0}};
  struct Case {
    const char* what;
    QeGiLinetype linetype;
    std::uint32_t flags;
    double minimum;
    std::string drawn;
  };
  const std::string whole = "10";
  const std::vector<Case> cases = {
      {"dash and gap", testPattern({0.5, -0.25}), 0, 0.0,
       "0.375 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.375"},
      {"continuous", QeGiLinetype(), kQeGiLinetypeContinuous, 0.0, whole},
      {"by layer", testPattern({0.5, -0.25}), kQeGiLinetypeByLayer, 0.0, whole},
      {"by block", testPattern({0.5, -0.25}), kQeGiLinetypeByBlock, 0.0, whole},
      {"too dense", testPattern({0.5, -0.25}), 0, 1.0, whole},
      {"no dashes", QeGiLinetype(), 0, 0.0, whole},
      {"dots that do not fit", testPattern({0, -20}), 0, 0.0, "polyline1 polyline1"},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {c.linetype, c.flags};
    chain.node.setLinetype(idOf(1), 1.0, c.minimum);
    chain.in().polylineProc(2, line, nullptr, nullptr, 7);
    EXPECT_EQ(lengths(chain.out), c.drawn) << c.what;
    // Passed through, the line keeps its marker; dashes have none.
    if (c.drawn == whole) EXPECT_EQ(chain.out.lines[0].marker, 7) << c.what;
    EXPECT_EQ(&chain.in() == &chain.out, c.drawn == whole) << c.what;
  }
}

TEST(Linetyper, PolylineGenerationDecidesWhetherThePatternRestartsAtVertices) {
  for (bool plinegen : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({0.4, -0.2}), 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    Pline pline;
    pline.points = {{0, 0}, {1, 0}, {1, 1}};
    pline.plinegen = plinegen;
    chain.in().plineProc(pline);
    int atVertex = 0;
    for (const Collector::Line& l : chain.out.lines)
      for (const QeGePoint3d& p : l.points) atVertex += p.isEqualTo(QeGePoint3d(1, 0, 0));
    // Afresh on each segment a dash ends and one starts at the vertex; run
    // on, the vertex falls in a gap.
    EXPECT_EQ(atVertex, plinegen ? 0 : 2) << plinegen;
    EXPECT_EQ(lengths(chain.out), plinegen ? "0.3 0.4 0.4 0.3" : "0.4 0.4 0.4 0.4") << plinegen;
  }
  // Wide: every dash a filled outline of four points.
  Chain chain;
  chain.source.patterns[idOf(1).stub()] = {testPattern({0.4, -0.2}), 0};
  chain.node.setLinetype(idOf(1), 1.0, 0.0);
  Pline pline;
  pline.points = {{0, 0}, {1, 0}};
  pline.width = 0.2;
  chain.in().plineProc(pline);
  ASSERT_EQ(chain.out.count("polygon"), 2u);
  EXPECT_EQ(chain.out.lines.size(), 2u);
  const Collector::Line& first = chain.out.lines[0];
  EXPECT_TRUE(first.points[0].isEqualTo(QeGePoint3d(0, 0.1, 0)));
  EXPECT_TRUE(first.points[3].isEqualTo(QeGePoint3d(0, -0.1, 0)));
}

TEST(Linetyper, UprightTextReadsLeftToRightOnALineDrawnRightToLeft) {
  for (bool upright : {true, false}) {
    Chain chain;
    QeGiLinetype gas = testPattern({0.5});
    QeLinetypeDash text;
    text.length = -0.2;
    text.flags = QeLinetypeDash::kText | (upright ? QeLinetypeDash::kNewer : 0);
    text.shapeScale = 0.1;
    text.text = QeString(u"GAS");
    gas.appendDash(text);
    QeLinetypeDash gap;
    gap.length = -0.25;
    gas.appendDash(gap);
    chain.source.patterns[idOf(1).stub()] = {gas, 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    const QeGePoint3d line[] = {{10, 0, 0}, {0, 0, 0}};
    chain.in().polylineProc(2, line, nullptr, nullptr, -1);
    ASSERT_EQ(chain.out.count("text"), 10u);
    for (const Collector::Line& l : chain.out.lines)
      if (l.kind == "text") EXPECT_EQ(l.u.x > 0, upright) << upright;
  }
}

TEST(Linetyper, CirclesFitAndTheCacheReadsEachLinetypeOnce) {
  // Circumference 10 with (1, -1): five fitted repetitions.
  for (bool analytic : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.node.setAnalyticCircles(analytic);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    chain.in().circleProc(QeGePoint3d(0, 0, 0), 10.0 / (2 * 3.141592653589793), QeGeVector3d(0, 0, 1));
    EXPECT_EQ(chain.out.count(analytic ? "arc" : "polyline"), 5u) << analytic;
    EXPECT_EQ(chain.out.lines.size(), 5u) << analytic;
  }
  // A dash over the whole circle is a circle.
  {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({50, -1}), 0};
    chain.node.setAnalyticCircles(true);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    chain.in().circleProc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
    EXPECT_EQ(lengths(chain.out), "circle0");
  }
  for (bool cached : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.source.patterns[idOf(2).stub()] = {testPattern({2, -1}), 0};
    if (cached) chain.node.enableCache();
    for (int id : {1, 2, 1, 2}) chain.node.setLinetype(idOf(id), 1.0, 0.0);
    EXPECT_EQ(chain.source.reads, cached ? 2 : 4) << cached;
    const QeGePoint3d line[] = {{0, 0, 0}, {10, 0, 0}};
    chain.in().polylineProc(2, line);
    // The second pattern: 3 repetitions of 3 on 10.
    EXPECT_EQ(lengths(chain.out), "1.5 2 2 1.5") << cached;
  }
}
