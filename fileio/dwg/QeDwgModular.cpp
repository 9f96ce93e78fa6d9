/*
 * Reads raw and modular integers from a byte buffer through one cursor that stays within the
 * buffer. Fixed-size reads check their whole length first, so a failed one leaves the cursor in
 * place. Modular reads take one group at a time, so a failure there leaves it after the groups
 * already taken.
 */
#include "fileio/dwg/QeDwgModular.h"

#include "fileio/dwg/QeDwgErrors.h"

#include <cstring>

void QeDwgByteReader::need(size_t count) const
{
  // Subtracting avoids the wrap that position + count could have; the cursor never passes the
  // size, so the difference cannot wrap.
  if (count > m_size - m_position)
    throw QeError(eQeDwgEndOfFile);
}

void QeDwgByteReader::seek(size_t position)
{
  if (position > m_size)
    throw QeError(eQeDwgEndOfFile);
  m_position = position;
}

uint8_t QeDwgByteReader::readByte()
{
  need(1);
  return m_data[m_position++];
}

void QeDwgByteReader::readBytes(uint8_t* destination, size_t count)
{
  need(count);
  // An empty buffer may have a null pointer, which memcpy must not get even for 0 bytes.
  if (count != 0)
    std::memcpy(destination, m_data + m_position, count);
  m_position += count;
}

uint16_t QeDwgByteReader::readUInt16()
{
  need(2);
  const uint16_t value = uint16_t(m_data[m_position] | (m_data[m_position + 1] << 8));
  m_position += 2;
  return value;
}

uint16_t QeDwgByteReader::readUInt16BigEndian()
{
  need(2);
  const uint16_t value = uint16_t((m_data[m_position] << 8) | m_data[m_position + 1]);
  m_position += 2;
  return value;
}

uint32_t QeDwgByteReader::readUInt32()
{
  need(4);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= uint32_t(m_data[m_position + size_t(i)]) << (8 * i);
  m_position += 4;
  return value;
}

uint64_t QeDwgByteReader::readUInt64()
{
  need(8);
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value |= uint64_t(m_data[m_position + size_t(i)]) << (8 * i);
  m_position += 8;
  return value;
}

uint64_t QeDwgByteReader::readModularChar()
{
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i)
  {
    const uint8_t byte = readByte();
    value |= uint64_t(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0)
      return value;
  }
  throw QeError(eQeDwgNeedsRecovery);
}

int32_t QeDwgByteReader::readModularCharSigned()
{
  uint64_t value = 0; // 6 groups reach past 32 bits; the high ones are dropped
  for (int i = 0; i < 6; ++i)
  {
    const uint8_t byte = readByte();
    if (byte & 0x80)
    {
      value |= uint64_t(byte & 0x7F) << (7 * i);
      continue;
    }
    value |= uint64_t(byte & 0x3F) << (7 * i);
    // With 31 bits kept, negating cannot overflow. Bytes 85 41 (hex) give 5 + (1 << 7) = 133, and
    // 0x40 in the last makes it -133.
    const int32_t magnitude = int32_t(value & 0x7FFFFFFF);
    return (byte & 0x40) ? -magnitude : magnitude;
  }
  throw QeError(eQeDwgNeedsRecovery);
}

uint64_t QeDwgByteReader::readModularShort(int maxGroups)
{
  uint64_t value = 0;
  for (int i = 0; i < maxGroups; ++i)
  {
    const uint16_t group = readUInt16();
    const uint64_t bits = group & 0x7FFF;
    const int shift = 15 * i;
    // The fifth group lands at shift 60, where 4 bits are left: 0x000F fits, 0x0010 raises.
    if (shift >= 64 || (shift > 49 && (bits >> (64 - shift)) != 0))
      throw QeError(eQeDwgNeedsRecovery);
    value |= bits << shift;
    if ((group & 0x8000) == 0)
      return value;
  }
  throw QeError(eQeDwgNeedsRecovery);
}
