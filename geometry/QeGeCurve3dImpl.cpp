#include "geometry/QeGeCurve3dImpl.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeBoundBlock3dImpl.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePointOnCurve3d.h"
#include "geometry/curves/QeGePolyline3dImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Probes of the flatness test, a little off the thirds.
constexpr double kProbeA = 0.3102637180713;
constexpr double kProbeB = 0.6897362819287;
} // namespace

bool QeGeCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kCurve3d || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeCurve3dImpl::type() const { return QeGe::kCurve3d; }

QeGeEntity3dImpl* QeGeCurve3dImpl::copy() const
{
  notImplemented(u"QeGeCurve3dImpl::copy");
  return nullptr;
}

QeGeInterval QeGeCurve3dImpl::ownInterval() const
{
  QeGeInterval interval(1e-12);
  getInterval(interval);
  return interval;
}

bool QeGeCurve3dImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  double param = 0.0;
  return isOn(point, param, tol);
}

void QeGeCurve3dImpl::getInterval(QeGeInterval&, QeGePoint3d&, QeGePoint3d&) const
{
  notImplemented(u"QeGeCurve3dImpl::getInterval");
}

void QeGeCurve3dImpl::getInterval(QeGeInterval&) const { notImplemented(u"QeGeCurve3dImpl::getInterval"); }

QeGeCurve3dImpl& QeGeCurve3dImpl::reverseParam()
{
  notImplemented(u"QeGeCurve3dImpl::reverseParam");
  return *this;
}

bool QeGeCurve3dImpl::setInterval(const QeGeInterval&)
{
  notImplemented(u"QeGeCurve3dImpl::setInterval");
  return false;
}

QeGeCurve3dImpl& QeGeCurve3dImpl::setInterval()
{
  notImplemented(u"QeGeCurve3dImpl::setInterval");
  return *this;
}

double QeGeCurve3dImpl::distanceTo(const QeGeCurve3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::distanceTo");
  return 0.0;
}

double QeGeCurve3dImpl::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  return point.distanceTo(closestPointTo(point, tol));
}

QeGePoint3d QeGeCurve3dImpl::closestPointTo(const QeGeCurve3d& curve, QeGePoint3d& pntOnOther,
                                            const QeGeTolerance& tol) const
{
  QeGePointOnCurve3d onThis, onOther(curve);
  getClosestPointTo(curve, onThis, onOther, tol);
  pntOnOther = onOther.point();
  return evalPoint(onThis.parameter());
}

QeGePoint3d QeGeCurve3dImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  if (!interval.isBounded()) {
    qeGeReportError(QeGe::kNotImplemented);
    return QeGePoint3d::kOrigin;
  }
  QeGePoint3dArray samples;
  getSamplePoints(interval.lowerBound(), interval.upperBound(), tol.equalPoint(), samples, nullptr);
  if (samples.isEmpty()) {
    qeGeReportError(QeGe::kDegenerateGeometry);
    return QeGePoint3d::kOrigin;
  }
  QeGePoint3d best = QeGePoint3d::kOrigin;
  double bestDist = std::numeric_limits<double>::max();
  for (uint32_t i = 1; i < samples.length(); ++i) {
    const QeGeLineSeg3dImpl chord(samples[i - 1], samples[i]);
    const QeGePoint3d candidate = chord.closestPointTo(point, tol);
    const double d = (candidate - point).lengthSqrd();
    if (d < bestDist) {
      bestDist = d;
      best = candidate;
    }
  }
  if (samples.length() == 1)
    best = samples[0];
  return best;
}

void QeGeCurve3dImpl::getClosestPointTo(const QeGeCurve3d&, QeGePointOnCurve3d&, QeGePointOnCurve3d&,
                                        const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getClosestPointTo");
}

void QeGeCurve3dImpl::getClosestPointTo(const QeGePoint3d&, QeGePointOnCurve3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getClosestPointTo");
}

QeGePoint3d QeGeCurve3dImpl::projClosestPointTo(const QeGeCurve3d& curve, const QeGeVector3d& projectDirection,
                                                QeGePoint3d& pntOnOther, const QeGeTolerance& tol) const
{
  QeGePointOnCurve3d onThis, onOther(curve);
  getProjClosestPointTo(curve, projectDirection, onThis, onOther, tol);
  pntOnOther = onOther.point();
  return evalPoint(onThis.parameter());
}

QeGePoint3d QeGeCurve3dImpl::projClosestPointTo(const QeGePoint3d& point, const QeGeVector3d& projectDirection,
                                                const QeGeTolerance& tol) const
{
  QeGePointOnCurve3d onThis;
  getProjClosestPointTo(point, projectDirection, onThis, tol);
  return evalPoint(onThis.parameter());
}

void QeGeCurve3dImpl::getProjClosestPointTo(const QeGeCurve3d&, const QeGeVector3d&, QeGePointOnCurve3d&,
                                            QeGePointOnCurve3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getProjClosestPointTo");
}

void QeGeCurve3dImpl::getProjClosestPointTo(const QeGePoint3d&, const QeGeVector3d&, QeGePointOnCurve3d&,
                                            const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getProjClosestPointTo");
}

bool QeGeCurve3dImpl::getNormalPoint(const QeGePoint3d&, QeGePointOnCurve3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getNormalPoint");
  return false;
}

QeGeBoundBlock3d QeGeCurve3dImpl::boundBlock(const QeGeInterval&) const
{
  notImplemented(u"QeGeCurve3dImpl::boundBlock");
  return QeGeBoundBlock3d();
}

QeGeBoundBlock3d QeGeCurve3dImpl::boundBlock() const
{
  notImplemented(u"QeGeCurve3dImpl::boundBlock");
  return QeGeBoundBlock3d();
}

QeGeBoundBlock3d QeGeCurve3dImpl::orthoBoundBlock(const QeGeInterval&) const
{
  notImplemented(u"QeGeCurve3dImpl::orthoBoundBlock");
  return QeGeBoundBlock3d();
}

QeGeBoundBlock3d QeGeCurve3dImpl::orthoBoundBlock() const
{
  return QeGePolyline3dImpl(*this, 0.0).orthoBoundBlock();
}

QeGeEntity3d* QeGeCurve3dImpl::project(const QeGePlane&, const QeGeVector3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::project");
  return nullptr;
}

QeGeEntity3d* QeGeCurve3dImpl::orthoProject(const QeGePlane&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::orthoProject");
  return nullptr;
}

bool QeGeCurve3dImpl::isOn(double, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::isOn");
  return false;
}

bool QeGeCurve3dImpl::isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const
{
  param = paramOf(point, QeGeContext::gTol);
  QeGePoint3d end;
  if (hasStartPoint(end) && end.isEqualTo(point, tol))
    return true;
  if (hasEndPoint(end) && end.isEqualTo(point, tol))
    return true;
  if (!isOn(param, tol))
    return false;
  return evalPoint(param).isEqualTo(point, tol);
}

double QeGeCurve3dImpl::paramOf(const QeGePoint3d&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::paramOf");
  return 0.0;
}

void QeGeCurve3dImpl::getTrimmedOffset(double, const QeGeVector3d&, QeGeCurve3dPtrArray&, int,
                                       const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getTrimmedOffset");
}

bool QeGeCurve3dImpl::isClosed(const QeGeTolerance& tol) const
{
  QeGePoint3d start, end;
  return hasStartPoint(start) && hasEndPoint(end) && start.isEqualTo(end, tol);
}

bool QeGeCurve3dImpl::isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const
{
  return QeGePolyline3dImpl(*this, tol.equalPoint()).isPlanar(plane, tol);
}

bool QeGeCurve3dImpl::isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const
{
  return QeGePolyline3dImpl(*this, tol.equalPoint()).isLinear(line, tol);
}

bool QeGeCurve3dImpl::isCoplanarWith(const QeGeCurve3d& curve, QeGePlane& plane, const QeGeTolerance& tol) const
{
  QeGePlane mine, other;
  if (!isPlanar(mine, tol) || !curve.isPlanar(other, tol))
    return false;
  if (!mine.isCoplanarTo(other, tol))
    return false;
  plane = mine;
  return true;
}

bool QeGeCurve3dImpl::isPeriodic(double&) const
{
  notImplemented(u"QeGeCurve3dImpl::isPeriodic");
  return false;
}

double QeGeCurve3dImpl::length(const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  if (!interval.isBounded())
    notImplemented(u"QeGeCurve3dImpl::length");
  return length(interval.lowerBound(), interval.upperBound(), tol);
}

double QeGeCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance&) const
{
  QeGePoint3dArray points;
  getSamplePoints(fromParam, toParam, 0.0, points, nullptr);
  double sum = 0.0;
  for (uint32_t i = 1; i < points.length(); ++i)
    sum += points[i].distanceTo(points[i - 1]);
  return sum;
}

double QeGeCurve3dImpl::paramAtLength(double datumParam, double len, bool posParamDir, const QeGeTolerance& tol) const
{
  const QeGeInterval interval = ownInterval();
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  if (posParamDir) {
    getSamplePoints(datumParam, interval.upperBound(), tol.equalPoint(), points, &params);
    double sum = 0.0;
    for (uint32_t i = 1; i < points.length() && i < params.length(); ++i) {
      const double before = sum;
      sum += points[i].distanceTo(points[i - 1]);
      if (sum > len)
        return params[i - 1] + (params[i] - params[i - 1]) * (len - before) / (sum - before);
    }
    return interval.upperBound();
  }
  getSamplePoints(interval.lowerBound(), datumParam, 0.0, points, &params);
  double sum = 0.0;
  const uint32_t n = std::min(points.length(), params.length());
  for (uint32_t i = n; i-- > 1;) {
    const double before = sum;
    sum += points[i].distanceTo(points[i - 1]);
    if (sum > len)
      return params[i] - (params[i] - params[i - 1]) * (len - before) / (sum - before);
  }
  if (len - sum > tol.equalPoint())
    qeGeReportError(QeGe::kInvalidInput);
  return interval.lowerBound();
}

bool QeGeCurve3dImpl::area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const
{
  const QeGePolyline3dImpl approx(*this, tol.equalPoint());
  if (endParam != startParam) {
    startParam = approx.paramOf(evalPoint(startParam), tol);
    endParam = approx.paramOf(evalPoint(endParam), tol);
  }
  return approx.area(startParam, endParam, value, tol);
}

bool QeGeCurve3dImpl::isDegenerate(QeGeEntity3d*&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::isDegenerate");
  return false;
}

bool QeGeCurve3dImpl::isDegenerate(QeGeEntityId&, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::isDegenerate");
  return false;
}

void QeGeCurve3dImpl::getSplitCurves(double, QeGeCurve3d*&, QeGeCurve3d*&) const
{
  notImplemented(u"QeGeCurve3dImpl::getSplitCurves");
}

bool QeGeCurve3dImpl::explode(QeGeCurve3dPtrArray&, QeGeIntArray&, const QeGeInterval*) const
{
  notImplemented(u"QeGeCurve3dImpl::explode");
  return false;
}

void QeGeCurve3dImpl::getLocalClosestPoints(const QeGeCurve3d&, QeGePointOnCurve3d&, QeGePointOnCurve3d&,
                                            const QeGeInterval*, const QeGeInterval*, const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getLocalClosestPoints");
}

void QeGeCurve3dImpl::getLocalClosestPoints(const QeGePoint3d&, QeGePointOnCurve3d&, const QeGeInterval*,
                                            const QeGeTolerance&) const
{
  notImplemented(u"QeGeCurve3dImpl::getLocalClosestPoints");
}

bool QeGeCurve3dImpl::hasStartPoint(QeGePoint3d&) const
{
  notImplemented(u"QeGeCurve3dImpl::hasStartPoint");
  return false;
}

bool QeGeCurve3dImpl::hasEndPoint(QeGePoint3d&) const
{
  notImplemented(u"QeGeCurve3dImpl::hasEndPoint");
  return false;
}

QeGePoint3d QeGeCurve3dImpl::evalPoint(double, int, QeGeVector3dArray&) const
{
  notImplemented(u"QeGeCurve3dImpl::evalPoint");
  return QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeCurve3dImpl::evalPoint(double param) const
{
  QeGeVector3dArray none;
  return evalPoint(param, 0, none);
}

void QeGeCurve3dImpl::getSamplePoints(const QeGeInterval* range, double approxEps, QeGePoint3dArray& points,
                                      QeGeDoubleArray* params) const
{
  const QeGeInterval interval = range ? *range : ownInterval();
  if (interval.isBounded())
    getSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, points, params);
}

void QeGeCurve3dImpl::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                      QeGeDoubleArray* params) const
{
  points.clear();
  if (params)
    params->clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, params);
}

void QeGeCurve3dImpl::getSamplePoints(int numSample, QeGePoint3dArray& points, QeGeDoubleArray& params) const
{
  points.clear();
  params.clear();
  appendSamplePoints(numSample, points, &params);
}

void QeGeCurve3dImpl::getSamplePoints(int numSample, QeGePoint3dArray& points) const
{
  points.clear();
  appendSamplePoints(numSample, points, nullptr);
}

void QeGeCurve3dImpl::getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                      QeGeDoubleArray& params, bool) const
{
  points.clear();
  params.clear();
  appendSamplePoints(fromParam, toParam, approxEps, points, &params);
}

void QeGeCurve3dImpl::appendSamplePoints(const QeGeInterval* range, double approxEps, QeGePoint3dArray& points,
                                         QeGeDoubleArray* params) const
{
  const QeGeInterval interval = range ? *range : ownInterval();
  if (interval.isBounded())
    appendSamplePoints(interval.lowerBound(), interval.upperBound(), approxEps, points, params);
}

void QeGeCurve3dImpl::appendSamplePoints(int numSample, QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  const QeGeInterval interval = ownInterval();
  if (!interval.isBounded() || numSample <= 0)
    return;
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  double t = lower;
  points.append(evalPoint(t));
  if (params)
    params->append(t);
  if (numSample == 1)
    return;
  const double step = (upper - lower) / (numSample - 1);
  for (int i = 0; i < numSample - 2; ++i) {
    t += step;
    points.append(evalPoint(t));
    if (params)
      params->append(t);
  }
  if (!isClosed(QeGeContext::gTol)) {
    points.append(evalPoint(upper));
    if (params)
      params->append(upper);
  }
}

void QeGeCurve3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                         QeGeDoubleArray* params) const
{
  if (approxEps == 0.0)
    approxEps = 1e-15;
  points.append(evalPoint(fromParam));
  if (params)
    params->append(fromParam);
  subdivide(fromParam, toParam, 0, approxEps, points, params);
  points.append(evalPoint(toParam));
  if (params)
    params->append(toParam);
}

void QeGeCurve3dImpl::subdivide(double a, double b, int depth, double approxEps, QeGePoint3dArray& points,
                                QeGeDoubleArray* params) const
{
  if (depth > 20)
    return;
  const QeGePoint3d pa = evalPoint(a), pb = evalPoint(b);
  const double m = (a + b) * 0.5;
  const QeGePoint3d pm = evalPoint(m);
  const QeGeTolerance tol(approxEps, approxEps);
  const auto chordPoint = [&](double wa, double wb) {
    return QeGePoint3d(pa.x * wa + pb.x * wb, pa.y * wa + pb.y * wb, pa.z * wa + pb.z * wb);
  };
  if (pm.isEqualTo(chordPoint(0.5, 0.5), tol) &&
      evalPoint(a * kProbeA + b * kProbeB).isEqualTo(chordPoint(kProbeA, kProbeB), tol) &&
      evalPoint(a * kProbeB + b * kProbeA).isEqualTo(chordPoint(kProbeB, kProbeA), tol))
    return;
  subdivide(a, m, depth + 1, approxEps, points, params);
  points.append(pm);
  if (params)
    params->append(m);
  subdivide(m, b, depth + 1, approxEps, points, params);
}

void QeGeCurve3dImpl::boundBlock(QeGeBoundBlock3dImpl&) const { notImplemented(u"QeGeCurve3dImpl::boundBlock"); }

void QeGeCurve3dImpl::getPlane(QeGePlane&) const { notImplemented(u"QeGeCurve3dImpl::getPlane"); }

int QeGeCurve3dImpl::numControlPoints() const
{
  notImplemented(u"QeGeCurve3dImpl::numControlPoints");
  return 0;
}

QeGePoint3d QeGeCurve3dImpl::controlPointAt(int) const
{
  notImplemented(u"QeGeCurve3dImpl::controlPointAt");
  return QeGePoint3d::kOrigin;
}

// ---------------------------------------------------------------------------

bool QeGePointOnCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPointOnCurve3d || QeGePointEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointOnCurve3dImpl::type() const { return QeGe::kPointOnCurve3d; }

QeGeEntity3dImpl* QeGePointOnCurve3dImpl::copy() const { return new QeGePointOnCurve3dImpl(*this); }

QeGePoint3d QeGePointOnCurve3dImpl::point() const
{
  if (!m_curve) {
    qeGeReportError(QeGe::kNotInitialized);
    return QeGePoint3d(0.0, 0.0, 0.0);
  }
  return m_curve->evalPoint(m_param);
}
