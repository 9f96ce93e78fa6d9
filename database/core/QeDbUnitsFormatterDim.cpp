// Numbers of dimension texts. The text of each unit format is laid out here
// from the engine's own double formatting, so that it reads the same on
// every platform and in every locale.

#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "database/core/QeDbUnitsFormatter.h"
#include "kernel/QeFormatDouble.h"

namespace {

QeString fixedText(double value, int decimals) {
  QeString text;
  if (value == 0.0) value = 0.0;  // no "-0"
  FormatDouble(text, value, u'f', decimals < 0 ? 0 : decimals);
  return text;
}

// Half up to a multiple of the rounding, without the bias of the decimal
// rounding (the fraction and scientific forms).
double roundToMultiple(double value, double rounding) {
  // The sign of the rounding is ignored, and a rounding near zero means none, which also avoids
  // dividing by zero. With rounding 0.5, 2.3 gives floor(4.6 + 0.5) = 5 steps, so 2.5.
  const double r = std::fabs(rounding);
  return r > 1e-10 ? std::floor(value / r + 0.5) * r : value;
}

// Builds one of three forms; 3 1/2 serves as the example. Inside a tolerance stack the slash is
// escaped, as 3 1\/2, so it does not act as a stack divider of its own. The inline form is 3 1/2.
// Otherwise the fraction becomes a stacked group with its own height factor, placed directly after
// the whole part without a space. withWhole false leaves out the whole number in all three.
QeString fractionText(int whole, int numerator, int denominator, double height, int fractionFormat, bool inStack,
                      bool flat, bool withWhole) {
  QeString text;
  if (inStack) {
    if (withWhole)
      text.format(u"%i %i\\/%i", whole, numerator, denominator);
    else
      text.format(u"%i\\/%i", numerator, denominator);
  } else if (flat || (fractionFormat != 0 && fractionFormat != 1)) {
    if (withWhole)
      text.format(u"%i %i/%i", whole, numerator, denominator);
    else
      text.format(u"%i/%i", numerator, denominator);
  } else {
    const char16_t* stack = fractionFormat == 1 ? u"#" : u"/";
    QeString tail;
    tail.format(u"{\\H%.6lfx;\\S%i%ls%i;}", height, numerator, stack, denominator);
    if (withWhole) text.format(u"%i", whole);
    text += tail;
  }
  return text;
}

QeString formatFractional(double value, const QeDimNumberStyle& style, int fractionFormat) {
  int whole = 0, numerator = 0, denominator = 1;
  // The rounding comes first, then the split to the finest fraction. With no rounding and decimals
  // 4, 2.3 is 36.8 sixteenths, which round to 37 and give 2 5/16.
  qedbDimSplitFraction(roundToMultiple(value, style.rounding), style.decimals, whole, numerator, denominator);
  QeString text;
  if (numerator == 0) return text.format(u"%i", whole);
  // The numerator is negative only when the whole part is 0, so the minus is added here: -0.5
  // gives -1/2. For -2.5 the whole part already brings the sign.
  if (numerator < 0) text = QeString(u"-");
  return text + fractionText(whole, std::abs(numerator), denominator, style.fractionHeight, fractionFormat,
                             style.inStack, style.flat, whole != 0);
}

QeString formatArchitectural(double value, const QeDimNumberStyle& style, bool noZeroFeet, bool noZeroInches) {
  int whole = 0, numerator = 0, denominator = 1;
  qedbDimSplitFraction(roundToMultiple(value, style.rounding), style.decimals, whole, numerator, denominator);
  // The sign is set aside while the text is built and put in front at the end, so the minus stands
  // before the feet or the inches and not inside the fraction.
  const bool negativeFraction = numerator < 0;
  numerator = std::abs(numerator);
  const int feet = whole / 12;
  const int inches = whole % 12;
  QeString inchPart;
  if (numerator != 0) {
    const int format = style.fractionFormat;
    // The short form drops the 0 before a fraction under one inch. With fraction format 2 and zero
    // feet suppressed, 0.5 gives 1/2", while 12.5 keeps the zero as 1'-0 1/2". Stack halves and
    // flat text keep it in any case.
    const bool shortForm = !style.inStack && !style.flat && format >= 0 && format <= 2 && noZeroFeet &&
                           inches == 0 && feet <= 0;
    if (style.inStack || style.flat || (format >= 0 && format <= 2))
      inchPart = fractionText(inches, numerator, denominator, style.fractionHeight, format, style.inStack, style.flat,
                              !shortForm);
    if (!inchPart.isEmpty()) inchPart += u"\"";
  } else if (!(inches == 0 && noZeroInches)) {
    inchPart.format(u"%i\"", inches);
  }
  QeString text;
  if (feet == 0 && noZeroFeet) {
    text = inchPart;
  } else {
    text.format(u"%i'", feet);
    if (!(inchPart.isEmpty() && noZeroFeet)) {
      text += u"-";
      text += inchPart;
    }
  }
  // A zero with both feet and inches suppressed has no text at all. Half of a stack, or the text
  // after a plus-minus sign, still needs something to show, so it gets 0 inches.
  if (text.isEmpty() && (style.inStack || style.flat)) text = QeString(u"0\"");
  return negativeFraction ? QeString(u"-") + text : text;
}

QeString formatEngineering(double value, const QeDimNumberStyle& style) {
  // The whole length is rounded before it is split into feet and inches. With 2 decimals and no
  // rounding, 23.999 becomes 24 and so 2 feet; splitting first would give 1 foot and 12.00 inches.
  const double v = qedbDimRoundValue(value, style.rounding, style.decimals);
  const double feet = std::floor(v / 12.0);
  const double inches = std::fmod(v, 12.0);
  const int bits = style.zeroSuppression;
  const QeString inchText =
      qedbDimFormatDecimal(inches, style.decimals, style.rounding, bits & 4, bits & 8, 0);
  const int feetMode = bits & 3;
  // The two low bits are a mode, not separate switches: 0 suppresses zero feet and zero inches, 1
  // keeps both, 2 suppresses only zero inches and 3 only zero feet.
  const bool noZeroFeet = feetMode == 0 || feetMode == 3;
  const bool noZeroInches = feetMode == 0 || feetMode == 2;
  QeString text;
  if (feet == 0.0 && noZeroFeet) return text.format(u"%ls\"", inchText.c_str());
  // The tolerance lets a tiny remainder of fmod count as no inches.
  if (std::fabs(inches) <= 1e-10 && noZeroInches) return text.format(u"%i'", static_cast<int>(feet));
  return text.format(u"%i'-%ls\"", static_cast<int>(feet), inchText.c_str());
}

// The decimal form with the locale's separators and its groups of three.
QeString formatLocaleDecimal(double value, const QeDimNumberStyle& style) {
  char16_t point = u'.', grouping = 0;
  qedbUserNumericSeparators(point, grouping);
  // The text already carries the locale's decimal point, which is why the search for the end of
  // the whole part looks for that character and not for ".".
  QeString text = qedbDimFormatDecimal(value, style.decimals, style.rounding, style.zeroSuppression & 4,
                                       style.zeroSuppression & 8, point);
  if (!grouping) return text;
  const std::u16string whole(text.view());
  size_t end = whole.find(point);
  if (end == std::u16string::npos) end = whole.size();
  size_t begin = 0;
  while (begin < end && (whole[begin] < u'0' || whole[begin] > u'9')) ++begin;  // a sign stays in front
  if (end - begin <= 3) return text;
  std::u16string out = whole.substr(0, begin);
  for (size_t i = begin; i < end; ++i) {
    // A separator goes in wherever a multiple of three digits remains: in 1234567.5 that is before
    // the 2 and before the 5 of the whole part. The test on begin stops 123456 from starting with
    // one.
    if (i > begin && (end - i) % 3 == 0) out.push_back(grouping);
    out.push_back(whole[i]);
  }
  out += whole.substr(end);
  return QeString(out.c_str(), static_cast<int>(out.size()));
}

}  // namespace

double qedbDimRoundValue(double value, double rounding, int decimals) {
  const double r = std::fabs(rounding);
  if (r > 1e-10) {
    // The small subtraction sends an exact half down in this step: 0.25 with rounding 0.5 gives 0.
    const double q = (value - 1e-11) / r;
    const double f = std::floor(q);
    value = (q - f >= 0.5 ? f + 1.0 : f) * r;
  }
  const double p = std::pow(10.0, -decimals);
  // A rounding at least as coarse as the last decimal makes the second step needless; with
  // rounding 0.25 and 1 decimal the value leaves here as a multiple of 0.25.
  if (r >= p) return value;
  // The bias here goes upwards, so a half that is stored slightly too low still rounds up: 1.005
  // with 2 decimals gives 1.01, where the bare quotient would fall just under 100.5.
  const double q = (value + 1e-10) / p;
  const double f = std::floor(q);
  return (q - f >= 0.5 ? f + 1.0 : f) * p;
}

QeString qedbDimFormatDecimal(double value, int decimals, double rounding, bool suppressLeading, bool suppressTrailing,
                              char16_t separator) {
  std::u16string text(fixedText(qedbDimRoundValue(value, rounding, decimals), decimals).view());
  if (suppressLeading) {
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == u'0') ++zeros;
    text.erase(0, zeros);
  }
  // Zeros are cut only behind a decimal point, so 100 without decimals stays 100. The point must
  // still be "." here, so the separator is swapped in afterwards.
  if (suppressTrailing && decimals > 0 && text.find(u'.') != std::u16string::npos) {
    while (!text.empty() && text.back() == u'0') text.pop_back();
    if (!text.empty() && text.back() == u'.') text.pop_back();
  }
  // Suppressing both ends can use up the whole text: 0.00 becomes .00 and then nothing. A single 0
  // is put back.
  if (text.empty()) text.push_back(u'0');
  if (separator)
    for (char16_t& c : text)
      if (c == u'.') c = separator;
  return QeString(text.c_str(), static_cast<int>(text.size()));
}

QeString qedbDimFormatScientific(double value, int decimals, double rounding) {
  QeString text;
  double v = roundToMultiple(value, rounding);
  if (v == 0.0) v = 0.0;
  FormatDouble(text, v, u'E', decimals < 0 ? 0 : decimals);
  // Three exponent digits; two are shown unless the exponent needs three.
  const int e = text.find(u'E');
  // Drops one leading zero of a three-digit exponent: 1.5E+005 becomes 1.5E+05, while 1.5E+100 is
  // left alone.
  if (e >= 0 && e + 2 < text.length() && text.c_str()[e + 2] == u'0' && text.length() - (e + 2) == 3)
    text = text.left(e + 2) + text.mid(e + 3);
  return text;
}

// A value between -1 and 0 has no whole part to carry its sign: its
// numerator is negative.
void qedbDimSplitFraction(double value, int precision, int& whole, int& numerator, int& denominator) {
  if (precision < 0) precision = 0;
  // The limit keeps the denominator, at most 2 to the power 30, within an int.
  if (precision > 30) precision = 30;
  const double d = std::ldexp(1.0, precision);
  // Rounding the full value before taking its whole part lets a carry through: 2.99 in sixteenths
  // rounds to 48/16, so the result is 3 with no fraction instead of 2 16/16.
  const double a = std::floor(std::fabs(value) * d + 0.5) / d;
  const double w = std::floor(a);
  int n = static_cast<int>(std::floor((a - w) * d + 0.5));
  int den = static_cast<int>(d);
  // Halving is enough to reduce the fraction since the denominator is a power of two: 8/16 ends as
  // 1/2. The test for zero is needed because 0 stays even and the loop would not end. A zero
  // numerator leaves the denominator unreduced.
  while (n != 0 && n % 2 == 0) {
    n /= 2;
    den /= 2;
  }
  whole = static_cast<int>(value < 0.0 ? -w : w);
  // Below one the fraction is all there is to carry the sign.
  numerator = value < 0.0 && whole == 0 ? -n : n;
  denominator = den;
}

QeString qedbDimFormatValue(double value, const QeDimNumberStyle& style) {
  const int bits = style.zeroSuppression;
  const int feetMode = bits & 3;
  switch (style.units) {
    case 1:
      return qedbDimFormatScientific(value, style.decimals, style.rounding);
    case 2:
      return qedbDimFormatDecimal(value, style.decimals, style.rounding, bits & 4, bits & 8, style.separator);
    case 3:
      return formatEngineering(value, style);
    case 4:
      return formatArchitectural(value, style, feetMode == 0 || feetMode == 3, feetMode == 0 || feetMode == 2);
    case 5:
      return formatFractional(value, style, style.fractionFormat);
    case 6:
      return formatLocaleDecimal(value, style);
    case 7:
      // Format 2 selects the inline fraction whatever the style's own fractionFormat says.
      return formatFractional(value, style, 2);
    default:
      return QeString();
  }
}

void qedbUserNumericSeparators(char16_t& decimalPoint, char16_t& grouping) {
  // The defaults are set first, so every early return below leaves a valid pair: a point and no
  // grouping.
  decimalPoint = u'.';
  grouping = 0;
  const char* name = nullptr;
  // The first variable that is set and not empty decides, so LC_ALL overrides the other two.
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (!name) return;
  std::string locale(name);
  // Cuts the encoding and modifier, so de_DE.UTF-8 is looked up as de_DE. A name with neither is
  // kept whole.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return;
  // ICU reads the separators of a named locale without touching the
  // process's own locale.
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
  if (U_FAILURE(status) || !format) return;
  UChar symbol[8];
  // The status is reset before each query because ICU functions do nothing when handed a failed
  // status. A failed query thus leaves its own default and does not spoil the next one.
  status = U_ZERO_ERROR;
  if (unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status) > 0 && U_SUCCESS(status))
    decimalPoint = symbol[0];
  status = U_ZERO_ERROR;
  if (unum_getSymbol(format, UNUM_GROUPING_SEPARATOR_SYMBOL, symbol, 8, &status) > 0 && U_SUCCESS(status))
    grouping = symbol[0];
  // The handle has to be closed by hand, so no return may be added between the successful open and
  // this call.
  unum_close(format);
}
