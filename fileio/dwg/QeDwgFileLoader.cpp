#include "fileio/dwg/QeDwgFileLoader.h"

#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbLoadWarning.h"
#include "fileio/dwg/QeDwgLoadEvents.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/render/QeDbMaterial.h"
#include "database/render/QeDbVisualStyle.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgMtLoad.h"
#include "fileio/dwg/QeDwgObjectError.h"
#include "fileio/dwg/recover/QeDwgRecover.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
QeRxObjectPtr createFileLoader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgFileLoader>::createObject());
}

std::atomic<QeDwgHeaderVariablesReader> g_headerReader{nullptr};

// Nested object reads (an object read opens another) deeper than this are
// refused rather than allowed to exhaust the stack.
constexpr int kMaxLoadDepth = 64;

// Upper bound of locator records: far more than any release writes.
constexpr int32_t kMaxLocators = 64;
// Gaps a class section may leave between its class numbers.
constexpr int kClassNumberSlack = 64;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isEntityClass(const QeRxClass* cls)
{
  const QeRxClass* entity = QeDbEntity::desc();
  for (const QeRxClass* c = cls; c; c = c->parentClass())
  {
    if (c == entity)
      return true;
  }
  return false;
}

// The size fields of the object at the offset of the stream: its size and,
// from R24, the bits of its handle stream; the stream is left at the first
// data byte. 169 for a size the stream cannot hold, unless `claimed` is
// given (a recover): then the size read goes there and the object takes
// what the stream holds.
[[gnu::always_inline]] inline uint64_t readObjectSizes(int version, QeStreamBuf* s, int64_t offset,
                                                       QeStreamWithCrc16* crcStream, uint64_t& handleBits,
                                                       uint64_t* claimed)
{
  s->seek(offset, 0);
  if (crcStream)
    crcStream->crc = kQeDwgCrc16Seed;
  // MS: 15-bit groups, low group first.
  const int maxGroups = version > QeDbVersion::kAC1021 ? 5 : 2;
  uint64_t size = 0;
  for (int i = 0;; ++i)
  {
    if (i == maxGroups)
      throw QeError(eQeDwgNeedsRecovery);
    uint8_t b[2];
    s->readBytes(b, 2);
    const uint16_t group = le16(b);
    size |= uint64_t(group & 0x7FFF) << (15 * i);
    if (!(group & 0x8000))
      break;
  }
  handleBits = 0;
  if (version > QeDbVersion::kAC1021)
  {
    for (int i = 0;; ++i)
    {
      if (i == 10)
        throw QeError(eQeDwgNeedsRecovery);
      const uint8_t b = s->readByte();
      handleBits |= uint64_t(b & 0x7F) << (7 * i);
      if (!(b & 0x80))
        break;
    }
  }
  // No arithmetic on the size read: five groups reach past 2^64 - 3.
  const uint64_t left = s->bytesLeft();
  if (left < 2 || size > left - 2)
  {
    if (!claimed || left < 2)
      throw QeError(eQeDwgNeedsRecovery);
    *claimed = size;
    size = left - 2;
  }
  return size;
}

// The object's data from byte `from` on, then its CRC, which must close on
// a CRC stream. Answers where the data are: where the stream keeps them
// when it does (a mapped file; nothing read ahead), else in the buffer.
[[gnu::always_inline]] inline const uint8_t* readObjectRest(QeStreamBuf* s, QeStreamWithCrc16* crcStream,
                                                            std::vector<uint8_t>& buffer, uint64_t from,
                                                            uint64_t size, bool* inPlace = nullptr)
{
  // A stream that handed none is not asked again (`inPlace`).
  const uint8_t* data = from == 0 && inPlace && *inPlace ? s->readInPlace(size) : nullptr;
  if (!data && inPlace)
    *inPlace = false;
  if (!data)
  {
    // The pooled buffer only grows: shrinking and growing it again would
    // clear the bytes about to be read over.
    if (buffer.size() < size)
      buffer.resize(size_t(size));
    if (size > from)
      s->readBytes(buffer.data() + from, size - from);
    data = buffer.data();
  }
  uint8_t crc[2];
  s->readBytes(crc, 2);
  if (crcStream && crcStream->crc != 0)
    throw QeError(eQeDwgCrcMismatch);
  return data;
}

// The data of the object at the offset of the stream: its sizes, the data
// and the CRC.
[[gnu::always_inline]] inline uint64_t readObjectBytes(int version, QeStreamBuf* s, int64_t offset,
                                                       std::vector<uint8_t>& buffer, const uint8_t*& data,
                                                       uint64_t& handleBits, uint64_t* claimed, bool* inPlace)
{
  QeStreamWithCrc16* crcStream = qeCachedCast<QeStreamWithCrc16>(s);
  const uint64_t size = readObjectSizes(version, s, offset, crcStream, handleBits, claimed);
  data = readObjectRest(s, crcStream, buffer, 0, size, inPlace);
  return size;
}

// Attaches the split stream to an object's data bytes.
[[gnu::always_inline]] inline void attachObjectData(QeDwgFileController* controller, int version,
                                                    QeDwgFileSplitStream& splitStream, const uint8_t* data,
                                                    uint64_t size, uint64_t handleBits)
{
  splitStream.setController(controller);
  splitStream.attachBytes(data, size);
  if (version > QeDbVersion::kAC1021)
  {
    if (handleBits > size * 8)
      throw QeError(eQeDwgNeedsRecovery);
    splitStream.setHandleStreamStart(int64_t(size * 8 - handleBits));
  }
}

// Restores the round-trip data of an object just read; a failure is a
// warning. An entity of a file class that was moved while it was a proxy
// takes the move it missed (kept in its extension dictionary).
[[gnu::always_inline]] inline void restoreLoadedObject(QeDbObject* object, int version, QeDbDatabase* db,
                                                       bool fileClass)
{
  try
  {
    object->restoreAfterLoad(0, version);
    if (fileClass && !object->extensionDictionaryId().isNull())
      if (auto* entity = qeCachedCast<QeDbEntity>(object))
        qedbApplyProxyEntityData(entity);
  }
  catch (const QeError& error)
  {
    // The object stays, but not as its class would make it; said as the
    // DXF loader says it.
    qedbLoadWarning(db->appServices(), qedbFailedRestoreText(object, error), QeDbWarningLoss::kMayLoseObjects);
  }
}

}  // namespace

// Each class here had its restore read down to all it calls (its bases'
// included): for an object with neither extended data nor an extension
// dictionary it has nothing to fail over and nothing to warn about. A class
// joins only after such a reading; one whose restore reads what the object
// holds joins with a check of exactly what that restore would trip on.
// Every other restore runs as the object is read, so that a damaged drawing
// is said to be so by its load.
const std::vector<QeDwgQuietRestore>& qedwgQuietRestoreClasses()
{
  static const std::vector<QeDwgQuietRestore> classes = {
    {u"AcDbLine", &qedbEntityRestoreIsQuiet},    {u"AcDbCircle", &qedbEntityRestoreIsQuiet},
    {u"AcDbArc", &qedbEntityRestoreIsQuiet},     {u"AcDbPoint", &qedbEntityRestoreIsQuiet},
    {u"AcDbEllipse", &qedbEntityRestoreIsQuiet}, {u"AcDbText", &qedbEntityRestoreIsQuiet},
    {u"AcDbPolyline", &qedbEntityRestoreIsQuiet}, {u"AcDbDictionary", nullptr},
    {u"AcDbXrecord", nullptr},                   {u"AcDbMaterial", &qedbMaterialRestoreIsQuiet},
    {u"AcDbVisualStyle", &qedbVisualStyleRestoreIsQuiet},
  };
  return classes;
}

bool qedwgRestoreMayWait(QeDbObject* object, int version, const std::vector<QeDwgQuietClass>& quiet)
{
  const QeRxClass* cls = object->classDescriptor();
  const auto at =
    std::find_if(quiet.begin(), quiet.end(), [cls](const QeDwgQuietClass& entry) { return entry.cls == cls; });
  if (at == quiet.end())
    return false;
  if (at->cannotReport)
    return at->cannotReport(object, version);
  return !object->impl()->common().xdata && object->extensionDictionaryId().isNull();
}

namespace
{

class DepthGuard
{
public:
  explicit DepthGuard(int& depth) : m_depth(depth)
  {
    if (m_depth >= kMaxLoadDepth)
      throw QeError(eQeDwgNeedsRecovery);
    ++m_depth;
  }
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

private:
  int& m_depth;
};
} // namespace

QeDwgUndoSuppression::QeDwgUndoSuppression(QeDbDatabase* db) : m_impl(db ? db->dbImpl() : nullptr)
{
  if (m_impl)
    m_impl->suppressUndo();
}

QeDwgUndoSuppression::~QeDwgUndoSuppression()
{
  if (m_impl)
    m_impl->restoreUndo();
}

QE_RX_DEFINE_MEMBERS(QeDwgFileLoader, QeDwgInController, u"QeDwgFileLoader", createFileLoader)

void qeDwgLoaderInitClasses()
{
  QeDwgFileLoader::rxInit();
}

void qeDwgLoaderUninitClasses()
{
  QeDwgFileLoader::rxUninit();
}

void qeDwgSetHeaderVariablesReader(QeDwgHeaderVariablesReader reader) { g_headerReader.store(reader); }
QeDwgHeaderVariablesReader qeDwgHeaderVariablesReader() { return g_headerReader.load(); }

QeDwgFileLoader::QeDwgFileLoader() = default;
QeDwgFileLoader::~QeDwgFileLoader() = default;

// ---------------------------------------------------------------------------
// The load

void QeDwgFileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDbHostAppServices* services = database ? database->appServices() : nullptr;
  const bool crc = services ? services->readWithCrcCheck() : true;
  if (crc && stream() && !dynamic_cast<QeStreamWithCrc16*>(stream()))
  {
    QeStreamWithCrc16Ptr wrapped = newQeStreamWithCrc16(stream());
    setStream(wrapped.get());
  }
  bindAndLoad(database, meter);
}

void QeDwgFileLoader::bindAndLoad(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDwgInController::setDatabase(database, meter);
  if (m_headerOnly)
    return;
  startRecoverReport();
  loadDrawing();
  qeFireDwgFileOpened(database, stream() ? stream()->streamName() : QeString());
}

bool QeDwgFileLoader::checksSectionCrc()
{
  // A recover reads what it can and leaves the objects to the audit. The
  // check covers a whole section, so one bad byte would lose every object in
  // it, while each page keeps its own checks against garbage.
  if (auditInfo())
    return false;
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->readWithCrcCheck() : true;
}

void QeDwgFileLoader::startRecoverReport()
{
  if (QeAuditInfo* info = auditInfo())
  {
    info->setFixing(true);
    info->printInfo(qedbFormatMessage(database(), 721)); // "Recover .dwg file."
  }
}

bool QeDwgFileLoader::checksObjectCrc()
{
  // Each object's check covers that object alone: a recover verifies it
  // too, and damage then costs the objects it reached and no more.
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->readWithCrcCheck() : true;
}

void QeDwgFileLoader::loadDrawing()
{
  readFileHeader();
  loadObjectMap();
  loadClasses();
  loadHeader();
  if (m_version <= QeDbVersion::kAC1014)
  {
    // The header's arrowhead names wait for the block table: they are
    // resolved once the objects are in (the load driver).
    beginMeterTask(815, stubCount()); // "Pre-Loading R14 .dwg file..."
    endMeterTask();
  }
  readMeasurementRecord();
  loadObjFreeSpace();
  // A damaged preview leaves the drawing without one.
  if (QeDbDatabase* db = database())
    readThumbnailAt(&qedbFileRecords(db).preview);
}

QeDbDatabase* QeDwgFileLoader::loadHeaderOnly(QeDbHostAppServices* services)
{
  return headerOnlyDatabase(services, [this] {
    readFileHeader();
    loadHeader();
  });
}

QeDbDatabase* QeDwgFileLoader::headerOnlyDatabase(QeDbHostAppServices* services, const std::function<void()>& read)
{
  if (!services)
    return nullptr;
  QeDbDatabase* db = services->newDrawingDatabase(false, 0);
  if (!db)
    return nullptr;
  // The caller owns the database from here: the loader forgets it, as
  // nothing of it may be reached through the loader once it is released.
  const auto unbind = [&] {
    m_headerOnly = false;
    qedbSetCurrentController(db, nullptr);
    m_database = nullptr;
  };
  m_headerOnly = true;
  try
  {
    setDatabase(db, nullptr);
    read();
  }
  catch (...)
  {
    unbind();
    db->release();
    throw;
  }
  unbind();
  return db;
}

// ---------------------------------------------------------------------------
// File header

void QeDwgFileLoader::readFileHeader()
{
  QeStreamBuf* s = stream();
  if (!s)
    throw QeError(eQeDwgInvalidInput);
  if (s->length() < 25)
    throw QeError(eQeDwgNeedsRecovery);
  s->seek(0, 0);
  seedCrc(0);
  uint8_t head[25];
  readRawBytes(head, sizeof(head));
  const int maintenance = head[11];
  m_previewAddress = int32_t(le32(head + 13));
  m_releaseByte = head[17];
  m_releaseMaintenance = head[18];
  const int16_t codePage = int16_t(le16(head + 19));
  const int32_t n = int32_t(le32(head + 21));
  if (n < 0 || n > kMaxLocators || uint64_t(n) * 9 + 2 > s->bytesLeft())
    throw QeError(eQeDwgNeedsRecovery);
  for (auto& locator : m_locators)
    locator = QeDwgSectionLocator();
  for (int32_t i = 0; i < n; ++i)
  {
    uint8_t record[9];
    readRawBytes(record, sizeof(record));
    const int number = record[0];
    if (number < kRecordCount)
    {
      m_locators[number].number = number;
      m_locators[number].address = le32(record + 1);
      m_locators[number].size = le32(record + 5);
    }
  }
  static const uint16_t kXor[4] = {0xA598, 0x8101, 0x3CC4, 0x8461};
  if (n >= 3 && n <= 6 && m_crcStream)
    m_crcStream->crc = uint16_t(m_crcStream->crc ^ kXor[n - 3]);
  readRawUInt16();
  checkCrcClosed();

  setDwgVersion(m_version, maintenance);
  setCodePage(codePage);
  if (QeDbDatabase* db = database())
  {
    db->setLoadedFileVersion(m_version, maintenance);
    QeDbDatabaseImpl* impl = db->dbImpl();
    impl->m_originalVersion = m_version;
    impl->m_originalMaintenance = maintenance;
    impl->m_header.m_DWGCODEPAGE = codePage;
  }
}

// ---------------------------------------------------------------------------
// Header section

void QeDwgFileLoader::loadHeader()
{
  QeStaticRxObject<QeDwgFileSplitStream> splitStream;
  splitStream.setSeparateHandles(false);
  loadHeaderSection(splitStream);
}

void QeDwgFileLoader::loadHeaderSection(QeDwgFileSplitStream& splitStream)
{
  const QeDwgSectionLocator& locator = m_locators[kHeader];
  QeStreamBuf* s = stream();
  if (locator.number < 0 || locator.address + 16 + 4 > s->length())
    throw QeError(eQeDwgNeedsRecovery);
  s->seek(int64_t(locator.address + 16), 0);
  seedCrc(kQeDwgCrc16Seed);
  const int32_t size = int32_t(readRawUInt32());
  if (m_version > QeDbVersion::kAC1021 && m_maintenance > 3)
    readRawUInt32();
  readSectionBytes(size);
  readRawUInt16();
  checkCrcClosed();
  parseHeaderData(splitStream, m_sectionBuffer.data(), m_sectionBuffer.size());
}

void QeDwgFileLoader::parseHeaderData(QeDwgFileSplitStream& splitStream, const uint8_t* data, size_t size)
{
  QeDbDatabase* db = database();
  splitStream.setObjectId(db ? QeDbObjectId(db->dbImpl()->ownStub()) : QeDbObjectId());
  splitStream.attachBytes(data, size, this);
  splitStream.splitAtHandleStream();
  if (QeDwgHeaderVariablesReader reader = qeDwgHeaderVariablesReader())
  {
    reader(this, &splitStream);
    try
    {
      if (m_version > QeDbVersion::kAC1012)
      {
        for (int i = 0; i < 4; ++i)
          splitStream.rdInt16();
      }
      if (m_version > QeDbVersion::kAC1015)
      {
        splitStream.rdInt32();
        splitStream.rdInt32();
        splitStream.rdBool();
      }
    }
    catch (const QeError&)
    {
      // A header that ends before its trailing values leaves them unread.
    }
  }
  splitStream.setObjectId(QeDbObjectId());
}

// ---------------------------------------------------------------------------
// Classes section

void QeDwgFileLoader::loadClasses()
{
  QeStaticRxObject<QeDwgFileStream> fileStream;
  loadClassesSection(fileStream);
}

void QeDwgFileLoader::loadClassesSection(QeDwgFileStream& fileStream)
{
  const QeDwgSectionLocator& locator = m_locators[kClasses];
  QeStreamBuf* s = stream();
  if (locator.number < 0)
    return;
  if (locator.address + 16 + 4 > s->length())
    throw QeError(eQeDwgNeedsRecovery);
  s->seek(int64_t(locator.address + 16), 0);
  const int32_t size = int32_t(readRawUInt32());
  if (m_version > QeDbVersion::kAC1021 && m_maintenance > 3)
    readRawUInt32();
  if (size == 0)
    return;
  readSectionBytes(size);
  parseClassesData(fileStream, m_sectionBuffer.data(), m_sectionBuffer.size());
}

void QeDwgFileLoader::parseClassesData(QeDwgFileStream& fileStream, const uint8_t* data, size_t size)
{
  fileStream.attachBytes(data, size, this);
  fileStream.splitAtHandleStream();
  const int64_t end = m_version <= QeDbVersion::kAC1018 ? int64_t(size) * 8 - 8 : fileStream.endBit();
  if (m_version > QeDbVersion::kAC1015)
  {
    fileStream.rdInt32();
    fileStream.rdBool();
  }
  struct FileClass
  {
    int number;
    QeRxClassPtr cls;
  };
  std::vector<FileClass> read;
  while (fileStream.tell() < end)
  {
    const int number = int(fileStream.rdInt16());
    const int proxyFlags = int(uint16_t(fileStream.rdInt16()));
    const QeString appName = fileStream.rdString();
    const QeString className = fileStream.rdString();
    const QeString dxfName = fileStream.rdString();
    fileStream.rdBool();
    const int itemClassId = int(uint16_t(fileStream.rdInt16()));
    int dwgVersion = 0, maintVersion = 0;
    if (m_version > QeDbVersion::kAC1015)
    {
      fileStream.rdInt32();
      dwgVersion = fileStream.rdInt32();
      maintVersion = fileStream.rdInt32();
      fileStream.rdInt32();
      fileStream.rdInt32();
    }
    // A registered class of that name, else a description of the class
    // whose objects load as proxies of its kind, keeping their data.
    QeRxClassPtr cls = qedbClassByName(className);
    if (cls.isNull())
      cls = QeProxyClass::create(className, dxfName, appName, proxyFlags, itemClassId == kQeProxyEntityTypeId,
                                 dwgVersion, maintVersion);
    read.push_back(FileClass{number, cls});
  }
  // Numbers run from 500, one per class, with room for the gaps a saving
  // program leaves: a number beyond that, or one already given, is
  // reported and its class left out, before the class map grows for it.
  const int highest = 500 + int(read.size()) + kClassNumberSlack;
  std::vector<bool> leftOutEntity;
  for (const FileClass& entry : read)
  {
    QeDbDatabase* db = database();
    if (entry.number >= 0 && entry.number < 500)
    {
      // The numbers of the built-in types: the class is listed at the end,
      // no object finds it by that number.
      if (db)
      {
        try
        {
          db->putClassAtNumber(entry.number, entry.cls.get());
        }
        catch (const QeError&)
        {
          db->addClassToClassDictionary(entry.cls.get(), true);
        }
      }
      continue;
    }
    QeString problem;
    if (entry.number < 0)
    {
      // Listed at the end; no object can name it, so what the file holds of
      // it is said to be lost.
      if (db)
        db->addClassToClassDictionary(entry.cls.get(), true);
      problem.format(u"Class %ls has the class number %d: its objects cannot be read.",
                     entry.cls->className().c_str(), entry.number);
    }
    else if (entry.number > highest)
      problem.format(u"Class %ls has the class number %d, beyond %d: its objects cannot be read.",
                     entry.cls->className().c_str(), entry.number, highest);
    else if (fileClass(entry.number))
      problem.format(u"Class %ls has the class number %d, already given to %ls: it is left out.",
                     entry.cls->className().c_str(), entry.number, fileClass(entry.number)->className().c_str());
    if (problem.isEmpty())
    {
      registerFileClass(entry.cls.get(), entry.number);
      continue;
    }
    if (QeDbHostAppServices* services = database() ? database()->appServices() : nullptr)
      qedbLoadWarning(services, problem, QeDbWarningLoss::kMayLoseObjects);
    leftOutEntity.push_back(entry.cls->inheritsFrom(QeDbEntity::desc()));
  }
  // The numbers the left-out classes should have had are the ones left
  // free: taken in order when there are as many, else all alike when the
  // left-out classes are of one kind. Without either, what an object at a
  // free number is stays unknown and it cannot be read.
  if (leftOutEntity.empty())
    return;
  std::vector<int> gaps;
  for (int number = 500; number < 500 + int(read.size()); ++number)
    if (!fileClass(number))
      gaps.push_back(number);
  const bool oneKind = std::all_of(leftOutEntity.begin(), leftOutEntity.end(),
                                   [&](bool entity) { return entity == leftOutEntity.front(); });
  for (std::size_t i = 0; i < gaps.size(); ++i)
    if (gaps.size() == leftOutEntity.size())
      m_classGaps[gaps[i]] = leftOutEntity[i];
    else if (oneKind)
      m_classGaps[gaps[i]] = leftOutEntity.front();
}

void QeDwgFileLoader::registerFileClass(QeRxClass* description, int classNumber)
{
  if (classNumber < 500 || !description)
    return;
  setFileClass(classNumber, description);
  QeDbDatabase* db = database();
  if (!db)
    return;
  try
  {
    db->putClassAtNumber(classNumber, description);
  }
  catch (const QeError&)
  {
    // A first class above 500 has nothing to pad its gap with: the class
    // is still listed, its objects still load by the file's number.
    db->addClassToClassDictionary(description, true);
  }
}

// ---------------------------------------------------------------------------
// Object map

void QeDwgFileLoader::loadObjectMap()
{
  const QeDwgSectionLocator& locator = m_locators[kObjectMap];
  QeStreamBuf* s = stream();
  if (locator.number < 0 || locator.address >= s->length())
    throw QeError(eQeDwgNeedsRecovery);
  s->seek(int64_t(locator.address), 0);
  // One meter step for each 2032 bytes of map pages.
  beginMeterTask(816, locator.size / 2032 + 1); // "Loading Handles..."
  try
  {
    parseObjectMap(s);
  }
  catch (...)
  {
    endMeterTask();
    throw;
  }
  endMeterTask();
}

void QeDwgFileLoader::parseObjectMap(QeStreamBuf* mapStream)
{
  QeDbDatabase* db = database();
  if (!db || !mapStream)
    throw QeError(eQeDwgInvalidInput);
  QeStreamWithCrc16* crcStream = dynamic_cast<QeStreamWithCrc16*>(mapStream);
  // A page's entries are read at once, where the stream keeps them when it
  // does; nothing past the page is touched.
  std::vector<uint8_t> copied;
  const uint8_t* page = nullptr;
  uint32_t pageLeft = 0;
  auto readByte = [&]() -> uint8_t {
    if (!page)
      return mapStream->readByte();
    if (pageLeft == 0)
      throw QeError(eQeDwgNeedsRecovery);
    --pageLeft;
    return *page++;
  };
  uint32_t pageBytes = 0;
  for (;;)
  {
    if (crcStream)
      crcStream->crc = kQeDwgCrc16Seed;
    const uint8_t hi = readByte();
    const uint8_t lo = readByte();
    const uint32_t m = uint32_t(hi) << 8 | lo;
    if (m <= 2)
      break;
    if (uint64_t(m) > mapStream->bytesLeft())
      throw QeError(eQeDwgNeedsRecovery);
    page = mapStream->readInPlace(m - 2);
    if (!page)
    {
      copied.resize(m - 2);
      mapStream->readBytes(copied.data(), m - 2);
      page = copied.data();
    }
    pageLeft = m - 2;
    uint64_t handle = 0;
    int64_t offset = 0;
    uint32_t used = 0;
    int entries = 0;
    while (used < m - 2)
    {
      uint64_t delta = 0;
      int count = 0;
      for (;;)
      {
        if (count == 10)
          throw QeError(eQeDwgNeedsRecovery);
        const uint8_t b = readByte();
        delta |= uint64_t(b & 0x7F) << (7 * count);
        ++count;
        if (!(b & 0x80))
          break;
      }
      uint64_t magnitude = 0;
      int32_t offsetDelta = 0;
      int signedCount = 0;
      for (;;)
      {
        if (signedCount == 6)
          throw QeError(eQeDwgNeedsRecovery);
        const uint8_t b = readByte();
        if (b & 0x80)
        {
          magnitude |= uint64_t(b & 0x7F) << (7 * signedCount);
          ++signedCount;
          continue;
        }
        magnitude |= uint64_t(b & 0x3F) << (7 * signedCount);
        ++signedCount;
        if (magnitude > 0x7FFFFFFF)
          throw QeError(eQeDwgNeedsRecovery);
        offsetDelta = (b & 0x40) ? -int32_t(magnitude) : int32_t(magnitude);
        break;
      }
      used += uint32_t(count + signedCount);
      if (used > m - 2)
        throw QeError(eQeDwgNeedsRecovery);
      handle += delta;
      offset += offsetDelta;
      ++entries;
      if (handle == 0)
        continue;
      QeDbStub* stub = db->objectIdOfHandle(QeDbHandle(handle), true).stub();
      if (!stub)
        continue;
      // A stub that already holds a real object keeps it.
      if (stub->object() && !stub->hasFlag(QeDbStubFlags::kNotLoaded))
        continue;
      stub->setFileOffset(offset);
      stub->setFlags(QeDbStubFlags::kNotLoaded);
    }
    page = nullptr;
    // The page CRC covers the size and the entries and is stored most
    // significant byte first; a damaged map is refused here rather than
    // handing wrong offsets to the objects.
    const uint16_t computed = crcStream ? crcStream->crc : 0;
    const uint8_t crcHi = readByte();
    const uint8_t crcLo = readByte();
    if (crcStream && computed != uint16_t(crcHi << 8 | crcLo))
      throw QeError(eQeDwgCrcMismatch);
    pageBytes += m;
    if (pageBytes >= 2032)
    {
      pageBytes -= 2032;
      meterStep();
    }
    if (entries == 0)
      break;
  }
}

void QeDwgFileLoader::readMeasurementRecord()
{
  const QeDwgSectionLocator& locator = m_locators[kMeasurement];
  if (locator.number < 0 || locator.address == 0 || locator.size == 0)
    return;
  QeStreamBuf* s = stream();
  if (locator.address + locator.size > s->length() || locator.size < 2)
    return;
  s->seek(int64_t(locator.address + locator.size - 2), 0);
  const uint16_t value = readRawUInt16();
  if (value == 1 && database())
    database()->headerUnits().measurement = 1;
}

// ---------------------------------------------------------------------------
// Objects

std::unique_ptr<QeDwgFileSplitStream> QeDwgFileLoader::newObjectStream()
{
  return std::make_unique<QeStaticRxObject<QeDwgFileSplitStream>>();
}

std::vector<uint8_t>& QeDwgFileLoader::takeBuffer()
{
  if (size_t(m_buffersInUse) >= m_bufferPool.size())
    m_bufferPool.push_back(std::make_unique<std::vector<uint8_t>>());
  return *m_bufferPool[size_t(m_buffersInUse++)];
}

QeDbObjectPtr QeDwgFileLoader::loadObject(int64_t offset)
{
  std::unique_ptr<QeDwgFileSplitStream> splitStream = newObjectStream();
  splitStream->setSeparateHandles(true);
  return loadObjectAt(*splitStream, offset);
}

void QeDwgFileLoader::reportObjectError(const QeString& value, int defaultMessage)
{
  QeAuditInfo* info = auditInfo();
  if (!info)
    return;
  QeDbDatabase* db = database();
  info->addErrorsFound(1);
  info->printError(qedbFormatMessage(db, 450), value, QeString(), qedbFormatMessage(db, defaultMessage));
}

void QeDwgFileLoader::removeUnreadObject(const QeDbObjectId& id)
{
  QeDbStub* stub = id.stub();
  auto* halfRead = stub ? dynamic_cast<QeDbObject*>(stub->object()) : nullptr;
  QeString text = halfRead ? auditObjectText(halfRead) : QeString(u"Unknown");
  if (!halfRead && !id.isNull())
    text += auditIdText(id);
  reportObjectError(qedbFormatMessage(database(), 767, text.c_str()), 516); // "Removed"
  if (!stub)
    return;
  stub->markPermanentlyErased();
  stub->setObject(nullptr);
  stub->clearFlags(QeDbStubFlags::kNotLoaded);
}

QeDbObjectPtr QeDwgFileLoader::loadObjectAt(QeDwgFileSplitStream& splitStream, int64_t offset)
{
  QeStreamBuf* s = objectStream();
  if (!s)
    return QeDbObjectPtr();
  QeDbDatabase* db = database();
  if (offset < 0 || uint64_t(offset) >= objectAreaEnd())
  {
    // A map that places an object outside its section is damaged; a
    // recover removes that object, named by its stub, as nothing of it is
    // read.
    if (!auditInfo())
      throw QeError(eQeDwgNeedsRecovery);
    QeDbStub* stub = m_resolvingStub;
    const QeString name = stub ? auditIdText(QeDbObjectId(stub)) : QeString(u"Unknown");
    reportObjectError(qedbFormatMessage(db, 763, name.c_str(), unsigned(uint32_t(offset))), 516); // "Removed"
    if (stub)
    {
      stub->markPermanentlyErased();
      stub->clearFlags(QeDbStubFlags::kNotLoaded);
    }
    return QeDbObjectPtr();
  }
  DepthGuard depth(m_loadDepth);
  std::vector<uint8_t>& buffer = takeBuffer();
  struct GiveBack
  {
    QeDwgFileLoader* loader;
    ~GiveBack() { loader->giveBackBuffer(); }
  } giveBack{this};

  QeDbObjectPtr object;
  splitStream.setObjectId(QeDbObjectId());
  try
  {
    uint64_t handleBits = 0;
    uint64_t claimed = 0;
    const auto reportResized = [&] {
      if (claimed)
        reportObjectError(
          qedbFormatMessage(db, 765, unsigned(uint32_t(offset)), static_cast<unsigned long long>(claimed)),
          753); // "Resize"
    };
    uint64_t size = 0;
    const uint8_t* data = nullptr;
    try
    {
      if (!m_keptHeaders.empty())
        size = readObjectBytesFromKeptHeader(s, offset, buffer, data, handleBits, auditInfo() ? &claimed : nullptr);
      else
        size = readObjectBytes(m_version, s, offset, buffer, data, handleBits, auditInfo() ? &claimed : nullptr,
                               &m_objectsInPlace);
    }
    catch (const QeError&)
    {
      // The size was cut before the data failed their check: both are said.
      reportResized();
      throw;
    }
    reportResized();
    attachObjectData(this, m_version, splitStream, data, size, handleBits);
    // Data under a handle the map does not list are skipped; the object
    // whose record they took is lost with them, and a recover names it.
    if (loadObjectData(splitStream, object) == eQeNullObjectId && auditInfo() && m_resolvingStub)
      removeUnreadObject(QeDbObjectId(m_resolvingStub));
  }
  catch (const QeError&)
  {
    if (!auditInfo())
      throw;
    // A recover drops what it cannot read and goes on with the rest.
    object = QeDbObjectPtr();
    const QeDbObjectId id = splitStream.objectId();
    removeUnreadObject(id.isNull() && m_resolvingStub ? QeDbObjectId(m_resolvingStub) : id);
  }
  ++m_objectsRead;
  meterStep();
  // A pager that unloads reads the object again from here.
  if (object && isPartialLoad())
    if (QeDbDatabaseImpl* impl = database()->dbImpl(); impl->m_pPager)
      impl->registerLoadedObject(object->impl()->stub(), offset);
  return object;
}

uint64_t QeDwgFileLoader::readObjectBytesFromKeptHeader(QeStreamBuf* s, int64_t offset, std::vector<uint8_t>& buffer,
                                                        const uint8_t*& data, uint64_t& handleBits, uint64_t* claimed)
{
  QeStreamWithCrc16* crcStream = qeCachedCast<QeStreamWithCrc16>(s);
  const auto kept = m_keptHeaders.find(offset);
  if (kept == m_keptHeaders.end() || kept->second.checksCrc != (crcStream != nullptr))
    return readObjectBytes(m_version, s, offset, buffer, data, handleBits, claimed, &m_objectsInPlace);
  const QeDwgObjectHeader header = kept->second;
  m_keptHeaders.erase(kept);
  s->seek(int64_t(header.dataOffset), 0);
  const uint64_t left = s->bytesLeft();
  if (left < 2 || header.size > left - 2)
    throw QeError(eQeDwgNeedsRecovery);
  if (crcStream)
    crcStream->crc = header.crc;
  handleBits = header.handleBits;
  data = readObjectRest(s, crcStream, buffer, 0, header.size, &m_objectsInPlace);
  ++m_readFromKeptHeaders;
  return header.size;
}

int QeDwgFileLoader::loadObjectThreaded(QeDwgThreadRead& thread, QeDbStub* stub, int64_t offset)
{
  if (offset < 0 || uint64_t(offset) >= objectAreaEnd() || !thread.stream)
    return eQeInvalidInput;
  QeStreamBuf* s = thread.stream.get();
  QeStreamWithCrc16* crcStream = qeCachedCast<QeStreamWithCrc16>(s);
  uint64_t handleBits = 0;
  const uint64_t size = readObjectSizes(m_version, s, offset, crcStream, handleBits, nullptr);
  // Kept for the calling thread should the object be handed back.
  thread.header = {s->tell(), size, handleBits, crcStream ? crcStream->crc : uint16_t(0), crcStream != nullptr};
  thread.headerRead = true;
  std::unique_ptr<QeDwgFileSplitStream> splitStream = newObjectStream();
  splitStream->setSeparateHandles(true);
  splitStream->keepOwners(&thread.owners);
  // The type first, from the leading bytes: the data of an object this
  // thread may not read stay on file.
  const uint64_t lead = std::min<uint64_t>(size, 3);
  if (thread.buffer.size() < size)
    thread.buffer.resize(size_t(size));
  if (lead)
    s->readBytes(thread.buffer.data(), lead);
  splitStream->setController(this);
  splitStream->attachBytes(thread.buffer.data(), lead);
  if (!canLoadTypeInThread(splitStream->rdObjectType()))
    return eQeWrongObjectType;
  const uint8_t* data = readObjectRest(s, crcStream, thread.buffer, lead, size);
  attachObjectData(this, m_version, *splitStream, data, size, handleBits);
  QeDbObjectPtr object;
  const int result = loadObjectData(*splitStream, object);
  if (result == 0 && (!object || object->impl()->stub() != stub))
    return eQeWrongObjectType;
  return result;
}

QeRxClass* QeDwgFileLoader::classForObjectType(int type) const
{
  QeRxClass* cls = nullptr;
  if (type == 0)
    throw QeError(eQeDwgInvalidInput);
  if (type >= 1 && type <= 82)
  {
    std::atomic<QeRxClass*>& cached = m_builtInClasses[size_t(type)];
    cls = cached.load(std::memory_order_acquire);
    if (!cls && (cls = qedbClassByDwgType(type)))
      cached.store(cls, std::memory_order_release);
    if (!cls)
    {
      // A built-in type whose class is not registered keeps its data as a
      // proxy that remembers the class.
      const QeDbClassInfo* info = qedbClassInfoByDwgType(type);
      if (info)
      {
        QeRxClassPtr& made = m_builtInProxyClasses[type];
        if (made.isNull())
          made = QeProxyClass::create(QeString(info->name), QeString(info->dxfName ? info->dxfName : u""),
                                      QeString(info->appName ? info->appName : u""), info->proxyFlags,
                                      info->isEntity(), info->dwgVersion, info->maintVersion);
        cls = made.get();
      }
    }
  }
  else if (type == 83 && m_version == QeDbVersion::kAC1018 && m_maintenance == 0)
    cls = qedbClassByName(QeString(u"AcDbColor"));
  else if (type == 498)
    cls = qedbClassByName(QeString(u"AcDbProxyEntity"));
  else if (type == 499)
    cls = qedbClassByName(QeString(u"AcDbProxyObject"));
  else if (type >= 500)
  {
    cls = fileClass(type);
    const auto gap = cls ? m_classGaps.end() : m_classGaps.find(type);
    if (gap != m_classGaps.end())
    {
      QeRxClassPtr& made = m_unknownClasses[gap->second];
      if (made.isNull())
        made = QeProxyClass::create(QeString(u"unknown class"), QeString(), QeString(), 0, gap->second);
      cls = made.get();
    }
  }
  if (!cls)
    throw QeError(eQeDwgNeedsRecovery);
  return cls;
}

bool QeDwgFileLoader::canLoadTypeInThread(int type) const
{
  if (m_mtContext && !m_mtContext->typeInThread.empty())
    return type >= 0 && size_t(type) < m_mtContext->typeInThread.size() && m_mtContext->typeInThread[size_t(type)];
  try
  {
    const QeRxClass* cls = classForObjectType(type);
    return (cls->userFlags() & 0x80) != 0 && qeDwgClassReadsOnThreads(cls);
  }
  catch (const QeError&)
  {
    return false;
  }
}

int QeDwgFileLoader::loadObjectData(QeDwgFileSplitStream& splitStream, QeDbObjectPtr& out)
{
  QeDbDatabase* db = database();
  // On a loading thread nothing outside the object changes here: what would
  // is kept for the calling thread.
  QeDwgThreadRead* thread = qeDwgCurrentThreadRead();
  const int type = splitStream.rdObjectType();
  if (thread && !canLoadTypeInThread(type))
    return eQeWrongObjectType;
  if (m_version > QeDbVersion::kAC1014)
    splitStream.splitAtHandleStream();
  const QeDbHandle handle = splitStream.rdDbHandle();
  const QeDbObjectId id = handle.isNull() ? QeDbObjectId() : db->objectIdOfHandle(handle, false);
  if (id.isNull())
  {
    if (QeAuditInfo* info = thread ? nullptr : auditInfo())
    {
      // Data under a handle the map does not know belong to no object.
      info->addErrorsFound(1);
      info->addErrorsFixed(1);
      info->printError(qedbFormatMessage(db, 450), qedbFormatMessage(db, 21), QeString(),
                       qedbFormatMessage(db, 727)); // "Skip"
    }
    else
      qedbLoadWarning(db->appServices(), 21, QeDbObjectId(), QeDbWarningLoss::kMayLoseObjects);
    return eQeNullObjectId;
  }
  if (thread && !extendedDataReadsOnThreads(splitStream))
    return eQeWrongObjectType;
  QeDbStub* stub = id.stub();
  // A record under the handle of another object would take that object's
  // place: only the stub being read takes it (on the calling thread, the
  // one a resolver took the object from for the read).
  if (thread ? stub != thread->reading : !stub->hasFlag(QeDbStubFlags::kBeingLoaded) || stub->object())
  {
    if (thread)
      return eQeWrongObjectType;
    throw qeDwgObjectError(QeError(eQeWrongObjectType), handle, type, nullptr);
  }
  splitStream.setObjectId(id);
  QeRxClass* cls = nullptr;
  try
  {
    cls = classForObjectType(type);
  }
  catch (QeError& error)
  {
    throw qeDwgObjectError(error, handle, type, nullptr);
  }
  // A file may name an abstract class, which makes nothing (4): the object
  // is reported as one of a wrong type, by its handle and class.
  QeDbObjectPtr object = QeDbObjectPtr::cast(qedbNewInstanceOrNull(cls).get());
  if (!object)
    throw qeDwgObjectError(QeError(eQeWrongObjectType), handle, type, cls);

  // Loading threads read under the suppression of the whole load.
  QeDwgUndoSuppression suppression(thread ? nullptr : db);
  stub->bindObject(object.get());
  stub->clearFlags(QeDbStubFlags::kNotLoaded);
  try
  {
    int64_t dataStart = 0, stringStart = 0, handleStart = 0;
    splitStream.tellAll(dataStart, stringStart, handleStart);
    try
    {
      readObjectBody(splitStream, object.get());
    }
    catch (QeError& error)
    {
      // An object that removed itself on reading (a spatial index, a shape
      // no object can have, which said so) is done.
      if ((error.code() == eQeWasErased || error.code() == eQeObjectImproperlyRead) && object->isErased())
      {
        object->impl()->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kModified | QeDbObjectFlags::kOpen |
                                   QeDbObjectFlags::kOpenForWrite);
        stub->setFlags(QeDbStubFlags::kReadFromFile);
        out = object;
        return eQeWasErased;
      }
      const bool makeMeProxy = error.code() == eQeMakeMeProxy;
      // A recover removes what cannot be read (loadObjectAt); on a loading
      // thread the calling thread reads it again.
      if (!makeMeProxy && (auditInfo() || thread))
        throw qeDwgObjectError(error, handle, type, cls);
      // While all objects load on threads the proxy is left to the calling
      // thread's read.
      if (isLoadingAll())
        return eQeWrongObjectType;
      // "Make me proxy", or data the class cannot read: a proxy of the
      // object's kind reads the same data again and takes its place under the
      // same id, so that one object does not sink the drawing.
      try
      {
        object = makeProxyFor(object.get());
        splitStream.seekAll(dataStart, stringStart, handleStart);
        readObjectBody(splitStream, object.get());
      }
      catch (QeError& proxyError)
      {
        throw qeDwgObjectError(proxyError, handle, type, cls);
      }
      if (!makeMeProxy)
        if (QeDbHostAppServices* services = db->appServices())
          qedbLoadWarning(services,
                          qeDwgObjectError(error, handle, type, cls).fullMessage() + u": the object is kept as a proxy",
                          QeDbWarningLoss::kMayLoseObjects);
    }
    QeDbObjectImpl* impl = object->impl();
    if (thread)
      thread->read.push_back(stub);
    else if (stub == m_walkRead && qedwgRestoreMayWait(object.get(), m_version, m_quietRestores))
      m_walkReadOwes = true;
    else
      restoreLoadedObject(object.get(), m_version, db, type >= 500);
    impl->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kModified | QeDbObjectFlags::kOpen |
                     QeDbObjectFlags::kOpenForWrite);
    stub->setFlags(QeDbStubFlags::kReadFromFile);

    // Bits the class left unread point at a reader out of step with the file.
    const bool unread = leftUnread(splitStream);
    if (unread)
    {
      // A reference read as having no attributes while its record goes on
      // may have lost the flag, not the attributes: those it owns are read
      // but listed by nothing, their values gone from it.
      const QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::cast(object.get());
      const bool attributesLost = reference && reference->referenceImpl()->sequenceEndId().isNull();
      const std::optional<QeDbWarningLoss> loss =
        attributesLost ? std::optional(QeDbWarningLoss::kMayLoseObjects) : std::nullopt;
      if (thread)
        thread->warnings.push_back({QeString(), 83, id, loss});
      else if (QeDbHostAppServices* services = db->appServices())
      {
        if (attributesLost)
          qedbLoadWarning(services, 83, id, QeDbWarningLoss::kMayLoseObjects);
        else
          services->warningObjectOnly(83, id);
      }
    }
    out = object;
    return 0;
  }
  catch (...)
  {
    abandonHalfRead(stub, object.get(), thread != nullptr);
    throw;
  }
}

void QeDwgFileLoader::abandonHalfRead(QeDbStub* stub, QeDbObject* object, bool onThread)
{
  // Letting a half-read object go must not close it: closing runs what a
  // finished object runs, which may raise while the error unwinds.
  constexpr uint32_t kOpenFlags =
    QeDbObjectFlags::kNew | QeDbObjectFlags::kModified | QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite;
  object->impl()->clearFlags(kOpenFlags);
  auto* bound = dynamic_cast<QeDbObject*>(stub->object());
  if (bound)
    bound->impl()->clearFlags(kOpenFlags);
  // A recover removes the object itself, a loading thread hands it back;
  // otherwise the stub gets its resolver back, so that opening the id
  // fails again rather than finding half an object.
  if (!bound || auditInfo() || onThread)
    return;
  stub->detachObject();
  stub->setObject(nullptr);
  stub->setFlags(QeDbStubFlags::kNotLoaded);
}

bool QeDwgFileLoader::leftUnread(QeDwgFileSplitStream& splitStream)
{
  bool unread = splitStream.tell() != splitStream.endBit();
  if (QeDwgStream* strings = splitStream.stringStream())
    unread = unread || strings->tell() != strings->endBit();
  if (splitStream.separateHandles())
  {
    QeDwgBitStream& handles = splitStream.handleStream().bits();
    if (handles.tell() < handles.end())
    {
      const uint64_t spare = (handles.end() - handles.tell()) % 8;
      handles.setEnd(handles.end() - spare);
      try
      {
        while (handles.tell() < handles.end())
        {
          handles.rdH();
          unread = true;
        }
      }
      catch (const QeError&)
      {
        unread = true;
      }
    }
  }
  return unread;
}

QeDbObjectPtr QeDwgFileLoader::makeProxyFor(QeDbObject* object)
{
  const bool entity = isEntityClass(object->classDescriptor());
  QeRxObjectPtr made = CreateObjectByClassName(QeString(entity ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
  QeDbObjectPtr proxy(dynamic_cast<QeDbObject*>(made.get()));
  if (!proxy)
    throw QeError(eQeDwgNeedsRecovery);
  if (QeProxyStuff* stuff = qedbProxyStuff(proxy.get()))
    stuff->originalClass = object->classDescriptor();
  object->handOverIdentity(proxy.get());
  return proxy;
}

void qeDwgReadEntityGraphics(QeDwgFileSplitStream& stream, QeDbObject* object, uint64_t size)
{
  QeProxyStuff* stuff = qedbProxyStuff(object);
  QeDbEntityImpl* graphicsOwner = stuff ? stuff->entityImpl() : nullptr;
  if (graphicsOwner)
    stream.rdBytes(graphicsOwner->resizeGraphicsData(size_t(size)), uint32_t(size));
  else
    stream.seek(int64_t(size * 8), 1);
}

int QeDwgFileLoader::readObjectBody(QeDwgFileSplitStream& splitStream, QeDbObject* object)
{
  splitStream.setInlineHandles(true);
  try
  {
    qedbReadXDataDwg(object, &splitStream);
  }
  catch (...)
  {
    splitStream.setInlineHandles(false);
    throw;
  }
  splitStream.setInlineHandles(false);
  if (isEntityClass(object->classDescriptor()) && splitStream.rdBool())
  {
    const uint64_t size = m_version > QeDbVersion::kAC1021 ? uint64_t(splitStream.rdInt64()) : uint64_t(uint32_t(splitStream.rdInt32Raw()));
    if (size)
    {
      if (size > splitStream.bits().remainingBits() / 8)
        throw QeError_DwgObjectImproperlyRead();
      qeDwgReadEntityGraphics(splitStream, object, size);
    }
  }
  if (m_version <= QeDbVersion::kAC1014)
    splitStream.splitAtHandleStream();
  object->readDwgFields(&splitStream);
  return 0;
}

void QeDwgFileLoader::completeThreadRead(QeDbStub* stub)
{
  QeDbObjectPtr object;
  if (QeDbObjectId(stub).openObject(object, QeDb::kForWrite, true) != 0 || !object)
    return;
  // As in a read: the object counts as changed while it restores, and as
  // read from the file afterwards.
  QeDbObjectImpl* impl = object->impl();
  impl->setModified(true);
  const bool fileClass =
    !object->extensionDictionaryId().isNull() && !QeDbDatabase::isBuiltInClass(object->classDescriptor());
  restoreLoadedObject(object.get(), m_version, database(), fileClass);
  impl->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kModified);
}

QeStreamBuf* QeDwgFileLoader::unwrapCrcStream(QeStreamBuf* s)
{
  if (auto* wrapped = dynamic_cast<QeStreamWithCrc*>(s))
    return wrapped->underlyingStream();
  return s;
}

void QeDwgFileLoader::loadAllObjects()
{
  // A complete load shows one meter step per object read.
  if (!isPartialLoad())
  {
    const QeString name = fileNameForMeter();
    if (name.isEmpty())
      beginMeterTask(817, stubCount()); // "Loading .dwg file..."
    else
      beginMeterTask(818, stubCount(), name.c_str()); // "Loading from %s ..."
  }
  // Proxies of registered classes turn into them after the last object.
  setDeferringProxyRestore(true);
  try
  {
    if (isMultiThreaded() && !isPartialLoad() && threadCount() > 1)
      qeDwgLoadObjectsOnThreads(*this);
    QeDbObjectId id;
    while (takeOwnedReference(id))
    {
      const QeDbStub* stub = id.stub();
      if (!stub || !stub->hasFlag(QeDbStubFlags::kNotLoaded))
        continue;
      walkRead(id);
    }
    loadRemainingObjects();
  }
  catch (...)
  {
    endMeterTask();
    throw;
  }
  endMeterTask();
  // A recover makes again the roots that the damage took.
  if (auditInfo())
    qeDwgRecoverRootObjects(*this);
  qedbRestoreQueuedProxies(this);
  // Objects paged in later are restored as each page-in ends.
  setDeferringProxyRestore(false);
  if (QeAuditInfo* info = auditInfo())
    info->printInfo(qedbFormatMessage(database(), 736, info->errorsFound()));
}

uint64_t QeDwgFileLoader::stubCount() const
{
  QeDbDatabase* db = database();
  return db ? uint64_t(std::max(db->approxNumObjects(), 0)) : 0;
}

QeString QeDwgFileLoader::fileNameForMeter()
{
  QeStreamBuf* s = stream();
  const std::u16string path = s ? std::u16string(s->streamName().c_str()) : std::u16string();
  const size_t slash = path.find_last_of(u"/\\");
  return QeString(slash == std::u16string::npos ? path.c_str() : path.c_str() + slash + 1);
}

QeDbObjectPtr QeDwgFileLoader::walkRead(const QeDbObjectId& id)
{
  QeDbDatabase* db = database();
  // Restores wait only where objects are read through their opens: one
  // thread, no pager, no recover.
  const bool owes = db && !auditInfo() && !isMultiThreaded() && db->multiThreadMode() == 0 && !db->dbImpl()->m_pPager;
  QeDbStub* const stub = id.stub();
  if (owes && m_quietRestores.empty())
    for (const QeDwgQuietRestore& entry : qedwgQuietRestoreClasses())
      if (const QeRxClass* cls = FindRxClass(entry.className))
        m_quietRestores.push_back({cls, entry.cannotReport});
  m_walkRead = owes ? stub : nullptr;
  m_walkReadOwes = false;
  QeDbObjectPtr object;
  try
  {
    id.openObject(object, QeDb::kForRead, true);
  }
  catch (...)
  {
    m_walkRead = nullptr;
    throw;
  }
  m_walkRead = nullptr;
  if (m_walkReadOwes)
  {
    m_walkReadOwes = false;
    qedbOweRestore(stub, m_version);
  }
  return object;
}

void QeDwgFileLoader::loadRemainingObjects()
{
  QeDbDatabase* db = database();
  if (!db || !db->handleTree())
    return;
  // Ids first: reading objects may add stubs to the tree.
  std::vector<QeDbObjectId> pending;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    if (it.current()->hasFlag(QeDbStubFlags::kNotLoaded))
      pending.emplace_back(it.current());
  }
  for (const QeDbObjectId& pendingId : pending)
  {
    if (!pendingId.stub()->hasFlag(QeDbStubFlags::kNotLoaded))
      continue;
    // Held while the objects it owns are read, as an open would hold it.
    const QeDbObjectPtr object = walkRead(pendingId);
    // Objects owned by it come through the queue.
    QeDbObjectId owned;
    while (takeOwnedReference(owned))
    {
      if (!owned.stub() || !owned.stub()->hasFlag(QeDbStubFlags::kNotLoaded))
        continue;
      walkRead(owned);
    }
  }
}

void QeDwgFileLoader::applyPagedFileStart(int version, int maintenance, int codePage, int32_t previewAddress,
                                          int appVersion, int appMaintenance)
{
  setDwgVersion(version, maintenance);
  QeDwgFileController::setCodePage(codePage);
  m_previewAddress = previewAddress;
  m_releaseByte = uint8_t(appVersion);
  m_releaseMaintenance = uint8_t(appMaintenance);
  if (QeDbDatabase* db = database())
  {
    db->setOriginalFileVersion(version, maintenance);
    db->setLoadedFileVersion(version, maintenance);
    db->dbImpl()->m_header.m_DWGCODEPAGE = codePage;
  }
}
