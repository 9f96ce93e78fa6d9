#pragma once
// The entities that explode receivers make of drawn primitives, shared by
// the database's own receiver and the one the graphics layer installs. A
// piece of a class this process has not registered: with `raise` the
// explode ends with eQeNotInitializedYet; without, there is no piece
// (null) and the receiver answers that it cannot explode.

#include <cstdint>
#include <functional>

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"

class QeDbHatch;

namespace qegiexplode {

template <class T>
QeSmartPtr<T> newPiece(bool raise) {
  if (T::desc()) return T::createObject();
  if (raise) throw QeError(eQeNotInitializedYet);
  return QeSmartPtr<T>();
}

// The normal of a polygon from its fan triangles, agreeing and opposing
// parts summed apart so that a bow-tie still has one.
QeGeVector3d polygonNormal(std::int32_t count, const QeGePoint3d* points);
// Whether every point lies in one plane; its normal when so.
bool planeOf(std::int32_t count, const QeGePoint3d* points, QeGeVector3d& normal);

// A construction line or ray through the first point towards the second;
// none when they coincide.
template <class T>
QeSmartPtr<T> unboundedLine(const QeGePoint3d& base, const QeGePoint3d& through, bool raise) {
  if ((through - base).length() < 1e-12) return QeSmartPtr<T>();
  QeSmartPtr<T> made = newPiece<T>(raise);
  if (!made) return made;
  made->setBasePoint(base);
  made->setUnitDir((through - base).normal());
  return made;
}

// Points as one entity: a line for two, a 2D polyline in their plane, else
// a 3D polyline; closed when the first point is the last. `vertexTraits`
// gives each vertex the receiver's traits. Null for fewer than two points.
// A 2D polyline takes `planeNormal`, when given and its plane is the
// points', so that its thickness goes the way of the curve it samples.
QeDbEntityPtr polylinePiece(std::int32_t count, const QeGePoint3d* points, double thickness, bool raise,
                            const std::function<void(QeDbEntity*)>& vertexTraits,
                            const QeGeVector3d* planeNormal = nullptr);

// A polygon's outline: the corners as polylinePiece makes them, closed
// whichever polyline they become (a polygon never repeats its first corner).
QeDbEntityPtr outlinePiece(std::int32_t count, const QeGePoint3d* points, double thickness, bool raise,
                           const std::function<void(QeDbEntity*)>& vertexTraits,
                           const QeGeVector3d* planeNormal = nullptr);

// The solid hatch that fills a sector (arc type 1) or chord (2) arc between
// its angles about the unit normal; null for an open arc.
QeSmartPtr<QeDbHatch> arcFillPiece(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   double startAngle, double endAngle, std::int32_t arcType, bool raise);

}  // namespace qegiexplode
