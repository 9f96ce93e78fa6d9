/*
 * Sweeps line segments from left to right, holding the cut segments in a vector sorted by height
 * and the pending stops in a map sorted by point. run queues the end points, then takes stops from
 * the front: the catcher sees the unchanged status, applySingle or applySet updates it, and
 * crossingsToEvents queues crossings found between new neighbours. The order of segments is not
 * stored but computed by less from m_point and m_phase, so both must fit the state of the status
 * before a search. Where rounding has upset the order, repair and linear searches step in.
 */
#include "geometry/planar/QeGeSweepLine.h"

#include "kernel/QeError.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

int QeGeSwLnStatus::at(int position) const
{
  if (position < 0 || position >= length())
    throw QeError_InvalidIndex();
  return m_order[static_cast<size_t>(position)];
}

bool qeGeSwLnSegmentsCross(const QeGeSwLnSegment& a, const QeGeSwLnSegment& b, const QeGeTolerance& tol,
                           QeGePoint2d& point)
{
  const double adx = a.xMax - a.xMin, ady = a.yAtXMax - a.yAtXMin;
  const double bdx = b.xMax - b.xMin, bdy = b.yAtXMax - b.yAtXMin;
  const double g = ady * bdx - adx * bdy;
  if (g == 0)
    return false;
  const double s = g * g / ((bdx * bdx + bdy * bdy) * (adx * adx + ady * ady));
  if (!(s > tol.equalVector() * tol.equalVector()))
    return false;
  const double t = (bdx * (b.yAtXMin - a.yAtXMin) - bdy * (b.xMin - a.xMin)) / g;
  const double x = a.xMin + adx * t, y = a.yAtXMin + ady * t;
  // Strictly between the bounds; a range of one value takes that value.
  auto within = [](double v, double lo, double hi) {
    if (lo > hi)
      std::swap(lo, hi);
    return lo == hi ? v == lo : (v > lo && v < hi);
  };
  if (!within(x, a.xMin, a.xMax) || !within(y, a.yAtXMin, a.yAtXMax) || !within(x, b.xMin, b.xMax) ||
      !within(y, b.yAtXMin, b.yAtXMax))
    return false;
  point.set(x, y);
  return true;
}

namespace {

struct EventPoint
{
  double x;
  double y;
};

// Points closer than tolP in both coordinates compare as equal, so end points that nearly coincide
// share one map entry. With tolP = 0.01, (1, 5) comes before (1.005, 6) because x ties and y
// decides, and before (1.02, 0) because x differs enough.
struct EventOrder
{
  double tolP;
  bool operator()(const EventPoint& a, const EventPoint& b) const
  {
    return b.x - a.x > tolP || (std::fabs(a.x - b.x) < tolP && b.y - a.y > tolP);
  }
};

using EventQueue = std::map<EventPoint, QeGeSwLnEvent, EventOrder>;

class Sweep
{
public:
  Sweep(const QeGeSwLnSegmentArray& segments, const QeGeTolerance& tol)
    : m_seg(segments.getPtr()), m_count(static_cast<int>(segments.length())), m_tolV(tol.equalVector()),
      m_tolP(tol.equalPoint()), m_tol(tol), m_queue(EventOrder{tol.equalPoint()})
  {
  }

  void run(QeGeSwLnEventCatcher& catcher);

private:
  const QeGeSwLnSegment& seg(int s) const
  {
    if (s < 0 || s >= m_count)
      throw QeError_InvalidIndex();
    return m_seg[s];
  }

  // Status order at the current point and phase.
  bool less(int a, int b) const
  {
    const QeGeSwLnSegment& sa = seg(a);
    const QeGeSwLnSegment& sb = seg(b);
    const double ya = sa.heightAt(m_point.x), yb = sb.heightAt(m_point.x);
    if (yb - ya > m_tolP)
      return true;
    if (ya - yb > m_tolP)
      return false;
    // At equal heights the slopes decide, in a direction that depends on the side of the meeting
    // point: left of it the steeper segment is lower, right of it higher. A tie above the current
    // point is still to come and uses the left order, a tie below it has been passed and uses the
    // right order, and at the point itself m_phase chooses. For slopes 1 and -1 meeting at the
    // point, slope 1 is lower in phase 0 and slope -1 in phase 1.
    const double h = m_point.y;
    const bool left = (ya - h > m_tolP && yb - h > m_tolP) || (!(h - ya > m_tolP && h - yb > m_tolP) && m_phase != 1);
    return left ? sa.slope - sb.slope > m_tolV : sb.slope - sa.slope > m_tolV;
  }
  // Holds for segments of the same height and slope within tolerance. They stand side by side in a
  // sorted status and form a run.
  bool equal(int a, int b) const { return !less(a, b) && !less(b, a); }

  size_t lowerBound(int s) const
  {
    // The binary search needs a status sorted for the current m_point and m_phase; otherwise the
    // position it gives means nothing.
    size_t lo = 0, hi = m_status.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (less(m_status[mid], s))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  size_t upperBound(int s) const
  {
    size_t lo = 0, hi = m_status.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (!less(s, m_status[mid]))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t find(int s) const
  {
    // Coincident segments compare as equal, so the index itself is looked for along the run. npos
    // can also mean that the order is upset, not that the segment is absent.
    for (size_t p = lowerBound(s); p < m_status.size() && equal(m_status[p], s); ++p)
      if (m_status[p] == s)
        return p;
    return npos;
  }
  size_t findLinear(int s) const
  {
    for (size_t p = 0; p < m_status.size(); ++p)
      if (m_status[p] == s)
        return p;
    return npos;
  }
  size_t locateWithRepair(int s)
  {
    size_t p = find(s);
    if (p == npos) {
      repair();
      p = find(s);
    }
    return p == npos ? findLinear(s) : p;
  }
  size_t locateWithPhase(int s)
  {
    size_t p = find(s);
    if (p == npos) {
      // The phase stays at 1 for the lookups that follow.
      m_phase = 1;
      p = find(s);
    }
    return p == npos ? findLinear(s) : p;
  }
  // Both found, with at most one repair between the two lookups.
  bool locatePair(int l, int u, size_t& pl, size_t& pu)
  {
    pl = find(l);
    pu = find(u);
    if (pl == npos || pu == npos) {
      repair();
      pl = find(l);
      pu = find(u);
      if (pl == npos)
        pl = findLinear(l);
      if (pu == npos)
        pu = findLinear(u);
    }
    return pl != npos && pu != npos;
  }

  void insert(int s) { m_status.insert(m_status.begin() + static_cast<std::ptrdiff_t>(upperBound(s)), s); }

  size_t runStart(size_t p) const
  {
    while (p > 0 && equal(m_status[p - 1], m_status[p]))
      --p;
    return p;
  }
  size_t runEnd(size_t p) const
  {
    while (p + 1 < m_status.size() && equal(m_status[p + 1], m_status[p]))
      ++p;
    return p;
  }

  // Nodes out of order are taken out and put back by the order.
  bool repair()
  {
    std::vector<int> kept, aside;
    kept.reserve(m_status.size());
    // A node that belongs below the last one kept is set aside. Heights 1, 5, 3, 6 keep 1, 5, 6,
    // and the 3 is then inserted between 1 and 5.
    for (int s : m_status) {
      if (!kept.empty() && less(s, kept.back()) && !less(kept.back(), s))
        aside.push_back(s);
      else
        kept.push_back(s);
    }
    if (aside.empty())
      return false;
    m_status.swap(kept);
    for (int s : aside)
      insert(s);
    return true;
  }

  void record(int lower, int upper, bool filter)
  {
    QeGePoint2d pt;
    if (!qeGeSwLnSegmentsCross(seg(lower), seg(upper), m_tol, pt))
      return;
    // Drops crossings that do not come after the current point in sweep order; queued again, a
    // pair just exchanged would be exchanged back.
    if (filter && !EventOrder{m_tolP}(EventPoint{m_point.x, m_point.y}, EventPoint{pt.x, pt.y}))
      return;
    m_crossings.push_back({lower, upper, pt.x, pt.y});
  }

  // Every node of the run from u upward against every node of the run from
  // l upward.
  void testRuns(size_t u, size_t l)
  {
    const int uHead = m_status[u], lHead = m_status[l];
    for (size_t i = u; i < m_status.size() && equal(m_status[i], uHead); ++i)
      for (size_t j = l; j < m_status.size() && equal(m_status[j], lHead); ++j)
        record(m_status[j], m_status[i], true);
  }

  void addToEvent(const EventPoint& p, int s, int kind);
  void addPairToEvent(QeGeSwLnEvent& e, int l, int u);
  void thin(QeGeSwLnEvent& e);
  void applySingle(const QeGeSwLnEvent& e);
  void applySet(const QeGeSwLnEvent& e);
  void crossingsToEvents();
  void joinCollinear(QeGeSwLnEvent& e, int l, int u);
  bool collinear(int a, int b) const
  {
    const QeGeSwLnSegment& sa = seg(a);
    const QeGeSwLnSegment& sb = seg(b);
    return std::fabs(sa.slope - sb.slope) <= m_tolV &&
           std::fabs((sa.yAtXMin - sa.slope * sa.xMin) - (sb.yAtXMin - sb.slope * sb.xMin)) <= m_tolV;
  }

  // Borrowed from the caller's array, which has to stay unchanged during the sweep.
  const QeGeSwLnSegment* m_seg;
  int m_count;
  double m_tolV, m_tolP;
  QeGeTolerance m_tol;
  EventPoint m_point{0, 0};
  // Side of the current point on which ties there are ordered: 0 left, 1 right.
  int m_phase = 0;
  std::vector<int> m_status;
  EventQueue m_queue;
  std::vector<QeGeSwLnCrossing> m_crossings;
};

void toSetForm(QeGeSwLnEvent& e)
{
  if (e.setForm)
    return;
  e.setForm = true;
  e.members.emplace(e.first, e.kind);
  if (e.kind == QeGeSwLnEvent::kCross)
    e.members.emplace(e.second, QeGeSwLnEvent::kCross);
}

void Sweep::addToEvent(const EventPoint& p, int s, int kind)
{
  auto it = m_queue.find(p);
  if (it == m_queue.end()) {
    QeGeSwLnEvent e;
    e.kind = kind;
    e.first = s;
    m_queue.emplace(p, std::move(e));
    return;
  }
  QeGeSwLnEvent& e = it->second;
  // A segment keeps the first kind recorded for it at a point; in the set form emplace has the
  // same effect.
  if (!e.setForm && (e.first == s || (e.kind == QeGeSwLnEvent::kCross && e.second == s)))
    return;
  toSetForm(e);
  e.members.emplace(s, kind);
}

void Sweep::addPairToEvent(QeGeSwLnEvent& e, int l, int u)
{
  if (!e.setForm) {
    const auto names = [&](int s) { return e.first == s || (e.kind == QeGeSwLnEvent::kCross && e.second == s); };
    if (names(l) && names(u))
      return;
  }
  toSetForm(e);
  e.members.emplace(l, QeGeSwLnEvent::kCross);
  e.members.emplace(u, QeGeSwLnEvent::kCross);
}

// Many coincident segments starting together with one far end keep one
// (two when their number is even): the rest would only cancel out.
void Sweep::thin(QeGeSwLnEvent& e)
{
  if (!e.setForm || e.members.size() <= 10)
    return;
  std::map<EventPoint, std::vector<int>, EventOrder> groups(EventOrder{m_tolP});
  for (const auto& [s, kind] : e.members)
    if (kind == QeGeSwLnEvent::kStart)
      groups[EventPoint{seg(s).xMax, seg(s).yAtXMax}].push_back(s);
  for (const auto& [far, group] : groups) {
    if (group.size() < 3)
      continue;
    // Of 5 equal segments 1 stays and of 6 stay 2, which preserves the parity. Members come in
    // ascending order, so the lowest indices survive. The end events of the erased segments remain
    // queued; their lookups give npos and nothing is removed for them.
    const size_t keep = group.size() % 2 == 0 ? 2 : 1;
    for (size_t i = keep; i < group.size(); ++i)
      e.members.erase(group[i]);
  }
}

void Sweep::applySingle(const QeGeSwLnEvent& e)
{
  if (e.kind == QeGeSwLnEvent::kEnd) {
    const size_t p = locateWithRepair(e.first);
    if (p == npos)
      return;
    // Removing the segment makes the nodes around its run neighbours, so they are tested against
    // each other while the positions are still valid.
    const size_t start = runStart(p), end = runEnd(p);
    if (start > 0 && end + 1 < m_status.size())
      testRuns(end + 1, start - 1);
    m_status.erase(m_status.begin() + static_cast<std::ptrdiff_t>(p));
  } else if (e.kind == QeGeSwLnEvent::kStart) {
    const int s = e.first;
    // The new segment lies right of the point, so its place follows the right-hand slope order.
    m_phase = 1;
    const size_t pos = upperBound(s);
    m_status.insert(m_status.begin() + static_cast<std::ptrdiff_t>(pos), s);
    // No filter is needed: a crossing strictly inside s lies right of its start. Both loops stop
    // after the nearest run on their side.
    for (size_t q = pos + 1; q < m_status.size(); ++q) {
      if (q > pos + 1 && !equal(m_status[q], m_status[q - 1]))
        break;
      record(s, m_status[q], false);
    }
    for (size_t q = pos; q-- > 0;) {
      if (q + 1 < pos && !equal(m_status[q], m_status[q + 1]))
        break;
      record(m_status[q], s, false);
    }
  } else {
    const int l = e.first, u = e.second;
    size_t pl, pu;
    if (!locatePair(l, u, pl, pu))
      return;
    // A repair on the way may already have put u below l; swapping again
    // would undo the crossing.
    const size_t lo = std::min(pl, pu), hi = std::max(pl, pu);
    // After the exchange l meets what lay above u, and u meets what lay below l. From a, l, u, b
    // the pairs (l, b) and (a, u) are tested, and the order becomes a, u, l, b.
    if (hi + 1 < m_status.size())
      record(l, m_status[hi + 1], true);
    if (lo > 0)
      record(m_status[lo - 1], u, true);
    if (pl < pu)
      std::swap(m_status[pl], m_status[pu]);
    // The pair now stands in its right-hand order, and the lookups in joinCollinear must compare
    // that way.
    m_phase = 1;
  }
}

void Sweep::applySet(const QeGeSwLnEvent& e)
{
  bool allEnd = true;
  for (const auto& m : e.members)
    allEnd = allEnd && m.second == QeGeSwLnEvent::kEnd;
  // Several segments can meet here, so one exchange is not enough. Ending and crossing members are
  // taken out, then crossing and starting ones are inserted by their order right of the point,
  // which turns the crossing ones round. The repair comes first because the lookups below search a
  // sorted status.
  repair();
  std::vector<int> collected; // segments of the nodes found
  for (const auto& [s, kind] : e.members)
    if (kind != QeGeSwLnEvent::kStart && locateWithPhase(s) != npos)
      collected.push_back(s);

  // When no member continues, the nearest surviving runs on both sides become neighbours. They are
  // kept as segment indices because erasing shifts the positions.
  int lowerNeighbour = -1, upperNeighbour = -1;
  if (allEnd && !collected.empty()) {
    size_t lo = npos, hi = 0;
    for (int s : collected) {
      // Searched linearly, since locateWithPhase may have changed the phase after some members
      // were found.
      const size_t p = findLinear(s);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    const auto isCollected = [&](size_t p) {
      return std::find(collected.begin(), collected.end(), m_status[p]) != collected.end();
    };
    size_t p = runStart(lo);
    while (p > 0) {
      p = runStart(p - 1);
      if (!isCollected(p)) {
        lowerNeighbour = m_status[p];
        break;
      }
    }
    p = runEnd(hi);
    while (p + 1 < m_status.size()) {
      p = runEnd(p + 1);
      if (!isCollected(p)) {
        upperNeighbour = m_status[p];
        break;
      }
    }
  }
  for (int s : collected) {
    const size_t p = findLinear(s);
    if (p != npos)
      m_status.erase(m_status.begin() + static_cast<std::ptrdiff_t>(p));
  }
  m_phase = 1;

  int top = -1, bottom = -1;
  for (const auto& [s, kind] : e.members) {
    if (kind == QeGeSwLnEvent::kEnd)
      continue;
    insert(s);
    if (top < 0 || seg(s).slope > seg(top).slope)
      top = s;
    if (bottom < 0 || seg(s).slope < seg(bottom).slope)
      bottom = s;
  }
  if (top < 0) {
    if (allEnd && lowerNeighbour >= 0 && upperNeighbour >= 0) {
      const size_t n = findLinear(lowerNeighbour), m = findLinear(upperNeighbour);
      if (n != npos && m != npos)
        testRuns(m, n);
    }
    return;
  }
  // Gives the first position of the run equal to s, or npos when the node at the lower bound
  // differs from s.
  const auto nodeOf = [&](int s) {
    const size_t p = lowerBound(s);
    return p < m_status.size() && !less(s, m_status[p]) ? p : npos;
  };
  size_t pt = nodeOf(top), pb = nodeOf(bottom);
  if (pt == npos || pb == npos) {
    repair();
    pt = nodeOf(top);
    pb = nodeOf(bottom);
  }
  // The inserted segments fan out from one point, so new neighbours arise just above the one of
  // greatest slope and just below the one of least slope.
  if (pt != npos) {
    pt = runEnd(pt);
    if (pt + 1 < m_status.size())
      testRuns(pt + 1, pt);
  }
  if (pb != npos && pb > 0) {
    const size_t r = runStart(pb - 1);
    testRuns(pb, r);
  }
}

void Sweep::joinCollinear(QeGeSwLnEvent& e, int l, int u)
{
  // No repair here: at a crossing just exchanged, the heights of steep
  // segments differ by more than the tolerance and a repair would put the
  // pair back in its old order.
  size_t pl = find(l), pu = find(u);
  if (pl == npos)
    pl = findLinear(l);
  if (pu == npos)
    pu = findLinear(u);
  if (pl == npos || pu == npos)
    return;
  QeGePoint2d pt;
  // Segments collinear with l below it, and with u above it, cross at the same place. They join
  // this event so that applySet reorders them together instead of leaving some on the wrong side.
  for (size_t q = pl; q-- > 0 && collinear(m_status[q], l);)
    if (qeGeSwLnSegmentsCross(seg(m_status[q]), seg(u), m_tol, pt))
      addPairToEvent(e, m_status[q], u);
  for (size_t a = pu + 1; a < m_status.size() && collinear(m_status[a], u); ++a)
    for (size_t b = pl + 1; b-- > 0 && collinear(m_status[b], l);)
      if (qeGeSwLnSegmentsCross(seg(m_status[b]), seg(m_status[a]), m_tol, pt))
        addPairToEvent(e, m_status[b], m_status[a]);
}

void Sweep::crossingsToEvents()
{
  for (const QeGeSwLnCrossing& c : m_crossings) {
    const EventPoint p{c.x, c.y};
    auto it = m_queue.find(p);
    if (it == m_queue.end()) {
      QeGeSwLnEvent e;
      e.kind = QeGeSwLnEvent::kCross;
      e.first = c.lower;
      e.second = c.upper;
      it = m_queue.emplace(p, std::move(e)).first;
    } else {
      const double x = it->first.x;
      if (!(seg(c.lower).xMin >= x + m_tolP && seg(c.upper).xMin >= x + m_tolP))
        continue;
      addPairToEvent(it->second, c.lower, c.upper);
    }
    joinCollinear(it->second, c.lower, c.upper);
  }
  m_crossings.clear();
}

void Sweep::run(QeGeSwLnEventCatcher& catcher)
{
  for (int s = 0; s < m_count; ++s) {
    const QeGeSwLnSegment& sg = m_seg[s];
    // A vertical segment has no single height at its x, so the status could not order it.
    if (sg.slope == DBL_MAX)
      continue;
    addToEvent({sg.xMin, sg.yAtXMin}, s, QeGeSwLnEvent::kStart);
    addToEvent({sg.xMax, sg.yAtXMax}, s, QeGeSwLnEvent::kEnd);
  }
  // Thinning comes before the first stop, so the catcher sees the reduced sets too.
  for (auto& entry : m_queue)
    thin(entry.second);

  // Refers to m_status itself, so one view shows the current order at each stop.
  const QeGeSwLnStatus view(m_status);
  while (!m_queue.empty()) {
    auto it = m_queue.begin();
    const EventPoint p = it->first;
    m_point = {p.x, -DBL_MAX};
    catcher.event(QeGePoint2d(p.x, p.y), view, it->second);
    m_point = p;
    m_phase = 0;
    if (it->second.setForm)
      applySet(it->second);
    else
      applySingle(it->second);
    crossingsToEvents();
    // Erased last because the apply functions read the event in place; adding to a map leaves its
    // iterators valid.
    m_queue.erase(it);
  }
}

} // namespace

void qeGeSweepSegments(QeGeSwLnEventCatcher& catcher, const QeGeSwLnSegmentArray& segments,
                       const QeGeTolerance& tol)
{
  Sweep sweep(segments, tol);
  sweep.run(catcher);
}
