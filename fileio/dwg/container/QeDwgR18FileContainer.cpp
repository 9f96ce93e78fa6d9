/*
 * Opens an R18 container in three dependent steps. The file header gives the page map's offset and
 * the id limits, the page map turns page ids into file addresses, and the section map, itself
 * found by page id, yields one QeDwgR18FileSection per description. Both maps come through
 * readSystemPage, which checks and decompresses into scratch arrays the controller reuses.
 */
#include "fileio/dwg/container/QeDwgR18FileContainer.h"

#include "fileio/dwg/QeDwgErrors.h"

#include <cstring>

namespace
{
[[noreturn]] void needsRecovery() { throw QeError(eQeDwgNeedsRecovery); }

uint32_t rd32(QeStreamBuf* s)
{
  // Checked first so that a map cut short is reported as needing recovery, not as the stream's own
  // end of file.
  if (s->bytesLeft() < 4)
    needsRecovery();
  uint8_t b[4];
  s->readBytes(b, 4);
  return qeDwgLe32(b);
}
} // namespace

QeDwgR18FileContainer::QeDwgR18FileContainer() = default;
QeDwgR18FileContainer::~QeDwgR18FileContainer() = default;

void QeDwgR18FileContainer::openContainer(QeStreamBuf* pFile)
{
  setFileStream(pFile);
  m_damagedSystemPages.clear();
  // When a step throws, m_opening keeps its name for partBeingOpened; it is emptied only after all
  // three succeed.
  m_opening = u"file header";
  readR18FileStart();
  m_opening = u"page map";
  readPageMap();
  m_opening = u"section map";
  readSectionMap();
  m_opening = u"";
}

void QeDwgR18FileContainer::readR18FileStart()
{
  QeStreamBufPtr file = fileStream();
  m_start = qeDwgReadFileStart(file.get(), eQeDwgNeedsRecovery);
  if (file->length() < 0x80 + kQeDwgR18HeaderBlockSize)
    needsRecovery();
  uint8_t block[kQeDwgR18HeaderBlockSize];
  file->seek(0x80, kQeSeekFromStart);
  file->readBytes(block, sizeof block);
  readR18FileHeader(block);
}

QeFlatMemStreamPtr QeDwgR18FileContainer::readSystemPage(uint32_t expectedType, uint64_t fileOffset)
{
  QeStreamBufPtr file = fileStream();
  if (!file)
    needsRecovery();
  const uint64_t fileLength = file->length();
  // The first test keeps the subtraction from wrapping. With a length of 100, offset 90 leaves 10
  // bytes and is refused.
  if (fileOffset > fileLength || fileLength - fileOffset < 20)
    needsRecovery();
  uint8_t header[20];
  file->seek(int64_t(fileOffset), kQeSeekFromStart);
  file->readBytes(header, 20);
  const uint32_t type = qeDwgLe32(header);
  const uint32_t decompressedSize = qeDwgLe32(header + 4);
  const uint32_t compressedSize = qeDwgLe32(header + 8);
  const uint32_t checksum = qeDwgLe32(header + 16);
  // Both sizes are bounded before they size an array: the stored data by what the file has left
  // after the header, the decompressed data by the page limit.
  if (type != expectedType || compressedSize > fileLength - fileOffset - 20 || decompressedSize > kQeDwgMaxPageBytes)
    needsRecovery();
  // The checksum covers the header with its own field as zero, and the header's sum then seeds the
  // sum over the data.
  std::memset(header + 16, 0, 4);
  m_pageScratch.resize(compressedSize);
  file->readBytes(m_pageScratch.data(), compressedSize);
  if (adler32(adler32(0, header, 20), m_pageScratch) != checksum)
  {
    if (!readsDamagedSystemPages())
      needsRecovery();
    m_damagedSystemPages.push_back(type);
  }
  // Every system page is compressed, whatever its compression field says.
  // Data that failed its checksum and does not decode is a damaged map.
  try
  {
    m_codec.decompressR18IntoArray(m_pageScratch, m_systemPageScratch, decompressedSize);
  }
  catch (const QeError&)
  {
    if (m_damagedSystemPages.empty())
      throw;
    needsRecovery();
  }
  return QeFlatMemStream::createNew(m_systemPageScratch.data(), m_systemPageScratch.size());
}

void QeDwgR18FileContainer::readPageMap()
{
  QeStreamBufPtr file = fileStream();
  // Every page takes at least a header's worth of the file: a larger id
  // count cannot be real and would only size the table.
  if (!file || uint64_t(m_header.maxPageId) > file->length() / 16)
    needsRecovery();
  QeFlatMemStreamPtr map = readSystemPage(kQeDwgR18PageMapType, m_header.pageMapOffset);
  // Ids index the table directly, so maxPageId itself needs one slot more.
  m_pageMap.resize(size_t(m_header.maxPageId) + 1);
  // The map stores sizes, not addresses: pages lie back to back from 0x100. A first page of size
  // 0x7400 puts the next at 0x7500.
  uint64_t address = 0x100;
  while (!map->atEnd())
  {
    const int32_t pageId = int32_t(rd32(map.get()));
    const int32_t size = int32_t(rd32(map.get()));
    if (size < 0)
      needsRecovery();
    // An entry with a negative id carries four more words and gets no slot, but its size still
    // advances the address below.
    if (pageId < 0)
    {
      for (int i = 0; i < 4; ++i)
        rd32(map.get());
    }
    else
    {
      if (uint32_t(pageId) > m_header.maxPageId)
        needsRecovery();
      if (size_t(pageId) >= m_pageMap.size())
        throw QeError(eQeDwgInvalidIndex);
      m_pageMap[size_t(pageId)] = {pageId, size, address};
    }
    address += uint32_t(size);
  }
  if (m_header.lastPageId >= m_pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  // Cross-checks the summed sizes against the header: a last page at 0x7500 of size 0x400 must
  // match a lastPageEnd of 0x7800.
  const R18PageMapEntry& last = m_pageMap[m_header.lastPageId];
  if (uint32_t(last.pageId) != m_header.lastPageId ||
      last.offset + uint32_t(last.size) - 0x100 != m_header.lastPageEnd)
    needsRecovery();
}

void QeDwgR18FileContainer::readSectionMap()
{
  if (m_header.sectionMapId >= m_pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  QeFlatMemStreamPtr map = readSystemPage(kQeDwgR18SectionMapType, m_pageMap[m_header.sectionMapId].offset);
  const uint32_t count = rd32(map.get());
  // These four words are read only to step over them.
  for (int i = 0; i < 4; ++i)
    rd32(map.get());
  // A description takes 96 bytes before its page list.
  if (uint64_t(count) * 96 > map->bytesLeft())
    needsRecovery();
  m_sections.clear();
  for (uint32_t s = 0; s < count; ++s)
  {
    QeDwgR18FileSectionPtr section = QeDwgR18FileSection::createNew(this);
    try
    {
      section->readR18SectionDescriptors(map.get());
    }
    catch (const QeError& error)
    {
      // A description cut short by the page's end is a damaged map.
      if (error.resultCode() == eQeDwgEndOfFile)
        needsRecovery();
      throw;
    }
    // The table is keyed by section name, so the description has to be read before the section is
    // added.
    m_sections.add(section);
  }
}
