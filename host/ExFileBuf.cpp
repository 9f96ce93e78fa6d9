/*
 * Reads and writes files through byte streams built on one handle wrapper. The base class works
 * directly on the handle and turns failures into thrown file errors. The reader maps existing
 * files and serves them from memory, falling back to the base methods whenever no map is present.
 * The writer gathers small writes in a buffer that must reach the handle before anything else uses
 * the handle's position. Base methods reach their helpers through the overridden versions, so
 * opening a new file first closes the old one in the derived class's own way.
 */
#include "host/ExFileBuf.h"

#include <cstring>
#include <memory>
#include <new>

#include "kernel/QeError.h"

namespace
{

// Error 50 of a failed handle write: the base error type with the file name.
[[noreturn]] void raiseWriteError(const QeString& fileName)
{
  QeErrorContext* pContext = new QeRxObjectImpl<QeFileExceptionContext>(50, fileName);
  QeError error(pContext);
  // The creation reference is dropped before the throw, since nothing after it would run; from
  // here the error keeps the context alive.
  pContext->release();
  throw error;
}

} // namespace

// ---------------------------------------------------------------------------
// QeBaseFileBuf

QeBaseFileBuf::~QeBaseFileBuf()
{
  // Derived parts are already destroyed here, so only the handle can be closed; a derived class
  // must flush or unmap in its own destructor.
  closeHandle();
}

void QeBaseFileBuf::raiseFileError(QeResult code) const
{
  throw QeError_FileException(code, m_fileName);
}

void QeBaseFileBuf::open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition)
{
  // The overridden close runs, so a reused writer flushes its pending bytes to the old file and a
  // reused reader drops its map before the handle is replaced.
  close();
  if (fileName.isEmpty() || fileName[0] == 0)
    throw QeError(eQeNoFileName);
  // Sharing has no meaning for POSIX opens; the code is kept for shareMode.
  const std::string path = m_nativePath.empty() ? fileName.toUtf8() : m_nativePath;
  // The native path serves one open only. It is cleared before the attempt, so a failed open does
  // not pass it on to the next file.
  m_nativePath.clear();
  if (!m_file.open(path, access, creationDisposition))
    throw QeError_FileException(eQeCantOpenFile, fileName);
  // The name is stored only after success; after a failed open the object is closed and nameless.
  m_fileName = fileName;
  m_shareCode = shareCode;
}

void QeBaseFileBuf::closeHandle()
{
  if (m_file.isOpen())
  {
    if (m_written)
      m_file.flush();
    m_file.close();
  }
  m_fileName = QeString();
  m_shareCode = 0;
  m_written = false;
  m_writeFailed = false;
}

void QeBaseFileBuf::close()
{
  closeHandle();
}

uint64_t QeBaseFileBuf::seek(int64_t offset, int origin)
{
  // Any unknown origin counts as an offset from the start.
  if (origin != kQeSeekFromCurrent && origin != kQeSeekFromEnd)
    origin = kQeSeekFromStart;
  int64_t position = m_file.seek(offset, origin);
  if (position < 0)
    raiseFileError(55);
  return static_cast<uint64_t>(position);
}

uint64_t QeBaseFileBuf::tell()
{
  int64_t position = m_file.tell();
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

uint64_t QeBaseFileBuf::length()
{
  int64_t size = m_file.size();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool QeBaseFileBuf::atEnd()
{
  // Both calls are the overridden ones, so a writer's pending bytes count in the position and the
  // length alike.
  return tell() >= length();
}

uint8_t QeBaseFileBuf::readByte()
{
  uint8_t value = 0;
  int64_t got = m_file.read(&value, 1);
  if (got < 0)
    raiseFileError(55);
  if (got != 1)
    raiseFileError(eQeEndOfFile);
  return value;
}

void QeBaseFileBuf::readBytes(void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  int64_t got = m_file.read(buffer, static_cast<size_t>(count));
  if (got < 0)
    raiseFileError(55);
  // A short read is an error, not a partial result, though the buffer may already hold some of the
  // bytes.
  if (static_cast<uint64_t>(got) != count)
    raiseFileError(eQeEndOfFile);
}

void QeBaseFileBuf::writeByte(uint8_t value)
{
  writeBytes(&value, 1);
}

void QeBaseFileBuf::writeBytes(const void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  // A closed file gives -1 and so takes the same error path as a failed or short write.
  int64_t put = m_file.isOpen() ? m_file.write(buffer, static_cast<size_t>(count)) : -1;
  if (put < 0 || static_cast<uint64_t>(put) != count)
  {
    // Set before the throw so that the writer's close does not try to flush to this handle again.
    m_writeFailed = true;
    raiseWriteError(m_fileName);
  }
  m_written = true;
}

void QeBaseFileBuf::truncate()
{
  if (!m_file.truncateHere())
    raiseFileError(55);
}

void QeBaseFileBuf::copyRangeTo(QeStreamBuf* destination, uint64_t start, uint64_t end)
{
  if (!destination)
    raiseFileError(20);
  // The pair 0, 0 stands for "from the current position to the end": at position 100 of a 300-byte
  // file, 200 bytes are copied.
  if (start == 0 && end == 0)
  {
    start = tell();
    end = length();
  }
  if (start >= end)
    return;
  const uint64_t remembered = tell();
  if (remembered != start && seek(static_cast<int64_t>(start), kQeSeekFromStart) != start)
    raiseFileError(eQeEndOfFile);
  // The block is sized by the caller: never beyond what the file holds.
  if (end > length())
  {
    seek(static_cast<int64_t>(remembered), kQeSeekFromStart);
    raiseFileError(eQeEndOfFile);
  }
  // The block is owned, so it is freed when the read or the destination's write throws.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[end - start]());
  if (!block)
  {
    seek(static_cast<int64_t>(remembered), kQeSeekFromStart);
    raiseFileError(eQeOutOfMemory);
  }
  readBytes(block.get(), end - start);
  destination->writeBytes(block.get(), end - start);
}

// ---------------------------------------------------------------------------
// QeRdFileBuf

QeRdFileBuf::~QeRdFileBuf()
{
  m_view.unmap();
  m_position = 0;
  m_releasedTo = 0;
}

QeStreamBufPtr QeRdFileBuf::createObject()
{
  return QeRxObjectImpl<QeRdFileBuf, QeStreamBuf>::createObject();
}

void QeRdFileBuf::open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition)
{
  // Refused before the base open runs, so a file already open in this object stays open.
  if (access & kExFileWrite)
    throw QeError_FileException(eQeCantOpenFile, fileName);
  QeBaseFileBuf::open(fileName, shareCode, access, creationDisposition);
  if (creationDisposition == kExOpenExisting || creationDisposition == kExOpenAlways)
  {
    // A file that cannot be mapped (empty, not regular) is read by handle.
    m_view.map(m_file.descriptor());
    m_position = 0;
    m_releasedTo = 0;
  }
}

void QeRdFileBuf::close()
{
  // Pointers handed out by readInPlace end with the map and must not be used after this.
  m_view.unmap();
  m_position = 0;
  m_releasedTo = 0;
  QeBaseFileBuf::close();
}

bool QeRdFileBuf::atEnd()
{
  // Equality is enough, because seeks and reads keep m_position from passing the size of the map.
  return isMapped() ? m_position == m_view.size() : QeBaseFileBuf::atEnd();
}

uint64_t QeRdFileBuf::tell()
{
  return isMapped() ? m_position : QeBaseFileBuf::tell();
}

uint64_t QeRdFileBuf::length()
{
  return isMapped() ? m_view.size() : QeBaseFileBuf::length();
}

uint64_t QeRdFileBuf::seek(int64_t offset, int origin)
{
  if (!isMapped())
    return QeBaseFileBuf::seek(offset, origin);
  const uint64_t size = m_view.size();
  switch (origin)
  {
  case kQeSeekFromStart:
    if (offset < 0 || static_cast<uint64_t>(offset) > size)
      raiseFileError(55);
    m_position = static_cast<uint64_t>(offset);
    break;
  case kQeSeekFromCurrent:
  {
    // A negative offset works through unsigned wrap-around: position 10 with offset -3 gives 7,
    // while offset -11 gives a huge value that the check refuses.
    const uint64_t target = m_position + static_cast<uint64_t>(offset);
    // Compared unsigned: a target before the start wraps and fails too.
    if (target > size)
      raiseFileError(55);
    m_position = target;
    break;
  }
  case kQeSeekFromEnd:
    // Adding one before negating keeps the lowest int64 value from overflowing. With size 10,
    // offset -3 becomes 2 + 1 = 3 and leads to position 7; offset 0 wraps round to 0 and leads to
    // position 10.
    if (offset > 0 || static_cast<uint64_t>(-(offset + 1)) + 1 > size)
      raiseFileError(55);
    m_position = size - static_cast<uint64_t>(-(offset + 1)) - 1;
    break;
  default: break;
  }
  return m_position;
}

uint8_t QeRdFileBuf::readByte()
{
  if (!isMapped())
    return QeBaseFileBuf::readByte();
  if (m_position >= m_view.size())
    raiseFileError(eQeEndOfFile);
  return m_view.data()[m_position++];
}

void QeRdFileBuf::readBytes(void* buffer, uint64_t count)
{
  if (!isMapped())
  {
    QeBaseFileBuf::readBytes(buffer, count);
    return;
  }
  // Subtracting from the size avoids the overflow that m_position + count could have. At 90 of 100
  // bytes a count of 10 passes and 11 raises, with nothing copied and the position unchanged.
  if (count > m_view.size() - m_position)
    raiseFileError(eQeEndOfFile);
  if (count)
    std::memcpy(buffer, m_view.data() + m_position, static_cast<size_t>(count));
  m_position += count;
  releaseBehind();
}

const uint8_t* QeRdFileBuf::readInPlace(uint64_t count)
{
  // Null leaves the position where it was, so the caller can still fetch the same bytes with
  // readBytes.
  if (!isMapped() || count > m_view.size() - m_position)
    return nullptr;
  const uint8_t* bytes = m_view.data() + m_position;
  m_position += count;
  // Released pages of the read-only map are read again from the file when
  // touched: what the caller holds stays good.
  releaseBehind();
  return bytes;
}

void QeRdFileBuf::releaseBehind()
{
  // A stretch of a megabyte: a reader stepping back to a recent group finds
  // it resident, and a drawing of ten megabytes does not stay whole.
  constexpr uint64_t kKeep = 1u << 20;
  // Waiting for two stretches makes each release cover at least one. From 0, a position of 2.5 MiB
  // releases the first 1.5 MiB, and the next release comes at 3.5 MiB. readByte does not come
  // here; the next block read catches up.
  if (m_position >= m_releasedTo + 2 * kKeep)
  {
    m_view.release(m_releasedTo, m_position - kKeep);
    m_releasedTo = m_position - kKeep;
  }
}

void QeRdFileBuf::writeByte(uint8_t value)
{
  if (isMapped())
    raiseFileError(50);
  QeBaseFileBuf::writeByte(value);
}

void QeRdFileBuf::writeBytes(const void* buffer, uint64_t count)
{
  if (isMapped())
    raiseFileError(50);
  QeBaseFileBuf::writeBytes(buffer, count);
}

void QeRdFileBuf::truncate()
{
  if (isMapped())
    raiseFileError(50);
  QeBaseFileBuf::truncate();
}

void QeRdFileBuf::copyRangeTo(QeStreamBuf* destination, uint64_t start, uint64_t end)
{
  if (!isMapped())
  {
    QeBaseFileBuf::copyRangeTo(destination, start, end);
    return;
  }
  if (!destination)
    raiseFileError(20);
  if (start == 0 && end == 0)
  {
    start = m_position;
    end = m_view.size();
  }
  if (start >= end)
    return;
  if (end > m_view.size())
    raiseFileError(eQeEndOfFile);
  // The bytes go straight from the map, without a block in between, and m_position does not move.
  destination->writeBytes(m_view.data() + start, end - start);
}

// ---------------------------------------------------------------------------
// QeWrFileBuf

QeWrFileBuf::~QeWrFileBuf()
{
  // The base destructor knows nothing of pending bytes, so they are written here. A caller who
  // needs to learn of a failed last write must call close itself.
  try
  {
    close();
  }
  catch (...)
  {
    // A destructor reports nothing; the handle is closed all the same.
  }
}

QeStreamBufPtr QeWrFileBuf::createObject()
{
  return QeRxObjectImpl<QeWrFileBuf, QeStreamBuf>::createObject();
}

void QeWrFileBuf::open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition)
{
  // Only pure read access is refused; combined access is allowed, which is why the read methods
  // below flush first.
  if (access == kExFileRead)
    throw QeError_FileException(eQeCantOpenFile, fileName);
  QeBaseFileBuf::open(fileName, shareCode, access, creationDisposition);
  m_pending = 0;
}

void QeWrFileBuf::flushBuffer()
{
  if (m_pending <= 0)
    return;
  const int count = m_pending;
  // Emptied before the write, so bytes whose write throws are not sent a second time by a later
  // flush.
  m_pending = 0;
  QeBaseFileBuf::writeBytes(m_buffer, static_cast<uint64_t>(count));
}

void QeWrFileBuf::close()
{
  // After a failed write the pending bytes are dropped and the handle is closed without another
  // attempt.
  if (!m_writeFailed && m_file.isOpen())
  {
    try
    {
      flushBuffer();
    }
    catch (...)
    {
      m_pending = 0;
      QeBaseFileBuf::close();
      // The handle is closed by now, and the caller still learns that the last bytes were not
      // written.
      throw;
    }
  }
  m_pending = 0;
  QeBaseFileBuf::close();
}

uint64_t QeWrFileBuf::tell()
{
  // The logical position runs ahead of the handle: handle at 1000 with 24 bytes pending gives
  // 1024.
  return QeBaseFileBuf::tell() + static_cast<uint64_t>(m_pending);
}

uint64_t QeWrFileBuf::length()
{
  const uint64_t size = QeBaseFileBuf::length();
  const uint64_t position = tell();
  // Pending bytes lengthen the file only when they pass its end. With size 1000, 24 bytes pending
  // at 1000 give 1024, but pending at 100 they leave it 1000.
  return size > position ? size : position;
}

uint64_t QeWrFileBuf::seek(int64_t offset, int origin)
{
  // Pending bytes belong at the old handle position; moving first would write them in the wrong
  // place.
  flushBuffer();
  return QeBaseFileBuf::seek(offset, origin);
}

uint8_t QeWrFileBuf::readByte()
{
  flushBuffer();
  return QeBaseFileBuf::readByte();
}

void QeWrFileBuf::readBytes(void* buffer, uint64_t count)
{
  flushBuffer();
  QeBaseFileBuf::readBytes(buffer, count);
}

void QeWrFileBuf::writeByte(uint8_t value)
{
  // A full buffer is flushed only when the next byte arrives, so m_pending may rest at
  // kBufferSize.
  if (m_pending == kBufferSize)
    flushBuffer();
  m_buffer[m_pending++] = value;
}

void QeWrFileBuf::writeBytes(const void* buffer, uint64_t count)
{
  if (count > static_cast<uint64_t>(kBufferSize))
  {
    // A block larger than the buffer goes directly to the handle, after the earlier bytes so that
    // the order holds.
    flushBuffer();
    QeBaseFileBuf::writeBytes(buffer, count);
    return;
  }
  // Once flushed the buffer is empty, and count is at most kBufferSize here, so the copy fits.
  if (m_pending + count > static_cast<uint64_t>(kBufferSize))
    flushBuffer();
  if (count)
    std::memcpy(m_buffer + m_pending, buffer, static_cast<size_t>(count));
  m_pending += static_cast<int>(count);
}

void QeWrFileBuf::copyRangeTo(QeStreamBuf* destination, uint64_t start, uint64_t end)
{
  // The base copy reads through the handle, so the pending bytes must be in the file first.
  flushBuffer();
  QeBaseFileBuf::copyRangeTo(destination, start, end);
}
