#pragma once

#include "geometry/QeGeCurve3dImpl.h"

class QeGeCurve3d;

// Curves made from another public curve, which they keep by pointer (not a
// copy): that curve must outlive them.

class QeGeOffsetCurve3dImpl : public QeGeCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeOffsetCurve3dImpl)
public:
  // A normal not longer than the tolerance is reported (eQeInvalidInput).
  QeGeOffsetCurve3dImpl(const QeGeCurve3d& curve, const QeGeVector3d& normal, double offsetDistance);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  // P + d (normal x unit tangent); a point whose tangent vanishes is its
  // source point.
  QeGePoint3d evalPoint(double param) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  // The source curve's samples moved onto the offset.
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;

  const QeGeCurve3d* curve() const { return m_curve; }
  const QeGeVector3d& normal() const { return m_normal; }
  double offsetDistance() const { return m_distance; }
  // Not implemented (reported): false and the identity.
  bool paramDirection() const;
  QeGeMatrix3d transformation() const;
  // The interval stays the one taken from the first curve.
  QeGeOffsetCurve3dImpl& setCurve(const QeGeCurve3d& curve);
  // Kept as given, not made unit.
  QeGeOffsetCurve3dImpl& setNormal(const QeGeVector3d& normal);
  QeGeOffsetCurve3dImpl& setOffsetDistance(double distance);

private:
  const QeGeCurve3d* m_curve;
  QeGeVector3d m_normal;
  double m_distance;
  QeGeInterval m_interval;
};

// A curve made only to be measured or read back: it cannot be changed,
// split, sampled again or asked about its shape (eQeNotImplementedYet, raised); project
// reports eQeNotImplementedYet.
class QeGeMeasureOnlyCurve3dImpl : public QeGeCurve3dImpl
{
public:
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  QeGeCurve3dImpl& reverseParam() override;
  bool setInterval(const QeGeInterval& interval) override;
  QeGeCurve3dImpl& setInterval() override;
  using QeGeCurve3dImpl::paramOf;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  void getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const override;
  using QeGeCurve3dImpl::project;
  QeGeEntity3d* project(const QeGePlane& plane, const QeGeVector3d& projectDirection,
                        const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;
};

class QeGeLengthScaledCurve3dImpl : public QeGeMeasureOnlyCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeLengthScaledCurve3dImpl)
public:
  QeGeLengthScaledCurve3dImpl(const QeGeCurve3d& curve, double scale) : m_curve(&curve), m_scale(scale) {}

  QeGeEntity3dImpl* copy() const override;
  // Same curve (its own test) and scales within 1e-10.
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  // It answers lengths only: points are not its own (eQeNotImplementedYet, raised).
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  QeGePoint3d evalPoint(double param) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  // The curve's length times the scale.
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  // Asks the curve with the length divided by the scale.
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;

  const QeGeCurve3d* curve() const { return m_curve; }
  double scale() const { return m_scale; }

private:
  const QeGeCurve3d* m_curve;
  double m_scale;
};

class QeGeCachingCurve3dImpl : public QeGeMeasureOnlyCurve3dImpl
{
  QEGE_POOLED_IMPL(QeGeCachingCurve3dImpl)
public:
  // Samples the curve over its interval within approxEps.
  QeGeCachingCurve3dImpl(const QeGeCurve3d& curve, double approxEps);

  QeGeEntity3dImpl* copy() const override;
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  // Same curve, the same samples within the tolerance, parameters and
  // chords within 1e-10.
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::getInterval;
  // [first, last sample parameter]; eQeInvalidIndex without samples.
  void getInterval(QeGeInterval& interval) const override;
  // Linear interpolation between the samples; a single sample is the whole
  // curve.
  QeGePoint3d evalPoint(double param) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;

  const QeGeCurve3d* originalCurve() const { return m_curve; }
  const QeGePoint3dArray& samplePoints() const { return m_points; }
  const QeGeDoubleArray& sampleParams() const { return m_params; }
  // Distance between each two consecutive sample points.
  const QeGeDoubleArray& segmentLengths() const { return m_lengths; }

private:
  // The piece [i, i + 1] holding t; eQeDegenerateGeometry without samples or outside.
  uint32_t lookup(double t) const;

  const QeGeCurve3d* m_curve;
  QeGePoint3dArray m_points;
  QeGeDoubleArray m_params;
  QeGeDoubleArray m_lengths;
};
