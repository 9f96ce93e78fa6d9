/*
 * Grows, compares, intersects and transforms axis-aligned boxes in 2D and 3D. An empty box is
 * stored with its minimum above its maximum, and isValidExtents tells it from a real one.
 * Containment and disjointness are exact in 2D but allow a point tolerance in 3D.
 */
#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeVector3d.h"

#include <algorithm>
#include <cmath>

// The minimum starts at 1e20 and the maximum at -1e20, so the first point within that range
// replaces both.
const QeGeExtents2d QeGeExtents2d::kInvalid;
const QeGeExtents3d QeGeExtents3d::kInvalid;

QeGeExtents2d& QeGeExtents2d::addPoint(const QeGePoint2d& p)
{
  m_min.x = std::min(m_min.x, p.x);
  m_min.y = std::min(m_min.y, p.y);
  m_max.x = std::max(m_max.x, p.x);
  m_max.y = std::max(m_max.y, p.y);
  return *this;
}

QeGeExtents2d& QeGeExtents2d::addExt(const QeGeExtents2d& e)
{
  // An invalid box is skipped, as its reversed corners would stretch this one to 1e20 each way.
  if (e.isValidExtents()) {
    addPoint(e.m_min);
    addPoint(e.m_max);
  }
  return *this;
}

bool QeGeExtents2d::contains(const QeGeExtents2d& o) const
{
  return m_min.x <= o.m_min.x && m_min.y <= o.m_min.y && o.m_max.x <= m_max.x && o.m_max.y <= m_max.y;
}

bool QeGeExtents2d::contains(const QeGePoint2d& p) const
{
  return m_min.x <= p.x && p.x <= m_max.x && m_min.y <= p.y && p.y <= m_max.y;
}

bool QeGeExtents2d::isDisjoint(const QeGeExtents2d& o) const
{
  return m_max.x < o.m_min.x || o.m_max.x < m_min.x || m_max.y < o.m_min.y || o.m_max.y < m_min.y;
}

int QeGeExtents2d::intersectWith(const QeGeExtents2d& o, QeGeExtents2d* result) const
{
  // Asking for a result box changes the codes: only 4 or 0 comes back. For x ranges 0..4 and 6..8
  // the result gets minimum 6 and maximum 4, which is invalid, so 0.
  if (result) {
    const QeGePoint2d mn(std::max(m_min.x, o.m_min.x), std::max(m_min.y, o.m_min.y));
    const QeGePoint2d mx(std::min(m_max.x, o.m_max.x), std::min(m_max.y, o.m_max.y));
    result->set(mn, mx);
    return result->isValidExtents() ? 4 : 0;
  }
  if (isDisjoint(o))
    return 1;
  if (contains(o))
    return 2;
  if (o.contains(*this))
    return 3;
  return 4;
}

QeGeExtents3d& QeGeExtents3d::addPoint(const QeGePoint3d& p)
{
  if (!isValidExtents()) {
    m_min = m_max = p;
    return *this;
  }
  m_min.x = std::min(m_min.x, p.x);
  m_min.y = std::min(m_min.y, p.y);
  m_min.z = std::min(m_min.z, p.z);
  m_max.x = std::max(m_max.x, p.x);
  m_max.y = std::max(m_max.y, p.y);
  m_max.z = std::max(m_max.z, p.z);
  return *this;
}

QeGeExtents3d& QeGeExtents3d::addExt(const QeGeExtents3d& e)
{
  if (e.isValidExtents()) {
    addPoint(e.m_min);
    addPoint(e.m_max);
  }
  return *this;
}

QeGeExtents3d& QeGeExtents3d::expandBy(const QeGeVector3d& v)
{
  // Both corners are saved first, because the first addPoint may already move them.
  const QeGePoint3d lo = m_min, hi = m_max;
  addPoint(lo + v);
  addPoint(hi + v);
  return *this;
}

QeGeExtents3d& QeGeExtents3d::transformBy(const QeGeMatrix3d& m)
{
  if (!isValidExtents())
    return *this;
  const QeGeVector3d edges[3] = {QeGeVector3d(m_max.x - m_min.x, 0.0, 0.0), QeGeVector3d(0.0, m_max.y - m_min.y, 0.0),
                                 QeGeVector3d(0.0, 0.0, m_max.z - m_min.z)};
  const double lengths[3] = {edges[0].x, edges[1].y, edges[2].z};
  // The box shrinks to the mapped minimum corner, then each mapped edge sweeps it. A box
  // (0,0,0)-(2,1,0) turned 90 degrees about z has edges (0,2,0) and (-1,0,0), growing it to
  // (0,0,0)-(0,2,0) and then (-1,0,0)-(0,2,0). The edges above had to be read before this line
  // overwrites the corners.
  m_min = m_max = m * m_min;
  for (int axis = 0; axis < 3; ++axis)
    if (std::fabs(lengths[axis]) > 1e-200)
      expandBy(m * edges[axis]);
  return *this;
}

QeGePoint3d QeGeExtents3d::center() const
{
  return QeGePoint3d((m_min.x + m_max.x) / 2, (m_min.y + m_max.y) / 2, (m_min.z + m_max.z) / 2);
}

bool QeGeExtents3d::contains(const QeGeExtents3d& o, const QeGeTolerance& tol) const
{
  const double t = tol.equalPoint();
  for (int k = 0; k < 3; ++k)
    if (!(o.m_min[k] + t >= m_min[k] && o.m_max[k] - t <= m_max[k]))
      return false;
  return true;
}

bool QeGeExtents3d::contains(const QeGePoint3d& p, const QeGeTolerance& tol) const
{
  const double t = tol.equalPoint();
  for (int k = 0; k < 3; ++k)
    if (p[k] < m_min[k] - t || p[k] > m_max[k] + t)
      return false;
  return true;
}

bool QeGeExtents3d::isDisjoint(const QeGeExtents3d& o, const QeGeTolerance& tol) const
{
  const double t = tol.equalPoint();
  for (int k = 0; k < 3; ++k)
    if (o.m_min[k] - t > m_max[k] || o.m_max[k] + t < m_min[k])
      return true;
  return false;
}

int QeGeExtents3d::intersectWith(const QeGeExtents3d& o, QeGeExtents3d* result) const
{
  if (result) {
    const QeGePoint3d mn(std::max(m_min.x, o.m_min.x), std::max(m_min.y, o.m_min.y), std::max(m_min.z, o.m_min.z));
    const QeGePoint3d mx(std::min(m_max.x, o.m_max.x), std::min(m_max.y, o.m_max.y), std::min(m_max.z, o.m_max.z));
    result->set(mn, mx);
    // The result box is tested exactly, without the tolerance that the path below applies through
    // isDisjoint and contains.
    return result->isValidExtents() ? 4 : 0;
  }
  if (isDisjoint(o))
    return 1;
  if (contains(o))
    return 2;
  if (o.contains(*this))
    return 3;
  return 4;
}
