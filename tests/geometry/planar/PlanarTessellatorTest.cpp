/*
 * Cuts rings of indexed 2D points into convex pieces and checks the pieces by count, vertex order,
 * edge tags and area. Most tests go through one helper that links the input rings into a list,
 * runs Contour::tessellate on the first and copies the resulting list into plain index rings. The
 * area of the pieces is then compared with the area of the outer ring less its holes, so gaps and
 * overlaps both show. The first ring is the outer one and later rings are its holes, unless the
 * flag that turns hole merging off is given.
 */
#include "geometry/planar/QeGeTess2.h"

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace QeGeTess2;

namespace {

using Ring = std::vector<int>;

// An empty ring in pieces stands for a contour that came back without vertices. The two counters
// are filled by the run itself.
struct Result
{
  std::vector<Ring> pieces;
  int dropped = 0;
  int uncut = 0;
};

// Needs at least one ring, because the run starts from the first contour. The pieces are copied
// out as indices before the holder they were built with goes out of scope.
Result tessellate(const std::vector<QeGePoint2d>& pts, const std::vector<Ring>& rings, int flags = 0)
{
  OptimizedHolder holder(static_cast<int>(pts.size()) * 3, static_cast<int>(pts.size()) * 2);
  Contour* first = nullptr;
  Contour* last = nullptr;
  for (const Ring& r : rings) {
    Contour* c = Contour::create(pts.data(), true, &holder);
    // The tag differs from the index, so the two can't be mistaken for each other.
    for (int i : r)
      c->addVertex(i, i + 100);
    if (last)
      last->next = c;
    else
      first = c;
    last = c;
  }
  Result res;
  for (Contour* c = first->tessellate(flags, -1, &res.dropped, &res.uncut); c; c = c->next) {
    Ring piece;
    if (c->first) {
      const Vertex* v = c->first;
      // The vertices form a closed ring, so the walk has to take a step before it compares with
      // its start.
      do {
        // Cutting moves vertices between contours; the owner and the back link must both follow.
        EXPECT_EQ(v->contour, c);
        EXPECT_EQ(v->next->prev, v);
        piece.push_back(v->index);
        v = v->next;
      } while (v != c->first);
    }
    res.pieces.push_back(piece);
  }
  return res;
}

// Fan area of all pieces; every piece must turn one way only.
double fanArea(const std::vector<QeGePoint2d>& pts, const Result& r, bool checkConvex = true)
{
  double area = 0;
  for (const Ring& piece : r.pieces) {
    const size_t n = piece.size();
    // Triangles (0, k, k+1) from the first vertex: a ring of five gives three. Rings with fewer
    // than three vertices add nothing.
    for (size_t k = 1; k + 1 < n; ++k) {
      const QeGePoint2d& a = pts[static_cast<size_t>(piece[0])];
      const QeGePoint2d& b = pts[static_cast<size_t>(piece[k])];
      const QeGePoint2d& c = pts[static_cast<size_t>(piece[k + 1])];
      area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    // A triangle can't be concave, so the turn test starts at four vertices.
    if (!checkConvex || n < 4)
      continue;
    for (size_t k = 0; k < n; ++k) {
      const QeGePoint2d& a = pts[static_cast<size_t>(piece[k])];
      const QeGePoint2d& b = pts[static_cast<size_t>(piece[(k + 1) % n])];
      const QeGePoint2d& c = pts[static_cast<size_t>(piece[(k + 2) % n])];
      // Clockwise rings turn right (or go straight within a hair).
      EXPECT_LE((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x), 1e-9) << "piece not convex";
    }
  }
  return area;
}

// Shoelace sum, with the sign dropped so that either direction will do. The ring (0,0), (0,4),
// (4,4), (4,0) sums to -32 and gives 16.
double ringArea(const std::vector<QeGePoint2d>& pts, const Ring& r)
{
  double a = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const QeGePoint2d& p = pts[static_cast<size_t>(r[i])];
    const QeGePoint2d& q = pts[static_cast<size_t>(r[(i + 1) % r.size()])];
    a += p.x * q.y - q.x * p.y;
  }
  return std::fabs(a) / 2;
}

} // namespace

TEST(PlanarTessellator, ConvexRingsComeBackWhole)
{
  const std::vector<QeGePoint2d> pts = {{0, 0}, {0, 2}, {2, 3}, {4, 2}, {4, 0}};
  const Result cw = tessellate(pts, {{0, 1, 2, 3, 4}});
  ASSERT_EQ(cw.pieces.size(), 1u);
  EXPECT_EQ(cw.pieces[0], (Ring{0, 1, 2, 3, 4}));
  // The same ring given counterclockwise comes back clockwise, still starting at vertex 0.
  const Result ccw = tessellate(pts, {{0, 4, 3, 2, 1}});
  ASSERT_EQ(ccw.pieces.size(), 1u);
  EXPECT_EQ(ccw.pieces[0], (Ring{0, 1, 2, 3, 4}));
  EXPECT_EQ(tessellate(pts, {{0, 1, 2}}).pieces.size(), 1u);
  // A ring of two vertices is handed back as it is, not removed.
  EXPECT_EQ(tessellate(pts, {{0, 1}}).pieces[0].size(), 2u);
}

TEST(PlanarTessellator, TagsStayWithTheirEdges)
{
  const std::vector<QeGePoint2d> pts = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  OptimizedHolder holder(4, 4);
  Contour* c = Contour::create(pts.data(), true, &holder);
  for (int i = 0; i < 4; ++i)
    c->addVertex(i, 10 + i); // counterclockwise: the run reverses it
  Contour* r = c->tessellate(0, -1);
  const Vertex* v = r->first;
  do {
    // The edge from v to its successor was the edge between the same two
    // points in the input, whose tag came from its start there.
    const int a = v->index, b = v->next->index;
    // In the reversed ring the edge from 2 to 1 was the input edge from 1 to 2, so it must carry
    // tag 11. The condition picks b when the input ran from b to a, and a otherwise.
    EXPECT_EQ(v->tag, 10 + ((b + 1) % 4 == a ? b : a));
    v = v->next;
  } while (v != r->first);
}

TEST(PlanarTessellator, StraightAndReflexVerticesGetDiagonals)
{
  // A straight vertex at 1 (three collinear points).
  const std::vector<QeGePoint2d> straight = {{0, 0}, {0, 1}, {0, 2}, {2, 2}, {2, 0}};
  const Result s = tessellate(straight, {{0, 1, 2, 3, 4}});
  // Vertex 1 lies on the line from 0 to 2. The ring is convex in outline, yet a cut is expected
  // there.
  EXPECT_GE(s.pieces.size(), 2u);
  EXPECT_NEAR(fanArea(straight, s), 4, 1e-12);
  // A comb with several reflex vertices.
  std::vector<QeGePoint2d> comb;
  Ring ring;
  for (int i = 0; i <= 5; ++i) {
    // Tips at height 5 and 3 alternate, with valleys at (2,0), (4,0) up to (10,0) as the five
    // reflex vertices.
    comb.push_back({2.0 * i, 0});
    comb.push_back({2.0 * i + 1, i % 2 ? 3.0 : 5.0});
  }
  comb.push_back({11, -2});
  comb.push_back({0, -2});
  // The points run clockwise, so pushing them backwards gives a counterclockwise ring that the run
  // has to turn round.
  for (int i = static_cast<int>(comb.size()) - 1; i >= 0; --i)
    ring.push_back(i);
  const Result r = tessellate(comb, {ring});
  EXPECT_EQ(r.uncut, 0);
  EXPECT_NEAR(fanArea(comb, r), ringArea(comb, ring), 1e-9);
}

TEST(PlanarTessellator, RepeatedPointsAndEmptyRings)
{
  const std::vector<QeGePoint2d> pts = {{0, 0}, {0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 1e-12}};
  const Result r = tessellate(pts, {{0, 1, 2, 3, 4, 5}});
  ASSERT_EQ(r.pieces.size(), 1u);
  // Point 1 equals point 0 and point 5 lies 1e-12 from it; of the three, the first stays.
  EXPECT_EQ(r.pieces[0], (Ring{0, 2, 3, 4}));
  const std::vector<QeGePoint2d> same = {{1, 1}, {1, 1}, {1, 1}};
  const Result e = tessellate(same, {{0, 1, 2}});
  // Nothing is left of the ring, but one empty piece is still returned.
  ASSERT_EQ(e.pieces.size(), 1u);
  EXPECT_TRUE(e.pieces[0].empty());
}

TEST(PlanarTessellator, HolesAreBridged)
{
  struct Case
  {
    std::vector<QeGePoint2d> pts;
    std::vector<Ring> rings;
  };
  std::vector<Case> cases;
  cases.push_back({{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}}, {{0, 1, 2, 3}, {4, 5, 6, 7}}});
  // Two holes, one given clockwise.
  cases.push_back({{{0, 0}, {0, 4}, {6, 4}, {6, 0}, {1, 1}, {2, 1}, {2, 3}, {1, 3}, {3, 1}, {5, 1}, {4, 3}},
                   {{0, 1, 2, 3}, {4, 5, 6, 7}, {10, 9, 8}}});
  // A concave outer ring with a hole in its arm.
  cases.push_back({{{0, 0}, {0, 6}, {2, 6}, {2, 2}, {6, 2}, {6, 0}, {0.5, 3}, {1.5, 3}, {1.5, 5}, {0.5, 5}},
                   {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9}}});
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // The second case, for example, expects 24 less 2 for the rectangle and 2 for the triangle, so
    // 20.
    double want = ringArea(c.pts, c.rings[0]);
    for (size_t h = 1; h < c.rings.size(); ++h)
      want -= ringArea(c.pts, c.rings[h]);
    const Result r = tessellate(c.pts, c.rings);
    EXPECT_EQ(r.dropped, 0) << "case " << k;
    EXPECT_EQ(r.uncut, 0) << "case " << k;
    EXPECT_NEAR(fanArea(c.pts, r), want, 1e-9) << "case " << k;
    // Bridges between the outer ring and a hole must reuse input points, so no index may fall
    // outside the array.
    for (const Ring& piece : r.pieces)
      for (int i : piece)
        EXPECT_TRUE(i >= 0 && i < static_cast<int>(c.pts.size()));
  }
}

TEST(PlanarTessellator, SmallHoleDisappearsAndSeparateMode)
{
  // The second ring has just two points and encloses nothing, so the square must come back uncut
  // with area 16.
  const std::vector<QeGePoint2d> pts = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {1, 1}, {2, 2}};
  const Result r = tessellate(pts, {{0, 1, 2, 3}, {4, 5}});
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_NEAR(fanArea(pts, r), 16, 1e-12);
  // Without hole merging each ring is cut on its own (given clockwise).
  const std::vector<QeGePoint2d> two = {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}, {5, 0}, {5, 1}, {6, 0}};
  const Result s = tessellate(two, {{0, 1, 2, 3, 4}, {5, 6, 7}}, Contour::kNoHoleMerge);
  // The notched square has 4 - 1 = 3 and the triangle 0.5; both count as areas of their own here.
  EXPECT_NEAR(fanArea(two, s), 3 + 0.5, 1e-12);
}

TEST(PlanarTessellator, RandomStarsWithAHole)
{
  std::mt19937 rng(130);
  std::uniform_real_distribution<double> radius(2, 4);
  for (int round = 0; round < 50; ++round) {
    std::vector<QeGePoint2d> pts;
    Ring outer, hole;
    const int n = 5 + round % 30;
    for (int i = 0; i < n; ++i) {
      // The negative angle makes the outer ring clockwise, while the hole below runs
      // counterclockwise. Even with five vertices, each at radius 2, the edges stay about 1.62
      // from the centre, so the hole of radius 0.8 fits inside.
      const double a = -2 * M_PI * i / n, r = radius(rng);
      pts.push_back({r * std::cos(a), r * std::sin(a)});
      outer.push_back(i);
    }
    for (int i = 0; i < 4; ++i) {
      const double a = 2 * M_PI * i / 4 + 0.3;
      pts.push_back({0.8 * std::cos(a), 0.8 * std::sin(a)});
      hole.push_back(n + i);
    }
    const Result r = tessellate(pts, {outer, hole});
    EXPECT_EQ(r.dropped, 0) << round;
    // Convexity is asked for only when no piece was left uncut; the area must match either way.
    EXPECT_NEAR(fanArea(pts, r, r.uncut == 0), ringArea(pts, outer) - ringArea(pts, hole), 1e-9) << round;
  }
}
