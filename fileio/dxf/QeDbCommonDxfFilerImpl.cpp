#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"

#include "database/core/QeDbClassRows.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "database/core/QeDbHandleText.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDxfItemCopy.h"
#include "fileio/dxf/QeDbDxfWriter.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDxfGroupCodes.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

// Made only over a stream, by the loader.
QEDB_DEFINE_MEMBERS(QeDbCommonDxfFilerImpl, QeDbDxfFiler, u"QeDbCommonDxfFilerImpl", QE_RX_NO_CONS)

QeAuditInfo* QeDbCommonDxfFilerImpl::auditInfo() const {
  return m_controller ? m_controller->auditInfo() : nullptr;
}

QeStreamBuf* QeDbCommonDxfFilerImpl::requireStream() const {
  if (!m_stream) throw QeError(eQeNotApplicable);
  return m_stream.get();
}

void QeDbCommonDxfFilerImpl::notWritable() { throw QeError(eQeNotImplementedYet); }

void QeDbCommonDxfFilerImpl::valueTooLong(const std::string& place) {
  qeThrowLoadError(eQeStringTooLong, QeString::fromUtf8(place + " holds more than " + std::to_string(kMaxValueBytes) +
                                                       " bytes without an end: no group of a DXF file is that long"));
}

namespace {
// Text that every code page and UTF-8 give back unchanged, byte for unit:
// no byte above 0x7F, no NUL, no "\U+" escape and, where carets count, no
// caret. Most group values are such text.
bool isPlainByte(unsigned char b, bool carets) { return b != 0 && b < 0x80 && b != '\\' && (b != '^' || !carets); }

bool isPlainBytes(const char* bytes, std::size_t count, bool carets) {
  for (std::size_t i = 0; i < count; ++i)
    if (!isPlainByte(static_cast<unsigned char>(bytes[i]), carets)) return false;
  return true;
}

#if defined(__SSE2__)
// The bytes of a block that are not plain, a bit each.
struct QeDxfPlainBlockTest {
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i caret;
  explicit QeDxfPlainBlockTest(bool carets) : caret(_mm_set1_epi8(carets ? '^' : 0)) {}
  int notPlain(__m128i b) const {
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_setzero_si128()), _mm_cmpeq_epi8(b, backslash)),
                                         _mm_cmpeq_epi8(b, caret));
    return _mm_movemask_epi8(_mm_or_si128(special, b));
  }
};
#endif

// Long values (a record's texts, a drawing's notes): sixteen bytes a step.
[[gnu::noinline]] bool isPlainLongText(const char* bytes, std::size_t count, bool carets) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const QeDxfPlainBlockTest test(carets);
  for (; i + 16 <= count; i += 16)
    if (test.notPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))) != 0) return false;
#endif
  return isPlainBytes(bytes + i, count - i, carets);
}

// Short values, most of them, stay a loop where they are asked about.
inline bool isPlainText(const char* bytes, std::size_t count, bool carets) {
  return count >= 16 ? isPlainLongText(bytes, count, carets) : isPlainBytes(bytes, count, carets);
}
}  // namespace

bool QeDbCommonDxfFilerImpl::textEquals(const char* bytes, std::size_t count, std::u16string_view text,
                                        bool carets) const {
  // Plain bytes decode one to one whatever follows them: the first plain
  // byte that differs settles it.
  const std::size_t common = std::min(count, text.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  // Subclass markers are tested on every record: eight characters a step
  // while the bytes are plain and equal; the byte loop finds the first that
  // is not.
  const QeDxfPlainBlockTest test(carets);
  const __m128i zero = _mm_setzero_si128();
  auto plainAndEqual = [&](std::size_t at) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
    // Characters past 0xFF saturate to bytes that are not plain.
    const __m128i t = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)), zero);
    const int notPlain = test.notPlain(b) & 0xFF;
    const int differ = ~_mm_movemask_epi8(_mm_cmpeq_epi8(b, t)) & 0xFF;
    return (notPlain | differ) == 0;
  };
  for (; i + 8 <= common; i += 8)
    if (!plainAndEqual(i)) break;
  // The last eight, overlapping the step before: no byte loop for the tail.
  if (i < common && common >= 8 && i + 8 > common && plainAndEqual(common - 8)) i = common;
#endif
  for (; i < common; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!isPlainByte(b, carets)) break;
    if (static_cast<char16_t>(b) != text[i]) return false;
  }
  if (i == common && isPlainBytes(bytes + i, count - i, carets)) return count == text.size();
  return decodeText(bytes, count, carets).view() == text;
}

namespace {
// The group of a text's, an attribute's or a record's own string.
constexpr int kPrimaryTextCode = 1;
}  // namespace

namespace {
std::uint64_t loadSharedWord(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Up to 24 bytes as three words, zero past the last byte, read without
// touching a byte beyond them.
void sharedValueWords(const char* bytes, std::size_t count, std::uint64_t (&words)[3]) {
  words[0] = words[1] = words[2] = 0;
  if (count >= 8) {
    const std::size_t full = count / 8;
    for (std::size_t i = 0; i < full; ++i) words[i] = loadSharedWord(bytes + 8 * i);
    if (const std::size_t rest = count % 8) words[full] = loadSharedWord(bytes + count - 8) >> (8 * (8 - rest));
  } else if (count >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, bytes, 4);
    std::memcpy(&hi, bytes + count - 4, 4);
    words[0] = lo | ((std::uint64_t{hi} >> (8 * (8 - count))) << 32);
  } else {
    for (std::size_t i = 0; i < count; ++i) words[0] |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
}
}  // namespace

QeString QeDbCommonDxfFilerImpl::decodeValue(const char* bytes, std::size_t count, bool carets, int code) const {
  constexpr std::size_t kMaxShared = sizeof(SharedValue::bytes);
  static_assert(kMaxShared == 24);
  if (count == 0 || count > kMaxShared) return decodeText(bytes, count, carets);
  std::uint64_t key[3];
  sharedValueWords(bytes, count, key);
  const std::uint64_t h =
      (key[0] ^ (key[1] * 0xC2B2AE3D27D4EB4Full) ^ (key[2] * 0x165667B19E3779F9ull) ^ count) * 0x9E3779B97F4A7C15ull;
  static_assert(kSharedSets == 256);
  if (!m_sharedValues) {
    // A set of primary texts for every 8 KB of the file, 256 to 8192.
    const std::uint64_t length = stream() ? stream()->length() : 0;
    m_primarySetBits = 8;
    while (m_primarySetBits < 13 && (std::uint64_t(1) << (m_primarySetBits + 13)) < length) ++m_primarySetBits;
    m_sharedValues = std::make_unique<SharedSet[]>(kSharedSets + (std::size_t(1) << m_primarySetBits));
  }
  SharedSet& set =
      m_sharedValues[code == kPrimaryTextCode ? kSharedSets + (h >> (64 - m_primarySetBits)) : (h >> 56)];
  // The text of the bytes depends on the version and code page in force.
  for (std::uint8_t i = 0; i < 2; ++i) {
    const SharedValue& slot = set.way[i];
    if (loadSharedWord(slot.bytes) == key[0] && loadSharedWord(slot.bytes + 8) == key[1] &&
        loadSharedWord(slot.bytes + 16) == key[2] && slot.size == count &&
        slot.carets == carets && slot.version == m_version && slot.codePage == m_codePage) {
      set.last = i;
      return slot.text;
    }
  }
  set.last ^= 1;
  SharedValue& slot = set.way[set.last];
  slot.text = decodeText(bytes, count, carets);
  std::memcpy(slot.bytes, key, sizeof key);  // zero past the value, as the key
  slot.size = static_cast<std::uint8_t>(count);
  slot.carets = carets;
  slot.version = m_version;
  slot.codePage = m_codePage;
  return slot.text;
}

bool QeDbCommonDxfFilerImpl::isPlainValue(const char* bytes, std::size_t count, bool carets) {
  return isPlainText(bytes, count, carets);
}

QeString QeDbCommonDxfFilerImpl::textAsRead(const char* bytes, std::size_t count, bool carets, int code) const {
  if (m_version >= QeDbVersion::kAC701a || m_codePage == kQeThreadAnsiCodePage || count == 0 ||
      count > static_cast<std::size_t>(std::numeric_limits<int>::max()) || isPlainText(bytes, count, carets))
    return decodeValue(bytes, count, carets, code);
  const std::string_view raw(bytes, count);
  const bool hasCaret = carets && raw.find('^') != std::string_view::npos;
  if (!hasCaret && raw.find('\0') == std::string_view::npos)
    return QeString(bytes, static_cast<int>(count), m_codePage);
  // Carets undone byte by byte, as the text undoes them: kept only where
  // that reads the same (a trail byte of a double-byte page may be '^'),
  // and so is a NUL the bytes would stop at.
  std::string undone;
  if (hasCaret) undoCarets(raw, undone);
  const std::string_view plain = hasCaret ? std::string_view(undone) : raw;
  const QeString decoded = decodeValue(bytes, count, carets, code);
  QeString kept(plain.data(), static_cast<int>(plain.size()), m_codePage);
  return kept.view() == decoded.view() ? kept : decoded;
}

void QeDbCommonDxfFilerImpl::undoCarets(std::string_view raw, std::string& out) {
  if (raw.find('^') == std::string_view::npos) {
    out.assign(raw);
    return;
  }
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '^' && i + 1 < raw.size()) {
      const char n = raw[++i];
      out.push_back(n == ' ' ? '^' : static_cast<char>(n - 64));
    } else {
      out.push_back(raw[i]);
    }
  }
}

QeString QeDbCommonDxfFilerImpl::decodeText(const char* bytes, std::size_t count, bool carets) const {
  if (count > 0 && count <= 256) {
    // Short plain text (most values): checked and widened in one pass, then
    // one block.
    char16_t wide[256];
    std::size_t i = 0;
    for (; i < count && isPlainByte(static_cast<unsigned char>(bytes[i]), carets); ++i)
      wide[i] = static_cast<unsigned char>(bytes[i]);
    if (i == count) return QeString(wide, static_cast<int>(count));
  } else if (count > 256 && count <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
             isPlainText(bytes, count, carets)) {
    // One block, no code-page pass.
    QeString text;
    char16_t* out = text.writableBufferOfLength(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
    return text;
  }
  std::u16string wide;
  if (count > 0) {
    if (m_version >= QeDbVersion::kAC701a)
      Utf8ToUtf16(bytes, static_cast<int>(count), wide);
    else
      CodePageTextToUnicode(m_codePage, bytes, static_cast<int>(count), wide);
  }
  QeString text{std::u16string_view(wide)};
  return carets ? qedxfio::decodeCaretText(text) : text;
}

QeDbObjectId QeDbCommonDxfFilerImpl::idOfHandle(QeDbHandle handle) const {
  if (handle.isNull() || !m_database) return QeDbObjectId();
  return m_database->objectIdOfHandle(handle, true);
}

void QeDbCommonDxfFilerImpl::setController(QeDbFilerController* controller) {
  m_controller = controller;
  m_loader = dynamic_cast<QeDbDxfLoader*>(controller);
}

QeDbObjectId QeDbCommonDxfFilerImpl::resolveOwnershipId(int code, const QeDbObjectId& id) const {
  if (!m_loader || id.isNull()) return id;
  const DxfValueType type = groupCodeValueType(code);
  if (type != DxfValueType::SoftOwnershipId && type != DxfValueType::HardOwnershipId) return id;
  const QeDbObjectId owner = m_loader->currentObject();
  QeDbStub* stub = id.stub();
  if (!owner.isNull() && stub && stub->ownerId().isNull() && id != owner) stub->setOwnerId(owner);
  return id;
}

void QeDbCommonDxfFilerImpl::copyItem(QeDbDxfFiler* source) { qedbCopyDxfItem(source, this); }

void QeDbCommonDxfFilerImpl::wrObjectId(int code, const QeDbObjectId& id) {
  if (id.isNull() || id.isErased()) {
    wrHandle(code, QeDbHandle());
    return;
  }
  const DxfValueType type = groupCodeValueType(code);
  if (m_controller && (type == DxfValueType::SoftOwnershipId || type == DxfValueType::HardOwnershipId))
    if (QeDbDxfWriterPtr writer = QeDbDxfWriterPtr::query(m_controller)) writer->appendOwnedObject(id);
  wrHandle(code, id.handle());
}

namespace qedxfio {

QeString decodeCaretText(const QeString& text) {
  const std::u16string_view in = text.view();
  if (in.find(u'^') == std::u16string_view::npos) return text;
  std::u16string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'^' && i + 1 < in.size()) {
      const char16_t n = in[++i];
      out.push_back(n == u' ' ? u'^' : static_cast<char16_t>(n - 64));
    } else {
      out.push_back(c);
    }
  }
  return QeString(std::u16string_view(out));
}

namespace {
// Where the white space that leads a number ends. Writers right-align
// numbers with blanks: runs of them are stepped over eight at a time.
std::size_t afterLeadingWhite(const char* text, std::size_t count) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  std::size_t i = 0;
  for (;;) {
    while (count - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text + i, 8);
      if (word != kBlanks) break;
      i += 8;
    }
    while (i < count && text[i] == ' ') ++i;
    if (i < count && text[i] >= 9 && text[i] <= 13) {
      ++i;
      continue;
    }
    return i;
  }
}
}  // namespace

ParsedNumber<std::int64_t> parseInteger(const char* text, std::size_t count) {
  std::size_t i = afterLeadingWhite(text, count);
  bool negative = false;
  if (i < count && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Eighteen digits or fewer (every group's number) cannot overflow: no
  // check a digit.
  std::size_t digitsEnd = i;
  while (digitsEnd < count && digitsEnd - i <= 18 && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
  if (digitsEnd - i <= 18) {
    std::uint64_t magnitude = 0;
    for (std::size_t k = i; k < digitsEnd; ++k) magnitude = magnitude * 10 + static_cast<unsigned>(text[k] - '0');
    const auto value = static_cast<std::int64_t>(magnitude);
    return {negative ? -value : value, digitsEnd != i};
  }
  // Accumulate as a negative number so that the minimum fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool saturated = false;
  const std::size_t first = i;
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    if (value < (kMin + d) / 10) {
      saturated = true;
      break;
    }
    value = value * 10 - d;
  }
  const bool wellFormed = i != first;
  if (saturated) return {negative ? kMin : std::numeric_limits<std::int64_t>::max(), wellFormed};
  if (negative) return {value, wellFormed};
  return {value == kMin ? std::numeric_limits<std::int64_t>::max() : -value, wellFormed};
}

ParsedNumber<double> parseReal(const char* text, std::size_t count) {
  std::size_t i = afterLeadingWhite(text, count);
  // from_chars takes no plus sign.
  if (i + 1 < count && text[i] == '+' && text[i + 1] != '-') ++i;
  if (count - i <= 17) {
    // Short plain decimals (at most 15 digits: "0.0", "12.5") are exact as
    // an integer over a power of ten below 10^23, and one division rounds
    // them as the full conversion would; longer texts go to it directly.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t j = i;
    const bool negative = j < count && text[j] == '-';
    if (negative) ++j;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    for (; j < count && text[j] >= '0' && text[j] <= '9'; ++j, ++digits) mantissa = mantissa * 10 + unsigned(text[j] - '0');
    if (j < count && text[j] == '.')
      for (++j; j < count && text[j] >= '0' && text[j] <= '9'; ++j, ++digits, ++fraction)
        mantissa = mantissa * 10 + unsigned(text[j] - '0');
    if (digits > 0 && digits <= 15 && (j == count || (text[j] != 'e' && text[j] != 'E'))) {
      const double value = static_cast<double>(mantissa) / kPowers[fraction];
      return {negative ? -value : value, true};
    }
  }
  double value = 0.0;
  const auto res = std::from_chars(text + i, text + count, value);
  const bool wellFormed = res.ec != std::errc::invalid_argument;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone: give what the conversion would.
    const bool neg = i < count && text[i] == '-';
    std::size_t j = i + (neg ? 1 : 0);
    bool big = true;
    // An exponent with a minus sign means underflow.
    for (std::size_t k = j; k + 1 < count; ++k)
      if ((text[k] == 'e' || text[k] == 'E') && text[k + 1] == '-') big = false;
    value = big ? std::numeric_limits<double>::infinity() : 0.0;
    if (neg) value = -value;
  } else if (res.ec != std::errc()) {
    value = 0.0;
  }
  return {value, wellFormed};
}

QeDbHandle parseHexHandle(const char* text, std::size_t count, bool* wellFormed) {
  QeDbHandle handle;
  const bool ok = qedbParseHandle(text, count, handle);
  if (wellFormed) *wellFormed = ok;
  return handle;
}

}  // namespace qedxfio

namespace {
constexpr std::size_t kWindowSize = 16 * 1024;
}

void QeDbCommonDxfFilerImpl::dropWindow() {
  if (m_windowStream && m_windowStream == stream() && m_windowPos < m_windowLen)
    requireStream()->seek(static_cast<std::int64_t>(m_windowStart + m_windowPos), kQeSeekFromStart);
  m_windowStream = nullptr;
  m_windowPos = m_windowLen = 0;
}

std::uint64_t QeDbCommonDxfFilerImpl::streamPosition() const { return requireStream()->tell(); }

bool QeDbCommonDxfFilerImpl::refillWindow() {
  QeStreamBuf* s = requireStream();
  if (m_windowStream != s) {
    m_windowStream = s;
    m_windowStart = s->tell();
    m_windowPos = m_windowLen = 0;
  }
  if (m_windowPos < m_windowLen) return true;
  m_windowStart += m_windowLen;
  m_windowPos = m_windowLen = 0;
  const std::uint64_t length = s->length();
  const std::uint64_t at = s->tell();
  if (at >= length) return false;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, length - at));
  // A mapped file's bytes are read where they lie, not copied.
  if (const std::uint8_t* inPlace = s->readInPlace(n)) {
    m_windowData = reinterpret_cast<const char*>(inPlace);
  } else {
    if (m_window.size() < n) m_window.resize(kWindowSize);
    s->readBytes(m_window.data(), n);
    m_windowData = m_window.data();
  }
  m_windowStart = at;
  m_windowLen = n;
  return true;
}
