#pragma once
// System TrueType/OpenType faces: looked up by family, weight and slant
// through fontconfig (opened on first use only), read through FreeType and
// shaped through HarfBuzz (opened when text is first shaped).
// Coordinates are in units of the face sized so that its capital A is 1000
// units tall. Every FreeType call is made under one recursive lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct QeFontFaceMatch {
  std::string path;
  int index = 0;
  std::string family;  // the family of the face found
  bool exact = false;  // the family asked for, or one with its metrics
  // For a face that stands in for another with its metrics: the height of
  // the named face's capital A per em, which sizes the stand-in (0: the
  // stand-in's own A sizes it).
  double capitalAPerEm = 0.0;
};

// One contour as the face stores it, in units of the sized face: a start
// point, then straight pieces (to the end point) and quadratic pieces
// (through the control point to the end point). The contour closes back
// to its start; a last straight piece onto the start is not given.
struct QeFontContour {
  struct Piece {
    bool quadratic = false;
    double controlX = 0.0, controlY = 0.0;
    double endX = 0.0, endY = 0.0;
  };
  double startX = 0.0, startY = 0.0;
  std::vector<Piece> pieces;
};

struct QeFontGlyphOutline {
  bool found = false;
  double advanceX = 0.0, advanceY = 0.0;
  std::vector<QeFontContour> contours;
};

// Whether the two family names name the same face, or faces with the same
// metrics (the usual metric-compatible families).
bool qeFontFamiliesMatch(const std::string& asked, const std::string& found);

// The best system face for the family; false when fontconfig cannot be had
// or offers nothing. match.exact tells a real match from a substitute.
bool qeFontFaceFind(const std::string& family, bool bold, bool italic, QeFontFaceMatch& match);
// The face fontconfig offers for a character, preferring the family given;
// false when none is offered.
bool qeFontFaceForCharacter(char32_t code, const std::string& family, QeFontFaceMatch& match);
// The capital-A height per em of a face that metric-compatible stand-ins
// are sized by; 0 when the table does not know the family.
double qeFontCapitalAPerEm(const std::string& family);

class QeFontFace {
public:
  ~QeFontFace();
  // Null (with the reason) when the file is not a face FreeType can read.
  static std::unique_ptr<QeFontFace> open(const std::string& path, int index, std::string* error = nullptr);

  std::string family() const;
  bool bold() const;
  bool italic() const;
  // The face's own metrics as the system's text metrics give them: the
  // Windows ascent and descent and the average character width of its OS/2
  // table (the horizontal header's ascent and descent, and half an em,
  // without one).
  double ascent() const { return m_ascent * m_scale; }
  double descent() const { return m_descent * m_scale; }  // negative below the base line
  double height() const { return (m_ascent - m_descent) * m_scale; }
  double averageWidth() const { return m_averageWidth * m_scale; }
  double scale() const { return m_scale; }
  double emSize() const { return m_em * m_scale; }
  // Resizes: the capital A (of this face or of the face it stands for) is
  // aHeight font units tall; or the cell (ascent to descent) is the given
  // height in the units of another face.
  void sizeByCapitalA(double aHeight) { if (aHeight > 0.0) m_scale = 1000.0 / aHeight; }
  void sizeByCellHeight(double height) {
    if (m_ascent - m_descent > 0.0) m_scale = height / (m_ascent - m_descent);
  }
  double unitsPerEm() const { return m_em; }
  bool hasCharacter(char32_t code) const;
  std::vector<char32_t> characters() const;
  // The outline of the character (found false when the face has no glyph
  // for it or cannot read it); curves of third degree come as two
  // quadratic pieces each.
  QeFontGlyphOutline outline(char32_t code) const;
  // The same by the face's own glyph index.
  QeFontGlyphOutline outlineOfGlyph(unsigned index) const;

  // A weight or slant the face does not have, drawn by thickening the
  // strokes sideways (the advance grows with them) or slanting the glyphs.
  void setSynthetic(bool bold, bool italic) {
    m_syntheticBold = bold;
    m_syntheticItalic = italic;
  }
  bool syntheticBold() const { return m_syntheticBold; }
  bool syntheticItalic() const { return m_syntheticItalic; }

  // Bytes of the table (tag with its first letter in the high byte; 0 the
  // whole file) from the offset on, at most size of them: the count copied,
  // or with no buffer or size 0 the count from the offset to the end; -1
  // when the face has no such table or the offset lies past it.
  int fontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t size) const;

  // Whether the face carries glyph substitution tables (it shapes text).
  bool hasGlyphSubstitution() const;
  // The glyph indices of one run of the text (the rest of it the run's
  // context), shaped in the run's direction: in visual order, each with the
  // index of the first character of its cluster. False when the text cannot
  // be shaped (no shaping library, or the file unreadable).
  bool shape(const std::u32string& text, std::size_t start, std::size_t length, bool rightToLeft,
             std::vector<unsigned>& glyphs, std::vector<unsigned>& clusters) const;

private:
  QeFontFace() = default;
  struct Face;
  std::unique_ptr<Face> m_face;
  double m_scale = 1.0;
  double m_ascent = 0.0, m_descent = 0.0, m_em = 0.0, m_averageWidth = 0.0;
  bool m_syntheticBold = false, m_syntheticItalic = false;
  std::string m_path;
  int m_index = 0;
};
