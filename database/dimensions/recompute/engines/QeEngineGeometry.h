#pragma once
// Plane arithmetic the layout engines share (z is 0 throughout).

#include <cmath>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

namespace qedimgeom {

inline QeGeVector3d turned(const QeGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return QeGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, 0.0);
}

// The unit vector; a zero vector stays as it is.
inline QeGeVector3d unit(const QeGeVector3d& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 1e-10 ? QeGeVector3d(v.x / length, v.y / length, v.z / length) : v;
}

// The quarter turn counter-clockwise, of unit length.
inline QeGeVector3d perp(const QeGeVector3d& v) { return unit(QeGeVector3d(-v.y, v.x, 0.0)); }

// Along b or against it.
inline bool alongEitherWay(const QeGeVector3d& a, const QeGeVector3d& b) {
  return a.isCodirectionalTo(b) || a.isCodirectionalTo(-b);
}

// The crossing of the line through p along u with the line through q
// along v; false (and `out` unchanged) for parallel lines.
inline bool intersectLines(const QeGePoint3d& p, const QeGeVector3d& u, const QeGePoint3d& q, const QeGeVector3d& v,
                           QeGePoint3d& out) {
  const QeGeVector3d a = unit(u), b = unit(v);
  const double det = a.x * b.y - a.y * b.x;
  if (std::fabs(det) <= 1e-10) return false;
  const double t = ((q.x - p.x) * b.y - (q.y - p.y) * b.x) / det;
  out = QeGePoint3d(p.x + a.x * t, p.y + a.y * t, 0.0);
  return true;
}

// The crossing of two segments, ends included.
inline bool intersectSegments(const QeGePoint3d& a0, const QeGePoint3d& a1, const QeGePoint3d& b0,
                              const QeGePoint3d& b1, QeGePoint3d& out) {
  const double ux = a1.x - a0.x, uy = a1.y - a0.y, vx = b1.x - b0.x, vy = b1.y - b0.y;
  const double det = ux * vy - uy * vx;
  const double scale = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  if (scale <= 1e-20 || std::fabs(det) <= 1e-10 * scale) return false;
  const double wx = b0.x - a0.x, wy = b0.y - a0.y;
  const double t = (wx * vy - wy * vx) / det;
  const double s = (wx * uy - wy * ux) / det;
  const double eps = 1e-10;
  if (t < -eps || t > 1.0 + eps || s < -eps || s > 1.0 + eps) return false;
  out = QeGePoint3d(a0.x + ux * t, a0.y + uy * t, 0.0);
  return true;
}

// Where a segment crosses the sides of a text box (centre c, width w,
// height h, turned by `angle` about c), side by side: left (bottom to top),
// top, right, bottom. A corner is met by both its sides.
inline std::vector<QeGePoint3d> crossTextBox(const QeGePoint3d& c, double w, double h, double angle,
                                             const QeGePoint3d& a0, const QeGePoint3d& a1) {
  auto corner = [&](double x, double y) {
    const QeGeVector3d v = turned(QeGeVector3d(x, y, 0.0), angle);
    return QeGePoint3d(c.x + v.x, c.y + v.y, 0.0);
  };
  const QeGePoint3d lb = corner(-w / 2, -h / 2), lt = corner(-w / 2, h / 2), rt = corner(w / 2, h / 2),
                    rb = corner(w / 2, -h / 2);
  const QeGePoint3d sides[4][2] = {{lb, lt}, {lt, rt}, {rt, rb}, {rb, lb}};
  std::vector<QeGePoint3d> hits;
  for (const auto& side : sides) {
    QeGePoint3d hit;
    if (intersectSegments(side[0], side[1], a0, a1, hit)) hits.push_back(hit);
  }
  return hits;
}

// The crossings a text box gives: one, two, or four (through two corners,
// each met twice: the first and the next other one); none for any other
// count.
inline int textBoxCrossings(const std::vector<QeGePoint3d>& hits, QeGePoint3d& first, QeGePoint3d& second) {
  if (hits.size() == 1) {
    first = hits[0];
    return 1;
  }
  if (hits.size() == 2 || hits.size() == 4) {
    first = hits[0];
    second = hits.size() == 4 && hits[0].isEqualTo(hits[1]) ? hits[2] : hits[1];
    return 2;
  }
  return 0;
}

}  // namespace qedimgeom
