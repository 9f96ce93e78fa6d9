#include "fileio/dwg/QeDwgR21FileLoader.h"
#include "fileio/dwg/QeDwgLoadEvents.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHostAppServices.h"
#include "fileio/dwg/QeDwgAuxHeader.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "fileio/dwg/container/QeDwgPagedStreamMT.h"
#include "kernel/QeRxClass.h"

namespace
{
QeRxObjectPtr newR21Loader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgR21FileLoader, QeDwgR21FileLoader>::createObject().get());
}

QeStreamBuf* requireStream(QeStreamBuf* s)
{
  if (!s)
    throw QeError(eQeDwgInvalidInput);
  return s;
}
} // namespace

QE_RX_DEFINE_MEMBERS(QeDwgR21FileLoader, QeDwgFileLoader, u"QeDwgR21FileLoader", newR21Loader)

void qeDwgR21LoaderInitClasses()
{
  QeDwgR21FileLoader::rxInit();
}

void qeDwgR21LoaderUninitClasses()
{
  QeDwgR21FileLoader::rxUninit();
}

QeDwgR21FileLoader::QeDwgR21FileLoader() = default;
QeDwgR21FileLoader::~QeDwgR21FileLoader()
{
  QeDwgR21FileController::setSecurity(nullptr);
}

void QeDwgR21FileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDwgInController::setDatabase(database, meter);
  if (m_headerOnly)
    return;
  startRecoverReport();
  loadDrawing();
  qeFireDwgFileOpened(database, stream() ? stream()->streamName() : QeString());
}

QeString QeDwgR21FileLoader::rdString16()
{
  return qeDwgReadString16Wide(requireStream(stream()));
}

QeString QeDwgR21FileLoader::rdString32()
{
  return qeDwgReadString32Wide(requireStream(stream()));
}

QeStreamBufPtr QeDwgR21FileLoader::sectionStream(const char16_t* name) const
{
  QeDwgR21FileSectionPtr section = findSection(QeString(name));
  if (!section || section->length() == 0)
    return QeStreamBufPtr();
  section->seek(0, kQeSeekFromStart);
  return QeStreamBufPtr(section.get());
}

QeStreamBufPtr QeDwgR21FileLoader::wrapForCrc(QeStreamBuf* pSection) const
{
  if (!m_crc)
    return QeStreamBufPtr(pSection);
  QeStreamWithCrc16Ptr wrapped = newQeStreamWithCrc16(pSection);
  return QeStreamBufPtr(wrapped.get());
}

QeStreamBufPtr QeDwgR21FileLoader::requiredSection(const char16_t* name)
{
  QeStreamBufPtr section = sectionStream(name);
  if (!section)
    throw QeError(eQeDwgNeedsRecovery);
  return section;
}

void QeDwgR21FileLoader::readR21FileStartAndMaps()
{
  m_fileStream = QeStreamBufPtr(stream());
  if (!m_fileStream)
    throw QeError(eQeDwgInvalidInput);
  openContainer(m_fileStream.get());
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
      QeDwgR21FileController::setSecurity(&m_security);
    }
  }
  setStream(m_fileStream.get());
}

void QeDwgR21FileLoader::loadDrawing()
{
  readR21FileStartAndMaps();
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  m_crc = checksSectionCrc();

  {
    QeStreamBufPtr section = requiredSection(u"AcDb:Handles");
    QeStreamBufPtr current = wrapForCrc(section.get());
    setStream(current.get());
    m_locators[kObjectMap] = QeDwgSectionLocator{kObjectMap, 0, section->length()};
    loadObjectMap();
  }
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:AcDbObjects");
    if (isMultiThreaded())
      if (auto* paged = dynamic_cast<QeDwgR21PagedStream*>(section.get()))
        paged->createPageLocks();
    m_objects = checksObjectCrc() ? QeStreamBufPtr(newQeStreamWithCrc16(section.get()).get()) : section;
    m_locators[kObjectMap].address = section->length();
  }
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:Classes");
    QeStreamBufPtr current = wrapForCrc(section.get());
    setStream(current.get());
    m_locators[kClasses] = QeDwgSectionLocator{kClasses, 0, section->length()};
    loadClasses();
  }
  {
    QeStreamBufPtr section = requiredSection(u"AcDb:Header");
    QeStreamBufPtr current = wrapForCrc(section.get());
    setStream(current.get());
    m_locators[kHeader] = QeDwgSectionLocator{kHeader, 0, section->length()};
    loadHeader();
  }

  // The optional sections never fail the drawing.
  auto optional = [&](const char16_t* name, auto read) {
    QeStreamBufPtr section = sectionStream(name);
    if (!section)
      return;
    try
    {
      setStream(section.get());
      read(section.get());
    }
    catch (const QeError&)
    {
      m_skipped.push_back(QeString(name));
      if (host)
        host->warningMessage(0, host->formatMessageArgs(643, name));
    }
  };
  optional(u"AcDb:Template", [&](QeStreamBuf* s) {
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
    m_thumbnail.clear();
  }
  optional(u"AcDb:SummaryInfo", [&](QeStreamBuf* s) {
    if (db)
      qeLoadSummaryInfo(s, db, [](QeStreamBuf* p) { return qeDwgReadString16Wide(p); });
  });
  setStream(m_fileStream.get());
}

void QeDwgR21FileLoader::loadHeader()
{
  QeStaticRxObject<QeDwgR21FileSplitStream> splitStream;
  splitStream.setSeparateHandles(true);
  loadHeaderSection(splitStream);
}

void QeDwgR21FileLoader::loadClasses()
{
  QeStaticRxObject<QeDwgR21FileSplitStream> splitStream;
  splitStream.setSeparateHandles(true);
  loadClassesSection(splitStream);
}

QeStreamBufPtr QeDwgR21FileLoader::newThreadStream()
{
  auto* section = dynamic_cast<QeDwgR21PagedStream*>(unwrapCrcStream(m_objects.get()));
  if (!section)
    return QeStreamBufPtr();
  QeDwgPagedStreamMTHelperPtr reader = qeDwgNewThreadStream(section);
  return wrapForCrc(reader.get());
}

std::unique_ptr<QeDwgFileSplitStream> QeDwgR21FileLoader::newObjectStream()
{
  return std::make_unique<QeStaticRxObject<QeDwgR21FileSplitStream>>();
}

QeDbDatabase* QeDwgR21FileLoader::loadHeaderOnly(QeDbHostAppServices* services)
{
  return headerOnlyDatabase(services, [this, services] {
    readR21FileStartAndMaps();
    m_crc = services->readWithCrcCheck();
    QeStreamBufPtr section = requiredSection(u"AcDb:Header");
    QeStreamBufPtr current = wrapForCrc(section.get());
    setStream(current.get());
    m_locators[kHeader] = QeDwgSectionLocator{kHeader, 0, section->length()};
    loadHeader();
    setStream(m_fileStream.get());
  });
}

void QeDwgR21FileLoader::loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes)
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
