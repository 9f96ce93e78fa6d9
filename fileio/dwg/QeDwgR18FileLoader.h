#pragma once

// The loader of the paged drawings of 2004 ("AC1018") and, through its
// 2010 subclass, of 2010 and 2013: the container (file start, file header,
// page map, section map) gives the named sections, which go, in a fixed
// order, to the section readers the R13-R15 loader has. Objects are read
// later, one at a time, from "AcDb:AcDbObjects".

#include "fileio/dwg/QeDwgAppInfo.h"
#include "fileio/dwg/QeDwgAuxHeader.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgHeaderVars.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fileio/dwg/container/QeDwgR18FileContainer.h"

#include <vector>

class QeDwgR18FileLoader : public QeDwgFileLoader, public QeDwgR18FileContainer, public QeDwgHeaderExtrasHolder
{
  QE_RX_DECLARE_MEMBERS(QeDwgR18FileLoader);

public:
  QeDwgR18FileLoader();
  ~QeDwgR18FileLoader() override;

  // --- QeDbFilerController
  // Binds the database and loads the file's structure (the file stream is
  // read as it is: the sections are wrapped for CRC checks one by one).
  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void setPassword(const QeString& password) override { m_security.setPassword(password); }
  QeDbDatabase* loadHeaderOnly(QeDbHostAppServices* services) override;

  // --- QeDwgFileLoader
  void loadDrawing() override;
  std::unique_ptr<QeDwgFileSplitStream> newObjectStream() override;
  QeStreamBuf* objectStream() override { return m_objects.get(); }
  // A reader of the objects section for one loading thread (its own page
  // position and scratch buffers), checking CRCs as the section does.
  QeStreamBufPtr newThreadStream() override;
  // The 2004 form of the free-space record; the objects offset is kept.
  void loadObjFreeSpace() override;

  // --- this class
  // Reads the VBA project's bytes ("AcDb:VBAProject" after its 16-byte
  // header); size 0 reads nothing. 169 when the section is missing or empty.
  void loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes) override;
  virtual void loadAppInfo();
  virtual void loadR24ExtraSection() {}
  virtual void loadRevHistory();
  // The file strings of the file's records (8-bit here, UTF-16 from 2010).
  virtual QeString readFileString(QeStreamBuf* pStream);

  // The file start, container and security check (first step of a load).
  void readR18FileStartAndMaps();

  // The section as a stream (null when absent), present and non-empty.
  QeStreamBufPtr sectionStream(const char16_t* name) const;

  QeDwgHeaderExtras* headerExtras() override { return &m_headerExtras; }
  const QeDwgAuxHeaderValues& auxHeader() const { return m_auxHeader; }
  const QeAppInfoRecord& appInfo() const { return m_appInfo; }
  uint32_t objectsOffset() const { return m_objectsOffset; }
  QeDwgFileSecurity& security() { return m_security; }
  // Optional sections that failed to read and were skipped.
  const std::vector<QeString>& skippedSections() const { return m_skipped; }

protected:
  // Reads an optional section with `read`; a failure is reported (643 with
  // the section name) and skipped in every kind of load.
  template <class Read>
  void readOptional(const char16_t* name, const char16_t* reportedName, bool crcWrapped, Read read);
  // A required section: 169 when missing or empty (a recover reports it
  // first and raises 170).
  QeStreamBufPtr requiredSection(const char16_t* name);
  QeStreamBufPtr wrapForCrc(QeStreamBuf* pSection) const;
  bool readsDamagedPages(const QeString& sectionName) const override
  {
    return auditInfo() && sectionName == u"AcDb:AcDbObjects";
  }
  bool readsDamagedSystemPages() const override { return auditInfo() != nullptr; }
  void reportSection(const QeString& name, int defaultMessage);

  QeDwgFileSecurity m_security;
  QeStreamBufPtr m_fileStream;
  QeStreamBufPtr m_objects;
  bool m_crc = false;
  QeDwgHeaderExtras m_headerExtras;
  QeDwgAuxHeaderValues m_auxHeader;
  QeAppInfoRecord m_appInfo;
  uint32_t m_objectsOffset = 0;
  QeDbThumbnailBuffer m_thumbnail;
  std::vector<QeString> m_skipped;
};
using QeDwgR18FileLoaderPtr = QeSmartPtr<QeDwgR18FileLoader>;

void qeDwgR18LoaderInitClasses();
void qeDwgR18LoaderUninitClasses();

// Every class of the paged readers (the crypt interface and password cache,
// the writer classes, the data-storage classes, the 2004, 2007 and 2010
// loaders) and the header-variables reader of the DWG loaders. Start after
// the DWG loader base (qeDwgLoaderInitClasses); stop before it.
void qeDwgPagedInitClasses();
void qeDwgPagedUninitClasses();
