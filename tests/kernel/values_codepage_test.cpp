#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeString.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>

namespace
{
std::u16string toWide(int id, const std::string& bytes)
{
  std::u16string out;
  CodePageTextToUnicode(id, bytes.data(), static_cast<int>(bytes.size()), out);
  return out;
}

std::string toBytes(int id, const std::u16string& units)
{
  std::string out;
  UnicodeToCodePageText(id, units.data(), static_cast<int>(units.size()), out);
  return out;
}

TEST(ValuesCodePage, WindowsCodePages)
{
  struct
  {
    int id;
    int cp;
  } cases[] = {{22, 932}, {38, 932}, {0, 3}, {1, 3}, {43, 3}, {45, 3}, {23, 10000}, {30, 1252}, {99, 3}, {31, 936},
               {44, 1258}, {24, 950}, {25, 949}};
  for (auto c : cases)
    EXPECT_EQ(CodePageToWindows(c.id), c.cp) << c.id;
  EXPECT_EQ(std::u16string(CodePageName(30)), u"ansi_1252");
  EXPECT_EQ(std::u16string(CodePageName(43)), u"undefined");
  EXPECT_TRUE(IsMultiByteCodePage(22));
  EXPECT_TRUE(IsMultiByteCodePage(42));
  EXPECT_FALSE(IsMultiByteCodePage(43));
  EXPECT_FALSE(IsMultiByteCodePage(30));
  EXPECT_EQ(CodePageAlias(26), 42);
}

TEST(ValuesCodePage, CharsetsAndBigFonts)
{
  EXPECT_EQ(CodePageFromCharset(0), 30);
  EXPECT_EQ(CodePageFromCharset(2), 30);
  EXPECT_EQ(CodePageFromCharset(128), 38);
  EXPECT_EQ(CodePageFromCharset(0x10000 + 204), 29);
  EXPECT_EQ(CodePageFromCharset(77), 0);
  EXPECT_EQ(CodePageFromBigFontName(u"C:\\fonts\\BIGFONT"), 38);
  EXPECT_EQ(CodePageFromBigFontName(u"/usr/share/fonts/BIGFONT"), 38);
  EXPECT_EQ(CodePageFromBigFontName(u"gbcbig.shx"), 39);
  EXPECT_EQ(CodePageFromBigFontName(u"chineset"), 41);
  EXPECT_EQ(CodePageFromBigFontName(u"whgtxt.SHX"), 40);
  EXPECT_EQ(CodePageFromBigFontName(u"txt.shx"), 0);
  EXPECT_EQ(CodePageFromBigFontName(nullptr), 0);
}

TEST(ValuesCodePage, LeadBytes)
{
  EXPECT_TRUE(IsLeadByte(0x81, 38));
  EXPECT_TRUE(IsLeadByte(0x81, 22));
  EXPECT_TRUE(IsLeadByte(0xFC, 38));
  EXPECT_FALSE(IsLeadByte(0xA1, 38));
  EXPECT_TRUE(IsLeadByte(0xB0, 39));
  EXPECT_FALSE(IsLeadByte(0x81, 30));
}

TEST(ValuesCodePage, SingleCharacters)
{
  char16_t unit = 0;
  EXPECT_EQ(CodePageCharToUnicode(0xE9, 30, unit), 0);
  EXPECT_EQ(unit, u'\u00e9');
  EXPECT_EQ(CodePageCharToUnicode(0x815C, 38, unit), 0);
  EXPECT_EQ(unit, u'\u2015');
  EXPECT_EQ(CodePageCharToUnicode(0xB1, 38, unit), 0); // half-width katakana
  EXPECT_EQ(unit, u'\uff71');
  EXPECT_EQ(CodePageCharToUnicode(0x41, 1, unit), 0);
  EXPECT_EQ(unit, u'A');
  // A byte that is not UTF-8 reads through the identity table of "undefined".
  EXPECT_EQ(CodePageCharToUnicode(0xE9, 0, unit), 0);
  EXPECT_EQ(unit, u'\u00e9');
  uint16_t code = 0;
  EXPECT_EQ(UnicodeToCodePageChar(u'\u00e9', 30, code), 0);
  EXPECT_EQ(code, 0xE9);
  EXPECT_EQ(UnicodeToCodePageChar(u'\u2015', 38, code), 0);
  EXPECT_EQ(code, 0x815C);
  EXPECT_EQ(UnicodeToCodePageChar(u'\u4e00', 30, code), kQeCodepageNotFound);
  EXPECT_EQ(UnicodeToCodePageChar(u'\u00e9', 11, code), 0);
  EXPECT_EQ(code, 0x82); // dos437
}

// A font's character goes to the first page of the set that holds it: the
// ANSI pages before the double-byte ones, whatever the font's own page.
TEST(ValuesCodePage, FontCharactersTakeTheFirstPageThatHoldsThem)
{
  struct Case
  {
    char16_t unit;
    int id;
    int result;
    uint16_t code;
  };
  const Case cases[] = {
    {u'A', 38, 0, 0x41},
    {u'\u00e9', 38, 0, 0xE9},   // 1252, not the GBK code
    {u'\u0416', 38, 0, 0xC6},   // 1251, although 932 holds it too
    {u'\u03b1', 30, 0, 0xE1},   // 1253
    {u'\u4e00', 30, 0, 0x88EA}, // 932 before 936
    {u'\uac00', 30, 0, 0xB0A1}, // 949
    {u'\u10a0', 30, kQeCodepageNotFound, 0},
  };
  for (const Case& c : cases)
  {
    uint16_t code = 0;
    EXPECT_EQ(UnicodeToFontCodePageChar(c.unit, c.id, code), c.result) << std::hex << int(c.unit);
    if (c.result == 0)
    {
      EXPECT_EQ(code, c.code) << std::hex << int(c.unit);
    }
  }
}

// Every unit a byte of a single-byte page reads as writes back as the
// lowest byte that reads as it; a unit no byte gives has no byte.
TEST(ValuesCodePage, SingleBytePagesWriteEachUnitBackAsItsLowestByte)
{
  for (int page : {1252, 1251, 1253, 1255, 437, 850, 10000})
  {
    ASSERT_TRUE(PlatformCodePageValid(page)) << page;
    int mapped = 0;
    for (int b = 1; b < 256; ++b)
    {
      const char byte = static_cast<char>(b);
      char16_t unit = 0;
      if (!PlatformMultiByteToWide(page, &byte, 1, unit))
        continue;
      ++mapped;
      int lowest = 1;
      for (char16_t other = 0; lowest < b; ++lowest)
      {
        const char candidate = static_cast<char>(lowest);
        if (PlatformMultiByteToWide(page, &candidate, 1, other) && other == unit)
          break;
      }
      unsigned char bytes[2] = {0, 0};
      int count = 0;
      bool usedDefault = false;
      ASSERT_TRUE(PlatformWideToMultiByte(page, unit, bytes, count, usedDefault)) << page << " " << b;
      EXPECT_EQ(count, 1) << page << " " << b;
      EXPECT_EQ(bytes[0], lowest) << page << " " << b;
    }
    EXPECT_GT(mapped, 127) << page;
    unsigned char bytes[2] = {0, 0};
    int count = 0;
    bool usedDefault = false;
    for (char16_t none : {char16_t(0x4E00), char16_t(0xFFFF), char16_t(0xD800)})
      EXPECT_FALSE(PlatformWideToMultiByte(page, none, bytes, count, usedDefault)) << page << " " << int(none);
  }
}

// Each byte of a single-byte page reads as the converter gives that byte
// alone: pages with bytes of no character (between others, or all above
// 0x7F) and pages without any.
TEST(ValuesCodePage, SingleBytePagesReadEachByteAsTheConverterAlone)
{
  const std::pair<int, const char*> pages[] = {
      {1252, "windows-1252"}, {1253, "windows-1253"}, {1255, "windows-1255"}, {874, "windows-874"},
      {864, "ibm-864"},       {28596, "ISO-8859-6"},  {28598, "ISO-8859-8"},  {20127, "US-ASCII"},
      {10000, "macintosh"},   {437, "ibm-437"},       {28591, "ISO-8859-1"},
  };
  for (const auto& [page, name] : pages)
  {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &err);
    ASSERT_TRUE(conv && U_SUCCESS(err)) << name;
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    int holes = 0;
    for (int b = 1; b < 256; ++b)
    {
      const char byte = static_cast<char>(b);
      UChar out[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_resetToUnicode(conv);
      const int32_t n = ucnv_toUChars(conv, out, 4, &byte, 1, &e);
      const bool expected = U_SUCCESS(e) && n == 1;
      holes += expected ? 0 : 1;
      char16_t unit = 0;
      EXPECT_EQ(PlatformMultiByteToWide(page, &byte, 1, unit), expected) << name << " " << b;
      if (expected)
      {
        EXPECT_EQ(unit, out[0]) << name << " " << b;
      }
    }
    ucnv_close(conv);
    if (page == 20127)
    {
      EXPECT_EQ(holes, 128);
    }
    if (page == 1253)
    {
      EXPECT_GT(holes, 0) << name;
    }
  }
}

TEST(ValuesCodePage, TextToUnicode)
{
  EXPECT_EQ(toWide(30, "\\U+00e9"), u"\u00e9");
  EXPECT_EQ(toWide(38, "\\u+00E9x"), u"\u00e9x");
  EXPECT_EQ(toWide(30, "\\M+1815C"), u"\u2015");
  EXPECT_EQ(toWide(30, "\\M+1815"), u"\\M+1815"); // cut short: kept
  EXPECT_EQ(toWide(30, "caf\xe9"), u"caf\u00e9");
  EXPECT_EQ(toWide(23, "\xa0"), u"\u2020");
  EXPECT_EQ(toWide(38, "\x82\xa0"), u"\u3042");
  EXPECT_EQ(toWide(38, "a\x82"), u"a\u0082"); // lead byte at the end
  EXPECT_EQ(toWide(39, "\xb0\xa1"), u"\u554a");
  EXPECT_EQ(toWide(31, "\xb0\xa1"), u"\u554a"); // alias of 39
  EXPECT_EQ(toWide(40, "\xb0\xa1"), u"\uac00");
  EXPECT_EQ(toWide(41, "\xb0\xa1"), u"\u965b");
  // A two-byte code without a character is kept as an escape that reads back.
  EXPECT_EQ(toWide(38, "\x85\x40"), u"\\M+18540");
  EXPECT_EQ(toBytes(38, toWide(38, "\x85\x40")), "\\M+18540");
  EXPECT_EQ(toWide(45, "\xe2\x82\xac"), u"\u20ac");
  EXPECT_EQ(toWide(45, "\xf0\x9f\x98\x80"), u"\U0001F600");
  EXPECT_EQ(toWide(45, "bad\xe9"), u"bad\u00e9");
  EXPECT_EQ(toWide(30, std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(toWide(30, ""), u"");
}

// A byte above 0x7F or an escape anywhere in a run of plain letters, at
// every place of texts around the eight-byte step, reads as itself.
TEST(ValuesCodePage, PlainRunsEndAtTheFirstByteThatIsNot)
{
  for (int length = 1; length <= 20; ++length)
    for (int at = 0; at < length; ++at)
    {
      std::string high(static_cast<size_t>(length), 'a');
      high[static_cast<size_t>(at)] = '\xE9';
      std::u16string expected(static_cast<size_t>(length), u'a');
      expected[static_cast<size_t>(at)] = u'\u00e9';
      EXPECT_EQ(toWide(30, high), expected) << length << " " << at;

      std::string escaped = std::string(static_cast<size_t>(at), 'a') + "\\U+0042" +
                            std::string(static_cast<size_t>(length - at), 'a');
      std::u16string unescaped = std::u16string(static_cast<size_t>(at), u'a') + u"B" +
                                 std::u16string(static_cast<size_t>(length - at), u'a');
      EXPECT_EQ(toWide(30, escaped), unescaped) << length << " " << at;
    }
}

TEST(ValuesCodePage, UnicodeToText)
{
  EXPECT_EQ(toBytes(30, u"\u4e00"), "\\U+4E00");
  EXPECT_EQ(toBytes(30, u"caf\u00e9"), "caf\xe9");
  EXPECT_EQ(toBytes(38, u"\u3042"), "\x82\xa0");
  EXPECT_EQ(toBytes(38, u"\\U+1234"), "\\U+1234");
  EXPECT_EQ(toBytes(45, u"\u20ac\U0001F600"), "\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(toBytes(45, u"\xd800x"), "\\U+D800x");
  // ASCII before and after other characters, and ASCII alone.
  EXPECT_EQ(toBytes(45, u"ab\u00e9cd"), "ab\xc3\xa9" "cd");
  EXPECT_EQ(toBytes(30, u"abcd"), "abcd");
  // Round trips through every single-byte table.
  for (int id : {2, 3, 11, 12, 23, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37})
  {
    std::u16string wide = toWide(id, "\xc0\xe0\xf0");
    EXPECT_EQ(toWide(id, toBytes(id, wide)), wide) << id;
  }
}

// Korean Johab (id 42 and its alias 26): Hangul codes are composed from
// their jamo indices, symbols and Hanja sit on KS X 1001 rows.
TEST(ValuesCodePage, JohabTextBothWays)
{
  struct
  {
    const char* bytes;
    std::u16string units;
  } cases[] = {
    {"\x88\x61", u"\uac00"},                     // first syllable
    {"\xd3\xbd", u"\ud7a3"},                     // last syllable
    {"A\x88\x61" "B\\", u"A\uac00B\\"},         // ASCII around it; 0x5C stays a backslash
    {"\x88\x41\x84\x61\x84\x44", u"\u3131\u314f\u3133"}, // lone initial, medial, final cluster
    {"\xd9\x31\xd9\xe6\xda\xd5", u"\u3000\u20ac\u3165"}, // symbol rows, both halves of a lead byte
    {"\xe0\x31\xf9\xfe", u"\u4f3d\u8a70"},           // first and last Hanja
  };
  for (int id : {42, 26})
    for (const auto& c : cases)
    {
      EXPECT_EQ(toWide(id, c.bytes), c.units) << id << " " << c.bytes;
      EXPECT_EQ(toBytes(id, c.units), c.bytes) << id << " " << c.bytes;
    }
  // Codes without a character keep their bytes as an escape that reads back:
  // all three jamo empty, a lone final that an initial spells, row 4's
  // modern jamo in the symbol area, the user area.
  for (const char* none : {"\x84\x41", "\x84\x42", "\xda\xa1", "\xd8\x31", "\xd9\x80"})
  {
    const std::u16string wide = toWide(42, none);
    ASSERT_EQ(wide.size(), 8u) << none;
    EXPECT_EQ(wide.substr(0, 4), u"\\M+4") << none;
    EXPECT_EQ(toWide(42, toBytes(42, wide)), wide) << none;
  }
  EXPECT_EQ(toWide(42, "a\x88"), u"a\u0088"); // lead byte at the end
  EXPECT_EQ(toWide(42, "\xff"), u"\u00ff");   // no lead byte, no character
  EXPECT_EQ(toBytes(42, u"\u0e01"), "\\U+0E01");
  EXPECT_TRUE(IsLeadByte(0x84, 42));
  EXPECT_TRUE(IsLeadByte(0xF9, 26));
  for (unsigned char b : {0x83, 0xD4, 0xDF, 0xFA})
    EXPECT_FALSE(IsLeadByte(b, 42)) << int(b);
  EXPECT_TRUE(IsValidCodePageId(26));

  // Every syllable and every modern compatibility jamo has one code that
  // reads back to it.
  for (char16_t unit = 0xAC00; unit <= 0xD7A3; ++unit)
  {
    uint16_t code = 0;
    char16_t back = 0;
    ASSERT_EQ(UnicodeToCodePageChar(unit, 42, code), 0) << int(unit);
    ASSERT_EQ(CodePageCharToUnicode(code, 42, back), 0) << int(unit);
    ASSERT_EQ(back, unit) << std::hex << code;
  }
  for (char16_t unit = 0x3131; unit <= 0x3163; ++unit)
  {
    uint16_t code = 0;
    char16_t back = 0;
    ASSERT_EQ(UnicodeToCodePageChar(unit, 42, code), 0) << int(unit);
    EXPECT_LT(code, 0xD400) << int(unit); // a Hangul code, not the symbol row
    ASSERT_EQ(CodePageCharToUnicode(code, 42, back), 0) << int(unit);
    EXPECT_EQ(back, unit) << std::hex << code;
  }
}

TEST(ValuesCodePage, Utf8Converters)
{
  std::u16string w;
  Utf8ToUtf16("\xe2\x82\xac", 3, w);
  EXPECT_EQ(w, u"\u20ac");
  Utf8ToUtf16("\xc3", 1, w);
  EXPECT_EQ(w, u"\u00c3");
  Utf8ToUtf16("\xf0\x9f\x98\x80", 4, w);
  EXPECT_EQ(w, u"\U0001F600");
  Utf8ToUtf16("ab\xe2\x82", 4, w); // cut short: read as a two-byte form
  EXPECT_EQ(w, u"ab\u0082");
  std::string b;
  Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600", 0, b);
  EXPECT_EQ(b, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(ValuesCodePage, WeightedSums)
{
  EXPECT_EQ(WeightedCharSum(QeAnsiString("\xff")), -1.0);
  EXPECT_EQ(WeightedCharSum(QeAnsiString("ab")), 97.0 + 2 * 98.0);
  EXPECT_EQ(WeightedCharSum(QeString(u"\xffff")), 65535.0);
}

TEST(ValuesCodePage, ValidIds)
{
  EXPECT_TRUE(IsValidCodePageId(30));
  EXPECT_TRUE(IsValidCodePageId(1));
  EXPECT_TRUE(IsValidCodePageId(42)); // mappings marked loaded
}
} // namespace
