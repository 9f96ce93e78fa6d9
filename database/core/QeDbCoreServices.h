#pragma once
// What the core calls in the other folders of the database (tables,
// entities, layouts). They are one library with the core; the functions
// live beside the classes they serve.

#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"

class QeDbDatabase;
class QeDbObject;
class QeDbObjectContextCollection;
class QeEntityContainer;

namespace qedbcore {
// A new layer state manager of a database (null while its class is not
// registered).
QeRxObjectPtr newLayerStateManager(QeDbDatabase* db);
// The databases of the external references a database attaches.
void xrefDatabases(QeDbDatabase* host, std::vector<QeDbDatabase*>& xrefs);
// -1 when the object is no text style record, 1 for the style of a shape
// file, else 0.
int textStyleKind(const QeDbObject* object);
// The last height used of a text style record (TEXTSIZE follows it), read
// and set; the object is a text style record.
double textStylePriorSize(const QeDbObject* style);
void setTextStylePriorSize(QeDbObject* style, double size);
// Appends an entity to a container of entities.
void appendEntity(QeEntityContainer* container, QeDbObject* entity);
// Makes a layout current (which sets TILEMODE).
void setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& layout);
// TILEMODE switched by making the layout of model space (on) or of paper
// space current; false when there is no such layout.
bool switchTilemode(QeDbDatabase* db, bool on);
// CANNOSCALE in paper space. The annotation scale of the current layout's
// current viewport (opened for read), null when there is no viewport or it
// shows no scale; the layout's open errors pass.
QeRxObjectPtr currentViewportAnnotationScale(QeDbDatabase* db);
// Hands the scale to that viewport (opened for write); false when no
// viewport opens, and the caller keeps the scale itself.
bool setCurrentViewportAnnotationScale(QeDbDatabase* db, const QeRxObject* scale);
// Fills the annotation-scale collections from the scale list when they are
// still empty (nothing while the scale class is not registered).
void syncAnnotationScales(QeDbDatabase* db);
// The current annotation scale of a drawing that has none yet, made
// current: the scale list is ensured, then the scale the variable
// dictionary names, else "1:1", else the first scale. Null while the
// drawing is being read or when no scale can be had.
QeRxObjectPtr takeDefaultCannoscale(QeDbDatabase* db);
// Gives an annotation scale whose name the collection lacks a SCALE object
// in the scale list (made with its defaults when missing or empty) and a
// place in the collection; nothing for a scale of a name it holds.
void addToScaleList(QeDbDatabase* db, QeDbObjectContextCollection* scales, QeRxObject* scale);
}  // namespace qedbcore
