/*
 * Feeds small hand-made byte arrays to a QeDwgFileLoader and checks its length-prefixed strings,
 * its bounded section reads and its thumbnail loading. A test gets a loader from loaderOver, then
 * compares what it returns or, through dwgResultOf, the error code it raises. Successive reads on
 * one loader go on from where the last one ended, so their order matters.
 */
#include "DwgLoadSupport.h"

#include "fileio/dwg/QeDwgFileLoader.h"

namespace
{
class DwgController : public DwgLoadTest
{
protected:
  QeDwgFileLoaderPtr loaderOver(const std::vector<uint8_t>& bytes)
  {
    QeDwgFileLoaderPtr loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
    stream = dwgMemoryStream(bytes);
    loader->setStream(stream.get());
    return loader;
  }
  // Holds the stream of the latest loaderOver call, which hands the loader only a raw pointer.
  QeStreamBufPtr stream;
};

TEST_F(DwgController, LengthPrefixedStrings)
{
  // The 16-bit length is little-endian and counts the terminator: 03 00 'a' 'b' 00 gives "ab", and
  // FF FF is -1.
  QeDwgFileLoaderPtr loader = loaderOver({0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 'a', 'b', 0x00, 0xFF, 0xFF});
  EXPECT_EQ(loader->rdString16(), QeString());  // only the terminator
  EXPECT_EQ(loader->rdString16(), QeString());  // length 0
  EXPECT_EQ(loader->rdString16(), QeString(u"ab"));
  EXPECT_EQ(dwgResultOf([&] { loader->rdString16(); }), 83);  // negative length
  // A 32-bit length beyond the data is refused before anything is allocated.
  loader = loaderOver({0x00, 0x00, 0x00, 0x40, 'x'});
  EXPECT_EQ(dwgResultOf([&] { loader->rdString32(); }), 83);
  loader = loaderOver({0x02, 0x00, 0x00, 0x00, 'h', 'i'});
  EXPECT_EQ(loader->rdString32(), QeString(u"hi"));
}

TEST_F(DwgController, SectionBytesAreBounded)
{
  QeDwgFileLoaderPtr loader = loaderOver({1, 2, 3, 4});
  EXPECT_EQ(loader->readSectionBytes(3), 3u);
  // One byte is left after the three above, so asking for two fails.
  EXPECT_EQ(dwgResultOf([&] { loader->readSectionBytes(2); }), 5);
  EXPECT_EQ(dwgResultOf([&] { loader->readSectionBytes(-1); }), 5);
}

// Preview: sentinel, size, count, then code/start/size entries.
std::vector<uint8_t> previewFile(const std::vector<uint8_t>& entries, uint8_t count)
{
  std::vector<uint8_t> bytes(64, 0);
  bytes[13] = 32;  // preview address
  std::vector<uint8_t> preview(16, 0xAA);
  preview.insert(preview.end(), {0, 0, 0, 0, count});
  preview.insert(preview.end(), entries.begin(), entries.end());
  bytes.resize(32);
  bytes.insert(bytes.end(), preview.begin(), preview.end());
  bytes.insert(bytes.end(), {'B', 'M', 'P', '!'});
  return bytes;
}

TEST_F(DwgController, PreviewEntries)
{
  // The preview starts at 32 and takes 16 + 4 + 1 = 21 bytes before its 9-byte entry, so "BMP!"
  // lies at 62.
  const uint32_t dataAt = 32 + 21 + 9;  // after one entry
  QeDwgFileLoaderPtr loader = loaderOver(previewFile({2, uint8_t(dataAt), 0, 0, 0, 4, 0, 0, 0}, 1));
  QeDbThumbnailBuffer buffer;
  loader->loadThumbnail(&buffer);
  EXPECT_EQ(std::string(buffer.bmp.begin(), buffer.bmp.end()), "BMP!");
  EXPECT_TRUE(buffer.header.empty());
  // Four entries, an unknown code, and data beyond the file leave it empty.
  for (const auto& bytes : {previewFile({}, 4), previewFile({4, 0, 0, 0, 0, 0, 0, 0, 0}, 1),
                            previewFile({2, 0xF0, 0xFF, 0, 0, 4, 0, 0, 0}, 1)})
  {
    loader = loaderOver(bytes);
    // Stale bytes that a refused preview has to clear; bmp still holds "BMP!" on the first pass.
    buffer.png.assign(3, 1);
    loader->loadThumbnail(&buffer);
    EXPECT_TRUE(buffer.bmp.empty() && buffer.png.empty());
  }
}
} // namespace
