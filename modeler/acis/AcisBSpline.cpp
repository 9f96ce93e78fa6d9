/*
 * Moves B-spline curves between the record form and NURBS curves of the geometry library.
 * BS_2_3_Curve::read() takes form, degree, closure, knots and points in that order and hands them
 * to the virtual set() of the 2D or 3D class; write() goes the same way and leaves the points to
 * writeControlPoints(). Knots travel as (value, multiplicity) pairs whose end multiplicities are
 * one lower than in the library's vector, so reading adds one and writing takes it off.
 * Summary_BS3_Curve carries bare knot values without a curve.
 */
#include "modeler/acis/AcisBSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/QeGeContext.h"

namespace ACIS {

void BS_2_3_Curve::setForm(const std::string& name) {
  // A name outside these three is ignored and the old form stays. The caller's letter case is
  // kept.
  for (const char* f : {"nullbs", "nubs", "nurbs"})
    if (equalsNoCase(name, f)) m_form = name;
}

double BS_2_3_Curve::paramLength() const {
  const QeGeKnotVector& k = knots();
  return k.isEmpty() ? 0.0 : k.endParam() - k.startParam();
}

// The curve's range starts at the knot with index degree, not at the first. For degree 3 and knots
// 0 0 0 0 1 1 1 1 the start is knot 3, which is 0, and the end is knot 8 - 3 - 1 = 4, which is 1.
double BS_2_3_Curve::startParam() const { return knots().isEmpty() ? 0.0 : knots()[degree()]; }
double BS_2_3_Curve::endParam() const {
  const QeGeKnotVector& k = knots();
  return k.isEmpty() ? 0.0 : k[k.length() - degree() - 1];
}

QeGeKnotVector BS_2_3_Curve::readKnots(AUXStreamIn& in, int degree) {
  // degree + 1 points at least follow, a byte each at the very least.
  if (degree < 1 || std::size_t(degree) >= in.left()) fail(2, "B-spline degree " + std::to_string(degree));
  int n = 0;
  in.readInteger(n);
  return readKnotEntries(in, degree, n);
}

QeGeKnotVector BS_2_3_Curve::readKnotEntries(AUXStreamIn& in, int degree, int n) {
  // Repeated from readKnots() because a caller that already has the count comes here directly.
  if (degree < 1 || std::size_t(degree) >= in.left()) fail(2, "B-spline degree " + std::to_string(degree));
  // Each entry is a value and a multiplicity.
  n = in.boundedCount(n, 2 * 2);
  QeGeKnotVector knots(1e-9);
  long long total = 0;
  for (int i = 0; i < n; ++i) {
    double value = 0.0;
    int m = 0;
    in.readDouble(value);
    in.readInteger(m);
    // Restores the end knots: for degree 3, entries (0, 3) and (1, 3) become four knots each. The
    // largest int is left as it is to avoid overflow and then fails the range test below.
    if (i == 0 || i == n - 1) m = m < std::numeric_limits<int>::max() ? m + 1 : m;
    if (m < 1 || m > degree + 1)
      fail(2, "knot multiplicity " + std::to_string(m) + " for degree " + std::to_string(degree));
    total += m;
    // Knots number points + degree + 1 and each point takes at least a byte, which gives this
    // limit. Testing before the append keeps a false multiplicity from growing the vector; the sum
    // is 64-bit so it cannot wrap.
    if (total > (long long)(in.left()) + degree + 1) fail(2, "more knots than the data left can hold points for");
    for (int j = 0; j < m; ++j) knots.append(value);
  }
  // With degree 3, eight knots give four points and pass; seven give three and fail.
  if (knots.length() - degree - 1 < degree + 1)
    fail(2, std::to_string(knots.length()) + " knots leave fewer than degree + 1 control points");
  return knots;
}

std::vector<std::pair<double, int>> BS_2_3_Curve::knotEntriesForWriting(const QeGeKnotVector& knots, int degree) {
  QeGeDoubleArray values;
  QeGeIntArray mults;
  // Knots are kept apart by value, not by the vector's tolerance: a run of
  // knots closer than it, merged, would read back with no span at all.
  QeGeKnotVector exact(knots);
  exact.setTolerance(0.0).getDistinctKnots(values, &mults);
  std::vector<std::pair<double, int>> e;
  for (std::size_t i = 0; i < values.length(); ++i) e.emplace_back(values[i], mults[i]);
  // front() and back() below need at least one entry.
  if (e.empty()) return e;
  e.front().second -= 1;
  e.back().second -= 1;
  // Cuts runs above the degree into entries the reader accepts. Degree 0 is left out, as its runs
  // could be split without end.
  for (std::size_t i = 0; i < e.size() && degree > 0;) {
    const int m = e[i].second;
    if (m <= degree) {
      ++i;
    } else if (i + 1 == e.size()) {
      // The last entry must keep the full degree, because reading adds one to it. Degree 3 with 5
      // left at the end becomes 2 and 3, read back as 2 + 4, the six knots there were. The index
      // stays put so that the remainder is tested again.
      e[i].second = m - degree;
      e.insert(e.begin() + std::ptrdiff_t(i) + 1, {e[i].first, degree});
    } else {
      // Elsewhere the full piece goes first: 5 becomes 3 and 2, and the next pass tests the 2.
      e[i].second = degree;
      e.insert(e.begin() + std::ptrdiff_t(i) + 1, {e[i].first, m - degree});
      ++i;
    }
  }
  return e;
}

void BS_2_3_Curve::read(AUXStreamIn& in) {
  in.readIdentifier(m_form);
  // A null curve ends after its form name; the curve already held is not touched.
  if (isNull()) return;
  const bool rational = equalsNoCase(m_form, "nurbs");
  int degree = 0;
  in.readInteger(degree);
  if (in.version() >= 200) {
    in.readEnum(m_closure);
  } else {
    std::string name;
    in.readIdentifier(name);
    m_closure.setName(name);
  }
  const QeGeKnotVector knots = readKnots(in, degree);
  const int perPoint = m_dimension + (rational ? 1 : 0);
  // Eight knots of degree 3 mean four points, each of four numbers for a rational 3D curve.
  const int count = in.boundedCount(knots.length() - degree - 1, std::size_t(perPoint) * 2);
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  for (int i = 0; i < count; ++i) {
    QeGePoint3d p(0, 0, 0);
    in.readDouble(p.x);
    in.readDouble(p.y);
    // In 2D z stays 0, as set() takes 3D points for both dimensions.
    if (m_dimension == 3) in.readDouble(p.z);
    points.append(p);
    if (rational) {
      double w = 1.0;
      in.readDouble(w);
      weights.append(w);
    }
  }
  // The closure in the file wins over what setting the curve finds.
  const int closure = m_closure.value();
  // BS2_Curve::set() replaces the form with its own lower-case name, so the name as read is kept
  // and put back.
  const std::string form = m_form;
  geometryCall([&] { set(degree, knots, points, weights, false); }, "a B-spline curve");
  m_closure.setValue(closure);
  m_form = form;
}

void BS_2_3_Curve::write(AUXStreamOut& out) const {
  // Tested first, so nothing is written before the refusal.
  if (out.version() < 103) fail(6, "B-spline data cannot be written below version 103");
  out.writeIdentifier(m_form);
  if (isNull()) return;
  out.writeInteger(degree());
  if (out.version() >= 200) out.writeEnum(m_closure);
  else out.writeIdentifier(m_closure.name());
  const auto entries = knotEntriesForWriting(knots(), degree());
  // Counts entries, not knots: 0 0 0 0 1 1 1 1 at degree 3 writes 2, then 0 3 and 1 3.
  out.writeInteger(int(entries.size()));
  out.newLine();
  writeKnotEntries(out, entries);
  writeControlPoints(out);
}

void BS_2_3_Curve::writeKnotEntries(AUXStreamOut& out, const std::vector<std::pair<double, int>>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.writeDouble(entries[i].first);
    out.writeInteger(entries[i].second);
    // Five pairs to a line. The single condition gives one line end, not two, when the last pair
    // is also a fifth.
    if ((i + 1) % 5 == 0 || i + 1 == entries.size()) out.newLine();
  }
}

// --- 3D --------------------------------------------------------------------------------

BS3_Curve::BS3_Curve(const QeGeNurbCurve3d& curve) : BS_CurveOf(3) {
  m_curve = curve;
  m_form = curve.isRational() ? "nurbs" : "nubs";
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector k;
  QeGePoint3dArray p;
  QeGeDoubleArray w;
  curve.getDefinitionData(degree, rational, periodic, k, p, w);
  // Periodic is tested first and wins over closed: 2 periodic, 1 closed, 0 open.
  m_closure.setValue(periodic ? 2 : curve.isClosed() ? 1 : 0);
}

void BS3_Curve::set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points,
                    const QeGeDoubleArray& weights, bool periodic) {
  m_curve.set(degree, knots, points, weights, periodic);
  // Kept because knots() puts this tolerance back on the vector it returns. Form and closure are
  // not updated here, unlike in the 2D class.
  m_knotTolerance = knots.tolerance();
}

void BS3_Curve::writeControlPoints(AUXStreamOut& out) const {
  const bool rational = isRational();
  for (int i = 0; i < numControlPoints(); ++i) {
    const QeGePoint3d p = m_curve.controlPointAt(i);
    out.writeDouble(p.x);
    out.writeDouble(p.y);
    out.writeDouble(p.z);
    if (rational) out.writeDouble(m_curve.weightAt(i));
    out.newLine();
  }
}

double BS3_Curve::paramOf(const QeGePoint3d& p) const { return m_curve.paramOf(p, QeGeTolerance(1e-8, 1e-8)); }

bool BS3_Curve::isClosed() const {
  if (m_curve.knots().isEmpty()) return false;
  return m_curve.isClosed(QeGeTolerance(1e-6, 1e-6));
}

// --- 2D --------------------------------------------------------------------------------

void BS2_Curve::set(int degree, const QeGeKnotVector& knots, const QeGePoint3dArray& points,
                    const QeGeDoubleArray& weights, bool periodic) {
  QeGePoint2dArray flat;
  for (std::size_t i = 0; i < points.length(); ++i) flat.append(QeGePoint2d(points[i].x, points[i].y));
  m_curve.set(degree, knots, flat, weights, periodic);
  m_knotTolerance = knots.tolerance();
  // weightAt() answers from this copy, and gives 1.0 for an index it does not cover.
  m_weights = weights;
  setForm(m_curve.isRational() ? "nurbs" : "nubs");
  m_closure.setValue(periodic ? 2 : m_curve.isClosed(QeGeContext::gTol) ? 1 : 0);
}

double BS2_Curve::weightAt(int index) const {
  return index >= 0 && std::size_t(index) < m_weights.length() ? m_weights[std::size_t(index)] : 1.0;
}

void BS2_Curve::writeControlPoints(AUXStreamOut& out) const {
  const bool rational = isRational();
  for (int i = 0; i < numControlPoints(); ++i) {
    const QeGePoint2d p = m_curve.controlPointAt(i);
    out.writeDouble(p.x);
    out.writeDouble(p.y);
    if (rational) out.writeDouble(weightAt(i));
    out.newLine();
  }
}

bool BS2_Curve::getControlBox(QeGePoint2d& min, QeGePoint2d& max) const {
  if (numControlPoints() == 0) return false;
  // Infinite start values let the first point set both corners. The box encloses the control
  // points, not the curve's exact extent; with no points the arguments stay unchanged.
  const double inf = std::numeric_limits<double>::infinity();
  min.set(inf, inf);
  max.set(-inf, -inf);
  for (int i = 0; i < numControlPoints(); ++i) {
    const QeGePoint2d p = m_curve.controlPointAt(i);
    min.set(std::min(min.x, p.x), std::min(min.y, p.y));
    max.set(std::max(max.x, p.x), std::max(max.y, p.y));
  }
  return true;
}

// --- summary ---------------------------------------------------------------------------

void Summary_BS3_Curve::resize(int n) {
  // A negative size changes neither values nor count.
  if (n < 0) return;
  m_knots.resize(std::size_t(n));
  m_count = n;
}

void Summary_BS3_Curve::read(AUXStreamIn& in) {
  int n = 0;
  in.readInteger(n);
  // A negative count leaves the values as they were and reads none; it is
  // written back as read.
  if (n >= 0) resize(in.boundedCount(n, 2));
  // Set again after resize(), so that a negative count is kept too.
  m_count = n;
  if (n > 0)
    for (double& k : m_knots) in.readDouble(k);
}

void Summary_BS3_Curve::write(AUXStreamOut& out) const {
  out.writeInteger(m_count);
  out.newLine();
  // After a negative count older values may still be held; they are not written.
  if (m_count > 0)
    for (double k : m_knots) out.writeDouble(k);
  out.newLine();
}

} // namespace ACIS
