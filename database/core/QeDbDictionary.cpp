/*
 * Stores a dictionary's entries in two vectors: the items in the order they were appended, and an
 * index of item numbers ordered by name without regard to case. Removing an entry blanks its item
 * and takes its number out of the index, so the other item numbers, which undo records contain,
 * stay valid. The operations in qedbdict check that the dictionary is open, write a partial undo
 * record where a filer is available and edit both vectors. Undoing runs mostly through the same
 * operations, which thereby write the records for the opposite direction. Iterators read the live
 * vectors, by name through the index or in append order through the items.
 */
#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"

// ---------------------------------------------------------------------------
// Name store

QeDbDictionaryImpl::QeDbDictionaryImpl() {
  // Dictionaries always get full-state records.
  clearFlags(QeDbObjectFlags::kDiffUndo);
}

QeDbDictionaryWithDefaultImpl::QeDbDictionaryWithDefaultImpl() { setFlags(QeDbObjectFlags::kMinVersion); }

// Sorting is put off until a lookup or a name-ordered iterator needs it, so a run of
// appendUnsorted calls costs one sort. Only the item numbers move: items "B", "A" stay in place
// while the index goes from 0, 1 to 1, 0.
void QeDbDictionaryImpl::sortIndex() {
  if (m_sorted) return;
  // Stable: among equal names the first appended stays first.
  std::stable_sort(m_index.begin(), m_index.end(), [&](std::uint32_t a, std::uint32_t b) {
    return QeCompareNoCase(m_items[a].name.c_str(), m_items[b].name.c_str()) < 0;
  });
  m_sorted = true;
  ++m_sortCount;
}

// Sets indexPosition even when the name is absent: it is then the place where the name has to be
// inserted to keep the order. With A, C, F stored, looking up D returns false and position 2.
bool QeDbDictionaryImpl::lookup(const QeString& name, std::uint32_t& indexPosition) {
  sortIndex();
  auto it = std::lower_bound(m_index.begin(), m_index.end(), name, [&](std::uint32_t item, const QeString& key) {
    return QeCompareNoCase(m_items[item].name.c_str(), key.c_str()) < 0;
  });
  indexPosition = static_cast<std::uint32_t>(it - m_index.begin());
  // lower_bound has already ruled out a stored name smaller than the key, so "key not smaller than
  // the stored name" is enough to prove them equal.
  return it != m_index.end() && QeCompareNoCase(name.c_str(), m_items[*it].name.c_str()) >= 0;
}

// Linear, as the index is ordered by name and not by id. It looks at indexed entries alone, so
// blanked items are not found. If an id is listed twice, the first in index order is returned.
bool QeDbDictionaryImpl::lookupId(const QeDbObjectId& id, std::uint32_t& indexPosition) const {
  for (std::uint32_t p = 0; p < m_index.size(); ++p)
    if (m_items[m_index[p]].id == id) {
      indexPosition = p;
      return true;
    }
  return false;
}

void QeDbDictionaryImpl::appendUnsorted(const QeString& name, const QeDbObjectId& id) {
  const auto item = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back(QeDbDictItem{name, id});
  m_index.push_back(item);
  // A single entry is in order by itself; any further one may be out of place, so the index counts
  // as unsorted until the next sortIndex.
  m_sorted = item == 0;
}

// Any name that starts with '*' is replaced by a newly numbered one: with the counter at 4, "*U"
// becomes "*A5". Callers must therefore call this once per stored name and go on with the result,
// as a second call gives another name.
QeString QeDbDictionaryImpl::anonymousName(const QeString& name) {
  if (name.isEmpty() || name[0] != u'*') return name;
  QeString anonymous;
  anonymous.format(u"*A%d", ++anonymousCounter);
  return anonymous;
}

// anonymousCounter is left as it is, so names made after clearing do not repeat earlier ones.
void QeDbDictionaryImpl::clear() {
  m_items.clear();
  m_index.clear();
  m_sorted = true;
}

const QeDbDictItem& QeDbDictionaryImpl::itemAtIndex(std::uint32_t indexPosition) const {
  // Checks both steps, the position in the index and the item number found there, before either
  // vector is read through them.
  if (indexPosition >= m_index.size() || m_index[indexPosition] >= m_items.size()) throw QeError_InvalidIndex();
  return m_items[m_index[indexPosition]];
}

QeDbDictionaryImpl* qedbDictionaryImpl(const QeDbObject* dictionary) {
  return dictionary ? qeCachedCast<QeDbDictionaryImpl>(dictionary->impl()) : nullptr;
}

namespace {

// For callers that cannot go on without the implementation: a null object or one of another class
// throws instead of giving null.
QeDbDictionaryImpl* mustImpl(const QeDbObject* dictionary) {
  QeDbDictionaryImpl* impl = qedbDictionaryImpl(dictionary);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The filer for a partial record of the change, with the record's class
// tag and kind written; null (and the positions marked stale) without one.
QeDbUndoFiler* beginUndo(QeDbDictionary* dictionary, QeDbDictionaryImpl* impl, std::int16_t kind) {
  QeDbUndoFiler* filer = dictionary->undoFilerForWrite();
  if (!filer) {
    // A change that leaves no record may shift index positions noted in earlier records. The flag
    // tells applyUndoRecord to stop relying on them.
    impl->dictionaryFlags |= QeDbDictionaryFlags::kPositionsStale;
    return nullptr;
  }
  filer->wrClass(QeDbDictionary::desc());
  filer->wrInt16(kind);
  return filer;
}

// The caller passes a position in the index, not an item number. The entry's values are recorded
// first, since they are blanked right after, and both numbers go into the record so that undo can
// put the entry back in the same item and at the same place.
void removeAtIndex(QeDbDictionary* dictionary, QeDbDictionaryImpl* impl, std::uint32_t indexPosition) {
  const std::uint32_t item = impl->index().at(indexPosition);
  QeDbDictItem& entry = impl->items().at(item);
  if (QeDbUndoFiler* filer = beginUndo(dictionary, impl, QeDbDictionaryUndo::kRemove)) {
    filer->wrString(entry.name);
    filer->wrHardPointerId(entry.id);
    filer->wrInt32(static_cast<std::int32_t>(item));
    filer->wrInt32(static_cast<std::int32_t>(indexPosition));
  }
  // The item is blanked and not erased: erasing it would renumber all later items and break the
  // numbers in the index and in undo records.
  entry.name = QeString();
  entry.id = QeDbObjectId();
  impl->index().erase(impl->index().begin() + indexPosition);
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations

namespace qedbdict {

QeDbObjectId getIdAt(const QeDbDictionary* dictionary, const QeString& name) {
  return qedbDictionaryGetIdAt(dictionary, name, nullptr);
}

bool containsId(const QeDbDictionary* dictionary, const QeDbObjectId& id) {
  dictionary->checkOpenForRead();
  std::uint32_t position = 0;
  // A null id is refused before the search, as it could otherwise match an entry whose own id is
  // null.
  return !id.isNull() && mustImpl(dictionary)->lookupId(id, position);
}

QeString nameAt(const QeDbDictionary* dictionary, const QeDbObjectId& id) {
  dictionary->checkOpenForRead();
  // Walks the items and not the index, so an object listed under two names gives the one appended
  // first. Erased objects have no name here, although containsId can still find their entry. No
  // match gives an empty string.
  for (const QeDbDictItem& item : mustImpl(dictionary)->items())
    if (!item.id.isErasedOrNull() && item.id == id) return item.name;
  return QeString();
}

QeDbObjectId putByName(QeDbDictionary* dictionary, const QeString& name, QeDbObject* object) {
  if (!object) throw QeError(eQeNullEntityPointer);
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(false, false);
  QeDbDatabase* db = dictionary->database();
  QeDbObjectId id = object->objectId();
  // An object not yet in a database is added to the dictionary's database with the dictionary as
  // owner; one that already has an id only changes owner. The former is impossible when the
  // dictionary itself has no database.
  if (id.isNull()) {
    if (!db) throw QeError(eQeObjectNotInDatabase);
    id = db->addObject(object, dictionary->objectId());
  } else {
    object->setOwnerId(dictionary->objectId());
  }
  QeString key = impl->anonymousName(name);
  // An empty name is treated like "*", so the entry gets a generated name and the key is never
  // empty.
  if (key.isEmpty()) key = impl->anonymousName(QeString(u"*"));
  std::uint32_t position = 0;
  if (QeDbDatabaseModelState* state = qedbModelState(db)) state->undoFlags |= QeDbUndoFlags::kForce;
  dictionary->checkOpenForWrite(false, true);
  if (!impl->lookup(key, position)) {
    if (QeDbUndoFiler* filer = beginUndo(dictionary, impl, QeDbDictionaryUndo::kAdd)) filer->wrString(key);
    const auto item = static_cast<std::uint32_t>(impl->items().size());
    impl->items().push_back(QeDbDictItem{key, id});
    // The position from the failed lookup is the insertion place, so the index stays sorted
    // without another sort.
    impl->index().insert(impl->index().begin() + position, item);
  } else {
    const std::uint32_t item = impl->index()[position];
    const QeDbObjectId old = impl->items()[item].id;
    // Storing the same object under its present name changes nothing, writes no record and, above
    // all, does not erase the object.
    if (old != id) {
      if (QeDbUndoFiler* filer = beginUndo(dictionary, impl, QeDbDictionaryUndo::kReplace)) {
        filer->wrString(key);
        filer->wrHardPointerId(old);
      }
      // Has to precede the erasing of the old object: erased() searches by that object's id and
      // would remove this entry if it still held it.
      impl->items()[item].id = id;
      // The replaced object goes; its notifications may touch the entry.
      if (QeDbObjectPtr replaced = qedbTablesOpen(old, QeDb::kForWrite, false)) replaced->setErased(true);
      // Stored again by item number, not through a reference, since notifications may have resized
      // the items; the bound is tested for the same reason.
      if (item < impl->items().size()) impl->items()[item].id = id;
    }
  }
  // A dictionary without an object id has nothing to be registered as a reactor.
  if (!dictionary->objectId().isNull()) object->addPersistentReactor(dictionary->objectId());
  return id;
}

int entryCount(const QeDbDictionary* dictionary) {
  dictionary->checkOpenForRead();
  // Counts the index, because the item vector also contains the blanked entries.
  return static_cast<int>(mustImpl(dictionary)->index().size());
}

QeDbObjectId removeByName(QeDbDictionary* dictionary, const QeString& name) {
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(false, true);
  std::uint32_t position = 0;
  if (!impl->lookup(name, position)) return QeDbObjectId();
  // The id is copied before the removal, which blanks the item it comes from.
  const QeDbObjectId id = impl->itemAtIndex(position).id;
  removeAtIndex(dictionary, impl, position);
  return id;
}

bool removeId(QeDbDictionary* dictionary, const QeDbObjectId& id) {
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(false, true);
  std::uint32_t position = 0;
  if (!impl->lookupId(id, position)) return false;
  removeAtIndex(dictionary, impl, position);
  return true;
}

void setTreatAsHard(QeDbDictionary* dictionary, bool hard) {
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(true, true);
  if (hard)
    impl->dictionaryFlags |= QeDbDictionaryFlags::kTreatAsHard;
  else
    impl->dictionaryFlags &= static_cast<std::uint8_t>(~QeDbDictionaryFlags::kTreatAsHard);
}

int mergeStyle(const QeDbDictionary* dictionary) { return mustImpl(dictionary)->mergeStyle; }

void onClose(QeDbDictionary* dictionary) {
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  QeDbDatabase* db = dictionary->database();
  // The links are set up when a newly made dictionary closes. Loading, undoing and a clone whose
  // references are still untranslated are left out, and an empty dictionary has nothing to link.
  if (!impl->isFlagSet(QeDbObjectFlags::kNew) || (db && db->isBeingLoaded()) ||
      impl->isFlagSet(QeDbObjectFlags::kBeingUndone) || impl->isFlagSet(QeDbObjectFlags::kUntranslatedClone) ||
      impl->items().empty())
    return;
  // Dead entries are collected first and removed afterwards, so the item loop does not run while
  // entries are being taken out.
  std::vector<QeDbObjectId> dead;
  for (const QeDbDictItem& item : impl->items()) {
    if (item.id.isErasedOrNull()) {
      dead.push_back(item.id);
      continue;
    }
    if (QeDbObjectPtr entry = qedbTablesOpen(item.id, QeDb::kForWrite, false))
      entry->addPersistentReactor(dictionary->objectId());
  }
  for (const QeDbObjectId& id : dead) {
    dictionary->checkOpenForWrite(false, true);
    std::uint32_t position = 0;
    // Blanked items also put their null id into the list. The search goes through the index, so
    // they lead to a removal only if an indexed entry holds a null id itself.
    if (impl->lookupId(id, position)) removeAtIndex(dictionary, impl, position);
  }
}

void applyUndoRecord(QeDbDictionary* dictionary, QeDbDwgFiler* filer, QeRxClass*) {
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  // The record's class tag comes before the kind and is not read here, so the caller must already
  // have consumed it.
  const std::int16_t kind = filer->rdInt16();
  switch (kind) {
    case QeDbDictionaryUndo::kAdd:
      // The removal writes a kRemove record in its turn, which becomes the step that brings the
      // entry back.
      removeByName(dictionary, filer->rdString());
      break;
    case QeDbDictionaryUndo::kReplace: {
      const QeString name = filer->rdString();
      const QeDbObjectId old = filer->rdHardPointerId();
      // The old object was erased when it was replaced, hence the open that admits erased objects.
      // putByName then records the id it displaces, which gives the opposite record.
      QeDbObjectPtr object = old.openObjectOrThrow(QeDb::kForWrite, true);
      putByName(dictionary, name, object.get());
      break;
    }
    case QeDbDictionaryUndo::kRemove: {
      const QeString name = filer->rdString();
      const QeDbObjectId id = filer->rdHardPointerId();
      const std::int32_t item = filer->rdInt32();
      const std::int32_t indexPosition = filer->rdInt32();
      dictionary->checkOpenForWrite(false, true);
      // This case edits the vectors itself instead of calling an operation, so it writes the
      // opposite record by hand: undoing an add by name removes the entry again.
      if (QeDbUndoFiler* redo = dictionary->undoFilerForWrite()) {
        redo->wrClass(QeDbDictionary::desc());
        redo->wrInt16(QeDbDictionaryUndo::kAdd);
        redo->wrString(name);
      }
      if (item < 0 || static_cast<size_t>(item) >= impl->items().size()) throw QeError_InvalidIndex();
      impl->items()[static_cast<size_t>(item)] = QeDbDictItem{name, id};
      auto& index = impl->index();
      // A recorded position is used only while it can be relied on. Otherwise the number goes to
      // the end and the next lookup sorts: with three entries left and position 5 recorded, it is
      // appended as the fourth.
      if ((impl->dictionaryFlags & QeDbDictionaryFlags::kPositionsStale) || indexPosition < 0 ||
          static_cast<size_t>(indexPosition) > index.size()) {
        index.push_back(static_cast<std::uint32_t>(item));
        impl->setSorted(false);
      } else {
        index.insert(index.begin() + indexPosition, static_cast<std::uint32_t>(item));
      }
      break;
    }
    case QeDbDictionaryUndo::kRename: {
      const QeString oldName = filer->rdString();
      const QeString newName = filer->rdString();
      // The names are passed in reverse: the entry now stored under newName is given oldName.
      qedbDictionarySetName(dictionary, newName, oldName);
      break;
    }
    default:
      break;
  }
}

void erased(QeDbDictionary* dictionary, const QeDbObject* object, bool erasing) {
  // Only a real erase removes the entry. Un-erasing does not bring it back here, and during undo
  // the dictionary's own records restore its contents.
  if (!object || !erasing || object->isBeingUndone()) return;
  dictionary->checkOpenForNotify();
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(false, true);
  std::uint32_t position = 0;
  // No entry is an ordinary case, for instance when putByName has already put another id in its
  // place.
  if (!impl->lookupId(object->objectId(), position)) return;
  removeAtIndex(dictionary, impl, position);
}

void goodbye(const QeDbDictionary* dictionary) { dictionary->checkOpenForNotify(); }

void audit(QeDbDictionary* dictionary, QeAuditInfo* auditInfo) {
  if (!auditInfo) return;
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  QeDbDatabase* db = dictionary->database();
  const bool fixing = auditInfo->isFixing();
  int errors = 0;
  const QeString invalid = qedbFormatMessage(db, 497);
  const QeString removed = qedbFormatMessage(db, 516);
  // Write access is requested only once something is to be repaired, so an audit that finds
  // nothing leaves the dictionary open as it was.
  auto fixWrite = [&]() {
    if (fixing && !dictionary->isWriteEnabled()) dictionary->upgradeToWrite();
  };
  if (impl->mergeStyle < 0 || impl->mergeStyle > 5) {
    ++errors;
    QeString value, rule, fix;
    value.format(u"Duplicate record cloning (merge) flag (%d)", impl->mergeStyle);
    rule.format(u"Not %d..%d", 0, 5);
    fix.format(u"Set to %d", 1);
    auditInfo->printErrorForObject(dictionary, value, rule, fix);
    if (fixing) {
      fixWrite();
      impl->mergeStyle = 1;
    }
  }
  // Duplicate references, marked on the stubs while the pass runs.
  std::vector<QeDbStub*> marked;
  // Goes over the items, so the entry appended first keeps the object and later ones are reported.
  // Repairs erase from the index and blank the item, neither of which disturbs this loop.
  for (std::uint32_t item = 0; item < impl->items().size(); ++item) {
    const QeDbObjectId id = impl->items()[item].id;
    if (id.isErasedOrNull()) continue;
    QeDbStub* stub = id.stub();
    if (!stub->hasFlag(QeDbStubFlags::kAuditVisited)) {
      stub->setFlags(QeDbStubFlags::kAuditVisited);
      marked.push_back(stub);
      continue;
    }
    ++errors;
    auditInfo->printErrorForObject(dictionary, qedbFormatMessage(db, 687, auditIdText(id).c_str()), invalid, removed);
    if (fixing) {
      fixWrite();
      auto& index = impl->index();
      auto at = std::find(index.begin(), index.end(), item);
      if (at != index.end()) index.erase(at);
      impl->items()[item] = QeDbDictItem();
    }
  }
  // The marks are on stubs shared with the rest of the database; left set, they would make the
  // next pass report a first reference as a duplicate.
  for (QeDbStub* stub : marked) stub->clearFlags(QeDbStubFlags::kAuditVisited);
  // Entries that do not open.
  std::vector<QeDbObjectId> dead;
  // Ids are gathered before any repair, because erasing from the index while stepping through it
  // would skip the entry after each erased one.
  for (std::uint32_t p = 0; p < impl->index().size(); ++p) {
    const QeDbObjectId id = impl->items()[impl->index()[p]].id;
    if (!qedbTablesOpen(id, QeDb::kForRead, false)) dead.push_back(id);
  }
  for (const QeDbObjectId& id : dead) {
    std::uint32_t position = 0;
    if (!impl->lookupId(id, position)) continue;
    ++errors;
    // The second open also admits erased objects, so the report can describe the object itself; if
    // that fails too, the text of its id is used.
    QeDbObjectPtr any = qedbTablesOpen(id, QeDb::kForRead, true);
    const QeString what = any ? auditObjectText(any.get()) : auditIdText(id);
    auditInfo->printErrorForObject(dictionary, qedbFormatMessage(db, 685, what.c_str()), invalid, removed);
    if (fixing) {
      fixWrite();
      const std::uint32_t item = impl->index()[position];
      impl->index().erase(impl->index().begin() + position);
      impl->items()[item] = QeDbDictItem();
    }
  }
  auditInfo->addErrorsFound(errors);
  if (fixing) auditInfo->addErrorsFixed(errors);
}

}  // namespace qedbdict

// Status separates a missing name from an entry that holds a null id, as the returned id is null
// in both cases. A null status pointer is allowed.
QeDbObjectId qedbDictionaryGetIdAt(const QeDbDictionary* dictionary, const QeString& name, int* status) {
  dictionary->checkOpenForRead();
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  std::uint32_t position = 0;
  if (!impl->lookup(name, position)) {
    if (status) *status = eQeKeyNotFound;
    return QeDbObjectId();
  }
  if (status) *status = 0;
  return impl->itemAtIndex(position).id;
}

QeDbObjectPtr qedbDictionaryFindByName(const QeDbDictionary* dictionary, const QeString& name, int openMode) {
  int status = 0;
  const QeDbObjectId id = qedbDictionaryGetIdAt(dictionary, name, &status);
  if (status != 0) return QeDbObjectPtr();
  return qedbTablesOpen(id, openMode, false);
}

bool qedbDictionarySetName(QeDbDictionary* dictionary, const QeString& oldName, const QeString& newName) {
  if (newName.isEmpty()) return false;
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  dictionary->checkOpenForWrite(false, true);
  const QeString key = impl->anonymousName(newName);
  std::uint32_t oldPosition = 0;
  if (!impl->lookup(oldName, oldPosition)) return false;
  auto& index = impl->index();
  const std::uint32_t item = index[oldPosition];
  // Taken out before the new name is looked up, so the entry cannot collide with itself and a
  // change of case alone, "abc" to "ABC", succeeds. It also makes newPosition right for the
  // shortened index: with A, C, F, renaming A to D leaves C, F, gives position 1 and ends as C, D,
  // F.
  index.erase(index.begin() + oldPosition);
  std::uint32_t newPosition = 0;
  if (impl->lookup(key, newPosition)) {
    // The new name belongs to another entry: the number goes back to where it was, so a refused
    // rename leaves the order unchanged.
    index.insert(index.begin() + oldPosition, item);
    return false;
  }
  index.insert(index.begin() + newPosition, item);
  const QeString stored = impl->items()[item].name;
  impl->items()[item].name = key;
  // Both names are written, the stored spelling of the old one and the final key, which differs
  // from newName when that starts with '*'.
  if (QeDbUndoFiler* filer = beginUndo(dictionary, impl, QeDbDictionaryUndo::kRename)) {
    filer->wrString(stored);
    filer->wrString(key);
  }
  return true;
}

QeDbDictionaryIteratorPtr qedbDictionaryMakeIterator(const QeDbDictionary* dictionary, int kind) {
  dictionary->checkOpenForRead();
  QeDbDictionaryImpl* impl = mustImpl(dictionary);
  // The iterator reads the index as it stands and does not sort, so kind 0 needs it sorted
  // beforehand. Other kinds follow the append order and do not use the index.
  if (kind == 0) impl->sortIndex();
  return QeDbDictionaryIteratorPtr(new QeRxObjectImpl<QeDbDictionaryIterator>(impl, kind == 0, true), kQeAdoptRef);
}

void qedbDictionarySetTreatAsHard(QeDbDictionary* dictionary, bool hard) { qedbdict::setTreatAsHard(dictionary, hard); }

bool qedbDictionaryIsTreatAsHard(const QeDbDictionary* dictionary) {
  dictionary->checkOpenForRead();
  return (mustImpl(dictionary)->dictionaryFlags & QeDbDictionaryFlags::kTreatAsHard) != 0;
}

void qedbDictionarySetMergeStyle(QeDbDictionary* dictionary, int style) { mustImpl(dictionary)->mergeStyle = style; }

// ---------------------------------------------------------------------------
// Iterator

QEDB_DEFINE_MEMBERS(QeDbDictionaryIterator, QeRxIterator, u"QeDbDictionaryIterator", QE_RX_NO_CONS)

QeDbDictionaryIterator::QeDbDictionaryIterator(QeDbDictionaryImpl* dictionary, bool nameOrder, bool skipErased)
    : m_dictionary(dictionary), m_nameOrder(nameOrder), m_skipErased(skipErased) {
  // Moves from the start to the first entry that is not erased, so name() and objectId() can be
  // used before any advance() unless atEnd() is true.
  skip();
}

// Asked anew at each use and not stored, so the end moves along when entries are added or removed
// during the iteration.
std::uint32_t QeDbDictionaryIterator::rangeSize() const {
  return static_cast<std::uint32_t>(m_nameOrder ? m_dictionary->index().size() : m_dictionary->items().size());
}

const QeDbDictItem& QeDbDictionaryIterator::entry(std::uint32_t position) const {
  if (position >= rangeSize()) throw QeError_InvalidIndex();
  return m_nameOrder ? m_dictionary->itemAtIndex(position) : m_dictionary->items()[position];
}

void QeDbDictionaryIterator::skip() {
  if (!m_skipErased) return;
  // In append order this also passes over blanked items, whose ids are null. The cast to unsigned
  // lets one test cover both ends: a position of -1 becomes 4294967295 and counts as past the
  // range.
  while (static_cast<std::uint32_t>(m_position) < rangeSize() && entry(static_cast<std::uint32_t>(m_position)).id.isErasedOrNull())
    m_position += m_step;
}

bool QeDbDictionaryIterator::atEnd() const { return static_cast<std::uint32_t>(m_position) >= rangeSize(); }

bool QeDbDictionaryIterator::advance() {
  // Past the end (entries removed meanwhile) counts as done: restarting
  // would visit entries again.
  if (atEnd()) return false;
  m_position += m_step;
  skip();
  return !atEnd();
}

// Throws an invalid-index error once the iterator is at its end, as entry() checks the position;
// objectId() behaves the same way.
QeString QeDbDictionaryIterator::name() const { return entry(static_cast<std::uint32_t>(m_position)).name; }

QeDbObjectId QeDbDictionaryIterator::objectId() const { return entry(static_cast<std::uint32_t>(m_position)).id; }

QeDbObjectPtr QeDbDictionaryIterator::getObject(int openMode) const {
  return qedbTablesOpen(objectId(), openMode, false);
}

QeRxObjectPtr QeDbDictionaryIterator::current() const { return getObject(QeDb::kForRead); }

// Searches from the first entry whatever the current position, and does not apply skip(), so it
// can stop on an erased entry. If the id is not found the position stays as it was.
bool QeDbDictionaryIterator::seek(const QeDbObjectId& id) {
  for (std::uint32_t p = 0; p < rangeSize(); ++p)
    if (entry(p).id == id) {
      m_position = static_cast<std::int32_t>(p);
      return true;
    }
  return false;
}
