#pragma once
// Curves: everything in a drawing that has a parameter range, points along
// it, lengths and derivatives. The base composes the point-based queries
// from the parameter-based ones every class answers.

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbCurve : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbCurve)
public:
  ~QeDbCurve() override;

  virtual bool isClosed() const;
  virtual bool isPeriodic() const { return false; }
  // 0.0 without an open check.
  virtual int startParamOfCurve(double& param) const;
  virtual int endParamOfCurve(double& param) const = 0;
  virtual int startPointOfCurve(QeGePoint3d& point) const = 0;
  virtual int endPointOfCurve(QeGePoint3d& point) const = 0;
  virtual int pointAtParam(double param, QeGePoint3d& point) const = 0;
  virtual int paramAtPoint(const QeGePoint3d& point, double& param) const = 0;
  virtual int distanceAtParam(double param, double& distance) const = 0;
  virtual int paramAtDistance(double distance, double& param) const = 0;
  // Composed: the first non-zero code passes through.
  virtual int getDistAtPoint(const QeGePoint3d& point, double& distance) const;
  virtual int getPointAtDist(double distance, QeGePoint3d& point) const;
  virtual int getFirstDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const;
  virtual int firstDerivative(double param, QeGeVector3d& deriv) const = 0;
  virtual int getSecondDerivAtPoint(const QeGePoint3d& point, QeGeVector3d& deriv) const;
  virtual int secondDerivative(double param, QeGeVector3d& deriv) const = 0;
  virtual int enclosedArea(double& area) const = 0;
  virtual void reverseCurve() {}

protected:
  explicit QeDbCurve(QeDbObjectImpl* impl);
};

using QeDbCurvePtr = QeSmartPtr<QeDbCurve>;

// Line, circle, arc, trace and solid: a normal and a thickness that extrude
// planar data.
class QeDb2dEntityImpl {
public:
  virtual ~QeDb2dEntityImpl() = default;
  // The base moves the normal and scales the thickness by the normal's
  // change of length; a normal squashed to nothing stays as it was.
  virtual int transformBy(const QeGeMatrix3d& matrix);

  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  double m_thickness = 0.0;
};

void qedbCurvesInitClasses();
void qedbCurvesUninitClasses();
