#pragma once

#include "geometry/QeGeSplineEnt2d.h"
#include "geometry/QeGeExtents2d.h"

// 2D polyline with optional bulges, parameterised by arc length.
class QeGePolyline2d : public QeGeSplineEnt2d
{
public:
  QeGePolyline2d();
  QeGePolyline2d(const QeGePolyline2d& other);
  explicit QeGePolyline2d(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges = QeGeDoubleArray());
  // The sample points of a bounded curve.
  QeGePolyline2d(const QeGeCurve2d& curve, double approxEps);
  QeGePolyline2d& operator=(const QeGePolyline2d& other);

  int numFitPoints() const;
  QeGePoint2d fitPointAt(int index) const;
  QeGePolyline2d& setFitPointAt(int index, const QeGePoint2d& point);
  bool hasBulges() const;
  const QeGePoint2dArray& vertices() const;
  const QeGeDoubleArray& bulges() const;
  QeGePoint2d startPoint() const;
  QeGePoint2d endPoint() const;
  void getGeomExtents(QeGeExtents2d& extents) const;

protected:
  explicit QeGePolyline2d(QeGeEntity2dImpl* impl) { setImpl(impl); }
};

// A polyline with an explicit closed flag (hatch and polyline boundaries).
class QeGeSegmentChain2d : public QeGePolyline2d
{
public:
  QeGeSegmentChain2d();
  QeGeSegmentChain2d(const QeGeSegmentChain2d& other);
  QeGeSegmentChain2d(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, bool closed);
  QeGeSegmentChain2d& operator=(const QeGeSegmentChain2d& other);

  QeGeSegmentChain2d& setClosed(bool closed);
  // The chain's one flag is whether it is closed: any value but 0 sets it.
  QeGeSegmentChain2d& setFlags(int value);
  QeGeSegmentChain2d& set(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges);
};
