#include "fileio/dwg/container/QeDwgR18PagedStream.h"

#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

QE_RX_DEFINE_MEMBERS(QeDwgR18PagedStream, QeStreamBuf, u"QeDwgR18PagedStream", QE_RX_NO_CONS)

namespace
{
[[noreturn]] void needsRecovery() { throw QeError(eQeDwgNeedsRecovery); }
[[noreturn]] void endOfFile() { throw QeError(eQeDwgEndOfFile); }

uint32_t rd32(QeStreamBuf* s)
{
  uint8_t b[4];
  s->readBytes(b, 4);
  return qeDwgLe32(b);
}

uint64_t rd64(QeStreamBuf* s)
{
  uint8_t b[8];
  s->readBytes(b, 8);
  return qeDwgLe64(b);
}

std::unique_ptr<uint8_t[]> newPageBuffer(size_t size)
{
  try
  {
    return std::make_unique<uint8_t[]>(size ? size : 1);
  }
  catch (const std::bad_alloc&)
  {
    throw QeError(eQeOutOfMemory);
  }
}
} // namespace

uint32_t adler32(uint32_t start, const uint8_t* data, size_t length)
{
  return qeDwgAdler32(start, data, length);
}

uint32_t adler32(uint32_t start, const std::vector<uint8_t>& data)
{
  return qeDwgAdler32(start, data.data(), data.size());
}

QeSmartPtr<QeDwgR18FileSection> QeDwgR18FileSection::createNew(QeDwgR18FileController* pController)
{
  return QeRxObjectImpl<QeDwgR18FileSection>::createObject(pController);
}

QeDwgR18PagedStream::~QeDwgR18PagedStream()
{
  for (R18PageEntry& entry : m_pages)
    if (!entry.filler)
      delete[] entry.buffer.load();
}

// --- descriptor -----------------------------------------------------------------

void QeDwgR18PagedStream::appendFiller(uint64_t start)
{
  if (!m_pController->takeFillerPage())
    needsRecovery();
  R18PageEntry entry;
  entry.start = start;
  entry.validLength = int32_t(m_maxPageSize);
  entry.filler = true;
  m_pages.push_back(entry);
}

uint8_t* QeDwgR18PagedStream::zeroPage()
{
  // One page of zeros serves every filler page, made on first use.
  std::call_once(m_zeroPageOnce, [this] { m_zeroPage = newPageBuffer(m_maxPageSize); });
  return m_zeroPage.get();
}

void QeDwgR18PagedStream::readR18SectionDescriptors(QeStreamBuf* pMap)
{
  m_sectionLength = rd64(pMap);
  const uint32_t pageCount = rd32(pMap);
  m_maxPageSize = rd32(pMap);
  m_keptValue = int32_t(rd32(pMap));
  m_compressionType = int32_t(rd32(pMap));
  m_sectionId = int32_t(rd32(pMap));
  m_encrypted = int32_t(rd32(pMap));
  char name[65] = {};
  pMap->readBytes(name, 64);
  char16_t wide[65] = {};
  for (int i = 0; i < 64 && name[i]; ++i)
    wide[i] = char16_t(uint8_t(name[i]));
  m_name = wide;

  // Every entry covers one max page size of the section; the table must be
  // reachable by division and small enough to hold.
  if (m_maxPageSize == 0 || m_maxPageSize > kQeDwgMaxPageBytes || pageCount > kQeDwgMaxSectionPages ||
      m_sectionLength / m_maxPageSize > kQeDwgMaxSectionPages)
    needsRecovery();
  if (uint64_t(pageCount) * 16 > pMap->bytesLeft())
    needsRecovery();

  m_pages.reserve(pageCount);
  uint64_t running = 0;
  for (uint32_t p = 0; p < pageCount; ++p)
  {
    const int32_t pageId = int32_t(rd32(pMap));
    const int32_t storedSize = int32_t(rd32(pMap));
    const uint64_t start = rd64(pMap);
    // Pages must come in order, each on a page boundary, or the division
    // that seeks would land on the wrong entry.
    if (start < running || (start - running) % m_maxPageSize != 0 ||
        (start - running) / m_maxPageSize + m_pages.size() >= kQeDwgMaxSectionPages)
      needsRecovery();
    if (storedSize < 0)
      needsRecovery();
    while (start > running)
    {
      appendFiller(running);
      running += m_maxPageSize;
    }
    R18PageEntry entry;
    entry.pageId = pageId;
    entry.storedSize = storedSize;
    entry.start = start;
    entry.validLength = int32_t(m_maxPageSize);
    m_pages.push_back(entry);
    running += m_maxPageSize;
  }
  while (running < m_sectionLength)
  {
    appendFiller(running);
    running += m_maxPageSize;
  }
  if (!m_pages.empty() && m_sectionLength % m_maxPageSize != 0)
    m_pages.back().validLength = int32_t(m_sectionLength % m_maxPageSize);
  rewind();
}

// --- position ---------------------------------------------------------------------

QeString QeDwgR18PagedStream::streamName()
{
  return m_name;
}

uint64_t QeDwgR18PagedStream::length()
{
  return m_sectionLength;
}

uint64_t QeDwgR18PagedStream::tell()
{
  if (m_current >= m_pages.size())
    return m_sectionLength;
  return m_pages[m_current].start + m_offset;
}

bool QeDwgR18PagedStream::atEnd()
{
  return m_current >= m_pages.size() || tell() >= m_sectionLength;
}

void QeDwgR18PagedStream::rewind()
{
  m_current = 0;
  m_offset = 0;
}

uint64_t QeDwgR18PagedStream::seek(int64_t offset, int origin)
{
  const uint64_t target = qeDwgSectionSeekTarget(offset, origin, origin == kQeSeekFromCurrent ? tell() : 0, m_sectionLength);
  if (target == 0)
  {
    rewind();
    return 0;
  }
  if (target == m_sectionLength)
  {
    m_current = m_pages.size() - 1;
    const R18PageEntry& last = m_pages[m_current];
    // The offset is taken from the target, not from the valid length: a
    // loaded compressed page counts its whole max page size as valid, and
    // the position must still come out as the section length.
    if (target < last.start + m_maxPageSize && target >= last.start)
      m_offset = target - last.start;
    else
    {
      m_current = m_pages.size();
      m_offset = 0;
    }
    return target;
  }
  if (m_current >= m_pages.size())
    m_current = m_pages.size() - 1;
  if (target != m_pages[m_current].start + m_offset)
  {
    m_current = size_t(target / m_maxPageSize);
    m_offset = target - m_pages[m_current].start;
  }
  return target;
}

// --- reading ------------------------------------------------------------------------

bool QeDwgR18PagedStream::settleCurrentPage()
{
  return pageCursor().settle();
}

uint8_t QeDwgR18PagedStream::readByte()
{
  uint8_t value = 0;
  if (atEnd() || !pageCursor().read(&value, 1))
    endOfFile();
  return value;
}

void QeDwgR18PagedStream::readBytes(void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  const uint64_t position = tell();
  if (m_current >= m_pages.size() || position >= m_sectionLength || count > m_sectionLength - position)
    endOfFile();
  if (!pageCursor().read(static_cast<uint8_t*>(buffer), count))
    endOfFile();
}

// --- page loading -----------------------------------------------------------------

std::unique_ptr<uint8_t[]> QeDwgR18PagedStream::loadPage(size_t index, std::vector<uint8_t>& scratch,
                                                         QeDwgR18Lz77Codec& codec, QeMutex* pFileLock,
                                                         int32_t& validLength)
{
  const R18PageEntry& entry = m_pages[index];
  const std::vector<R18PageMapEntry>& pageMap = m_pController->pageMap();
  if (entry.pageId < 0 || size_t(entry.pageId) >= pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  const R18PageMapEntry& mapped = pageMap[size_t(entry.pageId)];
  const uint64_t fileOffset = mapped.offset;

  uint8_t header[32];
  {
    QeStreamBufPtr file = m_pController->fileStream();
    if (!file)
      needsRecovery();
    if (pFileLock)
      pFileLock->lock();
    try
    {
      const uint64_t fileLength = file->length();
      if (fileOffset > fileLength || fileLength - fileOffset < 32)
        needsRecovery();
      file->seek(int64_t(fileOffset), kQeSeekFromStart);
      file->readBytes(header, 32);
      const uint32_t key = uint32_t(fileOffset) ^ 0x4164536Bu;
      for (int w = 0; w < 8; ++w)
        qeDwgPutLe32(header + 4 * w, qeDwgLe32(header + 4 * w) ^ key);
      if (qeDwgLe32(header) != kQeDwgR18DataPageSignature)
        needsRecovery();
      // The header's size drives the read and the list's size the decoding:
      // they must agree, and the data must lie inside the page and the file.
      const uint32_t storedSize = qeDwgLe32(header + 8);
      if (storedSize != uint32_t(entry.storedSize) || storedSize > fileLength - fileOffset - 32 ||
          (mapped.size > 0 && uint64_t(storedSize) + 32 > uint64_t(uint32_t(mapped.size))))
        needsRecovery();
      scratch.resize(storedSize);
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

  uint32_t sum = adler32(0, scratch);
  const uint32_t headerSum = qeDwgLe32(header + 0x18);
  std::memset(header + 0x18, 0, 4);
  if (adler32(sum, header, 32) != headerSum)
    needsRecovery();
  if (m_encrypted == 1 && m_pController->decryptData(scratch))
    sum = adler32(0, scratch);
  if (sum != qeDwgLe32(header + 0x1C))
    needsRecovery();

  std::unique_ptr<uint8_t[]> buffer = newPageBuffer(m_maxPageSize);
  if (m_compressionType == 2)
  {
    codec.decompressR18(scratch.data(), scratch.size(), buffer.get(), m_maxPageSize);
    validLength = int32_t(m_maxPageSize);
  }
  else
  {
    if (scratch.size() > m_maxPageSize)
      needsRecovery();
    std::memcpy(buffer.get(), scratch.data(), scratch.size());
    validLength = int32_t(scratch.size());
  }
  return buffer;
}

void QeDwgR18PagedStream::attach(size_t index, std::unique_ptr<uint8_t[]> buffer, int32_t validLength)
{
  R18PageEntry& entry = m_pages[index];
  entry.validLength = validLength;
  entry.buffer.store(buffer.release(), std::memory_order_release);
}

void QeDwgR18PagedStream::readR18DataPage()
{
  if (m_current >= m_pages.size())
    return;
  if (m_pages[m_current].filler)
  {
    m_pages[m_current].buffer.store(zeroPage(), std::memory_order_release);
    return;
  }
  int32_t validLength = 0;
  std::unique_ptr<uint8_t[]> buffer =
    loadPage(m_current, m_pController->pageScratch(), m_pController->codec(), nullptr, validLength);
  attach(m_current, std::move(buffer), validLength);
}

void QeDwgR18PagedStream::readR18DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch,
                                                QeDwgR18Lz77Codec& codec)
{
  if (pageIndex >= m_pages.size())
    throw QeError(eQeDwgInvalidIndex);
  R18PageEntry& entry = m_pages[pageIndex];
  QeMutex* pPageLock = entry.lock;
  if (pPageLock)
    pPageLock->lock();
  try
  {
    if (entry.filler && !entry.buffer.load(std::memory_order_acquire))
      entry.buffer.store(zeroPage(), std::memory_order_release);
    if (!entry.buffer.load(std::memory_order_acquire))
    {
      int32_t validLength = 0;
      std::unique_ptr<uint8_t[]> buffer =
        loadPage(pageIndex, scratch, codec, &m_pController->fileLock(), validLength);
      attach(pageIndex, std::move(buffer), validLength);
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

void QeDwgR18PagedStream::createPageLocks()
{
  m_pageLocks.clear();
  m_pageLocks.reserve(m_pages.size());
  for (R18PageEntry& entry : m_pages)
  {
    m_pageLocks.push_back(std::make_unique<QeMutex>());
    entry.lock = m_pageLocks.back().get();
  }
}

// --- write half -------------------------------------------------------------------

void QeDwgR18PagedStream::setWriteParameters(const QeString& name, uint32_t maxPageSize, int32_t compressionType,
                                             int32_t sectionId, int32_t encrypted)
{
  if (maxPageSize == 0 || maxPageSize > kQeDwgMaxPageBytes)
    throw QeError(eQeDwgInvalidInput);
  m_name = name;
  m_maxPageSize = maxPageSize;
  m_compressionType = compressionType;
  m_sectionId = sectionId;
  m_encrypted = encrypted;
}

void QeDwgR18PagedStream::startR18Page()
{
  R18PageEntry entry;
  entry.start = m_pages.empty() ? 0 : m_pages.back().start + m_maxPageSize;
  entry.buffer.store(newPageBuffer(m_maxPageSize).release());
  m_pages.push_back(entry);
  m_current = m_pages.size() - 1;
  m_offset = 0;
}

void QeDwgR18PagedStream::writeByte(uint8_t value)
{
  writeBytes(&value, 1);
}

void QeDwgR18PagedStream::writeBytes(const void* buffer, uint64_t count)
{
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  while (count > 0)
  {
    if (m_current >= m_pages.size())
      startR18Page();
    R18PageEntry& entry = m_pages[m_current];
    const uint64_t take = std::min<uint64_t>(count, m_maxPageSize - m_offset);
    std::memcpy(entry.buffer.load() + m_offset, in, size_t(take));
    in += take;
    count -= take;
    m_offset += take;
    if (m_offset > uint64_t(entry.validLength))
      entry.validLength = int32_t(m_offset);
    m_sectionLength = std::max(m_sectionLength, entry.start + m_offset);
    if (uint64_t(entry.validLength) == m_maxPageSize)
      flushR18Page();
  }
}

void QeDwgR18PagedStream::truncate()
{
  if (m_current >= m_pages.size() || m_offset == 0)
    return;
  // A partial page of zeros goes out too: skipped, its bytes would be lost
  // while the section length still counts them.
  uint8_t* data = m_pages[m_current].buffer.load();
  std::memset(data + m_offset, 0, size_t(m_maxPageSize - m_offset));
  flushR18Page();
}

void QeDwgR18PagedStream::flushR18Page()
{
  if (m_current >= m_pages.size())
    return;
  QeStreamBufPtr file = m_pController->fileStream();
  if (!file)
    throw QeError(eQeDwgInvalidInput);
  const std::vector<uint8_t>& mask = m_pController->fileHeader().mask;
  // The page starts on a 32-byte boundary, padded with mask bytes.
  uint64_t position = file->tell();
  if (position % 32)
  {
    const size_t pad = size_t(32 - position % 32);
    file->writeBytes(mask.data(), pad);
    position += pad;
  }

  R18PageEntry& entry = m_pages[m_current];
  const uint8_t* plain = entry.buffer.load();
  std::vector<uint8_t> data;
  if (m_compressionType == 2)
    m_pController->codec().compressR18(plain, m_maxPageSize, data);
  else
    data.assign(plain, plain + m_maxPageSize);
  const uint32_t dataSum = adler32(0, data);
  uint32_t sum = dataSum;
  if (m_encrypted == 1 && m_pController->security() && m_pController->security()->encryptData(data))
    sum = adler32(0, data);
  const uint32_t dataSize = uint32_t(data.size());
  const uint32_t rounded = (dataSize + 31) & ~31u;
  uint8_t header[32] = {};
  qeDwgPutLe32(header, kQeDwgR18DataPageSignature);
  qeDwgPutLe32(header + 4, uint32_t(m_sectionId));
  qeDwgPutLe32(header + 8, dataSize);
  qeDwgPutLe32(header + 12, 32 + rounded);
  qeDwgPutLe64(header + 16, entry.start);
  qeDwgPutLe32(header + 0x1C, dataSum);
  qeDwgPutLe32(header + 0x18, adler32(sum, header, 32));
  const uint32_t key = uint32_t(position) ^ 0x4164536Bu;
  for (int w = 0; w < 8; ++w)
    qeDwgPutLe32(header + 4 * w, qeDwgLe32(header + 4 * w) ^ key);
  file->writeBytes(header, 32);
  file->writeBytes(data.data(), data.size());
  if (m_compressionType == 2 && rounded > dataSize)
    file->writeBytes(mask.data(), rounded - dataSize);

  std::vector<R18PageMapEntry>& pageMap = m_pController->pageMap();
  const R18PageMapEntry& last = pageMap.back();
  const int32_t id = int32_t(pageMap.size());
  pageMap.push_back({id, int32_t(32 + rounded), last.offset + uint32_t(last.size)});
  entry.pageId = id;
  entry.storedSize = int32_t(dataSize);
  ++m_current;
  m_offset = 0;
}
