// Every arc, circle, ellipse and lightweight polyline of the corpus DXF
// files, built as 2D curves and checked against facts that hold for any
// curve: parameters round-trip, closest points beat a dense sample, length
// and area match closed forms, extents hold every point.
#include "geometry/QeGeCircArc2d.h"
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

struct Pair
{
  int code;
  std::string value;
};

struct Entity
{
  std::string file;
  std::string kind;
  std::vector<Pair> pairs;

  double real(int code, double fallback = 0.0) const
  {
    for (const Pair& p : pairs)
      if (p.code == code)
        return std::stod(p.value);
    return fallback;
  }
};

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
  in.read(head, sizeof head);
  if (std::string(head, sizeof head).find("Binary DXF") != std::string::npos)
    return out;
  in.seekg(0);
  Entity* current = nullptr;
  while (std::getline(in, codeLine) && std::getline(in, value)) {
    int code = 0;
    try {
      code = std::stoi(trimmed(codeLine));
    } catch (...) {
      break;
    }
    value = trimmed(value);
    if (code == 0) {
      current = nullptr;
      if (value == "ARC" || value == "CIRCLE" || value == "ELLIPSE" || value == "LWPOLYLINE") {
        out.push_back({path.filename().string(), value, {}});
        current = &out.back();
      }
      continue;
    }
    if (current)
      current->pairs.push_back({code, value});
  }
  return out;
}

std::vector<Entity> corpusEntities()
{
  std::vector<Entity> all;
  const fs::path root = fs::path(LUMETRA_CORPUS_DIR) / "drawings";
  if (!fs::exists(root))
    return all;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".dxf")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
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

double bulgeStretchLength(const QeGePoint2d& a, const QeGePoint2d& b, double bulge)
{
  const double chord = a.distanceTo(b);
  if (std::fabs(bulge) <= 1e-10 || chord == 0.0)
    return chord;
  const double theta = 4.0 * std::atan(std::fabs(bulge));
  return chord / (2.0 * std::sin(theta / 2.0)) * theta;
}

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
  const int n = 200000;
  const double h = (t1 - t0) / n;
  const auto f = [&](double t) { return std::hypot(a * std::sin(t), b * std::cos(t)); };
  double s = f(t0) + f(t1);
  for (int i = 1; i < n; ++i)
    s += f(t0 + i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

struct Counts
{
  std::map<std::string, int> checked;
  int skipped = 0;
  double mostNegativeBulge = 0.0;
};

void checkCurve(const QeGeCurve2d& curve, const Expected& expected, double scale, const std::string& what,
                bool isChain)
{
  SCOPED_TRACE(what);
  QeGeInterval interval;
  curve.getInterval(interval);
  ASSERT_TRUE(interval.isBounded());
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  const double total = upper - lower;
  const bool closed = curve.isClosed();
  const double tol = 1e-9 * std::max(1.0, scale);

  // Length: whole and from the start to each sample, and back again.
  EXPECT_NEAR(curve.length(), expected.length, 1e-9 * std::max(1.0, expected.length));

  // A dense sample for the closest-point and extents checks.
  std::vector<QeGePoint2d> dense;
  const int denseCount = 4000;
  for (int i = 0; i <= denseCount; ++i)
    dense.push_back(curve.evalPoint(lower + total * i / denseCount));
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
  EXPECT_LE(denseBox.minPoint().x - extents.minPoint().x, slack);
  EXPECT_LE(denseBox.minPoint().y - extents.minPoint().y, slack);
  EXPECT_LE(extents.maxPoint().x - denseBox.maxPoint().x, slack);
  EXPECT_LE(extents.maxPoint().y - denseBox.maxPoint().y, slack);

  const double offset = 0.05 * std::max(scale, 1e-3);
  for (int k = 0; k < 50; ++k) {
    const double t = lower + total * k / 49.0;
    const QeGePoint2d p = curve.evalPoint(t);
    const double back = curve.paramOf(p);
    double diff = std::fabs(back - t);
    if (closed)
      diff = std::min(diff, std::fabs(std::fabs(back - t) - total));
    if (diff > tol * 10) {
      // A chain that touches itself may name the other visit of the point.
      EXPECT_TRUE(isChain && curve.evalPoint(back).isEqualTo(p, QeGeTolerance(tol, tol)))
        << "paramOf(evalPoint(" << t << ")) = " << back;
    }
    if (!isChain || !closed || k < 49)
      EXPECT_NEAR(curve.paramAtLength(lower, curve.length(lower, t)), t, tol * 10);

    const QeGePoint2d q = p + QeGeVector2d(offset * std::cos(k * 1.3), offset * std::sin(k * 1.7));
    const QeGePoint2d c = curve.closestPointTo(q);
    double nearest = 1e300;
    for (const QeGePoint2d& d : dense)
      nearest = std::min(nearest, d.distanceTo(q));
    EXPECT_LE(c.distanceTo(q), nearest + tol) << "closest point at " << t;
    EXPECT_TRUE(curve.isOn(c, QeGeTolerance(tol * 100, tol * 100))) << "closest point not on the curve";
  }

  if (expected.hasArea) {
    double value = -1.0;
    ASSERT_TRUE(curve.area(lower, lower, value));
    EXPECT_NEAR(value, expected.area, 1e-9 * std::max(1.0, expected.area));
  }
}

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
        const double s = e.real(50) * kPi / 180.0, t = e.real(51) * kPi / 180.0;
        const QeGeCircArc2d arc(center, r, s, t);
        double sweep = t - s;
        if (sweep < 0)
          sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
        ex.length = r * sweep;
        ex.hasArea = sweep > 1e-6;
        ex.area = r * r * (sweep - std::sin(sweep)) / 2.0;
        checkCurve(arc, ex, r, what, false);
        // The same arc as an ellipse passes through the same points.
        const QeGeEllipArc2d asEllipse(arc);
        for (int k = 0; k < 50; ++k) {
          const double u = sweep * k / 49.0;
          EXPECT_TRUE(asEllipse.evalPoint(u).isEqualTo(arc.evalPoint(u), QeGeTolerance(1e-9 * r, 1e-9 * r)))
            << what;
        }
        // Built clockwise from the other end, the arc covers the same points.
        const QeGeCircArc2d reversed(center, r, -t, -s, QeGeVector2d::kXAxis, true);
        EXPECT_TRUE(reversed.startPoint().isEqualTo(arc.endPoint(), QeGeTolerance(1e-9 * r, 1e-9 * r))) << what;
        EXPECT_NEAR(reversed.length(), ex.length, 1e-9 * std::max(1.0, ex.length)) << what;
      }
      ++counts.checked[e.kind];
    } else if (e.kind == "ELLIPSE") {
      const QeGePoint2d center(e.real(10), e.real(20));
      const QeGeVector2d major(e.real(11), e.real(21));
      const double ratio = e.real(40);
      const double a = major.length(), b = a * ratio;
      if (!(a > 1e-9) || !(b > 1e-9)) {
        ++counts.skipped;
        continue;
      }
      // A drawing seen from below runs the other way round.
      const double side = e.real(230, 1.0) < 0 ? -1.0 : 1.0;
      const QeGeVector2d minor = major.perpVector() * side;
      const double t0 = e.real(41, 0.0), t1 = e.real(42, 2 * kPi);
      const QeGeEllipArc2d ellipse(center, major, minor, a, b, t0, t1);
      double sweep = t1 - t0;
      while (sweep < 0)
        sweep += 2 * kPi;
      Expected ex;
      ex.length = ellipseLength(a, b, t0, t0 + sweep);
      ex.hasArea = std::fabs(sweep - 2 * kPi) < 1e-12;
      ex.area = kPi * a * b;
      checkCurve(ellipse, ex, a, what, false);
      ++counts.checked[e.kind];
    } else {
      QeGePoint2dArray vertices;
      QeGeDoubleArray bulges;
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
      const uint32_t stretches = closed ? n : n - 1;
      for (uint32_t i = 0; n >= 2 && i < stretches; ++i) {
        const QeGePoint2d& a = vertices[i];
        const QeGePoint2d& b = vertices[(i + 1) % n];
        ex.length += bulgeStretchLength(a, b, bulges[i]);
        scale = std::max(scale, a.distanceTo(vertices[0]));
      }
      for (uint32_t i = 0; n >= 2 && i < n; ++i) {
        const QeGePoint2d& a = vertices[i];
        const QeGePoint2d& b = vertices[(i + 1) % n];
        signedArea += (a.x * b.y - b.x * a.y) / 2.0 + bulgeCap(a, b, bulges[i]);
      }
      if (n < 2 || ex.length < 1e-9) {
        ++counts.skipped;
        continue;
      }
      ex.hasArea = closed;
      ex.area = std::fabs(signedArea);
      const QeGeSegmentChain2d chain(vertices, bulges, closed);
      checkCurve(chain, ex, std::max(scale, ex.length / 4), what, true);
      ++counts.checked[e.kind];
    }
    } catch (const QeError& error) {
      ADD_FAILURE() << what << ": engine error " << error.resultCode();
    }
    if (::testing::Test::HasFailure())
      break; // one entity's story is enough to read
  }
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
} // namespace
