#pragma once

// One section of a paged drawing (R18 or R21 container) as a byte stream: a
// table of pages, each loaded from the file the first time a read touches it.
// Positioning, reading, filler pages, page locks and the write half's page
// assembly are the same for both containers; the formats differ only in how
// the page table is described, how a page is read and checked, and how a
// full page goes out, which the R18 and R21 streams supply.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeThreads.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct QeDwgPage
{
  uint64_t start = 0;      // offset of the page's first byte in the section
  uint64_t capacity = 0;   // bytes the page spans: R18 the max page size, R21 its page size
  uint64_t size = 0;       // decompressed bytes it holds (may be fewer than it spans)
  int64_t pageId = 0;      // 0 for a filler page
  uint64_t storedSize = 0; // bytes of (compressed) data in the file
  uint64_t checksum = 0;   // R21: checksum of the decompressed bytes
  uint64_t crc = 0;        // R21: CRC-64 of the stored data
  // Decompressed bytes; null until loaded. Fillers point at the stream's
  // shared zero page once read. Published once, after the checks.
  std::atomic<uint8_t*> buffer{nullptr};
  QeMutex* lock = nullptr;
  bool filler = false;

  QeDwgPage() = default;
  QeDwgPage(const QeDwgPage& other) { *this = other; }
  QeDwgPage& operator=(const QeDwgPage& other)
  {
    start = other.start;
    capacity = other.capacity;
    size = other.size;
    pageId = other.pageId;
    storedSize = other.storedSize;
    checksum = other.checksum;
    crc = other.crc;
    buffer.store(other.buffer.load());
    lock = other.lock;
    filler = other.filler;
    return *this;
  }
};

class QeDwgPagedStream : public QeStreamBuf
{
public:
  ~QeDwgPagedStream() override;

  QeString streamName() override { return m_name; }
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override { return m_sectionLength; }
  void rewind() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;

  // The write half: pages assembled in memory and handed to the format's
  // page writer as they fill. No save path drives it.
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void truncate() override;

  // One lock per page for multi-threaded loading.
  void createPageLocks();
  // A reader of this section for one loading thread, with scratch buffers
  // and codec of its own.
  virtual QeStreamBufPtr newThreadReader() = 0;

  const QeString& name() const { return m_name; }
  void setName(const QeString& name) { m_name = name; }
  uint64_t sectionLength() const { return m_sectionLength; }
  std::vector<QeDwgPage>& pages() { return m_pages; }

protected:
  QeDwgPagedStream() = default;

  // Reads, checks and decompresses page `index` (never a filler) with the
  // controller's own scratch arrays and codec; answers the buffer and sets
  // the bytes it holds.
  virtual std::unique_ptr<uint8_t[]> loadPage(size_t index, uint64_t& size) = 0;
  // Sends the current page (full, or the last one at truncate) to the file.
  virtual void flushPage() = 0;

  // Loads page `index` unless it is loaded, under its page lock when it has
  // one: fillers get the zero page, other pages the buffer `load(size)`
  // answers.
  template <class Load>
  void loadPageLocked(size_t index, Load load)
  {
    if (index >= m_pages.size())
      throw QeError(eQeInvalidIndex);
    QeDwgPage& entry = m_pages[index];
    std::unique_lock<QeMutex> pageLock;
    if (entry.lock)
      pageLock = std::unique_lock<QeMutex>(*entry.lock);
    if (entry.buffer.load(std::memory_order_acquire))
      return;
    if (entry.filler)
    {
      entry.buffer.store(zeroPage(), std::memory_order_release);
      return;
    }
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> buffer = load(size);
    attach(index, std::move(buffer), size);
  }

  // Adds a filler page (no bytes in the file, reads as zeros) at the end.
  void appendFiller(uint64_t start, uint64_t size);
  void attach(size_t index, std::unique_ptr<uint8_t[]> buffer, uint64_t size);
  // A page of zeros; `cleared` false leaves its bytes for the caller to
  // write, every one of them.
  static std::unique_ptr<uint8_t[]> newPageBuffer(uint64_t size, bool cleared = true);
  [[noreturn]] static void endOfFile();

  uint64_t m_sectionLength = 0;
  uint64_t m_maxPageSize = 0;
  std::vector<QeDwgPage> m_pages;
  size_t m_current = 0; // m_pages.size() is the end marker
  uint64_t m_offset = 0;
  QeString m_name;

private:
  void loadCurrentPage();
  uint8_t* zeroPage();
  auto pageCursor()
  {
    return QeDwgPageCursor(m_pages, m_current, m_offset, [](const QeDwgPage& page) { return page.size; },
                           [this] { loadCurrentPage(); });
  }
  void startPage();

  std::vector<std::unique_ptr<QeMutex>> m_pageLocks;
  // One page of zeros, as large as the largest filler, serves every filler.
  uint64_t m_zeroPageSize = 0;
  std::unique_ptr<uint8_t[]> m_zeroPage;
  // Not a once-flag: a throw out of call_once unwinds through the C library,
  // which must load the unwinder then and cannot when memory is short.
  std::mutex m_zeroPageLock;
};
