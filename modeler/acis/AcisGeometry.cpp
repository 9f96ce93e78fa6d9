/*
 * Turns stored curve and surface definitions into geometry library objects and NURBS forms, and
 * makes curve and plane records from library geometry. A definition starts with a keyword, which
 * the tables near the end map to a maker; the new object then reads its own fields. Ellipse and
 * cone definitions keep values derived from those fields, so afterRead() has to run after the
 * fields change: it rebuilds the base ellipse and drops the cached forms. Cone, sphere and torus
 * build their NURBS form from elliptical arcs, by joining two rings or by revolving a profile. The
 * transform record keeps its scale apart from its axes and splits it off again after each change.
 */
#include "modeler/acis/AcisGeometry.h"

#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisSplSur.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeCone.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeEllipCone.h"
#include "geometry/surfaces/QeGeEllipCylinder.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGeSphere.h"
#include "geometry/surfaces/QeGeTorus.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisNurbs.h"
#include "modeler/acis/AcisSurfaceAdapters.h"

namespace ACIS {

namespace {
constexpr double kPi = std::numbers::pi;

// A zero vector comes back unchanged instead of being divided by zero, so callers can pass
// degenerate axes and get a zero direction.
QeGeVector3d unit(const QeGeVector3d& v) {
  return v.isZeroLength() ? v : v / v.length();
}

// Succeeds only when both ends are finite. Otherwise lo and hi are left untouched, which lets
// callers preset a default range and ignore the answer.
bool bounds(const QeGeInterval& i, double& lo, double& hi) {
  if (!i.isBounded()) return false;
  i.getBounds(lo, hi);
  return true;
}

QeGeKnotVector knotsOver(const ABc_KnotVector& k) { return QeGeKnotVector(k.numKnots(), k.values().data(), 1e-9); }
} // namespace

// An open end is simply never set, so a half-open interval stays half-open.
QeGeInterval toGeInterval(const Interval& i) {
  QeGeInterval g(1e-12);
  if (i.lowFinite) g.setLower(i.low);
  if (i.highFinite) g.setUpper(i.high);
  return g;
}

// An open end is stored as 0.0 with its flag false, so the flag has to be tested before the number
// is used.
Interval fromGeInterval(const QeGeInterval& g) {
  return {g.isBoundedBelow(), g.isBoundedAbove(), g.isBoundedBelow() ? g.lowerBound() : 0.0,
          g.isBoundedAbove() ? g.upperBound() : 0.0};
}

// --- straight -----------------------------------------------------------------------------

void StraightDef::set(const QeGePoint3d& root, const QeGeVector3d& direction) {
  m_root = root;
  m_direction = direction;
}

// An open end answers an infinity, which must not be passed on to evaluation. The conversions
// below use bounds() with a finite default instead.
double StraightDef::startParam() const {
  return m_interval.lowFinite ? m_interval.low : -std::numeric_limits<double>::infinity();
}

double StraightDef::endParam() const {
  return m_interval.highFinite ? m_interval.high : std::numeric_limits<double>::infinity();
}

// Dividing by the squared length lets the direction have any length; the parameter then counts
// multiples of it. With direction (2,0,0) and a point 4 along x from the root, 8 / 4 gives 2. A
// zero direction answers 0.
double StraightDef::paramOf(const QeGePoint3d& p) const {
  const double d = m_direction.dotProduct(m_direction);
  return d == 0.0 ? 0.0 : (p - m_root).dotProduct(m_direction) / d;
}

// Without two finite ends the points at 0 and 1 define the line, and the false flag tells the
// NURBS constructor that they are not real limits.
bool StraightDef::getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const {
  double a = 0.0, b = 1.0;
  const bool bounded = bounds(range, a, b);
  ABc_NURBSCurve(evalPoint(a), evalPoint(b), bounded, a, b).toGeCurve(out);
  return true;
}

// There is no cached form to point at, so callers use getNurbCurve(). Nothing follows fail() to
// supply a result, so it must not return.
const QeGeNurbCurve3d* StraightDef::nurbCurve() const { fail(5, "a straight line keeps no NURBS form"); }

// A range of 2 to 5 gives the segment between those two points, but the segment's own parameter
// runs from 0 to 1. Without two finite ends the piece from 0 to 1 is made.
std::unique_ptr<QeGeCurve3d> StraightDef::createGeCurve(const QeGeInterval& range) const {
  double a = 0.0, b = 1.0;
  bounds(range, a, b);
  return std::make_unique<QeGeLineSeg3d>(evalPoint(a), evalPoint(b));
}

// --- ellipse ------------------------------------------------------------------------------

EllipseDef::EllipseDef(File* file) : CurveDef(file) { afterRead(); }
EllipseDef::~EllipseDef() = default;

// Rebuilds m_ellipse from centre, normal, major vector and ratio, and drops the NURBS form made
// from the old values. With a zero major vector, or a normal that is zero or parallel to it, no
// minor direction exists and m_ellipse keeps what it held.
void EllipseDef::afterRead() {
  m_nurb.reset();
  const QeGeVector3d minor = m_normal.crossProduct(m_major);
  const double R = m_major.length();
  if (R == 0.0 || minor.isZeroLength()) return;
  m_ellipse.set(m_centre, m_major / R, minor / minor.length(), R, R * m_ratio, 0.0, 2 * kPi);
}

// The major radius is kept as the length of m_major and the minor one as a ratio. Radii 4 and 1
// give a vector of length 4 and ratio 0.25, from which afterRead() gets both back. A zero major
// radius takes ratio 1 to avoid the division.
void EllipseDef::set(const QeGeEllipArc3d& e) {
  m_centre = e.center();
  m_normal = unit(e.normal());
  m_major = unit(e.majorAxis()) * e.majorRadius();
  m_ratio = e.majorRadius() == 0.0 ? 1.0 : e.minorRadius() / e.majorRadius();
  afterRead();
}

QeGePoint3d EllipseDef::evalPoint(double t) const { return m_ellipse.evalPoint(t); }
double EllipseDef::endParam() const { return 2 * kPi; }
double EllipseDef::period() const { return 2 * kPi; }
double EllipseDef::paramOf(const QeGePoint3d& p) const { return m_ellipse.paramOf(p); }

// A range that is not finite at both ends gives the full turn from 0 to 2 pi, whereas nurbCurve()
// falls back to -pi to pi.
bool EllipseDef::getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const {
  double a = 0.0, b = 2 * kPi;
  bounds(range, a, b);
  ABc_NURBSEllipse(m_ellipse, a, b, 1, 0.0, 0.0, 1).toGeCurve(out);
  return true;
}

// Built on the first call from the definition's own interval and then kept. The pointer belongs to
// this object and is good only until afterRead() drops the curve.
const QeGeNurbCurve3d* EllipseDef::nurbCurve() const {
  if (!m_nurb) {
    double a = -kPi, b = kPi;
    bounds(toGeInterval(m_interval), a, b);
    auto curve = std::make_unique<QeGeNurbCurve3d>();
    ABc_NURBSEllipse(m_ellipse, a, b, 1, 0.0, 0.0, 1).toGeCurve(*curve);
    m_nurb = std::move(curve);
  }
  return m_nurb.get();
}

std::unique_ptr<QeGeCurve3d> EllipseDef::createGeCurve(const QeGeInterval& range) const {
  auto e = std::make_unique<QeGeEllipArc3d>(m_ellipse);
  double a, b;
  // a and b have values only when bounds() succeeds. Otherwise the copy keeps the angles of
  // m_ellipse.
  if (bounds(range, a, b)) e->setAngles(a, b);
  return e;
}

// --- stand-ins ----------------------------------------------------------------------------

double Null_curveDef::paramOf(const QeGePoint3d&) const { fail(6, "a null curve has no parameters"); }
// There is no geometry to give, so callers have to test for null.
std::unique_ptr<QeGeCurve3d> Null_curveDef::createGeCurve(const QeGeInterval&) const { return nullptr; }

// Evaluation and parameter queries fail, while createGeCurve() below answers null, so a caller can
// ask for geometry without catching a failure.
QeGePoint3d Degenerate_curveDef::evalPoint(double) const { fail(5, "a degenerate curve is not evaluated"); }
double Degenerate_curveDef::startParam() const { fail(5, "a degenerate curve has no parameters"); }
double Degenerate_curveDef::endParam() const { fail(5, "a degenerate curve has no parameters"); }
double Degenerate_curveDef::period() const { fail(5, "a degenerate curve has no period"); }
double Degenerate_curveDef::paramOf(const QeGePoint3d&) const { fail(5, "a degenerate curve has no parameters"); }
std::unique_ptr<QeGeCurve3d> Degenerate_curveDef::createGeCurve(const QeGeInterval&) const { return nullptr; }

std::unique_ptr<QeGeSurface> Null_surfaceDef::createGeSurface() const { return nullptr; }

// --- plane --------------------------------------------------------------------------------

bool bilinearPatch(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis,
                   const QeGeInterval& u, const QeGeInterval& v, QeGeNurbSurface& out) {
  // Both ranges must be finite, as the four corners are computed from their ends; otherwise out is
  // left untouched.
  double a, b, c, d;
  if (!bounds(u, a, b) || !bounds(v, c, d)) return false;
  auto at = [&](double s, double t) { return origin + uAxis * s + vAxis * t; };
  QeGePoint3dArray points;
  // The second parameter runs fastest: both corners at a come first, then both at b. The surface
  // reads the array in that order.
  for (const QeGePoint3d& p : {at(a, c), at(a, d), at(b, c), at(b, d)}) points.append(p);
  const double k[] = {0, 0, 1, 1};
  QeGeKnotVector ku(4, k, 1e-9), kv(4, k, 1e-9);
  // Stretches the unit knots to the requested range, so u from 2 to 5 has knots 2, 2, 5, 5 and the
  // patch keeps the plane's own parameters.
  ku.setRange(a, b);
  kv.setRange(c, d);
  out.set(1, 1, 17, 17, 2, 2, points, QeGeDoubleArray(), ku, kv, QeGeContext::gTol);
  return true;
}

// Reading never asks the geometry library about degenerate data: a zero
// normal or axis keeps the zero direction it came with.
void PlaneDef::afterRead() {
  // getNurbSurface() needs a u direction, so a missing one is derived from the normal. One that
  // was read is never replaced.
  if (m_uDirection.isZeroLength() && !m_normal.isZeroLength()) m_uDirection = m_normal.perpVector();
}

// The u direction and the reversal flag are reset too, so nothing of the previous plane carries
// over into the new one.
void PlaneDef::set(const QeGePoint3d& root, const QeGeVector3d& normal) {
  m_root = root;
  m_normal = unit(normal);
  m_uDirection = m_normal.perpVector();
  m_reverseV.setValue(false);
}

std::unique_ptr<QeGeSurface> PlaneDef::createGeSurface() const { return wrapGeSurface(QeGePlane(m_root, m_normal)); }

// Moves p along the normal by its signed distance. With root (0,0,2) and normal (0,0,1), the point
// (3,4,7) moves by -5 to (3,4,2). A zero normal gives p itself.
bool PlaneDef::projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const {
  const QeGeVector3d n = unit(m_normal);
  out = p + n * (m_root - p).dotProduct(n);
  return true;
}

bool PlaneDef::getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& u, const QeGeInterval& v) const {
  return bilinearPatch(m_root, m_uDirection, unit(m_normal.crossProduct(m_uDirection)), u, v, out);
}

// --- cone ---------------------------------------------------------------------------------

ConeDef::ConeDef(File* file) : SurfaceDef(file), m_base(file) {}
ConeDef::~ConeDef() = default;

// The base goes first, because the scale fallback below reads the major radius of the ellipse
// rebuilt there. Dropping m_surface makes surface() build it again from the new values.
void ConeDef::afterRead() {
  m_base.afterRead();
  m_surface.reset();
  // Files before the scale was written: the base's major radius.
  if (std::isnan(m_uScale)) m_uScale = m_base.ellipse().majorRadius();
}

// The cosine is tested first: near zero the cone is flat, whatever its base. A sine near zero
// means constant radii, hence a cylinder. Sine 0.6 and cosine 0.8 over a base of ratio 0.5 give an
// elliptical cone.
int ConeDef::geType() const {
  const bool circular = m_base.ellipse().isCircular(QeGeTolerance(1e-8, 1e-8));
  if (std::fabs(m_cos) <= 1e-8) return kGePlane;
  if (std::fabs(m_sin) <= 1e-8) return circular ? kGeCylinder : kGeEllipCylinder;
  return circular ? kGeCone : kGeEllipCone;
}

// Built once and cached; the reference is good until afterRead() runs again.
const QeGeSurface& ConeDef::surface() const {
  if (m_surface) return *m_surface;
  const QeGeEllipArc3d& e = m_base.ellipse();
  const QeGePoint3d C = e.center();
  const QeGeVector3d N = unit(e.normal()), A = unit(e.majorAxis()), B = unit(e.minorAxis());
  const double R = e.majorRadius(), r = e.minorRadius();
  // Neither end is set, so the surfaces are unbounded along the axis.
  const QeGeInterval height(1e-12);
  switch (geType()) {
  case kGePlane:
    m_surface = std::make_unique<QeGePlane>(C, A, B);
    break;
  case kGeCylinder: {
    auto c = std::make_unique<QeGeCylinder>(R, C, N, A, height, -kPi, kPi);
    // The cylinder constructor takes no cosine, so its sign is passed on as the side of the
    // normal. The cones below take the signed cosine directly.
    c->setIsOuterNormal(m_cos >= 0.0);
    m_surface = std::move(c);
    break;
  }
  case kGeCone:
    m_surface = std::make_unique<QeGeCone>(m_cos, m_sin, C, R, N, A, height, -kPi, kPi);
    break;
  case kGeEllipCone:
    m_surface = std::make_unique<QeGeEllipCone>(m_cos, m_sin, C, r, R, N, A, height, -kPi, kPi);
    break;
  // Only the elliptical cylinder is left here.
  default: {
    auto c = std::make_unique<QeGeEllipCylinder>(r, R, C, N, A, height, -kPi, kPi);
    c->setIsOuterNormal(m_cos >= 0.0);
    m_surface = std::move(c);
  }
  }
  return *m_surface;
}

std::unique_ptr<QeGeSurface> ConeDef::createGeSurface() const { return wrapGeSurface(surface()); }

bool ConeDef::projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const {
  out = surface().closestPointTo(p);
  return true;
}

// The ring at x, where x counts slant length in units of the major radius. For radius 2, sine 0.6,
// cosine 0.8 and x = 1, the radii shrink by the factor 0.4 to 0.8 and the centre moves 1.6 against
// the normal. The factor reaches 0 at x = 1 / sine, the apex; with sine 0 the radii never change.
QeGeEllipArc3d ConeDef::crossSection(double x) const {
  const QeGeEllipArc3d& e = m_base.ellipse();
  const double f = 1.0 - x * m_sin;
  const QeGePoint3d centre = e.center() - unit(e.normal()) * (x * e.majorRadius() * m_cos);
  return QeGeEllipArc3d(centre, unit(e.majorAxis()), unit(e.minorAxis()), e.majorRadius() * f, e.minorRadius() * f,
                        -kPi, kPi);
}

// Joins two rings by straight lines. Except for a flat cone, only the first range is used: the
// surface always covers the full turn, and an unbounded first range answers false.
bool ConeDef::getNurbSurface(QeGeNurbSurface& out, const QeGeInterval& first, const QeGeInterval& second) const {
  const QeGeEllipArc3d& e = m_base.ellipse();
  if (std::fabs(m_cos) <= 1e-8)
    return bilinearPatch(e.center(), unit(e.majorAxis()), unit(e.minorAxis()), first, second, out);
  double lo, hi;
  if (!bounds(first, lo, hi)) return false;
  // Swapping the ends along with the signs keeps lo below hi: 1 to 3 becomes -3 to -1. The knots
  // below take these mirrored values as well.
  if (m_cos >= 0.0) std::tie(lo, hi) = std::pair(-hi, -lo);
  // The centre of crossSection() at x = 1 / sine. For a cylinder the divisor 1.0 only avoids
  // dividing by zero; isApex() is then false and the point is not used.
  const QeGePoint3d apex =
      e.center() - unit(e.normal()) * (e.majorRadius() * m_cos / (std::fabs(m_sin) > 1e-8 ? m_sin : 1.0));
  // Also true beyond the apex, so such a ring collapses to the apex point instead of opening again
  // on the other side.
  auto isApex = [&](double x) { return std::fabs(m_sin) > 1e-8 && m_sin * x - 1.0 >= -1e-10; };
  // The section at x = 0 has its full radii, so it supplies the point count, weights and knots for
  // both rows. A ring shrunk to the apex then still has regular weights.
  const ABc_NURBSEllipse section(crossSection(0.0), -kPi, kPi, 1, 0.0, 0.0, 1);
  const int m = section.numPoints();
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  bool apexAt[2];
  for (int row = 0; row < 2; ++row) {
    const double x = row ? hi : lo;
    apexAt[row] = isApex(x);
    const ABc_NURBSEllipse ring(crossSection(x), -kPi, kPi, 1, 0.0, 0.0, 1);
    for (int j = 0; j < m; ++j) {
      points.append(apexAt[row] ? apex : ring.points()[std::size_t(j)].toPoint());
      weights.append(section.points()[std::size_t(j)].w);
    }
  }
  // Without an apex the value is 17. Otherwise it is 1 plus 32 for an apex on the first row and 64
  // for one on the second, so an apex at lo alone gives 33.
  const int propsU = (apexAt[0] || apexAt[1]) ? 1 | (apexAt[0] ? 32 : 0) | (apexAt[1] ? 64 : 0) : 17;
  const double k[] = {0, 0, 1, 1};
  QeGeKnotVector ku(4, k, 1e-9);
  ku.setRange(lo, hi);
  QeGeKnotVector kv = knotsOver(section.knots());
  kv.setRange(-kPi, kPi);
  out.set(1, 2, propsU, 30, 2, m, points, weights, ku, kv, QeGeContext::gTol);
  return true;
}

// --- sphere -------------------------------------------------------------------------------

std::unique_ptr<QeGeSurface> SphereDef::createGeSurface() const {
  // The first range goes from pole to pole, the second once around.
  return wrapGeSurface(QeGeSphere(m_radius, m_centre, m_pole, m_reference, -kPi / 2, kPi / 2, -kPi, kPi));
}

// The centre has no nearest point on the sphere: the answer is false and out stays as it was. For
// radius 5 about the origin, (0,6,8) goes to (0,3,4).
bool SphereDef::projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const {
  if (p.isEqualTo(m_centre)) return false;
  out = m_centre + unit(p - m_centre) * m_radius;
  return true;
}

// Both ranges are ignored and the whole sphere is built.
bool SphereDef::getNurbSurface(QeGeNurbSurface& out, const QeGeInterval&, const QeGeInterval&) const {
  const QeGeVector3d ref = unit(m_reference), pole = unit(m_pole);
  const QeGeVector3d start = unit(pole.crossProduct(ref));
  // A half circle from the negative to the positive pole. With pole z and reference x, start is y
  // and the second axis x cross y is z, so the angles -pi/2 and pi/2 fall on the poles.
  const QeGeEllipArc3d profile(m_centre, start, ref.crossProduct(start), m_radius, m_radius);
  const ABc_NURBSEllipse arc(profile, -kPi / 2, kPi / 2, 1, 0.0, 0.0, 1);
  ABc_NURBSSurface::revolution(m_centre, -pole, arc, -kPi / 2, kPi / 2, -kPi, kPi).toGeSurface(out);
  return true;
}

// --- torus --------------------------------------------------------------------------------

void TorusDef::afterRead() {
  if (m_reference.isZeroLength() && !m_axis.isZeroLength()) m_reference = unit(m_axis.perpVector());
}

// Repeats the fallback of afterRead(), so a definition whose fields were filled without it still
// gets a usable direction. The result is zero only if the axis is zero too.
QeGeVector3d TorusDef::reference() const {
  return m_reference.isZeroLength() && !m_axis.isZeroLength() ? unit(m_axis.perpVector()) : unit(m_reference);
}

// With major radius -3 and minor 5 the torus is a lemon, with 3 and 5 an apple, with 5 and 3
// neither. The two exclude each other by the sign of the major radius.
bool TorusDef::isLemon() const { return m_major < 0.0 && std::fabs(m_minor) + 1e-10 > std::fabs(m_major); }
bool TorusDef::isApple() const { return !isLemon() && std::fabs(m_minor) > m_major && m_major > 0.0; }

// Limits the tube to the part between its crossings with the axis, where major + minor * cos t is
// 0. For radii -3 and 5 that is -0.927 to 0.927, for 3 and 5 it is -2.214 to 2.214; other tori
// keep the full turn.
void TorusDef::tubeRange(double& lo, double& hi) const {
  lo = -kPi;
  hi = kPi;
  if (isLemon()) {
    // The lemon test has a tolerance, so the ratio can come out just above 1, where acos would
    // give NaN; hence the clamp.
    hi = std::acos(std::min(1.0, std::fabs(m_major / m_minor)));
    lo = -hi;
  } else if (isApple()) {
    const double a = std::acos(std::min(1.0, std::fabs(m_major / m_minor)));
    lo = a - kPi;
    hi = kPi - a;
  }
}

std::unique_ptr<QeGeSurface> TorusDef::createGeSurface() const {
  double lo, hi;
  tubeRange(lo, hi);
  return wrapGeSurface(QeGeTorus().set(m_major, m_minor, m_centre, unit(m_axis), reference(), lo, hi, -kPi, kPi));
}

// Finds the centre q of the tube circle nearest p, then goes from q towards p by the minor radius.
// With axis z and radii 5 and 1, the point (8,0,0) has q at (5,0,0) and lands on (6,0,0). On the
// axis, or at q itself, no direction is defined and the answer is false.
bool TorusDef::projectPoint(const QeGePoint3d& p, QeGePoint3d& out) const {
  const QeGeVector3d axis = unit(m_axis);
  const QeGeVector3d d = p - m_centre;
  const QeGeVector3d radial = d - axis * d.dotProduct(axis);
  if (radial.isZeroLength()) return false;
  const QeGePoint3d q = m_centre + unit(radial) * m_major;
  if ((p - q).isZeroLength()) return false;
  out = q + unit(p - q) * std::fabs(m_minor);
  return true;
}

bool TorusDef::getNurbSurface(QeGeNurbSurface& out, const QeGeInterval&, const QeGeInterval&) const {
  const QeGeVector3d ref = reference(), axis = unit(m_axis);
  const double R = std::fabs(m_major), r = std::fabs(m_minor);
  // A zero tube radius counts as ratio 1, which avoids dividing by zero. The angle matters only
  // for lemon and apple.
  const double a = std::acos(std::min(1.0, r == 0.0 ? 1.0 : R / r));
  double lo = -kPi, hi = kPi;
  QeGeVector3d start = ref, normal = ref.crossProduct(axis);
  const bool lemon = isLemon(), apple = isApple();
  if (lemon || apple) {
    // Traversed from the opposite point, so the range holds the part of the
    // tube on the surface's side of the axis.
    start = -start;
    // With both vectors negated their cross product is unchanged, so the profile's second axis
    // still follows the torus axis and only the starting side changes.
    normal = -normal;
    // For radii 3 and 5 the profile lies at 3 - 5 cos t along the reference, which is 0 at a =
    // 0.927. The lemon range passes through -2 at t = 0, the apple range through 8 at t = pi.
    if (lemon) lo = -a, hi = a;
    else lo = a, hi = 2 * kPi - a;
  }
  const QeGeEllipArc3d profile(m_centre + ref * R, start, normal.crossProduct(start), r, r);
  const ABc_NURBSEllipse arc(profile, lo, hi, 1, 0.0, 0.0, 1);
  // The absolute values above dropped the sign of the minor radius; here it returns as the
  // direction of the revolution. An apple takes the opposite sign from the other shapes.
  const bool flip = apple ? m_minor > 0.0 : m_minor < 0.0;
  ABc_NURBSSurface::revolution(m_centre, flip ? -axis : axis, arc, lo, hi, -kPi, kPi).toGeSurface(out);
  return true;
}

// --- factories ----------------------------------------------------------------------------

namespace {
// Pairs a keyword with a plain function pointer, which lets the tables be compile-time constants.
template <class Base> struct DefRow {
  const char* keyword;
  std::unique_ptr<Base> (*make)(File*);
};
template <class Base, class T> std::unique_ptr<Base> makeDef(File* f) { return std::make_unique<T>(f); }

// A curve kind can be read only if it has a row here, and what writeCurveDef() writes as its name
// must match that keyword, apart from case.
constexpr DefRow<CurveDef> kCurveDefs[] = {{"ellipse", &makeDef<CurveDef, EllipseDef>},
                                           {"intcurve", &makeDef<CurveDef, IntcurveDef>},
                                           {"straight", &makeDef<CurveDef, StraightDef>},
                                           {"degenerate_curve", &makeDef<CurveDef, Degenerate_curveDef>},
                                           {"null_curve", &makeDef<CurveDef, Null_curveDef>}};
constexpr DefRow<SurfaceDef> kSurfaceDefs[] = {{"cone", &makeDef<SurfaceDef, ConeDef>},
                                               {"plane", &makeDef<SurfaceDef, PlaneDef>},
                                               {"sphere", &makeDef<SurfaceDef, SphereDef>},
                                               {"spline", &makeDef<SurfaceDef, SplineDef>},
                                               {"torus", &makeDef<SurfaceDef, TorusDef>},
                                               {"null_surface", &makeDef<SurfaceDef, Null_surfaceDef>}};

// Reads the keyword, makes the matching object and lets it read the rest of the definition. An
// unknown keyword fails, as nothing here tells how much input to skip.
template <class Base, std::size_t N>
std::unique_ptr<Base> createDef(const DefRow<Base> (&table)[N], File* file, AUXStreamIn& in, const char* what) {
  std::string word;
  in.readIdentifier(word);
  for (const auto& row : table)
    if (equalsNoCase(word, row.keyword)) {
      // The new object is owned before read() runs, so a read that throws does not leak it.
      std::unique_ptr<Base> def = row.make(file);
      def->read(in);
      return def;
    }
  fail(6, std::string("unknown ") + what + " definition \"" + word + "\"");
}
} // namespace

std::unique_ptr<CurveDef> createCurveDef(File* file, AUXStreamIn& in) { return createDef(kCurveDefs, file, in, "curve"); }
std::unique_ptr<SurfaceDef> createSurfaceDef(File* file, AUXStreamIn& in) {
  return createDef(kSurfaceDefs, file, in, "surface");
}

// The name goes out first because createCurveDef() reads it to choose the type; the surface pair
// works the same way.
void writeCurveDef(CurveDef& def, AUXStreamOut& out) {
  out.writeIdentifier(def.name());
  def.write(out);
}

void writeSurfaceDef(SurfaceDef& def, AUXStreamOut& out) {
  out.writeIdentifier(def.name());
  def.write(out);
}

// --- transform ----------------------------------------------------------------------------

QeGeMatrix3d TransformRecord::getMatrix() const {
  // The scale is multiplied on the right, so it acts before the axes and leaves the translation
  // alone. With scale 2, plain axes and translation (10,0,0), the point (1,0,0) goes to (12,0,0).
  QeGeMatrix3d m;
  m.setCoordSystem(QeGePoint3d::kOrigin + m_value.translation, m_value.xAxis, m_value.yAxis, m_value.zAxis);
  if (m_value.scale != 1.0) m.postMultBy(QeGeMatrix3d::scaling(m_value.scale));
  return m;
}

// Applies x after the existing transform, then splits the product into axes, translation and one
// scale again.
void TransformRecord::transformBy(const QeGeMatrix3d& x) {
  QeGeMatrix3d m = getMatrix();
  m.preMultBy(x);
  const QeGeVector3d axes[3] = {m.getCsXAxis(), m.getCsYAxis(), m.getCsZAxis()};
  double scale = 0.0;
  // The longest axis becomes the scale. A uniform scaling by 3 gives scale 3 and axes of length 1;
  // after an uneven one the shorter axes stay below 1.
  for (const QeGeVector3d& a : axes) scale = std::max(scale, a.length());
  // A matrix that collapses everything is left undivided. Scaling on the right does not alter the
  // translation read below.
  if (scale > 1e-10 || scale < -1e-10) m.postMultBy(QeGeMatrix3d::scaling(1.0 / scale));
  m_value.xAxis = m.getCsXAxis();
  m_value.yAxis = m.getCsYAxis();
  m_value.zAxis = m.getCsZAxis();
  m_value.translation = m.translation();
  m_value.scale = scale;
  // A negative triple product means a left-handed system: mirroring z gives -1 and sets the flag.
  m_value.reflect = m_value.xAxis.crossProduct(m_value.yAxis).dotProduct(m_value.zAxis) < 0.0;
}

// --- records from the geometry library ------------------------------------------------------

ENTITY* createCurveFromGe(File* file, const QeGeCurve3d& curve) {
  // Each type number must belong to the class its case casts to, as the casts are unchecked. The
  // caller receives a raw pointer to a new record.
  switch (int(curve.type())) {
  case 11: {
    auto* record = new Ellipse(file);
    // A circle has no record kind of its own here; it is stored as an ellipse of equal radii.
    record->def().set(QeGeEllipArc3d(static_cast<const QeGeCircArc3d&>(curve)));
    return record;
  }
  case 17: {
    auto* record = new Ellipse(file);
    record->def().set(static_cast<const QeGeEllipArc3d&>(curve));
    return record;
  }
  case 23: {
    const auto& seg = static_cast<const QeGeLineSeg3d&>(curve);
    auto* record = new Straight(file);
    // Only the start and a unit direction are passed on, so the record's parameter measures
    // distance from the start and the segment's length is not kept. Equal end points give a zero
    // direction.
    record->def().set(seg.startPoint(), unit(seg.endPoint() - seg.startPoint()));
    return record;
  }
  case 42: {
    const auto& nurbs = static_cast<const QeGeNurbCurve3d&>(curve);
    // Checked before anything is allocated, so a failure leaves no record behind.
    if (nurbs.numControlPoints() < 2) fail(1, "a NURBS curve without control points makes no curve record");
    auto* record = new Intcurve(file);
    record->def().setIntCur(new Exact_int_cur(file, nurbs));
    return record;
  }
  default:
    fail(2, "no curve record for geometry type " + std::to_string(int(curve.type())));
  }
}

ENTITY* createPlaneFromGe(File* file, const QeGePlane& plane) {
  auto* record = new Plane(file);
  record->def().set(plane.pointOnPlane(), plane.normal());
  return record;
}

// This library's segments always run over [0, 1]: reversed, t becomes 1 - t.
void reverseLineSeg(QeGeLineSeg3d& seg) {
  // The start is copied first, because set() overwrites it.
  const QeGePoint3d start = seg.startPoint();
  seg.set(seg.endPoint(), start);
}

// Negating the minor axis moves the point at angle t to -t, so the range a to b becomes -b to -a.
// An arc from 0 to pi/2 then runs from -pi/2 to 0 and begins at its old end. The normal turns over
// as well.
void reverseEllipArc(QeGeEllipArc3d& arc) {
  const double a = arc.startAng(), b = arc.endAng();
  arc.setAxes(arc.majorAxis(), -arc.minorAxis());
  arc.setAngles(-b, -a);
}

// Adds makers under full record names such as "plane-surface", unlike the bare "plane" of the
// definition tables. A name already in the map gets the new maker.
void addGeometryRecords(std::map<std::string, RecordCreator>& m) {
  m["straight-curve"] = [](File* f) -> ENTITY* { return new Straight(f); };
  m["ellipse-curve"] = [](File* f) -> ENTITY* { return new Ellipse(f); };
  m["plane-surface"] = [](File* f) -> ENTITY* { return new Plane(f); };
  m["cone-surface"] = [](File* f) -> ENTITY* { return new Cone(f); };
  m["sphere-surface"] = [](File* f) -> ENTITY* { return new Sphere(f); };
  m["torus-surface"] = [](File* f) -> ENTITY* { return new Torus(f); };
  m["transform"] = [](File* f) -> ENTITY* { return new TransformRecord(f); };
  m["intcurve-curve"] = [](File* f) -> ENTITY* { return new Intcurve(f); };
  m["spline-surface"] = [](File* f) -> ENTITY* { return new Spline(f); };
  m["pcurve"] = [](File* f) -> ENTITY* { return new PCurve(f); };
}

} // namespace ACIS
