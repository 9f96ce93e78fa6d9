/*
 * Reads a symbol name character by character and builds changed copies of it, such as upper-cased
 * or repaired ones, leaving the name itself alone. Steps that depend on character classes run
 * under QeLocaleGuard, which holds a process-wide lock, switches the locale if needed and puts it
 * back at the end. The scanner points into the caller's string instead of copying it, so that
 * string must outlive it unchanged. The reading position is shared by nextChar, currentChar and
 * repairedName.
 */
#include "database/core/QeNameScanner.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <mutex>

#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

// The run-time locale is global to the process: one switch at a time.
std::recursive_mutex& localeLock() {
  // Recursive, so a thread already holding a guard can create another without blocking itself.
  static std::recursive_mutex lock;
  return lock;
}

bool sameName(const char* a, const char* b) {
  // The casts matter because tolower is undefined for negative char values.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

// ---------------------------------------------------------------------------

QeLocaleGuard::QeLocaleGuard(int category, int windowsCodePage) : m_category(category) {
  // Locked even for code page 0, which switches nothing, because the destructor unlocks in either
  // case.
  localeLock().lock();
  if (windowsCodePage != 0) setLocale(category, localeNameFor(windowsCodePage).c_str());
}

QeLocaleGuard::~QeLocaleGuard() {
  // Empty when no switch took place. The old locale is restored before the unlock, so the next
  // holder does not see this one's.
  if (!m_saved.empty()) {
    std::setlocale(m_category, m_saved.c_str());
    m_saved.clear();
  }
  localeLock().unlock();
}

std::string QeLocaleGuard::localeNameFor(int) {
  // Windows names a locale by its code page (".1252"); this platform has no
  // such locales. Its UTF-8 locale classifies every character, and whether
  // the drawing's code page holds a character is asked of the code-page
  // tables instead.
  return "C.UTF-8";
}

void QeLocaleGuard::setLocale(int category, const char* wanted) {
  const char* current = std::setlocale(category, nullptr);
  if (current && sameName(current, wanted)) return;
  // Copied at once, because the next setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string previous = current ? current : "C";
  if (std::setlocale(category, wanted)) m_saved = previous;
}

// ---------------------------------------------------------------------------

QeNameScanner::QeNameScanner(const QeString& name, int codePage) : m_codePage(codePage) {
  const int length = name.length();
  if (length > kMaxLength) throw QeError(eQeInvalidInput);
  m_start = name.c_str();
  m_position = m_start;
  m_length = length;
}

std::int16_t QeNameScanner::find(char16_t c) const {
  for (std::int32_t i = 0; i < m_length; ++i)
    if (m_start[i] == c) return static_cast<std::int16_t>(i);
  return -1;
}

// The earliest place in the name wins, not the first character of the set: "a|b*" searched for
// "*|" gives 1. A null or empty set gives -1.
std::int16_t QeNameScanner::findAnyOf(const char16_t* set) const {
  for (std::int32_t i = 0; i < m_length; ++i)
    for (const char16_t* s = set; s && *s; ++s)
      if (m_start[i] == *s) return static_cast<std::int16_t>(i);
  return -1;
}

QeString QeNameScanner::left(int n) const {
  // A count beyond the name gives all of it, a negative one an empty string.
  return QeString(m_start, std::clamp(n, 0, static_cast<int>(m_length)));
}

QeString QeNameScanner::right(int n) const {
  const int count = std::clamp(n, 0, static_cast<int>(m_length));
  return QeString(m_start + (m_length - count), count);
}

QeString QeNameScanner::replaced(char16_t oldChar, char16_t newChar) const {
  std::u16string text(m_start, static_cast<std::size_t>(m_length));
  for (char16_t& c : text)
    if (c == oldChar) c = newChar;
  return QeString(std::u16string_view(text));
}

QeString QeNameScanner::appended(const QeString& text) const {
  std::u16string joined(m_start, static_cast<std::size_t>(m_length));
  joined.append(text.view());
  return QeString(std::u16string_view(joined));
}

QeString QeNameScanner::withEnding(const QeString& text) const {
  const int n = text.length();
  // The text replaces the last characters, so the length stays the same: "DRAWING" with "$1" gives
  // "DRAWI$1". A name no longer than the text is replaced by it entirely.
  if (m_length <= n) return text;
  std::u16string joined(m_start, static_cast<std::size_t>(m_length - n));
  joined.append(text.view());
  return QeString(std::u16string_view(joined));
}

char16_t QeNameScanner::nextChar() {
  // A zero character ends the name early. The current character is not changed at the end, so
  // currentChar still gives the last one read.
  if (m_position >= m_start + m_length || *m_position == 0) return 0;
  m_current = *m_position++;
  m_hasCurrent = true;
  return m_current;
}

// Before anything has been read, this reads the first character and moves the position.
char16_t QeNameScanner::currentChar() { return m_hasCurrent ? m_current : nextChar(); }

char16_t QeNameScanner::nextCharChecked(bool& representable) {
  const char16_t c = nextChar();
  std::uint16_t code = 0;
  // Codes below 128 skip the table, and so does the 0 returned at the end.
  representable = c < 128 || UnicodeToCodePageChar(c, m_codePage, code) == 0;
  return c;
}

QeString QeNameScanner::upperCased() const {
  QeLocaleGuard guard(LC_ALL, CodePageToWindows(m_codePage));
  QeString copy(m_start, m_length);
  copy.toUpperInPlace();
  return copy;
}

// Starts at the present reading position, so characters already read are left out. Each other
// character gives one in the result: "*a b-c" becomes "*A_B-C".
QeString QeNameScanner::repairedName() {
  QeLocaleGuard guard(LC_ALL, CodePageToWindows(m_codePage));
  std::u16string out;
  out.reserve(static_cast<std::size_t>(m_length));
  bool representable = true;
  char16_t c = nextCharChecked(representable);
  // An asterisk is kept only in first place; a later one becomes an underscore.
  if (c == u'*') {
    out.push_back(c);
    c = nextCharChecked(representable);
  }
  for (; c != 0; c = nextCharChecked(representable)) {
    // iswalnum follows the current locale, which is why the guard is held through the loop.
    const bool kept = c == u'$' || c == u'-' || c == u'_' || c == u'|' || std::iswalnum(static_cast<wint_t>(c));
    out.push_back(representable && kept ? c : u'_');
  }
  QeString repaired{std::u16string_view(out)};
  repaired.toUpperInPlace();
  return repaired;
}
