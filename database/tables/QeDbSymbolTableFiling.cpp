/*
 * Reads and writes symbol tables in DWG and DXF form. In DWG a table is a count followed by one
 * soft ownership reference per slot, null slots included. In DXF, qedbReadSymbolTableDxf and
 * qedbWriteSymbolTableDxf drive a whole table: its own groups, then the records, up to ENDTAB.
 * Files are treated apart from other filers: unless qedbVisRetain() holds, records that depend on
 * external references are kept out of them. Duplicate and empty names met on a DXF read are
 * settled record by record and do not end the read.
 */
#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeRxClass.h"

namespace {
QeDbSymbolTableImpl* mustImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }

// Reports a record that a DXF table read leaves out (646, "Ignored").
void reportLeftOut(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbObject* record, const QeString& message) {
  QeDbDatabase* db = table->database();
  // With an audit attached the record counts as found and fixed at once, since leaving it out is
  // the repair. Otherwise the host gets a load warning.
  if (QeAuditInfo* audit = filer->auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(record, message, qedbFormatMessage(db, 497), qedbFormatMessage(db, 646));
    return;
  }
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    QeString text = auditObjectText(record);
    text += u": ";
    text += message;
    text += u" - ";
    text += qedbFormatMessage(db, 646);
    qedbLoadWarning(host, text, QeDbWarningLoss::kMayLoseObjects);
  }
}

// An object without a record implementation counts as independent.
bool isDependentRecord(const QeDbObject* record) {
  const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record);
  return impl && (impl->recordFlags() & QeDbRecordFlags::kDependent);
}
}  // namespace

namespace qedbtable {

void readDwgFields(QeDbSymbolTable* table, QeDbDwgFiler* filer) {
  table->checkOpenForWrite(true, true);
  table->QeDbObject::readDwgFields(filer);
  QeDbSymbolTableImpl* impl = mustImpl(table);
  const std::int32_t count = filer->rdInt32();
  // A negative value skips the size test below. Otherwise 10 bytes left allow at most 80
  // references, and a count of 81 is refused before the old items are cleared.
  const std::int64_t left = filer->bytesRemaining();
  // Each reference takes at least one bit: a larger count is damage.
  if (count < 0 || (left >= 0 && count > left * 8)) throw QeError(eQeEndOfFile);
  impl->clearItems();
  // Limits the memory taken on the strength of the count alone; a larger table still loads, as the
  // vector grows while references are read.
  impl->items().reserve(static_cast<size_t>(std::min<std::int32_t>(count, 65536)));
  for (std::int32_t i = 0; i < count; ++i) {
    // A null reference keeps its slot, so the entries after it keep their positions.
    const QeDbObjectId id = filer->rdSoftOwnershipId();
    if (id.isNull())
      impl->appendNull();
    else
      impl->appendUnsorted(id);
  }
  // Files lose the empty slots at the end only: A, null, B, null becomes A, null, B.
  if (isFileFiler(filer)) {
    auto& items = impl->items();
    while (!items.empty() && items.back().isNull()) items.pop_back();
  }
}

void writeDwgFields(const QeDbSymbolTable* table, QeDbDwgFiler* filer) {
  table->checkOpenForRead();
  table->QeDbObject::writeDwgFields(filer);
  const QeDbSymbolTableImpl* impl = mustImpl(table);
  const auto& items = impl->items();
  // The count includes null slots, so the loop below has to write exactly one reference per slot
  // or a reader would lose its place.
  filer->wrInt32(static_cast<std::int32_t>(items.size()));
  const bool dropDependent = isFileFiler(filer) && !qedbVisRetain(table->database());
  for (const QeDbObjectId& id : items) {
    if (!dropDependent) {
      filer->wrSoftOwnershipId(id);
      continue;
    }
    // Records are opened only when dependent ones must be told apart. An id that does not open is
    // written as null, just like a dependent record.
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, false);
    if (object && !QeDbSymbolTableRecord::cast(object.get()))
      QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbSymbolTableRecord::desc());
    filer->wrSoftOwnershipId(object && !isDependentRecord(object.get()) ? id : QeDbObjectId());
  }
}

int readDxfFields(QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  const int rc = table->QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  if (filer->atEOF()) return 0;
  if (filer->nextItem() == 100 && filer->rdStringValue() == u"AcDbSymbolTable") {
    // The count is not used: the records that follow rebuild the table.
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) filer->nextItem();
  } else {
    // Not this table's marker, so the item is left for the next reader.
    filer->pushBackItem();
  }
  return 0;
}

int readDxfR12Fields(QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  table->checkOpenForWrite(true, true);
  // Skips the header groups. Code 0 starts the next entry and 1001 the extended data; either is
  // pushed back so that the next read finds it.
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
  }
  return 0;
}

void writeDxfFields(const QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  table->checkOpenForRead();
  const QeDbSymbolTableImpl* impl = mustImpl(table);
  // Group 2 comes before the handle, so the common groups are written here.
  filer->wrString(2, impl->tableName());
  if (const QeDbStub* stub = impl->stub()) filer->wrHandle(5, stub->handle());
  const QeDbObjectIdArray reactors = table->getPersistentReactors();
  // The reactor list and the dictionary below are written with their brackets or not at all, never
  // as an empty pair.
  if (!reactors.isEmpty()) {
    filer->wrString(102, QeString(u"{ACAD_REACTORS"));
    for (const QeDbObjectId& id : reactors) filer->wrObjectId(330, id);
    filer->wrString(102, QeString(u"}"));
  }
  const QeDbObjectId xdict = impl->extensionDictionary();
  if (!xdict.isNull()) {
    filer->wrString(102, QeString(u"{ACAD_XDICTIONARY"));
    filer->wrObjectId(360, xdict);
    filer->wrString(102, QeString(u"}"));
  }
  filer->wrObjectId(330, impl->ownerIdOf());
  filer->wrSubclassMarker(QeString(u"AcDbSymbolTable"));
  // Only the low 16 bits of the slot count fit: 65541 slots give 5. readDxfFields skips this
  // number.
  filer->wrInt16(70, static_cast<std::int16_t>(impl->items().size() & 0xFFFF));
}

void writeDxfR12Fields(const QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  table->checkOpenForRead();
  const QeDbSymbolTableImpl* impl = mustImpl(table);
  filer->wrString(2, impl->tableName());
  // Counts the entries of the sorted index, where writeDxfFields counts slots.
  filer->wrInt16(70, static_cast<std::int16_t>(impl->sortedIndex().size() & 0xFFFF));
}

}  // namespace qedbtable

// Returns 0 at ENDTAB and eQeBadDxfSequence for a broken group order; errors from add() other than
// a duplicate or empty name are thrown on.
int qedbReadSymbolTableDxf(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject) {
  table->checkOpenForWrite(true, true);
  const int rc = table->readDxf(filer);
  if (rc != 0) return rc;
  const bool skipDependent = isFileFiler(filer) && !qedbVisRetain(table->database());
  for (;;) {
    if (filer->nextItem() != 0) return eQeBadDxfSequence;
    if (filer->rdStringValue() == u"ENDTAB") return 0;
    // Handed back so that readObject sees the group 0 that opens the record.
    filer->pushBackItem();
    QeDbObjectPtr object = readObject ? readObject(filer) : QeDbObjectPtr();
    // With a reader, a null object is passed over, and the reader must by then have moved on to
    // the next group 0.
    if (!object) {
      if (!readObject) return eQeBadDxfSequence;
      continue;
    }
    QeDbSymbolTableRecordPtr record;
    record = object;  // checked: eQeNotThatKindOfClass for another class
    if (skipDependent && isDependentRecord(record.get())) continue;
    try {
      table->add(record.get());
    } catch (const QeError_DuplicateRecordName& dup) {
      // A record read again from its drawing's file holds its name itself.
      if (dup.existingId() == record->objectId()) continue;
      // In later formats the record already holding the name stays and the newcomer is reported as
      // left out.
      if (filer->dwgVersion() > QeDbVersion::kAC1009) {
        reportLeftOut(table, filer, record.get(), qedbFormatMessage(table->database(), 620, record->getName().c_str()));
      } else {
        // Release 12 files: the later record's data go to the one that
        // holds the name, under that record's id and handle.
        QeDbObjectPtr existing = dup.existingId().openObjectOrThrow(QeDb::kForWrite);
        existing->assignFrom(record.get());
        // Its data now live in the existing record, so only one record is left for the name.
        record->setErased(true);
      }
    } catch (const QeError& error) {
      if (error.code() != eQeEmptyRecordName) throw;
      // Tested before the shape style case, because qedbAddNamelessShapeStyle appends without
      // looking for the id itself.
      if (qedbTableHasId(table, record->objectId())) continue;
      if (qedbAddNamelessShapeStyle(table, record.get())) continue;
      reportLeftOut(table, filer, record.get(), qedbFormatMessage(table->database(), 617));
    }
  }
}

void qedbWriteSymbolTableDxf(const QeDbSymbolTable* table, QeDbDxfFiler* filer) {
  // The return also passes over the ENDTAB at the bottom, so the linetype writer has to finish the
  // table itself.
  if (qedbLinetypeTable(table)) {
    qedbWriteLinetypeTableDxf(table, filer);
    return;
  }
  table->checkOpenForRead();
  table->writeDxf(filer);
  // Other filers receive only the table's own groups and ENDTAB, without the records.
  if (isFileFiler(filer)) {
    const bool visRetain = qedbVisRetain(table->database());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step(true, true)) {
      QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForRead);
      if (visRetain || !isDependentRecord(record.get())) record->writeDxf(filer);
    }
  }
  filer->wrString(0, QeString(u"ENDTAB"));
}

// Text styles of shape files carry no name: the table keeps them by id only,
// as a DWG file's table does.
bool qedbAddNamelessShapeStyle(QeDbSymbolTable* table, QeDbSymbolTableRecord* record) {
  // Null for records other than text styles, which are refused like named styles and styles that
  // are no shape files.
  const auto* style = dynamic_cast<const QeDbTextStyleTableRecordImpl*>(record->impl());
  if (!style || !style->isShapeFile() || !record->getName().isEmpty()) return false;
  QeDbSymbolTableImpl* impl = mustImpl(table);
  QeDbDatabase* db = table->database();
  if (!db) return false;
  // The tests above come first, so a refused record leaves the table unchanged.
  table->checkOpenForWrite(true, true);
  // A record without an id is added to the database with the table as owner; one that has an id
  // only gets the table as its owner.
  QeDbObjectId id = record->objectId();
  if (id.isNull())
    id = db->addObject(record, table->objectId(), QeDbHandle());
  else
    record->setOwnerId(table->objectId());
  // Enters the id directly, without going through add(), which raises eQeEmptyRecordName for such
  // a record.
  impl->appendUnsorted(id);
  return true;
}
