#pragma once
// The linetype table: ByBlock and ByLayer live in two slots of their own,
// not in the ordinary name store; "Continuous" is expected first in the
// store. Numeric linetype indexes use 32767 for ByLayer, 32766 for ByBlock.

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace QeDbLinetypeIndex {
inline constexpr int kByLayer = 32767;
inline constexpr int kByBlock = 32766;
}  // namespace QeDbLinetypeIndex

class QeDbLinetypeTableImpl : public QeDbSymbolTableImpl {
public:
  QeDbLinetypeTableImpl();

  QeDbObjectId idAt(int index) const override;
  int indexOfId(const QeDbObjectId& id) override;
  QeString nameAt(int index) const override;
  int indexOfName(const QeString& name) override;

  QeDbObjectId byBlockId;
  QeDbObjectId byLayerId;
};

// The concrete public linetype table over the core's interface.
class QeDbLinetypeSlotTable : public QeDbSymbolTableT<QeDbLinetypeTable> {
public:
  explicit QeDbLinetypeSlotTable(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbLinetypeTable>(impl) {}

  QeDbObjectId getIdAt(const QeString& name, bool getErased = false) const override;
  bool has(const QeDbObjectId& id) const override;
  using QeDbSymbolTableT<QeDbLinetypeTable>::has;
  // "ByBlock" and "ByLayer" are always there, filled or not.
  bool hasName(const QeString& name) const;
  QeDbObjectId add(QeDbSymbolTableRecord* record) override;
  QeDbObjectId byLayerId() const override;
  QeDbObjectId byBlockId() const override;
  QeDbSymbolTableRecordPtr findByName(const QeString& name, int openMode = QeDb::kForRead,
                                      bool openErased = false) const;
  // ByBlock, ByLayer, then the ordinary store.
  QeDbSymbolTableIteratorPtr makeIterator(bool atBeginning = true, bool skipErased = true) const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  void audit(QeAuditInfo* auditInfo) override;

  QeDbLinetypeTableImpl* linetypeTableImpl() const;
};

QeDbLinetypeSlotTable* qedbLinetypeTable(const QeRxObject* object);

// The table object, for a drawing-file filer its records in iterator order
// (ByBlock and ByLayer left out of R12 files), and "ENDTAB".
void qedbWriteLinetypeTableDxf(const QeDbSymbolTable* table, QeDbDxfFiler* filer);

// The linetype of a name in the table of the object's database.
QeDbObjectId qedbLinetypeIdByName(const QeString& name, const QeDbObject* object);

// Walks ByBlock (state 0), ByLayer (1), the ordinary store (2); state 3
// is before the start of a backward walk.
class QeDbLinetypeTableIterator : public QeDbSymbolTableIterator {
  QE_RX_DECLARE_MEMBERS(QeDbLinetypeTableIterator)
public:
  explicit QeDbLinetypeTableIterator(QeDbLinetypeTableImpl* table)
      : QeDbSymbolTableIterator(table), m_table(table), m_inner(table) {}
  void start(bool atBeginning = true, bool skipErased = true) override;
  bool done() const override;
  QeDbObjectId getRecordId() const override;
  QeDbSymbolTableRecordPtr getRecord(int openMode = QeDb::kForRead, bool openErased = false) const override;
  bool step(bool forward = true, bool skipErased = true) override;
  bool seek(const QeDbObjectId& id) override;
  int state() const { return m_state; }

private:
  QeDbLinetypeTableImpl* m_table;
  // The walk of the ordinary store (the base's own operations call the
  // overrides, so the store is walked by a separate iterator).
  QeStaticRxObject<QeDbSymbolTableIterator> m_inner;
  int m_state = 0;
  bool m_backward = false;
};
