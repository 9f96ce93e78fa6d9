// Geometry of solid-model files in their own words: curve and surface
// records written here as SAT, read, written back, and their NURBS forms
// measured against the exact surfaces; B-spline data, laws and colours.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/QeGeCompositeCurve3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGeTorus.h"
#include "modeler/acis/AcisBSpline.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisLaw.h"
#include "modeler/acis/AcisNurbs.h"
#include "modeler/acis/AcisSample.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTokenList.h"

using namespace ACIS;

namespace {

constexpr double kPi = std::numbers::pi;

// The span points into the string's own memory, so the string must outlive every reader of it. A
// temporary passed straight into importSat lives to the end of that statement; a text that a
// stream reads over several statements has to be a literal or a named string.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Builds a whole file around the records. The header's record count is found by counting "#\n", so
// a record must end in exactly that to be counted. From version 200 a second header part follows,
// and from 700 its strings carry an "@" length. One record at 700 gives "700 1 1 0", then the
// three strings, the three numbers, the record and the end marker.
std::string sat(int version, const std::string& records) {
  int count = 0;
  for (std::size_t at = records.find("#\n"); at != std::string::npos; at = records.find("#\n", at + 1)) ++count;
  std::string h = std::to_string(version) + " " + std::to_string(count) + " 1 0\n";
  const std::string at = version >= 700 ? "@" : "";
  if (version >= 200) h += at + "7 unknown " + at + "4 ACIS " + at + "0 \n1 9.9999999999999995e-07 1e-10\n";
  return h + records + "End-of-ACIS-data\n";
}

// The failed expectation does not stop the test: the caller still receives whatever was written,
// and its own comparison then reports the difference as well.
std::string exported(File& f, std::uint32_t flags) {
  std::string out;
  EXPECT_TRUE(f.exportSat(out, flags)) << f.lastError();
  return out;
}

// "" when both hold the same tokens, header strings apart.
std::string diff(const std::string& a, const std::string& b) {
  return compareTokens(listTokens(bytesOf(a)), listTokens(bytesOf(b)));
}

// Searches in record order and accepts classes derived from T too. A null entry simply fails the
// cast and is passed over. The pointer is into the File, so use it only while that File lives.
template <class T> T* firstOf(const File& f) {
  for (int i = 0; i < f.recordCount(); ++i)
    if (auto* t = dynamic_cast<T*>(f.recordAt(i))) return t;
  return nullptr;
}

std::vector<double> valuesOf(const ABc_KnotVector& k) { return k.values(); }

std::vector<double> valuesOf(const QeGeKnotVector& k) {
  std::vector<double> v;
  for (int i = 0; i < k.length(); ++i) v.push_back(k[i]);
  return v;
}

// The size check has to come first, because the loop indexes both vectors by the length of one.
// Being an ASSERT in a helper, it leaves only this function; the calling test goes on with its
// next case.
void expectKnots(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " knot " << i;
}

// Text as the writer ends its lines.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The code of the ABException the call raises, 0 when none.
template <class F> int codeOf(F f) {
  // Only ABException is turned into a number. Any other exception passes through and fails the
  // test, so 0 does not hide a crash of another kind.
  try {
    f();
  } catch (const ABException& e) {
    return e.code();
  }
  return 0;
}

// Centre at the origin, axes x and y, both radii 1: the point at angle t is (cos t, sin t, 0). The
// arcs built from it can therefore be checked by hand.
const QeGeEllipArc3d kUnitCircle(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 1.0, 1.0);

} // namespace

// --- NURBS building blocks ------------------------------------------------------------------

TEST(AcisNurbs, KnotVectorsOfTheConstructions) {
  struct Case {
    const char* what;
    std::vector<double> got;
    std::vector<double> want;
  };
  PlaneDef plane(nullptr);
  QeGeNurbSurface patch;
  ASSERT_TRUE(plane.getNurbSurface(patch, QeGeInterval(2, 5), QeGeInterval(-1, 1)));
  QeGeKnotVector pu, pv;
  patch.getUKnots(pu);
  patch.getVKnots(pv);
  // The rows show what the arguments after the two angles do. With 0 the knots run over [0, 1],
  // with 1 they lie on the angles, with 2 they span the range given next, here 3 to 7. An arc gets
  // one span per quarter turn begun, so 1e-9 past a quarter already gives two. The closing 2 in
  // the range row splits a quarter in two, with a doubled knot at 5. Sweeps beyond a turn are cut
  // to 2 pi.
  const Case cases[] = {
      {"full ellipse", valuesOf(ABc_NURBSEllipse(kUnitCircle, 0, 2 * kPi, 0, 0, 0, 1).knots()),
       {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}},
      {"quarter ellipse", valuesOf(ABc_NURBSEllipse(kUnitCircle, 0, kPi / 2, 0, 0, 0, 1).knots()), {0, 0, 0, 1, 1, 1}},
      {"just over a quarter", valuesOf(ABc_NURBSEllipse(kUnitCircle, 0, kPi / 2 + 1e-9, 0, 0, 0, 1).knots()),
       {0, 0, 0, .5, .5, 1, 1, 1}},
      {"half, knots on the angles", valuesOf(ABc_NURBSEllipse(kUnitCircle, 1, 1 + kPi, 1, 0, 0, 1).knots()),
       {1, 1, 1, 1 + kPi / 2, 1 + kPi / 2, 1 + kPi, 1 + kPi, 1 + kPi}},
      {"more than a turn is one turn", valuesOf(ABc_NURBSEllipse(kUnitCircle, 0, 5 * kPi, 1, 0, 0, 1).knots()),
       {0, 0, 0, kPi / 2, kPi / 2, kPi, kPi, 3 * kPi / 2, 3 * kPi / 2, 2 * kPi, 2 * kPi, 2 * kPi}},
      {"quarter, knots on a range", valuesOf(ABc_NURBSEllipse(kUnitCircle, 0, kPi / 2, 2, 3, 7, 2).knots()),
       {3, 3, 3, 5, 5, 7, 7, 7}},
      {"bilinear patch in u", valuesOf(pu), {2, 2, 5, 5}},
      {"bilinear patch in v", valuesOf(pv), {-1, -1, 1, 1}},
  };
  for (const Case& c : cases) expectKnots(c.got, c.want, c.what);
  // Quadratic arcs share their end points: four quarters need 4 * 2 + 1 = 9 points, one quarter
  // needs 3. Adding 3 for degree plus one gives the 12 and 6 knots listed above.
  EXPECT_EQ(ABc_NURBSEllipse(kUnitCircle, 0, 2 * kPi, 0, 0, 0, 1).numPoints(), 9);
  EXPECT_EQ(ABc_NURBSEllipse(kUnitCircle, 0, kPi / 2, 0, 0, 0, 1).numPoints(), 3);
  EXPECT_EQ(patch.propertiesInU() & 17, 17);
}

// An entry is a knot value with its multiplicity, which may not exceed the degree. The two end
// knots are written with one repeat fewer than they have in memory. Five interior knots at degree
// 3 become 3 and 2. Six at the end drop to five and become 2 and 3, so that the full entry comes
// last.
TEST(AcisNurbs, KnotEntriesSplitAboveTheDegree) {
  struct Case {
    const char* what;
    std::vector<double> knots;
    int degree;
    std::vector<std::pair<double, int>> entries;
  } cases[] = {
      {"clamped cubic", {0, 0, 0, 0, 1, 1, 1, 1}, 3, {{0, 3}, {1, 3}}},
      {"interior knot of five", {0, 0, 0, 0, .5, .5, .5, .5, .5, 1, 1, 1, 1}, 3, {{0, 3}, {.5, 3}, {.5, 2}, {1, 3}}},
      {"last knot of six", {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 3, {{0, 3}, {1, 2}, {1, 3}}},
      {"ends closer than the tolerance", {0, 0, 1e-12, 1e-12}, 1, {{0, 1}, {1e-12, 1}}},
      {"interior run closer than the tolerance", {0, 0, .5, .5 + 1e-12, 1, 1}, 1,
       {{0, 1}, {.5, 1}, {.5 + 1e-12, 1}, {1, 1}}},
      {"quadratic with doubled knots", {0, 0, 0, .25, .25, .5, .5, 1, 1, 1}, 2, {{0, 2}, {.25, 2}, {.5, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    // The vector's tolerance of 1e-9 is wider than the 1e-12 gaps in two of the cases. Entries
    // must be grouped by equal value and not by this tolerance, or those knots would merge and the
    // multiplicities change.
    const QeGeKnotVector k(int(c.knots.size()), c.knots.data(), 1e-9);
    EXPECT_EQ(BS_2_3_Curve::knotEntriesForWriting(k, c.degree), c.entries) << c.what;
    // Read back, the entries give the knots again.
    std::string text = std::to_string(c.entries.size());
    for (const auto& [v, m] : c.entries) text += " " + formatDouble(v, 1e-7) + " " + std::to_string(m);
    // Blanks stand where a curve would have its control points, so the stream still holds bytes
    // after the last knot. Counts that the remaining data cannot hold are refused when curves are
    // read, as the B-spline tests below show.
    text += std::string(200, ' ');
    AUXStreamInTextOD in(bytesOf(text), 700);
    // Reading gives the end knots their missing repeat back. The clamped cubic is written as 0
    // three times and 1 three times and returns as four of each, eight knots in all.
    expectKnots(valuesOf(BS_2_3_Curve::readKnots(in, c.degree)), c.knots, c.what);
  }
}

// The first constructor argument is the index of the last control point and the second the order,
// so 4 and 3 require 4 + 3 + 1 = 8 knots. The curve is quadratic with five points over [0, 3].
TEST(AcisNurbs, SpanSearchHasARelativeTolerance) {
  const double k[] = {0, 0, 0, 1, 2, 3, 3, 3};
  const ABc_KnotVector kv(4, 3, k);
  // The end parameter belongs to the last non-empty span, which starts at index 4; otherwise a
  // curve could not be evaluated at its own end.
  EXPECT_EQ(kv.findSpan(3.0), 4);
  EXPECT_EQ(kv.findSpan(3.0 - 1e-7), 4);
  EXPECT_EQ(kv.findSpan(0.5), 2);
  // Just below a knot counts as on it: 1 - 1e-7 falls into span 3, which begins at 1, while 1 -
  // 1e-4 is far enough away to stay in span 2. A parameter before the first knot gives -1.
  EXPECT_EQ(kv.findSpan(1.0 - 1e-7), 3);
  EXPECT_EQ(kv.findSpan(1.0 - 1e-4), 2);
  EXPECT_EQ(kv.findSpan(-1.0), -1);
  // An index outside the eight knots answers with -9999 and does not read past the array. Callers
  // have to know this value, since no error is raised.
  EXPECT_EQ(kv.knotAt(-1), -9999.0);
  EXPECT_EQ(kv.knotAt(8), -9999.0);
  // Index 5 holds the first of the three knots at 3, and the multiplicity counts the whole run.
  EXPECT_EQ(kv.multiplicityAt(5), 3);
  // Order 3 means three basis functions differ from zero in a span, so the buffer needs three
  // places. They add up to 1 at any parameter in the range; the samples include both ends and the
  // knot at 1, where span selection matters most.
  double N[3];
  for (double x : {0.0, 0.3, 1.0, 2.7, 3.0}) {
    ASSERT_GE(kv.basisFunctions(x, N), 0) << x;
    EXPECT_NEAR(N[0] + N[1] + N[2], 1.0, 1e-14) << x;
  }
}

TEST(AcisNurbs, CurveDerivativesInsertionAndReversal) {
  // A rational cubic.
  const double k[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  // The curve starts as a straight line, and its knots and points are then replaced together. They
  // must fit each other: five points of order 4 need nine knots. The domain becomes [0, 2] with
  // one interior knot at 1.
  ABc_NURBSCurve c(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), true, 0, 1);
  c.knots() = ABc_KnotVector(4, 4, k);
  c.points() = {AUXpPoint({0, 0, 0}, 1), AUXpPoint({1, 2, 0}, 2), AUXpPoint({2, -1, 1}, 0.5),
                AUXpPoint({3, 1, 2}, 1.5), AUXpPoint({4, 0, 0}, 1)};
  // Derivatives against central differences of the points.
  for (double x : {0.3, 1.0, 1.6}) {
    // The vector starts with the first derivative, not with the point: d[0] is the first and d[1]
    // the second.
    std::vector<QeGeVector3d> d;
    ASSERT_TRUE(c.derivatives(x, 2, d));
    // The step weighs truncation against rounding. The second difference divides by h * h = 1e-10,
    // which lifts rounding near 1e-16 to about 1e-6, hence its looser bound. At x = 1 the samples
    // straddle the interior knot; a cubic with a simple knot has a continuous second derivative,
    // so the comparison holds there too.
    const double h = 1e-5;
    QeGePoint3d a, m, b;
    c.evalPoint(x - h, a);
    c.evalPoint(x, m);
    c.evalPoint(x + h, b);
    EXPECT_LT((d[0] - (b - a) / (2 * h)).length(), 1e-6) << x;
    EXPECT_LT((d[1] - ((b - m) - (m - a)) / (h * h)).length(), 1e-3) << x;
  }
  std::vector<QeGeVector3d> d;
  // For this curve of order 4, asking for five derivatives or for none is refused with false,
  // while four are given. A rational cubic has a fourth derivative that need not vanish.
  EXPECT_FALSE(c.derivatives(0.5, 5, d));
  EXPECT_FALSE(c.derivatives(0.5, 0, d));
  EXPECT_TRUE(c.derivatives(0.5, 4, d));
  // Inserting a knot keeps the curve.
  const ABc_NURBSCurve more(c, 0.7, 0);
  // One inserted knot brings one more control point, five becoming six, with the shape unchanged.
  // The loop below measures that.
  EXPECT_EQ(more.numPoints(), 6);
  // reverse() works in place, so a copy is reversed and the original kept for comparison. The
  // domain stays [0, 2], and the point at x is found at 2 - x.
  const ABc_NURBSCurve reversed = [&] {
    ABc_NURBSCurve r = c;
    r.reverse();
    return r;
  }();
  // The step is a power of two, so x reaches 2.0 without rounding and the closed end is really
  // among the samples.
  for (double x = 0; x <= 2.0; x += 0.125) {
    QeGePoint3d p, q, r;
    ASSERT_TRUE(c.evalPoint(x, p));
    ASSERT_TRUE(more.evalPoint(x, q));
    ASSERT_TRUE(reversed.evalPoint(2.0 - x, r));
    EXPECT_LT(p.distanceTo(q), 1e-12) << x;
    EXPECT_LT(p.distanceTo(r), 1e-12) << x;
  }
  QeGePoint3d none;
  // An empty curve and a control point index one past the last are reported through the return
  // value, not by an exception.
  EXPECT_FALSE(ABc_NURBSCurve().evalPoint(0.0, none));
  EXPECT_FALSE(c.controlPointAt(5, none));
}

// On a closed curve a parameter before the start is carried round by the length of the domain:
// -0.01 evaluates like 2 pi - 0.01. Without this, code that steps slightly past the seam would
// leave the circle.
TEST(AcisNurbs, AClosedCurveEvaluatedBeforeItsStartComesRoundToItsEnd) {
  const ABc_NURBSEllipse full(kUnitCircle, 0, 2 * kPi, 1, 0, 0, 1);
  ASSERT_TRUE(full.isClosedCurve());
  QeGePoint3d before, end;
  ASSERT_TRUE(full.evalPoint(-0.01, before));
  ASSERT_TRUE(full.evalPoint(2 * kPi - 0.01, end));
  EXPECT_LT(before.distanceTo(end), 1e-12);
  // The rational arc is the circle.
  for (double t = 0; t < 2 * kPi; t += 0.1) {
    QeGePoint3d p;
    ASSERT_TRUE(full.evalPoint(t, p));
    // A rational quadratic represents the circle exactly, so only rounding is allowed. Between
    // knots the parameter is not exactly the angle, which is why the distance from the centre is
    // tested and not the point at angle t.
    EXPECT_NEAR(p.asVector().length(), 1.0, 1e-14) << t;
  }
}

// A profile lying on the axis has no radius from which a starting direction could be taken, so the
// construction must choose one without dividing by zero. The result collapses onto the axis but
// still has the full net: two points along the line and 2 * 2 + 1 = 5 round the half turn.
TEST(AcisNurbs, AProfileOnTheAxisRevolvesAboutAReferenceOfItsOwn) {
  const ABc_NURBSCurve onAxis(QeGePoint3d(0, 0, -1), QeGePoint3d(0, 0, 1), true, 0, 1);
  const ABc_NURBSSurface s =
      ABc_NURBSSurface::revolution(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 2), onAxis, 0, 1, 0, kPi);
  ASSERT_EQ(s.numU(), 2);
  ASSERT_EQ(s.numV(), 5);
  for (int i = 0; i < s.numU(); ++i)
    for (int j = 0; j < s.numV(); ++j) {
      const QeGePoint3d p = s.pointAt(i, j).toPoint();
      EXPECT_NEAR(std::hypot(p.x, p.y), 0.0, 1e-12);
    }
  // A sum surface of two lines is their parallelogram.
  const ABc_NURBSCurve a(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0), true, 0, 1);
  const ABc_NURBSCurve b(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 3, 1), true, 0, 1);
  // A net point is a's point plus b's point less the common base: (2, 0, 0) + (1, 3, 1) - (1, 1,
  // 1) = (2, 2, 0). The base given here is b's own start, so the edge along the first parameter is
  // a itself.
  const ABc_NURBSSurface sum = ABc_NURBSSurface::sum(a, b, QeGePoint3d(1, 1, 1));
  EXPECT_TRUE(sum.pointAt(1, 1).toPoint().isEqualTo(QeGePoint3d(2, 2, 0)));
}

// --- analytic definitions -----------------------------------------------------------------

namespace {
// A surface record's text at version 700: the entity fields, then the
// definition's, then unbounded intervals.
std::string surfaceRecord(const std::string& word, const std::string& fields) {
  return word + "-surface $-1 -1 $-1 " + fields + " I I I I #\n";
}
} // namespace

// The primitive solids' surfaces: every NURBS form lies on its exact
// surface, and the kinds are the ones the primitives build.
TEST(AcisGeometry, PrimitiveSurfacesSampleOntoTheirExactSurfaces) {
  // The half angle is taken from the change of radius over the height, top less base. It is
  // negative for a solid that narrows upwards, here atan2(-1, 4), about -0.245, and positive for
  // one that widens.
  const double frustum = std::atan2(1.0 - 2.0, 4.0);    // h 4, base 2, top 1
  const double apexForm = std::atan2(0.0 - 2.0, 4.0);   // top radius 0
  const double widening = std::atan2(3.0 - 2.0, 4.0);   // top wider than base
  // The radius is written twice: as the length of the major axis vector and again after the sine
  // and cosine, where it is the scale of the u parameter. The angle itself is not stored, only its
  // sine and cosine.
  auto cone = [](double angle, double ratio, double radius) {
    return "0 0 0 0 0 1 " + formatDouble(radius, 1e-7) + " 0 0 " + formatDouble(ratio, 1e-7) + " I I " +
           formatDouble(std::sin(angle), 1e-7) + " " + formatDouble(std::cos(angle), 1e-7) + " " +
           formatDouble(radius, 1e-7) + " forward";
  };
  // The two ranges that touch an apex end at u = -1 / sin(angle), where the radius reaches zero:
  // about 2.236 for the apex form and -4.123 for the widening cone. A longer range would run on
  // into the opposite cone. The sine also decides the kind: 0 makes the record a cylinder, and 1
  // with cosine 0 makes it a plane.
  struct Case {
    const char* what;
    std::string record;
    int type;
    QeGeInterval height; // the first range of a cone
    int propsU;          // 0: not checked
  } cases[] = {
      {"frustum", surfaceRecord("cone", cone(frustum, 1, 1.5)), kGeCone, QeGeInterval(-0.5, 0.5), 17},
      {"elliptical frustum", surfaceRecord("cone", cone(frustum, 0.5, 1.5)), kGeEllipCone, QeGeInterval(-0.5, 0.5), 17},
      {"apex form, apex first", surfaceRecord("cone", cone(apexForm, 1, 1)), kGeCone,
       QeGeInterval(0, 1 / std::fabs(std::sin(apexForm))), 33},
      {"widening cone, apex last", surfaceRecord("cone", cone(widening, 1, 2)), kGeCone,
       QeGeInterval(-1 / std::sin(widening), 0), 65},
      {"cylinder", surfaceRecord("cone", "0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward"), kGeCylinder,
       QeGeInterval(-1, 1), 17},
      {"elliptical cylinder", surfaceRecord("cone", "0 0 0 0 0 1 2 0 0 0.5 I I 0 -1 2 forward"), kGeEllipCylinder,
       QeGeInterval(-1, 1), 17},
      {"flat cone", surfaceRecord("cone", "0 0 1 0 0 1 2 0 0 1 I I 1 0 2 forward"), kGePlane, QeGeInterval(-1, 1), 0},
      {"sphere", surfaceRecord("sphere", "0 0 0 1.5 1 0 0 0 0 1 forward_v"), kGeSphere, QeGeInterval(), 0},
      {"plain torus", surfaceRecord("torus", "0 0 0 0 0 1 5 1 1 0 0 forward_v"), kGeTorus, QeGeInterval(), 0},
      {"torus of equal radii", surfaceRecord("torus", "0 0 0 0 0 1 1 1 1 0 0 forward_v"), kGeTorus, QeGeInterval(), 0},
      {"apple torus", surfaceRecord("torus", "0 0 0 0 0 1 1 2 1 0 0 forward_v"), kGeTorus, QeGeInterval(), 0},
      {"lemon torus", surfaceRecord("torus", "0 0 0 0 0 1 -1 2 1 0 0 forward_v"), kGeTorus, QeGeInterval(), 0},
      {"torus of negative major radius", surfaceRecord("torus", "0 0 0 0 0 1 -5 1 1 0 0 forward_v"), kGeTorus,
       QeGeInterval(), 0},
      {"wedge slope", surfaceRecord("plane", "0 0 0 0.44721359549995793 0 0.89442719099991586 0 1 0 forward_v"),
       kGePlane, QeGeInterval(-2, 2), 0},
      {"wedge side", surfaceRecord("plane", "0 -2 0 0 -1 0 -1 0 0 forward_v"), kGePlane, QeGeInterval(-2, 2), 0},
  };
  // Surfaces handed out, kept past their files: each is the caller's own.
  std::vector<std::pair<std::unique_ptr<QeGeSurface>, QeGePoint3d>> kept;
  for (const Case& c : cases) {
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(700, c.record)))) << c.what << ": " << f.lastError();
    auto* s = firstOf<Surface>(f);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->definition().geType(), c.type) << c.what;
    // What comes back is a bounded external surface wrapped round the real one. The kind is
    // therefore asked of the wrapper through its questions, and just the one matching the
    // definition may say yes.
    std::unique_ptr<QeGeSurface> first = s->definition().createGeSurface();
    ASSERT_EQ(first->type(), QeGe::kExternalBoundedSurface) << c.what;
    const auto& wrapped = static_cast<const QeGeExternalBoundedSurface&>(*first);
    const std::pair<bool, int> kinds[] = {{wrapped.isPlane(), kGePlane},
                                          {wrapped.isSphere(), kGeSphere},
                                          {wrapped.isCylinder(), kGeCylinder},
                                          {wrapped.isCone(), kGeCone},
                                          {wrapped.isEllipCylinder(), kGeEllipCylinder},
                                          {wrapped.isEllipCone(), kGeEllipCone},
                                          {wrapped.isTorus(), kGeTorus}};
    for (const auto& [is, kind] : kinds) EXPECT_EQ(is, kind == c.type) << c.what << " asked for " << kind;
    // A second surface is made for unwrapping, because the first must stay whole to be kept beyond
    // this loop turn. Only after the type check do the casts elsewhere to a concrete class make
    // sense.
    std::unique_ptr<QeGeSurface> second = unwrapGeSurface(s->definition().createGeSurface());
    ASSERT_EQ(int(second->type()), c.type) << c.what;
    // The expected point is taken now, while the file exists. The check after the loop evaluates
    // the kept surface when its File has been destroyed, which would fail if the surface still
    // leaned on the file's definition.
    kept.emplace_back(std::move(first), second->evalPoint(QeGePoint2d(0.3, 0.2)));
    QeGeInterval u, v;
    sampleRanges(s->definition(), geometrySize(f), u, v);
    // Rows with a bounded range replace the sampled u range by their own. Spheres and tori carry a
    // default interval, which is unbounded, and so keep the ranges found from the model's size.
    if (c.height.isBounded()) u = c.height;
    // Starting at 1.0 makes the bound below fail if the sampler returns true without setting the
    // distance.
    double distance = 1.0;
    ASSERT_TRUE(sampleSurface(s->definition(), u, v, 100, distance)) << c.what;
    EXPECT_LE(distance, 1e-9 * geometrySize(f)) << c.what;
    if (c.propsU) {
      QeGeNurbSurface nurb;
      ASSERT_TRUE(s->definition().getNurbSurface(nurb, u, v));
      // The mask 0x71 keeps the bits 1, 16, 32 and 64. An expected 17 thus also demands that 32
      // and 64 are clear; 33 and 65 belong to the two ranges that end at an apex.
      EXPECT_EQ(nurb.propertiesInU() & 0x71, c.propsU) << c.what;
    }
    EXPECT_EQ(diff(exported(f, 700 | kFormatText), sat(700, c.record)), "") << c.what;
  }
  for (const auto& [surface, point] : kept) EXPECT_LT(surface->evalPoint(QeGePoint2d(0.3, 0.2)).distanceTo(point), 1e-12);
}

// Ownership decides what a later change to the original surface does. An owner holds a copy, so
// the local cylinder is not tied to it; a borrower refers to the caller's surface, which must then
// outlive it and whose changes it shows.
TEST(AcisGeometry, AnAdapterAnswersForTheSurfaceItHolds) {
  QeGeCylinder cylinder(2.0, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeGeInterval(-1, 1),
                        -kPi, kPi);
  ABSurface_ExternalImpl owner;
  owner.set(&cylinder, 0, true);
  EXPECT_TRUE(owner.isCylinder());
  EXPECT_FALSE(owner.isEllipCylinder());
  EXPECT_TRUE(owner.isOwnerOfSurface());
  QeGeSurface* held = nullptr;
  ASSERT_TRUE(owner.getBaseSurface(held));
  // The base surface is handed out as a new object that the caller has to delete, hence the
  // unique_ptr. It is neither the wrapper nor the cylinder passed in.
  std::unique_ptr<QeGeSurface> base(held);
  EXPECT_EQ(base->type(), QeGe::kCylinder);
  EXPECT_NE(base.get(), &cylinder);

  QeGeNurbSurface patch;
  ASSERT_TRUE(PlaneDef(nullptr).getNurbSurface(patch, QeGeInterval(0, 1), QeGeInterval(0, 1)));
  ABSurface_ExternalImpl borrower;
  borrower.set(&patch, 0, false);
  // A borrowed NURBS patch answers no to all the kind questions, isNurbs included, so code that
  // tells surfaces apart must not expect one of them to be true.
  EXPECT_FALSE(borrower.isPlane() || borrower.isSphere() || borrower.isCylinder() || borrower.isCone() ||
               borrower.isEllipCylinder() || borrower.isEllipCone() || borrower.isTorus() || borrower.isNurbs());
  // A copy of an owner holds a surface of its own; of a borrower, the same one.
  std::unique_ptr<QeIGeExtSurface> ownerCopy(owner.copy()), borrowerCopy(borrower.copy());
  EXPECT_TRUE(ownerCopy->isOwnerOfSurface());
  EXPECT_FALSE(borrowerCopy->isOwnerOfSurface());
  // The patch is rebuilt in place at z = 5 after the copies were made. The borrower's copy shows
  // the new height because it refers to the same patch; the owner's copy still matches the
  // cylinder.
  ASSERT_TRUE(bilinearPatch(QeGePoint3d(0, 0, 5), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeGeInterval(0, 1),
                            QeGeInterval(0, 1), patch));
  EXPECT_EQ(borrowerCopy->evalPoint(QeGePoint2d(0, 0)), QeGePoint3d(0, 0, 5));
  EXPECT_EQ(ownerCopy->evalPoint(QeGePoint2d(0, 0)), cylinder.evalPoint(QeGePoint2d(0, 0)));

  // A borrower made owner, through the library's interface, holds a copy:
  // the surface it borrowed may change.
  static_cast<QeIGeExternalSurface&>(borrower).makeOwner();
  EXPECT_TRUE(borrower.isOwnerOfSurface());
  ASSERT_TRUE(bilinearPatch(QeGePoint3d(0, 0, 9), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeGeInterval(0, 1),
                            QeGeInterval(0, 1), patch));
  // The patch now lies at z = 9, but the former borrower still answers z = 5, the state it had
  // when makeOwner() ran.
  EXPECT_EQ(borrower.evalPoint(QeGePoint2d(0, 0)), QeGePoint3d(0, 0, 5));
  // Surfaces of revolution and blend supports cannot be copied: reported.
  spl_sur_ExternalImpl revolved;
  blendSupportExternalImpl support;
  EXPECT_THROW(static_cast<QeIGeExternalSurface&>(revolved).makeOwner(), QeError);
  EXPECT_THROW(static_cast<QeIGeExternalSurface&>(support).makeOwner(), QeError);
}

// The tube range is where R + r cos v is not negative, so the surface is not covered twice. For R
// = 1, r = 2 that means cos v >= -0.5, or about 2.094 to either side: the apple. For R = -1, r = 2
// it means cos v >= 0.5, about 1.047: the lemon. With equal radii the sum just touches zero at the
// ends, so the range stays full and neither flag is set.
TEST(AcisGeometry, TorusFormsAndCylinderSides) {
  struct Case {
    double R, r;
    bool lemon, apple;
    double lo, hi;
  } cases[] = {{5, 1, false, false, -kPi, kPi},
               {1, 2, false, true, std::acos(0.5) - kPi, kPi - std::acos(0.5)},
               {-1, 2, true, false, -std::acos(0.5), std::acos(0.5)},
               {1, 1, false, false, -kPi, kPi}};
  for (const Case& c : cases) {
    File f;
    const std::string text = "0 0 0 0 0 1 " + formatDouble(c.R, 1e-7) + " " + formatDouble(c.r, 1e-7) + " 1 0 0 forward_v";
    ASSERT_TRUE(f.importSat(bytesOf(sat(700, surfaceRecord("torus", text))))) << f.lastError();
    const auto& t = firstOf<Torus>(f)->def();
    EXPECT_EQ(t.isLemon(), c.lemon) << c.R << " " << c.r;
    EXPECT_EQ(t.isApple(), c.apple) << c.R << " " << c.r;
    double lo, hi;
    t.tubeRange(lo, hi);
    EXPECT_NEAR(lo, c.lo, 1e-14);
    EXPECT_NEAR(hi, c.hi, 1e-14);
    const auto g = unwrapGeSurface(t.createGeSurface());
    const auto& torus = static_cast<const QeGeTorus&>(*g);
    EXPECT_EQ(torus.isLemon(), c.lemon);
    EXPECT_EQ(torus.isApple(), c.apple);
  }
  // With sine 0 the sign of the cosine carries the side of a cylinder: 1 has the normal pointing
  // outwards, -1 inwards. The sense word is the same in both records.
  for (const char* cosine : {"1", "-1"}) {
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(700, surfaceRecord("cone", std::string("0 0 0 0 0 1 2 0 0 1 I I 0 ") +
                                                                         cosine + " 2 forward")))));
    const auto g = unwrapGeSurface(firstOf<Cone>(f)->def().createGeSurface());
    EXPECT_EQ(static_cast<const QeGeCylinder&>(*g).isOuterNormal(), cosine[0] == '1') << cosine;
  }
}

// The layouts grow with the version, and a file written at the version it was read at must give
// the same tokens. Plane ranges come in at 106 as flagged ends: "1 -1 1 2 0 1 3" is -1 to 2, then
// unbounded to 3. The cone's u scale is present at 400 but not at 300, and the sense changes from
// a number to a word.
TEST(AcisGeometry, FieldsFollowTheirVersions) {
  struct Case {
    int version;
    std::string record;
  } cases[] = {
      {105, "plane-surface $-1 0 0 0 0 0 1 1 0 0 1 #\n"},
      {106, "plane-surface $-1 0 0 0 0 0 1 1 0 0 0 1 -1 1 2 0 1 3 #\n"},
      {105, "cone-surface $-1 0 0 0 0 0 1 2 0 0 1 0 1 0 #\n"},
      {300, "cone-surface $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0.5 0.8660254037844386 reversed I I I I #\n"},
      {400, "cone-surface $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0.5 0.8660254037844386 3 forward I I I I #\n"},
      {105, "sphere-surface $-1 1 2 3 4 1 0 0 0 0 1 0 #\n"},
      {105, "torus-surface $-1 0 0 0 0 0 1 5 1 1 0 0 1 #\n"},
      {700, "straight-curve $-1 -1 $-1 1 2 3 0 0 2 F -1 F 1 #\n"},
      {700, "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I #\n"},
      {700, "transform $-1 -1 1 0 0 0 1 0 0 0 1 5 6 7 2 no_rotate no_reflect no_shear #\n"},
  };
  for (const Case& c : cases) {
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(c.version, c.record)))) << c.record << f.lastError();
    EXPECT_EQ(diff(exported(f, std::uint32_t(c.version) | kFormatText), sat(c.version, c.record)), "") << c.record;
    // And through the binary form.
    File again;
    // Text is read, written as binary, read again and written as text, so that a field lost or
    // misplaced in the binary form shows up as a token difference.
    ASSERT_TRUE(again.importSat(bytesOf(exported(f, std::uint32_t(c.version) | kFormatBinary))));
    EXPECT_EQ(diff(exported(again, std::uint32_t(c.version) | kFormatText), sat(c.version, c.record)), "") << c.record;
  }
  // Definitions of the oldest streams, read directly.
  PlaneDef old(nullptr);
  AUXStreamInTextOD oldPlane(bytesOf("0 0 0 1 0 0 "), 102);
  old.read(oldPlane);
  EXPECT_TRUE(old.uDirection().isEqualTo(QeGeVector3d(1, 0, 0)));
  ConeDef oldCone(nullptr);
  AUXStreamInTextOD oldCones(bytesOf("0 0 0 0 0 1 2 0 0 1 0 1 "), 102);
  oldCone.read(oldCones);
  // The old layout has neither scale nor sense. The scale is then taken from the length of the
  // major axis, 2, and the cone counts as not reversed.
  EXPECT_EQ(oldCone.uScale(), 2.0);
  EXPECT_FALSE(oldCone.reversed());
  SphereDef oldSphere(nullptr);
  AUXStreamInTextOD oldSpheres(bytesOf("1 2 3 4 "), 102);
  // Just a centre and a radius are given, so the directions of the sphere must come from defaults.
  // Sampling shows that these defaults are usable.
  oldSphere.read(oldSpheres);
  double distance = 1.0;
  EXPECT_TRUE(sampleSurface(oldSphere, QeGeInterval(), QeGeInterval(), 100, distance));
  EXPECT_LT(distance, 1e-12);
  File zero;
  // The record's u direction is the zero vector. Reading must replace it by some direction at
  // right angles to the normal, since evaluating the plane with a zero axis would collapse it to a
  // line.
  ASSERT_TRUE(zero.importSat(bytesOf(sat(700, surfaceRecord("plane", "0 0 0 0 0 1 0 0 0 forward_v")))));
  const QeGeVector3d u = firstOf<Plane>(zero)->def().uDirection();
  EXPECT_FALSE(u.isZeroLength());
  EXPECT_NEAR(u.dotProduct(QeGeVector3d(0, 0, 1)), 0.0, 1e-15);
}

TEST(AcisGeometry, EllipseAndLineDefinitions) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(700, "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I #\n"
                                           "straight-curve $-1 -1 $-1 1 2 3 0 0 2 I I #\n"))));
  const EllipseDef& e = firstOf<Ellipse>(f)->def();
  EXPECT_EQ(e.ellipse().majorRadius(), 2.0);
  // The minor radius is the major length times the ratio, 2 * 0.5 = 1, and the minor axis follows
  // from normal cross major, here z cross x = y.
  EXPECT_EQ(e.ellipse().minorRadius(), 1.0);
  EXPECT_TRUE(e.minorAxis().isEqualTo(QeGeVector3d(0, 1, 0)));
  // Its kept NURBS form runs over [-pi, pi].
  ASSERT_TRUE(e.nurbCurve());
  EXPECT_NEAR(e.nurbCurve()->startParam(), -kPi, 1e-15);
  const StraightDef& s = firstOf<Straight>(f)->def();
  // The direction (0, 0, 2) is not normalised, so a parameter step of 1 covers two units: at 1.5
  // the height is 3 + 1.5 * 2 = 6. Going back, the point at height 7 has the parameter (7 - 3) / 2
  // = 2.
  EXPECT_TRUE(s.evalPoint(1.5).isEqualTo(QeGePoint3d(1, 2, 6)));
  EXPECT_EQ(s.paramOf(QeGePoint3d(1, 2, 7)), 2.0);
  // This line is unbounded at both ends and has no NURBS form. Asking for one raises an error,
  // where the ellipse above returns a curve.
  EXPECT_EQ(codeOf([&] { s.nurbCurve(); }), 5);
  for (Curve* c : {static_cast<Curve*>(firstOf<Ellipse>(f)), static_cast<Curve*>(firstOf<Straight>(f))}) {
    double distance = 1.0;
    ASSERT_TRUE(sampleCurve(c->definition(), QeGeInterval(-1, 2), 100, distance));
    EXPECT_LE(distance, 1e-14);
  }
  Degenerate_curveDef degenerate(nullptr);
  EXPECT_EQ(codeOf([&] { degenerate.startPoint(); }), 5);
  Null_curveDef null(nullptr);
  // A null curve evaluates to the origin and raises nothing, but looking up the parameter of a
  // point elsewhere does raise an error.
  EXPECT_TRUE(null.evalPoint(7.0).isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_EQ(codeOf([&] { null.paramOf(QeGePoint3d(1, 0, 0)); }), 6);
}

TEST(AcisGeometry, ReversedCurvesKeepTheirPointsAtNegatedParameters) {
  QeGeLineSeg3d seg(QeGePoint3d(1, 2, 3), QeGeVector3d(2, 0, 0));
  seg.setInterval(QeGeInterval(0.25, 0.75));
  const QeGeLineSeg3d before = seg;
  reverseLineSeg(seg);
  QeGeEllipArc3d arc(QeGePoint3d(0, 0, 1), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 2, 1, 0.5, 2.0);
  const QeGeEllipArc3d arcBefore = arc;
  reverseEllipArc(arc);
  // The segment's points move from t to 1 - t, which maps its range [0.25, 0.75] onto itself. The
  // arc's move from t to -t, so [0.5, 2] becomes [-2, -0.5]. Parameters 0 and 1 lie outside the
  // segment's range and show that the underlying line is turned too.
  for (double t : {0.0, 0.25, 1.0}) EXPECT_LT(seg.evalPoint(1 - t).distanceTo(before.evalPoint(t)), 1e-14) << t;
  for (double t : {0.5, 1.0, 2.0}) EXPECT_LT(arc.evalPoint(-t).distanceTo(arcBefore.evalPoint(t)), 1e-14) << t;
  EXPECT_NEAR(arc.startAng(), -2.0, 1e-15);
  EXPECT_TRUE(arc.startPoint().isEqualTo(arcBefore.endPoint()));
}

// Several definitions are read from one stream, so each reader must stop exactly after its own
// fields or the next name is lost. The names are matched whatever their case; an unknown word,
// such as "line" or "cylinder", raises code 6.
TEST(AcisGeometry, DefinitionsNamedInsideRecords) {
  File f;
  const std::string text = "STRAIGHT 1 2 3 0 0 1 I I  Null_Curve  line 0 0 0 ";
  AUXStreamInTextOD in(bytesOf(text), 700);
  EXPECT_TRUE(dynamic_cast<StraightDef*>(createCurveDef(&f, in).get()));
  EXPECT_TRUE(dynamic_cast<Null_curveDef*>(createCurveDef(&f, in).get()));
  EXPECT_EQ(codeOf([&] { createCurveDef(&f, in); }), 6);
  const std::string surfaces = "Torus 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I null_surface cylinder";
  AUXStreamInTextOD sin(bytesOf(surfaces), 700);
  EXPECT_EQ(createSurfaceDef(&f, sin)->geType(), kGeTorus);
  EXPECT_EQ(createSurfaceDef(&f, sin)->geType(), kGeExternalSurface);
  EXPECT_EQ(codeOf([&] { createSurfaceDef(&f, sin); }), 6);
}

TEST(AcisGeometry, TransformsKeepTheirScaleOutOfTheMatrix) {
  File f;
  TransformRecord& t = *new TransformRecord(&f);
  Transform scaled;
  scaled.scale = 2.0;
  t.setValue(scaled);
  EXPECT_TRUE(t.getMatrix().isEqualTo(QeGeMatrix3d::scaling(2.0)));
  // Transforming by the identity makes the record split its matrix again. The factor 2 must return
  // to the scale with axes of unit length; left in both places it would count twice.
  t.transformBy(QeGeMatrix3d());
  EXPECT_EQ(t.value().scale, 2.0);
  EXPECT_TRUE(t.value().xAxis.isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_FALSE(t.value().reflect);
  QeGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  t.transformBy(mirror);
  // A mirror turns the determinant negative. That is held in the reflect flag, while the scale
  // stays at positive 2.
  EXPECT_TRUE(t.value().reflect);
  EXPECT_EQ(t.value().scale, 2.0);
  // Records from geometry-library curves.
  ENTITY* line = createCurveFromGe(&f, QeGeLineSeg3d(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 4)));
  ASSERT_TRUE(dynamic_cast<Straight*>(line));
  EXPECT_TRUE(static_cast<Straight*>(line)->def().direction().isEqualTo(QeGeVector3d(0, 0, 1)));
  // A NURBS curve is held exactly: an intersection curve over its B-spline.
  QeGeKnotVector knots;
  // Degree 1 with three points needs five knots, and the empty weight array makes the curve
  // non-rational. Parameter 1.5 is halfway along the second leg, from (4, 0, 0) to (4, 3, 0),
  // which gives (4, 1.5, 0).
  for (double k : {0.0, 0.0, 1.0, 2.0, 2.0}) knots.append(k);
  QeGePoint3dArray corners;
  corners.append(QeGePoint3d(0, 0, 0));
  corners.append(QeGePoint3d(4, 0, 0));
  corners.append(QeGePoint3d(4, 3, 0));
  QeGeNurbCurve3d nurbs;
  nurbs.set(1, knots, corners, QeGeDoubleArray());
  auto* held = dynamic_cast<Intcurve*>(createCurveFromGe(&f, nurbs));
  ASSERT_TRUE(held);
  ASSERT_TRUE(dynamic_cast<Exact_int_cur*>(held->def().intCur()));
  ASSERT_TRUE(held->def().nurbCurve());
  EXPECT_TRUE(held->def().nurbCurve()->evalPoint(1.5).isEqualTo(QeGePoint3d(4, 1.5, 0)));
  // The two failures have different codes: 1 for a NURBS curve without data, 2 for a kind of curve
  // that has no record.
  EXPECT_EQ(codeOf([&] { createCurveFromGe(&f, QeGeNurbCurve3d()); }), 1);
  EXPECT_EQ(codeOf([&] { createCurveFromGe(&f, QeGeCompositeCurve3d()); }), 2);
  auto* plane = static_cast<Plane*>(createPlaneFromGe(&f, QeGePlane(QeGePoint3d(0, 0, 4), QeGeVector3d(0, 0, -3))));
  EXPECT_TRUE(plane->def().normal().isEqualTo(QeGeVector3d(0, 0, -1)));
  EXPECT_NEAR(plane->def().uDirection().dotProduct(plane->def().normal()), 0.0, 1e-15);
}

// --- B-spline data ------------------------------------------------------------------------

TEST(AcisBSpline, CurveDataReadsAndWritesItsOwnLayout) {
  // After the name come the degree, the closure and the number of knot entries, then the entries,
  // then the points. There is no point count; it follows from the knots. For the cubic, 3 + 3 plus
  // the two missing repeats make 8 knots, less 4 leaves 4 points. Rational curves add a weight to
  // each point.
  struct Case {
    int version;
    std::string text;
    std::string written; // empty: the text itself
  } cases[] = {
      {700, "nullbs ", ""},
      {700, "nubs 3 open 2 \n0 3 1 3 \n0 0 0 \n1 1 0 \n2 1 0 \n3 0 1 \n", ""},
      {700, "NURBS 2 open 2 \n0 2 1 2 \n1 0 0 1 \n1 1 0 0.70710678118654757 \n0 1 0 1 \n", ""},
      {150, "nubs 1 closed 2 \n0 1 1 1 \n0 0 0 \n1 1 1 \n", ""},
  };
  for (const Case& c : cases) {
    BS3_Curve curve;
    AUXStreamInTextOD in(bytesOf(c.text), c.version);
    curve.read(in);
    AUXStreamOutTextOD out(c.version, 1e-7);
    curve.write(out);
    EXPECT_EQ(out.bytes(), crlf(c.written.empty() ? c.text : c.written)) << c.text;
  }
  // Before 200 the closure is a word; from 200 an enumeration.
  BS3_Curve old;
  AUXStreamInTextOD in(bytesOf(cases[3].text), 150);
  old.read(in);
  EXPECT_EQ(old.closure().value(), 1);
  AUXStreamOutBinaryOD bin(700, 1e-7);
  old.write(bin);
  EXPECT_NE(bin.bytes().find(char(21)), std::string::npos);
  // A 2D curve writes no z.
  BS2_Curve flat;
  AUXStreamInTextOD in2(bytesOf("nubs 1 open 2 \n0 1 1 1 \n0 0 \n1 2 \n"), 700);
  flat.read(in2);
  AUXStreamOutTextOD out2(700, 1e-7);
  flat.write(out2);
  EXPECT_EQ(out2.bytes(), crlf("nubs 1 open 2 \n0 1 1 1 \n0 0 \n1 2 \n"));
  // There is no layout for this data at version 102, so writing raises an error and does not
  // produce something a reader would misread.
  AUXStreamOutTextOD tooOld(102, 1e-7);
  EXPECT_EQ(codeOf([&] { flat.write(tooOld); }), 6);
}

TEST(AcisBSpline, KnotDataIsCheckedBeforeAnythingIsSized) {
  const char* bad[] = {
      "nubs 0 open 2 0 1 1 1 0 0 0 1 1 1",                  // degree 0
      "nubs -3 open 2 0 1 1 1 0 0 0 1 1 1",                 // negative degree
      "nubs 2000000000 open 2 0 1 1 1 0 0 0 1 1 1",         // degree beyond the data
      "nubs 1 open 2 0 1 1 5 0 0 0 1 1 1",                  // multiplicity above degree + 1
      "nubs 1 open 3 0 1 0.5 0 1 1 0 0 0 1 1 1",            // interior multiplicity 0
      "nubs 1 open 3 0 1 0.5 -7 1 1 0 0 0 1 1 1",           // negative multiplicity
      "nubs 2 open 2 0 1 1 1 0 0 0 1 1 1",                  // fewer than degree + 1 points
      "nubs 1 open 2000000000 0 1 1 1 0 0 0 1 1 1",         // entry count beyond the data
      "nubs 3 open 2 0 3 1 3 0 0 0",                        // points beyond the data
      "nubs 1 open 2 0 1 1 1 0 0 0 1 1 1 unknown",          // trailing data is fine...
  };
  // The last text is valid and is left out of this loop; it is read on its own below. New bad rows
  // must therefore go before it.
  for (std::size_t i = 0; i + 1 < std::size(bad); ++i) {
    BS3_Curve curve;
    AUXStreamInTextOD in(bytesOf(bad[i]), 700);
    // The huge degree and entry count must be refused by comparing them with the data left, before
    // memory is reserved for them. All the malformed texts give the same code, 2.
    EXPECT_EQ(codeOf([&] { curve.read(in); }), 2) << bad[i];
  }
  BS3_Curve fine;
  AUXStreamInTextOD in(bytesOf(bad[std::size(bad) - 1]), 700);
  EXPECT_EQ(codeOf([&] { fine.read(in); }), 0);
  // Two entries of 1 plus the two missing repeats make 4 knots; less degree 1 and one more, 2
  // points remain. The word after them stays unread in the stream.
  EXPECT_EQ(fine.numControlPoints(), 2);
  Summary_BS3_Curve summary;
  AUXStreamInTextOD s(bytesOf("0 "), 700);
  summary.read(s);
  AUXStreamOutTextOD out(700, 1e-7);
  summary.write(out);
  EXPECT_EQ(out.bytes(), crlf("0 \n\n"));
}

// A summary or a law list whose count is 0 or less holds nothing and the
// model reads on; a count past the data still fails it.
TEST(AcisBSpline, CountsOfNoneOrLessReadNothingAndTheModelReadsOn) {
  const std::string body = "body $-1 -1 $-1 $-1 $-1 $-1 #\n";
  // The records differ just in the kind, the summary and the tail, so a wrong number of values
  // consumed by the summary shifts all later fields and the import fails or differs.
  auto intcurve = [&](const std::string& kind, const std::string& summary, const std::string& tail) {
    return body + "intcurve-curve $-1 -1 $-1 forward { " + kind + " 21500 summary " + summary +
           " 0.001 OPEN torus 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I null_surface nubs 1 open 2 -1 1 2 1 "
           "0.5 -1 0.5 2 nullbs I I 0 0 0 0 " + tail + " } I I #\n";
  };
  // The two lists treat a negative count differently. A summary keeps its -1 and writes it again,
  // while law data are written with the number actually held, 0. The law rows also show a second
  // spelling, "lawintcur", which is read but written as "law_int_cur".
  const struct {
    const char* name;
    std::string records;
    std::string written; // empty: the records themselves
  } cases[] = {
      {"negative summary", intcurve("surf_int_cur", "-1", "surf1"), ""},
      {"empty summary", intcurve("surf_int_cur", "0", "surf1"), ""},
      {"summary of two", intcurve("surf_int_cur", "2 -1 2", "surf1"), ""},
      // Law data are written as held: none.
      {"law data count -1", intcurve("lawintcur", "2 -1 2", "@1 X -1 0"),
       intcurve("law_int_cur", "2 -1 2", "@1 X 0 0")},
      {"law data count 0", intcurve("lawintcur", "2 -1 2", "@1 X 0 0"),
       intcurve("law_int_cur", "2 -1 2", "@1 X 0 0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(21500, c.records)))) << f.lastError();
    ASSERT_NE(firstOf<Intcurve>(f), nullptr);
    // At this version the writer puts a header record of its own in front of the model, so the
    // expected text has to contain it as well.
    const std::string want =
        sat(21500, "asmheader $-1 -1 @12 208.0.4.7009 #\n" + (c.written.empty() ? c.records : c.written));
    // The records, the header's counts apart.
    auto recordsDiffer = [](const std::string& a, const std::string& b) {
      auto records = [](const std::string& text) {
        std::vector<ListedToken> t = listTokens(bytesOf(text));
        std::erase_if(t, [](const ListedToken& k) { return k.kind.starts_with("header"); });
        return t;
      };
      return compareTokens(records(a), records(b));
    };
    EXPECT_EQ(recordsDiffer(exported(f, 21500 | kFormatText), want), "");
    File again;
    ASSERT_TRUE(again.importSat(bytesOf(exported(f, 21500 | kFormatBinary)))) << again.lastError();
    EXPECT_EQ(recordsDiffer(exported(again, 21500 | kFormatText), want), "");
  }
  // Held as read, no values behind a negative count.
  Summary_BS3_Curve summary;
  AUXStreamInTextOD in(bytesOf("-4 7"), 700);
  summary.read(in);
  // The count is kept as read so that it can be written back unchanged, and the 7 behind it is not
  // taken as a knot. Knot questions then answer 0.0 and do not index an empty list.
  EXPECT_EQ(summary.count(), -4);
  EXPECT_EQ(summary.firstKnot(), 0.0);
  EXPECT_EQ(summary.knotAt(0), 0.0);
  AUXStreamOutTextOD out(700, 1e-7);
  summary.write(out);
  EXPECT_EQ(out.bytes(), crlf("-4 \n\n"));
  File f;
  AUXStreamInTextOD huge(bytesOf("2000000000 1 2"), 700);
  EXPECT_EQ(codeOf([&] { summary.read(huge); }), 2);
  AUXStreamInTextOD noLaws(bytesOf("@1 X -3 "), 700);
  EXPECT_TRUE(createLawDef(&f, noLaws)->data().empty());
}

// --- laws -----------------------------------------------------------------------------------

TEST(AcisLaw, LawsAreCarriedAsTheirText) {
  // A law is its text, with "@n" giving the length ("VEC(1,2,3)" is 10), followed by a count and
  // that many named data items. The null law has no count at all.
  const char* texts[] = {"@8 NULL_LAW \n", "@1 X \n0 \n",
                         ("@10 VEC(1,2,3) \n2 \n@5 TRANS 1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear \n"
                          "@4 EDGE straight 0 0 0 1 0 0 I I 0 1 \n")};
  for (const char* t : texts) {
    File f;
    AUXStreamInTextOD in(bytesOf(t), 700);
    const auto law = createLawDef(&f, in);
    AUXStreamOutTextOD out(700, 1e-7);
    writeLawDef(*law, out);
    EXPECT_EQ(out.bytes(), crlf(t));
  }
  File f;
  // Unlike the curve and surface names above, the names of law data must be in capitals: "trans"
  // raises code 6.
  AUXStreamInTextOD lower(bytesOf("@1 X 1 @5 trans"), 700);
  EXPECT_EQ(codeOf([&] { createLawDef(&f, lower); }), 6);
  AUXStreamInTextOD huge(bytesOf("@1 X 2000000000 "), 700);
  EXPECT_EQ(codeOf([&] { createLawDef(&f, huge); }), 2);
  // Numbers keep a decimal point whatever the locale.
  const char* was = std::setlocale(LC_NUMERIC, nullptr);
  // The pointer that setlocale returns may be overwritten by the next call, so the name is copied
  // before the locale is changed.
  const std::string saved = was ? was : "C";
  // German number rules use a decimal comma, which inside VEC(1,2.5,0) would look like one more
  // component. Where this locale is not installed the call changes nothing, and the checks run
  // under the locale in force.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  LawDef law(&f);
  law.setNumber(0.5);
  EXPECT_EQ(law.text(), "0.5");
  law.setVector(1, 2.5, 0);
  EXPECT_EQ(law.text(), "VEC(1,2.5,0)");
  // The locale belongs to the whole process, so it is put back before any other test formats or
  // reads numbers.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // X is the angle. The two vectors span the circle, the third argument is the taper per radian in
  // the factor (1 + X * taper), and the fourth is the advance per radian: 0.5 gives a rise of pi
  // after a full turn. Numbers have six decimals here, not the shortest form.
  EXPECT_EQ(helixLawText(QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 0, QeGeVector3d(0, 0, 0.5), QeGePoint3d(0, 0, 0)),
            "(VEC(1.000000,0.000000,0.000000)*COS(X)+VEC(0.000000,1.000000,0.000000)*SIN(X))*(1+X*0.000000)"
            "+X*VEC(0.000000,0.000000,0.500000)+VEC(0.000000,0.000000,0.000000)");
}

// --- colours --------------------------------------------------------------------------------

namespace {
// A body with one face whose chain holds an index, a true colour, a
// material and a mapper; the edge record beside it has spline data.
const std::string kColouredFace =
    "body $-1 -1 $-1 $-1 $-1 $1 #\n"
    "face $2 -1 $-1 $-1 $-1 $0 $-1 $-1 forward single #\n"
    "color-adesk-attrib $-1 -1 $3 $-1 $1 65535 #\n"
    "truecolor-adesk-attrib $-1 -1 $4 $2 $1 -1040187137 #\n"
    "material-adesk-attrib $-1 -1 $5 $3 $1 2 1 #\n"
    "materialmapper-adesk-attrib $-1 -1 $6 $4 $1 1 2 3 1 0 0 0 0 1 0 0 0 0 1 0 0.5 0.25 0 1 #\n"
    "Spline_Data-adesk-attrib $-1 -1 $-1 $5 $1 2 0 0 0 1 1 1 0 0 1 1 0 0 0.25 #\n";
} // namespace

TEST(AcisColour, ColouredFaceReadsAndWritesBackUnchanged) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(700, kColouredFace)))) << f.lastError();
  EXPECT_EQ(diff(exported(f, 700 | kFormatText), sat(700, kColouredFace)), "");
  File again;
  ASSERT_TRUE(again.importSat(bytesOf(exported(f, 700 | kFormatBinary)))) << again.lastError();
  EXPECT_EQ(diff(exported(again, 700 | kFormatText), sat(700, kColouredFace)), "");
  // The face is entry 2 of the file's list although the text calls it $1, so a reference from the
  // text cannot be passed to recordAt as it stands.
  ENTITY& face = *f.recordAt(2);
  std::uint16_t index = 0;
  std::int32_t trueColor = 0;
  ASSERT_TRUE(getColorIndex(face, index));
  // 65535 is the largest 16-bit value and must come back unsigned, not as -1. The true colour
  // below is a signed 32-bit number with the same bits as 0xC20000FF.
  EXPECT_EQ(index, 65535);
  ASSERT_TRUE(getTrueColor(face, trueColor));
  EXPECT_EQ(trueColor, -1040187137);
  // The 64-bit id is stored as two numbers, low half first: "2 1" is 1 * 2^32 + 2 = 4294967298.
  EXPECT_EQ(firstOf<Adesk_material>(f)->materialId(), (std::uint64_t(1) << 32) | 2);
  EXPECT_EQ(firstOf<Adesk_MaterialMapper>(f)->matrix()[12], 0.5);
  EXPECT_EQ(firstOf<Adesk_spline_data>(f)->points().size(), 2u);
  double rgb[3];
  // The face has an index and a true colour but no RGB attribute. The query reports that and does
  // not convert one of the others.
  EXPECT_FALSE(getRgbColor(face, rgb));
}

TEST(AcisColour, SettingColoursServesRemovesAndAdds) {
  const std::string indexAndTrue = "body $-1 -1 $-1 $-1 $-1 $1 #\n"
                                   "face $2 -1 $-1 $-1 $-1 $0 $-1 $-1 forward single #\n"
                                   "color-adesk-attrib $-1 -1 $3 $-1 $1 1 #\n"
                                   "truecolor-adesk-attrib $-1 -1 $-1 $2 $1 7 #\n";
  const std::string bare = "body $-1 -1 $-1 $-1 $-1 $1 #\n"
                           "face $-1 -1 $-1 $-1 $-1 $0 $-1 $-1 forward single #\n";
  const std::string rgbOnly = "body $-1 -1 $-1 $-1 $-1 $1 #\n"
                              "face $2 -1 $-1 $-1 $-1 $0 $-1 $-1 forward single #\n"
                              "rgb_color-st-attrib $-1 -1 $-1 $-1 $1 1 0 0 #\n";
  // The bits of kinds choose what is set: 1 is the index, and 6 covers both true colour and RGB.
  // The expected answer is true just in the row where another colour is removed, so false does not
  // mean failure: the other rows still change or add an index, add two attributes, or leave the
  // existing one alone. The models are held by reference and must stay alive as long as the table.
  struct Case {
    const char* what;
    const std::string& model;
    bool removeOthers, onlyIfNone;
    int kinds;
    bool answer;
    int attributes;        // on the face afterwards
    int index;             // -1: none
  } cases[] = {
      {"index, others removed", indexAndTrue, true, false, 1, true, 1, 5},
      {"index, others kept", indexAndTrue, false, false, 1, false, 2, 5},
      {"only if none, with an index there", indexAndTrue, false, true, 1, false, 2, 1},
      {"only if none, RGB does not count", rgbOnly, false, true, 1, false, 2, 5},
      {"true colour and RGB added", bare, false, false, 6, false, 2, -1},
  };
  for (const Case& c : cases) {
    File f;
    ASSERT_TRUE(f.importSat(bytesOf(sat(700, c.model)))) << c.what << f.lastError();
    ENTITY& face = *f.recordAt(2);
    EXPECT_EQ(setColor(face, 0x00FF8000, 5, c.removeOthers, c.onlyIfNone, c.kinds), c.answer) << c.what;
    int n = 0;
    // Attributes form a chain starting at the face, so walking it counts what was added or removed
    // and also shows that the forward links still lead to an end.
    for (Attrib* a = face.firstAttribute(); a; a = a->next()) ++n;
    EXPECT_EQ(n, c.attributes) << c.what;
    std::uint16_t index = 0;
    EXPECT_EQ(getColorIndex(face, index), c.index >= 0) << c.what;
    if (c.index >= 0) {
      EXPECT_EQ(index, c.index) << c.what;
    }
    // The file still writes and reads.
    File again;
    // Setting and removing colours relinks the attribute chain. Writing the model and reading it
    // again checks that no reference was left pointing at a removed record.
    EXPECT_TRUE(again.importSat(bytesOf(exported(f, 700 | kFormatText)))) << c.what << again.lastError();
  }
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat(700, indexAndTrue))));
  // Removal touches just the kind asked for: the index goes, and the true colour that followed it
  // in the chain is still found from the face.
  EXPECT_TRUE(removeColor(*f.recordAt(2), kColorIndex));
  EXPECT_FALSE(hasColor(*f.recordAt(2), kColorIndex));
  EXPECT_TRUE(hasColor(*f.recordAt(2), kColorTrue));
}
