/*
 * Keeps the linetypes ByBlock and ByLayer in two slots of their own beside the sorted store of
 * ordinary linetypes, and makes both look like one table. Lookups by name, id or index try the
 * slots first and pass the rest to the base table, while add routes a record by its name and
 * copies a slot's id into the database's cache. The iterator walks ByBlock, ByLayer and then the
 * store, or the reverse. DWG filing puts the two slot ids after the base table's data, and audit
 * restores the arrangement when a special record is missing, misnamed or in the store.
 */
#include "database/tables/QeDbLinetypeTable.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeFormat.h"

QEDB_DEFINE_MEMBERS(QeDbLinetypeTableIterator, QeDbSymbolTableIterator, u"QeDbLinetypeTableIterator", QE_RX_NO_CONS)

namespace {
const char16_t kByBlock[] = u"ByBlock";
const char16_t kByLayer[] = u"ByLayer";

// Case is ignored, so "BYLAYER" also reaches the ByLayer slot and can't become an ordinary entry
// through add.
bool isName(const QeString& name, const char16_t* fixed) { return QeCompareNoCase(name.c_str(), fixed) == 0; }

QeString fmt(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out;
  QeFormatWideV(out, format, args);
  va_end(args);
  return QeString(std::u16string_view(out));
}
}  // namespace

// ---------------------------------------------------------------------------
// Implementation

QeDbLinetypeTableImpl::QeDbLinetypeTableImpl() : QeDbSymbolTableImpl(&QeDbLinetypeTableRecord::desc, u"LTYPE") {}

// The two reserved indices are answered from the slots, so the result is null while a slot is
// still empty.
QeDbObjectId QeDbLinetypeTableImpl::idAt(int index) const {
  if (index == QeDbLinetypeIndex::kByLayer) return byLayerId;
  if (index == QeDbLinetypeIndex::kByBlock) return byBlockId;
  return QeDbSymbolTableImpl::idAt(index);
}

int QeDbLinetypeTableImpl::indexOfId(const QeDbObjectId& id) {
  // A null id counts as ByLayer. Testing this first also keeps a null id from matching an empty
  // ByBlock slot on the next line.
  if (id.isNull() || id == byLayerId) return QeDbLinetypeIndex::kByLayer;
  if (id == byBlockId) return QeDbLinetypeIndex::kByBlock;
  return QeDbSymbolTableImpl::indexOfId(id);
}

// The reserved names come from the constants, not from the records, so they are available even
// when a slot is empty.
QeString QeDbLinetypeTableImpl::nameAt(int index) const {
  if (index == QeDbLinetypeIndex::kByLayer) return QeString(kByLayer);
  if (index == QeDbLinetypeIndex::kByBlock) return QeString(kByBlock);
  return QeDbSymbolTableImpl::nameAt(index);
}

// Answers the reserved index for a special name whether or not its slot is filled, so the index
// alone does not prove that a record exists.
int QeDbLinetypeTableImpl::indexOfName(const QeString& name) {
  if (isName(name, kByLayer)) return QeDbLinetypeIndex::kByLayer;
  if (isName(name, kByBlock)) return QeDbLinetypeIndex::kByBlock;
  return QeDbSymbolTableImpl::indexOfName(name);
}

// ---------------------------------------------------------------------------
// Public table

QeDbLinetypeSlotTable* qedbLinetypeTable(const QeRxObject* object) {
  auto* table = dynamic_cast<const QeDbLinetypeSlotTable*>(object);
  // The public class is not enough: the table must also carry the linetype implementation, or the
  // slots could not be reached.
  return table && table->linetypeTableImpl() ? const_cast<QeDbLinetypeSlotTable*>(table) : nullptr;
}

QeDbLinetypeTableImpl* QeDbLinetypeSlotTable::linetypeTableImpl() const {
  return dynamic_cast<QeDbLinetypeTableImpl*>(impl());
}

namespace {
// The entry leaves the sorted index; its item becomes the null id.
void takeOutOfStore(QeDbLinetypeTableImpl* impl, const QeDbObjectId& id) {
  // The item is blanked and not removed because the sorted index stores positions. With items A,
  // B, C, taking out B leaves A, null, C, and position 2 still means C.
  std::vector<QeDbObjectId>& items = impl->items();
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    if (items[i] != id) continue;
    items[i] = QeDbObjectId();
    auto& sorted = impl->sortedIndex();
    for (auto it = sorted.begin(); it != sorted.end(); ++it)
      if (*it == i) {
        // Erasing invalidates the iterator, so the search through the index ends here.
        sorted.erase(it);
        break;
      }
  }
}

// Turns a missing or foreign implementation into an exception, so callers can use the result
// without a test.
QeDbLinetypeTableImpl* mustImpl(const QeDbLinetypeSlotTable* table) {
  QeDbLinetypeTableImpl* impl = table->linetypeTableImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

QeDbObjectId QeDbLinetypeSlotTable::getIdAt(const QeString& name, bool getErased) const {
  checkOpenForRead();
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  // For the two special names getErased has no effect: the slot's id is returned as it stands,
  // which may be null or erased.
  if (isName(name, kByBlock)) return impl->byBlockId;
  if (isName(name, kByLayer)) return impl->byLayerId;
  return QeDbSymbolTableT<QeDbLinetypeTable>::getIdAt(name, getErased);
}

bool QeDbLinetypeSlotTable::has(const QeDbObjectId& id) const {
  checkOpenForRead();
  // Without this test a null id would compare equal to an empty slot and be reported as present.
  if (id.isNull()) return false;
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  if (id == impl->byBlockId || id == impl->byLayerId) return true;
  return QeDbSymbolTableT<QeDbLinetypeTable>::has(id);
}

bool QeDbLinetypeSlotTable::hasName(const QeString& name) const {
  checkOpenForRead();
  // Both special names are reported as present without looking at the slots, so a true answer does
  // not promise a non-null id from getIdAt.
  if (isName(name, kByBlock) || isName(name, kByLayer)) return true;
  return !QeDbSymbolTableT<QeDbLinetypeTable>::getIdAt(name, false).isNull();
}

QeDbObjectId QeDbLinetypeSlotTable::byLayerId() const {
  checkOpenForRead();
  return mustImpl(this)->byLayerId;
}

QeDbObjectId QeDbLinetypeSlotTable::byBlockId() const {
  checkOpenForRead();
  return mustImpl(this)->byBlockId;
}

QeDbSymbolTableRecordPtr QeDbLinetypeSlotTable::findByName(const QeString& name, int openMode, bool openErased) const {
  checkOpenForRead();
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  QeDbObjectId id;
  if (isName(name, kByBlock))
    id = impl->byBlockId;
  else if (isName(name, kByLayer))
    id = impl->byLayerId;
  else
    return qedbTableFindByName(this, name, openMode, openErased);
  // An empty slot gives a null pointer and no exception.
  if (id.isNull()) return QeDbSymbolTableRecordPtr();
  QeDbObjectPtr object = qedbTablesOpen(id, openMode, openErased);
  QeDbSymbolTableRecordPtr record;
  record = object;  // checked
  return record;
}

// Adds an ordinary record to the sorted store, or places a ByBlock or ByLayer record in its slot.
// The record's name decides, so it must be set before the call. The input checks come before the
// table is opened for write, so a rejected record leaves the table untouched.
QeDbObjectId QeDbLinetypeSlotTable::add(QeDbSymbolTableRecord* record) {
  if (!record) throw QeError(eQeInvalidInput);
  if (!QeDbLinetypeTableRecord::cast(record)) throw QeError(eQeNotThatKindOfClass);
  checkOpenForWrite(true, true);
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  const QeString name = record->getName();
  QeDbObjectId* slot = nullptr;
  QeDbObjectId* cache = nullptr;
  // The database keeps its own copies of the two special ids. They must change together with the
  // slots; the pointer stays null when the table has no database.
  QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(database());
  if (isName(name, kByBlock)) {
    slot = &impl->byBlockId;
    cache = dbImpl ? &dbImpl->m_byBlockLinetypeId : nullptr;
  } else if (isName(name, kByLayer)) {
    slot = &impl->byLayerId;
    cache = dbImpl ? &dbImpl->m_byLayerLinetypeId : nullptr;
  } else {
    return QeDbSymbolTableT<QeDbLinetypeTable>::add(record);
  }
  // A null or erased slot may be filled again; a live one makes the name a duplicate, and the
  // exception carries the id already there.
  if (!slot->isErasedOrNull()) throw QeError_DuplicateRecordName(*slot);
  QeDbObjectId id = record->objectId();
  // A record without an id becomes a new database object owned by this table, which needs a
  // database. One that already has an id keeps it and only changes owner.
  if (id.isNull()) {
    if (!database()) throw QeError(eQeNoDatabase);
    id = database()->addObject(record, objectId(), QeDbHandle());
  } else {
    record->setOwnerId(objectId());
  }
  *slot = id;
  if (cache) *cache = id;
  return id;
}

QeDbSymbolTableIteratorPtr QeDbLinetypeSlotTable::makeIterator(bool atBeginning, bool skipErased) const {
  checkOpenForRead();
  // The pointer adopts the reference that the new object starts with. The iterator must be started
  // before it is handed out, since start sets its position and direction.
  QeDbSymbolTableIteratorPtr it(new QeRxObjectImpl<QeDbLinetypeTableIterator>(mustImpl(this)), kQeAdoptRef);
  it->start(atBeginning, skipErased);
  return it;
}

void QeDbLinetypeSlotTable::readDwgFields(QeDbDwgFiler* filer) {
  QeDbSymbolTableT<QeDbLinetypeTable>::readDwgFields(filer);
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  // ByBlock comes before ByLayer, both after the base table's fields. The order must match
  // writeDwgFields, because nothing in the stream tells the two ids apart.
  impl->byBlockId = filer->rdHardOwnershipId();
  impl->byLayerId = filer->rdHardOwnershipId();
}

void QeDbLinetypeSlotTable::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableT<QeDbLinetypeTable>::writeDwgFields(filer);
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  filer->wrHardOwnershipId(impl->byBlockId);
  filer->wrHardOwnershipId(impl->byLayerId);
}

// Works in two passes over the special linetypes, then checks Continuous. The first pass reports
// faults, empties bad slots and collects candidates; the second fills the slots once the
// candidates for both are known. Without fixing, the faults are only reported and counted.
void QeDbLinetypeSlotTable::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableT<QeDbLinetypeTable>::audit(auditInfo);
  if (!auditInfo) return;
  QeDbLinetypeTableImpl* impl = mustImpl(this);
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  // Holds the record found for each slot until the second pass. If the slots are swapped, the
  // ByBlock slot yields the candidate for ByLayer and the ByLayer slot the one for ByBlock, and
  // both records are then reused.
  QeDbObjectId candidate[2];  // ByBlock, ByLayer
  bool fromStore[2] = {false, false};
  const char16_t* names[2] = {kByBlock, kByLayer};
  QeDbObjectId* slots[2] = {&impl->byBlockId, &impl->byLayerId};
  const char16_t* invalidText[2] = {u"LineType ByBlock has invalid name \"%ls\"", u"LineType ByLayer has invalid name %ls"};
  const char16_t* placedText[2] = {u"LineType ByBlock placed in ordinary list", u"LineType ByLayer placed in ordinary list"};

  for (int k = 0; k < 2; ++k) {
    const int other = 1 - k;
    // A store entry of the special name is moved to its slot.
    const QeDbObjectId inStore = QeDbSymbolTableT<QeDbLinetypeTable>::getIdAt(QeString(names[k]), false);
    // An empty or broken slot is reported and refilled, not raised.
    QeDbObjectPtr object = qedbTablesOpen(*slots[k]);
    QeDbSymbolTableRecord* record = object ? QeDbSymbolTableRecord::cast(object.get()).get() : nullptr;
    // A slot is valid when its record opens and bears the right name. A store entry of that name
    // is then a surplus, and the slot keeps its own record.
    if (record && isName(record->getName(), names[k])) {
      if (!inStore.isNull()) {
        ++count;
        auditInfo->printErrorForObject(this, QeString(placedText[k]), QeString(u"Invalid"), QeString(u"Removed"));
        // The slot already holds a live record: the store's entry only
        // leaves the store.
        if (fixing) takeOutOfStore(impl, inStore);
      }
      continue;
    }
    ++count;
    const QeString found = record ? record->getName() : QeString();
    auditInfo->printErrorForObject(this, fmt(invalidText[k], found.c_str()), QeString(names[k]), QeString(names[k]));
    // The store's entry becomes the candidate, replacing one that the other slot may have
    // supplied. It is marked so that it leaves the store later.
    if (!inStore.isNull()) {
      candidate[k] = inStore;
      fromStore[k] = true;
      ++count;
      auditInfo->printErrorForObject(this, QeString(placedText[k]), QeString(u"Invalid"), QeString(u"Removed"));
    }
    // The wrong record gives up the slot. It may serve the other slot if it bears that name and no
    // candidate is known yet; under an ordinary name not yet in the store, it is added there.
    if (fixing && record) {
      const QeDbObjectId misnamed = *slots[k];
      *slots[k] = QeDbObjectId();
      if (isName(found, names[other])) {
        if (candidate[other].isNull()) candidate[other] = misnamed;
      } else if (QeDbSymbolTableT<QeDbLinetypeTable>::getIdAt(found, false).isNull() && !found.isEmpty()) {
        // The base add is called directly because the record's name is neither of the special
        // ones. It runs only if the record can be upgraded to write.
        if (object->upgradeToWrite() == 0) QeDbSymbolTableT<QeDbLinetypeTable>::add(record);
      }
    } else if (fixing) {
      *slots[k] = QeDbObjectId();
    }
  }

  if (fixing) {
    QeDbDatabaseImpl* dbImpl = QeDbDatabase::getImpl(database());
    for (int k = 0; k < 2; ++k) {
      // Slots that passed the first pass are left alone; only those emptied or erased are filled.
      if (!slots[k]->isErasedOrNull()) continue;
      if (!candidate[k].isNull()) {
        *slots[k] = candidate[k];
      } else {
        QeSmartPtr<QeDbLinetypeTableRecord> fresh = QeDbLinetypeTableRecord::createObject();
        fresh->setName(QeString(names[k]));
        // The name is already set, so add finds the empty slot, makes the record a database object
        // and stores its id in the slot.
        add(fresh.get());
      }
      // A candidate is written to the slot without going through add, so the database's copy of
      // the id has to be updated here.
      if (dbImpl) (k == 0 ? dbImpl->m_byBlockLinetypeId : dbImpl->m_byLayerLinetypeId) = *slots[k];
    }
    // Entries moved from the store are taken out only after the slots are filled, so the record is
    // listed in its slot before its old place is blanked.
    for (int k = 0; k < 2; ++k) {
      if (fromStore[k] && !candidate[k].isNull()) takeOutOfStore(impl, candidate[k]);
    }
  }

  // Continuous: present, and first in the store.
  const QeDbObjectId continuous = QeDbSymbolTableT<QeDbLinetypeTable>::getIdAt(QeString(u"Continuous"), false);
  if (continuous.isNull()) {
    ++count;
    auditInfo->printErrorForObject(this, fmt(u"LineType %ls missing", u"Continuous"), QeString(u"Invalid"),
                                   QeString(u"Created"));
    if (fixing) {
      QeSmartPtr<QeDbLinetypeTableRecord> fresh = QeDbLinetypeTableRecord::createObject();
      fresh->setName(QeString(u"Continuous"));
      add(fresh.get());
      // The id exists only after add has put the record into the database, so the move has to
      // follow it.
      impl->moveToFront(fresh->objectId());
    }
  } else {
    // Counts the items before Continuous, including blanked ones. In a store of Dashed, Continuous
    // the index is 1, which is reported and, when fixing, moved to 0.
    int index = 0;
    for (const QeDbObjectId& item : impl->items()) {
      if (item == continuous) break;
      ++index;
    }
    if (index != 0) {
      ++count;
      auditInfo->printErrorForObject(this, fmt(u"LineType Continuous has invalid index %d", index),
                                     fmt(u"Not %d", 0), fmt(u"Set to %d", 0));
      if (fixing) impl->moveToFront(continuous);
    }
  }

  // Counts faults, not records: an empty ByBlock slot whose record sits in the store adds two, one
  // for the slot and one for the misplaced entry.
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

// Any other kind of table goes to the general writer. For linetypes the records are written only
// to a file filer, while ENDTAB is written for each filer type.
void qedbWriteLinetypeTableDxf(const QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  const QeDbLinetypeSlotTable* linetypes = qedbLinetypeTable(table);
  if (!linetypes) {
    qedbWriteSymbolTableDxf(table, filer);
    return;
  }
  table->checkOpenForRead();
  table->writeDxf(filer);
  if (filer->filerType() == QeDbFilerType::kFile) {
    const bool r12 = filer->dwgVersion() <= QeDbVersion::kAC1009;
    const QeDbLinetypeTableImpl* impl = linetypes->linetypeTableImpl();
    for (QeDbSymbolTableIteratorPtr it = linetypes->makeIterator(true, true); !it->done(); it->step(true, true)) {
      const QeDbObjectId id = it->getRecordId();
      // Formats up to R12 get no records for ByBlock and ByLayer. They are recognised by id, so
      // their names need not be read.
      if (r12 && (id == impl->byBlockId || id == impl->byLayerId)) continue;
      QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForRead);
      if (record) record->writeDxf(filer);
    }
  }
  filer->wrString(0, QeString(u"ENDTAB"));
}

// Searches the linetype table of the object's own database and ignores erased entries. An object
// that is null or outside a database raises eQeNoDatabase.
QeDbObjectId qedbLinetypeIdByName(const QeString& name, const QeDbObject* object) {
  QeDbDatabase* db = object ? object->database() : nullptr;
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr table = db->linetypeTableId().openObjectOrThrow(QeDb::kForRead);
  QeDbSymbolTablePtr symbols;
  symbols = table;  // checked
  return symbols->getIdAt(name, false);
}

// ---------------------------------------------------------------------------
// Iterator

void QeDbLinetypeTableIterator::start(bool atBeginning, bool skipErased) {
  // The direction is remembered because done needs it: a forward walk ends after the store, a
  // backward one before ByBlock. States 0, 1 and 2 stand for ByBlock, ByLayer and the store, and 3
  // for the place before the first entry.
  m_backward = !atBeginning;
  m_inner.start(atBeginning, skipErased);
  if (atBeginning) {
    m_state = 0;
    // Empty slots are passed.
    if (m_table->byBlockId.isNull() || (skipErased && m_table->byBlockId.isErased())) step(true, skipErased);
  } else {
    m_state = 2;
    // With no usable ordinary entry, a backward walk begins at ByLayer, or at ByBlock if ByLayer
    // is not usable either.
    if (m_inner.done()) step(false, skipErased);
  }
}

bool QeDbLinetypeTableIterator::done() const {
  // Going forward, state 2 alone is not the end, because the inner iterator may still have entries
  // to give.
  if (m_backward) return m_state == 3;
  return m_state == 2 && m_inner.done();
}

QeDbObjectId QeDbLinetypeTableIterator::getRecordId() const {
  switch (m_state) {
    case 0:
      return m_table->byBlockId;
    case 1:
      return m_table->byLayerId;
    case 2:
      return m_inner.getRecordId();
    default:
      // Reached in state 3, after a backward walk has passed the first entry.
      throw QeError_InvalidIndex();
  }
}

QeDbSymbolTableRecordPtr QeDbLinetypeTableIterator::getRecord(int openMode, bool openErased) const {
  const QeDbObjectId id = getRecordId();
  QeDbObjectPtr object = qedbTablesOpen(id, openMode, openErased);
  if (!object) return QeDbSymbolTableRecordPtr();
  QeDbSymbolTableRecordPtr record;
  record = object;  // checked
  return record;
}

// Moves to the next usable entry and answers whether there is one. An unusable slot falls through
// to the following state within the same call, so a forward step from ByBlock with an empty
// ByLayer slot lands on the first ordinary linetype.
bool QeDbLinetypeTableIterator::step(bool forward, bool skipErased) {
  // A null slot is passed in any case, an erased one only when the caller skips erased records.
  auto usable = [&](const QeDbObjectId& id) { return !id.isNull() && !(skipErased && id.isErased()); };
  if (forward) {
    if (m_state == 0) {
      m_state = 1;
      if (usable(m_table->byLayerId)) return true;
    }
    if (m_state == 1) {
      m_state = 2;
      // The inner iterator is started afresh, so a position left by an earlier seek cannot make
      // the walk begin in the middle of the store.
      m_inner.start(true, skipErased);
      return !m_inner.done();
    }
    if (m_state == 2) return m_inner.step(true, skipErased);
    return false;
  }
  if (m_state == 2) {
    // An inner iterator that is already done is not stepped again; the walk goes straight to
    // ByLayer.
    if (!m_inner.done()) {
      m_inner.step(false, skipErased);
      if (!m_inner.done()) return true;
    }
    // Off the first ordinary entry: straight on to ByLayer.
    m_state = 1;
    if (usable(m_table->byLayerId)) return true;
  }
  if (m_state == 1) {
    m_state = 0;
    if (usable(m_table->byBlockId)) return true;
  }
  m_state = 3;
  return false;
}

bool QeDbLinetypeTableIterator::seek(const QeDbObjectId& id) {
  // The null test keeps a null id from matching an empty slot.
  if (!id.isNull() && id == m_table->byLayerId) {
    m_state = 1;
    return true;
  }
  if (!id.isNull() && id == m_table->byBlockId) {
    m_state = 0;
    return true;
  }
  // The state moves to the store before the search, so even a failed seek leaves the walk there
  // and no longer on a slot.
  m_state = 2;
  return m_inner.seek(id);
}
