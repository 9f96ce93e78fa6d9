#pragma once
// The part of an object's implementation that every database object shares:
// extended data inline, and a side block for what few objects ever have
// (reactors, the extension dictionary, the graphics node, the transient
// field container, undo and transaction state beyond the usual), made on
// first set so that a loaded object carries none.

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"

class QeDbObjectReactor;
class QeDbXDataStore;
class QeGsCache;
class QeDbObject;

using QeDbObjectReactorPtr = QeSmartPtr<QeDbObjectReactor>;
using QeDbObjectIdArray = QeArray<QeDbObjectId>;
using QeDbObjectReactorArray = QeArray<QeDbObjectReactorPtr>;

// Rarely set data of an object. Implementations with rare data of their own
// derive from it and make theirs through QeDbObjectImpl::newSideData.
struct QeDbObjectSideData {
  QeDbObjectSideData() = default;
  virtual ~QeDbObjectSideData();
  QeDbObjectSideData(const QeDbObjectSideData&) = delete;
  QeDbObjectSideData& operator=(const QeDbObjectSideData&) = delete;

  // Whether every field holds its default (the block may then go).
  virtual bool isEmpty() const;

  // In-memory observers; each element holds a reference (not filed).
  QeDbObjectReactorArray transientReactors;
  // Not owned: the graphics model keeps its nodes and drops this one when
  // the drawable is erased.
  QeGsCache* gsNode = nullptr;
  // Counted; fields of an object that is not yet in a database.
  QeRxObject* transientFields = nullptr;
  // Filed, yet few objects of a large drawing have either.
  QeDbObjectIdArray persistentReactors;
  QeDbObjectId extensionDictionary;
  // An undo or transaction depth other than -1 and 0 (those live in the
  // object's flags), kNoDepth otherwise; nested undo suppressions.
  static constexpr std::int32_t kNoDepth = INT32_MIN;
  std::int32_t undoDepth = kNoDepth;
  std::int32_t transactionDepth = kNoDepth;
  std::atomic<std::int32_t> undoSuppression{0};
};

struct QeDbObjectCommonData {
  QeDbObjectCommonData();
  ~QeDbObjectCommonData();
  QeDbObjectCommonData(const QeDbObjectCommonData&) = delete;
  QeDbObjectCommonData& operator=(const QeDbObjectCommonData&) = delete;

  // Owned; null when the object has no extended data.
  QeDbXDataStore* xdata = nullptr;
  // Null until a rare field is first set.
  std::unique_ptr<QeDbObjectSideData> side;
};
