#pragma once
// Walking single-line text one character at a time for a font: the %%
// control codes, the \U+XXXX and \M+nXXXX escapes, the degree, plus-minus
// and diameter signs in the codes of the font in use, and big-font codes.
// The text is not copied and the fonts are borrowed.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/QeString.h"

class QeFont;

// The font's code for a sign (176 degree, 177 plus-minus, 216 or 8709
// diameter); every other character comes back unchanged and unmapped.
char16_t qeMapSpecialChar(const QeFont* font, char16_t c, bool& mapped);
// The same by the font's kind bits (0 for no font).
char16_t qeMapSpecialChar(std::uint32_t fontKind, char16_t c, bool& mapped);
char16_t qeDegreeChar(const QeFont* font);
char16_t qePlusMinusChar(const QeFont* font);
char16_t qeDiameterChar(const QeFont* font);

// Escapes, looked for within the given number of characters.
bool qeIsUnicodeEscape(const char16_t* text, std::size_t available);
char16_t qeParseUnicodeEscape(const char16_t* text);
bool qeIsMultiByteEscape(const char16_t* text, std::size_t available);
int qeCodePageOfEscapeDigit(char16_t digit);
// Bytes written (7 and 8), 0 when the room is too small.
int qeWriteUnicodeEscape(char16_t code, char* buffer, int room);
int qeWriteMultiByteEscape(std::uint16_t code, int codePage, char* buffer, int room);

// The drawing code-page id of a DWGCODEPAGE name (case ignored), 0
// ("undefined") when the name is unknown.
int codePageIdFromName(const QeString& name);
// The name of an id ("ansi_1252" for 30); null outside 0..45.
inline constexpr int kQeCodePageNameCount = 46;
const char16_t* codePageNameOfId(int id);

class QeTextIterator {
public:
  // length: characters to walk, -1 up to the NUL; raw: no control codes.
  QeTextIterator(const char16_t* start, int length, bool raw, int codePage, const QeFont* font,
                 const QeFont* bigFont);
  virtual ~QeTextIterator() = default;

  // The next code, 0 at the end.
  char16_t nextChar();
  char16_t currentChar();
  // 0 when nothing was left, 1 when the text ended, 3 when maxChars did.
  int takeSubstring(int maxChars, QeString& out);
  void appendAllChars(std::vector<char16_t>& out);
  // The rest of the text as 8-bit text of the target code page.
  std::string convertToCodePage(int target);

  bool underline() const { return m_underline; }
  bool overline() const { return m_overline; }
  bool strikethrough() const { return m_strikethrough; }
  bool atEnd() const { return m_atEnd; }
  bool inBigFont() const { return m_inBigFont; }
  bool wide() const { return m_wide; }
  bool stepped() const { return m_stepped; }
  bool markerRead() const { return m_markerRead; }
  char16_t current() const { return m_current; }
  void setAcceptMarker(bool on) { m_acceptMarker = on; }
  // Characters of the text before the next unread one.
  int position() const { return static_cast<int>(m_cursor - m_start); }
  // Clears stepped; a step sets it again.
  void clearStepped() { m_stepped = false; }

protected:
  char16_t nextPlainChar();
  // Whether the position is at the NUL or the given length.
  bool atLimit(const char16_t* p) const;
  std::size_t available() const;

  const char16_t* m_start;
  int m_length;
  bool m_underline = false, m_overline = false, m_strikethrough = false;
  bool m_atEnd = false, m_inBigFont = false, m_wide = false, m_stepped = false;
  int m_codePage;
  int m_bigFontCodePage = 0;
  char16_t m_current = 0;
  bool m_haveCurrent = false, m_markerRead = false;
  const QeFont* m_bigFont;
  const QeFont* m_font;
  const char16_t* m_cursor;
  bool m_processCodes;
  bool m_acceptMarker = false;
};

// The 8-bit counterpart: one- and two-byte characters of a code page,
// without control codes or escapes.
class QeAnsiTextIterator {
public:
  QeAnsiTextIterator() = default;
  // The text is walked where it is: it must outlive the iterator.
  QeAnsiTextIterator(const std::string& text, int codePage) { init(text, codePage); }
  QeAnsiTextIterator(std::string&&, int) = delete;
  void init(const std::string& text, int codePage);
  // Bytes 0x80-0xFF of single-byte text come back sign-extended, as the
  // format's 8-bit text does.
  std::int16_t nextChar();
  std::int16_t current() const { return m_current; }
  int takeSubstring(int maxBytes, std::string& out);

private:
  const char* m_start = nullptr;
  const char* m_cursor = nullptr;
  const char* m_end = nullptr;
  int m_codePage = 0;
  bool m_doubleByte = false;
  std::int16_t m_current = 0;
  const char* m_previous = nullptr;
};

// Whether 8-bit text of the code page needs no escape handling.
bool qeNeedsNoEscapes(const std::string& text, int codePage);
