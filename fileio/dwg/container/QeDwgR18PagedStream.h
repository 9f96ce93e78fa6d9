#pragma once

// One section of an R18-family drawing: pages of one fixed decompressed size,
// each read from the file (seek, read, check, decrypt, decompress) the first
// time a read touches it.

#include "fileio/dwg/container/QeDwgPagedStream.h"
#include "fileio/dwg/container/QeDwgR18FileController.h"

#include <cstdint>
#include <memory>
#include <vector>

// Page checksums of the R18 container (Adler-32 halves, chained from 0).
uint32_t adler32(uint32_t start, const uint8_t* data, size_t length);
uint32_t adler32(uint32_t start, const std::vector<uint8_t>& data);

// Signature of an R18 data page header.
constexpr uint32_t kQeDwgR18DataPageSignature = 0x4163043B;

using R18PageEntry = QeDwgPage;

class QeDwgR18PagedStream : public QeDwgPagedStream
{
  QE_RX_DECLARE_MEMBERS(QeDwgR18PagedStream);

public:
  // Fills the stream from one section descriptor of the decompressed section
  // map; the stream is rewound at the end. Raises eQeDwgFileNeedsRecovery for a
  // descriptor that cannot describe a section (page size 0, pages out of order,
  // sizes beyond the bounds) and eQeEndOfFile when the map ends inside it.
  void readR18SectionDescriptors(QeStreamBuf* pMap);

  // A section to write: its fixed descriptor values.
  void setWriteParameters(const QeString& name, uint32_t maxPageSize, int32_t compressionType, int32_t sectionId,
                          int32_t encrypted);

  // Loads the given page with the caller's scratch array and codec, holding
  // the controller's file lock around the file reads (multi-threaded loads).
  void readR18DataPageLocked(size_t pageIndex, std::vector<uint8_t>& scratch, QeDwgR18Lz77Codec& codec);

  QeStreamBufPtr newThreadReader() override;

  uint32_t maxPageSize() const { return uint32_t(m_maxPageSize); }
  int32_t keptValue() const { return m_keptValue; }
  int32_t compressionType() const { return m_compressionType; }
  int32_t sectionId() const { return m_sectionId; }
  int32_t encrypted() const { return m_encrypted; }
  QeDwgR18FileController* controller() const { return m_pController; }

protected:
  explicit QeDwgR18PagedStream(QeDwgR18FileController* pController) : m_pController(pController) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

  std::unique_ptr<uint8_t[]> loadPage(size_t index, uint64_t& size) override;
  void flushPage() override;
  // Reads, checks, decrypts and decompresses page `index` into a new buffer
  // and answers it with the bytes it holds; nothing is attached here.
  std::unique_ptr<uint8_t[]> readPage(size_t index, std::vector<uint8_t>& scratch, QeDwgR18Lz77Codec& codec,
                                      QeMutex* pFileLock, uint64_t& size);
  void appendR18Filler(uint64_t start);

  int32_t m_keptValue = 1;
  int32_t m_compressionType = 0;
  int32_t m_sectionId = 0;
  int32_t m_encrypted = 0;
  QeDwgR18FileController* m_pController;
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
