#pragma once

// What the R18 and R21 containers share: the decryption hook of the
// file controllers, the file start both containers keep in front of their
// coded header, and the limits that bound every size read from a file.

#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

// The part of a file controller that decrypts the pages of encrypted
// sections. The loader's security part implements it once it has the crypt
// object; without one the bytes stay as they are.
class QeDwgPageCrypt
{
public:
  virtual ~QeDwgPageCrypt() = default;
  // Decrypts in place. False when no crypt object did it (bytes unchanged);
  // a refusal raises eQeCannotDecryptData.
  virtual bool decryptData(std::vector<uint8_t>& bytes) = 0;
  // The write half's counterpart; false without a crypt object.
  virtual bool encryptData(std::vector<uint8_t>&) { return false; }
};

// Bounds on sizes taken from a file. Real drawings stay far below them; they
// keep a damaged value from sizing an allocation.
// Decompressed size of one data page or system page.
constexpr uint64_t kQeDwgMaxPageBytes = 0x1000000; // 16 MiB
// Entries of one section's page table (fillers included).
constexpr uint64_t kQeDwgMaxSectionPages = 0x100000;
// Filler pages of all the sections of one file together: fillers cost no
// file bytes, so only this keeps a damaged map from sizing tables at will.
constexpr uint64_t kQeDwgMaxFillerPages = 0x100000;

// File version numbers of the paged containers.
enum QeDwgPagedVersion : int
{
  kQeDwgVersionAC1018 = 25,
  kQeDwgVersionAC701a = 26,
  kQeDwgVersionAC1021 = 27,
  kQeDwgVersionAC1024 = 29,
  kQeDwgVersionAC1027 = 31,
  kQeDwgVersionUnknown = 32766,
};

// The version number of a terminated version text ("AC1018" 25, "AC402b"
// 25, "AC701a" 26, "AC1021" 27, "AC1024" 29, "AC1027" 31, the older texts
// as the file versions number them, anything else 32766). Defined with the
// load driver (fileio/dwg/QeDwgLoadDriver.cpp).
int qeDwgVersionFromText(const char* text);

// Which container a version number reads through: the R21 container for 26
// and 27, the R18 one for 24, 25 and everything above 27, none below.
enum class QeDwgContainerKind
{
  kNone,
  kR18,
  kR21,
};
QeDwgContainerKind qeDwgContainerOf(int versionNumber);

// The plain file start in front of the coded file header (bytes 0 to 0x2B
// of R18 and R21 files).
struct QeDwgFileStart
{
  char versionText[7] = {};
  int versionNumber = 0;
  int maintenanceVersion = 0;   // byte 0x0B
  uint32_t previewAddress = 0;  // 0x0D
  int appVersion = 0;           // 0x11
  int appMaintenanceVersion = 0;// 0x12
  int16_t codePage = 0;         // 0x13
  uint32_t securityFlags = 0;   // 0x18
  uint32_t summaryInfoAddress = 0; // 0x20
  uint32_t vbaProjectAddress = 0;  // 0x24
};

// Reads the file start from the stream's first 0x2C bytes. Raises the
// container's code (eQeDwgFileNeedsRecovery for R18, eQeCrcMismatch for
// R21) when the stream is shorter.
QeDwgFileStart qeDwgReadFileStart(QeStreamBuf* pFile, int failureCode);

// Little-endian helpers over a byte buffer.
inline uint32_t qeDwgLe32(const uint8_t* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t qeDwgLe64(const uint8_t* p)
{
  return uint64_t(qeDwgLe32(p)) | uint64_t(qeDwgLe32(p + 4)) << 32;
}
inline void qeDwgPutLe32(uint8_t* p, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}
inline void qeDwgPutLe64(uint8_t* p, uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    p[i] = uint8_t(v >> (8 * i));
}

// The absolute target of a seek by `offset` from `origin` (start, current or
// end) in a section of `length` bytes; a target before the start or past the
// end raises eQeEndOfFile and the caller's position stays as it is.
uint64_t qeDwgSectionSeekTarget(int64_t offset, int origin, uint64_t current, uint64_t length);

// Reading across the decompressed pages of a section, shared by the R18 and
// R21 streams. A page is an entry with an atomic `buffer`; `sizeOf` gives the
// bytes it holds and `loadCurrent` reads the current page in. A page may hold
// fewer bytes than its share of the section: reading then moves on to the next.
template <class Page, class SizeOf, class LoadCurrent>
class QeDwgPageCursor
{
public:
  QeDwgPageCursor(std::vector<Page>& pages, size_t& current, uint64_t& offset, SizeOf sizeOf,
                  LoadCurrent loadCurrent)
    : m_pages(pages), m_current(current), m_offset(offset), m_sizeOf(sizeOf), m_loadCurrent(loadCurrent)
  {
  }

  // Makes sure the current page is loaded and the offset lies inside it.
  bool settle()
  {
    while (m_current < m_pages.size())
    {
      Page& page = m_pages[m_current];
      if (!page.buffer.load(std::memory_order_acquire))
        m_loadCurrent();
      if (m_offset < uint64_t(m_sizeOf(page)))
        return true;
      ++m_current;
      m_offset = 0;
    }
    return false;
  }

  // False when the pages end before `count` bytes were copied.
  bool read(uint8_t* out, uint64_t count)
  {
    while (count > 0)
    {
      if (!settle())
        return false;
      Page& page = m_pages[m_current];
      const uint64_t size = uint64_t(m_sizeOf(page));
      const uint64_t take = std::min<uint64_t>(count, size - m_offset);
      std::memcpy(out, page.buffer.load(std::memory_order_acquire) + m_offset, size_t(take));
      out += take;
      count -= take;
      m_offset += take;
      if (m_offset >= size)
      {
        ++m_current;
        m_offset = 0;
      }
    }
    return true;
  }

private:
  std::vector<Page>& m_pages;
  size_t& m_current;
  uint64_t& m_offset;
  SizeOf m_sizeOf;
  LoadCurrent m_loadCurrent;
};
