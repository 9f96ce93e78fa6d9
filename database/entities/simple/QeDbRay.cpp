/*
 * Implements a half-infinite ray and an infinite construction line over one shared storage of base
 * point and direction. The direction is brought to unit length whenever it is set or transformed,
 * and the curve queries build on that by treating the parameter as signed distance from the base
 * point. The shared base class answers most queries and asks the subclass through bothWays and
 * dxfFieldList where the two differ. Queries that need an end the line does not have return an
 * error code.
 */
#include "database/entities/simple/QeDbRay.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makeRay() { return QeRxObjectPtr(QeObjectWithImpl<QeDbRay, QeDbRayImpl>::createInstance()); }
QeRxObjectPtr makeXline() { return QeRxObjectPtr(QeObjectWithImpl<QeDbXline, QeDbXlineImpl>::createInstance()); }

// The unit copy of a vector; eQeInvalidInput for one too short to have a direction.
QeGeVector3d unitOf(const QeGeVector3d& v) {
  const double length = v.length();
  // Written as a negated comparison so that a NaN length is refused too. A vector (3, 4, 0) has
  // length 5 and comes back as (0.6, 0.8, 0).
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  return v / length;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbRay, QeDbCurve, u"AcDbRay", makeRay)
QEDB_DEFINE_MEMBERS(QeDbXline, QeDbCurve, u"AcDbXline", makeXline)

QeDbRayBase::QeDbRayBase(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbRay::QeDbRay(QeDbObjectImpl* impl) : QeDbRayBase(impl) {}
QeDbRay::~QeDbRay() = default;
QeDbXline::QeDbXline(QeDbObjectImpl* impl) : QeDbRayBase(impl) {}
QeDbXline::~QeDbXline() = default;

QeSmartPtr<QeDbRay> QeDbRay::createObject() { return qedbCreateObject<QeDbRay>(); }
QeSmartPtr<QeDbXline> QeDbXline::createObject() { return qedbCreateObject<QeDbXline>(); }

QeGePoint3d QeDbRayBase::basePoint() const {
  checkOpenForRead();
  return rayImpl()->m_basePoint;
}

void QeDbRayBase::setBasePoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  rayImpl()->m_basePoint = point;
}

QeGeVector3d QeDbRayBase::unitDir() const {
  checkOpenForRead();
  return rayImpl()->m_direction;
}

void QeDbRayBase::setUnitDir(const QeGeVector3d& direction) {
  checkOpenForWrite();
  // unitOf raises before the assignment, so a refused vector leaves the old direction in place.
  rayImpl()->m_direction = unitOf(direction);
}

// A line lies in infinitely many planes; this picks one through the base point whose normal is
// perpendicular to the direction. planarityOf turns the 0 result into kLinear, so callers can tell
// that the plane is not unique.
int QeDbRayBase::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = rayImpl()->m_basePoint;
  normal = rayImpl()->m_direction.perpVector();
  return 0;
}

int QeDbRayBase::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbRayImpl* r = rayImpl();
  // Works on a copy so that the stored direction stays intact if unitOf raises. Normalising again
  // also removes scale: under a uniform scale of 2, (0, 0, 1) becomes (0, 0, 2) and is stored as
  // (0, 0, 1), so parameters still measure distance.
  QeGeVector3d direction = r->m_direction;
  direction.transformBy(matrix);
  // A direction squashed to nothing raises before anything changes.
  direction = unitOf(direction);
  r->m_basePoint.transformBy(matrix);
  r->m_direction = direction;
  transformXData(matrix);
  return 0;
}

int QeDbRayBase::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  // The box is left untouched; callers must look at the code before using it.
  return eQeInvalidExtents;
}

int QeDbRayBase::endParamOfCurve(double&) const { return eQeNotApplicable; }
int QeDbRayBase::endPointOfCurve(QeGePoint3d&) const { return eQeNotApplicable; }

// Works out the parameter from one coordinate first and only then checks that the point lies on
// the line. param can therefore be overwritten even when the answer is eQeInvalidInput, and is
// meaningful only with a 0 result.
int QeDbRayBase::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const QeDbRayImpl* r = rayImpl();
  const QeGeVector3d d = r->m_direction;
  const QeGeVector3d w = point - r->m_basePoint;
  // The first component large enough to divide by decides. With the base at the origin, direction
  // (0.6, 0.8, 0) and point (3, 4, 0), this gives 3 / 0.6 = 5.
  if (std::fabs(d.x) > 1e-10)
    param = w.x / d.x;
  else if (std::fabs(d.y) > 1e-10)
    param = w.y / d.y;
  else if (std::fabs(d.z) > 1e-10)
    param = w.z / d.z;
  const double tol = 1e-10;
  const bool dZero = !(d.length() > tol);
  const bool wZero = !(w.length() > tol);
  if (dZero) return wZero ? 0 : eQeInvalidInput;
  if (wZero) {
    // The base point itself.
    param = 0.0;
    return 0;
  }
  // Comparing unit vectors makes the tolerance one of angle, not of distance: 1000 units from the
  // base a point may lie about 1e-7 off the line.
  const QeGeVector3d ud = d / d.length();
  const QeGeVector3d uw = w / w.length();
  if ((ud - uw).length() <= tol) return 0;
  // A point behind the base has the opposite unit vector, so the sum vanishes instead of the
  // difference. For (-3, -4, 0) in the example above the parameter is -5, which the construction
  // line accepts and the ray refuses.
  if (bothWays() && (ud + uw).length() <= tol) return 0;
  return eQeInvalidInput;
}

int QeDbRayBase::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  // The sign is dropped, so on a construction line parameters 5 and -5 both give 5, and
  // paramAtDistance leads back to the positive side only.
  distance = std::fabs(param);
  return 0;
}

int QeDbRayBase::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  param = distance;
  return 0;
}

int QeDbRayBase::firstDerivative(double, QeGeVector3d& deriv) const {
  checkOpenForRead();
  // The derivative is the same at each parameter, so the parameter is not looked at or
  // range-checked.
  deriv = rayImpl()->m_direction;
  return 0;
}

int QeDbRayBase::secondDerivative(double, QeGeVector3d& deriv) const {
  checkOpenForRead();
  deriv = QeGeVector3d(0.0, 0.0, 0.0);
  return 0;
}

int QeDbRayBase::enclosedArea(double& area) const {
  checkOpenForRead();
  area = 0.0;
  return 0;
}

bool QeDbRay::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbRayImpl* r = rayImpl();
  // The drawing call takes two points on the line, not a point and a vector, hence the sum. The
  // same holds for xline below.
  worldDraw->geometry().ray(r->m_basePoint, r->m_basePoint + r->m_direction);
  return true;
}

int QeDbRay::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = rayImpl()->m_basePoint;
  return 0;
}

int QeDbRay::pointAtParam(double param, QeGePoint3d& point) const {
  // Values between -1e-10 and 0 pass as rounding noise and are used as they are, not raised to 0.
  if (param < -1e-10) return eQeInvalidInput;
  checkOpenForRead();
  point = rayImpl()->m_basePoint + rayImpl()->m_direction * param;
  return 0;
}

bool QeDbXline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbRayImpl* r = rayImpl();
  worldDraw->geometry().xline(r->m_basePoint, r->m_basePoint + r->m_direction);
  return true;
}

int QeDbXline::startParamOfCurve(double&) const { return eQeNotApplicable; }
int QeDbXline::startPointOfCurve(QeGePoint3d&) const { return eQeNotApplicable; }

int QeDbXline::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  // Unlike on the ray, negative parameters are valid here and give points on the other side of the
  // base.
  point = rayImpl()->m_basePoint + rayImpl()->m_direction * param;
  return 0;
}

// ---------------------------------------------------------------------------
// Field lists

#define QERAY_MEMBER(member) QEFW_MEMBER(QeDbRayBase, rayImpl, member)

namespace {
// The ray passes over groups it does not know.
void skipGroup(QeDbObject*, QeDbDxfFiler*, int) {}
}  // namespace

// Release 12 has neither.
#define QERAY_ENTRIES(marker)                                                                                 \
  qefw::subclass(marker),                                                                                     \
      qefw::value("base point", QeDbFieldType::kPoint3d, QeDwgKind::k3BD, qedxfcode::kFirstPoint,            \
                  QERAY_MEMBER(m_basePoint)),                                                                 \
      qefw::withPrecision(16, qefw::value("direction", QeDbFieldType::kVector3d, QeDwgKind::k3BD,            \
                                          qedxfcode::kSecondPoint, QERAY_MEMBER(m_direction)))

namespace {

const QeDbDescribedFields& rayFields() {
  static const QeDbFieldEntry entries[] = {QERAY_ENTRIES(u"AcDbRay")};
  static const QeDbDescribedFields fields({"AcDbRay", "RAY", entries, skipGroup});
  return fields;
}

// Differs from the ray's list in the subclass marker, the entity name and the handler for unknown
// groups: the ray ignores them through skipGroup, while this one passes them to otherGroup.
const QeDbDescribedFields& xlineFields() {
  static const QeDbFieldEntry entries[] = {QERAY_ENTRIES(u"AcDbXline")};
  static const QeDbDescribedFields fields({"AcDbXline", "XLINE", entries, qedbsimple::otherGroup});
  return fields;
}

}  // namespace

// The two are alike in DWG.
const QeDbFieldStepList& QeDbRayBase::dwgFieldList() { return rayFields().dwg(); }
const QeDbFieldStepList& QeDbRay::rayDxfFieldList() { return rayFields().dxf(); }
const QeDbFieldStepList& QeDbXline::xlineDxfFieldList() { return xlineFields().dxf(); }

#undef QERAY_ENTRIES
#undef QERAY_MEMBER

int QeDbRayBase::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // The common entity groups are read first, and a nonzero code from them ends the reading before
  // the base point or direction is touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // dxfFieldList is virtual, so this shared code reads the ray or the construction line with its
  // own subclass marker.
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbRayBase::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Returns before the common entity groups as well, so no partial record is left in the output.
  if (filer->dwgVersion() < QeDbVersion::kAC1010) return;
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

QESIMPLE_DEFINE_DWG_FILING(QeDbRayBase)
