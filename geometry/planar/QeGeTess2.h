#pragma once

// Splits one planar polygon with holes into convex pieces. Rings hold
// indices into the caller's point array (2D, or 3D of which x and y are
// read); the result is a chain of rings over the same indices, each drawn
// as a fan from its first vertex.

#include <vector>

namespace QeGeTess2 {

struct Contour;
class MemoryHolder;

struct Vertex
{
  Contour* contour;
  Vertex* next;
  Vertex* prev;
  int index;
  // The caller's value for the edge that starts here; 0 on the edges that
  // bridging and splitting add.
  int tag;
};

struct Contour
{
  enum Flags : int
  {
    kPoints2d = 1,
    kClockwise = 2,
    kUncut = 4 // a vertex needs a diagonal that none could give
  };
  enum RunFlags : int
  {
    kWorkOnCopy = 1,
    kNoHoleMerge = 4
  };

  MemoryHolder* holder;
  Vertex* first;
  Contour* next;
  const void* points;
  int flags;
  double tolerance;

  static Contour* create(const void* points, bool points2d, MemoryHolder* holder);
  // Appends at the end of the ring.
  Vertex* addVertex(int index, int tag);
  // Called on the outer ring, holes linked after it through next. The
  // tolerance is relative to the polygon's size (<= 0 means 1e-9). Answers
  // the first ring of the result. Holes that cannot be bridged and rings
  // that cannot be cut convex are counted in the two outputs when given.
  Contour* tessellate(int runFlags, double tolerance, int* droppedHoles = nullptr, int* uncutRings = nullptr);
};

class MemoryHolder
{
public:
  virtual Vertex* newVertex() = 0;
  virtual void freeVertex(Vertex* vertex) = 0;
  virtual Contour* newContour() = 0;
  virtual void freeContour(Contour* contour) = 0;
  virtual ~MemoryHolder() = default;
};

// Records come from blocks and live until the holder goes.
class OptimizedHolder : public MemoryHolder
{
public:
  OptimizedHolder(int vertexBlockSize, int contourBlockSize);
  ~OptimizedHolder() override;
  OptimizedHolder(const OptimizedHolder&) = delete;
  OptimizedHolder& operator=(const OptimizedHolder&) = delete;

  Vertex* newVertex() override;
  void freeVertex(Vertex*) override {}
  Contour* newContour() override;
  void freeContour(Contour*) override {}

private:
  template <class T> struct Pool
  {
    bool onFirstBlock = true;
    T* firstBlock = nullptr;
    std::vector<T*> blocks; // newest first
    int used = 0;
    int blockSize = 0;
  };
  template <class T> T* take(Pool<T>& pool);

  Pool<Vertex> m_vertices;
  Pool<Contour> m_contours;
};

} // namespace QeGeTess2
