/*
 * Implements the block table, where the current model space and paper space records stand in two
 * slots of their own beside the general list of items. Lookup, membership tests, adding, filing
 * and iteration therefore handle the slots apart and leave the rest to the common symbol table
 * code. The iterator visits model space, paper space and then the items, or the reverse. The
 * operations at the end find records, renumber them after a load, swap the current paper space and
 * read the table from DXF; those that rename listed records mark the list unsorted afterwards.
 */
#include "database/tables/QeDbBlockTable.h"
#include "database/core/QeDbLoadWarning.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"

#include <unordered_set>

namespace {
constexpr char16_t kBlockRecordTable[] = u"BLOCK_RECORD";
QeRxClass* blockRecordClass() { return QeDbBlockTableRecord::desc(); }

// Turns a missing implementation into eQeNotThatKindOfClass, so the callers can use the result
// without a null test.
QeDbBlockTableImpl* mustImpl(const QeDbObject* table) {
  QeDbBlockTableImpl* impl = qedbBlockTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// Checks the class and the implementation as well as opening, so a caller may dereference
// qedbBlockImpl of the result at once.
QeSmartPtr<QeDbBlockTableRecord> openRecord(const QeDbObjectId& id, int mode, bool openErased) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode, openErased);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
  if (!record || !qedbBlockImpl(record.get())) throw QeError(eQeNotThatKindOfClass);
  return record;
}

// Joins the two with no separator: *U and 12 give *U12.
QeString numbered(const QeString& name, int index) {
  QeString text;
  text.format(u"%ls%d", name.c_str(), index);
  return text;
}
}  // namespace

QeDbBlockTableImpl* qedbBlockTableImpl(const QeDbObject* table) {
  return table ? qeCachedCast<QeDbBlockTableImpl>(table->impl()) : nullptr;
}

// The base gets a function, not a descriptor, so the record class is looked up when that function
// is called and not while this object is built.
QeDbBlockTableImpl::QeDbBlockTableImpl() : QeDbSymbolTableImpl(&blockRecordClass, kBlockRecordTable) {}

bool QeDbBlockTableImpl::isRecordClass(const QeRxClass* cls) const {
  QeRxClass* wanted = QeDbBlockTableRecord::desc();
  return cls && wanted && cls->inheritsFrom(wanted);
}

int QeDbBlockTableImpl::itemIndexOf(const QeDbObjectId& id) const {
  if (id.isNull()) return -1;
  // Positions past 0x7FFF are not searched: an id at index 32768 gives -1, the same answer as an
  // id that is not in the list. makeCurrentPaperSpace turns that -1 into an error.
  const auto& list = items();
  for (size_t i = 0; i < list.size() && i <= 0x7FFF; ++i)
    if (list[i] == id) return static_cast<int>(i);
  return -1;
}

void QeDbBlockTableImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (saveArg != 0 && version <= QeDbVersion::kAC1009) {
    struct Slot {
      const char16_t* name;
      QeDbObjectId id;
    };
    for (const Slot& slot : {Slot{u"$MODEL_SPACE", m_modelSpace}, Slot{u"$PAPER_SPACE", m_paperSpace}}) {
      int position = 0;
      // A block that already has the $ name is erased first, since the space record is about to
      // take it. The position found is one in the sorted order, which sortedIndex turns into an
      // index into items.
      if (find(QeString(slot.name), position, false)) {
        QeDbObjectPtr old = qedbTablesOpen(items()[sortedIndex()[static_cast<size_t>(position)]], QeDb::kForWrite);
        if (old) old->setErased(true);
      }
      QeDbObjectPtr record = qedbTablesOpen(slot.id, QeDb::kForWrite);
      if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get())) impl->setNameRaw(QeString(slot.name));
    }
  }
  // The base runs last and so meets the records under their new names.
  QeDbSymbolTableImpl::saveRoundTripData(object, saveArg, version);
}

// ---------------------------------------------------------------------------
// Public class

QeDbObjectId QeDbBlockTableObject::modelSpaceId() const {
  checkOpenForRead();
  return mustImpl(this)->modelSpaceId();
}

QeDbObjectId QeDbBlockTableObject::paperSpaceId() const {
  checkOpenForRead();
  return mustImpl(this)->paperSpaceId();
}

QeDbObjectId QeDbBlockTableObject::getIdAt(const QeString& name, bool getErased) const {
  checkOpenForRead();
  QeDbBlockTableImpl* impl = mustImpl(this);
  // add puts the spaces in their slots and not in the list, so they are compared here, by full
  // name and without regard to case, before the common search. An empty slot has no record to
  // compare.
  for (const QeDbObjectId& slot : {impl->modelSpaceId(), impl->paperSpaceId()}) {
    if (slot.isNull()) continue;
    QeSmartPtr<QeDbBlockTableRecord> record = openRecord(slot, QeDb::kForRead, true);
    if (QeCompareNoCase(qedbBlockImpl(record.get())->fullName.c_str(), name.c_str()) == 0) return slot;
  }
  return QeDbSymbolTableT<QeDbBlockTable>::getIdAt(name, getErased);
}

bool QeDbBlockTableObject::has(const QeDbObjectId& id) const {
  checkOpenForRead();
  QeDbBlockTableImpl* impl = mustImpl(this);
  if (!id.isNull() && (id == impl->modelSpaceId() || id == impl->paperSpaceId())) return true;
  return QeDbSymbolTableT<QeDbBlockTable>::has(id);
}

bool QeDbBlockTableObject::has(const QeString& name) const {
  checkOpenForRead();
  // A space name counts as present even while its slot is empty, so a true answer does not promise
  // that getIdAt finds an id.
  if (qedbIsModelSpaceName(name, QeDbVersion::kCurrent) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent))
    return true;
  return !getIdAt(name).isNull();
}

// A starred name decides the way in: an empty space slot takes its record directly, an anonymous
// block may first get a number, and everything else goes to the common add. The record is checked
// before the table's write access, so a wrong one fails with the table untouched.
QeDbObjectId QeDbBlockTableObject::add(QeDbSymbolTableRecord* record) {
  if (!record) throw QeError(eQeInvalidInput);
  QeDbBlockTableRecordImpl* recordImpl = qedbBlockImpl(record);
  if (!recordImpl || !QeDbBlockTableRecord::cast(record)) throw QeError(eQeNotThatKindOfClass);
  checkOpenForWrite(false, false);
  QeDbBlockTableImpl* impl = mustImpl(this);
  const QeString name = recordImpl->shortName();
  if (!name.isEmpty() && name[0] == u'*') {
    const QeDbObjectId own = record->objectId();
    // A starred record whose id is already in this table is refused; has looks at both slots as
    // well as the list.
    if (!own.isNull() && has(own)) throw QeError_DuplicateRecordName(own);
    // A star and one more character, as in *U, marks the block anonymous. Longer starred names are
    // tried as a space.
    if (name.length() == 2) {
      recordImpl->setFlag(QeDbBlockFlags::kAnonymous, true);
    } else {
      const bool model = qedbIsModelSpaceName(name, QeDbVersion::kCurrent) && impl->modelSpaceId().isNull();
      const bool paper = qedbIsPaperSpaceName(name, QeDbVersion::kCurrent) && impl->paperSpaceId().isNull();
      if (model || paper) {
        QeDbDatabase* db = database();
        if (!db) throw QeError(eQeNoDatabase);
        // A record with no id yet is added to the database with this table as owner; one that has
        // an id only gets its owner set. Either way the common add is skipped, and the record
        // stands in the slot alone.
        QeDbObjectId id = own;
        if (id.isNull())
          id = db->addObject(record, objectId());
        else
          record->setOwnerId(objectId());
        if (model) {
          impl->setModelSpaceId(id);
          db->modelSpaceId();  // the database reads its cached copy again
        } else {
          impl->setPaperSpaceId(id);
        }
        checkOpenForWrite(true, true);
        return id;
      }
    }
    // A file's anonymous blocks keep their numbers: the count may name one.
    if (recordImpl->hasState(QeDbBlockState::kNameNeedsNumber)) {
      // Numbering starts at the size of the list and climbs until the name is free: with 12 items,
      // *U becomes *U12, or *U13 if that is taken. The name has to be settled before the common
      // add below.
      int number = static_cast<int>(impl->items().size());
      do {
        recordImpl->fullName = numbered(name, number++);
      } while (has(recordImpl->fullName));
    }
  }
  return QeDbSymbolTableT<QeDbBlockTable>::add(record);
}

void QeDbBlockTableObject::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // The common fields come first, then model space, then paper space. writeDwgFields uses the same
  // order, and changing just one of the two would put ids into the wrong fields.
  QeDbSymbolTableT<QeDbBlockTable>::readDwgFields(filer);
  QeDbBlockTableImpl* impl = mustImpl(this);
  impl->setModelSpaceId(filer->rdHardOwnershipId());
  impl->setPaperSpaceId(filer->rdHardOwnershipId());
}

void QeDbBlockTableObject::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbSymbolTableT<QeDbBlockTable>::writeDwgFields(filer);
  const QeDbBlockTableImpl* impl = mustImpl(this);
  filer->wrHardOwnershipId(impl->modelSpaceId());
  filer->wrHardOwnershipId(impl->paperSpaceId());
}

// ---------------------------------------------------------------------------
// Iterator

bool QeDbBlockTableIterator::slotSkipped(int state) const {
  const QeDbObjectId id = state == kModelSpace ? m_table->modelSpaceId() : m_table->paperSpaceId();
  // A missing layout record is never visited; an erased one only when asked.
  return id.isNull() || (m_skipErasedSlots && id.isErasedOrNull());
}

// Moves off a slot that is not to be visited until the iterator stands on a slot it may show, in
// the list, or at the end. Going back, a list that has run out leads to paper space, then model
// space, then kDone. With no paper space, for example, a step back from the first item lands on
// model space.
void QeDbBlockTableIterator::settle(bool forward) {
  for (;;) {
    if (m_state == kModelSpace || m_state == kPaperSpace) {
      if (!slotSkipped(m_state)) return;
      if (forward) {
        if (m_state == kModelSpace) {
          m_state = kPaperSpace;
        } else {
          m_state = kItems;
          // The base iterator has had no part in the slots, so it is placed at its first item on
          // entering the list.
          QeDbSymbolTableIterator::start(true, m_skipErasedSlots);
          return;
        }
      } else {
        m_state = m_state == kPaperSpace ? kModelSpace : kDone;
      }
      continue;
    }
    if (m_state == kItems && !forward && QeDbSymbolTableIterator::done()) {
      m_state = kPaperSpace;
      continue;
    }
    return;
  }
}

void QeDbBlockTableIterator::start(bool atBeginning, bool skipErased) {
  m_skipErasedSlots = skipErased;
  if (atBeginning) {
    m_state = kModelSpace;
    settle(true);
  } else {
    m_state = kItems;
    // A backward pass enters the list from its far end. If there is nothing in it, settle goes
    // straight on to paper space.
    QeDbSymbolTableIterator::start(false, skipErased);
    settle(false);
  }
}

bool QeDbBlockTableIterator::done() const {
  if (m_state == kDone) return true;
  // The forward end has no state of its own: m_state stays kItems and the base iterator reports
  // the end. Going back past model space sets kDone.
  if (m_state == kItems) return QeDbSymbolTableIterator::done();
  return false;
}

QeDbObjectId QeDbBlockTableIterator::getRecordId() const {
  switch (m_state) {
    case kModelSpace:
      return m_table->modelSpaceId();
    case kPaperSpace:
      return m_table->paperSpaceId();
    case kItems:
      return QeDbSymbolTableIterator::getRecordId();
    default:
      throw QeError_InvalidIndex();
  }
}

bool QeDbBlockTableIterator::step(bool forward, bool skipErased) {
  m_skipErasedSlots = skipErased;
  if (forward) {
    switch (m_state) {
      case kModelSpace:
        m_state = kPaperSpace;
        settle(true);
        break;
      case kPaperSpace:
        // settle has nothing to do in the list when going forward, so it is not called here.
        m_state = kItems;
        QeDbSymbolTableIterator::start(true, skipErased);
        break;
      case kItems:
        QeDbSymbolTableIterator::step(true, skipErased);
        break;
      default:
        break;
    }
  } else {
    switch (m_state) {
      case kItems:
        QeDbSymbolTableIterator::step(false, skipErased);
        settle(false);
        break;
      case kPaperSpace:
        m_state = kModelSpace;
        settle(false);
        break;
      case kModelSpace:
        m_state = kDone;
        break;
      default:
        break;
    }
  }
  return !done();
}

bool QeDbBlockTableIterator::seek(const QeDbObjectId& id) {
  // The null test keeps a null id from matching an empty slot. When the id is in neither slot the
  // state becomes kItems, even if the base then fails to find it.
  if (!id.isNull() && id == m_table->modelSpaceId()) {
    m_state = kModelSpace;
    return true;
  }
  if (!id.isNull() && id == m_table->paperSpaceId()) {
    m_state = kPaperSpace;
    return true;
  }
  m_state = kItems;
  return QeDbSymbolTableIterator::seek(id);
}

// ---------------------------------------------------------------------------
// Operations

namespace qedbblocktable {

QeDbSymbolTableRecordPtr findByName(const QeDbBlockTable* table, const QeString& name, int openMode,
                                    bool openErased) {
  table->checkOpenForRead();
  QeDbBlockTableImpl* impl = mustImpl(table);
  QeDbObjectId id;
  // Space names go straight to the slots, so the result does not depend on the name stored in the
  // record. An empty slot or an unknown name gives an empty pointer, while a failed open throws.
  if (qedbIsModelSpaceName(name, QeDbVersion::kCurrent))
    id = impl->modelSpaceId();
  else if (qedbIsPaperSpaceName(name, QeDbVersion::kCurrent))
    id = impl->paperSpaceId();
  else
    id = qedbtable::getIdAt(table, name, openErased);
  if (id.isNull()) return QeDbSymbolTableRecordPtr();
  QeDbObjectPtr object = id.openObjectOrThrow(openMode, openErased);
  QeDbSymbolTableRecordPtr record = QeDbSymbolTableRecord::cast(object.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

QeDbSymbolTableIteratorPtr makeIterator(const QeDbBlockTable* table, bool atStart, bool skipErased) {
  table->checkOpenForRead();
  // The pointer takes over the new object without adding a reference. The start call has to
  // follow, as it sets the direction and the first position.
  QeDbSymbolTableIteratorPtr it(new QeRxObjectImpl<QeDbBlockTableIterator>(mustImpl(table)), kQeAdoptRef);
  it->start(atStart, skipErased);
  return it;
}

// Passes each listed record its index in the list; erased ones are opened too, so no position is
// left out. With purge, the hard reference flags must be set beforehand: a live anonymous block
// whose stub lacks the flag is erased.
void renumberAfterLoad(QeDbBlockTable* table, bool purge) {
  QeDbBlockTableImpl* impl = mustImpl(table);
  QeDbDatabase* db = table->database();
  const int loadedVersion = db ? db->loadedFileVersion() : QeDbVersion::kCurrent;
  const auto& list = impl->items();
  for (size_t i = 0; i < list.size(); ++i) {
    const QeDbObjectId id = list[i];
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForWrite, true);
    QeDbBlockTableRecordImpl* record = qedbBlockImpl(object.get());
    if (!record) continue;
    record->renumber(static_cast<int>(i), loadedVersion);
    if (purge && record->hasFlag(QeDbBlockFlags::kAnonymous) && !object->isErased() &&
        !id.stub()->hasFlag(QeDbStubFlags::kHardReferenced))
      object->setErased(true);
  }
  impl->setSorted(false);
}

void renumberAfterLoad(QeDbDatabase* db, bool purge) {
  QeDbObjectPtr object;
  // No database, or no table that opens, means nothing to renumber and raises no error.
  if (!db || db->blockTableId().openObject(object, QeDb::kForWrite) != 0 || !object) return;
  if (QeSmartPtr<QeDbBlockTable> table = QeDbBlockTable::cast(object.get())) renumberAfterLoad(table.get(), purge);
}

// Swaps the chosen record with the one in the paper space slot. Say the slot holds *Paper_Space
// and index 7 holds *Paper_Space0, both with the short name *Paper_Space: the chosen one becomes
// *Paper_Space, and the former goes to index 7 as *Paper_Space7.
void makeCurrentPaperSpace(QeDbBlockTable* table, const QeDbObjectId& recordId) {
  table->checkOpenForRead();
  QeDbBlockTableImpl* impl = mustImpl(table);
  const int index = impl->itemIndexOf(recordId);
  if (index < 0) throw QeError(eQeInvalidDrawing);
  // Both records are opened before anything changes, so a failed open leaves the slot and the list
  // as they were.
  QeSmartPtr<QeDbBlockTableRecord> chosen = openRecord(recordId, QeDb::kForWrite, true);
  QeSmartPtr<QeDbBlockTableRecord> former;
  if (!impl->paperSpaceId().isNull()) former = openRecord(impl->paperSpaceId(), QeDb::kForWrite, true);
  impl->items()[static_cast<size_t>(index)] = impl->paperSpaceId();
  impl->setPaperSpaceId(recordId);
  QeDbBlockTableRecordImpl* chosenImpl = qedbBlockImpl(chosen.get());
  chosenImpl->fullName = chosenImpl->shortName();
  if (former) {
    QeDbBlockTableRecordImpl* formerImpl = qedbBlockImpl(former.get());
    formerImpl->fullName = numbered(formerImpl->shortName(), index);
  }
  impl->setSorted(false);
}

namespace {
// One report of the DXF table reader: to the audit information when
// recovering, else a warning line for the host.
void reportRecord(QeDbBlockTable* table, QeDbDxfFiler* filer, QeDbObject* record, const QeString& text,
                  int validationCode, const QeString& defaultText) {
  QeDbDatabase* db = table->database();
  // An audit counts the error as found and fixed at once, as the caller renames or passes over the
  // record itself. With neither an audit nor host services the report is dropped.
  if (QeAuditInfo* audit = filer->auditInfo()) {
    audit->printErrorForObject(record, text, qedbFormatMessage(db, validationCode), defaultText);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    return;
  }
  if (db && db->appServices()) {
    QeString line = auditObjectText(record);
    line += u": ";
    line += text;
    line += u" - ";
    line += defaultText;
    // A record renamed or passed over: its rows are not where the file has them.
    qedbLoadWarning(db->appServices(), line, QeDbWarningLoss::kMayLoseObjects);
  }
}
}  // namespace

int readDxf(QeDbBlockTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject) {
  table->checkOpenForWrite(true, true);
  const int rc = table->readDxf(filer);
  if (rc != 0) return rc;
  QeDbDatabase* db = table->database();
  const int version = filer->dwgVersion();
  // What the table holds, by stub: asking the table about each record read
  // scans it each time, quadratic in the blocks of the file.
  std::unordered_set<const QeDbStub*> held;
  const auto hold = [&held](const QeDbObjectId& id) {
    // Null stubs stay out, so a record that has no stub is not taken for one already held.
    if (id.stub()) held.insert(id.stub());
  };
  {
    const QeDbBlockTableImpl* impl = mustImpl(table);
    held.reserve(impl->items().size() + 2);
    for (const QeDbObjectId& id : impl->items()) hold(id);
    hold(impl->modelSpaceId());
    hold(impl->paperSpaceId());
  }
  bool modelSpaceRead = false, paperSpaceRead = false;
  while (!filer->atEOF()) {
    if (filer->nextItem() != 0) return eQeBadDxfSequence;
    if (filer->rdStringValue() == u"ENDTAB") return 0;
    // The item just read begins the next record and is put back for readObject. The reader has to
    // consume rows even when it returns null, or the loop would meet the same item again without
    // end.
    filer->pushBackItem();
    QeDbObjectPtr object = readObject ? readObject(filer) : QeDbObjectPtr();
    if (!object) {
      if (!readObject) return eQeBadDxfSequence;
      continue;
    }
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    if (!impl) throw QeError(eQeNotThatKindOfClass);
    // An object that is not new, or that the table already holds, is left alone, so it is not
    // added twice.
    if (!record->isNewObject() || held.count(record->objectId().stub())) continue;
    if (impl->fullName.isEmpty()) {
      QeString generated;
      generated.format(u"%ls_%d", qedbFormatMessage(db, 484).c_str(), 0);
      impl->setNameRaw(generated);
      reportRecord(table, filer, record.get(), qedbFormatMessage(db, 617), 497, generated);
    }
    QeString readName = impl->fullName;
    const bool model = qedbIsModelSpaceName(readName, version);
    if (model || qedbIsPaperSpaceName(readName, version)) {
      // The file's first record of a space takes the space; a second goes
      // where a layout's block may stand rather than beside it unnoticed.
      bool& taken = model ? modelSpaceRead : paperSpaceRead;
      if (taken) {
        // Tries *Paper_Space0 first, then 1, 2 and so on: if 0 and 1 exist, the record becomes
        // *Paper_Space2. A second model space record gets a paper space name too.
        QeString unique = u"*Paper_Space0";
        for (int n = 1; !qedbtable::getIdAt(table, unique, false).isNull(); ++n)
          unique.format(u"*Paper_Space%d", n);
        reportRecord(table, filer, record.get(), qedbFormatMessage(db, 620, readName.c_str()), 497,
                     u"Renamed " + unique);
        readName = unique;
        impl->setNameRaw(readName);
      }
      taken = true;
      hold(table->add(record.get()));
    } else if (!qedbtable::getIdAt(table, readName, false).isNull()) {
      // The block already in the table keeps the name; this one is reported and not added.
      reportRecord(table, filer, record.get(), qedbFormatMessage(db, 620, readName.c_str()), 497,
                   qedbFormatMessage(db, 646));
      continue;
    } else {
      hold(table->add(record.get()));
    }
    // add may have chosen a number itself, such as *U12 for a record read as *U5. The name from
    // the file is put back, and the list is marked unsorted because the name changed after the
    // add.
    if (impl->fullName != readName) {
      impl->setNameRaw(readName);
      mustImpl(table)->setSorted(false);
    }
  }
  // The data ended before ENDTAB, so the table counts as incomplete even though the records read
  // so far stay in it.
  return eQeBadDxfSequence;
}

}  // namespace qedbblocktable
