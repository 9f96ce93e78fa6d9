/*
 * Parses strings with format codes and checks the fragments, paragraphs and format stack that
 * result. An iterator hands out characters with escapes resolved, the parser cuts them into
 * fragments that carry the format in force, and braces save and restore that format on the stack.
 * MTextParse does this on construction, so a test picks options and reads the results; the last
 * test builds the pieces itself to supply its own font services. Options change the rules, for
 * instance whether codes are obeyed or kept in the spans.
 */
#include "tests/database/text/MTextFormatTestSupport.h"

#include "kernel/QeEntityColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Strings = std::vector<std::u16string>;

MTextParse::Options plainMode()
{
  MTextParse::Options o;
  o.plain = true;
  return o;
}

// The format of the fragment whose text is `text`.
const TextProps& fragmentWithText(const MTextParse& p, const std::u16string& text)
{
  // The first match wins, so a test should look up texts that occur once. The reference points
  // into the parse, which must outlive it.
  for (size_t i = 0; i < p.fragments.size(); ++i)
    if (p.text(i) == text)
      return p.fragments[i];
  // The failure is recorded without ending the test, and a reference still has to be returned. The
  // first fragment serves, since even an empty text yields one.
  ADD_FAILURE() << "no fragment with that text";
  return p.fragments.front();
}
} // namespace

TEST(MTextFormat, EmptyTextYieldsOneEmptyFragment)
{
  MTextParse p(u"");
  // Callers can count on a first fragment and a first paragraph even when there is no text.
  ASSERT_EQ(p.fragments.size(), 1u);
  EXPECT_EQ(p.fragments[0].length, 0);
  EXPECT_EQ(p.paragraphs.length(), 1u);
  EXPECT_DOUBLE_EQ(p.paragraphs[0].defaultTabInterval, 4.0);
}

TEST(MTextFormat, ParagraphBreakSplitsAndCopiesParagraph)
{
  MTextParse p(u"A\\pi1;\\PB");
  // In these lists "|" stands for a break, which is a fragment of its own between the texts.
  EXPECT_EQ(p.texts(), (Strings{u"A", u"|", u"B"}));
  EXPECT_TRUE(p.fragments[1].paragraphBreak);
  EXPECT_TRUE(p.fragments[1].lineBreak);
  MTextParse bare(u"A\\PB");
  EXPECT_FALSE(bare.fragments[2].formatChanged); // "\P" is no format change
  ASSERT_EQ(p.paragraphs.length(), 2u);
  // The paragraph after the break starts as a copy of the one before, so the indent of 1 carries
  // over without a new code.
  EXPECT_DOUBLE_EQ(p.paragraphs[1].firstLineIndent, 1.0);
}

TEST(MTextFormat, ColumnLineAndTabBreaks)
{
  MTextParse p(u"a\\Nb\nc\td\re");
  // The carriage return leaves no fragment but still ends one, so "d" and "e" stay apart. The
  // column break is at index 1, the line feed at 3 and the tab at 5.
  EXPECT_EQ(p.texts(), (Strings{u"a", u"|", u"b", u"|", u"c", u"\t", u"d", u"e"}));
  EXPECT_TRUE(p.fragments[1].columnBreak);
  EXPECT_FALSE(p.fragments[3].paragraphBreak);
  EXPECT_TRUE(p.fragments[6].formatChanged); // after the tab
  EXPECT_EQ(p.paragraphs.length(), 2u);
}

TEST(MTextFormat, SpacesEndWordsInBothModes)
{
  MTextParse format(u"ab  cd");
  // With codes obeyed, a run of blanks stays with the word before it. In plain mode the first
  // blank ends the word and the second becomes a fragment by itself.
  EXPECT_EQ(format.texts(), (Strings{u"ab  ", u"cd"}));
  MTextParse plain(u"ab  cd", plainMode());
  EXPECT_EQ(plain.texts(), (Strings{u"ab ", u" ", u"cd"}));
}

TEST(MTextFormat, PlainModeInterpretsNoCodes)
{
  MTextParse p(u"\\H2;{x}\tb\r\nc", plainMode());
  // The height code, the braces and the tab remain text, and the carriage return with its line
  // feed makes a single break.
  EXPECT_EQ(p.texts(), (Strings{u"\\H2;{x}\tb", u"|", u"c"}));
}

TEST(MTextFormat, HeightCodes)
{
  struct Case
  {
    const char16_t* text;
    double height;
    const char16_t* fragment;
  };
  // The x suffix multiplies the current height: 2.5 times 2 is 5. Zero, negative, empty and
  // overflowing values leave the height at 2. A missing semicolon ends the number at the first
  // character that does not belong to it, so the A after 3 is still text.
  const Case cases[] = {
    {u"\\H2.5x;A", 5.0, u"A"}, {u"\\H0;A", 2.0, u"A"},  {u"\\H-1;A", 2.0, u"A"},  {u"\\H3A", 3.0, u"A"},
    {u"\\h4;A", 4.0, u"A"},    {u"\\H;A", 2.0, u"A"},   {u"\\H1e999;A", 2.0, u"A"}, {u"\\H3X;A", 6.0, u"A"},
  };
  for (const Case& c : cases)
  {
    MTextParse::Options o;
    o.height = 2.0;
    MTextParse p(c.text, o);
    const TextProps& f = fragmentWithText(p, c.fragment);
    EXPECT_DOUBLE_EQ(f.textHeight, c.height) << std::string(p.source.begin(), p.source.end());
  }
}

TEST(MTextFormat, WidthObliqueTrackingAndAlignment)
{
  struct Case
  {
    const char16_t* text;
    double width, oblique, tracking;
    int align;
  };
  const double deg = std::numbers::pi / 180.0;
  // Widths are held between 0.1 and 10 and tracking between 0.75 and 4. A relative width
  // multiplies the one in force, 2 times 1.5. An oblique angle of 90 becomes 0 and -15 becomes 345
  // degrees. An alignment of -3 falls back to 0.
  const Case cases[] = {
    {u"\\W20;A", 10.0, 0, 1, 0},        {u"\\W0.05;A", 0.1, 0, 1, 0},  {u"\\W2;\\W1.5x;A", 3.0, 0, 1, 0},
    {u"\\Q90;A", 1, 0, 1, 0},           {u"\\Q-15;A", 1, 345 * deg, 1, 0}, {u"\\Q30;A", 1, 30 * deg, 1, 0},
    {u"\\T9;A", 1, 0, 4.0, 0},          {u"\\T0.1;A", 1, 0, 0.75, 0},  {u"\\A2;A", 1, 0, 1, 2},
    {u"\\A-3;A", 1, 0, 1, 0},
  };
  for (const Case& c : cases)
  {
    MTextParse p(c.text);
    const TextProps& f = fragmentWithText(p, u"A");
    SCOPED_TRACE(std::string(p.source.begin(), p.source.end()));
    EXPECT_NEAR(f.widthFactor, c.width, 1e-12);
    EXPECT_NEAR(f.obliquingAngle, c.oblique, 1e-12);
    EXPECT_NEAR(f.trackingFactor, c.tracking, 1e-12);
    EXPECT_EQ(f.verticalAlignment, c.align);
  }
}

TEST(MTextFormat, ColourCodes)
{
  struct Case
  {
    const char16_t* text;
    uint32_t raw;
  };
  // Indexes outside the range, here 300 and -1, give the same colour as 256. The lower-case code
  // takes a number whose lowest byte is red, while the raw colour keeps red in the highest of its
  // three colour bytes, so 255 becomes FF0000 and 16711680 becomes 0000FF.
  const Case cases[] = {
    {u"\\C300;A", 0xC0000000u}, {u"\\C-1;A", 0xC0000000u},  {u"\\C256;A", 0xC0000000u},
    {u"\\C0;A", 0xC1000000u},   {u"\\C257;A", 0xC8000000u}, {u"\\C5;A", 0xC3000005u},
    {u"\\c255;A", 0xC2FF0000u}, {u"\\c16711680;A", 0xC20000FFu},
  };
  for (const Case& c : cases)
  {
    MTextParse p(c.text);
    EXPECT_EQ(fragmentWithText(p, u"A").color.rawColor(), c.raw) << std::string(p.source.begin(), p.source.end());
  }
}

TEST(MTextFormat, RepeatedColourIsNoFormatChange)
{
  // The second code sets the colour already in force, so the text after it need not be treated as
  // a new format.
  MTextParse p(u"\\C1;a\\C1;b");
  EXPECT_TRUE(fragmentWithText(p, u"a").formatChanged);
  EXPECT_FALSE(fragmentWithText(p, u"b").formatChanged);
}

TEST(MTextFormat, GroupsScopeFormats)
{
  MTextParse p(u"{\\LA}B");
  EXPECT_TRUE(fragmentWithText(p, u"A").flag(QeMTextStyleState::kUnderlined));
  EXPECT_FALSE(fragmentWithText(p, u"B").flag(QeMTextStyleState::kUnderlined));

  // None of these closing braces has an opening one. They must not pop the base format, so the
  // underline outlives the last of them.
  MTextParse stray(u"}}\\LA}B");
  EXPECT_TRUE(fragmentWithText(stray, u"B").flag(QeMTextStyleState::kUnderlined));
  EXPECT_EQ(stray.stack.size(), 1u);

  MTextParse decorations(u"\\O\\Ka\\o\\kb");
  EXPECT_TRUE(fragmentWithText(decorations, u"a").flag(QeMTextStyleState::kOverlined));
  EXPECT_TRUE(fragmentWithText(decorations, u"a").flag(QeMTextStyleState::kStriked));
  EXPECT_FALSE(fragmentWithText(decorations, u"b").flag(QeMTextStyleState::kOverlined));
}

TEST(MTextFormat, StackCodes)
{
  struct Case
  {
    const char16_t* text;
    bool raw;
    const char16_t* top;
    const char16_t* bottom; // null: no lower part
    char16_t kind, align;
  };
  // An escaped slash is plain text and does not split the stack, leaving no lower part and the
  // kind '^'. After a tilde comes the character to align on, here the point. Percent symbols
  // inside a stack are resolved whether raw is set or not, and the end of the text closes an
  // unfinished stack.
  const Case cases[] = {
    {u"\\S1/2;", false, u"1", u"2", u'/', 0},
    {u"\\S1\\/2;", false, u"1/2", nullptr, u'^', 0},
    {u"\\S+0.1^-0.2;", false, u"+0.1", u"-0.2", u'^', 0},
    {u"\\S12~.34;", false, u"12", u"34", u'^', u'.'},
    {u"\\S3#4;", false, u"3", u"4", u'#', 0},
    {u"\\S%%d^x;", false, u"\u00B0", u"x", u'^', 0},
    {u"\\S%%d^%%P;", true, u"\u00B0", u"\u00B1", u'^', 0},
    {u"\\S1/2", false, u"1", u"2", u'/', 0},
  };
  for (const Case& c : cases)
  {
    MTextParse::Options o;
    o.raw = c.raw;
    MTextParse p(c.text, o);
    SCOPED_TRACE(std::string(p.source.begin(), p.source.end()));
    // Stays null if no fragment is stacked, hence the fatal check before it is used.
    const TextProps* s = nullptr;
    for (const TextProps& f : p.fragments)
      if (f.stacked)
        s = &f;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u16string(s->stackTopView()), c.top);
    if (c.bottom)
      EXPECT_EQ(std::u16string(s->stackBottomView()), c.bottom);
    else
      EXPECT_LT(s->stackBottom, 0);
    // A stack without a lower part is marked by a negative start for it, not by an empty string.
    EXPECT_EQ(s->stackKind, c.kind);
    EXPECT_EQ(s->stackAlignChar, c.align);
  }
}

TEST(MTextFormat, ParagraphCodes)
{
  // Without the x, indents are plain lengths and do not depend on the text height.
  MTextParse basic(u"\\pi1,l2;A");
  EXPECT_DOUBLE_EQ(basic.paragraphs[0].firstLineIndent, 1.0);
  EXPECT_DOUBLE_EQ(basic.paragraphs[0].leftIndent, 2.0);
  EXPECT_FALSE(basic.paragraphs[0].extended);

  MTextParse::Options o;
  o.height = 2.5;
  // The x makes indents multiples of the text height: 1 and 2 become 2.5 and 5. The extended form
  // stays in force for the next paragraph, whose code has no x of its own.
  MTextParse extended(u"\\pxi1,l2;A\\PB\\pi1;C", o);
  ASSERT_EQ(extended.paragraphs.length(), 2u);
  EXPECT_DOUBLE_EQ(extended.paragraphs[0].firstLineIndent, 2.5);
  EXPECT_DOUBLE_EQ(extended.paragraphs[0].leftIndent, 5.0);
  EXPECT_TRUE(extended.paragraphs[0].extended);
  EXPECT_TRUE(extended.paragraphs[1].extended);
  EXPECT_DOUBLE_EQ(extended.paragraphs[1].firstLineIndent, 2.5); // read in the extended form

  MTextParse align(u"\\pxqc;");
  EXPECT_EQ(align.paragraphs[0].alignment, 2);
  EXPECT_TRUE(align.paragraphs[0].alignmentSet);
  // The z drops the earlier alignment, so the paragraph no longer overrides the default.
  MTextParse cleared(u"\\pxqc;\\pxqz;");
  EXPECT_FALSE(cleared.paragraphs[0].alignmentSet);
  MTextParse spacing(u"\\pxsm1.5;", o);
  EXPECT_EQ(spacing.paragraphs[0].lineSpacingStyle, 3);
  // The spacing factor is not multiplied by the height of 2.5, unlike the indents.
  EXPECT_DOUBLE_EQ(spacing.paragraphs[0].lineSpacing, 1.5);
  EXPECT_TRUE(spacing.paragraphs[0].lineSpacingSet);

  MTextParse tabs(u"\\pxt1,2.5;", o);
  ASSERT_EQ(tabs.paragraphs[0].tabStops.length(), 2u);
  // Tab stops scale like indents, 2.5 times 2.5.
  EXPECT_DOUBLE_EQ(tabs.paragraphs[0].tabStops[1], 6.25);
  MTextParse spaceAround(u"\\pxb1a2;", o);
  EXPECT_DOUBLE_EQ(spaceAround.paragraphs[0].spaceBefore, 2.5);
  EXPECT_DOUBLE_EQ(spaceAround.paragraphs[0].spaceAfter, 5.0);
  EXPECT_TRUE(spaceAround.paragraphs[0].spacingSet);
  // The code lies outside every span outside conversion mode.
  EXPECT_EQ(align.fragments.size(), 1u);
}

TEST(MTextFormat, FontCodes)
{
  MTextParse face(u"\\fArial|b1|i0|c0|p34;A");
  const TextProps& a = fragmentWithText(face, u"A");
  // The lower-case code names a typeface and clears the font file; the upper-case one below does
  // the reverse. Bold and the number after p share one descriptor.
  EXPECT_EQ(a.typeface, u"Arial");
  EXPECT_TRUE(a.fontFileName.isEmpty());
  EXPECT_EQ(a.fontDescriptor, QeMTextStyleState::kBoldBit | 34u);
  EXPECT_EQ(a.codePage, 30);

  MTextParse file(u"\\Ftxt.shx;A");
  EXPECT_EQ(fragmentWithText(file, u"A").fontFileName, u"txt.shx");
  EXPECT_TRUE(fragmentWithText(file, u"A").typeface.isEmpty());
  EXPECT_TRUE(fragmentWithText(file, u"A").flag(QeMTextStyleState::kFontsLoaded));

  MTextParse big(u"\\Fromans.shx,bigfont.shx;A");
  EXPECT_EQ(fragmentWithText(big, u"A").fontFileName, u"romans.shx");
  EXPECT_EQ(fragmentWithText(big, u"A").bigFontFileName, u"bigfont.shx");

  // A shape font without a big-font name keeps the big font in force.
  MTextParse keep(u"\\Fromans.shx,bigfont.shx;A\\Ftxt.shx;B");
  EXPECT_EQ(fragmentWithText(keep, u"B").bigFontFileName, u"bigfont.shx");

  // A font code without a name repeats the font in force, bold included. Both fragments then share
  // one font object, so the pointers are equal.
  MTextParse again(u"\\fArial|b1;A\\f;B");
  EXPECT_EQ(fragmentWithText(again, u"B").typeface, u"Arial");
  EXPECT_EQ(fragmentWithText(again, u"B").fontDescriptor, QeMTextStyleState::kBoldBit);
  EXPECT_EQ(fragmentWithText(again, u"A").font.get(), fragmentWithText(again, u"B").font.get());

  // A font code without its semicolon runs to the end of the text. It is swallowed without taking
  // effect and leaves an empty fragment behind.
  MTextParse unterminated(u"A\\Farial.ttf");
  EXPECT_EQ(unterminated.texts(), (Strings{u"A", u""}));
  EXPECT_TRUE(unterminated.last().fontFileName.isEmpty());
}

TEST(MTextFormat, EscapesAndUnknownCodesStayText)
{
  MTextParse p(u"a\\~b\\xc\\\\d\\{e\\}");
  // An escaped backslash or brace becomes a fragment with the character alone, while an unknown
  // code keeps its backslash. The closing escape leaves an empty last fragment.
  EXPECT_EQ(p.texts(), (Strings{u"a", u"\\~b", u"\\xc", u"\\", u"d", u"{", u"e", u"}", u""}));
  EXPECT_FALSE(p.fragments[1].formatChanged);

  MTextParse percent(u"\\%%d");
  EXPECT_EQ(percent.texts(), (Strings{u"\\", u"%%d"}));

  MTextParse trailing(u"ab\\");
  EXPECT_EQ(trailing.texts(), (Strings{u"ab", u"\\"}));

  // Characters written as escapes are text, never codes.
  MTextParse escaped(u"\\U+005CP\\U+007Bx");
  EXPECT_EQ(escaped.fragments.size(), 1u);
  EXPECT_EQ(escaped.stack.size(), 1u);
}

TEST(MTextFormat, PercentSymbolsInRawMode)
{
  MTextParse::Options o;
  o.raw = true;
  MTextParse p(u"10%%d and %%C5 %%q", o);
  // The code letter may be upper or lower case, and an unknown one such as q stays as typed.
  EXPECT_EQ(p.texts(), (Strings{u"10\u00B0 ", u"and ", u"\u00D85 ", u"%%q"}));
  // The degree sign does not occur in the source, so the fragment has to carry its own text
  // instead of a span.
  EXPECT_FALSE(p.fragments[0].text.isEmpty());
}

TEST(MTextFormat, FieldBrackets)
{
  MTextParse::Options o;
  o.fields = true;
  MTextParse p(u"a %<\\AcVar Date>% b", o);
  // The brackets and the backslash of the field code disappear, and the words between them are
  // marked as field text.
  EXPECT_EQ(p.texts(), (Strings{u"a ", u"AcVar ", u"Date", u" ", u"b"}));
  EXPECT_FALSE(p.fragments[0].fieldText);
  EXPECT_TRUE(p.fragments[1].fieldText);
  EXPECT_TRUE(p.fragments[2].fieldText);
  EXPECT_FALSE(p.fragments[3].fieldText);

  // Without a closing bracket there is no field, and the opening one remains visible text.
  MTextParse open(u"a %<b c", o);
  EXPECT_EQ(open.texts(), (Strings{u"a ", u"%<b ", u"c"}));

  // The inner pair forms the field. The outer opening is then ordinary text.
  MTextParse nested(u"%<x %<y>% z>%", o);
  ASSERT_GE(nested.fragments.size(), 3u);
  EXPECT_EQ(fragmentWithText(nested, u"y").fieldText, true);
  EXPECT_EQ(fragmentWithText(nested, u"%<x ").fieldText, false);

  MTextParse off(u"%<a>%");
  EXPECT_EQ(off.texts(), (Strings{u"%<a>%"}));
}

TEST(MTextFormat, CjkSplitting)
{
  MTextParse::Options o;
  o.splitCjk = true;
  MTextParse three(u"\u4E2D\u6587\u5B57", o);
  // A line may break between ideographs, so each one becomes a fragment, while Latin letters stay
  // together as words.
  EXPECT_EQ(three.texts(), (Strings{u"\u4E2D", u"\u6587", u"\u5B57"}));
  EXPECT_TRUE(three.fragments[0].cjkRun);

  MTextParse mixed(u"ab\u4E2Dcd", o);
  EXPECT_EQ(mixed.texts(), (Strings{u"ab", u"\u4E2D", u"cd"}));
  EXPECT_FALSE(mixed.fragments[2].cjkRun);

  // The no-break space ties the ideograph to the letter before it, which suppresses the split.
  MTextParse noBreak(u"a\u00A0\u4E2D", o);
  EXPECT_EQ(noBreak.texts(), (Strings{u"a\u00A0\u4E2D"}));

  MTextParse off(u"\u4E2D\u6587");
  EXPECT_EQ(off.fragments.size(), 1u);
}

TEST(MTextFormat, FrameSeparators)
{
  MTextParse::Options o;
  o.frameSeparators = true;
  // The separator takes up a fragment of its own between the texts, so "b" is at index 2.
  MTextParse p(u"a%%vb", o);
  EXPECT_TRUE(p.separator);
  ASSERT_EQ(p.fragments.size(), 3u);
  EXPECT_TRUE(p.fragments[1].frameSeparator);
  EXPECT_EQ(p.text(2), u"b");

  // The same options are used again, so separators are still recognised although other codes are
  // not.
  o.plain = true;
  MTextParse plain(u"a%%vb\nc", o);
  EXPECT_EQ(plain.texts(), (Strings{u"a", u"", u"b", u"|", u"c"}));
}

TEST(MTextFormat, ConversionModeKeepsEveryCharacterInRawSpans)
{
  // The samples mix codes, stray braces, control characters and an unfinished font code, since
  // lost characters are most likely there.
  const char16_t* texts[] = {
    u"{\\fArial|b1;Hello}\\P\\pxqc;W\\S1/2;orld\t\\H2x;%%d\\~\r\nx}",
    u"\\pi1,l2,t1,2;a\\N{{\\C1;b}}}\\Fbig",
    u"a\\{\\}\\\\ \\%x",
  };
  for (const char16_t* text : texts)
  {
    MTextParse::Options o;
    o.keepCodes = true;
    o.splitCjk = true;
    MTextParse p(text, o);
    std::u16string joined;
    for (size_t i = 0; i < p.fragments.size(); ++i)
      joined += p.raw(i);
    // Whoever rewrites contents from the fragments depends on this: the raw spans, joined in
    // order, give back the source without gaps or overlaps.
    EXPECT_EQ(joined, p.source);
  }
}

TEST(MTextFormat, DeepNestingIsBounded)
{
  // So many levels would exhaust the call stack of a parser that recursed for each brace. The
  // underline is set at the innermost level and must be gone when the last brace closes.
  std::u16string text(200000, u'{');
  text += u"\\LA";
  text += std::u16string(200000, u'}');
  text += u"B";
  MTextParse p(text);
  EXPECT_TRUE(fragmentWithText(p, u"A").flag(QeMTextStyleState::kUnderlined));
  EXPECT_FALSE(fragmentWithText(p, u"B").flag(QeMTextStyleState::kUnderlined));
  EXPECT_EQ(p.stack.size(), 1u);
}

TEST(MTextFormat, IteratorResolvesEscapesWithinBounds)
{
  // The two long escapes give one character each, the second from the double-byte code 93FA. %%c
  // gives the diameter sign and %%177 the character with decimal code 177. %%u gives no character
  // and flips the underline flag, and the escape with two digits stays text.
  std::u16string text = u"\\U+4E2D\\M+193FA%%c%%177%%u\\U+12";
  QeMTextIterator it(text.c_str(), static_cast<int>(text.size()));
  std::u16string out;
  // The end is known only after a read has run into it, so the character is fetched first and the
  // flag tested before it is used.
  for (char16_t c = it.nextChar(); !it.endReached(); c = it.nextChar())
    out += c;
  EXPECT_EQ(out, u"\u4E2D\u65E5\u00D8\u00B1\\U+12");
  EXPECT_TRUE(it.underlineToggle);

  // The length bounds the text even without a terminator.
  const char16_t cut[] = {u'\\', u'U', u'+', u'4', u'E'};
  QeMTextIterator bounded(cut, 5);
  int n = 0;
  while (bounded.nextChar(), !bounded.endReached())
    ++n;
  EXPECT_EQ(n, 5);
}

TEST(MTextPlainText, ExtractsReadableText)
{
  struct Case
  {
    const char16_t* contents;
    const char16_t* plain;
  };
  // Readable text drops formats but keeps what a stack shows: "#" comes out as a slash, "^" stays.
  // The two stacks in "1/23" follow each other without a blank, as in the contents. Unclosed
  // groups and fonts do no harm to the text before or inside them.
  const Case cases[] = {
    {u"{\\fArial|b1;Hello}\\PWorld \\S1/2;", u"Hello\nWorld 1/2"},
    {u"\\A1;\\H2.5;\\C3;Title\\P\\pxqc;Line 2", u"Title\nLine 2"},
    {u"\\U+4E2D%%d\\~x", u"\u4E2D\u00B0\u00A0x"},
    {u"a\\\\b\\{c\\}", u"a\\b{c}"},
    {u"%<\\AcVar Date>%", u"AcVar Date"},
    {u"\\S+0.1^-0.2;", u"+0.1^-0.2"},
    {u"\\S1#2;\\S3;", u"1/23"},
    {u"a\tb\\Nc", u"a\tb\nc"},
    {u"{\\L{\\Ounclosed", u"unclosed"},
    {u"\\Farial.ttf", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mtextPlainText(QeString(c.contents)), QeString(c.plain)) << QeString(c.contents).toUtf8();

  QeMTextPlainOptions options;
  options.lineSeparator = QeString(u" / ");
  EXPECT_EQ(mtextPlainText(QeString(u"A\\PB"), options), QeString(u"A / B"));
}

namespace
{
// Font services of a caller: counts loads and takes Hangul as CJK too.
class CountingFonts : public QeMTextFontServices
{
public:
  void loadFonts(TextProps& format) override
  {
    // Counting comes on top of the base behaviour, which still decides between shape fonts and
    // typefaces.
    ++loads;
    QeMTextFontServices::loadFonts(format);
  }
  bool isCjk(char16_t ch) const override { return QeMTextFontServices::isCjk(ch) || (ch >= 0xAC00 && ch <= 0xD7A3); }
  int loads = 0;
};
} // namespace

TEST(MTextFormat, FontServicesAreTheCallers)
{
  CountingFonts fonts;
  std::u16string text = u"\\Fromans.shx,bigfont.shx;A\\fArial;B\uAC00\uAC01";
  // The length of -1 makes the iterator run to the terminator. The font services are borrowed, so
  // they are declared before it and live longer.
  QeMTextIterator it(text.c_str(), -1, false, 30, &fonts);
  TextPropsList list;
  // The stack needs one entry to start with: the base format that codes outside any group change.
  TextPropsStack stack(1);
  ParagraphPropsArray paragraphs;
  parseMTextFragments(it, list, stack, paragraphs, false);
  // One load for each of the two font codes; plain characters cause none.
  EXPECT_EQ(fonts.loads, 2);
  // The list is copied into a vector so that fragments can be reached by index.
  std::vector<TextProps> f(list.begin(), list.end());
  ASSERT_EQ(f.size(), 4u); // A, B, and the two Hangul syllables
  EXPECT_TRUE(f[0].flag(QeMTextStyleState::kShapeFont));
  EXPECT_EQ(f[0].bigFontFileName, u"bigfont.shx");
  EXPECT_FALSE(f[1].flag(QeMTextStyleState::kShapeFont));
  EXPECT_TRUE(f[1].bigFontFileName.isEmpty()); // a typeface takes no big font
  EXPECT_TRUE(f[2].cjkRun);

  // Conversion mode loads no fonts.
  QeMTextIterator convert(text.c_str(), -1, false, 30, &fonts);
  // The mode has to be set before the parse starts.
  convert.keepCodes = true;
  TextPropsList again;
  // A fresh stack is needed, because the first parse left its last font in the old one.
  TextPropsStack stack2(1);
  parseMTextFragments(convert, again, stack2, paragraphs, false);
  EXPECT_EQ(fonts.loads, 2);
}
