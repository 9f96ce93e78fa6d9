#include "fonts/QeWildcard.h"

#include <unicode/uchar.h>

#include <string_view>
#include <vector>

namespace {

using View = std::u16string_view;

char32_t fold(char16_t c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

// One bracket set, from after its '[' to after its ']' (or the pattern's
// end). A hyphen between two characters is a range, except after a tilde.
bool matchSet(View p, std::size_t& at, char16_t c) {
  bool negate = false;
  while (at < p.size() && p[at] == u'~') {
    negate = true;
    ++at;
  }
  const char32_t fc = fold(c);
  bool hit = false;
  while (at < p.size() && p[at] != u']') {
    const char16_t ch = p[at];
    if (ch != u'~' && at + 2 < p.size() && p[at + 1] == u'-' && p[at + 2] != u']') {
      if (fc >= fold(ch) && fc <= fold(p[at + 2])) hit = true;
      at += 3;
    } else {
      if (fold(ch) == fc) hit = true;
      ++at;
    }
  }
  if (at < p.size()) ++at;
  return hit != negate;
}

// One non-star element against one subject character; `pi` moves past it.
// Every element but the star takes exactly one character.
bool matchOneElement(View p, std::size_t& pi, char16_t sc) {
  const char16_t c = p[pi];
  switch (c) {
    case u'?': ++pi; return true;
    case u'#': ++pi; return u_isdigit(sc) != 0;
    case u'@': ++pi; return u_isalpha(sc) != 0;
    case u'.': ++pi; return u_isalnum(sc) == 0;
    case u'[':
      ++pi;
      return matchSet(p, pi, sc);
    case u'`':
      // A backquote at the very end stands for itself.
      if (pi + 1 < p.size()) ++pi;
      return fold(p[pi++]) == fold(sc);
    default:
      ++pi;
      return fold(c) == fold(sc);
  }
}

// Greedy with one back-up point: since every other element takes one
// character, only the latest star ever needs to give back, so a pattern
// from a drawing costs at most pattern x subject steps, not one per split.
bool match(View p, View s) {
  std::size_t pi = 0;
  std::size_t si = 0;
  std::size_t starPi = View::npos;  // pattern position after the latest star
  std::size_t starSi = 0;           // where that star's run ends for now
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == u'*') {
      while (pi < p.size() && p[pi] == u'*') ++pi;
      if (pi == p.size()) return true;
      starPi = pi;
      starSi = si;
      continue;
    }
    std::size_t next = pi;
    if (pi < p.size() && matchOneElement(p, next, s[si])) {
      pi = next;
      ++si;
      continue;
    }
    if (starPi == View::npos) return false;
    pi = starPi;
    si = ++starSi;
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

bool matchAlternative(View alternative, View subject) {
  if (!alternative.empty() && alternative[0] == u'~') return !match(alternative.substr(1), subject);
  return match(alternative, subject);
}

}  // namespace

bool matchWildcard(const QeString& subject, const QeString& pattern) {
  const View p = pattern.view();
  const View s = subject.view();
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == u'`') {
      ++i;  // the escaped character, a comma included, belongs to the alternative
      continue;
    }
    if (p[i] == u',') {
      if (matchAlternative(p.substr(start, i - start), s)) return true;
      start = i + 1;
    }
  }
  return matchAlternative(p.substr(start), s);
}
