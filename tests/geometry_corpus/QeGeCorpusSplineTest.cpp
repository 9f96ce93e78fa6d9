// Every SPLINE of the corpus ASCII DXF files, built as a 3D NURBS curve from
// its control data and checked against the basis routines, its own closest
// point and a fine polyline.
#include "CorpusDxfFiles.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/curves/QeGeBasisFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The values of one SPLINE entity, in file order. Empty weights stand for a weight of 1 on every
// control point, which is how basisPoint reads them.
struct Spline
{
  std::string file;
  int flags = 0;
  int degree = 0;
  std::vector<double> knots{};
  std::vector<double> weights{};
  std::vector<QeGePoint3d> control{};
  std::vector<QeGePoint3d> fit{};
};

// Cuts blanks at both ends, and the '\r' that a CRLF file leaves on each line because readSplines
// opens it in binary. A string of blanks alone is emptied by the first loop, so substr(0) gives an
// empty string.
std::string trimmed(std::string s)
{
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  return s.substr(i);
}

std::vector<Spline> readSplines(const fs::path& path)
{
  std::vector<Spline> out;
  std::ifstream in(path, std::ios::binary);
  char head[22] = {};
  in.read(head, sizeof head);
  // The 22 bytes are the length of the binary DXF sentinel. Such a file yields no splines, since
  // it has no code and value lines to pair.
  if (std::string(head, sizeof head).find("Binary DXF") != std::string::npos)
    return out;
  in.seekg(0);
  std::string codeLine, value;
  Spline* cur = nullptr;
  while (std::getline(in, codeLine) && std::getline(in, value)) {
    int code = 0;
    try {
      code = std::stoi(trimmed(codeLine));
    } catch (...) {
      break;
    }
    value = trimmed(value);
    if (code == 0) {
      // A code 0 ends the entity before it. Clearing cur keeps the 10s and 40s of a following
      // entity out of the spline, and it drops the pointer before push_back can move the vector's
      // elements.
      cur = nullptr;
      if (value == "SPLINE") {
        out.push_back({path.filename().string()});
        cur = &out.back();
      }
      continue;
    }
    if (!cur)
      continue;
    switch (code) {
    case 70: cur->flags = std::stoi(value); break;
    case 71: cur->degree = std::stoi(value); break;
    case 40: cur->knots.push_back(std::stod(value)); break;
    case 41: cur->weights.push_back(std::stod(value)); break;
    // A 10 opens a point and the 20 and 30 after it fill in the last entry; without a 30, z stays
    // 0.
    case 10: cur->control.push_back({std::stod(value), 0, 0}); break;
    case 20: if (!cur->control.empty()) cur->control.back().y = std::stod(value); break;
    case 30: if (!cur->control.empty()) cur->control.back().z = std::stod(value); break;
    case 11: cur->fit.push_back({std::stod(value), 0, 0}); break;
    case 21: if (!cur->fit.empty()) cur->fit.back().y = std::stod(value); break;
    case 31: if (!cur->fit.empty()) cur->fit.back().z = std::stod(value); break;
    default: break;
    }
  }
  return out;
}

std::vector<Spline> corpusSplines()
{
  std::vector<Spline> all;
  for (const fs::path& f : corpusDxfFiles()) {
    std::vector<Spline> some = readSplines(f);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// The curve point from the basis routines alone.
QeGePoint3d basisPoint(const Spline& s, const QeGeKnotVector& k, double u)
{
  // Sums over all control points, not just the degree + 1 whose functions can be nonzero at u, so
  // no span search is involved. Dividing by wsum makes the point rational; without weights wsum is
  // 1 up to rounding inside the parameter range.
  double x = 0, y = 0, z = 0, wsum = 0;
  for (size_t i = 0; i < s.control.size(); ++i) {
    const double w = s.weights.empty() ? 1.0 : s.weights[i];
    const double n = qeGeBasisFunction(k, static_cast<int>(i), s.degree, u) * w;
    x += n * s.control[i].x;
    y += n * s.control[i].y;
    z += n * s.control[i].z;
    wsum += n;
  }
  return QeGePoint3d(x / wsum, y / wsum, z / wsum);
}

TEST(QeGeCorpusSplines, EvaluationClosestPointAndLength)
{
  const std::vector<Spline> splines = corpusSplines();
  if (splines.empty())
    GTEST_SKIP() << "no corpus splines";
  int checked = 0;
  for (const Spline& s : splines) {
    SCOPED_TRACE(s.file);
    // Control data consistent with the degree.
    ASSERT_EQ(s.knots.size(), s.control.size() + s.degree + 1);
    ASSERT_TRUE(s.weights.empty() || s.weights.size() == s.control.size());
    const QeGeKnotVector k(static_cast<int>(s.knots.size()), s.knots.data());
    QeGePoint3dArray pts;
    for (const QeGePoint3d& p : s.control)
      pts.append(p);
    QeGeDoubleArray w;
    for (double x : s.weights)
      w.append(x);
    QeGeNurbCurve3d c;
    c.set(s.degree, k, pts, w, false);
    ASSERT_EQ(c.numControlPoints(), static_cast<int>(s.control.size()));
    EXPECT_EQ(c.degree(), s.degree);

    const double a = c.startParam(), b = c.endParam();
    ASSERT_LT(a, b);
    std::vector<double> params;
    // Walks the knots that bound the curve's range, with three inner points for each span. With
    // degree 3 and 8 knots, i is 3 then 4: knots[3], its quarter points towards knots[4], then
    // knots[4] alone, five parameters. A repeated knot gives a span of zero length and just
    // repeats its parameter.
    for (size_t i = s.degree; i + s.degree < s.knots.size(); ++i) {
      params.push_back(s.knots[i]);
      if (i + s.degree + 1 < s.knots.size())
        for (int q = 1; q < 4; ++q)
          params.push_back(s.knots[i] + (s.knots[i + 1] - s.knots[i]) * q / 4.0);
    }
    for (double t : params) {
      const QeGePoint3d p = c.evalPoint(t);
      const QeGePoint3d q = basisPoint(s, k, t);
      EXPECT_NEAR(p.distanceTo(q), 0.0, 1e-12 * std::max(1.0, q.distanceTo(QeGePoint3d::kOrigin))) << t;
      const double back = c.paramOf(p, QeGeTolerance(1e-10, 1e-10));
      EXPECT_NEAR(c.evalPoint(back).distanceTo(p), 0.0, 1e-8) << t;
      // Asks for the same parameter, not just the same point, so it presumes the curve passes each
      // sampled point once.
      EXPECT_NEAR(back, t, 1e-6 * (b - a)) << t;
    }

    const int samples = 20000;
    double poly = 0.0;
    QeGePoint3d prev = c.evalPoint(a);
    for (int i = 1; i <= samples; ++i) {
      // (b - a) * i is a double before the division; i / samples on its own would be an integer
      // division, 0 until the last step.
      const QeGePoint3d p = c.evalPoint(a + (b - a) * i / samples);
      poly += prev.distanceTo(p);
      prev = p;
    }
    const double len = c.length(QeGeTolerance(1e-9, 1e-9));
    // The polyline is shorter by at most the order of its chord error.
    EXPECT_LE(poly, len + 1e-6);
    EXPECT_NEAR(len, poly, 1e-6 * std::max(1.0, len));
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

} // namespace
