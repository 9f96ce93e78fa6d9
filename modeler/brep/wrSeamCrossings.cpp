// Crossings of loop pieces with the sides of the parameter rectangle.
#include "modeler/brep/wrSeamCrossings.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeInterval.h"
#include "kernel/QeError.h"
#include "modeler/brep/wrSurface.h"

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
  c.id = idBase + added++;
  c.node = node;
  crossings.push_back(c);
  return c.id;
}

void wrSideCrossings::flipFrom(std::size_t index) {
  for (std::size_t i = index; i < crossings.size(); ++i) crossings[i].dir = -crossings[i].dir;
}

stCrossing& wrSideCrossings::last() {
  if (crossings.empty()) throw QeError(eQeInvalidIndex);
  return crossings.back();
}

stCrossing* wrSideCrossings::firstUnused() {
  for (stCrossing& c : crossings)
    if (!c.used && c.piece != -1) return &c;
  return nullptr;
}

stCrossing* wrSideCrossings::pairedCrossing(std::int32_t id) {
  auto at = std::find_if(crossings.begin(), crossings.end(), [id](const stCrossing& c) { return c.id == id; });
  if (at == crossings.end()) return nullptr;
  at->used = true;
  if (at->dir != -1) {
    auto next = at + 1;
    return next != crossings.end() && next->dir == -1 ? &*next : nullptr;
  }
  return at != crossings.begin() && (at - 1)->dir == 1 ? &*(at - 1) : nullptr;
}

void wrSideCrossings::sortAndAlternate() {
  // A strict weak order: ties (within 1e-10 and not enter-before-leave)
  // keep no particular order, as an unstable sort leaves them.
  std::sort(crossings.begin(), crossings.end(), crossingBefore);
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
  auto bothEnds = [](wrSideCrossings& side) { return side.isEmpty() || (side.firstIsEntering() && side.lastIsLeaving()); };
  auto alike = [](wrSideCrossings& a, wrSideCrossings& b) {
    if (a.isEmpty() || b.isEmpty()) return true;
    return a.firstIsEntering() == b.firstIsEntering() && a.lastIsLeaving() == b.lastIsLeaving();
  };
  if (closedU && !closedV) return bothEnds(sides[kUMax]) && bothEnds(sides[kUMin]);
  if (closedV && !closedU) return bothEnds(sides[kVMax]) && bothEnds(sides[kVMin]);
  if (closedU && closedV) return alike(sides[kUMax], sides[kUMin]) && alike(sides[kVMax], sides[kVMin]);
  return true;
}
