/*
 * Compares boxes axis by axis, fills plane records and screens shadow-map sizes; the three-point
 * set-up ends in the point-and-normal one, so d is worked out in a single place.
 */
#include "database/core/QeDbGeomHelpers.h"

#include "database/render/QeDbSun.h"
#include "geometry/QeGeContext.h"

bool boxesAreDisjoint(const QeGePoint3d& minA, const QeGePoint3d& maxA, const QeGePoint3d& minB,
                      const QeGePoint3d& maxB, const QeGeTolerance& tol) {
  const double t = tol.equalPoint();
  // A gap equal to the tolerance still counts as touching: with maxA.x 10 and t 0.5, minB.x 10.5
  // is not apart, 11 is.
  for (int axis = 0; axis < 3; ++axis)
    if (minB[axis] - t > maxA[axis]) return true;
  for (int axis = 0; axis < 3; ++axis)
    if (maxB[axis] + t < minA[axis]) return true;
  return false;
}

void setPlaneFromPointAndNormal(QePlaneRecord& plane, const QeGePoint3d& point, const QeGeVector3d& normal) {
  plane.point = point;
  plane.normal = normal;
  plane.d = -(normal.x * point.x + normal.y * point.y + normal.z * point.z);
}

bool setPlaneThroughPoints(const QeGePoint3d& origin, const QeGePoint3d& first, const QeGePoint3d& second,
                           QePlaneRecord& plane) {
  const QeGeTolerance tiny(1e-100, 1e-100);
  QeGeVector3d u = first - origin;
  QeGeVector3d v = second - origin;
  if (u.isZeroLength(tiny) || v.isZeroLength(tiny)) return false;
  // With unit edges the length of the cross product depends on their angle alone, not on how far
  // apart the points lie.
  u.normalize(tiny);
  v.normalize(tiny);
  setPlaneFromPointAndNormal(plane, origin, u.crossProduct(v).normal(QeGeContext::gTol));
  return true;
}

// A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 96 & 95 is 64 and
// 96 is refused.
bool isShadowMapSize(std::int64_t size) { return size >= 64 && size <= 4096 && (size & (size - 1)) == 0; }

bool setShadowMapSize(QeGiShadowParameters& shadow, std::uint16_t size) {
  if (!isShadowMapSize(size)) return false;
  shadow.shadowMapSize = size;
  return true;
}
