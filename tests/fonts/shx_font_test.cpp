/*
 * Runs shape codes from fonts written in memory and compares advances, boxes and drawn primitives
 * with expected values. The usual path goes from a list of shapes through a make function and
 * loadShxFont to a drawing call with a recorder. Bad input shows in two ways: an unknown signature
 * gives a null font, while data that runs past the end throws eQeInvalidIndex, at loading or at
 * drawing. The last test writes a few glyphs to SVG files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../kernel/rx_test_support.h"
#include "fonts/QeFontTable.h"
#include "fonts/QeShxFont.h"
#include "kernel/QeError.h"
#include "shx_fixtures.h"

namespace {

class ShxFontTest : public ::testing::Test {
protected:
  void SetUp() override { qeShxFontInitClasses(); }
  void TearDown() override { qeShxFontUninitClasses(); }
  // Built before SetUp and destroyed after TearDown, so the classes are registered and
  // unregistered while it exists.
  RxRuntimeScope runtime;
};

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kM2 = 0xFE;  // -2
constexpr std::uint8_t kM3 = 0xFD;  // -3

// One row of the table: a shape, the flags to build it with, and the advance, box and numbers of
// primitives expected. When valid is false the other expected values are not compared.
struct ShapeCase {
  const char* what;
  std::uint16_t code;
  std::uint16_t flags;
  double advX, advY;
  double minX, minY, maxX, maxY;
  int polylines, arcs, circles;
  bool valid;
};

// One font holds the shapes of every case (numbered 100 up), the sub-shapes
// they call and the chains of nested sub-shapes.
QeFontPtr caseFont() {
  // In a vector byte the high half is the length and the low half the direction, so 0x40 goes 4 to
  // the right and 0x34 goes 3 up. Code 7 calls the shape numbered after it: 118 reaches the
  // drawing shape 202 in three calls and is valid, 119 needs five to reach 214 and is not, and 120
  // calls itself. The record of shape 0 gives 10 above and 2 below.
  std::vector<FixtureShape> shapes = {
      {0, "caseFont", {10, 2, 2}},
      {66, "B", {0x40}},
      {100, "dot", {1, 2}},
      {101, "penUp", {2, 0x80}},
      {102, "vectors", {0x30, 0x34}},
      {103, "code8", {8, 5, kM2}},
      {104, "code9", {9, 1, 1, 2, 0, 0, 0}},
      {105, "scale", {3, 2, 0x40, 4, 2, 0x40}},
      {106, "divisor0", {3, 0, 0x40, 4, 0, 0x40}},
      {107, "stack", {5, 0x40, 6, 0x34}},
      {108, "emptyPop", {6, 0x40}},
      {109, "circle", {10, 5, 0x00}},
      {110, "cw180", {10, 2, 0x84}},
      {111, "fractional", {11, 0, 0, 0, 3, 0x12}},
      {112, "bulge", {12, 4, 0, 127}},
      {113, "bulge0", {12, 4, 0, 0}},
      {114, "bulges", {13, 4, 0, 127, 4, 0, 0, 0, 0}},
      {115, "skip", {14, 0x40, 0x34}},
      {116, "skip9", {14, 9, 1, 1, 0, 0, 0x34}},
      {117, "sub", {7, 66, 0x34}},
      {118, "deep4", {7, 200}},
      {119, "deep5", {7, 210}},
      {120, "self", {7, 120}},
      {121, "verticalSub", {7, 230}},
      {122, "skipSkip", {14, 14, 0x40, 0x34}},
      {200, "", {7, 201}},
      {201, "", {7, 202}},
      {202, "", {0x40}},
      {210, "", {7, 211}},
      {211, "", {7, 212}},
      {212, "", {7, 213}},
      {213, "", {7, 214}},
      {214, "", {0x40}},
      {230, "", {14, 0x40, 0x34}},
  };
  return loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", shapes));
}

// With V the command after a code 14 runs, where it is otherwise skipped; P lets pen-up moves
// widen the box.
constexpr std::uint16_t V = QeTextProperties::kVertical;
constexpr std::uint16_t P = QeTextProperties::kIncludePenUps;
// The offset along each axis from the centre to a 45 degree point on a circle of radius 3, about
// 2.121. Shape 111 starts at 45 degrees and turns 90, so its centre is at (-r2, -r2), it ends at
// (-2 * r2, 0) and its top is at 3 - r2.
const double r2 = 3.0 / std::sqrt(2.0);

// Shape 105 divides the scale by 2, moves 4 / 2 = 2, multiplies by 2 and moves 4, which makes 6.
// Shape 107 saves the origin, draws to (4, 0), returns without drawing and goes up 3, hence two
// polylines, a box to (4, 3) and an advance of (0, 3). An arc starts at the current point, not at
// its centre: shape 109 has radius 5 and its centre at (-5, 0), so its box runs from -10 to 0 in
// x.
const ShapeCase kCases[] = {
    {"pen down, pen up: a dot only", 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {"pen-up move", 101, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {"pen-up move counted", 101, P, 8, 0, 0, 0, 8, 0, 0, 0, 0, true},
    {"vectors meet in one polyline", 102, 0, 3, 3, 0, 0, 3, 3, 1, 0, 0, true},
    {"code 8", 103, 0, 5, -2, 0, -2, 5, 0, 1, 0, 0, true},
    {"code 9 up to 0,0", 104, 0, 3, 1, 0, 0, 3, 1, 1, 0, 0, true},
    {"codes 3 and 4", 105, 0, 6, 0, 0, 0, 6, 0, 1, 0, 0, true},
    {"divisor 0 is ignored", 106, 0, 8, 0, 0, 0, 8, 0, 1, 0, 0, true},
    {"push and pop", 107, 0, 0, 3, 0, 0, 4, 3, 2, 0, 0, true},
    {"pop of an empty stack", 108, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, true},
    {"octant 0x00: full circle", 109, 0, 0, 0, -10, -5, 0, 5, 0, 0, 1, true},
    {"octant 0x84: clockwise to 180", 110, 0, -4, 0, -4, -2, 0, 0, 0, 1, 0, true},
    {"fractional arc", 111, 0, -2 * r2, 0, -2 * r2, 0, 0, 3 - r2, 0, 1, 0, true},
    {"bulge 127: half circle", 112, 0, 4, 0, 0, -2, 4, 0, 0, 1, 0, true},
    {"bulge 0: straight", 113, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, true},
    {"code 13 list", 114, 0, 8, 0, 0, -2, 8, 0, 1, 1, 0, true},
    {"code 14 skips in horizontal text", 115, 0, 0, 3, 0, 0, 0, 3, 1, 0, 0, true},
    {"code 14 runs in vertical text", 115, V, 4, 3, 0, 0, 4, 3, 1, 0, 0, true},
    {"code 14 skips the operands of 9", 116, 0, 0, 3, 0, 0, 0, 3, 1, 0, 0, true},
    {"code 14 skips a following 14 too", 122, 0, 0, 3, 0, 0, 0, 3, 1, 0, 0, true},
    {"sub-shape", 117, 0, 4, 3, 0, 0, 4, 3, 1, 0, 0, true},
    {"sub-shapes four deep", 118, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, true},
    {"sub-shapes five deep stop", 119, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {"a shape that calls itself stops", 120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
    {"vertical code 14 in a sub-shape skips", 121, V, 0, 3, 0, 0, 0, 3, 1, 0, 0, true},
};

TEST_F(ShxFontTest, ShapeCodesDrawIntoARecordingGeometry) {
  QeFontPtr font = caseFont();
  ASSERT_TRUE(font);
  auto* shx = dynamic_cast<QeShxFont*>(font.get());
  EXPECT_EQ(font->getAbove(), 10);
  EXPECT_EQ(font->getBelow(), 2);
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    QeTextProperties props;
    props.flags = c.flags;
    const QeShxGlyph* g = shx->buildGlyph(c.code, props, true, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->valid, c.valid);
    // An invalid glyph still comes back as a record, so validity is read from the flag and not
    // from a null pointer.
    if (!c.valid) continue;
    EXPECT_NEAR(g->advance.x, c.advX, 1e-9);
    EXPECT_NEAR(g->advance.y, c.advY, 1e-9);
    EXPECT_NEAR(g->extMin.x, c.minX, 1e-9);
    EXPECT_NEAR(g->extMin.y, c.minY, 1e-9);
    EXPECT_NEAR(g->extMax.x, c.maxX, 1e-9);
    EXPECT_NEAR(g->extMax.y, c.maxY, 1e-9);
    if (c.flags & P) continue;  // measuring runs record no geometry
    FontRecordingGeometry geom;
    QeGePoint2d advance;
    EXPECT_EQ(font->drawCharacter(c.code, advance, &geom, props), 0);
    EXPECT_EQ(static_cast<int>(geom.polylines.size()), c.polylines);
    EXPECT_EQ(static_cast<int>(geom.arcs.size()), c.arcs);
    EXPECT_EQ(static_cast<int>(geom.circles.size()), c.circles);
    for (auto& line : geom.polylines)
      for (auto& p : line) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

TEST_F(ShxFontTest, ArcsAndPolylinesLieWhereTheCodesPutThem) {
  QeFontPtr font = caseFont();
  QeTextProperties props;
  FontRecordingGeometry geom;
  QeGePoint2d advance;
  font->drawCharacter(112, advance, &geom, props);  // half circle below the chord
  ASSERT_EQ(geom.arcs.size(), 1u);
  // The middle point of the arc: the chord runs from (0, 0) to (4, 0), and a half circle on it has
  // radius 2, so its lowest point is (2, -2).
  EXPECT_NEAR(geom.arcs[0][1].x, 2, 1e-9);
  EXPECT_NEAR(geom.arcs[0][1].y, -2, 1e-9);
  font->drawCharacter(109, advance, &geom, props);
  ASSERT_EQ(geom.circles.size(), 1u);
  EXPECT_NEAR(geom.circles[0].first.x, -5, 1e-9);
  EXPECT_NEAR(geom.circles[0].second, 5, 1e-9);
  geom.polylines.clear();
  font->drawCharacter(107, advance, &geom, props);
  ASSERT_EQ(geom.polylines.size(), 2u);
  EXPECT_EQ(geom.polylines[1].back().y, 3);
}

TEST_F(ShxFontTest, MissingCharactersAndDecorations) {
  QeFontPtr font = caseFont();
  QeTextProperties props;
  // Starting from 7 shows that a missing character sets the advance to 0 and does not leave the
  // old value. This font has neither 'Z' nor "?", so the result is 29.
  QeGePoint2d advance(7, 7);
  EXPECT_EQ(font->drawCharacter('Z', advance, nullptr, props), 29);
  EXPECT_EQ(advance.x, 0);
  EXPECT_EQ(advance.y, 0);

  // "?" stands in for a missing character when the font has it.
  QeFontPtr withQuestion =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.0", {{0, "f", {21, 6, 0}}, {63, "?", {0x50}}}));
  EXPECT_EQ(withQuestion->kindFlags(), 4u);
  EXPECT_EQ(withQuestion->drawCharacter('Z', advance, nullptr, props), 0);
  EXPECT_EQ(advance.x, 5);

  // Tracking doubles the advance, 5 to 10, but the decoration lines keep to the untracked width:
  // the underline ends at 5 - 0.15 * 21 = 1.85. Polyline 0 is the glyph, 1 the underline at -4.2
  // and 2 the strike-through at 10.5.
  props.flags = QeTextProperties::kUnderline | QeTextProperties::kStrikeThrough;
  props.trackingFactor = 2.0;
  FontRecordingGeometry geom;
  withQuestion->drawCharacter('?', advance, &geom, props);
  EXPECT_EQ(advance.x, 10);
  ASSERT_EQ(geom.polylines.size(), 3u);
  EXPECT_NEAR(geom.polylines[1][0].y, -0.2 * 21, 1e-9);
  EXPECT_NEAR(geom.polylines[1][1].x, 5 - 0.15 * 21, 1e-9);
  EXPECT_NEAR(geom.polylines[2][0].y, 0.5 * 21, 1e-9);
}

// Onto a draw object a glyph draws as it does into any geometry; measured
// for the extents only its box (pen-up moves counted when asked) goes out,
// none for a glyph whose box ends at the origin, and the lines follow.
TEST_F(ShxFontTest, OutlinesForTheExtentsAreTheGlyphsBox) {
  using Line = std::vector<QeGePoint3d>;
  const double x0 = -1.5, lowLine = -2.0;  // 0.15 and 0.2 of above (10)
  struct Case {
    const char* what;
    QeGiRegenType regen;
    std::uint16_t code, flags;
    int result;
    double advance;
    std::vector<Line> lines;
  } cases[] = {
      {"drawn as ever", kQeGiStandardDisplay, 102, 0, 0, 3, {{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}}},
      {"its box", kQeGiForExtents, 102, 0, 0, 3, {{{0, 0, 0}, {3, 3, 0}}}},
      {"box and underline", kQeGiForExtents, 102, QeTextProperties::kUnderline, 0, 3,
       {{{0, 0, 0}, {3, 3, 0}}, {{x0, lowLine, 0}, {3 + x0, lowLine, 0}}}},
      {"a pen-up move has no box", kQeGiForExtents, 101, 0, 0, 8, {}},
      {"unless it counts", kQeGiForExtents, 101, P, 0, 8, {{{0, 0, 0}, {8, 0, 0}}}},
      {"a dot at the origin", kQeGiForExtents, 100, 0, 0, 0, {}},
      {"missing", kQeGiForExtents, 'Z', QeTextProperties::kUnderline, 29, 0, {}},
  };
  QeFontPtr font = caseFont();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontRecordingDrawObject draw(c.regen);
    QeTextProperties props;
    props.flags = c.flags;
    props.trackingFactor = 2.0;
    QeGePoint2d advance(7, 7);
    EXPECT_EQ(font->drawCharacterOutline(c.code, advance, &draw, props), c.result);
    EXPECT_NEAR(advance.x, 2 * c.advance, 1e-12);
    EXPECT_EQ(draw.polylines, c.lines);
  }
  // No geometry: the advance alone.
  QeGePoint2d advance;
  EXPECT_EQ(font->drawCharacterOutline(102, advance, nullptr, QeTextProperties()), 0);
  EXPECT_NEAR(advance.x, 3, 1e-12);
}

TEST_F(ShxFontTest, ScaleCarriesWithinATextUntilCodeZero) {
  QeFontPtr font =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{65, "A", {0x40}}, {66, "half", {0x40, 3, 2}}}));
  auto* shx = dynamic_cast<QeShxFont*>(font.get());
  QeTextProperties props;
  QeShxSequence seq;
  QeGePoint2d adv;
  // "half" divides the scale by 2 after its own move, and seq takes that scale on to the next
  // glyph, so "A" goes 2 and not 4. Code 0 puts the sequence back to full scale.
  shx->drawGlyph('B', adv, nullptr, props, &seq);
  shx->drawGlyph('A', adv, nullptr, props, &seq);
  EXPECT_NEAR(adv.x, 2, 1e-12);
  shx->drawGlyph(0, adv, nullptr, props, &seq);
  shx->drawGlyph('A', adv, nullptr, props, &seq);
  EXPECT_NEAR(adv.x, 4, 1e-12);
  // The full-size record of "A" was not spoiled by the half-size run.
  shx->drawGlyph('A', adv, nullptr, props, nullptr);
  EXPECT_NEAR(adv.x, 4, 1e-12);
}

TEST_F(ShxFontTest, SignatureKinds) {
  // The ending 1.1 counts even after unknown text: "Something 1.1" gives 8, and the known shapes
  // signature adds 0x100 to that. Text that matches nothing gives 0, and loadShxFont then returns
  // a null font instead of throwing.
  struct {
    const char* text;
    std::uint32_t kind;
  } cases[] = {{"AutoCAD-86 shapes 1.0", 4},   {"AutoCAD-86 shapes 1.1", 0x108}, {"AutoCAD-86 unifont 1.0", 2},
               {"AutoCAD-86 bigfont 1.0", 1},  {"Something 1.1", 8},             {"not a font", 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qeShxSignatureKind(signatureLine(c.text)), c.kind);
  }
  EXPECT_FALSE(loadShxFont(signatureLine("not a font")));
  EXPECT_FALSE(loadShxFont(Bytes(100, 'x')));  // no end of signature
}

TEST_F(ShxFontTest, DamagedFilesRaiseInvalidIndex) {
  Bytes file = makeShapeFile("AutoCAD-86 shapes 1.0", {{65, "A", {0x40, 0x40}}});
  // The signature line takes 24 bytes and the header after it 6, so a cut at 32 leaves 2 of the 4
  // bytes of the one index entry.
  Bytes shortIndex(file.begin(), file.begin() + 32);
  try {
    loadShxFont(shortIndex);
    ADD_FAILURE() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidIndex);
  }
  // A body cut short: drawing reads past the data.
  Bytes cut(file.begin(), file.end() - 2);
  QeFontPtr font = loadShxFont(cut);
  QeGePoint2d adv;
  try {
    font->drawCharacter('A', adv, nullptr, QeTextProperties());
    ADD_FAILURE() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidIndex);
  }
}

TEST_F(ShxFontTest, UnifontReadsTwoByteCodesAndSubShapes) {
  // A sub-shape number takes two bytes here, high byte first, so "A" calls 0x4E00, which moves 4,
  // and then goes 3 up. If one byte were read, the 0x00 after it would be taken as the end of the
  // shape.
  QeFontPtr font = loadShxFont(makeUnifont({{0, "uni", {30, 8, 2}},
                                            {0x4E00, "ideo", {0x40}},
                                            {0x41, "A", {7, 0x4E, 0x00, 0x34}}}));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->kindFlags(), 2u);
  EXPECT_EQ(font->getAbove(), 30);
  EXPECT_TRUE(font->hasVerticalForms());
  QeGePoint2d adv;
  EXPECT_EQ(font->drawCharacter(0x41, adv, nullptr, QeTextProperties()), 0);
  EXPECT_EQ(adv.x, 4);
  EXPECT_EQ(adv.y, 3);
  std::vector<std::uint16_t> codes;
  // The information record counts among the shapes, as shape 0 of a plain
  // file does.
  EXPECT_EQ(font->getAvailableChars(codes), 3);
  // The codes come back in ascending order, not in the order of the file, where 0x4E00 comes
  // before 0x41.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 0x41, 0x4E00}));
  EXPECT_TRUE(font->hasCharacter(0));
  // Names are matched without regard to case: the shape is stored as "ideo".
  EXPECT_EQ(dynamic_cast<QeShxFont*>(font.get())->shapeNumber(QeString(u"IDEO")), 0x4E00);

  // Without an information record first: above 1, below 0.
  QeFontPtr bare = loadShxFont(makeUnifont({{0x41, "A", {0x40}}}));
  EXPECT_EQ(bare->getAbove(), 1);
  EXPECT_EQ(bare->getBelow(), 0);
}

TEST_F(ShxFontTest, BigFontRangesInformationAndSubShapes) {
  Bytes file = makeBigFont({{0x81, 0x9F}}, {{0, "big", {8, 8, 0, 0, 0}},
                                            {0x8140, "", {0x40}},
                                            {0x8141, "", {7, 0, 0x81, 0x40, 2, kM3, 16, 16, 0x34}},
                                            {0x8142, "", {7, 'A'}}});
  QeFontPtr font = loadShxFont(file);
  ASSERT_TRUE(font);
  auto* big = dynamic_cast<QeShxBigFont*>(font.get());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->bigFontCode(), 3);
  for (auto [code, lead] : {std::pair{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(big->isLeadByte(static_cast<std::uint16_t>(code)), lead);
  }
  EXPECT_EQ(big->getAbove(), 8);
  EXPECT_EQ(big->getBelow(), 0);

  // The extended reference draws at double scale from the origin offset
  // and leaves the current point where it was.
  FontRecordingGeometry geom;
  QeGePoint2d adv;
  // In shape 0x8141 the 0 after code 7 announces the long form: shape 0x8140, origin (2, -3), then
  // width and height 16. Against the font's height of 8 that is a scale of 2, so the move of 4
  // runs from x = 2 to 10. The 0x34 that follows starts from the old point, which leaves an
  // advance of (0, 3).
  EXPECT_EQ(font->drawCharacter(0x8141, adv, &geom, QeTextProperties()), 0);
  ASSERT_GE(geom.polylines.size(), 1u);
  EXPECT_EQ(geom.polylines[0].front().x, 2);
  EXPECT_EQ(geom.polylines[0].front().y, -3);
  EXPECT_EQ(geom.polylines[0].back().x, 10);
  EXPECT_EQ(adv.x, 0);
  EXPECT_EQ(adv.y, 3);

  // A code the big font lacks comes from its main font, scaled by the aboves.
  EXPECT_NE(font->drawCharacter(0x8142, adv, nullptr, QeTextProperties()), 29);
  QeFontPtr main = loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x40}}}));
  QeFontPtr linkedBig = loadShxFont(file);
  dynamic_cast<QeShxFont*>(linkedBig.get())->setLinkedFont(dynamic_cast<QeShxFont*>(main.get()));
  EXPECT_EQ(linkedBig->drawCharacter(0x8142, adv, nullptr, QeTextProperties()), 0);
  // The main font has 10 above and the big font 8, so the move of 4 comes out as 3.2.
  EXPECT_NEAR(adv.x, 4 * 8.0 / 10.0, 1e-12);

  // Information bytes 0, 0, 2, 16, 0: height 8, width 16, modes 2.
  QeFontPtr extended = loadShxFont(makeBigFont({}, {{0, "x", {0, 0, 2, 16, 0}}}));
  auto* ext = dynamic_cast<QeShxBigFont*>(extended.get());
  EXPECT_EQ(ext->charHeight(), 8);
  EXPECT_EQ(ext->charWidth(), 16);
  EXPECT_TRUE(ext->hasVerticalForms());
  EXPECT_FALSE(ext->isLeadByte(0x81));
}

TEST_F(ShxFontTest, BigFontWhoseDataLiesPastTheEndFails) {
  Bytes file = signatureLine("AutoCAD-86 bigfont 1.0");
  putU16(file, 0);
  putU16(file, 5000);  // 5000 index entries in a file of a few bytes
  putU16(file, 0);
  // These 16 bytes have room for two index entries of 8, far short of the 40000 bytes that 5000
  // entries need.
  file.resize(file.size() + 16, 0);
  try {
    loadShxFont(file);
    ADD_FAILURE() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidIndex);
  }
}

// Writes a few glyphs as SVG for a look by eye (not checked).
TEST_F(ShxFontTest, WritesSvgsOfAFewGlyphs) {
  qefontCreateTable();
  QeFontPtr font = qefontTable()->defaultTextFont();
  QeFontPtr cases = caseFont();
  std::filesystem::create_directories("fonts_svg");
  // Returns whether the file was written. SVG counts y downwards and glyphs count it upwards,
  // hence the scale of -1 in the group; an arc is shown as straight lines through its three
  // points.
  auto write = [](QeFont* f, std::uint16_t code, const std::string& name) {
    FontRecordingGeometry g;
    QeGePoint2d adv;
    f->drawCharacter(code, adv, &g, QeTextProperties());
    std::ofstream out("fonts_svg/" + name + ".svg");
    out << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='-12 -30 40 40'><g transform='scale(1,-1)' "
           "fill='none' stroke='black' stroke-width='0.3'>\n";
    for (auto& line : g.polylines) {
      out << "<polyline points='";
      for (auto& p : line) out << p.x << ',' << p.y << ' ';
      out << "'/>\n";
    }
    for (auto& a : g.arcs)
      out << "<polyline stroke='blue' points='" << a[0].x << ',' << a[0].y << ' ' << a[1].x << ',' << a[1].y << ' '
          << a[2].x << ',' << a[2].y << "'/>\n";
    for (auto& c : g.circles)
      out << "<circle stroke='red' cx='" << c.first.x << "' cy='" << c.first.y << "' r='" << c.second << "'/>\n";
    out << "</g></svg>\n";
    return static_cast<bool>(out);
  };
  EXPECT_TRUE(write(font.get(), 'A', "builtin_A"));
  EXPECT_TRUE(write(font.get(), '8', "builtin_8"));
  EXPECT_TRUE(write(cases.get(), 112, "bulge"));
  EXPECT_TRUE(write(cases.get(), 109, "circle"));
  // This font came from the table, so the reference is given up before the table is released.
  font = nullptr;
  qefontReleaseTable();
}

}  // namespace
