/*
 * Builds font files in memory as byte vectors and records what a font draws from them. The three
 * writers share the signature line and the layout of a shape's body, but differ in where they put
 * the lengths and the bodies. A recorder passed to a font's drawing calls collects lines, arcs and
 * circles for comparison. Its lists only grow, so a test that reuses one must clear it or allow
 * for what is there.
 */
#pragma once
// Writes SHX shape files, unifonts and big fonts from their layouts, so the
// tests need no binary files.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"

struct FixtureShape {
  std::uint16_t code;
  std::string name;
  std::vector<std::uint8_t> bytes;  // without the closing 0
};

// Writes the low byte first: 0x8140 becomes 40 81. putU32 keeps the same order for its two halves.
inline void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  putU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  putU16(out, static_cast<std::uint16_t>(v >> 16));
}
// Lays out one shape as name, 0, codes, 0, so "A" with the code 0x40 becomes the four bytes 41 00
// 40 00. An empty name still leaves its 0, which a reader needs to find where the codes begin.
inline std::vector<std::uint8_t> bodyOf(const FixtureShape& s) {
  std::vector<std::uint8_t> body(s.name.begin(), s.name.end());
  body.push_back(0);
  body.insert(body.end(), s.bytes.begin(), s.bytes.end());
  body.push_back(0);
  return body;
}
inline std::vector<std::uint8_t> signatureLine(const std::string& text) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.push_back('\r');
  out.push_back('\n');
  out.push_back(0x1A);
  return out;
}

// Plain shape file; shape 0 (when given) is the font information.
inline std::vector<std::uint8_t> makeShapeFile(const std::string& signature, const std::vector<FixtureShape>& shapes) {
  std::vector<std::uint8_t> out = signatureLine(signature);
  putU16(out, 0);
  putU16(out, 255);
  putU16(out, static_cast<std::uint16_t>(shapes.size()));
  for (const FixtureShape& s : shapes) {
    putU16(out, s.code);
    // The length covers the name and both zeros. The index holds no offsets, so a body's place is
    // the sum of the lengths before it, and the bodies must follow in the same order.
    putU16(out, static_cast<std::uint16_t>(bodyOf(s).size()));
  }
  for (const FixtureShape& s : shapes) {
    auto body = bodyOf(s);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

inline std::vector<std::uint8_t> makeUnifont(const std::vector<FixtureShape>& shapes) {
  std::vector<std::uint8_t> out = signatureLine("AutoCAD-86 unifont 1.0");
  putU16(out, static_cast<std::uint16_t>(shapes.size()));
  // Here each body follows its own code and length, with no index in front, so a reader has to
  // walk the file to find a shape.
  for (const FixtureShape& s : shapes) {
    auto body = bodyOf(s);
    putU16(out, s.code);
    putU16(out, static_cast<std::uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// The first shape is the font information record.
inline std::vector<std::uint8_t> makeBigFont(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges,
                                             const std::vector<FixtureShape>& shapes) {
  std::vector<std::uint8_t> out = signatureLine("AutoCAD-86 bigfont 1.0");
  putU16(out, 0);
  putU16(out, static_cast<std::uint16_t>(shapes.size()));
  putU16(out, static_cast<std::uint16_t>(ranges.size()));
  for (auto& [first, last] : ranges) {
    putU16(out, first);
    putU16(out, last);
  }
  // Offsets count from the start of the file, so the data begins after what is written so far plus
  // 8 bytes for each index entry (code 2, length 2, offset 4). With one range and four shapes that
  // is 35 + 32 = 67, and a first body of 10 bytes puts the second at 77.
  std::uint32_t at = static_cast<std::uint32_t>(out.size() + 8 * shapes.size());
  std::vector<std::uint8_t> data;
  for (const FixtureShape& s : shapes) {
    auto body = bodyOf(s);
    putU16(out, s.code);
    putU16(out, static_cast<std::uint16_t>(body.size()));
    putU32(out, at + static_cast<std::uint32_t>(data.size()));
    data.insert(data.end(), body.begin(), body.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Records what a font draws.
class FontRecordingGeometry : public QeGiGeometry {
public:
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<std::array<QeGePoint3d, 3>> arcs;
  std::vector<std::pair<QeGePoint3d, double>> circles;

  QeGeMatrix3d getModelToWorldTransform() const override { return QeGeMatrix3d(); }
  QeGeMatrix3d getWorldToModelTransform() const override { return QeGeMatrix3d(); }
  // Transforms are dropped, so points are kept just as the font passes them in.
  void pushModelTransformMatrix(const QeGeMatrix3d&) override {}
  void pushModelTransformNormal(const QeGeVector3d&) override {}
  void popModelTransform() override {}
  void circle(const QeGePoint3d& c, double r, const QeGeVector3d&) override { circles.emplace_back(c, r); }
  void circle3p(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&) override {}
  void circularArc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double,
                   std::int32_t) override {}
  // An arc is kept as its three points; one given by centre and radius goes to circularArc above
  // and is not recorded.
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t) override {
    arcs.push_back({a, b, c});
  }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    polylines.emplace_back(p, p + n);
  }
  void polygon(std::int32_t, const QeGePoint3d*) override {}
  void mesh(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
            const QeGiVertexData*) override {}
  void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
             const QeGiFaceData*, const QeGiVertexData*) override {}
  void text(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, double, double, double,
            const QeString&) override {}
  void textStyled(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                  const QeGiTextStyle&) override {}
  void xline(const QeGePoint3d&, const QeGePoint3d&) override {}
  void ray(const QeGePoint3d&, const QeGePoint3d&) override {}
  void worldLine(const QeGePoint3d*) override {}
  bool draw(const QeGiDrawable*) override { return true; }
  void pushClipBoundary(QeGiClipBoundary*) override {}
  void popClipBoundary() override {}
};

// A draw object that records what a font draws onto it, for one kind of
// regeneration.
class FontRecordingDrawObject : public FontRecordingGeometry, public QeGiSubEntityTraits, public QeGiCommonDraw {
public:
  explicit FontRecordingDrawObject(QeGiRegenType regen) : m_regen(regen) {}
  // The object serves as its own geometry, so lines drawn through this pointer land in the lists
  // it inherits. The cast is needed because the accessor is const while drawing changes those
  // lists.
  QeGiGeometry* rawGeometry() const override { return const_cast<FontRecordingDrawObject*>(this); }
  QeGiSubEntityTraits& subEntityTraits() const override { return *const_cast<FontRecordingDrawObject*>(this); }
  QeGiContext* context() const override { return nullptr; }
  bool regenAbort() const override { return false; }
  QeGiRegenType regenType() const override { return m_regen; }

private:
  QeGiRegenType m_regen;
};
