// Gradient noise and the wood and marble pictures made from it: the
// tables come from our own copy of the platform sequence, so a picture
// hashes alike on every run and machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../conveyor/conveyor_support.h"
#include "graphics/gi/material/QeGiNoiseGenerator.h"
#include "graphics/gi/material/QeGiProceduralGenerator.h"

namespace {

// Pins down the noise numbers and the pictures drawn from them, from the random sequence up to
// whole images. A seed fixes the noise tables, the generator mixes noise with a colour ramp it
// keeps between draws, and the finished pixels are reduced to one hash. Because the ramp outlives
// a draw, the order of calls on one generator matters, and tests that need a fresh ramp make a new
// generator or set an empty ramp.
class NoiseTest : public GiModuleSuite {};
class ProceduralTest : public GiModuleSuite {};

// Exchanges the lowest byte with the third and leaves the other two alone: 0xFFC08040 becomes
// 0xFF4080C0. The ramp stores its colours in the opposite order to the pixels and arguments, so
// ramp entries pass through here before a comparison. Applying it twice gives the input back.
std::uint32_t swapRedBlue(std::uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

// Feeds each pixel in byte by byte, lowest first, using shifts, so the result does not depend on
// the machine's byte order. The product wraps at 64 bits by design of unsigned arithmetic. The
// expected hashes below hold only for these two constants and this order.
std::uint64_t fnv1a(const std::vector<std::uint32_t>& pixels) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t p : pixels)
    for (int b = 0; b < 4; ++b) {
      h ^= (p >> (8 * b)) & 0xFFu;
      h *= 1099511628211ull;
    }
  return h;
}

// The block points into the vector beside it. Returning a Picture keeps that valid, because a move
// carries the buffer along, but a copy's block would still refer to the original's pixels.
struct Picture {
  std::vector<std::uint32_t> pixels;
  TexturePixelBlock block;
  // Widening w first keeps the product from overflowing 32 bits. The filler value makes a pixel
  // that was never written show up in a hash or comparison.
  Picture(std::uint32_t w, std::uint32_t h) : pixels(std::size_t(w) * h, 0xDEADBEEFu) {
    block.pixels = pixels.data();
    block.width = w;
    block.height = h;
  }
};

constexpr std::uint32_t kWood1 = 0xFFC08040u, kWood2 = 0xFF603010u;
constexpr std::uint32_t kMarble1 = 0xFFF0F0E0u, kMarble2 = 0xFF404050u;

Picture wood(QeGiProceduralGenerator& g, std::uint32_t w = 256, std::uint32_t h = 256) {
  Picture p(w, h);
  g.generateProceduralWood(kWood1, kWood2, 1.0, 1.0, 0.25, p.block, 1.0);
  return p;
}

Picture marble(QeGiProceduralGenerator& g) {
  Picture p(256, 256);
  g.generateProceduralMarble(kMarble1, kMarble2, 1.0, 0.5, p.block, 1.0);
  return p;
}

TEST(NoiseSequence, IsThePlatformGeneratorsOwn) {
  QeGiLcgRandom random;
  random.seed(1);
  // The noise tables rest on this sequence, so a change here would also change both picture hashes
  // below.
  EXPECT_EQ(random.next(), 41);
  EXPECT_EQ(random.next(), 18467);
  EXPECT_EQ(random.next(), 6334);
}

TEST_F(NoiseTest, LatticePointsDimensionsAndTurbulence) {
  QeGiNoiseGeneratorPtr noise = createSeededNoiseGenerator(32000);
  // Gradient noise is exactly zero at whole coordinates, negative ones included, because the
  // offset from the lattice point is zero; hence the exact comparison.
  for (double x : {0.0, 1.0, -3.0, 17.0, -5000.0}) {
    const double xy[2] = {x, 2.0};
    const double xyz[3] = {x, -2.0, 9.0};
    EXPECT_EQ(noise->noise1(x), 0.0) << x;
    EXPECT_EQ(noise->noise2(xy), 0.0) << x;
    EXPECT_EQ(noise->noise3(xyz), 0.0) << x;
  }
  const QeGePoint3d p(0.3, 1.7, -2.2);
  const double at[3] = {p.x, p.y, p.z};
  const double n3 = noise->noise3(at);
  EXPECT_NE(n3, 0.0);
  // The second argument picks the number of dimensions: 0 gives zero, 1 uses x alone, and 5 is
  // treated as 3.
  EXPECT_EQ(noise->noise(p, 0), 0.0);
  EXPECT_EQ(noise->noise(p, 1), noise->noise1(p.x));
  EXPECT_EQ(noise->noise(p, 5), n3);
  EXPECT_EQ(noise->turbulence(p, 0.5), 0.0);
  EXPECT_EQ(noise->turbulence(p, 1.0), std::fabs(n3));
  double sum = 0.0;
  // Frequencies halve from the given one down to 1, each adding |noise| / f, so 4.0 sums three
  // terms. A start of 0.5 is already below 1 and sums none.
  for (double f : {4.0, 2.0, 1.0}) {
    const double q[3] = {f * p.x, f * p.y, f * p.z};
    sum += std::fabs(noise->noise3(q)) / f;
  }
  EXPECT_DOUBLE_EQ(noise->turbulence(p, 4.0), sum);
  for (int i = 0; i < 200; ++i) {
    const double t = noise->signedTurbulence(QeGePoint3d(i * 0.37, i * 0.11, 1.3), 64.0);
    EXPECT_LE(std::fabs(t), 1.0);
  }
}

TEST_F(NoiseTest, SameSeedSameTablesAndFbmStopsAtItsTenWeights) {
  QeGiNoiseGeneratorPtr a = createSeededNoiseGenerator(7);
  QeGiNoiseGeneratorPtr b = createSeededNoiseGenerator(7);
  auto* ia = dynamic_cast<QeGiNoiseGeneratorImpl*>(a.get());
  auto* ib = dynamic_cast<QeGiNoiseGeneratorImpl*>(b.get());
  // Both casts must succeed, since the loop reads the tables through these pointers.
  ASSERT_TRUE(ia && ib);
  for (int i = 0; i < QeGiNoiseGeneratorImpl::kTableLength; ++i)
    ASSERT_EQ(ia->permutationTable()[i], ib->permutationTable()[i]);
  const QeGePoint3d p(0.45, 0.15, 0.8);
  EXPECT_EQ(a->noise(p, 3), b->noise(p, 3));

  const double lacunarity = 2.0, H = 0.5;
  // Octave i samples at 2^i times the point with weight (2^i)^-H; for H = 0.5 the weights run 1,
  // 0.707, 0.5, 0.354.
  auto octave = [&](int i) {
    const double f = std::pow(lacunarity, i);
    const double q[3] = {p.x * f, p.y * f, p.z * f};
    return a->noise3(q) * std::pow(f, -H);
  };
  EXPECT_EQ(a->fBm(p, H, lacunarity, 0.0), 0.0);
  const double three = octave(0) + octave(1) + octave(2);
  EXPECT_NEAR(a->fBm(p, H, lacunarity, 3.0), three, 1e-12);
  // A count of 2.5 takes octaves 0, 1 and 2 in full and then half of octave 3, not half of octave
  // 2.
  EXPECT_NEAR(a->fBm(p, H, lacunarity, 2.5), three + 0.5 * octave(3), 1e-12);
  // Counts past the ten weights read nothing beyond them.
  double ten = 0.0;
  for (int i = 0; i < 10; ++i) ten += octave(i);
  EXPECT_NEAR(a->fBm(p, H, lacunarity, 10.0), ten, 1e-12);
  EXPECT_NEAR(a->fBm(p, H, lacunarity, 40.0), ten, 1e-12);
  // Here the fractional part would call for octave 10, which has no weight, so nothing is added to
  // the ten.
  EXPECT_NEAR(a->fBm(p, H, lacunarity, 9.5), ten, 1e-12);
}

TEST_F(ProceduralTest, WoodAndMarbleHashAlikeOnEveryRun) {
  QeGiProceduralGeneratorPtr g = createProceduralGenerator();
  const Picture w = wood(*g);
  const QeGiColorRamp* ramp = g->colorRamp();
  ASSERT_EQ(ramp->colors.length(), 256u);
  EXPECT_EQ(swapRedBlue(ramp->colors[0]), kWood1);
  // The wood ramp runs to the second colour at its middle and back again, so repeated rings join
  // without a jump. Marble's ramp below goes one way, from its second colour to its first.
  EXPECT_EQ(swapRedBlue(ramp->colors[127]), kWood2);
  EXPECT_EQ(swapRedBlue(ramp->colors[255]), kWood1);
  EXPECT_EQ(fnv1a(w.pixels), 0x015209230805b93eull) << std::hex << fnv1a(w.pixels);

  // A new generator is needed, as the first would draw marble with the wood ramp it kept.
  QeGiProceduralGeneratorPtr m = createProceduralGenerator();
  const Picture stone = marble(*m);
  ramp = m->colorRamp();
  EXPECT_EQ(swapRedBlue(ramp->colors[0]), kMarble2);
  EXPECT_EQ(swapRedBlue(ramp->colors[255]), kMarble1);
  EXPECT_EQ(fnv1a(stone.pixels), 0x078cf38f4b580494ull) << std::hex << fnv1a(stone.pixels);

  // Another generator, the same picture.
  QeGiProceduralGeneratorPtr again = createProceduralGenerator();
  EXPECT_EQ(wood(*again).pixels, w.pixels);
}

TEST_F(ProceduralTest, TheRampIsKeptUntilReplaced) {
  QeGiProceduralGeneratorPtr g = createProceduralGenerator();
  wood(*g, 64, 8);
  ASSERT_EQ(g->colorRamp()->colors.length(), 64u);
  // A ramp is built with the picture's width, 64 above, but only when none is held; the narrower
  // picture therefore reuses all 64 colours.
  wood(*g, 16, 8);
  EXPECT_EQ(g->colorRamp()->colors.length(), 64u);
  // Marble after wood draws with the wood ramp.
  marble(*g);
  EXPECT_EQ(swapRedBlue(g->colorRamp()->colors[0]), kWood1);
  // An empty ramp counts as none, so the next draw builds one of 16.
  g->setColorRamp(QeGiColorRamp());
  wood(*g, 16, 8);
  EXPECT_EQ(g->colorRamp()->colors.length(), 16u);

  // Without noise the bands follow y only: a full ramp every ringPeriod.
  QeGiProceduralGeneratorPtr plain = createProceduralGenerator();
  Picture bands(32, 32);
  plain->generateProceduralWood(kWood1, kWood2, 0.0, 1.0, 0.5, bands.block, 1.0);
  const QeGiColorRamp* ramp = plain->colorRamp();
  for (std::uint32_t i = 0; i < 32; ++i) {
    const double y = i / 32.0;
    // With period 0.5 this is 2i modulo 32: row 5 uses colour 10, and row 16 starts again at
    // colour 0. The powers of two keep the arithmetic exact.
    const std::uint32_t k = std::uint32_t(32.0 / 0.5 * y) % 32u;
    for (std::uint32_t j = 0; j < 32; ++j) ASSERT_EQ(bands.pixels[i * 32 + j], swapRedBlue(ramp->colors[k])) << i;
  }
}

TEST(ColorInterpolation, FourModes) {
  const std::uint32_t a = 0x10204080u, b = 0x90A0C000u;
  struct Case {
    int mode;
    double t;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0, 0.0, a},
      {0, 1.0, b},
      {0, 0.5, 0x50608040u},
      // Exponential from a: at t = 0 already 1/256 of the way to b.
      {1, 0.0, 0x1020407Fu},
      {1, 1.0, b},
      {2, 0.0, a},
      // 1/256 of the way from b back to a.
      {2, 1.0, 0x8F9FBF00u},
      {3, 0.0, a},
      {3, 1.0, b},
      // Outside [0, 1] the parameter wraps.
      {0, 1.5, 0x50608040u},
  };
  // All four bytes are mixed separately and fractions cut off: in mode 1 at t = 0, 0x80 moves
  // 1/256 towards 0, giving 127.5 and so 0x7F. A t of 1.5 acts as 0.5, while exactly 1.0 is not
  // wrapped to 0.
  for (const Case& c : cases)
    EXPECT_EQ(qegiInterpolateColor(a, b, c.t, c.mode, true), c.expected) << c.mode << " " << c.t;
}

}  // namespace
