#pragma once
// A look at one symbol name with the code page of its database: pieces of
// it, a walk character by character, and repaired or upper-cased copies.
// Character classes and case depend on the C run-time locale, which the
// conversions switch for their duration through QeLocaleGuard.

#include <cstdint>
#include <string>

#include "kernel/QeString.h"

// Holds the process-wide locale lock for its whole life and, for a code page
// other than 0, switches the category's locale and restores it at the end.
class QeLocaleGuard {
public:
  QeLocaleGuard(int category, int windowsCodePage);
  ~QeLocaleGuard();
  QeLocaleGuard(const QeLocaleGuard&) = delete;
  QeLocaleGuard& operator=(const QeLocaleGuard&) = delete;

  // Sets the wanted locale unless the category already has it; the former
  // name is kept for the restore only when the switch succeeded.
  void setLocale(int category, const char* wanted);
  // The locale name restored at the end; empty when nothing was changed.
  const std::string& savedLocale() const { return m_saved; }
  // The locale a code page selects here.
  static std::string localeNameFor(int windowsCodePage);

private:
  int m_category;
  std::string m_saved;
};

class QeNameScanner {
public:
  // eQeInvalidInput for a name longer than kMaxLength. The name must
  // outlive the scanner.
  QeNameScanner(const QeString& name, int codePage);

  static constexpr std::int32_t kMaxLength = 65534;

  std::uint16_t length() const { return static_cast<std::uint16_t>(m_length); }
  // Index of the first occurrence; -1 when absent.
  std::int16_t find(char16_t c) const;
  std::int16_t findAnyOf(const char16_t* set) const;
  QeString left(int n) const;
  QeString right(int n) const;
  QeString replaced(char16_t oldChar, char16_t newChar) const;
  QeString appended(const QeString& text) const;
  // The name's first (length - n) characters and the text, n being the
  // text's length, so the length is kept; the text alone when the name is
  // not longer than it.
  QeString withEnding(const QeString& text) const;

  // 0 at the end (or at a NUL); otherwise the next character, which becomes
  // the current one.
  char16_t nextChar();
  char16_t currentChar();
  // Like nextChar; representable tells whether the code page holds it.
  char16_t nextCharChecked(bool& representable);

  QeString upperCased() const;
  // Characters the code page cannot hold and those that are neither
  // alphanumeric nor "$", "-", "_", "|" become "_", a leading "*" stays;
  // then upper case. The length never changes.
  QeString repairedName();

private:
  const char16_t* m_start;
  const char16_t* m_position;
  std::int32_t m_length;
  int m_codePage;
  char16_t m_current = 0;
  bool m_hasCurrent = false;
};
