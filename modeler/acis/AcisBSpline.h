#pragma once
// B-spline curve data as records carry it in the middle of their fields:
// form, degree, closure, knot entries and control points, held as a NURBS
// curve of the geometry library.

#include <string>
#include <utility>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisStream.h"

namespace ACIS {

// Geometry-library calls on data from a file: its refusals are malformed input.
template <class F> void geometryCall(F&& f, const char* what) {
  try {
    f();
  } catch (const QeError&) {
    fail(2, std::string("the geometry library refused ") + what);
  }
}

class BS_2_3_Curve {
public:
  explicit BS_2_3_Curve(int dimension) : m_dimension(dimension) {}
  virtual ~BS_2_3_Curve() = default;
  BS_2_3_Curve(const BS_2_3_Curve&) = default;
  BS_2_3_Curve& operator=(const BS_2_3_Curve&) = default;

  // Points come in 3D for both dimensions.
  virtual void set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points,
                   const QeGeDoubleArray& weights, bool periodic) = 0;
  void read(AUXStreamIn& in);
  void write(AUXStreamOut& out) const;

  virtual int degree() const = 0;
  virtual const QeGeKnotVector& knots() const = 0;
  virtual bool isRational() const = 0;
  virtual int numControlPoints() const = 0;
  virtual double weightAt(int index) const = 0;
  virtual void writeControlPoints(AUXStreamOut& out) const = 0;
  double paramLength() const;
  double startParam() const;
  double endParam() const;

  int dimension() const { return m_dimension; }
  const std::string& formName() const { return m_form; }
  // Only "nullbs", "nubs" or "nurbs" in any letter case.
  void setForm(const std::string& name);
  bool isNull() const { return equalsNoCase(m_form, "nullbs"); }
  const Enum::Bs_Form& closure() const { return m_closure; }
  void setClosure(int c) { m_closure.setValue(c); }

  // Knot entries as read: end multiplicities one higher. Degree, every
  // multiplicity and the point count are checked before anything is sized.
  static QeGeKnotVector readKnots(AUXStreamIn& in, int degree);
  // The same for a count of entries read before.
  static QeGeKnotVector readKnotEntries(AUXStreamIn& in, int degree, int entries);
  static void writeKnotEntries(AUXStreamOut& out, const std::vector<std::pair<double, int>>& entries);
  // (value, multiplicity) as written: ends one lower, none above the degree,
  // one run per value however close the next.
  static std::vector<std::pair<double, int>> knotEntriesForWriting(const QeGeKnotVector& knots, int degree);

protected:
  int m_dimension;
  std::string m_form = "nullbs";
  Enum::Bs_Form m_closure;
};

// What both dimensions answer from the curve they hold.
template <class NurbCurve> class BS_CurveOf : public BS_2_3_Curve {
public:
  using BS_2_3_Curve::BS_2_3_Curve;
  int degree() const override { return m_curve.degree(); }
  // The geometry library keeps no tolerance of its own: the record does.
  const QeGeKnotVector& knots() const override {
    const QeGeKnotVector& k = m_curve.knots();
    if (k.tolerance() == m_knotTolerance) return k;
    m_knots = k;
    m_knots.setTolerance(m_knotTolerance);
    return m_knots;
  }
  void setKnotTolerance(double tol) { m_knotTolerance = tol; }
  bool isRational() const override { return m_curve.isRational(); }
  int numControlPoints() const override { return m_curve.numControlPoints(); }
  const NurbCurve& curve() const { return m_curve; }

protected:
  NurbCurve m_curve;
  double m_knotTolerance = 1e-9;

private:
  mutable QeGeKnotVector m_knots;
};

class BS3_Curve : public BS_CurveOf<QeGeNurbCurve3d> {
public:
  BS3_Curve() : BS_CurveOf(3) {}
  explicit BS3_Curve(const QeGeNurbCurve3d& curve);
  void set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points, const QeGeDoubleArray& weights,
           bool periodic) override;
  double weightAt(int index) const override { return m_curve.weightAt(index); }
  void writeControlPoints(AUXStreamOut& out) const override;
  double paramOf(const QeGePoint3d& p) const;
  // Closed within 1e-6 over its whole knot range.
  bool isClosed() const;
};

class BS2_Curve : public BS_CurveOf<QeGeNurbCurve2d> {
public:
  BS2_Curve() : BS_CurveOf(2) {}
  // Form and closure follow from the curve, unless periodic is asked.
  void set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points, const QeGeDoubleArray& weights,
           bool periodic) override;
  double weightAt(int index) const override;
  void writeControlPoints(AUXStreamOut& out) const override;
  bool getControlBox(QeGePoint2d& min, QeGePoint2d& max) const;

private:
  QeGeDoubleArray m_weights;
};

// Knot values only.
class Summary_BS3_Curve {
public:
  virtual ~Summary_BS3_Curve() = default;
  virtual void read(AUXStreamIn& in);
  virtual void write(AUXStreamOut& out) const;
  void resize(int n);
  // As read: negative when the file gave a negative count (no values then).
  int count() const { return m_count; }
  double knotAt(int i) const { return i < 0 || i >= int(m_knots.size()) ? 0.0 : m_knots[std::size_t(i)]; }
  double firstKnot() const { return m_knots.empty() ? 0.0 : m_knots.front(); }
  double lastKnot() const { return m_knots.empty() ? 0.0 : m_knots.back(); }

private:
  int m_count = 0;
  std::vector<double> m_knots;
};

} // namespace ACIS
