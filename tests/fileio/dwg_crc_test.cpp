#include "fileio/dwg/QeDwgCrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}

TEST(DwgCrc, Crc16KnownValues)
{
  EXPECT_EQ(qeDwgCrc16(0, kCheck, sizeof kCheck), 0xBB3D);
  EXPECT_EQ(qeDwgCrc16Byte(0, 1), 0xC0C1); // table entry 1
  EXPECT_EQ(qeDwgCrc16(0x1234, nullptr, 0), 0x1234);
}

TEST(DwgCrc, Crc16SectionFollowedByItsCrcGivesZero)
{
  std::vector<uint8_t> section(300);
  for (size_t i = 0; i < section.size(); ++i)
    section[i] = uint8_t(i * 7 + 3);
  const uint16_t crc = qeDwgCrc16(kQeDwgCrc16Seed, section.data(), section.size());
  section.push_back(uint8_t(crc));
  section.push_back(uint8_t(crc >> 8));
  EXPECT_EQ(qeDwgCrc16(kQeDwgCrc16Seed, section.data(), section.size()), 0);

  section[17] ^= 0x10;
  EXPECT_NE(qeDwgCrc16(kQeDwgCrc16Seed, section.data(), section.size()), 0);
}

TEST(DwgCrc, Crc32AndAdler32)
{
  EXPECT_EQ(qeDwgCrc32(kCheck, sizeof kCheck), 0xCBF43926u);
  // Continuing the register over two halves equals one pass.
  uint32_t reg = qeDwgCrc32Update(0xFFFFFFFFu, kCheck, 4);
  reg = qeDwgCrc32Update(reg, kCheck + 4, 5);
  EXPECT_EQ(~reg, 0xCBF43926u);

  // Seed 0 starts both halves at 0; seed 1 is the textbook start.
  const uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(qeDwgAdler32(1, wiki, sizeof wiki), 0x11E60398u);
  EXPECT_EQ(qeDwgAdler32(0, kCheck, 1), 0x00310031u);
  // Chained sums equal one sum, across the 5552-byte blocks too.
  std::vector<uint8_t> big(20000, 0xFF);
  const uint32_t whole = qeDwgAdler32(0, big.data(), big.size());
  const uint32_t part = qeDwgAdler32(0, big.data(), 7000);
  EXPECT_EQ(qeDwgAdler32(part, big.data() + 7000, big.size() - 7000), whole);
}

// Eight bytes at a step must give what one byte at a time gives, for every
// length around the step and every seed form.
TEST(DwgCrc, WholeBuffersAgreeWithBytewiseSums)
{
  std::vector<uint8_t> data(67);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 181 + 29);
  for (uint16_t seed : {uint16_t(0), kQeDwgCrc16Seed, uint16_t(0xFFFF)})
    for (size_t length = 0; length <= data.size(); ++length)
    {
      uint16_t crc16 = seed;
      for (size_t i = 0; i < length; ++i)
        crc16 = qeDwgCrc16Byte(crc16, data[i]);
      EXPECT_EQ(qeDwgCrc16(seed, data.data(), length), crc16) << length;
    }
  for (size_t length = 0; length <= data.size(); ++length)
  {
    uint32_t crc32 = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
      crc32 = qeDwgCrc32Update(crc32, &data[i], 1);
    EXPECT_EQ(qeDwgCrc32Update(0xFFFFFFFFu, data.data(), length), crc32) << length;
  }
}
