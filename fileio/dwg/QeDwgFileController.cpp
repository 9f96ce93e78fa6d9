/*
 * Reads and writes length-prefixed strings on the controller's stream, and reads raw little-endian
 * integers, modular numbers, section blocks and the preview images from it. The reads move one
 * shared stream position, so callers must make them in file order or seek first. A missing stream
 * raises an error through requireStream instead of being dereferenced. Counts taken from the file
 * are compared with the bytes available before memory is sized by them. setStream keeps the CRC
 * pointer in step with the stream, and the CRC check and the wrapping rely on it.
 */
#include "fileio/dwg/QeDwgFileController.h"

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppProgressMeter.h"
#include "database/core/QeDbMessages.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>

QE_RX_DEFINE_MEMBERS(QeDwgFileController, QeDbFilerController, u"QeDwgFileController", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgInController, QeDwgFileController, u"QeDwgInController", QE_RX_NO_CONS)

void qeDwgControllerInitClasses()
{
  QeDwgFileController::rxInit();
  QeDwgInController::rxInit();
}

void qeDwgControllerUninitClasses()
{
  // Derived class first, the reverse of the initialization order.
  QeDwgInController::rxUninit();
  QeDwgFileController::rxUninit();
}

namespace
{

// Reads n bytes after checking they are there (the stream would raise eQeEndOfFile on
// a short read, but only after allocating).
std::vector<char> readCounted(QeStreamBuf* stream, uint64_t n)
{
  if (n > stream->bytesLeft())
    throw QeError_DwgObjectImproperlyRead();
  // The extra zero byte keeps the data terminated even when the file's bytes hold no NUL.
  std::vector<char> bytes(size_t(n) + 1, 0);
  if (n)
    stream->readBytes(bytes.data(), n);
  return bytes;
}
} // namespace

// ---------------------------------------------------------------------------
// QeDwgFileController

QeString QeDwgFileController::rdString16()
{
  QeStreamBuf* s = requireStream(stream());
  uint8_t b[2];
  s->readBytes(b, 2);
  const int16_t n = int16_t(b[0] | (b[1] << 8));
  if (n < 0)
    throw QeError_DwgObjectImproperlyRead();
  if (n == 0)
    return QeString();
  // n counts the terminator, so the text has at most n - 1 bytes and an earlier NUL cuts it short:
  // n = 4 with bytes 'A', 'B', 0, 0 gives two characters, and n = 1 gives an empty string.
  const std::vector<char> bytes = readCounted(s, uint64_t(n));
  // The last byte is the terminator.
  const int count = int(strnlen(bytes.data(), size_t(n - 1)));
  if (count == 0)
    return QeString();
  return QeString(bytes.data(), count, m_codePage);
}

QeString QeDwgFileController::rdString32()
{
  QeStreamBuf* s = requireStream(stream());
  uint8_t b[4];
  s->readBytes(b, 4);
  const int32_t n = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  if (n < 0)
    throw QeError_DwgObjectImproperlyRead();
  if (n == 0)
    return QeString();
  const std::vector<char> bytes = readCounted(s, uint64_t(n));
  return QeString(bytes.data(), n, kQeThreadAnsiCodePage);
}

void QeDwgFileController::wrString16(const QeString& text)
{
  QeStreamBuf* s = requireStream(stream());
  const QeAnsiString ansi(text, m_codePage);
  // The count includes the NUL that c_str() supplies, so an empty text is written as 01 00 00,
  // which rdString16 reads back as empty.
  const uint16_t n = uint16_t(ansi.length() + 1);
  const uint8_t b[2] = {uint8_t(n), uint8_t(n >> 8)};
  s->writeBytes(b, 2);
  s->writeBytes(ansi.c_str(), uint64_t(n));
}

void QeDwgFileController::wrString32(const QeString& text)
{
  QeStreamBuf* s = requireStream(stream());
  const QeAnsiString ansi(text, kQeThreadAnsiCodePage);
  // Unlike wrString16, the count leaves out the terminator and none is written; an empty text is
  // four zero bytes.
  const uint32_t n = uint32_t(ansi.length());
  const uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  s->writeBytes(b, 4);
  if (n)
    s->writeBytes(ansi.c_str(), n);
}

// ---------------------------------------------------------------------------
// QeDwgInController

void QeDwgInController::setStream(QeStreamBuf* stream)
{
  QeDwgFileController::setStream(stream);
  // Null for a plain stream, which turns seedCrc and checkCrcClosed into no-ops and makes
  // sectionCrc return 0.
  m_crcStream = dynamic_cast<QeStreamWithCrc16*>(stream);
}

void QeDwgInController::wrapStreamWithCrc16()
{
  // A stream that already has a register is not wrapped again. The wrapper goes in through
  // setStream so that m_crcStream points to it.
  if (stream() && !m_crcStream)
  {
    QeStreamWithCrc16Ptr wrapped = newQeStreamWithCrc16(stream());
    setStream(wrapped.get());
  }
}

void QeDwgInController::beginMeterTask(int message, uint64_t limit, const char16_t* argument)
{
  // A task still running is stopped first, so each meterStart is matched by one meterStop.
  endMeterTask();
  QeDbDatabase* db = database();
  const QeString text = argument ? qedbFormatMessage(db, message, argument) : qedbFormatMessage(db, message);
  meterStart(db, text);
  m_meterTask = true;
  m_meterLimit = limit;
  m_meterSteps = 0;
  if (QeDbHostAppProgressMeter* meter = progressMeter())
    meter->setStepCount(int32_t(std::min<uint64_t>(limit, uint64_t(INT32_MAX))));
}

void QeDwgInController::stepMeterTask(uint64_t steps)
{
  // Steps past the limit are dropped: with limit 10 and 8 done, a call for 5 advances 2. The count
  // therefore never exceeds the limit and the unsigned subtraction cannot wrap.
  steps = std::min(steps, m_meterLimit - m_meterSteps);
  m_meterSteps += steps;
  if (QeDbHostAppProgressMeter* meter = progressMeter())
    for (uint64_t i = 0; i < steps; ++i)
      meter->stepDone();
}

void QeDwgInController::endMeterTask()
{
  if (!m_meterTask)
    return;
  m_meterTask = false;
  meterStop();
}

void QeDwgInController::checkCrcClosed() const
{
  // Folding a CRC's own low byte and then its high byte, as qeDwgCrc16Byte does, brings it to 0:
  // 0x1234 becomes 0x12 after 0x34, then 0 after 0x12. So call this after the stored CRC has also
  // been read.
  if (m_crcStream && m_crcStream->crc != 0)
    throw QeError(eQeDwgCrcMismatch);
}

uint64_t QeDwgInController::readSectionBytes(int64_t n)
{
  QeStreamBuf* s = requireStream(stream());
  if (n < 0 || uint64_t(n) > s->bytesLeft())
    throw QeError(eQeDwgInvalidInput);
  // Each call replaces the previous section, and growing the vector can invalidate pointers into
  // it.
  m_sectionBuffer.resize(size_t(n));
  if (n)
    s->readBytes(m_sectionBuffer.data(), uint64_t(n));
  return uint64_t(n);
}

QeStreamBuf* QeDwgFileController::requireStream(QeStreamBuf* stream)
{
  if (!stream)
    throw QeError(eQeDwgInvalidInput);
  return stream;
}

uint8_t QeDwgInController::readRawByte() { return requireStream(stream())->readByte(); }

uint16_t QeDwgInController::readRawUInt16()
{
  uint8_t b[2];
  requireStream(stream())->readBytes(b, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t QeDwgInController::readRawUInt32()
{
  uint8_t b[4];
  requireStream(stream())->readBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void QeDwgInController::readRawBytes(void* buffer, uint64_t count)
{
  if (count)
    requireStream(stream())->readBytes(buffer, count);
}

// Seven bits per byte, lowest group first, with the top bit set while more follow; returns the
// bytes used. AC 02 gives 0x2C + (2 << 7) = 300 and returns 2.
int QeDwgInController::readModularChar(uint64_t& value)
{
  QeStreamBuf* s = requireStream(stream());
  value = 0;
  for (int i = 0; i < 10; ++i)
  {
    const uint8_t b = s->readByte();
    value |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80))
      return i + 1;
  }
  throw QeError(eQeDwgNeedsRecovery);
}

int QeDwgInController::readModularCharSigned(int32_t& value)
{
  QeStreamBuf* s = requireStream(stream());
  uint64_t magnitude = 0;
  for (int i = 0; i < 6; ++i)
  {
    const uint8_t b = s->readByte();
    if (b & 0x80)
    {
      magnitude |= uint64_t(b & 0x7F) << (7 * i);
      continue;
    }
    // The last byte gives six bits of magnitude and its 0x40 bit the sign: 81 41 is 1 + (1 << 7) =
    // 129, negated to -129.
    magnitude |= uint64_t(b & 0x3F) << (7 * i);
    // The 64-bit magnitude keeps bits beyond 32 visible to this test, and the bound makes the cast
    // and the negation fit. value is set only on success.
    if (magnitude > 0x7FFFFFFF)
      throw QeError(eQeDwgNeedsRecovery);
    value = (b & 0x40) ? -int32_t(magnitude) : int32_t(magnitude);
    return i + 1;
  }
  throw QeError(eQeDwgNeedsRecovery);
}

void QeDwgInController::loadThumbnail(QeDbThumbnailBuffer* buffer)
{
  QeStreamBuf* s = requireStream(stream());
  // Errors from here to the address read reach the caller; only those inside readThumbnailAt are
  // swallowed.
  s->seek(13, 0);
  m_previewAddress = int32_t(readRawUInt32());
  readThumbnailAt(buffer);
}

void QeDwgInController::readThumbnailAt(QeDbThumbnailBuffer* buffer)
{
  if (!buffer)
    return;
  try
  {
    readPreview(buffer);
  }
  catch (const QeError&)
  {
    // readPreview may have filled some images before it failed, so they are discarded.
    buffer->clear();
  }
}

void QeDwgInController::readPreview(QeDbThumbnailBuffer* buffer, const uint8_t* startSentinel,
                                    const uint8_t* endSentinel)
{
  if (!buffer)
    return;
  buffer->clear();
  QeStreamBuf* s = requireStream(stream());
  // The address is a 32-bit unsigned offset: one with its top bit set lies
  // beyond any file read here.
  const uint64_t address = uint32_t(m_previewAddress);
  if (address == 0)
    return;
  const uint64_t length = s->length();
  // Marker, size field and count byte must fit: address 100 needs a file of at least 121 bytes.
  if (address + 16 + 4 + 1 > length)
    throw QeError(eQeDwgInvalidInput);
  s->seek(int64_t(address), 0);
  uint8_t marker[16];
  readRawBytes(marker, sizeof(marker));
  if (startSentinel && std::memcmp(marker, startSentinel, sizeof(marker)) != 0)
    throw QeError(eQeDwgInvalidInput);
  const uint32_t overall = readRawUInt32();
  if (endSentinel)
  {
    // The size counts from just after its own field: address 100 and size 50 put the end sentinel
    // at 170.
    const uint64_t endAt = address + 16 + 4 + overall;
    if (endAt + 16 > length)
      throw QeError(eQeDwgInvalidInput);
    const uint64_t kept = s->tell();
    s->seek(int64_t(endAt), 0);
    readRawBytes(marker, sizeof(marker));
    if (std::memcmp(marker, endSentinel, sizeof(marker)) != 0)
      throw QeError(eQeDwgInvalidInput);
    // Returns to the count byte, which follows the size field.
    s->seek(int64_t(kept), 0);
  }
  const uint8_t count = readRawByte();
  if (count == 0)
    return;
  if (count > 3)
    throw QeError(eQeDwgInvalidInput);
  struct Entry
  {
    std::vector<uint8_t>* target;
    uint32_t start;
    uint32_t size;
  };
  Entry entries[4] = {};
  int used = 0;
  for (int i = 0; i < count; ++i)
  {
    const uint8_t code = readRawByte();
    std::vector<uint8_t>* target = nullptr;
    switch (code)
    {
      case 1:
        target = &buffer->header;
        break;
      case 2:
        target = &buffer->bmp;
        break;
      case 3:
        target = &buffer->wmf;
        break;
      case 6:
        target = &buffer->png;
        break;
      default:
        throw QeError(eQeDwgInvalidInput);
    }
    bool seen = false;
    for (int j = 0; j < used; ++j)
      seen = seen || entries[j].target == target;
    // The first entry of a kind wins. A repeat still has its two numbers read, to keep the
    // position aligned with the next entry.
    if (seen)
    {
      readRawUInt32();
      readRawUInt32();
      continue;
    }
    const uint32_t start = readRawUInt32();
    const uint32_t size = readRawUInt32();
    // Added in 64 bits, so a large start and size cannot wrap past the check.
    if (uint64_t(start) + size > length)
      throw QeError(eQeDwgInvalidInput);
    entries[used++] = Entry{target, start, size};
  }
  // Images are loaded only after the whole table is read, because seeking to one would lose the
  // place in the table.
  for (int j = 0; j < used; ++j)
  {
    if (entries[j].size == 0)
      continue;
    entries[j].target->resize(entries[j].size);
    s->seek(int64_t(entries[j].start), 0);
    s->readBytes(entries[j].target->data(), entries[j].size);
  }
}

void readCountedValue(QeDbDwgFiler* filer, uint8_t& code, uint64_t& value)
{
  const uint8_t n = filer->rdUInt8();
  code = filer->rdUInt8();
  // More than eight bytes would not fit the 64-bit value. With n = 2, bytes 01 2C give 300; n = 0
  // gives 0.
  if (n > 8)
    throw QeError(eQeDwgNeedsRecovery);
  value = 0;
  for (uint8_t i = 0; i < n; ++i)
    value = (value << 8) | filer->rdUInt8();
}
