#pragma once
// Polylines in space ("POLYLINE" with flag 8) whose vertices are entities
// of their own. A spline-fit polyline keeps frame (control) vertices in the
// same chain; the curve runs through the others only. The parameter counts
// segments between those vertices.

#include <cstdint>
#include <vector>

#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QePolylineBase.h"

struct QeDbFieldStepList;
class QeDbDescribedFields;

class QeDb3dPolyline;

class QeDb3dPolylineVertexImpl : public QeDbEntityImpl {
public:
  // 1 control (flag 16), 2 fit (flag 8), 0 simple; setting another type
  // raises eQeInvalidInput.
  int vertexType() const;
  void setVertexType(int type);

  std::uint8_t m_vertexFlags = 32;
  QeGePoint3d m_position;
};

class QeDb3dPolylineVertex : public QeDbVertex {
  QE_RX_DECLARE_MEMBERS(QeDb3dPolylineVertex)
public:
  ~QeDb3dPolylineVertex() override;
  static QeSmartPtr<QeDb3dPolylineVertex> createObject();

  QeDb3dPolylineVertexImpl* vertexImpl() const { return static_cast<QeDb3dPolylineVertexImpl*>(impl()); }
  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  // 1 control, 2 fit, 0 simple.
  int vertexType() const;
  // Other types raise eQeInvalidInput.
  void setVertexType(int type);

  int transformByImpl(const QeGeMatrix3d& matrix) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();
  // The description the polygon mesh vertex shares.
  static const QeDbDescribedFields& fields();

protected:
  explicit QeDb3dPolylineVertex(QeDbObjectImpl* impl);
  void readVertexDxf(QeDbDxfFiler* filer) override;
  void writeVertexDxf(QeDbDxfFiler* filer) const override;
};

class QeDb3dPolylineImpl : public QePolylineBaseImpl {
public:
  bool isAllowed(const QeRxClass* cls) const override;
  // The chain's audit, a spline-fit flag on simple vertices, and two
  // vertices at least.
  void audit(QeAuditInfo* auditInfo) override;
  // With PLINECACHE on, a loaded polyline caches its plain vertices.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  QeSmartPtr<QePlineCacheResolver> newResolver(QeDbStub* stub, std::size_t index) const override;
  void buildVertexCache(QeDb3dPolyline* polyline);
};

class QeDb3dPolyline : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDb3dPolyline)
public:
  ~QeDb3dPolyline() override;
  static QeSmartPtr<QeDb3dPolyline> createObject();

  QeDb3dPolylineImpl* polylineImpl() const { return static_cast<QeDb3dPolylineImpl*>(impl()); }

  QeDbObjectId appendVertex(QeDb3dPolylineVertex* vertex);
  QeDbObjectIteratorPtr vertexIterator() const;
  // 0 simple, 1 quadratic and 2 cubic spline-fit.
  int polyType() const;
  void setClosed(bool closed);
  // The positions of the vertices the curve runs through (control
  // vertices left out), in chain order.
  std::vector<QeGePoint3d> curvePoints() const;

  // In one plane, or on one line.
  bool isPlanar() const override;
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // One line per segment.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Drawn into the polyline collector: one line per drawn segment.
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  // A vertex's marker is its index from 1.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  // The vertices a marker counts (eQeNotApplicable for a spline-fit
  // polyline outside a database).
  int countedVertices(std::size_t& count) const;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  void onClose() override;

  bool isClosed() const override;
  int endParamOfCurve(double& param) const override;
  int startPointOfCurve(QeGePoint3d& point) const override;
  int endPointOfCurve(QeGePoint3d& point) const override;
  int pointAtParam(double param, QeGePoint3d& point) const override;
  int paramAtPoint(const QeGePoint3d& point, double& param) const override;
  int distanceAtParam(double param, double& distance) const override;
  int paramAtDistance(double distance, double& param) const override;
  int firstDerivative(double param, QeGeVector3d& deriv) const override;
  int secondDerivative(double param, QeGeVector3d& deriv) const override;
  int enclosedArea(double& area) const override;

  // The record, then (for a file) its vertices and end marker.
  void writeDxf(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDb3dPolyline(QeDbObjectImpl* impl);
};

using QeDb3dPolylinePtr = QeSmartPtr<QeDb3dPolyline>;

// Curve queries over straight segments through points (closed: one more
// segment back to the first). Shared by the polylines.
namespace qedbsegments {
int endParam(std::size_t count, bool closed, double& param);
int pointAt(const std::vector<QeGePoint3d>& points, bool closed, double param, QeGePoint3d& point);
int distanceAt(const std::vector<QeGePoint3d>& points, bool closed, double param, double& distance);
int paramAtDistance(const std::vector<QeGePoint3d>& points, bool closed, double distance, double& param);
int paramAt(const std::vector<QeGePoint3d>& points, bool closed, const QeGePoint3d& point, double& param);
int derivativeAt(const std::vector<QeGePoint3d>& points, bool closed, double param, QeGeVector3d& deriv);
}  // namespace qedbsegments
