/*
 * Holds the formatter to the C library's printf where the two should agree, and to literal results
 * where it has conventions of its own: the I64 and I32 prefixes, wide and narrow strings, %p and
 * %n. Numeric cases mostly run through expectLikePrintf, which formats the same arguments twice
 * and compares. The string cases rest on UTF-16 for wide text and UTF-8 for narrow text, with
 * conversion between them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/QeFormat.h"

namespace
{
// Gives one char for each UTF-16 unit, with '?' for non-ASCII, so the size of the result equals
// the size of the input.
std::string u8(const std::u16string& s)
{
  std::string out;
  for (char16_t c : s)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Numbers must read as the C library prints them in the "C" locale.
template <class... Args>
void expectLikePrintf(const char* fmt, Args... args)
{
  // Large enough for the longest case: DBL_MAX under %f takes 309 digits, a point and 6 decimals,
  // 316 characters in all.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  EXPECT_EQ(QeFormatNarrow(fmt, args...), std::string(buf)) << "format " << fmt;
}
} // namespace

TEST(FormatNumbers, IntegersMatchTheCLibrary)
{
  expectLikePrintf("%d|%i|%u", 42, -17, 4000000000u);
  expectLikePrintf("[%5d][%-5d][%05d][%+d][% d]", 42, 42, -42, 7, 7);
  // A precision switches the zero flag off for integers: %08.3d of 5 gives five blanks and then
  // 005.
  expectLikePrintf("[%.3d][%8.3d][%-8.3d][%08.3d]", 5, -5, 5, 5);
  // Zero with precision 0 prints no digits at all, except that # with %o still forces a single 0.
  expectLikePrintf("[%.0d][%.0x][%#.0o]", 0, 0u, 0u);
  expectLikePrintf("[%x][%X][%#x][%#X][%#o][%o]", 255u, 255u, 255u, 255u, 8u, 8u);
  // # adds no 0x to a zero value, and with the zero flag the prefix counts toward the width: 26
  // gives 0x00001a.
  expectLikePrintf("[%#x][%#08x][%-#8x]", 0u, 26u, 26u);
  // The h and hh sizes cut the value down: 70000 becomes 4464 and 300 becomes 44.
  expectLikePrintf("[%hd][%hu][%hhd][%hhu]", 70000, 70000, 300, 300);
  expectLikePrintf("[%ld][%lu][%lld][%llu]", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX);
  expectLikePrintf("[%zu][%zd]", static_cast<size_t>(123), static_cast<ptrdiff_t>(-3));
  // A negative '*' width means left-justify, so -6 with 4 prints the 4 followed by five blanks.
  expectLikePrintf("[%*d][%-*d][%.*d][%*d]", 6, 1, 6, 2, 4, 3, -6, 4);
  expectLikePrintf("[%d][%d]", INT_MIN, INT_MAX);
}

TEST(FormatNumbers, WindowsSizePrefixes)
{
  EXPECT_EQ(QeFormatNarrow("%I64d %I64u %I64X", -9000000000LL, 18000000000ULL, 0xABCDEF0123ULL),
            "-9000000000 18000000000 ABCDEF0123");
  EXPECT_EQ(QeFormatNarrow("%I32d %I32x", -5, 0xffu), "-5 ff");
  EXPECT_EQ(QeFormatWide(u"%I64d", 1234567890123LL), u"1234567890123");
}

TEST(FormatNumbers, FloatsMatchTheCLibrary)
{
  // Picked for edges: negative zero, the smallest denormal, the largest double, the exact tie 2.5
  // under %.0f, and 0.0001 against 0.00001, where %g changes from fixed to exponent form.
  const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 1e-5, 123456789.125, 1e300, 5e-324, 1.0 / 3.0, 100000.0,
                           1e15, 0.0001, 0.00001, DBL_MAX};
  const char* formats[] = {"%f", "%e", "%g", "%E", "%G", "%.0f", "%.0e", "%.0g", "%.3f", "%.10e", "%.12g",
                           "%#.0f", "%#.0e", "%#g", "%#.3g", "%+f", "% e", "%012.4f", "%-12.2e|", "%12g", "%012g"};
  for (const char* fmt : formats)
    for (double v : values)
      expectLikePrintf(fmt, v);
  expectLikePrintf("%f %F %e %g", INFINITY, -INFINITY, NAN, INFINITY);
  expectLikePrintf("%Lf %Lg", 1.25L, 1e20L);
}

TEST(FormatNumbers, IndependentOfTheCLocale)
{
  // A locale with a decimal comma must not change our output.
  const char* oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  const std::string saved = oldLocale ? oldLocale : "C";
  // A failed setlocale returns null and changes nothing, so the French locale is tried only when
  // the German one is missing.
  const bool changed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(QeFormatNarrow("%.2f %g", 3.25, 0.5), "3.25 0.5");
  EXPECT_EQ(QeFormatWide(u"%.2f", 3.25), u"3.25");
  // Put back for the tests that follow, since expectLikePrintf compares with snprintf, which obeys
  // the locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!changed)
    GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(FormatWide, StringConventions)
{
  const char16_t* wide = u"wide\u00e9";
  const char* narrow = "na\xc3\xafve"; // UTF-8 "naïve"
  // In a wide format plain %s takes UTF-16 and plain %S takes UTF-8. An l or h prefix overrides
  // that, so %lS is wide and %hs is narrow.
  EXPECT_EQ(QeFormatWide(u"%s|%ls|%lS", wide, wide, wide), u"wide\u00e9|wide\u00e9|wide\u00e9");
  EXPECT_EQ(QeFormatWide(u"%S|%hs|%hS", narrow, narrow, narrow), u"na\u00efve|na\u00efve|na\u00efve");
  EXPECT_EQ(QeFormatWide(u"[%8s][%-8s][%.3s]", u"abc", u"abc", u"abcdef"), u"[     abc][abc     ][abc]");
  // Precision counts UTF-16 units of output, not input bytes: two units keep two of the three
  // letters, which is four bytes of UTF-8.
  EXPECT_EQ(QeFormatWide(u"[%.2S]", "\xc3\xa9\xc3\xa9\xc3\xa9"), u"[\u00e9\u00e9]");
  // A surrogate pair is not split by a precision.
  EXPECT_EQ(QeFormatWide(u"[%.1S]", "\xf0\x9f\x98\x80"), u"[]");
  EXPECT_EQ(QeFormatWide(u"[%.2S]", "\xf0\x9f\x98\x80"), u"[\U0001F600]");
  EXPECT_EQ(QeFormatWide(u"%c%lc%C%hc", u'\u0416', u'x', 'y', 'z'), u"\u0416xyz");
  EXPECT_EQ(QeFormatWide(u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
            u"(null) (null)");
  // Ill-formed UTF-8 becomes U+FFFD.
  EXPECT_EQ(QeFormatWide(u"%S", "a\xff" "b"), u"a\uFFFDb");
}

TEST(FormatNarrow, StringConventions)
{
  const char16_t* wide = u"\u00e9t\u00e9";
  EXPECT_EQ(QeFormatNarrow("%s|%hs", "abc", "def"), "abc|def");
  // In a narrow format %s is the narrow one, while %S, %ls and %lS take UTF-16 and write UTF-8.
  EXPECT_EQ(QeFormatNarrow("%ls|%S|%lS", wide, wide, wide), "\xc3\xa9t\xc3\xa9|\xc3\xa9t\xc3\xa9|\xc3\xa9t\xc3\xa9");
  // Precision counts output bytes and never splits a character.
  EXPECT_EQ(QeFormatNarrow("[%.3ls]", wide), "[\xc3\xa9t]");
  // The first letter needs two bytes, so a precision of 1 leaves it out whole, while 3 above has
  // room for it and the t.
  EXPECT_EQ(QeFormatNarrow("[%.1ls]", wide), "[]");
  EXPECT_EQ(QeFormatNarrow("%c%lc%C", 'a', u'\u00e9', u'b'), "a\xc3\xa9" "b");
  EXPECT_EQ(QeFormatNarrow("%ls", static_cast<const char16_t*>(nullptr)), "(null)");
  // A lone surrogate becomes U+FFFD.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // The expected literal is split before b because b is a hex digit and would otherwise join the
  // escape.
  EXPECT_EQ(QeFormatNarrow("%ls", lone), "a\xef\xbf\xbd" "b");
}

TEST(FormatMisc, PercentPointerAndOddDirectives)
{
  EXPECT_EQ(QeFormatNarrow("100%% %d%%", 5), "100% 5%");
  // Pointers print as 16 zero-padded hex digits without 0x.
  EXPECT_EQ(QeFormatNarrow("%p", reinterpret_cast<void*>(0x1234)), "0000000000001234");
  // Unknown conversions and a dangling '%' are copied as they stand.
  EXPECT_EQ(QeFormatNarrow("a%yb"), "a%yb");
  EXPECT_EQ(QeFormatNarrow("end%"), "end%");
  EXPECT_EQ(QeFormatNarrow("end%-5"), "end%-5");
  // %n consumes its argument and writes nothing.
  int n = 77;
  EXPECT_EQ(QeFormatNarrow("ab%nc%d", &n, 3), "abc3");
  // n keeps its 77, while the 3 in the output shows that %n did step past its pointer argument.
  EXPECT_EQ(n, 77);
  EXPECT_EQ(QeFormatNarrow(nullptr), "");
  EXPECT_EQ(QeFormatWide(u"%d %s", 3, u"x"), u"3 x");
}

TEST(FormatMisc, OutputHasNoFixedLimit)
{
  const std::string longText(100000, 'x');
  EXPECT_EQ(QeFormatNarrow("<%s>", longText.c_str()).size(), 100002u);
  EXPECT_EQ(QeFormatNarrow("%100000d", 1).size(), 100000u);
  EXPECT_EQ(QeFormatNarrow("%.400f", 1.0).size(), 402u);
  // 1e308 has 309 digits before the point; the point and three decimals make the other 4.
  EXPECT_EQ(u8(QeFormatWide(u"%.3f", 1e308)).size(), 309u + 4u);
  // A huge width from '*' does not wrap around.
  EXPECT_EQ(QeFormatNarrow("%-*d|", -3, 1), "1  |");
}

namespace
{
// Turns its variable arguments into the va_list that QeFormatWideV takes. That call replaces the
// content of out, unlike the QeAppend functions, which add to it.
void formatInto(std::u16string& out, const char16_t* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  QeFormatWideV(out, fmt, args);
  va_end(args);
}
} // namespace

TEST(FormatMisc, AppendAndReplace)
{
  std::u16string out = u"old";
  formatInto(out, u"%d-%ls", 7, u"new");
  EXPECT_EQ(out, u"7-new");
  out = u"old";
  QeAppendFormatWide(out, u"+%d", 1);
  EXPECT_EQ(out, u"old+1");
  std::string narrow = "x";
  QeAppendFormatNarrow(narrow, "%s", "y");
  EXPECT_EQ(narrow, "xy");
}
