/*
 * Packs and unpacks values at one bit position, m_position, which reading and writing share. A
 * read checks the remaining bits with need(), then takes them through readBits, a byte copy, or a
 * word fetched ahead by peekWord. A write grows the caller's vector with reserveBits, merges its
 * bits in and lets advanceEnd move the end. One of the attach calls must come first; after
 * writing, detachBuffer trims the vector to the position and gives it back. The rd and wr
 * functions of one encoding mirror each other, so a change to one side needs the same change on
 * the other.
 */
#include "fileio/dwg/QeDwgBitStream.h"

#include "fileio/dwg/QeDwgErrors.h"

#include <bit>
#include <cstring>

namespace
{
[[noreturn]] void improperlyRead()
{
  throw QeError_DwgObjectImproperlyRead();
}

// Exponent 0 covers zero and the subnormals, 0x7FF infinity and NaN; the readers turn all of these
// into 0.0. An ordinary value such as 1.0 has exponent 0x3FF.
bool isSpecialExponent(uint64_t bits)
{
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  return exponent == 0 || exponent == 0x7FF;
}

double fromBits(uint64_t bits)
{
  return std::bit_cast<double>(bits);
}

uint64_t toBits(double value)
{
  return std::bit_cast<uint64_t>(value);
}

double clampCoordinate(double v)
{
  if (v > 1e100)
    return 1e100;
  if (v < -1e100)
    return -1e100;
  return v; // NaN passes
}

// `count` bytes read first-byte-highest (as readBits gives them) put in
// their stored order, low byte first.
uint64_t lowByteFirst(uint64_t value, unsigned count)
{
  // Stored bytes 34 12 arrive as 0x3412; the swap moves them to the top as 0x1234 and the shift by
  // 48 brings them down. A count of 0 is split off because a shift by 64 is undefined.
  return count == 0 ? 0 : __builtin_bswap64(value) >> (64 - 8 * count);
}

unsigned significantBytes(uint64_t value)
{
  unsigned n = 0;
  while (value != 0)
  {
    ++n;
    value >>= 8;
  }
  return n;
}
} // namespace

// --- attaching and positioning ----------------------------------------------

void QeDwgBitStream::attachBits(const uint8_t* data, uint64_t bitCount)
{
  m_writing = false;
  m_buffer = nullptr;
  m_data = data;
  m_end = data ? bitCount : 0;
  // Kept apart from m_end, which setEnd may narrow: word loads are bounded by the attached bytes,
  // while need() holds reads to the current end.
  m_attachedEnd = m_end;
  m_position = 0;
}

void QeDwgBitStream::attachBytes(const uint8_t* data, size_t byteCount)
{
  attachBits(data, uint64_t(byteCount) * 8);
}

void QeDwgBitStream::attachForWriting(std::vector<uint8_t>& buffer)
{
  m_writing = true;
  m_buffer = &buffer;
  m_data = nullptr;
  if (buffer.capacity() == 0)
    buffer.reserve(256);
  m_end = 0;
  m_position = 0;
}

std::vector<uint8_t>* QeDwgBitStream::detachBuffer()
{
  if (!m_writing || !m_buffer)
    return nullptr;
  std::vector<uint8_t>* buffer = m_buffer;
  // The cut is at the position, not at m_end, so seeking back before detaching drops what lies
  // behind. Position 13 leaves 2 bytes.
  buffer->resize(size_t((m_position + 7) / 8));
  m_buffer = nullptr;
  m_writing = false;
  m_end = 0;
  m_position = 0;
  return buffer;
}

void QeDwgBitStream::seek(int64_t offset, int whence)
{
  int64_t base = 0;
  switch (whence)
  {
    case 0:
      base = 0;
      break;
    case 1:
      base = int64_t(m_position);
      break;
    case 2:
      base = int64_t(m_end);
      break;
    default:
      throw QeError(eQeDwgInvalidInput);
  }
  if ((offset < 0 && base < -offset) || (offset > 0 && offset > INT64_MAX - base))
    throw QeError(eQeDwgOutOfRange);
  const uint64_t target = uint64_t(base + offset);
  // While writing, the byte at the target must exist, so the gap is filled with zeros; m_end stays
  // until something is written there. While reading, a target past the end is accepted here and
  // the next need() raises the error.
  if (m_writing && target / 8 >= m_buffer->size())
    m_buffer->resize(size_t(target / 8 + 1), 0);
  m_position = target;
}

int QeDwgBitStream::dwgVersion(int* maintenance) const
{
  if (maintenance)
    *maintenance = m_maintenance;
  return m_version;
}

void QeDwgBitStream::setDwgVersion(int version, int maintenance)
{
  m_version = version;
  m_maintenance = maintenance;
}

// --- reading ----------------------------------------------------------------

void QeDwgBitStream::need(uint64_t bits) const
{
  // The first test keeps the subtraction from wrapping when a seek or setEnd has left the position
  // past the end. Subtracting, rather than adding `bits` to the position, also rules out an
  // overflow.
  if (m_position > m_end || m_end - m_position < bits)
    improperlyRead();
}

// The eight bytes from `p` as one value, the first byte highest.
uint64_t QeDwgBitStream::loadBigEndian(const uint8_t* p)
{
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::little)
    word = __builtin_bswap64(word);
  return word;
}

// Collects up to eight bytes at the top of a 64-bit window, shifts out the bits already consumed
// and takes the top `count`. At position 13 with count 5 the index is 1 and skip 5: three bits
// come from byte 1 and two from byte 2.
uint64_t QeDwgBitStream::readBitsAtEdge(unsigned count)
{
  // At the very end there may be no byte left to load, and the final shift by 64 would be
  // undefined.
  if (count == 0)
    return 0;
  // The caller has checked the bits, so at least the byte of the first one
  // is in the buffer; nothing past the buffer's last byte is touched.
  const uint64_t index = m_position >> 3;
  const unsigned skip = unsigned(m_position & 7);
  const uint8_t* p = bytes() + index;
  const uint64_t available = bufferBytes() - index;
  uint64_t window = 0;
  if (available >= 8)
  {
    window = loadBigEndian(p);
  }
  else
  {
    for (unsigned i = 0; i < available; ++i)
      window |= uint64_t(p[i]) << (56 - 8 * i);
  }
  if (skip != 0)
  {
    window <<= skip;
    // The shift has emptied the lowest `skip` bits of the window; the top bits of the ninth byte
    // fill them.
    if (available > 8)
      window |= uint64_t(p[8] >> (8 - skip));
  }
  m_position += count;
  return window >> (64 - count);
}

// Reads of an attached buffer take one load and no call: its last eight
// bytes hold all the bits that are left near its end. need() has made sure
// that the bits lie inside the buffer.
inline uint64_t QeDwgBitStream::readBits(unsigned count)
{
  const uint64_t size = (m_attachedEnd + 7) >> 3;
  // m_data is null while writing, and a buffer under eight bytes has no room for a full load; both
  // take the slower way.
  if (count == 0 || m_writing || size < 8)
    return readBitsAtEdge(count);
  const uint64_t index = m_position >> 3;
  const unsigned skip = unsigned(m_position & 7);
  uint64_t window;
  if (index + 8 <= size)
  {
    const uint8_t* p = m_data + index;
    window = loadBigEndian(p) << skip;
    // The ninth byte only when the bits reach into it (then it is inside).
    if (skip + count > 64)
      window |= uint64_t(p[8]) >> (8 - skip);
  }
  else
  {
    // With 20 bytes and the position in byte 15, the load starts at byte 12 and back is 3, so a
    // shift by 24 brings byte 15 to the top.
    const unsigned back = unsigned(index + 8 - size);  // 1 to 7: bytes before the position
    window = (loadBigEndian(m_data + size - 8) << (8 * back)) << skip;
  }
  m_position += count;
  return window >> (64 - count);
}

// The 64 bits from the position, the first highest, in one load of an
// attached buffer with eight bytes from the position's byte on: at least 57
// of them are the stream's (those past the end are taken only after need()).
inline bool QeDwgBitStream::peekWord(uint64_t& window) const
{
  // The test uses the attached end, so the window can show bits beyond a narrowed m_end. Callers
  // must pass need() before they use them.
  const uint64_t index = m_position >> 3;
  if (m_writing || index + 8 > ((m_attachedEnd + 7) >> 3))
    return false;
  window = loadBigEndian(m_data + index) << (m_position & 7);
  return true;
}

// A two-bit code and after code 0 a value of `wide` bits, after code 1 a
// byte, from one word (with `wide` 0 the code alone); false where no word
// can be loaded (nothing read then).
template <unsigned wide>
inline bool QeDwgBitStream::rdCodedValue(unsigned& code, uint64_t& value)
{
  uint64_t w;
  if (!peekWord(w))
    return false;
  need(2);
  m_position += 2;
  code = unsigned(w >> 62);
  if constexpr (wide != 0)
  {
    if (code == 1)
    {
      need(8);
      m_position += 8;
      // The code fills bits 63 and 62, so the byte after it sits in bits 61 to 54.
      value = (w >> 54) & 0xFF;
    }
    else if (code == 0)
    {
      need(wide);
      m_position += wide;
      // Shifting by 2 drops the code. The widest use, 32 bits, needs 34 bits of the word, well
      // within the 57 that peekWord guarantees.
      value = lowByteFirst((w << 2) >> (64 - wide), wide / 8);
    }
  }
  return true;
}

bool QeDwgBitStream::rdBit()
{
  need(1);
  return readBits(1) != 0;
}

uint8_t QeDwgBitStream::rdBB()
{
  need(2);
  return uint8_t(readBits(2));
}

uint8_t QeDwgBitStream::rd3B()
{
  need(3);
  return uint8_t(readBits(3));
}

uint8_t QeDwgBitStream::rdRC()
{
  need(8);
  return uint8_t(readBits(8));
}

uint16_t QeDwgBitStream::rdRS()
{
  need(16);
  return uint16_t(lowByteFirst(readBits(16), 2));
}

uint32_t QeDwgBitStream::rdRL()
{
  need(32);
  return uint32_t(lowByteFirst(readBits(32), 4));
}

double QeDwgBitStream::rdRD()
{
  need(64);
  const uint64_t bits = lowByteFirst(readBits(64), 8);
  return isSpecialExponent(bits) ? 0.0 : fromBits(bits);
}

void QeDwgBitStream::rdBytes(uint8_t* destination, size_t count)
{
  // Beyond this limit count * 8 would wrap to a small number and pass need().
  if (count > (uint64_t(-1) >> 3))
    improperlyRead();
  need(uint64_t(count) * 8);
  if (count == 0)
    return;
  if ((m_position & 7) == 0)
  {
    std::memcpy(destination, bytes() + (m_position >> 3), count);
    m_position += uint64_t(count) * 8;
    return;
  }
  // Every byte straddles two: bytes p[0] .. p[count] are all inside the
  // stream since the last bit read is, so eight bytes at a time take nine.
  const uint8_t* p = bytes() + (m_position >> 3);
  const unsigned shift = unsigned(m_position & 7);
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
  {
    uint64_t word = (loadBigEndian(p + i) << shift) | uint64_t(p[i + 8] >> (8 - shift));
    if constexpr (std::endian::native == std::endian::little)
      word = __builtin_bswap64(word);
    std::memcpy(destination + i, &word, 8);
  }
  for (; i < count; ++i)
    destination[i] = uint8_t((p[i] << shift) | (p[i + 1] >> (8 - shift)));
  m_position += uint64_t(count) * 8;
}

void QeDwgBitStream::rdBytesAppend(std::vector<uint8_t>& into, size_t count)
{
  if (count > (uint64_t(-1) >> 3))
    improperlyRead();
  // Checked first: a failed read leaves the vector as it was.
  need(uint64_t(count) * 8);
  // Off a byte boundary the bytes must be shifted together, so room is made first and rdBytes
  // fills it. On a boundary the insert copies straight from the buffer, with no zero fill
  // beforehand.
  if ((m_position & 7) != 0)
  {
    const size_t at = into.size();
    into.resize(at + count);
    rdBytes(into.data() + at, count);
    return;
  }
  const uint8_t* p = bytes() + (m_position >> 3);
  into.insert(into.end(), p, p + count);
  m_position += uint64_t(count) * 8;
}

// Code 0 is followed by 16 bits and code 1 by an unsigned byte (0xFF reads as 255); code 2 stands
// for 0 and code 3 for 256. The switch decodes the same form where no word could be loaded, so
// both paths must agree.
int16_t QeDwgBitStream::rdBS()
{
  unsigned code = 0;
  uint64_t value = 0;
  if (rdCodedValue<16>(code, value))
    return code < 2 ? int16_t(value) : code == 2 ? int16_t(0) : int16_t(256);
  switch (rdBB())
  {
    case 0:
      return int16_t(rdRS());
    case 1:
      return int16_t(rdRC());
    case 2:
      return 0;
    default:
      return 256;
  }
}

int32_t QeDwgBitStream::rdBL()
{
  unsigned code = 0;
  uint64_t value = 0;
  if (rdCodedValue<32>(code, value))
  {
    // Unlike in rdBS, code 3 has no meaning here and counts as damaged data.
    if (code == 3)
      improperlyRead();
    return code < 2 ? int32_t(value) : 0;
  }
  switch (rdBB())
  {
    case 0:
      return int32_t(rdRL());
    case 1:
      return int32_t(rdRC());
    case 2:
      return 0;
    default:
      improperlyRead();
  }
}

// Three bits give a byte count of 0 to 7, so the result has at most 56 bits and cannot be
// negative. Count 2 with bytes 34 12 reads as 0x1234.
int64_t QeDwgBitStream::rdBLL()
{
  const unsigned count = rd3B();
  need(uint64_t(count) * 8);
  return int64_t(lowByteFirst(readBits(8 * count), count));
}

double QeDwgBitStream::rdBD()
{
  unsigned code = 0;
  uint64_t unused = 0;
  if (!rdCodedValue<0>(code, unused))
    code = rdBB();
  switch (code)
  {
    case 0:
      return rdRD();
    case 1:
      return 1.0;
    case 2:
      return 0.0;
    default:
      improperlyRead();
  }
}

// Patches the stored bytes over the default's bit pattern: code 1 replaces the low four bytes,
// code 2 the low six, code 3 brings a whole double. Code 0 returns the default untouched, without
// the exponent test the patched values get.
double QeDwgBitStream::rdDD(double defaultValue)
{
  uint64_t bits = toBits(defaultValue);
  switch (rdBB())
  {
    case 0:
      return defaultValue;
    case 1:
      bits = (bits & 0xFFFFFFFF00000000ull) | rdRL();
      break;
    case 2: {
      need(48);
      // The middle two bytes are stored before the low four; separate statements keep that reading
      // order.
      const uint64_t middle = rdRS();
      const uint64_t low = rdRL();
      bits = (bits & 0xFFFF000000000000ull) | (middle << 32) | low;
      break;
    }
    default:
      return rdRD();
  }
  return isSpecialExponent(bits) ? 0.0 : fromBits(bits);
}

// The high nibble of the first byte is the code, the low one the byte count. The value is stored
// high byte first, unlike the other numbers, so it needs no swap: 52 01 2C is code 5, value 300.
QeDwgHandleRef QeDwgBitStream::rdH()
{
  // The code byte and a value of up to six bytes from one word.
  uint64_t w = 0;
  const bool word = peekWord(w);
  uint8_t first = 0;
  if (word)
  {
    need(8);
    m_position += 8;
    first = uint8_t(w >> 56);
  }
  else
    first = rdRC();
  QeDwgHandleRef handle;
  handle.code = uint8_t(first >> 4);
  const unsigned counter = first & 0x0F;
  if (counter > 8)
    improperlyRead();
  need(uint64_t(counter) * 8);
  // Six bytes and the code byte make 56 bits, within the 57 guaranteed in the word; seven would
  // not fit. For counter 0 the unsigned subtraction wraps to a huge number, which sends it to
  // readBits and avoids a shift by 64.
  if (word && counter - 1 < 6)
  {
    handle.value = (w << 8) >> (64 - 8 * counter);
    m_position += 8 * counter;
  }
  else
    handle.value = readBits(8 * counter);
  return handle;
}

std::string QeDwgBitStream::rdT()
{
  // The cast restores lengths above 32767, which rdBS returns as negative: 40000 comes back as
  // -25536.
  const uint16_t length = uint16_t(rdBS());
  if (length == 0)
    return std::string();
  // Checked before the string is allocated, so a damaged length costs no memory.
  need(uint64_t(length) * 8);
  std::string text(length, '\0');
  rdBytes(reinterpret_cast<uint8_t*>(text.data()), length);
  if (text.back() == '\0')
    text.pop_back();
  return text;
}

std::u16string QeDwgBitStream::rdTU()
{
  const uint16_t length = uint16_t(rdBS());
  if (length == 0)
    return std::u16string();
  need(uint64_t(length) * 16);
  std::u16string text(length, u'\0');
  rdBytes(reinterpret_cast<uint8_t*>(text.data()), size_t(length) * 2);
  if constexpr (std::endian::native != std::endian::little)
    for (char16_t& unit : text)
      unit = char16_t((unit >> 8) | (unit << 8));
  return text;
}

QeString QeDwgBitStream::rdText(int codePage)
{
  // As rdT reads it, without a string of its own for the bytes.
  const uint16_t length = uint16_t(rdBS());
  if (length == 0)
    return QeString();
  need(uint64_t(length) * 8);
  // Texts of up to 256 bytes are gathered on the stack; longer ones use the vector.
  uint8_t local[256];
  std::vector<uint8_t> large;
  uint8_t* text = local;
  if (length > sizeof local)
  {
    large.resize(length);
    text = large.data();
  }
  rdBytes(text, length);
  const int count = text[length - 1] == 0 ? length - 1 : length;
  if (count == 0)
    return QeString();
  return QeString(reinterpret_cast<const char*>(text), count, codePage);
}

QeString QeDwgBitStream::rdTextTU()
{
  const std::u16string units = rdTU();
  return QeString(std::u16string_view(units));
}

QeDwgPoint2 QeDwgBitStream::rdPoint2d()
{
  QeDwgPoint2 p;
  p.x = clampCoordinate(rdRD());
  p.y = clampCoordinate(rdRD());
  return p;
}

QeDwgPoint3 QeDwgBitStream::rdPoint3d()
{
  QeDwgPoint3 p;
  p.x = clampCoordinate(rdBD());
  p.y = clampCoordinate(rdBD());
  p.z = clampCoordinate(rdBD());
  return p;
}

QeDwgPoint3 QeDwgBitStream::rdScale3d()
{
  QeDwgPoint3 p;
  p.x = rdBD();
  p.y = rdBD();
  p.z = rdBD();
  return p;
}

uint64_t QeDwgBitStream::rdReference(int* kind)
{
  const int k = rdBB();
  // The stored width and byte order are those of the running process, so a reference can be read
  // back only where pointers have the same size and order.
  uint8_t raw[sizeof(uintptr_t)];
  rdBytes(raw, sizeof raw);
  uintptr_t pointer = 0;
  std::memcpy(&pointer, raw, sizeof pointer);
  if (kind)
    *kind = k;
  return pointer;
}

uint64_t QeDwgBitStream::rdBitsToEnd(QeDwgBitBuffer& buffer)
{
  const uint64_t n = remainingBits();
  buffer.bytes.assign(size_t((n + 7) / 8), 0);
  buffer.bitCount = n;
  rdBytes(buffer.bytes.data(), size_t(n / 8));
  const unsigned rest = unsigned(n % 8);
  // The leftover bits go to the top of the last byte, as wrBits expects them: 13 bits make one
  // whole byte and five bits shifted up by 3. They were counted in n, so need() is not called
  // again.
  if (rest != 0)
    buffer.bytes.back() = uint8_t(readBits(rest) << (8 - rest));
  return n;
}

// --- writing ----------------------------------------------------------------

void QeDwgBitStream::reserveBits(uint64_t bits)
{
  // Also stops writes after detachBuffer, when there is no vector to write into.
  if (!m_writing || !m_buffer)
    throw QeError(eQeDwgInvalidInput);
  const uint64_t needed = (m_position + bits + 7) / 8;
  if (m_buffer->size() < needed)
  {
    // The extra 4096 bytes spare a reallocation on each small write.
    if (m_buffer->capacity() < needed)
      m_buffer->reserve(size_t(needed + 4096));
    m_buffer->resize(size_t(needed), 0);
  }
}

void QeDwgBitStream::advanceEnd()
{
  // The end only grows, so overwriting earlier bits after a seek back does not shorten the stream.
  if (m_position > m_end)
    m_end = m_position;
}

void QeDwgBitStream::writeBits(uint64_t value, unsigned count)
{
  reserveBits(count);
  // Fetched after reserveBits, which may move the vector's storage.
  uint8_t* data = m_buffer->data();
  while (count > 0)
  {
    // Each round fills what is left of one byte, highest bits first; the mask preserves the
    // neighbouring bits, so values can be overwritten in place. Six bits 110010 at bit index 5 put
    // 110 at the end of this byte and 010 at the top of the next.
    const unsigned bitIndex = unsigned(m_position & 7);
    const unsigned available = 8 - bitIndex;
    const unsigned take = available < count ? available : count;
    const unsigned shift = available - take;
    const unsigned mask = ((1u << take) - 1) << shift;
    const unsigned chunk = unsigned(value >> (count - take)) & ((1u << take) - 1);
    uint8_t& byte = data[m_position >> 3];
    byte = uint8_t((byte & ~mask) | (chunk << shift));
    m_position += take;
    count -= take;
  }
  advanceEnd();
}

void QeDwgBitStream::wrBit(bool value)
{
  writeBits(value ? 1 : 0, 1);
}

void QeDwgBitStream::wrBB(uint8_t code)
{
  writeBits(code & 3, 2);
}

void QeDwgBitStream::wr3B(uint8_t code)
{
  writeBits(code & 7, 3);
}

void QeDwgBitStream::wrRC(uint8_t value)
{
  writeBits(value, 8);
}

void QeDwgBitStream::wrRS(uint16_t value)
{
  writeBits(value & 0xFF, 8);
  writeBits(value >> 8, 8);
}

void QeDwgBitStream::wrRL(uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    writeBits((value >> (8 * i)) & 0xFF, 8);
}

void QeDwgBitStream::wrRD(double value)
{
  const uint64_t bits = toBits(value);
  for (int i = 0; i < 8; ++i)
    writeBits((bits >> (8 * i)) & 0xFF, 8);
}

void QeDwgBitStream::wrBytes(const uint8_t* source, size_t count)
{
  if (count == 0)
    return;
  if ((m_position & 7) == 0)
  {
    reserveBits(uint64_t(count) * 8);
    std::memcpy(m_buffer->data() + (m_position >> 3), source, count);
    m_position += uint64_t(count) * 8;
    advanceEnd();
    return;
  }
  for (size_t i = 0; i < count; ++i)
    writeBits(source[i], 8);
}

// Picks the shortest form: 2 bits for 0 and 256, 10 bits for 1 to 255, 18 bits otherwise. Negative
// values take the full form because the byte form is read as unsigned.
void QeDwgBitStream::wrBS(int16_t value)
{
  if (value == 0)
  {
    wrBB(2);
  }
  else if (value == 256)
  {
    wrBB(3);
  }
  else if (value > 0 && value < 256)
  {
    wrBB(1);
    wrRC(uint8_t(value));
  }
  else
  {
    wrBB(0);
    wrRS(uint16_t(value));
  }
}

// 256 has no short form here and takes 34 bits, since rdBL rejects code 3.
void QeDwgBitStream::wrBL(int32_t value)
{
  if (value == 0)
  {
    wrBB(2);
  }
  else if (value > 0 && value < 256)
  {
    wrBB(1);
    wrRC(uint8_t(value));
  }
  else
  {
    wrBB(0);
    wrRL(uint32_t(value));
  }
}

void QeDwgBitStream::wrBLL(int64_t value)
{
  // The three-bit count can announce at most seven bytes, hence the limit of 56 bits.
  if (value < 0 || uint64_t(value) >= (uint64_t(1) << 56))
    throw QeError(eQeDwgInvalidInput);
  const unsigned count = significantBytes(uint64_t(value));
  wr3B(uint8_t(count));
  for (unsigned i = 0; i < count; ++i)
    wrRC(uint8_t(uint64_t(value) >> (8 * i)));
}

void QeDwgBitStream::wrBD(double value)
{
  // Negative zero compares equal to 0.0 and loses its sign here.
  if (value == 0.0)
  {
    wrBB(2);
  }
  else if (value == 1.0)
  {
    wrBB(1);
  }
  else
  {
    wrBB(0);
    wrRD(value);
  }
}

void QeDwgBitStream::wrDD(double value, double defaultValue)
{
  if (value == defaultValue)
  {
    wrBB(0);
    return;
  }
  const uint64_t bits = toBits(value);
  const uint64_t defaults = toBits(defaultValue);
  // Compares from the top down, since a short form can replace only low bytes. Against a default
  // of 100.0, 100.5 shares the top 16 bits (0x4059) but not the next 16, so it takes code 2 and 50
  // bits. 1.5 against 1.0 differs at the top and is written whole.
  if ((bits >> 48) != (defaults >> 48))
  {
    wrBB(3);
    wrRD(value);
  }
  else if (((bits >> 32) & 0xFFFF) == ((defaults >> 32) & 0xFFFF))
  {
    wrBB(1);
    wrRL(uint32_t(bits));
  }
  else
  {
    wrBB(2);
    wrRS(uint16_t(bits >> 32));
    wrRL(uint32_t(bits));
  }
}

void QeDwgBitStream::wrH(uint8_t code, uint64_t value)
{
  const unsigned count = significantBytes(value);
  wrRC(uint8_t(((code & 0x0F) << 4) | count));
  // High byte first, as rdH expects: 300 is written as count 2, then 01 2C. A value of 0 is the
  // single leading byte.
  for (unsigned i = count; i > 0; --i)
    wrRC(uint8_t(value >> (8 * (i - 1))));
}

void QeDwgBitStream::wrT(const std::string& text)
{
  if (text.size() > 0xFFFF)
    throw QeError(eQeDwgInvalidInput);
  wrBS(int16_t(uint16_t(text.size())));
  wrBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void QeDwgBitStream::wrTU(const std::u16string& text)
{
  if (text.size() > 0xFFFF)
    throw QeError(eQeDwgInvalidInput);
  // The length counts 16-bit units, not bytes; the cast lets lengths above 32767 through the
  // signed form.
  wrBS(int16_t(uint16_t(text.size())));
  for (char16_t unit : text)
    wrRS(uint16_t(unit));
}

void QeDwgBitStream::wrText(const QeString& text)
{
  wrT(text.toUtf8());
}

void QeDwgBitStream::wrTextTU(const QeString& text)
{
  wrTU(std::u16string(text.view()));
}

void QeDwgBitStream::wrPoint2d(const QeDwgPoint2& p)
{
  wrRD(p.x);
  wrRD(p.y);
}

void QeDwgBitStream::wrPoint3d(const QeDwgPoint3& p)
{
  wrBD(p.x);
  wrBD(p.y);
  wrBD(p.z);
}

void QeDwgBitStream::wrReference(int kind, uint64_t pointer)
{
  wrBB(uint8_t(kind));
  const uintptr_t value = uintptr_t(pointer);
  uint8_t raw[sizeof(uintptr_t)];
  std::memcpy(raw, &value, sizeof raw);
  wrBytes(raw, sizeof raw);
}

void QeDwgBitStream::wrBits(const QeDwgBitBuffer& buffer)
{
  const uint64_t whole = buffer.bitCount / 8;
  const unsigned rest = unsigned(buffer.bitCount % 8);
  // Checked before anything is written, so a buffer shorter than its bit count leaves the output
  // unchanged.
  if (buffer.bytes.size() < whole + (rest ? 1 : 0))
    throw QeError(eQeDwgInvalidInput);
  wrBytes(buffer.bytes.data(), size_t(whole));
  if (rest != 0)
    writeBits(buffer.bytes[size_t(whole)] >> (8 - rest), rest);
}

void QeDwgBitStream::wrRelativeHandle(uint64_t base, uint64_t target)
{
  // Must come before the neighbour tests: with base 1, target 0 would otherwise be written as "one
  // before" with code 8.
  if (target == 0)
  {
    wrH(4, 0);
    return;
  }
  if (target == base + 1)
  {
    wrH(6, 0);
    return;
  }
  if (target == base - 1)
  {
    wrH(8, 0);
    return;
  }
  const bool forward = target > base;
  const uint64_t offset = forward ? target - base : base - target;
  // The relative form wins when it needs no more bytes than the target itself. From base 0x100 to
  // 0x105 the offset 5 takes one byte instead of two (code 10); from 0x500 to 3 the offset 0x4FD
  // takes two against one, so the target is written as it is (code 4). A target equal to the base
  // gives code 12 with offset 0.
  if (significantBytes(offset) <= significantBytes(target))
    wrH(forward ? 10 : 12, offset);
  else
    wrH(4, target);
}
