/*
 * Feeds the R18 LZ77 codec streams built by hand, then round trips, then broken streams that must
 * raise code 5. A stream with data opens with a literal run (0x01 means 1 + 3 bytes) and goes on
 * with matches, whose low two bits count the literals that follow them. 0x11 0x00 0x00 closes it,
 * though the end of the input does too.
 */
#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"

#include "dwg_codec_data.h"

namespace
{
// Cuts the buffer to the count the codec returns, so comparing the result checks the length as
// well as the bytes.
std::vector<uint8_t> decode(const std::vector<uint8_t>& input, size_t capacity)
{
  QeDwgR18Lz77Codec codec;
  std::vector<uint8_t> output(capacity, 0xEE);
  output.resize(codec.decompressR18(input.data(), input.size(), output.data(), capacity));
  return output;
}
} // namespace

TEST(DwgR18Codec, KnownStreams)
{
  EXPECT_TRUE(decode({0x11, 0x00, 0x00}, 16).empty());

  // 0x00 0x00 0x01: 15 + 255 + 1 + 3 literals.
  std::vector<uint8_t> stream = {0x00, 0x00, 0x01};
  for (int i = 0; i < 274; ++i)
    stream.push_back(uint8_t(i));
  stream.insert(stream.end(), {0x11, 0x00, 0x00});
  std::vector<uint8_t> out = decode(stream, 1000);
  ASSERT_EQ(out.size(), 274u);
  EXPECT_EQ(out[273], uint8_t(273));

  // A near match of offset 1 and length 14 repeats the fourth byte.
  out = decode({0x01, 'a', 'b', 'c', 'd', 0xF0, 0x00, 0x11, 0x00, 0x00}, 100);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcd" + std::string(14, 'd'));

  // Literal counts carried in a match's low bits; a stream without 0x11 ends
  // with its input.
  out = decode({0x01, 'a', 'b', 'c', 'd', 0x42, 0x00, 'x', 'y'}, 100);
  // 0x42 copies 4 - 1 = 3 bytes from offset 1, and its low bits, 2, announce x and y; hence four
  // d's in all.
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcddddxy");

  // Middle match (offset 5, length 3) and far match forms.
  out = decode({0x02, '1', '2', '3', '4', '5', 0x21, 0x10, 0x00}, 100);
  // 0x21 gives length 1 + 2, and (0x10 >> 2) + 1 gives offset 5.
  EXPECT_EQ(std::string(out.begin(), out.end()), "12345123");
}

// A match reaching into its own output repeats the bytes behind it: runs
// of every period, ending on and off a whole number of repeats.
TEST(DwgR18Codec, OverlappingMatchesRepeatWhatIsBehindThem)
{
  // Eighteen bytes let the largest offset below reach exactly the first byte, and are the longest
  // run a one-byte count can state.
  std::vector<uint8_t> prefix(18);
  for (size_t i = 0; i < prefix.size(); ++i)
    prefix[i] = uint8_t('A' + i);
  for (size_t offset : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 18})
    for (size_t length : {3, 5, 16, 17, 31, 33, 34, 35, 100, 257, 1000, 4099})
    {
      // 15 + 3 literals, then a middle match of this offset and length.
      std::vector<uint8_t> stream = {0x0F};
      stream.insert(stream.end(), prefix.begin(), prefix.end());
      if (length - 2 <= 31)
      {
        stream.push_back(uint8_t(0x20 | (length - 2)));
      }
      else
      {
        stream.push_back(0x20);
        // Longer lengths leave the low five bits 0 and add bytes: each 0 counts 255 and the first
        // nonzero byte ends the count. Length 1000 leaves 967, written as three zeros and 202. The
        // loop stops at 255 or less, so the last byte is never 0.
        size_t rest = length - 2 - 31;
        for (; rest > 255; rest -= 255)
          stream.push_back(0);
        stream.push_back(uint8_t(rest));
      }
      // The shift keeps the low two bits 0: no literals are pending, and the 0x11 after the match
      // is read as an opcode.
      stream.push_back(uint8_t(((offset - 1) & 0x3F) << 2));
      stream.push_back(uint8_t((offset - 1) >> 6));
      stream.insert(stream.end(), {0x11, 0x00, 0x00});

      // The expected bytes are appended one at a time, so a byte just written can be the source of
      // a later one.
      std::vector<uint8_t> expected = prefix;
      for (size_t i = 0; i < length; ++i)
        expected.push_back(expected[expected.size() - offset]);
      const std::vector<uint8_t> out = decode(stream, expected.size() + 8);
      ASSERT_EQ(out, expected) << "offset " << offset << " length " << length;
    }
}

TEST(DwgR18Codec, RoundTrips)
{
  QeDwgR18Lz77Codec codec;
  for (const DwgCodecInput& input : dwgCodecInputs())
  {
    // Inputs of one to three bytes cannot be compressed; the end of this test expects code 5 for
    // them.
    if (input.bytes.size() < 4)
      continue;
    std::vector<uint8_t> compressed;
    codec.compressR18(input.bytes.data(), input.bytes.size(), compressed);
    ASSERT_GE(compressed.size(), 3u);
    EXPECT_EQ(compressed[compressed.size() - 3], 0x11) << input.name;
    std::vector<uint8_t> output;
    codec.decompressR18IntoArray(compressed, output, input.bytes.size());
    EXPECT_EQ(output, input.bytes) << input.name;
    if (input.name == "zeros 200000" || input.name == "words")
    {
      EXPECT_LT(compressed.size(), input.bytes.size() / 2) << input.name;
    }
  }
  std::vector<uint8_t> compressed;
  codec.compressR18(nullptr, 0, compressed);
  EXPECT_EQ(compressed, (std::vector<uint8_t>{0x11, 0x00, 0x00}));
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(dwgErrorCode([&] { codec.compressR18(three, 3, compressed); }), 5);
}

TEST(DwgR18Codec, MalformedStreamsRaiseInvalidInput)
{
  struct Case
  {
    const char* name;
    std::vector<uint8_t> stream;
    size_t capacity;
  };
  // Each capacity is large enough that only the named fault can stop the decoder, except in the
  // three output cases. There 4 literals meet room for 3, a match of 14 after them needs 18 of 10,
  // or no room is left at all.
  const std::vector<Case> cases = {
    {"literal run past the input", {0x05, 'a', 'b'}, 100},
    {"literal run past the output", {0x01, 'a', 'b', 'c', 'd'}, 3},
    {"length extension past the input", {0x00, 0x00, 0x00}, 1000},
    {"match before the output start", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x05}, 100},
    {"match past the output end", {0x01, 'a', 'b', 'c', 'd', 0xF0, 0x00}, 10},
    {"match with the output full", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x00}, 4},
    {"near match operand missing", {0x01, 'a', 'b', 'c', 'd', 0x40}, 100},
    {"middle match operands missing", {0x01, 'a', 'b', 'c', 'd', 0x21, 0x10}, 100},
    {"far match extension missing", {0x01, 'a', 'b', 'c', 'd', 0x10, 0x00}, 100},
    {"far match reaching before the start", {0x01, 'a', 'b', 'c', 'd', 0x12, 0x00, 0x00}, 0x10000},
    {"literal count where an opcode belongs", {0x01, 'a', 'b', 'c', 'd', 0x41, 0x00, 'x', 0x05}, 100},
    {"pending literals missing", {0x01, 'a', 'b', 'c', 'd', 0x43, 0x00, 'x'}, 100},
  };
  for (const Case& c : cases)
  {
    QeDwgR18Lz77Codec codec;
    // Sixteen guard bytes past the stated capacity show that the error comes before anything is
    // written there.
    std::vector<uint8_t> output(c.capacity + 16, 0xEE);
    EXPECT_EQ(dwgErrorCode([&] { codec.decompressR18(c.stream.data(), c.stream.size(), output.data(), c.capacity); }),
              5)
      << c.name;
    for (size_t i = c.capacity; i < output.size(); ++i)
      ASSERT_EQ(output[i], 0xEE) << c.name;
  }
}

TEST(DwgR18Codec, DecodesIntoEngineArrays)
{
  QeArray<uint8_t> input;
  const uint8_t stream[] = {0x01, 'a', 'b', 'c', 'd', 0xF0, 0x00, 0x11, 0x00, 0x00};
  for (uint8_t b : stream)
    input.append(b);
  QeArray<uint8_t> output;
  output.append(7);
  QeDwgR18Lz77Codec codec;
  // The requested size sets the array length, not what it held before. The stream yields 4 + 14 =
  // 18 bytes, so two of the 20 remain 0, and a size of 10 fails.
  codec.decompressR18IntoArray(input, output, 20);
  ASSERT_EQ(output.length(), 20u);
  EXPECT_EQ(output[17], 'd');
  EXPECT_EQ(output[18], 0); // bytes the stream does not produce stay 0
  EXPECT_EQ(dwgErrorCode([&] { codec.decompressR18IntoArray(input, output, 10); }), 5);
}
