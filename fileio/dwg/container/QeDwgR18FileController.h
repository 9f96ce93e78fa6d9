#pragma once

// The R18 container's file controller: the masked file header at 0x80, the
// page map, and what every paged stream of the file reaches through it (the
// page codec and the scratch arrays beside what every paged container has).
// The R18-family loaders carry it as a second base.

#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"
#include "fileio/dwg/container/QeDwgPagedContainer.h"

#include <cstdint>
#include <vector>

// Size of the file header block at file offset 0x80.
constexpr size_t kQeDwgR18HeaderBlockSize = 0x6C;

struct R18FileHeader
{
  uint32_t value18 = 0;
  uint32_t value1C = 0;
  uint32_t value20 = 0;
  uint32_t value24 = 1;
  uint32_t lastPageId = 0;
  uint64_t lastPageEnd = 0; // counted from file offset 0x100
  uint64_t value34 = 0;
  uint32_t value3C = 0;
  uint32_t value40 = 0;
  uint32_t value50 = 0;
  uint64_t pageMapOffset = 0; // absolute file offset
  uint32_t sectionMapId = 0;
  uint32_t maxPageId = 0;
  uint32_t value64 = 0;
  // The 256-byte header mask (also the filler after written page data).
  std::vector<uint8_t> mask;
};

struct R18PageMapEntry
{
  int32_t pageId = 0;
  int32_t size = 0;
  uint64_t offset = 0;
};

// Fills the mask with the 256 bytes of the header mask generator.
void buildR18HeaderMask(std::vector<uint8_t>& mask);

class QeDwgR18FileController : public QeDwgPagedContainer
{
public:
  QeDwgR18FileController();
  virtual ~QeDwgR18FileController();

  // Unmasks and checks the 0x6C bytes read at 0x80 (modified in place: the
  // block is left unmasked with its CRC field zeroed). Raises 169 for a wrong
  // identification, eQeCrcMismatch for a CRC mismatch.
  void readR18FileHeader(uint8_t* block);

  const R18FileHeader& fileHeader() const { return m_header; }
  R18FileHeader& fileHeader() { return m_header; }

  // Indexed by page id; entry 0 stands for the file's first 0x100 bytes.
  std::vector<R18PageMapEntry>& pageMap() { return m_pageMap; }
  const std::vector<R18PageMapEntry>& pageMap() const { return m_pageMap; }

  QeDwgR18Lz77Codec& codec() { return m_codec; }
  std::vector<uint8_t>& pageScratch() { return m_pageScratch; }
  std::vector<uint8_t>& systemPageScratch() { return m_systemPageScratch; }

  // Counts one filler page against the file's allowance; false when spent.
  bool takeFillerPage()
  {
    if (m_fillerPagesLeft == 0)
      return false;
    --m_fillerPagesLeft;
    return true;
  }

protected:
  QeDwgR18Lz77Codec m_codec;
  R18FileHeader m_header;
  std::vector<R18PageMapEntry> m_pageMap;
  std::vector<uint8_t> m_pageScratch;
  std::vector<uint8_t> m_systemPageScratch;
  uint64_t m_fillerPagesLeft = kQeDwgMaxFillerPages;
};
