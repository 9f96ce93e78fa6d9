#include "fileio/dwg/QeDwgCrc.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define QE_DWG_CRC_CLMUL 1
#endif

namespace
{
// Eight tables: entry k of a byte is its effect followed by k zero bytes, so
// eight bytes fold into the sum in one step.
template <class T>
constexpr std::array<std::array<T, 256>, 8> makeSlicedTable(T polynomial)
{
  std::array<std::array<T, 256>, 8> tables{};
  for (unsigned i = 0; i < 256; ++i)
  {
    T value = static_cast<T>(i);
    for (int bit = 0; bit < 8; ++bit)
      value = static_cast<T>((value & 1) ? (value >> 1) ^ polynomial : value >> 1);
    tables[0][i] = value;
  }
  for (unsigned k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      tables[k][i] = static_cast<T>((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
  return tables;
}

constexpr auto kCrc16Tables = makeSlicedTable<uint16_t>(0xA001u);
constexpr auto kCrc32Tables = makeSlicedTable<uint32_t>(0xEDB88320u);
constexpr auto& kCrc16Table = kCrc16Tables[0];
static_assert(kCrc16Table[1] == 0xC0C1);

template <class T>
T slicedUpdate(const std::array<std::array<T, 256>, 8>& t, T crc, const uint8_t* data, size_t length)
{
  for (; length >= 8; data += 8, length -= 8)
  {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&word, data, 8);
    else
      for (int i = 7; i >= 0; --i)
        word = (word << 8) | data[i];
    word ^= crc;
    crc = static_cast<T>(t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
                         t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
                         t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56]);
  }
  for (; length > 0; ++data, --length)
    crc = static_cast<T>((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
  return crc;
}
} // namespace

uint16_t qeDwgCrc16Byte(uint16_t crc, uint8_t byte)
{
  return static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFF]);
}

#if QE_DWG_CRC_CLMUL
namespace
{
// x^n mod (x^16 + x^15 + x^2 + 1), the polynomial of CRC-16/ARC.
constexpr uint32_t crc16PowerMod(unsigned n)
{
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i)
  {
    r <<= 1;
    if (r & 0x10000u)
      r ^= 0x18005u;
  }
  return r;
}

// A residue as a 64-bit multiplier in the register's reflected order: the
// coefficient of x^d at bit 63 - d. The product of two such numbers carries
// one factor x too few, so the fold constants are x^191 and x^127, not x^192
// and x^128.
constexpr uint64_t reflectedResidue(unsigned n)
{
  const uint32_t r = crc16PowerMod(n);
  uint64_t v = 0;
  for (unsigned d = 0; d < 16; ++d)
    if (r & (1u << d))
      v |= uint64_t(1) << (63 - d);
  return v;
}

// Sixteen bytes a step: the running block, multiplied by x^128 modulo the
// polynomial (as two carry-less products), joins the next block. What is
// left is one block congruent to all the blocks before; the table finishes
// on it and the tail. The object maps' CRCs over whole records are the
// reader's largest single cost without it.
__attribute__((target("pclmul,sse2"))) uint16_t crc16Folded(uint16_t crc, const uint8_t* data, size_t length)
{
  const __m128i fold = _mm_set_epi64x(static_cast<long long>(reflectedResidue(127)),
                                      static_cast<long long>(reflectedResidue(191)));
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  // A register seed is the same as its two bytes folded into the first two.
  x = _mm_xor_si128(x, _mm_cvtsi32_si128(crc));
  data += 16;
  length -= 16;
  for (; length >= 16; data += 16, length -= 16)
  {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, fold, 0x00), _mm_clmulepi64_si128(x, fold, 0x11)), next);
  }
  alignas(16) uint8_t block[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
  return slicedUpdate(kCrc16Tables, slicedUpdate(kCrc16Tables, uint16_t(0), block, 16), data, length);
}

bool hasClmul()
{
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
} // namespace
#endif

uint16_t qeDwgCrc16(uint16_t crc, const uint8_t* data, size_t length)
{
#if QE_DWG_CRC_CLMUL
  // Below two blocks the fold saves nothing over the tables.
  if (length >= 48 && hasClmul())
    return crc16Folded(crc, data, length);
#endif
  return slicedUpdate(kCrc16Tables, crc, data, length);
}

uint16_t qeDwgCrc16Sliced(uint16_t crc, const uint8_t* data, size_t length)
{
  return slicedUpdate(kCrc16Tables, crc, data, length);
}

uint32_t qeDwgCrc32Update(uint32_t crc, const uint8_t* data, size_t length)
{
  return slicedUpdate(kCrc32Tables, crc, data, length);
}

uint32_t qeDwgCrc32(const uint8_t* data, size_t length)
{
  return ~qeDwgCrc32Update(0xFFFFFFFFu, data, length);
}

namespace
{
// Eight bytes at once: s1 gains their sum, s2 eight times the old s1 and
// each byte weighted by its place (8 for the first taken, 1 for the last).
// The even and the odd bytes sit in four 16-bit lanes each; a multiply by
// the lane weights gathers the weighted sum in the top lane, and no lane
// carries (each stays below 255 * 20).
struct AdlerWeights
{
  uint64_t even = 0;
  uint64_t odd = 0;
};

// order[n] is the byte (0-7) taken n-th.
constexpr AdlerWeights adlerWeights(const std::array<uint8_t, 8>& order)
{
  AdlerWeights weights;
  for (unsigned n = 0; n < 8; ++n)
  {
    // Byte 2k (or 2k + 1) is lane k; its weight goes to lane 3 - k so that
    // the product gathers it in lane 3.
    const uint64_t weight = uint64_t(8 - n) << (16 * (3 - order[n] / 2));
    if (order[n] % 2)
      weights.odd |= weight;
    else
      weights.even |= weight;
  }
  return weights;
}

constexpr AdlerWeights kInOrder = adlerWeights({0, 1, 2, 3, 4, 5, 6, 7});
constexpr AdlerWeights kR21Order = adlerWeights({6, 7, 4, 5, 2, 3, 0, 1});

void adlerGroup(const uint8_t* data, const AdlerWeights& weights, uint32_t& s1, uint32_t& s2)
{
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  uint64_t word;
  std::memcpy(&word, data, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  const uint64_t even = word & kLanes;
  const uint64_t odd = (word >> 8) & kLanes;
  s2 += 8 * s1 + uint32_t((even * weights.even) >> 48) + uint32_t((odd * weights.odd) >> 48);
  s1 += uint32_t(((even + odd) * 0x0001000100010001ull) >> 48);
}
} // namespace

void qeDwgAdlerGroups(const uint8_t* data, size_t groups, bool r21Order, uint32_t& s1, uint32_t& s2)
{
#if defined(__SSE2__) && defined(__x86_64__)
  // Sixteen bytes a step: the byte sums (and their running total, which
  // stands for the sixteen-fold s1 of each step) in two 64-bit lanes, the
  // weighted sums in four 32-bit lanes, all gathered at the end.
  const size_t pairs = groups / 2;
  if (pairs > 0)
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i secondWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i sums = zero;
    __m128i runningSums = zero;
    __m128i weighted = zero;
    for (size_t i = 0; i < pairs; ++i, data += 16)
    {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      if (r21Order)
      {
        // Reverses the 16-bit units of each group.
        bytes = _mm_shufflelo_epi16(bytes, 0x1B);
        bytes = _mm_shufflehi_epi16(bytes, 0x1B);
      }
      runningSums = _mm_add_epi64(runningSums, sums);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), secondWeights));
    }
    auto lanes64 = [](__m128i v) {
      return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    weighted = _mm_add_epi32(weighted, _mm_shuffle_epi32(weighted, 0x4E));
    weighted = _mm_add_epi32(weighted, _mm_shuffle_epi32(weighted, 0xB1));
    const uint64_t step2 = 16 * (uint64_t(pairs) * s1 + lanes64(runningSums)) + uint32_t(_mm_cvtsi128_si32(weighted));
    s2 = uint32_t(s2 + step2);
    s1 = uint32_t(s1 + lanes64(sums));
    groups -= 2 * pairs;
  }
#endif
  const AdlerWeights& weights = r21Order ? kR21Order : kInOrder;
  for (; groups > 0; --groups, data += 8)
    adlerGroup(data, weights, s1, s2);
}

uint32_t qeDwgAdler32(uint32_t seed, const uint8_t* data, size_t length)
{
  constexpr uint32_t kMod = 65521;
  // The most bytes after which neither sum can pass 32 bits (a multiple of 8).
  constexpr size_t kBlock = 5552;
  uint32_t s1 = seed & 0xFFFF;
  uint32_t s2 = seed >> 16;
  while (length > 0)
  {
    size_t block = length < kBlock ? length : kBlock;
    length -= block;
    qeDwgAdlerGroups(data, block / 8, false, s1, s2);
    data += block / 8 * 8;
    block %= 8;
    for (; block > 0; --block)
    {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kMod;
    s2 %= kMod;
  }
  return (s2 << 16) | s1;
}
