#pragma once
// Services of the entity base shared by its source files: record names,
// named colours, plot style names, material mappers, the current defaults
// of a database, graphics extents.

#include <cstdint>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDxfFiler;

namespace qedbentity {

// The id an accessor answers, or null when it raises (missing tables).
template <class F>
QeDbObjectId safeId(F f) {
  try {
    return f();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// The name of a symbol table record (or named object) by id; empty when it
// does not open.
QeString recordName(const QeDbObjectId& id);
// Layer names beginning with "*" are hidden.
inline bool isHiddenName(const QeString& name) { return name.length() > 0 && name[0] == u'*'; }
// A record of a symbol table by name; null when absent or the table is missing.
QeDbObjectId tableRecord(const QeDbObjectId& tableId, const QeString& name);
// The same for a name read from a file: the reader's answer for the same
// spelling when it has one.
QeDbObjectId tableRecord(QeDbDxfFiler* filer, const QeDbObjectId& tableId, const QeString& name);

}  // namespace qedbentity

// Named colours: the colour object's colour (false when the object is not a
// colour object), and the colour object of a named colour in the database's
// colour dictionary under "book$name" ("UNNAMED" for no book).
bool qedbColorOfColorObject(const QeDbObject* object, QeCmColor& color);
QeDbObjectId qedbFindOrCreateNamedColor(QeDbDatabase* db, const QeCmColor& color);
// Binds the entity's colour to the colour object under "book$name": the id is
// kept when that object's packed colour is the entity's, else cleared; a
// missing object is made only for a true colour. A key without "$" changes
// nothing.
void qedbBindNamedColorByKey(QeDbEntity* entity, const QeString& key);

// Plot styles: whether the database uses colour-dependent plot styles
// (PSTYLEMODE 1); the entry of a name in the plot style name dictionary
// (created with "Normal" when missing; `create` adds a placeholder entry);
// the name of an entry.
bool qedbPlotStylesByColor(QeDbDatabase* db);
QeDbObjectId qedbPlotStyleNameEntry(QeDbDatabase* db, const QeString& name, bool create);
QeString qedbPlotStyleNameOf(QeDbDatabase* db, const QeDbObjectId& id);
// "Color_%d" for a colour index (plot style name of colour-dependent mode).
QeString qedbColorPlotStyleName(int colorIndex);

// Material mappers: the cached mapper (refreshed from extended data), and
// the store of a mapper into the entity's extended data.
const QeGiMapper* qedbEntityMaterialMapper(const QeDbEntity* entity);
void qedbStoreMaterialMapper(QeDbEntity* entity, const QeGiMapper* mapper);

// A reference, with the entity's common properties, to a new anonymous
// block "*X" holding the pieces (none makes an empty block).
QeDbObjectPtr qedbAnonymousBlockReference(QeDbEntity* entity, const std::vector<QeDbEntityPtr>& pieces);

// The annotative marker in the object's extended data under the application.
void qedbMarkAnnotative(QeDbObject* object, const QeString& appName);
// The block table record reached first walking up the owners (the id reached
// when an owner does not open; null for no owner).
QeDbObjectId qedbOwnerBlockRecordId(const QeDbObject* entity);

// The current entity defaults of a database (header variables).
struct QeDbEntityDefaults {
  QeDbObjectId layer;
  QeDbObjectId linetype;
  QeDbObjectId material;
  QeCmColor color;
  double linetypeScale = 1.0;
  std::int16_t lineWeight = -1;
  std::uint8_t plotStyleType = 0;
  QeDbObjectId plotStyleId;
  int shadow = 0;
};
QeDbEntityDefaults qedbCurrentEntityDefaults(QeDbDatabase* db);

// Graphics: saving the entity's graphics in proxy format (false when it has
// none), and extents from the stored graphics (eQeNullExtents when there are
// none). The graphics stored with the entity (false without).
bool qedbSaveEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version);
// The stored graphics, else the entity drawn into a graphics saver.
bool qedbSaveOrDrawEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version);
int qedbExtentsFromGraphics(const QeDbEntity* entity, QeGeExtents3d& extents);
// Extents by drawing the entity into the fast extents calculator;
// eQeNullExtents "Null extents" when nothing was drawn.
int qedbEntityExtentsByDrawing(const QeDbEntity* entity, QeGeExtents3d& extents);
// The entity drawn into a graphics saver for a file version (PROXYGRAPHICS
// 0: its name and extents box); answers the extents' failure code.
int qedbDrawEntityGraphics(const QeDbEntity* entity, QeBinaryData& out, int version);
// The entity's class name and the box of its extents, drawn in place of its
// graphics; the extents error when it has none.
int qedbDrawProxyBoundingBox(const QeDbEntity* entity, QeGiWorldDraw* worldDraw);

// Annotative: the entity carries annotation context data with scales and
// the annotative marker.
bool qedbEntityIsAnnotative(const QeDbEntity* entity);

// The box of the eight corners of a box under a matrix.
inline QeGeExtents3d qedbTransformedBox(const QeGeExtents3d& box, const QeGeMatrix3d& m) {
  QeGeExtents3d out = box;
  return out.transformBy(m);
}

// Validates a vector as a normal: zero-length or non-finite vectors give
// (0,0,1); lengths off 1 by more than the tolerance are normalised.
class QeAuditInfo;
// Reports go to the audit information when given, else to the host; only
// when an object to report for is given.
[[nodiscard]] QeGeVector3d qedbNormalizeSafe(const QeGeVector3d& v, QeAuditInfo* audit = nullptr, QeDbObject* reportTo = nullptr);

// Whether the restore of an entity just read (of a class whose own restore
// adds nothing to its base's, and with no extension dictionary) can neither
// fail nor warn: the runs of its "ACAD" list each hold a value of their
// marker's type, and none asks for what is not foreseen here (a named
// colour to bind, bounds, text that only a code page reads). Opens the
// colour object the restore opens, so that what reading it says comes
// where the restore says it.
bool qedbEntityRestoreIsQuiet(QeDbObject* object, int version);
