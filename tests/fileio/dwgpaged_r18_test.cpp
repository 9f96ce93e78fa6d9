// The R18 file header and paged stream on hand-built images: descriptors
// with filler pages, the read and seek rules, page checks, decryption and
// page loading from several threads.

#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/container/QeDwgContainerClasses.h"
#include "fileio/dwg/container/QeDwgR18FileContainer.h"
#include "fileio/dwg/container/QeDwgR18PagedStream.h"

#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

#include "dwg_test_util.h"
#include "DwgThreadStreamCheck.h"

#include <cstring>
#include <thread>

namespace
{
// A plain header block: identification, a few fields and the CRC, masked.
std::vector<uint8_t> makeHeaderBlock(uint64_t pageMapStored, uint32_t sectionMapId, uint32_t maxPageId)
{
  // Starts zeroed, so the fields not set here and the CRC field itself hold 0 when the CRC is
  // taken.
  std::vector<uint8_t> block(kQeDwgR18HeaderBlockSize, 0);
  // Twelve bytes are copied: eleven characters and the terminator, which the reader checks too.
  std::memcpy(block.data(), "AcFssFcAJMB", 12);
  qeDwgPutLe32(&block[0x18], 0x18);
  qeDwgPutLe32(&block[0x24], 1);
  qeDwgPutLe32(&block[0x28], 7);
  qeDwgPutLe64(&block[0x2C], 0x12345);
  qeDwgPutLe32(&block[0x50], 0x50);
  // The stored value is 0x100 less than the file offset the reader reports: 0x4000 is read back as
  // 0x4100.
  qeDwgPutLe64(&block[0x54], pageMapStored);
  qeDwgPutLe32(&block[0x5C], sectionMapId);
  qeDwgPutLe32(&block[0x60], maxPageId);
  // The CRC covers the whole block with its own field still zero. It has to be taken after the
  // last field is set and before the mask goes on.
  qeDwgPutLe32(&block[0x68], qeDwgCrc32(block.data(), block.size()));
  std::vector<uint8_t> mask;
  buildR18HeaderMask(mask);
  // XOR undoes itself, so the reader gets the plain block back by applying the same mask.
  for (size_t i = 0; i < block.size(); ++i)
    block[i] ^= mask[i];
  return block;
}

// A test crypt: XOR with 0x5A.
class XorCrypt : public QeDwgPageCrypt
{
public:
  // Undoes the XOR that addPage applies, and counts its calls so a test can see how often a page
  // was decrypted.
  bool decryptData(std::vector<uint8_t>& bytes) override
  {
    for (uint8_t& b : bytes)
      b ^= 0x5A;
    ++calls;
    return true;
  }
  int calls = 0;
};

// A file image with data pages and a controller whose page map points at them.
struct R18Image
{
  // The first 0x100 bytes stand for the file start. A new controller already has a page map entry
  // for them, so the first page added gets id 1.
  std::vector<uint8_t> file = std::vector<uint8_t>(0x100, 0);
  QeDwgR18FileController controller;
  QeFlatMemStreamPtr stream;

  // Appends a data page holding `plain` (compressed when asked; encrypted
  // with the XOR crypt when asked) and answers its page id.
  int32_t addPage(int32_t sectionId, uint64_t start, const std::vector<uint8_t>& plain, bool compress,
                  bool encrypt = false)
  {
    while (file.size() % 32)
      file.push_back(0);
    const uint64_t offset = file.size();
    // With neither compression nor encryption, the page holds the plain bytes as they are.
    std::vector<uint8_t> data = plain;
    if (compress)
    {
      QeDwgR18Lz77Codec codec;
      codec.compressR18(plain.data(), plain.size(), data);
    }
    // Summed before encryption, so a reader has to decrypt the data before it can check it.
    const uint32_t dataSum = qeDwgAdler32(0, data.data(), data.size());
    if (encrypt)
      for (uint8_t& b : data)
        b ^= 0x5A;
    uint8_t header[32] = {};
    qeDwgPutLe32(header, kQeDwgR18DataPageSignature);
    qeDwgPutLe32(header + 4, uint32_t(sectionId));
    qeDwgPutLe32(header + 8, uint32_t(data.size()));
    // The 32-byte header plus the data rounded up to a multiple of 32: 40 data bytes give 32 + 64
    // = 96.
    const uint32_t pageSize = 32 + ((uint32_t(data.size()) + 31) & ~31u);
    qeDwgPutLe32(header + 12, pageSize);
    qeDwgPutLe64(header + 16, start);
    qeDwgPutLe32(header + 0x1C, dataSum);
    // Starts from the data checksum and runs over the header while its own field at 0x18 is still
    // zero. The data checksum at 0x1C must already be in place, because it is part of what is
    // summed.
    qeDwgPutLe32(header + 0x18, qeDwgAdler32(qeDwgAdler32(0, data.data(), data.size()), header, 32));
    // The mask depends on where the page lies in the file: at offset 0x100 the key is 0x4164526B.
    // It is applied last, after both sums are stored, so they cover the unmasked header.
    const uint32_t key = uint32_t(offset) ^ 0x4164536Bu;
    for (int w = 0; w < 8; ++w)
      qeDwgPutLe32(header + 4 * w, qeDwgLe32(header + 4 * w) ^ key);
    file.insert(file.end(), header, header + 32);
    file.insert(file.end(), data.begin(), data.end());
    // Zero bytes fill the page up to the size its header states, so the next page starts behind
    // it.
    file.resize(size_t(offset) + pageSize, 0);
    // Taken before the entry is added, so that the id is also the entry's index; the reader looks
    // pages up that way.
    const int32_t id = int32_t(controller.pageMap().size());
    controller.pageMap().push_back({id, int32_t(pageSize), offset});
    return id;
  }

  // The stored data size the page's header gives.
  int32_t storedSize(int32_t id) const
  {
    // Takes the mask off the one field needed. The size is that of the compressed data when the
    // page was compressed, so it cannot be known from the plain length.
    const uint64_t offset = controller.pageMap()[size_t(id)].offset;
    return int32_t(qeDwgLe32(&file[size_t(offset) + 8]) ^ (uint32_t(offset) ^ 0x4164536Bu));
  }

  void bind()
  {
    // Call it after the last addPage and after any damage to the bytes: the stream gets the
    // address and size the buffer has at this moment, and growing the buffer can move it.
    stream = QeFlatMemStream::createNew(file.data(), file.size());
    controller.setFileStream(stream.get());
  }
};

// One row of a descriptor's page list. The values can be wrong on purpose and need not match any
// page in the image.
struct ListedPage
{
  int32_t id;
  int32_t storedSize;
  uint64_t start;
};

std::vector<uint8_t> makeDescriptor(uint64_t length, uint32_t maxPageSize, int32_t compression, int32_t encrypted,
                                    const std::vector<ListedPage>& pages, const char* name = "AcDb:Test")
{
  // Layout: the 64-bit length, six 32-bit fields, a name of 64 bytes, then 16 bytes for each page,
  // so the list starts at byte 96.
  std::vector<uint8_t> d(8 + 24 + 64 + 16 * pages.size(), 0);
  qeDwgPutLe64(&d[0], length);
  qeDwgPutLe32(&d[8], uint32_t(pages.size()));
  qeDwgPutLe32(&d[12], maxPageSize);
  qeDwgPutLe32(&d[16], 1);
  qeDwgPutLe32(&d[20], uint32_t(compression));
  qeDwgPutLe32(&d[24], 3);
  qeDwgPutLe32(&d[28], uint32_t(encrypted));
  // Copied without a terminator; the zeros already there end the name, which has to be shorter
  // than 64 bytes.
  std::memcpy(&d[32], name, std::strlen(name));
  for (size_t i = 0; i < pages.size(); ++i)
  {
    // Each row holds id, stored size and the start within the section. The k-th row lies at 96 +
    // 16 * k.
    qeDwgPutLe32(&d[96 + 16 * i], uint32_t(pages[i].id));
    qeDwgPutLe32(&d[100 + 16 * i], uint32_t(pages[i].storedSize));
    qeDwgPutLe64(&d[104 + 16 * i], pages[i].start);
  }
  return d;
}

// Runs the descriptor through the real parser, so a bad one raises its code from here. No page is
// read yet, which lets a test bind the file later.
QeDwgR18FileSectionPtr makeSection(QeDwgR18FileController& controller, std::vector<uint8_t> descriptor)
{
  QeDwgR18FileSectionPtr section = QeDwgR18FileSection::createNew(&controller);
  QeFlatMemStreamPtr map = QeFlatMemStream::createNew(descriptor.data(), descriptor.size());
  section->readR18SectionDescriptors(map.get());
  return section;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
  std::vector<uint8_t> bytes(n);
  DwgTestRandom random{seed};
  // Every seventh byte is random and the others climb by one every three positions, giving the
  // codec both short repeats and bytes it cannot predict. The same seed always gives the same
  // data.
  for (size_t i = 0; i < n; ++i)
    bytes[i] = uint8_t(i % 7 == 0 ? random.next() : i / 3);
  return bytes;
}

} // namespace

TEST(DwgPagedR18Header, FieldsMaskAndFailures)
{
  std::vector<uint8_t> mask;
  buildR18HeaderMask(mask);
  ASSERT_EQ(mask.size(), 256u);
  const uint8_t first[8] = {0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE};
  EXPECT_EQ(std::memcmp(mask.data(), first, 8), 0);

  std::vector<uint8_t> block = makeHeaderBlock(0x4000, 5, 9);
  QeDwgR18FileController good;
  // Works on the caller's block in place, as the checks after the fields show.
  good.readR18FileHeader(block.data());
  EXPECT_EQ(good.fileHeader().pageMapOffset, 0x4100u);
  EXPECT_EQ(good.fileHeader().sectionMapId, 5u);
  EXPECT_EQ(good.fileHeader().maxPageId, 9u);
  EXPECT_EQ(good.fileHeader().lastPageId, 7u);
  EXPECT_EQ(good.fileHeader().lastPageEnd, 0x12345u);
  EXPECT_EQ(good.fileHeader().value18, 0x18u);
  EXPECT_EQ(good.fileHeader().value50, 0x50u);
  // The block is left unmasked, its CRC field zeroed.
  EXPECT_EQ(std::memcmp(block.data(), "AcFssFcAJMB", 12), 0);
  EXPECT_EQ(qeDwgLe32(&block[0x68]), 0u);

  struct Case
  {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
  };
  // The identification is tested before the CRC, so damage there gives 169 and damage elsewhere
  // 81. A block of zeros fails as well, because unmasking turns it into the mask itself.
  const Case cases[] = {
    {"all zero on disk", [](auto& b) { std::fill(b.begin(), b.end(), 0); }, 169},
    {"twelfth byte not a terminator", [&](auto& b) { b[11] ^= 0x01; }, 169},
    {"one CRC bit", [](auto& b) { b[0x68] ^= 0x04; }, 81},
    {"one field bit", [](auto& b) { b[0x5C] ^= 0x80; }, 81},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = makeHeaderBlock(0x4000, 5, 9);
    c.damage(damaged);
    QeDwgR18FileController controller;
    EXPECT_EQ(dwgErrorCode([&] { controller.readR18FileHeader(damaged.data()); }), c.code);
    if (c.code == 81)
    {
      EXPECT_EQ(controller.fileHeader().maxPageId, 9u); // read before the check
    }
  }
  // A controller that has read nothing already has the entry for the first 0x100 bytes and has no
  // file.
  QeDwgR18FileController fresh;
  EXPECT_EQ(fresh.fileHeader().value24, 1u);
  ASSERT_EQ(fresh.pageMap().size(), 1u);
  EXPECT_EQ(fresh.pageMap()[0].size, 0x100);
  EXPECT_EQ(fresh.fileStream().get(), nullptr);
}

TEST(DwgPagedR18Stream, FillersValidLengthsAndPositions)
{
  // Two filler pages in front of the one listed page; reads there touch no file.
  constexpr uint32_t kMax = 64;
  R18Image image;
  const std::vector<uint8_t> plain = pattern(kMax, 1);
  // The page starts at 128 in a section of 192 bytes, so the two 64-byte pages before it are not
  // listed and have to be filled in.
  const int32_t id = image.addPage(3, 2 * kMax, plain, true);
  const uint32_t stored = uint32_t(image.storedSize(id));
  QeDwgR18FileSectionPtr section =
    makeSection(image.controller, makeDescriptor(3 * kMax, kMax, 2, 0, {{id, int32_t(stored), 2 * kMax}}));
  ASSERT_EQ(section->pages().size(), 3u);
  EXPECT_TRUE(section->pages()[0].filler && section->pages()[1].filler);
  EXPECT_EQ(section->name(), u"AcDb:Test");
  // Preset to 0xEE, so that the zeros found afterwards must have been written by the read.
  std::vector<uint8_t> zeros(2 * kMax, 0xEE);
  section->readBytes(zeros.data(), zeros.size()); // no file bound yet
  EXPECT_EQ(zeros, std::vector<uint8_t>(2 * kMax, 0));
  EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), 169); // the listed page needs the file
  image.bind();
  std::vector<uint8_t> page(kMax);
  section->readBytes(page.data(), kMax);
  EXPECT_EQ(page, plain);
  EXPECT_TRUE(section->atEnd());

  // Length 2 * max + 5 and no pages at all: three fillers, the last valid for 5.
  QeDwgR18FileSectionPtr sparse = makeSection(image.controller, makeDescriptor(2 * kMax + 5, kMax, 2, 0, {}));
  // 2 * 64 + 5 = 133 bytes need three pages, and only 5 bytes of the last one belong to the
  // section.
  ASSERT_EQ(sparse->pages().size(), 3u);
  EXPECT_EQ(sparse->pages()[2].size, 5u);
  EXPECT_EQ(sparse->seek(0, kQeSeekFromEnd), 2 * kMax + 5);
  EXPECT_EQ(sparse->tell(), 2 * kMax + 5);
  EXPECT_TRUE(sparse->atEnd());
  // From the end at 133 back to 128, the first byte of the last page.
  EXPECT_EQ(sparse->seek(-5, kQeSeekFromCurrent), 2 * kMax);
  // One byte more than the section has left, to ask for too much first and then for exactly the 5
  // that remain.
  std::vector<uint8_t> five(6);
  EXPECT_EQ(dwgErrorCode([&] { sparse->readBytes(five.data(), 6); }), 46);
  EXPECT_EQ(sparse->tell(), 2 * kMax); // nothing copied, position kept
  sparse->readBytes(five.data(), 5);
  EXPECT_EQ(dwgErrorCode([&] { sparse->seek(0, 3); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { sparse->seek(-1, kQeSeekFromStart); }), 46);
  EXPECT_EQ(dwgErrorCode([&] { sparse->seek(1, kQeSeekFromEnd); }), 46);
  // The three refused seeks have not moved the position from the end.
  EXPECT_EQ(sparse->tell(), 2 * kMax + 5);

  // With length 0 the start is also the end: a seek there succeeds and a read raises 46.
  QeDwgR18FileSectionPtr empty = makeSection(image.controller, makeDescriptor(0, kMax, 2, 0, {}));
  EXPECT_TRUE(empty->atEnd());
  EXPECT_EQ(empty->seek(0, kQeSeekFromEnd), 0u);
  EXPECT_EQ(dwgErrorCode([&] { empty->readByte(); }), 46);
}

TEST(DwgPagedR18Stream, MultiPageSectionsReadAndSeek)
{
  constexpr uint32_t kMax = 0x400;
  // Compression 2 marks pages packed with the codec, 1 pages stored as they are; reading must not
  // differ between them.
  for (int compression : {2, 1})
  {
    SCOPED_TRACE(compression);
    R18Image image;
    const std::vector<uint8_t> all = pattern(3 * kMax + 100, 7);
    std::vector<ListedPage> listed;
    for (uint64_t start = 0; start < all.size(); start += kMax)
    {
      // The last page has just the 100 bytes left over from 3 * 0x400 + 100, so its stored page is
      // shorter than the others.
      const size_t n = std::min<size_t>(kMax, all.size() - size_t(start));
      const std::vector<uint8_t> plain(all.begin() + ptrdiff_t(start), all.begin() + ptrdiff_t(start + n));
      const int32_t id = image.addPage(3, start, plain, compression == 2);
      listed.push_back({id, image.storedSize(id), start});
    }
    image.bind();
    QeDwgR18FileSectionPtr section =
      makeSection(image.controller, makeDescriptor(all.size(), kMax, compression, 0, listed));
    ASSERT_EQ(section->pages().size(), 4u);
    // Positions across page ends, backwards and forwards.
    for (uint64_t at : {uint64_t(3 * kMax + 99), uint64_t(kMax - 1), uint64_t(0), uint64_t(2 * kMax), uint64_t(1)})
    {
      section->seek(int64_t(at), kQeSeekFromStart);
      // Ten bytes more than a page, cut at the section's end. From position 1023 this takes 1 byte
      // of the first page, the whole second page and 9 bytes of the third.
      const size_t n = std::min<size_t>(kMax + 10, all.size() - size_t(at));
      std::vector<uint8_t> got(n);
      section->readBytes(got.data(), n);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + ptrdiff_t(at))) << at;
      EXPECT_EQ(section->tell(), at + n);
    }
    section->rewind();
    // The same data byte by byte, so that readByte has to cross the page ends on its own.
    for (size_t i = 0; i < all.size(); ++i)
      ASSERT_EQ(section->readByte(), all[i]) << i;
    EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), 46);
    EXPECT_EQ(section->seek(0, kQeSeekFromEnd), all.size());
    EXPECT_EQ(section->tell(), all.size());
  }
}

TEST(DwgPagedR18Stream, DamagedDescriptorsAndPages)
{
  constexpr uint32_t kMax = 64;
  const std::vector<uint8_t> plain = pattern(kMax, 3);

  struct DescriptorCase
  {
    const char* what;
    std::vector<uint8_t> descriptor;
    int code;
  };
  // These must fail while the descriptor is parsed. The rows cover the page size, the order and
  // alignment of starts, and counts: a length of 1 << 60 would need 1 << 54 pages, and the patched
  // one claims 1000 pages with a single row present.
  const DescriptorCase descriptors[] = {
    {"max page size 0", makeDescriptor(10, 0, 2, 0, {}), 169},
    {"pages out of order", makeDescriptor(3 * kMax, kMax, 2, 0, {{1, 10, kMax}, {2, 10, 0}}), 169},
    {"page off a page boundary", makeDescriptor(3 * kMax, kMax, 2, 0, {{1, 10, 5}}), 169},
    {"length beyond any table", makeDescriptor(uint64_t(1) << 60, kMax, 2, 0, {}), 169},
    {"negative stored size", makeDescriptor(kMax, kMax, 2, 0, {{1, -4, 0}}), 169},
    {"page list beyond the map",
     [&] {
       std::vector<uint8_t> d = makeDescriptor(kMax, kMax, 2, 0, {{1, 10, 0}});
       qeDwgPutLe32(&d[8], 1000);
       return d;
     }(),
     169},
    {"cut inside the fixed fields", std::vector<uint8_t>(20, 0), 46},
  };
  for (const DescriptorCase& c : descriptors)
  {
    SCOPED_TRACE(c.what);
    QeDwgR18FileController controller;
    // The controller has no pages and no file, so the code can come only from the descriptor.
    EXPECT_EQ(dwgErrorCode([&] { makeSection(controller, c.descriptor); }), c.code);
  }

  struct PageCase
  {
    const char* what;
    // Changing the id or the size falsifies the descriptor, changing the image falsifies the file
    // or the page map. Both arguments are references, so the changes reach makeSection below.
    std::function<void(R18Image&, int32_t&, int32_t&)> damage; // image, listed id, listed stored size
    int code;
  };
  // An id outside the page map gives 28, the other mismatches 169. Offset 40 is the ninth data
  // byte behind the 32-byte header, and a map entry of size 40 leaves room for 8 data bytes only.
  const PageCase pages[] = {
    {"page id outside the page map", [](R18Image&, int32_t& id, int32_t&) { id = 99; }, 28},
    {"negative page id", [](R18Image&, int32_t& id, int32_t&) { id = -1; }, 28},
    {"signature", [](R18Image& im, int32_t& id, int32_t&) { im.file[size_t(im.controller.pageMap()[size_t(id)].offset)] ^= 1; }, 169},
    {"list size differs from the header", [](R18Image&, int32_t&, int32_t& stored) { stored -= 1; }, 169},
    {"header checksum", [](R18Image& im, int32_t& id, int32_t&) { im.file[size_t(im.controller.pageMap()[size_t(id)].offset) + 0x18] ^= 1; }, 169},
    {"data byte", [](R18Image& im, int32_t& id, int32_t&) { im.file[size_t(im.controller.pageMap()[size_t(id)].offset) + 40] ^= 1; }, 169},
    {"page beyond the file", [](R18Image& im, int32_t& id, int32_t&) { im.controller.pageMap()[size_t(id)].offset = 1u << 30; }, 169},
    {"stored size beyond the page map entry", [](R18Image& im, int32_t& id, int32_t&) { im.controller.pageMap()[size_t(id)].size = 40; }, 169},
  };
  for (const PageCase& c : pages)
  {
    SCOPED_TRACE(c.what);
    R18Image image;
    int32_t id = image.addPage(3, 0, plain, true);
    int32_t stored = image.storedSize(id);
    // Has to come before bind and makeSection, which take over the damaged file and the damaged
    // row.
    c.damage(image, id, stored);
    image.bind();
    QeDwgR18FileSectionPtr section = makeSection(image.controller, makeDescriptor(kMax, kMax, 2, 0, {{id, stored, 0}}));
    uint8_t byte = 0;
    EXPECT_EQ(dwgErrorCode([&] { section->readBytes(&byte, 1); }), c.code);
    // A page that failed its checks is not kept: the next read fails again.
    EXPECT_EQ(section->pages()[0].buffer.load(), nullptr);
    EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), c.code);
  }

  // Stored data longer than a stored page can hold.
  R18Image image;
  // 72 bytes for a page of 64. Header, checksums and list agree with each other, so only the
  // comparison with the page size can refuse it.
  const std::vector<uint8_t> tooLong = pattern(kMax + 8, 4);
  const int32_t id = image.addPage(3, 0, tooLong, false);
  image.bind();
  QeDwgR18FileSectionPtr section =
    makeSection(image.controller, makeDescriptor(kMax, kMax, 1, 0, {{id, int32_t(tooLong.size()), 0}}));
  EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), 169);
  // Malformed compressed data is the codec's 5.
  R18Image bad;
  // Added as stored, so both checksums are right, but described as compressed. The page passes its
  // checks and fails in the codec.
  std::vector<uint8_t> garbage(40, 0xFF);
  const int32_t badId = bad.addPage(3, 0, garbage, false);
  bad.bind();
  QeDwgR18FileSectionPtr badSection =
    makeSection(bad.controller, makeDescriptor(kMax, kMax, 2, 0, {{badId, int32_t(garbage.size()), 0}}));
  EXPECT_EQ(dwgErrorCode([&] { badSection->readByte(); }), 5);
}

TEST(DwgPagedR18Stream, EncryptedPages)
{
  constexpr uint32_t kMax = 128;
  const std::vector<uint8_t> plain = pattern(kMax, 9);
  for (bool withCrypt : {false, true})
  {
    SCOPED_TRACE(withCrypt);
    R18Image image;
    // Without a crypt object the page is checked and used as stored.
    const int32_t id = image.addPage(3, 0, plain, false, withCrypt);
    image.bind();
    XorCrypt crypt;
    if (withCrypt)
      image.controller.setSecurity(&crypt);
    QeDwgR18FileSectionPtr section =
      makeSection(image.controller, makeDescriptor(kMax, kMax, 1, 1, {{id, int32_t(kMax), 0}}));
    std::vector<uint8_t> got(kMax);
    section->readBytes(got.data(), kMax);
    EXPECT_EQ(got, plain);
    // One page, so one call, although the page is both checked and used.
    EXPECT_EQ(crypt.calls, withCrypt ? 1 : 0);
  }
}

TEST(DwgPagedR18Stream, PagesLoadedFromSeveralThreadsOnce)
{
  constexpr uint32_t kMax = 0x200;
  R18Image image;
  const std::vector<uint8_t> all = pattern(8 * kMax, 11);
  std::vector<ListedPage> listed;
  for (uint64_t start = 0; start < all.size(); start += kMax)
  {
    const std::vector<uint8_t> plain(all.begin() + ptrdiff_t(start), all.begin() + ptrdiff_t(start + kMax));
    const int32_t id = image.addPage(3, start, plain, true);
    // The rows use the sizes from the page headers, as compressed sizes differ from page to page.
    listed.push_back({id, image.storedSize(id), start});
  }
  image.bind();
  QeDwgR18FileSectionPtr section = makeSection(image.controller, makeDescriptor(all.size(), kMax, 2, 0, listed));
  // The locks must exist before the first worker starts, since readR18DataPageLocked is called
  // from four threads at once.
  section->createPageLocks();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      // Each worker has its own buffer and codec, so the section with its pages is what the
      // threads share.
      std::vector<uint8_t> scratch;
      QeDwgR18Lz77Codec codec;
      // Worker t begins at page t and wraps around: worker 1 takes 1 to 7 and then 0. The loads
      // overlap in different orders, and later workers meet pages that are already there.
      for (size_t p = 0; p < section->pages().size(); ++p)
        section->readR18DataPageLocked((p + size_t(t)) % section->pages().size(), scratch, codec);
    });
  // The pages are compared only after all workers have ended.
  for (std::thread& worker : workers)
    worker.join();
  std::vector<uint8_t> got(all.size());
  section->readBytes(got.data(), got.size());
  EXPECT_EQ(got, all);
  std::vector<uint8_t> scratch;
  QeDwgR18Lz77Codec codec;
  // The section has 8 pages, so index 99 must be refused by number before any lock or page is
  // touched.
  EXPECT_EQ(dwgErrorCode([&] { section->readR18DataPageLocked(99, scratch, codec); }), 28);
}

TEST(DwgPagedR18Stream, ThreadStreamsShareThePages)
{
  constexpr uint32_t kMax = 0x200;
  R18Image image;
  // Seven bytes short of eight pages, so thread streams also meet a last page that is valid only
  // in part.
  const std::vector<uint8_t> all = pattern(8 * kMax - 7, 13);
  std::vector<ListedPage> listed;
  for (uint64_t start = 0; start < all.size(); start += kMax)
  {
    const size_t end = std::min<size_t>(all.size(), start + kMax);
    std::vector<uint8_t> plain(all.begin() + ptrdiff_t(start), all.begin() + ptrdiff_t(end));
    // The last page is stored at full size with zeros at its end. Those 7 bytes lie beyond the
    // section's length and must not show up in reads.
    plain.resize(kMax);
    const int32_t id = image.addPage(3, start, plain, true);
    listed.push_back({id, image.storedSize(id), start});
  }
  image.bind();
  QeDwgR18FileSectionPtr section = makeSection(image.controller, makeDescriptor(all.size(), kMax, 2, 0, listed));
  checkThreadStreams(section.get(), [&] { return qeDwgNewThreadStream(section.get()); }, all);
}

TEST(DwgPagedR18Stream, RunTimeClass)
{
  class Services : public QeRxSystemServices
  {
  };
  QeSmartPtr<QeRxSystemServices> services;
  // The runtime needs a services object, and the pointer here keeps it alive until after
  // UninitRuntime.
  services.attach(new QeRxObjectImpl<Services>());
  InitRuntime(services.get());
  // Comes after InitRuntime. Registering twice raises 312, and removing twice further down raises
  // 254, so calls have to be paired.
  qeDwgContainerInitClasses();
  EXPECT_EQ(dwgErrorCode([] { qeDwgContainerInitClasses(); }), 312);
  ASSERT_NE(QeDwgR18PagedStream::desc(), nullptr);
  EXPECT_EQ(QeDwgR18PagedStream::desc()->className(), u"QeDwgR18PagedStream");
  EXPECT_EQ(QeDwgR18PagedStream::desc()->parentClass(), QeStreamBuf::desc());
  {
    // The inner block releases the section and the controller before their classes are removed.
    QeDwgR18FileController controller;
    QeDwgR18FileSectionPtr section = QeDwgR18FileSection::createNew(&controller);
    QeStreamBufPtr asStream(section.get());
    // The section is reached through its base class pointer and must come back as the same object.
    EXPECT_EQ(QeDwgR18PagedStream::cast(asStream.get()).get(), section.get());
    EXPECT_TRUE(asStream->supportsClass(QeStreamBuf::desc()));
  }
  qeDwgContainerUninitClasses();
  EXPECT_EQ(dwgErrorCode([] { qeDwgContainerUninitClasses(); }), 254);
  UninitRuntime();
}

TEST(DwgPagedR18Stream, WriteHalfPagesReadBack)
{
  constexpr uint32_t kMax = 0x100;
  for (int compression : {2, 1})
  {
    SCOPED_TRACE(compression);
    QeDwgR18FileController controller;
    QeMemoryStreamPtr file = QeMemoryStream::createNew();
    const std::vector<uint8_t> fileStart(0x100, 0);
    // Writes the 0x100 bytes that the controller's first page map entry stands for, so the written
    // pages begin behind them.
    file->writeBytes(fileStart.data(), fileStart.size());
    controller.setFileStream(file.get());

    QeDwgR18FileSectionPtr out = QeDwgR18FileSection::createNew(&controller);
    out->setWriteParameters(u"AcDb:Written", kMax, compression, 4, 0);
    // 2 * 256 + 77 = 589 bytes: two full pages and a partial third.
    std::vector<uint8_t> data = pattern(2 * kMax + 77, 21);
    std::fill(data.begin() + 2 * kMax, data.end(), 0); // a last page of zeros is written too
    // The data goes out in three ways: 100 bytes at once, 200 one by one across the page end at
    // 256, then the last 289 across the one at 512. The pages must not depend on how the calls are
    // cut.
    out->writeBytes(data.data(), 100);
    for (size_t i = 100; i < 300; ++i)
      out->writeByte(data[i]);
    out->writeBytes(data.data() + 300, data.size() - 300);
    out->truncate(); // the partial last page goes out too
    EXPECT_EQ(out->sectionLength(), data.size());
    ASSERT_EQ(out->pages().size(), 3u);
    // Three written pages plus the entry for the file start.
    EXPECT_EQ(controller.pageMap().size(), 4u);

    // The written page table becomes the descriptor for reading, so ids, stored sizes and starts
    // from the write half are tested by the read half.
    std::vector<ListedPage> listed;
    for (const R18PageEntry& page : out->pages())
      listed.push_back({int32_t(page.pageId), int32_t(page.storedSize), page.start});
    QeDwgR18FileSectionPtr in = makeSection(controller, makeDescriptor(data.size(), kMax, compression, 0, listed));
    std::vector<uint8_t> got(data.size());
    in->readBytes(got.data(), got.size());
    EXPECT_EQ(got, data);
  }
}

TEST(DwgPagedR18Stream, FillerPagesOfAFileAreBounded)
{
  // Each descriptor is fine on its own; together they would make tables of
  // any size without a single byte of the file behind them.
  QeDwgR18FileController controller;
  // A quarter of the limit. With pages of 16 bytes, a length of perSection * 16 and no listed
  // pages asks for exactly perSection fillers.
  const uint64_t perSection = kQeDwgMaxFillerPages / 4;
  for (int i = 0; i < 4; ++i)
    makeSection(controller, makeDescriptor(perSection * 16, 16, 2, 0, {}));
  // Four sections have used up the whole limit, so one more filler is refused. The loop dropped
  // its sections at once, which shows that the controller keeps the count and does not lower it
  // when a section goes.
  EXPECT_EQ(dwgErrorCode([&] { makeSection(controller, makeDescriptor(16, 16, 2, 0, {})); }), 169);
}
