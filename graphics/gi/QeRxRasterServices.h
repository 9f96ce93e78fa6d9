#pragma once

// What a module that reads pictures offers: loading, saving and naming
// image formats. The drawing database asks the module "RxRasterServices"
// for it; without one, pictures are not read.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiRasterImage.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

class QeStreamBuf;

// Format codes: four characters read as a little-endian int32.
enum QeRasterFormat : int32_t
{
  kQeRasterNone = -1,
  kQeRasterBmp = 0x20504D42,  // "BMP "
  kQeRasterTiff = 0x46464954, // "TIFF"
  kQeRasterJpeg = 0x4745504A, // "JPEG"
  kQeRasterIco = 0x204F4349,  // "ICO "
  kQeRasterTga = 0x20414754,  // "TGA "
  kQeRasterGif = 0x20464947,  // "GIF "
  kQeRasterPng = 0x20474E50,  // "PNG "
};

// Key of the load option that names the wanted format ("FMT ").
constexpr int32_t kQeRasterOptionFormat = 0x20544D46;

// Raster services of a module: loading, saving and naming image formats.
// Load options are (key, value) pairs ended by a key of 0; null for none.
class QeRxRasterServices : public QeRxModule
{
  QE_RX_DECLARE_MEMBERS(QeRxRasterServices)
public:
  virtual QeGiRasterImagePtr loadImageFromStream(QeStreamBuf* stream, const int32_t* options = nullptr) = 0;
  virtual QeGiRasterImagePtr loadImageFromFile(const QeString& fileName, const int32_t* options = nullptr) = 0;
  virtual QeGiRasterImagePtr loadImageFromHandle(void* handle) { return QeGiRasterImagePtr(); }
  virtual bool saveImageAs(const QeGiRasterImage* image, const QeString& fileName, int32_t format,
                           const int32_t* options = nullptr) = 0;
  virtual bool saveImage(const QeGiRasterImage* image, const QeString& fileName,
                         const int32_t* options = nullptr) = 0;
  virtual bool saveImageToStream(const QeGiRasterImage* image, QeStreamBuf* stream, int32_t format,
                                 const int32_t* options, int flags)
  {
    return false;
  }
  virtual bool convertImage(const QeGiRasterImage* image, int32_t format, int a, int b) { return false; }
  virtual std::vector<int32_t> supportedFormats() const = 0;
  virtual bool isFormatSupported(int32_t format) const = 0;
  // The format's extension; `filter`, when given, receives the dialog filter.
  virtual QeString formatInfo(int32_t format, QeString* filter = nullptr) const = 0;
  virtual int32_t formatFromFileName(const QeString& fileName) const = 0;
  virtual int32_t formatOfStream(QeStreamBuf* stream) const = 0;
  virtual int32_t formatOfFile(const QeString& fileName) const = 0;
};

// Image processing services of a module (none in this program).
class QeRasterProcessingServices : public QeRxModule
{
  QE_RX_DECLARE_MEMBERS(QeRasterProcessingServices)
};

