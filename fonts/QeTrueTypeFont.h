#pragma once
// TrueType and OpenType fonts of the system. Glyphs are in units of the font
// sized so that its capital A is 1000 units tall; outlines are flattened by
// text quality and drawn as filled shells whose holes stay open.

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "fonts/QeFont.h"

class QeFontFace;

struct QeTrueTypeGlyph {
  double deviation = 0.0;
  bool hasOutline = false;
  QeGePoint2d advance;
  QeGePoint2d extMin, extMax;
  std::vector<QeGePoint3d> vertices;
  std::vector<int> counts;        // vertices per contour, in vertex order
  std::vector<std::int32_t> faceList;  // outer boundaries, each followed by its holes (negative counts)
};

class QeTrueTypeFont : public QeFont {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeFont)

public:
  QeTrueTypeFont();
  ~QeTrueTypeFont() override;

  // Finds the face: the file at the path when it is one, else the system's
  // face of the type face (or of the file's name); 0, or 299 when no face
  // of that family (or one with its metrics) is installed.
  int initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor);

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
  double averageWidth() const override { return m_averageWidth; }
  int getAvailableChars(std::vector<std::uint16_t>& codes) const override;
  bool hasCharacter(std::uint16_t code) const override;
  void getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                           QeGePoint3d* underline, const QeTextProperties& props) override;
  QeString getFileName() const override { return m_fileName; }
  void getFontDescriptor(QeFontDescriptor& descriptor) const override;

  // The family of the face in use.
  QeString familyName() const { return m_family; }
  // The glyph of the code built at the text quality of props; a character
  // the face lacks comes from the face the system offers for it. Null when
  // no face has it.
  const QeTrueTypeGlyph* buildGlyph(char32_t code, const QeTextProperties& props);

  // A surrogate pair is one character.
  bool supportsSurrogatePairs() const { return true; }
  int drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                        const QeTextProperties& props);
  bool hasCharacterPair(char16_t first, char16_t second) const;
  // The family of the face a character is drawn from (empty when none).
  QeString familyOfCharacter(char32_t code);

private:
  double safeAbove() const { return std::abs(m_above) < 1e-10 ? 1.0 : m_above; }
  int drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props);
  QeFontFace* faceFor(char32_t code);

  std::unique_ptr<QeFontFace> m_face;
  // Faces that lend characters, and which one lends each (null: none).
  std::vector<std::unique_ptr<QeFontFace>> m_linked;
  std::map<char32_t, QeFontFace*> m_linkedFor;
  std::map<char32_t, QeTrueTypeGlyph> m_glyphs;
  double m_above = 1000.0, m_below = 0.0, m_ascent = 0.0, m_height = 0.0;
  double m_averageWidth = 0.0, m_internalLeading = 0.0;
  std::uint32_t m_flags = 0;
  QeString m_fileName, m_typeFace, m_family;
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
  virtual QeFontPtr createFont(const QeFontDescriptor& descriptor, const QeString& path) const;
};
inline constexpr const char16_t* kQeTrueTypeEngineKey = u"TT_FONT_ENGINE";

