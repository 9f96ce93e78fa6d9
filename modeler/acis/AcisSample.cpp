/*
 * Measures how far a NURBS form strays from the exact geometry by evaluating points on the NURBS
 * and projecting them onto the exact curve or surface. geometrySize reduces a file to one length,
 * which suits sampleRanges as the half-width for open intervals, and the ranges made there can go
 * on to sampleSurface.
 */
#include "modeler/acis/AcisSample.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisSplSur.h"

namespace ACIS {

namespace {
struct Box {
  // The box starts inside out, so the first point added sets both corners. While lo.x is still
  // above hi.x nothing was added, and diagonal returns 0.
  QeGePoint3d lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  // A radius widens the point to a cube: x = 5 with r = 2 covers 3 to 7.
  void add(const QeGePoint3d& p, double r = 0.0) {
    lo.set(std::min(lo.x, p.x - r), std::min(lo.y, p.y - r), std::min(lo.z, p.z - r));
    hi.set(std::max(hi.x, p.x + r), std::max(hi.y, p.y + r), std::max(hi.z, p.z + r));
  }
  double diagonal() const { return lo.x > hi.x ? 0.0 : lo.distanceTo(hi); }
};

// The distance is measured to the exact form's point at the parameters it
// finds for the sample: never less than the true distance, so a pass holds.

// Steps across [a, b] that touch both ends.
double step(double a, double b, int i, int n) { return n <= 1 ? a : a + (b - a) * i / (n - 1); }
} // namespace

double geometrySize(const File& file) {
  Box box;
  for (int i = 0; i < file.recordCount(); ++i) {
    ENTITY* record = file.recordAt(i);
    if (auto* s = dynamic_cast<Straight*>(record)) {
      box.add(s->def().root());
    } else if (auto* e = dynamic_cast<Ellipse*>(record)) {
      box.add(e->def().ellipse().center(), e->def().ellipse().majorRadius());
    } else if (auto* p = dynamic_cast<Plane*>(record)) {
      box.add(p->def().root());
    } else if (auto* c = dynamic_cast<Cone*>(record)) {
      box.add(c->def().base().ellipse().center(), c->def().base().ellipse().majorRadius());
    } else if (auto* sp = dynamic_cast<Sphere*>(record)) {
      box.add(sp->def().centre(), sp->def().radius());
    } else if (auto* sp = dynamic_cast<Spline*>(record)) {
      // The corners of the approximation's net bound what a face can span.
      if (const QeGeNurbSurface* n = sp->def().approximationSurface()) {
        QeGePoint3dArray points;
        n->getControlPoints(points);
        for (std::size_t k = 0; k < points.length(); ++k) box.add(points[k]);
      }
    } else if (auto* t = dynamic_cast<Torus*>(record)) {
      // Absolute values keep the reach positive when a radius carries a sign.
      box.add(t->def().centre(), std::fabs(t->def().majorRadius()) + std::fabs(t->def().minorRadius()));
    }
  }
  // The floor of 1 gives a file without such records a usable size.
  return std::max(1.0, box.diagonal());
}

void sampleRanges(const SurfaceDef& def, double size, QeGeInterval& u, QeGeInterval& v) {
  Interval iu, iv;
  def.getIntervals(iu, iv);
  u = toGeInterval(iu);
  v = toGeInterval(iv);
  const double along = dynamic_cast<const ConeDef*>(&def) ? 0.5 : size;
  if (!u.isBounded()) u.set(-along, along);
  if (!v.isBounded()) v.set(-size, size);
}

// maxDistance is set once both forms exist, so a false return leaves the caller's value alone.
bool sampleSurface(const SurfaceDef& def, const QeGeInterval& u, const QeGeInterval& v, int count,
                   double& maxDistance) {
  QeGeNurbSurface nurb;
  if (!def.getNurbSurface(nurb, u, v)) return false;
  std::unique_ptr<QeGeSurface> exact = def.createGeSurface();
  if (!exact || nurb.numControlPointsInU() == 0) return false;
  QeGeKnotVector ku, kv;
  nurb.getUKnots(ku);
  nurb.getVKnots(kv);
  // The count becomes the side of a square grid: 100 gives 10 by 10, 50 gives 7 by 7, and 1 still
  // gives 2 by 2.
  const int n = std::max(2, int(std::lround(std::sqrt(double(count)))));
  maxDistance = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The samples run over the knots of the NURBS form, not over u and v, because the form may
      // use other parameters.
      const QeGePoint2d uv(step(ku.startParam(), ku.endParam(), i, n), step(kv.startParam(), kv.endParam(), j, n));
      const QeGePoint3d p = nurb.evalPoint(uv);
      maxDistance = std::max(maxDistance, p.distanceTo(exact->evalPoint(exact->paramOf(p))));
    }
  return true;
}

bool sampleCurve(const CurveDef& def, const QeGeInterval& range, int count, double& maxDistance) {
  QeGeNurbCurve3d nurb;
  if (!def.getNurbCurve(nurb, range)) return false;
  std::unique_ptr<QeGeCurve3d> exact = def.createGeCurve(range);
  if (!exact || nurb.numControlPoints() == 0) return false;
  maxDistance = 0.0;
  // At least two points are taken, so both ends of the curve are tested.
  for (int i = 0; i < std::max(2, count); ++i) {
    const QeGePoint3d p = nurb.evalPoint(step(nurb.startParam(), nurb.endParam(), i, std::max(2, count)));
    maxDistance = std::max(maxDistance, p.distanceTo(exact->evalPoint(exact->paramOf(p))));
  }
  return true;
}

} // namespace ACIS
