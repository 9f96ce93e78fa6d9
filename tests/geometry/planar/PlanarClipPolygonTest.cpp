/*
 * Runs the polygon clipper in both of its output forms, contours and triangle strips, and judges
 * it mostly by area. An Input turns nested vectors into the record the clipper reads; clippedArea
 * and stripClippedArea then run one operation, measure the result and free it. Small fixed shapes
 * pin down vertex order, hole flags, empty operands and writing the result over the subject, and
 * seeded random shapes check that the operations' areas add up. Result arrays belong to the
 * caller, who hands them back through freePolygon or freeTriangleStrips.
 */
#include "geometry/planar/QeGeClipPolygon.h"

#include "kernel/QeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Ring = std::vector<ClipVertex>;

// Owns the arrays of an input record.
struct Input
{
  std::vector<Ring> rings;
  std::vector<ClipVertexList> lists;
  std::vector<int> holes;
  // Points into the three vectors above, so they must not grow or move once the constructor has
  // run.
  ClipPolygon poly{0, nullptr, nullptr};

  explicit Input(std::vector<Ring> r = {}) : rings(std::move(r))
  {
    for (Ring& ring : rings)
      lists.push_back({static_cast<int>(ring.size()), ring.data()});
    holes.assign(rings.size(), 0);
    poly = {static_cast<int>(rings.size()), holes.data(), lists.data()};
  }
  // A copied poly would still point at the arrays of the object it came from.
  Input(const Input&) = delete;
};

// Shoelace sum, positive for counter-clockwise rings. The unit square adds 0 + 1 + 1 + 0 = 2 and
// halves it to 1; an empty ring gives 0.
double ringArea(const ClipVertex* v, int n)
{
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& p = v[i];
    const ClipVertex& q = v[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// Outer contours add, holes subtract.
double polygonArea(const ClipPolygon& p)
{
  double a = 0;
  for (int c = 0; c < p.numContours; ++c) {
    // The flag alone decides the sign; the winding of a returned contour is ignored.
    const double r = std::fabs(ringArea(p.contour[c].vertex, p.contour[c].numVertices));
    a += p.hole[c] ? -r : r;
  }
  return a;
}

double stripArea(const ClipTriangleStrips& s)
{
  double a = 0;
  // Every three neighbouring vertices form a triangle, so n vertices give n - 2 of them. Winding
  // alternates along a strip, hence the absolute value for each triangle.
  for (int k = 0; k < s.numStrips; ++k)
    for (int i = 0; i + 2 < s.strip[k].numVertices; ++i)
      a += std::fabs(ringArea(s.strip[k].vertex + i, 3));
  return a;
}

double clippedArea(int op, Input& a, Input& b)
{
  ClipPolygon r{0, nullptr, nullptr};
  clipPolygon(op, &a.poly, &b.poly, &r);
  const double area = polygonArea(r);
  freePolygon(&r);
  return area;
}

double stripClippedArea(int op, Input& a, Input& b)
{
  ClipTriangleStrips r{0, nullptr};
  clipToTriangleStrips(op, &a.poly, &b.poly, &r);
  const double area = stripArea(r);
  freeTriangleStrips(&r);
  return area;
}

Ring square(double x0, double y0, double x1, double y1)
{
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A simple star-shaped ring around (cx, cy).
Ring star(std::mt19937& rng, double cx, double cy, int n)
{
  std::uniform_real_distribution<double> radius(0.5, 2.0);
  Ring r;
  for (int i = 0; i < n; ++i) {
    // The angle rises steadily and the radius stays at 0.5 or more, so with n of at least 3 the
    // ring cannot cross itself.
    const double t = 2 * M_PI * i / n;
    const double rr = radius(rng);
    r.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
  }
  return r;
}

} // namespace

TEST(PlanarClipPolygon, IdenticalSquares)
{
  Input a({square(0, 0, 1, 1)});
  Input b({square(0, 0, 1, 1)});
  for (int op : {kClipIntersection, kClipUnion}) {
    ClipPolygon r{0, nullptr, nullptr};
    clipPolygon(op, &a.poly, &b.poly, &r);
    ASSERT_EQ(r.numContours, 1) << op;
    EXPECT_EQ(r.hole[0], 0);
    ASSERT_EQ(r.contour[0].numVertices, 4);
    // Order and start are part of the check: every edge coincides, and the contour comes back
    // clockwise from the lower right corner.
    const ClipVertex want[] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.contour[0].vertex[i].x, want[i].x) << op << " " << i;
      EXPECT_EQ(r.contour[0].vertex[i].y, want[i].y) << op << " " << i;
    }
    freePolygon(&r);
  }
  EXPECT_EQ(clippedArea(kClipDifference, a, b), 0);
  EXPECT_EQ(clippedArea(kClipXor, a, b), 0);
  // The inputs come back as they were.
  EXPECT_EQ(a.poly.numContours, 1);
  EXPECT_EQ(a.poly.contour[0].numVertices, 4);
}

TEST(PlanarClipPolygon, EmptyInputs)
{
  Input sq({square(0, 0, 1, 1)});
  // No contours at all; its array pointers may be null.
  Input none;
  EXPECT_EQ(clippedArea(kClipIntersection, sq, none), 0);
  EXPECT_EQ(clippedArea(kClipIntersection, none, sq), 0);
  EXPECT_EQ(clippedArea(kClipDifference, none, sq), 0);
  EXPECT_DOUBLE_EQ(clippedArea(kClipDifference, sq, none), 1);
  EXPECT_DOUBLE_EQ(clippedArea(kClipUnion, none, sq), 1);
  EXPECT_DOUBLE_EQ(clippedArea(kClipXor, sq, none), 1);
  clipPolygon(kClipUnion, nullptr, &sq.poly, nullptr); // nothing happens
  freePolygon(nullptr);
  freeTriangleStrips(nullptr);
}

TEST(PlanarClipPolygon, HoleComesBackFlagged)
{
  // Neither ring is flagged as a hole on input. Nesting alone makes the inner square one, leaving
  // 16 - 4 = 12.
  Input a({square(0, 0, 4, 4), square(1, 1, 3, 3)});
  Input big({square(-10, -10, 10, 10)});
  ClipPolygon r{0, nullptr, nullptr};
  clipPolygon(kClipIntersection, &a.poly, &big.poly, &r);
  ASSERT_EQ(r.numContours, 2);
  EXPECT_EQ(r.hole[0] + r.hole[1], 1);
  EXPECT_DOUBLE_EQ(polygonArea(r), 12);
  freePolygon(&r);
  EXPECT_DOUBLE_EQ(stripClippedArea(kClipIntersection, a, big), 12);
}

TEST(PlanarClipPolygon, DisjointSubjectPruned)
{
  Input a({square(0, 0, 1, 1), square(5, 5, 6, 6)});
  Input b({square(0.5, 0.5, 2, 2)});
  EXPECT_DOUBLE_EQ(clippedArea(kClipIntersection, a, b), 0.25);
  // The far square cannot meet b, yet must still count here: 2 - 0.25 = 1.75.
  EXPECT_DOUBLE_EQ(clippedArea(kClipDifference, a, b), 1.75);
}

TEST(PlanarClipPolygon, ResultReplacesSubject)
{
  ClipPolygon subject{1, nullptr, nullptr};
  // The arrays are allocated singly with calloc, since this record also receives the result and
  // ends in freePolygon.
  subject.hole = static_cast<int*>(std::calloc(1, sizeof(int)));
  subject.contour = static_cast<ClipVertexList*>(std::calloc(1, sizeof(ClipVertexList)));
  subject.contour[0].numVertices = 4;
  subject.contour[0].vertex = static_cast<ClipVertex*>(std::calloc(4, sizeof(ClipVertex)));
  const Ring sq = square(0, 0, 2, 2);
  std::copy(sq.begin(), sq.end(), subject.contour[0].vertex);
  Input clip({square(1, 0, 3, 2)});
  clipPolygon(kClipIntersection, &subject, &clip.poly, &subject);
  EXPECT_EQ(subject.numContours, 1);
  EXPECT_DOUBLE_EQ(polygonArea(subject), 2);
  freePolygon(&subject);
}

TEST(PlanarClipPolygon, StripShapes)
{
  Input none;
  Input rect({square(0, 0, 2, 1)});
  ClipTriangleStrips s{0, nullptr};
  // Exclusive or with nothing returns the shape itself, so the strip shows just how one region is
  // cut: from side to side, as triangles 0-1-2 and 1-2-3.
  clipToTriangleStrips(kClipXor, &none.poly, &rect.poly, &s);
  ASSERT_EQ(s.numStrips, 1);
  ASSERT_EQ(s.strip[0].numVertices, 4);
  const ClipVertex want[] = {{0, 0}, {2, 0}, {0, 1}, {2, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.strip[0].vertex[i].x, want[i].x) << i;
    EXPECT_EQ(s.strip[0].vertex[i].y, want[i].y) << i;
  }
  freeTriangleStrips(&s);

  Input tri({{{0, 0}, {2, 0}, {1, 1}}});
  clipToTriangleStrips(kClipXor, &none.poly, &tri.poly, &s);
  ASSERT_EQ(s.numStrips, 1);
  ASSERT_EQ(s.strip[0].numVertices, 3);
  EXPECT_EQ(s.strip[0].vertex[0].x, 0);
  EXPECT_EQ(s.strip[0].vertex[1].x, 2);
  EXPECT_EQ(s.strip[0].vertex[2].x, 1);
  freeTriangleStrips(&s);
}

// area(A and B) + area(A minus B) = area(A), the other operations agree
// with it, and strips cover what contours cover.
TEST(PlanarClipPolygon, AreasOfRandomStars)
{
  // The seed is fixed, so the round number in a failure message is enough to find the shapes
  // again.
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> shift(-1.5, 1.5);
  for (int round = 0; round < 200; ++round) {
    const int n = 3 + static_cast<int>(rng() % 20);
    Input a({star(rng, 0, 0, n)});
    Input b({star(rng, shift(rng), shift(rng), 3 + static_cast<int>(rng() % 20))});
    const double areaA = std::fabs(ringArea(a.rings[0].data(), n));
    const double areaB = std::fabs(ringArea(b.rings[0].data(), static_cast<int>(b.rings[0].size())));
    const double inter = clippedArea(kClipIntersection, a, b);
    const double diff = clippedArea(kClipDifference, a, b);
    const double uni = clippedArea(kClipUnion, a, b);
    const double xr = clippedArea(kClipXor, a, b);
    // Scaled to the areas because rounding grows with them.
    const double tol = 1e-9 * (areaA + areaB);
    ASSERT_NEAR(inter + diff, areaA, tol) << round;
    ASSERT_NEAR(uni, areaA + areaB - inter, tol) << round;
    ASSERT_NEAR(xr, uni - inter, tol) << round;
    for (int op = 0; op < 4; ++op)
      ASSERT_NEAR(stripClippedArea(op, a, b), clippedArea(op, a, b), tol) << round << " op " << op;
  }
}

// Self-intersecting and nested input under the even-odd rule: the identity
// holds whatever the contours look like.
TEST(PlanarClipPolygon, AreasOfTangledInput)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 10);
  for (int round = 0; round < 100; ++round) {
    std::vector<Ring> ra, rb;
    for (int c = 0; c < 2; ++c) {
      Ring r1, r2;
      for (int i = 0; i < 6; ++i) {
        r1.push_back({coord(rng), coord(rng)});
        r2.push_back({coord(rng), coord(rng)});
      }
      ra.push_back(r1);
      rb.push_back(r2);
    }
    Input a(ra), b(rb), none;
    // A self-crossing ring's shoelace sum is not its even-odd area, so the clipper measures a by
    // uniting it with nothing.
    const double areaA = clippedArea(kClipUnion, a, none);
    const double inter = clippedArea(kClipIntersection, a, b);
    const double diff = clippedArea(kClipDifference, a, b);
    ASSERT_NEAR(inter + diff, areaA, 1e-7) << round;
    for (int op = 0; op < 4; ++op)
      ASSERT_NEAR(stripClippedArea(op, a, b), clippedArea(op, a, b), 1e-7) << round << " op " << op;
  }
}
