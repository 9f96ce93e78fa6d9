/*
 * Runs qeGeSweepSegments over small, random and degenerate segment sets and checks the events it
 * reports. Plain end points are first turned into left-to-right sweep segments that keep their
 * index, so the indices in events and statuses can be compared with the input. A recording catcher
 * collects crossings and checks the status between events, and a quadratic pairwise test supplies
 * the crossings to expect. Some tests use a small catcher of their own to look at event kinds or
 * status sizes instead.
 */
#include "geometry/planar/QeGeSweepLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Seg
{
  double x0, y0, x1, y1;
};

// Output index i belongs to segs[i]; the comparison of crossing pairs relies on that.
QeGeSwLnSegmentArray sweepSegments(const std::vector<Seg>& segs)
{
  QeGeSwLnSegmentArray out;
  for (const Seg& s : segs) {
    QeGeSwLnSegment r;
    // Ends are swapped when the start lies to the right: {4, 0, 0, 4} becomes xMin 0 at y 4 and
    // xMax 4 at y 0. With equal x the given start stays first.
    const bool startLeft = s.x0 <= s.x1;
    r.xMin = startLeft ? s.x0 : s.x1;
    r.yAtXMin = startLeft ? s.y0 : s.y1;
    r.xMax = startLeft ? s.x1 : s.x0;
    r.yAtXMax = startLeft ? s.y1 : s.y0;
    // DBL_MAX stands for a vertical segment, where the quotient would divide by zero; checkStrip
    // tests for the same value.
    r.slope = r.xMax == r.xMin ? DBL_MAX : (r.yAtXMax - r.yAtXMin) / (r.xMax - r.xMin);
    out.append(r);
  }
  return out;
}

// Records the crossings the sweep reports and checks, strip by strip, that
// the status holds exactly the segments spanning the strip, lowest first.
class Recorder : public QeGeSwLnEventCatcher
{
public:
  explicit Recorder(const QeGeSwLnSegmentArray& segs) : m_segs(segs) {}

  // The status arrives as it stood before this event, so it describes the strip between the
  // previous event and this one. That is why the strip is checked here, before m_prevX moves on.
  void event(const QeGePoint2d& point, const QeGeSwLnStatus& status, const QeGeSwLnEvent& ev) override
  {
    ++events;
    // A set-form event carries a list of members in place of one pair. Its crossing members are
    // taken as meeting each other, so members 2, 5 and 7 give (2,5), (2,7) and (5,7).
    if (ev.setForm) {
      std::vector<int> crossing;
      for (const auto& [s, kind] : ev.members)
        if (kind == QeGeSwLnEvent::kCross)
          crossing.push_back(s);
      for (size_t i = 0; i < crossing.size(); ++i)
        for (size_t j = i + 1; j < crossing.size(); ++j)
          setPairs.insert(std::minmax(crossing[i], crossing[j]));
    } else if (ev.kind == QeGeSwLnEvent::kCross) {
      // minmax puts the smaller index first, the same key form that bruteForce builds with i < j.
      crossings.insert(std::minmax(ev.first, ev.second));
    }
    // Several events can share one x, and no strip lies between them; gaps up to 1e-6 are passed
    // over.
    if (m_started && point.x - m_prevX > 1e-6)
      checkStrip((m_prevX + point.x) / 2, status);
    if (m_started) {
      // Events must come from left to right, with 1e-9 allowed for rounding.
      EXPECT_GE(point.x, m_prevX - 1e-9);
    }
    m_started = true;
    m_prevX = point.x;
  }

  void checkStrip(double mid, const QeGeSwLnStatus& status)
  {
    // Multisets, so that a segment entered twice in the status shows up as a difference.
    std::multiset<int> want, got(status.begin(), status.end());
    for (int s = 0; s < static_cast<int>(m_segs.length()); ++s)
      if (m_segs[s].slope != DBL_MAX && m_segs[s].xMin < mid && mid < m_segs[s].xMax)
        want.insert(s);
    EXPECT_EQ(got, want) << "at x " << mid;
    double last = -DBL_MAX;
    for (int s : status) {
      const double h = m_segs[s].heightAt(mid);
      // Equal heights pass, since coincident segments may stand in either order.
      EXPECT_GE(h, last - 1e-9) << "order at x " << mid;
      last = h;
    }
  }

  int events = 0;
  std::set<std::pair<int, int>> crossings;
  std::set<std::pair<int, int>> setPairs;

private:
  // Held by reference: the array must outlive the recorder, so callers keep it in a named
  // variable.
  const QeGeSwLnSegmentArray& m_segs;
  bool m_started = false;
  // Has a meaning only once m_started is set by the first event.
  double m_prevX = 0;
};

// Pairs of non-vertical segments that cross strictly inside both, and
// pairs too close to call (crossing within 1e-7 of an end of any segment).
void bruteForce(const std::vector<Seg>& segs, std::set<std::pair<int, int>>& sure,
                std::set<std::pair<int, int>>& unsure)
{
  for (size_t i = 0; i < segs.size(); ++i)
    for (size_t j = i + 1; j < segs.size(); ++j) {
      const Seg& a = segs[i];
      const Seg& b = segs[j];
      if (a.x0 == a.x1 || b.x0 == b.x1)
        continue; // vertical segments stay out of the sweep
      const double dax = a.x1 - a.x0, day = a.y1 - a.y0, dbx = b.x1 - b.x0, dby = b.y1 - b.y0;
      // The cross product of the two directions. For {0,0,4,4} and {0,4,4,0} it is 4*(-4) - 4*4 =
      // -32, and t and u both come to -16 / -32 = 0.5, the middle of each segment.
      const double den = dax * dby - day * dbx;
      // Parallel or collinear pairs have no single crossing point and go into neither set, so a
      // lone crossing event for such a pair counts as extra.
      if (std::fabs(den) < 1e-12)
        continue;
      const double t = ((b.x0 - a.x0) * dby - (b.y0 - a.y0) * dbx) / den;
      const double u = ((b.x0 - a.x0) * day - (b.y0 - a.y0) * dax) / den;
      const double la = std::hypot(dax, day), lb = std::hypot(dbx, dby);
      // Distance from the crossing to the nearer end, measured along the segment; negative when
      // the crossing lies beyond an end. At t = 0.5 on a segment of length 10 it is 5, at t = 1.2
      // it is -2.
      const double ea = std::min(t, 1 - t) * la, eb = std::min(u, 1 - u) * lb;
      const auto key = std::make_pair(static_cast<int>(i), static_cast<int>(j));
      // A crossing at the end of a third segment may be settled within
      // that segment's event; the status order still shows it.
      const double cx = a.x0 + t * dax, cy = a.y0 + t * day;
      bool atAnEnd = false;
      for (const Seg& o : segs)
        atAnEnd = atAnEnd || std::hypot(o.x0 - cx, o.y0 - cy) < 1e-7 || std::hypot(o.x1 - cx, o.y1 - cy) < 1e-7;
      if (std::fabs(ea) < 1e-7 || std::fabs(eb) < 1e-7 || atAnEnd)
        unsure.insert(key);
      else if (ea > 0 && eb > 0)
        sure.insert(key);
    }
}

// A sure crossing has to be reported, either alone or within a set-form event. In the other
// direction, crossings reported alone must be sure or unsure; pairs taken from set-form events are
// not checked for extras.
void compareWithBruteForce(const std::vector<Seg>& segs, const char* what)
{
  const QeGeSwLnSegmentArray arr = sweepSegments(segs);
  Recorder rec(arr);
  // The sweep tolerance is a hundred times finer than the 1e-7 band that bruteForce calls unsure.
  qeGeSweepSegments(rec, arr, QeGeTolerance(1e-9, 1e-9));
  std::set<std::pair<int, int>> sure, unsure;
  bruteForce(segs, sure, unsure);
  for (const auto& p : sure)
    EXPECT_TRUE(rec.crossings.count(p) || rec.setPairs.count(p))
        << what << ": crossing " << p.first << "-" << p.second << " missing";
  for (const auto& p : rec.crossings)
    EXPECT_TRUE(sure.count(p) || unsure.count(p)) << what << ": extra crossing " << p.first << "-" << p.second;
}

} // namespace

TEST(PlanarSweepLine, NothingToSweep)
{
  const QeGeSwLnSegmentArray none;
  Recorder rec(none);
  qeGeSweepSegments(rec, none, QeGeTolerance());
  EXPECT_EQ(rec.events, 0);
  // A vertical segment alone yields no events, just like an empty array.
  const QeGeSwLnSegmentArray vertical = sweepSegments({{1, 0, 1, 5}});
  Recorder rec2(vertical);
  qeGeSweepSegments(rec2, vertical, QeGeTolerance());
  EXPECT_EQ(rec2.events, 0);
}

TEST(PlanarSweepLine, TwoSegmentsCrossAndSwap)
{
  const QeGeSwLnSegmentArray arr = sweepSegments({{0, 0, 4, 4}, {0, 4, 4, 0}});
  struct Catcher : QeGeSwLnEventCatcher
  {
    std::vector<std::vector<int>> statuses;
    std::vector<int> kinds;
    void event(const QeGePoint2d&, const QeGeSwLnStatus& status, const QeGeSwLnEvent& ev) override
    {
      statuses.emplace_back(status.begin(), status.end());
      kinds.push_back(ev.setForm ? -1 : ev.kind);
    }
  } c;
  qeGeSweepSegments(c, arr, QeGeTolerance());
  // Two starts at x 0 (one set-form event), the crossing, two ends.
  ASSERT_EQ(c.kinds.size(), 5u);
  EXPECT_EQ(c.kinds[2], QeGeSwLnEvent::kCross);
  EXPECT_TRUE(c.statuses[0].empty());
  // Segment 0 rises from (0,0) and is still the lower one when the crossing is reported; the swap
  // shows in the status of the next event.
  EXPECT_EQ(c.statuses[2], (std::vector<int>{0, 1}));
  EXPECT_EQ(c.statuses[3], (std::vector<int>{1, 0}));
}

TEST(PlanarSweepLine, SharedEndIsNoCrossing)
{
  // One segment ends at (2,1) where the other starts, and the two are expected together in a
  // single set-form event.
  const QeGeSwLnSegmentArray arr = sweepSegments({{0, 0, 2, 1}, {2, 1, 4, 0}});
  struct Catcher : QeGeSwLnEventCatcher
  {
    int setForms = 0, crossings = 0;
    void event(const QeGePoint2d&, const QeGeSwLnStatus&, const QeGeSwLnEvent& ev) override
    {
      setForms += ev.setForm;
      crossings += !ev.setForm && ev.kind == QeGeSwLnEvent::kCross;
    }
  } c;
  qeGeSweepSegments(c, arr, QeGeTolerance());
  EXPECT_EQ(c.setForms, 1);
  EXPECT_EQ(c.crossings, 0);
}

TEST(PlanarSweepLine, RandomSetsAgainstBruteForce)
{
  // A fixed seed, so that a failing round can be run again.
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> coord(-100, 100);
  for (int round = 0; round < 60; ++round) {
    std::vector<Seg> segs;
    const int n = 2 + round;
    for (int i = 0; i < n; ++i)
      segs.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
    compareWithBruteForce(segs, ("round " + std::to_string(round)).c_str());
  }
}

TEST(PlanarSweepLine, TwelveSegmentsFromOnePoint)
{
  std::vector<Seg> segs;
  for (int i = 0; i < 12; ++i) {
    // The quarter step puts the spokes at 7.5, 37.5, 67.5 degrees and so on, which keeps them off
    // the vertical. Six of them point left and therefore end at the origin in the sweep; the other
    // six start there.
    const double a = 2 * M_PI * (i + 0.25) / 12;
    segs.push_back({0, 0, 10 * std::cos(a), 10 * std::sin(a)});
  }
  compareWithBruteForce(segs, "star");
  // And with a few lines across them.
  segs.push_back({-12, -3, 12, 4});
  segs.push_back({-11, 5, 9, -6});
  compareWithBruteForce(segs, "star crossed");
}

TEST(PlanarSweepLine, GridOfAxisLines)
{
  // Collinear and touching pieces: every horizontal crosses every slanted.
  std::vector<Seg> segs;
  for (int i = 0; i < 5; ++i) {
    segs.push_back({0, static_cast<double>(i) + 0.5, 10, static_cast<double>(i) + 0.5});
    segs.push_back({static_cast<double>(2 * i), -1, static_cast<double>(2 * i) + 1.5, 7});
  }
  compareWithBruteForce(segs, "grid");
}

TEST(PlanarSweepLine, CoincidentStartsAreThinned)
{
  // Coincident copies of one segment, with other segments starting at the
  // same point so that the event has more than ten members: an odd number
  // of copies leaves one, an even number two.
  for (int copies : {5, 4}) {
    std::vector<Seg> segs;
    for (int i = 0; i < copies; ++i)
      segs.push_back({0, 0, 10, 0});
    for (int i = 0; i < 7; ++i)
      segs.push_back({0, 0, 10, 1.0 + i});
    const QeGeSwLnSegmentArray arr = sweepSegments(segs);
    struct Catcher : QeGeSwLnEventCatcher
    {
      std::vector<int> sizes;
      void event(const QeGePoint2d&, const QeGeSwLnStatus& status, const QeGeSwLnEvent&) override
      {
        sizes.push_back(status.length());
      }
    } c;
    qeGeSweepSegments(c, arr, QeGeTolerance());
    ASSERT_GE(c.sizes.size(), 2u);
    // The second event sees the status left by the common start: five copies give 1 + 7 = 8
    // entries, four copies 2 + 7 = 9.
    EXPECT_EQ(c.sizes[1], (copies % 2 ? 1 : 2) + 7) << copies;
  }
}

TEST(PlanarSweepLine, SegmentsWithoutNumbersMakeNoEvents)
{
  // The first segment has no usable x range and the second an infinite slope. Just the third may
  // take part, with one event for its start and one for its end.
  const QeGeSwLnSegmentArray arr = sweepSegments({{0, 0, NAN, 1}, {0, 0, 2, INFINITY}, {0, 0, 2, 2}});
  struct Catcher : QeGeSwLnEventCatcher
  {
    int events = 0;
    void event(const QeGePoint2d&, const QeGeSwLnStatus& status, const QeGeSwLnEvent&) override
    {
      ++events;
      for (int s : status)
        EXPECT_EQ(s, 2);
    }
  } c;
  qeGeSweepSegments(c, arr, QeGeTolerance());
  EXPECT_EQ(c.events, 2);
}

TEST(PlanarSweepLine, ThreeSegmentsThroughOnePoint)
{
  // Every pair crosses at (5, 5); right of it the order is reversed.
  compareWithBruteForce({{0, 0, 10, 10}, {0, 10, 10, 0}, {0, 4, 10, 6}}, "triple");
  // Five segments through (5, 5), so ten pairs are expected from that one point.
  compareWithBruteForce({{0, 0, 10, 10}, {0, 10, 10, 0}, {0, 4, 10, 6}, {0, 7, 10, 3}, {2, 0, 8, 10}}, "five");
  // A segment running on through the point where another ends along it.
  compareWithBruteForce({{0, 2, 2, 0}, {0, 2, 1, 1}, {0, 0, 1, 1}, {0, 0, 2, 1}}, "collinear end");
}

TEST(PlanarSweepLine, GridSetsAgainstBruteForce)
{
  // Shared ends, segments along each other, crossings at ends of others.
  std::mt19937 rng(11);
  // With nine values for each coordinate, equal ends, vertical segments and even segments of no
  // length turn up often.
  std::uniform_int_distribution<int> coord(0, 8);
  for (int round = 0; round < 200; ++round) {
    std::vector<Seg> segs;
    for (int i = 0; i < 4 + round % 20; ++i)
      segs.push_back({static_cast<double>(coord(rng)), static_cast<double>(coord(rng)),
                      static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
    compareWithBruteForce(segs, ("grid round " + std::to_string(round)).c_str());
    // One failing set is enough to read; later rounds would bury it.
    if (::testing::Test::HasFailure())
      break;
  }
}
