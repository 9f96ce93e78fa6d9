/*
 * Converts single characters and whole texts between UTF-16 and code pages named by small ids. An
 * id is folded by CodePageAlias and turned into a Windows page number by its record; the Platform
 * functions then convert through ICU, computed Johab codes or UTF-8, with the record's own tables
 * as fallback. Characters a page cannot hold travel in the text as \U+XXXX or \M+nXXXX escapes.
 * Platform pages are cached under s_platformLock and records under s_tableLock, both built on
 * first use. Neither lock is recursive, so a helper that runs under one must not call a function
 * that takes it.
 */
#include "kernel/QeCodePage.h"

#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePageTables.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Platform conversions by code page number, over ICU.

const char* icuNameOf(int cp)
{
  // Null means no converter is known, and platformPage then stores an invalid page. Johab and
  // UTF-8 are not listed because platformPage and the Platform functions handle them before a name
  // is needed.
  switch (cp)
  {
  case 437: return "ibm-437";
  case 850: return "ibm-850";
  case 852: return "ibm-852";
  case 855: return "ibm-855";
  case 857: return "ibm-857";
  case 860: return "ibm-860";
  case 861: return "ibm-861";
  case 863: return "ibm-863";
  case 864: return "ibm-864";
  case 865: return "ibm-865";
  case 866: return "ibm-866";
  case 869: return "ibm-869";
  case 874: return "windows-874";
  case 932: return "windows-932";
  case 936: return "windows-936";
  case 949: return "windows-949";
  case 950: return "windows-950";
  case 1250: return "windows-1250";
  case 1251: return "windows-1251";
  case 1252: return "windows-1252";
  case 1253: return "windows-1253";
  case 1254: return "windows-1254";
  case 1255: return "windows-1255";
  case 1256: return "windows-1256";
  case 1257: return "windows-1257";
  case 1258: return "windows-1258";
  case 10000: return "macintosh";
  case 20127: return "US-ASCII";
  case 20936: return "gb2312";
  case 28591: return "ISO-8859-1";
  case 28592: return "ISO-8859-2";
  case 28593: return "ISO-8859-3";
  case 28594: return "ISO-8859-4";
  case 28595: return "ISO-8859-5";
  case 28596: return "ISO-8859-6";
  case 28597: return "ISO-8859-7";
  case 28598: return "ISO-8859-8";
  case 28599: return "ISO-8859-9";
  default: return nullptr;
  }
}

// The system ANSI and OEM pages are fixed so results do not depend on the
// machine; the thread ANSI page is UTF-8.
int resolvePlatformPage(int cp)
{
  // Replaced before the cache is asked, so kQeCpSystemAnsi and 1252 share one cached page. Other
  // numbers pass through, known or not.
  if (cp == kQeCpSystemAnsi)
    return 1252;
  if (cp == kQeCpOem)
    return 437;
  if (cp == kQeCpThreadAnsi)
    return kQeCpUtf8;
  return cp;
}

// What is known of one Windows page. The tables stay fixed once platformPage has stored it, but
// the converter carries state from call to call. The page owns that converter, hence no copying: a
// copy would close it a second time.
struct PlatformPage
{
  // False when no converter could be opened; the tables are then empty, so callers test this
  // first.
  bool valid = false;
  bool multiByte = false;
  std::array<char16_t, 256> single{}; // unit of a single byte, 0 = none
  std::array<bool, 256> lead{};
  // Single-byte pages: (unit, byte) by unit, then byte. At most 255 pairs:
  // a table by unit took 128 KB and more time to fill than a run spends
  // looking units up.
  std::vector<std::pair<char16_t, uint8_t>> reverse;
  UConverter* converter = nullptr;    // multibyte pages, used under the lock
  bool johab = false;                 // two-byte codes computed, not converted

  PlatformPage() = default;
  PlatformPage(const PlatformPage&) = delete;
  PlatformPage& operator=(const PlatformPage&) = delete;
  ~PlatformPage()
  {
    if (converter)
      ucnv_close(converter);
  }
};

// Guards the map and the converters in it. Entries are not erased and each page sits behind a
// unique_ptr, so a page pointer stays good when a later lookup adds another page, as a Johab
// conversion does with page 949.
std::mutex s_platformLock;
std::map<int, std::unique_ptr<PlatformPage>> s_platformPages;

// One two-byte code through a multibyte converter (under s_platformLock).
bool converterTwoBytesToUnit(UConverter* converter, const char* bytes, char16_t& unit)
{
  UChar out[4];
  UErrorCode err = U_ZERO_ERROR;
  // The converter is shared, so whatever an earlier failed or cut-off conversion left in it must
  // not be joined to these bytes.
  ucnv_resetToUnicode(converter);
  const int32_t n = ucnv_toUChars(converter, out, 4, bytes, 2, &err);
  // Two bytes that are really two one-byte characters give n = 2, and so does a character that
  // needs a surrogate pair; both are refused.
  if (U_FAILURE(err) || n != 1)
    return false;
  unit = out[0];
  return true;
}

// Bytes of one unit through a multibyte converter, 0 when it has none.
int converterUnitToBytes(UConverter* converter, char16_t unit, char out[8])
{
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  const UChar in = unit;
  const int32_t n = ucnv_fromUChars(converter, out, 8, &in, 1, &err);
  return U_FAILURE(err) ? 0 : n;
}

// Korean Johab. The converter libraries at hand have none, so its codes are
// computed: a Hangul code holds 5-bit indices of initial, medial and final
// jamo; the symbol and Hanja codes are KS X 1001 rows folded two to a lead
// byte, read through the unified Hangul page that holds those rows.
constexpr int kQeCpJohab = 1361;
constexpr int kQeCpUnifiedHangul = 949;

bool johabLeadByte(unsigned char b)
{
  // The first range is Hangul: the top bit plus an initial value of 1 to 20 in the next five bits
  // gives 0x84 to 0xD3. The other two are symbols and Hanja; 0xD8 counts as a lead byte although
  // johabToKsRowColumn maps nothing under it.
  return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
}

// The 5-bit value of each medial (index 0-20). Value 1 is an empty initial or
// final, 2 an empty medial; the index functions give -1 for empty, -2 for
// a value no jamo has (-1 for the final, whose index 0 is "none").
constexpr uint8_t kJohabMedialValue[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15,
                                            18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
// The 19 initials are values 2 to 20, so 2 gives index 0 and 20 gives 18.
int johabInitialIndex(int v) { return v >= 2 && v <= 20 ? v - 2 : (v == 1 ? -1 : -2); }
int johabMedialIndex(int v)
{
  if (v == 2)
    return -1;
  // The values have gaps, so the index is searched for, not computed: value 10 is at index 5,
  // while 8 and 9 give -2.
  for (int i = 0; i < 21; ++i)
    if (kJohabMedialValue[i] == v)
      return i;
  return -2;
}
int johabFinalIndex(int v)
{
  if (v == 1)
    return 0;
  // Value 18 is not used, which shifts the offset by one behind it: 17 gives index 16, 19 gives
  // index 17, and 18 itself gives -1.
  if (v >= 2 && v <= 17)
    return v - 1;
  if (v >= 19 && v <= 29)
    return v - 2;
  return -1;
}
// Inverse of johabFinalIndex for indices 0 to 27, stepping over value 18 in the same way: 16 gives
// 17, and 17 gives 19.
int johabFinalValue(int index) { return index == 0 ? 1 : (index <= 16 ? index + 1 : index + 2); }

// Compatibility jamo of the initials, and of the finals that no initial
// spells (clusters): a lone jamo has one code only.
constexpr char16_t kJohabInitialJamo[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                            0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                            0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr char16_t kJohabClusterJamo[28] = {0, 0, 0, 0x3133, 0, 0x3135, 0x3136, 0, 0, 0x313A,
                                            0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0, 0,
                                            0x3144, 0, 0, 0, 0, 0, 0, 0, 0, 0};

char16_t johabHangulUnit(uint16_t code)
{
  // Three 5-bit fields lie below the top bit. 0x8861 holds the values 2, 3 and 1, which are
  // indices 0, 0 and 0 and give U+AC00. Mixes that spell neither a syllable nor a lone jamo, such
  // as a medial and a final without an initial, give 0.
  const int initial = johabInitialIndex((code >> 10) & 0x1F);
  const int medial = johabMedialIndex((code >> 5) & 0x1F);
  const int finalIndex = johabFinalIndex(code & 0x1F);
  if (initial < -1 || medial < -1 || finalIndex < 0)
    return 0;
  // Unicode orders syllables by initial, medial and final, with 21 medials and 28 finals. 0xD065
  // has the indices 18, 0 and 4: (18 * 21 + 0) * 28 + 4 = 10588, which gives U+D55C.
  if (initial >= 0 && medial >= 0)
    return static_cast<char16_t>(0xAC00 + (initial * 21 + medial) * 28 + finalIndex);
  if (initial >= 0 && medial < 0 && finalIndex == 0)
    return kJohabInitialJamo[initial];
  if (initial < 0 && medial >= 0 && finalIndex == 0)
    return static_cast<char16_t>(0x314F + medial);
  if (initial < 0 && medial < 0)
    return kJohabClusterJamo[finalIndex];
  return 0;
}

// Inverse of johabHangulUnit. 0 can stand for "not Hangul" because each real code has the top bit
// set.
uint16_t johabHangulCode(char16_t unit)
{
  auto code = [](int initialValue, int medialValue, int finalValue) {
    return static_cast<uint16_t>(0x8000 | initialValue << 10 | medialValue << 5 | finalValue);
  };
  if (unit >= 0xAC00 && unit <= 0xD7A3)
  {
    // 588 is 21 medials times 28 finals. For U+D55C, s is 10588: the quotient 18 is the initial,
    // and the remainder 4 means medial 0 and final 4. The values 20, 3 and 5 make the code 0xD065.
    const int s = unit - 0xAC00;
    return code(s / 588 + 2, kJohabMedialValue[s % 588 / 28], johabFinalValue(s % 28));
  }
  if (unit >= 0x314F && unit <= 0x3163)
    return code(1, kJohabMedialValue[unit - 0x314F], 1);
  for (int i = 0; i < 19; ++i)
    if (kJohabInitialJamo[i] == unit)
      return code(i + 2, 2, 1);
  for (int f = 0; f < 28; ++f)
    if (kJohabClusterJamo[f] && kJohabClusterJamo[f] == unit)
      return code(1, 2, johabFinalValue(f));
  return 0;
}

// Symbol or Hanja code -> KS X 1001 row and column (0x21-0x7E); false when
// the code is outside those rows. Row 4's modern jamo (columns up to 0x53)
// are Hangul codes in Johab.
bool johabToKsRowColumn(unsigned char lead, unsigned char trail, int& row, int& column)
{
  int firstRow;
  if (lead >= 0xD9 && lead <= 0xDE)
    firstRow = 0x21 + (lead - 0xD9) * 2;
  else if (lead >= 0xE0 && lead <= 0xF9)
    firstRow = 0x4A + (lead - 0xE0) * 2;
  else
    return false;
  // A lead byte covers two rows of 94 columns, 188 cells in all: trails 0x31 to 0x7E hold cells 0
  // to 77 and trails 0x91 to 0xFE cells 78 to 187. Under lead 0xD9, trail 0xA1 is cell 94, so row
  // 0x22, column 0x21.
  int cell;
  if (trail >= 0x31 && trail <= 0x7E)
    cell = trail - 0x31;
  else if (trail >= 0x91 && trail <= 0xFE)
    cell = trail - 0x91 + 78;
  else
    return false;
  row = firstRow + cell / 94;
  column = 0x21 + cell % 94;
  return !(row == 0x24 && column <= 0x53);
}

bool ksRowColumnToJohab(int row, int column, uint16_t& code)
{
  int lead;
  if (row >= 0x21 && row <= 0x2C)
    lead = 0xD9 + (row - 0x21) / 2;
  else if (row >= 0x4A && row <= 0x7D)
    lead = 0xE0 + (row - 0x4A) / 2;
  else
    return false;
  if (column < 0x21 || column > 0x7E || (row == 0x24 && column <= 0x53))
    return false;
  // Odd and even are counted from the first row of the block, since 0x21 is odd and 0x4A even. Row
  // 0x22, column 0x21 is cell 94, beyond the 78 cells of the lower trail range, so the trail is
  // 0x91 + 16 = 0xA1.
  const int cell = ((row - (row <= 0x2C ? 0x21 : 0x4A)) % 2) * 94 + column - 0x21;
  const int trail = cell < 78 ? 0x31 + cell : 0x91 + cell - 78;
  code = static_cast<uint16_t>(lead << 8 | trail);
  return true;
}

// Declared early because the Johab helpers need page 949, while platformPage itself needs
// johabLeadByte.
PlatformPage* platformPage(int cp);

// Under s_platformLock.
bool johabTwoBytesToUnit(const unsigned char* b, char16_t& unit)
{
  if (b[0] >= 0x84 && b[0] <= 0xD3)
  {
    unit = johabHangulUnit(static_cast<uint16_t>(b[0] << 8 | b[1]));
    return unit != 0;
  }
  int row = 0, column = 0;
  if (!johabToKsRowColumn(b[0], b[1], row, column))
    return false;
  // The lock is already held, so the page is fetched here directly; a public Platform function
  // would lock again. The converter is null if ICU could not open page 949.
  PlatformPage* ks = platformPage(kQeCpUnifiedHangul);
  if (!ks->converter)
    return false;
  // Page 949 holds these rows with the top bit of both bytes set: row 0x22, column 0x21 is looked
  // up as 0xA2 0xA1.
  const char euc[2] = {static_cast<char>(row | 0x80), static_cast<char>(column | 0x80)};
  return converterTwoBytesToUnit(ks->converter, euc, unit);
}

// Under s_platformLock. Units below 0x80 are handled by the caller.
bool johabUnitToCode(char16_t unit, uint16_t& code)
{
  code = johabHangulCode(unit);
  if (code)
    return true;
  PlatformPage* ks = platformPage(kQeCpUnifiedHangul);
  if (!ks->converter)
    return false;
  char out[8];
  if (converterUnitToBytes(ks->converter, unit, out) != 2)
    return false;
  const auto high = static_cast<unsigned char>(out[0]), low = static_cast<unsigned char>(out[1]);
  // Only KS X 1001 proper: the unified page's own additions have no Johab code.
  if (high < 0xA1 || low < 0xA1)
    return false;
  return ksRowColumnToJohab(high - 0x80, low - 0x80, code);
}

// The units of bytes 1..255 of a single-byte converter (0 where a byte has
// none), as converting each byte alone would give them; false when the
// output does not pair one unit with each byte converted, single then
// undefined.
bool singleBytesInOnePass(UConverter* conv, std::array<char16_t, 256>& single)
{
  char all[255];
  for (int b = 1; b < 256; ++b)
    all[b - 1] = static_cast<char>(b);
  const char* source = all;
  const char* const end = all + sizeof all;
  single.fill(0);
  while (source < end)
  {
    UChar out[256];
    int32_t offsets[256];
    UChar* target = out;
    const char* const start = source;
    UErrorCode e = U_ZERO_ERROR;
    // Each turn is a conversion of its own, so that nothing carries over from the byte the last
    // turn stopped at.
    ucnv_resetToUnicode(conv);
    ucnv_toUnicode(conv, &target, out + 256, &source, end, offsets, true, &e);
    const int32_t produced = static_cast<int32_t>(target - out);
    // Each unit from its own byte, in order; a byte it stopped at has none.
    const int32_t converted = static_cast<int32_t>(source - start) - (U_FAILURE(e) ? 1 : 0);
    if (produced != converted || (U_FAILURE(e) && e != U_INVALID_CHAR_FOUND && e != U_ILLEGAL_CHAR_FOUND))
      return false;
    for (int32_t k = 0; k < produced; ++k)
    {
      // Equal totals are not enough: one byte could give two units and another none. The offsets
      // show that unit k came from byte k.
      if (offsets[k] != k)
        return false;
      single[static_cast<size_t>(static_cast<unsigned char>(start[k]))] = out[k];
    }
    if (source == start)
      return false;
  }
  return true;
}

// Under s_platformLock.
PlatformPage* platformPage(int cp)
{
  auto it = s_platformPages.find(cp);
  if (it != s_platformPages.end())
    return it->second.get();
  // Stored below even when it turns out invalid, so an unknown number costs one attempt and later
  // calls get the same invalid page.
  auto page = std::make_unique<PlatformPage>();
  if (cp == kQeCpJohab)
  {
    page->valid = true;
    page->multiByte = true;
    page->johab = true;
    for (int b = 1; b < 0x80; ++b)
      page->single[static_cast<size_t>(b)] = static_cast<char16_t>(b);
    for (int b = 0x80; b < 256; ++b)
      page->lead[static_cast<size_t>(b)] = johabLeadByte(static_cast<unsigned char>(b));
  }
  else if (const char* name = icuNameOf(cp))
  {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &err);
    if (conv && U_SUCCESS(err))
    {
      page->valid = true;
      page->multiByte = ucnv_getMaxCharSize(conv) > 1;
      // By default ICU puts a substitute in place of what it cannot convert. Stopping with an
      // error lets the code below and the converter helpers tell a missing character from a real
      // one.
      ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      // A single-byte page converts its bytes in one pass (a byte per call
      // cost most of a page's set-up); one that does not map byte to unit
      // goes byte by byte as a multibyte page does.
      const bool bulk = !page->multiByte && singleBytesInOnePass(conv, page->single);
      for (int b = 1; b < 256 && !bulk; ++b)
      {
        char byte = static_cast<char>(b);
        UChar out[4];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_resetToUnicode(conv);
        int32_t n = ucnv_toUChars(conv, out, 4, &byte, 1, &e);
        // A byte that converts alone is a character; one that ICU reports as truncated begins a
        // longer character. After another error the byte is neither.
        if (U_SUCCESS(e) && n == 1)
          page->single[static_cast<size_t>(b)] = out[0];
        else if (page->multiByte && e == U_TRUNCATED_CHAR_FOUND)
          page->lead[static_cast<size_t>(b)] = true;
      }
      // A multibyte page keeps its converter for later lookups. A single-byte page is now wholly
      // in its tables, so its converter is closed and the field stays null.
      if (page->multiByte)
        page->converter = conv;
      else
      {
        ucnv_close(conv);
        for (int b = 1; b < 256; ++b)
          if (char16_t u = page->single[static_cast<size_t>(b)])
            page->reverse.emplace_back(u, static_cast<uint8_t>(b));
        // A unit that several bytes give goes back to the lowest of them.
        std::sort(page->reverse.begin(), page->reverse.end());
      }
    }
    else if (conv)
      ucnv_close(conv);
  }
  PlatformPage* result = page.get();
  s_platformPages.emplace(cp, std::move(page));
  return result;
}

// UTF-8 sequence at s (at most n bytes): units written, bytes used; 0 when
// the bytes do not form one valid sequence.
int decodeUtf8(const unsigned char* s, int n, char16_t units[2], int& used)
{
  // The lead byte gives the length and the first bits. 0xC0 and 0xC1 could only begin overlong
  // forms, and 0xF5 upward lies beyond U+10FFFF, so they are refused like a stray continuation
  // byte. s[0] is read untested, so n must be at least 1.
  unsigned char b = s[0];
  int len;
  uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF)
  {
    len = 2;
    cp = b & 0x1Fu;
  }
  else if (b >= 0xE0 && b <= 0xEF)
  {
    len = 3;
    cp = b & 0x0Fu;
  }
  else if (b >= 0xF0 && b <= 0xF4)
  {
    len = 4;
    cp = b & 0x07u;
  }
  else
    return 0;
  if (n < len)
    return 0;
  for (int i = 1; i < len; ++i)
  {
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (s[i] & 0x3Fu);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80, for instance, decodes
  // to 0 in three bytes and fails the test against 0x800.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  used = len;
  if (cp < 0x10000)
  {
    units[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // F0 9F 98 80 is U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D and lower ten
  // bits 0x200 give the pair D83D DE00.
  cp -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Surrogate values are written as three bytes like other values, so a caller that does not want
// them must filter first, as UnicodeToCodePageText does.
void appendUtf8(std::string& out, uint32_t cp)
{
  if (cp < 0x80)
    out.push_back(static_cast<char>(cp));
  else if (cp < 0x800)
  {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else if (cp < 0x10000)
  {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  else
  {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---------------------------------------------------------------------------
// The code-page table.

struct LeadRange
{
  unsigned char low, high;
};

struct CodePageRecord
{
  std::mutex lock;
  int64_t entryOffset = 0;
  // Units of bytes 0x80 to 0xFF, indexed by byte - 0x80, with 0 where a byte has no character.
  // Null for pages without such a table; not owned.
  const char16_t* byteTable = nullptr;
  std::vector<LeadRange> leadRanges;
  // The order matters because CodePageCharToUnicode does a binary search on the high half. Code
  // 0x82A0 for U+3042 would be stored as 0x82A03042.
  std::vector<uint32_t> mappings; // unit in the low half, two-byte code in the high half, by code
  int id = 0;
  QeString name;
  int windowsCodePage = 0;
  bool mappingsLoaded = false;
};

struct RecordDef
{
  const char16_t* name;
  int windowsCodePage;
  const char16_t* byteTable;
  bool loaded;
};

const char16_t* identityTable()
{
  // Byte 0x80 + i stands for the unit of the same number, so an undefined page still gives each
  // high byte a unit. The static initializer below runs once even when several threads arrive
  // together.
  static char16_t table[128];
  static bool built = [] {
    for (int i = 0; i < 128; ++i)
      table[i] = static_cast<char16_t>(0x80 + i);
    return true;
  }();
  (void)built;
  return table;
}

std::mutex s_tableLock;
// Plain pointers to heap objects: they are not destroyed at program exit, only by
// CodePageTableTerm.
std::vector<std::unique_ptr<CodePageRecord>>* s_table = nullptr;
QeString* s_mapFile = nullptr;

void buildTable()
{
  // The position in this list is the id, and other functions here name ids as bare numbers, so a
  // row cannot be moved or inserted without changing those too. The last three rows count as
  // loaded with no mappings: ensureMappings succeeds for them and a search finds nothing.
  const RecordDef defs[kQeCodePageCount] = {
    {u"undefined", 0, identityTable(), false},
    {u"ascii", 20127, nullptr, false},
    {u"iso8859_1", 28591, kQeBytesIso8859_1, false},
    {u"iso8859_2", 28592, kQeBytesIso8859_2, false},
    {u"iso8859_3", 28593, kQeBytesIso8859_3, false},
    {u"iso8859_4", 28594, kQeBytesIso8859_4, false},
    {u"iso8859_5", 28595, kQeBytesIso8859_5, false},
    {u"iso8859_6", 28596, kQeBytesIso8859_6, false},
    {u"iso8859_7", 28597, kQeBytesIso8859_7, false},
    {u"iso8859_8", 28598, kQeBytesIso8859_8, false},
    {u"iso8859_9", 28599, kQeBytesIso8859_9, false},
    {u"dos437", 437, kQeBytesDos437, false},
    {u"dos850", 850, kQeBytesDos850, false},
    {u"dos852", 852, kQeBytesDos852, false},
    {u"dos855", 855, kQeBytesDos855, false},
    {u"dos857", 857, kQeBytesDos857, false},
    {u"dos860", 860, kQeBytesDos860, false},
    {u"dos861", 861, kQeBytesDos861, false},
    {u"dos863", 863, kQeBytesDos863, false},
    {u"dos864", 864, kQeBytesDos864, false},
    {u"dos865", 865, kQeBytesDos865, false},
    {u"dos869", 869, kQeBytesDos869, false},
    {u"dos932", 932, nullptr, false},
    {u"mac_roman", 10000, kQeBytesMacRoman, false},
    {u"big5", 10002, nullptr, false},
    {u"ksc5601", 949, nullptr, false},
    {u"johab", 1361, nullptr, false},
    {u"dos866", 866, kQeBytesDos866, false},
    {u"ansi_1250", 1250, kQeBytesAnsi1250, false},
    {u"ansi_1251", 1251, kQeBytesAnsi1251, false},
    {u"ansi_1252", 1252, kQeBytesAnsi1252, false},
    {u"gb2312", 20936, nullptr, false},
    {u"ansi_1253", 1253, kQeBytesAnsi1253, false},
    {u"ansi_1254", 1254, kQeBytesAnsi1254, false},
    {u"ansi_1255", 1255, kQeBytesAnsi1255, false},
    {u"ansi_1256", 1256, kQeBytesAnsi1256, false},
    {u"ansi_1257", 1257, kQeBytesAnsi1257, false},
    {u"ansi_874", 874, kQeBytesAnsi874, false},
    {u"ansi_932", 932, kQeBytesAnsi932, false},
    {u"ansi_936", 936, nullptr, false},
    {u"ansi_949", 949, nullptr, false},
    {u"ansi_950", 950, nullptr, false},
    {u"ansi_1361", 1361, nullptr, true},
    {u"undefined", 0, identityTable(), true},
    {u"ansi_1258", 1258, nullptr, true},
  };
  auto* table = new std::vector<std::unique_ptr<CodePageRecord>>();
  for (int id = 0; id < kQeCodePageCount; ++id)
  {
    auto record = std::make_unique<CodePageRecord>();
    record->id = id;
    record->name = defs[id].name;
    record->windowsCodePage = defs[id].windowsCodePage;
    record->byteTable = defs[id].byteTable;
    record->mappingsLoaded = defs[id].loaded;
    // IsLeadByte checks these ranges besides asking the platform, so ids 38 to 41 still split text
    // into pairs when their converter is missing.
    if (id == 38)
      record->leadRanges = {{0x81, 0x9F}, {0xE0, 0xFC}};
    else if (id >= 39 && id <= 41)
      record->leadRanges = {{0x81, 0xFE}};
    table->push_back(std::move(record));
  }
  s_table = table;
}

CodePageRecord* record(int id)
{
  // Folding comes first, so 22 and 38 share one record. An id outside the table gets record 0, so
  // the result is not null. The pointer is good until CodePageTableTerm deletes the table.
  id = CodePageAlias(id);
  if (id < 0 || id >= kQeCodePageCount)
    id = 0;
  std::lock_guard<std::mutex> guard(s_tableLock);
  if (!s_table)
    buildTable();
  return (*s_table)[static_cast<size_t>(id)].get();
}

// Loads the two-byte mappings from the map file when it names them. Every
// record is built with entry offset 0, so none is ever read; the record
// stays unloaded and the next lookup tries again.
bool ensureMappings(CodePageRecord* rec)
{
  // The lock order is record, then table. record() has released the table lock by the time it
  // returns, so the two cannot block each other.
  std::lock_guard<std::mutex> guard(rec->lock);
  if (rec->mappingsLoaded)
    return true;
  {
    std::lock_guard<std::mutex> tableGuard(s_tableLock);
    if (!s_mapFile || s_mapFile->isEmpty())
      return false;
  }
  return rec->entryOffset != 0 && rec->mappingsLoaded;
}

int escapeDigitOf(int id)
{
  // Ids that CodePageAlias folds together share a digit, so an escape made for 22 is read back as
  // 38. 0 means the page has no \M+ digit.
  switch (id)
  {
  case 38: case 22: return 1;
  case 41: case 24: return 2;
  case 40: case 25: return 3;
  case 42: case 26: return 4;
  case 39: case 31: return 5;
  default: return 0;
  }
}

int idOfEscapeDigit(int n)
{
  static const int ids[6] = {0, 38, 41, 40, 42, 39};
  return n >= 1 && n <= 5 ? ids[n] : 0;
}

int hexValue(unsigned char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int hex4(const unsigned char* s)
{
  // Reads exactly four bytes, so the caller must have checked that they are there. One bad digit
  // gives -1, which cannot clash with a value of 0 to 65535.
  int v = 0;
  for (int i = 0; i < 4; ++i)
  {
    int h = hexValue(s[i]);
    if (h < 0)
      return -1;
    v = v * 16 + h;
  }
  return v;
}

const char kHex[] = "0123456789ABCDEF";

bool usesUtf8(int id) { return resolvePlatformPage(CodePageToWindows(id)) == kQeCpUtf8; }
} // namespace

// ---------------------------------------------------------------------------
// Platform layer

bool PlatformCodePageValid(int windowsCodePage)
{
  int cp = resolvePlatformPage(windowsCodePage);
  if (cp == kQeCpUtf8)
    return true;
  std::lock_guard<std::mutex> guard(s_platformLock);
  return platformPage(cp)->valid;
}

bool PlatformIsLeadByte(int windowsCodePage, unsigned char byte)
{
  int cp = resolvePlatformPage(windowsCodePage);
  if (cp == kQeCpUtf8)
    return false;
  std::lock_guard<std::mutex> guard(s_platformLock);
  PlatformPage* page = platformPage(cp);
  return page->valid && page->lead[byte];
}

bool PlatformMultiByteToWide(int windowsCodePage, const char* bytes, int count, char16_t& unit)
{
  int cp = resolvePlatformPage(windowsCodePage);
  // Takes one whole character and gives one unit. In UTF-8 two bytes reach only U+07FF; longer
  // sequences are left to decodeUtf8 in CodePageTextToUnicode.
  if (count <= 0 || count > 2)
    return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (cp == kQeCpUtf8)
  {
    char16_t units[2];
    int used = 0;
    if (count == 1 && b[0] < 0x80)
    {
      unit = b[0];
      return true;
    }
    if (decodeUtf8(b, count, units, used) == 1 && used == count)
    {
      unit = units[0];
      return true;
    }
    return false;
  }
  std::lock_guard<std::mutex> guard(s_platformLock);
  PlatformPage* page = platformPage(cp);
  if (!page->valid)
    return false;
  if (count == 1)
  {
    // 0 in the table means no character, so a real NUL has to be answered before the lookup.
    if (b[0] == 0)
    {
      unit = 0;
      return true;
    }
    unit = page->single[b[0]];
    return unit != 0;
  }
  if (!page->multiByte)
    return false;
  if (page->johab)
    return johabTwoBytesToUnit(b, unit);
  return converterTwoBytesToUnit(page->converter, bytes, unit);
}

bool PlatformWideToMultiByte(int windowsCodePage, char16_t unit, unsigned char bytes[2], int& byteCount, bool& usedDefault)
{
  int cp = resolvePlatformPage(windowsCodePage);
  // Cleared first, so that each false return leaves a count of 0.
  byteCount = 0;
  usedDefault = false;
  if (cp == kQeCpUtf8)
  {
    if (unit < 0x80)
    {
      bytes[0] = static_cast<unsigned char>(unit);
      byteCount = 1;
      return true;
    }
    if (unit < 0x800)
    {
      bytes[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
      byteCount = 2;
      return true;
    }
    return false; // needs three bytes
  }
  std::lock_guard<std::mutex> guard(s_platformLock);
  PlatformPage* page = platformPage(cp);
  if (!page->valid)
    return false;
  if (unit == 0)
  {
    bytes[0] = 0;
    byteCount = 1;
    return true;
  }
  if (!page->multiByte)
  {
    // Stored bytes start at 1, so a pair with byte 0 sorts just before those of the unit, and the
    // search lands on the lowest byte that gives it.
    const auto found = std::lower_bound(page->reverse.begin(), page->reverse.end(), std::make_pair(unit, uint8_t(0)));
    // Pages whose byte table lacks a unit, ASCII or not, have no character for it.
    if (found == page->reverse.end() || found->first != unit)
      return false;
    bytes[0] = found->second;
    byteCount = 1;
    return true;
  }
  if (page->johab)
  {
    if (unit < 0x80)
    {
      bytes[0] = static_cast<unsigned char>(unit);
      byteCount = 1;
      return true;
    }
    uint16_t code = 0;
    if (!johabUnitToCode(unit, code))
      return false;
    bytes[0] = static_cast<unsigned char>(code >> 8);
    bytes[1] = static_cast<unsigned char>(code & 0xFF);
    byteCount = 2;
    return true;
  }
  char out[8];
  const int n = converterUnitToBytes(page->converter, unit, out);
  // The caller's buffer holds two bytes, so a longer form counts as no character.
  if (n < 1 || n > 2)
    return false;
  bytes[0] = static_cast<unsigned char>(out[0]);
  if (n == 2)
    bytes[1] = static_cast<unsigned char>(out[1]);
  byteCount = n;
  return true;
}

// ---------------------------------------------------------------------------

int CodePageAlias(int id)
{
  // Gives pages with two ids a single one: 22 (dos932) becomes 38 (ansi_932) and 24 (big5) becomes
  // 41 (ansi_950). No result is itself folded, so applying it twice does no harm.
  switch (id)
  {
  case 22: return 38;
  case 24: return 41;
  case 25: return 40;
  case 26: return 42;
  case 31: return 39;
  default: return id;
  }
}

// The text belongs to the record, so it must not be used after CodePageTableTerm. Id 22 gives
// "ansi_932", as record() folds the id.
const char16_t* CodePageName(int id) { return record(id)->name.c_str(); }

int CodePageToWindows(int id)
{
  // Id 1 and records whose number is 0 use the thread's page, which resolvePlatformPage turns into
  // UTF-8. The 20127 in record 1 is therefore not reached this way.
  id = CodePageAlias(id);
  if (id == 1 || id == kQeThreadAnsiCodePage)
    return kQeCpThreadAnsi;
  int cp = record(id)->windowsCodePage;
  return cp == 0 ? kQeCpThreadAnsi : cp;
}

bool IsMultiByteCodePage(int id)
{
  // The id is not folded here, so both forms are listed. These are the ids that have a digit in
  // escapeDigitOf.
  switch (id)
  {
  case 22: case 24: case 25: case 26: case 31:
  case 38: case 39: case 40: case 41: case 42:
    return true;
  default:
    return false;
  }
}

int CodePageFromCharset(int charset)
{
  // The results are ids, not Windows numbers: 128 gives 38 (ansi_932) and 204 gives 29
  // (ansi_1251). An unlisted charset gives 0, undefined.
  switch (charset & 0xFFFF)
  {
  case 0: case 2: return 30;
  case 128: return 38;
  case 129: return 40;
  case 134: return 39;
  case 136: return 41;
  case 161: return 32;
  case 162: return 33;
  case 177: return 34;
  case 178: return 35;
  case 186: return 36;
  case 204: return 29;
  case 222: return 37;
  case 238: return 28;
  default: return 0;
  }
}

int CodePageFromBigFontName(const char16_t* fontFile)
{
  struct BigFont
  {
    const char16_t* name;
    int family;
  };
  static const BigFont kFonts[10] = {
    {u"@extfont2.shx", 1}, {u"bigfont.shx", 1},  {u"chineset.shx", 2}, {u"extfont.shx", 1}, {u"extfont2.shx", 1},
    {u"gbcbig.shx", 5},    {u"whgdtxt.shx", 3},  {u"whgtxt.shx", 3},   {u"whtgtxt.shx", 3}, {u"whtmtxt.shx", 3},
  };
  // Only the bare file name counts, compared without case. C:\fonts\GBCBIG loses its folder, gains
  // .shx, matches family 5 and gives id 39.
  QeString path(fontFile);
  int slash = std::max(path.findLast(u'\\'), path.findLast(u'/'));
  QeString name = path.mid(slash + 1);
  if (name.find(u'.') < 0)
    name += u".shx";
  int family = 0;
  for (const BigFont& f : kFonts)
    if (name.compareIgnoringCase(f.name) == 0)
    {
      family = f.family;
      break;
    }
  switch (family)
  {
  case 1: return 38;
  case 2: return 41;
  case 3: return 40;
  case 4: return 42;
  case 5: return 39;
  default: return 0;
  }
}

bool IsLeadByte(unsigned char byte, int id)
{
  id = CodePageAlias(id);
  if (PlatformIsLeadByte(CodePageToWindows(id), byte))
    return true;
  for (const LeadRange& r : record(id)->leadRanges)
    if (byte >= r.low && byte <= r.high)
      return true;
  return false;
}

bool IsValidCodePageId(int id)
{
  id = CodePageAlias(id);
  // Every stored text names its page: the platform's answer never changes,
  // so a page found valid once is not asked again.
  static std::array<std::atomic<bool>, 256> platformValid{};
  // Only a yes from the platform is kept; the answer of ensureMappings is asked for anew. Relaxed
  // order is enough because the flag guards no other data: two threads that both miss it just ask
  // twice.
  const bool inRange = id >= 0 && id < 256;
  if (inRange && platformValid[static_cast<size_t>(id)].load(std::memory_order_relaxed))
    return true;
  if (id == 1 || PlatformCodePageValid(CodePageToWindows(id)))
  {
    if (inRange)
      platformValid[static_cast<size_t>(id)].store(true, std::memory_order_relaxed);
    return true;
  }
  return ensureMappings(record(id));
}

int CodePageCharToUnicode(uint16_t code, int id, char16_t& unit)
{
  id = CodePageAlias(id);
  int cp = CodePageToWindows(id);
  // The platform is asked first, then ASCII, then the record's tables, and unit changes only on
  // eQeOk. On id 38, 0x82A0 has the lead byte 0x82, so both bytes are converted together and give
  // U+3042.
  unsigned char high = static_cast<unsigned char>(code >> 8);
  char bytes[2];
  int count;
  if (high && IsLeadByte(high, id))
  {
    bytes[0] = static_cast<char>(high);
    bytes[1] = static_cast<char>(code & 0xFF);
    count = 2;
  }
  else
  {
    bytes[0] = static_cast<char>(code & 0xFF);
    count = 1;
  }
  char16_t u = 0;
  if (PlatformMultiByteToWide(cp, bytes, count, u))
  {
    unit = u;
    return eQeOk;
  }
  if (code <= 127)
  {
    unit = static_cast<char16_t>(code);
    return eQeOk;
  }
  CodePageRecord* rec = record(id);
  bool loaded = ensureMappings(rec);
  if (!loaded && !rec->byteTable)
    return kQeCodepageNotFound;
  if (code < 256)
  {
    // Codes up to 127 have been answered above, so the index runs from 0 to 127.
    if (!rec->byteTable || !rec->byteTable[code - 128])
      return kQeCodepageNotFound;
    unit = rec->byteTable[code - 128];
    return eQeOk;
  }
  if (loaded)
  {
    // The comparison looks only at the high halves, so the units stored in the low halves play no
    // part in the search.
    auto it = std::lower_bound(rec->mappings.begin(), rec->mappings.end(), static_cast<uint32_t>(code) << 16,
                               [](uint32_t a, uint32_t b) { return (a >> 16) < (b >> 16); });
    if (it != rec->mappings.end() && (*it >> 16) == code)
    {
      unit = static_cast<char16_t>(*it & 0xFFFF);
      return eQeOk;
    }
  }
  return kQeCodepageNotFound;
}

int UnicodeToCodePageChar(char16_t unit, int id, uint16_t& code)
{
  id = CodePageAlias(id);
  int cp = CodePageToWindows(id);
  unsigned char bytes[2];
  int n = 0;
  bool usedDefault = false;
  // Remembers whose bytes these are: the text's own page, or the system ANSI or OEM page tried
  // after it. The check below depends on it.
  int usedPage = cp;
  bool ok = PlatformWideToMultiByte(cp, unit, bytes, n, usedDefault) && !usedDefault;
  if (!ok)
  {
    usedPage = kQeCpSystemAnsi;
    ok = PlatformWideToMultiByte(kQeCpSystemAnsi, unit, bytes, n, usedDefault);
    if (ok && usedDefault)
      usedPage = kQeCpOem;
    else if (!ok || n == 0)
    {
      usedPage = kQeCpOem;
      ok = PlatformWideToMultiByte(kQeCpOem, unit, bytes, n, usedDefault) && !usedDefault;
    }
  }
  if (ok && n > 0)
  {
    uint16_t c = n == 2 ? static_cast<uint16_t>(bytes[0] * 256 + bytes[1]) : bytes[0];
    char16_t back = 0;
    // The bytes must read back to the unit, and, when they came from the
    // system pages, also in the text's own code page: bytes of another page
    // would be read as different characters.
    if (PlatformMultiByteToWide(usedPage, reinterpret_cast<const char*>(bytes), n, back) && back == unit)
    {
      // Take id 29 and U+00A5, which page 1251 lacks. Page 1252 offers byte 0xA5, but in 1251 that
      // byte reads as U+0490, so it is refused.
      char16_t own = 0;
      if (usedPage == cp || (CodePageCharToUnicode(c, id, own) == eQeOk && own == unit))
      {
        code = c;
        return eQeOk;
      }
    }
  }
  if (unit < 128)
  {
    // The code is filled in although the status reports failure; a caller that looks only at the
    // status sees no character.
    code = unit;
    return kQeCodepageNotFound;
  }
  CodePageRecord* rec = record(id);
  bool loaded = ensureMappings(rec);
  if (!loaded && !rec->byteTable)
    return kQeCodepageNotFound;
  if (rec->byteTable)
    for (int i = 0; i < 128; ++i)
      if (rec->byteTable[i] == unit)
      {
        code = static_cast<uint16_t>(0x80 + i);
        return eQeOk;
      }
  if (loaded)
    for (uint32_t m : rec->mappings)
      if ((m & 0xFFFF) == unit)
      {
        code = static_cast<uint16_t>(m >> 16);
        return eQeOk;
      }
  return kQeCodepageNotFound;
}

int UnicodeToFontCodePageChar(char16_t unit, int id, uint16_t& code)
{
  // The Windows pages that may hold a character, in the order of their set:
  // the first that holds it is chosen, so an ANSI page comes before any
  // double-byte one. Only then the text's own page.
  static const int kPagesInSetOrder[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257,
                                         1258, 874,  932,  936,  949,  950,  1361};
  // U+0416 is in neither 1252 nor 1250 and is found in 1251 as 0xC6; U+3042 is in none of the
  // single-byte pages and comes from 932 as 0x82A0. The caller is not told which page answered.
  for (int cp : kPagesInSetOrder)
  {
    unsigned char bytes[2];
    int n = 0;
    bool usedDefault = false;
    if (!PlatformWideToMultiByte(cp, unit, bytes, n, usedDefault) || usedDefault || n == 0)
      continue;
    char16_t back = 0;
    if (!PlatformMultiByteToWide(cp, reinterpret_cast<const char*>(bytes), n, back) || back != unit)
      continue; // a best fit, not the character
    code = n == 2 ? static_cast<uint16_t>(bytes[0] * 256 + bytes[1]) : bytes[0];
    return eQeOk;
  }
  return UnicodeToCodePageChar(unit, id, code);
}

void CodePageTextToUnicode(int id, const char* text, int count, std::u16string& out)
{
  out.clear();
  if (!text || count <= 0)
    return;
  out.reserve(static_cast<size_t>(count) + 1);
  id = CodePageAlias(id);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  // Bytes are read up to a NUL or count.
  const void* nul = std::memchr(s, 0, static_cast<size_t>(count));
  const int n = nul ? static_cast<int>(static_cast<const unsigned char*>(nul) - s) : count;
  // Resolving the page costs more than most texts: only for a byte above 0x7F.
  int utf8 = -1;
  bool multiByte = IsMultiByteCodePage(id);
  int i = 0;
  while (i < n)
  {
    // Most text is plain ASCII: such runs go through in one step, found
    // eight bytes at a time (a byte above 0x7F or a backslash ends them).
    int j = i;
    while (j + 8 <= n)
    {
      uint64_t word;
      // Copied, not read through a cast pointer, since s + j need not be aligned for a 64-bit
      // read.
      std::memcpy(&word, s + j, 8);
      // A backslash becomes a zero byte in slash, and the subtraction below sets the top bit of a
      // zero byte. The borrow may flag a neighbouring byte as well, which does no harm: a stop
      // only hands over to the byte loop, which finds the exact place.
      const uint64_t slash = word ^ 0x5C5C5C5C5C5C5C5Cull;
      const uint64_t stop = (word | ((slash - 0x0101010101010101ull) & ~slash)) & 0x8080808080808080ull;
      if (stop)
        break;
      j += 8;
    }
    while (j < n && s[j] < 0x80 && s[j] != '\\')
      ++j;
    if (j > i)
    {
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(j - i));
      char16_t* d = out.data() + at;
      for (int k = i; k < j; ++k)
        *d++ = s[k];
      i = j;
      continue;
    }
    unsigned char b = s[i];
    // \U+00E9 is seven bytes and gives the unit 0x00E9; i + 6 < n keeps the last digit inside the
    // text. Surrogate values pass too, so two escapes in a row can form a pair. After a bad digit
    // the backslash is copied as a plain character.
    if (b == '\\' && i + 6 < n && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+')
    {
      int v = hex4(s + i + 3);
      if (v >= 0)
      {
        out.push_back(static_cast<char16_t>(v));
        i += 7;
        continue;
      }
    }
    // \M+182A0 is eight bytes: digit 1 names id 38, whatever the text's own page, and 0x82A0 there
    // is U+3042. If that page lacks the code, the escape stays in the text as it was written.
    if (b == '\\' && i + 7 < n && (s[i + 1] == 'M' || s[i + 1] == 'm') && s[i + 2] == '+' && s[i + 3] >= '1' &&
        s[i + 3] <= '5')
    {
      int v = hex4(s + i + 4);
      if (v >= 0)
      {
        char16_t u = 0;
        if (CodePageCharToUnicode(static_cast<uint16_t>(v), idOfEscapeDigit(s[i + 3] - '0'), u) == eQeOk)
          out.push_back(u);
        else
          for (int k = 0; k < 8; ++k)
            out.push_back(s[i + k]);
        i += 8;
        continue;
      }
    }
    if (b < 0x80)
    {
      out.push_back(b);
      ++i;
      continue;
    }
    if (utf8 < 0)
      utf8 = usesUtf8(id) ? 1 : 0;
    if (utf8)
    {
      char16_t units[2];
      int used = 0;
      // Bytes that form no valid sequence are not dropped but go on to the lookup below. On id 0 a
      // lone 0xE9 becomes U+00E9 through the identity table.
      int produced = decodeUtf8(s + i, n - i, units, used);
      if (produced)
      {
        out.append(units, static_cast<size_t>(produced));
        i += used;
        continue;
      }
    }
    uint16_t code = b;
    int used = 1;
    if (IsLeadByte(b, id))
    {
      if (i + 1 < n)
      {
        code = static_cast<uint16_t>(b << 8 | s[i + 1]);
        used = 2;
      }
      else
      {
        char16_t alone = 0;
        if (CodePageCharToUnicode(b, 1, alone) == eQeOk && alone != 0 && alone != u'?')
        {
          out.push_back(alone);
          ++i;
          continue;
        }
      }
    }
    char16_t u = 0;
    int r = CodePageCharToUnicode(code, id, u);
    if (r != eQeOk || u == 0 || u == u'?')
    {
      // Keeps the bytes of a pair that has no character: 0xFCFC on id 38, if unmapped, becomes
      // \M+1FCFC. multiByte makes sure there is a digit from 1 to 5 to write. Otherwise the code
      // itself goes out as the unit.
      if (used == 2 && multiByte)
      {
        out.push_back(u'\\');
        out.push_back(u'M');
        out.push_back(u'+');
        out.push_back(static_cast<char16_t>(u'0' + escapeDigitOf(id)));
        for (int shift = 12; shift >= 0; shift -= 4)
          out.push_back(static_cast<char16_t>(kHex[(code >> shift) & 0xF]));
      }
      else
        out.push_back(static_cast<char16_t>(code));
    }
    else
      out.push_back(u);
    i += used;
  }
}

void UnicodeToCodePageText(int id, const char16_t* units, int count, std::string& out)
{
  out.clear();
  if (!units || count <= 0)
    return;
  int n = 0;
  while (n < count && units[n])
    ++n;
  // Most texts are ASCII whole: copied without asking the code page.
  out.resize(static_cast<size_t>(n));
  int i = 0;
  for (; i < n && units[i] < 0x80; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>(units[i]);
  if (i == n)
    return;
  // Gives up the room for units not yet copied. From here bytes are appended, since a unit may
  // take more than one.
  out.resize(static_cast<size_t>(i));
  id = CodePageAlias(id);
  bool utf8 = usesUtf8(id);
  for (; i < n; ++i)
  {
    char16_t u = units[i];
    if (u < 0x80)
    {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (utf8)
    {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i passes
      // over the second half.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      {
        uint32_t cp = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        appendUtf8(out, cp);
        ++i;
        continue;
      }
      if (u < 0xD800 || u > 0xDFFF)
      {
        appendUtf8(out, u);
        continue;
      }
      // A lone surrogate has no UTF-8 form: escaped below.
    }
    uint16_t code = 0;
    // Surrogates are not looked up in a page. Outside UTF-8, U+1F600 is written as \U+D83D\U+DE00,
    // which CodePageTextToUnicode turns back into the pair.
    if (!(u >= 0xD800 && u <= 0xDFFF) && UnicodeToCodePageChar(u, id, code) == eQeOk)
    {
      // A code below 256 is a single byte; a zero high byte before it would end the text for a
      // reader that stops at NUL.
      if (code >> 8)
        out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    }
    else
    {
      out += "\\U+";
      for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHex[(u >> shift) & 0xF]);
    }
  }
}

void Utf8ToUtf16(const char* bytes, int count, std::u16string& out)
{
  out.clear();
  if (!bytes || count <= 0)
    return;
  out.reserve(static_cast<size_t>(count) + 1);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  int n = 0;
  while (n < count && s[n])
    ++n;
  int i = 0;
  while (i < n)
  {
    unsigned char b = s[i];
    auto cont = [&](int k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    // Only four-byte forms get the strict checks of decodeUtf8. Shorter ones are taken without
    // overlong or surrogate tests, so a lone surrogate written by Utf16ToUtf8 comes back
    // unchanged. A byte that fits no form is kept as the unit of the same number.
    if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3))
    {
      char16_t units[2];
      int used = 0;
      if (decodeUtf8(s + i, n - i, units, used) == 2)
      {
        out.append(units, 2);
        i += used;
        continue;
      }
    }
    if (b >= 0xE0 && cont(1) && cont(2))
    {
      // The cast to 16 bits drops the marker bits of the lead byte: E2 82 AC gives 0xE2000 | 0x80
      // | 0x2C, cut to 0x20AC.
      out.push_back(static_cast<char16_t>(((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F) | (b << 12)));
      i += 3;
    }
    else if (b >= 0xC0 && cont(1))
    {
      out.push_back(static_cast<char16_t>(((b << 6) & 0x7FF) | (s[i + 1] & 0x3F)));
      i += 2;
    }
    else
    {
      out.push_back(b);
      ++i;
    }
  }
}

void Utf16ToUtf8(const char16_t* units, int count, std::string& out)
{
  out.clear();
  if (!units)
    return;
  // A count of 0 or less means that the text ends at its NUL, whereas Utf8ToUtf16 takes it as no
  // text. With a positive count a NUL is written like any other unit.
  size_t n = count > 0 ? static_cast<size_t>(count) : QeStrLen(units);
  out.reserve(n + 1);
  for (size_t i = 0; i < n; ++i)
  {
    char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
    {
      appendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    }
    else
      appendUtf8(out, u);
  }
}

double WeightedCharSum(const QeString& text)
{
  // Positions count from 1, so order matters: "ab" gives 97 * 1 + 98 * 2 = 293, and "ba" gives
  // 292.
  double sum = 0;
  const char16_t* s = text.c_str();
  int n = text.length();
  for (int i = 0; i < n; ++i)
    sum += static_cast<double>(static_cast<uint16_t>(s[i])) * (i + 1);
  return sum;
}

double WeightedCharSum(const QeAnsiString& text)
{
  double sum = 0;
  const char* s = text.c_str();
  int n = text.length();
  // Whether plain char is signed depends on the platform, so the cast fixes it. Byte 0xE9 counts
  // as -23 here, while the unit 0x00E9 counts as 233 in the QeString form.
  for (int i = 0; i < n; ++i)
    sum += static_cast<double>(static_cast<signed char>(s[i])) * (i + 1);
  return sum;
}

void CodePageTableInit()
{
  // Lookups work without this call, since record() builds the table when needed. Only what is
  // missing gets built, so a second call changes nothing.
  std::lock_guard<std::mutex> guard(s_tableLock);
  if (!s_table)
    buildTable();
  if (!s_mapFile)
    s_mapFile = new QeString();
}

void CodePageTableTerm()
{
  // Record pointers and names taken from them end here. The nulls let a later record() build a
  // fresh table. Platform pages and the answers kept by IsValidCodePageId stay.
  std::lock_guard<std::mutex> guard(s_tableLock);
  delete s_table;
  s_table = nullptr;
  delete s_mapFile;
  s_mapFile = nullptr;
}

void SetCodePageMapFile(const QeString& path)
{
  // May come before CodePageTableInit, as it makes the string itself. While the path is empty,
  // ensureMappings gives up early for records that are not loaded.
  std::lock_guard<std::mutex> guard(s_tableLock);
  if (!s_mapFile)
    s_mapFile = new QeString();
  *s_mapFile = path;
}
