// Read-only coordinate planes and axes. Their implementation objects live
// in static storage outside the pools and are never freed.

#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"

namespace {
// One never-destroyed slot per constant: the public constant's destruction
// runs the implementation's destructor once and releases nothing.
template <class Impl, int Tag>
QeGeStaticImpl<Impl>* staticImpl(const Impl& prototype)
{
  alignas(QeGeStaticImpl<Impl>) static unsigned char storage[sizeof(QeGeStaticImpl<Impl>)];
  return new (storage) QeGeStaticImpl<Impl>(prototype);
}
} // namespace

const QeGePlane QeGePlane::kXYPlane(staticImpl<QeGePlaneImpl, 0>(
  QeGePlaneImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0))));
const QeGePlane QeGePlane::kYZPlane(staticImpl<QeGePlaneImpl, 1>(
  QeGePlaneImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(0, 0, 1))));
const QeGePlane QeGePlane::kZXPlane(staticImpl<QeGePlaneImpl, 2>(
  QeGePlaneImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0))));

const QeGeLine3d QeGeLine3d::kXAxis(staticImpl<QeGeLine3dImpl, 0>(
  QeGeLine3dImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0))));
const QeGeLine3d QeGeLine3d::kYAxis(staticImpl<QeGeLine3dImpl, 1>(
  QeGeLine3dImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0))));
const QeGeLine3d QeGeLine3d::kZAxis(staticImpl<QeGeLine3dImpl, 2>(
  QeGeLine3dImpl(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1))));

const QeGeLine2d QeGeLine2d::kXAxis(staticImpl<QeGeLine2dImpl, 0>(
  QeGeLine2dImpl(QeGePoint2d(0, 0), QeGeVector2d(1, 0))));
const QeGeLine2d QeGeLine2d::kYAxis(staticImpl<QeGeLine2dImpl, 1>(
  QeGeLine2dImpl(QeGePoint2d(0, 0), QeGeVector2d(0, 1))));
