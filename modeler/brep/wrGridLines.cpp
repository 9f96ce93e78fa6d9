// Grid-line edges, their ends against the loops, and polygon triangulation.
#include "modeler/brep/wrGridLines.h"

#include <cmath>

#include <algorithm>
#include <numeric>

#include "geometry/QeGeLineSeg2d.h"
#include "geometry/planar/QeGeHatchStrokes.h"
#include "geometry/planar/QeGeTess2.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "modeler/brep/wrSurface.h"
#include "kernel/QeError.h"

// Cuts the inside of a face into grid lines and ties their ends to the trimming loops. A surface's
// buildGridLines turns the loops into boundary segments, sweeps lines of constant u and v across
// them, adds lines for loops that none crosses, then sorts the strokes, makes graph edges of them
// and records the loop side each end met. Later, collapse moves those ends onto loop nodes, and
// wrTriangulatePolygon splits finished polygons into triangles. Strokes and positions travel as
// parallel arrays, two positions to a stroke, and the steps depend on that pairing.
void wrGridLines::build(const std::vector<wrSegment2d>& segments, int coordinate) {
  if (segments.empty()) return;
  edgePool.setNextChunkSize(std::int32_t(std::min<std::size_t>(segments.size(), 1u << 24)));
  nodePool.setNextChunkSize(std::int32_t(std::min<std::size_t>(2 * segments.size(), 1u << 24)));
  auto value = [coordinate](const wrSegment2d& s) { return coordinate == 0 ? s.start.x : s.start.y; };
  double current = value(segments.front());
  std::size_t count = 1;
  for (const wrSegment2d& s : segments) {
    // Compared with the first segment of the current line, not the one before, so small steps
    // cannot add up: values 0, 0.6e-10 and 1.2e-10 give two lines, the third value starting the
    // second. `lines` must be empty at the start, because `count` begins at one.
    if (std::abs(value(s) - current) > 1e-10) {
      ++count;
      current = value(s);
    }
    while (lines.size() < count) addLine();
    stNode* a = allocateNode(nodePool, s.start, -1);
    stNode* b = allocateNode(nodePool, s.end, -1);
    stEdge* e = allocateEdge(edgePool, a, b, 0);
    e->link(a, b, 0);
    lines.back().push_back(e);
  }
}

// Files both ends of each segment under the loop side where it stopped, `nodes` and `edges`
// staying in step. `j` runs on across the lines, so segments and positions must be in the same
// order; the third segment (j = 2) reads positions 4 and 5. A list too short for the segments
// throws.
void wrNodeCollapse::addGridEnds(const std::vector<stPolygon>& loops, const std::vector<std::vector<stEdge*>>& lines,
                                 const std::vector<std::int32_t>& positions) {
  auto loopEdge = [&](std::int32_t position) { return stLoopEdgeAt(loops, position); };
  std::size_t j = 0;
  for (const std::vector<stEdge*>& line : lines)
    for (stEdge* e : line) {
      if (2 * j + 1 >= positions.size()) throw QeError(eQeInvalidIndex);
      nodes.push_back(e->from);
      edges.push_back(loopEdge(positions[2 * j]));
      nodes.push_back(e->to);
      edges.push_back(loopEdge(positions[2 * j + 1]));
      ++j;
    }
}

// Hands the corners to the tessellator by index, so that a vertex of a resulting contour leads
// back to its node. A resulting contour is cut as a fan from its first vertex: 0, 1, 2, 3, 4 gives
// 0-1-2, 0-2-3 and 0-3-4. Fewer than three nodes add nothing.
void wrTriangulatePolygon(const stPolygon& polygon, std::vector<stPolygon>& triangles, stEdgePool& edges) {
  const std::size_t n = polygon.nodes.size();
  if (n < 3) return;
  std::vector<QeGePoint2d> points;
  points.reserve(n);
  for (const stNode* node : polygon.nodes) points.push_back(node->uv);
  QeGeTess2::OptimizedHolder holder(int(2 * n), int(2 * n + 1));
  QeGeTess2::Contour* contour = QeGeTess2::Contour::create(points.data(), true, &holder);
  for (std::size_t i = 0; i < n; ++i) contour->addVertex(int(i), 0);
  // Triangles of earlier polygons may already be in the list. Those from here on get their sides
  // joined below, under their index in the whole list.
  const std::size_t first = triangles.size();
  for (QeGeTess2::Contour* c = contour->tessellate(0, -1.0); c; c = c->next) {
    const QeGeTess2::Vertex* a = c->first;
    if (!a) continue;
    for (const QeGeTess2::Vertex* b = a->next; b != a && b->next != a; b = b->next) {
      const QeGeTess2::Vertex* d = b->next;
      const QeGePoint2d& A = points[std::size_t(a->index)];
      const QeGePoint2d& B = points[std::size_t(b->index)];
      const QeGePoint2d& C = points[std::size_t(d->index)];
      const double area = 0.5 * ((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x));
      // Written as a negated comparison, so that an area that is not a number is dropped too.
      if (!(std::abs(area) > 1e-20)) continue;
      stPolygon t;
      t.nodes = {polygon.nodes[std::size_t(a->index)], polygon.nodes[std::size_t(b->index)],
                 polygon.nodes[std::size_t(d->index)]};
      triangles.push_back(std::move(t));
    }
  }
  edges.setNextChunkSize(std::int32_t(std::min<std::size_t>(3 * (triangles.size() - first), 1u << 24)));
  for (std::size_t k = first; k < triangles.size(); ++k) {
    stNode* const* t = triangles[k].nodes.data();
    const std::pair<stNode*, stNode*> sides[3] = {{t[2], t[0]}, {t[0], t[1]}, {t[1], t[2]}};
    for (const auto& [p, q] : sides) {
      stEdge* e = nullptr;
      // A side on the polygon's outline or shared with a neighbour is found in the graph and
      // reused, so one edge collects the indices of both triangles. A new one is a diagonal, and
      // its two walk flags mark it as already walked in both directions.
      if (!p->findEdgeTo(q, e)) {
        e = allocateEdge(edges, p, q, 0);
        e->link(p, q, 0);
        e->forwardFlag = e->backwardFlag = true;
      }
      e->addTriangle(std::int32_t(k));
    }
  }
}

// Adds the points as they come, without joining equal ones; -1 leaves a node without a vertex
// index.
void appendNewNodes(stPolygon& polygon, const std::vector<QeGePoint2d>& points, stNodePool& nodes) {
  nodes.setNextChunkSize(std::int32_t(std::min<std::size_t>(points.size(), 1u << 24)));
  for (const QeGePoint2d& p : points) polygon.nodes.push_back(allocateNode(nodes, p, -1));
}

// Sorts indices instead of the strokes, so that a stroke's two loop positions can follow it:
// strokes at u = 2 and u = 1 with positions 5, 6, 7, 8 come out as u = 1 and u = 2 with 7, 8, 5,
// 6. wrGridLines::build relies on this order to group strokes into lines. Missing positions become
// -1, which keeps two entries per stroke.
void sortGridStrokes(std::vector<wrSegment2d>& strokes, std::vector<std::int32_t>& positions, int direction) {
  std::vector<std::size_t> order(strokes.size());
  std::iota(order.begin(), order.end(), 0);
  auto along = [direction](const QeGePoint2d& p) { return direction == 0 ? p.x : p.y; };
  auto across = [direction](const QeGePoint2d& p) { return direction == 0 ? p.y : p.x; };
  auto lowerEnd = [&](const wrSegment2d& s) { return std::min(across(s.start), across(s.end)); };
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const double a = along(strokes[i].start), b = along(strokes[j].start);
    if (std::abs(a - b) > 1e-10) return a < b;
    return lowerEnd(strokes[i]) < lowerEnd(strokes[j]);
  });
  std::vector<wrSegment2d> sorted;
  std::vector<std::int32_t> sortedPositions;
  sorted.reserve(strokes.size());
  const QeGeTolerance same(1e-6, 1e-6);
  for (std::size_t i : order) {
    const wrSegment2d& s = strokes[i];
    if (s.start.distanceTo(s.end) <= 1e-6) continue;
    // Repeats are looked for just against the last stroke kept, in either direction, because the
    // sort by place and lower end brings them together.
    if (!sorted.empty()) {
      const wrSegment2d& last = sorted.back();
      if ((last.start.isEqualTo(s.start, same) && last.end.isEqualTo(s.end, same)) ||
          (last.start.isEqualTo(s.end, same) && last.end.isEqualTo(s.start, same)))
        continue;
    }
    sorted.push_back(s);
    sortedPositions.push_back(2 * i < positions.size() ? positions[2 * i] : -1);
    sortedPositions.push_back(2 * i + 1 < positions.size() ? positions[2 * i + 1] : -1);
  }
  strokes = std::move(sorted);
  positions = std::move(sortedPositions);
}

namespace {

// The strokes of one family over the boundary, with the boundary segments
// (numbered through the loops) each runs between.
void hatch(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
           QeGeHatchStrokes& family, int direction, std::vector<wrSegment2d>& strokes,
           std::vector<std::int32_t>& positions) {
  QeGeLineSeg2dArray out;
  QeGeHatchStrokeBoundsArray bounds;
  const QeGeTolerance tol(1e-10, 1e-10);
  // Direction 0 gives strokes of constant u, direction 1 strokes of constant v.
  if (direction == 0)
    qeGeHatchSweep(boundary, loopIndex, loopFlags, family, 0, false, out, tol, &bounds);
  else
    qeGeHatchSweepAlongY(boundary, loopIndex, loopFlags, family, 0, false, out, tol, &bounds);
  // Results are appended, so a second sweep for extra lines adds to the first. A stroke without
  // bounds gets -1 twice to keep the pairs aligned.
  for (std::size_t i = 0; i < out.size(); ++i) {
    strokes.push_back({out[i].startPoint(), out[i].endPoint()});
    positions.push_back(i < bounds.size() ? bounds[i].lower : -1);
    positions.push_back(i < bounds.size() ? bounds[i].upper : -1);
  }
}

} // namespace

namespace {

// The loops' sides as boundary segments of the hatch sweep, each with its
// loop; the loops' box.
struct LoopBoundary {
  // `segments` and `loopIndex` run in step, one entry per side, while `loopFlags` has one entry
  // per loop.
  QeGeLineSeg2dArray segments;
  QeGeIntArray loopIndex, loopFlags;
  // Starts inside out, so that the first node sets its four limits.
  wrParamBox box{wrHuge, wrHuge, -wrHuge, -wrHuge};
  bool anyCounterClockwise = false;
};

// Loops too short for a side still widen the box and take a flag, so loop numbers stay equal to
// their places in `loops`. With `oneNodeLoops` a single node yields one segment from the node to
// itself.
LoopBoundary boundaryOf(const std::vector<stPolygon>& loops, bool oneNodeLoops) {
  LoopBoundary b;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const std::vector<stNode*>& nodes = loops[k].nodes;
    b.loopFlags.append(1);
    b.anyCounterClockwise = b.anyCounterClockwise || (loops[k].kind & kPolygonCounterClockwise);
    for (const stNode* n : nodes) {
      b.box.uMin = std::min(b.box.uMin, n->uv.x), b.box.uMax = std::max(b.box.uMax, n->uv.x);
      b.box.vMin = std::min(b.box.vMin, n->uv.y), b.box.vMax = std::max(b.box.vMax, n->uv.y);
    }
    if (nodes.size() < 2 && !(oneNodeLoops && nodes.size() == 1)) continue;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      QeGeLineSeg2d segment;
      segment.set(nodes[i]->uv, nodes[(i + 1) % nodes.size()]->uv);
      b.segments.append(segment);
      b.loopIndex.append(int(k));
    }
  }
  return b;
}

// One more line through the middle of each loop that no line crosses, in
// the direction that needs fewer of them (u when as many). `crossed` tells
// whether a line of direction d lies in [lo, hi] near the middle m.
template <class Crossed>
void addExtraLines(const std::vector<stPolygon>& loops, const LoopBoundary& b, bool uWanted, bool vWanted,
                   Crossed crossed, std::vector<wrSegment2d> strokes[2], std::vector<std::int32_t> positions[2]) {
  // Candidates are gathered for both directions, but lines of just one direction are added at the
  // end.
  QeGeDoubleArray extra[2];
  for (const stPolygon& loop : loops) {
    if (loop.nodes.empty()) continue;
    double lo[2] = {wrHuge, wrHuge}, hi[2] = {-wrHuge, -wrHuge};
    for (const stNode* n : loop.nodes) {
      lo[0] = std::min(lo[0], n->uv.x), hi[0] = std::max(hi[0], n->uv.x);
      lo[1] = std::min(lo[1], n->uv.y), hi[1] = std::max(hi[1], n->uv.y);
    }
    for (int d : {1, 0}) {
      if (!(d == 0 ? uWanted : vWanted)) continue;
      const double m = 0.5 * (lo[d] + hi[d]);
      bool has = false;
      // An extra line already planned for an earlier loop serves this one too if it passes through
      // its range.
      for (double x : extra[d]) has = has || (x >= lo[d] && x <= hi[d]);
      if (!has && !crossed(d, lo[d], hi[d], m)) extra[d].append(m);
    }
  }
  if (extra[0].isEmpty() && extra[1].isEmpty()) return;
  // A direction without candidates is out of the running, not the cheaper one: none for u and one
  // for v takes v. Two for u against one for v also takes v.
  const int d = !extra[1].isEmpty() && (extra[0].isEmpty() || extra[1].size() < extra[0].size()) ? 1 : 0;
  QeGeDoubleArray values(extra[d]);
  std::sort(values.begin(), values.end());
  QeGeNonEqualStepHatchStrokes family(values[0], values);
  // Swept against the whole boundary, so an extra line may cross other loops as well. Its strokes
  // join those of the regular lines and are sorted with them in emitLines.
  hatch(b.segments, b.loopIndex, b.loopFlags, family, d, strokes[d], positions[d]);
}

// The order matters: sorting puts strokes and positions in line order, build makes edges in that
// order, and addGridEnds reads the edges back against the same positions. A direction without
// strokes leaves its lines untouched.
void emitLines(const std::vector<stPolygon>& loops, std::vector<wrSegment2d> strokes[2],
               std::vector<std::int32_t> positions[2], wrGridLines& uLines, wrGridLines& vLines,
               wrNodeCollapse& gridEnds) {
  wrGridLines* lines[2] = {&uLines, &vLines};
  for (int d : {0, 1}) {
    if (strokes[d].empty()) continue;
    sortGridStrokes(strokes[d], positions[d], d);
    lines[d]->build(strokes[d], d);
    gridEnds.addGridEnds(loops, lines[d]->lines, positions[d]);
  }
}

} // namespace

void wrSurfaceImpl::buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                                   wrNodeCollapse& gridEnds) {
  const LoopBoundary b = boundaryOf(loops, false);
  if (b.segments.isEmpty()) return;
  wrUvGrid grid;
  // A copy, since getGrid takes a pointer through which it may write, and `b` is const.
  wrParamBox box = b.box;
  getGrid(&box, grid, nullptr);
  std::vector<wrSegment2d> strokes[2];
  std::vector<std::int32_t> positions[2];
  const double base[2] = {grid.uOrigin, grid.vOrigin}, step[2] = {grid.du, grid.dv};
  bool wanted[2];
  for (int d : {0, 1}) {
    // A step that is nearly zero or not finite means no grid lines in that direction, and no extra
    // ones either.
    wanted[d] = std::abs(step[d]) > 1e-10 && std::isfinite(step[d]);
    if (!wanted[d]) continue;
    QeGeEqualStepHatchStrokes family(base[d], step[d]);
    hatch(b.segments, b.loopIndex, b.loopFlags, family, d, strokes[d], positions[d]);
  }
  if ((wanted[0] || wanted[1]) && b.anyCounterClockwise)
    addExtraLines(loops, b, wanted[0], wanted[1],
                  [&](int d, double lo, double hi, double m) {
                    const double line = base[d] - std::floor((base[d] - m) / step[d]) * step[d];
                    return line >= lo && line <= hi;
                  },
                  strokes, positions);
  emitLines(loops, strokes, positions, uLines, vLines, gridEnds);
}

void wrNurbSurface::buildGridLines(const std::vector<stPolygon>& loops, wrGridLines& uLines, wrGridLines& vLines,
                                   wrNodeCollapse& gridEnds) {
  const LoopBoundary b = boundaryOf(loops, true);
  if (b.segments.isEmpty()) return;
  // Lines at the merged knots and evenly within each knot span, short of
  // the loops' box ends.
  const int perSpan = std::max<int>(0, renderSettings().linesPerKnotSpan);
  QeGeDoubleArray values[2];
  for (int d : {0, 1}) {
    QeGeKnotVector knots(1e-9);
    d == 0 ? nurbs().getUKnots(knots) : nurbs().getVKnots(knots);
    QeGeDoubleArray merged;
    for (int i = 0; i < knots.length(); ++i) merged.append(knots[i]);
    mergeKnots(merged, meanKnotSpan(d));
    for (std::size_t i = 0; i < merged.size(); ++i) {
      values[d].append(merged[i]);
      if (i + 1 == merged.size()) break;
      // With knots at 0 and 1 and three lines per span the gap is 0.25, which adds 0.25, 0.5 and
      // 0.75. Zero lines per span leaves the knots alone.
      const double gap = (merged[i + 1] - merged[i]) / (perSpan + 1);
      for (int k = 1; k <= perSpan; ++k) values[d].append(merged[i] + k * gap);
    }
    const double lo = d == 0 ? b.box.uMin : b.box.vMin, hi = d == 0 ? b.box.uMax : b.box.vMax;
    // Values within 1e-4 of the box's ends go, so that no line runs along a loop side lying there.
    QeGeDoubleArray kept;
    for (double x : values[d])
      if (x > lo + 1e-4 && x < hi - 1e-4) kept.append(x);
    values[d] = kept;
  }
  std::vector<wrSegment2d> strokes[2];
  std::vector<std::int32_t> positions[2];
  for (int d : {0, 1}) {
    if (values[d].isEmpty()) continue;
    QeGeNonEqualStepHatchStrokes family(values[d][0], values[d]);
    hatch(b.segments, b.loopIndex, b.loopFlags, family, d, strokes[d], positions[d]);
  }
  if (b.anyCounterClockwise)
    addExtraLines(loops, b, true, true,
                  [&](int d, double lo, double hi, double m) {
                    // The gaps between these lines can differ, so the line nearest the middle is
                    // searched for instead of computed. With no lines left in a direction, loops
                    // count as uncrossed there.
                    if (values[d].isEmpty()) return false;
                    double nearest = values[d][0];
                    for (double x : values[d])
                      if (std::abs(x - m) < std::abs(nearest - m)) nearest = x;
                    return nearest >= lo && nearest <= hi;
                  },
                  strokes, positions);
  emitLines(loops, strokes, positions, uLines, vLines, gridEnds);
}

// ---- collapse of grid ends onto the loops

namespace {

// Twice the signed area of a, b, p: positive when p lies to the left on the way from a to b. For
// (0,0), (1,0), (0,1) it is 1.
double cross(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Takes the edge out of its end nodes but leaves the object itself in place, so holders of the
// pointer have to look at `deleted`.
void dropEdge(stEdge* e) {
  if (e->from) e->from->removeEdge(e);
  if (e->to) e->to->removeEdge(e);
  e->deleted = true;
}

// A node left without edges hands its partner edges to `heir` and goes.
void releaseIfBare(stNode* node, stNode* heir) {
  if (!node || node->dead || !node->edges.empty()) return;
  if (heir && heir != node) heir->absorbSeamLinks(node);
  releaseNode(node);
}

} // namespace

// Moving s onto t sweeps the triangle t, s, o, where o is the far end of the first edge of s. A
// loop node inside it would end up on the other side of the moved edge, so such a target is
// refused; a node on the triangle's rim counts as inside. The nearer end of the loop edge is tried
// first. Both refused, or no loop edge, gives null.
stNode* wrNodeCollapse::chooseTarget(std::size_t k, const std::vector<stPolygon>& loops) const {
  stNode* s = nodes[k];
  stEdge* along = edges[k];
  if (!along) return nullptr;
  stNode* candidates[2] = {along->from, along->to};
  if (candidates[1]->uv.distanceTo(s->uv) < candidates[0]->uv.distanceTo(s->uv)) std::swap(candidates[0], candidates[1]);
  // Without an edge o is s itself and the triangle shrinks to a line, so just loop nodes in line
  // with t and s can refuse the target.
  stNode* o = s->edges.empty() ? s : s->edges.front()->otherNode(s);
  for (stNode* t : candidates) {
    const stNode* a = s;
    const stNode* b = o;
    // Turned counter-clockwise, so that three non-negative cross products mean inside.
    if (cross(t->uv, a->uv, b->uv) < 0.0) std::swap(a, b);
    bool refused = false;
    for (const stPolygon& loop : loops) {
      if (loop.nodes.size() <= 2 || refused) continue;
      for (std::size_t i = 1; i < loop.nodes.size() && !refused; ++i) {
        const stNode* n = loop.nodes[i];
        if (n == t || n == s || n == o) continue;
        refused = cross(t->uv, a->uv, n->uv) >= 0.0 && cross(a->uv, b->uv, n->uv) >= 0.0 &&
                  cross(b->uv, t->uv, n->uv) >= 0.0;
      }
    }
    if (!refused) return t;
  }
  return nullptr;
}

// Empties a listed node edge by edge onto its target, then releases it. An edge that arrives at
// the target may repeat or overlap one already there, and is then dropped or shortened.
void wrNodeCollapse::collapse(const std::vector<stPolygon>& loops) {
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    stNode* s = nodes[k];
    // An earlier collapse may have released this node already.
    if (!s || s->dead) continue;
    stNode* t = chooseTarget(k, loops);
    // Neither end can take the node, so its first edge is given up together with the node, and
    // with the far end too if nothing else holds that.
    if (!t) {
      if (!s->edges.empty()) {
        stEdge* e = s->edges.front();
        stNode* a = e->from;
        stNode* b = e->to;
        dropEdge(e);
        releaseIfBare(a == s ? nullptr : a, nullptr);
        releaseIfBare(b == s ? nullptr : b, nullptr);
      }
      releaseNode(s);
      continue;
    }
    // Each pass removes one edge from s: the loop ends.
    while (!s->edges.empty()) {
      stEdge* e = s->edges.front();
      // Moved, this edge would run from t to t.
      if (e->touches(t)) {
        dropEdge(e);
        continue;
      }
      stNode* o = e->otherNode(s);
      // The far end is another node but does not count as distinct from t, so the moved edge would
      // join nothing.
      if (!stNodesDistinct(o, t)) {
        o->removeEdge(e);
        s->removeEdge(e);
        e->deleted = true;
        if (o->edges.empty()) {
          s->absorbSeamLinks(o);
          releaseNode(o);
        }
        continue;
      }
      stNode* b = o;
      e->replaceNode(s, t);
      s->removeEdge(e);
      stEdge* existing = nullptr;
      // t already leads to b, and a second edge would double it. `e` is not yet listed at t, so
      // taking it out of b is enough.
      if (t->findEdgeTo(b, existing)) {
        b->removeEdge(e);
        e->deleted = true;
        continue;
      }
      stNode* at = t;
      stEdge* parallel = at->insertEdgeUnlessParallel(e);
      // An edge already leaves `at` in the same direction, so the two would overlap. `e` then
      // starts from that edge's far end instead: beside an edge from (0,0) to (1,0), one from
      // (0,0) to (3,0) becomes (1,0) to (3,0). This goes on until a direction is free or `e` turns
      // out superfluous.
      while (parallel) {
        stNode* a = parallel->otherNode(at);
        // Both edges lead to the same place, so `e` adds nothing.
        if (!stNodesDistinct(a, b)) {
          b->removeEdge(e);
          releaseIfBare(b, a);
          at->removeEdge(e);
          releaseIfBare(at, nullptr);
          e->deleted = true;
          break;
        }
        e->replaceNode(at, a);
        at->removeEdge(e);
        at = a;
        if (a->findEdgeTo(b, existing) && existing != e) {
          b->removeEdge(e);
          a->removeEdge(e);
          e->deleted = true;
          break;
        }
        stEdge* again = a->insertEdgeUnlessParallel(e);
        // Meeting the same edge again means that b lies along it: beside an edge from (0,0) to
        // (3,0), one to (1,0) was moved to start at (3,0) and runs back over it. The existing edge
        // covers `e`, which goes.
        if (again == parallel) {
          stNode* from = e->from;
          stNode* to = e->to;
          dropEdge(e);
          releaseIfBare(from, to);
          releaseIfBare(to, from);
          break;
        }
        parallel = again;
      }
      // An edge that came to rest is listed at its other end too; its
      // angle there changed with the move.
      if (!e->deleted) {
        b->removeEdge(e);
        b->insertEdge(e);
      }
    }
    releaseNode(s);
  }
}
