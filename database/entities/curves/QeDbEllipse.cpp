/*
 * Implements ellipses and elliptical arcs on a centre, a major axis vector whose length is the
 * major radius, a unit normal, a radius ratio and a parameter range. The minor axis is derived
 * from these whenever it is needed. Callers set and read angles, while storage, curve queries and
 * filing use the ellipse parameter, so two conversion functions sit between them. Transforms,
 * lengths and drawing go through a temporary geometry arc built from the stored values. Reading
 * runs check hooks after the fields, which refuse bad data on a plain load and leave some of it to
 * the audit on a recover.
 */
#include "database/entities/curves/QeDbEllipse.h"
#include "database/core/QeDbLoadWarning.h"

#include <cmath>
#include <cstdio>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbText.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeInterval.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kMinRatio = 1e-6;
// Slightly above 1, so a ratio that rounding pushed past a circle still passes: 1.00000000005 is
// accepted, 1.001 is not.
constexpr double kMaxRatio = 1.0000000001;

QeRxObjectPtr makeEllipse() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbEllipse, QeDbEllipseImpl>::createInstance());
}

// An unchecked cast: the caller must know that the object is an ellipse.
QeDbEllipseImpl* ellipseOf(const QeDbObject* o) { return static_cast<const QeDbEllipse*>(o)->ellipseImpl(); }

// NaN is in no range.
bool ratioInRange(double ratio) { return ratio >= kMinRatio && ratio <= kMaxRatio; }

// Shifts p by whole turns to the value closest to a. With p = -3 and a = 4 the gap is 7, which
// rounds to one turn, giving about 3.283.
double nearestEquivalentAngle(double p, double a) {
  if (std::fabs(a - p) < kPi) return p;
  return p + kTwoPi * std::floor((a - p) / kTwoPi + 0.5);
}

// The parameters of an arc whose end is raised by whole turns to reach the
// start (equal values give no sweep).
void storeParams(QeDbEllipseImpl* e, double start, double end) {
  while (end < start) end += kTwoPi;
  // Start 5 and end 1 are stored as 5 and about 7.283.
  e->m_startParam = start;
  e->m_endParam = end;
}

}  // namespace

// The parameter t gives the point (R cos t, r sin t), whose true angle is atan2(k sin t, cos t).
// For k = 0.5, t = pi/4 becomes about 0.464. The result stays on the same turn as t, so pi/4 + 2pi
// becomes about 6.747 and not 0.464.
double qedbEllipseParamToAngle(double t, double k) {
  // The ends of a full ellipse are returned exactly, so rounding in the trigonometry cannot spoil
  // a sweep of one whole turn.
  if (std::fabs(t) <= 1e-10) return 0.0;
  if (std::fabs(t - kTwoPi) <= 1e-10) return kTwoPi;
  return nearestEquivalentAngle(std::atan2(k * std::sin(t), std::cos(t)), t);
}

// The inverse: the ratio moves to the cosine, so for k = 0.5 an angle of about 0.464 gives pi/4
// back.
double qedbEllipseAngleToParam(double a, double k) {
  if (std::fabs(a) <= 1e-10) return 0.0;
  if (std::fabs(a - kTwoPi) <= 1e-10) return kTwoPi;
  return nearestEquivalentAngle(std::atan2(std::sin(a), k * std::cos(a)), a);
}

QEDB_DEFINE_MEMBERS(QeDbEllipse, QeDbCurve, u"AcDbEllipse", makeEllipse)

// ---------------------------------------------------------------------------
// Implementation

QeGeVector3d QeDbEllipseImpl::unitMajor() const {
  const double r = majorRadius();
  // A zero axis has no direction, so the x axis stands in and the division is avoided.
  return r > 0.0 ? m_majorAxis / r : QeGeVector3d(1.0, 0.0, 0.0);
}

QeGeVector3d QeDbEllipseImpl::unitMinor() const {
  // Normal cross major makes the frame right-handed: normal z and major x give minor y, and
  // growing parameters run counter-clockwise about the normal. A normal parallel to the axis gives
  // no product, hence the fallback.
  QeGeVector3d v = m_normal.crossProduct(unitMajor());
  const double l = v.length();
  return l > 0.0 ? v / l : QeGeVector3d(0.0, 1.0, 0.0);
}

// t is the ellipse parameter, not the geometric angle; the two agree at multiples of pi/2, or
// everywhere when the ratio is 1.
QeGePoint3d QeDbEllipseImpl::pointAt(double t) const {
  return m_center + unitMajor() * (majorRadius() * std::cos(t)) + unitMinor() * (minorRadius() * std::sin(t));
}

// A fresh value on each call. Changing it leaves the entity alone until setFromArc copies it back.
QeGeEllipArc3d QeDbEllipseImpl::arc() const {
  return QeGeEllipArc3d(m_center, unitMajor(), unitMinor(), majorRadius(), minorRadius(), m_startParam, m_endParam);
}

void QeDbEllipseImpl::setFromArc(const QeGeEllipArc3d& a) {
  m_center = a.center();
  const double major = a.majorRadius();
  m_majorAxis = a.majorAxis() * major;
  m_normal = a.normal();
  // A vanished major radius gives ratio 0, which ratioInRange refuses.
  m_ratio = major > 0.0 ? a.minorRadius() / major : 0.0;
  m_startParam = a.startAng();
  m_endParam = a.endAng();
}

// Faults without a sensible repair erase the ellipse, while a bad ratio is replaced. The entity's
// own audit runs first, even when no audit information is given.
void QeDbEllipseImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0) return;
  const bool fixing = auditInfo->isFixing();
  auto report = [&](const QeString& value, const QeString& validation) {
    auditInfo->printErrorForObject(self.get(), value, validation, QeString(u"Removed"));
    // Every problem counts as found, but as fixed only in a fixing run.
    auditInfo->addErrorsFound(1);
    if (fixing) auditInfo->addErrorsFixed(1);
  };
  auto eraseSelf = [&] {
    QeDbObjectPtr writable;
    if (objectId().openObject(writable, QeDb::kForWrite, true) == 0) writable->erase();
  };
  // Written as a negation so that NaN is caught too. Nothing further is checked, since ratio and
  // parameters mean nothing without an axis.
  if (!(majorRadius() > 0.0)) {
    report(QeString(u"Zero radius is invalid"), QeString(u"Not >0"));
    if (fixing) eraseSelf();
    return;
  }
  if (!ratioInRange(m_ratio)) {
    char text[64];
    std::snprintf(text, sizeof text, "Ratio %f", m_ratio);
    char range[64];
    // The reported range reads 1e-06..1, although the test itself tolerates a hair above 1.
    std::snprintf(range, sizeof range, "Not %g..%g", static_cast<double>(static_cast<float>(kMinRatio)), 1.0);
    report(QeString::fromUtf8(text), QeString::fromUtf8(range));
    // Makes it a circle of the major radius. The check of the parameters still follows.
    if (fixing) m_ratio = 1.0;
  }
  // A full ellipse differs by 2pi and passes. Equal parameters are not read as a full turn here,
  // unlike equal angles given to set.
  if (std::fabs(m_endParam - m_startParam) < 1e-6) {
    char text[128];
    std::snprintf(text, sizeof text, "Start angle (%f) and end angle are equal (degenerate geometry)", m_startParam);
    report(QeString::fromUtf8(text), QeString(u"Invalid"));
    if (fixing) eraseSelf();
  }
}

// ---------------------------------------------------------------------------
// Ellipse

QeDbEllipse::QeDbEllipse(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbEllipse::~QeDbEllipse() = default;
QeSmartPtr<QeDbEllipse> QeDbEllipse::createObject() { return qedbCreateObject<QeDbEllipse>(); }

QeGePoint3d QeDbEllipse::center() const {
  checkOpenForRead();
  return ellipseImpl()->m_center;
}
QeGeVector3d QeDbEllipse::majorAxis() const {
  checkOpenForRead();
  return ellipseImpl()->m_majorAxis;
}
QeGeVector3d QeDbEllipse::minorAxis() const {
  checkOpenForRead();
  // The stored ratio scales a unit direction, so the result has the length of the minor radius.
  return ellipseImpl()->unitMinor() * ellipseImpl()->minorRadius();
}
QeGeVector3d QeDbEllipse::normal() const {
  checkOpenForRead();
  return ellipseImpl()->m_normal;
}
double QeDbEllipse::radiusRatio() const {
  checkOpenForRead();
  return ellipseImpl()->m_ratio;
}

// Converts the stored parameter, then lifts a negative angle by whole turns. An angle above 2pi is
// not reduced.
double QeDbEllipse::startAngle() const {
  checkOpenForRead();
  double a = qedbEllipseParamToAngle(ellipseImpl()->m_startParam, ellipseImpl()->m_ratio);
  while (a < 0.0) a += kTwoPi;
  return a;
}

double QeDbEllipse::endAngle() const {
  // The end is measured from the lifted start. Parameters -pi/2 and pi/2 give a start of 3pi/2 and
  // therefore an end of 5pi/2, which keeps the sweep.
  const double start = startAngle();
  double a = qedbEllipseParamToAngle(ellipseImpl()->m_endParam, ellipseImpl()->m_ratio);
  while (a < start) a += kTwoPi;
  return a;
}

void QeDbEllipse::set(const QeGePoint3d& center, const QeGeVector3d& unitNormal, const QeGeVector3d& majorAxis,
                      double radiusRatio, double startAngle, double endAngle) {
  // All arguments are tested before the object is opened for writing, so a refused call changes
  // nothing. The squared limit means vectors shorter than 1e-6.
  if (!ratioInRange(radiusRatio) || unitNormal.lengthSqrd() < 1e-12 || majorAxis.lengthSqrd() < 1e-12)
    throw QeError(eQeInvalidInput);
  // Both vectors are normalized first, so the limit applies to the cosine of the angle between
  // them and not to their lengths.
  if (std::fabs(unitNormal.normal().dotProduct(majorAxis.normal())) > 1e-6) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  // Equal angles mean the whole ellipse: 1 and 1 become 0 and 2pi. Angles 1 and 1 + 2pi are left
  // alone and give a full turn starting at 1.
  if (std::fabs(endAngle - startAngle) < 1e-7) {
    startAngle = 0.0;
    endAngle = kTwoPi;
  }
  QeDbEllipseImpl* e = ellipseImpl();
  e->m_center = center;
  // Kept at full length because it carries the major radius; the normal alone is made unit.
  e->m_majorAxis = majorAxis;
  e->m_normal = unitNormal.normal();
  e->m_ratio = radiusRatio;
  storeParams(e, qedbEllipseAngleToParam(startAngle, radiusRatio), qedbEllipseAngleToParam(endAngle, radiusRatio));
}

int QeDbEllipse::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = ellipseImpl()->m_center;
  normal = ellipseImpl()->m_normal;
  return 0;
}

int QeDbEllipse::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbEllipseImpl* e = ellipseImpl();
  QeGeVector3d major = e->m_majorAxis;
  QeGeVector3d minor = e->unitMinor() * e->minorRadius();
  major.transformBy(matrix);
  minor.transformBy(matrix);
  // A matrix that flattens both axes leaves no ellipse. The test uses copies, so the entity is
  // still unchanged when this throws.
  if (major.isZeroLength() && minor.isZeroLength()) throw QeError(eQeInvalidInput);
  QeGeEllipArc3d arc = e->arc();
  arc.transformBy(matrix);
  int status = 0;
  // Uneven scaling or shear can leave the two axes no longer perpendicular, or the minor one
  // longer. Radii 2 and 1 with the minor direction scaled by 3 would otherwise give a ratio of
  // 1.5, which is out of range.
  arc.toPrincipalAxes(QeGeTolerance(1e-6, 1e-6), status);
  e->setFromArc(arc);
  transformXData(matrix);
  return 0;
}

bool QeDbEllipse::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  worldDraw->geometry().ellipArc(ellipseImpl()->arc(), nullptr, 0);
  return true;
}

bool QeDbEllipse::isClosed() const {
  checkOpenForRead();
  // Tests the sweep and not the end points, so a range of two turns is not closed even though its
  // ends meet.
  return std::fabs(ellipseImpl()->m_endParam - ellipseImpl()->m_startParam - kTwoPi) <= 1e-10;
}

int QeDbEllipse::startParamOfCurve(double& param) const {
  checkOpenForRead();
  param = ellipseImpl()->m_startParam;
  return 0;
}

int QeDbEllipse::endParamOfCurve(double& param) const {
  checkOpenForRead();
  param = ellipseImpl()->m_endParam;
  return 0;
}

int QeDbEllipse::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = ellipseImpl()->pointAt(ellipseImpl()->m_startParam);
  return 0;
}

int QeDbEllipse::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = ellipseImpl()->pointAt(ellipseImpl()->m_endParam);
  return 0;
}

int QeDbEllipse::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  // No range check: a parameter outside the arc gives a point on the full ellipse.
  point = ellipseImpl()->pointAt(param);
  return 0;
}

int QeDbEllipse::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const QeDbEllipseImpl* e = ellipseImpl();
  // The parameter of the point's projection on the plane.
  const QeGeVector3d v = point - e->m_center;
  const double R = e->majorRadius();
  const double r = e->minorRadius();
  // Both radii are divisors below.
  if (!(R > 0.0) || !(r > 0.0)) return eQeInvalidInput;
  // Dividing by the radii turns the ellipse into a unit circle, so atan2 yields the parameter
  // directly. With radii 2 and 1, the point (1.414, 0.707) gives pi/4.
  double t = std::atan2(v.dotProduct(e->unitMinor()) / r, v.dotProduct(e->unitMajor()) / R);
  const double s = e->m_startParam;
  const double en = e->m_endParam;
  while (t < s - 1e-10) t += kTwoPi;
  while (t > en + 1e-10 && t - kTwoPi >= s - 1e-10) t -= kTwoPi;
  // No whole turn brought the parameter into the range, so the point faces the gap of the arc.
  if (t < s - 1e-10 || t > en + 1e-10) return eQeInvalidInput;
  // So far only the direction has matched. Rebuilding the point refuses those off the curve or off
  // its plane, and param is written only after this.
  if (!e->pointAt(t).isEqualTo(point)) return eQeInvalidInput;
  param = t;
  return 0;
}

int QeDbEllipse::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  const QeDbEllipseImpl* e = ellipseImpl();
  // Parameters outside the range are clamped instead of refused: before the start the distance is
  // 0, past the end it is the full length.
  const double t = std::fmin(std::fmax(param, e->m_startParam), e->m_endParam);
  distance = t > e->m_startParam ? e->arc().length(e->m_startParam, t) : 0.0;
  return 0;
}

int QeDbEllipse::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  // The geometry library reports a bad length by throwing, while curve queries answer with codes,
  // so the error is converted here.
  try {
    param = ellipseImpl()->arc().paramAtLength(ellipseImpl()->m_startParam, distance);
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

int QeDbEllipse::firstDerivative(double t, QeGeVector3d& deriv) const {
  checkOpenForRead();
  const QeDbEllipseImpl* e = ellipseImpl();
  // The derivative by the parameter, not a unit tangent: at t = 0 it is the minor radius along the
  // minor axis.
  deriv = e->unitMajor() * (-e->majorRadius() * std::sin(t)) + e->unitMinor() * (e->minorRadius() * std::cos(t));
  return 0;
}

int QeDbEllipse::secondDerivative(double t, QeGeVector3d& deriv) const {
  checkOpenForRead();
  const QeDbEllipseImpl* e = ellipseImpl();
  // Equals the centre minus the point at t, so it points at the centre.
  deriv = e->unitMajor() * (-e->majorRadius() * std::cos(t)) + e->unitMinor() * (-e->minorRadius() * std::sin(t));
  return 0;
}

int QeDbEllipse::enclosedArea(double& area) const {
  checkOpenForRead();
  const QeDbEllipseImpl* e = ellipseImpl();
  const double R = e->majorRadius();
  const double r = e->minorRadius();
  if (isClosed()) {
    area = r * kPi * R;
    return 0;
  }
  const double theta = e->m_endParam - e->m_startParam;
  // Beyond one turn the arc and its chord no longer bound a single region.
  if (theta > kTwoPi) return eQeNotApplicable;
  // The region between the arc and its chord, a circular segment stretched by the two radii. Radii
  // 2 and 1 with a sweep of pi give pi, half of the full area 2pi.
  area = r * R * (theta - std::sin(theta)) / 2.0;
  return 0;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEEL_MEMBER(member) QEFW_MEMBER(QeDbEllipse, ellipseImpl, member)

// A recover reads the ellipse with the audit's information: the audit then
// repairs what a plain load cannot keep.
QeAuditInfo* recoverAudit(QeDbDwgFiler* f) {
  // Copies and other filing that is not from a file get no audit, so the hook treats them like a
  // plain load.
  if (f->filerType() != QeDbFilerType::kFile) return nullptr;
  const QeDbFilerController* controller = f->controller();
  return controller ? controller->auditInfo() : nullptr;
}

// A normal the major axis leans on is turned about it until perpendicular
// (the axis is what the radii and parameters are measured along).
void adjustNormalToMajorAxis(QeDbObject* o, QeAuditInfo* audit) {
  QeDbEllipseImpl* e = ellipseOf(o);
  const QeGeVector3d major = e->unitMajor();
  if (e->m_normal.isPerpendicularTo(major)) return;
  char text[128];
  std::snprintf(text, sizeof text, "Normal direction (%g %g %g)", e->m_normal.x, e->m_normal.y, e->m_normal.z);
  audit->printErrorForObject(o, QeString::fromUtf8(text), QeString(u"Must be perpendicular to Major Axis"),
                             QeString(u"Adjusted"));
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
  // Removes the part of the normal that lies along the axis. For normal (0.6, 0, 0.8) and axis x
  // this leaves (0, 0, 0.8), which is then made unit.
  QeGeVector3d normal = major.crossProduct(e->m_normal.crossProduct(major));
  // A normal along the axis leaves nothing after the projection, so any perpendicular is taken.
  if (normal.lengthSqrd() < 1e-24) normal = major.perpVector();
  e->m_normal = normal / normal.length();
}

// Without an audit, a ratio no ellipse can have fails the read: from DWG
// the object is erased first (the load's warnings say so). With an audit it
// is kept for the audit to repair. An axis of no length cannot be read.
const QeDbFieldHook kCheckHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbEllipseImpl* e = ellipseOf(o);
      QeAuditInfo* audit = recoverAudit(f);
      if (!audit && !ratioInRange(e->m_ratio)) {
        // The object may not belong to a database yet while it is being read; the filer's database
        // serves then.
        QeDbDatabase* db = o->database() ? o->database() : f->database();
        qedbLoadWarning(db ? db->appServices() : nullptr, eQeObjectImproperlyRead, o->objectId(),
                        QeDbWarningLoss::kMayLoseObjects);
        o->impl()->setErasedFlag(true);
        throw QeError(eQeObjectImproperlyRead);
      }
      // Applies with an audit as well, and comes before the adjustment because that needs a real
      // axis direction.
      if (!(e->majorRadius() > 0.0)) throw QeError(eQeInvalidInput);
      if (audit) adjustNormalToMajorAxis(o, audit);
    },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeDbEllipseImpl* e = ellipseOf(o);
      QeAuditInfo* audit = f->auditInfo();
      // Comes first so that the perpendicular test works on a unit normal.
      qedbNormalizeInPlace(e->m_normal, audit, o);
      if (!audit && !ratioInRange(e->m_ratio)) throw QeError(eQeInvalidInput);
      if (!(e->majorRadius() > 0.0)) throw QeError(eQeInvalidInput);
      if (audit) adjustNormalToMajorAxis(o, audit);
    }};

// Clears the values before the groups are read, so that omissions show. A missing ratio or major
// axis stays zero and fails the final check, while a missing normal means the z axis.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    QeDbEllipseImpl* e = ellipseOf(o);
                                    e->m_center = QeGePoint3d();
                                    e->m_majorAxis = QeGeVector3d(0.0, 0.0, 0.0);
                                    e->m_normal = QeGeVector3d(0.0, 0.0, 1.0);
                                    e->m_ratio = 0.0;
                                    e->m_startParam = 0.0;
                                    e->m_endParam = 0.0;
                                  }};

}  // namespace

const QeDbDescribedFields& qedbEllipseFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order matters: the reset stands before the values it would otherwise wipe out, and the
  // check stands last because it needs axis, normal and ratio together. Groups 41 and 42 carry
  // parameters, not angles.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbEllipse"),
      qefw::only(kQeDbFieldDxf, qefw::start("zero data", kDxfStartHook)),
      qefw::value("centre", T::kPoint3d, K::k3BD, 10, QEEL_MEMBER(m_center)),
      qefw::withPrecision(16, qefw::value("major axis", T::kVector3d, K::k3BD, 11, QEEL_MEMBER(m_majorAxis))),
      qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kNormal3BD, 210, QEEL_MEMBER(m_normal))),
      qefw::value("radius ratio", T::kDouble, K::kBD, 40, QEEL_MEMBER(m_ratio)),
      qefw::withPrecision(16, qefw::value("start parameter", T::kDouble, K::kBD, 41, QEEL_MEMBER(m_startParam))),
      qefw::withPrecision(16, qefw::value("end parameter", T::kDouble, K::kBD, 42, QEEL_MEMBER(m_endParam))),
      qefw::only(kQeDbFieldDwg | kQeDbFieldDxf, qefw::finish("ratio and axis check", kCheckHook)),
  };
  // Release 12 has no ellipse.
  static const QeDbDescribedFields fields(
      {"AcDbEllipse", "ELLIPSE", entries, qedbsimple::otherGroup, nullptr, false, QeDbVersion::kAC1010});
  return fields;
}

#undef QEEL_MEMBER
