/*
 * Supplies byte streams behind one interface: a base class whose defaults build on a few
 * primitives, a growing stream held in linked pages, and a stream over a fixed block of the
 * caller's memory. The base routes tell and rewind through seek and single bytes through the block
 * calls, while its own seek, length, truncate and block calls raise eQeNotApplicable until
 * replaced. The paged stream pairs its position with a pointer to the page holding it, and reads,
 * writes, seeks and truncation must move the two together. The flat stream is an offset into
 * memory that cannot grow.
 */
#include "kernel/QeStreamBuf.h"

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>
#include <vector>

QE_RX_DEFINE_MEMBERS(QeStreamBuf, QeRxObject, u"QeStreamBuf", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeMemoryStream, QeStreamBuf, u"QeMemoryStream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeFlatMemStream, QeStreamBuf, u"QeFlatMemStream", QE_RX_NO_CONS)

namespace
{
// The start-up registers the three classes through these.
const bool s_hooks = [] {
  QeSetRuntimeClassHook(u"QeStreamBuf", &QeStreamBuf::rxInit, &QeStreamBuf::rxUninit);
  QeSetRuntimeClassHook(u"QeMemoryStream", &QeMemoryStream::rxInit, &QeMemoryStream::rxUninit);
  QeSetRuntimeClassHook(u"QeFlatMemStream", &QeFlatMemStream::rxInit, &QeFlatMemStream::rxUninit);
  return true;
}();

// Being noreturn, this can be the whole body of a function that has to return a value.
[[noreturn]] void notApplicable() { throw QeError(eQeNotApplicable); }
[[noreturn]] void endOfFile() { throw QeError(eQeEndOfFile); }
} // namespace

// ---------------------------------------------------------------------------

QeString QeStreamBuf::streamName() { return QeString(); }
bool QeStreamBuf::atEnd() { return tell() >= length(); }
// A derived stream that supplies seek gets tell and rewind from it. Its seek must then not ask
// this tell for the position, or the two would call each other without end.
uint64_t QeStreamBuf::tell() { return seek(0, kQeSeekFromCurrent); }
uint64_t QeStreamBuf::length() { notApplicable(); }
void QeStreamBuf::truncate() { notApplicable(); }
void QeStreamBuf::rewind() { seek(0, kQeSeekFromStart); }
uint64_t QeStreamBuf::seek(int64_t, int) { notApplicable(); }

uint8_t QeStreamBuf::readByte()
{
  uint8_t value = 0;
  readBytes(&value, 1);
  return value;
}

void QeStreamBuf::readBytes(void*, uint64_t) { notApplicable(); }
void QeStreamBuf::writeByte(uint8_t value) { writeBytes(&value, 1); }
void QeStreamBuf::writeBytes(const void*, uint64_t) { notApplicable(); }
int QeStreamBuf::shareMode() { return 0; }
const uint8_t* QeStreamBuf::readInPlace(uint64_t) { return nullptr; }

uint64_t QeStreamBuf::bytesLeft()
{
  uint64_t pos = tell();
  uint64_t len = length();
  // A position at or past the length gives 0 rather than a wrapped unsigned difference.
  return len > pos ? len - pos : 0;
}

// Works through readBytes and leaves the source positioned after the last byte copied. The range
// 0..0 is taken as "the rest of the stream", so it cannot be used to ask for an empty copy. A
// range reaching past the end fails in the read, when earlier chunks may already have been
// written.
void QeStreamBuf::copyRangeTo(QeStreamBuf* destination, uint64_t start, uint64_t end)
{
  if (start == 0 && end == 0)
  {
    start = tell();
    end = length();
  }
  else
    seek(static_cast<int64_t>(start), kQeSeekFromStart);
  if (end <= start || !destination)
    return;
  uint64_t count = end - start;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(count, 4096)));
  while (count)
  {
    // With 10000 bytes to copy, the chunks are 4096, 4096 and 1808.
    uint64_t chunk = std::min<uint64_t>(count, buffer.size());
    readBytes(buffer.data(), chunk);
    destination->writeBytes(buffer.data(), chunk);
    count -= chunk;
  }
}

void QeFlatMemStream::reopenForWrite() { throw QeError(eQeNotOpenForWrite); }

// ---------------------------------------------------------------------------

namespace
{
// Pages form a doubly linked chain in which page k starts at k times the page size. m_current is
// the page holding m_position; it is null when the stream has no pages, or when the position sits
// on the boundary just after the last page.
class QeMemoryStreamImpl : public QeMemoryStream
{
public:
  explicit QeMemoryStreamImpl(uint32_t pageSize) : m_pageSize(pageSize ? pageSize : 1024) {}
  ~QeMemoryStreamImpl() override
  {
    Page* page = m_first;
    while (page)
    {
      // The link is part of the page's own memory, so it has to be read before the page is freed.
      Page* next = page->next;
      EngineFree(page);
      page = next;
    }
  }

  QeString streamName() override
  {
    char16_t hex[17];
    auto address = reinterpret_cast<uintptr_t>(this);
    // Fills 16 digits from the lowest nibble backwards, so an address of 0x1A2B becomes
    // 0000000000001A2B. The object's address keeps the names of live streams distinct.
    for (int i = 15; i >= 0; --i)
    {
      hex[i] = u"0123456789ABCDEF"[address & 0xF];
      address >>= 4;
    }
    hex[16] = 0;
    return QeString(u"MemoryStream0x") + hex + u".TMP";
  }
  bool atEnd() override { return m_position >= m_length; }
  uint64_t tell() override { return m_position; }
  uint64_t length() override { return m_length; }

  void truncate() override
  {
    if (!m_current)
    {
      // The position is at the end of the chain: no page lies after it.
      m_length = m_position;
      return;
    }
    // Pages after the current one are freed, while the current page stays allocated even if the
    // position is at its first byte.
    Page* page = m_current->next;
    while (page)
    {
      Page* next = page->next;
      EngineFree(page);
      --m_pageCount;
      page = next;
    }
    m_current->next = nullptr;
    m_last = m_current;
    m_length = m_position;
  }

  void rewind() override
  {
    m_position = 0;
    m_current = m_first;
  }

  uint64_t seek(int64_t offset, int origin) override
  {
    uint64_t base;
    switch (origin)
    {
    case kQeSeekFromStart: base = 0; break;
    case kQeSeekFromCurrent: base = m_position; break;
    case kQeSeekFromEnd: base = m_length; break;
    default: throw QeError(eQeInvalidInput);
    }
    if (origin == kQeSeekFromStart && offset == 0)
    {
      rewind();
      return 0;
    }
    int64_t target64 = static_cast<int64_t>(base) + offset;
    // The target is checked before any member changes, so a failed seek leaves the position as it
    // was. It also keeps the position from ever being set beyond the length.
    if (target64 < 0 || static_cast<uint64_t>(target64) > m_length)
      endOfFile();
    uint64_t target = static_cast<uint64_t>(target64);
    if (target == m_position)
      return m_position;
    uint64_t distanceToEnd = m_length - target;
    Page* start;
    bool forwards;
    if (target == m_length)
    {
      start = m_last;
      forwards = true;
    }
    else if (m_current && target >= m_current->start)
    {
      forwards = distanceToEnd >= target - m_current->start;
      start = forwards ? m_current : m_last;
    }
    else if (m_current)
    {
      // Picks the shorter walk. With 1024-byte pages and the current page starting at 5120, target
      // 1000 is nearer the front (1000 < 4120) and starts from m_first; target 4500 is not (4500 <
      // 620 fails) and steps back from the current page to the one at 4096.
      forwards = target < m_current->start - target;
      start = forwards ? m_first : m_current;
    }
    else
    {
      forwards = !(target > distanceToEnd);
      start = forwards ? m_first : m_last;
    }
    // Walking forwards stops at the first page starting at or after this value, walking backwards
    // at the first page starting at or before the target. From a starting point on the proper
    // side, both end on the page that contains the target.
    uint64_t pageStart = target - target % m_pageSize;
    Page* page = start;
    if (forwards)
      while (page && page->start < pageStart)
        page = page->next;
    else
      while (page && page->start > target)
        page = page->prev;
    m_current = page;
    m_position = target;
    return m_position;
  }

  uint8_t readByte() override
  {
    if (m_position >= m_length)
      endOfFile();
    Page* page = pageForPosition();
    uint8_t value = page->data()[m_position % m_pageSize];
    advance(1);
    return value;
  }

  void readBytes(void* buffer, uint64_t count) override
  {
    // The whole count is checked first, so a read that is too long copies nothing and leaves the
    // position alone.
    if (count > m_length - std::min(m_position, m_length))
      endOfFile();
    auto* out = static_cast<uint8_t*>(buffer);
    while (count)
    {
      Page* page = pageForPosition();
      uint64_t offset = m_position % m_pageSize;
      uint64_t chunk = std::min<uint64_t>(count, m_pageSize - offset);
      std::memcpy(out, page->data() + offset, static_cast<size_t>(chunk));
      out += chunk;
      count -= chunk;
      advance(chunk);
    }
  }

  void writeByte(uint8_t value) override
  {
    if (!m_current)
      addPageAsCurrent();
    m_current->data()[m_position % m_pageSize] = value;
    advance(1);
    // Overwriting in the middle must not shorten the stream, so the length only ever rises here.
    m_length = std::max(m_length, m_position);
  }

  void writeBytes(const void* buffer, uint64_t count) override
  {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count)
    {
      if (!m_current)
        addPageAsCurrent();
      // Each pass stops at a page border. On an empty stream with 1024-byte pages, 3000 bytes go
      // out as 1024, 1024 and 952, and each pass adds its own page.
      uint64_t offset = m_position % m_pageSize;
      uint64_t chunk = std::min<uint64_t>(count, m_pageSize - offset);
      std::memcpy(m_current->data() + offset, in, static_cast<size_t>(chunk));
      in += chunk;
      count -= chunk;
      advance(chunk);
      m_length = std::max(m_length, m_position);
    }
  }

  uint32_t pageDataSize() const override { return m_pageSize; }
  void setPageDataSize(uint32_t size) override
  {
    // The size is frozen once a page exists, because page starts and the offsets taken modulo the
    // size both depend on it.
    if (!m_first && size)
      m_pageSize = size;
  }
  void reserve(uint64_t size) override
  {
    // Adds capacity without changing length or position: reserve(2500) on an empty stream with
    // 1024-byte pages makes three pages.
    while (m_pageCount * m_pageSize < size)
      addPage();
  }

private:
  struct Page
  {
    Page* next;
    Page* prev;
    uint64_t start;
    // The bytes lie directly behind the header, in the same allocation.
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  };

  Page* addPage()
  {
    auto* page = static_cast<Page*>(EngineAlloc(sizeof(Page) + m_pageSize));
    if (!page)
      throw QeError(eQeOutOfMemory);
    page->next = nullptr;
    page->prev = m_last;
    page->start = m_last ? m_last->start + m_pageSize : 0;
    if (m_last)
      m_last->next = page;
    else
      m_first = page;
    m_last = page;
    ++m_pageCount;
    // A missing current page means that the position is where this new page begins, so the page
    // becomes current at once.
    if (!m_current)
      m_current = page;
    return page;
  }

  void addPageAsCurrent()
  {
    // With no current page the position is at the end of the chain.
    addPage();
    if (!m_current)
      m_current = m_last;
  }

  // The current page; rebuilt from the chain should it ever be missing.
  Page* pageForPosition()
  {
    if (!m_current)
    {
      uint64_t pageStart = m_position - m_position % m_pageSize;
      Page* page = m_first;
      while (page && page->start < pageStart)
        page = page->next;
      m_current = page;
      if (!m_current)
        endOfFile();
    }
    return m_current;
  }

  // The count must not reach beyond the end of the current page, since at most one link is
  // followed. Landing exactly on a border moves to the next page, or to null at the end of the
  // chain; the next write then adds the page.
  void advance(uint64_t count)
  {
    m_position += count;
    if (m_position % m_pageSize == 0)
      m_current = m_current ? m_current->next : nullptr;
  }

  uint64_t m_pageCount = 0;
  Page* m_first = nullptr;
  Page* m_current = nullptr;
  Page* m_last = nullptr;
  uint64_t m_position = 0;
  uint64_t m_length = 0;
  uint32_t m_pageSize;
};

class QeFlatMemStreamImpl : public QeFlatMemStream
{
public:
  // Positions count from data, not from start: size 100 with start 20 gives an end of 120 and a
  // first position of 20, so data must span 120 bytes. The end is capped at UINT64_MAX should the
  // sum overflow.
  QeFlatMemStreamImpl(void* data, uint64_t size, uint64_t start)
    : m_data(static_cast<uint8_t*>(data)), m_end(size > UINT64_MAX - start ? UINT64_MAX : start + size),
      m_position(start)
  {
  }

  // Equality is enough, because the constructor, seek and the transfers all keep the position at
  // or below the end.
  bool atEnd() override { return m_position == m_end; }
  uint64_t tell() override { return m_position; }
  uint64_t length() override { return m_end; }
  void rewind() override { m_position = 0; }

  uint64_t seek(int64_t offset, int origin) override
  {
    uint64_t base;
    switch (origin)
    {
    case kQeSeekFromStart: base = 0; break;
    case kQeSeekFromCurrent: base = m_position; break;
    case kQeSeekFromEnd: base = m_end; break;
    default: throw QeError(eQeInvalidInput);
    }
    int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0 || static_cast<uint64_t>(target) > m_end)
      endOfFile();
    m_position = static_cast<uint64_t>(target);
    return m_position;
  }

  uint8_t readByte() override
  {
    if (m_position >= m_end)
      endOfFile();
    return m_data[m_position++];
  }

  void readBytes(void* buffer, uint64_t count) override
  {
    // Comparing the count with the remaining bytes avoids the sum of position and count, which
    // could wrap.
    if (m_position > m_end || count > m_end - m_position)
      endOfFile();
    // memcpy must not be given null pointers even for zero bytes, so an empty transfer skips it.
    if (count)
      std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
  }

  const uint8_t* readInPlace(uint64_t count) override
  {
    if (m_position > m_end || count > m_end - m_position)
      return nullptr;
    const uint8_t* bytes = m_data + m_position;
    m_position += count;
    return bytes;
  }

  void writeByte(uint8_t value) override
  {
    if (m_position >= m_end)
      endOfFile();
    m_data[m_position++] = value;
  }

  void writeBytes(const void* buffer, uint64_t count) override
  {
    if (m_position > m_end || count > m_end - m_position)
      endOfFile();
    if (count)
      std::memcpy(m_data + m_position, buffer, static_cast<size_t>(count));
    m_position += count;
  }

  // Hands the range over in a single write straight from memory. Unlike the base version it leaves
  // this stream's position unchanged, and it checks the range before anything is written.
  void copyRangeTo(QeStreamBuf* destination, uint64_t start, uint64_t end) override
  {
    if (start == 0 && end == 0)
    {
      start = m_position;
      end = m_end;
    }
    if (start > m_end || end > m_end)
      endOfFile();
    if (end <= start || !destination)
      return;
    destination->writeBytes(m_data + start, end - start);
  }

private:
  uint8_t* m_data;
  uint64_t m_end;
  uint64_t m_position;
};
} // namespace

QeSmartPtr<QeMemoryStream> QeMemoryStream::createNew(uint32_t pageDataSize)
{
  return QeRxObjectImpl<QeMemoryStreamImpl, QeMemoryStream>::createObject(pageDataSize);
}

QeSmartPtr<QeFlatMemStream> QeFlatMemStream::createNew(void* data, uint64_t size, uint64_t start)
{
  return QeRxObjectImpl<QeFlatMemStreamImpl, QeFlatMemStream>::createObject(data, size, start);
}
