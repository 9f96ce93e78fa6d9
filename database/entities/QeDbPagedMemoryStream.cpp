/*
 * Holds a byte stream in a doubly linked list of equally sized heap pages, and on top of it a
 * filer that copies object data through memory. Reads, writes and seeks share one position, with
 * the page it falls in remembered so that sequential access needs no search. Writing adds pages as
 * it goes; reading back calls for a seek to where the data began. The filer's values carry no type
 * marks, so they must be read in the order and with the types they were written.
 */
#include "database/entities/QeDbPagedMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/core/QeDbStub.h"
#include "kernel/QeError.h"

QeMemoryStreamImpl::QeMemoryStreamImpl(std::uint32_t pageSize) : m_pageSize(pageSize ? pageSize : 1024) {}

QeMemoryStreamImpl::~QeMemoryStreamImpl() { freePages(); }

// Header and data share one allocation, so one free releases both. A page's offset is the stream
// position of its first byte: 0, 1024, 2048 for pages of 1024. The current page is set only when
// there was none, so growing the list does not move the position.
void QeMemoryStreamImpl::addPage() {
  // Seven spare bytes after the data, as the stream has always allocated.
  void* block = std::malloc(sizeof(Page) + m_pageSize + 7);
  if (!block) throw QeError(eQeOutOfMemory);
  Page* page = static_cast<Page*>(block);
  page->next = nullptr;
  page->previous = m_last;
  page->offset = m_last ? m_last->offset + m_pageSize : 0;
  if (m_last)
    m_last->next = page;
  else
    m_first = page;
  m_last = page;
  if (!m_current) m_current = page;
  ++m_pageCount;
}

void QeMemoryStreamImpl::freePages() {
  for (Page* page = m_first; page;) {
    // The link is read before the page that holds it is freed.
    Page* next = page->next;
    std::free(page);
    page = next;
  }
  m_first = m_current = m_last = nullptr;
  m_pageCount = 0;
  m_position = m_length = 0;
}

// Finds the page whose offset is the position rounded down to a page start: 2500 with pages of
// 1024 gives 2048. Past the last page it returns that last page, so a writer must check that the
// result reaches the position.
QeMemoryStreamImpl::Page* QeMemoryStreamImpl::pageAt(std::uint64_t position) const {
  if (!m_first) return nullptr;
  const std::uint64_t wanted = position / m_pageSize * m_pageSize;
  // Offsets are unsigned, so the smaller is taken from the larger; a plain difference could wrap
  // to a huge distance.
  auto distance = [&](const Page* page) { return page->offset > wanted ? page->offset - wanted : wanted - page->offset; };
  // Walk from whichever of the first, current and last pages is nearest.
  Page* page = m_first;
  for (Page* candidate : {m_current, m_last})
    if (candidate && distance(candidate) < distance(page)) page = candidate;
  while (page->offset < wanted && page->next) page = page->next;
  while (page->offset > wanted && page->previous) page = page->previous;
  return page;
}

void QeMemoryStreamImpl::seek(std::int64_t offset, int origin) {
  std::int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<std::int64_t>(m_position); break;
    case 2: base = static_cast<std::int64_t>(m_length); break;
    default: throw QeError(eQeInvalidInput);
  }
  const std::int64_t target = base + offset;
  // The end itself is a valid target, but nothing beyond it, so a seek never opens a gap. The
  // position changes only after this check.
  if (target < 0 || static_cast<std::uint64_t>(target) > m_length) throw QeError(eQeEndOfFile);
  m_position = static_cast<std::uint64_t>(target);
  if (origin == 0 && offset == 0) {
    m_current = m_first;
    return;
  }
  if (Page* page = pageAt(m_position)) m_current = page;
}

void QeMemoryStreamImpl::getBytes(void* buffer, std::size_t n) {
  if (n == 0) return;
  // Checked before any byte is copied: a read is met in full or leaves position and buffer
  // untouched.
  if (n > m_length - m_position) throw QeError(eQeEndOfFile);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    if (!m_current || m_current->offset + m_pageSize <= m_position) m_current = pageAt(m_position);
    const std::uint32_t at = inPage();
    // A chunk stops at the page end. Reading 100 bytes from position 1000 with pages of 1024 takes
    // 24, then 76 from the next page.
    const std::size_t chunk = std::min<std::size_t>(n - done, m_pageSize - at);
    std::memcpy(out + done, m_current->data() + at, chunk);
    done += chunk;
    m_position += chunk;
    if (inPage() == 0 && m_current->next) m_current = m_current->next;
  }
}

void QeMemoryStreamImpl::putByte(std::uint8_t b) { putBytes(&b, 1); }

void QeMemoryStreamImpl::putBytes(const void* buffer, std::size_t n) {
  if (n == 0) return;
  if (!m_first) addPage();
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    if (!m_current || m_current->offset + m_pageSize <= m_position) {
      Page* page = pageAt(m_position);
      // pageAt may give a last page that ends before the position; then the list has to grow.
      if (!page || page->offset + m_pageSize <= m_position) {
        addPage();
        page = m_last;
      }
      m_current = page;
    }
    const std::uint32_t at = inPage();
    const std::size_t chunk = std::min<std::size_t>(n - done, m_pageSize - at);
    std::memcpy(m_current->data() + at, in + done, chunk);
    done += chunk;
    m_position += chunk;
    // Writing over earlier bytes leaves the length alone; it grows only when the position passes
    // it.
    if (m_position > m_length) m_length = m_position;
    if (inPage() == 0) {
      // A filled page gets its successor at once, so the current page covers the position again.
      // Writing exactly one page into an empty stream therefore leaves two.
      if (!m_current->next) addPage();
      m_current = m_current->next;
    }
  }
}

// ---------------------------------------------------------------------------
// Copy filer

bool QeDbDwgPagedCopyFiler::rdBool() {
  if (m_stream.atEnd()) throw QeError(eQeEndOfFile);
  return get<std::uint8_t>() != 0;
}

std::uint8_t QeDbDwgPagedCopyFiler::rdBoolByte() {
  if (m_stream.atEnd()) throw QeError(eQeEndOfFile);
  return get<std::uint8_t>();
}

QeString QeDbDwgPagedCopyFiler::rdString() {
  const std::uint16_t n = get<std::uint16_t>();
  // Tested before the string is allocated. The count is in 16-bit units, so "abc" takes 2 + 6
  // bytes, with no terminator.
  if (static_cast<std::int64_t>(n) * 2 > bytesRemaining()) throw QeError(eQeEndOfFile);
  std::u16string text(n, u'\0');
  m_stream.getBytes(text.data(), static_cast<std::size_t>(n) * 2);
  return QeString(std::u16string_view(text));
}

void QeDbDwgPagedCopyFiler::wrString(const QeString& value) {
  // The count is 16-bit: longer texts are cut to what it can say.
  const std::uint16_t n = static_cast<std::uint16_t>(std::min(value.length(), 0xFFFF));
  // Counts above 32767 go out as negative numbers but keep their bits: 40000 is written as -25536
  // and rdString reads 40000 again.
  wrInt16(static_cast<std::int16_t>(n));
  m_stream.putBytes(value.c_str(), static_cast<std::size_t>(n) * 2);
}

QeDbObjectId QeDbDwgPagedCopyFiler::rdId() {
  return QeDbObjectId(reinterpret_cast<QeDbStub*>(get<std::uintptr_t>()));
}

void QeDbDwgPagedCopyFiler::wrId(const QeDbObjectId& id) {
  // The id is stored as its stub's address, so the data has meaning only in this process and while
  // the stub exists.
  put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
}

QeDbObjectId QeDbDwgPagedCopyFiler::rdSoftOwnershipId() {
  // The id is read even when a clone gets a null one instead, or the values after it would be read
  // from the wrong place.
  const QeDbObjectId id = rdId();
  return m_forClone ? QeDbObjectId() : id;
}

QeDbObjectId QeDbDwgPagedCopyFiler::rdHardOwnershipId() {
  const QeDbObjectId id = rdId();
  return m_forClone ? QeDbObjectId() : id;
}

QeGePoint2d QeDbDwgPagedCopyFiler::rdPoint2d() {
  // Read into a local first, because C++ does not fix the order in which arguments are evaluated
  // and x and y could be swapped.
  const double x = rdDouble();
  return QeGePoint2d(x, rdDouble());
}

QeGePoint3d QeDbDwgPagedCopyFiler::rdPoint3d() {
  const double x = rdDouble();
  const double y = rdDouble();
  return QeGePoint3d(x, y, rdDouble());
}

QeGeVector3d QeDbDwgPagedCopyFiler::rdVector3d() {
  const QeGePoint3d p = rdPoint3d();
  return QeGeVector3d(p.x, p.y, p.z);
}

QeGeScale3d QeDbDwgPagedCopyFiler::rdScale() {
  QeGeScale3d s(1.0, 1.0, 1.0);
  s.sx = rdDouble();
  s.sy = rdDouble();
  s.sz = rdDouble();
  return s;
}

void QeDbDwgPagedCopyFiler::wrPoint2d(const QeGePoint2d& value) {
  wrDouble(value.x);
  wrDouble(value.y);
}

void QeDbDwgPagedCopyFiler::wrPoint3d(const QeGePoint3d& value) {
  wrDouble(value.x);
  wrDouble(value.y);
  wrDouble(value.z);
}

void QeDbDwgPagedCopyFiler::wrVector3d(const QeGeVector3d& value) { wrPoint3d(QeGePoint3d(value.x, value.y, value.z)); }

void QeDbDwgPagedCopyFiler::wrScale(const QeGeScale3d& value) {
  wrDouble(value.sx);
  wrDouble(value.sy);
  wrDouble(value.sz);
}
