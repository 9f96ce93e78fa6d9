#pragma once
// Old-style planar polylines ("POLYLINE") whose vertices are entities of
// their own: 2D positions in the plane of the normal at the elevation, with
// widths and bulges. Spline frame vertices are kept but the curve runs
// through the others only.

#include <cstdint>

#include "database/entities/curves/QeDb2dPolylineCache.h"
#include "database/entities/curves/QeDbBulgeChain.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QePolylineBase.h"

struct QeDbFieldStepList;
class QeDb2dPolyline;

class QeDb2dVertexImpl : public QeDbEntityImpl {
public:
  // Files of R13 to R2007 keep the identifier in a round-trip record.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  std::uint8_t m_vertexFlags = 0;
  QeGePoint3d m_position;
  // -1 after a file's DXF without the group: the polyline's default.
  double m_startWidth = 0.0;
  double m_endWidth = 0.0;
  double m_bulge = 0.0;
  double m_tangent = 0.0;
  std::int32_t m_vertexId = 0;
};

class QeDb2dVertex : public QeDbVertex {
  QE_RX_DECLARE_MEMBERS(QeDb2dVertex)
public:
  ~QeDb2dVertex() override;
  static QeSmartPtr<QeDb2dVertex> createObject();

  QeDb2dVertexImpl* vertexImpl() const { return static_cast<QeDb2dVertexImpl*>(impl()); }
  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  double startWidth() const;
  void setStartWidth(double width);
  double endWidth() const;
  void setEndWidth(double width);
  double bulge() const;
  void setBulge(double bulge);
  double tangent() const;
  void setTangent(double tangent);
  // The tangent stays; the vertex no longer says it is used (flag 2).
  void clearTangentUsed();
  std::int32_t vertexIdentifier() const;
  void setVertexIdentifier(std::int32_t id);
  // 1 control, 2 spline-fit, 3 curve-fit, 0 simple.
  int vertexKind() const;

  // eQeCannotScaleNonUniformly for a matrix that is not uniformly scaled and orthogonal.
  int transformByImpl(const QeGeMatrix3d& matrix) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDb2dVertex(QeDbObjectImpl* impl);
  void readVertexDxf(QeDbDxfFiler* filer) override;
  void writeVertexDxf(QeDbDxfFiler* filer) const override;
};

class QeDb2dPolylineImpl : public QePolylineBaseImpl, public QeDb2dEntityImpl {
public:
  ~QeDb2dPolylineImpl() override;
  bool isAllowed(const QeRxClass* cls) const override;
  // The chain's audit, then two vertices at least.
  void audit(QeAuditInfo* auditInfo) override;
  // The vertices' identifiers, then (files up to R14, PLINETYPE 2) the
  // lightweight polyline in this one's place.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // Vertices without widths of their own take the defaults.
  void chainRead() override;
  double thickness() const override { return m_thickness; }
  void setThickness(double value) override { m_thickness = value; }

  // PLINECACHE (the chain's cacheVertices with the 2D arrays).
  void buildVertexCache(QeDb2dPolyline* polyline);
  // The cache, when the vertices are cached.
  QeDb2dPolylineCache* cache() const { return static_cast<QeDb2dPolylineCache*>(m_vertexCache.get()); }

  double m_defaultStartWidth = 0.0;
  double m_defaultEndWidth = 0.0;
  double m_elevation = 0.0;
};

class QeDb2dPolyline : public QeDbCurve {
  QE_RX_DECLARE_MEMBERS(QeDb2dPolyline)
public:
  ~QeDb2dPolyline() override;
  static QeSmartPtr<QeDb2dPolyline> createObject();

  QeDb2dPolylineImpl* polylineImpl() const { return static_cast<QeDb2dPolylineImpl*>(impl()); }

  QeDbObjectId appendVertex(QeDb2dVertex* vertex);
  QeDbObjectIteratorPtr vertexIterator() const;
  // 0 simple, 1 curve-fit, 2 quadratic and 3 cubic spline-fit.
  int fitKind() const;
  void setFitKind(int kind);
  void setClosedFlag();
  void clearClosedFlag();
  // Flag 128: the linetype pattern runs on across the vertices.
  bool linetypeGeneration() const;
  void setLinetypeGeneration();
  void clearLinetypeGeneration();
  double defaultStartWidth() const;
  double defaultEndWidth() const;
  void setDefaultStartWidth(double width);
  void setDefaultEndWidth(double width);
  double elevation() const;
  void setElevation(double elevation);
  double thickness() const;
  void setThickness(double thickness);
  QeGeVector3d normal() const;
  void setNormal(const QeGeVector3d& normal);
  QeGePoint3d vertexPositionInWorld(const QeDb2dVertex* vertex) const;
  // The segments through the vertices the curve runs through.
  QeDbBulgeChain chain() const;

  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  QeGeMatrix3d getEcs() const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Lines and arcs, one per segment.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Drawn into the polyline collector: one line per drawn segment.
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  // A vertex's marker is its index from 1.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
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
  explicit QeDb2dPolyline(QeDbObjectImpl* impl);
};

using QeDb2dPolylinePtr = QeSmartPtr<QeDb2dPolyline>;

// Puts a lightweight polyline with the same vertices in the polyline's place
// (its id, owner, extended data) and erases the old vertex chain. False, and
// the polyline unchanged, when it cannot be one (spline-fit, a vertex with
// extended data).
bool qedbConvertToLightweight(QeDb2dPolyline* polyline);
// The same for every 2D polyline a loaded file of R14 or older left in
// memory, when the host's PLINETYPE is 2. For readers that restore objects
// while still inside them, once the whole file is read.
void qedbConvertLoaded2dPolylines(QeDbDatabase* database);
// With the host's PLINECACHE on, every 2D and 3D polyline of a loaded
// drawing keeps its plain vertices in a cache. For readers that restore
// objects while still inside them, once the whole file is read.
void qedbCacheLoadedPolylineVertices(QeDbDatabase* database);
