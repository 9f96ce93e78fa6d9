/*
 * Defines the font record class and its table, and can give a table one record named after the
 * host's alternate font.
 */
#include "database/tables/QeDbFontTable.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbFontTableRecord, QeDbSymbolTableRecord, u"AcDbFontTableRecord", QE_RX_NO_CONS)

QeDbFontTableImpl::QeDbFontTableImpl() : QeDbSymbolTableImpl(&QeDbFontTableRecord::desc, u"FONT") {}

void QeDbFontSymbolTable::addAlternateFontRecord() {
  // A table outside a database has no host to ask and takes the built-in name.
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  const QeString name = host ? host->fontAlt() : QeString(u"simplex.shx");
  if (name.isEmpty()) return;
  QeSmartPtr<QeDbFontTableRecord> record = QeDbFontTableRecord::createObject();
  record->setName(name);
  add(record.get());
}

void qedbAddAlternateFontRecord(QeDbFontTable* table) {
  // The cast gives null for a null pointer and for a table of another class, and nothing is added
  // then.
  if (auto* fonts = dynamic_cast<QeDbFontSymbolTable*>(table)) fonts->addAlternateFontRecord();
}
