// The shaded pass over whole bodies: every face meshed, the meshes closed
// across the faces' shared edges and seams, their areas those of the
// surfaces; the render cache replayed instead of tessellating again.
#include <gtest/gtest.h>

#include <chrono>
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
#include "tests/ThreadCpuTime.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Shaded {
  wrShadeCounts counts;
  std::vector<wrRenderBrep::FaceMesh> faces;
  double area = 0.0;
  // Undirected edges, vertices merged by position, not in exactly two
  // triangles.
  int openEdges = 0;
  // Of those, the ones with both ends at z = 0 or both at z = 4.
  int openAtCircles = 0;
  // Undirected edges, vertices merged by the body's sampled vertex they
  // stand for, not in exactly two triangles.
  int openByVertex = 0;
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
  std::map<int, double> heights;
  for (const wrRenderBrep::FaceMesh& f : s.faces)
    for (std::size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      const QeGePoint3d& a = f.vertices[std::size_t(f.triangles[t])];
      const QeGePoint3d& b = f.vertices[std::size_t(f.triangles[t + 1])];
      const QeGePoint3d& c = f.vertices[std::size_t(f.triangles[t + 2])];
      const int i[3] = {id(a), id(b), id(c)};
      heights[i[0]] = a.z, heights[i[1]] = b.z, heights[i[2]] = c.z;
      // A triangle whose corners merge has no area and no edges.
      if (i[0] == i[1] || i[1] == i[2] || i[0] == i[2]) continue;
      ++s.triangles;
      s.area += 0.5 * (b - a).crossProduct(c - a).length();
      for (int k = 0; k < 3; ++k) ++uses[std::minmax(i[k], i[(k + 1) % 3])];
    }
  for (const auto& [edge, n] : uses) {
    if (n == 2) continue;
    ++s.openEdges;
    const double z0 = heights[edge.first], z1 = heights[edge.second];
    s.openAtCircles += std::abs(z0 - z1) < 1e-9 && (std::abs(z0) < 1e-9 || std::abs(z0 - 4) < 1e-9);
  }
  s.openByVertex = brep_test::openEdgesByBodyVertex(s.faces);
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
    EXPECT_EQ(s.openByVertex, 0);
    if (c.area > 0) {
      EXPECT_NEAR(s.area, c.area, 0.005 * c.area);
    }
  }
}

} // namespace

namespace {

// A flat sheet of n x n unit squares, one face each, neighbours sharing
// their edges, as model text.
std::string squareSheet(int n) {
  const int F = n * n, H = n * (n + 1), V = (n + 1) * n;
  const int faces = 4, loops = faces + F, coedges = loops + F, edges = coedges + 4 * F, curves = edges + H + V,
            vertices = curves + H + V, points = vertices + (n + 1) * (n + 1);
  auto face = [&](int i, int j) { return j * n + i; };
  auto h = [&](int i, int j) { return edges + j * n + i; };
  auto w = [&](int i, int j) { return edges + H + j * (n + 1) + i; };
  auto vertex = [&](int i, int j) { return vertices + j * (n + 1) + i; };
  auto coedge = [&](int k, int c) { return coedges + 4 * k + c; };
  auto ref = [](int r) { return " $" + std::to_string(r); };
  std::string t = "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n";
  t += "body $-1 $1 $-1 $-1 #\nlump $-1 $-1 $2 $0 #\nshell $-1 $-1 $-1 $4 $-1 $1 #\n";
  t += "plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\n";
  for (int k = 0; k < F; ++k)
    t += "face $-1" + ref(k + 1 < F ? faces + k + 1 : -1) + ref(loops + k) + " $2 $-1 $3 forward double in #\n";
  for (int k = 0; k < F; ++k) t += "loop $-1 $-1" + ref(coedge(k, 0)) + ref(faces + k) + " #\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int k = face(i, j);
      const int edge[4] = {h(i, j), w(i + 1, j), h(i, j + 1), w(i, j)};
      const int partner[4] = {j > 0 ? coedge(face(i, j - 1), 2) : -1, i + 1 < n ? coedge(face(i + 1, j), 3) : -1,
                              j + 1 < n ? coedge(face(i, j + 1), 0) : -1, i > 0 ? coedge(face(i - 1, j), 1) : -1};
      for (int c = 0; c < 4; ++c)
        t += "coedge $-1" + ref(coedge(k, (c + 1) % 4)) + ref(coedge(k, (c + 3) % 4)) + ref(partner[c]) +
             ref(edge[c]) + (c < 2 ? " forward" : " reversed") + ref(loops + k) + " $-1 #\n";
    }
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i)
      t += "edge $-1" + ref(vertex(i, j)) + ref(vertex(i + 1, j)) +
           ref(j < n ? coedge(face(i, j), 0) : coedge(face(i, j - 1), 2)) + ref(curves + h(i, j) - edges) + " forward #\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= n; ++i)
      t += "edge $-1" + ref(vertex(i, j)) + ref(vertex(i, j + 1)) +
           ref(i < n ? coedge(face(i, j), 3) : coedge(face(i - 1, j), 1)) + ref(curves + w(i, j) - edges) + " forward #\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i) t += "straight-curve $-1 " + std::to_string(i) + " " + std::to_string(j) + " 0 1 0 0 I I #\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= n; ++i) t += "straight-curve $-1 " + std::to_string(i) + " " + std::to_string(j) + " 0 0 1 0 I I #\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      t += "vertex $-1" + ref(i < n ? h(i, j) : (j < n ? w(i, j) : h(i - 1, j))) + ref(points + vertex(i, j) - vertices) + " #\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) t += "point $-1 " + std::to_string(i) + " " + std::to_string(j) + " 0 #\n";
  return t + "End-of-ACIS-data\n";
}

// The faster of two passes, in seconds.
double shadeTime(ACIS::File& file, wrShadeCounts& counts) {
  double best = 1e9;
  for (int run = 0; run < 2; ++run) {
    QeBrBrep body(file);
    wrRenderBrep pass(QeBrepRenderSettings(), nullptr);
    const double start = threadCpuSeconds();
    pass.render(body, nullptr);
    best = std::min(best, threadCpuSeconds() - start);
    counts = pass.counts;
  }
  return best;
}

TEST(ShadedPass, TimeGrowsLinearlyWithTheFaces) {
  auto small = brep_test::modelFromText(squareSheet(25));
  auto large = brep_test::modelFromText(squareSheet(100));
  wrShadeCounts smallCounts, largeCounts;
  const double a = shadeTime(*small, smallCounts), b = shadeTime(*large, largeCounts);
  EXPECT_EQ(smallCounts.facesDrawn, 625);
  EXPECT_EQ(largeCounts.facesDrawn, 10000);
  EXPECT_EQ(largeCounts.facesSkipped, 0);
  EXPECT_EQ(largeCounts.triangles, 20000);
  // 16 times the faces: linear is about 16 times the time, quadratic 256.
  EXPECT_LT(b / a, 48.0) << a << " s for 625 faces, " << b << " s for 10000";
}

// Every triangle faces out of the body: the volume the meshes enclose,
// counted with the triangles' turn (positive outward), is the solid's.
TEST(ShadedPass, TrianglesTurnOutOfTheBody) {
  const std::vector<std::pair<Case, double>> cases = {
      {{"box", [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); }, 0.0, 6}, 48.0},
      {{"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1); }, 0.0, 1, 7.5}, 4.0 / 3.0 * kPi},
      {{"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }, 0.0, 1, 7.5}, 10 * kPi * kPi},
      {{"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 0.0, 3, 7.5}, 16 * kPi},
      {{"frustum", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 1); }, 0.0, 3, 7.5}, 28 * kPi / 3},
      {{"cone to an apex", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); }, 0.0, 2, 7.5}, 16 * kPi / 3},
      {{"elliptical cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 1, 2); }, 0.0, 3, 7.5}, 8 * kPi},
  };
  for (const auto& [c, volume] : cases) {
    SCOPED_TRACE(c.name);
    ACIS::File file;
    ASSERT_EQ(c.build(file), 0);
    QeBrepRenderSettings settings;
    settings.normalTolerance = c.normalTolerance;
    const Shaded s = shade(file, settings);
    double enclosed = 0.0;
    for (const wrRenderBrep::FaceMesh& f : s.faces)
      for (std::size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
        const QeGeVector3d a = f.vertices[std::size_t(f.triangles[t])].asVector();
        const QeGeVector3d b = f.vertices[std::size_t(f.triangles[t + 1])].asVector();
        const QeGeVector3d c3 = f.vertices[std::size_t(f.triangles[t + 2])].asVector();
        enclosed += a.dotProduct(b.crossProduct(c3)) / 6;
      }
    EXPECT_NEAR(enclosed, volume, 0.03 * volume);
  }
}

// The normals at the vertices look out of the body as the triangles do: out
// of a sphere from its centre, out of a cylinder from its axis, whichever
// way the surface's parameters turn.
TEST(ShadedPass, VertexNormalsLookOutOfTheBody) {
  const std::vector<Case> cases = {
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1); }, 0.0, 1},
      {"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 0.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ACIS::File file;
    ASSERT_EQ(c.build(file), 0);
    QeBrBrep body(file);
    wrRenderCache* cache = nullptr;
    {
      wrRenderBrep pass(QeBrepRenderSettings(), &cache);
      pass.render(body, nullptr);
    }
    ASSERT_NE(cache, nullptr);
    int curved = 0;
    for (const wrRenderCacheElement& e : cache->elements) {
      if (e.vertexNormals.empty()) continue;
      ++curved;
      ASSERT_EQ(e.vertexNormals.size(), e.vertices.size());
      for (std::size_t k = 0; k < e.vertices.size(); ++k) {
        // Out from the centre or the axis (the cylinder's is z).
        QeGeVector3d out = e.vertices[k].asVector();
        if (c.faces == 3) out.z = 0.0;
        EXPECT_GT(e.vertexNormals[k].dotProduct(out), 0.0) << k;
      }
    }
    EXPECT_EQ(curved, 1);
    delete cache;
  }
}

} // namespace

namespace {

// A band round a cylinder of radius 2 and height 4 whose one loop runs
// twice along an edge on the surface's seam (the angle pi): both coedges of
// that edge map onto one bound of the face's parameter plane, and the loop
// must take the other bound for one of them.
const char* const kSeamBand =
    "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n"
    "body $-1 $1 $-1 $-1 #\n"
    "lump $-1 $-1 $2 $0 #\n"
    "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
    "face $-1 $-1 $4 $2 $-1 $5 forward single #\n"
    "loop $-1 $-1 $6 $3 #\n"
    "cone-surface $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #\n"
    "coedge $-1 $7 $9 $-1 $10 forward $4 $-1 #\n"
    "coedge $-1 $8 $6 $9 $11 forward $4 $-1 #\n"
    "coedge $-1 $9 $7 $-1 $12 reversed $4 $-1 #\n"
    "coedge $-1 $6 $8 $7 $11 reversed $4 $-1 #\n"
    "edge $-1 $13 $13 $6 $15 forward #\n"
    "edge $-1 $13 $14 $7 $16 forward #\n"
    "edge $-1 $14 $14 $8 $17 forward #\n"
    "vertex $-1 $10 $18 #\n"
    "vertex $-1 $12 $19 #\n"
    "ellipse-curve $-1 0 0 0 0 0 1 2 0 0 1 I I #\n"
    "straight-curve $-1 -2 0 0 0 0 1 I I #\n"
    "ellipse-curve $-1 0 0 4 0 0 1 2 0 0 1 I I #\n"
    "point $-1 -2 0 0 #\n"
    "point $-1 -2 0 4 #\n"
    "End-of-ACIS-data\n";

TEST(ShadedPass, LoopAlongTheSeamTwiceCoversTheBand) {
  auto file = brep_test::modelFromText(kSeamBand);
  const Shaded s = shade(*file);
  EXPECT_EQ(s.counts.facesSkipped, 0);
  ASSERT_EQ(s.counts.facesDrawn, 1);
  ASSERT_EQ(s.faces.size(), 1u);
  EXPECT_NEAR(s.area, 16 * kPi, 0.02 * 16 * kPi);
  // Open only along the two circles: the seam is closed.
  EXPECT_EQ(s.openEdges, s.openAtCircles);
  EXPECT_GT(s.openEdges, 0);
}

} // namespace
