#include "database/core/QeDbHandle.h"

QeString QeDbHandle::toString() const {
  char16_t buf[17];
  int pos = 16;
  buf[pos] = 0;
  std::uint64_t v = m_value;
  do {
    const unsigned digit = static_cast<unsigned>(v & 0xF);
    buf[--pos] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    v >>= 4;
  } while (v != 0);
  return QeString(buf + pos);
}

bool QeDbHandle::parse(const char16_t* text, QeDbHandle& out) {
  out = QeDbHandle();
  if (!text || !*text) return false;
  std::uint64_t v = 0;
  int digits = 0;
  for (const char16_t* p = text; *p; ++p) {
    unsigned d;
    if (*p >= u'0' && *p <= u'9') d = *p - u'0';
    else if (*p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
    else if (*p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
    else return false;
    // Leading zeros do not count towards the 16 digits a handle holds.
    if (v == 0 && d == 0) continue;
    if (++digits > 16) return false;
    v = (v << 4) | d;
  }
  out = QeDbHandle(v);
  return true;
}

QeDbHandle QeDbHandle::fromString(const char16_t* text) {
  QeDbHandle h;
  parse(text, h);
  return h;
}
