#pragma once

#include "geometry/curves/QeGeSplineEnt3dImpl.h"

// An open chain of straight pieces parameterised by arc length. The piece
// lengths are cached; copies share the vertex and length buffers.
class QeGePolyline3dImpl : public QeGeSplineEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGePolyline3dImpl)
public:
  QeGePolyline3dImpl() { updateLengths(); }
  QeGePolyline3dImpl(const QeGePolyline3dImpl&) = default;
  QeGePolyline3dImpl& operator=(const QeGePolyline3dImpl&) = default;
  // Shares the array's buffer.
  explicit QeGePolyline3dImpl(const QeGePoint3dArray& vertices);
  QeGePolyline3dImpl(int count, const QeGePoint3d* points);
  // The sample points of a bounded curve; an unbounded one reports eQeInvalidInput.
  QeGePolyline3dImpl(const QeGeCurve3dImpl& curve, double approxEps);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override { interval = m_interval; }
  using QeGeCurve3dImpl::orthoBoundBlock;
  QeGeBoundBlock3d orthoBoundBlock() const override;
  using QeGeCurve3dImpl::isOn;
  // Within [0, total]: the point test then compares the point itself.
  bool isOn(double param, const QeGeTolerance& tol) const override;
  double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const override;
  bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const override;
  using QeGeCurve3dImpl::length;
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint3d& point) const override;
  bool hasEndPoint(QeGePoint3d& point) const override;
  QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(double param) const override;
  using QeGeCurve3dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                          QeGeDoubleArray* params) const override;

  virtual int vertexCount() const { return static_cast<int>(m_vertices.length()); }
  virtual QeGePoint3d vertexAt(int index) const;
  // The cached lengths stay as they were until the chain is rebuilt.
  virtual QeGePolyline3dImpl& setVertexAt(int index, const QeGePoint3d& point);

  const QeGePoint3dArray& vertices() const { return m_vertices; }
  // The point at a length and the index of its piece; eQeInvalidInput and the
  // origin outside the chain.
  QeGePoint3d pointAtLength(double s, int& piece) const;
  // The area of the polygon of the points (half the length of the summed
  // cross products about the first).
  static double polygonArea(const QeGePoint3dArray& points);

private:
  void updateLengths();
  QeGeInterval m_interval{1e-12};
  QeGePoint3dArray m_vertices;
  QeGeDoubleArray m_lengths;
};
