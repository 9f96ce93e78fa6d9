#pragma once

// The LZ77 codec of R21 drawings: literal runs stored in a shuffled order and
// back references in four opcode forms, with no end marker.

#include <cstddef>
#include <cstdint>
#include <vector>

// Literal order: reading restores the order in which the writer was given
// the bytes.
void copyR21Literals(uint8_t* destination, const uint8_t* source, size_t count);
void storeR21Literals(uint8_t* destination, const uint8_t* source, size_t count);

class QeDwgR21Lz77Codec
{
public:
  QeDwgR21Lz77Codec();

  // Decodes into the caller's buffer and answers the bytes written. Raises
  // QeError 5 when a literal run or match would pass the output capacity or
  // the input end, or a match reaches before the output start.
  size_t decompressR21(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputCapacity);

  // Replaces the output by the compressed form of the input.
  void compressR21(const uint8_t* input, size_t inputLength, std::vector<uint8_t>& output);

private:
  bool findMatch(size_t position, size_t& length, size_t& distance);
  void writeLiteralLength(size_t count);
  void writeLiterals(size_t end, size_t count);
  void writeMatch(size_t distance, size_t length, bool afterLiterals);

  // 131072 buckets of 4 slots; slot values are positions + 1, 0 is empty.
  std::vector<uint32_t> m_matchTable;
  const uint8_t* m_input = nullptr;
  size_t m_inputLength = 0;
  std::vector<uint8_t>* m_output = nullptr;
};
