// Decodes the coded headers, system pages and first data pages of real R18
// and R21 drawings with the codecs and checks every checksum on the way.

#include "fileio/dwg/QeDwgBitStream.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgModular.h"
#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgR21Checksums.h"
#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"

#include "dwg_test_util.h"

#include <cmath>
#include <cstring>
#include <map>

namespace
{
// Both tests expect these 16 bytes at the very start of the decompressed AcDb:Header section.
const uint8_t kHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                     0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};

// Builds the value byte by byte, so neither host byte order nor alignment matters. The casts come
// before the shifts because shifting a promoted int by 24 could reach its sign bit.
uint32_t le32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const uint8_t* p)
{
  return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

void putLe64(uint8_t* p, uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    p[i] = uint8_t(v >> (8 * i));
}

// Generates the XOR mask with a linear congruential generator that wraps modulo 2^32 and yields
// bits 16 to 23 of each state. The first state is 214013 + 2531011 = 2745024, which shifted right
// by 16 gives 41, or 0x29.
std::vector<uint8_t> r18Mask()
{
  std::vector<uint8_t> mask(256);
  uint32_t x = 1;
  for (auto& b : mask)
  {
    x = x * 214013u + 2531011u;
    b = uint8_t(x >> 16);
  }
  return mask;
}

struct R18Header
{
  // Absolute file position: the stored value is relative to 0x100, which readR18Header adds.
  uint64_t pageMapOffset = 0;
  uint32_t sectionMapId = 0;
  uint32_t maxPageId = 0;
};

// Unmasks and checks the 0x6C-byte block; answers eQeDwgFileNeedsRecovery or eQeCrcMismatch on
// failure, 0 on success.
int readR18Header(std::vector<uint8_t> block, R18Header& header)
{
  // The block is passed by value, so unmasking leaves the caller's bytes masked and reusable. It
  // must hold at least 0x6C bytes.
  const std::vector<uint8_t> mask = r18Mask();
  for (size_t i = 0; i < 0x6C; ++i)
    block[i] ^= mask[i];
  const uint32_t stored = le32(&block[0x68]);
  // The CRC was computed with its own field set to zero, so the stored value has to be saved
  // before this clears it.
  std::memset(&block[0x68], 0, 4);
  // Twelve bytes include the terminating zero of the 11-character ID. A mismatch returns before
  // any header field is written, whereas a CRC mismatch leaves the fields filled.
  if (std::memcmp(block.data(), "AcFssFcAJMB", 12) != 0)
    return 169;
  header.pageMapOffset = le64(&block[0x54]) + 0x100;
  header.sectionMapId = le32(&block[0x5C]);
  header.maxPageId = le32(&block[0x60]);
  return qeDwgCrc32(block.data(), 0x6C) == stored ? 0 : 81;
}

// Reads one system page: a 20-byte header, then compressed data. The expectations do not stop the
// function, so a wrong type or checksum is reported and decoding still goes on.
std::vector<uint8_t> readR18SystemPage(const std::vector<uint8_t>& file, uint64_t offset, uint32_t type)
{
  QeDwgByteReader reader(file.data(), file.size());
  reader.seek(size_t(offset));
  uint8_t header[20];
  reader.readBytes(header, 20);
  EXPECT_EQ(le32(header), type);
  const uint32_t decompressed = le32(header + 4);
  const uint32_t compressed = le32(header + 8);
  const uint32_t checksum = le32(header + 16);
  std::memset(header + 16, 0, 4);
  std::vector<uint8_t> data(compressed);
  reader.readBytes(data.data(), compressed);
  // The header's sum, taken with its checksum field zeroed, seeds the sum over the still
  // compressed data. Data pages chain the two in the opposite order.
  const uint32_t sum = qeDwgAdler32(qeDwgAdler32(0, header, 20), data.data(), data.size());
  EXPECT_EQ(sum, checksum);
  std::vector<uint8_t> out;
  QeDwgR18Lz77Codec codec;
  codec.decompressR18IntoArray(data, out, decompressed);
  return out;
}
} // namespace

TEST(DwgContainerFiles, R18HeaderPagesAndHeaderSection)
{
  std::vector<uint8_t> file;
  if (!dwgReadFile(dwgCorpusPath("sample_AC1018.dwg"), file))
    GTEST_SKIP() << "corpus not present";
  ASSERT_GT(file.size(), 0x100u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "AC1018");

  EXPECT_EQ(r18Mask()[0], 0x29);
  EXPECT_EQ(r18Mask()[7], 0xAE);
  // The size check above covers this range, which ends at 0xEC.
  const std::vector<uint8_t> block(file.begin() + 0x80, file.begin() + 0x80 + 0x6C);
  R18Header header;
  ASSERT_EQ(readR18Header(block, header), 0);
  std::vector<uint8_t> flipped = block;
  // Offset 0x10 lies behind the ID and outside the parsed fields, so only the CRC can notice the
  // change.
  flipped[0x10] ^= 1;
  EXPECT_EQ(readR18Header(flipped, header), 81);
  // Zeros unmask to the mask itself, which does not match the ID.
  EXPECT_EQ(readR18Header(std::vector<uint8_t>(0x6C, 0), header), 169);
  ASSERT_EQ(readR18Header(block, header), 0);

  // Page map: (id, size) pairs with running addresses from 0x100.
  const std::vector<uint8_t> pageMap = readR18SystemPage(file, header.pageMapOffset, 0x41630E3B);
  ASSERT_FALSE(pageMap.empty());
  std::map<int32_t, uint64_t> pageOffset;
  QeDwgByteReader pages(pageMap.data(), pageMap.size());
  uint64_t address = 0x100;
  while (!pages.atEnd())
  {
    const int32_t id = int32_t(pages.readUInt32());
    const int32_t size = int32_t(pages.readUInt32());
    // A negative id has 16 more bytes in its record and gets no map entry, but its size still
    // moves the running address. Sizes 0x20 and 0x40 put the first two pages at 0x100 and 0x120,
    // and the third at 0x160.
    if (id < 0)
      pages.seek(pages.tell() + 16);
    else
      pageOffset[id] = address;
    address += uint32_t(size);
  }
  // Needed before the operator[] lookup below, which would silently insert offset 0 for an unknown
  // id.
  ASSERT_TRUE(pageOffset.count(int32_t(header.sectionMapId)));

  // Section map: descriptions with their page lists.
  const std::vector<uint8_t> sectionMap =
    readR18SystemPage(file, pageOffset[int32_t(header.sectionMapId)], 0x4163003B);
  QeDwgByteReader sections(sectionMap.data(), sectionMap.size());
  const uint32_t count = sections.readUInt32();
  sections.seek(sections.tell() + 16);
  bool sawHeader = false;
  for (uint32_t s = 0; s < count; ++s)
  {
    sections.readUInt64(); // section length
    const uint32_t pageCount = sections.readUInt32();
    const uint32_t maxPageSize = sections.readUInt32();
    sections.readUInt32();
    const uint32_t compression = sections.readUInt32();
    sections.readUInt32();
    const uint32_t encrypted = sections.readUInt32();
    // One byte more than the stored field, so a name that fills all 64 bytes is still terminated.
    char name[65] = {};
    sections.readBytes(reinterpret_cast<uint8_t*>(name), 64);
    for (uint32_t p = 0; p < pageCount; ++p)
    {
      // All three values are read before the filter below; skipping earlier would misalign every
      // following record.
      const int32_t pageId = int32_t(sections.readUInt32());
      const uint32_t storedSize = sections.readUInt32();
      const uint64_t start = sections.readUInt64();
      if (std::string(name) != "AcDb:Header" || start != 0)
        continue;
      // The first data page of the header section: masked header, two Adler-32
      // sums, LZ77 data that starts with the header sentinel.
      ASSERT_EQ(compression, 2u);
      ASSERT_EQ(encrypted, 0u);
      ASSERT_TRUE(pageOffset.count(pageId));
      const uint64_t offset = pageOffset[pageId];
      // The code below takes raw pointers into the file, so the 32-byte page header and its data
      // must both fit first.
      ASSERT_LE(offset + 32 + storedSize, file.size());
      uint8_t pageHeader[32];
      std::memcpy(pageHeader, &file[size_t(offset)], 32);
      // The key depends on the page's file position, so a wrong offset also unmasks to garbage.
      // For a page at 0x100 it is 0x4164526B.
      const uint32_t key = uint32_t(offset) ^ 0x4164536Bu;
      for (int w = 0; w < 8; ++w)
      {
        const uint32_t v = le32(pageHeader + 4 * w) ^ key;
        for (int i = 0; i < 4; ++i)
          pageHeader[4 * w + i] = uint8_t(v >> (8 * i));
      }
      ASSERT_EQ(le32(pageHeader), 0x4163043Bu);
      ASSERT_EQ(le32(pageHeader + 8), storedSize);
      const uint8_t* data = &file[size_t(offset) + 32];
      // Data first: its sum is stored at 0x1C and also seeds the header's sum. For the latter only
      // the field at 0x18 is zeroed, while 0x1C keeps its value.
      const uint32_t dataSum = qeDwgAdler32(0, data, storedSize);
      EXPECT_EQ(dataSum, le32(pageHeader + 0x1C));
      const uint32_t headerSum = le32(pageHeader + 0x18);
      std::memset(pageHeader + 0x18, 0, 4);
      EXPECT_EQ(qeDwgAdler32(dataSum, pageHeader, 32), headerSum);

      std::vector<uint8_t> plain(maxPageSize);
      QeDwgR18Lz77Codec codec;
      const size_t produced = codec.decompressR18(data, storedSize, plain.data(), plain.size());
      // Room for the sentinel and the 4-byte size, which also keeps produced - 20 below from
      // wrapping.
      ASSERT_GT(produced, 16u + 4u);
      EXPECT_EQ(std::memcmp(plain.data(), kHeaderSentinel, 16), 0);

      // The header variables start with four BD values; the bit stream reads them in place.
      QeDwgByteReader sizes(plain.data() + 16, produced - 16);
      const uint32_t sectionSize = sizes.readUInt32();
      ASSERT_LE(sectionSize, produced - 20);
      QeDwgBitStream bits;
      bits.attachBytes(plain.data() + 20, sectionSize);
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(bits.rdBD()));
      // A copy of the compressed page recompresses and decodes to the same bytes.
      std::vector<uint8_t> again;
      codec.compressR18(plain.data(), produced, again);
      std::vector<uint8_t> back;
      codec.decompressR18IntoArray(again, back, produced);
      // Only the decoded bytes are compared, because another encoder may choose different matches
      // for the same data.
      EXPECT_EQ(back, std::vector<uint8_t>(plain.begin(), plain.begin() + ptrdiff_t(produced)));
      sawHeader = true;
    }
  }
  // Without this a file lacking the section would pass, as the checks inside the loop would never
  // run.
  EXPECT_TRUE(sawHeader);
}

namespace
{
// Callers fill this by position from header fields, so the member order must not change. The
// offset is relative to 0x480, and the sizes and CRCs come in pairs for the stored and the
// decompressed form.
struct R21SystemPage
{
  uint64_t offset;
  uint64_t storedSize;
  uint64_t size;
  uint64_t storedCrc;
  uint64_t crc;
  uint64_t repeat;
  uint64_t seed;
};

// Collects every sixth bit from bit 59 down to bit 5 into result bits 0 to 9, so the seed is at
// most 1023. Bit 59 alone gives 1, bit 5 alone gives 512.
uint64_t gatherSeedBits(uint64_t v)
{
  uint64_t result = 0;
  for (int k = 0; k < 10; ++k)
    result |= ((v >> (59 - 6 * k)) & 1) << k;
  return result;
}

std::vector<uint8_t> readR21SystemPage(const std::vector<uint8_t>& file, const R21SystemPage& page)
{
  const QeDwgReedSolomonCodec rs = QeDwgReedSolomonCodec::makeRs255_239();
  // The stored data is padded to 8 bytes and repeated, then split into 239-byte payloads. A stored
  // size of 100 with repeat 3 gives 312 bytes, hence 2 codewords and 510 bytes in the file.
  const uint64_t encoded = ((page.storedSize + 7) & ~uint64_t(7)) * page.repeat;
  const uint64_t codewords = (encoded + 238) / 239;
  const uint64_t start = page.offset + 0x480;
  EXPECT_LE(start + codewords * 255, file.size());
  // A fatal assertion cannot be used in a function that returns a value, so the bounds failure
  // returns an empty page, which the callers assert against.
  if (start + codewords * 255 > file.size())
    return {};
  std::vector<uint8_t> decoded;
  rsDecodeInterleaved(decoded, std::span<const uint8_t>(&file[size_t(start)], size_t(codewords * 255)),
                      size_t(encoded), size_t(codewords), rs);
  // Covers only the stored bytes, not the padding or the repeats behind them.
  EXPECT_EQ(crc64Seed(decoded.data(), size_t(page.storedSize), page.seed), page.storedCrc);
  std::vector<uint8_t> out(size_t(page.size));
  // Equal sizes mark a page that was stored without compression.
  if (page.storedSize != page.size)
  {
    QeDwgR21Lz77Codec codec;
    EXPECT_EQ(codec.decompressR21(decoded.data(), size_t(page.storedSize), out.data(), out.size()), out.size());
  }
  else
  {
    std::memcpy(out.data(), decoded.data(), out.size());
  }
  EXPECT_EQ(crc64Seed(out.data(), out.size(), page.seed), page.crc);
  return out;
}

// Decodes the coded file header; answers the 0x110-byte header record.
std::vector<uint8_t> readR21Header(const std::vector<uint8_t>& file, int* corrected = nullptr)
{
  const QeDwgReedSolomonCodec rs = QeDwgReedSolomonCodec::makeRs255_239();
  std::vector<uint8_t> decoded;
  // Three codewords of 255 bytes carry 3 * 239 = 717 payload bytes. The caller has to make sure
  // the file reaches past 0x80 + 765.
  const int fixed = rsDecodeInterleaved(decoded, std::span<const uint8_t>(&file[0x80], 765), 717, 3, rs);
  if (corrected)
    *corrected = fixed;
  const uint64_t check = le64(&decoded[0]);
  const uint64_t x = le64(&decoded[8]);
  uint8_t checkBlock[16];
  putLe64(checkBlock, x);
  const unsigned r = unsigned(x & 31);
  // The second half is x rotated left by its own low five bits. Zero is handled apart because
  // shifting by 64 is undefined. For x = 0x8000000000000001 the rotation is 1 and the result 3.
  putLe64(checkBlock + 8, r ? (x << r) | (x >> (64 - r)) : x);
  EXPECT_EQ(crc64EcmaSeed(checkBlock, 16, 0), check);
  const uint64_t dataCrc = le64(&decoded[16]);
  const int64_t length = int64_t(le64(&decoded[24]));
  EXPECT_TRUE(length == -0x110 || (length >= 0 && length <= 0x110)) << length;
  // A negative length means the 0x110-byte record is stored uncompressed; otherwise it is the
  // compressed length.
  const size_t dataLength = length < 0 ? 0x110 : size_t(length);
  EXPECT_EQ(crc64EcmaSeedSum(&decoded[32], dataLength, 0), dataCrc);
  std::vector<uint8_t> header(0x110);
  if (length < 0)
  {
    std::memcpy(header.data(), &decoded[32], 0x110);
  }
  else
  {
    QeDwgR21Lz77Codec codec;
    EXPECT_EQ(codec.decompressR21(&decoded[32], dataLength, header.data(), header.size()), header.size());
  }
  const uint64_t headerCrc = le64(&header[0x108]);
  // The record's last 8 bytes hold its own CRC. They are zeroed in a copy, so the returned header
  // keeps the stored value.
  std::vector<uint8_t> zeroed = header;
  std::memset(&zeroed[0x108], 0, 8);
  EXPECT_EQ(crc64EcmaSeedSum(zeroed.data(), zeroed.size(), 0), headerCrc);
  return header;
}
} // namespace

TEST(DwgContainerFiles, R21HeaderSystemPagesAndHeaderSection)
{
  std::vector<uint8_t> file;
  if (!dwgReadFile(dwgCorpusPath("sample_AC1021.dwg"), file))
    GTEST_SKIP() << "corpus not present";
  ASSERT_GT(file.size(), 0x480u);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "AC1021");

  int corrected = -1;
  const std::vector<uint8_t> h = readR21Header(file, &corrected);
  EXPECT_EQ(corrected, 0);
  // The helper's expectations do not end the test, and everything below takes offsets and sizes
  // from this header.
  if (::testing::Test::HasFailure())
    return;

  // Five damaged bytes of the coded header are corrected.
  std::vector<uint8_t> damaged = file;
  // All five offsets lie inside the 765 coded bytes. A codeword can correct 8 bytes, so the damage
  // is repairable however it is spread over the three.
  for (size_t i : {0x80u, 0x90u, 0x123u, 0x200u, 0x2FCu})
    damaged[i] ^= 0xA5;
  EXPECT_EQ(readR21Header(damaged, &corrected), h);
  EXPECT_EQ(corrected, 5);

  const auto field = [&](size_t offset) { return le64(&h[offset]); };
  const uint64_t dataSeed = field(0xF0);
  // A data seed of zero switches off seeding for both maps as well.
  const uint64_t pageMapSeed = dataSeed ? gatherSeedBits(field(0x20)) : 0;
  const uint64_t sectionMapSeed = dataSeed ? gatherSeedBits(field(0xE0)) : 0;

  const std::vector<uint8_t> pageMap = readR21SystemPage(
    file, {field(0x38), field(0x50), field(0x58), field(0x10), field(0x80), field(0x18), pageMapSeed});
  ASSERT_FALSE(pageMap.empty());
  std::map<int64_t, std::pair<uint64_t, uint64_t>> pages; // id -> (offset, size)
  QeDwgByteReader pm(pageMap.data(), pageMap.size());
  uint64_t running = 0;
  while (!pm.atEnd())
  {
    const uint64_t size = pm.readUInt64();
    const int64_t id = int64_t(pm.readUInt64());
    // Negative ids are entered under their absolute value, unlike in the R18 map. Offsets start at
    // 0 because 0x480 is added on use: sizes 0x400 and 0x800 put the third page at 0xC00.
    pages[id < 0 ? -id : id] = {running, size};
    running += size;
  }
  const int64_t sectionMapId = int64_t(field(0xC0));
  ASSERT_TRUE(pages.count(sectionMapId));
  const std::vector<uint8_t> sectionMap =
    readR21SystemPage(file, {pages[sectionMapId].first, field(0xB0), field(0xC8), field(0xD0), field(0xA8),
                             field(0xD8), sectionMapSeed});
  ASSERT_FALSE(sectionMap.empty());

  QeDwgByteReader sm(sectionMap.data(), sectionMap.size());
  bool sawHeader = false;
  const QeDwgReedSolomonCodec rs251 = QeDwgReedSolomonCodec::makeRs255_251();
  // A section record begins with eight 64-bit values, so a shorter tail cannot hold another one.
  while (sm.remaining() >= 64)
  {
    uint64_t fixed[8];
    for (auto& v : fixed)
      v = sm.readUInt64();
    const uint64_t nameBytes = fixed[4];
    // Checked before the string is allocated, so a corrupt length cannot request a huge buffer.
    ASSERT_LE(nameBytes, sm.remaining());
    std::u16string name(size_t(nameBytes / 2), u'\0');
    for (auto& unit : name)
      unit = sm.readUInt16();
    // Drops a stored terminator, which would make the comparison with the literal fail.
    if (!name.empty() && name.back() == 0)
      name.pop_back();
    const uint64_t encoding = fixed[6];
    const uint64_t pageCount = fixed[7];
    for (uint64_t p = 0; p < pageCount; ++p)
    {
      uint64_t rec[7];
      for (auto& v : rec)
        v = sm.readUInt64();
      if (name != u"AcDb:Header" || rec[0] != 0)
        continue;
      // rec: start, page size, id, uncompressed, compressed, checksum, CRC-64.
      ASSERT_EQ(encoding, 4u);
      ASSERT_TRUE(pages.count(int64_t(rec[2])));
      const uint64_t offset = pages[int64_t(rec[2])].first + 0x480;
      const uint64_t storedSize = pages[int64_t(rec[2])].second;
      ASSERT_LE(offset + storedSize, file.size());
      // Pads to 8 bytes and rounds up to 251-byte payloads: 1000 compressed bytes need 4
      // codewords, or 1020 bytes in the file.
      const uint64_t a = (rec[4] + 7) & ~uint64_t(7);
      const uint64_t codewords = (a + 250) / 251;
      ASSERT_LE(codewords * 255, storedSize);
      std::vector<uint8_t> data;
      rsDecodeInterleaved(data, std::span<const uint8_t>(&file[size_t(offset)], size_t(codewords * 255)),
                          size_t(codewords * 251), size_t(codewords), rs251);
      // The CRC covers the compressed bytes, while the checksum in rec[5] covers the decompressed
      // ones; both start from the data seed.
      EXPECT_EQ(crc64Seed(data.data(), size_t(rec[4]), dataSeed), rec[6]);
      std::vector<uint8_t> plain(static_cast<size_t>(rec[3]));
      if (rec[4] != rec[3])
      {
        QeDwgR21Lz77Codec codec;
        EXPECT_EQ(codec.decompressR21(data.data(), size_t(rec[4]), plain.data(), plain.size()), plain.size());
      }
      else
      {
        std::memcpy(plain.data(), data.data(), plain.size());
      }
      EXPECT_EQ(uint64_t(r21Checksum(plain.data(), plain.size(), dataSeed)), rec[5]);
      ASSERT_GT(plain.size(), 16u);
      EXPECT_EQ(std::memcmp(plain.data(), kHeaderSentinel, 16), 0);
      sawHeader = true;
    }
  }
  // Fails when no first page of the header section was found, in which case none of the checks
  // above ran.
  EXPECT_TRUE(sawHeader);
}
