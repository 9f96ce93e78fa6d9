#pragma once
// The viewing volume a spatial index query culls with: four side planes
// meeting at an apex (a pyramid built from a view), with optional front
// and back planes.

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gs/QeSiSpatialIndex.h"

namespace QeSi {

class Volume : public QeSiShape {
public:
  // Planes 0..3 the sides, 4 the front, 5 the back.
  struct Plane {
    QeGePoint3d point;
    QeGeVector3d normal;
    double d = 0.0;
    bool enabled = false;
  };

  // The pyramid from `apex` along `zAxis`: `a` and `b` are the field
  // angles across x and y, or (when flagged) the width and the width to
  // height ratio.
  Volume(const QeGePoint3d& apex, const QeGeVector3d& zAxis, const QeGeVector3d& yAxis, const QeGeVector3d& xAxis,
         double a, double b, bool aIsRatio, bool bIsRatio, bool frontOn, double front, bool backOn, double back);

  bool contains(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  bool intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const override;
  // A copy the caller owns.
  QeSiShape* clone() const override;
  void transformBy(const QeGeMatrix3d& matrix) override;

  int planeCount() const { return m_count; }
  const Plane& plane(int i) const { return m_planes[i]; }

private:
  Volume() = default;
  static void setPlane(Plane& plane, const QeGePoint3d& point, const QeGeVector3d& normal);

  int m_count = 4;
  Plane m_planes[6];
};

}  // namespace QeSi
