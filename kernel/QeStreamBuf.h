#pragma once

// Byte streams with 64-bit positions. Seek origins: 0 start, 1 current,
// 2 end. Reading past the end raises eQeEndOfFile.

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

#include <cstdint>

enum QeSeekOrigin
{
  kQeSeekFromStart = 0,
  kQeSeekFromCurrent = 1,
  kQeSeekFromEnd = 2,
};

class QeStreamBuf : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeStreamBuf);

public:
  // Defaults: the derived stream replaces what it offers; the rest raises
  // eQeNotApplicable.
  virtual QeString streamName();
  virtual bool atEnd();
  virtual uint64_t tell();
  virtual uint64_t length();
  virtual void truncate();
  virtual void rewind();
  virtual uint64_t seek(int64_t offset, int origin);
  virtual uint8_t readByte();
  virtual void readBytes(void* buffer, uint64_t count);
  virtual void writeByte(uint8_t value);
  virtual void writeBytes(const void* buffer, uint64_t count);
  // Copies the bytes start..end to the destination; start = end = 0 means
  // from the current position to the end.
  virtual void copyRangeTo(QeStreamBuf* destination, uint64_t start = 0, uint64_t end = 0);
  virtual int shareMode();
  // The next `count` bytes where the stream keeps them (a mapped file), the
  // position moved past them; null, the position where it was, for a stream
  // that keeps none in place or has fewer left. Valid while the stream is.
  virtual const uint8_t* readInPlace(uint64_t count);

  // Bytes left between the position and the length (what any count read
  // from the stream must fit into).
  uint64_t bytesLeft();
};
using QeStreamBufPtr = QeSmartPtr<QeStreamBuf>;

// A growing stream kept in a chain of fixed-size pages.
class QeMemoryStream : public QeStreamBuf
{
  QE_RX_DECLARE_MEMBERS(QeMemoryStream);

public:
  virtual uint32_t pageDataSize() const = 0;
  // Takes effect only while the stream has no pages.
  virtual void setPageDataSize(uint32_t size) = 0;
  virtual void reserve(uint64_t size) = 0;

  static QeSmartPtr<QeMemoryStream> createNew(uint32_t pageDataSize = 1024);
};
using QeMemoryStreamPtr = QeSmartPtr<QeMemoryStream>;

// A stream over memory the caller owns.
class QeFlatMemStream : public QeStreamBuf
{
  QE_RX_DECLARE_MEMBERS(QeFlatMemStream);

public:
  // Always raises eQeNotOpenForWrite.
  virtual void reopenForWrite();

  static QeSmartPtr<QeFlatMemStream> createNew(void* data, uint64_t size, uint64_t start = 0);
};
using QeFlatMemStreamPtr = QeSmartPtr<QeFlatMemStream>;
