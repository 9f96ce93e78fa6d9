/*
 * Guards access to a style's dimension variables, which sit in an implementation object behind the
 * public record. The generated getters check read access and return the field. The generated
 * setters test numbers and ids first, then write access, then store the value and call
 * markChanged, which raises the counter and sets the flag that setModified(false) clears; texts
 * and colours skip the value test. The length factor repair in audit, ids restored from handles
 * and the bulk copy from a database write the block directly and count no change.
 */
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/tables/QeDbDimStyleTable.h"

#include <type_traits>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"

// ---------------------------------------------------------------------------
// Implementation

void QeDbDimStyleTableRecordImpl::setModified(bool modified) {
  QeDbSymbolTableRecordImpl::setModified(modified);
  // Only the flag is reset; changeCounter keeps its value, so a follower that remembers an earlier
  // count can still see the change later.
  if (!modified) changed = false;
}

void QeDbDimStyleTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  QeDimensionInfo::audit(auditInfo, db, self.get());
  // Zero is the one length factor the variable check lets through that no
  // measurement can use.
  if (m_DIMLFAC != 0.0) return;
  // Counted and reported before the fixing test, so an audit that only checks reports a zero
  // DIMLFAC and leaves it in place.
  auditInfo->addErrorsFound(1);
  auditInfo->printError(self ? auditObjectText(self.get()) : QeString(), qedbFormatMessage(db, 526, u"Dimlfac"),
                        qedbFormatMessage(db, 488), qedbFormatMessage(db, 502, 1.0));
  if (!auditInfo->isFixing()) return;
  auditInfo->addErrorsFixed(1);
  m_DIMLFAC = 1.0;
}

void QeDbDimStyleTableRecordImpl::setIdFromHandle(int index, const QeDbHandle& handle) {
  QeDbDatabase* db = database();
  QeDbObjectId id;
  // A null handle or a missing database leaves id null, and that null is stored, clearing the
  // variable.
  if (db && !handle.isNull()) id = db->objectIdOfHandle(handle, false);
  setIdAt(index, id);
}

// ---------------------------------------------------------------------------
// Public record

QeDbDimStyleRecord* qedbDimStyle(const QeRxObject* object) {
  auto* record = qeCachedCast<const QeDbDimStyleRecord>(object);
  // The cast drops const so that one lookup serves readers and writers; a setter still has to pass
  // the write check.
  return record && record->dimStyleImpl() ? const_cast<QeDbDimStyleRecord*>(record) : nullptr;
}

bool isDimStyleChanged(const QeDbObject* object) {
  const QeDbDimStyleRecord* record = qedbDimStyle(object);
  return record && record->dimStyleImpl()->changed;
}

QeDbDimStyleTableRecordImpl* QeDbDimStyleRecord::dimStyleImpl() const {
  return qeCachedCast<QeDbDimStyleTableRecordImpl>(impl());
}

namespace {

QeDbDimStyleTableRecordImpl* mustImpl(const QeDbDimStyleRecord* record) {
  QeDbDimStyleTableRecordImpl* impl = record->dimStyleImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The table an id variable must name a record of.
QeDbObjectId tableFor(QeDbDatabase* db, int index) {
  using namespace QeDimVar;
  switch (index) {
    case kDIMTXSTY: return db->textStyleTableId();
    case kDIMLTYPE: case kDIMLTEX1: case kDIMLTEX2: return db->linetypeTableId();
    default: return db->blockTableId();
  }
}

}  // namespace

void qedimCheckTableId(QeDbDatabase* own, int index, const QeDbObjectId& id) {
  const QeString name = qedimDisplayName(index);
  // A null text style is refused only where no database can be found.
  const bool nullNeedsDatabase = index == QeDimVar::kDIMTXSTY;
  if (id.isNull() && !nullNeedsDatabase) return;
  // The record's own database comes first; a record outside any drawing falls back on the database
  // of the id.
  QeDbDatabase* db = own ? own : id.database();
  if (!db) throw QeError_InvalidSysvarValue(name);
  if (id.isNull()) return;
  QeDbObjectPtr object = qedbTablesOpen(tableFor(db, index), QeDb::kForRead, false);
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // Being a valid id is not enough: a block's id given for DIMLTYPE is refused because the
  // linetype table does not hold it.
  if (!table->has(id)) throw QeError_InvalidSysvarValue(name);
}

const QeDimensionInfo& QeDbDimStyleRecord::dimInfo() const {
  checkOpenForRead();
  // Refers to the live block, not a copy, so later setter calls show through it.
  return *mustImpl(this);
}

void QeDbDimStyleRecord::setNumber(int index, double value) {
  QeDbDimStyleTableRecordImpl* impl = mustImpl(this);
  if (!isBeingUndone()) qedimCheckNumber(index, value);
  checkOpenForWrite(true, true);
  impl->setNumberAt(index, value);
  // Counts a change even when the new value equals the old one.
  impl->markChanged();
}

void QeDbDimStyleRecord::setId(int index, const QeDbObjectId& id) {
  QeDbDimStyleTableRecordImpl* impl = mustImpl(this);
  // Throws for an id outside its table before anything is stored or counted; undo skips the test.
  if (!isBeingUndone()) qedimCheckTableId(database(), index, id);
  checkOpenForWrite(true, true);
  impl->setIdAt(index, id);
  impl->markChanged();
}

namespace {

template <class T>
void setVariable(QeDbDimStyleRecord* record, int index, const T& value) {
  // The branch is picked at compile time from the variable's type, so setDimtxt(2.5) becomes
  // setNumber(kDIMTXT, 2.5), and the numeric types pass through double.
  if constexpr (std::is_same_v<T, QeDbObjectId>) {
    record->setId(index, value);
  } else if constexpr (kQeDimIsNumber<T>) {
    record->setNumber(index, static_cast<double>(value));
  } else {
    // Texts and colours take any value.
    QeDbDimStyleTableRecordImpl* impl = mustImpl(record);
    record->checkOpenForWrite(true, true);
    if constexpr (std::is_same_v<T, QeString>)
      impl->setTextAt(index, value);
    else
      impl->setColorAt(index, value);
    impl->markChanged();
  }
}

}  // namespace

// For DIMTXT this yields dimtxt(), returning m_DIMTXT, and setDimtxt(), passing kDIMTXT to
// setVariable, so the name given must match both the field and the index.
#define QEDIM_X_DEFINE(NAME, getter, setter)                                         \
  QeDimVarType::NAME QeDbDimStyleRecord::getter() const {                            \
    checkOpenForRead();                                                              \
    return mustImpl(this)->m_##NAME;                                                 \
  }                                                                                  \
  void QeDbDimStyleRecord::setter(const QeDimVarType::NAME& value) {                 \
    setVariable(this, QeDimVar::k##NAME, value);                                     \
  }
QEDIM_ACCESSOR_NAMES(QEDIM_X_DEFINE)
#undef QEDIM_X_DEFINE

QeDbObjectId QeDbDimStyleRecord::arrowBlockId(int end) const {
  // With DIMSAH on, a null DIMBLK1 or DIMBLK2, or an end other than 0 and 1, still falls through
  // to DIMBLK.
  if (dimsah()) {
    QeDbObjectId id;
    if (end == 0) id = dimblk1();
    if (end == 1) id = dimblk2();
    if (!id.isNull()) return id;
  }
  return dimblk();
}

QeDbObjectId QeDbDimStyleRecord::dimltypeUnchecked() const { return mustImpl(this)->m_DIMLTYPE; }
QeDbObjectId QeDbDimStyleRecord::dimltex1Unchecked() const { return mustImpl(this)->m_DIMLTEX1; }
QeDbObjectId QeDbDimStyleRecord::dimltex2Unchecked() const { return mustImpl(this)->m_DIMLTEX2; }

std::uint32_t QeDbDimStyleRecord::changeCounter() const {
  checkOpenForRead();
  return mustImpl(this)->changeCounter;
}

QeResBufPtr qedimValueAfterMarker(const QeDbObject* object, const char16_t* app, int code) {
  QeResBufPtr head = object->xdataFor(QeString(app));
  // Steps over the 1001 item and then goes in pairs, so a value that happens to equal the code is
  // not mistaken for a marker; a marker with nothing after it gives null.
  for (QeResBufPtr item = head ? head->next() : QeResBufPtr(); item; item = item->next()) {
    QeResBufPtr value = item->next();
    if (!value) return QeResBufPtr();
    if (item->restype() == 1070 && item->getInt16() == code) return value;
    item = value;
  }
  return QeResBufPtr();
}

double QeDbDimStyleRecord::dimjag() const {
  checkOpenForRead();
  QeResBufPtr value = qedimValueAfterMarker(this, u"ACAD_DSTYLE_DIMJAG", 388);
  const double jag = value && value->restype() == 1040 ? value->getDouble() : 0.0;
  // A missing record, a value that is not a 1040 item and a value within 1e-10 of zero all give
  // 1.5; other values, negative ones included, are returned as they are.
  return (jag >= -1e-10 && jag <= 1e-10) ? 1.5 : jag;
}

bool QeDbDimStyleRecord::dimtaln() const {
  checkOpenForRead();
  QeResBufPtr value = qedimValueAfterMarker(this, u"ACAD_DSTYLE_DIMTALN", 392);
  return value && value->restype() == 1070 && value->getInt16() != 0;
}

int QeDbDimStyleRecord::onErase(bool erasing) {
  if (erasing) {
    QeDbDatabase* db = database();
    // Refuses to erase the drawing's current style; un-erasing and records without a database go
    // straight to the base class.
    if (db && db->getDIMSTYLE() == objectId()) return eQeCantBeErased;
  }
  return QeDbSymbolTableRecordT<QeDbDimStyleTableRecord>::onErase(erasing);
}

// ---------------------------------------------------------------------------
// Helpers of other areas

QeDbObjectId qedbFirstDimStyleId(QeDbDatabase* database) {
  if (!database) return QeDbObjectId();
  QeDbObjectPtr object = qedbTablesOpen(database->dimStyleTableId(), QeDb::kForRead, false);
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  if (!table) return QeDbObjectId();
  QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true);
  return it && !it->done() ? it->getRecordId() : QeDbObjectId();
}

QeSmartPtr<QeDbDimStyleTableRecord> qedbNewDimStyleContainer() { return QeDbDimStyleTableRecord::createObject(); }

void qedbCopyDimensionVariablesTo(const QeDbDatabase* database, QeDbDimStyleTableRecord* record) {
  if (!database || !record) throw QeError(eQeNullObjectPointer);
  record->checkOpenForWrite();
  QeDbDimStyleRecord* style = qedbDimStyle(record);
  if (!style) throw QeError_NotThatKindOfClass(record->classDescriptor(), QeDbDimStyleTableRecord::desc());
  // Assigns only the QeDimensionInfo part, so the record keeps its own name, changeCounter and
  // changed flag.
  static_cast<QeDimensionInfo&>(*style->dimStyleImpl()) = database->dimInfo();
}

// ---------------------------------------------------------------------------
// Classes

QeRxObjectPtr qedbNewDimStyleRecord() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbDimStyleRecord, QeDbDimStyleTableRecordImpl>::createInstance());
}

void qedbDimensionEntitiesInitClasses();
void qedbDimensionEntitiesUninitClasses();

void qedbDimensionsInitClasses() {
  qedbDimensionEntitiesInitClasses();
}

void qedbDimensionsUninitClasses() {
  qedbDimensionEntitiesUninitClasses();
}
