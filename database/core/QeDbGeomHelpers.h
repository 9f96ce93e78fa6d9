#pragma once
// Small geometric routines several subsystems share: the separation test of
// two axis-aligned boxes, the set-up of a plane record, and the check of a
// light's shadow-map size.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeTol.h"
#include "geometry/QeGeVector3d.h"

struct QeGiShadowParameters;

// A point p lies on the plane when normal . p + d == 0.
struct QePlaneRecord {
  QeGePoint3d point;
  QeGeVector3d normal;
  double d = 0.0;
};

// True when the boxes (minimum, maximum corners) are apart by more than the
// tolerance's equalPoint on some axis.
bool boxesAreDisjoint(const QeGePoint3d& minA, const QeGePoint3d& maxA, const QeGePoint3d& minB,
                      const QeGePoint3d& maxB, const QeGeTolerance& tol);
// Stores point and normal as given (not normalised) with their d.
void setPlaneFromPointAndNormal(QePlaneRecord& plane, const QeGePoint3d& point, const QeGeVector3d& normal);
// The plane through the three points; false, the record untouched, when one
// of the edges from the origin has no length.
bool setPlaneThroughPoints(const QeGePoint3d& origin, const QeGePoint3d& first, const QeGePoint3d& second,
                           QePlaneRecord& plane);
// A power of two from 64 to 4096 is stored; any other size is refused and
// the stored one kept.
bool setShadowMapSize(QeGiShadowParameters& shadow, std::uint16_t size);
// Shadow maps are a power of two from 64 to 4096; readers keep the old size
// for any other value.
bool isShadowMapSize(std::int64_t size);
