// Layout of multiline text against sizes worked out by hand with a shape
// font of known metrics: every printable character is a box 0.8 wide and 1
// high with an advance of 1 (text height 1); the space advances 1 with no
// ink; "Z" is missing. The box font keeps Unicode codes (font flag 0x02);
// "cpbox" is the same font keyed by code-page bytes.

#include <gtest/gtest.h>

#include "database/text/QeMTextLayoutEngine.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFontWin.h"
#include "kernel/QeRxObject.h"

#include <cmath>
#include <string>

namespace
{
QeFontPtr makeBoxFont(std::uint32_t kind)
{
  {
    std::vector<std::uint8_t> data;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> index;
    for (std::uint16_t code = 32; code < 127; ++code)
    {
      if (code == 'Z')
        continue;
      index.emplace_back(code, static_cast<std::uint32_t>(data.size()));
      data.push_back('x');
      data.push_back(0);
      if (code == ' ')
        data.insert(data.end(), {2, 0xA0, 0});
      else // pen down, box 8 x 10, pen up, on to 10
        data.insert(data.end(), {1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 0});
    }
    QeSmartPtr<QeShxFont> shx = QeRxObjectImpl<QeShxFont, QeShxFont>::createObject();
    shx->initializeBuiltIn(data, index, 10.0, 2.0, 0, kind);
    return QeFontPtr(shx.get());
  }
}

QeFontPtr boxFont()
{
  static QeFontPtr font = makeBoxFont(kQeFontUnifont);
  return font;
}

// A big font whose file name gives code page 932: it holds only the
// hiragana "a" (0x82A0 there).
QeFontPtr bigBoxFont()
{
  static QeFontPtr font = [] {
    const std::vector<std::uint8_t> data = {'x', 0, 1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 0};
    QeSmartPtr<QeShxBigFont> shx = QeRxObjectImpl<QeShxBigFont, QeShxBigFont>::createObject();
    shx->initializeBuiltIn(data, {{0x82A0, 0}}, 10.0, 2.0, 0, kQeFontBig);
    shx->setFileName(QeString(u"bigfont.shx"));
    return QeFontPtr(shx.get());
  }();
  return font;
}

// Fonts named "box" are the box font; any other name has no font, and is
// measured one cell of the height per character.
QeMTextMeasure boxMeasure()
{
  return QeMTextMeasure(nullptr, [](const QeMTextStyleState& s) {
    static QeFontPtr codePageBox = makeBoxFont(0);
    QeMTextFontPair pair;
    if (s.fontFileName == QeString(u"box"))
      pair.font = boxFont();
    else if (s.fontFileName == QeString(u"cpbox"))
      pair.font = codePageBox;
    if (s.bigFontFileName == QeString(u"bigfont.shx"))
      pair.bigFont = bigBoxFont();
    return pair;
  });
}

QeMTextStyleState boxStyle(double height = 1.0)
{
  QeMTextStyleState s;
  s.fontFileName = QeString(u"box");
  s.textHeight = height;
  s.setFlag(QeMTextStyleState::kShapeFont, true);
  return s;
}

QeMTextRendererData block(const char16_t* contents, double width = 0.0, int attachment = 1)
{
  QeMTextRendererData b;
  b.contents = QeString(contents);
  b.textHeight = 1.0;
  b.referenceWidth = width;
  b.attachment = static_cast<std::uint8_t>(attachment);
  return b;
}

struct Laid
{
  QeMTextRendererData block;
  MTextFragmentArray fragments;
};

Laid lay(const QeMTextRendererData& input, const QeMTextLayoutOptions& options = QeMTextLayoutOptions(),
        const char16_t* font = u"box", const char16_t* bigFont = u"")
{
  Laid out{input, {}};
  QeMTextMeasure measure = boxMeasure();
  QeMTextStyleState style = boxStyle(out.block.textHeight);
  style.fontFileName = QeString(font);
  style.bigFontFileName = QeString(bigFont);
  layoutAny(measure, out.block, style, options, out.fragments);
  return out;
}

std::string joined(const MTextFragmentArray& fragments)
{
  std::string s;
  for (const MTextFragment& f : fragments)
  {
    s += f.tab ? std::string("\t") : f.text.toUtf8();
    if (f.lineBreak)
      s += "|";
  }
  return s;
}

constexpr double kEps = 1e-9;
} // namespace

TEST(MTextMeasureTest, BoxFontExtentsTrailingBlanksAndMissingCharacters)
{
  QeMTextMeasure measure = boxMeasure();
  const QeMTextMeasure::Extents e = measure.extents(boxStyle(2.0), u"AB ");
  EXPECT_NEAR(e.min.x, 0.0, kEps);
  EXPECT_NEAR(e.max.x, 3.6, kEps);
  EXPECT_NEAR(e.max.y, 2.0, kEps);
  EXPECT_NEAR(e.end.x, 6.0, kEps);
  EXPECT_TRUE(measure.isMissing(boxStyle(), u'Z'));
  EXPECT_FALSE(measure.isMissing(boxStyle(), u'A'));
  // Half a space or less needs no space; otherwise the fewest that reach.
  EXPECT_TRUE(fillWithSpaces(measure, boxStyle(), 0.5).isEmpty());
  EXPECT_EQ(fillWithSpaces(measure, boxStyle(), 2.4).length(), 2);
}

// A text needs flattening for older files only when it holds a tab or a
// paragraph code that sets something.
TEST(MTextMeasureTest, TabsAndParagraphCodesWithPropertiesNeedFlattening)
{
  const struct
  {
    const char16_t* contents;
    bool plain;
  } cases[] = {
      {u"plain\\Ptext", true},  {u"a\tb", false},     {u"\\pxi2;AB", false}, {u"\\pi1", false},
      {u"\\p;AB", true},        {u"\\p\\PAB", true}, {u"\\p{AB}", true},    {u"AB\\p", true},
      {u"\\p\\pl1;AB", false}, {u"", true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    const std::u16string text(c.contents);
    QeMTextIterator it(text.c_str(), static_cast<int>(text.size()), true);
    EXPECT_EQ(hasNoTabOrParagraphCode(it), c.plain);
  }
}

TEST(MTextLinesTest, SingleLineAndWrappedSizes)
{
  struct Case
  {
    const char16_t* contents;
    double width;
    double actualWidth, actualHeight;
    const char* lines;
  } cases[] = {
      // Trailing blanks and the right bearing are not part of the width.
      {u"AB CD", 0.0, 4.8, 1.0, "AB CD"},
      // Words wrap at the reference width; single spacing is 5/3 height.
      {u"AB CD EF", 3.0, 1.8, 1.0 + 2.0 * 5.0 / 3.0, "AB|CD|EF"},
      // A width of a tenth of the height or less never wraps.
      {u"AB CD EF", 0.1, 7.8, 1.0, "AB CD EF"},
      // A word wider than the column stays whole on its own line.
      {u"ABCDEFG HI", 3.0, 6.8, 1.0 + 5.0 / 3.0, "ABCDEFG|HI"},
      // A trailing line feed gives an empty last line; a paragraph break
      // does not.
      {u"AB\\P", 0.0, 1.8, 1.0, "AB"},
      {u"AB\\PCD", 0.0, 1.8, 1.0 + 5.0 / 3.0, "AB|CD"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    const Laid r = lay(block(c.contents, c.width));
    EXPECT_NEAR(r.block.actualWidth, c.actualWidth, 1e-6);
    EXPECT_NEAR(r.block.actualHeight, c.actualHeight, 1e-6);
    EXPECT_EQ(joined(r.fragments), c.lines);
    EXPECT_EQ(r.block.lastColumnCount, 1);
  }
}

TEST(MTextLinesTest, AttachmentPlacesTheBlockAroundTheLocation)
{
  // Two lines "AB" and "CDEF": 3.8 wide, 1 + 5/3 high.
  const double H = 1.0 + 5.0 / 3.0;
  struct Case
  {
    int attachment;
    double firstX, firstBaseline;
  } cases[] = {
      {1, 0.0, -1.0},
      {5, -1.8 / 2.0, H / 2.0 - 1.0},
      {9, -1.8, H - 1.0},
      {3, -1.8, -1.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.attachment);
    QeMTextRendererData b = block(u"AB\\PCDEF", 0.0, c.attachment);
    b.location = QeGePoint3d(10.0, 20.0, 0.0);
    const Laid r = lay(b);
    ASSERT_EQ(r.fragments.size(), 2u);
    EXPECT_NEAR(r.fragments[0].location.x, 10.0 + c.firstX, 1e-9);
    EXPECT_NEAR(r.fragments[0].location.y, 20.0 + c.firstBaseline, 1e-9);
    EXPECT_NEAR(r.fragments[1].location.y, 20.0 + c.firstBaseline - 5.0 / 3.0, 1e-9);
  }
}

TEST(MTextLinesTest, DirectionAndNormalCarryTheFragmentsIntoTheWorld)
{
  QeMTextRendererData b = block(u"AB");
  b.location = QeGePoint3d(1.0, 2.0, 3.0);
  b.direction = QeGeVector3d(0.0, 1.0, 0.0);
  const Laid r = lay(b);
  ASSERT_EQ(r.fragments.size(), 1u);
  // The baseline is one height below the top, which turns to +x.
  EXPECT_NEAR(r.fragments[0].location.x, 2.0, 1e-9);
  EXPECT_NEAR(r.fragments[0].location.y, 2.0, 1e-9);
  EXPECT_NEAR(r.fragments[0].location.z, 3.0, 1e-9);
}

TEST(MTextLinesTest, TabsStopAtMultiplesOfTheInterval)
{
  ParagraphProps p;
  p.defaultTabInterval = 4.0;
  EXPECT_NEAR(nextTabStop(p, 1.0), 4.0, kEps);
  EXPECT_NEAR(nextTabStop(p, 4.0), 8.0, kEps);
  p.tabStops.append(10.0);
  p.tabStops.append(20.0);
  EXPECT_NEAR(nextTabStop(p, 10.0), 20.0, kEps);

  // The default interval is four heights: "B" starts at 4.
  const Laid r = lay(block(u"A\tB"));
  ASSERT_EQ(r.fragments.size(), 3u);
  EXPECT_TRUE(r.fragments[1].tab);
  EXPECT_NEAR(r.fragments[2].location.x, 4.0, 1e-9);
  EXPECT_NEAR(r.block.actualWidth, 4.8, 1e-9);
}

TEST(MTextLinesTest, AHangingIndentStopsTheFirstTabOfTheLineAtTheLeftIndent)
{
  // A bullet on the hanging first line, its text at the left indent: the
  // first tab stops at 3 (not the interval's 4) also after the bullet, a
  // later tab at the next stop; the copied indents hold in the next
  // paragraph too.
  const Laid r = lay(block(u"\\pi-3,l3;A\tB\tC\\PD\tE"));
  ASSERT_EQ(r.fragments.size(), 8u);
  EXPECT_EQ(joined(r.fragments), "A\tB\tC|D\tE");
  EXPECT_NEAR(r.fragments[2].location.x, 3.0, 1e-9);
  EXPECT_NEAR(r.fragments[4].location.x, 8.0, 1e-9);
  EXPECT_NEAR(r.fragments[5].location.x, 0.0, 1e-9);
  EXPECT_NEAR(r.fragments[7].location.x, 3.0, 1e-9);
}

TEST(MTextLinesTest, StackedFractionHalvesAndBar)
{
  const Laid r = lay(block(u"A\\S1/2;"));
  // "A", the upper and the lower half.
  ASSERT_EQ(r.fragments.size(), 3u);
  const MTextFragment& upper = r.fragments[1];
  const MTextFragment& lower = r.fragments[2];
  EXPECT_EQ(upper.text.toUtf8(), "1");
  EXPECT_EQ(lower.text.toUtf8(), "2");
  EXPECT_TRUE(upper.underlinePresent);
  EXPECT_GT(upper.location.y, lower.location.y);
  // The bar lies between the halves.
  EXPECT_GT(upper.location.y, upper.underlineFrom.y);
  EXPECT_LT(lower.location.y, upper.underlineFrom.y);
}

// Obliqued stacks of the box font (boxes 0.8 wide leaning by tan a per unit
// of height, advance 1): what follows the stack starts one stack advance
// after it. Leaning left, each half's ink starts half a unit before its
// origin; a fraction then advances by the wider half, the lean and that
// start; a diagonal stack by its lower half and its upper ink and gap.
TEST(MTextLinesTest, ObliquedStacksAdvanceByTheirLean)
{
  struct Case
  {
    const char16_t* contents;
    double tangent;
    double advance;
  } cases[] = {
    {u"A\\S1/2;B", 0.0, 1.0},
    {u"A\\S1/2;B", -0.5, 2.0},
    {u"A\\S1/2;B", 0.5, 1.3},
    {u"A\\S1#2;B", -0.5, 2.0 + 1.3 + 1.0 / 3.0},
    {u"A\\S1#2;B", 0.5, 1.3 + 1.3 + 1.0 / 3.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8() + " " + std::to_string(c.tangent));
    Laid laid{block(c.contents), {}};
    QeMTextMeasure measure = boxMeasure();
    QeMTextStyleState style = boxStyle(1.0);
    style.obliquingAngle = std::atan(c.tangent);
    layoutAny(measure, laid.block, style, QeMTextLayoutOptions(), laid.fragments);
    ASSERT_EQ(laid.fragments.size(), 4u);
    const MTextFragment& a = laid.fragments.front();
    const MTextFragment& b = laid.fragments.back();
    ASSERT_EQ(b.text.toUtf8(), "B");
    // "A" advances by its pen, or by its ink leaning right past it.
    const double first = std::max(1.0, 0.8 + c.tangent);
    EXPECT_NEAR(b.location.x - a.location.x - first, c.advance, 1e-9);
  }
}

// A shape font's box ends where its ink does, unless the text ends with an
// ideographic space: then it takes in that space's cell. (A name without a
// font measures one inked cell per character, blanks uninked.)
TEST(MTextLinesTest, AShapeFontBoxTakesInAnEndingIdeographicSpace)
{
  struct Case
  {
    const char16_t* contents;
    double width;
  } cases[] = {{u"AB", 2.0}, {u"AB\u3000", 3.0}, {u"A\u3000B", 3.0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    const Laid laid = lay(block(c.contents), QeMTextLayoutOptions(), u"nofont");
    EXPECT_NEAR(laid.block.actualWidth, c.width, 1e-9);
  }
}

TEST(MTextLinesTest, EscapedBackslashIsNotANoBreakSpace)
{
  // "\\~" is a backslash and a tilde; "\~" alone is a no-break space.
  for (bool columns : {false, true})
  {
    SCOPED_TRACE(columns);
    QeMTextLayoutOptions options;
    if (columns)
    {
      options.columns.type = 1;
      options.columns.count = 2;
      options.columns.width = 50.0;
    }
    const Laid r = lay(block(u"A\\\\~B\\~C"), options);
    EXPECT_EQ(joined(r.fragments), QeString(u"A\\~B\u00A0C").toUtf8());
  }
}

// Only a font of Unicode codes hands what it lacks to "Arial"; the big font
// is asked in the code page of its file name.
TEST(MTextLinesTest, MissingCharactersGoToATrueTypeFace)
{
  const Laid r = lay(block(u"AZB"));
  ASSERT_EQ(r.fragments.size(), 3u);
  EXPECT_EQ(r.fragments[0].text.toUtf8(), "A");
  EXPECT_EQ(r.fragments[1].text.toUtf8(), "Z");
  EXPECT_EQ(r.fragments[1].style.typeface.toUtf8(), "Arial");
  EXPECT_TRUE(r.fragments[1].style.fontFileName.isEmpty());
  EXPECT_EQ(r.fragments[2].style.fontFileName.toUtf8(), "box");
  EXPECT_NEAR(r.fragments[2].location.x, 2.0, 1e-9);

  struct Case
  {
    const char16_t* contents;
    const char16_t* font;
    const char16_t* bigFont;
    const char* runs; // fragments, Arial ones in brackets
  } cases[] = {
    {u"AZB", u"cpbox", u"", "AZB"},
    {u"A\u3042Z", u"box", u"bigfont.shx", "A\u3042|[Z]"},
    {u"A\u3044", u"box", u"bigfont.shx", "A|[\u3044]"},
    {u"A\u3042", u"box", u"", "A|[\u3042]"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.runs);
    const Laid laid = lay(block(c.contents), QeMTextLayoutOptions(), c.font, c.bigFont);
    std::string runs;
    for (const MTextFragment& f : laid.fragments)
    {
      if (!runs.empty())
        runs += "|";
      const bool arial = f.style.typeface == QeString(u"Arial");
      runs += (arial ? "[" : "") + f.text.toUtf8() + (arial ? "]" : "");
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// A face of a right-to-left character set that shapes its text lays Latin
// out as wide as the same face without that character set: its fragments
// are measured by the glyphs they draw, lines wrapping at the same words.
TEST(MTextLinesTest, ShapedFaceMeasuresTheGlyphsItDraws)
{
  QeMTextMeasure measure(nullptr, [](const QeMTextStyleState& s) {
    QeSmartPtr<QeTrueTypeFontWin> font = QeRxObjectImpl<QeTrueTypeFontWin, QeTrueTypeFontWin>::createObject();
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString(u"Arial");
    descriptor.flags = (s.fontFileName == QeString(u"arabic") ? 178u : 0u) << 8;
    QeMTextFontPair pair;
    if (font->initFromDescriptor(QeString(), descriptor) == 0)
      pair.font = QeFontPtr(font.get());
    return pair;
  });
  struct Case
  {
    const char16_t* contents;
    double width;
  } cases[] = {{u"Hello world\\PMy Text", 0.0}, {u"Hello world again and again", 6.0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    Laid laid[2];
    const char16_t* names[] = {u"latin", u"arabic"};
    for (int i = 0; i < 2; ++i)
    {
      laid[i].block = block(c.contents, c.width);
      QeMTextStyleState style = boxStyle(1.0);
      style.fontFileName = QeString(names[i]);
      style.setFlag(QeMTextStyleState::kShapeFont, false);
      layoutAny(measure, laid[i].block, style, QeMTextLayoutOptions(), laid[i].fragments);
    }
    ASSERT_FALSE(laid[0].fragments.empty());
    ASSERT_TRUE(measure.extents(laid[0].fragments[0].style, u"H").ink) << "no face stands in for Arial";
    EXPECT_EQ(joined(laid[1].fragments), joined(laid[0].fragments));
    EXPECT_NEAR(laid[1].block.actualWidth, laid[0].block.actualWidth, 1e-9);
    ASSERT_EQ(laid[1].fragments.size(), laid[0].fragments.size());
    for (std::size_t i = 0; i < laid[0].fragments.size(); ++i)
      EXPECT_TRUE(laid[1].fragments[i].location.isEqualTo(laid[0].fragments[i].location)) << i;
  }
}

// A TrueType text is placed back by the left bearing of its first glyph;
// obliqued, it is measured upright and starts at its origin instead.
namespace
{
// Every style measured with the face that stands in for Arial.
QeMTextMeasure arialMeasure()
{
  return QeMTextMeasure(nullptr, [](const QeMTextStyleState&) {
    QeSmartPtr<QeTrueTypeFontWin> font = QeRxObjectImpl<QeTrueTypeFontWin, QeTrueTypeFontWin>::createObject();
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString(u"Arial");
    QeMTextFontPair pair;
    if (font->initFromDescriptor(QeString(), descriptor) == 0)
      pair.font = QeFontPtr(font.get());
    return pair;
  });
}

QeMTextStyleState arialStyle(double obliquing)
{
  QeMTextStyleState style = boxStyle(1.0);
  style.fontFileName = QeString(u"arial");
  style.setFlag(QeMTextStyleState::kShapeFont, false);
  style.obliquingAngle = obliquing;
  return style;
}
} // namespace

TEST(MTextLinesTest, ObliquedTrueTypeTextStartsAtItsOrigin)
{
  QeMTextMeasure measure = arialMeasure();
  double start[2] = {0.0, 0.0};
  const double angles[] = {0.0, 0.3};
  for (int i = 0; i < 2; ++i)
  {
    Laid laid{block(u"Hello"), {}};
    layoutAny(measure, laid.block, arialStyle(angles[i]), QeMTextLayoutOptions(), laid.fragments);
    ASSERT_EQ(laid.fragments.size(), 1u);
    if (!measure.extents(laid.fragments[0].style, u"H").ink)
      GTEST_SKIP() << "no face stands in for Arial";
    start[i] = laid.fragments[0].location.x;
  }
  EXPECT_LT(start[0], -1e-3);
  EXPECT_NEAR(start[1], 0.0, kEps);
}

// An obliqued TrueType fraction, its halves measured upright, advances by
// the wider half's ink and the lean over the text height.
TEST(MTextLinesTest, AnObliquedTrueTypeFractionAdvancesByItsInkAndLean)
{
  QeMTextMeasure measure = arialMeasure();
  const QeMTextStyleState style = arialStyle(std::atan(0.5));
  if (!measure.extents(style, u"1").ink)
    GTEST_SKIP() << "no face stands in for Arial";
  Laid laid{block(u"\\S11/2;B"), {}};
  layoutAny(measure, laid.block, style, QeMTextLayoutOptions(), laid.fragments);
  ASSERT_EQ(laid.fragments.size(), 3u);
  auto ink = [&](std::u16string_view text) {
    const QeMTextMeasure::Extents e = measure.extents(style, text, true);
    return e.max.x - e.min.x;
  };
  const double advance = std::max(ink(u"11"), ink(u"2")) + 0.5;
  // The stack begins at the origin (a fraction carries no bearing).
  EXPECT_NEAR(laid.fragments[2].location.x, advance, 1e-9);
}

TEST(MTextLinesTest, DecorationsEndAtTheVisibleText)
{
  const Laid r = lay(block(u"\\LAB  "));
  ASSERT_EQ(r.fragments.size(), 1u);
  const MTextFragment& f = r.fragments[0];
  EXPECT_TRUE(f.underlinePresent);
  EXPECT_TRUE(f.underlined);
  EXPECT_FALSE(f.style.flag(QeMTextStyleState::kUnderlined));
  EXPECT_NEAR(f.underlineFrom.x, 0.0, 1e-9);
  // A shape font's underline runs to the advance of the trimmed text.
  EXPECT_NEAR(f.underlineTo.x, 2.0, 1e-9);

  // Blanks of another format end the line: they lose the underline, and
  // the underlined text before them is trimmed to its ink.
  const Laid split = lay(block(u"\\LAB  {\\C1;  }"));
  ASSERT_GE(split.fragments.size(), 2u);
  const MTextFragment& text = split.fragments[0];
  EXPECT_EQ(text.text, QeString(u"AB"));
  EXPECT_TRUE(text.underlinePresent);
  EXPECT_NEAR(text.underlineTo.x, 2.0, 1e-9);
  for (size_t i = 1; i < split.fragments.size(); ++i)
    EXPECT_FALSE(split.fragments[i].underlinePresent) << i;
}

TEST(MTextLinesTest, ParagraphAlignmentInTheReferenceWidth)
{
  // Centred in a box 10 wide: "AB" (1.8 visible) starts at 5 - 0.9.
  const Laid c = lay(block(u"\\pxqc;AB", 10.0));
  ASSERT_EQ(c.fragments.size(), 1u);
  EXPECT_NEAR(c.fragments[0].location.x, 4.1, 1e-9);
  const Laid r = lay(block(u"\\pxqr;AB", 10.0));
  EXPECT_NEAR(r.fragments[0].location.x, 8.2, 1e-9);
  // Distributed: the 0.2 of spare room shared by the two gaps.
  const Laid d = lay(block(u"\\pxqd;ABC", 3.0));
  ASSERT_EQ(d.fragments.size(), 3u);
  EXPECT_NEAR(d.fragments[2].location.x, 2.0 + 2.0 * 0.1, 1e-9);
}

TEST(MTextLinesTest, ColumnSizes)
{
  struct Case
  {
    int type, count;
    bool autoHeight;
    double width, gutter, definedHeight;
    std::vector<double> heights;
    const char16_t* contents;
    double actualWidth, actualHeight;
    int lastColumn;
    std::int16_t spacingStyle = 1;
  } cases[] = {
      // Static columns take their whole width however short the text.
      {1, 3, false, 10.0, 2.0, 0.0, {}, u"AB", 34.0, 1.0, 2},
      // Defined height 3: two lines (1 + 5/3) fit, the third goes over.
      {1, 2, false, 4.0, 1.0, 3.0, {}, u"AB\\PCD\\PEF", 9.0, 3.0, 1},
      // Dynamic with auto height keeps adding columns.
      {2, 1, true, 4.0, 1.0, 1.5, {}, u"AB\\PCD\\PEF", 14.0, 1.5, 2},
      // Dynamic without auto height or heights stays in one column.
      {2, 1, false, 4.0, 1.0, 1.5, {}, u"AB\\PCD\\PEF", 1.8, 1.0 + 2.0 * 5.0 / 3.0, 0},
      // Spaced exactly, one column is as high as a text without columns:
      // its lines and a third of the height below the last.
      {2, 1, false, 4.0, 1.0, 1.5, {}, u"AB\\PCD", 1.8, 1.0 + 5.0 / 3.0 + 1.0 / 3.0, 0, 2},
      // Dynamic with heights: the first column holds one line.
      {2, 2, false, 4.0, 1.0, 0.0, {1.5, 10.0}, u"AB\\PCD\\PEF", 9.0, 10.0, 1},
      // A column break starts the next column with room left.
      {1, 2, false, 4.0, 1.0, 10.0, {}, u"AB\\NCD", 9.0, 10.0, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8() + " type " + std::to_string(c.type));
    QeMTextLayoutOptions options;
    options.columns.type = c.type;
    options.columns.count = c.count;
    options.columns.autoHeight = c.autoHeight;
    options.columns.width = c.width;
    options.columns.gutter = c.gutter;
    options.columns.heights = c.heights;
    QeMTextRendererData b = block(c.contents, c.width);
    b.definedHeight = c.definedHeight;
    b.lineSpacingStyle = c.spacingStyle;
    const Laid r = lay(b, options);
    EXPECT_NEAR(r.block.actualWidth, c.actualWidth, 1e-6);
    EXPECT_NEAR(r.block.actualHeight, c.actualHeight, 1e-6);
    EXPECT_EQ(r.block.lastColumnCount, c.lastColumn);
  }
  // A paragraph spaced exactly: one column of columns is as high as the
  // text without columns.
  for (const char16_t* contents : {u"\\pxse2;AB\\PCD", u"\\pxse1.5;AB\\PCD\\PEF"})
  {
    SCOPED_TRACE(QeString(contents).toUtf8());
    QeMTextRendererData b = block(contents, 4.0);
    const Laid plain = lay(b, QeMTextLayoutOptions());
    QeMTextLayoutOptions options;
    options.columns.type = 2;
    options.columns.count = 1;
    options.columns.width = 4.0;
    options.columns.gutter = 1.0;
    const Laid columned = lay(b, options);
    EXPECT_NEAR(columned.block.actualHeight, plain.block.actualHeight, 1e-9);
    EXPECT_NE(plain.block.actualHeight, 0.0);
  }
}

// The text of each column, kept for older releases that show columns as
// separate texts: together they are the contents, and a column that begins
// inside a paragraph repeats that paragraph's code, so that its lines keep
// their indents and alignment standing alone.
TEST(MTextLinesTest, ColumnTextsJoinUpAndRepeatTheParagraphCode)
{
  QeMTextLayoutOptions options;
  options.columns.type = 1;
  options.columns.count = 3;
  options.columns.width = 2.5;
  options.columns.gutter = 1.0;
  std::vector<QeString> texts;
  options.columnTexts = &texts;
  const std::u16string contents = u"\\pxi1,qc;AB CD\\PEF";
  QeMTextRendererData b = block(contents.c_str(), 2.5);
  b.definedHeight = 1.0;
  lay(b, options);
  ASSERT_EQ(texts.size(), 3u);
  const std::string code = "\\pxi1,qc;";
  EXPECT_EQ(texts[0].toUtf8().rfind(code, 0), 0u) << texts[0].toUtf8();
  // The second column begins inside the first paragraph, the third with
  // the second paragraph (which has no code of its own).
  EXPECT_EQ(texts[1].toUtf8().rfind(code, 0), 0u) << texts[1].toUtf8();
  EXPECT_EQ(texts[2].toUtf8(), "EF");
  std::string joined = texts[0].toUtf8() + texts[1].toUtf8().substr(code.size()) + texts[2].toUtf8();
  EXPECT_EQ(joined, QeString(contents.c_str()).toUtf8());
}

TEST(MTextLinesTest, ColumnsStartAtTheirOrigins)
{
  QeMTextLayoutOptions options;
  options.columns.type = 1;
  options.columns.count = 2;
  options.columns.width = 4.0;
  options.columns.gutter = 1.0;
  QeMTextRendererData b = block(u"AB\\PCD\\PEF", 4.0);
  b.definedHeight = 3.0;
  const Laid r = lay(b, options);
  ASSERT_EQ(r.fragments.size(), 3u);
  EXPECT_NEAR(r.fragments[2].location.x, 5.0, 1e-9);
  EXPECT_NEAR(r.fragments[2].location.y, -1.0, 1e-9);

  // A paragraph that opens a column keeps its space before at the top of
  // that column: "CD" (after 1 + a space of 1 it does not fit in 3) sits
  // one below where a line opening the column would.
  const Laid spaced = lay([] {
    QeMTextRendererData s = block(u"AB\\P\\pxb1;CD", 4.0);
    s.definedHeight = 3.0;
    return s;
  }(), options);
  ASSERT_EQ(spaced.fragments.size(), 2u);
  EXPECT_NEAR(spaced.fragments[1].location.x, 5.0, 1e-9);
  EXPECT_NEAR(spaced.fragments[1].location.y, -2.0, 1e-9);
}

namespace
{
// Boxes 0.8 wide and 1 high, 1 apart. With vertical forms, in vertical
// text every box hangs below the pen, centred on it (or, `offset`, from 0.2
// right of it); then the pen, up, goes 1 across (0.2 past the ink) and on
// to 1.2 below where it began; without them the boxes are only drawn in a
// row.
QeFontPtr makeBoxFont(bool verticalForms, bool offset = false)
{
  std::vector<std::uint8_t> data;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> index;
  for (std::uint16_t code = 32; code < 127; ++code)
  {
    index.emplace_back(code, static_cast<std::uint32_t>(data.size()));
    data.push_back('x');
    data.push_back(0);
    if (code == ' ' && verticalForms) // across 10; down 12 when vertical
      data.insert(data.end(), {2, 0xA0, 14, 8, 0xF6, 0xF4, 0});
    else if (code == ' ')
      data.insert(data.end(), {2, 0xA0, 0});
    else if (verticalForms && offset)
      data.insert(data.end(), {2, 14, 8, 0x02, 0xF6, 1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 14, 8, 0xF4, 0xFE, 0});
    else if (verticalForms) // pen up (vertical: to the box's corner), box, on to the next cell
      data.insert(data.end(), {2, 14, 8, 0xFC, 0xF6, 1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 14, 8, 0xFA, 0xFE, 0});
    else
      data.insert(data.end(), {1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 0});
  }
  QeSmartPtr<QeShxFont> shx = QeRxObjectImpl<QeShxFont, QeShxFont>::createObject();
  shx->initializeBuiltIn(data, index, 10.0, 2.0, verticalForms ? 2 : 0, 0);
  return QeFontPtr(shx.get());
}

QeFontPtr verticalBoxFont()
{
  static QeFontPtr font = makeBoxFont(true);
  return font;
}

QeFontPtr plainBoxFont()
{
  static QeFontPtr font = makeBoxFont(false);
  return font;
}

QeFontPtr offsetBoxFont()
{
  static QeFontPtr font = makeBoxFont(true, true);
  return font;
}

Laid layVertical(QeMTextRendererData b, const char16_t* fontName = u"vbox")
{
  b.verticalLayout = 1;
  Laid out{b, {}};
  QeMTextMeasure measure(nullptr, [](const QeMTextStyleState& s) {
    QeMTextFontPair pair;
    if (s.fontFileName == QeString(u"vbox"))
      pair.font = verticalBoxFont();
    if (s.fontFileName == QeString(u"pbox"))
      pair.font = plainBoxFont();
    if (s.fontFileName == QeString(u"obox"))
      pair.font = offsetBoxFont();
    return pair;
  });
  QeMTextStyleState style = boxStyle(b.textHeight);
  style.fontFileName = QeString(fontName);
  layoutAny(measure, out.block, style, QeMTextLayoutOptions(), out.fragments);
  return out;
}
} // namespace

// Counted pen-up moves widen a character's box to where the pen went, and
// give a blank, which has no ink, a box of its own.
TEST(MTextMeasureTest, PenUpMovesOfAShapeFontCountWhenAsked)
{
  QeMTextMeasure measure(nullptr, [](const QeMTextStyleState&) {
    QeMTextFontPair pair;
    pair.font = verticalBoxFont();
    return pair;
  });
  QeMTextStyleState style = boxStyle(1.0);
  style.fontFileName = QeString(u"vbox");
  style.setFlag(QeMTextStyleState::kVertical, true);
  struct Case
  {
    const char16_t* text;
    bool penUps, ink;
    double minX, maxX, minY;
  } cases[] = {{u"A", false, true, -0.4, 0.4, -1.0}, {u"A", true, true, -0.4, 0.6, -1.2},
               {u" ", false, false, 0.0, 0.0, 0.0},  {u" ", true, true, 0.0, 1.0, -1.2}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << QeString(c.text).toUtf8() << (c.penUps ? " pen-ups" : ""));
    const QeMTextMeasure::Extents e = measure.extents(style, c.text, false, c.penUps);
    EXPECT_EQ(e.ink, c.ink);
    EXPECT_NEAR(e.min.x, c.minX, 1e-9);
    EXPECT_NEAR(e.max.x, c.maxX, 1e-9);
    EXPECT_NEAR(e.min.y, c.minY, 1e-9);
    EXPECT_NEAR(e.end.y, -1.2, 1e-9);
  }
}

// Across, a fragment is as high as the cells its pen went through, pen-up
// moves included. In this font "-" is a dash 0.4 above the baseline that the
// pen reaches and leaves with the pen up along the baseline; "_" is a box
// whose pen first dips 0.3 below the baseline with the pen up.
TEST(MTextLinesTest, AcrossAShapeFontsPenUpMovesGiveTheFragmentsHeight)
{
  static QeFontPtr font = [] {
    std::vector<std::uint8_t> data;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> index;
    auto glyph = [&](std::uint16_t code, std::initializer_list<std::uint8_t> bytes) {
      index.emplace_back(code, static_cast<std::uint32_t>(data.size()));
      data.insert(data.end(), {'x', 0});
      data.insert(data.end(), bytes);
    };
    glyph(' ', {2, 0xA0, 0});
    glyph('A', {1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 0});
    glyph('-', {2, 8, 0, 4, 1, 0x80, 2, 8, 2, 0xFC, 0});
    glyph('_', {2, 8, 0, 0xFD, 8, 0, 3, 1, 0x80, 0xA4, 0x88, 0xAC, 2, 0xA0, 0});
    QeSmartPtr<QeShxFont> shx = QeRxObjectImpl<QeShxFont, QeShxFont>::createObject();
    shx->initializeBuiltIn(data, index, 10.0, 2.0, 0, kQeFontUnifont);
    return QeFontPtr(shx.get());
  }();
  auto layDash = [](const char16_t* contents) {
    Laid out{block(contents), {}};
    QeMTextMeasure measure(nullptr, [](const QeMTextStyleState&) {
      QeMTextFontPair pair;
      pair.font = font;
      return pair;
    });
    layoutAny(measure, out.block, boxStyle(1.0), QeMTextLayoutOptions(), out.fragments);
    return out;
  };
  // Halves of dashes: 0.4 high each, so the lower baseline sits the gap of
  // a third and its own 0.4 below the upper one.
  const Laid stack = layDash(u"\\S-/-;");
  ASSERT_EQ(stack.fragments.size(), 2u);
  EXPECT_NEAR(stack.fragments[0].location.y - stack.fragments[1].location.y, 1.0 / 3.0 + 0.4, kEps);
  // The dip takes the line, and the text, 0.3 below the baseline.
  const Laid dip = layDash(u"A_");
  const Laid plain = layDash(u"AA");
  EXPECT_NEAR(dip.block.lastLineDescent - plain.block.lastLineDescent, 0.3, kEps);
  EXPECT_NEAR(dip.block.actualHeight - plain.block.actualHeight, 0.3, kEps);
}

TEST(MTextLinesTest, VerticalTextRunsDownByTheFontsVerticalAdvances)
{
  // "AB" and "C": the pen runs 2.4 and 1.2 down, the lines end at their last
  // ink, 2.2 and 1.0 down; each is a column 0.8 wide.
  struct Case
  {
    int spacingStyle, attachment;
    double width, height, secondX, firstX;
  } cases[] = {
      // Exactly: a line advance of twice the height.
      {2, 1, 2.0 + 0.8, 2.2, 2.4, 0.4},
      // At least: 0.8 / 2 + 1 / 3 + 2 / 3.
      {1, 1, 1.4 + 0.8, 2.2, 1.8, 0.4},
      // Top right: the block ends at the location.
      {2, 3, 2.8, 2.2, 2.4 - 2.8, 0.4 - 2.8},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.spacingStyle) + " " + std::to_string(c.attachment));
    QeMTextRendererData b = block(u"AB\\PC", 0.0, c.attachment);
    b.lineSpacingStyle = static_cast<std::int16_t>(c.spacingStyle);
    const Laid r = layVertical(b);
    EXPECT_NEAR(r.block.actualWidth, c.width, 1e-9);
    EXPECT_NEAR(r.block.actualHeight, c.height, 1e-9);
    ASSERT_EQ(r.fragments.size(), 2u);
    EXPECT_EQ(joined(r.fragments), "AB|C");
    // Each run stands at its line's left edge less the ink's offset, from
    // the top down.
    EXPECT_NEAR(r.fragments[0].location.x, c.firstX, 1e-9);
    EXPECT_NEAR(r.fragments[1].location.x, c.secondX, 1e-9);
    EXPECT_NEAR(r.fragments[0].location.y, 0.0, 1e-9);
    EXPECT_TRUE(r.fragments[0].style.flag(QeMTextStyleState::kVertical));
  }
  // Middle rows centre each line on the location by its own length.
  QeMTextRendererData middle = block(u"AB\\PC", 0.0, 4);
  const Laid m = layVertical(middle);
  ASSERT_EQ(m.fragments.size(), 2u);
  EXPECT_NEAR(m.fragments[0].location.y, 1.1, 1e-9);
  EXPECT_NEAR(m.fragments[1].location.y, 0.5, 1e-9);
  // Wrapped by where the ink of the next fragment would end: "C" below
  // "AB" ends 3.4 down, past 3.3, and opens the next line; at 3.5 it fits,
  // and the one line ends at the ink of "C".
  const Laid w = layVertical(block(u"AB{\\C1;C}", 3.3));
  EXPECT_NEAR(w.block.actualHeight, 2.2, 1e-9);
  EXPECT_EQ(joined(w.fragments), "AB|C");
  const Laid fits = layVertical(block(u"AB{\\C1;C}", 3.5));
  EXPECT_NEAR(fits.block.actualHeight, 3.4, 1e-9);
  ASSERT_EQ(fits.fragments.size(), 2u);
  EXPECT_NEAR(fits.fragments[1].location.y, -2.4, 1e-9);
  EXPECT_EQ(joined(fits.fragments), "ABC");
}

// A stack in vertical text hangs below the pen by its height, turned: it
// stands as wide as its wider half, and the pen goes on half a text height
// below it. The text after it starts a new run.
TEST(MTextLinesTest, VerticalTextHangsAStackBelowThePen)
{
  // Halves of the text height, 1/3 apart: 7/3 high.
  const double S = 7.0 / 3.0;
  QeMTextRendererData b = block(u"A\\S1/2;B", 0.0, 1);
  b.lineSpacingStyle = 2;
  const Laid r = layVertical(b);
  ASSERT_EQ(r.fragments.size(), 4u);
  EXPECT_EQ(joined(r.fragments), "A12B");
  // "A" ends its cell 1.2 down; the lower half sits at the stack's foot.
  EXPECT_NEAR(r.fragments[0].location.y, 0.0, 1e-9);
  EXPECT_NEAR(r.fragments[1].location.y, -1.2 - S + 1.0 + 1.0 / 3.0, 1e-9);
  EXPECT_NEAR(r.fragments[2].location.y, -1.2 - S, 1e-9);
  EXPECT_NEAR(r.fragments[2].location.x, 0.0, 1e-9);
  EXPECT_NEAR(r.fragments[3].location.y, -1.2 - S - 0.5, 1e-9);
  EXPECT_NEAR(r.fragments[3].location.x, 0.4, 1e-9);
  EXPECT_FALSE(r.fragments[1].style.flag(QeMTextStyleState::kVertical));
  // The line: both cells and the stack, less the gap below the ink of "B";
  // as wide as the boxes and the halves.
  EXPECT_NEAR(r.block.actualHeight, 1.2 + S + 1.2 - 0.2, 1e-9);
  EXPECT_NEAR(r.block.actualWidth, 0.8, 1e-9);
}

// Characters split apart only to find where a line may wrap are drawn as
// the one run of their format they came from; a format change starts a
// run of its own.
TEST(MTextLinesTest, VerticalTextDrawsEachFormatAsOneRun)
{
  // No font: a cell of the height per character, centred on the pen.
  const Laid r = layVertical(block(u"A\u65E5\u672CB{\\C1;C}", 100.0), u"cells");
  ASSERT_EQ(r.fragments.size(), 2u);
  EXPECT_EQ(QeString(r.fragments[0].text).toUtf8(), QeString(u"A\u65E5\u672CB").toUtf8());
  EXPECT_NEAR(r.fragments[0].location.x, 0.5, 1e-9);
  EXPECT_NEAR(r.fragments[1].location.y, -4.0, 1e-9);
  EXPECT_NEAR(r.block.actualHeight, 5.0, 1e-9);
}

// The ink of a font may stand off the pen: the column starts where the
// ink does, and is as wide as the ink, or, when the text holds a no-break
// space, as the cells: from the pen to the pen-up move 0.2 past the ink
// that each character ends with.
TEST(MTextLinesTest, VerticalTextStandsWhereItsInkDoes)
{
  struct Case
  {
    const char16_t* contents;
    double width;
  } cases[] = {{u"AB", 0.8}, {u"A\\~B", 1.2}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    QeMTextRendererData b = block(c.contents, 0.0, 1);
    const Laid r = layVertical(b, u"obox");
    ASSERT_FALSE(r.fragments.empty());
    EXPECT_NEAR(r.fragments[0].location.x, -0.2, 1e-9);
    EXPECT_NEAR(r.block.actualWidth, c.width, 1e-9);
  }
}

// A shape font without vertical forms still runs down its column: each
// character centred on the pen, one capital (1) per step.
TEST(MTextLinesTest, VerticalTextOfAShapeFontWithoutVerticalFormsRunsDown)
{
  QeMTextRendererData b = block(u"AB\\PC", 0.0, 1);
  b.lineSpacingStyle = 2;
  const Laid r = layVertical(b, u"pbox");
  ASSERT_EQ(r.fragments.size(), 2u);
  EXPECT_EQ(joined(r.fragments), "AB|C");
  EXPECT_NEAR(r.block.actualHeight, 2.0, 1e-9);
  EXPECT_NEAR(r.block.actualWidth, 2.0 + 0.8, 1e-9);
  // The boxes reach half a cell left of the pen: the line starts there.
  EXPECT_NEAR(r.fragments[0].location.x, 0.5, 1e-9);
  EXPECT_NEAR(r.fragments[1].location.x, 2.5, 1e-9);
}

namespace
{
// A face without vertical forms that is no shape font (as TrueType): every
// character advances 1 across, in vertical text too, and leaves no ink.
class AcrossFont : public QeFont
{
public:
  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t, QeGePoint2d& advance, QeGiGeometry*, const QeTextProperties&) override
  {
    advance = QeGePoint2d(1.0, 0.0);
    return 0;
  }
  double getAbove() const override { return 1.0; }
  double getBelow() const override { return 0.0; }
  int getAvailableChars(std::vector<std::uint16_t>&) const override { return 0; }
  bool hasCharacter(std::uint16_t) const override { return true; }
  bool isShxFont() const override { return false; }
};

void layAcross(QeMTextRendererData& b, MTextFragmentArray& fragments)
{
  QeMTextMeasure measure(nullptr, [](const QeMTextStyleState&) {
    QeMTextFontPair pair;
    pair.font = QeFontPtr(QeRxObjectImpl<AcrossFont, AcrossFont>::createObject().get());
    return pair;
  });
  QeMTextStyleState style = boxStyle(1.0);
  style.fontFileName = QeString(u"across");
  style.setFlag(QeMTextStyleState::kShapeFont, false);
  layoutAny(measure, b, style, QeMTextLayoutOptions(), fragments);
}
} // namespace

// Such a face runs each line of a vertical text across: the lines stand
// side by side, each as wide as it is long; a vertical layout gives no
// ascent or descent along the text's up direction.
TEST(MTextLinesTest, VerticalTextOfAFaceWithoutVerticalFormsStandsItsLinesSideBySide)
{
  QeMTextRendererData b = block(u"AB\\PC", 0.0, 1);
  b.lineSpacingStyle = 2;
  b.verticalLayout = 1;
  b.firstLineAscent = 5.0;
  MTextFragmentArray fragments;
  layAcross(b, fragments);
  EXPECT_EQ(joined(fragments), "AB|C");
  // Two line advances of twice the height, less the last, plus its width 1.
  EXPECT_NEAR(b.actualWidth, 3.0, 1e-9);
  EXPECT_NEAR(fragments[1].location.x - fragments[0].location.x, 2.0, 1e-9);
  EXPECT_EQ(b.firstLineAscent, 0.0);
  EXPECT_EQ(b.lastLineDescent, 0.0);
}

// Unwrapped, a line of such a face is measured whole: it stands as wide as
// all its characters. Wrapped, CJK characters are pieces of their own (a
// line may break between them) and the line as wide as its widest piece.
TEST(MTextLinesTest, VerticalTextSplitsCjkOnlyWhenItWraps)
{
  struct Case
  {
    double width;
    double lastAscent;
  } cases[] = {{0.0, 4.0}, {100.0, 2.0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.width);
    QeMTextRendererData b = block(u"E\\PAB\u65E5\u672C", c.width, 1);
    b.lineSpacingStyle = 2;
    b.verticalLayout = 1;
    MTextFragmentArray fragments;
    layAcross(b, fragments);
    EXPECT_EQ(joined(fragments), QeString(u"E|AB\u65E5\u672C").toUtf8());
    // One line advance of twice the height, then the last line's width.
    EXPECT_NEAR(b.actualWidth, 2.0 + c.lastAscent, 1e-9);
  }
}
