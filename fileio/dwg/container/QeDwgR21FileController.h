#pragma once

// The R21 container's file controller: the Reed-Solomon coded file header at
// 0x80, the system pages (page map and section map), the page map, and what
// the section streams reach through it (codecs, seeds, pad bytes, scratch
// arrays beside what every paged container has).

#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"
#include "fileio/dwg/container/QeDwgPagedContainer.h"

#include <array>
#include <cstdint>
#include <vector>

// Offset of the data area: page offsets count from here.
constexpr uint64_t kQeDwgR21DataStart = 0x480;

// The file header record: 34 64-bit fields at record offsets 0x00..0x108.
struct R21FileHeader
{
  std::array<uint64_t, 34> fields{};
  uint64_t field(size_t recordOffset) const { return fields[recordOffset / 8]; }
  void setField(size_t recordOffset, uint64_t value) { fields[recordOffset / 8] = value; }
};

struct R21PageMapEntry
{
  int64_t pageId = 0;
  int64_t offset = 0; // from kQeDwgR21DataStart
  int64_t size = 0;
};

struct R21PadGenerator
{
  uint32_t seedA = 0;
  uint32_t seedB = 0;
  uint32_t index = 0;
  std::array<uint32_t, 624> state{};
  std::array<uint8_t, 512> pad{};
};
void seedR21PadGenerator(R21PadGenerator& generator, uint32_t seedA, uint32_t seedB);

// Bits 59, 53, ..., 5 of the value as bits 0 to 9.
uint64_t gatherR21SeedBits(uint64_t value);

class QeDwgR21FileController : public QeDwgPagedContainer
{
public:
  QeDwgR21FileController();
  virtual ~QeDwgR21FileController();

  // 26 for "AC701a", 27 for "AC1021"; the header layout follows it.
  void setVersion(int versionNumber, int maintenanceVersion)
  {
    m_version = versionNumber;
    m_maintenanceVersion = maintenanceVersion;
  }
  int version() const { return m_version; }
  int maintenanceVersion() const { return m_maintenanceVersion; }

  // Reads and checks the coded header at 0x80. Raises eQeInvalidInput for an
  // invalid data length and eQeCrcMismatch for a failed check (or a file too
  // short to hold it).
  void readR21FileHeader();
  // Seeds the pad generator from record field 0x100 (after the header).
  void reseedPadGenerator();

  // Reads, decodes, checks and decompresses one system page; answers the
  // controller's scratch array holding the page. Raises 81.
  std::vector<uint8_t>& readR21SystemPage(uint64_t offset, uint64_t storedSize, uint64_t decompressedSize,
                                          uint64_t storedCrc, uint64_t decompressedCrc, uint64_t repeatFactor,
                                          uint64_t seed);

  // Write half: appends the encoded bytes at the stream's position, padded to
  // 32 bytes from the pad block, and a page map entry whose id is its index
  // (the first id is 1); answers the id.
  int64_t writeR21SystemPage(const std::vector<uint8_t>& encoded);

  // Page map offset + 0x480 and size of a page id; 28 for an unknown id.
  uint64_t r21PageFileOffset(int64_t pageId) const;
  uint64_t r21PageStoredSize(int64_t pageId) const;

  const R21FileHeader& fileHeader() const { return m_header; }
  R21FileHeader& fileHeader() { return m_header; }
  std::vector<R21PageMapEntry>& pageMap() { return m_pageMap; }
  const std::vector<R21PageMapEntry>& pageMap() const { return m_pageMap; }
  // Seed of the data-page checks (record field 0xF0).
  uint64_t dataSeed() const { return m_header.field(0xF0); }

  QeDwgR21Lz77Codec& codec() { return m_codec; }
  const QeDwgReedSolomonCodec& rs239() const { return m_rs239; }
  const QeDwgReedSolomonCodec& rs251() const { return m_rs251; }
  std::vector<uint8_t>& scratch() { return m_scratch; }
  std::vector<uint8_t>& decodedScratch() { return m_decoded; }
  const R21PadGenerator& padGenerator() const { return m_pad; }

protected:
  int m_version = kQeDwgVersionAC1021;
  int m_maintenanceVersion = 0;
  QeDwgR21Lz77Codec m_codec;
  QeDwgReedSolomonCodec m_rs239;
  QeDwgReedSolomonCodec m_rs251;
  std::vector<uint8_t> m_scratch;
  std::vector<uint8_t> m_decoded;
  R21PadGenerator m_pad;
  std::vector<R21PageMapEntry> m_pageMap;
  R21FileHeader m_header;
  uint64_t m_initialDataSeed = 0;
};
