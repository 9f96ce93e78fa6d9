/*
 * Checks how formatted text turns into bytes and back when its pieces belong to different code
 * pages. mtextToAnsiString encodes and mtextFromAnsiString decodes, both steered by the style's
 * big font name, the character sets in the font codes and the drawing's code page. Expected bytes
 * are spelled out, so a mistake shared by both directions cannot hide behind a round trip. The
 * remaining tests cover the check for 8-bit content and the parsing of a single font code. The
 * tests share no state.
 */
#include "database/text/QeMTextCodePage.h"

#include "kernel/QeCodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// These are the library's own ids, not Windows code page numbers, which stand beside two of them.
constexpr int kAnsi1252 = 30;
constexpr int kJapanese = 38; // 932
constexpr int kSimplifiedChinese = 39; // 936

std::string bytesOf(const QeAnsiString& s) { return std::string(s.view()); }

// The string_view picks the overload for raw bytes, which carry no code page of their own, so the
// argument alone names the drawing's page.
QeString from(const std::string& bytes, const char16_t* bigFont, int codePage)
{
  return mtextFromAnsiString(std::string_view(bytes), QeString(bigFont), codePage);
}
} // namespace

TEST(MTextCodePage, PlainContentsGiveTheDrawingCodePage)
{
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"Plain text"), QeString(), kAnsi1252)), "Plain text");
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"\\H2;caf\u00E9"), QeString(), kAnsi1252)), "\\H2;caf\xE9");
  EXPECT_EQ(mtextToAnsiString(QeString(), QeString(), kAnsi1252).length(), 0);
  EXPECT_EQ(mtextToAnsiString(QeString(u"x"), QeString(), kAnsi1252).codePageId(), kAnsi1252);
}

// With a big font the two characters become 93 FA and 96 7B, their bytes in code page 932,
// although the drawing's page is 1252.
TEST(MTextCodePage, FragmentsTakeTheirFontsCodePage)
{
  // Big font of the style: the text in its code page, the codes in the drawing's.
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"\\H2;\u65E5\u672C"), QeString(u"bigfont.shx"), kAnsi1252)),
            "\\H2;\x93\xFA\x96\x7B");
  // A typeface with character set 134.
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"{\\fSimSun|c134;\u4E2D}x"), QeString(), kAnsi1252)),
            "{\\fSimSun|c134;\xD6\xD0}x");
  // A character the code page lacks is escaped.
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"a\u4E2Db"), QeString(), kAnsi1252)), "a\\U+4E2Db");
  // Stacks and paragraph codes travel in the drawing's code page unchanged.
  EXPECT_EQ(bytesOf(mtextToAnsiString(QeString(u"\\pxqc;\\S1/2;\\P\t"), QeString(), kAnsi1252)), "\\pxqc;\\S1/2;\\P\t");
}

TEST(MTextCodePage, DecodingCutsAtFontCodes)
{
  EXPECT_EQ(from("caf\xE9", u"", kAnsi1252), QeString(u"caf\u00E9"));
  // The closing brace ends the font's reach: D6 D0 is one character of page 936, while the E9
  // after it is again a 1252 byte.
  EXPECT_EQ(from("{\\fSimSun|c134;\xD6\xD0}\xE9", u"", kAnsi1252), QeString(u"{\\fSimSun|c134;\u4E2D}\u00E9"));
  // "\F" pieces before a "\f" stay in the drawing's code page.
  EXPECT_EQ(from("\\Ftxt|c134;\xE9\\fSimSun|c134;\xD6\xD0", u"", kAnsi1252),
            QeString(u"\\Ftxt|c134;\u00E9\\fSimSun|c134;\u4E2D"));
  // A font code without a character set leaves its piece in the drawing's page.
  EXPECT_EQ(from("\\fArial;\xE9", u"", kAnsi1252), QeString(u"\\fArial;\u00E9"));
}

// In 1252 the byte 93 is a quotation mark, but in 932 it leads a two-byte character, so 93 FA
// becomes one character under a big font. An escape in the text prevents this, and the same bytes
// then give two characters.
TEST(MTextCodePage, BigFontLeadBytesRedecodeTheText)
{
  EXPECT_EQ(from("\x93\xFA", u"bigfont.shx", kAnsi1252), QeString(u"\u65E5"));
  EXPECT_EQ(from("abc", u"bigfont", kAnsi1252), QeString(u"abc"));
  // Escapes keep the text as it is.
  EXPECT_EQ(from("\\U+4E2D\x93\xFA", u"bigfont.shx", kAnsi1252), QeString(u"\u4E2D\u201C\u00FA"));
}

// A string built from bytes must be decoded from those bytes, not from units already made with
// 1252, where D6 D0 would be two letters.
TEST(MTextCodePage, FromStringTakesItsBytes)
{
  QeString read("{\\fSimSun|c134;\xD6\xD0}", kAnsi1252);
  EXPECT_EQ(mtextFromAnsiString(read, QeString(), kAnsi1252), QeString(u"{\\fSimSun|c134;\u4E2D}"));
  QeAnsiString ansi("\x93\xFA", 2, kAnsi1252);
  EXPECT_EQ(mtextFromAnsiString(ansi, QeString(u"bigfont.shx"), kAnsi1252), QeString(u"\u65E5"));
}

TEST(MTextCodePage, TextAsReadTellsEightBitBytesWithoutMakingThem)
{
  // These strings hold two forms at once, which the check has to tell apart: units with a cached
  // 8-bit form, or source bytes with the units decoded from them.
  QeString cached(u"caf\u00E9");
  (void)static_cast<const char*>(cached); // the application's 8-bit form, not the text as read
  QeString cachedPlain(u"abc");
  (void)static_cast<const char*>(cachedPlain);
  QeString decoded("caf\xE9", 4, kAnsi1252);
  (void)decoded.view(); // the source bytes stay beside the units made from them
  QeString decodedPlain("x", 1, kJapanese);
  (void)decodedPlain.view();
  QeString utf8Decoded("caf\xC3\xA9");
  (void)utf8Decoded.view();
  const struct
  {
    const char* what;
    QeString text;
    bool mayHave8Bit;
  } cases[] = {
      {"empty", QeString(), false},
      {"7-bit units", QeString(u"Tag 1"), false},
      {"8-bit units", QeString(u"caf\u00E9"), true},
      {"source bytes, 8-bit", QeString("caf\xE9", 4, kAnsi1252), true},
      {"source bytes, 7-bit", QeString("abc", 3, kAnsi1252), false},
      {"source bytes, double-byte", QeString("\x93\xFA", 2, kJapanese), true},
      {"application cache, 8-bit units", cached, true},
      {"application cache, 7-bit units", cachedPlain, false},
      {"source bytes decoded, 8-bit", decoded, true},
      {"source bytes decoded, 7-bit", decodedPlain, false},
      {"application bytes decoded", utf8Decoded, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Taken before the check and compared after it, this shows that asking creates no second form.
    // It has to precede qedbTextAsRead, which may create one.
    const bool narrowBefore = c.text.hasOnlyNarrowText();
    EXPECT_EQ(qedbTextAsReadMayHave8Bit(c.text), c.mayHave8Bit);
    EXPECT_EQ(c.text.hasOnlyNarrowText(), narrowBefore);
    for (int page : {kAnsi1252, kJapanese, kSimplifiedChinese})
    {
      const std::string bytes = bytesOf(qedbTextAsRead(c.text, page));
      // Plain char may be signed, and E9 would then compare as negative, hence the cast.
      const bool has8Bit =
          std::any_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
      // A false answer must hold in each page tried. A true one is held to exactly in 1252 only,
      // as another page may lack the character and give no high byte for it.
      if (!c.mayHave8Bit)
      {
        EXPECT_FALSE(has8Bit) << page;
      }
      if (page == kAnsi1252)
      {
        EXPECT_EQ(has8Bit, c.mayHave8Bit);
      }
    }
  }
}

TEST(MTextCodePage, CodePageOfFontCode)
{
  EXPECT_EQ(codePageOfFontCode("\\fArial|b0|c134;x"), kSimplifiedChinese);
  EXPECT_EQ(codePageOfFontCode("\\fArial|c128|p2;"), kJapanese);
  EXPECT_EQ(codePageOfFontCode("\\fArial|b1;"), 0);
  // The semicolon ends the font code, so a character set behind it does not count.
  EXPECT_EQ(codePageOfFontCode("\\fArial;|c134"), 0);
  // A "|c" without digits reads as character set 0, which differs from having no "|c", where the
  // result is 0.
  EXPECT_EQ(codePageOfFontCode("\\fArial|c"), CodePageFromCharset(0));
  EXPECT_EQ(codePageOfFontCode(""), 0);
}

// Each text returns unchanged although the encoded bytes mix pages: the first goes from 936 inside
// the braces to 1252 for the accented letter behind them.
TEST(MTextCodePage, RoundTrip)
{
  const char16_t* texts[] = {
    u"{\\fSimSun|c134;\u4E2D\u6587}\\P\\H2x;caf\u00E9",
    u"\\S1/2;\\pxqc;\u00B0\u00B1",
    u"{\\fMS Gothic|c128;\u65E5\u672C}",
  };
  for (const char16_t* text : texts)
  {
    QeAnsiString bytes = mtextToAnsiString(QeString(text), QeString(), kAnsi1252);
    EXPECT_EQ(mtextFromAnsiString(bytes, QeString(), kAnsi1252), QeString(text)) << QeString(text).toUtf8();
  }
}
