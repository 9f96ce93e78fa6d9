/*
 * Lets modeler surfaces be queried through the geometry library's external surface interface. One
 * adapter forwards to a library surface, one evaluates a surface of revolution from its profile
 * curve and axis, and one offers a blend support for point projection. Each gets its target from
 * set, which must come before the geometric queries; assignment and copy carry the target and the
 * ownership flag over. Calls an adapter does not offer go to a shared report that may throw or
 * return, so callers must be ready for a fallback result.
 */
#include "modeler/acis/AcisSurfaceAdapters.h"

#include <cmath>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeGePointOnSurface.h"
#include "modeler/acis/AcisBlend.h"
#include "modeler/acis/AcisSplSur.h"

namespace ACIS {

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kExternal = 48;

// Execution may go on after the report, so the code behind a call to it must still leave a defined
// result.
void reported(const char16_t* method) { qeGeNotImplemented(method, kExternal); }

// The other adapter as one of the same class; reported (null when the
// report returns) for one of another class.
template <class T>
const T* sameAdapter(const QeIGeExternalSurface& other, const char16_t* method) {
  // Assignment comes in through the base interface, so the class is known at run time only. On
  // null the assignment operators leave their target as it was.
  if (const auto* same = dynamic_cast<const T*>(&other)) return same;
  reported(method);
  return nullptr;
}
} // namespace

// The adapter is a local that dies on return, so the wrapper has to be built with its copy flag
// set; without it the wrapper would point at a dead object. The const_cast does no harm to the
// caller's surface, since set clones it here.
std::unique_ptr<QeGeSurface> wrapGeSurface(const QeGeSurface& surface) {
  ABSurface_ExternalImpl adapter;
  adapter.set(const_cast<QeGeSurface*>(&surface), 0, true);
  return std::make_unique<QeGeExternalBoundedSurface>(static_cast<QeIGeExtSurface*>(&adapter), 0, true);
}

// Gives back the surface inside a wrapper, or the argument itself when there is nothing to unwrap:
// null, another type, a base that cannot be had, or a base that is an external surface again. The
// base arrives as an object of its own, so it outlives the wrapper that is dropped here.
std::unique_ptr<QeGeSurface> unwrapGeSurface(std::unique_ptr<QeGeSurface> surface) {
  if (!surface || surface->type() != QeGe::kExternalBoundedSurface) return surface;
  QeGeSurface* base = nullptr;
  try {
    static_cast<const QeGeExternalBoundedSurface&>(*surface).getBaseSurface(base);
  } catch (const QeError&) {
    return surface;
  }
  std::unique_ptr<QeGeSurface> owned(base);
  if (!owned || owned->type() == QeGe::kExternalSurface) return surface;
  return owned;
}

// --- a library surface --------------------------------------------------------------------

ABSurface_ExternalImpl::~ABSurface_ExternalImpl() {
  if (m_owns) delete m_surface;
}

// The copy flag decides both things at once: with it the adapter clones the surface and deletes
// the clone later, without it the caller's surface is borrowed and must outlive the adapter. The
// clone is made before the old surface is deleted, so passing in the surface already held works.
void ABSurface_ExternalImpl::set(QeGeSurface* surface, int, bool copy) {
  QeGeSurface* held = copy && surface ? static_cast<QeGeSurface*>(surface->copy()) : surface;
  // Handing in the held pointer without the copy flag keeps the surface alive and gives up
  // ownership of it.
  if (m_owns && m_surface != held) delete m_surface;
  m_surface = held;
  m_owns = copy;
}

ABSurface_ExternalImpl& ABSurface_ExternalImpl::operator=(const QeIGeExternalSurface& other) {
  const auto* same = sameAdapter<ABSurface_ExternalImpl>(other, u"ACIS::ABSurface_ExternalImpl::operator =");
  // An owning source is cloned, while a borrowing one leaves both adapters on the same surface.
  if (same && same != this) set(same->m_surface, 0, same->m_owns);
  return *this;
}

bool ABSurface_ExternalImpl::isType(int type) const { return m_surface && int(m_surface->type()) == type; }
// These numbers are compared with the library's type() value and must stay in step with its
// enumeration. With no surface held each test answers false.
bool ABSurface_ExternalImpl::isPlane() const { return isType(25); }
bool ABSurface_ExternalImpl::isSphere() const { return isType(29); }
bool ABSurface_ExternalImpl::isCylinder() const { return isType(30); }
bool ABSurface_ExternalImpl::isCone() const { return isType(32); }
bool ABSurface_ExternalImpl::isEllipCylinder() const { return isType(74); }
bool ABSurface_ExternalImpl::isEllipCone() const { return isType(73); }
bool ABSurface_ExternalImpl::isTorus() const { return isType(31); }

// From here to getClosestPointTo the held surface is used without a null test, so set must have
// supplied one.
void ABSurface_ExternalImpl::getEnvelope(QeGeInterval& u, QeGeInterval& v) const { m_surface->getEnvelope(u, v); }
bool ABSurface_ExternalImpl::isClosedInU(const QeGeTolerance& tol) const { return m_surface->isClosedInU(tol); }
bool ABSurface_ExternalImpl::isClosedInV(const QeGeTolerance& tol) const { return m_surface->isClosedInV(tol); }
QeGePoint3d ABSurface_ExternalImpl::evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d,
                                              QeGeVector3d& normal) const {
  return m_surface->evalPoint(p, n, d, normal);
}
QeGePoint3d ABSurface_ExternalImpl::evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d) const {
  return m_surface->evalPoint(p, n, d);
}
QeGePoint3d ABSurface_ExternalImpl::evalPoint(const QeGePoint2d& p) const { return m_surface->evalPoint(p); }
QeGePoint2d ABSurface_ExternalImpl::paramOf(const QeGePoint3d& p, const QeGeTolerance& tol) const {
  return m_surface->paramOf(p, tol);
}
bool ABSurface_ExternalImpl::isNormalReversed() const { return m_surface->isNormalReversed(); }
bool ABSurface_ExternalImpl::isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const {
  return m_surface->isOn(p, param, tol);
}
QeGePoint3d ABSurface_ExternalImpl::closestPointTo(const QeGePoint3d& p, const QeGeTolerance& tol) const {
  return m_surface->closestPointTo(p, tol);
}
double ABSurface_ExternalImpl::distanceTo(const QeGePoint3d& p, const QeGeTolerance& tol) const {
  return m_surface->distanceTo(p, tol);
}
// Flips the held surface itself, so a borrowed surface changes for its other users too. The result
// is the state after the flip.
bool ABSurface_ExternalImpl::reverseNormal() { return m_surface->reverseNormal().isNormalReversed(); }
void ABSurface_ExternalImpl::getClosestPointTo(const QeGePoint3d& p, QeGePointOnSurface& r,
                                               const QeGeTolerance& tol) const {
  r.setSurface(*m_surface);
  r.setParameter(m_surface->paramOf(m_surface->closestPointTo(p, tol), tol));
}

// Hands out a fresh clone that the caller must delete. With nothing held it sets null and returns
// false.
bool ABSurface_ExternalImpl::getBaseSurface(QeGeSurface*& surface) const {
  surface = m_surface ? static_cast<QeGeSurface*>(m_surface->copy()) : nullptr;
  return surface != nullptr;
}

QeIGeExtSurface* ABSurface_ExternalImpl::copy() const {
  auto* a = new ABSurface_ExternalImpl;
  a->set(m_surface, 0, m_owns);
  return a;
}

// --- a surface of revolution --------------------------------------------------------------

spl_sur_ExternalImpl::~spl_sur_ExternalImpl() {
  // Nothing is deleted even with the flag set, because set stored the caller's pointer and not a
  // clone. The report may throw, and an exception leaving a destructor would end the program, so
  // it is swallowed.
  if (!m_owns) return;
  try {
    reported(u"ACIS::spl_sur_ExternalImpl::~spl_sur_ExternalImpl");
  } catch (...) {
  }
}

void spl_sur_ExternalImpl::set(Rot_spl_sur* surface, int, bool copy) {
  // Cloning is not offered. The report comes first, so if it throws the adapter keeps its former
  // state; if it returns, the caller's pointer is shared.
  if (copy) reported(u"ACIS::spl_sur_ExternalImpl::set");
  m_surface = surface;
  m_owns = copy;
  // The cached curve belongs to the former surface; keeping it would make evalPoint follow the old
  // profile.
  m_profile.reset();
}

spl_sur_ExternalImpl& spl_sur_ExternalImpl::operator=(const QeIGeExternalSurface& other) {
  const auto* same = sameAdapter<spl_sur_ExternalImpl>(other, u"ACIS::spl_sur_ExternalImpl::operator =");
  if (same && same != this) {
    set(same->m_surface, 0, same->m_owns);
    // set does not touch this flag, so it is carried over separately, here and in copy.
    m_normalReversed = same->m_normalReversed;
  }
  return *this;
}

QeIGeExtSurface* spl_sur_ExternalImpl::copy() const {
  auto* a = new spl_sur_ExternalImpl;
  a->set(m_surface, 0, m_owns);
  a->m_normalReversed = m_normalReversed;
  return a;
}

// Builds the profile curve at first use and caches it until the next set, so a reference to it
// must not be kept across set. A missing surface, definition or curve throws.
const QeGeCurve3d& spl_sur_ExternalImpl::profile() const {
  if (!m_profile) {
    const CurveDef* def = m_surface ? m_surface->profile() : nullptr;
    if (def) m_profile = def->createGeCurve(QeGeInterval(1e-12));
    if (!m_profile) throw QeError(eQeNotImplementedYet);
    const QeGeInterval u = m_surface->uRange();
    // Trimmed to the surface's u range, since u is passed to the curve unchanged as its parameter.
    if (u.isBounded()) m_profile->setInterval(u);
  }
  return *m_profile;
}

void spl_sur_ExternalImpl::getEnvelope(QeGeInterval& u, QeGeInterval& v) const {
  u = m_surface->uRange();
  v = m_surface->vRange();
}

// Closure values 1 and 2 both count as closed; the tolerance plays no part. The v direction works
// alike.
bool spl_sur_ExternalImpl::isClosedInU(const QeGeTolerance&) const {
  return m_surface->uClosure() == 1 || m_surface->uClosure() == 2;
}

bool spl_sur_ExternalImpl::isClosedInV(const QeGeTolerance&) const {
  return m_surface->vClosure() == 1 || m_surface->vClosure() == 2;
}

// p.x runs along the profile and p.y is the turn about the axis in radians. With the z axis
// through the origin, a profile point (2,0,5) turned by pi/2 lands on (0,2,5).
QeGePoint3d spl_sur_ExternalImpl::evalPoint(const QeGePoint2d& p) const {
  return profile().evalPoint(p.x).rotateBy(p.y, m_surface->axisDirection(), m_surface->axisRoot());
}

QeGePoint3d spl_sur_ExternalImpl::evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d) const {
  // Higher orders are not computed: if the report returns, the result still holds first
  // derivatives alone.
  if (n > 1) reported(u"ACIS::spl_sur_ExternalImpl::evalPoint");
  const QeGeVector3d& axis = m_surface->axisDirection();
  QeGeVector3dArray cd;
  QeGePoint3d s = profile().evalPoint(p.x, 1, cd);
  s.rotateBy(p.y, axis, m_surface->axisRoot());
  // Both first derivatives for any count up to one: the normal needs them.
  d.setLogicalLength(0);
  QeGeVector3d du = cd.length() > 0 ? cd[0] : QeGeVector3d(0, 0, 0);
  // A tangent is a direction, so it turns about the axis without the root point.
  du.rotateBy(p.y, axis);
  d.append(du);
  // The derivative of a rotation by its angle. For the z axis and s = (2,0,5) with the root at the
  // origin it is (0,2,0), its length being the radius; this relies on a unit axis.
  QeGeVector3d dv = axis.crossProduct(s - m_surface->axisRoot());
  // On the axis the radius is zero and so is the derivative. The cross product with du stands in
  // as a direction, so the normal stays defined there: du along x gives dv along y and a normal
  // along z.
  if (dv.length() <= QeGeContext::gTol.equalVector()) dv = axis.crossProduct(du);
  d.append(dv);
  return s;
}

QeGePoint3d spl_sur_ExternalImpl::evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d,
                                            QeGeVector3d& normal) const {
  const QeGePoint3d s = evalPoint(p, n, d);
  if (d.length() < 2) throw QeError_InvalidIndex();
  // The order of the factors fixes the side. For a profile running up the z axis at (2,0,5), du =
  // (0,0,1) and dv = (0,2,0) give a normal towards the axis, (-1,0,0) after scaling.
  normal = d[0].crossProduct(d[1]);
  // A shorter vector has no dependable direction and is left unscaled, so callers can get a normal
  // near zero.
  if (normal.length() > 1e-10) normal.normalize(QeGeTolerance(1e-10, 1e-10));
  if (m_normalReversed) normal = -normal;
  return s;
}

// Inverts evalPoint in two steps: it measures the turn v from a profile point D to the given point
// about the axis, then turns the point back by v and asks the profile for u. The point need not
// lie on the surface, which is why isOn evaluates the result again.
QeGePoint2d spl_sur_ExternalImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance&) const {
  const QeGeCurve3d& c = profile();
  const QeGePoint3d& root = m_surface->axisRoot();
  QeGeVector3d axis = m_surface->axisDirection();
  if (axis.length() > 0) axis.normalize();
  const QeGeLine3d axisLine(root, axis);
  QeGeInterval range;
  c.getInterval(range);
  // A point of the profile's half-plane, to measure the angle from.
  QeGePoint3d D;
  bool found = false;
  QeGePlane plane;
  // When the profile's plane holds the root and its normal is square to the axis, the axis lies in
  // that plane. The middle of the range can then serve as D whatever the height of the point.
  if (c.isPlanar(plane) && plane.isOn(root) && std::fabs(plane.normal().dotProduct(axis)) <= 1e-10 &&
      range.isBounded()) {
    D = c.evalPoint((range.lowerBound() + range.upperBound()) / 2);
    found = true;
  }
  if (!found) {
    QeGePoint3dArray samples;
    QeGeDoubleArray params;
    if (range.isBounded()) c.getSamplePoints(range, 1e-6, samples, params);
    // Otherwise different profile points may sit at different angles, so D must have the point's
    // own height h along the axis. Of several profile points at that height, the one whose
    // distance from the axis is closest to r wins.
    const double h = (point - root).dotProduct(axis);
    const double r = (point - axisLine.closestPointTo(point)).length();
    double best = 0.0;
    for (std::size_t i = 0; i + 1 < samples.length(); ++i) {
      const double a = (samples[i] - root).dotProduct(axis) - h, b = (samples[i + 1] - root).dotProduct(axis) - h;
      // A sign change between neighbouring samples, zero included, means the profile passes height
      // h there.
      if ((a <= 0 && b >= 0) || (a >= 0 && b <= 0)) {
        // Linear cut between the samples: a = -1 and b = 3 give t = 0.25. Equal values get here
        // only when both are 0, and then the division has to be avoided.
        const double t = a == b ? 0.0 : a / (a - b);
        const QeGePoint3d cut = samples[i] + (samples[i + 1] - samples[i]) * t;
        const double diff = std::fabs((cut - axisLine.closestPointTo(cut)).length() - r);
        if (!found || diff < best) {
          D = cut;
          best = diff;
          found = true;
        }
      }
    }
    // No cut: the sample nearest the plane.
    for (std::size_t i = 0; !found && i < samples.length(); ++i) {
      const double a = std::fabs((samples[i] - root).dotProduct(axis) - h);
      // best is reused from the search above, so the first sample overwrites it.
      if (i == 0 || a < best) {
        D = samples[i];
        best = a;
      }
      if (i + 1 == samples.length()) found = true;
    }
    // Reached without samples, as for an unbounded profile that failed the plane test.
    if (!found) throw QeError_InvalidIndex();
  }
  // Both vectors are square to the axis, so the angle between them is the turn alone. A point on
  // the axis has no angle and takes 0.
  const QeGeVector3d from = D - axisLine.closestPointTo(D), to = point - axisLine.closestPointTo(point);
  double w = from.length() > 0 && to.length() > 0 ? from.angleTo(to, axis) : 0.0;
  QeGePoint3d back = point;
  back.rotateBy(-w, axis, root);
  const double u = c.paramOf(back);
  const QeGeInterval v = m_surface->vRange();
  // Brings the angle into the v range by whole turns. With the range -3.14 to 3.14, w = 4 drops
  // one turn to about -2.28.
  if (v.isBoundedAbove() && w > v.upperBound()) w -= std::ceil((w - v.upperBound()) / kTwoPi) * kTwoPi;
  if (v.isBoundedBelow() && w < v.lowerBound()) w += std::ceil((v.lowerBound() - w) / kTwoPi) * kTwoPi;
  // The range may hold no turn of the angle, and then the nearer end decides. For 0 to 1 and w =
  // 5, the lines above go to -1.28 and back to 5; -1.28 is 1.28 below the range and 5 is 4 above
  // it, so -1.28 is kept.
  if (v.isBounded() && w > v.upperBound() && (v.lowerBound() - (w - kTwoPi)) < (w - v.upperBound())) w -= kTwoPi;
  return QeGePoint2d(u, w);
}

// param is filled in even when the answer is false.
bool spl_sur_ExternalImpl::isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const {
  param = paramOf(p, tol);
  const QeGeInterval u = m_surface->uRange(), v = m_surface->vRange();
  if ((u.isBounded() && !u.contains(param.x)) || (v.isBounded() && !v.contains(param.y))) return false;
  return evalPoint(param).distanceTo(p) <= tol.equalPoint();
}

QeGePoint3d spl_sur_ExternalImpl::closestPointTo(const QeGePoint3d&, const QeGeTolerance&) const {
  reported(u"ACIS::spl_sur_ExternalImpl::closestPointTo");
  return QeGePoint3d(0, 0, 0);
}

double spl_sur_ExternalImpl::distanceTo(const QeGePoint3d&, const QeGeTolerance&) const {
  reported(u"ACIS::spl_sur_ExternalImpl::distanceTo");
  // No real distance is negative, so a caller can tell this from a result.
  return -1.0;
}

void spl_sur_ExternalImpl::getClosestPointTo(const QeGePoint3d&, QeGePointOnSurface&, const QeGeTolerance&) const {
  reported(u"ACIS::spl_sur_ExternalImpl::getClosestPointTo");
}

// --- a blend support ----------------------------------------------------------------------

#define ACIS_REPORTED(Ret, Call, Name, Value)                                                      \
  Ret blendSupportExternalImpl::Call const {                                                       \
    reported(u"ACIS::blendSupportExternalImpl::" Name);                                            \
    return Value;                                                                                  \
  }
// Each of these reports and then, if the report returns, gives the value in the last argument.
// Output arguments stay as the caller passed them: isOn does not set the parameter, and the
// derivative arrays are not cleared.
ACIS_REPORTED(bool, isPlane(), "isPlane", false)
ACIS_REPORTED(bool, isSphere(), "isSphere", false)
ACIS_REPORTED(bool, isCylinder(), "isCylinder", false)
ACIS_REPORTED(bool, isCone(), "isCone", false)
ACIS_REPORTED(bool, isEllipCylinder(), "isEllipCylinder", false)
ACIS_REPORTED(bool, isEllipCone(), "isEllipCone", false)
ACIS_REPORTED(bool, isTorus(), "isTorus", false)
ACIS_REPORTED(bool, isOwnerOfSurface(), "isOwnerOfSurface", false)
ACIS_REPORTED(bool, isClosedInU(const QeGeTolerance&), "isClosedInU", false)
ACIS_REPORTED(bool, isClosedInV(const QeGeTolerance&), "isClosedInV", false)
ACIS_REPORTED(QeGePoint3d, evalPoint(const QeGePoint2d&, int, QeGeVector3dArray&, QeGeVector3d&), "evalPoint",
              QeGePoint3d(0, 0, 0))
ACIS_REPORTED(QeGePoint3d, evalPoint(const QeGePoint2d&, int, QeGeVector3dArray&), "evalPoint", QeGePoint3d(0, 0, 0))
ACIS_REPORTED(QeGePoint3d, evalPoint(const QeGePoint2d&), "evalPoint", QeGePoint3d(0, 0, 0))
ACIS_REPORTED(QeGePoint2d, paramOf(const QeGePoint3d&, const QeGeTolerance&), "paramOf", QeGePoint2d(0, 0))
ACIS_REPORTED(bool, isOn(const QeGePoint3d&, QeGePoint2d&, const QeGeTolerance&), "isOn", false)
ACIS_REPORTED(QeGePoint3d, closestPointTo(const QeGePoint3d&, const QeGeTolerance&), "closestPointTo",
              QeGePoint3d(0, 0, 0))
ACIS_REPORTED(double, distanceTo(const QeGePoint3d&, const QeGeTolerance&), "distanceTo", -1.0)
#undef ACIS_REPORTED

void blendSupportExternalImpl::getEnvelope(QeGeInterval&, QeGeInterval&) const {
  // Both intervals keep the caller's values.
  reported(u"ACIS::blendSupportExternalImpl::getEnvelope");
}

void blendSupportExternalImpl::getClosestPointTo(const QeGePoint3d&, QeGePointOnSurface&,
                                                 const QeGeTolerance&) const {
  reported(u"ACIS::blendSupportExternalImpl::getClosestPointTo");
}

// Works as for the surface of revolution: a copy request is reported, and the support is shared if
// the report returns.
void blendSupportExternalImpl::set(BlendSupport* support, int, bool copy) {
  if (copy) reported(u"ACIS::blendSupportExternalImpl::set");
  m_support = support;
  m_owns = copy;
}

// The one geometric query that reaches the support. The tolerance is not passed on, and with no
// support set the answer is false.
bool blendSupportExternalImpl::project(const QeGePoint3d& p, QeGePoint3d& out, const QeGeTolerance&) const {
  return m_support && m_support->projectPoint(p, out);
}

blendSupportExternalImpl& blendSupportExternalImpl::operator=(const QeIGeExternalSurface& other) {
  const auto* same = sameAdapter<blendSupportExternalImpl>(other, u"ACIS::blendSupportExternalImpl::operator =");
  if (same && same != this) {
    set(same->m_support, 0, same->m_owns);
    // Not part of set, so it has to follow it here.
    m_normalReversed = same->m_normalReversed;
  }
  return *this;
}

// The new adapter points at the same support, so the support must outlive both.
QeIGeExtSurface* blendSupportExternalImpl::copy() const {
  auto* a = new blendSupportExternalImpl;
  a->set(m_support, 0, m_owns);
  a->m_normalReversed = m_normalReversed;
  return a;
}

} // namespace ACIS
