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

// Standard backtracking: a star tries every split of the rest.
bool match(View p, std::size_t pi, View s, std::size_t si) {
  while (pi < p.size()) {
    const char16_t c = p[pi];
    if (c == u'*') {
      while (pi < p.size() && p[pi] == u'*') ++pi;
      if (pi == p.size()) return true;
      for (std::size_t k = si; k <= s.size(); ++k)
        if (match(p, pi, s, k)) return true;
      return false;
    }
    if (si >= s.size()) return false;
    const char16_t sc = s[si];
    switch (c) {
      case u'?': ++pi; break;
      case u'#':
        if (!u_isdigit(sc)) return false;
        ++pi;
        break;
      case u'@':
        if (!u_isalpha(sc)) return false;
        ++pi;
        break;
      case u'.':
        if (u_isalnum(sc)) return false;
        ++pi;
        break;
      case u'[':
        ++pi;
        if (!matchSet(p, pi, sc)) return false;
        break;
      case u'`':
        // A backquote at the very end stands for itself.
        if (pi + 1 < p.size()) ++pi;
        if (fold(p[pi]) != fold(sc)) return false;
        ++pi;
        break;
      default:
        if (fold(c) != fold(sc)) return false;
        ++pi;
        break;
    }
    ++si;
  }
  return si == s.size();
}

bool matchAlternative(View alternative, View subject) {
  if (!alternative.empty() && alternative[0] == u'~') return !match(alternative.substr(1), 0, subject, 0);
  return match(alternative, 0, subject, 0);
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
