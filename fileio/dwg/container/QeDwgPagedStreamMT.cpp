/*
 * Moves a position over a section's page table and gives each loading thread a reader of its own.
 * Both kinds of stream seek through qeDwgSeekPages, which changes only the caller's page index and
 * offset and loads nothing. A thread reader's reads run through a page cursor whose load step
 * calls m_load, bound by the factories to the section's locked page reader and that reader's
 * scratch objects. A new reader stands at the end marker, so it must be rewound or positioned
 * before its first read.
 */
#include "fileio/dwg/container/QeDwgPagedStreamMT.h"

#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"
#include "fileio/dwg/codec/QeDwgR21Lz77Codec.h"
#include "fileio/dwg/container/QeDwgR18PagedStream.h"
#include "fileio/dwg/container/QeDwgR21PagedStream.h"

#include <algorithm>
#include <memory>

uint64_t qeDwgSeekPages(const std::vector<QeDwgPage>& pages, uint64_t sectionLength, size_t& current,
                        uint64_t& offset, int64_t where, int origin, uint64_t position)
{
  const uint64_t target =
    qeDwgSectionSeekTarget(where, origin, origin == kQeSeekFromCurrent ? position : 0, sectionLength);
  // Handled before the empty test, so a section without pages can still be rewound.
  if (target == 0)
  {
    current = 0;
    offset = 0;
    return 0;
  }
  if (pages.empty())
    throw QeError(eQeEndOfFile);
  if (target == sectionLength)
  {
    // The offset comes from the target, not from the bytes the page holds: a
    // loaded page may count more bytes than the section has left, and the
    // position must still come out as the section length.
    current = pages.size() - 1;
    const QeDwgPage& last = pages[current];
    // With a last page at 0x7400 spanning 0x7400, length 0x8000 gives offset 0xC00. Length 0xE800
    // is the page's very end, so the end marker is used instead.
    if (target >= last.start && target < last.start + last.capacity)
      offset = target - last.start;
    else
    {
      current = pages.size();
      offset = 0;
    }
    return target;
  }
  // From the end marker the search starts at the last page, since the lines below need a real
  // entry.
  if (current >= pages.size())
    current = pages.size() - 1;
  const QeDwgPage& page = pages[current];
  if (target == page.start + offset)
    return target;
  if (target >= page.start && target < page.start + page.size)
  {
    offset = target - page.start;
    return target;
  }
  // The last page starting at or before the target, searched on the side of
  // the current page where the target lies.
  auto byStart = [](uint64_t t, const QeDwgPage& e) { return t < e.start; };
  // Starts ascend, so upper_bound finds the first page beginning after the target and the one
  // before it is wanted. With starts 0, 100, 200, current 1 and target 250, only index 2 is
  // searched; the result is page 2, offset 50. If no later page qualifies, the step back lands on
  // the current page.
  auto first = target > page.start ? pages.begin() + ptrdiff_t(current) + 1 : pages.begin();
  auto last = target > page.start ? pages.end() : pages.begin() + ptrdiff_t(current);
  auto found = std::upper_bound(first, last, target, byStart);
  if (found == pages.begin())
    throw QeError(eQeEndOfFile);
  current = size_t(found - pages.begin()) - 1;
  offset = target - pages[current].start;
  return target;
}

// ---------------------------------------------------------------------------

uint64_t QeDwgPagedStreamMTHelper::tell()
{
  const std::vector<QeDwgPage>& pages = m_section->pages();
  if (m_current >= pages.size())
    return m_section->sectionLength();
  return pages[m_current].start + m_offset;
}

bool QeDwgPagedStreamMTHelper::atEnd()
{
  return m_current >= m_section->pages().size() || tell() >= m_section->sectionLength();
}

void QeDwgPagedStreamMTHelper::rewind()
{
  m_current = 0;
  m_offset = 0;
}

uint64_t QeDwgPagedStreamMTHelper::seek(int64_t offset, int origin)
{
  return qeDwgSeekPages(m_section->pages(), m_section->sectionLength(), m_current, m_offset, offset, origin, tell());
}

bool QeDwgPagedStreamMTHelper::read(uint8_t* out, uint64_t count)
{
  QeDwgPageCursor cursor(
    m_section->pages(), m_current, m_offset, [](const QeDwgPage& page) { return page.size; },
    [this] { m_load(m_current); });
  return cursor.read(out, count);
}

uint8_t QeDwgPagedStreamMTHelper::readByte()
{
  uint8_t value = 0;
  if (atEnd() || !read(&value, 1))
    throw QeError(eQeEndOfFile);
  return value;
}

void QeDwgPagedStreamMTHelper::readBytes(void* buffer, uint64_t count)
{
  if (count == 0)
    return;
  const uint64_t position = tell();
  const uint64_t length = m_section->sectionLength();
  if (m_current >= m_section->pages().size() || position >= length || count > length - position)
    throw QeError(eQeEndOfFile);
  // A read that fails part way leaves the position where it was.
  const size_t current = m_current;
  const uint64_t offset = m_offset;
  if (!read(static_cast<uint8_t*>(buffer), count))
  {
    m_current = current;
    m_offset = offset;
    throw QeError(eQeEndOfFile);
  }
}

QeDwgPagedStreamMTHelperPtr qeDwgNewThreadStream(QeDwgR18PagedStream* section)
{
  struct Scratch
  {
    std::vector<uint8_t> bytes;
    QeDwgR18Lz77Codec codec;
  };
  // std::function needs a copyable target, so the scratch is held by shared_ptr and lives as long
  // as the loader. Its buffer and codec are reused for each page without a lock, which is why a
  // reader belongs to one thread.
  auto scratch = std::make_shared<Scratch>();
  return QeRxObjectImpl<QeDwgPagedStreamMTHelper>::createObject(
    section, [section, scratch](size_t index) { section->readR18DataPageLocked(index, scratch->bytes, scratch->codec); });
}

QeDwgPagedStreamMTHelperPtr qeDwgNewThreadStream(QeDwgR21PagedStream* section)
{
  struct Scratch
  {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> decoded;
    QeDwgR21Lz77Codec codec;
  };
  auto scratch = std::make_shared<Scratch>();
  return QeRxObjectImpl<QeDwgPagedStreamMTHelper>::createObject(section, [section, scratch](size_t index) {
    section->readR21DataPageLocked(index, scratch->bytes, scratch->decoded, scratch->codec);
  });
}

QeStreamBufPtr QeDwgR18PagedStream::newThreadReader()
{
  // The temporary smart pointer keeps the new reader alive until the returned pointer has been
  // built.
  return QeStreamBufPtr(qeDwgNewThreadStream(this).get());
}

QeStreamBufPtr QeDwgR21PagedStream::newThreadReader()
{
  return QeStreamBufPtr(qeDwgNewThreadStream(this).get());
}
