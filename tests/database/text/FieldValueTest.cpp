// Typed values: both DWG layouts, DXF groups, damaged records, result
// buffers, formatting with the option table and the safe formatter, and the
// field and table variants.

#include <cmath>

#include "database/core/QeResBuf.h"
#include "database/text/fields/QeFieldFormat.h"
#include "database/text/fields/QeFieldVariant.h"
#include "database/text/fields/QeFieldValueImpl.h"
#include "tests/database/text/FieldsTestSupport.h"

namespace {

std::vector<QeFieldValue> everyType() {
  std::vector<QeFieldValue> values(8);
  values[1].setLong(-42);
  values[2].setDouble(2.5);
  values[3].setString(u"Grundriss \u00e4");
  values[4].setDate(1709294400);  // 2024-03-01 12:00 UTC
  values[5].setPoint2d(1.5, -2.0);
  values[6].setPoint3d(QeGePoint3d(1.0, 2.0, 3.0));
  values[2].setFormat(u"%lu2%pr3");
  values[2].setUnitType(QeValue::kDistance);
  return values;  // values[0] has no value; values[7] an id, set by the test
}

class FieldValue : public FieldTest {};

TEST_F(FieldValue, EveryTypeComesBackFromBothDwgLayoutsAndFromDxf) {
  std::vector<QeFieldValue> values = everyType();
  QeSmartPtr<ObjThing> target = addThing();
  values[7].setObjectId(target->objectId());
  for (int version : {25, 27}) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "version " << version << " value " << i);
      QeFieldValue expected = values[i];
      if (version < 26) {  // the old layout has no flags, units or format
        QeFieldValue plain;
        plain.assign(expected);
        expected = plain;
      }
      QeStaticRxObject<FieldDwgFiler> dwg;
      dwg.version = version;
      values[i].writeDwg(&dwg);
      dwg.wrInt32(77);  // what follows the value stays in place
      dwg.rewind();
      QeFieldValue back;
      back.readDwg(&dwg);
      EXPECT_EQ(dwg.rdInt32(), 77);
      EXPECT_EQ(back.dataType(), values[i].dataType());
      EXPECT_EQ(back.toString(), values[i].toString());
      EXPECT_EQ(back.toDouble(), values[i].toDouble());
      QeGePoint3d a, b;
      EXPECT_EQ(back.getPoint3d(a), values[i].getPoint3d(b));
      EXPECT_TRUE(a == b);
      std::int64_t da = 0, db = 0;
      back.getDate(da);
      values[i].getDate(db);
      EXPECT_EQ(da, db);
      EXPECT_EQ(back.objectId(), values[i].objectId());
      if (version >= 26) {
        EXPECT_TRUE(back == values[i]);
      }

      QeStaticRxObject<FieldDxfFiler> dxf;
      dxf.version = version;
      values[i].writeDxf(&dxf);
      dxf.add(6, QeString(u"NEXT"));
      QeFieldValue fromDxf;
      fromDxf.readDxf(&dxf);
      EXPECT_EQ(dxf.nextItem(), 6) << "the value read past its end";
      EXPECT_EQ(fromDxf.dataType(), values[i].dataType());
      EXPECT_EQ(fromDxf.toString(), values[i].toString());
      fromDxf.getDate(da);
      EXPECT_EQ(da, db);
      if (version >= 26 && values[i].dataType() != QeValue::kObjectId) {
        EXPECT_TRUE(fromDxf == values[i]);
      }
    }
  }
}

TEST_F(FieldValue, OldLayoutEdges) {
  // A general value is written as type 0 and comes back as a long 0.
  QeFieldValue general;
  general.setBuffer({1, 2, 3});
  QeStaticRxObject<FieldDwgFiler> dwg;
  dwg.version = 25;
  general.writeDwg(&dwg);
  dwg.rewind();
  QeFieldValue back;
  back.readDwg(&dwg);
  EXPECT_EQ(back.dataType(), QeValue::kUnknown);
  EXPECT_EQ(back.valueImpl()->longValue, 0);

  // A file's old layout keeps 8-bit text; other filers UTF-16, and each
  // reads what it wrote.
  for (int type : {0, 1}) {
    QeStaticRxObject<FieldDwgFiler> text;
    text.type = type;
    text.version = 25;
    QeFieldValue(u"Grundriss \u00e4").writeDwg(&text);
    text.rewind();
    QeFieldValue read;
    read.readDwg(&text);
    EXPECT_EQ(read.toString(), QeString(u"Grundriss \u00e4")) << type;
  }

  // The 8-bit text of a file is in the drawing's code page: bytes as a
  // drawing of code page 1251 holds them, and as one without a database
  // (1252) does; they are written back the same way.
  struct Stored {
    int codePage;  // -1: no database
    std::vector<std::uint8_t> bytes;
    const char16_t* text;
  } stored[] = {
      {29, {0xC4, 0xE0, 0x20, 0x31}, u"\u0414\u0430 1"},
      {-1, {'G', 'r', 0xFC, 0xDF, 'e'}, u"Gr\u00fc\u00dfe"},
  };
  for (const Stored& c : stored) {
    SCOPED_TRACE(c.codePage);
    if (c.codePage >= 0) db->dbImpl()->m_header.m_DWGCODEPAGE = c.codePage;
    QeStaticRxObject<FieldDwgFiler> file;
    file.type = 0;
    file.version = 25;
    file.db = c.codePage >= 0 ? db.get() : nullptr;
    file.wrInt32(QeValue::kString);
    file.wrInt32(static_cast<std::int32_t>(c.bytes.size() + 1));
    for (std::uint8_t b : c.bytes) file.wrInt8(static_cast<std::int8_t>(b));
    file.wrInt8(0);
    file.rewind();
    QeFieldValue read;
    read.readDwg(&file);
    EXPECT_EQ(read.toString(), QeString(c.text));
    QeStaticRxObject<FieldDwgFiler> again;
    again.type = 0;
    again.version = 25;
    again.db = file.db;
    read.writeDwg(&again);
    std::vector<std::uint8_t> expected = file.bytes;
    EXPECT_EQ(again.bytes, expected);
  }
  db->dbImpl()->m_header.m_DWGCODEPAGE = 30;

  // A string of byte count 1 is empty.
  QeStaticRxObject<FieldDwgFiler> one;
  one.type = 0;
  one.version = 25;
  one.wrInt32(QeValue::kString);
  one.wrInt32(1);
  one.wrInt8(0);
  one.rewind();
  QeFieldValue empty;
  empty.readDwg(&one);
  EXPECT_EQ(empty.dataType(), QeValue::kString);
  EXPECT_TRUE(empty.toString().isEmpty());
}

TEST_F(FieldValue, NewValueIsFiledWithoutContentAndResetKeepsIt) {
  QeFieldValue none;
  EXPECT_EQ(none.flags() & QeValue::kNoValueFlag, 1);
  QeStaticRxObject<FieldDwgFiler> dwg;
  dwg.version = 27;
  none.writeDwg(&dwg);
  // flags, type, unit type, two empty texts: no content in between.
  EXPECT_EQ(dwg.bytes.size(), 4u * 3 + 4 * 2);

  QeFieldValue text(u"kept");
  EXPECT_TRUE(text.reset());
  EXPECT_FALSE(text.isValid());
  EXPECT_EQ(text.valueImpl()->stringValue, QeString(u"kept"));
  EXPECT_EQ(QeFieldValue(u"abc").toDouble(), 0.0);
}

TEST_F(FieldValue, DamagedRecordsFailOrReadAsInvalidWithTheirBytesConsumed) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::int32_t count;
    int bytes;  // actually present
    int version;
    bool endOfFile;
  } cases[] = {
      {"count beyond the data", QeValue::kString, 0x7FFFFFF0, 4, 27, true},
      {"negative count", QeValue::kPoint3d, -8, 0, 27, true},
      {"short 3d point", QeValue::kPoint3d, 8, 8, 27, false},
      {"short date record", QeValue::kDate, 10, 10, 27, false},
      {"short old date", QeValue::kDate, 4, 4, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeStaticRxObject<FieldDwgFiler> dwg;
    dwg.version = c.version;
    if (c.version >= 26) dwg.wrInt32(0);  // flags: a value is stored
    dwg.wrInt32(c.type);
    dwg.wrInt32(c.count);
    for (int i = 0; i < c.bytes; ++i) dwg.wrInt8(1);
    if (c.version >= 26) {
      dwg.wrInt32(0);
      dwg.wrString(QeString());
      dwg.wrString(QeString());
    }
    dwg.wrInt32(99);
    dwg.rewind();
    QeFieldValue v;
    if (c.endOfFile) {
      EXPECT_EQ(errorCode([&] { v.readDwg(&dwg); }), eQeEndOfFile);
      continue;
    }
    v.readDwg(&dwg);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(dwg.rdInt32(), 99);
  }
}

TEST_F(FieldValue, DateRecordHasNoZone) {
  ZoneScope zone("Europe/Berlin");
  QeFieldValue epoch;
  epoch.setDate(0);
  QeStaticRxObject<FieldDwgFiler> dwg;
  dwg.version = 27;
  epoch.writeDwg(&dwg);
  // flags, type, count, then year, month, 0, day, hour, minute, second, ms.
  ASSERT_GE(dwg.bytes.size(), 12u + 16u);
  const std::uint8_t* r = dwg.bytes.data() + 12;
  const int expected[8] = {1970, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[2 * i] | (r[2 * i + 1] << 8), expected[i]) << i;
  dwg.rewind();
  QeFieldValue back;
  back.readDwg(&dwg);
  std::int64_t seconds = -1;
  ASSERT_TRUE(back.getDate(seconds));
  EXPECT_EQ(seconds, 0);  // not moved by the zone's offset
}

TEST_F(FieldValue, LongStringsAreCutIntoDxfPieces) {
  QeFieldValue v(QeString(std::u16string(300, u'x')));
  QeStaticRxObject<FieldDxfFiler> dxf;
  dxf.version = 27;
  v.writeDxf(&dxf);
  EXPECT_EQ(dxf.codes(), (std::vector<int>{93, 90, 2, 1, 94, 300, 302, 304}));
  EXPECT_EQ(std::get<QeString>(dxf.groups[2].value).length(), 250);
  EXPECT_EQ(std::get<QeString>(dxf.groups[3].value).length(), 50);
  QeFieldValue back;
  back.readDxf(&dxf);
  EXPECT_EQ(back.toString(), v.toString());
}

TEST_F(FieldValue, ResultBufferFormRoundTrips) {
  std::vector<QeFieldValue> values = everyType();
  // The chain: flags, type, the value by type (a date as its byte count and
  // the eight bytes of its seconds), units, format and formatted text.
  const std::vector<int> valueCodes[] = {{91}, {91}, {140}, {1}, {92, 310}, {11}, {11}};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    QeResBufPtr chain = values[i].toResBuf();
    std::vector<int> codes;
    for (QeResBufPtr rb = chain; rb; rb = rb->next()) codes.push_back(rb->restype());
    std::vector<int> expected{93, 90};
    if (i != 0) expected.insert(expected.end(), valueCodes[i].begin(), valueCodes[i].end());
    expected.insert(expected.end(), {94, 300, 302});
    EXPECT_EQ(codes, expected);
    if (i == 4) {
      EXPECT_EQ(chain->next()->next()->getInt32(), 8);
      const QeBinaryData& bytes = chain->next()->next()->next()->getBinaryChunk();
      ASSERT_EQ(bytes.size(), 8u);
      std::int64_t seconds = 0;
      for (int b = 7; b >= 0; --b) seconds = seconds << 8 | bytes.data()[b];
      EXPECT_EQ(seconds, 1709294400);
    }
    if (i == 0) continue;
    QeFieldValue back;
    EXPECT_TRUE(back.fromResBuf(chain.get(), db.get()));
    if (values[i].dataType() == QeValue::kPoint) {  // code 11 is a 3D point
      QeGePoint3d p;
      EXPECT_TRUE(back.getPoint3d(p) && p == QeGePoint3d(1.5, -2.0, 0.0));
      continue;
    }
    EXPECT_TRUE(back == values[i]);
  }
}

// A group the value does not know is passed over: what follows it still
// belongs to the value.
TEST_F(FieldValue, DxfGroupsTheValueDoesNotKnowArePassedOver) {
  QeStaticRxObject<FieldDxfFiler> dxf;
  dxf.version = 27;
  dxf.add(93, std::int64_t(0));
  dxf.add(90, std::int64_t(QeValue::kLong));
  dxf.add(91, std::int64_t(12));
  dxf.add(999, QeString(u"unknown"));
  dxf.add(94, std::int64_t(2));
  dxf.add(300, QeString(u"%lu2"));
  dxf.add(302, QeString(u"12"));
  dxf.add(304, QeString(u"ACVALUE_END"));
  dxf.add(6, QeString(u"NEXT"));
  QeFieldValue value;
  value.readDxf(&dxf);
  EXPECT_EQ(dxf.nextItem(), 6);
  std::int32_t number = 0;
  EXPECT_TRUE(value.getLong(number));
  EXPECT_EQ(number, 12);
  EXPECT_EQ(value.unitType(), 2);
  EXPECT_EQ(value.format(), QeString(u"%lu2"));
}

// ---------------------------------------------------------------------------
// Formatting

TEST_F(FieldValue, FormatOptionsGiveTheirTexts) {
  ZoneScope zone("UTC");
  struct Case {
    const char* name;
    QeFieldValue value;
    const char16_t* format;
    int flags;
    const char16_t* expected;
  };
  QeFieldValue point;
  point.setPoint3d(QeGePoint3d(1, 2, 3));
  QeFieldValue angle(0.5 * 3.14159265358979323846);
  angle.setUnitType(QeValue::kAngle);
  QeFieldValue date;
  date.setDate(1709294400);  // 2024-03-01 12:00 UTC, a Friday
  auto longValue = [](std::int32_t v) {
    QeFieldValue f;
    f.setLong(v);
    return f;
  };
  const Case cases[] = {
      {"byte size", longValue(1536), u"%.1f KB%by2", 0, u"1.5 KB"},
      {"boolean words", longValue(1), u"%bl2", 0, u"Yes"},
      {"boolean with case first", longValue(1), u"%tc1%bl4", 0, u"ENABLED"},
      {"case dropped with the last four", longValue(1), u"%bl4%tc1", 0, u"Enabled"},
      {"lineweight", longValue(25), u"%lw1%.2f mm", 0, u"0.25 mm"},
      {"lineweight by layer", longValue(-1), u"%lw1", 0, u"ByLayer"},
      {"one conversion", longValue(7), u"Item %03d", 0, u"Item 007"},
      {"two conversions are plain", longValue(7), u"%d of %d", 0, u"7"},
      {"percent literal", longValue(7), u"%d%%", 0, u"7%"},
      {"thousands", longValue(1234567), u"%lu2%pr0%th44", 0, u"1,234,567"},
      {"decimal separator", QeFieldValue(2.5), u"%lu2%pr2%ds44", 0, u"2,50"},
      {"conversion factor", QeFieldValue(2.0), u"%lu2%pr1%ct2", 0, u"24.0"},
      {"prefix and suffix", QeFieldValue(2.5), u"%lu2%pr3%ps[L=, m]", 0, u"L=2.500 m"},
      {"square feet", QeFieldValue(3.0), u"%lu2%pr0%qf1 SQ. FT.", 0, u"3 SQ. FT."},
      {"expression form exponential", QeFieldValue(1234567.0), u"%lu2", 2, u"1.234567000000000E+06"},
      {"expression form plain", QeFieldValue(0.5), u"%lu2", 2, u"0.500000000000000"},
      {"double without options", QeFieldValue(0.25), u"", 0, u"0.25"},
      {"angle", angle, u"%au0%pr1", 0, u"90.0"},
      {"file name", QeFieldValue(u"C:\\dwg\\plan.dwg"), u"%fn2", 0, u"plan"},
      {"file name with extension", QeFieldValue(u"C:\\dwg\\plan.dwg"), u"%fn6", 0, u"plan.dwg"},
      {"folder", QeFieldValue(u"C:\\dwg\\plan.dwg"), u"%fn0", 0, u"C:\\dwg"},
      {"text case", QeFieldValue(u"detail view"), u"%tc4", 0, u"Detail View"},
      {"text prefix", QeFieldValue(u"A"), u"%tf[Sheet ]%tc2", 0, u"Sheet a"},
      {"point parts", point, u"%lu2%pr0%pt5%ls59", 0, u"1; 3"},
      {"point expression", point, u"%lu2", 2, u"[1.000000000000000, 2.000000000000000, 3.000000000000000]"},
      {"date picture", date, u"dd.MM.yyyy HH:mm", 0, u"01.03.2024 12:00"},
      {"date words", date, u"dddd, MMMM d", 0, u"Friday, March 1"},
      {"date conversion", date, u"%Y", 0, u"2024"},
  };
  for (const Case& c : cases) {
    QeString out;
    EXPECT_TRUE(c.value.formatWith(QeString(c.format), out, c.flags)) << c.name;
    EXPECT_EQ(out.toUtf8(), QeString(c.expected).toUtf8()) << c.name;
  }
  // A value without a rule: false, and formatTo gives an empty text.
  QeFieldValue none;
  QeString untouched(u"same");
  EXPECT_FALSE(none.formatWith(u"%d", untouched));
  EXPECT_EQ(untouched, QeString(u"same"));
  EXPECT_TRUE(none.formatTo(u"%d").isEmpty());
}

// A format from a drawing is text, never a printf format: anything but one
// bounded numeric conversion comes out as the text itself.
TEST_F(FieldValue, HostileFormatsStayText) {
  QeFieldValue v;
  v.setLong(5);
  for (const char16_t* format : {u"%s%s%s%n", u"%999999d", u"%.99999f%by1", u"%ls%lw1", u"%d %s"}) {
    QeString out;
    EXPECT_TRUE(v.formatWith(QeString(format), out)) << QeString(format).toUtf8();
    EXPECT_LT(out.length(), 64) << QeString(format).toUtf8();
  }
  QeString out;
  EXPECT_FALSE(qeFieldFormatInteger(u"%s", 1, out));
  EXPECT_FALSE(qeFieldFormatReal(u"%.2f %.2f", 1.0, out));
  EXPECT_TRUE(qeFieldFormatReal(u"[%8.3f]", 1.0, out));
  EXPECT_EQ(out, QeString(u"[   1.000]"));
}

TEST_F(FieldValue, OptionTableKnowsEveryOptionAndItsDefault) {
  EXPECT_EQ(qeFieldOptionNumber(u"", QeFieldOption::kPrecision), 4);
  EXPECT_EQ(qeFieldOptionNumber(u"", QeFieldOption::kDecimalSep), 46);
  EXPECT_EQ(qeFieldOptionNumber(u"%pr", QeFieldOption::kPrecision), 4);  // no number: the default
  EXPECT_EQ(qeFieldOptionNumber(u"x%pr12y", QeFieldOption::kPrecision), 12);
  EXPECT_EQ(QeString(qeFieldOptionInfo(QeFieldOption::kTextCase).text), QeString(u"%tc"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Variants

namespace {

TEST(FieldVariant, DerivedKindsChangeInPlace) {
  QeFieldVariant v;
  v.setPoint2d(QeGePoint2d(1, 2));
  v.setVarType(QeFieldVariant::kPoint3d);  // a new kind starts from zero
  EXPECT_TRUE(v.getPoint3d() == QeGePoint3d(0, 0, 0));
  EXPECT_THROW(v.getPoint2d(), QeError_InvalidVariantType);

  auto first = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  auto second = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{3});
  v.setBuffer(first);
  EXPECT_EQ(first.use_count(), 2);
  v.setBuffer(second);
  EXPECT_EQ(first.use_count(), 1);  // released once
  QeFieldVariant shared(v);
  EXPECT_EQ(second.use_count(), 3);
  EXPECT_EQ(shared.getBuffer()->at(0), 3);
  shared.setString(u"text");  // a base kind replaces the buffer
  EXPECT_EQ(second.use_count(), 2);
  EXPECT_EQ(shared.getString(), QeString(u"text"));
  v = shared;
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_EQ(v.varType(), QeVariant::kString);
}

TEST(FieldVariant, TableKindsOwnTheirValues) {
  QeTableVariant t;
  QeCmColor red;
  red.setColorIndex(1);
  t.setColor(red);
  EXPECT_EQ(t.getColor().colorIndex(), 1);
  QeTableVariant copy(t);
  EXPECT_EQ(copy.getColor().colorIndex(), 1);
  QeVariant text;
  text.setString(u"cell");
  copy.copy(text);  // the colour goes before the string comes
  EXPECT_EQ(copy.getString(), QeString(u"cell"));
  t.setFormatData({1, 2, QeString(u"%lu2")});
  EXPECT_EQ(t.getFormatData().format, QeString(u"%lu2"));
  EXPECT_THROW(t.getObjectId(), QeError_InvalidVariantType);
  QeTableVariant fromBase(text);
  EXPECT_EQ(fromBase.getString(), QeString(u"cell"));
}

}  // namespace
