// What must hold of every face the renderer meshes or strokes, over the
// primitives and the solids of the corpus drawings: in the face's
// parameter plane the loops do not cross, no triangle edge crosses a loop
// edge, a face that is a whole closed surface encloses the whole domain,
// and every isoline point lies inside its face (or on its boundary).
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "database/entities/solids/QeDbModelerEntities.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeSurface.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/wrEdgeSampler.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/brep/wrSurface.h"
#include "module_support.h"
#include "tests/modeler/brep/brep_support.h"

using namespace brep_test;

namespace {

double orient(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether p-q and r-s cross at a point inside both (touching or running
// along each other is no crossing).
bool crossesProperly(const QeGePoint2d& p, const QeGePoint2d& q, const QeGePoint2d& r, const QeGePoint2d& s,
                     double eps) {
  const double o1 = orient(p, q, r), o2 = orient(p, q, s), o3 = orient(r, s, p), o4 = orient(r, s, q);
  if (std::abs(o1) <= eps || std::abs(o2) <= eps || std::abs(o3) <= eps || std::abs(o4) <= eps) return false;
  return (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
}

double distanceToSegment(const QeGePoint2d& p, const QeGePoint2d& a, const QeGePoint2d& b) {
  const QeGeVector2d ab = b - a;
  const double L = ab.dotProduct(ab);
  double t = L > 0 ? (p - a).dotProduct(ab) / L : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return (p - (a + ab * t)).length();
}

// Inside the loops by the even-odd rule, or on one of them: within `tol`,
// or within the bulge of a curve the segment stands for (a chord of an arc
// of up to 23 degrees keeps within a twentieth of its length of the arc).
bool insideLoops(const QeGePoint2d& p, const std::vector<std::vector<QeGePoint2d>>& loops, double tol) {
  bool inside = false;
  for (const std::vector<QeGePoint2d>& loop : loops)
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
      const QeGePoint2d& a = loop[i];
      const QeGePoint2d& b = loop[(i + 1) % n];
      if (distanceToSegment(p, a, b) <= tol + 0.05 * a.distanceTo(b)) return true;
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
  return inside;
}

// Circles and arcs kept as points along them.
class ArcRecorder : public Recorder {
public:
  explicit ArcRecorder(const QeGiConveyorContext& context) : Recorder(context), m_context(context) {}
  void circleProc(const QeGePoint3d& centre, double radius, const QeGeVector3d& normal, const QeGeVector3d*) override {
    QeGeVector3d x = normal.perpVector().normal() * radius;
    add(centre, radius, normal, x, 2 * std::numbers::pi);
  }
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, const QeGeVector3d*) override {
    seen.push_back({"circle3p", {a, b, c}, m_context.effectiveTraits().selectionMarker, {}});
  }
  void circularArcProc(const QeGePoint3d& centre, double radius, const QeGeVector3d& normal, const QeGeVector3d& start,
                       double sweep, std::int32_t, const QeGeVector3d*) override {
    add(centre, radius, normal, start.normal() * radius, sweep);
  }

private:
  void add(const QeGePoint3d& centre, double, const QeGeVector3d& normal, const QeGeVector3d& x, double sweep) {
    const QeGeVector3d y = normal.normal().crossProduct(x);
    std::vector<QeGePoint3d> points;
    for (int k = 0; k <= 16; ++k) {
      const double a = sweep * k / 16;
      points.push_back(centre + x * std::cos(a) + y * std::sin(a));
    }
    seen.push_back({"arc", points, m_context.effectiveTraits().selectionMarker, {}});
  }
  const QeGiConveyorContext& m_context;
};

struct FaceProblems {
  int faces = 0;
  int crossings = 0;
  // Loop edges crossing one another, in a loop or between loops.
  int loopCrossings = 0;
  // Faces whose loops enclose the whole parameter domain.
  int wholeDomain = 0;
  int isolinePoints = 0;
  int pointsOutside = 0;
  // Mesh edges, vertices merged by the body's vertices, not in two
  // triangles: none for a closed body.
  int openByVertex = 0;
  std::string first;
};

// Each body a drawing of the corpus holds, read from its entity's data;
// false without the corpus.
bool forEachCorpusBody(const char* name, const std::function<void(QeDbModelerEntity&, QeBrBrep&)>& visit) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing(name);
  if (!db) return false;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
    const std::vector<std::uint8_t> data = solid.acisData(0);
    if (data.empty()) return;
    ACIS::File file;
    ASSERT_TRUE(file.importSat(data)) << file.lastError();
    QeBrBrep body(file);
    visit(solid, body);
  });
  return true;
}

class FaceMeshChecks : public GiSuite {
protected:
  void SetUp() override { vectorizer.output().setDestGeometry(recorder); }

  FaceProblems check(QeBrBrep& body, double size) {
    FaceProblems found;
    std::vector<wrRenderBrep::FaceMesh> meshes;
    wrRenderBrep pass(QeBrepRenderSettings(), nullptr);
    pass.meshes = &meshes;
    pass.render(body, nullptr);
    found.openByVertex = openEdgesByBodyVertex(meshes);
    EXPECT_EQ(pass.counts.facesSkipped, 0);
    std::map<std::int32_t, const wrRenderBrep::FaceMesh*> byMarker;
    const std::vector<std::unique_ptr<wrSurface>> surfaces = faceWrappers(body);
    for (const wrRenderBrep::FaceMesh& m : meshes) {
      byMarker[m.marker] = &m;
      ++found.faces;
      wrParamBox box{1e300, 1e300, -1e300, -1e300};
      for (const auto& loop : m.loopsUv)
        for (const QeGePoint2d& p : loop) {
          box.uMin = std::min(box.uMin, p.x), box.uMax = std::max(box.uMax, p.x);
          box.vMin = std::min(box.vMin, p.y), box.vMax = std::max(box.vMax, p.y);
        }
      const double scale = std::hypot(box.uMax - box.uMin, box.vMax - box.vMin);
      const double eps = 1e-12 * scale * scale;
      std::vector<std::pair<QeGePoint2d, QeGePoint2d>> sides;
      for (const auto& loop : m.loopsUv)
        for (std::size_t i = 0, n = loop.size(); i < n; ++i) sides.emplace_back(loop[i], loop[(i + 1) % n]);
      for (std::size_t i = 0; i < sides.size(); ++i)
        for (std::size_t j = i + 1; j < sides.size(); ++j)
          if (crossesProperly(sides[i].first, sides[i].second, sides[j].first, sides[j].second, eps) &&
              !found.loopCrossings++ && found.first.empty())
            found.first = "face " + std::to_string(m.marker) + ": its loops cross";
      const std::size_t face = std::size_t((m.marker - 1) / 4);
      if (face >= 1 && face <= surfaces.size() && surfaces[face - 1]) {
        QeGeInterval u, v;
        surfaces[face - 1]->envelope(u, v);
        if (u.isBounded() && v.isBounded() && std::abs(m.loopArea - u.length() * v.length()) <= 1e-9 * m.loopArea)
          ++found.wholeDomain;
      }
      for (std::size_t t = 0; t + 2 < m.cornersUv.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
          const QeGePoint2d& p = m.cornersUv[t + std::size_t(k)];
          const QeGePoint2d& q = m.cornersUv[t + std::size_t((k + 1) % 3)];
          for (const auto& loop : m.loopsUv)
            for (std::size_t i = 0, n = loop.size(); i < n; ++i)
              if (crossesProperly(p, q, loop[i], loop[(i + 1) % n], eps)) {
                if (!found.crossings++)
                  found.first = "face " + std::to_string(m.marker) + ": triangle edge (" + std::to_string(p.x) + ", " +
                                std::to_string(p.y) + ")-(" + std::to_string(q.x) + ", " + std::to_string(q.y) +
                                ") crosses a loop edge";
              }
        }
    }
    // The isolines, four each way, drawn face by face with marker 4n + 1:
    // the shaded pass gives the same face the same marker.
    QeBrepRendererImpl renderer;
    renderer.setBrep(&body);
    recorder.seen.clear();
    const std::int32_t counts[2] = {4, 4};
    Drawn drawn([&](QeGiWorldDraw* wd) { renderer.draw(wd, kBrepDrawIsolinesGiven, counts); });
    vectorizer.drawTopLevel(&drawn);
    QeGeMatrix3d toBody;
    const bool placed = body.getTransformation(toBody);
    if (placed) toBody = toBody.inverse();
    for (const Primitive& p : recorder.seen) {  // centre and radius, not points on it
      const std::size_t n = std::size_t((p.marker - 1) / 4);
      const auto mesh = byMarker.find(p.marker);
      if (n < 1 || n > surfaces.size() || !surfaces[n - 1] || mesh == byMarker.end()) {
        ++found.pointsOutside;
        if (found.first.empty()) found.first = "an isoline of marker " + std::to_string(p.marker) + " has no face";
        continue;
      }
      wrSurface& w = *surfaces[n - 1];
      wrSurfaceSummary s;
      fillSurfaceSummary(s, w);
      for (QeGePoint3d q : p.points) {
        ++found.isolinePoints;
        // Drawn under the body's placement; the surfaces are the body's own.
        if (placed) q.transformBy(toBody);
        QeGePoint2d uv = w.geSurface().paramOf(q, QeGeTolerance(1e-9, 1e-9));
        if (s.closedInU) wrFoldIntoPeriod(uv.x, s.uLower, s.uUpper, s.uLength);
        if (s.closedInV) wrFoldIntoPeriod(uv.y, s.vLower, s.vUpper, s.vLength);
        // A point on a seam is on both of its bounds.
        std::vector<QeGePoint2d> candidates{uv};
        if (s.closedInU && std::abs(uv.x - s.uLower) <= 1e-9) candidates.emplace_back(s.uUpper, uv.y);
        if (s.closedInU && std::abs(uv.x - s.uUpper) <= 1e-9) candidates.emplace_back(s.uLower, uv.y);
        if (s.closedInV && std::abs(uv.y - s.vLower) <= 1e-9) candidates.emplace_back(uv.x, s.vUpper);
        if (s.closedInV && std::abs(uv.y - s.vUpper) <= 1e-9) candidates.emplace_back(uv.x, s.vLower);
        bool in = false;
        for (const QeGePoint2d& c : candidates) in = in || insideLoops(c, mesh->second->loopsUv, 1e-6 * size);
        if (!in && !found.pointsOutside++)
          found.first = "isoline point (" + std::to_string(uv.x) + ", " + std::to_string(uv.y) + ") outside face " +
                        std::to_string(p.marker);
      }
    }
    return found;
  }

  Vectorizer vectorizer;
  ArcRecorder recorder{vectorizer};
};

TEST_F(FaceMeshChecks, PrimitivesTrianglesStayWithinTheLoopsAndIsolinesInsideTheirFaces) {
  const struct {
    const char* name;
    std::function<int(ACIS::File&)> build;
    double size;
    int wholeDomain;  // faces that are the whole closed surface
  } bodies[] = {
      {"box", [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); }, 6, 0},
      {"wedge", [](ACIS::File& f) { return ACIS::buildWedge(f, 2, 4, 6); }, 6, 0},
      {"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 4, 0},
      {"frustum", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 1); }, 4, 0},
      {"cone to an apex", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); }, 4, 0},
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); }, 3, 1},
      {"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }, 12, 1},
      // Its vertices are made 1e-6 off the point the tube closes in; the
      // loops still run along the singular sides.
      {"torus of equal radii", [](ACIS::File& f) { return ACIS::buildTorus(f, 1, 1); }, 4, 1},
  };
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    ACIS::File file;
    ASSERT_EQ(b.build(file), 0);
    QeBrBrep body(file);
    const FaceProblems found = check(body, b.size);
    EXPECT_GT(found.faces, 0);
    EXPECT_GT(found.isolinePoints, 0);
    EXPECT_EQ(found.crossings, 0) << found.first;
    EXPECT_EQ(found.loopCrossings, 0) << found.first;
    EXPECT_EQ(found.wholeDomain, b.wholeDomain);
    EXPECT_EQ(found.pointsOutside, 0) << found.first;
    EXPECT_EQ(found.openByVertex, 0);
  }
}

TEST_F(FaceMeshChecks, CorpusSolidsTrianglesStayWithinTheLoopsAndIsolinesInsideTheirFaces) {
  int bodies = 0;
  for (const char* name : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg", "sample_AC1027_ascii.dxf", "surfaces/surfaces_2010.dwg",
                           "surfaces/surfaces_2013.dwg"}) {
    SCOPED_TRACE(name);
    const bool read = forEachCorpusBody(name, [&](QeDbModelerEntity& solid, QeBrBrep& body) {
      SCOPED_TRACE(solid.objectId().handle().toString().toUtf8());
      const FaceProblems found = check(body, 10);
      ++bodies;
      if (body.bodyKind() == 2) {
        EXPECT_EQ(found.openByVertex, 0);
      }
      EXPECT_EQ(found.crossings, 0) << found.first;
      EXPECT_EQ(found.loopCrossings, 0) << found.first;
      EXPECT_EQ(found.pointsOutside, 0) << found.first;
    });
    if (!read) GTEST_SKIP() << "no corpus";
  }
  EXPECT_GE(bodies, 18);
}

} // namespace

namespace {

// The surfaces drawings' spline face gives every coedge a parameter curve:
// the shaded pass's samples are placed through them, and each lands back on
// its 3D sample through the surface; the wire pass's loops do likewise.
TEST(FaceParamCurves, SurfacesDrawingsPlaceTheirEdgesThroughThem) {
  for (const char* name : {"surfaces/surfaces_2010.dwg", "surfaces/surfaces_2013.dwg"}) {
    SCOPED_TRACE(name);
    int facesWithCurves = 0, usesWithCurves = 0;
    const bool read = forEachCorpusBody(name, [&](QeDbModelerEntity&, QeBrBrep& body) {
      stFaceTable table;
      wrEdgeSampler::buildFaceTable(body, nullptr, table);
      QeGePoint3dArray vertices;
      wrEdgeSampler sampler(vertices);
      ASSERT_TRUE(sampler.sampleBody(body, table, QeBrepRenderSettings()));
      for (const stFaceEntry& face : table) facesWithCurves += face.pcurvesUsable;
      for (const stEdgeSamples& record : sampler.edges)
        for (const stEdgeUse& use : record.uses) {
          EXPECT_EQ(use.pcurve != nullptr, use.face->pcurvesUsable);
          if (!use.pcurve) continue;
          ++usesWithCurves;
          for (std::size_t k = 0; k < use.uv.size(); ++k) {
            const QeGePoint3d back = use.face->surface->geSurface().evalPoint(use.uv[k]);
            EXPECT_LE(back.distanceTo(vertices[std::size_t(record.vertexIndices[k])]), 1e-6 * 240) << k;
          }
        }
    });
    if (!read) GTEST_SKIP() << "no corpus";
    EXPECT_EQ(facesWithCurves, 1);
    EXPECT_EQ(usesWithCurves, 4);
  }
}

}  // namespace
