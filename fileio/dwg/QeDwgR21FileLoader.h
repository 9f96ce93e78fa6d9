#pragma once

// The loader of the 2007 drawings ("AC1021"): the R21 container (coded file
// header, page map, section map, Reed-Solomon protected pages) gives the
// named sections; texts are UTF-16, in the header, classes and objects kept
// in a string stream of their own.

#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgHeaderVars.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "fileio/dwg/container/QeDwgR21FileContainer.h"

#include <vector>

class QeDwgR21FileLoader : public QeDwgFileLoader, public QeDwgR21FileContainer, public QeDwgHeaderExtrasHolder
{
  QE_RX_DECLARE_MEMBERS(QeDwgR21FileLoader);

public:
  QeDwgR21FileLoader();
  ~QeDwgR21FileLoader() override;

  void setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter = nullptr) override;
  void setPassword(const QeString& password) override { m_security.setPassword(password); }
  QeDbDatabase* loadHeaderOnly(QeDbHostAppServices* services) override;

  QeString rdString16() override;
  QeString rdString32() override;

  void loadDrawing() override;
  void loadHeader() override;
  void loadClasses() override;
  std::unique_ptr<QeDwgFileSplitStream> newObjectStream() override;
  QeStreamBuf* objectStream() override { return m_objects.get(); }
  // A reader of the objects section for one loading thread (its own page
  // position and scratch buffers), checking CRCs as the section does.
  QeStreamBufPtr newThreadStream() override;

  void loadVbaProject(uint32_t size, std::vector<uint8_t>& bytes) override;

  void readR21FileStartAndMaps();
  QeStreamBufPtr sectionStream(const char16_t* name) const;

  QeDwgHeaderExtras* headerExtras() override { return &m_headerExtras; }
  QeDwgFileSecurity& security() { return m_security; }
  const std::vector<QeString>& skippedSections() const { return m_skipped; }

protected:
  QeStreamBufPtr requiredSection(const char16_t* name);
  QeStreamBufPtr wrapForCrc(QeStreamBuf* pSection) const;

  QeDwgFileSecurity m_security;
  QeStreamBufPtr m_fileStream;
  QeStreamBufPtr m_objects;
  bool m_crc = false;
  QeDwgHeaderExtras m_headerExtras;
  QeDbThumbnailBuffer m_thumbnail;
  std::vector<QeString> m_skipped;
};
using QeDwgR21FileLoaderPtr = QeSmartPtr<QeDwgR21FileLoader>;

void qeDwgR21LoaderInitClasses();
void qeDwgR21LoaderUninitClasses();
