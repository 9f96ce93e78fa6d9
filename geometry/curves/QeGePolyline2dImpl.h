#pragma once

#include "geometry/QeGeExtents2d.h"
#include "geometry/curves/QeGeCircArc2dImpl.h"
#include "geometry/curves/QeGeSplineEnt2dImpl.h"

#include <cmath>

// A chain of 2D vertices whose stretches are straight or bulged arcs,
// parameterised by arc length from the first vertex. Copies share the
// vertex and bulge buffers until one of them writes.
class QeGePolyline2dImpl : public QeGeSplineEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGePolyline2dImpl)
public:
  QeGePolyline2dImpl() = default;
  QeGePolyline2dImpl(const QeGePolyline2dImpl&) = default;
  QeGePolyline2dImpl& operator=(const QeGePolyline2dImpl&) = default;
  QeGePolyline2dImpl(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges)
    : m_bulges(bulges), m_vertices(vertices) {}
  // The sample points of a bounded curve, without bulges.
  QeGePolyline2dImpl(const QeGeCurve2dImpl& curve, double approxEps);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  using QeGeCurve2dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  QeGeCurve2dImpl& reverseParam() override;
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  // A point off the chain is an answer, not an error.
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  bool isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol) const override;
  bool isOn(double param, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance& tol) const override;
  // The vertices on one line and no bulge.
  bool isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::length;
  // The parameter is the length itself.
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const override;
  bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const override;
  bool hasStartPoint(QeGePoint2d& point) const override;
  bool hasEndPoint(QeGePoint2d& point) const override;
  using QeGeCurve2dImpl::getClosestPointTo;
  void getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                         const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::evalPoint;
  QeGePoint2d evalPoint(double param) const override;
  using QeGeCurve2dImpl::appendSamplePoints;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray* params) const override;
  double startParam() const override;
  double endParam() const override;
  // The first vertex; eQeInvalidIndex without vertices.
  QeGePoint2d startPoint() const override;
  QeGePoint2d endPoint() const override;

  virtual int vertexCount() const { return static_cast<int>(m_vertices.length()); }
  virtual QeGePoint2d vertexAt(int index) const;
  virtual QeGePolyline2dImpl& setVertexAt(int index, const QeGePoint2d& point);

  bool hasBulges() const;
  const QeGePoint2dArray& vertices() const { return m_vertices; }
  const QeGeDoubleArray& bulges() const { return m_bulges; }
  // The vertices and the extreme points of the arc stretches.
  void getGeomExtents(QeGeExtents2d& extents) const;
  // Area enclosed by vertices with bulges (the closing stretch included).
  static double chainArea(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges);

protected:
  int stretchCount() const;
  QeGePoint2d stretchStart(int i) const { return m_vertices[static_cast<uint32_t>(i)]; }
  QeGePoint2d stretchEnd(int i) const;
  double bulgeOf(int i) const;
  bool isArcStretch(int i) const { return std::fabs(bulgeOf(i)) > 1e-10; }
  bool isEmptyStretch(int i) const;
  double stretchLength(int i) const;
  // The length up to the point on the first stretch holding it; false when
  // none does.
  bool findParam(const QeGePoint2d& point, const QeGeTolerance& tol, double& param) const;
  QeGeCircArc2dImpl stretchArc(int i) const;
  // Piece between two lengths, for the partial area; false when it cannot
  // be cut.
  bool extractPiece(double from, double to, QeGePoint2dArray& vertices, QeGeDoubleArray& bulges) const;

  QeGeDoubleArray m_bulges;
  QeGePoint2dArray m_vertices;
};

// A polyline with an explicit closed flag.
class QeGeSegmentChain2dImpl : public QeGePolyline2dImpl
{
  QEGE_POOLED_IMPL(QeGeSegmentChain2dImpl)
public:
  QeGeSegmentChain2dImpl() = default;
  QeGeSegmentChain2dImpl(const QeGeSegmentChain2dImpl&) = default;
  QeGeSegmentChain2dImpl& operator=(const QeGeSegmentChain2dImpl&) = default;
  QeGeSegmentChain2dImpl(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, bool closed)
    : QeGePolyline2dImpl(vertices, bulges), m_closed(closed) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  bool isClosed(const QeGeTolerance&) const override { return m_closed; }

  void setClosed(bool closed) { m_closed = closed; }
  QeGePoint2dArray& verticesForWrite() { return m_vertices; }
  QeGeDoubleArray& bulgesForWrite() { return m_bulges; }

private:
  bool m_closed = false;
};
