#pragma once

// One section of an R21 drawing: pages of varying sizes, each Reed-Solomon
// coded (or with trailing parity), optionally compressed and encrypted,
// checked by a CRC-64 of the stored data and a checksum of the decompressed
// bytes, and read from the file the first time a read touches it.

#include "fileio/dwg/container/QeDwgPagedStream.h"
#include "fileio/dwg/container/QeDwgR21FileController.h"

#include <cstdint>
#include <memory>
#include <vector>

using R21PageEntry = QeDwgPage;

class QeDwgR21PagedStream : public QeDwgPagedStream
{
public:
  // Fills the stream from one section map entry. Raises eQeCrcMismatch for an
  // entry that cannot describe a section (pages out of order, sizes beyond the
  // bounds, a name or page list longer than the map) and eQeEndOfFile when the
  // map ends inside the fixed values.
  void readR21SectionDescriptor(QeStreamBuf* pMap);

  void setWriteParameters(const QeString& name, uint64_t maxPageSize, int64_t encoding, int64_t encrypted,
                          bool compress);

  // The per-thread form: the caller's scratch arrays and codec, the file
  // lock held around the file read.
  void readR21DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch, std::vector<uint8_t>& decoded,
                             QeDwgR21Lz77Codec& codec);

  QeStreamBufPtr newThreadReader() override;

  uint64_t maxPageSize() const { return m_maxPageSize; }
  int64_t encrypted() const { return m_encrypted; }
  int64_t encoding() const { return m_encoding; }
  uint64_t hashValue() const { return m_hash; }
  uint64_t keptValue() const { return m_kept; }
  QeDwgR21FileController* controller() const { return m_pController; }

protected:
  explicit QeDwgR21PagedStream(QeDwgR21FileController* pController) : m_pController(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

  std::unique_ptr<uint8_t[]> loadPage(size_t index, uint64_t& size) override;
  void flushPage() override;
  std::unique_ptr<uint8_t[]> readPage(size_t index, std::vector<uint8_t>& scratch, std::vector<uint8_t>& decoded,
                                      QeDwgR21Lz77Codec& codec, QeMutex* pFileLock);

  int64_t m_encrypted = 0;
  int64_t m_encoding = 0;
  bool m_compressWrites = false;
  QeDwgR21FileController* m_pController;
  // Kept by the loader's section: the hash value and the second kept value.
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
