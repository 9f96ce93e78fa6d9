/*
 * Loads a damaged drawing by reading what can be read and rebuilding what the database cannot do
 * without. The file's sections come first, each with a fallback when its address or content is
 * bad, and they yield the object map, which is rebuilt by walking the records if it does not
 * check. Root tables, dictionaries and standard objects are then opened or recreated, and the
 * other objects are read through their map entries. Findings are counted in m_errorCount, which
 * also decides whether the repair steps for entities and layouts run. A paged drawing uses only
 * the root object part, after its objects were read.
 */
#include "fileio/dwg/recover/QeDwgRecover.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbXData.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbText.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTableIndexHelpers.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgHeaderRoundTrip.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>

namespace
{
QeRxObjectPtr createRecover() { return QeRxObjectPtr(QeRxObjectImpl<QeDwgRecover>::createObject()); }

// Indexed by the Sentinel enumeration, so rows and enumerators must stay in the same order.
const uint8_t kSentinels[QeDwgRecover::kSentinelCount][16] = {
  {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9, 0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F},
  {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56, 0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0},
  {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5, 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A},
  {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A, 0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75},
  {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B},
  {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7, 0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4},
  {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF, 0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01},
  {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40, 0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE},
};

// Start value for the CRC of object records, map sections and the header sections. Running on from
// it over a record and the CRC stored behind it gives 0 when the record is whole, which is what
// nextCheckedRecord tests.
constexpr uint16_t kObjectCrcSeed = 0xC0C1;
// Nested object reads deeper than this are refused, not allowed to exhaust
// the stack.
constexpr int kMaxDepth = 64;
// Far more locator or handle records than any release writes.
constexpr uint32_t kMaxRecords = 64;
// What the forward scan past a record of size 0 may spend on CRCs, so that
// a file of garbage cannot make it quadratic without end.
constexpr uint64_t kScanBudget = uint64_t(64) << 20;
// The meter advances once per this many bytes of map or record data.
constexpr uint64_t kMeterBytes = 2032;

// The ten root tables: table class, record class and the database's id.
struct RootTable
{
  const char16_t* table;
  const char16_t* record;
  QeDbDatabase::FixedId id;
};
// The order is part of the code: other methods name tables by position, such as 0 for blocks, 1
// for layers, 7 for registered applications and 9 for the VX table. m_slots uses the same
// positions, so a row must not be moved.
const RootTable kRootTables[10] = {
  {u"AcDbBlockTable", u"AcDbBlockTableRecord", QeDbDatabase::kBlockTable},
  {u"AcDbLayerTable", u"AcDbLayerTableRecord", QeDbDatabase::kLayerTable},
  {u"AcDbTextStyleTable", u"AcDbTextStyleTableRecord", QeDbDatabase::kTextStyleTable},
  {u"AcDbLinetypeTable", u"AcDbLinetypeTableRecord", QeDbDatabase::kLinetypeTable},
  {u"AcDbViewTable", u"AcDbViewTableRecord", QeDbDatabase::kViewTable},
  {u"AcDbUCSTable", u"AcDbUCSTableRecord", QeDbDatabase::kUCSTable},
  {u"AcDbViewportTable", u"AcDbViewportTableRecord", QeDbDatabase::kViewportTable},
  {u"AcDbRegAppTable", u"AcDbRegAppTableRecord", QeDbDatabase::kRegAppTable},
  {u"AcDbDimStyleTable", u"AcDbDimStyleTableRecord", QeDbDatabase::kDimStyleTable},
  {u"AcDbVXTable", u"AcDbVXTableRecord", QeDbDatabase::kVXTable},
};

QeRxClass* classNamed(const char16_t* name) { return qedbClassByName(QeString(name)); }

// A null class on either side answers false, so unknown classes need no check by the caller.
bool derivesFrom(const QeRxClass* cls, const QeRxClass* base)
{
  return cls && base && (cls == base || cls->inheritsFrom(base));
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The usual test here for whether an object can be had at all. Opening an id whose stub is not
// loaded yet makes the loader read it, so a call for the null check alone can trigger a read, and
// with it further findings. A failure comes back as a null pointer, not as an exception.
QeDbObjectPtr openId(const QeDbObjectId& id, int mode = QeDb::kForRead)
{
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode) != 0)
    return QeDbObjectPtr();
  return object;
}

// Opens for write and insists on the class; the recovery's own handler
// takes what this raises.
template <class T>
QeSmartPtr<T> openAsOrThrow(const QeDbObjectId& id, int mode = QeDb::kForWrite)
{
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<T> result;
  result = object;
  return result;
}

} // namespace

// The object stream of a recover: references into a rebuilt map may name
// objects the walk never found; their stubs are made so that the reference
// survives, and erased at the end when nothing fills them.
class QeObjectDwgRecoverStream : public QeDwgFileSplitStream
{
public:
  // The ordinary lookup goes first, and a null handle stays null. With a map that was read from
  // the file an unknown handle also stays null; only a rebuilt map, which may lack records the
  // walk could not parse, gets stubs made for it.
  QeDbObjectId idFromHandle(uint64_t handle) const override
  {
    QeDbObjectId id = QeDwgFileSplitStream::idFromHandle(handle);
    if (!id.isNull() || handle == 0)
      return id;
    if (auto* recover = dynamic_cast<QeDwgRecover*>(m_controller))
      if (recover->mapRebuilt())
        return recover->referencedId(handle);
    return id;
  }
};

// ---------------------------------------------------------------------------
// QeDbRecover

void QeDbRecover::startRecover(QeDbDatabase* database)
{
  m_recoverDb = database;
  if (m_audit)
  {
    m_audit->setFixing(true);
    m_audit->printInfo(qedbFormatMessage(database, 721));
  }
}

void QeDbRecover::setAuditInfo(QeAuditInfo* info)
{
  if (!info)
    throw QeError(eQeNullObjectPointer);
  m_audit = info;
}

// Counts even when there is no audit information to print to, because loadAllObjects chooses its
// repair branch by m_errorCount. A report is therefore not just a message: one more before that
// choice changes how the rest of the drawing is read.
void QeDbRecover::report(const QeString& value, const QeString& validation, const QeString& defaultText)
{
  // The audit information's own counters belong to the audit that follows;
  // recover findings are counted here and summed up in its summary.
  ++m_errorCount;
  if (m_audit)
    m_audit->printError(qedbFormatMessage(m_recoverDb, 450), value, validation, defaultText);
}

void QeDbRecover::info(const QeString& text)
{
  if (m_audit)
    m_audit->printInfo(text);
}

// Address 0 means that the section is absent and is reported like one past the end. When it
// answers false the stream is back where it stood, or at 0 if that place was not inside the file,
// so the caller can go on to the next candidate.
bool QeDbRecover::seekToSection(QeDbFilerController* controller, uint64_t address, const QeString& name)
{
  QeStreamBuf* s = controller->stream();
  const uint64_t length = s ? s->length() : 0;
  const uint64_t kept = s ? s->tell() : 0;
  if (s && address != 0 && address < length)
  {
    try
    {
      s->seek(int64_t(address), 0);
      return true;
    }
    catch (const QeError&)
    {
    }
  }
  report(qedbFormatMessage(m_recoverDb, 728, name.c_str(), unsigned(uint32_t(address))), QeString(),
         qedbFormatMessage(m_recoverDb, 727));
  if (s)
    s->seek(kept < length ? int64_t(kept) : 0, 0);
  return false;
}

// The stored CRC must have been read already: it runs through the same sum and brings it to 0 when
// the section is whole. A mismatch is counted but not thrown, so the data is still used.
void QeDbRecover::checkSectionCrc(QeDwgInController* controller, const QeString& name)
{
  if (controller->isCrcStream() && controller->sectionCrc() != 0)
    report(qedbFormatMessage(m_recoverDb, 726, name.c_str()), QeString(), QeString());
}

// The first call reads the whole file into m_fileCache, and later searches work on that copy until
// readFileStructure drops it. The stream's position is kept. The first match is taken and 0 means
// not found, so callers must test the result before they seek to it.
uint32_t QeDbRecover::findSentinel(QeDbFilerController* controller, const uint8_t* marker, size_t count)
{
  QeStreamBuf* s = controller->stream();
  if (m_fileCache.empty())
  {
    const uint64_t kept = s ? s->tell() : 0;
    const uint64_t length = s ? s->length() : 0;
    if (length == 0)
    {
      report(qedbFormatMessage(m_recoverDb, 729), QeString(), qedbFormatMessage(m_recoverDb, 730));
      throw QeError(eQeDwgRecoveryFailed);
    }
    s->seek(0, 0);
    m_fileCache.resize(size_t(length));
    s->readBytes(m_fileCache.data(), length);
    s->seek(kept < length ? int64_t(kept) : 0, 0);
  }
  if (!count || m_fileCache.size() < count)
    return 0;
  auto it = std::search(m_fileCache.begin(), m_fileCache.end(), marker, marker + count);
  if (it == m_fileCache.end())
    return 0;
  return uint32_t(it - m_fileCache.begin());
}

// ---------------------------------------------------------------------------
// Registration and binding

QE_RX_DEFINE_MEMBERS(QeDwgRecover, QeDwgInController, u"QeDwgRecover", createRecover)

void qeDwgRecoverInitClasses() { QeDwgRecover::rxInit(); }
void qeDwgRecoverUninitClasses() { QeDwgRecover::rxUninit(); }

QeDwgRecover::QeDwgRecover() = default;
QeDwgRecover::~QeDwgRecover() = default;

const uint8_t* QeDwgRecover::sentinel(Sentinel which) { return kSentinels[which]; }

// Both bases keep the audit information for themselves: one for the recover's reports, the other
// for the loader's.
void QeDwgRecover::setAuditInfo(QeAuditInfo* info)
{
  QeDbRecover::setAuditInfo(info);
  QeDwgFileLoader::setAuditInfo(info);
}

// The CRC stream has to be in place before the base takes over the database, since the section
// checks depend on what the stream adds up while it is read.
void QeDwgRecover::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  wrapStreamWithCrc16();
  QeDwgInController::setDatabase(database, meter);
  startRecover(database);
}

std::unique_ptr<QeDwgFileSplitStream> QeDwgRecover::newObjectStream()
{
  return std::make_unique<QeStaticRxObject<QeObjectDwgRecoverStream>>();
}

// Of ten entries with seven loaded, two of these with errors, and one not loaded but marked as
// error, the lines say 10 found, then 7, 2 and 1. The two left over, never loaded and without an
// error, show only in the total.
void QeDwgRecover::reportRecoverSummary()
{
  int loaded = 0, loadedWithErrors = 0, invalid = 0;
  for (const MapEntry& entry : m_objectMap)
  {
    if (entry.loaded)
    {
      ++loaded;
      if (entry.error)
        ++loadedWithErrors;
    }
    else if (entry.error)
      ++invalid;
  }
  info(qedbFormatMessage(m_recoverDb, 734, int(m_objectMap.size())));
  info(qedbFormatMessage(m_recoverDb, 735, loaded, loadedWithErrors, invalid));
  info(qedbFormatMessage(m_recoverDb, 736, m_errorCount));
}

// ---------------------------------------------------------------------------
// The run

void QeDwgRecover::loadAllObjects()
{
  QeDbDatabase* db = database();
  if (!db || !stream())
    throw QeError(eQeDwgInvalidInput);
  try
  {
    m_mapRebuilt = false;
    readFileStructure();
    beginMeterTask(821, m_objectMap.size());
    adjustLoadedHeaderFlags(db, m_version, m_maintenance, true);
    // Whatever was queued so far must go, because recoverRootTables takes the queue left by a
    // table's read as that table's records.
    dropQueuedObjects();
    // Proxies of registered classes turn into them once all is read.
    setDeferringProxyRestore(true);
    // Tables 0 to 8 only; the VX table, position 9, is left for the branch without findings below.
    recoverRootTables(0, 8);
    recoverNamedObjects();
    recoverStandardObjects();
    // The arrow names can be matched to blocks only now that the block table has been seen to. A
    // failure here costs the arrows, not the drawing.
    if (m_version <= QeDbVersion::kAC1014)
    {
      try
      {
        resolveDimensionArrowNames(m_dimblk, db);
      }
      catch (const QeError&)
      {
        report(qedbFormatMessage(db, 737), QeString(), qedbFormatMessage(db, 727));
      }
    }
    // Decided once, from the findings up to this point. Errors met while the remaining objects are
    // read do not switch the branch any more.
    const bool repairing = m_errorCount != 0;
    if (!repairing)
    {
      recoverRootTables(9, 9);
      checkRecordClasses(9);
      loadQueuedObjects();
    }
    else
      attachRemainingEntities();
    // Drawings are read whole: what no owner reached is read now, while
    // this reader is still the database's.
    for (size_t i = 0; i < m_objectMap.size(); ++i)
    {
      if (!m_objectMap[i].loaded && !m_objectMap[i].error)
        openId(m_objectMap[i].stub);
      loadQueuedObjects();
    }
    // Extra paper-space blocks are bound to layouts from R2000 on; for older
    // drawings the load's own layout pass, which follows, is enough.
    if (repairing && m_version > QeDbVersion::kAC1014)
    {
      // Every layout bound to a block that opens first, so that a lost one
      // no longer counts; then the blocks left without one get theirs.
      qedblayout::repairLayouts(db, false);
      recoverPaperSpaceLayouts();
    }
    // Not earlier, since any read up to here could still have filled one of the stubs made for
    // references.
    eraseUnresolvedReferences();
    qedbRestoreQueuedProxies(this);
    setDeferringProxyRestore(false);
    endMeterTask();
    restoreHeaderRoundTrip(db, m_version);
    reportRecoverSummary();
  }
  catch (const QeError&)
  {
    // The deferral and the meter outlive this method unless they are ended here too. The summary
    // is printed before the exception goes on, so the user sees how far the recover came.
    setDeferringProxyRestore(false);
    endMeterTask();
    reportRecoverSummary();
    info(qedbFormatMessage(db, 731));
    throw;
  }
}

// The order matters. The file header gives the addresses, the end of the free space section is the
// first place to look for the second header, and the second header gives spare addresses for the
// sections after it. Classes come before the object map, whose entries need the class numbers of
// the file. The map refuses a handle that already has a stub, so nothing that makes stubs may be
// moved ahead of it. The file copy is released at the end, when the searches are done.
void QeDwgRecover::readFileStructure()
{
  readFileHeader();
  uint64_t after = 0;
  readObjFreeSpace(after);
  readSecondHeader(after);
  readClasses();
  readObjectMap();
  readHeaderSection();
  readTemplate();
  readPreviewImage();
  readAuxiliary();
  m_fileCache.clear();
  m_fileCache.shrink_to_fit();
}

// Reads 21 fixed bytes and then the section locators. An empty file is fatal; a failure in the
// locators is not, because the later steps can fall back on the second header and the sentinels.
// The CRC is seeded before the first byte, as the check at the end covers the header from its
// start.
void QeDwgRecover::readFileHeader()
{
  QeStreamBuf* s = stream();
  QeDbDatabase* db = database();
  if (s->length() == 0)
  {
    report(qedbFormatMessage(db, 729), QeString(), qedbFormatMessage(db, 730));
    throw QeError(eQeDwgRecoveryFailed);
  }
  s->seek(0, 0);
  seedCrc(0);
  uint8_t head[21];
  readRawBytes(head, sizeof(head));
  const int maintenance = head[11];
  m_previewAddress = int32_t(uint32_t(head[13]) | uint32_t(head[14]) << 8 | uint32_t(head[15]) << 16 |
                             uint32_t(head[16]) << 24);
  m_releaseByte = head[17];
  m_releaseMaintenance = head[18];
  const int16_t codePage = int16_t(le16(head + 19));
  setDwgVersion(m_version, maintenance);
  setCodePage(codePage);
  db->setLoadedFileVersion(m_version, maintenance);
  db->setOriginalFileVersion(m_version, maintenance);
  db->dbImpl()->m_header.m_DWGCODEPAGE = codePage;

  try
  {
    const uint32_t n = readRawUInt32();
    // Bounds the count before the loop: each record takes 9 bytes and the CRC 2 more, so 6 records
    // need 56 bytes left in the file.
    if (n > kMaxRecords || uint64_t(n) * 9 + 2 > s->bytesLeft())
      throw QeError(eQeDwgInvalidInput);
    for (uint32_t i = 0; i < n; ++i)
    {
      uint8_t record[9];
      readRawBytes(record, sizeof(record));
      const int id = record[0];
      const uint32_t address = uint32_t(record[1]) | uint32_t(record[2]) << 8 | uint32_t(record[3]) << 16 |
                               uint32_t(record[4]) << 24;
      const uint32_t size = uint32_t(record[5]) | uint32_t(record[6]) << 8 | uint32_t(record[7]) << 16 |
                            uint32_t(record[8]) << 24;
      static const LocatorWord kAddress[6] = {kHeaderAddr, kClassesAddr, kMapAddr, kFreeSpaceAddr, kTemplateAddr, kAuxAddr};
      static const LocatorWord kSize[6] = {kHeaderSize, kClassesSize, kMapSize, kFreeSpaceSize, kTemplateSize, kAuxSize};
      // Records with other ids are read, because they belong to the CRC, but are not kept.
      if (id < 6)
      {
        m_words[kAddress[id]] = address;
        m_words[kSize[id]] = size;
        m_locators[id].number = id;
        m_locators[id].address = address;
        m_locators[id].size = size;
      }
    }
    // The mask depends on the number of records, so 4 records take kXor[1]. Folding it into the
    // running sum before the stored CRC is read lets the usual test for 0 work here as well. For
    // other counts no mask is applied.
    static const uint16_t kXor[4] = {0xA598, 0x8101, 0x3CC4, 0x8461};
    if (n >= 3 && n <= 6)
      seedCrc(uint16_t(sectionCrc() ^ kXor[n - 3]));
    const QeString skip = qedbFormatMessage(db, 727);
    // Missing addresses are only reported at this point; the readers of these sections try their
    // other sources later.
    if (!m_words[kHeaderAddr])
      report(qedbFormatMessage(db, 722), QeString(), skip);
    if (!m_words[kClassesAddr])
      report(qedbFormatMessage(db, 723), QeString(), skip);
    if (!m_words[kMapAddr])
      report(qedbFormatMessage(db, 724), QeString(), skip);
    readRawUInt16();
    checkSectionCrc(this, qedbFormatMessage(db, 738));
  }
  catch (const QeError&)
  {
    report(qedbFormatMessage(db, 725), QeString(), qedbFormatMessage(db, 727));
  }
}

// Leaves in after the position behind the section, where the second header is tried first, or 0
// when the section is absent or breaks off. With 4 pairs the section takes 16 + 4 + 1 + 32 = 53
// bytes. A length that differs from the locator's is reported, yet the position actually reached
// is still handed on.
void QeDwgRecover::readObjFreeSpace(uint64_t& after)
{
  after = 0;
  if (!m_words[kFreeSpaceAddr])
    return;
  QeDbDatabase* db = database();
  const QeString name = qedbFormatMessage(db, 746);
  try
  {
    if (!seekToSection(this, m_words[kFreeSpaceAddr], name))
      return;
    for (int i = 0; i < 4; ++i)
      readRawUInt32();
    m_words[kDataStart] = readRawUInt32();
    const uint8_t n = readRawByte();
    for (int i = 0; i < n; ++i)
    {
      readRawUInt32();
      readRawUInt32();
    }
    after = stream()->tell();
    if (after != uint64_t(m_words[kFreeSpaceAddr]) + m_words[kFreeSpaceSize])
      report(qedbFormatMessage(db, 745), QeString(), qedbFormatMessage(db, 727));
  }
  catch (const QeError&)
  {
    report(name, QeString(), qedbFormatMessage(db, 727));
  }
}

// Tries up to three places: behind the free space section as read, behind it as the locator gives
// it, and wherever the sentinel is found. The next place is tried only when the one before threw
// or had no address. Failing everywhere is no obstacle, since m_second only offers spare
// addresses.
void QeDwgRecover::readSecondHeader(uint64_t after)
{
  QeDbDatabase* db = database();
  const QeString skip = qedbFormatMessage(db, 727);
  if (after)
  {
    try
    {
      readSecondHeaderAt(after);
      return;
    }
    catch (const QeError&)
    {
      report(qedbFormatMessage(db, 750), QeString(), skip);
    }
  }
  // For a section at 1000 of size 53 this is 1053. When it equals the place just tried, a second
  // attempt would fail the same way and is left out.
  const uint32_t end = m_words[kFreeSpaceAddr] + m_words[kFreeSpaceSize];
  if (end && end != after)
  {
    try
    {
      readSecondHeaderAt(end);
      return;
    }
    catch (const QeError&)
    {
      report(qedbFormatMessage(db, 751), QeString(), skip);
    }
  }
  try
  {
    const uint32_t found = findSentinel(this, kSentinels[kSecondHeaderStart], 16);
    if (found)
      readSecondHeaderAt(found);
  }
  catch (const QeError& error)
  {
    // This code comes from findSentinel when the stream has no content, and nothing can be
    // recovered then, so it must pass instead of being reported as a lost second header.
    if (error.code() == eQeDwgRecoveryFailed)
      throw;
    report(qedbFormatMessage(db, 752), QeString(), skip);
  }
}

// Collects the locators in a local array and copies them to m_second only after the list has been
// read through, so a header that breaks off leaves the earlier values alone. It throws when the
// place cannot be read and returns without effect when the size or the address stored there does
// not fit.
void QeDwgRecover::readSecondHeaderAt(uint64_t address)
{
  QeDbDatabase* db = database();
  QeStreamBuf* s = stream();
  if (!seekToSection(this, address, qedbFormatMessage(db, 752)))
    throw QeError(eQeDwgInvalidInput);
  const uint64_t start = s->tell();
  uint8_t marker[16];
  readRawBytes(marker, sizeof(marker));
  seedCrc(kObjectCrcSeed);
  const uint32_t size = readRawUInt32();
  // From AC1013 maintenance 6 on, eight more bytes follow the CRC and are counted in the size.
  // Without its own 4 bytes, the CRC's 2 and these 8, a size of 150 leaves a body of 136 bytes.
  const int skipped = (m_version >= QeDbVersion::kAC1014 || (m_version == QeDbVersion::kAC1013 && m_maintenance >= 6)) ? 8 : 0;
  const int64_t body = int64_t(size) - 6 - skipped;
  if (body < 0 || uint64_t(body) >= s->bytesLeft())
    return;
  readSectionBytes(body);
  readRawUInt16();
  checkSectionCrc(this, qedbFormatMessage(db, 741));

  QeDwgBitStream bits;
  bits.attachBytes(m_sectionBuffer.data(), m_sectionBuffer.size());
  // The record holds its own file address. A marker that stands somewhere else, such as in a
  // copied piece of data, does not match and is ignored.
  if (uint64_t(uint32_t(bits.rdBL())) != start)
    return;
  // These fields are read only to bring the bit position to the record count.
  for (int i = 0; i < 13; ++i)
    bits.rdRC();
  bits.rdBS();
  bits.rdRS();
  const uint32_t n = uint32_t(bits.rdBL());
  if (n > kMaxRecords)
    throw QeError(eQeDwgInvalidInput);
  uint32_t words[kLocatorWords] = {};
  static const LocatorWord kAddress[6] = {kHeaderAddr, kClassesAddr, kMapAddr, kFreeSpaceAddr, kTemplateAddr, kAuxAddr};
  static const LocatorWord kSize[6] = {kHeaderSize, kClassesSize, kMapSize, kFreeSpaceSize, kTemplateSize, kAuxSize};
  for (uint32_t i = 0; i < n; ++i)
  {
    const uint8_t id = bits.rdRC();
    const uint32_t addr = uint32_t(bits.rdBL());
    const uint32_t sz = uint32_t(bits.rdBL());
    if (id < 6)
    {
      words[kAddress[id]] = addr;
      words[kSize[id]] = sz;
    }
  }
  // The handle records are stepped through without being kept; running off the end of the data
  // here still counts as a broken header, because the copy to m_second comes afterwards.
  const int handles = uint16_t(bits.rdBS());
  for (int i = 0; i < handles; ++i)
  {
    const uint8_t count = bits.rdRC();
    bits.rdRC();
    for (int k = 0; k < count; ++k)
      bits.rdRC();
  }
  std::memcpy(m_second, words, sizeof(words));
  for (int i = 0; i < skipped; ++i)
    readRawByte();
  readRawBytes(marker, sizeof(marker));
}

// Takes the first candidate the stream can be moved to; whether the section is really there shows
// only when the caller reads it. All three sources point at the start marker, so the caller reads
// its 16 bytes in every case. The sentinel search comes last because it may have to read the whole
// file. When no place is left the exception ends the caller's section.
void QeDwgRecover::seekToLostSection(LocatorWord word, Sentinel start, const QeString& name)
{
  // The file header's address, the second header's, then the sentinel.
  for (int candidate = 0; candidate < 3; ++candidate)
  {
    uint64_t address = candidate == 0 ? m_words[word] : candidate == 1 ? m_second[word] : 0;
    if (candidate == 2)
      address = findSentinel(this, kSentinels[start], 16);
    if (address && seekToSection(this, address, name))
      return;
  }
  QeDbDatabase* db = database();
  report(qedbFormatMessage(db, 784, name.c_str()), QeString(), qedbFormatMessage(db, 730));
  throw QeError(eQeDwgRecoveryFailed);
}

namespace
{
// As the ordinary read does: an unregistered class is described, so its
// objects load as proxies that know their class.
QeRxClassPtr fileClassOf(const QeString& className, const QeString& dxfName, const QeString& appName, int proxyFlags,
                         bool entity)
{
  QeRxClassPtr cls = qedbClassByName(className);
  if (cls.isNull())
    cls = QeProxyClass::create(className, dxfName, appName, proxyFlags, entity, 0, 0);
  return cls;
}
} // namespace

// Registers the classes under the numbers the file gives them, which the object map needs to tell
// the class of a record. The description of each class is read into variables outside the try
// block, so that the handler can still save the one at which the section broke.
void QeDwgRecover::readClasses()
{
  QeDbDatabase* db = database();
  const QeString name = qedbFormatMessage(db, 742);
  QeString appName, className, dxfName;
  int proxyFlags = 0;
  try
  {
    seekToLostSection(kClassesAddr, kClassesStart, name);
    uint8_t marker[16];
    readRawBytes(marker, sizeof(marker));
    const uint32_t size = readRawUInt32();
    if (size)
    {
      readSectionBytes(int64_t(size));
      QeStaticRxObject<QeDwgFileStream> fileStream;
      fileStream.attachBytes(m_sectionBuffer.data(), m_sectionBuffer.size(), this);
      // Positions count bits: a section of 100 bytes ends the loop at bit 792. An entry that
      // finishes inside the last byte is the last one, and the bits after it are not taken for
      // another class.
      const int64_t end = int64_t(size) * 8 - 8;
      while (fileStream.tell() < end)
      {
        const int number = int(uint16_t(fileStream.rdInt16()));
        proxyFlags = int(uint16_t(fileStream.rdInt16()));
        appName = fileStream.rdString();
        className = fileStream.rdString();
        dxfName = fileStream.rdString();
        fileStream.rdBool();
        const int itemClassId = int(uint16_t(fileStream.rdInt16()));
        // The item class id tells whether unknown objects of this class become entity or object
        // proxies, so it has to be read before the class is described.
        registerFileClass(fileClassOf(className, dxfName, appName, proxyFlags, itemClassId == kQeProxyEntityTypeId).get(),
                          number);
        // ensureClassListed looks at these names as well, so that it does not report a class the
        // file did name.
        m_fileClassNames.push_back(className);
        // Cleared after each class that was registered. If the next read throws at once, the
        // handler finds empty names and does not list the same class twice.
        appName = className = dxfName = QeString();
      }
    }
  }
  catch (const QeError&)
  {
    report(qedbFormatMessage(db, 761), QeString(), qedbFormatMessage(db, 727));
    // The class the section broke in is kept when its names were read:
    // listed under no number, its DXF name the class name's without the
    // application's prefix when that was not read.
    if (!appName.isEmpty() && !className.isEmpty())
    {
      // AcDbLayout gives Layout: the first four characters are dropped.
      if (dxfName.isEmpty())
        dxfName = className.mid(4);
      if (QeRxClassPtr cls = fileClassOf(className, dxfName, appName, proxyFlags, false); db && !cls.isNull())
        db->addClassToClassDictionary(cls.get(), true);
      m_fileClassNames.push_back(className);
    }
    // recoverNamedObjects may have to create objects of these classes for the newer releases, and
    // the broken section may have held their entries.
    if (m_version > QeDbVersion::kAC1014)
    {
      ensureClassListed(classNamed(u"AcDbDictionaryWithDefault"));
      ensureClassListed(classNamed(u"AcDbPlaceHolder"));
      ensureClassListed(classNamed(u"AcDbLayout"));
    }
  }
}

// Fills the database's header from the section, with handles read inline and not from a stream of
// their own. A CRC mismatch is reported and the data is parsed all the same. When the section
// cannot be found or parsed the run goes on, and the root objects are later found through the
// object map or made anew.
void QeDwgRecover::readHeaderSection()
{
  QeDbDatabase* db = database();
  const QeString name = qedbFormatMessage(db, 740);
  try
  {
    seekToLostSection(kHeaderAddr, kHeaderStart, name);
    uint8_t marker[16];
    readRawBytes(marker, sizeof(marker));
    seedCrc(kObjectCrcSeed);
    const uint32_t size = readRawUInt32();
    readSectionBytes(int64_t(size));
    readRawUInt16();
    checkSectionCrc(this, name);
    QeStaticRxObject<QeDwgFileSplitStream> splitStream;
    splitStream.setSeparateHandles(false);
    parseHeaderData(splitStream, m_sectionBuffer.data(), m_sectionBuffer.size());
    // Compares the seed in the header with the one the handle tree has by now. A stored 2A0
    // against 2B5 in the tree is reported, while 2C0 is not. The difference is only said here;
    // nothing is changed.
    const QeDbHandle seed = db->storedHandseed();
    const QeDbHandle next = db->handleTree() ? db->handleTree()->handseed() : QeDbHandle();
    if (next.value() > seed.value())
      report(qedbFormatMessage(db, 743, seed.toString().c_str(), next.toString().c_str()), QeString(), QeString());
  }
  catch (const QeError&)
  {
    report(qedbFormatMessage(db, 737), QeString(), qedbFormatMessage(db, 727));
  }
}

void QeDwgRecover::readTemplate()
{
  if (!m_words[kTemplateAddr] || !m_words[kTemplateSize])
    return;
  QeDbDatabase* db = database();
  const QeString name = qedbFormatMessage(db, 747);
  try
  {
    if (!seekToSection(this, m_words[kTemplateAddr], name))
      return;
    // The length of a text that is skipped. It is checked against the bytes left before the seek,
    // so that a damaged length ends this section only.
    const uint16_t n = readRawUInt16();
    if (n > stream()->bytesLeft())
      throw QeError(eQeDwgInvalidInput);
    stream()->seek(int64_t(n), 1);
    // As the ordinary reader: only the metric setting changes the default.
    if (readRawUInt16() == 1)
      db->headerUnits().measurement = 1;
  }
  catch (const QeError&)
  {
    report(name, QeString(), qedbFormatMessage(db, 727));
  }
}

void QeDwgRecover::readPreviewImage()
{
  QeDbDatabase* db = database();
  if (!db)
    return;
  // The drawing keeps the preview of its file, as after an ordinary load.
  QeDbThumbnailBuffer& preview = qedbFileRecords(db).preview;
  try
  {
    readPreview(&preview, kSentinels[kPreviewStart], kSentinels[kPreviewEnd]);
  }
  catch (const QeError&)
  {
    // Only the picture is lost: the objects are read all the same.
    preview.clear();
    report(qedbFormatMessage(db, 748), QeString(), qedbFormatMessage(db, 727));
  }
}

// Answers from the preview kept by readPreviewImage and does not go to the file again. Without a
// database the buffer is emptied, so no old picture stays in it.
void QeDwgRecover::loadThumbnail(QeDbThumbnailBuffer* buffer)
{
  if (!buffer)
    return;
  QeDbDatabase* db = database();
  *buffer = db ? qedbFileRecords(db).preview : QeDbThumbnailBuffer();
}

void QeDwgRecover::readAuxiliary()
{
  if (!m_words[kAuxAddr])
    return;
  QeDbDatabase* db = database();
  const QeString name = qedbFormatMessage(db, 749);
  try
  {
    if (!seekToSection(this, m_words[kAuxAddr], name))
      return;
    // 3 RC, 2 RS, 4 RL, 10 RS, 5 RL, two dates, 44 bytes: read to find out
    // whether it is whole; nothing of it is kept.
    const uint64_t length = 3 + 4 + 16 + 20 + 20 + 16 + 44;
    if (stream()->bytesLeft() < length)
      throw QeError(eQeDwgEndOfFile);
  }
  catch (const QeError&)
  {
    report(name, QeString(), qedbFormatMessage(db, 727));
  }
}

// ---------------------------------------------------------------------------
// Object map

void QeDwgRecover::addMapEntry(const QeDbObjectId& id, uint64_t offset, QeRxClass* cls, bool error)
{
  MapEntry entry;
  entry.stub = id;
  entry.offset = offset;
  entry.cls = cls;
  entry.error = error;
  m_objectMap.push_back(entry);
  if (error)
    return;
  QeDbStub* stub = id.stub();
  // A recover reads its objects by their entry in its map.
  stub->setFileOffset(int64_t(m_objectMap.size() - 1));
  stub->setFlags(QeDbStubFlags::kNotLoaded);
}

// Undoes the tie made by addMapEntry, so that opening the id no longer tries to read a record. A
// stub whose object was read already has lost the flag and is left as it is.
void QeDwgRecover::releaseResolver(const QeDbObjectId& id)
{
  QeDbStub* stub = id.stub();
  if (!stub || !stub->hasFlag(QeDbStubFlags::kNotLoaded))
    return;
  stub->setObject(nullptr);
  stub->clearFlags(QeDbStubFlags::kNotLoaded);
}

// Reads the map from the file header's address or else from the second header's. Any contradiction
// in it throws and leads to a rebuild from the records, since a map that is wrong in one place may
// give wrong offsets everywhere behind it. Both ways end in classifyMapEntries. When the rebuild
// fails as well its exception leaves this method and ends the load.
void QeDwgRecover::readObjectMap()
{
  QeDbDatabase* db = database();
  QeStreamBuf* s = stream();
  const QeString name = qedbFormatMessage(db, 739);
  try
  {
    uint64_t address = 0;
    if (m_words[kMapAddr] && seekToSection(this, m_words[kMapAddr], name))
    {
      address = m_words[kMapAddr];
      m_mapEnd = uint64_t(uint32_t(m_words[kMapAddr] + m_words[kMapSize]));
    }
    else if (m_second[kMapAddr] && seekToSection(this, m_second[kMapAddr], name))
    {
      // Read where the second header says: its own size gives the end, or
      // the file's end when it has none.
      address = m_second[kMapAddr];
      m_mapEnd = m_second[kMapSize] ? uint64_t(m_second[kMapAddr]) + m_second[kMapSize] : s->length();
    }
    if (!address)
    {
      report(qedbFormatMessage(db, 784, name.c_str()), QeString(), qedbFormatMessage(db, 730));
      throw QeError(eQeDwgRecoveryFailed);
    }
    beginMeterTask(823, (m_mapEnd > address ? m_mapEnd - address : 0) / kMeterBytes + 1);
    uint64_t meterBytes = 0;
    for (;;)
    {
      seedCrc(kObjectCrcSeed);
      const uint8_t hi = readRawByte();
      const uint8_t lo = readRawByte();
      // Map sections keep their size high byte first, unlike the other numbers read here: 07 F0 is
      // 2032. The size counts its own two bytes, so less than 2 is impossible and 2 is an empty
      // section.
      const uint32_t m = uint32_t(hi) << 8 | lo;
      if (m < 2 || m > s->bytesLeft())
        throw QeError(eQeDwgInvalidInput);
      meterBytes += m;
      // Both values start at 0 in each section and add up over its pairs. The pairs 5, 100 and 1,
      // 40 stand for handle 5 at offset 100 and handle 6 at offset 140.
      uint64_t handle = 0;
      int64_t offset = 0;
      int64_t offsetSum = 0;
      const uint64_t sectionEnd = s->tell() + (m - 2);
      while (s->tell() < sectionEnd)
      {
        uint64_t delta = 0;
        int32_t offsetDelta = 0;
        readModularChar(delta);
        readModularCharSigned(offsetDelta);
        handle += delta;
        offset += offsetDelta;
        offsetSum += offsetDelta;
        // A handle may come only once. One that is known already, or a difference of 0 that
        // repeats the last one, shows that the map is damaged.
        QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handle), false);
        if (!id.isNull() || handle == 0)
          throw QeError(eQeDwgInvalidInput);
        id = db->objectIdOfHandle(QeDbHandle(handle), true);
        addMapEntry(id, uint64_t(offset), nullptr, false);
      }
      if (s->tell() != sectionEnd)
        throw QeError(eQeDwgInvalidInput);
      // Has to be taken before the stored bytes are read, as these would enter the sum. They are
      // stored high byte first, so the test for 0 used for other sections does not fit and the
      // values are compared.
      const uint16_t computed = sectionCrc();
      const uint8_t crcHi = readRawByte();
      const uint8_t crcLo = readRawByte();
      if (computed != uint16_t(crcHi << 8 | crcLo))
      {
        report(qedbFormatMessage(db, 726, name.c_str()), QeString(), QeString());
        throw QeError(eQeDwgInvalidInput);
      }
      while (meterBytes >= kMeterBytes)
      {
        meterBytes -= kMeterBytes;
        meterStep();
      }
      // An empty section leaves the sum at 0 and closes the map; reaching the end given by the
      // locator does so too.
      if (offsetSum == 0 || s->tell() >= m_mapEnd)
        break;
    }
    endMeterTask();
  }
  catch (const QeError&)
  {
    endMeterTask();
    report(qedbFormatMessage(db, 755), QeString(), qedbFormatMessage(db, 754));
    rebuildObjectMap();
  }
  classifyMapEntries();
}

// Sizes below 0x8000 take one word, larger ones two words of 15 bits each with the low part first.
// The words 0x8005 and 0x0001 give 5 + 32768 = 32773.
uint64_t QeDwgRecover::readRecordSize()
{
  const uint16_t first = readRawUInt16();
  if (!(first & 0x8000))
    return first;
  const uint16_t second = readRawUInt16();
  return uint64_t(first & 0x7FFF) | uint64_t(second & 0x7FFF) << 15;
}

// Builds the map by walking from record to record: a size, the data, two bytes of CRC, then the
// next record. Records that cannot be parsed are stepped over and zeroed stretches are searched
// for the next record that checks. Setting m_mapRebuilt also changes how unknown handles are
// treated while the objects are read.
void QeDwgRecover::rebuildObjectMap()
{
  QeDbDatabase* db = database();
  QeStreamBuf* s = stream();
  m_mapRebuilt = true;
  info(qedbFormatMessage(db, 733));
  uint64_t start = 0;
  // The entries read before the map failed still tell where objects begin: offsets 900, 400 and
  // 650 start the walk at 400. Offsets of 0 say nothing and are passed over.
  if (!m_objectMap.empty())
  {
    start = m_objectMap.front().offset;
    for (const MapEntry& entry : m_objectMap)
      if (entry.offset && entry.offset < start)
        start = entry.offset;
  }
  if (start == 0)
  {
    // No offset is usable, so the map's address is not believed either. With 0 here the walk runs
    // to the end of the file, and the later checks against the map's address are switched off.
    m_words[kMapAddr] = 0;
    const uint32_t found = findSentinel(this, kSentinels[kClassesEnd], 16);
    if (!found)
      throw QeError(eQeDwgRecoveryFailed);
    start = uint64_t(found) + 0x210;
  }
  const uint64_t length = s->length();
  const uint64_t end = (m_words[kMapAddr] && m_words[kMapAddr] < length) ? m_words[kMapAddr] : length;
  // The stubs must lose their flag before the walk starts, because the walk uses that same flag to
  // notice a handle it has met before. Left set, each object of the failed map would be listed as
  // a duplicate.
  for (const MapEntry& entry : m_objectMap)
    releaseResolver(entry.stub);
  m_objectMap.clear();

  uint64_t budget = kScanBudget;
  uint64_t position = start;
  const QeString skip = qedbFormatMessage(db, 727);
  try
  {
    beginMeterTask(822, (end > start ? end - start : 0) / kMeterBytes + 1);
    uint64_t meterBytes = 0;
    while (position < end)
    {
      s->seek(int64_t(position), 0);
      seedCrc(kObjectCrcSeed);
      uint64_t m = readRecordSize();
      const uint64_t left = s->bytesLeft();
      if (m > left)
      {
        // Keeps two bytes for the CRC: a size of 500 with 300 bytes left is cut to 298.
        const uint64_t clamped = left >= 2 ? left - 2 : 0;
        report(qedbFormatMessage(db, 765, unsigned(uint32_t(position)), static_cast<unsigned long long>(m)), QeString(),
               qedbFormatMessage(db, 753));
        m = clamped;
      }
      if (m == 0)
      {
        report(qedbFormatMessage(db, 765, unsigned(uint32_t(position)), 0ULL), QeString(), skip);
        // Zeroed bytes need not end the walk: the next place where a whole
        // record checks is taken up again.
        position = nextCheckedRecord(position + 1, end, budget);
        continue;
      }
      m_sectionBuffer.resize(size_t(m));
      s->readBytes(m_sectionBuffer.data(), m);
      uint8_t crc[2];
      s->readBytes(crc, 2);
      // Taken before the record is parsed, so that the walk moves on even if the parsing throws.
      const uint64_t next = s->tell();
      meterBytes += m + 2;
      while (meterBytes >= kMeterBytes)
      {
        meterBytes -= kMeterBytes;
        meterStep();
      }
      QeDbObjectId id;
      try
      {
        QeStaticRxObject<QeObjectDwgRecoverStream> objectStream;
        objectStream.attachBytes(m_sectionBuffer.data(), m_sectionBuffer.size(), this);
        // The class is noted now, which spares classifyMapEntries another read of this record.
        QeRxClass* cls = classForObjectType(objectStream.rdObjectType());
        if (m_version > QeDbVersion::kAC1014)
          objectStream.bits().rdRL();
        const uint64_t handle = objectStream.bits().rdDbHandle();
        if (handle == 0)
          throw QeError(eQeDwgInvalidInput);
        id = db->objectIdOfHandle(QeDbHandle(handle), true);
        // The first record with a handle wins. A later one with the same handle is listed as an
        // error and never read.
        const bool seen = id.stub()->hasFlag(QeDbStubFlags::kNotLoaded);
        addMapEntry(id, position, cls, seen);
      }
      catch (const QeError&)
      {
        // The record is passed over, the walk goes on.
      }
      position = next;
    }
    endMeterTask();
  }
  catch (const QeError&)
  {
    endMeterTask();
    // What was found up to the failure is used; only a walk without any entry ends the load.
    if (m_objectMap.empty())
      throw;
  }
}

// Tries each byte position for a size followed by data whose CRC comes out right. Each trial costs
// as many bytes as the supposed record has, and once the budget cannot pay for one the answer is
// end, which finishes the walk. The budget is the caller's variable and is shared by all gaps of
// one rebuild.
uint64_t QeDwgRecover::nextCheckedRecord(uint64_t from, uint64_t end, uint64_t& budget)
{
  // Called for its side effect of loading the file copy; the position it finds is not used.
  if (m_fileCache.empty())
    findSentinel(this, kSentinels[kClassesEnd], 16);
  const uint64_t length = m_fileCache.size();
  // Four bytes must be left at each position, because a long size reads its second word at offset
  // 2.
  for (uint64_t p = from; p + 4 <= end && p + 4 <= length; ++p)
  {
    const uint8_t* at = m_fileCache.data() + p;
    uint64_t m = le16(at);
    uint64_t sizeBytes = 2;
    if (m & 0x8000)
    {
      m = (m & 0x7FFF) | uint64_t(le16(at + 2) & 0x7FFF) << 15;
      sizeBytes = 4;
    }
    if (m < 3 || p + sizeBytes + m + 2 > length)
      continue;
    const uint64_t cost = sizeBytes + m + 2;
    if (cost > budget)
      return end;
    budget -= cost;
    if (qeDwgCrc16(kObjectCrcSeed, at, size_t(cost)) == 0)
      return p;
  }
  return end;
}

// Gives a class to the entries that came from a map in the file, by reading just the start of each
// record; entries of a rebuilt map have theirs already. An entry that lies outside the file or
// behind the map's address is marked as an error here and will not be read. The others are offered
// as root tables, so this must run before recoverRootTables.
void QeDwgRecover::classifyMapEntries()
{
  QeDbDatabase* db = database();
  QeStreamBuf* s = stream();
  for (size_t i = 0; i < m_objectMap.size(); ++i)
  {
    MapEntry& entry = m_objectMap[i];
    try
    {
      if (!entry.cls)
      {
        if (m_words[kMapAddr] && entry.offset >= m_words[kMapAddr])
          throw QeError(eQeDwgNeedsRecovery);
        if (entry.offset >= s->length())
          throw QeError(eQeDwgEndOfFile);
        s->seek(int64_t(entry.offset), 0);
        readRecordSize();
        // Three bytes are enough for the type, which takes at most 2 + 16 bits.
        uint8_t head[3];
        readRawBytes(head, sizeof(head));
        QeDwgBitStream bits;
        bits.attachBytes(head, sizeof(head));
        entry.cls = classForObjectType(int(uint16_t(bits.rdBS())));
      }
    }
    catch (const QeError&)
    {
      const QeString idText = auditIdText(entry.stub);
      if (m_words[kMapAddr] && entry.offset >= m_words[kMapAddr])
        report(qedbFormatMessage(db, 763, idText.c_str(), unsigned(uint32_t(entry.offset))), QeString(),
               qedbFormatMessage(db, 727));
      else
        report(qedbFormatMessage(db, 762, idText.c_str()), QeString(), qedbFormatMessage(db, 727));
      // Otherwise opening this id later would start a read at an offset already known to be bad.
      releaseResolver(entry.stub);
      entry.error = true;
    }
    if (!entry.error)
      registerRootTableCandidate(int(i));
  }
}

// Remembers the first map entry of each root table's exact class, as a replacement should the
// header name no usable table. A second table of the same class is ignored.
void QeDwgRecover::registerRootTableCandidate(int index)
{
  const MapEntry& entry = m_objectMap[size_t(index)];
  if (!derivesFrom(entry.cls, classNamed(u"AcDbSymbolTable")))
    return;
  for (int i = 0; i < 10; ++i)
  {
    if (entry.cls == classNamed(kRootTables[i].table))
    {
      if (m_slots[i].candidate < 0)
        m_slots[i].candidate = index;
      return;
    }
  }
}

// Handles from the seed upward are refused, because the seed is where new objects get theirs. For
// others a stub is made and noted, so that eraseUnresolvedReferences can deal with it if no object
// ever fills it.
QeDbObjectId QeDwgRecover::referencedId(uint64_t handle)
{
  QeDbDatabase* db = database();
  if (!db || handle == 0 || handle >= db->handseed().value())
    return QeDbObjectId();
  QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(handle), true);
  m_referencedIds.push_back(id);
  return id;
}

// ---------------------------------------------------------------------------
// One object

QeDbObjectPtr QeDwgRecover::loadObject(int64_t entryIndex)
{
  meterStep();
  if (entryIndex < 0 || uint64_t(entryIndex) >= m_objectMap.size())
    throw QeError(eQeDwgInvalidIndex);
  const int index = int(entryIndex);
  QeDbObjectPtr out;
  readObjectInHandler(m_objectMap[size_t(index)], index, out);
  if (out)
  {
    // The record check runs while the object is still open from its read;
    // the read itself is no change.
    checkRecord(out.get());
    out->impl()->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kModified | QeDbObjectFlags::kOpen |
                            QeDbObjectFlags::kOpenForWrite);
  }
  return out;
}

// Reads one record into an object bound to its stub. Every error, from a bad offset to unread data
// at the end, arrives in the handler below, which decides what is kept according to how far the
// read came. So out is set as soon as an object exists, and entry.loaded only at the very end.
void QeDwgRecover::readObjectInHandler(MapEntry& entry, int index, QeDbObjectPtr& out)
{
  QeDbDatabase* db = database();
  QeStreamBuf* s = stream();
  const QeString idText = auditIdText(entry.stub);
  QeDbStub* stub = entry.stub.stub();
  (void)index;
  try
  {
    if (m_depth >= kMaxDepth)
      throw QeError(eQeDwgNeedsRecovery);
    // Counts down on every way out of the block, including exceptions. Reading an object can open
    // others, and each of these comes back through this method.
    struct Depth
    {
      int& depth;
      explicit Depth(int& d) : depth(d) { ++depth; }
      ~Depth() { --depth; }
    } depth(m_depth);

    if (m_words[kMapAddr] && entry.offset >= m_words[kMapAddr])
    {
      report(qedbFormatMessage(db, 763, idText.c_str(), unsigned(uint32_t(entry.offset))), QeString(),
             qedbFormatMessage(db, 727));
      throw QeError(eQeDwgNeedsRecovery);
    }
    if (entry.offset >= s->length())
      throw QeError(eQeDwgEndOfFile);
    s->seek(int64_t(entry.offset), 0);
    seedCrc(kObjectCrcSeed);
    uint64_t m = readRecordSize();
    // Records lie in front of the object map, so its address limits them; after a rebuild without
    // a usable map address the end of the file does.
    const uint64_t limit = m_words[kMapAddr] ? std::min<uint64_t>(m_words[kMapAddr], s->length()) : s->length();
    const uint64_t position = s->tell();
    const uint64_t room = limit > position ? limit - position : 0;
    if (m > room)
    {
      report(qedbFormatMessage(db, 764, idText.c_str(), int(m)), QeString(), qedbFormatMessage(db, 753));
      m = room >= 2 ? room - 2 : 0;
    }
    // A buffer of its own for each call. A nested read would overwrite a shared one while the
    // outer object is still being parsed.
    std::vector<uint8_t> buffer(static_cast<size_t>(m));
    if (m)
      s->readBytes(buffer.data(), m);
    uint8_t crc[2];
    // The stored CRC has to pass through the stream before the check. A mismatch counts as a
    // finding, but the data is parsed nevertheless.
    s->readBytes(crc, 2);
    checkSectionCrc(this, qedbFormatMessage(db, 744, idText.c_str()));

    QeStaticRxObject<QeObjectDwgRecoverStream> objectStream;
    objectStream.setSeparateHandles(true);
    objectStream.setController(this);
    objectStream.attachBytes(buffer.data(), buffer.size());
    objectStream.setObjectId(entry.stub);
    const int type = objectStream.rdObjectType();
    QeRxClass* cls = classForObjectType(type);
    QeRxObjectPtr made = cls->newInstance();
    if (!made)
      throw QeError(eQeNoClassId);
    QeDbObjectPtr object;
    object = made;  // not that kind of class for anything but an object
    out = object;

    QeDwgUndoSuppression suppression(db);
    // Bound before its data is read, so that references back to this object reach it and do not
    // start the same read again.
    stub->bindObject(object.get());
    stub->clearFlags(QeDbStubFlags::kNotLoaded);
    // Newer releases allow the split into data and handles at this point; for the older ones it
    // follows in readBody, behind the graphics.
    if (m_version > QeDbVersion::kAC1014)
      objectStream.splitAtHandleStream();
    // The handle from the map is the one that counts. A different one in the record is reported
    // but not taken over.
    const uint64_t handle = objectStream.rdDbHandle();
    if (handle != stub->handle().value())
      report(qedbFormatMessage(db, 766, auditObjectText(object.get()).c_str(), auditHandleText(QeDbHandle(handle)).c_str()),
             auditHandleText(stub->handle()), auditHandleText(stub->handle()));

    // Kept for a second pass: when the object has to become a proxy, all three streams go back
    // here and the same data is read again.
    int64_t dataStart = 0, stringStart = 0, handleStart = 0;
    objectStream.tellAll(dataStart, stringStart, handleStart);
    // Reads everything behind the handle into the given object. Extended data keeps its handles in
    // the data itself, so the inline mode is on for that part only, and it is switched off on
    // failure too, as a proxy may go through the same stream again.
    auto readBody = [&](QeDbObject* target) {
      objectStream.setInlineHandles(true);
      try
      {
        qedbReadXDataDwg(target, &objectStream);
      }
      catch (...)
      {
        objectStream.setInlineHandles(false);
        throw;
      }
      objectStream.setInlineHandles(false);
      if (derivesFrom(target->classDescriptor(), QeDbEntity::desc()) && objectStream.rdBool())
      {
        const uint64_t n = uint32_t(objectStream.rdInt32Raw());
        if (n)
        {
          // The size must be smaller than the record and fit into what is left of it, or the
          // graphics would run into data that is not theirs.
          if (n >= m || n > objectStream.bits().remainingBits() / 8)
          {
            report(qedbFormatMessage(db, 785, auditObjectText(target).c_str(), int(n)), QeString(),
                   qedbFormatMessage(db, 727));
            throw QeError(eQeDwgInvalidInput);
          }
          qeDwgReadEntityGraphics(objectStream, target, n);
        }
      }
      if (m_version <= QeDbVersion::kAC1014)
        objectStream.splitAtHandleStream();
      target->readDwgFields(&objectStream);
    };
    try
    {
      readBody(object.get());
    }
    catch (QeError& error)
    {
      // Only this code asks for a proxy. The first object is dropped in favour of one made by
      // makeProxyFor, and any error in the second pass goes to the handler.
      if (error.code() != eQeMakeMeProxy)
        throw;
      object = makeProxyFor(object.get());
      out = object;
      objectStream.seekAll(dataStart, stringStart, handleStart);
      readBody(object.get());
    }

    // Root tables are restored later by recoverRootTables, when all tables of its range are there.
    if (!m_loadingTables)
    {
      try
      {
        object->restoreAfterLoad(0, m_version);
      }
      catch (const QeError&)
      {
        const QeString name = object->classDescriptor() ? object->classDescriptor()->className() : QeString();
        // A proxy that cannot be restored goes to the handler, which replaces or erases it. Any
        // other object stays, marked with an error.
        if (name == u"AcDbProxyObject" || name == u"AcDbProxyEntity")
          throw;
        // What the round-trip restore could not do is said, not dropped.
        report(qedbFormatMessage(db, 767, auditObjectText(object.get()).c_str()), QeString(),
               qedbFormatMessage(db, 756));
        entry.error = true;
      }
    }
    stub->setFlags(QeDbStubFlags::kReadFromFile);

    // Data left over means that the record was not understood in full. The object is bound and
    // flagged by now, so the handler usually keeps it and notes the error.
    if (leftUnread(objectStream))
      throw QeError_DwgObjectImproperlyRead();
    entry.loaded = true;
  }
  catch (const QeError&)
  {
    handleObjectError(entry, out);
  }
}

// Chooses what becomes of a record that failed. Without an object the stub is released. Some
// entity classes are replaced by an erased text, some object classes are erased for good, and all
// others stay with whatever was read. The error is counted once at the top, and the messages go to
// the audit information directly because report would count them again.
void QeDwgRecover::handleObjectError(MapEntry& entry, QeDbObjectPtr& out)
{
  QeDbDatabase* db = database();
  QeDbStub* stub = entry.stub.stub();
  ++m_errorCount;
  auto say = [&](const QeString& value, int defaultCode) {
    if (m_audit)
      m_audit->printError(qedbFormatMessage(db, 450), value, QeString(), qedbFormatMessage(db, defaultCode));
  };
  if (!out)
  {
    say(qedbFormatMessage(db, 762, auditIdText(entry.stub).c_str()), 727);
    releaseResolver(entry.stub);
    entry.error = true;
    return;
  }
  const QeString className = out->classDescriptor() ? out->classDescriptor()->className() : QeString();
  const QeString objectText = auditObjectText(out.get());
  if (className == u"AcDbProxyEntity" || className == u"AcDbRegion" || className == u"AcDbMline" ||
      className == u"AcDbOle2Frame")
  {
    say(qedbFormatMessage(db, 767, objectText.c_str()), 516);
    // An erased text under the damaged entity's handle says what was there.
    // The damaged entity's hand-over block would move to the text here; the
    // entity base keeps none yet, so there is nothing to move.
    QeSmartPtr<QeDbText> text = qedbCreateObject<QeDbText>();
    if (text)
    {
      QeDwgUndoSuppression suppression(db);
      text->setTextString(className);
      // Binding to the same stub keeps the handle taken, so references to the entity find the
      // erased text.
      stub->bindObject(text.get());
      stub->clearFlags(QeDbStubFlags::kNotLoaded);
      stub->setFlags(QeDbStubFlags::kReadFromFile | QeDbStubFlags::kErased);
      out = text;
    }
    entry.error = true;
    return;
  }
  if (className == u"AcDbProxyObject" || className == u"AcDbXrecord" || className == u"AcDbSpatialIndex" ||
      className == u"AcDbLayerIndex")
  {
    say(qedbFormatMessage(db, 767, objectText.c_str()), 516);
    stub->markPermanentlyErased();
    stub->setObject(nullptr);
    stub->clearFlags(QeDbStubFlags::kNotLoaded);
    entry.error = true;
    // The caller gets a null pointer, which also keeps loadObject from checking the erased object
    // as a table record.
    out = QeDbObjectPtr();
    return;
  }
  say(qedbFormatMessage(db, 767, objectText.c_str()), 756);
  // Loaded and error together make the summary count it among the objects loaded with errors.
  entry.loaded = true;
  entry.error = true;
  stub->setFlags(QeDbStubFlags::kReadFromFile);
}

// Makes sure that a symbol table record is listed in its root table and owned by it; objects of
// other classes return at once. It runs for each object read, which is how records that their
// table has lost find their way back.
void QeDwgRootRecover::checkRecord(QeDbObject* object)
{
  QeDbDatabase* db = m_recoverDb;
  QeRxClass* cls = object->classDescriptor();
  int root = -1;
  for (int i = 0; i < 10 && root < 0; ++i)
    if (cls && cls == classNamed(kRootTables[i].record))
      root = i;
  if (root < 0)
    return;
  auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object);
  const QeDbObjectId tableId = tableIdOf(root);
  QeDbObjectPtr tableObject = openId(tableId, QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!record || !table)
    return;
  const QeDbObjectId id = object->objectId();
  if (!table->has(id))
  {
    report(qedbFormatMessage(db, 768, auditObjectText(object).c_str()), QeString(), qedbFormatMessage(db, 757));
    const QeString name = record->getName();
    QeDbSymbolTableImpl* impl = qedbTableImpl(table);
    bool added = false;
    // The two space blocks go through the table's own add first. When that is refused they are
    // appended like any other record.
    if (root == 0 && (QeEqualNoCase(name.c_str(), u"*Model_Space") || QeEqualNoCase(name.c_str(), u"*Paper_Space")))
    {
      try
      {
        table->add(record);
        added = true;
      }
      catch (const QeError&)
      {
      }
    }
    if (!added && impl)
    {
      // Appended at the end without regard to its name, so the table must no longer count as
      // sorted.
      impl->appendUnsorted(id);
      impl->setSorted(false);
    }
    if (QeDbStub* stub = id.stub())
      stub->setOwnerId(tableId);
  }
  // The table's view wins over the owner read with the record, and the correction is made in the
  // stub.
  if (object->ownerId() != tableId)
  {
    ++m_errorCount;
    if (m_audit)
    {
      const QeString tableText = auditObjectText(table);
      m_audit->printErrorForObject(object, qedbFormatMessage(db, 537, auditIdText(object->ownerId()).c_str()),
                                   tableText, tableText);
    }
    if (QeDbStub* stub = id.stub())
      stub->setOwnerId(tableId);
  }
  // Compares the first 12 characters, so *Paper_Space and *Paper_Space0 both match.
  // recoverPaperSpaceLayouts goes through this list later.
  if (recoveredVersion() > QeDbVersion::kAC1014 && root == 0 && QeEqualNoCase(record->getName().left(12).c_str(), u"*Paper_Space"))
    m_paperSpaceBlocks.push_back(id);
}

// ---------------------------------------------------------------------------
// After the objects

void QeDwgRecover::loadQueuedObjects()
{
  QeDbObjectId id;
  while (takeOwnedReference(id))
  {
    if (id.isNull())
      break;
    openId(id);
  }
}

// Empties the queue without opening anything. Objects dropped here are not lost, because the loop
// over the map in loadAllObjects reads what is still missing.
void QeDwgRecover::dropQueuedObjects()
{
  QeDbObjectId id;
  while (takeOwnedReference(id))
    if (id.isNull())
      break;
}

// Goes from the entities to their blocks and not the other way, since in a damaged drawing a block
// may not list all that it owns. An entity whose owner is no block is left as it is, and a failure
// with one entity does not stop the others.
void QeDwgRecover::attachRemainingEntities()
{
  QeDbDatabase* db = database();
  for (size_t i = 0; i < m_objectMap.size(); ++i)
  {
    MapEntry& entry = m_objectMap[i];
    if (entry.loaded || entry.error || !entry.cls)
      continue;
    // Other objects stay for the end of the run, which reads everything
    // left: dropping them would lose what no owner happened to reach.
    if (!derivesFrom(entry.cls, QeDbEntity::desc()))
      continue;
    try
    {
      QeDbObjectPtr entity = openId(entry.stub);
      if (!entity)
        continue;
      const QeDbObjectId ownerId = entity->ownerId();
      // The entity is let go before its block is opened for write, and opened again for write only
      // if it has to be appended.
      entity.release();
      QeDbObjectPtr owner = openId(ownerId, QeDb::kForWrite);
      auto* block = dynamic_cast<QeDbBlockTableRecord*>(owner.get());
      if (!block)
        continue;
      // Only an entity its block does not list yet is appended.
      bool listed = false;
      for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block, true, false); !it->done(); it->step())
        if (it->objectId() == entry.stub)
        {
          listed = true;
          break;
        }
      if (!listed)
      {
        QeDbObjectPtr writable = openId(entry.stub, QeDb::kForWrite);
        if (writable)
          qedbblock::appendEntity(block, writable.get());
      }
    }
    catch (const QeError&)
    {
      report(qedbFormatMessage(db, 758), QeString(), qedbFormatMessage(db, 727));
    }
  }
  dropQueuedObjects();
}

// Gives a layout to each paper space block that has none, apart from the current paper space.
// repairLayouts has to run first, because a block counts as bound here only if its layout opens
// and the layout dictionary lists it.
void QeDwgRecover::recoverPaperSpaceLayouts()
{
  QeDbDatabase* db = database();
  const QeDbObjectId paperSpace = db->paperSpaceId();
  for (const QeDbObjectId& blockId : m_paperSpaceBlocks)
  {
    if (blockId == paperSpace)
      continue;
    QeDbObjectPtr blockObject = openId(blockId);
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get());
    if (!block)
      continue;
    const QeDbObjectId layoutId = qedbblock::layoutId(block);
    blockObject.release();
    QeDbObjectPtr dictionaryObject = db->layoutDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject.get());
    if (!dictionary)
      throw QeError_NotThatKindOfClass(dictionaryObject->classDescriptor(), QeDbDictionary::desc());
    const bool bound = dynamic_cast<QeDbLayout*>(openId(layoutId).get()) && dictionary->has(layoutId);
    if (bound)
      continue;
    // Starts with the number of layouts and counts up until the name is free: with 2 layouts and
    // the name for 2 in use, the one for 3 is tried next.
    int n = qedblayout::countLayouts(db);
    QeString name = qedbFormatMessage(db, 449, n);
    while (dictionary->has(name))
      name = qedbFormatMessage(db, 449, ++n);
    // Let go before createLayoutForBlock, so that the dictionary is not held open while the new
    // layout is made.
    dictionaryObject.release();
    qedblayout::createLayoutForBlock(db, name, blockId);
  }
}

// Opening is the test: an id that still gives no object is marked erased, so the references to it
// point at an erased object and not at one waiting to be read.
void QeDwgRecover::eraseUnresolvedReferences()
{
  for (const QeDbObjectId& id : m_referencedIds)
  {
    if (!openId(id) && id.stub())
      id.stub()->setFlags(QeDbStubFlags::kErased);
  }
  m_referencedIds.clear();
}

// ---------------------------------------------------------------------------
// Standard objects

QeDbObjectId QeDwgRootRecover::tableIdOf(int rootIndex) const
{
  return m_recoverDb->fixedId(kRootTables[rootIndex].id);
}

void QeDwgRootRecover::setTableId(int rootIndex, const QeDbObjectId& id)
{
  m_recoverDb->setFixedId(kRootTables[rootIndex].id, id);
}

// Adds a class to the drawing's class list when neither the list nor the file's class section has
// it. The report depends on a second lookup, because the list may decline a class and then nothing
// was repaired.
void QeDwgRootRecover::ensureClassListed(QeRxClass* cls)
{
  QeDbDatabase* db = m_recoverDb;
  if (!cls || !db || QeDbDatabase::isBuiltInClass(cls))
    return;
  if (db->classDictionaryLookup(cls->className()) ||
      std::find(m_fileClassNames.begin(), m_fileClassNames.end(), cls->className()) != m_fileClassNames.end())
    return;
  // Classes of the database module are never listed: only one that the
  // list takes was missing.
  db->addClassToClassDictionary(cls);
  if (db->classDictionaryLookup(cls->className()))
    report(qedbFormatMessage(db, 759, cls->className().c_str()), QeString(), qedbFormatMessage(db, 760));
}

// Puts a new, empty object of the class under the given id, so that references to the handle stay
// valid; a null id gets the next free handle. Storing the id in the database is up to the caller.
// The id comes back even if no object could be made, so callers that depend on it must open it.
QeDbObjectId QeDwgRootRecover::recreateRootObject(const QeDbObjectId& stubId, QeRxClass* cls)
{
  QeDbDatabase* db = m_recoverDb;
  QeDbObjectId id = stubId;
  if (id.isNull())
    id = db->objectIdOfHandle(db->handseed(), true);
  report(qedbFormatMessage(db, 769, cls->className().c_str()), QeString(), qedbFormatMessage(db, 515));
  QeRxObjectPtr made = CreateObjectByClassName(cls->className());
  QeDbObjectPtr object;
  object = made;
  if (object)
  {
    QeDwgUndoSuppression suppression(db);
    QeDbStub* stub = id.stub();
    stub->bindObject(object.get());
    stub->clearFlags(QeDbStubFlags::kNotLoaded);
    stub->setFlags(QeDbStubFlags::kReadFromFile);
    object->impl()->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  }
  return id;
}

// Makes sure that each table of the range exists under the id the database holds. The header's id
// is tried first, then the candidate from the map, and last a new table. On the way the ids of the
// records are collected in the slot for checkRecordClasses. The load fails if a table still cannot
// be opened after that.
void QeDwgRecover::recoverRootTables(int first, int last)
{
  QeDbDatabase* db = database();
  for (int i = first; i <= last; ++i)
  {
    QeRxClass* tableClass = classNamed(kRootTables[i].table);
    QeRxClass* recordClass = classNamed(kRootTables[i].record);
    if (!tableClass)
      continue;
    RootTableSlot& slot = m_slots[i];
    // The pointer stays valid, because the map no longer grows once the objects are being read.
    const MapEntry* candidate = slot.candidate >= 0 ? &m_objectMap[size_t(slot.candidate)] : nullptr;
    const QeDbObjectId candidateId = candidate ? candidate->stub : QeDbObjectId();
    QeDbObjectId id = tableIdOf(i);
    // Holds back restoreAfterLoad for the tables read from here on; the second loop below makes up
    // for it.
    m_loadingTables = true;
    QeDbObjectPtr table = openId(id);
    // Something of another class where the table belongs is said and left
    // aside: the table gets a handle of its own.
    if (table && table->classDescriptor() != tableClass)
    {
      report(qedbFormatMessage(db, 772, auditObjectText(table.get()).c_str()), QeString(tableClass->className()),
             QeString(tableClass->className()));
      table.release();
      id = QeDbObjectId();
      setTableId(i, id);
    }
    if (!table)
    {
      // Without an id from the header the candidate keeps its own handle. If it turns out not to
      // open as this table, a new one is made under that same handle.
      if (id.isNull())
      {
        if (candidateId.isNull())
          setTableId(i, recreateRootObject(QeDbObjectId(), tableClass));
        else
        {
          QeDbObjectPtr found = openId(candidateId);
          if (!found || found->classDescriptor() != tableClass)
          {
            found.release();
            recreateRootObject(candidateId, tableClass);
          }
          setTableId(i, candidateId);
        }
      }
      else
      {
        QeDbObjectPtr found = candidateId.isNull() || candidateId == id ? QeDbObjectPtr() : openId(candidateId);
        if (found && found->classDescriptor() == tableClass)
        {
          // The map's table moves to the handle the header names.
          found.release();
          QeDbObjectPtr moved = openId(candidateId, QeDb::kForWrite);
          QeDbStub* from = candidateId.stub();
          QeDbStub* to = id.stub();
          // Holds a reference while the table changes stubs, so that detaching it from the old one
          // cannot destroy it.
          QeSmartPtr<QeRxObject> keep(from->object());
          from->setObject(nullptr);
          from->clearFlags(QeDbStubFlags::kReadFromFile);
          to->bindObject(moved.get());
          to->clearFlags(QeDbStubFlags::kNotLoaded);
          to->setFlags(QeDbStubFlags::kReadFromFile);
          report(qedbFormatMessage(db, 769, tableClass->className().c_str()), QeString(), qedbFormatMessage(db, 515));
        }
        else
          recreateRootObject(id, tableClass);
      }
      table = openId(tableIdOf(i));
      if (!table || table->classDescriptor() != tableClass)
      {
        // Reset ahead of the exception as well, so that the flag does not outlast the tables.
        m_loadingTables = false;
        report(qedbFormatMessage(db, 770), QeString(), qedbFormatMessage(db, 730));
        throw QeError(eQeDwgRecoveryFailed);
      }
    }
    m_loadingTables = false;
    table.release();
    // If the candidate was read without an error, the queue holds what it owns, and that is its
    // list of records. Otherwise the list cannot be relied on, and each map entry of the record
    // class is taken instead.
    if (candidate && candidate->loaded && !candidate->error)
    {
      QeDbObjectId queued;
      while (takeOwnedReference(queued))
      {
        if (queued.isNull())
          break;
        slot.recordIds.push_back(queued);
      }
    }
    else
    {
      for (const MapEntry& entry : m_objectMap)
        if (entry.cls && entry.cls == recordClass)
          slot.recordIds.push_back(entry.stub);
      dropQueuedObjects();
    }
  }
  // A pass of its own, because a table may refer to others of the range. A table that cannot be
  // restored stays as it was read.
  for (int i = first; i <= last; ++i)
  {
    try
    {
      QeDbObjectPtr table = openId(tableIdOf(i), QeDb::kForWrite);
      if (table)
        table->restoreAfterLoad(0, m_version);
    }
    catch (const QeError&)
    {
    }
  }
  loadQueuedObjects();
}

// Opens each record collected for the table, which reads it if that has not happened yet. A record
// of the wrong class is replaced under its handle by a new one of the right class that takes over
// only the name. Ids that do not open as a table record are passed over.
void QeDwgRootRecover::checkRecordClasses(int rootIndex)
{
  QeDbDatabase* db = m_recoverDb;
  QeRxClass* recordClass = classNamed(kRootTables[rootIndex].record);
  for (const QeDbObjectId& id : m_slots[rootIndex].recordIds)
  {
    QeDbObjectPtr object = openId(id);
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
    if (!record || record->classDescriptor() == recordClass || !recordClass)
      continue;
    report(qedbFormatMessage(db, 772, auditObjectText(record).c_str()), QeString(recordClass->className()),
           QeString(recordClass->className()));
    QeDbObjectPtr made;
    made = recordClass->newInstance();
    auto* replacement = dynamic_cast<QeDbSymbolTableRecord*>(made.get());
    if (!replacement)
      throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbSymbolTableRecord::desc());
    replacement->setName(record->getName());
    object.release();
    QeDwgUndoSuppression suppression(db);
    // The name was copied before this point, since the old record has been let go and the stub now
    // answers with the new one.
    id.stub()->bindObject(replacement);
    id.stub()->setOwnerId(tableIdOf(rootIndex));
    replacement->impl()->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  }
}

// Brings the id kept in the database and the entry in the dictionary together. If the id opens, a
// missing or dead entry is written from it; if only the entry opens, the id is taken from there.
// If neither does, a new object is made, and id is updated through the reference.
void QeDwgRootRecover::ensureDictionaryEntry(QeDbObject* dictionaryObject, QeDbObjectId& id, const QeString& className,
                                         const QeString& entryName)
{
  QeDbDatabase* db = m_recoverDb;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(dictionaryObject);
  if (!dictionary)
    throw QeError_NotThatKindOfClass(dictionaryObject ? dictionaryObject->classDescriptor() : nullptr,
                                     QeDbDictionary::desc());
  const QeDbObjectId entryId = dictionary->getIdAt(entryName);
  if (QeDbObjectPtr object = openId(id))
  {
    if (!openId(entryId))
    {
      object.release();
      QeDbObjectPtr writable = openId(id, QeDb::kForWrite);
      if (writable)
        dictionary->putByName(entryName, writable.get());
    }
    return;
  }
  if (openId(entryId))
  {
    id = entryId;
    return;
  }
  report(qedbFormatMessage(db, 771, className.c_str(), entryName.c_str()), QeString(), qedbFormatMessage(db, 515));
  QeRxObjectPtr made = CreateObjectByClassName(className);
  QeDbObjectPtr object;
  object = made;
  if (!object)
    return;
  // The dead entry is removed first, so that the name is free for the new object.
  if (!entryId.isNull())
    dictionary->remove(entryName);
  // An existing stub is used again, the database's before the entry's, so that the object keeps a
  // handle others may refer to.
  const QeDbObjectId target = !id.isNull() ? id : entryId;
  if (!target.isNull())
  {
    QeDwgUndoSuppression suppression(db);
    target.stub()->bindObject(object.get());
    target.stub()->clearFlags(QeDbStubFlags::kNotLoaded);
  }
  id = dictionary->putByName(entryName, object.get());
}

// Sees to the root dictionary and then to the dictionaries it must hold. Only the root is required
// to exist beforehand, so it is handled first; each later call writes the id it finds or makes
// into the database.
void QeDwgRootRecover::recoverNamedObjects()
{
  QeDbDatabase* db = m_recoverDb;
  QeDbDatabaseImpl* impl = db->dbImpl();
  QeDbObjectId namedId = db->namedObjectsDictionaryId();
  QeDbObjectPtr named = openId(namedId);
  if (named && !dynamic_cast<QeDbDictionary*>(named.get()))
  {
    // Another object where the root dictionary belongs is said and left
    // aside: the dictionary gets a handle of its own.
    report(qedbFormatMessage(db, 772, auditObjectText(named.get()).c_str()), QeString(u"AcDbDictionary"),
           QeString(u"AcDbDictionary"));
    named.release();
    namedId = QeDbObjectId();
  }
  // A recreated dictionary has nothing queued; one that was read has, and its objects are loaded
  // before the entries are tested.
  if (!named)
    db->setFixedId(QeDbDatabase::kNamedObjectsDictionary,
                   recreateRootObject(namedId, classNamed(u"AcDbDictionary")));
  else
    loadQueuedObjects();
  named.release();
  QeDbObjectPtr root = openAsOrThrow<QeDbDictionary>(db->namedObjectsDictionaryId());
  QeDbDictionary* dictionary = static_cast<QeDbDictionary*>(root.get());
  ensureDictionaryEntry(dictionary, impl->m_groupDictionaryId, QeString(u"AcDbDictionary"), QeString(u"ACAD_GROUP"));
  ensureDictionaryEntry(dictionary, impl->m_mlineStyleDictionaryId, QeString(u"AcDbDictionary"),
                        QeString(u"ACAD_MLINESTYLE"));
  const bool newer = recoveredVersion() > QeDbVersion::kAC1014;
  // Required from the releases after AC1014 on. In older drawings the dictionary is repaired only
  // if the database or the root dictionary already knows of it. The two blocks for plot settings
  // and layouts follow the same rule.
  if (newer || !impl->m_plotStyleNameDictionaryId.isNull() || dictionary->has(QeString(u"ACAD_PLOTSTYLENAME")))
  {
    if (impl->m_plotStyleNameDictionaryId.isNull())
      impl->m_plotStyleNameDictionaryId = dictionary->getIdAt(QeString(u"ACAD_PLOTSTYLENAME"));
    ensureClassListed(classNamed(u"AcDbDictionaryWithDefault"));
    ensureDictionaryEntry(dictionary, impl->m_plotStyleNameDictionaryId, QeString(u"AcDbDictionaryWithDefault"),
                          QeString(u"ACAD_PLOTSTYLENAME"));
    QeDbObjectPtr plotStyles = openAsOrThrow<QeDbDictionaryWithDefault>(impl->m_plotStyleNameDictionaryId);
    auto* withDefault = static_cast<QeDbDictionaryWithDefault*>(plotStyles.get());
    const QeDbObjectId oldDefault = withDefault->defaultId();
    // The dictionary needs a default that opens. The new one is entered as Normal, and under the
    // old handle if there was one.
    if (!openId(oldDefault))
    {
      report(qedbFormatMessage(db, 774), QeString(), qedbFormatMessage(db, 515));
      ensureClassListed(classNamed(u"AcDbPlaceHolder"));
      QeRxObjectPtr made = CreateObjectByClassName(QeString(u"AcDbPlaceHolder"));
      QeDbObjectPtr holder;
      holder = made;
      if (holder)
      {
        if (!oldDefault.isNull())
          oldDefault.stub()->bindObject(holder.get());
        withDefault->setDefaultId(withDefault->putByName(QeString(u"Normal"), holder.get()));
      }
    }
  }
  if (newer || !impl->m_plotSettingsDictionaryId.isNull() || dictionary->has(QeString(u"ACAD_PLOTSETTINGS")))
    ensureDictionaryEntry(dictionary, impl->m_plotSettingsDictionaryId, QeString(u"AcDbDictionary"),
                          QeString(u"ACAD_PLOTSETTINGS"));
  if (newer || !impl->m_layoutDictionaryId.isNull() || dictionary->has(QeString(u"ACAD_LAYOUT")))
    ensureDictionaryEntry(dictionary, impl->m_layoutDictionaryId, QeString(u"AcDbDictionary"),
                          QeString(u"ACAD_LAYOUT"));
  root.release();
  loadQueuedObjects();
}

// Two linetypes, ByBlock and ByLayer, are known by id both to the database and to the table, and
// afterwards both must name the same record. The database's id is preferred, then the table's, and
// a new record is made only if neither opens. Continuous is an ordinary record and is looked up by
// name.
void QeDwgRootRecover::recoverLinetypes()
{
  QeDbDatabase* db = m_recoverDb;
  QeDbDatabaseImpl* impl = db->dbImpl();
  QeDbObjectPtr tableObject = openAsOrThrow<QeDbLinetypeTable>(db->linetypeTableId());
  QeDbLinetypeSlotTable* table = qedbLinetypeTable(tableObject.get());
  QeDbLinetypeTableImpl* slots = table ? table->linetypeTableImpl() : nullptr;
  if (!slots)
    return;
  struct Special
  {
    // References, so that an assignment in the loop changes the database and the table themselves.
    QeDbObjectId& databaseId;
    QeDbObjectId& tableId;
    int message;
    const char16_t* name;
  } specials[2] = {{impl->m_byBlockLinetypeId, slots->byBlockId, 776, u"ByBlock"},
                   {impl->m_byLayerLinetypeId, slots->byLayerId, 777, u"ByLayer"}};
  for (Special& special : specials)
  {
    if (openId(special.databaseId))
      continue;
    if (openId(special.tableId))
    {
      special.databaseId = special.tableId;
      continue;
    }
    report(qedbFormatMessage(db, special.message), QeString(), qedbFormatMessage(db, 515));
    QeSmartPtr<QeDbLinetypeTableRecord> record = qedbCreateObject<QeDbLinetypeTableRecord>();
    record->setName(QeString(special.name));
    QeDwgUndoSuppression suppression(db);
    // A stub that is there but does not open gets the new record, which keeps its handle for the
    // entities that use it.
    const QeDbObjectId target = !special.databaseId.isNull() ? special.databaseId : special.tableId;
    if (!target.isNull())
    {
      target.stub()->bindObject(record.get());
      target.stub()->setOwnerId(db->linetypeTableId());
      special.databaseId = target;
    }
    else
      special.databaseId = db->addObject(record.get(), db->linetypeTableId());
    special.tableId = special.databaseId;
  }
  if (!openId(impl->m_continuousLinetypeId))
  {
    impl->m_continuousLinetypeId = table->getIdAt(QeString(u"Continuous"));
    if (impl->m_continuousLinetypeId.isNull())
    {
      report(qedbFormatMessage(db, 778), QeString(), qedbFormatMessage(db, 515));
      QeSmartPtr<QeDbLinetypeTableRecord> record = qedbCreateObject<QeDbLinetypeTableRecord>();
      record->setName(QeString(u"Continuous"));
      if (auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(record.get()))
        linetype->setDescription(QeString(u"Solid line"));
      // Added like any other record, since the table keeps no id of its own for it here.
      impl->m_continuousLinetypeId = table->add(record.get());
    }
  }
}

// Null when the dictionary or its default is missing, which leaves the new layer without a plot
// style. A default of another class throws.
QeDbObjectId QeDwgRootRecover::normalPlotStyleId()
{
  QeDbObjectPtr dictionaryObject = openId(m_recoverDb->dbImpl()->m_plotStyleNameDictionaryId, QeDb::kForWrite);
  auto* dictionary = dynamic_cast<QeDbDictionaryWithDefault*>(dictionaryObject.get());
  if (!dictionary)
    return QeDbObjectId();
  const QeDbObjectId id = dictionary->defaultId();
  QeDbObjectPtr normal = openId(id);
  if (!normal)
    return QeDbObjectId();
  if (!dynamic_cast<QeDbPlaceHolder*>(normal.get()))
    throw QeError_NotThatKindOfClass(normal->classDescriptor(), QeDbPlaceHolder::desc());
  return id;
}

// Makes sure that the model and paper space blocks exist and that the database and the block table
// agree on the model space. The block table must be in place, and its records are checked before
// this is called.
void QeDwgRootRecover::recoverSpaces()
{
  QeDbDatabase* db = m_recoverDb;
  QeDbDatabaseImpl* impl = db->dbImpl();
  QeDbObjectPtr tableObject = openAsOrThrow<QeDbBlockTable>(db->blockTableId());
  QeDbBlockTableImpl* blocks = qedbBlockTableImpl(tableObject.get());
  if (!blocks)
    return;
  QeDwgUndoSuppression suppression(db);
  const QeString created = qedbFormatMessage(db, 515);
  // Creates a block record with the given name, under the old handle if onto has one, otherwise as
  // a new object. Both ways make the block table its owner.
  auto makeBlock = [&](const char16_t* name, const QeDbObjectId& onto) -> QeDbObjectId {
    QeRxObjectPtr made = CreateObjectByClassName(QeString(u"AcDbBlockTableRecord"));
    QeDbObjectPtr record;
    record = made;
    auto* block = dynamic_cast<QeDbSymbolTableRecord*>(record.get());
    if (!block)
      throw QeError(eQeNoClassId);
    block->setName(QeString(name));
    if (!onto.isNull())
    {
      onto.stub()->bindObject(record.get());
      onto.stub()->setOwnerId(db->blockTableId());
      return onto;
    }
    return db->addObject(record.get(), db->blockTableId());
  };
  QeDbObjectPtr paper = openId(blocks->paperSpaceId());
  if (!dynamic_cast<QeDbBlockTableRecord*>(paper.get()))
  {
    paper.release();
    report(qedbFormatMessage(db, 782), QeString(), created);
    blocks->setPaperSpaceId(makeBlock(u"*Paper_Space", blocks->paperSpaceId()));
  }
  else if (recoveredVersion() > QeDbVersion::kAC1014 && qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(paper.get())).isNull())
    report(qedbFormatMessage(db, 780), QeString(), created);
  paper.release();

  const QeDbObjectId modelId = impl->m_modelSpaceId;
  QeDbObjectPtr model = openId(modelId);
  if (!dynamic_cast<QeDbBlockTableRecord*>(model.get()))
  {
    model.release();
    report(qedbFormatMessage(db, 783), QeString(), created);
    // The database's id does not give a block. The table may know another one, which is then used;
    // only if that does not open either is a new block made, under the database's old handle when
    // there is one.
    QeDbObjectPtr own = blocks->modelSpaceId() == modelId ? QeDbObjectPtr() : openId(blocks->modelSpaceId());
    if (own)
    {
      if (!dynamic_cast<QeDbBlockTableRecord*>(own.get()))
        throw QeError_NotThatKindOfClass(own->classDescriptor(), classNamed(u"AcDbBlockTableRecord"));
      impl->m_modelSpaceId = blocks->modelSpaceId();
    }
    else
    {
      impl->m_modelSpaceId = makeBlock(u"*Model_Space", modelId);
      blocks->setModelSpaceId(impl->m_modelSpaceId);
    }
  }
  else
  {
    impl->m_modelSpaceId = modelId;
    blocks->setModelSpaceId(modelId);
    if (recoveredVersion() > QeDbVersion::kAC1014 && qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(model.get())).isNull())
      report(qedbFormatMessage(db, 781), QeString(), created);
  }
}

// Checks the records of each root table and puts back the ones a drawing cannot be without. The
// order follows the dependencies: linetypes come before the multiline style and the layers, and
// the layers before the blocks. The queue is emptied between the steps, so that what one table's
// records own has been read before the next is looked at.
void QeDwgRootRecover::recoverStandardObjects()
{
  QeDbDatabase* db = m_recoverDb;
  checkRecordClasses(7);
  loadQueuedObjects();
  {
    QeDbObjectPtr tableObject = openAsOrThrow<QeDbSymbolTable>(db->regAppTableId());
    auto* table = static_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table->has(QeString(u"ACAD")))
    {
      report(qedbFormatMessage(db, 775), QeString(), qedbFormatMessage(db, 515));
      QeRxObjectPtr made = CreateObjectByClassName(QeString(u"AcDbRegAppTableRecord"));
      QeDbObjectPtr object;
      object = made;
      auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
      if (record)
      {
        record->setName(QeString(u"ACAD"));
        QeDbSymbolTableImpl* impl = qedbTableImpl(table);
        // If the first record the table lists does not open, its stub is filled with the new one,
        // which saves its handle and its place. Otherwise the record is added normally.
        const QeDbObjectId first = impl && !impl->items().empty() ? impl->items().front() : QeDbObjectId();
        if (!first.isNull() && !openId(first))
        {
          QeDwgUndoSuppression suppression(db);
          first.stub()->bindObject(record);
          first.stub()->setOwnerId(db->regAppTableId());
        }
        else
          table->add(record);
        if (impl)
          impl->setSorted(false);
      }
    }
  }
  // Text styles, UCS, viewports, views and linetypes, by their position in kRootTables. The
  // linetypes must be through before recoverLinetypes starts.
  for (int i : {2, 5, 6, 4, 3})
  {
    checkRecordClasses(i);
    loadQueuedObjects();
  }
  // The standard multiline style is made once its linetype is there again.
  recoverLinetypes();
  {
    QeDbObjectPtr styles = openAsOrThrow<QeDbDictionary>(db->dbImpl()->m_mlineStyleDictionaryId);
    auto* dictionary = static_cast<QeDbDictionary*>(styles.get());
    // An entry whose style cannot be had is no style: it is replaced.
    if (!openId(dictionary->getIdAt(QeString(u"Standard"))))
    {
      report(qedbFormatMessage(db, 773), QeString(), qedbFormatMessage(db, 515));
      // Made with the ByLayer linetype that recoverLinetypes has just made sure of.
      QeSmartPtr<QeDbMlineStyle> style = createStandardMlineStyle(db->dbImpl()->m_byLayerLinetypeId);
      if (style)
        dictionary->putByName(QeString(u"Standard"), style.get());
    }
  }
  checkRecordClasses(1);
  loadQueuedObjects();
  {
    QeDbObjectPtr tableObject = openAsOrThrow<QeDbSymbolTable>(db->layerTableId());
    auto* table = static_cast<QeDbSymbolTable*>(tableObject.get());
    // Looks only at whether the table has an entry for layer 0, which the drawing needs. The plot
    // style comes from the dictionary repaired in recoverNamedObjects.
    if (table->getIdAt(QeString(u"0")).isNull())
    {
      report(qedbFormatMessage(db, 779), QeString(), qedbFormatMessage(db, 515));
      QeRxObjectPtr made = CreateObjectByClassName(QeString(u"AcDbLayerTableRecord"));
      QeDbObjectPtr object;
      object = made;
      if (auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get()))
      {
        record->setName(QeString(u"0"));
        table->add(record);
        if (auto* layer = dynamic_cast<QeDbLayerRecord*>(record))
        {
          const QeDbObjectId normal = normalPlotStyleId();
          if (!normal.isNull())
            layer->setPlotStyleNameId(normal);
        }
      }
    }
  }
  checkRecordClasses(0);
  recoverSpaces();
  checkRecordClasses(8);
  loadQueuedObjects();
}

// Root tables for drawings whose objects have all been read already. Tables that are missing or of
// the wrong class are made anew, and then the records that were read are sent through checkRecord
// to be listed in them again. If no table was lost nothing is walked.
void QeDwgRootRecover::recoverLostTables()
{
  QeDbDatabase* db = m_recoverDb;
  std::vector<int> lost;
  for (int i = 0; i < 10; ++i)
  {
    QeRxClass* tableClass = classNamed(kRootTables[i].table);
    if (!tableClass)
      continue;
    QeDbObjectId id = tableIdOf(i);
    // The releases that keep no viewport-entity table name none.
    if (id.isNull() && std::u16string_view(kRootTables[i].table) == u"AcDbVXTable")
      continue;
    QeDbObjectPtr table = openId(id);
    if (table && table->classDescriptor() == tableClass)
      continue;
    if (table)
    {
      report(qedbFormatMessage(db, 772, auditObjectText(table.get()).c_str()), QeString(tableClass->className()),
             QeString(tableClass->className()));
      // A new handle for the table, as the old one belongs to the object of the other class.
      id = QeDbObjectId();
    }
    table.release();
    setTableId(i, recreateRootObject(id, tableClass));
    lost.push_back(i);
  }
  if (lost.empty())
    return;
  // Ids first: a record that joins its table may add stubs.
  std::vector<QeDbObjectId> read;
  // Erased objects and stubs that were never filled are left out.
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
    if (it.current()->hasFlag(QeDbStubFlags::kReadFromFile) && !it.current()->hasFlag(QeDbStubFlags::kErasedMask))
      read.emplace_back(it.current());
  for (const QeDbObjectId& id : read)
  {
    QeDbObjectPtr object = openId(id);
    if (!object)
      continue;
    // Only records of a recreated table are checked; the tables that were found keep their lists
    // as read.
    for (int i : lost)
      if (object->classDescriptor() == classNamed(kRootTables[i].record))
        checkRecord(object.get());
  }
  // Last, when the new tables have their records.
  for (int i : lost)
  {
    try
    {
      if (QeDbObjectPtr table = openId(tableIdOf(i), QeDb::kForWrite))
        table->restoreAfterLoad(0, recoveredVersion());
    }
    catch (const QeError&)
    {
    }
  }
}

namespace
{
// The recover of a paged drawing reads every object first and has no
// object map: its roots are looked at once all is read.
class PagedRootRecover : public QeDwgRootRecover
{
public:
  // Sets the two members directly and does not go through startRecover, so neither the opening
  // message nor the switch to fixing happens. No record ids are collected for this class, so
  // checkRecordClasses has nothing to go through.
  explicit PagedRootRecover(QeDwgFileLoader& loader) : m_loader(loader)
  {
    m_audit = loader.auditInfo();
    m_recoverDb = loader.database();
  }
  void reportRecoverSummary() override {}
  void loadQueuedObjects() override
  {
    QeDbObjectId id;
    while (m_loader.takeOwnedReference(id))
    {
      if (id.isNull())
        break;
      openId(id);
    }
  }

protected:
  int recoveredVersion() const override { return m_loader.dwgVersion(nullptr); }

private:
  QeDwgFileLoader& m_loader;
};
} // namespace

// Called when the objects of a paged drawing have been read. Lost tables come first, because the
// dictionaries and standard objects are entered in them or rely on them.
void qeDwgRecoverRootObjects(QeDwgFileLoader& loader)
{
  PagedRootRecover roots(loader);
  // A paged drawing's loader counts what it finds in the audit information,
  // and its summary reads the count there: the roots' findings join it.
  struct Count
  {
    PagedRootRecover& roots;
    QeAuditInfo* info;
    // Runs on an exception too, so the findings up to then are not lost. count is declared after
    // roots and so is destroyed before it, which keeps the reference valid.
    ~Count()
    {
      if (!info || roots.errorCount() == 0)
        return;
      info->addErrorsFound(roots.errorCount());
      if (info->isFixing())
        info->addErrorsFixed(roots.errorCount());
    }
  } count{roots, loader.auditInfo()};
  roots.recoverLostTables();
  roots.recoverNamedObjects();
  roots.recoverStandardObjects();
}
