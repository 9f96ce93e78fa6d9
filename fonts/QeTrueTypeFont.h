#pragma once
// TrueType and OpenType fonts. Glyphs are in units of the font sized so that
// its capital A is 1000 units tall; outlines are flattened by text quality
// and drawn as filled shells whose holes stay open.
//
// QeTrueTypeFontBase keeps what every such font shares (metrics, the glyph
// cache and its precision rules, the face list, drawing and measuring);
// QeTrueTypeFont is what the engine hands out; the system classes
// (QeTrueTypeFontWin.h) read faces through the platform's font interface.

#include <cmath>
#include <map>
#include <vector>

#include "fonts/QeFont.h"

struct QeTrueTypeGlyph {
  double deviation = 0.0;
  bool hasOutline = false;
  QeGePoint2d advance;
  QeGePoint2d extMin, extMax;
  std::vector<QeGePoint3d> vertices;
  std::vector<int> counts;        // vertices per contour, in vertex order
  std::vector<std::int32_t> faceList;  // outer boundaries, each followed by its holes (negative counts)
};

class QeTrueTypeFontBase : public QeFont {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeFontBase)

public:
  QeTrueTypeFontBase();
  ~QeTrueTypeFontBase() override;

  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                    const QeTextProperties& props) override;
  double getAbove() const override { return m_above; }
  double getBelow() const override { return m_below; }
  double height() const override { return m_height; }
  double internalLeading() const override { return m_internalLeading; }
  double underlinePosition(double h) const override { return m_below * h / safeAbove(); }
  double overlinePosition(double h) const override { return m_ascent * h / safeAbove(); }
  bool isShxFont() const override { return false; }
  bool hasVerticalForms() const override { return false; }
  double averageWidth() const override { return m_averageWidth; }
  void getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                           QeGePoint3d* underline, const QeTextProperties& props) override;
  QeString getFileName() const override { return m_fileName; }

  // The glyph of the code built at the text quality of props: kept and
  // reused while a request's precision is within a factor of ten of the
  // one it was built at. Null when the font cannot give its outline.
  const QeTrueTypeGlyph* buildGlyph(char32_t code, const QeTextProperties& props);
  // Whether the codes given to drawing are glyph indices, not characters.
  virtual bool usesGlyphIndices() const { return false; }

protected:
  // The outline of the code at the flattening precision: advance, contours
  // (counts over the vertices) and whether there is any ink. False when the
  // outline cannot be read.
  virtual bool decodeOutline(char32_t code, double deviation, QeTrueTypeGlyph& glyph) = 0;
  // 0, or 29 "Character not found" with a zero advance.
  int drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props);
  double safeAbove() const { return std::abs(m_above) < 1e-10 ? 1.0 : m_above; }

  double m_above = 1000.0, m_below = 0.0, m_ascent = 0.0, m_height = 0.0;
  double m_averageWidth = 0.0, m_internalLeading = 0.0;
  std::uint32_t m_flags = 0;  // the descriptor's flags the font was made for
  QeString m_fileName, m_typeFace;

private:
  std::map<char32_t, QeTrueTypeGlyph> m_glyphs;
};

// What the TrueType engine makes.
class QeTrueTypeFont : public QeTrueTypeFontBase {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeFont)

public:
  // Finds the face the descriptor (or the file at the path) names; 0, or
  // 299 when none is installed.
  virtual int initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor) = 0;
  // The family of the face in use.
  virtual QeString familyName() const = 0;
  // The family of the face a character is drawn from (empty when none).
  virtual QeString familyOfCharacter(char32_t code) = 0;
  // Whether text drawing may hand a surrogate pair over as one character.
  virtual bool supportsSurrogatePairs() const = 0;
  virtual int drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                                const QeTextProperties& props) = 0;
  virtual bool hasCharacterPair(char16_t first, char16_t second) const = 0;
};

// Contours (counts over the vertices) ordered into the shell face list:
// each outer boundary followed by the holes it holds. Degenerate contours
// are left out.
std::vector<std::int32_t> qeTrueTypeFaceList(const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<int>& counts);

// Makes the TrueType fonts; the font table reaches it only as the service
// "TT_FONT_ENGINE" of the root dictionary, so no service means no TrueType
// font.
class QeTrueTypeEngine : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeEngine)

public:
  // Null when the font's face is not found.
  virtual QeFontPtr createFont(const QeFontDescriptor& descriptor, const QeString& path) const = 0;
};
inline constexpr const char16_t* kQeTrueTypeEngineKey = u"TT_FONT_ENGINE";
