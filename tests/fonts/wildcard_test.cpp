// Names against the drawing format's wildcard patterns.

#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8() + " against " + QeString(c.pattern).toUtf8());
    EXPECT_EQ(matchWildcard(QeString(c.name), QeString(c.pattern)), c.matches);
  }
}
