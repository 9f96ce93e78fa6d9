#include "geometry/QeGeDerivedCurve3dImpl.h"

#include "geometry/QeGeCurve3d.h"

QeGeOffsetCurve3dImpl::QeGeOffsetCurve3dImpl(const QeGeCurve3d& curve, const QeGeVector3d& normal,
                                             double offsetDistance)
  : m_curve(&curve), m_normal(normal.normal()), m_distance(offsetDistance), m_interval(1e-12)
{
  curve.getInterval(m_interval);
}

bool QeGeOffsetCurve3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kOffsetCurve3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeOffsetCurve3dImpl::type() const { return QeGe::kOffsetCurve3d; }

QeGeEntity3dImpl* QeGeOffsetCurve3dImpl::copy() const { return new QeGeOffsetCurve3dImpl(*this); }

void QeGeOffsetCurve3dImpl::getInterval(QeGeInterval& interval) const { interval = m_interval; }

// ---------------------------------------------------------------------------

QeGeEntity3dImpl* QeGeLengthScaledCurve3dImpl::copy() const { return new QeGeLengthScaledCurve3dImpl(*this); }

void QeGeLengthScaledCurve3dImpl::getInterval(QeGeInterval& interval) const { m_curve->getInterval(interval); }

QeGePoint3d QeGeLengthScaledCurve3dImpl::evalPoint(double param) const { return m_curve->evalPoint(param); }

double QeGeLengthScaledCurve3dImpl::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  return m_curve->length(fromParam, toParam, tol) * m_scale;
}

double QeGeLengthScaledCurve3dImpl::paramAtLength(double datumParam, double length, bool posParamDir,
                                                  const QeGeTolerance& tol) const
{
  // A zero scale maps every length to nothing: stay at the datum.
  if (m_scale == 0.0)
    return datumParam;
  return m_curve->paramAtLength(datumParam, length / m_scale, posParamDir, tol);
}

// ---------------------------------------------------------------------------

QeGeCachingCurve3dImpl::QeGeCachingCurve3dImpl(const QeGeCurve3d& curve, double approxEps) : m_curve(&curve)
{
  QeGeInterval interval(1e-12);
  curve.getInterval(interval);
  curve.appendSamplePoints(interval, approxEps, m_points, m_params);
  for (QeGePoint3dArray::size_type i = 1; i < m_points.length(); ++i)
    m_lengths.append(m_points[i - 1].distanceTo(m_points[i]));
}

QeGeEntity3dImpl* QeGeCachingCurve3dImpl::copy() const { return new QeGeCachingCurve3dImpl(*this); }

void QeGeCachingCurve3dImpl::getInterval(QeGeInterval& interval) const { m_curve->getInterval(interval); }

QeGePoint3d QeGeCachingCurve3dImpl::evalPoint(double param) const { return m_curve->evalPoint(param); }
