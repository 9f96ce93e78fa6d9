/*
 * Keeps a table as two lists, the record ids in item order and an index of item numbers in
 * case-insensitive name order, and does lookup, insertion, renaming and iteration over them. The
 * index stores no names: a comparison reads the name through the record's id, so a name that
 * changes without its entry being moved puts the index out of order. lowerBound sorts on demand,
 * and find, add and renameEntry build on it; a position they obtain is valid until the index next
 * changes. The free functions check that the table is open and turn positions into ids. The
 * iterator walks the item list and does not use the index.
 */
#include "database/tables/QeDbSymbolTableImpl.h"

#include <algorithm>
#include <cstdint>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"

// ---------------------------------------------------------------------------
// Errors

QeDuplicateRecordNameContext::QeDuplicateRecordNameContext(const QeDbObjectId& id, const QeString& description)
    : QeErrorContextWithId(eQeDuplicateRecordName, id), m_description(description), m_handle(id.handle()) {}

QeString QeDuplicateRecordNameContext::messageText() const {
  const char16_t* code = QeResultMessageText(eQeDuplicateRecordName);
  // A code without a text gives an empty start, so the message still carries the description and
  // the handle.
  QeString text(code ? code : u"");
  text += u" ";
  text += m_description.isEmpty() ? QeString(u"object") : m_description;
  text += u": (";
  text += m_handle.toString();
  text += u")";
  return text;
}

QeError_DuplicateRecordName::QeError_DuplicateRecordName(const QeDbObjectId& existing)
    : QeError(QeSmartPtr<QeErrorContext>(new QeRxObjectImpl<QeDuplicateRecordNameContext>(existing), kQeAdoptRef)
                  .get()) {}

// The id travels in the error's context; a context of another type, or none, gives a null id.
QeDbObjectId QeError_DuplicateRecordName::existingId() const {
  auto* ctx = dynamic_cast<QeErrorContextWithId*>(context());
  return ctx ? ctx->id() : QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Table implementation

QeDbSymbolTableImpl::QeDbSymbolTableImpl(QeRxClass* (*recordClass)(), const char16_t* tableName, bool uniqueNames)
    : m_recordClass(recordClass), m_tableName(tableName), m_uniqueNames(uniqueNames) {}

// An item number past the end yields an empty name instead of an error.
QeString QeDbSymbolTableImpl::keyAt(std::uint32_t itemIndex) const {
  if (itemIndex >= m_items.size()) return QeString();
  return qedbSymbolTableRecordName(m_items[itemIndex]);
}

// Reorders the index and leaves the items where they are, so item numbers held elsewhere stay
// valid. The flag makes this cheap to call before each lookup: after a run of appendUnsorted
// calls, the first lookup pays for one sort.
void QeDbSymbolTableImpl::sortIndex() {
  if (m_sorted) return;
  // One open per record, not one per comparison.
  std::vector<QeString> keys;
  keys.reserve(m_items.size());
  for (std::uint32_t i = 0; i < m_items.size(); ++i) keys.push_back(keyAt(i));
  // Stable, so that equal names keep their item order between runs.
  std::stable_sort(m_sortedIndex.begin(), m_sortedIndex.end(), [&](std::uint32_t a, std::uint32_t b) {
    // An index entry without an item compares as an empty name and so sorts to the front.
    const QeString& ka = a < keys.size() ? keys[a] : QeString();
    const QeString& kb = b < keys.size() ? keys[b] : QeString();
    return QeCompareNoCase(ka.c_str(), kb.c_str()) < 0;
  });
  m_sorted = true;
  ++m_sortCount;
}

QeDbObjectId QeDbSymbolTableImpl::idAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) throw QeError_InvalidIndex();
  return m_items[static_cast<size_t>(index)];
}

// The result is an item number, usable with idAt and nameAt, and not the position in the sorted
// index that findId reports. With index [2, 0, 1], an id found at position 0 gives 2.
int QeDbSymbolTableImpl::indexOfId(const QeDbObjectId& id) {
  int position = 0;
  if (!findId(id, position)) return -1;
  return static_cast<int>(m_sortedIndex[static_cast<size_t>(position)]);
}

QeString QeDbSymbolTableImpl::nameAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) throw QeError_InvalidIndex();
  return keyAt(static_cast<std::uint32_t>(index));
}

// Erased records are passed over here, so a name held by erased records alone gives -1.
int QeDbSymbolTableImpl::indexOfName(const QeString& name) {
  int position = 0;
  if (!find(name, position, false)) return -1;
  return static_cast<int>(m_sortedIndex[static_cast<size_t>(position)]);
}

bool QeDbSymbolTableImpl::isRecordClass(const QeRxClass* cls) const {
  if (!cls) return false;
  // Without a class function the table accepts anything derived from the general record class.
  QeRxClass* wanted = m_recordClass ? m_recordClass() : QeDbSymbolTableRecord::desc();
  return wanted && cls->inheritsFrom(wanted);
}

namespace {
// Where earlier searches of a table for a name ended. Look-ups repeat (the
// layer of each entity read, the block of each reference, the application
// of each extended-data block), and each step of a search opens a record. A
// hint is taken only when the order confirms it, so a stale one, or two
// names sharing a slot, cost two opens.
struct SearchHint {
  // A null table matches no real one, so a slot that was never filled is not taken as a hint. The
  // address is compared and never dereferenced, which lets a hint outlive its table.
  const void* table = nullptr;
  std::size_t key = 0;
  std::size_t position = 0;
};
constexpr std::size_t kHints = 1024;
// Each thread has its own slots, so reading and writing hints needs no lock.
thread_local SearchHint t_hints[kHints];

// Equal for names that differ only in the case of ASCII letters; names that
// fold alike otherwise may differ here and only miss their hint.
std::size_t hintKey(const void* table, const QeString& name) {
  std::size_t h = reinterpret_cast<std::uintptr_t>(table) * 0x9E3779B97F4A7C15ull;
  // Capitals are folded before mixing, 'A' (65) becoming 97, so "Layer" and "LAYER" share a key.
  // The table's address is the seed, which keeps the same name in different tables apart.
  for (const char16_t c : name.view()) h = (h ^ (c >= u'A' && c <= u'Z' ? c + 32 : c)) * 0x100000001B3ull;
  // Names often differ in their last character only: mixed so that every
  // bit of the slot depends on it.
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  // The slot is the key modulo 1024, its low ten bits, so the high half is folded down into them.
  return h ^ (h >> 32);
}
}  // namespace

// Gives the first position whose name is not less than the one sought, and true when that name is
// equal. On false the position is still set: it is where the name would have to be inserted,
// possibly one past the end.
bool QeDbSymbolTableImpl::lowerBound(const QeString& name, int& position) {
  sortIndex();
  const size_t count = m_sortedIndex.size();
  const std::size_t key = hintKey(this, name);
  SearchHint& hint = t_hints[key % kHints];
  // The index may have shrunk since the hint was stored, so the position is checked before it is
  // used.
  if (hint.table == this && hint.key == key && hint.position < count) {
    const size_t at = hint.position;
    // An equal name here and a smaller one just before it prove that this is the first of its run,
    // the same answer the search below would give.
    if (QeCompareNoCase(keyAt(m_sortedIndex[at]).c_str(), name.c_str()) == 0 &&
        (at == 0 || QeCompareNoCase(keyAt(m_sortedIndex[at - 1]).c_str(), name.c_str()) < 0)) {
      position = static_cast<int>(at);
      return true;
    }
  }
  // With names A, B, B, C and "b" sought, mid is 2, 1, then 0, and lo ends at 1, the first B. For
  // "BA" lo ends at 3, in front of C.
  size_t lo = 0;
  size_t hi = count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (QeCompareNoCase(keyAt(m_sortedIndex[mid]).c_str(), name.c_str()) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  position = static_cast<int>(lo);
  // The entry at lo is not less than the name, so "name not less than entry" can hold only when
  // they are equal.
  const bool found = lo < count && QeCompareNoCase(name.c_str(), keyAt(m_sortedIndex[lo]).c_str()) >= 0;
  if (found) hint = SearchHint{this, key, lo};
  return found;
}

// Walks the run of equal names to the first live record. If all are erased, the answer is the
// first of them when erased ones are wanted; otherwise it is false, with the position just behind
// the run, which is still a correct place to insert.
bool QeDbSymbolTableImpl::find(const QeString& name, int& position, bool getErasedRecord) {
  if (!lowerBound(name, position)) return false;
  const int first = position;
  for (;;) {
    const QeDbObjectId id = m_items[m_sortedIndex[static_cast<size_t>(position)]];
    if (!id.isErasedOrNull()) return true;
    ++position;
    if (static_cast<size_t>(position) >= m_sortedIndex.size() ||
        QeCompareNoCase(keyAt(m_sortedIndex[static_cast<size_t>(position)]).c_str(), name.c_str()) != 0) {
      if (getErasedRecord) {
        position = first;
        return true;
      }
      return false;
    }
  }
}

// The id goes to the end of the items, so existing item numbers do not shift; only the index gets
// an entry in the middle. The sorted flag is left alone, so the position must come from a lookup
// of the record's name. Returns the item number, not the position.
int QeDbSymbolTableImpl::insertAt(const QeDbObjectId& id, int position) {
  const auto itemIndex = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back(id);
  position = std::clamp(position, 0, static_cast<int>(m_sortedIndex.size()));
  m_sortedIndex.insert(m_sortedIndex.begin() + position, itemIndex);
  return static_cast<int>(itemIndex);
}

void QeDbSymbolTableImpl::appendUnsorted(const QeDbObjectId& id) {
  const auto itemIndex = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back(id);
  m_sortedIndex.push_back(itemIndex);
  // A single entry is in order by itself; after any later append the order is unknown until the
  // next sort.
  m_sorted = itemIndex == 0;
}

// A linear scan of the index by id, which needs neither names nor a sorted index. A null id is
// refused at once, so null entries cannot be matched.
bool QeDbSymbolTableImpl::findId(const QeDbObjectId& id, int& position) const {
  if (id.isNull()) return false;
  for (size_t i = 0; i < m_sortedIndex.size(); ++i) {
    const std::uint32_t item = m_sortedIndex[i];
    if (item < m_items.size() && m_items[item] == id) {
      position = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void QeDbSymbolTableImpl::clearItems() {
  m_items.clear();
  m_sortedIndex.clear();
  // An empty index counts as sorted. Hints for the old content fail their range or name check.
  m_sorted = true;
}

// Must run while the record still has its old name, since the entry is located by that name. After
// success the index is in order again only once the new name is stored.
int QeDbSymbolTableImpl::renameEntry(const QeString& oldName, const QeString& newName, const QeDbObjectId& id) {
  int position = 0;
  if (!lowerBound(oldName, position)) return eQeKeyNotFound;
  int entry = -1;
  // Several records can share the old name, erased ones among them, so the id picks the right
  // entry within the run.
  for (size_t p = static_cast<size_t>(position); p < m_sortedIndex.size(); ++p) {
    const std::uint32_t item = m_sortedIndex[p];
    if (QeCompareNoCase(keyAt(item).c_str(), oldName.c_str()) != 0) break;
    if (m_items[item] == id) {
      entry = static_cast<int>(p);
      break;
    }
  }
  if (entry < 0) return eQeKeyNotFound;
  const std::uint32_t item = m_sortedIndex[static_cast<size_t>(entry)];
  // Taken out before the search, so the record's old name cannot disturb the order and the record
  // cannot clash with itself when only the case changes, as from "Wall" to "WALL".
  m_sortedIndex.erase(m_sortedIndex.begin() + entry);
  const bool erased = id.isErasedOrNull();
  int target = 0;
  // An erased record may take a name that is in use; a live one may not if a live record holds it.
  // When nothing is found, target is already the place to insert.
  if (find(newName, target, erased) && !erased) {
    m_lastDuplicate = m_items[m_sortedIndex[static_cast<size_t>(target)]];
    // Puts the entry back where it was, so a refused rename leaves the index unchanged.
    m_sortedIndex.insert(m_sortedIndex.begin() + entry, item);
    return eQeDuplicateRecordName;
  }
  m_sortedIndex.insert(m_sortedIndex.begin() + target, item);
  return 0;
}

void QeDbSymbolTableImpl::moveToFront(const QeDbObjectId& id) {
  int position = 0;
  if (!findId(id, position)) return;
  const std::uint32_t k = m_sortedIndex[static_cast<size_t>(position)];
  // The entry for item 0 must be redirected before the moved one becomes 0, or both would end up
  // as k. Items A, B, C with index [2, 0, 1] and C moved: the loop gives [2, 2, 1], the next line
  // [0, 2, 1], and the swap C, B, A, so the index still reads C, A, B.
  for (std::uint32_t& entry : m_sortedIndex)
    if (entry == 0) entry = k;
  m_sortedIndex[static_cast<size_t>(position)] = 0;
  std::swap(m_items[0], m_items[k]);
  m_sorted = false;
}

QeDbSymbolTableImpl* qedbTableImpl(const QeDbObject* table) {
  return table ? qeCachedCast<QeDbSymbolTableImpl>(table->impl()) : nullptr;
}

namespace {
// Throws where qedbTableImpl returns null, so callers can use the result without a check.
QeDbSymbolTableImpl* mustImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

// ---------------------------------------------------------------------------
// Table operations

namespace qedbtable {

QeDbObjectId getIdAt(const QeDbSymbolTable* table, const QeString& name, bool getErased) {
  table->checkOpenForRead();
  QeDbSymbolTableImpl* impl = mustImpl(table);
  int position = 0;
  if (!impl->find(name, position, getErased)) return QeDbObjectId();
  // Two steps: the position selects an item number, and that selects the id.
  return impl->items()[impl->sortedIndex()[static_cast<size_t>(position)]];
}

bool hasId(const QeDbSymbolTable* table, const QeDbObjectId& id) {
  table->checkOpenForRead();
  int position = 0;
  return mustImpl(table)->findId(id, position);
}

// The class and name checks come before the table is opened for writing, and the insertion comes
// last, so an exception on the way leaves the index without the new entry.
QeDbObjectId add(QeDbSymbolTable* table, QeDbSymbolTableRecord* record) {
  if (!record) throw QeError(eQeInvalidInput);
  QeDbSymbolTableImpl* impl = mustImpl(table);
  QeDbDatabase* db = table->database();
  if (!db) throw QeError(eQeNoDatabase);
  if (!impl->isRecordClass(record->classDescriptor())) throw QeError(eQeNotThatKindOfClass);
  const QeString name = record->getName();
  if (name.isEmpty()) throw QeError(eQeEmptyRecordName);
  table->checkOpenForWrite(true, true);
  int position = 0;
  if (impl->checksDuplicateNames(record) && impl->find(name, position, false)) {
    const QeDbObjectId holder = impl->items()[impl->sortedIndex()[static_cast<size_t>(position)]];
    // The record itself (read again from its drawing's file): there already.
    if (holder == record->objectId()) return holder;
    throw QeError_DuplicateRecordName(holder);
  }
  // Where duplicates are allowed, the new entry goes in front of the records with the same name.
  // In the other case find has already set the position.
  if (!impl->checksDuplicateNames(record)) impl->lowerBound(name, position);
  // A null id means that the record is not in a database yet: it is added with the table as owner.
  // A record that has an id keeps it and only changes owner.
  QeDbObjectId id = record->objectId();
  if (id.isNull())
    id = db->addObject(record, table->objectId(), QeDbHandle());
  else
    record->setOwnerId(table->objectId());
  const int item = impl->insertAt(id, position);
  return impl->items()[static_cast<size_t>(item)];
}

}  // namespace qedbtable

QeDbObjectId qedbTableGetIdAt(const QeDbSymbolTable* table, const QeString& name, bool getErasedRecord) {
  return qedbtable::getIdAt(table, name, getErasedRecord);
}

QeDbSymbolTableRecordPtr qedbTableFindByName(const QeDbSymbolTable* table, const QeString& name, int openMode,
                                             bool getErasedRecord) {
  // The block and linetype tables keep records in slots outside the store.
  if (qedbBlockTableImpl(table))
    return qedbblocktable::findByName(static_cast<const QeDbBlockTable*>(table), name, openMode, getErasedRecord);
  table->checkOpenForRead();
  // A linetype table is asked through its virtual getIdAt, so that its own lookup answers; other
  // tables use the shared one.
  const QeDbObjectId id = qedbLinetypeTable(table) ? table->getIdAt(name, getErasedRecord)
                                                   : qedbtable::getIdAt(table, name, getErasedRecord);
  return qedbTablesOpenAs<QeDbSymbolTableRecord>(id, openMode, getErasedRecord);
}

bool qedbTableHasId(const QeDbSymbolTable* table, const QeDbObjectId& id) { return qedbtable::hasId(table, id); }

QeDbSymbolTableIteratorPtr qedbTableMakeIterator(const QeDbSymbolTable* table, bool atBeginning, bool skipErased) {
  if (qedbBlockTableImpl(table))
    return qedbblocktable::makeIterator(static_cast<const QeDbBlockTable*>(table), atBeginning, skipErased);
  if (const QeDbLinetypeSlotTable* linetypes = qedbLinetypeTable(table))
    return linetypes->makeIterator(atBeginning, skipErased);
  table->checkOpenForRead();
  // A new iterator stands at -1, so start has to place it before it is used.
  QeDbSymbolTableIteratorPtr it(new QeRxObjectImpl<QeDbSymbolTableIterator>(mustImpl(table)), kQeAdoptRef);
  it->start(atBeginning, skipErased);
  return it;
}

// ---------------------------------------------------------------------------
// Iterator

QEDB_DEFINE_MEMBERS(QeDbSymbolTableIterator, QeRxObject, u"QeDbSymbolTableIterator", QE_RX_NO_CONS)

std::uint32_t QeDbSymbolTableIterator::count() const {
  return static_cast<std::uint32_t>(m_table->items().size());
}

void QeDbSymbolTableIterator::start(bool atBeginning, bool skipErased) {
  m_skipErased = skipErased;
  if (atBeginning) {
    m_position = 0;
    m_step = 1;
  } else {
    // For an empty table this is -1, which already counts as done.
    m_position = static_cast<std::int32_t>(count()) - 1;
    m_step = -1;
  }
  skip(m_step);
}

// The cast turns -1 into the largest unsigned value, so one comparison covers both ends.
bool QeDbSymbolTableIterator::done() const { return static_cast<std::uint32_t>(m_position) >= count(); }

QeDbObjectId QeDbSymbolTableIterator::getRecordId() const {
  if (done()) throw QeError_InvalidIndex();
  return m_table->items()[static_cast<size_t>(m_position)];
}

QeDbSymbolTableRecordPtr QeDbSymbolTableIterator::getRecord(int openMode, bool openErased) const {
  const QeDbObjectId id = getRecordId();
  QeDbObjectPtr object = id.openObjectOrThrow(openMode, openErased);
  QeDbSymbolTableRecordPtr record;
  record = object;  // checked: eQeNotThatKindOfClass for another class
  return record;
}

// Moves on from erased and null entries in the given direction until a live one or an end is
// reached. Does nothing when erased records are wanted.
void QeDbSymbolTableIterator::skip(int direction) {
  if (!m_skipErased) return;
  while (!done()) {
    const QeDbObjectId id = m_table->items()[static_cast<size_t>(m_position)];
    // A redirected id is opened once so that its erased state is known.
    if (qedbIsRedirected(id)) qedbTablesOpen(id, QeDb::kForRead, true);
    if (!id.isErasedOrNull()) return;
    m_position += direction;
  }
}

bool QeDbSymbolTableIterator::step(bool forward, bool skipErased) {
  m_skipErased = skipErased;
  const int d = forward ? 1 : -1;
  const auto n = static_cast<std::int32_t>(count());
  if (done()) {
    // Run off one end and stepped back in: land on the first live record
    // at that end.
    if (n > 0 && ((m_position == -1 && forward) || (m_position >= n && !forward))) {
      m_position = forward ? 0 : n - 1;
      skip(d);
      return !done();
    }
    return false;
  }
  m_position += d;
  skip(d);
  return !done();
}

// Finds erased records too, whatever the skip setting. When the id is not there, the position
// stays as it was.
bool QeDbSymbolTableIterator::seek(const QeDbObjectId& id) {
  const auto& items = m_table->items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == id) {
      m_position = static_cast<std::int32_t>(i);
      return true;
    }
  return false;
}

void QeDbSymbolTableIterator::seekRecord(const QeDbSymbolTableRecord* record) {
  if (record) seek(record->objectId());
}
