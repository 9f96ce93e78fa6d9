#pragma once

// Byte-level reading of DWG sections: a bounded cursor over a byte buffer
// with the little-endian raw values and the modular numbers (MC, MS) that the
// object map and object records use. Running out of bytes raises eQeEndOfFile;
// an over-long modular number raises eQeDwgFileNeedsRecovery.

#include <cstddef>
#include <cstdint>

#include "database/core/QeDbVersion.h"

class QeDwgByteReader
{
public:
  QeDwgByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  size_t tell() const { return m_position; }
  size_t size() const { return m_size; }
  size_t remaining() const { return m_size - m_position; }
  bool atEnd() const { return m_position >= m_size; }
  // A target past the end raises eQeEndOfFile.
  void seek(size_t position);

  uint8_t readByte();
  void readBytes(uint8_t* destination, size_t count);
  uint16_t readUInt16();
  uint32_t readUInt32();
  uint64_t readUInt64();
  uint16_t readUInt16BigEndian();

  // Unsigned MC: 7 bits per byte, low group first, 0x80 = more; at most 10 bytes.
  uint64_t readModularChar();
  // Signed MC: as above, the last byte gives 6 bits and its 0x40 the sign; at most 6 bytes.
  int32_t readModularCharSigned();
  // MS: 16-bit groups of 15 bits, 0x8000 = more; at most maxGroups groups
  // (2 up to version 27, 5 after).
  uint64_t readModularShort(int maxGroups);

private:
  void need(size_t count) const;

  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

// The MS group limit of a file version.
inline int qeDwgModularShortGroups(int dwgVersion)
{
  return dwgVersion > QeDbVersion::kAC1021 ? 5 : 2;
}
