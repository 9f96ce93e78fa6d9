#pragma once

// Raster images as the engine passes them around: size, depth, palette,
// pixel layout and scan lines (stored from the bottom row up), whatever
// keeps the pixels. Wrappers present an image cropped or with another
// parameter.

#include <cstdint>

#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"

class QeGiRasterImage;
using QeGiRasterImagePtr = QeSmartPtr<QeGiRasterImage>;

// Shift and bit count of each channel, then the bits of one pixel.
struct QeGiPixelLayout
{
  uint8_t redShift = 0;
  uint8_t redBits = 0;
  uint8_t greenShift = 0;
  uint8_t greenBits = 0;
  uint8_t blueShift = 0;
  uint8_t blueBits = 0;
  uint8_t alphaShift = 0;
  uint8_t alphaBits = 0;
  uint8_t bitsPerPixel = 0;

  static QeGiPixelLayout rgb555() { return {10, 5, 5, 5, 0, 5, 0, 0, 16}; }
  static QeGiPixelLayout rgb24() { return {16, 8, 8, 8, 0, 8, 0, 0, 24}; }
  static QeGiPixelLayout rgba32() { return {16, 8, 8, 8, 0, 8, 24, 8, 32}; }
  bool operator==(const QeGiPixelLayout&) const = default;
};

// Palette entries are four bytes: blue, green, red, alpha.
inline uint32_t QeGiPaletteEntryColor(const uint8_t* entry)
{
  return uint32_t(entry[2]) | (uint32_t(entry[1]) << 8) | (uint32_t(entry[0]) << 16) | (uint32_t(entry[3]) << 24);
}

// Largest picture in pixel bytes: image files above it are not read, and
// textures above it are refused before anything is allocated.
constexpr int64_t kExRasterMaxPixelBytes = int64_t(1) << 30;

// Bytes of a row of `width` pixels of `bitsPerPixel`, rounded up to the
// alignment; -1 when it does not fit in 32 bits.
int64_t QeGiRowByteSize(int64_t width, int64_t bitsPerPixel, int alignment);

class QeGiRasterImage : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeGiRasterImage)
public:
  virtual int32_t widthInPixels() const = 0;
  virtual int32_t heightInPixels() const = 0;
  // Pixels per unit in x and y; answers the unit code (0: none).
  virtual int resolution(double& xPerUnit, double& yPerUnit) const;
  virtual int bitsPerPixel() const = 0;
  virtual int paletteColorCount() const = 0;
  // Index of the transparent colour, -1 for none.
  virtual int transparentColor() const { return -1; }
  virtual uint32_t paletteColor(int index) const = 0;
  virtual int paletteByteSize() const = 0;
  virtual void copyPalette(uint8_t* destination) const = 0;
  virtual int32_t rowByteSize() const;
  // Rows firstRow .. firstRow + rowCount - 1, each rowByteSize() bytes.
  virtual void copyScanLines(uint8_t* destination, int firstRow, int rowCount) const = 0;
  // All rows, or null when the image has no contiguous rows.
  virtual const uint8_t* scanLineData() const = 0;
  virtual QeGiPixelLayout pixelLayout() const = 0;
  virtual int rowAlignment() const = 0;
  virtual int firstParam() const { return -1; }
  virtual int secondParam() const { return -1; }
  // A view of the rectangle, clamped to the image.
  virtual QeGiRasterImagePtr croppedView(int32_t left, int32_t bottom, int32_t width, int32_t height) const;
  // Kind of the image's source; 0 for none.
  virtual int imageSource() const { return 0; }
};

// An image with two settable integer parameters.
class QeGiRasterImageParam : public QeGiRasterImage
{
  QE_RX_DECLARE_MEMBERS(QeGiRasterImageParam)
public:
  enum ParamBits
  {
    kFirstParam = 1,
    kSecondParam = 2,
  };
  // Which parameters the image takes (kFirstParam | kSecondParam).
  virtual uint32_t paramMask() const = 0;
  virtual void setFirstParam(int value) {}
  virtual void setSecondParam(int value) {}
};
using QeGiRasterImageParamPtr = QeSmartPtr<QeGiRasterImageParam>;

// Conversion of an image attached to its class by the raster processor.
class QeRasterConvertPE : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRasterConvertPE)
public:
  virtual QeGiRasterImagePtr convertImage(const QeGiRasterImage* image, int mode, double a, double b, double c,
                                          int p0, int p1, int p2, int p3, int p4, int p5) = 0;
};

// Vector metafiles share the raster area's registrations.
class QeGiMetafile : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeGiMetafile)
};

// The image itself when its first parameter already is `value` or it can
// take the value; else a wrapper whose first parameter answers it.
QeGiRasterImagePtr withFirstParam(const QeGiRasterImage* image, int value);

// Converts through the "RasterProcessor" module; raises
// QeError_NotThatKindOfClass when no conversion is attached to the image's
// class.
QeGiRasterImagePtr convertThroughProcessor(const QeGiRasterImage* image, int mode, double a, double b, double c,
                                           int p0, int p1, int p2, int p3, int p4, int p5);
