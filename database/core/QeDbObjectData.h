#pragma once
// The part of an object's implementation that every database object shares:
// reactor lists, extended data, the graphics node and the transient field
// container of an object not yet in a database. Kept apart so that the base
// implementation stays small to read.

#include "database/core/QeDbObjectId.h"
#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"

class QeDbObjectReactor;
class QeDbXDataStore;
class QeGsNode;
class QeDbObject;

using QeDbObjectReactorPtr = QeSmartPtr<QeDbObjectReactor>;
using QeDbObjectIdArray = QeArray<QeDbObjectId>;
using QeDbObjectReactorArray = QeArray<QeDbObjectReactorPtr>;

struct QeDbObjectCommonData {
  QeDbObjectCommonData();
  ~QeDbObjectCommonData();
  QeDbObjectCommonData(const QeDbObjectCommonData&) = delete;
  QeDbObjectCommonData& operator=(const QeDbObjectCommonData&) = delete;

  // Ids of the objects that hear this object's notifications (filed).
  QeDbObjectIdArray persistentReactors;
  // In-memory observers; each element holds a reference (not filed).
  QeDbObjectReactorArray transientReactors;
  // Owned; null when the object has no extended data.
  QeDbXDataStore* xdata = nullptr;
  // Not owned: the graphics model keeps its nodes and drops this one when
  // the drawable is erased.
  QeGsNode* gsNode = nullptr;
  // Counted; fields of an object that is not yet in a database.
  QeRxObject* transientFields = nullptr;
};

