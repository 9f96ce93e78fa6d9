// Crossings of loop pieces with the sides of a closed surface's parameter
// rectangle: ids by side, order along a side, directions mended to
// alternate, pairing, and the consistency of opposite sides; loop nodes
// brought into the domain.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/brep/stLoopCleanUp.h"
#include "modeler/brep/wrSeamCrossings.h"
#include "modeler/brep/wrSurface.h"

namespace {

std::vector<std::int32_t> dirs(const wrSideCrossings& side) {
  std::vector<std::int32_t> out;
  for (const stCrossing& c : side.crossings) out.push_back(c.dir);
  return out;
}

TEST(SeamCrossings, SidesNumberSortAndAlternate) {
  wrSideCrossings side(2000);
  EXPECT_EQ(side.add(0.5, -1, 0, -1, nullptr), 2000);
  EXPECT_EQ(side.add(0.3 + 5e-11, 1, 1, -1, nullptr), 2001);
  EXPECT_EQ(side.add(0.3, -1, 2, -1, nullptr), 2002);
  side.sortAndAlternate();
  // At one position the entering crossing comes first; ids stay.
  EXPECT_EQ(side.crossings[0].id, 2001);
  EXPECT_EQ(side.crossings[1].id, 2002);
  EXPECT_EQ(side.crossings[2].id, 2000);
  EXPECT_EQ(dirs(side), (std::vector<std::int32_t>{1, -1, -1}));
  // Two leaving at one place where an entering one is due: enter, leave.
  wrSideCrossings touch(1000);
  touch.add(0.7, -1, 0, -1, nullptr);
  touch.add(0.7, -1, 1, -1, nullptr);
  touch.sortAndAlternate();
  EXPECT_EQ(dirs(touch), (std::vector<std::int32_t>{1, -1}));
  EXPECT_TRUE(touch.firstIsEntering() && touch.lastIsLeaving());
}

TEST(SeamCrossings, ABandOfCrossingsEachWithinTheToleranceOfTheNextSortsAlongTheSide) {
  // Neighbours 0.6e-10 apart: each is "at the same place" as the next, but
  // the ends of the band are not, so the order within 1e-10 chains.
  wrSideCrossings side(3000);
  const int n = 120;
  for (int k = n - 1; k >= 0; --k) side.add(0.5 + k * 0.6e-10, k % 3 == 0 ? 1 : -1, k, -1, nullptr);
  side.sortAndAlternate();
  ASSERT_EQ(side.crossings.size(), std::size_t(n));
  std::vector<bool> seen(n, false);
  for (std::size_t i = 0; i < side.crossings.size(); ++i) {
    const stCrossing& c = side.crossings[i];
    ASSERT_TRUE(c.piece >= 0 && c.piece < n && !seen[c.piece]);
    seen[c.piece] = true;
    // Nothing lying clearly below a crossing comes after it.
    for (std::size_t j = i + 1; j < side.crossings.size(); ++j)
      EXPECT_GE(side.crossings[j].t, c.t - 1e-10) << i << " " << j;
  }
  // The directions alternate from entering once the band is walked.
  EXPECT_TRUE(side.firstIsEntering());
}

TEST(SeamCrossings, PairsAreFoundFromEitherEnd) {
  wrSideCrossings side(3000);
  side.add(0.1, 1, 0, -1, nullptr);
  side.add(0.2, -1, 0, -1, nullptr);
  side.add(0.3, 1, 1, -1, nullptr);
  EXPECT_EQ(side.pairedCrossing(3000)->id, 3001);
  EXPECT_EQ(side.pairedCrossing(3001)->id, 3000);
  // The last, entering: no partner, and used all the same.
  EXPECT_EQ(side.pairedCrossing(3002), nullptr);
  EXPECT_TRUE(side.crossings[2].used);
  EXPECT_EQ(side.pairedCrossing(3999), nullptr);
  EXPECT_EQ(side.firstUnused(), nullptr);
  side.flipFrom(1);
  EXPECT_EQ(dirs(side), (std::vector<std::int32_t>{1, 1, -1}));
  wrSideCrossings empty(4000);
  EXPECT_EQ(empty.first(), nullptr);
  EXPECT_THROW(empty.last(), QeError);
  EXPECT_FALSE(empty.firstIsEntering());
}

TEST(SeamCrossings, SidesOfAClosedSurfaceAgree) {
  ACIS::File file;
  ASSERT_EQ(ACIS::buildFrustum(file, 4, 2, 2, 2), 0);
  QeBrBrep brep(file);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  std::unique_ptr<wrSurface> w;
  for (; !faces.done() && !w; faces.next()) {
    auto candidate = makeSurfaceWrapper(faces.getFace());
    if (candidate && candidate->geSurface().type() == QeGe::kCylinder) w = std::move(candidate);
  }
  ASSERT_TRUE(w);
  QeGePoint3dArray vertices;
  stEdgePool edges;
  stNodePool nodes;
  wrSeamCrossings seams(*w, vertices, edges, nodes);
  // The cylinder is closed round (v) and bounded along its axis by the face.
  ASSERT_TRUE(seams.sides[wrSeamCrossings::kVMax].isActive());
  ASSERT_TRUE(seams.sides[wrSeamCrossings::kUMax].isActive());
  EXPECT_EQ(seams.vSeamJump, w->vSeamJump());
  // A piece enters each seam side at the bottom and leaves it at the top.
  for (auto s : {wrSeamCrossings::kVMax, wrSeamCrossings::kVMin}) {
    seams.sides[s].add(2.0, -1, 1, -1, nullptr);
    seams.sides[s].add(-2.0, 1, 0, -1, nullptr);
  }
  seams.sortAll();
  EXPECT_TRUE(seams.isConsistent(false, true));
  EXPECT_TRUE(seams.isConsistent(false, false));
  // A reversed face turns every direction round: the sides no longer
  // start entering.
  seams.flipDirections();
  EXPECT_EQ(dirs(seams.sides[wrSeamCrossings::kVMax]), (std::vector<std::int32_t>{-1, 1}));
  EXPECT_FALSE(seams.isConsistent(false, true));
}

} // namespace

namespace {

// Nodes of a loop on a surface closed in u (period 2 pi) with a singular
// lower v side: brought into the domain, onto the bounds they nearly touch.
TEST(LoopCleanUp, NodesFitIntoTheDomain) {
  wrSurfaceSummary s;
  s.closedInU = true;
  s.uLower = -3.14159265358979, s.uUpper = 3.14159265358979, s.uLength = 2 * 3.14159265358979;
  s.vLower = 0, s.vUpper = 1, s.vLength = 1;
  s.vMinSingular = true;
  struct Case {
    QeGePoint2d in, out;
  };
  const Case cases[] = {
      {{4.0, 0.5}, {4.0 - s.uLength, 0.5}},       // a period over: back in
      {{-3.1415926, 0.5}, {s.uLower, 0.5}},       // within 1e-6 of the seam
      {{1.0, 4e-7}, {1.0, 0.0}},                  // onto the singular side
      {{1.0, 0.9999997}, {1.0, 1.0}},             // within x/2 of an open side
      {{1.0, 0.999998}, {1.0, 0.999998}},         // farther: stays
      {{1e9, 0.5}, {1e9 - std::ceil((1e9 - s.uUpper) / s.uLength) * s.uLength, 0.5}},
  };
  stNodePool pool;
  stPolygon loop;
  for (const Case& c : cases) loop.nodes.push_back(allocateNode(pool, c.in, -1));
  fitToDomain(loop, s, 1e-6);
  for (std::size_t i = 0; i < loop.nodes.size(); ++i) {
    EXPECT_NEAR(loop.nodes[i]->uv.x, cases[i].out.x, 1e-9) << i;
    EXPECT_NEAR(loop.nodes[i]->uv.y, cases[i].out.y, 1e-12) << i;
    EXPECT_GE(loop.nodes[i]->uv.x, s.uLower);
    EXPECT_LE(loop.nodes[i]->uv.x, s.uUpper);
  }
  wrParamBox box{7, 7, 7, 7};
  faceBox({}, box);
  EXPECT_EQ(box.uMin, 7);
  faceBox({loop, stPolygon()}, box);
  EXPECT_EQ(box.vMin, 0.0);
  EXPECT_EQ(box.vMax, 1.0);
  EXPECT_FALSE(parameterBox(stPolygon(), box));
}

} // namespace
