#pragma once

// The container side of the R18-family loaders: the file start, the file
// header, the two system pages (page map and section map) and the named
// sections. The loader derives from it beside its filer-controller base and
// reads every section through `findSection`.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgR18FileController.h"
#include "fileio/dwg/container/QeDwgR18PagedStream.h"

#include <vector>

// System page types.
constexpr uint32_t kQeDwgR18PageMapType = 0x41630E3B;
constexpr uint32_t kQeDwgR18SectionMapType = 0x4163003B;

class QeDwgR18FileContainer : public QeDwgR18FileController
{
public:
  QeDwgR18FileContainer();
  ~QeDwgR18FileContainer() override;

  // The whole container: file start, file header, page map and section map of
  // the stream, which becomes the controller's input stream. Raises
  // eQeDwgFileNeedsRecovery (damaged structure), eQeCrcMismatch (header CRC),
  // eQeInvalidIndex (ids outside the page map) or eQeInvalidInput (malformed
  // compressed data).
  void openContainer(QeStreamBuf* pFile) override;

  // The steps of openContainer.
  void readR18FileStart();
  // A stream over the decompressed system page at the file offset; valid
  // until the next system page is read.
  QeFlatMemStreamPtr readSystemPage(uint32_t expectedType, uint64_t fileOffset);
  void readPageMap();
  void readSectionMap();

  int maintenanceVersion() const { return m_start.maintenanceVersion; }

  // The section of that name; null when the file has none.
  QeDwgR18FileSectionPtr findSection(const QeString& name) const { return m_sections.find(name); }
  QeDwgPagedStream* pagedSection(const QeString& name) const override { return m_sections.find(name).get(); }
  std::vector<QeString> sectionNames() const override { return m_sections.names(); }

protected:
  QeDwgSectionTable<QeDwgR18FileSection> m_sections;
};
