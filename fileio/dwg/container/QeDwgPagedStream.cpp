/*
 * Serves one section as a stream over its page table. Reads and seeks move m_current and m_offset;
 * when the page cursor meets a page without a buffer it calls loadCurrentPage, which attaches
 * either the shared zero page or what the format's loadPage answers. Writes fill pages in memory
 * and hand each full one to flushPage. An m_current equal to the page count is the end: a read
 * there raises end of file, a write starts a new page.
 */
#include "fileio/dwg/container/QeDwgPagedStream.h"
#include "fileio/dwg/container/QeDwgPagedStreamMT.h"

#include "kernel/QeError.h"

#include <algorithm>
#include <cstring>
#include <new>

QeDwgPagedStream::~QeDwgPagedStream()
{
  // Each loaded page owns its buffer, but all fillers point at m_zeroPage, which its own
  // unique_ptr frees.
  for (QeDwgPage& entry : m_pages)
    if (!entry.filler)
      delete[] entry.buffer.load();
}

std::unique_ptr<uint8_t[]> QeDwgPagedStream::newPageBuffer(uint64_t size, bool cleared)
{
  try
  {
    if (!cleared)
      return std::make_unique_for_overwrite<uint8_t[]>(size_t(size ? size : 1));
    return std::make_unique<uint8_t[]>(size_t(size ? size : 1));
  }
  catch (const std::bad_alloc&)
  {
    throw QeError(eQeOutOfMemory);
  }
}

void QeDwgPagedStream::endOfFile()
{
  throw QeError(eQeEndOfFile);
}

void QeDwgPagedStream::appendFiller(uint64_t start, uint64_t size)
{
  QeDwgPage entry;
  entry.start = start;
  entry.capacity = size;
  entry.size = size;
  entry.filler = true;
  m_pages.push_back(entry);
  // The zero page is allocated once at this size, so all fillers must be appended before the first
  // one is read.
  m_zeroPageSize = std::max(m_zeroPageSize, size);
}

uint8_t* QeDwgPagedStream::zeroPage()
{
  // Threads loading different fillers hold different page locks, so the single allocation needs a
  // lock of its own.
  std::lock_guard<std::mutex> guard(m_zeroPageLock);
  if (!m_zeroPage)
    m_zeroPage = newPageBuffer(m_zeroPageSize);
  return m_zeroPage.get();
}

void QeDwgPagedStream::attach(size_t index, std::unique_ptr<uint8_t[]> buffer, uint64_t size)
{
  QeDwgPage& entry = m_pages[index];
  entry.size = size;
  // The size is stored first: a reader that sees the buffer through an acquire load then sees the
  // matching size too.
  entry.buffer.store(buffer.release(), std::memory_order_release);
}

void QeDwgPagedStream::loadCurrentPage()
{
  if (m_current >= m_pages.size())
    return;
  if (m_pages[m_current].filler)
  {
    m_pages[m_current].buffer.store(zeroPage(), std::memory_order_release);
    return;
  }
  uint64_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = loadPage(m_current, size);
  attach(m_current, std::move(buffer), size);
}

void QeDwgPagedStream::createPageLocks()
{
  // Entries only borrow the locks m_pageLocks owns. A page added later has none, so the table must
  // be complete, and no reader may be active when the locks are replaced.
  m_pageLocks.clear();
  m_pageLocks.reserve(m_pages.size());
  for (QeDwgPage& entry : m_pages)
  {
    m_pageLocks.push_back(std::make_unique<QeMutex>());
    entry.lock = m_pageLocks.back().get();
  }
}

// --- position ---------------------------------------------------------------------

uint64_t QeDwgPagedStream::tell()
{
  if (m_current >= m_pages.size())
    return m_sectionLength;
  return m_pages[m_current].start + m_offset;
}

bool QeDwgPagedStream::atEnd()
{
  return m_current >= m_pages.size() || tell() >= m_sectionLength;
}

void QeDwgPagedStream::rewind()
{
  m_current = 0;
  m_offset = 0;
}

uint64_t QeDwgPagedStream::seek(int64_t offset, int origin)
{
  return qeDwgSeekPages(m_pages, m_sectionLength, m_current, m_offset, offset, origin, tell());
}

// --- reading ------------------------------------------------------------------------

uint8_t QeDwgPagedStream::readByte()
{
  uint8_t value = 0;
  // atEnd stops at the section length even where the last page decompressed to more bytes.
  if (atEnd() || !pageCursor().read(&value, 1))
    endOfFile();
  return value;
}

void QeDwgPagedStream::readBytes(void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  const uint64_t position = tell();
  // Subtracting from the length avoids a wrap that position + count could have with a huge count.
  if (m_current >= m_pages.size() || position >= m_sectionLength || count > m_sectionLength - position)
    endOfFile();
  if (!pageCursor().read(static_cast<uint8_t*>(buffer), count))
    endOfFile();
}

// --- write half -------------------------------------------------------------------

void QeDwgPagedStream::startPage()
{
  QeDwgPage entry;
  // A page starts where the bytes of the last one end, not its capacity: start 0x7400 with size
  // 0x100 gives 0x7500.
  if (!m_pages.empty())
    entry.start = m_pages.back().start + m_pages.back().size;
  entry.capacity = m_maxPageSize;
  entry.buffer.store(newPageBuffer(m_maxPageSize).release());
  m_pages.push_back(entry);
  m_current = m_pages.size() - 1;
  m_offset = 0;
}

void QeDwgPagedStream::writeByte(uint8_t value)
{
  writeBytes(&value, 1);
}

void QeDwgPagedStream::writeBytes(const void* buffer, uint64_t count)
{
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  while (count > 0)
  {
    if (m_current >= m_pages.size())
      startPage();
    QeDwgPage& entry = m_pages[m_current];
    // With capacity 100 and offset 90, a write of 25 puts 10 bytes here, flushes, and puts 15 in
    // the next page.
    const uint64_t take = std::min<uint64_t>(count, entry.capacity - m_offset);
    std::memcpy(entry.buffer.load() + m_offset, in, size_t(take));
    in += take;
    count -= take;
    m_offset += take;
    entry.size = std::max(entry.size, m_offset);
    m_sectionLength = std::max(m_sectionLength, entry.start + m_offset);
    if (entry.size == entry.capacity)
    {
      flushPage();
      ++m_current;
      m_offset = 0;
    }
  }
}

void QeDwgPagedStream::truncate()
{
  // A page that filled up was already flushed by writeBytes, so a section ending on a page
  // boundary sends nothing here.
  if (m_current >= m_pages.size() || m_offset == 0)
    return;
  flushPage();
  ++m_current;
  m_offset = 0;
}
