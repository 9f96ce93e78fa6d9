#pragma once
// The pieces of value formatting other code shares: the option table of a
// format text, the safe one-conversion number formatter, and date pictures.

#include <cstdint>

#include "kernel/QeString.h"

// The options of a format text: "%" and two letters, usually followed by a
// decimal number.
enum class QeFieldOption : std::uint8_t {
  kLinearUnits,    // %lu
  kAngularUnits,   // %au
  kPrecision,      // %pr
  kZeroSuppress,   // %zs
  kDecimalSep,     // %ds
  kThousandsSep,   // %th
  kListSep,        // %ls
  kPointParts,     // %pt
  kConversion,     // %ct
  kPrefixSuffix,   // %ps
  kTextPrefix,     // %tf
  kByteSize,       // %by
  kBoolean,        // %bl
  kLineweight,     // %lw
  kTextCase,       // %tc
  kFileName,       // %fn
};

struct QeFieldOptionInfo {
  QeFieldOption option;
  const char16_t* text;
  int defaultValue;  // -1: none
};

const QeFieldOptionInfo& qeFieldOptionInfo(QeFieldOption option);
bool qeFieldHasOption(const QeString& format, QeFieldOption option);
// The number after the option's first occurrence; `fallback` when the
// option is absent or no number follows.
int qeFieldOptionNumber(const QeString& format, QeFieldOption option, int fallback);
int qeFieldOptionNumber(const QeString& format, QeFieldOption option);

// The format text with exactly one numeric conversion (integer "d"/"i" for
// integers, "f", "e", "g" and their capitals for reals; width and precision
// at most 64; "%%" a literal percent) filled with the value. False when the
// text holds no such conversion, another one, or more than one: the caller
// then treats the text as plain text. Text from drawings never reaches a
// variadic formatter.
bool qeFieldFormatInteger(const QeString& format, std::int64_t value, QeString& out);
bool qeFieldFormatReal(const QeString& format, double value, QeString& out);

// Seconds since 1970 (universal time) as local time, through a picture of
// the system's date letters (d dd ddd dddd M MM MMM MMMM y yy yyyy g, h hh
// H HH m mm s ss t tt, quoted literals) or, when the format holds "%",
// through the time conversions from its last "%" on (%a %A %b %B %c %#c %d
// %H %I %j %m %M %p %S %y %Y %x %#x %X %%). Month and day names are ICU's
// for the default locale.
QeString qeFieldFormatDate(std::int64_t seconds, const QeString& format);
