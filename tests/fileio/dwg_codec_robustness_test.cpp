// Random and mutated inputs for every decoder: each must either decode within
// its buffers or raise QeError, never read or write out of bounds (the
// sanitizer builds catch that).

#include "fileio/dwg/QeDwgBitStream.h"
#include "fileio/dwg/QeDwgModular.h"
#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"

#include "dwg_codec_data.h"

namespace
{
// Truncations, byte flips, insertions and random buffers derived from a seed stream.
std::vector<std::vector<uint8_t>> mutations(const std::vector<std::vector<uint8_t>>& seeds, int count)
{
  // The fixed seed is there so that a failing mutation can be produced again by a rerun.
  DwgTestRandom random(42);
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < count; ++i)
  {
    // Each mutation starts from a fresh copy, so damage never accumulates. The seed list must not
    // be empty, or there is no valid index to draw.
    std::vector<uint8_t> m = seeds[random.below(uint32_t(seeds.size()))];
    switch (random.below(5))
    {
      case 0:
        // The +1 lets the full length be drawn, so results range from an empty stream to the
        // unchanged one.
        m.resize(random.below(uint32_t(m.size()) + 1));
        break;
      case 1:
        for (uint32_t k = 0, n = 1 + random.below(4); k < n && !m.empty(); ++k)
          m[random.below(uint32_t(m.size()))] = uint8_t(random.next());
        break;
      case 2:
        // The +1 allows insertion after the last byte, which also makes an empty stream a valid
        // target.
        m.insert(m.begin() + random.below(uint32_t(m.size()) + 1), uint8_t(random.next()));
        break;
      case 3:
        if (!m.empty())
          m.erase(m.begin() + random.below(uint32_t(m.size())));
        break;
      default:
        // Drops the seed's content altogether and leaves 0 to 63 bytes of noise.
        m.resize(random.below(64));
        for (auto& b : m)
          b = uint8_t(random.next());
        break;
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::vector<uint8_t>> compressedSeeds(bool r21)
{
  std::vector<std::vector<uint8_t>> seeds;
  QeDwgR18Lz77Codec c18;
  QeDwgR21Lz77Codec c21;
  for (const DwgCodecInput& input : dwgCodecInputs())
  {
    // Of the shared inputs only the random ones of 4 to 1000 bytes pass this filter; the large
    // ones would slow down thousands of decodes.
    if (input.bytes.size() < 4 || input.bytes.size() > 5000)
      continue;
    std::vector<uint8_t> compressed;
    if (r21)
      c21.compressR21(input.bytes.data(), input.bytes.size(), compressed);
    else
      c18.compressR18(input.bytes.data(), input.bytes.size(), compressed);
    seeds.push_back(compressed);
  }
  return seeds;
}
} // namespace

TEST(DwgCodecRobustness, R18DecoderSurvivesMutatedStreams)
{
  QeDwgR18Lz77Codec codec;
  int rejected = 0;
  for (const auto& input : mutations(compressedSeeds(false), 4000))
  {
    // No room at all, too little room for the seeds of 19 bytes and up, and more room than any
    // unmodified seed needs.
    for (size_t capacity : {size_t(0), size_t(17), size_t(6000)})
    {
      std::vector<uint8_t> output(capacity);
      try
      {
        EXPECT_LE(codec.decompressR18(input.data(), input.size(), output.data(), capacity), capacity);
      }
      catch (const QeError& error)
      {
        // Rejection must carry this one code. Any other exception type escapes the handler and
        // fails the test.
        ASSERT_EQ(error.resultCode(), 5);
        ++rejected;
      }
    }
  }
  // Guards against a run in which the error path was never taken.
  EXPECT_GT(rejected, 0);
}

TEST(DwgCodecRobustness, R21DecoderSurvivesMutatedStreams)
{
  // One codec object serves all inputs, so a decode that raised must not disturb the next one.
  QeDwgR21Lz77Codec codec;
  int rejected = 0;
  for (const auto& input : mutations(compressedSeeds(true), 4000))
  {
    for (size_t capacity : {size_t(0), size_t(17), size_t(6000)})
    {
      std::vector<uint8_t> output(capacity);
      try
      {
        EXPECT_LE(codec.decompressR21(input.data(), input.size(), output.data(), capacity), capacity);
      }
      catch (const QeError& error)
      {
        ASSERT_EQ(error.resultCode(), 5);
        ++rejected;
      }
    }
  }
  EXPECT_GT(rejected, 0);
}

TEST(DwgCodecRobustness, ReedSolomonNeverRaisesOnRandomCodewords)
{
  DwgTestRandom random(8);
  const QeDwgReedSolomonCodec codecs[] = {QeDwgReedSolomonCodec::makeRs255_239(),
                                          QeDwgReedSolomonCodec::makeRs255_251()};
  for (int i = 0; i < 2000; ++i)
  {
    uint8_t word[255];
    for (auto& b : word)
      b = uint8_t(random.next());
    const int result = codecs[i & 1].rsDecodeBlock(word);
    // Only the upper limit is checked, so a negative result passes too. With 16 and 4 check bytes
    // the codes can correct at most 8 and 2 bytes.
    EXPECT_LE(result, codecs[i & 1].correctable());
  }
}

TEST(DwgCodecRobustness, BitStreamReadersStayInBounds)
{
  DwgTestRandom random(13);
  for (int i = 0; i < 3000; ++i)
  {
    std::vector<uint8_t> bytes(random.below(24));
    for (auto& b : bytes)
      b = uint8_t(random.next());
    QeDwgBitStream s;
    // Trims 0 to 7 bits so the end can fall inside a byte: 10 bytes give 73 to 80 bits. The last
    // factor keeps an empty buffer at 0, where the unsigned subtraction would otherwise wrap.
    s.attachBits(bytes.data(), bytes.size() * 8 - random.below(8) * (bytes.empty() ? 0 : 1));
    try
    {
      for (int k = 0; k < 40; ++k)
      {
        switch (random.below(12))
        {
          case 0: s.rdBS(); break;
          case 1: s.rdBL(); break;
          case 2: s.rdBLL(); break;
          case 3: s.rdBD(); break;
          case 4: s.rdDD(1.5); break;
          case 5: s.rdH(); break;
          case 6: s.rdT(); break;
          case 7: s.rdTU(); break;
          case 8: s.rdPoint3d(); break;
          case 9: {
            QeDwgPoint3 a, b;
            readLinePoints(s, a, b);
            break;
          }
          case 10: {
            QeDwgBitBuffer buffer;
            s.rdBitsToEnd(buffer);
            break;
          }
          default: s.rdBit(); break;
        }
        // Equality is allowed, since a read may consume exactly the last bit.
        ASSERT_LE(s.tell(), s.end());
      }
    }
    catch (const QeError& error)
    {
      ASSERT_EQ(error.resultCode(), 83);
    }
    QeDwgByteReader reader(bytes.data(), bytes.size());
    try
    {
      // Only an exception ends this loop, so each reader has to raise at the end of the data
      // instead of returning without progress.
      while (true)
        reader.readModularChar(), reader.readModularCharSigned(), reader.readModularShort(5);
    }
    catch (const QeError& error)
    {
      ASSERT_TRUE(error.resultCode() == 46 || error.resultCode() == 169);
    }
  }
}
