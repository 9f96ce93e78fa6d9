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

// Several loops pushed with a clip boundary: a count per loop (its absolute
// value is used) and the points of all loops, loop after loop.
class QeGiClipLoops : public QeGiAbstractClipBoundary {
public:
  static constexpr int kType = 2;
  int type() const override { return kType; }
  std::vector<int> counts;
  std::vector<QeGePoint2d> points;
};

// The outline loops of a boundary in the space it was pushed in: the extra
// description's loops (kind 2) or polygon (kind 1), else the boundary's own
// points; a single loop of two points is the rectangle they span. Every
// loop ends at its first point. False, with no loops, when the loop counts
// do not add up to the points: such an outline is not drawn.
bool qegiClipOutlineLoops(const QeGiClipBoundary& boundary, const QeGiAbstractClipBoundary* extra,
                          std::vector<std::vector<QeGePoint3d>>& loops);

// Whether a 2D point list makes a clip polygon: after dropping a last point
// that repeats the first, more than two points are left and no two
// non-adjacent edges of the closed polygon cross. An empty list does not.
bool qegiIsValidClipPolygon(const std::vector<QeGePoint2d>& points);
