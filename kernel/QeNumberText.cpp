#include "kernel/QeNumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

// The reading grammar is ours; the rounding is std::from_chars', which is
// correctly rounded (ties to even) for any number of digits. Likewise the
// digits are cut from the exact decimal expansion that std::to_chars gives.

namespace
{
template <class Ch>
bool isDigit(Ch c)
{
  return c >= Ch('0') && c <= Ch('9');
}

template <class Ch>
double parse(const Ch* text, const Ch** end)
{
  if (end)
    *end = text;
  if (!text)
    return 0.0;
  const Ch* s = text;
  while (*s == Ch(' ') || (*s >= Ch(9) && *s <= Ch(13)))
    ++s;
  bool negative = false;
  if (*s == Ch('+') || *s == Ch('-'))
  {
    negative = *s == Ch('-');
    ++s;
  }
  bool sawZero = false;
  while (*s == Ch('0'))
  {
    sawZero = true;
    ++s;
  }
  // Significant digits, without leading zeros; the decimal point position.
  std::string digits;
  long long pointShift = 0; // decimal exponent adjustment from the point
  while (isDigit(*s))
  {
    digits.push_back(static_cast<char>(*s));
    ++s;
  }
  bool sawFraction = false;
  if (*s == Ch('.'))
  {
    const Ch* afterPoint = s + 1;
    const Ch* p = afterPoint;
    if (digits.empty())
    {
      while (*p == Ch('0'))
      {
        ++p;
        --pointShift;
        sawFraction = true;
      }
    }
    while (isDigit(*p))
    {
      digits.push_back(static_cast<char>(*p));
      --pointShift;
      ++p;
      sawFraction = true;
    }
    if (!digits.empty() || sawZero || sawFraction)
      s = p;
  }
  if (digits.empty() && !sawZero && !sawFraction)
    return 0.0; // no number: end stays at the start, sign dropped

  long long exponent = 0;
  if (*s == Ch('e') || *s == Ch('E'))
  {
    const Ch* p = s + 1;
    bool expNegative = false;
    if (*p == Ch('+') || *p == Ch('-'))
    {
      expNegative = *p == Ch('-');
      ++p;
    }
    if (isDigit(*p))
    {
      while (*p == Ch('0'))
        ++p;
      int count = 0;
      long long value = 0;
      while (isDigit(*p))
      {
        if (count < 9)
          value = value * 10 + (*p - Ch('0'));
        ++count;
        ++p;
      }
      if (count > 8 || value >= 20000)
        value = 19999;
      exponent = expNegative ? -value : value;
      s = p;
    }
  }
  if (end)
    *end = s;

  // Trailing zeros of the digits carry no value.
  while (!digits.empty() && digits.back() == '0')
  {
    digits.pop_back();
    ++pointShift;
  }
  if (digits.empty())
    return negative ? -0.0 : 0.0;

  long long decExp = exponent + pointShift; // value = digits * 10^decExp
  long long magnitude = decExp + static_cast<long long>(digits.size()); // value in [0.1, 1) * 10^magnitude
  double result;
  if (magnitude > 310)
    result = std::numeric_limits<double>::infinity();
  else if (magnitude < -330)
    result = 0.0;
  else
  {
    std::string clean = digits;
    clean.push_back('e');
    clean += std::to_string(decExp);
    const char* first = clean.data();
    const char* last = first + clean.size();
    auto [ptr, ec] = std::from_chars(first, last, result, std::chars_format::scientific);
    if (ec == std::errc::result_out_of_range)
      result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc())
      result = 0.0;
  }
  return negative ? -result : result;
}

// Exact decimal expansion of a finite positive double: digits without
// trailing zeros and the exponent of the first digit's place + 1.
void exactDigits(double value, std::string& digits, int& decimalExponent)
{
  char buf[1100];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::scientific, 800);
  (void)ec;
  *ptr = 0;
  digits.clear();
  const char* p = buf;
  const char* e = ptr;
  const char* ePos = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(e - p)));
  for (const char* q = p; q < ePos; ++q)
    if (*q != '.')
      digits.push_back(*q);
  int exp10 = std::atoi(ePos + 1);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  decimalExponent = exp10 + 1;
}

// The digits and decimal exponent of a number written in scientific form
// ("d.ddde±x", NUL-terminated), trailing zeros kept.
void splitScientific(const char* text, const char* end, std::string& digits, int& decimalExponent)
{
  digits.clear();
  const char* ePos = static_cast<const char*>(std::memchr(text, 'e', static_cast<size_t>(end - text)));
  for (const char* q = text; q < ePos; ++q)
    if (*q != '.')
      digits.push_back(*q);
  decimalExponent = std::atoi(ePos + 1) + 1;
}

void shortestDigits(double value, std::string& digits, int& decimalExponent)
{
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::scientific);
  (void)ec;
  *ptr = 0;
  splitScientific(buf, ptr, digits, decimalExponent);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
}

// Keeps `keep` leading digits of an exact expansion, rounding half to even.
// keep may be 0 or negative (the value is then below the kept place).
void roundDigits(std::string& digits, int& decimalExponent, long long keep)
{
  if (keep >= static_cast<long long>(digits.size()))
    return;
  if (keep < 0)
  {
    digits.clear();
    return;
  }
  size_t k = static_cast<size_t>(keep);
  // Compare the dropped tail with one half of the kept place.
  bool roundUp;
  char first = digits[k];
  bool restZero = digits.find_first_not_of('0', k + 1) == std::string::npos;
  if (first > '5')
    roundUp = true;
  else if (first < '5')
    roundUp = false;
  else if (!restZero)
    roundUp = true;
  else
    roundUp = k > 0 && ((digits[k - 1] - '0') & 1); // tie: to even (0 is even)
  digits.resize(k);
  if (roundUp)
  {
    int i = static_cast<int>(k) - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
    {
      digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i < 0)
    {
      digits.insert(digits.begin(), '1');
      ++decimalExponent;
    }
    else
      ++digits[static_cast<size_t>(i)];
  }
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
}

// Correctly rounded (ties to even) significant digits: std::to_chars with a
// precision rounds the exact value.
void significantDigits(double value, int count, std::string& digits, int& decimalExponent)
{
  char buf[1100];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::scientific, count - 1);
  (void)ec;
  *ptr = 0;
  splitScientific(buf, ptr, digits, decimalExponent);
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
}

// Digits through `places` (>= 0) places after the point, correctly rounded.
void fixedDigits(double value, int places, std::string& digits, int& decimalExponent)
{
  std::string buf(static_cast<size_t>(places) + 330, '\0');
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, places);
  (void)ec;
  digits.clear();
  int integerDigits = 0;
  bool afterPoint = false;
  for (const char* q = buf.data(); q < ptr; ++q)
  {
    if (*q == '.')
    {
      afterPoint = true;
      continue;
    }
    if (digits.empty() && *q == '0')
    {
      if (!afterPoint)
        continue;
      --integerDigits; // a zero after the point before the first digit
      continue;
    }
    digits.push_back(*q);
    if (!afterPoint)
      ++integerDigits;
  }
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  decimalExponent = digits.empty() ? -places : integerDigits;
}

// Whether the digits name exactly the point halfway between the value and
// one of its neighbours: such a string reads back to the value only by the
// tie-to-even rule. The halfway points need one bit more than a double.
static_assert(std::numeric_limits<long double>::digits >= std::numeric_limits<double>::digits + 1,
              "halfway points of doubles must be exact in long double");
bool onTieBoundary(double value, const std::string& digits, int decimalExponent)
{
  for (double neighbour : {std::nextafter(value, 0.0), std::nextafter(value, HUGE_VAL)})
  {
    if (std::isinf(neighbour))
      continue;
    const long double halfway = (static_cast<long double>(value) + neighbour) / 2;
    // Its exact expansion: at most 1100 significant digits for any double.
    char buf[1200];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf) - 1, halfway, std::chars_format::scientific, 1100);
    if (ec != std::errc())
      continue;
    *ptr = 0;
    std::string exact;
    int exactExponent = 0;
    splitScientific(buf, ptr, exact, exactExponent);
    while (exact.size() > 1 && exact.back() == '0')
      exact.pop_back();
    if (exact == digits && exactExponent == decimalExponent)
      return true;
  }
  return false;
}

bool readsBackTo(double value, const std::string& digits, int decimalExponent)
{
  const std::string text = "0." + digits + "e" + std::to_string(decimalExponent);
  double read = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), read);
  (void)ptr;
  return ec == std::errc() && read == value;
}

// The shortest digits strictly inside the value's rounding interval (mode
// 1): where the shortest string is a tie boundary, the first longer
// correctly rounded string that reads back and is none.
void shortestStrictDigits(double value, std::string& digits, int& decimalExponent)
{
  shortestDigits(value, digits, decimalExponent);
  if (!onTieBoundary(value, digits, decimalExponent))
    return;
  for (int count = static_cast<int>(digits.size()) + 1; count <= std::numeric_limits<double>::max_digits10; ++count)
  {
    std::string candidate;
    int exponent = 0;
    significantDigits(value, count, candidate, exponent);
    if (readsBackTo(value, candidate, exponent) && !onTieBoundary(value, candidate, exponent))
    {
      digits = candidate;
      decimalExponent = exponent;
      return;
    }
  }
}
} // namespace

double StringToDouble(const char16_t* text, const char16_t** end) { return parse(text, end); }

double StringToDouble(const char* text, const char** end) { return parse(text, end); }

int DoubleToDigits(double value, int mode, int ndigits, char* out, int outSize, int& decimalExponent, bool& negative)
{
  if (mode < 0 || mode > 9)
    mode = 0;
  if (mode >= 6)
    mode -= 4;
  negative = std::signbit(value);
  value = std::fabs(value);
  std::string digits;
  if (std::isinf(value) || std::isnan(value))
  {
    digits = std::isinf(value) ? "Infinity" : "NaN";
    decimalExponent = 9999;
  }
  else if (value == 0.0)
  {
    digits = "0";
    decimalExponent = 1;
  }
  else if (mode == 0)
    shortestDigits(value, digits, decimalExponent);
  else if (mode == 1)
    shortestStrictDigits(value, digits, decimalExponent);
  else
  {
    long long keep;
    if (mode == 2 || mode == 4)
    {
      keep = ndigits < 1 ? 1 : std::min(ndigits, 800);
      significantDigits(value, static_cast<int>(keep), digits, decimalExponent);
    }
    else if (ndigits >= 0)
    {
      fixedDigits(value, std::min(ndigits, 1100), digits, decimalExponent);
      keep = 0;
    }
    else
    {
      // Places before the point: cut the exact expansion.
      exactDigits(value, digits, decimalExponent);
      int exp = decimalExponent;
      keep = static_cast<long long>(exp) + ndigits;
      if (keep < 0)
        digits.clear();
      else if (keep == 0)
      {
        bool up = digits[0] > '5' || (digits[0] == '5' && digits.find_first_not_of('0', 1) != std::string::npos);
        if (up)
        {
          digits = "1";
          decimalExponent = exp + 1;
        }
        else
          digits.clear();
      }
      else
        roundDigits(digits, decimalExponent, keep);
      if (digits.empty())
        decimalExponent = -ndigits;
    }
    if (mode == 4 || mode == 5)
    {
      // Stop early when a shorter string already reads back to the value.
      std::string shortest;
      int shortestExp = 0;
      shortestDigits(value, shortest, shortestExp);
      long long limit = mode == 4 ? keep : static_cast<long long>(shortestExp) + ndigits;
      if (static_cast<long long>(shortest.size()) <= limit && shortest.size() < digits.size())
      {
        digits = shortest;
        decimalExponent = shortestExp;
      }
    }
  }
  int n = static_cast<int>(digits.size());
  if (outSize <= 0)
    return 0;
  if (n >= outSize)
    n = outSize - 1;
  std::memcpy(out, digits.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}
