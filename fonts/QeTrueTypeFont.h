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
#include <string>
#include <vector>

#include "fonts/QeFont.h"
#include "fonts/QePolyPolygon3d.h"

// An outline as the face stores it, in units of the sized font: each
// contour a start point followed by straight pieces (to their end) and
// quadratic pieces (through their control point to their end); the
// contour returns to its start.
struct QeTrueTypeOutline {
  struct Piece {
    bool quadratic = false;
    QeGePoint2d control, end;
  };
  struct Contour {
    QeGePoint2d start;
    std::vector<Piece> pieces;
  };
  QeGePoint2d advance;
  std::vector<Contour> contours;
};

// Kinds of the points of a glyph given as a path.
enum QeTrueTypePointType : std::uint8_t {
  kQeTtLineClose = 3,  // a line that closes the contour
  kQeTtLine = 2,
  kQeTtBezier = 4,     // a point of a cubic piece
  kQeTtMove = 6,       // the first point of a contour
};

struct QeTrueTypeGlyph {
  double deviation = 0.0;
  bool hasOutline = false;
  bool path = false;  // built as a path (pointTypes, Bezier pieces)
  QeGePoint2d advance;
  QeGePoint2d extMin, extMax;
  QePolyCurve3d curves;  // kept to be flattened at another precision
  std::vector<QeGePoint3d> vertices;
  std::vector<int> counts;        // vertices per contour, in vertex order
  std::vector<std::uint8_t> pointTypes;  // one per vertex in a path
  std::vector<std::int32_t> faceList;  // outer boundaries, each followed by its holes (negative counts)
};

class QeTrueTypeFontBase : public QeFont {
  QE_RX_DECLARE_MEMBERS(QeTrueTypeFontBase)

public:
  QeTrueTypeFontBase();
  ~QeTrueTypeFontBase() override;

  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  // Into a conveyor (a geometry that feeds one) the glyph goes out whole as
  // a shell, with face data or as a Bezier shell for a path; elsewhere as
  // drawCharacterOutline draws it.
  int drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                    const QeTextProperties& props) override;
  // Onto a draw object: the glyph's shell, filled whatever the traits say;
  // for the extents only the glyph's box.
  int drawCharacterOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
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
  QeString getFileName() const override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_fileName;
  }
  // The font services record the name a style's font was found by.
  void setFileName(const QeString& name) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_fileName = name;
  }

  // The glyph of the code built at the text quality of props: kept and
  // reused while a request's precision is within a factor of ten of the
  // one it was built at. Null when the font cannot give its outline.
  const QeTrueTypeGlyph* buildGlyph(char32_t code, const QeTextProperties& props);
  // Whether the codes given to drawing are glyph indices, not characters.
  virtual bool usesGlyphIndices() const { return false; }
  // Codes from here up are glyph indices of the face (kGlyphCode + index),
  // so a glyph and the character of the same number are kept apart.
  static constexpr char32_t kGlyphCode = 0x200000;
  // Whether the text is drawn as the face's shaped glyphs: only when the
  // face has every character of it, else its characters are drawn, from
  // the faces that lend them.
  virtual bool shapesText(const std::u16string&) const { return false; }
  // For a font whose codes are glyph indices, the codes of the text in
  // visual order: its glyphs (kGlyphCode up) when it is shaped, else its
  // characters once a right-to-left run has reordered them. False and
  // none when the text is drawn by character as it stands.
  bool shapedCodes(const std::u16string& text, std::vector<char32_t>& codes);
  // A code of shapedCodes (a glyph or a character), as drawCharacter or
  // drawCharacterOutline draws it.
  int drawShaped(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props,
                 bool outline) {
    return drawCode(code, advance, geometry, props, outline);
  }
  int drawGlyph(std::uint16_t glyph, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props,
                bool outline) {
    return drawCode(kGlyphCode + glyph, advance, geometry, props, outline);
  }

  // Codes of 16 bits are glyph indices when the face shapes its text.
  // Text is shaped into the glyphs drawn, in visual order; visualOrder
  // (when given) receives each character's position among them.
  virtual void shapeText(const std::u16string& text, std::vector<std::uint16_t>& glyphs,
                         std::vector<int>* visualOrder);

  // What the decoders make of an outline. Quadratic pieces as three points each: the midpoints of the control
  // legs and the end.
  static void decodeOutlinePolygon(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph);
  // Quadratic pieces kept as their control points, to be flattened.
  static void decodeOutlineCurves(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph);
  // A path: quadratic pieces raised to cubic ones, with point types.
  static void decodeOutlinePath(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph);
  // The kept curves as contours no chord of which departs from them by
  // more than the deviation.
  static void flattenCurves(QeTrueTypeGlyph& glyph, double deviation);
  // The shell face list of the glyph's contours; flat contours are first
  // split at the points where their edges cross.
  static void buildFaceList(QeTrueTypeGlyph& glyph);

protected:
  // The outline of the code as the face stores it; false when it cannot be
  // read.
  virtual bool readOutline(char32_t code, QeTrueTypeOutline& outline) = 0;
  // 0, or 29 "Character not found" with a zero advance.
  int drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props,
               bool outline);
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
  // eQeFontInternalError when none is installed.
  virtual int initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor) = 0;
  // The family of the face in use.
  virtual QeString familyName() const = 0;
  // The family of the face a character is drawn from (empty when none).
  virtual QeString familyOfCharacter(char32_t code) = 0;
  // Whether text drawing may hand a surrogate pair over as one character.
  virtual bool supportsSurrogatePairs() const = 0;
  virtual int drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                                const QeTextProperties& props) = 0;
  virtual int drawCharacterOutlinePair(char16_t first, char16_t second, QeGePoint2d& advance,
                                       QeGiGeometry* geometry, const QeTextProperties& props) = 0;
  virtual bool hasCharacterPair(char16_t first, char16_t second) const = 0;
};

// A run of text in UTF-16 units, written right to left or not.
struct QeTextRun {
  int start = 0, length = 0;
  bool rightToLeft = false;
};
// The runs of the text in the order they are seen, by the bidirectional
// algorithm, the first strong character setting the line's direction.
std::vector<QeTextRun> qeTextVisualRuns(const std::u16string& text);
// The characters of the text in the order they are seen, those of a
// right-to-left run mirrored where they have a mirror image ("(" for ")");
// a surrogate pair keeps its two halves in order. visualOrder (when given)
// receives each unit's position.
std::u16string qeTextVisualCharacters(const std::u16string& text, std::vector<int>* visualOrder = nullptr);

// Contours (counts over the vertices) ordered into the shell face list:
// each outer boundary followed by the holes it holds. Contours without area
// are left out unless they are a path's.
std::vector<std::int32_t> qeTrueTypeFaceList(const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<int>& counts, bool path = false);
// Inserts a vertex, on both edges, wherever two edges of a contour that do
// not meet at a vertex cross; the counts grow with them.
void qeTrueTypeSplitCrossings(std::vector<QeGePoint3d>& vertices, std::vector<int>& counts);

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
