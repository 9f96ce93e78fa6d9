// Grid lines into graph edges, their ends against the loop edges, and
// cells triangulated into the graph with the sides they share.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/wrFaceContext.h"
#include "modeler/brep/wrFaceLoops.h"
#include "modeler/brep/wrGridLines.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/brep/wrSurface.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/surfaces/QeGeNurbSurface.h"

namespace {

struct Face {
  stNodePool nodes;
  stEdgePool edges;
  std::vector<stNode*> all() const { return seen; }
  stNode* node(double u, double v) {
    seen.push_back(allocateNode(nodes, QeGePoint2d(u, v), -1));
    return seen.back();
  }
  // A loop of new nodes, its sides joined in the graph.
  stPolygon loop(const std::vector<QeGePoint2d>& points) {
    stPolygon p;
    appendNewNodes(p, points, nodes);
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
      stNode* a = p.nodes[i];
      stNode* b = p.nodes[(i + 1) % p.nodes.size()];
      allocateEdge(edges, a, b, 0)->link(a, b, 0);
      seen.push_back(a);
    }
    return p;
  }
  std::vector<stNode*> seen;
};

TEST(GridLines, SegmentsWithinTheirToleranceMakeOneLine) {
  Face f;
  wrGridLines u(f.edges, f.nodes);
  u.build({{{0.25, 0}, {0.25, 1}}, {{0.25 + 5e-11, 2}, {0.25 + 5e-11, 3}}, {{0.5, 0}, {0.5, 1}}}, 0);
  ASSERT_EQ(u.lines.size(), 2u);
  EXPECT_EQ(u.lines[0].size(), 2u);
  EXPECT_EQ(u.lines[1].size(), 1u);
  std::vector<stNode*> ends;
  for (auto& line : u.lines)
    for (stEdge* e : line) {
      EXPECT_EQ(e->tag, 0);
      ends.push_back(e->from);
      ends.push_back(e->to);
    }
  EXPECT_EQ(stGraphFault(ends), nullptr);
  wrGridLines none(f.edges, f.nodes);
  none.build({}, 1);
  EXPECT_TRUE(none.lines.empty());
}

TEST(GridLines, LineEndsNameTheLoopEdgesTheyMeet) {
  Face f;
  std::vector<stPolygon> loops = {f.loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}})};
  wrGridLines u(f.edges, f.nodes);
  u.build({{{0.5, 0}, {0.5, 1}}}, 0);
  wrNodeCollapse collapse(f.edges, f.nodes);
  // The bottom side (position 0: node 0 to 1) and the top (2: node 2 to 3).
  collapse.addGridEnds(loops, u.lines, {0, 2});
  ASSERT_EQ(collapse.nodes.size(), 2u);
  EXPECT_TRUE(collapse.edges[0]->touches(loops[0].nodes[0]) && collapse.edges[0]->touches(loops[0].nodes[1]));
  EXPECT_TRUE(collapse.edges[1]->touches(loops[0].nodes[2]) && collapse.edges[1]->touches(loops[0].nodes[3]));
  // The last node's edge leads back to the first.
  wrNodeCollapse wrap(f.edges, f.nodes);
  wrap.addGridEnds(loops, u.lines, {3, 1});
  EXPECT_TRUE(wrap.edges[0]->touches(loops[0].nodes[3]) && wrap.edges[0]->touches(loops[0].nodes[0]));
  wrNodeCollapse outside(f.edges, f.nodes);
  EXPECT_THROW(outside.addGridEnds(loops, u.lines, {0, 4}), QeError);
}

TEST(GridLines, CellsTriangulateIntoTheGraph) {
  Face f;
  stPolygon cell = f.loop({{0, 0}, {1, 0}, {1.2, 1}, {0, 1}});
  std::vector<stPolygon> triangles;
  wrTriangulatePolygon(cell, triangles, f.edges);
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(stGraphFault(f.all()), nullptr);
  // Four sides reused, one new diagonal with both walk flags; the diagonal
  // knows both triangles, each side one.
  int diagonals = 0;
  double area = 0.0;
  for (const stPolygon& t : triangles) {
    const QeGePoint2d &a = t.nodes[0]->uv, &b = t.nodes[1]->uv, &c = t.nodes[2]->uv;
    area += 0.5 * std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  }
  EXPECT_NEAR(area, 1.1, 1e-12);
  for (std::size_t i = 0; i < 4; ++i) {
    stNode* a = cell.nodes[i];
    stEdge* side = nullptr;
    ASSERT_TRUE(a->findEdgeTo(cell.nodes[(i + 1) % 4], side));
    EXPECT_NE(side->triangle0, -1);
    EXPECT_EQ(side->triangle1, -1);
    EXPECT_FALSE(side->forwardFlag);
    for (stEdge* e : a->edges)
      if (e->forwardFlag) {
        ++diagonals;
        EXPECT_NE(e->triangle0, -1);
        EXPECT_NE(e->triangle1, -1);
      }
  }
  EXPECT_EQ(diagonals, 2);  // seen from both its ends
  // Three points on a line give no triangle.
  stPolygon flat = f.loop({{0, 2}, {1, 2}, {2, 2}});
  std::vector<stPolygon> none;
  wrTriangulatePolygon(flat, none, f.edges);
  EXPECT_TRUE(none.empty());
}

// Grid-line ends moved onto the loop nodes: a line near a loop node
// becomes an edge between loop nodes; a line near a side of the loop is
// taken in by that side. The graph holds together either way.
TEST(GridLines, LineEndsCollapseOntoTheLoopNodes) {
  struct Case {
    double u;
    bool crossEdge;  // the line stays, between the loop's middle nodes
  };
  for (const Case& c : {Case{0.5001, true}, Case{0.05, false}}) {
    SCOPED_TRACE(c.u);
    Face f;
    std::vector<stPolygon> loops = {f.loop({{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0, 1}})};
    wrGridLines u(f.edges, f.nodes);
    u.build({{{c.u, 0}, {c.u, 1}}}, 0);
    wrNodeCollapse ends(f.edges, f.nodes);
    const std::int32_t bottom = c.u > 0.5 ? 1 : 0, top = c.u > 0.5 ? 3 : 4;
    ends.addGridEnds(loops, u.lines, {bottom, top});
    std::vector<stNode*> all = f.all();
    all.insert(all.end(), ends.nodes.begin(), ends.nodes.end());
    ends.collapse(loops);
    EXPECT_EQ(stGraphFault(all), nullptr);
    for (stNode* n : ends.nodes) EXPECT_TRUE(n->dead);
    EXPECT_EQ(loops[0].nodes[1]->hasEdgeTo(loops[0].nodes[4]), c.crossEdge);
    // The loop's own sides are all still there.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(loops[0].nodes[i]->hasEdgeTo(loops[0].nodes[(i + 1) % 6])) << i;
  }
}

TEST(GridLines, StrokesSortAndDropRepeatsAndSlivers) {
  std::vector<wrSegment2d> strokes = {{{0.5, 0.2}, {0.5, 0.9}},
                                      {{0.25, 0.6}, {0.25, 0.1}},
                                      {{0.5, 0.0}, {0.5, 0.1}},
                                      {{0.25 + 5e-11, 0.0}, {0.25 + 5e-11, 0.05}},
                                      {{0.5, 0.9}, {0.5, 0.2}},
                                      {{0.7, 0.3}, {0.7, 0.3 + 1e-7}}};
  std::vector<std::int32_t> positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  sortGridStrokes(strokes, positions, 0);
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(positions, (std::vector<std::int32_t>{6, 7, 2, 3, 4, 5, 0, 1}));
  EXPECT_NEAR(strokes[1].start.y, 0.6, 0);
}

// A square with a small hole between the lines: the hole gets a line of
// its own; every line end is tied to a loop edge.
TEST(GridLines, LinesCrossTheLoopsAndASmallHoleGetsItsOwn) {
  Face f;
  std::vector<stPolygon> loops = {f.loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                  f.loop({{0.3, 0.3}, {0.3, 0.4}, {0.4, 0.4}, {0.4, 0.3}})};
  loops[0].kind = kPolygonCounterClockwise;
  loops[1].kind = kPolygonClockwise;
  QeBrepRenderSettings settings;
  settings.maxEdgeLength = 0.3 * std::sqrt(2.0);
  wrPlane plane(std::make_unique<QeGePlane>());
  plane.settings = &settings;
  wrGridLines u(f.edges, f.nodes), v(f.edges, f.nodes);
  wrNodeCollapse ends(f.edges, f.nodes);
  plane.buildGridLines(loops, u, v, ends);
  // Lines at 0.25, 0.5, 0.75 each way (those at the box's sides touch it
  // only), and the hole's own at 0.35 in u (equal lists: u).
  std::vector<double> us;
  for (auto& line : u.lines) us.push_back(line.front()->from->uv.x);
  ASSERT_EQ(us.size(), 4u);
  EXPECT_NEAR(us[0], 0.25, 1e-8);
  EXPECT_NEAR(us[1], 0.35, 1e-12);
  EXPECT_EQ(u.lines[1].size(), 2u);  // below the hole and above it
  EXPECT_EQ(v.lines.size(), 3u);
  ASSERT_EQ(ends.nodes.size(), ends.edges.size());
  std::vector<stNode*> all = f.all();
  for (std::size_t k = 0; k < ends.nodes.size(); ++k) {
    ASSERT_NE(ends.edges[k], nullptr);
    all.push_back(ends.nodes[k]);
    // The end lies on its loop edge.
    const QeGePoint2d &a = ends.edges[k]->from->uv, &b = ends.edges[k]->to->uv, &p = ends.nodes[k]->uv;
    EXPECT_NEAR((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 0.0, 1e-9);
  }
  EXPECT_EQ(stGraphFault(all), nullptr);
}

// A NURBS face's lines lie at its merged knots and evenly within each knot
// span; lines per span below 0 count as none.
TEST(GridLines, NurbsLinesFollowTheKnots) {
  auto knots = [](std::initializer_list<double> values) {
    QeGeKnotVector k(1e-9);
    for (double x : values) k.append(x);
    return k;
  };
  QeGePoint3dArray net;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j) net.append(QeGePoint3d(i * 0.5, j, 0.1 * i * i));
  auto surface = std::make_unique<QeGeNurbSurface>();
  surface->set(3, 1, 0, 0, 5, 2, net, QeGeDoubleArray(), knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), knots({0, 0, 1, 1}));
  struct Case {
    std::int16_t perSpan;
    std::size_t uCount, vCount;
    double uStep;
  };
  // With none per span the v knots give no line inside the loop: one runs
  // through its middle all the same.
  for (const Case& c : {Case{2, 5, 2, 1.0 / 3}, Case{-1, 1, 1, 1.0}}) {
    SCOPED_TRACE(c.perSpan);
    Face f;
    std::vector<stPolygon> loops = {f.loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}})};
    loops[0].kind = kPolygonCounterClockwise;
    QeBrepRenderSettings settings;
    settings.linesPerKnotSpan = c.perSpan;
    wrNurbSurface w(std::make_unique<QeGeNurbSurface>(*surface));
    w.settings = &settings;
    EXPECT_NEAR(w.uStep(false, nullptr), c.uStep, 1e-12);
    wrGridLines u(f.edges, f.nodes), v(f.edges, f.nodes);
    wrNodeCollapse ends(f.edges, f.nodes);
    w.buildGridLines(loops, u, v, ends);
    EXPECT_EQ(u.lines.size(), c.uCount);
    EXPECT_EQ(v.lines.size(), c.vCount);
    if (c.uCount == 5) {
      EXPECT_NEAR(u.lines[0].front()->from->uv.x, 1.0 / 3, 1e-12);
    }
    std::vector<stNode*> all = f.all();
    all.insert(all.end(), ends.nodes.begin(), ends.nodes.end());
    EXPECT_EQ(stGraphFault(all), nullptr);
  }
  // Without explicit counts a direction of two control points has none.
  wrNurbSurface w(std::make_unique<QeGeNurbSurface>(*surface));
  wrIsolineRequest request{4, 4, false, false};
  EXPECT_EQ(w.numUIsolines(&request), 4);
  EXPECT_EQ(w.numVIsolines(&request), 0);
}

// Every face of the primitives: its loops as a sound graph, pools shared
// by the faces and rewound after each; one-loop faces of planes covered by
// their triangles.
TEST(GridLines, FaceLoopsOfThePrimitivesMakeSoundGraphs) {
  const std::vector<std::function<int(ACIS::File&)>> builds = {
      [](ACIS::File& f) { return ACIS::buildBox(f, 2, 4, 6); },
      [](ACIS::File& f) { return ACIS::buildWedge(f, 2, 4, 6); },
      [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 1, 1); },
      [](ACIS::File& f) { return ACIS::buildFrustum(f, 4, 2, 2, 0); },
      [](ACIS::File& f) { return ACIS::buildSphere(f, 1.5); },
      [](ACIS::File& f) { return ACIS::buildTorus(f, 5, 1); },
      [](ACIS::File& f) { return ACIS::buildTorus(f, 1, 2); },
  };
  stNodePool nodes;
  stEdgePool edges;
  int planar = 0;
  for (std::size_t b = 0; b < builds.size(); ++b) {
    SCOPED_TRACE(b);
    ACIS::File file;
    ASSERT_EQ(builds[b](file), 0);
    QeBrBrep brep(file);
    QeBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.setBrep(brep), 0);
    for (; !faces.done(); faces.next()) {
      std::unique_ptr<wrSurface> w = makeSurfaceWrapper(faces.getFace());
      ASSERT_TRUE(w);
      std::vector<stPolygon> loops;
      EXPECT_TRUE(collectFaceLoops(faces.getFace(), *w, nodes, edges, loops));
      std::vector<stNode*> all;
      for (const stPolygon& loop : loops) all.insert(all.end(), loop.nodes.begin(), loop.nodes.end());
      EXPECT_EQ(stGraphFault(all), nullptr);
      if (w->geSurface().type() == QeGe::kPlane && loops.size() == 1) {
        ++planar;
        std::vector<stPolygon> triangles;
        wrTriangulatePolygon(loops[0], triangles, edges);
        double covered = 0.0;
        for (const stPolygon& t : triangles) covered += std::abs(polygonArea(t));
        EXPECT_NEAR(covered, std::abs(polygonArea(loops[0])), 1e-9);
        EXPECT_EQ(stGraphFault(all), nullptr);
      }
      nodes.rewind();
      edges.rewind();
    }
  }
  EXPECT_GE(planar, 13);
  // After the first faces the pools need no more memory for these.
  const std::size_t grown = nodes.capacity();
  ACIS::File again;
  ASSERT_EQ(ACIS::buildBox(again, 1, 1, 1), 0);
  QeBrBrep brep(again);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  for (; !faces.done(); faces.next()) {
    std::unique_ptr<wrSurface> w = makeSurfaceWrapper(faces.getFace());
    std::vector<stPolygon> loops;
    collectFaceLoops(faces.getFace(), *w, nodes, edges, loops);
    nodes.rewind();
    edges.rewind();
  }
  EXPECT_EQ(nodes.capacity(), grown);
}

} // namespace

namespace {

// The surface of a unit box's first face: the grid-node stage reads only the
// context's pools and loops.
std::unique_ptr<wrSurface> boxFaceWrapper() {
  ACIS::File file;
  if (ACIS::buildBox(file, 1, 1, 1) != 0) return nullptr;
  const QeBrBrep body(file);
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(body) != 0) return nullptr;
  return makeSurfaceWrapper(faces.getFace());
}

// Where every u line meets every v line inside the face one node is made and
// both lines are split there; a v line through the lower end of a u segment
// takes that end, one through its upper end splits nothing, and lines that
// do not meet leave their entry empty.
TEST(GridNodes, CrossingsOfTheLinesMakeOneNodeEach) {
  const std::unique_ptr<wrSurface> surface = boxFaceWrapper();
  ASSERT_TRUE(surface);
  Face f;
  QeGePoint3dArray vertices;
  wrFaceContext context(*surface, vertices, &f.edges, f.nodes);
  const double us[3] = {0.25, 0.5, 0.75}, vs[4] = {0.2, 0.4, 0.6, 0.8};
  wrGridLines uLines(f.edges, f.nodes), vLines(f.edges, f.nodes);
  uLines.build({{{0.25, 0}, {0.25, 1}}, {{0.5, 0}, {0.5, 1}}, {{0.75, 0}, {0.75, 1}}}, 0);
  std::vector<wrSegment2d> across = {{{0.1, 0}, {0.3, 0}}};
  for (double v : vs) across.push_back({{0, v}, {1, v}});
  across.push_back({{0.6, 1}, {0.7, 1}});
  vLines.build(across, 1);
  std::vector<stNode*> lower, upper;
  for (const auto& line : uLines.lines) {
    lower.push_back(line.front()->from);
    upper.push_back(line.front()->to);
  }
  wrNodeCollapse ends(f.edges, f.nodes);
  std::vector<std::vector<stNode*>> table;
  insertGridNodes(table, uLines, vLines, ends, context);

  ASSERT_EQ(table.size(), 3u);
  std::set<const stNode*> distinct;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(table[i].size(), 6u);
    EXPECT_EQ(table[i][0], lower[i]) << i;
    EXPECT_EQ(table[i][5], nullptr) << i;
    EXPECT_EQ(upper[i]->edgeCount(), 1u) << i;
    for (std::size_t j = 1; j <= 4; ++j) {
      const stNode* n = table[i][j];
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->uv.x, us[i]);
      EXPECT_EQ(n->uv.y, vs[j - 1]);
      // Both lines split: two edges along each.
      EXPECT_EQ(n->edgeCount(), 4u);
      distinct.insert(n);
    }
  }
  EXPECT_EQ(distinct.size(), 12u);
  // The short line along v = 0 meets the first u line at its lower end and
  // is split there; the others' lower ends it does not reach.
  EXPECT_EQ(lower[0]->edgeCount(), 3u);
  EXPECT_EQ(lower[1]->edgeCount(), 1u);
  EXPECT_EQ(stGraphFault(f.all()), nullptr);
}

// Without u lines the edges the v lines will need (one fewer than the
// lines) size the next chunk of the edge pool.
TEST(GridNodes, TheEdgePoolIsSizedForTheLinesThereAre) {
  const std::unique_ptr<wrSurface> surface = boxFaceWrapper();
  ASSERT_TRUE(surface);
  Face f;
  QeGePoint3dArray vertices;
  // The lines' own edges come from another pool, sized by their build.
  stEdgePool splits;
  wrFaceContext context(*surface, vertices, &splits, f.nodes);
  wrGridLines uLines(f.edges, f.nodes), vLines(f.edges, f.nodes);
  std::vector<wrSegment2d> across;
  for (int k = 0; k < 41; ++k) across.push_back({{0, 0.01 * k}, {1, 0.01 * k}});
  vLines.build(across, 1);
  wrNodeCollapse ends(f.edges, f.nodes);
  std::vector<std::vector<stNode*>> table;
  insertGridNodes(table, uLines, vLines, ends, context);
  EXPECT_TRUE(table.empty());
  splits.allocate();
  EXPECT_EQ(splits.capacity(), 40u);
}

}  // namespace
