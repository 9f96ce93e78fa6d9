#pragma once

// The host's raster services: Windows bitmap files (BMP) read into memory
// images and written back uncompressed.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/gi/QeRxRasterServices.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

class QeStreamBuf;

// An image in memory: rows from the bottom up, aligned to 4 bytes, and a
// palette of four-byte entries. Copies share their bytes until one changes.
class QeExGiRasterImage : public QeGiRasterImageParam
{
public:
  QeExGiRasterImage();
  QeExGiRasterImage(int32_t width, int32_t height, uint16_t bitsPerPixel);

  int32_t widthInPixels() const override { return m_width; }
  int32_t heightInPixels() const override { return m_height; }
  int resolution(double& xPerUnit, double& yPerUnit) const override;
  int bitsPerPixel() const override { return m_bitsPerPixel; }
  int paletteColorCount() const override { return paletteByteSize() / 4; }
  uint32_t paletteColor(int index) const override;
  int paletteByteSize() const override { return static_cast<int>(m_pPalette->size()); }
  void copyPalette(uint8_t* destination) const override;
  void copyScanLines(uint8_t* destination, int firstRow, int rowCount) const override;
  const uint8_t* scanLineData() const override { return m_pPixels->empty() ? nullptr : m_pPixels->data(); }
  QeGiPixelLayout pixelLayout() const override;
  int rowAlignment() const override { return 4; }
  int firstParam() const override { return m_firstParam; }
  int secondParam() const override { return m_secondParam; }
  uint32_t paramMask() const override { return kFirstParam | kSecondParam; }
  void setFirstParam(int value) override { m_firstParam = value; }
  void setSecondParam(int value) override { m_secondParam = value; }
  QeRxObjectPtr duplicate() const override;
  // Copies every field of another QeExGiRasterImage (4 "Not applicable" for
  // any other object).
  void assignFrom(const QeRxObject* other) override;

  // Changing the image (the loader's side).
  void setSize(int32_t width, int32_t height, uint16_t bitsPerPixel);
  void setResolution(double xPerUnit, double yPerUnit, int units);
  std::vector<uint8_t>& pixels();
  std::vector<uint8_t>& palette();
  const std::vector<uint8_t>& pixelBytes() const { return *m_pPixels; }
  const std::vector<uint8_t>& paletteBytes() const { return *m_pPalette; }

private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint16_t m_bitsPerPixel = 0;
  double m_xResolution = 0.0;
  double m_yResolution = 0.0;
  int32_t m_resolutionUnits = 0;
  std::shared_ptr<std::vector<uint8_t>> m_pPixels;
  std::shared_ptr<std::vector<uint8_t>> m_pPalette;
  int32_t m_firstParam = -1;
  int32_t m_secondParam = -1;
};

class ExRasterModule : public QeRxRasterServices
{
public:
  void startModule() override {}
  void stopModule() override {}

  QeGiRasterImagePtr loadImageFromStream(QeStreamBuf* stream, const int32_t* options = nullptr) override;
  QeGiRasterImagePtr loadImageFromFile(const QeString& fileName, const int32_t* options = nullptr) override;
  bool saveImageAs(const QeGiRasterImage* image, const QeString& fileName, int32_t format,
                   const int32_t* options = nullptr) override;
  bool saveImage(const QeGiRasterImage* image, const QeString& fileName, const int32_t* options = nullptr) override;
  std::vector<int32_t> supportedFormats() const override;
  bool isFormatSupported(int32_t format) const override;
  QeString formatInfo(int32_t format, QeString* filter = nullptr) const override;
  int32_t formatFromFileName(const QeString& fileName) const override;
  int32_t formatOfStream(QeStreamBuf* stream) const override;
  int32_t formatOfFile(const QeString& fileName) const override;
};

// Entry of the static module map for the module named "RxRasterServices".
QeRxModule* ExRasterModuleEntry(const QeString& requestedName);
