// Component line styles: how the applier lays the strokes of a component
// along a curve, and how the component linetyper draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/linetype/QeGiDgLinetyper.h"
#include "kernel/QeError.h"
#include "tests/GiModuleHold.h"

namespace {

QeGiDgLinetypeStroke dash(double length, std::uint32_t flags = 0) {
  QeGiDgLinetypeStroke s;
  s.flags = QeGiDgLinetypeStroke::kDash | flags;
  s.length = length;
  return s;
}

QeGiDgLinetypeStroke gap(double length, std::uint32_t flags = 0) {
  QeGiDgLinetypeStroke s;
  s.flags = flags;
  s.length = length;
  return s;
}

QeGiDgLinetypeComponent component(std::vector<QeGiDgLinetypeStroke> strokes, std::uint32_t flags = 0,
                                  double phase = 0.0) {
  QeGiDgLinetypeComponent c;
  c.strokes = std::move(strokes);
  c.flags = flags;
  c.phase = phase;
  c.length = 1.0;
  return c;
}

// Every dash as its start and end along x, its clamps as what is shown.
class Taker : public QeGiDgLinetypeApplierImpl::DgSegTaker {
public:
  void addDot(double) override {}
  void addDash(double, double) override {}
  void addShape(double, const QeLinetypeDash&) override {}
  void addStrokeDot(double param, const QeGiDgLinetypeStroke&) override { text += "." + num(x(param)) + " "; }
  void addStrokeDash(double from, double to, const QeGiDgLinetypeStroke&, const double* endClamp,
                     const double* startClamp) override {
    text += num(x(startClamp ? *startClamp : from)) + "-" + num(x(endClamp ? *endClamp : to)) + " ";
    total += x(endClamp ? *endClamp : to) - x(startClamp ? *startClamp : from);
  }
  void addStrokeSymbol(double, double, const QeGiDgLinetypeStroke&, const double*, const double*) override {}
  void setCurve(const QeGeCurve3d& c) override { curve = &c; }
  bool planeNormal(QeGeVector3d& n) const override {
    n = QeGeVector3d(0, 0, 1);
    return false;
  }
  void orientNormal() override {}
  double componentScale(bool) const override { return 1.0; }
  double x(double param) const { return curve->evalPoint(param).x; }
  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", std::round(v * 1e6) / 1e6);
    return b;
  }
  const QeGeCurve3d* curve = nullptr;
  std::string text;
  double total = 0.0;
};

TEST(DgLinetypeApplier, LaysComponents) {
  struct Case {
    const char* name;
    QeGiDgLinetypeComponent component;
    double length;
    std::string strokes;
    std::int64_t repetitions;
  };
  QeGiDgLinetypeComponent whole = component({dash(1), gap(1)});
  whole.length = 0.0;
  const Case cases[] = {
      // Centred, 2.5 patterns of H = 4 with f = 1: three repetitions, the
      // end strokes (0.5 H + f) / 2 = 1.5 long, covering the curve.
      {"centred", component({dash(1), gap(3)}, QeGiDgLinetypeComponent::kCentred), 10, "0-1.5 4.5-5.5 8.5-10 ", 3},
      {"whole curve", whole, 10, "0-10 ", 5},
      // Shorter than one pattern: cut at the curve's end.
      {"short", component({dash(4), gap(2)}), 3, "0-3 ", 1},
      {"default", component({dash(4), gap(2)}), 9, "0-4 6-9 ", 2},
      // A phase of 3 into a pattern of 4: the walk starts in the gap; one
      // repetition more reaches the end of the curve.
      {"phase", component({dash(2), gap(2)}, 0, 3.0), 10, "1-3 5-7 9-10 ", 4},
      // A phase of whole patterns leaves none; a negative one is folded
      // into the pattern.
      {"whole phase", component({dash(2), gap(2)}, 0, 8.0), 10, "0-2 4-6 8-10 ", 4},
      {"negative phase", component({dash(2), gap(2)}, 0, -1.0), 10, "1-3 5-7 9-10 ", 4},
      // Fitted: five repetitions, the stretchable dash 1.1 long.
      {"fitted", component({dash(1, QeGiDgLinetypeStroke::kStretchable), gap(1)}, QeGiDgLinetypeComponent::kFit),
       10.5, "0-1.1 2.1-3.2 4.2-5.3 6.3-7.4 8.4-9.5 ", 5},
      {"dots", component({dash(0), gap(2)}), 5, ".0 .2 .4 ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeGiDgLinetypeEntry entry;
    entry.components = {c.component};
    Taker taker;
    QeStaticRxObject<QeGiDgLinetypeApplierImpl> applier;
    applier.setLineStyle(&entry);
    applier.setSegTaker(&taker);
    const QeGePoint3d ends[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(c.length, 0, 0)};
    const QeGePolyline3d curve(2, ends);
    taker.curve = &curve;
    EXPECT_TRUE(applier.apply(curve, taker, 0));
    EXPECT_EQ(taker.text, c.strokes);
    EXPECT_EQ(applier.repetitions(), c.repetitions);
  }
}

TEST(DgLinetypeApplier, TooManyRepetitionsAreNotLaid) {
  QeGiDgLinetypeEntry entry;
  entry.components = {component({dash(1e-3), gap(1e-3)}, QeGiDgLinetypeComponent::kCentred)};
  Taker taker;
  QeStaticRxObject<QeGiDgLinetypeApplierImpl> applier;
  applier.setLineStyle(&entry);
  applier.setSegTaker(&taker);
  const QeGePoint3d ends[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1000, 0, 0)};
  const QeGePolyline3d curve(2, ends);
  EXPECT_FALSE(applier.apply(curve, taker, 0));
  EXPECT_EQ(taker.text, "");
}

TEST(DgLinetypeApplier, PerSegmentSkipsEmptySegments) {
  QeGiDgLinetypeEntry entry;
  entry.components = {component({dash(1), gap(1)}, QeGiDgLinetypeComponent::kPerSegment)};
  Taker taker;
  QeStaticRxObject<QeGiDgLinetypeApplierImpl> applier;
  applier.setLineStyle(&entry);
  applier.setSegTaker(&taker);
  const QeGePoint3d points[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 0, 0),
                                 QeGePoint3d(6, 0, 0)};
  const QeGePolyline3d curve(4, points);
  EXPECT_TRUE(applier.apply(curve, taker, 0));
  // Each segment starts the pattern afresh.
  EXPECT_EQ(taker.text, "0-1 2-3 3-4 5-6 ");
}

TEST(DgLinetypeApplier, OffsetCornersStayWithinTheLimit) {
  const QeGeVector3d z(0, 0, 1);
  // A right angle: the corner mitred at sqrt 2.
  auto square = QeGiDgLinetypeApplierImpl::offsetVertices(
      {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(10, 10, 0)}, 1.0, z);
  ASSERT_EQ(square.size(), 3u);
  EXPECT_NEAR(square[1].x, 9.0, 1e-12);
  EXPECT_NEAR(square[1].y, 1.0, 1e-12);
  // Folding back: two offset ends instead of a far spike.
  auto spike = QeGiDgLinetypeApplierImpl::offsetVertices(
      {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(0, 0.1, 0)}, 1.0, z);
  ASSERT_EQ(spike.size(), 4u);
  for (const QeGePoint3d& p : spike) EXPECT_LE(p.distanceTo(QeGePoint3d(10, 0, 0)), 10.1);
  EXPECT_NEAR(spike[1].distanceTo(QeGePoint3d(10, 0, 0)), 1.0, 1e-12);
}

// A draw whose traits the node may change for a while.
class TraitsContext : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return data; }
  QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&data); }
  QeGiSubEntityTraitsData data;
};

// The node: strokes with widths and caps through a component line style.
class Collector : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    prims.push_back({"polyline", std::vector<QeGePoint3d>(p, p + n), traits()});
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    prims.push_back({"polygon", std::vector<QeGePoint3d>(p, p + n), traits()});
  }
  struct Prim {
    std::string kind;
    std::vector<QeGePoint3d> points;
    // Fill type and lineweight in force, when a context keeps traits.
    std::pair<std::int32_t, std::int32_t> traits;
  };
  std::pair<std::int32_t, std::int32_t> traits() const {
    return context ? std::make_pair(context->data.fillType, context->data.lineWeight) : std::make_pair(-1, -1);
  }
  const TraitsContext* context = nullptr;
  std::vector<Prim> prims;
};

class Source : public QeGiLinetypeSource, public QeGiDgLinetypeSource {
public:
  bool linetype(const QeOpaqueId&, QeGiLinetype&, double&, std::uint32_t&) override { return false; }
  bool textStyle(const QeOpaqueId&, QeGiTextStyle&) override { return false; }
  bool dgLinetype(const QeOpaqueId&, QeGiDgLinetypeTraits& traits, std::uint32_t& flags) override {
    flags = 0;
    traits.setComponents({style});
    return true;
  }
  QeGiDgLinetypeComponent style;
};

Collector drawLine(const QeGiDgLinetypeComponent& style, double length, TraitsContext* context = nullptr) {
  Source source;
  source.style = style;
  Collector out;
  out.context = context;
  QeGiConveyorEntryPoint entry;
  GiModuleHold module;  // its inner nodes are made through their classes
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  if (context) node.setDrawContext(context);
  node.setDeviationValues(std::vector<double>(5, 0.01));
  node.setLinetypeSource(&source);
  node.input().addSourceNode(entry);
  node.output().setDestGeometry(out);
  node.setLinetype(QeOpaqueId(reinterpret_cast<QeDbStub*>(16)), 1.0, 0.0);
  const QeGePoint3d p[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(length, 0, 0)};
  entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
  node.input().removeSourceNode(entry);
  return out;
}

// A view that takes the model to the eye at twice its size, with a second
// linetype scale of 4, a field width three times its device width and a
// linetype multiplier of 5; the draw shows it as a view of the graphics
// system only while `asView` is set.
class ScaledView : public QeGiDummyViewport {
public:
  QeGeMatrix3d getModelToEyeTransform() const override { return QeGeMatrix3d::scaling(2.0); }
  double lineTypeScale2() const override { return 4.0; }
  double fieldWidthPerViewportWidth() const override { return 3.0; }
  double lineTypeScaleMultiplier() const override { return 5.0; }
};

class ViewContext : public TraitsContext {
public:
  QeGiViewport& viewport() const override { return view; }
  // Only asked whether there is one.
  QeGsView* gsView() const override { return asView ? reinterpret_cast<QeGsView*>(&view) : nullptr; }
  mutable ScaledView view;
  bool asView = false;
};

// Each dash along x, from where it starts to where it ends.
std::string dashesOf(std::vector<QeGiDgLinetypeComponent> style, double length, ViewContext& context) {
  class Styles : public Source {
  public:
    bool dgLinetype(const QeOpaqueId&, QeGiDgLinetypeTraits& traits, std::uint32_t& flags) override {
      flags = 0;
      traits.setComponents(components);
      return true;
    }
    std::vector<QeGiDgLinetypeComponent> components;
  } source;
  source.components = std::move(style);
  Collector out;
  QeGiConveyorEntryPoint entry;
  GiModuleHold module;  // its inner nodes are made through their classes
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  node.setDrawContext(&context);
  node.setDeviationValues(std::vector<double>(5, 0.01));
  node.setLinetypeSource(&source);
  node.input().addSourceNode(entry);
  node.output().setDestGeometry(out);
  node.setLinetype(QeOpaqueId(reinterpret_cast<QeDbStub*>(16)), 1.0, 0.0);
  const QeGePoint3d p[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(length, 0, 0)};
  entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
  node.input().removeSourceNode(entry);
  std::string text;
  for (const Collector::Prim& prim : out.prims)
    text += Taker::num(prim.points.front().x) + "-" + Taker::num(prim.points.back().x) + " ";
  return text;
}

QeGiDgLinetypeStroke wideDash(double length, std::uint32_t widthMode, std::uint32_t capMode, double start = 2.0,
                              double end = 2.0) {
  QeGiDgLinetypeStroke s = dash(length);
  s.widthMode = widthMode;
  s.capMode = capMode;
  s.startWidth = start;
  s.endWidth = end;
  return s;
}

TEST(DgLinetyper, WideStrokesAndTheirCaps) {
  auto one = [](QeGiDgLinetypeStroke s) {
    QeGiDgLinetypeComponent c = component({s});
    c.length = 0.0;
    return c;
  };
  struct Case {
    const char* name;
    QeGiDgLinetypeComponent style;
    std::string kinds;
    std::vector<std::size_t> counts;
    double minX, maxX, minY, maxY;
  };
  const Case cases[] = {
      // Round caps of mode 4: eight points on each end arc (at steps of
      // pi / 7), of which the outline's corners are the first and last.
      {"round 4", one(wideDash(10, 3, 4)), "polygon", {16}, -std::sin(3 * M_PI / 7), 10 + std::sin(3 * M_PI / 7),
       -1, 1},
      // Square caps lengthen the dash by half its width at each end.
      {"square", one(wideDash(10, 3, 2)), "polygon", {8}, -1, 11, -1, 1},
      {"no caps", one(wideDash(10, 3, 0)), "polygon", {4}, 0, 10, -1, 1},
      // The band on the left; with mode 1 its two sides as lines.
      {"left band", one(wideDash(10, 1, 0)), "polygon", {4}, 0, 10, 0, 1},
      {"two lines", one(wideDash(10, 1, 1)), "polyline polyline", {2, 2}, 0, 10, 0, 1},
      // Growing from 0 without the flag that honours the end width: thin.
      {"not wide", one(wideDash(10, 3, 0, 0.0, 2.0)), "polyline", {2}, 0, 10, 0, 0},
      // Round caps of mode 30 follow the circle deviation (0.01 of a half
      // width of 1): 13 points an arc, the outline's corners among them.
      {"round to the deviation", one(wideDash(10, 3, 30)), "polygon", {26}, -1, 11, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Collector out = drawLine(c.style, 10);
    std::string kinds;
    std::vector<std::size_t> counts;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Collector::Prim& prim : out.prims) {
      kinds += (kinds.empty() ? "" : " ") + prim.kind;
      counts.push_back(prim.points.size());
      for (const QeGePoint3d& p : prim.points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      }
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(counts, c.counts);
    EXPECT_NEAR(minX, c.minX, 1e-9);
    EXPECT_NEAR(maxX, c.maxX, 1e-9);
    EXPECT_NEAR(minY, c.minY, 1e-9);
    EXPECT_NEAR(maxY, c.maxY, 1e-9);
  }
}

// A corner of a wide outline that folds back gets both offset ends, not a
// mitre point far out (a spike across the drawing as the fold closes).
TEST(DgLinetyper, AWideOutlineFoldingBackKeepsItsCornerNearTheVertex) {
  GiModuleHold module;
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  const QeGiDgLinetypeStroke stroke = wideDash(20, 3, 0);
  std::vector<QeGePoint3d> outline;
  node.buildOutline({QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(0, 0.1, 0)}, {0.0, 10.0, 20.0}, stroke,
                    outline);
  // Each side: its two ends and both offset ends at the corner.
  ASSERT_EQ(outline.size(), 8u);
  for (const QeGePoint3d& p : outline) EXPECT_LE(p.distanceTo(QeGePoint3d(10, 0, 0)), 10.1);
  EXPECT_NEAR(outline[1].distanceTo(QeGePoint3d(10, 0, 0)), 1.0, 1e-12);
  EXPECT_NEAR(outline[2].distanceTo(QeGePoint3d(10, 0, 0)), 1.0, 1e-12);
}

// A wide dash is its filled outline, drawn with no lineweight of its own;
// its two sides (cap mode 1) keep the line's. The traits come back after.
TEST(DgLinetyper, AFilledWideDashHasNoLineweight) {
  struct Case {
    std::uint32_t capMode;
    std::pair<std::int32_t, std::int32_t> traits;
  };
  for (const Case& c : {Case{0, {1, 0}}, Case{4, {1, 0}}, Case{1, {2, 50}}}) {
    SCOPED_TRACE(c.capMode);
    QeGiDgLinetypeComponent style = component({wideDash(10, 3, c.capMode)});
    style.length = 0.0;
    TraitsContext context;
    context.data.lineWeight = 50;
    const Collector out = drawLine(style, 10, &context);
    ASSERT_FALSE(out.prims.empty());
    for (const Collector::Prim& prim : out.prims) EXPECT_EQ(prim.traits, c.traits) << prim.kind;
    EXPECT_EQ(context.data.lineWeight, 50);
    EXPECT_EQ(context.data.fillType, 2);
  }
}

TEST(DgLinetyper, AWideDashCutByTheCurvesEndIsCutSquare) {
  // Dash 4, gap 2 on a line of 9: the second dash runs from 6 to 10 and
  // is cut at 9, its width kept.
  const Collector out = drawLine(component({wideDash(4, 3, 2, 1.0, 1.0), gap(2)}), 9);
  ASSERT_EQ(out.prims.size(), 2u);
  double maxX = -1e9, minX = 1e9;
  for (const QeGePoint3d& p : out.prims[1].points) {
    maxX = std::max(maxX, p.x);
    minX = std::min(minX, p.x);
    EXPECT_LE(std::fabs(p.y), 0.5 + 1e-12);
  }
  EXPECT_NEAR(maxX, 9.0, 1e-9);
  EXPECT_NEAR(minX, 5.5, 1e-9);
  std::size_t atEnd = 0;
  for (const QeGePoint3d& p : out.prims[1].points) atEnd += std::fabs(p.x - 9.0) < 1e-9;
  EXPECT_EQ(atEnd, 2u);
}

// A dash is sampled on the curve itself at the deviation its kind takes
// there; a caching curve is drawn as the curve it samples, not as its
// chords.
TEST(DgLinetyper, ADashIsSampledOnTheCurveItselfAtItsKindsDeviation) {
  class Asked : public QeGiDeviation {
  public:
    double deviation(std::int32_t type, const QeGePoint3d& point) const override {
      asked.push_back(std::to_string(type) + "@" + Taker::num(point.x) + "," + Taker::num(point.y));
      return 0.01;
    }
    mutable std::vector<std::string> asked;
  };
  const QeGeCircArc3d arc(QeGePoint3d(5, 5, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 2.0, 0.0, M_PI);
  const QeGeEllipArc3d ellipse(QeGePoint3d(1, 2, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 1.0, 0.0,
                               M_PI);
  QeGePoint3dArray control;
  for (const QeGePoint3d& p : {QeGePoint3d(3, 1, 0), QeGePoint3d(4, 3, 0), QeGePoint3d(6, 3, 0), QeGePoint3d(7, 1, 0)})
    control.append(p);
  QeGeKnotVector knots;
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.append(k);
  QeGeNurbCurve3d spline;
  spline.set(3, knots, control, QeGeDoubleArray());
  const QeGeOffsetCurve3d offset(arc, QeGeVector3d(0, 0, 1), 0.5);
  const QeGePoint3d corners[3] = {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0), QeGePoint3d(4, 3, 0)};
  const QeGePolyline3d polyline(3, corners);
  struct Case {
    const char* name;
    const QeGeCurve3d& curve;
    double from, to;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"arc: the circle deviation at its centre", arc, 0.5, 2.5, {"0@5,5"}},
      {"ellipse: the curve deviation at its centre", ellipse, 0.5, 2.5, {"1@1,2"}},
      {"spline: the curve deviation at its start", spline, 0.25, 0.75, {"1@3,1"}},
      {"offset arc: as its base", offset, 0.5, 2.5, {"0@5,5"}},
      {"polyline: its own vertices", polyline, 1.0, 6.0, {}},
  };
  for (const Case& c : cases) {
    for (bool cached : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ""));
      // Coarse chords: a dash drawn on them would leave the curve.
      const QeGeCachingCurve3d cache(c.curve, 0.5);
      Asked deviation;
      Collector out;
      GiModuleHold module;  // its inner nodes are made through their classes
      QeStaticRxObject<QeGiDgLinetyperImpl> node;
      node.setDeviation(&deviation);
      node.output().setDestGeometry(out);
      node.setCurve(cached ? static_cast<const QeGeCurve3d&>(cache) : c.curve);
      node.addStrokeDash(c.from, c.to, dash(1), nullptr, nullptr);
      EXPECT_EQ(deviation.asked, c.asked);
      QeGePoint3dArray want;
      QeGeDoubleArray params;
      c.curve.getSamplePoints(c.from, c.to, c.asked.empty() ? 0.0 : 0.01, want, params);
      ASSERT_EQ(out.prims.size(), 1u);
      EXPECT_EQ(out.prims[0].kind, "polyline");
      ASSERT_EQ(out.prims[0].points.size(), want.length());
      for (unsigned i = 0; i < want.length(); ++i)
        EXPECT_TRUE(out.prims[0].points[i].isEqualTo(want[i])) << i;
    }
  }
}

}  // namespace

namespace {

// A symbol: its own colour and draw flags, an L of two lines.
class Symbol : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setTrueColor(QeEntityColor(0xC2FF0000u));
    return kDrawableIsAnEntity;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    draw->subEntityTraits().setDrawFlags(0x8001);
    draw->subEntityTraits().setSecondaryColor(QeEntityColor(0xC2000080u));
    const QeGePoint3d a[2] = {{0, 0, 0}, {1, 0, 0}};
    const QeGePoint3d b[2] = {{0, 0, 0}, {0, 1, 0}};
    draw->geometry().polyline(2, a);
    draw->geometry().polyline(2, b);
    return true;
  }
};

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &traits; }
  QeGiSubEntityTraits* traitsFace() const override { return &face; }
  QeEntityColor secondaryColor() const override { return face.secondary; }
  mutable QeGiSubEntityTraitsData traits;
  // Where the secondary colour is set.
  mutable class : public QeGiSubEntityTraits {
  public:
    void setSecondaryColor(const QeEntityColor& color) override { secondary = color; }
    QeEntityColor secondary{0xC3000007u};
  } face;
};

// Each polyline with the colour and draw flags it is drawn with.
class TraitsCollector : public QeGiEmptyGeometry {
public:
  explicit TraitsCollector(const Context& context) : m_context(context) {}
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    char line[160];
    std::snprintf(line, sizeof line, "%x/%x:", m_context.traits.color.rawColor(), m_context.traits.drawFlags);
    std::string text = line;
    for (std::int32_t i = 0; i < n; ++i) text += " " + Taker::num(p[i].x) + "," + Taker::num(p[i].y);
    lines.push_back(text);
    secondaries.push_back(m_context.secondaryColor().rawColor());
  }
  std::vector<std::string> lines;
  std::vector<std::uint32_t> secondaries;

private:
  const Context& m_context;
};

}  // namespace

// A symbol whose drawing raises, by the engine's error or any other, is
// not kept.
TEST(DgSymbol, ASymbolThatRaisesWhileDrawnIsNotRecorded) {
  const GiModuleHold module;
  class Raising : public Symbol {
  public:
    explicit Raising(bool engine) : m_engine(engine) {}
    bool drawWorldImpl(QeGiWorldDraw* draw) const override {
      Symbol::drawWorldImpl(draw);
      if (m_engine) throw QeError(eQeInvalidInput);
      throw std::runtime_error("symbol");
    }

  private:
    bool m_engine;
  };
  for (const bool engine : {true, false}) {
    SCOPED_TRACE(engine);
    const Raising drawable(engine);
    QeGiDgSymDrawable symbol;
    EXPECT_FALSE(symbol.record(drawable, nullptr));
  }
}

TEST(DgSymbol, IsRecordedOnceAndReplayedAlike) {
  const GiModuleHold module;
  Symbol drawable;
  QeGiDgSymDrawable symbol;
  ASSERT_TRUE(symbol.record(drawable, nullptr));
  QeGeExtents3d box;
  ASSERT_TRUE(symbol.getExtents(box));
  EXPECT_EQ(box.maxPoint().x, 1.0);
  EXPECT_EQ(box.maxPoint().y, 1.0);

  Context context;
  context.traits.color = QeEntityColor(0xC200FF00u);
  TraitsCollector out(context);
  symbol.replay(out, &context, false, false);
  const std::vector<std::string> first = out.lines;
  out.lines.clear();
  symbol.replay(out, &context, false, false);
  EXPECT_EQ(out.lines, first);
  // The line's colour stands and the symbol's draw flags lose 0x8000.
  EXPECT_EQ(first, (std::vector<std::string>{"c200ff00/1: 0,0 1,0", "c200ff00/1: 0,0 0,1"}));
  // With its own colour, the symbol's; afterwards the line's again.
  out.lines.clear();
  symbol.replay(out, &context, true, false);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"c2ff0000/8001: 0,0 1,0", "c2ff0000/8001: 0,0 0,1"}));
  EXPECT_EQ(context.traits.color.rawColor(), 0xC200FF00u);
  EXPECT_EQ(context.traits.drawFlags, 0u);
  // Its secondary colour likewise: with its own colour only, and only
  // while it is drawn.
  EXPECT_EQ(out.secondaries, (std::vector<std::uint32_t>{0xC3000007u, 0xC3000007u, 0xC3000007u, 0xC3000007u,
                                                          0xC2000080u, 0xC2000080u}));
  EXPECT_EQ(context.face.secondary.rawColor(), 0xC3000007u);
}

// The linetype scale is taken to the eye by the view's model-to-eye
// scale; a view-scaled component (two components, or flag 0x20 with two
// strokes) is laid to the view instead: the model-to-eye scale taken out
// and, in a view of the graphics system, divided by its second linetype
// scale and multiplied by its field width per device width (0x20) or its
// linetype multiplier.
TEST(DgLinetyper, ComponentsAreScaledToTheEyeOrToTheView) {
  using C = QeGiDgLinetypeComponent;
  const C plain = component({dash(1), gap(1)});
  const C byWidth = component({dash(1), gap(1)}, C::kViewScaled | C::kFieldWidth);
  const C oneScaled = component({dash(1), gap(1)}, C::kViewScaled);
  const C other = component({gap(100)});
  struct Case {
    const char* name;
    std::vector<C> style;
    bool asView;
    const char* dashes;
  } const cases[] = {
      {"scaled to the eye", {plain}, false, "0-2 4-6 "},
      {"a lone view-scaled component is not", {oneScaled}, true, "0-2 4-6 "},
      {"view-scaled, no view: model-to-eye out", {byWidth}, false, "0-1 2-3 4-5 "},
      {"by field width", {byWidth}, true, "0-0.75 1.5-2.25 3-3.75 4.5-5.25 "},
      {"by the multiplier", {oneScaled, other}, true, "0-1.25 2.5-3.75 5-6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewContext context;
    context.asView = c.asView;
    EXPECT_EQ(dashesOf(c.style, 6, context), c.dashes);
  }
}

namespace {

// A lightweight polyline as a source hands it over: three vertices, the
// last an open polyline's point, with the bulge and widths it was filed
// with.
class ThreeVertices : public QeGiPolyline {
public:
  explicit ThreeVertices(bool closed) : m_closed(closed) {}
  std::uint32_t numVerts() const override { return 3; }
  bool isClosed() const override { return m_closed; }
  QeGeVector3d normal() const override { return QeGeVector3d::kZAxis; }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasWidth() const override { return true; }
  double elevation() const override { return 0.0; }
  SegType segType(std::uint32_t i) const override { return i == 2 && !m_closed ? kPoint : kArc; }
  void getPointAt(std::uint32_t i, QeGePoint2d& point) const override { point.set(i, i * i); }
  double getBulgeAt(std::uint32_t) const override { return 0.5; }
  void getWidthsAt(std::uint32_t, double& startWidth, double& endWidth) const override {
    startWidth = 0.25;
    endWidth = 0.75;
  }
  bool continuousGeneration() const override { return false; }

private:
  bool m_closed;
};

}  // namespace

namespace {

// A lightweight polyline of a line 10 long along x and a half circle of
// radius 5 on to (10, 10), or of two lines when `arc` is clear.
class LineThenArc : public QeGiPolyline {
public:
  explicit LineThenArc(bool arc) : m_arc(arc) {}
  std::uint32_t numVerts() const override { return 3; }
  bool isClosed() const override { return false; }
  QeGeVector3d normal() const override { return QeGeVector3d::kZAxis; }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasWidth() const override { return false; }
  double elevation() const override { return 0.0; }
  SegType segType(std::uint32_t i) const override { return i == 2 ? kPoint : i == 1 && m_arc ? kArc : kLine; }
  void getPointAt(std::uint32_t i, QeGePoint2d& point) const override {
    point.set(i == 0 ? 0 : 10, i == 2 ? 10 : 0);
  }
  double getBulgeAt(std::uint32_t i) const override { return i == 1 && m_arc ? 1.0 : 0.0; }
  void getWidthsAt(std::uint32_t, double& startWidth, double& endWidth) const override { startWidth = endWidth = 0; }
  bool continuousGeneration() const override { return false; }

private:
  bool m_arc;
};

double lengthOf(const std::vector<QeGePoint3d>& points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += points[i - 1].distanceTo(points[i]);
  return length;
}

}  // namespace

// A component laid per segment is laid along the whole of a polyline that
// has an arc: every dash but the curve's last is whole, across the arc's
// short chords; a polyline of lines alone is laid segment by segment.
TEST(DgLinetyper, APolylineWithAnArcIsPatternedAlongItsWholeLength) {
  using C = QeGiDgLinetypeComponent;
  for (const bool arc : {true, false}) {
    SCOPED_TRACE(arc);
    Source source;
    source.style = component({dash(1.5), gap(1)}, C::kPerSegment);
    Collector out;
    QeGiConveyorEntryPoint entry;
    GiModuleHold module;  // its inner nodes are made through their classes
    QeStaticRxObject<QeGiDgLinetyperImpl> node;
    node.setDeviationValues(std::vector<double>(5, 0.01));
    node.setLinetypeSource(&source);
    node.input().addSourceNode(entry);
    node.output().setDestGeometry(out);
    node.setLinetype(QeOpaqueId(reinterpret_cast<QeDbStub*>(16)), 1.0, 0.0);
    entry.destGeometry().plineProc(LineThenArc(arc));
    node.input().removeSourceNode(entry);
    ASSERT_GE(out.prims.size(), 5u);
    int whole = 0;
    for (const Collector::Prim& prim : out.prims) whole += std::fabs(lengthOf(prim.points) - 1.5) < 1e-6;
    // Two lines of 10: four whole dashes and a half one each.
    EXPECT_EQ(whole, arc ? int(out.prims.size()) - 1 : 8);
  }
}

// With the cache on, a line style is read once per id: later uses look it
// up, its object's change of scale kept as a ratio to the scale given; an
// id that opens nothing is cached as continuous. A pattern shorter than
// the minimum, scaled, is too dense and the curve passes unchanged.
TEST(DgLinetyper, TheCacheReadsEachLineStyleOnceAndKeepsItsScaleRatio) {
  class Styles : public Source {
  public:
    bool dgLinetype(const QeOpaqueId& id, QeGiDgLinetypeTraits& traits, std::uint32_t& flags) override {
      ++reads[reinterpret_cast<std::uintptr_t>(id.stub())];
      flags = 0;
      switch (reinterpret_cast<std::uintptr_t>(id.stub())) {
        case 16:
          traits.setComponents({component({dash(1), gap(1)})});
          traits.setScale(traits.scale() * 2.0);
          return true;
        case 48:
          traits.setComponents({component({dash(1), gap(1)})});
          traits.setPatternLength(2.0);
          return true;
        default:
          return false;
      }
    }
    std::map<std::uintptr_t, int> reads;
  } source;
  Collector out;
  QeGiConveyorEntryPoint entry;
  GiModuleHold module;
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  node.setDeviationValues(std::vector<double>(5, 0.01));
  node.setLinetypeSource(&source);
  node.enableCache();
  node.input().addSourceNode(entry);
  node.output().setDestGeometry(out);
  const auto id = [](std::uintptr_t n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(n)); };
  const struct {
    const char* what;
    std::uintptr_t id;
    double scale, minimum;
    double effectiveScale;
    std::uint32_t offBits;
  } steps[] = {
      {"first read: the object doubles the scale", 16, 1.0, 0.0, 2.0, 0},
      {"an id that opens nothing", 32, 1.0, 0.0, -1, kQeGiLinetypeContinuous | kQeGiLinetypeTooDense},
      {"looked up: the ratio applied again", 16, 1.0, 0.0, 2.0, 0},
      {"looked up at another scale", 16, 3.0, 0.0, 6.0, 0},
      {"still continuous, not read again", 32, 1.0, 0.0, -1, kQeGiLinetypeContinuous | kQeGiLinetypeTooDense},
      {"a pattern of 2 at scale 1 against 1.5", 48, 1.0, 1.5, 1.0, 0},
      {"a pattern of 2 at scale 0.5 against 1.5", 48, 0.5, 1.5, 0.5, kQeGiLinetypeTooDense},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const std::uint32_t flags = node.setLinetype(id(step.id), step.scale, step.minimum);
    EXPECT_EQ(flags & kQeGiLinetypePassThrough, step.offBits);
    if (step.effectiveScale > 0) {
      EXPECT_DOUBLE_EQ(node.scale(), step.effectiveScale);
    }
  }
  EXPECT_EQ(source.reads, (std::map<std::uintptr_t, int>{{16, 1}, {32, 1}, {48, 1}}));
  // Too dense: the line goes through whole.
  const QeGePoint3d p[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)};
  entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
  ASSERT_EQ(out.prims.size(), 1u);
  EXPECT_EQ(out.prims[0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(lengthOf(out.prims[0].points), 10.0);
  node.input().removeSourceNode(entry);
}

// Replayed from a symbol, an open polyline's last record starts the line
// back to its first vertex: a line, no bulge, no widths; a closed one keeps
// every vertex as it came; neither reports varying width.
TEST(DgSymbol, APolylinesCopyEndsAnOpenOneWithAPlainLineRecord) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    const QeGiDgPlineProc copy{ThreeVertices(closed)};
    ASSERT_EQ(copy.numVerts(), 3u);
    EXPECT_FALSE(copy.hasWidth());
    QeGePoint2d last;
    copy.getPointAt(2, last);
    EXPECT_EQ(last, QeGePoint2d(2, 4));
    double start = -1, end = -1;
    copy.getWidthsAt(2, start, end);
    EXPECT_EQ(copy.segType(2), closed ? QeGiPolyline::kArc : QeGiPolyline::kLine);
    EXPECT_EQ(copy.getBulgeAt(2), closed ? 0.5 : 0.0);
    EXPECT_EQ(start, closed ? 0.25 : 0.0);
    EXPECT_EQ(end, closed ? 0.75 : 0.0);
    // The segments before it are as the source gave them.
    EXPECT_EQ(copy.segType(1), QeGiPolyline::kArc);
    EXPECT_EQ(copy.getBulgeAt(1), 0.5);
  }
}

namespace {

// A line from the origin along x through the component linetyper, with a
// dash of 1 and then the symbol's carrier; each polyline as drawn, and the
// flags of the linetype record.
struct SymbolsDrawn {
  std::vector<std::string> lines;
  std::uint32_t recordFlags = 0;
};

SymbolsDrawn drawSymbols(const QeGiDgLinetypeComponent& style, const std::vector<QeGePoint3d>& points) {
  class SymbolSource : public Source {
  public:
    const QeGiDrawable* symbol(const QeOpaqueId&) override { return &drawable; }
    Symbol drawable;
  };
  SymbolSource source;
  source.style = style;
  Context context;
  TraitsCollector out(context);
  QeGiConveyorEntryPoint entry;
  GiModuleHold module;  // its inner nodes are made through their classes
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  node.setDrawContext(&context);
  node.setDeviationValues(std::vector<double>(5, 0.01));
  node.setLinetypeSource(&source);
  node.input().addSourceNode(entry);
  node.output().setDestGeometry(out);
  node.setLinetype(QeOpaqueId(reinterpret_cast<QeDbStub*>(16)), 1.0, 0.0);
  entry.destGeometry().polylineProc(static_cast<std::int32_t>(points.size()), points.data(), nullptr, nullptr, -1);
  node.input().removeSourceNode(entry);
  return {out.lines, node.currentRecord().flags};
}

SymbolsDrawn drawSymbols(const QeGiDgLinetypeStroke& carrier, double length) {
  return drawSymbols(component({dash(1), carrier}), {QeGePoint3d(0, 0, 0), QeGePoint3d(length, 0, 0)});
}

}  // namespace

TEST(DgLinetyper, SymbolsArePlacedAlongTheStrokes) {
  // A symbol at the middle of each gap of 2 after a dash of 1: the gap
  // draws nothing, its symbol does.
  QeGiDgLinetypeStroke carrier = gap(2);
  carrier.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(32));
  carrier.symbolPosition = 3;
  // The transform node looks its helpers up among the module's classes.
  qegiObtainModule();
  const SymbolsDrawn drawn = drawSymbols(carrier, 6.0);
  EXPECT_TRUE(drawn.recordFlags & QeGiDgLinetypeEntry::kSymbols);
  // The symbol in the line's colour, with its own draw flags but 0x8000.
  EXPECT_EQ(drawn.lines, (std::vector<std::string>{"c3000007/0: 0,0 1,0", "c3000007/1: 2,0 3,0", "c3000007/1: 2,0 2,1",
                                                   "c3000007/0: 3,0 4,0", "c3000007/1: 5,0 6,0",
                                                   "c3000007/1: 5,0 5,1"}));
  qegiReleaseModule();
}

// A vertex symbol lies along the bisector of the segments meeting at the
// vertex, found by its place along the polyline: a polyline through one
// point twice turns the other way there the second time.
TEST(DgLinetyper, AVertexSymbolFollowsTheBisectorOfItsOwnVertex) {
  qegiObtainModule();
  QeGiDgLinetypeStroke carrier = gap(1);
  carrier.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(32));
  carrier.symbolFlags = QeGiDgLinetypeStroke::kAtVertices;
  QeGiDgLinetypeComponent style = component({dash(100), carrier}, QeGiDgLinetypeComponent::kPerSegment);
  // Through (10, 0) left then up, and again from the right then down.
  const SymbolsDrawn drawn = drawSymbols(style, {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0), QeGePoint3d(10, 10, 0),
                                                 QeGePoint3d(20, 10, 0), QeGePoint3d(20, 0, 0), QeGePoint3d(10, 0, 0),
                                                 QeGePoint3d(10, -10, 0)});
  // Each symbol's x axis: the first line of its pair.
  std::vector<std::string> axes;
  for (const std::string& line : drawn.lines)
    if (line.rfind("c3000007/1:", 0) == 0) axes.push_back(line.substr(line.find(':') + 2));
  ASSERT_EQ(axes.size(), 10u);
  EXPECT_EQ(axes[0], "10,0 10.7071,0.707107");
  EXPECT_EQ(axes[8], "10,0 9.29289,-0.707107");
  qegiReleaseModule();
}

// A curve-end symbol stands back from the end by its size; a symbol scale
// of 0 is taken as 1 rather than putting it at infinity.
TEST(DgLinetyper, ACurveEndSymbolStandsBackByItsSize) {
  qegiObtainModule();
  for (double symbolScale : {0.5, 0.0}) {
    SCOPED_TRACE(symbolScale);
    QeGiDgLinetypeStroke carrier = gap(1);
    carrier.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(32));
    carrier.symbolFlags = QeGiDgLinetypeStroke::kAtCurveEnd;
    carrier.symbolScale = symbolScale;
    const SymbolsDrawn drawn =
        drawSymbols(component({dash(100), carrier}), {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)});
    std::vector<std::string> symbol;
    for (const std::string& line : drawn.lines)
      if (line.rfind("c3000007/1:", 0) == 0) symbol.push_back(line.substr(line.find(':') + 2));
    if (symbolScale == 0.5)
      EXPECT_EQ(symbol, (std::vector<std::string>{"8,0 10,0", "8,0 8,2"}));
    else
      EXPECT_EQ(symbol, (std::vector<std::string>{"9,0 10,0", "9,0 9,1"}));
  }
  qegiReleaseModule();
}

// A symbol whose frame has no length (a stroke over the whole of a closed
// curve) draws nothing, and the rest of the curve is drawn; an id the
// record did not know is kept as one that draws nothing.
TEST(DgLinetyper, ASymbolWithoutDirectionIsLeftOutAndTheCurveDrawn) {
  qegiObtainModule();
  QeGiDgLinetypeStroke carrier = dash(4);
  carrier.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(32));
  carrier.symbolPosition = 3;
  QeGiDgLinetypeComponent style = component({carrier});
  const SymbolsDrawn drawn = drawSymbols(
      style, {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(0, 1, 0),
              QeGePoint3d(0, 0, 0)});
  EXPECT_EQ(drawn.lines, std::vector<std::string>{"c3000007/0: 0,0 1,0 1,1 0,1 0,0"});

  GiModuleHold module;
  QeStaticRxObject<QeGiDgLinetyperImpl> node;
  QeGiDgLinetypeStroke unknown = gap(1);
  unknown.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(48));
  unknown.symbolPosition = 1;
  node.addStrokeSymbol(0.0, 1.0, unknown, nullptr, nullptr);
  ASSERT_EQ(node.currentRecord().symbols.count(unknown.symbol.stub()), 1u);
  EXPECT_EQ(node.currentRecord().symbols.at(unknown.symbol.stub()), nullptr);
  qegiReleaseModule();
}

// A clipper class a host registered in place of the module's own.
int g_dgHostClippersMade = 0;
class DgHostClipper : public QeGiOrthoClipperImpl {
public:
  DgHostClipper() { ++g_dgHostClippersMade; }
};
QeRxObjectPtr newDgHostClipper() {
  return QeRxObjectPtr(static_cast<QeGiOrthoClipper*>(new QeRxObjectImpl<DgHostClipper>()), kQeAdoptRef);
}

TEST(DgLinetyper, ItsTransformAndClipperNodesAreMadeThroughTheirClasses) {
  qegiObtainModule();
  QeRxClass* clipper = qegiClassAt(kQeGiClassOrthoClipper);
  ASSERT_NE(clipper, nullptr);
  const QeRxPseudoConstructor own = clipper->constructorFunction();
  clipper->setConstructorFunction(&newDgHostClipper);
  g_dgHostClippersMade = 0;
  {
    QeGiDgLinetyperPtr node = qegiCreateThroughClass<QeGiDgLinetyper>(kQeGiClassDgLinetyper);
    EXPECT_EQ(g_dgHostClippersMade, 1);
  }
  clipper->setConstructorFunction(own);
  // A transform class that makes another kind of node is refused.
  QeRxClass* xform = qegiClassAt(kQeGiClassXform);
  const QeRxPseudoConstructor ownXform = xform->constructorFunction();
  xform->setConstructorFunction(&newDgHostClipper);
  EXPECT_THROW(QeStaticRxObject<QeGiDgLinetyperImpl> node, QeError);
  xform->setConstructorFunction(ownXform);
  qegiReleaseModule();
}

TEST(DgLinetyper, ASymbolOnAStrokeCutByTheCurvesEndIsCutWithIt) {
  qegiObtainModule();
  // A dash of 1 and a gap of 4 carrying the symbol; the line ends 0.5 into
  // the second gap. The symbol's frame is that of the whole stroke, and
  // what of it lies past the line's end is cut away.
  const struct {
    std::int32_t position;
    std::vector<std::string> lines;
  } cases[] = {
      // At the stroke's start: the second symbol keeps what lies before the
      // end (across the stroke, half the symbol's diagonal).
      {1,
       {"c3000007/0: 0,0 1,0", "c3000007/1: 1,0 2,0", "c3000007/1: 1,0 1,1", "c3000007/0: 5,0 6,0",
        "c3000007/1: 6,0 6.5,0", "c3000007/1: 6,0 6,0.707107"}},
      // At the middle of the whole stroke, 8: past the end, nothing shows.
      {3, {"c3000007/0: 0,0 1,0", "c3000007/1: 3,0 4,0", "c3000007/1: 3,0 3,1", "c3000007/0: 5,0 6,0"}},
  };
  for (const auto& c : cases) {
    QeGiDgLinetypeStroke carrier = gap(4);
    carrier.symbol = QeOpaqueId(reinterpret_cast<QeDbStub*>(32));
    carrier.symbolPosition = c.position;
    EXPECT_EQ(drawSymbols(carrier, 6.5).lines, c.lines) << "symbol position " << c.position;
  }
  qegiReleaseModule();
}
