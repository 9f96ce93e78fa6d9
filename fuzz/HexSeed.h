// Regression seeds are kept as hexadecimal text: two digits a byte, any
// white space between, "#" starting a comment line.
#pragma once

#include <cstdint>
#include <vector>

namespace qefuzz {

inline std::vector<uint8_t> decodeHexSeed(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  bool comment = false;
  for (uint8_t c : text) {
    if (comment) {
      comment = c != '\n';
      continue;
    }
    if (c == '#') {
      comment = true;
      continue;
    }
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

}  // namespace qefuzz
