/*
 * Helpers shared by the simple entities: release 12 reading that gathers loose coordinates in the
 * walk and settles them at the end, number markers for parts of meshes, and lookups of a linetype
 * and a drawing database. The gathered state must be reset at the start of each object, or one
 * object's elevation and normal would reach the next.
 */
#include "database/entities/simple/QeDbSimpleSupport.h"

#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeDbText.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiContext.h"

namespace qedbsimple {

void resetR12Walk(QeDbFieldWalk& walk) { walk.loose = QeDbFieldLooseCoordinates(); }

bool r12Normal(const QeDbFieldWalk& walk, QeDbDxfFiler* filer, const QeDbObject* object, QeGeVector3d& normal) {
  QeGeVector3d read(walk.loose.normal[0], walk.loose.normal[1], walk.loose.normal[2]);
  // The zero vector means that no normal came; the caller's value is then left untouched.
  if (isZero(read)) return false;
  qedbNormalizeInPlace(read, filer->auditInfo(), object);
  normal = read;
  return true;
}

bool r12Elevation(const QeDbFieldWalk& walk, double& elevation) {
  // Written as a negated comparison so that NaN is turned away too.
  if (!(std::fabs(walk.loose.elevation) > 1e-10)) return false;
  elevation = walk.loose.elevation;
  return true;
}

void finishMeshVertexR12(const QeDbFieldWalk& walk, QeGePoint3d& position) {
  double elevation = 0.0;
  // A z that was read wins over the elevation, even when it is 0.
  if (r12Elevation(walk, elevation) && !r12ZGiven(walk, 0)) position.z = elevation;
}

void writeMeshVertexR12(QeDbDxfFiler* filer, const QeGePoint3d& position, std::uint8_t flags) {
  if (filer->dwgVersion() < QeDbVersion::kAC1005)
    filer->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d(position.x, position.y));
  else
    filer->wrPoint3d(qedxfcode::kFirstPoint, position);
  // Always: the vertices start at 64 or 192, so flags left out at 0 would
  // read back as those.
  filer->wrInt16(qedxfcode::kFlags, flags);
}

// Packs index and type into one number: vertex 5 (type 3) becomes 4 × 5 + 3 = 23. An unknown type
// is left for count to refuse.
int meshMarkerOfPath(const QeDbEntity* mesh, MeshCount count, const QeDbFullSubentPath& path,
                     std::vector<std::int32_t>& markers) {
  std::int32_t n = 0;
  if (const int rc = count(mesh, path.subentType, n)) return rc;
  if (path.subentIndex < 1 || path.subentIndex > n) return eQeInvalidInput;
  markers.push_back(4 * path.subentIndex + path.subentType);
  return 0;
}

int meshPathOfMarker(const QeDbEntity* mesh, MeshCount count, int type, std::int32_t marker,
                     std::vector<QeDbFullSubentPath>& paths) {
  // The smallest valid marker is 5, face 1; a multiple of 4 would carry type 0.
  if (marker <= 4 || marker % 4 == 0) return eQeInvalidInput;
  // Asking for edges (2) with marker 23 leaves 21, which 4 does not divide, so the type is wrong.
  if (type < 1 || type > 3 || (marker - type) % 4 != 0) return eQeWrongSubentityType;
  std::int32_t n = 0;
  if (const int rc = count(mesh, type, n)) return rc;
  // The tests above already keep the index at 1 or more, so only the upper end is checked.
  const std::int32_t index = (marker - type) / 4;
  if (index > n) return eQeInvalidInput;
  QeDbFullSubentPath path;
  path.objectIds.push_back(mesh->objectId());
  path.subentType = type;
  path.subentIndex = index;
  paths.push_back(path);
  return 0;
}

// Compared exactly, so a normal that is off by rounding counts as not default.
bool isDefaultNormal(const QeGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }
bool isZero(const QeGeVector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

void otherR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(object), filer, code);
}

QeOpaqueId continuousLinetype(QeDbDatabase* db) {
  const QeDbObjectId id = qedbentity::safeId([&] { return db->continuousLinetypeId(); });
  return QeOpaqueId(id.stub());
}

// Null when neither the object nor the draw context has a database; draw itself may be null.
QeDbDatabase* drawingDatabase(const QeDbObject* object, const QeGiCommonDraw* draw) {
  if (QeDbDatabase* db = object->database()) return db;
  QeGiContext* context = draw ? draw->context() : nullptr;
  return context ? context->database() : nullptr;
}

}  // namespace qedbsimple
