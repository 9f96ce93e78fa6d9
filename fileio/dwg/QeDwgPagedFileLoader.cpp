/*
 * Loads a paged drawing: the container opens the page and section maps, then each named section in
 * turn becomes the loader's current stream while a reader runs over it. loadDrawing settles m_crc
 * once the maps are open, because the wrapping of later sections depends on it, and keeps the
 * objects section in m_objects for reads that come afterwards. loadHeaderOnly shares the first
 * step but goes on to the header alone. A failed optional section is reported and skipped; a
 * failed read of a required one ends the load unless a recover that reads on is running.
 */
#include "fileio/dwg/QeDwgPagedFileLoader.h"
#include "database/core/QeDbLoadWarning.h"
#include "fileio/dwg/QeDwgLoadEvents.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/container/QeDwgR18FileContainer.h"
#include "fileio/dwg/datastorage/QeDsFileController.h"

//                                    aux    store  hdr crc wide   objects                                  reads on
const QeDwgPagedRelease kQeDwgR18Release{true, true, false, false, QeDwgPagedRelease::ObjectStream::kPlain, true};
// The one row whose last value is false: here an audit alone does not make readsOnInRecover()
// true, so a lost required section raises eQeDwgNeedsRecovery in a recover as well.
const QeDwgPagedRelease kQeDwgR21Release{false, false, true, true, QeDwgPagedRelease::ObjectStream::kR21, false};
const QeDwgPagedRelease kQeDwgR24Release{true, true, false, true, QeDwgPagedRelease::ObjectStream::kR24, true};

QeDwgPagedFileLoader::~QeDwgPagedFileLoader() = default;

void QeDwgPagedFileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  // Paged files check their pages themselves: no stream check around them.
  bindAndLoad(database, meter);
}

QeString QeDwgPagedFileLoader::rdString16()
{
  if (!m_release.wideTexts)
    return QeDwgFileLoader::rdString16();
  return qeDwgReadString16Wide(requireStream(stream()));
}

QeString QeDwgPagedFileLoader::rdString32()
{
  if (!m_release.wideTexts)
    return QeDwgFileLoader::rdString32();
  return qeDwgReadString32Wide(requireStream(stream()));
}

// rdString16 reads from the loader's current stream, so for 8-bit texts pStream is made current
// for one call. The earlier stream is put back on both the normal and the throwing path; otherwise
// the caller would go on reading from the wrong place.
QeString QeDwgPagedFileLoader::readFileString(QeStreamBuf* pStream)
{
  if (m_release.wideTexts)
    return qeDwgReadString16Wide(requireStream(pStream));
  QeStreamBufPtr previous(stream());
  setStream(pStream);
  try
  {
    QeString text = rdString16();
    setStream(previous.get());
    return text;
  }
  catch (...)
  {
    setStream(previous.get());
    throw;
  }
}

namespace
{
// The header and classes of the wide-text releases keep their texts in a
// string stream of their own.
template <class Read>
void readWithStringStream(Read read)
{
  // The split stream is a local that ends with this call, so `read` must finish with it before
  // returning.
  QeStaticRxObject<QeDwgR21FileSplitStream> splitStream;
  splitStream.setSeparateHandles(true);
  read(splitStream);
}
} // namespace

void QeDwgPagedFileLoader::loadHeader()
{
  if (!m_release.wideTexts)
    return QeDwgFileLoader::loadHeader();
  readWithStringStream([this](QeDwgFileSplitStream& s) { loadHeaderSection(s); });
}

void QeDwgPagedFileLoader::loadClasses()
{
  if (!m_release.wideTexts)
    return QeDwgFileLoader::loadClasses();
  readWithStringStream([this](QeDwgFileSplitStream& s) { loadClassesSection(s); });
}

std::unique_ptr<QeDwgFileSplitStream> QeDwgPagedFileLoader::newObjectStream()
{
  switch (m_release.objectStream)
  {
  case QeDwgPagedRelease::ObjectStream::kR21:
    return std::make_unique<QeStaticRxObject<QeDwgR21FileSplitStream>>();
  case QeDwgPagedRelease::ObjectStream::kR24:
    return std::make_unique<QeStaticRxObject<QeDwgR24FileSplitStream>>();
  case QeDwgPagedRelease::ObjectStream::kPlain:
    break;
  }
  return std::make_unique<QeStaticRxObject<QeDwgFileSplitStream>>();
}

// An empty section counts as absent, so callers test only for null. The stream comes back rewound
// to its start.
QeStreamBufPtr QeDwgPagedFileLoader::sectionStream(const char16_t* name) const
{
  QeDwgPagedStream* section = container().pagedSection(QeString(name));
  if (!section || section->length() == 0)
    return QeStreamBufPtr();
  section->seek(0, kQeSeekFromStart);
  return QeStreamBufPtr(section);
}

// Depends on m_crc, which must be settled before the first section is wrapped. Without checks the
// section itself is returned, not a copy.
QeStreamBufPtr QeDwgPagedFileLoader::wrapForCrc(QeStreamBuf* pSection) const
{
  if (!m_crc)
    return QeStreamBufPtr(pSection);
  QeStreamWithCrc16Ptr wrapped = newQeStreamWithCrc16(pSection);
  return QeStreamBufPtr(wrapped.get());
}

// A recover gets an audit entry and one more counted error, and `loss` plays no part; an ordinary
// load gets a host warning classed by `loss`. With no host the audit falls back to the bare
// section name, and an ordinary load reports nothing.
void QeDwgPagedFileLoader::reportSection(const QeString& name, int defaultMessage, QeDbWarningLoss loss)
{
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  const QeString value = host ? host->formatMessageArgs(643, name.c_str()) : name;
  if (recoversInPlace())
  {
    QeAuditInfo* info = auditInfo();
    info->addErrorsFound(1);
    info->printError(host ? host->formatMessageCode(450) : QeString(u".dwg file"), value, QeString(),
                     host ? host->formatMessageCode(defaultMessage) : QeString());
  }
  else if (host)
  {
    qedbLoadWarning(host, value, loss);
  }
}

bool QeDwgPagedFileLoader::checksSectionCrc()
{
  // The 2007 layout keeps its section checks in a recover too.
  return m_release.recoverReadsOn ? QeDwgFileLoader::checksSectionCrc() : checksObjectCrc();
}

QeStreamBufPtr QeDwgPagedFileLoader::requiredSection(const char16_t* name)
{
  QeStreamBufPtr section = sectionStream(name);
  if (section)
    return section;
  // Even a recover that reads on cannot do without this section: it adds the audit entry first,
  // then gives up with a code of its own.
  if (readsOnInRecover())
  {
    reportSection(QeString(name), 730); // "Failed"
    throw QeError(eQeRecoveryFailed);
  }
  throw QeError(eQeDwgNeedsRecovery);
}

// The two names differ in use: `name` finds the section and goes into m_skipped, while
// `reportedName` is what the user sees. Whatever `read` stored before it failed stays stored.
template <class Read>
void QeDwgPagedFileLoader::readOptional(const char16_t* name, const char16_t* reportedName, QeDbWarningLoss loss,
                                        Read read)
{
  QeStreamBufPtr section = sectionStream(name);
  if (!section)
    return;
  try
  {
    // The section stays the current stream afterwards, on success and on failure, so the code that
    // follows must set the stream it needs.
    setStream(section.get());
    read(section.get());
  }
  catch (const QeError&)
  {
    // An optional section never fails the drawing.
    m_skipped.push_back(QeString(name));
    reportSection(QeString(reportedName), 516, loss); // "Removed"
  }
}

template <class Read>
void QeDwgPagedFileLoader::readChecked(QeStreamBuf* section, Record locator, Read read)
{
  // Rewinds here as well because the classes section of a recover comes straight from the
  // container, without the seek in sectionStream.
  section->seek(0, kQeSeekFromStart);
  QeStreamBufPtr current = wrapForCrc(section);
  setStream(current.get());
  // Offsets count from the start of the section, not of the file, hence a start of 0 and the
  // section's own length.
  m_locators[locator] = QeDwgSectionLocator{locator, 0, section->length()};
  read();
}

void QeDwgPagedFileLoader::readFileStartAndMaps()
{
  // Held apart from the current stream, which moves from section to section, so that the load can
  // return to the file itself.
  m_fileStream = QeStreamBufPtr(stream());
  if (!m_fileStream)
    throw QeError(eQeDwgInvalidInput);
  QeDwgPagedContainer& paged = container();
  // A recover reads on through a map whose checksum failed, and says so.
  auto reportDamagedMaps = [this, &paged] {
    if (QeAuditInfo* info = auditInfo())
      for (const uint32_t type : paged.damagedSystemPages())
      {
        QeDbDatabase* db = database();
        info->addErrorsFound(1);
        info->printError(qedbFormatMessage(db, 450),
                         qedbFormatMessage(db, 726, type == kQeDwgR18PageMapType ? u"page map" : u"section map"),
                         QeString(), QeString());
      }
  };
  try
  {
    paged.openContainer(m_fileStream.get());
  }
  catch (const QeError&)
  {
    if (!readsOnInRecover())
      throw;
    // Nothing of the drawing can be found without its maps: the recover
    // says which part failed and gives up, as for a lost required section.
    reportDamagedMaps();
    reportSection(QeString(paged.partBeingOpened()), 730); // "Failed"
    throw QeError(eQeRecoveryFailed);
  }
  reportDamagedMaps();
  const QeDwgFileStart& start = paged.fileStart();
  applyPagedFileStart(start.versionNumber, start.maintenanceVersion, start.codePage, int32_t(start.previewAddress),
                      start.appVersion, start.appMaintenanceVersion);
  QeDbDatabase* db = database();
  // The flags must be set before the security section is read: readSecuritySection copies
  // m_params, flags included, into the database.
  m_security.params().flags = start.securityFlags;
  if (start.securityFlags != 0)
  {
    if (QeStreamBufPtr section = sectionStream(u"AcDb:Security"))
    {
      setStream(section.get());
      QeDbHostAppServices* host = db ? db->appServices() : nullptr;
      m_security.readSecuritySection(section.get(), host, m_fileStream->streamName(), nullptr, db);
      // The container gets the decryption hook only after readSecuritySection has returned, that
      // is, once a password has passed the check. The security section itself is therefore read
      // without it.
      paged.setSecurity(&m_security);
    }
  }
  setStream(m_fileStream.get());
}

void QeDwgPagedFileLoader::loadDrawing()
{
  readFileStartAndMaps();
  QeDbDatabase* db = database();
  // Must come before the first readRequired, which wraps its section according to this flag.
  m_crc = checksSectionCrc();
  // A database being loaded starts without a data store of its own.
  if (m_release.readsDataStore && db)
    QeDs::dropStore(db);

  if (m_release.readsAuxHeader)
    readOptional(u"AcDb:AuxHeader", u"AcDb:AuxHeader", QeDbWarningLoss::kNothingLost, [&](QeStreamBuf* s) {
      m_locators[kUnknown5] = QeDwgSectionLocator{kUnknown5, 0, s->length()};
      const QeDwgAuxHeaderValues values = qeReadAuxHeader(s, m_sectionBuffer);
      if (db)
      {
        QeDbFileRecords& records = qedbFileRecords(db);
        records.auxHeaderFirst = values.firstValue;
        records.auxHeaderSecond = values.secondValue;
      }
    });

  // A required section's read: in a recover that reads on a failure is
  // reported as removed and the load goes on; otherwise it passes on.
  auto guarded = [&](const char16_t* name, auto read) {
    try
    {
      read();
    }
    catch (const QeError&)
    {
      if (!readsOnInRecover())
        throw;
      reportSection(QeString(name), 516); // "Removed"
    }
  };
  // Only the read is guarded. Callers evaluate requiredSection() as an argument, before guarded()
  // starts, so its error for a lost section leaves loadDrawing even in a recover that reads on.
  auto readRequired = [&](const char16_t* name, QeStreamBufPtr section, Record locator, auto read) {
    guarded(name, [&] { readChecked(section.get(), locator, read); });
  };
  // The handles go first: readChecked writes the whole kObjectMap locator, and the block below
  // then replaces its address with the length of the objects section. In the other order that
  // bound would be overwritten.
  readRequired(u"AcDb:Handles", requiredSection(u"AcDb:Handles"), kObjectMap, [&] { loadObjectMap(); });
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:AcDbObjects");
    // The page locks are made here, before newThreadStream can hand out readers of this section.
    if (isMultiThreaded())
      if (auto* paged = dynamic_cast<QeDwgPagedStream*>(section.get()))
        paged->createPageLocks();
    m_objects = checksObjectCrc() ? QeStreamBufPtr(newQeStreamWithCrc16(section.get()).get()) : section;
    // Every object offset must lie inside the section.
    m_locators[kObjectMap].address = section->length();
  }
  {
    // In a recover an empty classes section is still read, a missing one is
    // reported and skipped.
    QeStreamBufPtr section;
    if (readsOnInRecover())
    {
      // Asks the container directly because sectionStream would turn an empty section into null,
      // and it would then be reported as lost.
      if (QeDwgPagedStream* found = container().pagedSection(QeString(u"AcDb:Classes")))
        section = QeStreamBufPtr(found);
      else
        reportSection(QeString(u"AcDb:Classes"), 730); // "Failed"
    }
    else
    {
      section = requiredSection(u"AcDb:Classes");
    }
    if (section)
      readRequired(u"AcDb:Classes", section, kClasses, [&] { loadClasses(); });
  }
  readRequired(u"AcDb:Header", requiredSection(u"AcDb:Header"), kHeader, [&] { loadHeader(); });
  readOptional(u"AcDb:Template", u"AcDb:Template", QeDbWarningLoss::kNothingLost, [&](QeStreamBuf* s) {
    const uint64_t length = s->length();
    m_locators[kMeasurement] = QeDwgSectionLocator{kMeasurement, 0, length};
    if (length < 2)
      return;
    // The value is in the last two bytes: a section of 4 bytes is read from offset 2. The length
    // test above keeps the unsigned subtraction from wrapping. As this runs after loadHeader, a 1
    // here replaces whatever measurement value the header left.
    s->seek(int64_t(length - 2), kQeSeekFromStart);
    // As the measurement record of older files: only 1 says metric.
    if (readRawUInt16() == 1 && db)
      db->dbImpl()->m_header.m_MEASUREMENT = 1;
  });

  // The preview is read from the file, not from a named section, so the file stream has to be
  // current again.
  setStream(m_fileStream.get());
  // A damaged preview leaves the drawing without one.
  if (db)
    readThumbnailAt(&qedbFileRecords(db).preview);

  readOptional(u"AcDb:SummaryInfo", u"AcDb:SummaryInfo", QeDbWarningLoss::kNothingLost, [&](QeStreamBuf* s) {
    // The reader takes its texts through readFileString, so the same code serves 8-bit and UTF-16
    // releases.
    if (db)
      qeLoadSummaryInfo(s, db, [this](QeStreamBuf* p) { return readFileString(p); });
  });
  // Without the data store the solids lose the data that makes them.
  if (m_release.readsDataStore)
    readOptional(u"AcDb:AcDsPrototype_1b", u"AcDb:AcDsPrototype", QeDbWarningLoss::kMayLoseObjects, [&](QeStreamBuf* s) {
      if (!db)
        return;
      QeDs::FileControllerPtr controller = QeDs::createFileController();
      controller->database = db;
      controller->stream = QeStreamBufPtr(s);
      controller->load();
    });
  // Leaves the file stream current, whichever optional section was read or failed last.
  setStream(m_fileStream.get());
}

QeDbDatabase* QeDwgPagedFileLoader::loadHeaderOnly(QeDbHostAppServices* services)
{
  return headerOnlyDatabase(services, [this, services] {
    readFileStartAndMaps();
    // m_crc otherwise keeps its initial false, so the header is read unchecked for the other
    // releases or without host services.
    if (m_release.headerOnlyChecksCrc && services)
      m_crc = services->readWithCrcCheck();
    QeStreamBufPtr section = sectionStream(u"AcDb:Header");
    if (!section)
      throw QeError(eQeDwgNeedsRecovery);
    readChecked(section.get(), kHeader, [this] { loadHeader(); });
    setStream(m_fileStream.get());
  });
}

// Takes the checksum wrapper off m_objects to reach the paged stream that can make readers, then
// wraps the new reader for itself. Returns null when the objects are not held in a paged stream,
// which includes a call before loadDrawing has set them.
QeStreamBufPtr QeDwgPagedFileLoader::newThreadStream()
{
  auto* section = dynamic_cast<QeDwgPagedStream*>(unwrapCrcStream(m_objects.get()));
  if (!section)
    return QeStreamBufPtr();
  QeStreamBufPtr reader = section->newThreadReader();
  return wrapForCrc(reader.get());
}

void QeDwgPagedFileLoader::loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes)
{
  if (size == 0)
    return;
  QeStreamBufPtr section = sectionStream(u"AcDb:VBAProject");
  if (!section)
    throw QeError(eQeDwgNeedsRecovery);
  setStream(section.get());
  // The sum is taken in 64 bits: with a size of 0xFFFFFFF8, adding 16 in 32 bits would wrap to 8
  // and pass. Testing before the resize also means a false size allocates nothing.
  if (uint64_t(size) + 16 > section->length())
    throw QeError(eQeDwgEndOfFile);
  section->seek(16, kQeSeekFromStart);
  bytes.resize(size);
  section->readBytes(bytes.data(), size);
}
