// Repairs of one trimming loop in the parameter plane of a closed or
// singular surface: runs along a pole line, nodes at the corners of a
// singular side, the unwrapping walk across a seam, seam nodes put on the
// bound their neighbours reach, corners where a step jumps both seams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "modeler/brep/stLoopCleanUp.h"
#include "modeler/brep/wrFaceContext.h"

namespace {

constexpr double kTau = 2 * std::numbers::pi;

using Points = std::vector<QeGePoint2d>;

// u closed over [0, 2 pi] (seam jump pi), v open over [0, 1].
wrSurfaceSummary roundInU() {
  wrSurfaceSummary s;
  s.closedInU = true;
  s.uLower = 0, s.uUpper = kTau, s.uLength = kTau, s.uSeamJump = kTau / 2;
  s.vLower = 0, s.vUpper = 1, s.vLength = 1;
  return s;
}

// As roundInU, the side v = 1 a pole.
wrSurfaceSummary poleAtTop() {
  wrSurfaceSummary s = roundInU();
  s.vMaxSingular = s.anySingular = true;
  return s;
}

// Closed both ways over [0, 2 pi] x [0, 2 pi].
wrSurfaceSummary roundBothWays() {
  wrSurfaceSummary s = roundInU();
  s.closedInV = true;
  s.vUpper = kTau, s.vLength = kTau, s.vSeamJump = kTau / 2;
  return s;
}

struct LoopOf {
  stNodePool pool;
  stPolygon loop;
  explicit LoopOf(const Points& points) {
    std::int32_t k = 0;
    for (const QeGePoint2d& p : points) loop.nodes.push_back(allocateNode(pool, p, k++));
  }
  Points points() const {
    Points out;
    for (const stNode* n : loop.nodes) out.push_back(n->uv);
    return out;
  }
};

std::string text(const Points& points) {
  std::string s;
  for (const QeGePoint2d& p : points) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
  return s;
}

void expectPoints(const Points& got, const Points& want) {
  ASSERT_EQ(got.size(), want.size()) << text(got);
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i].isEqualTo(want[i], QeGeTolerance(1e-12, 1e-12))) << i << ": " << text(got);
}

TEST(LoopCleanUpSteps, RunsAlongAPoleLineBecomeOneSegment) {
  struct Case {
    const char* name;
    Points in, out;
  };
  const Case cases[] = {
      {"five nodes along the line keep two, ends squared to their neighbours",
       {{0.2, 0.5}, {0.3, 1}, {0.5, 1}, {0.7, 1}, {0.9, 1}, {1.1, 1}, {1.2, 0.5}, {0.7, 0.2}},
       {{0.2, 0.5}, {0.2, 1}, {1.2, 1}, {1.2, 0.5}, {0.7, 0.2}}},
      {"a single node on the line becomes two",
       {{0, 0.5}, {0.5, 1}, {1, 0.5}},
       {{0, 0.5}, {0, 1}, {1, 1}, {1, 0.5}}},
      {"a run across the loop's end keeps the loop's order",
       {{0.5, 1}, {1, 0.5}, {0.5, 0.2}, {0, 0.5}, {0.2, 1}},
       {{1, 1}, {1, 0.5}, {0.5, 0.2}, {0, 0.5}, {0, 1}}},
      {"a node within 1e-10 counts as on the line",
       {{0, 0.5}, {0.4, 1 - 5e-11}, {0.6, 1}, {1, 0.5}, {0.5, 0}},
       {{0, 0.5}, {0, 1}, {1, 1}, {1, 0.5}, {0.5, 0}}},
      {"every node on the line: nothing to do", {{0, 1}, {1, 1}, {2, 1}}, {{0, 1}, {1, 1}, {2, 1}}},
      {"two runs", {{0, 0.5}, {0.1, 1}, {0.2, 1}, {0.3, 0.5}, {0.4, 1}, {0.5, 0}},
       {{0, 0.5}, {0, 1}, {0.3, 1}, {0.3, 0.5}, {0.3, 1}, {0.5, 1}, {0.5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopOf l(c.in);
    collapseSingularRuns(l.loop, 1.0, 1, l.pool);
    expectPoints(l.points(), c.out);
  }
  // The copy made for a single node is the same 3D point.
  LoopOf single({{0, 0.5}, {0.5, 1}, {1, 0.5}});
  collapseSingularRuns(single.loop, 1.0, 1, single.pool);
  ASSERT_EQ(single.loop.nodes.size(), 4u);
  EXPECT_NE(single.loop.nodes[1], single.loop.nodes[2]);
  EXPECT_EQ(single.loop.nodes[2]->vertexIndex, single.loop.nodes[1]->vertexIndex);
  // A run whose ends are one node gets a node of its own for its end.
  LoopOf twice({{0, 0.5}, {0.5, 1}, {1, 0.5}});
  twice.loop.nodes.insert(twice.loop.nodes.begin() + 2, twice.loop.nodes[1]);
  collapseSingularRuns(twice.loop, 1.0, 1, twice.pool);
  expectPoints(twice.points(), {{0, 0.5}, {0, 1}, {1, 1}, {1, 0.5}});
  EXPECT_NE(twice.loop.nodes[1], twice.loop.nodes[2]);
}

TEST(LoopCleanUpSteps, CornerNodesOfASingularSideMoveWithTheLoopsDirection) {
  struct Case {
    const char* name;
    wrSurfaceSummary summary;
    bool reversed;
    Points in;
    std::size_t at;     // the corner node
    QeGePoint2d moved;  // where it ends
  };
  const wrSurfaceSummary pole = poleAtTop();
  wrSurfaceSummary bottom = roundInU();
  bottom.vMinSingular = bottom.anySingular = true;
  const Case cases[] = {
      // Arriving from inside at (0, 1) and going on along the pole line.
      {"reversed: moves across", pole, true, {{1, 0.5}, {0, 1}, {1, 1}}, 1, {kTau, 1}},
      {"not reversed: stays", pole, false, {{1, 0.5}, {0, 1}, {1, 1}}, 1, {0, 1}},
      // Arriving along the pole line.
      {"from along the line, not reversed: moves", pole, false, {{1, 1}, {0, 1}, {1, 0.5}}, 1, {kTau, 1}},
      {"from along the line, reversed: stays", pole, true, {{1, 1}, {0, 1}, {1, 0.5}}, 1, {0, 1}},
      {"at the upper corner, not reversed: moves", pole, false, {{5, 0.5}, {kTau, 1}, {5, 1}}, 1, {0, 1}},
      {"at the lower side's corner, not reversed", bottom, false, {{1, 0.5}, {0, 0}, {1, 0}}, 1, {kTau, 0}},
      {"without a singular side nothing moves", roundInU(), true, {{1, 0.5}, {0, 1}, {1, 1}}, 1, {0, 1}},
      // Closed both ways: a corner node goes to the corner nearest the node
      // before it; the first node's is the last one off the corners.
      {"closed both ways", roundBothWays(), false, {{6, 6}, {0, 0}, {3, 3}}, 1, {kTau, kTau}},
      {"closed both ways, first node", roundBothWays(), false, {{0, kTau}, {3, 3}, {6, 0.5}}, 0, {kTau, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopOf l(c.in);
    fixSingularCorners(l.loop, c.summary, c.reversed, 1e-6);
    EXPECT_TRUE(l.loop.nodes[c.at]->uv.isEqualTo(c.moved, QeGeTolerance(1e-12, 1e-12))) << text(l.points());
  }
}

TEST(LoopCleanUpSteps, UnwrappingFollowsTheLoopAcrossTheSeamAndClassifies) {
  struct Case {
    const char* name;
    wrSurfaceSummary summary;
    Points in, out;
    std::int32_t kind;
  };
  wrSurfaceSummary plane;
  plane.uLower = plane.vLower = 0, plane.uUpper = plane.vUpper = 10, plane.uLength = plane.vLength = 10;
  plane.nurbsOrPlane = true;
  const double a = kTau - 0.5, b = kTau + 0.5;
  const Case cases[] = {
      {"a square across the seam comes out whole, clockwise", roundInU(),
       {{a, 0.2}, {a, 0.8}, {0.5, 0.8}, {0.5, 0.2}},
       {{a, 0.2}, {a, 0.8}, {b, 0.8}, {b, 0.2}}, kPolygonClockwise},
      // The walk starts at the first pair that does not jump.
      {"its other sense", roundInU(),
       {{a, 0.2}, {0.5, 0.2}, {0.5, 0.8}, {a, 0.8}},
       {{-0.5, 0.2}, {0.5, 0.2}, {0.5, 0.8}, {-0.5, 0.8}}, kPolygonCounterClockwise},
      {"a circle round the cylinder winds once: left as it is", roundInU(),
       {{0, 0.5}, {kTau / 4, 0.5}, {kTau / 2, 0.5}, {3 * kTau / 4, 0.5}},
       {{0, 0.5}, {kTau / 4, 0.5}, {kTau / 2, 0.5}, {3 * kTau / 4, 0.5}}, 6},
      {"a circle rising across the seam", roundInU(),
       {{3 * kTau / 4, 0.6}, {kTau / 2, 0.55}, {kTau / 4, 0.5}, {0, 0.45}},
       {{3 * kTau / 4, 0.6}, {kTau / 2, 0.55}, {kTau / 4, 0.5}, {0, 0.45}}, 5},
      {"a loop without area on a plane", plane, {{1, 1}, {2, 1}, {3, 1 + 1e-9}}, {{1, 1}, {2, 1}, {3, 1 + 1e-9}},
       kPolygonCounterClockwise | kPolygonNoArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopOf l(c.in);
    l.loop.split = true;
    unwrapAndClassify(l.loop, c.summary, false, 1e-6, 1e-7);
    expectPoints(l.points(), c.out);
    EXPECT_EQ(l.loop.kind, c.kind);
    EXPECT_FALSE(l.loop.split);
    // Folded back, the square lies in the domain again.
    fitToDomain(l.loop, c.summary, 1e-6);
    for (const stNode* n : l.loop.nodes) {
      EXPECT_LE(n->uv.x, c.summary.uUpper);
      EXPECT_GE(n->uv.x, c.summary.uLower);
    }
  }
  // Every pair jumps: the walk finds no start and ends.
  LoopOf zigzag({{0.1, 0.5}, {6.0, 0.5}, {0.2, 0.6}, {6.1, 0.6}});
  unwrapAndClassify(zigzag.loop, roundInU(), false, 1e-6, 1e-7);
  EXPECT_NE(zigzag.loop.kind & (kPolygonCounterClockwise | kPolygonClockwise), 0);
}

TEST(LoopCleanUpSteps, SeamNodesGoToTheBoundTheirNeighboursReach) {
  struct Case {
    const char* name;
    std::int32_t kind;
    Points in, out;
  };
  const Case cases[] = {
      // Reached from u = 5 the seam node belongs to u = 2 pi.
      {"a node on the lower bound reached from above", kPolygonClockwise,
       {{4, 0.2}, {5, 0.8}, {0, 0.5}}, {{4, 0.2}, {5, 0.8}, {kTau, 0.5}}},
      {"within the tolerance", kPolygonClockwise,
       {{4, 0.2}, {5, 0.8}, {5e-5, 0.5}}, {{4, 0.2}, {5, 0.8}, {kTau, 0.5}}},
      {"on the upper bound reached from nearer the lower", kPolygonClockwise,
       {{kTau, 0.2}, {0, 0.8}, {3, 0.5}}, {{0, 0.2}, {0, 0.8}, {3, 0.5}}},
      {"no jump: left", kPolygonClockwise, {{1, 0.2}, {2, 0.8}, {0, 0.5}}, {{1, 0.2}, {2, 0.8}, {0, 0.5}}},
      // A pair with both nodes on bounds is left in a loop with area; in
      // one without, a node moves until the pair stops jumping.
      {"both on bounds", kPolygonClockwise, {{1, 0.5}, {0, 0.5}, {kTau, 0.6}}, {{1, 0.5}, {0, 0.5}, {kTau, 0.6}}},
      {"both on bounds, without area", kPolygonClockwise | kPolygonNoArea,
       {{1, 0.5}, {0, 0.5}, {kTau, 0.6}}, {{1, 0.5}, {0, 0.5}, {0, 0.6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopOf l(c.in);
    l.loop.kind = c.kind;
    settleSeamNodes(l.loop, roundInU(), 1e-4);
    expectPoints(l.points(), c.out);
  }
}

TEST(LoopCleanUpSteps, StepsAcrossBothSeamsGetTheCornersBetween) {
  struct Case {
    const char* name;
    Points in, out;
    std::int32_t vertex;  // of the corner nodes made: the input node's at its corner
  };
  const double t = kTau;
  const Case cases[] = {
      {"both ends at corners", {{0, 0}, {t, t}, {3, 3.5}}, {{0, 0}, {t, 0}, {t, 0}, {t, t}, {3, 3.5}}, 0},
      {"the first end at a corner", {{0, 0}, {t - 0.3, t - 0.2}, {3, 3.5}},
       {{0, 0}, {t, 0}, {t, 0}, {t, t}, {t - 0.3, t - 0.2}, {3, 3.5}}, 0},
      {"the second end at a corner", {{0.3, 0.2}, {t, t}, {3, 3.5}},
       {{0.3, 0.2}, {0, 0}, {t, 0}, {t, 0}, {t, t}, {3, 3.5}}, 1},
      {"neither end at a corner", {{0.3, 0.2}, {t - 0.3, t - 0.2}, {3, 3.5}},
       {{0.3, 0.2}, {t - 0.3, t - 0.2}, {3, 3.5}}, -1},
      {"the closing pair", {{t, t}, {3, 3.5}, {0, 0}}, {{t, t}, {3, 3.5}, {0, 0}, {t, 0}, {t, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopOf l(c.in);
    const std::vector<stNode*> given = l.loop.nodes;
    insertCornerNodes(l.loop, roundBothWays(), l.pool);
    expectPoints(l.points(), c.out);
    for (const stNode* n : l.loop.nodes)
      if (std::find(given.begin(), given.end(), n) == given.end()) {
        EXPECT_EQ(n->vertexIndex, c.vertex);
      }
  }
  // Only on a surface closed both ways.
  LoopOf once({{0, 0}, {kTau, kTau}, {3, 3.5}});
  insertCornerNodes(once.loop, roundInU(), once.pool);
  EXPECT_EQ(once.loop.nodes.size(), 3u);
}

} // namespace
