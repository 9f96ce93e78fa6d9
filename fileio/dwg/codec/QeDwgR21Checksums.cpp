#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include <array>

namespace
{
constexpr std::array<uint64_t, 256> makeReflectedTable()
{
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i)
  {
    uint64_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ 0x95AC9329AC4BC9B5ull : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint64_t, 256> makeEcmaTable()
{
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i)
  {
    uint64_t value = i << 56;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 0x8000000000000000ull) ? (value << 1) ^ 0x42F0E1EBA9EA3693ull : value << 1;
    table[i] = value;
  }
  return table;
}

constexpr auto kReflected = makeReflectedTable();
constexpr auto kEcma = makeEcmaTable();

constexpr uint64_t lcg(uint64_t x)
{
  return x * 214013u + 2531011u;
}

// Calls step(byte) for every byte in R21 order.
template <class Step>
void walkR21Order(const uint8_t* data, size_t length, Step&& step)
{
  static constexpr uint8_t kGroup[8] = {6, 7, 4, 5, 2, 3, 0, 1};
  static constexpr uint8_t kTail[8][7] = {
    {},
    {0},
    {0, 1},
    {0, 1, 2},
    {2, 3, 0, 1},
    {2, 3, 0, 1, 4},
    {2, 3, 0, 1, 4, 5},
    {2, 3, 0, 1, 4, 5, 6},
  };
  size_t o = 0;
  for (; length - o >= 8; o += 8)
    for (uint8_t k : kGroup)
      step(data[o + k]);
  const size_t r = length - o;
  for (size_t i = 0; i < r; ++i)
    step(data[o + kTail[r][i]]);
}
} // namespace

uint64_t crc64ReflectedUpdate(const uint8_t* data, size_t length, uint64_t reg)
{
  walkR21Order(data, length, [&](uint8_t b) { reg = (reg >> 8) ^ kReflected[(reg ^ b) & 0xFF]; });
  return reg;
}

uint64_t crc64EcmaUpdate(const uint8_t* data, size_t length, uint64_t reg)
{
  walkR21Order(data, length, [&](uint8_t b) { reg = (reg << 8) ^ kEcma[((reg >> 56) ^ b) & 0xFF]; });
  return ~reg;
}

uint64_t r21OrRuleRegister(uint64_t length, uint64_t seed)
{
  const uint64_t a = lcg(length + seed);
  const uint64_t b = lcg(a);
  return ~(a | (b << 32));
}

uint64_t r21SumRuleRegister(uint64_t length, uint64_t seed)
{
  const uint64_t a = lcg(length + seed);
  const uint64_t b = lcg(a);
  return ~(b + (a << 32) + length);
}

uint64_t crc64Seed(const uint8_t* data, size_t length, uint64_t seed)
{
  return crc64ReflectedUpdate(data, length, r21OrRuleRegister(length, seed));
}

uint64_t crc64EcmaSeed(const uint8_t* data, size_t length, uint64_t seed)
{
  return crc64EcmaUpdate(data, length, r21OrRuleRegister(length, seed));
}

uint64_t crc64EcmaSeedSum(const uint8_t* data, size_t length, uint64_t seed)
{
  return crc64EcmaUpdate(data, length, r21SumRuleRegister(length, seed));
}

uint32_t r21Checksum(const uint8_t* data, size_t length, uint64_t seed)
{
  constexpr uint32_t kMod = 65521;
  const uint32_t x = uint32_t(lcg(length + seed));
  uint32_t s1 = x & 0xFFFF;
  uint32_t s2 = (x >> 16) & 0xFFFF;
  size_t sinceReduce = 0;
  walkR21Order(data, length, [&](uint8_t b) {
    s1 += b;
    s2 += s1;
    if (++sinceReduce == 5552)
    {
      s1 %= kMod;
      s2 %= kMod;
      sinceReduce = 0;
    }
  });
  if (length > 0)
  {
    s1 %= kMod;
    s2 %= kMod;
  }
  return (s2 << 16) | s1;
}
