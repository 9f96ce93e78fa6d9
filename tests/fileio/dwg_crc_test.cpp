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

TEST(DwgCrc, Crc16OfLongRunsEqualsTheTables)
{
  // Every length around the fold's block edges, odd starts, and seeds that
  // set each register byte.
  std::vector<uint8_t> bytes(1100);
  uint32_t state = 12345;
  for (uint8_t& b : bytes)
  {
    state = state * 1103515245u + 12345u;
    b = uint8_t(state >> 16);
  }
  for (const uint16_t seed : {uint16_t(0), kQeDwgCrc16Seed, uint16_t(0xFF00), uint16_t(0xFFFF)})
    for (const size_t start : {size_t(0), size_t(1), size_t(7)})
      for (size_t length = 0; length <= 80; ++length)
        ASSERT_EQ(qeDwgCrc16(seed, bytes.data() + start, length), qeDwgCrc16Sliced(seed, bytes.data() + start, length))
            << "seed " << seed << " start " << start << " length " << length;
  for (const size_t length : {size_t(255), size_t(256), size_t(257), size_t(1024), size_t(1093)})
    EXPECT_EQ(qeDwgCrc16(kQeDwgCrc16Seed, bytes.data() + 7, length), qeDwgCrc16Sliced(kQeDwgCrc16Seed, bytes.data() + 7, length));
  std::vector<uint8_t> ones(4096, 0xFF);
  EXPECT_EQ(qeDwgCrc16(0, ones.data(), ones.size()), qeDwgCrc16Sliced(0, ones.data(), ones.size()));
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

// The table and word forms against the textbook forms (a bit at a time for
// the CRCs, a byte at a time with a modulo each step for Adler-32), over
// random buffers of many lengths, at every alignment, from several seeds.
TEST(DwgCrc, FastFormsAgreeWithTextbookFormsOnRandomBuffers)
{
  auto crc16 = [](uint16_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
    {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit)
        crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  auto crc32 = [](uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
    {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit)
        crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  auto adler = [](uint32_t seed, const uint8_t* p, size_t n) {
    if (n == 0)
      return seed;
    uint64_t s1 = seed & 0xFFFF, s2 = seed >> 16;
    for (size_t i = 0; i < n; ++i)
    {
      s1 = (s1 + p[i]) % 65521;
      s2 = (s2 + s1) % 65521;
    }
    return uint32_t((s2 << 16) | s1);
  };

  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 24);
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 70; ++n)
    lengths.push_back(n);
  for (size_t n : {255, 256, 1000, 5551, 5552, 5553, 11104, 11111, 20000})
    lengths.push_back(n);
  std::vector<uint8_t> random(20000 + 8);
  for (uint8_t& b : random)
    b = uint8_t(next());
  // All 0xFF bytes drive both Adler halves to their largest before a modulo.
  const std::vector<uint8_t> ones(20000 + 8, 0xFF);
  for (const std::vector<uint8_t>* source : {static_cast<const std::vector<uint8_t>*>(&random), &ones})
    for (size_t length : lengths)
      for (size_t offset = 0; offset < 8; ++offset)
      {
        const uint8_t* p = source->data() + offset;
        for (uint16_t seed : {uint16_t(0), kQeDwgCrc16Seed, uint16_t(0xFFFF)})
          ASSERT_EQ(qeDwgCrc16(seed, p, length), crc16(seed, p, length)) << length << "+" << offset;
        ASSERT_EQ(qeDwgCrc32Update(0xFFFFFFFFu, p, length), crc32(0xFFFFFFFFu, p, length)) << length;
        for (uint32_t seed : {0u, 1u, 0xFFF0FFF0u, 0xFFFFFFFFu})
          ASSERT_EQ(qeDwgAdler32(seed, p, length), adler(seed, p, length)) << length << "+" << offset;
      }
}
