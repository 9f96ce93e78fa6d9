#pragma once
// The text style drawing uses: fonts, size, width, slant and flags. The text
// style records of the database fill it.

#include <cstdint>

#include "kernel/QeString.h"

// The font settings drawing uses.
class QeGiTextStyle {
public:
  enum Flags : std::uint16_t {
    kShapeFile = 0x01,
    kUpsideDown = 0x02,
    kVertical = 0x04,
    kReload = 0x20,
    kLoaded = 0x40,
    kBackward = 0x80,
  };

  // Bits 0-7 pitch and family, 8-15 character set, 24 italic, 25 bold.
  std::uint32_t packedDescription = 0;
  QeString fileName;
  QeString typeface;
  QeString bigFontFileName;
  double textSize = 0.2;
  double widthFactor = 1.0;
  double obliquingAngle = 0.0;
  double tracking = 1.0;
  std::uint16_t styleFlags = 0;
  std::int32_t codePage = 0;
  QeString styleName;

  bool isShapeFile() const { return (styleFlags & kShapeFile) != 0; }
  bool isVertical() const { return (styleFlags & kVertical) != 0; }
  void setStyleFlag(std::uint16_t bit, bool on) {
    styleFlags = on ? static_cast<std::uint16_t>(styleFlags | bit) : static_cast<std::uint16_t>(styleFlags & ~bit);
  }
  // Clears the typeface and the packed description; the fonts reload.
  void setFileNameRaw(const QeString& name);
  void setBigFontFileNameRaw(const QeString& name);
  // Values <= 0 become 1.
  void setWidthFactorChecked(double factor);
  // Normalised into [0, 2pi); strictly between 85 and 275 degrees gives 0.
  void setObliquingAngleChecked(double angle) { obliquingAngle = normalObliquingAngle(angle); }
  // Clamped to 0.75..4.
  void setTrackingChecked(double percent) { tracking = clampedTracking(percent); }

  // The rules of the setters, for every other place that takes a slant or a
  // tracking from outside (text formatting codes among them).
  static double normalObliquingAngle(double angle);
  static double clampedTracking(double percent);
};
