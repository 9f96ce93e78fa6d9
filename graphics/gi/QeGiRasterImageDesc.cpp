/*
 * Answers questions about an image from plain fields that the caller fills in beforehand. Palette
 * queries read the caller's own bytes through the entry size and the four shift and width pairs of
 * the pixel layout. Requests that need pixels or another object as source throw.
 */
#include "graphics/gi/QeGiRasterImageDesc.h"

#include <cstring>

#include "kernel/QeError.h"

int QeGiRasterImageDesc::resolution(double& xPerUnit, double& yPerUnit) const {
  xPerUnit = xResolution;
  yPerUnit = yResolution;
  return resolutionUnits;
}

int QeGiRasterImageDesc::paletteColorCount() const {
  const std::uint32_t entryBits = pixelFormat.bitsPerPixel;
  // With 32-bit entries, 1024 bytes give 1024 * 8 / 32 = 256 colours. An entry size of zero
  // answers 0 instead of dividing by it.
  return entryBits ? static_cast<int>(paletteDataSize * 8u / entryBits) : 0;
}

std::uint32_t QeGiRasterImageDesc::paletteColor(int index) const {
  // The entry's four bytes must lie within the palette the caller set.
  const std::uint64_t offset = std::uint64_t(pixelFormat.bitsPerPixel) * std::uint64_t(index < 0 ? 0 : index) / 8;
  // With 32-bit entries in 1024 bytes, index 255 starts at 1020 and just fits; 256 throws.
  if (index < 0 || !paletteData || offset + 4 > paletteDataSize) throw QeError(eQeInvalidIndex);
  const std::uint8_t* p = paletteData + offset;
  // Built byte by byte, lowest first, so the result does not depend on the host's byte order.
  const std::uint32_t word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                             std::uint32_t(p[3]) << 24;
  auto component = [word](std::uint8_t shift, std::uint8_t bits) -> std::uint32_t {
    // Shifting a 32-bit value by 32 or more is undefined in C++.
    if (shift >= 32) return 0;
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    return (word >> shift) & mask & 0xFFu;
  };
  const QeGiPixelLayout& f = pixelFormat;
  // Red ends up in the lowest byte and alpha in the highest. Narrow components are not stretched:
  // five bits give 0 to 31.
  return component(f.alphaShift, f.alphaBits) << 24 | component(f.blueShift, f.blueBits) << 16 |
         component(f.greenShift, f.greenBits) << 8 | component(f.redShift, f.redBits);
}

void QeGiRasterImageDesc::copyPalette(std::uint8_t* destination) const {
  // The destination needs room for paletteDataSize bytes; without a palette it is left untouched.
  if (paletteDataSize && paletteData) std::memcpy(destination, paletteData, paletteDataSize);
}

void QeGiRasterImageDesc::copyScanLines(std::uint8_t*, int, int) const { throw QeError(eQeNotApplicable); }

QeRxObjectPtr QeGiRasterImageDesc::duplicate() const {
  QeSmartPtr<QeGiRasterImageDesc> copy = QeRxObjectImpl<QeGiRasterImageDesc>::createObject();
  copy->pixelWidth = pixelWidth;
  copy->pixelHeight = pixelHeight;
  copy->colorDepth = colorDepth;
  copy->paletteDataSize = paletteDataSize;
  copy->scanLinesAlignment = scanLinesAlignment;
  copy->pixelFormat = pixelFormat;
  copy->resolutionUnits = resolutionUnits;
  copy->xResolution = xResolution;
  copy->yResolution = yResolution;
  // Only the pointer is copied, so the caller's buffer must outlive the duplicate too.
  copy->paletteData = paletteData;
  copy->paramValue1 = paramValue1;
  copy->paramValue2 = paramValue2;
  return QeRxObjectPtr(copy.get());
}

void QeGiRasterImageDesc::assignFrom(const QeRxObject*) { throw QeError(eQeNotApplicable); }
