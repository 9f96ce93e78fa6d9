/*
 * Converts handles to and from hexadecimal text. The readers for 8-bit and 16-bit text share
 * parseDigits, whose strict flag decides whether malformed text is refused or read as well as it
 * can be; toString writes through qedbHandleToHexDigits.
 */
#include "database/core/QeDbHandle.h"
#include "database/core/QeDbHandleText.h"

#include <cstring>
#include <string_view>
#include <type_traits>

int qedbHexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  return -1;
}

namespace {

// Both parses over one walk: loose keeps the last 16 digits and reads a
// bad character as the null handle; strict rejects both.
template <typename Char>
bool parseDigits(const Char* text, std::size_t count, bool strict, QeDbHandle& out) {
  out = QeDbHandle();
  // Null text is simply the null handle for the loose readers, but malformed for the strict ones.
  if (!text) return !strict;
  std::uint64_t v = 0;
  int digits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int d = qedbHexDigitValue(static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(text[i])));
    if (d < 0) return false;
    // Leading zeros do not count towards the 16 digits a handle holds.
    if (v == 0 && d == 0) continue;
    // A seventeenth significant digit fails the strict parse; the loose one shifts the first digit
    // out, so 123456789ABCDEF01 gives 23456789ABCDEF01.
    if (++digits > 16 && strict) return false;
    v = (v << 4) | static_cast<unsigned>(d);
  }
  // Empty text fails here, while "0" or "000" passes as a real 0.
  if (strict && count == 0) return false;
  out = QeDbHandle(v);
  return true;
}

}  // namespace

void qedbHandleToHexDigits(QeDbHandle handle, char16_t* buffer) {
  char16_t digits[17];
  int pos = 16;
  std::uint64_t v = handle.value();
  // Digits are filled in from the end: 0x1F puts F at 15 and 1 at 14, so n becomes 2. Testing
  // after the first pass gives the null handle its single 0.
  do {
    const unsigned digit = static_cast<unsigned>(v & 0xF);
    digits[--pos] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    v >>= 4;
  } while (v != 0);
  const int n = 16 - pos;
  std::memcpy(buffer, digits + pos, n * sizeof(char16_t));
  buffer[n] = 0;
}

QeString QeDbHandle::toString() const {
  char16_t buf[17];
  qedbHandleToHexDigits(*this, buf);
  return QeString(buf);
}

bool QeDbHandle::parse(const char16_t* text, QeDbHandle& out) {
  return parseDigits(text, text ? std::char_traits<char16_t>::length(text) : 0, true, out);
}

bool qedbParseHandle(const char* text, std::size_t count, QeDbHandle& out) {
  std::size_t i = 0;
  while (text && i < count && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Blanks are skipped only in front; one after the digits makes the text malformed.
  return parseDigits(text ? text + i : nullptr, count - i, true, out);
}

QeDbHandle QeDbHandle::fromString(const char16_t* text) {
  QeDbHandle h;
  parseDigits(text, text ? std::char_traits<char16_t>::length(text) : 0, false, h);
  return h;
}

QeDbHandle qedbHandleFromAnsiString(const char* text) {
  QeDbHandle h;
  parseDigits(text, text ? std::strlen(text) : 0, false, h);
  return h;
}
