#pragma once
// NURBS built from analytic and procedural definitions before they are
// handed to the geometry library: homogeneous points, knot sequences, curves,
// rational elliptical arcs and the surfaces made by extruding, summing and
// revolving curves.

#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeGeEllipArc3d;
class QeGeNurbCurve3d;
class QeGeNurbSurface;

namespace ACIS {

// A point times its weight, and the weight.
class AUXpPoint {
public:
  AUXpPoint() = default;
  AUXpPoint(const QeGePoint3d& p, double w) : wx(w * p.x), wy(w * p.y), wz(w * p.z), w(w) {}
  AUXpPoint(double x, double y, double z, double weight) : wx(x), wy(y), wz(z), w(weight) {}
  virtual ~AUXpPoint() = default;
  AUXpPoint(const AUXpPoint&) = default;
  AUXpPoint& operator=(const AUXpPoint&) = default;

  QeGePoint3d toPoint() const { return {wx / w, wy / w, wz / w}; }
  AUXpPoint operator+(const AUXpPoint& o) const { return {wx + o.wx, wy + o.wy, wz + o.wz, w + o.w}; }
  AUXpPoint& operator+=(const AUXpPoint& o);
  AUXpPoint operator*(double s) const { return {wx * s, wy * s, wz * s, w * s}; }
  // The full homogeneous product.
  AUXpPoint transformedBy(const QeGeMatrix3d& m) const;

  double wx = 0.0, wy = 0.0, wz = 0.0, w = 1.0;
};

class ABc_KnotVector {
public:
  ABc_KnotVector() = default;
  // lastIndex n (control points - 1) and order k; n + k + 1 values.
  ABc_KnotVector(int lastIndex, int order, const double* values = nullptr);

  int lastIndex() const { return m_n; }
  int order() const { return m_k; }
  int numKnots() const { return int(m_values.size()); }
  // -9999.0 outside the sequence.
  double knotAt(int i) const;
  double startParam() const { return knotAt(m_k - 1); }
  double endParam() const { return knotAt(m_n + 1); }
  const std::vector<double>& values() const { return m_values; }
  std::vector<double>& values() { return m_values; }

  // The span i (k-1 .. n) with t(i) <= x < t(i+1), the ends within 1e-6 of
  // the parameter length; n at the end; -1 outside.
  int findSpan(double x) const;
  int multiplicityAt(int index) const;
  // The k basis values at x (N of k doubles); the span, or negative.
  int basisFunctions(double x, double* N) const;
  // Rows 0 .. count of derivatives (count limited to the degree), k values
  // each, into table; the span, or negative.
  int basisDerivatives(double x, int count, std::vector<std::vector<double>>& table) const;
  // The source with x inserted after span s (0 asks findSpan).
  void insertKnotInto(const ABc_KnotVector& source, double x, int s);
  void remapKnots(double a, double b);
  void reverseKnots();

private:
  int m_n = 0;
  int m_k = 0;
  std::vector<double> m_values;
};

class ABc_NURBSCurve {
public:
  ABc_NURBSCurve() = default;
  explicit ABc_NURBSCurve(const QeGeNurbCurve3d& curve);
  // A line segment over [a, b], or (0, 1) when not bounded.
  ABc_NURBSCurve(const QeGePoint3d& p0, const QeGePoint3d& p1, bool bounded, double a, double b);
  // C with x inserted after span s (s within the order asks findSpan).
  ABc_NURBSCurve(const ABc_NURBSCurve& c, double x, int s);
  ABc_NURBSCurve(const ABc_NURBSCurve&) = default;
  ABc_NURBSCurve& operator=(const ABc_NURBSCurve&) = default;
  virtual ~ABc_NURBSCurve() = default;

  bool evalHomogeneous(double x, AUXpPoint& out) const;
  bool evalPoint(double x, QeGePoint3d& out) const;
  bool homogeneousDerivatives(double x, int count, std::vector<QeGeVector3d>& points,
                              std::vector<double>& weights) const;
  // Cartesian derivatives 1 .. count (1 to 4) into out[0 .. count-1].
  bool derivatives(double x, int count, std::vector<QeGeVector3d>& out) const;
  QeGeVector3d unitTangent(double x) const;
  bool isClosedCurve() const;
  // Degree 1 and moving along the chord from its first point to its last in
  // step with its parameter (equal weights, each point where its knot puts
  // it), within tol: such a curve is its end points joined.
  bool isStraightLine(double tol) const;
  void reverse();
  bool controlPointAt(int i, QeGePoint3d& out) const;
  void toGeCurve(QeGeNurbCurve3d& out) const;

  int numPoints() const { return int(m_points.size()); }
  const std::vector<AUXpPoint>& points() const { return m_points; }
  std::vector<AUXpPoint>& points() { return m_points; }
  const ABc_KnotVector& knots() const { return m_knots; }
  ABc_KnotVector& knots() { return m_knots; }
  int numKnots() const { return m_knots.numKnots(); }
  int order() const { return m_knots.order(); }
  double startParam() const { return m_knots.numKnots() ? m_knots.startParam() : 0.0; }
  double endParam() const { return m_knots.numKnots() ? m_knots.endParam() : 0.0; }
  int closureFlags() const { return m_closureFlags; }
  void setClosureFlags(int f) { m_closureFlags = f; }

protected:
  bool ready() const { return !m_points.empty() && m_knots.numKnots() > 0; }
  // x moved by one parameter length into the range of a closed curve.
  double wrap(double x) const;

  std::vector<AUXpPoint> m_points;
  ABc_KnotVector m_knots;
  int m_closureFlags = 0;
};

// A rational quadratic elliptical arc of one to four segments.
class ABc_NURBSEllipse : public ABc_NURBSCurve {
public:
  // rangeMode 1 maps the knots onto the angles, 2 onto [r0, r1]; the arc of
  // `ellipse` between angles a0 and a1 (a full ellipse when a1 = a0 + 2 pi,
  // and no more than that when a1 lies further on).
  ABc_NURBSEllipse(const QeGeEllipArc3d& ellipse, double a0, double a1, int rangeMode, double r0, double r1,
                   int minSegments);
  double startAngle() const { return m_startAngle; }
  double segmentSweep() const { return m_segmentSweep; }
  int segmentCount() const { return m_segmentCount; }

private:
  double m_startAngle = 0.0;
  double m_segmentSweep = 0.0;
  int m_segmentCount = 1;
};

class ABc_NURBSSurface {
public:
  ABc_NURBSSurface() = default;
  // Point (i, j) at i + j numU.
  ABc_NURBSSurface(const std::vector<AUXpPoint>& points, int numU, int numV, const double* uKnots, int numUKnots,
                   const double* vKnots, int numVKnots);
  static ABc_NURBSSurface extrudedInU(const QeGeVector3d& p0, const QeGeVector3d& p1, double a, double b,
                                      const ABc_NURBSCurve& c);
  static ABc_NURBSSurface extrudedInV(const ABc_NURBSCurve& c, const QeGeVector3d& p0, const QeGeVector3d& p1,
                                      double a, double b);
  static ABc_NURBSSurface sum(const ABc_NURBSCurve& c1, const ABc_NURBSCurve& c2, const QeGePoint3d& q);
  // The profile c over [a, b] turned about the axis from angle a0 to a1.
  static ABc_NURBSSurface revolution(const QeGePoint3d& axisPoint, const QeGeVector3d& axisDirection,
                                     const ABc_NURBSCurve& c, double a, double b, double a0, double a1);

  void toGeSurface(QeGeNurbSurface& out) const;

  int numU() const { return m_numU; }
  int numV() const { return m_numV; }
  const AUXpPoint& pointAt(int i, int j) const { return m_points[std::size_t(i) + std::size_t(j) * m_numU]; }
  const ABc_KnotVector& uKnots() const { return m_uKnots; }
  const ABc_KnotVector& vKnots() const { return m_vKnots; }
  int propsU() const { return m_propsU; }
  int propsV() const { return m_propsV; }
  void setProps(int u, int v) { m_propsU = u; m_propsV = v; }

private:
  void resize(int numU, int numV);
  AUXpPoint& at(int i, int j) { return m_points[std::size_t(i) + std::size_t(j) * m_numU]; }

  std::vector<AUXpPoint> m_points;
  int m_numU = 0;
  int m_numV = 0;
  ABc_KnotVector m_uKnots;
  ABc_KnotVector m_vKnots;
  int m_propsU = 0;
  int m_propsV = 0;
};

// Vector helpers of the constructions.
void splitVector(const QeGeVector3d& unitAxis, const QeGeVector3d& v, QeGeVector3d& parallel,
                 QeGeVector3d& perpendicular);
QeGeVector3d perpendicularTo(const QeGeVector3d& v);
// A right-handed orthonormal frame x, y, z from a hint for x; z is
// normalised in place, the unit axes when z is zero.
void orthonormalFrame(const QeGeVector3d& xHint, QeGeVector3d& x, QeGeVector3d& y, QeGeVector3d& z);
int segmentsForSweep(double angle);
QeGeMatrix3d radialScaling(const QeGeVector3d& axis, double factor, const QeGePoint3d& axisPoint);

} // namespace ACIS
