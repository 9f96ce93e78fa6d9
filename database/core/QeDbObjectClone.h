#pragma once
// What the clone hooks of objects use of a clone operation: the id map with
// its destination, context and duplicate-record rule, and the copy filers
// the clone operation lends to the objects. The clone operation itself (its
// reference walk and id translation) belongs to the database operations.

#include <map>

#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObject.h"

class QeDbIdPair {
public:
  QeDbIdPair() = default;
  explicit QeDbIdPair(const QeDbObjectId& key) : m_key(key) {}
  QeDbIdPair(const QeDbObjectId& key, const QeDbObjectId& value, bool cloned, bool ownerXlated = false)
      : m_key(key), m_value(value), m_cloned(cloned), m_ownerXlated(ownerXlated) {}

  const QeDbObjectId& key() const { return m_key; }
  const QeDbObjectId& value() const { return m_value; }
  bool isCloned() const { return m_cloned; }
  bool isOwnerXlated() const { return m_ownerXlated; }
  void setKey(const QeDbObjectId& id) { m_key = id; }
  void setValue(const QeDbObjectId& id) { m_value = id; }
  void setCloned(bool cloned) { m_cloned = cloned; }
  void setOwnerXlated(bool xlated) { m_ownerXlated = xlated; }

private:
  QeDbObjectId m_key;
  QeDbObjectId m_value;
  bool m_cloned = false;
  bool m_ownerXlated = false;
};

// Clone contexts the hooks test.
namespace QeDbCloneContext {
inline constexpr int kBind = 3;
inline constexpr int kInsert = 4;
inline constexpr int kMove = 6;
inline constexpr int kAppend = 9;
}  // namespace QeDbCloneContext

class QeDbIdMapping {
public:
  QeDbIdMapping(QeDbDatabase* origDb, QeDbDatabase* destDb, int context = 0);
  virtual ~QeDbIdMapping() = default;

  virtual void assign(const QeDbIdPair& pair);
  // Fills the pair of its key; false when the key has none.
  virtual bool compute(QeDbIdPair& pair) const;
  QeDbDatabase* origDb() const { return m_origDb; }
  QeDbDatabase* destDb() const { return m_destDb; }
  void setDestDb(QeDbDatabase* db) { m_destDb = db; }
  int cloneContext() const { return m_context; }
  const QeDbObjectId& contextObjectId() const { return m_contextObject; }
  void setContextObjectId(const QeDbObjectId& id) { m_contextObject = id; }
  // 2 replace, 3 and 4 rename, 5 strip prefix, others keep the existing record.
  int duplicateRecordCloning() const { return m_duplicateRecordCloning; }
  void setDuplicateRecordCloning(int rule) { m_duplicateRecordCloning = rule; }

  // The filers lent to the objects (kinds 6 and 9), emptied on each call.
  virtual QeDbCopyFiler* deepCloneFiler();
  virtual QeDbCopyFiler* wblockCloneFiler();
  // Clones the objects whose references the filer recorded; nothing here.
  virtual void finishFiler(QeDbCopyFiler* filer) {}

private:
  QeDbDatabase* m_origDb;
  QeDbDatabase* m_destDb;
  int m_context;
  int m_duplicateRecordCloning = 1;
  QeDbObjectId m_contextObject;
  std::map<QeDbStub*, QeDbIdPair> m_pairs;
  QeStaticRxObject<QeDbCopyFiler> m_deepFiler{nullptr, QeDbFilerType::kDeepClone};
  QeStaticRxObject<QeDbCopyFiler> m_wblockFiler{nullptr, QeDbFilerType::kWblockClone};
};
