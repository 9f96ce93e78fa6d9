#pragma once

// The packed 32-bit colour of entities, layers and traits: the colour method
// in bits 24-31, an index in bits 0-15 or an RGB value in bits 0-23. A
// colour made without a value is RGB black.

#include <cstdint>

class QeEntityColor
{
public:
  enum ColorMethod : uint8_t
  {
    kByLayer = 0xC0,
    kByBlock = 0xC1,
    kByColor = 0xC2,
    kByACI = 0xC3,
    kByPen = 0xC4,
    kForeground = 0xC5,
    kLayerOff = 0xC6,
    kLayerFrozen = 0xC7,
    kNone = 0xC8,
  };

  QeEntityColor() = default;
  explicit QeEntityColor(uint32_t raw) : m_value(raw) {}

  uint32_t rawColor() const { return m_value; }
  uint8_t colorMethod() const { return static_cast<uint8_t>(m_value >> 24); }
  uint8_t red() const { return static_cast<uint8_t>(m_value >> 16); }
  uint8_t green() const { return static_cast<uint8_t>(m_value >> 8); }
  uint8_t blue() const { return static_cast<uint8_t>(m_value); }

  // Invalid methods and indices raise eQeInvalidInput.
  void setColorMethod(uint8_t method);
  int paletteIndex() const;
  void setPaletteIndex(int index);
  void setRawColor(uint32_t raw);
  void setRgb(uint8_t red, uint8_t green, uint8_t blue)
  {
    m_value = (uint32_t(kByColor) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
  }

  bool operator==(const QeEntityColor& other) const { return m_value == other.m_value; }
  bool operator!=(const QeEntityColor& other) const { return m_value != other.m_value; }

private:
  uint32_t m_value = 0xC2000000u;
};

// 0xRRGGBB of a colour-index palette entry (0-255); 0 outside.
uint32_t PaletteRGB(int index);
// The palette index 1-255 nearest to the colour (smallest squared RGB
// distance; the first of equally near entries).
int NearestColorIndex(uint8_t red, uint8_t green, uint8_t blue);
