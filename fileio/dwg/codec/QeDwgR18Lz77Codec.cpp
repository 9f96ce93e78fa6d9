/*
 * Converts between plain bytes and a stream of literal runs and back references. The decoder
 * alternates between an optional literal run and a match opcode, which may itself announce one to
 * three literals to follow it. The encoder finds matches through a hash table of earlier positions
 * and holds each match back until the length of the next literal run is known, because a short
 * count is packed into the match. Compression keeps its working state in members, so one object
 * must not run two compressions at once; decompression touches no members.
 */
#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/codec/QeDwgLz77Match.h"

#include <cstring>

namespace
{
// Both slot formulas in findMatch stay below this size: the first is masked to 0x7FFF and the
// second stays under 0x4800.
constexpr size_t kTableSize = 32768;

[[noreturn]] void invalidInput()
{
  throw QeError(eQeDwgInvalidInput);
}

// A length continued by zero bytes: base + 255 per 0x00 + the first non-zero byte.
size_t readLengthExtension(const uint8_t* input, size_t inputLength, size_t& pos, size_t base)
{
  // With base 15, the bytes 00 00 05 give 15 + 255 + 255 + 5 = 530. Each round consumes a byte, so
  // the input length bounds the loop.
  size_t value = base;
  for (;;)
  {
    if (pos >= inputLength)
      invalidInput();
    const uint8_t byte = input[pos++];
    if (byte != 0)
      return value + byte;
    value += 255;
  }
}
} // namespace

QeDwgR18Lz77Codec::QeDwgR18Lz77Codec() : m_matchTable(kTableSize, 0) {}

size_t QeDwgR18Lz77Codec::decompressR18(const uint8_t* input, size_t inputLength, uint8_t* output,
                                        size_t outputCapacity)
{
  size_t in = 0;
  size_t out = 0;
  size_t pending = 0; // literal count carried by the previous match

  auto copyLiterals = [&](size_t count) {
    // Compared against the room left rather than by adding to the positions, so a huge count
    // cannot wrap around.
    if (count > inputLength - in || count > outputCapacity - out)
      invalidInput();
    std::memcpy(output + out, input + in, count);
    in += count;
    out += count;
  };

  while (in < inputLength)
  {
    // Literals announced by the last match come first, and an opcode must follow them directly. A
    // separate run header is accepted only when none are pending.
    if (pending > 0)
    {
      copyLiterals(pending);
      pending = 0;
    }
    else if (input[in] < 0x10)
    {
      size_t count = input[in++];
      // Header bytes 1 to 15 stand for 4 to 18 literals. Zero starts an extension: 00 05 gives 15
      // + 5 + 3 = 23.
      if (count == 0)
        count = readLengthExtension(input, inputLength, in, 15);
      copyLiterals(count + 3);
    }
    if (in >= inputLength)
      break;

    const uint8_t op = input[in++];
    size_t length = 0;
    size_t offset = 0;
    // Must be tested before the 0x10 range below, which would otherwise take the end mark for a
    // far match.
    if (op == 0x11)
      break;
    if (op >= 0x40)
    {
      if (in >= inputLength)
        invalidInput();
      const uint8_t b1 = input[in++];
      // Near form, lengths 3 to 14 and offsets 1 to 0x400. For 0x56 0x02 the length is 5 - 1 = 4,
      // the offset 1 + 8 + 1 = 10, and 2 literals follow.
      length = (op >> 4) - 1;
      offset = ((op >> 2) & 3) + (size_t(b1) << 2) + 1;
      pending = op & 3;
    }
    else if (op >= 0x20)
    {
      length = op & 0x1F;
      if (length == 0)
        length = readLengthExtension(input, inputLength, in, 31);
      if (inputLength - in < 2)
        invalidInput();
      const uint8_t b1 = input[in++];
      const uint8_t b2 = input[in++];
      // Middle form, offsets 1 to 0x4000: eight high bits from the second byte, six low bits from
      // the first.
      offset = (size_t(b2) << 6) + (b1 >> 2) + 1;
      length += 2;
      pending = b1 & 3;
    }
    else if (op >= 0x10)
    {
      length = op & 7;
      if (length == 0)
        length = readLengthExtension(input, inputLength, in, 7);
      if (inputLength - in < 2)
        invalidInput();
      const uint8_t b1 = input[in++];
      const uint8_t b2 = input[in++];
      // Bit 3 of the opcode adds another 0x4000, so the far form spans 0x4000 to 0xBFFF. No 1 is
      // added here, unlike the other two forms.
      offset = (size_t(b2) << 6) + (b1 >> 2) + (size_t(op & 8) << 11) + 0x4000;
      length += 2;
      pending = b1 & 3;
    }
    else
    {
      invalidInput(); // a literal length where an opcode belongs
    }

    // The three forms never yield offset 0, which the copy requires; what remains to check is that
    // the source lies inside the output already produced and the match fits.
    if (out >= outputCapacity || length > outputCapacity - out || offset > out)
      invalidInput();
    qeDwgCopyMatch(output + out, offset, length);
    out += length;
  }
  return out;
}

void QeDwgR18Lz77Codec::decompressR18IntoArray(const std::vector<uint8_t>& input, std::vector<uint8_t>& output,
                                               size_t decompressedSize)
{
  output.assign(decompressedSize, 0);
  decompressR18(input.data(), input.size(), output.data(), output.size());
}

void QeDwgR18Lz77Codec::decompressR18IntoArray(const QeArray<uint8_t>& input, QeArray<uint8_t>& output,
                                               size_t decompressedSize)
{
  // The size is narrowed to the array's size type below, so a larger value is refused first.
  if (decompressedSize > UINT32_MAX)
    throw QeError(eQeDwgInvalidInput);
  output.resize(0);
  output.resize(QeArray<uint8_t>::size_type(decompressedSize));
  decompressR18(input.data(), input.size(), output.writableData(), decompressedSize);
}

// --- compression -----------------------------------------------------------

bool QeDwgR18Lz77Codec::findMatch(size_t p, size_t& length, size_t& offset)
{
  // Four bytes from p are read for the hash; compressR18 stops early enough that they exist.
  const uint8_t* in = m_input;
  const uint32_t h = ((((uint32_t(in[p + 3]) << 6) ^ in[p + 2]) << 5 ^ in[p + 1]) << 5) ^ in[p];
  uint32_t index = (h + (h >> 5)) & 0x7FFF;

  auto candidate = [&](uint32_t slot, size_t& c) {
    if (m_matchTable[slot] == 0)
      return false;
    c = m_matchTable[slot] - 1;
    // The longest distance the far form can express.
    return p - c <= 0xBFFF;
  };

  size_t c = 0;
  length = 0;
  if (!candidate(index, c))
  {
    m_matchTable[index] = uint32_t(p + 1);
    return false;
  }
  // Beyond 0x400 a fourth byte must agree, so such a match has at least 4 bytes. A far match of 3
  // could be encoded as 0x10 | 1 = 0x11, the end mark.
  if (p - c > 0x400 && in[p + 3] != in[c + 3])
  {
    index = (index & 0x7FF) ^ 0x401F;
    if (!candidate(index, c) || (p - c > 0x400 && in[p + 3] != in[c + 3]))
    {
      m_matchTable[index] = uint32_t(p + 1);
      return false;
    }
  }
  // Different bytes can share a slot, so the candidate is compared in full. The match may run past
  // p into its own output, which the decoder's copy reproduces.
  if (in[p] == in[c] && in[p + 1] == in[c + 1] && in[p + 2] == in[c + 2])
  {
    length = 3;
    while (p + length < m_inputLength && in[p + length] == in[c + length])
      ++length;
  }
  m_matchTable[index] = uint32_t(p + 1);
  offset = p - c;
  return length >= 3;
}

void QeDwgR18Lz77Codec::emitLengthExtension(size_t a)
{
  // Inverse of readLengthExtension and needs a value of at least 1, since a final 0 would read as
  // a continuation. For 515 it writes two zeros and 259 % 255 + 1 = 5: 255 + 255 + 5.
  if (a >= 256)
  {
    m_output->insert(m_output->end(), (a - 256) / 255 + 1, 0);
    m_output->push_back(uint8_t((a - 256) % 255 + 1));
  }
  else
  {
    m_output->push_back(uint8_t(a));
  }
}

void QeDwgR18Lz77Codec::emitMatch(size_t offset, size_t length, size_t literalCount)
{
  // Counts of 1 to 3 travel in the low two bits. For longer runs 0 is stored and emitLiterals
  // writes a header.
  const uint8_t lit = literalCount < 4 ? uint8_t(literalCount) : 0;
  std::vector<uint8_t>& out = *m_output;
  if (length <= 14 && offset <= 0x400)
  {
    out.push_back(uint8_t(((length + 1) << 4) | (((offset - 1) & 3) << 2) | lit));
    out.push_back(uint8_t((offset - 1) >> 2));
  }
  else if (offset <= 0x4000)
  {
    if (length <= 33)
    {
      out.push_back(uint8_t(0x20 | (length - 2)));
    }
    else
    {
      out.push_back(0x20);
      emitLengthExtension(length - 33);
    }
    // The cast drops the bits that the next byte holds. Offset 2000 stores 1999 as 15 and 31, read
    // back as 31 * 64 + 15 + 1.
    out.push_back(uint8_t((((offset - 1) & 0xFF) << 2) | lit));
    out.push_back(uint8_t((offset - 1) >> 6));
  }
  else
  {
    const size_t d = offset - 0x4000;
    const uint8_t base = uint8_t(0x10 | ((d & 0x4000) >> 11));
    if (length <= 9)
    {
      out.push_back(uint8_t(base | (length - 2)));
    }
    else
    {
      out.push_back(base);
      emitLengthExtension(length - 9);
    }
    out.push_back(uint8_t(((d & 0xFF) << 2) | lit));
    out.push_back(uint8_t(d >> 6));
  }
}

void QeDwgR18Lz77Codec::emitLiterals(size_t start, size_t n)
{
  if (n == 0)
    return;
  std::vector<uint8_t>& out = *m_output;
  // Runs of 1 to 3 get no header because the preceding match already carries their count.
  if (n >= 4 && n <= 18)
  {
    out.push_back(uint8_t(n - 3));
  }
  else if (n > 18)
  {
    out.push_back(0);
    emitLengthExtension(n - 18);
  }
  out.insert(out.end(), m_input + start, m_input + start + n);
}

void QeDwgR18Lz77Codec::compressR18(const uint8_t* input, size_t inputLength, std::vector<uint8_t>& output)
{
  if (inputLength > 0 && inputLength < 4)
    throw QeError(eQeDwgInvalidInput);
  output.clear();
  output.reserve(inputLength + inputLength / 8 + 16);
  // Positions left from an earlier input would point into the wrong data.
  std::fill(m_matchTable.begin(), m_matchTable.end(), 0);
  m_input = input;
  m_inputLength = inputLength;
  m_output = &output;

  size_t literalStart = 0;
  // Starting at 4 makes the first literal run at least 4 long; no match precedes it that could
  // carry a shorter count.
  size_t cursor = 4;
  bool havePending = false;
  size_t pendingOffset = 0;
  size_t pendingLength = 0;
  // The last 19 bytes never start a match, though one may extend into them. The first test keeps
  // the unsigned subtraction from wrapping.
  while (inputLength > 19 && cursor < inputLength - 19)
  {
    size_t length = 0;
    size_t offset = 0;
    if (findMatch(cursor, length, offset))
    {
      const size_t n = cursor - literalStart;
      if (havePending)
        emitMatch(pendingOffset, pendingLength, n);
      emitLiterals(literalStart, n);
      havePending = true;
      pendingOffset = offset;
      pendingLength = length;
      cursor += length;
      literalStart = cursor;
    }
    else
    {
      ++cursor;
    }
  }
  const size_t n = inputLength - literalStart;
  // The last match is still held back here and takes the count of the trailing literals, possibly
  // 0.
  if (havePending)
    emitMatch(pendingOffset, pendingLength, n);
  emitLiterals(literalStart, n);
  output.push_back(0x11);
  output.push_back(0);
  output.push_back(0);
  m_input = nullptr;
  m_output = nullptr;
}
