#pragma once

// The container side of the R21 loader: the file start, the coded file
// header, the page map and the section map, and the named sections read
// through R21 paged streams.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgR21FileController.h"
#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include <map>
#include <string>
#include <vector>

class QeDwgR21FileContainer : public QeDwgR21FileController
{
public:
  QeDwgR21FileContainer();
  ~QeDwgR21FileContainer() override;

  // File start, file header (then the pad generator reseeded from it), page
  // map and section map of the stream, which becomes the input stream.
  // Raises 81 (failed checks, damaged structure), 5 (invalid header length
  // or malformed compressed data) or 28 (ids outside the page map).
  void openContainer(QeStreamBuf* pFile);

  void readR21FileStart();
  void readR21PageMap();
  void readR21SectionMap();

  const QeDwgFileStart& fileStart() const { return m_start; }
  int versionNumber() const { return m_start.versionNumber; }
  int16_t codePage() const { return m_start.codePage; }

  QeDwgR21FileSectionPtr findSection(const QeString& name) const;
  bool hasSection(const QeString& name) const;
  std::vector<QeString> sectionNames() const;

protected:
  QeDwgFileStart m_start;
  std::map<std::u16string, QeDwgR21FileSectionPtr> m_sections;
  std::vector<std::u16string> m_sectionOrder;
};
