// The parameter-plane graph: edge angles, incident edges kept in angular
// order, splitting, classification, and pools that hand their slots out
// again after each face without leaving an earlier face's pointers usable.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/QeGePlane.h"
#include "kernel/QeError.h"
#include "modeler/brep/stGraph.h"

namespace {

// Checks the node-and-edge graph by building small graphs from pool slots and reading back angles,
// edge order, tags and seam links. Most tests go through a fixture that owns both pools and keeps
// each node it makes, so a soundness check can walk the whole graph after an operation. The last
// tests drive a pool directly: fill it, rewind it, then look at the slots again.
constexpr double kPi = std::numbers::pi;

struct Graph {
  stNodePool nodes;
  stEdgePool edges;
  std::vector<stNode*> all;
  stNode* node(double u, double v) {
    all.push_back(allocateNode(nodes, QeGePoint2d(u, v), -1));
    return all.back();
  }
  // Allocating alone leaves the edge out of its nodes' edge lists; link() enters it there. Tests
  // that need an unlinked edge call allocateEdge directly.
  stEdge* join(stNode* a, stNode* b, int tag = 0) {
    stEdge* e = allocateEdge(edges, a, b, tag);
    e->link(a, b, tag);
    return e;
  }
  // A sound graph yields null, otherwise a text. The text is streamed only on failure, so null is
  // never printed.
  void expectSound() const {
    const char* fault = stGraphFault(all);
    EXPECT_EQ(fault, nullptr) << fault;
  }
};

TEST(ParamGraph, EdgeAnglesRunOnceRound) {
  struct Case {
    QeGePoint2d to;
    double angle;
  };
  // Angles lie in [0, 2 pi). Coincident points give 0, and a direction 1e-12 below the axis snaps
  // to 0 instead of reading almost 2 pi, which would sort it last.
  const Case cases[] = {
      {{0, 0}, 0.0}, {{1, 0}, 0.0}, {{0, 1}, kPi / 2}, {{0, -1}, 3 * kPi / 2}, {{1, -1e-12}, 0.0}, {{-1, 0}, kPi},
  };
  for (const Case& c : cases) EXPECT_NEAR(stEdgeAngle({0, 0}, c.to), c.angle, 1e-15) << c.to.x << " " << c.to.y;
  Graph g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(1, 1);
  stEdge* e = allocateEdge(g.edges, a, b, 0);
  // From b the edge points along (-1, -1): its own pi/4 plus half a turn.
  EXPECT_NEAR(e->angleFrom(b), 5 * kPi / 4, 1e-15);
  // Re-aimed straight down, the edge leaves a at 3 pi/2; from the far end, adding pi passes 2 pi
  // and wraps to pi/2. b is no longer an end, so it gets stNoAngle.
  e->set(a, g.node(0, -1), 0);
  EXPECT_NEAR(e->angleFrom(e->to), kPi / 2, 1e-15);
  EXPECT_EQ(e->angleFrom(b), stNoAngle);
  EXPECT_EQ(stEdge().angle, 500.0);
}

TEST(ParamGraph, IncidentEdgesStayInAngularOrder) {
  Graph g;
  stNode* centre = g.node(0, 0);
  auto at = [&](double angle) { return g.node(std::cos(angle), std::sin(angle)); };
  stEdge* e1 = g.join(centre, at(1.0));
  stEdge* e05 = g.join(centre, at(0.5));
  stEdge* e2 = g.join(centre, at(2.0));
  stEdge* e05b = g.join(centre, at(0.5));
  // Joined out of order, listed by angle; of two equal angles the later one goes behind the
  // earlier.
  EXPECT_EQ(centre->edges, (std::vector<stEdge*>{e05, e05b, e1, e2}));
  g.expectSound();
  // The order is cyclic, so the edge before the first is the last.
  EXPECT_EQ(centre->edgeBefore(e05), e2);
  EXPECT_EQ(centre->edgeBefore(e1), e05b);
  EXPECT_EQ(centre->edgeBefore(allocateEdge(g.edges, g.node(5, 5), g.node(6, 6), 0)), nullptr);
  // Within 1e-10 of an incident edge's angle: that edge, nothing inserted.
  stEdge* nearly = allocateEdge(g.edges, centre, at(1.0 + 1e-11), 0);
  EXPECT_EQ(centre->insertEdgeUnlessParallel(nearly), e1);
  EXPECT_EQ(centre->edgeCount(), 4);
  stEdge* apart = allocateEdge(g.edges, centre, at(1.5), 0);
  EXPECT_EQ(centre->insertEdgeUnlessParallel(apart), nullptr);
  // The list is now 0.5, 0.5, 1.0, 1.5, 2.0, which makes 5 the first invalid index.
  EXPECT_EQ(centre->edgeAt(3), apart);
  EXPECT_THROW(centre->edgeAt(5), QeError);
  try {
    centre->edgeAt(5);
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidIndex);
  }
  try {
    allocateEdge(g.edges, centre, nullptr, 0);
    ADD_FAILURE();
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNullObjectPointer);
  }
}

// The four ways an edge a-b is split at a node x on it, each leaving a
// sound graph with a-x and x-b carrying the edge's tag.
TEST(ParamGraph, SplittingAnEdgeKeepsTheGraphSound) {
  // Bit 0 of joined adds an x-a edge beforehand, bit 1 an x-b edge. Their tags 1 and 2 differ from
  // 7, so a tag that was not carried over shows.
  for (int joined = 0; joined < 4; ++joined) {
    SCOPED_TRACE(joined);
    Graph g;
    stNode* a = g.node(0, 0);
    stNode* b = g.node(2, 0);
    stNode* x = g.node(1, 0);
    stEdge* ab = g.join(a, b, 7);
    if (joined & 1) g.join(x, a, 1);
    if (joined & 2) g.join(x, b, 2);
    ab->splitAt(x, g.edges);
    g.expectSound();
    stEdge* ax = nullptr;
    stEdge* xb = nullptr;
    ASSERT_TRUE(x->findEdgeTo(a, ax));
    ASSERT_TRUE(x->findEdgeTo(b, xb));
    EXPECT_EQ(ax->tag, 7);
    EXPECT_EQ(xb->tag, 7);
    EXPECT_FALSE(a->hasEdgeTo(b));
    // Only an existing x-a edge gets ab marked deleted: joined 1 and 3 do, 0 and 2 do not.
    EXPECT_EQ(ab->deleted, (joined & 1) != 0);
  }
}

TEST(ParamGraph, EdgesClassifyBySidesAndNormals) {
  const std::vector<QeGeVector3d> normals = {{0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {0, 0, 0}};
  struct Case {
    int t0, t1, kind;
  };
  // Kind 1 lacks a triangle on some side (-1), 2 has normals of one direction whatever their
  // length, 3 is the rest, a zero normal included.
  const Case cases[] = {{-1, -1, 1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 3}};
  for (const Case& c : cases) {
    stEdge e;
    e.setTriangles(c.t0, c.t1);
    e.classify(normals);
    EXPECT_EQ(e.tag, c.kind) << c.t0 << " " << c.t1;
  }
  stEdge e;
  // Once both sides are taken, a further triangle overwrites the second: 4, 5, 6 leaves 4 and 6.
  for (int t : {4, 5, 6}) e.addTriangle(t);
  EXPECT_EQ(e.triangle0, 4);
  EXPECT_EQ(e.triangle1, 6);
}

TEST(ParamGraph, SeamLinksMoveWithTheirNode) {
  Graph g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(0, 1);
  stNode* twin = g.node(6, 0);
  stEdge* link = allocateEdge(g.edges, a, twin, 3);
  a->addSeamLink(link);
  b->absorbSeamLinks(a);
  EXPECT_EQ(a->seamLinkCount(), 0);
  ASSERT_EQ(b->seamLinkCount(), 1);
  EXPECT_TRUE(b->seamLinkAt(0)->touches(twin));
  EXPECT_EQ(b->seamLinkAt(0)->tag, 3);
  // Replacing the edge's end hands the links over too.
  stNode* c = g.node(1, 1);
  stEdge* e = g.join(b, c);
  // Here a takes b's place, so the link that b absorbed goes back to a.
  e->replaceNode(b, a);
  EXPECT_TRUE(a->hasSeamLinkTo(twin));
  EXPECT_EQ(b->seamLinkCount(), 0);
  // Releasing a node leaves no edge pointing at it.
  g.join(a, c);
  releaseNode(c);
  EXPECT_TRUE(c->dead);
  b->removeEdge(e);
  g.expectSound();
}

TEST(ParamGraph, NodeVertexIsEvaluatedOnce) {
  Graph g;
  QeGePlane plane;
  QeGePoint3dArray vertices;
  stNode* n = g.node(0.25, 0.5);
  const QeGePoint3d p = n->vertex(plane, vertices);
  // The first call stores the point and its index in the node; the second must append nothing.
  n->vertex(plane, vertices);
  EXPECT_EQ(vertices.size(), 1u);
  EXPECT_EQ(n->vertexIndex, 0);
  EXPECT_EQ(p, plane.evalPoint(QeGePoint2d(0.25, 0.5)));
}

TEST(ParamGraph, RewoundPoolsHandTheSameSlotsOutAfresh) {
  stNodePool pool;
  std::vector<stNode*> first;
  for (int i = 0; i < 100; ++i) {
    stNode* n = allocateNode(pool, QeGePoint2d(i, i), i);
    n->marked = true;
    first.push_back(n);
  }
  // Chunks of 30, 30, 60.
  EXPECT_EQ(pool.chunkCount(), 3u);
  EXPECT_EQ(pool.capacity(), 120u);
  pool.rewind();
  for (int i = 0; i < 100; ++i) {
    // Taken without allocateNode, so the defaults checked below come from the pool's own reset and
    // not from arguments.
    stNode* n = pool.allocate();
    ASSERT_EQ(n, first[std::size_t(i)]);
    EXPECT_EQ(n->vertexIndex, -1);
    EXPECT_FALSE(n->marked || n->dead);
    EXPECT_TRUE(n->edges.empty() && n->seamLinks.empty());
  }
  EXPECT_EQ(pool.capacity(), 120u);  // no memory after the first face
  pool.setNextChunkSize(500);
  // 100 of 120 slots are in use: 20 calls fill the rest and the 21st brings the chunk of 500.
  for (int i = 0; i < 21; ++i) pool.allocate();
  EXPECT_EQ(pool.capacity(), 620u);
}

// A pointer kept from the face before the rewind is caught when read.
TEST(ParamGraph, StaleSlotsArePoisonedInCheckingBuilds) {
#if defined(__SANITIZE_ADDRESS__)
  // The read runs in a child process that must die with this report; volatile keeps the compiler
  // from dropping it.
  EXPECT_DEATH(
      {
        stEdgePool pool;
        stEdge* kept = pool.allocate();
        pool.rewind();
        volatile double angle = kept->angle;
        (void)angle;
      },
      "use-after-poison");
#elif !defined(NDEBUG)
  stNodePool pool;
  stNode* kept = allocateNode(pool, QeGePoint2d(1, 2), 3);
  pool.rewind();
  EXPECT_TRUE(kept->dead);
  EXPECT_TRUE(std::isnan(kept->uv.x));
  EXPECT_NE(kept->vertexIndex, 3);
#else
  GTEST_SKIP() << "release builds keep the slots as they are";
#endif
}

} // namespace
