// First repairs of trimming loops in the parameter plane.
#include "modeler/brep/stLoopCleanUp.h"

#include <algorithm>
#include <cmath>

#include "modeler/brep/wrFaceContext.h"

namespace {

void fit(double& c, bool closed, double lower, double upper, double length, double x) {
  if (closed) {
    wrFoldIntoPeriod(c, lower, upper, length);
    if (std::abs(c - lower) <= x)
      c = lower;
    else if (std::abs(c - upper) <= x)
      c = upper;
    return;
  }
  if (c < lower + x / 2)
    c = lower;
  else if (c > upper - x / 2)
    c = upper;
}

} // namespace

void fitToDomain(stPolygon& loop, const wrSurfaceSummary& s, double x) {
  for (stNode* n : loop.nodes) {
    double& u = n->uv.x;
    double& v = n->uv.y;
    fit(u, s.closedInU, s.uLower, s.uUpper, s.uLength, x);
    fit(v, s.closedInV, s.vLower, s.vUpper, s.vLength, x);
    if (s.uMinSingular && std::abs(u - s.uLower) <= x) u = s.uLower;
    if (s.uMaxSingular && std::abs(u - s.uUpper) <= x) u = s.uUpper;
    if (s.vMinSingular && std::abs(v - s.vLower) <= x) v = s.vLower;
    if (s.vMaxSingular && std::abs(v - s.vUpper) <= x) v = s.vUpper;
  }
}

bool parameterBox(const stPolygon& loop, wrParamBox& box) {
  if (loop.nodes.empty()) return false;
  const QeGePoint2d& first = loop.nodes.front()->uv;
  box = {first.x, first.y, first.x, first.y};
  for (const stNode* n : loop.nodes) {
    box.uMin = std::min(box.uMin, n->uv.x), box.uMax = std::max(box.uMax, n->uv.x);
    box.vMin = std::min(box.vMin, n->uv.y), box.vMax = std::max(box.vMax, n->uv.y);
  }
  return true;
}

void faceBox(const std::vector<stPolygon>& loops, wrParamBox& box) {
  if (loops.empty()) return;
  box = wrParamBox();
  bool first = true;
  for (const stPolygon& loop : loops) {
    wrParamBox b;
    if (!parameterBox(loop, b)) continue;
    if (first) {
      box = b;
      first = false;
      continue;
    }
    box.uMin = std::min(box.uMin, b.uMin), box.uMax = std::max(box.uMax, b.uMax);
    box.vMin = std::min(box.vMin, b.vMin), box.vMax = std::max(box.vMax, b.vMax);
  }
}

void stClassifyLoop(stPolygon& loop, const wrSurfaceSummary& s, bool, double areaTol) {
  loop.split = false;
  const std::size_t n = loop.nodes.size();
  if (n < 2) return;
  if (!s.nurbsOrPlane)
    for (std::size_t i = 0; i < n; ++i) {
      const QeGePoint2d& prev = loop.nodes[(i + n - 1) % n]->uv;
      const QeGePoint2d& cur = loop.nodes[i]->uv;
      const bool ju = s.closedInU && std::abs(prev.x - cur.x) > s.uSeamJump;
      const bool jv = s.closedInV && std::abs(prev.y - cur.y) > s.vSeamJump;
      if (!ju && !jv) continue;
      const QeGeVector2d d = cur - prev;
      loop.kind = (ju ? d.y > 0 : d.x > 0) ? 5 : 6;
      return;
    }
  const double area = stDoubledArea(loop);
  loop.kind = (area > 0.0 ? kPolygonCounterClockwise : kPolygonClockwise) | (std::abs(area) <= areaTol ? kPolygonNoArea : 0);
}

void stMergeCloseNodes(stPolygon& loop, double step) {
  const QeGeTolerance within(step, step);
  auto close = [&](const stNode* a, const stNode* b) {
    return (std::abs(a->uv.x - b->uv.x) <= step && std::abs(a->uv.y - b->uv.y) <= step) || !stNodesDistinct(a, b);
  };
  auto merge = [](stNode* keep, stNode* gone) {
    if (keep == gone) return;
    keep->absorbSeamLinks(gone);
    releaseNode(gone);
  };
  while (loop.nodes.size() > 1 && close(loop.nodes.back(), loop.nodes.front())) {
    merge(loop.nodes.front(), loop.nodes.back());
    loop.nodes.pop_back();
  }
  for (std::size_t i = 1; i < loop.nodes.size();) {
    if (close(loop.nodes[i], loop.nodes[i - 1])) {
      merge(loop.nodes[i - 1], loop.nodes[i]);
      loop.nodes.erase(loop.nodes.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  if (loop.nodes.size() == 1) {
    releaseNode(loop.nodes.front());
    loop.nodes.clear();
  }
}
