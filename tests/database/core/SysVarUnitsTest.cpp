/*
 * Checks free helper functions, system-variable checks and conversions, and the units formatter,
 * mostly by comparing a return value with a literal. Refusals are tested by passing the call as a
 * lambda to one of two small wrappers, which turn a thrown QeError into its code or its text for
 * comparison. Conversion tests run one result buffer to the stored form and back, so the second
 * half of each depends on what the first half left in the buffer. Only the last test needs a
 * database, because the angle and coordinate conversions depend on its header values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "fonts/QeTextIterator.h"

namespace {

// Gives 0 when nothing is thrown, so a comparison with a nonzero code also fails if the call
// wrongly succeeds. Exceptions of other types pass through and fail the test.
int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

// The fallback text differs from the messages compared below, so a call that fails to throw shows
// up plainly in the mismatch.
QeString errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& e) {
    return e.description();
  }
  return QeString(u"(no error)");
}

// ---------------------------------------------------------------------------
// Helpers

TEST(CoreHelpers, Tolerances) {
  EXPECT_TRUE(isZeroWithinTol(1e-10, 1e-10));
  // The zero test includes its limit and the nonzero test excludes it, so a value exactly at the
  // tolerance counts as zero.
  EXPECT_FALSE(isNonZeroBeyondTol(1e-10, 1e-10));
  EXPECT_TRUE(isNonZeroBeyondTol(-2e-10, 1e-10));
  EXPECT_TRUE(isEqualWithinTol(1.0, 1.0 + 5e-11, 1e-10));
  // Here the tolerance comes first and the value second, the reverse of the zero tests above.
  EXPECT_TRUE(isBelowTol(1e-10, 0.0));
  EXPECT_TRUE(isNegativeBeyondTol(1e-10, -1.0));
  EXPECT_TRUE(isDifferenceAboveTol(0.5, 2.0, 1.0));
  EXPECT_TRUE(isSumBelowTol(3.0, 1.0, 1.0));
  const double nan = std::nan("");
  // NaN is neither zero nor nonzero to these helpers, so one may not be replaced by the negation
  // of the other.
  EXPECT_FALSE(isZeroWithinTol(nan, 1.0));
  EXPECT_FALSE(isNonZeroBeyondTol(nan, 1.0));
  EXPECT_FALSE(isEqualWithinTol(nan, 0.0, 1.0));
}

TEST(CoreHelpers, CodePageNames) {
  EXPECT_EQ(qedbCodePageName(30), QeString(u"ansi_1252"));
  EXPECT_EQ(qedbCodePageName(23), QeString(u"mac-roman"));
  EXPECT_EQ(qedbCodePageName(45), QeString(u"cnt"));
  EXPECT_EQ(errorCode([] { qedbCodePageName(46); }), 5);
  EXPECT_EQ(errorCode([] { qedbCodePageName(-1); }), 5);
  // Lookup by name ignores case, and an unknown name gives 0 instead of an error, while an id out
  // of range throws.
  EXPECT_EQ(codePageIdFromName(u"ANSI_1251"), 29);
  EXPECT_EQ(codePageIdFromName(u"Mac-Roman"), 23);
  EXPECT_EQ(codePageIdFromName(u"nonsense"), 0);
}

TEST(CoreHelpers, SpecialCharacters) {
  struct Case {
    std::uint32_t flags;
    int code;
    int expected;
  };
  // Each row is flags, input code, expected code. Without flags 176, 177 and 8709 become 256, 257
  // and 258. Flags can redirect a code, as 0x40 turns 176 into 126, or leave it alone, as 0x20
  // does.
  const Case cases[] = {
      {0x80 | 0x40, 177, 177}, {0, 176, 256},   {0, 177, 257},    {0, 8709, 258},  {0x40, 176, 126},
      {0x10, 216, 237},        {0x04, 177, 128}, {0x20, 176, 176}, {0x20, 216, 216}, {0x02, 216, 8709},
      {0x200, 176, 94},        {0x80, 176, 256}, {0x22, 8709, 216},
  };
  for (const Case& c : cases) {
    bool special = false;
    EXPECT_EQ(qeMapSpecialChar(c.flags, static_cast<char16_t>(c.code), special), c.expected) << c.flags << " " << c.code;
    // The flag is set even where the code comes back unchanged, so callers can't detect a special
    // character by comparing input and output.
    EXPECT_TRUE(special);
  }
  // Starts as true to prove that the call clears the flag for an ordinary character.
  bool special = true;
  EXPECT_EQ(qeMapSpecialChar(0x40u, u'A', special), u'A');
  EXPECT_FALSE(special);
}

TEST(CoreHelpers, DatesClampMilliseconds) {
  MemoryDwgFiler filer;
  filer.wrInt32(2451545);
  // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so this is one past the last valid
  // value. Reading lowers it to 86399999 and leaves the day number as it was.
  filer.wrInt32(86400000);
  QeDbDate date;
  date.readFromFiler(&filer);
  EXPECT_EQ(date.julianDay(), 2451545u);
  EXPECT_EQ(date.msecsPastMidnight(), 86399999u);
  MemoryDwgFiler out;
  date.writeToFiler(&out);
  QeDbDate back;
  back.readFromFiler(&out);
  EXPECT_EQ(back.msecsPastMidnight(), 86399999u);
}

TEST(CoreHelpers, ParseIntAndDimensionDefaults) {
  // Leading blanks are skipped and parsing stops at the first character that is no digit. Text
  // without digits gives 0, and overflow stops at the limits of long.
  EXPECT_EQ(qeParseInt(u"  -42abc"), -42);
  EXPECT_EQ(qeParseInt(u"+7"), 7);
  EXPECT_EQ(qeParseInt(u"x"), 0);
  EXPECT_EQ(qeParseInt(u"99999999999999999999999"), LONG_MAX);
  EXPECT_EQ(qeParseInt(u"-99999999999999999999999"), LONG_MIN);
  EXPECT_EQ(qedbDefaultDimasz(true), 2.5);
  EXPECT_EQ(qedbDefaultDimasz(false), 0.18);
  EXPECT_EQ(qedbDefaultDimdsep(true), u',');
  EXPECT_EQ(qedbDefaultDimaltf(false), 25.4);
  EXPECT_TRUE(qedbDefaultDimColor().isByBlock());
}

// ---------------------------------------------------------------------------
// System-variable checks

TEST(CoreSysVar, RangeAndLineweightMessages) {
  EXPECT_EQ(qedbCheckLineweight(u"CELWEIGHT", 211), 211);
  EXPECT_EQ(errorText([] { qedbCheckLineweight(u"CELWEIGHT", 212); }),
            QeString(u"Cannot set CELWEIGHT to that value."));
  // A range of exactly 0 to 1 gets its own wording; other integer ranges name both ends.
  EXPECT_EQ(errorText([] { qedbCheckInt16Range(u"X", 2, 0, 1); }), QeString(u"Requires 0 or 1 only."));
  EXPECT_EQ(errorText([] { qedbCheckInt16Range(u"X", 16, 0, 15); }),
            QeString(u"Requires an integer between 0 and 15."));
  EXPECT_EQ(errorText([] { qedbCheckDoubleRange(u"X", 2.0, 0.0, 1.5); }),
            QeString(u"Requires a real between 0 and 1.5."));
  EXPECT_EQ(errorCode([] { qedbCheckUInt16Range(u"X", 9, 1, 8); }), 5);
  EXPECT_EQ(qedbCheckUInt16Range(u"X", 8, 1, 8), 8);
  // NaN compares false with both limits, so a check that only looked for values below or above the
  // range would let it through.
  EXPECT_EQ(errorCode([] { qedbCheckDoubleRange(u"X", std::nan(""), 0, 1); }), 5);
  EXPECT_EQ(errorText([] { throw QeError_UnknownSysvar(u"$FOO"); }), QeString(u"Unknown System Variable $FOO"));
  try {
    throw QeError_UnknownSysvar(u"$FOO");
  } catch (const QeError_UnknownSysvar& e) {
    EXPECT_EQ(e.sysvarName(), QeString(u"$FOO"));
  }
}

TEST(CoreSysVar, BoolInt8AndCodePageConversions) {
  QeResBufPtr rb = QeResBuf::newInt16(QeResBufCode::kInt16, 1);
  qedbConvertBool(kQeSysVarToStored, rb.get());
  EXPECT_EQ(rb->restype(), 290);
  EXPECT_TRUE(rb->getBool());
  qedbConvertBool(kQeSysVarToUser, rb.get());
  EXPECT_EQ(rb->restype(), 5003);
  EXPECT_EQ(rb->getInt16(), 1);
  // A value other than 0 or 1 is refused, not read as true.
  QeResBufPtr two = QeResBuf::newInt16(QeResBufCode::kInt16, 2);
  EXPECT_EQ(errorText([&] { qedbConvertBool(kQeSysVarToStored, two.get()); }), QeString(u"Requires 0 or 1 only."));

  QeResBufPtr i8 = QeResBuf::newInt16(QeResBufCode::kInt16, -3);
  qedbConvertInt8(kQeSysVarToStored, i8.get());
  EXPECT_EQ(i8->restype(), 280);
  qedbConvertInt8(kQeSysVarToUser, i8.get());
  EXPECT_EQ(i8->getInt16(), -3);

  QeResBufPtr cp = QeResBuf::newString(QeResBufCode::kString, u"ansi_1252");
  qedbConvertCodePage(kQeSysVarToStored, cp.get());
  EXPECT_EQ(cp->getInt16(), 30);
  qedbConvertCodePage(kQeSysVarToUser, cp.get());
  // The name went in as lower case and comes back in upper case, unlike the result of
  // qedbCodePageName.
  EXPECT_EQ(cp->getString(), QeString(u"ANSI_1252"));
  // The name of id 0 is taken; a name that is none is refused.
  QeResBufPtr undefined = QeResBuf::newString(QeResBufCode::kString, u"Undefined");
  qedbConvertCodePage(kQeSysVarToStored, undefined.get());
  EXPECT_EQ(undefined->getInt16(), 0);
  // The plain name lookup gives 0 for unknown names, which is also the id of Undefined, so the
  // conversion has to tell the two apart.
  QeResBufPtr unknown = QeResBuf::newString(QeResBufCode::kString, u"ansi_9999");
  EXPECT_EQ(errorCode([&] { qedbConvertCodePage(kQeSysVarToStored, unknown.get()); }), 5);
}

TEST(CoreSysVar, Transparency) {
  // The lambda returns by value, so the result stays usable after its local buffer is released.
  auto fromText = [](const char16_t* text) {
    QeResBufPtr rb = QeResBuf::newString(QeResBufCode::kString, text);
    return qedbTransparencyFromResBuf(rb.get());
  };
  EXPECT_EQ(fromText(u" bylayer ").serializeOut(), 0u);
  EXPECT_EQ(fromText(u"ByBlock").serializeOut(), 0x01000000u);
  // The text is a percentage of transparency while fromFraction takes the opaque share: 90 percent
  // gives 1 - 0.9 = 0.1. The highest accepted number is 90.
  EXPECT_EQ(fromText(u"90").serializeOut(), QeCmTransparency::fromFraction(0.1).serializeOut());
  EXPECT_EQ(errorCode([&] { fromText(u"91"); }), 145);
  EXPECT_EQ(errorCode([&] { fromText(u"5a"); }), 145);
  // Blank text has its own error code, distinct from the one for a bad number.
  EXPECT_EQ(errorCode([&] { fromText(u"  "); }), 5);
  QeResBufPtr notText = QeResBuf::newInt16(QeResBufCode::kInt16, 1);
  EXPECT_EQ(errorCode([&] { qedbTransparencyFromResBuf(notText.get()); }), 68);
  EXPECT_EQ(qedbTransparencyText(QeCmTransparency(0)), QeString(u"ByLayer"));
  EXPECT_EQ(qedbTransparencyText(QeCmTransparency(0x01000000u)), QeString(u"ByBlock"));
  EXPECT_EQ(qedbTransparencyText(fromText(u"40")), QeString(u"40"));
  EXPECT_EQ(qedbTransparencyText(QeCmTransparency(0x05000000u)), QeString());
}

TEST(CoreSysVar, ColoursFromResultBuffers) {
  QeResBufPtr idx = QeResBuf::newInt16(62, 5);
  EXPECT_EQ(qedbColorFromResBuf(idx.get()).colorIndex(), 5);
  QeResBufPtr bad = QeResBuf::newInt16(62, 300);
  EXPECT_EQ(errorCode([&] { qedbColorFromResBuf(bad.get()); }), 5);
  QeResBufPtr text = QeResBuf::newString(1, u"red");
  EXPECT_EQ(errorCode([&] { qedbColorFromResBuf(text.get()); }), 68);
  // Quotes and case are ignored when a colour name is read, but the way back gives the index as
  // text, so the name isn't restored.
  QeResBufPtr named = QeResBuf::newString(QeResBufCode::kString, u"\"Red\"");
  qedbConvertColor(kQeSysVarToStored, named.get());
  EXPECT_EQ(named->getColor().colorIndex(), 1);
  qedbConvertColor(kQeSysVarToUser, named.get());
  EXPECT_EQ(named->getString(), QeString(u"1"));
}

// ---------------------------------------------------------------------------
// Units formatter

TEST(CoreUnits, ColourTextAndParsing) {
  for (const char16_t* t : {u"RGB:10,20,30", u"10,20,30"}) {
    QeCmColor c = QeDbUnitsFormatterImpl::parseColor(t);
    // The low three bytes are red, green and blue: 10, 20, 30 are 0x0A, 0x14, 0x1E.
    EXPECT_EQ(c.color(), 0xC20A141Eu) << QeString(t).toUtf8();
  }
  EXPECT_EQ(errorCode([] { QeDbUnitsFormatterImpl::parseColor(u"RGB:10,20"); }), 5);
  EXPECT_EQ(errorCode([] { QeDbUnitsFormatterImpl::parseColor(u"1,2,3,4"); }), 5);
  EXPECT_EQ(QeDbUnitsFormatterImpl::parseColor(u"\"RED\"").colorIndex(), 1);
  // An index too large is limited to 256 here, whereas qedbColorFromResBuf throws for the same
  // 300.
  EXPECT_EQ(QeDbUnitsFormatterImpl::parseColor(u"300").colorIndex(), 256);
  EXPECT_EQ(QeDbUnitsFormatterImpl::parseColor(u"magenta").colorIndex(), 6);
  EXPECT_TRUE(QeDbUnitsFormatterImpl::parseColor(u"bylayer").isByLayer());
  // Components are clamped one by one: -5 becomes 0, 300 becomes 255 and 7 stays.
  EXPECT_EQ(QeDbUnitsFormatterImpl::parseColor(u"RGB:-5,300,7").color(), 0xC200FF07u);
  EXPECT_EQ(QeDbUnitsFormatterImpl::countSeparators(u"1,+2,-3", u','), 2);
  // The comma after the stray plus sign isn't counted, nor is a leading comma in the next case.
  EXPECT_EQ(QeDbUnitsFormatterImpl::countSeparators(u"1,2+,3", u','), 1);
  EXPECT_EQ(QeDbUnitsFormatterImpl::countSeparators(u",1", u','), 0);
  QeCmColor rgb;
  rgb.setRgb(1, 2, 3);
  EXPECT_EQ(QeDbUnitsFormatterImpl::colorText(rgb), QeString(u"RGB:1,2,3"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::colorText(QeCmColor(QeCm::kForeground)), QeString(u"7"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::colorText(QeCmColor(QeCm::kNone)), QeString());
}

TEST(CoreUnits, ResultBufferText) {
  // The temporary buffer lives until the end of the full expression, so the raw pointer stays
  // valid during the call.
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newBool(290, true).get()), QeString(u"ON"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newBool(290, false).get()), QeString(u"OFF"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newInt16(5003, -4).get()), QeString(u"-4"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newInt32(5010, 70000).get()),
            QeString(u"70000"));
  QeResBufPtr big = QeResBuf::newWithRestype(160);
  big->setInt64(1234567890123ll);
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, big.get()), QeString(u"1234567890123"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newString(5005, u"txt").get()),
            QeString(u"txt"));
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newDouble(5001, 1.5).get()),
            QeString(u"1.5000"));
  // A group code the formatter doesn't render gives empty text, even though the buffer holds an
  // integer.
  EXPECT_EQ(QeDbUnitsFormatterImpl::formatResBuf(nullptr, QeResBuf::newInt16(70, 1).get()), QeString());
}

TEST(CoreUnits, UserAnglesAndUcs) {
  coreTestRegisterClasses();
  QeDbDatabasePtr db(new QeDbDatabase(), kQeAdoptRef);
  QeDbUnitsFormatter& f = db->unitsFormatter();
  db->headerUnits().angdir = true;
  db->headerUnits().angbase = 0.5;
  // The base is subtracted and the direction then reversed: -(1.0 - 0.5) = -0.5. The result isn't
  // wrapped into a positive turn.
  EXPECT_DOUBLE_EQ(f.toUserAngle(1.0), -0.5);
  EXPECT_DOUBLE_EQ(f.fromUserAngle(-0.5), 1.0);
  db->headerUnits().ucsorg = QeGePoint3d(10, 0, 0);
  db->headerUnits().ucsxdir = QeGeVector3d(0, 1, 0);
  db->headerUnits().ucsydir = QeGeVector3d(-1, 0, 0);
  // The point is origin plus x times the x axis: (10,0,0) + 1 * (0,1,0) = (10,1,0). The way back
  // subtracts the origin and projects on the axes, giving (1,0,0).
  const QeGePoint3d w = f.ucsToWcs(QeGePoint3d(1, 0, 0));
  EXPECT_NEAR(w.x, 10, 1e-12);
  EXPECT_NEAR(w.y, 1, 1e-12);
  const QeGePoint3d u = f.wcsToUcs(w);
  EXPECT_NEAR(u.x, 1, 1e-12);
  EXPECT_NEAR(u.y, 0, 1e-12);
  // Formatting leaves the coordinates alone although the UCS set above is moved and turned.
  EXPECT_EQ(f.formatPoint(QeGePoint3d(1, 2, 3)), QeString(u"1.0000,2.0000,3.0000"));
  // A missing third coordinate is read as 0.
  const QeGePoint3d p = f.unformatPoint(u"1.5,2");
  EXPECT_EQ(p, QeGePoint3d(1.5, 2, 0));
}

}  // namespace
