#pragma once

// Streams of their own over one paged section, one per loading thread: each
// keeps its own page and offset and its own scratch buffers and codec, while
// the pages and their decompressed bytes stay the section's. A page is read
// once, by whichever thread reaches it first, under the page's own lock
// (taken before the controller's file lock); its bytes are published with a
// release store and tested with an acquire load. The section must have its
// page locks (QeDwgPagedStream::createPageLocks) before threads share it.

#include "fileio/dwg/container/QeDwgPagedStream.h"

#include <cstdint>
#include <functional>
#include <vector>

class QeDwgR18PagedStream;
class QeDwgR21PagedStream;

// Positioning over a page list, shared by the section's own stream and the
// per-thread ones; `position` is where the stream stands. Answers the new
// position; eQeEndOfFile past the section.
uint64_t qeDwgSeekPages(const std::vector<QeDwgPage>& pages, uint64_t sectionLength, size_t& current,
                        uint64_t& offset, int64_t where, int origin, uint64_t position);

class QeDwgPagedStreamMTHelper : public QeStreamBuf
{
public:
  // Loads page `index` of the section with this reader's scratch objects.
  using PageLoader = std::function<void(size_t index)>;

  QeDwgPagedStreamMTHelper(QeDwgPagedStream* section, PageLoader load)
    : m_section(section), m_load(std::move(load)), m_current(section->pages().size())
  {
  }

  QeString streamName() override { return QeString(); }
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override { return m_section->sectionLength(); }
  void rewind() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  // Read only.
  void truncate() override { throw QeError(eQeUnsupportedMethod); }
  void writeByte(uint8_t) override { throw QeError(eQeUnsupportedMethod); }
  void writeBytes(const void*, uint64_t) override { throw QeError(eQeUnsupportedMethod); }

private:
  bool read(uint8_t* out, uint64_t count);

  QeDwgPagedStream* m_section; // not counted: the section outlives its readers
  PageLoader m_load;
  size_t m_current; // one past the last page: the end
  uint64_t m_offset = 0;
};
using QeDwgPagedStreamMTHelperPtr = QeSmartPtr<QeDwgPagedStreamMTHelper>;

// A reader of the section for one thread, with scratch buffers of its own.
QeDwgPagedStreamMTHelperPtr qeDwgNewThreadStream(QeDwgR18PagedStream* section);
QeDwgPagedStreamMTHelperPtr qeDwgNewThreadStream(QeDwgR21PagedStream* section);
