/*
 * Adapts raster images without copying their pixels: one wrapper shows a rectangle of an image,
 * the other replaces its first parameter. Both hold the wrapped image and forward palette, depth,
 * layout and alignment queries to it, so a change to that image shows through them. Callers reach
 * the wrappers through croppedView and withFirstParam, and wrappers can be nested. Pixels are
 * fetched from the wrapped image when scan lines are asked for. Conversion is separate: it is
 * delegated to an extension looked up on the image's class.
 */
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeRxRasterServices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"

QE_RX_DEFINE_MEMBERS(QeGiRasterImage, QeRxObject, u"QeGiRasterImage", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGiRasterImageParam, QeGiRasterImage, u"QeGiRasterImageParam", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRasterConvertPE, QeRxObject, u"QeRasterConvertPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGiMetafile, QeRxObject, u"QeGiMetafile", QE_RX_NO_CONS)

int64_t QeGiRowByteSize(int64_t width, int64_t bitsPerPixel, int alignment)
{
  // An empty row takes no bytes; this is distinct from -1, which means too large.
  if (width <= 0 || bitsPerPixel <= 0)
    return 0;
  const int64_t bits = width * bitsPerPixel;
  // Partial bytes round up: 10 pixels of 1 bit are 10 bits, so 2 bytes.
  int64_t bytes = bits / 8 + (bits % 8 ? 1 : 0);
  // Alignment may be any number above 1, not just a power of two. 10 pixels of 24 bits give 30
  // bytes, which alignment 4 rounds up to 32.
  if (alignment > 1)
    bytes = (bytes + alignment - 1) / alignment * alignment;
  return bytes > INT32_MAX ? -1 : bytes;
}

int QeGiRasterImage::resolution(double& xPerUnit, double& yPerUnit) const
{
  xPerUnit = 0.0;
  yPerUnit = 0.0;
  return 0;
}

// Turns the -1 of an oversized row into 0, so callers must take 0 as "no usable row" as well as
// "empty row". CropWrapper::copyScanLines stops on it before sizing its buffer.
int32_t QeGiRasterImage::rowByteSize() const
{
  int64_t bytes = QeGiRowByteSize(widthInPixels(), bitsPerPixel(), rowAlignment());
  return bytes < 0 ? 0 : static_cast<int32_t>(bytes);
}

namespace
{

// Forwards everything but the size, rows and parameters to the wrapped image.
class WrapperBase : public QeGiRasterImageParam
{
public:
  // Constness is dropped because the parameter setters of the derived wrappers may have to change
  // the wrapped image.
  explicit WrapperBase(const QeGiRasterImage* image) : m_pImage(const_cast<QeGiRasterImage*>(image)) {}

  int resolution(double& x, double& y) const override { return m_pImage->resolution(x, y); }
  int bitsPerPixel() const override { return m_pImage->bitsPerPixel(); }
  int paletteColorCount() const override { return m_pImage->paletteColorCount(); }
  int transparentColor() const override { return m_pImage->transparentColor(); }
  uint32_t paletteColor(int index) const override { return m_pImage->paletteColor(index); }
  int paletteByteSize() const override { return m_pImage->paletteByteSize(); }
  void copyPalette(uint8_t* destination) const override { m_pImage->copyPalette(destination); }
  QeGiPixelLayout pixelLayout() const override { return m_pImage->pixelLayout(); }
  int rowAlignment() const override { return m_pImage->rowAlignment(); }
  int imageSource() const override { return m_pImage->imageSource(); }

  // Null when the wrapped image takes no parameters. The class check must come before the
  // static_cast, which verifies nothing itself.
  QeGiRasterImageParam* wrappedParam() const
  {
    return m_pImage->supportsClass(QeGiRasterImageParam::desc()) ? static_cast<QeGiRasterImageParam*>(m_pImage.get())
                                                                    : nullptr;
  }
  const QeGiRasterImage* wrapped() const { return m_pImage.get(); }

protected:
  QeGiRasterImagePtr m_pImage;
};

// A rectangle of the wrapped image, fixed at construction. It keeps the inherited rowByteSize(),
// which works from the cropped width, so its rows are usually shorter than the wrapped ones.
class CropWrapper : public WrapperBase
{
public:
  CropWrapper(const QeGiRasterImage* image, int32_t left, int32_t bottom, int32_t width, int32_t height)
    : WrapperBase(image)
  {
    const int32_t imageWidth = std::max(image->widthInPixels(), 0);
    const int32_t imageHeight = std::max(image->heightInPixels(), 0);
    // Negative values would read before the wrapped rows: clamp from below too.
    m_left = std::clamp(left, 0, imageWidth);
    m_bottom = std::clamp(bottom, 0, imageHeight);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // The origin must already be clamped here, since the remaining size is measured from it. With
    // an image 100 wide, left 80 and width 50, the sum 130 passes the edge and the width becomes
    // 20. The 64-bit sum keeps a huge requested width from overflowing.
    if (int64_t(m_left) + m_width >= imageWidth)
      m_width = imageWidth - m_left;
    if (int64_t(m_bottom) + m_height >= imageHeight)
      m_height = imageHeight - m_bottom;
  }

  int32_t widthInPixels() const override { return m_width; }
  int32_t heightInPixels() const override { return m_height; }
  int firstParam() const override { return m_pImage->firstParam(); }
  int secondParam() const override { return m_pImage->secondParam(); }
  // Answers 0 over an image without parameters, which makes withFirstParam wrap this crop instead
  // of calling a setter that would do nothing.
  uint32_t paramMask() const override
  {
    QeGiRasterImageParam* param = wrappedParam();
    return param ? param->paramMask() : 0;
  }
  // Reaches through to the wrapped image, so others using that image see the new value too;
  // without parameters there the call is ignored.
  void setFirstParam(int value) override
  {
    if (QeGiRasterImageParam* param = wrappedParam())
      param->setFirstParam(value);
  }
  void setSecondParam(int value) override
  {
    if (QeGiRasterImageParam* param = wrappedParam())
      param->setSecondParam(value);
  }

  const uint8_t* scanLineData() const override
  {
    // Equal sizes imply a zero origin, because the constructor cuts the size by the offset. Any
    // smaller rectangle has no contiguous rows of its own, so callers must use copyScanLines.
    if (m_width == m_pImage->widthInPixels() && m_height == m_pImage->heightInPixels())
      return m_pImage->scanLineData();
    return nullptr;
  }

  void copyScanLines(uint8_t* destination, int firstRow, int rowCount) const override
  {
    if (m_width == 0 || m_height == 0 || rowCount <= 0 || !destination)
      return;
    const int32_t rowSize = rowByteSize();
    const int32_t sourceRowSize = m_pImage->rowByteSize();
    if (rowSize <= 0 || sourceRowSize <= 0)
      return;
    // Splits the left edge into whole bytes and leftover bits. For 1-bit pixels and left 10,
    // startByte is 1 and shift is 2; for 24-bit pixels and left 5, startByte is 15 and shift is 0.
    const int64_t leftBits = int64_t(m_left) * bitsPerPixel();
    const int64_t startByte = leftBits / 8;
    const int shift = static_cast<int>(leftBits % 8);
    std::vector<uint8_t> sourceRow(static_cast<size_t>(sourceRowSize));
    for (int r = 0; r < rowCount; ++r, destination += rowSize)
    {
      // Clearing first means rows outside the crop, and bytes past the end of the source row, come
      // out as zero instead of stale memory.
      std::memset(destination, 0, static_cast<size_t>(rowSize));
      const int64_t row = int64_t(firstRow) + r;
      if (row < 0 || row >= m_height)
        continue;
      // Goes through a buffer of one full source row, since the destination only has room for the
      // cropped row.
      m_pImage->copyScanLines(sourceRow.data(), static_cast<int>(m_bottom + row), 1);
      const int64_t available = std::max<int64_t>(0, sourceRowSize - startByte);
      const int64_t count = std::min<int64_t>(rowSize, available);
      const uint8_t* source = sourceRow.data() + startByte;
      if (shift == 0)
      {
        std::memcpy(destination, source, static_cast<size_t>(count));
        continue;
      }
      // Joins two neighbouring source bytes, with the leftmost pixel in the high bits. At shift 2,
      // each output byte takes the low 6 bits of one source byte and the top 2 of the next.
      for (int64_t i = 0; i < count; ++i)
      {
        uint8_t value = static_cast<uint8_t>(source[i] << shift);
        // The last source byte has no successor; its missing low bits stay zero.
        if (startByte + i + 1 < sourceRowSize)
          value |= static_cast<uint8_t>(source[i + 1] >> (8 - shift));
        destination[i] = value;
      }
    }
  }

  QeRxObjectPtr duplicate() const override
  {
    QeRxObjectPtr copy = m_pImage->duplicate();
    QeGiRasterImagePtr copyImage = copy;
    // Wraps a duplicate of the inner image, passing on the rectangle already clamped.
    return QeRxObjectImpl<CropWrapper, QeRxObject>::createObject(copyImage.get(), m_left, m_bottom, m_width,
                                                                   m_height);
  }

private:
  int32_t m_left = 0;
  int32_t m_bottom = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// Shows the wrapped image unchanged except for the first parameter, which is stored here, so
// setting it leaves the wrapped image alone. The second parameter still goes through to that
// image.
class SourceWrapper : public WrapperBase
{
public:
  SourceWrapper(const QeGiRasterImage* image, int firstParam) : WrapperBase(image), m_firstParam(firstParam) {}

  int32_t widthInPixels() const override { return m_pImage->widthInPixels(); }
  int32_t heightInPixels() const override { return m_pImage->heightInPixels(); }
  // Forwarded, not recomputed, so that the size matches the rows the wrapped image writes in
  // copyScanLines.
  int32_t rowByteSize() const override { return m_pImage->rowByteSize(); }
  void copyScanLines(uint8_t* destination, int firstRow, int rowCount) const override
  {
    m_pImage->copyScanLines(destination, firstRow, rowCount);
  }
  const uint8_t* scanLineData() const override { return m_pImage->scanLineData(); }
  int firstParam() const override { return m_firstParam; }
  int secondParam() const override { return m_pImage->secondParam(); }
  uint32_t paramMask() const override
  {
    QeGiRasterImageParam* param = wrappedParam();
    // The first parameter is settable here whatever the wrapped image takes, so a later
    // withFirstParam updates this wrapper instead of nesting another.
    return (param ? param->paramMask() : 0) | kFirstParam;
  }
  void setFirstParam(int value) override { m_firstParam = value; }
  void setSecondParam(int value) override
  {
    if (QeGiRasterImageParam* param = wrappedParam())
      param->setSecondParam(value);
  }
  QeGiRasterImagePtr croppedView(int32_t left, int32_t bottom, int32_t width, int32_t height) const override
  {
    // Crops this wrapper, not the image inside it, so the view keeps the replaced first parameter.
    return QeGiRasterImage::croppedView(left, bottom, width, height);
  }
  QeRxObjectPtr duplicate() const override
  {
    QeRxObjectPtr copy = m_pImage->duplicate();
    QeGiRasterImagePtr copyImage = copy;
    return QeRxObjectImpl<SourceWrapper, QeRxObject>::createObject(copyImage.get(), m_firstParam);
  }

private:
  int m_firstParam;
};

} // namespace

QeGiRasterImagePtr QeGiRasterImage::croppedView(int32_t left, int32_t bottom, int32_t width, int32_t height) const
{
  QeSmartPtr<QeRxObject> wrapper =
    QeRxObjectImpl<CropWrapper, QeRxObject>::createObject(this, left, bottom, width, height);
  // A casting construction: raises when the wrapper is no raster image.
  return QeGiRasterImagePtr(wrapper);
}

QeGiRasterImagePtr withFirstParam(const QeGiRasterImage* image, int value)
{
  if (!image)
    return QeGiRasterImagePtr();
  // An image already answering the value is returned as is, without a wrapper.
  if (image->firstParam() == value)
    return QeGiRasterImagePtr(const_cast<QeGiRasterImage*>(image));
  if (image->supportsClass(QeGiRasterImageParam::desc()))
  {
    auto* param = static_cast<QeGiRasterImageParam*>(const_cast<QeGiRasterImage*>(image));
    if (param->paramMask() & QeGiRasterImageParam::kFirstParam)
    {
      // Changes the caller's image in place despite the const pointer; everyone sharing it sees
      // the new value.
      param->setFirstParam(value);
      return QeGiRasterImagePtr(param);
    }
  }
  // Reached when the image cannot take the value: one answering the default -1 stays so, while the
  // wrapper returned answers the value.
  QeSmartPtr<QeRxObject> wrapper = QeRxObjectImpl<SourceWrapper, QeRxObject>::createObject(image, value);
  return QeGiRasterImagePtr(wrapper);
}

// A null image raises here, whereas withFirstParam answers a null pointer. The mode and numbers
// are handed to the converter uninterpreted.
QeGiRasterImagePtr convertThroughProcessor(const QeGiRasterImage* image, int mode, double a, double b, double c,
                                           int p0, int p1, int p2, int p3, int p4, int p5)
{
  if (!image)
    throw QeError(eQeInvalidInput);
  // The graphics module holds "RasterProcessor" (when there is one) while
  // it runs: nothing to look up per image.
  QeRxClass* imageClass = image->classDescriptor();
  QeRxObjectPtr extension;
  if (imageClass && QeRasterConvertPE::desc())
    extension = imageClass->getProtocol(QeRasterConvertPE::desc());
  if (!extension)
    throw QeError_NotThatKindOfClass(imageClass, QeRasterConvertPE::desc());
  // A raw pointer borrowed from extension, which has to stay in scope until the conversion
  // returns.
  auto* converter = static_cast<QeRasterConvertPE*>(extension.get());
  return converter->convertImage(image, mode, a, b, c, p0, p1, p2, p3, p4, p5);
}

QE_RX_DEFINE_MEMBERS(QeRxRasterServices, QeRxModule, u"QeRxRasterServices", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRasterProcessingServices, QeRxModule, u"QeRasterProcessingServices", QE_RX_NO_CONS)
