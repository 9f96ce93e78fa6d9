#pragma once
// Blocks as a reference kind names them (qefwkind::RecordByName), and as a
// block reference resolves the name it reads (qefwkind::ResolvedRecord).

#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockReference.h"

struct QeDbBlockNames {
  static QeDbObjectId find(QeDbDatabase* db, const QeString& name) { return qedbBlockIdFromName(name, db); }
  static QeString name(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
};

class QeDbDxfFiler;
class QeDbObject;

// A block reference's block by the name its DXF record gives (names the
// file's reader knows first).
struct QeDbReferencedBlockNames {
  static void byName(QeDbObjectId& id, QeDbObject* reference, QeDbDxfFiler* filer, const QeString& name);
  static QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
};

// The same in release 12, where a name may come before its block: the
// block is made (empty) when the name is still unknown once the file is read.
struct QeDbR12ReferencedBlockNames : QeDbReferencedBlockNames {
  static void byName(QeDbObjectId& id, QeDbObject* reference, QeDbDxfFiler* filer, const QeString& name);
};
