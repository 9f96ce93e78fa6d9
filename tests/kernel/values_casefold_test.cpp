// The ASCII shortcut of the case-blind comparison must agree with full
// folding for every character it may meet next to ASCII text.
#include "kernel/QeString.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "tests/LongSweeps.h"

namespace
{
int reference(const std::u16string& a, const std::u16string& b)
{
  UErrorCode err = U_ZERO_ERROR;
  const int r = u_strCaseCompare(a.c_str(), -1, b.c_str(), -1, U_FOLD_CASE_DEFAULT, &err);
  EXPECT_FALSE(U_FAILURE(err));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::u16string mapped(char16_t c, int32_t (*fn)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*))
{
  UChar out[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = fn(out, 8, reinterpret_cast<const UChar*>(&c), 1, "", &err);
  return U_FAILURE(err) ? std::u16string() : std::u16string(reinterpret_cast<char16_t*>(out), n);
}

std::u16string folded(char16_t c)
{
  UChar out[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(out, 8, reinterpret_cast<const UChar*>(&c), 1, U_FOLD_CASE_DEFAULT, &err);
  return U_FAILURE(err) ? std::u16string() : std::u16string(reinterpret_cast<char16_t*>(out), n);
}

TEST(ValuesCaseFold, AsciiShortcutAgreesWithFullFoldingOverTheBmp)
{
  // Contexts put the character at the start, after an ASCII run that differs
  // only in case, and before ASCII tails of either order.
  const std::u16string heads[] = {u"", u"Ab", u"aB"};
  const std::u16string tails[] = {u"", u"x", u"Y", u"\u00e9"};
  int mismatches = 0;
  // The gate takes every character up to U+07FF, every one that folds to an
  // ASCII letter and every seventh of the rest; a long run takes them all.
  const bool everyOne = lumetraLongSweeps();
  for (uint32_t u = 1; u <= 0xffff && mismatches < 10; ++u)
  {
    const char16_t c = static_cast<char16_t>(u);
    const std::u16string f = folded(c);
    if (!everyOne && u > 0x7ff && u % 7 != 0 && !(!f.empty() && f[0] < 0x80))
      continue;
    std::vector<std::u16string> partners = {
      std::u16string(1, static_cast<char16_t>(u - 1)),
      std::u16string(1, static_cast<char16_t>(u == 0xffff ? u : u + 1)),
      mapped(c, u_strToUpper),
      mapped(c, u_strToLower),
      f,
    };
    // The ASCII letter the character folds to or starts with, both cases.
    if (!f.empty() && f[0] < 0x80)
    {
      partners.push_back(std::u16string(1, f[0]));
      partners.push_back(std::u16string(1, static_cast<char16_t>(f[0] ^ 0x20)));
    }
    for (const auto& p : partners)
    {
      if (p.empty() || p.find(u'\0') != std::u16string::npos)
        continue;
      for (size_t h = 0; h < 3; ++h)
        for (const auto& t : tails)
        {
          const std::u16string a = heads[h] + std::u16string(1, c) + t;
          const std::u16string b = heads[h == 0 ? 0 : 3 - h] + p + tails[0];
          for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}})
          {
            const int want = reference(x, y);
            if (QeCompareNoCase(x.c_str(), y.c_str()) != want ||
                QeCompareNoCase(std::u16string_view(x), std::u16string_view(y)) != want)
            {
              ++mismatches;
              ADD_FAILURE() << "U+" << std::hex << u << " against U+" << static_cast<uint32_t>(p[0]);
            }
          }
        }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ValuesCaseFold, AsciiOrderAndEnds)
{
  struct Case
  {
    const char16_t* a;
    const char16_t* b;
    int want;
  } cases[] = {
    {u"LAYER", u"layer", 0},   {u"layer", u"LAYERS", -1}, {u"Z", u"a", 1},
    {u"_", u"a", -1},          {u"_", u"A", -1},          {u"[", u"a", -1},
    {u"abc\u00df", u"ABCSS", 0}, {u"k", u"\u212a", 0},     {u"s", u"\u017f", 0},
    {u"", u"\u00e9", -1},      {u"x\u0130", u"X", 1},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(QeCompareNoCase(c.a, c.b), c.want) << std::u16string(c.a).size();
    EXPECT_EQ(QeCompareNoCase(c.b, c.a), -c.want);
    EXPECT_EQ(reference(c.a, c.b), c.want);
  }
  // Lengths count in views: an embedded zero is a character.
  EXPECT_LT(QeCompareNoCase(std::u16string_view(u"a", 1), std::u16string_view(u"a\0", 2)), 0);
}
} // namespace
