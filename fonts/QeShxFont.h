#pragma once
// SHX shape fonts (shape files 1.0 and 1.1, unifonts) and big fonts. The
// whole file stays in memory; a character's byte codes are interpreted once
// per cache slot and replayed from the recorded polylines, arcs and circles.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "fonts/QeFont.h"

// One cached run of a shape.
struct QeShxGlyph {
  bool valid = false;
  QeGePoint2d advance;
  QeGePoint2d extMin, extMax;
  // Polylines: vertices (z = 0) and one count per polyline.
  std::vector<QeGePoint3d> vertices;
  std::vector<int> counts;
  // Three-point arcs: start, middle, end (x, y each).
  std::vector<std::array<double, 6>> arcs;
  // Circles: centre x, centre y, radius.
  std::vector<std::array<double, 3>> circles;

  void clear() {
    valid = false;
    vertices.clear();
    counts.clear();
    arcs.clear();
    circles.clear();
  }
};

// The scale carried from character to character within one text.
struct QeShxSequence {
  double scaleX = 1.0, scaleY = 1.0;
  QeShxGlyph scratch;
};

class QeShxFont : public QeFont {
  QE_RX_DECLARE_MEMBERS(QeShxFont)

public:
  struct Entry {
    std::uint16_t code = 0;
    std::uint32_t offset = 0;
    std::array<QeShxGlyph, 5> cache;
  };

  int initialize(const std::vector<std::uint8_t>& data) override;
  int drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                    const QeTextProperties& props) override;
  int drawCharacterOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                           const QeTextProperties& props) override;
  double getAbove() const override { return m_above; }
  double getBelow() const override { return m_below; }
  int getAvailableChars(std::vector<std::uint16_t>& codes) const override;
  bool hasCharacter(std::uint16_t code) const override;
  void getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                           QeGePoint3d* underline, const QeTextProperties& props) override;
  bool hasVerticalForms() const override { return (m_modes & 2) != 0; }
  QeString getFileName() const override;
  void getFontDescriptor(QeFontDescriptor& descriptor) const override { descriptor.fileName = getFileName(); }

  virtual QeString shapeName(std::uint16_t code) const;
  virtual std::uint16_t shapeNumber(const QeString& name) const;

  void setFileName(const QeString& name);
  // Underline, overline and strike-through as the properties ask, each a
  // line at height y from x0 to x1 across a character's advance, shifted
  // back as the characters' own strokes are. Answers how many.
  struct DecorationLine {
    double x0, x1, y;
  };
  static int decorationLines(double above, double advanceX, const QeTextProperties& props,
                             std::array<DecorationLine, 3>& lines);
  // Draws with a sequence (scale carried within one text) or without one.
  int drawGlyph(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry, const QeTextProperties& props,
                QeShxSequence* sequence);
  // The same onto a draw object; measuring for the extents, only the box
  // of the glyph (with its pen-up moves) and the decoration lines go out.
  int drawGlyphOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                       const QeTextProperties& props, QeShxSequence* sequence);
  // The record of a character (null when neither it nor "?" is present);
  // extentsRequest measures with pen-up moves as the outline extents do.
  const QeShxGlyph* buildGlyph(std::uint16_t code, const QeTextProperties& props, bool extentsRequest,
                               QeShxSequence* sequence);

  // Built-in fonts: the index and metrics are given, not read.
  void initializeBuiltIn(const std::vector<std::uint8_t>& data, const std::vector<std::pair<std::uint16_t, std::uint32_t>>& index,
                         double above, double below, std::uint8_t modes, std::uint32_t kind);

  void setLinkedFont(QeShxFont* font) { m_linked = font; }
  QeShxFont* linkedFont() const { return m_linked.get(); }
  std::uint8_t modes() const { return m_modes; }
  std::size_t shapeCount() const { return m_shapes.size(); }

  // What the interpreter reads.
  const std::vector<std::uint8_t>& shapeData() const { return m_data; }
  const Entry* findEntry(std::uint16_t code) const;
  virtual double charWidth() const { return 0.0; }
  virtual double charHeight() const { return 0.0; }

protected:
  void addEntry(std::uint16_t code, std::uint32_t offset);
  // Font information: name, above, below, modes at the offset.
  void readFontInfo(std::uint32_t offset);

  std::uint16_t m_firstShape = 0, m_lastShape = 0;
  QeSmartPtr<QeShxFont> m_linked;
  std::vector<std::uint8_t> m_data;
  std::map<std::uint16_t, Entry> m_shapes;
  double m_above = 0.0, m_below = 0.0;
  std::uint8_t m_modes = 0;
  double m_scaleX = 1.0, m_scaleY = 1.0;
  mutable std::mutex m_nameLock;
  QeString m_fileName;
};

class QeShxBigFont : public QeShxFont {
  QE_RX_DECLARE_MEMBERS(QeShxBigFont)

public:
  int initialize(const std::vector<std::uint8_t>& data) override;
  bool isLeadByte(std::uint16_t code) const;
  virtual int bigFontCode() const { return 3; }
  double charWidth() const override { return m_charWidth; }
  double charHeight() const override { return m_charHeight; }
  const std::vector<std::pair<std::uint16_t, std::uint16_t>>& escapeRanges() const { return m_ranges; }

private:
  std::uint16_t m_header = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> m_ranges;
  double m_charWidth = 0.0, m_charHeight = 0.0;
};

// Kind of the signature line (0 when not an SHX file); *end gets the
// position after it.
std::uint32_t qeShxSignatureKind(const std::vector<std::uint8_t>& data, std::size_t* end = nullptr);
// A font of the right kind, initialised; null when the signature is not one.
QeFontPtr loadShxFont(const std::vector<std::uint8_t>& data);

void qeShxFontInitClasses();
void qeShxFontUninitClasses();
