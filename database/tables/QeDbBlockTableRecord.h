#pragma once
// Block table records: the named containers of entities (model space,
// layouts, block definitions, anonymous blocks, external references). The
// core declares the public class; this holds its implementation, the
// concrete public class and the record's operations beyond the core
// interface (namespace qedbblock, each read or write checked as its
// operation requires).

#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeFileDependency.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePoint3d.h"
#include "database/core/QeDbDrawable.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "kernel/QeString.h"

class QeDbBlockTableImpl;
class QeDbBlockTable;

// Flag bits of a block record (the record flags byte).
namespace QeDbBlockFlags {
inline constexpr std::uint8_t kAnonymous = 0x01;
inline constexpr std::uint8_t kHasAttributeDefinitions = 0x02;
inline constexpr std::uint8_t kExternalReference = 0x04;
inline constexpr std::uint8_t kOverlay = 0x08;
inline constexpr std::uint8_t kDependent = 0x10;
inline constexpr std::uint8_t kResolved = 0x20;
inline constexpr std::uint8_t kReferenced = 0x40;
}  // namespace QeDbBlockFlags

// The state word of a block record.
namespace QeDbBlockState {
inline constexpr std::uint16_t kLoadFailed = 0x0001;
inline constexpr std::uint16_t kUnloaded = 0x0002;
inline constexpr std::uint16_t kNotFound = 0x0004;
inline constexpr std::uint16_t kNameNeedsNumber = 0x0008;
inline constexpr std::uint16_t kReferencesChanged = 0x0010;
inline constexpr std::uint16_t kDrawing = 0x0020;
inline constexpr std::uint16_t kComputingExtents = 0x0040;
inline constexpr std::uint16_t kReserved80 = 0x0080;
inline constexpr std::uint16_t kEntitiesAppended = 0x0100;
inline constexpr std::uint16_t kInitial = kNameNeedsNumber;
}  // namespace QeDbBlockState

// Opcodes of the block record's own undo records.
namespace QeDbBlockUndo {
inline constexpr std::int16_t kFullName = 0;
inline constexpr std::int16_t kAppend = 1;
inline constexpr std::int16_t kReappend = 2;
inline constexpr std::int16_t kMoveIn = 3;
inline constexpr std::int16_t kMoveOut = 4;
inline constexpr std::int16_t kEntityList = 5;
inline constexpr std::int16_t kAddReference = 6;
inline constexpr std::int16_t kReaddReference = 7;
inline constexpr std::int16_t kRemoveReference = 8;
inline constexpr std::int16_t kReremoveReference = 9;
}  // namespace QeDbBlockUndo

// ---------------------------------------------------------------------------
// What the block record needs of the entity classes, found by name when
// asked so that the order of registration does not matter; null until
// registered, when every database object counts as an entity and the
// markers cannot be made (eQeNotInitializedYet).
namespace qedbblockentity {
QeRxClass* entityClass();
QeRxClass* blockBeginClass();
QeRxClass* blockEndClass();
QeRxClass* attributeDefinitionClass();
QeRxClass* attributeClass();
QeRxClass* sequenceEndClass();
QeRxClass* vertexClass();
QeRxClass* faceRecordClass();
QeRxClass* viewportClass();
QeRxClass* blockReferenceClass();
// The block name a block begin entity carries (empty when none).
QeString blockBeginName(const QeDbObject* blockBegin);
// The extents of an entity; false when it has none.
bool entityExtents(const QeDbObject* entity, QeGeExtents3d& extents);
// The ids of an entity chain from first to last (read through the links
// the entities keep); with an audit a broken chain is reported and mended.
std::vector<QeDbObjectId> entityChain(const QeDbObjectId& first, const QeDbObjectId& last,
                                      const QeDbObjectId& ownerId, QeAuditInfo* audit);
}  // namespace qedbblockentity

// ---------------------------------------------------------------------------
// Implementation

// A new stamp for each change of any block's entity list.
std::uint64_t qedbNextBlockEntityListStamp();

// The entities of a block in their order, with a membership index that is
// built when first asked and kept up as the list grows or shrinks at its end:
// placing entities one by one stays linear.
class QeDbBlockEntityList {
public:
  using const_iterator = std::vector<QeDbObjectId>::const_iterator;

  QeDbBlockEntityList() = default;
  QeDbBlockEntityList(std::vector<QeDbObjectId> ids) : m_ids(std::move(ids)) {}
  QeDbBlockEntityList(const QeDbBlockEntityList& other) : m_ids(other.m_ids), m_stamp(other.m_stamp) {}
  QeDbBlockEntityList& operator=(const QeDbBlockEntityList& other) {
    if (this != &other) assign(other.m_ids);
    return *this;
  }
  QeDbBlockEntityList& operator=(std::vector<QeDbObjectId> ids) {
    assign(std::move(ids));
    return *this;
  }
  operator const std::vector<QeDbObjectId>&() const { return m_ids; }
  const std::vector<QeDbObjectId>& ids() const { return m_ids; }
  bool operator==(const std::vector<QeDbObjectId>& ids) const { return m_ids == ids; }
  // Changes with every change of the list and with no other list's, so
  // what was built from the list can tell it is still current whatever
  // came and went (the count alone cannot).
  std::uint64_t stamp() const { return m_stamp; }

  const_iterator begin() const { return m_ids.begin(); }
  const_iterator end() const { return m_ids.end(); }
  std::size_t size() const { return m_ids.size(); }
  bool empty() const { return m_ids.empty(); }
  const QeDbObjectId& back() const { return m_ids.back(); }
  const QeDbObjectId& operator[](std::size_t i) const { return m_ids[i]; }

  void push_back(const QeDbObjectId& id) {
    m_ids.push_back(id);
    if (m_indexed) ++m_index[id.stub()];
    m_stamp = qedbNextBlockEntityListStamp();
  }
  void pop_back() {
    if (m_indexed) forget(m_ids.back().stub());
    m_ids.pop_back();
    m_stamp = qedbNextBlockEntityListStamp();
  }
  void clear() { assign({}); }
  // Removes every occurrence of the id.
  void remove(const QeDbObjectId& id);
  bool contains(const QeDbObjectId& id) const;

private:
  void assign(std::vector<QeDbObjectId> ids) {
    m_ids = std::move(ids);
    m_index.clear();
    m_indexed = false;
    m_stamp = qedbNextBlockEntityListStamp();
  }
  void forget(QeDbStub* stub) {
    auto it = m_index.find(stub);
    if (it != m_index.end() && --it->second == 0) m_index.erase(it);
  }

  std::vector<QeDbObjectId> m_ids;
  mutable std::unordered_map<QeDbStub*, std::uint32_t> m_index;
  mutable bool m_indexed = false;
  std::uint64_t m_stamp = qedbNextBlockEntityListStamp();
};

class QeDbBlockTableRecordImpl : public QeDbSymbolTableRecordImpl {
public:
  QeDbBlockTableRecordImpl() = default;
  ~QeDbBlockTableRecordImpl() override;
  bool ignoresChildChanges() const override { return true; }

  void setModified(bool modified) override;
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // The full name is what the table is keyed by.
  QeString getName() const override { return fullName; }
  // The checked name setter (rules of anonymous and layout names).
  void setName(QeDbObject* record, const QeString& name) override;
  // The name-setting hook: both names alike.
  void setNameRaw(const QeString& name) override;
  QeString nameForFiling() const override { return fullName; }
  void auditName(QeDbObject* record, QeAuditInfo* auditInfo) override;
  // External references keep their names; anonymous names take "|REF".
  bool mangleName(int context, int mode, const QeString& baseName, int counter, const QeString& prefix) override;
  // A bound reference is recorded against the block of the bind.
  void bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap, QeDbIdMapping& resultMap) override;

  QeString shortName() const { return QeDbSymbolTableRecordImpl::getName(); }
  void setShortName(const QeString& name) { QeDbSymbolTableRecordImpl::setNameRaw(name); }

  bool hasFlag(std::uint8_t bit) const { return (recordFlags() & bit) != 0; }
  void setFlag(std::uint8_t bit, bool on) {
    setRecordFlags(on ? static_cast<std::uint8_t>(recordFlags() | bit)
                      : static_cast<std::uint8_t>(recordFlags() & ~bit));
  }
  bool hasState(std::uint16_t bit) const { return (state & bit) != 0; }
  void setState(std::uint16_t bit, bool on) {
    state = on ? static_cast<std::uint16_t>(state | bit) : static_cast<std::uint16_t>(state & ~bit);
  }
  bool isXrefOrOverlay() const {
    return hasFlag(QeDbBlockFlags::kExternalReference) || hasFlag(QeDbBlockFlags::kOverlay);
  }

  // Rebuilds the full name from the short name and the table index (a
  // negative index keeps the short name). With held names, a number one of
  // them already carries is passed over for the next free one.
  void renumber(int index, int loadedVersion, const std::set<QeString, QeLessNoCase>* held = nullptr);

  QeDbBlockEntityList entities;
  // The entities of a record that lives in no database (a table's own
  // block): held by the record itself, as they have no ids.
  std::vector<QeDbObjectPtr> heldEntities;
  std::uint16_t state = QeDbBlockState::kInitial;
  QeDbObjectId layoutId;
  QeGePoint3d origin;
  QeString description;
  QeString fullName;
  std::vector<std::uint8_t> preview;
  std::vector<QeDbObjectId> blockReferences;
  QeDbObjectId blockBegin;
  QeDbObjectId blockEnd;
  QeString xrefPath;
  // The path as the database's file dependencies know it.
  QeFileDependencyRef xrefDependency{QeFileDependencyFeature::kXRef};
  std::vector<QeDbObjectId> nestedReferences;
  QeDbDatabase* xrefDatabase = nullptr;  // counted
  // The map of the last resolve: its keys redirect to their host records.
  QeSmartPtr<QeDbIdMapping> xrefMapping;
  std::int32_t xrefStatusValue = 0;
  std::uint16_t insertionUnits = 0;
  std::uint8_t scalingMode = 0;
  bool explodable = true;

  void holdXrefDatabase(QeDbDatabase* db);
};

// The block record implementation of an object (null for others).
QeDbBlockTableRecordImpl* qedbBlockImpl(const QeDbObject* record);

// ---------------------------------------------------------------------------
// Names

// "*Model_Space" / "*Paper_Space" above version 16, "$MODEL_SPACE" /
// "$PAPER_SPACE" otherwise; the whole name, case ignored.
bool qedbIsModelSpaceName(const QeString& name, int version);
bool qedbIsPaperSpaceName(const QeString& name, int version);
// Splits a name from a file into the short name (in/out) and the full name.
// True when the name is of a standard form for the version.
bool qedbReduceBlockName(QeString& name, QeString& full, int version);
// Whether a name is of a standard form (no number still needed).
bool qedbIsStandardBlockName(const QeString& name, int version);

// ---------------------------------------------------------------------------
// Iterator over a block's entities.

class QeDbBlockEntityIterator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbBlockEntityIterator)
public:
  // The iterator keeps a copy of the ids: changes of the list after it was
  // made are not seen.
  explicit QeDbBlockEntityIterator(std::vector<QeDbObjectId> ids) : m_ids(std::move(ids)) {}
  // In draw order: every operation is the sorted iterator's.
  explicit QeDbBlockEntityIterator(QeSmartPtr<QeDbSortedEntitiesIterator> sorted) : m_sorted(std::move(sorted)) {}
  void start(bool atStart = true, bool skipErased = true);
  bool done() const;
  // The null id when done.
  QeDbObjectId objectId() const;
  QeDbObjectPtr entity(int openMode = QeDb::kForRead, bool openErased = false) const;
  void step(bool forward = true, bool skipErased = true);
  bool seek(const QeDbObjectId& id);
  void restartAt(const QeDbObjectId& id, bool forward = true, bool skipErased = true);

private:
  void skip(int direction);
  QeSmartPtr<QeDbSortedEntitiesIterator> m_sorted;
  std::vector<QeDbObjectId> m_ids;
  std::int64_t m_position = 0;
  bool m_skipErased = true;
};
using QeDbBlockEntityIteratorPtr = QeSmartPtr<QeDbBlockEntityIterator>;

// ---------------------------------------------------------------------------
// The concrete public class.

// A block record draws itself: a block reference nests it under its
// transform, and the record guards against drawing itself within itself.
class QeDbBlockTableRecordObject : public QeDbSymbolTableRecordT<QeDbBlockTableRecord>, public QeDbDrawable {
public:
  explicit QeDbBlockTableRecordObject(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbBlockTableRecord>(impl) {}
  // Drawable: no traits of its own, the entities in draw order.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  QeOpaqueId drawableId() const override;
  // 0, or eQeInvalidExtents (no entity with extents, or asked again
  // while computing).
  int getGeomExtents(QeGeExtents3d& extents) const;

  // The record's copy, then duplicates of the source's live entities in
  // place of its own; the record keeps its own markers.
  void assignFrom(const QeRxObject* source) override;

private:
  void drawEntities(QeGiCommonDraw* drawContext, QeGiGeometry& geometry) const;
  int onErase(bool erasing) override;
  void onClose() override;
  void onHandOver(QeDbObject* replacement) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  // A later file's record without markers (release 12 has no such record).
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  void applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls) override;
  QeDbObjectPtr wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const override;
};

// ---------------------------------------------------------------------------
// Operations

namespace qedbblock {

// Entity list.
// Whether a block's list takes the entity (not a marker, vertex, face
// record, attribute or sequence end).
bool acceptsEntity(const QeDbObject* entity);
QeDbObjectId appendEntity(QeDbBlockTableRecord* record, QeDbObject* entity);
QeDbBlockEntityIteratorPtr makeIterator(const QeDbBlockTableRecord* record, bool atStart = true,
                                        bool skipErased = true, bool sortedByDrawOrder = false);
// Result code: 0, eQeBlockTableRecordNotResident, eQeObjectToMoveNotEntity, eQeNotOpenForWrite,
// eQeNoDatabase, eQeWrongDatabase, eQeIllegalEntityType or eQeNotInBlock; nothing moves on failure.
int takeOverEntities(QeDbBlockTableRecord* record, const std::vector<QeDbObjectId>& ids);
void clearEntities(QeDbBlockTableRecord* record);
// Hands the load's restore step to every entity of the list (erased ones
// passed over); a custom entity then takes back the transform kept for it
// while it was a proxy.
void restoreEntitiesAfterLoad(QeDbBlockTableRecord* record, int loadArg, int version);
// Writes the whole entity list as one undo record (opcode 5), so that a
// change of the list made after it comes back whole on undo.
void recordEntityListForUndo(QeDbBlockTableRecord* record);
QeDbObjectPtr openBlockBegin(QeDbBlockTableRecord* record, int openMode = QeDb::kForRead);
QeDbObjectPtr openBlockEnd(QeDbBlockTableRecord* record, int openMode = QeDb::kForRead);
// Expands the chain of an R13-R2000 file still waiting for its entities;
// its faults go to the audit when one is given.
void convertPendingEntityChain(QeDbBlockTableRecord* record, QeAuditInfo* audit);
// Creates missing block begin and block end markers (no undo).
void createMissingMarkers(QeDbBlockTableRecord* record);
// The "ACAD_SORTENTS" table of the extension dictionary, open for write and
// told the record's id; with create one is made when missing, else null.
QeSmartPtr<QeDbSortentsTable> drawOrderTable(QeDbBlockTableRecord* record, bool create);
// Has the draw-order table rebuild its order on next use (after entities
// came or went); nothing while loading or without a table.
void refreshDrawOrder(QeDbBlockTableRecord* record);
// 0, or eQeInvalidExtents.
int getExtents(const QeDbBlockTableRecord* record, QeGeExtents3d& extents);

// Plain properties.
bool hasAttributeDefinitions(const QeDbBlockTableRecord* record);
bool isAnonymous(const QeDbBlockTableRecord* record);
bool isExternalReference(const QeDbBlockTableRecord* record);
bool isOverlayReference(const QeDbBlockTableRecord* record);
bool isLayout(const QeDbBlockTableRecord* record);
QeDbObjectId layoutId(const QeDbBlockTableRecord* record);
void setLayoutId(QeDbBlockTableRecord* record, const QeDbObjectId& id);
QeGePoint3d origin(const QeDbBlockTableRecord* record);
void setOrigin(QeDbBlockTableRecord* record, const QeGePoint3d& origin);
QeString description(const QeDbBlockTableRecord* record);
void setDescription(QeDbBlockTableRecord* record, const QeString& text);
std::uint8_t scalingMode(const QeDbBlockTableRecord* record);
void setScalingMode(QeDbBlockTableRecord* record, std::uint8_t mode);
bool isExplodable(const QeDbBlockTableRecord* record);
void setExplodable(QeDbBlockTableRecord* record, bool explodable);
std::uint16_t insertionUnits(const QeDbBlockTableRecord* record);
void setInsertionUnits(QeDbBlockTableRecord* record, std::uint16_t units);
QeString shortName(const QeDbBlockTableRecord* record);

// Names from files (eQeEmptyRecordName on an empty name outside recover mode).
void setNameFromFile(QeDbBlockTableRecord* record, const QeString& name, int version, bool recovering = false);

// External references.
QeString xrefPath(const QeDbBlockTableRecord* record);
void setXrefPath(QeDbBlockTableRecord* record, const QeString& path);
QeDbDatabase* xrefDatabase(const QeDbBlockTableRecord* record);
void setXrefDatabase(QeDbBlockTableRecord* record, QeDbDatabase* db);
bool isUnloaded(const QeDbBlockTableRecord* record);
void setUnloaded(QeDbBlockTableRecord* record, bool unloaded);
// 0, 1 resolved, 2 unloaded, 3 unreferenced, 4 not found, 5 unresolved.
int xrefStatus(const QeDbBlockTableRecord* record);
// Loads an external reference that is neither unloaded, failed, resolved
// nor marked not found; the load's result, else 0.
int resolveIfNeeded(const QeDbBlockTableRecord* record);
// Brings the database's file dependency of the path up to date.
void syncXrefDependency(QeDbBlockTableRecord* record);

// Block references.
bool addBlockReference(QeDbBlockTableRecord* record, const QeDbObjectId& referenceId);
// Several in the order given (null ids left out), with one write check of
// the record while the database keeps no undo.
void addBlockReferences(QeDbBlockTableRecord* record, std::span<const QeDbObjectId> referenceIds);
void removeBlockReference(QeDbBlockTableRecord* record, const QeDbObjectId& referenceId);
void registerBlockReference(const QeDbObjectId& blockId, const QeDbObjectId& referenceId);
void unregisterBlockReference(const QeDbObjectId& blockId, const QeDbObjectId& referenceId);
bool hasBlockReferences(const QeDbBlockTableRecord* record);
// Whether a reference of the list is neither removed nor erased.
bool hasLiveBlockReferences(const QeDbBlockTableRecord* record);
std::vector<QeDbObjectId> blockReferenceIds(QeDbBlockTableRecord* record, bool directOnly = true,
                                            bool complete = false);
// The stored list as it is (null entries included).
std::vector<QeDbObjectId> rawBlockReferenceIds(const QeDbBlockTableRecord* record);
bool firstReferenceIsDecomposed(const QeDbBlockTableRecord* record);
std::vector<QeDbObjectId> nestedReferenceIds(const QeDbBlockTableRecord* record);
void addNestedReferenceId(QeDbBlockTableRecord* record, const QeDbObjectId& id);
void removeNestedReferenceId(QeDbBlockTableRecord* record, const QeDbObjectId& id);
void clearNestedReferenceIds(QeDbBlockTableRecord* record);

// Annotative state; a representation block answers for the block it
// represents.
bool isAnnotative(const QeDbBlockTableRecord* record);

// Run on every block record after a DWG file was read.
void fixUpAfterDwgLoad(QeDbBlockTableRecord* record, int version);

}  // namespace qedbblock

// Creation functions and run-time classes of the block table, its records
// and the helpers of this group.
void qedbBlocksInitClasses();
void qedbBlocksInstallCreationFunctions();
void qedbBlocksUninitClasses();
