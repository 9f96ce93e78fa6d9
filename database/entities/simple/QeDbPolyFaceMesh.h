#pragma once
// The polyface mesh ("POLYLINE" with flag 64): a list of vertices, then a
// list of face records of up to four corners each, all entities of its
// vertex chain. A corner is a 1-based index into the vertices, negative
// when the edge that starts at it is invisible.

#include <cstdint>
#include <vector>

#include "database/entities/curves/QePolylineBase.h"

struct QeDbFieldStepList;
class QeDbFace;

class QeDbPolyFaceMeshVertexImpl : public QeDbEntityImpl {
public:
  std::uint8_t m_vertexFlags = 192;
  QeGePoint3d m_position;
};

class QeDbPolyFaceMeshVertex : public QeDbVertex {
  QE_RX_DECLARE_MEMBERS(QeDbPolyFaceMeshVertex)
public:
  ~QeDbPolyFaceMeshVertex() override;
  static QeSmartPtr<QeDbPolyFaceMeshVertex> createObject();

  QeDbPolyFaceMeshVertexImpl* vertexImpl() const { return static_cast<QeDbPolyFaceMeshVertexImpl*>(impl()); }
  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // Refused with eQeCantBeErased while the mesh has faces; else the mesh's count follows.
  int onErase(bool erasing) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDbPolyFaceMeshVertex(QeDbObjectImpl* impl);
  void readVertexDxf(QeDbDxfFiler* filer) override;
  void writeVertexDxf(QeDbDxfFiler* filer) const override;
};

class QeDbFaceRecordImpl : public QeDbEntityImpl {
public:
  // A record with extended data keeps the colour it was read with: the
  // face's colour is its own, not one the extended data stands for.
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  std::int16_t m_indices[4] = {0, 0, 0, 0};
};

class QeDbFaceRecord : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbFaceRecord)
public:
  ~QeDbFaceRecord() override;
  static QeSmartPtr<QeDbFaceRecord> createObject();

  QeDbFaceRecordImpl* recordImpl() const { return static_cast<QeDbFaceRecordImpl*>(impl()); }
  // Corner slots 0 to 3; any other slot raises eQeInvalidIndex.
  std::int16_t getVertexAt(int slot) const;
  void setVertexAt(int slot, std::int16_t index);
  void makeEdgeInvisibleAt(int slot);

  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  int onErase(bool erasing) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDbFaceRecord(QeDbObjectImpl* impl);
};

class QeDbPolyFaceMeshImpl : public QePolylineBaseImpl {
public:
  bool isAllowed(const QeRxClass* cls) const override;
  void chainRead() override;
  // The entity's audit only: the mesh audits its chain itself.
  void audit(QeAuditInfo* auditInfo) override { QeDbEntityImpl::audit(auditInfo); }

  std::int16_t m_numVertices = 0;
  std::int16_t m_numFaces = 0;
};

class QeDbPolyFaceMesh : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbPolyFaceMesh)
public:
  ~QeDbPolyFaceMesh() override;
  static QeSmartPtr<QeDbPolyFaceMesh> createObject();

  QeDbPolyFaceMeshImpl* meshImpl() const { return static_cast<QeDbPolyFaceMeshImpl*>(impl()); }

  // eQeVertexAfterFace once the mesh has faces.
  QeDbObjectId appendVertex(QeDbPolyFaceMeshVertex* vertex);
  QeDbObjectId appendFaceRecord(QeDbFaceRecord* face);
  QeDbObjectIteratorPtr vertexIterator() const;
  std::int16_t numVertices() const;
  std::int16_t numFaces() const;

  // Planarity 0: eQeNonCoplanarGeometry.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // One 3D face per face record; a corner beyond the vertices before it
  // raises eQeInvalidIndex.
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Faces (type 1) 4k + 1 up to the face count; edges (2) 4k + 2 and
  // vertices (3) 4k + 3 up to the face corners of the chain.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  // How many faces, edges or vertices the markers count (189 for another type).
  int subentCount(std::int32_t type, std::int32_t& count) const;
  void onClose() override;
  void audit(QeAuditInfo* auditInfo) override;

  // The record, then (for a file) its vertices and end marker.
  void writeDxf(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbPolyFaceMesh(QeDbObjectImpl* impl);
};

using QeDbPolyFaceMeshPtr = QeSmartPtr<QeDbPolyFaceMesh>;

// The shell of a polyface mesh: the vertex positions, the face list and per
// edge a visibility; faces with an index beyond the vertices are left out.
struct QeDbPolyFaceShell {
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faces;
  std::vector<std::uint8_t> edgeVisibility;
  std::vector<std::int32_t> edgeMarkers;
  std::vector<std::int32_t> faceMarkers;
  std::vector<std::int16_t> faceColors;
  std::vector<QeOpaqueId> faceLayers;
  std::vector<std::uint8_t> faceVisibility;
};
// Every edge visible with `allEdges` (SPLFRAME on).
QeDbPolyFaceShell qedbPolyFaceShell(const QeDbPolyFaceMesh* mesh, bool allEdges);
