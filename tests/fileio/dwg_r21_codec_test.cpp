/*
 * Checks the R21 LZ77 codec from its literal byte order up to whole streams. Literals are stored
 * permuted, so hand-made streams hold them in stored order and decoding puts them back. Good
 * streams are compared with their text or source bytes; broken ones must raise code 5 without
 * touching memory past the capacity. What an opcode means depends on whether literals or a match
 * came before it.
 */
#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"

#include "dwg_codec_data.h"

#include <numeric>

namespace
{
std::vector<uint8_t> decode(const std::vector<uint8_t>& input, size_t capacity)
{
  QeDwgR21Lz77Codec codec;
  std::vector<uint8_t> output(capacity, 0xEE);
  output.resize(codec.decompressR21(input.data(), input.size(), output.data(), capacity));
  return output;
}

std::string text(const std::vector<uint8_t>& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(DwgR21Codec, LiteralOrder)
{
  const uint8_t abc[] = {'a', 'b', 'c'};
  uint8_t stored[64];
  storeR21Literals(stored, abc, 3);
  EXPECT_EQ(std::string(stored, stored + 3), "cba");

  std::vector<uint8_t> eight(8);
  std::iota(eight.begin(), eight.end(), 0);
  storeR21Literals(stored, eight.data(), 8);
  EXPECT_EQ(std::vector<uint8_t>(stored, stored + 8), eight);

  std::vector<uint8_t> block(32);
  std::iota(block.begin(), block.end(), 0);
  storeR21Literals(stored, block.data(), 32);
  // Groups of eight keep their inner order but are stored last group first, so stored[0] is 24.
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(stored[g * 8 + i], (3 - g) * 8 + i);

  // Every remainder row is a permutation: store then copy is the identity.
  for (size_t n = 0; n <= 100; ++n)
  {
    std::vector<uint8_t> in(n), st(n), back(n);
    // Values start at 1 so that a byte never written, still 0, shows up. Up to 100 they are also
    // distinct, and the sorted copy must equal the input.
    std::iota(in.begin(), in.end(), 1);
    storeR21Literals(st.data(), in.data(), n);
    copyR21Literals(back.data(), st.data(), n);
    EXPECT_EQ(back, in) << n;
    std::vector<uint8_t> sorted = st;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, in) << n;
  }
}

TEST(DwgR21Codec, KnownStreams)
{
  // After an opening 0x20 the first literal count sits in the fourth byte, here 3. Three literals
  // are stored reversed.
  EXPECT_EQ(text(decode({0x20, 0x00, 0x00, 0x03, 'a', 'b', 'c'}, 10)), "cba");

  // 0x0F 0xFF, words 0xFFFF and 0x0000: 23 + 255 + 65535 literals.
  std::vector<uint8_t> stream = {0x0F, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  stream.resize(stream.size() + 65813, 'z');
  EXPECT_EQ(decode(stream, 70000).size(), 65813u);

  // After literals, 0xF5 is a short match of length 15 (offset 6 here); after
  // a match it is the long form, length 5 + 19.
  std::vector<uint8_t> s = {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0xF5, 0x00};
  std::vector<uint8_t> out = decode(s, 100);
  ASSERT_EQ(out.size(), 23u);
  EXPECT_EQ(text(out), "01234567" "234567234567234");
  // Zero operands mean offset 1, so the last byte, '4', is repeated 24 times.
  s.insert(s.end(), {0xF5, 0x00, 0x00});
  out = decode(s, 100);
  ASSERT_EQ(out.size(), 47u);
  EXPECT_EQ(text(out).substr(23), std::string(24, '4'));
}

TEST(DwgR21Codec, RoundTrips)
{
  QeDwgR21Lz77Codec codec;
  for (const DwgCodecInput& input : dwgCodecInputs())
  {
    std::vector<uint8_t> compressed;
    codec.compressR21(input.bytes.data(), input.bytes.size(), compressed);
    // The output has exactly the size of the input, so the decoder must manage without spare room.
    std::vector<uint8_t> output(input.bytes.size());
    const size_t n = codec.decompressR21(compressed.data(), compressed.size(), output.data(), output.size());
    EXPECT_EQ(n, input.bytes.size()) << input.name;
    EXPECT_EQ(output, input.bytes) << input.name;
    if (input.name == "zeros 200000" || input.name == "words")
    {
      EXPECT_LT(compressed.size(), input.bytes.size() / 2) << input.name;
    }
  }
  // Lengths around the literal-count boundaries (7/8, 22/23, 277/278).
  DwgTestRandom random(3);
  // Runs of 8 to 22 fit the opcode, 23 needs the extra byte, and 278 = 23 + 255 fills that byte
  // and needs a word. 65813 fills the word with 0xFFFF, so another must follow; 140000 needs more
  // than two full words. Random bytes offer little to match, which keeps the runs long.
  for (size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 22u, 23u, 277u, 278u, 65813u, 65814u, 140000u})
  {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
      b = uint8_t(random.next());
    std::vector<uint8_t> compressed;
    codec.compressR21(bytes.data(), n, compressed);
    std::vector<uint8_t> output(n);
    EXPECT_EQ(codec.decompressR21(compressed.data(), compressed.size(), output.data(), n), n);
    EXPECT_EQ(output, bytes) << n;
  }
}

TEST(DwgR21Codec, MalformedStreamsRaiseInvalidInput)
{
  struct Case
  {
    const char* name;
    std::vector<uint8_t> stream;
    size_t capacity;
  };
  // The 100000 capacity leaves the missing count word as the only reason to fail. For "match past
  // the output end", 8 literals and a match of 15 need 23 bytes of 20. In "pending literals
  // missing", the low bits of 0x03 promise three literals and one is there.
  const std::vector<Case> cases = {
    {"preamble cut short", {0x20, 0x00}, 100},
    {"literal run past the input", {0x00, 'a', 'b'}, 100},
    {"literal run past the output", {0x00, '0', '1', '2', '3', '4', '5', '6', '7'}, 7},
    {"literal count word missing", {0x0F, 0xFF, 0xFF}, 100000},
    {"match before the output start", {0x20, 0x00, 0x00, 0x01, 'a', 0x30, 0x08}, 100},
    {"match past the output end", {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0xF5, 0x00}, 20},
    {"match operand missing", {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0x10, 0x00}, 100},
    {"offset 0", {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0x20, 0x00, 0x00, 0x08}, 100},
    {"pending literals missing", {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0x30, 0x03, 'x'}, 100},
    {"a match opcode where literals start", {0x30, 0x00}, 100},
  };
  for (const Case& c : cases)
  {
    QeDwgR21Lz77Codec codec;
    std::vector<uint8_t> output(c.capacity + 16, 0xEE);
    EXPECT_EQ(dwgErrorCode([&] { codec.decompressR21(c.stream.data(), c.stream.size(), output.data(), c.capacity); }),
              5)
      << c.name;
    for (size_t i = c.capacity; i < output.size(); ++i)
      ASSERT_EQ(output[i], 0xEE) << c.name;
  }
  // Nothing of a match that does not fit is copied.
  QeDwgR21Lz77Codec codec;
  const std::vector<uint8_t> s = {0x00, '0', '1', '2', '3', '4', '5', '6', '7', 0xF5, 0x00};
  // One byte short of the 23 needed. The eight literals fit, so index 8 is where the match would
  // begin; it must be refused whole, not cut to the room left.
  std::vector<uint8_t> output(22, 0xEE);
  EXPECT_EQ(dwgErrorCode([&] { codec.decompressR21(s.data(), s.size(), output.data(), 22); }), 5);
  EXPECT_EQ(output[8], 0xEE);
}
