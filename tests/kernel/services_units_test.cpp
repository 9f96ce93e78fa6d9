/*
 * Tests the conversion of lengths, angles and bounded integers to and from text. Small wrappers
 * turn the formatter's results into UTF-8 and its parse errors into codes, so that tables of cases
 * can drive each unit kind. Lengths are in inches where feet appear, and angles are radians inside
 * the formatter while the tables list degrees. A round-trip test joins both directions, feeding
 * formatted text back to the parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/QeError.h"
#include "kernel/QeUnitsFormatter.h"

namespace
{

constexpr double kPi = 3.141592653589793;

// Defaults keep all zeros, the standard dash style and no explicit separator, so a case names just
// what it varies.
std::string linear(double v, int units, int prec, int zin = 0, int dash = 0, char16_t sep = 0)
{
  return QeUnitsFormatter::formatLinear(v, units, prec, zin, dash, sep).toUtf8();
}

std::string angle(double degrees, int units, int prec, int zin = 0, bool compact = false)
{
  // The tables hold degrees, but formatAngle takes radians, hence the conversion here.
  return QeUnitsFormatter::formatAngle(degrees * kPi / 180.0, units, prec, zin, compact).toUtf8();
}

// Returns the result code of a failed parse, or 0 when the text was accepted. The parsed value is
// discarded.
int parseError(double (*fn)(const QeString&), const char16_t* text)
{
  try
  {
    fn(QeString(text));
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

struct LinearCase
{
  double value;
  int units, precision, zin, dash;
  const char* expected;
};

TEST(ServicesUnits, DecimalAndScientific)
{
  // In zin, 4 drops a leading zero, 8 drops trailing zeros and 12 does both. The leading zero is
  // judged after rounding: 0.96 at one decimal becomes 1.0, so nothing is dropped. Very large
  // values such as 1e17 switch to scientific form even when decimal is asked for.
  const LinearCase cases[] = {
      {1234.5, 2, 2, 0, 0, "1234.50"},
      {-0.001, 2, 2, 0, 0, "0.00"}, // rounds to zero: no sign
      {-0.5, 2, 2, 0, 0, "-0.50"},
      {0.5, 2, 2, 4, 0, ".50"},
      {0.5, 2, 2, 12, 0, ".5"},
      {2.0, 2, 3, 8, 0, "2"},
      {0.0, 2, 2, 12, 0, "0"},
      {0.96, 2, 1, 4, 0, "1.0"},
      {3.25, 7, 2, 0, 0, "3.25"}, // unknown kinds format as decimal
      {1234567890123.4567, 2, 8, 0, 0, "1234567890123.457"}, // 16 significant digits at most
      {1e17, 2, 2, 0, 0, "1.00E+17"},
      {1500.0, 1, 2, 0, 0, "1.50E+03"},
      {-0.00012, 1, 3, 0, 0, "-1.200E-04"},
      {1e150, 1, 1, 0, 0, "1.0E+150"},
      {1.0, 1, 40, 0, 0, "1.000000000000000E+00"},
  };
  for (const LinearCase& c : cases)
    EXPECT_EQ(linear(c.value, c.units, c.precision, c.zin, c.dash), c.expected) << c.value;
  EXPECT_EQ(linear(1234.5, 2, 2, 0, 0, u','), "1234,50");
}

TEST(ServicesUnits, Engineering)
{
  // 18.25 splits into 1 foot and 6.25 inches. Here zin 1 drops zero feet, 2 drops zero inches, and
  // 5 combines 1 with 4, turning 0.5 into .50". A dash value of 1 removes the hyphen after the
  // feet.
  const LinearCase cases[] = {
      {18.25, 3, 2, 0, 0, "1'-6.25\""},
      {60.0, 3, 0, 2, 0, "5'"},
      {60.0, 3, 2, 0, 0, "5'-0.00\""},
      {60.0, 3, 2, 0, 1, "5'0.00\""},
      {6.5, 3, 1, 1, 0, "6.5\""},
      {6.5, 3, 1, 0, 0, "0'-6.5\""},
      {-18.25, 3, 2, 0, 0, "-1'-6.25\""},
      {-0.001, 3, 2, 0, 0, "0'-0.00\""},
      {0.5, 3, 2, 5, 0, ".50\""},
      {1e12, 3, 2, 0, 0, "1.00E+12"},
  };
  for (const LinearCase& c : cases)
    EXPECT_EQ(linear(c.value, c.units, c.precision, c.zin, c.dash), c.expected) << c.value;
}

TEST(ServicesUnits, ArchitecturalAndFractional)
{
  // Rounding comes before the split into feet, so 11.999 gives 1'-0" and not 0'-12". Fractions are
  // printed reduced. With dash 1 the hyphen moves from after the feet to between the whole inches
  // and the fraction. A negative value that rounds to zero loses its sign.
  const LinearCase cases[] = {
      {18.5, 4, 4, 0, 0, "1'-6 1/2\""},
      {18.5, 4, 4, 0, 1, "1'6-1/2\""},
      {12.0, 4, 4, 0, 0, "1'-0\""},
      {12.0, 4, 4, 2, 0, "1'"},
      {11.999, 4, 2, 0, 0, "1'-0\""},
      {0.5, 4, 4, 1, 0, "1/2\""},
      {6.25, 4, 4, 1, 0, "6 1/4\""},
      {6.0, 4, 4, 0, 0, "0'-6\""},
      {-6.0, 4, 4, 0, 0, "-0'-6\""},
      {-0.001, 4, 4, 0, 0, "0'-0\""},
      {30.0, 4, 0, 0, 0, "2'-6\""},
      {0.25, 5, 4, 0, 0, "1/4"},
      {3.75, 5, 4, 0, 0, "3 3/4"},
      {3.75, 5, 4, 0, 1, "3-3/4"},
      {3.0, 5, 4, 0, 0, "3"},
      {-0.01, 5, 2, 0, 0, "0"},
      {-2.5, 5, 3, 0, 0, "-2 1/2"},
      {5e9, 5, 2, 0, 0, "5.00E+09"},
  };
  for (const LinearCase& c : cases)
    EXPECT_EQ(linear(c.value, c.units, c.precision, c.zin, c.dash), c.expected) << c.value;
}

struct AngleCase
{
  double degrees;
  int units, precision, zin;
  bool compact;
  const char* expected;
};

TEST(ServicesUnits, Angles)
{
  // Angles are first brought into one turn, so -90 prints as 270 and 405 as 45. Bearings measure
  // from north or south: 120 degrees is 30 west of north. Exactly on an axis, precision 0 still
  // writes the full form, while the higher precisions tested give one letter. An unknown kind
  // gives empty text, unlike lengths, which fall back to decimal.
  const AngleCase cases[] = {
      {45.0, 0, 2, 0, false, "45.00"},
      {-90.0, 0, 0, 0, false, "270"},
      {405.0, 0, 1, 8, false, "45"},
      {45.5, 1, 2, 0, false, "45d30'"},
      {45.5125, 1, 4, 0, false, "45d30'45\""},
      {10.0 + 1.0 / 3600 + 0.25 / 3600, 1, 6, 0, false, "10d0'1.25\""},
      {12.0, 1, 0, 0, false, "12d"},
      {90.0, 2, 2, 0, false, "100.00g"},
      {180.0, 3, 4, 0, false, "3.1416r"},
      {45.0, 4, 0, 0, false, "N 45d E"},
      {120.0, 4, 0, 0, false, "N 30d W"},
      {200.0, 4, 0, 0, false, "S 70d W"},
      {300.0, 4, 0, 0, false, "S 30d E"},
      {90.0, 4, 0, 0, false, "N 0d E"},
      {90.0, 4, 2, 0, false, "N"},
      {270.0, 4, 2, 0, false, "S"},
      {180.0, 4, 0, 0, false, "S 90d W"},
      {180.0, 4, 1, 0, false, "W"},
      {0.0, 4, 0, 0, false, "N 90d E"},
      {0.0, 4, 3, 0, false, "E"},
      {45.5, 4, 2, 0, true, "N44d30'E"},
      {45.0, 9, 2, 0, false, ""},
  };
  for (const AngleCase& c : cases)
    EXPECT_EQ(angle(c.degrees, c.units, c.precision, c.zin, c.compact), c.expected) << c.degrees << " " << c.units;
}

struct ParseCase
{
  const char16_t* text;
  double expected;
};

TEST(ServicesUnits, UnformatLinear)
{
  // A sign covers the whole length: -1'-6" is -(12 + 6) = -18. A lone fraction may exceed one, as
  // in 3/2, and an exponent letter without digits, as in 2e, is passed over.
  const ParseCase cases[] = {
      {u"1'-6 1/2\"", 18.5},
      {u"5.5'", 66.0},
      {u"3/2", 1.5},
      {u"3/2\"", 1.5},
      {u"12.5", 12.5},
      {u"  -12.5", -12.5},
      {u"+.5", 0.5},
      {u"1.5E+02", 150.0},
      {u"2e", 2.0},
      {u"7\"", 7.0},
      {u"1 1/2", 1.5},
      {u"1-1/2\"", 1.5},
      {u"2'", 24.0},
      {u"2'6", 30.0},
      {u"2' 6\"", 30.0},
      {u"2'-6.5\"", 30.5},
      {u"1'3/4\"", 12.75},
      {u"-1'-6\"", -18.0},
  };
  for (const ParseCase& c : cases)
    EXPECT_DOUBLE_EQ(QeUnitsFormatter::unformatLinear(QeString(c.text)), c.expected) << QeString(c.text).toUtf8();

  // Several entries are near misses of accepted forms. Feet with decimals cannot be followed by
  // inches, 13 inches after feet is too many, and a fraction after a whole number must be below
  // one, so 1 3/2 fails where 3/2 passes. A trailing blank is refused too.
  const char16_t* bad[] = {u"5.5'3", u"1 3/2", u"", u"abc", u"1.5/2", u"2'13", u"2'6.5 1/2", u"1/0", u"12 ",
                           u"1'6\"x", u"--1", u".", u"1 1/2/3", u"2'-"};
  for (const char16_t* text : bad)
    EXPECT_EQ(parseError(QeUnitsFormatter::unformatLinear, text), 5) << QeString(text).toUtf8();
}

TEST(ServicesUnits, UnformatAngle)
{
  // Plain numbers count as degrees, g marks grads and r radians. Results are folded into one turn:
  // 450 becomes 90 degrees, -90 becomes 270 and 360 becomes 0. Two minus signs cancel out. Unlike
  // lengths, angles may end in a blank.
  const ParseCase cases[] = {
      {u"N 45d E", kPi / 4},
      {u"n45e", kPi / 4},
      {u"N 30d W", 120 * kPi / 180},
      {u"S 70d W", 200 * kPi / 180},
      {u"S 30d E", 300 * kPi / 180},
      {u"N", kPi / 2},
      {u"S", 3 * kPi / 2},
      {u"W", kPi},
      {u"E", 0.0},
      {u"100g", kPi / 2},
      {u"100 G", kPi / 2},
      {u"1.5r", 1.5},
      {u"45d30'", 45.5 * kPi / 180},
      {u"45d30'36\"", 45.51 * kPi / 180},
      {u"30'", 0.5 * kPi / 180},
      {u" 90 ", kPi / 2},
      {u"-90", 1.5 * kPi},
      {u"- -90d", kPi / 2},
      {u"450", kPi / 2},
      {u"360", 0.0},
  };
  for (const ParseCase& c : cases)
    EXPECT_NEAR(QeUnitsFormatter::unformatAngle(QeString(c.text)), c.expected, 1e-12) << QeString(c.text).toUtf8();

  // Just the last part may carry decimals, the parts must run from degrees down to seconds, and a
  // bearing may not exceed 90 degrees.
  const char16_t* bad[] = {u"45.5d30'", u"45d30.5'20\"", u"N 95d E", u"N 45d", u"E 1", u"abc", u"", u"45x",
                           u"45d g x", u"30'45d", u"45 30'"};
  for (const char16_t* text : bad)
    EXPECT_EQ(parseError(QeUnitsFormatter::unformatAngle, text), 5) << QeString(text).toUtf8();
}

TEST(ServicesUnits, RoundTripThroughText)
{
  // These values are whole multiples of 1/16, so four decimals or precision 4 fractions lose
  // nothing. Scientific form is left out: 1000.0625 would become 1.0001E+03, which reads back as
  // 1000.1.
  for (double v : {0.0, 1.0, 17.25, 123.5, 1000.0625})
    for (int units : {2, 3, 4, 5})
    {
      QeString text = QeUnitsFormatter::formatLinear(v, units, 4, 0, 0);
      EXPECT_NEAR(QeUnitsFormatter::unformatLinear(text), v, 1e-9) << text.toUtf8();
    }
  // The angles lie strictly within one turn; 360 would come back as 0 and miss the comparison.
  for (double deg : {1.0, 45.5, 100.25, 200.0, 359.5})
    for (int units : {0, 1, 2, 3, 4})
    {
      QeString text = QeUnitsFormatter::formatAngle(deg * kPi / 180, units, 8, 0, false);
      EXPECT_NEAR(QeUnitsFormatter::unformatAngle(text), deg * kPi / 180, 1e-7) << text.toUtf8();
    }
}

TEST(ServicesUnits, BoundedIntegers)
{
  EXPECT_EQ(QeUnitsFormatter::parseBoundedInteger(QeString(u"42"), 0, 100), 42);
  EXPECT_EQ(QeUnitsFormatter::parseBoundedInteger(QeString(u"-7"), -10, 10), -7);
  EXPECT_EQ(QeUnitsFormatter::parseBoundedInteger(QeString(u"+7"), 0, 10), 7);
  EXPECT_EQ(QeUnitsFormatter::parseBoundedInteger(QeString(u"007"), 0, 10), 7);
  struct Bad
  {
    const char16_t* text;
    int lo, hi;
  };
  // Beyond the range checks, the parser takes one sign at most and digits alone, with no blanks.
  // The 20-digit entry is too large even for 64 bits, so it must be refused and not wrap into the
  // allowed range.
  const Bad bad[] = {{u"", 0, 10}, {u"11", 0, 10}, {u"-1", 0, 10}, {u"+-5", -10, 10}, {u"+", 0, 10},
                     {u"5x", 0, 10}, {u" 5", 0, 10}, {u"99999999999999999999", 0, 2147483647}};
  for (const Bad& b : bad)
  {
    try
    {
      QeUnitsFormatter::parseBoundedInteger(QeString(b.text), b.lo, b.hi);
      // Reached just when no exception came, so an accepted bad text is reported and the loop goes
      // on.
      ADD_FAILURE() << QeString(b.text).toUtf8();
    }
    catch (const QeError& e)
    {
      EXPECT_EQ(e.resultCode(), 5);
    }
  }
}

} // namespace
