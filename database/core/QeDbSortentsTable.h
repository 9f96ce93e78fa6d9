#pragma once
// The draw order of a block's entities. Every entity has a draw-order key:
// the sort handle the table gives it, or else its own handle; entities are
// drawn in ascending key order. The table keeps the exceptions in two maps
// and, built on demand from the block's entities, the whole ordered list
// that the sorted iterator walks. It lives in the block table record's
// extension dictionary under "ACAD_SORTENTS".

#include <cstdint>
#include <map>
#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectIterator.h"

class QeDbSortentsTableImpl;

class QeDbSortentsTable : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbSortentsTable)
public:
  static QeSmartPtr<QeDbSortentsTable> createObject() { return qedbCreateObject<QeDbSortentsTable>(); }

  // The block whose entities are ordered; looked up through the owning
  // dictionary when it is not stored.
  QeDbObjectId blockId() const;
  void setBlockId(const QeDbObjectId& block);
  // Keeps the entities' places and has the order built again on next use:
  // entities came or went.
  void dropCachedOrder() const;
  // Sorts the ids by their draw-order keys.
  void sortIdsByDrawOrder(std::vector<QeDbObjectId>& ids) const;
  // The entities take, in the order given, the places in the draw order
  // that they hold together; eQeKeyNotFound for an entity not there.
  void setRelativeDrawOrder(const std::vector<QeDbObjectId>& ids);
  // Every entity of the block (erased ones included) in draw order.
  std::vector<QeDbObjectId> drawOrder() const;
  // The entities that have a sort handle, with it, by the entity's handle.
  std::vector<std::pair<QeDbObjectId, std::uint64_t>> sortHandles() const;
  // Gives the entity a sort handle (write-checked).
  void setSortHandle(const QeDbObjectId& entity, std::uint64_t sortHandle);

  int mergeStyle() const override { return 1; }
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  QeDbSortentsTableImpl* tableImpl() const;

protected:
  explicit QeDbSortentsTable(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};
using QeDbSortentsTablePtr = QeSmartPtr<QeDbSortentsTable>;

class QeDbSortentsTableImpl : public QeDbObjectImpl {
public:
  struct Element {
    std::uint64_t key;
    QeDbObjectId entity;
  };
  struct ByHandle {
    bool operator()(const QeDbObjectId& a, const QeDbObjectId& b) const {
      return a.handle().value() < b.handle().value();
    }
  };

  void setSortHandle(std::uint64_t sortHandle, const QeDbObjectId& entity);
  void fillMapsFromList();
  // Builds the list when it is empty or the block's entity list changed
  // since it was built.
  void buildDrawOrderList(const QeDbSortentsTable* table);
  void clearAll();
  void audit(QeAuditInfo* info) override;

  std::map<QeDbObjectId, std::uint64_t, ByHandle> entityMap;
  std::map<std::uint64_t, std::vector<QeDbObjectId>> sortMap;
  bool mapsBuilt = false;
  std::vector<Element> list;
  // The stamp of the block's entity list the list was built from.
  std::uint64_t builtFrom = 0;
  QeDbObjectId block;
  // A DXF read: the entity of the last 331 group, which the next sort
  // handle orders.
  QeDbObjectId dxfEntity;
};

// Walks a block's entities in draw order.
class QeDbSortedEntitiesIterator : public QeDbObjectIterator {
public:
  // The block's id becomes the table's block id (a null one leaves it).
  QeDbSortedEntitiesIterator(QeDbSortentsTable* table, const QeDbObjectId& block, bool forward = true,
                             bool skipErased = true);
  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  QeDbObjectId objectId() const override;
  QeDbObjectPtr entity(int mode = QeDb::kForRead, bool openErased = false) override;
  void step(bool forward = true, bool skipErased = true) override;
  bool seekEntity(const QeDbObject* entity) override;
  bool seek(const QeDbObjectId& id) override;
  void restartAt(const QeDbObjectId& id, bool forward, bool skipErased);

private:
  void skip();
  QeDbSortentsTablePtr m_table;
  std::ptrdiff_t m_position = 0;
  bool m_forward = true;
  bool m_skipErased = true;
};

// The entities of a block in draw order when its extension dictionary holds
// a draw-order table (then `sorted` is set), else in entity-list order;
// erased ones left out.
std::vector<QeDbObjectId> qedbDrawOrderOfBlock(const QeDbObject* block, bool* sorted = nullptr);

void qedbSortentsInitClasses();
void qedbSortentsUninitClasses();
