#pragma once
// The colour object's interface: a packed colour (method byte plus index or
// RGB) read and changed piece by piece, with optional names. It sits with
// the packed colour so that the graphics interface can hand colours out as
// objects without reaching the drawing database.

#include <cstdint>

#include "kernel/QeString.h"

namespace QeCm {
// Colour methods (the top byte of the packed value).
enum ColorMethod : std::uint8_t {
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
}  // namespace QeCm

class QeCmColorBase {
public:
  virtual ~QeCmColorBase() = default;
  virtual QeCm::ColorMethod colorMethod() const = 0;
  virtual void setColorMethod(QeCm::ColorMethod method) = 0;
  virtual bool isByRgb() const = 0;
  virtual bool isByLayer() const = 0;
  virtual bool isByBlock() const = 0;
  virtual bool isByAci() const = 0;
  virtual bool isForeground() const = 0;
  virtual bool isLayerFrozen() const = 0;
  virtual std::uint32_t color() const = 0;
  virtual void setColor(std::uint32_t value) = 0;
  virtual void setRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
  virtual void setRed(std::uint8_t red) = 0;
  virtual void setGreen(std::uint8_t green) = 0;
  virtual void setBlue(std::uint8_t blue) = 0;
  virtual std::uint8_t red() const = 0;
  virtual std::uint8_t green() const = 0;
  virtual std::uint8_t blue() const = 0;
  virtual std::uint16_t colorIndex() const = 0;
  virtual void setColorIndex(std::uint16_t index) = 0;
  virtual bool setNames(const QeString& colorName, const QeString& bookName = QeString()) = 0;
  virtual QeString colorName() const = 0;
  virtual QeString bookName() const = 0;
  virtual QeString displayName() const = 0;
};
