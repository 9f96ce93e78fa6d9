/*
 * Implements a 2D polyline of straight and arc stretches whose parameter is the length along the
 * chain from the first vertex. Vertices and bulges are the only stored geometry; a stretch's arc,
 * length and end are worked out from them at each call, so nothing needs refreshing after an edit.
 * Most queries walk the stretches in order, adding up lengths, and convert between chain length
 * and the local parameter: an angle on an arc, a fraction on a straight stretch. Areas go through
 * chainArea, for part of the chain after extractPiece has cut it out.
 */
#include "geometry/curves/QeGePolyline2dImpl.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGePointOnCurve2d.h"

#include <algorithm>
#include <cmath>

namespace {
// hasBulges treats bulges up to this size as straight.
constexpr double kBulgeEps = 1e-10;

// The cap between a bulged stretch and its chord, signed by the bulge.
double capArea(const QeGePoint2d& start, const QeGePoint2d& end, double bulge)
{
  // The ends must differ, as no arc can be built on a zero chord; chainArea checks this before it
  // calls.
  const QeGeCircArc2dImpl arc(start, end, bulge, false);
  double cap = 0.0;
  arc.area(0.0, std::fabs(arc.sweep()), cap, QeGeContext::gTol);
  return bulge < 0.0 ? -cap : cap;
}

// Never returns, so callers can go on to index the vertices right after their check.
void reportInvalidIndex() { throw QeError_InvalidIndex(); }
} // namespace

// Samples the curve over its whole interval and keeps the points as vertices. No bulges are set,
// so every stretch is straight. An unbounded curve is reported and leaves the polyline without
// vertices.
QeGePolyline2dImpl::QeGePolyline2dImpl(const QeGeCurve2dImpl& curve, double approxEps)
{
  QeGeInterval interval(1e-12);
  curve.getInterval(interval);
  if (!interval.isBounded()) {
    qeGeReportError(QeGe::kInvalidInput);
    return;
  }
  curve.getSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, m_vertices, nullptr);
}

bool QeGePolyline2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPolyline2d || QeGeSplineEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePolyline2dImpl::type() const { return QeGe::kPolyline2d; }

QeGeEntity2dImpl* QeGePolyline2dImpl::copy() const { return new QeGePolyline2dImpl(*this); }

bool QeGePolyline2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGePolyline2dImpl*>(other);
  // The arrays must match in length as well as in values: no bulges at all and a list of zeros
  // compare unequal, although bulgeOf reads both as 0.
  if (m_bulges.length() != o->m_bulges.length() || m_vertices.length() != o->m_vertices.length())
    return false;
  for (uint32_t i = 0; i < m_bulges.length(); ++i)
    if (std::fabs(m_bulges[i] - o->m_bulges[i]) > tol.equalPoint())
      return false;
  for (uint32_t i = 0; i < m_vertices.length(); ++i)
    if (!m_vertices[i].isEqualTo(o->m_vertices[i], tol))
      return false;
  return true;
}

QeGeEntity2dImpl& QeGePolyline2dImpl::transformBy(const QeGeMatrix2d& m)
{
  for (QeGePoint2d& p : m_vertices)
    p.transformBy(m);
  const QeGeVector2d xCol(m[0][0], m[1][0]), yCol(m[0][1], m[1][1]);
  // The cross product of the matrix columns is its determinant, negative when the transform
  // mirrors. Mirroring reverses the turning direction of the arcs, so bulge 0.5 becomes -0.5;
  // without this they would curve to the wrong side.
  if (xCol.crossProduct(yCol) < 0.0)
    for (double& b : m_bulges)
      b = -b;
  return *this;
}

// A closed chain has one more stretch, from the last vertex back to the first. For vertices A, B,
// C, A that makes 4, the last of them empty. Fewer than two vertices give none.
int QeGePolyline2dImpl::stretchCount() const
{
  const int n = vertexCount();
  if (n < 2)
    return 0;
  return isClosed(QeGeContext::gTol) ? n : n - 1;
}

QeGePoint2d QeGePolyline2dImpl::stretchEnd(int i) const
{
  const int n = vertexCount();
  // The modulo joins the last vertex to the first, for the closing stretch.
  return m_vertices[static_cast<uint32_t>((i + 1) % n)];
}

// The bulge list may be shorter than the vertex list; a stretch without an entry is straight. A
// negative index turns into a large unsigned one and also reads as 0.
double QeGePolyline2dImpl::bulgeOf(int i) const
{
  return static_cast<uint32_t>(i) < m_bulges.length() ? m_bulges[static_cast<uint32_t>(i)] : 0.0;
}

bool QeGePolyline2dImpl::isEmptyStretch(int i) const
{
  return stretchStart(i).isEqualTo(stretchEnd(i), QeGeContext::gTol);
}

QeGeCircArc2dImpl QeGePolyline2dImpl::stretchArc(int i) const
{
  return QeGeCircArc2dImpl(stretchStart(i), stretchEnd(i), bulgeOf(i), false);
}

// Gives exactly 0 for an empty stretch, which lets callers test len == 0.0 before they divide by
// it or build an arc. A half circle between (0,0) and (2,0) has radius 1 and sweep pi, so its
// length is pi.
double QeGePolyline2dImpl::stretchLength(int i) const
{
  if (isEmptyStretch(i))
    return 0.0;
  if (isArcStretch(i)) {
    const QeGeCircArc2dImpl arc = stretchArc(i);
    return arc.radius() * std::fabs(arc.sweep());
  }
  return stretchStart(i).distanceTo(stretchEnd(i));
}

void QeGePolyline2dImpl::getInterval(QeGeInterval& interval) const
{
  double total = 0.0;
  for (int i = 0; i < stretchCount(); ++i)
    total += stretchLength(i);
  interval.set(0.0, total);
}

QeGeCurve2dImpl& QeGePolyline2dImpl::reverseParam()
{
  notImplemented(u"QeGeCurve2dImpl::reverseParam");
  return *this;
}

// Takes the first stretch that holds the point, so a shared vertex belongs to the earlier one. For
// (0,0), (4,0), (4,3) the point (4,1) misses the first stretch, lies a third along the second, and
// gets 4 + 1 = 5. On failure param is the total length.
bool QeGePolyline2dImpl::findParam(const QeGePoint2d& point, const QeGeTolerance& tol, double& param) const
{
  double acc = 0.0;
  for (int i = 0; i < stretchCount(); ++i) {
    const double len = stretchLength(i);
    if (len == 0.0)
      continue;
    if (isArcStretch(i)) {
      const QeGeCircArc2dImpl arc = stretchArc(i);
      if (arc.isOn(point, tol)) {
        // A point just before the start reads as a whole turn.
        const double t = arc.paramOf(point, tol);
        param = acc + (t > std::fabs(arc.sweep()) ? 0.0 : t * arc.radius());
        return true;
      }
    } else {
      const QeGeLineSeg2dImpl seg(stretchStart(i), stretchEnd(i));
      if (seg.isOn(point, tol)) {
        // isOn accepts points slightly past the ends, so the fraction is clamped to keep the
        // parameter within this stretch.
        param = acc + std::clamp(seg.paramOf(point, tol), 0.0, 1.0) * len;
        return true;
      }
    }
    acc += len;
  }
  param = acc;
  return false;
}

double QeGePolyline2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  double param = 0.0;
  // The last vertex is accepted without an error even if the search missed it, for instance with a
  // tolerance tighter than the global one; the total length left by findParam is then the answer.
  // Other misses are reported and return the same value.
  if (!findParam(point, tol, param) &&
      (m_vertices.isEmpty() || !point.isEqualTo(m_vertices.last(), QeGeContext::gTol)))
    qeGeReportError(QeGe::kInvalidInput);
  return param;
}

bool QeGePolyline2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  double param = 0.0;
  return isOn(point, param, tol);
}

bool QeGePolyline2dImpl::isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol) const
{
  if (findParam(point, tol, param))
    return true;
  // A single vertex forms no stretch for findParam to search, so it is compared directly; param is
  // then 0.
  return m_vertices.length() == 1 && point.isEqualTo(m_vertices.first(), tol);
}

bool QeGePolyline2dImpl::isOn(double param, const QeGeTolerance& tol) const
{
  return param >= -tol.equalPoint() && param <= ownInterval().upperBound() + tol.equalPoint();
}

// An empty chain and a single vertex both count as closed.
bool QeGePolyline2dImpl::isClosed(const QeGeTolerance& tol) const
{
  if (m_vertices.isEmpty())
    return true;
  return m_vertices.first().isEqualTo(m_vertices.last(), tol);
}

// Sets line only when the answer is true. Any real bulge rules a line out, as do vertices that all
// coincide.
bool QeGePolyline2dImpl::isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const
{
  if (hasBulges() || m_vertices.length() < 2)
    return false;
  // The line through the first vertex and the one farthest from it.
  const QeGePoint2d& first = m_vertices.first();
  // The farthest vertex is used because the last may coincide with the first: (0,0), (5,0), (0,0)
  // still gives the direction (5,0).
  QeGePoint2d far = first;
  for (const QeGePoint2d& p : m_vertices)
    if (p.distanceTo(first) > far.distanceTo(first))
      far = p;
  if (far.isEqualTo(first, tol))
    return false;
  const QeGeLine2dImpl candidate(first, far - first);
  for (const QeGePoint2d& p : m_vertices)
    if (!candidate.isOn(p, tol))
      return false;
  line.set(first, far - first);
  return true;
}

double QeGePolyline2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  // Parameters are lengths already, so their difference is the answer; neither is checked against
  // the interval.
  return std::fabs(toParam - fromParam);
}

// Going forward stops silently at the end of the chain: with total 10, 5 from 8 gives 10. Going
// back past the start by more than the tolerance is reported, and the start is returned: 5 back
// from 2 gives 0.
double QeGePolyline2dImpl::paramAtLength(double datumParam, double len, bool posParamDir,
                                         const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  if (posParamDir)
    return std::min(datumParam + len, interval.upperBound());
  const double t = datumParam - len;
  if (t >= interval.lowerBound())
    return t;
  if (interval.lowerBound() - t > tol.equalPoint())
    qeGeReportError(QeGe::kInvalidInput);
  return interval.lowerBound();
}

double QeGePolyline2dImpl::chainArea(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges)
{
  const uint32_t n = vertices.length();
  if (n < 2)
    return 0.0;
  const auto next = [&](uint32_t i) { return vertices[i + 1 == n ? 0 : i + 1]; };
  const QeGePoint2d& p0 = vertices[0];
  double sum = 0.0;
  // Stretch 0 starts at the fan's centre, so its triangle is zero and only its cap can count; the
  // loop therefore begins at 1.
  if (!bulges.isEmpty() && bulges[0] != 0.0 && !p0.isEqualTo(next(0), QeGeContext::gTol))
    sum += capArea(p0, next(0), bulges[0]);
  for (uint32_t i = 1; i < n; ++i) {
    const QeGePoint2d& p = vertices[i];
    const QeGePoint2d q = next(i);
    if (p.isEqualTo(q, QeGeContext::gTol))
      continue;
    if (i < bulges.length() && bulges[i] != 0.0)
      sum += capArea(p, q, bulges[i]);
    sum += ((q.y - p0.y) * (p.x - p0.x) - (q.x - p0.x) * (p.y - p0.y)) / 2.0;
  }
  return std::fabs(sum);
}

// Cuts out the part between two lengths as a chain of its own. Refuses a negative or reversed
// range, fewer than two vertices, or a start at the very end; an end beyond the total is cut back
// to it. When bulges are returned, there is one per vertex.
bool QeGePolyline2dImpl::extractPiece(double from, double to, QeGePoint2dArray& vertices,
                                      QeGeDoubleArray& bulges) const
{
  const double total = ownInterval().upperBound();
  if (from < 0.0 || from > to || m_vertices.length() < 2 || from >= total - 1e-10)
    return false;
  if (to > total + 1e-10)
    to = total;
  const int count = stretchCount();
  QeArray<double> cumulative;
  double acc = 0.0;
  for (int i = 0; i < count; ++i) {
    acc += stretchLength(i);
    cumulative.append(acc);
  }
  // Finds the first stretch ending at or after the length, so a length exactly at a vertex belongs
  // to the stretch before it. With lengths 4 and 3, 4 gives stretch 0 and 5 gives stretch 1. The
  // fallback covers rounding just past the total.
  const auto stretchOf = [&](double len) {
    for (int i = 0; i < count; ++i)
      if (cumulative[static_cast<uint32_t>(i)] >= len)
        return i;
    return count - 1;
  };
  const int i = stretchOf(from), j = stretchOf(to);
  const auto startOf = [&](int k) { return k == 0 ? 0.0 : cumulative[static_cast<uint32_t>(k - 1)]; };
  // The point at a length on a stretch, with the bulge of the part kept.
  const auto pointOn = [&](int k, double len, bool keepAfter, double& keptBulge) {
    keptBulge = 0.0;
    const double stretchLen = stretchLength(k);
    if (stretchLen < 1e-10)
      return stretchStart(k);
    const double f = (len - startOf(k)) / stretchLen;
    if (!isArcStretch(k))
      return stretchStart(k) + (stretchEnd(k) - stretchStart(k)) * f;
    const QeGeCircArc2dImpl arc = stretchArc(k);
    const double sweep = std::fabs(arc.sweep());
    // A cut arc keeps its radius but sweeps less, so its bulge, the tangent of a quarter of the
    // sweep, is computed anew. Half of a half circle keeps pi/2, giving tan(pi/8), about 0.414.
    const double kept = keepAfter ? sweep * (1.0 - f) : sweep * f;
    keptBulge = std::tan(kept / 4.0) * (bulgeOf(k) < 0.0 ? -1.0 : 1.0);
    return arc.evalPoint(sweep * f);
  };
  vertices.clear();
  bulges.clear();
  double startBulge = 0.0, endBulge = 0.0;
  const QeGePoint2d a = pointOn(i, from, true, startBulge);
  const QeGePoint2d b = pointOn(j, to, false, endBulge);
  if (i == j) {
    vertices.append(a);
    vertices.append(b);
    if (isArcStretch(i)) {
      // With both cuts on one stretch neither computed bulge fits, as each runs to an end of the
      // stretch; the sweep is scaled to the length between the cuts instead.
      const double sweep = std::fabs(stretchArc(i).sweep()) * (to - from) / stretchLength(i);
      bulges.append(std::tan(sweep / 4.0) * (bulgeOf(i) < 0.0 ? -1.0 : 1.0));
      // The last vertex gets bulge 0, so the closing chord that chainArea adds is straight.
      bulges.append(0.0);
    }
    return true;
  }
  vertices.append(a);
  bulges.append(startBulge);
  for (int k = i + 1; k <= j; ++k) {
    vertices.append(stretchStart(k));
    // Stretches in between are whole and keep their bulge; only the last one is cut.
    bulges.append(k == j ? endBulge : bulgeOf(k));
  }
  vertices.append(b);
  bulges.append(0.0);
  bool anyBulge = false;
  for (const double bulge : bulges)
    anyBulge = anyBulge || std::fabs(bulge) > 1e-10;
  // An empty list stands for an all-straight piece, as in the single-stretch case above.
  if (!anyBulge)
    bulges.clear();
  return true;
}

// Equal parameters mean the whole chain, not an empty part. Otherwise the area lies between the
// cut piece and the chord joining its ends, and the answer is false if extractPiece refuses the
// range.
bool QeGePolyline2dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance&) const
{
  const double total = ownInterval().upperBound();
  if (startParam == endParam || (startParam == 0.0 && endParam == total)) {
    value = chainArea(m_vertices, m_bulges);
    return true;
  }
  QeGePoint2dArray vertices;
  QeGeDoubleArray bulges;
  if (!extractPiece(startParam, endParam, vertices, bulges))
    return false;
  value = chainArea(vertices, bulges);
  return true;
}

bool QeGePolyline2dImpl::hasStartPoint(QeGePoint2d& point) const
{
  if (m_vertices.isEmpty())
    return false;
  point = m_vertices.first();
  return true;
}

bool QeGePolyline2dImpl::hasEndPoint(QeGePoint2d& point) const
{
  if (m_vertices.isEmpty())
    return false;
  point = m_vertices.last();
  return true;
}

// Sets only the parameter of pntOnCrv; its curve is left as it was. For (0,0), (4,0), (4,3) and
// the point (5,1), the first stretch offers distance sqrt(2) at 4, the second distance 1 at 4 + 1,
// so the result is 5.
void QeGePolyline2dImpl::getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                           const QeGeTolerance& tol) const
{
  // The search starts from the first vertex at parameter 0, which is also the answer if there are
  // no stretches.
  double best = 0.0, bestDist = m_vertices.isEmpty() ? 0.0 : point.distanceTo(m_vertices.first());
  double acc = 0.0;
  for (int i = 0; i < stretchCount(); ++i) {
    const double len = stretchLength(i);
    if (len == 0.0)
      continue;
    QeGePointOnCurve2d local;
    double t = 0.0, d = 0.0;
    if (isArcStretch(i)) {
      const QeGeCircArc2dImpl arc = stretchArc(i);
      arc.getClosestPointTo(point, local, tol);
      t = local.parameter() * arc.radius();
      // Evaluated on the arc itself, since local.point() would need a public curve to be attached.
      d = point.distanceTo(arc.evalPoint(local.parameter()));
    } else {
      const QeGeLineSeg2dImpl seg(stretchStart(i), stretchEnd(i));
      const double f = seg.clampedParamOf(point);
      t = f * len;
      d = point.distanceTo(seg.evalPoint(f));
    }
    // Strictly less, so the earliest of several equally near places wins.
    if (d < bestDist) {
      bestDist = d;
      best = acc + t;
    }
    acc += len;
  }
  pntOnCrv.setParameter(best);
}

// Uses up the length stretch by stretch until the rest fits in one. With lengths 4 and 3,
// parameter 5 leaves 1 on the second stretch, a third along it. An empty chain raises
// QeError_InvalidIndex; a negative parameter is reported and gives the first vertex.
QeGePoint2d QeGePolyline2dImpl::evalPoint(double param) const
{
  if (m_vertices.isEmpty())
    reportInvalidIndex();
  if (param < 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return m_vertices.first();
  }
  double r = param;
  const int count = stretchCount();
  if (isClosed(QeGeContext::gTol)) {
    // Lengths beyond the total wrap round, in one step however far.
    const double total = ownInterval().upperBound();
    // The total itself is not wrapped, so it still evaluates to the end of the chain. With total
    // 10, parameter 23 becomes 3.
    if (total > 0.0 && r > total)
      r = std::fmod(r, total);
  }
  for (int i = 0; i < count; ++i) {
    const double len = stretchLength(i);
    if (r <= len) {
      // Reached when nothing is left at an empty stretch; dividing by its length would fail.
      if (len == 0.0)
        return stretchStart(i);
      if (isArcStretch(i)) {
        const QeGeCircArc2dImpl arc = stretchArc(i);
        return arc.evalPoint(r / arc.radius());
      }
      return stretchStart(i) + (stretchEnd(i) - stretchStart(i)) * (r / len);
    }
    r -= len;
  }
  // A rest this small is rounding from the subtractions and passes silently; more means a
  // parameter past the end.
  if (std::fabs(r) > 1e-10)
    qeGeReportError(QeGe::kInvalidInput);
  // A closed chain ends where its closing stretch does.
  return count > 0 && count == vertexCount() ? m_vertices.first() : m_vertices.last();
}

void QeGePolyline2dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                            QeGePoint2dArray& points, QeGeDoubleArray* params) const
{
  // Equal parameters ask for the whole chain. A reversed range adds no points.
  if (fromParam == toParam) {
    const QeGeInterval interval = ownInterval();
    fromParam = interval.lowerBound();
    toParam = interval.upperBound();
  }
  if (toParam < fromParam)
    return;
  double start = 0.0;
  for (int i = 0; i < stretchCount(); ++i) {
    if (isEmptyStretch(i))
      continue;
    const double len = stretchLength(i);
    const double end = start + len;
    if (fromParam >= end) {
      start = end;
      continue;
    }
    const double upto = std::min(end, toParam);
    if (isArcStretch(i)) {
      const QeGeCircArc2dImpl arc = stretchArc(i);
      // The arc is sampled by angle, so lengths are divided by the radius.
      arc.appendSamplePoints((fromParam - start) / arc.radius(), (upto - start) / arc.radius(), approxEps,
                             points, params);
    } else {
      const QeGeLineSeg2dImpl seg(stretchStart(i), stretchEnd(i));
      // The segment is sampled by fraction. From 2 to 5 on lengths 4 and 3, the first stretch
      // covers 0.5 to 1 and the second 0 to 1/3.
      seg.appendSamplePoints((fromParam - start) / len, (upto - start) / len, approxEps, points, params);
    }
    // The next stretch then starts from its own beginning; keeping the old value would give it a
    // negative local start.
    fromParam = end;
    start = end;
    if (end >= toParam)
      break;
  }
}

double QeGePolyline2dImpl::startParam() const
{
  return m_vertices.isEmpty() ? 0.0 : paramOf(m_vertices.first(), QeGeContext::gTol);
}

double QeGePolyline2dImpl::endParam() const
{
  return m_vertices.isEmpty() ? 0.0 : paramOf(m_vertices.last(), QeGeContext::gTol);
}

// Raises on an empty chain, unlike hasStartPoint, which answers false and leaves its argument
// alone.
QeGePoint2d QeGePolyline2dImpl::startPoint() const
{
  if (m_vertices.isEmpty())
    reportInvalidIndex();
  return m_vertices.first();
}

QeGePoint2d QeGePolyline2dImpl::endPoint() const
{
  if (m_vertices.isEmpty())
    reportInvalidIndex();
  return m_vertices.last();
}

QeGePoint2d QeGePolyline2dImpl::vertexAt(int index) const
{
  if (index < 0 || index >= vertexCount())
    reportInvalidIndex();
  return m_vertices[static_cast<uint32_t>(index)];
}

// A bad index is reported and changes nothing, whereas vertexAt raises for it.
QeGePolyline2dImpl& QeGePolyline2dImpl::setVertexAt(int index, const QeGePoint2d& point)
{
  if (index < 0 || index >= vertexCount()) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  m_vertices.setAt(static_cast<uint32_t>(index), point);
  return *this;
}

bool QeGePolyline2dImpl::hasBulges() const
{
  for (const double b : m_bulges)
    if (std::fabs(b) > kBulgeEps)
      return true;
  return false;
}

// Adds to the extents without resetting them. Arcs are added apart from the vertices because they
// can reach beyond them: a half circle on a chord of length 2 extends 1 past it.
void QeGePolyline2dImpl::getGeomExtents(QeGeExtents2d& extents) const
{
  for (const QeGePoint2d& p : m_vertices)
    extents.addPoint(p);
  for (int i = 0; i < stretchCount(); ++i)
    if (isArcStretch(i) && !isEmptyStretch(i))
      stretchArc(i).getGeomExtents(extents);
}

// ---------------------------------------------------------------------------

bool QeGeSegmentChain2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kSegmentChain2d || QeGePolyline2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSegmentChain2dImpl::type() const { return QeGe::kSegmentChain2d; }

QeGeEntity2dImpl* QeGeSegmentChain2dImpl::copy() const { return new QeGeSegmentChain2dImpl(*this); }

// The closed flag is part of the value: the same vertices with another flag make a different
// chain. The type is tested before the cast that reads the flag.
bool QeGeSegmentChain2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type() || static_cast<const QeGeSegmentChain2dImpl*>(other)->m_closed != m_closed)
    return false;
  return QeGePolyline2dImpl::isEqualTo(other, tol);
}
