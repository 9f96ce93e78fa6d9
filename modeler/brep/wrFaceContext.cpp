// A face's trimming loops prepared for meshing in its parameter plane.
#include "modeler/brep/wrFaceContext.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeInterval.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/stLoopCleanUp.h"
#include "modeler/brep/wrEdgeSampler.h"
#include "modeler/brep/wrSeamCrossings.h"

namespace {

// Builds a face's trimming loops from the sampled edges and brings them to closed, oriented
// polygons whose nodes are joined by graph edges. prepare fixes the order: loops are read, cleaned
// while their closing node is set aside, closed explicitly, oriented, given edges, and only then
// merged where nodes coincide; closed surfaces are also cut and linked along their seams in
// between. appendPoints and closeLoop pass joinedCount and the two NURBS flags to each other, so a
// loop must be closed before the next one is begun. Most steps work on the shared `loops` in
// place.
const QeGeTolerance kSame3d(1e-10, 1e-10);

bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

} // namespace

// Sums the cross products of successive nodes: positive for a counter-clockwise polygon, negative
// for a clockwise one. The unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2. A
// polygon without nodes throws.
double stDoubledArea(const stPolygon& polygon) {
  const std::size_t n = polygon.nodes.size();
  if (n == 0) throw QeError(eQeInvalidIndex);
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const QeGePoint2d& a = polygon.nodes[i]->uv;
    const QeGePoint2d& b = polygon.nodes[i + 1]->uv;
    twice += a.x * b.y - b.x * a.y;
  }
  const QeGePoint2d& last = polygon.nodes.back()->uv;
  const QeGePoint2d& first = polygon.nodes.front()->uv;
  if (!last.isEqualTo(first)) twice += last.x * first.y - first.x * last.y;
  return twice;
}

// The reference is good only until `loops` grows or loses an element.
stPolygon& wrFaceContext::newLoop(bool clearFlags) {
  if (clearFlags) firstEdgeNurbs = lastEdgeNurbs = false;
  return loops.emplace_back();
}

stPolygon& wrFaceContext::lastLoop() {
  if (loops.empty()) throw QeError(eQeInvalidIndex);
  return loops.back();
}

void wrFaceContext::removeLoop(std::size_t index) {
  if (index >= loops.size()) throw QeError(eQeInvalidIndex);
  loops.erase(loops.begin() + std::ptrdiff_t(index));
}

// A closing node that repeats the first is counted again, so a closed triangle gives 4.
std::int32_t wrFaceContext::nodeTotal() const {
  std::size_t n = 0;
  for (const stPolygon& loop : loops) n += loop.nodes.size();
  return std::int32_t(n);
}

// Loops of 4 and 3 nodes give 7 and 9; an empty loop adds to neither number.
std::pair<std::int32_t, std::int32_t> wrFaceContext::segmentAndNodeCounts() const {
  const std::int32_t nodes = nodeTotal();
  const auto filled = std::count_if(loops.begin(), loops.end(), [](const stPolygon& p) { return !p.nodes.empty(); });
  return {nodes, nodes + std::int32_t(filled)};
}

bool wrFaceContext::allClear() const {
  return std::none_of(loops.begin(), loops.end(),
                      [](const stPolygon& p) { return p.deleted || p.split || (p.kind & kPolygonClockwise); });
}

bool wrFaceContext::hasCounterClockwise() const {
  return std::any_of(loops.begin(), loops.end(), [](const stPolygon& p) { return p.kind & kPolygonCounterClockwise; });
}

stEdge* wrFaceContext::boundaryEdge(std::int32_t k) const { return stLoopEdgeAt(loops, k); }

void wrFaceContext::flipOrientation() {
  // Only the two low bits change: 1 and 2 trade places, 0 becomes 1 and 3 becomes 2. A kind of 5
  // turns into 6, its higher bit kept. The order of the nodes is not touched.
  static const std::int32_t map[4] = {1, 2, 1, 2};
  for (stPolygon& loop : loops) loop.kind = (loop.kind & ~3) | map[loop.kind & 3];
}

const wrParamBox& wrFaceContext::parameterBox() {
  // Four -wrHuge values mean not yet measured. Once set, the box is kept even if the loops change;
  // in prepare it is first asked for by cleanUpOnClosedSurface, so it measures the loops as they
  // were read.
  if (box.uMin == -wrHuge && box.vMin == -wrHuge && box.uMax == -wrHuge && box.vMax == -wrHuge) faceBox(loops, box);
  return box;
}

double wrFaceContext::areaTolerance() {
  const wrParamBox& b = parameterBox();
  const double du = b.uMax - b.uMin, dv = b.vMax - b.vMin;
  const double r = 0.001 * std::sqrt(du * du + dv * dv);
  // The cap takes over from a diagonal of about 0.316: a unit box would give 2e-6 and gets 1e-7.
  return std::min(r * r, 1e-7);
}

bool wrFaceContext::isCollapsedSide(const QeGePoint2d& p, const QeGePoint2d& q, double t) const {
  if (!surface->isSingular(15)) return false;
  // Two equal points span no side, even when they lie on a collapsed bound.
  if (p.isEqualTo(q, QeGeTolerance(t, t))) return false;
  QeGeInterval u, v;
  surface->envelope(u, v);
  // Both points must share the coordinate that is fixed on the collapsed bound. On a sphere with a
  // pole at the upper v, (0, vMax) and (3, vMax) are one point in space but a real side in the
  // plane.
  if (std::abs(p.x - q.x) <= t &&
      ((surface->isSingular(kUMinSingular) && near(p.x, u.lowerBound(), t)) ||
       (surface->isSingular(kUMaxSingular) && near(p.x, u.upperBound(), t))))
    return true;
  return std::abs(p.y - q.y) <= t && ((surface->isSingular(kVMinSingular) && near(p.y, v.lowerBound(), t)) ||
                                      (surface->isSingular(kVMaxSingular) && near(p.y, v.upperBound(), t)));
}

bool wrFaceContext::isCollapsedLoopSide(std::size_t i, std::size_t j, double tol) {
  const stPolygon& loop = lastLoop();
  if (i >= loop.nodes.size() || j >= loop.nodes.size()) throw QeError(eQeInvalidIndex);
  return isCollapsedSide(loop.nodes[i]->uv, loop.nodes[j]->uv, tol);
}

// Successive edges share a vertex, so the first new point normally repeats the loop's last node
// and is dropped. The exceptions are a side collapsed to a point, where both are kept, and the
// cases below.
void wrFaceContext::appendPoints(const QeGePoint2dArray& points, const std::vector<std::int32_t>* indices, bool nurbs) {
  stPolygon& loop = lastLoop();
  std::size_t from = 0;
  auto indexAt = [&](std::size_t k) { return indices && k < indices->size() ? (*indices)[k] : -1; };
  if (joinedCount > 0 && !loop.nodes.empty() && !points.isEmpty()) {
    stNode* P = loop.nodes.back();
    const QeGePoint2d& Q = points[0];
    if (!isCollapsedSide(P->uv, Q, 1e-8)) {
      from = 1;
      // Where a NURBS edge meets another kind, the other edge's end point wins: here the existing
      // node moves to Q and takes its vertex index; in the opposite order it stays as it is.
      if (!nurbs && lastEdgeNurbs) {
        P->uv = Q;
        P->vertexIndex = indexAt(0);
      } else if (nurbs == lastEdgeNurbs && !Q.isEqualTo(P->uv)) {
        // Same kind of edge but another parameter point: Q gets its own node only if coincidesWith
        // accepts it against the last one, otherwise the node goes back to the pool. `from` stays
        // 1 either way.
        stNode* n = allocateNode(*nodePool, Q, indexAt(0));
        if (P->coincidesWith(*n, surface->geSurface(), *vertices, kSame3d))
          loop.nodes.push_back(n);
        else
          releaseNode(n);
      }
    }
  }
  if (joinedCount == 0) firstEdgeNurbs = nurbs;
  nodePool->setNextChunkSize(std::int32_t(points.size()));
  for (std::size_t k = from; k < points.size(); ++k) loop.nodes.push_back(allocateNode(*nodePool, points[k], indexAt(k)));
  lastEdgeNurbs = nurbs;
  // Above 0 this tells the next call that there is a node to join to; an empty polyline on an
  // empty loop leaves it 0.
  joinedCount = std::int32_t(loop.nodes.size());
}

void wrFaceContext::closeLoop() {
  stPolygon& loop = lastLoop();
  if (loop.nodes.size() > 2) {
    stNode* F = loop.nodes.front();
    stNode* L = loop.nodes.back();
    // The first node is appended once more, so the last one survives as a corner and the collapsed
    // side stays in the polygon.
    if (isCollapsedLoopSide(loop.nodes.size() - 1, 0, 1e-8)) {
      if (!F->uv.isEqualTo(L->uv)) loop.nodes.push_back(F);
    } else {
      // As in appendPoints, the end of the edge that is not NURBS is kept, and one node then
      // serves as both front and back.
      if (lastEdgeNurbs && !firstEdgeNurbs)
        loop.nodes.back() = F;
      else if (firstEdgeNurbs && !lastEdgeNurbs)
        loop.nodes.front() = L;
      if (!loop.nodes.front()->uv.isEqualTo(loop.nodes.back()->uv)) loop.nodes.back() = loop.nodes.front();
    }
  }
  joinedCount = 0;
  // buildLoops sets both flags to false again after its newLoop.
  firstEdgeNurbs = lastEdgeNurbs = true;
}

void wrFaceContext::closeLoopsExplicitly() {
  for (stPolygon& loop : loops) {
    if (loop.nodes.empty()) throw QeError(eQeInvalidIndex);
    // Afterwards front and back are the same node, not just equal points: four separate corners
    // become five entries. An empty loop throws.
    if (loop.nodes.front()->uv.isEqualTo(loop.nodes.back()->uv))
      loop.nodes.back() = loop.nodes.front();
    else
      loop.nodes.push_back(loop.nodes.front());
  }
}

bool wrFaceContext::removeDegenerateLoops() {
  const double tol = areaTolerance();
  // Runs backwards so that erasing does not shift loops still to be visited. The negated test also
  // removes a loop whose area is NaN.
  for (std::size_t k = loops.size(); k-- > 0;) {
    const stPolygon& loop = loops[k];
    if (!(loop.nodes.size() > 2 && std::abs(stDoubledArea(loop)) > tol)) loops.erase(loops.begin() + std::ptrdiff_t(k));
  }
  return loops.empty();
}

void wrFaceContext::addLoopEdges() {
  if (!edgePool) return;
  edgePool->setNextChunkSize(std::int32_t(loops.size()) + nodeTotal());
  for (stPolygon& loop : loops) {
    const std::int32_t side = (loop.kind & kPolygonSideTagFalse) ? 0 : 1;
    const std::size_t n = loop.nodes.size();
    // More than two nodes include the side from last to first, while two nodes give one edge: n =
    // 4 makes 4 passes, n = 2 makes 1. In an explicitly closed loop the last pass meets the same
    // node twice and creates nothing.
    for (std::size_t i = 0; i + 1 < n + (n > 2 ? 1 : 0); ++i) {
      stNode* a = loop.nodes[i];
      stNode* b = loop.nodes[(i + 1) % n];
      stEdge* e = nullptr;
      // Nodes already joined keep their edge, which only takes this loop's tag, so no second edge
      // is laid between them.
      if (a->findEdgeTo(b, e)) {
        e->tag = side;
      } else if (a != b && stNodesDistinct(a, b)) {
        allocateEdge(*edgePool, a, b, side)->link(a, b, side);
      }
    }
  }
}

// Compares each node s with its successor t and folds t into s when they are not distinct. i does
// not advance after a removal, so s is also tested against its new successor.
void wrFaceContext::mergeCoincidentNodes() {
  for (stPolygon& loop : loops) {
    std::size_t i = 0;
    while (i < loop.nodes.size()) {
      const std::size_t n = loop.nodes.size();
      const std::size_t j = (i + 1) % n;
      stNode* s = loop.nodes[i];
      stNode* t = loop.nodes[j];
      if (n == 1) break;
      // This drops the closing repeat: A, B, C, A becomes B, C, A, and from here the loop closes
      // implicitly.
      if (t == s) {
        loop.nodes.erase(loop.nodes.begin() + std::ptrdiff_t(j));
        // When j has wrapped round to 0, erasing the front moves s down by one; with n = 4 and i =
        // 3 it is then at index 2.
        if (j < i) --i;
        continue;
      }
      if (stNodesDistinct(s, t)) {
        ++i;
        continue;
      }
      loop.nodes.erase(loop.nodes.begin() + std::ptrdiff_t(j));
      if (j < i) --i;
      stEdge* st = nullptr;
      // The edge between the two would run from s to itself, so it leaves both lists and is marked
      // deleted.
      if (s->findEdgeTo(t, st)) {
        s->removeEdge(st);
        t->removeEdge(st);
        st->deleted = true;
      }
      // Walks a copy, so changes to the edge lists inside the loop cannot upset the iteration.
      for (stEdge* e : std::vector<stEdge*>(t->edges)) {
        stNode* f = e->otherNode(t);
        // s already reaches f, and moving e over would double that edge.
        if (s->hasEdgeTo(f)) {
          f->removeEdge(e);
          e->deleted = true;
          continue;
        }
        // e leaves f's list before its end is replaced and returns afterwards, so insertEdge sees
        // the final ends.
        f->removeEdge(e);
        e->replaceNode(t, s);
        s->insertEdge(e);
        f->insertEdge(e);
      }
      s->absorbSeamLinks(t);
      t->edges.clear();
      t->markDead();
    }
  }
}

void wrFaceContext::markBoundarySides() {
  for (stPolygon& loop : loops) {
    const std::size_t n = loop.nodes.size();
    if (n < 2) continue;
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k)
      if (loop.nodes[k]->edgeCount() > 2) {
        at = k;
        break;
      }
    stNode* node = loop.nodes[at];
    stEdge* in = nullptr;
    stEdge* out = nullptr;
    node->findEdgeTo(loop.nodes[(at + n - 1) % n], in);
    node->findEdgeTo(loop.nodes[(at + 1) % n], out);
    // The order of the edges around this one node decides the direction for the whole loop; a
    // missing edge counts as not forward.
    const bool forward = in && out && node->edgeBefore(in) == out;
    for (std::size_t k = 0; k < n; ++k) {
      stNode* a = loop.nodes[k];
      stNode* b = loop.nodes[(k + 1) % n];
      if (a == b) continue;
      stEdge* e = nullptr;
      if (!a->findEdgeTo(b, e)) continue;
      if (forward)
        e->setDirectionFlag(a, b, true);
      else
        e->setDirectionFlag(b, a, true);
    }
  }
}

void wrFaceContext::cleanUpOnClosedSurface(bool reversed) {
  if (loops.empty()) return;
  wrSurfaceSummary summary;
  fillSurfaceSummary(summary, *surface);
  const double tol = areaTolerance();
  const wrParamBox& b = parameterBox();
  // Nodes are merged at a hundred-thousandth of the shorter box side: a box of 1 by 2 gives 1e-5.
  const double step = std::min((b.vMax - b.vMin) / 100000, (b.uMax - b.uMin) / 100000);
  for (std::size_t e = loops.size(); e-- > 0;) {
    stPolygon& loop = loops[e];
    if (loop.nodes.size() < 3) {
      loops.erase(loops.begin() + std::ptrdiff_t(e));
      continue;
    }
    const bool wasClosed = loop.nodes.back() == loop.nodes.front();
    // The closing repeat is taken off while the nodes are moved, collapsed and merged, and put
    // back at the end from whatever node is then first.
    if (wasClosed) loop.nodes.pop_back();
    fitToDomain(loop, summary, 1e-6);
    // A loop that only runs along a side collapsed to a point (the apex of
    // a cone, a pole) bounds nothing: the side itself is reached through
    // the corners when the face is closed along the seams.
    if ((summary.closedInU || summary.closedInV) &&
        std::all_of(loop.nodes.begin(), loop.nodes.end(), [&](const stNode* n) {
          const int c = classifySeamPoint(summary, n->uv, 1e-6);
          return c == 2 || c == 3;
        })) {
      loops.erase(loops.begin() + std::ptrdiff_t(e));
      continue;
    }
    const bool closed = summary.closedInU || summary.closedInV;
    if (closed) {
      if (summary.uMinSingular) collapseSingularRuns(loop, summary.uLower, 0, *nodePool);
      if (summary.uMaxSingular) collapseSingularRuns(loop, summary.uUpper, 0, *nodePool);
      if (summary.vMinSingular) collapseSingularRuns(loop, summary.vLower, 1, *nodePool);
      if (summary.vMaxSingular) collapseSingularRuns(loop, summary.vUpper, 1, *nodePool);
      fixSingularCorners(loop, summary, reversed, 1e-6);
    }
    unwrapAndClassify(loop, summary, reversed, 1e-6, tol);
    if (closed) {
      fitToDomain(loop, summary, 1e-6);
      settleSeamNodes(loop, summary, 1e-4);
    }
    stMergeCloseNodes(loop, step);
    if (summary.closedInU && summary.closedInV) insertCornerNodes(loop, summary, *nodePool);
    if (!loop.nodes.empty() && wasClosed) loop.nodes.push_back(loop.nodes.front());
    // A loop emptied by the merging has to go, because closeLoopsExplicitly throws on one.
    if (loop.nodes.empty()) loops.erase(loops.begin() + std::ptrdiff_t(e));
  }
}

void wrFaceContext::moveOntoNearSeam(QeGePoint2dArray& points, const QeGePoint2d& last) const {
  // Both coedges of an edge along a seam are mapped onto the same bound;
  // the loop reaches the edge on one of the two, and that one is its.
  wrSurfaceSummary s;
  fillSurfaceSummary(s, *surface);
  const bool closed[2] = {s.closedInU, s.closedInV};
  const double lower[2] = {s.uLower, s.vLower}, upper[2] = {s.uUpper, s.vUpper};
  const double jump[2] = {surface->uSeamJump(), surface->vSeamJump()};
  for (int c : {0, 1}) {
    if (!closed[c] || points.isEmpty()) continue;
    auto at = [c](const QeGePoint2d& p) { return c == 0 ? p.x : p.y; };
    const double first = at(points[0]);
    const bool onLower = near(first, lower[c], 1e-9), onUpper = near(first, upper[c], 1e-9);
    // Only a jump from the loop's last point wider than the seam jump shows that the polyline is
    // on the wrong bound. With u from 0 to 6.28, a loop ending at 6.2 and an edge at u = 0, the
    // gap of 6.2 moves the edge to 6.28 if it exceeds the jump.
    if ((!onLower && !onUpper) || !(std::abs(at(last) - first) > jump[c])) continue;
    // A polyline that only starts on the bound and then leaves it crosses the face and stays where
    // it is.
    if (!std::all_of(points.begin(), points.end(), [&](const QeGePoint2d& p) { return near(at(p), first, 1e-9); }))
      continue;
    for (QeGePoint2d& p : points) (c == 0 ? p.x : p.y) = onLower ? upper[c] : lower[c];
  }
}

bool wrFaceContext::buildLoops(const QeBrFace& face, const wrEdgeSampler& sampler) {
  QeBrFaceLoopTraverser walk;
  if (walk.setFace(face) != 0) return true;
  for (; !walk.done(); walk.next()) {
    const QeBrLoop loop = walk.getLoop();
    QeBrLoopEdgeTraverser along;
    const int status = along.setLoop(loop);
    newLoop();
    firstEdgeNurbs = lastEdgeNurbs = false;
    // Such a loop has no edges to walk, so its points come from the sampler's vertex-loop record.
    if (status == eQeBrNoGeometry) {
      const stVertexLoop* record = sampler.findVertexLoop(loop);
      if (!record || record->uses.empty()) return false;
      const stVertexLoopUse& use = record->uses.front();
      if (!use.uv.isEmpty() && use.uv.size() == record->vertexIndices.size())
        appendPoints(use.uv, &record->vertexIndices, false);
      closeLoop();
      continue;
    }
    if (status != 0) return false;
    for (; !along.done(); along.next()) {
      std::int32_t index = 0;
      if (!sampler.findEdge(along.getEdge(), index)) return false;
      const stEdgeSamples& record = sampler.edges[std::size_t(index)];
      const stEdgeUse* use = nullptr;
      // One edge record serves several coedges, and a seam edge can appear twice in the same face,
      // so the use is chosen by coedge and not by edge.
      for (const stEdgeUse& u : record.uses)
        if (u.coedge.isEqualTo(along)) use = &u;
      if (!use) return false;
      // An edge without mapped points, or with a count that does not match its vertex indices, is
      // passed over and does not fail the face.
      if (use->uv.isEmpty() || use->uv.size() != record.vertexIndices.size()) continue;
      QeGePoint2dArray uv(use->uv);
      std::vector<std::int32_t> indices(record.vertexIndices);
      // The copies are turned, not the record, which other coedges read too; points and indices
      // turn together to stay paired.
      if (along.getEdge().isForward() != along.isCoedgeForward()) {
        std::reverse(uv.begin(), uv.end());
        std::reverse(indices.begin(), indices.end());
      }
      // Done before joining, so appendPoints compares the loop's last node with the right side of
      // the seam.
      if (!loops.back().nodes.empty()) moveOntoNearSeam(uv, loops.back().nodes.back()->uv);
      appendPoints(uv, &indices, record.isNurbs);
    }
    closeLoop();
  }
  return true;
}

bool wrFaceContext::prepare(const QeBrFace& face, const wrEdgeSampler& sampler) {
  const bool reversed = needsNormalFlip(*surface);
  if (!buildLoops(face, sampler)) return false;
  cleanUpOnClosedSurface(reversed);
  closeLoopsExplicitly();
  const QeGeSurface& g = surface->geSurface();
  const bool planar = g.type() == QeGe::kPlane;
  const QeGeTolerance closedTol;
  if (g.isClosedInU(closedTol) || g.isClosedInV(closedTol)) {
    // edgePool is dereferenced here and must be set for a closed surface, although addLoopEdges
    // accepts null.
    wrSeamCrossings crossings(*surface, *vertices, *edgePool, *nodePool);
    crossings.collectLoopCrossings(loops);
    if (planar) {
      loopsFlipped = orientPlanarLoops(*this);
    } else if (reversed) {
      // The crossings were collected before the flip, so their directions are turned together with
      // the loops' kinds.
      crossings.flipDirections();
      flipOrientation();
    }
    crossings.sortAll();
    if (!crossings.closeAlongSeams(loops, true)) return false;
    crossings.sortAll();
    addLoopEdges();
    if (!crossings.linkPieces(loops, true)) return false;
    // Comes after the edges exist, since merging moves them from one node to the other; loops that
    // lost their area by it are removed next.
    mergeCoincidentNodes();
    removeDegenerateLoops();
  } else {
    if (removeDegenerateLoops()) return true;
    if (planar)
      loopsFlipped = orientPlanarLoops(*this);
    else if (reversed)
      flipOrientation();
    addLoopEdges();
    mergeCoincidentNodes();
    removeDegenerateLoops();
  }
  return !loops.empty();
}

// Takes the loop with the largest parameter box as the outer one: 10 by 10 beats a hole of 2 by 2.
// All loops flip together, so holes stay opposite to it.
bool orientPlanarLoops(wrFaceContext& context) {
  const stPolygon* outer = nullptr;
  // Starting below zero lets a box without area still count as the outer loop; of equal boxes the
  // first is kept.
  double largest = -1.0;
  for (const stPolygon& loop : context.loops) {
    wrParamBox b;
    if (!parameterBox(loop, b)) continue;
    const double area = (b.vMax - b.vMin) * (b.uMax - b.uMin);
    if (area > largest) {
      largest = area;
      outer = &loop;
    }
  }
  if (!outer || (outer->kind & kPolygonClockwise)) return false;
  context.flipOrientation();
  return true;
}
