/*
 * Opens an R21 container by reading the file start and header, then the page map, then the section
 * map. The order is fixed: header fields locate and size the page map, and the page map locates
 * the section map. Each section descriptor then becomes a named section in the table.
 */
#include "fileio/dwg/container/QeDwgR21FileContainer.h"

#include "fileio/dwg/QeDwgErrors.h"

namespace
{
[[noreturn]] void crcMismatch() { throw QeError(eQeDwgCrcMismatch); }
} // namespace

QeDwgR21FileContainer::QeDwgR21FileContainer() = default;
QeDwgR21FileContainer::~QeDwgR21FileContainer() = default;

void QeDwgR21FileContainer::openContainer(QeStreamBuf* pFile)
{
  setFileStream(pFile);
  readR21FileStart();
  readR21PageMap();
  readR21SectionMap();
}

void QeDwgR21FileContainer::readR21FileStart()
{
  QeStreamBufPtr file = fileStream();
  m_start = qeDwgReadFileStart(file.get(), eQeDwgCrcMismatch);
  // The header reader picks its layout by version, so the version is set first. The pad generator
  // is reseeded last, from a header field.
  setVersion(m_start.versionNumber, m_start.maintenanceVersion);
  readR21FileHeader();
  reseedPadGenerator();
}

void QeDwgR21FileContainer::readR21PageMap()
{
  const R21FileHeader& h = m_header;
  const uint64_t seed = h.field(0x20);
  QeStreamBufPtr file = fileStream();
  // A page takes at least 32 bytes of the file.
  const uint64_t maxPageId = h.field(0x68);
  if (!file || maxPageId > file->length() / 32)
    crcMismatch();
  std::vector<uint8_t>& page =
    readR21SystemPage(h.field(0x38), h.field(0x50), h.field(0x58), h.field(0x10), h.field(0x80), h.field(0x18), seed);
  // Ids that the page does not list keep a default entry.
  m_pageMap.assign(size_t(maxPageId) + 1, R21PageMapEntry());
  if (page.size() % 16 != 0)
    crcMismatch();
  uint64_t running = 0;
  for (size_t at = 0; at < page.size(); at += 16)
  {
    const int64_t size = int64_t(qeDwgLe64(&page[at]));
    const int64_t pageId = int64_t(qeDwgLe64(&page[at + 8]));
    // A negative id is filed under its magnitude but stays negative in the entry: -5 goes to index
    // 5. Subtracting as unsigned also handles the lowest 64-bit value, which has no positive
    // counterpart.
    const uint64_t index = pageId < 0 ? 0 - uint64_t(pageId) : uint64_t(pageId);
    if (index >= m_pageMap.size())
      throw QeError(eQeDwgInvalidIndex);
    if (size < 0 || uint64_t(size) > file->length())
      crcMismatch();
    m_pageMap[size_t(index)] = {pageId, int64_t(running), size};
    // Offsets are not stored but summed: sizes 0x400 and 0x200 give offsets 0 and 0x400. Negative
    // ids take up space too.
    running += uint64_t(size);
  }
}

void QeDwgR21FileContainer::readR21SectionMap()
{
  const R21FileHeader& h = m_header;
  const uint64_t mapId = h.field(0xC0);
  if (mapId >= m_pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  const uint64_t offset = uint64_t(m_pageMap[size_t(mapId)].offset) & 0xFFFFFFFFu;
  std::vector<uint8_t>& page = readR21SystemPage(offset, h.field(0xB0), h.field(0xC8), h.field(0xD0), h.field(0xA8),
                                                 h.field(0xD8), h.field(0xE0));
  // The sections keep no pointer into the page: a copy lets later system
  // page reads reuse the scratch array.
  std::vector<uint8_t> bytes = page;
  QeFlatMemStreamPtr map = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  m_sections.clear();
  while (!map->atEnd())
  {
    QeDwgR21FileSectionPtr section = QeDwgR21FileSection::createNew(this);
    try
    {
      section->readR21SectionDescriptor(map.get());
    }
    catch (const QeError& error)
    {
      // A map that ends inside a descriptor counts as damaged structure; other errors pass through
      // unchanged.
      if (error.resultCode() == eQeDwgEndOfFile)
        crcMismatch();
      throw;
    }
    m_sections.add(section);
  }
}
