#pragma once

// One section of an R21 drawing as a byte stream: pages of varying sizes,
// each Reed-Solomon coded (or with trailing parity), optionally compressed
// and encrypted, checked by a CRC-64 of the stored data and a checksum of the
// decompressed bytes, and loaded on first touch.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgR21FileController.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeThreads.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct R21PageEntry
{
  int64_t start = 0;
  int64_t pageSize = 0;
  int64_t pageId = 0; // 0 for a filler page
  int64_t uncompressedSize = 0;
  int64_t compressedSize = 0;
  int64_t checksum = 0;
  int64_t crc = 0;
  // Decompressed bytes; null until loaded, published once after the checks.
  std::atomic<uint8_t*> buffer{nullptr};
  QeMutex* lock = nullptr;
  bool filler = false;

  R21PageEntry() = default;
  R21PageEntry(const R21PageEntry& other) { *this = other; }
  R21PageEntry& operator=(const R21PageEntry& other)
  {
    start = other.start;
    pageSize = other.pageSize;
    pageId = other.pageId;
    uncompressedSize = other.uncompressedSize;
    compressedSize = other.compressedSize;
    checksum = other.checksum;
    crc = other.crc;
    buffer.store(other.buffer.load());
    lock = other.lock;
    filler = other.filler;
    return *this;
  }
};

class QeDwgR21PagedStream : public QeStreamBuf
{
public:
  ~QeDwgR21PagedStream() override;

  // Fills the stream from one section map entry. Raises 81 for an entry that
  // cannot describe a section (pages out of order, sizes beyond the bounds,
  // a name or page list longer than the map) and 46 when the map ends inside
  // the fixed values.
  void readR21SectionDescriptor(QeStreamBuf* pMap);

  QeString streamName() override;
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override;
  void rewind() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;

  // The write half: pages appended to the controller's stream as system
  // pages as they fill. No save path drives it.
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void truncate() override;
  void startR21Page();
  void flushR21Page();
  void setWriteParameters(const QeString& name, uint64_t maxPageSize, int64_t encoding, int64_t encrypted,
                          bool compress);

  void readR21DataPage();
  // The per-thread form: the caller's scratch arrays and codec, the file
  // lock held around the file read.
  void readR21DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch, std::vector<uint8_t>& decoded,
                             QeDwgR21Lz77Codec& codec);
  void createPageLocks();

  const QeString& name() const { return m_name; }
  uint64_t maxPageSize() const { return m_maxPageSize; }
  int64_t encrypted() const { return m_encrypted; }
  int64_t encoding() const { return m_encoding; }
  uint64_t hashValue() const { return m_hash; }
  uint64_t keptValue() const { return m_kept; }
  std::vector<R21PageEntry>& pages() { return m_pages; }
  QeDwgR21FileController* controller() const { return m_pController; }

protected:
  explicit QeDwgR21PagedStream(QeDwgR21FileController* pController) : m_pController(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

  std::unique_ptr<uint8_t[]> loadPage(size_t index, std::vector<uint8_t>& scratch, std::vector<uint8_t>& decoded,
                                      QeDwgR21Lz77Codec& codec, QeMutex* pFileLock);
  bool settleCurrentPage();
  auto pageCursor()
  {
    return QeDwgPageCursor(m_pages, m_current, m_offset,
                           [](const R21PageEntry& page) { return page.uncompressedSize; },
                           [this] { readR21DataPage(); });
  }

  uint64_t m_sectionLength = 0;
  uint64_t m_maxPageSize = 0;
  int64_t m_encrypted = 0;
  int64_t m_encoding = 0;
  uint8_t m_compressWrites = 0;
  std::vector<std::unique_ptr<QeMutex>> m_pageLocks;
  std::vector<R21PageEntry> m_pages;
  size_t m_current = 0;
  uint64_t m_offset = 0;
  QeDwgR21FileController* m_pController;
  // Kept by the loader's section: name, hash value and the second kept value.
  QeString m_name;
  uint64_t m_hash = 0;
  uint64_t m_kept = 0;
};
using QeDwgR21PagedStreamPtr = QeSmartPtr<QeDwgR21PagedStream>;

class QeDwgR21FileSection : public QeDwgR21PagedStream
{
public:
  static QeSmartPtr<QeDwgR21FileSection> createNew(QeDwgR21FileController* pController);

protected:
  explicit QeDwgR21FileSection(QeDwgR21FileController* pController) : QeDwgR21PagedStream(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;
};
using QeDwgR21FileSectionPtr = QeSmartPtr<QeDwgR21FileSection>;
