#pragma once
// The block table: a symbol table whose model-space and paper-space records
// sit in two slots of their own (not in the item array nor the name index),
// whose anonymous records are numbered by their item index, and whose
// iterator visits the two layout records first.

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

class QeDbBlockTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbBlockTableImpl();

  bool isRecordClass(const QeRxClass* cls) const override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void audit(QeAuditInfo* auditInfo) override;

  const QeDbObjectId& modelSpaceId() const { return m_modelSpace; }
  const QeDbObjectId& paperSpaceId() const { return m_paperSpace; }
  void setModelSpaceId(const QeDbObjectId& id) { m_modelSpace = id; }
  void setPaperSpaceId(const QeDbObjectId& id) { m_paperSpace = id; }

  // The 16-bit index of an id in the item array; -1 when absent.
  int itemIndexOf(const QeDbObjectId& id) const;

private:
  QeDbObjectId m_modelSpace;
  QeDbObjectId m_paperSpace;
};

// The block table implementation of an object (null for others).
QeDbBlockTableImpl* qedbBlockTableImpl(const QeDbObject* table);

class QeDbBlockTableObject : public QeDbSymbolTableT<QeDbBlockTable> {
public:
  explicit QeDbBlockTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbBlockTable>(impl) {}
  QeDbObjectId modelSpaceId() const override;
  QeDbObjectId paperSpaceId() const override;
  QeDbObjectId getIdAt(const QeString& name, bool getErased = false) const override;
  bool has(const QeDbObjectId& id) const override;
  // True for the two layout names even before their records exist.
  bool has(const QeString& name) const;
  QeDbObjectId add(QeDbSymbolTableRecord* record) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
};

// Visits model space, paper space, then the items.
class QeDbBlockTableIterator : public QeDbSymbolTableIterator {
public:
  explicit QeDbBlockTableIterator(QeDbBlockTableImpl* table) : QeDbSymbolTableIterator(table), m_table(table) {}
  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  QeDbObjectId getRecordId() const override;
  bool step(bool forward = true, bool skipErased = true) override;
  bool seek(const QeDbObjectId& id) override;

private:
  enum State { kModelSpace = 0, kPaperSpace = 1, kItems = 2, kDone = 3 };
  bool slotSkipped(int state) const;
  void settle(bool forward);
  QeDbBlockTableImpl* m_table;
  int m_state = kModelSpace;
  bool m_skipErasedSlots = true;
};

namespace qedbblocktable {
QeDbSymbolTableRecordPtr findByName(const QeDbBlockTable* table, const QeString& name,
                                    int openMode = QeDb::kForRead, bool openErased = false);
QeDbSymbolTableIteratorPtr makeIterator(const QeDbBlockTable* table, bool atStart = true, bool skipErased = true);
// Renames every anonymous record after its index; with purge, erases the
// anonymous records no hard reference of the file pointed at.
void renumberAfterLoad(QeDbBlockTable* table, bool purge);
// The same on the database's table, opened for write here; nothing when
// it does not open.
void renumberAfterLoad(QeDbDatabase* db, bool purge);
// Makes the record (which must be in the item array, else eQeInvalidDrawing)
// the current paper space; the former one takes its item slot and a numbered
// name.
void makeCurrentPaperSpace(QeDbBlockTable* table, const QeDbObjectId& recordId);
// The BLOCK_RECORD table of a DXF file up to "ENDTAB": empty names are
// generated, duplicates reported and dropped (eQeBadDxfSequence without
// "ENDTAB").
int readDxf(QeDbBlockTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject);
}  // namespace qedbblocktable
