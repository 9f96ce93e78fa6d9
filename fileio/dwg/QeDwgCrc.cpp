#include "fileio/dwg/QeDwgCrc.h"

#include <array>

namespace
{
constexpr std::array<uint16_t, 256> makeCrc16Table()
{
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i)
  {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ 0xA001u : value >> 1;
    table[i] = static_cast<uint16_t>(value);
  }
  return table;
}

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i)
  {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Table = makeCrc32Table();
static_assert(kCrc16Table[1] == 0xC0C1);
} // namespace

uint16_t qeDwgCrc16Byte(uint16_t crc, uint8_t byte)
{
  return static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFF]);
}

uint16_t qeDwgCrc16(uint16_t crc, const uint8_t* data, size_t length)
{
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ data[i]) & 0xFF]);
  return crc;
}

uint32_t qeDwgCrc32Update(uint32_t crc, const uint8_t* data, size_t length)
{
  for (size_t i = 0; i < length; ++i)
    crc = (crc >> 8) ^ kCrc32Table[(crc ^ data[i]) & 0xFF];
  return crc;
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
