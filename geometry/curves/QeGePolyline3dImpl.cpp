/*
 * Implements a 3D chain of straight pieces whose parameter is the distance travelled from the
 * first vertex. The constructors fill the vertices and then run updateLengths, which caches one
 * length per piece and sets the interval to run from 0 to their sum. Evaluation, sampling and
 * partial area walk the cached lengths to find the piece holding a parameter, then interpolate
 * between its two vertices. Replacing a vertex later moves points but leaves the parameter range
 * alone.
 */
#include "geometry/curves/QeGePolyline3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGePlane.h"

#include <cmath>
#include <limits>

QeGePolyline3dImpl::QeGePolyline3dImpl(const QeGePoint3dArray& vertices) : m_vertices(vertices)
{
  updateLengths();
}

QeGePolyline3dImpl::QeGePolyline3dImpl(int count, const QeGePoint3d* points)
{
  for (int i = 0; i < count; ++i)
    m_vertices.append(points[i]);
  updateLengths();
}

QeGePolyline3dImpl::QeGePolyline3dImpl(const QeGeCurve3dImpl& curve, double approxEps)
{
  QeGeInterval interval(1e-12);
  curve.getInterval(interval);
  // Sampling needs two finite ends. If the error report returns, the chain stays empty and
  // updateLengths gives it the interval [0, 0].
  if (interval.isBounded())
    curve.getSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, m_vertices, nullptr);
  else
    qeGeReportError(QeGe::kInvalidInput);
  updateLengths();
}

// Vertices (0,0,0), (3,0,0), (3,4,0) give the lengths 3 and 4 and the interval [0, 7]. Coincident
// neighbours keep a zero entry, so m_lengths[i] still belongs to the piece from vertex i to i + 1.
void QeGePolyline3dImpl::updateLengths()
{
  const uint32_t n = m_vertices.length();
  // Handled first because n is unsigned and n - 1 would wrap around.
  if (n == 0) {
    m_lengths.clear();
    m_interval.set(0.0, 0.0);
    return;
  }
  m_lengths.resize(n - 1);
  double sum = 0.0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const double len = m_vertices[i].distanceTo(m_vertices[i + 1]);
    m_lengths[i] = len;
    sum += len;
  }
  m_interval.set(0.0, sum);
}

bool QeGePolyline3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPolyline3d || QeGeSplineEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePolyline3dImpl::type() const { return QeGe::kPolyline3d; }

QeGeEntity3dImpl* QeGePolyline3dImpl::copy() const { return new QeGePolyline3dImpl(*this); }

bool QeGePolyline3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  // The exact type match is what makes the static_cast below valid; a null other counts as
  // unequal.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGePolyline3dImpl*>(other);
  if (m_lengths.length() != o->m_lengths.length() || m_vertices.length() != o->m_vertices.length())
    return false;
  for (uint32_t i = 0; i < m_vertices.length(); ++i)
    if (!m_vertices[i].isEqualTo(o->m_vertices[i], tol))
      return false;
  // Equal vertices do not imply equal lengths, since setVertexAt leaves the cache as it was.
  for (uint32_t i = 0; i < m_lengths.length(); ++i)
    if (std::fabs(m_lengths[i] - o->m_lengths[i]) > tol.equalPoint())
      return false;
  return true;
}

QeGeBoundBlock3d QeGePolyline3dImpl::orthoBoundBlock() const
{
  // Seeding with the first vertex keeps the origin out of the block; an empty chain raises the
  // index error here.
  QeGeBoundBlock3d block(m_vertices.at(0), m_vertices.at(0));
  for (const QeGePoint3d& p : m_vertices)
    block.extend(p);
  return block;
}

bool QeGePolyline3dImpl::isOn(double param, const QeGeTolerance& tol) const
{
  return param >= -tol.equalPoint() && param <= m_interval.upperBound() + tol.equalPoint();
}

// Projects the point onto each piece and answers the length up to the nearest projection, so the
// point need not lie on the chain. With pieces of length 3 and 4, a projection 1 into the second
// piece gives 3 + 1 = 4.
double QeGePolyline3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (m_vertices.length() < 2)
    (void)m_vertices.at(1); // raises the index error
  double best = std::numeric_limits<double>::max();
  uint32_t bestPiece = 0;
  QeGePoint3d bestPoint;
  for (uint32_t i = 1; i < m_vertices.length(); ++i) {
    const QeGeLineSeg3dImpl piece(m_vertices[i - 1], m_vertices[i]);
    const QeGePoint3d c = piece.closestPointTo(point, tol);
    const double d = (c - point).lengthSqrd();
    // The strict comparison keeps the earliest piece on a tie, such as at a shared vertex.
    if (d < best) {
      best = d;
      bestPiece = i - 1;
      bestPoint = c;
    }
  }
  double before = 0.0;
  for (uint32_t i = 0; i < bestPiece; ++i)
    before += m_lengths[i];
  return before + m_vertices[bestPiece].distanceTo(bestPoint);
}

bool QeGePolyline3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const
{
  const uint32_t n = m_vertices.length();
  if (n == 0)
    return false;
  // The running sum of turn normals at its largest.
  QeGeVector3d sum, estimate;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    // Opposite turns cancel, so the final sum may vanish. In the xy plane, (0,0), (1,0), (1,1),
    // (2,1) turns by +1 and then -1: the sum ends at 0, but the estimate keeps the +1.
    sum += (m_vertices[i] - m_vertices[i - 1]).crossProduct(m_vertices[i + 1] - m_vertices[i]);
    if (sum.lengthSqrd() > estimate.lengthSqrd())
      estimate = sum;
  }
  int status = 0;
  estimate.normalize(tol, status);
  if (status == 0) {
    plane.set(m_vertices[0], estimate);
    // The last vertex too: a last turn that shrinks the sum leaves it out
    // of the estimate, and it may stand off the plane of the others.
    for (uint32_t i = 1; i < n; ++i)
      if (!plane.isOn(m_vertices[i], tol))
        return false;
    return true;
  }
  // Without a usable normal the chain is treated as straight. The first vertex distinct from the
  // start gives its direction, and a perpendicular to that is one of many valid normals.
  for (uint32_t i = 1; i < n; ++i) {
    if (!m_vertices[i].isEqualTo(m_vertices[0], tol)) {
      plane.set(m_vertices[0], (m_vertices[i] - m_vertices[0]).perpVector());
      return true;
    }
  }
  // All vertices coincide, or there is just one, so a fixed normal serves.
  plane.set(m_vertices[0], QeGeVector3d::kZAxis);
  return true;
}

// Tests the inner vertices against the line through the two end vertices. The line is overwritten
// even when the answer is false.
bool QeGePolyline3dImpl::isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const
{
  const QeGePoint3d first = m_vertices.at(0);
  line.set(first, m_vertices.last());
  for (uint32_t i = 1; i + 1 < m_vertices.length(); ++i)
    if (!line.isOn(m_vertices[i], tol))
      return false;
  return true;
}

double QeGePolyline3dImpl::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  // A reversal within the tolerance passes and gives a slightly negative length.
  if (toParam + tol.equalPoint() < fromParam)
    qeGeReportError(QeGe::kInvalidInput);
  return toParam - fromParam;
}

double QeGePolyline3dImpl::paramAtLength(double datumParam, double len, bool posParamDir, const QeGeTolerance&) const
{
  // The result is not clamped to the interval.
  return posParamDir ? datumParam + len : datumParam - len;
}

// Sums a fan of triangles about the first point, with the closing side implied. The unit square
// gives 1 + 1 = 2, halved to 1. Adding vectors before taking the length lets the triangles of a
// concave outline subtract.
double QeGePolyline3dImpl::polygonArea(const QeGePoint3dArray& points)
{
  const QeGePoint3d q0 = points.at(0);
  QeGeVector3d sum;
  for (uint32_t j = 1; j + 1 < points.length(); ++j)
    sum += (points[j] - q0).crossProduct(points[j + 1] - q0);
  return sum.length() / 2.0;
}

bool QeGePolyline3dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const
{
  QeGePlane plane;
  if (!isPlanar(plane, tol))
    return false;
  // Equal parameters stand for the whole chain, not for an empty piece.
  if (startParam == endParam || (startParam == 0.0 && endParam == m_interval.upperBound())) {
    value = polygonArea(m_vertices);
    return true;
  }
  // A partial area is closed by the chord between the cut points. For (0,0), (4,0), (4,4), (0,4)
  // from 2 to 6, the cuts are (2,0) on piece 0 and (4,2) on piece 1; vertex 1 lies between them
  // and the area is 2.
  int c = 0, e = 0;
  QeGePoint3dArray polygon;
  polygon.append(pointAtLength(startParam, c));
  // Evaluated before the loop because it supplies e, but appended after it to keep the points in
  // chain order.
  const QeGePoint3d end = pointAtLength(endParam, e);
  for (int k = c + 1; k <= e; ++k)
    polygon.append(m_vertices[static_cast<uint32_t>(k)]);
  polygon.append(end);
  value = polygonArea(polygon);
  return true;
}

bool QeGePolyline3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  if (m_vertices.isEmpty())
    return false;
  point = m_vertices.first();
  return true;
}

bool QeGePolyline3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  if (m_vertices.isEmpty())
    return false;
  point = m_vertices.last();
  return true;
}

QeGePoint3d QeGePolyline3dImpl::pointAtLength(double s, int& piece) const
{
  piece = 0;
  if (s < 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return QeGePoint3d::kOrigin;
  }
  double before = 0.0;
  for (uint32_t i = 1; i < m_vertices.length(); ++i) {
    const double len = m_lengths[i - 1];
    const double after = before + len;
    // A length falling exactly on a vertex belongs to the piece that ends there.
    if (s <= after) {
      piece = static_cast<int>(i - 1);
      // Avoids dividing by a vanishing length.
      if (std::fabs(len) <= 1e-10)
        return m_vertices[i - 1];
      return m_vertices[i - 1] + (m_vertices[i] - m_vertices[i - 1]) * ((s - before) / len);
    }
    before = after;
  }
  // Catches lengths slightly past the end through rounding, and the single-vertex chain, which has
  // no pieces. The signed cast lets 1 - 2 become -1, which max then raises to 0.
  if (!m_vertices.isEmpty() && s <= m_interval.upperBound() + QeGeContext::gTol.equalPoint()) {
    piece = std::max(0, static_cast<int>(m_vertices.length()) - 2);
    return m_vertices.last();
  }
  qeGeReportError(QeGe::kInvalidInput);
  return QeGePoint3d::kOrigin;
}

QeGePoint3d QeGePolyline3dImpl::evalPoint(double param) const
{
  int piece = 0;
  return pointAtLength(param, piece);
}

// The first derivative is the unit direction of the piece, because the parameter is arc length;
// higher ones are zero.
QeGePoint3d QeGePolyline3dImpl::evalPoint(double s, int numDeriv, QeGeVector3dArray& derivatives) const
{
  if (s < 0.0) {
    qeGeReportError(QeGe::kInvalidInput);
    return QeGePoint3d::kOrigin;
  }
  if (numDeriv >= 0)
    derivatives.resize(static_cast<uint32_t>(numDeriv));
  for (int k = 1; k < numDeriv; ++k)
    derivatives[static_cast<uint32_t>(k)] = QeGeVector3d();
  double before = 0.0;
  const uint32_t n = m_vertices.length();
  for (uint32_t i = 1; i < n; ++i) {
    const double len = m_lengths[i - 1];
    if (std::fabs(len) <= 1e-10)
      continue;
    const bool last = i + 1 == n;
    // Unlike pointAtLength, an inner vertex belongs to the piece that starts there, so its
    // derivative is the outgoing direction. Only the last piece accepts its own end.
    if (s < before + len || (last && std::fabs(before + len - s) <= 1e-10)) {
      const QeGeVector3d d = m_vertices[i] - m_vertices[i - 1];
      if (numDeriv > 0)
        derivatives[0] = d / len;
      return m_vertices[i - 1] + d * ((s - before) / len);
    }
    before += len;
  }
  qeGeReportError(QeGe::kInvalidInput);
  return QeGePoint3d::kOrigin;
}

// Straight pieces need no refinement, so the tolerance is unused and the inner vertices plus the
// two cuts suffice. With lengths 3 and 4, the range 1 to 5 yields the parameters 1, 3 and 5.
void QeGePolyline3dImpl::appendSamplePoints(double fromParam, double toParam, double, QeGePoint3dArray& points,
                                            QeGeDoubleArray* params) const
{
  const auto add = [&](const QeGePoint3d& p, double t) {
    points.append(p);
    if (params)
      params->append(t);
  };
  double before = 0.0;
  int piece = 0;
  for (uint32_t i = 1; i < m_vertices.length(); ++i) {
    const double len = m_lengths[i - 1];
    if (before <= fromParam && fromParam <= before + len)
      add(pointAtLength(fromParam, piece), fromParam);
    else if (fromParam <= before && before <= toParam)
      add(m_vertices[i - 1], before);
    // Strict on both sides: an end on a vertex is added by the next piece or by the final test
    // below.
    if (before < toParam && toParam < before + len)
      add(pointAtLength(toParam, piece), toParam);
    before += len;
  }
  if (m_interval.upperBound() <= toParam)
    add(m_vertices.at(m_vertices.isEmpty() ? 0 : m_vertices.length() - 1), m_interval.upperBound());
}

QeGePoint3d QeGePolyline3dImpl::vertexAt(int index) const
{
  // Checked before the cast, which would turn -1 into a huge index.
  if (index < 0)
    throw QeError_InvalidIndex();
  return m_vertices.at(static_cast<uint32_t>(index));
}

QeGePolyline3dImpl& QeGePolyline3dImpl::setVertexAt(int index, const QeGePoint3d& point)
{
  // Only existing vertices can be replaced; an index equal to the count is refused, not appended.
  if (index < 0 || index >= vertexCount()) {
    qeGeReportError(QeGe::kInvalidInput);
    throw QeError_InvalidIndex();
  }
  m_vertices.setAt(static_cast<uint32_t>(index), point);
  return *this;
}
