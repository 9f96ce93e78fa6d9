/*
 * Cuts a polygon with holes into convex rings that share its points by index. tessellate derives a
 * tolerance from the size of the first ring, mergeHoles joins holes to that ring through bridges,
 * and splitConvex cuts the rings along chords as far as chords can be found. Both stages work
 * alike: probe aims a ray from a corner, collect lists the edges it meets, and chooseTarget picks
 * a vertex to join. The geometry tests expect the area to the right of an edge, so the orientation
 * set in mergeHoles matters to all later steps.
 */
#include "geometry/planar/QeGeTess2.h"

#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace QeGeTess2 {

OptimizedHolder::OptimizedHolder(int vertexBlockSize, int contourBlockSize)
{
  // With a block size of zero, take would hand out an element past the end of an empty block.
  m_vertices.blockSize = std::max(1, vertexBlockSize);
  m_contours.blockSize = std::max(1, contourBlockSize);
  m_vertices.firstBlock = new Vertex[static_cast<size_t>(m_vertices.blockSize)]();
  try {
    m_contours.firstBlock = new Contour[static_cast<size_t>(m_contours.blockSize)]();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the first block has to be released
    // here.
    delete[] m_vertices.firstBlock;
    throw;
  }
}

OptimizedHolder::~OptimizedHolder()
{
  delete[] m_vertices.firstBlock;
  for (Vertex* b : m_vertices.blocks)
    delete[] b;
  delete[] m_contours.firstBlock;
  for (Contour* b : m_contours.blocks)
    delete[] b;
}

// Hands out elements from blocks that are never moved, so pointers to them stay valid while the
// holder lives. With blocks of 4, a request that finds used at 4 opens a new block, puts it at the
// front of the list and returns its element 0. Until the list has taken the block, nothing else
// owns it, hence the catch.
template <class T> T* OptimizedHolder::take(Pool<T>& pool)
{
  if (pool.used == pool.blockSize) {
    T* block = new T[static_cast<size_t>(pool.blockSize)]();
    try {
      pool.blocks.insert(pool.blocks.begin(), block);
    } catch (...) {
      delete[] block;
      throw;
    }
    pool.onFirstBlock = false;
    pool.used = 0;
  }
  T* current = pool.onFirstBlock ? pool.firstBlock : pool.blocks.front();
  return &current[pool.used++];
}

Vertex* OptimizedHolder::newVertex()
{
  return take(m_vertices);
}

Contour* OptimizedHolder::newContour()
{
  Contour* c = take(m_contours);
  c->holder = this;
  return c;
}

Contour* Contour::create(const void* points, bool points2d, MemoryHolder* holder)
{
  Contour* c = holder->newContour();
  c->flags = points2d ? kPoints2d : 0;
  c->holder = holder;
  // The points are referred to, not copied; the array has to outlive the contour.
  c->points = points;
  return c;
}

Vertex* Contour::addVertex(int index, int tag)
{
  Vertex* v = holder->newVertex();
  v->index = index;
  v->tag = tag;
  v->contour = this;
  // The ring is circular: a lone vertex is its own neighbour, and first->prev is the last vertex,
  // so appending needs no walk.
  if (!first) {
    first = v;
    v->next = v->prev = v;
  } else {
    Vertex* last = first->prev;
    v->prev = last;
    v->next = first;
    last->next = v;
    first->prev = v;
  }
  return v;
}

namespace {

struct Vec
{
  double x, y;
};

inline Vec sub(const Vec& a, const Vec& b)
{
  return {a.x - b.x, a.y - b.y};
}
inline double cross(const Vec& a, const Vec& b)
{
  return a.x * b.y - a.y * b.x;
}
inline double dot(const Vec& a, const Vec& b)
{
  return a.x * b.x + a.y * b.y;
}
inline double norm2(const Vec& a)
{
  return dot(a, a);
}

struct Hit
{
  Vertex* edge;
  double t;
};

// Holds the ring list, the point array its rings index, and the hits of the latest collect, which
// chooseTarget and mergeHoles read afterwards.
class Run
{
public:
  Run(Contour* first) : m_first(first), m_points(first->points), m_2d(first->flags & Contour::kPoints2d)
  {
    m_hits.reserve(30);
  }

  Vec at(const Vertex* v) const
  {
    if (m_2d) {
      const QeGePoint2d& p = static_cast<const QeGePoint2d*>(m_points)[v->index];
      return {p.x, p.y};
    }
    const QeGePoint3d& p = static_cast<const QeGePoint3d*>(m_points)[v->index];
    return {p.x, p.y};
  }

  void setTolerance(double t) { m_t = t; }
  void mergeHoles(double probe);
  void splitConvex(double probe);

  int droppedHoles = 0;
  int uncut = 0;

private:
  static int ringSize(const Contour* c)
  {
    int n = 0;
    if (c->first) {
      const Vertex* v = c->first;
      do {
        ++n;
        v = v->next;
      } while (v != c->first);
    }
    return n;
  }
  void unlink(Vertex* v)
  {
    Contour* c = v->contour;
    if (v->next == v) {
      c->first = nullptr;
    } else {
      v->prev->next = v->next;
      v->next->prev = v->prev;
      if (c->first == v)
        c->first = v->next;
    }
    c->holder->freeVertex(v);
  }
  Vertex* copyOf(Vertex* v)
  {
    Vertex* c = v->contour->holder->newVertex();
    c->index = v->index;
    // A tag belongs to the edge from its vertex to the next. A copy starts an edge made by a
    // bridge or a cut, hence 0; splitAtTouch overwrites it where the copy continues an old edge.
    c->tag = 0;
    c->contour = v->contour;
    c->next = c->prev = c;
    return c;
  }
  void unlinkContour(Contour* c)
  {
    for (Contour* p = m_first; p; p = p->next)
      if (p->next == c) {
        p->next = c->next;
        c->next = nullptr;
        return;
      }
  }

  void removeRepeated(Contour* c);
  bool clockwise(Contour* c);
  static void reverse(Contour* c);
  bool probe(Vertex* v, double length, Vec& end) const;
  bool collect(Vertex* v, const Vec& q, const Vertex* w, Contour* only);
  bool inCone(Vertex* x, const Vec& y) const;
  Vertex* chooseTarget(Vertex* v, Contour* only);
  void bridge(Contour* c1, Vertex* a, Contour* c2, Vertex* b);
  void splitAlong(Contour* c, Vertex* v, Vertex* w);
  bool splitAtTouch(Contour* c);
  bool accepted(double t, double m) const
  {
    // Takes a hit slightly before the start of a segment but not one near its end, so a hit on a
    // shared vertex counts for the edge that starts there and not for both. With length 10 (m =
    // 100) and tolerance 0.1, t = -0.005 and t = 0.98 are accepted and t = 0.995 is not.
    return (t < 0 && t * t * m <= m_t * m_t) || (t >= 0 && t < 1 && (1 - t) * (1 - t) * m > m_t * m_t);
  }

  Contour* m_first;
  const void* m_points;
  bool m_2d;
  double m_t = 0;
  std::vector<Hit> m_hits;
};

void Run::removeRepeated(Contour* c)
{
  if (!c->first || c->first->next == c->first)
    return;
  const QeGeTolerance tol(m_t, m_t);
  const auto same = [&](const Vertex* a, const Vertex* b) {
    const Vec p = at(a), q = at(b);
    return QeGePoint2d(p.x, p.y).isEqualTo(QeGePoint2d(q.x, q.y), tol);
  };
  Vertex* kept = c->first;
  for (Vertex* v = kept->next; v != c->first;) {
    // Read first, because unlink gives the vertex back to the holder. Comparing with the last
    // vertex kept, not the last one seen, stops a chain of tiny steps from vanishing as a whole.
    Vertex* next = v->next;
    if (same(v, kept))
      unlink(v);
    else
      kept = v;
    v = next;
  }
  if (c->first->next == c->first) {
    // Every point was the same.
    c->first = nullptr;
    return;
  }
  if (same(c->first->prev, c->first))
    unlink(c->first->prev);
}

bool Run::clockwise(Contour* c)
{
  // Sums twice the area with clockwise positive. The ring (0,0), (0,1), (1,1), (1,0) gives a = 2
  // and so counts as clockwise; a ring of zero area does too.
  double a = 0;
  if (c->first) {
    const Vertex* v = c->first;
    do {
      const Vec p = at(v), q = at(v->next);
      a += p.y * q.x - p.x * q.y;
      v = v->next;
    } while (v != c->first);
  }
  const bool cw = a / 2 >= 0;
  if (cw)
    c->flags |= Contour::kClockwise;
  else
    c->flags &= ~Contour::kClockwise;
  return cw;
}

void Run::reverse(Contour* c)
{
  c->flags ^= Contour::kClockwise;
  if (!c->first)
    return;
  // After the turn a vertex leads to its old predecessor, along the edge whose tag the predecessor
  // held. The tags are therefore collected before any links change.
  std::vector<int> tags;
  Vertex* v = c->first;
  do {
    tags.push_back(v->prev->tag);
    v = v->next;
  } while (v != c->first);
  size_t i = 0;
  v = c->first;
  do {
    Vertex* next = v->next;
    std::swap(v->next, v->prev);
    v->tag = tags[i++];
    v = next;
  } while (v != c->first);
}

bool Run::probe(Vertex* v, double length, Vec& end) const
{
  const Vec pv = at(v);
  const Vec a = sub(pv, at(v->prev)), b = sub(pv, at(v->next));
  const double la = norm2(a), lb = norm2(b);
  if (la <= m_t * m_t || lb <= m_t * m_t)
    return false;
  // s is the sine at the corner, positive where a clockwise ring is convex. Clearly convex corners
  // and sharp spikes need no cut; nearly straight corners, up to 0.1, still send a ray.
  const double s = cross(a, b) / std::sqrt(la * lb);
  if (s > 0.1 || (s > 0 && dot(a, b) > 0))
    return false;
  // At a clearly reflex corner a + b points into the area between the two edges. Near a straight
  // corner a and b almost cancel, so the ray goes at right angles to the incoming edge, to its
  // right: for a = (1, 0) straight down.
  if (s < -0.2) {
    const Vec d{a.x + b.x, a.y + b.y};
    const double l = std::sqrt(norm2(d));
    end = {pv.x + length * d.x / l, pv.y + length * d.y / l};
  } else {
    const double l = std::sqrt(la);
    end = {pv.x + length * a.y / l, pv.y - length * a.x / l};
  }
  return true;
}

bool Run::collect(Vertex* v, const Vec& q, const Vertex* w, Contour* only)
{
  m_hits.clear();
  const Vec pv = at(v);
  const Vec d = sub(q, pv);
  const double dl = norm2(d);
  const double minX = std::min(pv.x, q.x) - m_t, maxX = std::max(pv.x, q.x) + m_t;
  const double minY = std::min(pv.y, q.y) - m_t, maxY = std::max(pv.y, q.y) + m_t;
  for (Contour* c = only ? only : m_first; c; c = only ? nullptr : c->next) {
    if (!c->first)
      continue;
    Vertex* e0 = c->first;
    do {
      Vertex* e1 = e0->next;
      // Compared by point index, not by vertex, because bridges and cuts leave several vertices on
      // one point.
      const bool touches = e0->index == v->index || e1->index == v->index ||
                           (w && (e0->index == w->index || e1->index == w->index));
      if (!touches) {
        const Vec p0 = at(e0), p1 = at(e1);
        if (!((p0.x < minX && p1.x < minX) || (p0.x > maxX && p1.x > maxX) || (p0.y < minY && p1.y < minY) ||
              (p0.y > maxY && p1.y > maxY))) {
          const Vec e = sub(p1, p0), f = sub(p0, pv);
          const double cr = cross(d, f);
          // The start of the edge lies on the line of the ray, so its projection gives t. This
          // also covers edges running along the ray, where n would be near zero.
          if (cr * cr <= m_t * m_t) {
            const double t = dot(d, f) / dl;
            if (accepted(t, dl))
              m_hits.push_back({e0, t});
          } else {
            const double n = e.x * d.y - e.y * d.x;
            if (n * n > m_t * m_t) {
              // From p0 + u * e = pv + t * d: u is the place on the edge, t the place on the ray,
              // and both have to be accepted.
              const double u = cr / n;
              const double t = cross(e, f) / n;
              if (accepted(u, norm2(e)) && accepted(t, dl))
                m_hits.push_back({e0, t});
            }
          }
        }
      }
      e0 = e1;
    } while (e0 != c->first);
  }
  std::sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
  return !m_hits.empty();
}

bool Run::inCone(Vertex* x, const Vec& y) const
{
  const Vec px = at(x);
  // Tests whether y lies in the interior angle at x. At a reflex corner being inside one of the
  // two edges is enough, at a convex one both are required. Corner (1,1) with neighbours (0,1) and
  // (1,0) and y = (0,0): a = (1,0), b = (0,1), c = (1,1), both products are 1, so y is inside.
  const Vec a = sub(px, at(x->prev)), b = sub(px, at(x->next)), c = sub(px, y);
  if (cross(a, b) < 0)
    return cross(c, a) < 0 || cross(b, c) < 0;
  return cross(a, c) > 0 && cross(c, b) > 0;
}

Vertex* Run::chooseTarget(Vertex* v, Contour* only)
{
  double best = 1e300;
  const Vec pv = at(v);
  // A candidate at the same distance as the last one could be offered
  // again and again; the rounds are bounded.
  for (int round = 0; round < 1000 && !m_hits.empty(); ++round) {
    Vertex* e0 = m_hits[0].edge;
    Vertex* e1 = e0->next;
    // While holes are merged, a ray that first meets its own ring gives no bridge.
    if (!only && e0->contour == v->contour)
      return nullptr;
    // An end of the nearest edge qualifies if it is not already a neighbour of v and if each of
    // the two lies in the other's interior angle.
    Vertex* c0 = e0->prev != v && inCone(v, at(e0)) && inCone(e0, pv) ? e0 : nullptr;
    Vertex* c1 = e1->next != v && inCone(v, at(e1)) && inCone(e1, pv) ? e1 : nullptr;
    if (!c0 && !c1) {
      if (m_hits.size() >= 2) {
        const Vertex* s0 = m_hits[0].edge;
        const Vertex* s1 = m_hits[1].edge;
        // The two nearest hits are the same edge run in opposite directions, as the two sides of a
        // bridge are. The first side is dropped and the other one tried.
        if (s0->index == s1->next->index && s0->next->index == s1->index) {
          m_hits.erase(m_hits.begin());
          continue;
        }
      }
      return nullptr;
    }
    Vertex* cand;
    if (c0 && c1)
      cand = norm2(sub(at(c0), pv)) < norm2(sub(at(c1), pv)) ? c0 : c1;
    else
      cand = c0 ? c0 : c1;
    const double d = norm2(sub(at(cand), pv));
    if (d > best || d <= m_t)
      return nullptr;
    best = d;
    // Refills m_hits for the chord itself. No hits means it is free; otherwise its nearest
    // obstacle supplies the next candidate, which may not be farther away than the last.
    if (!collect(v, at(cand), cand, only))
      return cand;
  }
  return nullptr;
}

void Run::bridge(Contour* c1, Vertex* a, Contour* c2, Vertex* b)
{
  // Makes one ring that goes round c1 up to a copy of a, crosses to b, goes round c2 up to a copy
  // of b and returns to a. Rings of 4 and 4 vertices become one of 10. The emptied c2 stays in the
  // list until the caller unlinks it.
  c1->first = a;
  c2->first = b;
  Vertex* a2 = copyOf(a);
  Vertex* b2 = copyOf(b);
  Vertex* lastA = a->prev;
  Vertex* lastB = b->prev;
  lastA->next = a2;
  a2->prev = lastA;
  a2->next = b;
  b->prev = a2;
  lastB->next = b2;
  b2->prev = lastB;
  b2->next = a;
  a->prev = b2;
  for (Vertex* v = b; v != a; v = v->next)
    v->contour = c1;
  c2->first = nullptr;
}

void Run::splitAlong(Contour* c, Vertex* v, Vertex* w)
{
  // Both ends of the chord are doubled so that either part closes. Cutting 0 1 2 3 4 5 from v = 0
  // to w = 3 leaves 0 1 2 3' in c and puts 3 4 5 0' into a new ring right after it, which
  // splitConvex reaches later.
  Vertex* v2 = copyOf(v);
  Vertex* w2 = copyOf(w);
  Vertex* vp = v->prev;
  Vertex* wp = w->prev;
  wp->next = w2;
  w2->prev = wp;
  w2->next = v;
  v->prev = w2;
  vp->next = v2;
  v2->prev = vp;
  v2->next = w;
  w->prev = v2;
  c->first = v;
  Contour* d = Contour::create(c->points, c->flags & Contour::kPoints2d, c->holder);
  d->first = w;
  d->tolerance = c->tolerance;
  Vertex* x = w;
  do {
    x->contour = d;
    x = x->next;
  } while (x != w);
  d->next = c->next;
  c->next = d;
}

bool Run::splitAtTouch(Contour* c)
{
  Vertex* q = c->first;
  do {
    const Vec pq = at(q);
    for (Vertex* s = q->next->next; s != q->prev && s != q; s = s->next) {
      const Vec a = at(s), b = at(s->next);
      const QeGeLineSeg2d seg(QeGePoint2d(a.x, a.y), QeGePoint2d(b.x, b.y));
      const QeGePoint2d p(pq.x, pq.y);
      if (!seg.isOn(p))
        continue;
      c->flags &= ~Contour::kUncut;
      const double param = seg.paramOf(p);
      Vertex* start = s->next;
      Vertex* qp = q->prev;
      // When q lies inside the edge from s, a copy of it starts the remainder; at the end of the
      // edge, s->next already stands there. In ring 0 to 6 with vertex 5 on edge 1-2, c keeps 5' 2
      // 3 4 and the new ring is 5 6 0 1.
      if (std::fabs(param - 1) > 1e-10) {
        Vertex* copy = copyOf(q);
        copy->tag = s->tag; // it starts the rest of the edge it touches
        copy->next = s->next;
        s->next->prev = copy;
        start = copy;
      }
      // c keeps start .. qp, the new ring q .. s.
      s->next = q;
      q->prev = s;
      qp->next = start;
      start->prev = qp;
      c->first = qp;
      Contour* d = Contour::create(c->points, c->flags & Contour::kPoints2d, c->holder);
      d->first = q;
      d->tolerance = c->tolerance;
      Vertex* x = q;
      do {
        x->contour = d;
        x = x->next;
      } while (x != q);
      d->next = c->next;
      c->next = d;
      return true;
    }
    q = q->next;
  } while (q != c->first);
  return false;
}

void Run::mergeHoles(double probeLength)
{
  for (Contour* c = m_first; c; c = c->next)
    removeRepeated(c);
  // The outer ring is made clockwise and the holes counterclockwise, which puts the area on the
  // right of both.
  if (!clockwise(m_first))
    reverse(m_first);
  for (Contour* c = m_first->next; c; c = c->next)
    if (clockwise(c))
      reverse(c);

  // A pass takes one ring out of the list, by joining or dropping it, so the loop ends.
  while (Contour* hole = m_first->next) {
    if (ringSize(hole) < 3) {
      unlinkContour(hole);
      continue;
    }
    bool reversed = false;
    bool done = false;
    Vertex* start = hole->first;
    while (!done) {
      bool bridged = false;
      Vertex* v = start;
      do {
        Vec end;
        if (probe(v, probeLength, end) && collect(v, end, nullptr, nullptr) && m_hits[0].edge->contour != hole) {
          if (Vertex* target = chooseTarget(v, nullptr)) {
            Contour* other = target->contour;
            if (other == m_first) {
              bridge(m_first, target, hole, v);
              unlinkContour(hole);
            } else {
              // The ray reached another hole. That one is absorbed, and the enlarged hole is tried
              // again in the next pass.
              bridge(hole, v, other, target);
              unlinkContour(other);
            }
            bridged = true;
            break;
          }
        }
        v = v->next;
      } while (v != start);
      if (bridged)
        break;
      // No vertex gave a bridge. If the hits left from the last ray make k odd, the hole is turned
      // over, so that its rays go to the other side, and tried once more; an empty list gives k =
      // 1. Otherwise, or after a second failure, the hole is dropped and counted.
      int k = 1;
      for (size_t i = 1; i < m_hits.size(); ++i)
        if (m_hits[i].edge->contour == hole)
          ++k;
      if (k % 2 == 1 && !reversed) {
        reverse(hole);
        reversed = true;
        start = hole->first->next;
      } else {
        unlinkContour(hole);
        ++droppedHoles;
        done = true;
      }
    }
  }
}

void Run::splitConvex(double probeLength)
{
  for (Contour* c = m_first; c; c = c->next) {
    c->tolerance = m_first->tolerance;
    for (int round = 0; round < 100000; ++round) {
      // Rings of up to three vertices need no cut.
      if (!c->first || c->first->next == c->first->prev || c->first->next->next == c->first->prev)
        break;
      bool cut = false;
      Vertex* v = c->first;
      do {
        Vec end;
        if (probe(v, probeLength, end)) {
          // Marks the ring as having a corner that wants a cut, until a cut succeeds. If the mark
          // outlasts the walk, a touching vertex is tried, and failing that the ring is counted as
          // uncut and left as it is.
          c->flags |= Contour::kUncut;
          if (collect(v, end, nullptr, c)) {
            if (Vertex* target = chooseTarget(v, c)) {
              c->flags &= ~Contour::kUncut;
              splitAlong(c, v, target);
              cut = true;
              break;
            }
          }
        }
        v = v->next;
      } while (v != c->first);
      if (cut)
        continue;
      if ((c->flags & Contour::kUncut) && splitAtTouch(c))
        continue;
      if (c->flags & Contour::kUncut)
        ++uncut;
      break;
    }
  }
}

} // namespace

Contour* Contour::tessellate(int runFlags, double tol, int* droppedHoles, int* uncutRings)
{
  Contour* work = this;
  if (runFlags & kWorkOnCopy) {
    Contour* last = nullptr;
    for (Contour* src = this; src; src = src->next) {
      // The copies get new vertices with the same indices and tags, so the cutting leaves the
      // rings of this list as they were.
      Contour* c = create(points, flags & kPoints2d, holder);
      c->flags |= src->flags & kClockwise;
      if (src->first) {
        const Vertex* v = src->first;
        do {
          c->addVertex(v->index, v->tag);
          v = v->next;
        } while (v != src->first);
      }
      if (last)
        last->next = c;
      else
        work = c;
      last = c;
    }
  }
  Run run(work);
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  if (work->first) {
    const Vertex* v = work->first;
    do {
      const Vec p = run.at(v);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
      v = v->next;
    } while (v != work->first);
  }
  const double diagonal = work->first ? std::hypot(maxX - minX, maxY - minY) : 0;
  // The tolerance is relative to the size of the first ring. A ring 30 wide and 40 high has
  // diagonal 50; tol = 0 then gives 1e-9 * 50 = 5e-8, and the rays are 55 long, enough to leave
  // the ring from any of its corners.
  work->tolerance = (tol > 0 ? tol : 1e-9) * diagonal;
  run.setTolerance(work->tolerance);
  if (!(runFlags & kNoHoleMerge))
    run.mergeHoles(1.1 * diagonal);
  run.splitConvex(1.1 * diagonal);
  if (droppedHoles)
    *droppedHoles = run.droppedHoles;
  if (uncutRings)
    *uncutRings = run.uncut;
  return work;
}

} // namespace QeGeTess2
