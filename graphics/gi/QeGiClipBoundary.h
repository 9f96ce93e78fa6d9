#pragma once
// The clip boundary a spatial filter fills and the geometry receives.

#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeGiClipBoundary {
  QeGeVector3d normal{0.0, 0.0, 0.0};
  QeGePoint3d point{0.0, 0.0, 0.0};
  std::vector<QeGePoint2d> points;
  // Into clip space, and the inverse of the block transform.
  QeGeMatrix3d xToClipSpace;
  QeGeMatrix3d inverseBlockRefXForm;
  bool clippingFront = false;
  bool clippingBack = false;
  double frontClipZ = 0.0;
  double backClipZ = 0.0;
  bool drawBoundary = false;
};

// A further boundary pushed with a clip boundary (an inverted one, say); the
// drawing side that knows its kinds casts it.
class QeGiAbstractClipBoundary {
public:
  virtual ~QeGiAbstractClipBoundary() = default;
  virtual int type() const = 0;
};
