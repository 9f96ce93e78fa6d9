/*
 * Writes lengths and angles as text in several unit styles and reads such text back, along with
 * integers held to a range. Lengths are in inches, 12 to the foot, and angles in radians, which
 * both directions fold into a single turn. Formatting rounds the whole magnitude before splitting
 * it into feet, inches, degrees or minutes, so that a smaller part does not print as a full larger
 * one. Parsing moves a Scanner from left to right over a copy of the text and picks the form from
 * the mark after each number. Input that fits no form, or leaves characters over, raises
 * eQeInvalidInput.
 */
#include "kernel/QeUnitsFormatter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "kernel/QeError.h"
#include "kernel/QeFormatDouble.h"
#include "kernel/QeNumberText.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeUnitsFormatter, QeRxObject, u"QeUnitsFormatter", QE_RX_NO_CONS)

namespace
{

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr char16_t kFootMark = u'\'';
constexpr char16_t kInchMark = u'"';
// Beyond these magnitudes a kind has no room for its parts: scientific text.
constexpr double kMaxDecimal = 9999999999999998.0;
constexpr double kMaxEngineering = 25769803775.0;
// Equal to 12 * 2147483648, so lengths below it have fewer than 2^31 whole feet.
constexpr double kMaxArchitectural = 25769803776.0;
constexpr double kMaxFractional = 2147483647.0;
// Fractions finer than this do not fit 32-bit numerators and denominators.
constexpr int kMaxFractionPrecision = 30;

using Text = std::u16string;

// Being noreturn, it can close a branch of a function or lambda that must otherwise return a
// value.
[[noreturn]] void invalidInput()
{
  throw QeError(eQeInvalidInput);
}

Text doubleText(double value, char style, int precision)
{
  QeString out;
  FormatDouble(out, value, style, precision, 0);
  return Text(out.view());
}

void appendInt(Text& out, int64_t value)
{
  if (value < 0)
  {
    out += u'-';
    value = -value;
  }
  char16_t digits[24];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse. The body runs at least once, so 0
  // is written as "0".
  do
  {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0)
    out += digits[--n];
}

double pow10(int p)
{
  return std::pow(10.0, static_cast<double>(p));
}

bool roundsToZero(double value, int precision)
{
  // Compares with half a unit of the last decimal shown: at precision 2 the limit is 0.005, so
  // 0.004 counts as zero. Expects a value that is not negative.
  return 0.5 / pow10(precision) > value;
}

// No more than 16 significant digits are asked for.
int limitPrecision(double value, int precision)
{
  if (value > 1e-16)
  {
    double lg = std::log10(value);
    // For values above 1, b is the number of digits before the point: 123.4 gives 3, so a
    // precision of 15 is cut to 13.
    int b = static_cast<int>(std::ceil(lg));
    // An exact power of ten has one digit more than its logarithm says: 1000 gives 3 but has four
    // digits.
    if (std::fabs(std::ceil(lg) - lg) < 1e-16)
      ++b;
    if (b > 16)
      return 0;
    if (b + precision > 16)
      return 16 - b;
    return precision;
  }
  return precision > 15 ? 15 : precision;
}

Text decimalText(double value, int precision, int flags, char16_t separator)
{
  Text text = doubleText(std::fabs(value), 'f', precision);
  // Turns "2.500" into "2.5" and "2.000" into "2". The search for a point protects the zeros of a
  // whole number such as "100".
  if ((flags & QeUnitsFormatter::kTrailingZeros) && precision > 0 && text.find(u'.') != Text::npos)
  {
    while (!text.empty() && text.back() == u'0')
      text.pop_back();
    if (!text.empty() && text.back() == u'.')
      text.pop_back();
  }
  // Must follow the trimming of trailing zeros: "0.000" is then already "0" and the size test
  // keeps it. In the other order ".000" would be trimmed to nothing.
  if ((flags & QeUnitsFormatter::kLeadingZero) && value < 1.0 && text.size() > 1 && text[0] == u'0')
    text.erase(0, 1);
  if (separator != 0 && separator != u'.')
    for (char16_t& ch : text)
      if (ch == u'.')
        ch = separator;
  // Added last because the test for a leading zero looks at the first character.
  if (value < 0.0)
    text.insert(text.begin(), u'-');
  return text;
}

struct Fraction
{
  int64_t whole;
  int64_t numerator;
  int64_t denominator;
};

Fraction fractionOf(double value, int precision)
{
  if (precision > kMaxFractionPrecision)
    precision = kMaxFractionPrecision;
  // The precision is a power of two, so 4 means sixteenths.
  int64_t den = int64_t(1) << precision;
  double d = static_cast<double>(den);
  // Rounds the whole value before splitting it, so the fraction may carry: 11.99 at precision 4
  // gives 192/16, a whole of 12 with no numerator. Callers must expect that.
  double rounded = std::floor(d * value + 0.5) / d;
  double whole = std::floor(rounded);
  int64_t num = static_cast<int64_t>((rounded - whole) * d);
  // The denominator is a power of two, so halving is enough to reduce: 2.375 at precision 4 gives
  // 6/16, then 3/8. A zero numerator leaves the denominator as it is, and callers then write
  // neither.
  while (num != 0 && num % 2 == 0)
  {
    num /= 2;
    den /= 2;
  }
  return {static_cast<int64_t>(whole), num, den};
}

// Smallest displayed steps in one degree: whole degrees at 0, minutes at 1 and 2, seconds at 3 and
// 4, then decimals of a second. Precision 6 gives 360000, hundredths of a second.
double dmsScale(int precision)
{
  if (precision <= 0)
    return 1.0;
  if (precision <= 2)
    return 60.0;
  if (precision <= 4)
    return 3600.0;
  return 3600.0 * pow10(precision - 4);
}

Text dmsText(double degrees, int precision)
{
  double s = dmsScale(precision);
  // Rounded to the displayed step first, so that 10.99999 degrees at precision 4 becomes 39600
  // seconds and prints 11d0'0", not 10d59'60".
  double c = std::floor(s * degrees + 0.5);
  double deg = std::floor(c / s);
  // Rounded again because the subtraction leaves floating-point noise that could drop the minutes
  // by one in the floor below.
  double e = std::floor(s * ((c / s - deg) * 60.0) + 0.5);
  double minutes = std::floor(e / s);
  double seconds = (e / s - minutes) * 60.0;

  Text out;
  appendInt(out, static_cast<int64_t>(deg));
  out += u'd';
  if (precision >= 1)
  {
    appendInt(out, static_cast<int64_t>(minutes));
    out += kFootMark;
  }
  if (precision >= 3)
  {
    out += doubleText(seconds, 'f', precision <= 4 ? 0 : precision - 4);
    out += kInchMark;
  }
  return out;
}

Text scientificText(double value, int precision)
{
  if (precision > 15)
    precision = 15;
  Text text = doubleText(value, 'E', precision);
  // Two exponent digits where the first of three is zero.
  size_t n = text.size();
  // Shortens "1.5E+005" to "1.5E+05". An exponent such as E+100 keeps its three digits because the
  // first is not zero.
  if (n >= 5 && text[n - 3] == u'0' && (text[n - 4] == u'+' || text[n - 4] == u'-') && text[n - 5] == u'E')
    text.erase(n - 3, 1);
  return text;
}

// Joins parts that are already rounded. With no flags, 5 feet 3 1/2 inches reads 5'-3 1/2" without
// dash and 5'3-1/2" with it: dash moves the hyphen from after the feet to before the fraction.
Text architecturalText(bool negative, int64_t feet, int64_t inches, int64_t numerator, int64_t denominator, int flags,
                       bool dash)
{
  Text out;
  if (negative)
    out += u'-';
  bool feetWritten = !(feet <= 0 && (flags & QeUnitsFormatter::kZeroFeet));
  if (feetWritten)
  {
    appendInt(out, feet);
    out += kFootMark;
  }
  if (inches != 0 || numerator != 0)
  {
    if (!dash && feetWritten)
      out += u'-';
    // A zero before a fraction is kept while feet are shown, as in 5'-0 1/2", and dropped once the
    // feet are suppressed, leaving 1/2".
    bool inchesWritten = inches != 0 || feetWritten || !(flags & QeUnitsFormatter::kZeroFeet);
    if (inchesWritten)
      appendInt(out, inches);
    if (numerator != 0)
    {
      if (feetWritten || inchesWritten)
        out += dash ? u'-' : u' ';
      appendInt(out, numerator);
      out += u'/';
      appendInt(out, denominator);
    }
    out += kInchMark;
  }
  else
  {
    // A length that rounded to nothing carries no minus sign.
    if (negative && feet == 0)
      out.erase(0, 1);
    // The zero inches are left out only if feet were written; otherwise the text would be empty.
    if (!(feetWritten && (flags & QeUnitsFormatter::kZeroInches)))
    {
      if (!dash && feetWritten)
        out += u'-';
      out += u'0';
      out += kInchMark;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Parsing

struct Number
{
  double value = 0.0;
  // Tells "3." or "3e0" from "3"; the parsers use it to refuse a smaller unit or a fraction after
  // such a number.
  bool hasPointOrExponent = false;
};

// Cursor over its own copy of the text. The accept methods move only on a match, so callers can
// try alternatives one after another.
class Scanner
{
public:
  explicit Scanner(Text text) : m_text(std::move(text)) {}

  bool atEnd() const { return m_pos >= m_text.size(); }
  char16_t peek() const { return atEnd() ? 0 : m_text[m_pos]; }
  bool accept(char16_t ch)
  {
    if (peek() == ch && !atEnd())
    {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Expects an upper-case ASCII letter, since the lower-case form is found by adding the fixed
  // distance between the two cases.
  bool acceptNoCase(char16_t upper)
  {
    char16_t ch = peek();
    if (!atEnd() && (ch == upper || ch == upper + (u'a' - u'A')))
    {
      ++m_pos;
      return true;
    }
    return false;
  }
  void skipBlanks()
  {
    while (!atEnd() && isBlank(m_text[m_pos]))
      ++m_pos;
  }
  static bool isBlank(char16_t ch) { return ch == u' ' || ch == u'\t'; }
  static bool isDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
  bool atNumber() const { return !atEnd() && (isDigit(peek()) || peek() == u'.'); }
  size_t position() const { return m_pos; }
  // An "e" at this index is never read as an exponent.
  void protectIndex(size_t index) { m_protected = index; }

  // Digits, "." digits, exponent. False when no number starts here.
  bool number(Number& result)
  {
    if (!atNumber())
      return false;
    size_t start = m_pos;
    size_t digits = 0;
    while (!atEnd() && isDigit(peek()))
    {
      ++m_pos;
      ++digits;
    }
    bool special = false;
    if (accept(u'.'))
    {
      special = true;
      while (!atEnd() && isDigit(peek()))
      {
        ++m_pos;
        ++digits;
      }
    }
    // A lone "." starts a number but has no digits, so it raises instead of returning false.
    if (digits == 0)
      invalidInput();
    size_t end = m_pos;
    // The protected index lets the caller keep a final E as a compass direction.
    if (!atEnd() && (peek() == u'e' || peek() == u'E') && m_pos != m_protected)
    {
      ++m_pos;
      accept(u'+');
      accept(u'-');
      size_t expStart = m_pos;
      while (!atEnd() && isDigit(peek()))
        ++m_pos;
      // "e" without digits is consumed and ignored.
      if (m_pos > expStart)
      {
        special = true;
        end = m_pos;
      }
    }
    double value = StringToDouble(m_text.substr(start, end - start).c_str());
    if (!std::isfinite(value))
      invalidInput();
    result.value = value;
    result.hasPointOrExponent = special;
    return true;
  }

  // Plain digits only.
  double digits()
  {
    size_t start = m_pos;
    while (!atEnd() && isDigit(peek()))
      ++m_pos;
    if (m_pos == start)
      invalidInput();
    double value = StringToDouble(m_text.substr(start, m_pos - start).c_str());
    if (!std::isfinite(value))
      invalidInput();
    return value;
  }

private:
  Text m_text;
  size_t m_pos = 0;
  size_t m_protected = Text::npos;
};

bool nearZero(double v)
{
  return std::fabs(v) < 1e-10;
}

bool isWhole(double v)
{
  // Compares with the nearest whole number within 1e-10, so small conversion noise does not make a
  // number fractional.
  return nearZero(v - std::floor(v + 0.5));
}

// "numerator/denominator" after a separator; the denominator exceeds the
// numerator.
double properFraction(Scanner& in)
{
  double num = in.digits();
  if (!in.accept(u'/'))
    invalidInput();
  double den = in.digits();
  // Tested before the division, so a zero denominator never reaches it. 3/4 gives 0.75, while 4/4
  // and 5/4 raise.
  if (nearZero(den) || den < 0.0 || num < 0.0 || !(den > num))
    invalidInput();
  return num / den;
}

// Degrees (with minutes and seconds) as a number of degrees.
double dmsValue(Scanner& in)
{
  bool negative = false;
  if (in.accept(u'-'))
    negative = true;
  else
    in.accept(u'+');

  double total = 0.0;
  bool anyNumber = false, anyMark = false;
  bool haveDegrees = false, haveMinutes = false, haveSeconds = false;
  bool degreesSpecial = false, minutesSpecial = false;
  // Each pass reads one number with its mark, largest unit first: 45d30'36" adds 45, 0.5 and 0.01
  // for 45.51 degrees.
  for (int part = 0; part < 3; ++part)
  {
    Number n;
    bool hasNumber = in.number(n);
    if (in.accept(u'd') || in.accept(u'D'))
    {
      // A degree mark is accepted only as the first mark, so repeated or misplaced degrees raise.
      if (haveDegrees || haveMinutes || haveSeconds)
        invalidInput();
      haveDegrees = true;
      degreesSpecial = n.hasPointOrExponent;
      total += n.value;
    }
    else if (in.accept(kFootMark))
    {
      // Minutes may follow only degrees written as plain digits: 45.5d30' raises.
      if (haveMinutes || haveSeconds || (haveDegrees && degreesSpecial))
        invalidInput();
      haveMinutes = true;
      minutesSpecial = n.hasPointOrExponent;
      total += n.value / 60.0;
    }
    else if (in.accept(kInchMark))
    {
      if (haveSeconds || (haveDegrees && degreesSpecial) || (haveMinutes && minutesSpecial))
        invalidInput();
      haveSeconds = true;
      total += n.value / 3600.0;
    }
    else
    {
      // Neither number nor mark: what is left, such as a direction or unit letter, belongs to the
      // caller.
      if (!hasNumber)
        break;
      // A plain number stands alone.
      if (anyMark)
        invalidInput();
      anyNumber = true;
      total = n.value;
      break;
    }
    anyMark = true;
    anyNumber = anyNumber || hasNumber;
  }
  if (!anyNumber && !anyMark)
    invalidInput();
  return negative ? -total : total;
}

Text trimmedBlanks(const QeString& text)
{
  Text t(text.view());
  size_t b = 0, e = t.size();
  while (b < e && Scanner::isBlank(t[b]))
    ++b;
  // The test against b stops at the start of the text, so one made of blanks alone gives an empty
  // result.
  while (e > b && Scanner::isBlank(t[e - 1]))
    --e;
  return t.substr(b, e - b);
}

} // namespace

// ---------------------------------------------------------------------------

QeString QeUnitsFormatter::formatLinear(double value, int units, int precision, int zeroSuppression, int dashFlag,
                                        char16_t decimalSeparator, const char16_t*)
{
  int p = precision < 0 ? 0 : precision;
  const bool dash = dashFlag != 0;
  const bool negative = value < 0.0;
  double x = std::fabs(value);

  // An unknown kind is formatted as decimal, whereas formatAngle returns empty text for one.
  if (units < kScientific || units > kFractional)
    units = kDecimal;
  switch (units)
  {
  case kDecimal:
    if (x > kMaxDecimal)
      units = kScientific;
    break;
  case kEngineering:
    if (x > kMaxEngineering)
      units = kScientific;
    break;
  case kArchitectural:
    // One fraction step is held back so that rounding up cannot carry the length to the limit
    // itself.
    if (x > kMaxArchitectural - std::ldexp(1.0, -(p > kMaxFractionPrecision ? kMaxFractionPrecision : p)))
      units = kScientific;
    break;
  case kFractional:
    if (x > kMaxFractional)
      units = kScientific;
    break;
  default:
    break;
  }
  // NaN fails each comparison above, so it needs its own test; without it the later casts to
  // int64_t would be undefined.
  if (!std::isfinite(x))
    units = kScientific;

  Text out;
  switch (units)
  {
  case kScientific:
    if (negative)
      out += u'-';
    out += scientificText(x, p);
    break;

  case kDecimal:
  {
    // Limited before the sign is decided, so the zero test uses the precision that is printed:
    // -0.001 at precision 2 loses its minus.
    p = limitPrecision(x, p);
    if (negative && !roundsToZero(x, p))
      out += u'-';
    out += decimalText(x, p, zeroSuppression, decimalSeparator);
    break;
  }

  case kEngineering:
  {
    double scale = pow10(p);
    // Rounding the total first carries into the feet: 23.999 at precision 2 becomes 2400
    // hundredths and prints 2'-0.00" rather than 1'-12.00".
    double t = std::floor(scale * x + 0.5);
    int64_t feet = static_cast<int64_t>(t / scale / 12.0);
    double inches = t / scale - 12.0 * static_cast<double>(feet);
    // The subtraction above can leave a tiny negative remainder, which would otherwise print a
    // second minus sign.
    if (inches < 0.0)
      inches = 0.0;
    p = limitPrecision(inches, p);
    bool inchesZero = roundsToZero(inches, p);
    bool feetWritten = feet > 0 || !(zeroSuppression & kZeroFeet);
    if (negative && !(feet == 0 && inchesZero))
      out += u'-';
    if (feetWritten)
    {
      appendInt(out, feet);
      out += kFootMark;
    }
    if (feetWritten && (zeroSuppression & kZeroInches) && inchesZero)
      break;
    if (!dash && feetWritten)
      out += u'-';
    out += decimalText(inches, p, zeroSuppression, decimalSeparator);
    out += kInchMark;
    break;
  }

  case kArchitectural:
  {
    double l = std::pow(12.0, static_cast<double>(p));
    // This rounding only decides the feet. Its step of 1/12^p is no coarser than the 1/2^p of
    // fractionOf, so when it lifts a length to the next foot, the slightly negative remainder
    // still rounds to 0.
    double o = p > 8 ? x + 0.5 / l : std::floor(l * x + 0.5) / l;
    int64_t feet = static_cast<int64_t>(o / 12.0);
    Fraction f = fractionOf(x - 12.0 * static_cast<double>(feet), p);
    // The fraction can round up to a full foot that the feet count missed: 11.999 at precision 4
    // gives 0 feet and a whole of 12, which becomes 1 foot.
    if (f.whole == 12)
    {
      ++feet;
      f.whole = 0;
    }
    out = architecturalText(negative, feet, f.whole, f.numerator, f.denominator, zeroSuppression, dash);
    break;
  }

  case kFractional:
  {
    Fraction f = fractionOf(x, p);
    // Handled apart because the code below writes neither a zero whole nor a zero numerator and
    // would leave the text empty or a bare minus.
    if (f.whole == 0 && f.numerator == 0)
    {
      out = u"0";
      break;
    }
    if (negative)
      out += u'-';
    if (f.whole != 0)
      appendInt(out, f.whole);
    if (f.numerator != 0)
    {
      if (f.whole != 0)
        out += dash ? u'-' : u' ';
      appendInt(out, f.numerator);
      out += u'/';
      appendInt(out, f.denominator);
    }
    break;
  }
  }
  return QeString(std::u16string_view(out));
}

QeString QeUnitsFormatter::formatAngle(double angle, int units, int precision, int zeroSuppression, bool compact,
                                       char16_t decimalSeparator)
{
  int p = precision < 0 ? 0 : precision;
  if (!std::isfinite(angle))
    return QeString();
  double turns = angle / kTwoPi;
  // Keeps the part of a turn in 0..1. Truncation keeps the sign, so -90 degrees is -0.25 and
  // becomes 0.75, or 270 degrees.
  double f = turns - std::trunc(turns);
  if (f < 0.0)
    f += 1.0;

  Text out;
  switch (units)
  {
  case kDegrees:
  {
    double v = f * 360.0;
    out = decimalText(v, limitPrecision(v, p), zeroSuppression, decimalSeparator);
    break;
  }
  case kDegMinSec:
    out = dmsText(f * 360.0, p > 18 ? 18 : p);
    break;
  case kGrads:
  {
    double v = f * 400.0;
    out = decimalText(v, limitPrecision(v, p), zeroSuppression, decimalSeparator);
    out += u'g';
    break;
  }
  case kRadians:
  {
    double v = f * kTwoPi;
    out = decimalText(v, limitPrecision(v, p), zeroSuppression, decimalSeparator);
    out += u'r';
    break;
  }
  case kSurveyors:
  {
    if (p > 18)
      p = 18;
    double s = dmsScale(p);
    double t = 0.5 / s;
    // Rounded to the displayed step, so an angle that would print as a cardinal direction is
    // recognised as one; t, half a step, absorbs floating-point noise.
    double l = std::floor(s * f * 360.0 + 0.5) / s;
    auto equal = [t](double a, double b) { return std::fabs(a - b) < t; };
    const Text blank = compact ? Text() : Text(u" ");
    if (equal(l, 180.0))
      out = p > 0 ? u"W" : u"S 90d W";
    else if (equal(l, 0.0) || equal(l, 360.0))
      out = p > 0 ? u"E" : u"N 90d E";
    else if (l < 180.0)
    {
      out = u"N";
      if (equal(l, 90.0))
      {
        // Precision 0 spells the direction out as "N 0d E"; higher precisions give just "N".
        if (p == 0)
          out += u" 0d E";
      }
      else
        out += blank + dmsText(std::fabs(90.0 - l), p) + blank + (l < 90.0 ? u"E" : u"W");
    }
    else
    {
      out = u"S";
      if (equal(l, 270.0))
      {
        if (p == 0)
          out += u" 0d E";
      }
      else
        out += blank + dmsText(std::fabs(270.0 - l), p) + blank + (l < 270.0 ? u"W" : u"E");
    }
    break;
  }
  default:
    break;
  }
  return QeString(std::u16string_view(out));
}

double QeUnitsFormatter::unformatLinear(const QeString& text)
{
  Scanner in{Text(text.view())};
  in.skipBlanks();
  bool negative = false;
  if (in.accept(u'-'))
    negative = true;
  else
    in.accept(u'+');

  // The character after this first number picks the form: inches, inches with a fraction, feet
  // with optional inches, or a bare fraction. For 5'-3 1/2" the result is 60 + 3 + 0.5 = 63.5.
  Number first;
  if (!in.number(first))
    invalidInput();

  double result = 0.0;
  if (in.atEnd())
    result = first.value;
  else if (in.accept(kInchMark))
    result = first.value;
  else if (in.accept(u' ') || in.accept(u'-'))
  {
    result = first.value + properFraction(in);
    in.accept(kInchMark);
  }
  else if (in.accept(kFootMark))
  {
    double feet = first.value;
    double inches = 0.0, num = 0.0, den = 1.0;
    bool hasFraction = false;
    if (!in.atEnd())
    {
      // At most one separator is taken, a blank or a hyphen.
      if (!in.accept(u' '))
        in.accept(u'-');
      Number inch;
      if (!in.number(inch))
        invalidInput();
      inches = inch.value;
      if (in.accept(u' ') || in.accept(u'-'))
      {
        if (inch.hasPointOrExponent)
          invalidInput();
        num = in.digits();
        if (!in.accept(u'/'))
          invalidInput();
        den = in.digits();
        if (nearZero(den) || den < 0.0 || num < 0.0 || !(den > num))
          invalidInput();
        hasFraction = true;
      }
      else if (in.accept(u'/'))
      {
        if (inch.hasPointOrExponent)
          invalidInput();
        // In 5'1/2" the number just read was the numerator, not whole inches, so it changes place.
        num = inches;
        inches = 0.0;
        den = in.digits();
        if (nearZero(den) || den < 0.0)
          invalidInput();
        hasFraction = true;
      }
      else if (!(inches < 12.0))
        invalidInput();
      in.accept(kInchMark);
    }
    // Fractional feet stand alone or with zero inches: 2.5' gives 30, while 2.5'6" raises.
    if (!isWhole(feet) && !(nearZero(inches) && nearZero(num) && !hasFraction))
      invalidInput();
    result = feet * 12.0 + inches + num / den;
  }
  else if (in.accept(u'/'))
  {
    double num = first.value;
    if (num < 0.0 || !isWhole(num))
      invalidInput();
    double den = in.digits();
    // Only the denominator is checked against zero here, so an improper fraction is allowed when
    // it stands alone: 5/4 gives 1.25.
    if (nearZero(den) || den < 0.0)
      invalidInput();
    in.accept(kInchMark);
    result = num / den;
  }
  else
    invalidInput();

  // Only blanks at the start are skipped, so trailing text, blanks included, raises.
  if (!in.atEnd())
    invalidInput();
  return negative ? -result : result;
}

double QeUnitsFormatter::unformatAngle(const QeString& text)
{
  Text t = trimmedBlanks(text);
  Scanner in{t};
  bool negative = false;
  for (;;)
  {
    // Signs may repeat, and each minus flips the result: "--45" reads as 45.
    if (in.accept(u'-'))
      negative = !negative;
    else if (!in.accept(u'+') && !in.accept(u' ') && !in.accept(u'\t'))
      break;
  }

  // Reads what follows N or S, with base as that direction in degrees. East lies below north but
  // above south, so "N30dW" gives 90 + 30 = 120, matching what formatAngle writes.
  auto bearing = [&](double base, bool eastAdds) {
    in.accept(u' ');
    // "N45E": the closing E is a direction, not an exponent.
    if (!t.empty() && (t.back() == u'E' || t.back() == u'e'))
      in.protectIndex(t.size() - 1);
    double d = dmsValue(in);
    // A bearing leans at most a quarter turn from north or south.
    if (std::fabs(d) > 90.0)
      invalidInput();
    in.accept(u' ');
    if (in.acceptNoCase(u'E'))
      return eastAdds ? base + d : base - d;
    if (in.acceptNoCase(u'W'))
      return eastAdds ? base - d : base + d;
    invalidInput();
  };

  double degrees = 0.0;
  bool bearingAlone = false;
  if (in.acceptNoCase(u'E'))
  {
    degrees = 0.0;
    bearingAlone = true;
  }
  else if (in.acceptNoCase(u'W'))
  {
    degrees = 180.0;
    bearingAlone = true;
  }
  else if (in.acceptNoCase(u'N'))
  {
    if (in.atEnd())
      degrees = 90.0;
    else
      degrees = bearing(90.0, false);
  }
  else if (in.acceptNoCase(u'S'))
  {
    if (in.atEnd())
      degrees = 270.0;
    else
      degrees = bearing(270.0, true);
  }
  else
    degrees = dmsValue(in);

  double radians = 0.0;
  if (bearingAlone)
  {
    // E and W are complete directions, so no angle or unit letter may follow them.
    if (!in.atEnd())
      invalidInput();
    radians = degrees * kPi / 180.0;
  }
  else
  {
    in.accept(u' ');
    // No unit letter means degrees. A "d" directly after the number was already taken by dmsValue,
    // so this one is met only after a blank.
    if (in.atEnd() || in.acceptNoCase(u'D'))
      radians = degrees * kPi / 180.0;
    else if (in.acceptNoCase(u'G'))
      radians = degrees * kPi / 200.0;
    else if (in.acceptNoCase(u'R'))
      radians = degrees;
    else
      invalidInput();
    if (!in.atEnd())
      invalidInput();
  }

  if (negative)
    radians = -radians;
  double turns = radians / kTwoPi;
  // Drops whole turns; a negative remainder is then lifted by one, so "-90" ends at three quarters
  // of a turn.
  double r = (turns - std::trunc(turns)) * kTwoPi;
  if (r < 0.0)
    r += kTwoPi;
  // Adding a full turn to a tiny negative remainder can round to exactly kTwoPi, which must read
  // as 0 to keep the result below a full turn.
  if (r >= kTwoPi)
    r = 0.0;
  return r;
}

int QeUnitsFormatter::parseBoundedInteger(const QeString& text, int minimum, int maximum)
{
  std::u16string_view t = text.view();
  if (t.empty())
    invalidInput();
  size_t i = 0;
  bool negative = false;
  // One sign at most: "+-5" is not a number.
  if (t[0] == u'+' || t[0] == u'-')
  {
    negative = t[0] == u'-';
    ++i;
  }
  // A sign with no digits after it is refused.
  if (i >= t.size())
    invalidInput();
  int64_t value = 0;
  for (; i < t.size(); ++i)
  {
    if (!Scanner::isDigit(t[i]))
      invalidInput();
    // Past 2^40 the value already exceeds what an int bound can hold, so it stops growing and
    // cannot overflow, while the remaining characters are still checked as digits.
    if (value < (int64_t(1) << 40))
      value = value * 10 + (t[i] - u'0');
  }
  if (negative)
    value = -value;
  // Compared in 64 bits, so the narrowing below happens only once the value lies between two int
  // bounds.
  if (value < minimum || value > maximum)
    invalidInput();
  return static_cast<int>(value);
}
