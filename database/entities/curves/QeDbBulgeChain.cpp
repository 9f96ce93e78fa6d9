/*
 * Answers curve questions about a chain of 2D points and bulges by rebuilding segments on demand;
 * no segment is stored. segmentOf turns point i, its successor and bulge i into a line or an arc,
 * split maps a parameter to a segment and a fraction, and the queries combine the two. The work is
 * done in plane coordinates: world and worldVector lift results out, while paramAt first brings
 * its point in. Failures are returned as codes, with 0 for success.
 */
#include "database/entities/curves/QeDbBulgeChain.h"

#include <cmath>

#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One segment in the plane: straight, or an arc about `center` from angle
// `start` through the signed `sweep`.
struct Segment {
  QeGePoint2d p;
  QeGePoint2d q;
  bool arc = false;
  QeGePoint2d center{};
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;

  QeGePoint2d at(double f) const {
    if (!arc) return QeGePoint2d(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f);
    const double a = start + sweep * f;
    return QeGePoint2d(center.x + radius * std::cos(a), center.y + radius * std::sin(a));
  }
  double length() const {
    if (!arc) return std::hypot(q.x - p.x, q.y - p.y);
    return std::fabs(sweep) * radius;
  }
  // Area between the arc and its chord, negative for a clockwise arc.
  double arcArea() const {
    if (!arc) return 0.0;
    const double t = std::fabs(sweep);
    // Sector minus triangle: a half circle of radius 1 has t = pi and sin(t) = 0, which gives
    // pi/2.
    const double a = radius * radius * (t - std::sin(t)) / 2.0;
    return sweep < 0.0 ? -a : a;
  }
};

Segment segmentOf(const QeDbBulgeChain& c, std::size_t i) {
  Segment s;
  const std::size_t n = c.points.size();
  s.p = c.points[i];
  // The modulo takes the last point back to the first, which gives a closed chain its closing
  // segment.
  s.q = c.points[(i + 1) % n];
  const double b = i < c.bulges.size() ? c.bulges[i] : 0.0;
  const double dx = s.q.x - s.p.x;
  const double dy = s.q.y - s.p.y;
  const double chord = std::hypot(dx, dy);
  // Written as negated comparisons so that a NaN bulge or chord also ends up as a straight
  // segment.
  if (!(std::fabs(b) > 1e-10) || !(chord / 2.0 > 1e-10)) return s;
  s.arc = true;
  // A bulge is the tangent of a quarter of the sweep: 1 gives atan(1) = pi/4 and so a half circle,
  // and a negative bulge runs clockwise.
  s.sweep = 4.0 * std::atan(b);
  // The centre lies on the chord's perpendicular, to the left for a
  // counter-clockwise arc.
  const double offset = chord / 2.0 * (1.0 - b * b) / (2.0 * b);
  // From (0,0) to (2,0) with bulge 0.5 the offset is 1 * 0.75 / 1 = 0.75, the centre (1,0.75) and
  // the radius 1.25. Past a half circle, |b| > 1, the offset changes sign and the centre crosses
  // the chord.
  const double mx = (s.p.x + s.q.x) / 2.0;
  const double my = (s.p.y + s.q.y) / 2.0;
  s.center = QeGePoint2d(mx - dy / chord * offset, my + dx / chord * offset);
  s.radius = std::hypot(s.p.x - s.center.x, s.p.y - s.center.y);
  s.start = std::atan2(s.p.y - s.center.y, s.p.x - s.center.x);
  return s;
}

// Segment index and fraction of a parameter; the end of the last segment
// stays on it.
void split(double param, std::size_t segments, std::size_t& i, double& f) {
  if (param < 0.0) param = 0.0;
  const double whole = std::floor(param);
  i = static_cast<std::size_t>(whole);
  f = param - whole;
  // With 3 segments, parameter 3.0 gives index 3, which is moved to segment 2 with f = 1.0.
  if (i >= segments && segments > 0) {
    i = segments - 1;
    f = param - static_cast<double>(i);
  }
}

}  // namespace

std::size_t QeDbBulgeChain::segmentCount() const {
  const std::size_t n = points.size();
  if (n == 0) return 0;
  return closed ? n : n - 1;
}

QeGePoint3d QeDbBulgeChain::world(const QeGePoint2d& p) const {
  QeGePoint3d w(p.x, p.y, elevation);
  w.transformBy(QeGeMatrix3d::planeToWorld(normal));
  return w;
}

QeGeVector3d QeDbBulgeChain::worldVector(double x, double y) const {
  QeGeVector3d v(x, y, 0.0);
  v.transformBy(QeGeMatrix3d::planeToWorld(normal));
  return v;
}

int QeDbBulgeChain::endParam(double& param) const {
  const std::size_t m = segmentCount();
  param = static_cast<double>(m);
  return m == 0 ? eQeDegenerateGeometry : 0;
}

int QeDbBulgeChain::pointAt(double param, QeGePoint3d& point) const {
  double end = 0.0;
  if (int rc = endParam(end)) {
    // A lone vertex is its own curve at parameter 0.
    if (points.size() == 1 && std::fabs(param) <= 1e-10) {
      point = world(points[0]);
      return 0;
    }
    return points.empty() ? eQeInvalidInput : rc;
  }
  if (param < -1e-10 || param > end + 1e-10) return eQeInvalidInput;
  std::size_t i = 0;
  double f = 0.0;
  split(param, segmentCount(), i, f);
  point = world(segmentOf(*this, i).at(f));
  return 0;
}

int QeDbBulgeChain::paramAt(const QeGePoint3d& point, double& param) const {
  if (points.empty()) return eQeInvalidInput;
  QeGePoint3d p = point;
  p.transformBy(QeGeMatrix3d::worldToPlane(normal));
  const double tol = 1e-6;
  // In plane coordinates z is the height along the normal, so this refuses points off the chain's
  // plane.
  if (std::fabs(p.z - elevation) > tol) return eQeInvalidInput;
  if (points.size() == 1) {
    if (std::hypot(p.x - points[0].x, p.y - points[0].y) > tol) return eQeInvalidInput;
    param = 0.0;
    return 0;
  }
  const std::size_t m = segmentCount();
  for (std::size_t i = 0; i < m; ++i) {
    const Segment s = segmentOf(*this, i);
    if (!s.arc) {
      const double dx = s.q.x - s.p.x;
      const double dy = s.q.y - s.p.y;
      const double l2 = dx * dx + dy * dy;
      // A zero-length segment has no direction; t = 0 compares the point with its start.
      double t = l2 > 0.0 ? ((p.x - s.p.x) * dx + (p.y - s.p.y) * dy) / l2 : 0.0;
      if (t < -1e-10 || t > 1.0 + 1e-10) continue;
      t = std::fmin(std::fmax(t, 0.0), 1.0);
      if (std::hypot(s.p.x + dx * t - p.x, s.p.y + dy * t - p.y) > tol) continue;
      param = static_cast<double>(i) + t;
      return 0;
    }
    if (std::fabs(std::hypot(p.x - s.center.x, p.y - s.center.y) - s.radius) > tol) continue;
    double a = std::atan2(p.y - s.center.y, p.x - s.center.x) - s.start;
    // The angle is measured in the direction of travel: start pi, sweep -pi/2 and a point at 3pi/4
    // give -pi/4, turned to pi/4, hence fraction 0.5.
    if (s.sweep < 0.0) a = -a;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    const double sweep = std::fabs(s.sweep);
    if (a > sweep + 1e-10) {
      // Just before the start counts as the start.
      if (kTwoPi - a > 1e-10) continue;
      a = 0.0;
    }
    param = static_cast<double>(i) + std::fmin(a / sweep, 1.0);
    return 0;
  }
  return eQeInvalidInput;
}

int QeDbBulgeChain::distanceAt(double param, double& distance) const {
  distance = 0.0;
  if (param < -1e-10) return eQeInvalidInput;
  double end = 0.0;
  if (int rc = endParam(end)) return rc;
  if (param > end + 1e-10) return eQeInvalidInput;
  std::size_t i = 0;
  double f = 0.0;
  split(param, segmentCount(), i, f);
  for (std::size_t k = 0; k <= i; ++k) {
    const double l = segmentOf(*this, k).length();
    // An arc's length grows evenly with its angle, so the fraction of the length matches the
    // fraction of the parameter.
    distance += k == i ? l * f : l;
  }
  return 0;
}

int QeDbBulgeChain::paramAtDistance(double distance, double& param) const {
  param = 0.0;
  if (distance < -1e-10) return eQeInvalidInput;
  const std::size_t m = segmentCount();
  if (m == 0) return eQeDegenerateGeometry;
  for (std::size_t s = 0; s < m; ++s) {
    const double l = segmentOf(*this, s).length();
    // With lengths 2 and 4, distance 3 uses up the first segment and stops at 1/4 of the second:
    // parameter 1.25. A distance equal to a segment's length moves on to the next, so zero-length
    // segments are passed over and l is not zero in the division.
    if (l > distance + 1e-10) {
      param += std::fmax(distance, 0.0) / l;
      return 0;
    }
    distance -= l;
    param += 1.0;
  }
  // The whole length is used up here; what is left must be about zero, which makes the end
  // parameter m a valid answer.
  return std::fabs(distance) <= 1e-10 ? 0 : eQeInvalidInput;
}

int QeDbBulgeChain::derivativeAt(double param, int order, QeGeVector3d& deriv) const {
  if (param < -1e-10) return eQeInvalidInput;
  double end = 0.0;
  if (int rc = endParam(end)) return points.size() == 1 ? eQeInvalidInput : rc;
  if (param > end + 1e-10) return eQeInvalidInput;
  std::size_t i = 0;
  double f = 0.0;
  split(param, segmentCount(), i, f);
  const Segment s = segmentOf(*this, i);
  if (!s.arc) {
    deriv = order == 1 ? worldVector(s.q.x - s.p.x, s.q.y - s.p.y) : QeGeVector3d(0.0, 0.0, 0.0);
    return 0;
  }
  const QeGePoint2d p = s.at(f);
  const double vx = p.x - s.center.x;
  const double vy = p.y - s.center.y;
  if (order == 2) {
    deriv = worldVector(-vx, -vy);
    return 0;
  }
  deriv = s.sweep > 0.0 ? worldVector(-vy, vx) : worldVector(vy, -vx);
  return 0;
}

double QeDbBulgeChain::length() const {
  double total = 0.0;
  for (std::size_t i = 0; i < segmentCount(); ++i) total += segmentOf(*this, i).length();
  return total;
}

double QeDbBulgeChain::area() const {
  const std::size_t n = points.size();
  if (n <= 1) return 0.0;
  double total = 0.0;
  const QeGePoint2d& b = points[0];
  for (std::size_t c = 0; c < n; ++c) {
    const QeGePoint2d& here = points[c];
    const QeGePoint2d& next = points[(c + 1) % n];
    // Signed triangles fanned out from the first point; clockwise parts count negative, as in
    // arcArea, so the sum is made absolute only at the end.
    total += 0.5 * ((next.y - b.y) * (here.x - b.x) - (next.x - b.x) * (here.y - b.y));
    // An open chain is closed by its chord: the last vertex's bulge makes no arc.
    if (c + 1 < n || closed) total += segmentOf(*this, c).arcArea();
  }
  return std::fabs(total);
}

int QeDbBulgeChain::explode(const QeDbEntity* from, double thickness, std::vector<QeDbEntityPtr>& entities) const {
  const std::size_t n = points.size();
  if (n == 0) return eQeDegenerateGeometry;
  // Pieces are gathered here first, so an exception while one is made leaves the caller's list as
  // it was.
  std::vector<QeDbEntityPtr> made;
  const std::size_t m = n == 1 ? 1 : segmentCount();
  for (std::size_t i = 0; i < m; ++i) {
    const Segment s = n == 1 ? Segment{points[0], points[0]} : segmentOf(*this, i);
    if (s.arc) {
      QeDbArcPtr arc = QeDbArc::createObject();
      arc->setPropertiesFrom(from);
      arc->setNormal(normal);
      arc->setThickness(thickness);
      arc->setCenter(world(s.center));
      arc->setRadius(s.radius);
      const double a = s.start;
      const double e = s.start + s.sweep;
      // An arc entity runs counter-clockwise about its normal, so a clockwise segment swaps its
      // ends: start 0 with sweep -pi/2 runs from -pi/2 to 0.
      arc->setStartAngle(s.sweep > 0.0 ? a : e);
      arc->setEndAngle(s.sweep > 0.0 ? e : a);
      made.push_back(arc);
      continue;
    }
    QeDbLinePtr line = QeDbLine::createObject();
    line->setPropertiesFrom(from);
    line->setNormal(normal);
    line->setThickness(thickness);
    line->setStartPoint(world(s.p));
    line->setEndPoint(world(s.q));
    made.push_back(line);
  }
  entities.insert(entities.end(), made.begin(), made.end());
  return 0;
}
