// Nodes, edges and pools of the parameter-plane graph.
#include "modeler/brep/stGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "geometry/QeGeSurface.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Keeps a graph in a surface's parameter plane, built from pooled nodes and edges that refer to
// each other by raw pointer. A linked edge is listed at both of its nodes, and each node keeps its
// list in ascending angle, so neighbours around a node can be read off by position. Seam links are
// edges too, but sit in a separate unsorted list. The pools own all the slots; a rewind makes
// every node and edge handed out before it stale. stGraphFault checks these rules.
#define ST_POISON_REGION(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ST_UNPOISON_REGION(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ST_POISON_REGION(p, n) ((void)(p), (void)(n))
#define ST_UNPOISON_REGION(p, n) ((void)(p), (void)(n))
#endif

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define ST_POISON_SLOTS 1
#else
#define ST_POISON_SLOTS 0
#endif

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

#if ST_POISON_SLOTS
// A value no live slot holds: what a stale node or edge reads in a debug
// build that does not trap the read itself.
void spoil(stNode& n) {
  n.uv.set(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
  // Not -1, because that means "not evaluated yet" and vertex() would quietly append a point for a
  // stale node.
  n.vertexIndex = std::numeric_limits<std::int32_t>::min();
  n.edges.clear();
  n.seamLinks.clear();
  n.dead = true;
}

void spoil(stEdge& e) {
  e = stEdge();
  e.angle = std::numeric_limits<double>::quiet_NaN();
  e.deleted = true;
}
#endif

} // namespace

// ---- nodes

stEdge* stNode::edgeAt(std::int32_t index) const {
  if (index < 0 || index >= edgeCount()) throw QeError(eQeInvalidIndex);
  return edges[std::size_t(index)];
}

stEdge* stNode::seamLinkAt(std::int32_t index) const {
  if (index < 0 || index >= seamLinkCount()) throw QeError(eQeInvalidIndex);
  return seamLinks[std::size_t(index)];
}

bool stNode::findEdgeTo(const stNode* node, stEdge*& edge) const {
  for (stEdge* e : edges)
    if (e->touches(node)) {
      edge = e;
      return true;
    }
  edge = nullptr;
  return false;
}

bool stNode::hasEdgeTo(const stNode* node) const {
  stEdge* e = nullptr;
  return findEdgeTo(node, e);
}

// Keeps the list in ascending angle as seen from this node. An edge whose angle is not below the
// last one is simply appended; otherwise it goes before the first larger angle, so 1.0 put into
// {0.5, 2.0} lands between them. Equal angles keep their order of insertion.
void stNode::insertEdge(stEdge* edge) {
  if (edges.empty()) {
    edges.reserve(6);
    edges.push_back(edge);
    return;
  }
  const double a = edge->angleFrom(this);
  if (edges.back()->angleFrom(this) > a) {
    auto at = std::find_if(edges.begin(), edges.end(), [&](const stEdge* e) { return e->angleFrom(this) > a; });
    edges.insert(at, edge);
  } else {
    edges.push_back(edge);
  }
}

// Returns the listed edge that already leaves in this direction, in which case the new one is not
// added; null means it was inserted. Only this node's list changes, so the other end is up to the
// caller.
stEdge* stNode::insertEdgeUnlessParallel(stEdge* edge) {
  const double a = edge->angleFrom(this);
  for (stEdge* e : edges)
    if (std::abs(e->angleFrom(this) - a) <= 1e-10) return e;
  auto at = std::find_if(edges.begin(), edges.end(), [&](const stEdge* e) { return e->angleFrom(this) > a; });
  edges.insert(at, edge);
  return nullptr;
}

bool stNode::removeEdgeTo(const stNode* node) {
  auto at = std::find_if(edges.begin(), edges.end(), [&](const stEdge* e) { return e->touches(node); });
  if (at == edges.end()) return false;
  edges.erase(at);
  return true;
}

// Takes the edge out of this node's list only. The far node needs the same call, or the edge stays
// listed at one end.
bool stNode::removeEdge(const stEdge* edge) {
  auto at = std::find(edges.begin(), edges.end(), edge);
  if (at == edges.end()) return false;
  edges.erase(at);
  return true;
}

// The list is cyclic: the edge before the first is the last, and a lone edge is its own
// predecessor. Null means the edge is not listed here.
stEdge* stNode::edgeBefore(const stEdge* edge) const {
  auto at = std::find(edges.begin(), edges.end(), edge);
  if (at == edges.end()) return nullptr;
  return at == edges.begin() ? edges.back() : *(at - 1);
}

bool stNode::hasSeamLinkTo(const stNode* node) const {
  return std::any_of(seamLinks.begin(), seamLinks.end(), [&](const stEdge* e) { return e->touches(node); });
}

void stNode::absorbSeamLinks(stNode* other) {
  if (other == this) return;
  for (stEdge* link : other->seamLinks) {
    stNode* far = link->otherNode(other);
    // A link back to this node would join it to itself, and a second link to the same far node
    // would be a duplicate, so neither is taken over.
    if (far == this || hasSeamLinkTo(far)) continue;
    link->set(this, far, link->tag);
    // The far node already lists this same edge object, so only this node's list has to grow.
    seamLinks.push_back(link);
  }
  other->seamLinks.clear();
}

const QeGePoint3d& stNode::vertex(const QeGeSurface& surface, QeGePoint3dArray& vertices) {
  // The surface point is evaluated on first use and its index remembered, so later calls reuse it.
  // The returned reference lasts only until the array grows again.
  if (vertexIndex == -1) {
    vertices.append(surface.evalPoint(uv));
    vertexIndex = std::int32_t(vertices.size() - 1);
  }
  return vertices[std::size_t(vertexIndex)];
}

bool stNode::coincidesWith(stNode& other, const QeGeSurface& surface, QeGePoint3dArray& vertices,
                           const QeGeTolerance& tol) {
  if (uv.isEqualTo(other.uv, tol)) return true;
  // A copy, not a reference: the call to other.vertex below may append to the same array and move
  // its storage.
  const QeGePoint3d a = vertex(surface, vertices);
  return a.isEqualTo(other.vertex(surface, vertices), tol);
}

// With this node as a and the target as b, looks for an edge c-d where c is seam-linked to a and d
// to b, meaning the same side seen across the seam. The outputs are written only on success.
bool stNode::findSeamParallel(stNode* target, stEdge*& side, stEdge*& parallel) const {
  stEdge* ab = nullptr;
  if (!findEdgeTo(target, ab)) return false;
  for (stEdge* ac : seamLinks) {
    stNode* c = ac->otherNode(this);
    if (c == target) continue;
    for (stEdge* bd : target->seamLinks) {
      stNode* d = bd->otherNode(target);
      if (d == this) continue;
      stEdge* cd = nullptr;
      if (c->findEdgeTo(d, cd)) {
        side = ab;
        parallel = cd;
        return true;
      }
    }
  }
  return false;
}

// Looks for a four-sided figure around edge a-b: an edge a-c, an edge b-d and a seam link between
// c and d. The first match wins, and the outputs stay untouched when there is none.
bool stNode::findSeamQuad(stEdge* edge, stEdge*& ac, stEdge*& bd, stNode*& b, stNode*& c, stNode*& d) const {
  stNode* bb = edge->otherNode(this);
  for (stEdge* e1 : edges) {
    if (e1 == edge) continue;
    stNode* cc = e1->otherNode(this);
    for (stEdge* e2 : bb->edges) {
      if (e2 == edge || e2 == e1) continue;
      stNode* dd = e2->otherNode(bb);
      if (dd->hasSeamLinkTo(cc)) {
        ac = e1;
        bd = e2;
        b = bb;
        c = cc;
        d = dd;
        return true;
      }
    }
  }
  return false;
}

void stNode::reset() {
  uv.set(0.0, 0.0);
  vertexIndex = -1;
  edges.clear();
  edges.reserve(4);
  seamLinks.clear();
  marked = dead = false;
}

// ---- edges

double stEdgeAngle(const QeGePoint2d& a, const QeGePoint2d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double L = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that a NaN length also gives 0 and never reaches the division.
  if (!(L > 0.0)) return 0.0;
  const double q = dx / L;
  // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
  const double c = q > 1.0 ? 0.0 : (q < -1.0 ? std::numbers::pi : std::acos(q));
  // acos covers only 0 to π, so a downward edge is mirrored: from (0,0) to (0,-1) it gives π/2,
  // and the result is 2π - π/2 = 3π/2. The small margin keeps a nearly level edge at 0 instead of
  // just under 2π.
  return dy < -1e-10 ? kTwoPi - c : c;
}

// Sets the ends and the angle but touches no node's list. An edge that is already listed must be
// taken out and inserted again if its angle changes.
void stEdge::set(stNode* a, stNode* b, std::int32_t t) {
  from = a;
  to = b;
  tag = t;
  angle = a && b ? stEdgeAngle(a->uv, b->uv) : stNoAngle;
}

void stEdge::link(stNode* a, stNode* b, std::int32_t t) {
  set(a, b, t);
  // The ends and angle have to be set before this, because insertEdge sorts by them.
  a->insertEdge(this);
  b->insertEdge(this);
}

double stEdge::angleFrom(const stNode* node) const {
  if (node == from) return angle;
  // Seen from the other end the direction is opposite, kept within 0 to 2π: π/2 becomes 3π/2, and
  // 3π/2 becomes π/2.
  if (node == to) return angle >= std::numbers::pi ? angle - std::numbers::pi : angle + std::numbers::pi;
  return stNoAngle;
}

void stEdge::setDirectionFlag(const stNode* a, const stNode* b, bool value) {
  if (from == a && to == b)
    forwardFlag = value;
  else if (from == b && to == a)
    backwardFlag = value;
}

bool stEdge::directionFlag(const stNode* node) const {
  return node == from ? forwardFlag : (node == to ? backwardFlag : false);
}

void stEdge::addTriangle(std::int32_t index) {
  // -1 marks a free place. The first triangle takes triangle0 and later calls write triangle1, so
  // an edge holds two at most.
  if (triangle0 == -1)
    triangle0 = index;
  else
    triangle1 = index;
}

// Moves this edge's end and the old node's seam links to the replacement. Neither node's `edges`
// list is updated, so the caller has to keep those in step with the new ends and angle.
void stEdge::replaceNode(stNode* old, stNode* replacement) {
  if (old == from)
    from = replacement;
  else if (old == to)
    to = replacement;
  angle = from && to ? stEdgeAngle(from->uv, to->uv) : stNoAngle;
  if (!old || !replacement) return;
  for (stEdge* link : old->seamLinks) {
    stNode* far = link->otherNode(old);
    if (far == replacement) continue;
    link->set(replacement, far, link->tag);
    replacement->seamLinks.push_back(link);
  }
  old->seamLinks.clear();
}

// Replaces a-b by a-x and x-b, reusing whichever of the two already exists so that no pair of
// nodes is joined twice. If a-x exists, this edge has no role left and is marked deleted;
// otherwise it is shortened to become a-x. Both halves carry this edge's tag.
void stEdge::splitAt(stNode* x, stEdgePool& pool) {
  if (!x || !from || !to) throw QeError(eQeNullObjectPointer);
  stEdge* e1 = nullptr;
  stEdge* e2 = nullptr;
  x->findEdgeTo(from, e1);
  x->findEdgeTo(to, e2);
  stNode* a = from;
  stNode* b = to;
  // This edge becomes a-x, leaving b's list.
  auto shorten = [&] {
    b->removeEdge(this);
    // The edge has to leave a's list as well, although it still ends there: its angle may change,
    // and its place in the order with it.
    a->removeEdge(this);
    set(a, x, tag);
    a->insertEdge(this);
    x->insertEdge(this);
  };
  if (!e1 && !e2) {
    // Allocated before anything is unlinked, so when the pool runs out of memory this edge is
    // still listed at both of its ends.
    allocateEdge(pool, b, x, tag)->link(b, x, tag);
    shorten();
  } else if (e2 && !e1) {
    e2->tag = tag;
    shorten();
  } else if (e1 && !e2) {
    e1->tag = tag;
    allocateEdge(pool, b, x, tag)->link(b, x, tag);
    a->removeEdge(this);
    b->removeEdge(this);
    deleted = true;
  } else {
    e1->tag = e2->tag = tag;
    a->removeEdge(this);
    b->removeEdge(this);
    deleted = true;
  }
}

void stEdge::classify(const std::vector<QeGeVector3d>& normals) {
  if (triangle0 == -1 || triangle1 == -1 || std::size_t(triangle0) >= normals.size() ||
      std::size_t(triangle1) >= normals.size()) {
    // Tag 1 is for an edge without two triangles that both have a normal. Below, 2 means parallel
    // normals and 3 anything else, including a zero-length normal, which has no direction to
    // compare.
    tag = 1;
    return;
  }
  const QeGeTolerance tol(1e-8, 1e-8);
  const QeGeVector3d& a = normals[std::size_t(triangle0)];
  const QeGeVector3d& b = normals[std::size_t(triangle1)];
  tag = !a.isZeroLength(tol) && !b.isZeroLength(tol) && a.isParallelTo(b, tol) ? 2 : 3;
}

bool stNodesDistinct(const stNode* a, const stNode* b) {
  if (a->uv.isEqualTo(b->uv)) return false;
  return !(b->uv - a->uv).isZeroLength();
}

// ---- pools

template <class T> stPool<T>::~stPool() {
  // The slots must be readable again before the chunks are freed, since the element destructors
  // access them.
  for (Chunk& c : chunks) ST_UNPOISON_REGION(c.slots.get(), c.size * sizeof(T));
}

template <class T> T* stPool<T>::allocate() {
  if (!nextFree || nextFree == chunkEnd) {
    const bool first = !nextFree;
    // After a rewind the chunks already there are used up in turn before a new one is made.
    if (!first && currentChunk + 1 < chunks.size()) {
      ++currentChunk;
    } else {
      const std::size_t size = std::size_t(std::max<std::int32_t>(1, nextChunkSize));
      try {
        Chunk chunk;
        chunk.slots.reset(new T[size]);
        chunk.size = size;
        chunks.push_back(std::move(chunk));
      } catch (const std::bad_alloc&) {
        // The face is given up the way any other failure of its graph is.
        throw QeError(eQeOutOfMemory);
      }
      currentChunk = chunks.size() - 1;
      // Growth starts after the second chunk: a starting size of 100 gives chunks of 100, 100, 200
      // and 400. Doubling stops where it would overflow the 32-bit size.
      if (!first) nextChunkSize = nextChunkSize > std::numeric_limits<std::int32_t>::max() / 2
                                      ? nextChunkSize
                                      : nextChunkSize * 2;
    }
    nextFree = chunks[currentChunk].slots.get();
    chunkEnd = nextFree + chunks[currentChunk].size;
  }
  T* slot = nextFree++;
  unpoison(slot);
  // Chunks older than the last rewind hold used slots, which must be cleared. Slots of newer
  // chunks are freshly constructed and need no reset.
  if (currentChunk < newestChunk) slot->reset();
  return slot;
}

// Frees no memory; allocation simply starts over at the first chunk. Pointers obtained earlier
// must not be used after this.
template <class T> void stPool<T>::rewind() {
  if (!nextFree) return;
  for (Chunk& c : chunks) poison(c);
  currentChunk = 0;
  nextFree = chunks[0].slots.get();
  chunkEnd = nextFree + chunks[0].size;
  newestChunk = chunks.size();
}

template <class T> std::size_t stPool<T>::capacity() const {
  std::size_t n = 0;
  for (const Chunk& c : chunks) n += c.size;
  return n;
}

template <class T> void stPool<T>::poison(Chunk& chunk) {
#if ST_POISON_SLOTS
  for (std::size_t i = 0; i < chunk.size; ++i) {
    // An earlier rewind may have left this slot poisoned, and spoil has to write to it.
    ST_UNPOISON_REGION(&chunk.slots[i], sizeof(T));
    spoil(chunk.slots[i]);
  }
  ST_POISON_REGION(chunk.slots.get(), chunk.size * sizeof(T));
#else
  (void)chunk;
#endif
}

template <class T> void stPool<T>::unpoison(T* slot) {
  ST_UNPOISON_REGION(slot, sizeof(T));
  (void)slot;
}

// The member templates are defined in this source file, so these two instantiations are what other
// sources link against.
template class stPool<stNode>;
template class stPool<stEdge>;

stNode* allocateNode(stNodePool& pool, const QeGePoint2d& point, std::int32_t vertexIndex) {
  stNode* n = pool.allocate();
  n->uv = point;
  n->vertexIndex = vertexIndex;
  return n;
}

// The new edge is not yet in any node's list; link() does that. The null check comes first, so a
// refused call uses up no slot.
stEdge* allocateEdge(stEdgePool& pool, stNode* from, stNode* to, std::int32_t tag) {
  if (!from || !to) throw QeError(eQeNullObjectPointer);
  stEdge* e = pool.allocate();
  e->set(from, to, tag);
  return e;
}

// k counts through all loops one after another. With loops of 4 and 3 nodes, k = 5 becomes 1 in
// the second loop, and k = 6 is its closing edge from node 2 back to node 0; 7 or a negative k
// throws. The result is null when the two nodes are not joined.
stEdge* stLoopEdgeAt(const std::vector<stPolygon>& loops, std::int32_t k) {
  if (k >= 0)
    for (const stPolygon& loop : loops) {
      if (std::size_t(k) < loop.nodes.size()) {
        stNode* a = loop.nodes[std::size_t(k)];
        stNode* b = loop.nodes[(std::size_t(k) + 1) % loop.nodes.size()];
        stEdge* e = nullptr;
        a->findEdgeTo(b, e);
        return e;
      }
      k -= std::int32_t(loop.nodes.size());
    }
  throw QeError(eQeInvalidIndex);
}

void releaseNode(stNode* node) {
  for (stEdge* e : std::vector<stEdge*>(node->edges)) {
    stNode* other = e->otherNode(node);
    // Each edge is removed at its far end too, because an edge listed at one end only breaks the
    // graph's rules.
    if (other && other != node) other->removeEdge(e);
  }
  node->edges.clear();
  node->markDead();
}

const char* stGraphFault(const std::vector<stNode*>& nodes) {
  for (const stNode* n : nodes) {
    if (n->dead) {
      if (!n->edges.empty()) return "a dead node keeps edges";
      continue;
    }
    // Starts below the range of real angles, so the first edge passes. Equal angles are accepted;
    // only a decrease is a fault.
    double previous = -1.0;
    for (const stEdge* e : n->edges) {
      if (e->deleted) return "a deleted edge is listed";
      if (!e->touches(n)) return "an edge is listed at a node it does not touch";
      const stNode* other = e->otherNode(n);
      if (!other || other->dead) return "an edge reaches a dead node";
      if (std::find(other->edges.begin(), other->edges.end(), e) == other->edges.end())
        return "an edge is listed at one end only";
      const double a = e->angleFrom(n);
      if (a < previous) return "incident edges out of angular order";
      previous = a;
    }
    for (const stEdge* link : n->seamLinks)
      if (!link->touches(n) || !link->otherNode(n) || link->otherNode(n)->dead) return "a seam link reaches a dead node";
  }
  return nullptr;
}
