#include "graphics/gi/QeGiTextStyle.h"

#include <cmath>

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

double QeGiTextStyle::normalObliquingAngle(double angle) {
  constexpr double kTwoPi = 6.283185307179586;
  constexpr double k85Degrees = 1.4835298641951802;
  constexpr double k275Degrees = 4.799655442984406;
  if (!std::isfinite(angle)) return 0.0;
  double r = std::fmod(angle, kTwoPi);
  if (r < 0.0) r += kTwoPi;
  // -0.0 plus a turn can round up to a whole turn.
  if (r >= kTwoPi) r = 0.0;
  return (r > k85Degrees && r < k275Degrees) ? 0.0 : r;
}

double QeGiTextStyle::clampedTracking(double percent) {
  if (std::isnan(percent)) return 1.0;
  return percent < 0.75 ? 0.75 : (percent > 4.0 ? 4.0 : percent);
}
