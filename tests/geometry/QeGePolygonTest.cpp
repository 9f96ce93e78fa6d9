/*
 * Checks the planar polygon helpers on shapes small enough to work out by hand: segment crossing,
 * containment, clipping and splitting by planes and lines, triangulation, insertion of crossing
 * points, and the strip clipper. Several tests reuse one output array across calls without
 * clearing it, which also pins that those functions replace old contents. Result codes and the
 * kept side of a cut are part of what is fixed here, so a change of sign or of point order shows
 * up as a failure.
 */
#include "GeTestSupport.h"

#include "geometry/QeGePlane.h"
#include "geometry/QeGePolygon.h"
#include "geometry/QeGePolygonClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
QeGePoint2dArray square()
{
  return QeGePoint2dArray{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
}

TEST(QeGeSegments, Intersection)
{
  QeGePoint3d x;
  // The result pointer sits between the two segments: the first two points form one segment, the
  // last two the other.
  EXPECT_TRUE(qeGeSegmentsIntersect2d({0, 0, 0}, {2, 0, 0}, &x, {1, -1, 0}, {1, 1, 0}));
  EXPECT_TRUE(x.isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(qeGeSegmentsIntersect2d({0, 0, 0}, {2, 2, 0}, &x, {0, 2, 0}, {2, 0, 0}));
  EXPECT_TRUE(x.isEqualTo(QeGePoint3d(1, 1, 0)));
  // Touching at an end counts.
  EXPECT_TRUE(qeGeSegmentsIntersect2d({0, 0, 0}, {1, 0, 0}, &x, {1, 0, 0}, {1, 1, 0}));
  EXPECT_FALSE(qeGeSegmentsIntersect2d({0, 0, 0}, {1, 0, 0}, nullptr, {2, -1, 0}, {2, 1, 0}));
  // The carrier lines y = x and y = (x - 1) / 2 do meet, at (-1, -1), but outside both segments,
  // so this is no intersection.
  EXPECT_FALSE(qeGeSegmentsIntersect2d({0, 0, 0}, {1, 1, 0}, nullptr, {1, 0, 0}, {2, 0.5, 0}));
  // Collinear overlap: true without a point, false with one.
  EXPECT_TRUE(qeGeSegmentsIntersect2d({0, 0, 0}, {2, 0, 0}, nullptr, {1, 0, 0}, {3, 0, 0}));
  EXPECT_FALSE(qeGeSegmentsIntersect2d({0, 0, 0}, {2, 0, 0}, &x, {1, 0, 0}, {3, 0, 0}));
}

TEST(QeGePolygon, SelfIntersection)
{
  // The first edge, (0, 0) to (1, 1), and the third, (1, 0) to (0, 1), cross at (0.5, 0.5).
  const QeGePoint2d bowTie[] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  const QeGePoint2d convex[] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  // Every two edges of a triangle share a corner. Touching at an end counts for plain segments, so
  // neighbouring edges must be excepted here, or each polygon would seem to cross itself.
  const QeGePoint2d triangle[] = {{0, 0}, {1, 1}, {1, 0}};
  EXPECT_TRUE(qeGePolygonSelfIntersects(bowTie, 4));
  EXPECT_FALSE(qeGePolygonSelfIntersects(convex, 4));
  EXPECT_FALSE(qeGePolygonSelfIntersects(triangle, 3));
  // Same bow tie with uneven heights. At the crossing the two edges are at z = 2.5 and z = 1.5, so
  // they do not meet in space; just x and y decide.
  const QeGePoint3d bowTie3[] = {{0, 0, 5}, {1, 1, 0}, {1, 0, 1}, {0, 1, 2}};
  EXPECT_TRUE(qeGePolygonSelfIntersectsXY(bowTie3, 4));
}

TEST(QeGePolygon, PointInPolygon)
{
  // Expected codes: 0 outside, 1 inside, 2 on the boundary. The last two cases fix the width of
  // the boundary: 1e-11 above the top edge is still on it, 1e-9 is outside.
  struct Case { QeGePoint2d p; int expected; };
  const Case cases[] = {
    {{0.5, 0.5}, 1}, {{1, 0.5}, 2}, {{2, 0.5}, 0}, {{0, 0}, 2}, {{-0.5, 0.5}, 0},
    {{0.5, 1 + 1e-11}, 2}, {{0.5, 1 + 1e-9}, 0},
  };
  const QeGePoint2dArray sq = square();
  // The doubled corner makes an edge of zero length, which must not change an answer.
  const QeGePoint2dArray repeated{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(qeGePointInPolygon(c.p, sq.getPtr(), 4), c.expected) << c.p.x << "," << c.p.y;
    EXPECT_EQ(qeGePointInPolygon(c.p, repeated.getPtr(), 5), c.expected) << c.p.x << "," << c.p.y;
  }
  // A point level with a vertex of a diamond is not counted twice.
  const QeGePoint2d diamond[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  // A horizontal ray from the centre leaves through a corner shared by two edges. Counting both
  // would give an even number of crossings and call the centre outside.
  EXPECT_EQ(qeGePointInPolygon({0, 0}, diamond, 4), 1);
  EXPECT_EQ(qeGePointInPolygon({-2, 0}, diamond, 4), 0);
  EXPECT_EQ(qeGePointInPolygon({2, 0}, diamond, 4), 0);
}

TEST(QeGePolygon, IndexedPointInPolygonAndFaces)
{
  // Points 0 to 3 form the outer 4 x 4 square, 4 to 7 a unit square within it, and 8 lies apart
  // from both.
  const QeGePoint2dArray pts{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {9, 9}};
  const QeGeIntArray outer{0, 1, 2, 3}, inner{4, 5, 6, 7}, far{8, 8, 8};
  EXPECT_EQ(qeGePointInIndexedPolygon({2, 2}, outer, pts), 1);
  EXPECT_EQ(qeGePointInIndexedPolygon({4, 2}, outer, pts), 2);
  EXPECT_EQ(qeGePointInIndexedPolygon({5, 2}, outer, pts), 0);
  EXPECT_EQ(qeGePointInIndexedPolygon({5, 0}, outer, pts), 0); // on the line, past the end
  // The code depends on argument order: 2 when the first face lies in the second, 1 when the
  // second lies in the first, 0 when neither holds the other.
  EXPECT_EQ(qeGeFaceContainment(inner, outer, pts), 2);
  EXPECT_EQ(qeGeFaceContainment(outer, inner, pts), 1);
  EXPECT_EQ(qeGeFaceContainment(outer, far, pts), 0);
  ShellNodePtr a = QeRxObjectImpl<ShellNode>::createObject();
  ShellNodePtr b = QeRxObjectImpl<ShellNode>::createObject();
  a->vertexIndices = inner;
  b->vertexIndices = outer;
  EXPECT_EQ(qeGeFaceContainment(a, b, pts), 2);
  EXPECT_EQ(a->referenceCount(), 1); // the call's references are gone
  // Index 42 is beyond the nine points, so the call must throw 28.
  const QeGeIntArray bad{0, 1, 42};
  EXPECT_EQ(thrownCode([&] { qeGePointInIndexedPolygon({2, 2}, bad, pts); }), 28);
}

TEST(QeGePolygon, ClipSegmentByPlane)
{
  const QeGePoint3d origin(0, 0, 0);
  const QeGeVector3d up(0, 0, 1);
  QeGePoint3d a(0, 0, 0), b(1, 0, 0);
  // Starts as true so that the false expected below proves the call writes the flag.
  bool removed = true;
  // The return value says whether the segment was changed, the flag whether nothing of it is left.
  // A segment lying in the plane counts as kept.
  EXPECT_FALSE(qeGeClipSegmentByPlane(a, b, origin, up, QeGeContext::gTol, &removed));
  EXPECT_FALSE(removed);
  EXPECT_TRUE(b.isEqualTo(QeGePoint3d(1, 0, 0)));
  a.set(0, 0, 1);
  b.set(0, 0, -1);
  // The side the normal points to is kept. The end at z = -1 moves to the plane at z = 0, and the
  // other end stays. The second run swaps the ends to show that the segment keeps its direction.
  EXPECT_TRUE(qeGeClipSegmentByPlane(a, b, origin, up));
  EXPECT_TRUE(a.isEqualTo(QeGePoint3d(0, 0, 1)) && b.isEqualTo(QeGePoint3d(0, 0, 0)));
  a.set(0, 0, -1);
  b.set(0, 0, 1);
  EXPECT_TRUE(qeGeClipSegmentByPlane(a, b, origin, up));
  EXPECT_TRUE(a.isEqualTo(QeGePoint3d(0, 0, 0)) && b.isEqualTo(QeGePoint3d(0, 0, 1)));
  a.set(5, 5, -1);
  b.set(6, 5, -2);
  // Both ends are below the plane, so the whole segment goes: changed and removed are both
  // reported.
  EXPECT_TRUE(qeGeClipSegmentByPlane(a, b, origin, up, QeGeContext::gTol, &removed));
  EXPECT_TRUE(removed);
}

TEST(QeGePolygon, ClipPolygonByPlaneKeepsEdgesAtTheOrigin)
{
  // The square's first corner is the world origin: it must survive.
  const QeGePoint3dArray sq{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  QeGePoint3dArray out;
  // The normal (-1, 0, 0) at x = 1 keeps x <= 1. The corners at x = 2 are replaced by the cuts (1,
  // 0, 0) and (1, 2, 0), and the order of the outline is preserved.
  qeGeClipPolygonByPlane(sq, out, QeGePoint3d(1, 0, 0), QeGeVector3d(-1, 0, 0));
  ASSERT_EQ(out.length(), 4u);
  EXPECT_TRUE(out[0].isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(out[1].isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_TRUE(out[2].isEqualTo(QeGePoint3d(1, 2, 0)));
  EXPECT_TRUE(out[3].isEqualTo(QeGePoint3d(0, 2, 0)));
  // The whole square is on the dropped side of x = 5, so the four points of the previous call must
  // be gone as well.
  qeGeClipPolygonByPlane(sq, out, QeGePoint3d(5, 0, 0), QeGeVector3d(1, 0, 0));
  EXPECT_TRUE(out.isEmpty());
}

TEST(QeGePolygon, ClipPolygonByLine)
{
  const QeGePoint2dArray sq = square();
  QeGePoint2dArray out;
  // The line is given by a point and its normal, here keeping x >= 0.5. The first edge enters the
  // kept side at (0.5, 0), so the result starts with that cut point, not with an original corner.
  qeGeClipPolygonByLine2d(sq.getPtr(), 4, out, {0.5, 0}, {1, 0});
  ASSERT_EQ(out.length(), 4u);
  EXPECT_TRUE(out[0].isEqualTo(QeGePoint2d(0.5, 0)));
  EXPECT_TRUE(out[1].isEqualTo(QeGePoint2d(1, 0)));
  EXPECT_TRUE(out[2].isEqualTo(QeGePoint2d(1, 1)));
  EXPECT_TRUE(out[3].isEqualTo(QeGePoint2d(0.5, 1)));
  // The square is wholly on the kept side of x = -1 and retains its four corners.
  qeGeClipPolygonByLine2d(sq.getPtr(), 4, out, {-1, 0}, {1, 0});
  EXPECT_EQ(out.length(), 4u);
}

TEST(QeGePolygon, SplitByPlaneAndLine)
{
  QeGePolygon3dList polys;
  // One polygon for each case at the plane x = 1: the square straddles it, the first triangle is
  // on the kept side, and the second is on the dropped side. Two polygons come out, in input
  // order.
  polys.append(QeGePoint3dArray{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  polys.append(QeGePoint3dArray{{5, 0, 0}, {6, 0, 0}, {6, 1, 0}});
  polys.append(QeGePoint3dArray{{-5, 0, 0}, {-4, 0, 0}, {-4, 1, 0}});
  QeGePolygon3dList out;
  EXPECT_TRUE(qeGeSplitPolygons3dByPlane(polys, out, QeGePoint3d(1, 0, 0), QeGeVector3d(1, 0, 0)));
  ASSERT_EQ(out.length(), 2u);
  // The slack of 1e-12 allows for rounding in the computed cut points.
  for (const QeGePoint3d& p : out[0])
    EXPECT_GE(p.x, 1.0 - 1e-12);
  EXPECT_EQ(out[0].length(), 4u);
  EXPECT_EQ(out[1].length(), 3u);
  // Nothing crossed and nothing dropped: false.
  QeGePolygon3dList whole;
  whole.append(polys[1]);
  QeGePolygon3dList out2;
  EXPECT_FALSE(qeGeSplitPolygons3dByPlane(whole, out2, QeGePoint3d(1, 0, 0), QeGeVector3d(1, 0, 0)));
  EXPECT_EQ(out2.length(), 1u);
  // A concave U cut across both arms gives two pieces.
  QeGePolygon2dList u;
  u.append(QeGePoint2dArray{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
  QeGePolygon2dList pieces;
  // Above y = 2 just the two arms remain, x from 0 to 1 and from 2 to 3. They must come back as
  // separate polygons, not joined by an edge along the cut.
  EXPECT_TRUE(qeGeSplitPolygons2dByLine(u, pieces, {0, 2}, {0, 1}));
  EXPECT_EQ(pieces.length(), 2u);
  for (const QeGePoint2dArray& piece : pieces)
    for (const QeGePoint2d& p : piece)
      EXPECT_GE(p.y, 2.0 - 1e-12);
}

TEST(QeGePolygon, RectangleOnPlaneAndInPrism)
{
  // This plane satisfies z = -x, so a point's height follows from its x; the depth limits below
  // rely on that.
  const QeGePlane tilted(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 1));
  // Two opposite corners describe the rectangle. The outline made from them goes to (0, 1) before
  // (2, 1).
  const QeGePoint2d corners[] = {{0, 0}, {2, 1}};
  QeGePoint2dArray out;
  qeGeRectangleOnPlane(corners, 2, out, tilted, QeGeMatrix3d::kIdentity);
  ASSERT_EQ(out.length(), 4u);
  EXPECT_TRUE(out[1].isEqualTo(QeGePoint2d(0, 1)));
  EXPECT_TRUE(out[2].isEqualTo(QeGePoint2d(2, 1)));
  // Lifted and then viewed from the side: x := z.
  QeGeMatrix3d side;
  side.setCoordSystem(QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), QeGeVector3d(1, 0, 0));
  QeGePoint2dArray lifted;
  qeGeRectangleOnPlane(corners, 2, lifted, tilted, side);
  // (2, 1) lifts to (2, 1, -2), seen as (-2, 1).
  EXPECT_TRUE(lifted[2].isEqualTo(QeGePoint2d(-2, 1)));
  // Front limit z = -1 keeps the side the viewed Z axis points to.
  QeGePoint2dArray clipped;
  // World z is the viewed x, and z = -x on the plane, so the limit -1 cuts the lifted rectangle at
  // world x = 1. What stays has viewed x from -1 to 0.
  qeGeRectangleInPrism(corners, 2, clipped, tilted, side, true, -1.0, false, 0.0);
  ASSERT_EQ(clipped.length(), 4u);
  for (const QeGePoint2d& p : clipped)
    EXPECT_GE(p.x, -1.0 - 1e-12);
  QeGePoint2dArray both;
  // With the second limit at -0.5, a band remains: world x from 0.5 to 1, seen as viewed x from -1
  // to -0.5.
  qeGeRectangleInPrism(corners, 2, both, tilted, side, true, -1.0, true, -0.5);
  ASSERT_EQ(both.length(), 4u);
  for (const QeGePoint2d& p : both)
    EXPECT_TRUE(p.x >= -1.0 - 1e-12 && p.x <= -0.5 + 1e-12);
  // A horizontal plane: everything or nothing.
  const QeGePlane level(QeGePoint3d(0, 0, 3), QeGeVector3d(0, 0, 1));
  QeGePoint2dArray prism;
  // All of the plane is at z = 3, so there is no cut line to compute: a front limit of 5 drops the
  // rectangle, while limits of 2 and 4 enclose it whole.
  qeGeRectangleInPrism(corners, 2, prism, level, QeGeMatrix3d::kIdentity, true, 5.0, false, 0.0);
  EXPECT_TRUE(prism.isEmpty());
  qeGeRectangleInPrism(corners, 2, prism, level, QeGeMatrix3d::kIdentity, true, 2.0, true, 4.0);
  EXPECT_EQ(prism.length(), 4u);
}

TEST(QeGePolygon, ClipLineByPolygon)
{
  const QeGePoint2dArray sq{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  QeGeLineSeg2dArray out;
  // True means that something was cut away. The segment from x = -1 to 5 is trimmed to 0 to 4.
  EXPECT_TRUE(qeGeClipLineByPolygon(QeGeLineSeg2d({-1, 2}, {5, 2}), sq, out));
  ASSERT_EQ(out.length(), 1u);
  EXPECT_TRUE(out[0].startPoint().isEqualTo(QeGePoint2d(0, 2)));
  EXPECT_TRUE(out[0].endPoint().isEqualTo(QeGePoint2d(4, 2)));
  out.clear();
  // A segment wholly inside is copied to the output unchanged, and the result is false.
  EXPECT_FALSE(qeGeClipLineByPolygon(QeGeLineSeg2d({1, 1}, {3, 3}), sq, out));
  ASSERT_EQ(out.length(), 1u);
  EXPECT_TRUE(out[0].endPoint().isEqualTo(QeGePoint2d(3, 3)));
  out.clear();
  // Wholly outside is also true, so callers must look at the output to tell a trimmed segment from
  // a vanished one.
  EXPECT_TRUE(qeGeClipLineByPolygon(QeGeLineSeg2d({5, 5}, {6, 7}), sq, out));
  EXPECT_TRUE(out.isEmpty());
  // A U shape: the line leaves and enters again.
  const QeGePoint2dArray u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  out.clear();
  // At y = 2 the line is inside for x from 0 to 1 and from 2 to 3, giving two pieces ordered along
  // the line.
  EXPECT_TRUE(qeGeClipLineByPolygon(QeGeLineSeg2d({-1, 2}, {4, 2}), u, out));
  ASSERT_EQ(out.length(), 2u);
  EXPECT_TRUE(out[0].endPoint().isEqualTo(QeGePoint2d(1, 2)));
  EXPECT_TRUE(out[1].startPoint().isEqualTo(QeGePoint2d(2, 2)));
}

TEST(QeGePolygon, Triangulation)
{
  QeGePoint2d pentagon[5];
  for (int i = 0; i < 5; ++i)
    pentagon[i].set(std::cos(i * 2 * std::numbers::pi / 5), std::sin(i * 2 * std::numbers::pi / 5));
  QeGeIntArray faces;
  QeGePoint3dArray vertices;
  // Strips of the scan beams: three beams' worth of triangles.
  const int count = qeGeTriangulatePolygon(pentagon, 5, faces, vertices, QeGeMatrix3d::translation({0, 0, 2}));
  EXPECT_GE(count, 3);
  EXPECT_EQ(faces.length(), 4u * static_cast<unsigned>(count));
  EXPECT_EQ(faces[0], 3);
  for (const QeGePoint3d& v : vertices)
    EXPECT_EQ(v.z, 2.0);
  double pentagonArea = 0;
  // Each triangle takes four entries: the number 3, then three vertex indices. Hence the step of 4
  // and the offsets 1 to 3.
  for (unsigned t = 0; t < faces.length(); t += 4) {
    const QeGePoint3d& a = vertices[static_cast<unsigned>(faces[t + 1])];
    const QeGePoint3d& b = vertices[static_cast<unsigned>(faces[t + 2])];
    const QeGePoint3d& c = vertices[static_cast<unsigned>(faces[t + 3])];
    // The absolute value lets a triangle wind either way.
    pentagonArea += std::fabs((b - a).crossProduct(c - a).z) / 2;
  }
  // Five triangles from the centre, each with two sides of length 1 and an angle of 72 degrees: 5
  // * sin(72°) / 2, about 2.378.
  EXPECT_NEAR(pentagonArea, 2.5 * std::sin(2 * std::numbers::pi / 5), 1e-12);
  // A concave L: triangles covering its area.
  const QeGePoint2d ell[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  QeGeIntArray f2;
  QeGePoint3dArray v2;
  // Six corners need at least four triangles; scan beams may split the shape further, so just the
  // lower bound is fixed. The area is 2 * 2 - 1 = 3.
  EXPECT_GE(qeGeTriangulatePolygon(ell, 6, f2, v2), 4);
  double area = 0;
  for (unsigned t = 0; t < f2.length(); t += 4) {
    const QeGePoint3d& a = v2[static_cast<unsigned>(f2[t + 1])];
    const QeGePoint3d& b = v2[static_cast<unsigned>(f2[t + 2])];
    const QeGePoint3d& c = v2[static_cast<unsigned>(f2[t + 3])];
    area += std::fabs((b - a).crossProduct(c - a).z) / 2;
  }
  EXPECT_NEAR(area, 3.0, 1e-12);
}

TEST(QeGePolygon, ResolveSelfIntersections)
{
  // The range starts at index 1, so the point (9, 9, 9) is not part of the polygon and must stay
  // in place.
  QeGePoint3dArray pts{{9, 9, 9}, {0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
  // The two diagonals cross at (1, 1, 0). That point is inserted on both of them, so the polygon
  // grows from 4 to 6 points and the array from 5 to 7.
  EXPECT_EQ(qeGeResolveSelfIntersections(pts, 1, 4), 6);
  ASSERT_EQ(pts.length(), 7u);
  EXPECT_TRUE(pts[0].isEqualTo(QeGePoint3d(9, 9, 9)));
  EXPECT_TRUE(pts[2].isEqualTo(QeGePoint3d(1, 1, 0)));
  EXPECT_TRUE(pts[5].isEqualTo(QeGePoint3d(1, 1, 0)));
  QeGePoint3dArray convex{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(qeGeResolveSelfIntersections(convex, 0, 4), 4);
  EXPECT_EQ(qeGeResolveSelfIntersections(convex, 0, 3), 3);
  // Start 2 with count 4 would end at index 5, past the four points, and throws 28.
  EXPECT_EQ(thrownCode([&] { qeGeResolveSelfIntersections(convex, 2, 4); }), 28);
}

TEST(QeGePolygon, SortByDistance)
{
  QeGePoint2d pts[] = {{5, 0}, {1, 0}, {-3, 0}, {0, 2}};
  // The range is half open, as in the standard algorithms. The distances 5, 1, 3, 2 are put in
  // rising order.
  qeGeSortByDistance(pts, pts + 4, QeGePoint2d(0, 0));
  EXPECT_EQ(pts[0].x, 1.0);
  EXPECT_EQ(pts[1].y, 2.0);
  EXPECT_EQ(pts[2].x, -3.0);
  EXPECT_EQ(pts[3].x, 5.0);
}

TEST(QeGePolygonClipper, StripsOfEveryOperation)
{
  QeGeClipperPolygon a, b;
  QeGeClipperContour c;
  c.vertices = square();
  a.append(c);
  b.append(c);
  QeGeClipperStrips strips;
  // Exclusive-or with an empty polygon returns the other operand, here the square as one strip of
  // four vertices.
  qeGePolygonClipperStrips(QeGe::kClipXor, QeGeClipperPolygon(), a, strips);
  EXPECT_EQ(strips.length(), 1u);
  EXPECT_EQ(strips[0].length(), 4u);
  // Two identical squares merge into one strip under union and cancel out under exclusive-or,
  // which must also empty the strips left from the call before.
  qeGePolygonClipperStrips(QeGe::kClipUnion, a, b, strips);
  EXPECT_EQ(strips.length(), 1u);
  qeGePolygonClipperStrips(QeGe::kClipXor, a, b, strips);
  EXPECT_TRUE(strips.isEmpty());
  // An operation code of 7 is refused with error 5.
  EXPECT_EQ(thrownCode([&] { qeGePolygonClipperStrips(7, a, b, strips); }), 5);
}
} // namespace
