#pragma once
// Where a face's loop pieces meet the sides of a closed surface's parameter
// rectangle: per side, the crossings with their direction (entering or
// leaving the rectangle), sorted along the side and paired, so that the
// pieces can be joined along the sides into closed polygons again.

#include <cstdint>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "modeler/brep/stGraph.h"

class wrSurface;

struct stCrossing {
  // Position along the side (v on a u side, u on a v side).
  double t = 0.0;
  // +1 a piece enters the rectangle here, -1 leaves it, 0 not set.
  std::int32_t dir = 0;
  std::int32_t piece = -1;
  std::int32_t link = -1;
  std::int32_t id = -1;
  bool used = false;
  stNode* node = nullptr;
};

// a before b along a side: by position, and at one position (within
// 1e-10) the entering one first.
bool crossingBefore(const stCrossing& a, const stCrossing& b);

class wrSideCrossings {
public:
  explicit wrSideCrossings(std::int32_t base) : idBase(base) {}
  void activate(double at) {
    active = true;
    value = at;
  }
  bool isActive() const { return active; }
  bool isEmpty() const { return crossings.empty(); }
  // The new crossing's id: the side's base plus the crossings added before.
  std::int32_t add(double t, std::int32_t dir, std::int32_t piece, std::int32_t link, stNode* node);
  void rememberCount() { rememberedCount = std::int32_t(crossings.size()); }
  void flipFrom(std::size_t index);
  stCrossing* first() { return crossings.empty() ? nullptr : &crossings.front(); }
  stCrossing& last();  // eQeInvalidIndex when empty
  stCrossing* firstUnused();
  // Marks the crossing of that id used and answers its partner: the next
  // crossing when it leaves and this one does not, the previous one when
  // this one leaves and that one enters; null otherwise.
  stCrossing* pairedCrossing(std::int32_t id);
  // Sorts along the side and mends directions so that they alternate,
  // entering first, where two crossings share a position.
  void sortAndAlternate();
  bool firstIsEntering();
  bool lastIsLeaving();

  bool active = false;
  double value = 0.0;
  std::int32_t added = 0;
  std::int32_t idBase;
  std::int32_t rememberedCount = 0;
  std::vector<stCrossing> crossings;
};

class wrSeamCrossings {
public:
  enum Side { kVMax = 0, kUMax = 1, kVMin = 2, kUMin = 3 };
  wrSeamCrossings(wrSurface& surface, QeGePoint3dArray& vertices, stEdgePool& edges, stNodePool& nodes);
  void flipDirections();
  // u = umax, u = umin, v = vmax, v = vmin.
  void sortAll();
  bool isConsistent(bool closedU, bool closedV);

  // Cuts every loop where it jumps across a seam and lists the cut ends.
  void collectLoopCrossings(std::vector<stPolygon>& loops);
  void splitLoop(std::int32_t index, stPolygon& loop);
  // Adds the corners the face reaches (or the whole domain when no loop
  // bounds it); false when the crossings do not pair up.
  bool closeAlongSeams(std::vector<stPolygon>& loops, bool graph);
  // Joins loop pieces and side pieces into closed polygons that replace
  // the cut loops; false when a walk cannot close.
  bool linkPieces(std::vector<stPolygon>& loops, bool graph);
  std::int32_t followLoop(const stCrossing& crossing, stPolygon& out, std::vector<stPolygon>& loops, bool graph);
  // The next crossing that starts a loop piece, or null.
  stCrossing* followSide(std::int32_t id, stPolygon& out, bool graph);

  stEdgePool& edgePool;
  stNodePool& nodePool;
  wrSideCrossings sides[4] = {wrSideCrossings(1000), wrSideCrossings(2000), wrSideCrossings(3000),
                              wrSideCrossings(4000)};
  wrSurface& surface;
  double vSeamJump;
  double uSeamJump;
  std::vector<stPolygon> pieces;
  QeGePoint3dArray& vertices;
  // Per loop and node: the id of the crossing at that node, or -1.
  std::vector<std::vector<std::int32_t>> crossingIds;

private:
  stNode* corner(bool upperU, bool upperV);
  void joinTwins(bool graph);
  stNode* corners[4] = {nullptr, nullptr, nullptr, nullptr};
};
