#pragma once
// Dimension styles as a reference kind names them (qefwkind::RecordByName).

#include "database/dimensions/QeDbDimension.h"

struct QeDbDimStyleNames {
  static QeDbObjectId find(QeDbDatabase* db, const QeString& name) { return dimStyleIdFromName(name, db); }
  static QeString name(const QeDbObjectId& id) { return qedimStyleName(id); }
};
