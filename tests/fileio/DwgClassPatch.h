#pragma once
// A classes section patched as a damaged file may give it.

#include <cstddef>
#include <cstdint>
#include <vector>

// The first class of sample_AC1015.dwg with its number (a bit short after
// the two code bits) rewritten.
inline std::vector<uint8_t> withFirstClassNumber(std::vector<uint8_t> bytes, std::uint16_t number) {
  auto le32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  };
  // Locator record 1 (classes): number byte, then its address.
  const std::size_t classes = le32(0x19 + 9 + 1);
  const std::size_t data = classes + 16 + 4;
  // Bits 2..9 the low byte, 10..17 the high byte, most significant first.
  std::uint32_t bits = std::uint32_t(bytes[data]) << 16 | std::uint32_t(bytes[data + 1]) << 8 | bytes[data + 2];
  const std::uint32_t value = std::uint32_t(number & 0xFF) << 8 | (number >> 8);
  bits = (bits & ~(0xFFFFu << 6)) | value << 6;
  bytes[data] = std::uint8_t(bits >> 16);
  bytes[data + 1] = std::uint8_t(bits >> 8);
  bytes[data + 2] = std::uint8_t(bits);
  return bytes;
}
