// The hatch in DWG and DXF: its field lists, and the loop and edge records
// that the lists, the older files' round trip and the scale data share.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/hatch/QeDbHatchGradientFields.h"
#include "database/entities/hatch/QeDbHatchKinds.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/curves/QeGe_NurbCurve2dImpl.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Takes a const object yet hands back a writable implementation, so the read and write hooks share
// it. The cast is unchecked: the object has to be a hatch, which holds because only the hatch's
// own field lists use these hooks.
QeDbHatchImpl* hatchOf(const QeDbObject* o) { return static_cast<const QeDbHatch*>(o)->hatchImpl(); }

// Filers that only carry references (cloning and id translation).
bool idOnly(const QeDbFiler* f) {
  const int type = f->filerType();
  return type == 4 || type == 7 || type == 8;
}

// A count read from DWG data, bounded by the bits left (each element takes
// at least `bits`); unknown room bounds nothing, as growth follows the data.
int dwgCount(QeDbDwgFiler* filer, std::int64_t count, int bits) {
  // Anything past 31 bits would not survive the cast to int on return, and a negative count would
  // turn into a huge size at the first reserve.
  if (count < 0 || count > 0x7FFFFFFF) throw QeError(eQeEndOfFile);
  const std::int64_t left = filer->bytesRemaining();
  // Dividing the room, not multiplying the count, gives the largest count that fits. With 100
  // bytes left and 128-bit points the limit is 800 / 128 = 6, so a count of 10 throws before
  // anything is read or reserved.
  if (left >= 0 && bits > 0 && count > left * 8 / bits) throw QeError(eQeEndOfFile);
  return static_cast<int>(count);
}

// The same for DXF groups (each at least three bytes): a count the rest of
// the file cannot hold is a bad record of this hatch.
int dxfCount(QeDbDxfFiler* filer, std::int64_t count) {
  if (count < 0 || count > 0x7FFFFFFF) throw QeError(eQeInvalidGroupCode);
  const std::int64_t left = filer->bytesRemaining();
  // The bound is coarse but cheap: with 300 bytes left, a count of 101 is refused. A negative
  // answer means the length is unknown, and then only the range test above applies.
  if (left >= 0 && count > left / 3) throw QeError(eQeInvalidGroupCode);
  return static_cast<int>(count);
}

// Caps the first allocation. A count of 1000000 from a filer that cannot tell its length reserves
// 4096 places, and the vector grows only as elements really arrive.
std::size_t reserveFor(int count) { return static_cast<std::size_t>(std::min(count, 4096)); }

// The next group must carry `code`.
void expect(QeDbDxfFiler* filer, int code) {
  // Takes the group code only and leaves its value for the rd call that follows. The end is tested
  // first, so a truncated record throws here instead of asking for another item.
  if (filer->atEOF() || filer->nextItem() != code) throw QeError(eQeInvalidGroupCode);
}

// Whether the next group carries `code` (consumed when it does).
bool nextIs(QeDbDxfFiler* filer, int code) {
  if (filer->atEOF()) return false;
  if (filer->nextItem() == code) return true;
  // The unmatched group goes back whole, so whoever reads next, such as the field walk, sees it as
  // if it had not been touched.
  filer->pushBackItem();
  return false;
}

// Within pi of the reference; 0 and a full turn exactly at the ends.
double nearTurn(double value, double reference) {
  // Snapping both ends keeps a full ellipse full. The sine of a computed two pi is a tiny nonzero
  // number, so without this the end would come back slightly off the full turn after each
  // conversion.
  if (std::fabs(reference) <= 1e-10) return 0.0;
  if (std::fabs(reference - kTwoPi) <= 1e-10) return kTwoPi;
  while (value - reference > std::numbers::pi) value -= kTwoPi;
  while (reference - value > std::numbers::pi) value += kTwoPi;
  // Callers pass an atan2 result, which has lost its turn, and the angle it came from. For
  // reference 4.712 and value -1.571 the gap is 6.283, so one turn is added and 4.712 returns.
  return value;
}

// The point at parameter p is (cos p, ratio * sin p) times the major radius, and this is its
// direction from the centre. For p = 0.785 and ratio 0.5 it is atan2(0.354, 0.707) = 0.464.
double ellipseParamToAngle(double p, double ratio) {
  return nearTurn(std::atan2(ratio * std::sin(p), std::cos(p)), p);
}

double ellipseAngleToParam(double a, double ratio) {
  return nearTurn(std::atan2(std::sin(a), ratio * std::cos(a)), a);
}

// Both writers take the ends through this pair. DWG files the values unchanged, while DXF first
// turns them into angles with ellipseParamToAngle.
double ellipseStart(const QeGeEllipArc2d& e) { return e.startAng(); }
double ellipseEnd(const QeGeEllipArc2d& e) { return e.endAng(); }

// Builds the arc from the filed form, where the major axis carries its radius as its length and
// the minor radius is only a ratio. With major (2, 0), ratio 0.5 and ccw set, the unit axes are
// (1, 0) and (0, 1) and the radii 2 and 1.
std::unique_ptr<QeGeEllipArc2d> makeEllipse(const QeGePoint2d& center, const QeGeVector2d& major, double ratio,
                                            double start, double end, bool ccw) {
  const double majorRadius = major.length();
  // Written as a negated comparison so that a NaN length fails too. The error is one that
  // droppable accepts, so a zero axis costs the loop this one edge and the division below cannot
  // hit zero.
  if (!(majorRadius > 1e-300)) throw QeError(eQeDegenerateGeometry);
  // The sense of travel is carried by the axes, not by a flag: the minor axis is the major turned
  // a quarter to the left for counterclockwise and to the right for clockwise.
  const QeGeVector2d minor = ccw ? QeGeVector2d(-major.y, major.x) : QeGeVector2d(major.y, -major.x);
  auto arc = std::make_unique<QeGeEllipArc2d>();
  arc->set(center, major / majorRadius, minor / majorRadius, majorRadius, majorRadius * ratio, start, end);
  return arc;
}

// Reaches the spline's implementation object, because the definition data is fetched from there.
// The cast is unchecked and relies on the parameter type.
const QeGe_NurbCurve2dImpl& nurbsOf(const QeGeNurbCurve2d& spline) {
  return *static_cast<const QeGe_NurbCurve2dImpl*>(QeGeEntity2d::getImpl(&spline));
}

// Carries a spline between the curve object and both file formats, in both directions, so DWG and
// DXF share one way of taking a spline apart and one way of building it.
struct SplineData {
  int degree = 0;
  bool rational = false;
  bool periodic = false;
  QeGeKnotVector knots{1e-9};
  QeGePoint2dArray points;
  // Runs parallel to the control points. The readers fill it only for a rational spline, and the
  // writers put 1.0 where an entry is absent.
  QeGeDoubleArray weights;
  // Decides how makeSpline builds the curve: one or more fit points select the fit-data form, none
  // the plain control-point form.
  QeGePoint2dArray fitPoints;
  // Both tangents are fetched, filed and used only when there are fit points.
  QeGeVector2d startTangent;
  QeGeVector2d endTangent;
};

SplineData splineData(const QeGeNurbCurve2d& spline) {
  SplineData d;
  nurbsOf(spline).getDefinitionData(d.degree, d.rational, d.periodic, d.knots, d.points, d.weights);
  double period = 0.0;
  // The curve's own answer replaces the periodic flag that the definition data gave. The period
  // length is needed for the call only.
  d.periodic = spline.isPeriodic(period);
  for (int i = 0; i < spline.numFitPoints(); ++i) {
    QeGePoint2d p;
    // A fit point that cannot be fetched is left out, which is why the writers count d.fitPoints
    // and do not ask the spline for its number again.
    if (spline.getFitPointAt(i, p)) d.fitPoints.append(p);
  }
  if (d.fitPoints.length() > 0) spline.getFitTangents(d.startTangent, d.endTangent);
  return d;
}

// The data is taken by non-const reference because the knot tolerance is set on it before the
// spline receives the knots.
std::unique_ptr<QeGeNurbCurve2d> makeSpline(SplineData& d) {
  auto spline = std::make_unique<QeGeNurbCurve2d>();
  d.knots.setTolerance(1e-9);
  if (d.fitPoints.length() > 0)
    spline->setWithFitData(d.degree, d.knots, d.points, d.weights, d.periodic, d.fitPoints, d.startTangent,
                           d.endTangent);
  else
    spline->set(d.degree, d.knots, d.points, d.weights, d.periodic);
  return spline;
}

// Only the bulges of vertices are filed: one past the last bends nothing.
bool hasBulges(const QeGeSegmentChain2d& polyline) {
  // Bulges up to 1e-10 count as straight: with 0 and 1e-12 the answer is false and no bulge is
  // filed for the whole polyline. A single larger one makes every vertex carry its own.
  const QeGeDoubleArray& bulges = polyline.bulges();
  const unsigned count = std::min(bulges.length(), polyline.vertices().length());
  for (unsigned i = 0; i < count; ++i)
    if (std::fabs(bulges[i]) > 1e-10) return true;
  return false;
}

// The bulge array may be shorter than the vertex array, and a vertex without an entry counts as
// the start of a straight segment.
double bulgeAt(const QeGeSegmentChain2d& polyline, unsigned i) {
  const QeGeDoubleArray& bulges = polyline.bulges();
  return i < bulges.length() ? bulges[i] : 0.0;
}

// Edges that fail with these are dropped; the rest of the loop stays.
bool droppable(const QeError& error) {
  // These codes say that an edge's geometry cannot be built, which shows up after its data has
  // been read. Others, such as end of file or a wrong group code, mean the position in the file
  // can no longer be relied on, so callers must pass them on.
  const int code = error.code();
  return code == eQeInvalidInput || code == eQeGeneralModelingFailure || code == eQeDegenerateGeometry;
}

}  // namespace

// ---------------------------------------------------------------------------
// DWG records

void qedbWriteHatchEdgeDwg(QeDbDwgFiler* f, const QeGeCurve2d& edge) {
  // The edge code both selects the record and vouches for the unchecked casts below: 1 is a line,
  // 2 a circular arc, 3 an elliptical arc, 4 a spline. The code itself is not written here; the
  // loop writer files it just before.
  switch (qedbHatchEdgeCode(edge)) {
    case 1: {
      const auto& line = static_cast<const QeGeLineSeg2d&>(edge);
      f->wrPoint2d(line.startPoint());
      f->wrPoint2d(line.endPoint());
      break;
    }
    case 2: {
      const auto& arc = static_cast<const QeGeCircArc2d&>(edge);
      f->wrPoint2d(arc.center());
      f->wrDouble(arc.radius());
      // Angles are measured from the X axis whatever reference direction the arc uses, because the
      // reader rebuilds the arc with the X axis as its reference.
      f->wrDouble(arc.startAngFromXAxis());
      f->wrDouble(arc.endAngFromXAxis());
      // The file holds a counterclockwise flag while the arc class works with clockwise, so it is
      // inverted here and again on reading.
      f->wrBool(!arc.isClockWise());
      break;
    }
    case 3: {
      const auto& arc = static_cast<const QeGeEllipArc2d&>(edge);
      f->wrPoint2d(arc.center());
      // Folding the radius into the axis vector saves a field: unit axis (0, 1) with radius 5 is
      // filed as (0, 5), and makeEllipse gets the 5 back as the vector's length.
      const QeGeVector2d major = arc.majorAxis() * arc.majorRadius();
      f->wrPoint2d(QeGePoint2d(major.x, major.y));
      f->wrDouble(arc.minorRadius() / arc.majorRadius());
      // DWG takes the ellipse's own values, without the conversion to angles that the DXF record
      // needs.
      f->wrDouble(ellipseStart(arc));
      f->wrDouble(ellipseEnd(arc));
      f->wrBool(!arc.isClockWise());
      break;
    }
    case 4: {
      const SplineData d = splineData(static_cast<const QeGeNurbCurve2d&>(edge));
      // Extended-data records use a 16-bit degree and carry no fit data. The reader makes the same
      // test, so both sides must change together or every later value is read from the wrong
      // place.
      const bool xdata = qedbIsHatchXDataFiler(f);
      if (xdata)
        f->wrInt16(static_cast<std::int16_t>(d.degree));
      else
        f->wrInt32(d.degree);
      f->wrBool(d.rational);
      f->wrBool(d.periodic);
      // Both counts come before either array; the reader needs them in that order to find where
      // the knots end and the points begin.
      f->wrInt32(d.knots.length());
      f->wrInt32(static_cast<std::int32_t>(d.points.length()));
      for (int i = 0; i < d.knots.length(); ++i) f->wrDouble(d.knots[i]);
      for (unsigned i = 0; i < d.points.length(); ++i) {
        f->wrPoint2d(d.points[i]);
        // Each weight directly follows its point. The 1.0 for an absent weight keeps the record at
        // the length the reader expects.
        if (d.rational) f->wrDouble(i < d.weights.length() ? d.weights[i] : 1.0);
      }
      if (!xdata && f->dwgVersion() > QeDbVersion::kAC1021) {
        // Written even when it is zero, since the reader of these releases takes a fit count
        // unconditionally.
        f->wrInt32(static_cast<std::int32_t>(d.fitPoints.length()));
        for (unsigned i = 0; i < d.fitPoints.length(); ++i) f->wrPoint2d(d.fitPoints[i]);
        // The tangents exist in the record only behind a nonzero count, as the reader's test of
        // the same count assumes.
        if (d.fitPoints.length() > 0) {
          f->wrPoint2d(QeGePoint2d(d.startTangent.x, d.startTangent.y));
          f->wrPoint2d(QeGePoint2d(d.endTangent.x, d.endTangent.y));
        }
      }
      break;
    }
    default: break;
  }
}

std::unique_ptr<QeGeCurve2d> qedbReadHatchEdgeDwg(QeDbDwgFiler* f, int code) {
  switch (code) {
    case 1: {
      // The points are read into named values first: C++ does not fix the order in which function
      // arguments are evaluated, and the reads must follow the file.
      const QeGePoint2d start = f->rdPoint2d();
      const QeGePoint2d end = f->rdPoint2d();
      return std::make_unique<QeGeLineSeg2d>(start, end);
    }
    case 2: {
      const QeGePoint2d center = f->rdPoint2d();
      const double radius = f->rdDouble();
      const double start = f->rdDouble();
      const double end = f->rdDouble();
      const bool ccw = f->rdBool();
      auto arc = std::make_unique<QeGeCircArc2d>();
      // The last argument asks for clockwise, hence the inverted flag. The X axis as reference
      // matches the way the angles were filed.
      arc->set(center, radius, start, end, QeGeVector2d::kXAxis, !ccw);
      return arc;
    }
    case 3: {
      const QeGePoint2d center = f->rdPoint2d();
      const QeGePoint2d major = f->rdPoint2d();
      const double ratio = f->rdDouble();
      const double start = f->rdDouble();
      const double end = f->rdDouble();
      const bool ccw = f->rdBool();
      // All six values have been read by now, so when makeEllipse throws, the filer already stands
      // at the next edge and the loop reader can carry on.
      return makeEllipse(center, QeGeVector2d(major.x, major.y), ratio, start, end, ccw);
    }
    case 4: {
      SplineData d;
      const bool xdata = qedbIsHatchXDataFiler(f);
      d.degree = xdata ? f->rdInt16() : f->rdInt32();
      d.rational = f->rdBool();
      d.periodic = f->rdBool();
      // Knots may be stored in as little as two bits, so only that much is assumed; a stricter
      // figure would refuse valid compact data.
      const int knots = dwgCount(f, f->rdInt32(), 2);
      // A point is two full 64-bit coordinates. The weight of a rational spline is left out of the
      // bound, which only makes it more lenient.
      const int points = dwgCount(f, f->rdInt32(), 128);
      for (int i = 0; i < knots; ++i) d.knots.append(f->rdDouble());
      for (int i = 0; i < points; ++i) {
        d.points.append(f->rdPoint2d());
        // Must stay inside the point loop, as points and weights alternate in the record.
        if (d.rational) d.weights.append(f->rdDouble());
      }
      if (!xdata && f->dwgVersion() > QeDbVersion::kAC1021) {
        const int fits = dwgCount(f, f->rdInt32(), 128);
        for (int i = 0; i < fits; ++i) d.fitPoints.append(f->rdPoint2d());
        if (fits > 0) {
          const QeGePoint2d s = f->rdPoint2d();
          const QeGePoint2d e = f->rdPoint2d();
          d.startTangent = QeGeVector2d(s.x, s.y);
          d.endTangent = QeGeVector2d(e.x, e.y);
        }
      }
      // The curve is built only after the record has been consumed to its end, so a failure in the
      // geometry does not disturb the reading of the edges that follow.
      return makeSpline(d);
    }
    // No data is read for an unknown code. That fits the writer's marker 255, which is filed with
    // nothing behind it.
    default: return nullptr;
  }
}

namespace {
// A null polyline is filed as a count of zero. The bulged argument must be the flag already
// written to the file, because that flag tells the reader whether a bulge follows each vertex.
void writeVerticesDwg(QeDbDwgFiler* f, const QeGeSegmentChain2d* polyline, bool bulged) {
  const unsigned n = polyline ? polyline->vertices().length() : 0;
  f->wrInt32(static_cast<std::int32_t>(n));
  for (unsigned i = 0; i < n; ++i) {
    f->wrPoint2d(polyline->vertices()[i]);
    if (bulged) f->wrDouble(bulgeAt(*polyline, i));
  }
}
}  // namespace

void qedbWriteHatchPolylineDwg(QeDbDwgFiler* f, const QeGeSegmentChain2d& polyline) {
  // Worked out once and used for both the flag and the vertices, so the two cannot disagree.
  const bool bulged = hasBulges(polyline);
  f->wrBool(bulged);
  // The closed flag as stored: loops keep no closing vertex.
  f->wrBool(polyline.isClosed());
  writeVerticesDwg(f, &polyline, bulged);
}

namespace {
// The counted vertices (each with its bulge when bulged) of a polyline.
std::unique_ptr<QeGeSegmentChain2d> readVerticesDwg(QeDbDwgFiler* f, bool bulged, bool closed) {
  // The bound covers the two coordinates only. A bulge is not counted, because it can take far
  // fewer bits than a full double.
  const int count = dwgCount(f, f->rdInt32(), 128);
  std::vector<QeGePoint2d> vertices;
  std::vector<double> bulges;
  vertices.reserve(reserveFor(count));
  for (int i = 0; i < count; ++i) {
    vertices.push_back(f->rdPoint2d());
    if (bulged) bulges.push_back(f->rdDouble());
  }
  // For a polyline without bulges the second vector is passed on empty, not filled with zeros.
  return qedbHatchPolyline(std::move(vertices), std::move(bulges), closed);
}
}  // namespace

std::unique_ptr<QeGeSegmentChain2d> qedbReadHatchPolylineDwg(QeDbDwgFiler* f) {
  // The flags are read into locals in the order they were written; the first one fixes the layout
  // of the vertices.
  const bool bulged = f->rdBool();
  const bool closed = f->rdBool();
  return readVerticesDwg(f, bulged, closed);
}

// Files the type and the geometry but not the source ids. The loops hook writes those right after,
// as it also has to do so without any geometry.
void qedbWriteHatchLoopDwg(QeDbDwgFiler* f, const QeDbHatchImpl::Loop& loop) {
  f->wrInt32(loop.loopType);
  if (loop.isPolyline()) {
    // A polyline loop that holds no polyline still needs a full record, so an empty one is filed:
    // two flags and a count of zero.
    if (loop.polyline)
      qedbWriteHatchPolylineDwg(f, *loop.polyline);
    else
      qedbWriteHatchPolylineDwg(f, QeGeSegmentChain2d());
    return;
  }
  // Null edges are included in this count, so each of them must leave its mark below. For a line,
  // a null and an arc the count is 3 and the codes are 1, 255 and 2; the reader keeps two edges.
  f->wrInt32(static_cast<std::int32_t>(loop.edges.size()));
  for (const auto& edge : loop.edges) {
    const int code = edge ? qedbHatchEdgeCode(*edge) : -1;
    f->wrUInt8(static_cast<std::uint8_t>(code < 0 ? 255 : code));
    // Only positive codes have a record behind them; the marker stands alone.
    if (code > 0) qedbWriteHatchEdgeDwg(f, *edge);
  }
}

// The counterpart of qedbWriteHatchLoopDwg. The source ids stay untouched here and are the
// caller's to read next.
void qedbReadHatchLoopDwg(QeDbDwgFiler* f, QeDbHatchImpl::Loop& loop) {
  loop.loopType = f->rdInt32();
  // Both shapes are emptied first, so that a loop object used again cannot keep edges beside a new
  // polyline or the other way round.
  loop.polyline.reset();
  loop.edges.clear();
  if (loop.isPolyline()) {
    loop.polyline = qedbReadHatchPolylineDwg(f);
    return;
  }
  // Each edge takes at least the eight bits of its code, which is all that a marker edge has.
  const int count = dwgCount(f, f->rdInt32(), 8);
  loop.edges.reserve(reserveFor(count));
  for (int i = 0; i < count; ++i) {
    const int code = f->rdUInt8();
    try {
      // A null result, from a code without a record, is passed over, so loops read from DWG hold
      // no null edges.
      if (std::unique_ptr<QeGeCurve2d> edge = qedbReadHatchEdgeDwg(f, code)) loop.edges.push_back(std::move(edge));
    } catch (const QeError& error) {
      // A dropped edge shortens the loop and nothing more: of 4 filed edges with one degenerate
      // ellipse, 3 remain, in their order.
      if (!droppable(error)) throw;
    }
  }
}

// ---------------------------------------------------------------------------
// DXF records

namespace {

void writeEdgeDxf(QeDbDxfFiler* f, const QeGeCurve2d& edge) {
  // Holds the same four shapes as the DWG record, but as numbered groups. The reader demands them
  // in exactly this order.
  switch (qedbHatchEdgeCode(edge)) {
    case 1: {
      const auto& line = static_cast<const QeGeLineSeg2d&>(edge);
      f->wrPoint2d(10, line.startPoint(), 16);
      f->wrPoint2d(11, line.endPoint(), 16);
      break;
    }
    case 2: {
      const auto& arc = static_cast<const QeGeCircArc2d&>(edge);
      f->wrPoint2d(10, arc.center(), 16);
      f->wrDouble(40, arc.radius(), 16);
      f->wrAngle(50, arc.startAngFromXAxis(), 16);
      f->wrAngle(51, arc.endAngFromXAxis(), 16);
      // Group 73 is 1 for counterclockwise and 0 for clockwise, the opposite of what isClockWise
      // returns.
      f->wrInt16(73, arc.isClockWise() ? 0 : 1);
      break;
    }
    case 3: {
      const auto& arc = static_cast<const QeGeEllipArc2d&>(edge);
      // Computed once, since the two angle conversions must use the very ratio that the file
      // states; the reader undoes them with that number.
      const double ratio = arc.minorRadius() / arc.majorRadius();
      f->wrPoint2d(10, arc.center(), 16);
      f->wrVector2d(11, arc.majorAxis() * arc.majorRadius(), 16);
      f->wrDouble(40, ratio, 16);
      // DXF states where the arc's ends are seen from the centre, not the ellipse parameter. With
      // ratio 0.5 a parameter of 45 degrees becomes an angle of about 26.57 degrees.
      f->wrAngle(50, ellipseParamToAngle(ellipseStart(arc), ratio), 16);
      f->wrAngle(51, ellipseParamToAngle(ellipseEnd(arc), ratio), 16);
      f->wrInt16(73, arc.isClockWise() ? 0 : 1);
      break;
    }
    case 4: {
      const SplineData d = splineData(static_cast<const QeGeNurbCurve2d&>(edge));
      f->wrInt32(94, d.degree);
      // Group 73 means rational here, direction in an arc and closed in a polyline. Only its place
      // in the record tells which, so these groups cannot be reordered or read by code alone.
      f->wrInt16(73, d.rational ? 1 : 0);
      f->wrInt16(74, d.periodic ? 1 : 0);
      f->wrInt32(95, d.knots.length());
      f->wrInt32(96, static_cast<std::int32_t>(d.points.length()));
      for (int i = 0; i < d.knots.length(); ++i) f->wrDouble(40, d.knots[i], 16);
      for (unsigned i = 0; i < d.points.length(); ++i) {
        f->wrPoint2d(10, d.points[i], 16);
        if (d.rational) f->wrDouble(42, i < d.weights.length() ? d.weights[i] : 1.0, 16);
      }
      if (f->dwgVersion() > QeDbVersion::kAC1021) {
        // The loop's source count uses group 97 too. Writing the fit count even when it is zero
        // keeps the reader from taking the source count for it after the last edge.
        f->wrInt32(97, static_cast<std::int32_t>(d.fitPoints.length()));
        if (d.fitPoints.length() > 0) {
          for (unsigned i = 0; i < d.fitPoints.length(); ++i) f->wrPoint2d(11, d.fitPoints[i], 16);
          f->wrVector2d(12, d.startTangent, 16);
          f->wrVector2d(13, d.endTangent, 16);
        }
      }
      break;
    }
    default: break;
  }
}

// This helper and the four after it pair the code check with the matching read. An absent or
// misplaced group throws eQeInvalidGroupCode, which droppable does not accept, so it ends the
// reading of the loop.
QeGePoint2d readPoint(QeDbDxfFiler* f, int code) {
  expect(f, code);
  return f->rdPoint2d();
}

double readReal(QeDbDxfFiler* f, int code) {
  expect(f, code);
  return f->rdDouble();
}

double readAngle(QeDbDxfFiler* f, int code) {
  expect(f, code);
  return f->rdAngle();
}

std::int16_t readShort(QeDbDxfFiler* f, int code) {
  expect(f, code);
  return f->rdInt16();
}

std::int32_t readLong(QeDbDxfFiler* f, int code) {
  expect(f, code);
  return f->rdInt32();
}

std::unique_ptr<QeGeCurve2d> readEdgeDxf(QeDbDxfFiler* f, int code) {
  switch (code) {
    case 1: {
      const QeGePoint2d start = readPoint(f, 10);
      const QeGePoint2d end = readPoint(f, 11);
      return std::make_unique<QeGeLineSeg2d>(start, end);
    }
    case 2: {
      const QeGePoint2d center = readPoint(f, 10);
      const double radius = readReal(f, 40);
      const double start = readAngle(f, 50);
      const double end = readAngle(f, 51);
      const bool ccw = readShort(f, 73) != 0;
      auto arc = std::make_unique<QeGeCircArc2d>();
      arc->set(center, radius, start, end, QeGeVector2d::kXAxis, !ccw);
      return arc;
    }
    case 3: {
      const QeGePoint2d center = readPoint(f, 10);
      const QeGePoint2d major = readPoint(f, 11);
      const double ratio = readReal(f, 40);
      const double start = readAngle(f, 50);
      const double end = readAngle(f, 51);
      const bool ccw = readShort(f, 73) != 0;
      // Undoes the writer's conversion, so the ratio must be read before this point. 26.57 degrees
      // with ratio 0.5 becomes the parameter 45 degrees again.
      return makeEllipse(center, QeGeVector2d(major.x, major.y), ratio, ellipseAngleToParam(start, ratio),
                         ellipseAngleToParam(end, ratio), ccw);
    }
    case 4: {
      SplineData d;
      d.degree = readLong(f, 94);
      d.rational = readShort(f, 73) != 0;
      d.periodic = readShort(f, 74) != 0;
      // Checked before any knot is read; the bound holds because each knot needs a group of its
      // own.
      const int knots = dxfCount(f, readLong(f, 95));
      const int points = dxfCount(f, readLong(f, 96));
      for (int i = 0; i < knots; ++i) d.knots.append(readReal(f, 40));
      for (int i = 0; i < points; ++i) {
        d.points.append(readPoint(f, 10));
        // A rational spline must have a group 42 right after every point; unlike a polyline's
        // bulge, a weight is not optional.
        if (d.rational) d.weights.append(readReal(f, 42));
      }
      // The version is tested first on purpose. In older files a 97 at this place is the loop's
      // source count, and taking it here would lose the source ids.
      if (f->dwgVersion() > QeDbVersion::kAC1021 && nextIs(f, 97)) {
        const int fits = dxfCount(f, f->rdInt32());
        for (int i = 0; i < fits; ++i) d.fitPoints.append(readPoint(f, 11));
        if (fits > 0) {
          // Either tangent may be absent; nextIs then puts the group back and the tangent keeps
          // its initial value.
          if (nextIs(f, 12)) d.startTangent = f->rdVector2d();
          if (nextIs(f, 13)) d.endTangent = f->rdVector2d();
        }
      }
      return makeSpline(d);
    }
    default: throw QeError(eQeInvalidGroupCode);
  }
}

}  // namespace

void qedbWriteHatchLoopDxf(QeDbDxfFiler* f, const QeDbHatchImpl::Loop& loop) {
  f->wrInt32(92, loop.loopType);
  qedbWriteHatchLoopGeometryDxf(f, loop);
  // The count is written for a loop without sources as well, which gives the reader a definite end
  // to the loop.
  f->wrInt32(97, static_cast<std::int32_t>(loop.sourceIds.size()));
  for (const QeDbObjectId& id : loop.sourceIds) f->wrObjectId(330, id);
}

// Writes only the part between the loop type and the source ids, so that callers with another
// frame around the geometry can use it alone.
void qedbWriteHatchLoopGeometryDxf(QeDbDxfFiler* f, const QeDbHatchImpl::Loop& loop) {
  if (loop.isPolyline()) {
    // Stands in for an absent polyline, so the flags and a count of zero are still written, as in
    // the DWG record.
    const QeGeSegmentChain2d empty;
    const QeGeSegmentChain2d& polyline = loop.polyline ? *loop.polyline : empty;
    const bool bulged = hasBulges(polyline);
    const QeGePoint2dArray& vertices = polyline.vertices();
    // In a polyline loop 72 is the bulge flag and appears once; in an edge loop it is the edge
    // type and comes before each edge. Likewise 93 counts vertices in the one and edges in the
    // other.
    f->wrInt16(72, bulged ? 1 : 0);
    f->wrInt16(73, polyline.isClosed() ? 1 : 0);
    f->wrInt32(93, static_cast<std::int32_t>(vertices.length()));
    for (unsigned i = 0; i < vertices.length(); ++i) {
      f->wrPoint2d(10, vertices[i], 16);
      if (bulged) f->wrDouble(42, bulgeAt(polyline, i), 16);
    }
  } else {
    f->wrInt32(93, static_cast<std::int32_t>(loop.edges.size()));
    for (const auto& edge : loop.edges) {
      const int code = edge ? qedbHatchEdgeCode(*edge) : -1;
      f->wrInt16(72, static_cast<std::int16_t>(code));
      if (code > 0) writeEdgeDxf(f, *edge);
    }
  }
}

// The caller has already taken group code 92, so the first read is its value. The type has to be
// in place before the geometry is read, because it decides between polyline and edges.
void qedbReadHatchLoopDxf(QeDbDxfFiler* f, QeDbHatchImpl::Loop& loop) {
  loop.loopType = f->rdInt32();
  qedbReadHatchLoopGeometryDxf(f, loop);
  // Without a source count the loop simply has no sources, since the geometry reader has emptied
  // the list. The group that was looked at goes back for the caller.
  if (!nextIs(f, 97)) return;
  const int sources = dxfCount(f, f->rdInt32());
  loop.sourceIds.reserve(reserveFor(sources));
  for (int i = 0; i < sources; ++i) {
    // The number of ids must match the count exactly; a shorter list throws at the first group
    // that is not a 330.
    expect(f, 330);
    loop.sourceIds.push_back(f->rdObjectId());
  }
}

void qedbReadHatchLoopGeometryDxf(QeDbDxfFiler* f, QeDbHatchImpl::Loop& loop) {
  loop.polyline.reset();
  loop.edges.clear();
  // Clearing the ids here means the geometry must be read before them. Reading in the other order
  // would wipe ids just loaded.
  loop.sourceIds.clear();
  if (loop.isPolyline()) {
    // Only the value 1 turns bulges on, while any nonzero closed flag counts as closed.
    const bool bulged = readShort(f, 72) == 1;
    const bool closed = readShort(f, 73) != 0;
    const int count = dxfCount(f, readLong(f, 93));
    std::vector<QeGePoint2d> vertices;
    std::vector<double> bulges;
    vertices.reserve(reserveFor(count));
    for (int i = 0; i < count; ++i) {
      vertices.push_back(readPoint(f, 10));
      // Writers leave out a zero bulge now and then.
      if (bulged) bulges.push_back(nextIs(f, 42) ? f->rdDouble() : 0.0);
    }
    loop.polyline = qedbHatchPolyline(std::move(vertices), std::move(bulges), closed);
  } else {
    // This is the number of edges filed. Dropped ones still use up a turn, so the loop may end up
    // with fewer.
    const int count = dxfCount(f, readLong(f, 93));
    loop.edges.reserve(reserveFor(count));
    for (int i = 0; i < count; ++i) {
      const int code = readShort(f, 72);
      try {
        loop.edges.push_back(readEdgeDxf(f, code));
      } catch (const QeError& error) {
        // readEdgeDxf builds its curve after taking all the groups of the edge, so skipping a
        // degenerate one leaves the next 72 in place.
        if (!droppable(error)) throw;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEHT_MEMBER(member) QEFW_MEMBER(QeDbHatch, hatchImpl, member)

// Used on the steps of the DWG list that carry plain values. The loops hook is left without it, as
// it makes the distinction itself.
const QeDbFieldBand kNotIdOnly{"not id-only", [](const QeDbFiler* f) { return !idOnly(f); }};

// Links the "solid" switch step of the DWG list with the steps marked unless, which are passed
// over when the hatch is solid.
constexpr std::uint32_t kSolidSwitch = 1;

// Each loop, then its sources; id-only filers carry the sources alone.
const QeDbFieldHook kLoopsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbHatchImpl* h = hatchOf(o);
      auto readSources = [f](QeDbHatchImpl::Loop& loop) {
        // A reference is assumed to take only one bit, the weakest bound that still stops an
        // absurd count.
        const int n = dwgCount(f, f->rdInt32(), 1);
        loop.sourceIds.clear();
        loop.sourceIds.reserve(reserveFor(n));
        for (int i = 0; i < n; ++i) loop.sourceIds.push_back(f->rdSoftPointerId());
      };
      if (idOnly(f)) {
        // No loop count is filed in this mode, so ids are matched to loops by position. The hatch
        // must already hold as many loops as the one that wrote the data.
        for (QeDbHatchImpl::Loop& loop : h->m_loops) readSources(loop);
        return;
      }
      const int count = dwgCount(f, f->rdInt32(), 32);
      // Only a full read replaces the loops; the id-only path above needs them to stay.
      h->m_loops.clear();
      h->m_loops.reserve(reserveFor(count));
      for (int i = 0; i < count; ++i) {
        QeDbHatchImpl::Loop loop;
        qedbReadHatchLoopDwg(f, loop);
        readSources(loop);
        h->m_loops.push_back(std::move(loop));
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbHatchImpl* h = hatchOf(o);
      // The conditions in this function mirror those of the read side: without geometry there is
      // no loop count either, just a source list per loop.
      if (!idOnly(f)) f->wrInt32(static_cast<std::int32_t>(h->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
        if (!idOnly(f)) qedbWriteHatchLoopDwg(f, loop);
        f->wrInt32(static_cast<std::int32_t>(loop.sourceIds.size()));
        for (const QeDbObjectId& id : loop.sourceIds) f->wrSoftPointerId(id);
      }
    }};

// The index comes from the walk over the counted list and is not checked. resizePatternLines has
// to run before any step uses it.
QeHatchPatternLine& lineAt(const QeDbObject* o, int i) {
  return hatchOf(o)->m_patternLines[static_cast<std::size_t>(i)];
}

const QeDbFieldHook kDashesHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      std::vector<double>& dashes = lineAt(o, walk.index).dashes;
      // The count is 16 bits without a sign. 40000 dashes come back from the signed read as
      // -25536, and the cast restores 40000.
      const int n = dwgCount(f, static_cast<std::uint16_t>(f->rdInt16()), 2);
      dashes.clear();
      dashes.reserve(reserveFor(n));
      for (int i = 0; i < n; ++i) dashes.push_back(f->rdDouble());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      const std::vector<double>& dashes = lineAt(o, walk.index).dashes;
      f->wrInt16(static_cast<std::int16_t>(dashes.size()));
      for (double d : dashes) f->wrDouble(d);
    }};

// Run once for each pattern line, in this order, which is the layout of the record. The -1 stands
// in the place of a group code, as DXF handles pattern lines by other means.
const QeDbFieldStep kPatternLineSteps[] = {
    qefw::value("line angle", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                qefw::ref([](const QeDbObject* o, int i) { return &lineAt(o, i).lineAngle; })),
    qefw::value("base x", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                qefw::ref([](const QeDbObject* o, int i) { return &lineAt(o, i).basePoint.x; })),
    qefw::value("base y", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                qefw::ref([](const QeDbObject* o, int i) { return &lineAt(o, i).basePoint.y; })),
    qefw::value("offset x", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                qefw::ref([](const QeDbObject* o, int i) { return &lineAt(o, i).patternOffset.x; })),
    qefw::value("offset y", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                qefw::ref([](const QeDbObject* o, int i) { return &lineAt(o, i).patternOffset.y; })),
    qefw::hook("dashes", kDashesHook),
};
const QeDbFieldStepList kPatternLineList{"pattern line", kPatternLineSteps};

int patternLineCount(const QeDbObject* o) { return static_cast<int>(hatchOf(o)->m_patternLines.size()); }
// Replaces all lines by n blank ones instead of resizing, so no value of an earlier line shines
// through. The steps then fill them by index.
void resizePatternLines(QeDbObject* o, int n) { hatchOf(o)->m_patternLines.assign(static_cast<std::size_t>(n), {}); }

const QeDbFieldHook kPixelSizeHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbHatchImpl* h = hatchOf(o);
      // Whether the value is in the file depends on the loops, so this step must come after them.
      // With no derived loop nothing is read and the member keeps its value.
      if (h->hasDerivedLoop()) h->m_pixelSize = f->rdDouble();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbHatchImpl* h = hatchOf(o);
      if (h->hasDerivedLoop()) f->wrDouble(h->m_pixelSize);
    }};

const QeDbFieldStep kSeedSteps[] = {
    qefw::value("seed point", QeDbFieldType::kPoint2d, QeDwgKind::k2RD, -1,
                qefw::ref([](const QeDbObject* o, int i) {
                  return &hatchOf(o)->m_seedPoints[static_cast<std::size_t>(i)];
                })),
};
const QeDbFieldStepList kSeedList{"seed point", kSeedSteps};

int seedCount(const QeDbObject* o) { return static_cast<int>(hatchOf(o)->m_seedPoints.size()); }
// Like resizePatternLines, drops the old points and makes blank ones for the seed step to fill.
void resizeSeeds(QeDbObject* o, int n) { hatchOf(o)->m_seedPoints.assign(static_cast<std::size_t>(n), {}); }

void finishRead(QeDbObject* o, QeAuditInfo* audit) {
  QeDbHatchImpl* h = hatchOf(o);
  // An associative hatch is given one seed at the origin when the file has none, so its seed list
  // is not empty after a read in either format.
  if (h->m_associative && h->m_seedPoints.empty()) h->m_seedPoints.emplace_back(0.0, 0.0);
  h->checkGradientFlags(o, audit);
}

// Cached strokes belong to the old data, so they go before the first field changes.
const QeDbFieldHook kDwgStartHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { hatchOf(o)->resetStrokeCache(); }};
const QeDbFieldHook kDwgFinishHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  // Id-only filers bring in no seeds or pattern fields, so there is nothing to complete. A DWG
  // read has no audit to report to, hence the null.
  if (!idOnly(f)) finishRead(o, nullptr);
}};

// ---- DXF

// A solid fill is written by the name "SOLID".
struct PatternName {
  using Member = QeString;
  static constexpr const char* kName = "pattern name";
  static void dxfIn(QeString& name, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    name = f->rdStringValue();
  }
  static void dxfOut(const QeString& name, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // Only the written text changes; the stored pattern name stays as it is and is written again
    // once the hatch is no longer solid.
    f->wrName(s.dxf, hatchOf(w.object)->m_solidFill ? QeString(u"SOLID") : name);
  }
};

// The loop count (91) makes room (bounded by the data left); each loop
// comes whole from its type group (92) on.
struct Loops {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "hatch loops";
  // Makes the walk bring group 92 to this field as well as its main code 91.
  static constexpr int kMoreCodes[] = {92};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeDbHatchImpl* h = hatchOf(w.object);
    if (code == s.dxf) {
      // The count is a hint for the allocation only. If 91 says 5 and three groups 92 follow, the
      // hatch has three loops.
      h->m_loops.reserve(reserveFor(dxfCount(f, f->rdInt32())));
      return;
    }
    QeDbHatchImpl::Loop loop;
    // Takes everything up to the end of the source ids at once, so the loop's inner groups do not
    // reach the other steps that use codes such as 73 or 10.
    qedbReadHatchLoopDxf(f, loop);
    h->m_loops.push_back(std::move(loop));
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbHatchImpl* h = hatchOf(w.object);
    f->wrInt32(s.dxf, static_cast<std::int32_t>(h->m_loops.size()));
    for (const QeDbHatchImpl::Loop& loop : h->m_loops) qedbWriteHatchLoopDxf(f, loop);
  }
};

const QeDbFieldHook kPatternOutHook{
    nullptr, nullptr, nullptr,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbHatchImpl* h = hatchOf(o);
      // A solid hatch has no angle, scale, double flag or lines in the file. This hook only
      // writes; on reading, the angle, scale and double flag arrive through read-only steps of
      // their own.
      if (!h->m_solidFill) {
        f->wrAngle(52, h->m_patternAngle);
        f->wrDouble(41, h->m_patternScale);
        f->wrInt16(77, h->m_patternDouble ? 1 : 0);
        qedbWriteHatchPatternLinesDxf(f, h->m_patternLines);
      }
      // Stands outside the solid test: a derived loop calls for the pixel size with either kind of
      // fill.
      if (h->hasDerivedLoop()) f->wrDouble(47, h->m_pixelSize);
    }};

// The gradient's groups (450 to 470); files of release 2000 and before
// have none, nor has a hatch that is no solid fill or has no colours.
struct Gradient : qedbhatchkind::GradientGroups<hatchOf> {
  // Replaces only the writing side; reading stays with the base.
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbHatchImpl* h = hatchOf(w.object);
    if (f->dwgVersion() <= QeDbVersion::kAC1015 || !h->m_solidFill || h->m_gradientColors.empty()) return;
    qedbWriteGradientDxf(f, h);
  }
};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    QeDbHatchImpl* h = hatchOf(o);
                                    // Besides dropping the strokes, the start step empties the
                                    // lists. Loops are appended one by one as their groups arrive,
                                    // so a second read into the same hatch would otherwise add to
                                    // the first.
                                    h->resetStrokeCache();
                                    h->m_loops.clear();
                                    h->m_seedPoints.clear();
                                    h->m_patternLines.clear();
                                  }};

const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                     // Runs before the pattern is rebuilt below, so the seed and
                                     // gradient checks apply to chains and files alike.
                                     finishRead(o, f->auditInfo());
                                     // A chain built by hand may carry stale lines: a named
                                     // predefined pattern takes its own. Where no pattern
                                     // set has the name the lines read stay.
                                     QeDbHatchImpl* h = hatchOf(o);
                                     // All five conditions must hold: a chain as the source, a
                                     // pattern name, pattern type 1, no solid fill and a database.
                                     // Hatches read from files keep their lines as filed.
                                     if (f->filerType() == QeDbFilerType::kBag && !h->m_patternName.isEmpty() &&
                                         h->m_patternType == 1 && !h->m_solidFill && h->database()) {
                                       // The lines are set aside first so they can be put back.
                                       // The clear after it matters because a moved-from vector
                                       // has no guaranteed content.
                                       std::vector<QeHatchPatternLine> read = std::move(h->m_patternLines);
                                       h->m_patternLines.clear();
                                       h->buildPatternLines(o);
                                       if (h->m_patternLines.empty()) h->m_patternLines = std::move(read);
                                     }
                                   }};

// Groups no step claims are read and dropped.
void otherGroup(QeDbObject*, QeDbDxfFiler* f, int) {
  // The walk has already taken the group's code, so it is put back and then read whole. Without
  // this its value would be left in the stream and the walk could not go on.
  f->pushBackItem();
  f->readRb();
}

}  // namespace

const QeDbFieldStepList& QeDbHatch::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order is the layout of the DWG record. The solid flag occurs twice: first as the filed
  // value, then as a switch without a DWG kind that steers the four pattern steps after it. The
  // mask 0xFFFF keeps the line count unsigned, as the dash count is.
  static const QeDbFieldStep steps[] = {
      qefw::start("reset strokes", kDwgStartHook),
      qefw::part(qedbgradient::fields<hatchOf, 0>()),
      qefw::in(kNotIdOnly, qefw::value("elevation", T::kDouble, K::kBD, -1, QEHT_MEMBER(m_elevation))),
      qefw::in(kNotIdOnly, qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QEHT_MEMBER(m_normal))),
      qefw::in(kNotIdOnly, qefw::value("pattern name", T::kString, K::kTV, -1, QEHT_MEMBER(m_patternName))),
      qefw::in(kNotIdOnly, qefw::value("solid fill", T::kBool, K::kB, -1, QEHT_MEMBER(m_solidFill))),
      qefw::in(kNotIdOnly, qefw::value("associative", T::kBool, K::kB, -1, QEHT_MEMBER(m_associative))),
      qefw::hook("loops", kLoopsHook),
      qefw::in(kNotIdOnly, qefw::value("hatch style", T::kInt32, K::kBS, -1, QEHT_MEMBER(m_hatchStyle))),
      qefw::in(kNotIdOnly, qefw::value("pattern type", T::kInt32, K::kBS, -1, QEHT_MEMBER(m_patternType))),
      qefw::in(kNotIdOnly, qefw::switchOn("solid", K::kNone, kSolidSwitch, T::kBool, QEHT_MEMBER(m_solidFill))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern angle", T::kDouble, K::kBD, -1,
                                                                  QEHT_MEMBER(m_patternAngle)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern scale", T::kDouble, K::kBD, -1,
                                                                  QEHT_MEMBER(m_patternScale)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern double", T::kBool, K::kB, -1,
                                                                  QEHT_MEMBER(m_patternDouble)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::masked(0xFFFF, qefw::count("pattern lines", K::kBS, -1,
                                                                                       patternLineCount,
                                                                                       resizePatternLines,
                                                                                       kPatternLineList, 1)))),
      qefw::hook("pixel size", kPixelSizeHook, -1, kNotIdOnly),
      qefw::in(kNotIdOnly, qefw::count("seed points", K::kBL, -1, seedCount, resizeSeeds, kSeedList, 16)),
      qefw::finish("seed and gradient checks", kDwgFinishHook),
  };
  static const QeDbFieldStepList list{"AcDbHatch", steps};
  return list;
}

const QeDbFieldStepList& QeDbHatch::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order is that of writing; on reading, groups are matched to steps by code. Steps marked
  // read-only have their groups written by the "pattern data" hook, so writing them here too would
  // file them twice.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbHatch"),
      qefw::start("empty loops", kDxfStartHook),
      qefw::value<qedbhatchkind::Elevation>("elevation", 10, QEHT_MEMBER(m_elevation)),
      qefw::value<qedbhatchkind::Normal>("normal", 210, QEHT_MEMBER(m_normal)),
      qefw::value<PatternName>("pattern name", 2, QEHT_MEMBER(m_patternName)),
      qefw::value<qefwkind::OneIsTrue>("solid fill", 70, QEHT_MEMBER(m_solidFill)),
      qefw::value<qefwkind::OneIsTrue>("associative", 71, QEHT_MEMBER(m_associative)),
      qefw::readOnly(qefw::value<qefwkind::OneIsTrue>("pattern double", 77, QEHT_MEMBER(m_patternDouble))),
      qefw::ofObject<Loops>("loops", 91),
      qefw::value("hatch style", T::kInt32, K::kNone, 75, QEHT_MEMBER(m_hatchStyle)),
      qefw::value("pattern type", T::kInt32, K::kNone, 76, QEHT_MEMBER(m_patternType)),
      qefw::hook("pattern data", kPatternOutHook),
      qefw::readOnly(qefw::value("pattern angle", T::kAngle, K::kNone, 52, QEHT_MEMBER(m_patternAngle))),
      qefw::readOnly(qefw::value("pattern scale", T::kDouble, K::kNone, 41, QEHT_MEMBER(m_patternScale))),
      qefw::value<qedbhatchkind::PatternLines>("pattern lines", 78, QEHT_MEMBER(m_patternLines)),
      qefw::readOnly(qefw::value("pixel size", T::kDouble, K::kNone, 47, QEHT_MEMBER(m_pixelSize))),
      qefw::value<qedbhatchkind::Seeds>("seed points", 98, QEHT_MEMBER(m_seedPoints)),
      qefw::value<qedbhatchkind::EntityColor>("colour", 62, QEHT_MEMBER(color)),
      qefw::ofObject<Gradient>("gradient", 450),
      qefw::finish("seed and gradient checks", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"HATCH", steps, otherGroup};
  return list;
}

// ---------------------------------------------------------------------------
// Filing

void QeDbHatch::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The common entity data lies ahead of the hatch's own in the stream, so the base class has to
  // go first, on reading as on writing.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbHatch::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbHatch::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // The list's start step does this too, but it is not reached when the base class reports an
  // error. Here the cache is dropped in that case as well.
  hatchImpl()->resetStrokeCache();
  // A nonzero result ends the read before any hatch field is touched and goes to the caller
  // unchanged.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbHatch::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// Records the polygon entity shares with the hatch

void qedbReadHatchPatternLinesDxf(QeDbDxfFiler* f, std::vector<QeHatchPatternLine>& lines) {
  // The caller has already taken group code 78; only its value is read here. The old lines are
  // gone whatever the count turns out to be.
  lines.clear();
  const int count = f->rdInt16();
  if (count <= 0) return;
  // Called for its check alone: the result is the same number, but a count too large for the rest
  // of the file throws.
  dxfCount(f, count);
  lines.reserve(reserveFor(count));
  for (int i = 0; i < count; ++i) {
    QeHatchPatternLine line;
    // The groups of a line must come in the fixed order 53, 43, 44, 45, 46, 79, followed by one 49
    // per dash.
    line.lineAngle = readAngle(f, 53);
    line.basePoint.x = readReal(f, 43);
    line.basePoint.y = readReal(f, 44);
    line.patternOffset.x = readReal(f, 45);
    line.patternOffset.y = readReal(f, 46);
    // Read without a sign, as in DWG, so the number lies between 0 and 65535 and the loop below
    // cannot get a negative limit.
    const int dashes = static_cast<std::uint16_t>(readShort(f, 79));
    dxfCount(f, dashes);
    for (int k = 0; k < dashes; ++k) line.dashes.push_back(readReal(f, 49));
    lines.push_back(std::move(line));
  }
}

void qedbWriteHatchPatternLinesDxf(QeDbDxfFiler* f, const std::vector<QeHatchPatternLine>& lines) {
  f->wrInt16(78, static_cast<std::int16_t>(lines.size()));
  for (const QeHatchPatternLine& line : lines) {
    // Keep this order in step with qedbReadHatchPatternLinesDxf, which refuses any other.
    f->wrAngle(53, line.lineAngle, 16);
    f->wrDouble(43, line.basePoint.x, 16);
    f->wrDouble(44, line.basePoint.y, 16);
    f->wrDouble(45, line.patternOffset.x, 16);
    f->wrDouble(46, line.patternOffset.y, 16);
    f->wrInt16(79, static_cast<std::int16_t>(line.dashes.size()));
    for (double d : line.dashes) f->wrDouble(49, d, 16);
  }
}

void qedbReadHatchPatternLinesDwg(QeDbDwgFiler* f, std::vector<QeHatchPatternLine>& lines) {
  // Checked before the old lines are cleared, so a refused count throws with the list still as it
  // was.
  const int count = dwgCount(f, static_cast<std::uint16_t>(f->rdInt16()), 16);
  lines.clear();
  lines.reserve(reserveFor(count));
  for (int i = 0; i < count; ++i) {
    QeHatchPatternLine line;
    // The same sequence as kPatternLineSteps: angle, base point, offset, dash count, dashes.
    line.lineAngle = f->rdDouble();
    line.basePoint.x = f->rdDouble();
    line.basePoint.y = f->rdDouble();
    line.patternOffset.x = f->rdDouble();
    line.patternOffset.y = f->rdDouble();
    const int dashes = dwgCount(f, static_cast<std::uint16_t>(f->rdInt16()), 2);
    line.dashes.reserve(reserveFor(dashes));
    for (int k = 0; k < dashes; ++k) line.dashes.push_back(f->rdDouble());
    lines.push_back(std::move(line));
  }
}

void qedbWriteHatchPatternLinesDwg(QeDbDwgFiler* f, const std::vector<QeHatchPatternLine>& lines) {
  // Written as 16 bits and read back without a sign, so counts above 32767 come through as well.
  f->wrInt16(static_cast<std::int16_t>(lines.size()));
  for (const QeHatchPatternLine& line : lines) {
    f->wrDouble(line.lineAngle);
    f->wrDouble(line.basePoint.x);
    f->wrDouble(line.basePoint.y);
    f->wrDouble(line.patternOffset.x);
    f->wrDouble(line.patternOffset.y);
    f->wrInt16(static_cast<std::int16_t>(line.dashes.size()));
    for (double d : line.dashes) f->wrDouble(d);
  }
}

void qedbReadHatchSeedsDxf(QeDbDxfFiler* f, std::vector<QeGePoint2d>& seeds) {
  // The caller has taken the group code, and this is its value. Each seed must then follow as a
  // group 10.
  const int n = dxfCount(f, f->rdInt32());
  seeds.clear();
  seeds.reserve(reserveFor(n));
  for (int i = 0; i < n; ++i) seeds.push_back(readPoint(f, 10));
}

void qedbReadGradientStopDxf(QeDbDxfFiler* f, std::vector<double>& values, std::vector<QeCmColor>& colors) {
  // A value without its colour keeps the pair with the default colour.
  values.push_back(f->rdDouble());
  QeCmColor color;
  if (nextIs(f, 63)) {
    // nextIs has taken the code, but the colour reads its own groups from the code on, so the
    // group is put back first.
    f->pushBackItem();
    color.readDxfFields(f, 1);
  }
  // Pushed whether or not a colour was read, which keeps colours and values the same length and
  // paired by index.
  colors.push_back(color);
}

void qedbWriteGradientStopsDxf(QeDbDxfFiler* f, const std::vector<double>& values,
                               const std::vector<QeCmColor>& colors) {
  // The colours set the number of stops. With two colours and the single value 0.5 the file gets
  // 0.5 and 0.0; values beyond the last colour are not written.
  f->wrInt32(453, static_cast<std::int32_t>(colors.size()));
  for (std::size_t i = 0; i < colors.size(); ++i) {
    f->wrDouble(463, i < values.size() ? values[i] : 0.0);
    colors[i].writeDxfFields(f, 1);
  }
}

// The caller has taken the code and passes it in. False means the code is not one of these, and
// the group's value is then still unread.
bool qedbReadGradientDxf(QeDbDxfFiler* f, int code, QeDbHatchImpl* h) {
  switch (code) {
    case 450: h->m_gradientFill = f->rdInt32() != 0; return true;
    // Takes the value off the stream without keeping it; the writer puts a fixed 0 there.
    case 451: f->rdInt32(); return true;
    case 452: h->m_gradientOneColor = f->rdInt32() != 0; return true;
    case 453: {
      const int n = dxfCount(f, f->rdInt32());
      // The count starts a new set of stops, which then arrive one by one as groups 463 and are
      // appended. It must come before them, as it does in the writer.
      h->m_gradientColors.clear();
      h->m_gradientValues.clear();
      h->m_gradientColors.reserve(reserveFor(n));
      h->m_gradientValues.reserve(reserveFor(n));
      return true;
    }
    // The gradient has no angle of its own but shares the pattern angle. It is handled here as a
    // plain double, whereas group 52 goes through the angle calls.
    case 460: h->m_patternAngle = f->rdDouble(); return true;
    case 461: h->m_gradientShift = f->rdDouble(); return true;
    case 462: h->m_gradientTint = f->rdDouble(); return true;
    case 463: qedbReadGradientStopDxf(f, h->m_gradientValues, h->m_gradientColors); return true;
    case 470: h->m_gradientName = f->rdStringValue(); return true;
    default: return false;
  }
}

void qedbWriteGradientDxf(QeDbDxfFiler* f, const QeDbHatchImpl* h) {
  f->wrInt32(450, h->m_gradientFill ? 1 : 0);
  f->wrInt32(451, 0);
  f->wrDouble(460, h->m_patternAngle);
  f->wrDouble(461, h->m_gradientShift);
  f->wrInt32(452, h->m_gradientOneColor ? 1 : 0);
  f->wrDouble(462, h->m_gradientTint);
  // Writes the count 453 ahead of the stops, as the reader needs it.
  qedbWriteGradientStopsDxf(f, h->m_gradientValues, h->m_gradientColors);
  f->wrString(470, h->m_gradientName);
}

void qedbReadMPolygonLoopDxf(QeDbDxfFiler* f, QeDbHatchImpl::Loop& loop) {
  // Read and dropped, as the writer files a fixed 0 here. The flags stand in the order 73, 72, the
  // reverse of a hatch loop.
  readShort(f, 73);
  const bool bulged = readShort(f, 72) == 1;
  const int count = dxfCount(f, readLong(f, 93));
  std::vector<QeGePoint2d> vertices;
  std::vector<double> bulges;
  vertices.reserve(reserveFor(count));
  for (int i = 0; i < count; ++i) {
    vertices.push_back(readPoint(f, 10));
    // A bulge is required for each vertex here, while the hatch loop reader lets a missing one
    // pass as zero.
    if (bulged) bulges.push_back(readReal(f, 42));
  }
  // Built as closed whatever the file says. The loop's type is not set here.
  loop.polyline = qedbHatchPolyline(std::move(vertices), std::move(bulges), true);
}

void qedbWriteMPolygonLoopDxf(QeDbDxfFiler* f, const QeDbHatchImpl::Loop& loop) {
  f->wrInt32(92, loop.loopType);
  f->wrInt16(73, 0);
  const QeGeSegmentChain2d* polyline = loop.polyline.get();
  // Tests the pointer first, so a loop without a polyline is filed as unbulged with no vertices.
  const bool bulged = polyline && hasBulges(*polyline);
  f->wrInt16(72, bulged ? 1 : 0);
  const unsigned n = polyline ? polyline->vertices().length() : 0;
  f->wrInt32(93, static_cast<std::int32_t>(n));
  for (unsigned i = 0; i < n; ++i) {
    f->wrPoint2d(10, polyline->vertices()[i], 16);
    if (bulged) f->wrDouble(42, bulgeAt(*polyline, i), 16);
  }
}

std::unique_ptr<QeGeSegmentChain2d> qedbReadMPolygonLoopDwg(QeDbDwgFiler* f) {
  // The flag is not used, but it has to be consumed so that the next read finds the bulge flag.
  f->rdBool();
  const bool bulged = f->rdBool();
  return readVerticesDwg(f, bulged, true);
}

void qedbWriteMPolygonLoopDwg(QeDbDwgFiler* f, const QeGeSegmentChain2d* polyline) {
  const unsigned n = polyline ? polyline->vertices().length() : 0;
  // True when there are no vertices or the first equals the last. The test for zero comes first
  // and guards both the null pointer and the index n - 1; a single vertex is compared with itself.
  f->wrBool(n == 0 || polyline->vertices()[0].isEqualTo(polyline->vertices()[n - 1]));
  const bool bulged = polyline && hasBulges(*polyline);
  f->wrBool(bulged);
  // A null polyline may be passed on, as writeVerticesDwg then files a count of zero.
  writeVerticesDwg(f, polyline, bulged);
}
