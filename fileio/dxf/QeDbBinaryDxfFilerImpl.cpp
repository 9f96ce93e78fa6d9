#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObjectModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "kernel/QeCodePage.h"

#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeError.h"

// Made only over a stream, by the loader.
QEDB_DEFINE_MEMBERS(QeDbBinaryDxfFilerImpl, QeDbCommonDxfFilerImpl, u"QeDbBinaryDxfFilerImpl", QE_RX_NO_CONS)

namespace {
constexpr char kSentinelText[] = "AutoCAD Binary DXF";
constexpr std::size_t kSentinelTextSize = sizeof(kSentinelText) - 1;

}  // namespace

bool QeDbBinaryDxfFilerImpl::hasSentinel(QeStreamBuf* stream) {
  const std::uint64_t pos = stream->tell();
  stream->seek(0, kQeSeekFromStart);
  bool ok = false;
  if (stream->bytesLeft() >= static_cast<std::uint64_t>(kSentinelSize)) {
    char head[kSentinelTextSize];
    stream->readBytes(head, kSentinelTextSize);
    ok = std::memcmp(head, kSentinelText, kSentinelTextSize) == 0;
  }
  stream->seek(static_cast<std::int64_t>(pos), kQeSeekFromStart);
  return ok;
}

QeSmartPtr<QeDbBinaryDxfFilerImpl> QeDbBinaryDxfFilerImpl::create(QeStreamBuf* stream) {
  if (!hasSentinel(stream)) throw QeError(eQeInvalidGroupCode);
  QeSmartPtr<QeDbBinaryDxfFilerImpl> filer(new QeRxObjectImpl<QeDbBinaryDxfFilerImpl>(), kQeAdoptRef);
  filer->setStream(stream);
  stream->seek(kSentinelSize, kQeSeekFromStart);
  // Two zero bytes can only be a 2-byte code 0.
  int width = 1;
  if (stream->bytesLeft() >= 2) {
    const std::uint8_t a = stream->readByte();
    const std::uint8_t b = stream->readByte();
    width = (a == 0 && b == 0) ? 2 : 1;
    stream->seek(kSentinelSize, kQeSeekFromStart);
  }
  filer->setCodeWidth(width);
  return filer;
}


QeDbBinaryDxfFilerImpl::~QeDbBinaryDxfFilerImpl() {
  try {
    dropWindow();
  } catch (...) {
  }
}

void QeDbBinaryDxfFilerImpl::takeBytes(void* out, std::size_t count) {
  if (count == 0) return;
  if (fillWindow() && m_windowLen - m_windowPos >= count) {
    std::memcpy(out, m_windowData + m_windowPos, count);
    m_windowPos += count;
    return;
  }
  // Across the window's end or past the stream's: the stream reads (and
  // raises) as it always did.
  dropWindow();
  requireStream()->readBytes(out, count);
}

void QeDbBinaryDxfFilerImpl::seekTo(std::uint64_t pos) {
  if (m_windowStream && m_windowStream == stream() && pos >= m_windowStart && pos < m_windowStart + m_windowLen) {
    m_windowPos = static_cast<std::size_t>(pos - m_windowStart);
    return;
  }
  dropWindow();
  requireStream()->seek(static_cast<std::int64_t>(pos), kQeSeekFromStart);
}

void QeDbBinaryDxfFilerImpl::seek(std::int64_t offset, int from) {
  if (from == kQeSeekFromStart && offset >= 0) {
    seekTo(static_cast<std::uint64_t>(offset));
    return;
  }
  if (from != kQeSeekFromEnd) {
    const std::int64_t target = static_cast<std::int64_t>(windowPosition()) + offset;
    if (target >= 0) {
      seekTo(static_cast<std::uint64_t>(target));
      return;
    }
  }
  dropWindow();
  requireStream()->seek(offset, from);
}

double QeDbBinaryDxfFilerImpl::readDouble() {
  const std::uint64_t bits = takeLe<std::uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The fields of a group where the window holds it whole: read in place, the
// room checked once (strings and chunks check their own). Little-endian
// hosts only.
struct QeDbBinaryDxfFilerImpl::InPlaceBytes {
  const std::uint8_t* p;
  const std::uint8_t* end;
  int codeWidth;
  std::uint64_t start;  // where p stands in the stream
  std::uint64_t position() const { return start; }
  int code() {
    if (codeWidth == 1) {
      if (*p != 255) return *p++;
      ++p;
    }
    const auto c = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    p += 2;
    return c;
  }
  std::uint8_t byte() { return *p++; }
  template <class T>
  T le() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  double real() { return le<double>(); }
  const std::uint8_t* mark() const { return p; }
  void back(const std::uint8_t* at) { p = at; }
  bool more() const { return true; }
  bool chunk(std::uint8_t* out, std::uint8_t& size) {
    const std::uint8_t n = *p;
    if (static_cast<std::size_t>(end - p) <= n) return false;
    size = n;
    std::memcpy(out, p + 1, n);
    p += 1 + n;
    return true;
  }
  bool text(std::string& out) {
    const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (!zero) return false;  // runs past the window
    const auto n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p);
    out.clear();
    out.append(reinterpret_cast<const char*>(p), n);
    p += n + 1;
    return true;
  }
};

// The same through the window's checks and the stream, which raises at its end.
struct QeDbBinaryDxfFilerImpl::CheckedBytes {
  QeDbBinaryDxfFilerImpl& f;
  std::uint64_t position() const { return f.windowPosition(); }
  int code() { return f.readCode(); }
  std::uint8_t byte() { return f.takeByte(); }
  template <class T>
  T le() {
    return f.takeLe<T>();
  }
  double real() { return f.readDouble(); }
  std::uint64_t mark() const { return f.windowPosition(); }
  void back(std::uint64_t at) { f.seekTo(at); }
  bool more() { return f.fillWindow(); }
  bool chunk(std::uint8_t* out, std::uint8_t& size) {
    size = f.takeByte();
    f.takeBytes(out, size);
    return true;
  }
  bool text(std::string& out) {
    // Up to and including a zero byte; the stream ends the loop by raising
    // at its end.
    out.clear();
    for (;;) {
      if (!f.fillWindow()) {
        const std::uint8_t b = f.takeByte();  // the stream raises at its end
        if (b == 0) return true;
        out.push_back(static_cast<char>(b));
        continue;
      }
      const char* begin = f.m_windowData + f.m_windowPos;
      const std::size_t left = f.m_windowLen - f.m_windowPos;
      const void* zero = std::memchr(begin, 0, left);
      const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : left;
      out.append(begin, n);
      f.m_windowPos += zero ? n + 1 : n;
      if (out.size() > kMaxValueBytes) valueTooLong("the group at byte " + std::to_string(f.m_groupPos));
      if (zero) return true;
    }
  }
};

// False where the reader finds the group is not whole in the window (then
// read again the checked way, which sets all this anew).
template <class In>
[[gnu::always_inline]] inline bool QeDbBinaryDxfFilerImpl::readGroupFrom(In& in) {
  m_groupPos = in.position();
  const int code = in.code();
  m_code = code;
  m_kind = Kind::None;
  const DxfValueType type = groupCodeValueType(code);
  switch (type) {
    case DxfValueType::Bool:
      m_kind = Kind::Integer;
      m_int = in.byte();
      break;
    case DxfValueType::Int8:
      m_kind = Kind::Integer;
      m_int = static_cast<std::int8_t>(in.template le<std::uint16_t>() & 0xFF);
      break;
    case DxfValueType::Int16:
      m_kind = Kind::Integer;
      m_int = in.template le<std::int16_t>();
      break;
    case DxfValueType::Int32:
      m_kind = Kind::Integer;
      m_int = in.template le<std::int32_t>();
      break;
    case DxfValueType::Int64:
      m_kind = Kind::Integer;
      m_int = in.template le<std::int64_t>();
      break;
    case DxfValueType::Double:
      m_kind = Kind::Real;
      m_real = in.real();
      break;
    case DxfValueType::Angle:
      m_kind = Kind::Real;
      m_real = dxfAngleFromFile(in.real());
      break;
    case DxfValueType::Point: {
      m_kind = Kind::Point;
      m_point = QeGePoint3d(in.real(), 0.0, 0.0);
      m_pointGroups = 1;
      if (m_coordinatesApart || dwgVersion() <= QeDbVersion::kAC1009) break;  // every coordinate is a group of its own
      // Y, then Z when the next code is code+20; a code that does not fit
      // is given back.
      const auto y = in.mark();
      if (!in.more()) break;
      if (in.code() != code + 10) {
        in.back(y);
        break;
      }
      m_point.y = in.real();
      m_pointGroups = 2;
      const auto z = in.mark();
      if (!in.more()) break;
      if (in.code() == code + 20) {
        m_point.z = in.real();
        m_pointGroups = 3;
      } else {
        in.back(z);
      }
      break;
    }
    case DxfValueType::BinaryChunk:
      m_kind = Kind::Chunk;
      if (!in.chunk(m_chunk, m_chunkSize)) return false;
      break;
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId:
      if (!in.text(m_bytes)) return false;
      if (isIdValueType(type)) {
        m_kind = Kind::Handle;
        m_handle = qedxfio::parseHexHandle(m_bytes.data(), m_bytes.size());
      } else {
        // Decoded when asked for: most values are compared or skipped.
        m_kind = Kind::Text;
      }
      break;
    default:
      break;  // the group is its code alone
  }
  return true;
}

int QeDbBinaryDxfFilerImpl::nextItem() {
  // Room for the longest fixed group (a point: three codes and reals).
  constexpr std::size_t kRoom = 48;
  if constexpr (std::endian::native == std::endian::little) {
    if (m_windowStream && m_windowStream == stream() && m_windowLen - m_windowPos >= kRoom) {
      const auto* const base = reinterpret_cast<const std::uint8_t*>(m_windowData);
      InPlaceBytes in{base + m_windowPos, base + m_windowLen, m_codeWidth, m_windowStart + m_windowPos};
      if (readGroupFrom(in)) {
        m_windowPos = static_cast<std::size_t>(in.p - base);
        return m_code;
      }
    }
  }
  return nextItemChecked();
}

[[gnu::noinline]] int QeDbBinaryDxfFilerImpl::nextItemChecked() {
  CheckedBytes in{*this};
  readGroupFrom(in);
  return m_code;
}

void QeDbBinaryDxfFilerImpl::pushBackItem() {
  seekTo(m_groupPos);
}

// The questions below need the next code only: its value is left undecoded
// and the current group's value stays readable.
int QeDbBinaryDxfFilerImpl::peekCode() {
  // Nearly every peek finds the code whole in the window: read in place.
  if (inWindow(3)) return peekCodeInWindow();
  const std::uint64_t at = windowPosition();
  const int code = readCode();
  seekTo(at);
  m_groupPos = at;
  return code;
}

bool QeDbBinaryDxfFilerImpl::atSubclassDataEnd() {
  // Asked before every group of a record: the window answers without a call.
  const int code = inWindow(3) ? peekCodeInWindow() : atEOF() ? 0 : peekCode();
  return code == 0 || code == 100 || code == 1001;
}

bool QeDbBinaryDxfFilerImpl::atEndOfObject() {
  if (inWindow(3)) return peekCodeInWindow() == 0;
  if (atEOF()) return true;
  return peekCode() == 0;
}

bool QeDbBinaryDxfFilerImpl::atExtendedData() {
  if (inWindow(3)) return peekCodeInWindow() == 1001;
  if (atEOF()) return false;
  return peekCode() == 1001;
}

bool QeDbBinaryDxfFilerImpl::atSubclassData(const QeString& name) {
  if (atEOF()) return false;
  if (nextItem() == 100 && m_kind == Kind::Text && textEquals(m_bytes.data(), m_bytes.size(), name.view(), false))
    return true;
  pushBackItem();
  qedbNoteDxfMarkerAsked(name);
  return false;
}

bool QeDbBinaryDxfFilerImpl::valueIs(std::u16string_view text) {
  // As rdString decodes it: without caret escapes.
  if (m_kind == Kind::Text) return textEquals(m_bytes.data(), m_bytes.size(), text, false);
  return QeDbCommonDxfFilerImpl::valueIs(text);
}

std::int64_t QeDbBinaryDxfFilerImpl::requireNumber() const {
  if (m_kind == Kind::Integer) return m_int;
  // A real stands for an integer only within the integer's range; past it
  // (or NaN) the group is as bad as one of the wrong kind.
  if (m_kind == Kind::Real && m_real > -9223372036854775808.0 && m_real < 9223372036854775808.0)
    return static_cast<std::int64_t>(m_real);
  throw QeError(eQeInvalidResBuf);
}

double QeDbBinaryDxfFilerImpl::rdDouble() {
  if (m_kind == Kind::Real) return m_real;
  if (m_kind == Kind::Point) return m_point.x;
  if (m_kind == Kind::Integer) return static_cast<double>(m_int);
  throw QeError(eQeInvalidResBuf);
}

QeString QeDbBinaryDxfFilerImpl::rdStringAsRead() {
  if (m_kind != Kind::Text) return rdStringValue();
  return textAsRead(m_bytes.data(), m_bytes.size(), false, m_code);
}

void QeDbBinaryDxfFilerImpl::rdString(QeString& value) {
  if (m_kind == Kind::Text) {
    // The drawing's code page, as the text filer does, not a per-thread one.
    value = decodeValue(m_bytes.data(), m_bytes.size(), false, m_code);
  } else if (m_kind == Kind::Handle) {
    value = m_handle.toString();
  } else if (m_kind == Kind::Chunk) {
    // As the text form has it: two hexadecimal digits a byte.
    static const char16_t kHex[] = u"0123456789ABCDEF";
    QeString text;
    if (m_chunkSize) {
      char16_t* out = text.writableBufferOfLength(2 * m_chunkSize);
      for (std::size_t i = 0; i < m_chunkSize; ++i) {
        out[2 * i] = kHex[m_chunk[i] >> 4];
        out[2 * i + 1] = kHex[m_chunk[i] & 15];
      }
    }
    value = std::move(text);
  } else if (m_kind == Kind::Integer) {
    value = QeString::fromUtf8(std::to_string(m_int));
  } else {
    throw QeError(eQeInvalidResBuf);
  }
}

QeDbHandle QeDbBinaryDxfFilerImpl::rdHandle() {
  if (m_kind == Kind::Handle) return m_handle;
  if (m_kind == Kind::Text) {
    // Handle-typed codes (5, 105) arrive as text.
    return qedxfio::parseHexHandle(m_bytes.data(), m_bytes.size());
  }
  throw QeError(eQeInvalidResBuf);
}

void QeDbBinaryDxfFilerImpl::readR12YZ(int code, double* y, double* z) {
  // Each coordinate is checked against its code; one that does not fit is
  // given back rather than taken as the next field.
  const QeGePoint3d x = m_point;
  if (atEOF()) return;
  if (nextItem() != code + 10 || (m_kind != Kind::Point && m_kind != Kind::Real)) {
    pushBackItem();
    m_point = x;
    return;
  }
  *y = m_kind == Kind::Point ? m_point.x : m_real;
  if (!z || atEOF()) return;
  if (nextItem() != code + 20 || (m_kind != Kind::Point && m_kind != Kind::Real)) {
    pushBackItem();
    return;
  }
  *z = m_kind == Kind::Point ? m_point.x : m_real;
  // Release-12 extended-data points may carry a second Y/Z pair, which
  // wins, as the text filer reads them.
  if (code <= 1000 || atEOF()) return;
  if (nextItem() != code + 10 || (m_kind != Kind::Point && m_kind != Kind::Real)) {
    pushBackItem();
    return;
  }
  *y = m_kind == Kind::Point ? m_point.x : m_real;
  if (atEOF()) return;
  if (nextItem() != code + 20 || (m_kind != Kind::Point && m_kind != Kind::Real)) {
    pushBackItem();
    return;
  }
  *z = m_kind == Kind::Point ? m_point.x : m_real;
}

QeGePoint3d QeDbBinaryDxfFilerImpl::rdPoint3d() {
  if (m_kind != Kind::Point) throw QeError(eQeInvalidGroupCode);
  if (dwgVersion() > QeDbVersion::kAC1009) return m_point;
  const int code = m_code;
  QeGePoint3d p(m_point.x, 0.0, 0.0);
  readR12YZ(code, &p.y, &p.z);
  return p;
}

QeGePoint2d QeDbBinaryDxfFilerImpl::rdPoint2d() {
  if (m_kind != Kind::Point) throw QeError(eQeInvalidGroupCode);
  if (dwgVersion() > QeDbVersion::kAC1009) return m_point.convert2d();
  const int code = m_code;
  QeGePoint2d p(m_point.x, 0.0);
  readR12YZ(code, &p.y, nullptr);
  return p;
}

QeGeVector3d QeDbBinaryDxfFilerImpl::rdVector3d() { return rdPoint3d().asVector(); }

QeGeVector2d QeDbBinaryDxfFilerImpl::rdVector2d() {
  const QeGePoint2d p = rdPoint2d();
  return QeGeVector2d(p.x, p.y);
}

QeGeVector3d QeDbBinaryDxfFilerImpl::rdScale3d() {
  if (m_kind != Kind::Point) throw QeError(eQeInvalidGroupCode);
  if (dwgVersion() > QeDbVersion::kAC1009) return m_point.asVector();
  const int code = m_code;
  QeGeVector3d v(m_point.x, 1.0, 1.0);
  readR12YZ(code, &v.y, &v.z);
  return v;
}

QeBinaryData QeDbBinaryDxfFilerImpl::rdBinaryChunk() {
  if (m_kind != Kind::Chunk) throw QeError(eQeInvalidGroupCode);
  return QeBinaryData(m_chunk, m_chunkSize);
}

void QeDbBinaryDxfFilerImpl::rdBinaryChunkInto(QeBinaryData& into) {
  if (m_kind != Kind::Chunk) throw QeError(eQeInvalidGroupCode);
  into.resize(m_chunkSize);
  if (m_chunkSize) std::memcpy(into.writableData(), m_chunk, m_chunkSize);
}

// Writing.

namespace {
void writeLe(QeStreamBuf* s, std::uint64_t v, int bytes) {
  std::uint8_t b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  s->writeBytes(b, static_cast<std::uint64_t>(bytes));
}
}  // namespace

void QeDbBinaryDxfFilerImpl::writeCode(int code) {
  if (m_windowStream) dropWindow();
  QeStreamBuf* s = requireStream();
  // Codes are two bytes wide from AC1012 on.
  if (dwgVersion() > QeDbVersion::kAC1011) {
    writeLe(s, static_cast<std::uint16_t>(code), 2);
  } else if (code >= 0 && code < 255 && code < 1000) {
    s->writeByte(static_cast<std::uint8_t>(code));
  } else {
    s->writeByte(255);
    writeLe(s, static_cast<std::uint16_t>(code), 2);
  }
}

void QeDbBinaryDxfFilerImpl::writeValue(int code, std::uint64_t value, int bytes) {
  writeCode(code);
  writeLe(requireStream(), value, bytes);
}

void QeDbBinaryDxfFilerImpl::writeRealGroup(int code, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  writeValue(code, bits, 8);
}

void QeDbBinaryDxfFilerImpl::wrBool(int code, bool value) { wrBoolByte(code, value ? 1 : 0); }

void QeDbBinaryDxfFilerImpl::wrBoolByte(int code, std::uint8_t byte) {
  writeCode(code);
  requireStream()->writeByte(byte);
}

void QeDbBinaryDxfFilerImpl::wrDouble(int code, double value, int) {
  if (groupCodeValueType(code) == DxfValueType::Angle) value = dxfAngleToFile(value);
  writeRealGroup(code, value);
}

void QeDbBinaryDxfFilerImpl::wrAngle(int code, double radians, int) {
  writeRealGroup(code, dxfAngleToFile(radians));
}

void QeDbBinaryDxfFilerImpl::wrPoint3d(int code, const QeGePoint3d& value, int) {
  writeRealGroup(code, value.x);
  writeRealGroup(code + 10, value.y);
  writeRealGroup(code + 20, value.z);
}

void QeDbBinaryDxfFilerImpl::wrVector3d(int code, const QeGeVector3d& value, int) {
  wrPoint3d(code, QeGePoint3d(value.x, value.y, value.z));
}

void QeDbBinaryDxfFilerImpl::wrString(int code, const QeString& value) {
  const std::u16string_view v = value.view();
  std::string bytes;
  if (dwgVersion() >= QeDbVersion::kAC701a)
    Utf16ToUtf8(v.data(), static_cast<int>(v.size()), bytes);
  else
    UnicodeToCodePageText(codePage(), v.data(), static_cast<int>(v.size()), bytes);
  // A zero byte inside would end the string early on reading.
  bytes.resize(std::strlen(bytes.c_str()));
  writeCode(code);
  QeStreamBuf* s = requireStream();
  s->writeBytes(bytes.data(), bytes.size());
  s->writeByte(0);
}

void QeDbBinaryDxfFilerImpl::wrHandle(int code, const QeDbHandle& value) {
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, value.value(), 16);
  for (char* p = buf; p < r.ptr; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  writeCode(code);
  QeStreamBuf* s = requireStream();
  s->writeBytes(buf, static_cast<std::uint64_t>(r.ptr - buf));
  s->writeByte(0);
}

void QeDbBinaryDxfFilerImpl::wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) {
  QeStreamBuf* s = requireStream();
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min<std::size_t>(127, length - done);
    writeCode(code);
    s->writeByte(static_cast<std::uint8_t>(n));
    s->writeBytes(data + done, n);
    done += n;
  }
}
