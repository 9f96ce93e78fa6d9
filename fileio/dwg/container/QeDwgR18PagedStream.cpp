/*
 * Turns a section descriptor into a table of equally sized pages, loads those pages from the file
 * and writes new ones. The descriptor gives each page an id; the controller's page map turns the
 * id into a file offset when the page is loaded. Loading and flushing mirror each other: the same
 * header layout, the same offset-based key and the same two checksums, so a change to one needs
 * the matching change in the other. Both paths depend on the controller for the file stream, the
 * codec and the page map.
 */
#include "fileio/dwg/container/QeDwgR18PagedStream.h"

#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>

QE_RX_DEFINE_MEMBERS(QeDwgR18PagedStream, QeStreamBuf, u"QeDwgR18PagedStream", QE_RX_NO_CONS)

namespace
{
[[noreturn]] void needsRecovery() { throw QeError(eQeDwgNeedsRecovery); }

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
} // namespace

// The sums here begin at 0, where a standard Adler-32 begins at 1, so the two differ for the same
// bytes. Passing an earlier sum as `start` continues it over further data.
uint32_t adler32(uint32_t start, const uint8_t* data, size_t length)
{
  return qeDwgAdler32(start, data, length);
}

uint32_t adler32(uint32_t start, const std::vector<uint8_t>& data)
{
  return qeDwgAdler32(start, data.data(), data.size());
}

// The section keeps a plain pointer to the controller, which must outlive it.
QeSmartPtr<QeDwgR18FileSection> QeDwgR18FileSection::createNew(QeDwgR18FileController* pController)
{
  return QeRxObjectImpl<QeDwgR18FileSection>::createObject(pController);
}

// --- descriptor -----------------------------------------------------------------

void QeDwgR18PagedStream::appendR18Filler(uint64_t start)
{
  // The allowance is shared by all sections of the file, so descriptors that claim great lengths
  // but list few pages cannot grow the tables without limit.
  if (!m_pController->takeFillerPage())
    needsRecovery();
  appendFiller(start, m_maxPageSize);
}

// Builds a page table without gaps, so that an offset divided by the page size gives the table
// index. With page size 100, length 250 and listed pages at 0 and 200, a filler is added at 100
// and the last page's size becomes 50.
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
  // Each page entry takes 16 bytes: id, stored size and a 64-bit start. Checking this first keeps
  // a false count from reserving memory.
  if (uint64_t(pageCount) * 16 > pMap->bytesLeft())
    needsRecovery();

  m_pages.reserve(pageCount);
  uint64_t running = 0;
  for (uint32_t p = 0; p < pageCount; ++p)
  {
    const int32_t pageId = int32_t(rd32(pMap));
    const int32_t storedSize = int32_t(rd32(pMap));
    const uint64_t start = rd64(pMap);
    // Pages must come in order, each on a page boundary, so that every
    // offset of the section falls in the page the division names.
    if (start < running || (start - running) % m_maxPageSize != 0 ||
        (start - running) / m_maxPageSize + m_pages.size() >= kQeDwgMaxSectionPages)
      needsRecovery();
    if (storedSize < 0)
      needsRecovery();
    while (start > running)
    {
      appendR18Filler(running);
      running += m_maxPageSize;
    }
    QeDwgPage entry;
    entry.pageId = pageId;
    entry.storedSize = uint64_t(storedSize);
    entry.start = start;
    entry.capacity = m_maxPageSize;
    entry.size = m_maxPageSize;
    m_pages.push_back(entry);
    running += m_maxPageSize;
  }
  while (running < m_sectionLength)
  {
    appendR18Filler(running);
    running += m_maxPageSize;
  }
  if (!m_pages.empty() && m_sectionLength % m_maxPageSize != 0)
    m_pages.back().size = m_sectionLength % m_maxPageSize;
  rewind();
}

// --- page loading -----------------------------------------------------------------

std::unique_ptr<uint8_t[]> QeDwgR18PagedStream::readPage(size_t index, std::vector<uint8_t>& scratch,
                                                         QeDwgR18Lz77Codec& codec, QeMutex* pFileLock,
                                                         uint64_t& size)
{
  const QeDwgPage& entry = m_pages[index];
  const std::vector<R18PageMapEntry>& pageMap = m_pController->pageMap();
  if (entry.pageId < 0 || uint64_t(entry.pageId) >= pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  const R18PageMapEntry& mapped = pageMap[size_t(entry.pageId)];
  const uint64_t fileOffset = mapped.offset;

  uint8_t header[32];
  {
    QeStreamBufPtr file = m_pController->fileStream();
    if (!file)
      needsRecovery();
    // The lock covers the seek and both reads, since another thread could move the shared file
    // position between them. It is released before the checks and the decoding, which work on the
    // caller's own arrays.
    std::unique_lock<QeMutex> fileLock;
    if (pFileLock)
      fileLock = std::unique_lock<QeMutex>(*pFileLock);
    const uint64_t fileLength = file->length();
    if (fileOffset > fileLength || fileLength - fileOffset < 32)
      needsRecovery();
    file->seek(int64_t(fileOffset), kQeSeekFromStart);
    file->readBytes(header, 32);
    // The key depends on where the page lies: at offset 0x100 it is 0x4164526B. A page map offset
    // that is wrong therefore also fails the signature test.
    const uint32_t key = uint32_t(fileOffset) ^ 0x4164536Bu;
    for (int w = 0; w < 8; ++w)
      qeDwgPutLe32(header + 4 * w, qeDwgLe32(header + 4 * w) ^ key);
    if (qeDwgLe32(header) != kQeDwgR18DataPageSignature)
      needsRecovery();
    // With damaged system pages on record, the page map alone is not enough: the page itself must
    // name this section and this start.
    if (!m_pController->damagedSystemPages().empty() &&
        (qeDwgLe32(header + 4) != uint32_t(m_sectionId) || qeDwgLe32(header + 16) != uint32_t(entry.start)))
      needsRecovery();
    // The header's size drives the read and the list's size the decoding:
    // they must agree, and the data must lie inside the page and the file.
    const uint32_t storedSize = qeDwgLe32(header + 8);
    if (storedSize != entry.storedSize || storedSize > fileLength - fileOffset - 32 ||
        (mapped.size > 0 && uint64_t(storedSize) + 32 > uint64_t(uint32_t(mapped.size))))
      needsRecovery();
    scratch.resize(storedSize);
    file->readBytes(scratch.data(), storedSize);
  }

  // Both sums cover the data; a recover decodes the objects of a page that
  // fails them, and the check of each object finds what the damage reached.
  const bool damagedReadable = m_pController->readsDamagedPages(m_name);
  // The sum at 0x18 covers the data as stored and then the header with that field zeroed. The sum
  // at 0x1C covers the data after decryption, so it is computed anew only when decryption took
  // place.
  uint32_t sum = adler32(0, scratch);
  const uint32_t headerSum = qeDwgLe32(header + 0x18);
  std::memset(header + 0x18, 0, 4);
  if (adler32(sum, header, 32) != headerSum && !damagedReadable)
    needsRecovery();
  if (m_encrypted == 1 && m_pController->decryptData(scratch))
    sum = adler32(0, scratch);
  if (sum != qeDwgLe32(header + 0x1C) && !damagedReadable)
    needsRecovery();

  // What the data leave of the page reads as zeros.
  std::unique_ptr<uint8_t[]> buffer = newPageBuffer(m_maxPageSize, false);
  size_t written = 0;
  if (m_compressionType == 2)
  {
    written = codec.decompressR18(scratch.data(), scratch.size(), buffer.get(), size_t(m_maxPageSize));
    // A compressed page counts as full even if its data end early; an uncompressed one reports
    // only the bytes it stores.
    size = m_maxPageSize;
  }
  else
  {
    if (scratch.size() > m_maxPageSize)
      needsRecovery();
    std::memcpy(buffer.get(), scratch.data(), scratch.size());
    written = scratch.size();
    size = scratch.size();
  }
  if (written < m_maxPageSize)
    std::memset(buffer.get() + written, 0, size_t(m_maxPageSize) - written);
  return buffer;
}

// Uses the controller's shared scratch array and codec without a lock, so it must not run beside
// another load on the same controller.
std::unique_ptr<uint8_t[]> QeDwgR18PagedStream::loadPage(size_t index, uint64_t& size)
{
  return readPage(index, m_pController->pageScratch(), m_pController->codec(), nullptr, size);
}

void QeDwgR18PagedStream::readR18DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch,
                                                QeDwgR18Lz77Codec& codec)
{
  loadPageLocked(pageIndex, [&](uint64_t& size) {
    return readPage(pageIndex, scratch, codec, &m_pController->fileLock(), size);
  });
}

// --- write half -------------------------------------------------------------------

void QeDwgR18PagedStream::setWriteParameters(const QeString& name, uint32_t maxPageSize, int32_t compressionType,
                                             int32_t sectionId, int32_t encrypted)
{
  // These are the bounds the descriptor reader applies to a page size; zero would also break its
  // divisions.
  if (maxPageSize == 0 || maxPageSize > kQeDwgMaxPageBytes)
    throw QeError(eQeDwgInvalidInput);
  m_name = name;
  m_maxPageSize = maxPageSize;
  m_compressionType = compressionType;
  m_sectionId = sectionId;
  m_encrypted = encrypted;
}

void QeDwgR18PagedStream::flushPage()
{
  QeStreamBufPtr file = m_pController->fileStream();
  if (!file)
    throw QeError(eQeDwgInvalidInput);
  const std::vector<uint8_t>& mask = m_pController->fileHeader().mask;
  // The page starts on a 32-byte boundary, padded with mask bytes.
  uint64_t position = file->tell();
  // At position 501 the remainder is 21, so 11 mask bytes bring the page to 512.
  if (position % 32)
  {
    const size_t pad = size_t(32 - position % 32);
    file->writeBytes(mask.data(), pad);
    position += pad;
  }

  QeDwgPage& entry = m_pages[m_current];
  uint8_t* plain = entry.buffer.load();
  // Pages are always whole: a partial last page goes out padded with zeros,
  // or its bytes would be lost while the section length still counts them.
  std::memset(plain + entry.size, 0, size_t(m_maxPageSize - entry.size));
  std::vector<uint8_t> data;
  if (m_compressionType == 2)
    m_pController->codec().compressR18(plain, size_t(m_maxPageSize), data);
  else
    data.assign(plain, plain + m_maxPageSize);
  // Taken before encryption, because the reader compares it with the decrypted data. The other sum
  // follows what really goes to the file.
  const uint32_t dataSum = adler32(0, data);
  uint32_t sum = dataSum;
  if (m_encrypted == 1 && m_pController->security() && m_pController->security()->encryptData(data))
    sum = adler32(0, data);
  const uint32_t dataSize = uint32_t(data.size());
  // 100 bytes of data round up to 128, which makes a page of 160 bytes with its header.
  const uint32_t rounded = (dataSize + 31) & ~31u;
  uint8_t header[32] = {};
  qeDwgPutLe32(header, kQeDwgR18DataPageSignature);
  qeDwgPutLe32(header + 4, uint32_t(m_sectionId));
  qeDwgPutLe32(header + 8, dataSize);
  qeDwgPutLe32(header + 12, 32 + rounded);
  qeDwgPutLe64(header + 16, entry.start);
  qeDwgPutLe32(header + 0x1C, dataSum);
  // Computed last, while its own field is still zero, as the reader zeroes that field before
  // summing.
  qeDwgPutLe32(header + 0x18, adler32(sum, header, 32));
  const uint32_t key = uint32_t(position) ^ 0x4164536Bu;
  for (int w = 0; w < 8; ++w)
    qeDwgPutLe32(header + 4 * w, qeDwgLe32(header + 4 * w) ^ key);
  file->writeBytes(header, 32);
  file->writeBytes(data.data(), data.size());
  if (m_compressionType == 2 && rounded > dataSize)
    file->writeBytes(mask.data(), rounded - dataSize);

  std::vector<R18PageMapEntry>& pageMap = m_pController->pageMap();
  // The offset is the end of the previous entry, not `position`. The two must agree, because the
  // header was masked with `position` and is unmasked with the mapped offset. The new entry is
  // complete before the vector can reallocate, so reading through `last` is still valid here.
  const R18PageMapEntry& last = pageMap.back();
  const int32_t id = int32_t(pageMap.size());
  pageMap.push_back({id, int32_t(32 + rounded), last.offset + uint32_t(last.size)});
  entry.pageId = id;
  entry.storedSize = dataSize;
}
