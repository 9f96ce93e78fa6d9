// Random and mutated formatted texts through the parser and the code-page
// conversions: nothing may crash, read outside the text or lose characters
// in conversion mode.

#include "tests/database/text/MTextFormatTestSupport.h"

#include "database/text/QeMTextCodePage.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Whole codes, bare starts and loose arguments, so that joined picks can form a code: \H, 2.5, x
// and ; give \H2.5x;. No token holds a NUL, but a lone surrogate is among them.
const char16_t* const kTokens[] = {
  u"\\",    u"{",     u"}",      u"\\H",   u"\\W",     u"\\Q",  u"\\T",   u"\\A",    u"\\C",  u"\\c",   u"\\F",
  u"\\f",   u"\\L",   u"\\l",    u"\\O",   u"\\K",     u"\\S",  u"\\P",  u"\\N",    u"\\p",  u"\\px",  u"\\~",
  u"\\\\",  u"\\{",   u"\\}",    u"\\%",   u"%<",      u">%",   u"%%",   u"%%d",    u"%%v",  u"%%1",   u"\\U+",
  u"\\U+4E2D", u"\\M+", u"\\M+193FA", u";", u"|",      u",",    u"x",    u"X",      u"e",    u"-",     u"+",
  u".",     u"^",     u"/",      u"#",     u"~",       u"0",    u"12",   u"2.5",    u"99999999999999999999",
  u"a",     u"word",  u" ",      u"  ",    u"\t",      u"\r",   u"\n",   u"\u00A0", u"\u4E2D", u"\u3042", u"\u00E9",
  u"\xD800", u"\uFFFF", u"qc",   u"sm",    u"t",       u"i",    u"l",    u"b1",     u"c134", u".shx",  u"Arial",
};

std::u16string randomText(std::mt19937& rng, int maxTokens)
{
  std::uniform_int_distribution<int> count(0, maxTokens);
  std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
  std::u16string out;
  for (int n = count(rng); n > 0; --n)
    out += kTokens[pick(rng)];
  return out;
}

std::u16string mutate(std::u16string text, std::mt19937& rng)
{
  std::uniform_int_distribution<int> kind(0, 4);
  for (int round = 0; round < 3; ++round)
  {
    // On an empty text size() - 1 would wrap around to a huge bound, so the position is 0 there;
    // otherwise it lies on an existing character.
    size_t at = text.empty() ? 0 : std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
    switch (kind(rng))
    {
    case 0:
      if (!text.empty())
        text.erase(at, 1);
      break;
    case 1:
      text.insert(at, kTokens[std::uniform_int_distribution<size_t>(0, std::size(kTokens) - 1)(rng)]);
      break;
    case 2:
      text.resize(at);
      break;
    case 3:
      // Draws from 1, so a mutation never puts in a NUL, though lone surrogates can occur.
      if (!text.empty())
        text[at] = static_cast<char16_t>(std::uniform_int_distribution<int>(1, 0xFFFF)(rng));
      break;
    default:
      // Repeats the tail: abc with at 1 becomes abcbc.
      text += text.substr(at);
      break;
    }
  }
  return text;
}

// A failed ASSERT only leaves the function it stands in, so callers wrap this in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void checkParse(const std::u16string& text, const MTextParse::Options& options)
{
  MTextParse p(text, options);
  ASSERT_FALSE(p.fragments.empty());
  size_t breaks = 0;
  std::u16string joined;
  for (const TextProps& f : p.fragments)
  {
    // A paragraph or column break opens one more paragraph entry, so one break must leave two
    // entries; a fragment flagged as both counts once.
    if (f.paragraphBreak || f.columnBreak)
      ++breaks;
    ASSERT_GE(f.length, 0);
    ASSERT_GE(f.rawLength, 0);
    // start counts from the source while the fragment has no text of its own, and from f.text
    // otherwise; rawStart is checked against the source in both cases.
    if (f.start >= 0 && f.text.isEmpty())
    {
      ASSERT_LE(static_cast<size_t>(f.start) + static_cast<size_t>(f.length), p.source.size());
    }
    if (f.start >= 0 && !f.text.isEmpty())
    {
      ASSERT_LE(f.start + f.length, f.text.length());
    }
    if (f.rawStart >= 0)
    {
      ASSERT_LE(static_cast<size_t>(f.rawStart) + static_cast<size_t>(f.rawLength), p.source.size());
    }
    if (f.stacked)
    {
      ASSERT_LE(f.stackTop + f.stackTopLength, f.text.length());
      if (f.stackBottom >= 0)
      {
        ASSERT_LE(f.stackBottom + f.stackBottomLength, f.text.length());
      }
    }
    joined += f.rawView(p.source);
  }
  ASSERT_EQ(p.paragraphs.length(), 1 + breaks);
  ASSERT_EQ(p.stack.size() >= 1, true);
  if (options.keepCodes)
  {
    // Only the part before the first NUL must come back; without one, find gives npos and substr
    // takes the whole text.
    size_t nul = p.source.find(u'\0');
    ASSERT_EQ(joined, p.source.substr(0, nul));
  }
}

void checkAll(const std::u16string& text)
{
  // The four bits cover every mix of plain, keepCodes, fields and raw. Mode 6 turns on keepCodes
  // and fields, and with them frameSeparators and splitCjk.
  for (int mode = 0; mode < 16; ++mode)
  {
    MTextParse::Options o;
    o.plain = mode & 1;
    o.keepCodes = (mode & 2) != 0;
    o.fields = (mode & 4) != 0;
    o.raw = (mode & 8) != 0;
    o.splitCjk = !o.raw;
    o.frameSeparators = o.fields;
    ASSERT_NO_FATAL_FAILURE(checkParse(text, o)) << "mode " << mode;
  }
  QeString contents(std::u16string_view(text.data(), text.size()));
  // Results are dropped: these calls only have to return. The second decoding uses other arguments
  // than the bytes were written with.
  mtextPlainText(contents);
  QeAnsiString bytes = mtextToAnsiString(contents, QeString(u"bigfont.shx"), 30);
  mtextFromAnsiString(bytes, QeString(u"bigfont.shx"), 30);
  mtextFromAnsiString(bytes, QeString(), 39);
}
} // namespace

TEST(MTextFuzz, RandomTokenTexts)
{
  std::mt19937 rng(20261212);
  for (int i = 0; i < 3000; ++i)
  {
    std::u16string text = randomText(rng, 40);
    ASSERT_NO_FATAL_FAILURE(checkAll(text)) << "case " << i;
  }
}

TEST(MTextFuzz, MutatedRealTexts)
{
  const char16_t* seeds[] = {
    u"{\\fArial|b1|i0|c0|p34;Title}\\P\\pxi-3,l3,t3,6;\\H2.5x;\\C1;Rev \\S1/2; %<\\AcVar Date \\f \"%tc1\">%",
    u"\\A1;{\\Fromans.shx,bigfont.shx;\u65E5\u672C}\\~\\L\u4E2D\\l\\K%%d%%c\\k\\N\\W0.8;\\Q15;\\T1.1;end",
    u"\\pxqc,sm1.5,b1,a2;\\S+0.1^-0.2;\\S12~.34;\\S1\\/2;\\U+4E2D\\M+193FA\t\r\n{{{}}}}",
  };
  std::mt19937 rng(42);
  for (const char16_t* seed : seeds)
  {
    ASSERT_NO_FATAL_FAILURE(checkAll(seed));
    for (int i = 0; i < 1000; ++i)
    {
      // Each mutation starts from the seed again, so a text is at most three edits away from it.
      std::u16string text = mutate(seed, rng);
      ASSERT_NO_FATAL_FAILURE(checkAll(text)) << "mutation " << i;
    }
  }
}

TEST(MTextFuzz, EveryPrefixOfCodes)
{
  // Texts cut anywhere, in particular inside arguments.
  std::u16string text =
    u"\\H2.5x;\\W-1e5x;\\Q-400;\\C70000;\\c4294967296;\\A-2147483649;\\fA|b|i|c|p;\\F,;\\S~;\\pxq;\\pxs;\\pt,,;%<>%";
  // The bound is inclusive so that the empty and the whole text run too; at n = 4 the text is \H2.
  // with its argument cut.
  for (size_t n = 0; n <= text.size(); ++n)
    ASSERT_NO_FATAL_FAILURE(checkAll(text.substr(0, n))) << n;
}

TEST(MTextFuzz, RandomBytesDecode)
{
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 60);
  const char* pieces[] = {"\\f", "\\F", "|c134;", "|c128", "}", ";", "\\U+", "\\M+1"};
  for (int i = 0; i < 3000; ++i)
  {
    std::string bytes;
    for (int n = length(rng); n > 0; --n)
    {
      // About 15 in 100 steps (39 of 255 values) add a piece of a code; the others add one byte,
      // never NUL.
      if (byte(rng) < 40)
        bytes += pieces[static_cast<size_t>(byte(rng)) % std::size(pieces)];
      else
        bytes += static_cast<char>(byte(rng));
    }
    QeString text = mtextFromAnsiString(std::string_view(bytes), QeString(u"gbcbig.shx"), 30);
    mtextToAnsiString(text, QeString(u"gbcbig.shx"), 30);
    codePageOfFontCode(bytes);
  }
}

TEST(MTextFuzz, LargeInputsStayLinear)
{
  // Shapes that would cost quadratic time with a naive builder or search.
  std::u16string symbols;
  for (int i = 0; i < 100000; ++i)
    symbols += u"%%d";
  MTextParse::Options raw;
  raw.raw = true;
  MTextParse p(symbols, raw);
  // Each %%d becomes one character, so 300000 source characters give a single fragment of 100000.
  ASSERT_EQ(p.fragments.size(), 1u);
  EXPECT_EQ(p.fragments[0].length, 100000);

  std::u16string stack = u"\\S" + std::u16string(300000, u'1') + u"/2;";
  // The 300000 ones, the slash and the 2 remain; \S and the semicolon go.
  EXPECT_EQ(mtextPlainText(QeString(std::u16string_view(stack))).length(), 300002);

  std::string codes;
  for (int i = 0; i < 100000; ++i)
    codes += "\\Fx;\\Fy|c134;";
  EXPECT_EQ(mtextFromAnsiString(std::string_view(codes), QeString(), 30).length(), static_cast<int>(codes.size()));

  std::u16string fields;
  // No %< is ever closed, so a search for the end from each one would scan the whole rest of the
  // text.
  for (int i = 0; i < 100000; ++i)
    fields += u"%<a ";
  MTextParse::Options withFields;
  withFields.fields = true;
  MTextParse f(fields, withFields);
  EXPECT_EQ(f.fragments.size(), 100001u);
}
