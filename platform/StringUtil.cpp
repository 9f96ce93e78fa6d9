/*
 * Converts, compares, trims and formats text, with ICU doing the Unicode work. Caseless comparison
 * and lower-casing take a byte-wise path for pure ASCII and otherwise go through UTF-16, the form
 * ICU works on. EqualsNoCase and EndsWithNoCase rest on CompareNoCase, so a change to its folding
 * reaches them too. The functions share no state.
 */
#include "platform/StringUtil.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <charconv>
#include <climits>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<size_t>(INT32_MAX)) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = 0;
  // The first call has no buffer and only measures, so a buffer overflow error is the expected
  // outcome; the second call fills a string of exactly that length.
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(static_cast<size_t>(length), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                       0xFFFD, nullptr, &err);
  // An exact fit leaves no room for a terminator, which ICU reports as a warning; U_FAILURE is
  // false for warnings.
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // One UTF-16 unit takes at most three UTF-8 bytes, so this bound keeps the measured length
  // within int32_t.
  if (text.size() > static_cast<size_t>(INT32_MAX / 3)) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                     nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::string out(static_cast<size_t>(length), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Returns exactly -1, 0 or 1. One non-ASCII side sends both through ICU, where folding may change
// the length: "Straße" equals "STRASSE".
int CompareNoCase(std::string_view a, std::string_view b) {
  // ASCII folds to the same order as the full folding; most names are ASCII.
  if (IsAscii(a) && IsAscii(b)) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // With equal beginnings the shorter text sorts first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
  UErrorCode err = U_ZERO_ERROR;
  int32_t r = u_strCaseCompare(wa.data(), static_cast<int32_t>(wa.size()), wb.data(),
                               static_cast<int32_t>(wb.size()), U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err)) return wa.compare(wb) < 0 ? -1 : (wa == wb ? 0 : 1);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// The empty locale name selects ICU's root locale, so "I" becomes "i" whatever the system
// language. The length is measured because lower-casing can change it; if ICU fails, the text
// comes back unchanged.
std::string ToLower(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
  }
  std::u16string w = Utf8ToUtf16(text);
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = u_strToLower(nullptr, 0, w.data(), static_cast<int32_t>(w.size()), "", &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::string(text);
  std::u16string out(static_cast<size_t>(length), u'\0');
  err = U_ZERO_ERROR;
  u_strToLower(out.data(), length, w.data(), static_cast<int32_t>(w.size()), "", &err);
  if (U_FAILURE(err)) return std::string(text);
  return Utf16ToUtf8(out);
}

// Bytes of multi-byte UTF-8 characters never match, so trimming cannot cut into one.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsSpace(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

// The inner temporary lives until the end of the full expression, and TrimLeft returns a copy of
// its own.
std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  // The tail is cut by the suffix's byte length before any folding.
  return EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving `pos`, and the loop would not
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search resumes behind the match, so inserted text is not searched again: replacing "aa"
    // by "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string RemoveAll(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char x : text)
    if (x != c) out.push_back(x);
  return out;
}

int ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // Growth stops once the value exceeds 2147483648, so it never passes 21474836489 and cannot
    // overflow long long. Later digits are still consumed, and the clamps below bring the value
    // into range: "99999999999" stops at 9999999999 and yields INT_MAX.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
  }
  if (!any) return 0;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string FormatDecimal(long long value) {
  char buf[32];
  // A long long needs at most 20 characters with its sign, so the buffer suffices and the error
  // code needs no test.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// "%s: 100%%" with "a" gives "a: 100%". A "%s" without an argument left yields nothing, surplus
// arguments are ignored, and a "%" before any other character or at the end is copied.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it. A path ending in a
// separator gives an empty name.
std::string_view FileNamePart(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

}  // namespace platform
