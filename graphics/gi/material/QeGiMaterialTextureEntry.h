#pragma once
// A material's texture turned into pixels: an image file, a wood or marble
// picture, another procedural kind through the host, or an 8 x 8 screening
// pattern. The pixels land in a texture data object; a loader extension
// passed to a load, or a protocol extension on the entry's class, can take
// part in loading files.

#include <cstdint>
#include <vector>

#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/material/QeGiProceduralGenerator.h"
#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeGiContext;
class QeGiRasterImage;

// Carried unchanged to the texture data; the default data ignores it.
struct TextureDeviceData {
  std::uint32_t word1 = 0;
  std::uint32_t word2 = 0;
  QeRxObjectPtr object;
};

class QeGiMaterialTextureData : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialTextureData)
public:
  // A block above the picture limit raises eQeInvalidInput.
  virtual void setTextureData(const TextureDeviceData& device, const TexturePixelBlock& block) = 0;
  virtual void textureData(QeArray<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) const = 0;
  virtual bool haveData() const = 0;
};
using QeGiMaterialTextureDataPtr = QeSmartPtr<QeGiMaterialTextureData>;

class QeGiDefaultMaterialTextureDataImpl : public QeGiMaterialTextureData {
  QE_RX_DECLARE_MEMBERS(QeGiDefaultMaterialTextureDataImpl)
public:
  void setTextureData(const TextureDeviceData& device, const TexturePixelBlock& block) override;
  void textureData(QeArray<std::uint32_t>& pixels, std::uint32_t& width, std::uint32_t& height) const override;
  bool haveData() const override { return !m_pixels.isEmpty(); }

private:
  QeArray<std::uint32_t> m_pixels;
  std::uint32_t m_width = 0;
};

// Told of texture file loads; the host may attach one to the entry class.
class QeGiMaterialTextureLoadPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialTextureLoadPE)
public:
  virtual void loadStarted(const QeString& fileName, QeDbDatabase* database) = 0;
  virtual void loadSucceeded(const QeString& fileName, QeDbDatabase* database) = 0;
  virtual void loadFailed(const QeString& fileName, QeDbDatabase* database) = 0;
};

class QeGiMaterialTextureEntry;

// A client's replacement of the built-in loading, asked first.
class QeGiMaterialTextureLoaderExt : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialTextureLoaderExt)
public:
  virtual QeGiMaterialTextureDataPtr loadFileTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                                                     const QeGiContext* context, QeGiMaterialTextureEntry* entry,
                                                     const QeString& fileName) = 0;
  virtual QeGiMaterialTextureDataPtr loadProceduralTexture(const TextureDeviceData& device,
                                                           const QeRxClass* dataClass, const QeGiContext* context,
                                                           const QeGiMaterialTexture& texture) = 0;
  virtual void fileTextureLoaded(const QeString& fileName, QeGiMaterialTextureData* data) = 0;
  virtual void proceduralTextureGenerated(const QeGiMaterialTexture& texture, QeGiMaterialTextureData* data) = 0;
};

class QeGiMaterialTextureEntry : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiMaterialTextureEntry)
public:
  virtual QeGiMaterialTextureDataPtr textureData() const = 0;
  virtual bool isTextureLoaded() const = 0;
  virtual std::uint32_t proceduralWidth() const = 0;
  virtual void setProceduralWidth(std::uint32_t w) = 0;
  virtual std::uint32_t proceduralHeight() const = 0;
  virtual void setProceduralHeight(std::uint32_t h) = 0;
  virtual void setProceduralSize(std::uint32_t w, std::uint32_t h) = 0;
  virtual double proceduralScale() const = 0;
  virtual void setProceduralScale(double s) = 0;
  // Row 3 + trunc(fraction x 100) of the screening table, clamped to 0..99.
  virtual bool loadScreenPattern(const TextureDeviceData& device, const QeRxClass* dataClass,
                                 const QeGiContext* context, double fraction, std::uint32_t unused = 0) = 0;
  virtual bool loadFileTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                               const QeGiContext* context, const QeString& fileName,
                               QeGiMaterialTextureLoaderExt* extension) = 0;
  virtual bool loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                           const QeGiMaterialTexture* texture, QeGiMaterialTextureLoaderExt* extension) = 0;
  virtual bool loadMapTexture(const TextureDeviceData& device, const QeRxClass* dataClass,
                              const QeGiContext* context, const QeGiMaterialMap& map,
                              QeGiMaterialTextureLoaderExt* extension) = 0;
  virtual void setTextureData(QeGiMaterialTextureData* data) = 0;
};
using QeGiMaterialTextureEntryPtr = QeSmartPtr<QeGiMaterialTextureEntry>;

class QeGiMaterialTextureEntryImpl : public QeGiMaterialTextureEntry {
public:
  QeGiMaterialTextureDataPtr textureData() const override { return m_data; }
  bool isTextureLoaded() const override { return m_data && m_data->haveData(); }
  std::uint32_t proceduralWidth() const override { return m_proceduralWidth; }
  void setProceduralWidth(std::uint32_t w) override { m_proceduralWidth = w; }
  std::uint32_t proceduralHeight() const override { return m_proceduralHeight; }
  void setProceduralHeight(std::uint32_t h) override { m_proceduralHeight = h; }
  void setProceduralSize(std::uint32_t w, std::uint32_t h) override {
    setProceduralWidth(w);
    setProceduralHeight(h);
  }
  double proceduralScale() const override { return m_proceduralScale; }
  void setProceduralScale(double s) override { m_proceduralScale = s; }
  bool loadScreenPattern(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                         double fraction, std::uint32_t unused = 0) override;
  bool loadFileTexture(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                       const QeString& fileName, QeGiMaterialTextureLoaderExt* extension) override;
  bool loadTexture(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                   const QeGiMaterialTexture* texture, QeGiMaterialTextureLoaderExt* extension) override;
  bool loadMapTexture(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                      const QeGiMaterialMap& map, QeGiMaterialTextureLoaderExt* extension) override;
  void setTextureData(QeGiMaterialTextureData* data) override { m_data = data; }

private:
  // A new data object of the class made the entry's; null when the class
  // makes nothing.
  QeGiMaterialTextureData* newData(const QeRxClass* dataClass);
  bool loadProcedural(const TextureDeviceData& device, const QeRxClass* dataClass, const QeGiContext* context,
                      const QeGiProceduralTexture& texture, QeGiMaterialTextureLoaderExt* extension);

  QeGiMaterialTextureDataPtr m_data;
  std::uint32_t m_proceduralWidth = 256;
  std::uint32_t m_proceduralHeight = 256;
  double m_proceduralScale = 1.0;
};

// Whether a texture of width x height pixels stays within the picture
// limit (computed in 64 bits).
bool qegiTextureSizeAccepted(std::uint64_t width, std::uint64_t height);

// The image's rows (bottom row first) as pixels with blue in bits 0-7,
// green 8-15, red 16-23 and alpha 24-31, from 1-, 4- and 8-bit palette
// images and 16-, 24- and 32-bit ones. False for other depths and for
// pictures above the limit.
bool qegiRasterToTexturePixels(const QeGiRasterImage& image, std::vector<std::uint32_t>& pixels);

// The screening table's row r (0..99): byte y is pattern row y, bit x its
// column x.
std::uint64_t qegiScreeningRow(int r);

QeGiMaterialTextureEntryPtr createMaterialTextureEntry();
// The class of the default texture data (null while not registered).
const QeRxClass* qegiDefaultTextureDataClass();
