// The body's edges sampled once for every face they bound, and the face
// loops prepared from those samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/QeError.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/wrEdgeSampler.h"
#include "modeler/brep/wrFaceContext.h"
#include "modeler/brep/wrRenderBrep.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Sampled {
  ACIS::File file;
  QeBrBrep body;
  QeBrepRenderSettings settings;
  stFaceTable table;
  QeGePoint3dArray vertices;
  wrEdgeSampler sampler{vertices};
  bool ok = false;

  explicit Sampled(const std::function<int(ACIS::File&)>& build) {
    EXPECT_EQ(build(file), 0);
    body.set(file);
    wrEdgeSampler::buildFaceTable(body, &settings, table);
    ok = sampler.sampleBody(body, table, settings);
  }
};

TEST(EdgeSampler, SharedEdgesAreSampledOnceWithOneUsePerFace) {
  Sampled box([](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); });
  ASSERT_TRUE(box.ok);
  EXPECT_EQ(box.table.size(), 6u);
  ASSERT_EQ(box.sampler.edges.size(), 12u);
  for (const stEdgeSamples& e : box.sampler.edges) {
    // A straight edge between planes: its two ends, nothing refined.
    EXPECT_EQ(e.params.size(), 2u);
    ASSERT_EQ(e.uses.size(), 2u);
    EXPECT_NE(e.uses[0].face, e.uses[1].face);
    for (const stEdgeUse& use : e.uses) {
      ASSERT_EQ(use.uv.size(), e.params.size());
      // Each sample is where the edge's point lies on that face.
      for (std::size_t k = 0; k < e.params.size(); ++k) {
        const QeGePoint3d& p = box.vertices[std::size_t(e.vertexIndices[k])];
        EXPECT_LT(use.face->surface->geSurface().evalPoint(use.uv[k]).distanceTo(p), 1e-9);
      }
    }
  }
  EXPECT_TRUE(box.sampler.vertexLoops.empty());
}

// A disk: one plane face bounded by a circle of radius 2 through one vertex.
const char* const kDisk =
    "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n"
    "body $-1 $1 $-1 $-1 #\n"
    "lump $-1 $-1 $2 $0 #\n"
    "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
    "face $-1 $-1 $4 $2 $-1 $5 forward double out #\n"
    "loop $-1 $-1 $6 $3 #\n"
    "plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\n"
    "coedge $-1 $6 $6 $-1 $7 forward $4 $-1 #\n"
    "edge $-1 $8 $8 $6 $9 forward #\n"
    "vertex $-1 $7 $10 #\n"
    "ellipse-curve $-1 0 0 0 0 0 1 2 0 0 1 I I #\n"
    "point $-1 2 0 0 #\n"
    "End-of-ACIS-data\n";

// An edge whose faces are all flat is sampled by the count the settings
// give (at least 6), or by its curve itself for a count of 0.
TEST(EdgeSampler, FlatFacesTakeTheirEdgesSampleCount) {
  struct Case {
    std::int32_t count;
    std::size_t samples;  // 0: the curve's own, more than 6
  } cases[] = {{0, 0}, {3, 6}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ACIS::File file;
    const std::string text = kDisk;
    ASSERT_TRUE(file.importSat({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        << file.lastError();
    QeBrBrep body(file);
    QeBrepRenderSettings settings;
    settings.edgeSampleCount = c.count;
    stFaceTable table;
    QeGePoint3dArray vertices;
    wrEdgeSampler sampler{vertices};
    wrEdgeSampler::buildFaceTable(body, &settings, table);
    ASSERT_TRUE(sampler.sampleBody(body, table, settings));
    ASSERT_EQ(sampler.edges.size(), 1u);
    const std::size_t n = sampler.edges[0].params.size();
    if (c.samples == 0) {
      EXPECT_GT(n, 6u);
    } else {
      EXPECT_EQ(n, c.samples);
    }
  }
}

TEST(EdgeSampler, CircleAcrossTheSeamIsEnteredTwiceWithOneVertex) {
  Sampled cylinder([](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 2); });
  ASSERT_TRUE(cylinder.ok);
  EXPECT_GT(cylinder.sampler.seamSplits, 0);
  int crossings = 0;
  for (const stEdgeSamples& e : cylinder.sampler.edges)
    for (const stEdgeUse& use : e.uses) {
      if (use.face->surface->geSurface().type() != QeGe::kCylinder) continue;
      ASSERT_EQ(use.uv.size(), e.params.size());
      for (std::size_t k = 0; k + 1 < use.uv.size(); ++k) {
        const double jump = std::abs(use.uv[k].y - use.uv[k + 1].y);
        if (jump < kPi) continue;
        // Across the seam only at one shared vertex, from one bound to the
        // other.
        EXPECT_EQ(e.vertexIndices[k], e.vertexIndices[k + 1]);
        EXPECT_NEAR(jump, 2 * kPi, 1e-9);
        ++crossings;
      }
    }
  EXPECT_EQ(crossings, 2);
}

TEST(EdgeSampler, AnEllipsesSeamCrossingIsAParameterOfItsEdge) {
  const double turn = 2 * kPi;
  struct Row {
    const char* name;
    double tc, t0, expected;
  } rows[] = {
      {"within the edge", 1.5, 1.0, 1.5},
      {"a turn below the start", 1.5 - turn, 1.0, 1.5},
      {"two turns below", 1.25 - 2 * turn, 1.0, 1.25},
      {"a rounding below the start is the start", 1.0 - 1e-12, 1.0, 1.0},
      {"a rounding above the start is the start", 1.0 + 1e-12, 1.0, 1.0},
      {"a turn and a rounding below is the start", 1.0 - turn + 1e-12, 1.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(wrCrossingOnEllipse(r.tc, r.t0), r.expected, 1e-12);
    if (std::abs(r.expected - r.t0) < 1e-9) {
      EXPECT_EQ(wrCrossingOnEllipse(r.tc, r.t0), r.t0);
    }
  }
}

TEST(EdgeSampler, ApexLoopIsAVertexLoopWithoutEdge) {
  Sampled cone([](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); });
  ASSERT_TRUE(cone.ok);
  ASSERT_EQ(cone.sampler.vertexLoops.size(), 1u);
  const stVertexLoop& apex = cone.sampler.vertexLoops.front();
  ASSERT_EQ(apex.uses.size(), 1u);
  EXPECT_EQ(apex.uses[0].uv.size(), apex.vertexIndices.size());
  EXPECT_GT(apex.vertexIndices.size(), 1u);
  // The one circle is the only edge.
  EXPECT_EQ(cone.sampler.edges.size(), 1u);
}

// A rectangle of four straight edges: five slots once closed explicitly,
// four nodes and four graph edges once prepared.
TEST(FaceContext, RectangleBecomesFourNodesAndFourEdges) {
  Sampled box([](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); });
  ASSERT_TRUE(box.ok);
  stNodePool nodes;
  stEdgePool edges;
  stFaceEntry& entry = box.table.front();
  {
    wrFaceContext context(*entry.surface, box.vertices, &edges, nodes);
    ASSERT_TRUE(context.buildLoops(entry.face, box.sampler));
    context.closeLoopsExplicitly();
    ASSERT_EQ(context.loops.size(), 1u);
    EXPECT_EQ(context.loops[0].nodes.size(), 5u);
    EXPECT_EQ(context.loops[0].nodes.front(), context.loops[0].nodes.back());
  }
  nodes.rewind();
  edges.rewind();
  wrFaceContext context(*entry.surface, box.vertices, &edges, nodes);
  ASSERT_TRUE(context.prepare(entry.face, box.sampler));
  ASSERT_EQ(context.loops.size(), 1u);
  const stPolygon& loop = context.loops[0];
  ASSERT_EQ(loop.nodes.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(loop.nodes[k]->edgeCount(), 2);
    EXPECT_TRUE(loop.nodes[k]->hasEdgeTo(loop.nodes[(k + 1) % 4]));
    // Its corners are the body's vertices, shared with the faces around.
    EXPECT_GE(loop.nodes[k]->vertexIndex, 0);
  }
  EXPECT_EQ(stGraphFault(loop.nodes), nullptr);
}

// A face whose loop names an edge or a vertex loop the sampler holds no use
// of for it cannot be bounded: its loops are not built and it is skipped.
TEST(FaceContext, ALoopWithoutItsSamplesSkipsTheFace) {
  Sampled box([](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); });
  ASSERT_TRUE(box.ok);
  Sampled cone([](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); });
  ASSERT_TRUE(cone.ok);
  // An edge all of whose samples were dropped keeps no use of any face.
  stEdgeSamples& edge = box.sampler.edges.front();
  edge.uses.clear();
  edge.params.clear();
  edge.vertexIndices.clear();
  cone.sampler.vertexLoops.front().uses.clear();
  for (Sampled* body : {&box, &cone}) {
    int skipped = 0;
    for (stFaceEntry& entry : body->table) {
      stNodePool nodes;
      stEdgePool edges;
      wrFaceContext context(*entry.surface, body->vertices, &edges, nodes);
      skipped += !context.buildLoops(entry.face, body->sampler);
    }
    // The box's edge bounds two faces; the cone's apex loop one.
    EXPECT_EQ(skipped, body == &box ? 2 : 1);
  }
}

// A cone's side collapses at its apex: a segment along that parameter
// line is on the collapsed side, one leaving it is not; nodes are asked
// for by their place in the last loop.
TEST(FaceContext, ASegmentAlongTheApexIsOnACollapsedSide) {
  Sampled cone([](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); });
  ASSERT_TRUE(cone.ok);
  stNodePool nodes;
  stEdgePool edges;
  wrSurface* side = nullptr;
  for (stFaceEntry& entry : cone.table)
    if (entry.surface->isSingular(15)) side = entry.surface.get();
  ASSERT_NE(side, nullptr);
  wrFaceContext context(*side, cone.vertices, &edges, nodes);
  try {
    context.isCollapsedLoopSide(0, 1, 1e-8);
    ADD_FAILURE() << "no loop yet";
  } catch (const QeError& e) {
    EXPECT_EQ(e.code(), eQeInvalidIndex);
  }
  QeGeInterval u, v;
  side->envelope(u, v);
  // The apex line and a point off it, whichever parameter collapses.
  QeGePoint2d a, b, off;
  const QeGePoint2d middle((u.lowerBound() + u.upperBound()) / 2, (v.lowerBound() + v.upperBound()) / 2);
  if (side->isSingular(kUMinSingular) || side->isSingular(kUMaxSingular)) {
    const double at = side->isSingular(kUMinSingular) ? u.lowerBound() : u.upperBound();
    a.set(at, v.lowerBound()), b.set(at, middle.y), off.set(middle.x, v.lowerBound());
  } else {
    const double at = side->isSingular(kVMinSingular) ? v.lowerBound() : v.upperBound();
    a.set(u.lowerBound(), at), b.set(middle.x, at), off.set(u.lowerBound(), middle.y);
  }
  stPolygon& loop = context.newLoop();
  for (const QeGePoint2d& p : {a, b, off}) loop.nodes.push_back(allocateNode(nodes, p, -1));
  struct Case {
    std::size_t i, j;
    bool collapsed;
  } const cases[] = {{0, 1, true}, {1, 0, true}, {0, 2, false}, {1, 2, false}, {0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(context.isCollapsedLoopSide(c.i, c.j, 1e-8), c.collapsed) << c.i << "-" << c.j;
    EXPECT_EQ(context.isCollapsedSide(loop.nodes[c.i]->uv, loop.nodes[c.j]->uv, 1e-8), c.collapsed);
  }
  for (const std::size_t past : {std::size_t(3), std::size_t(40)}) {
    try {
      context.isCollapsedLoopSide(0, past, 1e-8);
      ADD_FAILURE() << past;
    } catch (const QeError& e) {
      EXPECT_EQ(e.code(), eQeInvalidIndex);
    }
  }
}

TEST(FaceContext, SliverLoopIsDroppedAndTheFaceDrawsNothing) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildBox(file, 1, 1, 1), 0);
  QeBrBrep body(file);
  stFaceTable table;
  wrEdgeSampler::buildFaceTable(body, nullptr, table);
  ASSERT_FALSE(table.empty());
  QeGePoint3dArray vertices;
  stNodePool nodes;
  stEdgePool edges;
  wrFaceContext context(*table.front().surface, vertices, &edges, nodes);
  // 10 long, 1e-9 wide: doubled area 2e-8, below the tolerance 1e-7.
  stPolygon& loop = context.newLoop();
  for (const QeGePoint2d& p : {QeGePoint2d(0, 0), QeGePoint2d(10, 0), QeGePoint2d(10, 1e-9), QeGePoint2d(0, 1e-9)})
    loop.nodes.push_back(allocateNode(nodes, p, -1));
  EXPECT_NEAR(context.areaTolerance(), 1e-7, 1e-12);
  EXPECT_TRUE(context.removeDegenerateLoops());
}

// A unit box's first face, for a face context over loops of the test's own.
struct BoxFace {
  ACIS::File file;
  QeBrBrep body;
  stFaceTable table;
  BoxFace() {
    EXPECT_EQ(ACIS::buildBox(file, 1, 1, 1), 0);
    body.set(file);
    wrEdgeSampler::buildFaceTable(body, nullptr, table);
  }
  wrSurface& surface() const { return *table.front().surface; }
};

// The tolerance below which a loop or triangle has no area: the square of a
// thousandth of the loops' box diagonal, never above 1e-7.
TEST(FaceContext, FaceDeviationFollowsTheLoopsBox) {
  const BoxFace box;
  ASSERT_FALSE(box.table.empty());
  const struct {
    double side, deviation;
  } cases[] = {{10.0, 1e-7}, {0.1, 2e-8}};
  for (const auto& c : cases) {
    QeGePoint3dArray vertices;
    stNodePool nodes;
    wrFaceContext context(box.surface(), vertices, nullptr, nodes);
    stPolygon& loop = context.newLoop();
    for (const QeGePoint2d& p : {QeGePoint2d(0, 0), QeGePoint2d(c.side, 0), QeGePoint2d(c.side, c.side)})
      loop.nodes.push_back(allocateNode(nodes, p, -1));
    EXPECT_NEAR(faceDeviation(context), c.deviation, 1e-15) << c.side;
  }
}

// The sizes of a planar triangulation: every node, and a closing slot per
// loop that has nodes.
TEST(FaceContext, SegmentAndNodeCountsCountTheLoopsWithNodes) {
  const BoxFace box;
  QeGePoint3dArray vertices;
  stNodePool nodes;
  wrFaceContext context(box.surface(), vertices, nullptr, nodes);
  EXPECT_EQ(context.segmentAndNodeCounts(), std::make_pair(0, 0));
  for (int n : {4, 0, 3}) {
    stPolygon& loop = context.newLoop();
    for (int k = 0; k < n; ++k) loop.nodes.push_back(allocateNode(nodes, QeGePoint2d(k, k * k), -1));
  }
  EXPECT_EQ(context.segmentAndNodeCounts(), std::make_pair(7, 9));
}

// Where two edges of a loop meet: an exact end wins over a NURBS one (the
// NURBS edge's end moves onto it, or its start is dropped); two ends of one
// kind apart in the plane keep both nodes only where they are one point of
// the body.
TEST(FaceContext, EdgesJoinAtTheirExactEnd) {
  const BoxFace box;
  const QeGePoint2d end(1, 0), start(1, 1e-6);
  struct Case {
    const char* what;
    bool firstNurbs, secondNurbs;
    bool sameBodyVertex;
    std::size_t nodes;
    QeGePoint2d joint;  // where the first edge's last node ends up
  } const cases[] = {
      {"exact after NURBS", true, false, false, 3, start},
      {"NURBS after exact", false, true, false, 3, end},
      {"both exact, apart", false, false, false, 3, end},
      {"both exact, one point of the body", false, false, true, 4, end},
      {"both NURBS, one point of the body", true, true, true, 4, end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeGePoint3dArray vertices;
    vertices.append(QeGePoint3d(0, 0, 0));
    vertices.append(QeGePoint3d(1, 0, 0));
    vertices.append(QeGePoint3d(1, 1, 0));
    stNodePool nodes;
    wrFaceContext context(box.surface(), vertices, nullptr, nodes);
    context.newLoop(true);
    QeGePoint2dArray first, second;
    first.append(QeGePoint2d(0, 0));
    first.append(end);
    second.append(start);
    second.append(QeGePoint2d(1, 1));
    const std::vector<std::int32_t> firstIndices = {0, 1};
    const std::vector<std::int32_t> secondIndices = {c.sameBodyVertex ? 1 : -1, 2};
    context.appendPoints(first, &firstIndices, c.firstNurbs);
    context.appendPoints(second, &secondIndices, c.secondNurbs);
    const stPolygon& loop = context.loops.back();
    ASSERT_EQ(loop.nodes.size(), c.nodes);
    EXPECT_TRUE(loop.nodes[1]->uv.isEqualTo(c.joint));
    EXPECT_EQ(context.joinedCount, std::int32_t(c.nodes));
    EXPECT_EQ(context.lastEdgeNurbs, c.secondNurbs);
  }
}

// A loop segment longer than a step is sampled so that no piece spans more
// than one: the steps it spans plus one, a part of a step counting whole.
TEST(FaceContext, SegmentsLongerThanAStepAreSampledByTheStepsTheySpan) {
  const struct {
    double du, dv;
    std::int32_t count;
  } cases[] = {
      {2.5, 0.0, 4}, {2.0, 0.0, 3}, {1.0, 0.0, 0}, {0.0, 1.0, 0}, {1.0 + 1e-9, 0.0, 3},
      {0.5, 3.5, 5}, {2.5, 0.5, 4}, {0.0, 0.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(segmentSampleCount(c.du, 1.0, c.dv, 1.0), c.count) << c.du << " " << c.dv;
}

// Refinement takes into a loop the nodes a seam partner's subdivision hung
// on a loop node, never a node the loops already hold: that would make the
// loop pass through it twice.
TEST(FaceContext, RefinementTakesNoLoopNodeInTwice) {
  const BoxFace box;
  QeGePoint3dArray vertices;
  stNodePool nodes;
  stEdgePool edges;
  wrFaceContext context(box.surface(), vertices, &edges, nodes);
  stPolygon& loop = context.newLoop();
  for (const QeGePoint2d& p : {QeGePoint2d(0, 0), QeGePoint2d(0.5, 0), QeGePoint2d(0.5, 0.5), QeGePoint2d(0, 0.5)})
    loop.nodes.push_back(allocateNode(nodes, p, -1));
  // The first node is joined to the third, not to the second.
  const std::pair<int, int> joined[] = {{1, 2}, {2, 3}, {3, 0}, {0, 2}};
  for (const auto& [a, b] : joined)
    allocateEdge(edges, loop.nodes[a], loop.nodes[b], 0)->link(loop.nodes[a], loop.nodes[b], 0);
  const std::vector<stNode*> before = loop.nodes;
  refineLoopSegments(context);
  EXPECT_EQ(context.loops.front().nodes, before);
}

TEST(FaceContext, CoincidentNodesMergeIntoTheFirst) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildBox(file, 1, 1, 1), 0);
  QeBrBrep body(file);
  stFaceTable table;
  wrEdgeSampler::buildFaceTable(body, nullptr, table);
  QeGePoint3dArray vertices;
  stNodePool nodes;
  stEdgePool edges;
  wrFaceContext context(*table.front().surface, vertices, &edges, nodes);
  stPolygon& loop = context.newLoop();
  stNode* a = allocateNode(nodes, QeGePoint2d(0, 0), -1);
  stNode* b = allocateNode(nodes, QeGePoint2d(1, 0), -1);
  stNode* b2 = allocateNode(nodes, QeGePoint2d(1, 0), -1);
  stNode* c = allocateNode(nodes, QeGePoint2d(1, 1), -1);
  loop.nodes = {a, b, b2, c};
  loop.kind = kPolygonCounterClockwise | kPolygonSideTagFalse;
  context.addLoopEdges();
  stEdge* toC = nullptr;
  ASSERT_TRUE(b2->findEdgeTo(c, toC));
  EXPECT_EQ(toC->tag, 0);  // kind bit 8: the side tag is false
  context.mergeCoincidentNodes();
  EXPECT_EQ(loop.nodes, (std::vector<stNode*>{a, b, c}));
  EXPECT_TRUE(b2->dead);
  EXPECT_TRUE(b2->edges.empty());
  EXPECT_TRUE(b->hasEdgeTo(c));
  EXPECT_EQ(stGraphFault(loop.nodes), nullptr);
}

// On every face the triangles cover the loops' area in the parameter plane.
TEST(FaceContext, TrianglesCoverEachFacesDomain) {
  const std::function<int(ACIS::File&)> bodies[] = {
      [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); },
      [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 1); },
      [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); },
      [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); },
      [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); },
  };
  for (const auto& build : bodies) {
    ACIS::File file;
    ASSERT_EQ(build(file), 0);
    QeBrBrep body(file);
    std::vector<wrRenderBrep::FaceMesh> meshes;
    wrRenderBrep pass(QeBrepRenderSettings(), nullptr);
    pass.meshes = &meshes;
    pass.render(body, nullptr);
    EXPECT_EQ(pass.counts.facesSkipped, 0);
    ASSERT_FALSE(meshes.empty());
    for (const wrRenderBrep::FaceMesh& m : meshes) {
      EXPECT_GT(m.loopArea, 0.0);
      EXPECT_NEAR(m.paramArea, m.loopArea, 1e-6 * m.loopArea) << m.marker;
    }
  }
}

// A long loop segment along a seam side between twin corners is
// subdivided with its partner on the other side: the twins share one body
// vertex and a partner edge, and the partner side's new nodes are taken
// into its loop.
TEST(FaceContext, SeamSidesAreSubdividedAsPartners) {
  const std::pair<const char*, std::function<int(ACIS::File&)>> bodies[] = {
      {"sphere", [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); }},
      {"torus", [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); }},
  };
  for (const auto& [name, build] : bodies) {
    SCOPED_TRACE(name);
    Sampled body(build);
    ASSERT_TRUE(body.ok);
    int twins = 0;
    for (stFaceEntry& entry : body.table) {
      const QeGeSurface& g = entry.surface->geSurface();
      const QeGeTolerance closedTol;
      if (!g.isClosedInU(closedTol) && !g.isClosedInV(closedTol)) continue;
      stNodePool nodes;
      stEdgePool edges;
      wrFaceContext context(*entry.surface, body.vertices, &edges, nodes);
      ASSERT_TRUE(context.prepare(entry.face, body.sampler));
      refineLoopSegments(context);
      std::vector<stNode*> all;
      for (const stPolygon& loop : context.loops) all.insert(all.end(), loop.nodes.begin(), loop.nodes.end());
      EXPECT_EQ(stGraphFault(all), nullptr);
      wrSurfaceSummary s;
      fillSurfaceSummary(s, *entry.surface);
      for (const stNode* n : all) {
        for (const stEdge* link : n->seamLinks) {
          const stNode* twin = link->otherNode(n);
          EXPECT_EQ(twin->vertexIndex, n->vertexIndex);
          EXPECT_NE(std::find(all.begin(), all.end(), twin), all.end()) << "a partner outside the loops";
          ++twins;
        }
        // Every node along a seam side has its twin on the other side,
        // unless the side is a pole.
        const bool onU = s.closedInU && (std::abs(n->uv.x - s.uLower) < 1e-12 || std::abs(n->uv.x - s.uUpper) < 1e-12);
        const bool onV = s.closedInV && (std::abs(n->uv.y - s.vLower) < 1e-12 || std::abs(n->uv.y - s.vUpper) < 1e-12);
        if ((onU || onV) && classifySeamPoint(s, n->uv, 1e-10) != 3) {
          EXPECT_FALSE(n->seamLinks.empty()) << n->uv.x << ", " << n->uv.y;
        }
      }
    }
    EXPECT_GT(twins, 0);
  }
}

} // namespace
