#include "fileio/dwg/QeDwgR18FileLoader.h"
#include "fileio/dwg/QeDwgLoadEvents.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/container/QeDwgPagedStreamMT.h"
#include "fileio/dwg/datastorage/QeDsFileController.h"
#include "fileio/dwg/QeDwgR21FileLoader.h"
#include "fileio/dwg/QeDwgR24FileLoader.h"
#include "kernel/QeRxClass.h"

namespace
{
QeRxObjectPtr newR18Loader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgR18FileLoader, QeDwgR18FileLoader>::createObject().get());
}
} // namespace

QE_RX_DEFINE_MEMBERS(QeDwgR18FileLoader, QeDwgFileLoader, u"QeDwgR18FileLoader", newR18Loader)

void qeDwgR18LoaderInitClasses()
{
  QeDwgR18FileLoader::rxInit();
}

void qeDwgR18LoaderUninitClasses()
{
  QeDwgR18FileLoader::rxUninit();
}

QeDwgR18FileLoader::QeDwgR18FileLoader() = default;
QeDwgR18FileLoader::~QeDwgR18FileLoader()
{
  // The container's pages may still point at the security part.
  QeDwgR18FileController::setSecurity(nullptr);
}

void QeDwgR18FileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDwgInController::setDatabase(database, meter);
  if (m_headerOnly)
    return;
  startRecoverReport();
  loadDrawing();
  qeFireDwgFileOpened(database, stream() ? stream()->streamName() : QeString());
}

QeStreamBufPtr QeDwgR18FileLoader::sectionStream(const char16_t* name) const
{
  QeDwgR18FileSectionPtr section = findSection(QeString(name));
  if (!section || section->length() == 0)
    return QeStreamBufPtr();
  section->seek(0, kQeSeekFromStart);
  return QeStreamBufPtr(section.get());
}

QeStreamBufPtr QeDwgR18FileLoader::wrapForCrc(QeStreamBuf* pSection) const
{
  if (!m_crc)
    return QeStreamBufPtr(pSection);
  QeStreamWithCrc16Ptr wrapped = newQeStreamWithCrc16(pSection);
  return QeStreamBufPtr(wrapped.get());
}

void QeDwgR18FileLoader::reportSection(const QeString& name, int defaultMessage)
{
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  const QeString value = host ? host->formatMessageArgs(643, name.c_str()) : name;
  if (QeAuditInfo* info = auditInfo())
  {
    info->addErrorsFound(1);
    info->printError(host ? host->formatMessageCode(450) : QeString(u".dwg file"), value, QeString(),
                     host ? host->formatMessageCode(defaultMessage) : QeString());
  }
  else if (host)
  {
    host->warningMessage(0, value);
  }
}

QeStreamBufPtr QeDwgR18FileLoader::requiredSection(const char16_t* name)
{
  QeStreamBufPtr section = sectionStream(name);
  if (section)
    return section;
  if (auditInfo())
  {
    reportSection(QeString(name), 730); // "Failed"
    throw QeError(QeResult(170));       // "Recovery failed"
  }
  throw QeError(eQeDwgNeedsRecovery);
}

template <class Read>
void QeDwgR18FileLoader::readOptional(const char16_t* name, const char16_t* reportedName, bool crcWrapped, Read read)
{
  QeStreamBufPtr section = sectionStream(name);
  if (!section)
    return;
  try
  {
    QeStreamBufPtr current = crcWrapped ? wrapForCrc(section.get()) : section;
    setStream(current.get());
    read(current.get());
  }
  catch (const QeError&)
  {
    // An optional section never fails the drawing.
    m_skipped.push_back(QeString(name));
    reportSection(QeString(reportedName), 516); // "Removed"
  }
}

void QeDwgR18FileLoader::readR18FileStartAndMaps()
{
  m_fileStream = QeStreamBufPtr(stream());
  if (!m_fileStream)
    throw QeError(eQeDwgInvalidInput);
  // A recover reads on through a map whose checksum failed, and says so.
  auto reportDamagedMaps = [this] {
    if (QeAuditInfo* info = auditInfo())
      for (const uint32_t type : damagedSystemPages())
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
    openContainer(m_fileStream.get());
  }
  catch (const QeError&)
  {
    if (!auditInfo())
      throw;
    // Nothing of the drawing can be found without its maps: the recover
    // says which part failed and gives up, as for a lost required section.
    reportDamagedMaps();
    reportSection(QeString(partBeingOpened()), 730); // "Failed"
    throw QeError(QeResult(170));                    // "Recovery failed"
  }
  reportDamagedMaps();
  applyPagedFileStart(m_start.versionNumber, m_start.maintenanceVersion, m_start.codePage,
                      int32_t(m_start.previewAddress), m_start.appVersion, m_start.appMaintenanceVersion);
  QeDbDatabase* db = database();
  m_security.params().flags = m_start.securityFlags;
  if (m_start.securityFlags != 0)
  {
    if (QeStreamBufPtr section = sectionStream(u"AcDb:Security"))
    {
      setStream(section.get());
      QeDbHostAppServices* host = db ? db->appServices() : nullptr;
      m_security.readSecuritySection(section.get(), host, m_fileStream->streamName());
      QeDwgR18FileController::setSecurity(&m_security);
    }
  }
  setStream(m_fileStream.get());
}

void QeDwgR18FileLoader::loadDrawing()
{
  readR18FileStartAndMaps();
  QeDbDatabase* db = database();
  m_crc = checksSectionCrc();
  // A database being loaded starts without a data store of its own.
  if (db)
    QeDs::dropStore(db);

  readOptional(u"AcDb:AuxHeader", u"AcDb:AuxHeader", false, [&](QeStreamBuf* s) {
    m_locators[kUnknown5] = QeDwgSectionLocator{kUnknown5, 0, s->length()};
    m_auxHeader = qeReadAuxHeader(s, m_sectionBuffer);
  });

  // A required section's read: in a recover a failure is reported as
  // removed and the load goes on; otherwise it passes on.
  auto guarded = [&](const char16_t* name, auto read) {
    try
    {
      read();
    }
    catch (const QeError&)
    {
      if (!auditInfo())
        throw;
      reportSection(QeString(name), 516); // "Removed"
    }
  };
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:Handles");
    guarded(u"AcDb:Handles", [&] {
      QeStreamBufPtr current = wrapForCrc(section.get());
      setStream(current.get());
      m_locators[kObjectMap] = QeDwgSectionLocator{kObjectMap, 0, section->length()};
      loadObjectMap();
    });
  }
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:AcDbObjects");
    if (isMultiThreaded())
      if (auto* paged = dynamic_cast<QeDwgR18PagedStream*>(section.get()))
        paged->createPageLocks();
    m_objects = checksObjectCrc() ? QeStreamBufPtr(newQeStreamWithCrc16(section.get()).get()) : section;
    // Every object offset must lie inside the section.
    m_locators[kObjectMap].address = section->length();
  }
  {
    // In a recover an empty classes section is still read, a missing one is
    // reported and skipped.
    QeStreamBufPtr section;
    if (auditInfo())
    {
      QeDwgR18FileSectionPtr found = findSection(QeString(u"AcDb:Classes"));
      if (found)
        section = QeStreamBufPtr(found.get());
      else
        reportSection(QeString(u"AcDb:Classes"), 730); // "Failed"
    }
    else
    {
      section = requiredSection(u"AcDb:Classes");
    }
    if (section)
      guarded(u"AcDb:Classes", [&] {
        section->seek(0, kQeSeekFromStart);
        QeStreamBufPtr current = wrapForCrc(section.get());
        setStream(current.get());
        m_locators[kClasses] = QeDwgSectionLocator{kClasses, 0, section->length()};
        loadClasses();
      });
  }
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:Header");
    guarded(u"AcDb:Header", [&] {
      QeStreamBufPtr current = wrapForCrc(section.get());
      setStream(current.get());
      m_locators[kHeader] = QeDwgSectionLocator{kHeader, 0, section->length()};
      loadHeader();
    });
  }
  readOptional(u"AcDb:Template", u"AcDb:Template", false, [&](QeStreamBuf* s) {
    const uint64_t length = s->length();
    m_locators[kMeasurement] = QeDwgSectionLocator{kMeasurement, 0, length};
    if (length < 2)
      return;
    s->seek(int64_t(length - 2), kQeSeekFromStart);
    const uint16_t measurement = readRawUInt16();
    if (db)
      db->dbImpl()->m_header.m_MEASUREMENT = measurement == 0 ? 0 : 1;
  });

  setStream(m_fileStream.get());
  try
  {
    readThumbnailAt(&m_thumbnail);
  }
  catch (const QeError&)
  {
    // A damaged preview leaves the drawing without one.
    m_thumbnail.clear();
  }

  readOptional(u"AcDb:SummaryInfo", u"AcDb:SummaryInfo", false, [&](QeStreamBuf* s) {
    if (db)
      qeLoadSummaryInfo(s, db, [this](QeStreamBuf* p) { return readFileString(p); });
  });
  readOptional(u"AcDb:AcDsPrototype_1b", u"AcDb:AcDsPrototype", false, [&](QeStreamBuf* s) {
    if (!db)
      return;
    QeDs::FileControllerPtr controller = QeDs::createFileController();
    controller->database = db;
    controller->stream = QeStreamBufPtr(s);
    controller->load();
  });
  setStream(m_fileStream.get());
}

QeDbDatabase* QeDwgR18FileLoader::loadHeaderOnly(QeDbHostAppServices* services)
{
  return headerOnlyDatabase(services, [this] {
    readR18FileStartAndMaps();
    QeStreamBufPtr section = sectionStream(u"AcDb:Header");
    if (!section)
      throw QeError(eQeDwgNeedsRecovery);
    setStream(section.get());
    m_locators[kHeader] = QeDwgSectionLocator{kHeader, 0, section->length()};
    loadHeader();
    setStream(m_fileStream.get());
  });
}

QeStreamBufPtr QeDwgR18FileLoader::newThreadStream()
{
  auto* section = dynamic_cast<QeDwgR18PagedStream*>(unwrapCrcStream(m_objects.get()));
  if (!section)
    return QeStreamBufPtr();
  QeDwgPagedStreamMTHelperPtr reader = qeDwgNewThreadStream(section);
  return wrapForCrc(reader.get());
}

std::unique_ptr<QeDwgFileSplitStream> QeDwgR18FileLoader::newObjectStream()
{
  return std::make_unique<QeStaticRxObject<QeDwgFileSplitStream>>();
}

void QeDwgR18FileLoader::loadObjFreeSpace()
{
  m_objectsOffset = qeLoadObjFreeSpace(stream());
}

void QeDwgR18FileLoader::loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes)
{
  if (size == 0)
    return;
  QeStreamBufPtr section = sectionStream(u"AcDb:VBAProject");
  if (!section)
    throw QeError(eQeDwgNeedsRecovery);
  setStream(section.get());
  if (uint64_t(size) + 16 > section->length())
    throw QeError(eQeDwgEndOfFile);
  section->seek(16, kQeSeekFromStart);
  bytes.resize(size);
  section->readBytes(bytes.data(), size);
}

QeString QeDwgR18FileLoader::readFileString(QeStreamBuf* pStream)
{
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

void QeDwgR18FileLoader::loadAppInfo()
{
  QeStreamBuf* s = stream();
  readFileString(s);
  readRawUInt32();
  for (int i = 0; i < 3; ++i)
    readFileString(s);
}

void QeDwgR18FileLoader::loadRevHistory()
{
  QeStreamBuf* s = stream();
  for (int i = 0; i < 3; ++i)
    readRawUInt32();
  if (s->atEnd())
    return;
  QeDwgR18FileSectionPtr section = findSection(QeString(u"AcDb:RevHistory"));
  if (!section)
    return;
  const uint64_t length = section->length();
  if (length <= 16)
    return;
  const uint64_t count = length - 16;
  if (count > s->bytesLeft())
    throw QeError(eQeDwgEndOfFile);
  std::vector<uint8_t> skipped(static_cast<size_t>(count));
  s->readBytes(skipped.data(), count);
}

void qeDwgPagedInitClasses()
{
  qeDwgSecurityInitClasses();
  qeDwgWriterInitClasses();
  QeDs::initClasses();
  QeDs::initFileControllerClass();
  qeDwgR18LoaderInitClasses();
  qeDwgR21LoaderInitClasses();
  qeDwgR24LoaderInitClasses();
  qeDwgInstallHeaderVariablesReader();
}

void qeDwgPagedUninitClasses()
{
  qeDwgSetHeaderVariablesReader(nullptr);
  qeDwgR24LoaderUninitClasses();
  qeDwgR21LoaderUninitClasses();
  qeDwgR18LoaderUninitClasses();
  QeDs::uninitFileControllerClass();
  QeDs::uninitClasses();
  qeDwgWriterUninitClasses();
  qeDwgSecurityUninitClasses();
}
