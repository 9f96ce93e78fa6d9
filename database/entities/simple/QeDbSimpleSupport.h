#pragma once
// What the simple entities share: release-12 groups that give points one
// coordinate at a time (with an elevation and a normal), the extents body
// of entities without extents, and their class start-up.

#include <cstdint>

#include "database/core/QeDbFieldWalk.h"
#include "kernel/QeError.h"
#include "kernel/QeOpaqueId.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeDbDatabase;
class QeGiCommonDraw;

namespace qedbsimple {

// Result codes the kernel's list does not name yet (their texts are in the
// result messages).
inline constexpr QeResult kVertexAfterFace = 71;        // "Polyface Mesh vertex after face"
inline constexpr QeResult kNonCoplanarGeometry = 146;   // "Non coplanar geometry"
inline constexpr QeResult kWrongSubentityType = 189;    // "Wrong subentity type"
inline constexpr QeResult kInvalidMlineStyle = 168;     // "MLineStyle is invalid"

// Walk scratch of a release-12 read: real[0] the elevation (38), real[1..3]
// the normal's components (210, 220, 230), integer[0] bit i set when the z
// of point i came (30 + i).
void readR12Coordinate(QeDbDxfFiler* filer, int code, QeDbFieldWalk& walk, QeGePoint3d* points, int count);
// The normal read when one came (not the zero vector), made sound; false
// when none came.
bool r12Normal(const QeDbFieldWalk& walk, QeDbDxfFiler* filer, const QeDbObject* object, QeGeVector3d& normal);
// The elevation when it counts (|38| > 1e-10), else false.
bool r12Elevation(const QeDbFieldWalk& walk, double& elevation);
inline bool r12ZGiven(const QeDbFieldWalk& walk, int point) { return (walk.integer[0] >> point) & 1; }
void resetR12Walk(QeDbFieldWalk& walk);

// Hooks over a class's point array.
using PointsOf = QeGePoint3d* (*)(QeDbObject* object);
template <PointsOf P, int N>
void r12CoordinateIn(QeDbObject* object, QeDbDxfFiler* filer, int code, QeDbFieldWalk& walk) {
  readR12Coordinate(filer, code, walk, P(object), N);
}
template <PointsOf P, int N>
inline constexpr QeDbFieldHook kR12Coordinates{nullptr, nullptr, &r12CoordinateIn<P, N>};

// The steps that claim the coordinates of point i, and the elevation and
// normal groups.
#define QESIMPLE_R12_POINT(h, i) \
  qefw::hook("x " #i, h, 10 + (i)), qefw::hook("y " #i, h, 20 + (i)), qefw::hook("z " #i, h, 30 + (i))
#define QESIMPLE_R12_ELEVATION_NORMAL(h)                                                     \
  qefw::hook("elevation", h, 38), qefw::hook("normal x", h, 210), qefw::hook("normal y", h, 220), \
      qefw::hook("normal z", h, 230)

bool isDefaultNormal(const QeGeVector3d& normal);
bool isZero(const QeGeVector3d& vector);

// The common groups of an entity: DXF and release-12 readers of the lists.
void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code);
void otherR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code);

// The "Continuous" linetype of the database (null when it has none).
QeOpaqueId continuousLinetype(QeDbDatabase* db);

// The database an entity draws with: its own, else the draw context's.
QeDbDatabase* drawingDatabase(const QeDbObject* object, const QeGiCommonDraw* draw);

}  // namespace qedbsimple

// The filing around a class's field lists (dwgFieldList, dxfFieldList,
// dxfR12FieldList): the open check, the entity's own part, then the list.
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
#define QESIMPLE_DEFINE_DXF_FILING(Class)                     \
  int Class::readDxfFields(QeDbDxfFiler* filer) {             \
    checkOpenForWrite();                                      \
    if (int rc = QeDbEntity::readDxfFields(filer)) return rc; \
    qedbFieldsReadDxf(dxfFieldList(), this, filer);           \
    return 0;                                                 \
  }                                                           \
  void Class::writeDxfFields(QeDbDxfFiler* filer) const {     \
    checkOpenForRead();                                       \
    QeDbEntity::writeDxfFields(filer);                        \
    qedbFieldsWriteDxf(dxfFieldList(), this, filer);          \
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
#define QESIMPLE_DEFINE_FILING(Class) \
  QESIMPLE_DEFINE_DWG_FILING(Class)   \
  QESIMPLE_DEFINE_DXF_FILING(Class)   \
  QESIMPLE_DEFINE_R12_FILING(Class)

// Rays, construction lines, points, traces, solids, faces, shapes and the
// block markers (class start-up of the folder).
void qedbSimpleInitClasses();
void qedbSimpleUninitClasses();
