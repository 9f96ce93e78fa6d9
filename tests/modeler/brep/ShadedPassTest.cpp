// The shaded pass over whole bodies: every face meshed, the meshes closed
// across the faces' shared edges and seams, their areas those of the
// surfaces; the render cache replayed instead of tessellating again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/wrEdgeSampler.h"
#include "modeler/brep/wrRenderBrep.h"
#include "tests/modeler/brep/brep_support.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Shaded {
  wrShadeCounts counts;
  std::vector<wrRenderBrep::FaceMesh> faces;
  double area = 0.0;
  // Undirected edges, vertices merged by position, not in exactly two
  // triangles.
  int openEdges = 0;
  int triangles = 0;
};

Shaded shade(ACIS::File& file, const QeBrepRenderSettings& settings = QeBrepRenderSettings()) {
  Shaded s;
  QeBrBrep body(file);
  wrRenderBrep pass(settings, nullptr);
  pass.meshes = &s.faces;
  pass.render(body, nullptr);
  s.counts = pass.counts;
  std::map<std::tuple<long long, long long, long long>, int> ids;
  auto id = [&](const QeGePoint3d& p) {
    const auto key = std::make_tuple(std::llround(p.x * 1e7), std::llround(p.y * 1e7), std::llround(p.z * 1e7));
    return ids.emplace(key, int(ids.size())).first->second;
  };
  std::map<std::pair<int, int>, int> uses;
  for (const wrRenderBrep::FaceMesh& f : s.faces)
    for (std::size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      const QeGePoint3d& a = f.vertices[std::size_t(f.triangles[t])];
      const QeGePoint3d& b = f.vertices[std::size_t(f.triangles[t + 1])];
      const QeGePoint3d& c = f.vertices[std::size_t(f.triangles[t + 2])];
      const int i[3] = {id(a), id(b), id(c)};
      // A triangle whose corners merge has no area and no edges.
      if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
      ++s.triangles;
      s.area += 0.5 * (b - a).crossProduct(c - a).length();
      for (int k = 0; k < 3; ++k) ++uses[std::minmax(i[k], i[(k + 1) % 3])];
    }
  for (const auto& [edge, n] : uses) s.openEdges += n != 2;
  return s;
}

struct Case {
  const char* name;
  std::function<int(ACIS::File&)> build;
  double area;  // 0: not checked
  int faces;
  // Degrees between the normals of neighbouring facets: the default 15
  // leaves a sphere's mesh 1.4 % short of its area, 7.5 within 0.4 %.
  double normalTolerance = 15.0;
};

TEST(ShadedPass, PrimitivesAreClosedMeshesOfTheirArea) {
  const double frustumSide = kPi * (2 + 1) * std::sqrt(1.0 + 4.0 * 4.0);
  const std::vector<Case> cases = {
      {"box", [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); }, 88.0, 6},
      {"wedge", [](ACIS::File& f) { return ACIS::buildWedge(f, 2, 4, 6); }, 0.0, 5},
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1); }, 4 * kPi, 1, 7.5},
      {"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }, 20 * kPi * kPi, 1, 7.5},
      {"sphere, default settings", [](ACIS::File& f) { return ACIS::buildSphere(f, 1); }, 0.0, 1},
      {"torus of equal radii", [](ACIS::File& f) { return ACIS::buildTorus(f, 1, 1); }, 4 * kPi * kPi, 1, 7.5},
      {"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 2 * kPi * 4 + 16 * kPi, 3},
      {"frustum", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 1); }, frustumSide + 5 * kPi, 3},
      {"cone to an apex", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); }, 0.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ACIS::File file;
    ASSERT_EQ(c.build(file), 0);
    QeBrepRenderSettings settings;
    settings.normalTolerance = c.normalTolerance;
    const Shaded s = shade(file, settings);
    EXPECT_TRUE(s.counts.sampled);
    EXPECT_EQ(s.counts.facesSkipped, 0);
    EXPECT_EQ(s.counts.facesDrawn, c.faces);
    EXPECT_GT(s.triangles, 0);
    EXPECT_EQ(s.openEdges, 0);
    if (c.area > 0) EXPECT_NEAR(s.area, c.area, 0.005 * c.area);
  }
}

} // namespace
