// The render cache: compact arrays, replay instead of a second
// tessellation, rebuilds when the settings change or a pass did not end,
// silhouettes from the cached faces; and the wireframe isolines.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "brep_support.h"
#include "geometry/QeGeSurface.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/brep/wrSurface.h"

using namespace brep_test;

namespace {

TEST(RenderCacheArrays, IndexWidthFollowsTheCountAddressed) {
  const struct {
    std::size_t values;
    int width;
  } cases[] = {{0, 3}, {254, 3}, {255, 2}, {65534, 2}, {65535, 1}, {1000000, 1}};
  for (const auto& c : cases) EXPECT_EQ(wrCompactIndices::widthFor(c.values), c.width) << c.values;
  wrCompactIndices indices;
  indices.assign({0, 70000, 3}, 70001);
  EXPECT_EQ(indices.width(), 1);
  EXPECT_EQ(indices.at(1), 70000);
  // Another length resizes: no index of the earlier set is left behind.
  indices.assign({7, 8}, 10);
  EXPECT_EQ(indices.count(), 2u);
  EXPECT_EQ(indices.width(), 3);
  EXPECT_THROW(indices.at(2), QeError);
  EXPECT_EQ(indices.faceList(), std::vector<std::int32_t>());
}

TEST(RenderCacheArrays, FlagsPackInTwoBitsOnlyWhenAFlagIsTwo) {
  const struct {
    std::vector<std::uint8_t> flags;
    int mode;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{{1, 0, 2}, 1, {0x21}}, {{1, 0, 1}, 2, {0x05}}, {{0, 0, 2}, 1, {0x20}},
               {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {0xFF, 0x01}}};
  for (const auto& c : cases) {
    wrPackedFlags packed;
    packed.pack(c.flags);
    EXPECT_EQ(packed.mode(), c.mode);
    EXPECT_EQ(packed.bytes(), c.bytes);
    for (std::size_t k = 0; k < c.flags.size(); ++k) EXPECT_EQ(packed.at(k), c.flags[k]);
    EXPECT_THROW(packed.at(8 * c.bytes.size()), QeError);
  }
}

struct Shell {
  std::int32_t marker = 0;
  QeOpaqueId material;
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faces;
  bool hasMapper = false;
  QeGiMapper mapper;
};

class ShellRecorder : public Recorder {
public:
  explicit ShellRecorder(const QeGiConveyorContext& context) : Recorder(context), m_context(context) {}
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override {
    const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
    shells.push_back({traits.selectionMarker, traits.material, {vertices, vertices + count}, {faces, faces + size},
                      traits.hasMapper, traits.mapper});
  }
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, const QeGeVector3d*) override {
    seen.push_back({"circle3p", {a, b, c}, m_context.effectiveTraits().selectionMarker, {}});
  }
  void circularArcProc(const QeGePoint3d& centre, double radius, const QeGeVector3d& normal, const QeGeVector3d& start,
                       double sweep, std::int32_t, const QeGeVector3d*) override {
    const QeGeVector3d x = start.normal() * radius, y = normal.normal().crossProduct(x);
    std::vector<QeGePoint3d> points;
    for (double f : {0.0, 0.5, 1.0}) points.push_back(centre + x * std::cos(f * sweep) + y * std::sin(f * sweep));
    seen.push_back({"arc", points, m_context.effectiveTraits().selectionMarker, {}});
  }
  std::vector<Shell> shells;

private:
  const QeGiConveyorContext& m_context;
};

class AbortingVectorizer : public Vectorizer {
public:
  bool regenAbort() const override { return abort; }
  bool abort = false;
};

class RenderCache : public GiSuite {
protected:
  void SetUp() override { vectorizer.output().setDestGeometry(recorder); }
  void draw(QeBrepRendererImpl& renderer, std::uint32_t flags, const std::int32_t* counts = nullptr) {
    Drawn drawn([&](QeGiWorldDraw* wd) { renderer.draw(wd, flags, counts); });
    vectorizer.drawTopLevel(&drawn);
  }
  AbortingVectorizer vectorizer;
  ShellRecorder recorder{vectorizer};
};

TEST_F(RenderCache, SecondDrawReplaysWhatTheFirstDrew) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildFrustum(file, 4, 2, 2, 2), 0);
  QeBrBrep body(file);
  QeBrepRenderSettings settings;
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  renderer.setSettings(&settings);
  renderer.enableCache();
  draw(renderer, kBrepDrawShaded);
  const std::vector<Shell> first = recorder.shells;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].marker, 5);
  EXPECT_EQ(first[1].marker, 9);
  EXPECT_EQ(first[2].marker, 13);
  recorder.shells.clear();
  draw(renderer, kBrepDrawShaded);
  EXPECT_EQ(renderer.tessellations(), 1);
  // Triangles without area were left out before the face was stored, so
  // the replay shows exactly what the first draw showed.
  ASSERT_EQ(recorder.shells.size(), first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(recorder.shells[k].marker, first[k].marker);
    EXPECT_EQ(recorder.shells[k].faces, first[k].faces);
    EXPECT_EQ(recorder.shells[k].vertices.size(), first[k].vertices.size());
  }
  // The lookup flag is not part of what the cache compares; the normal
  // tolerance is.
  settings.nurbsGeneralParamLookup = 1;
  draw(renderer, kBrepDrawShaded);
  EXPECT_EQ(renderer.tessellations(), 1);
  settings.normalTolerance = 10.0;
  draw(renderer, kBrepDrawShaded);
  EXPECT_EQ(renderer.tessellations(), 2);
}

TEST_F(RenderCache, PassThatDidNotEndIsNeverReplayed) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildBox(file, 2, 4, 6), 0);
  QeBrBrep body(file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  renderer.enableCache();
  // Told to stop inside the pass (a vectorizer told to stop before would
  // not even start the drawable).
  vectorizer.abort = true;
  renderer.draw(&vectorizer, kBrepDrawShaded, nullptr);
  EXPECT_TRUE(recorder.shells.empty());
  ASSERT_NE(renderer.cache(), nullptr);
  EXPECT_FALSE(renderer.cache()->complete);
  vectorizer.abort = false;
  draw(renderer, kBrepDrawShaded);
  EXPECT_EQ(renderer.tessellations(), 2);
  EXPECT_EQ(recorder.shells.size(), 6u);
  EXPECT_TRUE(renderer.cache()->complete);
  EXPECT_EQ(renderer.cache()->elements.size(), 6u);
}

// A context whose drawing knows materials by handle: the stub is the
// handle itself, never opened.
class MaterialContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  QeOpaqueId materialQuery(std::uint64_t handle) const override {
    return QeOpaqueId(reinterpret_cast<QeDbStub*>(std::uintptr_t(handle)));
  }
};

// A face that names a material draws with it, through the context, and
// the material in force before comes back for the faces after it; the
// replay draws the same.
TEST_F(RenderCache, FacesDrawWithTheirOwnMaterials) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildBox(file, 2, 4, 6), 0);
  ASSERT_TRUE(file.setFaceMaterial(ACIS::kSubentFace, 2, 0x4A));
  QeBrBrep body(file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  renderer.enableCache();
  const QeOpaqueId before(reinterpret_cast<QeDbStub*>(std::uintptr_t(0x10)));
  const QeOpaqueId named(reinterpret_cast<QeDbStub*>(std::uintptr_t(0x4A)));
  for (bool withContext : {false, true}) {
    SCOPED_TRACE(withContext);
    MaterialContext context;
    vectorizer.setContext(withContext ? &context : nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      recorder.shells.clear();
      Drawn drawn([&](QeGiWorldDraw* wd) {
        wd->subEntityTraits().setMaterial(before);
        renderer.draw(wd, kBrepDrawShaded, nullptr);
      });
      vectorizer.drawTopLevel(&drawn);
      ASSERT_EQ(recorder.shells.size(), 6u);
      int withMaterial = 0, unnamed = 0;
      for (const Shell& shell : recorder.shells) {
        const bool own = shell.material.stub() == named.stub();
        withMaterial += own;
        unnamed += shell.material.isNull();
        if (!own && !shell.material.isNull()) {
          EXPECT_EQ(shell.material.stub(), before.stub());
        }
      }
      // Without a context the face's material turns into no id, and the face
      // is drawn with that.
      EXPECT_EQ(withMaterial, withContext ? 1 : 0);
      EXPECT_EQ(unnamed, withContext ? 0 : 1);
    }
    renderer.disableCache(true);
    renderer.enableCache();
  }
  vectorizer.setContext(nullptr);
}

// A face's material mapper is set for that face alone: its first flag the
// projection, its second both tilings, its third the automatic transform,
// its matrix the mapper's; the faces without one keep the mapper in force.
TEST_F(RenderCache, AFacesMaterialMapperIsSetForItAlone) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildBox(file, 2, 4, 6), 0);
  std::array<double, 16> matrix{};
  for (int i = 0; i < 4; ++i) matrix[std::size_t(5 * i)] = 2.0;
  matrix[3] = 7.0;
  ASSERT_TRUE(file.setFaceMapper(ACIS::kSubentFace, 2, 2, 3, 4, matrix));
  QeBrBrep body(file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  QeGiMapper before;
  before.projection = 9;
  const QeGiMapper* after = nullptr;
  Drawn drawn([&](QeGiWorldDraw* wd) {
    wd->subEntityTraits().setMapper(&before);
    renderer.draw(wd, kBrepDrawShaded, nullptr);
    after = wd->subEntityTraits().mapper();
  });
  vectorizer.drawTopLevel(&drawn);
  ASSERT_EQ(recorder.shells.size(), 6u);
  int own = 0;
  for (const Shell& shell : recorder.shells) {
    ASSERT_TRUE(shell.hasMapper);
    if (shell.mapper.projection == 9) continue;
    ++own;
    EXPECT_EQ(shell.mapper.projection, 2);
    EXPECT_EQ(shell.mapper.uTiling, 3);
    EXPECT_EQ(shell.mapper.vTiling, 3);
    EXPECT_EQ(shell.mapper.autoTransform, 4);
    EXPECT_EQ(shell.mapper.transform(0, 3), 7.0);
    EXPECT_EQ(shell.mapper.transform(1, 1), 2.0);
  }
  EXPECT_EQ(own, 1);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->projection, 9);
}

TEST_F(RenderCache, CylinderSeenFromItsSideHasTwoSilhouetteLines) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildFrustum(file, 4, 2, 2, 2), 0);
  QeBrBrep body(file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  renderer.enableCache();
  draw(renderer, kBrepDrawShaded);
  ASSERT_NE(renderer.cache(), nullptr);
  // The axis is z: from the side the generators where the normals turn
  // away make two lines, each the cylinder's height.
  std::vector<std::pair<QeGePoint3d, QeGePoint3d>> side;
  auto into = [](std::vector<std::pair<QeGePoint3d, QeGePoint3d>>& out) {
    return [&out](const wrRenderCacheElement&, const QeGePoint3d& a, const QeGePoint3d& b) { out.push_back({a, b}); };
  };
  forEachSilhouette(*renderer.cache(), QeGeVector3d(1, 0, 0), into(side));
  double length = 0.0;
  std::vector<double> ys;
  for (const auto& [a, b] : side) {
    EXPECT_NEAR(a.x, b.x, 1e-8);
    EXPECT_NEAR(a.y, b.y, 1e-8);
    length += a.distanceTo(b);
    const double ay = a.y; // clang takes no binding into a lambda
    if (std::none_of(ys.begin(), ys.end(), [&](double y) { return std::abs(y - ay) < 1e-6; })) ys.push_back(ay);
  }
  EXPECT_EQ(ys.size(), 2u);
  EXPECT_NEAR(length, 8.0, 1e-9);
  // Along its axis, from either end, the side shows no outline: its
  // facets near the caps tilt only by how the circles cut the grid.
  for (const QeGeVector3d& along : {QeGeVector3d(0, 0, 1), QeGeVector3d(0, 0, -3)}) {
    std::vector<std::pair<QeGePoint3d, QeGePoint3d>> axial;
    forEachSilhouette(*renderer.cache(), along, into(axial));
    EXPECT_TRUE(axial.empty()) << axial.size() << " edges, the first from " << axial.front().first.z;
  }
}

// Silhouettes are asked in the view's draw: with caching off the renderer
// tessellates for the call and keeps nothing; with caching on the cache
// stays for the next draw.
TEST_F(RenderCache, SilhouettesWithoutCachingBuildACacheForTheCallAlone) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildSphere(file, 2), 0);
  QeBrBrep body(file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&body);
  class Outline : public QeGiDrawable {
  public:
    explicit Outline(QeBrepRendererImpl& renderer) : m_renderer(renderer) {}
    std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
    bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
    void drawViewportImpl(QeGiViewportDraw* draw) const override { drawn = m_renderer.drawSilhouettes(draw); }
    mutable bool drawn = false;

  private:
    QeBrepRendererImpl& m_renderer;
  };
  vectorizer.setFlags(QeGiBaseVectorizer::kNoViewportDraw, false);
  for (bool caching : {false, true}) {
    SCOPED_TRACE(caching);
    if (caching) renderer.enableCache();
    recorder.seen.clear();
    Outline outline(renderer);
    vectorizer.drawTopLevel(&outline);
    EXPECT_TRUE(outline.drawn);
    EXPECT_FALSE(recorder.seen.empty());
    EXPECT_EQ(renderer.cache() != nullptr, caching);
  }
  // Caching switched off with the cache kept: the next call frees it.
  renderer.disableCache(false);
  ASSERT_NE(renderer.cache(), nullptr);
  Outline again(renderer);
  vectorizer.drawTopLevel(&again);
  EXPECT_TRUE(again.drawn);
  EXPECT_EQ(renderer.cache(), nullptr);
  vectorizer.setFlags(QeGiBaseVectorizer::kNoViewportDraw, true);
}

// Every point of every isoline lies on the surface of the face it was drawn
// for (the marker names the face).
TEST_F(RenderCache, IsolinesLieOnTheirFaces) {
  const struct {
    const char* name;
    std::function<int(ACIS::File&)> build;
    double size;
  } bodies[] = {
      {"box", [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); }, 6},
      {"cylinder", [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); }, 4},
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); }, 3},
      {"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }, 12},
  };
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    ACIS::File file;
    ASSERT_EQ(b.build(file), 0);
    QeBrBrep body(file);
    const std::vector<std::unique_ptr<wrSurface>> faces = faceWrappers(body);
    ASSERT_FALSE(faces.empty());
    QeBrepRendererImpl renderer;
    renderer.setBrep(&body);
    recorder.seen.clear();
    const std::int32_t counts[2] = {4, 4};
    draw(renderer, kBrepDrawIsolinesGiven, counts);
    EXPECT_FALSE(recorder.seen.empty());
    for (const Primitive& p : recorder.seen) {
      ASSERT_EQ((p.marker - 1) % 4, 0) << p.marker;
      const std::size_t n = std::size_t((p.marker - 1) / 4);
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, faces.size());
      const QeGeSurface& s = faces[n - 1]->geSurface();
      if (p.kind == "circle") continue;  // centre and radius, not points on it
      for (const QeGePoint3d& q : p.points) {
        const QeGePoint2d uv = s.paramOf(q, QeGeTolerance(1e-9, 1e-9));
        EXPECT_LE(s.evalPoint(uv).distanceTo(q), 1e-9 * b.size) << p.kind;
      }
    }
  }
}

} // namespace
