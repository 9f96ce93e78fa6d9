#pragma once

// Reed-Solomon codes over GF(256) of R21 drawings: RS(255,239) for file
// headers and system pages, RS(255,251) for data pages. A codeword holds k
// data bytes then 2t parity bytes; byte j is the coefficient of x^j.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class QeDwgReedSolomonCodec
{
public:
  static constexpr int kCodewordSize = 255;

  QeDwgReedSolomonCodec() = default;

  // flags: the coefficients c0..c(m-1) of alpha^m in the primitive
  // polynomial; m = 8; t <= 8.
  void rsCodecInit(const uint8_t* flags, int m, int t);

  // Convenience makers for the two codes the files use.
  static QeDwgReedSolomonCodec makeRs255_239();
  static QeDwgReedSolomonCodec makeRs255_251();

  int dataSize() const { return m_k; }
  int paritySize() const { return m_parityCount; }
  int correctable() const { return m_t; }

  // The 2t parity bytes of k data bytes.
  void rsEncodeBlock(const uint8_t* data, uint8_t* parity) const;

  // Corrects up to t symbol errors in place. Answers the number of bytes
  // corrected, or -1 when the codeword is uncorrectable (it is then left as
  // it came); never raises.
  int rsDecodeBlock(uint8_t* codeword) const;

  uint8_t multiply(uint8_t a, uint8_t b) const;
  uint8_t power(int i) const { return m_power[i % 255]; }

  // Whether every syndrome is zero: the codeword is a multiple of the
  // generator, checked by dividing it byte by byte with a table.
  bool isCodeword(const uint8_t* codeword) const;

private:
  int m_k = 0;
  int m_parityCount = 0;
  int m_t = 0;
  std::array<int, 17> m_generatorLog{};
  // alpha^i for i < 510, so that a sum of two logarithms needs no modulo.
  std::array<uint8_t, 512> m_power{};
  std::array<int, 256> m_log{};
  // Entry b: the generator's 2t low coefficients times b, at the top end
  // (coefficient 2t - 1 highest); what one step of the division feeds back.
  std::array<unsigned __int128, 256> m_feedback{};
};

// Decodes `codewords` interleaved codewords (byte j of codeword b at
// b + j * codewords) and keeps the first `wanted` data bytes. The input must
// hold 255 * codewords bytes and wanted must not exceed k * codewords
// (QeError 5 otherwise). Answers the bytes corrected; uncorrectable codewords
// count -1 each into `uncorrectable` when given.
int rsDecodeInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> input, size_t wanted,
                        size_t codewords, const QeDwgReedSolomonCodec& codec, int* uncorrectable = nullptr);

// The first `wanted` data bytes of `codewords` interleaved codewords as
// stored, uncorrected: enough where a check of the whole data vouches for
// them, and rsDecodeInterleaved is then needed only when that check fails.
// The same bounds as rsDecodeInterleaved (QeError 5).
void rsDataOfInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> input, size_t wanted,
                         size_t codewords, const QeDwgReedSolomonCodec& codec);

// Writes ceil(n / k) interleaved codewords (255 bytes each) of n data bytes;
// the last block is completed from the pad source.
void rsEncodeInterleaved(std::vector<uint8_t>& output, std::span<const uint8_t> data,
                         const QeDwgReedSolomonCodec& codec, std::span<const uint8_t> pad);

// Writes 2t parity bytes per block of k data bytes into `parity`.
void rsEncodeTrailing(std::span<const uint8_t> data, const QeDwgReedSolomonCodec& codec,
                      std::vector<uint8_t>& parity, std::span<const uint8_t> pad);
