/*
 * Keeps a block's draw order in two forms that stand in for each other: maps holding the
 * exceptions, and a merged list of the whole block. The maps are filled from the list when
 * mapsBuilt is false, and the list is merged from the maps and the block's entities when it is
 * empty or its stamp is out of date. After a reorder the list alone holds the order, so code that
 * drops the list to have it rebuilt fills the maps first. Reading and writing files goes through
 * the maps, while the sorted iterator walks the table's own list by index.
 */
#include "database/core/QeDbSortentsTable.h"

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbBlockGraphAudit.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeMutexPoolGuard.h"
#include "kernel/QeRxClass.h"

namespace {

// Pairs the table with its implementation class, which is what lets tableImpl() and sortImpl()
// cast without a check.
QeRxObjectPtr makeSortentsTable() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbSortentsTable, QeDbSortentsTableImpl>::createInstance());
}

std::uint64_t ownHandle(const QeDbObjectId& id) { return id.handle().value(); }

// Compares by key and, where keys are equal, by the entity's own handle. The binary searches in
// setRelativeDrawOrder and seek use it to find an entity's place in the list.
bool before(const QeDbSortentsTableImpl::Element& a, std::uint64_t key, const QeDbObjectId& id) {
  return a.key != key ? a.key < key : ownHandle(a.entity) < ownHandle(id);
}

// The block whose entities a table orders: the owner of its owning
// dictionary when that is a block.
QeDbObjectId lookUpBlock(const QeDbObject* table) {
  QeDbObjectPtr owner;
  if (table->ownerId().openObject(owner, QeDb::kForRead) != 0 || !owner) return QeDbObjectId();
  // An owner that does not open gives a null id, but one that opens as something other than a
  // dictionary is an error.
  if (!dynamic_cast<QeDbDictionary*>(owner.get())) throw QeError(eQeNotThatKindOfClass);
  QeDbObjectPtr block;
  if (owner->ownerId().openObject(block, QeDb::kForRead) != 0 || !block || !qedbgraph::isBlock(block.get()))
    return QeDbObjectId();
  return block->objectId();
}

// Unlike lookUpBlock this never answers with null: a block that does not open, or an object that
// is no block, throws, and so building the list throws as well.
QeDbObjectPtr openBlock(const QeDbObjectId& blockId) {
  QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForRead);
  if (!qedbgraph::isBlock(block.get())) throw QeError(eQeNotThatKindOfClass);
  return block;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSortentsTable, QeDbObject, u"AcDbSortentsTable", &makeSortentsTable)

void qedbSortentsInitClasses() { QeDbSortentsTable::rxInit(); }
void qedbSortentsUninitClasses() { QeDbSortentsTable::rxUninit(); }

QeDbSortentsTableImpl* QeDbSortentsTable::tableImpl() const { return static_cast<QeDbSortentsTableImpl*>(impl()); }

// ---------------------------------------------------------------------------
// Implementation

void QeDbSortentsTableImpl::setSortHandle(std::uint64_t sortHandle, const QeDbObjectId& entity) {
  // The two maps mirror each other, so an entity that already has a sort handle must leave its old
  // group first. Moving an entity from 25 to 40 takes it out of group 25 and drops that group if
  // it is now empty; otherwise the merge would place the entity twice.
  auto present = entityMap.find(entity);
  if (present != entityMap.end()) {
    auto list = sortMap.find(present->second);
    if (list != sortMap.end()) {
      std::erase(list->second, entity);
      if (list->second.empty()) sortMap.erase(list);
    }
  }
  // Entities may share a sort handle; they stay in the group in the order they were added.
  sortMap[sortHandle].push_back(entity);
  entityMap[entity] = sortHandle;
}

// Turns the list back into maps. It does nothing once mapsBuilt is set, so callers can call it
// freely before they read the maps.
void QeDbSortentsTableImpl::fillMapsFromList() {
  if (mapsBuilt) return;
  // Readers of one table on several threads fill it once.
  QeMutexPoolGuard guard(this, database());
  // Another thread may have filled the maps while this one waited for the guard.
  if (mapsBuilt) return;
  // An entity whose key is its own handle needs no pair, because lookups fall back to that handle.
  for (const Element& e : list)
    if (e.key != ownHandle(e.entity)) setSortHandle(e.key, e.entity);
  mapsBuilt = true;
}

// Empties both forms of the order but leaves the block id as it is.
void QeDbSortentsTableImpl::clearAll() {
  entityMap.clear();
  sortMap.clear();
  list.clear();
  builtFrom = 0;
  mapsBuilt = false;
}

// Merges two ascending sequences: the block's entities by own handle, and the groups of sortMap by
// sort handle. With entities 10, 20 and 30, where 10 has sort handle 25, entity 10 is passed over
// at its own place, 20 is added, group 25 adds 10, and 30 follows, which gives 20, 10, 30.
void QeDbSortentsTableImpl::buildDrawOrderList(const QeDbSortentsTable* table) {
  QeMutexPoolGuard guard(this, database());
  QeDbObjectPtr block = openBlock(table->blockId());
  const std::uint64_t stamp = qedbgraph::entityListStamp(block.get());
  // An empty list is built even when the stamp matches, since emptying the list is how other
  // methods ask for a new one.
  if (!list.empty() && builtFrom == stamp) return;
  std::vector<QeDbObjectId> ids;
  qedbgraph::entityIds(block.get(), ids);
  if (!list.empty()) {
    // Entities came or went since the list was built: keep its order in
    // the maps and merge again.
    fillMapsFromList();
    list.clear();
  }
  // Both the binary search below and the merge need the ids in ascending handle order.
  std::stable_sort(ids.begin(), ids.end(), ByHandle());
  // Entities that left the block keep their pair but no longer take a
  // place.
  std::vector<bool> marked(ids.size(), false);
  // Works on a copy, so that dropping entities that are not in the block leaves the table's own
  // pairs untouched. A group emptied here simply adds nothing to the list.
  std::map<std::uint64_t, std::vector<QeDbObjectId>> places = sortMap;
  for (auto& [handle, entities] : places) std::erase_if(entities, [&](const QeDbObjectId& e) {
    return !std::binary_search(ids.begin(), ids.end(), e, ByHandle());
  });
  // Marks the entities that have a sort handle. They enter the list through their group, so the
  // merge must not also add them under their own handle.
  for (std::size_t i = 0; i < ids.size(); ++i) marked[i] = entityMap.count(ids[i]) != 0;

  list.reserve(ids.size());
  std::size_t i = 0;
  auto place = places.begin();
  auto takePlace = [&] {
    for (const QeDbObjectId& e : place->second)
      if (e.isValid()) list.push_back({place->first, e});
    ++place;
  };
  while (i < ids.size() && place != places.end()) {
    // On a tie the entity that keeps its own handle goes first: entity 25 precedes an entity that
    // was given sort handle 25.
    if (ownHandle(ids[i]) <= place->first) {
      if (!marked[i]) list.push_back({ownHandle(ids[i]), ids[i]});
      ++i;
    } else {
      takePlace();
    }
  }
  for (; i < ids.size(); ++i)
    if (!marked[i]) list.push_back({ownHandle(ids[i]), ids[i]});
  while (place != places.end()) takePlace();
  builtFrom = stamp;
}

// Checks two things: that the table leads to a block, and that no two entities share a key.
// Repairs are made in the list, and the maps are then dropped so that they are filled from it
// again.
void QeDbSortentsTableImpl::audit(QeAuditInfo* info) {
  QeDbObjectImpl::audit(info);
  if (!info) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead) != 0 || !self) return;
  auto* table = dynamic_cast<QeDbSortentsTable*>(self.get());
  if (!table) return;
  QeDbDatabase* db = database();
  const bool fixing = info->isFixing();
  QeDbObjectPtr blockObject;
  const QeDbObjectId stored = table->blockId();
  if (stored.openObject(blockObject, QeDb::kForRead) != 0 || !blockObject || !qedbgraph::isBlock(blockObject.get())) {
    info->addErrorsFound(1);
    info->printErrorForObject(table, qedbFormatMessage(db, 697, auditIdText(stored).c_str()),
                              qedbFormatMessage(db, 497), qedbFormatMessage(db, 518));
    // Without a usable block the list cannot be built, so the check for shared keys is reached
    // only after the block has been found again.
    if (!fixing) return;
    const QeDbObjectId found = lookUpBlock(table);
    if (found.isNull()) return;
    block = found;
    info->addErrorsFixed(1);
  }
  buildDrawOrderList(table);
  int errors = 0;
  // Tracks the lowest key not yet taken. Keys 10, 10, 11 become 10, 11, 12: the second entry moves
  // to 11, nextFree becomes 12, and the entry that held 11 is pushed up to 12. The order of the
  // entities stays the same.
  std::uint64_t nextFree = list.empty() ? 0 : list.front().key;
  for (std::size_t first = 0; first < list.size();) {
    std::size_t end = first + 1;
    while (end < list.size() && list[end].key == list[first].key) ++end;
    // The end of the group is found before this line changes a key, so the group is still the set
    // of entries that shared one key at the start.
    if (fixing && list[first].key < nextFree) list[first].key = nextFree++;
    if (end - first > 1) {
      // Counts groups, not entities: three entities with one key are one error.
      ++errors;
      // Reports the key of the second entry, because the first may just have been moved up. The
      // message has to come before the loop below renumbers the rest.
      info->printErrorForObject(table, qedbFormatMessage(db, 526, QeString::fromUtf8(std::to_string(list[first + 1].key)).c_str()),
                                qedbFormatMessage(db, 553),
                                qedbFormatMessage(db, 526, QeString::fromUtf8(std::to_string(nextFree)).c_str()));
      if (fixing)
        for (std::size_t k = first + 1; k < end; ++k) list[k].key = list[k - 1].key + 1;
    }
    nextFree = list[end - 1].key + 1;
    first = end;
  }
  if (!errors) return;
  info->addErrorsFound(errors);
  if (!fixing) return;
  info->addErrorsFixed(errors);
  // The maps still hold the old keys. With mapsBuilt false the next reader takes the new ones from
  // the list.
  entityMap.clear();
  sortMap.clear();
  mapsBuilt = false;
}

// ---------------------------------------------------------------------------
// Table

QeDbObjectId QeDbSortentsTable::blockId() const {
  // A block id found through the owners is remembered, so later calls skip the lookup. A failed
  // lookup stores nothing and is tried again next time.
  checkOpenForRead();
  QeDbSortentsTableImpl* impl = tableImpl();
  if (!impl->block.isValid()) {
    const QeDbObjectId found = lookUpBlock(this);
    if (!found.isNull()) impl->block = found;
  }
  return impl->block;
}

void QeDbSortentsTable::setBlockId(const QeDbObjectId& block) {
  checkOpenForRead();
  tableImpl()->block = block;
}

void QeDbSortentsTable::dropCachedOrder() const {
  checkOpenForRead();
  QeDbSortentsTableImpl* impl = tableImpl();
  // Must come before the list is emptied: after setRelativeDrawOrder the list is the only holder
  // of the order.
  impl->fillMapsFromList();
  QeMutexPoolGuard guard(impl, database());
  impl->list.clear();
  impl->builtFrom = 0;
}

// Works from the maps alone and does not build the list, so ids that are not in the block can be
// sorted too, by their own handle. The order among equal keys is not fixed.
void QeDbSortentsTable::sortIdsByDrawOrder(std::vector<QeDbObjectId>& ids) const {
  checkOpenForRead();
  QeDbSortentsTableImpl* impl = tableImpl();
  impl->fillMapsFromList();
  auto key = [impl](const QeDbObjectId& id) {
    auto it = impl->entityMap.find(id);
    return it != impl->entityMap.end() ? it->second : ownHandle(id);
  };
  std::sort(ids.begin(), ids.end(), [&](const QeDbObjectId& a, const QeDbObjectId& b) { return key(a) < key(b); });
}

// Keys stay at their positions and only the entities move. With A at 10, B at 20 and C at 30,
// passing C, A finds positions 2 and 0, sorts them to 0 and 2, and puts C at 10 and A at 30, while
// B stays.
void QeDbSortentsTable::setRelativeDrawOrder(const std::vector<QeDbObjectId>& ids) {
  checkOpenForWrite(true, true);
  QeDbSortentsTableImpl* impl = tableImpl();
  impl->buildDrawOrderList(this);
  if (impl->list.empty()) return;
  impl->fillMapsFromList();
  std::vector<std::size_t> positions;
  positions.reserve(ids.size());
  for (const QeDbObjectId& id : ids) {
    auto it = impl->entityMap.find(id);
    const std::uint64_t key = it != impl->entityMap.end() ? it->second : ownHandle(id);
    auto at = std::lower_bound(impl->list.begin(), impl->list.end(), 0, [&](const auto& e, int) {
      return before(e, key, id);
    });
    // Each id is checked before the list is changed, so a throw here leaves the order as it was.
    if (at == impl->list.end() || at->key != key || at->entity != id) throw QeError(eQeKeyNotFound);
    positions.push_back(static_cast<std::size_t>(at - impl->list.begin()));
  }
  std::sort(positions.begin(), positions.end());
  for (std::size_t i = 0; i < ids.size(); ++i) impl->list[positions[i]].entity = ids[i];
  // The pairs describe the order before the move; they are made again from the list when next
  // needed.
  impl->entityMap.clear();
  impl->sortMap.clear();
  impl->mapsBuilt = false;
}

std::vector<QeDbObjectId> QeDbSortentsTable::drawOrder() const {
  checkOpenForRead();
  QeDbSortentsTableImpl* impl = tableImpl();
  impl->buildDrawOrderList(this);
  std::vector<QeDbObjectId> ids;
  ids.reserve(impl->list.size());
  for (const auto& e : impl->list) ids.push_back(e.entity);
  return ids;
}

std::vector<std::pair<QeDbObjectId, std::uint64_t>> QeDbSortentsTable::sortHandles() const {
  checkOpenForRead();
  QeDbSortentsTableImpl* impl = tableImpl();
  impl->fillMapsFromList();
  // Returns a copy, so later changes to the table do not reach the caller.
  return {impl->entityMap.begin(), impl->entityMap.end()};
}

void QeDbSortentsTable::setSortHandle(const QeDbObjectId& entity, std::uint64_t sortHandle) {
  checkOpenForWrite(true, true);
  QeDbSortentsTableImpl* impl = tableImpl();
  // Filling must come first: the list emptied below may hold an order the maps do not have yet,
  // and filling later would overwrite the new sort handle.
  if (!impl->mapsBuilt) impl->fillMapsFromList();
  impl->setSortHandle(sortHandle, entity);
  impl->list.clear();
}

namespace {

QeDbSortentsTableImpl* sortImpl(const QeDbObject* o) {
  return static_cast<QeDbSortentsTableImpl*>(QeDbObjectImpl::getImpl(o));
}

// A clone starts with no order of its own.
bool cloning(const QeDbDwgFiler* filer) {
  const int type = filer->filerType();
  return type == QeDbFilerType::kDeepClone || type == QeDbFilerType::kWblockClone;
}

// DWG: the count of pairs, the block, then each sort handle with its entity.
const QeDbFieldHook kCountHook{
    [](QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk& walk) {
      const std::int32_t count = filer->rdInt32();
      const std::int64_t left = filer->bytesRemaining();
      // A negative count, or one larger than the number of bytes left, is refused before the table
      // is cleared, so such input leaves the present order in place. The second test is skipped
      // when the filer reports a negative number of bytes.
      if (count < 0 || (left >= 0 && count > left)) throw QeError(eQeObjectImproperlyRead);
      sortImpl(o)->clearAll();
      walk.count = count;
    },
    [](const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
      if (cloning(filer)) {
        // The pairs hook writes nothing for a clone, so the count has to be zero to match.
        filer->wrInt32(0);
        return;
      }
      QeDbSortentsTableImpl* impl = sortImpl(o);
      // The count and the pairs written after it both come from entityMap, so it must be filled
      // here; the DWG pairs writer does not fill it itself.
      impl->fillMapsFromList();
      filer->wrInt32(static_cast<std::int32_t>(impl->entityMap.size()));
    }};

// DXF writes the block it looks up when the table has none yet.
const QeDbFieldHook kDxfBlockHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { sortImpl(o)->block = filer->rdObjectId(); },
    [](const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
      filer->wrObjectId(330, static_cast<const QeDbSortentsTable*>(o)->blockId());
    }};

// DWG stores each pair as sort handle, then entity. DXF stores the entity under 331 first and the
// sort handle under 5 after it, so the DXF reader has to remember the entity between two groups.
const QeDbFieldHook kPairsHook{
    [](QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk& walk) {
      QeDbSortentsTableImpl* impl = sortImpl(o);
      for (std::int32_t i = 0; i < walk.count; ++i) {
        const QeDbHandle sortHandle = filer->rdDbHandle();
        impl->setSortHandle(sortHandle.value(), filer->rdSoftPointerId());
      }
      // The pairs just read are now the valid order, and the list was emptied along with the
      // count.
      impl->mapsBuilt = true;
    },
    [](const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
      if (cloning(filer)) return;
      for (const auto& [entity, sortHandle] : sortImpl(o)->entityMap) {
        filer->wrDbHandle(QeDbHandle(sortHandle));
        filer->wrSoftPointerId(entity);
      }
    },
    [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) { sortImpl(o)->dxfEntity = filer->rdObjectId(); },
    [](const QeDbObject* o, QeDbDxfFiler* filer, QeDbFieldWalk&) {
      QeDbSortentsTableImpl* impl = sortImpl(o);
      impl->fillMapsFromList();
      for (const auto& [entity, sortHandle] : impl->entityMap) {
        filer->wrObjectId(331, entity);
        filer->wrHandle(5, QeDbHandle(sortHandle));
      }
    }};

const QeDbFieldHook kDxfSortHandleHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
                                         QeDbSortentsTableImpl* impl = sortImpl(o);
                                         // Uses the entity of the last 331 group, which is why the
                                         // writer must keep 331 ahead of 5.
                                         impl->setSortHandle(filer->rdHandle().value(), impl->dxfEntity);
                                       }};

// Clears any entity remembered earlier, so that a sort handle is not paired with one from before
// this read.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    sortImpl(o)->dxfEntity = QeDbObjectId();
                                  }};
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                     QeDbSortentsTableImpl* impl = sortImpl(o);
                                     impl->dxfEntity = QeDbObjectId();
                                     impl->mapsBuilt = true;
                                   }};

// The order of the entries is the order of the data: the count has to be read before the pairs,
// whose loop runs on it. The description is built on the first call and shared by all tables.
const QeDbDescribedFields& sortentsFields() {
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbSortentsTable"),
      qefw::only(kDxf, qefw::start("no entity yet", kDxfStartHook)),
      qefw::hook("count", kCountHook),
      qefw::only(kDwg, qefw::value("block", QeDbFieldType::kId, QeDwgKind::kSoftPointer, -1,
                                   qefw::ref([](const QeDbObject* o, int) { return &sortImpl(o)->block; }))),
      qefw::only(kDxf, qefw::hook("block", kDxfBlockHook, 330)),
      qefw::hook("pairs", kPairsHook, 331),
      qefw::only(kDxf, qefw::hook("sort handle", kDxfSortHandleHook, 5)),
      qefw::only(kDxf, qefw::finish("maps built", kDxfFinishHook)),
  };
  static const QeDbDescribedFields fields({"AcDbSortentsTable", "AcDbSortentsTable", entries});
  return fields;
}

}  // namespace

void QeDbSortentsTable::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(sortentsFields().dwg(), this, filer);
}

void QeDbSortentsTable::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(sortentsFields().dwg(), this, filer);
}

int QeDbSortentsTable::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  // When the base class reports a failure its code is passed on and none of the table's own fields
  // are read.
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  qedbFieldsReadDxf(sortentsFields().dxf(), this, filer);
  return 0;
}

void QeDbSortentsTable::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(sortentsFields().dxf(), this, filer);
}

// ---------------------------------------------------------------------------
// Sorted iterator

QeDbSortedEntitiesIterator::QeDbSortedEntitiesIterator(QeDbSortentsTable* table, const QeDbObjectId& block,
                                                       bool forward, bool skipErased)
    : m_table(table) {
  // A null table is refused here because the other methods use m_table without a check.
  if (!table) throw QeError(eQeNullObjectPointer);
  if (!block.isNull()) table->tableImpl()->block = block;
  start(forward, skipErased);
}

void QeDbSortedEntitiesIterator::start(bool atBeginning, bool skipErased) {
  QeDbSortentsTableImpl* impl = m_table->tableImpl();
  impl->buildDrawOrderList(m_table.get());
  m_forward = atBeginning;
  m_skipErased = skipErased;
  // For an empty list this gives 0 going forward and -1 going backward, and done() is true for
  // both.
  m_position = m_forward ? 0 : static_cast<std::ptrdiff_t>(impl->list.size()) - 1;
  skip();
}

// The size is taken from the table's list at each call, so an iterator whose table has had its
// list emptied reports that it is done.
bool QeDbSortedEntitiesIterator::done() const {
  const auto size = static_cast<std::ptrdiff_t>(m_table->tableImpl()->list.size());
  return m_position < 0 || m_position >= size;
}

QeDbObjectId QeDbSortedEntitiesIterator::objectId() const {
  return done() ? QeDbObjectId() : m_table->tableImpl()->list[static_cast<std::size_t>(m_position)].entity;
}

// Gives a null pointer past either end or when the object does not open, and throws for an object
// that is no entity.
QeDbObjectPtr QeDbSortedEntitiesIterator::entity(int mode, bool openErased) {
  QeDbObjectPtr object;
  if (done() || objectId().openObject(object, mode, openErased) != 0) return QeDbObjectPtr();
  if (object && !object->asEntity()) throw QeError(eQeNotThatKindOfClass);
  return object;
}

void QeDbSortedEntitiesIterator::step(bool forward, bool skipErased) {
  m_forward = forward;
  m_skipErased = skipErased;
  // Either end can be passed by one and stepped back from: from the position after the last entry,
  // a backward step lands on the last entry again.
  m_position += forward ? 1 : -1;
  skip();
}

bool QeDbSortedEntitiesIterator::seekEntity(const QeDbObject* entity) {
  return seek(entity ? entity->objectId() : QeDbObjectId());
}

// Searches the list as it stands and does not rebuild it; restartAt does that first. An id that is
// not in the list leads to the next entry in the order, or to the end if there is none. A null id
// leads to the first entry. The result is true in each case.
bool QeDbSortedEntitiesIterator::seek(const QeDbObjectId& id) {
  QeDbSortentsTableImpl* impl = m_table->tableImpl();
  if (id.isNull()) {
    m_position = 0;
  } else {
    impl->fillMapsFromList();
    auto it = impl->entityMap.find(id);
    const std::uint64_t key = it != impl->entityMap.end() ? it->second : ownHandle(id);
    auto at = std::lower_bound(impl->list.begin(), impl->list.end(), 0,
                               [&](const auto& e, int) { return before(e, key, id); });
    m_position = at - impl->list.begin();
  }
  skip();
  return true;
}

void QeDbSortedEntitiesIterator::restartAt(const QeDbObjectId& id, bool forward, bool skipErased) {
  m_table->tableImpl()->buildDrawOrderList(m_table.get());
  m_forward = forward;
  m_skipErased = skipErased;
  seek(id);
}

// Moves on in the current direction until it meets an entry to show or runs off the list. Null ids
// are passed over even when erased entities are wanted.
void QeDbSortedEntitiesIterator::skip() {
  const auto& list = m_table->tableImpl()->list;
  while (!done()) {
    const QeDbObjectId& id = list[static_cast<std::size_t>(m_position)].entity;
    if (!id.isNull() && !(m_skipErased && id.isErasedOrNull())) return;
    m_position += m_forward ? 1 : -1;
  }
}

// ---------------------------------------------------------------------------

std::vector<QeDbObjectId> qedbDrawOrderOfBlock(const QeDbObject* block, bool* sorted) {
  std::vector<QeDbObjectId> ids;
  if (sorted) *sorted = false;
  QeDbObjectPtr dictionary;
  if (block->extensionDictionaryId().openObject(dictionary, QeDb::kForRead) == 0 && dictionary) {
    if (auto* d = dynamic_cast<QeDbDictionary*>(dictionary.get())) {
      QeDbObjectPtr entry;
      if (d->getIdAt(QeString(u"ACAD_SORTENTS")).openObject(entry, QeDb::kForRead) == 0) {
        if (auto* table = dynamic_cast<QeDbSortentsTable*>(entry.get())) {
          ids = table->drawOrder();
          // Set as soon as a table was found, even if its order is empty and the entity list is
          // used below.
          if (sorted) *sorted = true;
        }
      }
    }
  }
  if (ids.empty()) {
    qedbgraph::entityIds(block, ids);
  }
  // Both sources may hold erased entities, so they are removed here in one place.
  std::erase_if(ids, [](const QeDbObjectId& id) { return id.isErasedOrNull(); });
  return ids;
}
