/*
 * Turns bytes into literal runs and back references to output already produced, and turns them
 * back. The decoder is one loop over opcodes with an input and an output position, and it uses no
 * members. The compressor walks its input once, asks findMatch for an earlier occurrence at the
 * cursor, and on a hit writes the pending literals before the match. Its helpers share the input,
 * length and output through members set for one compressR21 call, so one object cannot run two
 * compressions at once. A short literal count is stored in the last byte of the preceding match,
 * which fixes the order of the writers.
 */
#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"

#include "fileio/dwg/QeDwgErrors.h"

#include <algorithm>
#include <cstring>

namespace
{
// Output byte j of a remainder of r bytes comes from stored byte kOrder[r][j].
constexpr uint8_t kOrder[32][31] = {
  {},
  {0},
  {1, 0},
  {2, 1, 0},
  {0, 1, 2, 3},
  {4, 0, 1, 2, 3},
  {5, 1, 2, 3, 4, 0},
  {6, 5, 1, 2, 3, 4, 0},
  {0, 1, 2, 3, 4, 5, 6, 7},
  {8, 0, 1, 2, 3, 4, 5, 6, 7},
  {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
  {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
  {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
  {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
  {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
  {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
  {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
  {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
  {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
  {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0},
};

[[noreturn]] void invalidInput()
{
  throw QeError(eQeDwgInvalidInput);
}

constexpr size_t kBuckets = 131072;
constexpr size_t kSlots = 4;
// The longest length the five-byte match form can hold: 7 + 255 * 8 + 0xF800 + 0x100 = 65791. A
// longer match would lose its high bits in writeMatch.
constexpr size_t kMaxMatch = 0x100FF;
} // namespace

// Undoes storeR21Literals. Groups of 32 bytes hold their four 8-byte words in reverse order, with
// the bytes inside a word unchanged. The buffers must not overlap, because memcpy is used.
void copyR21Literals(uint8_t* destination, const uint8_t* source, size_t count)
{
  while (count >= 32)
  {
    std::memcpy(destination, source + 24, 8);
    std::memcpy(destination + 8, source + 16, 8);
    std::memcpy(destination + 16, source + 8, 8);
    std::memcpy(destination + 24, source, 8);
    destination += 32;
    source += 32;
    count -= 32;
  }
  // Fewer than 32 bytes are left, so count is a valid row. A run of 35 is one group and then row
  // 3, which reverses the last three bytes.
  const uint8_t* order = kOrder[count];
  for (size_t j = 0; j < count; ++j)
    destination[j] = source[order[j]];
}

void storeR21Literals(uint8_t* destination, const uint8_t* source, size_t count)
{
  while (count >= 32)
  {
    std::memcpy(destination + 24, source, 8);
    std::memcpy(destination + 16, source + 8, 8);
    std::memcpy(destination + 8, source + 16, 8);
    std::memcpy(destination, source + 24, 8);
    destination += 32;
    source += 32;
    count -= 32;
  }
  // Every row is a permutation of 0 to count - 1, so using it as the destination index here
  // inverts the read in copyR21Literals. Both functions must keep using the same table.
  const uint8_t* order = kOrder[count];
  for (size_t j = 0; j < count; ++j)
    destination[order[j]] = source[j];
}

// The table is allocated once and reused; compressR21 clears it at the start of a run.
QeDwgR21Lz77Codec::QeDwgR21Lz77Codec() : m_matchTable(kBuckets * kSlots, 0) {}

size_t QeDwgR21Lz77Codec::decompressR21(const uint8_t* input, size_t inputLength, uint8_t* output,
                                        size_t outputCapacity)
{
  size_t in = 0;
  size_t out = 0;
  if (inputLength == 0)
    return 0;

  auto next = [&]() -> uint8_t {
    if (in >= inputLength)
      invalidInput();
    return input[in++];
  };

  uint8_t op = next();
  size_t literals = 0;
  // A stream that begins with fewer than 8 literals has no match byte to carry the count, so a
  // four-byte prefix carries it in the low three bits of its last byte. The two middle bytes are
  // skipped. A zero count leaves op at 0x20 or above, which the check below rejects.
  if ((op & 0xF0) == 0x20)
  {
    next();
    next();
    literals = next() & 7;
  }

  for (;;)
  {
    // Literal run: a pending count, or one given by the opcode.
    if (literals == 0)
    {
      if (op >= 0x10)
        invalidInput();
      // Opcodes 0x00 to 0x0E give 8 to 22 literals. 0x0F adds a byte, giving 23 to 277, and an
      // extra byte of 0xFF starts at 278 and adds 16-bit little-endian words until one differs
      // from 0xFFFF.
      literals = size_t(op) + 8;
      if (op == 0x0F)
      {
        const uint8_t extra = next();
        literals += extra;
        if (extra == 0xFF)
        {
          for (;;)
          {
            const uint8_t lo = next();
            const uint8_t hi = next();
            const size_t word = size_t(lo) | (size_t(hi) << 8);
            literals += word;
            if (word != 0xFFFF)
              break;
          }
        }
      }
    }
    // Neither position passes its limit, so these subtractions cannot wrap, whereas adding a huge
    // run length to a position could.
    if (literals > inputLength - in || literals > outputCapacity - out)
      invalidInput();
    copyR21Literals(output + out, input + in, literals);
    in += literals;
    out += literals;
    literals = 0;
    // The format has no end marker: the stream ends where the input ends, here after literals or
    // below after a match without any.
    if (in >= inputLength)
      break;
    op = next();

    // Matches, each possibly followed by a short literal run.
    for (;;)
    {
      size_t length = 0;
      size_t offset = 0;
      uint8_t last = 0;
      switch (op >> 4)
      {
        // Lengths 19 to 50 and offsets 1 to 4096. Bit 7 of b2 adds 16 to the length, bits 3 to 6
        // are the high offset bits and the low three bits are the literal count. An opcode below
        // 0x10 means a match here because another literal run cannot follow a literal run.
        case 0: {
          const uint8_t b1 = next();
          const uint8_t b2 = next();
          length = size_t(op & 0x0F) + 19;
          offset = size_t(b1) + (size_t(b2 & 0x78) << 5) + 1;
          length += (b2 >> 3) & 0x10;
          last = b2;
          break;
        }
        // Lengths 3 to 18 and offsets 1 to 8192, with five high offset bits in b2.
        case 1: {
          const uint8_t b1 = next();
          const uint8_t b2 = next();
          length = size_t(op & 0x0F) + 3;
          offset = size_t(b1) + (size_t(b2 & 0xF8) << 5) + 1;
          last = b2;
          break;
        }
        case 2:
          if ((op & 8) == 0)
          {
            const uint8_t b1 = next();
            const uint8_t b2 = next();
            const uint8_t b3 = next();
            // This form stores the offset without subtracting one, so it alone can yield zero,
            // which the check below rejects.
            offset = size_t(b1) + (size_t(b2) << 8);
            length = size_t(op & 7) + (b3 & 0xF8);
            last = b3;
          }
          else
          {
            const uint8_t b1 = next();
            const uint8_t b2 = next();
            const uint8_t b3 = next();
            const uint8_t b4 = next();
            offset = size_t(b1) + (size_t(b2) << 8) + 1;
            // The length is split over three places: 3 low bits in the opcode, 8 in b3 and 5 in
            // b4, on top of a base of 256.
            length = size_t(op & 7) + size_t(b3) * 8 + (size_t(b4 & 0xF8) << 8) + 0x100;
            last = b4;
          }
          break;
        // The high nibble is the length itself, 3 to 15, and the offset is 1 to 512. 15 is
        // reachable only directly after literals, since after another match 0xF0 and above is
        // remapped below.
        default: {
          const uint8_t b1 = next();
          offset = size_t(op & 0x0F) + (size_t(b1 & 0xF8) << 1) + 1;
          length = op >> 4;
          last = b1;
          break;
        }
      }
      if (length > outputCapacity - out || offset == 0 || offset > out)
        invalidInput();
      uint8_t* dest = output + out;
      const uint8_t* src = dest - offset;
      // When the length exceeds the offset, the source runs into bytes this same match is writing.
      // Copying forward byte by byte repeats the pattern: offset 1 and length 5 gives five copies
      // of the last byte.
      if (length < offset)
        std::memcpy(dest, src, length);
      else
        for (size_t i = 0; i < length; ++i)
          dest[i] = src[i];
      out += length;

      literals = last & 7;
      if (literals != 0)
        break;
      if (in >= inputLength)
        return out;
      op = next();
      // After a match without literals, values below 0x10 mean a literal run. The 19 to 50 form is
      // therefore written with a high nibble of 0xF in this place, and clearing the nibble sends
      // it to case 0.
      if (op < 0x10)
        break; // a literal-run opcode
      if (op >= 0xF0)
        op &= 0x0F;
    }
  }
  return out;
}

// --- compression -----------------------------------------------------------

bool QeDwgR21Lz77Codec::findMatch(size_t p, size_t& bestLength, size_t& bestDistance)
{
  const uint8_t* in = m_input;
  // Two whole bytes and the low bit of the third make a 17-bit bucket number. The caller
  // guarantees that three bytes remain at p.
  const size_t bucket = ((size_t(in[p + 2]) & 1) << 16) | (size_t(in[p + 1]) << 8) | in[p];
  uint32_t* slots = m_matchTable.data() + bucket * kSlots;
  bestLength = 0;
  bestDistance = 0;
  size_t emptySlot = kSlots;
  for (size_t s = 0; s < kSlots; ++s)
  {
    if (slots[s] == 0)
    {
      // Slots fill from the front without gaps, so the first empty one ends the list.
      emptySlot = s;
      break;
    }
    const size_t c = slots[s] - 1;
    const size_t d = p - c;
    // The bucket ignores seven bits of the third byte, so the bytes are compared again. Distances
    // above 0xFFFF do not fit the 16-bit offset field.
    if (in[c] != in[p] || in[c + 1] != in[p + 1] || in[c + 2] != in[p + 2] || d > 0xFFFF)
      continue;
    // Beyond 8192 the shortest match form takes four bytes, so a match of three would cost more
    // than its literals.
    if (d >= 0x2001 && (p + 3 >= m_inputLength || in[c + 3] != in[p + 3]))
      continue;
    size_t length = 3;
    const size_t limit = std::min(m_inputLength - p, kMaxMatch);
    while (length < limit && in[c + length] == in[p + length])
      ++length;
    if (length > bestLength)
    {
      bestLength = length;
      bestDistance = d;
    }
    // A match of 16 or more is accepted without trying the remaining slots. On equal lengths the
    // earlier slot wins.
    if (length > 15)
      break;
  }
  // Without a match, p goes into the first free slot. Otherwise it goes to the front and the last
  // slot drops out. The search comes first, so p is not compared with itself.
  if (bestLength == 0 && emptySlot < kSlots)
  {
    slots[emptySlot] = uint32_t(p + 1);
  }
  else
  {
    for (size_t s = kSlots - 1; s > 0; --s)
      slots[s] = slots[s - 1];
    slots[0] = uint32_t(p + 1);
  }
  return bestLength >= 3;
}

void QeDwgR21Lz77Codec::writeLiteralLength(size_t n)
{
  std::vector<uint8_t>& out = *m_output;
  if (n <= 7)
  {
    // The count goes into the three low bits of the last byte written, which every match form
    // leaves clear. At the start of the stream there is no such byte, so the prefix is created
    // first.
    if (out.empty())
      out.assign({0x20, 0x00, 0x00, 0x00});
    out.back() = uint8_t(out.back() | n);
  }
  else if (n <= 22)
  {
    out.push_back(uint8_t(n - 8));
  }
  else if (n <= 277)
  {
    out.push_back(0x0F);
    out.push_back(uint8_t(n - 23));
  }
  else
  {
    out.push_back(0x0F);
    out.push_back(0xFF);
    const size_t v = n - 278;
    const size_t full = v / 0xFFFF;
    for (size_t i = 0; i < full; ++i)
    {
      out.push_back(0xFF);
      out.push_back(0xFF);
    }
    // The remainder v - full * 0xFFFF equals v + full modulo 65536. For n = 70000, v is 69722,
    // full is 1 and the word is 4187. It stays below 0xFFFF, so it ends the list even when it is
    // zero.
    const size_t word = (v + full) & 0xFFFF;
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
  }
}

void QeDwgR21Lz77Codec::writeLiterals(size_t end, size_t n)
{
  // The count must go first, because it may change the last byte already in the output. The run is
  // the n input bytes that end just before end.
  writeLiteralLength(n);
  std::vector<uint8_t>& out = *m_output;
  const size_t at = out.size();
  out.resize(at + n);
  storeR21Literals(out.data() + at, m_input + end - n, n);
}

void QeDwgR21Lz77Codec::writeMatch(size_t d, size_t L, bool after)
{
  std::vector<uint8_t>& out = *m_output;
  // The shortest form that fits is chosen. Length 15 needs preceding literals here, as its opcode
  // would otherwise be read as the 19 to 50 form. Distance 300 gives low nibble 0xB and second
  // byte 0x90, read back as 11 + 288 + 1.
  if ((L < 15 || (L == 15 && after)) && d <= 512)
  {
    out.push_back(uint8_t(((d - 1) & 0x0F) | (L << 4)));
    out.push_back(uint8_t(((d - 1) >> 1) & 0xF8));
  }
  else if (L <= 18 && d <= 8192)
  {
    out.push_back(uint8_t((L - 3) | 0x10));
    out.push_back(uint8_t((d - 1) & 0xFF));
    out.push_back(uint8_t(((d - 1) >> 5) & 0xF8));
  }
  else if (L > 50 || d > 4096)
  {
    if (L >= 256)
    {
      out.push_back(uint8_t((L & 7) | 0x28));
      out.push_back(uint8_t((d - 1) & 0xFF));
      out.push_back(uint8_t((d - 1) >> 8));
      out.push_back(uint8_t((L - 256) >> 3));
      out.push_back(uint8_t(((L - 256) >> 8) & 0xF8));
    }
    else
    {
      out.push_back(uint8_t((L & 7) | 0x20));
      out.push_back(uint8_t(d & 0xFF));
      out.push_back(uint8_t(d >> 8));
      out.push_back(uint8_t(L & 0xF8));
    }
  }
  else
  {
    // Here L is 19 to 50. For L = 40 the low nibble is 5 and 40 * 8 + 104 = 424 has bit 7 set, so
    // the reader gets 5 + 19 + 16.
    out.push_back(after ? uint8_t((L - 3) & 0x0F) : uint8_t((L - 3) | 0xF0));
    out.push_back(uint8_t((d - 1) & 0xFF));
    out.push_back(uint8_t((((d - 1) >> 5) & 0x78) | ((L * 8 + 104) & 0x80)));
  }
}

void QeDwgR21Lz77Codec::compressR21(const uint8_t* input, size_t inputLength, std::vector<uint8_t>& output)
{
  output.clear();
  output.reserve(inputLength + inputLength / 8 + 16);
  // Positions from an earlier input would point into the wrong data.
  std::fill(m_matchTable.begin(), m_matchTable.end(), 0);
  m_input = input;
  m_inputLength = inputLength;
  m_output = &output;

  if (inputLength >= 3)
  {
    // Position 0 has nothing before it to match, so it is entered by hand and becomes the first
    // pending literal.
    const size_t bucket = ((size_t(input[2]) & 1) << 16) | (size_t(input[1]) << 8) | input[0];
    m_matchTable[bucket * kSlots] = 1;
  }
  size_t cursor = 1;
  size_t pending = 1;
  // The length test comes first because inputLength - 3 would wrap on shorter inputs.
  while (inputLength >= 3 && cursor <= inputLength - 3)
  {
    size_t length = 0;
    size_t distance = 0;
    if (findMatch(cursor, length, distance))
    {
      const bool after = pending > 0;
      if (pending > 0)
        writeLiterals(cursor, pending);
      writeMatch(distance, length, after);
      // Positions inside the match are not entered in the table, which saves time at the cost of
      // some later matches.
      cursor += length;
      pending = 0;
    }
    else
    {
      ++cursor;
      ++pending;
    }
  }
  // The last one or two bytes are too short for a match and join the pending literals. An empty
  // input cancels the literal counted in advance, leaving the output empty.
  if (cursor < inputLength)
    pending += inputLength - cursor;
  else if (cursor > inputLength)
    pending -= std::min(pending, cursor - inputLength); // an empty input
  if (pending > 0)
    writeLiterals(inputLength, pending);
  m_input = nullptr;
  m_output = nullptr;
}
