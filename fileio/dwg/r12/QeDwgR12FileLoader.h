#pragma once

// The reader of release 12 and older drawings. Those files hold no objects
// with handles and no object map: a fixed file header, the header
// variables, one table of fixed-size records per symbol table, and entity
// lists in three sections. The loader reads all of it in one pass into an
// empty database; nothing is read later on demand.

#include "database/core/QeDbLoadWarning.h"
#include "database/entities/QeDbEntity.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "fileio/dwg/r12/QeDwgR12FileInfo.h"

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

class QeDbSymbolTable;
class QeDbSymbolTableRecord;
class QeDbBlockTableRecord;
class QeDbText;

class QeDwgR12FileLoader : public QeDwgInController, public DwgR12FileInfo
{
  QE_RX_DECLARE_MEMBERS(QeDwgR12FileLoader);

public:
  QeDwgR12FileLoader();
  ~QeDwgR12FileLoader() override;

  // --- QeDbFilerController
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  // Everything is read by the load: nothing is read on demand.
  QeDbObjectPtr loadObject(int64_t offset) override { return QeDbObjectPtr(); }
  bool supportsPartialLoad() const override { return false; }

  // --- QeDwgR12FileLoader, in slot order
  // The file header and the header variables, with the header check.
  virtual void loadR12File();
  virtual void loadTable(int table);
  virtual void addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index);
  // One entity record at the stream position; false at the end marker (a
  // 0xFF type byte with nothing but padding after it up to the list's end;
  // before that end it is an illegal type) or when a jump fails. `entity`
  // is null for erased and jump records.
  virtual bool loadEntitySection(QeDbEntityPtr& entity);
  // Database-resident under the handle (0: a new one).
  virtual void addObjectWithHandle(QeDbObject* object, uint64_t handle);
  virtual bool seekSection(int64_t offset, const QeString& sectionName);
  // The sections the file header names lie between its end and the file's
  // (the early releases have no header check value to tell a damaged
  // header otherwise); raises for the first that does not.
  void checkSectionAddresses();
  // eQeCrcMismatch when the CRC register is not 0.
  virtual void checkSectionCrc(const QeString& sectionName);
  // eQeInvalidIndex for an index outside a table that has records; the
  // database's own table answers for a table the file had no section of.
  virtual bool tableRecordAt(int table, int index, QeDbObjectId& id);

  // --- Load sequence
  void loadDrawing();
  // loadDrawing between the start and the stop of the progress meter, with
  // the host text of the message (the ordinary and the recover reader).
  void loadWithMeter(int textMessage);
  void loadTables();
  void loadBlockDefinitions();
  void loadSpaceEntities();
  // Walks one entity list; false when it ended without its end marker
  // (a sequence cut short).
  bool readEntityList(const QeDbObjectId& primaryOwner, const QeDbObjectId& secondaryOwner, int64_t jumpBase,
                      int64_t end);
  bool readEntitySequence(QeDbEntity* parent);
  void finishTables();
  void finishTableRecords(int table);

  // --- Header and table records
  QeString readFixedString(QeR12DwgFiler* filer, int width);
  void readRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void readVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void rebuildSheetViewportLists(QeDbDatabase* db);
  // Runs the reader of the table on the record.
  void readTableRecordPart(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record);
  void resolveHeaderReferences();
  void fixRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record, int table, int index);
  void makeUniqueRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record, int index);

  // --- Entity records
  // Runs the reader of the current record's type on the data bytes.
  void readEntityData(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readEntityCommon(QeR12DwgFiler* filer, QeDbEntity* entity);
  // The handle of the current record's common part (0 when it has none);
  // nothing is made.
  uint64_t readEntityHandle(QeR12DwgFiler* filer);
  void readTextOptionalFields(QeR12DwgFiler* filer, QeDbText* text, int firstBit);
  void readLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readPointEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readCircleEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readShapeEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readTextEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readArcEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readTraceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readBlockBeginEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readBlockEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readInsertEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readAttDefEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readAttribEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readSeqEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readPolylineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readVertexEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void read3dLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readFaceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readDimensionEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);
  void readViewportEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity);

  // --- Extended data: the record's R12 items into the entity's store.
  void convertEntityXData(QeDbEntity* entity);

  // The file's version enum (0-16).
  int fileVersion() const { return m_fileVersion; }
  // The header revision word (forced to 160 for "AC1005"/"AC1006" below it).
  int16_t headerRevision() const { return m_revision; }
  bool visRetain() const { return m_visRetain; }

protected:
  int m_fileVersion = 16;
  int16_t m_revision = 0;
  bool m_visRetain = true;

  // --- List walk (r12-core): the byte ranges of the current list read so
  // far, so that a jump never leads back into them (no loops, no record
  // read twice), and where the current range began.
  std::map<int64_t, int64_t> m_readRanges;  // start -> end
  int64_t m_rangeStart = 0;
  bool wasReadBefore(int64_t position) const;
  // Owners already reported for sub-entities they cannot hold.
  std::vector<QeDbObjectId> m_reportedOwners;
  // A jump record: the address word moves the stream; false when the
  // seek fails (recover).
  bool followJump(uint32_t word);
  // Whether the bytes from the stream position up to `end` are all 0x00 or
  // 0xFF (nothing a list could hold); the stream stays where it is.
  bool onlyPaddingBefore(int64_t end);
  // Takes a read entity out of the database again.
  void dropEntity(QeDbEntityPtr& entity);
  void reportLeftOut(const QeDbEntity* owner);
  // An object of the file left out: to the audit, else to the host as a
  // load warning that may have cost objects.
  void reportLoss(const QeString& text, QeDbWarningLoss loss = QeDbWarningLoss::kMayLoseObjects);
  // A handle seed read that leaves no room for new handles is set past the
  // largest handle of the entities, with a warning; the drawing fails when
  // that leaves none either.
  void keepHandseedInRoom();
  // The largest handle of the entity records, found by a walk over the
  // three sections' records (0 when none has one).
  uint64_t largestEntityHandle();
};

// The concrete reader the load driver creates for an ordinary read.
class QeDwgR12Loader : public QeDwgR12FileLoader
{
  QE_RX_DECLARE_MEMBERS(QeDwgR12Loader);

public:
  QeDwgR12Loader() = default;
  // Wraps the stream in a CRC-16 stream when the host asks for CRC checks.
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void loadAllObjects() override;
};

// The database's table of an R12 table index (eQeInvalidIndex outside
// 1-10); the recover reader and the writer share it.
QeDbObjectId qeR12TableId(QeDbDatabase* db, int table);

// The database member keeping the id of one R12 table.
struct QeR12TableAccess
{
  int table;
  QeDbObjectId (QeDbDatabase::*id)() const;
};
// The ten tables by R12 table index (the entry of index n at n - 1).
std::span<const QeR12TableAccess> qeR12TablesByIndex();
// The same ten in the order of the second header's numbers (1-3, then 5-11).
std::span<const QeR12TableAccess> qeR12TablesBySecondHeader();

// The record readers of the tables, by R12 table index (none at 0).
using QeR12RecordReader = void (QeDwgR12FileLoader::*)(QeR12DwgFiler*, QeDbSymbolTableRecord*);
std::span<const QeR12RecordReader> qeR12RecordReaders();
// The entity readers by record type - 1 (none for 5, 6, 10 and 18).
using QeR12EntityReader = void (QeDwgR12FileLoader::*)(QeR12DwgFiler*, QeDbEntityPtr&);
std::span<const QeR12EntityReader> qeR12EntityReaders();

void qeDwgR12InitClasses();
void qeDwgR12UninitClasses();
