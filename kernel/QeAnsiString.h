#pragma once

// 8-bit text in some code page, shared and reference-counted with copy on
// write. The header {count, length, allocated length, code-page id} stands
// directly before the bytes, so the text pointer is the string.

#include <cstdarg>
#include <cstdint>
#include <string_view>

class QeString;

struct QeAnsiStringData
{
  int32_t nRefs;        // >= 1 holders; -1 the shared empty text (copies copy bytes)
  int32_t nDataLength;  // bytes in use, NUL excluded
  int32_t nAllocLength; // bytes the buffer holds, NUL excluded
  int32_t codePage;     // code-page id of the bytes; 0 = not stated
  char* text() { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(this) + sizeof(QeAnsiStringData)); }
};

class QeAnsiString
{
public:
  QeAnsiString();
  QeAnsiString(const char* text);
  QeAnsiString(const char* text, int length);
  QeAnsiString(const char* text, int length, int codePage);
  QeAnsiString(char ch, int count);
  QeAnsiString(const QeAnsiString& other);
  QeAnsiString(QeAnsiString&& other) noexcept;
  // 8-bit form of a wide string in a code-page id.
  QeAnsiString(const QeString& text, int codePage);
  ~QeAnsiString();

  // (text, code-page id): a NUL-terminated text with its code page stated.
  static QeAnsiString withCodePage(const char* text, int codePage);

  const char* c_str() const { return m_pchData; }
  operator const char*() const { return m_pchData; }
  int length() const { return header()->nDataLength; }
  bool isEmpty() const { return length() == 0; }
  int codePageId() const { return header()->codePage; }
  std::string_view view() const { return std::string_view(m_pchData, static_cast<size_t>(length())); }
  char operator[](int index) const { return m_pchData[index]; }

  int compare(const char* text) const;
  bool operator==(const char* text) const { return compare(text) == 0; }
  bool operator!=(const char* text) const { return compare(text) != 0; }
  bool operator==(const QeAnsiString& other) const { return view() == other.view(); }
  bool operator!=(const QeAnsiString& other) const { return view() != other.view(); }
  bool operator<(const QeAnsiString& other) const { return view() < other.view(); }

  QeAnsiString& operator=(const QeAnsiString& other);
  QeAnsiString& operator=(QeAnsiString&& other) noexcept;
  QeAnsiString& operator=(const char* text);
  QeAnsiString& operator=(const QeString& text);
  QeAnsiString& assignChars(const char* text, int length);
  QeAnsiString& operator+=(const char* text);
  QeAnsiString& operator+=(const QeAnsiString& other);
  QeAnsiString& operator+=(char ch);
  QeAnsiString& appendChars(const char* text, int length);
  QeAnsiString& makeEmpty();
  void setCodePageId(int codePage);

  int replace(char oldCh, char newCh);
  int replace(const char* pattern, const char* replacement);
  QeAnsiString& makeLower();

  // printf formatting: %s/%hs 8-bit text, %S/%ls UTF-16 text, %I64d.
  QeAnsiString& format(const char* fmt, ...);
  QeAnsiString& formatV(const char* fmt, va_list args);

  int find(char ch) const;
  int find(char ch, int start) const;
  int find(const char* text) const;
  int find(const char* text, int start) const;
  QeAnsiString mid(int start, int count) const;
  QeAnsiString mid(int start) const;
  QeAnsiString left(int count) const;
  double toDouble() const;

  char* writableBuffer(int minLength);
  char* writableBufferOfLength(int length);
  void commitBuffer(int length = -1);

  // Block introspection (tests and diagnostics).
  const QeAnsiStringData* data() const { return header(); }
  int refCount() const;
  bool sharesBufferWith(const QeAnsiString& other) const { return m_pchData == other.m_pchData; }

private:
  QeAnsiStringData* header() const
  {
    return reinterpret_cast<QeAnsiStringData*>(reinterpret_cast<uintptr_t>(m_pchData) - sizeof(QeAnsiStringData));
  }
  void init();
  void allocBuffer(int length);
  void release();
  static void releaseData(QeAnsiStringData* data);
  void unshare();
  void copyBytesFrom(const QeAnsiString& source);
  bool isEmptyText() const;

  char* m_pchData;

  friend class QeString;
};

QeAnsiString operator+(const QeAnsiString& a, const QeAnsiString& b);
QeAnsiString operator+(const QeAnsiString& a, const char* b);
