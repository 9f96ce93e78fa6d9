#include "fileio/dwg/r12/QeDwgR12Recover.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
QeRxObjectPtr createR12Recover() { return QeRxObjectPtr(QeRxObjectImpl<QeDwgR12Recover>::createObject()); }

constexpr uint16_t kRecordCrcSeed = 0xC0C1;

// Table numbers of the second header as R12 table indexes; 0 for those
// that are ignored (0 and 4).
int tableOfSecondHeaderNumber(int number)
{
  const std::span<const QeR12TableAccess> tables = qeR12TablesBySecondHeader();
  if (number <= 0 || number == 4)
    return 0;
  const std::size_t at = std::size_t(number < 4 ? number - 1 : number - 2);
  return at < tables.size() ? tables[at].table : 0;
}

QeString classText(const char16_t* name) { return name ? QeString(name) : QeString(); }
} // namespace

const uint8_t QeDwgR12Recover::kSecondHeaderMarker[64] = {
  0x8D, 0xD4, 0x82, 0x13, 0xC1, 0x73, 0x77, 0x93, 0x85, 0x8D, 0xF5, 0x02, 0x37, 0x93, 0x7B, 0xD9,
  0xD5, 0xF9, 0xD3, 0xBB, 0x0A, 0xA9, 0x69, 0xA6, 0xCD, 0x1C, 0x87, 0xC7, 0xEE, 0x80, 0x4B, 0x17,
  0x2A, 0x06, 0x2C, 0x44, 0xF5, 0x56, 0x96, 0x59, 0x32, 0xE3, 0x78, 0x38, 0x11, 0x7F, 0xB4, 0xE8,
  0x29, 0x8D, 0xD1, 0x49, 0xA9, 0x73, 0x1F, 0xEA, 0x99, 0xDE, 0x32, 0xF9, 0x4D, 0x0A, 0xE0, 0x19};
const uint8_t QeDwgR12Recover::kEntityStartMarker[16] = {0xC4, 0x6E, 0x68, 0x54, 0xF8, 0x6E, 0x33, 0x30,
                                                        0x63, 0x3E, 0xC1, 0x85, 0x2A, 0xDC, 0x94, 0x01};
const uint8_t QeDwgR12Recover::kEntityEndMarker[32] = {
  0x3B, 0x91, 0x97, 0xAB, 0x07, 0x91, 0xCC, 0xCF, 0x9C, 0xC1, 0x3E, 0x7A, 0xD5, 0x23, 0x6B, 0xFE,
  0xDB, 0xEF, 0xB3, 0xF0, 0xC7, 0x3E, 0x6D, 0xA6, 0xC9, 0xB6, 0x24, 0x5C, 0x4C, 0x6F, 0x32, 0xCB};

QE_RX_DEFINE_MEMBERS(QeDwgR12Recover, QeDwgR12FileLoader, u"QeDwgR12Recover", createR12Recover)

void qeDwgR12RecoverInitClasses() { QeDwgR12Recover::rxInit(); }
void qeDwgR12RecoverUninitClasses() { QeDwgR12Recover::rxUninit(); }

// ---------------------------------------------------------------------------
// Binding and the run

void QeDwgR12Recover::setAuditInfo(QeAuditInfo* info)
{
  QeDbRecover::setAuditInfo(info);
  QeDwgR12FileLoader::setAuditInfo(info);
}

void QeDwgR12Recover::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  wrapStreamWithCrc16();
  QeDwgR12FileLoader::setDatabase(database, meter);
  startRecover(database);
}

void QeDwgR12Recover::loadAllObjects()
{
  try
  {
    loadWithMeter(819);
  }
  catch (const QeError&)
  {
    reportRecoverSummary();
    info(qedbFormatMessage(database(), 731));
    throw;
  }
  reportRecoverSummary();
}

void QeDwgR12Recover::reportRecoverSummary() { info(qedbFormatMessage(m_recoverDb, 736, m_errorCount)); }

// ---------------------------------------------------------------------------
// The file header

void QeDwgR12Recover::loadR12File()
{
  // A header can read to its end and still point outside the file: that
  // is a damaged header too.
  bool failed = false;
  try
  {
    QeDwgR12FileLoader::loadR12File();
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
    failed = true;
  }
  if (!dropLocationsOutsideFile() && !failed)
    return;
  QeDbDatabase* db = database();
  report(qedbFormatMessage(db, 789), QeString(), qedbFormatMessage(db, 727));
  // Only "AC1007" and later write the second header and the markers.
  if (m_fileVersion <= QeDbVersion::kAC1006)
    return;
  try
  {
    const uint32_t marker = findSentinel(this, kSecondHeaderMarker, sizeof(kSecondHeaderMarker));
    if (marker != 0 &&
        seekToSection(this, uint64_t(marker) + sizeof(kSecondHeaderMarker), qedbFormatMessage(db, 741)))
      readSecondHeader();
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
    report(qedbFormatMessage(db, 790), QeString(), qedbFormatMessage(db, 727));
  }
  // A file cut before its second header still has the markers around its
  // entity section.
  locateEntitySectionByMarkers();
  // The searches are over: the copy of the file goes.
  std::vector<uint8_t>().swap(m_fileCache);
}

bool QeDwgR12Recover::dropLocationsOutsideFile()
{
  const int64_t length = int64_t(stream()->length());
  bool dropped = false;
  auto drop = [&](int32_t& value) {
    value = 0;
    dropped = true;
  };
  const int64_t firstSection = std::max<int64_t>(headerEnd, 1);
  auto inside = [&](int32_t value) { return value >= firstSection && value <= length; };
  if (!inside(entityStart) || !inside(entityEnd) || entityEnd < entityStart)
  {
    drop(entityStart);
    drop(entityEnd);
  }
  if (blockStart != 0 && !inside(blockStart))
    drop(blockStart);
  if (extraStart != 0 && !inside(extraStart))
    drop(extraStart);
  for (R12TableInfo& info : tables)
    if (info.count != 0 && (info.count < 0 || !inside(info.start)))
    {
      drop(info.count);
      drop(info.start);
    }
  return dropped;
}

void QeDwgR12Recover::readSecondHeader()
{
  // Each value is taken as soon as it is read: what comes before a break
  // is kept.
  auto fill = [](int32_t& field, int32_t value) {
    if (field == 0)
      field = value;
  };
  readRawUInt16();
  readRawUInt16();
  fill(entityStart, int32_t(readRawUInt32()));
  fill(entityEnd, int32_t(readRawUInt32()));
  fill(blockStart, int32_t(readRawUInt32()));
  fill(extraStart, int32_t(readRawUInt32()));
  const uint8_t seedFlag = uint8_t(readRawUInt16() & 0xFF);
  uint64_t seed = 0;
  for (int i = 0; i < 8; ++i)
    seed = (seed << 8) | readRawByte();
  QeDbDatabase* db = database();
  if (seedFlag != 0 && db->storedHandseed().isNull())
    db->setStoredHandseed(QeDbHandle(seed));
  // A count beyond the file ends in the read that runs past its end.
  const uint16_t entries = readRawUInt16();
  for (uint16_t i = 0; i < entries; ++i)
  {
    const int16_t number = int16_t(readRawUInt16());
    const uint16_t size = readRawUInt16();
    const uint16_t count = readRawUInt16();
    const int32_t start = int32_t(readRawUInt32());
    const int table = tableOfSecondHeaderNumber(number);
    if (table == 0)
      continue;
    R12TableInfo& info = tables[table];
    if (info.recordSize == 0)
      info.recordSize = size;
    fill(info.count, int32_t(count));
    fill(info.start, start);
  }
}

void QeDwgR12Recover::locateEntitySectionByMarkers()
{
  if (entityStart == 0)
    if (const uint32_t at = findSentinel(this, kEntityStartMarker, sizeof(kEntityStartMarker)))
      entityStart = int32_t(at + sizeof(kEntityStartMarker));
  if (entityEnd == 0)
    if (const uint32_t at = findSentinel(this, kEntityEndMarker, sizeof(kEntityEndMarker)))
      entityEnd = int32_t(at + sizeof(kEntityEndMarker));
}

// ---------------------------------------------------------------------------
// Tables

void QeDwgR12Recover::loadTable(int table)
{
  try
  {
    QeDwgR12FileLoader::loadTable(table);
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
    QeDbDatabase* db = database();
    report(qedbFormatMessage(db, 791, classText(qeR12RecordClassName(table)).c_str()), QeString(),
           qedbFormatMessage(db, 727));
  }
}

void QeDwgR12Recover::addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index)
{
  // The table walk keeps the index of a record that failed.
  try
  {
    QeDwgR12FileLoader::addTableRecord(table, filer, symbolTable, index);
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
    QeDbDatabase* db = database();
    report(qedbFormatMessage(db, 792, classText(qeR12RecordClassName(table)).c_str(), index,
                             error.description().c_str()),
           QeString(), qedbFormatMessage(db, 727));
  }
}

bool QeDwgR12Recover::tableRecordAt(int table, int index, QeDbObjectId& id)
{
  if (index >= 0 && tableRecordId(table, index, id))
    return true;
  // A table the file has no records of is the database's own, as in an
  // ordinary read: its standard records are no damage.
  if (table > kR12NoTable && table < kR12TableCount && tables[table].ids.empty())
  {
    try
    {
      if (QeDwgR12FileLoader::tableRecordAt(table, index, id) && !id.isNull())
        return true;
    }
    catch (const QeError& error)
    {
      if (error.code() == eQeDwgRecoveryFailed)
        throw;
    }
  }
  QeDbDatabase* db = database();
  const QeString name = auditGeneratedNumberedName(index, db->appServices());
  report(qedbFormatMessage(db, 795, index), name, name);
  const char16_t* className = qeR12RecordClassName(table);
  if (!className)
    throw QeError(eQeDwgInvalidIndex);
  QeDbObjectPtr tableObject = qeR12TableId(db, table).openObjectOrThrow(QeDb::kForWrite);
  auto* symbolTable = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!symbolTable)
    throw QeError_NotThatKindOfClass(tableObject ? tableObject->classDescriptor() : nullptr,
                                     QeDbSymbolTable::desc());
  id = symbolTable->getIdAt(name);
  if (id.isNull())
  {
    QeRxClass* cls = qedbClassByName(QeString(className));
    if (!cls)
      throw QeError(eQeNotInitializedYet);
    QeRxObjectPtr made = cls->newInstance();
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(made.get());
    if (!record)
      throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbSymbolTableRecord::desc());
    record->setName(name);
    id = symbolTable->add(record);
  }
  return !id.isNull();
}

// ---------------------------------------------------------------------------
// Entities

bool QeDwgR12Recover::loadEntitySection(QeDbEntityPtr& entity)
{
  const int64_t before = stream() ? int64_t(stream()->tell()) : 0;
  try
  {
    return QeDwgR12FileLoader::loadEntitySection(entity);
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
  }
  QeDbDatabase* db = database();
  const int type = this->entity.type;
  const QeString className = type >= 1 && type <= 24 ? classText(qeR12EntityClassName(type)) : QeString();
  report(qedbFormatMessage(db, 793, className.c_str(), unsigned(uint32_t(recordStart))), QeString(),
         qedbFormatMessage(db, 727));
  dropEntity(entity);
  // A bad record is dropped like an erased one, so that its sequence (a
  // bad vertex or attribute, or one whose type is unknown), and the list,
  // go on; a bad sequence end still ends its sequence.
  if (type != kR12SeqEnd)
    this->entity.erased = true;
  // A record that failed before its start was noted is scanned past.
  const int64_t failed = recordStart != before ? before : recordStart;
  if (findNextEntity(failed, recordStart != before ? 0 : this->entity.length))
    return true;
  // No record to go on with: the rest of the list is lost, and said.
  if (listEnd > failed)
  {
    char text[96];
    std::snprintf(text, sizeof(text), "Entity records from address %X to the end of their list at %X",
                  unsigned(uint32_t(failed)), unsigned(uint32_t(listEnd)));
    report(QeString::fromUtf8(text), QeString(), qedbFormatMessage(db, 727));
  }
  return false;
}

bool QeDwgR12Recover::findNextEntity(int64_t start, int64_t length)
{
  if (start != 0 && length != 0)
    return seekSection(start + length, QeString(u"NextEntity"));
  // Records of "AC1006" and older carry no check value to find one by.
  if (m_fileVersion <= QeDbVersion::kAC1006)
    return false;
  QeStreamBuf* s = stream();
  const int64_t fileLength = int64_t(s->length());
  const int64_t end = std::min<int64_t>(listEnd, fileLength);
  // Forward only: never back to the record that failed.
  int64_t at = std::max<int64_t>(int64_t(s->tell()), start + 1);
  for (; at < end; ++at)
  {
    s->seek(at, 0);
    if (qeR12IsAcceptedType(s->readByte()) && isCheckedRecordAt(at, end))
    {
      s->seek(at, 0);
      return true;
    }
    if (m_scanBudget <= 0)
      break;
  }
  s->seek(std::min(at, fileLength), 0);
  return false;
}

bool QeDwgR12Recover::isCheckedRecordAt(int64_t at, int64_t end)
{
  QeStreamBuf* s = stream();
  try
  {
    s->seek(at, 0);
    seedCrc(kRecordCrcSeed);
    readRawByte();
    readRawByte();
    const uint16_t length = readRawUInt16();
    // A record shorter than its own header, or one past the list, is no
    // record.
    if (length <= 4 || at + length > end)
      return false;
    m_scanBudget -= int64_t(length) + 4;
    std::vector<uint8_t>& buffer = sectionBuffer();
    buffer.resize(length - 4);
    readRawBytes(buffer.data(), buffer.size());
    return !isCrcStream() || sectionCrc() == 0;
  }
  catch (const QeError&)
  {
    return false;
  }
}

void QeDwgR12Recover::addObjectWithHandle(QeDbObject* object, uint64_t handle)
{
  try
  {
    QeDwgR12FileLoader::addObjectWithHandle(object, handle);
    return;
  }
  catch (const QeError& error)
  {
    if (error.code() == eQeDwgRecoveryFailed || !object || !object->objectId().isNull())
      throw;
  }
  QeDwgR12FileLoader::addObjectWithHandle(object, 0);
  QeDbDatabase* db = database();
  const QeString fresh = auditHandleText(object->objectId().handle());
  report(qedbFormatMessage(db, 794, auditHandleText(QeDbHandle(handle)).c_str()), fresh, fresh);
}

// ---------------------------------------------------------------------------
// Positioning and checks

bool QeDwgR12Recover::seekSection(int64_t offset, const QeString& sectionName)
{
  return seekToSection(this, uint64_t(offset), sectionName);
}

void QeDwgR12Recover::checkSectionCrc(const QeString& sectionName)
{
  QeDbRecover::checkSectionCrc(this, sectionName);
}
