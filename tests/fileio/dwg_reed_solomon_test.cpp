/*
 * Exercises Reed-Solomon coding on 255-byte codewords, first one block at a time and then for
 * several codewords interleaved or with their parity kept apart. The helpers build random
 * codewords and damage a known number of distinct bytes, so a decode can be held against an exact
 * error count and the original bytes. Two codes are used: 239 data bytes with up to 8 correctable
 * errors, and 251 data bytes with up to 2. Refused calls are checked by the error code they raise.
 */
#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"

#include "dwg_test_util.h"

#include <set>

namespace
{
// The parity is written straight behind the data, which is the layout rsDecodeBlock and isCodeword
// take: with 239 data bytes it fills bytes 239 to 254.
std::vector<uint8_t> codeword(const QeDwgReedSolomonCodec& codec, DwgTestRandom& random)
{
  std::vector<uint8_t> word(255);
  for (int i = 0; i < codec.dataSize(); ++i)
    word[size_t(i)] = uint8_t(random.next());
  codec.rsEncodeBlock(word.data(), word.data() + codec.dataSize());
  return word;
}

std::vector<uint8_t> randomBytes(size_t count, DwgTestRandom& random)
{
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes)
    b = uint8_t(random.next());
  return bytes;
}

// Changes exactly count different bytes. The set drops repeated positions and the XOR value is
// never 0, so the error counts the tests expect are exact. A count above 255 would loop forever,
// as there are no more positions to find.
void corrupt(std::vector<uint8_t>& word, int count, DwgTestRandom& random)
{
  std::set<uint32_t> positions;
  while (int(positions.size()) < count)
    positions.insert(random.below(255));
  for (uint32_t p : positions)
    word[p] ^= uint8_t(1 + random.below(255));
}
} // namespace

TEST(DwgReedSolomon, ZeroDataHasZeroParity)
{
  const QeDwgReedSolomonCodec codec = QeDwgReedSolomonCodec::makeRs255_239();
  EXPECT_EQ(codec.dataSize(), 239);
  // The parity starts as 0xAA so that an encoder that wrote nothing would fail the comparison.
  std::vector<uint8_t> data(239, 0), parity(16, 0xAA);
  codec.rsEncodeBlock(data.data(), parity.data());
  EXPECT_EQ(parity, std::vector<uint8_t>(16, 0));
}

TEST(DwgReedSolomon, CorrectsUpToTErrorsAnywhere)
{
  DwgTestRandom random(11);
  for (const auto& codec : {QeDwgReedSolomonCodec::makeRs255_239(), QeDwgReedSolomonCodec::makeRs255_251()})
  {
    const int t = codec.correctable();
    for (int errors = 0; errors <= t; ++errors)
    {
      for (int trial = 0; trial < 40; ++trial)
      {
        const std::vector<uint8_t> good = codeword(codec, random);
        std::vector<uint8_t> word = good;
        corrupt(word, errors, random);
        // The result is the number of bytes corrected, so an undamaged word gives 0.
        EXPECT_EQ(codec.rsDecodeBlock(word.data()), errors) << "t " << t;
        ASSERT_EQ(word, good) << "t " << t << " errors " << errors;
      }
    }
    // Parity bytes alone, and the first and last bytes.
    std::vector<uint8_t> good = codeword(codec, random);
    std::vector<uint8_t> word = good;
    // Two errors are the limit for the 251-byte code and well within that of the 239-byte code, so
    // one check serves both.
    word[0] ^= 1;
    word[254] ^= 0x80;
    EXPECT_EQ(codec.rsDecodeBlock(word.data()), 2);
    EXPECT_EQ(word, good);
  }
}

TEST(DwgReedSolomon, TooManyErrorsNeverRaise)
{
  DwgTestRandom random(5);
  const QeDwgReedSolomonCodec codec = QeDwgReedSolomonCodec::makeRs255_239();
  int leftAlone = 0;
  for (int trial = 0; trial < 50; ++trial)
  {
    const std::vector<uint8_t> good = codeword(codec, random);
    std::vector<uint8_t> word = good;
    // Gives 9 to 28 errors, at least one more than the code can correct.
    corrupt(word, 9 + int(random.below(20)), random);
    const std::vector<uint8_t> damaged = word;
    const int result = codec.rsDecodeBlock(word.data());
    if (result < 0)
    {
      // A negative result must leave the word as it was passed in, without a half-done correction.
      EXPECT_EQ(word, damaged);
      ++leftAlone;
    }
    // A non-negative result is possible here, when the damage lands within 8 bytes of another
    // codeword. The original is at least 9 bytes away, so it can't be what comes back.
    EXPECT_NE(word, good);
  }
  EXPECT_GT(leftAlone, 40);
}

TEST(DwgReedSolomon, InterleavedAndTrailingLayouts)
{
  DwgTestRandom random(9);
  const QeDwgReedSolomonCodec codec = QeDwgReedSolomonCodec::makeRs255_239();
  const std::vector<uint8_t> pad = randomBytes(512, random);

  // The file header: 717 bytes in 3 codewords, byte j of codeword b at 3j + b.
  const std::vector<uint8_t> data = randomBytes(717, random);
  std::vector<uint8_t> encoded;
  rsEncodeInterleaved(encoded, data, codec, pad);
  ASSERT_EQ(encoded.size(), 765u);
  for (size_t j = 0; j < 239; ++j)
    ASSERT_EQ(encoded[1 + 3 * j], data[239 + j]);

  // Damage 8 bytes of each codeword: all come back.
  for (size_t b = 0; b < 3; ++b)
    for (size_t j = 0; j < 8; ++j)
      encoded[b + 3 * (j * 30)] ^= 0x5A;
  std::vector<uint8_t> decoded;
  int uncorrectable = -1;
  // The damaged bytes are 0, 30, up to 210 of each codeword, all in the data part. The result adds
  // up the corrections of all codewords: 3 * 8 = 24.
  EXPECT_EQ(rsDecodeInterleaved(decoded, encoded, 717, 3, codec, &uncorrectable), 24);
  EXPECT_EQ(uncorrectable, 0);
  EXPECT_EQ(decoded, data);

  // A partial last block is completed from the pad source.
  const std::vector<uint8_t> shortData(data.begin(), data.begin() + 300);
  // 300 bytes fill one block of 239 and leave 61 for the second, which takes 178 pad bytes from
  // the start of the pad. The encoder replaces what encoded held: 510 bytes, not 765 + 510.
  rsEncodeInterleaved(encoded, shortData, codec, pad);
  ASSERT_EQ(encoded.size(), 510u);
  std::vector<uint8_t> block(255);
  for (size_t j = 0; j < 255; ++j)
    block[j] = encoded[1 + 2 * j];
  EXPECT_EQ(block[61], pad[0]);
  EXPECT_EQ(codec.rsDecodeBlock(block.data()), 0);
  // Decoding appends to its output, so the earlier result has to go first.
  decoded.clear();
  rsDecodeInterleaved(decoded, encoded, 300, 2, codec);
  EXPECT_EQ(decoded, shortData);

  // Trailing parity of whole blocks needs no pad bytes.
  const std::vector<uint8_t> whole(data.begin(), data.begin() + 478);
  std::vector<uint8_t> parity;
  rsEncodeTrailing(whole, codec, parity, {});
  ASSERT_EQ(parity.size(), 32u);
  // Joins the second data block with its own 16 parity bytes, which follow those of the first
  // block.
  std::vector<uint8_t> second(whole.begin() + 239, whole.end());
  second.insert(second.end(), parity.begin() + 16, parity.end());
  EXPECT_EQ(codec.rsDecodeBlock(second.data()), 0);
  // The same 300 bytes would need 178 pad bytes, and the empty pad source has none.
  EXPECT_EQ(dwgErrorCode([&] { rsEncodeTrailing(shortData, codec, parity, {}); }), 5);

  // Asking for more than the input holds is refused.
  EXPECT_EQ(dwgErrorCode([&] { rsDecodeInterleaved(decoded, encoded, 300, 3, codec); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { rsDecodeInterleaved(decoded, encoded, 479, 2, codec); }), 5);
}

// The division check must say "clean" exactly when every syndrome (each
// computed plainly, by Horner at a^i) is zero: for codewords, for words
// with errors in data or parity bytes, and for random words.
TEST(DwgReedSolomon, DivisionCheckAgreesWithTheSyndromes)
{
  DwgTestRandom random(17);
  for (const auto& codec : {QeDwgReedSolomonCodec::makeRs255_239(), QeDwgReedSolomonCodec::makeRs255_251()})
  {
    // Byte j is the coefficient of x^j, so Horner's scheme starts at byte 254 and ends with byte 0
    // as the constant term. There are as many syndromes as parity bytes, counted from i = 1.
    auto syndromesZero = [&](const std::vector<uint8_t>& word) {
      for (int i = 1; i <= codec.paritySize(); ++i)
      {
        uint8_t value = 0;
        for (int j = 254; j >= 0; --j)
          value = uint8_t(codec.multiply(value, codec.power(i)) ^ word[size_t(j)]);
        if (value != 0)
          return false;
      }
      return true;
    };
    for (int trial = 0; trial < 60; ++trial)
    {
      std::vector<uint8_t> word = codeword(codec, random);
      // Two codewords of the 251-byte code differ in at least 5 bytes, so 1 to 3 errors can't turn
      // one into another and only 0 errors may pass.
      const int errors = trial % 4;  // 0 to 3 damaged bytes
      corrupt(word, errors, random);
      EXPECT_EQ(codec.isCodeword(word.data()), errors == 0) << "t " << codec.correctable() << " errors " << errors;
      EXPECT_EQ(codec.isCodeword(word.data()), syndromesZero(word));
      // Random bytes could form a codeword by chance, so the expected answer comes from the
      // syndromes and is not fixed to false.
      const std::vector<uint8_t> noise = randomBytes(255, random);
      EXPECT_EQ(codec.isCodeword(noise.data()), syndromesZero(noise));
    }
    // A single bit in the first or the last byte is seen.
    for (size_t at : {size_t(0), size_t(254)})
    {
      std::vector<uint8_t> word = codeword(codec, random);
      word[at] ^= 1;
      EXPECT_FALSE(codec.isCodeword(word.data())) << at;
    }
    EXPECT_TRUE(codec.isCodeword(std::vector<uint8_t>(255, 0).data()));
  }
}

// The uncorrected data of interleaved codewords: what decoding gives for
// clean words, the stored bytes for damaged ones, and the same bounds.
TEST(DwgReedSolomon, DataOfInterleavedCodewordsAsStored)
{
  DwgTestRandom random(23);
  const QeDwgReedSolomonCodec codec = QeDwgReedSolomonCodec::makeRs255_251();
  const std::vector<uint8_t> pad = randomBytes(512, random);
  // Four full blocks and 100 bytes of a fifth, which the pad completes with 151 more.
  const std::vector<uint8_t> data = randomBytes(251 * 4 + 100, random);
  std::vector<uint8_t> encoded;
  rsEncodeInterleaved(encoded, data, codec, pad);
  ASSERT_EQ(encoded.size(), 255u * 5);

  // Covers nothing, a single byte, exactly one block, the step into the second block, and all 1104
  // bytes.
  for (size_t wanted : {size_t(0), size_t(1), size_t(251), size_t(252), data.size()})
  {
    std::vector<uint8_t> stored = {0xEE};  // appended to, as decoding does
    rsDataOfInterleaved(stored, encoded, wanted, 5, codec);
    std::vector<uint8_t> decoded = {0xEE};
    rsDecodeInterleaved(decoded, encoded, wanted, 5, codec);
    EXPECT_EQ(stored, decoded) << wanted;
  }

  std::vector<uint8_t> damaged = encoded;
  damaged[2 + 5 * 10] ^= 0x40;  // byte 10 of codeword 2
  std::vector<uint8_t> stored;
  rsDataOfInterleaved(stored, damaged, data.size(), 5, codec);
  // Data byte 251 * 2 + 10 = 512 keeps its flipped bit here, while the decoder below restores it.
  EXPECT_EQ(stored[251 * 2 + 10], uint8_t(data[251 * 2 + 10] ^ 0x40));
  std::vector<uint8_t> decoded;
  EXPECT_EQ(rsDecodeInterleaved(decoded, damaged, data.size(), 5, codec), 1);
  EXPECT_EQ(decoded, data);

  // One byte more than five codewords carry (1255). The next call wants only 10 bytes but names
  // six codewords, 1530 bytes, where 1275 are present.
  EXPECT_EQ(dwgErrorCode([&] { rsDataOfInterleaved(stored, encoded, 251 * 5 + 1, 5, codec); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { rsDataOfInterleaved(stored, encoded, 10, 6, codec); }), 5);
}
