/*
 * Pins the string helpers to exact results: UTF-8 and UTF-16 conversion, caseless comparison,
 * trimming, decimal parsing, message formatting and path pieces. Each test calls the helpers
 * directly and shares no state with the others. Where a test runs a table of cases, the failing
 * input is printed with the failure.
 */
#include "platform/StringUtil.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(StringUtil, Utf8AndUtf16RoundTrip) {
  const std::string text = "Tür Π 図面 \xF0\x9F\x98\x80";
  std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Tür Π 図面 \U0001F600");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  // A byte that cannot be decoded becomes one U+FFFD and decoding goes on after it, so the z
  // survives.
  EXPECT_EQ(Utf8ToUtf16("a\xFFz"), u"a\uFFFDz");
  // The lone surrogate is added as a number because a u"" literal may not name one.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(Utf8ToUtf16(""), u"");
}

// Folding may change the length (ß matches SS), and both lower-case sigmas match Σ.
TEST(StringUtil, CaselessComparisonFoldsUnicode) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Model", "MODEL", true},   {"tür", "TÜR", true},       {"straße", "STRASSE", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true}, {"Model", "Modell", false}, {"", "", true},
      {"a", "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("a", "ab"), 0);
}

TEST(StringUtil, TrimLowerAndDecimal) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimRight("x  "), "x");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(ToLower("ÄBC.DWG"), "äbc.dwg");
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"1", 1}, {"  42abc", 42}, {"-7", -7}, {"abc", 0}, {"", 0}, {"+3", 3},
               {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1}};
  // Leading blanks are skipped, parsing stops at the first non-digit, and values beyond int are
  // held at its limits.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_EQ(FormatDecimal(-12), "-12");
}

TEST(StringUtil, FormatTextNeverReadsArgumentsAsPatterns) {
  EXPECT_EQ(FormatText("Open the file %s failed", {"/x/%s%n.dwg"}), "Open the file /x/%s%n.dwg failed");
  // A pattern without an argument becomes empty text.
  EXPECT_EQ(FormatText("%s-%s 100%%", {"a"}), "a- 100%");
}

TEST(StringUtil, PathsAndReplacing) {
  EXPECT_EQ(FileNamePart("/a/b/c.dwg"), "c.dwg");
  EXPECT_EQ(FileNamePart("C:\\plans\\a1.dwg"), "a1.dwg");
  EXPECT_EQ(FileNamePart("x.dwg"), "x.dwg");
  EXPECT_EQ(ReplaceAll("it's 'q'", "'", "''"), "it''s ''q''");
  EXPECT_EQ(RemoveAll("\"a\" b", '"'), "a b");
  EXPECT_TRUE(EndsWithNoCase("OUT.CSV", ".csv"));
  EXPECT_FALSE(EndsWithNoCase("sv", ".csv"));
}
