/*
 * Converts typed values to and from two encodings of the same ACIS data: text parted by white
 * space, and tagged little-endian binary. The shared reader and writer bases build composite
 * values, such as intervals and transforms, on primitive calls that the text and binary classes
 * supply. A binary stream may hold blocks of text, so the binary reader confines the shared text
 * parsers to a block through m_textEnd and m_budget, and the binary writer gathers such text in a
 * nested text writer until endTextBlock. Raw tokens carry a record's remaining data from either
 * reader to either writer. Reads must follow the order of the writes, and malformed data ends in
 * fail, which throws.
 */
#include "modeler/acis/AcisStream.h"

#include "modeler/acis/AcisMarkers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ACIS {

namespace {
// Longest token the format holds (words, identifiers, keywords).
constexpr std::size_t kMaxToken = 255;
// Bounds m_depth, which enterSubtype raises for each subtype opened: the 64th level passes and the
// 65th is refused.
constexpr int kMaxSubtypeDepth = 64;

// Bytes 0 to 32 and 127 all part tokens, control characters and zero bytes included. Bytes from
// 128 up are token content, and the unsigned parameter keeps them from comparing as negative
// numbers.
bool isWhite(std::uint8_t b) { return b <= 32 || b == 127; }

char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Succeeds just when the entire text is one number that fits T: "12" passes, while "12x", an empty
// text and an overflowing number fail. v may have changed even on failure, as "12x" stores 12
// first, so test the result before using it.
template <class T> bool parseWhole(std::string_view text, T& v) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars takes a leading minus but no leading plus, so the plus is stepped over here.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && p == e;
}
} // namespace

// Callers rely on this not returning: after a bad tag or length they have no return of their own.
// Code 2 goes with malformed data and code 3 with unsupported data.
void fail(int code, std::string message) { throw ABException(code, std::move(message)); }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  return true;
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerChar(c);
  return out;
}

// Whole numbers are written without fraction or exponent, so 5.0 becomes "5"; other values keep
// full precision.
std::string formatDouble(double v, double absoluteResolution) {
  char buf[64];
  // The limit of 2147483647 keeps the cast to a 32-bit integer in range, and isfinite must come
  // first because an infinity equals its own floor. Negative zero passes the test and comes out as
  // "0", without its sign.
  if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) * absoluteResolution < 1.0 &&
      std::fabs(v) <= 2147483647.0) {
    auto r = std::to_chars(buf, buf + sizeof buf, std::int32_t(v));
    return std::string(buf, r.ptr);
  }
  // Seventeen significant digits are enough for a double to read back as exactly the same value;
  // 0.1 comes out as 0.10000000000000001.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

// --- keyword pairs and enumerations -----------------------------------------

bool AUXLogical::parse(std::string_view text) {
  // "1" and "0" are taken whatever the keyword pair, since the text writer emits them instead of
  // keywords below version 200. A text that matches nothing leaves m_value as it was.
  if (equalsNoCase(text, trueKeyword())) m_value = true;
  else if (equalsNoCase(text, falseKeyword())) m_value = false;
  else if (text == "1") m_value = true;
  else if (text == "0") m_value = false;
  else return false;
  return true;
}

// Tries the type's own keywords first, then the pair of AUXLogicalVDirAlternative. Just the truth
// value is carried over, not which pair supplied it.
bool AUXLogicalVDir::parse(std::string_view text) {
  if (AUXLogical::parse(text)) return true;
  AUXLogicalVDirAlternative alt;
  if (!alt.parse(text)) return false;
  m_value = alt.value();
  return true;
}

namespace Enum {
// The first entry with the value wins, which matters where a value has two names: 0 in RadiusCount
// gives "single_radius", never "one_radius". A value without an entry becomes its decimal digits.
std::string Base::name() const {
  for (const Entry& e : table())
    if (e.value == m_value) return e.name;
  return std::to_string(m_value);
}

void Base::setName(std::string_view text) {
  for (const Entry& e : table())
    if (equalsNoCase(text, e.name)) {
      m_value = e.value;
      return;
    }
  int n = 0;
  // A number is the fallback for a value without a name, as name() writes it. Comparing with
  // to_string admits one spelling: "2" passes, "02" does not. The range comes from count(), so a
  // number within it needs no table entry.
  if (!text.empty() && text[0] != '+' && parseWhole(text, n) && n >= 0 && n < count() &&
      std::to_string(n) == text) {
    m_value = n;
    return;
  }
  fail(2, "unknown enumeration name \"" + std::string(text) + "\"");
}

// Accepts the same values that setName can produce, including named ones outside the count, such
// as -1 in RadiusCount. The binary reader asks this before it stores a value.
bool Base::accepts(int v) const {
  for (const Entry& e : table())
    if (e.value == v) return true;
  return v >= 0 && v < count();
}

void Unknown::setValue(int v) {
  m_value = v;
  m_text = std::to_string(v);
}

// Refuses no word, unlike Base::setName: the text is cut to 20 characters and the number comes
// from its leading digits, 0 when there are none.
void Unknown::setName(std::string_view text) {
  m_text = std::string(text.substr(0, 20));
  m_value = std::atoi(m_text.c_str());
}

// The array is static so that the returned span stays valid after the call.
#define ACIS_ENUM_TABLE(Name, ...)                                                                 \
  std::span<const Entry> Name::table() const {                                                     \
    static const Entry entries[] = {__VA_ARGS__};                                                  \
    return entries;                                                                                \
  }
// The numbers are what the binary form stores, and the text form below version 106; later text
// stores the names. Changing either breaks data already written. Where two names share a number,
// as rounded_chamfer and rnd_chamfer share 3, both can be read and the one listed first is
// written, so order counts.
ACIS_ENUM_TABLE(Continuity, {"unset_continuity", 0}, {"position_continuous", 1},
                {"slope_continuous", 2}, {"curvature_continuous", 3})
ACIS_ENUM_TABLE(Vblend_Auto, {"bl_v_auto_unset", 0}, {"bl_v_auto_linear", 1})
ACIS_ENUM_TABLE(IntCurveExtendType, {"EXTEND_213", 0}, {"EXTEND_213_G2", 1}, {"EXTEND_214_G2", 2},
                {"EXTEND_G1", 3}, {"UNEXTENDED", 4})
ACIS_ENUM_TABLE(Bs_BigForm, {"OPEN", 0}, {"CLOSED", 1}, {"PERIODIC", 2}, {"CLOSURE_UNSET", 3})
ACIS_ENUM_TABLE(CurveExtensionType, {"curvature", 0}, {"tangent", 1})
ACIS_ENUM_TABLE(ExactSplSurExtendType, {"UNEXTENDED", 0}, {"EXTENDED_G1", 1},
                {"VERSION_212_G2", 2})
ACIS_ENUM_TABLE(Bs_BigSing, {"NON_SINGULAR", 0}, {"SINGULAR_LOW", 1}, {"SINGULAR_HIGH", 2},
                {"SINGULAR_BOTH", 3}, {"SINGULARITY_UNKNOWN", 4})
ACIS_ENUM_TABLE(RadiusCount, {"no_radius", -1}, {"single_radius", 0}, {"one_radius", 0},
                {"two_radii", 1})
ACIS_ENUM_TABLE(LeftRightEdge, {"left", 0}, {"middle", 1}, {"right", 2})
ACIS_ENUM_TABLE(Split_Action, {"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3})
ACIS_ENUM_TABLE(Merge_Action, {"lose", 0}, {"keep_kept", 1}, {"keep_lost", 2}, {"keep_one", 3},
                {"keep_all", 4}, {"custom", 5})
ACIS_ENUM_TABLE(Trans_Action, {"lose", 0}, {"ignore", 1}, {"apply", 2}, {"custom", 3})
ACIS_ENUM_TABLE(Copy_Action, {"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3})
ACIS_ENUM_TABLE(FFblend_Convexity, {"undefined", 0}, {"convex", 1}, {"concave", 2},
                {"convex_smooth", 3}, {"concave_smooth", 4}, {"smooth", 5}, {"convex_cusp", 6},
                {"concave_cusp", 7}, {"cusp", 8})
ACIS_ENUM_TABLE(BlendHow, {"default", 0}, {"cap", 1}, {"roll_on", 2}, {"error", 3})
ACIS_ENUM_TABLE(Save_Approx_Level, {"full", 0}, {"summary", 1}, {"none", 2}, {"historical", 3},
                {"optimal", 4})
ACIS_ENUM_TABLE(Bs_Form, {"open", 0}, {"closed", 1}, {"periodic", 2}, {"unknown", 3})
ACIS_ENUM_TABLE(Bs_Sing, {"none", 0}, {"low", 1}, {"high", 2}, {"both", 3})
ACIS_ENUM_TABLE(SfType, {"cylinder", 0}, {"torus", 1}, {"pipe", 2}, {"given_twist", 3})
ACIS_ENUM_TABLE(Cross_Section_Form, {"circular", 0}, {"thumbweights", 1}, {"rot_ellipse", 2},
                {"rounded_chamfer", 3}, {"rnd_chamfer", 3}, {"g2_continuous", 4}, {"chamfer", 5})
#undef ACIS_ENUM_TABLE
} // namespace Enum

// --- reading -----------------------------------------------------------------

AUXStreamIn::AUXStreamIn(std::span<const std::uint8_t> bytes, bool binary, int version)
    : m_bytes(bytes), m_binary(binary), m_version(version), m_textEnd(bytes.size()) {}

// A position equal to the size is valid and stands for the end of the data. Just m_pos moves here;
// m_textEnd keeps its value.
void AUXStreamIn::seek(std::size_t pos) {
  if (pos > m_bytes.size()) fail(2, "seek past the end of the data");
  m_pos = pos;
}

// Lets a caller check a count from the data before allocating for it. Dividing the bytes left,
// instead of multiplying the count, cannot overflow: with 100 bytes left and items of 8 bytes, 12
// passes and 13 fails. An item size of 0 is treated as 1.
int AUXStreamIn::boundedCount(int count, std::size_t itemBytes) const {
  if (count < 0) fail(2, "negative count " + std::to_string(count));
  if (std::size_t(count) > left() / std::max<std::size_t>(itemBytes, 1))
    fail(2, "count " + std::to_string(count) + " exceeds the data left");
  return count;
}

void AUXStreamIn::enterSubtype() {
  if (++m_depth > kMaxSubtypeDepth) fail(2, "subtypes nested deeper than 64");
}

std::uint8_t AUXStreamIn::peekByte() const {
  if (m_pos >= m_bytes.size()) fail(2, "unexpected end of data");
  return m_bytes[m_pos];
}

std::uint8_t AUXStreamIn::byte() {
  const std::uint8_t b = peekByte();
  ++m_pos;
  return b;
}

// The length is checked before anything is copied, so a short read throws with m_pos unmoved.
void AUXStreamIn::bytes(void* out, std::size_t n) {
  if (n > left()) fail(2, "unexpected end of data");
  std::memcpy(out, m_bytes.data() + m_pos, n);
  m_pos += n;
}

std::int32_t AUXStreamIn::int32() {
  std::uint8_t b[4];
  bytes(b, 4);
  // Assembling the bytes by shifts gives the same result on a host of either byte order. Each byte
  // is widened to unsigned first, so a top byte of 0x80 or more does not shift into the sign bit
  // of an int.
  return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24);
}

double AUXStreamIn::double64() {
  std::uint8_t b[8];
  bytes(b, 8);
  std::uint64_t u = 0;
  // The last byte is the most significant, so the loop runs from b[7] down to b[0].
  for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
  const unsigned exponent = unsigned(u >> 52) & 0x7FF;
  // Zeros and subnormals read as 0.0 too; only NaN and infinities count.
  if (exponent == 0x7FF) ++m_nonFinite;
  // An exponent field of 0 means zero or a subnormal, and 0x7FF means an infinity or NaN;
  // returning 0.0 for both also drops the sign of a negative zero. For 1.0 the field is 0x3FF, and
  // the bits are used as they are.
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  return std::bit_cast<double>(u);
}

// Needed for text because from_chars accepts words such as "inf" and "nan". They are counted and
// replaced, as in double64, and do not fail the read.
double AUXStreamIn::finite(double v) {
  if (std::isfinite(v)) return v;
  ++m_nonFinite;
  return 0.0;
}

void AUXStreamIn::skipWhite() {
  while (m_pos < m_textEnd && isWhite(m_bytes[m_pos])) ++m_pos;
}

// Returns the next run of bytes that are not white space, within m_textEnd, so inside a binary
// text block it cannot run on into the tags that follow. Having nothing left is an error, so the
// result is never empty.
std::string AUXStreamIn::token(std::size_t limit) {
  skipWhite();
  const std::size_t start = m_pos;
  while (m_pos < m_textEnd && !isWhite(m_bytes[m_pos])) {
    // The test runs before a byte is taken, so a token of exactly limit bytes passes.
    if (m_pos - start >= limit) fail(2, "token longer than " + std::to_string(limit) + " bytes");
    ++m_pos;
  }
  if (m_pos == start) fail(2, "unexpected end of data");
  std::string out(reinterpret_cast<const char*>(m_bytes.data() + start), m_pos - start);
  // Just one byte is taken, because a counted string starts right after the blank behind its
  // length. Skipping more would eat blanks that belong to the string.
  if (m_pos < m_textEnd) ++m_pos; // the white space that ends it
  return out;
}

int AUXStreamIn::textInteger() {
  const std::string t = token(29);
  int v = 0;
  if (!parseWhole(t, v)) fail(2, "\"" + t + "\" is not an integer");
  return v;
}

double AUXStreamIn::textDouble() {
  const std::string t = token(59);
  double v = 0.0;
  if (!parseWhole(t, v)) fail(2, "\"" + t + "\" is not a number");
  return finite(v);
}

// A string is its length in bytes, one blank, then the bytes as they are: "@5 a b c" from version
// 700 on, "5 a b c" before. The bytes are not scanned, so they may hold white space or "#".
void AUXStreamIn::textString(std::string& s) {
  if (m_version >= 700) {
    skipWhite();
    // The marker is optional when reading: a length without it is accepted too.
    if (m_pos < m_textEnd && m_bytes[m_pos] == '@') ++m_pos;
  }
  const int n = textInteger();
  if (n < 0 || std::size_t(n) > m_textEnd - m_pos) fail(2, "string length " + std::to_string(n) + " exceeds the data left");
  s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), std::size_t(n));
  m_pos += std::size_t(n);
}

void AUXStreamIn::readHeaderInfo(HeaderInfo& info) {
  readString(info.product);
  readString(info.versionText);
  readString(info.date);
  readDouble(info.units);
  readDouble(info.absoluteResolution);
  readDouble(info.normalResolution);
}

// Goes through readPosition, so a binary vector is accepted under either triple tag, 19 or 20.
void AUXStreamIn::readVector(QeGeVector3d& v) {
  QeGePoint3d p;
  readPosition(p);
  v.set(p.x, p.y, p.z);
}

void AUXStreamIn::readInterval(Interval& i) {
  if (m_version <= 105) {
    i.lowFinite = i.highFinite = true;
    readDouble(i.low);
    readDouble(i.high);
    return;
  }
  AUXLogicalFiniteInterval finite;
  readLogical(finite);
  i.lowFinite = finite.value();
  if (i.lowFinite) readDouble(i.low);
  readLogical(finite);
  i.highFinite = finite.value();
  if (i.highFinite) readDouble(i.high);
}

// The order of the fields, and the logical type used for each flag, must match writeTransform.
void AUXStreamIn::readTransform(Transform& t) {
  readVector(t.xAxis);
  readVector(t.yAxis);
  readVector(t.zAxis);
  readVector(t.translation);
  readDouble(t.scale);
  AUXLogicalRotate rotate;
  AUXLogicalReflect reflect;
  AUXLogicalShear shear;
  readLogical(rotate);
  readLogical(reflect);
  readLogical(shear);
  t.rotate = rotate.value();
  t.reflect = reflect.value();
  t.shear = shear.value();
}

// Compares raw bytes without skipping white space or expecting a tag, so the cursor must stand
// exactly on the marker.
void AUXStreamIn::readHistoryEnd() {
  // The marker is followed by its terminating zero.
  const std::string& marker = markers().historyEnd;
  std::string read(marker.size() + 1, '\0');
  bytes(read.data(), read.size());
  if (std::memcmp(read.data(), marker.c_str(), read.size()) != 0)
    fail(2, "history section not closed by its end marker");
}

// In binary data the cursor first moves to the next byte of value 16, the tag readSubtypeEnd
// expects, or to the end. It is left on that byte, not past it.
void AUXStreamIn::failUnsupported() {
  if (m_binary) {
    while (!atEnd() && m_bytes[m_pos] != 16) ++m_pos;
  }
  fail(3, "unsupported data");
}

// --- text reader --------------------------------------------------------------

void AUXStreamInTextOD::readHeaderCounts(int counts[4]) {
  for (int i = 0; i < 4; ++i) counts[i] = textInteger();
}

// Unlike token, this stops at "#" as well, leaves the white space behind the word unread, and can
// return an empty word at "#" or at the end of the data. A caller that loops has to handle the
// empty case or it would not advance.
void AUXStreamInTextOD::readTextToken(std::string& s) {
  skipWhite();
  const std::size_t start = m_pos;
  while (m_pos < m_textEnd && !isWhite(m_bytes[m_pos]) && m_bytes[m_pos] != '#') {
    if (m_pos - start >= kMaxToken) fail(2, "word longer than 255 bytes");
    ++m_pos;
  }
  s.assign(reinterpret_cast<const char*>(m_bytes.data() + start), m_pos - start);
}

// The binary form refuses a name holding the record end: so does this one,
// or a name read here could be written in a form that does not read back.
void AUXStreamInTextOD::readIdentifier(std::string& s) {
  s = token(kMaxToken);
  if (s.find('#') != std::string::npos) fail(2, "identifier holding the record end \"#\"");
}

void AUXStreamInTextOD::readPointer(AUXPointer& p) {
  skipWhite();
  // The byte is already consumed when this fails, which is why readRawTokens saves the position
  // before trying a pointer.
  if (byte() != '$') fail(2, "pointer without \"$\"");
  p = AUXPointer::unresolved(textInteger());
}

void AUXStreamInTextOD::readLogical(AUXLogical& l) {
  const std::string t = token(kMaxToken);
  if (!l.parse(t)) fail(2, "\"" + t + "\" is neither " + l.trueKeyword() + " nor " + l.falseKeyword());
}

void AUXStreamInTextOD::readEnum(Enum::Base& e) {
  // Versions below 106 store the number and later ones the name, as in writeEnum.
  if (m_version < 106) e.setValue(textInteger());
  else e.setName(token(kMaxToken));
}

void AUXStreamInTextOD::readPosition(QeGePoint3d& p) {
  p.x = textDouble();
  p.y = textDouble();
  p.z = textDouble();
}

void AUXStreamInTextOD::readSubtypeStart() {
  // Passes over anything in front of the brace, not just white space. The loop ends even without a
  // brace, as byte() throws at the end of the data.
  while (byte() != '{') {
  }
  enterSubtype();
}

void AUXStreamInTextOD::readSubtypeEnd() {
  skipWhite();
  if (byte() != '}') fail(2, "subtype not closed by \"}\"");
  leaveSubtype();
}

// Called before a token is added, so a list cannot grow past kMaxRawTokens. It throws
// std::length_error instead of going through fail, so a caller sees a different exception type.
void checkRawTokenRoom(std::size_t count) {
  if (count >= kMaxRawTokens) throw std::length_error("list<T> too long");
}

// Splits the rest of a record by first byte and leaves the closing "#" unread. At version 700, "$5
// @3 abc 7 #" gives type 12 "5", type 7 "abc" and type 18 "7": plain numbers stay words, because
// text does not mark their type.
void AUXStreamInTextOD::readRawTokens(RawTokens& tokens) {
  for (;;) {
    skipWhite();
    const std::uint8_t c = peekByte();
    if (c == '#') return;
    checkRawTokenRoom(tokens.size());
    if (c == '$') {
      const std::size_t at = m_pos;
      // A "$" may also begin an ordinary word. For "$x" the integer parse throws, the cursor goes
      // back to the "$", and the whole is read as a word below.
      try {
        AUXPointer p;
        readPointer(p);
        tokens.push_back({12, std::to_string(p.index())});
        continue;
      } catch (const ABException&) {
        m_pos = at;
      }
    } else if (c == '@' && m_version >= 700) {
      std::string s;
      readString(s);
      // The type follows the length limits of the binary writer: 255 bytes give 7, 256 give 8 and
      // 65536 give 9. Braced initialisers are evaluated left to right, so the size is taken before
      // s is moved from.
      tokens.push_back({s.size() < 256 ? 7 : s.size() < 65536 ? 8 : 9, std::move(s)});
      continue;
    }
    std::string word;
    readTextToken(word);
    if (word.empty()) {
      // A "$" word that ends at "#" or white space: keep the byte itself.
      word.assign(1, char(byte()));
    }
    if (m_version < 700) std::replace(word.begin(), word.end(), '$', '_');
    tokens.push_back({18, std::move(word)});
  }
}

void AUXStreamInTextOD::skipToRecordEnd() {
  for (;;) {
    skipWhite();
    const std::uint8_t c = peekByte();
    if (c == '#') {
      ++m_pos;
      return;
    }
    std::string s;
    // A marked string is read by its length because its bytes may include "#": in "@3 a#b #" the
    // record ends at the second "#", not the first.
    if (c == '@' && m_version >= 700) {
      readString(s);
      continue;
    }
    readTextToken(s);
    if (s.empty()) ++m_pos;
  }
}

// Gives -1 when no index is present. For "-12 name" it returns 12 and stands at the name; for "-x"
// or "-12-x" it returns -1 with the cursor still on the dash, so the name can be read whole.
void AUXStreamInTextOD::readRecordIndex(int& index) {
  index = -1;
  skipWhite();
  if (atEnd() || m_bytes[m_pos] != '-') return;
  const std::size_t dash = m_pos;
  // Only a dash and digits up to white space make an index: a record's name
  // may begin with a dash too (or be one), and stays whole, however long.
  // A dash parted from its digits by a blank is a broken index.
  if (dash + 1 >= m_textEnd || isWhite(m_bytes[dash + 1])) {
    std::size_t next = dash + 1;
    while (next < m_textEnd && isWhite(m_bytes[next])) ++next;
    if (next == m_textEnd || (m_bytes[next] >= '0' && m_bytes[next] <= '9'))
      fail(2, "record index \"-\" without a number");
    return;
  }
  std::size_t end = dash + 1;
  while (end < m_textEnd && m_bytes[end] >= '0' && m_bytes[end] <= '9') ++end;
  if (end == dash + 1 || (end < m_textEnd && !isWhite(m_bytes[end]))) return;
  // Past the dash, token yields just the digits. More digits than an int can hold, such as
  // 2147483648, fail in parseWhole.
  ++m_pos;
  const std::string t = token(29);
  int v = 0;
  if (!parseWhole(t, v)) fail(2, "record index \"" + t + "\" out of range");
  index = v;
}

// --- binary reader --------------------------------------------------------------

void AUXStreamInBinaryOD::readHeaderCounts(int counts[4]) {
  // The header counts are bare 32-bit integers, so this does not go through readInteger, which
  // expects a tag.
  for (int i = 0; i < 4; ++i) counts[i] = int32();
}

// Returns the tag of the next value, or 0 when the value is to be parsed as text. Tag 18 opens a
// text block, and while m_budget is above 0 later calls return 0 without consuming anything. A
// caller that gets 0 must parse from the text and then call spend.
int AUXStreamInBinaryOD::valueTag() {
  if (m_budget > 0) return 0;
  const int t = byte();
  if (t != 18) return t;
  const int n = int32();
  if (n < 0 || std::size_t(n) > left()) fail(2, "text block of " + std::to_string(n) + " bytes exceeds the data left");
  // An empty block holds no value, so the tag behind it decides.
  if (n == 0) return valueTag();
  m_budget = n;
  m_textEnd = m_pos + std::size_t(n);
  return 0;
}

// Charges the bytes taken since from to the open block and closes the block once they are used up.
// For a block "12 7 " of 5 bytes, reading 12 takes 3 and leaves 2, and reading 7 takes the rest.
// Then m_textEnd returns to the end of the data.
void AUXStreamInBinaryOD::spend(std::size_t from) {
  m_budget -= int(m_pos - from);
  if (m_budget < 1) {
    m_budget = 0;
    m_pos = std::max(m_pos, m_textEnd);
    m_textEnd = m_bytes.size();
  }
}

void AUXStreamInBinaryOD::readInteger(int& v) {
  const int t = valueTag();
  // Taken after valueTag, so the block's own tag and length are not charged to its budget.
  const std::size_t from = m_pos;
  if (t == 0) {
    v = textInteger();
    spend(from);
  } else if (t == 4) {
    v = int32();
  } else {
    fail(2, "integer expected, tag " + std::to_string(t));
  }
}

void AUXStreamInBinaryOD::readDouble(double& v) {
  const int t = valueTag();
  const std::size_t from = m_pos;
  if (t == 0) {
    v = textDouble();
    spend(from);
  } else if (t == 6) {
    v = double64();
  } else {
    fail(2, "double expected, tag " + std::to_string(t));
  }
}

void AUXStreamInBinaryOD::readString(std::string& s) {
  const int t = valueTag();
  const std::size_t from = m_pos;
  std::size_t n = 0;
  if (t == 0) {
    textString(s);
    spend(from);
    return;
  }
  if (t == 7) n = byte();
  else if (t == 8) {
    n = byte();
    // Low byte first, in separate statements to fix the order of the reads: 300 arrives as 44,
    // then 1.
    n |= std::size_t(byte()) << 8;
  } else if (t == 9) {
    const int v = int32();
    if (v < 0) fail(2, "negative string length");
    n = std::size_t(v);
  } else {
    fail(2, "string expected, tag " + std::to_string(t));
  }
  // Checked before the copy, so a corrupt length cannot cause a large allocation.
  if (n > left()) fail(2, "string length " + std::to_string(n) + " exceeds the data left");
  s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
  m_pos += n;
}

void AUXStreamInBinaryOD::readTextToken(std::string& s) {
  // The tag is dropped unchecked; readRawTokens has already peeked it as 18. The block is taken
  // whole as one word, with no budget opened for it.
  byte();
  const int n = int32();
  if (n < 0 || std::size_t(n) > left()) fail(2, "word length " + std::to_string(n) + " exceeds the data left");
  s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), std::size_t(n));
  m_pos += std::size_t(n);
}

// Names stand unquoted in the text form: one holding white space, a control
// byte or the record end "#" could not be written there and read back as
// itself.
void AUXStreamInBinaryOD::checkWordBytes(const std::string& s, const char* what) {
  for (const char c : s) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise count as below
    // 0x21 and be refused.
    if (static_cast<std::uint8_t>(c) < 0x21 || c == 0x7F)
      fail(2, std::string(what) + " holding a control character or white space");
    if (c == '#') fail(2, std::string(what) + " holding the record end \"#\"");
  }
}

// Kept words go out as they came, blanks and all: the text form ends the
// record at a "#" among them, and reads a word beginning with "@" as a
// string.
void AUXStreamInBinaryOD::checkKeptWords(const std::string& s, const char* what) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '#') fail(2, std::string(what) + " holding the record end \"#\"");
    // Just an "@" that starts a word is refused: "a@b" passes, "a @b" does not.
    if (s[i] == '@' && m_version >= 700 && (i == 0 || isWhite(std::uint8_t(s[i - 1]))))
      fail(2, std::string(what) + " beginning with the string marker \"@\"");
  }
}

// Reads one part with a length of a single byte. Tag 14 means another part follows and 13 marks
// the last.
std::string AUXStreamInBinaryOD::part(int tag) {
  if (tag != 13 && tag != 14) fail(2, "identifier part expected, tag " + std::to_string(tag));
  const std::size_t n = byte();
  if (n > left()) fail(2, "identifier exceeds the data left");
  std::string out(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
  m_pos += n;
  checkWordBytes(out, "identifier");
  return out;
}

void AUXStreamInBinaryOD::readIdentifier(std::string& s) {
  int t = byte();
  while (t != 13 && t != 14) t = byte();
  s = part(t);
  while (t == 14) {
    t = byte();
    // The dash is not stored but implied by tag 14: parts "a" under 14 and "b" under 13 give
    // "a-b".
    s += '-';
    s += part(t);
    if (s.size() > kMaxToken) fail(2, "identifier longer than 255 bytes");
  }
}

void AUXStreamInBinaryOD::readPointer(AUXPointer& p) {
  // Pointers are read by their tag directly, not through valueTag, so they cannot come from a text
  // block; writePointer closes any open block for this reason.
  const int t = byte();
  if (t != 12) fail(2, "pointer expected, tag " + std::to_string(t));
  p = AUXPointer::unresolved(int32());
}

void AUXStreamInBinaryOD::readLogical(AUXLogical& l) {
  const int t = valueTag();
  const std::size_t from = m_pos;
  if (t == 0) {
    const std::string w = token(kMaxToken);
    spend(from);
    if (!l.parse(w)) fail(2, "\"" + w + "\" is neither " + l.trueKeyword() + " nor " + l.falseKeyword());
  } else if (t == 10 || t == 11) {
    // Tags 10 and 11 are the whole value, with no bytes behind them. An integer under tag 4 is
    // taken too, any nonzero number being true.
    l.setFromTag(t);
  } else if (t == 4) {
    l.setValue(int32() != 0);
  } else {
    fail(2, "logical expected, tag " + std::to_string(t));
  }
}

void AUXStreamInBinaryOD::readEnum(Enum::Base& e) {
  const int t = byte();
  if (t != 21) fail(2, "enumeration expected, tag " + std::to_string(t));
  // A value the text form has no word for is as malformed as an unknown name.
  const int v = int32();
  if (!e.accepts(v)) fail(2, "unknown enumeration value " + std::to_string(v));
  e.setValue(v);
}

void AUXStreamInBinaryOD::readPosition(QeGePoint3d& p) {
  const int t = valueTag();
  const std::size_t from = m_pos;
  if (t == 0) {
    p.x = textDouble();
    spend(from);
    // The first coordinate may have used up the text block. readDouble then finds the next tag
    // itself, so y and z may lie in the same block, in another one or under tags of their own.
    readDouble(p.y);
    readDouble(p.z);
  } else if (t == 19 || t == 20) {
    p.x = double64();
    p.y = double64();
    p.z = double64();
  } else if (t == 6) {
    p.x = double64();
    readDouble(p.y);
    readDouble(p.z);
  } else {
    fail(2, "position expected, tag " + std::to_string(t));
  }
}

void AUXStreamInBinaryOD::readSubtypeStart() {
  const int t = byte();
  if (t != 15) fail(2, "subtype start expected, tag " + std::to_string(t));
  enterSubtype();
}

void AUXStreamInBinaryOD::readSubtypeEnd() {
  const int t = byte();
  if (t != 16) fail(2, "subtype end expected, tag " + std::to_string(t));
  leaveSubtype();
}

// Keeps each value as text beside its tag, so that writeRawTokens can produce either form. The tag
// is just peeked, because the read methods consume it themselves, and the record end 17 is left
// unread. The cursor must stand on a tag, not inside an open text block.
void AUXStreamInBinaryOD::readRawTokens(RawTokens& tokens) {
  for (;;) {
    const int t = peekByte();
    // The record end is exempt, so a list that is exactly full can still finish.
    if (t != 17) checkRawTokenRoom(tokens.size());
    switch (t) {
    case 17: return;
    case 4: {
      int v;
      readInteger(v);
      tokens.push_back({4, std::to_string(v)});
      break;
    }
    case 6: {
      double v;
      readDouble(v);
      char buf[40];
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
      tokens.push_back({6, std::string(buf, r.ptr)});
      break;
    }
    case 7:
    case 8:
    case 9: {
      std::string s;
      readString(s);
      tokens.push_back({t, std::move(s)});
      break;
    }
    case 10:
    case 11:
      ++m_pos;
      tokens.push_back({t, t == 10 ? "True" : "False"});
      break;
    case 12: {
      AUXPointer p;
      readPointer(p);
      tokens.push_back({12, std::to_string(p.index())});
      break;
    }
    case 13:
    case 14: {
      std::string s;
      readIdentifier(s);
      checkKeptWords(s, "identifier");
      // Parts under 14 and 13 are already joined with dashes, so the result is kept as 13;
      // writeIdentifier splits it again.
      tokens.push_back({13, std::move(s)});
      break;
    }
    case 15:
    case 16:
      ++m_pos;
      tokens.push_back({t, t == 15 ? "{" : "}"});
      break;
    case 18: {
      std::string s;
      readTextToken(s);
      checkKeptWords(s, "word");
      tokens.push_back({18, std::move(s)});
      break;
    }
    case 19:
    case 20: {
      QeGePoint3d p;
      readPosition(p);
      std::string s;
      for (double v : {p.x, p.y, p.z}) {
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
        // A single blank between the numbers is what writeRawTokens splits at.
        if (!s.empty()) s += ' ';
        s.append(buf, r.ptr);
      }
      tokens.push_back({t, std::move(s)});
      break;
    }
    case 21: {
      Enum::Unknown e;
      readEnum(e);
      tokens.push_back({21, e.name()});
      break;
    }
    default: fail(2, "unknown tag " + std::to_string(t));
    }
  }
}

// Expects the tag to be consumed and steps over its payload by size. Tags 2, 3 and 5 can be
// skipped here although readRawTokens does not keep them.
void AUXStreamInBinaryOD::skipToken(int tag) {
  auto skip = [&](std::size_t n) {
    if (n > left()) fail(2, "unexpected end of data");
    m_pos += n;
  };
  switch (tag) {
  case 2: skip(1); break;
  case 3: skip(2); break;
  case 4:
  case 5:
  case 12:
  case 21: skip(4); break;
  case 6: skip(8); break;
  case 7:
  case 13:
  // The length byte is read before skip runs, so the skip starts at the first byte of the content.
  case 14: skip(byte()); break;
  case 8: {
    std::size_t n = byte();
    n |= std::size_t(byte()) << 8;
    skip(n);
    break;
  }
  case 9:
  case 18: {
    const int n = int32();
    if (n < 0) fail(2, "negative length");
    skip(std::size_t(n));
    break;
  }
  case 10:
  case 11:
  case 15:
  case 16: break;
  case 19:
  case 20: skip(24); break;
  default: fail(2, "unknown tag " + std::to_string(tag));
  }
}

void AUXStreamInBinaryOD::skipToRecordEnd() {
  // What is left of an open text block is not tagged, so it is passed over before the walk from
  // tag to tag begins.
  if (m_budget > 0) {
    m_pos = std::max(m_pos, m_textEnd);
    m_budget = 0;
    m_textEnd = m_bytes.size();
  }
  for (;;) {
    const int t = byte();
    // A byte 17 ends the record just in tag position; walking token by token keeps one inside a
    // number or a string from being taken for it.
    if (t == 17) return;
    skipToken(t);
  }
}

// --- writing ------------------------------------------------------------------

void AUXStreamOut::writeHeaderInfo(const HeaderInfo& info) {
  writeString(info.product);
  writeString(info.versionText);
  writeString(info.date);
  newLine();
  writeDouble(info.units);
  writeDouble(info.absoluteResolution);
  writeDouble(info.normalResolution);
  newLine();
}

// Must stay in step with readInterval: after version 105 an infinite bound is written as its flag
// alone.
void AUXStreamOut::writeInterval(const Interval& i) {
  if (m_version <= 105) {
    writeDouble(i.low);
    writeDouble(i.high);
    return;
  }
  writeLogical(AUXLogicalFiniteInterval(i.lowFinite));
  if (i.lowFinite) writeDouble(i.low);
  writeLogical(AUXLogicalFiniteInterval(i.highFinite));
  if (i.highFinite) writeDouble(i.high);
}

void AUXStreamOut::writeTransform(const Transform& t) {
  writeVector(t.xAxis);
  writeVector(t.yAxis);
  writeVector(t.zAxis);
  writeVector(t.translation);
  writeDouble(t.scale);
  writeLogical(AUXLogicalRotate(t.rotate));
  writeLogical(AUXLogicalReflect(t.reflect));
  writeLogical(AUXLogicalShear(t.shear));
}

void AUXStreamOut::writeEndOfAcisData() {
  writeIdentifier(markers().endOfAcisData);
  newLine();
}

void AUXStreamOut::writeEndOfAsmData() {
  writeIdentifier(markers().endOfAsmData);
  newLine();
}

// Replays kept tokens through the typed write methods, turning the kept text back into values
// where needed, so a list read from one form can be written in the other.
void AUXStreamOut::writeRawTokens(const RawTokens& tokens) {
  const bool text = !dynamic_cast<AUXStreamOutBinaryOD*>(this);
  auto dollars = [&](std::string s) {
    // Below version 700 the text reader replaces "$" in words the same way; binary output keeps
    // it.
    if (text && m_version < 700) std::replace(s.begin(), s.end(), '$', '_');
    return s;
  };
  for (const RawToken& t : tokens) {
    // Neighbouring words of type 18 share one text block, and any other token closes it first.
    if (t.type != 18) endTextBlock();
    switch (t.type) {
    case 4: {
      int v = 0;
      if (!parseWhole(t.text, v)) fail(2, "kept integer \"" + t.text + "\"");
      writeInteger(v);
      break;
    }
    case 6: {
      double v = 0;
      if (!parseWhole(t.text, v)) fail(2, "kept double \"" + t.text + "\"");
      writeDouble(v);
      break;
    }
    case 7:
    case 8:
    case 9: writeString(dollars(t.text)); break;
    case 10:
    case 11:
      if (text) writeLogical(AUXLogical10(t.type == 10));
      else writeLogical(AUXLogical(t.type == 10));
      break;
    case 12: {
      int v = -1;
      if (!parseWhole(t.text, v)) fail(2, "kept pointer \"" + t.text + "\"");
      writePointer(AUXPointer::unresolved(v));
      break;
    }
    case 13: writeIdentifier(t.text); break;
    case 15: writeSubtypeStart(); break;
    case 16: writeSubtypeEnd(); break;
    case 18:
      // A block opened for the last token stays open after this method, until a later call such as
      // writeRecordEnd closes it.
      if (!text && !isTextMode()) beginTextBlock();
      writeTextToken(dollars(t.text));
      break;
    case 19:
    case 20: {
      double v[3] = {0, 0, 0};
      std::string_view rest = t.text;
      for (double& d : v) {
        const std::size_t sp = rest.find(' ');
        if (!parseWhole(rest.substr(0, sp), d)) fail(2, "kept position \"" + t.text + "\"");
        // After the last number rest is empty, and an empty text does not parse, so a position
        // with fewer than three numbers fails.
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
      }
      if (t.type == 19) writePosition(QeGePoint3d(v[0], v[1], v[2]));
      else writeVector(QeGeVector3d(v[0], v[1], v[2]));
      break;
    }
    case 21: {
      Enum::Unknown e;
      e.setName(t.text);
      writeEnum(e);
      break;
    }
    default: fail(2, "kept token of type " + std::to_string(t.type));
    }
  }
}

// --- text writer ----------------------------------------------------------------

void AUXStreamOutTextOD::writeHeaderCounts(const int counts[4]) {
  for (int i = 0; i < 4; ++i) writeInteger(counts[i]);
}

void AUXStreamOutTextOD::writeInteger(int v) {
  m_out += std::to_string(v);
  m_out += ' ';
}

void AUXStreamOutTextOD::writeDouble(double v) {
  m_out += formatDouble(v, m_absoluteResolution);
  m_out += ' ';
}

// The length counts bytes, and exactly one blank must stand between it and the content, as
// textString starts right behind it: "abc" becomes "@3 abc " from version 700 on.
void AUXStreamOutTextOD::writeString(std::string_view s) {
  if (m_version >= 700) m_out += '@';
  m_out += std::to_string(s.size());
  m_out += ' ';
  m_out += s;
  m_out += ' ';
}

void AUXStreamOutTextOD::writeTextToken(std::string_view s) {
  m_out += s;
  // A word that already ends in white space gets no extra blank, so a kept block of words goes out
  // unchanged; an empty word still gives one.
  if (s.empty() || !isWhite(std::uint8_t(s.back()))) m_out += ' ';
}

void AUXStreamOutTextOD::writeIdentifier(std::string_view s) {
  m_out += s;
  m_out += ' ';
}

void AUXStreamOutTextOD::writePointer(const AUXPointer& p) {
  m_out += '$';
  writeInteger(p.index());
}

void AUXStreamOutTextOD::writeLogical(const AUXLogical& l) {
  if (m_version < 200) writeInteger(l.value() ? 1 : 0);
  else writeIdentifier(l.keyword());
}

void AUXStreamOutTextOD::writeEnum(const Enum::Base& e) {
  if (m_version < 106) writeInteger(e.value());
  else writeIdentifier(e.name());
}

void AUXStreamOutTextOD::writePosition(const QeGePoint3d& p) {
  writeDouble(p.x);
  writeDouble(p.y);
  writeDouble(p.z);
}

void AUXStreamOutTextOD::writeVector(const QeGeVector3d& v) {
  writeDouble(v.x);
  writeDouble(v.y);
  writeDouble(v.z);
}

void AUXStreamOutTextOD::writeSubtypeStart() {
  m_out += "{ ";
  ++m_depth;
}

void AUXStreamOutTextOD::writeSubtypeEnd() {
  m_out += "} ";
  // newLine converts m_depth to an unsigned count of tabs, so it must not fall below zero.
  if (m_depth > 0) --m_depth;
}

void AUXStreamOutTextOD::writeRecordIndex(int index) {
  m_out += '-';
  writeInteger(index);
}

void AUXStreamOutTextOD::writeRecordEnd() { m_out += "#\r\n"; }

void AUXStreamOutTextOD::newLine() {
  m_out += "\r\n";
  m_out.append(std::size_t(m_depth), '\t');
}

// --- binary writer ----------------------------------------------------------------

void AUXStreamOutBinaryOD::int32(std::int32_t v) {
  const auto u = std::uint32_t(v);
  // Lowest byte first, whatever the host's byte order: 300 becomes 44, 1, 0, 0. The unsigned copy
  // makes the shifts well defined for negative values.
  for (int i = 0; i < 4; ++i) m_out.push_back(char(u >> (8 * i)));
}

void AUXStreamOutBinaryOD::double64(double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) m_out.push_back(char(u >> (8 * i)));
}

void AUXStreamOutBinaryOD::triple(int t, double a, double b, double c) {
  endTextBlock();
  tag(t);
  double64(a);
  double64(b);
  double64(c);
}

// While m_text exists, numbers, strings, logicals and positions are forwarded to it and come out
// as text. A second call keeps the block already open.
void AUXStreamOutBinaryOD::beginTextBlock() {
  if (!m_text) m_text = std::make_unique<AUXStreamOutTextOD>(m_version, m_absoluteResolution);
}

// The length stands in front of the text, so the block is buffered and written out just here. An
// empty block leaves no trace in the output.
void AUXStreamOutBinaryOD::endTextBlock() {
  if (!m_text) return;
  const std::string text = m_text->bytes();
  m_text.reset();
  if (text.empty()) return;
  tag(18);
  int32(std::int32_t(text.size()));
  m_out += text;
}

void AUXStreamOutBinaryOD::writeHeaderCounts(const int counts[4]) {
  for (int i = 0; i < 4; ++i) int32(counts[i]);
}

void AUXStreamOutBinaryOD::writeInteger(int v) {
  if (m_text) return m_text->writeInteger(v);
  tag(4);
  int32(v);
}

void AUXStreamOutBinaryOD::writeDouble(double v) {
  if (m_text) return m_text->writeDouble(v);
  tag(6);
  double64(v);
}

void AUXStreamOutBinaryOD::writeString(std::string_view s) {
  if (m_text) return m_text->writeString(s);
  // The shortest length field that fits is used: 255 bytes go under tag 7 with one length byte,
  // 300 under tag 8 as 44 and 1, and 65536 under tag 9 with four.
  if (s.size() < 256) {
    tag(7);
    m_out.push_back(char(s.size()));
  } else if (s.size() < 65536) {
    tag(8);
    m_out.push_back(char(s.size()));
    m_out.push_back(char(s.size() >> 8));
  } else {
    tag(9);
    int32(std::int32_t(s.size()));
  }
  m_out += s;
}

void AUXStreamOutBinaryOD::writeTextToken(std::string_view s) {
  if (m_text) return m_text->writeTextToken(s);
  tag(18);
  int32(std::int32_t(s.size()));
  m_out += s;
}

void AUXStreamOutBinaryOD::writeIdentifier(std::string_view s) {
  endTextBlock();
  std::size_t start = 0;
  for (;;) {
    const std::size_t dash = s.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? s.size() : dash;
    const std::string_view piece = s.substr(start, std::min<std::size_t>(end - start, 255));
    // Each dash ends a part under tag 14 and is not written itself: "a-b" becomes "a" under 14 and
    // "b" under 13. A name ending in a dash gets an empty last part, so readIdentifier restores
    // the dash.
    tag(end >= s.size() ? 13 : 14);
    m_out.push_back(char(piece.size()));
    m_out += piece;
    if (end >= s.size()) return;
    start = end + 1;
  }
}

void AUXStreamOutBinaryOD::writePointer(const AUXPointer& p) {
  endTextBlock();
  tag(12);
  int32(p.index());
}

void AUXStreamOutBinaryOD::writeLogical(const AUXLogical& l) {
  if (m_text) return m_text->writeLogical(l);
  tag(l.binaryTag());
}

void AUXStreamOutBinaryOD::writeEnum(const Enum::Base& e) {
  // readEnum expects tag 21 directly, so an enumeration cannot stand inside a text block.
  endTextBlock();
  tag(21);
  int32(e.value());
}

void AUXStreamOutBinaryOD::writePosition(const QeGePoint3d& p) {
  if (m_text) return m_text->writePosition(p);
  triple(19, p.x, p.y, p.z);
}

void AUXStreamOutBinaryOD::writeVector(const QeGeVector3d& v) {
  if (m_text) return m_text->writeVector(v);
  triple(20, v.x, v.y, v.z);
}

void AUXStreamOutBinaryOD::writeSubtypeStart() {
  endTextBlock();
  tag(15);
}

void AUXStreamOutBinaryOD::writeSubtypeEnd() {
  endTextBlock();
  tag(16);
}

void AUXStreamOutBinaryOD::writeRecordEnd() {
  // Buffered text has to go out before the end tag, or it would land in the next record.
  endTextBlock();
  tag(17);
}

} // namespace ACIS
