#include "database/tables/QeDbViewportTable.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/tables/QeDbTablesCommon.h"
#include "kernel/QeFormat.h"

namespace {
QeDbSymbolTableImpl* mustImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

QeDbObjectId qedbViewportTableFindActiveRecordId(const QeDbSymbolTable* table) {
  table->checkOpenForRead();
  for (const QeDbObjectId& id : mustImpl(table)->items()) {
    if (id.isErasedOrNull()) continue;
    if (QeCompareNoCase(qedbSymbolTableRecordName(id).c_str(), u"*Active") == 0) return id;
  }
  return QeDbObjectId();
}

void qedbViewportTableMakeActiveRecord(QeDbSymbolTable* table, const QeDbObjectId& id) {
  if (id == qedbViewportTableFindActiveRecordId(table)) return;
  if (!qedbTableHasId(table, id)) throw QeError(eQeKeyNotFound);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite, false);
  QeSmartPtr<QeDbViewportTableRecord> record;
  record = object;  // checked
  table->checkOpenForWrite(true, true);
  mustImpl(table)->moveToFront(id);
}

QeString qedbViewportConfigurationName(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  auto* impl = dynamic_cast<QeDbViewportTableRecordImpl*>(record->impl());
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  std::u16string key = QeFormatWide(u"VTR_%04.3f_%04.3f_%04.3f_%04.3f_", impl->lowerLeftCorner.x,
                                    impl->lowerLeftCorner.y, impl->upperRightCorner.x, impl->upperRightCorner.y);
  for (char16_t& c : key)
    if (c == u',') c = u'.';
  return QeString(std::u16string_view(key));
}

int qedbReadViewportTableDxf(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject) {
  const int rc = table->readDxf(filer);
  if (rc != 0) return rc;
  QeDbDatabase* db = table->database();
  for (;;) {
    if (filer->nextItem() != 0) return 69;  // "Bad Dxf sequence"
    const QeString dxfName = filer->rdStringValue();
    if (dxfName == u"ENDTAB") return 0;
    filer->pushBackItem();
    QeDbObjectPtr object = readObject ? readObject(filer) : QeDbObjectPtr();
    if (!object) {
      if (!readObject) return 69;
      continue;
    }
    QeDbSymbolTableRecordPtr record;
    record = object;  // checked
    if (!record->isNewObject() || qedbTableHasId(table, record->objectId())) continue;
    if (!record->getName().isEmpty()) {
      table->add(record.get());
      continue;
    }
    const QeString message = qedbFormatMessage(db, 617);
    if (QeAuditInfo* audit = filer->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printErrorForObject(record.get(), message, qedbFormatMessage(db, 497), qedbFormatMessage(db, 646));
    } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
      host->warningText(dxfName + u": " + message + u" - " + qedbFormatMessage(db, 646));
    }
  }
}
