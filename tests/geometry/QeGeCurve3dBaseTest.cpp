#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {
constexpr double kPi = std::numbers::pi;

// A curve with an interval and points only: every other answer is the
// base's. `turn` bends it into an arc of the unit circle in the XY plane,
// otherwise it is the straight segment from (0,0,0) to (upper,0,0).
class ProbeCurve : public QeGeCurve3dImpl
{
public:
  ProbeCurve(double upper, bool turn, bool bounded = true) : m_upper(upper), m_turn(turn), m_bounded(bounded) {}

  void getInterval(QeGeInterval& interval) const override
  {
    if (m_bounded)
      interval.set(0.0, m_upper);
    else
      interval.set();
  }
  using QeGeCurve3dImpl::evalPoint;
  QeGePoint3d evalPoint(double t, int, QeGeVector3dArray&) const override
  {
    ++evaluations;
    return m_turn ? QeGePoint3d(std::cos(t), std::sin(t), 0) : QeGePoint3d(t, 0, 0);
  }
  bool hasStartPoint(QeGePoint3d& p) const override { p = evalPoint(0.0); return true; }
  bool hasEndPoint(QeGePoint3d& p) const override { p = evalPoint(m_upper); return true; }
  double paramOf(const QeGePoint3d& p, const QeGeTolerance&) const override
  {
    return m_turn ? std::atan2(p.y, p.x) : p.x;
  }
  using QeGeCurve3dImpl::isOn;
  bool isOn(double t, const QeGeTolerance&) const override { return t >= 0 && t <= m_upper; }

  mutable int evaluations = 0;

private:
  double m_upper;
  bool m_turn;
  bool m_bounded;
};

TEST(QeGeCurve3dImpl, SamplingByDeviationAndCount)
{
  // A straight curve is flat at once: its two ends, also at deviation 0.
  const ProbeCurve straight(4.0, false);
  QeGePoint3dArray pts;
  QeGeDoubleArray params{7.0};
  straight.getSamplePoints(0.0, 4.0, 0.0, pts, &params);
  EXPECT_EQ(pts.length(), 2u);
  EXPECT_EQ(params.length(), 2u);
  // Without a parameter array only the points are touched.
  QeGeDoubleArray untouched{1.0, 2.0, 3.0};
  straight.appendSamplePoints(0.0, 4.0, 0.1, pts, nullptr);
  EXPECT_EQ(pts.length(), 4u);
  EXPECT_EQ(untouched.length(), 3u);

  // A curved one comes out in parameter order within the deviation.
  const ProbeCurve arc(kPi, true);
  arc.getSamplePoints(0.0, kPi, 1e-3, pts, &params);
  ASSERT_GT(pts.length(), 10u);
  for (uint32_t i = 1; i < params.length(); ++i) {
    EXPECT_LT(params[i - 1], params[i]);
    const double mid = (params[i - 1] + params[i]) / 2;
    const QeGePoint3d chordMid((pts[i - 1].x + pts[i].x) / 2, (pts[i - 1].y + pts[i].y) / 2, 0);
    EXPECT_LE(arc.evalPoint(mid).distanceTo(chordMid), 1e-3);
  }

  // By count: a closed curve does not repeat its start.
  const ProbeCurve circle(2 * kPi, true);
  circle.getSamplePoints(5, pts, params);
  ASSERT_EQ(pts.length(), 4u);
  EXPECT_NEAR(params[2], kPi, 1e-12);
  const struct
  {
    const ProbeCurve* curve;
    int count;
    uint32_t expected;
  } counts[] = {{&straight, 5, 5}, {&straight, 1, 1}, {&straight, 0, 0}, {&circle, 5, 4}};
  for (const auto& c : counts) {
    c.curve->getSamplePoints(c.count, pts);
    EXPECT_EQ(pts.length(), c.expected) << c.count;
  }
  const ProbeCurve unbounded(1.0, false, false);
  unbounded.getSamplePoints(5, pts);
  EXPECT_EQ(pts.length(), 0u);
}

TEST(QeGeCurve3dImpl, LengthWalksAndPointQueries)
{
  const ProbeCurve straight(4.0, false);
  const QeGeTolerance tol(1e-9, 1e-9);
  EXPECT_NEAR(straight.length(tol), 4.0, 1e-12);
  EXPECT_NEAR(straight.paramAtLength(1.0, 2.0, true, tol), 3.0, 1e-12);
  // Past the end forward: the upper bound, nothing reported.
  EXPECT_EQ(straight.paramAtLength(1.0, 10.0, true, tol), 4.0);
  // Exactly the whole chord: the strict test runs out to the upper bound.
  EXPECT_EQ(straight.paramAtLength(0.0, 4.0, true, tol), 4.0);
  EXPECT_NEAR(straight.paramAtLength(3.0, 2.0, false, tol), 1.0, 1e-12);
  {
    RecordingErrors errors;
    EXPECT_EQ(straight.paramAtLength(3.0, 10.0, false, tol), 0.0);
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{5});
  }

  // The closest point lies on the chords of the sampled curve.
  const ProbeCurve arc(kPi, true);
  const QeGePoint3d c = arc.closestPointTo(QeGePoint3d(0, 5, 0), QeGeTolerance(1e-6, 1e-6));
  EXPECT_NEAR(c.x, 0.0, 1e-3);
  EXPECT_NEAR(c.y, 1.0, 1e-6);
  EXPECT_NEAR(arc.distanceTo(QeGePoint3d(0, 0, 0), QeGeTolerance(1e-6, 1e-6)), 1.0, 1e-6);
  // An unbounded curve: eQeNotImplementedYet as a plain error, not the named report.
  const ProbeCurve unbounded(1.0, false, false);
  bool named = false;
  int code = -1;
  try {
    unbounded.closestPointTo(QeGePoint3d(), QeGeContext::gTol);
  } catch (const QeError_GeNotImplemted&) {
    named = true;
  } catch (const QeError& e) {
    code = e.resultCode();
  }
  EXPECT_FALSE(named);
  EXPECT_EQ(code, 3);

  // isOn writes the parameter even when it answers no; ends always count.
  double param = -1.0;
  EXPECT_FALSE(arc.isOn(QeGePoint3d(0, -1, 0), param, QeGeContext::gTol));
  EXPECT_NEAR(param, -kPi / 2, 1e-12);
  EXPECT_TRUE(arc.isOn(QeGePoint3d(-1, 0, 0), param, QeGeContext::gTol));
  EXPECT_TRUE(ProbeCurve(2 * kPi, true).isClosed(QeGeTolerance(1e-9, 1e-9)));
  EXPECT_FALSE(arc.isClosed(QeGeContext::gTol));

  // Through the chord polyline: plane, line, box and area.
  QeGePlane plane;
  EXPECT_TRUE(arc.isPlanar(plane, QeGeTolerance(1e-6, 1e-6)));
  EXPECT_TRUE(plane.normal().isParallelTo(QeGeVector3d::kZAxis));
  QeGeLine3d line;
  EXPECT_FALSE(arc.isLinear(line, QeGeTolerance(1e-6, 1e-6)));
  EXPECT_TRUE(straight.isLinear(line, QeGeTolerance(1e-6, 1e-6)));
  double area = 0;
  EXPECT_TRUE(arc.area(0, 0, area, QeGeTolerance(1e-6, 1e-6)));
  EXPECT_NEAR(area, kPi / 2, 1e-5);
  const QeGeBoundBlock3d box = straight.orthoBoundBlock();
  QeGePoint3d lo, hi;
  box.getMinMaxPoints(lo, hi);
  EXPECT_TRUE(hi.isEqualTo(QeGePoint3d(4, 0, 0)));
}

TEST(QeGeCurve3dImpl, NotImplementedTexts)
{
  class Bare : public QeGeCurve3dImpl
  {
  };
  Bare bare;
  const QeGePlane plane;
  const struct
  {
    std::function<void()> call;
    const char16_t* method;
  } cases[] = {
    {[&] { bare.copy(); }, u"QeGeCurve3dImpl::copy"},
    {[&] { QeGeInterval i; bare.getInterval(i); }, u"QeGeCurve3dImpl::getInterval"},
    {[&] { bare.paramOf(QeGePoint3d(), QeGeContext::gTol); }, u"QeGeCurve3dImpl::paramOf"},
    {[&] { bare.boundBlock(); }, u"QeGeCurve3dImpl::boundBlock"},
    {[&] { bare.orthoProject(plane, QeGeContext::gTol); }, u"QeGeCurve3dImpl::orthoProject"},
    {[&] { bare.evalPoint(1.0); }, u"QeGeCurve3dImpl::evalPoint"},
    {[&] { double p; bare.isPeriodic(p); }, u"QeGeCurve3dImpl::isPeriodic"},
    {[&] { bare.length(QeGeContext::gTol); }, u"QeGeCurve3dImpl::getInterval"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notImplementedText(c.call), std::u16string(u"Not implemented yet method ") + c.method + u" for Ge type kCurve3d");
  RecordingErrors errors;
  EXPECT_EQ(bare.project(plane, QeGeVector3d::kZAxis, QeGeContext::gTol), nullptr);
  EXPECT_TRUE(bare.evalPoint(2.0).isEqualTo(QeGePoint3d::kOrigin));
}
} // namespace
