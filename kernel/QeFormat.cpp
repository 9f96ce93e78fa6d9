/*
 * Formats printf-style text into UTF-16 or narrow strings with one template for both widths. The
 * public functions copy the argument list and hand it to a Formatter, whose run() copies plain
 * text and parses each directive into a Conversion. convert() then takes the value from the list
 * in the type the size prefix names, and the emit functions add sign, digits, padding or converted
 * text. Arguments are consumed strictly in format order: a starred width, a starred precision,
 * then the value. A directive that is not recognised appears in the output as written.
 */
#include "kernel/QeFormat.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace
{

// ---------------------------------------------------------------------------
// UTF conversions for the cross-width string arguments. Ill-formed input
// becomes U+FFFD.

void appendUtf16FromUtf8(std::u16string& out, std::string_view in)
{
  size_t i = 0;
  const size_t n = in.size();
  while (i < n)
  {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    // Bytes 0x80-0xC1 and 0xF5-0xFF match no lead range below, so need stays 0 and each becomes
    // one U+FFFD. 0xC0 and 0xC1 are left out because they could only begin overlong two-byte
    // forms.
    uint32_t cp = 0xFFFD;
    size_t need = 0;
    if (c < 0x80)
    {
      cp = c;
    }
    else if (c >= 0xC2 && c <= 0xDF)
    {
      cp = c & 0x1F;
      need = 1;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
      cp = c & 0x0F;
      need = 2;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
      cp = c & 0x07;
      need = 3;
    }
    ++i;
    if (need)
    {
      size_t k = 0;
      for (; k < need && i < n; ++k, ++i)
      {
        const unsigned char cc = static_cast<unsigned char>(in[i]);
        // A byte that is not a continuation is left unread, so the outer loop decodes it afresh.
        // The bytes E2 41 give U+FFFD followed by 'A', and the letter is not lost.
        if ((cc & 0xC0) != 0x80)
          break;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Two-byte forms need no overlong test, since their leads start at 0xC2. E0 80 80 decodes to
      // 0, below 0x800, and is replaced.
      const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
      if (k != need || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    }
    else if (c >= 0x80)
    {
      cp = 0xFFFD;
    }
    if (cp >= 0x10000)
    {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose upper ten bits
      // 0x3D and lower ten bits 0x200 give D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    else
    {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

// Writes one code point in one to four bytes, for example U+20AC as E2 82 AC. It checks nothing,
// so the caller must already have replaced surrogates.
void appendUtf8Code(std::string& out, uint32_t cp)
{
  if (cp < 0x80)
  {
    out.push_back(static_cast<char>(cp));
  }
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

void appendUtf8FromUtf16(std::string& out, std::u16string_view in)
{
  for (size_t i = 0; i < in.size(); ++i)
  {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
    {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      // Skips the low surrogate, which has just been merged into cp. A surrogate without its
      // partner, including a high one at the very end, takes the next branch instead.
      ++i;
    }
    else if (cp >= 0xD800 && cp <= 0xDFFF)
    {
      cp = 0xFFFD;
    }
    appendUtf8Code(out, cp);
  }
}

// Bounded length of a NUL-terminated text: stops at maxLen when it is >= 0.
template <class C>
size_t boundedLength(const C* text, long long maxLen)
{
  size_t n = 0;
  if (maxLen < 0)
  {
    while (text[n])
      ++n;
  }
  else
  {
    // The count is tested before the character is read, so a text with a precision needs no
    // terminator if it has at least that many characters.
    while (static_cast<long long>(n) < maxLen && text[n])
      ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------

struct Conversion
{
  // One parsed directive. For width and precision, -1 means not given; a precision of 0 is a real
  // value, which prints an integer zero as no digits.
  bool left = false;
  bool plus = false;
  bool blank = false;
  bool alt = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
  enum Size { None, HH, H, L, LL, LD, I64, I32, Z, J, T } size = None;
  char conv = 0;
};

// Walks one format string and appends to a string of the same character type. The argument list is
// held by pointer so that each va_arg in a helper advances the one shared list; a second run()
// would go on from where the first stopped.
template <class O>
class Formatter
{
public:
  using Str = std::basic_string<O>;
  static constexpr bool kWide = std::is_same_v<O, char16_t>;

  Formatter(Str& out, va_list* ap) : m_out(out), m_ap(ap) {}

  void run(const O* fmt)
  {
    if (!fmt)
      return;
    const O* p = fmt;
    while (*p)
    {
      if (*p != O('%'))
      {
        const O* start = p;
        while (*p && *p != O('%'))
          ++p;
        m_out.append(start, static_cast<size_t>(p - start));
        continue;
      }
      // Remembered so that a directive that cannot be converted can be copied out whole, with its
      // flags and numbers.
      const O* specStart = p;
      ++p;
      // Only an immediate second percent sign is the escape. In "%5%" the sign reaches convert(),
      // which refuses it, and all three characters are copied.
      if (*p == O('%'))
      {
        m_out.push_back(O('%'));
        ++p;
        continue;
      }
      Conversion s;
      // flags
      for (;; ++p)
      {
        if (*p == O('-'))
          s.left = true;
        else if (*p == O('+'))
          s.plus = true;
        else if (*p == O(' '))
          s.blank = true;
        else if (*p == O('#'))
          s.alt = true;
        else if (*p == O('0'))
          s.zero = true;
        else
          break;
      }
      // width
      if (*p == O('*'))
      {
        int w = va_arg(*m_ap, int);
        // A negative starred width means left-justify with its absolute value. INT32_MIN has no
        // positive counterpart in int, so it is clamped to INT32_MAX.
        if (w < 0)
        {
          s.left = true;
          w = w == INT32_MIN ? INT32_MAX : -w;
        }
        s.width = w;
        ++p;
      }
      else
      {
        s.width = readNumber(p);
      }
      // precision
      if (*p == O('.'))
      {
        ++p;
        if (*p == O('*'))
        {
          const int pr = va_arg(*m_ap, int);
          // A negative starred precision counts as none given, whereas a point without digits,
          // below, counts as 0.
          s.precision = pr < 0 ? -1 : pr;
          ++p;
        }
        else
        {
          const int pr = readNumber(p);
          s.precision = pr < 0 ? 0 : pr;
        }
      }
      // size
      if (*p == O('h'))
      {
        ++p;
        s.size = Conversion::H;
        if (*p == O('h'))
        {
          ++p;
          s.size = Conversion::HH;
        }
      }
      else if (*p == O('l'))
      {
        ++p;
        s.size = Conversion::L;
        if (*p == O('l'))
        {
          ++p;
          s.size = Conversion::LL;
        }
      }
      else if (*p == O('L'))
      {
        ++p;
        s.size = Conversion::LD;
      }
      else if (*p == O('q'))
      {
        ++p;
        s.size = Conversion::LL;
      }
      else if (*p == O('w'))
      {
        ++p;
        s.size = Conversion::L;
      }
      else if (*p == O('z'))
      {
        ++p;
        s.size = Conversion::Z;
      }
      else if (*p == O('j'))
      {
        ++p;
        s.size = Conversion::J;
      }
      else if (*p == O('t'))
      {
        ++p;
        s.size = Conversion::T;
      }
      else if (*p == O('I'))
      {
        ++p;
        if (p[0] == O('6') && p[1] == O('4'))
        {
          p += 2;
          s.size = Conversion::I64;
        }
        else if (p[0] == O('3') && p[1] == O('2'))
        {
          p += 2;
          s.size = Conversion::I32;
        }
        else
        {
          s.size = Conversion::Z;
        }
      }
      const O c = *p;
      if (!c)
      {
        // A lone or truncated directive is copied as it stands.
        m_out.append(specStart, static_cast<size_t>(p - specStart));
        break;
      }
      ++p;
      // Without this test a wide character would be cut to its low byte and mistaken for a
      // conversion: U+0164 would become 0x64, which is 'd'.
      if (c > 0x7F)
      {
        m_out.append(specStart, static_cast<size_t>(p - specStart));
        continue;
      }
      s.conv = static_cast<char>(c);
      // On refusal no value argument has been taken, but arguments for a starred width or
      // precision have.
      if (!convert(s))
        m_out.append(specStart, static_cast<size_t>(p - specStart));
    }
  }

private:
  // Reads decimal digits and moves the caller's pointer past them; returns -1, with the pointer
  // unmoved, when there is no digit.
  static int readNumber(const O*& p)
  {
    if (*p < O('0') || *p > O('9'))
      return -1;
    long long v = 0;
    while (*p >= O('0') && *p <= O('9'))
    {
      // Growth stops once v reaches INT32_MAX, so v cannot overflow, yet the remaining digits are
      // still skipped. "99999999999" yields 2147483647.
      if (v < INT32_MAX)
        v = v * 10 + (*p - O('0'));
      ++p;
    }
    return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
  }

  void pad(size_t count, O ch) { m_out.append(count, ch); }

  // Text with width and justification; never zero-padded.
  void emitPadded(const O* text, size_t len, const Conversion& s)
  {
    const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    if (!s.left && width > len)
      pad(width - len, O(' '));
    m_out.append(text, len);
    if (s.left && width > len)
      pad(width - len, O(' '));
  }

  // sign/prefix, then digits; zero padding goes between them.
  void emitNumber(std::string_view prefix, std::string_view body, const Conversion& s, bool allowZeroPad)
  {
    // At most one of the three fills below is used. "%+06d" with 42 has prefix "+", body "42" and
    // fill 3, giving "+00042"; the left flag overrides the zero flag and pads with blanks on the
    // right.
    const size_t len = prefix.size() + body.size();
    const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    const size_t fill = width > len ? width - len : 0;
    if (fill && !s.left && !(s.zero && allowZeroPad))
      pad(fill, O(' '));
    for (char ch : prefix)
      m_out.push_back(static_cast<O>(static_cast<unsigned char>(ch)));
    if (fill && !s.left && s.zero && allowZeroPad)
      pad(fill, O('0'));
    for (char ch : body)
      m_out.push_back(static_cast<O>(static_cast<unsigned char>(ch)));
    if (fill && s.left)
      pad(fill, O(' '));
  }

  long long fetchSigned(const Conversion& s)
  {
    // The type read must match what the caller passed, or the rest of the list is misread.
    // Arguments of char and short arrive promoted to int and are cut back here, so "%hhd" with 300
    // prints 44.
    switch (s.size)
    {
    case Conversion::HH: return static_cast<signed char>(va_arg(*m_ap, int));
    case Conversion::H: return static_cast<short>(va_arg(*m_ap, int));
    case Conversion::L: return va_arg(*m_ap, long);
    case Conversion::LL:
    case Conversion::I64:
    case Conversion::LD: return va_arg(*m_ap, long long);
    case Conversion::I32: return va_arg(*m_ap, int32_t);
    case Conversion::Z:
    case Conversion::T: return va_arg(*m_ap, ptrdiff_t);
    case Conversion::J: return static_cast<long long>(va_arg(*m_ap, intmax_t));
    default: return va_arg(*m_ap, int);
    }
  }

  unsigned long long fetchUnsigned(const Conversion& s)
  {
    switch (s.size)
    {
    case Conversion::HH: return static_cast<unsigned char>(va_arg(*m_ap, unsigned int));
    case Conversion::H: return static_cast<unsigned short>(va_arg(*m_ap, unsigned int));
    case Conversion::L: return va_arg(*m_ap, unsigned long);
    case Conversion::LL:
    case Conversion::I64:
    case Conversion::LD: return va_arg(*m_ap, unsigned long long);
    case Conversion::I32: return va_arg(*m_ap, uint32_t);
    case Conversion::Z:
    case Conversion::T: return va_arg(*m_ap, size_t);
    case Conversion::J: return static_cast<unsigned long long>(va_arg(*m_ap, uintmax_t));
    default: return va_arg(*m_ap, unsigned int);
    }
  }

  void emitInteger(unsigned long long magnitude, bool negative, int base, bool upper, const Conversion& s)
  {
    char buf[80];
    std::string body;
    // An explicit precision of 0 prints the value 0 as no digits at all, so only sign and padding
    // remain.
    if (!(s.precision == 0 && magnitude == 0))
    {
      auto r = std::to_chars(buf, buf + sizeof buf, magnitude, base);
      body.assign(buf, r.ptr);
      if (upper)
        for (char& ch : body)
          if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    }
    // Precision is a minimum digit count: "%.5d" with 42 gives "00042".
    if (s.precision > 0 && body.size() < static_cast<size_t>(s.precision))
      body.insert(0, static_cast<size_t>(s.precision) - body.size(), '0');
    std::string prefix;
    if (base == 10)
    {
      if (negative)
        prefix = "-";
      else if (s.plus)
        prefix = "+";
      else if (s.blank)
        prefix = " ";
    }
    else if (s.alt)
    {
      if (base == 8)
      {
        // Tested after the precision zeros went in, so a leading zero is not doubled: "%#.3o" with
        // 8 stays "010". An empty body becomes "0".
        if (body.empty() || body[0] != '0')
          body.insert(0, 1, '0');
      }
      else if (base == 16 && magnitude != 0)
      {
        prefix = upper ? "0X" : "0x";
      }
    }
    // A given precision turns the zero flag off for integers: "%05.2d" with 7 gives three blanks
    // and "07".
    emitNumber(prefix, body, s, s.precision < 0);
  }

  void emitFloat(double value, const Conversion& s)
  {
    const char conv = s.conv;
    const bool upper = conv == 'E' || conv == 'F' || conv == 'G' || conv == 'A';
    const char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
    std::string prefix;
    // signbit also catches negative zero, which a comparison with 0 would miss. The digits are
    // then made from the absolute value, so the sign appears once, in the prefix.
    if (std::signbit(value))
      prefix = "-";
    else if (s.plus)
      prefix = "+";
    else if (s.blank)
      prefix = " ";
    const double mag = std::fabs(value);
    std::string body;
    if (std::isnan(value) || std::isinf(value))
    {
      body = std::isnan(value) ? "nan" : "inf";
      if (upper)
        body = std::isnan(value) ? "NAN" : "INF";
      // Zero padding is refused here, so "%06f" with infinity gives three blanks and "inf".
      emitNumber(prefix, body, s, false);
      return;
    }
    // Fixed output of large values can need about 310 digits plus the
    // precision; the buffer grows to fit.
    const int precision = s.precision < 0 ? 6 : s.precision;
    std::string buf;
    auto render = [&](std::chars_format f, int prec) {
      // The starting size allows for the digits before the point as well as the requested
      // decimals; to_chars reports an error instead of writing past the end, and the loop then
      // doubles the buffer.
      size_t size = 64 + static_cast<size_t>(prec) + 400;
      for (;;)
      {
        buf.resize(size);
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), mag, f, prec);
        if (r.ec == std::errc())
        {
          buf.resize(static_cast<size_t>(r.ptr - buf.data()));
          return;
        }
        size *= 2;
      }
    };
    switch (lower)
    {
    case 'f':
      render(std::chars_format::fixed, precision);
      body = buf;
      // The alternate flag keeps the point when no decimals follow: "%#.0f" with 3.0 gives "3.".
      if (s.alt && precision == 0)
        body += '.';
      break;
    case 'e':
      render(std::chars_format::scientific, precision);
      body = buf;
      if (s.alt && precision == 0)
      {
        const size_t e = body.find('e');
        body.insert(e == std::string::npos ? body.size() : e, 1, '.');
      }
      break;
    case 'g':
    {
      const int p = precision == 0 ? 1 : precision;
      if (!s.alt)
      {
        render(std::chars_format::general, p);
        body = buf;
      }
      else
      {
        // Alternate form: keep trailing zeros and the point.
        render(std::chars_format::scientific, p - 1);
        const size_t e = buf.find('e');
        int x = 0;
        // Reads the exponent after rounding, which decides between the two styles. from_chars does
        // not accept a plus sign, so it is stepped over.
        std::from_chars(buf.data() + e + 1 + (buf[e + 1] == '+' ? 1 : 0), buf.data() + buf.size(), x);
        // "%#g" with 100.0 has p = 6 and x = 2, so fixed style with 3 decimals gives "100.000".
        // 9.9999996 first rounds to 1.00000e+01, so x is 1 and the result is "10.0000".
        if (p > x && x >= -4)
        {
          render(std::chars_format::fixed, p - 1 - x);
          body = buf;
        }
        else
        {
          body = buf;
        }
        // With one significant digit no point has been written yet: "%#.1g" with 5 gives "5" and
        // then "5.".
        if (body.find('.') == std::string::npos)
        {
          const size_t ep = body.find('e');
          body.insert(ep == std::string::npos ? body.size() : ep, 1, '.');
        }
      }
      break;
    }
    case 'a':
    {
      char tmp[128];
      auto r = s.precision < 0 ? std::to_chars(tmp, tmp + sizeof tmp, mag, std::chars_format::hex)
                               : std::to_chars(tmp, tmp + sizeof tmp, mag, std::chars_format::hex, s.precision);
      body.assign(tmp, r.ptr);
      // to_chars writes hexadecimal without "0x". Putting it in the prefix makes zero padding fall
      // between it and the digits.
      prefix += "0x";
      break;
    }
    default:
      break;
    }
    if (upper)
    {
      for (char& ch : body)
        if (ch >= 'a' && ch <= 'z')
          ch = static_cast<char>(ch - 'a' + 'A');
      for (char& ch : prefix)
        if (ch == 'x')
          ch = 'X';
    }
    emitNumber(prefix, body, s, true);
  }

  // A string argument of the output's own width.
  void emitSameWidth(const O* text, const Conversion& s)
  {
    if (!text)
    {
      static constexpr O kNull[] = {O('('), O('n'), O('u'), O('l'), O('l'), O(')'), O(0)};
      text = kNull;
    }
    // The precision also cuts the replacement for a null pointer: "%.3s" prints "(nu".
    emitPadded(text, boundedLength(text, s.precision), s);
  }

  // A string argument of the other width: converted, then cut to the
  // precision without splitting a character.
  template <class C>
  void emitOtherWidth(const C* text, const Conversion& s)
  {
    if (!text)
    {
      static constexpr C kNull[] = {C('('), C('n'), C('u'), C('l'), C('l'), C(')'), C(0)};
      text = kNull;
    }
    Str converted;
    // Characters of the source never produce fewer output units than 1/3 of
    // the source units, so the source can be bounded too.
    const long long bound = s.precision < 0 ? -1 : static_cast<long long>(s.precision) * 4 + 4;
    const size_t n = boundedLength(text, bound);
    if constexpr (kWide)
      appendUtf16FromUtf8(converted, std::string_view(text, n));
    else
      appendUtf8FromUtf16(converted, std::u16string_view(text, n));
    if (s.precision >= 0 && converted.size() > static_cast<size_t>(s.precision))
    {
      size_t cut = static_cast<size_t>(s.precision);
      if constexpr (kWide)
      {
        // If the last unit kept is a high surrogate, its partner would be cut off, so both go.
        if (cut > 0 && converted[cut - 1] >= 0xD800 && converted[cut - 1] <= 0xDBFF)
          --cut;
      }
      else
      {
        // Steps back while the first dropped byte is a continuation. With E2 82 AC and a precision
        // of 2, cut moves from 2 to 0 and nothing is printed.
        while (cut > 0 && (static_cast<unsigned char>(converted[cut]) & 0xC0) == 0x80)
          --cut;
      }
      converted.resize(cut);
    }
    emitPadded(converted.data(), converted.size(), s);
  }

  void emitChar(bool wideArg, const Conversion& s)
  {
    // Character arguments arrive promoted to int size. The result is emitted by length, so a zero
    // character is written out instead of ending the text.
    const unsigned int v = va_arg(*m_ap, unsigned int);
    Str text;
    if constexpr (kWide)
    {
      // A narrow argument maps byte to code unit directly, without UTF-8 decoding: 0xE9 becomes
      // U+00E9.
      text.push_back(wideArg ? static_cast<char16_t>(v) : static_cast<char16_t>(static_cast<unsigned char>(v)));
    }
    else
    {
      if (wideArg)
      {
        const char16_t u = static_cast<char16_t>(v);
        // A single unit cannot carry a surrogate pair, so either half on its own comes out as
        // U+FFFD.
        appendUtf8FromUtf16(text, std::u16string_view(&u, 1));
      }
      else
      {
        text.push_back(static_cast<char>(v));
      }
    }
    emitPadded(text.data(), text.size(), s);
  }

  bool convert(Conversion s)
  {
    switch (s.conv)
    {
    case 'd':
    case 'i':
    {
      const long long v = fetchSigned(s);
      // Negating in unsigned arithmetic avoids overflow for the smallest value, whose magnitude
      // 9223372036854775808 does not fit in long long.
      const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      emitInteger(mag, v < 0, 10, false, s);
      return true;
    }
    case 'u':
      emitInteger(fetchUnsigned(s), false, 10, false, s);
      return true;
    case 'o':
      emitInteger(fetchUnsigned(s), false, 8, false, s);
      return true;
    case 'x':
    case 'X':
      emitInteger(fetchUnsigned(s), false, 16, s.conv == 'X', s);
      return true;
    case 'p':
    {
      // Pointer-sized upper-case hexadecimal, zero-filled.
      const auto v = reinterpret_cast<uintptr_t>(va_arg(*m_ap, void*));
      Conversion ps = s;
      // Two digits per byte: with 8-byte pointers, 0x1F prints as 000000000000001F. Clearing alt
      // keeps the "0x" prefix away.
      ps.precision = static_cast<int>(sizeof(void*) * 2);
      ps.alt = false;
      emitInteger(v, false, 16, true, ps);
      return true;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
    {
      // A long double must be taken from the list as its own type before it is narrowed to double,
      // or the arguments after it would be misread.
      const double v = s.size == Conversion::LD ? static_cast<double>(va_arg(*m_ap, long double)) : va_arg(*m_ap, double);
      emitFloat(v, s);
      return true;
    }
    case 'c':
    case 'C':
    {
      bool wideArg;
      if (s.size == Conversion::L)
        wideArg = true;
      else if (s.size == Conversion::H || s.size == Conversion::HH)
        wideArg = false;
      else
        wideArg = (s.conv == 'c') == kWide;
      emitChar(wideArg, s);
      return true;
    }
    case 's':
    case 'S':
    {
      // Follows the same rule as for characters. A wide string argument is read as char16_t text
      // whatever the width of wchar_t, so "%ls" must not be given a wchar_t pointer where the two
      // differ.
      bool wideArg;
      if (s.size == Conversion::L)
        wideArg = true;
      else if (s.size == Conversion::H || s.size == Conversion::HH)
        wideArg = false;
      else
        wideArg = (s.conv == 's') == kWide;
      if (wideArg)
      {
        const char16_t* text = va_arg(*m_ap, const char16_t*);
        if constexpr (kWide)
          emitSameWidth(text, s);
        else
          emitOtherWidth(text, s);
      }
      else
      {
        const char* text = va_arg(*m_ap, const char*);
        if constexpr (kWide)
          emitOtherWidth(text, s);
        else
          emitSameWidth(text, s);
      }
      return true;
    }
    case 'n':
      // Never written through: formats must not change memory.
      (void)va_arg(*m_ap, void*);
      // The pointer has still been taken from the list, which keeps the following arguments in
      // step.
      return true;
    default:
      return false;
    }
  }

  Str& m_out;
  va_list* m_ap;
};

} // namespace

void QeFormatWideV(std::u16string& out, const char16_t* format, va_list args)
{
  // Cleared before formatting, so neither the format nor a string argument may point into out.
  out.clear();
  va_list ap;
  // The copy leaves the caller's list where it was. It also gives a real va_list object to point
  // at: where va_list is an array type, the parameter is only a pointer and its address would have
  // the wrong type.
  va_copy(ap, args);
  Formatter<char16_t>(out, &ap).run(format);
  va_end(ap);
}

void QeFormatNarrowV(std::string& out, const char* format, va_list args)
{
  out.clear();
  va_list ap;
  va_copy(ap, args);
  Formatter<char>(out, &ap).run(format);
  va_end(ap);
}

std::u16string QeFormatWide(const char16_t* format, ...)
{
  std::u16string out;
  va_list args;
  va_start(args, format);
  QeFormatWideV(out, format, args);
  va_end(args);
  return out;
}

std::string QeFormatNarrow(const char* format, ...)
{
  std::string out;
  va_list args;
  va_start(args, format);
  QeFormatNarrowV(out, format, args);
  va_end(args);
  return out;
}

void QeAppendFormatWide(std::u16string& out, const char16_t* format, ...)
{
  // Formatting into a separate string keeps out untouched until the end, so the arguments may
  // point into its present text.
  std::u16string part;
  va_list args;
  va_start(args, format);
  QeFormatWideV(part, format, args);
  va_end(args);
  out += part;
}

void QeAppendFormatNarrow(std::string& out, const char* format, ...)
{
  std::string part;
  va_list args;
  va_start(args, format);
  QeFormatNarrowV(part, format, args);
  va_end(args);
  // Appended only after formatting is complete, so an exception during formatting leaves out as it
  // was.
  out += part;
}
