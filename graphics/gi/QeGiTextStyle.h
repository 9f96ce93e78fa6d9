#pragma once
// The text style drawing uses: fonts, size, width, slant and flags. The text
// style records of the database fill it. The fonts it names are resolved
// once through the font services and kept until a name changes.

#include <cstdint>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// The font settings drawing uses.
class QeGiTextStyle {
public:
  enum Flags : std::uint16_t {
    kShapeFile = 0x01,
    kUpsideDown = 0x02,
    kVertical = 0x04,
    kUnderlined = 0x08,
    kOverlined = 0x10,
    // The main font is a shape font.
    kShxFont = 0x20,
    // The fonts and their paths are current.
    kLoaded = 0x40,
    kBackward = 0x80,
    // Set by the font services: the shape file of a shape-file style was
    // found and loaded (shapes draw only then; the style loads no more).
    kShapeFound = 0x100,
    kStriked = 0x200,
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
  // What loadFonts resolved (font objects of the font services); shared
  // by copies. Empty until resolved or asked for through mainFont().
  QeRxObjectPtr loadedFont;
  QeRxObjectPtr loadedBigFont;
  QeString fontPath;
  QeString bigFontPath;

  bool isShapeFile() const { return (styleFlags & kShapeFile) != 0; }
  bool isVertical() const { return (styleFlags & kVertical) != 0; }
  bool fontsLoaded() const { return (styleFlags & kLoaded) != 0; }
  void setStyleFlag(std::uint16_t bit, bool on) {
    styleFlags = on ? static_cast<std::uint16_t>(styleFlags | bit) : static_cast<std::uint16_t>(styleFlags & ~bit);
  }
  void setUpsideDown(bool on) { setStyleFlag(kUpsideDown, on); }
  void setVertical(bool on) { setStyleFlag(kVertical, on); }
  void setUnderlined(bool on) { setStyleFlag(kUnderlined, on); }
  void setOverlined(bool on) { setStyleFlag(kOverlined, on); }
  void setShxFont(bool on) { setStyleFlag(kShxFont, on); }
  void setFontsLoaded(bool on) { setStyleFlag(kLoaded, on); }
  void setBackward(bool on) { setStyleFlag(kBackward, on); }
  void setShapeFound(bool on) { setStyleFlag(kShapeFound, on); }
  void setStriked(bool on) { setStyleFlag(kStriked, on); }
  void setItalic(bool on) { packedDescription = on ? (packedDescription | (1u << 24)) : (packedDescription & ~(1u << 24)); }

  // Naming the fonts: each sends the style back to resolve them again.
  // A file name clears the typeface and the packed description.
  void setFileName(const QeString& name);
  void setBigFontFileName(const QeString& name);
  // A typeface: the file names are emptied, the description rebuilt.
  void setFont(const QeString& typefaceName, bool bold, bool italic, int charset, int pitchAndFamily);
  void font(QeString& typefaceName, bool& bold, bool& italic, int& charset, int& pitchAndFamily) const;
  void set(const QeString& fontName, const QeString& bigFontName, double size, double xScale, double oblique,
           double trackingPercent, bool backward, bool upsideDown, bool vertical, bool overlined, bool underlined);

  // Values <= 0 become 1.
  void setXScale(double factor);
  // Normalised into [0, 2pi); strictly between 85 and 275 degrees gives 0.
  void setObliquingAngle(double angle) { obliquingAngle = normalObliquingAngle(angle); }
  // Clamped to 0.75..4.
  void setTrackingPercent(double percent) { tracking = clampedTracking(percent); }

  // Resolves the fonts for the database through the font services, at
  // most once per naming change. 254 before the run-time is up or without
  // font services; QeError_NotThatKindOfClass when something else is filed
  // under their name.
  void loadFonts(QeDbDatabase* database);
  // The main font's file: the resolved path while loaded, else asked of
  // the font services (and kept).
  QeString fontFilePath(QeDbDatabase* database);
  // The main font: the one resolved, else the font services' default font,
  // taken on first use and kept. A style is made on every text draw (and
  // before the run-time in places), so construction asks no services.
  // Raises as loadFonts does.
  const QeRxObjectPtr& mainFont();

  // The rules of the setters, for every other place that takes a slant or a
  // tracking from outside (text formatting codes among them).
  static double normalObliquingAngle(double angle);
  static double clampedTracking(double percent);
};

// What a style resolves its fonts through: the fonts' services implement
// it and are filed in the root dictionary under the run-time's font
// services name.
class QeGiTextStyleFontServices : public QeRxObject {
public:
  // Fills the style's fonts and paths; may mark them loaded and the shape
  // file found.
  virtual void loadFontsOf(QeGiTextStyle& style, QeDbDatabase* database) = 0;
  virtual QeString fontFilePathOf(const QeGiTextStyle& style, QeDbDatabase* database) = 0;
  virtual bool isShapeFontObject(const QeRxObject* font) const = 0;
  // The font a style draws with before its own are resolved.
  virtual QeRxObjectPtr defaultFontObject() { return QeRxObjectPtr(); }
};
