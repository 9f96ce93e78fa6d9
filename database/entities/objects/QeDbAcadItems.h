#pragma once
// The items of an object's "ACAD" extended data as a list, and the chain
// that stores such a list back: where older files keep newer data.

#include <vector>

#include "database/core/QeResBuf.h"

using QeDbAcadItems = std::vector<QeResBufPtr>;

// The items after the application's 1001 item (none without a chain).
QeDbAcadItems qedbAcadItems(const QeResBufPtr& chain);
// A 1001 "ACAD" item followed by the items, relinked in their order.
QeResBufPtr qedbAcadChain(const QeDbAcadItems& items);
