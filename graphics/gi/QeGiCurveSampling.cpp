/*
 * Runs one curve through a geometry simplifier whose output methods pass the resulting pieces to a
 * QeGiGeometry. Each entry function measures the curve, builds a sampler for it on the stack and
 * makes a single call.
 */
#include "graphics/gi/QeGiCurveSampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

namespace {

class QeGiCurveSampler : public QeGiGeometrySimplifier {
public:
  // The deviation has to be set before a curve is sent, as it decides how finely the curve is
  // divided.
  QeGiCurveSampler(QeGiGeometry& into, double size) : m_into(into) { setDeviation(qegiSizeDeviation(size)); }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override { m_into.polyline(count, points); }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) override {
    m_into.polygon(count, points);
  }

private:
  QeGiGeometry& m_into;
};

}  // namespace

// A size of 50 gives 0.05 twice. Zero, tiny, infinite or NaN sizes give 1e-10, so the deviation
// stays positive and finite.
std::vector<double> qegiSizeDeviation(double size) {
  const double d = size * 1e-3;
  return std::vector<double>(2, std::isfinite(d) && d > 1e-10 ? d : 1e-10);
}

void qegiSampleEllipArc(QeGiGeometry& into, const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                        std::int32_t arcType) {
  QeGiCurveSampler sampler(into, std::max(arc.majorRadius(), arc.minorRadius()));
  sampler.ellipArcProc(arc, endPoints, arcType);
}

// The control points' box stands in for the curve's size; its longest side sets the deviation.
void qegiSampleNurbs(QeGiGeometry& into, const QeGeNurbCurve3d& curve) {
  QeGeExtents3d box;
  for (int i = 0; i < curve.numControlPoints(); ++i) box.addPoint(curve.controlPointAt(i));
  const QeGeVector3d size = box.isValidExtents() ? box.maxPoint() - box.minPoint() : QeGeVector3d();
  QeGiCurveSampler sampler(into, std::max({size.x, size.y, size.z}));
  sampler.nurbsProc(curve);
}
