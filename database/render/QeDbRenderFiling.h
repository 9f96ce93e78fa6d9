#pragma once
// What the rendering objects' filing shares: the implementation of an
// object and the reading of a DXF record in its list's order.

#include "database/core/QeDbObject.h"
#include "database/core/QeObjectWithImpl.h"

struct QeDbFieldStepList;

namespace qedbrender {

template <class Impl>
Impl* implOf(const QeDbObject* o) {
  return static_cast<Impl*>(o->impl());
}

}  // namespace qedbrender

// The marker older saves leave in the "ACAD" extended data of render
// objects: 1000 "AcDbSavedByObjectVersion" and 1070 0, appended for a save
// and taken out (with its 1070 when there is one) after a load.
void qedbAppendSavedByMarker(QeDbObject* object);
void qedbDropSavedByMarker(QeDbObject* object);
