#pragma once
// What the layer, linetype, text style, viewport and multiline style records
// need from outside their own data: header variables that the database does
// not hold yet and the data of extension-dictionary xrecords, both through
// hooks that the areas owning them install. Also the class set-up of these
// records.

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// Header variables read by the records. Every hook is optional: without
// one the variable reads as null (ids) or as its default.
struct QeDbRecordsHeaderHooks {
  QeDbObjectId (*clayer)(QeDbDatabase* db) = nullptr;
  void (*setClayer)(QeDbDatabase* db, const QeDbObjectId& id) = nullptr;
  QeDbObjectId (*celtype)(QeDbDatabase* db) = nullptr;
  QeDbObjectId (*textstyle)(QeDbDatabase* db) = nullptr;
  // TEXTSIZE; 0.2 without a hook.
  double (*textsize)(QeDbDatabase* db) = nullptr;
};
void qedbSetRecordsHeaderHooks(const QeDbRecordsHeaderHooks& hooks);
const QeDbRecordsHeaderHooks& qedbRecordsHeaderHooks();

QeDbObjectId qedbHeaderClayer(QeDbDatabase* db);
QeDbObjectId qedbHeaderCeltype(QeDbDatabase* db);
QeDbObjectId qedbHeaderTextstyle(QeDbDatabase* db);
double qedbHeaderTextsize(QeDbDatabase* db);

// The data chain of the xrecord stored under the key in the object's
// extension dictionary; null when there is none. The reader may be
// replaced; null puts the xrecord reader back.
using QeDbXrecordDataHook = QeResBufPtr (*)(const QeDbObject* object, const QeString& key);
void qedbSetXrecordDataHook(QeDbXrecordDataHook hook);
QeDbXrecordDataHook qedbXrecordDataHook();
QeResBufPtr qedbExtensionXrecordData(const QeDbObject* object, const QeString& key);

// Registration of the classes these files add and the creation functions
// of the core's layer, linetype, text style, viewport and font classes.
// Call after the tables' own set-up (qedbTablesInitClasses), whose plain
// creation functions these replace.
void qedbRecordsInitClasses();
void qedbRecordsInstallCreationFunctions();
void qedbRecordsUninitClasses();
