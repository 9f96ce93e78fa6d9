#pragma once
// A raster image that is its description only: size, depth, pixel layout,
// palette, resolution and the two parameters, no pixels. Code that converts
// images fills one to say the form it wants.

#include <cstdint>

#include "graphics/gi/QeGiRasterImage.h"

class QeGiRasterImageDesc : public QeGiRasterImageParam {
public:
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  std::uint32_t colorDepth = 0;
  std::uint32_t paletteDataSize = 0;
  std::uint32_t scanLinesAlignment = 1;
  // The four (shift, bits) pairs; its bitsPerPixel is the bits of a
  // palette entry.
  QeGiPixelLayout pixelFormat;
  std::int32_t resolutionUnits = 0;
  double xResolution = 0.0;
  double yResolution = 0.0;
  // Not owned.
  const std::uint8_t* paletteData = nullptr;
  std::int32_t paramValue1 = -1;
  std::int32_t paramValue2 = -1;

  std::int32_t widthInPixels() const override { return static_cast<std::int32_t>(pixelWidth); }
  std::int32_t heightInPixels() const override { return static_cast<std::int32_t>(pixelHeight); }
  int resolution(double& xPerUnit, double& yPerUnit) const override;
  int bitsPerPixel() const override { return static_cast<int>(colorDepth); }
  int paletteColorCount() const override;
  // An entry outside the palette raises eQeInvalidIndex.
  std::uint32_t paletteColor(int index) const override;
  int paletteByteSize() const override { return static_cast<int>(paletteDataSize); }
  void copyPalette(std::uint8_t* destination) const override;
  // eQeNotApplicable: there are no pixels.
  void copyScanLines(std::uint8_t* destination, int firstRow, int rowCount) const override;
  const std::uint8_t* scanLineData() const override { return nullptr; }
  QeGiPixelLayout pixelLayout() const override { return pixelFormat; }
  int rowAlignment() const override { return static_cast<int>(scanLinesAlignment); }
  int firstParam() const override { return paramValue1; }
  int secondParam() const override { return paramValue2; }
  std::uint32_t paramMask() const override { return kFirstParam | kSecondParam; }
  void setFirstParam(int value) override { paramValue1 = value; }
  void setSecondParam(int value) override { paramValue2 = value; }
  // A copy of every field; the palette bytes are shared.
  QeRxObjectPtr duplicate() const override;
  // eQeNotApplicable.
  void assignFrom(const QeRxObject* other) override;
};
