#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbRoundTripItems.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/text/QeMTextCodePage.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

namespace {

constexpr std::size_t kMaxTextCount = 32767;
constexpr std::size_t kMaxChunk = 255;
// Bytes read at a time when a filer cannot tell how much data it has left,
// so that a damaged count cannot make one huge allocation.
constexpr std::size_t kReadStep = 65536;

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putDouble(std::uint8_t* p, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put64(p, bits);
}

bool isTextType(DxfValueType t) { return isStringValueType(t); }

int systemCodePage() {
  QeRxSystemServices* services = QeCurrentSystemServices();
  return services ? services->ansiCodePageId() : kQeThreadAnsiCodePage;
}

// Codes whose result buffers keep an id rather than a handle.
bool keepsIdOnly(int code) { return code == -1 || code == -2 || code >= 5000; }

}  // namespace

// ---------------------------------------------------------------------------
// Item cursor

double readCheckedDouble(const std::uint8_t* bytes) {
  const std::uint64_t bits = get64(bytes);
  const std::uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

int QeDbXrecordIteratorImpl::curRestype() const {
  if (!(m_pos + 1 < m_data->size())) throw QeError(eQeInvalidIndex);
  return static_cast<std::int16_t>(get16(m_data->data() + m_pos));
}

void QeDbXrecordIteratorImpl::setRestype(int code) {
  if (!(m_pos + 1 < m_data->size())) throw QeError(eQeInvalidIndex);
  put16(m_data->data() + m_pos, static_cast<std::uint16_t>(code));
}

void QeDbXrecordIteratorImpl::requireValueBytes(std::size_t count) const {
  const std::size_t size = m_data->size();
  const std::size_t start = m_pos + static_cast<std::size_t>(groupCodeSize());
  if (start > size || size - start < count) throw QeError(eQeInvalidIndex);
}

std::size_t QeDbXrecordIteratorImpl::textCount() const {
  requireValueBytes(2);
  return get16(m_data->data() + m_pos + groupCodeSize());
}

std::uint8_t* QeDbXrecordIteratorImpl::curValuePtr() {
  if (m_data->empty()) throw QeError(eQeInvalidIndex);
  return m_data->data() + m_pos + groupCodeSize();
}

namespace {
std::size_t itemValueSize(const std::uint8_t* data, std::size_t total, std::size_t pos, bool classic,
                          DxfValueType& type) {
  return qedbXrecordItemValueSize(data, total, pos, classic, type);
}
}  // namespace

std::size_t QeDbXrecordIteratorImpl::curItemSize() {
  if (m_sizeCache) return m_sizeCache;
  // Asked for every item of every xrecord a load walks: the buffer is
  // looked at once, with the same checks as the single reads.
  const std::size_t total = m_data->size();
  if (!(m_pos + 1 < total)) throw QeError(eQeInvalidIndex);
  DxfValueType t = DxfValueType::None;
  const std::size_t size = itemValueSize(m_data->data(), total, m_pos, isClassic(), t);
  if (size == 0) {
    if (t == DxfValueType::None) throw QeError(eQeInvalidGroupCode);
    throw QeError(eQeInvalidIndex);
  }
  m_sizeCache = size;
  m_typeCache = static_cast<int>(t);
  return size;
}

void QeDbXrecordIteratorImpl::reserve(std::size_t valueSize) {
  std::vector<std::uint8_t>& data = *m_data;
  const std::size_t codeSize = static_cast<std::size_t>(groupCodeSize());
  if (atEnd()) {
    m_pos = data.size();
    data.resize(m_pos + codeSize + valueSize, 0);
  } else {
    const std::size_t current = curItemSize();
    const std::size_t valueStart = m_pos + codeSize;
    if (valueSize > current)
      data.insert(data.begin() + static_cast<std::ptrdiff_t>(valueStart + current), valueSize - current, 0);
    else if (valueSize < current)
      data.erase(data.begin() + static_cast<std::ptrdiff_t>(valueStart + valueSize),
                 data.begin() + static_cast<std::ptrdiff_t>(valueStart + current));
  }
  m_sizeCache = valueSize;
}

std::uint8_t* QeDbXrecordIteratorImpl::putItem(int code, std::size_t valueSize) {
  std::vector<std::uint8_t>& data = *m_data;
  if (m_pos != data.size()) {
    reserve(valueSize);
    setRestype(code);
    return curValuePtr();
  }
  // At the end, as a reader puts every item: appended in one step.
  constexpr std::size_t codeSize = 2;
  data.resize(m_pos + codeSize + valueSize);
  std::uint8_t* item = data.data() + m_pos;
  put16(item, static_cast<std::uint16_t>(code));
  m_sizeCache = valueSize;
  return item + codeSize;
}

namespace {
// Widens the leading bytes of a classic text up to the first that is 0,
// '\\' or above 0x7F: such text reads alike in every code page. The count
// widened.
std::size_t widenPlainAscii(const std::uint8_t* text, std::size_t n, char16_t* wide) {
  std::size_t i = 0;
  // Eight bytes a step while none can be 0, '\\' or above 0x7F; a word
  // that might hold one is left to the byte loop.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text + i, 8);
    if ((v | (v - kOnes) | ((v ^ (kOnes * '\\')) - kOnes)) & kHigh) break;
    // Each byte to a unit of its own, four at a time (little-endian).
    auto spread = [](std::uint64_t four) {
      four = (four | (four << 16)) & 0x0000FFFF0000FFFFull;
      return (four | (four << 8)) & 0x00FF00FF00FF00FFull;
    };
    const std::uint64_t low = spread(v & 0xFFFFFFFFull), high = spread(v >> 32);
    std::memcpy(wide + i, &low, 8);
    std::memcpy(wide + i + 4, &high, 8);
  }
  for (; i < n; ++i) {
    const std::uint8_t b = text[i];
    if (b == 0 || b >= 0x80 || b == '\\') break;
    wide[i] = b;
  }
  return i;
}

// Short plain texts (most round-trip keys) skip the code page.
constexpr std::size_t kPlainTextLimit = 128;

// A classic text's page byte, or the system's page where it names none.
int classicTextPage(int codePage) { return IsValidCodePageId(codePage) ? codePage : systemCodePage(); }

// A classic text (count, page, bytes at `value`) through its code page.
void classicTextThroughPage(const std::uint8_t* value, std::size_t n, std::u16string& out) {
  int codePage = value[2];
  // Only a byte above 0x7F reads by its page: text without one (a path's
  // backslashes) asks nothing of the platform.
  const std::uint8_t* text = value + 3;
  if (std::any_of(text, text + n, [](std::uint8_t b) { return b >= 0x80; })) codePage = classicTextPage(codePage);
  CodePageTextToUnicode(codePage, reinterpret_cast<const char*>(value + 3), static_cast<int>(n), out);
}
}  // namespace

QeString QeDbXrecordIteratorImpl::getString() {
  const std::size_t total = m_data->size();
  const std::size_t start = m_pos + static_cast<std::size_t>(groupCodeSize());
  if (start > total || total - start < 2) throw QeError(eQeInvalidIndex);
  const std::uint8_t* value = m_data->data() + start;
  const std::size_t n = get16(value);
  if (total - start < n + 3) throw QeError(eQeInvalidIndex);
  m_sizeCache = n + 3;
  std::u16string text;
  if (n <= kPlainTextLimit) {
    char16_t wide[kPlainTextLimit];
    const std::size_t i = widenPlainAscii(value + 3, n, wide);
    if (i == n || value[3 + i] == 0) return QeString(wide, static_cast<int>(i));
  } else {
    text.resize(n);
    const std::size_t i = widenPlainAscii(value + 3, n, text.data());
    if (i == n || value[3 + i] == 0) return QeString(std::u16string_view(text.data(), i));
  }
  classicTextThroughPage(value, n, text);
  return QeString(std::u16string_view(text));
}

std::u16string_view qedbXrecordTextView(QeDbXrecordIteratorImpl& it, std::u16string& scratch) {
  it.curItemSize();  // checks the whole text is there
  const std::uint8_t* value = it.curValuePtr();
  const std::size_t n = get16(value);
  if (!it.isClassic()) {
    scratch.resize(n);
    for (std::size_t i = 0; i < n; ++i) scratch[i] = static_cast<char16_t>(get16(value + 2 + 2 * i));
    return scratch;
  }
  if (n <= kPlainTextLimit) {
    if (scratch.size() < kPlainTextLimit) scratch.resize(kPlainTextLimit);
    const std::size_t i = widenPlainAscii(value + 3, n, scratch.data());
    if (i == n || value[3 + i] == 0) return std::u16string_view(scratch.data(), i);
  }
  classicTextThroughPage(value, n, scratch);
  return scratch;
}

namespace {
constexpr std::uint64_t kUnitOnes = 0x0001000100010001ull;

// Units all of 1..0x7F, four a step.
bool isPlainAsciiText(const char16_t* units, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t v;
    std::memcpy(&v, units + i, 8);
    // A unit above 0x7F, or one of 0 (borrows into its top bit).
    if ((v & 0xFF80FF80FF80FF80ull) || ((v - kUnitOnes) & ~v & 0x8000800080008000ull)) return false;
  }
  for (; i < count; ++i)
    if (units[i] == 0 || units[i] >= 0x80) return false;
  return true;
}

void narrowAsciiText(const char16_t* units, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t v;
    std::memcpy(&v, units + i, 8);
    const std::uint32_t four = static_cast<std::uint32_t>((v & 0xFF) | ((v >> 8) & 0xFF00) | ((v >> 16) & 0xFF0000) |
                                                          ((v >> 24) & 0xFF000000));
    put16(out + i, static_cast<std::uint16_t>(four));
    put16(out + i + 2, static_cast<std::uint16_t>(four >> 16));
  }
  for (; i < count; ++i) out[i] = static_cast<std::uint8_t>(units[i]);
}

// A classic text item of `count` bytes in `codePage` at the position: where
// its bytes go. Inlined: every text of an older DXF's xrecords passes here.
[[gnu::always_inline]] inline std::uint8_t* beginClassicText(QeDbXrecordIteratorImpl& it, int code, std::size_t count,
                                                             int codePage) {
  std::uint8_t* value = it.putItem(code, count + 3);
  put16(value, static_cast<std::uint16_t>(count));
  value[2] = static_cast<std::uint8_t>(codePage);
  return value + 3;
}

// A wide text item of `count` units at the position: where its units go,
// two bytes each.
[[gnu::always_inline]] inline std::uint8_t* beginWideText(QeDbXrecordIteratorImpl& it, int code, std::size_t count) {
  if (count > kMaxTextCount) throw QeError(eQeInvalidInput);
  std::uint8_t* value = it.putItem(code, 2 * count + 2);
  put16(value, static_cast<std::uint16_t>(count));
  return value + 2;
}

void putClassicText(QeDbXrecordIteratorImpl& it, int code, const char* bytes, std::size_t count, int codePage) {
  if (count > kMaxTextCount) throw QeError(eQeInvalidInput);
  std::uint8_t* text = beginClassicText(it, code, count, codePage);
  if (count) std::memcpy(text, bytes, count);
}
}  // namespace

void QeDbXrecordIteratorImpl::setString(int code, const QeString& text) {
  const int codePage = systemCodePage();
  const char16_t* units = text.c_str();
  const std::size_t count = static_cast<std::size_t>(text.length());
  if (count <= kMaxTextCount && isPlainAsciiText(units, count)) {
    // ASCII reads alike in every page: its units are its bytes.
    narrowAsciiText(units, count, beginClassicText(*this, code, count, codePage));
    return;
  }
  std::string bytes;
  UnicodeToCodePageText(codePage, text.c_str(), text.length(), bytes);
  putClassicText(*this, code, bytes.data(), bytes.size(), codePage);
}

void QeDbXrecordIteratorImpl::setStringAsRead(int code, const QeString& text) {
  const QeAnsiString* source = isClassic() ? qedbTextSourceBytes(text) : nullptr;
  const int codePage = source ? source->codePageId() : 0;
  // The code-page byte holds the page; a NUL would end the text early.
  if (!source || codePage <= 0 || codePage > 0xFF ||
      std::memchr(source->c_str(), 0, static_cast<std::size_t>(source->length()))) {
    setString(code, text);
    return;
  }
  putClassicText(*this, code, source->c_str(), static_cast<std::size_t>(source->length()), codePage);
}

void QeDbXrecordIteratorImpl::setPlainText(int code, std::string_view bytes) {
  if (isClassic()) {
    // The units setString would narrow: the same bytes, the same page.
    putClassicText(*this, code, bytes.data(), bytes.size(), systemCodePage());
    return;
  }
  const std::size_t n = bytes.size();
  std::uint8_t* units = beginWideText(*this, code, n);
  for (std::size_t i = 0; i < n; ++i) put16(units + 2 * i, static_cast<unsigned char>(bytes[i]));
}

QeString QeDbXrecordIteratorImpl::getStringAsRead() {
  if (!isClassic()) return getString();
  curItemSize();  // checks the whole text is there
  const std::uint8_t* value = curValuePtr();
  const std::size_t n = get16(value);
  const void* nul = std::memchr(value + 3, 0, n);
  const std::size_t count = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (value + 3)) : n;
  const std::string_view bytes(reinterpret_cast<const char*>(value + 3), count);
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; }))
    return getString();
  return QeString(bytes.data(), static_cast<int>(count), classicTextPage(value[2]));
}

QeDbHandle QeDbXrecordIteratorImpl::getHandle() {
  requireValueBytes(8);
  m_sizeCache = 8;
  return QeDbHandle(get64(curValuePtr()));
}

void QeDbXrecordIteratorImpl::setHandle(int code, const QeDbHandle& handle) {
  put64(putItem(code, 8), handle.value());
}

QeResBufPtr QeDbXrecordIteratorImpl::currentResBuf() {
  QeResBufPtr rb = QeResBuf::newWithRestype(curRestype());
  qedbXrecordItemInto(*this, *rb);
  return rb;
}

void qedbXrecordItemInto(QeDbXrecordIteratorImpl& it, QeResBuf& rbOut) {
  const int code = it.curRestype();
  const DxfValueType t = groupCodeValueType(code);
  QeResBuf* rb = &rbOut;
  rb->setRestype(code);
  if (isTextType(t)) {
    rb->setString(it.getString());
    return;
  }
  if (t == DxfValueType::None) return;
  const std::size_t size = it.curItemSize();  // checks the bytes are there
  const std::uint8_t* value = it.curValuePtr();
  switch (t) {
    case DxfValueType::Bool:
      rb->setBoolByte(value[0]);
      break;
    case DxfValueType::Int8:
      rb->setInt8(static_cast<std::int8_t>(value[0]));
      break;
    case DxfValueType::Int16:
      rb->setInt16(static_cast<std::int16_t>(get16(value)));
      break;
    case DxfValueType::Int32:
      rb->setInt32(static_cast<std::int32_t>(get16(value) | (static_cast<std::uint32_t>(get16(value + 2)) << 16)));
      break;
    case DxfValueType::Int64:
      rb->setInt64(static_cast<std::int64_t>(get64(value)));
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      rb->setDouble(readCheckedDouble(value));
      break;
    case DxfValueType::Point:
      rb->setPoint3d(
          QeGePoint3d(readCheckedDouble(value), readCheckedDouble(value + 8), readCheckedDouble(value + 16)));
      break;
    case DxfValueType::BinaryChunk:
      rb->setBinaryChunk(QeBinaryData(value + 1, size - 1));
      break;
    default:  // the id types
      if (!keepsIdOnly(code)) rb->setHandle(it.getHandle());
      break;
  }
}

bool QeDbXrecordIteratorImpl::next() {
  if (atEnd()) return false;
  const std::size_t size = curItemSize();
  m_pos += static_cast<std::size_t>(groupCodeSize()) + size;
  clearCaches();
  return m_pos < m_data->size();
}

QeString QeDbXrecordR21IteratorImpl::getString() {
  const std::size_t n = textCount();
  requireValueBytes(2 * n + 2);
  const std::uint8_t* value = curValuePtr() + 2;
  m_sizeCache = 2 * n + 2;
  char16_t shortText[128];
  std::u16string longText;
  char16_t* text = shortText;
  if (n > 128) {
    longText.assign(n, u'\0');
    text = longText.data();
  }
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(get16(value + 2 * i));
  return QeString(std::u16string_view(text, n));
}

void QeDbXrecordR21IteratorImpl::setString(int code, const QeString& text) {
  const std::size_t n = static_cast<std::size_t>(text.length());
  std::uint8_t* out = beginWideText(*this, code, n);
  const char16_t* units = text.c_str();
  for (std::size_t i = 0; i < n; ++i) put16(out + 2 * i, units[i]);
}

// ---------------------------------------------------------------------------
// Front iterator

QEDB_DEFINE_MEMBERS(QeDbXrecordIterator, QeRxObject, u"QeDbXrecordIterator", QE_RX_NO_CONS)

QeDbXrecordIterator::~QeDbXrecordIterator() { delete m_impl; }

QeDbXrecordIteratorPtr QeDbXrecordIterator::create(std::vector<std::uint8_t>& data, bool classic) {
  QeDbXrecordIteratorImpl* impl =
      classic ? new QeDbXrecordIteratorImpl(data) : new QeDbXrecordR21IteratorImpl(data);
  return QeRxObjectImpl<QeDbXrecordIterator>::createObject(impl);
}

bool QeDbXrecordIterator::done() const { return m_impl->atEnd(); }
int QeDbXrecordIterator::curRestype() const { return m_impl->curRestype(); }
bool QeDbXrecordIterator::next() { return m_impl->next(); }
QeResBufPtr QeDbXrecordIterator::currentResBuf() { return m_impl->currentResBuf(); }

// ---------------------------------------------------------------------------
// Writing items

std::size_t xrecordItemSize(const QeResBuf* rb, bool classic) {
  const DxfValueType t = groupCodeValueType(rb->restype());
  if (isTextType(t)) {
    const QeString text = rb->getString();
    if (classic) {
      std::string bytes;
      UnicodeToCodePageText(systemCodePage(), text.c_str(), text.length(), bytes);
      return 2 + 2 + 1 + bytes.size();
    }
    return 2 + 2 + 2 * static_cast<std::size_t>(text.length());
  }
  switch (t) {
    case DxfValueType::None:
      return 2;
    case DxfValueType::Bool:
    case DxfValueType::Int8:
      return 3;
    case DxfValueType::Int16:
      return 4;
    case DxfValueType::Int32:
      return 6;
    case DxfValueType::Point:
      return 26;
    case DxfValueType::BinaryChunk:
      return 3 + rb->getBinaryChunk().size();
    default:
      return 10;
  }
}

namespace {
// Writes one value of `code`, taken from `from`, as an item at the iterator's
// position and steps past it.
template <class Source>
void writeItemFrom(QeDbXrecordIteratorImpl* it, const int code, Source& from) {
  const DxfValueType t = groupCodeValueType(code);
  auto fixed = [&](std::size_t size) -> std::uint8_t* { return it->putItem(code, size); };
  std::size_t written;
  if (isTextType(t)) {
    std::string_view plain;
    if (from.plainText(plain))
      it->setPlainText(code, plain);
    else
      it->setStringAsRead(code, from.text(code));
    written = it->curItemSize();
  } else {
    switch (t) {
      case DxfValueType::None:
        // Nothing to store: an untyped element cannot be an item.
        throw QeError(it->atEnd() ? eQeInvalidIndex : eQeInvalidGroupCode);
      case DxfValueType::Bool:
        fixed(1)[0] = from.boolByte();
        written = 1;
        break;
      case DxfValueType::Int8:
        fixed(1)[0] = static_cast<std::uint8_t>(from.int8());
        written = 1;
        break;
      case DxfValueType::Int16:
        put16(fixed(2), static_cast<std::uint16_t>(from.int16()));
        written = 2;
        break;
      case DxfValueType::Int32: {
        const auto v = static_cast<std::uint32_t>(from.int32());
        std::uint8_t* p = fixed(4);
        put16(p, static_cast<std::uint16_t>(v));
        put16(p + 2, static_cast<std::uint16_t>(v >> 16));
        written = 4;
        break;
      }
      case DxfValueType::Int64:
        put64(fixed(8), static_cast<std::uint64_t>(from.int64()));
        written = 8;
        break;
      case DxfValueType::Double:
      case DxfValueType::Angle:
        putDouble(fixed(8), from.real(t));
        written = 8;
        break;
      case DxfValueType::Point: {
        const QeGePoint3d pt = from.point();
        std::uint8_t* p = fixed(24);
        putDouble(p, pt.x);
        putDouble(p + 8, pt.y);
        putDouble(p + 16, pt.z);
        written = 24;
        break;
      }
      case DxfValueType::BinaryChunk: {
        // One buffer per thread: an xrecord of a DXF file may hold thousands.
        thread_local QeBinaryData scratch;
        from.chunkInto(scratch);
        const QeBinaryData& bytes = scratch;
        if (bytes.size() > kMaxChunk) throw QeError(eQeInvalidInput);
        std::uint8_t* p = fixed(bytes.size() + 1);
        p[0] = static_cast<std::uint8_t>(bytes.size());
        if (!bytes.isEmpty()) std::memcpy(p + 1, bytes.data(), bytes.size());
        written = bytes.size() + 1;
        break;
      }
      default: {  // the id types, stored as handles
        const QeDbHandle handle = from.handle();
        it->setHandle(code, handle);
        written = 8;
        break;
      }
    }
  }
  it->setPosition(it->position() + static_cast<std::size_t>(it->groupCodeSize()) + written);
}

// The element's own value.
struct ResBufSource {
  const QeResBuf* rb;
  QeString text(int) { return rb->getString(); }
  bool plainText(std::string_view&) { return false; }
  std::uint8_t boolByte() { return rb->getBoolByte(); }
  std::int8_t int8() { return rb->getInt8(); }
  std::int16_t int16() { return rb->getInt16(); }
  std::int32_t int32() { return rb->getInt32(); }
  std::int64_t int64() { return rb->getInt64(); }
  double real(DxfValueType) { return rb->getDouble(); }
  QeGePoint3d point() { return rb->getPoint3d(); }
  void chunkInto(QeBinaryData& into) {
    // Copied, not shared, so the buffer stays this thread's own.
    const QeBinaryData bytes = rb->getBinaryChunk();
    into.resize(bytes.size());
    if (!bytes.isEmpty()) std::memcpy(into.writableData(), bytes.data(), bytes.size());
  }
  QeDbHandle handle() { return rb->getHandle(); }
};

// The group a DXF filer has just read, taken as the element it would make:
// an xrecord of a DXF file holds thousands, each made and dropped otherwise.
struct DxfGroupSource {
  QeDbDxfFiler* filer;
  // A record's own string (group 1) with its bytes where the file is 8-bit
  // text: a text's round-trip record is decoded again as the text is.
  QeString text(int code) { return code == 1 ? filer->rdStringAsRead() : filer->rdStringValue(); }
  // Most values: their bytes go in as they are, no text made.
  bool plainText(std::string_view& bytes) { return filer->rdPlainTextBytes(bytes); }
  std::uint8_t boolByte() { return filer->rdBoolByte(); }
  std::int8_t int8() { return filer->rdInt8(); }
  std::int16_t int16() { return filer->rdInt16(); }
  std::int32_t int32() { return filer->rdInt32(); }
  std::int64_t int64() { return filer->rdInt64(); }
  double real(DxfValueType t) { return t == DxfValueType::Angle ? filer->rdAngle() : filer->rdDouble(); }
  QeGePoint3d point() { return filer->rdPoint3d(); }
  void chunkInto(QeBinaryData& into) {
    try {
      filer->rdBinaryChunkInto(into);
    } catch (const QeError& error) {
      // Filers that hold no bytes answer an empty chunk.
      if (error.code() != eQeNotApplicable) throw;
      into.resize(0);
    }
  }
  QeDbHandle handle() { return filer->rdObjectId().handle(); }
};
}  // namespace

void writeXrecordItem(QeDbXrecordIteratorImpl* it, const QeResBuf* rb) {
  ResBufSource from{rb};
  writeItemFrom(it, rb->restype(), from);
}

// ---------------------------------------------------------------------------
// Xrecord data

void QeDbXrecordImpl::appendRbChain(const QeResBuf* chain) {
  QeDbXrecordIteratorPtr iterator = QeDbXrecordIterator::create(m_data, isClassic());
  QeDbXrecordIteratorImpl* it = iterator->impl();
  it->setPosition(m_data.size());
  std::size_t total = 0;
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr()) total += xrecordItemSize(rb, isClassic());
  if (m_data.capacity() < m_data.size() + total) m_data.reserve(m_data.size() + total);
  for (const QeResBuf* rb = chain; rb; rb = rb->nextPtr())
    if (rb->restype() != QeResBufCode::kNone) writeXrecordItem(it, rb);
}

void QeDbXrecordImpl::auditXrecord(QeDbXrecord* object, QeAuditInfo* auditInfo) {
  const bool fixing = auditInfo->isFixing();
  QeDbDatabase* db = object->database();
  int errors = 0;
  const int style = m_flags & 0x0F;
  if (style > 5) {
    ++errors;
    auditInfo->printErrorForObject(object, qedbFormatMessage(db, 547, style), qedbFormatMessage(db, 492, 0, 5),
                                   qedbFormatMessage(db, 503, 1));
    if (fixing) m_flags = static_cast<std::uint8_t>((m_flags & kTranslateReferences) | 1);
  }
  int status = 0;
  object->rbChain(&status);
  if (status != 0) {
    ++errors;
    const QeString value = status == eQeInvalidGroupCode ? qedbFormatMessage(db, 712) : qedbFormatMessage(db, status);
    auditInfo->printErrorForObject(object, value, qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
    if (fixing) m_data.clear();
  }
  auditInfo->addErrorsFound(errors);
  if (fixing) auditInfo->addErrorsFixed(errors);
}

void QeDbXrecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  if (version <= QeDbVersion::kAC1009) {
    object->erase(true);
    return;
  }
  // Only a save to R13-R2000 with a target given (argument not 0: a DXF file)
  // may lose codes; without one the xrecord stays as it is.
  if (version > QeDbVersion::kAC1015 || saveArg == 0) return;
  auto* xrecord = static_cast<QeDbXrecord*>(object);
  if (xrecord->hasOnlyCodesForVersion(version)) return;
  if (!qedbSaveRoundTrip(object->database())) {
    object->erase(true);
    return;
  }
  // The proxy keeps the data for the older file; when none can be made the
  // xrecord is kept whole rather than dropped.
  QeDbObjectPtr proxy = qedbMakeXrecordProxy(xrecord, version);
  if (!proxy) return;
  object->handOverIdentity(proxy.get());
  if (QeDbObjectImpl* proxyImpl = proxy->impl()) proxyImpl->saveRoundTripData(proxy.get(), saveArg, version);
}

namespace {
// Tells a file filer which objects the items own, so that the reader can
// settle their owner. A damaged item ends the walk quietly.
void reportOwnedItems(const QeDbXrecord* xrecord, QeDbDwgFiler* filer) {
  QeDbDatabase* db = filer->database() ? filer->database() : xrecord->database();
  if (!db) return;
  // Every item of every xrecord a file holds passes here: the bytes are
  // walked in place rather than through an iterator.
  const std::vector<std::uint8_t>& bytes = xrecord->rawData();
  const bool classic = xrecord->isClassicLayout();
  const std::uint8_t* data = bytes.data();
  const std::size_t total = bytes.size();
  try {
    DxfValueType t = DxfValueType::None;
    for (std::size_t pos = 0, size; (size = itemValueSize(data, total, pos, classic, t)) != 0; pos += 2 + size) {
      if (t != DxfValueType::SoftOwnershipId && t != DxfValueType::HardOwnershipId) continue;
      const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(get64(data + pos + 2)), false);
      if (!id.isNull()) filer->addReference(id, t == DxfValueType::SoftOwnershipId ? 2 : 3);
    }
  } catch (const QeError&) {
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// QeDbXrecord

namespace {
QeRxObjectPtr makeXrecord() { return QeRxObjectPtr(QeObjectWithImpl<QeDbXrecord, QeDbXrecordImpl>::createInstance()); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbXrecord, QeDbObject, u"AcDbXrecord", makeXrecord)

int QeDbXrecord::mergeStyle() const {
  checkOpenForRead();
  return xrecordImpl()->m_flags & 0x0F;
}

void QeDbXrecord::setMergeStyle(std::uint8_t style) {
  checkOpenForWrite();
  QeDbXrecordImpl* x = xrecordImpl();
  x->m_flags = static_cast<std::uint8_t>((x->m_flags & QeDbXrecordImpl::kTranslateReferences) | (style & 0x0F));
}

bool QeDbXrecord::isClassicLayout() const {
  checkOpenForRead();
  return xrecordImpl()->isClassic();
}

const std::vector<std::uint8_t>& QeDbXrecord::rawData() const {
  checkOpenForRead();
  return xrecordImpl()->m_data;
}

QeDbXrecordIteratorPtr QeDbXrecord::makeIterator() const {
  checkOpenForRead();
  QeDbXrecordImpl* x = xrecordImpl();
  return QeDbXrecordIterator::create(x->m_data, x->isClassic());
}

QeResBufPtr QeDbXrecord::rbChain(int* status) const {
  if (status) *status = 0;
  QeDbXrecordIteratorPtr it = makeIterator();
  if (it->done()) return QeResBufPtr();
  QeResBufPtr head;
  try {
    QeResBuf* tail = nullptr;
    do {
      QeResBufPtr rb = it->currentResBuf();
      if (tail)
        tail->setNext(rb.get());
      else
        head = rb;
      tail = rb.get();
    } while (it->next());
  } catch (const QeError& error) {
    if (!status) throw;
    *status = error.code();
    return QeResBufPtr();
  }
  return head;
}

void QeDbXrecord::setFromRbChain(const QeResBuf* chain) {
  checkOpenForWrite();
  xrecordImpl()->m_data.clear();
  xrecordImpl()->appendRbChain(chain);
}

void QeDbXrecord::appendRbChain(const QeResBuf* chain) {
  checkOpenForWrite();
  xrecordImpl()->appendRbChain(chain);
}

bool QeDbXrecord::hasOnlyCodesForVersion(int version) const {
  try {
    for (QeDbXrecordIteratorPtr it = makeIterator(); !it->done(); it->next()) {
      const int code = it->curRestype();
      if (version <= QeDbVersion::kAC1014) {
        if ((code >= 290 && code <= 299) || (code >= 370 && code <= 998)) return false;
      } else if (code >= 420 && code <= 998) {
        return false;
      }
    }
  } catch (const QeError&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Filing

namespace {

const QeDbXrecord* xrecordOf(const QeDbObject* o) { return static_cast<const QeDbXrecord*>(o); }

// Every item from `in` on, rewritten into `out` in the layout `classic` names.
void relayoutXrecordItems(QeDbXrecordIteratorPtr in, std::vector<std::uint8_t>& out, bool classic) {
  QeDbXrecordIteratorPtr to = QeDbXrecordIterator::create(out, classic);
  for (; !in->done(); in->next()) {
    QeResBufPtr rb = in->currentResBuf();
    writeXrecordItem(to->impl(), rb.get());
  }
}

void readDwgData(QeDbXrecord* xrecord, QeDbDwgFiler* filer) {
  QeDbXrecordImpl* x = xrecord->xrecordImpl();
  if (filer->filerType() > QeDbFilerType::kBag && (x->m_flags & QeDbXrecordImpl::kTranslateReferences)) {
    QeResBufPtr head;
    QeResBuf* tail = nullptr;
    for (;;) {
      QeResBufPtr rb = qedbReadResBuf(filer);
      if (rb->restype() == -1) break;
      if (tail)
        tail->setNext(rb.get());
      else
        head = rb;
      tail = rb.get();
    }
    if (head) {
      x->m_data.clear();
      x->appendRbChain(head.get());
    }
    return;
  }
  x->m_layout = filer->dwgVersion() <= QeDbVersion::kAC1018 ? 1 : 0;
  const std::int32_t count = filer->rdInt32();
  if (count < 0) throw QeError(eQeInvalidIndex);
  const std::int64_t remaining = filer->bytesRemaining();
  if (remaining >= 0 && count > remaining) throw QeError(eQeEndOfFile);
  x->m_data.clear();
  std::size_t done = 0;
  const auto total = static_cast<std::size_t>(count);
  while (done < total) {
    const std::size_t step = remaining >= 0 ? total - done : std::min(kReadStep, total - done);
    filer->rdBytesAppend(x->m_data, static_cast<std::uint32_t>(step));
    done += step;
  }
  if (filer->filerType() == QeDbFilerType::kFile) reportOwnedItems(xrecord, filer);
}

void writeDwgData(const QeDbXrecord* xrecord, QeDbDwgFiler* filer) {
  QeDbXrecordImpl* x = xrecord->xrecordImpl();
  const int type = filer->filerType();
  if (type >= QeDbFilerType::kIdXlate && (x->m_flags & QeDbXrecordImpl::kTranslateReferences)) {
    if (type == QeDbFilerType::kPurge) {
      QeDbDatabase* db = filer->database() ? filer->database() : xrecord->database();
      try {
        for (QeDbXrecordIteratorPtr it = xrecord->makeIterator(); !it->done(); it->next()) {
          const DxfValueType t = groupCodeValueType(it->curRestype());
          if (t != DxfValueType::HardPointerId && t != DxfValueType::SoftOwnershipId &&
              t != DxfValueType::HardOwnershipId)
            continue;
          const QeDbObjectId id = db ? db->objectIdOfHandle(it->impl()->getHandle(), false) : QeDbObjectId();
          if (t == DxfValueType::HardPointerId)
            filer->wrHardPointerId(id);
          else if (t == DxfValueType::SoftOwnershipId)
            filer->wrSoftOwnershipId(id);
          else
            filer->wrHardOwnershipId(id);
        }
      } catch (const QeError&) {
        // A damaged item ends the walk; what was written stays.
      }
    } else {
      for (QeResBufPtr rb = xrecord->rbChain(); rb; rb = rb->next()) qedbWriteResBuf(filer, rb.get());
      QeResBufPtr end = QeResBuf::newWithRestype(-1);
      qedbWriteResBuf(filer, end.get());
    }
    return;
  }
  if (type == QeDbFilerType::kFile) reportOwnedItems(xrecord, filer);
  const bool classicTarget = filer->dwgVersion() <= QeDbVersion::kAC1018;
  if (classicTarget == x->isClassic()) {
    filer->wrInt32(static_cast<std::int32_t>(x->m_data.size()));
    if (!x->m_data.empty()) filer->wrBytes(x->m_data.data(), static_cast<std::uint32_t>(x->m_data.size()));
    return;
  }
  std::vector<std::uint8_t> scratch;
  relayoutXrecordItems(xrecord->makeIterator(), scratch, classicTarget);
  filer->wrInt32(static_cast<std::int32_t>(scratch.size()));
  if (!scratch.empty()) filer->wrBytes(scratch.data(), static_cast<std::uint32_t>(scratch.size()));
}

// Every group up to the next record, subclass or extended data is an item.
void readDxfData(QeDbXrecordImpl* x, QeDbDxfFiler* filer) {
  // A file of 8-bit text keeps its bytes, in the layout a binary drawing of
  // that version has.
  x->m_layout = filer->filerType() == QeDbFilerType::kFile && filer->dwgVersion() <= QeDbVersion::kAC1018 ? 1 : 0;
  x->m_data.clear();
  // Items gather in a buffer kept by the thread, then go to the xrecord in
  // one block of their size: grown item by item, the xrecord's own buffer
  // was moved and cleared again and again.
  thread_local std::vector<std::uint8_t> kept;
  std::vector<std::uint8_t> data;
  data.swap(kept);
  data.clear();
  auto finish = [&] {
    x->m_data.assign(data.begin(), data.end());
    if (data.capacity() <= (1u << 20)) data.swap(kept);
  };
  try {
    QeDbXrecordIteratorPtr iterator = QeDbXrecordIterator::create(data, x->isClassic());
    DxfGroupSource from{filer};
    while (!filer->atEOF()) {
      const int code = filer->nextItem();
      if (code == 0 || code == 100 || code == 1001) {
        filer->pushBackItem();
        break;
      }
      const DxfValueType type = groupCodeValueType(code);
      if (type == DxfValueType::None) continue;  // nothing to keep
      iterator->impl()->setPosition(data.size());
      if (!x->isClassic() || !isTextType(type)) {
        writeItemFrom(iterator->impl(), code, from);
        continue;
      }
      // Plain 7-bit text is the same bytes in every page and no wider in
      // either layout: straight from the filer.
      std::string_view plain;
      if (from.plainText(plain)) {
        iterator->impl()->setPlainText(code, plain);
        continue;
      }
      const QeString text = from.text(code);
      try {
        iterator->impl()->setStringAsRead(code, text);
      } catch (const QeError& error) {
        if (error.code() != eQeInvalidInput) throw;
        // Past the 8-bit item's bound (a character outside the page takes
        // seven bytes): the record goes to the wide layout, which holds it.
        std::vector<std::uint8_t> wide;
        relayoutXrecordItems(QeDbXrecordIterator::create(data, true), wide, false);
        data.swap(wide);
        x->m_layout = 0;
        iterator = QeDbXrecordIterator::create(data, false);
        iterator->impl()->setPosition(data.size());
        iterator->impl()->setString(code, text);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void writeDxfData(const QeDbXrecord* xrecord, QeDbDxfFiler* filer) {
  QeDbDatabase* db = filer->database() ? filer->database() : xrecord->database();
  for (QeDbXrecordIteratorPtr it = xrecord->makeIterator(); !it->done(); it->next()) {
    QeResBufPtr rb = it->currentResBuf();
    const int code = rb->restype();
    const DxfValueType t = groupCodeValueType(code);
    if (t == DxfValueType::String && filer->filerType() == QeDbFilerType::kFile) {
      const QeString text = rb->getString();
      if (text.length() >= 2048) {
        if (db && db->appServices()) db->appServices()->warningObjectOnly(eQeStringTooLong, xrecord->objectId());
        for (int start = 0; start < text.length(); start += 255) filer->wrString(code, text.mid(start, 255));
        continue;
      }
    }
    if (t == DxfValueType::SoftOwnershipId || t == DxfValueType::HardOwnershipId) {
      const QeDbObjectId id = db ? db->objectIdOfHandle(rb->getHandle(), false) : QeDbObjectId();
      if (id.isNull()) continue;
      filer->wrObjectId(code, id);
      continue;
    }
    if (isIdValueType(t) && !keepsIdOnly(code)) {
      filer->wrObjectId(code, db ? db->objectIdOfHandle(rb->getHandle(), false) : QeDbObjectId());
      continue;
    }
    filer->writeRb(rb.get());
  }
}

// The data: packed bytes in files, result buffers in memory; in DXF one
// group an item.
const QeDbFieldHook kDataHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { readDwgData(static_cast<QeDbXrecord*>(o), f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { writeDwgData(xrecordOf(o), f); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { readDxfData(xrecordOf(o)->xrecordImpl(), f); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { writeDxfData(xrecordOf(o), f); }};

// The merge style shares its byte with the translate flag. Files before
// AC1500 have none: their xrecords merge as 1. In DXF it is the first
// group or absent, a later 280 being an item.
void setMergeStyle(QeDbXrecordImpl* x, int style) {
  x->m_flags = static_cast<std::uint8_t>((x->m_flags & QeDbXrecordImpl::kTranslateReferences) | (style & 0x0F));
}
const QeDbFieldHook kMergeStyleHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      setMergeStyle(xrecordOf(o)->xrecordImpl(),
                    f->dwgVersion() <= QeDbVersion::kAC1014 ? 1 : static_cast<std::uint16_t>(f->rdInt16()));
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      if (f->dwgVersion() > QeDbVersion::kAC1014)
        f->wrInt16(static_cast<std::int16_t>(xrecordOf(o)->xrecordImpl()->m_flags & 0x0F));
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      int style = 1;
      if (f->dwgVersion() > QeDbVersion::kAC1014 && !f->atSubclassDataEnd() && !f->atEOF()) {
        if (f->nextItem() == 280)
          style = static_cast<std::uint8_t>(f->rdInt8());
        else
          f->pushBackItem();
      }
      setMergeStyle(xrecordOf(o)->xrecordImpl(), style);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const int style = xrecordOf(o)->xrecordImpl()->m_flags & 0x0F;
      if (f->dwgVersion() > QeDbVersion::kAC1014 && style != 0) f->wrInt8(280, static_cast<std::int8_t>(style));
    }};

// DWG has the data first; DXF the merge style. Both read ahead of the
// group loop: the data takes every group to the end of the record.
const QeDbDescribedFields& xrecordFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbXrecord"),
      qefw::start("data", kDataHook),
      qefw::dxfBefore("data", qefw::start("merge style", kMergeStyleHook)),
  };
  static const QeDbDescribedFields fields({"AcDbXrecord", "AcDbXrecord", entries});
  return fields;
}

}  // namespace

void QeDbXrecord::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(xrecordFields().dwg(), this, filer);
}

void QeDbXrecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(xrecordFields().dwg(), this, filer);
}

int QeDbXrecord::readDxfFields(QeDbDxfFiler* filer) {
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  qedbFieldsReadDxf(xrecordFields().dxf(), this, filer);
  return 0;
}

void QeDbXrecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(xrecordFields().dxf(), this, filer);
}

void QeDbXrecord::audit(QeAuditInfo* auditInfo) {
  QeDbObject::audit(auditInfo);
  xrecordImpl()->auditXrecord(this, auditInfo);
}

// ---------------------------------------------------------------------------
// Xrecords under extension dictionaries

namespace {
QeDbDictionaryPtr openDictionaryChecked(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // eQeNotThatKindOfClass when it is no dictionary
  return dictionary;
}

// The keys as a span: a single key (every round-trip restore's) makes no
// list.
QeDbXrecordPtr openXrecordUnder(QeDbObject* object, const QeString* keys, std::size_t count, bool create,
                                std::uint8_t mergeStyle) {
  if (!object || count == 0) throw QeError(eQeInvalidInput);
  if (create && object->extensionDictionaryId().isNull()) {
    const bool wasWrite = object->isWriteEnabled();
    if (!wasWrite) object->upgradeToWrite();
    object->createExtensionDictionary();
    if (!wasWrite) object->downgradeFromWrite();
  }
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return QeDbXrecordPtr();
  QeDbDictionaryPtr current = openDictionaryChecked(extension, QeDb::kForRead);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const QeDbObjectId id = current->getIdAt(keys[i]);
    QeDbDictionaryPtr found;
    if (!id.isNull()) {
      found = openDictionaryChecked(id, QeDb::kForRead);
    } else {
      if (!create) return QeDbXrecordPtr();
      current->upgradeToWrite();
      found = QeDbDictionary::createObject();
      current->putByName(keys[i], found.get());
    }
    current = found;
  }
  const QeString& last = keys[count - 1];
  const QeDbObjectId id = current->getIdAt(last);
  QeDbXrecordPtr xrecord;
  if (!id.isNull()) {
    QeDbObjectPtr entry = id.openObjectOrThrow(QeDb::kForWrite);
    xrecord = entry;  // eQeNotThatKindOfClass when it is no xrecord
    return xrecord;
  }
  if (!create) return QeDbXrecordPtr();
  current->upgradeToWrite();
  xrecord = QeDbXrecord::createObject();
  xrecord->setMergeStyle(mergeStyle);
  current->putByName(last, xrecord.get());
  return xrecord;
}
}  // namespace

QeDbXrecordPtr openXrecordAtPath(QeDbObject* object, const std::vector<QeString>& keys, bool create,
                                 std::uint8_t mergeStyle) {
  return openXrecordUnder(object, keys.data(), keys.size(), create, mergeStyle);
}

QeDbXrecordPtr openXrecordAtKey(QeDbObject* object, const QeString& key, bool create, std::uint8_t mergeStyle) {
  return openXrecordUnder(object, &key, 1, create, mergeStyle);
}
