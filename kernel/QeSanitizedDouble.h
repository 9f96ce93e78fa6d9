#pragma once
// Doubles stored as 8 little-endian bytes, taken only when they are normal
// numbers: zero, subnormal, infinite and not-a-number values read as +0.0.

#include <cstdint>
#include <cstring>

#include "kernel/QeStreamBuf.h"

inline double qeSanitizedDouble(std::uint64_t bits) {
  const std::uint64_t exponent = (bits >> 52) & 0x7ffu;
  if (exponent == 0 || exponent == 0x7ffu) return 0.0;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double readSanitizedDouble(QeStreamBuf& stream) {
  unsigned char bytes[8];
  stream.readBytes(bytes, sizeof bytes);
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return qeSanitizedDouble(bits);
}
