// Every arc, circle, ellipse and lightweight polyline of the corpus DXF
// files, built as 2D curves and checked against facts that hold for any
// curve: parameters round-trip, closest points beat a dense sample, length
// and area match closed forms, extents hold every point.
#include "CorpusDxfFiles.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePolyline3d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGePolyline2d.h"
#include "kernel/QeError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

// One group code with its value still as text. Code -1 is a marker added by readEntities to open a
// vertex of a polyline.
struct Pair
{
  int code;
  std::string value;
};

// The pairs stay in file order and repeats are kept, because the vertices of a polyline are told
// apart by order alone.
struct Entity
{
  std::string file;
  std::string kind;
  std::vector<Pair> pairs;

  // Returns the first pair with this code, so for a code repeated at each vertex it gives the
  // first vertex's value. The fallback is used when the code is absent, not when its text is no
  // number; std::stod throws then.
  double real(int code, double fallback = 0.0) const
  {
    for (const Pair& p : pairs)
      if (p.code == code)
        return std::stod(p.value);
    return fallback;
  }
};

// Carriage returns are cut at the end as well, since the file is opened in binary mode and lines
// ending in CR LF keep the CR.
std::string trimmed(std::string s)
{
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  return s.substr(i);
}

// The group-code pairs of an ASCII DXF file; binary files are passed over.
std::vector<Entity> readEntities(const fs::path& path)
{
  std::vector<Entity> out;
  std::ifstream in(path, std::ios::binary);
  std::string codeLine, value;
  char head[22] = {};
  // A file shorter than the buffer leaves the stream in a failed state, which seekg doesn't clear,
  // so the loop below doesn't run and the file yields no entities.
  in.read(head, sizeof head);
  if (std::string(head, sizeof head).find("Binary DXF") != std::string::npos)
    return out;
  in.seekg(0);
  Entity* current = nullptr;
  bool sealed = true;
  // Each pair takes two lines, the code and then the value; a code line without a value ends the
  // reading.
  while (std::getline(in, codeLine) && std::getline(in, value)) {
    int code = 0;
    try {
      code = std::stoi(trimmed(codeLine));
    } catch (...) {
      // A line that is no number ends this file, and the entities read up to there are kept.
      break;
    }
    value = trimmed(value);
    if (code == 0) {
      // The vertices of a polyline follow it as entities of their own; they
      // are kept with it, each opened by a marker pair.
      const bool vertex = value == "VERTEX" && !out.empty() && out.back().kind == "POLYLINE" && !sealed;
      // After SEQEND, later VERTEX entities no longer join the polyline. The flag opens again with
      // the next entity that is collected.
      sealed = sealed || value == "SEQEND";
      // With no current entity, the pairs of kinds that aren't collected are dropped until the
      // next code 0.
      current = nullptr;
      if (vertex) {
        current = &out.back();
        // The marker separates one vertex from the next, and the polyline's own 10, 20 and 30
        // values from those of its vertices.
        current->pairs.push_back({-1, ""});
      } else if (value == "ARC" || value == "CIRCLE" || value == "ELLIPSE" || value == "LWPOLYLINE" ||
                 value == "POLYLINE") {
        out.push_back({path.filename().string(), value, {}});
        // The pointer is taken after push_back, which may move the elements. It stays good until
        // the next code 0, because the vector doesn't grow in between.
        current = &out.back();
        sealed = false;
      }
      continue;
    }
    if (current)
      current->pairs.push_back({code, value});
  }
  return out;
}

// Empty when there is no corpus, which the tests take as the sign to skip.
std::vector<Entity> corpusEntities()
{
  std::vector<Entity> all;
  for (const fs::path& f : corpusDxfFiles()) {
    std::vector<Entity> some = readEntities(f);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// Closed-form facts of one entity, computed without the curve classes.
struct Expected
{
  double length = 0.0;
  bool hasArea = false;
  double area = 0.0;
};

// The bulge is the tangent of a quarter of the arc's angle, so theta is four times its arc
// tangent. The radius follows from chord = 2 r sin(theta / 2), and the length is r times theta.
// Chord 2 with bulge 1 gives theta = pi, r = 1 and length pi. A bulge near zero counts as
// straight, since the radius would grow without bound.
double bulgeStretchLength(const QeGePoint2d& a, const QeGePoint2d& b, double bulge)
{
  const double chord = a.distanceTo(b);
  if (std::fabs(bulge) <= 1e-10 || chord == 0.0)
    return chord;
  const double theta = 4.0 * std::atan(std::fabs(bulge));
  return chord / (2.0 * std::sin(theta / 2.0)) * theta;
}

// The area between the arc and its chord, positive when the bulge is, so that it can be added to a
// signed polygon area. Chord 2 with bulge 1 gives a half disc of radius 1, about 1.571. For bulges
// above 1 the sine turns negative and the cap grows past the half disc.
double bulgeCap(const QeGePoint2d& a, const QeGePoint2d& b, double bulge)
{
  const double chord = a.distanceTo(b);
  if (std::fabs(bulge) <= 1e-10 || chord == 0.0)
    return 0.0;
  const double theta = 4.0 * std::atan(std::fabs(bulge));
  const double r = chord / (2.0 * std::sin(theta / 2.0));
  const double cap = r * r * (theta - std::sin(theta)) / 2.0;
  return bulge < 0 ? -cap : cap;
}

// Ellipse arc length by a fine Simpson rule.
double ellipseLength(double a, double b, double t0, double t1)
{
  // Must be even: Simpson's rule pairs the steps, with weights 4 and 2 taking turns between the
  // two ends.
  const int n = 200000;
  const double h = (t1 - t0) / n;
  // The speed of the point (a cos t, b sin t), whose integral over t is the length.
  const auto f = [&](double t) { return std::hypot(a * std::sin(t), b * std::cos(t)); };
  double s = f(t0) + f(t1);
  for (int i = 1; i < n; ++i)
    s += f(t0 + i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

// The counts let the test show at the end that each kind was really met, and not passed over
// without notice.
struct Counts
{
  std::map<std::string, int> checked;
  int skipped = 0;
  double mostNegativeBulge = 0.0;
};

// Runs the checks shared by the 2D curves. The scale is a typical size of the curve and sets the
// tolerance and the query offset. isChain allows for curves that may visit a point twice, which a
// single arc doesn't do apart from its closing point.
void checkCurve(const QeGeCurve2d& curve, const Expected& expected, double scale, const std::string& what,
                bool isChain)
{
  SCOPED_TRACE(what);
  QeGeInterval interval;
  curve.getInterval(interval);
  // An unbounded interval ends this function at once, since the sampling below divides the
  // interval into steps.
  ASSERT_TRUE(interval.isBounded());
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  const double total = upper - lower;
  const bool closed = curve.isClosed();
  // Grows with the curve: 1e-6 at a scale of 1000, but no finer than 1e-9 for curves smaller than
  // 1.
  const double tol = 1e-9 * std::max(1.0, scale);

  // Length: whole and from the start to each sample, and back again.
  EXPECT_NEAR(curve.length(), expected.length, 1e-9 * std::max(1.0, expected.length));

  // A dense sample for the closest-point and extents checks.
  std::vector<QeGePoint2d> dense;
  const int denseCount = 4000;
  for (int i = 0; i <= denseCount; ++i)
    dense.push_back(curve.evalPoint(lower + total * i / denseCount));
  // The extents are asked of the concrete class. Whatever is neither arc nor ellipse is cast to a
  // polyline, so another kind of curve passed in here needs a branch of its own.
  QeGeExtents2d extents;
  if (curve.isKindOf(QeGe::kCircArc2d))
    static_cast<const QeGeCircArc2d&>(curve).getGeomExtents(extents);
  else if (curve.isKindOf(QeGe::kEllipArc2d))
    static_cast<const QeGeEllipArc2d&>(curve).getGeomExtents(extents);
  else
    static_cast<const QeGePolyline2d&>(curve).getGeomExtents(extents);
  QeGeExtents2d denseBox;
  for (const QeGePoint2d& p : dense) {
    denseBox.addPoint(p);
    EXPECT_TRUE(p.x >= extents.minPoint().x - tol && p.x <= extents.maxPoint().x + tol &&
                p.y >= extents.minPoint().y - tol && p.y <= extents.maxPoint().y + tol)
      << "sample outside the extents";
  }
  // Tight as well: no wider than the sample's reach plus one sample step.
  const double slack = total / denseCount * std::max(1.0, expected.length / std::max(total, 1e-300)) + tol;
  // The slack is one parameter step times the mean speed, taken as at least 1. With an interval of
  // 6.28 and a length of 62.8 that is 6.28 / 4000 * 10, about 0.0157. The samples can miss the
  // true extreme by a little, so the extents may reach further, but by no more than this.
  EXPECT_LE(denseBox.minPoint().x - extents.minPoint().x, slack);
  EXPECT_LE(denseBox.minPoint().y - extents.minPoint().y, slack);
  EXPECT_LE(extents.maxPoint().x - denseBox.maxPoint().x, slack);
  EXPECT_LE(extents.maxPoint().y - denseBox.maxPoint().y, slack);

  const double offset = 0.05 * std::max(scale, 1e-3);
  for (int k = 0; k < 50; ++k) {
    // Dividing by 49 puts the first and last of the 50 samples exactly on the two ends.
    const double t = lower + total * k / 49.0;
    const QeGePoint2d p = curve.evalPoint(t);
    const double back = curve.paramOf(p);
    double diff = std::fabs(back - t);
    // On a closed curve the start and end are one point, and paramOf may name either. A difference
    // close to the whole interval therefore counts as none.
    if (closed)
      diff = std::min(diff, std::fabs(std::fabs(back - t) - total));
    if (diff > tol * 10) {
      // A chain that touches itself may name the other visit of the point.
      EXPECT_TRUE(isChain && curve.evalPoint(back).isEqualTo(p, QeGeTolerance(tol, tol)))
        << "paramOf(evalPoint(" << t << ")) = " << back;
    }
    // Going from parameter to length and back must return the same parameter. The last sample of a
    // closed chain, its closing point, is left out.
    if (!isChain || !closed || k < 49) {
      EXPECT_NEAR(curve.paramAtLength(lower, curve.length(lower, t)), t, tol * 10);
    }

    // Different factors for x and y spread the query points around the curve, so they fall on both
    // sides of it.
    const QeGePoint2d q = p + QeGeVector2d(offset * std::cos(k * 1.3), offset * std::sin(k * 1.7));
    const QeGePoint2d c = curve.closestPointTo(q);
    double nearest = 1e300;
    for (const QeGePoint2d& d : dense)
      nearest = std::min(nearest, d.distanceTo(q));
    // A sample lies on the curve, so its distance is an upper bound for the true closest distance;
    // the answer may be nearer but not farther.
    EXPECT_LE(c.distanceTo(q), nearest + tol) << "closest point at " << t;
    EXPECT_TRUE(curve.isOn(c, QeGeTolerance(tol * 100, tol * 100))) << "closest point not on the curve";
  }

  if (expected.hasArea) {
    // A start value that no expected area takes, so a call that leaves it unset can't pass.
    double value = -1.0;
    // Giving the same parameter twice is expected to yield the area of the whole curve; for an
    // open arc that is the part cut off by its chord.
    ASSERT_TRUE(curve.area(lower, lower, value));
    EXPECT_NEAR(value, expected.area, 1e-9 * std::max(1.0, expected.area));
  }
}

// Builds each entity from its raw group codes, works out length and area by formula and hands both
// to checkCurve. Entities too small to measure are counted as skipped, and the run stops at the
// first entity that fails.
TEST(GeometryCorpus, CurvesOfEveryDxfFile)
{
  const std::vector<Entity> entities = corpusEntities();
  if (entities.empty())
    GTEST_SKIP() << "no corpus beside this checkout";
  Counts counts;
  for (const Entity& e : entities) {
    const std::string what = e.file + " " + e.kind;
    try {
    if (e.kind == "CIRCLE" || e.kind == "ARC") {
      const QeGePoint2d center(e.real(10), e.real(20));
      const double r = e.real(40);
      // Written as a negation so that a radius that is not a number is passed over too.
      if (!(r > 1e-9)) {
        ++counts.skipped;
        continue;
      }
      Expected ex;
      if (e.kind == "CIRCLE") {
        const QeGeCircArc2d circle(center, r);
        ex.length = 2 * kPi * r;
        ex.hasArea = true;
        ex.area = kPi * r * r;
        checkCurve(circle, ex, r, what, false);
      } else {
        // The file gives arc angles in degrees, unlike the ellipse parameters further down, which
        // are used as they are.
        const double s = e.real(50) * kPi / 180.0, t = e.real(51) * kPi / 180.0;
        const QeGeCircArc2d arc(center, r, s, t);
        double sweep = t - s;
        // An arc may run through angle zero: from 350 to 10 degrees the difference is -340, and
        // adding a full turn gives 20.
        if (sweep < 0)
          sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
        ex.length = r * sweep;
        // For very small sweeps the angle and its sine nearly cancel, so the area is left
        // unchecked there.
        ex.hasArea = sweep > 1e-6;
        ex.area = r * r * (sweep - std::sin(sweep)) / 2.0;
        checkCurve(arc, ex, r, what, false);
        // The same arc as an ellipse passes through the same points.
        const QeGeEllipArc2d asEllipse(arc);
        // Both curves are evaluated by the angle from the start of the arc, so equal u must give
        // equal points.
        for (int k = 0; k < 50; ++k) {
          const double u = sweep * k / 49.0;
          EXPECT_TRUE(asEllipse.evalPoint(u).isEqualTo(arc.evalPoint(u), QeGeTolerance(1e-9 * r, 1e-9 * r)))
            << what;
        }
        // Built clockwise from the other end, the arc covers the same points.
        const QeGeCircArc2d reversed(center, r, -t, -s, QeGeVector2d::kXAxis, true);
        // Measured clockwise, the start angle -t is the direction t, where the arc ends.
        EXPECT_TRUE(reversed.startPoint().isEqualTo(arc.endPoint(), QeGeTolerance(1e-9 * r, 1e-9 * r))) << what;
        EXPECT_NEAR(reversed.length(), ex.length, 1e-9 * std::max(1.0, ex.length)) << what;
      }
      ++counts.checked[e.kind];
    } else if (e.kind == "ELLIPSE") {
      const QeGePoint2d center(e.real(10), e.real(20));
      const QeGeVector2d major(e.real(11), e.real(21));
      const double ratio = e.real(40);
      // The file gives the major axis as a vector from the centre and the minor one as a ratio to
      // its length.
      const double a = major.length(), b = a * ratio;
      if (!(a > 1e-9) || !(b > 1e-9)) {
        ++counts.skipped;
        continue;
      }
      // A drawing seen from below runs the other way round.
      const double side = e.real(230, 1.0) < 0 ? -1.0 : 1.0;
      const QeGeVector2d minor = major.perpVector() * side;
      // Without codes 41 and 42 the ellipse is a full one.
      const double t0 = e.real(41, 0.0), t1 = e.real(42, 2 * kPi);
      const QeGeEllipArc2d ellipse(center, major, minor, a, b, t0, t1);
      double sweep = t1 - t0;
      // From 6 to 1 the difference is -5, and one turn makes it about 1.283.
      while (sweep < 0)
        sweep += 2 * kPi;
      Expected ex;
      ex.length = ellipseLength(a, b, t0, t0 + sweep);
      // Just the full ellipse has the closed form pi a b; partial ones go without an area check.
      ex.hasArea = std::fabs(sweep - 2 * kPi) < 1e-12;
      ex.area = kPi * a * b;
      checkCurve(ellipse, ex, a, what, false);
      ++counts.checked[e.kind];
    } else if (e.kind == "LWPOLYLINE") {
      QeGePoint2dArray vertices;
      QeGeDoubleArray bulges;
      // Code 10 opens a vertex and gives it a zero bulge, keeping both arrays the same length.
      // Codes 20 and 42 then fill in the latest vertex, and are ignored before the first one.
      for (const Pair& p : e.pairs) {
        if (p.code == 10) {
          vertices.append(QeGePoint2d(std::stod(p.value), 0.0));
          bulges.append(0.0);
        } else if (p.code == 20 && !vertices.isEmpty()) {
          vertices.last().y = std::stod(p.value);
        } else if (p.code == 42 && !bulges.isEmpty()) {
          bulges.last() = std::stod(p.value);
          counts.mostNegativeBulge = std::min(counts.mostNegativeBulge, bulges.last());
        }
      }
      const bool closed = (static_cast<int>(e.real(70)) & 1) != 0;
      const uint32_t n = vertices.length();
      Expected ex;
      double scale = 0.0;
      double signedArea = 0.0;
      // For an open polyline without vertices, n - 1 wraps round to the largest unsigned value;
      // the n >= 2 test in the loop keeps that from being used.
      const uint32_t stretches = closed ? n : n - 1;
      for (uint32_t i = 0; n >= 2 && i < stretches; ++i) {
        const QeGePoint2d& a = vertices[i];
        const QeGePoint2d& b = vertices[(i + 1) % n];
        // Bulge i belongs to the stretch from vertex i to the next, so the last vertex's bulge
        // matters only when the polyline is closed.
        ex.length += bulgeStretchLength(a, b, bulges[i]);
        scale = std::max(scale, a.distanceTo(vertices[0]));
      }
      for (uint32_t i = 0; n >= 2 && i < n; ++i) {
        const QeGePoint2d& a = vertices[i];
        const QeGePoint2d& b = vertices[(i + 1) % n];
        // Shoelace term plus the cap of the stretch. Vertices (0,0) and (2,0), both with bulge 1,
        // have terms of zero and two caps of pi / 2, together the disc of radius 1.
        signedArea += (a.x * b.y - b.x * a.y) / 2.0 + bulgeCap(a, b, bulges[i]);
      }
      if (n < 2 || ex.length < 1e-9) {
        ++counts.skipped;
        continue;
      }
      // The signed sum above includes the closing stretch even for an open polyline, so it is used
      // only for closed ones.
      ex.hasArea = closed;
      // A clockwise polyline sums to a negative value, while the expected area is positive.
      ex.area = std::fabs(signedArea);
      const QeGeSegmentChain2d chain(vertices, bulges, closed);
      // Large bulges can carry the curve far from vertices that lie close together, so a quarter
      // of the length serves as a lower bound for the scale.
      checkCurve(chain, ex, std::max(scale, ex.length / 4), what, true);
      ++counts.checked[e.kind];
    }
    } catch (const QeError& error) {
      // An error thrown by the engine becomes a failure of this entity, and the check below then
      // ends the loop.
      ADD_FAILURE() << what << ": engine error " << error.resultCode();
    }
    if (::testing::Test::HasFailure())
      break; // one entity's story is enough to read
  }
  // A corpus that is present but yields none of a kind must fail, or the test could pass without
  // checking it.
  EXPECT_GT(counts.checked["CIRCLE"], 0);
  EXPECT_GT(counts.checked["ARC"], 0);
  EXPECT_GT(counts.checked["ELLIPSE"], 0);
  EXPECT_GT(counts.checked["LWPOLYLINE"], 0);
  // The corpus holds a bulge of more than a half turn.
  EXPECT_LT(counts.mostNegativeBulge, -1.0);
  std::printf("checked %d circles, %d arcs, %d ellipses, %d polylines; %d degenerate passed over\n",
              counts.checked["CIRCLE"], counts.checked["ARC"], counts.checked["ELLIPSE"],
              counts.checked["LWPOLYLINE"], counts.skipped);
}
// The 3D checks: the same facts in space for arcs and circles on their own
// planes and for 3D polylines.
void checkCurve3d(const QeGeCurve3d& curve, double expectedLength, double scale, const std::string& what)
{
  SCOPED_TRACE(what);
  QeGeInterval interval;
  curve.getInterval(interval);
  ASSERT_TRUE(interval.isBounded());
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  const double total = upper - lower;
  const bool closed = curve.isClosed();
  const double tol = 1e-9 * std::max(1.0, scale);
  EXPECT_NEAR(curve.length(lower, upper), expectedLength, 1e-9 * std::max(1.0, expectedLength));
  std::vector<QeGePoint3d> dense;
  const int denseCount = 4000;
  for (int i = 0; i <= denseCount; ++i)
    dense.push_back(curve.evalPoint(lower + total * i / denseCount));
  QeGePoint3d lo, hi;
  // Arcs and ellipses give their extents directly; other curves are measured through their
  // bounding block. Here the box only has to hold the samples, and its tightness is not tested.
  if (curve.isKindOf(QeGe::kCircArc3d) || curve.isKindOf(QeGe::kEllipArc3d)) {
    QeGeExtents3d ext;
    if (curve.isKindOf(QeGe::kCircArc3d))
      static_cast<const QeGeCircArc3d&>(curve).getGeomExtents(ext);
    else
      static_cast<const QeGeEllipArc3d&>(curve).getGeomExtents(ext);
    lo = ext.minPoint();
    hi = ext.maxPoint();
  } else {
    curve.orthoBoundBlock().getMinMaxPoints(lo, hi);
  }
  for (const QeGePoint3d& p : dense)
    EXPECT_TRUE(p.x >= lo.x - tol && p.x <= hi.x + tol && p.y >= lo.y - tol && p.y <= hi.y + tol &&
                p.z >= lo.z - tol && p.z <= hi.z + tol)
      << "sample outside the extents";
  const double offset = 0.05 * std::max(scale, 1e-3);
  for (int k = 0; k < 50; ++k) {
    const double t = lower + total * k / 49.0;
    const QeGePoint3d p = curve.evalPoint(t);
    const double back = curve.paramOf(p);
    double diff = std::fabs(back - t);
    if (closed)
      diff = std::min(diff, std::fabs(diff - total));
    if (diff > tol * 10) {
      // Another parameter is accepted for any curve here, as long as it leads to the same point.
      EXPECT_TRUE(curve.evalPoint(back).isEqualTo(p, QeGeTolerance(tol, tol)))
        << "paramOf(evalPoint(" << t << ")) = " << back;
    }
    // The fixed z part lifts the query point out of flat curves parallel to the xy plane, so the
    // closest point has to be found in space.
    const QeGePoint3d q = p + QeGeVector3d(offset * std::cos(k * 1.3), offset * std::sin(k * 1.7), offset * 0.3);
    const QeGePoint3d c = curve.closestPointTo(q);
    double nearest = 1e300;
    for (const QeGePoint3d& d : dense)
      nearest = std::min(nearest, d.distanceTo(q));
    EXPECT_LE(c.distanceTo(q), nearest + tol) << "closest point at " << t;
  }
}

// Circles, arcs and ellipses are checked in space and then carried back to their own plane and
// compared with the 2D classes. Polylines go through the space checks alone.
TEST(GeometryCorpus, CurvesInSpace)
{
  const std::vector<Entity> entities = corpusEntities();
  if (entities.empty())
    GTEST_SKIP() << "no corpus beside this checkout";
  std::map<std::string, int> checked;
  for (const Entity& e : entities) {
    const std::string what = e.file + " " + e.kind;
    try {
      if (e.kind == "ARC" || e.kind == "CIRCLE") {
        const double r = e.real(40);
        if (!(r > 1e-9))
          continue;
        // Without codes 210 to 230 the normal is the z axis.
        const QeGeVector3d normal(e.real(210, 0.0), e.real(220, 0.0), e.real(230, 1.0));
        const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(normal);
        const QeGePoint3d ocsCenter(e.real(10), e.real(20), e.real(30));
        // Centres of arcs and circles are given in the plane's own coordinates and must be turned
        // into world ones. A copy is transformed, since the plane coordinates are needed again for
        // the flat arc.
        const QeGePoint3d center = QeGePoint3d(ocsCenter).transformBy(toWorld);
        const QeGeVector3d xAxis = QeGeVector3d(QeGeVector3d::kXAxis).transformBy(toWorld);
        // A circle keeps these values and runs the full turn.
        double s = 0.0, t = 2 * kPi;
        if (e.kind == "ARC") {
          s = e.real(50) * kPi / 180.0;
          t = e.real(51) * kPi / 180.0;
        }
        const QeGeCircArc3d arc(center, normal, xAxis, r, s, t);
        // Taken from the arc's own angles, so the length check ties length to angles; the
        // comparison with the flat arc below ties the points to the values in the file.
        const double sweep = arc.endAng() - arc.startAng();
        checkCurve3d(arc, r * sweep, r, what);
        // On its own plane it is the 2D arc of the same values.
        const QeGeCircArc2d flat(QeGePoint2d(ocsCenter.x, ocsCenter.y), r, s, t);
        const QeGeMatrix3d toPlane = toWorld.inverse();
        for (int k = 0; k < 50; ++k) {
          const double u = sweep * k / 49.0;
          // The 2D arc is evaluated from 0, while the arc in space counts from its start angle,
          // which is therefore added.
          const QeGePoint3d local = arc.evalPoint(arc.startAng() + u).transformBy(toPlane);
          // Back in the plane's coordinates, each point must keep the height of the centre.
          EXPECT_NEAR(local.z, ocsCenter.z, 1e-9 * std::max(1.0, r)) << what;
          EXPECT_TRUE(QeGePoint2d(local.x, local.y).isEqualTo(flat.evalPoint(u), QeGeTolerance(1e-9 * r, 1e-9 * r)))
            << what << " at " << u;
        }
        ++checked[e.kind];
      } else if (e.kind == "ELLIPSE") {
        QeGeVector3d normal(e.real(210, 0.0), e.real(220, 0.0), e.real(230, 1.0));
        // With a unit normal, the cross product below keeps the length of a major axis lying in
        // the plane.
        normal.normalize();
        // Centre and major axis of an ellipse are used as world coordinates directly, without the
        // plane transform that arcs need.
        const QeGePoint3d center(e.real(10), e.real(20), e.real(30));
        const QeGeVector3d major(e.real(11), e.real(21), e.real(31));
        const double a = major.length(), b = a * e.real(40);
        if (!(a > 1e-9) || !(b > 1e-9))
          continue;
        // Normal z and major x give minor y, so the parameter runs counterclockwise seen against
        // the normal.
        const QeGeVector3d minor = normal.crossProduct(major);
        const double t0 = e.real(41, 0.0), t1 = e.real(42, 2 * kPi);
        QeGeEllipArc3d arc;
        arc.set(center, major, minor, a, b, t0, t1);
        const double sweep = arc.endAng() - arc.startAng();
        checkCurve3d(arc, ellipseLength(a, b, arc.startAng(), arc.endAng()), a, what);
        // On its own plane it is the 2D ellipse of the same values.
        const QeGeMatrix3d toPlane = QeGeMatrix3d::planeToWorld(normal).inverse();
        const QeGePoint3d c = QeGePoint3d(center).transformBy(toPlane);
        // The major axis goes into the plane too; turned a quarter to the left, as (-m.y, m.x), it
        // gives the flat minor axis.
        const QeGeVector3d m = QeGeVector3d(major).transformBy(toPlane);
        const QeGeEllipArc2d flat(QeGePoint2d(c.x, c.y), QeGeVector2d(m.x, m.y), QeGeVector2d(-m.y, m.x), a, b, t0,
                                  t1);
        for (int k = 0; k < 50; ++k) {
          const double u = sweep * k / 49.0;
          const QeGePoint3d local = arc.evalPoint(arc.startAng() + u).transformBy(toPlane);
          EXPECT_TRUE(QeGePoint2d(local.x, local.y).isEqualTo(flat.evalPoint(u), QeGeTolerance(1e-9 * a, 1e-9 * a)))
            << what << " at " << u;
        }
        ++checked[e.kind];
      } else if (e.kind == "POLYLINE" && (static_cast<int>(e.real(70)) & 8) != 0) {
        // Bit 8 of code 70 selects these polylines; the others are not checked here.
        QeGePoint3dArray vertices;
        bool inVertex = false;
        for (const Pair& p : e.pairs) {
          if (p.code == -1) {
            // Coordinates before the first marker belong to the polyline entity itself and are
            // passed over.
            inVertex = true;
            vertices.append(QeGePoint3d());
          } else if (inVertex && p.code == 10) {
            vertices.last().x = std::stod(p.value);
          } else if (inVertex && p.code == 20) {
            vertices.last().y = std::stod(p.value);
          } else if (inVertex && p.code == 30) {
            vertices.last().z = std::stod(p.value);
          }
        }
        // A closed polyline repeats its first vertex at the end.
        if ((static_cast<int>(e.real(70)) & 1) != 0 && !vertices.isEmpty())
          vertices.append(vertices.first());
        // The vertices are joined by straight lines, so the sum of their distances is the whole
        // length.
        double len = 0.0, scale = 0.0;
        for (uint32_t i = 1; i < vertices.length(); ++i) {
          len += vertices[i].distanceTo(vertices[i - 1]);
          scale = std::max(scale, vertices[i].distanceTo(vertices[0]));
        }
        if (vertices.length() < 2 || len < 1e-9)
          continue;
        const QeGePolyline3d polyline(vertices);
        // As for the 2D chains, the scale is at least a quarter of the length.
        checkCurve3d(polyline, len, std::max(scale, len / 4), what);
        ++checked["POLYLINE"];
      }
    } catch (const QeError& error) {
      ADD_FAILURE() << what << ": engine error " << error.resultCode();
    }
    if (::testing::Test::HasFailure())
      break;
  }
  EXPECT_GT(checked["ARC"], 0);
  EXPECT_GT(checked["CIRCLE"], 0);
  EXPECT_GT(checked["ELLIPSE"], 0);
  // A floor tied to the corpus: if the reader begins to lose polylines or their vertices, the
  // count drops below it and the test fails.
  EXPECT_GE(checked["POLYLINE"], 265);
  std::printf("checked %d circles, %d arcs, %d ellipses, %d 3D polylines in space\n", checked["CIRCLE"],
              checked["ARC"], checked["ELLIPSE"], checked["POLYLINE"]);
}
} // namespace
