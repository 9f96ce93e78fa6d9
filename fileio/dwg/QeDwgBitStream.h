#pragma once

// The bit-level encoding of DWG objects, header variables and classes: bits run
// from the most significant bit of each byte down, multi-byte values are stored
// low byte first, and most values carry a short prefix code that selects a
// compact form. Every read checks the bits that remain first and raises
// eQeObjectImproperlyRead when too few are left; nothing is read past the end.
//
// The stream reads a buffer in place (it never copies or frees it) or writes
// into a caller-owned byte vector that it grows as needed. The DWG filer
// classes wrap it and add references, text code pages and the database.

#include "database/core/QeDbVersion.h"
#include "kernel/QeString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QeDwgPoint2
{
  double x = 0.0;
  double y = 0.0;
};

struct QeDwgPoint3
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A handle as stored: the code nibble and the value.
struct QeDwgHandleRef
{
  uint8_t code = 0;
  uint64_t value = 0;
};

// Bits copied out of a stream: bytes MSB-first, and the count of valid bits.
struct QeDwgBitBuffer
{
  std::vector<uint8_t> bytes;
  uint64_t bitCount = 0;
};

class QeDwgBitStream
{
public:
  QeDwgBitStream() = default;

  // Read mode over `bitCount` bits of a buffer of at least (bitCount + 7) / 8 bytes.
  void attachBits(const uint8_t* data, uint64_t bitCount);
  // Read mode over every bit of a buffer.
  void attachBytes(const uint8_t* data, size_t byteCount);
  // Write mode into the caller's vector; an empty vector gets room for 256 bytes.
  void attachForWriting(std::vector<uint8_t>& buffer);
  // Write mode only: cuts the vector to the bytes up to the position and
  // forgets it; null in read mode.
  std::vector<uint8_t>* detachBuffer();

  bool isWriting() const { return m_writing; }
  // Position and end in bits.
  uint64_t tell() const { return m_position; }
  uint64_t bitPosition() const { return m_position; }
  uint64_t end() const { return m_end; }
  uint64_t remainingBits() const { return m_position < m_end ? m_end - m_position : 0; }
  // Read mode: narrows (or widens, up to the attached bits) the end; split
  // object streams end the data where the strings or handles begin.
  void setEnd(uint64_t end) { m_end = end <= m_attachedEnd ? end : m_attachedEnd; }
  uint64_t attachedEnd() const { return m_attachedEnd; }
  const uint8_t* data() const { return m_data; }
  // whence 0 start, 1 current, 2 end; a negative target raises eQeOutOfRange.
  void seek(int64_t offset, int whence);

  // Version the shared encodings test (21 = AC1014 ... 31 = AC1027); a
  // stream on its own answers 31, maintenance release 8.
  int dwgVersion(int* maintenance = nullptr) const;
  void setDwgVersion(int version, int maintenance);

  // --- reading ---------------------------------------------------------------
  bool rdBit();                          // B
  uint8_t rdBB();                        // BB, first bit high
  uint8_t rd3B();                        // 3B, first bit highest
  uint8_t rdRC();                        // RC
  uint16_t rdRS();                       // RS
  uint32_t rdRL();                       // RL
  double rdRD();                         // RD; zero, subnormal, infinite and NaN read as 0.0
  void rdBytes(uint8_t* destination, size_t count);
  // The same onto the end of the vector.
  void rdBytesAppend(std::vector<uint8_t>& into, size_t count);
  int16_t rdBS();                        // BS
  int32_t rdBL();                        // BL
  int64_t rdBLL();                       // BLL
  double rdBD();                         // BD
  double rdDD(double defaultValue);      // DD
  QeDwgHandleRef rdH();                  // H
  uint64_t rdDbHandle() { return rdH().value; }
  std::string rdT();                     // T: the stored 8-bit bytes, a final 0 dropped
  std::u16string rdTU();                 // TU: exactly the stored units
  // T as engine text: the bytes taken in a drawing code page (the filer
  // passes the database's; the application's 8-bit text otherwise).
  QeString rdText(int codePage = kQeThreadAnsiCodePage);
  QeString rdTextTU();
  QeDwgPoint2 rdPoint2d();               // 2RD, clamped to +-1e100
  QeDwgPoint3 rdPoint3d();               // 3BD, clamped to +-1e100
  QeDwgPoint3 rdScale3d();               // 3BD, not clamped
  // In-memory reference: BB kind then the raw bytes of a pointer-sized value.
  uint64_t rdReference(int* kind = nullptr);
  // Copies the bits from the position to the end; answers their count.
  uint64_t rdBitsToEnd(QeDwgBitBuffer& buffer);

  // Names the filer interface uses for the same encodings.
  bool rdBool() { return rdBit(); }
  int8_t rdInt8() { return int8_t(rdRC()); }
  uint8_t rdUInt8() { return rdRC(); }
  int16_t rdInt16() { return rdBS(); }
  int32_t rdInt32() { return rdBL(); }
  int64_t rdInt64() { return rdBLL(); }
  int32_t rdInt32Raw() { return int32_t(rdRL()); }
  double rdDouble() { return rdBD(); }
  double rdRawDouble() { return rdRD(); }
  double rdDefaultDouble(double defaultValue) { return rdDD(defaultValue); }
  QeDwgPoint2 rdVector2d() { return rdPoint2d(); }
  QeDwgPoint3 rdVector3d() { return rdPoint3d(); }

  // --- writing (write mode) ---------------------------------------------------
  void wrBit(bool value);
  void wrBB(uint8_t code);
  void wr3B(uint8_t code);
  void wrRC(uint8_t value);
  void wrRS(uint16_t value);
  void wrRL(uint32_t value);
  void wrRD(double value);
  void wrBytes(const uint8_t* source, size_t count);
  void wrBS(int16_t value);
  void wrBL(int32_t value);
  // Values outside 0 .. 2^56 - 1 have no encoding (QeError 5).
  void wrBLL(int64_t value);
  void wrBD(double value);
  void wrDD(double value, double defaultValue);
  void wrH(uint8_t code, uint64_t value);
  void wrDbHandle(uint64_t value) { wrH(0, value); }
  // T: BS length then the bytes, no terminating 0; more than 65535 bytes raise eQeInvalidInput.
  void wrT(const std::string& bytes);
  void wrTU(const std::u16string& text);
  // T of the text's 8-bit form (the application's 8-bit text), and TU.
  void wrText(const QeString& text);
  void wrTextTU(const QeString& text);
  void wrPoint2d(const QeDwgPoint2& p);
  void wrPoint3d(const QeDwgPoint3& p);
  void wrScale3d(const QeDwgPoint3& p) { wrPoint3d(p); }
  void wrReference(int kind, uint64_t pointer);
  void wrBits(const QeDwgBitBuffer& buffer);
  // Handle of `target` relative to `base` (codes 4, 6, 8, 10, 12).
  void wrRelativeHandle(uint64_t base, uint64_t target);

  void wrBool(bool value) { wrBit(value); }
  void wrInt8(int8_t value) { wrRC(uint8_t(value)); }
  void wrUInt8(uint8_t value) { wrRC(value); }
  void wrInt16(int16_t value) { wrBS(value); }
  void wrInt32(int32_t value) { wrBL(value); }
  void wrInt64(int64_t value) { wrBLL(value); }
  void wrInt32Raw(int32_t value) { wrRL(uint32_t(value)); }
  void wrDouble(double value) { wrBD(value); }
  void wrRawDouble(double value) { wrRD(value); }
  void wrDefaultDouble(double value, double defaultValue) { wrDD(value, defaultValue); }
  void wrVector2d(const QeDwgPoint2& v) { wrPoint2d(v); }
  void wrVector3d(const QeDwgPoint3& v) { wrPoint3d(v); }

private:
  void need(uint64_t bits) const;
  // 0 to 64 bits from the position, the first highest; need() comes first.
  uint64_t readBits(unsigned count);
  // The same near the end of the buffer, or of a stream being written.
  uint64_t readBitsAtEdge(unsigned count);
  // False near the end of an attached buffer and while writing.
  bool peekWord(uint64_t& window) const;
  template <unsigned wide>
  bool rdCodedValue(unsigned& code, uint64_t& value);
  static uint64_t loadBigEndian(const uint8_t* p);
  // Bytes that may be touched: the attached ones, or the written vector.
  uint64_t bufferBytes() const { return m_writing ? m_buffer->size() : (m_attachedEnd + 7) >> 3; }
  void writeBits(uint64_t value, unsigned count);
  void reserveBits(uint64_t bits);
  void advanceEnd();
  const uint8_t* bytes() const { return m_writing ? m_buffer->data() : m_data; }

  bool m_writing = false;
  uint64_t m_end = 0;
  uint64_t m_attachedEnd = 0;
  const uint8_t* m_data = nullptr;
  std::vector<uint8_t>* m_buffer = nullptr;
  uint64_t m_position = 0;
  int m_version = 31;
  int m_maintenance = 8;
};

// --- encodings shared by entity classes ------------------------------------
// Templates over any DWG filer that offers the named operations.

// BT: from version 22 a flag bit (1 = 0.0) before the BD.
template <class Filer>
double readThickness(Filer& filer)
{
  if (filer.dwgVersion() > QeDbVersion::kAC1014 && filer.rdBool())
    return 0.0;
  return filer.rdDouble();
}

template <class Filer>
void writeThickness(Filer& filer, double thickness)
{
  if (filer.dwgVersion() > QeDbVersion::kAC1014)
  {
    const bool zero = thickness <= 1e-10 && thickness >= -1e-10;
    filer.wrBool(zero);
    if (zero)
      return;
  }
  filer.wrDouble(thickness);
}

// A normal whose x and y are 0 is made a unit vector along z.
template <class Filer>
auto readNormal(Filer& filer)
{
  auto v = filer.rdVector3d();
  if (v.x == 0.0 && v.y == 0.0)
    v.z = v.z > 0.0 ? 1.0 : -1.0;
  return v;
}

template <class Filer, class Vector>
void writeNormal(Filer& filer, const Vector& v)
{
  if (v.x != 0.0 || v.y != 0.0)
  {
    filer.wrVector3d(v);
    return;
  }
  Vector unit = v;
  unit.z = v.z > 0.0 ? 1.0 : -1.0;
  filer.wrVector3d(unit);
}

// BE: from version 22 a flag bit (1 = (0,0,1)) before the normal.
template <class Filer>
auto readExtrusion(Filer& filer)
{
  using Vector = decltype(filer.rdVector3d());
  if (filer.dwgVersion() > QeDbVersion::kAC1014 && filer.rdBool())
  {
    Vector v = Vector();
    v.x = 0.0;
    v.y = 0.0;
    v.z = 1.0;
    return v;
  }
  return readNormal(filer);
}

template <class Filer, class Vector>
void writeExtrusion(Filer& filer, const Vector& v)
{
  if (filer.dwgVersion() > QeDbVersion::kAC1014)
  {
    const bool isZ = v.x == 0.0 && v.y == 0.0 && v.z == 1.0;
    filer.wrBool(isZ);
    if (isZ)
      return;
  }
  writeNormal(filer, v);
}

// The two end points of a line: a z-zero flag, then RD and DD pairs.
template <class Filer, class Point>
void readLinePoints(Filer& filer, Point& start, Point& end)
{
  const bool zZero = filer.rdBool();
  start.x = filer.rdRawDouble();
  end.x = filer.rdDefaultDouble(start.x);
  start.y = filer.rdRawDouble();
  end.y = filer.rdDefaultDouble(start.y);
  if (zZero)
  {
    start.z = 0.0;
    end.z = 0.0;
  }
  else
  {
    start.z = filer.rdRawDouble();
    end.z = filer.rdDefaultDouble(start.z);
  }
}

template <class Filer, class Point>
void writeLinePoints(Filer& filer, const Point& start, const Point& end)
{
  const bool zZero = start.z == 0.0 && end.z == 0.0;
  filer.wrBool(zZero);
  filer.wrRawDouble(start.x);
  filer.wrDefaultDouble(end.x, start.x);
  filer.wrRawDouble(start.y);
  filer.wrDefaultDouble(end.y, start.y);
  if (!zZero)
  {
    filer.wrRawDouble(start.z);
    filer.wrDefaultDouble(end.z, start.z);
  }
}

template <class Filer, class Point>
Point readDefaultedPoint(Filer& filer, const Point& defaults)
{
  Point p = defaults;
  p.x = filer.rdDefaultDouble(defaults.x);
  p.y = filer.rdDefaultDouble(defaults.y);
  p.z = filer.rdDefaultDouble(defaults.z);
  return p;
}

template <class Filer, class Point>
void writeDefaultedPoint(Filer& filer, const Point& p, const Point& defaults)
{
  filer.wrDefaultDouble(p.x, defaults.x);
  filer.wrDefaultDouble(p.y, defaults.y);
  filer.wrDefaultDouble(p.z, defaults.z);
}
