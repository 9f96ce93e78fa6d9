// The renderer's draw dispatch and its edge walks: one primitive per edge
// with the marker 4n + 2, each shared edge twice from the face loops, the
// edge's colour only while it is drawn, the body's placement around all.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "brep_support.h"
#include "geometry/QeGeMatrix3d.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/QeBrepRenderer.h"

using namespace brep_test;

namespace {

class BrepEdgeDraw : public GiSuite {
protected:
  void SetUp() override { vectorizer.output().setDestGeometry(recorder); }
  // The renderer's draw of `file`'s body with `flags`, as the modeler
  // object calls it from its world draw; what the draw answered.
  bool draw(ACIS::File& file, std::uint32_t flags, const std::int32_t* counts = nullptr) {
    QeBrBrep body(file);
    QeBrepRendererImpl renderer;
    renderer.setSettings(qeBrepProgramSettings());
    renderer.setBrep(&body);
    bool answer = false;
    Drawn drawn([&](QeGiWorldDraw* wd) { answer = renderer.draw(wd, flags, counts); });
    drawn.color = entityColor;
    vectorizer.drawTopLevel(&drawn);
    return answer;
  }
  QeEntityColor entityColor{0xC0000000u};
  Vectorizer vectorizer;
  Recorder recorder{vectorizer};
};

std::unique_ptr<ACIS::File> box() {
  auto file = std::make_unique<ACIS::File>();
  EXPECT_EQ(ACIS::buildBox(*file, 5, 5, 5), 0);
  return file;
}

bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

TEST_F(BrepEdgeDraw, BodyWalkDrawsEachEdgeOnceWithItsMarker) {
  auto file = box();
  ASSERT_TRUE(draw(*file, kBrepDrawEdges));
  ASSERT_EQ(recorder.seen.size(), 12u);
  for (std::size_t i = 0; i < recorder.seen.size(); ++i) {
    const Primitive& p = recorder.seen[i];
    EXPECT_EQ(p.kind, "polyline");
    EXPECT_EQ(p.marker, std::int32_t(4 * (i + 1) + 2));
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_NEAR(p.points[0].distanceTo(p.points[1]), 5.0, 1e-12);
    for (const QeGePoint3d& q : p.points)
      for (double c : {q.x, q.y, q.z}) EXPECT_NEAR(std::abs(c), 2.5, 1e-12);
  }
}

TEST_F(BrepEdgeDraw, FaceLoopWalkDrawsSharedEdgesTwiceWithOneMarker) {
  auto file = box();
  ASSERT_TRUE(draw(*file, kBrepDrawEdgesByFace));
  ASSERT_EQ(recorder.seen.size(), 24u);
  std::map<std::int32_t, std::vector<const Primitive*>> byMarker;
  for (const Primitive& p : recorder.seen) byMarker[p.marker].push_back(&p);
  ASSERT_EQ(byMarker.size(), 12u);
  for (auto& [marker, uses] : byMarker) {
    ASSERT_EQ(uses.size(), 2u) << marker;
    // The two loops run the edge in opposite senses.
    EXPECT_TRUE(near(uses[0]->points[0], uses[1]->points[1])) << marker;
    EXPECT_TRUE(near(uses[0]->points[1], uses[1]->points[0])) << marker;
  }
  // Within each face loop, each segment starts where the one before ended.
  for (std::size_t face = 0; face < 6; ++face)
    for (std::size_t k = 0; k < 4; ++k) {
      const Primitive& a = recorder.seen[face * 4 + k];
      const Primitive& b = recorder.seen[face * 4 + (k + 1) % 4];
      EXPECT_TRUE(near(a.points[1], b.points[0])) << face << " " << k;
    }
}

TEST_F(BrepEdgeDraw, CircularEdgesAreEllipsesAlongTheBodyAndCirclesAroundTheLoops) {
  auto file = std::make_unique<ACIS::File>();
  ASSERT_EQ(ACIS::buildFrustum(*file, 4, 2, 2, 1), 0);
  ASSERT_TRUE(draw(*file, kBrepDrawEdges));
  ASSERT_EQ(recorder.seen.size(), 2u);
  for (const Primitive& p : recorder.seen) {
    EXPECT_EQ(p.kind, "ellipArc");
    EXPECT_TRUE(near(p.points[0], p.points[1]));  // closed
  }
  EXPECT_EQ(recorder.seen[0].marker, 6);
  EXPECT_EQ(recorder.seen[1].marker, 10);
  recorder.seen.clear();
  ASSERT_TRUE(draw(*file, kBrepDrawEdgesByFace));
  ASSERT_EQ(recorder.seen.size(), 4u);
  std::multiset<double> radii;
  std::multiset<std::int32_t> markers;
  for (const Primitive& p : recorder.seen) {
    EXPECT_EQ(p.kind, "circle");
    radii.insert(std::round(p.radius * 1e9) / 1e9);
    markers.insert(p.marker);
    EXPECT_NEAR(std::abs(p.points[0].z), 2.0, 1e-12);
  }
  EXPECT_EQ(radii, (std::multiset<double>{1, 1, 2, 2}));
  EXPECT_EQ(markers, (std::multiset<std::int32_t>{6, 6, 10, 10}));
}

// A body of one face and one straight edge; with `wireOwned` the edge's
// coedge belongs to a wire, not to the face's loop, so the edge bounds no
// face.
std::string oneEdgeBody(bool wireOwned) {
  return std::string("400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n"
                     "body $-1 $1 $-1 $-1 #\n"
                     "lump $-1 $-1 $2 $0 #\n"
                     "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
                     "face $-1 $-1 $4 $2 $-1 $5 forward double in #\n"
                     "loop $-1 $-1 $6 $3 #\n"
                     "plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\n"
                     "coedge $-1 $6 $6 $-1 $7 reversed ") +
         (wireOwned ? "$13" : "$4") +
         " $-1 #\n"
         "edge $-1 $8 $9 $6 $10 reversed #\n"
         "vertex $-1 $7 $11 #\n"
         "vertex $-1 $7 $12 #\n"
         "straight-curve $-1 0 0 0 1 0 0 I I #\n"
         "point $-1 10 0 0 #\n"
         "point $-1 0 0 0 #\n" +
         (wireOwned ? "wire $-1 $-1 $6 $0 $-1 out #\n" : "") + "End-of-ACIS-data\n";
}

// After the shaded faces only the edges that bound no face are drawn, with
// the marker of their place among all edges.
TEST_F(BrepEdgeDraw, ShadedDrawAddsTheEdgesThatBoundNoFace) {
  for (bool wireOwned : {true, false}) {
    SCOPED_TRACE(wireOwned);
    auto file = modelFromText(oneEdgeBody(wireOwned));
    recorder.seen.clear();
    ASSERT_TRUE(draw(*file, kBrepDrawShaded));
    ASSERT_EQ(recorder.seen.size(), wireOwned ? 1u : 0u);
    if (wireOwned) {
      EXPECT_EQ(recorder.seen[0].marker, 6);
      EXPECT_NEAR(recorder.seen[0].points[0].distanceTo(recorder.seen[0].points[1]), 10.0, 1e-12);
    }
    recorder.seen.clear();
    ASSERT_TRUE(draw(*file, kBrepDrawEdges));
    EXPECT_EQ(recorder.seen.size(), 1u);
  }
}

TEST_F(BrepEdgeDraw, DrawFlagsChooseOneWalk) {
  struct Case {
    std::uint32_t flags;
    bool answer;
    std::size_t primitives;
  };
  const Case cases[] = {
      {0, true, 0},
      {kBrepDrawEdges, true, 12},
      {kBrepDrawEdgesByFace, true, 24},
      {kBrepDrawEdges | kBrepDrawEdgesByFace, true, 24},  // 0x08 before 0x02
      {kBrepDrawShaded | kBrepDrawEdges, true, 0},        // a box has no free edge
      // Isolines, not the loop walk: ISOLINES 4 gives 5 lines each way on
      // each plane when the counts are the caller's, none otherwise.
      {kBrepDrawIsolinesGiven | kBrepDrawEdgesByFace, true, 60},
      {kBrepDrawWireframe | kBrepDrawEdges, true, 0},
      {0x20, false, 0},
  };
  auto file = box();
  for (const Case& c : cases) {
    recorder.seen.clear();
    EXPECT_EQ(draw(*file, c.flags), c.answer) << c.flags;
    EXPECT_EQ(recorder.seen.size(), c.primitives) << c.flags;
  }
  // No body, or a body bound to nothing: true, nothing drawn.
  QeBrepRendererImpl renderer;
  EXPECT_TRUE(renderer.draw(nullptr, kBrepDrawEdges, nullptr));
  QeBrBrep unbound;
  renderer.setBrep(&unbound);
  EXPECT_TRUE(renderer.draw(&vectorizer, kBrepDrawEdges, nullptr));
  EXPECT_TRUE(recorder.seen.empty());
}

// The edge's own colour holds for that edge only; the colour before comes
// back after it, "none" included.
TEST_F(BrepEdgeDraw, EdgeColourLastsForItsEdgeOnly) {
  QeEntityColor red;
  red.setPaletteIndex(1);
  for (std::uint32_t before : {0xC0000000u /* by layer */, 0xC8000000u /* none */, 0xC3000005u}) {
    SCOPED_TRACE(before);
    entityColor = QeEntityColor(before);
    auto file = box();
    // The primitives' faces carry colours, which their edges take.
    file->removeColors();
    // What each edge is drawn with while no edge has a colour of its own.
    ASSERT_TRUE(draw(*file, kBrepDrawEdges));
    ASSERT_EQ(recorder.seen.size(), 12u);
    const QeEntityColor plain = recorder.seen.front().color;
    EXPECT_NE(plain.rawColor(), red.rawColor());
    // The third edge of the body's order gets red.
    ACIS::ENTITY* third = nullptr;
    {
      QeBrBrep body(*file);
      QeBrBrepEdgeTraverser edges;
      ASSERT_EQ(edges.setBrep(body), 0);
      for (int n = 1; n < 3; ++n) edges.next();
      third = edges.getEdge().record();
    }
    file->setEntityColor(third, 0, 1, true, false, ACIS::kColorIndex);
    for (std::uint32_t flags : {std::uint32_t(kBrepDrawEdges), std::uint32_t(kBrepDrawEdgesByFace)}) {
      recorder.seen.clear();
      ASSERT_TRUE(draw(*file, flags));
      for (const Primitive& p : recorder.seen)
        EXPECT_EQ(p.color.rawColor(), p.marker == 14 ? red.rawColor() : plain.rawColor()) << p.marker;
    }
    recorder.seen.clear();
  }
}

TEST_F(BrepEdgeDraw, BodyPlacementSurroundsEveryWalk) {
  auto file = box();
  ACIS::ENTITY* current = nullptr;
  auto* body = dynamic_cast<ACIS::Body*>(file->nextBody(nullptr, current));
  ASSERT_NE(body, nullptr);
  body->transformBy(QeGeMatrix3d::translation({10, 0, 0}));
  for (std::uint32_t flags : {std::uint32_t(kBrepDrawEdges), std::uint32_t(kBrepDrawEdgesByFace)}) {
    recorder.seen.clear();
    ASSERT_TRUE(draw(*file, flags));
    ASSERT_FALSE(recorder.seen.empty());
    for (const Primitive& p : recorder.seen)
      for (const QeGePoint3d& q : p.points) EXPECT_NEAR(std::abs(q.x - 10), 2.5, 1e-12);
  }
  // The placement was popped: a line drawn after the body is where it is.
  recorder.seen.clear();
  QeBrBrep placed(*file);
  QeBrepRendererImpl renderer;
  renderer.setBrep(&placed);
  Drawn drawn([&](QeGiWorldDraw* wd) {
    renderer.draw(wd, kBrepDrawEdges, nullptr);
    const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    wd->geometry().polyline(2, line);
  });
  vectorizer.drawTopLevel(&drawn);
  ASSERT_EQ(recorder.seen.size(), 13u);
  EXPECT_TRUE(near(recorder.seen.back().points[0], {0, 0, 0}));
}

} // namespace

namespace {

// The drawing's ISOLINES, as the draw's context answers it.
class IsolinesContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  std::uint32_t numberOfIsolines() const override { return isolines; }
  std::uint32_t isolines = 4;
};

// The wireframe pass draws the context's count of isolines on a curved
// face, not a count of the draw's own.
TEST_F(BrepEdgeDraw, WireframeIsolinesFollowTheContextsCount) {
  auto file = std::make_unique<ACIS::File>();
  ASSERT_EQ(ACIS::buildFrustum(*file, 10, 2, 2, 2), 0);
  IsolinesContext context;
  vectorizer.setContext(&context);
  for (std::uint32_t isolines : {0u, 4u, 16u}) {
    context.isolines = isolines;
    recorder.seen.clear();
    ASSERT_TRUE(draw(*file, kBrepDrawWireframe));
    // Lines along the cylinder's axis, the full height long.
    std::size_t along = 0;
    for (const Primitive& p : recorder.seen)
      if (p.points.size() == 2 && std::abs(p.points[0].distanceTo(p.points[1]) - 10.0) < 1e-9 &&
          std::abs(p.points[0].z - p.points[1].z) > 9.0)
        ++along;
    EXPECT_EQ(along, isolines);
    EXPECT_EQ(recorder.seen.size(), isolines);
  }
  vectorizer.setContext(nullptr);
}

}  // namespace

namespace {

// Traits that are no conveyor's, as a wire-capturing draw has: they answer
// their colour, material and mapper only through the traits interface.
class PlainTraits : public QeGiSubEntityTraits {
public:
  void setTrueColor(const QeEntityColor& c) override { color = c; }
  QeEntityColor trueColor() const override { return color; }
  void setMaterial(const QeOpaqueId& id) override { materialId = id; }
  QeOpaqueId material() const override { return materialId; }
  void setMapper(const QeGiMapper* m) override {
    hasMapper = m != nullptr;
    if (m) mapping = *m;
  }
  const QeGiMapper* mapper() const override { return hasMapper ? &mapping : nullptr; }
  QeEntityColor color{0xC3000007u};
  QeOpaqueId materialId;
  QeGiMapper mapping;
  bool hasMapper = false;
};

TEST(BrepTraitGuards, ColourAndMaterialAreSetAndRestoredOnAnyTraits) {
  struct Case {
    std::uint32_t before, given;
    std::uint32_t during;
  };
  // "None" (0xC8, or palette index 257) as the given colour sets nothing;
  // as the colour before, it comes back like any other.
  for (const Case& c : std::vector<Case>{{0xC3000007u, 0xC3000001u, 0xC3000001u},
                                         {0xC3000007u, 0xC20000FFu, 0xC20000FFu},
                                         {0xC8000000u, 0xC3000001u, 0xC3000001u},
                                         {0xC3000007u, 0xC8000000u, 0xC3000007u},
                                         {0xC3000007u, 0xC3000101u, 0xC3000007u}}) {
    PlainTraits traits;
    traits.color = QeEntityColor(c.before);
    {
      AutoColor guard(QeEntityColor(c.given), traits);
      EXPECT_EQ(traits.color.rawColor(), c.during) << std::hex << c.before << " " << c.given;
    }
    EXPECT_EQ(traits.color.rawColor(), c.before) << std::hex << c.before << " " << c.given;
  }
  const QeOpaqueId first(reinterpret_cast<QeDbStub*>(std::uintptr_t(0x10)));
  const QeOpaqueId second(reinterpret_cast<QeDbStub*>(std::uintptr_t(0x20)));
  for (bool mapped : {false, true}) {
    PlainTraits traits;
    traits.materialId = first;
    QeGiMapper box;
    box.projection = 2;
    if (mapped) traits.setMapper(&box);
    {
      AutoMaterial guard(&traits);
      QeGiMapper sphere;
      sphere.projection = 4;
      traits.setMaterial(second);
      traits.setMapper(&sphere);
    }
    EXPECT_EQ(traits.materialId.stub(), first.stub()) << mapped;
    ASSERT_EQ(traits.mapper() != nullptr, mapped);
    if (mapped) {
      EXPECT_EQ(traits.mapper()->projection, 2);
    }
  }
}

}  // namespace

namespace {

// A disc of radius 2 about (5, 0, 0) bounded by one edge, a closed NURBS
// circle over [0, 1] (an edge's range when it has no vertices), with or
// without the vertex where the circle starts.
std::string discBody(bool withVertex) {
  return std::string("400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n"
                     "body $-1 $1 $-1 $-1 #\n"
                     "lump $-1 $-1 $2 $0 #\n"
                     "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
                     "face $-1 $-1 $4 $2 $-1 $5 forward single #\n"
                     "loop $-1 $-1 $6 $3 #\n"
                     "plane-surface $-1 5 0 0 0 0 1 1 0 0 forward_v I I I I #\n"
                     "coedge $-1 $6 $6 $-1 $7 forward $4 $-1 #\n") +
         (withVertex ? "edge $-1 $8 $8 $6 $9 forward #\n" : "edge $-1 $-1 $-1 $6 $9 forward #\n") +
         (withVertex ? "vertex $-1 $7 $10 #\n" : "vertex $-1 $-1 $10 #\n") +
         "intcurve-curve $-1 forward { exactcur nurbs 2 closed 5 0 2 0.25 2 0.5 2 0.75 2 1 2 "
         "7 0 0 1 7 2 0 0.70710678118654757 5 2 0 1 3 2 0 0.70710678118654757 3 0 0 1 "
         "3 -2 0 0.70710678118654757 5 -2 0 1 7 -2 0 0.70710678118654757 7 0 0 1 "
         "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 } I I #\n"
         "point $-1 7 0 0 #\n"
         "End-of-ACIS-data\n";
}

// An edge without vertices runs from its curve's start: a circle that has
// lost its vertex still bounds its face, and the face's isolines are those
// of the same disc with the vertex, each clipped to the circle (as its
// chords).
TEST_F(BrepEdgeDraw, AnEdgeWithoutVerticesRunsFromItsCurvesStart) {
  const std::int32_t counts[2] = {4, 4};
  std::vector<std::vector<QeGePoint3d>> drawn[2];
  for (bool withVertex : {true, false}) {
    SCOPED_TRACE(withVertex);
    auto file = modelFromText(discBody(withVertex));
    recorder.seen.clear();
    ASSERT_TRUE(draw(*file, kBrepDrawIsolinesGiven, counts));
    for (const Primitive& p : recorder.seen) {
      ASSERT_EQ(p.points.size(), 2u);
      // On the circle's chords.
      for (const QeGePoint3d& end : p.points) {
        EXPECT_LE(end.distanceTo(QeGePoint3d(5, 0, 0)), 2.0 + 1e-9);
        EXPECT_GE(end.distanceTo(QeGePoint3d(5, 0, 0)), 1.99);
      }
      drawn[withVertex ? 0 : 1].push_back(p.points);
    }
  }
  ASSERT_FALSE(drawn[0].empty());
  ASSERT_EQ(drawn[0].size(), drawn[1].size());
  for (std::size_t i = 0; i < drawn[0].size(); ++i)
    for (std::size_t k = 0; k < 2; ++k) EXPECT_TRUE(near(drawn[0][i][k], drawn[1][i][k])) << i;
}

}  // namespace
