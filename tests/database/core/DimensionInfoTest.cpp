// The dimension-variable block and the database's dimension variables:
// defaults, access by group code, DIMFIT/DIMUNIT, checkers and audit, typed
// setters with their undo, arrowhead names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/core/DimFlagCases.h"
#include "tests/database/core/NewDrawingTest.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDimensionInfo.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

namespace {

std::string utf8(const QeString& s) { return s.toUtf8(); }

// Keeps each reported audit error as one line, name|value|validation|default, so that whole
// reports can be compared in order. The counts of found and fixed errors come from the base class.
class Lines : public QeAuditInfo {
public:
  std::vector<std::string> lines;
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    lines.push_back(utf8(name) + "|" + utf8(value) + "|" + utf8(validation) + "|" + utf8(defaultValue));
  }
};

// The names of the variables whose two default sets differ.
std::vector<std::string> differingVariables(const QeDimensionInfo& a, const QeDimensionInfo& b) {
  std::vector<std::string> names;
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    // All four accessors are compared for each index, so the variable's kind need not be looked
    // up. The names come out in block order.
    const bool same = a.numberAt(i) == b.numberAt(i) && a.textAt(i) == b.textAt(i) && a.idAt(i) == b.idAt(i) &&
                      a.colorAt(i) == b.colorAt(i);
    if (!same) names.push_back(utf8(QeString(QeDimVar::table()[i].name)));
  }
  return names;
}

// Gives the code of the library error a call throws, or 0 when it returns normally. Exceptions of
// other types pass through to the test.
int codeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The block alone

TEST(CoreDimInfo, TableHasTheSeventyEightVariablesInBlockOrder) {
  // An assertion that stops the test, because the last row is read by the fixed index 77 below.
  ASSERT_EQ(QeDimVar::kCount, 78);
  const QeDimVar::Info* rows = QeDimVar::table();
  EXPECT_EQ(utf8(QeString(rows[0].name)), "DIMADEC");
  EXPECT_EQ(rows[QeDimVar::kDIMTXSTY].groupCode, 340);
  EXPECT_EQ(utf8(QeString(rows[77].name)), "DIMALTMZS");
  // Every code names one variable; the legacy codes name none.
  for (int i = 0; i < QeDimVar::kCount; ++i) EXPECT_EQ(QeDimVar::byGroupCode(rows[i].groupCode), &rows[i]);
  for (int code : {5, 6, 7, 270, 287, 0, 1070}) EXPECT_EQ(QeDimVar::byGroupCode(code), nullptr) << code;
  // The lookup by name ignores case and accepts a leading $.
  EXPECT_EQ(QeDimVar::byName(QeString(u"$dimscale")), &rows[QeDimVar::kDIMSCALE]);
  EXPECT_EQ(QeDimVar::byName(QeString(u"DIMSTYLE")), nullptr);
}

TEST(CoreDimInfo, DefaultSetsByMeasurement) {
  QeDimensionInfo constructed;
  QeDimensionInfo imperial;
  // Metric first, then imperial: the second call must overwrite every value the first one changed,
  // or the block would not equal a constructed one.
  imperial.setDefaults(1);
  imperial.setDefaults(0);
  EXPECT_TRUE(constructed.isEqualTo(imperial));
  const std::vector<std::string> expected = {
      "DIMALTD", "DIMALTF", "DIMALTTD", "DIMASZ",  "DIMCEN",  "DIMDEC",  "DIMDLI",
      "DIMDSEP", "DIMEXE",  "DIMEXO",   "DIMGAP",  "DIMTAD",  "DIMTDEC", "DIMTIH",
      "DIMTOFL", "DIMTOH",  "DIMTOLJ",  "DIMTXT",  "DIMTZIN", "DIMZIN"};
  // Zero selects the imperial set; the other values tried here, a negative one included, select
  // the metric set.
  for (int measurement : {1, 2, -1}) {
    QeDimensionInfo metric;
    metric.setDefaults(measurement);
    EXPECT_EQ(differingVariables(constructed, metric), expected) << measurement;
  }
  QeDimensionInfo metric;
  metric.setDefaults(1);
  EXPECT_EQ(metric.m_DIMALTF, 0.03937007874016);  // the decimal constant, not 1/25.4
  EXPECT_EQ(metric.m_DIMDSEP, 44);
  EXPECT_EQ(constructed.m_DIMJOGANG, 0.7853981633974483);
  EXPECT_EQ(constructed.m_DIMLWD, -2);
  EXPECT_TRUE(constructed.m_DIMCLRD.isByBlock());
  EXPECT_TRUE(constructed.m_DIMTXSTY.isNull());
}

TEST(CoreDimInfo, GetByGroupCodeGivesExtendedDataItems) {
  QeDimensionInfo block;
  // The extended-data item for a colour is a 16-bit index, so pure red has to come out as index 1
  // under code 177. The untouched by-block colour under 176 comes out as 0.
  block.m_DIMCLRE.setRgb(255, 0, 0);
  struct Case {
    int code;
    int restype;
    double value;
  };
  const Case cases[] = {
      {72, 1070, 0},     {73, 1070, 1},  {143, 1040, 25.4}, {78, 1070, 0},   {371, 1070, -2},
      {176, 1070, 0},    {177, 1070, 1}, {90, 1070, 0},     {297, 1040, 100}, {50, 1040, 0.7853981633974483},
  };
  for (const Case& c : cases) {
    QeResBufPtr rb = block.getByGroupCode(c.code);
    ASSERT_TRUE(rb) << c.code;
    EXPECT_EQ(rb->restype(), c.restype) << c.code;
    // Reals come as 1040 and whole numbers as 1070; both are widened to double so that one
    // comparison serves the table.
    const double v = c.restype == 1040 ? rb->getDouble() : rb->getInt16();
    EXPECT_EQ(v, c.value) << c.code;
  }
  // A null id still yields an item, of handle type and with a null handle, rather than no item.
  QeResBufPtr id = block.getByGroupCode(340);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->restype(), 1005);
  EXPECT_TRUE(id->getHandle().isNull());
  QeResBufPtr text = block.getByGroupCode(3);
  EXPECT_EQ(text->restype(), 1000);
  for (int code : {287, 270, 5, 6, 7, 1, 999}) EXPECT_FALSE(block.getByGroupCode(code)) << code;
}

TEST(CoreDimInfo, SetByGroupCodeReadsEachKind) {
  QeDimensionInfo block;
  block.setByGroupCode(73, QeResBuf::newInt16(1070, 5).get(), nullptr);
  // Any nonzero integer tried on a flag turns it on; 5 does not have to be 1.
  EXPECT_FALSE(block.m_DIMTIH == false);
  block.setByGroupCode(73, QeResBuf::newInt16(1070, 0).get(), nullptr);
  EXPECT_FALSE(block.m_DIMTIH);
  // 264 is 256 + 8, so 8 is what remains in one byte.
  block.setByGroupCode(78, QeResBuf::newInt16(1070, 264).get(), nullptr);
  EXPECT_EQ(block.m_DIMZIN, 8);  // the low byte
  block.setByGroupCode(371, QeResBuf::newInt16(1070, -3).get(), nullptr);
  EXPECT_EQ(block.m_DIMLWD, -3);  // sign-extended
  // 300 is beyond the 8-bit colour indices and the field reads as by block afterwards, which is
  // also its default.
  block.setByGroupCode(176, QeResBuf::newInt16(1070, 300).get(), nullptr);
  EXPECT_TRUE(block.m_DIMCLRD.isByBlock());
  block.setByGroupCode(176, QeResBuf::newInt16(1070, 3).get(), nullptr);
  EXPECT_EQ(block.m_DIMCLRD.colorIndex(), 3);
  block.setByGroupCode(40, QeResBuf::newDouble(1040, 2.5).get(), nullptr);
  EXPECT_EQ(block.m_DIMSCALE, 2.5);
  block.setByGroupCode(296, QeResBuf::newString(1000, QeString(u"cm")).get(), nullptr);
  EXPECT_EQ(utf8(block.m_DIMALTMZS), "cm");
  // A code-90 item carries 32 bits.
  block.setByGroupCode(90, QeResBuf::newInt32(90, 2).get(), nullptr);
  EXPECT_EQ(block.m_DIMARCSYM, 2);
  // Flags of the 8-bit range.
  QeResBufPtr sd1 = QeResBuf::newWithRestype(281);
  sd1->setInt8(1);
  block.setByGroupCode(281, sd1.get(), nullptr);
  EXPECT_TRUE(block.m_DIMSD1);
  // A full colour item.
  QeResBufPtr rgb = QeResBuf::newWithRestype(QeResBufCode::kColor);
  QeCmColor green;
  green.setRgb(0, 255, 0);
  rgb->setColor(green);
  block.setByGroupCode(178, rgb.get(), nullptr);
  EXPECT_TRUE(block.m_DIMCLRT.isByRgb());
  // Unknown codes and the derived ones change nothing.
  const QeDimensionInfo before = block;
  block.setByGroupCode(287, QeResBuf::newInt16(1070, 4).get(), nullptr);
  block.setByGroupCode(999, QeResBuf::newInt16(1070, 4).get(), nullptr);
  EXPECT_TRUE(block.isEqualTo(before));
}

TEST(CoreDimInfo, SetByGroupCodeErrorsKeepTheValue) {
  QeDimensionInfo block;
  // No value: the invalid-result-buffer error.
  EXPECT_THROW(block.setByGroupCode(40, nullptr, nullptr), QeError_InvalidResBuf);
  // Wrong types for each reader.
  struct Case {
    int code;
    QeResBufPtr value;
  };
  const Case cases[] = {
      {40, QeResBuf::newString(1000, QeString(u"x"))},
      {73, QeResBuf::newDouble(1040, 1.0)},
      {179, QeResBuf::newString(1000, QeString(u"x"))},
      {3, QeResBuf::newInt16(1070, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(block.setByGroupCode(c.code, c.value.get(), nullptr), QeError_InvalidResBuf) << c.code;
  }
  // Each failed call must throw before it stores anything, so after all of them the block still
  // equals a fresh one.
  EXPECT_TRUE(block.isEqualTo(QeDimensionInfo()));
  // A colour from a text: eQeInvalidResBuf as a plain error, not the invalid-result-buffer one.
  bool plain68 = false;
  // The handler for the narrower type stands first, so the QeError handler sees just the errors
  // that are not of that type.
  try {
    block.setByGroupCode(176, QeResBuf::newString(1000, QeString(u"red")).get(), nullptr);
  } catch (const QeError_InvalidResBuf&) {
    plain68 = false;
  } catch (const QeError& error) {
    plain68 = error.code() == 68;
  }
  EXPECT_TRUE(plain68);
  EXPECT_TRUE(block.m_DIMCLRD.isByBlock());
  // A handle needs a database to become an id.
  QeResBufPtr handle = QeResBuf::newWithRestype(1005);
  handle->setHandle(QeDbHandle(0x2A));
  // The database argument is null, so the handle 2A cannot be resolved and the call ends with
  // error 122.
  EXPECT_EQ(codeOf([&] { block.setByGroupCode(340, handle.get(), nullptr); }), 122);
}

TEST(CoreDimInfo, OwnCodeItemsRoundTrip) {
  QeDimensionInfo source;
  // The source starts from the metric set and the target from the constructed imperial one, so a
  // variable that is not carried over shows up wherever the two sets or the values set below
  // differ.
  source.setDefaults(1);
  source.m_DIMCLRD.setRgb(1, 2, 3);
  source.m_DIMMZS = QeString(u"mm");
  source.m_DIMMZF = 10.0;
  source.m_DIMSD2 = true;
  source.m_DIMARCSYM = 1;
  QeDimensionInfo target;
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    const int code = QeDimVar::table()[i].groupCode;
    // Items here have the variable's own code as their type where that code can hold the value, 40
    // for DIMSCALE, whereas getByGroupCode gives an extended-data type such as 1040 for code 50.
    QeResBufPtr rb = source.dimVarByCode(code);
    ASSERT_TRUE(rb) << code;
    target.setByGroupCode(code, rb.get(), nullptr);
  }
  EXPECT_TRUE(target.isEqualTo(source));
  // Values their own code cannot carry come as other items.
  EXPECT_EQ(source.dimVarByCode(176)->restype(), QeResBufCode::kColor);
  EXPECT_EQ(source.dimVarByCode(297)->restype(), 1040);
  EXPECT_EQ(source.dimVarByCode(298)->restype(), 1000);
  EXPECT_EQ(source.dimVarByCode(40)->restype(), 40);
}

TEST(CoreDimInfo, DimfitAndDimunit) {
  struct Fit {
    std::int16_t set, atfit, tmove, reads;
  };
  // DIMFIT is not stored but split over two fields: 4 is kept as DIMATFIT 3 with DIMTMOVE 1, and 5
  // as 3 with 2, and reading joins them again. Values outside the range, 9 and -1, are stored as 3
  // with 0 and read as 3.
  const Fit fits[] = {{0, 0, 0, 0}, {2, 2, 0, 2}, {3, 3, 0, 3}, {4, 3, 1, 4}, {5, 3, 2, 5}, {9, 3, 0, 3}, {-1, 3, 0, 3}};
  for (const Fit& f : fits) {
    QeDimensionInfo block;
    block.setDimfit(f.set);
    EXPECT_EQ(block.m_DIMATFIT, f.atfit) << f.set;
    EXPECT_EQ(block.m_DIMTMOVE, f.tmove) << f.set;
    EXPECT_EQ(block.dimfit(), f.reads) << f.set;
  }
  struct Unit {
    std::int16_t set, lunit, frac, reads;
  };
  // DIMUNIT is split the same way. 4 and 6 both store DIMLUNIT 4 and differ in DIMFRAC alone, 0
  // against 2, so reading needs both fields. 0 and -3 are stored as 2 with 2 and read as 2.
  const Unit units[] = {{1, 1, 0, 1}, {4, 4, 0, 4}, {6, 4, 2, 6}, {7, 5, 2, 7}, {8, 6, 0, 8}, {0, 2, 2, 2}, {-3, 2, 2, 2}};
  for (const Unit& u : units) {
    QeDimensionInfo block;
    block.setDimunit(u.set);
    EXPECT_EQ(block.m_DIMLUNIT, u.lunit) << u.set;
    EXPECT_EQ(block.m_DIMFRAC, u.frac) << u.set;
    EXPECT_EQ(block.dimunit(), u.reads) << u.set;
  }
  // Out-of-range pairs read as the defaults.
  QeDimensionInfo block;
  // Written straight into the field, past setDimfit, to form a pair that no DIMFIT value produces.
  block.m_DIMTMOVE = 7;
  EXPECT_EQ(block.dimfit(), 3);
  block.m_DIMFRAC = 3;
  EXPECT_EQ(block.dimunit(), 2);
}

TEST(CoreDimInfo, ByteCheckerReportsAndFixesOnlyWhenFixing) {
  for (bool fixing : {true, false}) {
    std::uint8_t value = 3;
    const std::uint8_t def = 1;
    Lines info;
    info.setFixing(fixing);
    // The checker gets pointers to the value and its default, which is how a fix reaches the
    // variable.
    QeSysvarAuditByte checker(nullptr, QeString(u"Dimtolj"), &value, &def, &info);
    // The result tells whether the value was in range on entry, so it is false even when the
    // checker has just repaired it.
    EXPECT_FALSE(checker.checkRange(0, 2));
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_EQ(info.lines[0], "Database header|System Variable \"Dimtolj\"|Not 0..2|Set to 1");
    EXPECT_EQ(info.errorsFound(), 1);
    // Without fixing, the error is still counted and the line still says what would be set, but
    // the 3 stays.
    EXPECT_EQ(info.errorsFixed(), fixing ? 1 : 0);
    EXPECT_EQ(value, fixing ? 1 : 3);
  }
  double negative = -1.0;
  const double one = 1.0;
  Lines info;
  info.setFixing(true);
  QeSysvarAuditDouble checker(nullptr, QeString(u"Dimscale"), &negative, &one, &info);
  EXPECT_FALSE(checker.checkNotNegative());
  EXPECT_EQ(info.lines.at(0), "Database header|System Variable \"Dimscale\"|Not >=0|Set to 1");
  EXPECT_EQ(negative, 1.0);
}

TEST(CoreDimInfo, NumberChecksNameTheVariable) {
  struct Case {
    int index;
    double value;
    bool ok;
  };
  // The limits differ by variable: DIMTXT must be above 0 while DIMSCALE may be 0, and DIMTM may
  // be negative. DIMLWD takes listed weights and not a range, so 13 passes and 14 fails. DIMFXLON
  // is a checked flag and refuses 2.
  const Case cases[] = {
      {QeDimVar::kDIMDEC, 8, true},     {QeDimVar::kDIMDEC, 9, false},   {QeDimVar::kDIMTXT, 0, false},
      {QeDimVar::kDIMSCALE, 0, true},   {QeDimVar::kDIMSCALE, -1, false}, {QeDimVar::kDIMLWD, 13, true},
      {QeDimVar::kDIMLWD, 14, false},   {QeDimVar::kDIMJOGANG, 0.5, true}, {QeDimVar::kDIMJOGANG, 2.0, false},
      {QeDimVar::kDIMFXLON, 2, false},  {QeDimVar::kDIMTM, -5, true},
  };
  for (const Case& c : cases) {
    // Stays empty when nothing is thrown, so an empty name stands for an accepted value in the
    // comparison below.
    std::string name;
    try {
      qedimCheckNumber(c.index, c.value);
    } catch (const QeError_InvalidSysvarValue& error) {
      name = utf8(error.description());
    }
    EXPECT_EQ(name.empty(), c.ok) << c.index << " " << c.value << " " << name;
  }
  EXPECT_EQ(utf8(qedimDisplayName(QeDimVar::kDIMTXT)), "Dimtxt");
}

// ---------------------------------------------------------------------------
// The database's variables

class CoreDimDatabase : public NewDrawingTest {
protected:
  // Adds an empty block of the given name to the block table and returns its id. The table is
  // opened for write because add changes it, and the record is named before it goes in.
  QeDbObjectId addBlock(const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> blocks;
    blocks = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(name));
    return blocks->add(block.get());
  }
};

TEST_F(CoreDimDatabase, NewDatabaseHoldsDefaultsAndTheStandardTextStyle) {
  EXPECT_EQ(db->getDIMTXT(), 0.18);
  EXPECT_EQ(db->getDIMDEC(), 4);
  EXPECT_FALSE(db->getDIMTXSTY().isNull());
  // The bare block has a null text style; a new database points it at the same style as TEXTSTYLE.
  EXPECT_EQ(db->getDIMTXSTY(), db->getTEXTSTYLE());
  // The smart pointer takes over the reference that comes with new instead of adding another.
  QeDbDatabasePtr metric(new QeDbDatabase(&host), kQeAdoptRef);
  metric->initializeNew(1);
  EXPECT_EQ(metric->getDIMTXT(), 2.5);
  EXPECT_EQ(metric->getDIMZIN(), 8);
  EXPECT_EQ(metric->dimInfo().m_DIMDSEP, 44);
}

TEST_F(CoreDimDatabase, SettersCheckAndUndoBringsValuesBack) {
  // The check comes before the store, so after a refused 9 the variable still reads 4.
  EXPECT_THROW(db->setDIMDEC(9), QeError_InvalidSysvarValue);
  EXPECT_THROW(db->setDIMTXT(0.0), QeError_InvalidSysvarValue);
  EXPECT_EQ(db->getDIMDEC(), 4);
  // One mark in front of all the setters makes a single undo take every one of them back. Between
  // them they cover a real, an integer, a text, a colour, an object id and the split DIMFIT.
  db->setUndoMark();
  db->setDIMSCALE(4.0);
  db->setDIMDEC(2);
  db->setDIMPOST(QeString(u"<> mm"));
  QeCmColor red;
  red.setColorIndex(1);
  db->setDIMCLRD(red);
  db->setDIMTXSTY(QeDbObjectId());
  // Stored as DIMATFIT 3 and DIMTMOVE 1; the undo has to bring DIMTMOVE back to 0 for DIMFIT to
  // read 3 again.
  db->setDIMFIT(4);
  db->setDIMZIN(12);
  db->undo();
  EXPECT_EQ(db->getDIMSCALE(), 1.0);
  EXPECT_EQ(db->getDIMDEC(), 4);
  EXPECT_TRUE(db->getDIMPOST().isEmpty());
  EXPECT_TRUE(db->getDIMCLRD().isByBlock());
  EXPECT_EQ(db->getDIMTXSTY(), db->getTEXTSTYLE());
  EXPECT_EQ(db->getDIMFIT(), 3);
  EXPECT_EQ(db->getDIMZIN(), 0);
  db->redo();
  EXPECT_EQ(db->getDIMSCALE(), 4.0);
  EXPECT_EQ(db->getDIMDEC(), 2);
  EXPECT_EQ(utf8(db->getDIMPOST()), "<> mm");
  EXPECT_EQ(db->getDIMCLRD().colorIndex(), 1);
  EXPECT_TRUE(db->getDIMTXSTY().isNull());
  EXPECT_EQ(db->getDIMFIT(), 4);
  EXPECT_EQ(db->getDIMZIN(), 12);
}

TEST_F(CoreDimDatabase, SetByGroupCodeThroughTheDatabaseChecksAndUndoes) {
  // Code 271 is DIMDEC, whose range is 0..8. Setting by group code goes through the same check as
  // the typed setter.
  EXPECT_THROW(db->setDimensionVariable(271, QeResBuf::newInt16(1070, 20).get()), QeError_InvalidSysvarValue);
  EXPECT_EQ(db->getDIMDEC(), 4);
  // Set after the refused call, so the undo below covers the two accepted changes.
  db->setUndoMark();
  db->setDimensionVariable(271, QeResBuf::newInt16(1070, 1).get());
  db->setDimensionVariable(140, QeResBuf::newDouble(1040, 3.5).get());
  EXPECT_EQ(db->getDIMDEC(), 1);
  EXPECT_EQ(db->dimensionVariable(140)->getDouble(), 3.5);
  db->undo();
  EXPECT_EQ(db->getDIMDEC(), 4);
  EXPECT_EQ(db->getDIMTXT(), 0.18);
}

TEST_F(CoreDimDatabase, GroupRestoreKeepsValuesItsCodesCannotCarry) {
  MemoryDwgFiler filer;
  // Connected before the restore, because restoring writes the values it replaces to this filer as
  // the redo record.
  db->setUndoFilerObject(&filer);
  // A group record: DIMMZF as a pair, DIMDEC by its own code.
  QeResBufPtr chain = QeResBuf::newInt16(1070, 297);
  chain->setNext(QeResBuf::newDouble(1040, 25.0).get());
  chain->nextPtr()->setNext(QeResBuf::newInt16(271, 6).get());
  MemoryDwgFiler record;
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) qedbWriteResBuf(&record, rb);
  // An item of type 0 closes the chain.
  qedbWriteResBuf(&record, QeResBuf::newWithRestype(0).get());
  db->restoreDimensionVariables(&record);
  EXPECT_EQ(db->getDIMMZF(), 25.0);
  EXPECT_EQ(db->getDIMDEC(), 6);
  // The redo record holds the old values the same way.
  EXPECT_EQ(filer.rdClass(), QeDbDatabase::desc());
  EXPECT_EQ(filer.rdInt16(), 5);
  // Disconnected first, so that the second restore does not write its own record into the filer it
  // is reading from.
  db->setUndoFilerObject(nullptr);
  db->restoreDimensionVariables(&filer);
  EXPECT_EQ(db->getDIMMZF(), 100.0);
  EXPECT_EQ(db->getDIMDEC(), 4);
}

// The fourteen unchecked flags keep the byte they are given: the block,
// the get callback and an undo give 2 back, while the items the file
// writers take and a file's own integer read say 1.
TEST_F(CoreDimDatabase, UncheckedFlagsKeepTheByteTheyAreGiven) {
  const std::vector<int> flags = uncheckedDimFlags();
  ASSERT_EQ(flags.size(), 14u);
  // The entries that qedbSysVarInfo looks up have to be registered first. The local object takes
  // them out again on every way out, including the early return of a failed ASSERT.
  qedbRegisterSysVarDictionaries();
  struct Unregister {
    ~Unregister() { qedbUnregisterSysVarDictionaries(); }
  } unregister;
  QeResBufPtr two = QeResBuf::newWithRestype(290);
  two->setBoolByte(2);
  for (int index : flags) {
    const QeDimVar::Info& row = QeDimVar::table()[index];
    const QeString name(row.name);
    SCOPED_TRACE(utf8(name));
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    ASSERT_TRUE(info && info->setFn && info->getFn);
    info->setFn(db.get(), two.get());
    EXPECT_EQ(db->dimInfo().numberAt(index), 2.0);
    QeResBufPtr got = info->getFn(db.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->restype(), 290);
    EXPECT_EQ(got->getBoolByte(), 2);
    // The forms the DWG header and the extended data take: set, as 1.
    EXPECT_EQ(db->dimInfo().dimVarByCode(row.groupCode)->getInt16(), 1);
    EXPECT_EQ(db->dimensionVariable(row.groupCode)->getInt16(), 1);
    // A file's $-variable of 2 is an integer that sets the flag.
    qedbSetDimVarNumber(db.get(), index, 0.0);
    qedbSetDimVarNumber(db.get(), index, 2.0);
    EXPECT_EQ(db->dimInfo().numberAt(index), 1.0);
  }
  // The typed setters and getters, and the undo record, hold the byte too.
  db->setDIMALT(0);
  db->setDIMSAH(0);
  // Set before the mark, so the undo has to return to exactly 2; a record that kept just on or off
  // would give 1.
  db->setDIMALT(2);
  EXPECT_EQ(db->getDIMALT(), 2);
  db->setUndoMark();
  db->setDIMALT(0);
  db->setDIMSAH(7);
  EXPECT_EQ(db->getDIMSAH(), 7);
  EXPECT_TRUE(db->getDIMSAH());
  db->undo();
  EXPECT_EQ(db->getDIMALT(), 2);
  EXPECT_EQ(db->getDIMSAH(), 0);
  db->redo();
  EXPECT_EQ(db->getDIMSAH(), 7);
  // The two checked flags still take 0 and 1 only.
  EXPECT_THROW(db->setDIMFXLON(2), QeError_InvalidSysvarValue);
  // The callback from the dictionary refuses the byte 2 as the typed setter does.
  EXPECT_THROW(qedbSysVarInfo(QeString(u"DIMTXTDIRECTION"))->setFn(db.get(), two.get()), QeError_InvalidSysvarValue);
  EXPECT_FALSE(db->getDIMFXLON());
}

TEST_F(CoreDimDatabase, HeaderAuditChecksTheDimensionVariables) {
  // Writing through this reference goes straight to the fields and past the setters' checks, which
  // is how the bad values get in.
  QeDimensionInfo& dims = db->dimInfo();
  dims.m_DIMDEC = 12;
  dims.m_DIMTXT = -1.0;
  dims.m_DIMTOLJ = 7;
  dims.m_DIMLWD = 14;
  dims.m_DIMJOGANG = 3.0;
  dims.m_DIMLFAC = 0.0;
  // The layer is a live object of the wrong class, neither a text style nor a block, so the audit
  // has to look at the type and not just for a null id.
  dims.m_DIMTXSTY = db->layerZeroId();
  dims.m_DIMBLK = db->layerZeroId();
  Lines info;
  info.setFixing(true);
  db->auditHeader(&info);
  // The order is that of the audit, not of the assignments above. The repairs differ as well: a
  // bad block id becomes null, while a bad text style becomes the Standard one.
  const std::vector<std::string> expected = {
      "Database header|System Variable \"Dimblk\"|Invalid|Set to Null",
      "Database header|System Variable \"Dimdec\"|Not 0..8|Set to 4",
      "Database header|System Variable \"Dimlwd\"|Invalid|Set to -2",
      "Database header|System Variable \"Dimtolj\"|Not 0..2|Set to 1",
      "Database header|System Variable \"Dimtxsty\"|Invalid|Standard",
      "Database header|System Variable \"Dimtxt\"|Not >0|Set to 0.18",
      "Database header|System Variable \"Dimjogang\"|Not 0.0872665..1.5708|Set to 0.785398",
      "Database header|System Variable \"Dimlfac\"|Not >0|Set to 1",
  };
  EXPECT_EQ(info.lines, expected);
  EXPECT_EQ(dims.m_DIMDEC, 4);
  EXPECT_EQ(dims.m_DIMTXT, 0.18);
  EXPECT_EQ(dims.m_DIMTOLJ, 1);
  EXPECT_EQ(dims.m_DIMLWD, -2);
  // The report shows six significant digits, 0.785398, but the field receives the default in full
  // precision.
  EXPECT_EQ(dims.m_DIMJOGANG, 0.7853981633974483);
  EXPECT_EQ(dims.m_DIMLFAC, 1.0);
  EXPECT_EQ(dims.m_DIMTXSTY, db->getTEXTSTYLE());
  EXPECT_TRUE(dims.m_DIMBLK.isNull());
  // A second pass must find nothing, which shows that every repaired value passes the check that
  // rejected its predecessor.
  Lines again;
  again.setFixing(true);
  db->auditHeader(&again);
  EXPECT_EQ(again.errorsFound(), 0) << (again.lines.empty() ? "" : again.lines[0]);
}

TEST_F(CoreDimDatabase, ArrowheadNames) {
  // The plain name stands for a user's own block; the next one, with its underscore, for a
  // standard arrowhead.
  const QeDbObjectId userDot = addBlock(u"Dot");
  const QeDbObjectId oblique = addBlock(u"_Oblique");
  // A block of exactly the given name is found as it is. For "oblique" there is none, so the
  // search reaches _Oblique, without regard to case or a missing underscore.
  EXPECT_EQ(findArrowheadBlock(db.get(), QeString(u"Dot")), userDot);
  EXPECT_EQ(findArrowheadBlock(db.get(), QeString(u"oblique")), oblique);
  EXPECT_EQ(findArrowheadBlock(db.get(), QeString(u"_OBLIQUE")), oblique);
  // An empty name, a single point and an unknown name all give a null id, and none of them creates
  // a block.
  for (const char16_t* none : {u"", u".", u"Arrow7"})
    EXPECT_TRUE(arrowheadBlockIdByName(db.get(), QeString(none)).isNull()) << utf8(QeString(none));
  // A standard arrowhead is built only when its entities' class is there.
  EXPECT_EQ(arrowheadBlockIdByName(db.get(), QeString(u"_Closed")).isNull(), QeDbLine::desc() == nullptr);
  // The block is missing at first and gets created; the lookup of "_none" must then find that same
  // block instead of making a second.
  const QeDbObjectId created = arrowheadBlockIdByName(db.get(), QeString(u"None"));
  ASSERT_FALSE(created.isNull());
  EXPECT_EQ(arrowheadBlockIdByName(db.get(), QeString(u"_none")), created);
  // A standard arrowhead's name is given without the underscore, while the user's block name comes
  // back unchanged.
  EXPECT_EQ(utf8(arrowheadBlockName(created)), "None");
  EXPECT_EQ(utf8(arrowheadBlockName(userDot)), "Dot");
  EXPECT_TRUE(arrowheadBlockName(QeDbObjectId()).isEmpty());
  EXPECT_EQ(codeOf([] { findArrowheadBlock(nullptr, QeString(u"Dot")); }), 122);
  // The standard spelling is returned, with its underscore and capitals, whatever the case of the
  // input.
  EXPECT_EQ(utf8(standardArrowheadBlockName(QeString(u"closedblank"))), "_ClosedBlank");
  // The match ignores case and works with or without the underscore. An underscore alone is no
  // name and does not match.
  for (const char16_t* keeping : {u"_ArchTick", u"_archtick", u"ArchTick", u"Small", u"_None"})
    EXPECT_TRUE(isLineKeepingArrowhead(QeString(keeping))) << utf8(QeString(keeping));
  for (const char16_t* other : {u"_Closed", u"_", u"", u"Dot"})
    EXPECT_FALSE(isLineKeepingArrowhead(QeString(other))) << utf8(QeString(other));
  // Legacy arrowhead names set the block ids.
  db->dimInfo().setByGroupCode(5, QeResBuf::newString(1000, QeString(u"Oblique")).get(), db.get());
  db->dimInfo().setByGroupCode(7, QeResBuf::newString(1000, QeString(u".")).get(), db.get());
  EXPECT_EQ(db->getDIMBLK(), oblique);
  EXPECT_TRUE(db->getDIMBLK2().isNull());
}

TEST_F(CoreDimDatabase, UnitsFormatterUsesTheDimensionDimzin) {
  db->setLUNITS(2);
  db->setLUPREC(4);
  EXPECT_EQ(utf8(db->unitsFormatter().formatLinear(1.5)), "1.5000");
  // With DIMZIN 8 the trailing zeros go, so the four decimals of 1.5000 shrink to 1.5 while LUPREC
  // stays 4.
  db->setDIMZIN(8);
  EXPECT_EQ(utf8(db->unitsFormatter().formatLinear(1.5)), "1.5");
}
