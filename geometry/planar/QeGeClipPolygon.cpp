/*
 * Combines two sets of contours by a boolean operation with a plane sweep from low to high y, and
 * gives the result as closed contours or as triangle strips. Contours are first cut into rising
 * chains of edges, filed by the y where they start. The sweep then keeps the edges that cross the
 * current beam in a list ordered by x. At a beam boundary, and at each crossing inside a beam, the
 * inside state of the four surrounding regions gives a vertex class, which the contour or strip
 * functions turn into output. Working memory belongs to one ClipRun and is linked by raw pointers,
 * so its elements must not move during a run.
 */
#include "geometry/planar/QeGeClipPolygon.h"

#include "kernel/QeError.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <set>
#include <vector>

namespace {

// First index of the paired edge fields: the state just above the current beam boundary, and the
// one just below it, inherited from the previous beam.
constexpr int kAbove = 0, kBelow = 1;
// These must stay 0 and 1, because the sweep writes !type to address the other polygon.
constexpr int kClip = 0, kSubj = 1;
// Coincident edges form a bundle. The last one in x order is the head and carries the combined
// flags; those before it are tails with their flags cleared.
constexpr int kUnbundled = 0, kHead = 1, kTail = 2;

// The value is a sum of bits, one for each quadrant inside the result: 1 below and before the
// edge, 2 below and after, 4 above and before, 8 above and after, where above means greater y and
// before means smaller x. The sweep computes it as a number, so the order here is fixed. A left
// edge has both quadrants after it inside, 2 + 8 = 10, which is kLed.
enum VertexClass : int
{
  kNul = 0, kEmx, kEli, kTed, kEri, kRed, kImm, kImn, kEmn, kEmm, kLed, kIli, kBed, kIri, kImx, kFul
};

// Next horizontal state by current state and 2 * (exists - 1) + parity.
constexpr int kNextHorizontal[3][6] = {{1, 2, 2, 1, 0, 0}, {0, 0, 0, 0, 2, 2}, {0, 0, 0, 0, 1, 1}};

struct Point
{
  double x = 0, y = 0;
};

struct OutVertex
{
  double x, y;
  OutVertex* next;
};

// An output contour, or a triangle strip under construction.
struct Output
{
  // Contours: nonzero until merged into another, then the vertex count while writing. Strips: the
  // number of vertices so far, starting at 1 for the one newStrip adds.
  int active = 1;
  // Rewritten at each merge, so the last merge of a contour decides it.
  bool hole = false;
  // For a contour both ends belong to a single list that runs from ends[0] to ends[1]; for a strip
  // they head two separate lists.
  OutVertex* ends[2] = {nullptr, nullptr}; // left, right chains (strips: heads)
  OutVertex* tails[2] = {nullptr, nullptr}; // strips: chain ends
  Output* next = nullptr;
  // The output that really holds the vertices, itself until merged. Edges may keep pointing to a
  // merged output, so contour vertices are added through this.
  Output* proxy = nullptr;
};

// One rising edge, with bot.y < top.y. Horizontal edges are never stored; the sweep infers them
// from the edges at their ends.
struct Edge
{
  Point bot, top;
  // x at the bottom and at the top of the current beam, and the change of x per unit of y.
  double xb = 0, xt = 0, dx = 0;
  int type = 0;
  // By [above or below][clip or subject]: whether the edge, or its bundle, counts as a boundary of
  // that polygon there.
  bool bundle[2][2] = {{false, false}, {false, false}};
  // By polygon, the parity just before the edge, on its smaller x side.
  int bside[2] = {0, 0};
  int bstate[2] = {kUnbundled, kUnbundled};
  Output* outp[2] = {nullptr, nullptr};
  // Neighbours in the active edge list. succ continues the same rising chain, and nextBound links
  // the chains that start at one y.
  Edge* prev = nullptr;
  Edge* next = nullptr;
  Edge* pred = nullptr;
  Edge* succ = nullptr;
  Edge* nextBound = nullptr;
};

// The chains that start at one y, linked through nextBound and ordered by x, then by dx.
struct LocalMin
{
  double y;
  Edge* firstBound;
};

// e0 is the edge with the smaller x below the crossing. y is measured from the bottom of the beam,
// not from zero.
struct Intersection
{
  Edge* e0;
  Edge* e1;
  double x, y;
};

// Everything one call builds; freed together on every path.
struct ClipRun
{
  int op = 0;
  bool strips = false;
  // Each table is sized once, before pointers into it are taken; resizing it later would leave the
  // links between edges dangling.
  std::vector<Edge> edges[2];
  std::vector<LocalMin> lmt; // ascending y
  // The distinct y values of the kept vertices; the set sorts them and drops duplicates.
  std::set<double> scanbeams;
  // Deques, because adding at the end leaves the addresses of existing elements valid, and outputs
  // and vertices are linked by address.
  std::deque<Output> outputs;
  std::deque<OutVertex> vertices;
  Output* outList = nullptr; // contours: pushed at the front
  Output* stripHead = nullptr; // strips: appended at the end
  Output* stripTail = nullptr;

  OutVertex* newVertex(double x, double y)
  {
    vertices.push_back({x, y, nullptr});
    return &vertices.back();
  }
};

// Drops a vertex whose two neighbours share its y, the middle of a horizontal run. In (0,0),
// (1,0), (2,0), (2,5) only (1,0) goes. A contour that is flat throughout loses all its vertices
// and so adds no edges.
bool keptVertex(const ClipVertexList& c, int i)
{
  const int n = c.numVertices;
  const double y = c.vertex[i].y;
  return c.vertex[(i + n - 1) % n].y != y || c.vertex[(i + 1) % n].y != y;
}

void insertBound(ClipRun& run, double y, Edge* e)
{
  auto it = run.lmt.begin();
  while (it != run.lmt.end() && it->y < y)
    ++it;
  // The insertion moves entries of the vector, so the pointer to firstBound is taken only
  // afterwards.
  if (it == run.lmt.end() || it->y != y)
    it = run.lmt.insert(it, LocalMin{y, nullptr});
  Edge** b = &it->firstBound;
  // The same order as addEdgeToAet uses: x first, then dx for chains that start at one point.
  while (*b && (e->bot.x > (*b)->bot.x || (e->bot.x == (*b)->bot.x && e->dx >= (*b)->dx)))
    b = &(*b)->nextBound;
  e->nextBound = *b;
  *b = e;
}

// Counts the kept vertices first so that the table gets its final size at once, then cuts each
// contour into rising chains of consecutive edges. Marked contours add neither edges nor beam
// boundaries.
void buildEdgeTable(ClipRun& run, const ClipPolygon& p, const std::vector<bool>& marked, int type)
{
  size_t total = 0;
  for (int c = 0; c < p.numContours; ++c)
    if (!marked[c] && p.contour[c].numVertices > 0)
      for (int i = 0; i < p.contour[c].numVertices; ++i)
        if (keptVertex(p.contour[c], i))
          ++total;
  std::vector<Edge>& table = run.edges[type];
  table.resize(total);
  size_t used = 0;
  std::vector<Point> v;
  for (int c = 0; c < p.numContours; ++c) {
    const ClipVertexList& contour = p.contour[c];
    if (marked[c] || contour.numVertices <= 0)
      continue;
    v.clear();
    for (int i = 0; i < contour.numVertices; ++i)
      if (keptVertex(contour, i)) {
        v.push_back({contour.vertex[i].x, contour.vertex[i].y});
        run.scanbeams.insert(contour.vertex[i].y);
      }
    const int n = static_cast<int>(v.size());
    auto nextIndex = [n](int i) { return (i + 1) % n; };
    auto prevIndex = [n](int i) { return (i + n - 1) % n; };
    for (int pass = 0; pass < 2; ++pass) {
      // Forward bounds follow next vertices upward, reverse ones previous.
      auto step = [&](int i) { return pass == 0 ? nextIndex(i) : prevIndex(i); };
      for (int min = 0; min < n; ++min) {
        // One comparison is strict and the other is not, so a flat bottom starts one chain at each
        // of its ends. For the square (0,0), (4,0), (4,3), (0,3) the forward pass starts at (4,0)
        // and the reverse pass at (0,0). At a pointed bottom both passes start at the same vertex.
        const bool isMin = pass == 0 ? (v[prevIndex(min)].y >= v[min].y && v[nextIndex(min)].y > v[min].y)
                                     : (v[prevIndex(min)].y > v[min].y && v[nextIndex(min)].y >= v[min].y);
        if (!isMin)
          continue;
        int count = 1;
        int max = step(min);
        // The strict rise ends the chain at a flat top, and keeps the divisor of dx below from
        // being zero.
        while (v[step(max)].y > v[max].y) {
          ++count;
          max = step(max);
        }
        if (used + static_cast<size_t>(count) > table.size())
          return; // cannot happen: every kept vertex starts at most one edge
        Edge* e = &table[used];
        used += static_cast<size_t>(count);
        int vi = min;
        for (int i = 0; i < count; ++i) {
          e[i].xb = v[vi].x;
          e[i].bot = v[vi];
          vi = step(vi);
          e[i].top = v[vi];
          e[i].dx = (e[i].top.x - e[i].bot.x) / (e[i].top.y - e[i].bot.y);
          e[i].type = type;
          e[i].succ = i + 1 < count ? &e[i + 1] : nullptr;
          e[i].pred = i > 0 ? &e[i - 1] : nullptr;
          e[i].bside[kClip] = run.op == kClipDifference ? 1 : 0;
          e[i].bside[kSubj] = 0;
        }
        // Only the first edge is filed; the sweep reaches the rest through succ.
        insertBound(run, v[min].y, e);
      }
    }
  }
}

// Inserts by x at the beam bottom, then by dx, so edges leaving one point stand in the order they
// have just above it. The parity count over the list depends on this order.
void addEdgeToAet(Edge*& aet, Edge* edge)
{
  Edge* prev = nullptr;
  Edge* cur = aet;
  while (cur && (edge->xb > cur->xb || (edge->xb == cur->xb && edge->dx >= cur->dx))) {
    prev = cur;
    cur = cur->next;
  }
  edge->prev = prev;
  edge->next = cur;
  if (cur)
    cur->prev = edge;
  if (prev)
    prev->next = edge;
  else
    aet = edge;
}

void addIntersection(std::vector<Intersection>& it, Edge* e0, Edge* e1, double x, double y)
{
  auto pos = it.begin();
  // Crossings stay in ascending y, and equal ones in the order they were found. The sweep swaps
  // neighbours crossing by crossing, so a wrong order would meet edges that are not yet adjacent.
  while (pos != it.end() && pos->y <= y)
    ++pos;
  it.insert(pos, Intersection{e0, e1, x, y});
}

// A list ordered by xt, with the largest at its head and prev leading to smaller ones.
struct SortedEdge
{
  Edge* edge;
  double xb, xt, dx;
  SortedEdge* prev;
};

// An insertion sort by x at the top of the beam, fed in order of x at the bottom: each edge passed
// on the way is one that the new edge crosses. With dy 10, an edge from x 0 to 8 and one from 4 to
// 2 give den = 8 + 2 = 10, r = 4 / 10 = 0.4, and the crossing x = 3.2, y = 4.
void buildIntersectionTable(std::vector<Intersection>& it, Edge* aet, double dy)
{
  it.clear();
  std::deque<SortedEdge> nodes;
  SortedEdge* st = nullptr;
  for (Edge* edge = aet; edge; edge = edge->next) {
    // Tails are left out, so a bundle crosses as one edge. A head whose flags cancelled out stays
    // in, since its bundle must still change places.
    if (!(edge->bstate[kAbove] == kHead || edge->bundle[kAbove][kClip] || edge->bundle[kAbove][kSubj]))
      continue;
    SortedEdge** slot = &st;
    for (;;) {
      SortedEdge* node = *slot;
      if (!node) {
        nodes.push_back({edge, edge->xb, edge->xt, edge->dx, nullptr});
        *slot = &nodes.back();
        break;
      }
      const double den = (node->xt - node->xb) - (edge->xt - edge->xb);
      // No crossing when the order at the top is the same, nor when the edges are parallel or
      // nearly so, which also guards the division.
      if (edge->xt >= node->xt || edge->dx == node->dx || std::fabs(den) <= DBL_EPSILON) {
        nodes.push_back({edge, edge->xb, edge->xt, edge->dx, node});
        *slot = &nodes.back();
        break;
      }
      const double r = (edge->xb - node->xb) / den;
      addIntersection(it, node->edge, edge, node->xb + r * (node->xt - node->xb), r * dy);
      // The new edge belongs further down the list, so its slot moves past this node and the next
      // one is compared.
      slot = &node->prev;
    }
  }
}

// --- contour output ---------------------------------------------------------

void newPolygon(ClipRun& run, Edge* edge, double x, double y)
{
  run.outputs.emplace_back();
  Output* p = &run.outputs.back();
  p->proxy = p;
  OutVertex* v = run.newVertex(x, y);
  // One vertex is both ends at first; addLeft and addRight then grow the list in opposite
  // directions.
  p->ends[0] = p->ends[1] = v;
  p->next = run.outList;
  run.outList = p;
  edge->outp[kAbove] = p;
}

// Puts the vertex before the left end of the contour that p now stands for. A null output is
// ignored.
void addLeft(ClipRun& run, Output* p, double x, double y)
{
  if (!p)
    return;
  OutVertex* v = run.newVertex(x, y);
  v->next = p->proxy->ends[0];
  p->proxy->ends[0] = v;
}

void addRight(ClipRun& run, Output* p, double x, double y)
{
  if (!p)
    return;
  OutVertex* v = run.newVertex(x, y);
  p->proxy->ends[1]->next = v;
  p->proxy->ends[1] = v;
}

// Repoints each output that stood for `from`, including `from` itself, so one step through proxy
// always reaches the surviving contour. Those repointed become inactive and are not written.
void redirect(ClipRun& run, Output* from, Output* to)
{
  for (Output* n = run.outList; n; n = n->next)
    if (n->proxy == from) {
      n->active = 0;
      n->proxy = to;
    }
}

// Puts p's list in front of q's, and q's contour survives. When both are already the same contour
// it has closed on itself, and only the hole flag changes.
void mergeLeft(ClipRun& run, Output* p, Output* q)
{
  if (!p || !q)
    return;
  q->proxy->hole = true;
  if (p->proxy != q->proxy) {
    Output* target = p->proxy;
    target->ends[1]->next = q->proxy->ends[0];
    q->proxy->ends[0] = target->ends[0];
    redirect(run, target, q->proxy);
  }
}

// The mirror case: p's list goes behind q's, and the contour counts as an outer one.
void mergeRight(ClipRun& run, Output* p, Output* q)
{
  if (!p || !q)
    return;
  q->proxy->hole = false;
  if (p->proxy != q->proxy) {
    Output* target = p->proxy;
    q->proxy->ends[1]->next = target->ends[0];
    q->proxy->ends[1] = target->ends[1];
    redirect(run, target, q->proxy);
  }
}

// --- strip output -------------------------------------------------------------

void newStrip(ClipRun& run, Edge* edge, double x, double y)
{
  if (!edge)
    return;
  // A strip starts with one vertex on its left chain and joins the end of the list, so strips are
  // written in the order they began. It replaces the edge's output above.
  run.outputs.emplace_back();
  Output* s = &run.outputs.back();
  s->proxy = s;
  OutVertex* v = run.newVertex(x, y);
  s->ends[0] = s->tails[0] = v;
  if (run.stripTail)
    run.stripTail->next = s;
  else
    run.stripHead = s;
  run.stripTail = s;
  edge->outp[kAbove] = s;
}

// Appends to the left (side 0) or right (side 1) chain of the edge's output
// above or below; an edge without that output adds nothing.
void stripVertex(ClipRun& run, Edge* edge, int where, int side, double x, double y)
{
  if (!edge || !edge->outp[where])
    return;
  Output* s = edge->outp[where];
  OutVertex* v = run.newVertex(x, y);
  // The right chain of a new strip is empty, so its first vertex becomes the head.
  if (s->tails[side])
    s->tails[side]->next = v;
  else
    s->ends[side] = v;
  s->tails[side] = v;
  ++s->active;
}

// Nearest edge before (or after) e with an above output, and its x at y.
Edge* prevOutputEdge(Edge* e, double y, double& x)
{
  for (Edge* d = e->prev; d; d = d->prev)
    if (d->outp[kAbove]) {
      // Computed from the edge's own bottom point, because xb holds only at the beam boundary
      // while y may lie inside the beam.
      x = d->bot.x + d->dx * (y - d->bot.y);
      return d;
    }
  // x is left as it was; the callers pass the null edge on to stripVertex or newStrip, which
  // ignore it.
  return nullptr;
}

Edge* nextOutputEdge(Edge* e, double y, double& x)
{
  for (Edge* d = e->next; d; d = d->next)
    if (d->outp[kAbove]) {
      x = d->bot.x + d->dx * (y - d->bot.y);
      return d;
    }
  return nullptr;
}

// --- the sweep --------------------------------------------------------------

struct BoundaryState
{
  // The x of the last vertex or side edge handled at this boundary. It starts below ordinary
  // coordinates, so the first comparison finds a difference.
  double px = -DBL_MAX;
  // The output carried along a horizontal edge, from the edge that opens it to the one that closes
  // it.
  Output* cf = nullptr; // contours: the current output
  Edge* cfEdge = nullptr; // strips: the current edge
  int cft = 0;
};

// Some classes open a horizontal edge and leave its output in s.cf; others close it and take that
// output. For a square with corners (0,0) and (4,3), y 0 gives kEmn at x 0 and kEri at x 4, and y
// 3 gives kEli, then kEmx, which merges the contour with itself.
void boundaryContour(ClipRun& run, BoundaryState& s, Edge* edge, int vclass, double yb)
{
  const double xb = edge->xb;
  switch (vclass) {
  case kEmn:
  case kImn:
    newPolygon(run, edge, xb, yb);
    s.px = xb;
    s.cf = edge->outp[kAbove];
    break;
  case kEri:
    // Equal x means the two edges meet in a point, whose vertex is already there.
    if (xb != s.px) {
      addRight(run, s.cf, xb, yb);
      s.px = xb;
    }
    edge->outp[kAbove] = s.cf;
    s.cf = nullptr;
    break;
  case kEli:
    addLeft(run, edge->outp[kBelow], xb, yb);
    s.px = xb;
    s.cf = edge->outp[kBelow];
    break;
  case kEmx:
    if (xb != s.px) {
      addLeft(run, s.cf, xb, yb);
      s.px = xb;
    }
    mergeRight(run, s.cf, edge->outp[kBelow]);
    s.cf = nullptr;
    break;
  case kIli:
    if (xb != s.px) {
      addLeft(run, s.cf, xb, yb);
      s.px = xb;
    }
    edge->outp[kAbove] = s.cf;
    s.cf = nullptr;
    break;
  case kIri:
    addRight(run, edge->outp[kBelow], xb, yb);
    s.px = xb;
    s.cf = edge->outp[kBelow];
    edge->outp[kBelow] = nullptr;
    break;
  case kImx:
    if (xb != s.px) {
      addRight(run, s.cf, xb, yb);
      s.px = xb;
    }
    mergeLeft(run, s.cf, edge->outp[kBelow]);
    s.cf = nullptr;
    edge->outp[kBelow] = nullptr;
    break;
  case kImm:
    if (xb != s.px) {
      addRight(run, s.cf, xb, yb);
      s.px = xb;
    }
    // Two opposite corners are inside here: what ends below is joined first, and then a separate
    // contour starts at the same point.
    mergeLeft(run, s.cf, edge->outp[kBelow]);
    edge->outp[kBelow] = nullptr;
    newPolygon(run, edge, xb, yb);
    s.cf = edge->outp[kAbove];
    break;
  case kEmm:
    if (xb != s.px) {
      addLeft(run, s.cf, xb, yb);
      s.px = xb;
    }
    mergeRight(run, s.cf, edge->outp[kBelow]);
    edge->outp[kBelow] = nullptr;
    newPolygon(run, edge, xb, yb);
    s.cf = edge->outp[kAbove];
    break;
  case kLed:
    // A vertex is needed only where the edge begins; an edge that merely passes a beam boundary
    // runs straight on.
    if (edge->bot.y == yb)
      addLeft(run, edge->outp[kBelow], xb, yb);
    edge->outp[kAbove] = edge->outp[kBelow];
    s.px = xb;
    break;
  case kRed:
    if (edge->bot.y == yb)
      addRight(run, edge->outp[kBelow], xb, yb);
    edge->outp[kAbove] = edge->outp[kBelow];
    s.px = xb;
    break;
  default:
    break;
  }
}

// Works like boundaryContour but remembers the edge rather than its output, because a strip may
// have to be ended and begun again on the left edge met earlier.
void boundaryStrip(ClipRun& run, BoundaryState& s, Edge* edge, int vclass, double yb)
{
  const double xb = edge->xb;
  Edge* cf = s.cfEdge;
  // The first sentence of the internal minimum: a left edge met before
  // starts a new strip at its current x.
  auto closeLeft = [&] {
    if (s.cft == kLed && cf) {
      // An edge that starts at yb had this vertex added by kLed already.
      if (cf->bot.y != yb)
        stripVertex(run, cf, kBelow, 0, cf->xb, yb);
      newStrip(run, cf, cf->xb, yb);
    }
  };
  switch (vclass) {
  case kEmn:
    newStrip(run, edge, xb, yb);
    s.cfEdge = edge;
    break;
  case kEri:
    edge->outp[kAbove] = cf ? cf->outp[kAbove] : nullptr;
    if (cf && xb != cf->xb)
      stripVertex(run, edge, kAbove, 1, xb, yb);
    s.cfEdge = nullptr;
    break;
  case kEli:
    stripVertex(run, edge, kBelow, 0, xb, yb);
    edge->outp[kAbove] = nullptr;
    s.cfEdge = edge;
    break;
  case kEmx:
    if (!cf || xb != cf->xb)
      stripVertex(run, edge, kBelow, 1, xb, yb);
    edge->outp[kAbove] = nullptr;
    s.cfEdge = nullptr;
    break;
  case kImn:
    closeLeft();
    edge->outp[kAbove] = cf ? cf->outp[kAbove] : nullptr;
    // A gap opens in the region here. This edge becomes the right side of the strip on the left
    // edge, and the following kIli starts the strip beyond the gap.
    stripVertex(run, edge, kAbove, 1, xb, yb);
    break;
  case kIli:
    newStrip(run, edge, xb, yb);
    s.cfEdge = edge;
    s.cft = kIli;
    break;
  case kIri:
    closeLeft();
    stripVertex(run, edge, kBelow, 1, xb, yb);
    edge->outp[kAbove] = nullptr;
    break;
  case kImx:
    stripVertex(run, edge, kBelow, 0, xb, yb);
    edge->outp[kAbove] = nullptr;
    s.cft = kImx;
    break;
  case kImm:
    stripVertex(run, edge, kBelow, 0, xb, yb);
    edge->outp[kAbove] = cf ? cf->outp[kAbove] : nullptr;
    if (cf && xb != cf->xb)
      stripVertex(run, cf, kAbove, 1, xb, yb);
    s.cfEdge = edge;
    break;
  case kEmm:
    stripVertex(run, edge, kBelow, 1, xb, yb);
    edge->outp[kAbove] = nullptr;
    newStrip(run, edge, xb, yb);
    s.cfEdge = edge;
    break;
  case kLed:
    if (edge->bot.y == yb)
      stripVertex(run, edge, kBelow, 0, xb, yb);
    edge->outp[kAbove] = edge->outp[kBelow];
    s.cfEdge = edge;
    s.cft = kLed;
    break;
  case kRed:
    edge->outp[kAbove] = cf ? cf->outp[kAbove] : nullptr;
    // After a plain left edge, the strip takes vertices only if one of its sides starts at yb. If
    // the left one does, its vertex is already there; if just the right one does, both sides get
    // one, left first. Otherwise the strip continues without a vertex.
    if (s.cft == kLed && cf) {
      if (cf->bot.y == yb) {
        stripVertex(run, edge, kBelow, 1, xb, yb);
      } else if (edge->bot.y == yb) {
        stripVertex(run, cf, kBelow, 0, cf->xb, yb);
        stripVertex(run, edge, kBelow, 1, xb, yb);
      }
    } else {
      // The strip below ends at this edge, and the one above, taken from the left edge, gets its
      // first right vertex.
      stripVertex(run, edge, kBelow, 1, xb, yb);
      stripVertex(run, edge, kAbove, 1, xb, yb);
    }
    s.cfEdge = nullptr;
    break;
  default:
    break;
  }
}

// Above the crossing e0 and e1 have changed sides, so an output that continues passes from one
// edge to the other. In kEri just the left region is inside: e0 bounds it up to the crossing and
// e1 from there on.
void intersectionContour(ClipRun& run, Edge* e0, Edge* e1, int vclass, double ix, double iy)
{
  Output* p = e0->outp[kAbove];
  Output* q = e1->outp[kAbove];
  switch (vclass) {
  case kEmn:
  case kImn:
    newPolygon(run, e0, ix, iy);
    // Both edges border the region that opens above, so they share its output.
    e1->outp[kAbove] = e0->outp[kAbove];
    break;
  case kEri:
    if (p) {
      addRight(run, p, ix, iy);
      e1->outp[kAbove] = p;
      e0->outp[kAbove] = nullptr;
    }
    break;
  case kEli:
    if (q) {
      addLeft(run, q, ix, iy);
      e0->outp[kAbove] = q;
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kEmx:
    if (p && q) {
      addLeft(run, p, ix, iy);
      mergeRight(run, p, q);
      e0->outp[kAbove] = nullptr;
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kIli:
    if (p) {
      addLeft(run, p, ix, iy);
      e1->outp[kAbove] = p;
      e0->outp[kAbove] = nullptr;
    }
    break;
  case kIri:
    if (q) {
      addRight(run, q, ix, iy);
      e0->outp[kAbove] = q;
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kImx:
    if (p && q) {
      addRight(run, p, ix, iy);
      mergeLeft(run, p, q);
      e0->outp[kAbove] = nullptr;
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kImm:
    if (p && q) {
      addRight(run, p, ix, iy);
      mergeLeft(run, p, q);
      newPolygon(run, e0, ix, iy);
      e1->outp[kAbove] = e0->outp[kAbove];
    }
    break;
  case kEmm:
    if (p && q) {
      addLeft(run, p, ix, iy);
      mergeRight(run, p, q);
      newPolygon(run, e0, ix, iy);
      e1->outp[kAbove] = e0->outp[kAbove];
    }
    break;
  // In the remaining classes the boundary runs straight on along one edge, or there is none, so no
  // vertex is needed.
  default:
    break;
  }
}

// A strip needs its left and right chains to keep pace, so a crossing also puts vertices at its
// own y on the nearest edges with an output to the left or right.
void intersectionStrip(ClipRun& run, Edge* e0, Edge* e1, int vclass, double ix, double iy)
{
  Output* p = e0->outp[kAbove];
  Output* q = e1->outp[kAbove];
  double px = 0, nx = 0;
  Edge* prevEdge = nullptr;
  Edge* nextEdge = nullptr;
  switch (vclass) {
  case kEmn:
    newStrip(run, e1, ix, iy);
    e0->outp[kAbove] = e1->outp[kAbove];
    break;
  case kEri:
    if (p) {
      prevEdge = prevOutputEdge(e0, iy, px);
      stripVertex(run, prevEdge, kAbove, 0, px, iy);
      stripVertex(run, e0, kAbove, 1, ix, iy);
      e1->outp[kAbove] = e0->outp[kAbove];
      e0->outp[kAbove] = nullptr;
    }
    break;
  case kEli:
    if (q) {
      nextEdge = nextOutputEdge(e1, iy, nx);
      stripVertex(run, e1, kAbove, 0, ix, iy);
      stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      e0->outp[kAbove] = e1->outp[kAbove];
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kEmx:
    if (p && q) {
      stripVertex(run, e0, kAbove, 0, ix, iy);
      e0->outp[kAbove] = nullptr;
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kImn:
    // A gap opens above the crossing. The full-width strip is closed, then one strip starts
    // between the left neighbour and e1, and another between e0 and the right neighbour.
    prevEdge = prevOutputEdge(e0, iy, px);
    stripVertex(run, prevEdge, kAbove, 0, px, iy);
    nextEdge = nextOutputEdge(e1, iy, nx);
    stripVertex(run, nextEdge, kAbove, 1, nx, iy);
    newStrip(run, prevEdge, px, iy);
    e1->outp[kAbove] = prevEdge ? prevEdge->outp[kAbove] : nullptr;
    stripVertex(run, e1, kAbove, 1, ix, iy);
    newStrip(run, e0, ix, iy);
    if (nextEdge) {
      nextEdge->outp[kAbove] = e0->outp[kAbove];
      stripVertex(run, nextEdge, kAbove, 1, nx, iy);
    }
    break;
  case kIli:
    if (p) {
      stripVertex(run, e0, kAbove, 0, ix, iy);
      nextEdge = nextOutputEdge(e1, iy, nx);
      stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      e1->outp[kAbove] = e0->outp[kAbove];
      e0->outp[kAbove] = nullptr;
    }
    break;
  case kIri:
    if (q) {
      stripVertex(run, e1, kAbove, 1, ix, iy);
      prevEdge = prevOutputEdge(e0, iy, px);
      stripVertex(run, prevEdge, kAbove, 0, px, iy);
      e0->outp[kAbove] = e1->outp[kAbove];
      e1->outp[kAbove] = nullptr;
    }
    break;
  case kImx:
    if (p && q) {
      // The gap between the two strips closes here. Both end at this point, and a single strip
      // from the left neighbour to the right neighbour takes over.
      stripVertex(run, e0, kAbove, 1, ix, iy);
      stripVertex(run, e1, kAbove, 0, ix, iy);
      e0->outp[kAbove] = nullptr;
      e1->outp[kAbove] = nullptr;
      prevEdge = prevOutputEdge(e0, iy, px);
      stripVertex(run, prevEdge, kAbove, 0, px, iy);
      newStrip(run, prevEdge, px, iy);
      nextEdge = nextOutputEdge(e1, iy, nx);
      stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      if (nextEdge) {
        nextEdge->outp[kAbove] = prevEdge ? prevEdge->outp[kAbove] : nullptr;
        stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      }
    }
    break;
  case kImm:
    if (p && q) {
      // One gap ends and another begins at the same point, so both strips end and two new ones
      // start.
      stripVertex(run, e0, kAbove, 1, ix, iy);
      stripVertex(run, e1, kAbove, 0, ix, iy);
      prevEdge = prevOutputEdge(e0, iy, px);
      stripVertex(run, prevEdge, kAbove, 0, px, iy);
      newStrip(run, prevEdge, px, iy);
      nextEdge = nextOutputEdge(e1, iy, nx);
      stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      e1->outp[kAbove] = prevEdge ? prevEdge->outp[kAbove] : nullptr;
      stripVertex(run, e1, kAbove, 1, ix, iy);
      newStrip(run, e0, ix, iy);
      if (nextEdge) {
        nextEdge->outp[kAbove] = e0->outp[kAbove];
        stripVertex(run, nextEdge, kAbove, 1, nx, iy);
      }
    }
    break;
  case kEmm:
    if (p && q) {
      stripVertex(run, e0, kAbove, 0, ix, iy);
      newStrip(run, e1, ix, iy);
      e0->outp[kAbove] = e1->outp[kAbove];
    }
    break;
  default:
    break;
  }
}

// Nonzero means inside the result. Difference shares the last branch with intersection because its
// clip parity starts at 1, so c there means outside the clip polygon.
int combine(int op, int c, int s)
{
  switch (op) {
  case kClipXor:
    return c ^ s;
  case kClipUnion:
    return c || s;
  default:
    return c && s;
  }
}

void sweep(ClipRun& run)
{
  // Ascending and without duplicates, so each beam has a height above zero.
  const std::vector<double> sbt(run.scanbeams.begin(), run.scanbeams.end());
  const int op = run.op;
  // Parity left of all edges. A clip value of 1 turns the difference into an intersection with the
  // outside of the clip polygon.
  int parity[2] = {op == kClipDifference ? 1 : 0, 0};
  Edge* aet = nullptr;
  size_t localMin = 0;
  BoundaryState state;
  std::vector<Intersection> it;
  double yb = 0, yt = 0, dy = 0;
  for (size_t scanbeam = 0; scanbeam < sbt.size();) {
    yb = sbt[scanbeam++];
    if (scanbeam < sbt.size()) {
      yt = sbt[scanbeam];
      dy = yt - yb;
    }
    // Local minima ascend in y and their y values are among the boundaries, so one index moving
    // forward meets them all.
    if (localMin < run.lmt.size() && run.lmt[localMin].y == yb) {
      for (Edge* edge = run.lmt[localMin].firstBound; edge; edge = edge->nextBound)
        addEdgeToAet(aet, edge);
      ++localMin;
    }
    state.px = -DBL_MAX;
    // No edges are active, as in the gap between contours that lie apart in y.
    if (!aet)
      continue;

    // Coincident edges above the boundary form bundles.
    Edge* e0 = aet;
    for (Edge* e = aet; e; e = e->next) {
      e->bundle[kAbove][e->type] = e->top.y != yb;
      e->bundle[kAbove][!e->type] = false;
      e->bstate[kAbove] = kUnbundled;
      if (e == aet || !e->bundle[kAbove][e->type])
        continue;
      if (std::fabs(e0->xb - e->xb) <= DBL_EPSILON && std::fabs(e0->dx - e->dx) <= DBL_EPSILON && e0->top.y != yb) {
        // Flags pile up on the later edge. Two subject edges on one line give 1 ^ 1 = 0 and
        // cancel, while a subject and a clip edge leave both flags set on the head.
        e->bundle[kAbove][e->type] ^= e0->bundle[kAbove][e->type];
        e->bundle[kAbove][!e->type] = e0->bundle[kAbove][!e->type];
        e->bstate[kAbove] = kHead;
        e0->bundle[kAbove][kClip] = false;
        e0->bundle[kAbove][kSubj] = false;
        e0->bstate[kAbove] = kTail;
      }
      e0 = e;
    }

    int horiz[2] = {0, 0};
    for (Edge* edge = aet; edge; edge = edge->next) {
      int exists[2];
      // 1 for an edge that begins here, 2 for one that ends here, 3 for one present on both sides
      // of the boundary.
      for (int t = 0; t < 2; ++t)
        exists[t] = edge->bundle[kAbove][t] + 2 * edge->bundle[kBelow][t];
      if (!exists[kClip] && !exists[kSubj])
        continue;
      edge->bside[kClip] = parity[kClip];
      edge->bside[kSubj] = parity[kSubj];
      const int pc = parity[kClip], ps = parity[kSubj];
      const int hc = horiz[kClip] != 0, hs = horiz[kSubj] != 0;
      const int ac = edge->bundle[kAbove][kClip], as = edge->bundle[kAbove][kSubj];
      const int bc = edge->bundle[kBelow][kClip], bs = edge->bundle[kBelow][kSubj];
      const int ec = exists[kClip], es = exists[kSubj];
      // An edge of one polygon matters where the other one lets it show: outside it for a union,
      // inside it for an intersection. Coincident edges also count when both parities are equal,
      // that is, when the interiors lie on the same side.
      bool contributing;
      if (op == kClipXor)
        contributing = ec || es;
      else if (op == kClipUnion)
        contributing = (ec && (!ps || hs)) || (es && (!pc || hc)) || (ec && es && pc == ps);
      else
        contributing = (ec && (ps || hs)) || (es && (pc || hc)) || (ec && es && pc == ps);
      // Parity before the edge is toggled describes the quadrant above and before it, and after
      // toggling the one above and after it. An open horizontal edge flips the state below. Hence
      // br and bl lie at greater y, tr and tl at smaller y.
      const int br = combine(op, pc, ps);
      const int bl = combine(op, pc ^ ac, ps ^ as);
      const int tr = combine(op, pc ^ hc, ps ^ hs);
      const int tl = combine(op, pc ^ hc ^ bc, ps ^ hs ^ bs);
      parity[kClip] ^= ac;
      parity[kSubj] ^= as;
      // Uses the parity already toggled. At the bottom of a square the first edge, with exists 1
      // and parity 1, takes state 0 to 2, and the second, with parity 0, takes it back to 0.
      for (int t = 0; t < 2; ++t)
        if (exists[t])
          horiz[t] = kNextHorizontal[horiz[t]][2 * (exists[t] - 1) + parity[t]];
      const int vclass = (tr ? 1 : 0) + (tl ? 2 : 0) + (br ? 4 : 0) + (bl ? 8 : 0);
      if (contributing) {
        if (run.strips)
          boundaryStrip(run, state, edge, vclass, yb);
        else
          boundaryContour(run, state, edge, vclass, yb);
      }
    }

    // Edges ending here leave the table; the rest get their x at the top.
    for (Edge* edge = aet; edge; edge = edge->next) {
      // Edges with a successor were replaced at the end of the previous beam, so these are the
      // last edges of their chains.
      if (edge->top.y == yb) {
        Edge* prevEdge = edge->prev;
        Edge* nextEdge = edge->next;
        if (prevEdge)
          prevEdge->next = nextEdge;
        else
          aet = nextEdge;
        if (nextEdge)
          nextEdge->prev = prevEdge;
        // The head of a bundle is going, so the tail before it inherits the output and becomes the
        // head if more tails precede it.
        if (edge->bstate[kBelow] == kHead && prevEdge && prevEdge->bstate[kBelow] == kTail) {
          prevEdge->outp[kBelow] = edge->outp[kBelow];
          prevEdge->bstate[kBelow] = kUnbundled;
          if (prevEdge->prev && prevEdge->prev->bstate[kBelow] == kTail)
            prevEdge->bstate[kBelow] = kHead;
        }
      } else if (edge->top.y == yt) {
        // Takes the stored x, not an interpolated one, so that edges meeting at a vertex compare
        // equal.
        edge->xt = edge->top.x;
      } else {
        edge->xt = edge->bot.x + edge->dx * (yt - edge->bot.y);
      }
    }

    // The last boundary has no beam above it.
    if (scanbeam >= sbt.size())
      continue;

    buildIntersectionTable(it, aet, dy);
    for (const Intersection& node : it) {
      Edge* a = node.e0;
      Edge* b = node.e1;
      // A bundle whose flags cancelled out crosses without output, but the swap below still
      // happens.
      if ((a->bundle[kAbove][kClip] || a->bundle[kAbove][kSubj]) &&
          (b->bundle[kAbove][kClip] || b->bundle[kAbove][kSubj])) {
        const double ix = node.x, iy = node.y + yb;
        int in[2];
        // Whether the region between the two edges, just below the crossing, lies inside each
        // polygon.
        for (int t = 0; t < 2; ++t)
          in[t] = (a->bundle[kAbove][t] && !a->bside[t]) || (b->bundle[kAbove][t] && b->bside[t]) ||
                  (!a->bundle[kAbove][t] && !b->bundle[kAbove][t] && a->bside[t] && b->bside[t]);
        const int a0c = a->bundle[kAbove][kClip], a0s = a->bundle[kAbove][kSubj];
        const int a1c = b->bundle[kAbove][kClip], a1s = b->bundle[kAbove][kSubj];
        // The regions around the crossing: tr below it, tl to the right, br to the left, bl above.
        // For an intersection where a is a left edge of the subject and b a right edge of the
        // clip, only tr is inside, which gives kEmx, the top of the result.
        const int tr = combine(op, in[kClip], in[kSubj]);
        const int tl = combine(op, in[kClip] ^ a1c, in[kSubj] ^ a1s);
        const int br = combine(op, in[kClip] ^ a0c, in[kSubj] ^ a0s);
        const int bl = combine(op, in[kClip] ^ a1c ^ a0c, in[kSubj] ^ a1s ^ a0s);
        const int vclass = (tr ? 1 : 0) + (tl ? 2 : 0) + (br ? 4 : 0) + (bl ? 8 : 0);
        if (run.strips)
          intersectionStrip(run, a, b, vclass, ix, iy);
        else
          intersectionContour(run, a, b, vclass, ix, iy);
      }
      // Each edge now has the other on its opposite side, so the parity before it flips for the
      // polygons the other one bounds.
      for (int t = 0; t < 2; ++t) {
        if (a->bundle[kAbove][t])
          b->bside[t] = !b->bside[t];
        if (b->bundle[kAbove][t])
          a->bside[t] = !a->bside[t];
      }

      // The two bundles change places in the table.
      Edge* p = a->prev;
      // Looks for the last edge before a's bundle. The first step goes past a->prev untested,
      // relying on a tail standing directly before a head.
      if (a->bstate[kAbove] == kHead) {
        while (p) {
          p = p->prev;
          if (!p)
            break;
          const bool stop = run.strips ? (p->bundle[kAbove][kClip] || p->bundle[kAbove][kSubj] ||
                                          p->bstate[kAbove] == kHead)
                                       : p->bstate[kAbove] != kTail;
          if (stop)
            break;
        }
      }
      // Assumes that b's bundle directly follows a, which the ascending order of the crossings
      // provides.
      Edge* firstA = p ? p->next : aet; // start of a's bundle
      Edge* firstB = a->next; // start of b's bundle
      Edge* after = b->next;
      if (!firstA || !firstB || firstA == firstB)
        continue; // not neighbouring bundles: leave the table as it is
      // Relinks the list from p, A, B, after to p, B, A, after, leaving the order within each
      // bundle alone.
      if (p)
        p->next = firstB;
      else
        aet = firstB;
      firstB->prev = p;
      b->next = firstA;
      firstA->prev = b;
      a->next = after;
      if (after)
        after->prev = a;
    }

    // Bound successors take over edges that end at the top of the beam.
    for (Edge* edge = aet, *nextEdge = nullptr; edge; edge = nextEdge) {
      nextEdge = edge->next;
      Edge* succ = edge->succ;
      if (edge->top.y == yt && succ) {
        // What lay above this boundary lies below the next one. The successor takes the edge's
        // place in the list, so the order by x holds without a new search.
        succ->outp[kBelow] = edge->outp[kAbove];
        succ->bstate[kBelow] = edge->bstate[kAbove];
        succ->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
        succ->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
        Edge* prevEdge = edge->prev;
        if (prevEdge)
          prevEdge->next = succ;
        else
          aet = succ;
        if (nextEdge)
          nextEdge->prev = succ;
        succ->prev = prevEdge;
        succ->next = nextEdge;
      } else {
        edge->outp[kBelow] = edge->outp[kAbove];
        edge->bstate[kBelow] = edge->bstate[kAbove];
        edge->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
        edge->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
        edge->xb = edge->xt;
      }
      // Cleared for the next boundary, since the neighbour searches take any output above as a
      // sign that the edge bounds the result.
      edge->outp[kAbove] = nullptr;
    }
  }
}

// Starts inverted, so a contour without vertices keeps a box that overlaps nothing.
struct Box
{
  double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
};

std::vector<Box> boxes(const ClipPolygon& p)
{
  std::vector<Box> b(static_cast<size_t>(p.numContours));
  for (int c = 0; c < p.numContours; ++c)
    for (int i = 0; i < p.contour[c].numVertices; ++i) {
      const ClipVertex& v = p.contour[c].vertex[i];
      Box& x = b[static_cast<size_t>(c)];
      x.xmin = std::min(x.xmin, v.x);
      x.ymin = std::min(x.ymin, v.y);
      x.xmax = std::max(x.xmax, v.x);
      x.ymax = std::max(x.ymax, v.y);
    }
  return b;
}

// Boxes that only touch count as overlapping.
bool overlap(const Box& s, const Box& c)
{
  return !(s.xmax < c.xmin || s.xmin > c.xmax) && !(s.ymax < c.ymin || s.ymin > c.ymax);
}

int contourCount(const ClipPolygon* p)
{
  return p && p->numContours > 0 && p->contour ? p->numContours : 0;
}

// Runs the sweep; answers false when the result is trivially empty.
bool runClip(ClipRun& run, int op, ClipPolygon* subject, ClipPolygon* clip, void* result)
{
  run.op = op;
  const int ns = contourCount(subject), nc = contourCount(clip);
  // Without a subject nothing is left of an intersection or difference, and without a clip nothing
  // of an intersection. The other cases with one empty operand still go through the sweep.
  if ((ns == 0 && nc == 0) || (ns == 0 && (op == kClipIntersection || op == kClipDifference)) ||
      (nc == 0 && op == kClipIntersection))
    return false;
  std::vector<bool> markS(static_cast<size_t>(ns), false), markC(static_cast<size_t>(nc), false);
  if ((op == kClipIntersection || op == kClipDifference) && ns > 0 && nc > 0) {
    const std::vector<Box> sb = boxes(*subject), cb = boxes(*clip);
    for (int c = 0; c < nc; ++c) {
      bool any = false;
      for (int s = 0; s < ns && !any; ++s)
        any = overlap(sb[static_cast<size_t>(s)], cb[static_cast<size_t>(c)]);
      // A clip contour whose box meets no subject box cannot change an intersection or a
      // difference.
      markC[static_cast<size_t>(c)] = !any;
    }
    // Not for a difference: there a subject contour away from the clip belongs to the result.
    if (op == kClipIntersection)
      for (int s = 0; s < ns; ++s) {
        bool any = false;
        for (int c = 0; c < nc && !any; ++c)
          any = overlap(sb[static_cast<size_t>(s)], cb[static_cast<size_t>(c)]);
        markS[static_cast<size_t>(s)] = !any;
      }
  }
  if (ns > 0)
    buildEdgeTable(run, *subject, markS, kSubj);
  if (nc > 0)
    buildEdgeTable(run, *clip, markC, kClip);
  if (run.lmt.empty())
    return false;
  // The result may be one of the inputs. Its coordinates are already copied into the edges, so its
  // arrays are released before they are replaced. A result that is not an input is overwritten
  // later without being freed.
  if (result == subject)
    freePolygon(subject);
  if (result == clip)
    freePolygon(clip);
  sweep(run);
  return true;
}

// The memory comes from calloc to match the std::free calls below, and it is zeroed so that a
// partly filled result can be freed. A size of zero gives null.
template <class T> T* allocArray(size_t n)
{
  if (n == 0)
    return nullptr;
  T* p = static_cast<T*>(std::calloc(n, sizeof(T)));
  if (!p)
    throw std::bad_alloc();
  return p;
}

void writeContours(ClipRun& run, ClipPolygon* result)
{
  int count = 0;
  for (Output* n = run.outList; n; n = n->next) {
    if (!n->active)
      continue;
    int nv = 0;
    for (OutVertex* v = n->proxy->ends[0]; v; v = v->next)
      ++nv;
    // A list of fewer than three vertices encloses nothing and is dropped.
    n->active = nv > 2 ? nv : 0;
    if (n->active)
      ++count;
  }
  ClipPolygon out{0, nullptr, nullptr};
  try {
    out.hole = allocArray<int>(static_cast<size_t>(count));
    out.contour = allocArray<ClipVertexList>(static_cast<size_t>(count));
    for (Output* n = run.outList; n; n = n->next) {
      if (!n->active)
        continue;
      ClipVertexList& c = out.contour[out.numContours];
      out.hole[out.numContours] = n->proxy->hole ? 1 : 0;
      // Counted before its vertices are allocated, so that the cleanup after a failure covers this
      // contour, whose vertex pointer is still null.
      ++out.numContours;
      c.vertex = allocArray<ClipVertex>(static_cast<size_t>(n->active));
      c.numVertices = n->active;
      // Filled from the back, which reverses the list: the right end comes first in the result.
      int i = n->active - 1;
      for (OutVertex* v = n->proxy->ends[0]; v && i >= 0; v = v->next, --i)
        c.vertex[i] = {v->x, v->y};
    }
  } catch (...) {
    freePolygon(&out);
    throw;
  }
  *result = out;
}

void writeStrips(ClipRun& run, ClipTriangleStrips* result)
{
  int count = 0;
  for (Output* n = run.stripHead; n; n = n->next)
    if (n->active > 2)
      ++count;
  ClipTriangleStrips out{0, nullptr};
  try {
    out.strip = allocArray<ClipVertexList>(static_cast<size_t>(count));
    for (Output* n = run.stripHead; n; n = n->next) {
      if (n->active <= 2)
        continue;
      ClipVertexList& s = out.strip[out.numStrips++];
      s.vertex = allocArray<ClipVertex>(static_cast<size_t>(n->active));
      int i = 0;
      OutVertex* lt = n->ends[0];
      OutVertex* rt = n->ends[1];
      // Takes vertices from the left and right chains in turn. When one chain runs out the rest of
      // the other follows: left L0, L1, L2 with right R0 gives L0, R0, L1, L2.
      while ((lt || rt) && i < n->active) {
        if (lt) {
          s.vertex[i++] = {lt->x, lt->y};
          lt = lt->next;
        }
        if (rt && i < n->active) {
          s.vertex[i++] = {rt->x, rt->y};
          rt = rt->next;
        }
      }
      s.numVertices = i;
    }
  } catch (...) {
    freeTriangleStrips(&out);
    throw;
  }
  *result = out;
}

} // namespace

// Does nothing if a pointer is null. Running out of memory reaches the caller as a QeError.
void clipPolygon(int operation, ClipPolygon* subject, ClipPolygon* clip, ClipPolygon* result)
{
  if (!subject || !clip || !result)
    return;
  try {
    ClipRun run;
    if (!runClip(run, operation, subject, clip, result)) {
      // An empty result stored over an input must still release that input's arrays; runClip has
      // not freed them when it answers false.
      if (result == subject || result == clip)
        freePolygon(result);
      *result = ClipPolygon{0, nullptr, nullptr};
      return;
    }
    writeContours(run, result);
  } catch (const std::bad_alloc&) {
    throw QeError(eQeOutOfMemory);
  }
}

void clipToTriangleStrips(int operation, ClipPolygon* subject, ClipPolygon* clip, ClipTriangleStrips* result)
{
  if (!subject || !clip || !result)
    return;
  try {
    ClipRun run;
    run.strips = true;
    // The null result matches neither input, so both polygons are left as they were.
    if (!runClip(run, operation, subject, clip, nullptr)) {
      *result = ClipTriangleStrips{0, nullptr};
      return;
    }
    writeStrips(run, result);
  } catch (const std::bad_alloc&) {
    throw QeError(eQeOutOfMemory);
  }
}

// Frees the arrays but not the structure, which becomes an empty polygon, so a second call does no
// harm. The arrays must come from the malloc family.
void freePolygon(ClipPolygon* polygon)
{
  if (!polygon)
    return;
  for (int c = 0; c < polygon->numContours; ++c)
    if (polygon->contour)
      std::free(polygon->contour[c].vertex);
  std::free(polygon->hole);
  std::free(polygon->contour);
  polygon->hole = nullptr;
  polygon->contour = nullptr;
  polygon->numContours = 0;
}

// Works as freePolygon does, leaving an empty set of strips.
void freeTriangleStrips(ClipTriangleStrips* strips)
{
  if (!strips)
    return;
  for (int s = 0; s < strips->numStrips; ++s)
    if (strips->strip)
      std::free(strips->strip[s].vertex);
  std::free(strips->strip);
  strips->strip = nullptr;
  strips->numStrips = 0;
}
