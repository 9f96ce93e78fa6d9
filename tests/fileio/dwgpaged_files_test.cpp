// Opens every named section of real R18-family and R21 drawings through the
// paged containers, checks sizes and sentinels, and shows that cut or
// damaged copies fail with the container's codes and nothing worse.

#include "fileio/dwg/container/QeDwgR18FileContainer.h"
#include "fileio/dwg/container/QeDwgR21FileContainer.h"

#include "dwg_test_util.h"

#include <cstring>
#include <functional>
#include <set>

namespace
{
const uint8_t kHeaderStart[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                  0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const uint8_t kHeaderEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const uint8_t kClassesStart[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                   0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const uint8_t kPreviewStart[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                   0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

// What each sample must give; one line covers the version text, its number and the optional
// section.
struct SampleFile
{
  const char* name;
  const char* versionText;
  // The number qeDwgVersionFromText gives for the text. It also selects the container the file is
  // opened with.
  int versionNumber;
  // Checked both ways: the data-storage section must be present when true and absent when false.
  bool hasDataStorage;
};

const SampleFile kSamples[] = {
  {"sample_AC1018.dwg", "AC1018", 25, false}, {"sample_2004.dwg", "AC1018", 25, false},
  {"sample_AC1021.dwg", "AC1021", 27, false}, {"sample_2007.dwg", "AC1021", 27, false},
  {"sample_AC1024.dwg", "AC1024", 29, false}, {"sample_2010.dwg", "AC1024", 29, false},
  {"sample_AC1027.dwg", "AC1027", 31, true},  {"sample_2013.dwg", "AC1027", 31, true},
};

// Opens the container of the file's kind and hands each section, read whole,
// to the visitor.
struct OpenedFile
{
  // Both containers exist, but open() fills just one of them; isR21 then steers the other two
  // methods, so open() has to run first.
  QeDwgR18FileContainer r18;
  QeDwgR21FileContainer r21;
  bool isR21 = false;

  void open(QeStreamBuf* pFile, int version)
  {
    isR21 = qeDwgContainerOf(version) == QeDwgContainerKind::kR21;
    if (isR21)
      r21.openContainer(pFile);
    else
      r18.openContainer(pFile);
  }
  std::vector<QeString> names() const { return isR21 ? r21.sectionNames() : r18.sectionNames(); }
  QeStreamBufPtr section(const QeString& name) const
  {
    // The pointer returned by findSection lives until the end of the statement, so the section
    // still exists while the common pointer is made from it.
    if (isR21)
      return QeStreamBufPtr(r21.findSection(name).get());
    return QeStreamBufPtr(r18.findSection(name).get());
  }
};

// Rewinds first, so the result does not depend on earlier reads, and leaves the stream at its end,
// which the samples test then checks.
std::vector<uint8_t> readWhole(QeStreamBuf* s)
{
  std::vector<uint8_t> bytes(size_t(s->length()));
  s->rewind();
  s->readBytes(bytes.data(), bytes.size());
  return bytes;
}

// The length test keeps memcmp inside short sections, and the array reference makes the compiler
// refuse any prefix that is not 16 bytes.
bool startsWith(const std::vector<uint8_t>& bytes, const uint8_t (&prefix)[16])
{
  return bytes.size() >= 16 && std::memcmp(bytes.data(), prefix, 16) == 0;
}

// Opens the image and reads every section; answers the code raised, or -1.
int openAndReadAll(std::vector<uint8_t>& image, int version)
{
  // The bytes read are dropped, since only a raised code matters. The version comes from the
  // caller, so damage to the version text in the image cannot switch to the other container.
  return dwgErrorCode([&] {
    QeFlatMemStreamPtr file = QeFlatMemStream::createNew(image.data(), image.size());
    OpenedFile opened;
    opened.open(file.get(), version);
    for (const QeString& name : opened.names())
      readWhole(opened.section(name).get());
  });
}
} // namespace

TEST(DwgPagedFiles, EverySectionOfTheSamples)
{
  // Counts the samples found. Absent files are passed over, and the test reports itself as skipped
  // only when none is there.
  int opened = 0;
  for (const SampleFile& sample : kSamples)
  {
    SCOPED_TRACE(sample.name);
    std::vector<uint8_t> image;
    if (!dwgReadFile(dwgCorpusPath(sample.name), image))
      continue;
    ++opened;
    QeFlatMemStreamPtr file = QeFlatMemStream::createNew(image.data(), image.size());
    ASSERT_EQ(qeDwgVersionFromText(reinterpret_cast<const char*>(image.data())), sample.versionNumber);
    OpenedFile container;
    container.open(file.get(), sample.versionNumber);
    const QeDwgFileStart& start = container.isR21 ? container.r21.fileStart() : container.r18.fileStart();
    EXPECT_STREQ(start.versionText, sample.versionText);
    EXPECT_EQ(start.codePage, 30); // ANSI_1252
    EXPECT_GT(start.previewAddress, 0u);

    // Collected as plain UTF-16 strings so that the set can order them and be searched with
    // literals.
    std::set<std::u16string> names;
    for (const QeString& name : container.names())
      names.insert(std::u16string(name.view()));
    for (const char16_t* required : {u"AcDb:Header", u"AcDb:Classes", u"AcDb:Handles", u"AcDb:AcDbObjects",
                                     u"AcDb:Template", u"AcDb:AuxHeader", u"AcDb:Preview", u"AcDb:SummaryInfo",
                                     u"AcDb:AppInfo", u"AcDb:ObjFreeSpace", u"AcDb:RevHistory"})
      EXPECT_TRUE(names.count(required)) << QeString(required).toUtf8();
    EXPECT_EQ(names.count(u"AcDb:AcDsPrototype_1b") == 1, sample.hasDataStorage);

    for (const QeString& name : container.names())
    {
      SCOPED_TRACE(name.toUtf8());
      QeStreamBufPtr section = container.section(name);
      ASSERT_TRUE(section);
      EXPECT_EQ(section->streamName(), name);
      const std::vector<uint8_t> bytes = readWhole(section.get());
      EXPECT_TRUE(section->atEnd());
      EXPECT_EQ(section->tell(), section->length());
      // One byte past the end must raise 46 rather than return some value.
      EXPECT_EQ(dwgErrorCode([&] { section->readByte(); }), 46);

      // Reads from the middle, byte by byte and across page ends, give the
      // bytes of the whole read.
      if (bytes.size() > 2)
      {
        // With 10 bytes the middle is 5: one byte is read there, then the 4 from position 6 on.
        // The guard above leaves room for the seeks from the end as well.
        const uint64_t middle = bytes.size() / 2;
        EXPECT_EQ(section->seek(int64_t(middle), kQeSeekFromStart), middle);
        EXPECT_EQ(section->readByte(), bytes[middle]);
        EXPECT_EQ(section->tell(), middle + 1);
        std::vector<uint8_t> tail(bytes.size() - middle - 1);
        section->readBytes(tail.data(), tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + ptrdiff_t(middle) + 1));
        // After reading the last byte but one, a single byte is left. Asking for two must fail and
        // leave the position at size - 1, so a failed read consumes nothing.
        section->seek(-2, kQeSeekFromEnd);
        EXPECT_EQ(section->readByte(), bytes[bytes.size() - 2]);
        uint8_t two[2];
        EXPECT_EQ(dwgErrorCode([&] { section->readBytes(two, 2); }), 46);
        EXPECT_EQ(section->tell(), bytes.size() - 1);
      }
      EXPECT_EQ(section->seek(0, kQeSeekFromEnd), section->length());
      EXPECT_EQ(section->tell(), section->length());
      // The end itself is a valid position, one step beyond it or before the start is not. An
      // unknown origin such as 3 has a code of its own, 5.
      EXPECT_EQ(dwgErrorCode([&] { section->seek(1, kQeSeekFromEnd); }), 46);
      EXPECT_EQ(dwgErrorCode([&] { section->seek(-1, kQeSeekFromStart); }), 46);
      EXPECT_EQ(dwgErrorCode([&] { section->seek(0, 3); }), 5);

      if (name == u"AcDb:Header")
      {
        EXPECT_TRUE(startsWith(bytes, kHeaderStart));
        ASSERT_GE(bytes.size(), 32u);
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 16, kHeaderEnd, 16), 0);
        // The header's own size field fits the section.
        const uint32_t size = uint32_t(bytes[16]) | uint32_t(bytes[17]) << 8 | uint32_t(bytes[18]) << 16 |
                              uint32_t(bytes[19]) << 24;
        EXPECT_LE(size + 20u, bytes.size());
      }
      else if (name == u"AcDb:Classes")
      {
        EXPECT_TRUE(startsWith(bytes, kClassesStart));
      }
      else if (name == u"AcDb:Preview")
      {
        EXPECT_TRUE(startsWith(bytes, kPreviewStart));
      }
      else if (name == u"AcDb:AcDbObjects")
      {
        EXPECT_GT(bytes.size(), 10000u);
      }
      else if (name == u"AcDb:AcDsPrototype_1b")
      {
        EXPECT_EQ(std::memcmp(bytes.data(), "jard", 4), 0);
      }
    }
  }
  if (opened == 0)
    GTEST_SKIP() << "corpus not present";
}

TEST(DwgPagedFiles, CutAndDamagedCopiesFailCleanly)
{
  struct Damage
  {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    // The exact code wanted. R21 and R18 files may answer the same damage differently, hence the
    // choices by `r21` in the table.
    int expected; // -1: read cleanly (the damage was corrected)
  };
  // Codes that random damage may lead to; anything else fails the test.
  const std::set<int> containerCodes = {5, 28, 46, 81, 169};

  for (const SampleFile& sample : kSamples)
  {
    SCOPED_TRACE(sample.name);
    std::vector<uint8_t> original;
    if (!dwgReadFile(dwgCorpusPath(sample.name), original))
      continue;
    const int version = qeDwgVersionFromText(reinterpret_cast<const char*>(original.data()));
    const bool r21 = qeDwgContainerOf(version) == QeDwgContainerKind::kR21;
    // The untouched file must read without an error first, otherwise the codes seen below would
    // say nothing about the damage.
    ASSERT_EQ(openAndReadAll(original, version), -1);

    // Where the maps and the header section's first page lie.
    uint64_t pageMapAt = 0;
    uint64_t headerPageAt = 0;
    {
      // The container is needed just to find two file offsets, and it is gone before any copy is
      // damaged.
      QeFlatMemStreamPtr file = QeFlatMemStream::createNew(original.data(), original.size());
      if (r21)
      {
        QeDwgR21FileContainer c;
        c.openContainer(file.get());
        // The R21 header stores this address relative to the start of the data area, so that start
        // is added to get a file offset.
        pageMapAt = c.fileHeader().field(0x38) + kQeDwgR21DataStart;
        headerPageAt = c.r21PageFileOffset(c.findSection(u"AcDb:Header")->pages()[0].pageId);
      }
      else
      {
        QeDwgR18FileContainer c;
        c.openContainer(file.get());
        pageMapAt = c.fileHeader().pageMapOffset;
        // For R18 the page id is the index into the page map, which holds absolute file offsets.
        headerPageAt = c.pageMap()[size_t(c.findSection(u"AcDb:Header")->pages()[0].pageId)].offset;
      }
    }
    // The code for broken structure differs between the two containers, and most rows of the table
    // share it.
    const int structure = r21 ? 81 : 169;

    // One flipped byte in the file header or the page map is corrected in an R21 file, so -1 is
    // expected there. Wiping a longer stretch is more than the correction can repair. The wipes
    // start 32 bytes in; an R18 data page has its header in front of that point, so its data is
    // hit and not its header.
    const Damage damages[] = {
      {"cut inside the file start", [](auto& b) { b.resize(0x20); }, structure},
      {"cut inside the file header", [](auto& b) { b.resize(0xC0); }, structure},
      {"cut before the page map", [&](auto& b) { b.resize(size_t(pageMapAt)); }, structure},
      {"file header byte flipped", [](auto& b) { b[0x80 + 0x40] ^= 0x10; }, r21 ? -1 : 81},
      {"file header zeroed", [](auto& b) { std::fill(b.begin() + 0x80, b.begin() + 0x80 + 0x6C, 0); },
       r21 ? 81 : 169},
      {"page map data flipped", [&](auto& b) { b[size_t(pageMapAt) + 40] ^= 0x5A; }, r21 ? -1 : 169},
      {"page map data wiped", [&](auto& b) { std::fill_n(b.begin() + ptrdiff_t(pageMapAt) + 32, 200, 0x55); },
       structure},
      {"header page data wiped", [&](auto& b) { std::fill_n(b.begin() + ptrdiff_t(headerPageAt) + 32, 100, 0); },
       structure},
    };
    for (const Damage& damage : damages)
    {
      SCOPED_TRACE(damage.what);
      // Every kind of damage starts from a fresh copy, so the cases do not add up.
      std::vector<uint8_t> image = original;
      damage.apply(image);
      const int code = openAndReadAll(image, version);
      EXPECT_EQ(code, damage.expected);
    }

    // Cuts at many lengths and scattered byte damage: each copy either reads
    // (the damage hit unused bytes or was corrected) or fails with a
    // container code; the sanitizers watch the rest.
    DwgTestRandom random{original.size()};
    for (int round = 0; round < 16; ++round)
    {
      std::vector<uint8_t> image = original;
      // Even rounds cut to a length from 0 up to one less than the file; odd rounds alter one to
      // four bytes, for example 1 + 15 / 4 = 4 in the last. The XOR value lies between 1 and 255,
      // so a single hit always alters its byte.
      if (round % 2 == 0)
        image.resize(size_t(random.below(uint32_t(original.size()))));
      else
        for (int i = 0; i < 1 + round / 4; ++i)
          image[random.below(uint32_t(image.size()))] ^= uint8_t(1 + random.below(255));
      const int code = openAndReadAll(image, version);
      EXPECT_TRUE(code == -1 || containerCodes.count(code)) << "round " << round << " code " << code;
    }
  }
}
