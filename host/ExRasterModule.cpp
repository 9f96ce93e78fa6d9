/*
 * Loads BMP data into memory images and writes images back as uncompressed BMP files. Loading by
 * name opens the file and hands its stream to the stream loader, which checks the headers, gathers
 * palette or mask bytes, sizes the image and then fills its rows, directly or through the
 * run-length decoder. Bit-field pixels need a last pass that turns them into 32-bit colour, with
 * the masks carried there in the image's palette buffer. Unsuitable data gives a null image, while
 * stream errors other than end of file pass to the caller. Images share their byte buffers after
 * copying, so changes must go through the non-const accessors, which detach first.
 */
#include "host/ExRasterModule.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/ExFileBuf.h"
#include "host/ExSystemServices.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeStreamBuf.h"


// ---------------------------------------------------------------------------
// QeExGiRasterImage

QeExGiRasterImage::QeExGiRasterImage()
  : m_pPixels(std::make_shared<std::vector<uint8_t>>()), m_pPalette(std::make_shared<std::vector<uint8_t>>())
{
}

QeExGiRasterImage::QeExGiRasterImage(int32_t width, int32_t height, uint16_t bitsPerPixel) : QeExGiRasterImage()
{
  setSize(width, height, bitsPerPixel);
}

// Discards the old picture: every byte is zero afterwards, which the loader relies on for rows a
// short file never delivers. Negative sizes count as 0.
void QeExGiRasterImage::setSize(int32_t width, int32_t height, uint16_t bitsPerPixel)
{
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_bitsPerPixel = bitsPerPixel;
  // Uses the fields just set, so they must be assigned first. With 4-byte alignment, a 24-bit row
  // of 3 pixels takes 12 bytes, not 9.
  int64_t rowSize = QeGiRowByteSize(m_width, m_bitsPerPixel, rowAlignment());
  if (rowSize < 0 || rowSize * m_height > kExRasterMaxPixelBytes)
    throw QeError(eQeOutOfMemory);
  pixels().assign(static_cast<size_t>(rowSize * m_height), 0);
}

void QeExGiRasterImage::setResolution(double xPerUnit, double yPerUnit, int units)
{
  m_xResolution = xPerUnit;
  m_yResolution = yPerUnit;
  m_resolutionUnits = units;
}

int QeExGiRasterImage::resolution(double& xPerUnit, double& yPerUnit) const
{
  xPerUnit = m_xResolution;
  yPerUnit = m_yResolution;
  return m_resolutionUnits;
}

// Copy on write: a buffer shared with another image is cloned before it is handed out, so writing
// here leaves the other image alone. Take the reference afresh after copying the image, since an
// older one then points into the shared buffer. For reading, pixelBytes() avoids the clone.
std::vector<uint8_t>& QeExGiRasterImage::pixels()
{
  if (m_pPixels.use_count() > 1)
    m_pPixels = std::make_shared<std::vector<uint8_t>>(*m_pPixels);
  return *m_pPixels;
}

std::vector<uint8_t>& QeExGiRasterImage::palette()
{
  if (m_pPalette.use_count() > 1)
    m_pPalette = std::make_shared<std::vector<uint8_t>>(*m_pPalette);
  return *m_pPalette;
}

uint32_t QeExGiRasterImage::paletteColor(int index) const
{
  // The whole four-byte entry must lie inside the palette: index 2 needs at least 12 bytes.
  if (index < 0 || size_t(index) * 4 + 4 > m_pPalette->size())
    throw QeError(eQeInvalidIndex);
  return QeGiPaletteEntryColor(m_pPalette->data() + size_t(index) * 4);
}

// The destination must have room for paletteByteSize() bytes; a null one is ignored.
void QeExGiRasterImage::copyPalette(uint8_t* destination) const
{
  if (destination && !m_pPalette->empty())
    std::memcpy(destination, m_pPalette->data(), m_pPalette->size());
}

// Row 0 is the bottom row, as stored. The destination needs rowCount times the row size, padding
// included.
void QeExGiRasterImage::copyScanLines(uint8_t* destination, int firstRow, int rowCount) const
{
  if (!destination || rowCount <= 0)
    return;
  const int64_t rowSize = rowByteSize();
  // The products are formed in 64 bits so that a large row number cannot wrap round and pass the
  // range check below.
  const int64_t begin = int64_t(firstRow) * rowSize;
  const int64_t count = int64_t(rowCount) * rowSize;
  // Rows outside the image are not read.
  if (firstRow < 0 || begin + count > int64_t(m_pPixels->size()))
    throw QeError(eQeInvalidIndex);
  std::memcpy(destination, m_pPixels->data() + begin, static_cast<size_t>(count));
}

QeGiPixelLayout QeExGiRasterImage::pixelLayout() const
{
  // The palette decides before the depth does, so an 8-bit image with a palette reports the layout
  // of its colours, not of its indices.
  if (!m_pPalette->empty())
    return QeGiPixelLayout::rgba32();
  switch (m_bitsPerPixel)
  {
  case 16: return QeGiPixelLayout::rgb555();
  case 24: return QeGiPixelLayout::rgb24();
  case 32: return QeGiPixelLayout::rgba32();
  default: return QeGiPixelLayout();
  }
}

// The copy is cheap: assignFrom shares both buffers, and bytes are cloned only when one of the
// images asks for write access.
QeRxObjectPtr QeExGiRasterImage::duplicate() const
{
  QeRxObjectPtr copy = QeRxObjectImpl<QeExGiRasterImage, QeRxObject>::createObject();
  static_cast<QeExGiRasterImage*>(copy.get())->assignFrom(this);
  return copy;
}

void QeExGiRasterImage::assignFrom(const QeRxObject* other)
{
  auto* source = dynamic_cast<const QeExGiRasterImage*>(other);
  if (!source)
    throw QeError(eQeNotApplicable);
  if (source == this)
    return;
  m_width = source->m_width;
  m_height = source->m_height;
  m_bitsPerPixel = source->m_bitsPerPixel;
  m_xResolution = source->m_xResolution;
  m_yResolution = source->m_yResolution;
  m_resolutionUnits = source->m_resolutionUnits;
  // Only the shared pointers are copied. The raised use count is what makes pixels() and palette()
  // detach later.
  m_pPixels = source->m_pPixels;
  m_pPalette = source->m_pPalette;
  m_firstParam = source->m_firstParam;
  m_secondParam = source->m_secondParam;
}

// ---------------------------------------------------------------------------
// BMP reading

namespace
{

// Separates data that is merely too short, which the readers here tolerate, from other failures,
// which they rethrow.
bool isEndOfFile(const QeError& error)
{
  return error.resultCode() == eQeEndOfFile;
}

// Builds the value from little-endian bytes whatever the machine's own order: 28 00 00 00 in hex
// gives 40. Running out of data raises the stream's error, which the callers sort with
// isEndOfFile.
int32_t readInt32(QeStreamBuf* stream)
{
  uint8_t b[4];
  stream->readBytes(b, 4);
  return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

int16_t readInt16(QeStreamBuf* stream)
{
  uint8_t b[2];
  stream->readBytes(b, 2);
  return static_cast<int16_t>(uint16_t(b[0]) | (uint16_t(b[1]) << 8));
}

// A mask that does not fit completely in the bytes reads as 0, which Channel takes as an absent
// channel.
uint32_t maskAt(const std::vector<uint8_t>& bytes, size_t offset)
{
  if (offset + 4 > bytes.size())
    return 0;
  return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) |
         (uint32_t(bytes[offset + 3]) << 24);
}

// Returns a pointer to the value rather than the value, so that a missing key (null) differs from
// a stored 0.
const int32_t* findOption(const int32_t* options, int32_t key)
{
  if (!options)
    return nullptr;
  // Pairs ended by a key of 0; a list that never ends is cut at 256 pairs.
  for (int i = 0; i < 256 && options[0] != 0; ++i, options += 2)
    if (options[0] == key)
      return options + 1;
  return nullptr;
}

// No list, or a list without a format key, allows loading; only an explicit format other than BMP
// refuses it.
bool formatOptionAllows(const int32_t* options)
{
  const int32_t* format = findOption(options, kQeRasterOptionFormat);
  return !format || *format == kQeRasterBmp;
}

// Values as read from the file until the loader has checked them; after that, height is positive
// and topDown holds what its sign said.
struct BmpHeader
{
  int32_t width = 0;
  int32_t height = 0;
  int bitsPerPixel = 0;
  int32_t compression = 0;
  bool topDown = false;
};

// Run-length decoding of 8- and 4-bit pixels into rows from the bottom up.
class RunLengthDecoder
{
public:
  // Keeps a reference to the pixels, so the vector must outlive the decoder and already hold
  // rowSize * height bytes.
  RunLengthDecoder(std::vector<uint8_t>& pixels, int32_t width, int32_t height, int64_t rowSize, int bits)
    : m_pixels(pixels), m_width(width), m_height(height), m_rowSize(rowSize), m_bits(bits)
  {
  }

  void decode(QeStreamBuf* stream)
  {
    int64_t x = 0;
    int64_t y = 0;
    // Data without an end marker stops here once the row passes the top; otherwise the end marker
    // or the stream's end-of-file error ends the loop.
    while (y < m_height)
    {
      // Codes come in byte pairs. A nonzero first byte is a run length; a zero makes the second
      // byte an escape code or a count of literal pixels.
      const uint8_t count = stream->readByte();
      const uint8_t value = stream->readByte();
      if (count > 0)
      {
        // A run ends with its row; 4-bit runs alternate the value's halves.
        for (int i = 0; i < count && x < m_width; ++i, ++x)
          put(x, y, m_bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
        continue;
      }
      switch (value)
      {
      case 0:
        x = 0;
        ++y;
        break;
      // End of the picture: pixels not reached keep the 0 that setSize gave them.
      case 1: return;
      // A jump: the bytes 0, 2, 5, 1 move 5 pixels right and 1 row up. Skipped pixels stay 0.
      case 2:
        x += stream->readByte();
        y += stream->readByte();
        break;
      default:
      {
        int bytesRead = 0;
        uint8_t current = 0;
        // Literal pixels, 3 to 255 of them. Unlike a run, the loop does not stop at the row's end:
        // every byte must still be consumed to keep the stream in step, and put() drops what falls
        // outside.
        for (int i = 0; i < value; ++i, ++x)
        {
          uint8_t pixel;
          if (m_bits == 8)
          {
            pixel = stream->readByte();
            ++bytesRead;
          }
          else
          {
            if (i % 2 == 0)
            {
              current = stream->readByte();
              ++bytesRead;
            }
            pixel = i % 2 == 0 ? current >> 4 : current & 0x0F;
          }
          put(x, y, pixel);
        }
        // Literal data is padded to an even byte count. Five 4-bit pixels take 3 bytes, so one
        // more is read and dropped; without that, the next code pair would start one byte early.
        if (bytesRead % 2)
          stream->readByte();
        break;
      }
      }
    }
  }

private:
  // The only place that writes pixels, and so the bounds check for jumps and literals, which can
  // carry x and y beyond the image.
  void put(int64_t x, int64_t y, uint8_t pixel)
  {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
      return;
    if (m_bits == 8)
    {
      m_pixels[static_cast<size_t>(y * m_rowSize + x)] = pixel;
      return;
    }
    // Two pixels share a byte, the left one in the high half: x = 5 goes to the low half of byte
    // 2. The other half must be kept.
    uint8_t& byte = m_pixels[static_cast<size_t>(y * m_rowSize + x / 2)];
    if (x % 2 == 0)
      byte = static_cast<uint8_t>((byte & 0x0F) | (pixel << 4));
    else
      byte = static_cast<uint8_t>((byte & 0xF0) | (pixel & 0x0F));
  }

  std::vector<uint8_t>& m_pixels;
  int32_t m_width;
  int32_t m_height;
  int64_t m_rowSize;
  int m_bits;
};

// Extracts one colour channel and stretches it towards 8 bits. A mask of 0x7C00 gives shift 10 and
// scale 255 / 31 = 8, so a channel value of 31 becomes 248.
struct Channel
{
  uint32_t mask = 0;
  int shift = 0;
  uint32_t scale = 1;

  explicit Channel(uint32_t m) : mask(m)
  {
    // A zero mask has to skip this: its trailing zero count is 32, an undefined shift for 32-bit
    // values, and the division would be by zero. The defaults make such a channel read as 0.
    if (mask)
    {
      shift = std::countr_zero(mask);
      scale = 255u / (mask >> shift);
    }
  }
  uint8_t of(uint32_t pixel) const
  {
    uint64_t value = uint64_t((pixel & mask) >> shift) * scale;
    return static_cast<uint8_t>(std::min<uint64_t>(value, 255));
  }
};

// Bit-field pixels of 16 or 32 bits become 32-bit blue, green, red, alpha.
bool expandBitFields(QeExGiRasterImage& image)
{
  // This refers to the palette buffer itself, which is cleared further down, so all channels must
  // be built before that. The order is red, green, blue, then an optional alpha.
  const std::vector<uint8_t>& masks = image.paletteBytes();
  if (masks.size() < 12)
    return false;
  const Channel red(maskAt(masks, 0));
  const Channel green(maskAt(masks, 4));
  const Channel blue(maskAt(masks, 8));
  const uint32_t alphaMask = masks.size() >= 16 ? maskAt(masks, 12) : 0;
  const Channel alpha(alphaMask);

  const int32_t width = image.widthInPixels();
  const int32_t height = image.heightInPixels();
  const int bits = image.bitsPerPixel();
  // Row size and depth must be taken before setSize changes them to those of the 32-bit image.
  const int64_t sourceRowSize = image.rowByteSize();
  // A real copy is needed, because setSize overwrites the pixel buffer with zeros.
  const std::vector<uint8_t> source = image.pixelBytes();
  // The masks have done their work; left in place, they would be reported as palette colours.
  image.palette().clear();
  image.setSize(width, height, 32);
  std::vector<uint8_t>& target = image.pixels();
  const int64_t targetRowSize = image.rowByteSize();
  for (int64_t y = 0; y < height; ++y)
  {
    const uint8_t* in = source.data() + y * sourceRowSize;
    uint8_t* out = target.data() + y * targetRowSize;
    for (int64_t x = 0; x < width; ++x, out += 4)
    {
      uint32_t pixel;
      if (bits == 16)
        pixel = uint32_t(in[x * 2]) | (uint32_t(in[x * 2 + 1]) << 8);
      else
        pixel = uint32_t(in[x * 4]) | (uint32_t(in[x * 4 + 1]) << 8) | (uint32_t(in[x * 4 + 2]) << 16) |
                (uint32_t(in[x * 4 + 3]) << 24);
      out[0] = blue.of(pixel);
      out[1] = green.of(pixel);
      out[2] = red.of(pixel);
      // Without an alpha mask the pixel is fully opaque.
      out[3] = alphaMask ? alpha.of(pixel) : 255;
    }
  }
  return true;
}

} // namespace

// Expects the stream at the first byte of the BMP data and does not rewind it, even when it
// returns null.
QeGiRasterImagePtr ExRasterModule::loadImageFromStream(QeStreamBuf* stream, const int32_t* options)
{
  if (!stream || !formatOptionAllows(options))
    return QeGiRasterImagePtr();

  // The pixel offset in the header counts from here, so a bitmap may begin in the middle of a
  // longer stream.
  const uint64_t start = stream->tell();
  BmpHeader header;
  int32_t pixelOffset = 0;
  double xPerMetre = 0.0;
  double yPerMetre = 0.0;
  bool hasResolution = false;
  std::vector<uint8_t> headerMasks;
  try
  {
    uint8_t signature[2];
    stream->readBytes(signature, 2);
    if (signature[0] != 'B' || signature[1] != 'M')
      return QeGiRasterImagePtr();
    readInt32(stream); // file size
    readInt32(stream); // reserved
    pixelOffset = readInt32(stream);
    const int32_t headerSize = readInt32(stream);
    // Any size not listed takes the other branch, which reads the short header with 16-bit width
    // and height and no compression field.
    if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124)
    {
      header.width = readInt32(stream);
      header.height = readInt32(stream);
      readInt16(stream); // planes
      header.bitsPerPixel = readInt16(stream);
      header.compression = readInt32(stream);
      readInt32(stream); // image size
      xPerMetre = readInt32(stream);
      yPerMetre = readInt32(stream);
      hasResolution = true;
      readInt32(stream); // colours used
      readInt32(stream); // colours important
      // With a size of 56 the 16 mask bytes stay unread here. They then lie between headers and
      // pixels, as masks after a 40-byte header do, and reach the palette buffer with the bytes
      // read there.
      if (headerSize > 40 && headerSize != 56)
      {
        // Later header versions carry the channel masks in the header.
        std::vector<uint8_t> rest(static_cast<size_t>(headerSize - 40));
        stream->readBytes(rest.data(), rest.size());
        if (header.compression == 3)
          headerMasks.assign(rest.begin(), rest.begin() + std::min<size_t>(16, rest.size()));
      }
    }
    else
    {
      header.width = readInt16(stream);
      header.height = readInt16(stream);
      readInt16(stream); // planes
      header.bitsPerPixel = readInt16(stream);
    }
  }
  catch (const QeError& error)
  {
    // Data that ends within the headers counts as not being a bitmap.
    if (isEndOfFile(error))
      return QeGiRasterImagePtr();
    throw;
  }

  // Leaves 0 (plain), 1 and 2 (run-length for 8 and 4 bits) and 3 (bit fields).
  if (header.compression >= 4 || header.compression < 0)
    return QeGiRasterImagePtr();
  // Sizes come from the file: refuse what no image can be.
  if (header.width <= 0 || header.height == 0 || header.height == INT32_MIN)
    return QeGiRasterImagePtr();
  // A negative height marks rows stored from the top down. INT32_MIN was refused above because its
  // negation does not fit in 32 bits.
  if (header.height < 0)
  {
    header.topDown = true;
    header.height = -header.height;
  }
  switch (header.bitsPerPixel)
  {
  case 1:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32: break;
  default: return QeGiRasterImagePtr();
  }
  if ((header.compression == 1 && header.bitsPerPixel != 8) || (header.compression == 2 && header.bitsPerPixel != 4) ||
      (header.compression == 3 && header.bitsPerPixel != 16 && header.bitsPerPixel != 32))
    return QeGiRasterImagePtr();

  // The alignment of 4 must match the image's rowAlignment(), since rows are read straight into
  // its buffer at multiples of this size.
  const int64_t rowSize = QeGiRowByteSize(header.width, header.bitsPerPixel, 4);
  if (rowSize <= 0 || rowSize * header.height > kExRasterMaxPixelBytes)
    return QeGiRasterImagePtr();
  const uint64_t left = stream->bytesLeft();
  // Compressed rows may be far smaller than the image, but not without limit.
  const uint64_t allowed = std::max<uint64_t>(left * 256, uint64_t(1) << 20);
  // Keeps a tiny file from claiming a huge buffer before anything is allocated. With 100 bytes
  // left the limit is 1,048,576 bytes; with 10,000 left it is 2,560,000.
  if (uint64_t(rowSize * header.height) > allowed)
    return QeGiRasterImagePtr();

  QeSmartPtr<QeExGiRasterImage> image(new QeRxObjectImpl<QeExGiRasterImage>(), kQeAdoptRef);
  if (hasResolution)
    image->setResolution(xPerMetre, yPerMetre, 3);

  std::vector<uint8_t>& palette = image->palette();
  // For bit fields this buffer carries the channel masks until expandBitFields reads them; masks
  // from the header go first.
  palette = headerMasks;
  const uint64_t headersEnd = stream->tell() - start;
  // Everything between headers and pixels is taken as palette or masks. After a 40-byte header, 54
  // bytes have been read, so an offset of 1078 yields 1024 bytes, or 256 entries.
  if (pixelOffset != 0 && pixelOffset > 0 && uint64_t(pixelOffset) > headersEnd)
  {
    const uint64_t count = uint64_t(pixelOffset) - headersEnd;
    // Checked before the resize, so that a false offset cannot cause a large allocation.
    if (count > stream->bytesLeft())
      return QeGiRasterImagePtr();
    const size_t first = palette.size();
    palette.resize(first + static_cast<size_t>(count));
    stream->readBytes(palette.data() + first, count);
  }
  // An offset inside the headers leaves the palette empty.

  image->setSize(header.width, header.height, static_cast<uint16_t>(header.bitsPerPixel));
  // Must follow setSize, which gives the buffer its final length for both ways of filling it.
  std::vector<uint8_t>& pixels = image->pixels();
  try
  {
    if (header.compression == 0 || header.compression == 3)
    {
      for (int64_t row = 0; row < header.height; ++row)
      {
        // Rows are kept bottom up, so top-down files are flipped while reading: with 3 rows, file
        // rows 0, 1, 2 go to 2, 1, 0.
        const int64_t target = header.topDown ? header.height - 1 - row : row;
        stream->readBytes(pixels.data() + target * rowSize, static_cast<uint64_t>(rowSize));
      }
    }
    else
    {
      RunLengthDecoder decoder(pixels, header.width, header.height, rowSize, header.bitsPerPixel);
      decoder.decode(stream);
    }
  }
  catch (const QeError& error)
  {
    // A short file keeps the rows read so far.
    if (!isEndOfFile(error))
      throw;
  }

  // Runs after a short read too, converting the missing rows as zero pixels. Fewer than 12 mask
  // bytes make the load fail.
  if (header.compression == 3 && !expandBitFields(*image))
    return QeGiRasterImagePtr();
  return QeGiRasterImagePtr(image.get());
}

// Only the last three characters are compared, in lower case and without asking for a dot. A file
// that cannot be opened gives null, but read errors other than end of file still reach the caller.
QeGiRasterImagePtr ExRasterModule::loadImageFromFile(const QeString& fileName, const int32_t* options)
{
  QeString extension = fileName.length() >= 3 ? fileName.right(3) : fileName;
  extension.toLowerInPlace();
  if (extension != u"bmp" && extension != u"dib" && extension != u"rle")
    return QeGiRasterImagePtr();
  if (!formatOptionAllows(options))
    return QeGiRasterImagePtr();
  QeStreamBufPtr stream;
  try
  {
    stream = ExOpenHostFile(fileName, kExFileRead, kExShareDenyNone, kExOpenExisting);
  }
  catch (const QeError&)
  {
    return QeGiRasterImagePtr();
  }
  return loadImageFromStream(stream.get(), options);
}

// ---------------------------------------------------------------------------
// BMP writing

namespace
{

// Stores the low 16 bits, little-endian, and drops the rest; put32 relies on this for its lower
// half.
void put16(uint8_t* p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
  put16(p, v);
  put16(p + 2, v >> 16);
}

} // namespace

// Returns false only for another format or a null image. Failures to open or write are not caught
// here and reach the caller as errors.
bool ExRasterModule::saveImageAs(const QeGiRasterImage* image, const QeString& fileName, int32_t format,
                                 const int32_t* options)
{
  if (format != kQeRasterBmp || !image)
    return false;
  const int32_t width = image->widthInPixels();
  const int32_t height = image->heightInPixels();
  const int64_t rowSize = image->rowByteSize();
  const int bits = image->bitsPerPixel();
  const int paletteBytes = std::max(image->paletteByteSize(), 0);
  std::vector<uint8_t> palette(static_cast<size_t>(paletteBytes));
  if (paletteBytes)
    image->copyPalette(palette.data());
  // Readers take a colour count of 0 as a full palette for the depth: the
  // count is written, and entries a palette image cannot index are left out.
  int colourCount = paletteBytes / 4;
  // A 4-bit image with 1024 palette bytes has 256 entries but can index only 16, so 64 bytes are
  // written. Deeper images keep all their entries.
  if (bits >= 1 && bits <= 8)
    colourCount = std::min(colourCount, 1 << bits);
  // Also drops an incomplete last entry: 10 bytes make 2 entries, so 8 are kept. The offsets below
  // use this size, so it must be final by now.
  palette.resize(static_cast<size_t>(colourCount) * 4);
  const int paletteSize = static_cast<int>(palette.size());
  double xResolution = 0.0;
  double yResolution = 0.0;
  image->resolution(xResolution, yResolution);

  QeStreamBufPtr stream = ExOpenHostFile(fileName, kExFileWrite, kExShareDenyNone, kExCreateAlways);
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, static_cast<uint32_t>(54 + paletteSize + rowSize * std::max(height, 0)));
  put32(header + 6, 0);
  // Where the pixels start: 1078 for a full 256-entry palette. It must equal the bytes actually
  // written before the rows.
  put32(header + 10, static_cast<uint32_t>(54 + paletteSize));
  put32(header + 14, 40);
  put32(header + 18, static_cast<uint32_t>(width));
  // A positive height declares bottom-up rows, the order in which the rows are written below.
  put32(header + 22, static_cast<uint32_t>(height));
  put16(header + 26, 1);
  put16(header + 28, static_cast<uint32_t>(bits));
  put32(header + 30, 0);
  put32(header + 34, 0);
  put32(header + 38, static_cast<uint32_t>(static_cast<int32_t>(xResolution)));
  put32(header + 42, static_cast<uint32_t>(static_cast<int32_t>(yResolution)));
  put32(header + 46, static_cast<uint32_t>(colourCount));
  put32(header + 50, 0);
  stream->writeBytes(header, sizeof header);
  if (paletteSize)
    stream->writeBytes(palette.data(), palette.size());
  if (height > 0 && rowSize > 0)
  {
    // Images that expose their rows in memory are written in one piece; the others are fetched row
    // by row through a single-row buffer.
    if (const uint8_t* rows = image->scanLineData())
      stream->writeBytes(rows, static_cast<uint64_t>(rowSize * height));
    else
    {
      std::vector<uint8_t> row(static_cast<size_t>(rowSize));
      for (int32_t y = 0; y < height; ++y)
      {
        image->copyScanLines(row.data(), y, 1);
        stream->writeBytes(row.data(), row.size());
      }
    }
  }
  if (auto* file = dynamic_cast<QeBaseFileBuf*>(stream.get()))
    file->close();
  return true;
}

// The name alone picks the format, so a name that formatFromFileName does not know returns false
// before any file is created.
bool ExRasterModule::saveImage(const QeGiRasterImage* image, const QeString& fileName, const int32_t* options)
{
  if (formatFromFileName(fileName) != kQeRasterBmp)
    return false;
  return saveImageAs(image, fileName, kQeRasterBmp, options);
}

// ---------------------------------------------------------------------------
// Formats

std::vector<int32_t> ExRasterModule::supportedFormats() const
{
  return {kQeRasterBmp};
}

bool ExRasterModule::isFormatSupported(int32_t format) const
{
  const std::vector<int32_t> formats = supportedFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Describes more formats than supportedFormats() lists, so a non-empty answer does not mean that
// the format can be loaded or saved.
QeString ExRasterModule::formatInfo(int32_t format, QeString* filter) const
{
  static const struct
  {
    int32_t code;
    const char16_t* extension;
    const char16_t* filter;
  } table[] = {
    {kQeRasterBmp, u".bmp", u"Bitmap (*.bmp)"},       {kQeRasterTiff, u".tif", u"TIFF (*.tif;*tiff)"},
    {kQeRasterJpeg, u".jpg", u"JPEG (*.jpg;*.jpeg)"}, {kQeRasterIco, u".ico", u"ICO (*.ico)"},
    {kQeRasterTga, u".tga", u"Targa (*.tga)"},        {kQeRasterGif, u".gif", u"GIF (*.gif)"},
    {kQeRasterPng, u".png", u"PNG (*.png)"},
  };
  // Cleared first, so an unknown format leaves the filter empty along with the returned extension.
  if (filter)
    *filter = QeString();
  for (const auto& entry : table)
  {
    if (entry.code == format)
    {
      if (filter)
        *filter = QeString(entry.filter);
      return QeString(entry.extension);
    }
  }
  return QeString();
}

// Only "bmp" counts, in any letter case; "dib" and "rle", which loadImageFromFile accepts, give
// kQeRasterNone.
int32_t ExRasterModule::formatFromFileName(const QeString& fileName) const
{
  QeString name = fileName;
  // Lets a bare extension serve as a name: "bmp" becomes "a.bmp", whose last four characters
  // match.
  if (name.find(u'.') < 0)
    name = QeString(u"a.") + name;
  QeString tail = name.length() >= 4 ? name.right(4) : name;
  return tail.compareIgnoringCase(u".bmp") == 0 ? kQeRasterBmp : kQeRasterNone;
}

// Peeks at the two signature bytes and puts the position back, so the same stream can be passed on
// to the loader.
int32_t ExRasterModule::formatOfStream(QeStreamBuf* stream) const
{
  if (!stream)
    return kQeRasterNone;
  const uint64_t position = stream->tell();
  uint8_t signature[2] = {};
  try
  {
    stream->readBytes(signature, 2);
  }
  catch (const QeError& error)
  {
    if (!isEndOfFile(error))
      throw;
    // A stream shorter than two bytes is also returned to where it stood.
    stream->seek(static_cast<int64_t>(position), kQeSeekFromStart);
    return kQeRasterNone;
  }
  stream->seek(static_cast<int64_t>(position), kQeSeekFromStart);
  return signature[0] == 'B' && signature[1] == 'M' ? kQeRasterBmp : kQeRasterNone;
}

// A file that cannot be opened is reported as having no known format, not as an error.
int32_t ExRasterModule::formatOfFile(const QeString& fileName) const
{
  QeStreamBufPtr stream;
  try
  {
    stream = ExOpenHostFile(fileName, kExFileRead, kExShareDenyNone, kExOpenExisting);
  }
  catch (const QeError&)
  {
    return kQeRasterNone;
  }
  return formatOfStream(stream.get());
}

QeRxModule* ExRasterModuleEntry(const QeString& requestedName)
{
  return QeRxStaticModule<ExRasterModule>::createModule(requestedName);
}
