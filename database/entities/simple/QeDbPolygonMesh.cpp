/*
 * Builds a rectangular grid of points from a mesh's vertex chain and uses it to draw the mesh and
 * to explode it into faces. Both go through drawnGrid, which asks grid for the smoothed surface or
 * the plain vertices; forEachVertex does the walking, as it does for transforms and extents. The
 * mesh object holds only sizes, densities, flags and smooth type, while the coordinates live in
 * the vertex entities. Chain and sizes can disagree, so grid cuts or pads the result and records
 * the padding in fill, which drawing and exploding both respect. The field lists near the end
 * describe how both classes are filed.
 */
#include "database/entities/simple/QeDbPolygonMesh.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// The instance pairs the class with its own Impl type, which is what lets meshImpl and vertexImpl
// use an unchecked static_cast on impl().
QeRxObjectPtr makeMesh() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPolygonMesh, QeDbPolygonMeshImpl>::createInstance());
}
QeRxObjectPtr makeVertex() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPolygonMeshVertex, QeDbPolygonMeshVertexImpl>::createInstance());
}

// No class check happens here or in vertexOf: the caller must already know the object's class. The
// result is a mutable Impl even for a const object, because meshImpl is a const method that
// returns a plain pointer.
QeDbPolygonMeshImpl* meshOf(const QeDbObject* o) { return static_cast<const QeDbPolygonMesh*>(o)->meshImpl(); }
QeDbPolygonMeshVertexImpl* vertexOf(const QeDbObject* o) {
  return static_cast<QeDbPolygonMeshVertexImpl*>(o->impl());
}

// Each vertex of the chain opened; another entity raises eQeNotThatKindOfClass.
template <class Step>
void forEachVertex(const QeDbPolygonMeshImpl* m, int mode, Step step) {
  for (QeDbObjectIteratorPtr it = m->newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(mode, false);
    // An entry that yields no object is passed over, so a caller sees fewer vertices rather than
    // an error.
    if (!object) continue;
    auto* vertex = QeDbPolygonMeshVertex::cast(object.get()).get();
    if (!vertex) throw QeError(eQeNotThatKindOfClass);
    // The step returns false to end the walk early; grid uses this once it has all the points it
    // needs.
    if (!step(vertex)) return;
  }
}

bool closedInM(const QeDbPolygonMeshImpl* m) { return (m->m_polylineFlags & 1) != 0; }
bool closedInN(const QeDbPolygonMeshImpl* m) { return (m->m_polylineFlags & 32) != 0; }

// Whether point i of a grid is one of the origin points that complete the
// last row of vertices.
bool isFillPoint(const QeDbPolygonMeshGrid& g, bool closedM, std::int32_t i) {
  if (g.fill == 0) return false;
  // In a grid closed in M the last row is the copy of the first, so the last row of real vertices
  // is one further up.
  const std::int32_t lastRow = g.rows - (closedM ? 2 : 1);
  // With 3 rows of 3 columns, open in M and fill 2, points 7 and 8 match: 7 / 3 is row 2, and 7 %
  // 3 = 1 is not below 3 - 2. Point 6 is a real vertex and does not match.
  return i / g.columns == lastRow && i % g.columns >= g.columns - g.fill;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbPolygonMesh, QeDbEntity, u"AcDbPolygonMesh", makeMesh)
QEDB_DEFINE_MEMBERS(QeDbPolygonMeshVertex, QeDbVertex, u"AcDbPolygonMeshVertex", makeVertex)

// ---------------------------------------------------------------------------
// Vertex

QeDbPolygonMeshVertex::QeDbPolygonMeshVertex(QeDbObjectImpl* impl) : QeDbVertex(impl) {}
QeDbPolygonMeshVertex::~QeDbPolygonMeshVertex() = default;
QeSmartPtr<QeDbPolygonMeshVertex> QeDbPolygonMeshVertex::createObject() {
  return qedbCreateObject<QeDbPolygonMeshVertex>();
}

QeGePoint3d QeDbPolygonMeshVertex::position() const {
  checkOpenForRead();
  return vertexImpl()->m_position;
}

void QeDbPolygonMeshVertex::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  vertexImpl()->m_position = position;
}

int QeDbPolygonMeshVertex::vertexType() const {
  checkOpenForRead();
  return vertexImpl()->vertexType();
}

void QeDbPolygonMeshVertex::setVertexType(int type) {
  // The range is tested before the open state and before anything is stored, so a bad type raises
  // whatever mode the vertex is open in and leaves the old type in place.
  if (type < 0 || type > 2) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  vertexImpl()->setVertexType(type);
}

int QeDbPolygonMeshVertex::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  vertexImpl()->m_position.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

// The argument is ignored, so erasing and unerasing get the same refusal.
int QeDbPolygonMeshVertex::onErase(bool) { return eQeCantBeErased; }

// ---------------------------------------------------------------------------
// Mesh

bool QeDbPolygonMeshImpl::isAllowed(const QeRxClass* cls) const {
  // A null class is refused; classes derived from the mesh vertex are accepted along with it.
  return cls && cls->inheritsFrom(QeDbPolygonMeshVertex::desc());
}

QeDbPolygonMesh::QeDbPolygonMesh(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbPolygonMesh::~QeDbPolygonMesh() = default;
QeSmartPtr<QeDbPolygonMesh> QeDbPolygonMesh::createObject() { return qedbCreateObject<QeDbPolygonMesh>(); }

std::int16_t QeDbPolygonMesh::mSize() const {
  checkOpenForRead();
  return meshImpl()->m_mSize;
}

std::int16_t QeDbPolygonMesh::nSize() const {
  checkOpenForRead();
  return meshImpl()->m_nSize;
}

// The size is stored as given, with no range check and no comparison with the chain. Sizes below 2
// are refused later by grid, and a size larger than the chain can supply is cut down there.
void QeDbPolygonMesh::setMSize(std::int16_t size) {
  checkOpenForWrite();
  meshImpl()->m_mSize = size;
}

void QeDbPolygonMesh::setNSize(std::int16_t size) {
  checkOpenForWrite();
  meshImpl()->m_nSize = size;
}

QeDbObjectId QeDbPolygonMesh::appendVertex(QeDbPolygonMeshVertex* vertex, int vertexType) {
  checkOpenForWrite();
  // An invalid type raises here, before the flag is touched or the vertex joins the chain.
  vertex->setVertexType(vertexType);
  QeDbPolygonMeshImpl* m = meshImpl();
  // The flag is only ever set here, never cleared. Drawing and sub-entity counts choose the
  // smoothed form by m_smoothType, not by this flag.
  if (vertexType == 2) m->m_polylineFlags |= 4;
  return m->appendEntity(vertex);
}

QeDbObjectIteratorPtr QeDbPolygonMesh::vertexIterator() const {
  checkOpenForRead();
  return meshImpl()->newIterator();
}

// Collects the vertices of one type in chain order and shapes them into rows x columns points. g
// is reset first, so on failure it holds no points and zero sizes.
int QeDbPolygonMesh::grid(bool smoothed, QeDbPolygonMeshGrid& g) const {
  checkOpenForRead();
  const QeDbPolygonMeshImpl* m = meshImpl();
  g = QeDbPolygonMeshGrid();
  std::int64_t rows = m->m_mSize;
  std::int64_t columns = m->m_nSize;
  // The vertex type to collect: 0 for the plain grid, 1 for the control vertices shown while
  // SPLFRAME is on, 2 for the fit vertices of the surface. Rows and columns must come from the
  // matching pair, sizes for 0 and 1, densities for 2. Without a database SPLFRAME counts as off.
  int wanted = 0;
  if (smoothed) {
    QeDbDatabase* db = database();
    const bool frame = db && db->getSPLFRAME();
    rows = frame ? m->m_mSize : m->m_mDensity;
    columns = frame ? m->m_nSize : m->m_nDensity;
    wanted = frame ? 1 : 2;
  }
  if (rows < 2 || columns < 2) return eQeDegenerateGeometry;
  const bool closedN = closedInN(m);
  // n stays the number of vertices read for a row, while columns from here on also counts the
  // wrap-around point of a mesh closed in N.
  const std::int64_t n = columns;
  if (closedN) ++columns;
  // The counts come from the file: the points are bounded by the vertices
  // the chain holds, never by rows x columns.
  std::int64_t remaining = rows * columns;
  // The position within the current row, counted in vertices read and not in points stored.
  std::int64_t column = 0;
  QeGePoint3d rowStart;
  forEachVertex(m, QeDb::kForRead, [&](QeDbPolygonMeshVertex* v) {
    const QeDbPolygonMeshVertexImpl* vi = v->vertexImpl();
    if (vi->vertexType() != wanted) return true;
    // Kept until the row is full, because the wrap-around point repeats the row's first vertex.
    if (column == 0) rowStart = vi->m_position;
    g.points.push_back(vi->m_position);
    --remaining;
    // Only a complete row gets its closing point. A row cut short by the end of the chain gets
    // none, and its missing closing point becomes part of fill.
    if (++column == n) {
      column = 0;
      if (closedN) {
        g.points.push_back(rowStart);
        --remaining;
      }
    }
    // Surplus vertices are ignored. The total is a whole number of rows and the closing point is
    // counted as well, so remaining reaches 0 exactly at the end of a row.
    return remaining > 0;
  });
  // Rows for which no vertex was found are dropped, and a partly read row is kept. For 4 rows of 3
  // columns and 7 vertices, remaining is 5: 5 / 3 drops one row and leaves 3, and 5 % 3 gives a
  // fill of 2, so 7 + 2 points make the 3 x 3 grid.
  rows -= remaining / columns;
  // At least two rows must survive. Since fill is less than one row, this also means the first row
  // is complete and holds no fill points, which the copy below relies on.
  if (rows < 2) {
    g.points.clear();
    return eQeDegenerateGeometry;
  }
  g.fill = static_cast<std::int32_t>(remaining % columns);
  g.points.insert(g.points.end(), static_cast<std::size_t>(g.fill), QeGePoint3d());
  // This comes after the padding, so the closing row lands behind a full last row and the index
  // row * columns + column stays valid throughout.
  if (closedInM(m)) {
    ++rows;
    // A separate copy is needed: vector::insert may not take its source range from the vector it
    // is growing.
    const std::vector<QeGePoint3d> firstRow(g.points.begin(), g.points.begin() + columns);
    g.points.insert(g.points.end(), firstRow.begin(), firstRow.end());
  }
  g.rows = static_cast<std::int32_t>(rows);
  g.columns = static_cast<std::int32_t>(columns);
  return 0;
}

namespace {

// The grid drawn and exploded: the smoothed surface when there is one,
// else (or when that fails) the plain vertices.
int drawnGrid(const QeDbPolygonMesh* mesh, QeDbPolygonMeshGrid& g) {
  // Smooth type 0 skips the smoothed attempt by starting from an error code, which leads straight
  // to the plain vertices. A failed smoothed attempt leaves nothing behind, as grid resets its
  // output on entry.
  int rc = mesh->meshImpl()->m_smoothType != 0 ? mesh->grid(true, g) : eQeDegenerateGeometry;
  if (rc != 0) rc = mesh->grid(false, g);
  return rc;
}

}  // namespace

int QeDbPolygonMesh::getPlane(QeGePoint3d&, QeGeVector3d&) const {
  checkOpenForRead();
  return eQeNonCoplanarGeometry;
}

int QeDbPolygonMesh::transformByImpl(const QeGeMatrix3d& matrix) {
  // The mesh has no coordinates of its own, so moving it means opening each vertex for write and
  // transforming it; the sizes, densities and flags stay as they are.
  checkOpenForWrite(false, false);
  forEachVertex(meshImpl(), QeDb::kForWrite, [&](QeDbPolygonMeshVertex* v) {
    v->transformBy(matrix);
    return true;
  });
  transformXData(matrix);
  return 0;
}

int QeDbPolygonMesh::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  QeGeExtents3d box;
  // Vertices of every type count here, control and fit alike, so the box can be larger than the
  // surface that is drawn. The result is assigned only after the walk, so an error raised on the
  // way leaves the caller's box alone.
  forEachVertex(meshImpl(), QeDb::kForRead, [&](QeDbPolygonMeshVertex* v) {
    box.addPoint(vertexOf(v)->m_position);
    return true;
  });
  extents = box;
  return 0;
}

bool QeDbPolygonMesh::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  QeDbPolygonMeshGrid g;
  // A mesh without a usable grid draws nothing and still answers true.
  if (drawnGrid(this, g) != 0) return true;
  if (QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw))
    worldDraw->subEntityTraits().setLineType(qedbsimple::continuousLinetype(db));
  const std::int32_t m = g.rows;
  const std::int32_t n = g.columns;
  // A grid of 4 rows and 3 columns has 3 * 2 = 6 faces and 4 * 2 + 3 * 3 = 17 edges. These are the
  // formulas subentCount uses, with the edge terms in the other order.
  const std::int32_t faces = (m - 1) * (n - 1);
  const std::int32_t edges = m * (n - 1) + n * (m - 1);
  std::vector<std::int32_t> faceMarkers(static_cast<std::size_t>(faces));
  // Sub-entities are numbered from 1, so the first face gets marker 5 and the first edge 6. The
  // marker lookups depend on this numbering.
  for (std::int32_t k = 0; k < faces; ++k) faceMarkers[static_cast<std::size_t>(k)] = 4 * (k + 1) + 1;
  std::vector<std::int32_t> edgeMarkers(static_cast<std::size_t>(edges));
  for (std::int32_t k = 0; k < edges; ++k) edgeMarkers[static_cast<std::size_t>(k)] = 4 * (k + 1) + 2;
  // The cells that reach the fill points are hidden.
  std::vector<std::uint8_t> visibility;
  if (g.fill > 0) {
    // The last p points of a vertex row touch the last p cells of each cell row next to it.
    const std::int32_t p = g.fill;
    auto run = [&](std::int32_t count, std::uint8_t value) {
      if (count > 0) visibility.insert(visibility.end(), static_cast<std::size_t>(count), value);
    };
    // Closed in M, the padded vertex row lies between the last two cell rows, so each of them
    // loses its last p cells. With m = 4, n = 3 and p = 2 the six cells become 2 visible, 2
    // hidden, 0 visible and 2 hidden. Open in M, only the last cell row touches it.
    if (closedInM(meshImpl())) {
      run(faces - n - p + 1, 1);
      run(p, 0);
      run(n - p - 1, 1);
      run(p, 0);
    } else {
      run(faces - p, 1);
      run(p, 0);
    }
    visibility.resize(static_cast<std::size_t>(faces), 1);
  }
  // The edge and face data hold bare pointers into the vectors above, which must stay alive and
  // unchanged in size until mesh returns.
  QeGiEdgeData edgeData;
  edgeData.selectionMarkers = edgeMarkers.data();
  QeGiFaceData faceData;
  faceData.selectionMarkers = faceMarkers.data();
  if (!visibility.empty()) faceData.visibility = visibility.data();
  worldDraw->geometry().mesh(m, n, g.points.data(), &edgeData, &faceData);
  return true;
}

int QeDbPolygonMesh::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeDbPolygonMeshGrid g;
  // A degenerate mesh hands its code back and leaves the caller's list as it was. On success faces
  // are appended to whatever the list already holds.
  if (int rc = drawnGrid(this, g)) return rc;
  const bool closedM = closedInM(meshImpl());
  const std::int32_t n = g.columns;
  for (std::int32_t r = 0; r + 1 < g.rows; ++r) {
    for (std::int32_t c = 0; c + 1 < n; ++c) {
      // The corners run around the cell instead of row by row, so that the face does not cross
      // itself. With n = 3, the cell at row 0, column 1 takes points 1, 2, 5 and 4.
      const std::int32_t corners[4] = {r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c};
      bool fill = false;
      for (std::int32_t i : corners) fill = fill || isFillPoint(g, closedM, i);
      // One padded corner is enough to drop the cell, which leaves out the same cells that drawing
      // hides.
      if (fill) continue;
      QeDbFacePtr face = QeDbFace::createObject();
      face->setPropertiesFrom(this);
      for (int i = 0; i < 4; ++i) face->faceImpl()->m_corners[i] = g.points[static_cast<std::size_t>(corners[i])];
      entities.push_back(face);
    }
  }
  return 0;
}

int QeDbPolygonMesh::explodeImpl(std::vector<QeDbEntityPtr>& entities) const { return explodeGeometry(entities); }

int QeDbPolygonMesh::subentCount(std::int32_t type, std::int32_t& count) const {
  checkOpenForRead();
  // An unknown type is refused first, before the database is consulted.
  if (type < 1 || type > 3) return eQeWrongSubentityType;
  const QeDbPolygonMeshImpl* m = meshImpl();
  // Chooses between sizes and densities as grid does, except that a smoothed mesh without a
  // database is refused here instead of being taken as SPLFRAME off. The counts come from the
  // stored numbers, not from the vertices in the chain.
  bool sizes = m->m_smoothType == 0;
  if (!sizes) {
    QeDbDatabase* db = database();
    if (!db) return eQeNotApplicable;
    sizes = db->getSPLFRAME();
  }
  // The sum is at most 32767 + 1, so even the largest edge count, 2 * 32768 * 32767 = 2147418112,
  // still fits the 32-bit result.
  const std::int64_t rows = (sizes ? m->m_mSize : m->m_mDensity) + (closedInM(m) ? 1 : 0);
  const std::int64_t columns = (sizes ? m->m_nSize : m->m_nDensity) + (closedInN(m) ? 1 : 0);
  std::int64_t c = 0;
  if (type == 1)
    c = (rows - 1) * (columns - 1);
  else if (type == 2)
    c = columns * (rows - 1) + rows * (columns - 1);
  else
    c = rows * columns;
  // A zero size can push a count below zero: 0 rows by 3 columns gives -3 edges, which is reported
  // as 0.
  count = static_cast<std::int32_t>(c < 0 ? 0 : c);
  return 0;
}

int QeDbPolygonMesh::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                               std::vector<std::int32_t>& markers) const {
  // This method and subentPathsAtGsMarkerImpl pass the same counting function, so that path to
  // marker and marker to path agree on the numbering.
  return qedbsimple::meshMarkerOfPath(this, &qedbsimple::meshCountOf<QeDbPolygonMesh>, path, markers);
}

int QeDbPolygonMesh::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                               std::vector<QeDbFullSubentPath>& paths,
                                               const std::vector<QeDbObjectId>*) const {
  return qedbsimple::meshPathOfMarker(this, &qedbsimple::meshCountOf<QeDbPolygonMesh>, type, marker, paths);
}

void QeDbPolygonMesh::onClose() {
  QeDbEntity::onClose();
  meshImpl()->closeAfterChange();
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEPM_MEMBER(member) QEFW_MEMBER(QeDbPolygonMesh, meshImpl, member)

QeGePoint3d* positionOf(QeDbObject* o) { return &vertexOf(o)->m_position; }
std::uint8_t* flagsOf(QeDbObject* o) { return &vertexOf(o)->m_vertexFlags; }

// Only the DWG pair is given: the chain is part of the DWG record, while in DXF writeDxf sends the
// vertices after the mesh's own record.
const QeDbFieldHook kChainHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { meshOf(o)->dwgInList(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { meshOf(o)->dwgOutList(f); }};

// 66: vertices follow; the origin, which says nothing of a mesh.
void writeHead(QeDbDxfFiler* f) {
  f->wrInt16(qedxfcode::kFollowFlag, 1);
  if (f->dwgVersion() > QeDbVersion::kAC1004) f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
}
const QeDbFieldHook kHeadHook{nullptr, nullptr, nullptr,
                              [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) { writeHead(f); }};
// The groups after 70: the bag gets every one, in its order.
void writeCounts(const QeDbObject* o, QeDbDxfFiler* f, bool r12) {
  const QeDbPolygonMeshImpl* m = meshOf(o);
  const bool bag = f->filerType() == QeDbFilerType::kBag;
  if (bag) {
    f->wrDouble(40, 0.0);
    f->wrDouble(41, 0.0);
    f->wrVector3d(qedxfcode::kNormal, QeGeVector3d(0.0, 0.0, 1.0));
  } else if (!r12 && f->includesDefaultValues()) {
    f->wrVector3d(qedxfcode::kNormal, QeGeVector3d(0.0, 0.0, 1.0));
  }
  // The order is fixed by the group codes, since entry i is written as group 71 + i. For a 4 x 3
  // mesh without smoothing, a file that leaves out defaults gets just 71 = 4 and 72 = 3.
  const std::int16_t values[5] = {m->m_mSize, m->m_nSize, m->m_mDensity, m->m_nDensity, m->m_smoothType};
  for (int i = 0; i < 5; ++i)
    if (bag || values[i] != 0 || f->includesDefaultValues()) f->wrInt16(71 + i, values[i]);
}
const QeDbFieldHook kCountsHook{nullptr, nullptr, nullptr,
                                [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { writeCounts(o, f, false); }};
// Release 12 output goes through one hook so that the flags fall between the head and the counts.
// Bit 16, which marks the polyline as a polygon mesh, is forced on in what is written; the stored
// flags do not change.
const QeDbFieldHook kR12OutHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                  writeHead(f);
                                  f->wrInt16(qedxfcode::kFlags,
                                             static_cast<std::int16_t>(meshOf(o)->m_polylineFlags | 16));
                                  writeCounts(o, f, true);
                                }};

// The vertex files as a 3D polyline's but in release 12, where it has no
// groups of its own beyond its position and flags.
const QeDbDescribedFields& vertexFields() {
  // Function-local statics are built on the first call and live until the program ends, so the
  // returned reference can be kept.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kQeDbFieldDwg | kQeDbFieldDxf, qefw::part(QeDb3dPolylineVertex::fields())),
      qefw::only(kQeDbFieldR12, qefw::part(qedbsimple::meshVertexR12List<&positionOf, &flagsOf>())),
  };
  static const QeDbDescribedFields fields(
      {"AcDbPolygonMeshVertex", "VERTEX", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

// The mesh: DWG order; DXF writes its groups through hooks and reads the
// sizes and densities as values.
const QeDbDescribedFields& meshFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // For DWG the order of the entries is the record layout: flags, smooth type, the two sizes, the
  // two densities, then the chain. Moving one would break the reading of existing drawings. The
  // skip entries cover groups the hooks write with fixed values, such as 66 and the origin.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbPolygonMesh"),
      qefw::only(kQeDbFieldDxf, qefw::hook("follows and origin", kHeadHook)),
      qefw::only(kR12, qefw::hook("groups", kR12OutHook)),
      qefw::dxfOnly(qefw::value<qefwkind::FlagWordWith<16>>("flags", qedxfcode::kFlags, QEPM_MEMBER(m_polylineFlags))),
      qefw::only(kQeDbFieldDxf, qefw::hook("widths, normal, counts, smooth type", kCountsHook)),
      qefw::value("flags", T::kUInt16, K::kBS, -1, QEPM_MEMBER(m_polylineFlags)),
      qefw::value("smooth type", T::kInt16, K::kBS, 75, QEPM_MEMBER(m_smoothType), W::kNever),
      qefw::value("m size", T::kInt16, K::kBS, 71, QEPM_MEMBER(m_mSize), W::kNever),
      qefw::value("n size", T::kInt16, K::kBS, 72, QEPM_MEMBER(m_nSize), W::kNever),
      qefw::value("m density", T::kInt16, K::kBS, 73, QEPM_MEMBER(m_mDensity), W::kNever),
      qefw::value("n density", T::kInt16, K::kBS, 74, QEPM_MEMBER(m_nDensity), W::kNever),
      qefw::hook("chain", kChainHook),
      qefw::only(kQeDbFieldDxf, qefw::skip(10)), qefw::skip(40), qefw::skip(41), qefw::skip(66), qefw::skip(210),
      qefw::only(kR12, qefw::skip(220)), qefw::only(kR12, qefw::skip(230)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbPolygonMesh", "POLYLINE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbPolygonMeshVertex::dwgFieldList() { return vertexFields().dwg(); }
const QeDbFieldStepList& QeDbPolygonMeshVertex::dxfFieldList() { return vertexFields().dxf(); }
const QeDbFieldStepList& QeDbPolygonMeshVertex::dxfR12FieldList() { return vertexFields().r12(); }

const QeDbDescribedFields& qedbPolygonMeshFields() { return meshFields(); }
const QeDbFieldStepList& QeDbPolygonMesh::dwgFieldList() { return meshFields().dwg(); }

void QeDbPolygonMesh::writeDxf(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxf(filer);
  // The vertices follow the mesh's own record, so the base call has to come first.
  qedbWriteVertexChainDxf(meshImpl(), filer);
}

#undef QEPM_MEMBER

// Reading and writing share one field list, so a change to vertexFields affects both directions.
void QeDbPolygonMeshVertex::readVertexDxf(QeDbDxfFiler* filer) { qedbFieldsReadDxf(dxfFieldList(), this, filer); }
void QeDbPolygonMeshVertex::writeVertexDxf(QeDbDxfFiler* filer) const {
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

QESIMPLE_DEFINE_DWG_FILING(QeDbPolygonMeshVertex)
QESIMPLE_DEFINE_R12_FILING(QeDbPolygonMeshVertex)
