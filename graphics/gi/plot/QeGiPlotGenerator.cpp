/*
 * Turns incoming lines, polygons, shells, meshes and shape-font text into plotted geometry with
 * the linetype, width, caps, joins and hatch fill of a plot style. Geometry that needs styling
 * goes through the simplifier base to polylineOut and polygonOut; there a linetype applier cuts a
 * curve into dashes, which a segment taker sends on as thin polylines or through drawWideLine as
 * quads, caps and joins. The methods share m_style, m_deviceWidth, the applier and the scratch
 * buffers m_polygon and m_outline. setPlotStyle works out width and linetype scale from the
 * resolution and draw context of that moment, so these are set before it.
 */
#include "graphics/gi/plot/QeGiPlotGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiPlotGenerator, QeGiConveyorNode, kQeGiClassPlotGenerator)

namespace {

constexpr double kTol = 1e-10;
constexpr double kPi = std::numbers::pi;
const QeGeVector3d kZ(0, 0, 1);

// The dash lengths of each pattern; entry 0 has none.
struct Pattern {
  // How many of the lengths are in use; the rest of the array is zero, which must not be read as
  // dots.
  int count;
  double lengths[10];
};
// Indexed by the plot style's linetype. A positive length is a dash, a negative one a gap and zero
// a dot: {36, -4, 0, -4, 0, -4} is a dash of 36 and two dots, with gaps of 4 between, and repeats
// after 48. setPlotStyle scales the lengths by resolution / 100, so at 200 dpi that dash becomes
// 72.
constexpr Pattern kPatterns[kQeGiPlotStyleLinetypeCount] = {
    {0, {}},
    {2, {16, -9}},
    {2, {0, -9}},
    {5, {7, -6, 0, -6, 7}},
    {2, {14, -36}},
    {2, {26, -24}},
    {2, {38, -12}},
    {2, {26, -75}},
    {2, {51, -49}},
    {2, {77, -24}},
    {2, {31, -19}},
    {6, {21, -5, 7, -5, 7, -5}},
    {4, {36, -4, 6, -4}},
    {6, {36, -4, 0, -4, 0, -4}},
    {4, {41, -4, 0, -4}},
    {8, {26, -4, 0, -4, 6, -4, 0, -4}},
    {2, {0, -49}},
    {8, {6, -2, 14, -2, 21, -2, 14, -2}},
    {2, {7, -8}},
    {4, {14, -2, 0, -2}},
    {6, {14, -2, 0, -2, 0, -2}},
    {8, {14, -2, 0, -2, 0, -2, 0, -2}},
    {2, {0, -9}},
    {4, {36, -4, 6, -4}},
    {6, {36, -4, 6, -4, 6, -4}},
    {4, {7, -2, 0, -2}},
    {6, {7, -2, 7, -2, 0, -2}},
    {6, {7, -2, 0, -2, 0, -2}},
    {8, {7, -2, 7, -2, 0, -2, 0, -2}},
    {8, {7, -2, 7, -2, 0, -2, 0, -2}},
    {10, {7, -2, 7, -2, 0, -2, 0, -2, 0, -2}},
};

// Owned here; null until the table is built and again after it is freed. It is a plain pointer, so
// building, reading and freeing must not overlap between threads.
std::vector<QeGiLinetype>* g_plotLinetypes = nullptr;

// Builds the table on first use, so a caller works even before the module's start has built it or
// after it was freed.
const std::vector<QeGiLinetype>& plotLinetypes() {
  if (!g_plotLinetypes) qegiInitPlotStyleLinetypes();
  return *g_plotLinetypes;
}

QeGeVector3d flat(const QeGeVector3d& v) { return QeGeVector3d(v.x, v.y, 0.0); }

// In the plane; zero when shorter than the tolerance.
QeGeVector3d unit2d(const QeGeVector3d& v, double tolerance) {
  const double length = std::hypot(v.x, v.y);
  return length > tolerance ? QeGeVector3d(v.x / length, v.y / length, 0.0) : QeGeVector3d(0, 0, 0);
}

// Counterclockwise by an angle in radians, for a vector in the plane; the result has z 0.
QeGeVector3d rotated(const QeGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return QeGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, 0.0);
}

// Height is ignored: two points one above the other count as the same, since widths, caps and
// joins are worked out in the plane.
bool samePoint2d(const QeGePoint3d& a, const QeGePoint3d& b) {
  return std::hypot(a.x - b.x, a.y - b.y) <= QeGeContext::gTol.equalPoint();
}

}  // namespace

void qegiInitPlotStyleLinetypes() {
  if (g_plotLinetypes) return;
  // Filled in place: the module's start builds it on every run.
  g_plotLinetypes = new std::vector<QeGiLinetype>(kQeGiPlotStyleLinetypeCount);
  for (int i = 0; i < kQeGiPlotStyleLinetypeCount; ++i) {
    const Pattern& pattern = kPatterns[i];
    if (pattern.count == 0) continue;
    QeGiLinetype& linetype = (*g_plotLinetypes)[static_cast<std::size_t>(i)];
    linetype.setNumDashes(pattern.count);
    for (int d = 0; d < pattern.count; ++d) linetype.dashAt(d).length = pattern.lengths[d];
    // The lengths were written straight into the dashes, so a total worked out earlier must not be
    // used.
    linetype.invalidateLength();
  }
}

// References handed out by qegiPlotStyleLinetype die here. Calling it twice is harmless, as the
// pointer is null after the first call.
void qegiFreePlotStyleLinetypes() {
  delete g_plotLinetypes;
  g_plotLinetypes = nullptr;
}

bool qegiPlotStyleLinetypesBuilt() { return g_plotLinetypes != nullptr; }

const QeGiLinetype& qegiPlotStyleLinetype(int index) {
  if (index < 0 || index >= kQeGiPlotStyleLinetypeCount) throw QeError_InvalidIndex();
  return plotLinetypes()[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// Segment takers

class QeGiPlotGeneratorImpl::SegTaker : public QeGiLinetypeApplier::SegTaker {
public:
  // Keeps references only: the node and the curve must outlive the taker, which is why each user
  // makes it on the stack next to its curve.
  SegTaker(QeGiPlotGeneratorImpl& node, const QeGeCurve3d& curve) : m_node(node), m_curve(curve) {}
  void addShape(double, const QeLinetypeDash&) override {}
  bool isAborted() const override { return m_node.aborted(); }
  void addDot(double param) override {
    const QeGePoint3d point = m_curve.evalPoint(param);
    m_node.destGeometry().polylineProc(1, &point, &kZ, nullptr, -1);
  }
  void addDash(double from, double to) override {
    samples(from, to);
    m_node.destGeometry().polylineProc(static_cast<std::int32_t>(m_node.m_polygon.size()), m_node.m_polygon.data(),
                                       &kZ, nullptr, -1);
  }

protected:
  // Leaves the sampled stretch of the curve in the node's m_polygon and replaces what was there,
  // so a caller must use or copy the points before anything else fills that buffer.
  void samples(double from, double to) {
    QeGePoint3dArray points;
    QeGeDoubleArray params;
    m_curve.getSamplePoints(from, to, 0.0, points, params);
    m_node.m_polygon.assign(points.getPtr(), points.getPtr() + points.length());
  }
  QeGiPlotGeneratorImpl& m_node;
  const QeGeCurve3d& m_curve;
};

// Dashes of a wide line: the first and the last are held back for their
// caps; each other dash is drawn when the next one arrives.
class QeGiPlotGeneratorImpl::WideSegTaker : public SegTaker {
public:
  using SegTaker::SegTaker;
  void addDot(double param) override {
    m_node.drawWideDot(m_curve.evalPoint(param), static_cast<std::int16_t>(m_node.m_style.lineEndStyle), static_cast<std::int16_t>(m_node.m_style.lineJoinStyle));
  }
  // With four dashes, the first is stored in m_first, the second is drawn when the third arrives,
  // the third when the fourth arrives, and finish draws the first and the fourth. The second dash
  // triggers no drawing, because m_last then still holds the first one, which is waiting for its
  // start cap.
  void addDash(double from, double to) override {
    if (m_count == 0) {
      m_first[0] = from;
      m_first[1] = to;
    } else if (m_count > 1) {
      drawDash(m_last[0], m_last[1], kQeGiCapNone, kQeGiCapNone);
    }
    m_last[0] = from;
    m_last[1] = to;
    ++m_count;
  }
  // To be called once after the applier has gone through the curve; without it the held-back
  // dashes are never drawn. A single dash is both first and last and takes both caps in one call,
  // so it is not drawn twice. Dots are not counted, so a line of dots alone draws nothing here.
  void finish(bool startCap, bool endCap) {
    const std::int16_t cap = static_cast<std::int16_t>(m_node.m_style.lineEndStyle), none = kQeGiCapNone;
    if (m_count == 0) return;
    if (m_count == 1) {
      drawDash(m_first[0], m_first[1], startCap ? cap : none, endCap ? cap : none);
      return;
    }
    drawDash(m_first[0], m_first[1], startCap ? cap : none, none);
    drawDash(m_last[0], m_last[1], none, endCap ? cap : none);
  }

private:
  void drawDash(double from, double to, std::int16_t startCap, std::int16_t endCap) {
    samples(from, to);
    // A copy, because drawWideLine hands a lone point to drawWideDot, which clears m_polygon while
    // it still needs that point.
    const std::vector<QeGePoint3d> points = m_node.m_polygon;
    m_node.drawWideLine(static_cast<std::int32_t>(points.size()), points.data(), false, startCap, endCap,
                        static_cast<std::int16_t>(m_node.m_style.lineJoinStyle));
  }
  int m_count = 0;
  double m_first[2] = {0, 0};
  double m_last[2] = {0, 0};
};

// Dashes along a polygon's outline: drawn at once, without caps.
class QeGiPlotGeneratorImpl::OutlineSegTaker : public SegTaker {
public:
  using SegTaker::SegTaker;
  void addDot(double param) override {
    m_node.drawWideDot(m_curve.evalPoint(param), kQeGiCapRound, kQeGiJoinRound);
  }
  void addDash(double from, double to) override {
    samples(from, to);
    const std::vector<QeGePoint3d> points = m_node.m_polygon;
    m_node.drawWideLine(static_cast<std::int32_t>(points.size()), points.data(), false, kQeGiCapNone, kQeGiCapNone,
                        static_cast<std::int16_t>(m_node.m_style.lineJoinStyle));
  }
};

// Receives the strokes of a hatched polygon and passes each on as a thin two-point line at height
// 0, whatever the height of the polygon.
class QeGiPlotGeneratorImpl::DashTaker : public QeGeHatchDashTaker {
public:
  explicit DashTaker(QeGiPlotGeneratorImpl& node) : m_node(node) {}
  bool addDash(const QeGePoint2d& start, const QeGePoint2d& end) override {
    const QeGePoint3d points[2] = {QeGePoint3d(start.x, start.y, 0.0), QeGePoint3d(end.x, end.y, 0.0)};
    m_node.destGeometry().polylineProc(2, points, &kZ, nullptr, -1);
    return true;
  }

private:
  QeGiPlotGeneratorImpl& m_node;
};

// ---------------------------------------------------------------------------
// The node

QeRxClass* QeGiPlotGeneratorImpl::classDescriptor() const { return qegiClassAt(kQeGiClassPlotGenerator); }

QeRxObject* QeGiPlotGeneratorImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassPlotGenerator), pClass)) return answer;
  return QeGiPlotGenerator::queryProtocol(pClass);
}

QeGiPlotGeneratorImpl::QeGiPlotGeneratorImpl()
    : m_applier(QeRxObjectImpl<QeGiLinetypeApplierImpl>::createObject()) {
  buildFillPatterns();
}

QeGiPlotGeneratorImpl::~QeGiPlotGeneratorImpl() {
  // The sources are redirected while the list still holds them; once it is cleared there is
  // nothing left to go through, and they would keep the old destination.
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// The node and the simplifier are separate bases and each is told of the context.
// lineweightToDevice and polygonOut read it from the simplifier's side.
void QeGiPlotGeneratorImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiPlotGeneratorImpl::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  // Set before linkTarget() is asked, so that the sources are linked for the new state.
  m_enabled = enabled;
  setSourcesDest(linkTarget());
}

// Rebuilds only the fills. The linetype scale and the device width are worked out in setPlotStyle
// and take up a new resolution when a style is next set.
void QeGiPlotGeneratorImpl::setResolution(double dpi) {
  m_resolution = dpi;
  buildFillPatterns();
}

void QeGiPlotGeneratorImpl::buildFillPatterns() {
  // One pattern unit in device units: 1 at 100 dpi, 2 at 200 dpi. In the first fill, two
  // horizontal families of 4 on and 6 off start at 0 and at 4, so together they draw 0 to 8 and
  // leave 2 open in every 10. At 200 dpi that is 16 drawn, 4 open and rows 20 apart.
  const double b = m_resolution / 100.0;
  auto line = [](double angle, double bx, double by, double ox, double oy, std::initializer_list<double> dashes) {
    QeGeHatchPatternLine l;
    l.angle = angle;
    l.basePoint = QeGePoint2d(bx, by);
    l.offset = QeGeVector2d(ox, oy);
    for (double d : dashes) l.dashes.append(d);
    return l;
  };
  // The lines are appended below, so a rebuild without clearing would pile the new resolution's
  // lines on top of the old ones.
  for (QeGeHatchPatternLineArray& fill : m_fills) fill.clear();
  const double h = kPi / 2, q = kPi / 4, t = 3 * kPi / 4;
  m_fills[0].append(line(0, 0, 0, 0, 10 * b, {4 * b, -6 * b}));
  m_fills[0].append(line(0, 0, 4 * b, 0, 10 * b, {4 * b, -6 * b}));
  m_fills[0].append(line(h, 0, 0, 10 * b, 0, {4 * b, -6 * b}));
  m_fills[0].append(line(h, 4 * b, 0, 10 * b, 0, {4 * b, -6 * b}));
  m_fills[1].append(line(0, 0, 0, 0, 10 * b, {}));
  m_fills[1].append(line(h, 0, 0, 10 * b, 0, {}));
  m_fills[2].append(line(t, 0, 0, 0, 20 * b, {}));
  m_fills[2].append(line(q, 0, 0, 20 * b, 0, {}));
  m_fills[3].append(line(0, 0, 0, 0, 10 * b, {}));
  m_fills[4].append(line(t, 0, 0, 20 * b, 0, {}));
  m_fills[5].append(line(q, 0, 0, 0, 20 * b, {}));
  m_fills[6].append(line(0, 0, 0, 0, 10 * b, {b, -9 * b}));
  m_fills[6].append(line(0, 0, b, 0, 10 * b, {b, -9 * b}));
  m_fills[6].append(line(h, 0, 0, 10 * b, 0, {b, -9 * b}));
  m_fills[6].append(line(h, b, 0, 10 * b, 0, {b, -9 * b}));
  m_fills[7].append(line(h, 0, 0, 10 * b, 0, {}));
}

// Fill styles 65 to 72 map to m_fills[0] to m_fills[7]; any other value throws. Callers test the
// range first, as polygonOut does. The same range is tested in needsPlotProcessing, so the three
// must change together.
const QeGeHatchPatternLineArray& QeGiPlotGeneratorImpl::fillPattern(int fillStyle) const {
  if (fillStyle < 65 || fillStyle > 72) throw QeError_InvalidIndex();
  return m_fills[static_cast<std::size_t>(fillStyle - 65)];
}

void QeGiPlotGeneratorImpl::setPlotStyle(const QeGiPlotStyleData& style) {
  // Checked before anything is kept: a refused style leaves the last one.
  const bool patterned = style.linetype != 0 && style.linetype != 31;
  // Linetypes 0 and 31 carry no pattern and skip the range check, so 31 never has to be a valid
  // index of the table.
  if (patterned && (style.linetype < 0 || style.linetype >= kQeGiPlotStyleLinetypeCount))
    throw QeError_InvalidIndex();
  m_style = style;
  // Asked only after m_style is replaced, so that the answer is for the new style. Adaptive
  // fitting also needs real dashes: adaptivePolyline stretches or shrinks a pattern, and there is
  // none to fit when the applier reports no dashes.
  if (plotLinetype()) {
    m_applier->setLinetype(plotLinetypes()[static_cast<std::size_t>(style.linetype)], m_resolution / 100.0);
    m_adaptive = style.adaptiveLinetype && m_applier->hasDashes();
  } else {
    m_adaptive = false;
  }
  m_deviceWidth = lineweightToDevice(style.lineweight);
}

// A display scale from the context wins and is applied to hundredths of a millimetre: 0.5 mm at
// scale 0.1 gives 5 device units. Without a context, or with a scale of practically zero, the true
// size at the resolution is used: 0.5 mm at 300 dpi gives 0.5 / 25.4 * 300, about 5.9.
double QeGiPlotGeneratorImpl::lineweightToDevice(double millimetres) const {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  const double scale = context ? context->lineweightDisplayScale() : 0.0;
  if (std::fabs(scale) > 1e-10) return scale * millimetres * 100.0;
  return millimetres / 25.4 * m_resolution;
}

// Decides whether a shell or mesh must be taken apart: for a hatch fill, or for edges that get a
// pattern or a width. Vertices with true colours rule it out, whatever the style, and the geometry
// then goes on whole.
bool QeGiPlotGeneratorImpl::needsPlotProcessing(const QeGiVertexData* vertexData) const {
  if (vertexData && vertexData->trueColors) return false;
  const FillDecision fill = fillDecision();
  return (fill.fill && m_style.fillStyle >= 65 && m_style.fillStyle <= 72) ||
         (fill.edges && (plotLinetype() || wide()));
}

// ---------------------------------------------------------------------------
// Primitives

void QeGiPlotGeneratorImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                      const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                      const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  if (needsPlotProcessing(vertexData))
    QeGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  else
    destGeometry().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}

void QeGiPlotGeneratorImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData* vertexData) {
  if (needsPlotProcessing(vertexData)) {
    QeGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
    return;
  }
  destGeometry().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  if ((!vertexData || !vertexData->trueColors) && rows > 0 && columns > 0) {
    // Must come before meshEdgesOut, which is given no vertices of its own. The simplifier's
    // meshProc was not run on this path, so nothing else has set them.
    setVertexData(rows * columns, vertices);
    meshEdgesOut(rows, columns, edgeData, nullptr);
  }
}

void QeGiPlotGeneratorImpl::meshFacesOut(std::int32_t rows, std::int32_t columns, const QeGiFaceData* faceData) {
  QeGiGeometrySimplifier::meshFacesOut(rows, columns, faceData);
  meshEdgesOut(rows, columns, nullptr, nullptr);
}

namespace {

// Text is plotted without the plot-style pattern (index 31: the object's
// own), also when the fonts raise.
class PatternOff {
public:
  // m_saved is copied in the initializer list, before the body overwrites the value. The object
  // keeps a reference, so the linetype variable must outlive it.
  explicit PatternOff(std::int32_t& linetype) : m_linetype(linetype), m_saved(linetype) { linetype = 31; }
  ~PatternOff() { m_linetype = m_saved; }
  PatternOff(const PatternOff&) = delete;
  PatternOff& operator=(const PatternOff&) = delete;

private:
  std::int32_t& m_linetype;
  std::int32_t m_saved;
};

}  // namespace

void QeGiPlotGeneratorImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                     const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                     bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  // Only the number in m_style changes; the applier and m_adaptive stay set for the real style, so
  // putting the number back at the end of the scope is enough and setPlotStyle need not run again.
  const PatternOff off(m_style.linetype);
  // Text of a shape font is lines to plot; other text is the device's.
  if (style.styleFlags & QeGiTextStyle::kShxFont)
    QeGiGeometrySimplifier::textProc(position, direction, upVector, message, length, raw, style, extrusion);
  else
    destGeometry().textProc(position, direction, upVector, message, length, raw, style, extrusion);
}

// Returns false when the pattern was not applied; each caller then draws the curve unbroken
// itself, so the result must not be ignored. The tolerance is set on each call, as it depends on
// the deviation in force at that time.
bool QeGiPlotGeneratorImpl::applyPattern(const QeGeCurve3d& curve, QeGiLinetypeApplier::SegTaker& taker,
                                         std::int32_t closure) {
  m_applier->setTolerance(deviation(kCurveDeviation, QeGePoint3d(0, 0, 0)));
  return m_applier->apply(curve, taker, closure);
}

void QeGiPlotGeneratorImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) return;
  // A line without a pattern, or a single point, has nothing to cut into dashes. drawWideLine also
  // covers the thin case, so the width need not be tested here.
  if (!plotLinetype() || count < 2) {
    drawWideLine(count, points, false, static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineJoinStyle));
    return;
  }
  if (m_adaptive) {
    adaptivePolyline(count, points);
    return;
  }
  m_outline.assign(points, points + count);
  const QeGePolyline3d curve(count, m_outline.data());
  if (!wide()) {
    SegTaker taker(*this, curve);
    if (!applyPattern(curve, taker, QeGiLinetypeApplier::kClosed))
      destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
    return;
  }
  WideSegTaker taker(*this, curve);
  if (!applyPattern(curve, taker, QeGiLinetypeApplier::kClosed))
    drawWideLine(count, points, false, static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineJoinStyle));
  else
    taker.finish(true, true);
}

// Runs the pattern afresh on every segment, so that corners fall at the start of a repetition.
// With a pattern length of 25 and a scale of 2, a segment of 30 is shorter than the 50 of one
// repetition; the scale drops to 30 / 25, less 1e-10 so that rounding cannot make the repetition
// longer than the segment. Longer segments keep the scale of the style.
void QeGiPlotGeneratorImpl::adaptivePolyline(std::int32_t n, const QeGePoint3d* p) {
  const bool closed = samePoint2d(p[0], p[n - 1]) && std::fabs(p[0].z - p[n - 1].z) <= QeGeContext::gTol.equalPoint();
  const double pattern = qegiPlotStyleLinetype(m_style.linetype).patternLength();
  const double scale = m_applier->scale();
  const double h = halfWidth();
  for (std::int32_t i = 1; i < n; ++i) {
    const QeGePoint3d segment[2] = {p[i - 1], p[i]};
    const QeGePolyline3d curve(2, segment);
    const double length = p[i - 1].distanceTo(p[i]);
    // Puts the style's scale back at the end of each pass, also on continue or when drawing
    // throws. Otherwise one short segment would shrink the pattern of all that follow.
    struct Restore {
      QeGiLinetypeApplier& applier;
      double scale;
      ~Restore() { applier.setScale(scale); }
    } restore{*m_applier, scale};
    // One repetition fills a segment shorter than the scaled pattern.
    if (length <= pattern * scale && pattern > 0.0) m_applier->setScale(length / pattern - 1e-10);
    if (!wide()) {
      SegTaker taker(*this, curve);
      if (!applyPattern(curve, taker, QeGiLinetypeApplier::kOpen))
        destGeometry().polylineProc(2, segment, nullptr, nullptr, -1);
      continue;
    }
    if (closed || i > 1) {
      // On a closed line the first segment joins the last one. Its end p[n - 1] repeats p[0], so
      // the point before is p[n - 2]: with five points for a square, p[3].
      const QeGePoint3d& before = i > 1 ? p[i - 2] : p[n - 2];
      const QeGeVector3d d1 = flat(p[i - 1] - before), d2 = flat(p[i] - p[i - 1]);
      const double l1 = std::hypot(d1.x, d1.y), l2 = std::hypot(d2.x, d2.y);
      // A join is left out when either segment is shorter than half the width, as in drawWideLine.
      // It is drawn here because each segment is a line of its own to the applier and no other
      // code sees the corner.
      if (l1 > 0.0 && l2 > 0.0 && l1 >= h && l2 >= h) {
        const QeGeVector3d u1 = unit2d(d1, 1e-300), u2 = unit2d(d2, 1e-300);
        m_polygon.clear();
        makeJoin(p[i - 1], p[i], static_cast<std::int16_t>(m_style.lineJoinStyle), QeGeVector3d(-u1.y, u1.x, 0) * h,
                 QeGeVector3d(-u2.y, u2.x, 0) * h, m_polygon);
        sendPolygon(m_polygon);
      }
    }
    // Only the free ends of an open line get the style's cap; ends at inner corners stay bare,
    // since the join covers them.
    const bool first = i == 1 && !closed, last = i == n - 1 && !closed;
    const std::int16_t cap = static_cast<std::int16_t>(m_style.lineEndStyle), none = kQeGiCapNone;
    WideSegTaker taker(*this, curve);
    if (!applyPattern(curve, taker, QeGiLinetypeApplier::kOpen))
      drawWideLine(2, segment, false, first ? cap : none, last ? cap : none,
                   static_cast<std::int16_t>(m_style.lineJoinStyle));
    else
      taker.finish(first, last);
  }
}

void QeGiPlotGeneratorImpl::polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal) {
  if (count <= 0 || !points) return;
  if (count < 3) {
    polylineOut(count, points);
    return;
  }
  // The hatch is tested before the fill type, so a hatch style wins even where the traits ask for
  // a solid fill.
  if (m_style.fillStyle >= 65 && m_style.fillStyle <= 72) {
    hatchPolygon(count, points);
    return;
  }
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  if (context && context->effectiveTraits().fillType == kQeGiFillAlways) {
    destGeometry().polygonProc(count, points, normal, nullptr);
    return;
  }
  if (points[count - 1].isEqualTo(points[0])) {
    QeGiGeometrySimplifier::polygonOut(count, points, normal);
    return;
  }
  m_outline.assign(points, points + count);
  m_outline.push_back(points[0]);
  // A copy of its own, which later calls that refill m_outline cannot change.
  const std::vector<QeGePoint3d> outline = m_outline;
  const std::int32_t n = static_cast<std::int32_t>(outline.size());
  if (!plotLinetype()) {
    drawWideLine(n, outline.data(), true, kQeGiCapRound, kQeGiCapRound, kQeGiJoinRound);
  } else if (m_adaptive) {
    polylineOut(n, outline.data());
  } else {
    const QeGePolyline3d curve(n, outline.data());
    if (wide()) {
      OutlineSegTaker taker(*this, curve);
      if (!applyPattern(curve, taker, QeGiLinetypeApplier::kClosed))
        drawWideLine(count, points, true, static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineEndStyle), static_cast<std::int16_t>(m_style.lineJoinStyle));
    } else {
      SegTaker taker(*this, curve);
      if (!applyPattern(curve, taker, QeGiLinetypeApplier::kClosed))
        destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
    }
  }
}

void QeGiPlotGeneratorImpl::hatchPolygon(std::int32_t count, const QeGePoint3d* points) {
  std::int32_t n = count;
  // A repeated closing point is dropped, because the loop below already joins the last point to
  // the first with % n and would otherwise add an edge of no length.
  if (n > 1 && samePoint2d(points[n - 1], points[0])) --n;
  QeGeLineSeg2dArray segments;
  QeGeIntArray loopIndex, loopFlags;
  for (std::int32_t i = 0; i < n; ++i) {
    const QeGePoint3d& a = points[i];
    const QeGePoint3d& b = points[(i + 1) % n];
    segments.append(QeGeLineSeg2d(QeGePoint2d(a.x, a.y), QeGePoint2d(b.x, b.y)));
    loopIndex.append(0);
  }
  loopFlags.append(QeGeHatchLoop::kOuterMost);
  DashTaker taker(*this);
  qeGeGenerateHatchStrokes(fillPattern(m_style.fillStyle), segments, loopIndex, loopFlags,
                           QeGeTolerance(0.00001, 0.00001), 0, 1000000, taker);
}

// ---------------------------------------------------------------------------
// Wide lines

void QeGiPlotGeneratorImpl::sampleArc(const QeGePoint3d& center, const QeGeVector3d& reference, double sweep,
                                      std::vector<QeGePoint3d>& out) const {
  const double radius = std::hypot(reference.x, reference.y);
  const double dev = deviation(kCircleDeviation, center);
  double step = kPi / 4;
  // The angle whose chord strays from the arc by exactly dev, but at most an eighth of a circle.
  // For radius 10 and dev 0.1 it is 2 * acos(0.99), about 0.283, so a full circle gets 23 steps.
  // The test keeps acos within its range; a zero or too large deviation leaves the eighth.
  if (dev > 0.0 && dev < radius) step = std::min(step, 2.0 * std::acos(1.0 - dev / radius));
  // A bound on the points of one circle, whatever the deviation.
  step = std::max(step, 2 * kPi / 256);
  const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
  // Both ends are included, giving n + 1 points, and a full circle repeats its first point. The
  // sign of the sweep sets the direction.
  for (int i = 0; i <= n; ++i) out.push_back(center + rotated(reference, sweep * i / n));
}

// Builds the outline of a cap at p[0] or at the last point. u points outwards, away from the line,
// and is taken from the nearest pair of points that differ in the plane, so repeated points at an
// end do no harm. If all coincide there is no direction and out stays empty, except for a circle
// cap, which needs none.
void QeGiPlotGeneratorImpl::makeCap(std::int32_t count, const QeGePoint3d* p, std::int32_t end, std::int16_t cap,
                                    std::vector<QeGePoint3d>& out) const {
  out.clear();
  const double h = halfWidth();
  const QeGePoint3d& P = p[end];
  if (cap == kQeGiCapCircle) {
    sampleArc(P, QeGeVector3d(h, 0, 0), 2 * kPi, out);
    return;
  }
  QeGeVector3d u(0, 0, 0);
  const double tolerance = QeGeContext::gTol.equalPoint();
  if (end == 0) {
    for (std::int32_t k = 0; k + 1 < count && u.isZeroLength(); ++k)
      if (!samePoint2d(p[k], p[k + 1])) u = unit2d(p[k] - p[k + 1], tolerance);
  } else {
    for (std::int32_t k = end; k > 0 && u.isZeroLength(); --k)
      if (!samePoint2d(p[k], p[k - 1])) u = unit2d(p[k] - p[k - 1], tolerance);
  }
  if (u.isZeroLength()) return;
  const QeGeVector3d e = u * h;
  const QeGeVector3d side(-e.y, e.x, 0.0);
  if (cap == kQeGiCapSquare) {
    out = {P + side, P + side + e, P - side + e, P - side};
  } else if (cap == kQeGiCapTriangle) {
    out = {P + side, P + e, P - side};
  } else {
    // Starting at -side and turning half a circle counterclockwise passes through P + e, so the
    // bulge faces away from the line.
    sampleArc(P, -side, kPi, out);
  }
}

// Fills the wedge on the outer side of the corner at v. q1 and q2 are the left-hand perpendiculars
// of the two segments, each as long as half the width; next is the end of the second segment and
// matters only for a mitre. Segments in line give an empty out.
void QeGiPlotGeneratorImpl::makeJoin(const QeGePoint3d& v, const QeGePoint3d& next, std::int16_t join,
                                     const QeGeVector3d& q1, const QeGeVector3d& q2,
                                     std::vector<QeGePoint3d>& out) const {
  out.clear();
  const double h = halfWidth();
  if (join == kQeGiJoinCircle) {
    sampleArc(v, QeGeVector3d(h, 0, 0), 2 * kPi, out);
    return;
  }
  const double cross = q1.x * q2.y - q1.y * q2.x;
  const double dot = q1.x * q2.x + q1.y * q2.y;
  const double a = std::atan2(cross, dot);
  if (std::fabs(a) <= kTol) return;
  double s = 1.0, full = a;
  // A positive angle is a left turn, whose open wedge lies on the right, so both perpendiculars
  // are flipped. The angle becomes a - 2 * pi for the same reason: half of it turns q1 by a / 2 -
  // pi, onto the bisector of the outer side. For a right turn the left side is already the outer
  // one.
  if (a >= -kTol) {
    s = -1.0;
    full = a - 2 * kPi;
  }
  const QeGeVector3d s1 = q1 * s, s2 = q2 * s;
  if (join == kQeGiJoinRound) {
    sampleArc(v, s1, a, out);
    out.push_back(v);
    return;
  }
  if (join == kQeGiJoinBevel) {
    out = {v, v + s1, v + s2};
    return;
  }
  QeGeVector3d m = rotated(q1, full / 2.0);
  if (join == kQeGiJoinMitre) {
    const QeGeVector3d t = m * (1.0 / h);
    const QeGeVector3d d = unit2d(next - v, QeGeContext::gTol.equalVector());
    // c is the cosine of half the turn, and dividing by it moves the point out to where the two
    // outer edges meet. A right-angled turn has c about 0.707, so the tip lies 1.414 half widths
    // from v. Joins that reach the last line without this step keep their tip at one half width.
    const double c = std::fabs(t.x * d.y - t.y * d.x);
    if (c > kTol) m = m * (1.0 / c);
    // Nearly reversing segments would throw the mitre point far out.
    if (std::hypot(m.x, m.y) > kMitreLimit * h) {
      out = {v, v + s1, v + s2};
      return;
    }
  }
  out = {v, v + s1, v + m, v + s2};
}

void QeGiPlotGeneratorImpl::drawWideDot(const QeGePoint3d& point, std::int16_t cap, std::int16_t join) {
  const double w = m_deviceWidth, h = halfWidth();
  // A boxed dot is an upright bar instead of a disc: one device unit wide without a cap, as wide
  // as it is tall with a square cap. The bar does not turn with the line's direction.
  const bool boxed = join != 3 && plotLinetype() && (cap == kQeGiCapNone || cap == kQeGiCapSquare);
  if (m_callback) {
    if (boxed) {
      const QeGePoint3d line[2] = {point - QeGeVector3d(0, h, 0), point + QeGeVector3d(0, h, 0)};
      // A callback that returns false has not drawn the dot, and the polygon below takes over.
      if (m_callback->renderWideLine(line, 2, kQeGiCapNone, join, cap == kQeGiCapNone ? 1.0 : w)) return;
    } else if (m_callback->renderWideLine(&point, 1, kQeGiCapRound, join, w)) {
      return;
    }
  }
  m_polygon.clear();
  if (boxed) {
    const double half = cap == kQeGiCapNone ? 0.5 : h;
    m_polygon = {point + QeGeVector3d(-half, h, 0), point + QeGeVector3d(half, h, 0),
                 point + QeGeVector3d(half, -h, 0), point + QeGeVector3d(-half, -h, 0)};
  } else {
    sampleArc(point, QeGeVector3d(h, 0, 0), 2 * kPi, m_polygon);
  }
  sendPolygon(m_polygon);
}

void QeGiPlotGeneratorImpl::drawWideLine(std::int32_t n, const QeGePoint3d* p, bool closed, std::int16_t startCap,
                                         std::int16_t endCap, std::int16_t join) {
  if (n <= 0 || !p) return;
  if (!wide()) {
    destGeometry().polylineProc(n, p, nullptr, nullptr, -1);
    return;
  }
  if (n == 1) {
    drawWideDot(p[0], kQeGiCapSquare, join);
    return;
  }
  // The callback gets only plain lines with the same cap at both ends, as it takes a single cap.
  // Dashes do not get this far, because a plot linetype is in force while they are drawn; they are
  // always built from polygons here.
  if (m_callback && !plotLinetype() && static_cast<std::int16_t>(m_style.lineEndStyle) != 3 && static_cast<std::int16_t>(m_style.lineJoinStyle) != 3 && startCap == endCap &&
      m_callback->renderWideLine(p, n, startCap, join, m_deviceWidth))
    return;
  const double h = halfWidth();
  std::vector<QeGePoint3d> piece;
  if (!closed && startCap != kQeGiCapNone) {
    makeCap(n, p, 0, startCap, piece);
    sendPolygon(piece);
  }
  // The previous and the first drawn segment: perpendicular and length.
  QeGeVector3d prevV, firstV;
  // A length of 0 means that no segment has been drawn yet; the loop and the closing join both
  // rely on that.
  double prevL = 0.0, firstL = 0.0;
  QeGePoint3d firstB;
  const bool addClosing = closed && !samePoint2d(p[n - 1], p[0]);
  // A ring whose end does not repeat its start gets one segment more, for which p[i % n] wraps
  // round: four corners of a square give four segments, the last from p[3] to p[0]. Five points
  // with the start repeated also give four.
  const std::int32_t segments = n - 1 + (addClosing ? 1 : 0);
  for (std::int32_t i = 1; i <= segments; ++i) {
    const QeGePoint3d& a = p[i - 1];
    const QeGePoint3d& b = p[i % n];
    const QeGeVector3d d = b - a;
    const double length = std::hypot(d.x, d.y);
    // Skipped before it is divided by, and without touching prevV, so the next real segment still
    // joins the last one drawn.
    if (length <= 1e-300) continue;
    const QeGeVector3d v = QeGeVector3d(-d.y / length, d.x / length, 0.0) * h;
    const QeGePoint3d quad[4] = {a - v, b - v, b + v, a + v};
    destGeometry().polygonProc(4, quad);
    // Where a segment is shorter than half the width, the wedge would reach past its far end, so
    // no join is drawn.
    if (prevL > 0.0 && h <= prevL && h <= length) {
      makeJoin(a, b, join, prevV, v, piece);
      sendPolygon(piece);
    }
    if (firstL == 0.0) {
      firstV = v;
      firstL = length;
      firstB = b;
    }
    prevV = v;
    prevL = length;
  }
  // A closed line turns from its last segment into its first.
  if (closed && firstL > 0.0 && prevL > 0.0 && h <= prevL && h <= firstL && segments > 1) {
    makeJoin(p[0], firstB, join, prevV, firstV, piece);
    sendPolygon(piece);
  }
  if (!closed && endCap != kQeGiCapNone) {
    // Drawn last and measured from p[n - 1] backwards; a closed line has no free ends and gets
    // neither cap.
    makeCap(n, p, n - 1, endCap, piece);
    sendPolygon(piece);
  }
}
