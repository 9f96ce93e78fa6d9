/*
 * Checks colour values packed into 32 bits, and the text form of doubles. The colour tests set a
 * value by index, method or raw number and read it back through the other accessors; a refused
 * call must raise eQeInvalidInput and leave the earlier value in place. The palette test ties the
 * index table to the nearest-colour search. The format test runs a table through FormatDoubleText,
 * then tries the QeString and char buffer variants.
 */
#include "kernel/QeEntityColor.h"
#include "kernel/QeError.h"
#include "kernel/QeFormatDouble.h"
#include "kernel/QeString.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Turns a thrown QeError into its code so that it can be compared with EXPECT_EQ; 0 means nothing
// was thrown.
int codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.code();
  }
  return 0;
}

TEST(ValuesEntityColor, PaletteIndex)
{
  // A colour made without a value is RGB black, not by layer.
  QeEntityColor c;
  EXPECT_EQ(c.rawColor(), 0xC2000000u);
  EXPECT_EQ(c.colorMethod(), QeEntityColor::kByColor);
  // The top byte holds the method and the low bits the index: 7 gives 0xC3000007, while 0, 256 and
  // 257 have top bytes of their own and zero below. 255 comes last because the refused 258 after
  // the loop must leave 0xC30000FF.
  struct
  {
    int index;
    uint32_t raw;
  } cases[] = {{7, 0xC3000007u}, {0, 0xC1000000u}, {256, 0xC0000000u}, {257, 0xC8000000u}, {255, 0xC30000FFu}};
  for (auto k : cases)
  {
    c.setPaletteIndex(k.index);
    EXPECT_EQ(c.rawColor(), k.raw);
    EXPECT_EQ(c.paletteIndex(), k.index);
  }
  EXPECT_EQ(codeOf([&] { c.setPaletteIndex(258); }), eQeInvalidInput);
  EXPECT_EQ(c.rawColor(), 0xC30000FFu);
}

TEST(ValuesEntityColor, Methods)
{
  QeEntityColor c(0xC2123456u);
  // The RGB bits are dropped here: 0xC5 ends as method 0xC3 with index 7.
  c.setColorMethod(0xC5);
  EXPECT_EQ(c.rawColor(), 0xC3000007u);
  c = QeEntityColor(0xC2123456u);
  // Here the low 16 bits survive, so 0x123456 becomes 0x003456.
  c.setColorMethod(0xC3);
  EXPECT_EQ(c.rawColor(), 0xC3003456u);
  c.setColorMethod(0xC4);
  EXPECT_EQ(c.paletteIndex(), 7);
  c.setColorMethod(0xC0);
  EXPECT_EQ(c.rawColor(), 0xC0000000u);
  EXPECT_EQ(codeOf([&] { c.setColorMethod(0xC6); }), eQeInvalidInput);
  EXPECT_EQ(codeOf([&] { c.setColorMethod(0x12); }), eQeInvalidInput);
  EXPECT_EQ(c.rawColor(), 0xC0000000u);
}

TEST(ValuesEntityColor, RawColor)
{
  QeEntityColor c;
  c.setRawColor(0xC2FF8000u);
  EXPECT_EQ(c.rawColor(), 0xC2FF8000u);
  EXPECT_EQ(c.red(), 255);
  EXPECT_EQ(c.green(), 128);
  EXPECT_EQ(c.blue(), 0);
  EXPECT_EQ(c.paletteIndex(), NearestColorIndex(255, 128, 0));
  // A 0xC7 value is stored in its palette form: 0x100 is index 256 and becomes 0xC0000000, 5
  // becomes 0xC3000005.
  c.setRawColor(0xC7000100u);
  EXPECT_EQ(c.rawColor(), 0xC0000000u);
  c.setRawColor(0xC7000005u);
  EXPECT_EQ(c.rawColor(), 0xC3000005u);
  c.setRawColor(0xC400ABCDu);
  EXPECT_EQ(c.rawColor(), 0xC400ABCDu);
  EXPECT_EQ(codeOf([&] { c.setRawColor(0xC6000001u); }), eQeInvalidInput);
  EXPECT_EQ(codeOf([&] { c.setRawColor(0xBF000001u); }), eQeInvalidInput);
  EXPECT_EQ(c.rawColor(), 0xC400ABCDu);
}

TEST(ValuesEntityColor, Palette)
{
  EXPECT_EQ(PaletteRGB(1), 0xFF0000u);
  EXPECT_EQ(PaletteRGB(7), 0xFFFFFFu);
  EXPECT_EQ(PaletteRGB(8), 0x808080u);
  EXPECT_EQ(PaletteRGB(10), 0xFF0000u);
  EXPECT_EQ(PaletteRGB(11), 0xFF7F7Fu);
  EXPECT_EQ(PaletteRGB(250), 0x333333u);
  EXPECT_EQ(PaletteRGB(255), 0xFFFFFFu);
  EXPECT_EQ(NearestColorIndex(255, 0, 0), 1);
  EXPECT_EQ(PaletteRGB(NearestColorIndex(0, 0, 0)), 0x4C0000u); // (76,0,0) is the darkest entry
  for (int i = 1; i < 256; ++i)
  {
    uint32_t rgb = PaletteRGB(i);
    // Colours are compared, not indices, because entries repeat: 1 and 10 are both 0xFF0000, so
    // the search may answer 1 for 10.
    int nearest = NearestColorIndex(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    EXPECT_EQ(PaletteRGB(nearest), rgb) << i;
  }
}

struct FormatCase
{
  double value;
  char style;
  int precision;
  // Matters for 'g': 0 drops trailing zeros, 1 keeps them up to the precision, 2 keeps one digit
  // after the point and 3 just the point. 100 at precision 5 gives 100.00, 100.0 and "100." for 1
  // to 3.
  int alternate;
  const char* text;
};

TEST(ValuesFormatDouble, Styles)
{
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
    {0.0, 'f', 2, 0, "0.00"},
    {0.001, 'f', 2, 0, "0.00"},
    {1234.5, 'f', 2, 0, "1234.50"},
    {-0.5, 'f', 2, 0, "-0.50"},
    {0.05, 'f', 3, 0, "0.050"},
    {1e20, 'f', 0, 0, "100000000000000000000"},
    {2.5, 'f', 0, 0, "2"},
    {1234.56, 'e', 3, 0, "1.235e+003"},
    {0.00012, 'e', 3, 0, "1.200e-004"},
    {1234.56, 'E', 1, 0, "1.2E+003"},
    {5.0, 'e', 0, 0, "5e+000"},
    {100.0, 'g', 6, 0, "100"},
    {0.0001, 'g', 6, 0, "0.0001"},
    {0.00001, 'g', 6, 0, "1e-005"},
    {1234567.0, 'g', 6, 0, "1.23457e+006"},
    {1234567.0, 'G', 6, 0, "1.23457E+006"},
    {100.0, 'g', 5, 1, "100.00"},
    {100.0, 'g', 5, 2, "100.0"},
    {100.0, 'g', 5, 3, "100."},
    {1.5, 'g', 6, 0, "1.5"},
    {0.0, 'g', 6, 0, "0"},
    {1e10, 'g', 3, 2, "1.0e+010"},
    {1e10, 'g', 3, 1, "1.00e+010"},
    {-inf, 'f', 2, 0, "-Infinity"},
    {-inf, 'e', 2, 0, "-Infinity"},
    {-inf, 'g', 2, 0, "-Infinity"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(FormatDoubleText(c.value, c.style, c.precision, c.alternate), c.text)
      << c.value << " " << c.style << c.precision << "/" << c.alternate;
  QeString s;
  FormatDouble(s, 3.14159, u'f', 3);
  EXPECT_TRUE(s == u"3.142");
  char buf[6];
  // Six bytes hold five characters and the terminator, so the text is cut, not refused.
  FormatDoubleChars(buf, sizeof(buf), 123456.0, 'f', 2);
  EXPECT_STREQ(buf, "12345");
  // 301 digits, the point and two decimals make 304.
  EXPECT_EQ(FormatDoubleText(1e300, 'f', 2).size(), 304u);
}
} // namespace
