#pragma once

// The container side of the R21 loader: the file start, the coded file
// header, the page map and the section map, and the named sections read
// through R21 paged streams.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgR21FileController.h"
#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include <vector>

class QeDwgR21FileContainer : public QeDwgR21FileController
{
public:
  QeDwgR21FileContainer();
  ~QeDwgR21FileContainer() override;

  // File start, file header (then the pad generator reseeded from it), page map
  // and section map of the stream, which becomes the input stream. Raises
  // eQeCrcMismatch (failed checks, damaged structure), eQeInvalidInput (invalid
  // header length or malformed compressed data) or eQeInvalidIndex (ids outside
  // the page map).
  void openContainer(QeStreamBuf* pFile) override;

  void readR21FileStart();
  void readR21PageMap();
  void readR21SectionMap();

  QeDwgR21FileSectionPtr findSection(const QeString& name) const { return m_sections.find(name); }
  QeDwgPagedStream* pagedSection(const QeString& name) const override { return m_sections.find(name).get(); }
  std::vector<QeString> sectionNames() const override { return m_sections.names(); }

protected:
  QeDwgSectionTable<QeDwgR21FileSection> m_sections;
};
