#pragma once

// The LZ77 codec of R18-family pages: literal runs and back references of
// three reaches (near, middle, far), ended by the opcode 0x11.

#include "kernel/QeArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QeDwgR18Lz77Codec
{
public:
  QeDwgR18Lz77Codec();

  // Decodes into the caller's buffer and answers the bytes written. Raises
  // QeError 5 on malformed input: a copy past either buffer, a reference before
  // the output start or a misplaced opcode.
  size_t decompressR18(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputCapacity);

  // Sizes the output to the decompressed size and decodes the whole input
  // into it (bytes the stream does not produce stay 0).
  void decompressR18IntoArray(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, size_t decompressedSize);
  void decompressR18IntoArray(const QeArray<uint8_t>& input, QeArray<uint8_t>& output, size_t decompressedSize);

  // Replaces the output by the compressed form of the input, ending with
  // 0x11 0x00 0x00. A non-empty input shorter than 4 bytes has no encoding
  // (QeError 5).
  void compressR18(const uint8_t* input, size_t inputLength, std::vector<uint8_t>& output);

private:
  bool findMatch(size_t position, size_t& length, size_t& offset);
  void emitMatch(size_t offset, size_t length, size_t literalCount);
  void emitLiterals(size_t start, size_t count);
  void emitLengthExtension(size_t value);

  // Slot values are positions + 1; 0 marks an empty slot.
  std::vector<uint32_t> m_matchTable;
  const uint8_t* m_input = nullptr;
  size_t m_inputLength = 0;
  std::vector<uint8_t>* m_output = nullptr;
};
