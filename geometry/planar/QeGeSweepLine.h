#pragma once

// A plane sweep over straight segments: a vertical line moves from left to
// right and stops at every end point and at every crossing it finds. At each
// stop a catcher sees the segments cut by the line in the open strip just
// left of the stop, ordered from the lowest to the highest.

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeTol.h"
#include "kernel/QeArray.h"

#include <map>
#include <vector>

// One segment; xMin <= xMax. slope is the largest double for a vertical
// segment, which never enters the sweep.
struct QeGeSwLnSegment
{
  double xMin;
  double yAtXMin;
  double xMax;
  double yAtXMax;
  double slope;

  // yAtXMin left of the segment, yAtXMax right of it.
  double heightAt(double x) const
  {
    if (x > xMax)
      return yAtXMax;
    if (x < xMin)
      return yAtXMin;
    return yAtXMin + (x - xMin) * slope;
  }
};
using QeGeSwLnSegmentArray = QeArray<QeGeSwLnSegment>;

// What happens at one stop. Kinds: 0 a segment starts, 1 it ends, 2 two
// segments cross (first below second just left of the crossing). Several
// things at one point make the set form: segment index to kind.
struct QeGeSwLnEvent
{
  enum Kind : int { kStart = 0, kEnd = 1, kCross = 2 };

  bool setForm = false;
  int kind = kStart;
  int first = -1;
  int second = -1;
  std::map<int, int> members;
};

struct QeGeSwLnCrossing
{
  int lower;
  int upper;
  double x;
  double y;
};

// The segments cut by the sweep line, lowest first, as indices into the
// segment array.
class QeGeSwLnStatus
{
public:
  explicit QeGeSwLnStatus(const std::vector<int>& order) : m_order(order) {}
  int length() const { return static_cast<int>(m_order.size()); }
  bool isEmpty() const { return m_order.empty(); }
  // Raises QeError_InvalidIndex outside [0, length()).
  int at(int position) const;
  std::vector<int>::const_iterator begin() const { return m_order.begin(); }
  std::vector<int>::const_iterator end() const { return m_order.end(); }

private:
  const std::vector<int>& m_order;
};

class QeGeSwLnEventCatcher
{
public:
  // Called once per stop, in sweep order, before the stop is applied.
  virtual void event(const QeGePoint2d& point, const QeGeSwLnStatus& status, const QeGeSwLnEvent& event) = 0;

protected:
  ~QeGeSwLnEventCatcher() = default;
};

// Runs the whole sweep. Errors raised inside, the catcher's included, pass
// through.
void qeGeSweepSegments(QeGeSwLnEventCatcher& catcher, const QeGeSwLnSegmentArray& segments,
                       const QeGeTolerance& tol);

// Whether two segments cross strictly inside both; touching at an end or
// lying nearly parallel is no crossing.
bool qeGeSwLnSegmentsCross(const QeGeSwLnSegment& a, const QeGeSwLnSegment& b, const QeGeTolerance& tol,
                           QeGePoint2d& point);
