#pragma once
// Curves: everything in a drawing that has a parameter range, points along
// it, lengths and derivatives. The base composes the point-based queries
// from the parameter-based ones every class answers.

#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

#include <vector>

class QeDbCurve;

// What a host may attach to curve classes: closest points, offsets and
// splitting. This engine attaches none, so the curves answer
// eQeNotImplementedYet to all of them. Each receives the curve first. The
// queries' arguments mean what the host says: run-time objects, whose
// class the host checks before it casts.
class QeDbCurvePE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbCurvePE)
public:
  virtual int extensionQueryA(const QeDbCurve* curve, QeRxObject* first, QeRxObject* second) = 0;
  virtual int extensionQueryB(const QeDbCurve* curve, QeRxObject* first, QeRxObject* second, QeRxObject* third) = 0;
  virtual int offsetCurves(const QeDbCurve* curve, double distance, std::vector<QeDbEntityPtr>& curves) = 0;
  virtual int getOffsetCurvesGivenPlaneNormal(const QeDbCurve* curve, const QeGeVector3d& normal, double distance,
                                              std::vector<QeDbEntityPtr>& curves) = 0;
  virtual int getSplitCurvesAtPoints(const QeDbCurve* curve, const std::vector<QeGePoint3d>& points,
                                     std::vector<QeDbEntityPtr>& curves) = 0;
  virtual int getSplitCurvesAtParams(const QeDbCurve* curve, const std::vector<double>& params,
                                     std::vector<QeDbEntityPtr>& curves) = 0;
  virtual int extensionQueryC(const QeDbCurve* curve, QeRxObject* first, QeRxObject* second) = 0;
  virtual int extensionQueryD(const QeDbCurve* curve, double value) = 0;
  virtual int extensionQueryE(const QeDbCurve* curve, QeRxObject* first) = 0;
  virtual int getClosestPointToInDirection(const QeDbCurve* curve, const QeGePoint3d& given,
                                           const QeGeVector3d& direction, QeGePoint3d& point, bool extend) = 0;
  virtual int getClosestPointTo(const QeDbCurve* curve, const QeGePoint3d& given, QeGePoint3d& point,
                                bool extend) = 0;
};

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

  // Forwarded to the attached QeDbCurvePE (3 without one).
  virtual int getClosestPointToInDirection(const QeGePoint3d& given, const QeGeVector3d& direction,
                                           QeGePoint3d& point, bool extend = false) const;
  virtual int getClosestPointTo(const QeGePoint3d& given, QeGePoint3d& point, bool extend = false) const;
  virtual int extensionQueryE(QeRxObject* first) const;
  virtual int extensionQueryC(QeRxObject* first, QeRxObject* second) const;
  virtual int extensionQueryD(double value) const;
  virtual int extensionQueryA(QeRxObject* first, QeRxObject* second) const;
  virtual int extensionQueryB(QeRxObject* first, QeRxObject* second, QeRxObject* third) const;
  virtual int offsetCurves(double distance, std::vector<QeDbEntityPtr>& curves) const;
  virtual int getOffsetCurvesGivenPlaneNormal(const QeGeVector3d& normal, double distance,
                                              std::vector<QeDbEntityPtr>& curves) const;
  virtual int getSplitCurvesAtPoints(const std::vector<QeGePoint3d>& points, std::vector<QeDbEntityPtr>& curves) const;
  virtual int getSplitCurvesAtParams(const std::vector<double>& params, std::vector<QeDbEntityPtr>& curves) const;
  // Always eQeNotImplementedYet.
  virtual int unimplementedQueryA(QeRxObject*, QeRxObject*, QeRxObject*) const { return eQeNotImplementedYet; }
  virtual int unimplementedQueryB(QeRxObject*, QeRxObject*) const { return eQeNotImplementedYet; }

protected:
  explicit QeDbCurve(QeDbObjectImpl* impl);
};

using QeDbCurvePtr = QeSmartPtr<QeDbCurve>;

// Line, circle, arc, trace and solid: a normal and a thickness that extrude
// planar data. No virtual member: every caller knows the class, so the part
// carries no second table pointer.
class QeDb2dEntityImpl {
public:
  // The base moves the normal and scales the thickness by the normal's
  // change of length; a normal squashed to nothing stays as it was.
  int transformBy(const QeGeMatrix3d& matrix);

  QeGeVector3d m_normal{0.0, 0.0, 1.0};
  double m_thickness = 0.0;
};

// The marker of a polyline's vertex or edge (type 2, or 3 unless edges
// only) is its index, 1 to count; eQeInvalidInput for anything else.
int qedbVertexMarker(const QeDbFullSubentPath& path, std::size_t count, std::vector<std::int32_t>& markers,
                     bool edgesOnly = false);
// The same rule read the other way: the sub-entity's path (the entity's
// own id, the type, the marker as index).
int qedbVertexPath(const QeDbEntity* entity, int type, std::int32_t marker, std::size_t count,
                   std::vector<QeDbFullSubentPath>& paths, bool edgesOnly = false);

void qedbCurvesInitClasses();
void qedbCurvesUninitClasses();
