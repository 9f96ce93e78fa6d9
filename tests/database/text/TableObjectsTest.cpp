// Table styles, cell style maps, table contents, table geometry, data links
// and data tables: their records, their DWG and DXF forms, and the merged
// ranges of the content's row and column edits.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "../entities/BlockReferenceTestSupport.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/tables/QeDbCellStyleMap.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbDataTable.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableGeometry.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/database/text/TableMergeCases.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {

bool g_tableClasses = false;

// A DXF read's result, or the code of the error it raised.
int dxfReadCode(QeDbObject* object, QeDbDxfFiler* filer) {
  // A read can fail in two ways, by its return value or by throwing a QeError, and tests compare
  // just one number. Both end up in the same int, so 0 means the whole record was accepted and
  // anything else is the error code.
  try {
    return object->readDxfFields(filer);
  } catch (const QeError& error) {
    return error.code();
  }
}

// The round-trip helpers work on any class that has createObject and the field readers and
// writers. They differ in who owns the filer: dwgCopy keeps it to itself, while dxfCopy takes the
// caller's, so that a test can set its version beforehand and look at the written groups
// afterwards.
class TableObjectsTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // A class descriptor outlives a single test, so a later test in the same process finds it set
    // and skips the registration. Registering a class twice is an error, as
    // StyleClassesRegisterOnceWithTheirFileFacts checks with rxInit, and the guard therefore has
    // to stay in front of the call.
    if (!QeDbTableStyle::desc()) {
      qedbTableDataInitClasses();
      g_tableClasses = true;
    }
  }

  // Writes the object through a DWG filer over memory and reads it back
  // into a fresh object of its class.
  template <class T>
  QeSmartPtr<T> dwgCopy(const T* object, int version = 31) {
    // One filer serves the write and the read, so both sides see the same version and choose the
    // same record layout. With version 25 or 27 a table style goes through its older row-type
    // layout, with 31 through the full model.
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    object->writeDwgFields(&filer);
    // The read must start at the first item written. Without the rewind it would begin where the
    // write stopped.
    filer.rewind();
    QeSmartPtr<T> copy = T::createObject();
    db->addObject(copy.get());
    copy->readDwgFields(&filer);
    return copy;
  }

  // The filer stays with the caller after the copy, holding all the groups that were written. Its
  // version is used as found, so a test that needs an older DXF form sets out.version before
  // calling. The read must return 0, which makes this helper fit for well-formed records only;
  // dxfReadCode is the one for refused input.
  template <class T>
  QeSmartPtr<T> dxfCopy(const T* object, BlkDxfFiler& out) {
    out.db = db.get();
    object->writeDxfFields(&out);
    // Writer and reader share one list of groups, and the position is moved back to the first of
    // them by hand before the read.
    out.pos = 0;
    QeSmartPtr<T> copy = T::createObject();
    db->addObject(copy.get());
    EXPECT_EQ(copy->readDxfFields(&out), 0);
    return copy;
  }

  // A cell style with data in every part.
  static QeCellStyle fullStyle() {
    // The values are chosen to differ from those of a plain QeCellStyle, so a field that a form
    // drops or swaps shows up in the comparison. Only margins[2] and grids[3] are filled among
    // their neighbours: if a reader shifted the arrays by one, the value would land in another
    // slot and the styles would differ.
    QeCellStyle style;
    style.formatKind = 5;
    style.content.hasFormat = 1;
    style.content.textHeight = 0.3;
    style.content.alignment = 5;
    style.content.valueFormat = QeString(u"%lu2");
    style.content.contentColor.setColorIndex(3);
    style.backgroundColor.setColorIndex(7);
    style.backgroundFill = true;
    style.tableFlags = QeCellOverride::kFlowDirection;
    style.hasMargins = 1;
    style.margins[2] = 0.5;
    style.grids[3].hasData = true;
    style.grids[3].lineWeight = 50;
    style.grids[3].visibility = 1;
    style.grids[3].color.setColorIndex(1);
    style.id = 7;
    style.cellClass = 2;
    style.name = QeString(u"Notes");
    return style;
  }
};

// The multileader style's class for the length of a test, when the
// fixture has not registered it.
struct MLeaderStyleClass {
  // The member is initialised before the constructor body runs, so it records the state found on
  // entry. The destructor then removes the class only if this object registered it. A class that
  // was already there stays, which lets the guard be used whatever the fixture has set up.
  const bool started = !QeDbMLeaderStyle::desc();
  MLeaderStyleClass() {
    if (started) qedbMLeaderStyleInitClasses();
  }
  ~MLeaderStyleClass() {
    if (started) qedbMLeaderStyleUninitClasses();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Cell style records

TEST_F(TableObjectsTest, DefaultCellStyleFilesItsTwoLeadingItemsOnly) {
  // The format block of an untouched style is just four groups: the begin marker, 90 with 1, 170
  // with 0 and the end marker. Margins, grids and content formatting are left out while 170 is 0,
  // so a change to the defaults that makes the block longer fails on the group count first.
  BlkDxfFiler out;
  QeCellStyle().dxfOutFormat(&out);
  ASSERT_EQ(out.groups.size(), 4u);
  EXPECT_EQ(out.textAt(0), QeString(u"TABLEFORMAT_BEGIN"));
  EXPECT_EQ(out.groups[1].code, 90);
  EXPECT_EQ(std::get<std::int64_t>(out.groups[1].value), 1);
  EXPECT_EQ(out.groups[2].code, 170);
  EXPECT_EQ(std::get<std::int64_t>(out.groups[2].value), 0);
  EXPECT_EQ(out.textAt(3), QeString(u"TABLEFORMAT_END"));
}

TEST_F(TableObjectsTest, CellStyleRoundTripsThroughBothForms) {
  const QeCellStyle style = fullStyle();
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  // The identity (id, class and name) is written together with the format here. The DXF form below
  // needs two calls for the same data, because there the format and the identity are separate
  // blocks.
  style.dwgOutWithIdentity(&dwg);
  dwg.rewind();
  QeCellStyle fromDwg;
  fromDwg.dwgInWithIdentity(&dwg);
  EXPECT_EQ(fromDwg, style);

  BlkDxfFiler dxf;
  // Format first, identity second: the read below takes the blocks in this same order. Swapping
  // the two writes would leave dxfInFormat standing on the identity block.
  style.dxfOutFormat(&dxf);
  style.dxfOutIdentity(&dxf);
  dxf.pos = 0;
  QeCellStyle fromDxf;
  // dxfInFormat expects its begin marker to be consumed already, since a caller normally reads
  // that marker to find out which block follows. Leaving this step out would hand the marker to
  // the reader as if it were part of the block's content.
  dxf.nextItem();  // TABLEFORMAT_BEGIN, taken by the caller
  fromDxf.dxfInFormat(&dxf);
  // The identity block follows the same convention, with a helper that checks the marker and moves
  // past it. ASSERT is used because dxfInIdentity has no meaningful starting point if the marker
  // is not there.
  ASSERT_TRUE(qeTableDxfBegin(&dxf, u"CELLSTYLE_BEGIN"));
  fromDxf.dxfInIdentity(&dxf);
  EXPECT_EQ(fromDxf, style);
}

TEST_F(TableObjectsTest, DamagedFormatBlocksStayInStep) {
  // A grid block without its 95 group, a seventh margin and a content
  // colour beyond the palette.
  BlkDxfFiler f;
  // The loop writes the markers that lead up to the margin values. The 90 and 170 groups are
  // slipped in right after TABLEFORMAT_BEGIN, because 170 has to be 1 for the block to carry any
  // data at all.
  for (auto [code, text] : std::initializer_list<std::pair<int, const char16_t*>>{
           {1, u"TABLEFORMAT_BEGIN"}, {301, u"MARGIN"}, {1, u"CELLMARGIN_BEGIN"}}) {
    f.addText(code, text);
    if (code == 1 && QeString(text) == QeString(u"TABLEFORMAT_BEGIN")) {
      f.addInt(90, 4);
      f.addInt(170, 1);
    }
  }
  // The values run from 1.0 to 7.0, so margin i holds i + 1 and the last one kept, margins[5],
  // must be 6.0. The seventh value has no slot; the reader has to consume it without storing it,
  // or it would write outside the array or lose its place in the groups.
  for (int i = 0; i < 7; ++i) f.add(40, 1.0 + i);
  f.addText(309, u"CELLMARGIN_END");
  f.addText(302, u"GRIDFORMAT");
  f.addText(1, u"GRIDFORMAT_BEGIN");
  // Nothing in this block says which grid it describes. The expectations below show that the
  // weight of 30 goes to grids[0], which is then marked as having data, with the line type staying
  // at 1.
  f.addInt(92, 30);
  f.addText(309, u"GRIDFORMAT_END");
  f.addText(309, u"TABLEFORMAT_END");
  f.nextItem();
  QeCellStyle style;
  style.dxfInFormat(&f);
  EXPECT_EQ(style.margins[5], 6.0);
  EXPECT_EQ(style.grids[0].lineType, 1);
  EXPECT_EQ(style.grids[0].lineWeight, 30);
  EXPECT_TRUE(style.grids[0].hasData);
  // Reaching the end proves that the reader consumed exactly this block, the extra margin
  // included. In a real record another block follows, and stopping one group early or late would
  // make that one unreadable.
  EXPECT_TRUE(f.atEOF());
  // What was read files and reads back the same.
  style.hasMargins = 1;
  BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, 31);
  style.dwgOutFormat(&dwg);
  dwg.rewind();
  QeCellStyle back;
  back.dwgInFormat(&dwg);
  EXPECT_EQ(back, style);
}

// ---------------------------------------------------------------------------
// Table styles

TEST_F(TableObjectsTest, NewTableStyleAnswersItsDefaults) {
  // Row types are bits (data 1, title 2, header 4), whereas the style vector is indexed data 0,
  // title 1, header 2. The tests below move between the two numberings, so check which one a call
  // takes before changing a value here.
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  EXPECT_EQ(style->flowDirection(), 0);
  EXPECT_EQ(style->horzCellMargin(), 0.06);
  EXPECT_EQ(style->vertCellMargin(), 0.06);
  EXPECT_EQ(style->textHeight(QeRowType::kRowTypeTitle), 0.25);
  EXPECT_EQ(style->textHeight(QeRowType::kRowTypeData), 0.18);
  EXPECT_EQ(style->textHeight(QeRowType::kRowTypeHeader), 0.18);
  EXPECT_EQ(style->alignment(QeRowType::kRowTypeData), 2);
  EXPECT_EQ(style->alignment(QeRowType::kRowTypeTitle), 1);
  EXPECT_EQ(style->styleImpl()->cellStyleRecord(QeString(u"")), &style->styleImpl()->tableCellStyle);
  // Style names are compared with their case, so "table" does not find the table's own cell style.
  // The look-up answers with a null pointer, not an error, and a caller has to test for it.
  EXPECT_EQ(style->styleImpl()->cellStyleRecord(QeString(u"table")), nullptr);
}

TEST_F(TableObjectsTest, TableStyleSettersRefuseBadMasksAndValues) {
  // A mask above its limit is refused, a negative one too: one without a
  // row-type bit selects nothing.
  struct MaskCase {
    int mask, code;
    double data, title, header;
  };
  // The limit is 7, the sum of the row-type bits 1, 2 and 4. Mask 0 is accepted and changes
  // nothing, while 7 changes all three heights. In two's complement -8 has none of the low three
  // bits and -1 has all of them; both are refused, so the check looks at the value itself and not
  // only at the bits it selects.
  const MaskCase masks[] = {{8, 5, 0.18, 0.25, 0.18},
                            {0, 0, 0.18, 0.25, 0.18},
                            {-8, 5, 0.18, 0.25, 0.18},
                            {-1, 5, 0.18, 0.25, 0.18},
                            {7, 0, 0.4, 0.4, 0.4}};
  for (const MaskCase& m : masks) {
    // Each mask gets its own style, because the accepted mask 7 changes all heights and would
    // otherwise spoil the expected defaults of any case placed after it.
    QeDbTableStylePtr fresh = QeDbTableStyle::createObject();
    EXPECT_EQ(blkErrorCode([&] { fresh->setTextHeight(0.4, m.mask); }), m.code) << m.mask;
    EXPECT_EQ(std::vector<double>({fresh->textHeight(1), fresh->textHeight(2), fresh->textHeight(4)}),
              std::vector<double>({m.data, m.title, m.header}))
        << m.mask;
  }
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  // The grid argument is a mask as well, with six line types in bits 1 to 32. That makes 64 the
  // first value beyond it, and like a row-type mask it may be 0, which selects no line and raises
  // nothing.
  EXPECT_EQ(blkErrorCode([&] { style->setGridLineWeight(35, 64, QeRowType::kRowTypeData); }), 5);
  EXPECT_EQ(blkErrorCode([&] { style->setGridLineWeight(35, 0, QeRowType::kRowTypeData); }), 0);
  EXPECT_EQ(blkErrorCode([&] { style->setGridLineWeight(35, -1, QeRowType::kRowTypeData); }), 5);
  // Grid type 1 of the data row is stored in cellStyles[0].grids[0]. Comparing the getter with
  // that field ties the bit numbering of the interface to the indices of the storage.
  EXPECT_EQ(style->gridLineWeight(1, QeRowType::kRowTypeData), style->styleImpl()->cellStyles[0].grids[0].lineWeight);
  // Alignments likewise: above 9 or negative.
  for (int alignment : {10, -1}) {
    EXPECT_EQ(blkErrorCode([&] { style->setAlignment(alignment, QeRowType::kAll); }), 5) << alignment;
    EXPECT_EQ(style->alignment(QeRowType::kRowTypeData), 2);
  }
  // Both ends of the accepted range, 0 and 9, are stored as given. Together with the refused -1
  // and 10 above, they fix the limits exactly, so widening or narrowing the check by one fails
  // here.
  for (int alignment : {0, 9}) {
    EXPECT_EQ(blkErrorCode([&] { style->setAlignment(alignment, QeRowType::kRowTypeData); }), 0) << alignment;
    EXPECT_EQ(style->alignment(QeRowType::kRowTypeData), alignment);
  }
  EXPECT_EQ(blkErrorCode([&] { style->setTextHeight(0.0, 1); }), 5);
  EXPECT_EQ(blkErrorCode([&] { style->setFlowDirection(2); }), 5);
  style->setTextHeight(0.3, QeRowType::kAll);
  for (int rowType : {1, 2, 4}) EXPECT_EQ(style->textHeight(rowType), 0.3);
  style->setFlowDirection(1);
  EXPECT_EQ(style->flowDirection(), 1);
  EXPECT_TRUE(style->styleImpl()->tableCellStyle.tableFlags & QeCellOverride::kFlowDirection);
  // Passing false turns the background on even though no colour was ever chosen. The style then
  // answers colour index 7, so a caller who only switches the fill on still gets a definite
  // colour.
  style->setBackgroundColorNone(false, QeRowType::kRowTypeData);
  EXPECT_EQ(style->backgroundColor(QeRowType::kRowTypeData).colorIndex(), 7);
  EXPECT_FALSE(style->isBackgroundColorNone(QeRowType::kRowTypeData));
  // The header's style sits at index 2, so cutting the vector to two entries removes it. The
  // setter must then raise 28 because it has nowhere to store the height, while the getter answers
  // 0.0 without an error. Getters tolerate a short vector and setters do not.
  style->styleImpl()->cellStyles.resize(2);
  EXPECT_EQ(blkErrorCode([&] { style->setTextHeight(0.5, QeRowType::kRowTypeHeader); }), 28);
  EXPECT_EQ(style->textHeight(QeRowType::kRowTypeHeader), 0.0);
}

// Every operation on a style open for read: the getters and look-ups answer,
// the setters raise eQeNotOpenForWrite unless their value is refused first
// (eQeInvalidInput). Closed, the getters raise eQeNotOpenForRead.
TEST_F(TableObjectsTest, TableStyleChecksItsValuesThenTheOpenState) {
  const QeDbObjectId id = QeDbTableStyle::createObject()->addToDatabase(db.get(), QeString(u"Checked"));
  // The style is opened for read only, which is what makes the order of the checks visible. A
  // setter given a bad value reports the value; given a good one, it gets as far as the open state
  // and reports that.
  QeDbTableStylePtr style = open<QeDbTableStyle>(id);
  ASSERT_TRUE(style);
  QeDbTableStyle* s = style.get();
  const QeString notes(u"_DATA"), longText(std::u16string(256, u'x').c_str());
  const QeCmColor red(QeCm::kByBlock);
  int a = 0, b = 0;
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
  };
  // Each setter with a value check appears with a refused value and with a good one, and the codes
  // tell the two checks apart: bit flags 16 and -1 are bad input, 15 reaches the open check. A
  // margin of -1.0 also reaches it, so margins have no value check. A style's own current name is
  // refused by setName just like a name held by another style.
  const Case cases[] = {
      {"name", [&] { s->name(); }, 0},
      {"setName empty", [&] { s->setName(QeString()); }, eQeInvalidInput},
      {"setName a:b", [&] { s->setName(QeString(u"a:b")); }, eQeInvalidInput},
      {"setName its own", [&] { s->setName(QeString(u"Checked")); }, eQeInvalidInput},
      {"description", [&] { s->description(); }, 0},
      {"setDescription 256", [&] { s->setDescription(longText); }, eQeInvalidInput},
      {"setDescription", [&] { s->setDescription(QeString(u"d")); }, eQeNotOpenForWrite},
      {"bitFlags", [&] { s->bitFlags(); }, 0},
      {"setBitFlags 16", [&] { s->setBitFlags(16); }, eQeInvalidInput},
      {"setBitFlags -1", [&] { s->setBitFlags(-1); }, eQeInvalidInput},
      {"setBitFlags 15", [&] { s->setBitFlags(15); }, eQeNotOpenForWrite},
      {"flowDirection", [&] { s->flowDirection(); }, 0},
      {"setFlowDirection 2", [&] { s->setFlowDirection(2); }, eQeInvalidInput},
      {"setFlowDirection 1", [&] { s->setFlowDirection(1); }, eQeNotOpenForWrite},
      {"horzCellMargin", [&] { s->horzCellMargin(); }, 0},
      {"setHorzCellMargin", [&] { s->setHorzCellMargin(-1.0); }, eQeNotOpenForWrite},
      {"vertCellMargin", [&] { s->vertCellMargin(); }, 0},
      {"setVertCellMargin", [&] { s->setVertCellMargin(0.1); }, eQeNotOpenForWrite},
      {"isTitleSuppressed", [&] { s->isTitleSuppressed(); }, 0},
      {"suppressTitleRow", [&] { s->suppressTitleRow(true); }, eQeNotOpenForWrite},
      {"isHeaderSuppressed", [&] { s->isHeaderSuppressed(); }, 0},
      {"suppressHeaderRow", [&] { s->suppressHeaderRow(true); }, eQeNotOpenForWrite},
      {"textStyle", [&] { s->textStyle(1); }, 0},
      {"setTextStyle null", [&] { s->setTextStyle(QeDbObjectId(), 1); }, eQeInvalidInput},
      {"setTextStyle mask 8", [&] { s->setTextStyle(standardStyle, 8); }, eQeInvalidInput},
      {"setTextStyle", [&] { s->setTextStyle(standardStyle, 1); }, eQeNotOpenForWrite},
      {"textHeight", [&] { s->textHeight(1); }, 0},
      {"setTextHeight 0", [&] { s->setTextHeight(0.0, 1); }, eQeInvalidInput},
      {"setTextHeight mask 8", [&] { s->setTextHeight(0.3, 8); }, eQeInvalidInput},
      {"setTextHeight", [&] { s->setTextHeight(0.3, 1); }, eQeNotOpenForWrite},
      {"alignment", [&] { s->alignment(1); }, 0},
      {"setAlignment 10", [&] { s->setAlignment(10, 1); }, eQeInvalidInput},
      {"setAlignment mask 8", [&] { s->setAlignment(5, 8); }, eQeInvalidInput},
      {"setAlignment", [&] { s->setAlignment(5, 1); }, eQeNotOpenForWrite},
      {"color", [&] { s->color(1); }, 0},
      {"setColor mask 8", [&] { s->setColor(red, 8); }, eQeInvalidInput},
      {"setColor", [&] { s->setColor(red, 1); }, eQeNotOpenForWrite},
      {"backgroundColor", [&] { s->backgroundColor(1); }, 0},
      {"setBackgroundColor mask 8", [&] { s->setBackgroundColor(red, 8); }, eQeInvalidInput},
      {"setBackgroundColor", [&] { s->setBackgroundColor(red, 1); }, eQeNotOpenForWrite},
      {"isBackgroundColorNone", [&] { s->isBackgroundColorNone(1); }, 0},
      {"setBackgroundColorNone mask 8", [&] { s->setBackgroundColorNone(true, 8); }, eQeInvalidInput},
      {"setBackgroundColorNone", [&] { s->setBackgroundColorNone(true, 1); }, eQeNotOpenForWrite},
      {"gridLineWeight", [&] { s->gridLineWeight(1, 1); }, 0},
      {"setGridLineWeight grid 64", [&] { s->setGridLineWeight(35, 64, 1); }, eQeInvalidInput},
      {"setGridLineWeight mask 8", [&] { s->setGridLineWeight(35, 1, 8); }, eQeInvalidInput},
      {"setGridLineWeight", [&] { s->setGridLineWeight(35, 1, 1); }, eQeNotOpenForWrite},
      {"gridColor", [&] { s->gridColor(1, 1); }, 0},
      {"setGridColor grid 64", [&] { s->setGridColor(red, 64, 1); }, eQeInvalidInput},
      {"setGridColor", [&] { s->setGridColor(red, 1, 1); }, eQeNotOpenForWrite},
      {"gridVisibility", [&] { s->gridVisibility(1, 1); }, 0},
      {"setGridVisibility mask 8", [&] { s->setGridVisibility(1, 1, 8); }, eQeInvalidInput},
      {"setGridVisibility", [&] { s->setGridVisibility(1, 1, 1); }, eQeNotOpenForWrite},
      {"dataType", [&] { s->dataType(a, b, 1); }, 0},
      {"dataType of row type 3", [&] { s->dataType(a, b, 3); }, eQeInvalidInput},
      {"setDataType mask 8", [&] { s->setDataType(1, 0, 8); }, eQeInvalidInput},
      {"setDataType", [&] { s->setDataType(1, 0, 1); }, eQeNotOpenForWrite},
      {"format", [&] { s->format(1); }, 0},
      {"format of row type 8", [&] { s->format(8); }, eQeInvalidInput},
      {"setFormat mask 8", [&] { s->setFormat(QeString(u"%lu2"), 8); }, eQeInvalidInput},
      {"setFormat", [&] { s->setFormat(QeString(u"%lu2"), 1); }, eQeNotOpenForWrite},
      {"setDatabaseDefaults", [&] { s->setDatabaseDefaults(); }, eQeNotOpenForWrite},
      {"cellStyleId", [&] { s->cellStyleId(notes); }, 0},
      {"cellStyleName", [&] { s->cellStyleName(3); }, 0},
      {"cellStyleTextStyle", [&] { s->cellStyleTextStyle(notes); }, 0},
      {"cellStyleTextHeight", [&] { s->cellStyleTextHeight(notes); }, 0},
      {"cellStyleAlignment", [&] { s->cellStyleAlignment(notes); }, 0},
      {"cellStyleColor", [&] { s->cellStyleColor(notes); }, 0},
      {"cellStyleBackgroundColor", [&] { s->cellStyleBackgroundColor(notes); }, 0},
      {"cellStyleRotation", [&] { s->cellStyleRotation(notes); }, 0},
      {"cellStyleMargin", [&] { s->cellStyleMargin(1, notes); }, 0},
      {"cellStyleGridLineWeight", [&] { s->cellStyleGridLineWeight(1, notes); }, 0},
      {"cellStyleGridColor", [&] { s->cellStyleGridColor(1, notes); }, 0},
      {"cellStyleGridVisibility", [&] { s->cellStyleGridVisibility(1, notes); }, 0},
      {"cellStyleGridDoubleLineSpacing", [&] { s->cellStyleGridDoubleLineSpacing(1, notes); }, 0},
      {"cellStyleGridLineStyle", [&] { s->cellStyleGridLineStyle(1, notes); }, 0},
      {"cellStyleGridLinetype", [&] { s->cellStyleGridLinetype(1, notes); }, 0},
  };
  // The closures are kept in a table because they run twice, here with the style open and again
  // after it is closed. They capture the raw pointer s, so the smart pointer style has to keep
  // holding the object until the second run is over.
  for (const Case& c : cases) EXPECT_EQ(blkErrorCode(c.call), c.code) << c.name;
  // The list contains several setTextHeight calls, each of which raised an error. The unchanged
  // default shows that none of them stored its value before raising.
  EXPECT_EQ(s->textHeight(1), 0.18);
  style->closeObject();
  for (const Case& c : cases)
    if (c.code == 0) {
      EXPECT_EQ(blkErrorCode(c.call), eQeNotOpenForRead) << c.name;
    }

  // Without a database or with an owner that is no dictionary.
  QeDbTableStylePtr loose = QeDbTableStyle::createObject();
  // Called without an argument, setDatabaseDefaults works from the style's own database. This
  // style was never added to one, and the call reports that instead of falling back to fixed
  // values.
  EXPECT_EQ(blkErrorCode([&] { loose->setDatabaseDefaults(); }), eQeNoDatabase);
  QeDbTableStylePtr strayed = QeDbTableStyle::createObject();
  db->addObject(strayed.get());
  // The owner is set to a layer record, a valid object that is not a dictionary. Since a style's
  // name is looked up in its owner, both reading and setting it must check the owner's class and
  // raise an error when it does not fit.
  strayed->setOwnerId(layerZero);
  EXPECT_EQ(blkErrorCode([&] { strayed->name(); }), eQeInvalidOwnerObject);
  EXPECT_EQ(blkErrorCode([&] { strayed->setName(QeString(u"Doors")); }), eQeInvalidOwnerObject);
}

TEST_F(TableObjectsTest, TableStyleNameIsItsDictionaryEntry) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  // The style object holds no name of its own. Until it is added to a dictionary there is nowhere
  // to look the name up, and asking for it is an error, not an empty answer.
  EXPECT_EQ(blkErrorCode([&] { style->name(); }), eQeOwnerNotSet);
  const QeDbObjectId id = style->addToDatabase(db.get(), QeString(u"Schedules"));
  QeDbTableStylePtr other = QeDbTableStyle::createObject();
  other->addToDatabase(db.get(), QeString(u"Taken"));
  EXPECT_EQ(style->name(), QeString(u"Schedules"));
  // The refused names cover characters that are not allowed as well as a name already held by
  // another style in the same dictionary. The old name is checked after each one, because a rename
  // that removed the old entry before testing the new name would leave the style without any.
  for (const char16_t* bad : {u"", u"a<b", u"x,y", u"Taken"}) {
    EXPECT_EQ(blkErrorCode([&] { style->setName(QeString(bad)); }), eQeInvalidInput);
    EXPECT_EQ(style->name(), QeString(u"Schedules"));
  }
  style->setName(QeString(u"Doors"));
  EXPECT_EQ(style->name(), QeString(u"Doors"));
  EXPECT_EQ(other->name(), QeString(u"Taken"));
  QeDbObjectPtr owner = style->ownerId().openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(owner.get());
  ASSERT_NE(dictionary, nullptr);
  // Renaming moves the same object id to the new key and takes the old key away. References by id
  // elsewhere in the drawing therefore stay good across a rename.
  EXPECT_EQ(dictionary->getIdAt(QeString(u"Doors")), id);
  EXPECT_TRUE(dictionary->getIdAt(QeString(u"Schedules")).isNull());
}

// Table and multileader style names: at most 254 characters and none of the
// twelve refused ones; a name beyond 65534 characters is no name
// (eQeInvalidInput).
TEST_F(TableObjectsTest, StyleNamesRefuseTwelveCharactersAndLengthsBeyond254) {
  // The guard is declared first so that it is destroyed last. The leader style pointer below is
  // released before the guard's destructor can remove the class it belongs to.
  MLeaderStyleClass leaderStyles;
  QeDbMLeaderStylePtr leaderStyle = QeDbMLeaderStyle::createObject();
  leaderStyle->postMLeaderStyleToDb(db.get(), QeString(u"Leaders"));
  struct Case {
    std::u16string name;
    bool valid;
  };
  // The lengths 254 and 255 stand on either side of the limit. The accented name shows that
  // characters outside ASCII are allowed, and the one with a space that blanks inside a name are
  // too.
  std::vector<Case> cases = {{std::u16string(254, u'a'), true}, {std::u16string(255, u'a'), false},
                             {u"Doors 2", true}, {u"", true}, {u"T\u00e9l\u00e9", true}};
  // Every refused character gets a case of its own, placed after a harmless letter. If one of them
  // dropped out of the check, the trace would name exactly that character.
  for (char16_t refused : std::u16string(u"<>/\\\":;*+?|,")) cases.push_back({std::u16string(u"a") + refused, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name.c_str()).toUtf8());
    EXPECT_EQ(isValidTableStyleName(QeString(c.name.c_str()), db.get()), c.valid);
    // The same answer is expected without a database, so the rule must not depend on anything that
    // is looked up in one.
    EXPECT_EQ(isValidTableStyleName(QeString(c.name.c_str()), nullptr), c.valid);
    EXPECT_EQ(leaderStyle->styleImpl()->isValidName(QeString(c.name.c_str())), c.valid);
  }
  // With 65535 characters the text is one beyond what counts as a name at all. The validators then
  // raise an error instead of answering false, so a caller that only tests the result has to be
  // ready for an exception as well.
  const QeString tooLong(std::u16string(65535, u'a').c_str());
  EXPECT_EQ(blkErrorCode([&] { isValidTableStyleName(tooLong, db.get()); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { leaderStyle->styleImpl()->isValidName(tooLong); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { leaderStyle->setName(tooLong); }), eQeInvalidInput);
  EXPECT_EQ(leaderStyle->getName(), QeString(u"Leaders"));
}

// Both style classes register with their file facts, once: a second
// registration is eQeExtendedError, removing an unregistered class
// eQeNotInitializedYet.
TEST_F(TableObjectsTest, StyleClassesRegisterOnceWithTheirFileFacts) {
  MLeaderStyleClass leaderStyles;
  // A row describes one class by its registration steps and the facts expected of it. The steps
  // are plain function pointers, which works because they are static functions or lambdas that
  // capture nothing.
  struct Kind {
    const char* name;
    void (*init)();
    void (*uninit)();
    QeRxClass* (*desc)();
    int dwgVersion, maintenance;
    const char16_t* dxfName;
    const char16_t* application;
  };
  const Kind kinds[] = {
      {"AcDbTableStyle", &QeDbTableStyle::rxInit, &QeDbTableStyle::rxUninit, [] { return QeDbTableStyle::desc(); }, 25,
       0, u"TABLESTYLE", u"ObjectDBX Classes"},
      {"AcDbMLeaderStyle", &QeDbMLeaderStyle::rxInit, &QeDbMLeaderStyle::rxUninit,
       [] { return QeDbMLeaderStyle::desc(); }, 27, 25, u"MLEADERSTYLE", u"ACDB_MLEADERSTYLE_CLASS"},
  };
  auto codeOf = [](void (*step)()) { return blkErrorCode([&] { step(); }); };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.desc(), nullptr);
    const QeRxClass* c = k.desc();
    EXPECT_EQ(c->className(), QeString(QeString::fromUtf8(k.name)));
    EXPECT_EQ(c->parentClass(), QeDbObject::desc());
    // The start value of -1 is one that no class here has. If classVersion left the argument
    // untouched, the expected 0 of the table style would not be met by accident.
    int maintenance = -1;
    EXPECT_EQ(c->classVersion(&maintenance), k.dwgVersion);
    EXPECT_EQ(maintenance, k.maintenance);
    EXPECT_EQ(c->proxyCapabilities(), 0xfff);
    EXPECT_EQ(c->dxfClassName(), QeString(k.dxfName));
    EXPECT_EQ(c->applicationName(), QeString(k.application));
    EXPECT_EQ(c->userFlags(), 0x80);
    // The order of these steps matters: registering while registered fails with 312, removing
    // works once, and a second removal fails with 254. The descriptor turning null in between
    // shows that the removal really took effect and did not merely return a good code.
    EXPECT_EQ(codeOf(k.init), 312);
    EXPECT_EQ(codeOf(k.uninit), 0);
    EXPECT_EQ(k.desc(), nullptr);
    EXPECT_EQ(codeOf(k.uninit), 254);
    // The class has to be back before the test ends. Other tests use it, and for the multileader
    // style the guard at the top may still have to remove it. Creating an instance afterwards
    // shows that the new registration is complete.
    EXPECT_EQ(codeOf(k.init), 0);
    ASSERT_NE(k.desc(), nullptr);
    EXPECT_NE(k.desc()->newInstance().get(), nullptr);
  }
}

// The style's operations are its interface: a subclass's own answers are
// the ones a caller of the style gets.
TEST_F(TableObjectsTest, TableStyleOperationsAreTheSubclasses) {
  // The subclass overrides two operations with answers that a real style would not give by
  // default. It goes with the ordinary QeDbTableStyleImpl, so the stored data is the same as that
  // of any style and only the virtual calls differ.
  struct Fixed : QeDbTableStyle {
    explicit Fixed(QeDbObjectImpl* impl) : QeDbTableStyle(impl) {}
    double textHeight(int) const override { return 9.0; }
    QeString format(int) const override { return QeString(u"%lu2"); }
  };
  QeSmartPtr<QeDbTableStyle> fixed = QeObjectWithImpl<Fixed, QeDbTableStyleImpl>::createInstance();
  const QeDbTableStyle& style = *fixed;
  EXPECT_EQ(style.textHeight(QeRowType::kRowTypeData), 9.0);
  EXPECT_EQ(style.format(QeRowType::kRowTypeTitle), QeString(u"%lu2"));
  // A qualified call skips the virtual dispatch and reaches the base version, which still reads
  // the stored 0.18. So the 9.0 above came from the override and not from changed data.
  EXPECT_EQ(style.QeDbTableStyle::textHeight(QeRowType::kRowTypeData), 0.18);
}

TEST_F(TableObjectsTest, TableStyleAuditGivesABadTextStyleTheFirstOne) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  style->addToDatabase(db.get(), QeString(u"Audited"));
  QeDbTableStyleImpl& s = *style->styleImpl();
  // All three row styles get a text style so that exactly one of them is wrong. An id left unset
  // in the others could be reported as well and would blur the count of one report.
  s.cellStyles[0].content.textStyleId = standardStyle;
  s.cellStyles[1].content.textStyleId = layerZero;  // not a text style
  s.cellStyles[2].content.textStyleId = standardStyle;
  // A further cell style is not the audit's business.
  s.cellStyles.push_back(s.cellStyles[1]);
  // The first audit only checks: it counts and reports the error but must leave the id as it was.
  // The second, with fixing on, is a separate object so that its counters start from zero.
  RecordingAudit check;
  style->audit(&check);
  ASSERT_EQ(check.reports.size(), 1u);
  EXPECT_EQ(check.reports[0].value.left(11), QeString(u"TextStyle ("));
  EXPECT_EQ(check.reports[0].validation, QeString(u"Invalid"));
  EXPECT_EQ(check.reports[0].defaultValue, QeString(u"Set to Default"));
  EXPECT_EQ(check.errorsFound(), 1);
  EXPECT_EQ(s.cellStyles[1].content.textStyleId, layerZero);
  RecordingAudit fix;
  fix.setFixing(true);
  style->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 1);
  // The repaired entry gets the text style expected as the default, while the fourth style keeps
  // its wrong id even in fixing mode.
  EXPECT_EQ(s.cellStyles[1].content.textStyleId, standardStyle);
  EXPECT_EQ(s.cellStyles[3].content.textStyleId, layerZero);
}

TEST_F(TableObjectsTest, TableStyleRoundTripsThroughEveryForm) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  db->addObject(style.get());
  style->setDescription(QeString(u"schedules"));
  style->setTextStyle(standardStyle, QeRowType::kAll);
  style->setFlowDirection(1);
  // The mask 0x21 is 1 + 32, the first and the last grid line type. One end is checked after the
  // DWG read and the other after the DXF read, so an off-by-one in either loop over the lines
  // would show.
  style->setGridLineWeight(35, 0x21, QeRowType::kRowTypeHeader);
  style->setFormat(QeString(u"%lu2"), QeRowType::kRowTypeData);
  // This fourth style goes beyond the three row types. The full model must carry it, which the
  // comparison of the whole vectors checks; the older layouts have no place for it, so nothing is
  // asserted about it there.
  style->styleImpl()->cellStyles.push_back(fullStyle());
  // The full model from 2010 files (and in memory) keeps every cell style.
  QeDbTableStylePtr model = dwgCopy(style.get(), 31);
  EXPECT_EQ(model->styleImpl()->cellStyles, style->styleImpl()->cellStyles);
  EXPECT_EQ(model->styleImpl()->tableCellStyle, style->styleImpl()->tableCellStyle);
  EXPECT_EQ(model->flowDirection(), 1);
  // The row-type layout of older files keeps the three row types; 2004
  // files have no data type or format.
  for (int version : {27, 25}) {
    QeDbTableStylePtr legacy = dwgCopy(style.get(), version);
    EXPECT_EQ(legacy->flowDirection(), 1);
    EXPECT_EQ(legacy->description(), QeString(u"schedules"));
    EXPECT_EQ(legacy->gridLineWeight(32, QeRowType::kRowTypeHeader), 35);
    EXPECT_EQ(legacy->textStyle(QeRowType::kRowTypeTitle), standardStyle);
    // The format is the field that separates the two older versions: at 27 it comes back as
    // written, at 25 it comes back empty. The test expects that loss from the plain record; the
    // round-trip data that makes up for it has its own test below.
    EXPECT_EQ(legacy->format(QeRowType::kRowTypeData), QeString(version > 25 ? u"%lu2" : u"")) << version;
  }
  BlkDxfFiler out;
  QeDbTableStylePtr fromDxf = dxfCopy(style.get(), out);
  EXPECT_EQ(fromDxf->flowDirection(), 1);
  EXPECT_EQ(fromDxf->gridLineWeight(1, QeRowType::kRowTypeHeader), 35);
  EXPECT_EQ(fromDxf->format(QeRowType::kRowTypeData), QeString(u"%lu2"));
}

// Each look-up by cell style name: a named style, the table's ("Table"
// or an empty name, except for the three that look in the named ones
// only), and a name held by none (names compare exactly).
TEST_F(TableObjectsTest, CellStyleLookupsByName) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  QeCellStyle notes = fullStyle();
  notes.content.rotation = 0.5;
  notes.content.textStyleId = standardStyle;
  notes.backgroundColor.setColorIndex(4);
  notes.grids[3].lineStyle = 2;
  notes.grids[3].doubleLineSpacing = 0.2;
  notes.grids[3].linetypeId = layerZero;
  // The vector takes a copy, so the style must be complete by now; later changes to notes would
  // not reach the table style. The table's own cell style is changed through a reference instead,
  // which is why its fields can still be set afterwards.
  style->styleImpl()->cellStyles.push_back(notes);
  QeCellStyle& table = style->styleImpl()->tableCellStyle;
  table.content.textStyleId = standardStyle;
  table.content.alignment = 9;
  table.margins[3] = 0.75;
  table.grids[0].lineWeight = 13;
  // The third name differs from the first only in the case of its first letter. It must find
  // nothing, and each look-up then has its own fallback value, which the lines below list.
  const QeString named(u"Notes"), whole(u"Table"), none(u"notes");
  const QeCmColor noneColor(QeCm::kNone), byBlock(QeCm::kByBlock);
  QeCmColor green, blue, red;
  green.setColorIndex(3);
  blue.setColorIndex(4);
  red.setColorIndex(1);
  const QeDbTableStyle* s = style.get();
  EXPECT_EQ(s->cellStyleTextStyle(named), standardStyle);
  EXPECT_TRUE(s->cellStyleTextStyle(whole).isNull()) << "the named styles only";
  EXPECT_TRUE(s->cellStyleTextStyle(none).isNull());
  EXPECT_EQ(s->cellStyleId(named), 7);
  EXPECT_EQ(s->cellStyleName(7), named);
  // A text style of a fixed height gives that height.
  QeDbObjectPtr record = standardStyle.openObjectOrThrow(QeDb::kForRead);
  auto* textStyle = dynamic_cast<QeDbTextStyleRecord*>(record.get());
  const double fixed = textStyle ? textStyle->textSize() : 0.0;
  EXPECT_DOUBLE_EQ(s->cellStyleTextHeight(named), fixed > 1e-10 ? fixed : 0.3);
  EXPECT_EQ(s->cellStyleTextHeight(none), 0.0);
  EXPECT_EQ(s->cellStyleAlignment(QeString()), 9);
  // The fallback alignment for an unknown name is 1, not 0. A caller cannot tell from this result
  // alone whether the style exists.
  EXPECT_EQ(s->cellStyleAlignment(none), 1);
  EXPECT_EQ(s->cellStyleColor(named), green);
  EXPECT_EQ(s->cellStyleColor(whole), byBlock);
  EXPECT_EQ(s->cellStyleColor(none), noneColor);
  EXPECT_EQ(s->cellStyleBackgroundColor(named), blue);
  EXPECT_EQ(s->cellStyleBackgroundColor(none), noneColor);
  EXPECT_DOUBLE_EQ(s->cellStyleRotation(named), 0.5);
  EXPECT_EQ(s->cellStyleRotation(none), 0.0);
  // The margin argument is a bit, and its position gives the index: 8 is bit 3, so margins[3] with
  // 0.75 is the answer. The value 3 has two bits set and names no single margin, so the answer is
  // 0.0.
  EXPECT_DOUBLE_EQ(s->cellStyleMargin(8, whole), 0.75);
  EXPECT_EQ(s->cellStyleMargin(3, whole), 0.0);
  // Grid types map to indices in the same way, 8 to grids[3] and 1 to grids[0]. The weights 50 and
  // 13 belong to different styles, so the results also show which style was found.
  EXPECT_EQ(s->cellStyleGridLineWeight(8, named), 50);
  EXPECT_EQ(s->cellStyleGridLineWeight(1, QeString()), 13);
  EXPECT_EQ(s->cellStyleGridLineWeight(3, named), -3) << "not a grid line type";
  EXPECT_EQ(s->cellStyleGridLineWeight(8, none), -3);
  EXPECT_EQ(s->cellStyleGridColor(8, named), red);
  // An unknown name gives a default-constructed colour for a grid line, unlike the cell colours
  // above, which answer with the none colour. The two fallbacks are not interchangeable.
  EXPECT_EQ(s->cellStyleGridColor(8, none), QeCmColor());
  EXPECT_EQ(s->cellStyleGridVisibility(8, named), 1);
  EXPECT_EQ(s->cellStyleGridVisibility(8, none), 0);
  EXPECT_DOUBLE_EQ(s->cellStyleGridDoubleLineSpacing(8, named), 0.2);
  EXPECT_EQ(s->cellStyleGridDoubleLineSpacing(8, none), 0.0);
  EXPECT_EQ(s->cellStyleGridLineStyle(8, named), 2);
  EXPECT_EQ(s->cellStyleGridLineStyle(8, none), 1);
  EXPECT_EQ(s->cellStyleGridLinetype(8, named), layerZero);
  EXPECT_TRUE(s->cellStyleGridLinetype(8, none).isNull());
}

namespace {
// The table style's own fields of `from` (as a record read them) over
// those of `into`: what a drawing holds after reading the style.
void takeStyleFields(QeDbTableStyleImpl* into, const QeDbTableStyleImpl* from) {
  // Only what a record holds is copied. The object keeps its own id, its place in the dictionary
  // and its extension dictionary, and the restore needs the last of these to find what the save
  // stored there.
  into->description = from->description;
  into->flowDirection = from->flowDirection;
  into->bitFlags = from->bitFlags;
  into->horzCellMargin = from->horzCellMargin;
  into->vertCellMargin = from->vertCellMargin;
  into->titleSuppressed = from->titleSuppressed;
  into->headerSuppressed = from->headerSuppressed;
  into->cellStyles = from->cellStyles;
  into->tableCellStyle = from->tableCellStyle;
}
}  // namespace

// Saved for each older release (and DXF) and read back, a style keeps its
// further cell styles, the "Table" cell style's margins and the data types
// and formats: what the record cannot hold goes to the round-trip xrecord
// (2004 and older) and a cell style map, which the restore consumes. A
// release that cannot hold table styles loses the style from its
// dictionary; DXF 2000 keeps it, bare, when round-trip data is wanted.
TEST_F(TableObjectsTest, TableStyleSavedForOlderReleasesComesBackWhole) {
  enum Outcome { kWhole, kKeptBare, kRemoved };
  struct Case {
    const char* name;
    int format, version;
    bool keep;
    Outcome outcome;
    bool xrecord, map;
  };
  // Format 0 is DWG and 1 is DXF. Version 29 shows the difference between them: the DWG record
  // holds the full model and needs no help, while the DXF record still needs the cell style map.
  // Versions 16 and 21 lose the style even with round-trip data wanted.
  const Case cases[] = {
      {"DWG AC1018", 0, 25, true, kWhole, true, true},
      {"DWG AC1021", 0, 27, true, kWhole, false, true},
      {"DWG AC1024", 0, 29, true, kWhole, false, false},
      {"DXF AC1018", 1, 25, true, kWhole, true, true},
      {"DXF AC1021", 1, 27, true, kWhole, false, true},
      {"DXF AC1024", 1, 29, true, kWhole, false, true},
      {"DWG AC1015", 0, 23, true, kWhole, true, true},
      {"DWG AC1015 without round-trip data", 0, 23, false, kRemoved, false, false},
      {"DWG R12", 0, 16, true, kRemoved, false, false},
      {"DXF R12", 1, 16, true, kRemoved, false, false},
      {"DXF AC1014", 1, 21, true, kRemoved, false, false},
      {"DXF AC1015 without round-trip data", 1, 23, false, kRemoved, false, false},
      {"DXF AC1015", 1, 23, true, kKeptBare, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    db->addObject(style.get());
    QeSmartPtr<QeDbDictionary> styles = QeDbDictionary::createObject();
    const QeDbObjectId stylesId = db->addObject(styles.get());
    styles->putByName(QeString(u"Schedules"), style.get());
    // The dictionary is released before the save. The save may have to take the style out of it,
    // and the check afterwards opens it again by id.
    styles.release();
    style->setDescription(QeString(u"schedules"));
    style->setTextStyle(standardStyle, QeRowType::kAll);
    style->setHorzCellMargin(0.25);
    style->setVertCellMargin(0.125);
    // The table's bottom and right margins as an older record gives them.
    style->styleImpl()->tableCellStyle.margins[2] = 0.125;
    style->styleImpl()->tableCellStyle.margins[3] = 0.25;
    style->setDataType(2, 3, QeRowType::kRowTypeData);
    style->setDataType(4, 5, QeRowType::kRowTypeTitle);
    style->setFormat(QeString(u"%lu2"), QeRowType::kRowTypeData);
    style->setFormat(QeString(u"%pr3"), QeRowType::kRowTypeHeader);
    style->setFlowDirection(1);
    style->styleImpl()->cellStyles.push_back(fullStyle());
    QeDbTableStyleImpl* p = style->styleImpl();
    // The expected state is copied before the save and before takeStyleFields overwrites the style
    // with what the older record could hold. Without these copies there would be nothing left to
    // compare the restored style with.
    const std::vector<QeCellStyle> cellStyles = p->cellStyles;
    const QeCellStyle tableCellStyle = p->tableCellStyle;

    {
      // The braces end the lifetime of hostVars directly after the save, so the setting applies to
      // this one call and not to the writing and reading that follow.
      HostVariablesScope hostVars(db.get());
      hostVars.setSaveRoundTrip(c.keep);
      p->saveRoundTripData(style.get(), c.format, c.version);
    }
    {
      QeDbObjectPtr owner = stylesId.openObjectOrThrow(QeDb::kForRead);
      auto* dictionary = dynamic_cast<QeDbDictionary*>(owner.get());
      ASSERT_TRUE(dictionary);
      // The dictionary is asked by object id, not by name, so the test notices a style that was
      // dropped even if some other object had taken its key.
      EXPECT_EQ(dictionary->has(style->objectId()), c.outcome != kRemoved);
    }
    QeDbObjectPtr extension;
    QeDbDictionary* dictionary = nullptr;
    // A style need not have an extension dictionary, and the save creates one only when it has
    // something to store. A null pointer here therefore counts as neither entry being present, and
    // both expectations below test the pointer first.
    if (!style->extensionDictionaryId().isNull() &&
        style->extensionDictionaryId().openObject(extension, QeDb::kForRead) == 0)
      dictionary = dynamic_cast<QeDbDictionary*>(extension.get());
    EXPECT_EQ(dictionary && dictionary->has(QeString(u"ACAD_XREC_ROUNDTRIP")), c.xrecord);
    EXPECT_EQ(dictionary && dictionary->has(QeString(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP")), c.map);
    // The dictionary is still open for read through this pointer. It has to be let go before the
    // restore, which removes entries from it and may erase it.
    extension.release();
    // These outcomes leave no round-trip data, so there is nothing to restore. Being taken out of
    // the dictionary does not erase the style, and its data in memory must stay exactly as it was
    // before the save.
    if (c.outcome != kWhole) {
      EXPECT_TRUE(style->extensionDictionaryId().isNull());
      EXPECT_FALSE(style->isErased());
      EXPECT_EQ(p->cellStyles, cellStyles);
      EXPECT_EQ(p->tableCellStyle, tableCellStyle);
      continue;
    }
    qedbWriteRecomposeData(db.get());

    // The record as the release keeps it, then the restore after the load.
    QeDbTableStylePtr read;
    BlkDxfFiler dxf;
    if (c.format == 0) {
      read = dwgCopy(style.get(), c.version);
    } else {
      // The version is set before dxfCopy because the writer and the reader both consult the filer
      // for it. Set later, it would affect the read alone.
      dxf.version = c.version;
      read = dxfCopy(style.get(), dxf);
    }
    // From here on the original object looks as it would after loading the older file: reduced
    // fields, but with the extension dictionary the save has filled. The restore then has to bring
    // back the rest.
    takeStyleFields(p, read->styleImpl());
    p->restoreRoundTripData(style.get(), c.format, c.version);

    EXPECT_EQ(p->cellStyles, cellStyles);
    EXPECT_EQ(style->description(), QeString(u"schedules"));
    EXPECT_EQ(style->flowDirection(), 1);
    EXPECT_DOUBLE_EQ(style->horzCellMargin(), 0.25);
    EXPECT_DOUBLE_EQ(style->vertCellMargin(), 0.125);
    // Types 1 and 4 are margins[0] and margins[2] and carry the vertical margin of 0.125; types 2
    // and 8 are margins[1] and margins[3] and carry the horizontal 0.25. Different values for the
    // two directions make a swap visible.
    for (int type : {1, 4}) EXPECT_DOUBLE_EQ(style->cellStyleMargin(type, QeString(u"Table")), 0.125) << type;
    for (int type : {2, 8}) EXPECT_DOUBLE_EQ(style->cellStyleMargin(type, QeString(u"Table")), 0.25) << type;
    EXPECT_TRUE(style->extensionDictionaryId().isNull() || style->extensionDictionaryId().isErased())
        << "the restore consumes what the save left";
  }
}

// After a restore an extension dictionary with nothing in it goes, also
// one that was read empty; one holding something else stays.
TEST_F(TableObjectsTest, TableStyleRestoreReleasesAnEmptyExtensionDictionary) {
  for (const bool otherEntry : {false, true}) {
    SCOPED_TRACE(otherEntry ? "another entry" : "empty");
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    db->addObject(style.get());
    style->createExtensionDictionary();
    const QeDbObjectId extension = style->extensionDictionaryId();
    // The inner block closes the dictionary again before the restore runs. Its extra entry has
    // nothing to do with table styles, so the restore must neither remove it nor erase the
    // dictionary around it.
    if (otherEntry) {
      QeDbObjectPtr opened = extension.openObjectOrThrow(QeDb::kForWrite);
      QeSmartPtr<QeDbXrecord> other = QeDbXrecord::createObject();
      static_cast<QeDbDictionary*>(opened.get())->putByName(QeString(u"OTHER"), other.get());
    }
    style->styleImpl()->restoreRoundTripData(style.get(), 0, 23);
    // The erased state is expected to be the exact opposite of otherEntry: empty means gone,
    // occupied means kept.
    EXPECT_EQ(extension.isErased(), !otherEntry);
  }
}

// Three 7 groups fill the three row styles; a fourth, or a flow direction
// other than 0 and 1, fails the read.
TEST_F(TableObjectsTest, DxfTableStyleRefusesAStrangeFlowOrAFourthRow) {
  // Builds a minimal record with the given flow and number of row blocks, then reads it into a new
  // style. Every row gets its own number as text height, so the result shows which block filled
  // which row. The style is handed back by reference because the tests look at it after a good
  // read.
  auto read = [&](int flow, int rows, QeDbTableStylePtr& style) {
    BlkDxfFiler f;
    f.db = db.get();
    f.addText(100, u"AcDbTableStyle");
    f.addInt(70, flow);
    for (int i = 1; i <= rows; ++i) {
      f.addText(7, u"Standard");
      f.add(140, double(i));
    }
    style = QeDbTableStyle::createObject();
    db->addObject(style.get());
    return dxfReadCode(style.get(), &f);
  };
  QeDbTableStylePtr style;
  ASSERT_EQ(read(1, 3, style), 0);
  EXPECT_EQ(style->flowDirection(), 1);
  // This reference points into the style of the first read. The next read puts another object into
  // style, so the three heights are checked before that happens.
  const auto& rows = style->styleImpl()->cellStyles;
  EXPECT_EQ(rows[0].content.textHeight, 1.0);
  EXPECT_EQ(rows[1].content.textHeight, 2.0);
  EXPECT_EQ(rows[2].content.textHeight, 3.0);
  EXPECT_EQ(read(0, 3, style), 0);
  EXPECT_EQ(style->flowDirection(), 0);
  // There are only three row styles to fill, at indices 0 to 2. The fourth 7 group asks for index
  // 3, which must be an error and not a longer vector.
  EXPECT_EQ(read(1, 4, style), eQeInvalidIndex);
  for (int flow : {5, -1, 2}) EXPECT_EQ(read(flow, 3, style), eQeInvalidInput) << flow;

  auto codeOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const QeError& error) {
      return int(error.code());
    }
    return 0;
  };
  // The legacy DWG record reads its flow through the same check.
  QeDbTableStylePtr source = QeDbTableStyle::createObject();
  db->addObject(source.get());
  // The value goes straight into the field because setFlowDirection would refuse it. Written to a
  // record of version kAC1021, it has to be caught when that record is read.
  source->styleImpl()->flowDirection = 5;
  EXPECT_EQ(codeOf([&] { dwgCopy(source.get(), QeDbVersion::kAC1021); }), eQeInvalidInput);
  source->styleImpl()->flowDirection = 1;
  EXPECT_EQ(codeOf([&] { dwgCopy(source.get(), QeDbVersion::kAC1021); }), 0);

  // A style short of the three row styles cannot be written in the legacy forms.
  QeDbTableStylePtr shortStyle = QeDbTableStyle::createObject();
  db->addObject(shortStyle.get());
  // The older forms address the three row styles by index. With two entries left there is no
  // header to write, and the writers must raise an error before reaching beyond the vector.
  shortStyle->styleImpl()->cellStyles.resize(2);
  BlkDxfFiler out;
  out.db = db.get();
  EXPECT_EQ(codeOf([&] { shortStyle->writeDxfFields(&out); }), eQeInvalidIndex);
  for (int version : {QeDbVersion::kAC1018, QeDbVersion::kAC1021}) {
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    EXPECT_EQ(codeOf([&] { shortStyle->writeDwgFields(&filer); }), eQeInvalidIndex) << version;
  }
}

TEST_F(TableObjectsTest, DatabaseDefaultsFollowTheMeasurement) {
  struct Case {
    int measurement;
    double margin, title, text;
  };
  // A MEASUREMENT of 0 means imperial drawing units and 1 metric ones. The metric sizes are
  // defaults of their own, not converted from the imperial ones: 0.06 becomes 1.5, which is a
  // factor of 25, but 0.25 becomes 6.0, a factor of 24.
  for (const Case& c : {Case{0, 0.06, 0.25, 0.18}, Case{1, 1.5, 6.0, 4.5}}) {
    db->setMEASUREMENT(static_cast<std::int16_t>(c.measurement));
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    db->addObject(style.get());
    style->setDatabaseDefaults(db.get());
    EXPECT_EQ(style->styleImpl()->horzCellMargin, c.margin);
    // The records' own heights: the fixture's first text style may carry a fixed height of its own.
    EXPECT_EQ(style->styleImpl()->cellStyles[1].content.textHeight, c.title);
    EXPECT_EQ(style->styleImpl()->cellStyles[0].content.textHeight, c.text);
    // The alignments do not depend on the measurement. The same 2 and 5 are expected in both
    // passes.
    EXPECT_EQ(style->alignment(QeRowType::kRowTypeData), 2);
    EXPECT_EQ(style->alignment(QeRowType::kRowTypeHeader), 5);
    // The margin is also expected inside the named title style, so the defaults must be stored in
    // each row's cell style and not only in the style's general margin field.
    EXPECT_EQ(style->cellStyleMargin(2, QeString(u"_TITLE")), c.margin);
  }
}

// ---------------------------------------------------------------------------
// Cell style maps

TEST_F(TableObjectsTest, CellStyleMapListsTitleHeaderDataFirstInDxf) {
  QeDbCellStyleMapPtr map = QeDbCellStyleMap::createObject();
  // In memory the first three entries are data, title and header, here A, B and C. DXF lists
  // title, header, data and then the rest, so the indices go out as 1, 2, 0, 3, 4 and the read,
  // which takes the blocks as they come, gives BCADE.
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) {
    QeCellStyle style;
    style.name = QeString(name);
    map->mapImpl()->cellStyles.push_back(style);
  }
  BlkDxfFiler out;
  QeDbCellStyleMapPtr back = dxfCopy(map.get(), out);
  std::u16string order;
  for (const QeCellStyle& style : back->mapImpl()->cellStyles) order += style.name.c_str();
  EXPECT_EQ(order, u"BCADE");
  // The DWG form keeps the order in memory. Only the DXF writer rearranges the entries.
  EXPECT_EQ(dwgCopy(map.get())->mapImpl()->cellStyles, map->mapImpl()->cellStyles);
  // Fewer than three styles are written in plain order.
  map->mapImpl()->cellStyles.resize(1);
  BlkDxfFiler one;
  EXPECT_EQ(dxfCopy(map.get(), one)->mapImpl()->cellStyles.size(), 1u);
}

// Each block belongs to the style its 300 CELLSTYLE opened; one before the
// first of them fails the read.
TEST_F(TableObjectsTest, CellStyleMapRefusesABlockBeforeItsFirstStyle) {
  // The null entry is the control: the same record without an early block must read well, which
  // shows that the other two fail because of that block alone. The cast gives the list one common
  // element type.
  for (const char16_t* early : {static_cast<const char16_t*>(nullptr), u"CELLSTYLE_BEGIN", u"TABLEFORMAT_BEGIN"}) {
    SCOPED_TRACE(early ? QeString(early).toUtf8() : std::string("none"));
    BlkDxfFiler f;
    f.addText(100, u"AcDbCellStyleMap");
    f.addInt(90, 2);
    if (early) {
      f.addText(1, early);
      // The end marker has to match the begin marker, otherwise the read could fail for a reason
      // the test is not about. The first letter is enough to tell the two block names apart.
      f.addText(309, early[0] == u'C' ? u"CELLSTYLE_END" : u"TABLEFORMAT_END");
    }
    for (int id : {1, 2}) {
      f.addText(300, u"CELLSTYLE");
      f.addText(1, u"CELLSTYLE_BEGIN");
      f.addInt(90, id);
      f.addText(309, u"CELLSTYLE_END");
    }
    QeDbCellStyleMapPtr map = QeDbCellStyleMap::createObject();
    db->addObject(map.get());
    const int code = dxfReadCode(map.get(), &f);
    if (early) {
      EXPECT_EQ(code, eQeInvalidIndex);
      continue;
    }
    ASSERT_EQ(code, 0);
    // The count of 2 in the 90 group and the two blocks agree, and the ids 1 and 2 show that each
    // block went to the style opened just before it.
    ASSERT_EQ(map->mapImpl()->cellStyles.size(), 2u);
    EXPECT_EQ(map->mapImpl()->cellStyles[0].id, 1);
    EXPECT_EQ(map->mapImpl()->cellStyles[1].id, 2);
  }
}

// ---------------------------------------------------------------------------
// Table geometry, data links and data tables

TEST_F(TableObjectsTest, TableGeometryRoundTrips) {
  QeDbTableGeometryPtr geometry = QeDbTableGeometry::createObject();
  QeDbTableGeometryImpl* p = geometry->geometryImpl();
  p->numRows = 2;
  p->numColumns = 3;
  // The grid is built from the two counts, so it comes after them. Without this call rows[1][2]
  // below would not exist.
  p->resizeGrid();
  p->rows[1][2].flags = 7;
  // The number of contents and the vector that holds them are separate fields. Both are set to 1
  // so that the count and the data agree when the cell is written.
  p->rows[1][2].contentCount = 1;
  p->rows[1][2].contents.resize(1);
  p->rows[1][2].contents[0].firstVector = QeGeVector3d(1, 2, 3);
  p->rows[1][2].contents[0].real4 = 4.5;
  QeDbTableGeometryPtr fromDwg = dwgCopy(geometry.get());
  EXPECT_EQ(fromDwg->geometryImpl()->rows, p->rows);
  BlkDxfFiler out;
  QeDbTableGeometryPtr fromDxf = dxfCopy(geometry.get(), out);
  EXPECT_EQ(fromDxf->geometryImpl()->rows, p->rows);
  EXPECT_GE(out.findGroup(100, QeString(u"AcDbTableGeometry")), 0);
}

TEST_F(TableObjectsTest, DataLinkTimeStampStartsFromItsDefault) {
  QeDbDataLinkPtr link = QeDbDataLink::createObject();
  std::int16_t parts[8];
  // The stamp is split into eight parts, of which DXF carries the first seven in groups 170 to
  // 176: year, month, day, hour, minute, second and millisecond.
  link->linkImpl()->timeParts(parts);
  EXPECT_EQ(parts[0], 1990);
  EXPECT_EQ(parts[1], 1);
  EXPECT_EQ(parts[2], 1);
  // Without time-stamp groups the default stamp stays; with them, they set it.
  for (bool withTime : {false, true}) {
    BlkDxfFiler f;
    f.addText(100, u"AcDbDataLink");
    f.addText(1, u"adapter");
    f.addInt(90, 1);
    const int time[] = {2020, 12, 31, 23, 59, 59, 999};
    if (withTime)
      for (int i = 0; i < 7; ++i) f.addInt(170 + i, time[i]);
    QeDbDataLinkPtr read = QeDbDataLink::createObject();
    db->addObject(read.get());
    ASSERT_EQ(read->readDxfFields(&f), 0);
    read->linkImpl()->timeParts(parts);
    EXPECT_EQ(parts[0], withTime ? 2020 : 1990);
    EXPECT_EQ(parts[1], withTime ? 12 : 1);
    EXPECT_EQ(parts[3], withTime ? 23 : 0);
    EXPECT_EQ(parts[6], withTime ? 999 : 0);
    EXPECT_EQ(read->linkImpl()->adapterId, QeString(u"adapter"));
  }
  // A part out of its range fails the read with eQeOutOfRange; what came before stays.
  const struct {
    int group;
    // The pairs stand just outside the limits: month 0 and 13, day 0 and 32, hour -1 and 24,
    // minute and second 60, millisecond -1 and 1000, and year 0. Each record has one bad part, so
    // no other part can be the cause of the error.
    int value;
  } outOfRange[] = {{171, 13}, {171, 0}, {172, 32}, {172, 0}, {170, 0},  {173, 24},
                    {173, -1}, {174, 60}, {175, 60}, {176, 1000}, {176, -1}};
  for (const auto& c : outOfRange) {
    SCOPED_TRACE(std::to_string(c.group) + " = " + std::to_string(c.value));
    BlkDxfFiler f;
    f.addText(100, u"AcDbDataLink");
    f.addText(1, u"adapter");
    f.addInt(c.group, c.value);
    QeDbDataLinkPtr read = QeDbDataLink::createObject();
    db->addObject(read.get());
    EXPECT_EQ(dxfReadCode(read.get(), &f), eQeOutOfRange);
    EXPECT_EQ(read->linkImpl()->adapterId, QeString(u"adapter"));
    // The other parts form a valid stamp, and only the tested one is replaced. Group numbers turn
    // into indices by subtracting 170, so 171 with 13 puts month 13 into bad[1]. This shows that
    // the check sits in setTimeParts as well and does not depend on the DXF reader.
    std::int16_t bad[8] = {2020, 1, 1, 0, 0, 0, 0, 0};
    bad[c.group - 170] = static_cast<std::int16_t>(c.value);
    EXPECT_THROW(read->linkImpl()->setTimeParts(bad), QeError);
  }
  // Custom data travels with bit 0x8 of the options in both forms.
  link->linkImpl()->options = 0x9;
  link->linkImpl()->customDataItems.resize(1);
  link->linkImpl()->customDataItems[0].key = QeString(u"k");
  link->linkImpl()->customDataItems[0].value.setLong(42);
  EXPECT_EQ(dwgCopy(link.get())->linkImpl()->customDataItems.size(), 1u);
  BlkDxfFiler out;
  QeDbDataLinkPtr fromDxf = dxfCopy(link.get(), out);
  EXPECT_EQ(fromDxf->linkImpl()->options, 0x9);
  std::int32_t value = 0;
  ASSERT_EQ(fromDxf->linkImpl()->customDataItems.size(), 1u);
  EXPECT_TRUE(fromDxf->linkImpl()->customDataItems[0].value.getLong(value));
  EXPECT_EQ(value, 42);
}

namespace {
// The two helpers return a new cell on each call. That matters because a table keeps the cell it
// is given and does not copy it, so one cell used in two rows would be shared between them.
QeDbDataCellPtr doubleCell(double v) {
  QeDbDataCellPtr cell = QeDbDataCell::createObject();
  cell->setDouble(v);
  return cell;
}
QeDbDataCellPtr intCell(std::int32_t v) {
  QeDbDataCellPtr cell = QeDbDataCell::createObject();
  cell->setInt32(v);
  return cell;
}
}  // namespace

TEST_F(TableObjectsTest, DataTableColumnsAndCells) {
  QeDbDataTablePtr table = QeDbDataTable::createObject();
  table->appendColumn(kDataCellDouble, QeString(u"checksum"));
  table->appendColumn(kDataCellInt32, QeString(u"flags"));
  table->appendRow({doubleCell(2.5), intCell(3)});
  // The table has two columns and the row only one cell. The whole row is refused before any
  // column is touched; otherwise the first column would be one cell longer than the second.
  EXPECT_EQ(blkErrorCode([&] { table->appendRow({doubleCell(1.0)}); }), 5);
  EXPECT_EQ(table->numRows(), 1) << "a refused row changes nothing";
  // Inserting needs an existing column to go in front of, so an index equal to the number of
  // columns is refused. Adding at the end is the job of appendColumn.
  EXPECT_EQ(blkErrorCode([&] { table->insertColumnAt(table->numColumns(), 1, QeString(u"x")); }), 5);
  // A column added to a table that already has rows is filled up to their number. The cells it
  // gets have no kind yet, which is why the cell in row 0 answers kDataCellNone.
  table->appendColumn(kDataCellString, QeString(u"late"));
  EXPECT_EQ(table->numRows(), 1);
  EXPECT_EQ(table->getCellAt(0, 2)->kind(), kDataCellNone);
  QeDbDataTablePtr fromDwg = dwgCopy(table.get());
  EXPECT_EQ(fromDwg->getCellAt(0, 0)->getDouble(), 2.5);
  EXPECT_EQ(fromDwg->getCellAt(0, 1)->getInt32(), 3);
  BlkDxfFiler out;
  out.version = 23;
  QeDbDataTablePtr fromDxf = dxfCopy(table.get(), out);
  EXPECT_EQ(out.textAt(0), QeString(u"ACDBDATATABLE"));
  // The cell of the late column had no value: it reads back as an empty
  // text, the column's kind.
  ASSERT_EQ(fromDxf->numColumns(), 3);
  // The loop stops before the third column, whose cell changes from no kind to text on the way
  // through the file and would fail the comparison.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(fromDxf->getColumnNameAt(c), table->getColumnNameAt(c));
    EXPECT_EQ(fromDxf->getColumnTypeAt(c), table->getColumnTypeAt(c));
    EXPECT_EQ(fromDxf->getCellAt(0, c)->kind(), table->getCellAt(0, c)->kind());
  }
  EXPECT_EQ(fromDxf->getCellAt(0, 0)->getDouble(), 2.5);
  EXPECT_EQ(fromDxf->getCellAt(0, 1)->getInt32(), 3);
  EXPECT_EQ(fromDxf->getCellAt(0, 2)->getString(), QeString());
  // 92 (1), 2, 93, 93, 92 (3), 2, 3, 3: two columns of two cells.
  BlkDxfFiler f;
  f.addText(100, u"AcDbDataTable");
  f.addInt(92, 1);
  f.addText(2, u"n");
  f.addInt(93, 1);
  f.addInt(93, 2);
  f.addInt(92, 3);
  f.addText(2, u"s");
  f.addText(3, u"a");
  f.addText(3, u"b");
  QeDbDataTablePtr read = QeDbDataTable::createObject();
  db->addObject(read.get());
  ASSERT_EQ(read->readDxfFields(&f), 0);
  ASSERT_EQ(read->numColumns(), 2);
  EXPECT_EQ(read->getCellAt(1, 0)->getInt32(), 2);
  EXPECT_EQ(read->getCellAt(1, 1)->getString(), QeString(u"b"));
}

// Each setter stores its kind and a value the matching getter gives back;
// another getter refuses with eQeInvalidResBuf; clear forgets only the kind.
TEST_F(TableObjectsTest, DataCellsKeepAKindBesideTheirValue) {
  const QeGePoint3d point(1.0, 2.0, 3.0);
  const QeDbObjectId id = layerZero;
  // Each kind comes with a setter and a check that reads the value back. The vector case also
  // reads the value as a point and gets the same coordinates, so the two kinds share their storage
  // and accept each other's getters.
  const struct {
    int kind;
    std::function<void(QeDbDataCell&)> set;
    std::function<bool(const QeDbDataCell&)> same;
  } kCases[] = {
      {kDataCellInt32, [](auto& c) { c.setInt32(-7); }, [](auto& c) { return c.getInt32() == -7; }},
      {kDataCellDouble, [](auto& c) { c.setDouble(0.25); }, [](auto& c) { return c.getDouble() == 0.25; }},
      {kDataCellString, [](auto& c) { c.setString(QeString(u"s")); },
       [](auto& c) { return c.getString() == QeString(u"s"); }},
      {kDataCellPoint, [&](auto& c) { c.setPoint(point); }, [&](auto& c) { return c.getPoint() == point; }},
      {kDataCellVector, [&](auto& c) { c.setVector(point.asVector()); },
       [&](auto& c) { return c.getVector() == point.asVector() && c.getPoint() == point; }},
      {kDataCellBool, [](auto& c) { c.setBool(true); }, [](auto& c) { return c.getBool(); }},
      {kDataCellObjectId, [&](auto& c) { c.setObjectId(id); }, [&](auto& c) { return c.getObjectId() == id; }},
      {kDataCellHardOwnershipId, [&](auto& c) { c.setHardOwnershipId(id); },
       [&](auto& c) { return c.getSoftPointerId() == id; }},
      {kDataCellSoftOwnershipId, [&](auto& c) { c.setSoftOwnershipId(id); },
       [&](auto& c) { return c.getHardOwnershipId() == id; }},
      {kDataCellHardPointerId, [&](auto& c) { c.setHardPointerId(id); },
       [&](auto& c) { return c.getHardPointerId() == id; }},
      {kDataCellSoftPointerId, [&](auto& c) { c.setSoftPointerId(id); },
       [&](auto& c) { return c.getSoftOwnershipId() == id; }},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.kind);
    QeDbDataCellPtr cell = QeDbDataCell::createObject();
    EXPECT_EQ(cell->kind(), kDataCellNone);
    test.set(*cell);
    EXPECT_EQ(cell->kind(), test.kind);
    EXPECT_TRUE(test.same(*cell));
    // The wrong getter must be one that does not fit the kind. getString serves for all kinds
    // except text, where getDouble takes its place.
    const int wrong = test.kind == kDataCellString ? blkErrorCode([&] { cell->getDouble(); })
                                                   : blkErrorCode([&] { cell->getString(); });
    EXPECT_EQ(wrong, 68);
    cell->clear();
    EXPECT_EQ(cell->kind(), kDataCellNone);
    // After clear the kind is gone, yet the getter still gives the old value. A cell without a
    // kind does not refuse its getters, so code that wants to know whether a cell is empty must
    // look at the kind and not at the value.
    EXPECT_TRUE(test.same(*cell));
  }
  // Shared, not copied: a cell set into two places is one object.
  QeDbDataCellPtr shared = intCell(1);
  QeDbDataColumnPtr column = QeDbDataColumn::createObject();
  column->appendCell(shared);
  column->appendCell(shared);
  // The three references are the local pointer and the two places in the column. The count falls
  // to 2 when one place is removed, and removing at index 5, which does not exist, changes nothing
  // and raises nothing.
  EXPECT_EQ(shared->referenceCount(), 3);
  column->removeCellAt(0);
  column->removeCellAt(5);
  EXPECT_EQ(shared->referenceCount(), 2);
  EXPECT_TRUE(column->getCellAt(1).isNull());
  // Despite its name this call also sets the number of cells: the column grows from 1 to 4
  // entries, and the new ones are null pointers. Code that walks such a column has to test each
  // cell before using it.
  column->setNumCellsPhysicalSize(4);
  EXPECT_EQ(column->numCells(), 4);
  EXPECT_GE(column->numCellsPhysicalSize(), 4);
  EXPECT_TRUE(column->getCellAt(3).isNull());
  column->setNumCellsGrowSize(16);
  // A grow size of 0 is ignored and the 16 stays, since a column that grows by nothing could never
  // take another cell.
  column->setNumCellsGrowSize(0);
  EXPECT_EQ(column->numCellsGrowSize(), 16);
  EXPECT_EQ(column->reservedColumnQuery(), 0);
}

TEST_F(TableObjectsTest, DataTableRowsKeepEveryColumnInStep) {
  QeDbDataTablePtr table = QeDbDataTable::createObject();
  db->addObject(table.get());
  // A new table writes its counts and no column, and reads back so.
  {
    BlkDxfFiler out;
    out.version = 31;
    QeDbDataTablePtr copy = dxfCopy(table.get(), out);
    EXPECT_EQ(copy->numColumns(), 0);
    // With no columns to follow, the group with the table's name is the last one written. The
    // check that no 92 group exists says the same from the other side.
    EXPECT_EQ(out.findGroup(1, QeString()), static_cast<int>(out.groups.size()) - 1);
    for (const auto& group : out.groups) EXPECT_NE(group.code, 92);
  }
  table->appendColumn(kDataCellInt32, QeString(u"n"));
  for (int i = 0; i < 4; ++i) table->appendRow({intCell(i)});
  table->appendColumn(kDataCellString, QeString(u"s"));
  EXPECT_EQ(table->numRows(), 4);
  EXPECT_EQ(table->getColumnAt(1)->numCells(), 4);
  // The two calls treat a bad index differently: getColumnAt answers with a null pointer, while
  // getColumnNameAt raises 5. A caller of the first has to test the result.
  EXPECT_TRUE(table->getColumnAt(99).isNull());
  EXPECT_EQ(blkErrorCode([&] { table->getColumnNameAt(99); }), 5);
  EXPECT_EQ(table->reservedTableQuery(12), 0);

  QeDbDataCellArray row;
  row.append(intCell(-1));
  // The array already holds one cell, and row 2 adds its two, which makes three. A caller that
  // reuses one array for several rows must clear it in between.
  table->getRowAt(2, row);
  ASSERT_EQ(row.length(), 3u) << "appended after what the array held";
  EXPECT_EQ(row[1]->getInt32(), 2);
  EXPECT_EQ(row[2]->kind(), kDataCellNone);
  QeDbDataCellPtr text = QeDbDataCell::createObject();
  text->setString(QeString(u"x"));
  // In the first column the rows go from 0 1 2 3 to 0 10 1 2 3 with the insertion, then to 0 10 1
  // 2 40 with setRowAt, and to 10 1 2 40 once row 0 is removed. The same text cell is used twice,
  // which the table allows.
  table->insertRowAt(1, {intCell(10), text});
  table->setRowAt(4, {intCell(40), text});
  EXPECT_EQ(table->getCellAt(1, 0)->getInt32(), 10);
  EXPECT_EQ(table->getCellAt(4, 0)->getInt32(), 40);
  table->removeRowAt(0);
  EXPECT_EQ(table->numRows(), 4);
  EXPECT_EQ(table->getCellAt(0, 0)->getInt32(), 10);
  // The table now has rows 0 to 3 and columns 0 and 1. Index 4 for a row, index 2 for a column, a
  // negative index and a row with one cell too few must all raise 5, and the number of rows is
  // checked afterwards to show that none of them did half its work.
  const std::function<void()> refused[] = {
      [&] { table->setRowAt(4, {intCell(1), text}); },
      [&] { table->insertRowAt(0, {intCell(1)}); },
      [&] { table->removeRowAt(-1); },
      [&] { table->getCellAt(4, 0); },
      [&] { table->setCellAt(0, 2, text); },
      [&] { table->removeColumnAt(2); },
  };
  for (const auto& call : refused) EXPECT_EQ(blkErrorCode(call), 5);
  EXPECT_EQ(table->numRows(), 4);

  // Entries that hold no column: row operations refuse them, the writers
  // file them as empty columns.
  table->setNumColsPhysicalSize(3);
  EXPECT_EQ(table->numColumns(), 3);
  EXPECT_EQ(table->numColsPhysicalSize(), 3);
  EXPECT_TRUE(table->getColumnAt(2).isNull());
  // The row has the right number of cells for three columns. It is refused because the third entry
  // has no column to put its cell into.
  EXPECT_EQ(blkErrorCode([&] { table->appendRow({intCell(1), text, text}); }), 5);
  QeDbDataTablePtr copy = dwgCopy(table.get());
  ASSERT_EQ(copy->numColumns(), 3);
  EXPECT_EQ(copy->getColumnTypeAt(2), kDataCellNone);
  EXPECT_EQ(copy->getCellAt(3, 1)->getString(), QeString(u"x"));
  table->setNumColsPhysicalSize(1);
  EXPECT_EQ(table->numColumns(), 1);
}

// Id columns file each id once in the kind's form; DWG reads them back as
// plain object ids, DXF by their group.
TEST_F(TableObjectsTest, DataTableIdColumnsFileTheirKind) {
  QeDbDataTablePtr table = QeDbDataTable::createObject();
  db->addObject(table.get());
  table->appendColumn(kDataCellHardPointerId, QeString(u"ids"));
  QeDbDataCellPtr first = QeDbDataCell::createObject();
  first->setHardPointerId(layerZero);
  QeDbDataCellPtr second = QeDbDataCell::createObject();
  second->setHardPointerId(standardStyle);
  table->appendRow({first});
  table->appendRow({second});
  BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, 31);
  table->writeDwgFields(&filer);
  // The number of handles is taken before the rewind, so it counts what the write produced. It is
  // checked as a lower bound only, since the object may file other handles beside the two cells.
  const std::size_t before = filer.handles.size();
  filer.rewind();
  QeDbDataTablePtr fromDwg = QeDbDataTable::createObject();
  db->addObject(fromDwg.get());
  fromDwg->readDwgFields(&filer);
  EXPECT_GE(before, 2u);
  // The hard pointer kind does not survive the DWG form, though the id itself does. Code that
  // depends on the kind after a DWG read must not expect kDataCellHardPointerId.
  EXPECT_EQ(fromDwg->getCellAt(0, 0)->kind(), kDataCellObjectId);
  EXPECT_EQ(fromDwg->getCellAt(1, 0)->getObjectId(), standardStyle);
  BlkDxfFiler out;
  out.version = 31;
  QeDbDataTablePtr fromDxf = dxfCopy(table.get(), out);
  int ids = 0;
  // The comparison gives 0 or 1 and is simply added up. Group 340 is the hard pointer form, and
  // two rows must give exactly two of them.
  for (const auto& group : out.groups) ids += group.code == 340;
  EXPECT_EQ(ids, 2);
  EXPECT_EQ(fromDxf->getCellAt(1, 0)->kind(), kDataCellHardPointerId);
}

// Saving for a version without links or data tables erases them; R13 and
// R14 keep a link only in DWG with round-trip data on, a data table in any
// DWG.
TEST_F(TableObjectsTest, DataLinksAndDataTablesLeaveVersionsWithoutThem) {
  struct Case {
    const char* name;
    int version;
    int format;
    bool keep;
    bool linkErased;
    bool tableErased;
  };
  const Case cases[] = {
      {"R12 DWG", 16, 0, true, true, true},
      {"R14 DWG", 21, 0, true, false, false},
      {"R14 DWG without round-trip data", 21, 0, false, true, false},
      {"R14 DXF", 21, 1, true, true, true},
      {"R13 DXF", 19, 1, true, true, true},
      {"R2000 DXF without round-trip data", 23, 1, false, false, false},
      {"2013 DWG", 31, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The optional makes it possible to end the setting in the middle of the pass with reset,
    // before the objects are looked up, instead of at the closing brace.
    std::optional<HostVariablesScope> hostVars(std::in_place, db.get());
    hostVars->setSaveRoundTrip(c.keep);
    QeDbDataLinkPtr link = QeDbDataLink::createObject();
    const QeDbObjectId linkId = db->addObject(link.get());
    link->linkImpl()->saveRoundTripData(link.get(), c.format, c.version);
    // The object has to be released before the check at the end, because an erased object can only
    // leave the database once nothing holds it. The table below is treated in the same way.
    link.release();
    QeDbDataTablePtr table = QeDbDataTable::createObject();
    const QeDbObjectId tableId = db->addObject(table.get());
    table->appendColumn(kDataCellDouble, QeString(u"checksum"));
    table->dataImpl()->saveRoundTripData(table.get(), c.format, c.version);
    table.release();
    hostVars.reset();
    // An erased object nothing else needs leaves the database at once.
    const auto gone = [](const QeDbObjectId& id) {
      QeDbObjectPtr now;
      return id.openObject(now) != 0;
    };
    EXPECT_EQ(gone(linkId), c.linkErased);
    EXPECT_EQ(gone(tableId), c.tableErased);
  }
}

// ---------------------------------------------------------------------------
// Table contents

namespace {

QeDbTableContentPtr sampleContent(const QeDbObjectId& textStyle) {
  QeDbTableContentPtr content = QeDbTableContent::createObject();
  QeDbLinkedTableDataImpl* p = content->tableDataImpl();
  p->name = QeString(u"schedule");
  // The size comes first, because cellAt gives a pointer into the grid and the rows and columns
  // used further down must exist. With 3 rows and 4 columns, row 2 and column 3 are the last ones.
  p->setSize(3, 4);
  QeLinkedTableCell* cell = p->cellAt(1, 2);
  cell->state = kCellStateContentLocked;
  cell->toolTip = QeString(u"tip");
  cell->linkFlags = 3;
  cell->linkedRowCount = 1;
  cell->linkedColumnCount = 2;
  cell->customDataItems.resize(1);
  cell->customDataItems[0].key = QeString(u"ACAD_ROUNDTRIP_2008_CELL_CHECKSUM");
  cell->customDataItems[0].value.setDouble(12.5);
  // The two contents differ in kind and in whether they have a format, so the readers have to
  // decide for each one separately. The block carries an attribute value, which must not end up
  // with the text content before it.
  cell->contents.resize(2);
  cell->contents[0].kind = kCellContentValue;
  cell->contents[0].value.setString(QeString(u"Door"));
  cell->contents[0].format.content.textStyleId = textStyle;
  cell->contents[1].kind = kCellContentBlock;
  cell->contents[1].hasFormat = 0;
  cell->contents[1].attributeValues.resize(1);
  cell->contents[1].attributeValues[0].text = QeString(u"A1");
  cell->contents[1].attributeValues[0].index = 1;
  cell->geometryPresent = 1;
  cell->geometryWidth = 2.0;
  p->rows[0].height = 1.25;
  p->columns[3].width = 3.5;
  p->tableFormat.content.hasFormat = 1;
  // The first range covers the whole of row 0, the second rows 1 and 2 of columns 0 and 1. They
  // lie inside the grid, do not overlap and leave out cell (1, 2), which holds the sample data.
  p->appendMergedRange({0, 0, 0, 3});
  p->appendMergedRange({1, 0, 2, 1});
  return content;
}

// The parts of a content the files carry alike.
void expectSameContent(const QeDbLinkedTableDataImpl& a, const QeDbLinkedTableDataImpl& b) {
  EXPECT_EQ(a.name, b.name);
  // The sizes are asserted, not just expected, because the loops below index both contents with
  // the counts of a. A failed assertion leaves only this helper, and the calling test goes on.
  ASSERT_EQ(a.numRows(), b.numRows());
  ASSERT_EQ(a.numColumns(), b.numColumns());
  EXPECT_EQ(a.mergedRanges, b.mergedRanges);
  EXPECT_EQ(a.tableFormat, b.tableFormat);
  for (int r = 0; r < a.numRows(); ++r) {
    EXPECT_EQ(a.rows[r].height, b.rows[r].height);
    EXPECT_EQ(a.rows[r].format, b.rows[r].format);
    for (int c = 0; c < a.numColumns(); ++c) {
      const QeLinkedTableCell& x = a.rows[r].cells[c];
      const QeLinkedTableCell& y = b.rows[r].cells[c];
      EXPECT_EQ(x.state, y.state);
      EXPECT_EQ(x.toolTip, y.toolTip);
      EXPECT_EQ(x.linkFlags, y.linkFlags);
      EXPECT_EQ(x.linkedColumnCount, y.linkedColumnCount);
      EXPECT_EQ(x.geometryWidth, y.geometryWidth);
      EXPECT_EQ(x.customDataItems.size(), y.customDataItems.size());
      ASSERT_EQ(x.contents.size(), y.contents.size());
      for (std::size_t i = 0; i < x.contents.size(); ++i) {
        EXPECT_EQ(x.contents[i].kind, y.contents[i].kind);
        EXPECT_TRUE(x.contents[i].value == y.contents[i].value);
        EXPECT_EQ(x.contents[i].hasFormat, y.contents[i].hasFormat);
        EXPECT_EQ(x.contents[i].format.content, y.contents[i].format.content);
        EXPECT_EQ(x.contents[i].attributeValues.size(), y.contents[i].attributeValues.size());
      }
    }
  }
  for (int c = 0; c < a.numColumns(); ++c) EXPECT_EQ(a.columns[c].width, b.columns[c].width);
}

}  // namespace

TEST_F(TableObjectsTest, TableContentRoundTripsThroughEveryForm) {
  QeDbTableContentPtr content = sampleContent(standardStyle);
  // The id is a text style's, not a table style's. The content is only expected to store it and
  // give it back, so any id that exists in the database will do.
  content->setTableStyleId(standardStyle);
  QeDbTableContentPtr fromDwg = dwgCopy(content.get());
  expectSameContent(*content->tableDataImpl(), *fromDwg->tableDataImpl());
  EXPECT_EQ(fromDwg->tableStyleId(), standardStyle);
  BlkDxfFiler out;
  QeDbTableContentPtr fromDxf = dxfCopy(content.get(), out);
  expectSameContent(*content->tableDataImpl(), *fromDxf->tableDataImpl());
  EXPECT_EQ(fromDxf->tableDataImpl()->rows[1].cells[2].linkFlags, 3);
  // The embedded form of a table's record: field ids only for clones.
  BlkDwgFiler embedded(db.get(), QeDbFilerType::kFile, 31);
  // This form writes the linked data without the object around it, as a table does inside its own
  // record. It is read into a content that was never added to the database, and the id of the
  // table style is not compared because it belongs to the object.
  content->tableDataImpl()->dwgOutEmbedded(&embedded);
  embedded.rewind();
  QeDbTableContentPtr fromEmbedded = QeDbTableContent::createObject();
  fromEmbedded->tableDataImpl()->dwgInEmbedded(&embedded);
  expectSameContent(*content->tableDataImpl(), *fromEmbedded->tableDataImpl());
}

namespace {
// As a file filer: it knows how much is left.
class BoundedDxfFiler : public BlkDxfFiler {
public:
  // Eight bytes are counted for each group still to be read. The exact figure does not matter; it
  // lets a reader see that a count like 2000000000 cannot be met by the few groups left, before it
  // sets aside memory for the rows.
  std::int64_t bytesRemaining() const override { return static_cast<std::int64_t>(8 * (groups.size() - pos)); }
};
}  // namespace

TEST_F(TableObjectsTest, DamagedDxfContentFailsItsObject) {
  // A row count smaller than the rows that follow, a negative and a huge
  // count: the object fails with an error its loader reports, not the end
  // of the file.
  for (std::int64_t rows : {std::int64_t(0), std::int64_t(-1), std::int64_t(2000000000)}) {
    BoundedDxfFiler f;
    f.addText(100, u"AcDbLinkedData");
    f.addText(100, u"AcDbLinkedTableData");
    f.addInt(90, 1);
    f.addInt(91, rows);
    f.addText(301, u"ROW");
    f.addText(1, u"LINKEDTABLEDATAROW_BEGIN");
    QeDbTableContentPtr content = QeDbTableContent::createObject();
    db->addObject(content.get());
    const int code = blkErrorCode([&] { content->readDxfFields(&f); });
    EXPECT_EQ(code, rows == 0 ? eQeInvalidIndex : eQeBadDxfSequence) << rows;
  }
}

// Merged ranges as (top, left, bottom, right), in a 6 x 8 content.
TEST_F(TableObjectsTest, MergedRangesFollowRowAndColumnEdits) {
  for (const TableMergeCase& c : tableMergeCases()) {
    QeDbTableContentPtr content = QeDbTableContent::createObject();
    QeDbLinkedTableDataImpl& p = *content->tableDataImpl();
    p.setSize(6, 8);
    p.appendMergedRange(c.before);
    // For example, inserting 2 columns at 3 lies inside a range over columns 2 to 4 and stretches
    // it to 6, while inserting them at 1 moves it to 4 to 6. Deleting 100 rows from row 4 takes
    // just the two that exist. A smaller size drops the range even where it would still fit.
    switch (c.edit) {
      case TableMergeCase::kInsertRows: p.insertRows(c.first, c.second); break;
      case TableMergeCase::kInsertColumns: p.insertColumns(c.first, c.second); break;
      case TableMergeCase::kDeleteRows: p.deleteRows(c.first, c.second); break;
      case TableMergeCase::kDeleteColumns: p.deleteColumns(c.first, c.second); break;
      case TableMergeCase::kSetSize: p.setSize(c.first, c.second); break;
    }
    EXPECT_EQ(p.mergedRanges, c.after) << c.what;
    // The merged ranges could be right while the grid is not. Every row must have as many cells as
    // there are columns, because the cells are stored by row and a column edit has to reach each
    // of them.
    for (const QeLinkedTableRow& row : p.rows) EXPECT_EQ(static_cast<int>(row.cells.size()), p.numColumns());
  }
  // Counts that name no rows or columns change nothing.
  QeDbTableContentPtr content = QeDbTableContent::createObject();
  QeDbLinkedTableDataImpl& p = *content->tableDataImpl();
  p.setSize(3, 3);
  p.appendMergedRange({1, 1, 2, 2});
  // All four calls are refused with 5. Deleting rows 0 to 2 would take all three rows of the grid,
  // so at least one has to remain, and an insertion of 0 rows is an error as well, not a silent
  // no-op.
  EXPECT_EQ(blkErrorCode([&] { p.deleteColumns(1, -1); }), 5);
  EXPECT_EQ(blkErrorCode([&] { p.deleteRows(0, 3); }), 5);
  EXPECT_EQ(blkErrorCode([&] { p.insertRows(0, 0); }), 5);
  EXPECT_EQ(blkErrorCode([&] { p.setSize(-1, 2); }), 5);
  EXPECT_EQ(p.mergedRanges, (std::vector<QeCellRange>{{1, 1, 2, 2}}));
  // Removing a range takes every range of its rows and left column that
  // reaches at least as far right, none that stops short of it.
  p.appendMergedRange({1, 1, 2, 2});
  // Both ranges end at column 2, short of the 3 asked for, so neither goes. With 1 as the right
  // column in the next call both reach far enough, and one call takes the two of them away.
  p.removeMergedRange({1, 1, 2, 3});
  EXPECT_EQ(p.mergedRanges.size(), 2u);
  p.removeMergedRange({1, 1, 2, 1});
  EXPECT_TRUE(p.mergedRanges.empty());
}

TEST_F(TableObjectsTest, CopyFromTakesCellsAndMergedRangesThatFit) {
  QeDbTableContentPtr source = sampleContent(standardStyle);
  QeDbTableContentPtr small = QeDbTableContent::createObject();
  small->tableDataImpl()->setSize(2, 2);
  // The range covers the whole source, rows 0 to 2 and columns 0 to 3. The target of 2 by 2 has no
  // room for either merged range: the first needs column 3 and the second row 2. They are left out
  // whole, not cut down to the part that fits.
  const QeCellRange all{0, 0, 2, 3};
  small->tableDataImpl()->copyFrom(*source->tableDataImpl(), all, 0, 0);
  EXPECT_TRUE(small->tableDataImpl()->mergedRanges.empty());
  EXPECT_TRUE(small->tableDataImpl()->cellAt(1, 1)->contents.empty());

  QeDbTableContentPtr large = QeDbTableContent::createObject();
  large->tableDataImpl()->setSize(5, 6);
  // The copy starts at row 1, column 2, and everything shifts by that much. Cell (1, 2) arrives at
  // (2, 4), the range over row 0 becomes row 1 with columns 2 to 5, and the second one rows 2 to 3
  // with columns 2 to 3. Column 5 is the last of the target, so the first range just fits.
  large->tableDataImpl()->copyFrom(*source->tableDataImpl(), all, 1, 2);
  EXPECT_EQ(large->tableDataImpl()->cellAt(2, 4)->toolTip, QeString(u"tip"));
  EXPECT_EQ(large->tableDataImpl()->mergedRanges, (std::vector<QeCellRange>{{1, 2, 1, 5}, {2, 2, 3, 3}}));
  // Row 0 of the source is 1.25 high and lands on row 1, but that row keeps its 0.0. Copying takes
  // cells and ranges and leaves the row heights of the target alone.
  EXPECT_EQ(large->rowHeight(1), 0.0);
}

