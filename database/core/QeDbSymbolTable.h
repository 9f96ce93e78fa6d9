#pragma once
// The symbol tables and their records as the database core sees them: the
// lookups and additions it calls. The tables area derives the concrete
// tables and records from these classes and fills in the rest.

#include "database/core/QeDbObject.h"
#include "kernel/QeString.h"

class QeGiToneOperatorParameters;

class QeDbSymbolTableRecord : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbSymbolTableRecord)
public:
  static QeSmartPtr<QeDbSymbolTableRecord> createObject() { return qedbCreateObject<QeDbSymbolTableRecord>(); }
  virtual QeString getName() const = 0;
  QeString name() const { return getName(); }
  // Write-checked.
  virtual void setName(const QeString& name) = 0;

protected:
  explicit QeDbSymbolTableRecord(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

class QeDbSymbolTable : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbSymbolTable)
public:
  static QeSmartPtr<QeDbSymbolTable> createObject() { return qedbCreateObject<QeDbSymbolTable>(); }
  // The record id of a name (the table's own name comparison), null when absent.
  virtual QeDbObjectId getIdAt(const QeString& name, bool getErased = false) const = 0;
  virtual bool has(const QeDbObjectId& id) const = 0;
  bool has(const QeString& name) const { return !getIdAt(name).isNull(); }
  // Adds a record opened for write; write-checked.
  virtual QeDbObjectId add(QeDbSymbolTableRecord* record) = 0;

protected:
  explicit QeDbSymbolTable(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

// The nine symbol tables and their records (classes of the tables area).
#define QEDB_DECLARE_TABLE_CLASS(Name, Base)                             \
  class Name : public Base {                                             \
    QE_RX_DECLARE_MEMBERS(Name)                                          \
  public:                                                                \
    static QeSmartPtr<Name> createObject() { return qedbCreateObject<Name>(); } \
                                                                         \
  protected:                                                             \
    explicit Name(QeDbObjectImpl* impl) : Base(impl) {}                  \
  };

class QeDbBlockTable : public QeDbSymbolTable {
  QE_RX_DECLARE_MEMBERS(QeDbBlockTable)
public:
  static QeSmartPtr<QeDbBlockTable> createObject() { return qedbCreateObject<QeDbBlockTable>(); }
  virtual QeDbObjectId modelSpaceId() const = 0;
  virtual QeDbObjectId paperSpaceId() const = 0;

protected:
  explicit QeDbBlockTable(QeDbObjectImpl* impl) : QeDbSymbolTable(impl) {}
};

class QeDbLinetypeTable : public QeDbSymbolTable {
  QE_RX_DECLARE_MEMBERS(QeDbLinetypeTable)
public:
  static QeSmartPtr<QeDbLinetypeTable> createObject() { return qedbCreateObject<QeDbLinetypeTable>(); }
  virtual QeDbObjectId byLayerId() const = 0;
  virtual QeDbObjectId byBlockId() const = 0;

protected:
  explicit QeDbLinetypeTable(QeDbObjectImpl* impl) : QeDbSymbolTable(impl) {}
};

QEDB_DECLARE_TABLE_CLASS(QeDbDimStyleTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbLayerTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbRegAppTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbTextStyleTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbUCSTable, QeDbSymbolTable)
// The view and viewport tables share the abstract view table as their
// base; their run-time classes stand directly under the symbol table, so
// neither answers the abstract class's protocols.
QEDB_DECLARE_TABLE_CLASS(QeDbAbstractViewTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbViewTable, QeDbAbstractViewTable)
QEDB_DECLARE_TABLE_CLASS(QeDbViewportTable, QeDbAbstractViewTable)
// Internal tables: font records, and the headers of viewport entities.
QEDB_DECLARE_TABLE_CLASS(QeDbFontTable, QeDbSymbolTable)
QEDB_DECLARE_TABLE_CLASS(QeDbVXTable, QeDbSymbolTable)

QEDB_DECLARE_TABLE_CLASS(QeDbBlockTableRecord, QeDbSymbolTableRecord)
QEDB_DECLARE_TABLE_CLASS(QeDbDimStyleTableRecord, QeDbSymbolTableRecord)
QEDB_DECLARE_TABLE_CLASS(QeDbLayerTableRecord, QeDbSymbolTableRecord)
QEDB_DECLARE_TABLE_CLASS(QeDbLinetypeTableRecord, QeDbSymbolTableRecord)
QEDB_DECLARE_TABLE_CLASS(QeDbRegAppTableRecord, QeDbSymbolTableRecord)
QEDB_DECLARE_TABLE_CLASS(QeDbTextStyleTableRecord, QeDbSymbolTableRecord)
// The view and viewport records share the view they describe.
class QeDbAbstractViewTableRecord : public QeDbSymbolTableRecord {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewTableRecord)
public:
  static QeSmartPtr<QeDbAbstractViewTableRecord> createObject() {
    return qedbCreateObject<QeDbAbstractViewTableRecord>();
  }
  // The exposure the view's "ADSK_XREC_TONE_OPERATOR_INFO" xrecord keeps,
  // read over `parameters`; fresh defaults without that xrecord.
  void toneOperatorParameters(QeGiToneOperatorParameters& parameters) const;

protected:
  explicit QeDbAbstractViewTableRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecord(impl) {}
};
QEDB_DECLARE_TABLE_CLASS(QeDbViewportTableRecord, QeDbAbstractViewTableRecord)

using QeDbSymbolTablePtr = QeSmartPtr<QeDbSymbolTable>;
using QeDbSymbolTableRecordPtr = QeSmartPtr<QeDbSymbolTableRecord>;
using QeDbBlockTablePtr = QeSmartPtr<QeDbBlockTable>;
using QeDbLinetypeTablePtr = QeSmartPtr<QeDbLinetypeTable>;
using QeDbLayerTableRecordPtr = QeSmartPtr<QeDbLayerTableRecord>;
using QeDbRegAppTableRecordPtr = QeSmartPtr<QeDbRegAppTableRecord>;

// The name of a symbol-table record (opened for read, erased allowed); empty
// for anything else.
QeString qedbSymbolTableRecordName(const QeDbObjectId& id);
