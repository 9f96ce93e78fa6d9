/*
 * Implements a narrow string whose m_pchData points at the text, behind a header with reference
 * count, length, capacity and code page. Copies share a buffer by counting it; methods that change
 * the text work in place when the buffer is unshared and large enough, and otherwise move to a new
 * one. A negative count marks a buffer that is copied rather than shared. A default string points
 * at one static buffer, known by its address, which must never be written or freed. Callers who
 * fill the text themselves use writableBuffer and then commitBuffer.
 */
#include "kernel/QeAnsiString.h"

#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeNumberText.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Puts a terminator right behind the header, where text() points, so an empty string reads as
// empty text without an allocation.
struct EmptyText
{
  QeAnsiStringData header;
  char nul[8];
};
EmptyText s_empty = {{-1, 0, 0, 0}, {0}};

constexpr int64_t kMaxBytes = INT32_MAX - 64;

// Takes 64 bits so that a sum or strlen result too large for int is refused here instead of
// wrapping.
int checkedLength(int64_t n)
{
  if (n < 0 || n > kMaxBytes)
    throw QeError(eQeOutOfMemory);
  return static_cast<int>(n);
}

// A new buffer: count 1, length = allocated = the size, code page 0.
QeAnsiStringData* newData(int allocLength, int length)
{
  allocLength = checkedLength(allocLength);
  // The extra byte beyond the capacity is for the terminator. The text bytes are left unset for
  // the caller to fill, and length must not exceed allocLength.
  auto* data = static_cast<QeAnsiStringData*>(EngineAlloc(sizeof(QeAnsiStringData) + static_cast<size_t>(allocLength) + 1));
  if (!data)
    throw QeError(eQeOutOfMemory);
  data->nDataLength = length;
  data->nAllocLength = allocLength;
  data->codePage = 0;
  data->text()[length] = 0;
  AtomicExchange(data->nRefs, 1);
  return data;
}

QeAnsiStringData* newDataWith(const char* text, int length, int allocLength)
{
  QeAnsiStringData* data = newData(allocLength, length);
  if (length)
    std::memcpy(data->text(), text, static_cast<size_t>(length));
  data->text()[length] = 0;
  return data;
}

const char* nz(const char* text) { return text ? text : ""; }
} // namespace

void QeAnsiString::init() { m_pchData = s_empty.header.text(); }

bool QeAnsiString::isEmptyText() const { return header() == &s_empty.header; }

// Replaces m_pchData without releasing it, so call it only on a string that holds no buffer of its
// own.
void QeAnsiString::allocBuffer(int length)
{
  if (length <= 0)
    init();
  else
    m_pchData = newData(length, length)->text();
}

void QeAnsiString::releaseData(QeAnsiStringData* data)
{
  if (data == &s_empty.header)
    return;
  // A count that is already negative drops further and the buffer is freed as well, since such a
  // buffer has a single holder.
  if (AtomicDecrement(data->nRefs) <= 0)
    EngineFree(data);
}

void QeAnsiString::release()
{
  releaseData(header());
  init();
}

int QeAnsiString::refCount() const { return AtomicRead(header()->nRefs); }

QeAnsiString::QeAnsiString() { init(); }

QeAnsiString::QeAnsiString(const char* text)
{
  init();
  if (text && *text)
  {
    int n = checkedLength(static_cast<int64_t>(std::strlen(text)));
    m_pchData = newDataWith(text, n, n)->text();
  }
}

QeAnsiString::QeAnsiString(const char* text, int length)
{
  init();
  if (text && length > 0)
    m_pchData = newDataWith(text, length, length)->text();
}

QeAnsiString::QeAnsiString(const char* text, int length, int codePage) : QeAnsiString(text, length)
{
  // An empty string has no buffer of its own to keep a page in, so the code page is dropped.
  if (!isEmptyText())
    header()->codePage = codePage;
}

QeAnsiString QeAnsiString::withCodePage(const char* text, int codePage)
{
  return QeAnsiString(text, text ? checkedLength(static_cast<int64_t>(std::strlen(text))) : 0, codePage);
}

QeAnsiString::QeAnsiString(char ch, int count)
{
  init();
  if (count > 0)
  {
    allocBuffer(count);
    std::memset(m_pchData, static_cast<unsigned char>(ch), static_cast<size_t>(count));
  }
}

void QeAnsiString::copyBytesFrom(const QeAnsiString& source)
{
  // Bytes up to the first NUL.
  int n = static_cast<int>(strnlen(source.m_pchData, static_cast<size_t>(source.length())));
  assignChars(source.m_pchData, n);
}

QeAnsiString::QeAnsiString(const QeAnsiString& other)
{
  init();
  // The static empty text has a negative count too and takes the copying path, where assignChars
  // finds nothing to do.
  if (AtomicRead(other.header()->nRefs) >= 0)
  {
    AtomicIncrement(other.header()->nRefs);
    m_pchData = other.m_pchData;
  }
  else
    copyBytesFrom(other);
}

QeAnsiString::QeAnsiString(QeAnsiString&& other) noexcept
{
  // The reference moves over without touching the count; the source is left on the static empty
  // text and can be used again.
  m_pchData = other.m_pchData;
  other.init();
}

QeAnsiString::QeAnsiString(const QeString& text, int codePage)
{
  init();
  const QeAnsiString* twin = text.m_pData->ansiString;
  // A narrow twin already attached to the wide text is shared instead of converting again. Page 0
  // on either side matches any page, so the result may carry a page other than the one asked for.
  if (twin && (twin->codePageId() == codePage || twin->codePageId() == 0 || codePage == 0))
  {
    *this = *twin;
    return;
  }
  std::string bytes;
  bytes.reserve(2 * static_cast<size_t>(text.length()) + 2);
  UnicodeToCodePageText(codePage, text.c_str(), text.length(), bytes);
  // strlen ends the result at the first NUL, even if the conversion produced more bytes.
  assignChars(bytes.data(), checkedLength(static_cast<int64_t>(std::strlen(bytes.c_str()))));
}

QeAnsiString::~QeAnsiString() { releaseData(header()); }

QeAnsiString& QeAnsiString::operator=(const QeAnsiString& other)
{
  // Covers self-assignment as well as two strings that already share a buffer.
  if (m_pchData == other.m_pchData)
    return *this;
  int targetRefs = AtomicRead(header()->nRefs);
  int sourceRefs = AtomicRead(other.header()->nRefs);
  // Sharing needs a countable source and a target that may give up its buffer. A target with a
  // negative count keeps its buffer, and the bytes are copied into it if they fit.
  if ((isEmptyText() || targetRefs >= 0) && sourceRefs >= 0)
  {
    AtomicIncrement(other.header()->nRefs);
    releaseData(header());
    m_pchData = other.m_pchData;
    return *this;
  }
  copyBytesFrom(other);
  return *this;
}

QeAnsiString& QeAnsiString::operator=(QeAnsiString&& other) noexcept
{
  if (this != &other)
  {
    releaseData(header());
    m_pchData = other.m_pchData;
    other.init();
  }
  return *this;
}

QeAnsiString& QeAnsiString::operator=(const char* text)
{
  return assignChars(text, text ? checkedLength(static_cast<int64_t>(std::strlen(text))) : 0);
}

QeAnsiString& QeAnsiString::operator=(const QeString& text)
{
  // The twin is taken whatever its code page; without one the text is converted to the thread's
  // ANSI page.
  if (const QeAnsiString* twin = text.m_pData->ansiString)
    return *this = *twin;
  std::string bytes;
  UnicodeToCodePageText(kQeThreadAnsiCodePage, text.c_str(), text.length(), bytes);
  return assignChars(bytes.data(), checkedLength(static_cast<int64_t>(std::strlen(bytes.c_str()))));
}

QeAnsiString& QeAnsiString::assignChars(const char* text, int length)
{
  if (!text || length < 0)
    length = 0;
  QeAnsiStringData* data = header();
  int refs = AtomicRead(data->nRefs);
  if (isEmptyText() && length == 0)
    return *this;
  // The new buffer is filled before the old one is released, because text may point into the old
  // one.
  if (refs > 1 || isEmptyText() || data->nAllocLength < length)
  {
    QeAnsiStringData* fresh = length ? newDataWith(text, length, length) : nullptr;
    releaseData(data);
    if (fresh)
      m_pchData = fresh->text();
    else
      init();
    return *this;
  }
  // memmove, since text may be a part of this same buffer, as when a string is assigned its own
  // tail.
  std::memmove(m_pchData, text, static_cast<size_t>(length));
  data->nDataLength = length;
  m_pchData[length] = 0;
  return *this;
}

QeAnsiString& QeAnsiString::appendChars(const char* text, int length)
{
  if (!text || length <= 0)
    return *this;
  QeAnsiStringData* data = header();
  int len = data->nDataLength;
  int newLen = checkedLength(static_cast<int64_t>(len) + length);
  // In place needs a sole holder and enough capacity; writing to a shared buffer would change the
  // other strings as well.
  if (!isEmptyText() && AtomicRead(data->nRefs) <= 1 && data->nAllocLength >= newLen)
  {
    std::memmove(m_pchData + len, text, static_cast<size_t>(length));
    data->nDataLength = newLen;
    m_pchData[newLen] = 0;
    return *this;
  }
  // Grows to exactly the new length, so a run of appends copies each time. After
  // writableBuffer(100) on "abc", by contrast, up to 97 more bytes are appended in place.
  QeAnsiStringData* fresh = newData(newLen, newLen);
  std::memcpy(fresh->text(), m_pchData, static_cast<size_t>(len));
  std::memcpy(fresh->text() + len, text, static_cast<size_t>(length));
  releaseData(data);
  m_pchData = fresh->text();
  return *this;
}

QeAnsiString& QeAnsiString::operator+=(const char* text)
{
  return appendChars(text, text ? checkedLength(static_cast<int64_t>(std::strlen(text))) : 0);
}

QeAnsiString& QeAnsiString::operator+=(const QeAnsiString& other)
{
  if (other.m_pchData == m_pchData)
  {
    QeAnsiString copy(other.m_pchData, other.length());
    return appendChars(copy.m_pchData, copy.length());
  }
  return appendChars(other.m_pchData, other.length());
}

QeAnsiString& QeAnsiString::operator+=(char ch)
{
  QeAnsiStringData* data = header();
  int len = data->nDataLength;
  int newLen = checkedLength(static_cast<int64_t>(len) + 1);
  if (!isEmptyText() && AtomicRead(data->nRefs) <= 1 && data->nAllocLength >= newLen)
  {
    m_pchData[len] = ch;
    data->nDataLength = newLen;
    m_pchData[newLen] = 0;
    return *this;
  }
  QeAnsiStringData* fresh = newData(newLen, newLen);
  std::memcpy(fresh->text(), m_pchData, static_cast<size_t>(len));
  fresh->text()[len] = ch;
  fresh->codePage = data->codePage;
  releaseData(data);
  m_pchData = fresh->text();
  return *this;
}

QeAnsiString& QeAnsiString::makeEmpty()
{
  if (isEmptyText())
    return *this;
  // A buffer with a negative count is emptied in place and stays attached to this string; others
  // are released in favour of the static empty text.
  if (AtomicRead(header()->nRefs) < 0)
  {
    header()->nDataLength = 0;
    m_pchData[0] = 0;
    return *this;
  }
  release();
  return *this;
}

void QeAnsiString::setCodePageId(int codePage)
{
  if (isEmptyText())
  {
    // The static empty text serves every default string, so a page must not be written into it. A
    // one-byte buffer of length 0 takes its place.
    QeAnsiStringData* data = newData(1, 0);
    m_pchData = data->text();
  }
  header()->codePage = codePage;
}

void QeAnsiString::unshare()
{
  QeAnsiStringData* data = header();
  // Below 2 there is nobody to protect: the buffer has one holder, or it is the static empty text,
  // which callers must still not write to.
  if (AtomicRead(data->nRefs) < 2)
    return;
  int len = data->nDataLength;
  QeAnsiStringData* fresh = newDataWith(m_pchData, len, len);
  fresh->codePage = data->codePage;
  releaseData(data);
  m_pchData = fresh->text();
}

int QeAnsiString::replace(char oldCh, char newCh)
{
  if (oldCh == newCh)
    return 0;
  int len = length();
  // Counted first, so that a string without oldCh keeps sharing its buffer.
  int count = static_cast<int>(std::count(m_pchData, m_pchData + len, oldCh));
  if (!count)
    return 0;
  unshare();
  std::replace(m_pchData, m_pchData + len, oldCh, newCh);
  return count;
}

int QeAnsiString::replace(const char* pattern, const char* replacement)
{
  if (!pattern || !*pattern)
    return 0;
  // Both arguments are copied up front because they may point into the buffer that is rewritten
  // below.
  std::string pat(pattern);
  std::string rep(nz(replacement));
  std::string_view text = view();
  int count = 0;
  // Matches do not overlap: in "aaa" the pattern "aa" is found once, and replacing it by "b" gives
  // "ba", with newLen = 3 + 1 * (1 - 2) = 2.
  for (size_t pos = text.find(pat); pos != std::string_view::npos; pos = text.find(pat, pos + pat.size()))
    ++count;
  if (!count)
    return 0;
  // Worked out in 64 bits and checked before anything changes, so a result that is too long leaves
  // the string as it was.
  int newLen = checkedLength(static_cast<int64_t>(text.size()) +
                             static_cast<int64_t>(count) * (static_cast<int64_t>(rep.size()) - static_cast<int64_t>(pat.size())));
  std::string result;
  result.reserve(static_cast<size_t>(newLen));
  size_t from = 0;
  for (size_t pos = text.find(pat); pos != std::string_view::npos; pos = text.find(pat, from))
  {
    result.append(text.substr(from, pos - from));
    result.append(rep);
    from = pos + pat.size();
  }
  result.append(text.substr(from));
  // The view into the old text must not be used from here on, since unshare and the growth below
  // may release that buffer. The finished text is already in result.
  unshare();
  QeAnsiStringData* data = header();
  if (data->nAllocLength < newLen)
  {
    QeAnsiStringData* fresh = newData(newLen, newLen);
    fresh->codePage = data->codePage;
    releaseData(data);
    m_pchData = fresh->text();
    data = fresh;
  }
  std::memcpy(m_pchData, result.data(), static_cast<size_t>(newLen));
  data->nDataLength = newLen;
  m_pchData[newLen] = 0;
  return count;
}

QeAnsiString& QeAnsiString::makeLower()
{
  if (isEmpty())
    return *this;
  // Unshares even if no letter changes. The loop then touches ASCII A to Z and stops at the first
  // NUL.
  unshare();
  for (char* p = m_pchData; *p; ++p)
    if (*p >= 'A' && *p <= 'Z')
      *p = static_cast<char>(*p - 'A' + 'a');
  return *this;
}

QeAnsiString& QeAnsiString::format(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  try
  {
    formatV(fmt, args);
  }
  catch (...)
  {
    // va_end has to run on the throwing path too, hence the catch and rethrow.
    va_end(args);
    throw;
  }
  va_end(args);
  return *this;
}

QeAnsiString& QeAnsiString::formatV(const char* fmt, va_list args)
{
  std::string out;
  va_list copy;
  // Works on a copy, so the caller's args can still be read after the call.
  va_copy(copy, args);
  try
  {
    QeFormatNarrowV(out, nz(fmt), copy);
  }
  catch (...)
  {
    va_end(copy);
    throw;
  }
  va_end(copy);
  // The text is complete in out before the buffer is touched, so an argument may be this string's
  // own text.
  return assignChars(out.data(), checkedLength(static_cast<int64_t>(std::strlen(out.c_str()))));
}

int QeAnsiString::compare(const char* text) const
{
  // Null compares as empty text. The result is folded to -1, 0 or 1 because strcmp promises no
  // more than the sign.
  int r = std::strcmp(m_pchData, nz(text));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int QeAnsiString::find(char ch) const
{
  if (isEmpty())
    return -1;
  // strchr also finds the terminator, so looking for NUL in "abc" gives 3.
  const char* p = std::strchr(m_pchData, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int QeAnsiString::find(char ch, int start) const
{
  if (start < 0)
    start = 0;
  if (start >= length())
    return -1;
  const char* p = std::strchr(m_pchData + start, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int QeAnsiString::find(const char* text) const
{
  if (!text)
    return -1;
  const char* p = std::strstr(m_pchData, text);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int QeAnsiString::find(const char* text, int start) const
{
  if (!text)
    return -1;
  if (start < 0)
    start = 0;
  // Unlike the search for a character, start may equal the length: empty text is then found at the
  // end, so searching "abc" from 3 gives 3.
  if (start > length())
    return -1;
  const char* p = std::strstr(m_pchData + start, text);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

QeAnsiString QeAnsiString::mid(int start, int count) const
{
  int len = length();
  if (start < 0)
    start = 0;
  if (count < 0)
    count = 0;
  if (start > len)
    start = len;
  // Added in 64 bits, so a huge count cannot overflow. With "abcdef", start 4 and count 10 are cut
  // to count 2 and give "ef".
  if (static_cast<int64_t>(start) + count > len)
    count = len - start;
  // The whole range returns a copy of the string itself, which shares the buffer where that is
  // allowed.
  if (start == 0 && count == len)
    return *this;
  if (count == 0)
    return QeAnsiString();
  return QeAnsiString(m_pchData + start, count, codePageId());
}

QeAnsiString QeAnsiString::mid(int start) const
{
  if (start < 0)
    start = 0;
  // A start beyond the end makes the count negative, which the two-argument mid turns into an
  // empty string.
  return mid(start, length() - start);
}

QeAnsiString QeAnsiString::left(int count) const
{
  if (count >= length())
    return *this;
  if (count <= 0)
    return QeAnsiString();
  return QeAnsiString(m_pchData, count, codePageId());
}

double QeAnsiString::toDouble() const { return StringToDouble(m_pchData); }

char* QeAnsiString::writableBuffer(int minLength)
{
  if (minLength < 0)
    minLength = 0;
  QeAnsiStringData* data = header();
  // The static empty text is excluded even for a minLength of 0, so the caller gets a buffer that
  // belongs to this string.
  if (!isEmptyText() && AtomicRead(data->nRefs) <= 1 && data->nAllocLength >= minLength)
    return m_pchData;
  int len = data->nDataLength;
  // Keeps the present text and length and raises the capacity. Bytes after the text are unset, and
  // the length stays as it is until commitBuffer.
  QeAnsiStringData* fresh = newDataWith(m_pchData, len, std::max(minLength, len));
  fresh->codePage = data->codePage;
  releaseData(data);
  m_pchData = fresh->text();
  return m_pchData;
}

char* QeAnsiString::writableBufferOfLength(int length)
{
  if (length < 0)
    length = 0;
  char* buf = writableBuffer(length);
  // The length is set before the caller writes, so bytes beyond the old text are undefined until
  // they are filled. The page goes back to 0 because the old one described the old text.
  header()->nDataLength = length;
  header()->codePage = 0;
  buf[length] = 0;
  return buf;
}

void QeAnsiString::commitBuffer(int length)
{
  unshare();
  if (isEmptyText())
    return;
  QeAnsiStringData* data = header();
  // A negative length means up to the first NUL, searched no further than the capacity. With a
  // capacity of 10, a length of 25 is cut to 10, which keeps the terminator inside the allocation.
  if (length < 0)
    length = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(data->nAllocLength)));
  if (length > data->nAllocLength)
    length = data->nAllocLength;
  data->nDataLength = length;
  m_pchData[length] = 0;
}

QeAnsiString operator+(const QeAnsiString& a, const QeAnsiString& b)
{
  QeAnsiString result(a.c_str(), a.length());
  result.appendChars(b.c_str(), b.length());
  return result;
}

// Keeps the full length of a, including embedded NULs, while b ends at its first NUL; a null b
// adds nothing.
QeAnsiString operator+(const QeAnsiString& a, const char* b)
{
  QeAnsiString result(a.c_str(), a.length());
  result += b;
  return result;
}
