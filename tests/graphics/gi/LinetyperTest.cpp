// The linetyper node: what reaches its destination for lines, polylines,
// circles and lightweight polylines drawn with a linetype.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiContext.h"
#include "geometry/QeGeScale3d.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gi/metafile/QeGiMetafileTraitsRecorder.h"
#include "kernel/QeError.h"
#include "tests/graphics/gi/linetype_support.h"

namespace {

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return gi; }
  // Null unless a test sets it; the shape test compares drawings with and without a context that
  // can measure.
  QeGiContext* gi = nullptr;
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return face.data(); }
  QeGiSubEntityTraitsData* heldTraits() const override { return &face.data(); }
  QeGiSubEntityTraits* traitsFace() const override { return &face; }
  std::uint32_t drawingFlags() const override { return flags; }
  bool viewNormal(QeGeVector3d& normal) const override {
    normal = view;
    return hasView;
  }
  // The same traits serve as effective traits, held traits and traits face. A change the node
  // makes while drawing is therefore visible to the collector at once, and a test can check
  // afterwards that the old values were put back.
  mutable QeGiSubEntityTraitsForData face;
  std::uint32_t flags = 0;
  bool hasView = false;
  QeGeVector3d view;
};

// One line per primitive: its kind and, for polylines and polygons, the
// point count and the points.
class Collector : public QeGiEmptyGeometry {
public:
  // The line is added first and the normal filled in afterwards, on the entry just pushed. A null
  // normal leaves the zero default.
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, const QeGeVector3d*,
                    std::int32_t marker) override {
    add("polyline", n, p, marker);
    if (normal) lines.back().normal = *normal;
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    add("polygon", n, p, -1);
  }
  // The arc is kept as its two end points, evaluated from its own angles, so a test can check that
  // the pieces still lie on the ellipse.
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {
    lines.push_back({"ellipse", 2, {arc.evalPoint(arc.startAng()), arc.evalPoint(arc.endAng())}});
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    lines.push_back({"nurbs", 2, {curve.evalPoint(curve.startParam()), curve.evalPoint(curve.endParam())}});
  }
  void meshProc(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
                const QeGiVertexData*) override {
    lines.push_back({"mesh"});
  }
  void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    lines.push_back({"shell"});
    // The colour has to be read during the call: the node changes the traits for the filled shell
    // and restores them afterwards, so a later look at the context would show the restored colour.
    if (context) lines.back().color = context->effectiveTraits().color;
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
  void shapeProc(const QeGePoint3d& p, const QeGeVector3d& u, const QeGeVector3d&, std::int32_t,
                 const QeGiTextStyle&, const QeGeVector3d*) override {
    lines.push_back({"shape", 1, {p}, -1, u});
  }
  // The order of the first five fields matters: the procs fill them by position, as in kind,
  // count, points, marker, direction for a text. A new field belongs after them, or those
  // initialisers would put values in the wrong place.
  struct Line {
    std::string kind;
    std::int32_t n = 0;
    std::vector<QeGePoint3d> points{};
    std::int32_t marker = -1;
    QeGeVector3d u{};
    // The selection marker of the traits then; the normal given.
    std::int32_t traitsMarker = 0;
    QeGeVector3d normal{};
    QeEntityColor color{};
    std::int32_t lineWeight = 0;
  };
  const QeGiConveyorContext* context = nullptr;
  std::size_t count(const std::string& kind) const {
    std::size_t c = 0;
    for (const Line& l : lines) c += l.kind == kind;
    return c;
  }
  std::vector<Line> lines;

private:
  // The points are copied because the tests look at them long after the call. The selection marker
  // and lineweight are those of the traits at this moment, before the node can restore them;
  // without a context they stay 0.
  void add(const char* kind, std::int32_t n, const QeGePoint3d* p, std::int32_t marker) {
    lines.push_back({kind, n, std::vector<QeGePoint3d>(p, p + n), marker, {}});
    if (context) lines.back().traitsMarker = context->effectiveTraits().selectionMarker;
    if (context) lines.back().lineWeight = context->effectiveTraits().lineWeight;
  }
};

class Source : public QeGiLinetypeSource {
public:
  // Each request counts, found or not, which lets the cache test tell a read from a remembered
  // pattern. An id without an entry returns false and leaves the pattern and flags alone; the
  // scale argument is left alone in both cases.
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
    ++reads;
    auto it = patterns.find(id.stub());
    if (it == patterns.end()) return false;
    pattern = it->second.first;
    flags = it->second.second;
    return true;
  }
  // The counter goes up before the missing style is refused, so a failed attempt to open a style
  // counts as a read too. With missingStyle left null, every id opens and gets the same style,
  // with a text size of 0 and the flags the test chose.
  bool textStyle(const QeOpaqueId& id, QeGiTextStyle& style) override {
    ++styleReads;
    if (!missingStyle.isNull() && id.stub() == missingStyle.stub()) return false;
    style = QeGiTextStyle();
    style.textSize = 0.0;
    style.styleFlags = static_cast<std::uint16_t>(styleFlags);
    return true;
  }
  std::uint32_t styleFlags = 0;
  // A text style that does not open.
  QeOpaqueId missingStyle;
  int styleReads = 0;
  std::map<QeDbStub*, std::pair<QeGiLinetype, std::uint32_t>> patterns;
  int reads = 0;
};

QeOpaqueId idOf(int n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(n * 16))); }

// The node between a producer and a collector.
struct Chain {
  // The collector is given the same context as the node, so it sees the traits exactly as the node
  // has set them for each primitive.
  Chain() {
    node.setDrawContext(&context);
    node.setDeviationValues(std::vector<double>(5, 0.01));
    node.setLinetypeSource(&source);
    node.input().addSourceNode(entry);
    node.output().setDestGeometry(out);
    out.context = &context;
  }
  // The entry point must leave the node before either is destroyed. Members go in reverse order,
  // the node first, so the context, source and collector it refers to outlive it.
  ~Chain() { node.input().removeSourceNode(entry); }
  // The entry point is asked afresh on each call because setLinetype may point it elsewhere: to
  // the node's own face when a pattern is laid, or straight to the collector when lines pass. A
  // reference kept from before a change of linetype would draw to the wrong place.
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }
  Context context;
  Source source;
  Collector out;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiLinetyperImpl> node;
};

// A lightweight polyline; a segment with a bulge is an arc.
class Pline : public QeGiPolyline {
public:
  std::uint32_t numVerts() const override { return static_cast<std::uint32_t>(points.size()); }
  bool isClosed() const override { return closed; }
  QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return width; }
  // True only for widths given per segment. A constant width is reported by constantWidth alone,
  // so the two ways of being wide reach the node separately.
  bool hasWidth() const override { return !widths.empty(); }
  double elevation() const override { return 0.0; }
  SegType segType(std::uint32_t i) const override { return getBulgeAt(i) != 0.0 ? kArc : kLine; }
  void getPointAt(std::uint32_t i, QeGePoint2d& p) const override { p = points[i]; }
  // The list of bulges may be shorter than the list of points; a segment without an entry is
  // straight. One bulge of 0.3 on an L thus gives an arc followed by a line.
  double getBulgeAt(std::uint32_t i) const override { return i < bulges.size() ? bulges[i] : 0.0; }
  // Once widths are given there must be a pair for each segment asked for, as the index is not
  // checked. An open polyline of three points needs two pairs.
  void getWidthsAt(std::uint32_t i, double& a, double& b) const override {
    if (widths.empty()) {
      a = b = width;
    } else {
      a = widths[i].first;
      b = widths[i].second;
    }
  }
  bool continuousGeneration() const override { return plinegen; }
  std::vector<QeGePoint2d> points;
  double width = 0.0;
  // Start and end width per segment, when given.
  std::vector<std::pair<double, double>> widths;
  std::vector<double> bulges;
  bool plinegen = false;
  bool closed = false;
};

// Writes the drawing as one string. A polyline of two points appears as its length, anything else
// as its kind and point count: a dot is polyline1, a dash bent over a corner polyline3, and a
// circle or arc, recorded without points, circle0 or arc0.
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
  // The first case has room for 13 repetitions of 0.75 on a length of 10. Their 13 gaps take 3.25,
  // twelve full dashes take 6, and the 0.75 left over is split between the ends, 0.375 each. The
  // same pattern passes whole when the minimum is 1, which its length of 0.75 does not reach.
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
    if (c.drawn == whole) {
      EXPECT_EQ(chain.out.lines[0].marker, 7) << c.what;
    }
    // Passing unchanged means the node is out of the path altogether: the producer then calls the
    // collector directly, which is why the two addresses are equal.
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
    // Run on, the pattern covers a length of 2 with three repetitions of 0.6. The ends get 0.3
    // each, so dashes cover 0 to 0.3, 0.5 to 0.9, 1.1 to 1.5 and 1.7 to 2, and the vertex at 1
    // lies in the gap between 0.9 and 1.1. Afresh, each unit segment is exactly 0.4 on, 0.2 off,
    // 0.4 on.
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
  // The outline runs along one side and back along the other, so its first and last points both
  // belong to the start of the dash, half the width of 0.2 above and below the line.
  const Collector::Line& first = chain.out.lines[0];
  EXPECT_TRUE(first.points[0].isEqualTo(QeGePoint3d(0, 0.1, 0)));
  EXPECT_TRUE(first.points[3].isEqualTo(QeGePoint3d(0, -0.1, 0)));
}

namespace {

// Draws in a chain of its own, so no linetype, traits or collected lines carry over from one
// drawing to the next. The lines are returned by value and own their points, so they survive the
// chain.
std::vector<Collector::Line> laidPolyline(const Pline& pline, const QeGeMatrix3d* transform,
                                          const QeGiLinetype& pattern) {
  Chain chain;
  chain.source.patterns[idOf(1).stub()] = {pattern, 0};
  chain.node.setLinetype(idOf(1), 1.0, 0.0);
  chain.in().plineProc(pline, transform);
  return chain.out.lines;
}

// The z coordinate is dropped, so the result is right only for transforms that keep the plane of
// the polyline in place, as the scales and the turns about z used here do.
std::vector<QeGePoint2d> mappedPlinePoints(const std::vector<QeGePoint2d>& points, const QeGeMatrix3d& transform) {
  std::vector<QeGePoint2d> mapped;
  for (const QeGePoint2d& p : points) {
    const QeGePoint3d q = transform * QeGePoint3d(p.x, p.y, 0.0);
    mapped.push_back({q.x, q.y});
  }
  return mapped;
}

// The sizes are asserted before the elements are compared, which keeps the indexing in range. A
// failed assertion leaves only this helper; the calling test goes on with its next case.
void expectSameDrawing(const std::vector<Collector::Line>& got, const std::vector<Collector::Line>& want,
                       const std::string& what, double tolerance) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << what << " " << i;
    ASSERT_EQ(got[i].points.size(), want[i].points.size()) << what << " " << i;
    for (std::size_t k = 0; k < got[i].points.size(); ++k)
      EXPECT_TRUE(got[i].points[k].isEqualTo(want[i].points[k], QeGeTolerance(tolerance, tolerance)))
          << what << " dash " << i << " point " << k;
  }
}

}  // namespace

TEST(Linetyper, ATransformedPolylineIsLaidAsThePolylineItMapsTo) {
  const std::vector<QeGePoint2d> corner = {{0, 0}, {1, 0}, {1, 1}};
  struct Case {
    const char* what;
    QeGeMatrix3d transform;
  };
  const std::vector<Case> cases = {
      {"uniform scale", QeGeMatrix3d::scaling(2.0)},
      {"rotation", QeGeMatrix3d::rotation(0.5, QeGeVector3d(0, 0, 1))},
      {"stretch in x", QeGeMatrix3d::scaling(QeGeScale3d(2.0, 1.0, 1.0))},
  };
  for (const Case& c : cases) {
    for (bool plinegen : {false, true}) {
      Pline pline, mapped;
      pline.points = corner;
      mapped.points = mappedPlinePoints(corner, c.transform);
      pline.plinegen = mapped.plinegen = plinegen;
      // The pattern keeps its size under the transform. At scale 2 the first segment becomes 2
      // long and is laid as 0.3 0.4 0.4 0.3, not as its two dashes of 0.4 drawn twice as long.
      // Laying first and transforming afterwards would fail here.
      const QeGiLinetype pattern = testPattern({0.4, -0.2});
      expectSameDrawing(laidPolyline(pline, &c.transform, pattern), laidPolyline(mapped, nullptr, pattern),
                        c.what + std::string(plinegen ? " plinegen" : ""), 1e-9);
    }
  }
}

TEST(Linetyper, AWideTransformedPolylineIsAsWideAsThePolylineItMapsTo) {
  // Drawn under the transform, the polyline must give the dashes and dots
  // of the polyline the transform maps it to, with widths mapped alike.
  // Dashes on arcs have no width; their dots do.
  using Widths = std::vector<std::pair<double, double>>;
  struct Case {
    const char* what;
    QeGeMatrix3d transform;
    std::vector<double> bulges;
    double width;
    Widths widths;
    double mappedWidth;
    Widths mappedWidths;
  };
  const QeGeMatrix3d twice = QeGeMatrix3d::scaling(2.0);
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(0.5, QeGeVector3d(0, 0, 1));
  const QeGeMatrix3d stretch = QeGeMatrix3d::scaling(QeGeScale3d(2.0, 1.0, 1.0));
  // Arcs appear only under the scale and the rotation: a circular arc stretched in x alone becomes
  // elliptical, and no bulge could describe the mapped polyline. Where a bulge list has one
  // nonzero entry, the corner joins a line and an arc.
  const std::vector<Case> cases = {
      {"constant width, scale 2", twice, {}, 0.2, {}, 0.4, {}},
      {"constant width, scale 2, arc", twice, {0.0, 0.4}, 0.2, {}, 0.4, {}},
      {"constant width, rotated arc", turn, {0.0, 0.4}, 0.2, {}, 0.2, {}},
      {"tapering, scale 2", twice, {}, 0.0, {{0.1, 0.3}, {0.3, 0.1}}, 0.0, {{0.2, 0.6}, {0.6, 0.2}}},
      {"tapering, scale 2, arc", twice, {0.3, 0.0}, 0.0, {{0.1, 0.3}, {0.3, 0.1}}, 0.0, {{0.2, 0.6}, {0.6, 0.2}}},
      // Across x the stretch doubles the width; across y it keeps it.
      {"stretch in x", stretch, {}, 0.0, {{0.2, 0.2}, {0.2, 0.2}}, 0.0, {{0.2, 0.2}, {0.4, 0.4}}},
  };
  const std::vector<QeGePoint2d> corner = {{0, 0}, {1, 0}, {1, 1}};
  for (const Case& c : cases) {
    for (bool plinegen : {false, true}) {
      Pline pline, mapped;
      pline.points = corner;
      mapped.points = mappedPlinePoints(corner, c.transform);
      pline.bulges = mapped.bulges = c.bulges;
      pline.width = c.width;
      pline.widths = c.widths;
      mapped.width = c.mappedWidth;
      mapped.widths = c.mappedWidths;
      pline.plinegen = mapped.plinegen = plinegen;
      // Dash, gap, dot, gap. The dot is needed to test widths on the arcs, since the dashes there
      // carry none.
      const QeGiLinetype pattern = testPattern({0.4, -0.1, 0, -0.1});
      const std::vector<Collector::Line> want = laidPolyline(mapped, nullptr, pattern);
      // Two empty drawings would compare as equal, so the reference has to contain something
      // before the comparison means anything.
      ASSERT_FALSE(want.empty()) << c.what;
      expectSameDrawing(laidPolyline(pline, &c.transform, pattern), want,
                        c.what + std::string(plinegen ? " plinegen" : ""), 1e-6);
    }
  }
}

TEST(Linetyper, TheClosingSegmentIsDrawnOnlyWithTheWholePolyline) {
  // A unit square: each segment afresh gives two dashes of 0.4.
  struct Case {
    std::uint32_t from, count;
    std::size_t dashes;
  };
  // A count of 0 means up to the end. From 0 with 0 or 4 segments, all four sides are drawn, 4
  // times 2 dashes. From 1 with 0 or 3, the closing side, number 3, is in the range but left out,
  // so sides 1 and 2 give 4 dashes. Asked for alone, the closing side gives nothing.
  for (const Case& c : std::vector<Case>{{0, 0, 8}, {0, 4, 8}, {0, 3, 6}, {1, 0, 4}, {1, 3, 4}, {3, 1, 0}}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({0.4, -0.2}), 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    Pline pline;
    pline.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    pline.closed = true;
    chain.in().plineProc(pline, nullptr, c.from, c.count);
    EXPECT_EQ(chain.out.lines.size(), c.dashes) << c.from << "+" << c.count;
  }
}

TEST(Linetyper, ADotOnAWidePolylineCrossesItsWidthWithoutALineweightWhenFilledIn2D) {
  const struct {
    const char* what;
    std::int32_t fillType;
    std::int32_t renderMode;
    std::int32_t lineWeight;
  } cases[] = {
      {"filled in 2D", kQeGiFillAlways, 0, 0},
      {"not filled", kQeGiFillNever, 0, 30},
      {"filled, shaded", kQeGiFillAlways, 2, 30},
  };
  for (const auto& c : cases) {
    Chain chain;
    // The lineweight starts at 30 so that a dot drawn with 0 can be told from one that kept the
    // value of the traits. The collector notes the weight in force at each call.
    chain.context.face.data().lineWeight = 30;
    chain.context.face.data().fillType = c.fillType;
    chain.node.setRenderMode(c.renderMode);
    chain.source.patterns[idOf(1).stub()] = {testPattern({0, -0.5}), 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    Pline pline;
    pline.points = {{0, 0}, {2, 0}};
    pline.width = 0.2;
    chain.in().plineProc(pline);
    ASSERT_FALSE(chain.out.lines.empty()) << c.what;
    for (const Collector::Line& l : chain.out.lines) {
      ASSERT_EQ(l.kind, "polyline") << c.what;
      ASSERT_EQ(l.n, 2) << c.what;
      // A dot on a wide polyline is a stroke of two points across it: both have the same x, and
      // they lie the full width of 0.2 apart in y.
      EXPECT_NEAR(l.points[0].x, l.points[1].x, 1e-9) << c.what;
      EXPECT_NEAR(std::fabs(l.points[0].y - l.points[1].y), 0.2, 1e-9) << c.what;
      EXPECT_EQ(l.lineWeight, c.lineWeight) << c.what;
    }
    // The lineweight is changed only for the dots; left at 0, it would thin whatever is drawn next
    // with these traits.
    EXPECT_EQ(chain.context.face.data().lineWeight, 30) << c.what;
  }
}

TEST(Linetyper, UprightTextReadsLeftToRightOnALineDrawnRightToLeft) {
  for (bool upright : {true, false}) {
    Chain chain;
    QeGiLinetype gas = testPattern({0.5});
    QeLinetypeDash text;
    text.length = -0.2;
    // With this flag the text turns round when the line runs from right to left; without it the
    // text follows the line and its direction points to negative x.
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
    // One repetition is 0.5 + 0.2 + 0.25 = 0.95 long, so ten fit on the line of 10, with one text
    // in each.
    ASSERT_EQ(chain.out.count("text"), 10u);
    for (const Collector::Line& l : chain.out.lines)
      if (l.kind == "text") {
        EXPECT_EQ(l.u.x > 0, upright) << upright;
      }
  }
}

TEST(Linetyper, AnUprightShapeIsPlacedByItsMeasuredWidth) {
  // Shape 5 is two units wide and one high.
  struct Shapes : QeGiContext {
    QeDbDatabase* database() const override { return nullptr; }
    // For any other shape the two corners are left as the caller set them, so only shape 5 has a
    // size in this test.
    void shapeExtents(const QeGiTextStyle&, std::int32_t shape, QeGePoint3d& lo, QeGePoint3d& hi) const override {
      if (shape != 5) return;
      lo = QeGePoint3d(0, 0, 0);
      hi = QeGePoint3d(2, 1, 0);
    }
  } shapes;
  // Draws the same line with or without a context that can measure shapes. The difference between
  // the two results is the shift that comes from the measured box alone, wherever the shapes lie
  // along the line.
  const auto placed = [&](const QeGePoint3d (&line)[2], double rotation, std::uint32_t styleFlags, bool measured) {
    Chain chain;
    if (measured) chain.context.gi = &shapes;
    chain.source.styleFlags = styleFlags;
    QeGiLinetype pattern = testPattern({0.5});
    QeLinetypeDash shape;
    shape.length = -0.5;
    shape.flags = QeLinetypeDash::kShape | QeLinetypeDash::kNewer;
    shape.shapeNumber = 5;
    shape.shapeScale = 0.1;
    shape.shapeRotation = rotation;
    pattern.appendDash(shape);
    chain.source.patterns[idOf(1).stub()] = {pattern, 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    chain.in().polylineProc(2, line, nullptr, nullptr, -1);
    std::vector<Collector::Line> out;
    for (const Collector::Line& l : chain.out.lines)
      if (l.kind == "shape") out.push_back(l);
    return out;
  };
  const QeGePoint3d leftward[2] = {{10, 0, 0}, {0, 0, 0}};
  const QeGePoint3d rightward[2] = {{0, 0, 0}, {10, 0, 0}};
  const double quarter = 3.141592653589793 / 2;
  const std::uint32_t shx = QeGiTextStyle::kShapeFile | QeGiTextStyle::kShxFont;
  // At scale 0.1 the box is 0.2 by 0.1. For the rotated case the corner lies at (-0.1, -0.05) from
  // the centre (0.1, 0.05); a quarter turn makes that (0.05, -0.1), so the corner lands at (0.15,
  // -0.05). Flipped first, the centre is (-0.1, 0.05), and the same turn gives (-0.05, -0.05).
  const struct {
    const char* what;
    const QeGePoint3d (&line)[2];
    double rotation;
    std::uint32_t styleFlags;
    QeGeVector3d shift;
    bool readsRight;
  } cases[] = {
      // Drawn from its other end: 2 units of the box at scale 0.1 back
      // along the line, reading left to right.
      {"right to left", leftward, 0.0, shx, {-0.2, 0, 0}, true},
      // Without the measuring flag the right of the box is its end.
      {"right to left, measured to its end", leftward, 0.0, QeGiTextStyle::kShapeFile, {-0.2, 0, 0}, true},
      // Turned a quarter about its centre (0.1, 0.05): the corner moves.
      {"rotated", rightward, quarter, shx, {0.15, -0.05, 0}, false},
      // Flipped to read left to right, then turned about its centre
      // (-0.1, 0.05) from the flipped corner.
      {"rotated, right to left", leftward, quarter, shx, {-0.05, -0.05, 0}, false},
      {"left to right, upright", rightward, 0.0, shx, {0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    const std::vector<Collector::Line> unmeasured = placed(c.line, c.rotation, c.styleFlags, false);
    const std::vector<Collector::Line> measured = placed(c.line, c.rotation, c.styleFlags, true);
    ASSERT_EQ(measured.size(), 10u) << c.what;
    ASSERT_EQ(unmeasured.size(), measured.size()) << c.what;
    for (std::size_t i = 0; i < measured.size(); ++i) {
      EXPECT_TRUE((measured[i].points[0] - unmeasured[i].points[0]).isEqualTo(c.shift, QeGeTolerance(1e-9, 1e-9)))
          << c.what << " " << i << ": " << measured[i].points[0].x - unmeasured[i].points[0].x << ","
          << measured[i].points[0].y - unmeasured[i].points[0].y;
      // After a quarter turn the shape's direction runs along y and its x is no more than rounding
      // noise, so the sign is checked for the unturned cases only. The readsRight value of the
      // rotated cases is not used.
      if (c.rotation == 0.0) {
        EXPECT_EQ(measured[i].u.x > 0, c.readsRight) << c.what;
      }
    }
  }
}

// A shape's rotation turns it from the line it is laid on, or with the
// absolute flag from world X whatever the line's direction.
TEST(Linetyper, AShapeTurnsFromTheLineOrFromWorldX) {
  // An eighth of a full turn, whose sine and cosine are both r. From a line going up, it leads to
  // (-r, r); from world X, to (r, r).
  const double eighth = 3.141592653589793 / 4, r = std::sqrt(0.5);
  const struct {
    const char* what;
    std::uint32_t flags;
    double rotation;
    QeGeVector3d u;
  } cases[] = {
      {"along the line", 0, 0.0, {0, 1, 0}},
      {"turned from the line", 0, eighth, {-r, r, 0}},
      {"absolute, unturned", QeLinetypeDash::kAbsoluteRotation, 0.0, {1, 0, 0}},
      {"absolute, turned", QeLinetypeDash::kAbsoluteRotation, eighth, {r, r, 0}},
  };
  for (const auto& c : cases) {
    Chain chain;
    chain.source.styleFlags = QeGiTextStyle::kShapeFile;
    QeGiLinetype pattern = testPattern({0.5});
    QeLinetypeDash shape;
    shape.length = -0.5;
    shape.flags = static_cast<std::uint16_t>(QeLinetypeDash::kShape | c.flags);
    shape.shapeNumber = 5;
    shape.shapeScale = 0.1;
    shape.shapeRotation = c.rotation;
    pattern.appendDash(shape);
    chain.source.patterns[idOf(1).stub()] = {pattern, 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    const QeGePoint3d upwards[] = {{0, 0, 0}, {0, 10, 0}};
    // The normal fixes the sense of the rotation: seen from positive z, a positive angle turns
    // counter-clockwise.
    const QeGeVector3d normal(0, 0, 1);
    chain.in().polylineProc(2, upwards, &normal, nullptr, -1);
    ASSERT_EQ(chain.out.count("shape"), 10u) << c.what;
    for (const Collector::Line& l : chain.out.lines)
      if (l.kind == "shape") {
        // The direction handed to the destination carries the size of the shape in its length,
        // here the shape scale of 0.1, so the unit direction of the case is scaled before
        // comparing.
        EXPECT_TRUE(l.u.isEqualTo(c.u * 0.1, QeGeTolerance(1e-9, 1e-9)))
            << c.what << ": " << l.u.x << "," << l.u.y << "," << l.u.z;
      }
  }
}

// A shape or text element is drawn in its text style: one that does not
// open leaves that element out (the dashes stay), and a style is read
// again only when the element's style differs from the last one's.
TEST(Linetyper, AnElementWhoseTextStyleDoesNotOpenIsLeftOut) {
  // With one style for both elements, the first read serves all ten. With two, the style changes
  // at every element: 5 repetitions times 2 elements make 10 reads. The last case shows that a
  // style that failed to open is remembered as well, since ten elements ask for it and it is read
  // once.
  const struct {
    const char* what;
    int shapeStyle, textStyle;
    std::size_t shapes, texts;
    int reads;
  } cases[] = {
      {"both open, one style", 7, 7, 5, 5, 1},
      {"both open, two styles", 7, 8, 5, 5, 10},
      {"the text's does not open", 7, 9, 5, 0, 10},
      {"neither opens", 9, 9, 0, 0, 1},
  };
  for (const auto& c : cases) {
    Chain chain;
    chain.source.missingStyle = idOf(9);
    chain.source.styleFlags = QeGiTextStyle::kShapeFile;
    // dash, shape, dash, text: 2 units a repetition, 5 along the line.
    QeGiLinetype pattern = testPattern({0.5});
    QeLinetypeDash shape;
    shape.length = -0.5;
    shape.flags = QeLinetypeDash::kShape;
    shape.shapeNumber = 5;
    shape.shapeScale = 0.1;
    shape.style = idOf(c.shapeStyle);
    pattern.appendDash(shape);
    QeLinetypeDash dash;
    dash.length = 0.5;
    pattern.appendDash(dash);
    QeLinetypeDash text;
    text.length = -0.5;
    text.flags = QeLinetypeDash::kText;
    text.shapeScale = 0.1;
    text.text = QeString(u"GAS");
    text.style = idOf(c.textStyle);
    pattern.appendDash(text);
    chain.source.patterns[idOf(1).stub()] = {pattern, 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    const QeGePoint3d line[] = {{0, 0, 0}, {10, 0, 0}};
    chain.in().polylineProc(2, line, nullptr, nullptr, -1);
    EXPECT_EQ(chain.out.count("shape"), c.shapes) << c.what;
    EXPECT_EQ(chain.out.count("text"), c.texts) << c.what;
    // Ten dashes and the start of the next at the line's end.
    EXPECT_EQ(chain.out.count("polyline"), 11u) << c.what;
    EXPECT_EQ(chain.source.styleReads, c.reads) << c.what;
  }
}

TEST(Linetyper, CirclesFitAndTheCacheReadsEachLinetypeOnce) {
  // Circumference 10 with (1, -1): five fitted repetitions.
  for (bool analytic : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.node.setAnalyticCircles(analytic);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    // The radius is chosen to make the circumference 10. The pattern is fitted to the closed
    // curve, so there are five equal dashes and no shortened ends; each arrives as an exact arc or
    // as a polyline, depending on the setting.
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
    // The circumference of about 6.28 is far shorter than the dash of 50, so a single dash covers
    // it. It has to arrive as a circle, not as an arc that ends where it starts.
    chain.in().circleProc(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d(0, 0, 1));
    EXPECT_EQ(lengths(chain.out), "circle0");
  }
  for (bool cached : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.source.patterns[idOf(2).stub()] = {testPattern({2, -1}), 0};
    if (cached) chain.node.enableCache();
    // The two linetypes alternate, so remembering just the last one would not save a read. Without
    // the cache each call reads its pattern, 4 in all; with it each is read once. The line drawn
    // next shows that a remembered pattern is also the one laid.
    for (int id : {1, 2, 1, 2}) chain.node.setLinetype(idOf(id), 1.0, 0.0);
    EXPECT_EQ(chain.source.reads, cached ? 2 : 4) << cached;
    const QeGePoint3d line[] = {{0, 0, 0}, {10, 0, 0}};
    chain.in().polylineProc(2, line);
    // The second pattern: 3 repetitions of 3 on 10.
    EXPECT_EQ(lengths(chain.out), "1.5 2 2 1.5") << cached;
  }
}

TEST(Linetyper, WidthEvaluatorsOffsetHalfTheWidthAcrossTheCurve) {
  const QeGeVector3d z(0, 0, 1);
  const QeGeLineSeg3d segment(QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0));
  // The width falls from 2 to 0 along the segment. The parameter runs from 0 to 1, so the middle
  // has a width of 1 and an offset of 0.5.
  const LineSegWidthEvaluator tapering(2.0, 0.0, segment, z);
  const QeGeCircArc3d arc(QeGePoint3d(0, 0, 0), z, 1.0);
  // Half of 5 would reach past the centre of a circle of radius 1; the width is held to the
  // diameter of 2, which leaves an offset of 1.
  const CircArcWidthEvaluator clamped(5.0, 5.0, arc, 2 * 3.141592653589793);
  // The corner is given twice, so widths can hold one value for the side before it and another for
  // the side after. The repeated point takes up no parameter range: the corner is at 1 and the end
  // at 2.
  const QeGePoint3d lPoints[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const QeGePolyline3d l(4, lPoints);
  const CurveWidthEvaluator constant(0.5, l, z);
  // One width per point: a parameter at the repeated vertex looks ahead.
  const std::vector<double> widths = {0.2, 0.2, 0.6, 0.6};
  const CurveVarWidthEvaluator varying(widths, l, z);
  QeGeCurve3dSharedPtrArray pieces;
  const QeGePoint3d a[] = {{0, 0, 0}, {1, 0, 0}}, b[] = {{1, 0, 0}, {1, 1, 0}};
  pieces.append(std::make_shared<QeGePolyline3d>(2, a));
  pieces.append(std::make_shared<QeGePolyline3d>(2, b));
  const QeGeCompositeCurve3d composite(pieces);
  const std::vector<double> pieceWidths = {0.2, 0.6};
  CompositeCurveVarWidthEvaluator perPiece(pieceWidths, composite, z);
  struct Case {
    const char* what;
    const LinetypeWidthEvaluator& evaluator;
    double param;
    QeGePoint3d point;
    double length;
  };
  // The three tapering cases all pass the origin as the point and still differ, so their length
  // comes from the parameter. The two cases around the vertex lie 1e-10 apart and yet give 0.1 and
  // 0.3: at the vertex itself the width of the following side already holds.
  const Case cases[] = {
      {"segment start", tapering, 0.0, {}, 1.0},
      {"segment middle", tapering, 0.5, {}, 0.5},
      {"segment end", tapering, 1.0, {}, 0.0},
      {"arc clamped to its diameter", clamped, 1.0, arc.evalPoint(1.0), 1.0},
      {"curve", constant, 0.5, l.evalPoint(0.5), 0.25},
      {"first segment", varying, 0.5, l.evalPoint(0.5), 0.1},
      {"at the vertex", varying, 1.0, l.evalPoint(1.0), 0.3},
      {"before the vertex", varying, 1.0 - 1e-10, l.evalPoint(1.0), 0.1},
      {"end", varying, 2.0, l.evalPoint(2.0), 0.3},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.evaluator.evaluate(c.param, c.point).length(), c.length, 1e-9) << c.what;
  // Across the tangent in the plane: on the x axis the offset is along y.
  EXPECT_NEAR(std::fabs(constant.evaluate(0.5, l.evalPoint(0.5)).y), 0.25, 1e-12);
  EXPECT_NEAR(std::fabs(constant.evaluate(1.5, l.evalPoint(1.5)).x), 0.25, 1e-12);
  // The composite evaluator works on the piece the linetyper names.
  for (std::int32_t piece : {0, 1}) {
    // The piece has to be named before evaluating, because the parameter counts within that piece:
    // 0.5 is the middle of either one. For piece 1, which runs along y, the offset is along x with
    // half of 0.6.
    perPiece.setPieceIndex(piece);
    const QeGeVector3d h = perPiece.evaluate(0.5, QeGePoint3d());
    EXPECT_NEAR(h.length(), pieceWidths[static_cast<std::size_t>(piece)] / 2, 1e-12) << piece;
    EXPECT_NEAR(std::fabs(piece == 0 ? h.y : h.x), h.length(), 1e-12) << piece;
  }
  perPiece.setPieceIndex(2);
  // There are two pieces, 0 and 1. Naming a third is accepted at first; the error comes when the
  // evaluator is used.
  EXPECT_THROW(perPiece.evaluate(0.5, QeGePoint3d()), QeError);
  // Widening one point gives the points on either side, p + h first.
  std::vector<QeGePoint3d> one{QeGePoint3d(2, 0, 0)};
  // The points are replaced in place by twice as many. At the middle of the tapering segment the
  // width is 1, so the point (2, 0) becomes one at 0.5 and one at -0.5.
  tapering.widen(one, {0.5});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_TRUE(one[0].isEqualTo(QeGePoint3d(2, 0.5, 0)));
  EXPECT_TRUE(one[1].isEqualTo(QeGePoint3d(2, -0.5, 0)));
}

TEST(Linetyper, WidePolylinesWithGenerationKeepEachSegmentsWidth) {
  // An L of two unit segments; every dash outline lies on the sides of the
  // segment it covers, a dash over the corner gives one outline per side.
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> widths;
    double constant;
    std::uint32_t flags;
    std::size_t pieces;  // outlines expected
    // The corner vertex given twice: the dash over it is cut there.
    bool repeated = false;
  };
  // Four outlines come about in two ways. Run on over a length of 2, the pattern of 0.8 gives
  // dashes of 0.5, 0.6 and 0.5; the middle one covers 0.7 to 1.3, is split at the corner and
  // counts twice. In the tapering case each side is laid by itself as 0.4, a gap of 0.2 and 0.4,
  // two outlines per side.
  const Case cases[] = {
      {"constant", {}, 0.2, 0, 4},
      {"constant, the corner repeated", {}, 0.2, 0, 4, true},
      {"per segment", {{0.2, 0.2}, {0.4, 0.4}}, 0.0, 0, 4},
      {"per segment with markers", {{0.2, 0.2}, {0.4, 0.4}}, 0.0, 0x40, 4},
      // A tapering segment: each segment lays its own pattern, two dashes
      // on each.
      {"tapering", {{0.2, 0.2}, {0.4, 0.2}}, 0.0, 0, 4},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.context.flags = c.flags;
    // Three dashes over the length of 2, the middle one over the corner.
    chain.source.patterns[idOf(1).stub()] = {testPattern({0.6, -0.2}), 0};
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    Pline pline;
    pline.points = {{0, 0}, {1, 0}, {1, 1}};
    // Adds a segment of no length between the two sides. The case has a constant width, so no list
    // of widths has to be kept in step with the extra segment.
    if (c.repeated) pline.points.insert(pline.points.begin() + 1, QeGePoint2d(1, 0));
    pline.plinegen = true;
    pline.width = c.constant;
    pline.widths = c.widths;
    chain.in().plineProc(pline);
    EXPECT_EQ(chain.out.count("polygon"), c.pieces) << c.what << ": " << lengths(chain.out);
    EXPECT_EQ(chain.out.lines.size(), c.pieces) << c.what;
    for (const Collector::Line& l : chain.out.lines) {
      // An outline belongs to a side only if all its points do. On the first side they lie half
      // the width from the x axis and may pass the corner by a little; on the second they start no
      // lower than the axis and lie half that side's width from x = 1.
      bool first = true, second = true;
      for (const QeGePoint3d& p : l.points) {
        const double w0 = c.widths.empty() ? c.constant : c.widths[0].first;
        first = first && std::fabs(std::fabs(p.y) - w0 / 2) < 1e-9 && p.x <= 1 + w0;
        second = second && p.y >= -1e-9;
      }
      // Where the second side tapers, its points have no single distance from x = 1, so the
      // position is not checked and the count of outlines has to do.
      if (c.widths.empty() || c.widths[1].first == c.widths[1].second) {
        const double w1 = c.widths.empty() ? c.constant : c.widths[1].first;
        for (const QeGePoint3d& p : l.points) second = second && std::fabs(std::fabs(p.x - 1) - w1 / 2) < 1e-9;
        EXPECT_TRUE(first || second) << c.what;
      }
      // With markers each outline carries the marker of its segment.
      if (c.flags & 0x40) {
        // Segments are numbered from 1 in the markers, so the two sides carry 1 and 2. The dash
        // over the corner must change its marker between its two outlines.
        EXPECT_EQ(l.traitsMarker, first ? 1 : 2) << c.what;
      }
    }
  }
}

TEST(Linetyper, ExactEllipsesAndNurbsCurvesAreCutIntoTheirOwnKind) {
  const QeGeEllipArc3d ellipse(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0);
  QeGePoint3dArray control;
  for (double x : {0.0, 3.0, 6.0, 10.0}) control.append(QeGePoint3d(x, x == 3.0 || x == 6.0 ? 1.0 : 0.0, 0));
  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. With four equal knots at each end
  // the curve starts at the first control point and ends at the last, from x = 0 to x = 10.
  const double knotValues[] = {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0};
  QeGeNurbCurve3d nurbs;
  nurbs.set(3, QeGeKnotVector(8, knotValues), control, QeGeDoubleArray(), false);
  for (bool analytic : {false, true}) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.node.setAnalyticCurves(analytic);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    chain.in().ellipArcProc(ellipse);
    chain.in().nurbsProc(nurbs);
    const std::size_t ellipses = chain.out.count("ellipse"), curves = chain.out.count("nurbs");
    if (!analytic) {
      EXPECT_EQ(ellipses + curves, 0u);
      continue;
    }
    // A closed ellipse fitted with whole repetitions; the curve's pieces
    // follow it from end to end.
    EXPECT_EQ(ellipses, 10u);
    EXPECT_GT(curves, 3u);
    for (const Collector::Line& l : chain.out.lines) {
      if (l.kind == "ellipse") {
        // Each dash starts on the ellipse itself, x squared over 16 plus y squared over 4 being 1;
        // a point taken from a chord of a tessellation would fall inside.
        const QeGePoint3d& p = l.points[0];
        EXPECT_NEAR(p.x * p.x / 16 + p.y * p.y / 4, 1.0, 1e-9);
      }
      if (l.kind == "nurbs") {
        // The control points move steadily to the right, so x grows all along the curve, and a
        // piece cut in its own direction starts to the left of where it ends.
        EXPECT_LT(l.points[0].x, l.points[1].x);
      }
    }
  }
  // Tessellated with a view, the pieces lie in the plane the view looks at.
  Chain chain;
  chain.context.hasView = true;
  chain.context.view = QeGeVector3d(0, 0, 1);
  chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
  chain.node.setLinetype(idOf(1), 1.0, 0.0);
  chain.in().nurbsProc(nurbs);
  ASSERT_GT(chain.out.count("polyline"), 3u);
  for (const Collector::Line& l : chain.out.lines) EXPECT_TRUE(l.normal.isEqualTo(QeGeVector3d(0, 0, 1)));
}

TEST(Linetyper, EdgesWithTheirOwnLinetypesAndSecondColourShells) {
  // A square mesh: edges 0 and 1 dashed, 2 and 3 continuous, while
  // the node itself passes (its linetype is continuous).
  const QeGePoint3d grid[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
  // The first two edges are the bottom and top rows, the last two the left and right columns.
  // Since the drawing order is bottom, left, right, top, the solid edges appear between the dashed
  // ones.
  const QeOpaqueId linetypes[] = {idOf(1), idOf(1), idOf(2), idOf(2)};
  QeGiEdgeData edges;
  edges.linetypes = linetypes;
  Chain chain;
  chain.source.patterns[idOf(1).stub()] = {testPattern({0.5, -0.25}), 0};
  chain.source.patterns[idOf(2).stub()] = {QeGiLinetype(), kQeGiLinetypeContinuous};
  chain.node.setLinetype(idOf(2), 1.0, 0.0);
  // A continuous linetype leaves the node without a face of its own. The mesh has to go through
  // the separate entrance for edges, or it would pass with its edge linetypes ignored.
  ASSERT_EQ(chain.node.entryGeometry(), nullptr);
  chain.node.edgeLinetypesGeometry().meshProc(2, 2, grid, &edges);
  // Edges in the simplifier's order: bottom, left, right, top.
  const std::string dashed = "0.375 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.375";
  EXPECT_EQ(lengths(chain.out), dashed + " 10 10 " + dashed);
  // The node's own linetype is current again.
  EXPECT_EQ(chain.node.entryGeometry(), nullptr);
  // The sign bit of the draw flags: the filled shell in the secondary
  // colour first, then its linetyped edges.
  Chain shell;
  shell.source.patterns[idOf(1).stub()] = {testPattern({0.5, -0.25}), 0};
  shell.node.setLinetype(idOf(1), 1.0, 0.0);
  shell.context.face.data().fillType = 1;
  shell.context.face.data().drawFlags = 0x80000000u;
  // One triangle: the number of its vertices, then their indices. The 4 passed with the list is
  // its length, not a number of faces.
  const std::int32_t faces[] = {3, 0, 1, 3};
  shell.in().shellProc(4, grid, 4, faces);
  ASSERT_GT(shell.out.lines.size(), 1u);
  EXPECT_EQ(shell.out.lines[0].kind, "shell");
  EXPECT_EQ(shell.out.lines[0].color, shell.context.secondaryColor());
  EXPECT_EQ(shell.out.count("shell"), 1u);
  // Two sides are 10 long with 14 dashes each and the diagonal is longer still. Two sides make at
  // most 28 with the shorter ones, so more than 30 takes the diagonal as well.
  EXPECT_GT(shell.out.count("polyline"), 30u);
  // The traits are back.
  EXPECT_EQ(shell.context.face.data().color, QeEntityColor(0xC3000007u));
}

TEST(Linetyper, ExactCirclesAndArcsThroughThreePoints) {
  const double r = 10.0 / (2 * 3.141592653589793);
  struct Case {
    const char* what;
    bool circle;
    QeGePoint3d a, b, c;
    std::string drawn;
  };
  // The quarter circle is 2.5 long: one repetition with a gap of 1 leaves 1.5, so there are two
  // arcs of 0.75. The outline of the three points on a line goes from 0 to 10 and back, and is
  // laid as an open line: ten gaps of 1, nine full dashes and a half one at each end make 20.
  const Case cases[] = {
      // Circumference 10 with (1, -1): five fitted repetitions, as for the
      // circle given by its centre.
      {"circle", true, {r, 0, 0}, {0, r, 0}, {-r, 0, 0}, "arc0 arc0 arc0 arc0 arc0"},
      // A quarter of it, open: leftovers at both ends.
      {"arc", false, {r, 0, 0}, {r * 0.7071067811865476, r * 0.7071067811865476, 0}, {0, r, 0}, "arc0 arc0"},
      // Three points on a line: their closed outline, 20 long, the dash
      // over the turn at (10, 0) bent.
      {"circle on a line", true, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, "0.5 1 1 1 1 polyline3 1 1 1 1 0.5"},
      {"arc on a line", false, {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, "polyline1"},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.node.setAnalyticCircles(true);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    if (c.circle)
      chain.in().circle3ptProc(c.a, c.b, c.c);
    else
      chain.in().circularArc3ptProc(c.a, c.b, c.c);
    EXPECT_EQ(lengths(chain.out), c.drawn) << c.what;
  }
}

// Exact circles and arcs are dashed at the circle deviation where they
// lie (the centre, or the first point of a circle and the middle point of
// an arc given by three): in a perspective view it differs from point to
// point and from the curves' deviation.
TEST(Linetyper, ExactCirclesTakeTheCircleDeviationWhereTheyLie) {
  // Stands in for a view whose deviation depends on the place: it notes each question and answers
  // with a fixed 0.01. The list is mutable because deviation is const.
  class Asked : public QeGiDeviation {
  public:
    double deviation(std::int32_t type, const QeGePoint3d& point) const override {
      asked.push_back({type, point});
      return 0.01;
    }
    mutable std::vector<std::pair<std::int32_t, QeGePoint3d>> asked;
  };
  // The three points lie on a circle of radius 2 about the origin and differ from each other, so
  // the point asked for shows which one was used. The centre of the other two curves is away from
  // the origin, so a question at a default point would not match.
  const QeGePoint3d a(2, 0, 0), b(0, 2, 0), c(-2, 0, 0), start(3, 4, 0);
  struct Case {
    const char* what;
    std::function<void(QeGiConveyorGeometry&)> draw;
    QeGePoint3d at;
  };
  const QeGeVector3d z(0, 0, 1);
  const Case cases[] = {
      {"circle", [&](QeGiConveyorGeometry& g) { g.circleProc(start, 2.0, z); }, start},
      {"arc", [&](QeGiConveyorGeometry& g) { g.circularArcProc(start, 2.0, z, QeGeVector3d(1, 0, 0), 1.0); }, start},
      {"circle through three points", [&](QeGiConveyorGeometry& g) { g.circle3ptProc(a, b, c); }, a},
      {"arc through three points", [&](QeGiConveyorGeometry& g) { g.circularArc3ptProc(a, b, c); }, b},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chain chain;
    Asked asked;
    chain.node.setDeviation(&asked);
    chain.source.patterns[idOf(1).stub()] = {testPattern({1, -1}), 0};
    chain.node.setAnalyticCircles(true);
    chain.node.setLinetype(idOf(1), 1.0, 0.0);
    // Questions asked while the node was being set up are dropped, so the first entry belongs to
    // the curve drawn next.
    asked.asked.clear();
    k.draw(chain.in());
    ASSERT_FALSE(asked.asked.empty());
    EXPECT_EQ(asked.asked.front().first, 0);
    EXPECT_TRUE(asked.asked.front().second.isEqualTo(k.at));
    // The recorder is declared after the chain and is destroyed before it, so the node has to let
    // go of it here.
    chain.node.setDeviation(nullptr);
  }
}
