#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace
{
[[noreturn]] void crcMismatch() { throw QeError(eQeDwgCrcMismatch); }
[[noreturn]] void endOfFile() { throw QeError(eQeDwgEndOfFile); }

uint64_t rd64(QeStreamBuf* s)
{
  uint8_t b[8];
  s->readBytes(b, 8);
  return qeDwgLe64(b);
}

std::unique_ptr<uint8_t[]> newPageBuffer(uint64_t size)
{
  try
  {
    return std::make_unique<uint8_t[]>(size_t(size ? size : 1));
  }
  catch (const std::bad_alloc&)
  {
    throw QeError(eQeOutOfMemory);
  }
}
} // namespace

QeSmartPtr<QeDwgR21FileSection> QeDwgR21FileSection::createNew(QeDwgR21FileController* pController)
{
  return QeRxObjectImpl<QeDwgR21FileSection>::createObject(pController);
}

QeDwgR21PagedStream::~QeDwgR21PagedStream()
{
  for (R21PageEntry& entry : m_pages)
    delete[] entry.buffer.load();
}

void QeDwgR21PagedStream::readR21SectionDescriptor(QeStreamBuf* pMap)
{
  m_sectionLength = rd64(pMap);
  m_maxPageSize = rd64(pMap);
  m_encrypted = int64_t(rd64(pMap));
  m_hash = rd64(pMap);
  const uint64_t nameBytes = rd64(pMap);
  m_kept = rd64(pMap);
  m_encoding = int64_t(rd64(pMap));
  const uint64_t pageCount = rd64(pMap);
  if (nameBytes > pMap->bytesLeft())
    crcMismatch();
  std::vector<uint8_t> name(static_cast<size_t>(nameBytes), 0);
  pMap->readBytes(name.data(), name.size());
  std::u16string text;
  for (size_t i = 0; i + 1 < name.size(); i += 2)
  {
    const char16_t unit = char16_t(name[i] | name[i + 1] << 8);
    if (unit == 0)
      break;
    text.push_back(unit);
  }
  m_name = QeString(std::u16string_view(text));
  if (pageCount == 0)
  {
    rewind();
    return;
  }
  if (pageCount > kQeDwgMaxSectionPages || pageCount * 56 > pMap->bytesLeft())
    crcMismatch();

  m_pages.reserve(size_t(pageCount));
  uint64_t running = 0;
  for (uint64_t p = 0; p < pageCount; ++p)
  {
    R21PageEntry entry;
    entry.start = int64_t(rd64(pMap));
    entry.pageSize = int64_t(rd64(pMap));
    entry.pageId = int64_t(rd64(pMap));
    entry.uncompressedSize = int64_t(rd64(pMap));
    entry.compressedSize = int64_t(rd64(pMap));
    entry.checksum = int64_t(rd64(pMap));
    entry.crc = int64_t(rd64(pMap));
    // Pages in order and of sizes a buffer can hold; a gap becomes one
    // filler page, itself bounded like a page.
    const uint64_t start = uint64_t(entry.start);
    if (entry.start < 0 || start < running || entry.uncompressedSize < 0 || entry.compressedSize < 0 ||
        uint64_t(entry.uncompressedSize) > kQeDwgMaxPageBytes || uint64_t(entry.compressedSize) > kQeDwgMaxPageBytes ||
        start - running > kQeDwgMaxPageBytes || m_pages.size() + 2 > kQeDwgMaxSectionPages)
      crcMismatch();
    if (start > running)
    {
      R21PageEntry filler;
      filler.start = int64_t(running);
      filler.pageSize = int64_t(start - running);
      filler.uncompressedSize = filler.pageSize;
      filler.filler = true;
      m_pages.push_back(filler);
    }
    m_pages.push_back(entry);
    running = start + uint64_t(entry.uncompressedSize);
  }
  rewind();
}

QeString QeDwgR21PagedStream::streamName()
{
  return m_name;
}

uint64_t QeDwgR21PagedStream::length()
{
  return m_sectionLength;
}

uint64_t QeDwgR21PagedStream::tell()
{
  if (m_current >= m_pages.size())
    return m_sectionLength;
  return uint64_t(m_pages[m_current].start) + m_offset;
}

bool QeDwgR21PagedStream::atEnd()
{
  return m_current >= m_pages.size() || tell() >= m_sectionLength;
}

void QeDwgR21PagedStream::rewind()
{
  m_current = 0;
  m_offset = 0;
}

uint64_t QeDwgR21PagedStream::seek(int64_t offset, int origin)
{
  const uint64_t target = qeDwgSectionSeekTarget(offset, origin, origin == kQeSeekFromCurrent ? tell() : 0, m_sectionLength);
  if (target == 0)
  {
    rewind();
    return 0;
  }
  if (m_pages.empty())
    endOfFile();
  if (target == m_sectionLength)
  {
    m_current = m_pages.size() - 1;
    const R21PageEntry& last = m_pages[m_current];
    if (target < uint64_t(last.start) + uint64_t(last.pageSize) && target >= uint64_t(last.start))
      m_offset = target - uint64_t(last.start);
    else
    {
      m_current = m_pages.size();
      m_offset = 0;
    }
    return target;
  }
  if (m_current >= m_pages.size())
    m_current = m_pages.size() - 1;
  const R21PageEntry& current = m_pages[m_current];
  if (target == uint64_t(current.start) + m_offset)
    return target;
  if (target >= uint64_t(current.start) && target < uint64_t(current.start) + uint64_t(current.uncompressedSize))
  {
    m_offset = target - uint64_t(current.start);
    return target;
  }
  // The last page starting at or before the target, searched on the side of
  // the current page where the target lies.
  auto byStart = [](uint64_t t, const R21PageEntry& e) { return t < uint64_t(e.start); };
  auto first = target > uint64_t(current.start) ? m_pages.begin() + ptrdiff_t(m_current) + 1 : m_pages.begin();
  auto last = target > uint64_t(current.start) ? m_pages.end() : m_pages.begin() + ptrdiff_t(m_current);
  auto found = std::upper_bound(first, last, target, byStart);
  if (found == m_pages.begin())
    endOfFile();
  m_current = size_t(found - m_pages.begin()) - 1;
  m_offset = target - uint64_t(m_pages[m_current].start);
  return target;
}

bool QeDwgR21PagedStream::settleCurrentPage()
{
  return pageCursor().settle();
}

uint8_t QeDwgR21PagedStream::readByte()
{
  uint8_t value = 0;
  if (atEnd() || !pageCursor().read(&value, 1))
    endOfFile();
  return value;
}

void QeDwgR21PagedStream::readBytes(void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  const uint64_t position = tell();
  if (m_current >= m_pages.size() || position >= m_sectionLength || count > m_sectionLength - position)
    endOfFile();
  if (!pageCursor().read(static_cast<uint8_t*>(buffer), count))
    endOfFile();
}

std::unique_ptr<uint8_t[]> QeDwgR21PagedStream::loadPage(size_t index, std::vector<uint8_t>& scratch,
                                                         std::vector<uint8_t>& decoded, QeDwgR21Lz77Codec& codec,
                                                         QeMutex* pFileLock)
{
  const R21PageEntry& entry = m_pages[index];
  const uint64_t uncompressed = uint64_t(entry.uncompressedSize);
  if (entry.filler)
    return newPageBuffer(uncompressed);

  const uint64_t fileOffset = m_pController->r21PageFileOffset(entry.pageId);
  const uint64_t storedSize = m_pController->r21PageStoredSize(entry.pageId);
  const uint64_t compressed = uint64_t(entry.compressedSize);
  const uint64_t rounded = (compressed + 7) & ~uint64_t(7);
  const uint64_t codewords = (rounded + 250) / 251;
  const bool interleaved = m_encoding == 4;
  // The stored bytes must hold the encoded data the section map promises.
  if ((interleaved ? codewords * 255 : rounded) > storedSize)
    crcMismatch();
  {
    QeStreamBufPtr file = m_pController->fileStream();
    if (!file)
      crcMismatch();
    if (pFileLock)
      pFileLock->lock();
    try
    {
      const uint64_t fileLength = file->length();
      if (fileOffset > fileLength || storedSize > fileLength - fileOffset)
        crcMismatch();
      scratch.resize(size_t(storedSize));
      file->seek(int64_t(fileOffset), kQeSeekFromStart);
      file->readBytes(scratch.data(), storedSize);
    }
    catch (...)
    {
      if (pFileLock)
        pFileLock->unlock();
      throw;
    }
    if (pFileLock)
      pFileLock->unlock();
  }

  std::vector<uint8_t>* pData = &scratch;
  if (interleaved)
  {
    decoded.clear();
    rsDecodeInterleaved(decoded, std::span<const uint8_t>(scratch.data(), size_t(codewords * 255)),
                        size_t(codewords * 251), size_t(codewords), m_pController->rs251());
    pData = &decoded;
  }
  const uint64_t seed = m_pController->dataSeed();
  if (uint64_t(crc64Seed(pData->data(), size_t(compressed), seed)) != uint64_t(entry.crc))
    crcMismatch();
  if (m_encrypted == 1 && m_pController->maintenanceVersion() > 1)
  {
    pData->resize(size_t(compressed));
    m_pController->decryptData(*pData);
    if (pData->size() < compressed)
      crcMismatch();
  }

  std::unique_ptr<uint8_t[]> buffer = newPageBuffer(uncompressed);
  if (compressed == uncompressed)
    std::memcpy(buffer.get(), pData->data(), size_t(uncompressed));
  else
    codec.decompressR21(pData->data(), size_t(compressed), buffer.get(), size_t(uncompressed));
  const uint64_t checksum = uint64_t(entry.checksum);
  if ((checksum >> 32) != 0 || r21Checksum(buffer.get(), size_t(uncompressed), seed) != uint32_t(checksum))
    crcMismatch();
  return buffer;
}

void QeDwgR21PagedStream::readR21DataPage()
{
  if (m_current >= m_pages.size())
    return;
  std::unique_ptr<uint8_t[]> buffer = loadPage(m_current, m_pController->scratch(), m_pController->decodedScratch(),
                                               m_pController->codec(), nullptr);
  m_pages[m_current].buffer.store(buffer.release(), std::memory_order_release);
}

void QeDwgR21PagedStream::readR21DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch,
                                                std::vector<uint8_t>& decoded, QeDwgR21Lz77Codec& codec)
{
  if (pageIndex >= m_pages.size())
    throw QeError(eQeDwgInvalidIndex);
  R21PageEntry& entry = m_pages[pageIndex];
  QeMutex* pPageLock = entry.lock;
  if (pPageLock)
    pPageLock->lock();
  try
  {
    if (!entry.buffer.load(std::memory_order_acquire))
    {
      std::unique_ptr<uint8_t[]> buffer = loadPage(pageIndex, scratch, decoded, codec, &m_pController->fileLock());
      entry.buffer.store(buffer.release(), std::memory_order_release);
    }
  }
  catch (...)
  {
    if (pPageLock)
      pPageLock->unlock();
    throw;
  }
  if (pPageLock)
    pPageLock->unlock();
}

void QeDwgR21PagedStream::createPageLocks()
{
  m_pageLocks.clear();
  m_pageLocks.reserve(m_pages.size());
  for (R21PageEntry& entry : m_pages)
  {
    m_pageLocks.push_back(std::make_unique<QeMutex>());
    entry.lock = m_pageLocks.back().get();
  }
}

// --- write half -------------------------------------------------------------------

void QeDwgR21PagedStream::setWriteParameters(const QeString& name, uint64_t maxPageSize, int64_t encoding,
                                             int64_t encrypted, bool compress)
{
  if (maxPageSize == 0 || maxPageSize > kQeDwgMaxPageBytes)
    throw QeError(eQeDwgInvalidInput);
  m_name = name;
  m_maxPageSize = maxPageSize;
  m_encoding = encoding;
  m_encrypted = encrypted;
  m_compressWrites = compress ? 1 : 0;
}

void QeDwgR21PagedStream::startR21Page()
{
  R21PageEntry entry;
  if (!m_pages.empty())
    entry.start = m_pages.back().start + m_pages.back().uncompressedSize;
  entry.pageSize = int64_t(m_maxPageSize);
  entry.buffer.store(newPageBuffer(m_maxPageSize).release());
  m_pages.push_back(entry);
  m_current = m_pages.size() - 1;
  m_offset = 0;
}

void QeDwgR21PagedStream::writeByte(uint8_t value)
{
  writeBytes(&value, 1);
}

void QeDwgR21PagedStream::writeBytes(const void* buffer, uint64_t count)
{
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  while (count > 0)
  {
    if (m_current >= m_pages.size())
      startR21Page();
    R21PageEntry& entry = m_pages[m_current];
    const uint64_t take = std::min<uint64_t>(count, uint64_t(entry.pageSize) - m_offset);
    std::memcpy(entry.buffer.load() + m_offset, in, size_t(take));
    in += take;
    count -= take;
    m_offset += take;
    if (m_offset > uint64_t(entry.uncompressedSize))
      entry.uncompressedSize = int64_t(m_offset);
    m_sectionLength = std::max(m_sectionLength, uint64_t(entry.start) + m_offset);
    if (entry.uncompressedSize == entry.pageSize)
      flushR21Page();
  }
}

void QeDwgR21PagedStream::truncate()
{
  if (m_current < m_pages.size())
    flushR21Page();
}

void QeDwgR21PagedStream::flushR21Page()
{
  if (m_current >= m_pages.size())
    return;
  R21PageEntry& entry = m_pages[m_current];
  const uint8_t* plain = entry.buffer.load();
  const size_t size = size_t(entry.uncompressedSize);
  const uint64_t seed = m_pController->dataSeed();
  entry.checksum = int64_t(r21Checksum(plain, size, seed));
  std::vector<uint8_t> data;
  if (m_compressWrites)
    m_pController->codec().compressR21(plain, size, data);
  if (!m_compressWrites || data.empty() || data.size() >= size)
    data.assign(plain, plain + size);
  if (m_encrypted == 1 && m_pController->security())
    m_pController->security()->encryptData(data);
  entry.compressedSize = int64_t(data.size());
  entry.crc = int64_t(crc64Seed(data.data(), data.size(), seed));

  std::vector<uint8_t> padded = data;
  padded.resize((data.size() + 7) & ~size_t(7), 0);
  const std::span<const uint8_t> pad(m_pController->padGenerator().pad.data(), m_pController->padGenerator().pad.size());
  std::vector<uint8_t> encoded;
  if (m_encoding == 4)
    rsEncodeInterleaved(encoded, padded, m_pController->rs251(), pad);
  else
  {
    std::vector<uint8_t> parity;
    rsEncodeTrailing(padded, m_pController->rs251(), parity, pad);
    encoded = padded;
    encoded.insert(encoded.end(), parity.begin(), parity.end());
  }
  entry.pageId = m_pController->writeR21SystemPage(encoded);
  ++m_current;
  m_offset = 0;
}
