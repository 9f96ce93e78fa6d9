/*
 * Tests, clips, splits and triangulates closed point loops, mostly in x and y. Small helpers carry
 * the shared rules: one segment test serves the self-intersection checks and the crossing
 * resolver, and one crossing rule serves both point-in-polygon forms, which in turn decide face
 * containment and line clipping. The splitting template gets its geometry through two callables,
 * so the 2D and 3D forms share one walk. Results go into arrays of the caller; some routines empty
 * them first, others append, so check which before reusing an array.
 */
#include "geometry/QeGePolygon.h"

#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLinearEnt2d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolygonClipper.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cmath>

namespace {
// The ends of each range may come in either order, and ranges that share just one value count as
// overlapping.
bool rangesOverlap(double a0, double a1, double b0, double b1)
{
  return std::max(a0, a1) >= std::min(b0, b1) && std::max(b0, b1) >= std::min(a0, a1);
}

// Steps 1 and 2 of the segment test; f, d returned for the point.
bool segmentsMeet(double a1x, double a1y, double b1x, double b1y, double a2x, double a2y, double b2x, double b2y,
                  double& f, double& d)
{
  // The box test is more than a shortcut: for collinear segments the products below are all zero,
  // and only this test tells overlapping ones from separate ones.
  if (!rangesOverlap(a1x, b1x, a2x, b2x) || !rangesOverlap(a1y, b1y, a2y, b2y))
    return false;
  const double ax = a1x - b1x, ay = a1y - b1y;
  const double bx = a2x - b2x, by = a2y - b2y;
  const double cx = b1x - a2x, cy = b1y - a2y;
  // The crossing lies at d / f of the way from b1 to a1, and at e / f of the way from a2 to b2.
  // For (0,0)-(2,2) against (0,2)-(2,0), f = 8, d = 4 and e = 4, so both fractions are one half
  // and the crossing is (1,1).
  f = bx * ay - by * ax;
  d = by * cx - bx * cy;
  const double e = ax * cy - ay * cx;
  // Comparing d and e with f avoids the division; the signs turn round when f is negative. With f
  // = 0 the last line is true only for d = e = 0, which means collinear segments.
  if (f > 0)
    return d >= 0 && d <= f && e >= 0 && e <= f;
  return d >= f && d <= 0 && e >= f && e <= 0;
}

template <class P>
bool selfIntersects(const P* points, int n)
{
  // In a triangle each pair of edges shares a corner, so there is nothing to test.
  if (!points || n <= 3)
    return false;
  double f, d;
  for (int i = 0; i <= n - 3; ++i) {
    const P& a1 = points[i];
    const P& b1 = points[i + 1];
    // Neighbouring edges always meet at their common vertex, so j starts two edges on, and the
    // first edge is not paired with the closing edge. Other edges that merely touch do count as an
    // intersection.
    for (int j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1)
        continue;
      const P& a2 = points[j];
      const P& b2 = points[(j + 1) % n];
      if (segmentsMeet(a1.x, a1.y, b1.x, b1.y, a2.x, a2.y, b2.x, b2.y, f, d))
        return true;
    }
  }
  return false;
}

// Crossing rule shared by both point-in-polygon forms.
bool crosses(const QeGePoint2d& p, const QeGePoint2d& lo, const QeGePoint2d& up, const QeGeTolerance& t)
{
  // Expects lo.y <= up.y; the callers swap the ends beforehand.
  const double dy = up.y - lo.y;
  if (!(std::fabs(dy) > 1e-10))
    return false;
  // The height of p is raised by the tolerance, so a vertex level with p counts as below it and is
  // not counted twice. With p.y = 1 and edges running 0 to 1 and 1 to 2, only the second one
  // passes.
  if (!(lo.y < p.y + t.equalPoint() && p.y + t.equalPoint() < up.y))
    return false;
  // Leaves out edges that are almost horizontal for their length: the rise must exceed equalVector
  // times the edge length.
  if (!((up - lo).lengthSqrd() * t.equalVector() * t.equalVector() < dy * dy))
    return false;
  // Only edges passing to the left of p are counted.
  const double x = lo.x + (p.y - lo.y) * (up.x - lo.x) / dy;
  return x < p.x;
}

// Positive on the side the normal points to; it is a true distance only when the normal has unit
// length.
double signedDistance(const QeGePoint3d& p, const QeGePoint3d& planePoint, const QeGeVector3d& unitNormal)
{
  return (p - planePoint).dotProduct(unitNormal);
}
} // namespace

bool qeGeSegmentsIntersect2d(const QeGePoint3d& a1, const QeGePoint3d& b1, QeGePoint3d* result,
                             const QeGePoint3d& a2, const QeGePoint3d& b2)
{
  double f, d;
  if (!segmentsMeet(a1.x, a1.y, b1.x, b1.y, a2.x, a2.y, b2.x, b2.y, f, d))
    return false;
  if (!result)
    return true;
  // Parallel segments have no single crossing point. This also guards the division below, and
  // *result stays as it was.
  if (std::fabs(f) <= 1e-300)
    return false;
  const double s = d / f;
  result->x = b1.x + (a1.x - b1.x) * s;
  result->y = b1.y + (a1.y - b1.y) * s;
  // The test ignores z, so the height is interpolated along the first segment; the second may pass
  // above or below it.
  result->z = b1.z + (a1.z - b1.z) * s;
  return true;
}

bool qeGePolygonSelfIntersects(const QeGePoint2d* points, int n)
{
  return selfIntersects(points, n);
}

bool qeGePolygonSelfIntersectsXY(const QeGePoint3d* points, int n)
{
  return selfIntersects(points, n);
}

int qeGePointInPolygon(const QeGePoint2d& p, const QeGePoint2d* points, int n, const QeGeTolerance& tol)
{
  if (!points || n <= 0)
    return QeGe::kOutside;
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    QeGePoint2d lo = points[i], up = points[(i + 1) % n];
    if (lo.isEqualTo(up))
      continue;
    // The order of the ends is free for the distance test, but crosses needs the lower one first.
    if (lo.y > up.y)
      std::swap(lo, up);
    const QeGeVector2d e = up - lo;
    QeGePoint2d nearest = lo;
    if (e.lengthSqrd() > tol.equalVector() * tol.equalVector()) {
      // Clamping to 0..1 keeps the nearest point on the edge instead of on its endless line. Edges
      // too short for a dependable division use lo.
      const double t = std::clamp((p - lo).dotProduct(e) / e.lengthSqrd(), 0.0, 1.0);
      nearest = lo + e * t;
    }
    // The boundary is tested before counting, so a point close to an edge is answered here however
    // many crossings were found so far.
    if (p.distanceTo(nearest) <= tol.equalPoint())
      return QeGe::kOnBoundary;
    if (crosses(p, lo, up, tol))
      ++crossings;
  }
  // An odd count means inside. In the square from (0,0) to (2,2), the point (1,1) has only the
  // edge x = 0 on its left, while (3,1) has two edges there and is outside.
  return (crossings & 1) ? QeGe::kInside : QeGe::kOutside;
}

int qeGePointInIndexedPolygon(const QeGePoint2d& p, const QeGeIntArray& indices, const QeGePoint2dArray& points,
                              const QeGeTolerance& tol)
{
  const int n = static_cast<int>(indices.length());
  // Indices are checked as they are read, so a bad one after the edge that gives a boundary answer
  // is not noticed. An empty index list reads none and answers outside.
  const auto at = [&](int k) -> const QeGePoint2d& {
    const int idx = indices[static_cast<QeGeIntArray::size_type>(k)];
    if (idx < 0 || static_cast<QeGePoint2dArray::size_type>(idx) >= points.length())
      throw QeError_InvalidIndex();
    return points[static_cast<QeGePoint2dArray::size_type>(idx)];
  };
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    QeGePoint2d lo = at(i), up = at((i + 1) % n);
    if (lo.isEqualTo(up))
      continue;
    if (lo.y > up.y)
      std::swap(lo, up);
    const QeGeVector2d u = (up - lo).normal();
    const QeGeVector2d w = p - lo;
    const double along = w.dotProduct(u);
    // Squared distance from p to the endless line through the edge, by Pythagoras: w is the
    // hypotenuse and along the leg on the line.
    const double dist2 = w.lengthSqrd() - along * along;
    if (dist2 <= tol.equalPoint() * tol.equalPoint()) {
      // Being near the line is not enough. The dot product is negative only when p lies between
      // the two ends; the ends themselves are compared by tolerance.
      if (p.isEqualTo(lo, tol) || p.isEqualTo(up, tol) || (p - lo).dotProduct(p - up) < 0)
        return QeGe::kOnBoundary;
    }
    if (crosses(p, lo, up, tol))
      ++crossings;
  }
  return (crossings & 1) ? QeGe::kInside : QeGe::kOutside;
}

int qeGeFaceContainment(const QeGeIntArray& faceA, const QeGeIntArray& faceB, const QeGePoint2dArray& points,
                        const QeGeTolerance& tol)
{
  // The first vertex that is not on the other face's boundary decides, and later ones are not
  // looked at. If all lie on the boundary, the answer is false.
  const auto firstInside = [&](const QeGeIntArray& from, const QeGeIntArray& against) {
    for (int idx : from) {
      if (idx < 0 || static_cast<QeGePoint2dArray::size_type>(idx) >= points.length())
        throw QeError_InvalidIndex();
      const int r = qeGePointInIndexedPolygon(points[static_cast<QeGePoint2dArray::size_type>(idx)], against,
                                              points, tol);
      if (r == QeGe::kInside)
        return true;
      if (r == QeGe::kOutside)
        return false;
    }
    return false;
  };
  if (firstInside(faceA, faceB))
    return 2;
  if (firstInside(faceB, faceA))
    return 1;
  return 0;
}

int qeGeFaceContainment(ShellNodePtr faceA, ShellNodePtr faceB, const QeGePoint2dArray& points,
                        const QeGeTolerance& tol)
{
  if (!faceA || !faceB)
    return 0;
  return qeGeFaceContainment(faceA->vertexIndices, faceB->vertexIndices, points, tol);
}

bool qeGeClipSegmentByPlane(QeGePoint3d& a, QeGePoint3d& b, const QeGePoint3d& planePoint,
                            const QeGeVector3d& normal, const QeGeTolerance& tol, bool* removed)
{
  if (removed)
    *removed = false;
  // The unit normal makes da and db real distances, which can be compared with the tolerance.
  const QeGeVector3d n = normal.normal();
  const double da = signedDistance(a, planePoint, n), db = signedDistance(b, planePoint, n);
  const double t = tol.equalVector();
  // Tested first, so a segment lying within the tolerance of the plane is kept rather than
  // removed.
  if (da >= -t && db >= -t)
    return false;
  if (da <= t && db <= t) {
    if (removed)
      *removed = true;
    return true;
  }
  // One end is now below -t and the other above t, so da - db cannot be zero. With da = 3 and db =
  // -1 the cut lies three quarters of the way from a to b.
  const QeGePoint3d m = a + (b - a) * (da / (da - db));
  if (da >= -1e-10)
    b = m;
  else if (db >= -1e-10)
    a = m;
  return true;
}

void qeGeClipPolygonByPlane(const QeGePoint3dArray& points, QeGePoint3dArray& out, const QeGePoint3d& planePoint,
                            const QeGeVector3d& normal, const QeGeTolerance& tol)
{
  // out is emptied before points is read, so the two must be different arrays.
  out.clear();
  const int n = static_cast<int>(points.length());
  // Each edge hands over both its ends, so shared vertices arrive twice; equal neighbours are kept
  // once. Clipping the square (0,0) to (2,2) to x >= 1 gives (1,0), (2,0), (2,2), (1,2).
  const auto add = [&](const QeGePoint3d& p) {
    if (out.isEmpty() || !p.isEqualTo(out.last(), tol))
      out.append(p);
  };
  for (int i = 0; i < n; ++i) {
    QeGePoint3d a = points[static_cast<QeGePoint3dArray::size_type>(i)];
    QeGePoint3d b = points[static_cast<QeGePoint3dArray::size_type>((i + 1) % n)];
    bool removed = false;
    // An explicit flag marks a removed edge: a sentinel point would also
    // drop real edges that end at that point.
    qeGeClipSegmentByPlane(a, b, planePoint, normal, tol, &removed);
    if (removed)
      continue;
    add(a);
    add(b);
  }
  // The last edge ends where the loop began, and the closing point must not be stored twice.
  if (out.length() > 1 && out.last().isEqualTo(out.first(), tol))
    out.removeLast();
}

void qeGeClipPolygonByLine2d(const QeGePoint2d* points, int n, QeGePoint2dArray& out, const QeGePoint2d& linePoint,
                             const QeGeVector2d& direction, const QeGeTolerance& tol)
{
  // points must not refer to the storage of out, which is emptied here.
  out.clear();
  if (!points || n <= 0)
    return;
  const auto add = [&](const QeGePoint2d& p) {
    if (out.isEmpty() || !p.isEqualTo(out.last(), tol))
      out.append(p);
  };
  // The direction needs no unit length: only the sign and the ratio of two sides are used.
  const auto side = [&](const QeGePoint2d& p) { return (p - linePoint).dotProduct(direction); };
  for (int i = 0; i < n; ++i) {
    const QeGePoint2d& a = points[i];
    const QeGePoint2d& b = points[(i + 1) % n];
    const double sa = side(a), sb = side(b);
    const bool keepA = sa >= 0, keepB = sb >= 0;
    if (keepA && keepB) {
      add(a);
      add(b);
    } else if (keepA != keepB) {
      // The sides differ in sign and one is strictly negative, so the divisor is not zero.
      const QeGePoint2d m = a + (b - a) * (sa / (sa - sb));
      if (keepA) {
        add(a);
        add(m);
      } else {
        add(m);
        add(b);
      }
    }
  }
  if (out.length() > 1 && out.last().isEqualTo(out.first(), tol))
    out.removeLast();
}

namespace {
// Splitting of one polygon list by a signed side function; P is the point
// type, Side gives the signed distance, Cut the crossing point of an edge.
template <class P, class List, class Side, class Cut>
bool splitPolygons(const List& polygons, List& out, const QeGeTolerance& tol, Side side, Cut cut)
{
  using Array = QeArray<P>;
  bool changed = false;
  // Adds a piece to out, then looks for an earlier entry to join it with. If the offsets between
  // their first points and between their last points run in opposite directions, one span along
  // the cut encloses the other, and both become one loop. Spans 0 to 10 and 7 to 3 give offsets -7
  // and 7, so they join; 0 to 2 and 5 to 3 give -5 and -1 and stay apart.
  const auto appendPiece = [&](const Array& piece) {
    out.append(piece);
    const auto last = out.length() - 1;
    const Array& np = out[last];
    for (typename List::size_type k = 0; k < last; ++k) {
      Array& e = out[k];
      if (e.isEmpty() || np.isEmpty())
        continue;
      const auto d = e.last() - np.last();
      if ((e.first() - np.first()).dotProduct(d) < 0) {
        const Array moved = np;
        for (const P& p : moved)
          e.append(p);
        // np refers to the entry removed here, so the search has to end at once.
        out.removeAt(last);
        break;
      }
    }
  };
  // out grows during this loop, so it must not be the list being read.
  for (const Array& poly : polygons) {
    // Edges of two equal points carry no direction: drop repeated points.
    Array pts;
    for (const P& p : poly)
      if (pts.isEmpty() || !p.isEqualTo(pts.last()))
        pts.append(p);
    if (pts.length() > 1 && pts.last().isEqualTo(pts.first()))
      pts.removeLast();
    const int n = static_cast<int>(pts.length());
    if (n == 0)
      continue;
    // Points up to equalPoint beyond the cut still count as inside; the modulo lets callers pass i
    // + 1 at the end of the loop.
    const auto inside = [&](int i) { return side(pts[static_cast<typename Array::size_type>(i % n)]) >= -tol.equalPoint(); };
    int entry = -1;
    for (int i = 0; i < n; ++i)
      if (!inside(i) && inside(i + 1)) {
        entry = i;
        break;
      }
    // Without a step from outside to inside, all vertices are on one side, so the first one speaks
    // for the whole polygon.
    if (entry < 0) {
      if (inside(0))
        appendPiece(pts);
      else
        changed = true;
      continue;
    }
    changed = true;
    // Walk once around from the first entry edge, one piece per run inside.
    Array piece;
    // Starting at an entry edge means no run is split by the end of the array: the walk ends on an
    // outside vertex, after the last run was closed.
    for (int step = 0; step < n; ++step) {
      const int i = (entry + step) % n, j = (i + 1) % n;
      const P& a = pts[static_cast<typename Array::size_type>(i)];
      const P& b = pts[static_cast<typename Array::size_type>(j)];
      const bool ia = inside(i), ib = inside(j);
      if (!ia && ib) {
        piece.clear();
        piece.append(cut(a, b));
        if (!piece.last().isEqualTo(b, tol))
          piece.append(b);
      } else if (ia && ib) {
        piece.append(b);
      } else if (ia && !ib) {
        const P m = cut(a, b);
        if (piece.isEmpty() || !piece.last().isEqualTo(m, tol))
          piece.append(m);
        // A run of one or two points has no area and is dropped.
        if (piece.length() > 2)
          appendPiece(piece);
        piece.clear();
      }
    }
  }
  return changed;
}
} // namespace

bool qeGeSplitPolygons3dByPlane(const QeGePolygon3dList& polygons, QeGePolygon3dList& out,
                                const QeGePoint3d& planePoint, const QeGeVector3d& normal, const QeGeTolerance& tol)
{
  const QeGeVector3d n = normal.normal();
  const auto side = [&](const QeGePoint3d& p) { return (p - planePoint).dotProduct(n); };
  const auto cut = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    const double sa = side(a), sb = side(b);
    // cut is called only when one end is below -equalPoint and the other is not, so sa and sb
    // differ.
    return a + (b - a) * (sa / (sa - sb));
  };
  return splitPolygons<QeGePoint3d>(polygons, out, tol, side, cut);
}

bool qeGeSplitPolygons2dByLine(const QeGePolygon2dList& polygons, QeGePolygon2dList& out,
                               const QeGePoint2d& linePoint, const QeGeVector2d& normal, const QeGeTolerance& tol)
{
  // The unit normal points to the side that is kept, and makes side a distance comparable with the
  // tolerance.
  const QeGeVector2d n = normal.normal();
  const auto side = [&](const QeGePoint2d& p) { return (p - linePoint).dotProduct(n); };
  const auto cut = [&](const QeGePoint2d& a, const QeGePoint2d& b) {
    const double sa = side(a), sb = side(b);
    return a + (b - a) * (sa / (sa - sb));
  };
  return splitPolygons<QeGePoint2d>(polygons, out, tol, side, cut);
}

namespace {
QeGePoint2d liftOntoPlane(const QeGePoint2d& c, const QeGePlane& plane, const QeGeMatrix3d& matrix)
{
  const QeGePoint3d base(c.x, c.y, 0.0);
  QeGePoint3d p = base;
  QeGeLine3d line(base, QeGeVector3d::kZAxis);
  // A plane without a crossing for the vertical line leaves the corner at z = 0.
  if (!plane.intersectWith(line, p))
    p = base;
  p.transformBy(matrix);
  return QeGePoint2d(p.x, p.y);
}

void liftCorners(const QeGePoint2d* corners, int count, QeGePoint2dArray& out, const QeGePlane& plane,
                 const QeGeMatrix3d& matrix)
{
  if (!corners || count <= 0)
    return;
  if (count == 2) {
    const double x0 = corners[0].x, y0 = corners[0].y, x1 = corners[1].x, y1 = corners[1].y;
    // The two points are opposite corners, expanded in order around the rectangle: (0,0) and (4,2)
    // become (0,0), (0,2), (4,2), (4,0).
    const QeGePoint2d rect[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (const QeGePoint2d& c : rect)
      out.append(liftOntoPlane(c, plane, matrix));
    return;
  }
  for (int i = 0; i < count; ++i)
    out.append(liftOntoPlane(corners[i], plane, matrix));
}
} // namespace

void qeGeRectangleOnPlane(const QeGePoint2d* corners, int count, QeGePoint2dArray& out, const QeGePlane& plane,
                          const QeGeMatrix3d& matrix)
{
  liftCorners(corners, count, out, plane, matrix);
}

void qeGeRectangleInPrism(const QeGePoint2d* corners, int count, QeGePoint2dArray& out, const QeGePlane& plane,
                          const QeGeMatrix3d& matrix, bool clipFront, double front, bool clipBack, double back,
                          const QeGeTolerance& tol)
{
  QeGePoint2dArray lifted;
  liftCorners(corners, count, lifted, plane, matrix);
  const QeGeVector3d normal = plane.normal();
  // On a level plane z is the same everywhere, so the outline is kept whole or nothing is
  // appended. A plane exactly at a limit is kept.
  if (normal.isParallelTo(QeGeVector3d::kZAxis, tol)) {
    const double z = plane.pointOnPlane().z;
    if ((clipFront && front > z) || (clipBack && back < z))
      return;
    out.append(lifted);
    return;
  }
  // Cuts the outline where the plane reaches z = limit. That line and the Z axis go through the
  // same matrix as the corners, so all three are compared in the same coordinates; the axis is
  // reversed for the back limit to keep the lower side.
  const auto clipAt = [&](double limit, bool keepAlongZ) {
    const QeGePlane level(QeGePoint3d(0, 0, limit), QeGeVector3d::kZAxis);
    QeGeLine3d line;
    if (!plane.intersectWith(level, line, tol))
      return;
    QeGePoint3d p = line.pointOnLine();
    p.transformBy(matrix);
    QeGeVector3d side = QeGeVector3d::kZAxis;
    side.transformBy(matrix);
    if (!keepAlongZ)
      side = -side;
    // A separate array is needed, because the clipper empties its output before reading its input.
    QeGePoint2dArray clipped;
    qeGeClipPolygonByLine2d(lifted.getPtr(), static_cast<int>(lifted.length()), clipped, QeGePoint2d(p.x, p.y),
                            QeGeVector2d(side.x, side.y), tol);
    lifted = clipped;
  };
  if (clipFront)
    clipAt(front, true);
  if (clipBack)
    clipAt(back, false);
  out.append(lifted);
}

bool qeGeClipLineByPolygon(const QeGeLinearEnt2d& line, const QeGePoint2dArray& polygon, QeGeLineSeg2dArray& out,
                           const QeGeTolerance& tol)
{
  const int n = static_cast<int>(polygon.length());
  const QeGePoint2d* poly = polygon.getPtr();
  QeGePoint2dArray pts;
  bool flag = false;
  for (int i = 0; i < n; ++i) {
    const QeGePoint2d& a = poly[i];
    const QeGePoint2d& b = poly[(i + 1) % n];
    if (a.isEqualTo(b))
      continue;
    QeGePoint2d x;
    if (line.intersectWith(QeGeLineSeg2d(a, b), x)) {
      pts.append(x);
      flag = true;
    }
  }
  QeGePoint2d start, end;
  // Without both end points no pieces are made, and only the crossing flag is answered.
  if (!line.hasStartPoint(start) || !line.hasEndPoint(end))
    return flag;
  pts.append(start);
  pts.append(end);
  // All points lie on the line, so distance from the start is also their order along it.
  qeGeSortByDistance(pts.begin(), pts.end(), start);
  QeGePoint2dArray list;
  for (const QeGePoint2d& p : pts)
    if (list.isEmpty() || list.last().distanceTo(p) > tol.equalPoint())
      list.append(p);
  const int m = static_cast<int>(list.length());
  const auto cls = [&](const QeGePoint2d& p) { return qeGePointInPolygon(p, poly, n, tol); };
  const auto at = [&](int k) { return list[static_cast<QeGePoint2dArray::size_type>(k)]; };
  // Whether the stretch from point k to k + 1 belongs to the polygon, judged by its midpoint; the
  // boundary counts as inside. Needs k + 1 < m.
  const auto midInside = [&](int k) {
    const QeGePoint2d a = at(k), b = at(k + 1);
    return cls(QeGePoint2d((a.x + b.x) / 2, (a.y + b.y) / 2)) != QeGe::kOutside;
  };
  if (m == 0)
    return flag;
  int first = 0;
  const int c0 = cls(at(0));
  if (c0 == QeGe::kOutside) {
    first = 1;
    if (m == 2)
      flag = true;
  } else if (c0 == QeGe::kOnBoundary) {
    first = (m > 1 && midInside(0)) ? 0 : 1;
  }
  // Joins neighbouring inside stretches into one segment. For the square (0,0) to (4,4) and the
  // line (-2,1) to (6,1), the points lie at distances 0, 2, 6 and 8; first starts at 1, last stops
  // at 2, and (0,1)-(4,1) is appended.
  while (first < m - 1) {
    int last = first;
    while (last + 1 < m && midInside(last))
      ++last;
    if (last > first)
      out.append(QeGeLineSeg2d(at(first), at(last)));
    first = last + 1;
  }
  return flag;
}

int qeGeTriangulatePolygon(const QeGePoint2d* points, int n, QeGeIntArray& faces, QeGePoint3dArray& vertices,
                           const QeGeMatrix3d& matrix)
{
  if (!points || n < 3)
    return 0;
  QeGeClipperContour contour;
  for (int i = 0; i < n; ++i)
    contour.vertices.append(points[i]);
  QeGeClipperPolygon clip;
  clip.append(contour);
  QeGeClipperStrips strips;
  // Exclusive-or with an empty subject gives back the polygon itself, now cut into strips.
  qeGePolygonClipperStrips(QeGe::kClipXor, QeGeClipperPolygon(), clip, strips);
  int triangles = 0;
  for (const QeGePoint2dArray& strip : strips) {
    const int k = static_cast<int>(strip.length());
    // Taken before the strip is appended, so faces can index into vertices that already hold other
    // points.
    const int s = static_cast<int>(vertices.length());
    for (const QeGePoint2d& v : strip)
      vertices.append(QeGePoint3d(v.x, v.y, 0.0).transformBy(matrix));
    for (int m = 0; m + 2 < k; ++m) {
      faces.append(3);
      // Winding alternates along a strip, so odd triangles swap their first two corners. With s =
      // 10 and four vertices, the faces are 10, 11, 12 and 12, 11, 13.
      if (m % 2 == 0) {
        faces.append(s + m);
        faces.append(s + m + 1);
      } else {
        faces.append(s + m + 1);
        faces.append(s + m);
      }
      faces.append(s + m + 2);
      ++triangles;
    }
  }
  qeGePolygonClipperFreeStrips(strips);
  return triangles;
}

int qeGeResolveSelfIntersections(QeGePoint3dArray& points, int start, int count)
{
  // The sum is formed in 64 bits so that a large start and count cannot overflow.
  if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > static_cast<int64_t>(points.length()))
    throw QeError_InvalidIndex();
  if (count < 4)
    return count;
  // n segments cross at most n (n - 1) / 2 times; numeric noise must not
  // keep inserting beyond that.
  const int64_t maxInsertions = static_cast<int64_t>(count) * (count - 1) / 2;
  int64_t insertions = 0;
  const auto P = [&](int k) { return points[static_cast<QeGePoint3dArray::size_type>(start + k)]; };
  bool again = true;
  while (again && insertions < maxInsertions) {
    again = false;
    for (int i = 0; i <= count - 3 && !again; ++i) {
      const QeGePoint3d a1 = P(i), b1 = P(i + 1);
      for (int j = i + 2; j < count && !again; ++j) {
        if (i == 0 && j == count - 1)
          continue;
        const QeGePoint3d a2 = P(j), b2 = P((j + 1) % count);
        QeGePoint3d x;
        if (!qeGeSegmentsIntersect2d(a1, b1, &x, a2, b2))
          continue;
        // Skips edges that only touch at an end. Points inserted earlier are such ends, so without
        // this they would be found again on each pass.
        if (x.isEqualTo(a1) || x.isEqualTo(b1) || x.isEqualTo(a2) || x.isEqualTo(b2))
          continue;
        // The later position goes first, as inserting at i + 1 would shift j. If AB and CD of the
        // loop A, B, C, D cross at X, the result is A, X, B, C, X, D. Points after the loop move
        // up by two.
        points.insertAt(static_cast<QeGePoint3dArray::size_type>(start + j + 1), x);
        points.insertAt(static_cast<QeGePoint3dArray::size_type>(start + i + 1), x);
        count += 2;
        ++insertions;
        // The edge numbering has changed, so the scan starts again from the first edge.
        again = true;
      }
    }
  }
  return count;
}

// last is one past the final point, as in the standard algorithms.
void qeGeSortByDistance(QeGePoint2d* first, QeGePoint2d* last, const QeGePoint2d& reference)
{
  if (!first || !last)
    return;
  std::sort(first, last, [&](const QeGePoint2d& a, const QeGePoint2d& b) {
    return a.distanceTo(reference) < b.distanceTo(reference);
  });
}
