// The drawing text style: the slant and tracking rules, which the text
// records and the formatting codes of multiline text share; the naming
// setters; fonts resolved once through the font services.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "../kernel/rx_test_support.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

TEST(GiTextStyleRules, ObliquingAngleAndTracking) {
  // Angles are first reduced to one turn, then those strictly between 85 and 275 degrees become 0.
  // So 800 leaves 80 and is kept, 450 leaves 90 and is dropped, and -85 becomes 275, which is on
  // the bound and stays.
  const struct {
    double degrees;
    double stored;
  } angles[] = {
      {-10, 350}, {90, 0}, {85, 85}, {275, 275}, {450, 0}, {800, 80}, {0, 0}, {360, 0}, {-85, 275}, {180, 0},
  };
  for (const auto& c : angles) {
    QeGiTextStyle style;
    style.setObliquingAngle(radians(c.degrees));
    EXPECT_NEAR(style.obliquingAngle, radians(c.stored), 1e-12) << c.degrees;
    EXPECT_GE(style.obliquingAngle, 0.0);
    // The upper end is open: a full turn of 360 degrees must be stored as 0, not as 2 pi.
    EXPECT_LT(style.obliquingAngle, 2 * std::numbers::pi);
  }
  // An infinite angle has no remainder within a turn, so it counts as no slant.
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(std::numeric_limits<double>::infinity()), 0.0);
  // The exact bounds stay.
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(1.4835298641951802), 1.4835298641951802);
  // Compared exactly, without a tolerance, because a value on a bound has to come back unchanged
  // by the reduction.
  EXPECT_EQ(QeGiTextStyle::normalObliquingAngle(4.799655442984406), 4.799655442984406);

  // Tracking is clamped to 0.75 through 4: 10 is stored as 4, and both 0 and -3 as 0.75.
  const struct {
    double in, out;
  } tracking[] = {{0, 0.75}, {0.75, 0.75}, {1.5, 1.5}, {4, 4}, {10, 4}, {-3, 0.75}};
  for (const auto& c : tracking) {
    QeGiTextStyle style;
    style.setTrackingPercent(c.in);
    EXPECT_EQ(style.tracking, c.out) << c.in;
  }

  QeGiTextStyle style;
  EXPECT_EQ(style.textSize, 0.2);
  EXPECT_EQ(style.widthFactor, 1.0);
  // Zero, negative and NaN factors all end as 1.0. The factor is already 1.0 here, so the check
  // holds whether the setter keeps the old value or resets it.
  for (double factor : {0.0, -2.0, std::nan("")}) {
    style.setXScale(factor);
    EXPECT_EQ(style.widthFactor, 1.0);
  }
  style.setXScale(0.5);
  EXPECT_EQ(style.widthFactor, 0.5);
}

TEST(GiTextStyleNames, NamingSettersAndTheDescription) {
  QeGiTextStyle style;
  // Marked as loaded first, so that the cleared kLoaded bit checked below can only come from the
  // naming setters.
  style.setFontsLoaded(true);
  style.setFileName(QeString(u"txt.shx"));
  style.setBigFontFileName(QeString(u"big.shx"));
  style.setFont(QeString(u"Face"), true, false, 0, 34);
  QeString face;
  // Each variable starts at a value other than the expected one, so font() must write all five
  // results to pass.
  bool bold = false, italic = true;
  int charset = -1, pitch = -1;
  style.font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, QeString(u"Face"));
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  EXPECT_EQ(charset, 0);
  EXPECT_EQ(pitch, 34);
  // Naming a typeface drops both file names and the shape font flag; a style is named by files or
  // by a typeface, not by both.
  EXPECT_TRUE(style.fileName.isEmpty());
  EXPECT_TRUE(style.bigFontFileName.isEmpty());
  EXPECT_EQ(style.styleFlags & (QeGiTextStyle::kShxFont | QeGiTextStyle::kLoaded), 0);

  // Flag setters leave the loaded state alone; naming ones clear it.
  style.setFontsLoaded(true);
  style.setItalic(true);
  style.setUnderlined(true);
  style.setStriked(true);
  EXPECT_TRUE(style.fontsLoaded());
  // Bold from setFont and italic from setItalic give the two high bits, and the pitch of 34 fills
  // the low ones. Charset 0 adds nothing, and underline and strike-through are not part of this
  // value.
  EXPECT_EQ(style.packedDescription, (1u << 25) | (1u << 24) | 34u);
  // The way back: a file name clears the typeface and its packed description, and sets the shape
  // font flag again.
  style.setFileName(QeString(u"romans.shx"));
  EXPECT_FALSE(style.fontsLoaded());
  EXPECT_EQ(style.packedDescription, 0u);
  EXPECT_TRUE(style.typeface.isEmpty());
  EXPECT_TRUE(style.styleFlags & QeGiTextStyle::kShxFont);

  // The combined setter applies the same rules as the single ones: width 0 gives 1, 800 degrees
  // give 80 and tracking 0 gives 0.75, while the negative text size is kept as it is. Only three
  // of the five switches are on but four style flags are expected besides kShxFont, so set()
  // leaves standing at least one flag from the calls above.
  style.set(QeString(u"a.shx"), QeString(u"b.shx"), -3.0, 0.0, radians(800), 0.0, true, false, true, false, true);
  EXPECT_EQ(style.fileName, QeString(u"a.shx"));
  EXPECT_EQ(style.bigFontFileName, QeString(u"b.shx"));
  EXPECT_EQ(style.textSize, -3.0);
  EXPECT_EQ(style.widthFactor, 1.0);
  EXPECT_NEAR(style.obliquingAngle, radians(80), 1e-12);
  EXPECT_EQ(style.tracking, 0.75);
  EXPECT_EQ(style.styleFlags & 0x3FF, QeGiTextStyle::kShxFont | QeGiTextStyle::kBackward | QeGiTextStyle::kVertical |
                                           QeGiTextStyle::kUnderlined | QeGiTextStyle::kStriked);
}

// Font services that count what they are asked.
class CountingFontServices : public QeGiTextStyleFontServices {
public:
  int loads = 0, paths = 0, defaults = 0;
  bool shapeFonts = true;
  QeRxObjectPtr font, standIn;
  // Fills in the font and the path but leaves the loaded flag alone; loadFonts sets that itself,
  // as the tests check afterwards.
  void loadFontsOf(QeGiTextStyle& style, QeDbDatabase*) override {
    ++loads;
    style.loadedFont = font;
    style.fontPath = QeString(u"/fonts/");
    style.fontPath += style.fileName;
  }
  // The "/found/" prefix differs from the "/fonts/" stored by loadFontsOf, so a path shows whether
  // it was looked up or taken from the style.
  QeString fontFilePathOf(const QeGiTextStyle& style, QeDbDatabase*) override {
    ++paths;
    QeString path(u"/found/");
    path += style.fileName;
    return path;
  }
  bool isShapeFontObject(const QeRxObject* object) const override { return object && shapeFonts; }
  QeRxObjectPtr defaultFontObject() override {
    ++defaults;
    return standIn;
  }
};

TEST(GiTextStyleFonts, ResolvedOnceUntilANameChanges) {
  QeGiTextStyle style;
  style.setFileName(QeString(u"txt.shx"));
  // No run-time exists yet, so the services cannot be reached. ADD_FAILURE catches the case where
  // nothing is thrown.
  try {
    style.loadFonts(nullptr);
    ADD_FAILURE() << "fonts without a run-time";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotInitializedYet);
  }

  RxRuntimeScope runtime;
  QeSmartPtr<CountingFontServices> services = QeRxObjectImpl<CountingFontServices>::createObject();
  services->font = services;  // any object stands for a font here
  // Something else under the services' name.
  GetRootDictionary()->storeByKey(QeFontServicesName(), QeRxObjectImpl<RxTestServices>::createObject().get());
  try {
    style.fontFilePath(nullptr);
    ADD_FAILURE() << "asked an object that is no font services";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
  }
  // Replaces the wrong object under the same key. The style that just failed now succeeds, so a
  // failed look-up leaves nothing behind in it.
  GetRootDictionary()->storeByKey(QeFontServicesName(), services.get());

  EXPECT_EQ(style.fontFilePath(nullptr), QeString(u"/found/txt.shx"));
  EXPECT_EQ(style.fontFilePath(nullptr), QeString(u"/found/txt.shx"));
  EXPECT_EQ(services->paths, 2);  // not loaded: asked each time
  // Set before loading: the name "txt.shx" has already raised kShxFont, and only this answer from
  // the services can take it away again.
  services->shapeFonts = false;
  style.loadFonts(nullptr);
  // The second call finds the loaded flag set and returns without asking the services, so the
  // count stays at 1.
  style.loadFonts(nullptr);
  EXPECT_EQ(services->loads, 1);
  EXPECT_TRUE(style.fontsLoaded());
  EXPECT_FALSE(style.styleFlags & QeGiTextStyle::kShxFont);  // from the font, not the name
  EXPECT_EQ(style.fontFilePath(nullptr), QeString(u"/fonts/txt.shx"));
  EXPECT_EQ(services->paths, 2);

  // A copy shares the fonts; a new name resolves again.
  QeGiTextStyle copy = style;
  EXPECT_EQ(copy.loadedFont.get(), services.get());
  copy.loadFonts(nullptr);
  EXPECT_EQ(services->loads, 1);
  // A new big font name is enough to clear the copy's loaded flag, which makes the next loadFonts
  // go to the services again.
  copy.setBigFontFileName(QeString(u"big.shx"));
  copy.loadFonts(nullptr);
  EXPECT_EQ(services->loads, 2);

  GetRootDictionary()->removeByKey(QeFontServicesName());
  // The services hold themselves as their font, a cycle that would keep them alive for good. The
  // style is declared before the run-time and so outlives it; its reference is dropped here while
  // the run-time still stands.
  services->font = nullptr;
  style.loadedFont = nullptr;
  copy.loadedFont = nullptr;
}

// A style draws with the services' default font until its own are
// resolved; the default is asked for once, not at construction.
TEST(GiTextStyleFonts, TheDefaultFontStandsInUntilTheFontsAreResolved) {
  QeGiTextStyle style;
  EXPECT_TRUE(style.loadedFont.isNull());
  try {
    style.mainFont();
    ADD_FAILURE() << "a default font without a run-time";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotInitializedYet);
  }

  RxRuntimeScope runtime;
  QeSmartPtr<CountingFontServices> services = QeRxObjectImpl<CountingFontServices>::createObject();
  QeRxObjectPtr standIn = QeRxObjectImpl<RxTestServices>::createObject();
  QeRxObjectPtr resolved = QeRxObjectImpl<RxTestServices>::createObject();
  services->standIn = standIn;
  services->font = resolved;
  GetRootDictionary()->storeByKey(QeFontServicesName(), services.get());

  style.setFileName(QeString(u"txt.shx"));
  EXPECT_EQ(style.mainFont().get(), standIn.get());
  EXPECT_EQ(style.mainFont().get(), standIn.get());
  EXPECT_EQ(services->defaults, 1);
  EXPECT_FALSE(style.fontsLoaded());
  QeGiTextStyle copy = style;  // shares the font taken
  EXPECT_EQ(copy.mainFont().get(), standIn.get());
  EXPECT_EQ(services->defaults, 1);

  style.loadFonts(nullptr);
  EXPECT_EQ(style.mainFont().get(), resolved.get());
  EXPECT_EQ(services->defaults, 1);

  GetRootDictionary()->removeByKey(QeFontServicesName());
  services->font = nullptr;
  services->standIn = nullptr;
}

}  // namespace
