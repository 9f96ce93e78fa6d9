#pragma once
// Checks of the NURBS forms against the exact geometry: points sampled on
// the NURBS form of a definition, measured against its geometry-library
// curve or surface by distance (the parameterisations differ).

#include "geometry/QeGeInterval.h"

namespace ACIS {

class File;
class CurveDef;
class SurfaceDef;

// The diagonal of the box of the points, centres and radii the file's
// curve and surface records hold; at least 1.
double geometrySize(const File& file);

// Ranges used where a definition's own interval is unbounded: [-size, size]
// for planes and lines, [-0.5, 0.5] along a cone.
void sampleRanges(const SurfaceDef& def, double size, QeGeInterval& u, QeGeInterval& v);

// The largest distance of about `count` points of the NURBS form to the
// exact surface or curve; false when the definition gives no NURBS form.
bool sampleSurface(const SurfaceDef& def, const QeGeInterval& u, const QeGeInterval& v, int count,
                   double& maxDistance);
bool sampleCurve(const CurveDef& def, const QeGeInterval& range, int count, double& maxDistance);

} // namespace ACIS
