#pragma once
// The font table: records that only name font files. A new drawing gets
// one record named after the host's alternate font.

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class QeDbFontTableRecordImpl : public QeDbUncheckedRecordImpl {};

class QeDbFontTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbFontTableImpl();
};

// A font record: any name is accepted; DWG filing is the record base's,
// both ways.
class QeDbFontTableRecord : public QeDbPlainRecordT<QeDbSymbolTableRecord> {
  QE_RX_DECLARE_MEMBERS(QeDbFontTableRecord)
public:
  static QeSmartPtr<QeDbFontTableRecord> createObject() { return qedbCreateObject<QeDbFontTableRecord>(); }
  explicit QeDbFontTableRecord(QeDbObjectImpl* impl) : QeDbPlainRecordT<QeDbSymbolTableRecord>(impl) {}
};

// The concrete public font table over the core's interface.
class QeDbFontSymbolTable : public QeDbSymbolTableT<QeDbFontTable> {
public:
  explicit QeDbFontSymbolTable(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbFontTable>(impl) {}
  // Adds a record named after the host's FONTALT setting ("simplex.shx"
  // unless the host says otherwise); nothing for an empty setting.
  void addAlternateFontRecord();
};

void qedbAddAlternateFontRecord(QeDbFontTable* table);
