/*
 * Implements circle and arc entities on one shared implementation layout, with angles in radians
 * as the curve parameter. The centre is kept in world coordinates and the angles in the plane of
 * the normal, so geometry moves between the two through planeToWorld and worldToPlane. A transform
 * that would not leave a circle is refused, while a transformed copy falls back to an ellipse. The
 * field lists at the end drive DWG, DXF and release 12 DXF filing, with hooks that convert the
 * centre once the normal is known.
 */
#include "database/entities/curves/QeDbCircle.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeCircArc2d.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

QeRxObjectPtr makeCircle() { return QeRxObjectPtr(QeObjectWithImpl<QeDbCircle, QeDbCircleImpl>::createInstance()); }
QeRxObjectPtr makeArc() { return QeRxObjectPtr(QeObjectWithImpl<QeDbArc, QeDbArcImpl>::createInstance()); }

// Both classes share the implementation's layout.
QeDbCircleImpl* circleOf(const QeDbObject* o) { return static_cast<QeDbCircleImpl*>(o->impl()); }
QeDbArcImpl* arcOf(const QeDbObject* o) { return static_cast<QeDbArcImpl*>(o->impl()); }

// Tolerant test; toPlane uses it to skip the matrix for a normal that is +Z within 1e-10 per
// component.
bool isDefaultNormal(const QeGeVector3d& n) {
  return std::fabs(n.x) <= 1e-10 && std::fabs(n.y) <= 1e-10 && std::fabs(n.z - 1.0) <= 1e-10;
}

QeGePoint3d toPlane(const QeGePoint3d& p, const QeGeVector3d& normal) {
  if (isDefaultNormal(normal)) return p;
  QeGePoint3d q = p;
  q.transformBy(QeGeMatrix3d::worldToPlane(normal));
  return q;
}

// Skips the transform for an exact +Z normal; a normal that is merely close still goes through the
// matrix, unlike in toPlane.
QeGePoint3d toWorld(const QeGePoint3d& p, const QeGeVector3d& normal) {
  if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) return p;
  QeGePoint3d q = p;
  q.transformBy(QeGeMatrix3d::planeToWorld(normal));
  return q;
}

// Brings an angle into [0, 2pi]: 5pi becomes pi, -pi/2 becomes 3pi/2, 2pi becomes 0 and -2pi
// becomes 2pi.
double normalizedAngle(double angle) {
  if (angle < 0.0) return std::fmod(angle, kTwoPi) + kTwoPi;
  if (angle >= kTwoPi) return std::fmod(angle, kTwoPi);
  return angle;
}

// The angle of a vector of the plane from its x axis, in [0, 2pi).
double planeAngle(double dx, double dy) {
  double a = std::atan2(dy, dx);
  // atan2 answers in [-pi, pi], so the lower half plane is lifted by a turn: (0, -1) gives -pi/2,
  // returned as 3pi/2.
  if (a < 0.0) a += kTwoPi;
  return a;
}

void checkNormal(const QeGeVector3d& normal) {
  // The normal setters divide by this length, so a zero vector has to be stopped first; the
  // negated test stops NaN as well.
  if (!(normal.length() > 1e-10)) throw QeError(eQeInvalidInput);
}

// A copy the circle or arc cannot be: an ellipse of the same curve,
// transformed.
int ellipseCopy(const QeDbEntity* source, const QeDbCircleImpl* c, double start, double end,
                const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) {
  QeSmartPtr<QeDbEllipse> ellipse = QeDbEllipse::createObject();
  // The entity part and the extended data go across as a copy would take
  // them, so nothing an application hung on the circle is dropped.
  {
    QeDbCopyFiler filer(source->database());
    source->writeCommonDwgFields(&filer);
    qedbWriteXDataDwg(source, &filer);
    // Reading starts again at the beginning, and must follow the writing order: common fields,
    // then extended data.
    filer.rewind();
    ellipse->readCommonDwgFields(&filer);
    qedbReadXDataDwg(ellipse.get(), &filer);
  }
  QeGeVector3d axis = QeGeVector3d(1.0, 0.0, 0.0);
  axis.transformBy(QeGeMatrix3d::planeToWorld(c->m_normal));
  // The major axis is the plane's own x axis at radius length. With ratio 1.0 the ellipse's
  // parameters then equal the circle's angles, so start and end pass over unchanged.
  axis = axis.normal() * c->m_radius;
  ellipse->set(c->m_center, c->m_normal, axis, 1.0, start, end);
  ellipse->transformBy(matrix);
  copy = ellipse;
  return 0;
}

// The entity's own copy when the matrix suits it, else the ellipse. An error
// while the ellipse is made: the circle answers its code, the arc
// eQeCannotScaleNonUniformly.
int copyOrEllipse(const QeDbEntity* source, const QeDbCircleImpl* c, double start, double end, bool arc,
                  const QeGeMatrix3d& matrix, QeDbEntityPtr& copy);

}  // namespace

// The accessors both classes share through the implementation's layout.
#define QECIRCLE_ACCESSORS(Class)                          \
  QeGePoint3d Class::center() const {                      \
    checkOpenForRead();                                    \
    return circleOf(this)->m_center;                       \
  }                                                        \
  void Class::setCenter(const QeGePoint3d& center) {       \
    checkOpenForWrite();                                   \
    circleOf(this)->m_center = center;                     \
  }                                                        \
  double Class::radius() const {                           \
    checkOpenForRead();                                    \
    return circleOf(this)->m_radius;                       \
  }                                                        \
  void Class::setRadius(double radius) {                   \
    checkOpenForWrite();                                   \
    circleOf(this)->m_radius = radius;                     \
  }                                                        \
  double Class::thickness() const {                        \
    checkOpenForRead();                                    \
    return circleOf(this)->thickness();                    \
  }                                                        \
  void Class::setThickness(double thickness) {             \
    checkOpenForWrite();                                   \
    circleOf(this)->setThickness(thickness);               \
  }                                                        \
  QeGeVector3d Class::normal() const {                     \
    checkOpenForRead();                                    \
    return circleOf(this)->m_normal;                       \
  }                                                        \
  void Class::setNormal(const QeGeVector3d& normal) {      \
    checkOpenForWrite();                                   \
    checkNormal(normal);                                   \
    circleOf(this)->m_normal = normal / normal.length();   \
  }

QEDB_DEFINE_MEMBERS(QeDbCircle, QeDbCurve, u"AcDbCircle", makeCircle)
QEDB_DEFINE_MEMBERS(QeDbArc, QeDbCurve, u"AcDbArc", makeArc)

// ---------------------------------------------------------------------------
// Implementation

QeGePoint3d QeDbCircleImpl::pointAtAngle(double angle) const {
  // Built in the plane, turned to world, then added to the centre, which is already in world
  // coordinates and must not be turned.
  QeGeVector3d v(m_radius * std::cos(angle), m_radius * std::sin(angle), 0.0);
  v.transformBy(QeGeMatrix3d::planeToWorld(m_normal));
  return m_center + v;
}

QeGeVector3d QeDbCircleImpl::derivativeAtAngle(double angle) const {
  // A quarter turn ahead gives the tangent, since cos(a + pi/2) = -sin(a) and sin(a + pi/2) =
  // cos(a). A further quarter turn by the caller gives the second derivative.
  QeGeVector3d v(m_radius * std::cos(angle + kTwoPi / 4.0), m_radius * std::sin(angle + kTwoPi / 4.0), 0.0);
  v.transformBy(QeGeMatrix3d::planeToWorld(m_normal));
  return v;
}

// Tests what the matrix does to the plane's x and y axes, as the curve stays a circle if their
// images are equally long and perpendicular. Doubling x on a +Z circle gives lengths 2 and 1 and
// is refused; doubling z leaves both at 1 and passes.
int QeDbCircleImpl::transformBy(const QeGeMatrix3d& matrix) {
  const QeGeMatrix3d ecs = QeGeMatrix3d::planeToWorld(m_normal);
  QeGeVector3d x(1.0, 0.0, 0.0);
  QeGeVector3d y(0.0, 1.0, 0.0);
  x.transformBy(ecs);
  y.transformBy(ecs);
  x.transformBy(matrix);
  y.transformBy(matrix);
  const double lx = x.length();
  const double ly = y.length();
  // Decided before a member changes, so a refused matrix leaves the curve as it was. The test on
  // ly comes first because the next one divides by it.
  if (!(ly > 0.0) || std::fabs(lx / ly - 1.0) > 1e-10 || std::fabs(x.dotProduct(y)) > 1e-10 * lx * ly)
    return eQeCannotScaleNonUniformly;
  QeDb2dEntityImpl::transformBy(matrix);
  m_center.transformBy(matrix);
  // Both axes have the same scale here, so lx serves as the factor: radius 2 under a scale of 3
  // becomes 6.
  m_radius *= lx;
  return 0;
}

double QeDbArcImpl::endParam() const {
  // Moves the end angle by whole turns to lie at the start or less than one turn after it. Start
  // 3pi/2 and end pi/2 give floor(-0.5) = -1, so the end becomes 5pi/2; equal angles give an empty
  // span.
  return m_endAngle - kTwoPi * std::floor((m_endAngle - m_startAngle) / kTwoPi);
}

int QeDbArcImpl::transformBy(const QeGeMatrix3d& matrix) {
  // The end points are taken now, as the base transform changes the centre and radius they are
  // computed from.
  QeGePoint3d start = pointAtAngle(m_startAngle);
  QeGePoint3d end = pointAtAngle(m_endAngle);
  if (int rc = QeDbCircleImpl::transformBy(matrix)) return rc;
  start.transformBy(matrix);
  end.transformBy(matrix);
  // The new angles are read back from the moved points in the plane of the present normal, whose x
  // axis may point elsewhere than before.
  const QeGePoint3d c = toPlane(m_center, m_normal);
  const QeGePoint3d s = toPlane(start, m_normal);
  const QeGePoint3d e = toPlane(end, m_normal);
  m_startAngle = planeAngle(s.x - c.x, s.y - c.y);
  m_endAngle = planeAngle(e.x - c.x, e.y - c.y);
  QeGeVector3d mx(1.0, 0.0, 0.0), my(0.0, 1.0, 0.0), mz(0.0, 0.0, 1.0);
  mx.transformBy(matrix);
  my.transformBy(matrix);
  mz.transformBy(matrix);
  // A negative determinant means a mirroring matrix, which reverses the direction of travel. With
  // the normal still +Z, negating x takes an arc from 0 to pi/2 to the angles pi and pi/2;
  // swapped, it runs counter-clockwise from pi/2 to pi.
  if (mx.crossProduct(my).dotProduct(mz) < 0.0) std::swap(m_startAngle, m_endAngle);
  return 0;
}

// ---------------------------------------------------------------------------
// Circle

QeDbCircle::QeDbCircle(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbCircle::~QeDbCircle() = default;
QeSmartPtr<QeDbCircle> QeDbCircle::createObject() { return qedbCreateObject<QeDbCircle>(); }

QECIRCLE_ACCESSORS(QeDbCircle)

int QeDbCircle::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = circleImpl()->m_center;
  normal = circleImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbCircle::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(circleImpl()->m_normal);
}

int QeDbCircle::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  const int rc = circleImpl()->transformBy(matrix);
  // Extended data follows the geometry only when that succeeded, so the two stay in step.
  if (rc == 0) transformXData(matrix);
  return rc;
}

int QeDbCircle::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // The full turn is the range for a fallback ellipse; false lets the ellipse's own error code
  // through.
  return copyOrEllipse(this, circleImpl(), 0.0, kTwoPi, false, matrix, copy);
}

bool QeDbCircle::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbCircleImpl* c = circleImpl();
  if (worldDraw->regenType() == 3) worldDraw->subEntityTraits().setFillType(1);
  worldDraw->geometry().circle(c->m_center, c->m_radius, c->m_normal);
  return true;
}

int QeDbCircle::startParamOfCurve(double& param) const {
  checkOpenForRead();
  param = 0.0;
  return 0;
}

int QeDbCircle::endParamOfCurve(double& param) const {
  checkOpenForRead();
  param = kTwoPi;
  return 0;
}

int QeDbCircle::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = circleImpl()->pointAtAngle(0.0);
  return 0;
}

// A full circle ends where it starts.
int QeDbCircle::endPointOfCurve(QeGePoint3d& point) const { return startPointOfCurve(point); }

int QeDbCircle::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  // Takes any angle, since sine and cosine repeat; the arc's version refuses parameters outside
  // its span.
  point = circleImpl()->pointAtAngle(param);
  return 0;
}

int QeDbCircle::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const QeDbCircleImpl* c = circleImpl();
  const QeGePoint3d p = toPlane(point, c->m_normal);
  const QeGePoint3d o = toPlane(c->m_center, c->m_normal);
  if (std::fabs(p.z - o.z) > 1e-10) return eQeInvalidInput;
  const double dx = p.x - o.x;
  const double dy = p.y - o.y;
  // The centre has no direction. Another point of the plane answers the angle of its direction,
  // whether or not it lies on the rim.
  if (std::fabs(dx) <= 1e-10 && std::fabs(dy) <= 1e-10) return eQeInvalidInput;
  param = planeAngle(dx, dy);
  return 0;
}

int QeDbCircle::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  // Arc length is radius times angle, counted from 0: radius 2 at parameter pi gives 2pi.
  distance = circleImpl()->m_radius * param;
  return 0;
}

int QeDbCircle::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  param = distance / circleImpl()->m_radius;
  return 0;
}

int QeDbCircle::firstDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  deriv = circleImpl()->derivativeAtAngle(param);
  return 0;
}

int QeDbCircle::secondDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  // Two quarter turns in sum, so the vector points from the curve to the centre with the radius as
  // its length.
  deriv = circleImpl()->derivativeAtAngle(param + kTwoPi / 4.0);
  return 0;
}

int QeDbCircle::enclosedArea(double& area) const {
  checkOpenForRead();
  const double r = circleImpl()->m_radius;
  area = r * (kTwoPi / 2.0) * r;
  return 0;
}

// ---------------------------------------------------------------------------
// Arc

QeDbArc::QeDbArc(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbArc::~QeDbArc() = default;
QeSmartPtr<QeDbArc> QeDbArc::createObject() { return qedbCreateObject<QeDbArc>(); }

QECIRCLE_ACCESSORS(QeDbArc)

double QeDbArc::startAngle() const {
  checkOpenForRead();
  return arcImpl()->m_startAngle;
}
double QeDbArc::endAngle() const {
  checkOpenForRead();
  return arcImpl()->m_endAngle;
}
void QeDbArc::setStartAngle(double angle) {
  checkOpenForWrite();
  // Each end is wrapped on its own, so the end angle may be smaller than the start angle;
  // QeDbArcImpl::endParam() puts them in order.
  arcImpl()->m_startAngle = normalizedAngle(angle);
}
void QeDbArc::setEndAngle(double angle) {
  checkOpenForWrite();
  arcImpl()->m_endAngle = normalizedAngle(angle);
}

int QeDbArc::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = arcImpl()->m_center;
  normal = arcImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbArc::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(arcImpl()->m_normal);
}

int QeDbArc::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  const int rc = arcImpl()->transformBy(matrix);
  if (rc == 0) transformXData(matrix);
  return rc;
}

int QeDbArc::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // Passes the arc's own span; true turns an error from the ellipse into
  // eQeCannotScaleNonUniformly.
  return copyOrEllipse(this, arcImpl(), arcImpl()->m_startAngle, arcImpl()->m_endAngle, true, matrix, copy);
}

bool QeDbArc::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbArcImpl* a = arcImpl();
  // The draw call takes the start as a world direction, hence a unit vector turned out of the
  // plane.
  QeGeVector3d start(std::cos(a->m_startAngle), std::sin(a->m_startAngle), 0.0);
  start.transformBy(QeGeMatrix3d::planeToWorld(a->m_normal));
  double sweep = a->m_endAngle - a->m_startAngle;
  // An arc across angle 0 has its end below its start: 3pi/2 to pi/2 gives -pi, lifted to a sweep
  // of pi.
  if (sweep < 0.0) sweep += kTwoPi;
  sweep = std::min(sweep, kTwoPi);
  worldDraw->geometry().circularArc(a->m_center, a->m_radius, a->m_normal, start, sweep, 0);
  return true;
}

int QeDbArc::startParamOfCurve(double& param) const {
  checkOpenForRead();
  param = arcImpl()->m_startAngle;
  return 0;
}

int QeDbArc::endParamOfCurve(double& param) const {
  checkOpenForRead();
  param = arcImpl()->endParam();
  return 0;
}

int QeDbArc::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = arcImpl()->pointAtAngle(arcImpl()->m_startAngle);
  return 0;
}

int QeDbArc::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  // The raw end angle will do, as whole turns do not move the point.
  point = arcImpl()->pointAtAngle(arcImpl()->m_endAngle);
  return 0;
}

namespace {
// Parameters are not wrapped first: with a span from 3pi/2 to 5pi/2, pi/2 counts as outside
// although 5pi/2 is the same point. The tolerance admits small rounding at both ends.
bool outsideArc(const QeDbArcImpl* a, double t) {
  return t < a->m_startAngle - 1e-10 || t > a->endParam() + 1e-10;
}
}  // namespace

int QeDbArc::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  if (outsideArc(arcImpl(), param)) return eQeInvalidInput;
  point = arcImpl()->pointAtAngle(param);
  return 0;
}

int QeDbArc::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const QeDbArcImpl* a = arcImpl();
  const QeGeVector3d v = point - a->m_center;
  if (v.isZeroLength()) return eQeInvalidInput;
  QeGeVector3d x(1.0, 0.0, 0.0);
  x.transformBy(QeGeMatrix3d::planeToWorld(a->m_normal));
  // The normal crossed with x completes the plane's axes, so the point can be measured by dot
  // products without moving it into the plane.
  const QeGeVector3d y = a->m_normal.crossProduct(x);
  double angle = std::atan2(v.dotProduct(y), v.dotProduct(x));
  param = angle;
  const double s = a->m_startAngle;
  const double e = a->endParam();
  // atan2 knows nothing of the span, so the angle is moved by whole turns toward it. For 3pi/2 to
  // 5pi/2 and a point at pi/4, fmod leaves pi/4 and the added turn gives 9pi/4, inside.
  if (angle < s - 1e-10) {
    angle = std::fmod(angle - s, kTwoPi) + s;
    if (angle < s - 1e-10) angle += kTwoPi;
  } else if (angle > e + 1e-10) {
    angle = std::fmod(angle - e, kTwoPi) + e;
    if (angle > e + 1e-10) angle -= kTwoPi;
  }
  param = angle;
  // What whole turns could not bring into the span is off the arc: with 0 to pi/2, a point at pi
  // becomes -pi and is refused. param is already written by then.
  if (angle < s - 1e-10 || angle > e + 1e-10) return eQeInvalidInput;
  // Removes the excess the tolerance let in, so param lies within the span.
  param = std::clamp(angle, s, e);
  const QeGeTolerance tol(1.5e-8, 1.5e-8);
  // The angle says nothing about distance or height, so the point is computed back and compared;
  // this refuses points off the rim or off the plane.
  if (!a->pointAtAngle(param).isEqualTo(point, tol)) return eQeInvalidInput;
  return 0;
}

int QeDbArc::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  const QeDbArcImpl* a = arcImpl();
  if (outsideArc(a, param)) return eQeInvalidInput;
  distance = (param - a->m_startAngle) * a->m_radius;
  return 0;
}

int QeDbArc::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  const QeDbArcImpl* a = arcImpl();
  if (distance < -1e-10) return eQeInvalidInput;
  param = distance / a->m_radius + a->m_startAngle;
  return param > a->endParam() + 1e-10 ? eQeInvalidInput : 0;
}

int QeDbArc::firstDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  if (outsideArc(arcImpl(), param)) return eQeInvalidInput;
  deriv = arcImpl()->derivativeAtAngle(param);
  return 0;
}

int QeDbArc::secondDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  if (outsideArc(arcImpl(), param)) return eQeInvalidInput;
  deriv = arcImpl()->derivativeAtAngle(param + kTwoPi / 4.0);
  return 0;
}

int QeDbArc::enclosedArea(double& area) const {
  checkOpenForRead();
  const QeDbArcImpl* a = arcImpl();
  if (std::fabs(a->m_radius) <= 1e-10) {
    area = 0.0;
    return 0;
  }
  // Area does not depend on position or plane, so a 2D arc about the origin stands for the real
  // one.
  const QeGeCircArc2d arc(QeGePoint2d(0.0, 0.0), a->m_radius, a->m_startAngle, a->m_endAngle);
  QeGeInterval interval;
  arc.getInterval(interval);
  double value = 0.0;
  if (!arc.area(interval.lowerBound(), interval.upperBound(), value, QeGeTolerance(1e-12, 1e-12)))
    return eQeNotApplicable;
  area = value;
  return 0;
}

namespace {
int copyOrEllipse(const QeDbEntity* source, const QeDbCircleImpl* c, double start, double end, bool arc,
                  const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) {
  QeDbEntityPtr made;
  int rc = eQeCannotScaleNonUniformly;
  try {
    // The qualified call picks the base class version; a virtual call would come back through the
    // override to this function.
    rc = source->QeDbEntity::transformedCopyImpl(matrix, made);
  } catch (const QeError&) {
    rc = eQeCannotScaleNonUniformly;
  }
  if (rc == 0 && made) {
    copy = made;
    return 0;
  }
  try {
    return ellipseCopy(source, c, start, end, matrix, copy);
  } catch (const QeError& error) {
    return arc ? static_cast<int>(eQeCannotScaleNonUniformly) : error.code();
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Field lists

namespace {

// The circle's steps serve the arc too: members through the shared layout.
#define QECI_MEMBER(member) \
  qefw::ref([](const QeDbObject* o, int) { return &circleOf(o)->member; })
#define QEAR_MEMBER(member) QEFW_MEMBER(QeDbArc, arcImpl, member)

// The centre is in world coordinates in memory and in the plane's in files:
// read as the plane's, made world once the normal is known (the finishing
// step); written in the plane of the circle filed.
struct PlaneCenter {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "centre in its plane";
  // Needs the object's normal. When writing it is in place, but when reading DWG the centre
  // arrives before it, so the conversion waits for kNormalCheckHook.
  static QeGePoint3d inPlane(const QeGePoint3d& center, const QeDbFieldWalk& w) {
    return toPlane(center, circleOf(w.object)->m_normal);
  }
  static void dwgIn(QeGePoint3d& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c = f->rdPoint3d(); }
  static void dwgOut(const QeGePoint3d& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrPoint3d(inPlane(c, w));
  }
  static void dxfIn(QeGePoint3d& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { c = f->rdPoint3d(); }
  static void dxfOut(const QeGePoint3d& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrPoint3d(s.dxf, inPlane(c, w));
  }
};

// A radius: a negative one in a drawing file cannot make a curve and is
// read as 0; DXF keeps what it reads.
struct Radius {
  using Member = double;
  static constexpr const char* kName = "radius";
  static void dwgIn(double& r, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const double read = f->rdDouble();
    r = read < 0.0 ? 0.0 : read;
  }
  static void dwgOut(const double& r, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrDouble(r); }
  static void dxfIn(double& r, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { r = f->rdDouble(); }
  static void dxfOut(const double& r, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrDouble(s.dxf, r, s.precision);
  }
};

// Clears what an earlier read may have gathered, as kNormalCheckHook relies on elevationGiven.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    walk.loose = QeDbFieldLooseCoordinates();
                                  }};

// Closes the reading for DWG and DXF. The normal is normalized first because toWorld depends on
// it, and the centre is converted once here; a second conversion would move it again when the
// normal is not +Z.
const QeDbFieldHook kNormalCheckHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
      QeDbCircleImpl* c = circleOf(o);
      qedbNormalizeInPlace(c->m_normal, nullptr, o);
      c->m_center = toWorld(c->m_center, c->m_normal);
    },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      QeDbCircleImpl* c = circleOf(o);
      // The elevation is the plane's z, so it has to be in place before the conversion to world.
      if (walk.loose.elevationGiven) c->m_center.z = walk.loose.elevation;
      qedbNormalizeInPlace(c->m_normal, f->auditInfo(), o);
      c->m_center = toWorld(c->m_center, c->m_normal);
    }};

QeGePoint3d* centerOf(QeDbObject* o) { return &circleOf(o)->m_center; }

// A release 12 read starts from a zero centre, so a coordinate that the file omits is 0 and not a
// left-over value.
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    circleOf(o)->m_center = QeGePoint3d();
                                    qedbsimple::resetR12Walk(walk);
                                  }};

const QeDbFieldHook kR12FinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
                                     QeDbCircleImpl* c = circleOf(o);
                                     QeGeVector3d normal;
                                     // A normal found in the file is stored before the centre is
                                     // converted, since the conversion uses it.
                                     if (qedbsimple::r12Normal(walk, f, o, normal)) c->m_normal = normal;
                                     double elevation = 0.0;
                                     // An elevation fills in z only for a centre given without
                                     // one; a z in the file wins.
                                     if (qedbsimple::r12Elevation(walk, elevation) && !qedbsimple::r12ZGiven(walk, 0))
                                       c->m_center.z = elevation;
                                     c->m_center = toWorld(c->m_center, c->m_normal);
                                   }};

// Release 12 writes the centre (2D before AC1005), the radius, the angles
// of an arc and the normal.
void writeR12Body(const QeDbObject* o, QeDbDxfFiler* f, bool arc) {
  const QeDbCircleImpl* c = circleOf(o);
  const QeGePoint3d center = toPlane(c->m_center, c->m_normal);
  if (f->dwgVersion() < QeDbVersion::kAC1005)
    f->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d(center.x, center.y));
  else
    f->wrPoint3d(qedxfcode::kFirstPoint, center);
  f->wrDouble(qedxfcode::kHeight, c->m_radius, 16);
  // arcOf is valid for an arc object alone, so the flag must match the object's class.
  if (arc) {
    f->wrAngle(50, arcOf(o)->m_startAngle);
    f->wrAngle(51, arcOf(o)->m_endAngle);
  }
  // The normal goes out after AC1004 when it differs from the default, or when the filer asks for
  // default values too.
  if (f->dwgVersion() > QeDbVersion::kAC1004 && (!qedbsimple::isDefaultNormal(c->m_normal) || f->includesDefaultValues()))
    f->wrVector3d(qedxfcode::kNormal, c->m_normal, 16);
}

const QeDbFieldHook kR12CircleOutHook{nullptr, nullptr, nullptr,
                                      [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                        writeR12Body(o, f, false);
                                      }};
const QeDbFieldHook kR12ArcOutHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     writeR12Body(o, f, true);
                                   }};

constexpr std::uint8_t kR12 = kQeDbFieldR12;
constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;

// DWG order; DXF writes the thickness first, release 12 the centre, radius
// and normal through one hook and reads them group by group.
const QeDbDescribedFields& circleFields() {
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  // Order matters: start steps stand ahead of the values and finish steps after them, as the
  // finishing hooks need the centre and normal already read. Release 12 writes the radius through
  // its hook, so the separate radius step is read-only to keep it from being written twice.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbCircle"),
      qefw::only(kQeDbFieldDxf, qefw::start("elevation", kDxfStartHook)),
      qefw::only(kR12, qefw::start("zero centre", kR12StartHook)),
      qefw::only(kDwgDxf, qefw::value<PlaneCenter>("centre", c::kFirstPoint, QECI_MEMBER(m_center))),
      // The elevation of a centre without its z: only a bag (an object's own
      // groups in memory) carries it; in a file it is no group of the subclass.
      qefw::only(kQeDbFieldDxf, qefw::in(qefwband::kBag, qefw::gathered<qefwkind::LooseElevation>("elevation", c::kElevation))),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value<Radius>("radius", c::kHeight, QECI_MEMBER(m_radius)))),
      qefw::dxfBefore("centre", qefw::value<qefwkind::Bt>("thickness", c::kThickness, QECI_MEMBER(m_thickness),
                                                          W::kNotDefault)),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value<qefwkind::Be>("normal", c::kNormal, QECI_MEMBER(m_normal),
                                                                           W::kNotDefaultOrBag, 0.0, 0.0, 1.0))),
      qefw::only(kDwgDxf, qefw::finish("normal check, centre to world", kNormalCheckHook)),
      qefw::only(kR12, qefw::hook("centre, radius and normal", kR12CircleOutHook)),
      QESIMPLE_R12_ONLY_POINT(&centerOf, 0),
      QESIMPLE_R12_ONLY_ELEVATION_NORMAL,
      qefw::only(kR12, qefw::readOnly(qefw::value<Radius>("radius", c::kHeight, QECI_MEMBER(m_radius)))),
      qefw::only(kR12, qefw::finish("elevation and normal", kR12FinishHook)),
  };
  // Static like the entries and built on the first call, so the returned reference stays valid and
  // arcFields can include the list.
  static const QeDbDescribedFields fields(
      {"AcDbCircle", "CIRCLE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

// The circle's steps, then the angles; release 12 writes the arc through
// one hook.
const QeDbDescribedFields& arcFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  // Reuses the circle's list for DWG and DXF. Release 12 needs its own steps, because its hook
  // writes the angles between the radius and the normal; the radius and angle steps beside it are
  // read-only, while the thickness, which the hook does not write, is a full step.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kDwgDxf, qefw::part(circleFields())),
      qefw::only(kR12, qefw::start("zero centre", kR12StartHook)),
      qefw::only(kR12, qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QEAR_MEMBER(m_thickness),
                                   W::kNotDefault)),
      qefw::only(kR12, qefw::hook("centre, radius, angles and normal", kR12ArcOutHook)),
      QESIMPLE_R12_ONLY_POINT(&centerOf, 0),
      QESIMPLE_R12_ONLY_ELEVATION_NORMAL,
      qefw::only(kR12, qefw::readOnly(qefw::value("radius", T::kDouble, K::kNone, c::kHeight, QEAR_MEMBER(m_radius)))),
      qefw::subclass(u"AcDbArc"),
      qefw::only(kDwgDxf, qefw::value("start angle", T::kAngle, K::kBD, c::kRotation, QEAR_MEMBER(m_startAngle))),
      qefw::only(kDwgDxf, qefw::value("end angle", T::kAngle, K::kBD, c::kOblique, QEAR_MEMBER(m_endAngle))),
      qefw::only(kR12, qefw::readOnly(qefw::value("start angle", T::kAngle, K::kNone, c::kRotation,
                                                  QEAR_MEMBER(m_startAngle)))),
      qefw::only(kR12, qefw::readOnly(qefw::value("end angle", T::kAngle, K::kNone, c::kOblique,
                                                  QEAR_MEMBER(m_endAngle)))),
      qefw::only(kR12, qefw::finish("elevation and normal", kR12FinishHook)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbArc", "ARC", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbDescribedFields& qedbCircleFields() { return circleFields(); }
const QeDbDescribedFields& qedbArcFields() { return arcFields(); }

#undef QECI_MEMBER
#undef QEAR_MEMBER

