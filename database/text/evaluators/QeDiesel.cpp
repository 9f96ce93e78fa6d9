// DIESEL evaluation: literal copy, call reading, the function table and the
// service over a database.

#include "database/text/evaluators/QeDiesel.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeFormat.h"
#include "kernel/QeTimeStamp.h"
#include "kernel/QeUnitsFormatter.h"

namespace {

using Text = std::u16string;
// Bounds both the text read for one call and the text an evaluation builds up, in UTF-16 units.
constexpr std::size_t kLimit = kQeDieselResultLimit;
// Counts the function name as well, so a call has at most nine arguments.
constexpr int kMaxPieces = 10;
// Only EVAL is counted here; other nested calls get shorter with each level because they are parts
// of the same input.
constexpr int kMaxEvalDepth = 32;

// Function outcomes.
constexpr int kFailed = 0;
// kOk and kError both mean that the result text is set. With kFailed the function leaves the text
// to dispatch(), which puts in the bad-argument message for the call's name.
constexpr int kOk = 1;
constexpr int kError = 2;

// The error texts, by kind.
enum class DieselError { kBadArguments, kUnknownFunction, kOverflow, kUnreadable };
struct ErrorText {
  DieselError kind;
  const char16_t* format;  // %ls: the upper-cased function name
};
// The backslash in the first format keeps two question marks and a parenthesis from being read as
// a trigraph by compilers that still replace them.
const ErrorText kErrorTexts[] = {
    {DieselError::kBadArguments, u" $(%ls,?\?) "},
    {DieselError::kUnknownFunction, u" $(%ls)?? "},
    {DieselError::kOverflow, u" $(++)"},
    {DieselError::kUnreadable, u"$?"},
};

Text errorText(DieselError kind, const Text& name = Text()) {
  for (const ErrorText& e : kErrorTexts)
    if (e.kind == kind) return QeFormatWide(e.format, name.c_str());
  return Text();
}

// One counter per thread: nested EVALs of one evaluation.
thread_local int t_evalDepth = 0;

// Passed by reference through every nested evaluation. The service is borrowed and has to outlive
// the evaluation.
struct Context {
  QeDieselService& service;
};

// Appends the evaluated text to out. Returns 0 at the end of the text, -1 for a quote left open,
// and otherwise the position just after the call that stopped it. What was produced up to then,
// error text included, stays in out. Declared here because arguments are evaluated from within the
// functions.
int evaluateText(std::u16string_view in, Text& out, Context& ctx);

// ---------------------------------------------------------------------------
// Arguments

struct Call {
  // Holds the arguments as unevaluated text. A function evaluates one by asking for it through
  // text(), integer() or real(), so an argument it does not ask for is not run, and one asked for
  // twice would run twice.
  Text name;
  std::vector<Text> args;
  Context& ctx;
  Text result;

  std::size_t count() const { return args.size(); }

  bool text(std::size_t i, Text& out) const {
    out.clear();
    return evaluateText(args[i], out, ctx) == 0;
  }

  // Folds ASCII letters only, which is enough for "true", "false", the hexadecimal digits and the
  // exponent letter.
  static Text trimmedLower(Text t) {
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
    while (!t.empty() && space(t.back())) t.pop_back();
    std::size_t s = 0;
    while (s < t.size() && space(t[s])) ++s;
    t.erase(0, s);
    for (char16_t& c : t)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return t;
  }

  // "%i": sign, then decimal, "0x" hexadecimal or leading-0 octal.
  bool integer(std::size_t i, long long& out) const {
    // Reading stops at the first character that is no digit of the base, and the rest is ignored:
    // "12abc" gives 12, "1.9" gives 1, "017" gives 15 and "0x1F" gives 31. Text without a single
    // digit fails.
    Text t;
    if (!text(i, t)) return false;
    t = trimmedLower(t);
    if (t == u"false") return out = 0, true;
    if (t == u"true") return out = 1, true;
    std::size_t p = 0;
    bool negative = false;
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) negative = t[p++] == u'-';
    int base = 10;
    if (p + 1 < t.size() && t[p] == u'0' && t[p + 1] == u'x') {
      base = 16;
      p += 2;
    } else if (p < t.size() && t[p] == u'0') {
      // The zero is not skipped, so it counts as a digit and a plain "0" is a valid number.
      base = 8;
    }
    long long value = 0;
    bool any = false;
    for (; p < t.size(); ++p) {
      int digit = -1;
      const char16_t c = t[p];
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      if (digit < 0 || digit >= base) break;
      // Once the value has reached 2^40 further digits are passed over without being added, which
      // keeps the multiplication from overflowing.
      if (value < (1LL << 40)) value = value * base + digit;
      any = true;
    }
    if (!any) return false;
    out = negative ? -value : value;
    return true;
  }

  bool real(std::size_t i, double& out) const {
    Text t;
    if (!text(i, t)) return false;
    t = trimmedLower(t);
    if (t == u"false") return out = 0.0, true;
    if (t == u"true") return out = 1.0, true;
    std::string narrow;
    // A character outside ASCII becomes a question mark, which ends the number there.
    for (char16_t c : t) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    const char* first = narrow.c_str();
    const char* last = first + narrow.size();
    bool negative = false;
    // std::from_chars takes no leading plus, so the sign is read by hand. The next line refuses a
    // second sign, since from_chars would accept a minus and "+-5" would pass as a number.
    if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    if (first < last && (*first == '+' || *first == '-')) return false;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Text after the number is ignored, so "2.5mm" gives 2.5; a value outside the range of a
    // double fails.
    if (ec != std::errc() || ptr == first) return false;
    out = negative ? -value : value;
    return true;
  }
};

// "%.12f" with the zeros that say nothing taken off.
Text formatReal(double value) {
  // 2.5 is printed as "2.500000000000" and cut to "2.5". For 3 the loop stops at "3.0", keeping
  // the digit after the point, and the last step then removes ".0".
  Text t = QeFormatWide(u"%.12f", value);
  if (t.find(u'E') == Text::npos && t.find(u'.') != Text::npos) {
    while (t.size() >= 2 && t.back() == u'0' && t[t.size() - 2] != u'.') t.pop_back();
    if (t.size() > 2 && t.compare(t.size() - 2, 2, u".0") == 0) t.resize(t.size() - 2);
  }
  return t;
}

Text formatInt(long long value) { return QeFormatWide(u"%lld", value); }

// ---------------------------------------------------------------------------
// The functions

int arithmetic(Call& c) {
  // The operators are single characters, so the first one identifies the function. Without
  // arguments the result is 1 for * and /, and 0 for + and -.
  const char16_t op = c.name[0];
  double acc = (op == u'*' || op == u'/') ? 1.0 : 0.0;
  for (std::size_t i = 0; i < c.count(); ++i) {
    double v;
    if (!c.real(i, v)) return kFailed;
    // The first argument replaces the start value, so $(-,10,3,2) is 5 and $(-,5) stays 5 rather
    // than becoming -5.
    if (i == 0) {
      acc = v;
      continue;
    }
    switch (op) {
      case u'+': acc += v; break;
      case u'-': acc -= v; break;
      case u'*': acc *= v; break;
      default:
        if (v == 0.0) return kFailed;  // the call's own error text, not an infinity
        acc /= v;
        break;
    }
  }
  c.result = formatReal(acc);
  return kOk;
}

int compare(Call& c) {
  double a, b;
  if (!c.real(0, a) || !c.real(1, b)) return kFailed;
  const Text& n = c.name;
  bool r;
  // Only = and != use the tolerance; the ordering tests are exact. Two values 1e-11 apart are
  // therefore equal under = and can also satisfy <.
  if (n == u"=") r = std::fabs(a - b) < 1e-10;
  else if (n == u"!=") r = !(std::fabs(a - b) < 1e-10);
  else if (n == u"<") r = a < b;
  else if (n == u">") r = a > b;
  else if (n == u"<=") r = a <= b;
  else r = a >= b;
  c.result = formatInt(r ? 1 : 0);
  return kOk;
}

int logic(Call& c) {
  // The functions work on bits, not on truth values: for 6 and 3, AND gives 2, OR gives 7 and XOR
  // gives 5. AND starts with all bits set so that the first argument passes through unchanged;
  // without arguments it gives 1 and the others 0.
  long long acc = c.name == u"AND" ? ~0LL : 0;
  if (c.count() == 0) acc = c.name == u"AND" ? 1 : 0;
  for (std::size_t i = 0; i < c.count(); ++i) {
    long long v;
    if (!c.integer(i, v)) return kFailed;
    if (c.name == u"AND") acc &= v;
    else if (c.name == u"OR") acc |= v;
    else acc ^= v;
  }
  c.result = formatInt(acc);
  return kOk;
}

// Compares the evaluated texts exactly, case and blanks included, so 1 and 1.0 differ here
// although = treats them as equal.
int eq(Call& c) {
  Text a, b;
  if (!c.text(0, a) || !c.text(1, b)) return kFailed;
  c.result = formatInt(a == b ? 1 : 0);
  return kOk;
}

int eval(Call& c) {
  // The nesting counts for the whole call, its argument included.
  if (t_evalDepth >= kMaxEvalDepth) return kFailed;
  // The destructor brings the counter back on every way out, exceptions included. A count left
  // raised would use up the depth for later evaluations on the same thread.
  struct Depth {
    Depth() { ++t_evalDepth; }
    ~Depth() { --t_evalDepth; }
  } depth;
  Text once;
  // The first pass evaluates the argument as for any function; the second treats the text it
  // yields as an expression. A variable whose value contains a call is thus run, not just shown.
  if (!c.text(0, once)) return kFailed;
  Text twice;
  if (evaluateText(once, twice, c.ctx) != 0) return kFailed;
  c.result = twice;
  return kOk;
}

int fix(Call& c) {
  double v;
  if (!c.real(0, v)) return kFailed;
  // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
  c.result = formatInt(static_cast<long long>(std::trunc(v)));
  return kOk;
}

int ifFunction(Call& c) {
  long long v;
  if (!c.integer(0, v)) return kFailed;
  // Only the chosen branch is evaluated, so an error in the other one does no harm. Without a
  // third argument a false condition gives an empty text.
  if (v != 0) return c.text(1, c.result) ? kOk : kFailed;
  if (c.count() < 3) return kOk;
  return c.text(2, c.result) ? kOk : kFailed;
}

// Counts the items from 0, and the list is a single argument: $(index,1,"a,b,c") gives b. The
// commas are searched after evaluation, so the list can also come from an inner call. An index
// past the last item gives an empty text, a negative one fails.
int index(Call& c) {
  long long i;
  Text list;
  if (!c.integer(0, i) || i < 0 || !c.text(1, list)) return kFailed;
  std::size_t start = 0;
  for (long long k = 0; k < i; ++k) {
    const std::size_t comma = list.find(u',', start);
    if (comma == Text::npos) return kOk;
    start = comma + 1;
  }
  const std::size_t end = list.find(u',', start);
  c.result = list.substr(start, end == Text::npos ? Text::npos : end - start);
  return kOk;
}

// Picks among the call's own arguments, counted from 0 after the index: $(nth,1,a,b,c) gives b.
// Unlike INDEX it fails when the index is too high. Only the picked argument is evaluated.
int nth(Call& c) {
  long long i;
  if (!c.integer(0, i) || i < 0 || static_cast<std::size_t>(i) + 1 >= c.count()) return kFailed;
  return c.text(static_cast<std::size_t>(i) + 1, c.result) ? kOk : kFailed;
}

int strfill(Call& c) {
  Text t;
  long long n;
  if (!c.text(0, t) || !c.integer(1, n)) return kFailed;
  if (n <= 0 || t.empty()) return kOk;
  // Tested before the text is built, so a huge count costs no memory.
  if (static_cast<long long>(t.size()) * n > static_cast<long long>(kLimit) - 1) {
    c.result = errorText(DieselError::kOverflow);
    return kError;
  }
  for (long long k = 0; k < n; ++k) c.result += t;
  return kOk;
}

int strlen(Call& c) {
  Text t;
  if (!c.text(0, t)) return kFailed;
  // Counts UTF-16 units, so a character outside the basic plane counts as two.
  c.result = formatInt(static_cast<long long>(t.size()));
  return kOk;
}

int substr(Call& c) {
  Text t;
  long long start, length = -1;
  if (!c.text(0, t) || !c.integer(1, start)) return kFailed;
  if (c.count() == 3 && !c.integer(2, length)) return kFailed;
  // Positions start at 1: $(substr,abcdef,3,2) gives cd. A start outside the text gives an empty
  // result rather than an error, and a length beyond the end is cut by substr().
  if (start <= 0 || start > static_cast<long long>(t.size())) return kOk;
  if (c.count() == 3 && length <= 0) return kOk;
  c.result = t.substr(static_cast<std::size_t>(start - 1),
                      c.count() == 3 ? static_cast<std::size_t>(length) : Text::npos);
  return kOk;
}

int upper(Call& c) {
  Text t;
  if (!c.text(0, t)) return kFailed;
  QeString s(std::u16string_view{t});
  s.toUpperInPlace();
  c.result = Text(s.view());
  return kOk;
}

// A name as GETENV and GETVAR take it.
Text preparedName(Text t) {
  // Blanks and quotes go from both ends in any mixture, those inside the name stay. The
  // upper-casing applies to environment names as well as to system variables.
  auto strip = [](char16_t ch) { return ch == u' ' || ch == u'"' || ch == u'\''; };
  while (!t.empty() && strip(t.back())) t.pop_back();
  std::size_t s = 0;
  while (s < t.size() && strip(t[s])) ++s;
  QeString name(std::u16string_view(t).substr(s));
  name.toUpperInPlace();
  return Text(name.view());
}

int getenvFunction(Call& c) {
  Text t;
  if (!c.text(0, t)) return kFailed;
  QeString value;
  // A name that is not set gives an empty text, whereas GETVAR reports an unknown variable as an
  // error.
  if (!c.ctx.service.getEnvironment(QeString(std::u16string_view(preparedName(t))), value)) return kOk;
  if (value.length() > static_cast<int>(kLimit) - 1) {
    c.result = errorText(DieselError::kOverflow);
    return kError;
  }
  c.result = Text(value.view());
  return kOk;
}

int getvar(Call& c) {
  Text t;
  if (!c.text(0, t)) return kFailed;
  QeString value;
  if (!c.ctx.service.getVariable(QeString(std::u16string_view(preparedName(t))), value)) return kFailed;
  if (value.length() >= static_cast<int>(kLimit)) {
    c.result = errorText(DieselError::kOverflow);
    return kError;
  }
  c.result = Text(value.view());
  return kOk;
}

int timeFunction(Call& c) {
  // The current time as it is: seconds since 1970, universal time.
  QeTimeStamp now(QeTimeStamp::kInitUniversalTime);
  // Whole days since 1970 times 86400, plus the seconds of the day: noon on 2 January 1970 gives
  // 86400 + 43200 = 129600.
  const long long seconds = (static_cast<long long>(now.julianDay()) - QeTimeStamp::kJulianDay1970) * 86400 +
                            now.msecsPastMidnight() / 1000;
  c.result = QeFormatWide(u"%lld", seconds);
  return kOk;
}

int unitsFunction(Call& c, bool angle) {
  double value;
  if (!c.real(0, value)) return kFailed;
  // These values stand when the service writes nothing, as the database service does without a
  // database. The optional arguments then replace mode, precision and zero handling in that order.
  int aunits = 0, auprec = 0, lunits = 2, luprec = 4, dimzin = 0, unitmode = 0;
  c.ctx.service.getUnitSettings(&aunits, &auprec, &lunits, &luprec, &dimzin, &unitmode);
  long long mode = angle ? aunits : lunits, precision = angle ? auprec : luprec, zs = dimzin;
  if (c.count() > 1 && !c.integer(1, mode)) return kFailed;
  if (c.count() > 2 && !c.integer(2, precision)) return kFailed;
  if (c.count() > 3 && !c.integer(3, zs)) return kFailed;
  // Checked on the wide integer, before it is narrowed to int for the formatter.
  if (precision < 0 || precision > 16) return kFailed;
  QeString text = angle ? QeUnitsFormatter::formatAngle(value, static_cast<int>(mode), static_cast<int>(precision),
                                                        static_cast<int>(zs), unitmode != 0)
                        : QeUnitsFormatter::formatLinear(value, static_cast<int>(mode), static_cast<int>(precision),
                                                         static_cast<int>(zs), unitmode);
  c.result = Text(text.view());
  return kOk;
}

// EDTIME's picture tokens, in the order they are tried.
struct Token {
  const char16_t* text;
  int kind;
};
// A token must come before any shorter one it begins with: with M ahead of MONTH, the month's name
// would never be matched. MM stands for minutes; the month's number is MO with two digits or M
// without padding.
const Token kTokens[] = {{u"MONTH", 0}, {u"MON", 1},  {u"DDDD", 2}, {u"DDD", 3},  {u"AM/PM", 4}, {u"A/P", 5},
                         {u"YYYY", 6},  {u"DD", 7},   {u"HH", 8},   {u"MM", 9},   {u"MO", 10},   {u"SS", 11},
                         {u"YY", 12},   {u"D", 13},   {u"H", 14},   {u"M", 15}};

int edtime(Call& c) {
  static const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                            u"July",    u"August",   u"September", u"October", u"November", u"December"};
  static const char16_t* const kDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};
  double date;
  Text picture;
  if (!c.real(0, date) || !c.text(1, picture)) return kFailed;
  QeTimeStamp stamp;
  // A date of zero means the present local time. Other values are taken as a Julian date with the
  // time of day as its fraction; negative and very large ones fail.
  if (std::fabs(date) < 1e-10) stamp = QeTimeStamp(QeTimeStamp::kInitLocalTime);
  else if (date > 0 && date < 1e8) stamp.setFromDouble(date);
  else return kFailed;
  short month, day, year, hour, minute, second, ms;
  stamp.getDate(month, day, year);
  stamp.getTime(hour, minute, second, ms);
  // Julian day 0 was a Monday, so adding 1 makes Sunday 0, as kDays needs. For 1 January 2000, day
  // 2451545, the remainder is 6: Saturday.
  const int weekDay = static_cast<int>((stamp.julianDay() + 1) % 7);
  // The whole picture is searched beforehand, because the hour usually comes ahead of the token
  // that makes it a twelve-hour one.
  const bool twelve = picture.find(u"AM/PM") != Text::npos || picture.find(u"A/P") != Text::npos ||
                      picture.find(u"am/pm") != Text::npos || picture.find(u"a/p") != Text::npos;
  // Hours 0 and 12 are both shown as 12, and 13 as 1.
  const int shownHour = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
  Text& out = c.result;
  for (std::size_t i = 0; i < picture.size();) {
    if (out.size() > kLimit) {
      out += errorText(DieselError::kOverflow);
      return kError;
    }
    const Token* match = nullptr;
    for (const Token& t : kTokens) {
      const std::u16string_view token(t.text);
      if (i + token.size() > picture.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < token.size() && same; ++k) {
        char16_t ch = picture[i + k];
        // The table is in capitals, so only the picture's letter has to be folded.
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
        same = ch == token[k];
      }
      if (same) {
        match = &t;
        break;
      }
    }
    if (!match) {
      // Whatever begins no token is copied. "DD MON YYYY" gives "05 Mar 2024" for 5 March 2024,
      // but a D, H or M inside an ordinary word is replaced as well.
      out += picture[i++];
      continue;
    }
    const std::size_t length = std::u16string_view(match->text).size();
    const bool lower = picture[i] >= u'a' && picture[i] <= u'z';
    switch (match->kind) {
      case 0: out += kMonths[month - 1]; break;
      case 1: out += Text(kMonths[month - 1]).substr(0, 3); break;
      case 2: out += kDays[weekDay]; break;
      case 3: out += Text(kDays[weekDay]).substr(0, 3); break;
      // The case follows the picture: at 15:00 "am/pm" gives "pm" and "A/P" gives "P". The M is
      // copied from the picture, so it keeps its own case.
      case 4: case 5: {
        char16_t letter = hour < 12 ? u'A' : u'P';
        if (lower) letter = static_cast<char16_t>(letter - u'A' + u'a');
        out += letter;
        if (match->kind == 4) out += picture[i + 1];
        break;
      }
      // The width is a minimum, so a four-digit year is printed in full.
      case 6: out += QeFormatWide(u"%02d", static_cast<int>(year)); break;
      case 7: out += QeFormatWide(u"%02d", static_cast<int>(day)); break;
      case 8: out += QeFormatWide(u"%02d", shownHour); break;
      case 9: out += QeFormatWide(u"%02d", static_cast<int>(minute)); break;
      case 10: out += QeFormatWide(u"%02d", static_cast<int>(month)); break;
      case 11: out += QeFormatWide(u"%02d", static_cast<int>(second)); break;
      case 12: out += QeFormatWide(u"%02d", static_cast<int>(year % 100)); break;
      case 13: out += QeFormatWide(u"%d", static_cast<int>(day)); break;
      case 14: out += QeFormatWide(u"%d", shownHour); break;
      default: out += QeFormatWide(u"%d", static_cast<int>(month)); break;
    }
    i += length;
  }
  return kOk;
}

int angtos(Call& c) { return unitsFunction(c, true); }
int rtos(Call& c) { return unitsFunction(c, false); }

// The function table: name, argument counts, function.
struct Function {
  // The names are in capitals because dispatch() looks them up after upper-casing. It also checks
  // the argument counts before run is called, and the functions rely on that when they read their
  // required arguments by index.
  const char16_t* name;
  int minArgs, maxArgs;
  int (*run)(Call&);
};
// All the pieces a call can have, less its name.
constexpr int kAny = kMaxPieces - 1;
const Function kFunctions[] = {
    {u"+", 0, kAny, arithmetic},  {u"-", 0, kAny, arithmetic},   {u"*", 0, kAny, arithmetic},
    {u"/", 0, kAny, arithmetic},  {u"=", 2, 2, compare},         {u"<", 2, 2, compare},
    {u">", 2, 2, compare},        {u"!=", 2, 2, compare},        {u"<=", 2, 2, compare},
    {u">=", 2, 2, compare},       {u"AND", 0, kAny, logic},      {u"EQ", 2, 2, eq},
    {u"EVAL", 1, 1, eval},        {u"FIX", 1, 1, fix},           {u"IF", 2, 3, ifFunction},
    {u"INDEX", 2, 2, index},      {u"NTH", 2, kAny, nth},        {u"OR", 0, kAny, logic},
    {u"STRFILL", 2, 2, strfill},  {u"STRLEN", 1, 1, strlen},     {u"SUBSTR", 2, 3, substr},
    {u"UPPER", 1, 1, upper},      {u"XOR", 0, kAny, logic},      {u"EDTIME", 2, 2, edtime},
    {u"GETENV", 1, 1, getenvFunction}, {u"TIME", 0, 0, timeFunction}, {u"GETVAR", 1, 1, getvar},
    {u"ANGTOS", 1, 4, angtos},    {u"RTOS", 1, 4, rtos},
};

// ---------------------------------------------------------------------------
// Reading and evaluating

// The pieces of a call after "$(": name and arguments. False for a call
// without its closing parenthesis, too many pieces or too much text;
// `end` is where reading stopped.
bool splitArguments(std::u16string_view in, std::size_t start, std::vector<Text>& pieces, std::size_t& end) {
  Text current;
  int depth = 0;
  bool quoted = false;
  std::size_t total = 0;
  for (std::size_t j = start; j < in.size(); ++j) {
    const char16_t c = in[j];
    // Set before the tests that give up, so that the caller has a position to return in those
    // cases too.
    end = j + 1;
    if (++total > kLimit) return false;
    if (quoted) {
      if (c == u'"') {
        // Inside quotes a doubled quote stands for one quote character. This is how a quoted
        // argument can itself contain quoted text.
        if (j + 1 < in.size() && in[j + 1] == u'"') {
          current += u'"';
          ++j;
        } else {
          quoted = false;
        }
      } else {
        current += c;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
    } else if (c == u'(') {
      // Commas of inner calls must not split this one. Inner parentheses are kept in the piece, as
      // it is evaluated as text later.
      ++depth;
      current += c;
    } else if (c == u')') {
      if (depth == 0) {
        pieces.push_back(current);
        return true;
      }
      --depth;
      current += c;
    } else if (c == u',' && depth == 0) {
      pieces.push_back(current);
      current.clear();
      // Another piece follows this comma, so ten are already too many here; the tenth is allowed
      // only when the closing parenthesis ends it.
      if (static_cast<int>(pieces.size()) >= kMaxPieces) return false;
    } else {
      current += c;
    }
  }
  end = in.size();
  return false;
}

// Runs one call; status 1 ok or 2 error (its text is the result).
int dispatch(std::vector<Text>& pieces, Context& ctx, Text& result, bool& unreadable) {
  Text name;
  // The name is evaluated like any other text, so an inner call may supply it.
  if (evaluateText(pieces[0], name, ctx) != 0) {
    unreadable = true;
    return kError;
  }
  QeString upperName(std::u16string_view{name});
  upperName.toUpperInPlace();
  name = Text(upperName.view());
  for (const Function& f : kFunctions) {
    if (name != f.name) continue;
    Call call{name, std::vector<Text>(pieces.begin() + 1, pieces.end()), ctx, Text()};
    const int argc = static_cast<int>(call.count());
    // A wrong argument count is reported just like an argument the function could not use.
    const int status = argc < f.minArgs || argc > f.maxArgs ? kFailed : f.run(call);
    if (status == kFailed) {
      result = errorText(DieselError::kBadArguments, name);
      return kError;
    }
    result = call.result.substr(0, kLimit);
    return status;
  }
  result = errorText(DieselError::kUnknownFunction, name);
  return kError;
}

// Alternates between copying literal text and running one call, until the input ends or something
// stops it. Inner calls are reached through the arguments' own evaluation, not by this loop.
int evaluateText(std::u16string_view in, Text& out, Context& ctx) {
  std::size_t i = 0;
  bool quoted = false;
  while (true) {
    // Literal copy up to the next call outside quotes.
    while (i < in.size()) {
      const char16_t c = in[i];
      // Within quotes "$(" is ordinary text: a"$(b"c gives a$(bc.
      if (!quoted && c == u'$' && i + 1 < in.size() && in[i + 1] == u'(') break;
      if (c == u'"') {
        // A doubled quote counts as a character only inside quotes; outside, two quotes open and
        // close an empty text.
        if (quoted && i + 1 < in.size() && in[i + 1] == u'"') {
          if (out.size() + 1 > kLimit) {
            out += errorText(DieselError::kOverflow);
            return 0;
          }
          out += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (out.size() + 1 > kLimit) {
        out += errorText(DieselError::kOverflow);
        return 0;
      }
      out += c;
      ++i;
    }
    if (i >= in.size()) return quoted ? -1 : 0;
    std::vector<Text> pieces;
    std::size_t end = i + 2;
    if (!splitArguments(in, i + 2, pieces, end)) {
      out += errorText(DieselError::kUnreadable);
      return static_cast<int>(end);
    }
    Text result;
    bool unreadable = false;
    const int status = dispatch(pieces, ctx, result, unreadable);
    if (unreadable) {
      out += errorText(DieselError::kUnreadable);
      return static_cast<int>(end);
    }
    // A result that does not fit is dropped whole, so no half value is shown before the overflow
    // mark.
    if (out.size() + result.size() > kLimit) {
      out += errorText(DieselError::kOverflow);
      return static_cast<int>(end);
    }
    out += result;
    i = end;
    if (status == kError) return static_cast<int>(end);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::vector<QeString> qeDieselFunctionNames() {
  std::vector<QeString> names;
  for (const Function& f : kFunctions) names.emplace_back(f.name);
  return names;
}

// The output is written whatever the status, so on an error it holds the text up to and including
// the message. It is assigned last, which lets the caller pass the same string for both.
int dieselEvaluate(const QeString& expression, QeString& out, QeDieselService& service) {
  Context ctx{service};
  Text text;
  const int rc = evaluateText(expression.view(), text, ctx);
  out = QeString(std::u16string_view(text));
  return rc;
}

int dieselEvaluate(const QeString& expression, QeString& out, QeDbDatabase* db) {
  QeDbDieselServiceImpl service(db);
  return dieselEvaluate(expression, out, service);
}

// ---------------------------------------------------------------------------
// The service over a database

bool QeDbDieselServiceImpl::getEnvironment(const QeString& name, QeString& result) {
  // Emptied first, so a name that is not set leaves no old value behind. A variable that is set
  // but empty still returns true.
  result.makeEmpty();
  const char* value = std::getenv(name.toUtf8().c_str());
  if (!value) return false;
  result = QeString::fromUtf8(value);
  return true;
}

void QeDbDieselServiceImpl::getUnitSettings(int* aunits, int* auprec, int* lunits, int* luprec, int* zs,
                                            int* unitmode) {
  // Without a database nothing is written, and the caller's start values stay in force.
  if (!m_db) return;
  const QeDbHeaderUnits& u = m_db->headerUnits();
  if (aunits) *aunits = u.aunits;
  if (auprec) *auprec = u.auprec;
  if (lunits) *lunits = u.lunits;
  if (luprec) *luprec = u.luprec;
  if (zs) *zs = m_db->getDIMZIN() & 0xFF;
  if (unitmode) *unitmode = u.unitmode;
}

bool QeDbDieselServiceImpl::getVariable(const QeString& name, QeString& result) {
  // This exception is not turned into a result: it leaves dieselEvaluate(), unlike an unknown
  // name, which the handler below turns into false.
  if (!qedbSysVarDictionary()) throw QeError(eQeNotThatKindOfClass);
  QeSmartPtr<QeSysVarInfo> info;
  try {
    info = qedbSysVarInfo(name);
  } catch (const QeError&) {
    return false;
  }
  if (!info || !info->getFn) return false;
  QeResBufPtr value = info->getFn(m_db);
  if (!value) return false;
  // Changes the value in place, so it has to run before the text is made from it.
  if (info->convertFn) info->convertFn(m_db, value.get(), 0);
  result = qeSysVarValueText(m_db, value.get());
  return true;
}

// A system variable's value as text: strings as they are, integers in
// decimal, reals and points in the drawing's units.
QeString qeSysVarValueText(QeDbDatabase* db, QeResBuf* rb) {
  // Tested ahead of the switch, so a buffer of this type gives its string whatever the group code
  // table says of the number.
  if (rb->restype() == 5005) return rb->getString();
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::Name: case DxfValueType::String: case DxfValueType::LayerName: return rb->getString();
    case DxfValueType::Bool: return rb->getBool() ? QeString(u"1") : QeString(u"0");
    case DxfValueType::Int8: case DxfValueType::Int16:
      return QeString(std::u16string_view(QeFormatWide(u"%d", static_cast<int>(rb->getInt16()))));
    case DxfValueType::Int32: return QeString(std::u16string_view(QeFormatWide(u"%d", rb->getInt32())));
    case DxfValueType::Int64:
      return QeString(std::u16string_view(QeFormatWide(u"%lld", static_cast<long long>(rb->getInt64()))));
    case DxfValueType::Angle:
      // Without a database the units and precision fall back to fixed values, here and for the
      // reals and points below.
      return QeUnitsFormatter::formatAngle(rb->getDouble(), db ? db->headerUnits().aunits : 0,
                                           db ? db->headerUnits().auprec : 0, 0, false);
    case DxfValueType::Double:
      return QeUnitsFormatter::formatLinear(rb->getDouble(), db ? db->headerUnits().lunits : 2,
                                            db ? db->headerUnits().luprec : 4, 0, 0);
    case DxfValueType::Point: {
      const QeGePoint3d p = rb->getPoint3d();
      const int units = db ? db->headerUnits().lunits : 2, precision = db ? db->headerUnits().luprec : 4;
      // The coordinates are joined by bare commas, so INDEX with 1 picks y out of a point
      // variable.
      QeString out = QeUnitsFormatter::formatLinear(p.x, units, precision, 0, 0);
      out += u",";
      out += QeUnitsFormatter::formatLinear(p.y, units, precision, 0, 0);
      out += u",";
      out += QeUnitsFormatter::formatLinear(p.z, units, precision, 0, 0);
      return out;
    }
    // A type with no text form here gives an empty string, which getVariable() still reports as
    // found.
    default: return QeString();
  }
}
