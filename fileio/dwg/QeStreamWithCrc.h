#pragma once

// Pass-through streams that keep a running CRC of the bytes read or written
// through them: a section is read through the wrapper and then its stored
// CRC; the running value is then 0 when the section is intact. Seeking does
// not touch the CRC.

#include "kernel/QeStreamBuf.h"

#include <cstdint>

class QeStreamWithCrc : public QeStreamBuf
{
  QE_RX_DECLARE_MEMBERS(QeStreamWithCrc);

public:
  ~QeStreamWithCrc() override;

  QeString streamName() override;
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override;
  void truncate() override;
  void rewind() override;
  uint64_t seek(int64_t offset, int origin) override;
  // One-byte forms of the block operations, which raise eQeNotApplicable
  // here: each checksum variant gives its own.
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;

  QeStreamBuf* underlyingStream() const { return m_pStream.get(); }

  // A bare wrapper (for tests of the base behaviour).
  static QeSmartPtr<QeStreamWithCrc> createNew(QeStreamBuf* pStream);

protected:
  explicit QeStreamWithCrc(QeStreamBuf* pStream);

  QeStreamBufPtr m_pStream;
};
using QeStreamWithCrcPtr = QeSmartPtr<QeStreamWithCrc>;

// CRC-16/ARC; the sections seed it with 0xC0C1.
class QeStreamWithCrc16 : public QeStreamWithCrc
{
  QE_RX_DECLARE_MEMBERS(QeStreamWithCrc16);

public:
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  const uint8_t* readInPlace(uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;

  // Callers store the seed here before a section and read the result after it.
  uint16_t crc = 0;

protected:
  explicit QeStreamWithCrc16(QeStreamBuf* pStream) : QeStreamWithCrc(pStream) {}
  template <class T, class I>
  friend class QeRxObjectImpl;
};
using QeStreamWithCrc16Ptr = QeSmartPtr<QeStreamWithCrc16>;

// The standard CRC-32 register (started at 0xFFFFFFFF, not complemented).
class QeStreamWithCrc32 : public QeStreamWithCrc
{
  QE_RX_DECLARE_MEMBERS(QeStreamWithCrc32);

public:
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;

  uint32_t crc = 0xFFFFFFFFu;

protected:
  explicit QeStreamWithCrc32(QeStreamBuf* pStream) : QeStreamWithCrc(pStream) {}
  template <class T, class I>
  friend class QeRxObjectImpl;
};
using QeStreamWithCrc32Ptr = QeSmartPtr<QeStreamWithCrc32>;

// A new wrapper over the stream with CRC 0.
QeStreamWithCrc16Ptr newQeStreamWithCrc16(QeStreamBuf* pStream);
// A new wrapper over the stream with the register at 0xFFFFFFFF.
QeStreamWithCrc32Ptr createCrc32Stream(QeStreamBuf* pStream);
// The stream under a CRC wrapper, or the stream itself; null gives null.
QeStreamBufPtr unwrapCrcStream(QeStreamBuf* pStream);
