#include "database/entities/curves/QeDbCurve.h"

#include <cmath>

#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QePolylineBase.h"

QE_RX_DEFINE_MEMBERS_EX(QeDbCurve, QeDbEntity, u"AcDbCurve", QE_RX_NO_CONS, 19, 0, 0, u"", u"", 0)

QeDbCurve::QeDbCurve(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbCurve::~QeDbCurve() = default;

bool QeDbCurve::isClosed() const {
  QeGePoint3d start;
  QeGePoint3d end;
  startPointOfCurve(start);
  endPointOfCurve(end);
  return start.isEqualTo(end);
}

int QeDbCurve::startParamOfCurve(double& param) const {
  param = 0.0;
  return 0;
}

int QeDbCurve::getDistAtPoint(const QeGePoint3d& point, double& distance) const {
  if (int rc = paramAtPoint(point, distance)) return rc;
  return distanceAtParam(distance, distance);
}

int QeDbCurve::getPointAtDist(double distance, QeGePoint3d& point) const {
  double param = 0.0;
  if (int rc = paramAtDistance(distance, param)) return rc;
  return pointAtParam(param, point);
}

int QeDbCurve::getFirstDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const {
  double param = 0.0;
  if (int rc = paramAtPoint(point, param)) return rc;
  return firstDerivative(param, deriv);
}

int QeDbCurve::getSecondDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const {
  double param = 0.0;
  if (int rc = paramAtPoint(point, param)) return rc;
  return secondDerivative(param, deriv);
}

int QeDb2dEntityImpl::transformBy(const QeGeMatrix3d& matrix) {
  QeGeVector3d normal = m_normal;
  normal.transformBy(matrix);
  const double length = normal.length();
  m_thickness *= length;
  if (length > 1e-10) m_normal = normal / length;
  return 0;
}

void qedbCurvesInitClasses() {
  if (QeDbCurve::desc()) return;
  QeDbCurve::rxInit();
  QeDbLine::rxInit();
  qedbPolylineBaseInitClasses();
}

void qedbCurvesUninitClasses() {
  if (!QeDbCurve::desc()) return;
  qedbPolylineBaseUninitClasses();
  QeDbLine::rxUninit();
  QeDbCurve::rxUninit();
}
