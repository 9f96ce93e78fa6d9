/*
 * Builds the font table's key from a descriptor: bold Arial with both low bytes zero gives
 * Arial_Font10000000.
 */
#include "fonts/QeFont.h"

#include <cstdio>

QeString QeFontDescriptor::tableKey() const {
  QeString key = typeFace.isEmpty() ? fileName : typeFace;
  key += typeFace.isEmpty() ? QeString(u"_File") : QeString(u"_Font");
  key += bold() ? u"1" : u"0";
  key += italic() ? u"1" : u"0";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d%03d", charSet(), pitchAndFamily());
  key += QeString::fromUtf8(digits);
  return key;
}
