/*
 * Computes gradient noise by hashing the lattice points around a position through a permutation
 * table, weighting each point's gradient with the distance to it and blending the results. The
 * tables come from the object's own random sequence, either at once in setSeed() or on the first
 * noise call. Turbulence and fBm add up noise3() at several frequencies. Evaluation can write to
 * the object, both the tables and the fBm weights, so threads must not share a generator without a
 * lock.
 */
#include "graphics/gi/material/QeGiNoiseGenerator.h"

#include <cmath>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/material/QeGiMaterialSupport.h"

QE_GI_DEFINE_MEMBERS(QeGiNoiseGenerator, QeRxObject, kQeGiClassNoiseGenerator)

namespace {

// Lifts coordinates above -4096 to positive values, where truncation equals floor: -0.25 becomes
// 4095.75, cell 255, fraction 0.75. As a multiple of 256 it leaves the cell index modulo 256
// unchanged.
constexpr double kOffset = 4096.0;

// The slope is 0 at r = 0 and r = 1, so neighbouring cells join without a crease; 0.25 gives
// 0.15625.
double sCurve(double r) { return r * r * (3.0 - 2.0 * r); }
double lerp(double w, double a, double b) { return a + w * (b - a); }

// Cell indices and fractions of one coordinate. The integer part is taken
// by truncation, as the reference does; a value too large for an integer
// keeps cell 0 rather than overflowing.
struct Lattice {
  int b0, b1;
  double r0, r1;
  explicit Lattice(double v) {
    const double t = v + kOffset;
    const double whole = std::trunc(t);
    // 9.0e18 lies just below the largest 64-bit integer. NaN fails the comparison too and takes
    // cell 0.
    const std::int64_t cell = std::fabs(whole) < 9.0e18 ? static_cast<std::int64_t>(whole) : 0;
    b0 = static_cast<int>(cell & 255);
    // Cell 255 is followed by cell 0, so the noise repeats every 256 units.
    b1 = (b0 + 1) & 255;
    r0 = t - whole;
    r1 = r0 - 1.0;
  }
};

template <int N>
void normalise(double (&g)[N]) {
  double s = 0.0;
  for (double c : g) s += c * c;
  s = std::sqrt(s);
  // draw() can return 0 for every component. Such a gradient stays zero instead of being divided
  // by zero.
  const double k = (s > 1e-10 || s < -1e-10) ? 1.0 / s : 0.0;
  for (double& c : g) c *= k;
}

}  // namespace

// Seeding must come first, since buildTables() draws from the sequence at once. Without a call to
// setSeed() the tables come from the generator's initial state.
void QeGiNoiseGeneratorImpl::setSeed(int seed) {
  m_random.seed(static_cast<std::uint32_t>(seed));
  buildTables();
}

// The order of the draws is part of the result: one, two and three gradient components for each
// entry, then 255 draws for the shuffle. Moving, adding or dropping a draw changes every picture
// made from a given seed.
void QeGiNoiseGeneratorImpl::buildTables() {
  for (int i = 0; i < 256; ++i) {
    m_permutation[i] = i;
    m_gradient1[i] = draw();
    for (double& c : m_gradient2[i]) c = draw();
    normalise(m_gradient2[i]);
    for (double& c : m_gradient3[i]) c = draw();
    normalise(m_gradient3[i]);
  }
  for (int i = 255; i > 0; --i) {
    const int j = m_random.next() % 256;
    std::swap(m_permutation[i], m_permutation[j]);
  }
  // Runs upwards because k = 256 and 257 read entries written at k = 0 and 1. The repeat lets the
  // noise functions add two indices, at most 255 + 255 = 510, without masking the sum.
  for (int k = 0; k < 258; ++k) {
    m_permutation[256 + k] = m_permutation[k];
    m_gradient1[256 + k] = m_gradient1[k];
    for (int c = 0; c < 2; ++c) m_gradient2[256 + k][c] = m_gradient2[k][c];
    for (int c = 0; c < 3; ++c) m_gradient3[256 + k][c] = m_gradient3[k][c];
  }
  m_tablesPending = false;
}

// At a whole x the near offset and the blend weight are both 0, so the result is 0.
double QeGiNoiseGeneratorImpl::noise1(double x) {
  if (m_tablesPending) buildTables();
  const Lattice l(x);
  const double u = l.r0 * m_gradient1[m_permutation[l.b0]];
  const double v = l.r1 * m_gradient1[m_permutation[l.b1]];
  return lerp(sCurve(l.r0), u, v);
}

double QeGiNoiseGeneratorImpl::noise2(const double* xy) {
  if (m_tablesPending) buildTables();
  const Lattice lx(xy[0]), ly(xy[1]);
  const int i = m_permutation[lx.b0];
  const int j = m_permutation[lx.b1];
  // The permuted x cell plus the y cell is permuted again, giving each of the four corners its own
  // gradient index.
  const int b00 = m_permutation[i + ly.b0], b10 = m_permutation[j + ly.b0];
  const int b01 = m_permutation[i + ly.b1], b11 = m_permutation[j + ly.b1];
  auto dot = [this](int g, double a, double b) { return a * m_gradient2[g][0] + b * m_gradient2[g][1]; };
  const double sx = sCurve(lx.r0);
  const double a = lerp(sx, dot(b00, lx.r0, ly.r0), dot(b10, lx.r1, ly.r0));
  const double b = lerp(sx, dot(b01, lx.r0, ly.r1), dot(b11, lx.r1, ly.r1));
  return lerp(sCurve(ly.r0), a, b);
}

double QeGiNoiseGeneratorImpl::noise3(const double* xyz) {
  if (m_tablesPending) buildTables();
  const Lattice lx(xyz[0]), ly(xyz[1]), lz(xyz[2]);
  const int i = m_permutation[lx.b0];
  const int j = m_permutation[lx.b1];
  const int b00 = m_permutation[i + ly.b0], b10 = m_permutation[j + ly.b0];
  const int b01 = m_permutation[i + ly.b1], b11 = m_permutation[j + ly.b1];
  auto dot = [this](int g, double a, double b, double c) {
    return a * m_gradient3[g][0] + b * m_gradient3[g][1] + c * m_gradient3[g][2];
  };
  const double sx = sCurve(lx.r0), sy = sCurve(ly.r0), sz = sCurve(lz.r0);
  // The z cell is added to the corner index without another permutation; the sum goes straight
  // into m_gradient3. Permuting it here would change every picture.
  auto layer = [&](int bz, double rz) {
    return lerp(sy, lerp(sx, dot(b00 + bz, lx.r0, ly.r0, rz), dot(b10 + bz, lx.r1, ly.r0, rz)),
                lerp(sx, dot(b01 + bz, lx.r0, ly.r1, rz), dot(b11 + bz, lx.r1, ly.r1, rz)));
  };
  const double c = layer(lz.b0, lz.r0);
  const double d = layer(lz.b1, lz.r1);
  return lerp(sz, c, d);
}

double QeGiNoiseGeneratorImpl::noise(const QeGePoint3d& p, int dimension) {
  switch (dimension) {
    case 0: return 0.0;
    case 1: return noise1(p.x);
    case 2: {
      const double xy[2] = {p.x, p.y};
      return noise2(xy);
    }
    default: {
      const double xyz[3] = {p.x, p.y, p.z};
      return noise3(xyz);
    }
  }
}

// Halves the frequency down to 1 and divides each term by it, so coarse terms weigh most: 4 gives
// terms at 4, 2 and 1 with weights 0.25, 0.5 and 1. Below 1 the sum is 0.
double QeGiNoiseGeneratorImpl::turbulence(const QeGePoint3d& p, double frequency) {
  double sum = 0.0;
  for (double f = frequency; f >= 1.0; f *= 0.5) {
    const double q[3] = {f * p.x, f * p.y, f * p.z};
    sum += std::fabs(noise3(q)) / f;
  }
  return sum;
}

double QeGiNoiseGeneratorImpl::signedTurbulence(const QeGePoint3d& p, double frequency) {
  if (frequency < 1.0) return 0.0;
  double sum = 0.0;
  for (double f = frequency; f >= 1.0; f *= 0.5) {
    const double q[3] = {f * p.x, f * p.y, f * p.z};
    sum += noise3(q) / f;
  }
  return sum < -1.0 ? -1.0 : (sum > 1.0 ? 1.0 : sum);
}

double QeGiNoiseGeneratorImpl::fBm(const QeGePoint3d& p, double H, double lacunarity, double octaves) {
  constexpr int kWeights = 10;
  // The weights are reused while both parameters stay exactly equal. The flag is needed because H
  // = 0 with lacunarity 0 would match the initial fields before any weight exists.
  if (!m_weightsValid || m_weightH != H || m_weightLacunarity != lacunarity) {
    double frequency = 1.0;
    for (double& w : m_weights) {
      // Weight i is lacunarity to the power -H x i: H = 1 and lacunarity 2 give 1, 0.5, 0.25 and
      // so on.
      w = std::pow(frequency, -H);
      frequency *= lacunarity;
    }
    m_weightH = H;
    m_weightLacunarity = lacunarity;
    m_weightsValid = true;
  }
  double value = 0.0;
  double q[3] = {p.x, p.y, p.z};
  int i = 0;
  // Octaves beyond the weights held are left out.
  for (; i < octaves && i < kWeights; ++i) {
    value += noise3(q) * m_weights[i];
    // Must grow by the same factor as the frequency behind the weights, or octave and weight no
    // longer belong together.
    for (double& c : q) c *= lacunarity;
  }
  const double remainder = octaves - std::trunc(octaves);
  if (remainder != 0.0 && i < kWeights) value += remainder * noise3(q) * m_weights[i];
  return value;
}

QeGiNoiseGeneratorPtr createNoiseGenerator() {
  return qegiCreateThroughClass<QeGiNoiseGenerator>(kQeGiClassNoiseGenerator);
}

QeGiNoiseGeneratorPtr createSeededNoiseGenerator(int seed) {
  QeGiNoiseGeneratorPtr generator = createNoiseGenerator();
  generator->setSeed(seed);
  return generator;
}
