/*
 * Checks the conversion between text and doubles in both directions. StringToDouble reads a narrow
 * and a UTF-16 copy of each table text, and the end pointer must show how much was used.
 * DoubleToDigits hands back digits, decimal exponent and sign separately. Values are compared
 * exactly, since a result one step off would be a rounding error.
 */
#include "kernel/QeNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
struct ReadCase
{
  const char* text;
  double value;
  int end; // characters used
};

TEST(ValuesNumberText, Grammar)
{
  // Reading takes the longest valid prefix: "1e+" uses one character because an exponent needs a
  // digit, and "0x10" stops after the 0. Without a digit the end stays at the start, so a lone "-"
  // uses nothing.
  const ReadCase cases[] = {
    {"  -12.5e+2", -1250.0, 10},
    {"1e", 1.0, 1},
    {"1e+", 1.0, 1},
    {".5", 0.5, 2},
    {".", 0.0, 0},
    {"-", 0.0, 0},
    {"", 0.0, 0},
    {"0x10", 0.0, 1},
    {"infinity", 0.0, 0},
    {"nan", 0.0, 0},
    {"000", 0.0, 3},
    {"0.", 0.0, 2},
    {"0.000", 0.0, 5},
    {"\t\n\v\f\r 42", 42.0, 8},
    {"+7", 7.0, 2},
    {"1,5", 1.0, 1},
    {"12e0005x", 12e5, 7},
    {"1E-2", 0.01, 4},
    {"1e400", std::numeric_limits<double>::infinity(), 5},
    {"-1e400", -std::numeric_limits<double>::infinity(), 6},
    {"1e-400", 0.0, 6},
    {"1e999999999", std::numeric_limits<double>::infinity(), 11},
    {"0e999999999", 0.0, 11},
    {"5e-324", std::ldexp(1.0, -1074), 6},
    {"9007199254740993", 9007199254740992.0, 16},
    {"0.1", 0.1, 3},
    {"2.2250738585072011e-308", 2.2250738585072011e-308, 23},
    {"123456789012345678901234567890", 1.2345678901234568e29, 30},
  };
  for (const ReadCase& c : cases)
  {
    const char* end = nullptr;
    double v = StringToDouble(c.text, &end);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
    std::u16string wide(c.text, c.text + std::strlen(c.text));
    const char16_t* wend = nullptr;
    EXPECT_EQ(StringToDouble(wide.c_str(), &wend), c.value) << c.text;
    EXPECT_EQ(wend - wide.c_str(), c.end) << c.text;
  }
  // Zero keeps its sign when it was read, but a sign with no number after it is dropped.
  EXPECT_TRUE(std::signbit(StringToDouble("-0")));
  EXPECT_FALSE(std::signbit(StringToDouble("-x")));
  EXPECT_EQ(StringToDouble(static_cast<const char*>(nullptr)), 0.0);
}

TEST(ValuesNumberText, LongDigitStringsRoundCorrectly)
{
  // Halfway between two doubles, decided by a digit far to the right.
  std::string justAbove = "9007199254740993" + std::string(400, '0') + "1e-401";
  // The digits up to here are 2^53 + 1, a tie that would go to the even ...992; the last 1 must
  // push it up to ...994.
  EXPECT_EQ(StringToDouble(justAbove.c_str()), 9007199254740994.0);
  // The 700 zeros and the exponent 700 cancel, leaving 0.1.
  std::string many = "0." + std::string(700, '0') + "1e700";
  EXPECT_EQ(StringToDouble(many.c_str()), 0.1);
}

struct DigitCase
{
  double value;
  int mode;
  // Significant digits in mode 2, digits after the point in modes 3 and 5. A negative count rounds
  // left of the point: 600 at -3 becomes 1000, digits "1" with exponent 4.
  int count;
  const char* digits;
  // Where the point stands, counted from the first digit: "12345" with 4 is 1234.5, "12" with -3
  // is 0.00012. When a value rounds away to no digits, this is minus the count.
  int exponent;
};

TEST(ValuesNumberText, DigitGenerator)
{
  const DigitCase cases[] = {
    {1e23, 0, 0, "1", 24},
    {1.0 / 3.0, 2, 3, "333", 0},
    {0.1, 5, 17, "1", 0},
    {0.1, 3, 2, "1", 0},
    {1234.5, 5, 2, "12345", 4},
    {0.001, 3, 2, "", -2},
    {0.006, 3, 2, "1", -1},
    {0.5, 3, 0, "", 0},
    {1.5, 3, 0, "2", 1},
    {2.5, 3, 0, "2", 1},
    {999.96, 3, 1, "1", 4},
    {0.0, 2, 5, "0", 1},
    {123.0, 2, 0, "1", 3},
    {1234567.0, 2, 6, "123457", 7},
    {0.00012, 2, 4, "12", -3},
    {600.0, 3, -3, "1", 4},
    {400.0, 3, -3, "", 3},
    {5e-324, 0, 0, "5", -323},
    // Mode 1 never stops on a string halfway to a neighbour, which reads
    // back only by the tie-to-even rule.
    {1e23, 1, 0, "9999999999999999", 23},
    {9.5e21, 0, 0, "95", 22},
    {9.5e21, 1, 0, "9500000000000001", 22},
    {0.1, 1, 0, "1", 0},
    {5e-324, 1, 0, "5", -323},
  };
  for (const DigitCase& c : cases)
  {
    char buf[1200];
    int exponent = 0;
    // Starts as true so that the check below shows the call clearing it.
    bool negative = true;
    int n = DoubleToDigits(c.value, c.mode, c.count, buf, sizeof(buf), exponent, negative);
    EXPECT_STREQ(buf, c.digits) << c.value << " mode " << c.mode;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.digits)));
    EXPECT_EQ(exponent, c.exponent) << c.value << " mode " << c.mode;
    EXPECT_FALSE(negative);
  }
  char buf[100];
  int exponent = 0;
  bool negative = false;
  DoubleToDigits(-std::numeric_limits<double>::infinity(), 2, 3, buf, sizeof(buf), exponent, negative);
  EXPECT_STREQ(buf, "Infinity");
  EXPECT_EQ(exponent, 9999);
  EXPECT_TRUE(negative);
  DoubleToDigits(std::nan(""), 0, 0, buf, sizeof(buf), exponent, negative);
  EXPECT_STREQ(buf, "NaN");
  DoubleToDigits(-0.0, 0, 0, buf, sizeof(buf), exponent, negative);
  EXPECT_STREQ(buf, "0");
  EXPECT_TRUE(negative);
}
} // namespace
