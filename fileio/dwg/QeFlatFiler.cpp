/*
 * Moves typed values to and from a byte stream as fixed-width fields with no tags or padding.
 * Integers and doubles pass through rdRaw and wrRaw, least significant byte first, while handles
 * are stored most significant byte first. Nothing in the stream tells fields apart, so a reader
 * must ask for them in the order and widths used to write them. Stream access goes through
 * requireStream, which turns a missing stream into an error, and calls that would need a database,
 * controller or version raise eQeNotApplicable.
 */
#include "fileio/dwg/QeFlatFiler.h"

#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeRxClass.h"

#include <bit>

QE_RX_DEFINE_MEMBERS(QeFlatFiler, QeDbDwgFiler, u"QeFlatFiler", QE_RX_NO_CONS)

void qeFlatFilerInitClasses() { QeFlatFiler::rxInit(); }
void qeFlatFilerUninitClasses() { QeFlatFiler::rxUninit(); }

namespace
{
}

// Tests just the 11 exponent bits: 0 covers both zeros and subnormals, 0x7FF covers infinities and
// NaN. Negative zero therefore loses its sign, while 1.0, with exponent 0x3FF, passes unchanged.
double qeSanitizeDouble(double value)
{
  const uint64_t exponent = (std::bit_cast<uint64_t>(value) >> 52) & 0x7FF;
  return (exponent == 0 || exponent == 0x7FF) ? 0.0 : value;
}

void QeFlatFiler::setStream(QeStreamBuf* stream)
{
  if (m_stream.get() != stream)
    m_stream = stream;
}

// Const yet gives a mutable stream, because the const tell() needs one too.
QeStreamBuf& QeFlatFiler::requireStream() const
{
  if (!m_stream)
    throw QeError(eQeDwgInvalidInput);
  return *m_stream;
}

QeDbFilerController* QeFlatFiler::controller() const { throw QeError(eQeNotApplicable); }
QeDbDatabase* QeFlatFiler::database() const { throw QeError(eQeNotApplicable); }
int QeFlatFiler::dwgVersion(int*) const { throw QeError(eQeNotApplicable); }

void QeFlatFiler::seek(int64_t offset, int origin) { requireStream().seek(offset, origin); }
int64_t QeFlatFiler::tell() const { return int64_t(requireStream().tell()); }

// Unlike the reads, a missing stream is answered with -1 here, which a caller can tell from 0 at
// the end of the data.
int64_t QeFlatFiler::bytesRemaining() const { return m_stream ? int64_t(m_stream->bytesLeft()) : -1; }

// The count must not exceed 8, the size of the local buffer. Shifting the bytes into place makes
// the result independent of the host's byte order: 34 12 gives 0x1234. Bytes not read stay zero,
// and the callers' narrowing casts bring the sign back, so FE FF becomes 0xFFFE and then -2 as
// int16_t.
uint64_t QeFlatFiler::rdRaw(int bytes)
{
  uint8_t b[8] = {};
  requireStream().readBytes(b, uint64_t(bytes));
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= uint64_t(b[i]) << (8 * i);
  return value;
}

void QeFlatFiler::wrRaw(uint64_t value, int bytes)
{
  uint8_t b[8];
  for (int i = 0; i < bytes; ++i)
    b[i] = uint8_t(value >> (8 * i));
  requireStream().writeBytes(b, uint64_t(bytes));
}

bool QeFlatFiler::rdBool() { return requireStream().readByte() != 0; }
int8_t QeFlatFiler::rdInt8() { return int8_t(requireStream().readByte()); }
uint8_t QeFlatFiler::rdUInt8() { return requireStream().readByte(); }
int16_t QeFlatFiler::rdInt16() { return int16_t(rdRaw(2)); }
int32_t QeFlatFiler::rdInt32() { return int32_t(rdRaw(4)); }
int64_t QeFlatFiler::rdInt64() { return int64_t(rdRaw(8)); }
// Cleaning happens on reading alone; wrDouble stores the bits as they are, so a NaN that was
// written comes back as 0.0.
double QeFlatFiler::rdDouble() { return qeSanitizeDouble(std::bit_cast<double>(rdRaw(8))); }

QeString QeFlatFiler::rdString()
{
  const int16_t n = rdInt16();
  // Has to come before the casts to unsigned below, where a negative count would turn into a huge
  // one.
  if (n < 0)
    throw QeError_DwgObjectImproperlyRead();
  if (n == 0)
    return QeString();
  // Checked before the buffer is allocated: a count of 300 with 10 bytes left raises here without
  // consuming more than the count.
  if (uint64_t(n) > requireStream().bytesLeft())
    throw QeError_DwgObjectImproperlyRead();
  std::string bytes(size_t(n), '\0');
  requireStream().readBytes(bytes.data(), uint64_t(n));
  return QeString(bytes.data(), int(n), kQeThreadAnsiCodePage);
}

void QeFlatFiler::rdBytes(void* buffer, uint32_t count)
{
  // An empty block returns before requireStream, so it succeeds even with no stream set.
  if (count)
    requireStream().readBytes(buffer, count);
}

// Byte order is the reverse of rdRaw: 00 00 00 00 00 00 01 2F gives handle 0x12F.
QeDbHandle QeFlatFiler::rdDbHandle()
{
  uint8_t b[8];
  requireStream().readBytes(b, 8);
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | b[i];
  return QeDbHandle(value);
}

QeDbObjectId QeFlatFiler::rdSoftOwnershipId() { throw QeError(eQeNotApplicable); }
QeDbObjectId QeFlatFiler::rdHardOwnershipId() { throw QeError(eQeNotApplicable); }
QeDbObjectId QeFlatFiler::rdHardPointerId() { throw QeError(eQeNotApplicable); }
QeDbObjectId QeFlatFiler::rdSoftPointerId() { throw QeError(eQeNotApplicable); }

QeGePoint2d QeFlatFiler::rdPoint2d()
{
  // Named locals fix the reading order. As constructor arguments the calls could be evaluated in
  // either order, swapping x and y.
  const double x = rdDouble();
  const double y = rdDouble();
  return QeGePoint2d(x, y);
}

QeGeVector2d QeFlatFiler::rdVector2d()
{
  const double x = rdDouble();
  const double y = rdDouble();
  return QeGeVector2d(x, y);
}

QeGePoint3d QeFlatFiler::rdPoint3d()
{
  const double x = rdDouble();
  const double y = rdDouble();
  const double z = rdDouble();
  return QeGePoint3d(x, y, z);
}

QeGeVector3d QeFlatFiler::rdVector3d()
{
  const double x = rdDouble();
  const double y = rdDouble();
  const double z = rdDouble();
  return QeGeVector3d(x, y, z);
}

QeGeVector3d QeFlatFiler::rdScale3d() { return rdVector3d(); }

void QeFlatFiler::wrBool(bool value) { requireStream().writeByte(value ? 1 : 0); }
void QeFlatFiler::wrInt8(int8_t value) { requireStream().writeByte(uint8_t(value)); }
void QeFlatFiler::wrUInt8(uint8_t value) { requireStream().writeByte(value); }
void QeFlatFiler::wrInt16(int16_t value) { wrRaw(uint16_t(value), 2); }
void QeFlatFiler::wrInt32(int32_t value) { wrRaw(uint32_t(value), 4); }
void QeFlatFiler::wrInt64(int64_t value) { wrRaw(uint64_t(value), 8); }
void QeFlatFiler::wrDouble(double value) { wrRaw(std::bit_cast<uint64_t>(value), 8); }

void QeFlatFiler::wrString(const QeString& value)
{
  const QeAnsiString ansi(value, kQeThreadAnsiCodePage);
  // The limit applies to converted bytes, not to characters of the source string. rdString takes
  // the count as signed, so 0x8000 would come back as -32768 and be refused. Raising here leaves
  // the stream untouched.
  if (ansi.length() > 0x7FFF)
    throw QeError(eQeDwgInvalidInput);
  wrInt16(int16_t(ansi.length()));
  wrBytes(ansi.c_str(), uint32_t(ansi.length()));
}

void QeFlatFiler::wrBytes(const void* buffer, uint32_t count)
{
  if (count)
    requireStream().writeBytes(buffer, count);
}

void QeFlatFiler::wrDbHandle(const QeDbHandle& value)
{
  uint8_t b[8];
  const uint64_t v = value.value();
  // The first byte takes the shift by 56, the last the shift by 0, mirroring rdDbHandle.
  for (int i = 0; i < 8; ++i)
    b[i] = uint8_t(v >> (8 * (7 - i)));
  requireStream().writeBytes(b, 8);
}

void QeFlatFiler::wrSoftOwnershipId(const QeDbObjectId&) { throw QeError(eQeNotApplicable); }
void QeFlatFiler::wrHardOwnershipId(const QeDbObjectId&) { throw QeError(eQeNotApplicable); }
void QeFlatFiler::wrHardPointerId(const QeDbObjectId&) { throw QeError(eQeNotApplicable); }
void QeFlatFiler::wrSoftPointerId(const QeDbObjectId&) { throw QeError(eQeNotApplicable); }

void QeFlatFiler::wrPoint2d(const QeGePoint2d& value)
{
  wrDouble(value.x);
  wrDouble(value.y);
}

void QeFlatFiler::wrVector2d(const QeGeVector2d& value)
{
  wrDouble(value.x);
  wrDouble(value.y);
}

void QeFlatFiler::wrPoint3d(const QeGePoint3d& value)
{
  wrDouble(value.x);
  wrDouble(value.y);
  wrDouble(value.z);
}

void QeFlatFiler::wrVector3d(const QeGeVector3d& value)
{
  wrDouble(value.x);
  wrDouble(value.y);
  wrDouble(value.z);
}

void QeFlatFiler::wrScale3d(const QeGeVector3d& value) { wrVector3d(value); }
