/*
 * Builds small bitmap files as byte strings, loads them through the raster module and compares
 * sizes, rows, palettes and resolutions with values worked out by hand. Bytes become a rewound
 * stream, the stream an image, and a row of the image a byte string again. Rows count from the
 * bottom, so row 0 is the lowest one whatever order the file stores them in. Images made without a
 * file serve the tests of cropping, parameters, saving and shared pixel bytes. The last test feeds
 * altered files to the loader in a fixed random sequence, so a failure repeats.
 */
#include "host_test_support.h"

#include <cstring>

#include "host/ExRasterModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeStreamBuf.h"

namespace
{

// The local pointer drops its reference on return. The result is built without kQeAdoptRef, so it
// holds a reference of its own and keeps the stream alive for the caller.
QeStreamBufPtr streamOf(const std::string& bytes)
{
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  stream->writeBytes(bytes.data(), bytes.size());
  stream->rewind();
  return QeStreamBufPtr(stream.get());
}

struct Module
{
  QeRxModule* module = ExRasterModuleEntry(QeString(u"RxRasterServices"));
  ~Module() { module->destroyModule(); }
  ExRasterModule* operator->() const { return static_cast<ExRasterModule*>(static_cast<QeRxRasterServices*>(module)); }
};

// The module is destroyed on return while the image lives on, so an image must not need its module
// after loading. A refused file and an image of another class both come back null.
QeSmartPtr<QeExGiRasterImage> load(const std::string& bytes)
{
  Module module;
  QeGiRasterImagePtr image = module->loadImageFromStream(streamOf(bytes).get());
  return QeSmartPtr<QeExGiRasterImage>(dynamic_cast<QeExGiRasterImage*>(image.get()));
}

std::string rowOf(const QeGiRasterImage* image, int row)
{
  std::string bytes(static_cast<size_t>(image->rowByteSize()), '\0');
  image->copyScanLines(reinterpret_cast<uint8_t*>(bytes.data()), row, 1);
  return bytes;
}

// A simple image of any depth with given rows.
QeSmartPtr<QeExGiRasterImage> imageOf(int32_t width, int32_t height, int bits)
{
  // A new object already counts one reference for its maker. kQeAdoptRef takes that one over;
  // counting another would keep the image from being freed.
  QeSmartPtr<QeExGiRasterImage> image(new QeRxObjectImpl<QeExGiRasterImage>(width, height, uint16_t(bits)),
                                      kQeAdoptRef);
  return image;
}

} // namespace

// Bits are rounded up to whole bytes, then bytes to a multiple of the last argument. Ten pixels of
// 24 bits take 30 bytes and become 32; nine pixels of 1 bit take 2 bytes, which alignment 1 leaves
// alone.
TEST(HostRasterImage, RowByteSize)
{
  EXPECT_EQ(QeGiRowByteSize(3, 1, 4), 4);
  EXPECT_EQ(QeGiRowByteSize(10, 24, 4), 32);
  EXPECT_EQ(QeGiRowByteSize(8, 24, 4), 24);
  EXPECT_EQ(QeGiRowByteSize(9, 1, 1), 2);
  EXPECT_EQ(QeGiRowByteSize(0, 24, 4), 0);
  // 2^31 pixels of 4 bytes make 2^33 bytes, more than an int holds, so the answer is -1 and not a
  // wrapped number.
  EXPECT_EQ(QeGiRowByteSize(int64_t(1) << 31, 32, 4), -1);
  EXPECT_EQ(imageOf(10, 2, 24)->rowByteSize(), 32);
}

TEST(HostRasterImage, CroppedViewIsClamped)
{
  auto image = imageOf(20, 20, 8);
  struct Case
  {
    int32_t left, bottom, width, height;
    int32_t wantWidth, wantHeight;
  };
  // A start inside the image cuts the size to what remains: 20 - 5 = 15. A start beyond the edge
  // or a negative size gives 0. A negative start takes nothing off the size, so -5 with width 10
  // yields 10, not 5.
  const Case cases[] = {
    {5, 0, 100, 10, 15, 10}, {0, 0, 20, 20, 20, 20}, {25, 30, 5, 5, 0, 0},
    {-5, -5, 10, 10, 10, 10}, {3, 4, -2, -1, 0, 0},
  };
  for (const Case& c : cases)
  {
    QeGiRasterImagePtr crop = image->croppedView(c.left, c.bottom, c.width, c.height);
    EXPECT_EQ(crop->widthInPixels(), c.wantWidth) << c.left << "," << c.width;
    EXPECT_EQ(crop->heightInPixels(), c.wantHeight) << c.bottom << "," << c.height;
  }
  // Rows of a crop are its own: column 5 onwards of rows 0 to 9.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      image->pixels()[size_t(y * image->rowByteSize() + x)] = uint8_t(y * 20 + x);
  // The width is cut to 15 bytes and padded to 16. Row 1 of the crop is row 2 + 1 = 3 of the
  // image, so its pixels run from 65 to 79, below the point where the uint8_t fill wraps.
  QeGiRasterImagePtr crop = image->croppedView(5, 2, 100, 3);
  EXPECT_EQ(crop->rowByteSize(), 16);
  std::string row = rowOf(crop.get(), 1);
  EXPECT_EQ(uint8_t(row[0]), 3 * 20 + 5);
  EXPECT_EQ(uint8_t(row[14]), 3 * 20 + 19);
  EXPECT_EQ(row[15], 0);

  // A crop of the whole image hands out the image's own bytes. A narrower one has no contiguous
  // rows to point to, so it returns null and callers must use copyScanLines.
  EXPECT_EQ(image->croppedView(0, 0, 20, 20)->scanLineData(), image->scanLineData());
  EXPECT_EQ(image->croppedView(1, 0, 19, 20)->scanLineData(), nullptr);
}

// The leftmost pixel is the high bit, so a crop from column 3 joins the low 5 bits of one byte to
// the top 3 of the next: 10011 and 010 give 0x9A. The second byte is 0xE0. Its third bit is image
// pixel 13, outside the ten asked for: bits past the width are not cleared.
TEST(HostRasterImage, CroppingOneBitImagesShiftsBits)
{
  auto image = imageOf(16, 1, 1);
  image->pixels()[0] = 0b10110011;
  image->pixels()[1] = 0b01011100;
  QeGiRasterImagePtr crop = image->croppedView(3, 0, 10, 1);
  EXPECT_EQ(crop->widthInPixels(), 10);
  std::string row = rowOf(crop.get(), 0);
  EXPECT_EQ(uint8_t(row[0]), uint8_t((0b10110011 << 3) | (0b01011100 >> 5)));
  EXPECT_EQ(uint8_t(row[1]), uint8_t(0b01011100 << 3));
}

TEST(HostRasterImage, FirstParameterWrapper)
{
  // An image that takes no parameters.
  struct Plain : QeGiRasterImage
  {
    int32_t widthInPixels() const override { return 2; }
    int32_t heightInPixels() const override { return 2; }
    int bitsPerPixel() const override { return 8; }
    int paletteColorCount() const override { return 0; }
    uint32_t paletteColor(int) const override { return 0; }
    int paletteByteSize() const override { return 0; }
    void copyPalette(uint8_t*) const override {}
    void copyScanLines(uint8_t*, int, int) const override {}
    const uint8_t* scanLineData() const override { return nullptr; }
    QeGiPixelLayout pixelLayout() const override { return {}; }
    int rowAlignment() const override { return 4; }
  };
  QeSmartPtr<QeGiRasterImage> plain(new QeRxObjectImpl<Plain>(), kQeAdoptRef);
  EXPECT_EQ(plain->firstParam(), -1);
  QeGiRasterImagePtr wrapper = withFirstParam(plain.get(), 0);
  ASSERT_NE(wrapper.get(), plain.get());
  EXPECT_EQ(wrapper->firstParam(), 0);
  EXPECT_EQ(wrapper->widthInPixels(), 2);
  EXPECT_EQ(static_cast<QeGiRasterImageParam*>(wrapper.get())->paramMask(), 1u);
  // Asking again must not stack wrappers: an object that can hold the value is returned itself,
  // even when the value changes from 0 to 5.
  EXPECT_EQ(withFirstParam(wrapper.get(), 0).get(), wrapper.get());
  // The wrapper takes a new value itself.
  EXPECT_EQ(withFirstParam(wrapper.get(), 5).get(), wrapper.get());
  EXPECT_EQ(wrapper->firstParam(), 5);

  // An image with parameters takes the value.
  auto image = imageOf(2, 2, 24);
  EXPECT_EQ(withFirstParam(image.get(), 0).get(), static_cast<QeGiRasterImage*>(image.get()));
  EXPECT_EQ(image->firstParam(), 0);
}

TEST(HostRasterImage, ConversionNeedsAConverter)
{
  auto image = imageOf(2, 2, 24);
  EXPECT_EQ(raisedCode([&] { convertThroughProcessor(image.get(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }),
            eQeNotThatKindOfClass);
}

TEST(HostRasterModule, FormatsAndNames)
{
  Module module;
  QeString filter(u"old");
  EXPECT_EQ(module->formatInfo(kQeRasterTiff, &filter), QeString(u".tif"));
  EXPECT_EQ(filter, QeString(u"TIFF (*.tif;*tiff)"));
  EXPECT_EQ(module->formatInfo(kQeRasterBmp, &filter), QeString(u".bmp"));
  EXPECT_EQ(filter, QeString(u"Bitmap (*.bmp)"));
  EXPECT_EQ(module->formatInfo(12345, &filter), QeString());
  EXPECT_EQ(filter, QeString());
  EXPECT_EQ(module->supportedFormats(), (std::vector<int32_t>{kQeRasterBmp}));
  EXPECT_TRUE(module->isFormatSupported(kQeRasterBmp));
  EXPECT_FALSE(module->isFormatSupported(kQeRasterPng));

  // The part after the last dot decides, whatever the case of its letters. A name with no dot
  // counts as an extension itself, so bmp matches and bmp.txt does not.
  const std::pair<const char16_t*, int32_t> names[] = {
    {u"a.bmp", kQeRasterBmp}, {u"A.BMP", kQeRasterBmp}, {u"bmp", kQeRasterBmp}, {u"x.png", kQeRasterNone},
    {u"bmp.txt", kQeRasterNone}, {u"", kQeRasterNone},
  };
  for (auto [name, code] : names)
    EXPECT_EQ(module->formatFromFileName(QeString(name)), code) << QeString(name).toUtf8();

  // The probe reads at the current position, not at the start, and puts the position back, so a
  // load can follow from the same place.
  QeStreamBufPtr stream = streamOf("xxBMyy");
  stream->seek(2, kQeSeekFromStart);
  EXPECT_EQ(module->formatOfStream(stream.get()), kQeRasterBmp);
  EXPECT_EQ(stream->tell(), 2u);
  EXPECT_EQ(module->formatOfStream(streamOf("BA").get()), kQeRasterNone);
  EXPECT_EQ(module->formatOfStream(streamOf("B").get()), kQeRasterNone);
  EXPECT_EQ(module->formatOfFile(QeString(u"/nonexistent/a.bmp")), kQeRasterNone);
  EXPECT_EQ(module->classDescriptor(), QeRxRasterServices::desc());
}

TEST(HostRasterModule, TopDownRowsLandBottomUp)
{
  // 2 x 2, 24 bits: rows of 6 bytes padded to 8; the first stored row is the top.
  std::string pixels = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8) + std::string("\x11\x12\x13\x14\x15\x16\0\0", 8);
  // A negative height marks rows stored from the top. The loader turns them round, so the first
  // stored row, 01 to 06, comes out as row 1.
  auto image = load(bmpFile(2, -2, 24, 0, "", pixels));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->widthInPixels(), 2);
  EXPECT_EQ(image->heightInPixels(), 2);
  EXPECT_EQ(rowOf(image.get(), 1).substr(0, 6), "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(rowOf(image.get(), 0).substr(0, 6), "\x11\x12\x13\x14\x15\x16");
  EXPECT_EQ(image->pixelLayout(), QeGiPixelLayout::rgb24());
  double x = 0, y = 0;
  EXPECT_EQ(image->resolution(x, y), 3);
  EXPECT_EQ(x, 2835.0);
  EXPECT_EQ(image->firstParam(), -1);
  EXPECT_EQ(image->paramMask(), 3u);
}

TEST(HostRasterModule, CoreHeaderKeepsItsPalette)
{
  // Entries step by four bytes here: a step of three would start the second one at the 00 and give
  // 0x004050.
  std::string palette("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
  std::string pixels("\x01\x00\x00\x00\x00\x01\x00\x00", 8);
  auto image = load(bmpFile(2, 2, 8, 0, palette, pixels, true));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->paletteColorCount(), 2);
  EXPECT_EQ(image->paletteColor(0), 0x102030u);
  EXPECT_EQ(image->paletteColor(1), 0x405060u);
  EXPECT_EQ(image->pixelLayout(), QeGiPixelLayout::rgba32());
  EXPECT_EQ(rowOf(image.get(), 0)[0], 1);
}

TEST(HostRasterModule, DamagedFiles)
{
  std::string pixels(16, '\x7F');
  // Truncated pixel data keeps the rows read.
  std::string whole = bmpFile(2, 2, 24, 0, "", pixels);
  // A row takes 8 bytes, so dropping 5 of the 16 leaves the lower row whole and 3 bytes of the
  // upper. A partly read row counts as not read: its first byte is 0, not 0x7F.
  auto truncated = load(whole.substr(0, whole.size() - 5));
  ASSERT_TRUE(truncated);
  EXPECT_EQ(uint8_t(rowOf(truncated.get(), 0)[0]), 0x7F);
  EXPECT_EQ(uint8_t(rowOf(truncated.get(), 1)[0]), 0);

  std::string wrong = whole;
  wrong[1] = 'A';
  EXPECT_FALSE(load(wrong));
  EXPECT_FALSE(load("BM"));
  EXPECT_FALSE(load(""));
  // Embedded JPEG or PNG, and run-length forms of the wrong depth.
  EXPECT_FALSE(load(bmpFile(2, 2, 24, 4, "", pixels)));
  EXPECT_FALSE(load(bmpFile(2, 2, 24, 1, "", pixels)));
  // Sizes that no file of this length can fill, zero or odd depths.
  EXPECT_FALSE(load(bmpFile(100000, 100000, 32, 0, "", pixels)));
  EXPECT_FALSE(load(bmpFile(0, 2, 24, 0, "", pixels)));
  // INT32_MIN has no positive counterpart in 32 bits, so it cannot be negated into a count of
  // rows.
  EXPECT_FALSE(load(bmpFile(2, INT32_MIN, 24, 0, "", pixels)));
  EXPECT_FALSE(load(bmpFile(-2, 2, 24, 0, "", pixels)));
  EXPECT_FALSE(load(bmpFile(2, 2, 7, 0, "", pixels)));
  // A pixel offset beyond the file is no palette to read.
  EXPECT_FALSE(load(bmpFile(2, 2, 24, 0, "", pixels, false, 0x7FFFFFF0)));
  // An offset inside the headers leaves the palette empty.
  auto inside = load(bmpFile(2, 2, 24, 0, "", pixels, false, 20));
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->paletteByteSize(), 0);
  // Bit fields without their masks.
  EXPECT_FALSE(load(bmpFile(2, 2, 16, 3, "", pixels)));

  Module module;
  // Options are pairs of key and value closed by a 0. Asking for PNG refuses a readable bitmap
  // instead of falling back to its true format.
  const int32_t wantPng[] = {kQeRasterOptionFormat, kQeRasterPng, 0};
  EXPECT_FALSE(module->loadImageFromStream(streamOf(whole).get(), wantPng));
  const int32_t wantBmp[] = {kQeRasterOptionFormat, kQeRasterBmp, 0};
  EXPECT_TRUE(module->loadImageFromStream(streamOf(whole).get(), wantBmp));
}

TEST(HostRasterModule, BitFieldsBecomeThirtyTwoBits)
{
  std::string masks;
  put32(masks, 0xF800);
  put32(masks, 0x07E0);
  put32(masks, 0x001F);
  std::string pixels;
  const uint16_t values[] = {0xFFFF, 0x0000, 0x8410, 0xF81F};
  for (uint16_t v : values)
    put16(pixels, v);
  auto image = load(bmpFile(2, 2, 16, 3, masks, pixels));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bitsPerPixel(), 32);
  EXPECT_EQ(image->paletteByteSize(), 0);
  EXPECT_EQ(image->rowByteSize(), 8);
  // One index can run over both rows because 2 pixels of 4 bytes fill a row without padding.
  // Channels are shifted up with their low bits left 0, so 0xFFFF gives 248, 252, 248 and not 255.
  for (int i = 0; i < 4; ++i)
  {
    const uint16_t p = values[i];
    const uint8_t* px = image->scanLineData() + i * 4;
    EXPECT_EQ(px[0], uint8_t((p & 31) * 8)) << i;
    EXPECT_EQ(px[1], uint8_t(((p >> 5) & 63) * 4)) << i;
    EXPECT_EQ(px[2], uint8_t((p >> 11) * 8)) << i;
    EXPECT_EQ(px[3], 255) << i;
  }
}

TEST(HostRasterModule, RunLengthEncodings)
{
  std::string palette(8, '\0');
  // 8 bits, 5 x 3: a run, a literal with padding, a move, the end.
  std::string rle8 = std::string("\x03\x07", 2) + std::string("\x00\x03\x01\x02\x03\x00", 6) + std::string("\x00\x00", 2) +
                     std::string("\x00\x02\x01\x01", 4) + std::string("\x09\x05", 2) + std::string("\x00\x01", 2);
  auto image = load(bmpFile(5, 3, 8, 1, palette, rle8));
  ASSERT_TRUE(image);
  // The literal's third pixel falls past the row and is dropped.
  EXPECT_EQ(rowOf(image.get(), 0).substr(0, 5), std::string("\x07\x07\x07\x01\x02", 5));
  EXPECT_EQ(rowOf(image.get(), 1).substr(0, 5), std::string(5, '\0'));
  // The move goes to column 1 of row 2; the run is cut at the row's end.
  EXPECT_EQ(rowOf(image.get(), 2).substr(0, 5), std::string(1, '\0') + std::string(4, '\x05'));

  // 4 bits, 6 x 1: a run of 3 alternating the halves, a literal of 3.
  std::string rle4 = std::string("\x03\xAB", 2) + std::string("\x00\x03\x12\x30", 4) + std::string("\x00\x01", 2);
  auto nibbles = load(bmpFile(6, 1, 4, 2, palette, rle4));
  ASSERT_TRUE(nibbles);
  std::string row = rowOf(nibbles.get(), 0);
  // The run gives A, B, A and the literal goes on with 1, 2, 3 in the middle of a byte, so the
  // packed row reads AB, A1, 23.
  EXPECT_EQ(uint8_t(row[0]), 0xAB);
  EXPECT_EQ(uint8_t(row[1]), 0xA1);
  EXPECT_EQ(uint8_t(row[2]), 0x23);

  // A run-length file that stops early keeps what was decoded.
  auto cut = load(bmpFile(5, 3, 8, 1, palette, std::string("\x02\x09\x00", 3)));
  ASSERT_TRUE(cut);
  EXPECT_EQ(rowOf(cut.get(), 0)[1], 9);
}

TEST(HostRasterModule, SavesUncompressedBitmaps)
{
  TempFolder folder;
  Module module;
  auto image = imageOf(3, 2, 24);
  // Padding is filled too: rows of 9 bytes take 12, and the memcmp below covers the padding, so it
  // has to survive saving and loading.
  for (size_t i = 0; i < image->pixels().size(); ++i)
    image->pixels()[i] = uint8_t(i);
  image->setResolution(2835.9, 100.2, 3);
  const std::string path = folder.file("out.BMP");
  ASSERT_TRUE(module->saveImage(image.get(), QeString::fromUtf8(path)));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 54u + 12 * 2);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Bitmap fields are little-endian. Going through uint8_t keeps bytes above 0x7F from being
  // sign-extended over the higher ones.
  auto at32 = [&](size_t o) {
    return uint32_t(uint8_t(bytes[o])) | uint32_t(uint8_t(bytes[o + 1])) << 8 | uint32_t(uint8_t(bytes[o + 2])) << 16 |
           uint32_t(uint8_t(bytes[o + 3])) << 24;
  };
  EXPECT_EQ(at32(2), 78u);
  EXPECT_EQ(at32(10), 54u);
  EXPECT_EQ(at32(14), 40u);
  EXPECT_EQ(at32(18), 3u);
  EXPECT_EQ(at32(22), 2u);
  EXPECT_EQ(at32(38), 2835u);
  EXPECT_EQ(at32(42), 100u);

  // What was saved loads back the same.
  QeGiRasterImagePtr again = module->loadImageFromFile(QeString::fromUtf8(path));
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(again->scanLineData(), image->scanLineData(), image->pixelBytes().size()), 0);

  // A crop has no contiguous rows: it is written row by row.
  QeGiRasterImagePtr crop = image->croppedView(1, 0, 2, 2);
  const std::string cropPath = folder.file("crop.bmp");
  ASSERT_TRUE(module->saveImageAs(crop.get(), QeString::fromUtf8(cropPath), kQeRasterBmp));
  QeGiRasterImagePtr cropped = module->loadImageFromFile(QeString::fromUtf8(cropPath));
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->widthInPixels(), 2);
  EXPECT_EQ(cropped->scanLineData()[0], 3);

  const std::string png = folder.file("out.png");
  EXPECT_FALSE(module->saveImage(image.get(), QeString::fromUtf8(png)));
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(module->loadImageFromFile(QeString::fromUtf8(png)));
}

TEST(HostRasterModule, CopiesShareBytesUntilChanged)
{
  auto image = imageOf(4, 1, 8);
  image->pixels()[0] = 9;
  QeRxObjectPtr copyObject = image->duplicate();
  auto* copy = static_cast<QeExGiRasterImage*>(copyObject.get());
  EXPECT_EQ(copy->scanLineData(), image->scanLineData());
  // The non-const pixels() separates the two: it gives the copy bytes of its own before the write,
  // while scanLineData() leaves them shared.
  copy->pixels()[0] = 1;
  EXPECT_NE(copy->scanLineData(), image->scanLineData());
  EXPECT_EQ(image->scanLineData()[0], 9);
  EXPECT_EQ(raisedCode([&] { image->assignFrom(nullptr); }), eQeNotApplicable);
}

TEST(HostRasterModule, MutatedFilesNeverCrash)
{
  std::string masks;
  put32(masks, 0xF800);
  put32(masks, 0x07E0);
  put32(masks, 0x001F);
  const std::string seeds[] = {
    bmpFile(5, 3, 8, 1, std::string(8, '\0'), std::string("\x03\x07\x00\x03\x01\x02\x03\x00\x00\x02\x01\x01\x09\x05\x00\x01", 16)),
    bmpFile(6, 1, 4, 2, std::string(8, '\0'), std::string("\x03\xAB\x00\x03\x12\x30\x00\x01", 8)),
    bmpFile(2, 2, 16, 3, masks, std::string(8, '\x55')),
    bmpFile(3, -2, 24, 0, "", std::string(24, '\x11')),
    bmpFile(9, 2, 1, 0, std::string(8, '\x22'), std::string(8, '\x33'), true),
  };
  uint32_t state = 12345;
  // The low 8 bits are thrown away because in a generator modulo 2^32 they repeat after at most
  // 256 steps, which would skew the remainders taken below.
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  Module module;
  for (const std::string& seed : seeds)
  {
    for (int round = 0; round < 400; ++round)
    {
      std::string bytes = seed;
      const int changes = 1 + int(next() % 4);
      for (int i = 0; i < changes; ++i)
        bytes[next() % bytes.size()] = char(next());
      if (next() % 5 == 0)
        bytes.resize(next() % bytes.size());
      // A null image and a QeError are both accepted outcomes; an exception of another type fails
      // the test.
      try
      {
        QeGiRasterImagePtr image = module->loadImageFromStream(streamOf(bytes).get());
        if (image)
        {
          // Size fields get altered too, so the image must not claim more than 1 MiB for a seed of
          // a few dozen bytes. The product is taken in 64 bits so that the check itself cannot
          // overflow.
          EXPECT_LE(int64_t(image->rowByteSize()) * image->heightInPixels(), int64_t(1) << 20);
        }
      }
      catch (const QeError&)
      {
        // A stream error other than a short file may reach the caller.
      }
    }
  }
}
