// First repairs of trimming loops in the parameter plane.
#include "modeler/brep/stLoopCleanUp.h"

#include <algorithm>
#include <cmath>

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
