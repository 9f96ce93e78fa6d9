#pragma once
// The planar graph a face is tessellated in: nodes in the face's parameter
// plane joined by edges, loops and triangles as lists of nodes. Nodes and
// edges come from chunked pools that serve a whole pass and are rewound,
// not freed, after each face: a pointer kept from an earlier face points at
// a slot handed out again (debug and sanitizer builds poison the slots on a
// rewind, so such a pointer is caught when it is read).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeTol.h"

class QeGeSurface;
struct stEdge;

struct stNode {
  QeGePoint2d uv;
  // The node's point in the body's vertex array; -1 until evaluated.
  std::int32_t vertexIndex = -1;
  // Incident edges by ascending angle seen from this node.
  std::vector<stEdge*> edges;
  // Partner edges to the node on the other side of a seam; in no edge list.
  std::vector<stEdge*> seamLinks;
  bool marked = false;
  bool dead = false;

  std::int32_t edgeCount() const { return std::int32_t(edges.size()); }
  stEdge* edgeAt(std::int32_t index) const;  // eQeInvalidIndex past the end
  bool findEdgeTo(const stNode* node, stEdge*& edge) const;
  bool hasEdgeTo(const stNode* node) const;
  void insertEdge(stEdge* edge);
  // An incident edge of the same angle within 1e-10 (the new one is not
  // inserted then), or null after inserting it.
  stEdge* insertEdgeUnlessParallel(stEdge* edge);
  bool removeEdgeTo(const stNode* node);
  bool removeEdge(const stEdge* edge);
  // The incident edge before `edge` in angular order, wrapping round.
  stEdge* edgeBefore(const stEdge* edge) const;

  std::int32_t seamLinkCount() const { return std::int32_t(seamLinks.size()); }
  stEdge* seamLinkAt(std::int32_t index) const;  // eQeInvalidIndex past the end
  bool hasSeamLinkTo(const stNode* node) const;
  void addSeamLink(stEdge* edge) { seamLinks.push_back(edge); }
  void clearSeamLinks() { seamLinks.clear(); }
  void absorbSeamLinks(stNode* other);

  // The node's 3D point, evaluated and appended once.
  const QeGePoint3d& vertex(const QeGeSurface& surface, QeGePoint3dArray& vertices);
  bool coincidesWith(stNode& other, const QeGeSurface& surface, QeGePoint3dArray& vertices,
                     const QeGeTolerance& tol);
  bool findSeamParallel(stNode* target, stEdge*& side, stEdge*& parallel) const;
  bool findSeamQuad(stEdge* edge, stEdge*& ac, stEdge*& bd, stNode*& b, stNode*& c, stNode*& d) const;

  void mark() { marked = true; }
  void markDead() { dead = true; }
  // Back to a fresh node.
  void reset();
};

// Bits of a polygon's kind.
enum stPolygonKind : std::int32_t {
  kPolygonCounterClockwise = 1,
  kPolygonClockwise = 2,
  kPolygonNoArea = 4,
  kPolygonSideTagFalse = 8,
};

struct stPolygon {
  std::vector<stNode*> nodes;
  std::int32_t kind = 0;
  bool deleted = false;
  // Cut at a seam: the pieces joined along the sides replace it.
  bool split = false;
};

// The direction of b - a in [0, 2 pi); 0 for no length.
double stEdgeAngle(const QeGePoint2d& a, const QeGePoint2d& b);

// The angle of an edge that has no direction yet.
inline constexpr double stNoAngle = 500.0;

template <class T> class stPool;
using stNodePool = stPool<stNode>;
using stEdgePool = stPool<stEdge>;

struct stEdge {
  stNode* from = nullptr;
  stNode* to = nullptr;
  std::int32_t tag = 0;
  std::int32_t triangle0 = -1;
  std::int32_t triangle1 = -1;
  double angle = stNoAngle;
  bool forwardFlag = false;
  bool backwardFlag = false;
  bool deleted = false;

  void set(stNode* from, stNode* to, std::int32_t tag);
  // As set, then entered into both nodes' lists.
  void link(stNode* from, stNode* to, std::int32_t tag);
  void nodes(stNode*& a, stNode*& b) const {
    a = from;
    b = to;
  }
  stNode* fromNode() const { return from; }
  stNode* toNode() const { return to; }
  bool touches(const stNode* node) const { return node == from || node == to; }
  stNode* otherNode(const stNode* node) const { return node == from ? to : from; }
  double angleFrom(const stNode* node) const;
  void setDirectionFlag(const stNode* a, const stNode* b, bool value);
  bool directionFlag(const stNode* node) const;
  void addTriangle(std::int32_t index);
  void setTriangles(std::int32_t t0, std::int32_t t1) {
    triangle0 = t0;
    triangle1 = t1;
  }
  void triangles(std::int32_t& t0, std::int32_t& t1) const {
    t0 = triangle0;
    t1 = triangle1;
  }
  // Moves the end `old` to `replacement` and hands old's partner edges over.
  void replaceNode(stNode* old, stNode* replacement);
  // Splits the edge at a node lying on it.
  void splitAt(stNode* x, stEdgePool& pool);
  // 1 boundary (a side without triangle), 2 smooth (parallel normals within
  // 1e-8), 3 crease; into `tag`, from the triangles' normals.
  void classify(const std::vector<QeGeVector3d>& triangleNormals);
  void reset() { *this = stEdge(); }
};

bool stNodesDistinct(const stNode* a, const stNode* b);

template <class T> class stPool {
public:
  static constexpr std::int32_t kInitialChunkSize = 30;
  stPool() = default;
  virtual ~stPool();
  stPool(const stPool&) = delete;
  stPool& operator=(const stPool&) = delete;

  T* allocate();
  // Raises the size of the next chunk to n when n is larger.
  void setNextChunkSize(std::int32_t n) {
    if (n > nextChunkSize) nextChunkSize = n;
  }
  // Hands the slots out again from the first; memory is kept.
  void rewind();
  // Slots made so far, over all chunks.
  std::size_t capacity() const;
  std::size_t chunkCount() const { return chunks.size(); }

private:
  struct Chunk {
    std::unique_ptr<T[]> slots;
    std::size_t size = 0;
  };
  void poison(Chunk& chunk);
  void unpoison(T* slot);

  std::vector<Chunk> chunks;
  std::size_t currentChunk = 0;
  // Chunks from this one on were made after the last rewind: fresh slots.
  std::size_t newestChunk = 0;
  T* nextFree = nullptr;
  T* chunkEnd = nullptr;
  std::int32_t nextChunkSize = kInitialChunkSize;
};

// The graph edge from the k-th node, counted through the loops one after
// another, to the next node of its loop (null when they are not joined);
// eQeInvalidIndex past the last loop.
stEdge* stLoopEdgeAt(const std::vector<stPolygon>& loops, std::int32_t k);

// The node pool's and edge pool's own operations.
stNode* allocateNode(stNodePool& pool, const QeGePoint2d& point, std::int32_t vertexIndex);
// eQeNullObjectPointer when either node is null; the edge is in neither node's list.
stEdge* allocateEdge(stEdgePool& pool, stNode* from, stNode* to, std::int32_t tag);
// Drops every incident edge of the node and marks it dead; the slot stays.
void releaseNode(stNode* node);

// What must hold of a graph after every step: each live edge listed at both
// its ends, incident edges in angular order and no dead node referenced.
// The first fault found, or empty.
const char* stGraphFault(const std::vector<stNode*>& nodes);

extern template class stPool<stNode>;
extern template class stPool<stEdge>;
