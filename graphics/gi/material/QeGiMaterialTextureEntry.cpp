/*
 * Turns a material's texture into 32-bit pixels and hands them to a texture data object that the
 * entry keeps. A map load picks the map's texture object or its file name, and a texture load then
 * branches into procedural or image file. Both of these paths ask the loader extension first;
 * without an answer they make a new data object, fill a local pixel buffer and pass it on through
 * setTextureData. Screening patterns take the same last steps with no extension. Sizes are checked
 * against the picture limit before the pixel buffers are allocated.
 */
#include "graphics/gi/material/QeGiMaterialTextureEntry.h"

#include <cmath>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"
#include "kernel/QeEntityColor.h"

QE_GI_DEFINE_MEMBERS(QeGiMaterialTextureData, QeRxObject, kQeGiClassMaterialTextureData)
QE_GI_DEFINE_MEMBERS(QeGiDefaultMaterialTextureDataImpl, QeGiMaterialTextureData,
                     kQeGiClassDefaultMaterialTextureData)
QE_GI_DEFINE_MEMBERS(QeGiMaterialTextureLoadPE, QeRxObject, kQeGiClassMaterialTextureLoadPE)
QE_GI_DEFINE_MEMBERS(QeGiMaterialTextureLoaderExt, QeRxObject, kQeGiClassMaterialTextureLoaderExt)
QE_GI_DEFINE_MEMBERS(QeGiMaterialTextureEntry, QeRxObject, kQeGiClassMaterialTextureEntry)

namespace {

// 8 x 8 patterns with about r percent of their bits set, byte 0 first.
constexpr const char* kScreening[100] = {
    "0000000000000000", "0000000000000000", "0100000000000000", "0100000010000000", "0100000010000000",
    "1100000010000000", "1100000011000000", "1100000011000000", "1100040011000000", "1100040011004000",
    "1100040011004000", "1100440011004000", "1100440011004000", "1100440011004400", "1500440011004400",
    "1500440011004400", "1500440051004400", "5500440051004400", "5500440051004400", "5500440055004400",
    "5500450055004400", "5500450055004400", "5500450055005400", "5500550055005400", "5500550055005400",
    "5500550055005500", "5500550055005500", "5502550055005500", "5502550055205500", "5502550055205500",
    "5522550055205500", "5522550055225500", "5522550055225500", "5522550855225500", "5522550855225580",
    "5522550855225580", "5522558855225580", "5522558855225588", "5522558855225588", "552a558855225588",
    "552a558855a25588", "552a558855a25588", "55aa558855a25588", "55aa558855a25588", "55aa558855aa5588",
    "55aa558a55aa5588", "55aa558a55aa5588", "55aa558a55aa55a8", "55aa55aa55aa55a8", "55aa55aa55aa55a8",
    "55aa55aa55aa55aa", "57aa55aa55aa55aa", "57aa55aa55aa55aa", "57aa55aa75aa55aa", "77aa55aa75aa55aa",
    "77aa55aa75aa55aa", "77aa55aa77aa55aa", "77aa55aa77aa55aa", "77aa5daa77aa55aa", "77aa5daa77aad5aa",
    "77aa5daa77aad5aa", "77aaddaa77aad5aa", "77aaddaa77aaddaa", "77aaddaa77aaddaa", "7faaddaa77aaddaa",
    "7faaddaaf7aaddaa", "7faaddaaf7aaddaa", "ffaaddaaf7aaddaa", "ffaaddaaffaaddaa", "ffaaddaaffaaddaa",
    "ffaadfaaffaaddaa", "ffaadfaaffaaddaa", "ffaadfaaffaafdaa", "ffaaffaaffaafdaa", "ffaaffaaffaafdaa",
    "ffaaffaaffaaffaa", "ffabffaaffaaffaa", "ffabffaaffaaffaa", "ffabffaaffbaffaa", "ffbbffaaffbaffaa",
    "ffbbffaaffbaffaa", "ffbbffaaffbbffaa", "ffbbffaeffbbffaa", "ffbbffaeffbbffaa", "ffbbffaeffbbffea",
    "ffbbffaeffbbffea", "ffbbffeeffbbffea", "ffbbffeeffbbffee", "ffbbffeeffbbffee", "ffbfffeeffbbffee",
    "ffbfffeefffbffee", "ffbfffeefffbffee", "ffffffeefffbffee", "ffffffeeffffffee", "ffffffeeffffffee",
    "ffffffefffffffee", "ffffffeffffffffe", "ffffffeffffffffe", "fffffffffffffffe", "ffffffffffffffff",
};

// Takes only digits and lower-case a to f, the characters used in the screening table; an
// upper-case letter would give a negative value.
int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The extension of the entry's class, with its reference, or null.
QeSmartPtr<QeGiMaterialTextureLoadPE> loadExtension(const QeRxObject* entry) {
  // The class can be null, so it is tested before the query. The pointer adopts the reference that
  // comes with the query's result, and adding another would keep the extension alive for good.
  QeRxClass* peClass = QeGiMaterialTextureLoadPE::desc();
  if (!peClass) return QeSmartPtr<QeGiMaterialTextureLoadPE>();
  return QeSmartPtr<QeGiMaterialTextureLoadPE>(
      static_cast<QeGiMaterialTextureLoadPE*>(entry->queryProtocol(peClass)), kQeAdoptRef);
}

// A procedural colour as a pixel: true colour as it is, a palette index
// through the standard palette, anything else `otherwise`.
std::uint32_t pixelOf(const QeGiMaterialColor& color, std::uint32_t otherwise) {
  const QeEntityColor c = color.color;
  switch (c.colorMethod()) {
    // The mask leaves 24 bits of colour, so the top byte of the result is zero here and in the
    // palette case.
    case QeEntityColor::kByColor: return c.rawColor() & 0x00FFFFFFu;
    case QeEntityColor::kByACI:
    case QeEntityColor::kLayerFrozen: return PaletteRGB(static_cast<int>(c.rawColor() & 0xFFFFu)) & 0x00FFFFFFu;
    default: return otherwise;
  }
}

// A channel of `bits` bits scaled to eight.
std::uint32_t toByte(std::uint32_t value, int shift, int bits) {
  // Rounds to the nearest value instead of shifting, so that a full channel reaches 255: with 5
  // bits, 31 gives (31 x 255 + 15) / 31 = 255 and 16 gives 4095 / 31 = 132. A channel of no bits
  // gives 0. The 32-bit case is apart because shifting a 32-bit 1 by 32 is undefined, and the
  // product is taken in 64 bits because it can pass 32.
  if (bits <= 0) return 0;
  const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  const std::uint32_t v = (value >> shift) & max;
  return bits == 8 ? v : static_cast<std::uint32_t>((std::uint64_t(v) * 255u + max / 2) / max);
}

}  // namespace

// An empty picture is accepted. Each side is held against the limit before the sides are
// multiplied, since 2^32 x 2^32 x 4 would wrap to 0 in 64 bits and pass as small. The factor 4 is
// the bytes of one output pixel.
bool qegiTextureSizeAccepted(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return true;
  if (width > std::uint64_t(kExRasterMaxPixelBytes) || height > std::uint64_t(kExRasterMaxPixelBytes)) return false;
  return width * height * 4u <= std::uint64_t(kExRasterMaxPixelBytes);
}

// Reads two hex digits for each byte and puts byte b at bit 8 x b. Row 2, "0100000000000000",
// therefore gives the value 1, a single dot in the corner at column 0 of pattern row 0. Indexes
// outside the table are moved to its nearest end.
std::uint64_t qegiScreeningRow(int r) {
  if (r < 0) r = 0;
  if (r > 99) r = 99;
  std::uint64_t row = 0;
  for (int b = 0; b < 8; ++b) {
    const std::uint64_t byte = std::uint64_t(hexDigit(kScreening[r][2 * b]) * 16 + hexDigit(kScreening[r][2 * b + 1]));
    row |= byte << (8 * b);
  }
  return row;
}

bool qegiRasterToTexturePixels(const QeGiRasterImage& image, std::vector<std::uint32_t>& pixels) {
  const std::int64_t width = image.widthInPixels();
  const std::int64_t height = image.heightInPixels();
  const int bpp = image.bitsPerPixel();
  // Negative sizes must go before the casts to unsigned, which would turn them into huge values.
  if (width < 0 || height < 0 || !qegiTextureSizeAccepted(std::uint64_t(width), std::uint64_t(height))) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Source rows follow the image's own depth and alignment, so their total is checked separately
  // from the output size tested above.
  const std::int64_t rowBytes = QeGiRowByteSize(width, bpp, image.rowAlignment());
  if (rowBytes < 0 || rowBytes * height > kExRasterMaxPixelBytes) return false;
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    const int bytes = image.paletteByteSize();
    std::vector<std::uint8_t> raw(bytes > 0 ? std::size_t(bytes) : 0);
    if (!raw.empty()) image.copyPalette(raw.data());
    // Palette entries take four bytes; an incomplete one at the end is dropped. The fourth byte is
    // ignored and the colour made opaque.
    for (std::size_t i = 0; i + 3 < raw.size(); i += 4)
      palette.push_back(raw[i] | (std::uint32_t(raw[i + 1]) << 8) | (std::uint32_t(raw[i + 2]) << 16) | 0xFF000000u);
  }
  const QeGiPixelLayout layout = image.pixelLayout();
  pixels.assign(std::size_t(width * height), 0);
  std::vector<std::uint8_t> row(std::size_t(rowBytes) + 4);
  for (std::int64_t r = 0; r < height; ++r) {
    image.copyScanLines(row.data(), static_cast<int>(r), 1);
    std::uint32_t* out = pixels.data() + r * width;
    for (std::int64_t x = 0; x < width; ++x) {
      if (bpp <= 8) {
        // The leftmost pixel sits in the high bits of its byte. At 4 bits, x = 2 starts at bit 8,
        // which is byte 1 with shift 4, and x = 3 at bit 12, the same byte with shift 0. An index
        // past the end of the palette becomes opaque black.
        const std::int64_t bit = x * bpp;
        const int shift = 8 - bpp - int(bit % 8);
        const std::uint32_t index = (row[std::size_t(bit / 8)] >> shift) & ((1u << bpp) - 1u);
        out[x] = index < palette.size() ? palette[index] : 0xFF000000u;
        continue;
      }
      const std::uint8_t* p = row.data() + x * (bpp / 8);
      // The bytes are joined lowest first into one number, to which the shifts of the layout are
      // then applied. An image without alpha bits comes out opaque.
      std::uint32_t v = 0;
      for (int b = 0; b < bpp / 8; ++b) v |= std::uint32_t(p[b]) << (8 * b);
      const std::uint32_t alpha = layout.alphaBits ? toByte(v, layout.alphaShift, layout.alphaBits) : 0xFFu;
      out[x] = toByte(v, layout.blueShift, layout.blueBits) | (toByte(v, layout.greenShift, layout.greenBits) << 8) |
               (toByte(v, layout.redShift, layout.redBits) << 16) | (alpha << 24);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

void QeGiDefaultMaterialTextureDataImpl::setTextureData(const TextureDeviceData&, const TexturePixelBlock& block) {
  // The check comes before any change, so a refused block leaves the earlier pixels in place. The
  // pixels are copied, which lets the caller pass a buffer that lives only for the call. An empty
  // block clears the data, and haveData is false afterwards.
  if (!qegiTextureSizeAccepted(block.width, block.height)) throw QeError(eQeInvalidInput);
  const std::uint32_t count = block.width * block.height;
  m_pixels.resize(count);
  if (count) {
    std::uint32_t* target = m_pixels.asArrayPtr();
    for (std::uint32_t i = 0; i < count; ++i) target[i] = block.pixels[i];
  }
  m_width = block.width;
}

void QeGiDefaultMaterialTextureDataImpl::textureData(QeArray<std::uint32_t>& pixels, std::uint32_t& width,
                                                     std::uint32_t& height) const {
  // Only the width is stored; the height follows from the pixel count, as 64 pixels of width 8
  // give 8. The test for zero avoids a division by zero, and a block of width 0 reports height 0
  // whatever height it had.
  pixels = m_pixels;
  width = m_width;
  height = m_width ? m_pixels.length() / m_width : 0;
}

// ---------------------------------------------------------------------------

QeGiMaterialTextureData* QeGiMaterialTextureEntryImpl::newData(const QeRxClass* dataClass) {
  // The new object replaces the entry's data at once, before there are pixels for it. A load that
  // fails later has thus already given up the previous texture. The returned pointer is owned by
  // m_data and must not outlive it.
  if (!dataClass) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = dataClass->newInstance();
  QeGiMaterialTextureDataPtr data;
  data = made.get();  // another kind raises NotThatKindOfClass
  m_data = data;
  return m_data.get();
}

bool QeGiMaterialTextureEntryImpl::loadScreenPattern(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                     const QeGiContext*, double fraction, std::uint32_t) {
  QeGiMaterialTextureData* data = newData(dataClass);
  if (!data) return false;
  // The range is tested on the double, before the cast to int, because casting a value out of
  // range is undefined. A fraction of 0.5 gives row 53, 0.98 would give 101 and is cut to 99, and
  // -0.03 or less gives row 0. NaN fails both tests and also ends at row 0.
  const double scaled = std::trunc(fraction * 100.0);
  int row = 0;
  if (scaled > 99.0)
    row = 99;
  else if (scaled > -3.0)
    row = 3 + static_cast<int>(scaled);
  if (row > 99) row = 99;
  const std::uint64_t bits = qegiScreeningRow(row);
  std::uint32_t pixels[64];
  // Bit i is the pixel at column i % 8 and row i / 8. Set bits turn white and opaque, clear ones
  // have zero in all four channels.
  for (int i = 0; i < 64; ++i) pixels[i] = (bits >> i) & 1u ? 0xFFFFFFFFu : 0u;
  TexturePixelBlock block;
  block.pixels = pixels;
  block.width = block.height = 8;
  data->setTextureData(device, block);
  return isTextureLoaded();
}

bool QeGiMaterialTextureEntryImpl::loadFileTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                   const QeGiContext* context, const QeString& fileName,
                                                   QeGiMaterialTextureLoaderExt* extension) {
  // Data given by the extension becomes the entry's as it is: it counts as loaded without a look
  // at haveData, and the protocol extension gets no notice of the load.
  if (extension) {
    if (QeGiMaterialTextureDataPtr given = extension->loadFileTexture(device, dataClass, context, this, fileName)) {
      m_data = given;
      return true;
    }
  }
  QeGiMaterialTextureData* data = newData(dataClass);
  if (!data) return false;
  QeDbDatabase* database = context ? context->database() : nullptr;
  QeSmartPtr<QeGiMaterialTextureLoadPE> notify = loadExtension(this);
  if (notify) notify->loadStarted(fileName, database);
  if (!QeGiRasterImageLoader::desc()) throw QeError(eQeNotInitializedYet);
  QeGiRasterImagePtr image;
  std::vector<std::uint32_t> pixels;
  bool converted = false;
  try {
    QeSmartPtr<QeGiRasterImageLoader> loader = QeRxObjectImpl<QeGiRasterImageLoader>::createObject();
    image = loader->loadRasterImage(fileName, context, 10);
    // A damaged or oversized picture fails this texture only.
    converted = image && qegiRasterToTexturePixels(*image, pixels);
  } catch (const QeError&) {
    converted = false;
  }
  // The entry keeps the new data object made above, which has received no pixels.
  if (!converted) {
    if (notify) notify->loadFailed(fileName, database);
    return false;
  }
  // Success means that the picture was read and converted; the data object gets its pixels only
  // afterwards. An empty picture also converts, but leaves the default data without pixels, so the
  // call still returns false.
  if (notify) notify->loadSucceeded(fileName, database);
  TexturePixelBlock block;
  block.pixels = pixels.data();
  block.width = static_cast<std::uint32_t>(image->widthInPixels());
  block.height = static_cast<std::uint32_t>(image->heightInPixels());
  data->setTextureData(device, block);
  if (extension && isTextureLoaded()) extension->fileTextureLoaded(fileName, data);
  return isTextureLoaded();
}

bool QeGiMaterialTextureEntryImpl::loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                               const QeGiContext* context, const QeGiMaterialTexture* texture,
                                               QeGiMaterialTextureLoaderExt* extension) {
  // The kind is found by dynamic_cast. A null texture, or one that is neither procedural nor an
  // image file, returns false and leaves the entry's data untouched.
  if (!texture) return false;
  if (const auto* procedural = dynamic_cast<const QeGiProceduralTexture*>(texture))
    return loadProcedural(device, dataClass, context, *procedural, extension);
  if (const auto* file = dynamic_cast<const QeGiImageFileTexture*>(texture))
    return loadFileTexture(device, dataClass, context, file->sourceFileName(), extension);
  return false;
}

bool QeGiMaterialTextureEntryImpl::loadProcedural(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                  const QeGiContext* context, const QeGiProceduralTexture& texture,
                                                  QeGiMaterialTextureLoaderExt* extension) {
  if (extension) {
    if (QeGiMaterialTextureDataPtr given = extension->loadProceduralTexture(device, dataClass, context, texture)) {
      m_data = given;
      return true;
    }
  }
  QeGiMaterialTextureData* data = newData(dataClass);
  if (!data) return false;
  QeGiProceduralGeneratorPtr generator = createProceduralGenerator();
  // The size is the caller's: refused above the picture limit before
  // anything is allocated.
  if (!qegiTextureSizeAccepted(m_proceduralWidth, m_proceduralHeight)) return false;
  std::vector<std::uint32_t> pixels(std::size_t(m_proceduralWidth) * m_proceduralHeight, 0);
  TexturePixelBlock block;
  block.pixels = pixels.data();
  block.width = m_proceduralWidth;
  block.height = m_proceduralHeight;
  bool made = false;
  if (const auto* wood = dynamic_cast<const QeGiWoodTexture*>(&texture)) {
    // The generator's generateProceduralTexture is tried first, and the wood routine draws the
    // picture only when that returns false. Colours that are neither true colour nor a palette
    // index become black for the first and white for the second. Marble below works in the same
    // way.
    if (!generator->generateProceduralTexture(texture, block, m_proceduralScale))
      generator->generateProceduralWood(pixelOf(wood->color1(), 0u), pixelOf(wood->color2(), 0xFFFFFFFFu),
                                        wood->parameter1(), wood->parameter2(), wood->parameter3(), block,
                                        m_proceduralScale);
    made = true;
  } else if (const auto* marble = dynamic_cast<const QeGiMarbleTexture*>(&texture)) {
    if (!generator->generateProceduralTexture(texture, block, m_proceduralScale))
      generator->generateProceduralMarble(pixelOf(marble->color1(), 0u), pixelOf(marble->color2(), 0xFFFFFFFFu),
                                          marble->parameter1(), marble->parameter2(), block, m_proceduralScale);
    made = true;
  } else {
    // Other kinds have no routine to fall back on, so a false result here leaves the data object
    // without pixels and the load fails.
    made = generator->generateProceduralTexture(texture, block, m_proceduralScale);
  }
  if (made) data->setTextureData(device, block);
  if (extension && made) extension->proceduralTextureGenerated(texture, data);
  return isTextureLoaded();
}

bool QeGiMaterialTextureEntryImpl::loadMapTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                  const QeGiContext* context, const QeGiMaterialMap& map,
                                                  QeGiMaterialTextureLoaderExt* extension) {
  // Sources other than 1 and 2 have no texture to load. A texture object goes before the file
  // name, which counts only for source 1.
  if (map.source != 1 && map.source != 2) return false;
  if (map.texture) return loadTexture(device, dataClass, context, map.texture.get(), extension);
  if (map.source == 1 && !map.sourceFileName.isEmpty())
    return loadFileTexture(device, dataClass, context, map.sourceFileName, extension);
  return false;
}

QeGiMaterialTextureEntryPtr createMaterialTextureEntry() {
  return qegiCreateThroughClass<QeGiMaterialTextureEntry>(kQeGiClassMaterialTextureEntry);
}

const QeRxClass* qegiDefaultTextureDataClass() { return qegiClassAt(kQeGiClassDefaultMaterialTextureData); }
