#pragma once
// The items of an object's "ACAD" extended data as a list, and the chain
// that stores such a list back: where older files keep newer data.

#include <vector>

#include "database/core/QeResBuf.h"

class QeDbObject;

using QeDbAcadItems = std::vector<QeResBufPtr>;

// The items after the application's 1001 item (none without a chain).
QeDbAcadItems qedbAcadItems(const QeResBufPtr& chain);
// A 1001 "ACAD" item followed by the items, relinked in their order.
QeResBufPtr qedbAcadChain(const QeDbAcadItems& items);
// The "ACAD" list as the last restore of an entity's round-trip runs on
// this thread left it (null when the entity has none), when that restore
// was of the object; false otherwise. Either way the list is let go.
bool qedbTakeRestoredAcad(const QeDbObject* object, QeResBufPtr& chain);
