/*
 * Unmasks the 0x6C-byte header block, checks its identification and CRC, and fills the header
 * record with the page map offset, the section map id and the other fields. The constructor builds
 * the mask first, because unmasking reads it. The block is changed before any check, so a second
 * attempt needs the bytes read from the file afresh.
 */
#include "fileio/dwg/container/QeDwgR18FileController.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeStreamWithCrc.h"

#include <cstring>

void buildR18HeaderMask(std::vector<uint8_t>& mask)
{
  mask.assign(256, 0);
  uint32_t x = 1;
  for (uint8_t& b : mask)
  {
    // Each byte is bits 16 to 23 of the new state: from 1 the state becomes 2745024, so the first
    // byte is 0x29.
    x = x * 214013u + 2531011u;
    b = uint8_t(x >> 16);
  }
}

QeDwgR18FileController::QeDwgR18FileController()
{
  buildR18HeaderMask(m_header.mask);
  m_pageMap.push_back({0, 0x100, 0});
}

QeDwgR18FileController::~QeDwgR18FileController() = default;

void QeDwgR18FileController::readR18FileHeader(uint8_t* block)
{
  for (size_t i = 0; i < kQeDwgR18HeaderBlockSize; ++i)
    block[i] ^= m_header.mask[i];
  const uint32_t storedCrc = qeDwgLe32(block + 0x68);
  std::memset(block + 0x68, 0, 4);

  QeFlatMemStreamPtr memory = QeFlatMemStream::createNew(block, kQeDwgR18HeaderBlockSize);
  QeStreamWithCrc32Ptr crcStream = createCrc32Stream(memory.get());
  uint8_t id[12];
  crcStream->readBytes(id, 12);
  // Compared as a C string: the twelfth byte must be the terminator.
  if (std::memcmp(id, "AcFssFcAJMB", 12) != 0)
    throw QeError(eQeDwgNeedsRecovery);

  auto rd32 = [&] {
    uint8_t b[4];
    crcStream->readBytes(b, 4);
    return qeDwgLe32(b);
  };
  auto rd64 = [&] {
    uint8_t b[8];
    crcStream->readBytes(b, 8);
    return qeDwgLe64(b);
  };
  // Words that are not kept must still be read: they move the stream on to the next field and
  // belong to the CRC.
  rd32();
  rd32();
  rd32();
  m_header.value18 = rd32();
  m_header.value1C = rd32();
  m_header.value20 = rd32();
  m_header.value24 = rd32();
  m_header.lastPageId = rd32();
  m_header.lastPageEnd = rd64();
  m_header.value34 = rd64();
  m_header.value3C = rd32();
  m_header.value40 = rd32();
  rd32();
  rd32();
  rd32();
  m_header.value50 = rd32();
  m_header.pageMapOffset = rd64() + 0x100;
  m_header.sectionMapId = rd32();
  m_header.maxPageId = rd32();
  m_header.value64 = rd32();
  rd32(); // the zeroed CRC field
  if (~crcStream->crc != storedCrc)
    throw QeError(eQeDwgCrcMismatch);
}
