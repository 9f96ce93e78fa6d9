// The block walks of the core, answered by the block records, references
// and layouts.
#include "database/core/QeDbBlockGraphAudit.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

// Appends the ids of the table's records that are neither erased nor null. When the table cannot
// be opened, `out` stays as it was.
void qedbgraph::blockIds(QeDbDatabase* db, std::vector<QeDbObjectId>& out) {
  QeDbObjectPtr table;
  if (db->blockTableId().openObject(table, QeDb::kForRead) != 0 || !table) return;
  const QeDbSymbolTableImpl* impl = qedbTableImpl(table.get());
  if (!impl) return;
  for (const QeDbObjectId& id : impl->items())
    if (!id.isErasedOrNull()) out.push_back(id);
}

// Appends the block record id of each layout in the layout dictionary. An entry that does not open
// is skipped, but one that opens as something other than a layout throws, and `out` then keeps the
// ids gathered before it.
void qedbgraph::layoutBlockIds(QeDbDatabase* db, std::vector<QeDbObjectId>& out) {
  QeDbObjectPtr object;
  const QeDbObjectId dictionaryId = db->layoutDictionaryId(false);
  if (dictionaryId.openObject(object, QeDb::kForRead) != 0 || !object) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next()) {
    QeDbObjectPtr entry = it->getObject();
    if (!entry) continue;
    auto* layout = dynamic_cast<QeDbLayout*>(entry.get());
    if (!layout) throw QeError(eQeNotThatKindOfClass);
    out.push_back(layout->blockTableRecordId());
  }
}

bool qedbgraph::isBlock(const QeDbObject* object) { return dynamic_cast<const QeDbBlockTableRecord*>(object) != nullptr; }

namespace {
// The record's list with an older file's entity chain, still waiting in a
// partial load, turned into it first, as iterating the record does.
const QeDbBlockTableRecordImpl* listedBlockEntitiesOf(const QeDbObject* block) {
  // The conversion changes the record, hence the const_cast, and must come before the list is
  // used. Every walk below gets its list here, so the entities and the stamp are read from the
  // same converted state.
  if (auto* record = dynamic_cast<const QeDbBlockTableRecord*>(block))
    qedbblock::convertPendingEntityChain(const_cast<QeDbBlockTableRecord*>(record), nullptr);
  return qedbBlockImpl(block);
}
}  // namespace

// Each pair is the reference's own id, then the id of the block it inserts. A block inserted twice
// gives two pairs.
void qedbgraph::references(const QeDbObject* block, std::vector<std::pair<QeDbObjectId, QeDbObjectId>>& out) {
  const QeDbBlockTableRecordImpl* impl = listedBlockEntitiesOf(block);
  if (!impl) return;
  for (const QeDbObjectId& id : impl->entities) {
    if (id.isErasedOrNull()) continue;
    QeDbObjectPtr entity;
    if (id.openObject(entity, QeDb::kForRead) != 0 || !entity) continue;
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(entity.get()))
      out.emplace_back(id, reference->blockTableRecordId());
  }
}

QeString qedbgraph::blockName(const QeDbObject* block) {
  auto* record = dynamic_cast<const QeDbBlockTableRecord*>(block);
  return record ? record->getName() : QeString();
}

// Replaces the content of `out`, unlike the walks that append, and does not filter out erased ids.
void qedbgraph::entityIds(const QeDbObject* block, std::vector<QeDbObjectId>& out) {
  if (const QeDbBlockTableRecordImpl* impl = listedBlockEntitiesOf(block)) out = impl->entities.ids();
}

// An object without block data gives 0.
std::uint64_t qedbgraph::entityListStamp(const QeDbObject* block) {
  const QeDbBlockTableRecordImpl* impl = listedBlockEntitiesOf(block);
  return impl ? impl->entities.stamp() : 0;
}
