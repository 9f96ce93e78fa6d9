/*
 * Supplies default answers for 2D curves, then the exact ones for lines, segments and rays. The
 * curve defaults come in two kinds: some report that the query is not implemented, others build a
 * result from virtual calls such as getInterval, evalPoint and appendSamplePoints, so a concrete
 * curve that overrides those gets the built ones too. Measuring defaults walk sampled chords or
 * hand the work to a polyline made from the curve. The linear classes share one base point and one
 * unnormalised direction, with point = base + direction * parameter. They differ mainly in the
 * parameter range they report through getInterval, which isInRange reads to cut an unbounded
 * result down to the actual entity.
 */
#include "geometry/QeGeCurve2dImpl.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePointOnCurve2d.h"
#include "geometry/curves/QeGePolyline2dImpl.h"

#include <algorithm>
#include <cmath>

// Matches the class's own id, then asks the parent, so a call on a segment climbs through linear
// entity and curve up to the entity base. Each subclass must chain to its direct parent or the ids
// above it stop matching.
bool QeGeCurve2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCurve2d || QeGeEntity2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCurve2dImpl::type() const { return QeGe::kCurve2d; }

QeGeEntity2dImpl* QeGeCurve2dImpl::copy() const
{
  // As in the other stubs here, the value after the report is a neutral one (null, false, zero or
  // an empty result) for the case where the report returns.
  notImplemented(u"QeGeCurve2dImpl::copy");
  return nullptr;
}

bool QeGeCurve2dImpl::isEqualTo(const QeGeEntity2dImpl*, const QeGeTolerance&) const { return false; }

// Asks the virtual getInterval, so the defaults see the range of the concrete curve. An unbounded
// curve gives an interval whose bounds must not be used before isBounded or its one-sided forms
// have been checked.
QeGeInterval QeGeCurve2dImpl::ownInterval() const
{
  QeGeInterval interval(1e-12);
  getInterval(interval);
  return interval;
}

// Runs the overload that also finds the parameter and drops that parameter. A curve that overrides
// the longer overload therefore changes this answer as well.
bool QeGeCurve2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  double param = 0.0;
  return isOn(point, param, tol);
}

void QeGeCurve2dImpl::getInterval(QeGeInterval&, QeGePoint2d&, QeGePoint2d&) const
{
  notImplemented(u"QeGeCurve2dImpl::getInterval");
}

void QeGeCurve2dImpl::getInterval(QeGeInterval&) const { notImplemented(u"QeGeCurve2dImpl::getInterval"); }

QeGeCurve2dImpl& QeGeCurve2dImpl::reverseParam()
{
  notImplemented(u"QeGeCurve2dImpl::reverseParam");
  return *this;
}

bool QeGeCurve2dImpl::setInterval(const QeGeInterval&)
{
  notImplemented(u"QeGeCurve2dImpl::setInterval");
  return false;
}

QeGeCurve2dImpl& QeGeCurve2dImpl::setInterval()
{
  notImplemented(u"QeGeCurve2dImpl::setInterval");
  return *this;
}

double QeGeCurve2dImpl::distanceTo(const QeGeCurve2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::distanceTo");
  return 0.0;
}

double QeGeCurve2dImpl::distanceTo(const QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::distanceTo");
  return 0.0;
}

// Turns the result of getClosestPointTo into plain points. onOther is bound to the given curve and
// can evaluate itself, while onThis has no curve, so its parameter is evaluated through this
// object.
QeGePoint2d QeGeCurve2dImpl::closestPointTo(const QeGeCurve2d& curve, QeGePoint2d& pntOnOther,
                                            const QeGeTolerance& tol) const
{
  QeGePointOnCurve2d onThis, onOther(curve);
  getClosestPointTo(curve, onThis, onOther, tol);
  pntOnOther = onOther.point();
  return evalPoint(onThis.parameter());
}

QeGePoint2d QeGeCurve2dImpl::closestPointTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // The implementation knows no public curve of its own: the parameter found
  // is evaluated here.
  QeGePointOnCurve2d onThis;
  // An override has to leave its answer in the parameter of onThis, since nothing else is read
  // from it.
  getClosestPointTo(point, onThis, tol);
  return evalPoint(onThis.parameter());
}

void QeGeCurve2dImpl::getClosestPointTo(const QeGeCurve2d&, QeGePointOnCurve2d&, QeGePointOnCurve2d&,
                                        const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getClosestPointTo");
}

void QeGeCurve2dImpl::getClosestPointTo(const QeGePoint2d&, QeGePointOnCurve2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getClosestPointTo");
}

bool QeGeCurve2dImpl::getNormalPoint(const QeGePoint2d&, QeGePointOnCurve2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getNormalPoint");
  return false;
}

bool QeGeCurve2dImpl::isOn(double, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::isOn");
  return false;
}

// Projects the point to a parameter, then accepts it if it matches an end, or if the parameter is
// on the curve and evaluates back to the point within tol. param is written before any test, so it
// changes even when the result is false.
bool QeGeCurve2dImpl::isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol) const
{
  param = paramOf(point, QeGeContext::gTol);
  QeGePoint2d end;
  // The ends are compared as points first, so a point at an end is accepted even if its computed
  // parameter falls just outside the range.
  if (hasStartPoint(end) && end.isEqualTo(point, tol))
    return true;
  if (hasEndPoint(end) && end.isEqualTo(point, tol))
    return true;
  if (!isOn(param, tol))
    return false;
  return evalPoint(param).isEqualTo(point, tol);
}

double QeGeCurve2dImpl::paramOf(const QeGePoint2d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::paramOf");
  return 0.0;
}

void QeGeCurve2dImpl::getTrimmedOffset(double, QeGeCurve2dPtrArray&, int, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getTrimmedOffset");
}

// Closed means that both ends exist and coincide within tol. A curve lacking either end is open,
// and the comparison is then skipped, so unset points are never compared.
bool QeGeCurve2dImpl::isClosed(const QeGeTolerance& tol) const
{
  QeGePoint2d start, end;
  return hasStartPoint(start) && hasEndPoint(end) && start.isEqualTo(end, tol);
}

bool QeGeCurve2dImpl::isPeriodic(double&) const
{
  notImplemented(u"QeGeCurve2dImpl::isPeriodic");
  return false;
}

// Decides on a polyline built from this curve with the point tolerance, so a curve that is
// straight within that tolerance can count as linear. The polyline fills in line.
bool QeGeCurve2dImpl::isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const
{
  const QeGePolyline2dImpl approx(*this, tol.equalPoint());
  return approx.isLinear(line, tol);
}

double QeGeCurve2dImpl::length(const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  if (!interval.isBounded())
    notImplemented(u"QeGeCurve2dImpl::length");
  return length(interval.lowerBound(), interval.upperBound(), tol);
}

// Adds up the chords between neighbouring samples. For a curved shape this is at most the true arc
// length, and it depends on how finely appendSamplePoints divides the range. Fewer than two
// samples give 0.
double QeGeCurve2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  QeGePoint2dArray points;
  getSamplePoints(fromParam, toParam, 0.0, points, nullptr);
  double sum = 0.0;
  for (uint32_t i = 1; i < points.length(); ++i)
    sum += points[i].distanceTo(points[i - 1]);
  return sum;
}

// Walks the sampled chords away from datumParam until their sum passes len, then interpolates
// linearly inside that chord. With points (0,0), (3,0), (3,4) at parameters 0, 1, 2, a len of 5
// forward from 0 passes at the second chord (3, then 7) and gives 1 + 1 * (5 - 3) / 4 = 1.5.
double QeGeCurve2dImpl::paramAtLength(double datumParam, double len, bool posParamDir, const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  QeGePoint2dArray points;
  QeGeDoubleArray params;
  if (posParamDir) {
    getSamplePoints(datumParam, interval.upperBound(), tol.equalPoint(), points, &params);
    double sum = 0.0;
    for (uint32_t i = 1; i < points.length() && i < params.length(); ++i) {
      // The sum at the start of the chord is needed for the interpolation. For a len of 0 or more,
      // before <= len < sum holds when the test succeeds, so the divisor is positive and repeated
      // points, which add nothing, are passed over.
      const double before = sum;
      sum += points[i].distanceTo(points[i - 1]);
      if (sum > len)
        return params[i - 1] + (params[i] - params[i - 1]) * (len - before) / (sum - before);
    }
    // The curve ended before the length was used up, so the answer stops at the upper bound.
    return interval.upperBound();
  }
  // The samples still run in rising parameter order, from the lower bound to the datum, so the
  // walk below starts at the last sample and goes down.
  getSamplePoints(interval.lowerBound(), datumParam, 0.0, points, &params);
  double sum = 0.0;
  const uint32_t n = std::min(points.length(), params.length());
  // Visits i from n - 1 down to 1. The test comes before the decrement takes effect in the body,
  // so an n of 0 or 1 skips the loop although i is unsigned.
  for (uint32_t i = n; i-- > 1;) {
    const double before = sum;
    sum += points[i].distanceTo(points[i - 1]);
    if (sum > len)
      return params[i] - (params[i] - params[i - 1]) * (len - before) / (sum - before);
  }
  // The whole stretch below the datum is shorter than len by more than the point tolerance, which
  // is reported. A shortfall within the tolerance counts as reaching the lower bound.
  if (sum + tol.equalPoint() < len)
    qeGeReportError(QeGe::kInvalidInput);
  return interval.lowerBound();
}

// Measures on a polyline built from the curve, after tidying the two parameters so that values
// which differ only by rounding become identical.
bool QeGeCurve2dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const
{
  const QeGePolyline2dImpl approx(*this, tol.equalPoint());
  // Parameters closer than the tolerance are made exactly equal, and the closed-curve handling is
  // then skipped.
  if (std::fabs(startParam - endParam) <= tol.equalPoint()) {
    endParam = startParam;
  } else if (isClosed(tol)) {
    const QeGeInterval interval = ownInterval();
    const double lower = interval.lowerBound(), upper = interval.upperBound();
    // On a closed curve the upper bound is the same point as the lower one, so an end parameter at
    // or beyond it is first cut to upper and then renamed to lower. With the interval [0, 10], a
    // request for 0 to 10 reaches the polyline as 0 to 0, and 4 to 10 as 4 to 0.
    if (endParam > upper - tol.equalPoint())
      endParam = upper;
    if (std::fabs(endParam - upper) <= tol.equalPoint())
      endParam = lower;
    if (std::fabs(startParam - lower) <= tol.equalPoint())
      startParam = lower;
  }
  return approx.area(startParam, endParam, value, tol);
}

bool QeGeCurve2dImpl::isDegenerate(QeGeEntity2d*&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::isDegenerate");
  return false;
}

bool QeGeCurve2dImpl::isDegenerate(QeGeEntityId&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::isDegenerate");
  return false;
}

void QeGeCurve2dImpl::getSplitCurves(double, QeGeCurve2d*&, QeGeCurve2d*&) const
{
  notImplemented(u"QeGeCurve2dImpl::getSplitCurves");
}

bool QeGeCurve2dImpl::explode(QeGeCurve2dPtrArray&, QeGeIntArray&, const QeGeInterval&) const
{
  notImplemented(u"QeGeCurve2dImpl::explode");
  return false;
}

void QeGeCurve2dImpl::getLocalClosestPoints(const QeGeCurve2d&, QeGePointOnCurve2d&, QeGePointOnCurve2d&,
                                            const QeGeInterval*, const QeGeInterval*, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getLocalClosestPoints");
}

void QeGeCurve2dImpl::getLocalClosestPoints(const QeGePoint2d&, QeGePointOnCurve2d&, const QeGeInterval*,
                                            const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve2dImpl::getLocalClosestPoints");
}

QeGeBoundBlock2d QeGeCurve2dImpl::boundBlock(const QeGeInterval&) const
{
  notImplemented(u"QeGeCurve2dImpl::boundBlock");
  return QeGeBoundBlock2d();
}

QeGeBoundBlock2d QeGeCurve2dImpl::boundBlock() const
{
  notImplemented(u"QeGeCurve2dImpl::boundBlock");
  return QeGeBoundBlock2d();
}

QeGeBoundBlock2d QeGeCurve2dImpl::orthoBoundBlock(const QeGeInterval&) const
{
  notImplemented(u"QeGeCurve2dImpl::orthoBoundBlock");
  return QeGeBoundBlock2d();
}

QeGeBoundBlock2d QeGeCurve2dImpl::orthoBoundBlock() const
{
  notImplemented(u"QeGeCurve2dImpl::orthoBoundBlock");
  return QeGeBoundBlock2d();
}

bool QeGeCurve2dImpl::hasStartPoint(QeGePoint2d&) const
{
  notImplemented(u"QeGeCurve2dImpl::hasStartPoint");
  return false;
}

bool QeGeCurve2dImpl::hasEndPoint(QeGePoint2d&) const
{
  notImplemented(u"QeGeCurve2dImpl::hasEndPoint");
  return false;
}

QeGePoint2d QeGeCurve2dImpl::evalPoint(double, int, QeGeVector2dArray&) const
{
  notImplemented(u"QeGeCurve2dImpl::evalPoint");
  return QeGePoint2d::kOrigin;
}

// Uses the derivative overload with zero derivatives and a throwaway array. A concrete curve must
// override one of the two, otherwise evaluation ends in the not-implemented report.
QeGePoint2d QeGeCurve2dImpl::evalPoint(double param) const
{
  QeGeVector2dArray none;
  return evalPoint(param, 0, none);
}

// Clearing is the only difference from appending. With a null params only the points are replaced.
void QeGeCurve2dImpl::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                      QeGeDoubleArray* params) const
{
  points.clear();
  if (params)
    params->clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, params);
}

void QeGeCurve2dImpl::getSamplePoints(int numSample, QeGePoint2dArray& points) const
{
  points.clear();
  appendSamplePoints(numSample, points);
}

void QeGeCurve2dImpl::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                      QeGeDoubleArray& params) const
{
  points.clear();
  params.clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, &params);
}

// Spaces the samples evenly in parameter, not in distance. For 5 samples over [0, 8] the step is
// 2, giving 0, 2, 4, 6 and then 8. On a closed curve the final point is left out because it would
// repeat the first, so 4 points are added.
void QeGeCurve2dImpl::appendSamplePoints(int numSample, QeGePoint2dArray& points) const
{
  const QeGeInterval interval = ownInterval();
  // An unbounded range cannot be divided, and fewer than two samples would make the step divide by
  // zero or a negative number. In both cases points stays as it was.
  if (!interval.isBounded() || numSample < 2)
    return;
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  const double step = (upper - lower) / (numSample - 1);
  double t = lower;
  points.append(evalPoint(t));
  for (int i = 0; i < numSample - 2; ++i) {
    t += step;
    points.append(evalPoint(t));
  }
  // Evaluated at upper itself and not at the running t, so the rounding gathered by the additions
  // does not move the end point.
  if (!isClosed(QeGeContext::gTol))
    points.append(evalPoint(upper));
}

// ---------------------------------------------------------------------------

bool QeGeLinearEnt2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLinearEnt2d || QeGeCurve2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLinearEnt2dImpl::type() const { return QeGe::kLinearEnt2d; }

QeGeEntity2dImpl* QeGeLinearEnt2dImpl::copy() const
{
  notImplemented(u"QeGeLinearEnt2dImpl::copy");
  return nullptr;
}

// Compares the stored data and not the set of points. Two lines covering the same points are
// unequal if their base points differ, or if their directions differ in length or sense.
bool QeGeLinearEnt2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  // The equal type ids are what make the cast below valid, and a null other is simply unequal.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeLinearEnt2dImpl*>(other);
  return m_point.isEqualTo(o->m_point, tol) && m_direction.isEqualTo(o->m_direction, tol);
}

QeGeEntity2dImpl& QeGeLinearEnt2dImpl::transformBy(const QeGeMatrix2d& m)
{
  m_point.transformBy(m);
  // The direction is transformed but not normalised again, so a point keeps its parameter: scaling
  // by 2 doubles the direction and the offset from the base alike.
  m_direction = m * m_direction;
  return *this;
}

// Measures the distance across the unit direction. For base (0,0), direction (10,0) and point
// (3,0.5) it is 0.5, and the length 10 has no influence. Segment and ray call this first and then
// add their own range test.
bool QeGeLinearEnt2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  QeGeVector2d unit(m_direction);
  const double len = unit.length();
  // A direction with practically no length has no perpendicular, and dividing by it could
  // overflow, so the entity is treated as its base point.
  if (len <= 1e-300)
    return point.isEqualTo(m_point, tol);
  unit *= 1.0 / len;
  return std::fabs((point - m_point).dotProduct(unit.perpVector())) <= tol.equalPoint();
}

void QeGeLinearEnt2dImpl::getInterval(QeGeInterval& interval, QeGePoint2d& start, QeGePoint2d& end) const
{
  getInterval(interval);
  // The two points are those at parameters 0 and 1, which for a segment are its ends.
  start = m_point;
  end = m_point + m_direction;
}

// Afterwards parameter t gives the point that 1 - t gave before, so a segment swaps its ends.
QeGeCurve2dImpl& QeGeLinearEnt2dImpl::reverseParam()
{
  // The base must move before the direction is negated. From (0,0) with direction (4,0) this gives
  // base (4,0) and direction (-4,0); the other order would put the base at (-4,0).
  m_point += m_direction;
  m_direction.negate();
  return *this;
}

double QeGeLinearEnt2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance&) const
{
  // A zero vector has every parameter; 0 names its one point.
  const double dd = m_direction.lengthSqrd();
  if (dd == 0.0)
    return 0.0;
  // Dividing by the squared length gives a parameter in units of the direction and not a distance.
  // For base (1,0), direction (4,0) and point (3,7) it is 2 * 4 / 16 = 0.5.
  return (point - m_point).dotProduct(m_direction) / dd;
}

QeGePoint2d QeGeLinearEnt2dImpl::evalPoint(double param) const { return m_point + m_direction * param; }

// Two points describe a straight piece exactly, so the deviation is ignored. The parameters are
// appended in step with the points, as paramAtLength needs.
void QeGeLinearEnt2dImpl::appendSamplePoints(double fromParam, double toParam, double, QeGePoint2dArray& points,
                                             QeGeDoubleArray* params) const
{
  points.append(evalPoint(fromParam));
  points.append(evalPoint(toParam));
  if (params) {
    params->append(fromParam);
    params->append(toParam);
  }
}

// Checks only the parameter of the projection, not whether the point lies on the line, so callers
// must establish that themselves.
bool QeGeLinearEnt2dImpl::isInRange(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  QeGeInterval interval(0.0);
  getInterval(interval);
  const double t = paramOf(point, tol);
  // A side without a bound passes at once, and its bound is not read.
  const bool aboveLower = !interval.isBoundedBelow() || t >= interval.lowerBound();
  const bool belowUpper = !interval.isBoundedAbove() || t <= interval.upperBound();
  if (aboveLower && belowUpper)
    return true;
  QeGePoint2d end;
  // The parameter test has no slack, so a point just past an end by rounding is caught here by its
  // distance to that end.
  if (hasStartPoint(end) && end.isEqualTo(point, tol))
    return true;
  return hasEndPoint(end) && end.isEqualTo(point, tol);
}

// Solves for the crossing of the two unbounded lines, then requires the point to be in range on
// both entities. For u = (2,0) from (0,0) and v = (0,4) from (1,-1), c is -8 and t is -4 / -8 =
// 0.5, which gives (1,0).
bool QeGeLinearEnt2dImpl::intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point,
                                        const QeGeTolerance& tol) const
{
  const QeGeVector2d& u = m_direction;
  const QeGeVector2d& v = other.m_direction;
  const double c = u.y * v.x - u.x * v.y;
  const double ev = tol.equalVector();
  // c squared equals both squared lengths times the squared sine of the angle, so this compares
  // the sine with the vector tolerance whatever the lengths are. Equality counts as parallel,
  // which also catches a zero direction before the division by c.
  if (u.lengthSqrd() * v.lengthSqrd() * ev * ev >= c * c)
    return false;
  const double t = ((other.m_point.y - m_point.y) * v.x - (other.m_point.x - m_point.x) * v.y) / c;
  point = m_point + u * t;
  return isInRange(point, tol) && other.isInRange(point, tol);
}

bool QeGeLinearEnt2dImpl::overlap(const QeGeLinearEnt2dImpl&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeLinearEnt2dImpl::overlap");
  return false;
}

bool QeGeLinearEnt2dImpl::isParallelTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const
{
  QeGeVector2d a(m_direction), b(other.m_direction);
  a.normalize(tol);
  b.normalize(tol);
  // The difference is small for equal directions and the sum for opposite ones, so sense does not
  // matter.
  return (a - b).length() <= tol.equalVector() || (a + b).length() <= tol.equalVector();
}

bool QeGeLinearEnt2dImpl::isPerpendicularTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const
{
  const double lengths = m_direction.length() * other.m_direction.length();
  if (lengths == 0.0)
    return false;
  // The quotient is the absolute cosine of the angle between the directions. A zero direction has
  // been turned away above, as it has no angle and would divide by zero.
  return std::fabs(m_direction.dotProduct(other.m_direction)) / lengths <= tol.equalVector();
}

void QeGeLinearEnt2dImpl::getPerpLine(const QeGePoint2d& point, QeGeLine2dImpl& perpLine) const
{
  // Swapping the components and negating the second turns the direction by a quarter turn
  // clockwise: (1,0) becomes (0,-1). The length is kept.
  perpLine.set(point, QeGeVector2d(m_direction.y, -m_direction.x));
}

void QeGeLinearEnt2dImpl::getLine(QeGeLine2dImpl& line) const { line.set(m_point, m_direction); }

QeGeVector2d QeGeLinearEnt2dImpl::direction() const
{
  const double len = m_direction.length();
  // Too short to be normalised without risking overflow, so the vector is returned as it is.
  // Callers cannot rely on unit length for a degenerate entity.
  if (len <= 1e-300)
    return m_direction;
  return m_direction * (1.0 / len);
}

// ---------------------------------------------------------------------------

bool QeGeLine2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLine2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLine2dImpl::type() const { return QeGe::kLine2d; }

QeGeEntity2dImpl* QeGeLine2dImpl::copy() const { return new QeGeLine2dImpl(*this); }

void QeGeLine2dImpl::getInterval(QeGeInterval& interval) const { interval.set(); }

// Measures to the foot of the perpendicular. With a zero direction paramOf gives 0, so the
// distance is taken to the base point.
double QeGeLine2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(evalPoint(paramOf(point, tol)));
}

QeGeLine2dImpl& QeGeLine2dImpl::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  m_point = point1;
  m_direction = point2 - point1;
  return *this;
}

QeGeLine2dImpl& QeGeLine2dImpl::set(const QeGePoint2d& point, const QeGeVector2d& vector)
{
  m_point = point;
  m_direction = vector;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGeLineSeg2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kLineSeg2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeLineSeg2dImpl::type() const { return QeGe::kLineSeg2d; }

QeGeEntity2dImpl* QeGeLineSeg2dImpl::copy() const { return new QeGeLineSeg2dImpl(*this); }

// Checks the unbounded line first, then the ends with tolerance, then the stretch between them.
bool QeGeLineSeg2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  if (!QeGeLinearEnt2dImpl::isOn(point, tol))
    return false;
  if (point.isEqualTo(startPoint(), tol) || point.isEqualTo(endPoint(), tol))
    return true;
  // For a point on the line, the vectors to it from the two ends oppose each other only between
  // the ends. On (0,0) to (4,0), x = 1 gives 1 * -3 = -3 and is inside, while x = 5 gives 5 * 1 =
  // 5 and is outside.
  return (point - startPoint()).dotProduct(point - endPoint()) < 0.0;
}

void QeGeLineSeg2dImpl::getInterval(QeGeInterval& interval) const { interval.set(0.0, 1.0); }

double QeGeLineSeg2dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  // Parameters scale linearly with distance here, so no sampling is needed. Swapped parameters
  // give the same length, and values outside [0, 1] are not clamped.
  return (m_direction * (toParam - fromParam)).length();
}

double QeGeLineSeg2dImpl::clampedParamOf(const QeGePoint2d& point) const
{
  // For (0,0) to (4,0) and the point (6,3) the projection gives 24 / 16 = 1.5, which becomes 1,
  // the end point. A zero-length segment gives 0.
  return std::clamp(paramOf(point, QeGeContext::gTol), 0.0, 1.0);
}

void QeGeLineSeg2dImpl::getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                          const QeGeTolerance&) const
{
  // Sets the parameter alone and does not bind pntOnCrv to a curve, which is enough for
  // closestPointTo.
  pntOnCrv.setParameter(clampedParamOf(point));
}

double QeGeLineSeg2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance&) const
{
  return point.distanceTo(evalPoint(clampedParamOf(point)));
}

QeGeLineSeg2dImpl& QeGeLineSeg2dImpl::set(const QeGePoint2d& start, const QeGePoint2d& end)
{
  m_point = start;
  m_direction = end - start;
  return *this;
}

QeGeLineSeg2dImpl& QeGeLineSeg2dImpl::set(const QeGePoint2d& point, const QeGeVector2d& vector)
{
  m_point = point;
  m_direction = vector;
  return *this;
}

void QeGeLineSeg2dImpl::getBisector(QeGeLine2d& line) const
{
  // direction() supplies a unit vector unless the segment is degenerate, so the parameters of the
  // resulting line are distances from the midpoint.
  line.set(midPoint(), direction().perpVector());
}

// ---------------------------------------------------------------------------

bool QeGeRay2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kRay2d || QeGeLinearEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeRay2dImpl::type() const { return QeGe::kRay2d; }

QeGeEntity2dImpl* QeGeRay2dImpl::copy() const { return new QeGeRay2dImpl(*this); }

void QeGeRay2dImpl::getInterval(QeGeInterval& interval) const
{
  interval.set();
  // Must follow set(), which removes both bounds. The upper side stays open.
  interval.setLower(0.0);
}

bool QeGeRay2dImpl::isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // isInRange also accepts a point slightly behind the base if it matches the base within tol.
  return QeGeLinearEnt2dImpl::isOn(point, tol) && isInRange(point, tol);
}

double QeGeRay2dImpl::distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // A point behind the base is measured to the base itself. From (0,0) along (1,0), the point
  // (-3,4) has parameter -3, raised to 0, so the distance is 5.
  return point.distanceTo(evalPoint(std::max(0.0, paramOf(point, tol))));
}

// Uses the same line equations as the linear base, but rejects a crossing behind the base point
// before point is written.
bool QeGeRay2dImpl::intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point,
                                  const QeGeTolerance& tol) const
{
  const QeGeVector2d& u = m_direction;
  const QeGeVector2d& v = other.directionVector();
  const double c = u.y * v.x - u.x * v.y;
  const double ev = tol.equalVector();
  if (u.lengthSqrd() * v.lengthSqrd() * ev * ev >= c * c)
    return false;
  const QeGePoint2d& q = other.pointOnLine();
  // t counts lengths of u, so the test below multiplies it by u to get a real distance: with u =
  // (100,0), a t of -0.001 already lies 0.1 behind the base.
  const double t = ((q.y - m_point.y) * v.x - (q.x - m_point.x) * v.y) / c;
  // A ray starting on the other entity gives t a hair below 0 by rounding: it still meets it.
  if (t < 0.0 && (u * t).length() > tol.equalPoint())
    return false;
  point = m_point + u * t;
  // A slightly negative t let through above passes here because the point matches the start of the
  // ray within tol.
  return isInRange(point, tol) && other.isInRange(point, tol);
}

QeGeRay2dImpl& QeGeRay2dImpl::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  m_point = point1;
  m_direction = point2 - point1;
  return *this;
}

QeGeRay2dImpl& QeGeRay2dImpl::set(const QeGePoint2d& point, const QeGeVector2d& vector)
{
  m_point = point;
  m_direction = vector;
  return *this;
}
