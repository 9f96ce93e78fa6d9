/*
 * Chooses how finely a helix is sampled, carries points along it and builds the knots for a cubic
 * through the samples' range.
 */
#include "modeler/acis/AcisHelix.h"

#include <cmath>

#include "geometry/QeGeMatrix3d.h"

namespace ACIS {

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kMaxSections = 20000;
} // namespace

int HelixData::sections(double lo, double hi) const {
  if (!(hi > lo) || !std::isfinite(hi - lo) || axisPerTurn.length() < 1e-12) return 0;
  const double wanted = std::floor(20 * (hi - lo) / kTwoPi);
  // The negated test also rejects NaN, and it must precede the conversion to int, which is
  // undefined for values out of range.
  if (!(wanted <= kMaxSections)) return 0;
  return std::max(10, int(wanted));
}

QeGePoint3d HelixData::carry(const QeGePoint3d& p, double angle) const {
  // The turn runs the way radial0 goes to radial90 about the axis.
  const double sign = axisPerTurn.crossProduct(radial0).dotProduct(radial90) >= 0.0 ? 1.0 : -1.0;
  QeGeMatrix3d R;
  R.setToRotation(sign * angle, axisPerTurn, centre);
  QeGePoint3d q = p;
  q.transformBy(R);
  const double r = radial0.length();
  QeGeVector3d radial = r > 0 ? radial0 / r : QeGeVector3d(0, 0, 0);
  radial.transformBy(R);
  const double turns = angle / kTwoPi;
  // With radius 2 and growth 0.1, one turn moves the point out by 0.2 along the turned radius.
  return q + axisPerTurn * turns + radial * (r * growth * turns);
}

QeGeKnotVector HelixData::cubicKnots(double lo, double hi, int n, double tolerance) {
  QeGeKnotVector k(tolerance);
  for (int j = 0; j < 4; ++j) k.append(lo);
  // For 10 points this adds 6 inner knots, 14 in all.
  for (int j = 1; j <= n - 4; ++j) k.append(lo + j * (hi - lo) / (n - 3));
  for (int j = 0; j < 4; ++j) k.append(hi);
  return k;
}

} // namespace ACIS
