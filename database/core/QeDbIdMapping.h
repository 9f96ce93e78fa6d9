#pragma once
// The id map of clone operations, its iterator, the clone and translation
// filers, and the clone drivers (deep clone inside one database, wblock clone
// into another).
//
// A map records, for every object a clone operation touches, which object of
// the destination stands for it: pairs {source id, clone id, cloned,
// owner translated}, listed in the order their keys were first assigned. The
// pairs are kept by the map itself (not on the source stubs), so two maps may
// run over the same objects and the stubs stay clean whatever happens.
//
// QeDbIdMapping can live on the stack (uncounted); QeDbIdMapping::createObject
// and the run-time class build the counted QeDbIdMappingImpl.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectData.h"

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

// Clone contexts (QeDbIdMapping::deepCloneContext).
namespace QeDbCloneContext {
// Explode of a block reference into a block.
inline constexpr int kExplode = 1;
inline constexpr int kBind = 3;
inline constexpr int kInsert = 4;
inline constexpr int kMove = 6;
// A new map's context: plain deep clone of objects.
inline constexpr int kDeepClone = 8;
inline constexpr int kAppend = 9;
// Set by the wblock driver in place of kDeepClone.
inline constexpr int kWblock = 11;
}  // namespace QeDbCloneContext

// Duplicate-record handling (QeDbIdMapping::duplicateRecordCloning).
namespace QeDbDuplicateRecord {
inline constexpr int kKeep = 1;
inline constexpr int kReplace = 2;
inline constexpr int kRename = 3;
inline constexpr int kMangleName = 4;
inline constexpr int kStripPrefix = 5;
}  // namespace QeDbDuplicateRecord

class QeDbIdMapping;
class QeDbDeepCloneFiler;

class QeDbIdMappingIter : public QeRxObject {
public:
  QE_RX_DECLARE_MEMBERS(QeDbIdMappingIter);
  virtual void start() = 0;
  // Fills the current pair; false (key null) when there is none.
  virtual bool getMap(QeDbIdPair& pair) = 0;
  // Raises eQeOutOfRange when the iteration is done.
  virtual void next() = 0;
  virtual bool done() = 0;
};
using QeDbIdMappingIterPtr = QeSmartPtr<QeDbIdMappingIter>;

class QeDbIdMapping : public QeRxObject {
public:
  QE_RX_DECLARE_MEMBERS(QeDbIdMapping);
  explicit QeDbIdMapping(QeDbDatabase* origDb = nullptr, QeDbDatabase* destDb = nullptr,
                         int context = QeDbCloneContext::kDeepClone);
  ~QeDbIdMapping() override;
  QeDbIdMapping(const QeDbIdMapping&) = delete;
  QeDbIdMapping& operator=(const QeDbIdMapping&) = delete;

  // The stack form is not counted; the counted form is QeDbIdMappingImpl.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  // A new counted map (context 8, duplicate handling 1, no databases).
  static QeSmartPtr<QeDbIdMapping> createObject();

  // Records or replaces the pair of its key; a null key raises eQeNullObjectId.
  virtual void assign(const QeDbIdPair& pair);
  // Fills value and flags of the pair of its key; false when the key has
  // none (or is null).
  virtual bool compute(QeDbIdPair& pair) const;
  // Removes the pair of the key; false when there was none.
  virtual bool del(const QeDbIdPair& pair);
  // A started iterator over the live pairs in first-assignment order. It
  // must not outlive the map.
  virtual QeDbIdMappingIterPtr makeIterator() const;
  // The destination, or the source database when none is set.
  virtual QeDbDatabase* destDb() const;
  virtual void setDestDb(QeDbDatabase* db);
  virtual QeDbDatabase* origDb() const;
  // The block record of the external reference being bound or inserted.
  virtual QeDbObjectId contextObjectId() const;
  virtual int deepCloneContext() const;
  virtual int duplicateRecordCloning() const;

  int cloneContext() const { return deepCloneContext(); }
  int duplicateHandling() const { return duplicateRecordCloning(); }

  // Written by the clone drivers, the binding code and the undo replay.
  void setOrigDb(QeDbDatabase* db) { m_origDb = db; }
  void setDeepCloneContext(int context) { m_context = context; }
  // 2 replace, 3 and 4 rename, 5 strip prefix, others keep the existing
  // record. Layers set and restore it around their own clone step.
  void setDuplicateRecordCloning(int rule) { m_duplicateRecordCloning = rule; }
  void setContextObjectId(const QeDbObjectId& id) { m_contextObject = id; }
  // Whether the source block table itself was cloned.
  bool isSourceBlockTableCloned() const { return m_sourceBlockTableCloned; }
  void setSourceBlockTableCloned(bool cloned) { m_sourceBlockTableCloned = cloned; }
  // Set by a driver whose destination keeps overlays out: each overlay
  // record maps to the destination's one placeholder block.
  bool carriesOverlays() const { return m_carriesOverlays; }
  void setCarriesOverlays(bool carries) { m_carriesOverlays = carries; }
  // The destination as set, without falling back to the source.
  QeDbDatabase* destDbAsSet() const { return m_destDb; }
  // Whether a driver opened the operation (events, transaction) and no
  // translation or failure closed it yet.
  bool isOperationOpen() const { return m_operationOpen; }
  void setOperationOpen(bool open) { m_operationOpen = open; }

  // Number of live pairs.
  int pairCount() const { return m_live; }
  // Number of keys ever listed (deleted pairs included).
  int listedCount() const { return static_cast<int>(m_order.size()); }

  // The filers lent to the objects' clone hooks (kinds 6 and 9): a new one
  // for every object cloned, over this map.
  virtual QeSmartPtr<QeDbDeepCloneFiler> deepCloneFiler();
  virtual QeSmartPtr<QeDbDeepCloneFiler> wblockCloneFiler();
  // The final step of a clone filer: clones the objects whose references
  // the filer queued while the source was written.
  virtual void finishFiler(QeDbDeepCloneFiler* filer);

  // For the iterator: the listed key at a position, and its pair.
  QeDbStub* listedKey(std::size_t index) const { return index < m_order.size() ? m_order[index] : nullptr; }

private:
  struct Entry {
    QeDbObjectId value;
    bool cloned = false;
    bool ownerXlated = false;
    bool live = false;
  };

  QeDbDatabase* m_origDb;
  QeDbDatabase* m_destDb;
  int m_context;
  int m_duplicateRecordCloning = QeDbDuplicateRecord::kKeep;
  bool m_sourceBlockTableCloned = false;
  bool m_carriesOverlays = false;
  bool m_operationOpen = false;
  int m_live = 0;
  QeDbObjectId m_contextObject;
  std::unordered_map<QeDbStub*, Entry> m_pairs;
  std::vector<QeDbStub*> m_order;
};
using QeDbIdMappingPtr = QeSmartPtr<QeDbIdMapping>;

// The general implementation as the run-time class creates it (counted).
class QeDbIdMappingImpl : public QeDbIdMapping {
public:
  QE_RX_DECLARE_MEMBERS(QeDbIdMappingImpl);
  QeDbIdMappingImpl() = default;
};

class QeDbIdMappingIterImpl : public QeDbIdMappingIter {
public:
  QE_RX_DECLARE_MEMBERS(QeDbIdMappingIterImpl);
  explicit QeDbIdMappingIterImpl(const QeDbIdMapping* map) : m_map(map) { start(); }
  void start() override;
  bool getMap(QeDbIdPair& pair) override;
  void next() override;
  bool done() override;

private:
  void advance();
  const QeDbIdMapping* m_map;
  std::size_t m_position = 0;  // next listed key to read
  QeDbStub* m_current = nullptr;
};

// ---------------------------------------------------------------------------
// Clone filers: copy filers that also follow the references met while an
// object is written, record them in the map and queue the objects that must
// be cloned with it. A deep clone follows ownership (soft and hard); a
// wblock clone follows hard references (hard pointers and hard ownership).

class QeDbDeepCloneFiler : public QeDbCopyFiler {
public:
  QeDbDeepCloneFiler(QeDbIdMapping* map, int type = QeDbFilerType::kDeepClone);
  ~QeDbDeepCloneFiler() override;
  QeDbIdMapping* idMapping() const { return m_map; }
  bool usesReferences() const override { return true; }

  void wrSoftOwnershipId(const QeDbObjectId& id) override;
  void wrHardOwnershipId(const QeDbObjectId& id) override;
  void wrHardPointerId(const QeDbObjectId& id) override;
  void addReference(const QeDbObjectId& id, int kind) override;

  void rewindQueue() { m_queuePosition = 0; }
  // The next queued id; false at the end of the queue.
  bool nextQueuedId(QeDbObjectId& id);
  // Clones the queued objects, ids queued meanwhile in the same pass.
  void cloneQueuedObjects();
  int queuedCount() const { return static_cast<int>(m_queue.size()); }

protected:
  bool isWblock() const { return filerType() == QeDbFilerType::kWblockClone; }
  // Queues the id unless its pair already has a value.
  void queueIfUnmapped(const QeDbObjectId& id);
  void followOwnership(const QeDbObjectId& id);

  QeDbIdMapping* m_map;  // counted when the map is
  std::vector<QeDbStub*> m_queue;
  std::size_t m_queuePosition = 0;
};

// The translation filer (kind 4): every id read back is replaced by the id
// the map gives for it; ids of other databases without a pair become null.
class QeDbXlateFilerImpl : public QeDbCopyFiler {
public:
  explicit QeDbXlateFilerImpl(QeDbIdMapping* map = nullptr, bool onlyAwaiting = true);
  // Translates every live cloned pair's value, in map order.
  void translateAll(QeDbIdMapping* map);
  // Rewrites the object's ids through the map.
  void translate(QeDbObject* object);

protected:
  QeDbObjectId rdId() override;

private:
  QeDbIdMapping* m_map;
  bool m_onlyAwaiting;
};

// ---------------------------------------------------------------------------
// The clone drivers. These stand for QeDbDatabase::deepCloneObjects and
// QeDbDatabase::wblockCloneObjects (the database forwards to them).

// Copies objects inside one database and appends the copies to the owner.
// eQeOwnerNotSet null owner; eQeWrongDatabase owner or map of another database.
void qedbDeepCloneObjects(QeDbDatabase* db, const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                          QeDbIdMapping& idMap, bool deferTranslation = false);
// Copies objects of db into the map's destination under the owner there, with
// everything they refer to by hard references. eQeOwnerNotSet,
// eQeWrongDatabase, eQeNoDatabase and eQeInvalidInput (duplicate handling not
// 1, 2, 4 or 5).
void qedbWblockCloneObjects(QeDbDatabase* db, const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                            QeDbIdMapping& idMap, int duplicateHandling, bool deferTranslation = false);
// Maps the fixed tables and dictionaries of the source onto the destination.
void qedbMapStandardObjects(QeDbIdMapping& idMap);
// The translation step: hands each clone to its owner, translates the ids
// of every clone and erases the clones that have no place.
void qedbXlateClonedObjects(QeDbIdMapping& idMap);
// Its first stage; the discarded clones are appended to the array.
void qedbSettleClonedOwners(QeDbIdMapping& idMap, std::vector<QeDbObjectPtr>& discarded);

// The steps of a clone operation for callers that clone object by object:
// open (begin event, transaction of the destination), translate (event and
// translation step), close (end of the transaction, end event) and abort
// (event, the transaction rolled back).
void qedbOpenCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest);
void qedbTranslateCloneOperation(QeDbIdMapping& idMap);
void qedbCloseCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest);
void qedbAbortCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest);

// The map of a clone filer (kinds 6 and 9), or null for any other filer.
QeDbIdMapping* qedbCloneFilerIdMapping(QeDbDwgFiler* filer);
