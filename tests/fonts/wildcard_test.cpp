// Names against the drawing format's wildcard patterns.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/QeWildcard.h"

TEST(Wildcard, PatternsOfTheFormat) {
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
  };
  const Case cases[] = {
      {u"DASH", u"d*", true},
      {u"DASH", u"?ASH", true},
      {u"DASH", u"[a-e]ASH", true},
      {u"DASH", u"DAS#", false},
      {u"DASH", u"[~a-e]ASH", false},
      {u"FASH", u"[~a-e]ASH", true},
      {u"L1", u"@#", true},
      {u"L-1", u"@.#", true},
      {u"LA1", u"@.#", false},
      {u"ANSI31", u"ANGLE,ANSI*", true},
      {u"ANGLE", u"~ANSI*", true},
      {u"ANSI31", u"~ANSI*", false},
      {u"BRICK", u"ANSI*,~ANGLE", true},
      {u"A,B", u"A`,B", true},
      {u"A", u"A`,B", false},
      {u"A*B", u"A`*B", true},
      {u"AXB", u"A`*B", false},
      {u"abc", u"***", true},
      {u"", u"*", true},
      {u"", u"?", false},
      {u"abc", u"*abcd", false},
      {u"abc", u"a***c", true},
      {u"x~y", u"x~y", true},
      {u"xy", u"x~y", false},
      // A star that must give back what it took.
      {u"aXbXc", u"*X*c", true},
      {u"abcabd", u"*ab?", true},
      {u"mississippi", u"m*iss*pi", true},
      {u"mississippi", u"m*iss*pix", false},
      {u"-", u"[-a]", true},
      {u"b", u"[a-]", false},
      {u"-", u"[a-]", true},
      {u"-", u"[~-]", false},
      {u"q", u"[~-]", true},
      {u"Layer0", u"LAYER[0-9]", true},
      // Sets and escapes after a star.
      {u"xa1b", u"*[0-9]*b", true},
      {u"xa1b", u"*[0-9]*c", false},
      {u"ab*", u"*`*", true},
      {u"ab", u"*`*", false},
      {u"aab", u"*[~a]", true},
      {u"aba", u"*[~a]", false},
      {u"a,b,c", u"*`,c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8() + " against " + QeString(c.pattern).toUtf8());
    EXPECT_EQ(matchWildcard(QeString(c.name), QeString(c.pattern)), c.matches);
  }
}

namespace {

// Every split of the subject tried at each star, in the plainest form: slow,
// but plainly the rule the matcher must agree with.
bool wildcardBySplits(std::u16string_view p, std::u16string_view s) {
  if (p.empty()) return s.empty();
  if (p[0] == u'*') {
    for (std::size_t k = 0; k <= s.size(); ++k)
      if (wildcardBySplits(p.substr(1), s.substr(k))) return true;
    return false;
  }
  if (s.empty()) return false;
  const char16_t c = s[0];
  bool ok = false;
  switch (p[0]) {
    case u'?': ok = true; break;
    case u'#': ok = c >= u'0' && c <= u'9'; break;
    case u'@': ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); break;
    case u'.': ok = !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')); break;
    default: ok = p[0] == c; break;
  }
  return ok && wildcardBySplits(p.substr(1), s.substr(1));
}

}  // namespace

// Every pattern of up to four elements over a small alphabet, against every
// short name, agrees with trying each split of the name at each star.
TEST(Wildcard, StarsAgreeWithTryingEverySplit) {
  const std::u16string elements = u"*?#.ab1";
  const std::u16string letters = u"ab1-";
  std::vector<std::u16string> patterns{u""};
  std::vector<std::u16string> names{u""};
  for (std::size_t len = 0, from = 0; len < 4; ++len) {
    const std::size_t to = patterns.size();
    for (std::size_t i = from; i < to; ++i)
      for (char16_t e : elements) patterns.push_back(patterns[i] + e);
    from = to;
  }
  for (std::size_t len = 0, from = 0; len < 5; ++len) {
    const std::size_t to = names.size();
    for (std::size_t i = from; i < to; ++i)
      for (char16_t e : letters) names.push_back(names[i] + e);
    from = to;
  }
  std::vector<QeString> nameStrings;
  for (const std::u16string& n : names) nameStrings.emplace_back(n.c_str());
  int disagreements = 0;
  for (const std::u16string& p : patterns) {
    const QeString pattern(p.c_str());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::u16string& n = names[i];
      if (matchWildcard(nameStrings[i], pattern) == wildcardBySplits(p, n)) continue;
      if (++disagreements <= 5)
        ADD_FAILURE() << QeString(n.c_str()).toUtf8() << " against " << QeString(p.c_str()).toUtf8();
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// A layer filter read from a drawing must not stall the program: many stars
// against a long name that almost matches.
TEST(Wildcard, ManyStarsOnALongNameEndAtOnce) {
  const QeString longRun(std::u16string(10000, u'a').c_str());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(matchWildcard(longRun, QeString(u"*a*a*a*a*a*a*a*a*b")));
  EXPECT_TRUE(matchWildcard(longRun, QeString(u"*a*a*a*a*a*a*a*a*a")));
  EXPECT_FALSE(matchWildcard(longRun, QeString(u"*a?*#*a*[ab]*a*c,~*a*a*a*")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
