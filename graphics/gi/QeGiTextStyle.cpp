#include "graphics/gi/QeGiTextStyle.h"

#include <cmath>
#include <numbers>

void QeGiTextStyle::setFileNameRaw(const QeString& name) {
  fileName = name;
  typeface = QeString();
  packedDescription = 0;
  styleFlags = static_cast<std::uint16_t>((styleFlags | kReload) & ~kLoaded);
}

void QeGiTextStyle::setBigFontFileNameRaw(const QeString& name) {
  bigFontFileName = name;
  styleFlags = static_cast<std::uint16_t>((styleFlags | kReload) & ~kLoaded);
}

void QeGiTextStyle::setWidthFactorChecked(double factor) { widthFactor = factor <= 0.0 ? 1.0 : factor; }

void QeGiTextStyle::setObliquingAngleChecked(double angle) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  if (!std::isfinite(angle)) angle = 0.0;
  angle = std::fmod(angle, kTwoPi);
  if (angle < 0.0) angle += kTwoPi;
  const double degrees = angle * 180.0 / std::numbers::pi;
  obliquingAngle = (degrees > 85.0 && degrees < 275.0) ? 0.0 : angle;
}
