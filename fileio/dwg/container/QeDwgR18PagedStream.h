#pragma once

// One section of an R18-family drawing as a byte stream: a table of pages of
// one fixed decompressed size, each loaded from the file (seek, read, check,
// decrypt, decompress) the first time a read touches it.

#include "fileio/dwg/container/QeDwgContainerCommon.h"
#include "fileio/dwg/container/QeDwgR18FileController.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeThreads.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Page checksums of the R18 container (Adler-32 halves, chained from 0).
uint32_t adler32(uint32_t start, const uint8_t* data, size_t length);
uint32_t adler32(uint32_t start, const std::vector<uint8_t>& data);

// Signature of an R18 data page header.
constexpr uint32_t kQeDwgR18DataPageSignature = 0x4163043B;

struct R18PageEntry
{
  int32_t pageId = 0; // 0 for a filler page
  int32_t storedSize = 0;
  uint64_t start = 0;
  // Decompressed bytes (max page size of them); null until loaded. Fillers
  // point at the stream's shared zero page once read. Published once, after
  // the checks.
  std::atomic<uint8_t*> buffer{nullptr};
  int32_t validLength = 0;
  QeMutex* lock = nullptr;
  bool filler = false;

  R18PageEntry() = default;
  R18PageEntry(const R18PageEntry& other) { *this = other; }
  R18PageEntry& operator=(const R18PageEntry& other)
  {
    pageId = other.pageId;
    storedSize = other.storedSize;
    start = other.start;
    buffer.store(other.buffer.load());
    validLength = other.validLength;
    lock = other.lock;
    filler = other.filler;
    return *this;
  }
};

class QeDwgR18PagedStream : public QeStreamBuf
{
  QE_RX_DECLARE_MEMBERS(QeDwgR18PagedStream);

public:
  ~QeDwgR18PagedStream() override;

  // Fills the stream from one section descriptor of the decompressed section
  // map; the stream is rewound at the end. Raises 169 for a descriptor that
  // cannot describe a section (page size 0, pages out of order, sizes beyond
  // the bounds) and 46 when the map ends inside it.
  void readR18SectionDescriptors(QeStreamBuf* pMap);

  QeString streamName() override;
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override;
  void rewind() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;

  // The write half: pages assembled in memory and appended to the
  // controller's stream as they fill. No save path drives it.
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void truncate() override;
  void startR18Page();
  void flushR18Page();
  // A section to write: its fixed descriptor values.
  void setWriteParameters(const QeString& name, uint32_t maxPageSize, int32_t compressionType, int32_t sectionId,
                          int32_t encrypted);
  uint64_t sectionLength() const { return m_sectionLength; }

  // Loads the current page through the controller's scratch array and codec.
  void readR18DataPage();
  // Loads the given page with the caller's scratch array and codec, holding
  // the controller's file lock around the file reads (multi-threaded loads).
  void readR18DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch, QeDwgR18Lz77Codec& codec);
  // One lock per page for multi-threaded loading.
  void createPageLocks();

  const QeString& name() const { return m_name; }
  void setName(const QeString& name) { m_name = name; }
  uint32_t maxPageSize() const { return m_maxPageSize; }
  int32_t keptValue() const { return m_keptValue; }
  int32_t compressionType() const { return m_compressionType; }
  int32_t sectionId() const { return m_sectionId; }
  int32_t encrypted() const { return m_encrypted; }
  std::vector<R18PageEntry>& pages() { return m_pages; }
  QeDwgR18FileController* controller() const { return m_pController; }

protected:
  explicit QeDwgR18PagedStream(QeDwgR18FileController* pController) : m_pController(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

  // Reads, checks, decrypts and decompresses page `index` into a new buffer
  // and answers it with the valid length; nothing is attached here.
  std::unique_ptr<uint8_t[]> loadPage(size_t index, std::vector<uint8_t>& scratch, QeDwgR18Lz77Codec& codec,
                                      QeMutex* pFileLock, int32_t& validLength);
  void attach(size_t index, std::unique_ptr<uint8_t[]> buffer, int32_t validLength);
  // Makes sure the current page is loaded and the offset lies inside it,
  // stepping over pages that hold no bytes at that offset.
  bool settleCurrentPage();
  auto pageCursor()
  {
    return QeDwgPageCursor(m_pages, m_current, m_offset,
                           [](const R18PageEntry& page) { return page.validLength; },
                           [this] { readR18DataPage(); });
  }
  void appendFiller(uint64_t start);
  uint8_t* zeroPage();

  uint64_t m_sectionLength = 0;
  uint32_t m_maxPageSize = 0;
  int32_t m_keptValue = 1;
  int32_t m_compressionType = 0;
  int32_t m_sectionId = 0;
  int32_t m_encrypted = 0;
  std::vector<std::unique_ptr<QeMutex>> m_pageLocks;
  std::vector<R18PageEntry> m_pages;
  size_t m_current = 0; // m_pages.size() is the end marker
  uint64_t m_offset = 0;
  QeDwgR18FileController* m_pController;
  QeString m_name;
  std::unique_ptr<uint8_t[]> m_zeroPage;
  std::once_flag m_zeroPageOnce;
};
using QeDwgR18PagedStreamPtr = QeSmartPtr<QeDwgR18PagedStream>;

// The loader's section: the paged stream under its name.
class QeDwgR18FileSection : public QeDwgR18PagedStream
{
public:
  static QeSmartPtr<QeDwgR18FileSection> createNew(QeDwgR18FileController* pController);

protected:
  explicit QeDwgR18FileSection(QeDwgR18FileController* pController) : QeDwgR18PagedStream(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;
};
using QeDwgR18FileSectionPtr = QeSmartPtr<QeDwgR18FileSection>;
