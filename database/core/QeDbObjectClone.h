#pragma once
// The clone hooks of objects use the id map and its clone filers; kept for
// the files that include this name.

#include "database/core/QeDbIdMapping.h"

class QeDbObject;
// Takes an object out of its database: its stub stays behind, erased for
// good, and the object may be added to another database (moving clones).
void qedbReleaseFromDatabase(QeDbObject* object);
