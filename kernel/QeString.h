#pragma once

// UTF-16 text of the engine: a shared, reference-counted block with copy on
// write. A string made from 8-bit text keeps the bytes as a twin and builds
// its UTF-16 form only when asked.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QeAnsiString;

// Code-page id strings use for the application's 8-bit text (UTF-8 here).
constexpr int kQeThreadAnsiCodePage = 45;

struct QeStringData
{
  int32_t nRefs;          // >= 1 holders; -1 locked or the shared empty block; -2 static
  int32_t nDataLength;    // units in use, NUL excluded
  int32_t nAllocLength;   // units the buffer holds, NUL excluded
  char16_t* unicodeBuffer; // null while only the 8-bit twin exists
  QeAnsiString* ansiString; // cached or source 8-bit form, or null
};

class QeString
{
public:
  QeString();
  QeString(const char16_t* text);
  QeString(const char16_t* text, int count);
  QeString(char16_t ch, int count);
  QeString(const QeString& other);
  // Moves take the block; locked and static sources are copied (may raise).
  QeString(QeString&& other);
  // 8-bit text in a code-page id (45: the application's 8-bit text, UTF-8).
  QeString(const char* text, int codePage = kQeThreadAnsiCodePage);
  QeString(const char* text, int byteCount, int codePage);
  QeString(const QeAnsiString& text);
  QeString(std::u16string_view text);
  ~QeString();

  static QeString fromUtf8(std::string_view utf8);
  std::string toUtf8() const;
  std::u16string_view view() const { return std::u16string_view(c_str(), static_cast<size_t>(length())); }

  // Reading
  // The text as stored needs no call: most strings never had an 8-bit form.
  const char16_t* c_str() const
  {
    if (m_pData->unicodeBuffer)
      return m_pData->unicodeBuffer;
    rebuildWide();
    return m_pData->unicodeBuffer;
  }
  operator const char16_t*() const { return c_str(); }
  operator const char*() const;
  int length() const
  {
    if (!m_pData->unicodeBuffer)
      rebuildWide();
    return m_pData->nDataLength;
  }
  int ansiLength() const;
  bool isEmpty() const;
  // Made from 8-bit text and not yet asked for its UTF-16 form.
  bool hasOnlyNarrowText() const { return !m_pData->unicodeBuffer && m_pData->ansiString; }
  char16_t charAt(int index) const { return c_str()[index]; }
  char16_t operator[](int index) const { return c_str()[index]; }

  int compare(const char16_t* text) const;
  int compare(const QeString& other) const;
  bool operator==(const char16_t* text) const { return compare(text) == 0; }
  bool operator!=(const char16_t* text) const { return compare(text) != 0; }
  bool operator==(const QeString& other) const { return compare(other) == 0; }
  bool operator!=(const QeString& other) const { return compare(other) != 0; }
  bool operator<(const QeString& other) const { return compare(other) < 0; }
  bool operator>(const QeString& other) const { return compare(other) > 0; }
  bool operator<=(const QeString& other) const { return compare(other) <= 0; }
  bool operator>=(const QeString& other) const { return compare(other) >= 0; }
  // -1 less, 0 equal, 1 greater by the engine's one case-insensitive order.
  int compareIgnoringCase(const char16_t* text) const;
  int compareIgnoringCase(const QeString& other) const { return compareIgnoringCase(other.c_str()); }

  int find(char16_t ch) const;
  int find(char16_t ch, int start) const;
  int findLast(char16_t ch) const;
  int find(const char16_t* text) const;
  int find(const char16_t* text, int start) const;
  int findAnyOf(const char16_t* set) const;

  QeString left(int count) const;
  QeString right(int count) const;
  QeString mid(int start, int count) const;
  QeString mid(int start) const;
  QeString leadingExcluding(const char16_t* set) const;

  double toDouble() const;

  // Changing
  QeString& operator=(const QeString& other);
  QeString& operator=(QeString&& other);
  QeString& operator=(const char16_t* text);
  QeString& operator=(char16_t ch);
  QeString& operator=(const char* text);
  QeString& operator=(const QeAnsiString& text);
  QeString& assignChars(const char16_t* text, int count);
  QeString& makeEmpty();

  QeString& operator+=(const char16_t* text);
  QeString& operator+=(const QeString& other);
  QeString& operator+=(char16_t ch);
  QeString& operator+=(const char* text);
  QeString& appendChars(const char16_t* text, int count);

  static QeString joinToNew(const char16_t* a, int lenA, const char16_t* b, int lenB);

  int insert(int index, const char16_t* text);
  int insert(int index, char16_t ch);
  int deleteChars(int index, int count = 1);
  int replace(char16_t oldCh, char16_t newCh);
  int replace(const char16_t* pattern, const char16_t* replacement);
  int remove(char16_t ch);
  void setCharAt(int index, char16_t ch);

  QeString& toUpperInPlace();
  QeString& toLowerInPlace();
  QeString& trimLeft();
  QeString& trimRight();
  QeString& trimLeft(char16_t ch);
  QeString& trimRight(char16_t ch);
  QeString& trimLeft(const char16_t* set);
  QeString& trimRight(const char16_t* set);

  // printf formatting with the engine's conventions (%s/%ls UTF-16, %S/%hs
  // 8-bit, %I64d). Never pass text read from a drawing as the format.
  QeString& format(const char16_t* fmt, ...);
  QeString& formatV(const char16_t* fmt, va_list args);

  // Direct writing of the UTF-16 text
  char16_t* writableBuffer(int minLength = 0);
  char16_t* writableBufferOfLength(int length);
  void commitBuffer(int length = -1);
  char16_t* lockedBuffer();
  void unlockBuffer();

  // Block introspection (tests and diagnostics).
  const QeStringData* data() const { return m_pData; }
  bool sharesBlockWith(const QeString& other) const { return m_pData == other.m_pData; }

protected:
  constexpr explicit QeString(QeStringData* block) noexcept : m_pData(block) {}

  QeStringData* m_pData;

private:
  void init();
  void rebuildWide() const;
  void release();
  static void releaseBlock(QeStringData* block);
  void unshare();
  void dropTwin();
  void allocBuffer(int length);
  bool isStatic() const;
  void copyFrom(const QeString& source);
  void detachStatic();
  void repointStatic(const char16_t* text);
  void growTo(int newAlloc, bool keepText);

  friend class QeAnsiString;
};

// A string with a block of its own that points at a literal: the engine's
// global constant strings. Never released, never written in place. Built at
// compile time, so other start-up code may read it in any order. Assigning
// text to it re-points it at that text without copying: literals only.
class QeStaticString : public QeString
{
public:
  constexpr QeStaticString(const char16_t* literal) noexcept
    : QeStaticString(literal, literalLength(literal))
  {
  }
  ~QeStaticString();
  QeStaticString(const QeStaticString&) = delete;
  QeStaticString& operator=(const QeStaticString& other)
  {
    QeString::operator=(other);
    return *this;
  }
  using QeString::operator=;

private:
  // The text is walked once for its length (names are looked up with this
  // on every object of a load).
  constexpr QeStaticString(const char16_t* literal, int32_t length) noexcept
    : QeString(&m_block), m_block{-2, length, length, const_cast<char16_t*>(literal ? literal : u""), nullptr}
  {
  }
  static constexpr int32_t literalLength(const char16_t* literal)
  {
    int32_t n = 0;
    if (literal)
      while (literal[n])
        ++n;
    return n;
  }

  QeStringData m_block;
};

QeString operator+(const QeString& a, const QeString& b);
QeString operator+(const QeString& a, const char16_t* b);
QeString operator+(const char16_t* a, const QeString& b);
QeString operator+(const QeString& a, char16_t b);
QeString operator+(char16_t a, const QeString& b);

// The one case-insensitive comparison of the engine: full Unicode case
// folding, then code-unit order. -1, 0 or 1; null is taken as empty text.
int QeCompareNoCase(const char16_t* a, const char16_t* b);
int QeCompareNoCase(std::u16string_view a, std::u16string_view b);
// The form two texts share exactly when QeCompareNoCase finds them equal.
std::u16string QeFoldCase(std::u16string_view text);
inline bool QeEqualNoCase(const char16_t* a, const char16_t* b) { return QeCompareNoCase(a, b) == 0; }

// Ordering for maps and sets keyed case-insensitively.
struct QeLessNoCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeCompareNoCase(a.c_str(), b.c_str()) < 0; }
};

struct QeStringHash
{
  size_t operator()(const QeString& s) const { return std::hash<std::u16string_view>()(s.view()); }
};

// NUL-terminated UTF-16 helpers (wcslen and friends over char16_t).
size_t QeStrLen(const char16_t* text);
int QeStrCmp(const char16_t* a, const char16_t* b);
