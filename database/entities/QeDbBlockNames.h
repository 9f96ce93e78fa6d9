#pragma once
// Blocks as a reference kind names them (qefwkind::RecordByName).

#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockReference.h"

struct QeDbBlockNames {
  static QeDbObjectId find(QeDbDatabase* db, const QeString& name) { return qedbBlockIdFromName(name, db); }
  static QeString name(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
};
