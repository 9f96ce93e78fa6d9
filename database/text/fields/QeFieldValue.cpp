// Typed values: accessors, DWG and DXF filing, result-buffer form.

#include "database/text/fields/QeFieldValue.h"

#include <cstring>

#include "database/core/QeBinaryData.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeResBuf.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/fields/QeFieldValueImpl.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr int kPieceLength = 250;
constexpr int kDateRecordBytes = 16;

QeRxObjectPtr makeValue() { return QeRxObjectPtr(new QeRxObjectImpl<QeValue>(), kQeAdoptRef); }
QeRxObjectPtr makeFieldValue() { return QeRxObjectPtr(new QeRxObjectImpl<QeFieldValue>(), kQeAdoptRef); }

bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == 0; }

// Little-endian packing of the numbers a value files as bytes.
void putInt64(std::uint8_t* out, std::int64_t v) {
  // Shifting the unsigned form gives the same bytes on any machine, lowest first, for negative
  // numbers too: 258 is stored as 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}
std::int64_t rawInt64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return static_cast<std::int64_t>(v);
}
void putDouble(std::uint8_t* out, double d) {
  std::int64_t bits;
  // memcpy keeps the bits as they are, so NaN and negative zero survive the trip.
  std::memcpy(&bits, &d, 8);
  putInt64(out, bits);
}
double rawDouble(const std::uint8_t* in) {
  const std::int64_t bits = rawInt64(in);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The 16-byte date record: year, month, 0, day, hour, minute, second,
// millisecond, each 16 bits. No zone either way.
std::vector<std::uint8_t> dateRecord(std::int64_t seconds) {
  const QeFieldCivilTime t = qeFieldCivilFromSeconds(seconds);
  const int fields[8] = {t.year, t.month, 0, t.day, t.hour, t.minute, t.second, t.millisecond};
  std::vector<std::uint8_t> bytes(kDateRecordBytes);
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(fields[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>((fields[i] >> 8) & 0xFF);
  }
  return bytes;
}
std::int64_t secondsOfRecord(const std::uint8_t* in) {
  int f[8];
  // The cast to 16 signed bits brings negative years back; slot 2, written as 0, is read but not
  // used.
  for (int i = 0; i < 8; ++i) f[i] = static_cast<std::int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  QeFieldCivilTime t;
  t.year = f[0];
  t.month = f[1];
  t.day = f[3];
  t.hour = f[4];
  t.minute = f[5];
  t.second = f[6];
  t.millisecond = f[7];
  return qeFieldSecondsFromCivil(t);
}

std::vector<std::uint8_t> dateBytes(std::int64_t seconds, int version) {
  // Newer drawings take the 16-byte record, older ones the plain 8-byte count. dateOfBytes must
  // choose by the same version test, or a date would be read in the wrong form.
  if (version > QeDbVersion::kAC1018) return dateRecord(seconds);
  std::vector<std::uint8_t> bytes(8);
  putInt64(bytes.data(), seconds);
  return bytes;
}

// The date of stored bytes; false for a record too short to hold one.
bool dateOfBytes(const std::uint8_t* bytes, std::size_t count, int version, std::int64_t& out) {
  if (version > QeDbVersion::kAC1018) {
    // Longer data is accepted and its surplus ignored; on false `out` keeps its value.
    if (count < static_cast<std::size_t>(kDateRecordBytes)) return false;
    out = secondsOfRecord(bytes);
    return true;
  }
  if (count < 8) return false;
  out = rawInt64(bytes);
  return true;
}

// A byte count read from the data, bounded by what is left of it.
std::int32_t checkedByteCount(QeDbDwgFiler* filer) {
  const std::int32_t count = filer->rdInt32();
  const std::int64_t left = filer->bytesRemaining();
  // With a negative remainder only the sign of the count is checked. The throw comes before
  // readBytes allocates anything: a count of 5000 with 40 bytes left never becomes a buffer.
  if (count < 0 || (left >= 0 && count > left)) throw QeError(eQeEndOfFile);
  return count;
}

std::vector<std::uint8_t> readBytes(QeDbDwgFiler* filer, std::int32_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (count > 0) filer->rdBytes(bytes.data(), static_cast<std::uint32_t>(count));
  return bytes;
}

void writeBytes(QeDbDwgFiler* filer, const std::vector<std::uint8_t>& bytes) {
  // The count goes out even for no bytes, since the reader takes one before it looks for data.
  filer->wrInt32(static_cast<std::int32_t>(bytes.size()));
  if (!bytes.empty()) filer->wrBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Zero content of a type filed without its value.
void storeZeroOf(QeValueImpl* v) {
  switch (v->dataType) {
    case QeValue::kLong: v->longValue = 0; break;
    case QeValue::kDouble: v->doubleValue = 0.0; break;
    case QeValue::kString: v->stringValue.makeEmpty(); break;
    case QeValue::kDate: v->dateValue = 0; break;
    case QeValue::kPoint3d: v->point[0] = v->point[1] = v->point[2] = 0.0; break;
    default: break;
  }
}

bool isValueGroup(int code) {
  // These groups complete a value in the old DXF layout, where readDxf stops after one. Groups 2
  // and 92 are left out because more follows them: the last text piece and the date's bytes.
  return code == 1 || code == 11 || code == 91 || code == 140 || code == 310 || code == 330;
}

// Types that write a value group of their own in DXF.
bool writesValueGroup(std::int32_t type) {
  // For a type outside this list the old layout has nothing after group 90, and readDxf stops
  // there; waiting for a value group would consume the groups of whatever follows.
  switch (type) {
    case QeValue::kUnknown: case QeValue::kLong: case QeValue::kDouble: case QeValue::kString:
    case QeValue::kDate: case QeValue::kPoint: case QeValue::kPoint3d: case QeValue::kObjectId:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar without zones (days from the civil date, and back).

QeFieldCivilTime qeFieldCivilFromSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 need a correction: second -1 gives day 0 and
  // rest -1, which become day -1 and rest 86399, that is 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  QeFieldCivilTime t;
  // The remainder lies between -6 and 6, so adding 11 keeps it positive. Day 0 gives 4, with
  // Sunday as 0, and day -1 gives 3.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Days are counted from 1 March of year 0, so that the leap day is the last of its year, and
  // grouped into eras of 400 years with 146097 days. For 1970-01-01 z is 719468, era 4 and doe
  // 135080.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out the leap days so that dividing by 365 gives the year within the era:
  // (135080 - 92 + 3 - 0) / 365 = 369, and doy is then 306.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, five of them spanning 153 days. For doy 306 mp is 10, so the day
  // is 306 - 306 + 1 = 1 and the month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 4 * 400 + 1 = 1970.
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::int64_t qeFieldSecondsFromCivil(const QeFieldCivilTime& t) {
  const std::int64_t y = static_cast<std::int64_t>(t.year) - (t.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = t.month;
  // Counts the days since 1 March: January gives (153 * 10 + 2) / 5 = 306. The day is simply
  // added, so 32 January comes out as 1 February.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + t.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  // Milliseconds are not part of the count, so a record that holds them loses them here.
  return days * 86400 + static_cast<std::int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

// ---------------------------------------------------------------------------

QEDB_DEFINE_MEMBERS(QeValue, QeRxObject, u"QeValue", makeValue)
QEDB_DEFINE_MEMBERS(QeFieldValue, QeValue, u"QeFieldValue", makeFieldValue)

void qeFieldValueInitClasses() {
  // The base class is registered before the class derived from it; the uninit goes the other way.
  QeValue::rxInit();
  QeFieldValue::rxInit();
}

void qeFieldValueUninitClasses() {
  QeFieldValue::rxUninit();
  QeValue::rxUninit();
}

QeValue::QeValue() : m_pImpl(new QeValueImpl()) {}
// The copy gets an implementation of its own, which its destructor deletes; a shared one would be
// deleted twice. The base is built fresh and not copied.
QeValue::QeValue(const QeValue& other) : QeRxObject(), m_pImpl(new QeValueImpl(*other.m_pImpl)) {}
// Delegating builds the implementation first, which setString needs, and lets the destructor free
// it should the setter throw.
QeValue::QeValue(const QeString& text) : QeValue() { setString(text); }
QeValue::QeValue(double value) : QeValue() { setDouble(value); }
QeValue::QeValue(const QeDbObjectId& id) : QeValue() { setObjectId(id); }
QeValue::~QeValue() { delete m_pImpl; }

QeValue& QeValue::operator=(const QeValue& other) {
  assign(other);
  return *this;
}

void QeValue::assign(const QeValue& other) {
  if (this != &other) *m_pImpl = *other.m_pImpl;
}

bool QeValue::reset() {
  // Only the type goes. Format, unit, flags and the old content stay in place, but the getters no
  // longer give the content out because the type does not match.
  m_pImpl->dataType = kUnknown;
  return true;
}

std::int32_t QeValue::dataType() const { return m_pImpl->dataType; }
std::int32_t QeValue::unitType() const { return m_pImpl->unitType; }
void QeValue::setUnitType(std::int32_t unitType) { m_pImpl->unitType = unitType; }
std::int32_t QeValue::flags() const { return m_pImpl->flags; }
QeString QeValue::format() const { return m_pImpl->format; }
void QeValue::setFormat(const QeString& format) { m_pImpl->format = format; }
QeString QeValue::lastFormattedText() const { return m_pImpl->formattedText; }

namespace {
bool stored(QeValueImpl* v, std::int32_t type) {
  // Last step of each typed setter. Clearing kNoValueFlag matters because writeDwg in the new
  // layout leaves out the content while it is set. Unit, format and last formatted text are kept,
  // so that text can still be the previous value's.
  v->dataType = type;
  v->flags &= ~QeValue::kNoValueFlag;
  return true;
}
}  // namespace

bool QeValue::setString(const QeString& text) {
  m_pImpl->stringValue = text;
  return stored(m_pImpl, kString);
}
bool QeValue::setLong(std::int32_t value) {
  m_pImpl->longValue = value;
  return stored(m_pImpl, kLong);
}
bool QeValue::setDouble(double value) {
  m_pImpl->doubleValue = value;
  return stored(m_pImpl, kDouble);
}
bool QeValue::setDate(std::int64_t seconds) {
  m_pImpl->dateValue = seconds;
  return stored(m_pImpl, kDate);
}
bool QeValue::setPoint2d(double x, double y) {
  m_pImpl->point[0] = x;
  m_pImpl->point[1] = y;
  // Zeroed because operator== and getPoint3d read the third coordinate of a 2D point too.
  m_pImpl->point[2] = 0.0;
  return stored(m_pImpl, kPoint);
}
bool QeValue::setPoint3d(const QeGePoint3d& p) {
  m_pImpl->point[0] = p.x;
  m_pImpl->point[1] = p.y;
  m_pImpl->point[2] = p.z;
  return stored(m_pImpl, kPoint3d);
}
bool QeValue::setObjectId(const QeDbObjectId& id) {
  m_pImpl->idValue = id;
  return stored(m_pImpl, kObjectId);
}
bool QeValue::setBuffer(const std::vector<std::uint8_t>& bytes) {
  m_pImpl->buffer = bytes;
  return stored(m_pImpl, kGeneral);
}

bool QeValue::getString(QeString& out) const {
  // There is no conversion: each getter answers only for its own type and leaves `out` untouched
  // otherwise. Only getPoint3d takes two types.
  if (m_pImpl->dataType != kString) return false;
  out = m_pImpl->stringValue;
  return true;
}
bool QeValue::getLong(std::int32_t& out) const {
  if (m_pImpl->dataType != kLong) return false;
  out = m_pImpl->longValue;
  return true;
}
bool QeValue::getDouble(double& out) const {
  if (m_pImpl->dataType != kDouble) return false;
  out = m_pImpl->doubleValue;
  return true;
}
bool QeValue::getDate(std::int64_t& out) const {
  if (m_pImpl->dataType != kDate) return false;
  out = m_pImpl->dateValue;
  return true;
}
bool QeValue::getPoint3d(QeGePoint3d& out) const {
  if (m_pImpl->dataType != kPoint && m_pImpl->dataType != kPoint3d) return false;
  out = QeGePoint3d(m_pImpl->point[0], m_pImpl->point[1], m_pImpl->point[2]);
  return true;
}
bool QeValue::getObjectId(QeDbObjectId& out) const {
  if (m_pImpl->dataType != kObjectId) return false;
  out = m_pImpl->idValue;
  return true;
}
QeString QeValue::toString() const { return m_pImpl->dataType == kString ? m_pImpl->stringValue : QeString(); }
double QeValue::toDouble() const { return m_pImpl->dataType == kDouble ? m_pImpl->doubleValue : 0.0; }
QeDbObjectId QeValue::objectId() const {
  return m_pImpl->dataType == kObjectId ? m_pImpl->idValue : QeDbObjectId();
}

bool QeValue::operator==(const QeValue& other) const {
  const QeValueImpl& a = *m_pImpl;
  const QeValueImpl& b = *other.m_pImpl;
  // The last formatted text counts too, so two values with equal content can differ when only one
  // has been formatted.
  if (a.dataType != b.dataType || a.unitType != b.unitType || a.flags != b.flags || a.format != b.format ||
      a.formattedText != b.formattedText)
    return false;
  switch (a.dataType) {
    case kLong: return a.longValue == b.longValue;
    case kDouble: return a.doubleValue == b.doubleValue;
    case kString: return a.stringValue == b.stringValue;
    case kDate: return a.dateValue == b.dateValue;
    case kPoint: case kPoint3d:
      return a.point[0] == b.point[0] && a.point[1] == b.point[1] && a.point[2] == b.point[2];
    case kObjectId: return a.idValue == b.idValue;
    case kGeneral: return a.buffer == b.buffer;
    default: return true;
  }
}

// ---------------------------------------------------------------------------
// Formatting entry points (the rules are in QeFieldValueFormat.cpp).

bool QeValue::formatWith(const QeString& format, QeString& out, std::int32_t flags) const {
  return m_pImpl->formatValue(format, out, flags);
}

QeString QeValue::formatTo(const QeString& format, std::int32_t flags) const {
  // Failure and an empty result look alike here; formatWith tells them apart.
  QeString out;
  if (!m_pImpl->formatValue(format, out, flags)) return QeString();
  return out;
}

QeString QeValue::formattedText() {
  // The implementation keeps the last text, which the filers write out with the value in the new
  // layout. It is emptied first so that nothing of an earlier value remains.
  m_pImpl->formattedText.makeEmpty();
  m_pImpl->formatValue(m_pImpl->format, m_pImpl->formattedText, 0);
  return m_pImpl->formattedText;
}

QeString QeValue::formattedTextFor(std::int32_t flags) {
  m_pImpl->formattedText.makeEmpty();
  // For expressions a double without a format gets "%lu2", or "%au0" when it is an angle. The
  // format is set on a copy, so this value's own stays empty and only its last text changes.
  if ((flags & kForExpression) && m_pImpl->format.isEmpty() && m_pImpl->dataType == kDouble) {
    QeValue plain(*this);
    plain.setFormat(m_pImpl->unitType == kAngle ? QeString(u"%au0") : QeString(u"%lu2"));
    m_pImpl->formattedText = plain.formatTo(plain.format(), flags);
    return m_pImpl->formattedText;
  }
  m_pImpl->formattedText = formatTo(m_pImpl->format, flags);
  return m_pImpl->formattedText;
}

// ---------------------------------------------------------------------------
// DWG

void QeValue::writeDwg(QeDbDwgFiler* filer) const {
  const QeValueImpl* v = m_pImpl;
  const int version = filer->dwgVersion();
  const bool newLayout = version > QeDbVersion::kAC1018;
  if (newLayout) filer->wrInt32(v->flags);
  std::int32_t type = v->dataType;
  // The old layout files a buffer as kUnknown, with the 0 that belongs to that type. The switch
  // below goes by this adjusted type, so type and content match.
  if (!newLayout && type == kGeneral) type = kUnknown;
  filer->wrInt32(type);
  // The old layout has no flags to announce a missing value, so its reader expects the content
  // each time.
  if (!newLayout || !(v->flags & kNoValueFlag)) {
    switch (type) {
      case kUnknown: filer->wrInt32(0); break;
      case kLong: filer->wrInt32(v->longValue); break;
      case kDouble: filer->wrDouble(v->doubleValue); break;
      case kString: {
        if (newLayout || !isFileFiler(filer)) {
          const int n = v->stringValue.length();
          // Two bytes per character and two zero bytes at the end, all counted: "AB" is filed as
          // the count 6 and the bytes 41 00 42 00 00 00.
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(2 * n + 2), 0);
          for (int i = 0; i < n; ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(v->stringValue[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(v->stringValue[i] >> 8);
          }
          writeBytes(filer, bytes);
        } else {
          // A file's old layout keeps 8-bit text in the drawing's code page.
          std::string text;
          UnicodeToCodePageText(qedbMTextCodePage(filer->database()), v->stringValue.c_str(),
                                v->stringValue.length(), text);
          std::vector<std::uint8_t> bytes(text.begin(), text.end());
          bytes.push_back(0);
          writeBytes(filer, bytes);
        }
        break;
      }
      case kDate: writeBytes(filer, dateBytes(v->dateValue, version)); break;
      case kPoint: case kPoint3d: {
        const int n = type == kPoint ? 2 : 3;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(8 * n));
        for (int i = 0; i < n; ++i) putDouble(bytes.data() + 8 * i, v->point[i]);
        writeBytes(filer, bytes);
        break;
      }
      case kObjectId: filer->wrSoftPointerId(v->idValue); break;
      case kGeneral: writeBytes(filer, v->buffer); break;
      default: break;
    }
  }
  // readDwg takes these in the same order. In the old layout unit, format and formatted text are
  // not filed at all.
  if (newLayout) {
    filer->wrInt32(v->unitType);
    filer->wrString(v->format);
    filer->wrString(v->formattedText);
  }
}

void QeValue::readDwg(QeDbDwgFiler* filer) {
  QeValueImpl* v = m_pImpl;
  const int version = filer->dwgVersion();
  const bool newLayout = version > QeDbVersion::kAC1018;
  // Zero for the old layout, so a value object used before does not keep its kNoValueFlag.
  v->flags = newLayout ? filer->rdInt32() : 0;
  v->dataType = filer->rdInt32();
  if (newLayout && (v->flags & kNoValueFlag)) {
    storeZeroOf(v);
  } else {
    switch (v->dataType) {
      // A value of type kUnknown still has a 32-bit 0 behind it, which must be consumed to keep
      // the filer in step.
      case kUnknown: case kLong: v->longValue = filer->rdInt32(); break;
      case kDouble: v->doubleValue = filer->rdDouble(); break;
      case kDate: {
        const std::vector<std::uint8_t> bytes = readBytes(filer, checkedByteCount(filer));
        // No bytes at all mean second 0, while a record that is too short turns the type into
        // kUnknown. Its bytes are already consumed, so the following fields still read right.
        if (bytes.empty()) v->dateValue = 0;
        else if (!dateOfBytes(bytes.data(), bytes.size(), version, v->dateValue)) v->dataType = kUnknown;
        break;
      }
      case kPoint: case kPoint3d: {
        const int n = v->dataType == kPoint ? 2 : 3;
        const std::vector<std::uint8_t> bytes = readBytes(filer, checkedByteCount(filer));
        if (bytes.size() < static_cast<std::size_t>(8 * n)) {
          v->dataType = kUnknown;  // its bytes are consumed, the value is not
          break;
        }
        // The stored 2D form has no third coordinate, so one left from before must go.
        v->point[2] = 0.0;
        for (int i = 0; i < n; ++i) v->point[i] = rawDouble(bytes.data() + 8 * i);
        break;
      }
      case kObjectId: v->idValue = filer->rdSoftPointerId(); break;
      case kGeneral: case kString: {
        v->dataType = kString;
        const std::vector<std::uint8_t> bytes = readBytes(filer, checkedByteCount(filer));
        v->stringValue.makeEmpty();
        // Read as written: UTF-16 from the new layout on and by every filer
        // that is not a file's.
        if (newLayout || !isFileFiler(filer)) {
          // There must be at least one character plus the terminator: 6 bytes are 3 units, of
          // which 2 are text. With less the string stays empty, and an odd last byte is dropped.
          if (bytes.size() / 2 >= 2) {
            std::u16string text(bytes.size() / 2 - 1, u'\0');
            for (std::size_t i = 0; i < text.size(); ++i)
              text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            v->stringValue = QeString(std::u16string_view(text));
          }
        } else if (bytes.size() > 1) {
          std::u16string text;
          CodePageTextToUnicode(qedbMTextCodePage(filer->database()), reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size() - 1), text);
          v->stringValue = QeString(std::u16string_view(text));
        }
        // Text that stops at an early terminator keeps only what precedes it.
        const int nul = v->stringValue.find(u'\0');
        if (nul >= 0) v->stringValue = v->stringValue.left(nul);
        break;
      }
      default: break;
    }
  }
  if (newLayout) {
    v->unitType = filer->rdInt32();
    v->format = filer->rdString();
    v->formattedText = filer->rdString();
  }
}

// ---------------------------------------------------------------------------
// DXF

std::vector<QeString> qeFieldTextPieces(const QeString& text) {
  std::vector<QeString> pieces;
  const std::u16string_view view = text.view();
  // Text under 250 characters stays whole. An empty text thus gives one empty piece, and writeDxf
  // can rely on pieces.back().
  if (view.size() < static_cast<std::size_t>(kPieceLength)) return {text};
  for (std::size_t start = 0; start < view.size();) {
    // The loop ends only if the piece end lies beyond `start`; the pieces joined in order give the
    // text back.
    const std::size_t end = qedbMTextPieceEnd(view, start);
    pieces.emplace_back(view.substr(start, end - start));
    start = end;
  }
  return pieces;
}

void QeValue::writeDxf(QeDbDxfFiler* filer) const {
  const QeValueImpl* v = m_pImpl;
  const int version = filer->dwgVersion();
  const bool newLayout = version > QeDbVersion::kAC1018;
  // The flags come before the type because readDxf tests them when it meets group 90.
  if (newLayout) filer->wrInt32(93, v->flags);
  std::int32_t type = v->dataType;
  if (!newLayout && type == kGeneral) type = kUnknown;
  filer->wrInt32(90, type);
  switch (type) {
    case kUnknown: filer->wrInt32(91, 0); break;
    case kLong: filer->wrInt32(91, v->longValue); break;
    case kDouble: filer->wrDouble(140, v->doubleValue); break;
    case kString: {
      const std::vector<QeString> pieces = qeFieldTextPieces(v->stringValue);
      // Pieces before the last use group 2 and the last one group 1, which tells the reader that
      // the text is complete: three pieces go out as 2, 2, 1.
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) filer->wrString(2, pieces[i]);
      filer->wrString(1, pieces.back());
      break;
    }
    case kDate: {
      const std::vector<std::uint8_t> bytes = dateBytes(v->dateValue, version);
      filer->wrInt32(92, static_cast<std::int32_t>(bytes.size()));
      filer->wrBinaryChunk(310, bytes.data(), bytes.size());
      break;
    }
    case kPoint: filer->wrPoint3d(11, QeGePoint3d(v->point[0], v->point[1], 0.0)); break;
    case kPoint3d: filer->wrPoint3d(11, QeGePoint3d(v->point[0], v->point[1], v->point[2])); break;
    case kObjectId: filer->wrObjectId(330, v->idValue); break;
    default: break;
  }
  if (newLayout) {
    filer->wrInt32(94, v->unitType);
    filer->wrString(300, v->format);
    filer->wrString(302, v->formattedText);
    // In the new layout this group ends the value; readDxf returns on the code 304 and does not
    // look at the text.
    filer->wrString(304, QeString(u"ACVALUE_END"));
  }
}

void QeValue::readDxf(QeDbDxfFiler* filer) {
  QeValueImpl* v = m_pImpl;
  const bool newLayout = filer->dwgVersion() > QeDbVersion::kAC1018;
  v->flags = 0;
  QeString text;
  while (!filer->atEOF() && !filer->atSubclassDataEnd()) {
    const int code = filer->nextItem();
    switch (code) {
      case 1: case 2: {
        QeString piece;
        filer->rdString(piece);
        // Pieces are gathered over several groups; the type is set to string only with the closing
        // group 1.
        text += piece;
        v->stringValue = text;
        if (code == 1) v->dataType = kString;
        break;
      }
      case 11: {
        const QeGePoint3d p = filer->rdPoint3d();
        v->point[0] = p.x;
        v->point[1] = p.y;
        // Relies on group 90 having come first: a type of kPoint stays 2D, anything else becomes
        // kPoint3d.
        v->point[2] = v->dataType == kPoint ? 0.0 : p.z;
        if (v->dataType != kPoint) v->dataType = kPoint3d;
        break;
      }
      case 90:
        v->dataType = filer->rdInt32();
        if (newLayout && (v->flags & kNoValueFlag)) storeZeroOf(v);
        // Before the new layout a type without a value group ends here.
        if (!newLayout && !writesValueGroup(v->dataType)) return;
        break;
      case 91: v->longValue = filer->rdInt32(); break;
      case 92: filer->rdInt32(); break;
      case 93: v->flags = filer->rdInt32(); break;
      case 94: v->unitType = filer->rdInt32(); break;
      case 140: v->doubleValue = filer->rdDouble(); break;
      case 300: filer->rdString(v->format); break;
      case 302: filer->rdString(v->formattedText); break;
      case 304: {
        QeString end;
        filer->rdString(end);
        return;
      }
      case 310: {
        const QeBinaryData bytes = filer->rdBinaryChunk();
        if (v->dataType == kDate) {
          // The version passed on only selects the form: the 16-byte record for the new layout,
          // the 8-byte count for the old.
          if (bytes.size() == 0) v->dateValue = 0;
          else if (!dateOfBytes(bytes.data(), bytes.size(), newLayout ? QeDbVersion::kAC1021 : 0, v->dateValue))
            v->dataType = kUnknown;
        } else {
          v->buffer.assign(bytes.data(), bytes.data() + bytes.size());
        }
        break;
      }
      case 330: v->idValue = filer->rdObjectId(); break;
      default:
        // A group the value does not know is passed over.
        break;
    }
    // The old layout has no closing group, so the value ends with its first value group. Reading
    // on would take groups that belong to what follows.
    if (!newLayout && isValueGroup(code)) return;
  }
}

// ---------------------------------------------------------------------------
// Result buffers

QeResBufPtr QeValue::toResBuf() const {
  const QeValueImpl* v = m_pImpl;
  QeResBufPtr head = QeResBuf::newInt32(93, v->flags);
  QeResBufPtr tail = head;
  auto append = [&tail](const QeResBufPtr& rb) {
    tail->setNext(rb.get());
    tail = rb;
  };
  append(QeResBuf::newInt32(90, v->dataType));
  if (!(v->flags & kNoValueFlag)) {
    switch (v->dataType) {
      case kUnknown: append(QeResBuf::newInt32(91, 0)); break;
      case kLong: append(QeResBuf::newInt32(91, v->longValue)); break;
      case kDouble: append(QeResBuf::newDouble(140, v->doubleValue)); break;
      case kString: append(QeResBuf::newString(1, v->stringValue)); break;
      case kDate: {
        // The byte count, then the eight bytes of the seconds.
        append(QeResBuf::newInt32(92, 8));
        QeResBufPtr bytes = QeResBuf::newWithRestype(310);
        std::uint8_t seconds[8];
        // This is the 8-byte count whatever the drawing's version; fromResBuf tells it from the
        // 16-byte record by its size.
        putInt64(seconds, v->dateValue);
        bytes->setBinaryChunk(QeBinaryData(seconds, 8));
        append(bytes);
        break;
      }
      case kPoint: case kPoint3d: {
        QeResBufPtr point = QeResBuf::newWithRestype(11);
        point->setPoint3d(QeGePoint3d(v->point[0], v->point[1], v->dataType == kPoint ? 0.0 : v->point[2]));
        append(point);
        break;
      }
      case kObjectId: {
        QeResBufPtr id = QeResBuf::newWithRestype(330);
        id->setObjectId(v->idValue);
        append(id);
        break;
      }
      default: break;
    }
  }
  append(QeResBuf::newInt32(94, v->unitType));
  append(QeResBuf::newString(300, v->format));
  append(QeResBuf::newString(302, v->formattedText));
  return head;
}

bool QeValue::fromResBuf(const QeResBuf* rb, QeDbDatabase* db) {
  QeValueImpl* v = m_pImpl;
  // The flags as stored: an empty cell of a typed row keeps "no value".
  bool storedFlags = false;
  // Held back until the chain is read, because each setter clears kNoValueFlag and the flags come
  // first in a chain from toResBuf.
  std::int32_t flags = 0;
  for (; rb; rb = rb->nextPtr()) {
    switch (rb->restype()) {
      case 1: case 5005: setString(rb->getString()); break;
      case 11: case 5009: setPoint3d(rb->getPoint3d()); break;
      case 5002: setPoint2d(rb->getPoint3d().x, rb->getPoint3d().y); break;
      case 91: setLong(rb->getInt32()); break;
      case 280: setLong(rb->getInt8()); break;
      case 290: setLong(rb->getBool() ? 1 : 0); break;
      case 5003: setLong(rb->getInt16()); break;
      case 140: case 5001: setDouble(rb->getDouble()); break;
      case 5004: case 5008:
        setDouble(rb->getDouble());
        // The setter leaves the unit alone, so the angle is marked here; a later group 94
        // overrides it.
        v->unitType = kAngle;
        break;
      case 5011: setLong(rb->getColor().colorIndex()); break;
      // The size of the bytes that follow: the bytes themselves say it, and
      // a stored size is no amount to allocate on trust.
      case 92: case 5010: break;
      // For types such as double or string the content entry sets the type through its setter, so
      // only the date needs it from here.
      case 90:
        // A date's bytes follow its type: without it they would be a buffer
        // and the date lost.
        if (rb->getInt32() == kDate) v->dataType = kDate;
        break;
      case 310: {
        const QeBinaryData& bytes = rb->getBinaryChunk();
        // Eight bytes are the seconds; a record of 16 a civil date, whose
        // first eight bytes are no count of seconds.
        if (v->dataType == kDate && bytes.size() >= static_cast<std::size_t>(kDateRecordBytes))
          v->dateValue = secondsOfRecord(bytes.data());
        else if (v->dataType == kDate && bytes.size() >= 8)
          v->dateValue = rawInt64(bytes.data());
        else
          v->buffer.assign(bytes.data(), bytes.data() + bytes.size());
        break;
      }
      // The id the chain was made with: without it an id value came back
      // as none.
      case 330: setObjectId(rb->getObjectId(db)); break;
      case 93:
        storedFlags = true;
        flags = rb->getInt32();
        break;
      case 94: v->unitType = rb->getInt32(); break;
      case 300: v->format = rb->getString(); break;
      case 302: v->formattedText = rb->getString(); break;
      default: break;
    }
  }
  if (storedFlags)
    v->flags = flags;
  else
    v->flags &= ~kNoValueFlag;
  return true;
}
