#pragma once
// Elliptical arcs and NURBS curves as polylines (filled arcs as polygons)
// for world geometries that keep neither whole: stored graphics and the
// explode receivers. The deviation is a thousandth of the curve's own
// size, as nothing gives these receivers a view to take one from.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiGeometry.h"

class QeGeEllipArc3d;
class QeGeNurbCurve3d;

void qegiSampleEllipArc(QeGiGeometry& into, const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                        std::int32_t arcType);
void qegiSampleNurbs(QeGiGeometry& into, const QeGeNurbCurve3d& curve);
// The deviations of a receiver without a view for a shape of the size: a
// thousandth of it.
std::vector<double> qegiSizeDeviation(double size);
