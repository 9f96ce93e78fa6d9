#pragma once
// Small helpers shared by the tables and the dictionaries.

#include <cstdint>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"


// Opens an object; null when it does not open.
QeDbObjectPtr qedbTablesOpen(const QeDbObjectId& id, int mode = QeDb::kForRead, bool openErased = false);

template <class T>
QeSmartPtr<T> qedbTablesOpenAs(const QeDbObjectId& id, int mode = QeDb::kForRead, bool openErased = false) {
  return QeSmartPtr<T>::cast(qedbTablesOpen(id, mode, openErased).get());
}

// The header variable VISRETAIN of a database (set when there is none).
bool qedbVisRetain(const QeDbDatabase* db);

// The host's SAVEROUNDTRIP setting, as the drawing's host services keep it
// (on without a host).
bool qedbSaveRoundTrip(const QeDbDatabase* db);

// Host text of a message number with its arguments.
QeString qedbTablesMessage(const QeDbDatabase* db, int code);

// The generated name of audits: message 484, "_" and the id text.
QeString qedbAuditGeneratedName(const QeDbDatabase* db, const QeDbObjectId& id);

// Whether the id is a stub whose object lives in another place (redirected).
bool qedbIsRedirected(const QeDbObjectId& id);

class QeResBuf;
using QeResBufPtr = QeSmartPtr<QeResBuf>;

// The data chain of an object's "ACAD_XREC_ROUNDTRIP" xrecord in its
// extension dictionary; null when the object has none.
QeResBufPtr qedbReadRoundTrip(QeDbObject* object);
// Stores the chain (the xrecord made with its extension dictionary when
// missing); a null chain erases the xrecord and removes its entry.
void qedbWriteRoundTrip(QeDbObject* object, QeResBuf* chain);
// Puts the items after the object's chain (as its chain when it has none).
void qedbAppendRoundTrip(QeDbObject* object, QeResBuf* items);
