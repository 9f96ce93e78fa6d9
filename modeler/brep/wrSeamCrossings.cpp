// Crossings of loop pieces with the sides of the parameter rectangle.
#include "modeler/brep/wrSeamCrossings.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeInterval.h"
#include "kernel/QeError.h"
#include "modeler/brep/wrFaceLoops.h"
#include "modeler/brep/wrSurface.h"

// Cuts face loops where they jump across a closed parameter direction and joins the pieces into
// closed polygons along the sides of the parameter rectangle. collectLoopCrossings must run first:
// it inserts the cut ends and records them both on the four sides and in crossingIds.
// closeAlongSeams then adds corner crossings where the face reaches a corner, and linkPieces walks
// alternately with followLoop and followSide until it is back at its start. These steps are tied
// together by the crossing id, which encodes its side and survives sorting, and by crossingIds
// staying parallel to the loops and their nodes.
bool crossingBefore(const stCrossing& a, const stCrossing& b) {
  if (a.t < b.t - 1e-10) return true;
  if (std::abs(a.t - b.t) <= 1e-10) return a.dir == 1 && b.dir == -1;
  return false;
}

std::int32_t wrSideCrossings::add(double t, std::int32_t dir, std::int32_t piece, std::int32_t link, stNode* node) {
  stCrossing c;
  c.t = t;
  c.dir = dir;
  c.piece = piece;
  c.link = link;
  // The id carries the side: kUMax hands out 2000, 2001 and so on, and followSide gets side 1 back
  // from 2001 / 1000 - 1. It is not an index, because sorting moves the crossings.
  c.id = idBase + added++;
  c.node = node;
  crossings.push_back(c);
  return c.id;
}

// Only the signs change, not the order, so level crossings may stand in the wrong order until the
// next sortAndAlternate.
void wrSideCrossings::flipFrom(std::size_t index) {
  for (std::size_t i = index; i < crossings.size(); ++i) crossings[i].dir = -crossings[i].dir;
}

stCrossing& wrSideCrossings::last() {
  if (crossings.empty()) throw QeError(eQeInvalidIndex);
  return crossings.back();
}

stCrossing* wrSideCrossings::firstUnused() {
  // Corner crossings carry piece -1 and are passed over, as there is no loop piece to start a walk
  // on. The pointer goes into the vector, so adding or sorting crossings makes it stale.
  for (stCrossing& c : crossings)
    if (!c.used && c.piece != -1) return &c;
  return nullptr;
}

// Reads the neighbours in the vector, so the side must be sorted. With directions +1, -1, +1, -1
// the partners are 0 with 1 and 2 with 3, from whichever end the question comes.
stCrossing* wrSideCrossings::pairedCrossing(std::int32_t id) {
  auto at = std::find_if(crossings.begin(), crossings.end(), [id](const stCrossing& c) { return c.id == id; });
  if (at == crossings.end()) return nullptr;
  // The mark stays even when no partner is found below.
  at->used = true;
  if (at->dir != -1) {
    auto next = at + 1;
    return next != crossings.end() && next->dir == -1 ? &*next : nullptr;
  }
  return at != crossings.begin() && (at - 1)->dir == 1 ? &*(at - 1) : nullptr;
}

void wrSideCrossings::sortAndAlternate() {
  // The crossing order is no strict weak order where crossings chain within
  // 1e-10 of each other, which a library sort may not be handed. Sort by
  // position, then let each entering crossing move back past the leaving
  // ones it is level with: the crossing order wherever it is consistent.
  std::sort(crossings.begin(), crossings.end(), [](const stCrossing& a, const stCrossing& b) {
    // A NaN compares false with everything and would break the sort's ordering, so it is placed as
    // if at infinity, at the end of the side.
    const double at = std::isnan(a.t) ? HUGE_VAL : a.t, bt = std::isnan(b.t) ? HUGE_VAL : b.t;
    return at < bt || (at == bt && a.dir == 1 && b.dir == -1);
  });
  for (std::size_t i = 1; i < crossings.size(); ++i)
    for (std::size_t j = i; j > 0 && crossingBefore(crossings[j], crossings[j - 1]); --j)
      std::swap(crossings[j], crossings[j - 1]);
  // A crossing out of turn is rewritten only together with a level neighbour. Directions +1 at 0,
  // +1 and -1 at 0.5, -1 at 1 become +1, -1, +1, -1: the second is out of turn, so the level pair
  // swaps signs. A lone one keeps its sign, which lets firstIsEntering and lastIsLeaving report a
  // side that does not pair up.
  std::int32_t expected = 1;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    stCrossing& c = crossings[i];
    if (c.dir == expected) {
      expected = -expected;
      continue;
    }
    if (i + 1 < crossings.size() && std::abs(crossings[i + 1].t - c.t) <= 1e-10) {
      c.dir = expected;
      crossings[i + 1].dir = -expected;
    }
  }
}

// Sorts as a side effect, so pointers and references to crossings taken before the call may
// afterwards show a different crossing. An empty side answers false, which is why isConsistent
// tests for emptiness first.
bool wrSideCrossings::firstIsEntering() {
  sortAndAlternate();
  return !crossings.empty() && crossings.front().dir == 1;
}

bool wrSideCrossings::lastIsLeaving() {
  sortAndAlternate();
  return !crossings.empty() && crossings.back().dir == -1;
}

wrSeamCrossings::wrSeamCrossings(wrSurface& s, QeGePoint3dArray& vertexArray, stEdgePool& edges, stNodePool& nodes)
    : edgePool(edges), nodePool(nodes), surface(s), vSeamJump(s.vSeamJump()), uSeamJump(s.uSeamJump()),
      vertices(vertexArray) {
  QeGeInterval u, v;
  s.envelope(u, v);
  // A direction without both bounds leaves its two sides inactive with value 0, and flipDirections
  // passes them over.
  if (v.isBounded()) {
    sides[kVMax].activate(v.upperBound());
    sides[kVMin].activate(v.lowerBound());
  }
  if (u.isBounded()) {
    sides[kUMax].activate(u.upperBound());
    sides[kUMin].activate(u.lowerBound());
  }
}

void wrSeamCrossings::flipDirections() {
  for (wrSideCrossings& side : sides)
    if (side.isActive()) side.flipFrom(0);
}

void wrSeamCrossings::sortAll() {
  for (Side s : {kUMax, kUMin, kVMax, kVMin}) sides[s].sortAndAlternate();
}

bool wrSeamCrossings::isConsistent(bool closedU, bool closedV) {
  // With one closed direction each of its two sides must pair up by itself: it begins with an
  // entering crossing and ends with a leaving one. An empty side passes.
  auto bothEnds = [](wrSideCrossings& side) { return side.isEmpty() || (side.firstIsEntering() && side.lastIsLeaving()); };
  // With both directions closed, opposite sides are the same curve on the surface, so it is enough
  // that their ends look alike. That works because splitLoop gives both ends of a cut the same
  // direction sign.
  auto alike = [](wrSideCrossings& a, wrSideCrossings& b) {
    if (a.isEmpty() || b.isEmpty()) return true;
    return a.firstIsEntering() == b.firstIsEntering() && a.lastIsLeaving() == b.lastIsLeaving();
  };
  if (closedU && !closedV) return bothEnds(sides[kUMax]) && bothEnds(sides[kUMin]);
  if (closedV && !closedU) return bothEnds(sides[kVMax]) && bothEnds(sides[kVMin]);
  if (closedU && closedV) return alike(sides[kUMax], sides[kUMin]) && alike(sides[kVMax], sides[kVMin]);
  return true;
}

// ---- loops cut at the seams and closed along the sides

namespace {

bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }
double coordOf(const QeGePoint2d& p, int c) { return c == 0 ? p.x : p.y; }

// On a seam bound (1), a collapsed side (2), both (3), neither (4).
int positionClass(const wrSurfaceSummary& s, const QeGePoint2d& uv) { return classifySeamPoint(s, uv, 1e-6); }

} // namespace

void wrSeamCrossings::collectLoopCrossings(std::vector<stPolygon>& loops) {
  // The ids start afresh here while the sides are only added to, so a second call on the same
  // object would list the crossings twice.
  crossingIds.assign(loops.size(), {});
  for (std::size_t i = 0; i < loops.size(); ++i) {
    crossingIds[i].assign(loops[i].nodes.size(), -1);
    splitLoop(std::int32_t(i), loops[i]);
  }
}

// Looks at each pair of neighbours, the closing one included, and puts two cut ends between them
// where they lie too far apart. With u from -pi to pi and a jump limit of 1.5 pi, going from u = 3
// to u = -3 differs by 6 > 4.71: the piece leaves at u = pi, the next enters at u = -pi, both with
// direction -1. New nodes go in behind the positions already recorded, so earlier links stay
// valid.
void wrSeamCrossings::splitLoop(std::int32_t index, stPolygon& loop) {
  loop.split = false;
  if (loop.nodes.size() < 2) return;
  std::vector<std::int32_t>& ids = crossingIds[std::size_t(index)];
  ids.resize(loop.nodes.size(), -1);
  wrSurfaceSummary s;
  fillSurfaceSummary(s, surface);
  const double lower[2] = {s.uLower, s.vLower}, upper[2] = {s.uUpper, s.vUpper};
  for (std::size_t i = 0; i < loop.nodes.size(); ++i) {
    const std::size_t j = (i + 1) % loop.nodes.size();
    stNode* R = loop.nodes[i];
    stNode* X = loop.nodes[j];
    const bool ju = s.closedInU && std::abs(R->uv.x - X->uv.x) > uSeamJump;
    const bool jv = s.closedInV && std::abs(R->uv.y - X->uv.y) > vSeamJump;
    if (!ju && !jv) continue;
    // Both points lie on a collapsed side, where a large parameter step can be no distance at all,
    // so it is not cut.
    if (s.nurbsOrPlane) {
      const int cr = positionClass(s, R->uv), cx = positionClass(s, X->uv);
      if ((cr == 2 || cr == 3) && (cx == 2 || cx == 3)) continue;
    }
    // c is the coordinate that jumps and o the other one; u goes first when both jump.
    const int c = ju ? 0 : 1, o = 1 - c;
    loop.split = true;
    const bool down = coordOf(X->uv, c) < coordOf(R->uv, c);
    const double leave = down ? upper[c] : lower[c], enter = down ? lower[c] : upper[c];
    const std::int32_t dir = down ? -1 : 1;
    const Side leaveSide = c == 0 ? (down ? kUMax : kUMin) : (down ? kVMax : kVMin);
    const Side enterSide = c == 0 ? (down ? kUMin : kUMax) : (down ? kVMin : kVMax);
    // A point already on the bound serves as the cut end itself instead of getting a coincident
    // twin. That is possible once per node, as a node holds one crossing id; a second cut there
    // inserts a new node.
    const bool rOn = near(coordOf(R->uv, c), leave, 1e-10), xOn = near(coordOf(X->uv, c), enter, 1e-10);
    const double mean = 0.5 * (coordOf(R->uv, o) + coordOf(X->uv, o));
    auto at = [&](double bound, double other) { return c == 0 ? QeGePoint2d(bound, other) : QeGePoint2d(other, bound); };
    std::size_t pos = i;
    if (rOn && ids[i] == -1) {
      // The sign of the link tells the walking direction: the leaving end stores ~index and is
      // followed backwards, the entering end stores index and is followed forwards. The complement
      // keeps index 0 apart, since ~0 is -1.
      ids[i] = sides[leaveSide].add(coordOf(R->uv, o), dir, index, ~std::int32_t(i), R);
    } else {
      // Both cut ends take the same position along their sides: that of whichever point lies on
      // its bound, otherwise the mean of the two.
      const double other = xOn ? coordOf(X->uv, o) : (rOn ? coordOf(R->uv, o) : mean);
      stNode* n = allocateNode(nodePool, at(leave, other), -1);
      pos = i + 1;
      loop.nodes.insert(loop.nodes.begin() + std::ptrdiff_t(pos), n);
      ids.insert(ids.begin() + std::ptrdiff_t(pos), sides[leaveSide].add(other, dir, index, ~std::int32_t(pos), n));
    }
    // For the closing pair the next point is node 0, which insertions at the end of the loop do
    // not move.
    const std::size_t xAt = j == 0 ? 0 : pos + 1;
    if (xOn && ids[xAt] == -1) {
      ids[xAt] = sides[enterSide].add(coordOf(X->uv, o), dir, index, std::int32_t(xAt), X);
      i = pos;
    } else {
      const double other = rOn ? coordOf(R->uv, o) : (xOn ? coordOf(X->uv, o) : mean);
      stNode* n = allocateNode(nodePool, at(enter, other), -1);
      loop.nodes.insert(loop.nodes.begin() + std::ptrdiff_t(pos + 1), n);
      ids.insert(ids.begin() + std::ptrdiff_t(pos + 1), sides[enterSide].add(other, dir, index, std::int32_t(pos + 1), n));
      // Goes on from the entering end, so the next round starts at X and does not look at the cut
      // again.
      i = pos + 1;
    }
  }
}

// Creates a corner node on first request and keeps it, so that crossings on two sides meeting
// there share one node.
stNode* wrSeamCrossings::corner(bool upperU, bool upperV) {
  stNode*& slot = corners[(upperU ? 2 : 0) + (upperV ? 1 : 0)];
  if (slot) return slot;
  QeGeInterval u, v;
  surface.envelope(u, v);
  const QeGePoint2d uv(upperU ? u.upperBound() : u.lowerBound(), upperV ? v.upperBound() : v.lowerBound());
  const QeGePoint3d p = surface.geSurface().evalPoint(uv);
  std::int32_t index = -1;
  // Corners that coincide in space share a vertex: on a torus all four take the index of the first
  // one made.
  for (stNode* other : corners)
    if (other && other->vertexIndex >= 0 && vertices[std::size_t(other->vertexIndex)].isEqualTo(p)) {
      index = other->vertexIndex;
      break;
    }
  if (index < 0) {
    vertices.append(p);
    index = std::int32_t(vertices.size() - 1);
  }
  slot = allocateNode(nodePool, uv, index);
  return slot;
}

void wrSeamCrossings::joinTwins(bool graph) {
  if (!graph) return;
  wrSurfaceSummary s;
  fillSurfaceSummary(s, surface);
  auto join = [&](stNode* a, stNode* b) {
    // Corners that were not requested are null and are skipped, as is a pair already linked.
    if (!a || !b || a == b || a->hasSeamLinkTo(b)) return;
    stEdge* e = allocateEdge(edgePool, a, b, 0);
    a->addSeamLink(e);
    b->addSeamLink(e);
  };
  // corners: 0 (uL, vL), 1 (uL, vU), 2 (uU, vL), 3 (uU, vU)
  if (s.closedInU) join(corners[0], corners[2]), join(corners[1], corners[3]);
  if (s.closedInV) join(corners[0], corners[1]), join(corners[2], corners[3]);
}

bool wrSeamCrossings::closeAlongSeams(std::vector<stPolygon>& loops, bool graph) {
  wrSurfaceSummary s;
  fillSurfaceSummary(s, surface);
  const bool uSingular = s.uMinSingular || s.uMaxSingular, vSingular = s.vMinSingular || s.vMaxSingular;
  // Corners matter only where the rectangle is closed off in both directions, by a seam or, for
  // the analytic kinds, by a collapsed side too, as on a sphere.
  const bool around = s.nurbsOrPlane ? s.closedInU && s.closedInV
                                     : (s.closedInU || uSingular) && (s.closedInV || vSingular);
  if (!around) return isConsistent(s.closedInU, s.closedInV);
  const double uL = s.uLower, uU = s.uUpper, vL = s.vLower, vU = s.vUpper;
  wrSideCrossings& uMax = sides[kUMax];
  if (!uMax.isEmpty()) {
    uMax.sortAndAlternate();
    // A side whose first crossing leaves was already inside the face at its lower end, and one
    // whose last enters stays inside to its upper end. Directions -1 at 0.5 and +1 at 2 on a range
    // of 0 to 5 get +1 at 0 and -1 at 5, which gives the pairs 0 to 0.5 and 2 to 5.
    const bool bottom = uMax.crossings.front().dir != 1, top = uMax.crossings.back().dir != -1;
    if (bottom) {
      stNode* a = corner(false, false);
      stNode* b = corner(true, false);
      // Corners have piece -1, by which followSide knows to turn there. Each is entered on both
      // sides that meet in it.
      sides[kUMax].add(vL, 1, -1, -1, b);
      sides[kUMin].add(vL, 1, -1, -1, a);
      sides[kVMin].add(uL, 1, -1, -1, a);
      sides[kVMin].add(uU, -1, -1, -1, b);
    }
    if (top) {
      stNode* a = corner(false, true);
      stNode* b = corner(true, true);
      sides[kUMax].add(vU, -1, -1, -1, b);
      sides[kUMin].add(vU, -1, -1, -1, a);
      sides[kVMax].add(uL, 1, -1, -1, a);
      sides[kVMax].add(uU, -1, -1, -1, b);
    }
  }
  wrSideCrossings& vMax = sides[kVMax];
  // The side may already hold the two top corners from above. They begin with +1 and end with -1,
  // so they ask for no further ones.
  if (!vMax.isEmpty()) {
    vMax.sortAndAlternate();
    const bool left = vMax.crossings.front().dir != 1, right = vMax.crossings.back().dir != -1;
    if (left) {
      stNode* a = corner(false, false);
      stNode* b = corner(false, true);
      sides[kVMax].add(uL, 1, -1, -1, b);
      sides[kVMin].add(uL, 1, -1, -1, a);
      sides[kUMin].add(vL, 1, -1, -1, a);
      sides[kUMin].add(vU, -1, -1, -1, b);
    }
    if (right) {
      stNode* a = corner(true, false);
      stNode* b = corner(true, true);
      sides[kVMax].add(uU, -1, -1, -1, b);
      sides[kVMin].add(uU, -1, -1, -1, a);
      sides[kUMax].add(vL, 1, -1, -1, a);
      sides[kUMax].add(vU, -1, -1, -1, b);
    }
  }
  // Also true for an empty list: with no loop deleted, cut or clockwise, the whole rectangle is
  // added as a polygon.
  const bool clear = std::none_of(loops.begin(), loops.end(), [](const stPolygon& p) {
    return p.deleted || p.split || (p.kind & kPolygonClockwise);
  });
  if (clear) {
    stPolygon whole;
    whole.nodes = {corner(true, true), corner(false, true), corner(false, false), corner(true, false)};
    whole.nodes.push_back(whole.nodes.front());
    whole.kind = kPolygonClockwise | kPolygonSideTagFalse;
    loops.push_back(std::move(whole));
    // The new loop needs its row of ids as well, as followLoop checks that both lengths agree.
    crossingIds.emplace_back(loops.back().nodes.size(), -1);
  }
  joinTwins(graph);
  return isConsistent(s.closedInU, s.closedInV);
}

namespace {

// Appends `node` to a polygon being walked, tying it into the graph.
void appendWalked(stPolygon& out, stNode* node, stEdgePool& pool, bool graph) {
  if (!out.nodes.empty() && out.nodes.back() == node) return;
  if (graph && !out.nodes.empty()) {
    stNode* last = out.nodes.back();
    if (!stNodesDistinct(last, node)) {
      // One point twice: the later node merges into the earlier.
      for (stEdge* e : std::vector<stEdge*>(node->edges)) {
        stNode* f = e->otherNode(node);
        f->removeEdge(e);
        node->removeEdge(e);
        // An edge to the surviving node would become a loop on itself, and one to a node it
        // already reaches would be a duplicate, so both are deleted instead of moved.
        if (f == last || last->hasEdgeTo(f)) {
          e->deleted = true;
          continue;
        }
        e->replaceNode(node, last);
        last->insertEdge(e);
        f->insertEdge(e);
      }
      last->absorbSeamLinks(node);
      node->markDead();
      return;
    }
    // Neighbours on the walk must be joined in the graph; an edge that already exists is kept.
    if (!last->hasEdgeTo(node)) allocateEdge(pool, last, node, 0)->link(last, node, 0);
  }
  out.nodes.push_back(node);
}

void dropEdgeBetween(stNode* a, stNode* b) {
  stEdge* e = nullptr;
  if (!a || !b || a == b || !a->findEdgeTo(b, e)) return;
  a->removeEdge(e);
  b->removeEdge(e);
  e->deleted = true;
}

} // namespace

std::int32_t wrSeamCrossings::followLoop(const stCrossing& crossing, stPolygon& out, std::vector<stPolygon>& loops,
                                         bool graph) {
  if (crossing.piece < 0 || std::size_t(crossing.piece) >= loops.size()) throw QeError(eQeInvalidIndex);
  stPolygon& loop = loops[std::size_t(crossing.piece)];
  const std::vector<std::int32_t>& ids = crossingIds[std::size_t(crossing.piece)];
  const std::size_t n = loop.nodes.size();
  if (n == 0 || ids.size() != n) throw QeError(eQeInvalidIndex);
  const bool forward = crossing.link >= 0;
  std::size_t k = std::size_t(forward ? crossing.link : ~crossing.link);
  if (k >= n) throw QeError(eQeInvalidIndex);
  // Adding n before subtracting keeps the unsigned index from wrapping at 0.
  auto step = [&](std::size_t at, bool ahead) { return ahead ? (at + 1) % n : (at + n - 1) % n; };
  // Behind the start lies the other end of the cut, so an edge there would run across the whole
  // rectangle.
  if (graph) dropEdgeBetween(loop.nodes[k], loop.nodes[step(k, !forward)]);
  appendWalked(out, loop.nodes[k], edgePool, graph);
  std::size_t at = k;
  // n steps lead once round the loop, back to the start at the latest.
  for (std::size_t guard = 0; guard < n; ++guard) {
    at = step(at, forward);
    appendWalked(out, loop.nodes[at], edgePool, graph);
    if (ids[at] != -1) {
      // A node merged away in appendWalked has given up its edges, so there is nothing to cut on
      // it.
      if (graph && !loop.nodes[at]->dead) dropEdgeBetween(loop.nodes[at], loop.nodes[step(at, forward)]);
      return ids[at];
    }
  }
  return crossing.id;
}

stCrossing* wrSeamCrossings::followSide(std::int32_t id, stPolygon& out, bool graph) {
  // Which side a walk turns onto at a corner, and whether it takes that
  // side's last crossing.
  struct Turn {
    Side next;
    bool last;
  };
  static const Turn turns[4][2] = {
      {{kUMax, true}, {kUMin, true}},   // v = vUpper: -1, +1
      {{kVMax, true}, {kVMin, true}},   // u = uUpper
      {{kUMax, false}, {kUMin, false}}, // v = vLower
      {{kVMax, false}, {kVMin, false}}, // u = uLower
  };
  for (int guard = 0; guard < 64; ++guard) {
    const int side = id / 1000 - 1;
    if (side < 0 || side > 3) throw QeError(eQeInvalidIndex);
    wrSideCrossings& here = sides[side];
    stCrossing* p = here.pairedCrossing(id);
    if (!p) return nullptr;
    p->used = true;
    if (p->piece != -1) return p;
    const bool uSide = side == kUMax || side == kUMin;
    const QeGePoint2d point = uSide ? QeGePoint2d(here.value, p->t) : QeGePoint2d(p->t, here.value);
    // The walk may already stand on this corner, which must not appear twice in a row.
    if (p->node && (out.nodes.empty() || !out.nodes.back()->uv.isEqualTo(point, QeGeTolerance(1e-8, 1e-8))))
      appendWalked(out, p->node, edgePool, graph);
    const Turn& turn = turns[side][p->dir == -1 ? 0 : 1];
    wrSideCrossings& next = sides[turn.next];
    if (next.isEmpty()) return nullptr;
    stCrossing& q = turn.last ? next.crossings.back() : next.crossings.front();
    q.used = true;
    if (q.piece != -1) return &q;
    // The crossing after the turn is a corner as well, so its partner on the new side is looked up
    // in the next round.
    id = q.id;
  }
  return nullptr;
}

bool wrSeamCrossings::linkPieces(std::vector<stPolygon>& loops, bool graph) {
  std::vector<stPolygon> made;
  for (wrSideCrossings& side : sides) {
    // Asked again after each polygon, since a walk uses up crossings on several sides.
    for (stCrossing* start = side.firstUnused(); start; start = side.firstUnused()) {
      stPolygon polygon;
      const std::int32_t startId = start->id;
      stCrossing* c = start;
      for (std::size_t guard = 0;; ++guard) {
        if (guard > 100000) return false;
        c->used = true;
        const std::int32_t end = followLoop(*c, polygon, loops, graph);
        // The piece runs back into its own start without needing a side.
        if (end == startId) break;
        stCrossing* next = followSide(end, polygon, graph);
        if (!next) return false;
        if (next->id == startId) break;
        c = next;
      }
      if (polygon.nodes.size() > 1) {
        stNode* first = polygon.nodes.front();
        stNode* last = polygon.nodes.back();
        // The walk ended on the point where it began. The last node is dropped from the polygon
        // and, through a throwaway polygon that holds just the first node, merged into it in the
        // graph.
        if (last != first && !stNodesDistinct(last, first)) {
          polygon.nodes.pop_back();
          stPolygon tail;
          tail.nodes.push_back(first);
          appendWalked(tail, last, edgePool, graph);
        } else if (graph && last != first && !last->hasEdgeTo(first)) {
          allocateEdge(edgePool, last, first, 0)->link(last, first, 0);
        }
      }
      if (polygon.nodes.size() > 2)
        polygon.kind = polygonArea(polygon) > 0.0 ? kPolygonCounterClockwise : kPolygonClockwise;
      made.push_back(std::move(polygon));
    }
  }
  // Cut loops may go only now, because the crossings name them by index during the walks. On an
  // earlier false the list still holds them.
  loops.erase(std::remove_if(loops.begin(), loops.end(), [](const stPolygon& p) { return p.split; }), loops.end());
  for (stPolygon& p : made) loops.push_back(std::move(p));
  return true;
}
