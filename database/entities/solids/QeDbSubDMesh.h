#pragma once
// Sub-division meshes ("MESH"): a control mesh of vertices and polygon faces
// that draws as the smooth surface Catmull-Clark subdivision approaches,
// with sharp creases on listed edges and per-face colour, material and
// transparency overrides. Per-vertex texture coordinates, normals and
// colours live in xrecords of the extension dictionary.

#include <array>
#include <cstdint>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/entities/QeDbEntity.h"

struct QeDbFieldStepList;

// One override of a face: 0 colour, 1 material, 2 transparency, 3 material
// mapper (no value). Only the member of its type means anything.
struct QeDbSubDMeshProperty {
  std::int32_t type = 0;
  QeCmColor color;
  QeDbObjectId material;
  std::int32_t transparency = 0;
  bool operator==(const QeDbSubDMeshProperty& o) const {
    return type == o.type && color == o.color && material == o.material && transparency == o.transparency;
  }
};

struct QeDbSubDMeshOverride {
  std::int32_t marker = 0;  // 8 x face index + 1
  std::vector<QeDbSubDMeshProperty> properties;
  bool operator==(const QeDbSubDMeshOverride& o) const { return marker == o.marker && properties == o.properties; }
};

// What a read found wrong; the audit reports (and, fixing, mends) each.
struct QeDbSubDMeshFindings {
  bool faceList = false;        // a face runs past the list or names no vertex
  bool edges = false;           // an edge names no vertex, or creases and edges differ in count
  int badOverrides = 0;         // markers of no face of the mesh
  int droppedProperties = 0;    // property types other than 0 to 3, dropped on read
  int vertexData = 0;           // round-trip arrays whose length was not the vertex count
};

class QeDbSubDMeshImpl : public QeDbEntityImpl {
public:
  std::int32_t blendCrease = 0;
  std::uint8_t level = 0;
  std::vector<QeGePoint3d> vertices;
  // Per face: its vertex count n, then n vertex indices.
  std::vector<std::int32_t> faces;
  // Two vertex indices per edge, one crease per edge.
  std::vector<std::int32_t> edges;
  std::vector<double> creases;
  std::vector<QeDbSubDMeshOverride> overrides;
  std::vector<std::array<double, 3>> texCoords;
  std::vector<QeGeVector3d> normals;
  // Entity colours by colour (method 194).
  std::vector<std::uint32_t> vertexColors;
  QeDbSubDMeshFindings findings;

  void reset();
  // Edges from the faces when a file lists none, each with crease 0.
  void deriveEdges();
  // Records what is wrong with the data just read.
  void check();
  int faceCount() const;
  // The faces that name vertices of the mesh, up to the first that runs
  // past the list.
  std::vector<std::int32_t> soundFaces() const;

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
};

class QeDbSubDMesh : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbSubDMesh)
public:
  ~QeDbSubDMesh() override;
  static QeSmartPtr<QeDbSubDMesh> createObject();

  QeDbSubDMeshImpl* meshImpl() const { return static_cast<QeDbSubDMeshImpl*>(impl()); }

  // Highest level the mesh is subdivided to when drawn; a stored level above
  // it draws at it.
  static constexpr int kMaxLevel = 4;

  std::uint8_t subDLevel() const;
  void setSubDLevel(std::uint8_t level);
  // Replaces the control mesh; edges are derived from the faces and smooth.
  void setMesh(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces);
  // eQeInvalidContext without vertices.
  int numFaces(std::int32_t& count) const;
  int numFaceVertices(std::int32_t& count) const;
  int setCrease(int edge, double crease);

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Through the polyface mesh the drawing gives; eQeCannotExplodeEntity when
  // the drawing gives anything else.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Release 12 and older hold no meshes: a block reference to a new
  // anonymous block of its faces.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override;
  // Faces (1), edges (2), vertices (3): 8 x index + type; eQeWrongSubentityType for others.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  // The path of a marker of the type; 189 when the marker is of another.
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  void audit(QeAuditInfo* info) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbSubDMesh(QeDbObjectImpl* impl);
};

using QeDbSubDMeshPtr = QeSmartPtr<QeDbSubDMesh>;

// ---------------------------------------------------------------------------
// Subdivision.

struct QeDbSubDEdges {
  // Two vertex indices per edge, its crease and its id (1 + the control
  // edge it is a piece of).
  std::vector<std::int32_t> vertices;
  std::vector<double> creases;
  std::vector<std::int32_t> ids;
};

struct QeDbSubDResult {
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faces;
  QeDbSubDEdges edges;
  // Per output face: the control face it comes from.
  std::vector<std::int32_t> sourceFace;
};

// One Catmull-Clark step; raises eQeInvalidIndex for a face list or edge
// that names no vertex.
void qedbSubdivideOnce(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces,
                       const QeDbSubDEdges& edges, const std::vector<std::int32_t>& sourceFace, QeDbSubDResult& out);
// `level` steps from the control mesh (0: the control mesh as it is).
QeDbSubDResult qedbSubdivide(const std::vector<QeGePoint3d>& vertices, const std::vector<std::int32_t>& faces,
                             const std::vector<std::int32_t>& edges, const std::vector<double>& creases, int level);
// Subdivision steps taken since the process started (loading takes none).
std::uint64_t qedbSubDStepCount();

void qedbSubDMeshInitClass();
void qedbSubDMeshUninitClass();
