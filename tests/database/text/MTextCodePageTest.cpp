#include "database/text/QeMTextCodePage.h"

#include "kernel/QeCodePage.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kAnsi1252 = 30;
constexpr int kJapanese = 38; // 932
constexpr int kSimplifiedChinese = 39; // 936

std::string bytesOf(const QeAnsiString& s) { return std::string(s.view()); }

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
  EXPECT_EQ(from("{\\fSimSun|c134;\xD6\xD0}\xE9", u"", kAnsi1252), QeString(u"{\\fSimSun|c134;\u4E2D}\u00E9"));
  // "\F" pieces before a "\f" stay in the drawing's code page.
  EXPECT_EQ(from("\\Ftxt|c134;\xE9\\fSimSun|c134;\xD6\xD0", u"", kAnsi1252),
            QeString(u"\\Ftxt|c134;\u00E9\\fSimSun|c134;\u4E2D"));
  // A font code without a character set leaves its piece in the drawing's page.
  EXPECT_EQ(from("\\fArial;\xE9", u"", kAnsi1252), QeString(u"\\fArial;\u00E9"));
}

TEST(MTextCodePage, BigFontLeadBytesRedecodeTheText)
{
  EXPECT_EQ(from("\x93\xFA", u"bigfont.shx", kAnsi1252), QeString(u"\u65E5"));
  EXPECT_EQ(from("abc", u"bigfont", kAnsi1252), QeString(u"abc"));
  // Escapes keep the text as it is.
  EXPECT_EQ(from("\\U+4E2D\x93\xFA", u"bigfont.shx", kAnsi1252), QeString(u"\u4E2D\u201C\u00FA"));
}

TEST(MTextCodePage, FromStringTakesItsBytes)
{
  QeString read("{\\fSimSun|c134;\xD6\xD0}", kAnsi1252);
  EXPECT_EQ(mtextFromAnsiString(read, QeString(), kAnsi1252), QeString(u"{\\fSimSun|c134;\u4E2D}"));
  QeAnsiString ansi("\x93\xFA", 2, kAnsi1252);
  EXPECT_EQ(mtextFromAnsiString(ansi, QeString(u"bigfont.shx"), kAnsi1252), QeString(u"\u65E5"));
}

TEST(MTextCodePage, CodePageOfFontCode)
{
  EXPECT_EQ(codePageOfFontCode("\\fArial|b0|c134;x"), kSimplifiedChinese);
  EXPECT_EQ(codePageOfFontCode("\\fArial|c128|p2;"), kJapanese);
  EXPECT_EQ(codePageOfFontCode("\\fArial|b1;"), 0);
  EXPECT_EQ(codePageOfFontCode("\\fArial;|c134"), 0);
  EXPECT_EQ(codePageOfFontCode("\\fArial|c"), CodePageFromCharset(0));
  EXPECT_EQ(codePageOfFontCode(""), 0);
}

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
