/*
 * Implements a reference-counted UTF-16 string whose text sits in a block, together with an
 * optional 8-bit form of the same text, the twin; either form is converted from the other when
 * asked for. The count also carries state: 1 or more counts the sharers, -1 marks a locked buffer
 * or the common empty block, and -2 marks a static block that is neither counted nor freed. Copies
 * share counted blocks. Methods that change text first secure a private block and drop the twin,
 * which would no longer match. Caseless comparison and case changes treat ASCII directly and leave
 * other text to ICU.
 */
#include "kernel/QeString.h"

#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeNumberText.h"
#include "kernel/QeRxObject.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
char16_t s_emptyText[1] = {0};
// One block serves empty strings everywhere, so it must never be written to or freed. Its count of
// -1 equals that of a locked block, which is why tests for a lock also exclude this address.
QeStringData s_emptyBlock = {-1, 0, 0, s_emptyText, nullptr};

// Largest unit count a block may hold: its buffer size must fit an int.
constexpr int64_t kMaxUnits = (INT32_MAX / 2) - 8;

// Takes 64 bits so that callers can add lengths before the range check and narrow afterwards. At
// the limit of 1073741815 units a buffer with its terminator takes 2147483632 bytes, still within
// an int.
int checkedLength(int64_t n)
{
  if (n < 0 || n > kMaxUnits)
    throw QeError(eQeOutOfMemory);
  return static_cast<int>(n);
}

static_assert(sizeof(QeStringData) % alignof(char16_t) == 0);
char16_t* inlineUnits(QeStringData* block) { return reinterpret_cast<char16_t*>(block + 1); }

// A new block of `length` units (length = allocated = given, NUL at the end).
QeStringData* newBlock(int allocLength, int length)
{
  // The length must not exceed allocLength: the terminator goes to buffer[length], and only one
  // unit is reserved beyond the allocation length.
  allocLength = checkedLength(allocLength);
  // Header and units in one allocation: most strings are made once and
  // freed whole, and the second allocation cost as much as the copy.
  void* memory = EngineAlloc(sizeof(QeStringData) + 2 * static_cast<size_t>(allocLength) + 2);
  if (!memory)
    throw QeError(eQeOutOfMemory);
  QeStringData* block = new (memory) QeStringData;
  char16_t* buffer = inlineUnits(block);
  block->nDataLength = length;
  block->nAllocLength = allocLength;
  block->unicodeBuffer = buffer;
  block->ansiString = nullptr;
  buffer[length] = 0;
  AtomicExchange(block->nRefs, 1);
  return block;
}

QeStringData* newBlockWith(const char16_t* text, int length, int allocLength)
{
  // The text may belong to a block the caller is about to replace, so callers release the old
  // block only after this copy.
  QeStringData* block = newBlock(allocLength, length);
  if (length)
    std::memcpy(block->unicodeBuffer, text, 2 * static_cast<size_t>(length));
  block->unicodeBuffer[length] = 0;
  return block;
}

void freeBlock(QeStringData* block)
{
  delete block->ansiString;
  // A buffer of its own comes from a text rebuilt from the 8-bit twin.
  if (block->unicodeBuffer && block->unicodeBuffer != inlineUnits(block))
    EngineFree(block->unicodeBuffer);
  // The block was built by placement new in engine memory, so it is destroyed explicitly and its
  // memory returned separately.
  block->~QeStringData();
  EngineFree(block);
}

const char16_t* nz(const char16_t* text) { return text ? text : s_emptyText; }

const char16_t* strChr(const char16_t* s, char16_t ch)
{
  for (;; ++s)
  {
    // The match is tested before the terminator, so searching for 0 finds the terminator itself.
    if (*s == ch)
      return s;
    if (!*s)
      return nullptr;
  }
}

const char16_t* strStr(const char16_t* s, const char16_t* pattern)
{
  // An empty pattern matches at the very start.
  size_t n = QeStrLen(pattern);
  if (!n)
    return s;
  // Unit by unit: a mismatch (the terminator included) stops the compare
  // before it reads past the end of a shorter text.
  for (; *s; ++s)
  {
    size_t i = 0;
    while (i < n && s[i] == pattern[i])
      ++i;
    if (i == n)
      return s;
  }
  return nullptr;
}

bool inSet(char16_t ch, const char16_t* set)
{
  for (; *set; ++set)
    if (*set == ch)
      return true;
  return false;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
} // namespace

size_t QeStrLen(const char16_t* text)
{
  if (!text)
    return 0;
  const char16_t* p = text;
  while (*p)
    ++p;
  return static_cast<size_t>(p - text);
}

// Orders by unit value, with null read as empty text. Surrogates therefore sort below U+E000 to
// U+FFFF, although the characters they encode have higher code points.
int QeStrCmp(const char16_t* a, const char16_t* b)
{
  a = nz(a);
  b = nz(b);
  while (*a && *a == *b)
  {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

namespace
{
char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
} // namespace

// ASCII folds to ASCII one unit for one unit, so a common ASCII run decides
// alone or leaves the rest to ICU with the same answer full folding gives.
int QeCompareNoCase(const char16_t* a, const char16_t* b)
{
  a = nz(a);
  b = nz(b);
  for (;; ++a, ++b)
  {
    // Equal units, whatever they are, fold alike.
    while (*a == *b)
    {
      if (!*a)
        return 0;
      ++a;
      ++b;
    }
    const char16_t ca = *a, cb = *b;
    // One test covers both units: the OR reaches 0x80 as soon as either is outside ASCII.
    if ((ca | cb) >= 0x80)
      break;
    const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
    // The terminator takes part as 0, so a text that ends first sorts first. "Abc" against "abD"
    // passes two equal pairs and ends with 'c' before 'd', giving -1.
    if (fa != fb)
      return fa < fb ? -1 : 1;
  }
  UErrorCode err = U_ZERO_ERROR;
  int r = u_strCaseCompare(a, -1, b, -1, U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err))
    return QeStrCmp(a, b);
  return sign(r);
}

// Works by length, so the views need no terminator and a NUL inside them is an ordinary unit.
int QeCompareNoCase(std::u16string_view a, std::u16string_view b)
{
  size_t i = 0;
  const size_t n = std::min(a.size(), b.size());
  for (; i < n; ++i)
  {
    const char16_t ca = a[i], cb = b[i];
    if ((ca | cb) >= 0x80)
      break;
    const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
    if (fa != fb)
      return fa < fb ? -1 : 1;
  }
  a.remove_prefix(i);
  b.remove_prefix(i);
  // When one side is used up the shorter text sorts first, and ICU is not called with an empty
  // range.
  if (a.empty() || b.empty())
    return a.empty() ? (b.empty() ? 0 : -1) : 1;
  UErrorCode err = U_ZERO_ERROR;
  int r = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                           U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err))
    return a < b ? -1 : (a > b ? 1 : 0);
  return sign(r);
}

std::u16string QeFoldCase(std::u16string_view text)
{
  std::u16string folded(text);
  bool ascii = true;
  for (char16_t& c : folded)
  {
    if (c >= 0x80)
    {
      ascii = false;
      break;
    }
    c = foldAscii(c);
  }
  // Only a wholly ASCII text is finished here. Otherwise the partly folded copy is abandoned and
  // ICU folds the original from its beginning.
  if (ascii)
    return folded;
  // Full folding may lengthen the text (sharp s folds to "ss").
  std::u16string out(text.size() * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &err);
  // If ICU fails, the caller gets the text back unfolded rather than an error.
  if (U_FAILURE(err))
    return std::u16string(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---------------------------------------------------------------------------
// Construction

void QeString::init() { m_pData = &s_emptyBlock; }

QeString::QeString() { init(); }

QeString::QeString(const char16_t* text)
{
  init();
  size_t n = QeStrLen(text);
  if (n)
    m_pData = newBlockWith(text, checkedLength(static_cast<int64_t>(n)), static_cast<int>(n));
}

// Copies exactly count units, so a NUL within them stays in the text and counts towards the
// length, although searches that run to a terminator stop at it.
QeString::QeString(const char16_t* text, int count)
{
  init();
  if (text && count > 0)
    m_pData = newBlockWith(text, checkedLength(count), count);
}

QeString::QeString(std::u16string_view text)
{
  init();
  if (!text.empty())
  {
    int n = checkedLength(static_cast<int64_t>(text.size()));
    m_pData = newBlockWith(text.data(), n, n);
  }
}

QeString::QeString(char16_t ch, int count)
{
  init();
  if (count > 0)
  {
    m_pData = newBlock(count, count);
    for (int i = 0; i < count; ++i)
      m_pData->unicodeBuffer[i] = ch;
  }
}

QeString::QeString(const QeString& other)
{
  init();
  QeStringData* src = other.m_pData;
  // Counted blocks are shared. Locked and static ones are copied, since their text can change or
  // vanish without regard to other strings.
  if (AtomicRead(src->nRefs) >= 0)
  {
    AtomicIncrement(src->nRefs);
    m_pData = src;
  }
  else if (!other.isEmpty())
  {
    int n = other.length();
    if (n)
      m_pData = newBlockWith(other.c_str(), n, n);
  }
}

QeString::QeString(QeString&& other)
{
  init();
  if (AtomicRead(other.m_pData->nRefs) >= 0)
  {
    // Taking over the pointer leaves the count as it is; the source must then go back to the empty
    // block, or both destructors would release the same reference.
    m_pData = other.m_pData;
    other.init();
  }
  else if (other.m_pData != &s_emptyBlock)
  {
    // Locked and static blocks stay with their owner; copy the text.
    int n = other.length();
    if (n)
      m_pData = newBlockWith(other.c_str(), n, n);
  }
}

namespace
{
// Takes ownership of the twin, even when the allocation fails. The wide length stays 0 until
// rebuildWide runs, so a zero there does not mean that the string is empty.
QeStringData* newTwinOnlyBlock(QeAnsiString* twin)
{
  // The unit after the header is its own, so a buffer made later can never
  // sit where an inline one would.
  void* memory = EngineAlloc(sizeof(QeStringData) + 2);
  if (!memory)
  {
    delete twin;
    throw QeError(eQeOutOfMemory);
  }
  QeStringData* block = new (memory) QeStringData;
  block->nDataLength = 0;
  block->nAllocLength = 0;
  block->unicodeBuffer = nullptr;
  block->ansiString = twin;
  AtomicExchange(block->nRefs, 1);
  return block;
}
} // namespace

QeString::QeString(const char* text, int codePage)
{
  init();
  if (text && *text)
    m_pData = newTwinOnlyBlock(new QeAnsiString(text, checkedLength(static_cast<int64_t>(std::strlen(text))), codePage));
}

QeString::QeString(const char* text, int byteCount, int codePage)
{
  init();
  if (text && byteCount > 0)
    m_pData = newTwinOnlyBlock(new QeAnsiString(text, byteCount, codePage));
}

QeString::QeString(const QeAnsiString& text)
{
  init();
  if (text.length() > 0)
    m_pData = newTwinOnlyBlock(new QeAnsiString(text));
}

QeString QeString::fromUtf8(std::string_view utf8)
{
  if (utf8.empty())
    return QeString();
  return QeString(utf8.data(), checkedLength(static_cast<int64_t>(utf8.size())), kQeThreadAnsiCodePage);
}

std::string QeString::toUtf8() const
{
  std::string out;
  UnicodeToCodePageText(kQeThreadAnsiCodePage, c_str(), length(), out);
  return out;
}

QeString::~QeString() { release(); }

void QeString::releaseBlock(QeStringData* block)
{
  if (!block || block == &s_emptyBlock || AtomicRead(block->nRefs) == -2)
    return;
  // A sole owner's count falls to 0. A locked block goes from -1 to -2, which also passes the
  // test, so it is freed with its one owner.
  if (AtomicDecrement(block->nRefs) <= 0)
    freeBlock(block);
}

void QeString::release()
{
  releaseBlock(m_pData);
  init();
}

bool QeString::isStatic() const { return AtomicRead(m_pData->nRefs) == -2; }

// ---------------------------------------------------------------------------
// Reading

void QeString::rebuildWide() const
{
  // The conversion is stored in the block, so other strings sharing it find the wide text ready.
  // Although const, this must run before code reads nDataLength or unicodeBuffer directly.
  QeStringData* block = m_pData;
  if (block->unicodeBuffer || !block->ansiString)
    return;
  std::u16string wide;
  wide.reserve(2 * static_cast<size_t>(block->ansiString->length()));
  CodePageTextToUnicode(block->ansiString->codePageId(), block->ansiString->c_str(), block->ansiString->length(), wide);
  // The converter stops at a NUL; so does the string.
  size_t n = QeStrLen(wide.c_str());
  int len = checkedLength(static_cast<int64_t>(n));
  auto* buffer = static_cast<char16_t*>(EngineAlloc(2 * static_cast<size_t>(len) + 2));
  if (!buffer)
    throw QeError(eQeOutOfMemory);
  std::memcpy(buffer, wide.data(), 2 * static_cast<size_t>(len));
  buffer[len] = 0;
  block->nDataLength = len;
  block->nAllocLength = len;
  block->unicodeBuffer = buffer;
}

bool QeString::isEmpty() const
{
  // The twin is asked first because a block made from 8-bit text may have no wide length yet; the
  // answer needs no conversion.
  if (m_pData->ansiString)
    return m_pData->ansiString->length() == 0;
  return m_pData->nDataLength == 0;
}

// Creates the twin on first use and keeps it in the block. The returned pointer belongs to the
// twin, so it lasts only until the text is changed or the block is freed.
QeString::operator const char*() const
{
  static const char kEmpty[1] = {0};
  QeStringData* block = m_pData;
  if (block == &s_emptyBlock || (!block->ansiString && block->nDataLength == 0))
    return kEmpty;
  if (!block->ansiString)
    block->ansiString = new QeAnsiString(*this, kQeThreadAnsiCodePage);
  return block->ansiString->c_str();
}

int QeString::ansiLength() const
{
  // The conversion operator is called for its effect of creating the twin; the result is a length
  // in bytes, not in UTF-16 units.
  const char* text = *this;
  (void)text;
  return m_pData->ansiString ? m_pData->ansiString->length() : 0;
}

int QeString::compare(const char16_t* text) const { return QeStrCmp(c_str(), text); }

int QeString::compare(const QeString& other) const
{
  if (m_pData == other.m_pData)
    return 0;
  return QeStrCmp(c_str(), other.c_str());
}

int QeString::compareIgnoringCase(const char16_t* text) const
{
  UErrorCode err = U_ZERO_ERROR;
  int r = u_strCaseCompare(c_str(), -1, nz(text), -1, U_FOLD_CASE_DEFAULT, &err);
  // The value -2 tells a failed ICU call apart from an ordinary "less", whereas QeCompareNoCase
  // falls back to comparing units.
  if (U_FAILURE(err))
    return -2;
  return sign(r);
}

int QeString::find(char16_t ch) const
{
  if (isEmpty())
    return -1;
  const char16_t* buf = c_str();
  const char16_t* p = strChr(buf, ch);
  return p ? static_cast<int>(p - buf) : -1;
}

int QeString::find(char16_t ch, int start) const
{
  if (start < 0)
    start = 0;
  if (start >= length())
    return -1;
  const char16_t* buf = c_str();
  const char16_t* p = strChr(buf + start, ch);
  return p ? static_cast<int>(p - buf) : -1;
}

// Remembers the latest match while walking to the terminator. Since the test comes before the
// stop, searching for 0 returns the position of the terminator.
int QeString::findLast(char16_t ch) const
{
  const char16_t* buf = c_str();
  const char16_t* found = nullptr;
  for (const char16_t* p = buf;; ++p)
  {
    if (*p == ch)
      found = p;
    if (!*p)
      break;
  }
  return found ? static_cast<int>(found - buf) : -1;
}

int QeString::find(const char16_t* text) const
{
  if (!text)
    return -1;
  const char16_t* buf = c_str();
  const char16_t* p = strStr(buf, text);
  return p ? static_cast<int>(p - buf) : -1;
}

int QeString::find(const char16_t* text, int start) const
{
  if (!text)
    return -1;
  if (start < 0)
    start = 0;
  // A start equal to the length is allowed, so an empty pattern is found at the end of the text;
  // the single-character search rejects that start.
  if (start > length())
    return -1;
  const char16_t* buf = c_str();
  const char16_t* p = strStr(buf + start, text);
  return p ? static_cast<int>(p - buf) : -1;
}

int QeString::findAnyOf(const char16_t* set) const
{
  if (!set)
    return -1;
  const char16_t* buf = c_str();
  for (const char16_t* p = buf; *p; ++p)
    if (inSet(*p, set))
      return static_cast<int>(p - buf);
  return -1;
}

QeString QeString::left(int count) const
{
  if (count < 0)
    count = 0;
  // Asking for the whole text returns a copy of this string, which can share its block instead of
  // allocating.
  if (count >= length())
    return *this;
  return QeString(c_str(), count);
}

QeString QeString::right(int count) const
{
  if (count < 0)
    count = 0;
  int len = length();
  if (count >= len)
    return *this;
  return QeString(c_str() + (len - count), count);
}

QeString QeString::mid(int start, int count) const
{
  int len = length();
  if (start < 0)
    start = 0;
  if (count < 0)
    count = 0;
  if (start > len)
    return QeString();
  // The sum is formed in 64 bits so that a huge count cannot overflow. On "abcdef", start 4 with
  // count INT_MAX is cut down to 2 and yields "ef".
  if (static_cast<int64_t>(start) + count > len)
    count = len - start;
  if (start == 0 && count == len)
    return *this;
  return QeString(c_str() + start, count);
}

QeString QeString::mid(int start) const
{
  if (start < 0)
    start = 0;
  // A start beyond the end makes the count negative; the called form clamps it to 0 and returns an
  // empty string.
  return mid(start, length() - start);
}

// Returns the text before the first unit found in the set: "key=value" with the set "=" gives n =
// 3 and "key". A null set excludes nothing, so the whole string comes back.
QeString QeString::leadingExcluding(const char16_t* set) const
{
  const char16_t* buf = c_str();
  int n = 0;
  if (set)
    while (buf[n] && !inSet(buf[n], set))
      ++n;
  else
    n = length();
  return left(n);
}

double QeString::toDouble() const { return StringToDouble(c_str()); }

// ---------------------------------------------------------------------------
// Changing

void QeString::dropTwin()
{
  // Wide text must already exist when this is called, since the twin may otherwise be the only
  // copy of the text.
  if (m_pData != &s_emptyBlock && m_pData->ansiString)
  {
    delete m_pData->ansiString;
    m_pData->ansiString = nullptr;
  }
}

// Afterwards the string holds either the common empty block or a block of its own with wide text
// and no twin. Callers must still deal with the empty block before they write.
void QeString::unshare()
{
  rebuildWide();
  QeStringData* block = m_pData;
  if (block == &s_emptyBlock)
    return;
  int refs = AtomicRead(block->nRefs);
  if (refs == -2 || refs >= 2)
  {
    // Static or shared: this string takes a private copy; the old block,
    // still read by others, keeps its twin.
    int len = block->nDataLength;
    m_pData = len ? newBlockWith(block->unicodeBuffer, len, len) : &s_emptyBlock;
    releaseBlock(block);
    return;
  }
  dropTwin();
}

// After unshare: makes the block writable with room for newAlloc units,
// taking a new block of exactly that size when it is the empty block or short.
void QeString::growTo(int newAlloc, bool keepText)
{
  // The block is kept only if it is writable and large enough. A replacement can drop the old text
  // when the caller is going to overwrite all of it.
  QeStringData* block = m_pData;
  if (block != &s_emptyBlock && block->nAllocLength >= newAlloc && AtomicRead(block->nRefs) != -2)
    return;
  int len = keepText ? block->nDataLength : 0;
  QeStringData* fresh = newBlockWith(block->unicodeBuffer, len, newAlloc);
  if (block != &s_emptyBlock && AtomicRead(block->nRefs) == -1)
    AtomicExchange(fresh->nRefs, -1); // keeps a lock
  m_pData = fresh;
  releaseBlock(block);
}

// Keeps the pointer instead of copying, so the text must live as long as the block points to it.
// The cast does not open it to writing: the changing methods move off a static block first.
void QeString::repointStatic(const char16_t* text)
{
  text = nz(text);
  int n = checkedLength(static_cast<int64_t>(QeStrLen(text)));
  delete m_pData->ansiString;
  m_pData->ansiString = nullptr;
  m_pData->unicodeBuffer = const_cast<char16_t*>(text);
  m_pData->nDataLength = n;
  m_pData->nAllocLength = n;
}

void QeString::detachStatic()
{
  // Static blocks are not released, so simply pointing at the empty block is enough to leave one.
  if (isStatic())
    init();
}

void QeString::copyFrom(const QeString& source) { assignChars(source.c_str(), source.length()); }

QeString& QeString::operator=(const QeString& other)
{
  if (m_pData == other.m_pData)
    return *this;
  if (other.isStatic())
  {
    // Assigning the literal keeps a static target static.
    if (isStatic())
    {
      repointStatic(other.c_str());
      return *this;
    }
    copyFrom(other);
    return *this;
  }
  detachStatic();
  int targetRefs = AtomicRead(m_pData->nRefs);
  int sourceRefs = AtomicRead(other.m_pData->nRefs);
  // A locked target has to receive the text in its own buffer, and a source with a negative count
  // cannot be shared. Both cases copy; the rest share the block.
  if ((targetRefs == -1 && m_pData != &s_emptyBlock) || sourceRefs < 0)
  {
    copyFrom(other);
    return *this;
  }
  AtomicIncrement(other.m_pData->nRefs);
  releaseBlock(m_pData);
  m_pData = other.m_pData;
  return *this;
}

QeString& QeString::operator=(QeString&& other)
{
  if (this == &other || m_pData == other.m_pData)
    return *this;
  QeStringData* target = m_pData;
  int targetRefs = AtomicRead(target->nRefs);
  // Only a target that is neither locked nor static may have its block swapped out.
  bool targetPlain = target == &s_emptyBlock || targetRefs >= 0;
  if (targetPlain && AtomicRead(other.m_pData->nRefs) >= 0)
  {
    m_pData = other.m_pData;
    other.init();
    releaseBlock(target);
    return *this;
  }
  // The fallback applies the copying rules for locked and static strings and leaves the source
  // with its text.
  return *this = static_cast<const QeString&>(other);
}

QeString& QeString::operator=(const char16_t* text)
{
  if (isStatic())
  {
    repointStatic(text);
    return *this;
  }
  return assignChars(text, checkedLength(static_cast<int64_t>(QeStrLen(text))));
}

QeString& QeString::assignChars(const char16_t* text, int count)
{
  if (!text || count < 0)
    count = 0;
  if (isStatic())
  {
    if (QeStrLen(nz(text)) == static_cast<size_t>(count))
    {
      repointStatic(text);
      return *this;
    }
    detachStatic();
  }
  if (count == 0)
  {
    if (m_pData != &s_emptyBlock && AtomicRead(m_pData->nRefs) == -1)
    {
      // A locked buffer stays with its holder.
      dropTwin();
      m_pData->nDataLength = 0;
      m_pData->unicodeBuffer[0] = 0;
      return *this;
    }
    release();
    return *this;
  }
  QeStringData* block = m_pData;
  int refs = AtomicRead(block->nRefs);
  // A block holding only 8-bit text has no wide buffer to write into, so it does not qualify even
  // with a single owner.
  bool privateBlock = block != &s_emptyBlock && (refs == 1 || refs == -1) && block->unicodeBuffer;
  if (privateBlock && block->nAllocLength >= count)
  {
    dropTwin();
    // The source may lie inside this same buffer, as when a string is assigned its own tail, so
    // the move must tolerate overlap.
    std::memmove(block->unicodeBuffer, text, 2 * static_cast<size_t>(count));
    block->nDataLength = count;
    block->unicodeBuffer[count] = 0;
    return *this;
  }
  QeStringData* fresh = newBlockWith(text, count, count);
  // The lock carries over to the larger block, but a pointer obtained earlier from lockedBuffer
  // refers to the old block, which is released below.
  if (privateBlock && refs == -1)
    AtomicExchange(fresh->nRefs, -1);
  m_pData = fresh;
  releaseBlock(block);
  return *this;
}

QeString& QeString::operator=(char16_t ch) { return assignChars(&ch, 1); }

QeString& QeString::operator=(const char* text)
{
  // The temporary copies the bytes first, so they may come from this string's own twin, which the
  // assignment can discard.
  QeString tmp(text, kQeThreadAnsiCodePage);
  return *this = tmp;
}

QeString& QeString::operator=(const QeAnsiString& text)
{
  QeString tmp(text);
  return *this = tmp;
}

QeString& QeString::makeEmpty()
{
  if (m_pData == &s_emptyBlock)
    return *this;
  // Each state empties in its own way: a static string stays static and points at empty text, a
  // locked one keeps its buffer with length 0, and a counted one gives up its reference.
  int refs = AtomicRead(m_pData->nRefs);
  if (refs == -2)
    repointStatic(s_emptyText);
  else if (refs == -1)
    assignChars(s_emptyText, 0);
  else
    release();
  return *this;
}

// A null text or a count of zero or less changes nothing. The twin is converted first, because the
// code below reads the wide length and buffer directly.
QeString& QeString::appendChars(const char16_t* text, int count)
{
  if (!text || count <= 0)
    return *this;
  rebuildWide();
  QeStringData* block = m_pData;
  int len = block->nDataLength;
  int newLen = checkedLength(static_cast<int64_t>(len) + count);
  int refs = AtomicRead(block->nRefs);
  // New blocks are sized exactly, so a series of appends reallocates and copies each time unless
  // room was made beforehand, for instance through writableBuffer.
  if (block != &s_emptyBlock && refs != -2 && refs <= 1 && block->nAllocLength >= newLen)
  {
    dropTwin();
    std::memmove(block->unicodeBuffer + len, text, 2 * static_cast<size_t>(count));
    block->nDataLength = newLen;
    block->unicodeBuffer[newLen] = 0;
    return *this;
  }
  QeStringData* fresh = newBlock(newLen, newLen);
  // Both parts are copied before the old block is released, as the appended text may point into
  // it.
  std::memcpy(fresh->unicodeBuffer, block->unicodeBuffer, 2 * static_cast<size_t>(len));
  std::memcpy(fresh->unicodeBuffer + len, text, 2 * static_cast<size_t>(count));
  if (block != &s_emptyBlock && refs == -1)
    AtomicExchange(fresh->nRefs, -1); // keeps a lock
  m_pData = fresh;
  releaseBlock(block);
  return *this;
}

QeString& QeString::operator+=(const char16_t* text)
{
  return appendChars(text, checkedLength(static_cast<int64_t>(QeStrLen(text))));
}

QeString& QeString::operator+=(const QeString& other)
{
  // Text from the same block is copied aside, so the append does not read from the block that it
  // is changing.
  if (&other == this || other.m_pData == m_pData)
  {
    QeString copy(other.c_str(), other.length());
    return appendChars(copy.c_str(), copy.length());
  }
  return appendChars(other.c_str(), other.length());
}

QeString& QeString::operator+=(char16_t ch)
{
  // A NUL is ignored; appended, it would count towards the length while ending the text for
  // searches.
  if (ch)
    appendChars(&ch, 1);
  return *this;
}

QeString& QeString::operator+=(const char* text)
{
  QeString tmp(text, kQeThreadAnsiCodePage);
  return appendChars(tmp.c_str(), tmp.length());
}

// Allocates once for both parts instead of copying and then appending. Null or negative input
// counts as empty, and two empty parts leave the result on the common empty block.
QeString QeString::joinToNew(const char16_t* a, int lenA, const char16_t* b, int lenB)
{
  if (!a || lenA < 0)
    lenA = 0;
  if (!b || lenB < 0)
    lenB = 0;
  int total = checkedLength(static_cast<int64_t>(lenA) + lenB);
  QeString result;
  if (total == 0)
    return result;
  result.m_pData = newBlock(total, total);
  if (lenA)
    std::memcpy(result.m_pData->unicodeBuffer, a, 2 * static_cast<size_t>(lenA));
  if (lenB)
    std::memcpy(result.m_pData->unicodeBuffer + lenA, b, 2 * static_cast<size_t>(lenB));
  return result;
}

QeString operator+(const QeString& a, const QeString& b)
{
  return QeString::joinToNew(a.c_str(), a.length(), b.c_str(), b.length());
}

QeString operator+(const QeString& a, const char16_t* b)
{
  return QeString::joinToNew(a.c_str(), a.length(), b, static_cast<int>(QeStrLen(b)));
}

QeString operator+(const char16_t* a, const QeString& b)
{
  return QeString::joinToNew(a, static_cast<int>(QeStrLen(a)), b.c_str(), b.length());
}

QeString operator+(const QeString& a, char16_t b) { return QeString::joinToNew(a.c_str(), a.length(), &b, b ? 1 : 0); }

QeString operator+(char16_t a, const QeString& b) { return QeString::joinToNew(&a, a ? 1 : 0, b.c_str(), b.length()); }

int QeString::insert(int index, const char16_t* text)
{
  int len = length();
  if (!text || !*text)
    return len;
  // The text may live in this string's own buffer.
  std::u16string copy(text);
  int n = checkedLength(static_cast<int64_t>(copy.size()));
  if (index < 0)
    index = 0;
  if (index > len)
    index = len;
  int newLen = checkedLength(static_cast<int64_t>(len) + n);
  // unshare must come before growTo, which reuses a block that is big enough without checking
  // whether others share it.
  unshare();
  growTo(newLen, true);
  char16_t* buf = m_pData->unicodeBuffer;
  // Opens the gap from the right. Inserting "XY" at 1 in "abc" moves the two units "bc" to index 3
  // and then fills index 1, giving "aXYbc" with length 5.
  std::memmove(buf + index + n, buf + index, 2 * static_cast<size_t>(len - index));
  std::memcpy(buf + index, copy.data(), 2 * static_cast<size_t>(n));
  m_pData->nDataLength = newLen;
  buf[newLen] = 0;
  return newLen;
}

int QeString::insert(int index, char16_t ch)
{
  char16_t text[2] = {ch, 0};
  if (!ch)
    return length();
  return insert(index, text);
}

// Returns the resulting length. The index and count are clamped, and a request that removes
// nothing leaves a shared block shared.
int QeString::deleteChars(int index, int count)
{
  int len = length();
  if (index < 0)
    index = 0;
  if (count <= 0 || index >= len)
    return len;
  if (count > len - index)
    count = len - index;
  unshare();
  char16_t* buf = m_pData->unicodeBuffer;
  // Deleting 2 units at index 1 of "abcde" moves the 5 - 1 - 2 = 2 units "de" to index 1, leaving
  // "ade".
  std::memmove(buf + index, buf + index + count, 2 * static_cast<size_t>(len - index - count));
  len -= count;
  m_pData->nDataLength = len;
  buf[len] = 0;
  return len;
}

int QeString::replace(char16_t oldCh, char16_t newCh)
{
  if (oldCh == newCh || isEmpty())
    return 0;
  int len = length();
  int count = 0;
  for (int i = 0; i < len; ++i)
    count += c_str()[i] == oldCh;
  if (!count)
    return 0;
  unshare();
  char16_t* buf = m_pData->unicodeBuffer;
  for (int i = 0; i < len; ++i)
    if (buf[i] == oldCh)
      buf[i] = newCh;
  return count;
}

int QeString::replace(const char16_t* pattern, const char16_t* replacement)
{
  if (!pattern || !*pattern)
    return 0;
  // Both texts may point into this string's own buffer.
  std::u16string pat(pattern);
  std::u16string rep(nz(replacement));
  std::u16string_view text = view();
  int count = 0;
  // Matches do not overlap, since the search resumes after the whole pattern. In "aaa" the pattern
  // "aa" counts once; replaced by "b" it gives length 3 + 1 * (1 - 2) = 2 and the text "ba".
  for (size_t pos = text.find(pat); pos != std::u16string_view::npos; pos = text.find(pat, pos + pat.size()))
    ++count;
  if (!count)
    return 0;
  int len = length();
  int64_t newLen64 = static_cast<int64_t>(len) + static_cast<int64_t>(count) * (static_cast<int64_t>(rep.size()) -
                                                                                static_cast<int64_t>(pat.size()));
  int newLen = checkedLength(newLen64);
  // Build the result apart, then copy it in: simpler than shifting tails and
  // the same block rules apply.
  std::u16string result;
  result.reserve(static_cast<size_t>(newLen));
  size_t from = 0;
  // Inserted text is never searched again, so a replacement that contains the pattern does not
  // loop.
  for (size_t pos = text.find(pat); pos != std::u16string_view::npos; pos = text.find(pat, from))
  {
    result.append(text.substr(from, pos - from));
    result.append(rep);
    from = pos + pat.size();
  }
  result.append(text.substr(from));
  // The view still refers to the old buffer, so the block may change only now that the result is
  // complete.
  unshare();
  growTo(newLen, false);
  std::memcpy(m_pData->unicodeBuffer, result.data(), 2 * static_cast<size_t>(newLen));
  m_pData->nDataLength = newLen;
  m_pData->unicodeBuffer[newLen] = 0;
  return count;
}

int QeString::remove(char16_t ch)
{
  int len = length();
  int count = 0;
  for (int i = 0; i < len; ++i)
    count += c_str()[i] == ch;
  if (!count)
    return 0;
  unshare();
  char16_t* buf = m_pData->unicodeBuffer;
  // Compacts in place: out never runs ahead of i, so no unit is overwritten before it is read.
  // Removing '-' from "a-b-c" leaves out at 3 and returns 2.
  int out = 0;
  for (int i = 0; i < len; ++i)
    if (buf[i] != ch)
      buf[out++] = buf[i];
  m_pData->nDataLength = out;
  buf[out] = 0;
  return count;
}

// The index is not checked and must lie below the length. An empty string has no buffer of its
// own, so the call then does nothing.
void QeString::setCharAt(int index, char16_t ch)
{
  unshare();
  if (m_pData == &s_emptyBlock)
    return;
  m_pData->unicodeBuffer[index] = ch;
}

namespace
{
// Simple (length-keeping) case mapping of every code point through ICU.
void mapCase(char16_t* buf, int len, bool upper)
{
  int i = 0;
  while (i < len)
  {
    int start = i;
    UChar32 c;
    U16_NEXT(buf, i, len, c);
    UChar32 m = upper ? u_toupper(c) : u_tolower(c);
    // A mapping is applied only if it takes as many units as the original, so the text keeps its
    // length and no following unit has to move.
    if (m != c && U16_LENGTH(m) == i - start)
    {
      int j = start;
      UBool err = false;
      U16_APPEND(buf, j, len, m, err);
      (void)err;
    }
  }
}

// Names are mostly ASCII, and mostly in the case asked for already: a
// shared block is then left shared. Of a block whose units are all ASCII
// (and no 8-bit twin), whether the mapping changes any; -1 otherwise.
int asciiCaseChanges(const QeStringData* block, bool upper)
{
  if (!block->unicodeBuffer || block->ansiString)
    return -1;
  const char16_t first = upper ? u'a' : u'A';
  bool changes = false;
  for (int i = 0; i < block->nDataLength; ++i)
  {
    const char16_t c = block->unicodeBuffer[i];
    if (c >= 0x80)
      return -1;
    // One unsigned comparison tests the whole letter range. For upper-casing, 'c' gives 2 and
    // counts; 'A' minus 'a' wraps to 0xFFE0 and does not.
    changes |= static_cast<char16_t>(c - first) < 26;
  }
  return changes ? 1 : 0;
}

// The unshared block mapped: ASCII (ascii 1) by its letters, else through ICU.
void mapCaseOf(QeStringData* block, int ascii, bool upper)
{
  char16_t* buf = block->unicodeBuffer;
  const int len = block->nDataLength;
  if (ascii != 1)
  {
    mapCase(buf, len, upper);
    return;
  }
  const char16_t first = upper ? u'a' : u'A';
  for (int i = 0; i < len; ++i)
    if (static_cast<char16_t>(buf[i] - first) < 26)
      buf[i] = static_cast<char16_t>(buf[i] ^ 0x20);
}
} // namespace

QeString& QeString::toUpperInPlace()
{
  if (length() == 0)
    return *this;
  // This must be asked before unshare, since a result of 0 avoids making a private copy at all. A
  // result of -1 means undecided and sends the text through ICU.
  const int ascii = asciiCaseChanges(m_pData, true);
  if (ascii == 0)
    return *this;
  unshare();
  mapCaseOf(m_pData, ascii, true);
  return *this;
}

QeString& QeString::toLowerInPlace()
{
  if (length() == 0)
    return *this;
  const int ascii = asciiCaseChanges(m_pData, false);
  if (ascii == 0)
    return *this;
  unshare();
  mapCaseOf(m_pData, ascii, false);
  return *this;
}

QeString& QeString::trimLeft() { return trimLeft(u' '); }
QeString& QeString::trimRight() { return trimRight(u' '); }

QeString& QeString::trimLeft(char16_t ch)
{
  char16_t set[2] = {ch, 0};
  // A set holding only 0 would be empty text, so there is nothing to trim.
  if (!ch)
    return *this;
  return trimLeft(set);
}

QeString& QeString::trimRight(char16_t ch)
{
  char16_t set[2] = {ch, 0};
  if (!ch)
    return *this;
  return trimRight(set);
}

QeString& QeString::trimLeft(const char16_t* set)
{
  if (!set || !*set)
    return *this;
  int len = length();
  const char16_t* buf = c_str();
  int n = 0;
  while (n < len && inSet(buf[n], set))
    ++n;
  if (n)
    deleteChars(0, n);
  return *this;
}

QeString& QeString::trimRight(const char16_t* set)
{
  if (!set || !*set)
    return *this;
  int len = length();
  const char16_t* buf = c_str();
  int n = len;
  // Counts back from the end and deletes once: "ab" followed by two spaces goes from n = 4 to n =
  // 2, and then two units are removed at index 2.
  while (n > 0 && inSet(buf[n - 1], set))
    --n;
  if (n < len)
    deleteChars(n, len - n);
  return *this;
}

QeString& QeString::format(const char16_t* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  try
  {
    formatV(fmt, args);
  }
  catch (...)
  {
    // Every va_start needs its va_end, including when formatting throws.
    va_end(args);
    throw;
  }
  va_end(args);
  return *this;
}

QeString& QeString::formatV(const char16_t* fmt, va_list args)
{
  std::u16string out;
  va_list copy;
  // Formatting consumes the copy, so the caller's own argument list is not advanced.
  va_copy(copy, args);
  try
  {
    // The result is built apart from this string, so the format text and the arguments may refer
    // to its current contents.
    QeFormatWideV(out, nz(fmt), copy);
  }
  catch (...)
  {
    va_end(copy);
    throw;
  }
  va_end(copy);
  // The length is that of the NUL-terminated result.
  int n = checkedLength(static_cast<int64_t>(QeStrLen(out.c_str())));
  assignChars(out.data(), n);
  return *this;
}

// ---------------------------------------------------------------------------
// Buffer access

char16_t* QeString::writableBuffer(int minLength)
{
  rebuildWide();
  if (minLength < 0)
    minLength = 0;
  QeStringData* block = m_pData;
  int refs = AtomicRead(block->nRefs);
  bool privateBlock = block != &s_emptyBlock && (refs == 1 || refs == -1);
  // The empty block does not count as private, so even a minimum of 0 yields a real buffer that
  // may be written. The existing text is kept, and the new block is never smaller than it.
  if (!privateBlock || block->nAllocLength < minLength)
  {
    int len = block->nDataLength;
    QeStringData* fresh = newBlockWith(block->unicodeBuffer, len, std::max(minLength, len));
    if (privateBlock && refs == -1)
      AtomicExchange(fresh->nRefs, -1);
    m_pData = fresh;
    releaseBlock(block);
  }
  // The caller may write through the returned pointer at any time, so an 8-bit copy cannot be
  // kept. The recorded length is unchanged until commitBuffer sets it.
  dropTwin();
  return m_pData->unicodeBuffer;
}

// Sets the length before the text is written. Units between the old text and the new end are not
// filled, so the caller must write them.
char16_t* QeString::writableBufferOfLength(int length)
{
  if (length < 0)
    length = 0;
  char16_t* buf = writableBuffer(length);
  m_pData->nDataLength = length;
  buf[length] = 0;
  return buf;
}

void QeString::commitBuffer(int length)
{
  if (m_pData == &s_emptyBlock || isStatic() || !m_pData->unicodeBuffer)
    return;
  char16_t* buf = m_pData->unicodeBuffer;
  int alloc = m_pData->nAllocLength;
  if (length < 0)
  {
    // The text may have been written without a NUL: never read past the buffer.
    length = 0;
    while (length < alloc && buf[length])
      ++length;
  }
  // A length larger than the allocation is cut to it, which keeps the terminator within the
  // reserved extra unit.
  if (length > alloc)
    length = alloc;
  dropTwin();
  m_pData->nDataLength = length;
  buf[length] = 0;
}

char16_t* QeString::lockedBuffer()
{
  char16_t* buf = writableBuffer(0);
  // The -1 makes later copies take their own text instead of sharing the block, so writing through
  // the returned pointer does not alter them.
  AtomicExchange(m_pData->nRefs, -1);
  return buf;
}

void QeString::unlockBuffer()
{
  // The count returns to 1 because a locked block has a single owner. The empty block also shows
  // -1 but must keep it.
  if (m_pData != &s_emptyBlock && AtomicRead(m_pData->nRefs) == -1)
    AtomicExchange(m_pData->nRefs, 1);
}

// ---------------------------------------------------------------------------

QeStaticString::~QeStaticString()
{
  // releaseBlock leaves a block with count -2 alone, twin included, so the twin of this embedded
  // block is freed here. Addressing the block directly also works after the string has moved on to
  // another one.
  delete m_block.ansiString;
  m_block.ansiString = nullptr;
}
