#pragma once
// What the layer, linetype, text style, viewport and multiline style records
// read of the header and of extension-dictionary xrecords, and the class
// set-up of these records.

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// Header variables read by the records (null ids, TEXTSIZE 0.2 without a
// database).
QeDbObjectId qedbHeaderClayer(QeDbDatabase* db);
QeDbObjectId qedbHeaderCeltype(QeDbDatabase* db);
QeDbObjectId qedbHeaderTextstyle(QeDbDatabase* db);
double qedbHeaderTextsize(QeDbDatabase* db);

// The data chain of the xrecord stored under the key in the object's
// extension dictionary; null when there is none.
QeResBufPtr qedbExtensionXrecordData(const QeDbObject* object, const QeString& key);

// Registration of the classes these files add and the creation functions
// of the core's layer, linetype, text style, viewport and font classes.
// Call after the tables' own set-up (qedbTablesInitClasses), whose plain
// creation functions these replace.
void qedbRecordsInitClasses();
void qedbRecordsInstallCreationFunctions();
void qedbRecordsUninitClasses();
