/*
 * Reads and writes DXF as text, where a group is one line with its code and one with its value.
 * readGroup takes a group from the window of bytes over the stream, puts its code in m_code and
 * points m_valueData at the raw value, which the rd calls convert. A group read ahead by a check
 * is marked by m_pending and handed out by the next nextItem. Looking ahead replaces the current
 * code and value, so a value must be read before asking what follows. The wr calls send their
 * lines straight to the stream.
 */
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/QeCodePage.h"

#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dxf/QeDbDxfLoader.h"

#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeError.h"

// Made only over a stream, by the loader.
QEDB_DEFINE_MEMBERS(QeDbAsciiDxfFilerImpl, QeDbCommonDxfFilerImpl, u"QeDbAsciiDxfFilerImpl", QE_RX_NO_CONS)

namespace {
#if defined(__SSE2__)
// A bit for each line end (LF or CR) among the 16 bytes at p.
inline std::uint32_t dxfLineEndBits(const char* p) {
  // The load takes any alignment but reads all 16 bytes, so the caller must have that many left.
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r')))));
}
#endif

// The first line end (LF or CR) in [p, end), or end.
inline const char* findLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Whole blocks of 16 are tested while they fit, and the lowest set bit is the earliest line end.
  // The last bytes go one by one, so nothing at or past end is read.
  for (; p + 16 <= end; p += 16)
    if (const std::uint32_t hit = dxfLineEndBits(p)) return p + __builtin_ctz(hit);
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}
}  // namespace

// Reads the number at the start of a code line, or gives -1. Blanks and the control characters 9
// to 13 may come before it, and what follows the digits is ignored: "  10 x" gives 10, while "-5"
// and an empty line give -1.
int parseDxfGroupCode(const char* text, std::size_t count) {
  std::size_t i = 0;
  while (i < count && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  if (i >= count || text[i] < '0' || text[i] > '9') return -1;
  int value = 0;
  int digits = 0;
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Leading zeros count too: "00010" is 10 but "000010" is refused. Five digits also keep the
    // sum far from overflowing an int.
    if (++digits > 5) return -1;
    value = value * 10 + (text[i] - '0');
  }
  // A code must fit the 16-bit field; larger numbers are not codes.
  return value > 32767 ? -1 : value;
}

QeDbAsciiDxfFilerImpl::QeDbAsciiDxfFilerImpl() { m_valueLine.reserve(1024); }

QeDbAsciiDxfFilerImpl::~QeDbAsciiDxfFilerImpl() {
  // An exception that leaves a destructor ends the program, so one thrown while the window is
  // given up stops here.
  try {
    dropWindow();
  } catch (...) {
  }
}

QeSmartPtr<QeDbAsciiDxfFilerImpl> QeDbAsciiDxfFilerImpl::create(QeStreamBuf* stream) {
  QeSmartPtr<QeDbAsciiDxfFilerImpl> filer(new QeRxObjectImpl<QeDbAsciiDxfFilerImpl>(), kQeAdoptRef);
  filer->setStream(stream);
  return filer;
}

bool QeDbAsciiDxfFilerImpl::refillKeepingValue() {
  // The order matters: after the refill the bytes that m_valueData points at would be those of
  // another part of the file.
  keepValue();
  return refillWindow();
}

void QeDbAsciiDxfFilerImpl::keepValue() {
  // A refill overwrites the window's copy, and the value may still be asked
  // for (a mapped file's bytes stay where they are).
  const auto at = reinterpret_cast<std::uintptr_t>(m_valueData);
  // The addresses are compared as integers because the value may lie in another buffer, and
  // ordering pointers into different arrays is not defined. Once the value is in m_valueKept it
  // lies outside the window, so a second refill does not copy it again.
  const auto window = reinterpret_cast<std::uintptr_t>(m_window.data());
  if (at >= window && at < window + m_window.size()) {
    m_valueKept.assign(m_valueData, m_valueSize);
    m_valueData = m_valueKept.data();
  }
}

void QeDbAsciiDxfFilerImpl::seek(std::int64_t offset, int from) {
  // A group read ahead belongs to the old position and must not be handed out at the new one.
  m_pending = false;
  if (from == kQeSeekFromStart) {
    // Going back to the place last told is answered directly; for other offsets the line count is
    // looked up among the places kept.
    if (offset == m_toldAt)
      m_lineCount = m_toldLine;
    else
      restoreToldLine(offset);
  }
  // The reader goes back to a group it has seen: most often still inside
  // the window.
  if (m_windowStream && m_windowStream == stream() && from != kQeSeekFromEnd) {
    const std::int64_t base = from == kQeSeekFromStart ? 0 : static_cast<std::int64_t>(m_windowStart + m_windowPos);
    const std::int64_t target = base + offset;
    // A target inside the window just moves the index: with a window of 1000 bytes starting at
    // 4096, offset 5000 becomes position 904. The byte right behind the window no longer counts as
    // inside.
    if (target >= static_cast<std::int64_t>(m_windowStart) &&
        target < static_cast<std::int64_t>(m_windowStart + m_windowLen)) {
      m_windowPos = static_cast<std::size_t>(target - static_cast<std::int64_t>(m_windowStart));
      return;
    }
  }
  dropWindow();
  requireStream()->seek(offset, from);
}

std::int64_t QeDbAsciiDxfFilerImpl::tell() const {
  // A group read ahead has not been handed out yet, so the position told is its start. Seeking
  // back there reads the same group again.
  if (m_pending) {
    m_toldAt = static_cast<std::int64_t>(m_groupStart);
    m_toldLine = m_groupLine;
  } else {
    m_toldAt = static_cast<std::int64_t>(windowPosition());
    m_toldLine = m_lineCount;
  }
  // Just places further on than all before are kept, so the offsets in the ring rise from oldest
  // to newest. restoreToldLine relies on that order. When the ring is full, the oldest entry is
  // overwritten.
  if (m_toldAt > m_toldFurthest) {
    m_toldFurthest = m_toldAt;
    m_toldPlaces[m_toldPlaceCount++ % kToldPlacesKept] = {m_toldAt, m_toldLine};
  }
  return m_toldAt;
}

[[gnu::noinline]] void QeDbAsciiDxfFilerImpl::restoreToldLine(std::int64_t offset) {
  const std::size_t kept = std::min(m_toldPlaceCount, kToldPlacesKept);
  // Goes from the newest place back. Offsets fall on the way, so the first one below the target
  // ends the search. If the place is not among those kept, the line count stays as it was.
  for (std::size_t i = 1; i <= kept; ++i) {
    const ToldPlace& place = m_toldPlaces[(m_toldPlaceCount - i) % kToldPlacesKept];
    if (place.at == offset) {
      m_lineCount = place.line;
      return;
    }
    if (place.at < offset) return;
  }
}

// Puts the next line into out without its line end and moves behind that line end. A limit of 0
// means none. Otherwise at most limit bytes are taken, and the rest of the line is left for the
// next call. A last line without a line end is returned as it stands, and a call at the end of the
// file throws.
void QeDbAsciiDxfFilerImpl::readLine(std::string& out, std::size_t limit) {
  out.clear();
  if (windowAtEnd()) throw QeError(eQeEndOfFile);
  {
    // Most lines are short and end inside the window, their line end too:
    // scanned byte by byte, no call. Others take the general way below.
    const char* begin = m_windowData + m_windowPos;
    const char* end = m_windowData + m_windowLen;
    std::size_t n = static_cast<std::size_t>(end - begin);
    if (limit && n > limit) n = limit;
    const char* p = begin;
    const char* shortEnd = begin + std::min<std::size_t>(n, 64);
    // Eight bytes a step: the lowest byte flagged is the first line end.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (p + 8 <= shortEnd) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t lf = v ^ (kOnes * '\n');
      const std::uint64_t cr = v ^ (kOnes * '\r');
      // The exclusive or turns a matching byte into zero, and this expression sets the top bit of
      // each zero byte. A borrow can flag a wrong byte just above a right one, so the lowest flag
      // is exact. A line end in byte 3 sets bit 31, and 31 / 8 gives 3 again, with the lowest byte
      // first in memory.
      const std::uint64_t hit = ((lf - kOnes) & ~lf & kHigh) | ((cr - kOnes) & ~cr & kHigh);
      if (hit) {
        p += __builtin_ctzll(hit) / 8;
        break;
      }
      p += 8;
    }
    while (p < shortEnd && *p != '\n' && *p != '\r') ++p;
    if (p == shortEnd && p < begin + n) {
      // A long line (binary data, text): memchr from here.
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(begin + n - p));
      const char* stop = lf ? static_cast<const char*>(lf) : begin + n;
      // The CR is looked for only in front of the LF found, so that the earlier of the two ends
      // the line.
      if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p))) stop = static_cast<const char*>(cr);
      p = stop;
    }
    // The byte after the line end must be in the window too, to tell CR LF from a single line end.
    // Otherwise m_windowPos is still untouched and the loop below reads the line from its start.
    if (p < begin + n && p + 1 < end) {
      out.assign(begin, p);
      const char c = *p++;
      if ((*p == '\r' || *p == '\n') && *p != c) ++p;
      m_windowPos = static_cast<std::size_t>(p - m_windowData);
      return;
    }
  }
  // Joins a line that is spread over several windows: each pass appends what the present window
  // holds, and moreInWindow brings the next.
  while (moreInWindow()) {
    const char* begin = m_windowData + m_windowPos;
    std::size_t n = m_windowLen - m_windowPos;
    if (limit && out.size() + n > limit) n = limit > out.size() ? limit - out.size() : 0;
    // Line ends found with memchr: the scan is the reader's inner loop.
    const void* lf = std::memchr(begin, '\n', n);
    std::size_t i = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : n;
    if (const void* cr = std::memchr(begin, '\r', i)) i = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    out.append(begin, i);
    m_windowPos += i;
    // A file without line ends is refused here, not read into one line.
    if (out.size() > kMaxValueBytes) valueTooLong("line " + std::to_string(m_lineCount + 1));
    if (i < n) {
      // Kept in a local variable because moreInWindow may refill the window and replace the bytes
      // begin points to.
      const char c = begin[i];
      ++m_windowPos;
      // CR LF and LF CR are one line end; CR CR and LF LF are two.
      if (moreInWindow()) {
        const char next = m_windowData[m_windowPos];
        if ((next == '\r' || next == '\n') && next != c) ++m_windowPos;
      }
      return;
    }
    if (limit && out.size() >= limit) return;
  }
}

namespace {
// A group that lies whole in the window, its code line within 256 bytes;
// `next` null where it does not (a longer code line takes the general way).
struct WindowGroup {
  const char* codeEnd = nullptr;
  const char* value = nullptr;
  const char* valueEnd = nullptr;
  // The first byte behind the value's line end, where the following group begins.
  const char* next = nullptr;
};

[[gnu::always_inline]] inline WindowGroup splitWindowGroup(const char* begin, const char* end) {
  WindowGroup g;
  const char* codeEnd = nullptr;
  const char* valueBegin = nullptr;
  const char* valueEnd = nullptr;
#if defined(__SSE2__)
  // Most groups are short: the line ends of both lines are found in one
  // look at the first 32 bytes.
  if (end - begin > 32) {
    // Two 16-bit masks make one of 32 bits, held in 64 so that the shift below may go past 32.
    const std::uint64_t ends = dxfLineEndBits(begin) | std::uint64_t{dxfLineEndBits(begin + 16)} << 16;
    if (ends) {
      codeEnd = begin + __builtin_ctzll(ends);
      valueBegin = codeEnd + 1;
      if ((*valueBegin == '\r' || *valueBegin == '\n') && *valueBegin != *codeEnd) ++valueBegin;
      // At most 33 bytes on (the window holds more): the shift stays below 64.
      const std::uint64_t rest = ends & (~std::uint64_t{0} << (valueBegin - begin));
      // Clearing the bits below valueBegin removes the code's own line end. For "  0", CR LF,
      // "LINE", CR LF the bits are 3, 4, 9 and 10: the code ends at 3, the value begins at 5, bits
      // 3 and 4 drop out and the value ends at 9. If no bit is left, the search goes on behind the
      // 32 bytes already seen.
      valueEnd = rest ? begin + __builtin_ctzll(rest) : findLineEnd(std::max(valueBegin, begin + 32), end);
    }
  }
  if (!codeEnd)
#endif
  {
    codeEnd = findLineEnd(begin, begin + std::min<std::size_t>(end - begin, 256));
    // Either the window or the bound of 256 bytes ran out before a line end was met, and next
    // stays null.
    if (codeEnd == end || codeEnd - begin == 256) return g;
    valueBegin = codeEnd + 1;
    if (valueBegin == end) return g;
    if ((*valueBegin == '\r' || *valueBegin == '\n') && *valueBegin != *codeEnd) ++valueBegin;
    valueEnd = findLineEnd(valueBegin, end);
  }
  // The byte behind the value's line end decides whether that line end is one byte or two. If it
  // is not in the window, the group counts as incomplete.
  if (valueEnd + 1 >= end) return g;
  const char* next = valueEnd + 1;
  if ((*next == '\r' || *next == '\n') && *next != *valueEnd) ++next;
  g.codeEnd = codeEnd;
  g.value = valueBegin;
  g.valueEnd = valueEnd;
  g.next = next;
  return g;
}

// Most code lines are blanks and a few digits; false for any other, which
// takes the full rule.
[[gnu::always_inline]] inline bool plainCode(const char* begin, const char* codeEnd, int& code) {
  // Writers pad codes to three places: told apart without the loop.
  if (codeEnd - begin == 3) {
    // In unsigned arithmetic a character below '0' wraps round to a huge number, so one comparison
    // with 10 tests both ends of the range. " 10" has b = 1 and c = 0 and gives 10.
    const unsigned a = static_cast<unsigned char>(begin[0]) - '0';
    const unsigned b = static_cast<unsigned char>(begin[1]) - '0';
    const unsigned c = static_cast<unsigned char>(begin[2]) - '0';
    if (c < 10) {
      if (b < 10) {
        if (a < 10) {
          code = static_cast<int>(a * 100 + b * 10 + c);
          return true;
        }
        if (begin[0] == ' ') {
          code = static_cast<int>(b * 10 + c);
          return true;
        }
      } else if (begin[0] == ' ' && begin[1] == ' ') {
        code = static_cast<int>(c);
        return true;
      }
    }
  }
  const char* q = begin;
  while (q < codeEnd && *q == ' ') ++q;
  const char* const digits = q;
  int value = 0;
  // Stops after five digits. A sixth, or any other character, leaves q short of codeEnd, and the
  // line is refused here.
  for (; q < codeEnd && q - digits < 5 && static_cast<unsigned>(*q - '0') < 10; ++q) value = value * 10 + (*q - '0');
  if (q != codeEnd || q == digits || value > 32767) return false;
  code = value;
  return true;
}
}  // namespace

// Takes a whole group out of the window without copying it. On false neither the position, the
// value nor the line count has changed, so readGroup can read the same group line by line.
[[gnu::always_inline]] inline bool QeDbAsciiDxfFilerImpl::readGroupInWindow(int& code) {
  // A window filled from another stream says nothing about the present one.
  if (m_windowPos >= m_windowLen || m_windowStream != stream()) return false;
  const char* const begin = m_windowData + m_windowPos;
  const WindowGroup g = splitWindowGroup(begin, m_windowData + m_windowLen);
  if (!g.next) return false;
  if (!plainCode(begin, g.codeEnd, code)) code = parseDxfGroupCode(begin, static_cast<std::size_t>(g.codeEnd - begin));
  if (code < 0) return false;  // the general way reports it
  // The value is a view into the window, good until the next refill; keepValue copies it out
  // before that.
  m_valueData = g.value;
  m_valueSize = static_cast<std::size_t>(g.valueEnd - g.value);
  m_windowPos = static_cast<std::size_t>(g.next - m_windowData);
  m_lineCount += 2;
  return true;
}

void QeDbAsciiDxfFilerImpl::readGroup() {
  for (;;) {
    // Noted before anything is read, as tell must give this place while the group is pending. When
    // a 999 group is skipped, both are set anew, so they name the group that is handed out.
    m_groupStart = windowPosition();
    m_groupLine = m_lineCount;
    int code = 0;
    if (!readGroupInWindow(code)) {
      // The code line is read to its end (within the bound), so that what
      // follows on it is not taken for the value and a line past the bound
      // is named as itself.
      readLine(m_codeLine, 0);
      // Counted after the line is read, since readLine names a line that is too long as
      // m_lineCount + 1.
      ++m_lineCount;
      code = parseDxfGroupCode(m_codeLine.data(), m_codeLine.size());
      if (code < 0) code = codeAfterByteOrderMark();
      // What was read stays the value, also when the line breaks off.
      struct Point {
        // The destructor runs when readLine throws as well as when it returns. The pointer is
        // taken only then because filling m_valueLine may move its storage.
        QeDbAsciiDxfFilerImpl& f;
        ~Point() {
          f.m_valueData = f.m_valueLine.data();
          f.m_valueSize = f.m_valueLine.size();
        }
      } point{*this};
      readLine(m_valueLine, 0);
      ++m_lineCount;
    }
    // Code 999 is a DXF comment; its value is dropped and the next group read.
    if (code == 999) continue;
    m_code = code;
    m_pending = true;
    return;
  }
}

// Called when the code line gave no code. After a UTF-8 mark the rest of the line is parsed again,
// so a first line of EF BB BF and "  0" gives 0. A UTF-16 mark gets a message of its own, and
// whatever remains is an invalid group code.
[[gnu::cold, gnu::noinline]] int QeDbAsciiDxfFilerImpl::codeAfterByteOrderMark() const {
  // Only the file's first line can begin with a byte-order mark.
  const std::string_view line(m_codeLine);
  if (m_groupStart == 0) {
    if (line.starts_with("\xEF\xBB\xBF")) {
      const int code = parseDxfGroupCode(line.data() + 3, line.size() - 3);
      if (code >= 0) return code;
    } else if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) {
      qeThrowLoadError(eQeInvalidGroupCode,
                       QeString(u"The file is UTF-16 text (it begins with the byte-order mark ") +
                           (line[0] == '\xFF' ? u"FF FE" : u"FE FF") +
                           u"): a DXF file is read as UTF-8 or 8-bit text");
    }
  }
  throw QeError(eQeInvalidGroupCode);
}

// Makes sure a group is read and pending, with its code in m_code, and gives false at the end of
// the file. Calling it again does not read further.
bool QeDbAsciiDxfFilerImpl::peekGroup() {
  if (m_pending) return true;
  if (windowAtEnd()) return false;
  readGroup();
  return true;
}

int QeDbAsciiDxfFilerImpl::nextItem() {
  // A group that a check has read ahead is handed out first. At the end of the file readGroup
  // throws, so callers test for the end before asking.
  if (!m_pending) readGroup();
  m_pending = false;
  return m_code;
}

// A pending group has left the window but not yet reached the caller, so it still counts as
// unread.
bool QeDbAsciiDxfFilerImpl::atEOF() { return !m_pending && windowAtEnd(); }

bool QeDbAsciiDxfFilerImpl::atSubclassDataEnd() {
  if (!peekGroup()) return true;
  return m_code == 0 || m_code == 100 || m_code == 1001;
}

// Joins atSubclassDataEnd and nextItem in one call for loops over a subclass. On false, code is
// unchanged, and a group that ended the subclass stays pending for the next reader.
bool QeDbAsciiDxfFilerImpl::nextItemOfSubclass(int& code) {
  if (!m_pending) {
    if (windowAtEnd()) return false;
    readGroup();
  }
  if (m_code == 0 || m_code == 100 || m_code == 1001) return false;
  m_pending = false;
  code = m_code;
  return true;
}

bool QeDbAsciiDxfFilerImpl::atEndOfObject() {
  if (!peekGroup()) return true;
  return m_code == 0;
}

bool QeDbAsciiDxfFilerImpl::atExtendedData() {
  if (!peekGroup()) return false;
  // The 1001 group stays pending, so the reader of the extended data gets it as its first item.
  return m_code == 1001;
}

bool QeDbAsciiDxfFilerImpl::atSubclassData(const QeString& name) {
  // A marker that does not match stays pending, so other names can be tried on it. A match takes
  // it, and the next item is the first group of that subclass.
  if (!peekGroup() || m_code != 100 || !textEquals(m_valueData, m_valueSize, name.view())) {
    qedbNoteDxfMarkerAsked(name);
    return false;
  }
  m_pending = false;
  return true;
}

namespace {
bool nonNullHandle(std::string_view text) {
  // "1F" counts as a handle that is not null. "0", "000", an empty text and text with any other
  // character, a blank included, do not.
  bool nonZero = false;
  for (const char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit) return false;
    if (c != '0') nonZero = true;
  }
  return nonZero;
}
}  // namespace

// Tells whether the object's class marker has the given name, without moving the reader. The
// result says whether that could be told, and is has a meaning only then. With 330 "1F", 100
// "AcDbEntity", 8 "0" and 100 "AcDbLine" ahead, the name AcDbLine gives true in both.
bool QeDbAsciiDxfFilerImpl::peekClassMarker(std::u16string_view name, bool& is) {
  if (m_windowStream != stream()) return false;
  static constexpr std::u16string_view kEntity = u"AcDbEntity";
  bool inEntity = false;
  bool ownerGiven = false;
  // 1: told, -1: cannot be told, 0: on to the next group.
  auto take = [&](int code, std::string_view value) {
    if (code == 0 || code == 1001) return -1;
    // A later 330 replaces the finding of an earlier one, so the last one before the entity marker
    // decides.
    if (code == 330 && !inEntity) ownerGiven = nonNullHandle(value);
    if (code != 100) return 0;
    if (!inEntity && textEquals(value.data(), value.size(), kEntity)) {
      inEntity = true;
      return 0;
    }
    // Without an owner given before it the marker is not relied on, and the caller has to find out
    // in another way.
    if (!ownerGiven) return -1;
    is = textEquals(value.data(), value.size(), name);
    return 1;
  };
  // A pending group already lies behind the window position, so it is judged first, from m_code
  // and the stored value.
  if (m_pending) {
    const int told = take(m_code, std::string_view(m_valueData, m_valueSize));
    if (told != 0) return told > 0;
  }
  const char* p = m_windowData + m_windowPos;
  const char* const end = m_windowData + m_windowLen;
  // An entity's marker comes within its first few groups.
  for (int groups = 0; groups < 32; ++groups) {
    const WindowGroup g = splitWindowGroup(p, end);
    int code = 0;
    // Only the plain form of a code line: any other is read the general way.
    if (!g.next || !plainCode(p, g.codeEnd, code)) return false;
    if (code != 999) {
      const int told = take(code, std::string_view(g.value, static_cast<std::size_t>(g.valueEnd - g.value)));
      if (told != 0) return told > 0;
    }
    p = g.next;
  }
  return false;
}

// A value that is no number does not stop the reading: it is reported and the parser's result is
// used.
std::int64_t QeDbAsciiDxfFilerImpl::rdInt64() {
  const qedxfio::ParsedNumber<std::int64_t> read = qedxfio::parseInteger(m_valueData, m_valueSize);
  if (!read.wellFormed) [[unlikely]]
    reportNotANumber();
  return read.value;
}

[[gnu::cold, gnu::noinline]] void QeDbAsciiDxfFilerImpl::reportNotANumber() {
  // Readers that take a text group as a number know what they do.
  const DxfValueType type = groupCodeValueType(m_code);
  const bool number = type == DxfValueType::Bool || type == DxfValueType::Int8 || type == DxfValueType::Int16 ||
                      type == DxfValueType::Int32 || type == DxfValueType::Int64 || type == DxfValueType::Double ||
                      type == DxfValueType::Angle || type == DxfValueType::Point;
  // Groups of other types are read as numbers on purpose by some callers and cause no warning.
  // Without a loader there is nobody to tell.
  if (!number || !m_loader) return;
  // A file full of them says so a few times, not once a value.
  constexpr int kSaid = 20;
  // The counter goes on, but the twentieth warning is the last and says so itself.
  if (++m_numbersNotRead > kSaid) return;
  // At most 64 bytes of the value are quoted, so that a very long line does not fill the message.
  std::string value(m_valueData, std::min<std::size_t>(m_valueSize, 64));
  if (m_valueSize > value.size()) value += "...";
  std::string text = "Value \"" + value + "\" of group " + std::to_string(m_code) + " on " + placeText() +
                     " is not a number: read as 0";
  if (m_numbersNotRead == kSaid) text += "; further such values are read alike without a word";
  m_loader->reportWarning(QeString::fromUtf8(text), QeDbWarningLoss::kNothingLost);
}

double QeDbAsciiDxfFilerImpl::rdDouble() {
  const double v = valueAsDouble();
  return groupCodeValueType(m_code) == DxfValueType::Angle ? dxfAngleFromFile(v) : v;
}

double QeDbAsciiDxfFilerImpl::rdAngle() {
  double v = valueAsDouble();
  // Angles of these versions are brought into 0 up to 360: -90 becomes 270 and 450 becomes 90. An
  // infinite value is left out because the subtraction would turn it into NaN.
  if (dwgVersion() <= QeDbVersion::kAC1009 && std::isfinite(v)) v -= 360.0 * std::floor(v / 360.0);
  return dxfAngleFromFile(v);
}

QeString QeDbAsciiDxfFilerImpl::rdStringAsRead() { return textAsRead(m_valueData, m_valueSize, true, m_code); }

void QeDbAsciiDxfFilerImpl::rdString(QeString& value) {
  value = decodeValue(m_valueData, m_valueSize, true, m_code);
}

void QeDbAsciiDxfFilerImpl::rdAnsiString(std::string& value) {
  const std::string_view raw = rawValue();
  // Text of bytes below 0x80 reads the same in UTF-8 and in the code page, so undoing the carets
  // is enough. The same way serves files older than kAC701a, whose bytes are kept as they are.
  const bool sevenBit =
      std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (dwgVersion() < QeDbVersion::kAC701a || sevenBit) {
    undoCarets(raw, value);
    return;
  }
  QeDbDxfFiler::rdAnsiString(value);
}

QeDbHandle QeDbAsciiDxfFilerImpl::rdHandle() {
  return qedxfio::parseHexHandle(m_valueData, m_valueSize);
}

QeDbObjectId QeDbAsciiDxfFilerImpl::rdObjectId() {
  // Leading blanks are skipped here too: a padded handle is still a reference.
  return resolveOwnershipId(m_code, idOfHandle(rdHandle()));
}

// Takes the groups code + 10 and code + 20 that may follow an X, such as 20 and 30 after 10. A
// group with another code stays pending, and a coordinate that is missing keeps the value the
// caller put in. With z null, a Z group is left unread too.
void QeDbAsciiDxfFilerImpl::readYZ(int code, double* y, double* z, bool secondPair) {
  if (!peekGroup() || m_code != code + 10) return;
  m_pending = false;
  *y = valueAsDouble();
  if (!peekGroup()) return;
  if (m_code == code + 20 && z) {
    m_pending = false;
    *z = valueAsDouble();
    if (!peekGroup()) return;
  }
  // In these versions an extended-data point may carry Y and Z twice; the second pair overwrites
  // the first.
  if (secondPair && m_code == code + 10 && code > 1000 && dwgVersion() <= QeDbVersion::kAC1009) {
    m_pending = false;
    *y = valueAsDouble();
    if (peekGroup() && m_code == code + 20 && z) {
      m_pending = false;
      *z = valueAsDouble();
    }
  }
}

QeGePoint3d QeDbAsciiDxfFilerImpl::rdPoint3d() {
  // The code and X are taken first, because readYZ looks ahead and thereby replaces m_code and the
  // value.
  const int code = m_code;
  double x = valueAsDouble(), y = 0.0, z = 0.0;
  readYZ(code, &y, &z, true);
  return QeGePoint3d(x, y, z);
}

QeGePoint2d QeDbAsciiDxfFilerImpl::rdPoint2d() {
  const int code = m_code;
  double x = valueAsDouble(), y = 0.0;
  if (peekGroup() && m_code == code + 10) {
    m_pending = false;
    y = valueAsDouble();
    // A Z that follows is taken and dropped, so that the caller does not meet it as a group of its
    // own.
    if (peekGroup() && m_code == code + 20) m_pending = false;
  }
  return QeGePoint2d(x, y);
}

QeGeVector3d QeDbAsciiDxfFilerImpl::rdVector3d() {
  const int code = m_code;
  double x = valueAsDouble(), y = 0.0, z = 0.0;
  readYZ(code, &y, &z, false);
  return QeGeVector3d(x, y, z);
}

QeGeVector2d QeDbAsciiDxfFilerImpl::rdVector2d() {
  const int code = m_code;
  double x = valueAsDouble(), y = 0.0;
  readYZ(code, &y, nullptr, false);
  return QeGeVector2d(x, y);
}

QeGeVector3d QeDbAsciiDxfFilerImpl::rdScale3d() {
  const int code = m_code;
  // A scale that is not given is 1, not 0, so a lone X does not flatten the other two axes.
  double x = valueAsDouble(), y = 1.0, z = 1.0;
  readYZ(code, &y, &z, false);
  return QeGeVector3d(x, y, z);
}

namespace {
// Hex digit values; anything else counts as 0.
constexpr std::array<std::uint8_t, 256> makeNibbles() {
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}
constexpr auto kNibbles = makeNibbles();

#if defined(__SSE2__)
// Sixteen hex digits to eight bytes, one in the low half of each 16-bit
// lane; false where any is not a hex digit.
[[gnu::always_inline]] inline bool hexLanes(const char* v, __m128i& lanes) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
  // Setting bit 0x20 maps A to F onto a to f, so that one range test serves both cases. Digits are
  // tested on the unchanged bytes.
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  // Unsigned ranges as signed compares of values moved down by 128.
  const __m128i fromZero = _mm_sub_epi8(c, _mm_set1_epi8(static_cast<char>('0' + 0x80)));
  const __m128i fromA = _mm_sub_epi8(lower, _mm_set1_epi8(static_cast<char>('a' + 0x80)));
  const __m128i digit = _mm_cmplt_epi8(fromZero, _mm_set1_epi8(-128 + 10));
  const __m128i letter = _mm_cmplt_epi8(fromA, _mm_set1_epi8(-128 + 6));
  if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
  // Picks for each byte the digit or the letter result and undoes the shift by 128. '7' was moved
  // to -121, below the bound of -118, and comes back as 7; 'a' comes back as 10.
  const __m128i value = _mm_or_si128(_mm_and_si128(digit, _mm_add_epi8(fromZero, _mm_set1_epi8(-128))),
                                     _mm_andnot_si128(digit, _mm_add_epi8(fromA, _mm_set1_epi8(-128 + 10))));
  // Each 16-bit lane holds the high digit in its low byte.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x000F)), 4);
  // For "1F" the lane holds 1 in its low byte and 15 in its high byte: 1 shifted up gives 0x10, 15
  // moved down gives 0x0F, together 0x1F.
  lanes = _mm_or_si128(high, _mm_srli_epi16(value, 8));
  return true;
}
#endif

// Pairs of hex digits to bytes. Binary groups are most of a drawing's bytes
// (previews, round-trip records): sixteen bytes at a time where all digits
// are hex.
void decodeHexPairs(const char* v, std::size_t pairs, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Stops at the first block with a character that is not a hex digit and leaves the rest to the
  // narrower steps below. The lanes are at most 255, so packing them to bytes loses nothing.
  for (__m128i a, b; i + 16 <= pairs && hexLanes(v + 2 * i, a) && hexLanes(v + 2 * i + 16, b); i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  for (__m128i a; i + 8 <= pairs && hexLanes(v + 2 * i, a); i += 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, _mm_setzero_si128()));
  // The last few: the eight pairs that end the run, some decoded again.
  if (__m128i a; i < pairs && pairs - i < 8 && pairs >= 8 && hexLanes(v + 2 * (pairs - 8), a)) {
    // With 37 pairs, 32 are done above and 5 remain: this step decodes pairs 29 to 36, and 29 to
    // 31 get the same bytes again. It needs at least eight pairs in all, or it would begin before
    // the text.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + pairs - 8), _mm_packus_epi16(a, _mm_setzero_si128()));
    i = pairs;
  }
#endif
  // Short runs and whatever follows a bad character end up here, where the table counts such a
  // character as 0.
  for (; i < pairs; ++i)
    out[i] = static_cast<std::uint8_t>((kNibbles[static_cast<unsigned char>(v[2 * i])] << 4) |
                                       kNibbles[static_cast<unsigned char>(v[2 * i + 1])]);
}
}  // namespace

bool QeDbAsciiDxfFilerImpl::valueIsWellFormed() {
  const char* v = m_valueData;
  std::size_t n = m_valueSize;
  while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t' || v[n - 1] == '\r')) --n;
  switch (groupCodeValueType(m_code)) {
    case DxfValueType::Double:
    case DxfValueType::Angle:
    case DxfValueType::Point: {
      std::size_t i = 0;
      while (i < n && (v[i] == ' ' || v[i] == '\t')) ++i;
      // from_chars does not accept a leading plus, so it is stepped over, except in "+-1", which
      // stays malformed.
      if (i + 1 < n && v[i] == '+' && v[i + 1] != '-') ++i;
      double value = 0.0;
      const auto res = std::from_chars(v + i, v + n, value);
      // The whole text must be used up. A number out of a double's range, such as 1e999, still
      // counts as well formed, while an empty value does not.
      return i < n && res.ptr == v + n && res.ec != std::errc::invalid_argument;
    }
    case DxfValueType::Int8:
    case DxfValueType::Int16:
    case DxfValueType::Int32: {
      std::size_t i = 0;
      while (i < n && (v[i] == ' ' || v[i] == '\t')) ++i;
      if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
      const std::size_t digits = i;
      while (i < n && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
      // At least one digit after the sign and nothing behind the digits. The size of the number is
      // not checked here.
      return i > digits && i == n;
    }
    case DxfValueType::BinaryChunk:
      // Whole bytes only: an odd digit would be half a byte.
      if (n % 2 != 0) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
      return true;
    default: return true;
  }
}

QeBinaryData QeDbAsciiDxfFilerImpl::rdBinaryChunk() {
  QeBinaryData result;
  rdBinaryChunkInto(result);
  return result;
}

void QeDbAsciiDxfFilerImpl::rdBinaryChunkInto(QeBinaryData& into) {
  auto nibble = [](char c) { return kNibbles[static_cast<unsigned char>(c)]; };
  const std::size_t n = m_valueSize;
  into.resize((n + 1) / 2);
  if (n == 0) return;
  std::uint8_t* out = into.writableData();
  const char* v = m_valueData;
  const char* const end = v + n;
  // With an odd count the first digit is a byte by itself, so that the rest falls into pairs:
  // "ABC" gives 0A BC.
  if (n % 2 == 1) *out++ = nibble(*v++);
  decodeHexPairs(v, static_cast<std::size_t>(end - v) / 2, out);
}

// Writing.

void QeDbAsciiDxfFilerImpl::setPrecision(int precision) {
  m_precision = precision < 0 ? 0 : precision;
  // Half a unit of the last decimal place: at precision 6 anything smaller than 0.0000005 would
  // round to zero.
  m_zeroThreshold = 0.5 * std::pow(10.0, -m_precision);
}

void QeDbAsciiDxfFilerImpl::writeLine(const std::string& text) {
  // The window holds bytes read ahead from the stream, so it is given up before the stream is
  // written to.
  if (m_windowStream) dropWindow();
  QeStreamBuf* s = requireStream();
  s->writeBytes(text.data(), text.size());
  s->writeBytes("\r\n", 2);
}

void QeDbAsciiDxfFilerImpl::writeCode(int code) {
  std::string line = std::to_string(code);
  // Pads to three places, the form plainCode recognises without its loop: 0 becomes "  0", and
  // 1001 stays as it is.
  if (line.size() < 3) line.insert(0, 3 - line.size(), ' ');
  writeLine(line);
}

void QeDbAsciiDxfFilerImpl::writeInt(int code, std::int64_t value, int width) {
  writeCode(code);
  std::string line = std::to_string(value);
  if (line.size() < static_cast<std::size_t>(width)) line.insert(0, width - line.size(), ' ');
  writeLine(line);
}

// Writes a double with a given number of decimals, where a negative precision means the one set
// for the filer. Values too small for it become "0.0", which also avoids a minus sign before a
// zero.
std::string QeDbAsciiDxfFilerImpl::formatDxfDouble(double value, int precision) const {
  if (precision < 0) precision = m_precision;
  if (precision > 17) precision = 17;
  const double threshold = precision == m_precision ? m_zeroThreshold : 0.5 * std::pow(10.0, -precision);
  const double mag = std::fabs(value);
  if (mag < threshold) return "0.0";
  char buf[400];
  if (mag >= 1e16) {
    // There is no number for infinity in the text, so the largest finite double of the same sign
    // stands in for it.
    if (std::isinf(value)) value = value > 0 ? 1.7976931348623157e308 : -1.7976931348623157e308;
    const int digits = precision == 16 ? 15 : precision;
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits);
    std::string out(buf, r.ptr);
    // Upper-case E and at least two exponent digits; a three-digit exponent
    // is kept as it is.
    const auto e = out.find('e');
    if (e != std::string::npos) out[e] = 'E';
    return out;
  }
  int digits = precision;
  if (mag >= 1) {
    // e is the number of digits before the point, and the decimals are cut so that both together
    // make at most 16. At precision 16, 1234.5 has e = 4 and gets 12 decimals, which the trimming
    // below shortens to "1234.5".
    const int e = static_cast<int>(std::floor(std::log10(mag))) + 1;
    if (e + digits > 16) digits = std::max(0, 16 - e);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  std::string out(buf, r.ptr);
  const auto point = out.find('.');
  if (point != std::string::npos) {
    // One digit always stays behind the point: "1.000000" becomes "1.0". At precision 0 there is
    // no point, and the zeros of a whole number such as 100 are not touched.
    std::size_t end = out.size();
    while (end > point + 2 && out[end - 1] == '0') --end;
    out.resize(end);
  }
  return out;
}

void QeDbAsciiDxfFilerImpl::wrDouble(int code, double value, int precision) {
  // Converts by the type of the code, as rdDouble does when reading. wrAngle converts whatever the
  // code is.
  if (groupCodeValueType(code) == DxfValueType::Angle) value = dxfAngleToFile(value);
  writeCode(code);
  writeLine(formatDxfDouble(value, precision));
}

void QeDbAsciiDxfFilerImpl::wrAngle(int code, double radians, int precision) {
  writeCode(code);
  writeLine(formatDxfDouble(dxfAngleToFile(radians), precision));
}

void QeDbAsciiDxfFilerImpl::wrPoint3d(int code, const QeGePoint3d& value, int precision) {
  const double c[3] = {value.x, value.y, value.z};
  for (int i = 0; i < 3; ++i) {
    writeCode(code + 10 * i);
    writeLine(formatDxfDouble(c[i], precision));
  }
  // Release-12 files repeat Y and Z of an extended-data point: the second
  // pair is the one their readers keep.
  if (code > 1010 && dwgVersion() <= QeDbVersion::kAC1009) {
    // A point under 1011 is written as 1011, 1021, 1031, 1021, 1031, the order that readYZ takes
    // in with its second pair.
    for (int i = 1; i < 3; ++i) {
      writeCode(code + 10 * i);
      writeLine(formatDxfDouble(c[i], precision));
    }
  }
}

void QeDbAsciiDxfFilerImpl::wrScale3d(int code, const QeGeVector3d& value, int precision) {
  const double c[3] = {value.x, value.y, value.z};
  for (int i = 0; i < 3; ++i) {
    writeCode(code + 10 * i);
    writeLine(formatDxfDouble(c[i], precision));
  }
}

void QeDbAsciiDxfFilerImpl::wrVector2d(int code, const QeGeVector2d& value, int) {
  writeCode(code);
  writeLine(formatDxfVectorComponent(value.x));
  writeCode(code + 10);
  writeLine(formatDxfVectorComponent(value.y));
}

// Writes up to 16 significant digits, not a fixed number of decimals, so small components of a
// direction keep their accuracy. This is why the vector calls ignore the precision passed to them.
std::string QeDbAsciiDxfFilerImpl::formatDxfVectorComponent(double value) {
  if (value == 0.0) return "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
  std::string out(buf, r.ptr);
  const auto e = out.find('e');
  if (e == std::string::npos) {
    // A whole number gets a decimal part, so 1 is written "1.0". Infinity and NaN come out as
    // words and are left alone.
    if (out.find('.') == std::string::npos && std::isfinite(value)) out += ".0";
    return out;
  }
  // Upper-case E, no leading zeros in the exponent.
  out[e] = 'E';
  // Steps over the sign and drops zeros while another digit follows: "1e-05" becomes "1E-5".
  std::size_t digits = e + 1;
  if (digits < out.size() && (out[digits] == '+' || out[digits] == '-')) ++digits;
  while (digits + 1 < out.size() && out[digits] == '0') out.erase(digits, 1);
  return out;
}

void QeDbAsciiDxfFilerImpl::wrVector3d(int code, const QeGeVector3d& value, int) {
  const double c[3] = {value.x, value.y, value.z};
  for (int i = 0; i < 3; ++i) {
    writeCode(code + 10 * i);
    writeLine(formatDxfVectorComponent(c[i]));
  }
}

void QeDbAsciiDxfFilerImpl::wrString(int code, const QeString& value) {
  // Control characters and "^" in caret form, then the file's encoding.
  std::u16string escaped;
  // A line end inside the text would otherwise end the value line and shift all groups after it. A
  // tab (9) becomes "^I", and the caret itself becomes "^ ", so that reading can tell the two
  // apart.
  for (char16_t c : value.view()) {
    if (c < 32) {
      escaped.push_back(u'^');
      escaped.push_back(static_cast<char16_t>(c + 64));
    } else if (c == u'^') {
      escaped += u"^ ";
    } else {
      escaped.push_back(c);
    }
  }
  std::string bytes;
  if (dwgVersion() >= QeDbVersion::kAC701a)
    Utf16ToUtf8(escaped.data(), static_cast<int>(escaped.size()), bytes);
  else
    UnicodeToCodePageText(codePage(), escaped.data(), static_cast<int>(escaped.size()), bytes);
  writeCode(code);
  writeLine(bytes);
}

void QeDbAsciiDxfFilerImpl::wrAnsiString(int code, std::string_view text) {
  // From kAC701a on the bytes are UTF-8, where the bytes of a longer character are all 0x80 or
  // above and cannot be mistaken for a caret. Page 0 therefore switches the lead byte test off.
  const int page = dwgVersion() < QeDbVersion::kAC701a ? codePage() : 0;
  const bool multiByte = page != 0 && IsMultiByteCodePage(page);
  std::string& escaped = m_escaped;
  escaped.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and is copied as a single byte.
    if (multiByte && IsLeadByte(c, page) && i + 1 < text.size()) {
      // A trail byte may look like "^" or a control character.
      escaped.push_back(text[i]);
      escaped.push_back(text[++i]);
    } else if (c < 32) {
      escaped.push_back('^');
      escaped.push_back(static_cast<char>(c + 64));
    } else if (c == '^') {
      escaped += "^ ";
    } else {
      escaped.push_back(text[i]);
    }
  }
  writeRawGroup(code, escaped);
}

// The bytes go out unchanged, so the caller must already have put control characters into caret
// form.
void QeDbAsciiDxfFilerImpl::writeRawGroup(int code, const std::string& bytes) {
  writeCode(code);
  writeLine(bytes);
}

void QeDbAsciiDxfFilerImpl::wrHandle(int code, const QeDbHandle& value) {
  char buf[20];
  // to_chars writes lower-case digits and no terminator: the string is cut at r.ptr and then
  // raised to upper case. A zero handle gives "0".
  auto r = std::to_chars(buf, buf + sizeof buf, value.value(), 16);
  std::string text(buf, r.ptr);
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  writeCode(code);
  writeLine(text);
}

void QeDbAsciiDxfFilerImpl::wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t done = 0;
  do {
    // At most 127 bytes, which are 254 hex digits, go into one group: 300 bytes become groups of
    // 127, 127 and 46, all under the same code. As the test comes last, an empty chunk still
    // writes one group with an empty value.
    const std::size_t n = std::min<std::size_t>(127, length - done);
    std::string line;
    line.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      line.push_back(kHex[data[done + i] >> 4]);
      line.push_back(kHex[data[done + i] & 15]);
    }
    writeCode(code);
    writeLine(line);
    done += n;
  } while (done < length);
}
