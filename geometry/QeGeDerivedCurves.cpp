/*
 * Public faces of the derived curves and of the 2D ray. Each constructor creates the matching
 * implementation object and hands it to setImpl; the other methods fetch it through implAs and
 * forward. No geometry is computed here.
 */
#include "geometry/QeGeDerivedCurves.h"

#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeDerivedCurve3dImpl.h"

QeGeOffsetCurve3d::QeGeOffsetCurve3d(const QeGeCurve3d& curve, const QeGeVector3d& planeNormal,
                                     double offsetDistance)
{
  setImpl(new QeGeOffsetCurve3dImpl(curve, planeNormal, offsetDistance));
}

const QeGeCurve3d* QeGeOffsetCurve3d::curve() const { return implAs<QeGeOffsetCurve3dImpl>()->curve(); }
// Returned by value, so a later setNormal does not alter what the caller holds.
QeGeVector3d QeGeOffsetCurve3d::normal() const { return implAs<QeGeOffsetCurve3dImpl>()->normal(); }
double QeGeOffsetCurve3d::offsetDistance() const { return implAs<QeGeOffsetCurve3dImpl>()->offsetDistance(); }
bool QeGeOffsetCurve3d::paramDirection() const { return implAs<QeGeOffsetCurve3dImpl>()->paramDirection(); }
QeGeMatrix3d QeGeOffsetCurve3d::transformation() const { return implAs<QeGeOffsetCurve3dImpl>()->transformation(); }

// The setters change the implementation in place and return this curve, so calls can be chained.
QeGeOffsetCurve3d& QeGeOffsetCurve3d::setCurve(const QeGeCurve3d& curve)
{
  implAs<QeGeOffsetCurve3dImpl>()->setCurve(curve);
  return *this;
}

QeGeOffsetCurve3d& QeGeOffsetCurve3d::setNormal(const QeGeVector3d& normal)
{
  implAs<QeGeOffsetCurve3dImpl>()->setNormal(normal);
  return *this;
}

QeGeOffsetCurve3d& QeGeOffsetCurve3d::setOffsetDistance(double distance)
{
  implAs<QeGeOffsetCurve3dImpl>()->setOffsetDistance(distance);
  return *this;
}

// Sampling happens during construction; changes made to the source curve afterwards do not reach
// the samples.
QeGeCachingCurve3d::QeGeCachingCurve3d(const QeGeCurve3d& curve, double approxEps)
{
  setImpl(new QeGeCachingCurve3dImpl(curve, approxEps));
}

const QeGeCurve3d* QeGeCachingCurve3d::originalCurve() const
{
  return implAs<QeGeCachingCurve3dImpl>()->originalCurve();
}

// The reference points into the implementation object and must not be used after that object is
// gone.
const QeGePoint3dArray& QeGeCachingCurve3d::samplePoints() const
{
  return implAs<QeGeCachingCurve3dImpl>()->samplePoints();
}

QeGeLengthScaledCurve3d::QeGeLengthScaledCurve3d(const QeGeCurve3d& curve, double scale)
{
  setImpl(new QeGeLengthScaledCurve3dImpl(curve, scale));
}

QeGeRay2d::QeGeRay2d() { setImpl(new QeGeRay2dImpl()); }

QeGeRay2d::QeGeRay2d(const QeGePoint2d& point, const QeGeVector2d& direction)
{
  setImpl(new QeGeRay2dImpl(point, direction));
}
