// First repairs of trimming loops in the parameter plane.
#include "modeler/brep/stLoopCleanUp.h"

#include <algorithm>
#include <cmath>

#include "modeler/brep/wrFaceContext.h"

namespace {

// Snaps one coordinate in two ways. A closed direction folds first and then snaps within x of a
// bound, so a value just short of the upper bound goes to upper and is not carried round to lower.
// An open direction clamps, which also brings in values far outside: with bounds 0 and 10 and x =
// 0.2, 0.05 and -3 both become 0 while 0.15 stays.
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

// Returns a reference into the node, so assigning to the result moves the node itself, in every
// loop that lists it.
double& coord(stNode* n, int c) { return c == 0 ? n->uv.x : n->uv.y; }

bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

bool onSeamBound(const wrSurfaceSummary& s, const QeGePoint2d& uv, double x) {
  const int c = classifySeamPoint(s, uv, x);
  return c == 1 || c == 3;
}

} // namespace

void fitToDomain(stPolygon& loop, const wrSurfaceSummary& s, double x) {
  for (stNode* n : loop.nodes) {
    double& u = n->uv.x;
    double& v = n->uv.y;
    fit(u, s.closedInU, s.uLower, s.uUpper, s.uLength, x);
    fit(v, s.closedInV, s.vLower, s.vUpper, s.vLength, x);
    // In an open direction fit reaches just x/2 inwards, so a singular side needs this second test
    // with the full x: for a side at 0 and x = 0.2, u = 0.15 passes fit unchanged and becomes 0
    // here. The exact value matters to collapseSingularRuns, which accepts nodes within 1e-10 of
    // the line.
    if (s.uMinSingular && std::abs(u - s.uLower) <= x) u = s.uLower;
    if (s.uMaxSingular && std::abs(u - s.uUpper) <= x) u = s.uUpper;
    if (s.vMinSingular && std::abs(v - s.vLower) <= x) v = s.vLower;
    if (s.vMaxSingular && std::abs(v - s.vUpper) <= x) v = s.vUpper;
  }
}

bool parameterBox(const stPolygon& loop, wrParamBox& box) {
  if (loop.nodes.empty()) return false;
  const QeGePoint2d& first = loop.nodes.front()->uv;
  // Seeded from a real node, since a zero box would pull the origin into the result.
  box = {first.x, first.y, first.x, first.y};
  for (const stNode* n : loop.nodes) {
    box.uMin = std::min(box.uMin, n->uv.x), box.uMax = std::max(box.uMax, n->uv.x);
    box.vMin = std::min(box.vMin, n->uv.y), box.vMax = std::max(box.vMax, n->uv.y);
  }
  return true;
}

void faceBox(const std::vector<stPolygon>& loops, wrParamBox& box) {
  if (loops.empty()) return;
  // From here the old content is gone: if every loop turns out to be empty, the caller gets a
  // default box and not its previous one.
  box = wrParamBox();
  bool first = true;
  for (const stPolygon& loop : loops) {
    wrParamBox b;
    // A loop without nodes has no extent; merging its default box would stretch the result.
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

// With fewer than two nodes the split flag is cleared but the kind keeps its earlier value. The
// unnamed flag has no influence on the result.
void stClassifyLoop(stPolygon& loop, const wrSurfaceSummary& s, bool, double areaTol) {
  loop.split = false;
  const std::size_t n = loop.nodes.size();
  if (n < 2) return;
  if (!s.nurbsOrPlane)
    for (std::size_t i = 0; i < n; ++i) {
      // The pair before node 0 is the closing one, from the last node. The first jumping pair met
      // decides, and the area is then not computed.
      const QeGePoint2d& prev = loop.nodes[(i + n - 1) % n]->uv;
      const QeGePoint2d& cur = loop.nodes[i]->uv;
      const bool ju = s.closedInU && std::abs(prev.x - cur.x) > s.uSeamJump;
      const bool jv = s.closedInV && std::abs(prev.y - cur.y) > s.vSeamJump;
      if (!ju && !jv) continue;
      const QeGeVector2d d = cur - prev;
      // As bits, 5 is 1 | 4 and 6 is 2 | 4, so a loop that gets its kind here also tests true for
      // kPolygonNoArea, which settleSeamNodes relies on to choose its branch.
      loop.kind = (ju ? d.y > 0 : d.x > 0) ? 5 : 6;
      return;
    }
  const double area = stDoubledArea(loop);
  // An area of exactly 0 counts as clockwise and gives 2 | 4 = 6; with areaTol 0.01, an area of
  // 0.001 gives 1 | 4 = 5. These values equal the winding kinds above, so the number alone does
  // not tell the two cases apart.
  loop.kind = (area > 0.0 ? kPolygonCounterClockwise : kPolygonClockwise) | (std::abs(area) <= areaTol ? kPolygonNoArea : 0);
}

void stMergeCloseNodes(stPolygon& loop, double step) {
  const QeGeTolerance within(step, step);
  // The step is compared per coordinate, so the neighbourhood is a square and not a circle. Nodes
  // that stNodesDistinct does not tell apart are close whatever the step.
  auto close = [&](const stNode* a, const stNode* b) {
    return (std::abs(a->uv.x - b->uv.x) <= step && std::abs(a->uv.y - b->uv.y) <= step) || !stNodesDistinct(a, b);
  };
  // Seam links are handed over before the release, while the node that goes still holds them. A
  // node listed twice in a row is the same object, which must stay alive, so just its second entry
  // is removed by the caller.
  auto merge = [](stNode* keep, stNode* gone) {
    if (keep == gone) return;
    keep->absorbSeamLinks(gone);
    releaseNode(gone);
  };
  // The closing pair is handled first and the front node survives, so the loop keeps its first
  // node.
  while (loop.nodes.size() > 1 && close(loop.nodes.back(), loop.nodes.front())) {
    merge(loop.nodes.front(), loop.nodes.back());
    loop.nodes.pop_back();
  }
  for (std::size_t i = 1; i < loop.nodes.size();) {
    // The comparison is with the last node kept, and i stays put after an erase. With step 1 and u
    // values 0, 0.6, 1.2 on one v, 0.6 merges into 0, and 1.2 is then measured against 0 and
    // stays.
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

// Example for k = 1, c0 = 0: (1,2), (5,0), (3,2) becomes (1,2), (1,0), (3,0), (3,2). The line is
// entered and left at constant u, and the segment between lies along the collapsed side.
void collapseSingularRuns(stPolygon& loop, double c0, int k, stNodePool& pool) {
  const std::size_t n = loop.nodes.size();
  if (n < 3) return;
  const int o = 1 - k;
  auto on = [&](std::size_t i) { return std::abs(coord(loop.nodes[i], k) - c0) <= 1e-10; };
  std::size_t d = 0;
  while (d < n && on(d)) ++d;
  // With every node on the line there is no neighbour to take a coordinate from, so the loop is
  // left as it is.
  if (d == n) return;
  // Positions dropped, and copies to add after a position; the order of
  // the loop (and so its first node) is kept.
  std::vector<bool> drop(n, false);
  std::vector<stNode*> after(n, nullptr);
  // The scan starts at a node off the line, so a run that wraps past the end of the list is met
  // whole, and the inner loop is sure to stop.
  std::size_t scanned = 0, i = d;
  while (scanned < n) {
    if (!on(i)) {
      i = (i + 1) % n, ++scanned;
      continue;
    }
    const std::size_t g = i;
    std::size_t length = 0;
    while (on(i)) i = (i + 1) % n, ++length, ++scanned;
    const std::size_t t = i;
    const std::size_t last = (g + length - 1) % n;
    stNode* first = loop.nodes[g];
    stNode* end = loop.nodes[last];
    // A segment needs two separate nodes. A lone node gets a copy after it; a run that starts and
    // ends with the same node gets the copy in its last position, as writing both ends into one
    // object would lose the first. The copy shares the vertex index, being the same 3D point.
    if (length == 1 || first == end) {
      stNode* copy = allocateNode(pool, first->uv, first->vertexIndex);
      if (length == 1)
        after[g] = copy;
      else
        loop.nodes[last] = copy;
      end = copy;
    }
    // Both neighbours are off the line, so no earlier run has rewritten them.
    const double before = coord(loop.nodes[(g + n - 1) % n], o);
    const double next = coord(loop.nodes[t], o);
    coord(first, o) = before, coord(first, k) = c0;
    coord(end, o) = next, coord(end, k) = c0;
    // The nodes between leave the loop's list but are not released, so their edges and pool slots
    // are untouched.
    if (length > 2)
      for (std::size_t j = (g + 1) % n; j != last; j = (j + 1) % n) drop[j] = true;
  }
  std::vector<stNode*> kept;
  // Runs are separated by at least one node off the line, so at most n/2 copies can be added.
  kept.reserve(n + n / 2);
  for (std::size_t j = 0; j < n; ++j) {
    if (!drop[j]) kept.push_back(loop.nodes[j]);
    if (after[j]) kept.push_back(after[j]);
  }
  loop.nodes.swap(kept);
}

void fixSingularCorners(stPolygon& loop, const wrSurfaceSummary& s, bool reversed, double x) {
  const std::size_t n = loop.nodes.size();
  if (n < 2) return;
  auto at = [x](const stNode* p, double u, double v) { return near(p->uv.x, u, x) && near(p->uv.y, v, x); };
  struct Row {
    bool applies;
    int side;           // coordinate the side fixes: 0 u, 1 v
    double sideValue;   // its value there
    double cu, cv;      // the corner a node sits at
    double target;      // the value of the other coordinate it moves to
    bool whenLeaving;   // reversed flag for prev off the side, next along it
  };
  const bool ru = s.closedInU, rv = s.closedInV;
  const Row rows[] = {
      {s.vMaxSingular && ru, 1, s.vUpper, s.uLower, s.vUpper, s.uUpper, true},
      {s.vMaxSingular && ru, 1, s.vUpper, s.uUpper, s.vUpper, s.uLower, false},
      {s.vMinSingular && ru, 1, s.vLower, s.uLower, s.vLower, s.uUpper, false},
      {s.vMinSingular && ru, 1, s.vLower, s.uUpper, s.vLower, s.uLower, true},
      {s.uMinSingular && rv, 0, s.uLower, s.uLower, s.vUpper, s.vLower, false},
      {s.uMinSingular && rv, 0, s.uLower, s.uLower, s.vLower, s.vUpper, true},
      {s.uMaxSingular && rv, 0, s.uUpper, s.uUpper, s.vUpper, s.vLower, false},
      {s.uMaxSingular && rv, 0, s.uUpper, s.uUpper, s.vLower, s.vUpper, false},
  };
  for (const Row& r : rows) {
    if (!r.applies) continue;
    // The target corner shares the side's fixed coordinate with the current one; the other
    // coordinate differs by the whole closed range.
    const double tu = r.side == 1 ? r.target : r.cu, tv = r.side == 1 ? r.cv : r.target;
    auto onSide = [&](const stNode* p) { return near(r.side == 0 ? p->uv.x : p->uv.y, r.sideValue, x); };
    for (std::size_t i = 0; i < n; ++i) {
      stNode* node = loop.nodes[i];
      if (!at(node, r.cu, r.cv)) continue;
      const stNode* prev = loop.nodes[(i + n - 1) % n];
      const stNode* next = loop.nodes[(i + 1) % n];
      const bool prevAtTarget = at(prev, tu, tv);
      bool move = false;
      // A neighbour already at the target corner does not count as lying along the side. For the
      // first row with u from 0 to 6 and v up to 1: node (0,1) between (0,0.5) and (3,1) moves to
      // (6,1) when reversed is true; between (3,1) and (0,0.5) it moves when reversed is false.
      if ((!onSide(prev) || prevAtTarget) && onSide(next) && !at(next, tu, tv))
        move = reversed == r.whenLeaving;
      else if (onSide(prev) && !prevAtTarget)
        move = reversed != r.whenLeaving;
      if (move) coord(node, 1 - r.side) = r.target;
    }
  }
  if (!(s.closedInU && s.closedInV)) return;
  auto atCorner = [&](const stNode* p) {
    return (near(p->uv.x, s.uLower, x) || near(p->uv.x, s.uUpper, x)) &&
           (near(p->uv.y, s.vLower, x) || near(p->uv.y, s.vUpper, x));
  };
  // Node 0 may follow corner nodes at the end of the list that are not yet placed, so it is
  // measured from the last node that is not at a corner. If there is none, node 0 stays and the
  // others follow it.
  const stNode* lastOff = nullptr;
  for (std::size_t i = n; i-- > 0;)
    if (!atCorner(loop.nodes[i])) {
      lastOff = loop.nodes[i];
      break;
    }
  for (std::size_t i = 0; i < n; ++i) {
    stNode* node = loop.nodes[i];
    if (!atCorner(node)) continue;
    const stNode* prev = i == 0 ? lastOff : loop.nodes[i - 1];
    if (!prev) continue;
    // Rounds the previous node to the nearest whole period: with lower 0 and length 6, a previous
    // u of 4 gives floor(1.17) = 1 and so 6, while 2 gives floor(0.83) = 0 and so 0. Going in list
    // order lets a run of corner nodes follow one another.
    node->uv.x = s.uLower + std::floor((prev->uv.x - s.uLower) / s.uLength + 0.5) * s.uLength;
    node->uv.y = s.vLower + std::floor((prev->uv.y - s.vLower) / s.vLength + 0.5) * s.vLength;
  }
}

void unwrapAndClassify(stPolygon& loop, const wrSurfaceSummary& s, bool reversed, double x, double areaTol) {
  loop.split = false;
  const std::size_t n = loop.nodes.size();
  if (n < 2) return;
  if (s.closedInU || s.closedInV) {
    auto jumpsU = [&](const stNode* a, const stNode* b) { return s.closedInU && std::abs(a->uv.x - b->uv.x) > s.uSeamJump; };
    auto jumpsV = [&](const stNode* a, const stNode* b) { return s.closedInV && std::abs(a->uv.y - b->uv.y) > s.vSeamJump; };
    const bool singularV = s.vMinSingular || s.vMaxSingular, singularU = s.uMinSingular || s.uMaxSingular;
    std::ptrdiff_t start = -1;
    std::size_t e = 0, walked = 0;
    bool backward = false;
    // The pair is looked at again after each shift, so one that keeps jumping would hold the walk
    // here for ever without the limit.
    for (int step = 0; step < 65000; ++step) {
      const std::size_t f = backward ? (e + n - 1) % n : (e + 1) % n;
      stNode* E = loop.nodes[e];
      stNode* F = loop.nodes[f];
      const bool ju = jumpsU(E, F), jv = jumpsV(E, F);
      if (!ju && !jv) {
        if (start < 0) start = std::ptrdiff_t(e);
        // The start node is the fixed reference and is not shifted. A loop that winds round the
        // surface therefore keeps a jump at its closing pair, which is what stClassifyLoop looks
        // for.
        e = f;
      } else if (start >= 0 && f != std::size_t(start)) {
        // Taken before the shift, because moving F changes its position. Meeting such a node ends
        // the pass: the forward walk turns back from the start node, the backward walk stops.
        const bool pinned = classifySeamPoint(s, F->uv, x) == 3;
        // F moves towards E: with period 6, E at 5.9 and F at 0.1, F becomes 6.1. Coordinates may
        // thus end up outside the domain.
        if (ju) F->uv.x += E->uv.x <= F->uv.x ? -s.uLength : s.uLength;
        if (jv) F->uv.y += E->uv.y <= F->uv.y ? -s.vLength : s.vLength;
        if (pinned) {
          if (backward) break;
          backward = true;
          e = std::size_t(start);
        }
        continue;
      } else {
        e = f;
      }
      // Every pair jumps: nothing to start from.
      if (start < 0 && ++walked >= n) break;
      if (start < 0 || e != std::size_t(start)) continue;
      if (backward) break;
      const stNode* S = loop.nodes[e];
      const stNode* P = loop.nodes[(e + n - 1) % n];
      const bool pu = jumpsU(S, P), pv = jumpsV(S, P);
      // A jump left at the closing pair is worth a backward pass if the other direction has a
      // singular side or both directions are closed; otherwise it is accepted as it is.
      if (!((pu && singularV) || (pv && singularU) || (s.closedInU && s.closedInV && (pu || pv)))) break;
      backward = true;
    }
  }
  // Reached for open surfaces too, so the kind is set even when nothing was unwrapped.
  stClassifyLoop(loop, s, reversed, areaTol);
}

void settleSeamNodes(stPolygon& loop, const wrSurfaceSummary& s, double x) {
  const std::size_t n = loop.nodes.size();
  if (n < 2 || !(s.closedInU || s.closedInV)) return;
  // Starting from a node off the seam gives the first pair a dependable side to compare with, and
  // each settled node then serves as p for the next pair.
  std::size_t from = 0;
  while (from < n && onSeamBound(s, loop.nodes[from]->uv, x)) ++from;
  if (from == n) from = 0;
  const bool closed[2] = {s.closedInU, s.closedInV};
  const double jump[2] = {s.uSeamJump, s.vSeamJump};
  const double lower[2] = {s.uLower, s.vLower}, upper[2] = {s.uUpper, s.vUpper};
  double t[2] = {x, x};
  for (int c : {0, 1})
    if (closed[c]) t[c] = std::min(x, jump[c] / 50);
  auto other = [&](double value, int c) { return near(value, lower[c], x) ? upper[c] : lower[c]; };
  for (std::size_t k = 0; k < n; ++k) {
    stNode* p = loop.nodes[(from + k) % n];
    stNode* q = loop.nodes[(from + k + 1) % n];
    for (int c : {0, 1}) {
      if (!closed[c]) continue;
      auto onBound = [&](const stNode* a, double tol) {
        const double v = c == 0 ? a->uv.x : a->uv.y;
        return near(v, lower[c], tol) || near(v, upper[c], tol);
      };
      auto jumps = [&] { return std::abs(coord(p, c) - coord(q, c)) >= jump[c]; };
      // Needs the kind from an earlier classification. With bounds 0 and 6, p = 0 and q = 6, q
      // goes to 0 and the jump is gone, so p stays; with q = 5.5, which is on no bound, p goes to
      // 6 instead.
      if (loop.kind & kPolygonNoArea) {
        // Each node moves at most once: a second move would undo the first.
        for (stNode* a : {q, p}) {
          if (!jumps()) break;
          if (!onBound(a, t[c])) continue;
          const double v = coord(a, c);
          coord(a, c) = near(v, lower[c], t[c]) ? upper[c] : lower[c];
        }
      } else if (!p->uv.isEqualTo(q->uv, QeGeTolerance(x, x)) && onBound(q, x) && !onBound(p, x) && jumps()) {
        coord(q, c) = other(coord(q, c), c);
      }
    }
  }
}

void insertCornerNodes(stPolygon& loop, const wrSurfaceSummary& s, stNodePool& pool) {
  if (!(s.closedInU && s.closedInV)) return;
  auto nearer = [](double value, double lower, double upper) {
    return std::abs(value - lower) <= std::abs(value - upper) ? lower : upper;
  };
  std::size_t insertions = 0;
  for (std::size_t i = 0; i < loop.nodes.size() && loop.nodes.size() > 1;) {
    const std::size_t n = loop.nodes.size();
    stNode* prev = loop.nodes[(i + n - 1) % n];
    stNode* cur = loop.nodes[i];
    if (!(std::abs(prev->uv.x - cur->uv.x) > s.uSeamJump && std::abs(prev->uv.y - cur->uv.y) > s.vSeamJump)) {
      ++i;
      continue;
    }
    const QeGePoint2d cp(nearer(prev->uv.x, s.uLower, s.uUpper), nearer(prev->uv.y, s.vLower, s.vUpper));
    const QeGePoint2d cc(nearer(cur->uv.x, s.uLower, s.uUpper), nearer(cur->uv.y, s.vLower, s.vUpper));
    // Shares v with the corner of prev and u with the corner of cur, so the step to it crosses one
    // seam and the step from it the other. On a 0 to 6 square, prev (6,6) and cur (0,0) give
    // (0,6).
    const QeGePoint2d m(cc.x, cp.y);
    const bool prevAt = prev->uv.isEqualTo(cp), curAt = cur->uv.isEqualTo(cc);
    // Without an end on a corner there is no vertex index to give the new nodes, so the pair is
    // left.
    if (!prevAt && !curAt) {
      ++i;
      continue;
    }
    // All four domain corners are one 3D point on a surface closed both ways, so each added node
    // can carry the index of the end that sits on a corner.
    const std::int32_t vertex = prevAt ? prev->vertexIndex : cur->vertexIndex;
    std::vector<QeGePoint2d> corners;
    if (prevAt && curAt)
      corners = {m, m};
    else if (prevAt)
      corners = {m, m, cc};
    else
      corners = {cp, m, m};
    std::vector<stNode*> added;
    for (const QeGePoint2d& c : corners) added.push_back(allocateNode(pool, c, vertex));
    // Between prev and cur; before the first node that is after the last.
    // The same position is looked at again: the new pairs jump one way only.
    loop.nodes.insert(i == 0 ? loop.nodes.end() : loop.nodes.begin() + std::ptrdiff_t(i), added.begin(), added.end());
    if (++insertions > 4 * n) break;
  }
}
