#pragma once
// Looking at an object without opening it, where an open for read could
// neither fail nor change anything.

#include "database/core/QeDbObjectId.h"

class QeDbObject;
class QeRxClass;

// The object an open for read of the id would answer, when it is in memory,
// not erased, no stand-in, no overrule is in force, its database is neither
// paged nor shared between threads: such an open succeeds and its close
// changes nothing. Null otherwise (the caller opens it). The object is not
// open: read it only through its implementation, and only while nothing
// changes the database.
QeDbObject* qedbResidentForRead(const QeDbObjectId& id);
// The class of the object qedbResidentForRead would answer, without the
// restore a load may have left to its first look (a class is not restored).
QeRxClass* qedbResidentClass(const QeDbObjectId& id);
