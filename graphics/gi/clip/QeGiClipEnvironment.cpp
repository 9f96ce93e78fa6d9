/*
 * Cuts point sequences against a boundary in x and y and an optional range in z. The boundary
 * setters turn loops into rings, extents and tolerances, and clipPolyline then narrows a parameter
 * range for each segment, first by z, then by the rectangle or the ring crossings. Surviving
 * pieces reach a Reactor as addPoint calls closed by endPiece. Away from the rectangle case, an
 * odd number of crossings before a point means inside. isInsideXY and clipPolyline both collect
 * crossings in m_crossings, so one Environment can serve one query at a time.
 */
#include "graphics/gi/clip/QeGiClipEnvironment.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeContext.h"
#include "graphics/gi/QeGiConveyorGeometry.h"
#include "kernel/QeError.h"

namespace QeGiClip {

namespace {

double cross(const QeGeVector2d& u, const QeGeVector2d& v) { return u.x * v.y - u.y * v.x; }

// One plane of a parametric range test: keeps values >= v (lower side) or
// <= v along s + t d. A meeting within tol of the range's end leaves it.
bool limitTest(double s, double d, double v, bool lowerSide, double tol, double& t0, double& t1) {
  // Along the limit there is no meeting point, and dividing by d would blow up. The start value
  // alone decides, and the range stays as it is.
  if (std::fabs(d) <= 1e-10) return lowerSide ? s >= v - tol : s <= v + tol;
  // With s = 0 and d = 10, a lower limit of 4 is met at g = 0.4 and raises t0 to 0.4; an upper
  // limit of 8 is met at 0.8 and brings t1 down to 0.8.
  const double g = (v - s) / d;
  // The tolerance is a distance, so it is divided by the speed along the line before being
  // compared with parameters.
  const double l = tol / std::fabs(d);
  // The line leaves the kept side when it rises towards an upper limit or falls towards a lower
  // one. Leaving can lower t1, entering can raise t0.
  const bool exit = (!lowerSide && d > 0.0) || (lowerSide && d <= 0.0);
  if (exit) {
    if (g < t0 - l) return false;
    if (g < t1 - l) t1 = g;
  } else {
    if (g > t1 + l) return false;
    if (g > t0 + l) t0 = g;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reactors

void PolylineClipReactor::addPoint(const QeGePoint3d& point, std::int32_t index) {
  // The index of a piece's first point is remembered for its marker. A negative base marker needs
  // no index.
  if (m_baseMarker >= 0 && m_points.empty()) m_firstIndex = index;
  m_points.push_back(point);
}

void PolylineClipReactor::endPiece() {
  if (!m_points.empty()) {
    // With a base marker of 100, a piece that starts on segment 3 is sent with 103. A negative
    // base goes out unchanged, since adding an index could make it look like a real marker.
    const std::int32_t marker = m_baseMarker >= 0 ? m_baseMarker + m_firstIndex : m_baseMarker;
    m_destination.polylineProc(static_cast<std::int32_t>(m_points.size()), m_points.data(), m_normal, m_extrusion,
                               marker);
  }
  // Emptied after sending, so the next piece starts with a first index of its own. A piece without
  // points sends nothing.
  m_points.clear();
  m_firstIndex = -1;
}

void PolylineClipReactor::addSinglePoint(const QeGePoint3d& point, std::int32_t index) {
  const std::int32_t marker = m_baseMarker >= 0 ? m_baseMarker + index : m_baseMarker;
  m_destination.polylineProc(1, &point, m_normal, m_extrusion, marker);
}

// ---------------------------------------------------------------------------
// Environment

void Environment::setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, double lowerLimit,
                                    double upperLimit, double tolerance) {
  // One point encloses nothing and is refused. A count of zero or less, or a null array with a
  // larger count, gives an empty boundary, which leaves x and y unlimited.
  if (count == 1) throw QeError(eQeInvalidInput);
  std::vector<QeGePoint2d> copy;
  if (count > 0 && points) copy.assign(points, points + count);
  setBoundary(std::move(copy), lowerLimit, upperLimit, tolerance);
}

namespace {

// The ring of a loop (two points: the rectangle's four corners) and
// whether it runs clockwise.
Ring loopRing(const std::vector<QeGePoint2d>& loop, bool& clockwise) {
  Ring ring;
  if (loop.size() == 2) {
    const QeGePoint2d& p0 = loop[0];
    const QeGePoint2d& p1 = loop[1];
    // The corners (0,0) and (2,1) become (0,0), (0,1), (2,1), (2,0). The sum below is then 4,
    // twice the area of 2 and positive, so this ring is clockwise.
    ring = {p0, QeGePoint2d(p0.x, p1.y), p1, QeGePoint2d(p1.x, p0.y)};
  } else {
    ring = loop;
  }
  // Minus twice the signed area: above 0 the ring runs clockwise.
  double sum = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const QeGePoint2d& p = ring[i];
    const QeGePoint2d& q = ring[(i + 1) % ring.size()];
    sum += p.y * q.x - q.y * p.x;
  }
  clockwise = sum > 0.0;
  return ring;
}

}  // namespace

void Environment::setBoundary(std::vector<QeGePoint2d> points, double lowerLimit, double upperLimit,
                              double tolerance) {
  if (points.size() == 1) throw QeError(eQeInvalidInput);
  std::vector<std::vector<QeGePoint2d>> loops;
  // Copied, not moved, because the points are still needed for m_boundary below.
  if (!points.empty()) loops.push_back(points);
  setBoundaryLoops(loops, lowerLimit, upperLimit, tolerance);
  // Comes last because setBoundaryLoops clears and refills m_boundary itself.
  m_boundary = std::move(points);
}

void Environment::setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops, double lowerLimit,
                                   double upperLimit, double tolerance) {
  // The loops are checked before a member is changed, so a refused boundary leaves the former one
  // in force.
  for (const std::vector<QeGePoint2d>& loop : loops)
    if (loop.size() == 1) throw QeError(eQeInvalidInput);
  m_boundary.clear();
  for (const std::vector<QeGePoint2d>& loop : loops) m_boundary.insert(m_boundary.end(), loop.begin(), loop.end());
  m_tolerance = tolerance;
  m_ringCw.clear();
  m_ringCcw.clear();
  m_extraRings.clear();
  bool first = true;
  for (const std::vector<QeGePoint2d>& loop : loops) {
    if (loop.empty()) continue;
    bool clockwise = false;
    Ring ring = loopRing(loop, clockwise);
    Ring reversed(ring.rbegin(), ring.rend());
    if (!first) {
      // Further rings are kept in the clockwise direction alone; the first ring is kept both ways
      // round.
      m_extraRings.push_back(clockwise ? std::move(ring) : std::move(reversed));
      continue;
    }
    first = false;
    if (clockwise) {
      m_ringCw = std::move(ring);
      m_ringCcw = std::move(reversed);
    } else {
      m_ringCcw = std::move(ring);
      m_ringCw = std::move(reversed);
    }
  }
  // Without a ring the extents and the x and y tolerance keep their former values, so code must
  // test m_ringCw for being empty before it reads them, as isInsideXY and clipPolyline do.
  if (!m_ringCw.empty()) {
    double minX = m_ringCw[0].x, minY = m_ringCw[0].y, maxX = minX, maxY = minY;
    auto grow = [&](const Ring& ring) {
      for (const QeGePoint2d& p : ring) {
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
      }
    };
    grow(m_ringCw);
    for (const Ring& ring : m_extraRings) grow(ring);
    m_extentsMin.set(minX, minY);
    m_extentsMax.set(maxX, maxY);
    m_extentsSize.set(maxX - minX, maxY - minY);
    // The tolerance grows with the largest coordinate: 1e-6 with coordinates up to 1000 gives
    // 0.001.
    m_xyTolerance = tolerance * std::max({std::fabs(minX), std::fabs(minY), std::fabs(maxX), std::fabs(maxY)});
  }
  // Has to follow the assignment of m_tolerance, from which setLimits works out the z tolerance.
  setLimits(lowerLimit, upperLimit);
}

std::size_t Environment::ringPointCount() const {
  std::size_t count = m_ringCw.size();
  for (const Ring& ring : m_extraRings) count += ring.size();
  return count;
}

// The crossings of the rings go into one sink, so they are counted together. A point inside the
// first ring and also inside a second one within it has an even count and is outside: the second
// ring acts as a hole.
void Environment::findAllCrossings(const QeGePoint2d& origin, const QeGeVector2d& direction, double tMin,
                                   double tMax, Intersections& sink) const {
  findCrossings(origin, direction, tMin, tMax, m_ringCw, sink);
  for (const Ring& ring : m_extraRings) findCrossings(origin, direction, tMin, tMax, ring, sink);
}

void Environment::setLimits(double lowerLimit, double upperLimit) {
  m_lower = lowerLimit;
  m_upper = upperLimit;
  double m = 0.0;
  if (hasLowerLimit()) m = std::max(m, std::fabs(m_lower));
  if (hasUpperLimit()) m = std::max(m, std::fabs(m_upper));
  // Scaled like the x and y tolerance: 1e-6 with limits of -50 and 200 gives 0.0002. With no
  // limits, or limits at zero, the plain tolerance is used, as a product would be zero.
  m_zTolerance = std::fabs(m) > 1e-100 ? m_tolerance * m : m_tolerance;
}

void Environment::addIntersection(double parameter, double, int) {
  // Keeps the list ascending, which the search for t0 in clipPolyline relies on. Equal parameters
  // are both kept, because dropping one would change the odd or even count.
  m_crossings.insert(std::lower_bound(m_crossings.begin(), m_crossings.end(), parameter), parameter);
}

// Narrows t0 and t1 in place. On false they may already be partly narrowed, so the caller must
// give up the segment and not use them.
bool Environment::clipZ(const QeGePoint3d& origin, const QeGeVector3d& direction, double& t0, double& t1) const {
  if (hasLowerLimit() && !limitTest(origin.z, direction.z, m_lower, true, m_zTolerance, t0, t1)) return false;
  if (hasUpperLimit() && !limitTest(origin.z, direction.z, m_upper, false, m_zTolerance, t0, t1)) return false;
  return true;
}

bool Environment::clipRectangle(const QeGePoint3d& origin, const QeGeVector3d& direction, double& t0,
                                double& t1) const {
  // Needs a boundary, since it reads the extents. The four limits work one after another on the
  // same range, each on what the one before it left.
  return limitTest(origin.x, direction.x, m_extentsMin.x, true, m_xyTolerance, t0, t1) &&
         limitTest(origin.x, direction.x, m_extentsMax.x, false, m_xyTolerance, t0, t1) &&
         limitTest(origin.y, direction.y, m_extentsMin.y, true, m_xyTolerance, t0, t1) &&
         limitTest(origin.y, direction.y, m_extentsMax.y, false, m_xyTolerance, t0, t1);
}

bool Environment::isInsideZ(double z) const {
  // The comparisons are strict, so a point exactly on a limit counts as outside.
  return (!hasLowerLimit() || z > m_lower) && (!hasUpperLimit() || z < m_upper);
}

bool Environment::isInsideXY(const QeGePoint2d& point) {
  if (m_ringCw.empty()) return true;
  if (isRectangle())
    return m_extentsMin.x < point.x && point.x < m_extentsMax.x && m_extentsMin.y < point.y &&
           point.y < m_extentsMax.y;
  m_crossings.clear();
  // Looks backwards from the point, at parameters below 0, along the diagonal of the extents. The
  // direction is free to choose, as the number of crossings is odd from inside whichever way one
  // looks.
  findAllCrossings(point, m_extentsSize, kNoLowerLimit, 0.0, *this);
  return m_crossings.size() % 2 == 1;
}

bool Environment::onLine(const QeGePoint2d& p, const QeGePoint2d& origin, const QeGeVector2d& unitNormal) const {
  // The normal must have length 1, or the product would not be a distance that can be compared
  // with the tolerance.
  return std::fabs((p - origin).dotProduct(unitNormal)) <= m_xyTolerance;
}

// Finds where origin + t * direction meets the ring, for t from tMin up to but not including tMax.
// Leaving out the upper end keeps a meeting exactly there from being counted.
void Environment::findCrossings(const QeGePoint2d& origin, const QeGeVector2d& direction, double tMin, double tMax,
                                const Ring& ring, Intersections& sink) const {
  const int count = static_cast<int>(ring.size());
  if (count == 0) return;
  const double length = direction.length();
  // Written as a negated comparison so that a length that is not a number is refused too.
  if (!(length > QeGeContext::gTol.equalVector())) throw QeError(eQeInvalidInput);
  const QeGeVector2d n(-direction.y / length, direction.x / length);
  // Start at the first point off the line; a ring wholly on it crosses
  // nothing.
  int start = 0;
  while (start < count && onLine(ring[static_cast<std::size_t>(start)], origin, n)) ++start;
  // Starting off the line means that a run of ring points on the line is reached by an edge that
  // comes from one side, which the test of sides below needs.
  if (start == count) return;
  const double dd = direction.dotProduct(direction);
  auto next = [count](int node) { return node + 1 == count ? 0 : node + 1; };
  int c = start;
  for (int i = 0; i < count;) {
    const int s = next(c);
    const QeGePoint2d& cp = ring[static_cast<std::size_t>(c)];
    const QeGePoint2d& sp = ring[static_cast<std::size_t>(s)];
    if (onLine(sp, origin, n)) {
      // The sign tells from which side the ring comes to the line. The loop below walks along the
      // points on the line until an edge leaves it, and the sign of b tells to which side.
      const double a = cross(direction, sp - cp);
      int node = s;
      double b = 0.0;
      for (;;) {
        const int after = next(node);
        b = cross(direction, ring[static_cast<std::size_t>(after)] - ring[static_cast<std::size_t>(node)]);
        ++i;
        if (!(i < count && b >= -1e-10 && b <= 1e-10)) break;
        node = after;
      }
      // Equal signs mean the ring passes through the line, which is one crossing however many
      // points lie on it. Different signs mean it just touches and turns back, which must not
      // count, or the odd and even test would fail.
      if ((a > 0.0) == (b > 0.0)) {
        const double t = (ring[static_cast<std::size_t>(node)] - origin).dotProduct(direction) / dd;
        if (tMin <= t && t < tMax) sink.addIntersection(t, i, node);
      }
      c = next(node);
      ++i;
      continue;
    }
    const QeGeVector2d e = sp - cp;
    const double den = e.x * direction.y - e.y * direction.x;
    if (std::fabs(den) > 1e-10) {
      // From origin (0,0) in direction (4,0), the edge from (1,-1) to (1,1) has e = (0,2) and den
      // = -8. That gives t = 0.25, the point (1,0), and u = 0.5, the middle of the edge.
      const double t = (e.x * (cp.y - origin.y) - e.y * (cp.x - origin.x)) / den;
      const double u = ((cp.y - origin.y) * direction.x - (cp.x - origin.x) * direction.y) / den;
      // The ends of the edge are left out, since ring points on the line are dealt with by the
      // branch above.
      if (tMin <= t && t < tMax && u > 0.0 && u < 1.0) sink.addIntersection(t, i + u, c);
    }
    c = s;
    ++i;
  }
}

Result Environment::clipPolyline(std::int32_t count, const QeGePoint3d* points, Reactor& reactor) {
  if (count <= 0 || !points) return kWhollyOutside;
  if (count == 1) {
    if (isInsideZ(points[0].z) && isInsideXY(points[0].convert2d())) {
      reactor.addSinglePoint(points[0], 0);
      return kWhollyInside;
    }
    return kWhollyOutside;
  }
  // An edge yields at most one crossing, so this much room is enough for a segment and the list
  // does not grow while cutting.
  m_crossings.reserve(ringPointCount());
  const bool rectangle = !m_ringCw.empty() && isRectangle();
  // A squared length, to be compared with squared lengths without taking a root.
  const double tiny = QeGeContext::gTol.equalPoint() * QeGeContext::gTol.equalPoint();
  bool inside = false;
  bool cut = false;
  // A piece still open at the end of a segment, and where it ends so far.
  QeGePoint3d openEnd;
  std::int32_t openIndex = 0;
  // An open piece that the next segment does not continue is ended at the
  // point it reached, never left behind.
  auto closeOpen = [&]() {
    if (!inside) return;
    reactor.addPoint(openEnd, openIndex);
    reactor.endPiece();
    inside = false;
    cut = true;
  };
  for (std::int32_t k = 0; k + 1 < count; ++k) {
    const QeGePoint3d& P = points[k];
    const QeGeVector3d D = points[k + 1] - P;
    double t0 = 0.0, t1 = 1.0;
    // A range that starts at 1 or ends at 0 touches the segment in one end point and leaves
    // nothing to draw.
    if (!clipZ(P, D, t0, t1) || t0 >= 1.0 || t1 <= 0.0) {
      closeOpen();
      continue;
    }
    const bool wasOpen = inside;
    inside = false;
    bool outside = false;
    if (!m_ringCw.empty()) {
      if (rectangle) {
        // With x from 2 to 6 and y from -1 to 1, the segment from (0,0) to (10,0) keeps t from 0.2
        // to 0.6 and gives the piece from (2,0) to (6,0).
        outside = !clipRectangle(P, D, t0, t1) || t0 >= 1.0 || t1 <= 0.0;
        inside = !outside;
      } else {
        m_crossings.clear();
        const QeGePoint2d origin = P.convert2d();
        // Seen from above, such a segment is a single point and has no usable direction. The
        // extents' diagonal stands in for it, as in isInsideXY.
        if (D.x * D.x + D.y * D.y <= tiny)
          findAllCrossings(origin, m_extentsSize, kNoLowerLimit, 0.0, *this);
        else
          findAllCrossings(origin, QeGeVector2d(D.x, D.y), kNoLowerLimit, t1, *this);
        if (m_crossings.empty()) {
          outside = true;
        } else {
          const auto firstKept = std::lower_bound(m_crossings.begin(), m_crossings.end(), t0);
          const std::ptrdiff_t removed = firstKept - m_crossings.begin();
          m_crossings.erase(m_crossings.begin(), firstKept);
          // Crossings before t0 are collected for this count alone. With crossings at -0.5 and 0.2
          // and t0 = 0, one is removed, so the segment starts inside, and the one at 0.2 takes it
          // out.
          inside = removed % 2 == 1;
          // A vertical segment keeps nothing past its own point.
          if (D.x * D.x + D.y * D.y <= tiny) m_crossings.clear();
        }
      }
    } else {
      inside = true;
    }
    if (outside) {
      if (wasOpen) {
        // Set again so that closeOpen, which does nothing without an open piece, ends the one
        // carried over from the segment before.
        inside = true;
        openEnd = P;
        openIndex = k;
        closeOpen();
      }
      continue;
    }
    if (inside) {
      if (t0 > 0.0) {
        reactor.addPoint(P + t0 * D, k);
        cut = true;
      } else {
        reactor.addPoint(P, k);
      }
    } else if (wasOpen) {
      // The segment leaves the boundary right at its start.
      reactor.addPoint(P, k);
      reactor.endPiece();
      cut = true;
    }
    if (!rectangle) {
      // Each crossing switches between inside and outside. Starting outside with crossings at 0.25
      // and 0.75, the first opens a piece and the second closes it.
      for (const double t : m_crossings) {
        cut = true;
        reactor.addPoint(P + t * D, k);
        inside = !inside;
        if (!inside) reactor.endPiece();
      }
    }
    // The range stops before the segment's end, so the piece is closed here and the next segment
    // starts a new one.
    if (inside && t1 < 1.0) {
      reactor.addPoint(P + t1 * D, k);
      cut = true;
      reactor.endPiece();
      inside = false;
    } else if (inside) {
      // The end point is held back, because a following segment that goes on inside sends the same
      // point as its start. Sending it here would put it in twice.
      openEnd = points[k + 1];
      openIndex = k + 1;
    }
  }
  // No segment follows to send the last point, so it is sent here.
  if (inside) {
    reactor.addPoint(openEnd, count);
    reactor.endPiece();
    return cut ? kPartlyInside : kWhollyInside;
  }
  return cut ? kPartlyInside : kWhollyOutside;
}

}  // namespace QeGiClip
