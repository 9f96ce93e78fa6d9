// The surface wrappers: the common answers and those of each kind.
#include "modeler/brep/wrSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeCone.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeEllipCone.h"
#include "geometry/surfaces/QeGeEllipCylinder.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGeSphere.h"
#include "geometry/surfaces/QeGeTorus.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"

namespace {

// Puts the surface kinds behind one interface that answers for seams, collapsed sides, sampling
// steps, isoline counts and isoline drawing. makeSurfaceWrapper picks the wrapper for a face, and
// fillSurfaceSummary takes a snapshot of its answers that the seam helpers then work on. Steps,
// singular sides and mean knot spans are computed on first request and cached, so the face range,
// settings and pass must be in place before anything is asked. The free functions at the end fit
// edge parameters into periodic ranges and test whether parameter curves match their edges.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Shared by the closed tests of the wrappers and of fillSurfaceSummary, so that both reach the
// same verdict.
const QeGeTolerance kClosedTol(1e-10, 1e-10);

// A missing request counts as zero lines.
std::int32_t uCountOf(const wrIsolineRequest* r) { return r ? wrClampIsolines(r->uCount) : 0; }
std::int32_t vCountOf(const wrIsolineRequest* r) { return r ? wrClampIsolines(r->vCount) : 0; }
bool explicitOf(const wrIsolineRequest* r) { return r && r->explicitCounts; }

// The v step of the angular kinds: from a chord length L on radius R and
// from the normal tolerance A in degrees; 0 where neither limits.
double angularStep(double L, double R, double A) {
  double step = wrHuge;
  // A chord L on radius R spans 2 asin(L / 2R). For L = 1 and R = 1 that is 1.047, divided by
  // sqrt(2) 0.740. A chord longer than the diameter sets no limit.
  if (std::abs(L) > 1e-10 && std::abs(L * 0.5 / R) <= 1.0) step = std::abs(2.0 * std::asin(L * 0.5 / R)) / std::sqrt(2.0);
  // The smaller limit wins: 15 degrees give 0.262, which beats the 0.740 above.
  if (std::abs(A) > 1e-10) step = std::min(step, std::clamp(A / 360.0 * kTwoPi, 0.0, kTwoPi));
  return step == wrHuge ? 0.0 : step;
}

// A length limit over a scale: |L / scale| / sqrt(2), 0 without a limit.
double linearStep(double L, double scale) {
  // Written as a negation so that NaN, too, counts as no limit.
  if (!(std::abs(L) > 1e-10)) return 0.0;
  const double step = std::abs(L / scale) / std::sqrt(2.0);
  // A scale of 0 makes the quotient infinite, which is answered as no limit.
  return std::isfinite(step) ? step : 0.0;
}

bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

// Which of the u bounds the apex of a cone lies on.
int apexSides(const wrSurface& w, const QeGePoint3d& apex) {
  QeGeInterval u, v;
  w.envelope(u, v);
  // Looks up the apex in parameter space and compares its u with the bounds. An unbounded end
  // cannot match, and the lower one is tried first.
  const double at = w.geSurface().paramOf(apex, kClosedTol).x;
  if (u.isBoundedBelow() && near(at, u.lowerBound(), 1e-10)) return kUMinSingular;
  if (u.isBoundedAbove() && near(at, u.upperBound(), 1e-10)) return kUMaxSingular;
  return 0;
}

// The run around a vertex loop at parameter u: from one end of the angle
// range to the other, descending or ascending. A step too small to end
// the run is replaced by pi/8.
void angleRun(double u, double step, bool descending, QeGePoint2dArray& out) {
  // This also catches the 0 that the step functions return for no limit, and the negative value
  // fillSteps uses for no lines.
  if (!(step > 1e-10) || !std::isfinite(step)) step = kPi / 8.0;
  const double s = step;
  if (descending) {
    out.append(QeGePoint2d(u, kPi));
    out.append(QeGePoint2d(u, kPi - 0.1 * s));
    // The loop stops before a point would come within 0.1 step of the end. For a step of pi/2 the
    // run is pi, 0.95 pi, 0.5 pi, 0, -0.5 pi, -0.95 pi, -pi.
    for (double v = kPi - s;; v -= s) {
      out.append(QeGePoint2d(u, v));
      if (!(v - s > -kPi + 0.1 * s)) break;
    }
    out.append(QeGePoint2d(u, -kPi + 0.1 * s));
    out.append(QeGePoint2d(u, -kPi));
  } else {
    out.append(QeGePoint2d(u, -kPi));
    out.append(QeGePoint2d(u, -kPi + 0.1 * s));
    for (double v = -kPi + s;; v += s) {
      out.append(QeGePoint2d(u, v));
      if (!(v + s < kPi - 0.1 * s)) break;
    }
    out.append(QeGePoint2d(u, kPi - 0.1 * s));
    out.append(QeGePoint2d(u, kPi));
  }
  // The first point closes the run, so the array must come in empty. It is copied before the
  // append, which may move the storage.
  out.append(QeGePoint2d(out[0]));
}

// A full circle of constant u through the points at v = 0 and pi.
void drawAxisCircle(const QeGeSurface& s, double u, const QeGeVector3d& axis, QeGiCommonDraw& draw) {
  // The points at v = 0 and v = pi are opposite each other, so their midpoint is the centre and
  // half their distance the radius.
  const QeGePoint3d p1 = s.evalPoint(QeGePoint2d(u, 0.0)), p2 = s.evalPoint(QeGePoint2d(u, kPi));
  const QeGePoint3d centre(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y), 0.5 * (p1.z + p2.z));
  draw.rawGeometry()->circle(centre, 0.5 * p1.distanceTo(p2), axis);
}

void drawConstantU(const QeGeSurface& s, double u, double vFrom, double vTo, const QeGeVector3d& axis,
                   QeGiCommonDraw& draw, void (*arc)(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&,
                                                     QeGiCommonDraw&)) {
  // Over a full turn the start and end of the arc coincide and three points would not fix a
  // circle, so the circle is drawn from its diameter instead.
  if (near(vFrom, -kPi, 1e-10) && near(vTo, kPi, 1e-10)) {
    drawAxisCircle(s, u, axis, draw);
    return;
  }
  arc(s.evalPoint(QeGePoint2d(u, vFrom)), s.evalPoint(QeGePoint2d(u, 0.5 * (vFrom + vTo))),
      s.evalPoint(QeGePoint2d(u, vTo)), draw);
}

void drawSegment(const QeGeSurface& s, const QeGePoint2d& a, const QeGePoint2d& b, QeGiCommonDraw& draw) {
  // Two points are enough because the callers draw straight lines: those of a plane and the
  // rulings of the axial kinds.
  const QeGePoint3d points[2] = {s.evalPoint(a), s.evalPoint(b)};
  draw.rawGeometry()->polyline(2, points, nullptr, -1);
}

// The isoline placement of the angular kinds: origins 0, lines of constant
// u over the u extent, of constant v over the full turn.
bool angularIsolineGrid(const wrParamBox* box, wrUvGrid& grid, std::int32_t nU, std::int32_t nV) {
  // True means that no grid can be made: u lines depend on the box, whereas v lines divide the
  // full turn and need none.
  if (!box && nU != 0) return true;
  grid.uOrigin = grid.vOrigin = 0.0;
  grid.du = nU != 0 && box ? (box->uMax - box->uMin) / nU : 0.0;
  grid.dv = nV != 0 ? kTwoPi / nV : 0.0;
  return false;
}

// The cone's and cylinder's counts: u lines only when asked, v lines always.
std::int32_t axialU(const wrIsolineRequest* r, bool closedU) {
  // An open direction takes one line more than a closed one: 4 intervals have 5 ends, but round a
  // closed direction the fifth falls on the first.
  return explicitOf(r) ? (closedU ? uCountOf(r) : uCountOf(r) + 1) : 0;
}
std::int32_t axialV(const wrIsolineRequest* r, bool closedV) {
  return explicitOf(r) ? (closedV ? vCountOf(r) : vCountOf(r) + 1) : vCountOf(r);
}

double modelScale(QeGiCommonDraw& draw) {
  QeGiGeometry* g = draw.rawGeometry();
  // drawIso divides by this, so a missing geometry and a zero, negative or non-finite scale all
  // give 1.
  const double s = g ? g->getModelToWorldTransform().scale() : 1.0;
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

} // namespace

std::int32_t wrClampIsolines(std::int32_t count) { return std::clamp<std::int32_t>(count, 0, wrMaxIsolines); }

// ---- common answers

QeGePoint2d wrSurface::edgePointToParam(const QeGeCurve2d* pcurve, double t, const QeGePoint3d& point) const {
  QeGePoint2d uv = pcurve ? pcurve->evalPoint(t) : paramOf(point);
  // A u of -wrHuge marks a failed lookup and must not be folded into a valid-looking parameter. A
  // point found without a parameter curve is returned as the surface gave it.
  if (uv.x == -wrHuge || !pcurve) return uv;
  foldIntoEnvelope(uv);
  return uv;
}

bool wrSurfaceImpl::closedInU() const { return geSurface().isClosedInU(kClosedTol); }
bool wrSurfaceImpl::closedInV() const { return geSurface().isClosedInV(kClosedTol); }
void wrSurface::envelope(QeGeInterval& u, QeGeInterval& v) const {
  geSurface().getEnvelope(u, v);
  // The face's own u range replaces the surface's, so bounds, singular sides and the summary
  // follow the face on cones and cylinders.
  if (hasFaceRangeU) u = faceRangeU;
}

const QeBrepRenderSettings& wrSurfaceImpl::renderSettings() const {
  static const QeBrepRenderSettings defaults;
  return settings ? *settings : defaults;
}

void wrSurfaceImpl::fillSteps(const wrIsolineRequest* request) {
  // Outside the wire pass the steps come from the deviation limits of the surface kind, and the
  // request is not used.
  if (!wirePass) {
    getDeviationSteps(uStepCache, vStepCache);
    return;
  }
  QeGeInterval u, v;
  envelope(u, v);
  const bool isExplicit = explicitOf(request);
  // Keeps a step short enough that a seam crossing is still recognised. For a full turn the jump
  // limit is 1.5 pi, so the step is 0.45 pi; a step of that size across the seam shows as a
  // difference of 1.55 pi, which is over the limit. An open direction divides its length by an
  // explicit count, and -wrHuge stands for no lines.
  if (closedInU())
    uStepCache = (u.length() - uSeamJump()) * 0.9;
  else
    uStepCache = isExplicit && numUIsolines(request) ? u.length() / numUIsolines(request) : -wrHuge;
  if (closedInV())
    vStepCache = (v.length() - vSeamJump()) * 0.9;
  else
    vStepCache = isExplicit && numVIsolines(request) ? v.length() / numVIsolines(request) : -wrHuge;
}

double wrSurfaceImpl::uStep(bool reduced, const wrIsolineRequest* request) {
  // -1 marks an unfilled cache. Both steps are filled together, so the first request decides for
  // both and later ones do not change them.
  if (uStepCache == -1.0 || vStepCache == -1.0) fillSteps(request);
  // The reduced step is a little under nine tenths; 0 stays 0 as it means no limit.
  return reduced && uStepCache != 0.0 ? uStepCache * 0.9 - 1e-9 : uStepCache;
}

double wrSurfaceImpl::vStep(bool reduced, const wrIsolineRequest* request) {
  if (uStepCache == -1.0 || vStepCache == -1.0) fillSteps(request);
  return reduced && vStepCache != 0.0 ? vStepCache * 0.9 - 1e-9 : vStepCache;
}

bool wrSurfaceImpl::getGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) {
  if (!box) return true;
  // The origin lies a hair below the box, and the extent is widened by twice that below, so that
  // points on either bound fall inside the grid.
  grid.uOrigin = box->uMin - 1e-9;
  grid.vOrigin = box->vMin - 1e-9;
  auto spacing = [](double extent, double step) {
    // Without a step limit the whole extent becomes one cell.
    if (std::abs(step) <= 1e-10) step = extent;
    const double cells = extent / step;
    // A step larger than the extent, a negative one or a NaN is passed on unchanged.
    if (!(cells >= 1.0)) return step;
    // A tiny step would make the grid unbounded: the cells are capped and
    // widened to cover the extent.
    std::int64_t n = cells >= double(wrMaxGridLines) ? wrMaxGridLines : std::int64_t(cells);
    const double E = extent + 2e-9;
    // Rounds the number of cells up unless the step fits within 1e-8. Extent 1 and step 0.3 give 3
    // cells of 0.333, which is too wide, so there are 4 of 0.25; step 0.25 stays at 4.
    if (E / double(n) > step + 1e-8 && n < wrMaxGridLines) ++n;
    return E / double(n);
  };
  grid.du = spacing(box->uMax - box->uMin, uStep(false, request));
  grid.dv = spacing(box->vMax - box->vMin, vStep(false, request));
  return false;
}

bool wrSurfaceImpl::getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* request) const {
  const std::int32_t nU = numUIsolines(request), nV = numVIsolines(request);
  if (!box) {
    // Lines are wanted but there is no box to place them in: true reports the failure. With no
    // lines wanted an empty grid is a valid answer.
    if (nU != 0 || nV != 0) return true;
    grid = wrUvGrid();
    return false;
  }
  grid.uOrigin = nU ? box->uMin : 0.0;
  grid.du = nU ? (box->uMax - box->uMin) / nU : 0.0;
  grid.vOrigin = nV ? box->vMin : 0.0;
  grid.dv = nV ? (box->vMax - box->vMin) / nV : 0.0;
  return false;
}

void wrSurfaceImpl::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  QeGePoint3d points[16];
  // 15 equal steps put the last of the 16 points on uTo. Kinds with straight or circular isolines
  // override this sampling.
  const double step = (uTo - uFrom) / 15.0;
  for (int i = 0; i < 16; ++i) points[i] = geSurface().evalPoint(QeGePoint2d(uFrom + i * step, v));
  draw.rawGeometry()->polyline(16, points, nullptr, -1);
}

void wrSurfaceImpl::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  QeGePoint3d points[16];
  const double step = (vTo - vFrom) / 15.0;
  for (int i = 0; i < 16; ++i) points[i] = geSurface().evalPoint(QeGePoint2d(u, vFrom + i * step));
  draw.rawGeometry()->polyline(16, points, nullptr, -1);
}

QeGePoint2d wrSurfaceImpl::paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const {
  return geSurface().paramOf(point, tol);
}

void wrSurfaceImpl::drawArcOrPolyline(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                      QeGiCommonDraw& draw) {
  // The circle through the three points: its centre solves the two
  // perpendicular bisector planes within the points' plane.
  const QeGeVector3d ab = b - a, ac = c - a;
  const QeGeVector3d n = ab.crossProduct(ac);
  const double n2 = n.dotProduct(n);
  const double scale = std::max(ab.dotProduct(ab), ac.dotProduct(ac));
  // Points that are collinear or coincide have no circle and are drawn as a polyline. The bound
  // grows with the squared lengths, so the test does not depend on the size of the model.
  if (!(n2 > 1e-20 * scale * scale) || scale == 0.0) {
    const QeGePoint3d points[3] = {a, b, c};
    draw.rawGeometry()->polyline(3, points, nullptr, -1);
    return;
  }
  const QeGeVector3d toCentre =
      (n.crossProduct(ab) * ac.dotProduct(ac) + ac.crossProduct(n) * ab.dotProduct(ab)) / (2.0 * n2);
  const QeGePoint3d centre = a + toCentre;
  const QeGeVector3d normal = n / std::sqrt(n2);
  const QeGeVector3d start = a - centre, end = c - centre;
  // The normal comes from ab x ac, so turning positively about it passes a, b and c in that order.
  // For a = (1, 0), b = (0, 1), c = (0, -1) atan2 gives -pi/2, and adding a full turn gives 3
  // pi/2, the long way through b.
  double sweep = std::atan2(normal.dotProduct(start.crossProduct(end)), start.dotProduct(end));
  if (sweep <= 0.0) sweep += kTwoPi;
  draw.rawGeometry()->circularArc(centre, start.length(), normal, start, sweep, kQeGiArcSimple);
}

// ---- plane

wrPlane::wrPlane(std::unique_ptr<QeGePlane> s) : wrGeSurfaceImpl(std::move(s)) {}
wrPlane::~wrPlane() = default;

// Both end lines are drawn, hence one more than the count, and nothing at all unless the request
// is explicit.
std::int32_t wrPlane::numUIsolines(const wrIsolineRequest* r) const { return explicitOf(r) ? uCountOf(r) + 1 : 0; }
std::int32_t wrPlane::numVIsolines(const wrIsolineRequest* r) const { return explicitOf(r) ? vCountOf(r) + 1 : 0; }

void wrPlane::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  drawSegment(geSurface(), QeGePoint2d(uFrom, v), QeGePoint2d(uTo, v), draw);
}

void wrPlane::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  drawSegment(geSurface(), QeGePoint2d(u, vFrom), QeGePoint2d(u, vTo), draw);
}

void wrPlane::getDeviationSteps(double& u, double& v) const {
  // A square cell with sides of L / sqrt(2) has a diagonal of L, so no edge across a cell exceeds
  // the limit: 10 gives sides of 7.07.
  const double L = renderSettings().maxEdgeLength / std::sqrt(2.0);
  u = v = std::abs(L) > 1e-10 ? L : 0.0;
}

// ---- sphere

wrSphere::wrSphere(std::unique_ptr<QeGeSphere> s) : wrGeSurfaceImpl(std::move(s)) {}
wrSphere::~wrSphere() = default;

bool wrSphere::isSingular(int mask) const {
  // -1 stands for not yet asked. The bounds are read once, so a later change of range goes
  // unnoticed.
  if (singularSides < 0) {
    QeGeInterval u, v;
    envelope(u, v);
    singularSides = 0;
    // A side collapses to a point only where the range reaches the pole; a sphere cut off below it
    // has an ordinary edge there.
    if (u.isBoundedBelow() && near(u.lowerBound(), -kPi / 2, 1e-10)) singularSides |= kUMinSingular;
    if (u.isBoundedAbove() && near(u.upperBound(), kPi / 2, 1e-10)) singularSides |= kUMaxSingular;
  }
  return (mask & singularSides) != 0;
}

// Three quarters of a turn: neighbouring points that differ by more are taken to lie across the
// seam. wrHuge on an open sphere means that no difference counts as a jump.
double wrSphere::vSeamJump() const { return closedInV() ? 1.5 * kPi : wrHuge; }

std::int32_t wrSphere::numUIsolines(const wrIsolineRequest* r) const {
  if (explicitOf(r)) return closedInU() ? uCountOf(r) : uCountOf(r) + 1;
  // Without explicit counts the number of parallels follows the v count in integer arithmetic: 10
  // gives 5 - 1 + 1 = 5, and 0 still gives 1.
  const std::int32_t n = vCountOf(r);
  return n / 2 - n / 10 + 1;
}
std::int32_t wrSphere::numVIsolines(const wrIsolineRequest* r) const { return axialV(r, closedInV()); }

void wrSphere::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  const QeGeSurface& s = geSurface();
  drawArcOrPolyline(s.evalPoint(QeGePoint2d(uFrom, v)), s.evalPoint(QeGePoint2d(0.5 * (uFrom + uTo), v)),
                    s.evalPoint(QeGePoint2d(uTo, v)), draw);
}

void wrSphere::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  const QeGeSurface& s = geSurface();
  if (vTo - vFrom >= kTwoPi - 1e-10) {
    // Points a quarter turn apart fix the circle, as the two ends of a full turn would coincide. a
    // and c are opposite, so half their distance is the radius.
    const QeGePoint3d a = s.evalPoint(QeGePoint2d(u, 0.0)), b = s.evalPoint(QeGePoint2d(u, kPi / 2)),
                      c = s.evalPoint(QeGePoint2d(u, kPi));
    // At a pole the circle is a point: nothing to draw.
    if (a.distanceTo(c) / 2 > 1e-10) draw.rawGeometry()->circle3p(a, b, c);
    return;
  }
  drawArcOrPolyline(s.evalPoint(QeGePoint2d(u, vFrom)), s.evalPoint(QeGePoint2d(u, 0.5 * (vFrom + vTo))),
                    s.evalPoint(QeGePoint2d(u, vTo)), draw);
}

bool wrSphere::getIsolineGrid(const wrParamBox*, wrUvGrid& grid, const wrIsolineRequest* r) const {
  const std::int32_t nU = numUIsolines(r), nV = numVIsolines(r);
  grid.uOrigin = nU ? -kPi / 2 : 0.0;
  // The box is not used: the lines are spread over the whole sphere. n parallels divide the half
  // turn into n + 1 parts, so 5 lie 30 degrees apart, while meridians divide the full turn by
  // their count.
  grid.du = nU ? kPi / (nU + 1) : 0.0;
  grid.vOrigin = nV ? -kPi : 0.0;
  grid.dv = nV ? kTwoPi / nV : 0.0;
  return false;
}

void wrSphere::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  // One limit serves both directions, with the full radius even for parallels near the poles,
  // which are shorter.
  u = v = angularStep(s.maxEdgeLength, surface->radius(), s.normalTolerance);
}

// ---- cylinders and cones

template <class T> double wrAxialSurface<T>::vSeamJump() const { return this->closedInV() ? 1.5 * kPi : wrHuge; }

template <class T> std::int32_t wrAxialSurface<T>::numUIsolines(const wrIsolineRequest* r) const {
  return axialU(r, this->closedInU());
}

template <class T> std::int32_t wrAxialSurface<T>::numVIsolines(const wrIsolineRequest* r) const {
  return axialV(r, this->closedInV());
}

template <class T> void wrAxialSurface<T>::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  drawSegment(this->geSurface(), QeGePoint2d(uFrom, v), QeGePoint2d(uTo, v), draw);
}

template <class T>
bool wrAxialSurface<T>::getIsolineGrid(const wrParamBox* box, wrUvGrid& grid, const wrIsolineRequest* r) const {
  return angularIsolineGrid(box, grid, numUIsolines(r), numVIsolines(r));
}

template <class T> bool wrApexSurface<T>::isSingular(int mask) const {
  // Found from the apex and the envelope on first use, so setFaceRangeU must come before it;
  // makeSurfaceWrapper keeps that order.
  if (singularSides < 0) singularSides = apexSides(*this, this->surface->apex());
  return (mask & singularSides) != 0;
}

template <class T>
void wrApexSurface<T>::vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                                 const wrIsolineRequest* request) {
  if (!out) return;
  const QeGePoint2d uv = this->geSurface().paramOf(vertex, kClosedTol);
  // The run descends when the half angle is positive on a forward surface or negative on a
  // reversed one, and ascends in the other two cases.
  angleRun(uv.x, this->vStep(false, request), (this->surface->halfAngle() < 0) == this->reversed, *out);
}

// The template bodies stand in this file, so each kind that other files use has to be instantiated
// here. A new axial kind needs its line as well.
template class wrAxialSurface<QeGeCylinder>;
template class wrAxialSurface<QeGeCone>;
template class wrAxialSurface<QeGeEllipCylinder>;
template class wrAxialSurface<QeGeEllipCone>;
template class wrApexSurface<QeGeCone>;
template class wrApexSurface<QeGeEllipCone>;

wrCylinder::wrCylinder(std::unique_ptr<QeGeCylinder> s) : wrAxialSurface(std::move(s)) {}
wrCylinder::~wrCylinder() = default;

void wrCylinder::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  drawConstantU(geSurface(), u, vFrom, vTo, surface->axisOfSymmetry(), draw, &drawArcOrPolyline);
}

void wrCylinder::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  // Along the axis the edge length is divided by the radius, round it turned into an angle. Length
  // 5 on radius 10 gives about 0.354 along u and 0.357 round v, before the normal tolerance.
  u = linearStep(s.maxEdgeLength, surface->radius());
  v = angularStep(s.maxEdgeLength, surface->radius(), s.normalTolerance);
}

wrCone::wrCone(std::unique_ptr<QeGeCone> s) : wrApexSurface(std::move(s)) {}
wrCone::~wrCone() = default;

void wrCone::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  drawConstantU(geSurface(), u, vFrom, vTo, surface->axisOfSymmetry(), draw, &drawArcOrPolyline);
}

void wrCone::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  const double R = surface->baseRadius();
  // Divided by the cosine because u runs along the axis direction's slope: a half angle of 60
  // degrees doubles the length. linearStep takes the absolute value, so the sign of the cosine
  // does not matter.
  u = linearStep(s.maxEdgeLength / std::cos(surface->halfAngle()), R);
  v = angularStep(s.maxEdgeLength, R, s.normalTolerance);
}

wrEllipCylinder::wrEllipCylinder(std::unique_ptr<QeGeEllipCylinder> s) : wrAxialSurface(std::move(s)) {}
wrEllipCylinder::~wrEllipCylinder() = default;

void wrEllipCylinder::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  const double Q = surface->radiusRatio();
  u = linearStep(s.maxEdgeLength, Q);
  v = angularStep(s.maxEdgeLength, Q, s.normalTolerance);
}

wrEllipCone::wrEllipCone(std::unique_ptr<QeGeEllipCone> s) : wrApexSurface(std::move(s)) {}
wrEllipCone::~wrEllipCone() = default;

void wrEllipCone::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  const double Q = surface->radiusRatio();
  u = linearStep(s.maxEdgeLength / std::cos(surface->halfAngle()), Q);
  v = angularStep(s.maxEdgeLength, Q, s.normalTolerance);
}

// ---- torus

wrTorus::wrTorus(std::unique_ptr<QeGeTorus> s) : wrGeSurfaceImpl(std::move(s)) {}
wrTorus::~wrTorus() = default;

bool wrTorus::isSingular(int mask) const {
  if (singularSides < 0) {
    const double major = surface->majorRadius(), minor = surface->minorRadius();
    double lo = 0.0, hi = 0.0;
    // The bounds come from the torus's own u angles, not from the envelope.
    surface->getAnglesInU(lo, hi);
    singularSides = 0;
    // The tube's distance from the axis is major + minor cos(u). For major 1 and minor 2 it is 0
    // at u = 2 pi/3, which is pi - acos(1/2), and at the mirrored angle.
    if (major > 0 && minor > major) {
      // The tube crosses the axis: the outer part ends where it meets it.
      const double t = std::acos(std::abs(major) / minor);
      if (near(lo, t - kPi, 1e-10)) singularSides |= kUMinSingular;
      if (near(hi, kPi - t, 1e-10)) singularSides |= kUMaxSingular;
    } else if (major < 0 && std::abs(minor) + 1e-10 > std::abs(major)) {
      // With a negative major radius the zeros move to acos(|major / minor|), pi/3 for -1 and 2.
      // The cap at 1 keeps acos defined when rounding puts the ratio just above it.
      const double t = std::acos(std::min(1.0, std::abs(major / minor)));
      if (near(lo, -t, 1e-10)) singularSides |= kUMinSingular;
      if (near(hi, t, 1e-10)) singularSides |= kUMaxSingular;
    } else if (std::abs(std::abs(major) - std::abs(minor)) <= 1e-10) {
      // With equal radii the tube just touches the axis, at u = pi and u = -pi.
      singularSides = kUMinSingular | kUMaxSingular;
    }
  }
  return (mask & singularSides) != 0;
}

double wrTorus::uSeamJump() const { return closedInU() ? 1.5 * kPi : wrHuge; }
double wrTorus::vSeamJump() const { return closedInV() ? 1.5 * kPi : wrHuge; }

std::int32_t wrTorus::numUIsolines(const wrIsolineRequest* r) const {
  // Without explicit counts the v count serves both directions.
  return explicitOf(r) ? (closedInU() ? uCountOf(r) : uCountOf(r) + 1) : vCountOf(r);
}
std::int32_t wrTorus::numVIsolines(const wrIsolineRequest* r) const { return axialV(r, closedInV()); }

void wrTorus::vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                        const wrIsolineRequest* request) {
  if (!out) return;
  QeGePoint2d uv = geSurface().paramOf(vertex, kClosedTol);
  // A vertex on the axis is where the tube closes, whatever parameter it
  // maps to (a torus of equal radii keeps its vertex a hair off the side):
  // the run goes along the singular side.
  const QeGeVector3d axis = surface->axisOfSymmetry().normal();
  const QeGeVector3d off = vertex - surface->center();
  // Taking away the part along the axis leaves the distance from it. The tolerance grows with the
  // tube radius but does not go below 1e-10.
  if ((off - axis * off.dotProduct(axis)).length() <= 1e-10 * std::max(1.0, std::abs(surface->minorRadius()))) {
    double lo = 0.0, hi = 0.0;
    surface->getAnglesInU(lo, hi);
    const bool low = isSingular(kUMinSingular), high = isSingular(kUMaxSingular);
    // With both sides singular the nearer one is taken; with one, that one whatever the parameter
    // says.
    if (low && (!high || std::abs(uv.x - lo) < std::abs(uv.x - hi)))
      uv.x = lo;
    else if (high)
      uv.x = hi;
  }
  // The upper half runs downwards and the lower half upwards, so u = pi descends and u = -pi
  // ascends. reversed has no part in this.
  angleRun(uv.x, vStep(false, request), uv.x >= 0, *out);
}

void wrTorus::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  const QeGeSurface& s = geSurface();
  if (near(uFrom, -kPi, 1e-10) && near(uTo, kPi, 1e-10)) {
    // The ends of a full turn coincide, so three other points on the tube circle are used.
    draw.rawGeometry()->circle3p(s.evalPoint(QeGePoint2d(0.0, v)), s.evalPoint(QeGePoint2d(kPi, v)),
                                 s.evalPoint(QeGePoint2d(-kPi / 2, v)));
    return;
  }
  drawArcOrPolyline(s.evalPoint(QeGePoint2d(uFrom, v)), s.evalPoint(QeGePoint2d(0.5 * (uFrom + uTo), v)),
                    s.evalPoint(QeGePoint2d(uTo, v)), draw);
}

void wrTorus::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  if (std::abs(vFrom - vTo) <= 1e-6) return;
  const QeGeSurface& s = geSurface();
  if (near(vFrom, -kPi, 1e-10) && near(vTo, kPi, 1e-10)) {
    const QeGePoint3d a = s.evalPoint(QeGePoint2d(u, 0.0)), b = s.evalPoint(QeGePoint2d(u, kPi)),
                      c = s.evalPoint(QeGePoint2d(u, -kPi / 2));
    // On the axis the circle shrinks to a point, which has no plane and goes out as a degenerate
    // polyline.
    const double spread = std::max(a.distanceTo(b), a.distanceTo(c));
    if (spread > 1e-10) {
      draw.rawGeometry()->circle3p(a, b, c);
    } else {
      const QeGePoint3d points[3] = {a, b, c};
      draw.rawGeometry()->polyline(3, points, nullptr, -1);
    }
    return;
  }
  drawArcOrPolyline(s.evalPoint(QeGePoint2d(u, vFrom)), s.evalPoint(QeGePoint2d(u, 0.5 * (vFrom + vTo))),
                    s.evalPoint(QeGePoint2d(u, vTo)), draw);
}

bool wrTorus::getIsolineGrid(const wrParamBox*, wrUvGrid& grid, const wrIsolineRequest* r) const {
  const std::int32_t nU = numUIsolines(r), nV = numVIsolines(r);
  grid.uOrigin = grid.vOrigin = 0.0;
  grid.du = nU ? kTwoPi / nU : 0.0;
  grid.dv = nV ? kTwoPi / nV : 0.0;
  return false;
}

void wrTorus::getDeviationSteps(double& u, double& v) const {
  const QeBrepRenderSettings& s = renderSettings();
  u = angularStep(s.maxEdgeLength, surface->minorRadius(), s.normalTolerance);
  // The widest circle sets the v step: major 10 and minor 2 are measured with 12, so chords on the
  // narrower circles come out shorter still.
  v = angularStep(s.maxEdgeLength, std::abs(surface->majorRadius()) + std::abs(surface->minorRadius()),
                  s.normalTolerance);
}

// ---- NURBS

wrNurbSurface::wrNurbSurface(std::unique_ptr<QeGeNurbSurface> s) : wrGeSurfaceImpl(std::move(s)) {
  QeGeInterval u, v;
  surface->getEnvelope(u, v);
  // Three quarters of the range, the same share as 1.5 pi of a full turn. surface is asked because
  // s has been moved from by now.
  if (surface->isClosedInU(kClosedTol)) uSeamJumpValue = 0.75 * u.length();
  if (surface->isClosedInV(kClosedTol)) vSeamJumpValue = 0.75 * v.length();
}
wrNurbSurface::~wrNurbSurface() = default;

bool wrNurbSurface::isSingular(int mask) const {
  if (singularSides < 0) {
    auto sides = [](int word, int lower, int upper) {
      // Bit 0x10 rules out both sides. Otherwise 0x20 gives the lower side, 0x40 the upper, and
      // 0x80, which is part of both masks, gives the two together.
      if (word & 0x10) return 0;
      return ((word & 0xA0) ? lower : 0) | ((word & 0xC0) ? upper : 0);
    };
    singularSides = sides(nurbs().propertiesInU(), kUMinSingular, kUMaxSingular) |
                    sides(nurbs().propertiesInV(), kVMinSingular, kVMaxSingular);
  }
  return (mask & singularSides) != 0;
}

std::int32_t wrNurbSurface::numUIsolines(const wrIsolineRequest* r) const {
  if (explicitOf(r)) return geSurface().isClosedInU(kClosedTol) ? uCountOf(r) : uCountOf(r) + 1;
  // Two control points in a direction add no lines there unless counts are explicit.
  return nurbs().numControlPointsInU() == 2 ? 0 : uCountOf(r);
}

std::int32_t wrNurbSurface::numVIsolines(const wrIsolineRequest* r) const {
  if (explicitOf(r)) return geSurface().isClosedInV(kClosedTol) ? vCountOf(r) : vCountOf(r) + 1;
  return nurbs().numControlPointsInV() == 2 ? 0 : vCountOf(r);
}

QeGePoint2d wrNurbSurface::paramOfWithTol(const QeGePoint3d& point, const QeGeTolerance& tol) const {
  // The wire pass goes by the wrapper's own flag, other passes by the render settings.
  const bool general = wirePass ? nurbsGeneralParamLookup : renderSettings().nurbsGeneralParamLookup != 0;
  return general ? geSurface().paramOf(point, tol) : nurbs().closestParamTo(point, tol);
}

double wrNurbSurface::meanKnotSpan(int direction) const {
  if (uMeanKnotSpan == -1.0 || vMeanKnotSpan == -1.0) {
    QeGeKnotVector u(1e-9), v(1e-9);
    nurbs().getUKnots(u);
    nurbs().getVKnots(v);
    // Divides by the number of knots, repeated ones included, and not by the number of spans: 0,
    // 0, 0.5, 1, 1 has a mean of 0.2. mergeKnots takes the result as its smallest allowed spacing.
    auto mean = [](const QeGeKnotVector& k) { return k.length() ? (k[k.length() - 1] - k[0]) / k.length() : 0.0; };
    uMeanKnotSpan = mean(u);
    vMeanKnotSpan = mean(v);
  }
  return direction == 0 ? uMeanKnotSpan : vMeanKnotSpan;
}

void wrNurbSurface::getDeviationSteps(double& u, double& v) const {
  // Lines per knot span below 0 count as none (the record is a file's).
  const int perSpan = std::max<int>(0, renderSettings().linesPerKnotSpan);
  auto step = [&](int direction) {
    // Works on a copy, because merging removes entries.
    QeGeKnotVector knots(1e-9);
    direction == 0 ? nurbs().getUKnots(knots) : nurbs().getVKnots(knots);
    QeGeDoubleArray values;
    for (int i = 0; i < knots.length(); ++i) values.append(knots[i]);
    const double smallest = mergeKnots(values, meanKnotSpan(direction));
    // Knots 0, 0, 0.5, 1, 1 merge to 0, 0.5, 1 with a smallest gap of 0.5, so one line per span
    // gives a step of 0.25. wrHuge comes back when fewer than two knots are left and means no
    // limit.
    return smallest == wrHuge ? 0.0 : smallest / (perSpan + 1);
  };
  u = step(0);
  v = step(1);
}

void wrNurbSurface::vertexLoopToParamPolyline(const QeGePoint3d& vertex, QeGePoint2dArray* out,
                                              const wrIsolineRequest*) {
  if (!out) return;
  const QeGePoint2d uv = paramOf(vertex);
  // The vertex could not be located on the surface; nothing is appended.
  if (uv.x == -wrHuge) return;
  QeGeInterval ur, vr;
  envelope(ur, vr);
  const double uLo = ur.lowerBound(), uHi = ur.upperBound(), vLo = vr.lowerBound(), vHi = vr.upperBound();
  // A vertex loop at a pole is a point in space but a whole side of the rectangle in parameters,
  // so the run goes along that side from end to end. A vertex on none of the singular sides adds
  // nothing.
  if (isSingular(kUMaxSingular | kUMinSingular)) {
    const bool upper = near(uv.x, uHi, 1e-10), lower = near(uv.x, uLo, 1e-10);
    if (upper || lower) {
      const double t = upper ? uHi : uLo;
      // On a forward surface the runs circle the rectangle clockwise: up at uLo, right at vHi,
      // down at uHi, left at vLo. A reversed surface turns each of them round.
      if (reversed ? !lower : !upper) {
        out->append(QeGePoint2d(t, vLo));
        out->append(QeGePoint2d(t, vHi));
      } else {
        out->append(QeGePoint2d(t, vHi));
        out->append(QeGePoint2d(t, vLo));
      }
    }
  }
  if (isSingular(kVMaxSingular | kVMinSingular)) {
    const bool upper = near(uv.y, vHi, 1e-10), lower = near(uv.y, vLo, 1e-10);
    if (upper || lower) {
      const double t = upper ? vHi : vLo;
      if (reversed ? upper : lower) {
        out->append(QeGePoint2d(uHi, t));
        out->append(QeGePoint2d(uLo, t));
      } else {
        out->append(QeGePoint2d(uLo, t));
        out->append(QeGePoint2d(uHi, t));
      }
    }
  }
}

void wrNurbSurface::drawIso(bool constantU, double x, double from, double to, QeGiCommonDraw& draw) {
  QeGeKnotVector knots(1e-9);
  constantU ? nurbs().getUKnots(knots) : nurbs().getVKnots(knots);
  if (knots.isEmpty()) return;
  const double first = knots[0], last = knots[knots.length() - 1];
  // A parameter just past the end through rounding is put back onto it; one farther out has no
  // curve and draws nothing.
  if (x < first || x > last) {
    if (near(x, last, 1e-10))
      x = last;
    else if (near(x, first, 1e-10))
      x = first;
    else
      return;
  }
  QeGeNurbCurve3d curve;
  constantU ? nurbs().isoCurveAtU(x, curve) : nurbs().isoCurveAtV(x, curve);
  // The deviation is asked at the first control point, so there has to be one.
  if (curve.numControlPoints() == 0) return;
  // Dividing by the scale brings the allowed deviation into the surface's units: 0.1 at a scale of
  // 2 becomes 0.05.
  const double deviation = draw.deviation(kQeGiMaxDevForCurve, curve.controlPointAt(0)) / modelScale(draw);
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  curve.appendSamplePoints(from, to, deviation, points, params);
  draw.rawGeometry()->polyline(std::int32_t(points.size()), points.data(), nullptr, -1);
}

void wrNurbSurface::drawVIsoline(double v, double uFrom, double uTo, QeGiCommonDraw& draw) {
  drawIso(false, v, uFrom, uTo, draw);
}

void wrNurbSurface::drawUIsoline(double u, double vFrom, double vTo, QeGiCommonDraw& draw) {
  drawIso(true, u, vFrom, vTo, draw);
}

// The NURBS form answers for the surface through the base class, while the surface it was made
// from is kept alongside.
wrUnkSurface::wrUnkSurface(std::unique_ptr<QeGeSurface> source, std::unique_ptr<QeGeNurbSurface> nurbs)
    : wrNurbSurface(std::move(nurbs)), sourceSurface(std::move(source)) {}
wrUnkSurface::~wrUnkSurface() { sourceSurface.reset(); }

// ---- helpers

double mergeKnots(QeGeDoubleArray& k, double minimumSpacing) {
  std::sort(k.begin(), k.end());
  // Fewer than two knots have no spacing; callers test for wrHuge.
  if (k.size() < 2) return wrHuge;
  double smallest = wrHuge;
  std::size_t i = 0;
  while (i + 1 < k.size()) {
    const double d = k[i + 1] - k[i];
    if (i == 0 && smallest == wrHuge) smallest = d;
    if (d < minimumSpacing) {
      // The first knot stays, and so does the last while others lie between them. Elsewhere the
      // upper knot of a close pair goes.
      const std::size_t drop = i == 0 ? 1 : (i + 2 == k.size() ? i : i + 1);
      k.removeAt(drop);
      // The gap just measured belonged to the dropped knot, so the search begins anew.
      if (i == 0) smallest = wrHuge;
      continue;
    }
    smallest = std::min(smallest, d);
    ++i;
  }
  return smallest;
}

namespace {
std::unique_ptr<wrSurface> wrapByKind(std::unique_ptr<QeGeSurface>& s);
}

std::unique_ptr<wrSurface> makeSurfaceWrapper(const QeBrFace& face) {
  std::unique_ptr<QeGeSurface> s = face.getSurface();
  if (!s) return nullptr;
  auto known = [](int type) {
    switch (type) {
    case QeGe::kPlane: case QeGe::kSphere: case QeGe::kCylinder: case QeGe::kTorus: case QeGe::kCone:
    case QeGe::kNurbSurface: case QeGe::kEllipCone: case QeGe::kEllipCylinder:
      return true;
    default:
      return false;
    }
  };
  // A bounded surface is replaced by its base if that is a kind with its own wrapper. If not, or
  // if asking for the base throws, the bounded surface itself goes on.
  if (s->type() == QeGe::kExternalBoundedSurface) {
    QeGeSurface* base = nullptr;
    try {
      static_cast<const QeGeExternalBoundedSurface&>(*s).getBaseSurface(base);
    } catch (...) {
      base = nullptr;
    }
    // Takes ownership at once, so that a base of unknown kind is freed as well.
    std::unique_ptr<QeGeSurface> owned(base);
    if (owned && known(owned->type())) s = std::move(owned);
  }
  // Cones and cylinders run on along their axis: the face says how far.
  QeGeInterval faceU, faceV;
  const bool axial = s->type() == QeGe::kCone || s->type() == QeGe::kCylinder || s->type() == QeGe::kEllipCone ||
                     s->type() == QeGe::kEllipCylinder;
  // Settled before wrapByKind, which hands the surface over and leaves s empty on success.
  const bool bounded = axial && face.getParamBounds(faceU, faceV) && faceU.isBounded();
  std::unique_ptr<wrSurface> w = wrapByKind(s);
  if (w && bounded) w->setFaceRangeU(faceU);
  // No wrapper but s still there means an unknown kind, which is approximated by the face's NURBS
  // surface. If that fails too, the face gets no wrapper.
  if (w || s == nullptr) return w;
  auto nurbs = std::make_unique<QeGeNurbSurface>();
  if (face.getNurbSurface(*nurbs) != 0) return nullptr;
  return std::make_unique<wrUnkSurface>(std::move(s), std::move(nurbs));
}

namespace {

std::unique_ptr<wrSurface> wrapByKind(std::unique_ptr<QeGeSurface>& s) {
  // Ownership is released only inside a matching case, so the default leaves s with the caller.
  // The cast relies on type() naming the actual class.
  auto take = [&s]<class T>() { return std::unique_ptr<T>(static_cast<T*>(s.release())); };
  switch (s->type()) {
  case QeGe::kPlane: return std::make_unique<wrPlane>(take.template operator()<QeGePlane>());
  case QeGe::kSphere: return std::make_unique<wrSphere>(take.template operator()<QeGeSphere>());
  case QeGe::kCylinder: return std::make_unique<wrCylinder>(take.template operator()<QeGeCylinder>());
  case QeGe::kTorus: return std::make_unique<wrTorus>(take.template operator()<QeGeTorus>());
  case QeGe::kCone: return std::make_unique<wrCone>(take.template operator()<QeGeCone>());
  case QeGe::kNurbSurface: return std::make_unique<wrNurbSurface>(take.template operator()<QeGeNurbSurface>());
  case QeGe::kEllipCone: return std::make_unique<wrEllipCone>(take.template operator()<QeGeEllipCone>());
  case QeGe::kEllipCylinder: return std::make_unique<wrEllipCylinder>(take.template operator()<QeGeEllipCylinder>());
  default: return nullptr;
  }
}

} // namespace

void fillSurfaceSummary(wrSurfaceSummary& summary, const wrSurface& w) {
  const QeGeSurface& s = w.geSurface();
  // Whether a direction closes is asked of the surface itself, whereas the bounds below come from
  // the wrapper and may be the face's.
  summary.closedInU = s.isClosedInU(kClosedTol);
  summary.closedInV = s.isClosedInV(kClosedTol);
  summary.uSeamJump = w.uSeamJump();
  summary.vSeamJump = w.vSeamJump();
  QeGeInterval u, v;
  w.envelope(u, v);
  // An unbounded side is at infinity: nothing snaps onto it.
  summary.uLower = u.isBoundedBelow() ? u.lowerBound() : -wrHuge;
  summary.uUpper = u.isBoundedAbove() ? u.upperBound() : wrHuge;
  summary.vLower = v.isBoundedBelow() ? v.lowerBound() : -wrHuge;
  summary.vUpper = v.isBoundedAbove() ? v.upperBound() : wrHuge;
  summary.uLength = u.length();
  summary.vLength = v.length();
  summary.uMinSingular = w.isSingular(kUMinSingular);
  summary.uMaxSingular = w.isSingular(kUMaxSingular);
  summary.vMinSingular = w.isSingular(kVMinSingular);
  summary.vMaxSingular = w.isSingular(kVMaxSingular);
  summary.anySingular = summary.uMinSingular || summary.uMaxSingular || summary.vMinSingular || summary.vMaxSingular;
  summary.nurbsOrPlane = s.type() == QeGe::kNurbSurface || s.type() == QeGe::kPlane;
}

int compareWithTol(double a, double b, double tol) { return a - b > tol ? 1 : (a - b < -tol ? -1 : 0); }

void appendWithIndices(QeGePoint2dArray& target, const QeGePoint2dArray& source, QeArray<std::int32_t>& indices) {
  for (const QeGePoint2d& p : source) {
    // The index is the size before the append: with 3 points held, the first new one gets 3. The
    // two arrays must be different ones.
    indices.append(std::int32_t(target.size()));
    target.append(p);
  }
}

bool needsNormalFlip(const wrSurface& w) {
  const QeGeSurface& s = w.geSurface();
  const bool r = w.reversed;
  switch (s.type()) {
  case QeGe::kPlane: return false;
  // Kinds that know an outer normal flip when exactly one of reversed and isOuterNormal holds.
  // NURBS and external surfaces follow reversed alone, and what reaches the default, circular
  // cones among them, goes by its opposite.
  case QeGe::kSphere: return r != static_cast<const QeGeSphere&>(s).isOuterNormal();
  case QeGe::kCylinder: return r != static_cast<const QeGeCylinder&>(s).isOuterNormal();
  case QeGe::kTorus: return r != static_cast<const QeGeTorus&>(s).isOuterNormal();
  case QeGe::kExternalSurface: case QeGe::kNurbSurface: case QeGe::kExternalBoundedSurface: return r;
  case QeGe::kEllipCone: return r != static_cast<const QeGeEllipCone&>(s).isOuterNormal();
  case QeGe::kEllipCylinder: return r != static_cast<const QeGeEllipCylinder&>(s).isOuterNormal();
  default: return !r;
  }
}

// period is set even when the answer is false, for open curves to the length of their range. An
// elliptical arc counts as periodic however short it is.
bool curvePeriod(const QeGeCurve3d& curve, double& period) {
  const QeGeTolerance loose(1e-4, 1e-4);
  if (curve.type() == QeGe::kEllipArc3d) {
    period = kTwoPi;
    return true;
  }
  if (curve.type() == QeGe::kNurbCurve3d) {
    const auto& nurbs = static_cast<const QeGeNurbCurve3d&>(curve);
    const QeGeKnotVector& knots = nurbs.knots();
    if (knots.isEmpty()) {
      period = 0.0;
      return false;
    }
    period = knots[knots.length() - 1] - knots[0];
    // Closed over its whole knot range, whatever interval it is set to.
    QeGeNurbCurve3d whole(nurbs);
    whole.setInterval(QeGeInterval(knots[0], knots[knots.length() - 1], 1e-12));
    return whole.isClosed(loose);
  }
  QeGeInterval interval;
  curve.getInterval(interval);
  period = interval.length();
  return curve.isClosed(loose);
}

void shiftIntoInterval(const QeGeCurve3d& curve, double p, double& t0, double& t1) {
  QeGeInterval interval;
  curve.getInterval(interval);
  shiftIntoInterval(interval, p, t0, t1);
}

void shiftIntoInterval(const QeGeInterval& interval, double p, double& t0, double& t1) {
  // Without a usable period or with a non-finite parameter both values stay as they are.
  if (!(std::abs(p) > 1e-10) || !std::isfinite(p) || !std::isfinite(t0) || !std::isfinite(t1)) return;
  const double lower = interval.isBoundedBelow() ? interval.lowerBound() : -wrHuge;
  const double upper = interval.isBoundedAbove() ? interval.upperBound() : wrHuge;
  p = std::abs(p);
  // Whole periods at once, so that a far parameter costs no loop.
  auto up = [&](double t) { return lower - t > 1e-7 ? std::ceil((lower - t - 1e-7) / p) * p : 0.0; };
  // Both parameters move together, so their distance is kept. On 0 to 2 pi, 7 and 8 become 0.717
  // and 1.717. The moves down come last, so a range across the seam ends inside and may start
  // below: -1 and 2 rise to 5.28 and 8.28 and return to -1 and 2.
  double shift = up(t0);
  t0 += shift, t1 += shift;
  shift = up(t1);
  t0 += shift, t1 += shift;
  auto down = [&](double t) { return t > upper ? std::ceil((t - upper) / p) * p : 0.0; };
  shift = down(t0);
  t0 -= shift, t1 -= shift;
  shift = down(t1);
  t0 -= shift, t1 -= shift;
}

bool isInsideRange(const QeGeSurface& s, const QeGePoint2d& uv) {
  QeGeInterval u, v;
  s.getEnvelope(u, v);
  auto within = [](const QeGeInterval& range, double x) {
    return (!range.isBoundedBelow() || range.lowerBound() - 1e-8 <= x) &&
           (!range.isBoundedAbove() || x <= range.upperBound() + 1e-8);
  };
  // Along a closed direction a parameter beyond the bounds wraps round to a point on the surface,
  // so only open directions are tested.
  if (!s.isClosedInU() && !within(u, uv.x)) return false;
  return s.isClosedInV() || within(v, uv.y);
}

double periodOffset(const QeGeInterval& interval, double period, double t) {
  double t0 = t, t1 = t;
  shiftIntoInterval(interval, period, t0, t1);
  // The amount to subtract from t to bring it into the interval: for t = 7 on 0 to 2 pi it is 2
  // pi.
  return t - t0;
}

bool checkParamCurve(const QeBrEdge& edge, const QeGeCurve3d& curve, QeGeCurve2d& pcurve, const QeGeSurface& surface) {
  double period = 0.0;
  const bool closed = curvePeriod(curve, period);
  QeGePoint3d start, end;
  if (edgeEndPoints(edge, start, end)) {
    // From here on start and end follow the curve's direction and not the edge's.
    if (!edge.isForward()) std::swap(start, end);
  } else {
    QeGeInterval range;
    curve.getInterval(range);
    if (!range.isBounded()) return false;
    start = curve.evalPoint(range.lowerBound());
    end = curve.evalPoint(range.upperBound());
  }
  const QeGeTolerance loose(0.001, 0.001);
  double t0 = 0.0, t1 = 0.0;
  if (start.isEqualTo(end)) {
    // On a closed edge both ends are one point and could not show the direction. Two points a
    // fifth of the period in from either end take their place: 1.26 and 5.03 for a circle that
    // starts at 0.
    const double t = curve.paramOf(start, loose);
    t0 = t + 0.2 * period;
    t1 = t + period - 0.2 * period;
    start = curve.evalPoint(t0);
    end = curve.evalPoint(t1);
  } else {
    t0 = curve.paramOf(start, loose);
    t1 = curve.paramOf(end, loose);
    // A range across the seam gets its start lowered by whole periods: 5 to 1 with a period of 2
    // pi becomes -1.28 to 1.
    if (closed && period > 1e-10 && t0 > t1) t0 -= std::ceil((t0 - t1) / period) * period;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt reverses the caller's curve in place. It stays reversed afterwards,
    // whether the attempt succeeds or not.
    if (attempt == 1) pcurve.reverseParam();
    double a = t0, b = t1;
    QeGeInterval range;
    pcurve.getInterval(range);
    shiftIntoInterval(range, period, a, b);
    const double lower = range.isBoundedBelow() ? range.lowerBound() : -wrHuge;
    const double upper = range.isBoundedAbove() ? range.upperBound() : wrHuge;
    // The parameter curve has to cover the same parameters as the space curve, or evaluating both
    // at one value would mean nothing.
    if (!(a > lower - 1e-7 && b < upper + 1e-7)) continue;
    const QeGePoint2d uv0 = pcurve.evalPoint(a), uv1 = pcurve.evalPoint(b);
    if (!isInsideRange(surface, uv0) || !isInsideRange(surface, uv1)) continue;
    const QeGePoint3d q0 = surface.evalPoint(uv0), q1 = surface.evalPoint(uv1);
    const double d00 = start.distanceTo(q0), d01 = start.distanceTo(q1);
    const double d10 = end.distanceTo(q0), d11 = end.distanceTo(q1);
    // Each end must lie nearer to its own image than to the other one, which settles the
    // direction, and within 0.5 of it.
    if (d00 < d01 && d11 < d10 && d00 <= 0.5 && d11 <= 0.5) return true;
  }
  return false;
}

bool checkCoedgeParamCurve(const QeBrLoopEdgeTraverser& coedge, const QeGeCurve3d* curve, const QeGeSurface& surface,
                           QeGeNurbCurve2d& out, int& code) {
  const QeBrEdge edge = coedge.getEdge();
  std::unique_ptr<QeGeCurve3d> own;
  if (!curve) {
    own = edge.createCurve();
    curve = own.get();
  }
  // Set before the tests so that every way of failing reports it; success puts 0 in its place.
  code = eQeBrNoFirstElement;
  if (!curve || !coedge.paramCurveAlongEdge(out) || !checkParamCurve(edge, *curve, out, surface)) return false;
  code = 0;
  return true;
}

bool faceParamCurvesUsable(const QeBrFace& face, const QeGeSurface& surface, QeGeNurbCurve2d& scratch) {
  QeBrFaceLoopTraverser loops;
  if (loops.setFace(face) != 0) return false;
  for (; !loops.done(); loops.next()) {
    QeBrLoopEdgeTraverser along;
    // A loop of one vertex has no coedge to ask.
    const int status = along.setLoop(loops.getLoop());
    if (status == eQeBrNoGeometry) continue;
    if (status != 0) return false;
    for (; !along.done(); along.next()) {
      int code = 0;
      // One unusable coedge rules out the whole face. scratch is filled anew for each coedge and
      // holds the last one afterwards.
      if (!checkCoedgeParamCurve(along, nullptr, surface, scratch, code)) return false;
    }
  }
  return true;
}

bool isOnUSeam(const wrSurfaceSummary& s, double u, double tol) {
  return s.closedInU && (near(u, s.uLower, tol) || near(u, s.uUpper, tol));
}

bool isOnVSeam(const wrSurfaceSummary& s, double v, double tol) {
  return s.closedInV && (near(v, s.vLower, tol) || near(v, s.vUpper, tol));
}

bool isOnSeam(const wrSurfaceSummary& s, const QeGePoint2d& uv, double tol) {
  // Where u closes, the u bounds alone decide; v is looked at only when u is open.
  if (s.closedInU) return isOnUSeam(s, uv.x, tol);
  return isOnVSeam(s, uv.y, tol);
}

int classifySeamPoint(const wrSurfaceSummary& s, const QeGePoint2d& uv, double tol) {
  const bool seam = isOnSeam(s, uv, tol);
  // Collapsed sides are matched within a fixed 1e-10; tol applies to the seam test only.
  const bool collapsed = (s.uMinSingular && near(uv.x, s.uLower, 1e-10)) ||
                         (s.uMaxSingular && near(uv.x, s.uUpper, 1e-10)) ||
                         (s.vMinSingular && near(uv.y, s.vLower, 1e-10)) ||
                         (s.vMaxSingular && near(uv.y, s.vUpper, 1e-10));
  return seam && collapsed ? 3 : (seam ? 1 : (collapsed ? 2 : 4));
}

void orderEdgeRange(const QeGeCurve3d& curve, double& t0, double& t1) {
  if (!std::isfinite(t0) || !std::isfinite(t1)) return;
  if (curve.type() == QeGe::kEllipArc3d) {
    // An end at or before the start moves on by whole turns until it lies after it, so equal
    // parameters become a full turn. The pair is then shifted together: 5 and 1 become 5 and 7.28,
    // then -1.28 and 1, as the end must not exceed 2 pi.
    if (t1 <= t0) t1 += (std::floor((t0 - t1) / kTwoPi) + 1.0) * kTwoPi;
    if (t0 < 0.0) {
      const double up = std::ceil(-t0 / kTwoPi) * kTwoPi;
      t0 += up, t1 += up;
    }
    if (t1 > kTwoPi) {
      const double down = std::ceil((t1 - kTwoPi) / kTwoPi) * kTwoPi;
      t0 -= down, t1 -= down;
    }
    return;
  }
  // For the other kinds a range already in order is left alone. One out of order is mended for
  // NURBS and external curves; further kinds, such as lines, keep it.
  if (t1 > t0) return;
  if (curve.type() == QeGe::kNurbCurve3d) {
    const QeGeKnotVector& knots = static_cast<const QeGeNurbCurve3d&>(curve).knots();
    const double p = knots.isEmpty() ? 0.0 : knots[knots.length() - 1] - knots[0];
    // Without a knot range there is no period to add.
    if (!(p > 1e-10)) return;
    t1 += (std::floor((t0 - t1) / p) + 1.0) * p;
    if (t0 < 0.0) {
      const double up = std::ceil(-t0 / p) * p;
      t0 += up, t1 += up;
    }
    if (t1 > p) {
      const double down = std::ceil((t1 - p) / p) * p;
      t0 -= down, t1 -= down;
    }
    return;
  }
  if (curve.type() == QeGe::kExternalCurve3d) {
    QeGeInterval interval;
    curve.getInterval(interval);
    const double p = interval.length();
    if (!(p > 1e-10)) return;
    t1 += (std::floor((t0 - t1) / p) + 1.0) * p;
    // External curves may begin anywhere, so the shift goes by their own interval.
    shiftIntoInterval(interval, p, t0, t1);
  }
}

bool edgeParameterRange(const QeBrEdge& edge, const QeGeCurve3d& curve, double& t0, double& t1) {
  QeBrVertex first, second;
  bool hasFirst = false, hasSecond = false;
  // An exception counts as a missing vertex; what was read before it is still used.
  try {
    hasFirst = edge.getStartVertex(first);
    hasSecond = edge.getEndVertex(second);
  } catch (const QeBrException&) {
  }
  QeGePoint3d a, b;
  // Both points read before either is tested: a short-circuit would leave
  // the second unread.
  hasFirst = hasFirst && first.getPoint(a);
  hasSecond = hasSecond && second.getPoint(b);
  // An edge without vertices covers the curve's whole range.
  if (!hasFirst && !hasSecond) {
    QeGeInterval interval;
    curve.getInterval(interval);
    t0 = interval.lowerBound();
    t1 = interval.upperBound();
    return true;
  }
  // With one vertex both ends are that point, and orderEdgeRange makes a full period of the equal
  // parameters on a periodic curve.
  if (!hasFirst) a = b;
  if (!hasSecond) b = a;
  const QeGeTolerance tol(1e-8, 1e-8);
  const double pa = curve.paramOf(a, tol), pb = curve.paramOf(b, tol);
  const bool forward = edge.isForward();
  // The range follows the curve, so a backward edge has its ends exchanged.
  t0 = forward ? pa : pb;
  t1 = forward ? pb : pa;
  orderEdgeRange(curve, t0, t1);
  return true;
}

bool isDoubleSeamCorner(const QeGeSurface& s, const QeGePoint2d& uv, double tol) {
  // Only where both directions close do the four corners of the rectangle fall on one point in
  // space.
  if (!s.isClosedInU() || !s.isClosedInV()) return false;
  QeGeInterval u, v;
  s.getEnvelope(u, v);
  return (near(uv.y, v.lowerBound(), tol) || near(uv.y, v.upperBound(), tol)) &&
         (near(uv.x, u.lowerBound(), tol) || near(uv.x, u.upperBound(), tol));
}

bool isProperTriangle(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c, const QeGeTolerance& tol) {
  const double area = 0.5 * ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x));
  // The bound is the tolerance squared, an area like the value it is compared with. The sign is
  // dropped, so either orientation passes and collinear points do not.
  return std::abs(area) > tol.equalPoint() * tol.equalPoint();
}

void wrFoldIntoPeriod(double& x, double lower, double upper, double length) {
  if (!(length > 0.0) || !std::isfinite(x)) return;
  // Whole periods are added in one go: on 0 to 2 pi, -1 becomes 5.28 and 7 becomes 0.717. A value
  // on either bound stays there.
  if (x < lower) x += std::ceil((lower - x) / length) * length;
  if (x > upper) x -= std::ceil((x - upper) / length) * length;
}
