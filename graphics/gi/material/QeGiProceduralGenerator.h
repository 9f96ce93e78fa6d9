#pragma once
// Wood and marble pictures from gradient noise and a colour ramp. The
// ramp is built by the first picture that finds it empty and kept for
// every later one until it is replaced. Other procedural textures go to a
// protocol extension the host may attach to the generator's class.

#include <cstdint>

#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"

class QeGiMaterialTexture;

// Pixels as a texture holds them: blue in bits 0-7, green 8-15, red 16-23,
// alpha 24-31, row after row.
struct TexturePixelBlock {
  std::uint32_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Colours with red and blue exchanged, and whether a parameter outside
// [0, 1] wraps (else it is clamped).
struct QeGiColorRamp {
  QeArray<std::uint32_t> colors;
  bool wrap = true;

  // trunc(t x (length - 1)) of the wrapped or clamped t.
  std::uint32_t index(double t) const;
  // Entries s to e from a to b in interpolation mode 0 to 3.
  void fill(std::uint32_t a, std::uint32_t b, std::uint32_t s, std::uint32_t e, int mode);
};

// Each byte of a and b mixed at t: 0 linear, 1 and 2 exponential from
// either end, 3 cosine.
std::uint32_t qegiInterpolateColor(std::uint32_t a, std::uint32_t b, double t, int mode, bool wrap);

class QeGiProceduralGeneratorPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiProceduralGeneratorPE)
public:
  virtual bool generate(const QeGiMaterialTexture& texture, TexturePixelBlock& image, double scale) = 0;
};

class QeGiProceduralGenerator : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiProceduralGenerator)
public:
  // False without an extension on the generator's class.
  virtual bool generateProceduralTexture(const QeGiMaterialTexture& texture, TexturePixelBlock& image,
                                         double scale) = 0;
  virtual void generateProceduralWood(std::uint32_t color1, std::uint32_t color2, double noiseWeight,
                                      double indexScale, double ringPeriod, TexturePixelBlock& image,
                                      double scale) = 0;
  virtual void generateProceduralMarble(std::uint32_t color1, std::uint32_t color2, double turbulenceWeight,
                                        double noisePeriod, TexturePixelBlock& image, double scale) = 0;
  virtual void setColorRamp(const QeGiColorRamp& ramp) = 0;
  virtual const QeGiColorRamp* colorRamp() const = 0;
};
using QeGiProceduralGeneratorPtr = QeSmartPtr<QeGiProceduralGenerator>;

class QeGiProceduralGeneratorImpl : public QeGiProceduralGenerator {
public:
  bool generateProceduralTexture(const QeGiMaterialTexture& texture, TexturePixelBlock& image,
                                 double scale) override;
  void generateProceduralWood(std::uint32_t color1, std::uint32_t color2, double noiseWeight, double indexScale,
                              double ringPeriod, TexturePixelBlock& image, double scale) override;
  void generateProceduralMarble(std::uint32_t color1, std::uint32_t color2, double turbulenceWeight,
                                double noisePeriod, TexturePixelBlock& image, double scale) override;
  void setColorRamp(const QeGiColorRamp& ramp) override { m_ramp = ramp; }
  const QeGiColorRamp* colorRamp() const override { return &m_ramp; }

private:
  QeGiColorRamp m_ramp;
};

QeGiProceduralGeneratorPtr createProceduralGenerator();
