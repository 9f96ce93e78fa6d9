#pragma once
// Symbol tables and the record base: the implementation parts, the concrete
// public classes over the core's interface classes, the table iterator and
// the operations that the interface classes do not carry (reached through
// the free functions below).

#include <cstdint>
#include <functional>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

class QeDbSymbolTable;
class QeDbSymbolTableRecord;
class QeDbIdPair;
class QeDbIdMapping;
class QeAuditInfo;
class QeDbDxfFiler;
class QeDbDwgFiler;

// Flag bits of a record.
namespace QeDbRecordFlags {
inline constexpr std::uint8_t kDependent = 0x10;
inline constexpr std::uint8_t kResolved = 0x20;
inline constexpr std::uint8_t kReferenced = 0x40;
}  // namespace QeDbRecordFlags

// ---------------------------------------------------------------------------
// Errors

// Context of QeError_DuplicateRecordName: the code's text, " ", the
// description or "object", ": (", the handle in hexadecimal and ")".
class QeDuplicateRecordNameContext : public QeErrorContextWithId {
public:
  QeDuplicateRecordNameContext(const QeDbObjectId& id, const QeString& description = QeString());
  QeString messageText() const override;
  const QeDbHandle& handle() const { return m_handle; }

private:
  QeString m_description;
  QeDbHandle m_handle;
};

// eQeDuplicateRecordName, naming the record that holds the name.
class QeError_DuplicateRecordName : public QeError {
public:
  explicit QeError_DuplicateRecordName(const QeDbObjectId& existing);
  QeDbObjectId existingId() const;
};

// ---------------------------------------------------------------------------
// Record implementation

class QeDbSymbolTableRecordImpl : public QeDbObjectImpl {
public:
  QeDbSymbolTableRecordImpl() = default;

  bool hasXDataForVersion(int version, int filerKind) const override;
  bool canDropOnErase() const override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  virtual void setXrefBlockIdFromName(QeDbSymbolTable* blockTable);
  virtual std::uint8_t recordFlags() const { return m_recordFlags; }
  virtual void setRecordFlags(std::uint8_t flags) { m_recordFlags = flags; }
  virtual void setXrefBlockId(QeDbObject* record, const QeDbObjectId& id);
  virtual void bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap, QeDbIdMapping& resultMap);
  virtual void appendToTableAndResolve(QeDbObject* record, QeDbIdPair& pair, QeDbSymbolTable* table,
                                       QeDbIdMapping& idMap);
  virtual bool mangleName(int context, int mode, const QeString& baseName, int counter, const QeString& prefix);
  virtual void auditXrefDependency(QeDbObject* record, QeAuditInfo* auditInfo);
  // Error eQeInvalidSymbolTableName when the name breaks the name rules.
  virtual void validateName(const QeDbObject* record, const QeString& name) const;
  virtual void auditName(QeDbObject* record, QeAuditInfo* auditInfo);
  virtual QeString getName() const { return m_recordName; }
  virtual void setName(QeDbObject* record, const QeString& name);
  virtual void setNameRaw(const QeString& name) { m_recordName = name; }
  virtual QeString nameForFiling() const { return getName(); }

  const QeDbObjectId& xrefBlockId() const { return m_xrefBlockId; }
  void setXrefBlockIdRaw(const QeDbObjectId& id) { m_xrefBlockId = id; }

private:
  std::uint8_t m_recordFlags = 0;
  QeDbObjectId m_xrefBlockId;
  QeString m_recordName;
};

// Font and VX records: no name rules and no name audit.
class QeDbUncheckedRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  void validateName(const QeDbObject*, const QeString&) const override {}
  void auditName(QeDbObject*, QeAuditInfo*) override {}
};

// Registered-application records ignore the xref block and keep their names.
class QeDbRegAppRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  void setXrefBlockId(QeDbObject*, const QeDbObjectId&) override {}
  bool mangleName(int, int, const QeString&, int, const QeString&) override { return false; }
  // A byte that release 14 and later files hold after the record base.
  std::uint8_t trailingByte = 0;
};

// The record implementation of a record object (null for records of other
// implementations).
QeDbSymbolTableRecordImpl* qedbRecordImpl(const QeDbObject* record);

// Record operations beyond the core interface (read or write checked as
// named).
bool qedbRecordIsDependent(const QeDbSymbolTableRecord* record);
bool qedbRecordIsResolved(const QeDbSymbolTableRecord* record);
QeDbObjectId qedbRecordXrefBlockId(const QeDbSymbolTableRecord* record);
void qedbRecordSetXrefBlockId(QeDbSymbolTableRecord* record, const QeDbObjectId& id);
// The position of the first "|" of a dependent record; when there is none
// the dependency flags go and the answer is negative; 0 when not dependent.
int qedbRecordClearDependencyWithoutBar(QeDbSymbolTableRecord* record);

// Name rules: the position of the first invalid unit, -1 when valid (the
// scan stops at a NUL). Vertical bars inside the name only when allowed.
int qedbFindInvalidNameChar(const QeString& name, bool allowBars);
// eQeInvalidInput beyond 65534 units, eQeInvalidSymbolTableName for
// an invalid unit.
void qedbValidateRecordName(const QeString& name, bool allowBars = true);

// Shared bodies of the record classes' virtual operations.
struct QeDbFieldStepList;
namespace qedbrecord {
QeString getName(const QeDbSymbolTableRecord* record);
void setName(QeDbSymbolTableRecord* record, const QeString& name);
int onErase(QeDbSymbolTableRecord* record, bool erasing);
void onSwapIdentity(QeDbSymbolTableRecord* record);
void readDwgFields(QeDbSymbolTableRecord* record, QeDbDwgFiler* filer);
void writeDwgFields(const QeDbSymbolTableRecord* record, QeDbDwgFiler* filer);
int readDxfFields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer);
// Plain records: the base groups, then the record class's subclass with the
// name (2) and the flags (70).
int readDxfOwnFields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer);
int readDxfR12Fields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer);
// A record class's release-12 form: `r12` for a release-12 file. A later
// file reads that form only for a record without markers: its name and
// flags as release 12 gives them, then `body`, its class's groups of the
// file's own version.
void readDxfR12Fields(QeDbSymbolTableRecord* record, QeDbDxfFiler* filer, const QeDbFieldStepList& r12,
                      const QeDbFieldStepList& body);
void writeDxfFields(const QeDbSymbolTableRecord* record, QeDbDxfFiler* filer);
void writeDxfR12Fields(const QeDbSymbolTableRecord* record, QeDbDxfFiler* filer);
void adoptClone(QeDbSymbolTableRecord* record, QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap);
}  // namespace qedbrecord

// The record part: the DWG data after the object part, the DXF base marker
// and the record's own part as written, the release-12 groups; and the DXF
// base marker's groups and the record's own part (its class's marker, name,
// flags) each read on its own.
class QeDbDescribedFields;
const QeDbDescribedFields& qedbRecordFields();
const QeDbDescribedFields& qedbRecordBaseFields();
const QeDbDescribedFields& qedbRecordOwnPartFields();
// The groups of no step of a record's release-12 form: a later form's,
// read and dropped.
void qedbRecordDropR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code);

// The public record over one of the core's record interfaces.
template <class Base>
class QeDbSymbolTableRecordT : public Base {
public:
  explicit QeDbSymbolTableRecordT(QeDbObjectImpl* impl) : Base(impl) {}
  QeString getName() const override { return qedbrecord::getName(this); }
  void setName(const QeString& name) override { qedbrecord::setName(this, name); }
  int onErase(bool erasing) override { return qedbrecord::onErase(this, erasing); }
  void onSwapIdentity(const QeDbObjectId& other, bool swapXData, bool swapXDict) override {
    Base::onSwapIdentity(other, swapXData, swapXDict);
    qedbrecord::onSwapIdentity(this);
  }
  void readDwgFields(QeDbDwgFiler* filer) override { qedbrecord::readDwgFields(this, filer); }
  void writeDwgFields(QeDbDwgFiler* filer) const override { qedbrecord::writeDwgFields(this, filer); }
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfFields(this, filer); }
  void writeDxfFields(QeDbDxfFiler* filer) const override { qedbrecord::writeDxfFields(this, filer); }
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override { qedbrecord::writeDxfR12Fields(this, filer); }
  void adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) override {
    qedbrecord::adoptClone(this, pair, owner, idMap);
  }
};

// A record class without fields of its own (view, coordinate system,
// registered application, font and VX records, and the record classes whose
// own implementations are not there yet).
template <class Base>
class QeDbPlainRecordT : public QeDbSymbolTableRecordT<Base> {
public:
  explicit QeDbPlainRecordT(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<Base>(impl) {}
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfOwnFields(this, filer); }
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return qedbrecord::readDxfR12Fields(this, filer); }
};

// ---------------------------------------------------------------------------
// Table implementation

class QeDbSymbolTableImpl : public QeDbObjectImpl {
public:
  // The record class the table holds (null: any symbol-table record) and
  // the name written to DXF.
  QeDbSymbolTableImpl(QeRxClass* (*recordClass)() = nullptr, const char16_t* tableName = u"SYMBOL_TABLE_RECORD",
                      bool uniqueNames = true);

  // Item-store operations.
  virtual void sortIndex();
  virtual QeDbObjectId idAt(int index) const;
  virtual int indexOfId(const QeDbObjectId& id);
  virtual QeString nameAt(int index) const;
  virtual int indexOfName(const QeString& name);
  virtual bool checksDuplicateNames(const QeDbObject* record) const { return m_uniqueNames; }
  virtual bool isRecordClass(const QeRxClass* cls) const;
  virtual QeString tableName() const { return QeString(m_tableName); }

  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Lookups: positions are positions in the sorted index.
  bool lowerBound(const QeString& name, int& position);
  bool find(const QeString& name, int& position, bool getErasedRecord);
  int insertAt(const QeDbObjectId& id, int position);
  void appendUnsorted(const QeDbObjectId& id);
  // Appends a null entry (items only).
  void appendNull() { m_items.push_back(QeDbObjectId()); }
  bool findId(const QeDbObjectId& id, int& position) const;
  // Moves the entry of the id from the old name's place to the new name's: 0,
  // eQeKeyNotFound or eQeDuplicateRecordName (lastDuplicate then names the live
  // record that holds the new name). The caller stores the name in the record.
  int renameEntry(const QeString& oldName, const QeString& newName, const QeDbObjectId& id);
  const QeDbObjectId& lastDuplicate() const { return m_lastDuplicate; }
  void moveToFront(const QeDbObjectId& id);

  bool isSorted() const { return m_sorted; }
  void setSorted(bool sorted) { m_sorted = sorted; }
  int sortCount() const { return m_sortCount; }
  std::vector<QeDbObjectId>& items() { return m_items; }
  const std::vector<QeDbObjectId>& items() const { return m_items; }
  std::vector<std::uint32_t>& sortedIndex() { return m_sortedIndex; }
  const std::vector<std::uint32_t>& sortedIndex() const { return m_sortedIndex; }
  // Empties the table (file and undo reading).
  void clearItems();

private:
  QeString keyAt(std::uint32_t itemIndex) const;

  QeRxClass* (*m_recordClass)();
  const char16_t* m_tableName;
  bool m_uniqueNames;
  bool m_sorted = true;
  int m_sortCount = 0;
  std::vector<QeDbObjectId> m_items;
  std::vector<std::uint32_t> m_sortedIndex;
  QeDbObjectId m_lastDuplicate;
};

// The table implementation of a table object (null for others).
QeDbSymbolTableImpl* qedbTableImpl(const QeDbObject* table);

class QeDbSymbolTableIterator;
using QeDbSymbolTableIteratorPtr = QeSmartPtr<QeDbSymbolTableIterator>;

// Table operations beyond the core interface; each read-checks the table.
QeDbObjectId qedbTableGetIdAt(const QeDbSymbolTable* table, const QeString& name, bool getErasedRecord = false);
QeDbSymbolTableRecordPtr qedbTableFindByName(const QeDbSymbolTable* table, const QeString& name,
                                             int openMode = QeDb::kForRead, bool getErasedRecord = false);
bool qedbTableHasId(const QeDbSymbolTable* table, const QeDbObjectId& id);
QeDbSymbolTableIteratorPtr qedbTableMakeIterator(const QeDbSymbolTable* table, bool atBeginning = true,
                                                 bool skipErased = true);

// Reads the objects of a DXF table section after the table object; the
// loader hands over one whole object per call (null: skipped).
using QeDbDxfObjectReader = std::function<QeDbObjectPtr(QeDbDxfFiler*)>;
// The table object and then its records up to "ENDTAB" (eQeBadDxfSequence when
// something else than group 0 comes).
int qedbReadSymbolTableDxf(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject);
// The table object, for a file filer every record to write, and "ENDTAB".
void qedbWriteSymbolTableDxf(const QeDbSymbolTable* table, QeDbDxfFiler* filer);

namespace qedbtable {
QeDbObjectId getIdAt(const QeDbSymbolTable* table, const QeString& name, bool getErased);
bool hasId(const QeDbSymbolTable* table, const QeDbObjectId& id);
QeDbObjectId add(QeDbSymbolTable* table, QeDbSymbolTableRecord* record);
void readDwgFields(QeDbSymbolTable* table, QeDbDwgFiler* filer);
void writeDwgFields(const QeDbSymbolTable* table, QeDbDwgFiler* filer);
int readDxfFields(QeDbSymbolTable* table, QeDbDxfFiler* filer);
void writeDxfFields(const QeDbSymbolTable* table, QeDbDxfFiler* filer);
int readDxfR12Fields(QeDbSymbolTable* table, QeDbDxfFiler* filer);
void writeDxfR12Fields(const QeDbSymbolTable* table, QeDbDxfFiler* filer);
void audit(QeDbSymbolTable* table, QeAuditInfo* auditInfo);
}  // namespace qedbtable

// The public table over one of the core's table interfaces.
template <class Base>
class QeDbSymbolTableT : public Base {
public:
  explicit QeDbSymbolTableT(QeDbObjectImpl* impl) : Base(impl) {}
  QeDbObjectId getIdAt(const QeString& name, bool getErased = false) const override {
    return qedbtable::getIdAt(this, name, getErased);
  }
  bool has(const QeDbObjectId& id) const override { return qedbtable::hasId(this, id); }
  using Base::has;
  QeDbObjectId add(QeDbSymbolTableRecord* record) override { return qedbtable::add(this, record); }
  void readDwgFields(QeDbDwgFiler* filer) override { qedbtable::readDwgFields(this, filer); }
  void writeDwgFields(QeDbDwgFiler* filer) const override { qedbtable::writeDwgFields(this, filer); }
  int readDxfFields(QeDbDxfFiler* filer) override { return qedbtable::readDxfFields(this, filer); }
  void writeDxfFields(QeDbDxfFiler* filer) const override { qedbtable::writeDxfFields(this, filer); }
  int readDxfR12Fields(QeDbDxfFiler* filer) override { return qedbtable::readDxfR12Fields(this, filer); }
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override { qedbtable::writeDxfR12Fields(this, filer); }
  void audit(QeAuditInfo* auditInfo) override { qedbtable::audit(this, auditInfo); }
};

// ---------------------------------------------------------------------------
// Iterator over the items of a table (item order, not name order).

class QeDbSymbolTableIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbSymbolTableIterator)
public:
  // The iterator does not hold the table: it must not outlive its opening.
  explicit QeDbSymbolTableIterator(QeDbSymbolTableImpl* table) : m_table(table) {}
  virtual void start(bool atBeginning = true, bool skipErased = true);
  virtual bool done() const;
  // eQeInvalidIndex when done.
  virtual QeDbObjectId getRecordId() const;
  virtual QeDbSymbolTableRecordPtr getRecord(int openMode = QeDb::kForRead, bool openErased = false) const;
  virtual bool step(bool forward = true, bool skipErased = true);
  virtual void seekRecord(const QeDbSymbolTableRecord* record);
  virtual bool seek(const QeDbObjectId& id);

private:
  void skip(int direction);
  std::uint32_t count() const;

  QeDbSymbolTableImpl* m_table;
  std::int32_t m_position = -1;
  std::int32_t m_step = 1;
  bool m_skipErased = true;
};

// Registration and the creation functions of the core's table and record
// classes (the module start and stop call these; starting twice is
// harmless). The record and block areas install their own creation
// functions after these.
void qedbTablesInitClasses();
// Gives the core's interface classes this area's creation functions again
// (after something else replaced them).
void qedbTablesInstallCreationFunctions();
void qedbTablesUninitClasses();
