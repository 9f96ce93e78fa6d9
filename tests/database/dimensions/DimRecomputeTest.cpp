// The recompute module: measurement and tolerance text for every unit
// format, the layout engine's fit, text box and chord angle, the ordinate
// leader's box crossings, and the module attaching its protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <typeinfo>

#include "../text/MTextTestSupport.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/recompute/QeDbDimRecomputePEImpl.h"
#include "database/dimensions/recompute/QeDimRecomputeTypes.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/dimensions/recompute/engines/QeRecomputorEngine.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/text/QeDbMText.h"
#include "kernel/QeRxClass.h"

namespace {

// The classes of dimensions and of the entities their blocks hold.
class DimRecomputeTest : public MTextTest {
protected:
  // The base fixture goes first, then the class groups, with the dimension classes last. Entities
  // such as QeDbLine, QeDbPoint and QeDbMText, which the rebuilt blocks hold, are then ready
  // before any dimension is made.
  void SetUp() override {
    MTextTest::SetUp();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbDimensionsInitClasses();
  }
  void TearDown() override {
    // Undoes the last step of SetUp before the base fixture takes down what it set up, so the
    // dimension classes go while the classes under them still stand.
    qedbDimensionsUninitClasses();
    MTextTest::TearDown();
  }
};

using Setup = std::function<void(QeDbDimStyleRecord*)>;

// One row of a text table: a value is put straight into a recomputor of the given type and the
// finished MText string is compared. For the angular types 2 and 5 the measurement is in radians,
// whatever unit the row prints.
struct TextCase {
  const char* name;
  int type;  // dimension type code
  double measurement;
  // An empty string prints the measured value alone. "<>" marks where the value goes, and a text
  // without that marker replaces the value.
  const char16_t* userText;
  // Runs on the record after the common defaults, so a row can override them as well as add to
  // them.
  Setup setup;
  const char16_t* expected;
};

// Imperial defaults, four decimals, no alignment code, then the case's own variables.
QeString formatted(const TextCase& c) {
  // The holder has to stay in scope to the end of the function, because the record used below is a
  // plain pointer obtained from it.
  QeSmartPtr<QeDbDimStyleTableRecord> holder = qedbNewDimStyleContainer();
  QeDbDimStyleRecord* record = qedbDimStyle(holder.get());
  // With 1 here every plain row would have to begin with "\A1;". The row "user text as it stands"
  // sets it back to 1 and expects "\A1;fixed", which works because the row's setup runs after this
  // line.
  record->setDimtolj(0);
  c.setup(record);
  QeDimRecomputorPtr recomputor = qedimNewRecomputor(c.type);
  // Setting the measurement by hand leaves geometry out: no dimension entity exists here, and
  // formatMeasurement works from this number, the user text and the record.
  recomputor->measurement = c.measurement;
  recomputor->dimensionText = QeString(c.userText);
  return recomputor->formatMeasurement(record);
}

TEST_F(DimRecomputeTest, MeasurementToleranceAndLimitsText) {
  const TextCase cases[] = {
      // Decimal: zero suppression, rounding, the separator.
      {"leading zero", 0, 0.5, u"", [](auto* r) { r->setDimdec(2); r->setDimzin(12); }, u".5"},
      {"trailing zeros", 0, 2.0, u"", [](auto* r) { r->setDimdec(2); r->setDimzin(12); }, u"2"},
      {"zero stays", 0, 0.0, u"", [](auto* r) { r->setDimdec(2); r->setDimzin(12); }, u"0"},
      {"rounding", 0, 1.13, u"", [](auto* r) { r->setDimdec(2); r->setDimrnd(0.25); }, u"1.25"},
      {"half up with bias", 0, 0.125, u"", [](auto* r) { r->setDimdec(2); }, u"0.13"},
      {"separator", 0, 46.7156, u"", [](auto* r) { r->setDimdec(2); r->setDimdsep(','); }, u"46,72"},
      // Scientific: two exponent digits, three when the exponent needs them.
      {"scientific", 0, 1234.5, u"", [](auto* r) { r->setDimlunit(1); r->setDimdec(2); }, u"1.23E+03"},
      {"scientific 1e150", 0, 1e150, u"", [](auto* r) { r->setDimlunit(1); r->setDimdec(2); }, u"1.00E+150"},
      {"scientific small", 0, 0.00012345, u"", [](auto* r) { r->setDimlunit(1); r->setDimdec(1); }, u"1.2E-04"},
      // Fractions, stacked and not.
      {"fractional stacked", 0, 2.5, u"", [](auto* r) { r->setDimlunit(5); r->setDimdec(3); }, u"2{\\H1.000000x;\\S1/2;}"},
      {"fractional diagonal", 0, 0.25, u"",
       [](auto* r) { r->setDimlunit(5); r->setDimdec(3); r->setDimfrac(1); r->setDimtfac(0.5); },
       u"{\\H0.500000x;\\S1#4;}"},
      {"fraction reduced", 0, 1.75, u"", [](auto* r) { r->setDimlunit(5); r->setDimdec(4); r->setDimfrac(2); }, u"1 3/4"},
      // Below one unit the sign has no whole part to go on.
      {"fraction between -1 and 0 keeps its sign", 0, -0.5, u"",
       [](auto* r) { r->setDimlunit(5); r->setDimdec(3); r->setDimfrac(2); }, u"-1/2"},
      {"stacked fraction between -1 and 0", 0, -0.25, u"", [](auto* r) { r->setDimlunit(5); r->setDimdec(3); },
       u"-{\\H1.000000x;\\S1/4;}"},
      {"negative fraction with a whole part", 0, -1.75, u"",
       [](auto* r) { r->setDimlunit(5); r->setDimdec(4); r->setDimfrac(2); }, u"-1 3/4"},
      {"negative architectural inches", 0, -0.5, u"",
       [](auto* r) { r->setDimlunit(4); r->setDimdec(1); r->setDimfrac(2); }, u"-1/2\""},
      // Architectural and engineering feet and inches.
      {"architectural", 0, 30.5, u"", [](auto* r) { r->setDimlunit(4); r->setDimdec(1); r->setDimfrac(2); }, u"2'-6 1/2\""},
      {"architectural inches only", 0, 0.5, u"", [](auto* r) { r->setDimlunit(4); r->setDimdec(1); r->setDimfrac(2); }, u"1/2\""},
      {"architectural whole feet", 0, 24.0, u"", [](auto* r) { r->setDimlunit(4); r->setDimdec(1); r->setDimfrac(2); }, u"2'"},
      {"architectural zeros kept", 0, 24.0, u"",
       [](auto* r) { r->setDimlunit(4); r->setDimdec(1); r->setDimfrac(2); r->setDimzin(1); }, u"2'-0\""},
      {"architectural stacked", 0, 48.25, u"", [](auto* r) { r->setDimlunit(4); r->setDimdec(2); r->setDimfrac(1); },
       u"4'-0{\\H1.000000x;\\S1#4;}\""},
      {"engineering", 0, 62.5, u"", [](auto* r) { r->setDimlunit(3); r->setDimdec(1); r->setDimzin(1); }, u"5'-2.5\""},
      {"engineering whole feet", 0, 24.0, u"", [](auto* r) { r->setDimlunit(3); r->setDimdec(1); }, u"2'"},
      // Sub-units below one unit, prefix and suffix, user text.
      {"sub-units", 0, 0.25, u"", [](auto* r) { r->setDimdec(2); r->setDimmzs(QeString(u"cm")); r->setDimmzf(100.0); },
       u"25.00cm"},
      {"no sub-units above one", 0, 1.5, u"", [](auto* r) { r->setDimdec(2); r->setDimmzs(QeString(u"cm")); }, u"1.50"},
      {"suffix", 0, 10.0, u"", [](auto* r) { r->setDimdec(1); r->setDimpost(QeString(u" mm")); }, u"10.0 mm"},
      {"prefix and suffix", 0, 10.0, u"", [](auto* r) { r->setDimdec(1); r->setDimpost(QeString(u"L=<>mm")); }, u"L=10.0mm"},
      {"user text around", 0, 10.0, u"about <> here", [](auto* r) { r->setDimdec(1); }, u"about 10.0 here"},
      {"user text as it stands", 0, 10.0, u"fixed", [](auto* r) { r->setDimtolj(1); }, u"\\A1;fixed"},
      {"first line break", 6, 10.0, u"<>\\Xbelow\\Xlast", [](auto* r) { r->setDimdec(1); }, u"10.0\\Pbelow\\Xlast"},
      // Alternate units.
      {"alternate", 0, 1.0, u"", [](auto* r) { r->setDimdec(2); r->setDimalt(true); r->setDimaltf(25.4); r->setDimaltd(1); },
       u"1.00 [25.4]"},
      {"alternate marker", 0, 1.0, u"<> or []",
       [](auto* r) { r->setDimdec(2); r->setDimaltf(25.4); r->setDimaltd(1); r->setDimapost(QeString(u" mm")); },
       u"1.00 or  [25.4 mm]"},
      {"alternate fractional", 0, 2.5, u"",
       [](auto* r) { r->setDimdec(2); r->setDimalt(true); r->setDimaltf(1.0); r->setDimaltu(7); r->setDimaltd(2); },
       u"2.50 [2 1/2]"},
      // Tolerances: symmetric, deviation, signs, height group, limits.
      {"symmetric", 0, 10.0, u"",
       [](auto* r) { r->setDimdec(2); r->setDimtdec(2); r->setDimtol(true); r->setDimtp(0.1); r->setDimtm(0.1); },
       u"10.00%%p0.10"},
      {"deviation", 0, 10.0, u"",
       [](auto* r) { r->setDimdec(2); r->setDimtdec(2); r->setDimtol(true); r->setDimtp(0.2); r->setDimtm(0.1); },
       u"10.00\\S+0.20^-0.10;"},
      {"deviation small", 0, 10.0, u"",
       [](auto* r) {
         // Unequal values, plus 0.2 and minus 0.1, choose the stacked deviation form; equal ones
         // would give the "%%p" form. The minus value is stored as a positive number and printed
         // with its sign turned, which is why -0.1 in the row "both above" comes out as "+0.10".
         r->setDimdec(2); r->setDimtdec(2); r->setDimtol(true); r->setDimtp(0.2); r->setDimtm(0.1);
         // The factor is applied to the text height and written as an absolute height: 0.7 * 2.5 =
         // 1.75. The braces end the smaller height with the stack, so text after it keeps its own
         // size.
         r->setDimtfac(0.7); r->setDimtxt(2.5);
       },
       u"10.00{\\H1.750000;\\S+0.20^-0.10;}"},
      {"both above", 0, 10.0, u"",
       [](auto* r) { r->setDimdec(2); r->setDimtdec(2); r->setDimtol(true); r->setDimtp(0.2); r->setDimtm(-0.1); },
       u"10.00\\S+0.20^+0.10;"},
      {"zero plus imperial", 0, 10.0, u"",
       [](auto* r) { r->setDimdec(2); r->setDimtdec(2); r->setDimtol(true); r->setDimtm(0.1); }, u"10.00\\S+0.00^-0.10;"},
      {"limits", 0, 10.0, u"",
       [](auto* r) { r->setDimtdec(1); r->setDimlim(true); r->setDimtp(0.5); r->setDimtm(0.5); }, u"\\S10.5^9.5;"},
      {"tolerance wins over limits", 0, 10.0, u"",
       [](auto* r) {
         // Both switches are on. The result is the value with its tolerance, not the stack
         // "10.5^9.5", and as plus and minus are equal it takes the "%%p" form.
         r->setDimdec(1); r->setDimtdec(1); r->setDimlim(true); r->setDimtol(true); r->setDimtp(0.5); r->setDimtm(0.5);
       },
       u"10.0%%p0.5"},
      {"alternate brackets span a stack", 0, 10.0, u"",
       [](auto* r) {
         // The limits are formed first and then converted: (10 + 0.5) * 2 = 21 and (10 - 0.5) * 2
         // = 19, with no decimals because DIMALTTD is 0. The brackets stand around a two-line
         // stack, so each gets a height group of its own, 2.4 for a text height of 1.0.
         r->setDimdec(1); r->setDimtdec(1); r->setDimlim(true); r->setDimtp(0.5); r->setDimtm(0.5); r->setDimtxt(1.0);
         r->setDimalt(true); r->setDimaltf(2.0); r->setDimalttd(0);
       },
       u"\\S10.5^9.5; {\\o\\l\\H2.400000;[}\\S21^19;{\\o\\l\\H2.400000;]}"},
      // Types: angular units, the radius and diameter prefixes.
      {"angular degrees", 5, 1.6475682180646783, u"", [](auto* r) { r->setDimadec(0); }, u"94%%d"},
      {"angular grads", 2, M_PI / 2.0, u"", [](auto* r) { r->setDimaunit(2); r->setDimadec(1); }, u"100.0g"},
      {"radius", 4, 11.3994, u"", [](auto* r) { r->setDimdec(1); }, u"R11.4"},
      {"radius in user text", 4, 11.3994, u"r=<>", [](auto* r) { r->setDimdec(1); }, u"r=11.4"},
      {"diameter", 3, 45.5976, u"", [](auto* r) { r->setDimdec(1); }, u"%%c45.6"},
  };
  // EXPECT lets the remaining rows run after a mismatch. All rows share this one line, so the name
  // is what tells which row failed.
  for (const TextCase& c : cases) EXPECT_EQ(formatted(c).toUtf8(), QeString(c.expected).toUtf8()) << c.name;
}

TEST_F(DimRecomputeTest, AngleTextInEveryAngularUnit) {
  // Turns the degrees written in the rows into the radians a measurement is held in.
  const double deg = M_PI / 180.0;
  auto units = [](int aunit, int adec) {
    // The inner lambda copies both numbers, since it is called long after units has returned. Rows
    // that need one more variable call it first and then add their own setting.
    return [=](QeDbDimStyleRecord* r) {
      r->setDimaunit(aunit);
      r->setDimadec(adec);
    };
  };
  // Three-point (5) and two-line (2) dimensions format alike.
  const TextCase cases[] = {
      {"degrees", 5, 1.0, u"", units(0, 2), u"57.30%%d"},
      {"degrees, whole", 2, 90.0 * deg, u"", units(0, 0), u"90%%d"},
      {"degrees, no trailing zeros", 5, 90.0 * deg, u"", [&](auto* r) { units(0, 3)(r); r->setDimazin(2); }, u"90%%d"},
      {"degrees, no leading zero", 5, 0.5 * deg, u"", [&](auto* r) { units(0, 2)(r); r->setDimazin(1); }, u".50%%d"},
      {"degrees, separator", 5, 1.0, u"", [&](auto* r) { units(0, 1)(r); r->setDimdsep(','); }, u"57,3%%d"},
      // A file may hold -1 (the setter refuses it): DIMDEC gives the places.
      {"precision from DIMDEC", 5, 1.0, u"",
       [&](auto* r) {
         // Three places differ from those of the neighbouring rows, so the result shows where the
         // precision came from: one radian is 57.29578 degrees and prints as 57.296.
         r->setDimdec(3);
         r->dimStyleImpl()->setNumberAt(QeDimVar::kDIMADEC, -1.0);
       },
       u"57.296%%d"},
      {"degrees minutes seconds", 5, 45.5125 * deg, u"", units(1, 4), u"45%%d30'45\""},
      {"whole degrees of minutes and seconds", 2, 45.5125 * deg, u"", units(1, 0), u"46%%d"},
      {"grads", 5, M_PI / 2.0, u"", units(2, 1), u"100.0g"},
      {"radians", 2, 1.5, u"", units(3, 4), u"1.5000r"},
      {"surveyor's units read as degrees", 5, 1.0, u"", units(4, 2), u"57.30%%d"},
      {"an unknown unit writes no value", 5, 1.0, u"",
       [&](auto* r) {
         // A valid unit and precision go in first, so that the empty result can be put down to the
         // unit code alone. The whole text is empty, not just the unit sign.
         units(0, 2)(r);
         r->dimStyleImpl()->setNumberAt(QeDimVar::kDIMAUNIT, 5.0);
       },
       u""},
      {"tolerance in grads", 5, M_PI / 2.0, u"",
       [&](auto* r) { units(2, 0)(r); r->setDimtol(true); r->setDimtp(1.0); r->setDimtm(1.0); }, u"100g%%p1g"},
      {"deviation in degrees", 5, 1.0, u"",
       [&](auto* r) { units(0, 1)(r); r->setDimtol(true); r->setDimtp(0.5); r->setDimtm(0.25); },
       u"57.3%%d\\S+0.5%%d^-0.3%%d;"},
      // User texts: around "<>", in place of the value, and every "\X"
      // becomes a line break.
      {"user text around the value", 5, 1.0, u"a <> b", units(0, 1), u"a 57.3%%d b"},
      {"user text alone", 2, 1.0, u"up\\Xdown\\Xlast", units(0, 1), u"up\\Pdown\\Plast"},
      {"every line break", 5, 1.0, u"<>\\Xa\\Xb", units(0, 1), u"57.3%%d\\Pa\\Pb"},
      {"alignment code before the value", 5, 1.0, u"<> deg", [&](auto* r) { units(0, 1)(r); r->setDimtolj(1); },
       u"\\A1;57.3%%d deg"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(formatted(c).toUtf8(), QeString(c.expected).toUtf8()) << c.name;
}

// The formatter is called directly, without a recomputor or a style record. The locale is changed
// between calls within one process, so a result kept from an earlier locale would make the later
// expectations fail.
TEST_F(DimRecomputeTest, WindowsDesktopUnitsFollowTheUserNumericLocale) {
  const char* saved = std::getenv("LC_ALL");
  // The value has to be copied: setenv may invalidate the pointer getenv returned. After this line
  // that pointer is only compared with null, which tells an unset variable from an empty one.
  const std::string keep = saved ? saved : "";
  QeDimNumberStyle style;
  style.units = 6;
  style.decimals = 2;
  // LC_ALL takes precedence over LC_NUMERIC and LANG, so the outcome does not depend on what else
  // the environment holds.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // Two group separators are needed here, so repeated grouping is covered; the calls below add a
  // sign before a grouped number and a number too short to group.
  EXPECT_EQ(qedbDimFormatValue(1234567.5, style).toUtf8(), "1.234.567,50");
  EXPECT_EQ(qedbDimFormatValue(-1234.5, style).toUtf8(), "-1.234,50");
  EXPECT_EQ(qedbDimFormatValue(123.5, style).toUtf8(), "123,50");
  // The C locale has no group separator and uses a point, so 1234.5 comes out ungrouped.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(qedbDimFormatValue(1234.5, style).toUtf8(), "1234.50");
  // The environment belongs to the whole process, so later tests would see a leftover locale. The
  // EXPECT checks above do not leave the function on failure, so this is reached even then.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// Sets the results of the fit measurement by hand, so that resolveFit can be checked on its
// decision alone, without a text or arrows to measure.
QeRecomputorEngine engineWithFit(bool both, bool text, bool arrows, bool preferText) {
  QeRecomputorEngine engine;
  engine.bothFit = both;
  engine.textFits = text;
  engine.arrowsFit = arrows;
  engine.preferTextInside = preferText;
  return engine;
}

TEST(DimRecomputeEngine, FitTextBoxAndChordAngle) {
  // The four flags in the middle are what the engine is told, the last two what it has to decide.
  // In the first row bothFit is true while the single flags are false, which shows that bothFit
  // settles the matter on its own.
  struct FitCase {
    int mode;
    bool both, text, arrows, preferText;
    bool arrowsInside, textInside;
  };
  const FitCase fits[] = {
      {0, true, false, false, false, true, true},    // both fit: all stays inside
      {0, false, true, true, true, false, false},   // mode 0 moves both out
      {1, false, true, false, true, false, true},   // arrows first out
      {1, false, false, false, true, false, false},
      {2, false, true, true, true, true, false},    // text first out
      {3, false, true, true, false, true, false},   // best fit, arrows preferred
      {3, false, true, true, true, false, true},
      {3, false, false, true, true, true, false},
      {3, false, true, false, true, false, true},
      {3, false, false, false, true, false, false},
      {4, false, false, false, true, true, true},   // unknown modes leave all inside
  };
  for (const FitCase& f : fits) {
    QeRecomputorEngine engine = engineWithFit(f.both, f.text, f.arrows, f.preferText);
    // Mode 3 traced: when just one of the two fits, that one stays inside. When each fits alone
    // but not together, preferTextInside decides, and when neither fits both go out. Modes 1 and 2
    // differ in which of the two is moved out first.
    engine.resolveFit(f.mode);
    EXPECT_EQ(engine.arrowsInside, f.arrowsInside) << "mode " << f.mode;
    EXPECT_EQ(engine.textInside, f.textInside) << "mode " << f.mode;
    // The placement code follows the text's decision and not the arrows': 2 for inside, 1 for
    // outside.
    EXPECT_EQ(engine.textPlacement, f.textInside ? 2 : 1) << "mode " << f.mode;
  }

  // A fresh engine, so nothing from the fit cases carries over. Before anything is measured the
  // text height is 0.
  QeRecomputorEngine engine;
  EXPECT_EQ(engine.textHeightValue(true), 0.0);
  // The third argument is the gap the box keeps around the text, and it counts on both sides: the
  // 2.0 by 0.5 text set below gives 2.0 + 2 * 0.09 = 2.18 by 0.5 + 2 * 0.09 = 0.68.
  engine.setTextPlacement(0, 0, 0.09);
  engine.textExtents = QeGeExtents3d(QeGePoint3d(1.0, 1.0, 0.0), QeGePoint3d(3.0, 1.5, 0.0));
  engine.computeTextBox();
  EXPECT_NEAR(engine.textBox.maxPoint().x - engine.textBox.minPoint().x, 2.18, 1e-12);
  EXPECT_NEAR(engine.textBox.maxPoint().y - engine.textBox.minPoint().y, 0.68, 1e-12);
  // With true the size includes the gap on both sides; with false, as used further down, it is the
  // bare text's 2.0.
  EXPECT_NEAR(engine.textWidthValue(true), 2.18, 1e-12);
  EXPECT_NEAR(engine.textHeightValue(true), 0.68, 1e-12);
  // A measured text is kept unless the measure is forced.
  engine.measureText(nullptr, false);
  // The null argument could not supply a new measure, so an unchanged 2.0 shows that the extents
  // set by hand were kept.
  EXPECT_NEAR(engine.textWidthValue(false), 2.0, 1e-12);
  // An inspection frame adds room for its ends.
  engine.setInspectionParts(true, false, true);
  // The label's width adds to the text's: 2.0 + 1.0 + 2 * 0.09 = 3.18.
  engine.labelExtents = QeGeExtents3d(QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(1.0, 0.6, 0.0));
  engine.textPosition = QeGePoint3d(10.0, 0.0, 0.0);
  engine.computeTextBox();
  EXPECT_TRUE(engine.isTextFramed);
  // Traced from the text position: half the width is 1.59, one more gap makes 1.68, and the
  // rounded end takes another 0.3, so the left edge lies at 10 - 1.98 = 8.02.
  EXPECT_NEAR(engine.textBox.minPoint().x, 10.0 - (0.09 + 3.18 / 2.0) - 0.3, 1e-12);

  // The arguments are chord, then radius, and the angle comes from the cosine 1 - c * c / (2 * r *
  // r). A zero radius cannot be divided by and gives a half turn.
  EXPECT_DOUBLE_EQ(QeRecomputorEngine::chordAngle(1.0, 0.0), M_PI);
  // Chord and radius are equal, so the cosine is 1 - 1/2 = 0.5, the angle of an equilateral
  // triangle.
  EXPECT_NEAR(QeRecomputorEngine::chordAngle(1.0, 1.0), M_PI / 3.0, 1e-12);
  // A chord longer than the diameter gives 1 - 9/2 = -3.5, outside the range of acos. The cosine
  // is held at -0.9999999999, so the result is just short of a half turn and not NaN.
  EXPECT_DOUBLE_EQ(QeRecomputorEngine::chordAngle(3.0, 1.0), std::acos(-0.9999999999));
}

TEST(DimRecomputeEngine, LeaderCrossesTheTextBoxOnce) {
  const QeGeExtents3d box(QeGePoint3d(-2.0, -1.0, 0.0), QeGePoint3d(2.0, 1.0, 0.0));
  // From the centre outwards: one crossing on the right side.
  auto hits = qedimSegmentBoxIntersections(QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(5.0, 0.0, 0.0), box);
  // ASSERT and not EXPECT, because the next line reads the first element.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].isEqualTo(QeGePoint3d(2.0, 0.0, 0.0)));
  // Through a corner: found by both sides, kept once.
  hits = qedimSegmentBoxIntersections(QeGePoint3d(0.0, -1.0, 0.0), QeGePoint3d(4.0, 3.0, 0.0), box);
  // The segment rises at 45 degrees from (0, -1), which is on the bottom side, and leaves through
  // the corner (2, 1). The corner lies on both the right and the top side, so without dropping
  // duplicates there would be three points.
  ASSERT_EQ(hits.size(), 2u);
  // Along a side's line: no crossing of the parallel sides.
  hits = qedimSegmentBoxIntersections(QeGePoint3d(-5.0, 0.5, 0.0), QeGePoint3d(5.0, 0.5, 0.0), box);
  // At height 0.5 the segment meets the left side at x = -2 and the right side at x = 2.
  EXPECT_EQ(hits.size(), 2u);
}

// An ordinate dimension outside any database, with the default variables.
QeSmartPtr<QeDbOrdinateDimension> ordinate(const QeGePoint3d& origin, const QeGePoint3d& feature,
                                           const QeGePoint3d& leaderEnd, bool xAxis) {
  QeSmartPtr<QeDbOrdinateDimension> d = QeDbOrdinateDimension::createObject();
  d->setOrigin(origin);
  d->setDefiningPoint(feature);
  d->setLeaderEndPoint(leaderEnd);
  // True measures the X distance from the origin, false the Y distance.
  d->setUsingXAxis(xAxis);
  return d;
}

// Keeps the recomputor as well as the entities, because leaderEndPoint is read after the block is
// built. The tests take plain pointers out of both, and these are good only while the Rebuilt they
// came from lives.
struct Rebuilt {
  QeDimRecomputorPtr recomputor;
  QeDimEntityList entities;
};

// Runs the layout by hand in three steps: read the dimension's points, work out the measurement,
// then build the block's entities. The steps depend on each other in that order, since the text in
// the block prints the measurement and the measurement needs the points.
Rebuilt rebuild(QeDbOrdinateDimension* d, const std::function<void(QeDbDimStyleRecord*)>& setup = nullptr) {
  QeSmartPtr<QeDbDimStyleTableRecord> holder = qedbNewDimStyleContainer();
  // Fills the container with the variables in effect for this dimension, so settings made on it,
  // such as setDimtad or setDimgap, reach the layout through the record.
  d->getEffectiveDimVars(holder.get());
  QeDbDimStyleRecord* record = qedbDimStyle(holder.get());
  if (setup) setup(record);
  Rebuilt out{qedimNewRecomputor(6), {}};
  out.recomputor->getDimParams(d, nullptr);
  out.recomputor->updateMeasurement(record);
  out.recomputor->buildBlock(out.entities, record);
  return out;
}

// Writes the class names in block order, so one comparison checks the number, kind and order of
// the entities. Each name is followed by a space, and so the expected strings end with one too.
std::string kinds(const QeDimEntityList& entities) {
  std::string text;
  for (const QeDbEntityPtr& e : entities) text += e->classDescriptor()->className().toUtf8() + " ";
  return text;
}

TEST_F(DimRecomputeTest, MeasuresAlongItsAxisAndDrawsTheLeaderWithAJog) {
  // X and Y distances from the origin; a quarter turn exchanges them.
  QeSmartPtr<QeDbOrdinateDimension> d = ordinate(QeGePoint3d(1, 0, 0), QeGePoint3d(5, 2, 0), QeGePoint3d(5, 10, 0), true);
  // Kept for the checks further down, which look at the block as it was built before the axis and
  // the rotation are changed.
  Rebuilt x = rebuild(d.get());
  EXPECT_NEAR(x.recomputor->measurement, 4.0, 1e-12);
  d->setUsingXAxis(false);
  EXPECT_NEAR(rebuild(d.get()).recomputor->measurement, 2.0, 1e-12);
  d->setHorizontalRotation(M_PI / 2.0);
  EXPECT_NEAR(rebuild(d.get()).recomputor->measurement, 4.0, 1e-12);
  // The same dimension is used again for the jog, so the rotation and the axis go back to their
  // first state.
  d->setHorizontalRotation(0.0);
  d->setUsingXAxis(true);

  // Leader end straight above the feature: one leader line from the
  // feature (less the offset) to the leader end, then text and the three
  // definition points: feature, leader end, origin.
  const double exo = 0.0625;
  // Has to stop the test on a mismatch, because the unchecked casts below rely on exactly this
  // order of classes.
  ASSERT_EQ(kinds(x.entities), "AcDbLine AcDbMText AcDbPoint AcDbPoint AcDbPoint ");
  auto* line = static_cast<QeDbLine*>(x.entities[0].get());
  EXPECT_TRUE(line->startPoint().isEqualTo(QeGePoint3d(5, 2 + exo, 0)));
  EXPECT_TRUE(line->endPoint().isEqualTo(QeGePoint3d(5, 10, 0)));
  EXPECT_TRUE(static_cast<QeDbPoint*>(x.entities[2].get())->position().isEqualTo(QeGePoint3d(5, 2, 0)));
  EXPECT_TRUE(static_cast<QeDbPoint*>(x.entities[3].get())->position().isEqualTo(QeGePoint3d(5, 10, 0)));
  EXPECT_TRUE(static_cast<QeDbPoint*>(x.entities[4].get())->position().isEqualTo(QeGePoint3d(1, 0, 0)));
  // An X ordinate's text runs along its leader, its box edge at the leader end.
  auto* text = static_cast<QeDbMText*>(x.entities[1].get());
  EXPECT_TRUE(text->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_NEAR(text->location().x, 5.0, 1e-9);
  EXPECT_GT(text->location().y, 10.0);
  // The alignment code and the four decimals come from the default variables; nothing on this
  // dimension sets them.
  EXPECT_EQ(text->contents().toUtf8(), "\\A1;4.0000");

  // Leader end off to the side: three lines with a jog two arrow sizes long.
  d->setLeaderEndPoint(QeGePoint3d(7, 10, 0));
  Rebuilt jog = rebuild(d.get());
  ASSERT_EQ(kinds(jog.entities), "AcDbLine AcDbLine AcDbLine AcDbMText AcDbPoint AcDbPoint AcDbPoint ");
  // 0.18 is the default arrow size, so one step is 0.36.
  const double step = 2.0 * 0.18;
  auto* first = static_cast<QeDbLine*>(jog.entities[0].get());
  auto* second = static_cast<QeDbLine*>(jog.entities[1].get());
  auto* third = static_cast<QeDbLine*>(jog.entities[2].get());
  EXPECT_TRUE(first->startPoint().isEqualTo(QeGePoint3d(5, 2 + exo, 0)));
  // With a step of 0.36 the first line ends at y = 9.28, the slanting one covers the 2 units
  // sideways while rising to 9.64, and the last one runs up to 10.
  EXPECT_TRUE(first->endPoint().isEqualTo(QeGePoint3d(5, 10 - 2 * step, 0)));
  EXPECT_TRUE(second->endPoint().isEqualTo(QeGePoint3d(7, 10 - step, 0)));
  EXPECT_TRUE(third->endPoint().isEqualTo(QeGePoint3d(7, 10, 0)));
  // A fixed extension line starts its length before the jog.
  d->setDimfxlon(true);
  d->setDimfxl(2.0);
  Rebuilt fixed = rebuild(d.get());
  first = static_cast<QeDbLine*>(fixed.entities[0].get());
  // The start moves from 2.0625 to 9.28 - 2 = 7.28. The feature is farther from the jog than the
  // fixed length, so the line is cut short on the feature's side.
  EXPECT_TRUE(first->startPoint().isEqualTo(QeGePoint3d(5, 10 - 2 * step - 2.0, 0)));
}

TEST_F(DimRecomputeTest, AUserPlacedTextWithoutTextKeepsTheStoredLeaderEnd) {
  QeSmartPtr<QeDbOrdinateDimension> d = ordinate(QeGePoint3d(0, 0, 0), QeGePoint3d(5, 2, 0), QeGePoint3d(5, 10, 0), true);
  // A single blank suppresses the text, so no MText is built. An empty string, set further down,
  // means the measured value.
  d->setDimensionText(QeString(u" "));
  d->setTextPosition(QeGePoint3d(8, 12, 0));
  // Makes the layout use the position set above in place of the one it would choose itself.
  d->useSetTextPosition();
  Rebuilt out = rebuild(d.get());
  auto* recomputor = static_cast<QeOrdinateDimRecomputor*>(out.recomputor.get());
  EXPECT_TRUE(recomputor->leaderEndPoint.isEqualTo(QeGePoint3d(5, 10, 0)));
  // One leader line means the stored end is still straight above the feature; an end moved to x =
  // 8 would have brought a jog of three lines.
  EXPECT_EQ(kinds(out.entities), "AcDbLine AcDbPoint AcDbPoint AcDbPoint ");
  // With a text the leader end moves to the edge of its box nearest the feature.
  d->setDimensionText(QeString());
  out = rebuild(d.get());
  // The assignment above released the earlier recomputor, so the pointer has to be taken again.
  recomputor = static_cast<QeOrdinateDimRecomputor*>(out.recomputor.get());
  // The text of an X ordinate runs upwards, so the edge nearest the feature is its lower end: same
  // x as the text position, smaller y.
  EXPECT_NEAR(recomputor->leaderEndPoint.x, 8.0, 1e-9);
  EXPECT_LT(recomputor->leaderEndPoint.y, 12.0);
}

// A Y ordinate's text sits beside the leader end, on the side away from the
// feature: centred on the leader for DIMTAD 0, raised by half its height
// for DIMTAD 1, lowered as much for 4. A user-placed text with DIMTMOVE 2
// leaves the leader end where it is stored.
TEST_F(DimRecomputeTest, AnOrdinatesTextSitsAboveOrBelowItsLeaderByDimtad) {
  QeSmartPtr<QeDbOrdinateDimension> d = ordinate(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 5, 0), QeGePoint3d(10, 5, 0), false);
  // Rebuilds the dimension with one DIMTAD and returns the text's position by value, because the
  // text goes away with the local block. The setting stays on the shared dimension after the call.
  auto textAt = [&](int tad) {
    d->setDimtad(static_cast<std::int16_t>(tad));
    Rebuilt out = rebuild(d.get());
    for (const QeDbEntityPtr& e : out.entities)
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) return text->location();
    // ASSERT cannot be used here, as it returns without a value and this lambda returns a point.
    // The failure is recorded and the origin is returned, so the caller goes on.
    ADD_FAILURE() << "no text for DIMTAD " << tad;
    return QeGePoint3d();
  };
  const QeGePoint3d centred = textAt(0), above = textAt(1), below = textAt(4);
  EXPECT_GT(centred.x, 10.0);
  EXPECT_NEAR(centred.y, 5.0, 1e-9);
  // The margin of 0.05 asks for a real shift and not a rounding difference.
  EXPECT_GT(above.y, 5.0 + 0.05);
  // The two shifts are compared as mirror images about the leader at y = 5, so the check does not
  // depend on the height of the text.
  EXPECT_NEAR(below.y - 5.0, 5.0 - above.y, 1e-9);
  EXPECT_NEAR(above.x, centred.x, 1e-9);

  // The last call of textAt left DIMTAD at 4; the text has to be centred again for the height
  // checks below.
  d->setDimtad(0);
  d->setTextPosition(QeGePoint3d(14, 8, 0));
  d->useSetTextPosition();
  d->setDimtmove(2);
  Rebuilt free = rebuild(d.get());
  auto* recomputor = static_cast<QeOrdinateDimRecomputor*>(free.recomputor.get());
  EXPECT_TRUE(recomputor->leaderEndPoint.isEqualTo(QeGePoint3d(10, 5, 0)));
  d->setDimtmove(0);
  free = rebuild(d.get());
  recomputor = static_cast<QeOrdinateDimRecomputor*>(free.recomputor.get());
  EXPECT_LT(recomputor->leaderEndPoint.x, 14.0);  // the box edge towards the feature
  // The leader end takes the height of the centred text, 8, instead of its stored 5.
  EXPECT_NEAR(recomputor->leaderEndPoint.y, 8.0, 1e-9);
}

// A text the user puts where the layout placed it keeps the leader as it
// was: the leader end found again from the box edge, then by the side of
// the text the leader runs along (under a raised text, over a lowered one).
TEST_F(DimRecomputeTest, AnOrdinatesTextPutWhereItWasPlacedKeepsItsLeader) {
  // One combination of axis, vertical placement, movement rule and gap. A negative DIMGAP asks for
  // a frame around the text with the same distance.
  struct Case {
    bool xAxis;
    int tad, move;
    double gap;
  };
  // Two axes, three placements, two movement rules and two gaps make 24 combinations.
  std::vector<Case> cases;
  for (bool xAxis : {false, true})
    for (int tad : {0, 1, 4})
      for (int move : {0, 1})
        for (double gap : {0.09, -0.09}) cases.push_back({xAxis, tad, move, gap});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.xAxis ? "X" : "Y") << " DIMTAD " << c.tad << " DIMTMOVE " << c.move
                                    << " DIMGAP " << c.gap);
    // Either end lies 2 units to the side of the feature at (2, 5), across its leader, so the
    // leader has a jog and three lines in each case.
    const QeGePoint3d leaderEnd = c.xAxis ? QeGePoint3d(4, 10, 0) : QeGePoint3d(10, 7, 0);
    QeSmartPtr<QeDbOrdinateDimension> d = ordinate(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 5, 0), leaderEnd, c.xAxis);
    d->setDimtad(static_cast<std::int16_t>(c.tad));
    d->setDimgap(c.gap);
    d->setDimtmove(static_cast<std::int16_t>(c.move));
    // The first pass lets the layout place the text; its result is the reference for the second
    // pass.
    const Rebuilt placed = rebuild(d.get());
    QeGePoint3d at;
    std::vector<std::pair<QeGePoint3d, QeGePoint3d>> leader;
    for (const QeDbEntityPtr& e : placed.entities) {
      if (auto* text = dynamic_cast<QeDbMText*>(e.get())) at = text->location();
      // The leader's lines come first in the block. The limit of three keeps later lines, such as
      // those of a frame, out of the comparison.
      if (auto* line = dynamic_cast<QeDbLine*>(e.get()); line && leader.size() < 3)
        leader.emplace_back(line->startPoint(), line->endPoint());
    }
    // A failure here ends the whole test, so the remaining combinations are not run; the trace
    // above names the one that stopped it.
    ASSERT_EQ(leader.size(), 3u);
    // Feeds the layout's own result back as if the user had chosen it. The second pass has to work
    // backwards from the text to the leader end.
    d->setTextPosition(at);
    d->useSetTextPosition();
    const Rebuilt moved = rebuild(d.get());
    auto* recomputor = static_cast<QeOrdinateDimRecomputor*>(moved.recomputor.get());
    EXPECT_TRUE(recomputor->leaderEndPoint.isEqualTo(leaderEnd))
        << recomputor->leaderEndPoint.x << "," << recomputor->leaderEndPoint.y;
    // At least three and not exactly three, as the block also holds the text and the definition
    // points. The loop below reads the first three by index.
    ASSERT_GE(moved.entities.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      auto* line = dynamic_cast<QeDbLine*>(moved.entities[i].get());
      ASSERT_NE(line, nullptr) << i;
      // The start is compared as well as the end, so a leader drawn the other way round or with
      // its jog shifted fails even when its outline looks alike.
      EXPECT_TRUE(line->startPoint().isEqualTo(leader[i].first)) << i;
      EXPECT_TRUE(line->endPoint().isEqualTo(leader[i].second)) << i;
    }
  }
}

template <class Extension>
bool isRecomputeExtensionOf(QeRxObject* object) {
  // Wrapped in a function template so that each class gives a plain function of one signature,
  // whose address can stand in the table below. The check goes by the C++ type, and a null object
  // gives false.
  return dynamic_cast<Extension*>(object) != nullptr;
}

TEST_F(DimRecomputeTest, AttachesTheProtocolToTheNineClassesAndTakesItBack) {
  // The module is a plain pointer with a fixed course: start, stop, then destroy. Nothing may use
  // it after destroyModule.
  QeRxModule* module = QeRecomputeDimBlockModuleEntry(QeString(kQeRecomputeDimBlockModuleName));
  module->startModule();
  QeRxClass* const classes[] = {QeDbAlignedDimension::desc(),     QeDbRotatedDimension::desc(),
                                QeDb2LineAngularDimension::desc(), QeDb3PointAngularDimension::desc(),
                                QeDbRadialDimension::desc(),       QeDbDiametricDimension::desc(),
                                QeDbOrdinateDimension::desc(),     QeDbArcDimension::desc(),
                                QeDbRadialDimensionLarge::desc()};
  for (QeRxClass* cls : classes) EXPECT_TRUE(cls->getProtocol(QeDbDimensionRecomputePE::desc())) << cls->className().toUtf8();
  // The protocol sits on the concrete classes and not on their common base, so a dimension class
  // outside the list could not pick it up from there.
  EXPECT_FALSE(QeDbDimension::desc()->getProtocol(QeDbDimensionRecomputePE::desc()));

  // Each class has an extension of its own kind, making the recomputor
  // of its type.
  struct Extension {
    QeRxClass* cls;
    bool (*isOfItsKind)(QeRxObject*);
    // The code createRecomputor's object reports. It is the same numbering qedimNewRecomputor
    // takes, and the table has no entry for 7.
    int typeCode;
  };
  const Extension extensions[] = {
      {QeDbAlignedDimension::desc(), &isRecomputeExtensionOf<QeDbAlignedDimRecomputePEImpl>, 1},
      {QeDbRotatedDimension::desc(), &isRecomputeExtensionOf<QeDbRotatedDimRecomputePEImpl>, 0},
      {QeDb2LineAngularDimension::desc(), &isRecomputeExtensionOf<QeDb2LineAngularDimRecomputePEImpl>, 2},
      {QeDb3PointAngularDimension::desc(), &isRecomputeExtensionOf<QeDb3PointAngularDimRecomputePEImpl>, 5},
      {QeDbRadialDimension::desc(), &isRecomputeExtensionOf<QeDbRadialDimRecomputePEImpl>, 4},
      {QeDbDiametricDimension::desc(), &isRecomputeExtensionOf<QeDbDiametricDimRecomputePEImpl>, 3},
      {QeDbOrdinateDimension::desc(), &isRecomputeExtensionOf<QeDbOrdinateDimRecomputePEImpl>, 6},
      {QeDbArcDimension::desc(), &isRecomputeExtensionOf<QeDbArcDimRecomputePEImpl>, 8},
      {QeDbRadialDimensionLarge::desc(), &isRecomputeExtensionOf<QeDbRadialDimLargeRecomputePEImpl>, 9},
  };
  for (const Extension& e : extensions) {
    SCOPED_TRACE(e.cls->className().toUtf8());
    // The smart pointer has to be kept in a variable, because the plain pointer taken from it on
    // the next line is used to the end of the loop.
    const QeRxObjectPtr found = e.cls->getProtocol(QeDbDimensionRecomputePE::desc());
    auto* extension = dynamic_cast<QeDbDimensionRecomputePE*>(found.get());
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(e.isOfItsKind(extension));
    EXPECT_EQ(extension->createRecomputor()->dimensionTypeCode(), e.typeCode);
  }
  // Here the protocol is looked up from an object and not from its class. The temporary dimension
  // lives until the end of the statement, so the plain pointer passed on stays good.
  EXPECT_EQ(qedimRecomputePE(QeDbOrdinateDimension::createObject().get())->createRecomputor()->dimensionTypeCode(), 6);

  // The types with a factory of their own: a new object holding the one
  // reference its caller owns, of the class the protocol makes.
  struct Factory {
    QeRxClass* cls;
    // Wraps a factory's plain pointer in a smart pointer, which takes over the reference the new
    // object already has.
    std::function<QeDimRecomputorPtr()> make;
    int typeCode;
  };
  // Six of the nine types are listed; the radial, diametric and large radial ones are covered by
  // the table above alone.
  const Factory factories[] = {
      {QeDbAlignedDimension::desc(), [] { return QeDimRecomputorPtr(newAlignedDimRecomputor()); }, 1},
      {QeDbRotatedDimension::desc(), [] { return QeDimRecomputorPtr(newRotatedDimRecomputor()); }, 0},
      {QeDb2LineAngularDimension::desc(), [] { return QeDimRecomputorPtr(new2LineAngularDimRecomputor()); }, 2},
      {QeDb3PointAngularDimension::desc(), [] { return QeDimRecomputorPtr(new3PointAngularDimRecomputor()); }, 5},
      {QeDbArcDimension::desc(), [] { return QeDimRecomputorPtr(newArcDimRecomputor()); }, 8},
      {QeDbOrdinateDimension::desc(), [] { return QeDimRecomputorPtr(newOrdinateDimRecomputor()); }, 6},
  };
  for (const Factory& f : factories) {
    SCOPED_TRACE(f.cls->className().toUtf8());
    const QeDimRecomputorPtr made = f.make();
    // A count of 1 shows that the smart pointer took the factory's reference over. Had it added
    // one of its own the count would be 2, and the object would never be freed.
    EXPECT_EQ(made->referenceCount(), 1);
    EXPECT_EQ(made->dimensionTypeCode(), f.typeCode);
    const QeRxObjectPtr found = f.cls->getProtocol(QeDbDimensionRecomputePE::desc());
    const QeDimRecomputorPtr fromProtocol = static_cast<QeDbDimensionRecomputePE*>(found.get())->createRecomputor();
    // The third way to the same object: by type code instead of by factory or protocol. All three
    // have to agree on the class.
    const QeDimRecomputorPtr dispatched = qedimNewRecomputor(f.typeCode);
    // typeid looks at the real class of the object when given a dereferenced pointer to a
    // polymorphic type, so these compare the derived recomputors and not their common base. A null
    // pointer would make it throw.
    const QeDimRecomputor *a = made.get(), *b = fromProtocol.get(), *c = dispatched.get();
    EXPECT_EQ(typeid(*a), typeid(*b));
    EXPECT_EQ(typeid(*a), typeid(*c));
  }

  // Stopping takes the extensions off the classes but leaves the classes registered, so they can
  // still be asked. The check comes before destroyModule to show that stopping alone does it.
  module->stopModule();
  for (QeRxClass* cls : classes) EXPECT_FALSE(cls->getProtocol(QeDbDimensionRecomputePE::desc()));
  module->destroyModule();
}

}  // namespace
