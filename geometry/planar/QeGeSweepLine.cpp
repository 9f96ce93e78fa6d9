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
    const double h = m_point.y;
    const bool left = (ya - h > m_tolP && yb - h > m_tolP) || (!(h - ya > m_tolP && h - yb > m_tolP) && m_phase != 1);
    return left ? sa.slope - sb.slope > m_tolV : sb.slope - sa.slope > m_tolV;
  }
  bool equal(int a, int b) const { return !less(a, b) && !less(b, a); }

  size_t lowerBound(int s) const
  {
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

  // Whether the node's segment runs on to the right from the current point.
  bool passesThrough(size_t p) const
  {
    const QeGeSwLnSegment& sg = seg(m_status[p]);
    return sg.xMax - m_point.x > m_tolP &&
           std::fabs(sg.heightAt(m_point.x) - m_point.y) <= m_tolP * (1 + std::fabs(sg.slope));
  }
  // Blocks of nodes running on from the current point within [lo, hi], and
  // the nodes next to them that do too, take the order of the right side.
  void settleThrough(size_t& lo, size_t& hi)
  {
    for (size_t a = lo; a <= hi && a < m_status.size();) {
      if (!passesThrough(a)) {
        ++a;
        continue;
      }
      size_t first = a, last = a;
      while (first > 0 && passesThrough(first - 1))
        --first;
      while (last + 1 < m_status.size() && passesThrough(last + 1))
        ++last;
      if (last > first)
        std::stable_sort(m_status.begin() + static_cast<std::ptrdiff_t>(first),
                         m_status.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                         [&](int x, int y) { return seg(y).slope - seg(x).slope > m_tolV; });
      lo = std::min(lo, first);
      hi = std::max(hi, last);
      a = last + 1;
    }
  }

  void record(int lower, int upper, bool filter)
  {
    QeGePoint2d pt;
    if (!qeGeSwLnSegmentsCross(seg(lower), seg(upper), m_tol, pt))
      return;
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
  void closeGaps(size_t removed, int lowerNeighbour, int upperNeighbour, const std::vector<int>& inserted);
  void crossingsToEvents(EventQueue::iterator current);
  void joinCollinear(QeGeSwLnEvent& e, int l, int u);
  bool collinear(int a, int b) const
  {
    const QeGeSwLnSegment& sa = seg(a);
    const QeGeSwLnSegment& sb = seg(b);
    return std::fabs(sa.slope - sb.slope) <= m_tolV &&
           std::fabs((sa.yAtXMin - sa.slope * sa.xMin) - (sb.yAtXMin - sb.slope * sb.xMin)) <= m_tolV;
  }

  const QeGeSwLnSegment* m_seg;
  int m_count;
  double m_tolV, m_tolP;
  QeGeTolerance m_tol;
  EventPoint m_point{0, 0};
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
    const size_t start = runStart(p), end = runEnd(p);
    if (start > 0 && end + 1 < m_status.size())
      testRuns(end + 1, start - 1);
    m_status.erase(m_status.begin() + static_cast<std::ptrdiff_t>(p));
    // The two nodes now side by side meet here for the first time when the
    // ending segment lay inside a run (along another one that goes on), and
    // may cross right at its end.
    closeGaps(1, p > 0 ? m_status[p - 1] : -1, p < m_status.size() ? m_status[p] : -1, {});
  } else if (e.kind == QeGeSwLnEvent::kStart) {
    const int s = e.first;
    m_phase = 1;
    const size_t pos = upperBound(s);
    m_status.insert(m_status.begin() + static_cast<std::ptrdiff_t>(pos), s);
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
    closeGaps(0, -1, -1, {s});
  } else {
    const int l = e.first, u = e.second;
    size_t pl, pu;
    if (!locatePair(l, u, pl, pu))
      return;
    // A repair on the way may already have put u below l; swapping again
    // would undo the crossing.
    size_t lo = std::min(pl, pu), hi = std::max(pl, pu);
    if (hi + 1 < m_status.size())
      record(l, m_status[hi + 1], true);
    if (lo > 0)
      record(m_status[lo - 1], u, true);
    if (pl < pu)
      std::swap(m_status[pl], m_status[pu]);
    m_phase = 1;
    // Other segments running through the point along the pair (one lying
    // along u, say) cross them there too; all of them take the order of the
    // right side, smaller slope first.
    const auto through = [&](size_t p) { return passesThrough(p); };
    const size_t first = lo, last = hi;
    while (lo > 0 && through(lo - 1))
      --lo;
    while (hi + 1 < m_status.size() && through(hi + 1))
      ++hi;
    if (lo < first || hi > last) {
      std::stable_sort(m_status.begin() + static_cast<std::ptrdiff_t>(lo),
                       m_status.begin() + static_cast<std::ptrdiff_t>(hi) + 1,
                       [&](int a, int b) { return seg(b).slope - seg(a).slope > m_tolV; });
      if (lo > 0)
        record(m_status[lo - 1], m_status[lo], true);
      if (hi + 1 < m_status.size())
        record(m_status[hi], m_status[hi + 1], true);
    }
  }
}

void Sweep::applySet(const QeGeSwLnEvent& e)
{
  bool allEnd = true;
  for (const auto& m : e.members)
    allEnd = allEnd && m.second == QeGeSwLnEvent::kEnd;
  repair();
  std::vector<int> collected; // segments of the nodes found
  for (const auto& [s, kind] : e.members)
    if (kind != QeGeSwLnEvent::kStart && locateWithPhase(s) != npos)
      collected.push_back(s);

  int lowerNeighbour = -1, upperNeighbour = -1;
  if (!collected.empty()) {
    size_t lo = npos, hi = 0;
    for (int s : collected) {
      const size_t p = findLinear(s);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    const auto isCollected = [&](size_t p) {
      return std::find(collected.begin(), collected.end(), m_status[p]) != collected.end();
    };
    // The nearest nodes that stay. Stepping by whole runs would pass over a
    // segment that runs on through the point along one that ends there, and
    // its crossing with the other neighbour would never be found.
    size_t p = lo;
    while (p > 0) {
      --p;
      if (!isCollected(p)) {
        lowerNeighbour = m_status[p];
        break;
      }
    }
    p = hi;
    while (p + 1 < m_status.size()) {
      ++p;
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
  std::vector<int> inserted;
  for (const auto& [s, kind] : e.members) {
    if (kind == QeGeSwLnEvent::kEnd)
      continue;
    insert(s);
    inserted.push_back(s);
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
    closeGaps(collected.size(), lowerNeighbour, upperNeighbour, inserted);
    return;
  }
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
  if (pt != npos) {
    pt = runEnd(pt);
    if (pt + 1 < m_status.size())
      testRuns(pt + 1, pt);
  }
  if (pb != npos && pb > 0) {
    const size_t r = runStart(pb - 1);
    testRuns(pb, r);
  }
  closeGaps(collected.size(), lowerNeighbour, upperNeighbour, inserted);
}

// Every pair made neighbours where the event took nodes out or put them in
// is tested: a node left between two removed ones, or one passing along the
// run of the removed ones, meets its new neighbours only here.
void Sweep::closeGaps(size_t removed, int lowerNeighbour, int upperNeighbour, const std::vector<int>& inserted)
{
  if (m_status.size() < 2 || (removed == 0 && inserted.empty()))
    return;
  size_t lo = npos, hi = 0;
  if (removed > 0) {
    // Without a neighbour on a side the removed nodes reached that end.
    lo = lowerNeighbour >= 0 ? findLinear(lowerNeighbour) : 0;
    hi = upperNeighbour >= 0 ? findLinear(upperNeighbour) : m_status.size() - 1;
    if (lo == npos)
      lo = 0;
    if (hi == npos)
      hi = m_status.size() - 1;
  }
  for (int s : inserted) {
    const size_t p = findLinear(s);
    if (p == npos)
      continue;
    lo = std::min(lo, p > 0 ? p - 1 : 0);
    hi = std::max(hi, std::min(p + 1, m_status.size() - 1));
  }
  if (lo == npos)
    return;
  // Segments that cross right at the point (one passing along a removed
  // one, say) would only be found as crossings before the point.
  settleThrough(lo, hi);
  for (size_t p = lo > 0 ? lo - 1 : 0; p <= hi && p + 1 < m_status.size(); ++p)
    record(m_status[p], m_status[p + 1], true);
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
  for (size_t q = pl; q-- > 0 && collinear(m_status[q], l);)
    if (qeGeSwLnSegmentsCross(seg(m_status[q]), seg(u), m_tol, pt))
      addPairToEvent(e, m_status[q], u);
  for (size_t a = pu + 1; a < m_status.size() && collinear(m_status[a], u); ++a)
    for (size_t b = pl + 1; b-- > 0 && collinear(m_status[b], l);)
      if (qeGeSwLnSegmentsCross(seg(m_status[b]), seg(m_status[a]), m_tol, pt))
        addPairToEvent(e, m_status[b], m_status[a]);
}

void Sweep::crossingsToEvents(EventQueue::iterator current)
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
      // A second crossing at a point that already has an event joins it:
      // dropped, its pair would keep the order of the left side of the
      // point on its right (three segments through one point). The event
      // being applied has no use for it.
      if (it == current)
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
    if (sg.slope == DBL_MAX || !std::isfinite(sg.xMin) || !std::isfinite(sg.xMax) || !std::isfinite(sg.yAtXMin) ||
        !std::isfinite(sg.yAtXMax) || !std::isfinite(sg.slope))
      continue;
    addToEvent({sg.xMin, sg.yAtXMin}, s, QeGeSwLnEvent::kStart);
    addToEvent({sg.xMax, sg.yAtXMax}, s, QeGeSwLnEvent::kEnd);
  }
  for (auto& entry : m_queue)
    thin(entry.second);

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
    crossingsToEvents(it);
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
