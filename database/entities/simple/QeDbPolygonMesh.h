#pragma once
// The polygon mesh ("POLYLINE" with flag 16): a grid of M rows of N
// vertices, each an entity of its vertex chain, stored row by row. Closed
// in M (flag 1) the last row joins the first, closed in N (flag 32) each
// row's last vertex its first. A smoothed mesh keeps the given vertices as
// control vertices and the surface at its own densities as fit vertices.

#include <cstdint>
#include <vector>

#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QePolylineBase.h"

struct QeDbFieldStepList;
struct QeDbFullSubentPath;

class QeDbPolygonMeshVertexImpl : public QeDb3dPolylineVertexImpl {
public:
  QeDbPolygonMeshVertexImpl() { m_vertexFlags = 64; }
};

class QeDbPolygonMeshVertex : public QeDbVertex {
  QE_RX_DECLARE_MEMBERS(QeDbPolygonMeshVertex)
public:
  ~QeDbPolygonMeshVertex() override;
  static QeSmartPtr<QeDbPolygonMeshVertex> createObject();

  QeDbPolygonMeshVertexImpl* vertexImpl() const { return static_cast<QeDbPolygonMeshVertexImpl*>(impl()); }
  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& position);
  // 1 control, 2 fit, 0 simple; other types raise eQeInvalidInput.
  int vertexType() const;
  void setVertexType(int type);

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // A vertex leaves its grid neither way: eQeCantBeErased.
  int onErase(bool erasing) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

protected:
  explicit QeDbPolygonMeshVertex(QeDbObjectImpl* impl);
  void readVertexDxf(QeDbDxfFiler* filer) override;
  void writeVertexDxf(QeDbDxfFiler* filer) const override;
};

class QeDbPolygonMeshImpl : public QePolylineBaseImpl {
public:
  QeDbPolygonMeshImpl() { m_polylineFlags = 16; }
  bool isAllowed(const QeRxClass* cls) const override;

  std::int16_t m_mSize = 0;
  std::int16_t m_nSize = 0;
  std::int16_t m_mDensity = 0;
  std::int16_t m_nDensity = 0;
};

// The points a mesh draws and explodes, row by row: rows x columns, the
// wrap-around column and row included; `fill` origin points complete the
// last row of a grid whose vertex list ran short.
struct QeDbPolygonMeshGrid {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::int32_t fill = 0;
  std::vector<QeGePoint3d> points;
};

class QeDbPolygonMesh : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbPolygonMesh)
public:
  ~QeDbPolygonMesh() override;
  static QeSmartPtr<QeDbPolygonMesh> createObject();

  QeDbPolygonMeshImpl* meshImpl() const { return static_cast<QeDbPolygonMeshImpl*>(impl()); }

  std::int16_t mSize() const;
  std::int16_t nSize() const;
  void setMSize(std::int16_t size);
  void setNSize(std::int16_t size);
  // A fit vertex (type 2) marks the mesh smoothed (flag 4).
  QeDbObjectId appendVertex(QeDbPolygonMeshVertex* vertex, int vertexType = 0);
  QeDbObjectIteratorPtr vertexIterator() const;

  // The grid of the smoothed surface or of the plain vertices;
  // eQeDegenerateGeometry "Degenerate geometry" with fewer than two usable rows
  // or columns.
  int grid(bool smoothed, QeDbPolygonMeshGrid& grid) const;

  // Planarity 0: eQeNonCoplanarGeometry.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // One 3D face per whole cell of the grid.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  // Faces (type 1) 4k + 1, edges (2) 4k + 2, vertices (3) 4k + 3.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  void onClose() override;

  // The record, then (for a file) its vertices and end marker.
  void writeDxf(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dwgFieldList();

protected:
  explicit QeDbPolygonMesh(QeDbObjectImpl* impl);

public:
  // The sub-entity count of a type, or the refusal (eQeNotApplicable or eQeWrongSubentityType).
  int subentCount(std::int32_t type, std::int32_t& count) const;
};

using QeDbPolygonMeshPtr = QeSmartPtr<QeDbPolygonMesh>;
