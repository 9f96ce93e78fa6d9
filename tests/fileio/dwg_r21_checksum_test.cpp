/*
 * Checks the R21 checksums against fixed values, then against slow sums over bytes reordered by
 * hand. Each seeded function first turns length and seed into a start register and then folds the
 * data, so an empty buffer exposes that register; the two Ecma forms return it inverted.
 */
#include "fileio/dwg/codec/QeDwgR21Checksums.h"

#include "dwg_test_util.h"

TEST(DwgR21Checksums, KnownValues)
{
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(crc64Seed(abc, 3, 0), 0xF11B441500DF7C0Cull);
  EXPECT_EQ(r21Checksum(abc, 3, 0), 0x42B76BE0u);
}

TEST(DwgR21Checksums, EmptyBuffersAnswerTheirStartingRegister)
{
  const uint64_t seed = 0x1234;
  EXPECT_EQ(crc64Seed(nullptr, 0, seed), r21OrRuleRegister(0, seed));
  EXPECT_EQ(crc64EcmaSeed(nullptr, 0, seed), ~r21OrRuleRegister(0, seed));
  EXPECT_EQ(crc64EcmaSeedSum(nullptr, 0, seed), ~r21SumRuleRegister(0, seed));
  EXPECT_EQ(r21Checksum(nullptr, 0, seed), uint32_t(seed * 214013 + 2531011));
  // This seed pushes the product past 32 bits; only the low 32 are kept.
  EXPECT_EQ(r21Checksum(nullptr, 0, 0x10000), uint32_t(0x10000ull * 214013 + 2531011));
}

TEST(DwgR21Checksums, ByteOrderOfGroupsAndTails)
{
  DwgTestRandom random(2);
  std::vector<uint8_t> data(8 * 700 + 7);
  for (auto& b : data)
    b = uint8_t(random.next());
  // Reorder by hand and fold plainly: the result must agree.
  auto plainOrder = [](const std::vector<uint8_t>& in) {
    // Pairs of bytes are taken from the back of each group, and a tail has its own order by
    // length. Thirteen bytes go 6 7 4 5 2 3 0 1, then 10 11 8 9 12.
    static const int group[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    static const std::vector<std::vector<int>> tail = {
      {}, {0}, {0, 1}, {0, 1, 2}, {2, 3, 0, 1}, {2, 3, 0, 1, 4}, {2, 3, 0, 1, 4, 5}, {2, 3, 0, 1, 4, 5, 6}};
    std::vector<uint8_t> out;
    size_t o = 0;
    for (; in.size() - o >= 8; o += 8)
      for (int k : group)
        out.push_back(in[o + size_t(k)]);
    for (int k : tail[in.size() - o])
      out.push_back(in[o + size_t(k)]);
    return out;
  };
  // 5552 is exactly one reduction block, 5559 adds a tail of 7, and the full 5607 bytes also hold
  // whole groups after the block.
  for (size_t length : {size_t(8), size_t(13), size_t(5552), size_t(5559), data.size()})
  {
    const std::vector<uint8_t> part(data.begin(), data.begin() + ptrdiff_t(length));
    const std::vector<uint8_t> ordered = plainOrder(part);
    uint64_t reg = 0x0123456789ABCDEFull;
    uint64_t plain = reg;
    uint64_t plainEcma = reg;
    for (uint8_t b : ordered)
    {
      // One-byte calls fold a single byte as it is.
      plain = crc64ReflectedUpdate(&b, 1, plain);
      // The update returns the inverted register, so it is inverted back before the next byte.
      plainEcma = ~crc64EcmaUpdate(&b, 1, plainEcma);
    }
    EXPECT_EQ(crc64ReflectedUpdate(part.data(), length, reg), plain) << length;
    EXPECT_EQ(crc64EcmaUpdate(part.data(), length, reg), ~plainEcma) << length;

    // The sum reduces every 5552 bytes; 64-bit sums reduced at the end give the same.
    const uint32_t x = uint32_t(uint64_t(length + 99) * 214013 + 2531011);
    // The low half starts the byte sum and the high half the sum of sums.
    uint64_t s1 = x & 0xFFFF;
    uint64_t s2 = x >> 16;
    for (uint8_t b : ordered)
    {
      s1 += b;
      s2 += s1;
    }
    EXPECT_EQ(r21Checksum(part.data(), length, 99), uint32_t(((s2 % 65521) << 16) | (s1 % 65521))) << length;
  }
}

TEST(DwgR21Checksums, SeedRulesDiffer)
{
  const uint8_t bytes[16] = {1, 2, 3};
  EXPECT_NE(crc64EcmaSeed(bytes, 16, 0), crc64EcmaSeedSum(bytes, 16, 0));
  EXPECT_NE(crc64Seed(bytes, 16, 0), crc64Seed(bytes, 16, 1));
}
