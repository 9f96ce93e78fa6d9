// The slant and tracking rules of the drawing text style, which the text
// records and the formatting codes of multiline text share.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "graphics/gi/QeGiTextStyle.h"

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

TEST(GiTextStyleRules, ObliquingAngleAndTracking) {
  const struct {
    double degrees;
    double stored;
  } angles[] = {
      {-10, 350}, {90, 0}, {85, 85}, {275, 275}, {450, 0}, {800, 80}, {0, 0}, {360, 0}, {-85, 275}, {180, 0},
  };
  for (const auto& c : angles) {
    QeGiTextStyle style;
    style.setObliquingAngleChecked(radians(c.degrees));
    EXPECT_NEAR(style.obliquingAngle, radians(c.stored), 1e-12) << c.degrees;
    EXPECT_GE(style.obliquingAngle, 0.0);
    EXPECT_LT(style.obliquingAngle, 2 * std::numbers::pi);
  }
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(std::numeric_limits<double>::infinity()), 0.0);
  // The exact bounds stay.
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(1.4835298641951802), 1.4835298641951802);
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(4.799655442984406), 4.799655442984406);

  const struct {
    double in, out;
  } tracking[] = {{0, 0.75}, {0.75, 0.75}, {1.5, 1.5}, {4, 4}, {10, 4}, {-3, 0.75}};
  for (const auto& c : tracking) {
    QeGiTextStyle style;
    style.setTrackingChecked(c.in);
    EXPECT_EQ(style.tracking, c.out) << c.in;
  }

  QeGiTextStyle style;
  EXPECT_EQ(style.textSize, 0.2);
  EXPECT_EQ(style.widthFactor, 1.0);
  for (double factor : {0.0, -2.0}) {
    style.setWidthFactorChecked(factor);
    EXPECT_EQ(style.widthFactor, 1.0);
  }
  style.setWidthFactorChecked(0.5);
  EXPECT_EQ(style.widthFactor, 0.5);
}

}  // namespace
