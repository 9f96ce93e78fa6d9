#pragma once
// What the core asks of the libraries above it (tables, entities, layouts).
// Each of those libraries installs its part when its classes are
// registered and takes it back when they go; a member left null gives the
// answer of a database without that library.

#include <vector>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"

class QeDbDatabase;
class QeDbObject;
class QeEntityContainer;

struct QeDbCoreServices {
  // Tables: a new layer state manager of a database (null when the class
  // is not registered).
  QeRxObjectPtr (*newLayerStateManager)(QeDbDatabase* db) = nullptr;
  // Tables: the databases of the external references a database attaches.
  void (*xrefDatabases)(QeDbDatabase* host, std::vector<QeDbDatabase*>& xrefs) = nullptr;
  // Tables: -1 when the object is no text style record, 1 for the style
  // of a shape file, else 0.
  int (*textStyleKind)(const QeDbObject* object) = nullptr;
  // Tables: the last height used of a text style record (TEXTSIZE follows
  // it), read and set; the object is a text style record.
  double (*textStylePriorSize)(const QeDbObject* style) = nullptr;
  void (*setTextStylePriorSize)(QeDbObject* style, double size) = nullptr;
  // Entities: appends an entity to a container of entities.
  void (*appendEntity)(QeEntityContainer* container, QeDbObject* entity) = nullptr;
  // Layouts: makes a layout current (which sets TILEMODE).
  void (*setCurrentLayout)(QeDbDatabase* db, const QeDbObjectId& layout) = nullptr;
  // Layouts: TILEMODE switched by making the layout of model space (on) or
  // of paper space current; false when there is no such layout.
  bool (*switchTilemode)(QeDbDatabase* db, bool on) = nullptr;
  // Layouts: fills the annotation-scale collections from the scale list
  // when they are still empty.
  void (*syncAnnotationScales)(QeDbDatabase* db) = nullptr;
};

QeDbCoreServices& qedbCoreServices();
