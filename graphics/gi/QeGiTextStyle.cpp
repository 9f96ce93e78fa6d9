/*
 * Keeps a text style's names, numbers and flag bits in step and resolves its fonts on demand. The
 * naming setters drop kLoaded, so the next loadFonts goes to the font services object filed in the
 * root dictionary, lets it fill the style and sets kLoaded again. fontFilePath and mainFont ask
 * the same object but leave kLoaded alone. Width, slant and tracking pass through range rules
 * before they are stored.
 */
#include "graphics/gi/QeGiTextStyle.h"

#include <cmath>

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

QeGiTextStyleFontServices& fontServices() {
  if (!QeIsRuntimeUp()) throw QeError(eQeNotInitializedYet);
  QeRxDictionary* root = GetRootDictionary();
  QeRxObjectPtr object = root ? root->objectByKey(QeFontServicesName()) : QeRxObjectPtr();
  if (!object) throw QeError(eQeNotInitializedYet);
  auto* services = dynamic_cast<QeGiTextStyleFontServices*>(object.get());
  if (!services) throw QeError(eQeNotThatKindOfClass);
  // The root dictionary keeps the services for the run.
  return *services;
}

}  // namespace

void QeGiTextStyle::setFileName(const QeString& name) {
  fileName = name;
  typeface = QeString();
  packedDescription = 0;
  // What was found of the old file says nothing of the new one.
  styleFlags = static_cast<std::uint16_t>((styleFlags | kShxFont) & ~(kLoaded | kShapeFound));
}

void QeGiTextStyle::setBigFontFileName(const QeString& name) {
  bigFontFileName = name;
  // The main file name, the typeface and the packed description stay, unlike in setFileName.
  styleFlags = static_cast<std::uint16_t>((styleFlags | kShxFont) & ~kLoaded);
}

void QeGiTextStyle::setFont(const QeString& typefaceName, bool bold, bool italic, int charset,
                            int pitchAndFamily) {
  typeface = typefaceName;
  fileName = QeString();
  bigFontFileName = QeString();
  // Only bits 0-15, 24 and 25 are rebuilt. From 0, bold with charset 0x86 and pitchAndFamily 0x31
  // gives 0x02008631.
  std::uint32_t packed = packedDescription & ~0x0300FFFFu;
  packed |= static_cast<std::uint32_t>(pitchAndFamily & 0xFF) | (static_cast<std::uint32_t>(charset & 0xFF) << 8);
  if (italic) packed |= 1u << 24;
  if (bold) packed |= 1u << 25;
  packedDescription = packed;
  styleFlags = static_cast<std::uint16_t>(styleFlags & ~(kShxFont | kLoaded));
}

void QeGiTextStyle::font(QeString& typefaceName, bool& bold, bool& italic, int& charset,
                         int& pitchAndFamily) const {
  typefaceName = typeface;
  bold = (packedDescription >> 25) & 1u;
  italic = (packedDescription >> 24) & 1u;
  charset = static_cast<int>((packedDescription >> 8) & 0xFFu);
  pitchAndFamily = static_cast<int>(packedDescription & 0xFFu);
}

void QeGiTextStyle::set(const QeString& fontName, const QeString& bigFontName, double size, double xScale,
                        double oblique, double trackingPercent, bool backward, bool upsideDown, bool vertical,
                        bool overlined, bool underlined) {
  // Goes first because it also empties the typeface and the packed description.
  setFileName(fontName);
  bigFontFileName = bigFontName;
  textSize = size;
  setXScale(xScale);
  setObliquingAngle(oblique);
  setTrackingPercent(trackingPercent);
  setBackward(backward);
  setUpsideDown(upsideDown);
  setVertical(vertical);
  setOverlined(overlined);
  setUnderlined(underlined);
  setFontsLoaded(false);
}

// NaN fails the comparison too and becomes 1.
void QeGiTextStyle::setXScale(double factor) { widthFactor = factor > 0.0 ? factor : 1.0; }

void QeGiTextStyle::loadFonts(QeDbDatabase* database) {
  if (fontsLoaded()) return;
  QeGiTextStyleFontServices& services = fontServices();
  services.loadFontsOf(*this, database);
  setShxFont(loadedFont && services.isShapeFontObject(loadedFont.get()));
  // Set after the services have returned, so an exception from them does not reach this line.
  setFontsLoaded(true);
}

QeString QeGiTextStyle::fontFilePath(QeDbDatabase* database) {
  if (fontsLoaded()) return fontPath;
  fontPath = fontServices().fontFilePathOf(*this, database);
  return fontPath;
}

const QeRxObjectPtr& QeGiTextStyle::mainFont() {
  // A default font kept here does not count as loaded: loadFonts still resolves the style's own
  // fonts later.
  if (!loadedFont) loadedFont = fontServices().defaultFontObject();
  return loadedFont;
}

double QeGiTextStyle::normalObliquingAngle(double angle) {
  constexpr double kTwoPi = 6.283185307179586;
  constexpr double k85Degrees = 1.4835298641951802;
  constexpr double k275Degrees = 4.799655442984406;
  if (!std::isfinite(angle)) return 0.0;
  // fmod keeps the sign of the angle, hence the added turn: -10 degrees becomes 350 and is kept,
  // while 90 degrees ends as 0.
  double r = std::fmod(angle, kTwoPi);
  if (r < 0.0) r += kTwoPi;
  // -0.0 plus a turn can round up to a whole turn.
  if (r >= kTwoPi) r = 0.0;
  return (r > k85Degrees && r < k275Degrees) ? 0.0 : r;
}

double QeGiTextStyle::clampedTracking(double percent) {
  // NaN would pass both comparisons below unchanged.
  if (std::isnan(percent)) return 1.0;
  return percent < 0.75 ? 0.75 : (percent > 4.0 ? 4.0 : percent);
}
