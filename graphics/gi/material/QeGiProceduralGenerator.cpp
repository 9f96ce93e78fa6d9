/*
 * Fills a pixel block by turning noise at each pixel into a position on a colour ramp. Wood and
 * marble each seed a noise generator, build the ramp if it is empty, and then walk the image row
 * by row. A ramp already present wins over the colours passed in, so the first picture, or
 * setColorRamp(), decides the colours of those that follow. Colours are exchanged from one byte
 * order to the other on entering the ramp and back again on reaching a pixel.
 */
#include "graphics/gi/material/QeGiProceduralGenerator.h"

#include <cmath>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"
#include "graphics/gi/material/QeGiNoiseGenerator.h"

QE_GI_DEFINE_MEMBERS(QeGiProceduralGeneratorPE, QeRxObject, kQeGiClassProceduralGeneratorPE)
QE_GI_DEFINE_MEMBERS(QeGiProceduralGenerator, QeRxObject, kQeGiClassProceduralGenerator)

namespace {

// The same seed for every picture, so equal arguments and an equal ramp give equal pixels.
constexpr int kSeed = 32000;

// Alpha and green stay in place: 0x11223344 becomes 0x11443322. Applying it twice gives the input
// back, so one function serves both directions.
std::uint32_t swapRedBlue(std::uint32_t c) {
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// t wrapped to its fraction or clamped to [0, 1].
double unitParameter(double t, bool wrap) {
  // Tested before wrapping, so exactly 1 stays 1 and can reach the last ramp entry. Beyond that
  // 1.25 wraps to 0.25, -0.25 to 0.75 and 2 to 0.
  if (t >= 0.0 && t <= 1.0) return t;
  if (!std::isfinite(t)) return 0.0;
  if (wrap) return t - std::floor(t);
  return t < 0.0 ? 0.0 : 1.0;
}

// A double as a ramp position without overflowing the cast (NaN gives 0).
std::int64_t truncated(double v) {
  if (!(v == v)) return 0;
  // Lies below the 64-bit limit, so infinities and huge values can be cast once clamped.
  constexpr double kLimit = 4.0e18;
  if (v > kLimit) v = kLimit;
  if (v < -kLimit) v = -kLimit;
  return static_cast<std::int64_t>(v);
}

}  // namespace

// Works on each of the four bytes, alpha included, and drops the fraction. From 0 to 255 at t =
// 0.5, mode 0 gives 127, mode 1 gives 15 (a factor of 16/256) and mode 2 gives 239. An unknown
// mode returns a.
std::uint32_t qegiInterpolateColor(std::uint32_t a, std::uint32_t b, double t, int mode, bool wrap) {
  t = unitParameter(t, wrap);
  std::uint32_t result = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const double x = double((a >> shift) & 0xFFu);
    const double y = double((b >> shift) & 0xFFu);
    double v = x;
    switch (mode) {
      case 0: v = x + (y - x) * t; break;
      case 1: v = x + std::pow(2.0, 8.0 * t) * 0.00390625 * (y - x); break;
      case 2: v = y + std::pow(2.0, 8.0 * (1.0 - t)) * 0.00390625 * (x - y); break;
      case 3: {
        const double w = (1.0 - std::cos(3.141592653589793 * t)) * 0.5;
        v = (1.0 - w) * x + w * y;
        break;
      }
      default: break;
    }
    result |= (static_cast<std::uint32_t>(truncated(v)) & 0xFFu) << shift;
  }
  return result;
}

std::uint32_t QeGiColorRamp::index(double t) const {
  const std::uint32_t length = colors.length();
  // Without this, length - 1 would wrap around to a huge unsigned value.
  if (length == 0) return 0;
  // The last entry is reached at t = 1 alone: with 256 entries, 0.5 gives 127.
  return static_cast<std::uint32_t>(unitParameter(t, wrap) * double(length - 1));
}

void QeGiColorRamp::fill(std::uint32_t a, std::uint32_t b, std::uint32_t s, std::uint32_t e, int mode) {
  const std::uint32_t length = colors.length();
  if (length == 0) return;
  // With 256 entries, 300 becomes 44 when the ramp wraps and 255 when it clamps. Both ends are
  // then valid indices, which the loop below relies on.
  if (s >= length) s = wrap ? s % length : length - 1;
  if (e >= length) e = wrap ? e % length : length - 1;
  std::uint32_t* entries = colors.asArrayPtr();
  // A single entry takes a; the division by e - s below would otherwise be by zero.
  if (s == e) {
    entries[s] = swapRedBlue(a);
    return;
  }
  // Both ends are included: s = 0 and e = 4 give t = 0, 0.25, 0.5, 0.75 and 1. If s lies after e,
  // nothing is written.
  for (std::uint32_t i = s; i <= e; ++i)
    entries[i] = swapRedBlue(qegiInterpolateColor(a, b, double(i - s) / double(e - s), mode, true));
}

bool QeGiProceduralGeneratorImpl::generateProceduralTexture(const QeGiMaterialTexture& texture,
                                                            TexturePixelBlock& image, double scale) {
  QeRxClass* peClass = QeGiProceduralGeneratorPE::desc();
  if (!peClass) return false;
  // Adopts the reference queryProtocol() returns, so the smart pointer gives it up on every way
  // out.
  QeSmartPtr<QeGiProceduralGeneratorPE> extension(
      static_cast<QeGiProceduralGeneratorPE*>(queryProtocol(peClass)), kQeAdoptRef);
  if (!extension) return false;
  return extension->generate(texture, image, scale);
}

void QeGiProceduralGeneratorImpl::generateProceduralWood(std::uint32_t color1, std::uint32_t color2,
                                                         double noiseWeight, double indexScale, double ringPeriod,
                                                         TexturePixelBlock& image, double scale) {
  QeGiNoiseGeneratorPtr noise = createSeededNoiseGenerator(kSeed);
  if (m_ramp.colors.isEmpty()) {
    // Must come before the index() calls, which depend on the length. Later pictures keep this
    // length, whatever their own width.
    m_ramp.colors.resize(image.width);
    const std::uint32_t half = m_ramp.index(0.5);
    // The ramp runs from color1 to color2 and back, so its two ends match and rings join smoothly
    // when the index wraps. The middle entry is written twice, with color2 both times.
    m_ramp.fill(color1, color2, m_ramp.index(0.0), half, 0);
    m_ramp.fill(color2, color1, half, m_ramp.index(1.0), 0);
  }
  // Signed, because k below can be negative and an unsigned length would spoil the remainder.
  const std::int64_t length = m_ramp.colors.length();
  // Taken after the ramp is built, since resizing can move the storage.
  const std::uint32_t* ramp = m_ramp.colors.data();
  for (std::uint32_t i = 0; i < image.height; ++i) {
    const double y = (double(i) / double(image.height)) * scale;
    for (std::uint32_t j = 0; j < image.width; ++j) {
      std::uint32_t& pixel = image.pixels[std::size_t(i) * image.width + j];
      if (length == 0) {
        pixel = 0;
        continue;
      }
      const double x = (double(j) / double(image.width)) * scale;
      const double p[3] = {x, y, 0.0};
      const double n = noise->noise3(p);
      // At indexScale 1 the ramp is run through once per ringPeriod in y, and noise shifts the
      // place. Length 256, noiseWeight 1, ringPeriod 4, n = 0.25 and y = 0.5 give 16 + 32 = 48.
      std::int64_t k = truncated((n * double(length / 4) * noiseWeight + (double(length) / ringPeriod) * y) *
                                 indexScale);
      // Adding the length until k is not negative, in one step.
      if (k < 0) k = (k % length + length) % length;
      // Above the end the ramp's wrap flag decides, as it does in index(); below 0 the step before
      // this wraps in either case.
      if (k >= length) k = m_ramp.wrap ? k % length : length - 1;
      pixel = swapRedBlue(ramp[k]);
    }
  }
}

void QeGiProceduralGeneratorImpl::generateProceduralMarble(std::uint32_t color1, std::uint32_t color2,
                                                           double turbulenceWeight, double noisePeriod,
                                                           TexturePixelBlock& image, double scale) {
  QeGiNoiseGeneratorPtr noise = createSeededNoiseGenerator(kSeed);
  if (m_ramp.colors.isEmpty()) {
    m_ramp.colors.resize(image.width);
    // One run from color2 to color1 is enough here: the sine below moves back and forth over the
    // ramp and never jumps from end to end.
    m_ramp.fill(color2, color1, m_ramp.index(0.0), m_ramp.index(1.0), 0);
  }
  const bool empty = m_ramp.colors.isEmpty();
  const std::uint32_t* ramp = m_ramp.colors.data();
  for (std::uint32_t i = 0; i < image.height; ++i) {
    const double y = (double(i) / double(image.height)) * scale;
    for (std::uint32_t j = 0; j < image.width; ++j) {
      std::uint32_t& pixel = image.pixels[std::size_t(i) * image.width + j];
      if (empty) {
        pixel = 0;
        continue;
      }
      const double x = (double(j) / double(image.width)) * scale;
      const QeGePoint3d p(2.0 * x / noisePeriod, 2.0 * y / noisePeriod, 0.0);
      // Frequency 1 leaves a single term, the absolute value of noise3() at p.
      const double t = noise->turbulence(p, 1.0);
      // Without turbulence this is a plain stripe pattern along x with a period of 2 pi; the
      // turbulence bends the stripes by shifting the phase.
      const double v = std::sin(10.0 * turbulenceWeight * t + x);
      // Maps the sine from [-1, 1] to [0, 1], the range index() takes without wrapping.
      pixel = swapRedBlue(ramp[m_ramp.index((v + 1.0) * 0.5)]);
    }
  }
}

QeGiProceduralGeneratorPtr createProceduralGenerator() {
  return qegiCreateThroughClass<QeGiProceduralGenerator>(kQeGiClassProceduralGenerator);
}
