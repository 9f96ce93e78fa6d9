/*
 * Adds Reed-Solomon parity to blocks of bytes and repairs damaged blocks, using logarithm tables
 * for arithmetic in GF(256). rsCodecInit builds the field, generator and division tables, and the
 * block methods read them without changing them, so it must run first. Decoding tests for an
 * intact codeword by division and goes on to locate and repair errors when that fails. The free
 * functions spread codewords over a page by interleaving or collect them again, calling the block
 * methods one codeword at a time.
 */
#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"

#include "fileio/dwg/QeDwgErrors.h"

#include <cstring>

// The tables depend on each other in this order: powers, logarithms, generator, feedback. The
// polynomial must be primitive; otherwise the powers repeat early and some nonzero bytes keep the
// logarithm -1.
void QeDwgReedSolomonCodec::rsCodecInit(const uint8_t* flags, int m, int t)
{
  if (m != 8 || t < 1 || t > 8)
    throw QeError(eQeDwgInvalidInput);
  m_t = t;
  m_parityCount = 2 * t;
  m_k = 255 - m_parityCount;

  uint8_t top = 0;
  for (int i = 0; i < 8; ++i)
  {
    if (i < 8)
      m_power[i] = uint8_t(1u << i);
    if (flags[i])
      top ^= uint8_t(1u << i);
  }
  m_power[8] = top;
  for (int i = 9; i < 255; ++i)
  {
    const uint8_t prev = m_power[i - 1];
    // Multiplies by alpha: shift left, and when bit 7 falls out replace it by alpha^8. With top =
    // 0x1D, 0xE8 becomes 0xD0 ^ 0x1D = 0xCD.
    m_power[i] = prev < 0x80 ? uint8_t(prev << 1) : uint8_t(top ^ uint8_t((prev ^ 0x80) << 1));
  }
  for (int i = 255; i < 512; ++i)
    m_power[i] = m_power[i - 255];
  // Zero has no logarithm; -1 marks it, and users of the table test for it before indexing
  // m_power.
  m_log.fill(-1);
  for (int i = 0; i < 255; ++i)
    m_log[m_power[i]] = i;

  // g(x) = (x + a^1)...(x + a^2t), built in value form, stored as logarithms.
  std::array<uint8_t, 17> g{};
  g[0] = m_power[1];
  g[1] = 1;
  for (int i = 2; i <= m_parityCount; ++i)
  {
    const uint8_t root = m_power[i];
    g[i] = 1;
    // Multiplies the polynomial by (x + root) in place. Going downwards keeps g[j - 1] at its old
    // value until it has been used.
    for (int j = i - 1; j > 0; --j)
      g[j] = uint8_t(g[j - 1] ^ multiply(g[j], root));
    g[0] = multiply(g[0], root);
  }
  for (int j = 0; j <= m_parityCount; ++j)
    m_generatorLog[j] = m_log[g[j]];
  for (int b = 0; b < 256; ++b)
  {
    unsigned __int128 row = 0;
    for (int j = 0; j < m_parityCount; ++j)
      row |= (unsigned __int128)multiply(uint8_t(b), g[j]) << (128 - 8 * m_parityCount + 8 * j);
    m_feedback[b] = row;
  }
}

QeDwgReedSolomonCodec QeDwgReedSolomonCodec::makeRs255_239()
{
  static const uint8_t flags[8] = {1, 0, 0, 1, 0, 1, 1, 0};
  QeDwgReedSolomonCodec codec;
  codec.rsCodecInit(flags, 8, 8);
  return codec;
}

QeDwgReedSolomonCodec QeDwgReedSolomonCodec::makeRs255_251()
{
  static const uint8_t flags[8] = {1, 0, 1, 1, 1, 0, 0, 0};
  QeDwgReedSolomonCodec codec;
  codec.rsCodecInit(flags, 8, 2);
  return codec;
}

// Multiplies by adding logarithms. The largest sum, 254 + 254 = 508, stays inside the doubled
// power table.
uint8_t QeDwgReedSolomonCodec::multiply(uint8_t a, uint8_t b) const
{
  if (a == 0 || b == 0)
    return 0;
  return m_power[m_log[a] + m_log[b]];
}

// Divides the data by the generator in a shift register, highest data byte first, and leaves the
// remainder as parity. Storing the parity after the data instead of below it is a cyclic rotation
// of the codeword, which stays a multiple of the generator because that divides x^255 - 1.
void QeDwgReedSolomonCodec::rsEncodeBlock(const uint8_t* data, uint8_t* parity) const
{
  const int n = m_parityCount;
  std::memset(parity, 0, size_t(n));
  for (int i = m_k - 1; i >= 0; --i)
  {
    // The feedback must be read before the register shifts. When it is zero, the step is a plain
    // shift.
    const int f = m_log[data[i] ^ parity[n - 1]];
    if (f < 0)
    {
      for (int j = n - 1; j > 0; --j)
        parity[j] = parity[j - 1];
      parity[0] = 0;
      continue;
    }
    for (int j = n - 1; j > 0; --j)
      parity[j] = m_generatorLog[j] < 0 ? parity[j - 1]
                                        : uint8_t(parity[j - 1] ^ m_power[m_generatorLog[j] + f]);
    // The constant coefficient is a product of nonzero roots, so its logarithm needs no test for
    // -1.
    parity[0] = m_power[m_generatorLog[0] + f];
  }
}

namespace
{
// The remainder of c(x) by g(x), Horner from the top coefficient, in a
// register that holds it at its top end (coefficient 2t - 1 highest), so
// that the step needs no mask: x^2t leaves the feedback byte times
// g(x) - x^2t, which the table gives already in place.
template <class Register>
bool dividesEvenly(const uint8_t* codeword, const unsigned __int128* feedback, int parityCount)
{
  constexpr unsigned kBits = sizeof(Register) * 8;
  const unsigned low = kBits - 8 * unsigned(parityCount);
  Register remainder = 0;
  for (int j = QeDwgReedSolomonCodec::kCodewordSize - 1; j >= 0; --j)
  {
    const uint8_t top = uint8_t(remainder >> (kBits - 8));
    // For four parity bytes in a 64-bit register, low is 32: the remainder fills the upper half,
    // the new byte enters at bit 32, and the shift by 8 drops the top byte whose multiple is fed
    // back.
    remainder = (remainder << 8) ^ Register(feedback[top] >> (128 - kBits)) ^ (Register(codeword[j]) << low);
  }
  return remainder == 0;
}
} // namespace

bool QeDwgReedSolomonCodec::isCodeword(const uint8_t* codeword) const
{
  // Up to eight parity bytes fit a 64-bit register, which avoids 128-bit arithmetic for the
  // smaller code.
  if (m_parityCount <= 8)
    return dividesEvenly<uint64_t>(codeword, m_feedback.data(), m_parityCount);
  return dividesEvenly<unsigned __int128>(codeword, m_feedback.data(), m_parityCount);
}

int QeDwgReedSolomonCodec::rsDecodeBlock(uint8_t* codeword) const
{
  const int n2t = m_parityCount;
  // A codec that was not initialised has no parity and answers 0 before any division. An intact
  // codeword skips the costly search below.
  if (n2t == 0 || isCodeword(codeword))
    return 0;

  // Syndromes s[i-1] = S(a^i), i = 1..2t (Horner from the top coefficient).
  uint8_t s[16];
  for (int i = 1; i <= n2t; ++i)
  {
    uint8_t value = 0;
    for (int j = kCodewordSize - 1; j >= 0; --j)
      value = uint8_t(multiply(value, m_power[i]) ^ codeword[j]);
    s[i - 1] = value;
  }

  // Berlekamp-Massey: error locator lambda of degree L.
  uint8_t lambda[17] = {1};
  uint8_t prev[17] = {1};
  int L = 0;
  int shift = 1;
  uint8_t prevDiscrepancy = 1;
  for (int r = 0; r < n2t; ++r)
  {
    // The discrepancy is the difference between the syndrome the current locator predicts and the
    // real one. Zero means the locator still holds.
    uint8_t d = s[r];
    for (int i = 1; i <= L; ++i)
      d ^= multiply(lambda[i], s[r - i]);
    if (d == 0)
    {
      ++shift;
      continue;
    }
    // This is d divided by prevDiscrepancy. Adding 255 keeps the index from going negative, and
    // the largest value, 509, is still inside the table.
    const uint8_t scale = m_power[m_log[d] + 255 - m_log[prevDiscrepancy]];
    uint8_t temp[17];
    std::memcpy(temp, lambda, sizeof lambda);
    for (int i = 0; i + shift <= n2t; ++i)
      lambda[i + shift] ^= multiply(scale, prev[i]);
    // The locator must grow. Its state before this update, kept in temp, becomes the correction
    // term for later steps.
    if (2 * L <= r)
    {
      L = r + 1 - L;
      std::memcpy(prev, temp, sizeof prev);
      prevDiscrepancy = d;
      shift = 1;
    }
    else
    {
      ++shift;
    }
  }
  // More errors than the parity can locate. The limit also keeps L within the eight entries of
  // positions and fixes.
  if (L > m_t)
    return -1;

  // Chien search: a root a^i marks an error at byte 255 - i.
  int positions[8];
  int roots = 0;
  // Tries all nonzero field elements. A root a^5 means byte 250; i = 255 wraps to a^0 and means
  // byte 0.
  for (int i = 1; i <= 255; ++i)
  {
    uint8_t value = 0;
    for (int j = L; j >= 0; --j)
      value = uint8_t(multiply(value, m_power[i % 255]) ^ lambda[j]);
    if (value == 0)
    {
      if (roots == L)
        return -1;
      positions[roots++] = 255 - i;
    }
  }
  // A locator with fewer distinct roots than its degree does not describe a real error pattern, so
  // the block is uncorrectable.
  if (roots != L)
    return -1;

  // Forney: omega = S(x) * lambda(x) mod x^2t; e = omega(X^-1) / lambda'(X^-1).
  uint8_t omega[16] = {};
  for (int i = 0; i < n2t; ++i)
    for (int j = 0; j <= L && j <= i; ++j)
      omega[i] ^= multiply(s[i - j], lambda[j]);

  uint8_t fixes[8];
  for (int k = 0; k < roots; ++k)
  {
    const int inverseLog = (255 - positions[k]) % 255; // log of X^-1
    const uint8_t xInv = m_power[inverseLog];
    uint8_t num = 0;
    for (int i = n2t - 1; i >= 0; --i)
      num = uint8_t(multiply(num, xInv) ^ omega[i]);
    // Formal derivative: only odd powers survive in characteristic 2.
    uint8_t den = 0;
    for (int j = 1; j <= L; j += 2)
      den ^= multiply(lambda[j], m_power[(inverseLog * (j - 1)) % 255]);
    if (den == 0)
      return -1;
    // A zero numerator is handled apart because it has no logarithm. The other case divides by
    // subtracting logarithms.
    fixes[k] = num == 0 ? 0 : m_power[m_log[num] + 255 - m_log[den]];
  }
  // Fixes are applied after all of them are known, so the failure returns above leave the codeword
  // untouched.
  for (int k = 0; k < roots; ++k)
    codeword[positions[k]] ^= fixes[k];
  return roots;
}

namespace
{
size_t checkInterleaved(std::span<const uint8_t> input, size_t wanted, size_t codewords,
                        const QeDwgReedSolomonCodec& codec)
{
  const size_t k = size_t(codec.dataSize());
  // Dividing the input size instead of multiplying codewords by 255 avoids overflow. Input beyond
  // the codewords is accepted and ignored.
  if (codewords > input.size() / 255 || wanted > k * codewords)
    throw QeError(eQeDwgInvalidInput);
  return k;
}
} // namespace

void rsDataOfInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> input, size_t wanted,
                         size_t codewords, const QeDwgReedSolomonCodec& codec)
{
  const size_t k = checkInterleaved(input, wanted, codewords, codec);
  const size_t start = output.size();
  // Appends to what output already holds. The input must not view output's own storage, which
  // resizing may move.
  output.resize(start + wanted);
  uint8_t* out = output.data() + start;
  const uint8_t* in = input.data();
  // The check above bounds wanted by k * codewords, so b stays below codewords. With 3 codewords,
  // byte 2 of codeword 1 is at 1 + 2 * 3 = 7.
  for (size_t b = 0; wanted > 0; ++b)
  {
    const size_t take = wanted < k ? wanted : k;
    for (size_t j = 0; j < take; ++j)
      out[j] = in[b + j * codewords];
    out += take;
    wanted -= take;
  }
}

int rsDecodeInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> input, size_t wanted,
                        size_t codewords, const QeDwgReedSolomonCodec& codec, int* uncorrectable)
{
  const size_t k = checkInterleaved(input, wanted, codewords, codec);
  int corrected = 0;
  int failed = 0;
  uint8_t block[255];
  output.reserve(output.size() + wanted);
  // Stops once enough data is gathered, so codewords past the wanted bytes are neither decoded nor
  // counted.
  for (size_t b = 0; b < codewords && wanted > 0; ++b)
  {
    for (size_t j = 0; j < 255; ++j)
      block[j] = input[b + j * codewords];
    const int fixed = codec.rsDecodeBlock(block);
    if (fixed < 0)
      ++failed;
    else
      corrected += fixed;
    const size_t take = wanted < k ? wanted : k;
    // An uncorrectable block contributes its bytes as stored, which keeps later data at its place.
    // Callers learn of it through the failure count, not the return value.
    output.insert(output.end(), block, block + take);
    wanted -= take;
  }
  if (uncorrectable)
    *uncorrectable = failed;
  return corrected;
}

namespace
{
// Data of block b, completed to k bytes from the pad source.
void gatherBlock(uint8_t* block, std::span<const uint8_t> data, size_t b, size_t k, std::span<const uint8_t> pad)
{
  // b must be below the block count, so start lies inside the data and the subtraction cannot
  // wrap.
  const size_t start = b * k;
  const size_t have = data.size() - start < k ? data.size() - start : k;
  std::memcpy(block, data.data() + start, have);
  if (have < k)
  {
    // The pad is read from its beginning, and up to k - 1 bytes of it may be needed.
    if (pad.size() < k - have)
      throw QeError(eQeDwgInvalidInput);
    std::memcpy(block + have, pad.data(), k - have);
  }
}
} // namespace

void rsEncodeInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> data,
                         const QeDwgReedSolomonCodec& codec, std::span<const uint8_t> pad)
{
  const size_t k = size_t(codec.dataSize());
  // Rounds up, and needs an initialised codec since k is the divisor. 500 bytes with k = 251 give
  // 2 blocks, the second made of 249 data and 2 pad bytes. Empty data gives no blocks.
  const size_t blocks = (data.size() + k - 1) / k;
  // Replaces the output, unlike the decoding functions, which append. The data must therefore not
  // view it.
  output.assign(blocks * 255, 0);
  uint8_t block[255];
  for (size_t b = 0; b < blocks; ++b)
  {
    gatherBlock(block, data, b, k, pad);
    codec.rsEncodeBlock(block, block + k);
    for (size_t j = 0; j < 255; ++j)
      output[b + j * blocks] = block[j];
  }
}

void rsEncodeTrailing(std::span<const uint8_t> data, const QeDwgReedSolomonCodec& codec,
                      std::vector<uint8_t>& parity, std::span<const uint8_t> pad)
{
  const size_t k = size_t(codec.dataSize());
  const size_t n2t = size_t(codec.paritySize());
  const size_t blocks = (data.size() + k - 1) / k;
  parity.assign(blocks * n2t, 0);
  uint8_t block[255];
  for (size_t b = 0; b < blocks; ++b)
  {
    gatherBlock(block, data, b, k, pad);
    // Parity groups lie one after another, not interleaved, and the data is not copied out. Pad
    // bytes count in the last group but are not written, so checking it needs the same pad.
    codec.rsEncodeBlock(block, parity.data() + b * n2t);
  }
}
