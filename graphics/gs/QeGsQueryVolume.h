#pragma once
// What a view can see, as a query shape of the spatial index: everything,
// nothing, the frustum of a perspective view or the oriented block of a
// parallel one, narrowed to the extents that are queried.

#include <cstdint>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gs/QeGsCullingVolume.h"
#include "graphics/gs/QeSiSpatialIndex.h"
#include "kernel/QeRxObject.h"

class QeGsViewImpl;

namespace QeSi {

// A frustum as a query shape (the spatial filter's plane volume sits in the
// database, above this library).
class FrustumVolume : public QeSiShape {
public:
  bool contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  bool intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  QeGsFrustumCullingVolumeImpl& frustum() { return m_frustum; }
  const QeGsFrustumCullingVolumeImpl& frustum() const { return m_frustum; }

private:
  QeStaticRxObject<QeGsFrustumCullingVolumeImpl> m_frustum;
};

}  // namespace QeSi

// The objects a query shape may be made in.
struct QeGsQueryShapeHolder {
  QeSi::BBox block;
  QeSi::FrustumVolume volume;
};

// The shape to query the extents (world, possibly empty) with for the view;
// the answer is the holder's block or volume, or one of the shared shapes.
// Selection points narrow a parallel view's block to their box.
const QeSiShape& viewQueryShape(QeGsQueryShapeHolder& holder, const QeGsViewImpl& view,
                                const QeGeExtents3d& extents, int pointCount = 0,
                                const QeGePoint2d* points = nullptr);
