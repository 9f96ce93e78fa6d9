/*
 * Loads a release 12 or older drawing from its stream into a database. setDatabase checks the
 * version text, then loadAllObjects runs loadDrawing, which takes in the file's layout, the record
 * tables, the block definitions and the model and paper space entities, and last settles which
 * table records stay. The steps share the section addresses, the per-table id lists and one entity
 * header that is refilled for every record. Entities refer to table records by index, so the
 * tables are loaded before the entities; readEntityList, readEntitySequence, loadEntitySection and
 * followJump then walk the chained records together.
 */
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "database/core/QeDbLoadWarning.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHandseed.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeEntityContainer.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstdio>

namespace
{
QeRxObjectPtr createR12Loader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgR12Loader>::createObject());
}

// The format must hold exactly one conversion, for an unsigned long long. Callers pass 32-bit
// addresses through uint32_t first, so a start of -1 prints as FFFFFFFF and not as sixteen digits.
[[noreturn]] void throwFileError(QeResult code, const char* format, int64_t value)
{
  char text[160];
  std::snprintf(text, sizeof(text), format, (unsigned long long)value);
  qeThrowLoadError(code, QeString::fromUtf8(text));
}

// A type byte no record has: the end marker where only padding follows
// it in the list, else an unreadable record named by its place.
[[noreturn]] void throwIllegalType(uint8_t typeByte, int64_t at, int64_t listEnd)
{
  char text[160];
  if (typeByte == 0xFF)
    std::snprintf(text, sizeof(text),
                  "Illegal entity type FF of the entity record at %08llX, before the end of its list at %08llX",
                  (unsigned long long)at, (unsigned long long)listEnd);
  else
    std::snprintf(text, sizeof(text), "Illegal entity type %02X of the entity record at %08llX", unsigned(typeByte),
                  (unsigned long long)at);
  qeThrowLoadError(eQeIllegalEntityType, QeString::fromUtf8(text));
}

// Start value for the checksum of an entity record; loadEntitySection seeds it before the first
// read, so the type byte counts too.
constexpr uint16_t kEntityCrcSeed = 0xC0C1;
constexpr uint8_t kRecordNotInUse = 0x80;
constexpr int kHeaderBytes = 4;  // type, flags, length

} // namespace

namespace
{
// Entry i belongs to table i + 1: qeR12TableId subtracts 1 from the table number and indexes
// straight in, so the order here must follow QeR12Table.
const QeR12TableAccess kTablesByIndex[] = {
  {kR12Block, &QeDbDatabase::blockTableId},      {kR12Ltype, &QeDbDatabase::linetypeTableId},
  {kR12Layer, &QeDbDatabase::layerTableId},      {kR12Style, &QeDbDatabase::textStyleTableId},
  {kR12View, &QeDbDatabase::viewTableId},        {kR12Ucs, &QeDbDatabase::ucsTableId},
  {kR12Vport, &QeDbDatabase::viewportTableId},   {kR12AppId, &QeDbDatabase::regAppTableId},
  {kR12DimStyle, &QeDbDatabase::dimStyleTableId}, {kR12Vx, &QeDbDatabase::vxTableId},
};
// The same ten tables in another order: layer and text style come before linetype here, so a
// position in this list is not a table number minus 1.
const QeR12TableAccess kTablesBySecondHeader[] = {
  {kR12Block, &QeDbDatabase::blockTableId},      {kR12Layer, &QeDbDatabase::layerTableId},
  {kR12Style, &QeDbDatabase::textStyleTableId},  {kR12Ltype, &QeDbDatabase::linetypeTableId},
  {kR12View, &QeDbDatabase::viewTableId},        {kR12Ucs, &QeDbDatabase::ucsTableId},
  {kR12Vport, &QeDbDatabase::viewportTableId},   {kR12AppId, &QeDbDatabase::regAppTableId},
  {kR12DimStyle, &QeDbDatabase::dimStyleTableId}, {kR12Vx, &QeDbDatabase::vxTableId},
};
} // namespace

std::span<const QeR12TableAccess> qeR12TablesByIndex()
{
  return kTablesByIndex;
}

std::span<const QeR12TableAccess> qeR12TablesBySecondHeader()
{
  return kTablesBySecondHeader;
}

QeDbObjectId qeR12TableId(QeDbDatabase* db, int table)
{
  const std::span<const QeR12TableAccess> tables = qeR12TablesByIndex();
  if (table < 1 || std::size_t(table) > tables.size())
    throw QeError(eQeInvalidIndex);
  return (db->*tables[std::size_t(table) - 1].id)();
}

namespace
{
QeSmartPtr<QeDbSymbolTable> openTable(QeDbDatabase* db, int table, int mode)
{
  QeDbObjectPtr object = qeR12TableId(db, table).openObjectOrThrow(mode);
  QeSmartPtr<QeDbSymbolTable> symbolTable = QeDbSymbolTable::cast(object.get());
  if (!symbolTable)
    throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbSymbolTable::desc());
  return symbolTable;
}

QeSmartPtr<QeDbBlockTableRecord> openBlockRecord(const QeDbObjectId& id, int mode)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
  if (!record)
    throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbBlockTableRecord::desc());
  return record;
}

bool isSequenceMember(int type) { return type == kR12Attrib || type == kR12Vertex || type == kR12SeqEnd; }
} // namespace

// Registered under the controller class, as the class table names it; the code
// base adds the reading helpers.
QE_RX_DEFINE_MEMBERS(QeDwgR12FileLoader, QeDwgFileController, u"QeDwgR12FileLoader", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgR12Loader, QeDwgR12FileLoader, u"QeDwgR12Loader", createR12Loader)

QeDwgR12FileLoader::QeDwgR12FileLoader() = default;
QeDwgR12FileLoader::~QeDwgR12FileLoader() = default;

// ---------------------------------------------------------------------------
// Binding

void QeDwgR12FileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDwgInController::setDatabase(database, meter);
  QeStreamBuf* s = stream();
  if (!s)
    throw QeError(eQeDwgInvalidInput);
  s->seek(0, 0);
  seedCrc(0);
  char text[7] = {};
  if (s->length() < 6)
    throw QeError(eQeDwgBadFile);
  readRawBytes(text, 6);
  if (text[0] != 'A' || text[1] != 'C')
    throw QeError(eQeDwgBadFile);
  const int version = qeDwgVersionFromText(text);
  // Two limits with two errors: 7 and below is reported as too early a version, anything above
  // kAC1009 as a bad file.
  if (version <= 7)
    throw QeError(eQeDwgUnsupportedEarlyVersion);
  if (version > QeDbVersion::kAC1009)
    throw QeError(eQeDwgBadFile);
  // The version also shapes the records: above kAC1006 an entity record ends in a two-byte
  // checksum, which loadEntitySection and largestEntityHandle take off its data length.
  m_fileVersion = version;
  setDwgVersion(version, 0);
  if (database)
  {
    database->setLoadedFileVersion(version, 0);
    QeDbDatabaseImpl* impl = database->dbImpl();
    impl->m_originalVersion = version;
    impl->m_originalMaintenance = 0;
  }
}

void QeDwgR12Loader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDbHostAppServices* services = database ? database->appServices() : nullptr;
  const bool crc = services ? services->readWithCrcCheck() : true;
  // Wrapping has to come before the base call, which starts reading from stream() at once. Without
  // a database or host services the check is on.
  if (crc)
    wrapStreamWithCrc16();
  QeDwgR12FileLoader::setDatabase(database, meter);
}

void QeDwgR12Loader::loadAllObjects() { loadWithMeter(817); }

void QeDwgR12FileLoader::loadWithMeter(int textMessage)
{
  QeDbDatabase* db = database();
  if (!db || !stream())
    throw QeError(eQeDwgInvalidInput);
  beginMeterTask(textMessage, 100);
  try
  {
    loadDrawing();
  }
  catch (...)
  {
    endMeterTask();
    throw;
  }
  endMeterTask();
}

// ---------------------------------------------------------------------------
// The load sequence

void QeDwgR12FileLoader::loadDrawing()
{
  QeDbDatabase* db = database();
  if (!db || !stream())
    throw QeError(eQeDwgInvalidInput);
  // Clears the layout state of any earlier load, so it must run before loadR12File fills it.
  reset();
  m_readRanges.clear();
  m_reportedOwners.clear();
  loadR12File();
  // A recover has dropped (and looked again for) what lies outside.
  if (!auditInfo())
    checkSectionAddresses();
  // Masked before the sizes are added up. When extraStart is 0, the extra section is placed right
  // behind the block section: blockStart 0x4000 and size 0x800 give 0x4800, which satisfies the
  // equality followJump tests.
  blockSize &= 0x3FFFFFFF;
  extraSize &= 0x3FFFFFFF;
  if (extraStart == 0)
    extraStart = blockStart + blockSize;
  // Summed in 64 bits. 25000 bytes give a step of 251, and the lower bound of 1 keeps the step
  // positive should the addresses give a negative total.
  const int64_t bytes = int64_t(extraSize) + int64_t(blockSize) + int64_t(entityEnd) - int64_t(entityStart);
  progressStep = std::max<int64_t>(bytes / 100 + 1, 1);
  progressLeft = progressStep;
  keepHandseedInRoom();
  loadTables();
  loadBlockDefinitions();
  loadSpaceEntities();
  // Runs after the entities, since lookups made while they are read can mark table records as
  // referenced; finishing earlier would erase records that are still needed.
  finishTables();
  db->repairDefaultObjects(auditInfo(), true);
  rebuildSheetViewportLists(db);
}

// New objects (the tables' records, the standard objects) take handles
// from the seed before the entities bring theirs: a seed at the top of the
// range goes past the largest handle the entities hold instead.
void QeDwgR12FileLoader::keepHandseedInRoom()
{
  QeDbDatabase* db = database();
  const QeDbHandle seed = db->storedHandseed();
  if (seed.isNull() || qedbHandseedLeavesRoom(seed))
    return;
  QeString warning;
  db->setStoredHandseed(qedbSeedPastLargestHandle(seed, largestEntityHandle(), warning));
  reportLoss(warning, QeDbWarningLoss::kNothingLost);
}

// Needed before the tables are loaded, so it goes through the sections a first time without
// loading any entity. Records are taken one behind the other, jumps are stepped over instead of
// followed, and erased records count too. The result is 0 when no handle is found.
uint64_t QeDwgR12FileLoader::largestEntityHandle()
{
  QeStreamBuf* s = stream();
  const int64_t fileLength = int64_t(s->length());
  const bool checked = m_fileVersion > QeDbVersion::kAC1006;
  uint64_t largest = 0;
  // Record by record through each section, as far as records can be told.
  auto walk = [&](int64_t from, int64_t to)
  {
    to = std::min(to, fileLength);
    for (int64_t at = from; at > 0 && at + kHeaderBytes <= to;)
    {
      s->seek(at, 0);
      entity.clear();
      const uint8_t typeByte = readRawByte();
      entity.type = uint8_t(typeByte & 0x7F);
      // The walk of this section stops at the first byte that starts no known record, because
      // without a length the next record cannot be found; the other sections are still walked.
      if (typeByte == 0xFF || !qeR12IsAcceptedType(entity.type))
        return;
      entity.flags = readRawByte();
      entity.length = readRawUInt16();
      if (entity.type == kR12Jump)
      {
        // A jump is four header bytes and a four-byte address, 8 in all; its length field is not
        // used.
        at += kHeaderBytes + 4;
        continue;
      }
      const int64_t recordEnd = at + entity.length;
      if (entity.length < kHeaderBytes + 4 || recordEnd > to)
        return;
      entity.layerIndex = int16_t(readRawUInt16());
      entity.mask = readRawUInt16();
      if (entity.flags & 0x40)
        entity.extraFlags = readRawByte();
      // Extended data is skipped, not read. A count that leads past the record makes dataLength
      // negative below and ends the walk.
      if (entity.extraFlags & 0x02)
        s->seek(readRawUInt16(), 1);
      const int64_t dataLength = recordEnd - int64_t(s->tell()) - (checked ? 2 : 0);
      if (dataLength < 0)
        return;
      if (dataBuffer.size() < size_t(dataLength))
        dataBuffer.resize(size_t(dataLength));
      if (dataLength)
        readRawBytes(dataBuffer.data(), uint64_t(dataLength));
      // An empty vector may give a null data(), so a record without data gets the address of this
      // byte with length 0.
      static uint8_t empty = 0;
      QeFlatMemStreamPtr memory =
        QeFlatMemStream::createNew(dataLength ? dataBuffer.data() : &empty, uint64_t(dataLength));
      QeStaticRxObject<QeR12DwgFiler> filer(memory.get(), this);
      try
      {
        largest = std::max(largest, readEntityHandle(&filer));
      }
      catch (const QeError&)
      {
        // A record whose common part cannot be read holds no handle to count.
      }
      at = recordEnd;
    }
  };
  try
  {
    walk(int64_t(blockStart), int64_t(blockStart) + blockSize);
    walk(int64_t(entityStart), int64_t(entityEnd));
    walk(int64_t(extraStart), int64_t(extraStart) + extraSize);
  }
  catch (const QeError&)
  {
    // The load reads the sections again and says what is wrong with them.
  }
  // Leaves no header of the last walked record behind for the load proper.
  entity.clear();
  return largest;
}

// The viewport-entity records name the current sheet's viewports, and the
// chain from the current one the order they were made current in.
void QeDwgR12FileLoader::rebuildSheetViewportLists(QeDbDatabase* db)
{
  QeDbObjectPtr paper;
  if (db->paperSpaceId().isErasedOrNull() || db->paperSpaceId().openObject(paper, QeDb::kForRead) != 0)
    return;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(paper.get());
  const QeDbObjectId layoutId = record ? qedbblock::layoutId(record) : QeDbObjectId();
  paper.release();
  QeDbObjectPtr object;
  if (layoutId.isErasedOrNull() || layoutId.openObject(object, QeDb::kForWrite) != 0)
    return;
  if (auto* layout = dynamic_cast<QeDbLayout*>(object.get()))
    qedbRebuildViewportLists(layout, true);
}

void QeDwgR12FileLoader::loadTables()
{
  QeDbDatabase* db = database();
  // What the header gave that a new drawing stamps afresh.
  QeDbHeaderVariables& h = db->dbImpl()->m_header;
  // h refers to the database's own header, so the values have to be copied out before
  // initializeNew runs.
  const auto codePage = h.m_DWGCODEPAGE;
  const QeTimeStamp dates[] = {h.m_TDUCREATE, h.m_TDUUPDATE, h.m_TDINDWG, h.m_TDUSRTIMER};
  db->initializeNew(0);
  h.m_DWGCODEPAGE = codePage;
  h.m_TDUCREATE = dates[0];
  h.m_TDUUPDATE = dates[1];
  h.m_TDINDWG = dates[2];
  h.m_TDUSRTIMER = dates[3];
  static const int kOrder[] = {kR12Block, kR12Ltype, kR12Layer, kR12Vport, kR12Ucs,
                               kR12AppId, kR12View,  kR12Style, kR12DimStyle, kR12Vx};
  for (int table : kOrder)
    loadTable(table);
  // Header references are table indexes such as layerIndex, so they wait until all ten tables have
  // been read.
  resolveHeaderReferences();
}

void QeDwgR12FileLoader::loadTable(int table)
{
  if (table <= kR12NoTable || table >= kR12TableCount)
    throw QeError(eQeInvalidIndex);
  R12TableInfo& info = tables[table];
  // A table without records leaves its id list empty, which sends tableRecordAt to the database's
  // own records.
  if (info.count == 0)
    return;
  QeStreamBuf* s = stream();
  const int64_t length = int64_t(s->length());
  if (info.count < 0 || info.recordSize == 0 || info.start <= 0 || info.start > length)
    throwFileError(eQeDwgInvalidInput, "Table section at %08llX does not fit the file", uint32_t(info.start));
  // A damaged count reads no further than the file goes.
  const int64_t fit = (length - info.start) / info.recordSize;
  // With start 1000, record size 50 and a 1250-byte file, 5 records fit; a count of 8 then loads
  // those 5 and throws after the loop.
  const int64_t count = std::min<int64_t>(info.count, fit);

  QeStaticRxObject<QeR12DwgFiler> filer;
  filer.bind(s, this);
  QeSmartPtr<QeDbSymbolTable> symbolTable = openTable(database(), table, QeDb::kForWrite);
  for (int64_t i = 0; i < count; ++i)
  {
    // Each record sits at its fixed place, however much its reader took.
    filer.seek(info.start + i * info.recordSize, 0);
    const size_t noted = info.ids.size();
    addTableRecord(table, &filer, symbolTable.get(), int(i));
    // A record that failed (in a recover) still takes its index, so that
    // the records after it keep theirs.
    if (info.ids.size() == noted)
      noteTableRecord(table, QeDbObjectId(), QeString());
    // blockOffsets is kept at least as long as the id list; -1 marks a block whose offset was not
    // given, and loadBlockDefinitions passes over it.
    if (table == kR12Block && blockOffsets.size() < info.ids.size())
      blockOffsets.resize(info.ids.size(), -1);
  }
  filer.seek(info.start + count * info.recordSize, 0);
  if (count < info.count)
    throwFileError(eQeDwgEndOfFile, "Table section at %08llX ends past the end of the file", uint32_t(info.start));
}

void QeDwgR12FileLoader::addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index)
{
  const char16_t* className = qeR12RecordClassName(table);
  if (!className || !symbolTable)
    throw QeError(eQeInvalidIndex);
  QeRxClass* cls = qedbClassByName(QeString(className));
  if (!cls)
    throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeDbSymbolTableRecordPtr record = QeDbSymbolTableRecord::cast(made.get());
  if (!record)
    throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbSymbolTableRecord::desc());
  readRecordCommon(filer, record.get());
  fixRecordName(symbolTable, record.get(), table, index);
  const QeDbObjectId id = symbolTable->add(record.get());
  // Noted as soon as it is in the table: a part that fails later leaves the
  // record, and its index, in place.
  noteTableRecord(table, id, record->getName());
  // The record's own position, taken before its part is read, so that the last line renews the
  // right name should the part leave another one than was noted above.
  const size_t slot = tables[table].ids.size() - 1;
  readTableRecordPart(table, filer, record.get());
  tables[table].names[slot] = record->getName();
}

void QeDwgR12FileLoader::loadBlockDefinitions()
{
  const R12TableInfo& blocks = tables[kR12Block];
  for (size_t i = 0; i < blocks.ids.size(); ++i)
  {
    const QeDbObjectId id = blocks.ids[i];
    if (id.isNull() || i >= blockOffsets.size() || blockOffsets[i] < 0)
      continue;
    {
      // The record is opened in its own scope because readEntityList opens the same one for
      // writing, as the owner of each entity.
      QeSmartPtr<QeDbBlockTableRecord> record = openBlockRecord(id, QeDb::kForRead);
      const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
      if (impl && (impl->recordFlags() & kRecordNotInUse))
        continue;
    }
    if (!seekSection(int64_t(blockStart) + blockOffsets[i], QeString(u"BlockRecord")))
      continue;
    // The same id for both owners sends the entities to this block whatever their paper space
    // mark, and tells followJump that this is a block list.
    readEntityList(id, id, blockStart, int64_t(blockStart) + blockSize);
  }
}

void QeDwgR12FileLoader::loadSpaceEntities()
{
  QeDbDatabase* db = database();
  const QeDbObjectId paperSpace = db->paperSpaceId();
  const QeDbObjectId modelSpace = db->modelSpaceId();
  // Entities marked paper space go to the first owner, the others to the second. The base is
  // extraStart because this list's jumps into the extra section count from there.
  if (seekSection(entityStart, QeString(u"EntityList")))
    readEntityList(paperSpace, modelSpace, extraStart, entityEnd);
  for (const QeDbObjectId& id : {paperSpace, modelSpace})
  {
    if (id.isNull())
      continue;
    QeSmartPtr<QeDbBlockTableRecord> record = openBlockRecord(id, QeDb::kForWrite);
    qedbblock::createMissingMarkers(record.get());
  }
}

// The caller must have set the stream to the first record. Each pass reads one record and hands
// its entity to the owner; followJump may move both the position and listEnd in between, so the
// loop tests the member and not the end parameter. False means that a sequence ran out before its
// end record.
bool QeDwgR12FileLoader::readEntityList(const QeDbObjectId& primary, const QeDbObjectId& secondary,
                                        int64_t base, int64_t end)
{
  QeStreamBuf* s = stream();
  primaryOwner = primary;
  secondaryOwner = secondary;
  jumpBase = base;
  listEnd = end;
  m_readRanges.clear();
  m_rangeStart = int64_t(s->tell());
  while (int64_t(s->tell()) < listEnd && !s->atEnd())
  {
    // Reset for each record, so that an insert without attributes does not inherit the flag of the
    // one before and take the following records as its sequence.
    attributesFollow = false;
    QeDbEntityPtr read;
    if (!loadEntitySection(read))
      return true;
    const int type = entity.type;
    if (entity.erased || !read || type == kR12Jump || type == kR12BlockBegin)
      continue;
    if (type == kR12BlockEnd)
      return true;
    if (isSequenceMember(type))
    {
      // Outside its sequence it belongs to nothing: it goes, and is said.
      QeString text = u"Invalid subentity type ";
      text += read->classDescriptor()->className();
      text += u" outside a sequence - Ignored";
      reportLoss(text);
      dropEntity(read);
      continue;
    }
    const bool paperSpace = entity.paperSpace;
    // The id is kept and the entity released before it is opened again for writing.
    const QeDbObjectId id = read->objectId();
    read.release();
    const QeDbObjectId ownerId = paperSpace ? primaryOwner : secondaryOwner;
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    QeDbEntityPtr appended = QeDbEntity::cast(object.get());
    object.release();
    if (!appended)
      continue;
    {
      QeSmartPtr<QeDbBlockTableRecord> owner = openBlockRecord(ownerId, QeDb::kForWrite);
      qedbblock::appendEntity(owner.get(), appended.get());
      // Attribute definitions of model and paper space define no block.
      if (type == kR12AttDef && primaryOwner != secondaryOwner)
      {
        if (QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(owner.get()))
          impl->setRecordFlags(uint8_t(impl->recordFlags() & ~QeDbBlockFlags::kHasAttributeDefinitions));
      }
    }
    // An insert has a sequence only when its attributes follow, a polyline in any case. The
    // members up to the sequence end are read here, so the outer loop goes on with the next
    // independent entity.
    if ((type == kR12Insert && attributesFollow) || type == kR12Polyline)
    {
      if (!readEntitySequence(appended.get()))
        return false;
    }
    else if (type == kR12Viewport)
    {
      // A VX entry names its viewport by the file position of the entity record, so recordStart is
      // the key; the first match is linked to the entity's id and the search ends.
      const int64_t start = recordStart;
      for (const VxEntry& vx : vxEntries)
      {
        if (vx.viewportOffset != start || vx.id.isNull())
          continue;
        QeDbObjectPtr vxObject = vx.id.openObjectOrThrow(QeDb::kForWrite);
        if (QeDbVXTableRecord* record = dynamic_cast<QeDbVXTableRecord*>(vxObject.get()))
          record->setViewportId(id);
        break;
      }
    }
  }
  return true;
}

// Reads on from the record behind the parent and gives each member to the parent's container. True
// means the sequence was closed, false that the list ended first or there was no parent.
bool QeDwgR12FileLoader::readEntitySequence(QeDbEntity* parent)
{
  if (!parent)
    return false;
  QeStreamBuf* s = stream();
  sequenceParent = parent->objectId();
  QeEntityContainer* container = parent->impl()->entityContainer();
  // Null where the container keeps no sequence end, or where there is no container; the end record
  // is then dropped.
  auto* withEnd = dynamic_cast<QeEntitySeqEndContainer*>(container);
  while (int64_t(s->tell()) < listEnd && !s->atEnd())
  {
    QeDbEntityPtr read;
    if (!loadEntitySection(read))
      return false;
    if (entity.erased || entity.type == kR12Jump)
      continue;
    // A sequence end that could not be read (in a recover) still ends its
    // sequence, and the list goes on.
    if (!read)
      return true;
    if (entity.type == kR12SeqEnd)
    {
      if (withEnd)
      {
        withEnd->setSequenceEndId(read->objectId());
        read->impl()->setOwnerIdInStub(parent->objectId());
      }
      else
      {
        dropEntity(read);
      }
      return true;
    }
    bool kept = false;
    if (container)
    {
      try
      {
        container->appendEntity(read.get());
        kept = true;
      }
      catch (const QeError& error)
      {
        // This one code is taken as the container refusing the kind of entity: the member is left
        // out and the load goes on. Other errors are passed on.
        if (error.code() != eQeIllegalEntityType)
          throw;
      }
    }
    if (!kept)
    {
      // A parent of a kind without members (a stand-in) cannot take them.
      reportLeftOut(parent);
      dropEntity(read);
    }
  }
  return false;
}

// Reads the record at the current position and leaves the stream behind it, or at the target of a
// jump. False means that only padding is left in the list. out stays null for erased records and
// jumps, so callers must look at entity as well.
bool QeDwgR12FileLoader::loadEntitySection(QeDbEntityPtr& out)
{
  out = QeDbEntityPtr();
  QeStreamBuf* s = stream();
  seedCrc(kEntityCrcSeed);
  entity.clear();
  recordStart = int64_t(s->tell());
  // Records after a jump never run into what the list has read.
  if (!m_readRanges.empty() && wasReadBefore(recordStart))
    throwFileError(eQeDwgInvalidInput, "Entity list runs into %08llX, which was read already", recordStart);
  const uint8_t typeByte = readRawByte();
  entity.erased = (typeByte & 0x80) != 0;
  entity.type = uint8_t(typeByte & 0x7F);
  if (typeByte == 0xFF && onlyPaddingBefore(listEnd))
    return false;
  if (typeByte == 0xFF || !qeR12IsAcceptedType(entity.type))
    throwIllegalType(typeByte, recordStart, listEnd);
  entity.flags = readRawByte();
  entity.length = readRawUInt16();
  // A jump has no layer, mask or checksum, so it leaves before those are read; its address stands
  // where other records keep the layer index and mask.
  if (entity.type == kR12Jump)
    return followJump(readRawUInt32());

  const int64_t recordEnd = recordStart + entity.length;
  if (entity.length < kHeaderBytes + 4)
    throwFileError(eQeDwgInvalidInput, "Entity record at %08llX is shorter than its header", recordStart);
  if (recordEnd > int64_t(s->length()))
    throwFileError(eQeDwgEndOfFile, "Entity record at %08llX ends past the end of the file", recordStart);
  entity.layerIndex = int16_t(readRawUInt16());
  entity.mask = readRawUInt16();
  if (entity.flags & 0x40)
    entity.extraFlags = readRawByte();
  if (entity.extraFlags & 0x02)
  {
    const uint16_t n = readRawUInt16();
    // Checked before the resize and the read, so the count cannot carry the read into the next
    // record.
    if (int64_t(s->tell()) + n > recordEnd)
      throwFileError(eQeDwgInvalidInput, "Extended data of the entity at %08llX run past its record", recordStart);
    entity.xdata.resize(n);
    if (n)
      readRawBytes(entity.xdata.data(), n);
  }
  const bool checked = m_fileVersion > QeDbVersion::kAC1006;
  // A 40-byte record without extra parts has 30 data bytes here: 8 went to the header and 2 are
  // kept for the checksum.
  const int64_t dataLength = recordEnd - int64_t(s->tell()) - (checked ? 2 : 0);
  if (dataLength < 0)
    throwFileError(eQeDwgInvalidInput, "Entity record at %08llX is shorter than its header", recordStart);
  if (dataBuffer.size() < size_t(dataLength))
    dataBuffer.resize(size_t(dataLength));
  if (dataLength)
    readRawBytes(dataBuffer.data(), uint64_t(dataLength));
  // An erased record has been read like the others, which keeps the position and the checksum
  // right, but it makes no entity.
  if (!entity.erased)
  {
    static uint8_t empty = 0;
    QeFlatMemStreamPtr memory =
      QeFlatMemStream::createNew(dataLength ? dataBuffer.data() : &empty, uint64_t(dataLength));
    QeStaticRxObject<QeR12DwgFiler> filer(memory.get(), this);
    readEntityData(&filer, out);
  }
  if (checked)
  {
    // The stored checksum has to be read as well before checkSectionCrc tests whether the running
    // one has closed.
    readRawUInt16();
    checkSectionCrc(QeString(u"Object"));
  }
  progressLeft -= entity.length;
  if (progressLeft <= 0)
  {
    // Added, not set, so that the bytes beyond the step count towards the next one; a record moves
    // the meter one step at most.
    progressLeft += progressStep;
    meterStep();
  }
  return true;
}

bool QeDwgR12FileLoader::onlyPaddingBefore(int64_t end)
{
  QeStreamBuf* s = stream();
  const int64_t from = int64_t(s->tell());
  // The list's end may lie past the file, so the nearer of the two ends the scan. With nothing
  // left to look at, the answer is true.
  const int64_t stop = std::min<int64_t>(end, int64_t(s->length()));
  int64_t at = from;
  while (at < stop)
  {
    const uint8_t b = s->readByte();
    if (b != 0xFF && b != 0x00)
      break;
    ++at;
  }
  // A recover scans on from here for the next record.
  s->seek(from, 0);
  return at >= stop;
}

bool QeDwgR12FileLoader::followJump(uint32_t word)
{
  // The top bit picks the extra section and the low 30 bits are the address: 0x80000120 in the
  // space list, with extraStart 0x5000 and extraSize 0x400, leads to 0x5120 and sets listEnd to
  // 0x5400.
  const int64_t address = int64_t(word & 0x3FFFFFFF);
  const bool extra = (word & 0x80000000u) != 0;
  int64_t target = 0;
  // Equal owners mean a block definition, whose addresses count from blockStart. Its end reaches
  // into the extra section only where that lies directly behind the blocks.
  if (primaryOwner == secondaryOwner)
  {
    listEnd = int64_t(blockStart) + blockSize;
    target = jumpBase + address;
    if (extra && int64_t(blockStart) + blockSize == int64_t(extraStart))
      listEnd = int64_t(extraStart) + extraSize;
  }
  else if (extra)
  {
    target = jumpBase + address;
    listEnd = int64_t(extraStart) + extraSize;
  }
  else
  {
    // Without the top bit, an address in the space list counts from the start of the file.
    target = address;
    listEnd = entityEnd;
  }
  // A jump never leads back into what this list has read: that would read
  // records twice, or forever.
  const int64_t here = int64_t(stream()->tell());
  // The stretch up to here, the jump record included, is entered before the target is tested, so a
  // jump to itself is caught as well.
  if (here > m_rangeStart)
    m_readRanges[m_rangeStart] = here;
  if (wasReadBefore(target))
    throwFileError(eQeDwgInvalidInput, "Entity list jumps back to %08llX, which was read already", target);
  m_rangeStart = target;
  return seekSection(target, QeString(u"Entity NEXTLOCATION"));
}

bool QeDwgR12FileLoader::wasReadBefore(int64_t position) const
{
  // A range runs from its start up to, but not including, its end. upper_bound finds the first
  // start beyond the position, so the one before it is the candidate: with 0x100 to 0x180 stored,
  // 0x17F was read and 0x180 was not.
  auto it = m_readRanges.upper_bound(position);
  if (it == m_readRanges.begin())
    return false;
  --it;
  return position < it->second;
}

// Takes back an entity that already has an id: the entity loses its id and database, the stub lets
// go of it, and the id is flagged permanently erased. The caller's pointer is cleared last and
// holds the entity until then.
void QeDwgR12FileLoader::dropEntity(QeDbEntityPtr& read)
{
  if (!read)
    return;
  const QeDbObjectId id = read->objectId();
  QeDbStub* stub = id.stub();
  QeDbEntity* raw = read.get();
  if (stub && stub->object() == raw)
  {
    raw->impl()->setId(nullptr);
    raw->impl()->setDatabase(nullptr);
    if (QeRxObject* held = stub->takeObject())
      held->release();
  }
  if (stub)
    stub->setFlags(QeDbStubFlags::kPermanentlyErased);
  read = QeDbEntityPtr();
}

void QeDwgR12FileLoader::reportLeftOut(const QeDbEntity* owner)
{
  const QeDbObjectId id = owner->objectId();
  // Said once for each owner, however many of its members are dropped.
  if (std::find(m_reportedOwners.begin(), m_reportedOwners.end(), id) != m_reportedOwners.end())
    return;
  m_reportedOwners.push_back(id);
  QeString text = owner->classDescriptor()->className();
  text += u" ";
  text += auditIdText(id);
  text += u": sub-entities left out";
  reportLoss(text);
}

void QeDwgR12FileLoader::reportLoss(const QeString& text, QeDbWarningLoss loss)
{
  // During an audit the loss is counted as found and fixed and goes to the audit's report;
  // otherwise it becomes a load warning.
  if (QeAuditInfo* audit = auditInfo())
  {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printInfo(text);
    return;
  }
  QeDbDatabase* db = database();
  qedbLoadWarning(db ? db->appServices() : nullptr, text, loss);
}

void QeDwgR12FileLoader::finishTables()
{
  for (int table = kR12Block; table < kR12TableCount; ++table)
    finishTableRecords(table);
}

void QeDwgR12FileLoader::finishTableRecords(int table)
{
  R12TableInfo& info = tables[table];
  for (size_t i = 0; i < info.ids.size(); ++i)
  {
    const QeDbObjectId id = info.ids[i];
    if (id.isNull())
      continue;
    QeDbObjectPtr record;
    if (id.openObject(record, QeDb::kForWrite) != 0 || !record)
      continue;
    QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
    if (!impl)
      continue;
    // flags keeps the value as read: a referenced record loses the 0x80 bit and stays, yet is
    // still erased if it is dependent and m_visRetain is off.
    const uint8_t flags = impl->recordFlags();
    bool erase = false;
    if (flags & kRecordNotInUse)
    {
      if (info.referenced[i])
        impl->setRecordFlags(uint8_t(flags & ~kRecordNotInUse));
      else
        erase = true;
    }
    if (!m_visRetain && (flags & QeDbRecordFlags::kDependent))
      erase = true;
    // A record the database cannot let go of (layer "0") stays.
    if (erase)
      record->setErased(true);
  }
}

// ---------------------------------------------------------------------------
// Positioning, checks, records

void QeDwgR12FileLoader::addObjectWithHandle(QeDbObject* object, uint64_t handle)
{
  QeDbDatabase* db = database();
  if (!db || !object)
    throw QeError(eQeDwgInvalidInput);
  db->addObject(object, QeDbObjectId(), QeDbHandle(handle));
}

void QeDwgR12FileLoader::checkSectionAddresses()
{
  const int64_t length = int64_t(stream()->length());
  auto inFile = [&](int64_t at) { return at >= headerEnd && at <= length; };
  if (!inFile(entityStart) || !inFile(entityEnd) || entityEnd < entityStart)
    throwFileError(eQeDwgInvalidInput, "Entity section at %08llX does not fit the file", uint32_t(entityStart));
  // The size is masked here because loadDrawing strips its upper bits only after this check.
  if (blockSize != 0 && (!inFile(blockStart) || int64_t(blockStart) + (blockSize & 0x3FFFFFFF) > length))
    throwFileError(eQeDwgInvalidInput, "Block section at %08llX does not fit the file", uint32_t(blockStart));
  // An extraStart of 0 passes, as loadDrawing then derives the address itself.
  if (extraSize != 0 && extraStart != 0 && !inFile(extraStart))
    throwFileError(eQeDwgInvalidInput, "Extra section at %08llX does not fit the file", uint32_t(extraStart));
  for (const R12TableInfo& info : tables)
    if (info.count != 0 && !inFile(info.start))
      throwFileError(eQeDwgInvalidInput, "Table section at %08llX does not fit the file", uint32_t(info.start));
}

bool QeDwgR12FileLoader::seekSection(int64_t offset, const QeString& sectionName)
{
  QeStreamBuf* s = stream();
  // An offset equal to the length is accepted; the list loops then stop at once at the end of the
  // stream.
  if (offset < 0 || uint64_t(offset) > s->length())
  {
    std::string text = sectionName.toUtf8() + " address %08llX is outside the file";
    throwFileError(eQeDwgInvalidInput, text.c_str(), uint32_t(offset));
  }
  s->seek(offset, 0);
  return true;
}

void QeDwgR12FileLoader::checkSectionCrc(const QeString&)
{
  checkCrcClosed();
}

// Works in two ways. If the file had the table, an index outside its list throws, and the lookup
// marks the record referenced. If not, the index counts through the database's own table, and one
// past its end gives false.
bool QeDwgR12FileLoader::tableRecordAt(int table, int index, QeDbObjectId& id)
{
  id = QeDbObjectId();
  if (table <= kR12NoTable || table >= kR12TableCount)
    throw QeError(eQeInvalidIndex);
  const R12TableInfo& info = tables[table];
  if (!info.ids.empty())
  {
    if (index < 0 || size_t(index) >= info.ids.size())
      throw QeError(eQeInvalidIndex);
    return tableRecordId(table, index, id);
  }
  // The file had no section of this table: the database's own records.
  if (index < 0)
    return false;
  QeSmartPtr<QeDbSymbolTable> symbolTable = openTable(database(), table, QeDb::kForRead);
  int position = 0;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(symbolTable.get(), true, true); !it->done();
       it->step(), ++position)
  {
    if (position == index)
    {
      id = it->getRecordId();
      return !id.isNull();
    }
  }
  return false;
}

QeString QeDwgR12FileLoader::readFixedString(QeR12DwgFiler* filer, int width)
{
  if (!filer)
    throw QeError(eQeDwgInvalidInput);
  return filer->rdFixedString(width);
}

void qeDwgR12InitClasses()
{
  // The base class is registered before the class derived from it; qeDwgR12UninitClasses goes in
  // the opposite order.
  QeDwgR12FileLoader::rxInit();
  QeDwgR12Loader::rxInit();
}

void qeDwgR12UninitClasses()
{
  QeDwgR12Loader::rxUninit();
  QeDwgR12FileLoader::rxUninit();
}
