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
// 5 "Invalid input" outside 1 to 6.
const char16_t* qedbOrthoUcsOriginName(int viewKind, bool paperSpace);
