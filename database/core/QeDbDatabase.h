#pragma once
// The drawing database: the root object that owns the handle-to-stub tree and
// through it every object of a drawing, the header variables, the ids of the
// tables and of the root dictionary, the undo state and the threading mode of
// object opening. A thin public object over QeDbDatabaseImpl.

#include <cstdint>
#include <vector>

#include "database/core/QeDbHeaderUnits.h"
#include "database/core/QeDbHeaderVarNames.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDimensionInfo.h"
#include "kernel/QeString.h"

class QeDbDatabaseImpl;
class QeDbStub;
class QeDbHostAppServices;
class QeDbUndoFiler;
class QeDbTransactionReactor;
class QeDbDatabaseReactor;
class QeDbDwgFiler;
class QeResBuf;
class QeDbUnitsFormatter;
class QeRxClass;
class QeRxDictionary;
class QeDbFontTable;
class QeStubBTree;
class QeAuditInfo;
class QeStreamBuf;
class QeDbLayerStateManager;
class QeDbObjectContextManager;
class QeDbIdMapping;

// The security settings of an encrypted drawing, in the order the file
// holds them (flags 0: not encrypted).
struct QeDbSecurityParams {
  std::uint32_t flags = 0;
  QeString password;
  std::uint32_t providerId = 0;
  QeString providerName;
  std::uint32_t algorithmId = 0x6801;
  std::uint32_t keyLength = 40;
  QeString reserved[5];
};

class QeDbDatabase : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDatabase)
public:
  // A new empty database bound to the host services (no default objects).
  explicit QeDbDatabase(QeDbHostAppServices* services = nullptr);
  ~QeDbDatabase() override;

  void addRef() override;
  void release() override;
  long referenceCount() const override;

  QeDbDatabaseImpl* dbImpl() const { return m_pDbImpl; }
  static QeDbDatabaseImpl* getImpl(const QeDbDatabase* db) { return db ? db->m_pDbImpl : nullptr; }

  QeDbHostAppServices* appServices() const;
  void setAppServices(QeDbHostAppServices* services);

  // Version enum of the file last read (31 for a new database) and its
  // maintenance release.
  int loadedFileVersion(int* maintenance = nullptr) const;
  void setLoadedFileVersion(int version, int maintenance);
  int originalFileVersion(int* maintenance = nullptr) const;
  // Records the old pair for undo, then stores the new one.
  void setOriginalFileVersion(int version, int maintenance);

  int approxNumObjects() const;
  bool isBeingLoaded() const;
  void setBeingLoaded(bool loading);
  // While a file reader still fills this database: its current reader is
  // bound to it and the load has not ended.
  bool isLoadingFromFile() const;
  // Set by the DWG loader while it loads (threading mode 2 hands out pinned
  // objects only while it is set).
  bool isPinnedOnly() const;
  void setPinnedOnly(bool on);

  // Threading mode of object opening: 0 plain, 1 locked with pinning,
  // 2 pinned objects only. Answers 0 when unchanged, 1 after switching to 2.
  virtual int setMultiThreadMode(int mode);
  int multiThreadMode() const;

  // The id of the stub with the handle; with create a stub is made when
  // there is none (the null handle with create raises eQeInvalidInput).
  QeDbObjectId objectIdOfHandle(QeDbHandle handle, bool create = false);
  void objectIdOfHandle(QeDbObjectId& id, QeDbHandle handle, bool create = false) {
    id = objectIdOfHandle(handle, create);
  }
  // Makes the object resident; a handle of 0 takes the next free handle.
  // Answers the null id when the object is null or already in this database.
  QeDbObjectId addObject(QeDbObject* object, const QeDbObjectId& ownerId = QeDbObjectId(),
                         QeDbHandle handle = QeDbHandle());
  void addObject(QeDbObjectId& id, QeDbObject* object, const QeDbObjectId& ownerId,
                 QeDbHandle handle) {
    id = addObject(object, ownerId, handle);
  }
  // Makes the object resident under an id whose object is gone (a record a
  // damaged file lost, the id erased for good), so that it keeps the id's
  // handle; eQeHandleExists when the id holds an object or one to read.
  QeDbObjectId addObjectAt(QeDbObject* object, const QeDbObjectId& id, const QeDbObjectId& ownerId);
  // Files the run-time class of an object added to the database (classes of
  // the database module are skipped; proxies file the class they stand for).
  // A listed class stays where it is, unless moveToEnd gives it a new last
  // entry: its old entry keeps its place so later class numbers never shift.
  void addClassToClassDictionary(QeRxClass* cls, bool moveToEnd = false);
  // Places a class read from a DWG file at its class number (500 and up),
  // padding the gap below it with copies of the first entry. A padding
  // request on an empty dictionary raises eQeInvalidIndex.
  void putClassAtNumber(std::int32_t classNumber, QeRxClass* cls);
  // The classes filed so far, by name (null when absent).
  QeRxClass* classDictionaryLookup(const QeString& name) const;
  int classDictionaryCount() const;
  QeRxDictionary* classDictionary() const;

  // The next free handle: the larger of the tree's seed and the stored HANDSEED.
  QeDbHandle handseed() const;
  // The HANDSEED value read from a file.
  void setStoredHandseed(QeDbHandle seed);
  QeDbHandle storedHandseed() const;

  // Undo state: recording is on when bit 0x02 of the flags is set.
  std::uint32_t undoStateFlags() const;
  void setUndoStateFlags(std::uint32_t flags);
  bool isUndoRecording() const;
  void setUndoRecording(bool on);
  // The undo filer while undo is recorded and not suppressed, else null.
  QeDbUndoFiler* undoFiler() const;
  void setUndoFilerObject(QeDbUndoFiler* filer);
  int numActiveTransactions() const;

  // ---- Object model: reactors, transactions, undo steps (QeDbTransaction.cpp).
  // Reactors are listed once per addReactor, without a reference; removal
  // takes out the first registration (QeDbDatabaseReactor.cpp).
  void addReactor(QeDbDatabaseReactor* reactor);
  void removeReactor(QeDbDatabaseReactor* reactor);
  void addTransactionReactor(QeDbTransactionReactor* reactor);
  void removeTransactionReactor(QeDbTransactionReactor* reactor);
  void startTransaction();
  // eQeNoActiveTransactions at depth 0.
  void endTransaction();
  void abortTransaction();
  // One undo step; eQeUndoNotAvailable without one.
  int undo();
  void redo();
  // eQeTransactionIsActive inside a transaction.
  void undoGroup(bool begin);
  void undoMarker();
  void setUndoMark();
  bool hasUndo() const;
  bool undoGroupFlag() const;

  QeDbObjectId currentLongTransaction() const;
  // Records the old id for undo (opcode 10), then stores the new one.
  void setCurrentLongTransaction(const QeDbObjectId& id);

  // ---- Partial-undo records of database-wide state. Each writer checks
  // the database open for write and writes only while undo is recorded.
  enum UndoOpcode : std::int16_t {
    kUndoFileVersion = 1,
    kUndoCurrentLayout = 2,
    kUndoXrefResolve = 3,
    kUndoXrefUnload = 4,
    kUndoDimensionVariables = 5,
    kUndoLongTransaction = 10,
    kUndoCloneMapping = 11,
    kUndoCloneDone = 12,
    kUndoSummaryInfo = 13,
    kUndoGroupEnd = -4,
    kUndoGroupStep = -5,
  };
  // Opcode 2: the layout that was current, then the other one.
  void writeCurrentLayoutUndo(const QeDbObjectId& previous, const QeDbObjectId& other);
  // Opcodes 3 and 4: the block record, whether it has an xref database and
  // its xref-state flag.
  void writeXrefStateUndo(std::int16_t opcode, const QeDbObjectId& blockId, bool hasXrefDatabase,
                          bool xrefStateFlag);
  // Opcode 5: a chain of (group code, value) pairs, ended by group code 0.
  void writeDimensionVariablesUndo(const QeResBuf* chain);
  // Opcode 12, no operands.
  void writeCloneDoneUndo();
  // Opcode 13: the eight summary texts, then the custom properties.
  void writeSummaryInfoUndo(const QeString (&fields)[8], const QeString* keys, const QeString* values,
                            int customCount);
  // Opcodes -4 and -5 of the undo bookkeeping, and the flags they clear.
  void writeUndoGroupEnd();
  void writeUndoGroupStep();
  // Restores the dimension variables of an opcode 5 record and records
  // their replaced values for redo.
  void restoreDimensionVariables(QeDbDwgFiler* undoFiler);
  // The opcode -2 step of the undo bookkeeping.
  void undoMarkStep(QeDbDwgFiler* undoFiler);

  // The stub tree (for loaders and walks).
  QeStubBTree* handleTree() const;

  // ---- Fixed ids: set by the new-database set-up or the loaders.
  enum FixedId {
    kBlockTable,
    kDimStyleTable,
    kLayerTable,
    kLinetypeTable,
    kTextStyleTable,
    kUCSTable,
    kViewTable,
    kViewportTable,
    kRegAppTable,
    kNamedObjectsDictionary,
    kVXTable,
    kFixedIdCount
  };
  QeDbObjectId fixedId(FixedId which) const;
  void setFixedId(FixedId which, const QeDbObjectId& id);
  QeDbObjectId blockTableId() const { return fixedId(kBlockTable); }
  QeDbObjectId dimStyleTableId() const { return fixedId(kDimStyleTable); }
  QeDbObjectId layerTableId() const { return fixedId(kLayerTable); }
  QeDbObjectId linetypeTableId() const { return fixedId(kLinetypeTable); }
  QeDbObjectId textStyleTableId() const { return fixedId(kTextStyleTable); }
  QeDbObjectId ucsTableId() const { return fixedId(kUCSTable); }
  QeDbObjectId viewTableId() const { return fixedId(kViewTable); }
  QeDbObjectId viewportTableId() const { return fixedId(kViewportTable); }
  QeDbObjectId regAppTableId() const { return fixedId(kRegAppTable); }
  QeDbObjectId namedObjectsDictionaryId() const { return fixedId(kNamedObjectsDictionary); }
  QeDbObjectId vxTableId() const { return fixedId(kVXTable); }

  // ---- Cached ids, read again from their owner when null or erased.
  QeDbObjectId modelSpaceId();
  QeDbObjectId regAppAcadId();
  QeDbObjectId layerZeroId();
  QeDbObjectId byLayerLinetypeId();
  QeDbObjectId byBlockLinetypeId();
  QeDbObjectId continuousLinetypeId();
  QeDbObjectId byLayerMaterialId();
  QeDbObjectId byBlockMaterialId();
  QeDbObjectId globalMaterialId();
  // Entries of the root dictionary; created on request when missing.
  QeDbObjectId groupDictionaryId(bool create = false);
  QeDbObjectId mlineStyleDictionaryId(bool create = false);
  QeDbObjectId layoutDictionaryId(bool create = false);
  QeDbObjectId plotSettingsDictionaryId(bool create = false);
  QeDbObjectId colorDictionaryId(bool create = false);
  QeDbObjectId materialDictionaryId(bool create = false);
  QeDbObjectId visualStyleDictionaryId(bool create = false);
  QeDbObjectId tableStyleDictionaryId(bool create = false);
  QeDbObjectId mleaderStyleDictionaryId(bool create = false);
  QeDbObjectId plotStyleNameDictionaryId(bool create = false);
  QeDbObjectId scaleListDictionaryId(bool create = false);
  QeDbObjectId detailViewStyleDictionaryId(bool create = false);
  QeDbObjectId sectionViewStyleDictionaryId(bool create = false);

  // ---- Lookups read every time.
  QeDbObjectId paperSpaceId();
  QeDbObjectId sectionManagerId();
  // Layer "Defpoints"; with create a plain layer of that name is added.
  QeDbObjectId defpointsLayerId(bool create = false);
  QeDbObjectId layerIdByName(const QeString& name);
  QeDbObjectId textStyleIdByName(const QeString& name);
  // The first live record of the text style table: what stands in for a
  // text style id left null. Null when the table is empty.
  QeDbObjectId firstTextStyleId() const;
  QeDbObjectId dimStyleIdByName(const QeString& name);
  // False when the registered-application table has the name already.
  bool addRegAppName(const QeString& name);
  // The database's internal font table opened for write; made and added
  // (null owner, next free handle) on first use.
  QeSmartPtr<QeDbFontTable> fontTable();
  // The anonymous block the external-reference graph works in: made ("*U",
  // numbered by the block table) when none is kept or the kept one was
  // erased.
  QeDbObjectId scratchBlockId();

  // ---- Header variables (database/core/QeDbHeaderVars.h). headerUnits()
  // is the unit and UCS part of the same storage.
  QeDbHeaderUnits& headerUnits();
  const QeDbHeaderUnits& headerUnits() const;

  // ---- Dimension variables: the QeDimensionInfo part of the implementation.
  QeDimensionInfo& dimInfo();
  const QeDimensionInfo& dimInfo() const;
  // The variable of a DXF group code as an extended-data item (null for other
  // codes), and set from a result buffer (eQeInvalidResBuf on a wrong type);
  // the setter records the old value for undo (opcode 5).
  QeResBufPtr dimensionVariable(int groupCode) const;
  void setDimensionVariable(int groupCode, const QeResBuf* value);
  // DIMFIT and DIMUNIT of older files, derived from DIMATFIT/DIMTMOVE and
  // DIMLUNIT/DIMFRAC.
  std::int16_t getDIMFIT() const;
  void setDIMFIT(std::int16_t value);
  std::int16_t getDIMUNIT() const;
  void setDIMUNIT(std::int16_t value);
  // The audit of the dimension variables (run by the header audit).
  void auditDimensionVariables(QeAuditInfo* info);

  // getDIMxxx() and setDIMxxx(value) for the 78 variables. A setter checks
  // the value unless it is being undone (QeError_InvalidSysvarValue naming
  // "dimxxx"), returns when it is the stored one, checks write access,
  // records the old value (opcode 274 + the variable's index), then tells
  // the reactors ("DIMXXX" and the variable's own operations) and the event
  // service before and after the store.
#define QEDIM_DECLARE_ACCESSORS(NAME, CODE, KIND, IMP, MET) \
  QeDimVarType::KIND get##NAME() const;                     \
  void set##NAME(const QeDimVarType::KIND& value);
  QEDIM_VARIABLES(QEDIM_DECLARE_ACCESSORS)
#undef QEDIM_DECLARE_ACCESSORS

  // getNAME() and setNAME(value) for every variable of the list. A setter
  // checks the value unless it is being undone (QeError_InvalidSysvarValue),
  // returns when it is the stored one, checks write access, records the old
  // value for undo when the variable has an undo opcode, then tells the
  // database reactors (by name and through the variable's own operations)
  // and the event service before and after the store. The thirteen
  // setter-less variables (QEHV_SETTERLESS_ in QeDbHeaderVars.h) are stored
  // for the loaders with the notifications by name alone.
#define QEHV_DECLARE_ACCESSORS(NAME, KIND) \
  QeDbHvType_##KIND get##NAME() const;     \
  void set##NAME(QeDbHvArg_##KIND value);
  QE_DB_HEADER_VARIABLE_KINDS(QEHV_DECLARE_ACCESSORS)
#undef QEHV_DECLARE_ACCESSORS

  // TDUCREATE and TDUUPDATE in local time. A stamp the time-zone rules
  // cannot move (eQeOutOfRange) comes back as stored.
  QeTimeStamp getTDCREATE() const;
  QeTimeStamp getTDUPDATE() const;

  // USERS1..USERS5 (which 1..5; eQeInvalidInput otherwise) and BINDTYPE,
  // stored beside the header block; the setters record undo, nothing else.
  QeString getUSERS(int which) const;
  void setUSERS(int which, const QeString& text);
  std::int16_t getBINDTYPE() const;
  void setBINDTYPE(std::int16_t value);

  // By name (any letter case). Values come as result buffers of the kind:
  // bool, int8 and int16 as 5003 (int16), int32 as 5010, int64 as 160,
  // doubles 5001, 2D points 5002, 3D points and vectors 5009, colours 5011,
  // strings 5005, dates 5001 (Julian date), transparency 5010 (its stored
  // form), ids of symbol-table records as 5005 (the record name; "" for
  // null), other ids as 5006, the annotation scale as 5005 (its name).
  // setSysVar takes the same forms (ids also as 5006 or 330..369); an
  // unknown name raises QeError_UnknownSysvar, a value of the wrong kind 68
  // "Invalid ResBuf", a refused value QeError_InvalidSysvarValue.
  QeResBufPtr getSysVar(const QeString& name) const;
  void setSysVar(const QeString& name, const QeResBuf* value);

  // The current UCS of model space and of paper space as one unit; true when
  // something changed (undo opcodes 6 and 7, reactors told "UCS"/"PUCS").
  bool setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
              const QeDbObjectId& ucsId, std::int16_t orthoView);
  bool setPaperUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis,
                   const QeDbObjectId& ucsId, std::int16_t orthoView);

  // The objects every drawing has, and the header defaults (see the top of
  // QeDbHeaderVars.h for the loading and new-drawing cases). 0 imperial,
  // any other value metric.
  void initializeNew(int measurement);
  // Re-creates or moves the standard objects that are missing or misplaced.
  // With audit information its fix flag decides and each problem is
  // reported; without, the flag given decides and nothing is reported.
  void repairDefaultObjects(QeAuditInfo* info, bool fix = true);
  // Checks every header variable and the structures the header depends on.
  void auditHeader(QeAuditInfo* info);
  // The whole audit: header, symbol tables, named objects and every object
  // they own, then blocks that insert themselves (QeDbAuditController.h).
  void auditDatabase(QeAuditInfo* info);
  // The database as an object: its audit is the whole audit, and its DWG
  // filing reads and writes the header variables through the file readers'
  // header reader and writer (QeDbFileLoadHook.h).
  void audit(QeAuditInfo* info) override;
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  // Takes out of the list every id that something refers to by a hard
  // reference; what stays can be erased (QeDbPurge.cpp).
  void purge(std::vector<QeDbObjectId>& ids);
  // Adds to each counter the hard references met to the id at its place.
  void countReferences(const std::vector<QeDbObjectId>& ids, std::vector<int>* counters);
  // Replays a partial-undo record of the database (the opcode is read here).
  void applyHeaderUndo(QeDbDwgFiler* undoFiler);
  // Replays one whose opcode is already read; answers false for opcodes it
  // does not know.
  bool applyHeaderUndoOpcode(QeDbDwgFiler* undoFiler, int opcode);

  // Fills the database from a DWG or DXF stream through the file readers'
  // load driver (installed by the file I/O module; eQeNotInitializedYet
  // without it). Audit information asks for a recover. The readers' errors
  // pass through; a database whose load failed is to be discarded.
  void loadFromStream(QeStreamBuf* stream, bool partialLoad = false, QeAuditInfo* auditInfo = nullptr,
                      const QeString& password = QeString());
  // The same for a named file, opened for reading through the system
  // services (eQeNotInitializedYet before start-up; eQeCantOpenFile when the services
  // give no stream; their own errors pass through).
  void readFile(const QeString& fileName, bool partialLoad = false, const QeString& password = QeString());
  // Reads every object still on file and finishes the load; nothing when
  // no load is left to finish. A partially loaded database is finished this
  // way when the rest of its file is needed.
  void completeLoading();

  // Whether the load driver reads a DXF file (standard objects are wanted
  // for a DXF file, not for other files being loaded).
  bool isDxfLoading() const;
  void setDxfLoading(bool dxf);

  QeDbUnitsFormatter& unitsFormatter();

  // ---- Services held by the database.
  // Saved layer states; made with the database (on first use when its
  // class was not registered then).
  QeDbLayerStateManager* getLayerStateManager();
  // Context collections by name ("ACDB_ANNOTATIONSCALES",
  // "ACDB_ANNOTATIONSCALE_VIEW_COLLECTION"), with a reference added.
  QeSmartPtr<QeDbObjectContextManager> objectContextManager() const;
  // The current annotation scale (CANNOSCALE) with a reference added; the
  // setter stores it and makes it the current context of the annotation
  // scale collection (the CANNOSCALE header setter goes through it).
  QeRxObjectPtr cannoscaleObject() const;
  void setCannoscaleObject(QeRxObject* scale);

  // ---- The id mapping of the clone being undone or redone (undo opcode 11).
  // Keeps a reference and mirrors its context object id (null for none).
  void setCloneMapping(QeDbIdMapping* mapping);
  QeDbIdMapping* cloneMapping() const;
  QeDbObjectId cloneContextId() const;
  // Opcode 11: the map's databases, modes, context object and pairs.
  void writeCloneMappingUndo(const QeDbIdMapping* mapping);
  // Rebuilds the map of an opcode 11 record and keeps it as the clone mapping.
  void restoreCloneMapping(QeDbDwgFiler* undoFiler);

  // ---- Clone drivers (database/core/QeDbIdMapping.h): copies inside this
  // database under the owner, and copies into the map's destination.
  void deepCloneObjects(const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId, QeDbIdMapping& idMap,
                        bool deferTranslation = false);
  void wblockCloneObjects(const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId, QeDbIdMapping& idMap,
                          int duplicateHandling, bool deferTranslation = false);

  // ---- Small services.
  // Origin of the orthographic UCS of a view kind (1 top, 2 bottom, 3 front,
  // 4 back, 5 left, 6 right); eQeInvalidInput for other kinds.
  QeGePoint3d orthoUcsOrigin(int viewKind) const;
  QeGePoint3d paperOrthoUcsOrigin(int viewKind) const;
  // The path of the file the database was read from ("" for none).
  QeString fileName() const;
  void setFileName(const QeString& path);
  // The security record read from the file, copied into the caller's.
  void securityParams(QeDbSecurityParams& params) const;
  void setSecurityParams(const QeDbSecurityParams& params);
  // The block record of the host drawing through which this database is
  // attached as an external drawing; null for a drawing that is none.
  QeDbObjectId xrefBlockId() const;
  void setXrefBlockId(const QeDbObjectId& blockId);
  // Of a host: the external database's symbols cloned in again (raises after
  // aborting the host's transaction), and the id map its last resolve kept.
  void reresolveIntoHost(QeDbDatabase* xrefDb);
  void releaseXrefMapping(QeDbDatabase* xrefDb);

  // Classes of the database module that addObject does not file.
  static void registerBuiltInClass(QeRxClass* cls);
  static void unregisterBuiltInClass(QeRxClass* cls);
  static bool isBuiltInClass(const QeRxClass* cls);

protected:
  explicit QeDbDatabase(QeDbDatabaseImpl* impl, QeDbHostAppServices* services);

private:
  QeDbObjectId placeInStub(QeDbObject* object, QeRxClass* cls, QeDbStub* stub, const QeDbObjectId& ownerId);

  QeDbDatabaseImpl* m_pDbImpl;
};

using QeDbDatabasePtr = QeSmartPtr<QeDbDatabase>;

#include "database/core/QeDbDatabaseReactor.h"
