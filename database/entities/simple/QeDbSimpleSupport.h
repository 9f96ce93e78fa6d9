#pragma once
// What the simple entities share: release-12 groups that give points one
// coordinate at a time (with an elevation and a normal), the extents body
// of entities without extents, and their class start-up.

#include <cstdint>
#include <vector>

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "kernel/QeError.h"
#include "kernel/QeOpaqueId.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbDatabase;
class QeGiCommonDraw;

namespace qedbsimple {

// The normal read when one came (not the zero vector), made sound; false
// when none came.
bool r12Normal(const QeDbFieldWalk& walk, QeDbDxfFiler* filer, const QeDbObject* object, QeGeVector3d& normal);
// The elevation when it counts (|38| > 1e-10), else false.
bool r12Elevation(const QeDbFieldWalk& walk, double& elevation);
inline bool r12ZGiven(const QeDbFieldWalk& walk, int point) { return (walk.loose.zGiven >> point) & 1u; }
void resetR12Walk(QeDbFieldWalk& walk);

// The common groups of an entity: DXF and release-12 readers of the lists.
void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code);
void otherR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code);

// A class's point array, and its point I as a member of the release-12 read.
using PointsOf = QeGePoint3d* (*)(QeDbObject* object);
template <PointsOf P, int I>
constexpr auto pointRef() {
  return qefw::ref([](const QeDbObject* o, int) { return P(const_cast<QeDbObject*>(o)) + I; });
}

// The start of a release-12 read of one point: at the origin, the walk empty.
template <PointsOf P>
void r12StartIn(QeDbObject* object, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
  *P(object) = QeGePoint3d();
  resetR12Walk(walk);
}
template <PointsOf P>
inline constexpr QeDbFieldHook kR12Start{nullptr, nullptr, &r12StartIn<P>};

// Its end: a normal that came, made sound, and the elevation for a z that
// did not.
using VectorOf = QeGeVector3d* (*)(QeDbObject* object);
bool r12Normal(const QeDbFieldWalk& walk, QeDbDxfFiler* filer, const QeDbObject* object, QeGeVector3d& normal);
bool r12Elevation(const QeDbFieldWalk& walk, double& elevation);
template <PointsOf P, VectorOf N>
void r12FinishIn(QeDbObject* object, QeDbDxfFiler* filer, int, QeDbFieldWalk& walk) {
  r12Normal(walk, filer, object, *N(object));
  double elevation = 0.0;
  if (r12Elevation(walk, elevation) && !r12ZGiven(walk, 0)) P(object)->z = elevation;
}
template <PointsOf P, VectorOf N>
inline constexpr QeDbFieldHook kR12Finish{nullptr, nullptr, &r12FinishIn<P, N>};

// The steps that read point i of the array P one coordinate at a time,
// and the elevation and normal groups.
#define QESIMPLE_R12_POINT(P, i) \
  qefw::value<qefwkind::LoosePoint<i>>("point " #i, 10 + (i), qedbsimple::pointRef<P, i>())
#define QESIMPLE_R12_ELEVATION qefw::gathered<qefwkind::LooseElevation>("elevation", 38)
#define QESIMPLE_R12_NORMAL qefw::gathered<qefwkind::LooseNormal>("normal", 210)
// The same as entries of a description, in release 12 only.
#define QESIMPLE_R12_ONLY(step) qefw::only(kQeDbFieldR12, step)
#define QESIMPLE_R12_ONLY_POINT(P, i) QESIMPLE_R12_ONLY(QESIMPLE_R12_POINT(P, i))
#define QESIMPLE_R12_ONLY_ELEVATION_NORMAL \
  QESIMPLE_R12_ONLY(QESIMPLE_R12_ELEVATION), QESIMPLE_R12_ONLY(QESIMPLE_R12_NORMAL)

// The release-12 body of a mesh vertex: its position (read one coordinate
// at a time, the elevation standing for a missing z; written 2D before
// version 12) and its flags.
using FlagsOf = std::uint8_t* (*)(QeDbObject* object);
void finishMeshVertexR12(const QeDbFieldWalk& walk, QeGePoint3d& position);
void writeMeshVertexR12(QeDbDxfFiler* filer, const QeGePoint3d& position, std::uint8_t flags);
template <PointsOf P, FlagsOf F>
const QeDbFieldStepList& meshVertexR12List() {
  static const QeDbFieldHook finish{
      nullptr, nullptr,
      [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) { finishMeshVertexR12(w, *P(o)); },
      [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
        auto* object = const_cast<QeDbObject*>(o);
        writeMeshVertexR12(f, *P(object), *F(object));
      }};
  static const QeDbFieldStep steps[] = {
      qefw::start("zero position", kR12Start<P>),
      QESIMPLE_R12_POINT(P, 0),
      QESIMPLE_R12_ELEVATION,
      qefw::value("flags", QeDbFieldType::kUInt8, QeDwgKind::kNone, 70,
                  qefw::ref([](const QeDbObject* o, int) { return F(const_cast<QeDbObject*>(o)); }),
                  QeDbFieldWhen::kNever),
      qefw::finish("elevation", finish),
  };
  static const QeDbFieldStepList list{"VERTEX", steps, otherR12Group, true};
  return list;
}

// Meshes mark their faces (type 1), edges (2) and vertices (3) as 4 x index +
// type, the index from 1. `count` answers how many of a type the mesh has
// (eQeWrongSubentityType for another type). The marker of a path:
// eQeInvalidInput for an index outside 1..count. The path of a marker:
// eQeInvalidInput for markers of 4 or below, divisible by 4 or past the count.
using MeshCount = int (*)(const QeDbEntity* mesh, std::int32_t type, std::int32_t& count);
int meshMarkerOfPath(const QeDbEntity* mesh, MeshCount count, const QeDbFullSubentPath& path,
                     std::vector<std::int32_t>& markers);
int meshPathOfMarker(const QeDbEntity* mesh, MeshCount count, int type, std::int32_t marker,
                     std::vector<QeDbFullSubentPath>& paths);
// The count of a mesh class that answers `subentCount`.
template <class Mesh>
int meshCountOf(const QeDbEntity* mesh, std::int32_t type, std::int32_t& count) {
  return static_cast<const Mesh*>(mesh)->subentCount(type, count);
}

bool isDefaultNormal(const QeGeVector3d& normal);
bool isZero(const QeGeVector3d& vector);


// The "Continuous" linetype of the database (null when it has none).
QeOpaqueId continuousLinetype(QeDbDatabase* db);

// The database an entity draws with: its own, else the draw context's.
QeDbDatabase* drawingDatabase(const QeDbObject* object, const QeGiCommonDraw* draw);

}  // namespace qedbsimple

// The filing around a vertex-like class's field lists (dwgFieldList,
// dxfR12FieldList) where its DXF form is its own: the open check, the
// entity's own part, then the list. A class described whole hangs its
// description on its row instead.
#define QESIMPLE_DEFINE_DWG_FILING(Class)                \
  void Class::readDwgFields(QeDbDwgFiler* filer) {       \
    checkOpenForWrite();                                 \
    QeDbEntity::readDwgFields(filer);                    \
    qedbFieldsReadDwg(dwgFieldList(), this, filer);      \
  }                                                      \
  void Class::writeDwgFields(QeDbDwgFiler* filer) const { \
    checkOpenForRead();                                  \
    QeDbEntity::writeDwgFields(filer);                   \
    qedbFieldsWriteDwg(dwgFieldList(), this, filer);     \
  }
#define QESIMPLE_DEFINE_R12_FILING(Class)                     \
  int Class::readDxfR12Fields(QeDbDxfFiler* filer) {          \
    checkOpenForWrite();                                      \
    qedbFieldsReadDxf(dxfR12FieldList(), this, filer);        \
    return 0;                                                 \
  }                                                           \
  void Class::writeDxfR12Fields(QeDbDxfFiler* filer) const {  \
    checkOpenForRead();                                       \
    QeDbEntity::writeDxfR12Fields(filer);                     \
    qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);       \
  }

// Rays, construction lines, points, traces, solids, faces, shapes and the
// block markers (class start-up of the folder).
void qedbSimpleInitClasses();
void qedbSimpleUninitClasses();
