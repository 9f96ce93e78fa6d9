/*
 * Turns the pages of one section between their stored form and plain bytes.
 * readR21SectionDescriptor builds the page list from a section map entry. readPage then locates a
 * page through the controller's page map, reads it, and undoes Reed-Solomon coding, encryption and
 * compression, with a CRC-64 test before the last two and a checksum test at the end. flushPage
 * runs the same steps in reverse and records in the page entry the sizes, checks and page id that
 * a later read depends on. Both directions take the check seed from the controller's file header,
 * so the header must hold its final seed first.
 */
#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace
{
[[noreturn]] void crcMismatch() { throw QeError(eQeDwgCrcMismatch); }

uint64_t rd64(QeStreamBuf* s)
{
  uint8_t b[8];
  s->readBytes(b, 8);
  return qeDwgLe64(b);
}
} // namespace

QeSmartPtr<QeDwgR21FileSection> QeDwgR21FileSection::createNew(QeDwgR21FileController* pController)
{
  return QeRxObjectImpl<QeDwgR21FileSection>::createObject(pController);
}

// An entry is eight 64-bit values, the name, then seven 64-bit values for each page. The map's
// fields are consumed strictly in order, so a value that is merely kept must still be read in its
// place.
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
  // Tested before the allocation, so a length field cannot ask for more memory than the map has
  // bytes left.
  if (nameBytes > pMap->bytesLeft())
    crcMismatch();
  std::vector<uint8_t> name(static_cast<size_t>(nameBytes), 0);
  pMap->readBytes(name.data(), name.size());
  std::u16string text;
  // The name is little-endian UTF-16 and ends at the first zero unit or at the end of the bytes.
  // An odd last byte is ignored.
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
  // 56 is the seven 64-bit values of one page record. The count is capped first, which keeps the
  // multiplication from overflowing.
  if (pageCount > kQeDwgMaxSectionPages || pageCount * 56 > pMap->bytesLeft())
    crcMismatch();

  m_pages.reserve(size_t(pageCount));
  uint64_t running = 0;
  for (uint64_t p = 0; p < pageCount; ++p)
  {
    const int64_t start = int64_t(rd64(pMap));
    const int64_t pageSize = int64_t(rd64(pMap));
    const int64_t pageId = int64_t(rd64(pMap));
    const int64_t uncompressedSize = int64_t(rd64(pMap));
    const int64_t compressedSize = int64_t(rd64(pMap));
    const uint64_t checksum = rd64(pMap);
    const uint64_t crc = rd64(pMap);
    // Pages in order and of sizes a buffer can hold; a gap becomes one
    // filler page, itself bounded like a page.
    if (start < 0 || uint64_t(start) < running || uncompressedSize < 0 || compressedSize < 0 ||
        uint64_t(uncompressedSize) > kQeDwgMaxPageBytes || uint64_t(compressedSize) > kQeDwgMaxPageBytes ||
        uint64_t(start) - running > kQeDwgMaxPageBytes || m_pages.size() + 2 > kQeDwgMaxSectionPages)
      crcMismatch();
    // With a first page covering 0 to 0x100 and the next starting at 0x180, a filler of 0x80 bytes
    // goes in at 0x100. The bound above adds 2 to the page count because one record can append a
    // filler and a page.
    if (uint64_t(start) > running)
      appendFiller(running, uint64_t(start) - running);
    QeDwgPage entry;
    entry.start = uint64_t(start);
    entry.capacity = uint64_t(pageSize);
    entry.pageId = pageId;
    entry.size = uint64_t(uncompressedSize);
    entry.storedSize = uint64_t(compressedSize);
    entry.checksum = checksum;
    entry.crc = crc;
    m_pages.push_back(entry);
    // The end follows from the uncompressed size, not from the capacity field, so that size
    // decides where a gap or an overlap begins.
    running = entry.start + entry.size;
  }
  rewind();
}

std::unique_ptr<uint8_t[]> QeDwgR21PagedStream::readPage(size_t index, std::vector<uint8_t>& scratch,
                                                         std::vector<uint8_t>& decoded, QeDwgR21Lz77Codec& codec,
                                                         QeMutex* pFileLock)
{
  const QeDwgPage& entry = m_pages[index];
  const uint64_t uncompressed = entry.size;
  const uint64_t fileOffset = m_pController->r21PageFileOffset(entry.pageId);
  const uint64_t storedSize = m_pController->r21PageStoredSize(entry.pageId);
  const uint64_t compressed = entry.storedSize;
  // Coded data is a multiple of 8 bytes, split into codewords of 251 data and 4 parity bytes. For
  // 1001 compressed bytes, rounded is 1008, codewords is 5, and an interleaved page needs 5 * 255
  // = 1275 stored bytes.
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
    // Holds no mutex unless one was passed in. Seek and read must stay under the same lock, since
    // other readers move the same file position. The enclosing block releases it before the slow
    // decoding starts.
    std::unique_lock<QeMutex> fileLock;
    if (pFileLock)
      fileLock = std::unique_lock<QeMutex>(*pFileLock);
    const uint64_t fileLength = file->length();
    if (fileOffset > fileLength || storedSize > fileLength - fileOffset)
      crcMismatch();
    scratch.resize(size_t(storedSize));
    file->seek(int64_t(fileOffset), kQeSeekFromStart);
    file->readBytes(scratch.data(), storedSize);
  }

  const uint64_t seed = m_pController->dataSeed();
  // Covers just the compressed bytes, not the padding up to 8 or to a full codeword. The stored
  // size test above guarantees that many bytes are present in either layout.
  auto intact = [&](const std::vector<uint8_t>& data) {
    return uint64_t(crc64Seed(data.data(), size_t(compressed), seed)) == entry.crc;
  };
  std::vector<uint8_t>* pData = &scratch;
  if (interleaved)
  {
    // A page its check vouches for as stored needs no correction; only one
    // that fails is corrected, and must pass then.
    const std::span<const uint8_t> stored(scratch.data(), size_t(codewords * 255));
    decoded.clear();
    rsDataOfInterleaved(decoded, stored, size_t(codewords * 251), size_t(codewords), m_pController->rs251());
    if (!intact(decoded))
    {
      decoded.clear();
      rsDecodeInterleaved(decoded, stored, size_t(codewords * 251), size_t(codewords), m_pController->rs251());
    }
    pData = &decoded;
  }
  if (!intact(*pData))
    crcMismatch();
  // Decryption follows the CRC test because flushPage computes the CRC over the encrypted bytes.
  // The resize first cuts off padding and parity, so that the cipher sees the exact stored length.
  if (m_encrypted == 1 && m_pController->maintenanceVersion() > 1)
  {
    pData->resize(size_t(compressed));
    m_pController->decryptData(*pData);
    if (pData->size() < compressed)
      crcMismatch();
  }

  // What the data leave of the page reads as zeros.
  std::unique_ptr<uint8_t[]> buffer = newPageBuffer(uncompressed, false);
  // Equal sizes mean the page was stored uncompressed. flushPage keeps this unambiguous by falling
  // back to the plain bytes whenever compression does not make them smaller.
  size_t written = size_t(uncompressed);
  if (compressed == uncompressed)
    std::memcpy(buffer.get(), pData->data(), size_t(uncompressed));
  else
    written = codec.decompressR21(pData->data(), size_t(compressed), buffer.get(), size_t(uncompressed));
  if (written < uncompressed)
    std::memset(buffer.get() + written, 0, size_t(uncompressed) - written);
  // The checksum has 32 bits but sits in a 64-bit field, so a nonzero upper half is a mismatch
  // too. It covers the zero-filled tail as well.
  if ((entry.checksum >> 32) != 0 || r21Checksum(buffer.get(), size_t(uncompressed), seed) != uint32_t(entry.checksum))
    crcMismatch();
  return buffer;
}

// Works in the controller's one set of scratch arrays and its codec and passes no file lock, so it
// must not run on two threads for one controller. Threads use readR21DataPageLocked with arrays of
// their own.
std::unique_ptr<uint8_t[]> QeDwgR21PagedStream::loadPage(size_t index, uint64_t& size)
{
  size = m_pages[index].size;
  return readPage(index, m_pController->scratch(), m_pController->decodedScratch(), m_pController->codec(), nullptr);
}

void QeDwgR21PagedStream::readR21DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch,
                                                std::vector<uint8_t>& decoded, QeDwgR21Lz77Codec& codec)
{
  loadPageLocked(pageIndex, [&](uint64_t& size) {
    size = m_pages[pageIndex].size;
    return readPage(pageIndex, scratch, decoded, codec, &m_pController->fileLock());
  });
}

// --- write half -------------------------------------------------------------------

void QeDwgR21PagedStream::setWriteParameters(const QeString& name, uint64_t maxPageSize, int64_t encoding,
                                             int64_t encrypted, bool compress)
{
  // The upper limit is the one readR21SectionDescriptor applies to page sizes.
  if (maxPageSize == 0 || maxPageSize > kQeDwgMaxPageBytes)
    throw QeError(eQeDwgInvalidInput);
  m_name = name;
  m_maxPageSize = maxPageSize;
  m_encoding = encoding;
  m_encrypted = encrypted;
  m_compressWrites = compress;
}

// The order is fixed by readPage: checksum of the plain bytes, compression, encryption, CRC,
// padding, coding. The page id is known last, once the controller has appended the page to the
// file and its page map.
void QeDwgR21PagedStream::flushPage()
{
  QeDwgPage& entry = m_pages[m_current];
  const uint8_t* plain = entry.buffer.load();
  const size_t size = size_t(entry.size);
  const uint64_t seed = m_pController->dataSeed();
  entry.checksum = r21Checksum(plain, size, seed);
  std::vector<uint8_t> data;
  if (m_compressWrites)
    m_pController->codec().compressR21(plain, size, data);
  if (!m_compressWrites || data.empty() || data.size() >= size)
    data.assign(plain, plain + size);
  if (m_encrypted == 1 && m_pController->security())
    m_pController->security()->encryptData(data);
  entry.storedSize = data.size();
  entry.crc = uint64_t(crc64Seed(data.data(), data.size(), seed));

  // Padding comes after storedSize and crc are set, so neither includes it. The reader works out
  // the same rounding from storedSize.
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
}
