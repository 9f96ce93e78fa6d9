#pragma once
// The circular helix both the helix curve and the helix surface carry: its
// range, axis point, radius vectors at 0 and pi/2, travel and radial growth
// per turn, and the points it carries along.

#include <vector>

#include "geometry/QeGeKnotVector.h"
#include "modeler/acis/AcisEntity.h"

namespace ACIS {

struct HelixData {
  Interval range{false, false, 0, 0};
  QeGePoint3d centre{0, 0, 0};
  QeGeVector3d radial0{1, 0, 0}, radial90{0, 1, 0}, axisPerTurn{0, 0, 1};
  double growth = 0.0;

  // Range to growth, a new line after each.
  template <class W> void fields(W& w) {
    w.interval(range);
    w.newLine();
    w.position(centre);
    w.newLine();
    for (QeGeVector3d* v : {&radial0, &radial90, &axisPerTurn}) {
      w.vector(*v);
      w.newLine();
    }
    w.real(growth);
    w.newLine();
  }

  // Sections over [lo, hi]: 20 a turn, at least 10; 0 for an empty or
  // unbounded range, a zero axis, or more than 20,000 of them.
  int sections(double lo, double hi) const;
  // P turned by the angle about the axis, moved along it and grown.
  QeGePoint3d carry(const QeGePoint3d& p, double angle) const;
  // Clamped cubic knots over [lo, hi] for n points.
  static QeGeKnotVector cubicKnots(double lo, double hi, int n, double tolerance);
};

} // namespace ACIS
