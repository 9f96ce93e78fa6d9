#pragma once
// Splines ("SPLINE"): a NURBS curve held either by fit points (with end
// tangents and a fit tolerance) or by degree, knots, control points and
// weights, as the file gave it. The curve queries go through the geometry
// library's NURBS curve built from that data.

#include <cstdint>
#include <vector>

#include "database/entities/curves/QeDbCurve.h"
#include "geometry/QeGeNurbCurve3d.h"

struct QeDbFieldStepList;

class QeDbSplineImpl : public QeDbEntityImpl {
public:
  QeDbSplineImpl();

  // First and last fit points (or control points) within 1e-6;
  // eQeDegenerateGeometry raised without either.
  bool closedTest() const;
  // 1 planar, 2 linear, 0 non-planar; the normal of a planar one.
  int planarity(QeGeVector3d& normal) const;
  QeGeNurbCurve3d curve() const;
  // Fit points alone, interpolated by the uniform or square-root
  // parameterization the spline names (the curve then differs from a chord fit).
  bool fitsByParameterization() const;
  // The curve's data of another spline (a helix's).
  void copyCurveFrom(const QeDbSplineImpl& other);
  void audit(QeAuditInfo* auditInfo) override;
  // Files before 2013 keep the flags and the knot parameterization in
  // extended data: taken back, and the extended data removed.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  std::int32_t m_degree = 3;
  bool m_rational = false;
  bool m_periodic = false;
  std::vector<double> m_knots;
  double m_knotTolerance = 1e-7;
  std::vector<QeGePoint3d> m_controlPoints;
  std::vector<double> m_weights;
  static constexpr double kDefaultControlTolerance = 1e-10;
  double m_controlTolerance = kDefaultControlTolerance;
  std::vector<QeGePoint3d> m_fitPoints;
  QeGeVector3d m_startTangent;
  QeGeVector3d m_endTangent;
  double m_fitTolerance = 1e-10;
  // Bit 1 fit points define it; 2 control points shown; 4 periodic; 8 the
  // knot parameterization applies to the fit data.
  std::int32_t m_flags = 0;
  // 15: kept in control-point form.
  std::int32_t m_knotParameterization = 0;
  QeGeVector3d m_normal{0.0, 0.0, 1.0};
};

class QeDbSpline : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDbSpline)
public:
  ~QeDbSpline() override;
  static QeSmartPtr<QeDbSpline> createObject();

  QeDbSplineImpl* splineImpl() const { return static_cast<QeDbSplineImpl*>(impl()); }
  // Release 12 and older take the exploded geometry in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }

  int degree() const;
  int numControlPoints() const;
  int numFitPoints() const;
  QeGePoint3d controlPointAt(int index) const;
  QeGePoint3d fitPointAt(int index) const;
  // eQeGeneralModelingFailure raised for points beyond 1e31 or more
  // than 1e16 apart.
  void setFitData(const std::vector<QeGePoint3d>& fitPoints, int degree, double fitTolerance,
                  const QeGeVector3d& startTangent, const QeGeVector3d& endTangent);
  void setNurbsData(int degree, bool rational, bool periodic, const std::vector<QeGePoint3d>& controlPoints,
                    const std::vector<double>& knots, const std::vector<double>& weights);
  // The whole definition: a closed one is made periodic once set; the
  // tolerances are kept with it.
  void setNurbsData(int degree, bool rational, bool closed, bool periodic,
                    const std::vector<QeGePoint3d>& controlPoints, const std::vector<double>& knots,
                    double knotTolerance, const std::vector<double>& weights, double controlPointTolerance);
  // The definition as stored: periodic answers the closed test of the
  // points, closed whether the last control point lies within the
  // control-point tolerance of the first (false without control points).
  void nurbsDefinition(int& degree, bool& rational, bool& closed, bool& periodic,
                       std::vector<QeGePoint3d>& controlPoints, std::vector<double>& knots,
                       std::vector<double>& weights, double& controlPointTolerance, double& knotTolerance) const;

  bool isPlanar() const override;
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;

  int startParamOfCurve(double& param) const override;
  int endParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override;
  // The spline splits itself; no extension is asked.
  int getSplitCurvesAtParams(const std::vector<double>& params, std::vector<QeDbEntityPtr>& curves) const override;
  void reverseCurve() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbSpline(QeDbObjectImpl* impl);
};

using QeDbSplinePtr = QeSmartPtr<QeDbSpline>;

// A host may attach this to the spline class to answer two of its queries
// itself; nothing here attaches one.
class QeDbSplinePE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbSplinePE)
public:
  virtual int paramAtPoint(const QeDbSpline* spline, const QeGePoint3d& point, double& param) = 0;
  virtual int enclosedArea(const QeDbSpline* spline, double& area) = 0;
};
