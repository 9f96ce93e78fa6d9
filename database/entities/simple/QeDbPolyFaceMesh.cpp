/*
 * Keeps a polyface mesh as one chain of owned objects, the vertices first and then the face
 * records that refer to them by number. The numbers start at 1 and follow the order in the chain,
 * and a negative one hides the edge that starts at that corner; drawing, exploding and auditing
 * all walk the chain and resolve them the same way. The mesh also stores a count of vertices and
 * of faces, which appending, erasing, chain reading and auditing keep in step with the chain. No
 * vertex may be appended once there is a face, and none erased while faces remain, because that
 * would upset the numbering. The last part describes how the three classes are filed in DWG, DXF
 * and release 12 DXF.
 */
#include "database/entities/simple/QeDbPolyFaceMesh.h"

#include <cstdlib>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

// Each of the three factories pairs a class with its own implementation type, on which the
// unchecked casts of the accessors below rely.
QeRxObjectPtr makeMesh() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPolyFaceMesh, QeDbPolyFaceMeshImpl>::createInstance());
}
QeRxObjectPtr makeVertex() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPolyFaceMeshVertex, QeDbPolyFaceMeshVertexImpl>::createInstance());
}
QeRxObjectPtr makeRecord() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbFaceRecord, QeDbFaceRecordImpl>::createInstance());
}

// The three accessors cast without a check, so the caller must already know the object's class.
QeDbPolyFaceMeshImpl* meshOf(const QeDbObject* o) { return static_cast<const QeDbPolyFaceMesh*>(o)->meshImpl(); }
QeDbPolyFaceMeshVertexImpl* vertexOf(const QeDbObject* o) {
  return static_cast<const QeDbPolyFaceMeshVertex*>(o)->vertexImpl();
}
QeDbFaceRecordImpl* recordOf(const QeDbObject* o) { return static_cast<const QeDbFaceRecord*>(o)->recordImpl(); }

// A face record has four corner slots, 0 to 3; anything else throws before the array is touched.
void checkSlot(int slot) {
  if (slot < 0 || slot > 3) throw QeError(eQeInvalidIndex);
}

// The mesh that owns a chain member, opened for write (null for another owner).
QeDbPolyFaceMeshPtr openOwnerMesh(const QeDbObject* member, bool refuseOther) {
  const QeDbObjectId owner = member->ownerId();
  QeDbObjectPtr object;
  // A member without an owner, or whose owner can't be opened, gives a null mesh, and the callers
  // then have no counts to adjust.
  if (owner.isNull() || owner.openObject(object, QeDb::kForWrite, true) != 0) return QeDbPolyFaceMeshPtr();
  QeDbPolyFaceMeshPtr mesh = QeDbPolyFaceMesh::cast(object.get());
  // The face record asks for this error, while the vertex accepts another kind of owner and gets
  // null.
  if (!mesh && refuseOther) throw QeError(eQeNotThatKindOfClass);
  return mesh;
}

// The members of the chain in order, each opened (read unless asked).
template <class Step>
void forEachMember(const QeDbPolyFaceMeshImpl* m, int mode, Step step) {
  // There is no way for a step to stop the walk, so a step that has failed must ignore the members
  // that follow. Members that can't be opened are passed over.
  for (QeDbObjectIteratorPtr it = m->newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(mode, false);
    if (object) step(object.get());
  }
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbPolyFaceMesh, QeDbEntity, u"AcDbPolyFaceMesh", makeMesh)
QEDB_DEFINE_MEMBERS(QeDbPolyFaceMeshVertex, QeDbVertex, u"AcDbPolyFaceMeshVertex", makeVertex)
QEDB_DEFINE_MEMBERS(QeDbFaceRecord, QeDbEntity, u"AcDbFaceRecord", makeRecord)

// ---------------------------------------------------------------------------
// Vertex

QeDbPolyFaceMeshVertex::QeDbPolyFaceMeshVertex(QeDbObjectImpl* impl) : QeDbVertex(impl) {}
QeDbPolyFaceMeshVertex::~QeDbPolyFaceMeshVertex() = default;
QeSmartPtr<QeDbPolyFaceMeshVertex> QeDbPolyFaceMeshVertex::createObject() {
  return qedbCreateObject<QeDbPolyFaceMeshVertex>();
}

QeGePoint3d QeDbPolyFaceMeshVertex::position() const {
  checkOpenForRead();
  return vertexImpl()->m_position;
}

void QeDbPolyFaceMeshVertex::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  vertexImpl()->m_position = position;
}

int QeDbPolyFaceMeshVertex::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  vertexImpl()->m_position.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

// Keeps the mesh's vertex count right when a vertex is erased or brought back.
int QeDbPolyFaceMeshVertex::onErase(bool erasing) {
  QeDbPolyFaceMeshPtr mesh = openOwnerMesh(this, false);
  if (!mesh) return 0;
  QeDbPolyFaceMeshImpl* m = mesh->meshImpl();
  // Faces refer to vertices by place in the chain: without vertex 2, a face naming 3 would get the
  // point that used to be 4. So the faces have to go first. Bringing a vertex back isn't refused.
  if (erasing && m->m_numFaces != 0) return eQeCantBeErased;
  m->m_numVertices = static_cast<std::int16_t>(m->m_numVertices + (erasing ? -1 : 1));
  return 0;
}

// ---------------------------------------------------------------------------
// Face record

void QeDbFaceRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  // The color and its id are read before the base class runs, since its restoring may replace
  // them, and are put back when the test below finds extended data.
  const QeEntityColor keptColor = color;
  const QeDbObjectId keptColorId = colorId();
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  if (xdataFor(object, QeString())) {
    color = keptColor;
    setColorIdField(keptColorId);
  }
}

QeDbFaceRecord::QeDbFaceRecord(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbFaceRecord::~QeDbFaceRecord() = default;
QeSmartPtr<QeDbFaceRecord> QeDbFaceRecord::createObject() { return qedbCreateObject<QeDbFaceRecord>(); }

// Returns the number as stored: counted from 1, negative for a hidden edge, 0 for an unused
// corner.
std::int16_t QeDbFaceRecord::getVertexAt(int slot) const {
  checkOpenForRead();
  checkSlot(slot);
  return recordImpl()->m_indices[slot];
}

// The slot is checked but the index isn't compared with the mesh's vertices. A number too high is
// found later by the drawing, the explosion or the audit.
void QeDbFaceRecord::setVertexAt(int slot, std::int16_t index) {
  checkOpenForWrite();
  checkSlot(slot);
  recordImpl()->m_indices[slot] = index;
}

void QeDbFaceRecord::makeEdgeInvisibleAt(int slot) {
  checkOpenForWrite();
  checkSlot(slot);
  std::int16_t& index = recordImpl()->m_indices[slot];
  // Taking the absolute value first makes a second call harmless: 5 becomes -5 and -5 stays. An
  // unused corner stays 0.
  index = static_cast<std::int16_t>(-std::abs(index));
}

// A face record holds just numbers, so it has no extents on its own; the mesh supplies them from
// its vertices.
int QeDbFaceRecord::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

// Erasing a face lowers the mesh's face count and bringing it back raises it. Once the count is 0,
// vertices can be erased and appended again.
int QeDbFaceRecord::onErase(bool erasing) {
  QeDbPolyFaceMeshPtr mesh = openOwnerMesh(this, true);
  if (!mesh) return 0;
  QeDbPolyFaceMeshImpl* m = mesh->meshImpl();
  m->m_numFaces = static_cast<std::int16_t>(m->m_numFaces + (erasing ? -1 : 1));
  return 0;
}

// ---------------------------------------------------------------------------
// Mesh

bool QeDbPolyFaceMeshImpl::isAllowed(const QeRxClass* cls) const {
  // Limits the chain to vertices and face records, including classes derived from them. A null
  // class is refused.
  return cls && (cls->inheritsFrom(QeDbPolyFaceMeshVertex::desc()) || cls->inheritsFrom(QeDbFaceRecord::desc()));
}

// Counts the members anew from the chain, so earlier values of the two counts don't matter.
// Members that can't be opened aren't counted.
void QeDbPolyFaceMeshImpl::chainRead() {
  m_numVertices = 0;
  m_numFaces = 0;
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(QeDb::kForRead, false);
    if (!object) continue;
    if (QeDbPolyFaceMeshVertex::cast(object.get())) ++m_numVertices;
    else if (QeDbFaceRecord::cast(object.get())) ++m_numFaces;
  }
}

QeDbPolyFaceMesh::QeDbPolyFaceMesh(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbPolyFaceMesh::~QeDbPolyFaceMesh() = default;
QeSmartPtr<QeDbPolyFaceMesh> QeDbPolyFaceMesh::createObject() { return qedbCreateObject<QeDbPolyFaceMesh>(); }

QeDbObjectId QeDbPolyFaceMesh::appendVertex(QeDbPolyFaceMeshVertex* vertex) {
  checkOpenForWrite();
  QeDbPolyFaceMeshImpl* m = meshImpl();
  // The order "vertices, then faces" is enforced here. A later vertex would stand behind faces
  // that may name just those before them.
  if (m->m_numFaces != 0) throw QeError(eQeVertexAfterFace);
  const QeDbObjectId id = m->appendEntity(vertex);
  // Raised after the append, so an append that throws leaves the count as it was.
  ++m->m_numVertices;
  return id;
}

// The corner numbers aren't checked against the vertices here.
QeDbObjectId QeDbPolyFaceMesh::appendFaceRecord(QeDbFaceRecord* face) {
  checkOpenForWrite();
  QeDbPolyFaceMeshImpl* m = meshImpl();
  const QeDbObjectId id = m->appendEntity(face);
  ++m->m_numFaces;
  return id;
}

// The iterator walks the whole chain, faces as well as vertices, so the caller has to test the
// class of each member.
QeDbObjectIteratorPtr QeDbPolyFaceMesh::vertexIterator() const {
  checkOpenForRead();
  return meshImpl()->newIterator();
}

std::int16_t QeDbPolyFaceMesh::numVertices() const {
  checkOpenForRead();
  return meshImpl()->m_numVertices;
}

std::int16_t QeDbPolyFaceMesh::numFaces() const {
  checkOpenForRead();
  return meshImpl()->m_numFaces;
}

int QeDbPolyFaceMesh::getPlane(QeGePoint3d&, QeGeVector3d&) const {
  checkOpenForRead();
  return eQeNonCoplanarGeometry;
}

// Moving the vertices moves the faces too, since those hold just numbers. The mesh's own extended
// data are transformed separately.
int QeDbPolyFaceMesh::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite(false, false);
  forEachMember(meshImpl(), QeDb::kForWrite, [&](QeDbObject* member) {
    if (auto vertex = QeDbPolyFaceMeshVertex::cast(member)) vertex->transformBy(matrix);
  });
  transformXData(matrix);
  return 0;
}

// Takes in the vertices of the chain, also those that no face uses. A mesh without vertices
// returns success with the box as it was constructed.
int QeDbPolyFaceMesh::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  QeGeExtents3d box;
  forEachMember(meshImpl(), QeDb::kForRead, [&](QeDbObject* member) {
    if (QeDbPolyFaceMeshVertex::cast(member)) box.addPoint(vertexOf(member)->m_position);
  });
  extents = box;
  return 0;
}

// Turns the chain into the arrays that a shell call takes. Given three vertices, the record (1,
// -2, 3, 0) adds 3, 0, 1, 2 to the face list, edge visibility 1, 0, 1, edge markers 6, 10, 14 and
// face marker 5. With allEdges set, hidden edges are shown as well.
QeDbPolyFaceShell qedbPolyFaceShell(const QeDbPolyFaceMesh* mesh, bool allEdges) {
  QeDbPolyFaceShell shell;
  int faceNumber = 0;
  int edgeNumber = 0;
  forEachMember(mesh->meshImpl(), QeDb::kForRead, [&](QeDbObject* member) {
    if (QeDbPolyFaceMeshVertex::cast(member)) {
      // Vertices are collected as the walk meets them, so a face can refer just to those before it
      // in the chain.
      shell.vertices.push_back(vertexOf(member)->m_position);
      return;
    }
    if (!QeDbFaceRecord::cast(member)) return;
    const std::int16_t* k = recordOf(member)->m_indices;
    // A record whose first corner is unused describes no face.
    if (k[0] == 0) return;
    int corners = 0;
    while (corners < 4 && k[corners] != 0) ++corners;
    // A fourth corner that repeats the third makes a triangle, as does a fourth corner of 0.
    if (corners == 4 && k[3] == k[2]) corners = 3;
    // A corner beyond the vertices has nothing to draw: the face is left out.
    for (int i = 0; i < corners; ++i)
      if (std::abs(k[i]) > static_cast<int>(shell.vertices.size())) return;
    shell.faces.push_back(corners);
    for (int i = 0; i < corners; ++i) {
      // The stored numbers start at 1 and the shell's at 0; the sign has done its work and is
      // dropped.
      shell.faces.push_back(std::abs(k[i]) - 1);
      shell.edgeVisibility.push_back(allEdges || k[i] > 0 ? 1 : 0);
      // Edge markers leave remainder 2 when divided by 4 and face markers leave 1, so the two
      // never coincide. Edges are numbered through all the faces, not anew for each one.
      shell.edgeMarkers.push_back(4 * ++edgeNumber + 2);
    }
    auto* face = static_cast<QeDbEntity*>(member);
    shell.faceMarkers.push_back(4 * ++faceNumber + 1);
    shell.faceColors.push_back(static_cast<std::int16_t>(face->colorIndex()));
    shell.faceLayers.push_back(QeOpaqueId(face->layerId().stub()));
    shell.faceVisibility.push_back(face->visibility() == QeDb::kVisible ? 1 : 0);
  });
  return shell;
}

// Draws the mesh as a single shell. SPLFRAME in the drawing makes the hidden edges visible.
bool QeDbPolyFaceMesh::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  if (worldDraw->regenAbort()) return true;
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  const QeDbPolyFaceShell shell = qedbPolyFaceShell(this, db && db->getSPLFRAME());
  // Asked again because walking a long chain takes time, and the regeneration may have been
  // stopped meanwhile.
  if (worldDraw->regenAbort()) return true;
  // Fewer than three vertices or no usable face leaves nothing to draw.
  if (shell.vertices.size() <= 2 || shell.faces.empty()) return true;
  if (db) worldDraw->subEntityTraits().setLineType(qedbsimple::continuousLinetype(db));
  QeGiEdgeData edges;
  // The edge and face data point into the vectors of shell, which must stay alive and unchanged
  // until the call below returns.
  edges.selectionMarkers = shell.edgeMarkers.data();
  edges.visibility = shell.edgeVisibility.data();
  QeGiFaceData faces;
  faces.colors = shell.faceColors.data();
  faces.layers = shell.faceLayers.data();
  faces.selectionMarkers = shell.faceMarkers.data();
  faces.visibility = shell.faceVisibility.data();
  worldDraw->geometry().shell(static_cast<std::int32_t>(shell.vertices.size()), shell.vertices.data(),
                              static_cast<std::int32_t>(shell.faces.size()), shell.faces.data(), &edges, &faces);
  return true;
}

// Makes one face entity from each face record that has a first corner. The results are gathered in
// a local list and handed over at the end, so a failure leaves the caller's list as it was.
int QeDbPolyFaceMesh::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  std::vector<QeGePoint3d> positions;
  // The stored count is signed and may be negative; converted as it is, it would ask for an
  // enormous reserve.
  positions.reserve(static_cast<std::size_t>(std::max<int>(meshImpl()->m_numVertices, 0)));
  std::vector<QeDbEntityPtr> made;
  int rc = 0;
  forEachMember(meshImpl(), QeDb::kForRead, [&](QeDbObject* member) {
    // The walk can't be broken off, so after an error the remaining members are ignored one by
    // one.
    if (rc) return;
    if (QeDbPolyFaceMeshVertex::cast(member)) {
      positions.push_back(vertexOf(member)->m_position);
      return;
    }
    if (!QeDbFaceRecord::cast(member)) return;
    const std::int16_t* k = recordOf(member)->m_indices;
    if (k[0] == 0) return;
    QeDbFacePtr face = QeDbFace::createObject();
    face->setPropertiesFrom(static_cast<QeDbEntity*>(member));
    if (const QeGiMapper* mapper = materialMapper()) face->setMaterialMapper(mapper);
    int last = 0;
    for (int i = 0; i < 4 && k[i] != 0; ++i) {
      const int index = std::abs(k[i]);
      // One corner beyond the vertices seen so far fails the whole explosion. Drawing is milder
      // and leaves out just that face.
      if (index > static_cast<int>(positions.size())) {
        rc = eQeInvalidIndex;
        return;
      }
      face->setVertexAt(static_cast<std::uint16_t>(i), positions[static_cast<std::size_t>(index - 1)]);
      if (k[i] < 0)
        face->makeEdgeInvisibleAt(static_cast<std::uint16_t>(i));
      else
        face->makeEdgeVisibleAt(static_cast<std::uint16_t>(i));
      last = i;
    }
    // A face entity has four corners, so the unused slots repeat the last one used along with the
    // visibility of its edge. For (1, 2, 3, 0) last is 2, and slot 3 gets vertex 3 again.
    for (int i = last + 1; i < 4; ++i) {
      face->setVertexAt(static_cast<std::uint16_t>(i), face->getVertexAt(static_cast<std::uint16_t>(last)));
      if (face->isEdgeVisibleAt(static_cast<std::uint16_t>(last)))
        face->makeEdgeVisibleAt(static_cast<std::uint16_t>(i));
      else
        face->makeEdgeInvisibleAt(static_cast<std::uint16_t>(i));
    }
    made.push_back(face);
  });
  if (rc) return rc;
  entities.insert(entities.end(), made.begin(), made.end());
  return 0;
}

// Type 1 returns the stored face count. Types 2 and 3 share one sum over the face records, as a
// face has as many edges as corners, and a corner shared by two faces counts twice.
int QeDbPolyFaceMesh::subentCount(std::int32_t type, std::int32_t& count) const {
  checkOpenForRead();
  if (type < 1 || type > 3) return eQeWrongSubentityType;
  const QeDbPolyFaceMeshImpl* m = meshImpl();
  if (type == 1) {
    count = m->m_numFaces;
    return 0;
  }
  count = 0;
  forEachMember(m, QeDb::kForRead, [&](QeDbObject* member) {
    const auto* face = dynamic_cast<const QeDbFaceRecord*>(member);
    if (!face) return;
    const std::int16_t* k = face->recordImpl()->m_indices;
    // The highest used slot decides: (1, 2, 3, 0) adds 3 and (1, 2, 0, 0) adds 2.
    count += k[3] != 0 ? 4 : k[2] != 0 ? 3 : 2;
  });
  return 0;
}

// This and subentPathsAtGsMarkerImpl pass the same count function to the shared helpers. The
// markers concerned are those that qedbPolyFaceShell gives out, so its numbering can't be changed
// alone.
int QeDbPolyFaceMesh::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                                std::vector<std::int32_t>& markers) const {
  return qedbsimple::meshMarkerOfPath(this, &qedbsimple::meshCountOf<QeDbPolyFaceMesh>, path, markers);
}

int QeDbPolyFaceMesh::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&,
                                                const QeGeMatrix3d&, std::vector<QeDbFullSubentPath>& paths,
                                                const std::vector<QeDbObjectId>*) const {
  return qedbsimple::meshPathOfMarker(this, &qedbsimple::meshCountOf<QeDbPolyFaceMesh>, type, marker, paths);
}

// Explodes as explodeGeometry does, but then gives the faces the properties of the mesh in place
// of those of their records.
int QeDbPolyFaceMesh::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  // The caller's list may already hold entities. Starting at the old size leaves those alone.
  const std::size_t first = entities.size();
  if (int rc = explodeGeometry(entities)) return rc;
  for (std::size_t i = first; i < entities.size(); ++i) {
    if (!QeDbFace::cast(entities[i].get())) throw QeError(eQeNotThatKindOfClass);
    entities[i]->setPropertiesFrom(this);
    if (const QeGiMapper* mapper = materialMapper()) entities[i]->setMaterialMapper(mapper);
  }
  return 0;
}

// Makes sure a modified mesh has the object that ends its chain. While the database is being
// loaded this is left alone.
void QeDbPolyFaceMesh::onClose() {
  QeDbEntity::onClose();
  QeDbPolyFaceMeshImpl* m = meshImpl();
  if (!m->isFlagSet(QeDbObjectFlags::kModified)) return;
  QeDbDatabase* db = m->database();
  if (db && db->isBeingLoaded()) return;
  if (m->sequenceEndId().isNull()) m->ensureSequenceEnd();
}

// Checks the order of the chain, the corner numbers of the faces and the two stored counts. Errors
// are reported in any case but repaired just when fixing. Without audit info it stops after the
// base class and the chain check.
void QeDbPolyFaceMesh::audit(QeAuditInfo* auditInfo) {
  QeDbEntity::audit(auditInfo);
  QeDbPolyFaceMeshImpl* m = meshImpl();
  m->auditChain(auditInfo);
  if (!auditInfo) return;
  const bool fixing = auditInfo->isFixing();
  QeDbDatabase* db = m->database();
  int found = 0;
  int fixed = 0;
  int vertices = 0;
  int faces = 0;
  bool faceSeen = false;
  auto report = [&](const QeDbObject* about, const QeString& value, const QeString& validation,
                    const QeString& fix) {
    auditInfo->printErrorForObject(about, value, validation, fix);
    ++found;
  };
  // Members are opened for write just when fixing, so a plain check asks for read access alone.
  forEachMember(m, fixing ? QeDb::kForWrite : QeDb::kForRead, [&](QeDbObject* member) {
    const QeString entry = QeString(u"Entry object ") + auditIdText(member->objectId());
    if (QeDbPolyFaceMeshVertex::cast(member)) {
      // A vertex behind the first face breaks the order of the chain. It is left out of the tally,
      // so corner numbers are measured against the leading vertices alone.
      if (faceSeen) {
        report(this, entry, QeString(u"Polyface Mesh vertex after face"), QeString(u"Removed"));
        if (fixing) {
          // The erased flag is set directly instead of through erase(), as a vertex's onErase
          // refuses while the mesh has faces. The stored counts are put right further down.
          member->impl()->setErasedFlag(true);
          ++fixed;
        }
        return;
      }
      ++vertices;
      return;
    }
    if (!QeDbFaceRecord::cast(member)) return;
    faceSeen = true;
    const std::int16_t* k = recordOf(member)->m_indices;
    for (int i = 0; i < 4; ++i) {
      // The sign just hides an edge, so the absolute value is compared. With 4 vertices, -5 is an
      // error and -4 is not; an unused corner, 0, passes.
      if (std::abs(k[i]) > vertices) {
        report(this, entry, QeString(u"Invalid vertex index"), QeString(u"Removed"));
        if (fixing) {
          member->impl()->setErasedFlag(true);
          ++fixed;
        }
        // One wrong corner condemns the record, so it is reported once and not counted as a face.
        return;
      }
    }
    ++faces;
  });
  (void)db;
  // The tallies hold just the members that passed. A mesh with 6 stored faces, one of them wrong,
  // counts 5, and so reports its face number in addition to the wrong face.
  if (vertices != m->m_numVertices) {
    report(this, QeString(u"Polyface Mesh vertex's number"), QeString(u"Invalid"), QeString(u"Updated"));
    if (fixing) {
      m->m_numVertices = static_cast<std::int16_t>(vertices);
      ++fixed;
    }
  }
  if (faces != m->m_numFaces) {
    report(this, QeString(u"Polyface Mesh face's number"), QeString(u"Invalid"), QeString(u"Updated"));
    if (fixing) {
      m->m_numFaces = static_cast<std::int16_t>(faces);
      ++fixed;
    }
  }
  // A mesh left without a valid face is erased as a whole when fixing.
  if (faces == 0) {
    report(this, QeString(u"Polyface Mesh has no valid faces"), QeString(u"Invalid"), QeString(u"Removed"));
    if (fixing) {
      erase();
      ++fixed;
    }
  }
  // The totals are handed over once at the end, after the walk and the checks of the counts.
  auditInfo->addErrorsFound(found);
  auditInfo->addErrorsFixed(fixed);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEPFV_MEMBER(member) QEFW_MEMBER(QeDbPolyFaceMeshVertex, vertexImpl, member)
#define QEFR_MEMBER(member) QEFW_MEMBER(QeDbFaceRecord, recordImpl, member)
#define QEPF_MEMBER(member) QEFW_MEMBER(QeDbPolyFaceMesh, meshImpl, member)

// These two return field addresses, so that the shared release 12 list for mesh vertices can be
// built from them as template arguments.
QeGePoint3d* positionOf(QeDbObject* o) { return &vertexOf(o)->m_position; }
std::uint8_t* flagsOf(QeDbObject* o) { return &vertexOf(o)->m_vertexFlags; }

// Always 64 (polyface mesh) on writing; 66 says that vertices follow.
const QeDbFieldHook kMeshHeadHook{
    nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt16(); },
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrInt16(qedxfcode::kFollowFlag, 1);
      // Files of AC1004 and older get no dummy point.
      if (f->dwgVersion() > QeDbVersion::kAC1004) f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
    }};
// The groups after 70 that R12 and older leave out, and the bag gets whole.
const QeDbFieldHook kMeshTailHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      if (f->dwgVersion() <= QeDbVersion::kAC1004) return;
      const QeDbPolyFaceMeshImpl* m = meshOf(o);
      const bool bag = f->filerType() == QeDbFilerType::kBag;
      // A bag, or a filer that wants default values, gets the groups even at their defaults; other
      // files get just counts and a smooth type that aren't 0. A mesh of 8 vertices and 6 faces
      // then writes 71 = 8 and 72 = 6 and leaves out the normal.
      const bool all = bag || f->includesDefaultValues();
      if (bag) {
        f->wrDouble(40, 0.0);
        f->wrDouble(41, 0.0);
      }
      if (all) f->wrVector3d(qedxfcode::kNormal, QeGeVector3d(0.0, 0.0, 1.0));
      if (all || m->m_numVertices != 0) f->wrInt16(71, m->m_numVertices);
      if (all || m->m_numFaces != 0) f->wrInt16(72, m->m_numFaces);
      if (bag) {
        f->wrInt16(73, 0);
        f->wrInt16(74, 0);
      }
      if (all || m->m_smoothType != 0) f->wrInt16(75, m->m_smoothType);
    }};
const QeDbFieldHook kMeshR12OutHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      // Release 12 has its groups written in one go, flags included, where DXF spreads them over
      // two hooks with the flags between them.
      const QeDbPolyFaceMeshImpl* m = meshOf(o);
      f->wrInt16(qedxfcode::kFollowFlag, 1);
      if (f->dwgVersion() > QeDbVersion::kAC1004) f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
      // The bit 64 is added whatever the stored flags hold, so flags of 1 are written as 65.
      f->wrInt16(qedxfcode::kFlags, static_cast<std::int16_t>(m->m_polylineFlags | 64));
      if (m->m_numVertices != 0 || f->includesDefaultValues()) f->wrInt16(71, m->m_numVertices);
      if (m->m_numFaces != 0 || f->includesDefaultValues()) f->wrInt16(72, m->m_numFaces);
    }};

const QeDbFieldHook kChainHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { meshOf(o)->dwgInList(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { meshOf(o)->dwgOutList(f); }};

// The face record writes its dummy point as 2D before AC1005.
const QeDbFieldHook kRecordPointHook{
    nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdPoint3d(); },
    [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
      if (f->dwgVersion() < QeDbVersion::kAC1005)
        f->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d());
      else
        f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d());
    }};

// The polyline groups a face record has no use for, written to the bag only.
const QeDbFieldHook kRecordWidthsHook{nullptr, nullptr, nullptr,
                                      [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                        if (f->filerType() != QeDbFilerType::kBag) return;
                                        f->wrDouble(40, 0.0);
                                        f->wrDouble(41, 0.0);
                                        f->wrDouble(42, 0.0);
                                      }};
const QeDbFieldHook kRecordTangentHook{nullptr, nullptr, nullptr,
                                       [](const QeDbObject*, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                         if (f->filerType() == QeDbFilerType::kBag) f->wrDouble(50, 0.0);
                                       }};

// The vertex: flags and position; DXF writes the position first.
const QeDbDescribedFields& vertexFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // The flags and the position are for DWG and DXF; release 12 takes them from the shared list of
  // mesh vertices instead.
  static const QeDbFieldEntry entries[] = {
      QEDB_VERTEX_MARKERS,
      qefw::only(kDwgDxf, qefw::value("flags", T::kUInt8, K::kRC, qedxfcode::kFlags, QEPFV_MEMBER(m_vertexFlags))),
      qefw::only(kDwgDxf, qefw::dxfBefore("flags", qefw::value("position", T::kPoint3d, K::k3BD, qedxfcode::kFirstPoint,
                                                              QEPFV_MEMBER(m_position)))),
      qefw::only(kQeDbFieldR12, qefw::part(qedbsimple::meshVertexR12List<&positionOf, &flagsOf>())),
  };
  static const QeDbDescribedFields fields(
      {"AcDbPolyFaceMeshVertex", "VERTEX", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

// A face: its corners' vertex numbers, negative for a hidden edge. DXF
// files it as a vertex whose point and flags say nothing.
const QeDbDescribedFields& recordFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The first three corners are listed once for DWG and DXF and once for release 12, because the
  // rule for leaving out a 0 differs. The fourth follows one rule in all formats and is listed
  // once.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbFaceRecord"),
      qefw::only(kDxf, qefw::hook("point", kRecordPointHook, qedxfcode::kFirstPoint)),
      qefw::only(kR12, qefw::hook("point", kRecordPointHook)),
      qefw::only(kDxf, qefw::hook("widths", kRecordWidthsHook)),
      qefw::only(kDxf, qefw::skip(40)), qefw::only(kDxf, qefw::skip(41)), qefw::only(kDxf, qefw::skip(42)),
      // Always 128 (a face record); what is read is dropped.
      qefw::only(kDxf, qefw::dxfOnly(qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("flags", qedxfcode::kFlags, 128))),
      qefw::only(kR12,
                 qefw::dxfOnly(qefw::constant<qefwkind::Placeholder<QeDwgKind::kBS>>("flags", qedxfcode::kFlags, 128))),
      qefw::only(kDxf, qefw::hook("tangent", kRecordTangentHook)),
      qefw::only(kDxf, qefw::skip(50)),
      qefw::only(kR12, qefw::skip(qedxfcode::kPaperSpace)),
      // Release 12 leaves out each corner at 0, DXF only the fourth.
      qefw::only(kDwgDxf, qefw::value("corner 1", T::kInt16, K::kBS, 71, QEFR_MEMBER(m_indices[0]))),
      qefw::only(kDwgDxf, qefw::value("corner 2", T::kInt16, K::kBS, 72, QEFR_MEMBER(m_indices[1]))),
      qefw::only(kDwgDxf, qefw::value("corner 3", T::kInt16, K::kBS, 73, QEFR_MEMBER(m_indices[2]))),
      qefw::only(kR12, qefw::value("corner 1", T::kInt16, K::kNone, 71, QEFR_MEMBER(m_indices[0]),
                                   W::kNotDefaultStrict)),
      qefw::only(kR12, qefw::value("corner 2", T::kInt16, K::kNone, 72, QEFR_MEMBER(m_indices[1]),
                                   W::kNotDefaultStrict)),
      qefw::only(kR12, qefw::value("corner 3", T::kInt16, K::kNone, 73, QEFR_MEMBER(m_indices[2]),
                                   W::kNotDefaultStrict)),
      qefw::value("corner 4", T::kInt16, K::kBS, 74, QEFR_MEMBER(m_indices[3]), W::kNotDefaultStrict),
  };
  static const QeDbDescribedFields fields(
      {"AcDbFaceRecord", "VERTEX", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

// The mesh: its counts and chain in DWG; DXF writes its groups through
// hooks and reads back the flags and smooth type only.
const QeDbDescribedFields& meshFields() {
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The two counts have no DXF group of their own here, as the hooks write them as 71 and 72. The
  // smooth type is likewise written by its hook and just read by its entry, and the skipped groups
  // at the end are ones that the hooks put out.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbPolyFaceMesh"),
      qefw::only(kQeDbFieldDxf, qefw::hook("follows and point", kMeshHeadHook, qedxfcode::kFollowFlag)),
      qefw::only(kR12, qefw::hook("groups", kMeshR12OutHook)),
      qefw::dxfOnly(qefw::value<qefwkind::FlagWordWith<64>>("flags", qedxfcode::kFlags, QEPF_MEMBER(m_polylineFlags))),
      qefw::only(kQeDbFieldDxf, qefw::hook("counts", kMeshTailHook)),
      qefw::value("vertices", QeDbFieldType::kInt16, QeDwgKind::kBS, -1, QEPF_MEMBER(m_numVertices)),
      qefw::value("faces", QeDbFieldType::kInt16, QeDwgKind::kBS, -1, QEPF_MEMBER(m_numFaces)),
      qefw::hook("chain", kChainHook),
      qefw::value("smooth type", QeDbFieldType::kInt16, QeDwgKind::kNone, 75, QEPF_MEMBER(m_smoothType),
                  QeDbFieldWhen::kNever),
      qefw::only(kQeDbFieldDxf, qefw::skip(10)), qefw::skip(40), qefw::skip(41), qefw::skip(210), qefw::skip(71),
      qefw::skip(72), qefw::skip(73), qefw::skip(74),
  };
  static const QeDbDescribedFields fields(
      {"AcDbPolyFaceMesh", "POLYLINE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

// The three lists of a class come from one description, so a field changed there changes in each
// format it is marked for.
const QeDbFieldStepList& QeDbPolyFaceMeshVertex::dwgFieldList() { return vertexFields().dwg(); }
const QeDbFieldStepList& QeDbPolyFaceMeshVertex::dxfFieldList() { return vertexFields().dxf(); }
const QeDbFieldStepList& QeDbPolyFaceMeshVertex::dxfR12FieldList() { return vertexFields().r12(); }

const QeDbFieldStepList& QeDbFaceRecord::dwgFieldList() { return recordFields().dwg(); }
const QeDbFieldStepList& QeDbFaceRecord::dxfFieldList() { return recordFields().dxf(); }
const QeDbFieldStepList& QeDbFaceRecord::dxfR12FieldList() { return recordFields().r12(); }

const QeDbDescribedFields& qedbPolyFaceMeshFields() { return meshFields(); }

// The mesh's own record goes out first and the chain after it, since the members are written as
// records of their own behind the mesh.
void QeDbPolyFaceMesh::writeDxf(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxf(filer);
  qedbWriteVertexChainDxf(meshImpl(), filer);
}

#undef QEPFV_MEMBER
#undef QEFR_MEMBER
#undef QEPF_MEMBER

// ---------------------------------------------------------------------------
// Filing

void QeDbPolyFaceMeshVertex::readVertexDxf(QeDbDxfFiler* filer) { qedbFieldsReadDxf(dxfFieldList(), this, filer); }
void QeDbPolyFaceMeshVertex::writeVertexDxf(QeDbDxfFiler* filer) const {
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// Reads the common entity data, then the face's corners from its own section. A failure in the
// common data ends the read at once.
int QeDbFaceRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  // A face is filed as a kind of vertex and may carry a vertex section. Nothing in it is kept, so
  // it is read to its end to bring the filer to the face's own data.
  if (filer->atSubclassData(QeString(u"AcDbVertex")))
    while (!filer->atSubclassDataEnd()) filer->nextItem();
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbFaceRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// The macros supply the DWG and release 12 filing for the vertex and the face record. Their DXF
// filing is written by hand above, as the face record has a section to pass over.
QESIMPLE_DEFINE_DWG_FILING(QeDbPolyFaceMeshVertex)
QESIMPLE_DEFINE_R12_FILING(QeDbPolyFaceMeshVertex)
QESIMPLE_DEFINE_DWG_FILING(QeDbFaceRecord)
QESIMPLE_DEFINE_R12_FILING(QeDbFaceRecord)
