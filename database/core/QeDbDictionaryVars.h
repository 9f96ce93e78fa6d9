#pragma once
// Dictionary variables kept under "AcDbVariableDictionary" of the
// named-objects dictionary, and the origins of the orthographic UCSs.

#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDictionaryVar;

// The variable opened in the mode, or null. With mode 1 (write) a missing
// variable dictionary and a missing variable are created. 63 for an entry
// of the wrong class.
QeSmartPtr<QeDbDictionaryVar> getDictionaryVar(QeDbDatabase* database, const QeString& name, int mode);

// Header variable names of the origins by view kind (1 top ... 6 right);
// eQeInvalidInput outside 1 to 6.
const char16_t* qedbOrthoUcsOriginName(int viewKind, bool paperSpace);

// Origin of the model-space (respectively paper-space) orthographic UCS of a
// view kind, from the header; eQeInvalidInput outside 1 to 6.
QeGePoint3d qedbOrthoUcsOrigin(const QeDbDatabase* database, int viewKind);
QeGePoint3d qedbPaperOrthoUcsOrigin(const QeDbDatabase* database, int viewKind);

// The path of the file the database was read from (empty for a new one):
// QeDbDatabase::fileName, for a database that may be null.
QeString qedbDatabaseFileName(QeDbDatabase* database);
void qedbSetDatabaseFileName(QeDbDatabase* database, const QeString& path);
