#pragma once
// System TrueType/OpenType faces: looked up by family, weight and slant
// through fontconfig (opened on first use only) and read through FreeType.
// Coordinates are in units of the face sized so that its capital A is 1000
// units tall. Every FreeType call is made under one recursive lock.

#include <memory>
#include <string>
#include <vector>

struct QeFontFaceMatch {
  std::string path;
  int index = 0;
  std::string family;  // the family of the face found
  bool exact = false;  // the family asked for, or one with its metrics
};

// One closed outline contour; the last point is not repeated.
struct QeFontContour {
  std::vector<double> xy;  // x0, y0, x1, y1, ...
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

class QeFontFace {
public:
  ~QeFontFace();
  // Null (with the reason) when the file is not a face FreeType can read.
  static std::unique_ptr<QeFontFace> open(const std::string& path, int index, std::string* error = nullptr);

  std::string family() const;
  bool bold() const;
  bool italic() const;
  double ascent() const { return m_ascent * m_scale; }
  double descent() const { return m_descent * m_scale; }  // negative below the base line
  double height() const { return (m_ascent - m_descent) * m_scale; }
  double scale() const { return m_scale; }
  double emSize() const { return m_em * m_scale; }
  bool hasCharacter(char32_t code) const;
  std::vector<char32_t> characters() const;
  // Curves are flattened so that no chord departs from them by more than
  // deviation (font units); contours of fewer than 3 points are dropped.
  QeFontGlyphOutline outline(char32_t code, double deviation) const;

private:
  QeFontFace() = default;
  struct Face;
  std::unique_ptr<Face> m_face;
  double m_scale = 1.0;
  double m_ascent = 0.0, m_descent = 0.0, m_em = 0.0;
};
