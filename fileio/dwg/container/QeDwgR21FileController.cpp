/*
 * Decodes and checks the R21 file header and the system pages, and keeps the generator whose bytes
 * fill the space after written pages. Header and system pages go through the same stages:
 * Reed-Solomon data, a checksum, decompression if needed, then a checksum of the result. The
 * header must be read first, since its fields supply the sizes, checksums and seeds that callers
 * pass for system pages. Both readers share `m_scratch` and `m_decoded`, so each call overwrites
 * the previous result.
 */
#include "fileio/dwg/container/QeDwgR21FileController.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include <cstring>
#include <ctime>
#include <span>

namespace
{
[[noreturn]] void crcMismatch() { throw QeError(eQeDwgCrcMismatch); }

// A generator of our own with the run-time library's sequence, so that the
// shared C generator is never reseeded behind anyone's back.
struct SeedRandom
{
  uint32_t state;
  int next()
  {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
};

uint32_t randomSeedWord(SeedRandom& random)
{
  // Two separate statements fix which draw becomes the high half; inside one expression the order
  // of the calls would be open. A draw of 16384 scales to 32767, and the largest, 32767, to 65533.
  const int r1 = random.next();
  const int r2 = random.next();
  const uint32_t high = uint32_t(double(r1) / 32768.0 * 65535.0);
  const uint32_t low = uint32_t(double(r2) / 32768.0 * 65535.0);
  return (high << 16) | (low & 0xFFFF);
}

uint64_t rotateLeft(uint64_t x, unsigned bits)
{
  bits &= 63;
  // Zero needs its own case, because shifting a 64-bit value by 64 is undefined.
  return bits ? (x << bits) | (x >> (64 - bits)) : x;
}

// Header offset -> record offset of the "AC701a" layout (-1: not kept).
constexpr int kAc701aMap[29] = {0x00, 0x08, -1,   -1,   -1,   -1,   0x108, 0x40, 0x38, 0x30,
                                0x28, 0x48, 0x58, 0x50, 0x60, 0x68, -1,    -1,   0x18, 0x10,
                                0x80, 0xC0, 0xB8, 0xA8, 0xC8, 0xD0, 0xB0,  -1,   0xD8};
} // namespace

// Collects every sixth bit, from bit 59 down to bit 5, into bits 0 to 9. A value with only bit 59
// set gives 1, one with only bit 5 set gives 0x200, and no result exceeds 1023.
uint64_t gatherR21SeedBits(uint64_t value)
{
  uint64_t result = 0;
  for (int k = 0; k < 10; ++k)
    result |= ((value >> (59 - 6 * k)) & 1) << k;
  return result;
}

// The two seeds make the first two state words, and the Mersenne Twister initialisation recurrence
// fills the rest. The pad is the first 128 words as they stand, low byte first, 512 bytes in all,
// so equal seeds give equal pads.
void seedR21PadGenerator(R21PadGenerator& generator, uint32_t seedA, uint32_t seedB)
{
  generator.seedA = seedA;
  generator.seedB = seedB;
  generator.state[0] = seedA * 214013u + 2531011u;
  generator.state[1] = seedB * 214013u + 2531011u;
  for (uint32_t i = 2; i < 624; ++i)
    generator.state[i] = 1812433253u * (generator.state[i - 1] ^ (generator.state[i - 1] >> 30)) + i;
  generator.index = 0;
  for (size_t w = 0; w < 128; ++w)
  {
    const uint32_t word = generator.state[generator.index];
    generator.index = generator.index + 1 == 624 ? 0 : generator.index + 1;
    for (int b = 0; b < 4; ++b)
      generator.pad[4 * w + size_t(b)] = uint8_t(word >> (8 * b));
  }
}

QeDwgR21FileController::QeDwgR21FileController()
  : m_rs239(QeDwgReedSolomonCodec::makeRs255_239()), m_rs251(QeDwgReedSolomonCodec::makeRs255_251())
{
  SeedRandom random{uint32_t(uint64_t(std::time(nullptr)))};
  const uint32_t s1 = randomSeedWord(random);
  const uint32_t s2 = randomSeedWord(random);
  seedR21PadGenerator(m_pad, s2, s1);
  m_header.setField(0x00, 0x70);
  m_header.setField(0x70, 32);
  m_header.setField(0x78, 64);
  m_header.setField(0x88, 0xF800);
  m_header.setField(0x90, 4);
  m_header.setField(0x98, 1);
  m_header.setField(0xE8, 0x60100);
  // Low half `s2`, high half `s1`: the same order as the call above, so that reseeding from this
  // field rebuilds the same generator.
  m_header.setField(0x100, uint64_t(s2) | uint64_t(s1) << 32);
  m_header.setField(0x20, m_initialDataSeed);
  m_header.setField(0xE0, m_initialDataSeed);
  m_header.setField(0xF0, m_initialDataSeed);
}

QeDwgR21FileController::~QeDwgR21FileController() = default;

void QeDwgR21FileController::reseedPadGenerator()
{
  const uint64_t seeds = m_header.field(0x100);
  seedR21PadGenerator(m_pad, uint32_t(seeds), uint32_t(seeds >> 32));
}

void QeDwgR21FileController::readR21FileHeader()
{
  const bool r21 = m_version >= kQeDwgVersionAC1021;
  const size_t headerSize = r21 ? 0x110 : 0xE8;
  QeStreamBufPtr file = fileStream();
  if (!file || file->length() < 0x80 + 0x400)
    crcMismatch();
  file->seek(0x80, kQeSeekFromStart);
  m_scratch.assign(0x400, 0);
  file->readBytes(m_scratch.data(), 0x400);

  m_decoded.clear();
  // The first 765 bytes are three interleaved codewords of 255 bytes with 239 data bytes each,
  // hence 717 decoded bytes.
  rsDecodeInterleaved(m_decoded, std::span<const uint8_t>(m_scratch.data(), 765), 717, 3, m_rs239);
  const uint8_t* d = m_decoded.data();

  // Four 64-bit words come before the data. The older layout swaps the words within each pair and
  // uses other checksum variants.
  const uint64_t check = qeDwgLe64(d + (r21 ? 0 : 8));
  const uint64_t x = qeDwgLe64(d + (r21 ? 8 : 0));
  uint8_t checkBlock[16];
  qeDwgPutLe64(checkBlock, x);
  qeDwgPutLe64(checkBlock + 8, r21 ? rotateLeft(x, unsigned(x & 31)) : x);
  if ((r21 ? crc64EcmaSeed(checkBlock, 16, 0) : crc64Seed(checkBlock, 16, 0)) != check)
    crcMismatch();

  const uint64_t dataCrc = qeDwgLe64(d + (r21 ? 16 : 24));
  const int64_t length = int64_t(qeDwgLe64(d + (r21 ? 24 : 16)));
  // A length equal to minus the header size marks data stored without compression. In the newer
  // layout -272 means a plain copy, 200 means 200 compressed bytes, and -5 is rejected. The upper
  // bound also keeps the data inside the 717 decoded bytes.
  const bool stored = length == -int64_t(headerSize);
  if (!stored && (length < 0 || length > int64_t(headerSize)))
    throw QeError(eQeDwgInvalidInput);
  const size_t dataLength = stored ? headerSize : size_t(length);
  const uint8_t* data = d + 32;
  if ((r21 ? crc64EcmaSeedSum(data, dataLength, 0) : crc64EcmaSeed(data, dataLength, 0)) != dataCrc)
    crcMismatch();

  m_scratch.assign(headerSize, 0);
  if (stored)
    std::memcpy(m_scratch.data(), data, headerSize);
  else
    m_codec.decompressR21(data, dataLength, m_scratch.data(), headerSize);

  if (r21)
  {
    for (size_t i = 0; i < 34; ++i)
      m_header.fields[i] = qeDwgLe64(&m_scratch[8 * i]);
  }
  else
  {
    // Entry `i` tells where the word at byte 8 * i belongs: word 6, at 0x30, goes to 0x108. Fields
    // the table does not name, such as 0x20, 0xE0 and 0xF0, keep the values they had.
    for (size_t i = 0; i < 29; ++i)
      if (kAc701aMap[i] >= 0)
        m_header.setField(size_t(kAc701aMap[i]), qeDwgLe64(&m_scratch[8 * i]));
  }

  // The header's checksum was computed with its own field zeroed. The field has already been
  // copied out, so clearing it here loses nothing.
  std::memset(&m_scratch[r21 ? 0x108 : 0x30], 0, 8);
  const uint64_t headerCrc =
    r21 ? crc64EcmaSeedSum(m_scratch.data(), headerSize, 0) : crc64EcmaSeed(m_scratch.data(), headerSize, 0);
  if (headerCrc != m_header.field(0x108))
    crcMismatch();

  // The two seeds are spread over the bits of their fields and are gathered in place, so callers
  // read them ready for use. A zero at 0xF0 means both seeds are 0.
  if (m_header.field(0xF0) != 0)
  {
    m_header.setField(0x20, gatherR21SeedBits(m_header.field(0x20)));
    m_header.setField(0xE0, gatherR21SeedBits(m_header.field(0xE0)));
  }
  else
  {
    m_header.setField(0x20, 0);
    m_header.setField(0xE0, 0);
  }
}

// Returns a reference to the shared scratch array, valid until the next header or system page
// read; a caller that needs the bytes longer must copy them.
std::vector<uint8_t>& QeDwgR21FileController::readR21SystemPage(uint64_t offset, uint64_t storedSize,
                                                                 uint64_t decompressedSize, uint64_t storedCrc,
                                                                 uint64_t decompressedCrc, uint64_t repeatFactor,
                                                                 uint64_t seed)
{
  QeStreamBufPtr file = fileStream();
  if (!file)
    crcMismatch();
  const uint64_t fileLength = file->length();
  // Every size comes from the header: bound them by the file before any of
  // them sizes a buffer or a read.
  if (offset > fileLength || kQeDwgR21DataStart > fileLength - offset || storedSize > fileLength ||
      repeatFactor > fileLength || decompressedSize > kQeDwgMaxPageBytes)
    crcMismatch();
  const uint64_t start = offset + kQeDwgR21DataStart;
  const bool compressed = storedSize != decompressedSize;
  // The stored size is rounded up to 8 and multiplied by the repeat factor, then split into blocks
  // of 239. For size 1000 and factor 2 that is 2000 bytes, 9 codewords and 2295 bytes to read. The
  // product can exceed 64 bits although each factor is bounded by the file length.
  const unsigned __int128 encoded = (unsigned __int128)((storedSize + 7) & ~uint64_t(7)) * repeatFactor;
  const unsigned __int128 codewords = (encoded + 238) / 239;
  if (encoded < storedSize || codewords * 255 > fileLength - start)
    crcMismatch();
  if (!compressed && decompressedSize > uint64_t(encoded))
    crcMismatch();
  const size_t encodedBytes = size_t(encoded);
  const size_t codewordCount = size_t(codewords);

  const size_t readBytes = codewordCount * 255;
  m_scratch.resize(readBytes);
  file->seek(int64_t(start), kQeSeekFromStart);
  file->readBytes(m_scratch.data(), readBytes);
  // Corrected only when the bytes as stored fail their check.
  const std::span<const uint8_t> stored(m_scratch.data(), readBytes);
  m_decoded.clear();
  rsDataOfInterleaved(m_decoded, stored, encodedBytes, codewordCount, m_rs239);
  // Only the first `storedSize` bytes are checked and used; the repeats after them are not
  // consulted.
  if (crc64Seed(m_decoded.data(), size_t(storedSize), seed) != storedCrc)
  {
    m_decoded.clear();
    rsDecodeInterleaved(m_decoded, stored, encodedBytes, codewordCount, m_rs239);
    if (crc64Seed(m_decoded.data(), size_t(storedSize), seed) != storedCrc)
      crcMismatch();
  }

  // This overwrites the bytes `stored` refers to, so it must wait until decoding is finished.
  m_scratch.assign(size_t(decompressedSize), 0);
  if (compressed)
    m_codec.decompressR21(m_decoded.data(), size_t(storedSize), m_scratch.data(), m_scratch.size());
  else
    std::memcpy(m_scratch.data(), m_decoded.data(), size_t(decompressedSize));
  if (crc64Seed(m_scratch.data(), m_scratch.size(), seed) != decompressedCrc)
    crcMismatch();
  return m_scratch;
}

// Map offsets count from the data start, which is added here. Negative ids are refused, so a page
// listed under one cannot be found by that id.
uint64_t QeDwgR21FileController::r21PageFileOffset(int64_t pageId) const
{
  if (pageId < 0 || uint64_t(pageId) >= m_pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  return uint64_t(m_pageMap[size_t(pageId)].offset) + kQeDwgR21DataStart;
}

uint64_t QeDwgR21FileController::r21PageStoredSize(int64_t pageId) const
{
  if (pageId < 0 || uint64_t(pageId) >= m_pageMap.size())
    throw QeError(eQeDwgInvalidIndex);
  return uint64_t(m_pageMap[size_t(pageId)].size);
}

int64_t QeDwgR21FileController::writeR21SystemPage(const std::vector<uint8_t>& encoded)
{
  QeStreamBufPtr file = fileStream();
  if (!file)
    throw QeError(eQeDwgInvalidInput);
  const uint64_t position = file->tell();
  // The map offset is relative to the data start and would wrap below it.
  if (position < kQeDwgR21DataStart)
    throw QeError(eQeDwgInvalidInput);
  file->writeBytes(encoded.data(), encoded.size());
  // 1000 bytes round up to 1024, so 24 pad bytes follow. The map keeps the rounded size, because
  // the page map reader finds each offset by adding up the sizes before it.
  const size_t rounded = (encoded.size() + 31) & ~size_t(31);
  if (rounded > encoded.size())
    file->writeBytes(m_pad.pad.data(), rounded - encoded.size());
  // Lookups index the map by id: the id is the entry's index.
  if (m_pageMap.empty())
    m_pageMap.push_back({});
  const int64_t id = int64_t(m_pageMap.size());
  m_pageMap.push_back({id, int64_t(position - kQeDwgR21DataStart), int64_t(rounded)});
  return id;
}
