/*
 * Turns a view into up to six half-spaces and tests boxes against them. The constructor and
 * transformBy set planes through setPlane, which keeps d in step with point and normal, so that
 * side gives a signed distance, positive on the inner side. Disabled planes cut nothing off.
 */
#include "database/entities/clip/QeSiVolume.h"

#include <cmath>

namespace QeSi {

void Volume::setPlane(Plane& plane, const QeGePoint3d& point, const QeGeVector3d& normal) {
  plane.point = point;
  plane.normal = normal;
  plane.d = -normal.dotProduct(point.asVector());
  plane.enabled = true;
}

Volume::Volume(const QeGePoint3d& apex, const QeGeVector3d& zAxis, const QeGeVector3d& yAxis,
               const QeGeVector3d& xAxis, double a, double b, bool aIsRatio, bool bIsRatio, bool frontOn,
               double front, bool backOn, double back) {
  // The rectangle is never placed nearer than one unit from the apex.
  const double dist = front > 1.0 ? front : 1.0;
  double w = 1.0;
  double h = 1.0;
  if (!aIsRatio) w = 2.0 * std::tan(a / 2.0) * dist;
  if (!bIsRatio) h = 2.0 * std::tan(b / 2.0) * dist;
  // With both flagged, h is still 1, so a = 4 and b = 2 give w = 4 and then h = 2; this order
  // matters.
  if (aIsRatio) w = h * a;
  if (bIsRatio) h = w / b;
  const QeGeVector3d x = xAxis.normal();
  const QeGeVector3d y = yAxis.normal();
  const QeGeVector3d z = zAxis.normal();
  const QeGePoint3d c = apex + z * dist;
  const QeGePoint3d q[4] = {c - x * (w / 2) - y * (h / 2), c + x * (w / 2) - y * (h / 2),
                            c + x * (w / 2) + y * (h / 2), c - x * (w / 2) + y * (h / 2)};
  for (int i = 0; i < 4; ++i) {
    QeGeVector3d s = apex - q[i];
    QeGeVector3d t = q[(i + 1) % 4] - q[i];
    // A corner at the apex leaves that side open.
    if (s.length() < 1e-100 || t.length() < 1e-100) continue;
    s = s / s.length();
    t = t / t.length();
    // The normal points into the pyramid only when x cross y runs against z: z = (0,0,-1) with the
    // usual x and y gives (0,1,-1) for side 0.
    QeGeVector3d n = s.crossProduct(t);
    const double len = n.length();
    if (!(len > 0.0)) continue;
    setPlane(m_planes[i], q[i], n / len);
  }
  if (!frontOn && !backOn) return;
  if (frontOn) setPlane(m_planes[4], apex + z * front, z);
  m_count = 5;
  if (backOn) {
    setPlane(m_planes[5], apex + z * back, -z);
    m_count = 6;
  }
}

namespace {

// The box corner farthest along `n` (or nearest).
QeGePoint3d corner(const QeGeExtents3d& box, const QeGeVector3d& n, bool farthest) {
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  // A zero component may pick either end, as it adds nothing to the distance.
  auto pick = [&](double component, double l, double h) { return (component > 0.0) == farthest ? h : l; };
  return QeGePoint3d(pick(n.x, lo.x, hi.x), pick(n.y, lo.y, hi.y), pick(n.z, lo.z, hi.z));
}

double side(const Volume::Plane& p, const QeGePoint3d& x) { return p.normal.dotProduct(x.asVector()) + p.d; }

}  // namespace

bool Volume::intersects(const QeGeExtents3d& box, bool, const QeGeTolerance& tol) const {
  // One plane with even the farthest corner behind it rules the box out. A box outside near an
  // edge of the pyramid can still pass, so true means "perhaps".
  for (const Plane& p : m_planes)
    if (p.enabled && side(p, corner(box, p.normal, true)) < -tol.equalPoint()) return false;
  return true;
}

bool Volume::contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const {
  if (!intersects(box, planar, tol)) return false;
  for (const Plane& p : m_planes)
    if (p.enabled && side(p, corner(box, p.normal, false)) < -tol.equalPoint()) return false;
  return true;
}

QeSiShape* Volume::clone() const {
  auto* copy = new Volume();
  copy->m_count = m_count;
  for (int i = 0; i < 6; ++i)
    if (m_planes[i].enabled) copy->m_planes[i] = m_planes[i];
  return copy;
}

void Volume::transformBy(const QeGeMatrix3d& matrix) {
  for (Plane& p : m_planes) {
    if (!p.enabled) continue;
    QeGePoint3d point = p.point;
    point.transformBy(matrix);
    QeGeVector3d normal = p.normal;
    normal.transformBy(matrix);
    // Made unit length again, since a scale of 2 would double the distances compared with the
    // tolerance.
    setPlane(p, point, normal.normal());
  }
}

}  // namespace QeSi
