// The R21 file header, system pages and paged stream on hand-built images.

#include "fileio/dwg/codec/QeDwgR21Checksums.h"
#include "fileio/dwg/container/QeDwgR21FileContainer.h"
#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include "dwg_test_util.h"
#include "DwgThreadStreamCheck.h"

#include <cstring>
#include <thread>

namespace
{
// Every fifth byte comes from the seeded generator and the others are i / 4, so the data holds
// short runs between irregular bytes: bytes 6 and 7 are 1, bytes 8 and 9 are 2, byte 10 is random.
// The codec thus meets both matches and literals, and the same seed gives the same bytes again.
std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
  std::vector<uint8_t> bytes(n);
  DwgTestRandom random{seed};
  for (size_t i = 0; i < n; ++i)
    bytes[i] = uint8_t(i % 5 == 0 ? random.next() : i / 4);
  return bytes;
}

// Rotates left. The count is reduced modulo 64, and 0 is handled apart because x >> 64 would be
// undefined.
uint64_t rotl(uint64_t x, unsigned r)
{
  r &= 63;
  return r ? (x << r) | (x >> (64 - r)) : x;
}

// A file whose coded header at 0x80 holds `record` (0x110 or 0xE8 bytes),
// compressed (the length field then says how long) or stored under the
// given length field.
std::vector<uint8_t> makeHeaderFile(bool r21, std::vector<uint8_t> record, int64_t lengthField, uint64_t x,
                                    bool compress)
{
  // The two layouts differ in record size, in where the record keeps its own CRC, in the CRC
  // routines and in the order of the four leading fields. The r21 flag has to select all of them
  // together.
  const size_t size = r21 ? 0x110 : 0xE8;
  EXPECT_EQ(record.size(), size);
  const size_t crcAt = r21 ? 0x108 : 0x30;
  // The record's CRC is computed with its own field zeroed and is stored afterwards. The record
  // came in by value, so the caller's copy keeps its old field.
  std::memset(&record[crcAt], 0, 8);
  const uint64_t headerCrc = r21 ? crc64EcmaSeedSum(record.data(), size, 0) : crc64EcmaSeed(record.data(), size, 0);
  qeDwgPutLe64(&record[crcAt], headerCrc);
  std::vector<uint8_t> data = record;
  if (compress)
  {
    QeDwgR21Lz77Codec codec;
    codec.compressR21(record.data(), record.size(), data);
    // The caller's length is dropped here, which is why the compressed case can pass 0.
    lengthField = int64_t(data.size());
  }
  // 717 is 3 * 239, the data of three RS(255,239) codewords, and the first 32 bytes are the check
  // fields. That leaves 685 bytes for the record, zero-filled after its end.
  data.resize(717 - 32, 0);
  std::vector<uint8_t> decoded(717, 0);
  uint8_t checkBlock[16];
  qeDwgPutLe64(checkBlock, x);
  // The second half of the check block depends on x. In the newer layout it is x rotated by its
  // own low five bits, so x = 0x21 rotates by 1 and gives 0x42. The older layout repeats x
  // unchanged.
  qeDwgPutLe64(checkBlock + 8, r21 ? rotl(x, unsigned(x & 31)) : x);
  const uint64_t check = r21 ? crc64EcmaSeed(checkBlock, 16, 0) : crc64Seed(checkBlock, 16, 0);
  // A negative length means the record is stored as is, so the CRC covers the full record. A
  // positive length is used as given, even 0x111, which still lies inside the 685 bytes. The CRC
  // then matches, and a reader can object to the length alone.
  const size_t dataLength = lengthField < 0 ? size : size_t(lengthField);
  const uint64_t dataCrc =
    r21 ? crc64EcmaSeedSum(data.data(), dataLength, 0) : crc64EcmaSeed(data.data(), dataLength, 0);
  // The newer order is check, x, CRC, length. The older one swaps both pairs: x, check, length,
  // CRC.
  qeDwgPutLe64(&decoded[r21 ? 0 : 8], check);
  qeDwgPutLe64(&decoded[r21 ? 8 : 0], x);
  qeDwgPutLe64(&decoded[r21 ? 16 : 24], dataCrc);
  qeDwgPutLe64(&decoded[r21 ? 24 : 16], uint64_t(lengthField));
  std::memcpy(&decoded[32], data.data(), data.size());
  std::vector<uint8_t> coded;
  rsEncodeInterleaved(coded, decoded, QeDwgReedSolomonCodec::makeRs255_239(), std::vector<uint8_t>(239, 0));
  // The three codewords take 765 bytes, so they run from 0x80 up to 0x37D, inside the 0x480 bytes
  // that come before the data pages.
  std::vector<uint8_t> file(0x480, 0);
  std::memcpy(&file[0x80], coded.data(), coded.size());
  return file;
}

// Each quadword holds 0x1000 plus its index, so a value shows which field it came from: the field
// at 0x38 is quadword 7 and holds 0x1007.
std::vector<uint8_t> makeRecord(size_t size)
{
  std::vector<uint8_t> record(size);
  for (size_t i = 0; i < size / 8; ++i)
    qeDwgPutLe64(&record[8 * i], 0x1000 + i);
  return record;
}

// Returns the error code of reading the header, where the tests take -1 to mean that nothing was
// thrown. The version must be set before the read because it selects the layout: 27 for the
// 0x110-byte record, 26 for the 0xE8-byte one.
int readHeader(QeDwgR21FileController& controller, std::vector<uint8_t>& file, int version)
{
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(file.data(), file.size());
  controller.setFileStream(stream.get());
  controller.setVersion(version, 0);
  return dwgErrorCode([&] { controller.readR21FileHeader(); });
}

// Data pages in a file image, RS(255,251) interleaved or with trailing parity.
struct R21Image
{
  // Page offsets count from 0x480, so the image begins with that many zero bytes and addPage
  // appends behind them.
  std::vector<uint8_t> file = std::vector<uint8_t>(0x480, 0);
  QeDwgR21FileController controller;
  QeFlatMemStreamPtr stream;
  uint64_t seed = 0x1234;

  // The reader takes the page checksum seed from header field 0xF0. It has to equal the seed that
  // addPage uses, or undamaged pages would fail their checks.
  R21Image() { controller.fileHeader().setField(0xF0, seed); }

  // The 7 values of the page's section map record.
  std::array<int64_t, 7> addPage(int64_t start, const std::vector<uint8_t>& plain, bool compress, int encoding)
  {
    std::vector<uint8_t> data = plain;
    if (compress)
    {
      QeDwgR21LZ77Compress(plain, data);
      // If compression does not make the data smaller, the plain bytes are kept. The stored size
      // then equals the plain size, which marks the page as uncompressed.
      if (data.size() >= plain.size())
        data = plain;
    }
    // The coder gets whole quadwords, for example 0x123 bytes become 0x128. The record still
    // carries the size before this padding, and the CRC stops there too.
    const size_t rounded = (data.size() + 7) & ~size_t(7);
    std::vector<uint8_t> padded = data;
    padded.resize(rounded, 0);
    std::vector<uint8_t> stored;
    const QeDwgReedSolomonCodec rs = QeDwgReedSolomonCodec::makeRs255_251();
    if (encoding == 4)
      rsEncodeInterleaved(stored, padded, rs, std::vector<uint8_t>(251, 0));
    else
    {
      stored = padded;
      std::vector<uint8_t> parity;
      rsEncodeTrailing(padded, rs, parity, std::vector<uint8_t>(251, 0));
      for (uint8_t& p : parity)
        p ^= 0xFF; // parity is never consulted on reading
      stored.insert(stored.end(), parity.begin(), parity.end());
    }
    // The page is filled up to a multiple of 32 bytes, and the page map holds this padded size.
    while (stored.size() % 32)
      stored.push_back(0);
    // The id is also the index in the page map. Callers push an empty entry first, so that index 0
    // is taken and the first page gets id 1.
    const int64_t id = int64_t(controller.pageMap().size());
    controller.pageMap().push_back({id, int64_t(file.size() - kQeDwgR21DataStart), int64_t(stored.size())});
    file.insert(file.end(), stored.begin(), stored.end());
    // The order is start, capacity, page id, plain size, stored size, checksum, CRC. The checksum
    // covers the plain bytes, while the CRC covers the bytes after compression, before padding and
    // coding.
    return {start, int64_t(plain.size()), id, int64_t(plain.size()), int64_t(data.size()),
            int64_t(r21Checksum(plain.data(), plain.size(), seed)), int64_t(crc64Seed(data.data(), data.size(), seed))};
  }

  static void QeDwgR21LZ77Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
  {
    QeDwgR21Lz77Codec codec;
    codec.compressR21(in.data(), in.size(), out);
  }

  // Call this after the last addPage and after any change to the file's size. The stream is made
  // over the vector's own memory, which a later insert could move.
  void bind()
  {
    if (controller.pageMap().empty())
      controller.pageMap().push_back({});
    stream = QeFlatMemStream::createNew(file.data(), file.size());
    controller.setFileStream(stream.get());
  }
};

// Builds one section map entry: 64 fixed bytes, the name in UTF-16 little endian with a
// terminator, then seven quadwords for each page. For "AcDb:Test" the name length is (9 + 1) * 2 =
// 20 bytes, so the page records start at byte 84.
std::vector<uint8_t> makeEntry(uint64_t length, int64_t encoding, const std::vector<std::array<int64_t, 7>>& pages,
                               const std::u16string& name = u"AcDb:Test", uint64_t maxPageSize = 0x7400)
{
  std::vector<uint8_t> e(64, 0);
  qeDwgPutLe64(&e[0], length);
  qeDwgPutLe64(&e[8], maxPageSize);
  qeDwgPutLe64(&e[24], 0xABCD);
  qeDwgPutLe64(&e[32], (name.size() + 1) * 2);
  qeDwgPutLe64(&e[48], uint64_t(encoding));
  qeDwgPutLe64(&e[56], pages.size());
  for (char16_t c : name)
  {
    e.push_back(uint8_t(c));
    e.push_back(uint8_t(c >> 8));
  }
  e.push_back(0);
  e.push_back(0);
  for (const auto& page : pages)
    for (int64_t v : page)
    {
      // Room is added first because qeDwgPutLe64 writes into bytes that must already exist.
      e.resize(e.size() + 8);
      qeDwgPutLe64(&e[e.size() - 8], uint64_t(v));
    }
  return e;
}

// Parses the entry into a section. Errors in the entry are thrown here, before any page is read.
// The entry is a copy that lives for this call, so the section map stream over it ends with the
// call.
QeDwgR21FileSectionPtr makeSection(QeDwgR21FileController& controller, std::vector<uint8_t> entry)
{
  QeDwgR21FileSectionPtr section = QeDwgR21FileSection::createNew(&controller);
  QeFlatMemStreamPtr map = QeFlatMemStream::createNew(entry.data(), entry.size());
  section->readR21SectionDescriptor(map.get());
  return section;
}
} // namespace

TEST(DwgPagedR21Header, SeedBitsAndPadGenerator)
{
  // Ten bits are gathered, every sixth one from bit 5 to bit 59, in reverse order: bit 59 becomes
  // bit 0 and bit 5 becomes bit 9 (0x200). The mask 0x0820820820820820 has just these ten set and
  // gives 0x3FF, and its complement gives 0.
  EXPECT_EQ(gatherR21SeedBits(0x0800000000000000ull), 1u);
  EXPECT_EQ(gatherR21SeedBits(0x20), 0x200u);
  EXPECT_EQ(gatherR21SeedBits(0xF7DF7DF7DF7DF7DFull & ~0x0820820820820820ull), 0u);
  EXPECT_EQ(gatherR21SeedBits(0x0820820820820820ull), 0x3FFu);

  R21PadGenerator pad;
  // Seeds 1 and 2 each take one linear congruential step to fill words 0 and 1. Word 2 onwards
  // follows from the word before it, as in the Mersenne Twister set-up. The pad holds the same
  // words as little-endian bytes, so word 127 starts at byte 508, and the index ends one past it.
  seedR21PadGenerator(pad, 1, 2);
  EXPECT_EQ(pad.state[0], 1u * 214013u + 2531011u);
  EXPECT_EQ(pad.state[1], 2u * 214013u + 2531011u);
  EXPECT_EQ(pad.state[2], 1812433253u * (pad.state[1] ^ (pad.state[1] >> 30)) + 2u);
  EXPECT_EQ(qeDwgLe32(&pad.pad[4 * 127]), pad.state[127]);
  EXPECT_EQ(pad.index, 128u);

  QeDwgR21FileController fresh;
  EXPECT_EQ(fresh.fileHeader().field(0x00), 0x70u);
  EXPECT_EQ(fresh.fileHeader().field(0xE8), 0x60100u);
  EXPECT_EQ(fresh.fileHeader().field(0xF0), 0u);
  // A new controller records both seeds of its pad generator in field 0x100, seedA in the low half
  // and seedB in the high half.
  EXPECT_EQ(uint32_t(fresh.fileHeader().field(0x100)), fresh.padGenerator().seedA);
  EXPECT_EQ(uint32_t(fresh.fileHeader().field(0x100) >> 32), fresh.padGenerator().seedB);
}

TEST(DwgPagedR21Header, LayoutsLengthsAndChecks)
{
  std::vector<uint8_t> record = makeRecord(0x110);
  qeDwgPutLe64(&record[0xF0], 0);
  // With all bits set, gathering would give 0x3FF. The 0 expected below therefore shows that the
  // zero field 0xF0 overrides the stored seed.
  qeDwgPutLe64(&record[0x20], ~uint64_t(0));
  {
    SCOPED_TRACE("stored, length -272, X = 0x21");
    std::vector<uint8_t> file = makeHeaderFile(true, record, -0x110, 0x21, false);
    QeDwgR21FileController c;
    ASSERT_EQ(readHeader(c, file, 27), -1);
    EXPECT_EQ(c.fileHeader().field(0x38), 0x1007u);
    EXPECT_EQ(c.fileHeader().field(0xC0), 0x1018u);
    // Field 0xF0 is 0: the map seeds are 0 whatever the file says.
    EXPECT_EQ(c.fileHeader().field(0x20), 0u);
    EXPECT_EQ(c.fileHeader().field(0xE0), 0u);
  }
  {
    SCOPED_TRACE("compressed, seeds gathered");
    std::vector<uint8_t> seeded = record;
    // A field 0xF0 that is not 0 turns the gathering on, so the stored quadwords
    // 0x0800000000000000 and 0x20 must come out as 1 and 0x200.
    qeDwgPutLe64(&seeded[0xF0], 5);
    qeDwgPutLe64(&seeded[0x20], 0x0800000000000000ull);
    qeDwgPutLe64(&seeded[0xE0], 0x20);
    std::vector<uint8_t> file = makeHeaderFile(true, seeded, 0, 0x1234567890ull, true);
    QeDwgR21FileController c;
    ASSERT_EQ(readHeader(c, file, 27), -1);
    EXPECT_EQ(c.fileHeader().field(0x20), 1u);
    EXPECT_EQ(c.fileHeader().field(0xE0), 0x200u);
    EXPECT_EQ(c.fileHeader().field(0xF0), 5u);
  }
  struct Case
  {
    const char* what;
    int64_t length;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
  };
  // The two length cases carry matching checks, so the length alone is refused, with code 5. The
  // check value case hits every third byte from 0x80, all in the first of three interleaved
  // codewords. Nine bad bytes exceed the (255 - 239) / 2 = 8 that a codeword can correct. Cutting
  // at 0x300 removes part of the codewords, which end at 0x37D.
  const Case cases[] = {
    {"length -232 for AC1021", -0xE8, nullptr, 5},
    {"length above the header size", 0x111, nullptr, 5},
    {"check value", -0x110, [](auto& f) { for (size_t j = 0; j < 9; ++j) f[0x80 + 3 * j] ^= 0xFF; }, 81},
    {"cut before the header ends", -0x110, [](auto& f) { f.resize(0x300); }, 81},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the damage changes the file in place.
    std::vector<uint8_t> file = makeHeaderFile(true, record, c.length, 0x77, false);
    if (c.damage)
      c.damage(file);
    QeDwgR21FileController controller;
    EXPECT_EQ(readHeader(controller, file, 27), c.code);
  }

  // "AC701a": 0xE8 bytes, swapped check fields and its own field order.
  std::vector<uint8_t> old = makeRecord(0xE8);
  qeDwgPutLe64(&old[0xE0], 0x55); // -> record 0xD8
  qeDwgPutLe64(&old[0x38], 0x66); // -> record 0x40
  qeDwgPutLe64(&old[0x40], 0x77); // -> record 0x38
  std::vector<uint8_t> file = makeHeaderFile(false, old, -0xE8, 0x99, false);
  QeDwgR21FileController c;
  ASSERT_EQ(readHeader(c, file, 26), -1);
  EXPECT_EQ(c.fileHeader().field(0xD8), 0x55u);
  EXPECT_EQ(c.fileHeader().field(0x40), 0x66u);
  EXPECT_EQ(c.fileHeader().field(0x38), 0x77u);
  // The first field keeps its place in both layouts, unlike the three moved ones above.
  EXPECT_EQ(c.fileHeader().field(0x00), qeDwgLe64(&old[0]));
  std::vector<uint8_t> stored = makeHeaderFile(false, old, -0xE8, 0x99, false);
  QeDwgR21FileController asR21;
  EXPECT_EQ(readHeader(asR21, stored, 27), 81); // the layouts do not mix
}

TEST(DwgPagedR21Header, SystemPages)
{
  // Repeat factor 2, stored size 10: 32 bytes decoded, the first 10 checked.
  std::vector<uint8_t> decoded = pattern(32, 5);
  const uint64_t seed = 3;
  std::vector<uint8_t> coded;
  rsEncodeInterleaved(coded, decoded, QeDwgReedSolomonCodec::makeRs255_239(), std::vector<uint8_t>(239, 0));
  std::vector<uint8_t> file(0x480, 0);
  file.insert(file.end(), coded.begin(), coded.end());
  // The stored and decompressed sizes are both 10, so the bytes are taken without decompression
  // and one CRC serves for both checks.
  const uint64_t crc = crc64Seed(decoded.data(), 10, seed);

  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(file.data(), file.size());
  QeDwgR21FileController c;
  c.setFileStream(stream.get());
  std::vector<uint8_t>& page = c.readR21SystemPage(0, 10, 10, crc, crc, 2, seed);
  EXPECT_EQ(page, std::vector<uint8_t>(decoded.begin(), decoded.begin() + 10));

  struct Case
  {
    const char* what;
    uint64_t offset, stored, size, storedCrc, crc, repeat;
    int code;
  };
  // Each row changes one argument of the call that succeeded above. The file holds a single
  // 255-byte codeword, so a repeat factor of 100 asks for at least 1000 decoded bytes, more than
  // the 239 it can give. The huge sizes must end in code 81 as well, not in a failed allocation.
  const Case cases[] = {
    {"stored CRC", 0, 10, 10, crc ^ 1, crc, 2, 81},
    {"decompressed CRC", 0, 10, 10, crc, crc ^ 1, 2, 81},
    {"repeat factor 0", 0, 10, 10, crc, crc, 0, 81},
    {"codewords beyond the file", 0, 10, 10, crc, crc, 100, 81},
    {"offset beyond the file", 1u << 20, 10, 10, crc, crc, 2, 81},
    {"huge decompressed size", 0, 10, uint64_t(1) << 40, crc, crc, 2, 81},
    {"huge stored size", 0, uint64_t(1) << 62, 10, crc, crc, 2, 81},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(dwgErrorCode([&] { c.readR21SystemPage(k.offset, k.stored, k.size, k.storedCrc, k.crc, k.repeat, seed); }),
              k.code);
  }
  // The page map is still empty, so even id 0 is unknown.
  EXPECT_EQ(dwgErrorCode([&] { c.r21PageFileOffset(0); }), 28);
  c.pageMap().push_back({0, 0x40, 0x20});
  // The data start 0x480 plus the page's offset 0x40.
  EXPECT_EQ(c.r21PageFileOffset(0), 0x4C0u);
  EXPECT_EQ(c.r21PageStoredSize(0), 0x20u);
  EXPECT_EQ(dwgErrorCode([&] { c.r21PageStoredSize(-1); }), 28);
}

TEST(DwgPagedR21Stream, FillersSizesAndSeeks)
{
  R21Image image;
  image.controller.pageMap().push_back({});
  const std::vector<uint8_t> a = pattern(0x300, 1);
  const std::vector<uint8_t> b = pattern(0x123, 2);
  const std::vector<uint8_t> c(0x80, 0x41); // compresses well
  // The starts follow one another without gaps: 0x1000 + 0x300 = 0x1300, and 0x1300 + 0x123 =
  // 0x1423. Nothing covers the first 0x1000 bytes, so the section has to supply them itself.
  std::vector<std::array<int64_t, 7>> pages = {image.addPage(0x1000, a, true, 4), image.addPage(0x1300, b, false, 4),
                                               image.addPage(0x1423, c, true, 4)};
  image.bind();
  std::vector<uint8_t> all(0x1000, 0);
  all.insert(all.end(), a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  EXPECT_NE(pages[2][4], pages[2][3]); // really compressed
  EXPECT_EQ(pages[1][4], pages[1][3]); // stored as is

  QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(all.size(), 4, pages));
  EXPECT_EQ(section->name(), u"AcDb:Test");
  EXPECT_EQ(section->hashValue(), 0xABCDu);
  // Three pages from the entry plus the filler for the gap in front of them, which reads as zeros.
  ASSERT_EQ(section->pages().size(), 4u);
  EXPECT_TRUE(section->pages()[0].filler);
  EXPECT_EQ(section->pages()[0].size, 0x1000u);

  std::vector<uint8_t> got(all.size());
  section->readBytes(got.data(), got.size());
  EXPECT_EQ(got, all);
  // Seeks into pages of different sizes, from either side.
  for (uint64_t at : {uint64_t(0x1422), uint64_t(0x10), uint64_t(0x1300), uint64_t(0x1499), uint64_t(0x1001),
                      uint64_t(0xFFF), uint64_t(0x1423)})
  {
    // The offsets touch page edges: 0xFFF is the last filler byte, 0x1422 the last byte of the
    // second page and 0x1423 the first of the third. With unequal page sizes, the page cannot be
    // found by dividing the offset.
    EXPECT_EQ(section->seek(int64_t(at), kQeSeekFromStart), at);
    EXPECT_EQ(section->readByte(), all[at]) << at;
    EXPECT_EQ(section->tell(), at + 1);
  }
  // Seeking exactly to the end is allowed, and the read after it is what fails.
  EXPECT_EQ(section->seek(0, kQeSeekFromEnd), all.size());
  EXPECT_EQ(section->tell(), all.size());
  EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), 46);
  EXPECT_EQ(dwgErrorCode([&] { section->seek(0, 3); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { section->seek(-1, kQeSeekFromStart); }), 46);
  section->seek(-3, kQeSeekFromEnd);
  uint8_t four[4];
  // Three bytes remain and four are asked for. The read fails as a whole and the position stays
  // where it was.
  EXPECT_EQ(dwgErrorCode([&] { section->readBytes(four, 4); }), 46);
  EXPECT_EQ(section->tell(), all.size() - 3);

  // A section claiming more than its pages hold ends where the pages end.
  QeDwgR21FileSectionPtr longer = makeSection(image.controller, makeEntry(all.size() + 10, 4, pages));
  std::vector<uint8_t> tooMuch(all.size() + 10);
  EXPECT_EQ(dwgErrorCode([&] { longer->readBytes(tooMuch.data(), tooMuch.size()); }), 46);

  // An empty section (no pages) reads nothing.
  QeDwgR21FileSectionPtr empty = makeSection(image.controller, makeEntry(0, 4, {}));
  EXPECT_TRUE(empty->atEnd());
  EXPECT_EQ(dwgErrorCode([&] { empty->readByte(); }), 46);
}

TEST(DwgPagedR21Stream, TrailingParityAndDamage)
{
  const std::vector<uint8_t> plain = pattern(600, 8);
  {
    // Encoding 1: the parity after the data disagrees and is not consulted.
    R21Image image;
    image.controller.pageMap().push_back({});
    std::vector<std::array<int64_t, 7>> pages = {image.addPage(0, plain, true, 1)};
    image.bind();
    QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(plain.size(), 1, pages));
    std::vector<uint8_t> got(plain.size());
    section->readBytes(got.data(), got.size());
    EXPECT_EQ(got, plain);
  }
  struct Case
  {
    const char* what;
    std::function<void(R21Image&, std::array<int64_t, 7>&)> damage;
    int code;
  };
  // Setting bit 40 of the checksum catches a reader that compares just the low 32 bits. A stored
  // size of 200 is less than one 255-byte codeword. Wiping 0x80 bytes puts dozens of errors into
  // each of the at most three codewords, where RS(255,251) corrects two.
  const Case cases[] = {
    {"checksum high half", [](R21Image&, auto& p) { p[5] |= int64_t(1) << 40; }, 81},
    {"checksum", [](R21Image&, auto& p) { p[5] ^= 1; }, 81},
    {"CRC-64", [](R21Image&, auto& p) { p[6] ^= 1; }, 81},
    {"unknown page id", [](R21Image&, auto& p) { p[2] = 77; }, 28},
    {"stored size too small for the codewords", [](R21Image& im, auto& p) { im.controller.pageMap()[size_t(p[2])].size = 200; }, 81},
    {"page beyond the file", [](R21Image& im, auto& p) { im.controller.pageMap()[size_t(p[2])].offset = 1 << 30; }, 81},
    {"compressed size beyond the data", [](R21Image&, auto& p) { p[4] = 4000; }, 81},
    {"wiped codewords", [](R21Image& im, auto&) { std::fill(im.file.begin() + 0x480, im.file.begin() + 0x500, 0); }, 81},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    R21Image image;
    image.controller.pageMap().push_back({});
    std::array<int64_t, 7> page = image.addPage(0, plain, true, 4);
    // The damage may touch the image, the page map or the page record, so it comes before the
    // stream is bound and the entry is built.
    c.damage(image, page);
    image.bind();
    QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(plain.size(), 4, {page}));
    uint8_t byte = 0;
    EXPECT_EQ(dwgErrorCode([&] { section->readBytes(&byte, 1); }), c.code);
    // A page that failed its checks leaves no buffer behind, so its bytes cannot be served to a
    // later read.
    EXPECT_EQ(section->pages()[0].buffer.load(), nullptr);
  }

  struct EntryCase
  {
    const char* what;
    std::vector<uint8_t> entry;
  };
  R21Image image;
  // These entries fail while the section is being described, so their page ids need not exist in
  // the image. In the first, the second page starts at 0 although the one before it ends at 0x200.
  const EntryCase entries[] = {
    {"pages out of order", makeEntry(0x200, 4, {{0x100, 0x100, 1, 0x100, 0x80, 0, 0}, {0, 0x100, 2, 0x100, 0x80, 0, 0}})},
    {"huge gap", makeEntry(0x200, 4, {{int64_t(1) << 40, 0x100, 1, 0x100, 0x80, 0, 0}})},
    {"huge page", makeEntry(0x200, 4, {{0, 0x100, 1, int64_t(1) << 40, 0x80, 0, 0}})},
    {"negative size", makeEntry(0x200, 4, {{0, 0x100, 1, -5, 0x80, 0, 0}})},
    {"page list beyond the map", [] {
       std::vector<uint8_t> e = makeEntry(0x200, 4, {});
       // The count now claims 1000 records of 56 bytes each, but none follow the name.
       qeDwgPutLe64(&e[56], 1000);
       return e;
     }()},
    {"name beyond the map", [] {
       std::vector<uint8_t> e = makeEntry(0x200, 4, {});
       // The whole entry is 84 bytes long, so a name of 5000 bytes runs past its end.
       qeDwgPutLe64(&e[32], 5000);
       return e;
     }()},
  };
  for (const EntryCase& c : entries)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dwgErrorCode([&] { makeSection(image.controller, c.entry); }), 81);
  }
}

TEST(DwgPagedR21Stream, PagesLoadedFromSeveralThreads)
{
  R21Image image;
  image.controller.pageMap().push_back({});
  std::vector<uint8_t> all;
  std::vector<std::array<int64_t, 7>> pages;
  for (int p = 0; p < 6; ++p)
  {
    const std::vector<uint8_t> plain = pattern(0x400 + size_t(p) * 16, uint32_t(p));
    pages.push_back(image.addPage(int64_t(all.size()), plain, true, 4));
    all.insert(all.end(), plain.begin(), plain.end());
  }
  image.bind();
  QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(all.size(), 4, pages));
  // The locks must exist before the first worker starts, because readR21DataPageLocked is called
  // from several threads at once.
  section->createPageLocks();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      std::vector<uint8_t> scratch, decoded;
      QeDwgR21Lz77Codec codec;
      // Each worker visits all six pages but starts at its own number, so workers meet both pages
      // not yet loaded and pages that another one has loaded. Scratch buffers and the codec belong
      // to the worker, and the section is what they share.
      for (size_t p = 0; p < section->pages().size(); ++p)
        section->readR21DataPageLocked((p + size_t(t)) % section->pages().size(), scratch, decoded, codec);
    });
  for (std::thread& worker : workers)
    worker.join();
  std::vector<uint8_t> got(all.size());
  section->readBytes(got.data(), got.size());
  EXPECT_EQ(got, all);
}

TEST(DwgPagedR21Stream, ThreadStreamsShareThePages)
{
  R21Image image;
  image.controller.pageMap().push_back({});
  std::vector<uint8_t> all;
  std::vector<std::array<int64_t, 7>> pages;
  for (int p = 0; p < 6; ++p)
  {
    const std::vector<uint8_t> plain = pattern(0x400 + size_t(p) * 16, uint32_t(p) + 3);
    pages.push_back(image.addPage(int64_t(all.size()), plain, true, 4));
    all.insert(all.end(), plain.begin(), plain.end());
  }
  image.bind();
  QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(all.size(), 4, pages));
  // The helper gets a factory as well as the section, so it can make further streams over the same
  // pages and compare what they read with the expected bytes.
  checkThreadStreams(section.get(), [&] { return qeDwgNewThreadStream(section.get()); }, all);
}

TEST(DwgPagedR21Stream, WriteHalfPagesReadBack)
{
  for (int encoding : {4, 1})
    for (bool compress : {true, false})
    {
      SCOPED_TRACE(testing::Message() << "encoding " << encoding << " compress " << compress);
      // One controller serves both writing and reading, so the page ids given out by the writer
      // can be looked up again by the reader.
      QeDwgR21FileController controller;
      controller.fileHeader().setField(0xF0, 0x55);
      QeMemoryStreamPtr file = QeMemoryStream::createNew();
      // Page offsets count from the data start, so the file needs that many bytes before the first
      // page is written.
      const std::vector<uint8_t> start(kQeDwgR21DataStart, 0);
      file->writeBytes(start.data(), start.size());
      controller.setFileStream(file.get());

      QeDwgR21FileSectionPtr out = QeDwgR21FileSection::createNew(&controller);
      out->setWriteParameters(u"AcDb:Written", 0x200, encoding, 0, compress);
      // 2 * 512 + 33 = 1057 bytes, which makes two full pages and a tail of 33 bytes.
      std::vector<uint8_t> data = pattern(2 * 0x200 + 33, 31);
      for (size_t i = 0; i < data.size(); ++i)
        if (i % 64 < 48)
          data[i] = uint8_t(i % 48 + i / 512); // room for back references
      // The first write stops 12 bytes short of a page end, and the second crosses the ends at 512
      // and 1024. Page borders therefore do not depend on how the caller splits the data.
      out->writeBytes(data.data(), 500);
      out->writeBytes(data.data() + 500, data.size() - 500);
      // Finishes the section: the partly filled tail must be on file before the pages are counted
      // and read back.
      out->truncate();
      ASSERT_EQ(out->pages().size(), 3u);
      EXPECT_EQ(file->length() % 32, 0u);
      std::vector<std::array<int64_t, 7>> pages;
      for (const R21PageEntry& p : out->pages())
        pages.push_back({int64_t(p.start), int64_t(p.capacity), p.pageId, int64_t(p.size), int64_t(p.storedSize),
                         int64_t(p.checksum), int64_t(p.crc)});
      if (compress)
      {
        EXPECT_LT(pages[0][4], pages[0][3]);
      }
      // The entry states the default maximum page size of 0x7400 although pages of 0x200 were
      // written. Reading goes by the page records.
      QeDwgR21FileSectionPtr in = makeSection(controller, makeEntry(data.size(), encoding, pages));
      std::vector<uint8_t> got(data.size());
      in->readBytes(got.data(), got.size());
      EXPECT_EQ(got, data);
    }
}

// Pages whose bytes as stored fail their check are corrected and then pass;
// damage within what the codewords correct never shows.
TEST(DwgPagedR21Stream, DamagedCodewordsAreCorrectedBeforeTheCheck)
{
  const std::vector<uint8_t> plain = pattern(3000, 4);
  // RS(255,251) has four parity bytes and so corrects two wrong bytes per codeword, which makes 2
  // the limit.
  for (int perCodeword : {1, 2})
  {
    SCOPED_TRACE(perCodeword);
    R21Image image;
    image.controller.pageMap().push_back({});
    const std::array<int64_t, 7> page = image.addPage(0, plain, false, 4);
    // 3000 is already a multiple of 8, so this is (3000 + 250) / 251 = 12 codewords.
    const size_t codewords = ((size_t(page[4]) + 7) / 8 * 8 + 250) / 251;
    // Consecutive stored bytes belong to consecutive codewords.
    for (size_t i = 0; i < codewords * size_t(perCodeword); ++i)
      image.file[0x480 + 7 * codewords + i] ^= 0xA5;
    image.bind();
    QeDwgR21FileSectionPtr section = makeSection(image.controller, makeEntry(plain.size(), 4, {page}));
    std::vector<uint8_t> got(plain.size());
    section->readBytes(got.data(), got.size());
    EXPECT_EQ(got, plain);
  }

  // A system page: the repeated data in RS(255,239) codewords.
  const std::vector<uint8_t> decoded = pattern(32, 6);
  std::vector<uint8_t> coded;
  rsEncodeInterleaved(coded, decoded, QeDwgReedSolomonCodec::makeRs255_239(), std::vector<uint8_t>(239, 0));
  // The 32 bytes fit into one codeword, so all three errors fall into it, within the eight it can
  // correct.
  for (size_t j : {0, 3, 200})
    coded[j] ^= 0x11;
  std::vector<uint8_t> file(0x480, 0);
  file.insert(file.end(), coded.begin(), coded.end());
  const uint64_t seed = 9;
  const uint64_t crc = crc64Seed(decoded.data(), 20, seed);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(file.data(), file.size());
  QeDwgR21FileController c;
  c.setFileStream(stream.get());
  EXPECT_EQ(c.readR21SystemPage(0, 20, 20, crc, crc, 1, seed),
            std::vector<uint8_t>(decoded.begin(), decoded.begin() + 20));
}

// A free page (negative id) of the page map is filed under its absolute id
// with its own size, and the pages after it start past it; a section map
// page that describes nothing leaves the drawing without sections.
TEST(DwgPagedR21Header, AFreePageKeepsItsPlaceAndAnEmptySectionMapListsNothing)
{
  // The pairs are size and id, in the order they have in the map page.
  const int64_t entries[][2] = {{0x100, 1}, {0x40, -2}, {0x80, 3}};
  std::vector<uint8_t> map(16 * std::size(entries));
  for (size_t i = 0; i < std::size(entries); ++i)
  {
    qeDwgPutLe64(&map[16 * i], uint64_t(entries[i][0]));
    qeDwgPutLe64(&map[16 * i + 8], uint64_t(entries[i][1]));
  }
  const uint64_t seed = 7;
  std::vector<uint8_t> coded;
  rsEncodeInterleaved(coded, map, QeDwgReedSolomonCodec::makeRs255_239(), std::vector<uint8_t>(239, 0));
  std::vector<uint8_t> file(0x480, 0);
  file.insert(file.end(), coded.begin(), coded.end());
  const uint64_t mapCrc = crc64Seed(map.data(), map.size(), seed);
  const uint8_t none = 0;
  // The CRC of no bytes, computed with the real seed so that the empty section map passes its
  // check. The pointer refers to a real byte although none is read.
  const uint64_t emptyCrc = crc64Seed(&none, 0, seed);

  QeDwgR21FileContainer container;
  R21FileHeader& h = container.fileHeader();
  // The fields are set directly instead of being read from a file header, so both map seeds, at
  // 0x20 and 0xE0, are given in their final form and are not gathered.
  for (const auto& [at, value] : std::initializer_list<std::pair<size_t, uint64_t>>{
         {0x38, 0}, {0x50, map.size()}, {0x58, map.size()}, {0x10, mapCrc}, {0x80, mapCrc}, {0x18, 1}, {0x20, seed},
         {0x68, 3}, {0xC0, 1}, {0xB0, 0}, {0xC8, 0}, {0xD0, emptyCrc}, {0xA8, emptyCrc}, {0xD8, 1}, {0xE0, seed}})
    h.setField(at, value);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(file.data(), file.size());
  container.setFileStream(stream.get());
  ASSERT_NO_THROW(container.readR21PageMap());
  const std::vector<R21PageMapEntry>& pages = container.pageMap();
  ASSERT_EQ(pages.size(), 4u);
  // Given as id, offset and size. Index 0 is an empty entry, so three pages make four entries. The
  // free page keeps its negative id at index 2, and its 0x40 bytes move page 3 from 0x100 to
  // 0x140.
  const int64_t expected[][3] = {{0, 0, 0}, {1, 0, 0x100}, {-2, 0x100, 0x40}, {3, 0x140, 0x80}};
  for (size_t i = 0; i < pages.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].pageId, expected[i][0]);
    EXPECT_EQ(pages[i].offset, expected[i][1]);
    EXPECT_EQ(pages[i].size, expected[i][2]);
  }
  // The page map has to be read first, because the section map page is located through it.
  ASSERT_NO_THROW(container.readR21SectionMap());
  EXPECT_TRUE(container.sectionNames().empty());
}
