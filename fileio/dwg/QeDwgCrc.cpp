#include "fileio/dwg/QeDwgCrc.h"

#include <array>
#include <bit>
#include <cstring>

namespace
{
// Eight tables: entry k of a byte is its effect followed by k zero bytes, so
// eight bytes fold into the sum in one step.
template <class T>
constexpr std::array<std::array<T, 256>, 8> makeSlicedTable(T polynomial)
{
  std::array<std::array<T, 256>, 8> tables{};
  for (unsigned i = 0; i < 256; ++i)
  {
    T value = static_cast<T>(i);
    for (int bit = 0; bit < 8; ++bit)
      value = static_cast<T>((value & 1) ? (value >> 1) ^ polynomial : value >> 1);
    tables[0][i] = value;
  }
  for (unsigned k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      tables[k][i] = static_cast<T>((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
  return tables;
}

constexpr auto kCrc16Tables = makeSlicedTable<uint16_t>(0xA001u);
constexpr auto kCrc32Tables = makeSlicedTable<uint32_t>(0xEDB88320u);
constexpr auto& kCrc16Table = kCrc16Tables[0];
static_assert(kCrc16Table[1] == 0xC0C1);

template <class T>
T slicedUpdate(const std::array<std::array<T, 256>, 8>& t, T crc, const uint8_t* data, size_t length)
{
  for (; length >= 8; data += 8, length -= 8)
  {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&word, data, 8);
    else
      for (int i = 7; i >= 0; --i)
        word = (word << 8) | data[i];
    word ^= crc;
    crc = static_cast<T>(t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
                         t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
                         t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56]);
  }
  for (; length > 0; ++data, --length)
    crc = static_cast<T>((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
  return crc;
}
} // namespace

uint16_t qeDwgCrc16Byte(uint16_t crc, uint8_t byte)
{
  return static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFF]);
}

uint16_t qeDwgCrc16(uint16_t crc, const uint8_t* data, size_t length)
{
  return slicedUpdate(kCrc16Tables, crc, data, length);
}

uint32_t qeDwgCrc32Update(uint32_t crc, const uint8_t* data, size_t length)
{
  return slicedUpdate(kCrc32Tables, crc, data, length);
}

uint32_t qeDwgCrc32(const uint8_t* data, size_t length)
{
  return ~qeDwgCrc32Update(0xFFFFFFFFu, data, length);
}

uint32_t qeDwgAdler32(uint32_t seed, const uint8_t* data, size_t length)
{
  constexpr uint32_t kMod = 65521;
  uint32_t s1 = seed & 0xFFFF;
  uint32_t s2 = seed >> 16;
  while (length > 0)
  {
    size_t block = length < 5552 ? length : 5552;
    length -= block;
    while (block--)
    {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kMod;
    s2 %= kMod;
  }
  return (s2 << 16) | s1;
}
