/*
 * Computes seeded 64-bit CRCs and a 32-bit double-sum checksum over bytes taken in a rearranged
 * order. The seed functions mix the data length with the caller's seed into a starting register,
 * and the update functions then run over the data. Full groups of eight have their 16-bit units
 * reversed, while a shorter tail has an order of its own. Lookup tables are built at compile time,
 * and the reflected CRC uses eight of them to take a whole group per step.
 */
#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include "fileio/dwg/QeDwgCrc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace
{
// Shifts right, lowest bit first. Entry 0x80 reaches the low bit on the last round and so equals
// the constant itself.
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

// Shifts left with the byte placed at the top; here entry 1 equals the constant.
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

// Table k: a byte followed by k zero bytes, so that eight bytes fold into
// the register in one step.
constexpr std::array<std::array<uint64_t, 256>, 8> makeReflectedSlices()
{
  // Each table is derived from the one before by pushing one more zero byte through table 0, so
  // they must be filled in ascending k.
  std::array<std::array<uint64_t, 256>, 8> tables{};
  tables[0] = makeReflectedTable();
  for (unsigned k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}

constexpr auto kReflectedSlices = makeReflectedSlices();

// The eight bytes of a group as a little-endian word in R21 order
// (6,7,4,5,2,3,0,1): the group's four 16-bit units reversed.
uint64_t r21OrderWord(const uint8_t* group)
{
  uint64_t word;
  std::memcpy(&word, group, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  // Swaps the 32-bit halves, then the 16-bit units within each half. Bytes 00 to 07 load as
  // 0x0706050403020100 and end as 0x0100030205040706, whose lowest byte is byte 6.
  word = (word >> 32) | (word << 32);
  return ((word >> 16) & 0x0000FFFF0000FFFFull) | ((word & 0x0000FFFF0000FFFFull) << 16);
}

constexpr auto kEcma = makeEcmaTable();

constexpr uint64_t lcg(uint64_t x)
{
  return x * 214013u + 2531011u;
}

// Calls step(byte) for every byte in R21 order; whole groups of eight go
// to group(pointer) instead when one is given.
template <class Step, class Group = std::nullptr_t>
void walkR21Order(const uint8_t* data, size_t length, Step&& step, Group&& group = nullptr)
{
  static constexpr uint8_t kGroup[8] = {6, 7, 4, 5, 2, 3, 0, 1};
  // The row is picked by the number of bytes left. Up to three keep their order; from four on, the
  // first two pairs swap and the rest follow, so five bytes are visited as 2, 3, 0, 1, 4.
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
  {
    if constexpr (std::is_same_v<std::decay_t<Group>, std::nullptr_t>)
      for (uint8_t k : kGroup)
        step(data[o + k]);
    else
      group(data + o);
  }
  const size_t r = length - o;
  for (size_t i = 0; i < r; ++i)
    step(data[o + kTail[r][i]]);
}
} // namespace

// The register comes back uncomplemented and can be passed in again, but splitting the data
// matches a single call only if the earlier pieces are multiples of eight bytes, since a tail is
// ordered differently.
uint64_t crc64ReflectedUpdate(const uint8_t* data, size_t length, uint64_t reg)
{
  const auto& t = kReflectedSlices;
  walkR21Order(
      data, length, [&](uint8_t b) { reg = (reg >> 8) ^ kReflected[(reg ^ b) & 0xFF]; },
      [&](const uint8_t* group) {
        const uint64_t w = reg ^ r21OrderWord(group);
        // The lowest byte comes first and has seven bytes after it, hence table 7; the top byte
        // has none and uses table 0.
        reg = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
              t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
      });
  return reg;
}

uint64_t crc64EcmaUpdate(const uint8_t* data, size_t length, uint64_t reg)
{
  walkR21Order(data, length, [&](uint8_t b) { reg = (reg << 8) ^ kEcma[((reg >> 56) ^ b) & 0xFF]; });
  // The result is complemented, unlike that of the reflected update, so it is not itself a
  // register to continue from.
  return ~reg;
}

uint64_t r21OrRuleRegister(uint64_t length, uint64_t seed)
{
  const uint64_t a = lcg(length + seed);
  const uint64_t b = lcg(a);
  // Bits of a above 32 overlap the shifted b and are merged by OR, without carries.
  return ~(a | (b << 32));
}

uint64_t r21SumRuleRegister(uint64_t length, uint64_t seed)
{
  const uint64_t a = lcg(length + seed);
  const uint64_t b = lcg(a);
  // Here a takes the upper half and b the lower, and the parts are added with carries, along with
  // the length.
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
  // Reduced after every 5552 bytes (a whole number of groups) and at the end.
  constexpr size_t kGroupsPerReduction = 5552 / 8;
  // Just the low 32 bits of the mixed seed are kept, split between the two sums.
  const uint32_t x = uint32_t(lcg(length + seed));
  uint32_t s1 = x & 0xFFFF;
  uint32_t s2 = (x >> 16) & 0xFFFF;
  const size_t groups = length / 8;
  for (size_t done = 0; done < groups;)
  {
    const size_t run = std::min(groups - done, kGroupsPerReduction);
    qeDwgAdlerGroups(data + 8 * done, run, true, s1, s2);
    done += run;
    // A shorter last run is left unreduced: at most 5544 bytes plus a tail of 7 stay under the
    // 5552 limit.
    if (run == kGroupsPerReduction)
    {
      s1 %= kMod;
      s2 %= kMod;
    }
  }
  walkR21Order(data + 8 * groups, length % 8, [&](uint8_t b) {
    s1 += b;
    s2 += s1;
  });
  // For empty data the sums stay as seeded, so the result is x itself.
  if (length > 0)
  {
    s1 %= kMod;
    s2 %= kMod;
  }
  return (s2 << 16) | s1;
}
