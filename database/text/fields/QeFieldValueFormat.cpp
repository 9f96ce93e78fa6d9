// Value formatting: the options of a format text, the rules per data type,
// the safe number formatter and date pictures.

#include <cmath>
#include <ctime>
#include <string>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include "database/core/QeDbHandle.h"
#include "database/text/fields/QeFieldFormat.h"
#include "database/text/fields/QeFieldValueImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeUnitsFormatter.h"

namespace {

// The rows must stand in the order of the QeFieldOption values, because qeFieldOptionInfo() uses
// the value as an index. The last column is the number taken when the format lacks the option: 4
// places for %pr, 46 and 44 are the character codes of "." and ",", 7 asks for all three
// coordinates. Rows with -1 have no useful default.
const QeFieldOptionInfo kOptions[] = {
    {QeFieldOption::kLinearUnits, u"%lu", 2},   {QeFieldOption::kAngularUnits, u"%au", 2},
    {QeFieldOption::kPrecision, u"%pr", 4},     {QeFieldOption::kZeroSuppress, u"%zs", 0},
    {QeFieldOption::kDecimalSep, u"%ds", 46},   {QeFieldOption::kThousandsSep, u"%th", 0},
    {QeFieldOption::kListSep, u"%ls", 44},      {QeFieldOption::kPointParts, u"%pt", 7},
    {QeFieldOption::kConversion, u"%ct", 1},    {QeFieldOption::kPrefixSuffix, u"%ps", -1},
    {QeFieldOption::kTextPrefix, u"%tf", -1},   {QeFieldOption::kByteSize, u"%by", -1},
    {QeFieldOption::kBoolean, u"%bl", -1},      {QeFieldOption::kLineweight, u"%lw", -1},
    {QeFieldOption::kTextCase, u"%tc", -1},     {QeFieldOption::kFileName, u"%fn", -1},
};

// Upper limit for both the width and the precision a format text may ask for: "%64d" is taken,
// "%65d" is refused. It bounds the length of the padding that one conversion can produce.
constexpr int kMaxWidth = 64;

// ---------------------------------------------------------------------------
// The one-conversion formatter.

struct Conversion {
  // Half open: end is one past the letter. In "a%.2fb" the span is 1 to 5, so around() can cut the
  // text before and after it directly.
  int start = -1, end = -1;  // the conversion's span in the format
  // The letter is kept out of this string and stored on its own. The callers append it, with the
  // size that fits the argument they pass, so "%.2lf" is held here as "%.2".
  std::u16string conversion;  // flags, width, precision and letter, rebuilt
  char16_t letter = 0;
};

// Finds the single conversion of the text; false when there is none, more
// than one, or one the formatter does not take.
bool singleConversion(const QeString& format, const char16_t* letters, Conversion& found) {
  const std::u16string_view f = format.view();
  int count = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    // "%%" is a literal percent sign and must not count as a conversion; literal() turns it into
    // "%" later.
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::u16string conversion(u"%");
    while (j < f.size() && (f[j] == u'-' || f[j] == u'+' || f[j] == u' ' || f[j] == u'0' || f[j] == u'#'))
      conversion += f[j++];
    int width = 0, digits = 0;
    // Reads at most three digits, so the sum cannot overflow. A fourth digit is caught by the test
    // below and makes the whole format fail.
    while (j < f.size() && f[j] >= u'0' && f[j] <= u'9' && digits < 3) {
      width = width * 10 + (f[j] - u'0');
      conversion += f[j++];
      ++digits;
    }
    if (width > kMaxWidth || (j < f.size() && f[j] >= u'0' && f[j] <= u'9')) return false;
    if (j < f.size() && f[j] == u'.') {
      conversion += f[j++];
      int precision = 0;
      digits = 0;
      while (j < f.size() && f[j] >= u'0' && f[j] <= u'9' && digits < 3) {
        precision = precision * 10 + (f[j] - u'0');
        conversion += f[j++];
        ++digits;
      }
      if (precision > kMaxWidth || (j < f.size() && f[j] >= u'0' && f[j] <= u'9')) return false;
    }
    while (j < f.size() && (f[j] == u'l' || f[j] == u'L')) ++j;  // sizes are ours to choose
    // The text ended before any conversion letter, as in "50%" or "%5".
    if (j >= f.size()) return false;
    const char16_t letter = f[j];
    // Letters outside the caller's list are refused, since each caller passes one argument of a
    // fixed type and "%s" would read it as a pointer.
    if (std::u16string_view(letters).find(letter) == std::u16string_view::npos) return false;
    // Only one argument is ever passed on, so a second conversion would have nothing to print.
    if (++count > 1) return false;
    found.start = static_cast<int>(i);
    found.end = static_cast<int>(j + 1);
    found.conversion = conversion;
    found.letter = letter;
    // Continue behind the letter; the loop's own step moves past it.
    i = j;
  }
  return count == 1;
}

// The literal text around the conversion, "%%" made "%".
QeString literal(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') ++i;
  }
  return QeString(std::u16string_view(out));
}

// Joins the text before the conversion, the finished number and the text after it. Only the outer
// parts go through literal(); the number is added as it is. With "~%.1f%%" and 2.5 the result is
// "~2.5%".
QeString around(const QeString& format, const Conversion& c, const std::u16string& number) {
  const std::u16string_view f = format.view();
  QeString out = literal(f.substr(0, static_cast<std::size_t>(c.start)));
  out += QeString(std::u16string_view(number));
  out += literal(f.substr(static_cast<std::size_t>(c.end)));
  return out;
}

// ---------------------------------------------------------------------------
// Option helpers.

QeString bracketText(const QeString& format, int from, int& closeAt) {
  // closeAt is -1 when the bracket is not closed. Callers must test it, because the empty result
  // alone could also mean "[]".
  closeAt = format.find(u']', from);
  if (closeAt < 0) return QeString();
  return format.mid(from, closeAt - from);
}

// "%ps[prefix,suffix]".
void prefixSuffix(const QeString& format, QeString& prefix, QeString& suffix) {
  const int at = format.find(u"%ps");
  if (at < 0) return;
  // Skips the three characters of the code and the opening bracket. "%ps[~, mm]" gives the prefix
  // "~" and the suffix " mm". Without a comma both stay as they were; without the closing bracket
  // only the prefix is set.
  const int open = at + 4;
  const int comma = format.find(u',', open);
  if (comma < 0) return;
  prefix = format.mid(open, comma - open);
  const int close = format.find(u']', comma + 1);
  if (close >= 0) suffix = format.mid(comma + 1, close - comma - 1);
}

// The factor a length is multiplied by before formatting. "%ct8[25.4]" takes it from the brackets,
// so 2 is shown as 50.8; digits 2, 3 and 4 stand for fixed factors. A missing option, another
// digit or an incomplete bracket gives 1.0 and leaves the value alone.
double conversionFactor(const QeString& format) {
  const int at = format.find(u"%ct");
  if (at < 0 || at + 3 >= format.length()) return 1.0;
  switch (format[at + 3]) {
    case u'2': return 12.0;
    case u'3': return 1.0 / 12.0;
    case u'4': return 1.0 / 144.0;
    case u'8': case u'9': {
      int close = -1;
      const QeString number = bracketText(format, at + 5, close);
      if (close < 0 || at + 4 >= format.length() || format[at + 4] != u'[') return 1.0;
      return number.toDouble();
    }
    default: return 1.0;
  }
}

// Groups the first run of digits only, and only when it is followed by the decimal sign or the end
// of the text. Forms such as feet and inches or fractions, where the digits are followed by
// something else, are left unchanged.
void insertThousands(QeString& number, char16_t separator, char16_t decimal) {
  if (separator == 0) return;
  std::u16string text(number.view());
  std::size_t start = 0;
  while (start < text.size() && (text[start] < u'0' || text[start] > u'9')) ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
  if (end < text.size() && text[end] != decimal && text[end] != u'.') return;  // not a plain number
  // Works from the right, so an insertion never shifts a position still to be visited. For
  // "1234567" the separators go in at 4 and then at 1, giving "1,234,567"; "123" stops at once
  // because 3 is not greater than 0 + 3.
  for (std::size_t pos = end; pos > start + 3;) {
    pos -= 3;
    text.insert(pos, 1, separator);
  }
  number = QeString(std::u16string_view(text));
}

// The expression form of a decimal length: plain, unabbreviated.
QeString plainNumber(double x) {
  // Zero is answered first; it would otherwise fall into the small-number branch below and come
  // out with an exponent.
  if (x == 0.0) return QeString(u"0.000000000000000");
  std::u16string out;
  int limit = 17;
  if (x < 0) {
    out = u"-";
    x = -x;
    limit = 18;
  }
  // Very large and very small values take the exponent form, because the cut to a fixed length
  // below would cost them digits.
  if (x > 999998.0 || x <= 0.00001) {
    out += QeFormatWide(u"%.15E", x);
    return QeString(std::u16string_view(out));
  }
  out += QeFormatWide(u"%.19f", x);
  // The limit counts characters, so zeros after the point would use up digits. For 0.05 the
  // logarithm is about -1.3, its ceiling -1, and the limit grows from 17 to 18 to make up for the
  // one leading zero.
  if (x < 1.0) limit -= static_cast<int>(std::ceil(std::log10(x)));
  // The text is cut, not rounded: 12.5 is printed with 19 decimals and shortened to 17 characters,
  // "12.50000000000000". A minus sign has already raised the limit by one, so both signs show the
  // same digits.
  if (static_cast<int>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
  return QeString(std::u16string_view(out));
}

// Formats one length. With forPoint the thousands separator, the conversion factor, the prefix and
// the suffix are all left out, so that pointRule() can join bare numbers. The expression form also
// drops them and fixes the decimal sign to a point, whatever the format says.
QeString lengthRule(double x, const QeString& format, std::int32_t flags, bool forPoint = false) {
  const bool expression = (flags & QeValue::kForExpression) != 0;
  int units = qeFieldOptionNumber(format, QeFieldOption::kLinearUnits);
  int zs = qeFieldOptionNumber(format, QeFieldOption::kZeroSuppress);
  char16_t decimal = static_cast<char16_t>(qeFieldOptionNumber(format, QeFieldOption::kDecimalSep));
  char16_t thousands = forPoint ? 0 : static_cast<char16_t>(qeFieldOptionNumber(format, QeFieldOption::kThousandsSep));
  // The expression form keeps the stored value, so the %ct factor is not baked into the text.
  if (!expression && !forPoint) x *= conversionFactor(format);
  int precision = qeFieldOptionNumber(format, QeFieldOption::kPrecision);
  // Overrides %pr. The expression form below sets its own precision after this, so there the flag
  // makes no difference.
  if (flags & QeValue::kUseMaximumPrecision) precision = 16;
  QeString out, suffix;
  if (!forPoint) {
    if (format.find(u"%qf1 SQ. FT.") >= 0) suffix = u" SQ. FT.";
    else if (!expression) prefixSuffix(format, out, suffix);
  }
  if (expression) {
    thousands = 0;
    decimal = u'.';
    if (units == 3 || units == 4) {
      zs = 11;
      precision = 15;
    } else if (units == 5) {
      units = 2;
      zs = 0;
      precision = 16;
    } else {
      zs = 0;
      precision = 16;
    }
  }
  // Decimal units, including unit 5 mapped to 2 just above, go through plainNumber() and not
  // through the units formatter; precision and zs are then not used.
  if (expression && units == 2) {
    out += plainNumber(x);
  } else {
    try {
      // The grouping has to follow the formatting and needs the same decimal sign, since that sign
      // tells insertThousands() where the whole part ends.
      QeString number = QeUnitsFormatter::formatLinear(x, units, precision, zs, 0, decimal);
      insertThousands(number, thousands, decimal);
      out += number;
    } catch (const QeError&) {
      // the number is left out, the rest stays
    }
  }
  if (!expression) out += suffix;
  return out;
}

// Works like lengthRule() but without thousands, conversion factor or the point case. In the
// expression form the unit, precision, zero suppression and decimal sign are fixed and the
// format's own choices ignored.
QeString angleRule(double x, const QeString& format, std::int32_t flags) {
  const bool expression = (flags & QeValue::kForExpression) != 0;
  int units = qeFieldOptionNumber(format, QeFieldOption::kAngularUnits);
  int zs = qeFieldOptionNumber(format, QeFieldOption::kZeroSuppress);
  char16_t decimal = static_cast<char16_t>(qeFieldOptionNumber(format, QeFieldOption::kDecimalSep));
  // The fallback is 0 here, not the 4 of the option table: an angle without %pr has no decimals,
  // while a length without it has four.
  int precision = qeFieldOptionNumber(format, QeFieldOption::kPrecision, 0);
  if (flags & QeValue::kUseMaximumPrecision) precision = 16;
  QeString out, suffix;
  if (expression) {
    units = 0;
    precision = 16;
    zs = 8;
    decimal = u'.';
  } else {
    prefixSuffix(format, out, suffix);
  }
  try {
    out += QeUnitsFormatter::formatAngle(x, units, precision, zs, false, decimal);
  } catch (const QeError&) {
  }
  if (!expression) out += suffix;
  return out;
}

// p must hold three coordinates. The parts number is a bit set: 1 for x, 2 for y, 4 for z, so
// "%pt3" shows x and y. The expression form ignores it and gives all three in brackets with
// commas, such as "[1, 2, 3]" but with each number at full length.
QeString pointRule(const double* p, const QeString& format, std::int32_t flags) {
  const bool expression = (flags & QeValue::kForExpression) != 0;
  int parts = qeFieldOptionNumber(format, QeFieldOption::kPointParts);
  char16_t separator = static_cast<char16_t>(qeFieldOptionNumber(format, QeFieldOption::kListSep));
  if (expression) {
    parts = 7;
    separator = u',';
  }
  const bool x = parts & 1, y = parts & 2, z = parts & 4;
  QeString out;
  if (expression) out += u"[";
  if (x) {
    out += lengthRule(p[0], format, flags, true);
    // A separator is written only when a later part follows, so none is left at the end. With
    // parts 5 the y is skipped and the text is x, separator, z.
    if (separator && (y || z)) {
      out += separator;
      out += u" ";
    }
  }
  if (y) {
    out += lengthRule(p[1], format, flags, true);
    if (separator && z) {
      out += separator;
      out += u" ";
    }
  }
  if (z) out += lengthRule(p[2], format, flags, true);
  if (expression) out += u"]";
  return out;
}

// 1 is upper case, 2 lower case, 3 raises the first character of the text and 4 the first of each
// word. Cases 3 and 4 leave the other characters as they are, so "north WALL" becomes "North WALL"
// under 4.
void textCase(QeString& out, const QeString& format) {
  if (out.isEmpty() || !qeFieldHasOption(format, QeFieldOption::kTextCase)) return;
  switch (qeFieldOptionNumber(format, QeFieldOption::kTextCase, 0)) {
    case 1: out.toUpperInPlace(); break;
    case 2: out.toLowerInPlace(); break;
    case 3: {
      QeString first = out.left(1);
      first.toUpperInPlace();
      out = first + out.mid(1);
      break;
    }
    case 4: {
      std::u16string text(out.view());
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a space starts a new word; a letter after a hyphen or a tab is not raised.
        if (i == 0 || text[i - 1] == u' ') {
          QeString one(std::u16string_view(&text[i], 1));
          one.toUpperInPlace();
          // An upper-case form that is longer than one unit is not used, so the text keeps its
          // length and the loop index stays right.
          if (one.length() == 1) text[i] = one[0];
        }
      }
      out = QeString(std::u16string_view(text));
      break;
    }
    default: break;
  }
}

// n is a bit set: 1 keeps the folder, 2 the name, 4 the extension, which is taken as the last four
// characters. For "C:\a\plan.dwg", 6 gives "plan.dwg", 2 gives "plan", 3 gives "C:\a\plan" and 1
// gives "C:\a". A text without a slash or backslash is returned whole.
QeString fileNamePart(const QeString& path, int n) {
  QeString text = path;
  if (!(n & 4)) text = text.left(std::max(0, text.length() - 4));
  const int slash = text.findLast(u'/');
  const int backslash = text.findLast(u'\\');
  const int sep = slash >= backslash ? slash : backslash;
  if (sep < 0) return text;
  if (n & 2) return (n & 1) ? text : text.mid(sep + 1);
  return text.left(sep);
}

// The first matching option decides and the later ones are not looked at, so the order of the
// tests is part of the behaviour. out must come in empty, since some branches return without
// setting it.
bool formatLong(std::int32_t value, const QeString& format, std::int32_t flags, QeString& out) {
  if (qeFieldHasOption(format, QeFieldOption::kByteSize)) {
    const int n = qeFieldOptionNumber(format, QeFieldOption::kByteSize, 0);
    // The byte option is expected at the very end as "%by" and one digit, and these four
    // characters are cut off. "%.1f%by2" with 1536 leaves "%.1f", and 1536 / 1024 gives "1.5".
    const QeString picture = format.left(std::max(0, format.length() - 4));
    QeString text;
    bool ok = false;
    // An integer conversion is tried before a real one, so whole bytes work with both "%d" and
    // "%.0f" pictures.
    if (n == 1) ok = qeFieldFormatInteger(picture, value, text) || qeFieldFormatReal(picture, value, text);
    else if (n == 2) ok = qeFieldFormatReal(picture, value / 1024.0, text);
    else if (n == 3) ok = qeFieldFormatReal(picture, value / 1048576.0, text);
    else return true;
    out = ok ? text : literal(picture.view());
    return true;
  }
  if (qeFieldHasOption(format, QeFieldOption::kBoolean)) {
    static const char16_t* const kWords[][2] = {
        {u"True", u"False"}, {u"Yes", u"No"}, {u"On", u"Off"}, {u"Enabled", u"Disabled"}};
    // 1 to 4 pick a pair of words, with the word for true first: "%bl2" gives "Yes" for any value
    // other than zero and "No" for zero. Other numbers give "1" or "0".
    const int n = qeFieldOptionNumber(format, QeFieldOption::kBoolean, 0);
    if (n >= 1 && n <= 4) out = kWords[n - 1][value != 0 ? 0 : 1];
    else out = value != 0 ? u"1" : u"0";
    textCase(out, format.left(std::max(0, format.length() - 4)));
    return true;
  }
  if (qeFieldHasOption(format, QeFieldOption::kLineweight)) {
    // The three named lineweights are negative and are not measures, so they return before the
    // number formatting below.
    if (value == -3) out = u"Default";
    else if (value == -2) out = u"ByBlock";
    else if (value == -1) out = u"ByLayer";
    if (value < 0) return true;
    QeString picture = format;
    int found = 0;
    char16_t unit = 0;
    // Each %lw is removed with the character behind it, because its "%l" would otherwise be read
    // as a conversion. The search restarts after each deletion, and the last option found sets the
    // unit.
    for (int at = picture.find(u"%lw"); at >= 0; at = picture.find(u"%lw")) {
      unit = at + 3 < picture.length() ? picture[at + 3] : 0;
      picture.deleteChars(at, at + 3 < picture.length() ? 4 : 3);
      ++found;
    }
    picture.remove(u'\\');
    double converted = value;
    // Lineweights count hundredths of a millimetre: 25 gives 0.25 under "%lw1" and, divided by
    // 25.4 as well, about 0.0098 inches under "%lw2".
    if (unit == u'1') converted = value / 100.0;
    else if (unit == u'2') converted = value / 25.4 / 100.0;
    if (found > 6) {
      out = u"0.00";
      return true;
    }
    QeString text;
    out = qeFieldFormatReal(picture, converted, text) ? text : literal(picture.view());
    return true;
  }
  // This test stands before the two unit rules, so a long whose format has %ds is printed as a
  // bare whole number even when %lu or %au is there too.
  if (qeFieldHasOption(format, QeFieldOption::kDecimalSep)) {
    out = QeString(std::u16string_view(QeFormatWide(u"%d", value)));
    return true;
  }
  if (qeFieldHasOption(format, QeFieldOption::kLinearUnits)) {
    out = lengthRule(value, format, flags);
    return true;
  }
  if (qeFieldHasOption(format, QeFieldOption::kAngularUnits)) {
    out = angleRule(value, format, flags);
    return true;
  }
  QeString text;
  // The format is used only if it holds exactly one integer conversion; everything else falls back
  // to the plain number.
  if (format.find(u'%') >= 0 && qeFieldFormatInteger(format, value, text)) out = text;
  else out = QeString(std::u16string_view(QeFormatWide(u"%d", value)));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

const QeFieldOptionInfo& qeFieldOptionInfo(QeFieldOption option) {
  return kOptions[static_cast<int>(option)];
}

// A plain search for the code anywhere in the text. formatValue() takes "%tf[...]" out beforehand,
// so codes inside that bracket are not found here.
bool qeFieldHasOption(const QeString& format, QeFieldOption option) {
  return format.find(qeFieldOptionInfo(option).text) >= 0;
}

// Reads the signed number right after the first occurrence of the code: "%th44" gives 44. The
// fallback is returned both when the code is missing and when no digit follows it.
int qeFieldOptionNumber(const QeString& format, QeFieldOption option, int fallback) {
  const int at = format.find(qeFieldOptionInfo(option).text);
  if (at < 0) return fallback;
  const std::u16string_view f = format.view();
  std::size_t i = static_cast<std::size_t>(at) + 3;
  bool negative = false;
  if (i < f.size() && (f[i] == u'-' || f[i] == u'+')) negative = f[i++] == u'-';
  if (i >= f.size() || f[i] < u'0' || f[i] > u'9') return fallback;
  long long n = 0;
  while (i < f.size() && f[i] >= u'0' && f[i] <= u'9' && n < 100000000) n = n * 10 + (f[i++] - u'0');
  return static_cast<int>(negative ? -n : n);
}

int qeFieldOptionNumber(const QeString& format, QeFieldOption option) {
  return qeFieldOptionNumber(format, option, qeFieldOptionInfo(option).defaultValue);
}

bool qeFieldFormatInteger(const QeString& format, std::int64_t value, QeString& out) {
  Conversion c;
  if (!singleConversion(format, u"di", c)) return false;
  // The size and letter are added here to match the long long passed below. "%05ld" was held as
  // "%05" and becomes "%05lld"; "%i" ends up the same as "%d".
  c.conversion.insert(c.conversion.size(), u"lld");
  out = around(format, c, QeFormatWide(c.conversion.c_str(), static_cast<long long>(value)));
  return true;
}

bool qeFieldFormatReal(const QeString& format, double value, QeString& out) {
  Conversion c;
  if (!singleConversion(format, u"feEgGF", c)) return false;
  // Here the format's own letter is kept, as all letters in the list take a double.
  c.conversion += c.letter;
  out = around(format, c, QeFormatWide(c.conversion.c_str(), value));
  return true;
}

// ---------------------------------------------------------------------------
// Dates

namespace {

struct LocalTime {
  // month runs from 1 and year is the full year, but weekDay counts from 0 for Sunday and yearDay
  // from 0 for the first day of the year.
  int year, month, day, hour, minute, second, weekDay, yearDay;
};

LocalTime localTimeOf(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // localtime_r returns null when the time cannot be represented; the civil calendar calculation
  // then stands in, without a shift to local time.
  if (!localtime_r(&t, &tm)) {
    const QeFieldCivilTime c = qeFieldCivilFromSeconds(seconds);
    return {c.year, c.month, c.day, c.hour, c.minute, c.second, c.dayOfWeek, 0};
  }
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday, tm.tm_yday};
}

// Month and day names of the default locale; English when ICU has none.
QeString symbol(int kind, int index) {
  static const char16_t* const kMonths[] = {u"January", u"February", u"March", u"April", u"May", u"June",
                                            u"July", u"August", u"September", u"October", u"November", u"December"};
  static const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
  int32_t count = 0;
  const icu::UnicodeString* names = nullptr;
  if (U_SUCCESS(status)) {
    switch (kind) {
      case 0: names = symbols.getMonths(count); break;
      case 1: names = symbols.getShortMonths(count); break;
      case 2: names = symbols.getWeekdays(count); ++index; break;  // ICU counts Sunday as 1
      case 3: names = symbols.getShortWeekdays(count); ++index; break;
      case 4: names = symbols.getAmPmStrings(count); break;
      default: break;
    }
  }
  if (names && index >= 0 && index < count && !names[index].isEmpty())
    return QeString(std::u16string_view(names[index].getBuffer(), static_cast<std::size_t>(names[index].length())));
  switch (kind) {
    // No range check is made here, so callers must pass a month index from 0 to 11; they do so
    // with t.month - 1.
    case 0: return kMonths[index];
    case 1: return QeString(kMonths[index]).left(3);
    case 2: return kDays[index - 1 < 0 ? 0 : index - 1];
    case 3: return QeString(kDays[index - 1 < 0 ? 0 : index - 1]).left(3);
    default: return index == 0 ? QeString(u"AM") : QeString(u"PM");
  }
}

// Pads with zeros for 2 and 4 digits only: 5 gives "05" with 2 and "5" with 1. Longer numbers are
// not cut.
QeString number(int value, int digits) {
  return QeString(std::u16string_view(QeFormatWide(digits == 2 ? u"%02d" : digits == 4 ? u"%04d" : u"%d", value)));
}

// A picture of the system's letters; runs of one letter choose the form.
QeString picture(const LocalTime& t, std::u16string_view p) {
  QeString out;
  for (std::size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    // Quoted text is copied without reading its letters, and a pair of quotes with nothing between
    // them gives one quote. If the closing quote is missing, the rest of the picture is taken as
    // text.
    if (c == u'\'') {
      const std::size_t close = p.find(u'\'', i + 1);
      const std::size_t end = close == std::u16string_view::npos ? p.size() : close;
      if (end == i + 1 && close != std::u16string_view::npos) out += u"'";
      else out += QeString(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    const int n = static_cast<int>(run);
    switch (c) {
      case u'd':
        if (n == 1) out += number(t.day, 1);
        else if (n == 2) out += number(t.day, 2);
        else out += symbol(n == 3 ? 3 : 2, t.weekDay);
        break;
      case u'M':
        if (n <= 2) out += number(t.month, n);
        else out += symbol(n == 3 ? 1 : 0, t.month - 1);
        break;
      case u'y':
        if (n == 1) out += number(t.year % 100, 1);
        else if (n == 2) out += number(t.year % 100, 2);
        else out += number(t.year, 4);
        break;
      case u'g': out += u"A.D."; break;
      // The 12-hour clock has no zero: hour 0 and hour 12 both show 12, and 13 shows 1.
      case u'h': out += number(t.hour % 12 == 0 ? 12 : t.hour % 12, n >= 2 ? 2 : 1); break;
      case u'H': out += number(t.hour, n >= 2 ? 2 : 1); break;
      case u'm': out += number(t.minute, n >= 2 ? 2 : 1); break;
      case u's': out += number(t.second, n >= 2 ? 2 : 1); break;
      case u't': {
        const QeString ampm = symbol(4, t.hour < 12 ? 0 : 1);
        out += n == 1 ? ampm.left(1) : ampm;
        break;
      }
      default: out += QeString(p.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

// The time conversions of the run-time's formatting, ours.
QeString timeConversions(const LocalTime& t, std::u16string_view f) {
  QeString out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A percent sign at the very end has no letter to go with it and is copied as it is.
    if (f[i] != u'%' || i + 1 >= f.size()) {
      out += f[i];
      continue;
    }
    bool alternate = false;
    char16_t c = f[++i];
    // "#" asks for the alternate form: numbers lose their leading zero, so the fifth day is "5"
    // and not "05", and %c and %x change to the long pictures with names.
    if (c == u'#' && i + 1 < f.size()) {
      alternate = true;
      c = f[++i];
    }
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c) {
      case u'a': out += symbol(3, t.weekDay); break;
      case u'A': out += symbol(2, t.weekDay); break;
      case u'b': out += symbol(1, t.month - 1); break;
      case u'B': out += symbol(0, t.month - 1); break;
      case u'c':
        if (alternate) out += picture(t, u"dddd, MMMM d, yyyy HH:mm:ss");
        else out += picture(t, u"MM/dd/yy HH:mm:ss");
        break;
      case u'x':
        out += picture(t, alternate ? u"dddd, MMMM d, yyyy" : u"MM/dd/yy");
        break;
      case u'X': out += picture(t, u"HH:mm:ss"); break;
      case u'd': out += number(t.day, alternate ? 1 : 2); break;
      case u'H': out += number(t.hour, alternate ? 1 : 2); break;
      case u'I': out += number(hour12, alternate ? 1 : 2); break;
      // yearDay counts from 0 while %j counts from 001, hence the added one.
      case u'j': out += QeString(std::u16string_view(QeFormatWide(u"%03d", t.yearDay + 1))); break;
      case u'm': out += number(t.month, alternate ? 1 : 2); break;
      case u'M': out += number(t.minute, alternate ? 1 : 2); break;
      case u'p': out += symbol(4, t.hour < 12 ? 0 : 1); break;
      case u'S': out += number(t.second, alternate ? 1 : 2); break;
      case u'y': out += number(t.year % 100, alternate ? 1 : 2); break;
      case u'Y': out += number(t.year, 1); break;
      case u'w': out += number(t.weekDay, 1); break;
      case u'%': out += u"%"; break;
      default: break;  // unknown conversions give nothing
    }
  }
  return out;
}

bool isTimeLetter(char16_t c) { return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't'; }
// Case matters in both lists: "M" is the month and "m" the minute.
bool isDateLetter(char16_t c) { return c == u'd' || c == u'M' || c == u'y' || c == u'g'; }

}  // namespace

QeString qeFieldFormatDate(std::int64_t seconds, const QeString& formatText) {
  // An empty format stands for the long form with weekday, month name, day, year and time.
  const QeString format = formatText.isEmpty() ? QeString(u"%#c") : formatText;
  const LocalTime t = localTimeOf(seconds);
  const int percent = format.findLast(u'%');
  if (percent >= 0) return timeConversions(t, format.view().substr(static_cast<std::size_t>(percent)));
  const std::u16string_view p = format.view();
  std::size_t timeAt = std::u16string_view::npos, dateAt = std::u16string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Letters inside quotes are literal text and must not mark the start of the date or time part.
    if (p[i] == u'\'') quoted = !quoted;
    if (quoted) continue;
    if (timeAt == std::u16string_view::npos && isTimeLetter(p[i])) timeAt = i;
    if (dateAt == std::u16string_view::npos && isDateLetter(p[i])) dateAt = i;
  }
  std::u16string_view datePicture, timePicture;
  if (dateAt == std::u16string_view::npos) {
    timePicture = p;
  } else if (timeAt == std::u16string_view::npos) {
    datePicture = p;
  } else if (timeAt < dateAt) {
    timePicture = p.substr(0, dateAt > 0 ? dateAt - 1 : 0);
    datePicture = p.substr(dateAt);
  } else {
    // The character just before the second part, normally the space between them, is dropped,
    // because the join below adds its own. In "M/d/yyyy h:mm tt" the time starts at 9, so the date
    // picture is the first 8 characters.
    datePicture = p.substr(0, timeAt > 0 ? timeAt - 1 : 0);
    timePicture = p.substr(timeAt);
  }
  QeString out;
  if (!datePicture.empty()) out = picture(t, datePicture);
  if (!timePicture.empty()) {
    const QeString time = picture(t, timePicture);
    // The date part comes first in the result even when the picture starts with the time; the
    // space is added only if there is a date text.
    if (!out.isEmpty()) out += u" ";
    out += time;
  }
  return out;
}

// ---------------------------------------------------------------------------

bool QeValueImpl::formatValue(const QeString& formatText, QeString& out, std::int32_t flagWord) const {
  // Types without a rule are turned away before anything is written, so out is unchanged when the
  // result is false.
  switch (dataType) {
    case QeValue::kLong: case QeValue::kDouble: case QeValue::kString: case QeValue::kDate:
    case QeValue::kPoint: case QeValue::kPoint3d: case QeValue::kObjectId:
      break;
    default:
      return false;
  }
  // "%tf[text]" puts text in front and leaves the format.
  QeString format = formatText, prefix;
  // This has to happen before any option is looked up, since the bracket may hold text that looks
  // like one. "%tf[abc]%lu2" gives the prefix "abc" and leaves "%lu2" as the format.
  const int tf = format.find(u"%tf");
  if (tf >= 0) {
    int close = -1;
    prefix = bracketText(format, tf + 4, close);
    if (close >= 0) format.deleteChars(tf, close - tf + 1);
    else format.deleteChars(tf, std::min(5, format.length() - tf));
  }
  QeString text;
  switch (dataType) {
    case QeValue::kLong: formatLong(longValue, format, flagWord, text); break;
    case QeValue::kDouble:
      // Without a linear or angular option the format is not used at all and %g shows six
      // significant digits, so 1234567 becomes "1.23457e+06".
      if (qeFieldHasOption(format, QeFieldOption::kLinearUnits)) text = lengthRule(doubleValue, format, flagWord);
      else if (qeFieldHasOption(format, QeFieldOption::kAngularUnits)) text = angleRule(doubleValue, format, flagWord);
      else text = QeString(std::u16string_view(QeFormatWide(u"%g", doubleValue)));
      break;
    case QeValue::kString:
      text = stringValue;
      // The file name part is cut out first, so that the case option works on what is left: with
      // case 3 it raises the first letter of the name and not the drive letter.
      if (qeFieldHasOption(format, QeFieldOption::kFileName))
        text = fileNamePart(text, qeFieldOptionNumber(format, QeFieldOption::kFileName, 0));
      textCase(text, format);
      break;
    case QeValue::kDate: text = qeFieldFormatDate(dateValue, format); break;
    case QeValue::kPoint: {
      // A 2D point gets a z of 0.0 to suit pointRule(); as the default is all three parts, that
      // zero is shown unless %pt leaves it out.
      const double p[3] = {point[0], point[1], 0.0};
      text = pointRule(p, format, flagWord);
      break;
    }
    case QeValue::kPoint3d: text = pointRule(point, format, flagWord); break;
    case QeValue::kObjectId: text = idValue.handle().toString(); break;
    default: break;
  }
  // The %tf prefix goes in front for each data type and under each flag, the expression form
  // included.
  out = prefix + text;
  return true;
}
