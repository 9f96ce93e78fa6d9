#pragma once

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeLinearEnt2d.h"
#include "geometry/QeGeMatrix3d.h"

// Curves built on another curve keep it by pointer: it must outlive them.

class QeGeOffsetCurve3d : public QeGeCurve3d
{
public:
  QeGeOffsetCurve3d(const QeGeCurve3d& curve, const QeGeVector3d& planeNormal, double offsetDistance);
  QeGeOffsetCurve3d(const QeGeOffsetCurve3d& other) = default;
  QeGeOffsetCurve3d& operator=(const QeGeOffsetCurve3d& other) = default;

  // The curve being offset.
  const QeGeCurve3d* curve() const;
  QeGeVector3d normal() const;
  double offsetDistance() const;
  // Not implemented (reported): false and the identity.
  bool paramDirection() const;
  QeGeMatrix3d transformation() const;
  // The interval stays the one taken from the first curve.
  QeGeOffsetCurve3d& setCurve(const QeGeCurve3d& curve);
  // Kept as given, not made unit.
  QeGeOffsetCurve3d& setNormal(const QeGeVector3d& normal);
  QeGeOffsetCurve3d& setOffsetDistance(double distance);
};

class QeGeCachingCurve3d : public QeGeCurve3d
{
public:
  QeGeCachingCurve3d(const QeGeCurve3d& curve, double approxEps);
  QeGeCachingCurve3d(const QeGeCachingCurve3d& other) = default;
  QeGeCachingCurve3d& operator=(const QeGeCachingCurve3d& other) = default;

  // The curve it samples.
  const QeGeCurve3d* originalCurve() const;
  const QeGePoint3dArray& samplePoints() const;
};

class QeGeLengthScaledCurve3d : public QeGeCurve3d
{
public:
  QeGeLengthScaledCurve3d(const QeGeCurve3d& curve, double scale);
  QeGeLengthScaledCurve3d(const QeGeLengthScaledCurve3d& other) = default;
  QeGeLengthScaledCurve3d& operator=(const QeGeLengthScaledCurve3d& other) = default;
};

class QeGeRay2d : public QeGeLinearEnt2d
{
public:
  QeGeRay2d();
  QeGeRay2d(const QeGePoint2d& point, const QeGeVector2d& direction);
  QeGeRay2d(const QeGeRay2d& other) = default;
  QeGeRay2d& operator=(const QeGeRay2d& other) = default;
};
