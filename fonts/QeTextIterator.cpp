/*
 * Turns single-line text into the codes a font draws, one step at a time, and converts text to
 * 8-bit code pages. A step tries the \M+ escape, then \U+, then the %% codes, and leaves the rest
 * to nextPlainChar, which picks between the big font, a code page and the plain Unicode value. The
 * underline, end, big-font and wide flags are members that a step updates, so callers read them
 * after nextChar and before the next call. The sign tables serve both the %% letters and literal
 * sign characters. The 8-bit iterator near the end stands apart and knows only one- and two-byte
 * characters.
 */
#include "fonts/QeTextIterator.h"

#include <cctype>

#include "fonts/QeFont.h"
#include "fonts/QeShxFont.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

namespace {

// The code of each sign by the first kind bit that matches; the last value
// is for a font with none of them (or no font).
struct SignRule {
  std::uint32_t bits;
  char16_t code;
};
constexpr SignRule kDegree[] = {{0x40, 126}, {0x10, 248}, {0x04, 127}, {0x22, 176}, {0x200, 94}, {0, 256}};
constexpr SignRule kPlusMinus[] = {{0x80, 177}, {0x40, 96},  {0x10, 241}, {0x04, 128},
                                   {0x22, 177}, {0x200, 200}, {0, 257}};
constexpr SignRule kDiameter[] = {{0x40, 110}, {0x10, 237}, {0x04, 129}, {0x20, 216},
                                  {0x02, 8709}, {0x200, 201}, {0, 258}};

// Row order decides when a font has several kind bits: for the degree sign, kind 0x50 matches the
// 0x40 row first and gives 126, not the 248 of the 0x10 row. Kind 0 falls through to the row with
// bits 0, so that row has to stay last.
template <std::size_t N>
char16_t signCode(std::uint32_t kind, const SignRule (&rules)[N]) {
  for (const SignRule& r : rules)
    if (r.bits == 0 || (kind & r.bits) != 0) return r.code;
  return rules[N - 1].code;
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Has to pass before fourHexValue is called: that function does not test for the -1 of hexValue,
// which would wrap to a huge unsigned number and spoil the result.
bool fourHex(const char16_t* p) {
  for (int i = 0; i < 4; ++i)
    if (hexValue(p[i]) < 0) return false;
  return true;
}

std::uint16_t fourHexValue(const char16_t* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<unsigned>(hexValue(p[i]));
  return static_cast<std::uint16_t>(v);
}

bool isWideChar(char16_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF); }

bool isDoubleByteId(int id) {
  return id == 22 || id == 24 || id == 25 || id == 26 || id == 31 || (id >= 38 && id <= 42);
}

const QeShxBigFont* asBigFont(const QeFont* font) { return dynamic_cast<const QeShxBigFont*>(font); }

// Writes exactly four digits, highest first, and no NUL, so callers must go by the returned
// length. Code 0x41 becomes "0041".
void putHex4(std::uint16_t code, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) out[i] = kDigits[(code >> (12 - 4 * i)) & 0xF];
}

}  // namespace

static std::uint32_t kindOf(const QeFont* font) { return font ? font->kindFlags() : 0; }

char16_t qeDegreeChar(const QeFont* font) { return signCode(kindOf(font), kDegree); }
char16_t qePlusMinusChar(const QeFont* font) { return signCode(kindOf(font), kPlusMinus); }
char16_t qeDiameterChar(const QeFont* font) { return signCode(kindOf(font), kDiameter); }

char16_t qeMapSpecialChar(std::uint32_t fontKind, char16_t c, bool& mapped) {
  mapped = true;
  switch (c) {
    case 176: return signCode(fontKind, kDegree);
    case 177: return signCode(fontKind, kPlusMinus);
    case 216:
    case 8709: return signCode(fontKind, kDiameter);
    default: mapped = false; return c;
  }
}

char16_t qeMapSpecialChar(const QeFont* font, char16_t c, bool& mapped) {
  return qeMapSpecialChar(kindOf(font), c, mapped);
}

// The length test comes first and short-circuits, so no character past the readable ones is
// touched.
bool qeIsUnicodeEscape(const char16_t* t, std::size_t available) {
  return available >= 7 && t[0] == u'\\' && (t[1] == u'U' || t[1] == u'u') && t[2] == u'+' && fourHex(t + 3);
}

char16_t qeParseUnicodeEscape(const char16_t* t) { return static_cast<char16_t>(fourHexValue(t + 3)); }

bool qeIsMultiByteEscape(const char16_t* t, std::size_t available) {
  return available >= 8 && t[0] == u'\\' && (t[1] == u'M' || t[1] == u'm') && t[2] == u'+' && t[3] >= u'0' &&
         t[3] <= u'5' && fourHex(t + 4);
}

int qeCodePageOfEscapeDigit(char16_t digit) {
  switch (digit) {
    case u'1': return 38;
    case u'2': return 41;
    case u'3': return 40;
    case u'4': return 42;
    case u'5': return 39;
    default: return 0;
  }
}

int qeWriteUnicodeEscape(char16_t code, char* buffer, int room) {
  if (room < 7) return 0;
  buffer[0] = '\\';
  buffer[1] = 'U';
  buffer[2] = '+';
  putHex4(code, buffer + 3);
  return 7;
}

// Several ids share a digit, so the id does not always survive a round trip: 22 (dos932) and 38
// (ansi_932) both write 1, which qeCodePageOfEscapeDigit reads back as 38.
int qeWriteMultiByteEscape(std::uint16_t code, int codePage, char* buffer, int room) {
  if (room < 8) return 0;
  char digit = '0';
  switch (codePage) {
    case 22: case 38: digit = '1'; break;
    case 24: case 41: digit = '2'; break;
    case 25: case 40: digit = '3'; break;
    case 26: case 42: digit = '4'; break;
    case 31: case 39: digit = '5'; break;
    default: break;
  }
  buffer[0] = '\\';
  buffer[1] = 'M';
  buffer[2] = '+';
  buffer[3] = digit;
  putHex4(code, buffer + 4);
  return 8;
}

namespace {
// The drawing code-page names by id, as DWGCODEPAGE shows and takes them.
constexpr const char16_t* kCodePageNames[kQeCodePageNameCount] = {
    u"undefined", u"ascii",     u"iso8859-1", u"iso8859-2", u"iso8859-3", u"iso8859-4", u"iso8859-5",
    u"iso8859-6", u"iso8859-7", u"iso8859-8", u"iso8859-9", u"dos437",    u"dos850",    u"dos852",
    u"dos855",    u"dos857",    u"dos860",    u"dos861",    u"dos863",    u"dos864",    u"dos865",
    u"dos869",    u"dos932",    u"mac-roman", u"big5",      u"ksc5601",   u"johab",     u"dos866",
    u"ansi_1250", u"ansi_1251", u"ansi_1252", u"gb2312",    u"ansi_1253", u"ansi_1254", u"ansi_1255",
    u"ansi_1256", u"ansi_1257", u"ansi_874",  u"ansi_932",  u"ansi_936",  u"ansi_949",  u"ansi_950",
    u"ansi_1361", u"ansi_1200", u"ansi_1258", u"cnt"};
}  // namespace

const char16_t* codePageNameOfId(int id) {
  return id >= 0 && id < kQeCodePageNameCount ? kCodePageNames[id] : nullptr;
}

int codePageIdFromName(const QeString& name) {
  std::u16string lower(name.view());
  // Only ASCII is lowered, which also keeps the argument within the range std::tolower accepts.
  for (char16_t& c : lower)
    if (c < 128) c = static_cast<char16_t>(std::tolower(c));
  for (int id = kQeCodePageNameCount - 1; id >= 0; --id)
    if (lower == kCodePageNames[id]) return id;
  return 0;
}

// ---------------------------------------------------------------------------

QeTextIterator::QeTextIterator(const char16_t* start, int length, bool raw, int codePage, const QeFont* font,
                               const QeFont* bigFont)
    : m_start(start),
      m_length(length),
      m_codePage(codePage),
      m_bigFont(bigFont),
      m_font(font),
      m_cursor(start),
      m_processCodes(!raw) {}

// The length is tested before the character is read, so text given with a length needs no NUL. A
// NUL inside that length still ends the walk, and a negative length leaves the NUL as the only
// end.
bool QeTextIterator::atLimit(const char16_t* p) const {
  if (!p) return true;
  if (m_length >= 0 && p >= m_start + m_length) return true;
  return *p == 0;
}

// Stops counting at 8, the length of the longest escape, so a step does not scan the whole
// remaining text.
std::size_t QeTextIterator::available() const {
  std::size_t n = 0;
  while (!atLimit(m_cursor + n) && n < 8) ++n;
  return n;
}

char16_t QeTextIterator::nextChar() {
  m_markerRead = false;
  if (atLimit(m_cursor)) {
    m_atEnd = true;
    return 0;
  }
  // The end flag goes up together with the last character, not one call later: for "A" the first
  // call returns 65 with atEnd already true.
  if (atLimit(m_cursor + 1)) m_atEnd = true;
  m_current = 0;
  m_stepped = true;
  m_inBigFont = false;
  const std::size_t left = available();
  // Both escapes are decoded in raw mode too; only the %% codes depend on m_processCodes.
  if (qeIsMultiByteEscape(m_cursor, left)) {
    const int codePage = qeCodePageOfEscapeDigit(m_cursor[3]);
    // The value stays a code of the escape's code page and is not turned into Unicode, since the
    // big font is looked up by such codes.
    m_current = static_cast<char16_t>(fourHexValue(m_cursor + 4));
    m_cursor += 8;
    if (m_bigFont && m_bigFont->hasCharacter(m_current)) m_inBigFont = true;
    if (IsMultiByteCodePage(codePage)) m_wide = true;
  } else if (qeIsUnicodeEscape(m_cursor, left)) {
    bool mapped = false;
    // Signs are mapped first, and a mapped one skips the big font, because its code already
    // belongs to the main font.
    m_current = qeMapSpecialChar(m_font, qeParseUnicodeEscape(m_cursor), mapped);
    if (!mapped && m_bigFont) {
      const QeString file = m_bigFont->getFileName();
      const int codePage = CodePageFromBigFontName(file.c_str());
      std::uint16_t m = 0;
      // A conversion result of 0 means success. The code is replaced only when the big font has
      // the shape; otherwise the Unicode value stays for the main font.
      if (codePage != 0 && UnicodeToCodePageChar(m_current, codePage, m) == 0 && m_bigFont->hasCharacter(m)) {
        m_inBigFont = true;
        if (isWideChar(m_current) || m_current > 0xFF00) m_wide = true;
        m_current = m;
      }
    }
    m_cursor += 7;
  } else if (left >= 2 && m_cursor[0] == u'%' && m_cursor[1] == u'%') {
    if (!m_processCodes) {
      // Raw text takes one percent sign per step, so "%%" comes back as two characters.
      m_current = u'%';
      m_cursor += 1;
    } else {
      m_cursor += 2;
      if (atLimit(m_cursor)) {
        // "%%" closing the text: nothing follows to read.
        m_atEnd = true;
        m_current = 0;
      } else {
        const char16_t code = *m_cursor;
        switch (code) {
          case u'%': m_current = u'%'; ++m_cursor; break;
          case u'c': case u'C': m_current = qeDiameterChar(m_font); ++m_cursor; break;
          case u'd': case u'D': m_current = qeDegreeChar(m_font); ++m_cursor; break;
          case u'p': case u'P': m_current = qePlusMinusChar(m_font); ++m_cursor; break;
          case u'u': case u'U':
            // A toggle has no code of its own, so the step reads on and returns the character
            // after it, with the flag already set for that character. In "%%uA" the first call
            // returns A with underline on. When the toggle closes the text, the inner call returns
            // 0.
            m_underline = !m_underline;
            ++m_cursor;
            m_current = nextChar();
            break;
          case u'o': case u'O':
            m_overline = !m_overline;
            ++m_cursor;
            m_current = nextChar();
            break;
          case u'k': case u'K':
            m_strikethrough = !m_strikethrough;
            ++m_cursor;
            m_current = nextChar();
            break;
          default:
            if ((code == u'v' || code == u'V') && m_acceptMarker) {
              // The marker also returns 0, like the end of the text, so markerRead is what tells
              // the two apart.
              m_markerRead = true;
              m_current = 0;
              ++m_cursor;
            } else if (code >= u'0' && code <= u'9') {
              // Takes at most three decimal digits: "%%065" gives 65, and "%%1234" gives 123 and
              // leaves the 4 for the next step.
              unsigned n = 0;
              for (int k = 0; k < 3 && !atLimit(m_cursor) && *m_cursor >= u'0' && *m_cursor <= u'9'; ++k)
                n = n * 10 + static_cast<unsigned>(*m_cursor++ - u'0');
              m_current = static_cast<char16_t>(n);
              if (m_font && (m_font->kindFlags() & kQeFontShapes10)) {
                // 256 to 258 are the codes the sign tables give for a font of no listed kind. For
                // these shape fonts they are translated to the sign's code in the font at hand.
                if (n == 256) m_current = qeDegreeChar(m_font);
                else if (n == 257) m_current = qePlusMinusChar(m_font);
                else if (n == 258) m_current = qeDiameterChar(m_font);
              }
            } else {
              // An unknown letter is dropped when there is a big font and the next character is
              // returned; without one, the letter itself is returned, so "%%x" gives x. A v lands
              // here too unless markers are accepted.
              ++m_cursor;
              m_current = m_bigFont ? nextChar() : code;
            }
            break;
        }
      }
    }
  } else {
    m_current = nextPlainChar();
  }
  if (atLimit(m_cursor)) m_atEnd = true;
  m_haveCurrent = true;
  return m_current;
}

// Expects a cursor that is not at the limit, since it reads and advances before testing anything.
// The tests run from the most specific answer to the plain character.
char16_t QeTextIterator::nextPlainChar() {
  const char16_t c = *m_cursor++;
  m_inBigFont = m_wide = false;
  const QeShxBigFont* big = asBigFont(m_bigFont);
  if (c == 0) {
    m_atEnd = true;
    return 0;
  }
  bool mapped = false;
  const char16_t special = qeMapSpecialChar(m_font, c, mapped);
  if (mapped) return special;
  // TrueType fonts take the Unicode value as it is, so the big font and code pages below are not
  // consulted.
  if (m_font && (m_font->kindFlags() & kQeFontTrueType)) {
    m_wide = isWideChar(c);
    return c;
  }
  if (big) {
    // Found once and kept: first from the big font's file name, then the text's own code page,
    // then the system's, the last two only if multi-byte. If all fail it stays 0 and is tried
    // again at the next character.
    if (m_bigFontCodePage == 0) {
      const QeString file = big->getFileName();
      m_bigFontCodePage = CodePageFromBigFontName(file.c_str());
      if (m_bigFontCodePage == 0) {
        if (IsMultiByteCodePage(m_codePage)) {
          m_bigFontCodePage = m_codePage;
        } else if (QeRxSystemServices* services = QeCurrentSystemServices()) {
          const int ansi = services->ansiCodePageId();
          if (IsMultiByteCodePage(ansi)) m_bigFontCodePage = ansi;
        }
      }
    }
    std::uint16_t m = 0;
    if (m_bigFontCodePage != 0 && UnicodeToCodePageChar(c, m_bigFontCodePage, m) == 0) {
      // The converted code may itself be one of the sign codes, so low values go through the sign
      // mapping a second time.
      if (m < 0xFF) {
        const char16_t s = qeMapSpecialChar(m_font, m, mapped);
        if (mapped) return s;
      }
      if (big->hasCharacter(m)) {
        m_inBigFont = true;
        m_wide = isWideChar(c) || c > 0xFF00;
        return m;
      }
      // The big font lacks this shape, so the main font gets the code-page value, unless it is a
      // unifont, which goes on to the lines below.
      if (m_font && !(m_font->kindFlags() & kQeFontUnifont)) return m;
    }
    // A lead byte and its trail byte written as two characters.
    if (c <= 0xFF && !atLimit(m_cursor) && *m_cursor <= 0xFF && big->isLeadByte(c)) {
      // The lead byte forms the high half: 0x83 followed by 0x41 gives 0x8341. The second
      // character is consumed only if the big font has that pair; otherwise the first is handled
      // alone.
      const char16_t pair = static_cast<char16_t>(c * 256 + *m_cursor);
      if (big->hasCharacter(pair)) {
        ++m_cursor;
        m_inBigFont = m_wide = true;
        return pair;
      }
    }
  }
  if (m_font && !(m_font->kindFlags() & kQeFontUnifont)) {
    m_wide = isWideChar(c);
    std::uint16_t m = 0;
    // The text's code page is tried first and the font variant only when that fails. If neither
    // knows the character, its Unicode value is returned.
    if (UnicodeToCodePageChar(c, m_codePage, m) == 0 || UnicodeToFontCodePageChar(c, m_codePage, m) == 0)
      return static_cast<char16_t>(m);
    return c;
  }
  return c;
}

char16_t QeTextIterator::currentChar() {
  if (!m_haveCurrent) nextChar();
  return m_current;
}

int QeTextIterator::takeSubstring(int maxChars, QeString& out) {
  const char16_t* from = m_cursor;
  char16_t code = nextChar();
  out = QeString();
  if (m_atEnd) return 0;
  // A marker also yields code 0, so without the markerRead test it would end the piece as if the
  // text were over.
  while (code != 0 || m_markerRead) {
    if (m_cursor - from >= maxChars) break;
    code = nextChar();
  }
  const int result = code != 0 ? 3 : 1;
  out = QeString(std::u16string_view(from, static_cast<std::size_t>(m_cursor - from)));
  return result;
}

// Starts with the current character, so one already read by nextChar is included and not skipped.
void QeTextIterator::appendAllChars(std::vector<char16_t>& out) {
  if (!m_haveCurrent) nextChar();
  char16_t c = m_current;
  while (c != 0) {
    out.push_back(c);
    c = nextChar();
  }
}

std::string QeTextIterator::convertToCodePage(int target) {
  std::string out;
  const int own = CodePageAlias(m_codePage);
  // Just large enough for the 8-byte \M+ escape. The writers add no NUL, so the append calls use
  // the returned count.
  char buffer[8];
  // High byte first, and only when there is one: 0x8341 gives bytes 83 41, while 0xE9 gives one
  // byte.
  auto putCode = [&](std::uint16_t m) {
    if (m > 0xFF) out.push_back(static_cast<char>(m >> 8));
    out.push_back(static_cast<char>(m & 0xFF));
  };
  while (m_cursor && *m_cursor) {
    const char16_t c = *m_cursor++;
    if (c < 0x7F) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (IsMultiByteCodePage(target) || target == own) {
      std::uint16_t m = 0;
      char16_t back = 0;
      // The code is converted back and compared, so a character the code page only approximates
      // does not pass as an exact match. A match is written as plain bytes when the target is the
      // text's own page, and as an \M+ escape otherwise.
      if (UnicodeToCodePageChar(c, target, m) == 0 && CodePageCharToUnicode(m, target, back) == 0 && back == c) {
        if (target == own) putCode(m);
        else out.append(buffer, qeWriteMultiByteEscape(m, target, buffer, sizeof buffer));
      } else if (UnicodeToCodePageChar(c, m_codePage, m) == 0) {
        putCode(m);
      } else {
        out.append(buffer, qeWriteUnicodeEscape(c, buffer, sizeof buffer));
      }
    } else {
      // A single-byte target other than the text's own page gets a \U+ escape for each character
      // from 0x7F up, so no conversion loss occurs.
      out.append(buffer, qeWriteUnicodeEscape(c, buffer, sizeof buffer));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

void QeAnsiTextIterator::init(const std::string& text, int codePage) {
  m_start = m_cursor = m_previous = text.data();
  m_end = text.data() + text.size();
  m_codePage = codePage;
  m_doubleByte = isDoubleByteId(codePage);
  m_current = 0;
}

std::int16_t QeAnsiTextIterator::nextChar() {
  m_previous = m_cursor;
  if (!m_cursor || m_cursor >= m_end) {
    m_current = 0;
    return 0;
  }
  const unsigned char first = static_cast<unsigned char>(*m_cursor++);
  // Through int8_t the byte keeps its sign: 0xE9 comes back as -23, so callers comparing with 0xE9
  // must mask first.
  m_current = static_cast<std::int16_t>(static_cast<std::int8_t>(first));
  // A lead byte with nothing or a NUL after it stays a single character, so the cursor does not
  // pass the end.
  if (m_doubleByte && m_cursor < m_end && *m_cursor != 0 && IsLeadByte(first, m_codePage)) {
    m_current = static_cast<std::int16_t>(first * 256 + static_cast<unsigned char>(*m_cursor++));
  }
  return m_current;
}

int QeAnsiTextIterator::takeSubstring(int maxBytes, std::string& out) {
  // Starts at the character read last, because a piece stops before that character; it then opens
  // the next piece.
  const char* from = m_previous;
  nextChar();
  out.clear();
  if (!m_cursor || m_cursor >= m_end || *m_cursor == 0) return 0;
  while (m_current != 0 && m_cursor - from < maxBytes) nextChar();
  const int result = m_current != 0 ? 3 : 1;
  out.assign(from, static_cast<std::size_t>(m_previous - from));
  return result;
}

bool qeNeedsNoEscapes(const std::string& text, int codePage) {
  // In double-byte pages the second byte of a character can equal a backslash, so a plain byte
  // search proves nothing and the answer is no.
  if (isDoubleByteId(codePage)) return false;
  return text.find('\\') == std::string::npos;
}
