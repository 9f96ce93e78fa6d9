/*
 * Turns a double into printf-style text in two stages: DoubleToDigits yields bare digits and a
 * decimal point position D, then one layout helper per style places the point, padding zeros and
 * exponent. The digits read as 0.digits times 10^D, so "12345" with D = 4 means 1234.5. They
 * usually arrive without trailing zeros, which is why the helpers pad. The other two public
 * functions wrap FormatDoubleText and differ only in where the text goes.
 */
#include "kernel/QeFormatDouble.h"

#include "kernel/QeNumberText.h"
#include "kernel/QeString.h"

#include <algorithm>
#include <cstring>

namespace
{
// Precision beyond what any double can use.
constexpr int kMaxPrecision = 1100;

void appendExponent(std::string& out, char letter, int exponent)
{
  out.push_back(letter);
  out.push_back(exponent < 0 ? '-' : '+');
  int e = exponent < 0 ? -exponent : exponent;
  char digits[16];
  int n = 0;
  // A do loop, so that exponent 0 still yields a digit. Digits come out lowest first and are
  // pushed in reverse after the padding: 5 becomes 005.
  do
  {
    digits[n++] = static_cast<char>('0' + e % 10);
    e /= 10;
  } while (e);
  for (int i = n; i < 3; ++i)
    out.push_back('0');
  while (n)
    out.push_back(digits[--n]);
}

// For D <= 0 the zeros after the point come first: "12", D = -2, p = 4 gives 0.0012. Empty digits,
// a value rounded to zero, give only zeros.
void layoutFixed(std::string& out, const std::string& digits, int D, int p)
{
  int n = static_cast<int>(digits.size());
  if (D <= 0)
  {
    out.push_back('0');
    if (p > 0)
    {
      out.push_back('.');
      int zeros = std::min(-D, p);
      out.append(static_cast<size_t>(zeros), '0');
      int places = p - zeros;
      int take = std::min(n, places);
      out.append(digits, 0, static_cast<size_t>(take));
      out.append(static_cast<size_t>(places - take), '0');
    }
    return;
  }
  int intDigits = std::min(D, n);
  out.append(digits, 0, static_cast<size_t>(intDigits));
  out.append(static_cast<size_t>(D - intDigits), '0');
  if (p > 0)
  {
    out.push_back('.');
    int rest = std::max(0, n - D);
    int take = std::min(rest, p);
    // With D beyond the digits ("12", D = 5 for 12000) append would throw out_of_range, even for a
    // zero count.
    if (take)
      out.append(digits, static_cast<size_t>(D), static_cast<size_t>(take));
    out.append(static_cast<size_t>(p - take), '0');
  }
}

void layoutExponential(std::string& out, const std::string& digits, int D, int p, char letter)
{
  int n = static_cast<int>(digits.size());
  out.push_back(n ? digits[0] : '0');
  if (p > 0)
  {
    out.push_back('.');
    int take = std::min(n - 1, p);
    if (take > 0)
      out.append(digits, 1, static_cast<size_t>(take));
    out.append(static_cast<size_t>(p - std::max(take, 0)), '0');
  }
  appendExponent(out, letter, D - 1);
}

void layoutGeneral(std::string& out, std::string digits, int D, int p, int a, bool upper)
{
  // Zero arrives as "0" and is trimmed to nothing here; the integer padding further down puts its
  // 0 back.
  if (a != 1)
    while (!digits.empty() && digits.back() == '0')
      digits.pop_back();
  int n = static_cast<int>(digits.size());
  // The exponent is D - 1, so this is C's %g rule: below -4, or at least p. 0.0001 has D = -3 and
  // stays fixed; 0.00001 becomes 1e-005.
  if (D < -3 || D > p)
  {
    out.push_back(n ? digits[0] : '0');
    if (n <= 1)
    {
      if (a == 1)
      {
        out.push_back('.');
        out.append(static_cast<size_t>(std::max(p - 1, 0)), '0');
      }
      else if (a == 2)
        out += ".0";
    }
    else
    {
      out.push_back('.');
      int take = std::min(n - 1, p - 1);
      out.append(digits, 1, static_cast<size_t>(std::max(take, 0)));
      if (a == 1)
        out.append(static_cast<size_t>(std::max(p - 1 - take, 0)), '0');
    }
    appendExponent(out, upper ? 'E' : 'e', D - 1);
    return;
  }
  if (D <= 0)
  {
    out += "0.";
    out.append(static_cast<size_t>(-D), '0');
    int take = std::min(n, p);
    out.append(digits, 0, static_cast<size_t>(take));
    if (a == 1)
      out.append(static_cast<size_t>(p - take), '0');
    return;
  }
  int intDigits = std::min(D, n);
  out.append(digits, 0, static_cast<size_t>(intDigits));
  out.append(static_cast<size_t>(D - intDigits), '0');
  if (n > D)
  {
    int take = std::min(n - D, std::max(p - D, 0));
    if (take > 0)
    {
      out.push_back('.');
      out.append(digits, static_cast<size_t>(D), static_cast<size_t>(take));
    }
  }
  else if (a == 1)
  {
    out.push_back('.');
    out.append(static_cast<size_t>(std::max(p - D, 0)), '0');
  }
  else if (a == 2)
    out += ".0";
  else if (a > 2)
    out.push_back('.');
}
} // namespace

std::string FormatDoubleText(double value, char style, int precision, int alternate)
{
  // A negative precision becomes 0, not printf's default of 6.
  int p = std::clamp(precision, 0, kMaxPrecision);
  int mode;
  int count;
  switch (style)
  {
  case 'f':
    // Mode 5 counts places after the point and prefers the shortest digits that read back, so 0.1
    // with p = 20 prints zeros after the 1. Mode 2 counts significant digits and has no such
    // shortcut.
    mode = 5;
    count = p;
    break;
  case 'e':
  case 'E':
    mode = 2;
    count = p + 1;
    break;
  case 'g':
  case 'G':
    if (p == 0)
      p = 1;
    mode = 2;
    count = p;
    break;
  default:
    return std::string();
  }
  std::string digits(2 * kMaxPrecision, '\0');
  int D = 0;
  bool negative = false;
  int n = DoubleToDigits(value, mode, count, digits.data(), static_cast<int>(digits.size()), D, negative);
  digits.resize(static_cast<size_t>(n));
  std::string out;
  out.reserve(static_cast<size_t>(n + p + (D > 0 ? D : -D)) + 16);
  if (negative)
    out.push_back('-');
  // 9999 marks infinity and NaN, whose digits are already words; a finite double's D stays below
  // 310.
  if (D == 9999)
  {
    out += digits;
    return out;
  }
  switch (style)
  {
  case 'f': layoutFixed(out, digits, D, p); break;
  case 'e':
  case 'E': layoutExponential(out, digits, D, p, style); break;
  default: layoutGeneral(out, digits, D, p, alternate, style == 'G'); break;
  }
  return out;
}

QeString& FormatDouble(QeString& out, double value, char16_t style, int precision, int alternate)
{
  // Plain narrowing could turn another character into a valid style, as 0x0165 into 'e'; '\0'
  // yields empty text instead.
  std::string text = FormatDoubleText(value, style < 0x80 ? static_cast<char>(style) : '\0', precision, alternate);
  std::u16string wide(text.begin(), text.end());
  out = QeString(std::u16string_view(wide));
  return out;
}

void FormatDoubleChars(char* out, size_t outSize, double value, char style, int precision, int alternate)
{
  // A size of 0 must leave here, since outSize - 1 would wrap round to a huge count.
  if (!out || outSize == 0)
    return;
  std::string text = FormatDoubleText(value, style, precision, alternate);
  size_t n = std::min(text.size(), outSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}
