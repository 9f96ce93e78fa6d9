/*
 * Forwards stream calls to a wrapped stream while folding the bytes that pass into a checksum
 * register. The base class passes on position, length and name and turns single-byte calls into
 * block calls, which it refuses; the 16-bit and 32-bit variants override both forms. Reads and
 * writes feed the same register, so a caller sets it before a section and takes the result after
 * it. Going back and reading bytes again counts them again.
 */
#include "fileio/dwg/QeStreamWithCrc.h"

#include "fileio/dwg/QeDwgCrc.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeStreamWithCrc, QeStreamBuf, u"QeStreamWithCrc", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeStreamWithCrc16, QeStreamWithCrc, u"QeStreamWithCrc16", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeStreamWithCrc32, QeStreamWithCrc, u"QeStreamWithCrc32", QE_RX_NO_CONS)

// --- base ----------------------------------------------------------------------

QeStreamWithCrc::QeStreamWithCrc(QeStreamBuf* pStream) : m_pStream(pStream) {}

QeStreamWithCrc::~QeStreamWithCrc() = default;

QeSmartPtr<QeStreamWithCrc> QeStreamWithCrc::createNew(QeStreamBuf* pStream)
{
  return QeRxObjectImpl<QeStreamWithCrc>::createObject(pStream);
}

// This and the other forwarding calls use the wrapped stream without a test, so the wrapper must
// be built over a non-null one.
QeString QeStreamWithCrc::streamName()
{
  return m_pStream->streamName();
}

bool QeStreamWithCrc::atEnd()
{
  return m_pStream->atEnd();
}

uint64_t QeStreamWithCrc::tell()
{
  return m_pStream->tell();
}

uint64_t QeStreamWithCrc::length()
{
  return m_pStream->length();
}

void QeStreamWithCrc::truncate()
{
  m_pStream->truncate();
}

void QeStreamWithCrc::rewind()
{
  // Goes through the virtual seek, so a subclass that changes seek changes rewind with it. The
  // checksum register is not reset.
  seek(0, kQeSeekFromStart);
}

uint64_t QeStreamWithCrc::seek(int64_t offset, int origin)
{
  return m_pStream->seek(offset, origin);
}

uint8_t QeStreamWithCrc::readByte()
{
  uint8_t value = 0;
  // Dispatches virtually: a subclass that supplies just readBytes gets working single-byte reads,
  // while on a bare wrapper this ends in the error below.
  readBytes(&value, 1);
  return value;
}

void QeStreamWithCrc::readBytes(void*, uint64_t)
{
  throw QeError(eQeNotApplicable);
}

void QeStreamWithCrc::writeByte(uint8_t value)
{
  writeBytes(&value, 1);
}

void QeStreamWithCrc::writeBytes(const void*, uint64_t)
{
  throw QeError(eQeNotApplicable);
}

// --- CRC-16 --------------------------------------------------------------------

uint8_t QeStreamWithCrc16::readByte()
{
  // The register moves after the read has succeeded, so a read that throws leaves it unchanged.
  const uint8_t value = m_pStream->readByte();
  crc = qeDwgCrc16Byte(crc, value);
  return value;
}

void QeStreamWithCrc16::readBytes(void* buffer, uint64_t count)
{
  m_pStream->readBytes(buffer, count);
  crc = qeDwgCrc16(crc, static_cast<const uint8_t*>(buffer), size_t(count));
}

const uint8_t* QeStreamWithCrc16::readInPlace(uint64_t count)
{
  const uint8_t* bytes = m_pStream->readInPlace(count);
  // Null means no bytes were handed out. Leaving the register alone then lets the caller fall back
  // to readBytes without counting anything twice.
  if (bytes)
    crc = qeDwgCrc16(crc, bytes, size_t(count));
  return bytes;
}

void QeStreamWithCrc16::writeByte(uint8_t value)
{
  // Writing folds before forwarding, so after a write that throws the register already includes
  // the byte.
  crc = qeDwgCrc16Byte(crc, value);
  m_pStream->writeByte(value);
}

void QeStreamWithCrc16::writeBytes(const void* buffer, uint64_t count)
{
  crc = qeDwgCrc16(crc, static_cast<const uint8_t*>(buffer), size_t(count));
  m_pStream->writeBytes(buffer, count);
}

// --- CRC-32 --------------------------------------------------------------------

uint8_t QeStreamWithCrc32::readByte()
{
  const uint8_t value = m_pStream->readByte();
  // A block of one byte: the register carries over between calls, so single bytes and blocks can
  // be mixed freely.
  crc = qeDwgCrc32Update(crc, &value, 1);
  return value;
}

void QeStreamWithCrc32::readBytes(void* buffer, uint64_t count)
{
  m_pStream->readBytes(buffer, count);
  crc = qeDwgCrc32Update(crc, static_cast<const uint8_t*>(buffer), size_t(count));
}

void QeStreamWithCrc32::writeByte(uint8_t value)
{
  crc = qeDwgCrc32Update(crc, &value, 1);
  m_pStream->writeByte(value);
}

void QeStreamWithCrc32::writeBytes(const void* buffer, uint64_t count)
{
  crc = qeDwgCrc32Update(crc, static_cast<const uint8_t*>(buffer), size_t(count));
  m_pStream->writeBytes(buffer, count);
}

// --- creation ------------------------------------------------------------------

QeStreamWithCrc16Ptr newQeStreamWithCrc16(QeStreamBuf* pStream)
{
  return QeRxObjectImpl<QeStreamWithCrc16>::createObject(pStream);
}

QeStreamWithCrc32Ptr createCrc32Stream(QeStreamBuf* pStream)
{
  return QeRxObjectImpl<QeStreamWithCrc32>::createObject(pStream);
}

// Removes one layer: a wrapper around another wrapper yields the inner one. Bytes moved through
// the result bypass the removed wrapper's register.
QeStreamBufPtr unwrapCrcStream(QeStreamBuf* pStream)
{
  if (!pStream)
    return QeStreamBufPtr();
  if (auto* pWrapper = dynamic_cast<QeStreamWithCrc*>(pStream))
    return QeStreamBufPtr(pWrapper->underlyingStream());
  return QeStreamBufPtr(pStream);
}
