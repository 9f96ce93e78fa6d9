#pragma once
// External references: loading the drawing a block names, bringing its
// layers (with what they use) and registered applications into the host as
// records that depend on the block, redirecting the loaded drawing's ids to
// those records, the references it makes itself (cycles broken), and
// unloading. Lives beside the block records because it works on their
// external-reference state.

#include <cstdint>
#include <vector>

#include "database/core/QeDbGraph.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbSymbolTable.h"
#include "kernel/QeString.h"

// The stub flag of the id map's live pair; a reresolve sets it on the
// external drawing's model space.
inline constexpr std::uint32_t kIdMapHasPair = 0x02000000;

// The one anonymous block ("*U") of the database standing for every overlay
// cloned or attached into it; made on first request, and again when erased.
QeDbObjectId qedbAnonymousPlaceholderBlockId(QeDbDatabase* db);

// Binding steps; the map's source is the referenced drawing, its
// destination the host.
void qedbMapStandardXrefIds(QeDbIdMapping& idMap);
void qedbCloneXrefRegApps(QeDbIdMapping& idMap);
void qedbCloneXrefLayers(QeDbIdMapping& idMap);
// Plot style names the host lacks become placeholder entries of its plot
// style name dictionary; every source name maps to the host's entry.
void qedbMapXrefPlotStyleNames(QeDbIdMapping& idMap);
// Materials named like one of the host map onto it; the others are cloned
// into the host's material dictionary under their names.
void qedbCloneXrefMaterials(QeDbIdMapping& idMap);
// The source's scales cloned towards the host's scale list; the translation
// step merges or renames them ("_XREF").
void qedbCloneXrefScales(QeDbIdMapping& idMap);
// Shape-file text styles of the source map onto the host's style of the
// same file (exact name), which is not cloned again.
void qedbMapShapeTextStyles(QeDbIdMapping& idMap, const QeDbObjectId& blockId);
void qedbUnmapStandardXrefIds(QeDbIdMapping& idMap);
// Erases the dependent records of the block that the last resolve did not
// mark resolved; the kept ones file their fields into the collector, when
// given, so that it sees what they use.
void qedbEraseXrefDependentRecords(const QeDbObjectId& tableId, const QeDbObjectId& blockId,
                                   QeDbDwgFiler* collector = nullptr);
// Erases every record of the table that depends on the block.
void qedbEraseRecordsOfXrefBlock(const QeDbObjectId& tableId, const QeDbObjectId& blockId);

// The found drawing of an external-reference path ("/" or "\" separated,
// relative paths looked for beside the referencing and then the host
// drawing); empty when none. A relative path that was found is rewritten
// relative to the host drawing's folder.
QeString qedbLocateXrefDrawing(QeString& path, QeDbDatabase* referencing, QeDbDatabase* host);
// Warns the host: "Breaking circular reference from ... to ...".
void qedbReportCircularXref(QeDbDatabase* db, const QeString& from, const QeString& to);

// Loads the drawing of an external-reference block and binds it: 0,
// eQeNoDatabase outside a database, 57 file not found, else the code of what
// stopped it (the host's transaction is then rolled back and the block marked
// failed).
int qedbResolveXrefBlock(QeDbBlockTableRecord* block);
// Detaches the drawing; without VISRETAIN its dependent records go too.
// eQeNoDatabase outside a database.
int qedbUnloadXrefBlock(QeDbBlockTableRecord* block);
// Whether the drawing is the one its external-reference block holds (false
// once the block was unloaded, loaded again, detached or erased).
bool qedbIsAttachedXrefDatabase(QeDbDatabase* xrefDb);
// Readies a drawing whose objects a long transaction clones out or back:
// an attached external drawing's ids lead to its own objects again until it
// is resolved into its host once more. A detached one is left alone.
void qedbPrepareLongTransactionOrigin(QeDbDatabase* origin);

// Creates the host blocks of the references the loaded drawing makes.
void qedbAttachNestedXrefs(QeDbIdMapping& idMap, QeDbBlockTableRecord* block);

// Collects, from the fields a kept dependent record files, the records of
// class Record (linetypes or text styles) that depend on an external
// reference, and marks them resolved. Everything else filed is dropped.
class QeDbXrefPurgeFilerBase : public QeDbCopyFiler {
public:
  QeDbXrefPurgeFilerBase(QeDbDatabase* db, QeRxClass* recordClass)
      : QeDbCopyFiler(db, QeDbFilerType::kIdFiler), m_recordClass(recordClass) {}
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = 1;
    return QeDbVersion::kAC1027;
  }
  void wrHardPointerId(const QeDbObjectId& id) override;
  void wrSoftPointerId(const QeDbObjectId&) override {}
  void wrHardOwnershipId(const QeDbObjectId&) override {}
  void wrSoftOwnershipId(const QeDbObjectId&) override {}
  void wrBytes(const void*, std::uint32_t) override {}

private:
  QeRxClass* m_recordClass;
};

template <class Record>
class QeDbXrefPurgeFiler : public QeDbXrefPurgeFilerBase {
public:
  explicit QeDbXrefPurgeFiler(QeDbDatabase* db) : QeDbXrefPurgeFilerBase(db, Record::desc()) {}
};

// The replay of a header undo record of an external-reference block
// (opcode 3 of a resolve, 4 of an unload): the block is brought back to the
// state recorded, loaded again or unloaded.
void qedbReplayXrefStateUndo(QeDbDatabase* host, const QeDbObjectId& blockId, bool hadXrefDatabase,
                             bool wasUnloaded);

// The graph of the references of a drawing: one node per external-reference
// block (its data the referenced drawing), an edge to each nested reference
// it makes; the root (the drawing itself, its data the database) reaches
// each one the drawing refers to or that is not resolved.
class QeDbXrefGraphNode : public QeDbGraphNode {
  QE_RX_DECLARE_MEMBERS(QeDbXrefGraphNode)
public:
  // A new node of the registered class; eQeNotInitializedYet while it is not registered.
  static QeSmartPtr<QeDbXrefGraphNode> createObject();

  QeDbObjectId blockId;  // null for the root
  QeString name;         // the root: the file name without folder and extension
  int status = 0;        // the block's reference status
};

class QeDbXrefGraph : public QeDbGraph {
public:
  // Marks the blocks referenced as it goes (a nested reference of a
  // referenced block is referenced too). eQeNoDatabase without a database,
  // eQeNotThatKindOfClass for a record that is no block.
  void fill(QeDbDatabase* db);
  // The last node of the block, null when absent.
  QeDbXrefGraphNode* findNode(const QeDbObjectId& blockId) const;
  QeDbXrefGraphNode* xrefNode(int index) const { return static_cast<QeDbXrefGraphNode*>(node(index)); }
};
