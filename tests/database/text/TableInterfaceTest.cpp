// The table's interface as a caller meets it: every table-level, row-type
// and cell operation with its checks in order (the value, then the open
// state, then the place), what each reaches in the content, the legacy
// overrides a style leaves, and a style change or a data link that must
// not half happen.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../entities/BlockReferenceTestSupport.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"
#include "tests/database/tables/RecordsTestSupport.h"

namespace {

// Fixture shared by the tests here. It adds to the base fixture's database one table style with a
// fourth, named cell style and a recognisable header grid colour, plus helpers that build a table
// from a list of row names and read those names back. Each test gets a fresh setup, so a test may
// erase, lock or relink what it likes without upsetting the next.
class TableInterfaceTest : public BlockReferenceTest {
protected:
  // The base setup has to run first, because the style made here is added to the db it provides.
  // SetUp runs before every test, so the table classes are registered only while QeDbTable has no
  // descriptor yet.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    if (!QeDbTable::desc())
      qedbTableDataInitClasses();
    // The style is filled in through its impl before it joins the database, so the objects that
    // use it later see the finished list of cell styles.
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    // A named cell style beside the three row types.
    QeCellStyle notes = style->styleImpl()->cellStyles[0];
    // notes is a copy of cell style 0, so renaming it and giving it id 101 leaves the entry it
    // came from untouched. Its name matches none of the row type names, which lets tests place a
    // row that belongs to no row type.
    notes.name = QeString(u"Notes");
    notes.id = 101;
    style->styleImpl()->cellStyles.push_back(notes);
    // Entry 2 is the one that answers for header rows. Colour index 3 on its first grid line is
    // the mark that RowTypesSelectRowsByTheirCellStyleNames looks for when a table has no header
    // row and the answer has to come from the style.
    style->styleImpl()->cellStyles[2].grids[0].color.setColorIndex(3);
    // Tests keep the id and not the pointer, so the style is not held open through the member and
    // can be opened again for reading or writing.
    styleId = db->addObject(style.get());
  }

  // A table of the fixture's style whose rows carry the names given.
  QeDbTablePtr styledTable(std::initializer_list<const char16_t*> rowStyles, int columns = 3) {
    // The table is added to the database before it takes its style, since the style records the
    // table as a persistent reactor by object id and the id comes from the database. The returned
    // pointer is still open for write; a test that needs another open mode releases it and opens
    // the id again.
    QeDbTablePtr table = QeDbTable::createObject();
    db->addObject(table.get());
    table->setTableStyle(styleId);
    table->setSize(static_cast<int>(rowStyles.size()), columns);
    // Column -1 addresses the row as a whole. The names go straight to the content, so the rows
    // carry exactly what the test lists, whatever names setTableStyle and setSize gave them. Three
    // names give three rows, numbered from 0 in list order.
    int row = 0;
    for (const char16_t* name : rowStyles)
      table->tableImpl()->content->setCellStyle(row++, -1, QeString(name));
    return table;
  }

  // Reads the whole-row names (column -1) back in row order. The vector's length is the row count,
  // so comparing it with an expected list checks both the names and that no row came or went.
  std::vector<QeString> rowNames(const QeDbTable* table) const {
    std::vector<QeString> out;
    for (int i = 0; i < table->numRows(); ++i)
      out.push_back(table->tableImpl()->content->cellStyle(i, -1));
    return out;
  }

  // Id of the style built in SetUp. It is the style every styledTable starts with, and the one
  // that tests of a refused style change expect to find still in place.
  QeDbObjectId styleId;
};

using Names = std::vector<QeString>;

// Turns a literal list into the type rowNames returns, so the two can be compared with a single
// EXPECT_EQ.
Names names(std::initializer_list<const char16_t*> list) {
  Names out;
  for (const char16_t* n : list)
    out.emplace_back(n);
  return out;
}

} // namespace

// Every operation on a table open for read: the getters answer, the setters
// raise eQeNotOpenForWrite, except those whose value is refused first
// (eQeInvalidInput). Closed, even the getters raise eQeNotOpenForRead.
TEST_F(TableInterfaceTest, EachOperationChecksItsValueThenTheOpenState) {
  QeDbTablePtr table = styledTable({u"_TITLE", u"_HEADER", u"_DATA"});
  const QeDbObjectId id = table->objectId();
  // styledTable hands back a table open for write, so that pointer is let go before the id is
  // opened again in the mode this test is about. The id was taken beforehand because the pointer
  // is empty afterwards.
  table.release();
  table = open<QeDbTable>(id);
  ASSERT_TRUE(table);
  QeDbTable* t = table.get();
  // Targets for the out parameters of the getters below. Their values are not checked here, just
  // whether the call raises.
  int a = 7, b = 7, x = 7, y = 7;
  QeString text;
  std::vector<std::int32_t> ids;
  const QeCmColor red(QeCm::kByLayer);
  // One call and the error it must raise on a table open for read, where 0 means it returns
  // normally. The lambdas capture by reference, so the same list can be run a second time after
  // the table is closed.
  struct Case {
    const char* name;
    std::function<void()> call;
    int code;
  };
  // Paired entries show the order of the checks. setWidth(0.0) is refused for its value although
  // the table is not writable, while setWidth(9.0) passes that check and fails on the open state.
  // setNumRows(0) reports the open state, so its count is looked at later; the next test gets
  // eQeInvalidInput for it on a writable table. For insertColumns a width of 0 is refused but -1
  // is let through, and merging a single cell returns normally even here because nothing has to
  // change.
  const Case cases[] = {
      // Table level.
      {"setNumRows 0", [&] { t->setNumRows(0); }, eQeNotOpenForWrite},
      {"setNumColumns 2", [&] { t->setNumColumns(2); }, eQeNotOpenForWrite},
      {"setWidth 0", [&] { t->setWidth(0.0); }, eQeInvalidInput},
      {"setWidth 9", [&] { t->setWidth(9.0); }, eQeNotOpenForWrite},
      {"setHeight -1", [&] { t->setHeight(-1.0); }, eQeInvalidInput},
      {"setHeight 9", [&] { t->setHeight(9.0); }, eQeNotOpenForWrite},
      {"setColumnWidthAll 0", [&] { t->setColumnWidthAll(0.0); }, eQeInvalidInput},
      {"setColumnWidthAll 2", [&] { t->setColumnWidthAll(2.0); }, eQeNotOpenForWrite},
      {"setRowHeightAll -2", [&] { t->setRowHeightAll(-2.0); }, eQeInvalidInput},
      {"setRowHeightAll 2", [&] { t->setRowHeightAll(2.0); }, eQeNotOpenForWrite},
      {"setColumnWidth 0", [&] { t->setColumnWidth(0, 0.0); }, eQeInvalidInput},
      {"setRowHeight -1", [&] { t->setRowHeight(0, -1.0); }, eQeInvalidInput},
      {"minimumTableWidth", [&] { t->minimumTableWidth(); }, 0},
      {"minimumTableHeight", [&] { t->minimumTableHeight(); }, 0},
      {"horzCellMargin", [&] { t->horzCellMargin(); }, 0},
      {"setHorzCellMargin", [&] { t->setHorzCellMargin(0.1); }, eQeNotOpenForWrite},
      {"vertCellMargin", [&] { t->vertCellMargin(); }, 0},
      {"setVertCellMargin", [&] { t->setVertCellMargin(0.1); }, eQeNotOpenForWrite},
      {"flowDirection", [&] { t->flowDirection(); }, 0},
      {"setFlowDirection", [&] { t->setFlowDirection(1); }, eQeNotOpenForWrite},
      {"isTitleSuppressed", [&] { t->isTitleSuppressed(); }, 0},
      {"suppressTitleRow", [&] { t->suppressTitleRow(true); }, eQeNotOpenForWrite},
      {"isHeaderSuppressed", [&] { t->isHeaderSuppressed(); }, 0},
      {"suppressHeaderRow", [&] { t->suppressHeaderRow(true); }, eQeNotOpenForWrite},
      {"rowType", [&] { t->rowType(0); }, 0},
      // Row types.
      {"alignmentOfRowType", [&] { t->alignmentOfRowType(1); }, 0},
      {"setAlignmentOfRowTypes", [&] { t->setAlignmentOfRowTypes(5, 7); }, eQeNotOpenForWrite},
      {"isBackgroundColorNoneOfRowType", [&] { t->isBackgroundColorNoneOfRowType(1); }, 0},
      {"setBackgroundColorNoneOfRowTypes", [&] { t->setBackgroundColorNoneOfRowTypes(true, 7); },
       eQeNotOpenForWrite},
      {"backgroundColorOfRowType", [&] { t->backgroundColorOfRowType(1); }, 0},
      {"setBackgroundColorOfRowTypes", [&] { t->setBackgroundColorOfRowTypes(red, 7); },
       eQeNotOpenForWrite},
      {"contentColorOfRowType", [&] { t->contentColorOfRowType(1); }, 0},
      {"setContentColorOfRowTypes", [&] { t->setContentColorOfRowTypes(red, 7); },
       eQeNotOpenForWrite},
      {"textStyleOfRowType", [&] { t->textStyleOfRowType(1); }, 0},
      {"setTextStyleOfRowTypes", [&] { t->setTextStyleOfRowTypes(standardStyle, 7); },
       eQeNotOpenForWrite},
      {"textHeightOfRowType", [&] { t->textHeightOfRowType(1); }, 0},
      {"setTextHeightOfRowTypes", [&] { t->setTextHeightOfRowTypes(0.3, 7); }, eQeNotOpenForWrite},
      {"gridLineWeightOfRowType", [&] { t->gridLineWeightOfRowType(1, 1); }, 0},
      {"setGridLineWeightOfRowTypes", [&] { t->setGridLineWeightOfRowTypes(35, 63, 7); },
       eQeNotOpenForWrite},
      {"gridColorOfRowType", [&] { t->gridColorOfRowType(1, 1); }, 0},
      {"setGridColorOfRowTypes", [&] { t->setGridColorOfRowTypes(red, 63, 7); },
       eQeNotOpenForWrite},
      {"gridVisibilityOfRowType", [&] { t->gridVisibilityOfRowType(1, 1); }, 0},
      {"setGridVisibilityOfRowTypes", [&] { t->setGridVisibilityOfRowTypes(1, 63, 7); },
       eQeNotOpenForWrite},
      {"dataTypeOfRowType", [&] { t->dataTypeOfRowType(a, b, 1); }, 0},
      {"setDataTypeOfRowTypes", [&] { t->setDataTypeOfRowTypes(1, 0, 7); }, eQeNotOpenForWrite},
      {"setDataTypeAll", [&] { t->setDataTypeAll(1, 0); }, eQeNotOpenForWrite},
      {"formatOfRowType", [&] { t->formatOfRowType(1); }, 0},
      {"setFormatOfRowTypes", [&] { t->setFormatOfRowTypes(QeString(u"%lu2"), 7); },
       eQeNotOpenForWrite},
      {"setFormatAll", [&] { t->setFormatAll(QeString(u"%lu2")); }, eQeNotOpenForWrite},
      {"tableStyleOverrides", [&] { t->tableStyleOverrides(ids); }, 0},
      // Cells.
      {"alignmentOfCell", [&] { t->alignmentOfCell(1, 1); }, 0},
      {"setAlignmentOfCell", [&] { t->setAlignmentOfCell(1, 1, 5); }, eQeNotOpenForWrite},
      {"isBackgroundColorNoneOfCell", [&] { t->isBackgroundColorNoneOfCell(1, 1); }, 0},
      {"setBackgroundColorNoneOfCell", [&] { t->setBackgroundColorNoneOfCell(1, 1, true); },
       eQeNotOpenForWrite},
      {"setBackgroundColorOfCell", [&] { t->setBackgroundColorOfCell(1, 1, red); },
       eQeNotOpenForWrite},
      {"setContentColorOfCell", [&] { t->setContentColorOfCell(1, 1, red); }, eQeNotOpenForWrite},
      {"setTextStyleOfCell", [&] { t->setTextStyleOfCell(1, 1, standardStyle); },
       eQeNotOpenForWrite},
      {"setTextHeightOfCell", [&] { t->setTextHeightOfCell(1, 1, 0.3); }, eQeNotOpenForWrite},
      {"textRotation", [&] { t->textRotation(1, 1); }, 0},
      {"setTextRotation", [&] { t->setTextRotation(1, 1, 1); }, eQeNotOpenForWrite},
      {"isAutoScale", [&] { t->isAutoScale(1, 1); }, 0},
      {"setAutoScale", [&] { t->setAutoScale(1, 1, true); }, eQeNotOpenForWrite},
      {"blockScale", [&] { t->blockScale(1, 1); }, 0},
      {"setBlockScale", [&] { t->setBlockScale(1, 1, 2.0); }, eQeNotOpenForWrite},
      {"blockRotation", [&] { t->blockRotation(1, 1); }, 0},
      {"setBlockRotation", [&] { t->setBlockRotation(1, 1, 1.0); }, eQeNotOpenForWrite},
      {"mergedColumnSpan", [&] { t->mergedColumnSpan(1, 1); }, 0},
      {"isCoveredByMerge", [&] { t->isCoveredByMerge(1, 1); }, 0},
      {"setSubSelectionRange",
       [&] {
         // The inner braces build the cell range argument. The range lies inside the 3 by 3 table,
         // so the open state is the one thing left to refuse.
         t->setSubSelectionRange({0, 0, 1, 1});
       },
       eQeNotOpenForWrite},
      {"contentColorOfContent", [&] { t->contentColorOfContent(1, 1, 0); }, 0},
      {"textStyleOfContent", [&] { t->textStyleOfContent(1, 1, 0); }, 0},
      {"textHeightOfContent", [&] { t->textHeightOfContent(1, 1, 0); }, 0},
      {"rotationOfContent", [&] { t->rotationOfContent(1, 1, 0); }, 0},
      {"isAutoScaleOfContent", [&] { t->isAutoScaleOfContent(1, 1, 0); }, 0},
      {"scaleOfContent", [&] { t->scaleOfContent(1, 1, 0); }, 0},
      {"cellMargin", [&] { t->cellMargin(1, 1, 2); }, 0},
      {"gridLineStyleOfCell", [&] { t->gridLineStyleOfCell(1, 1, 1); }, 0},
      {"gridColorOfCellEdge", [&] { t->gridColorOfCellEdge(1, 1, 1); }, 0},
      {"gridDoubleLineSpacingOfCell", [&] { t->gridDoubleLineSpacingOfCell(1, 1, 1); }, 0},
      {"labelRowsHeight", [&] { t->labelRowsHeight(a, b); }, 0},
      {"setDataLink", [&] { t->setDataLink(1, 1, layerZero); }, eQeNotOpenForWrite},
      // Cell formats and contents.
      {"backgroundColorOfCell", [&] { t->backgroundColorOfCell(1, 1); }, 0},
      {"contentColorOfCell", [&] { t->contentColorOfCell(1, 1); }, 0},
      {"textStyleOfCell", [&] { t->textStyleOfCell(1, 1); }, 0},
      {"textHeightOfCell", [&] { t->textHeightOfCell(1, 1); }, 0},
      {"cellType", [&] { t->cellType(1, 1); }, 0},
      {"setCellType", [&] { t->setCellType(1, 1, 2); }, eQeNotOpenForWrite},
      {"removeAllCellContents", [&] { t->removeAllCellContents(1, 1); }, eQeNotOpenForWrite},
      {"textString", [&] { t->textString(1, 1); }, 0},
      {"setTextString", [&] { t->setTextString(1, 1, QeString(u"x")); }, eQeNotOpenForWrite},
      {"fieldId", [&] { t->fieldId(1, 1); }, 0},
      {"setFieldId", [&] { t->setFieldId(1, 1, QeDbObjectId()); }, eQeNotOpenForWrite},
      {"blockTableRecordId", [&] { t->blockTableRecordId(1, 1); }, 0},
      {"setBlockTableRecordId", [&] { t->setBlockTableRecordId(1, 1, QeDbObjectId(), true); },
       eQeNotOpenForWrite},
      {"blockAttributeValue", [&] { t->blockAttributeValue(1, 1, layerZero, text); }, 0},
      {"setBlockAttributeValue", [&] { t->setBlockAttributeValue(1, 1, layerZero, QeString(u"v")); },
       eQeNotOpenForWrite},
      {"contentText", [&] { t->contentText(1, 1, 0); }, 0},
      {"contentFieldId", [&] { t->contentFieldId(1, 1, 0); }, 0},
      {"contentBlockTableRecordId", [&] { t->contentBlockTableRecordId(1, 1, 0); }, 0},
      // Rows, columns and merging: sizes and indexes first.
      {"insertColumns 0 wide", [&] { t->insertColumns(0, 0.0, 1); }, eQeInvalidInput},
      {"insertColumns -1 wide", [&] { t->insertColumns(0, -1.0, 1); }, eQeNotOpenForWrite},
      {"deleteColumns", [&] { t->deleteColumns(2, 1); }, eQeNotOpenForWrite},
      {"insertRows 1e-11 high", [&] { t->insertRows(0, 1e-11, 1); }, eQeInvalidInput},
      {"insertRows", [&] { t->insertRows(0, 2.0, 1); }, eQeNotOpenForWrite},
      {"deleteRows", [&] { t->deleteRows(2, 1); }, eQeNotOpenForWrite},
      {"setSize 0 columns", [&] { t->setSize(2, 0); }, eQeInvalidInput},
      {"setSize", [&] { t->setSize(2, 2); }, eQeNotOpenForWrite},
      {"mergeCells of one cell", [&] { t->mergeCells(1, 1, 2, 2); }, 0},
      {"mergeCells rows inverted", [&] { t->mergeCells(2, 1, 0, 0); }, eQeInvalidInput},
      {"mergeCells past the last column", [&] { t->mergeCells(0, 1, 0, 3); }, eQeInvalidInput},
      {"mergeCells", [&] { t->mergeCells(0, 1, 0, 1); }, eQeNotOpenForWrite},
      {"unmergeCells past the last row", [&] { t->unmergeCells(0, 3, 0, 0); }, eQeInvalidInput},
      {"unmergeCells", [&] { t->unmergeCells(0, 1, 0, 1); }, eQeNotOpenForWrite},
      {"isMergedCell", [&] { t->isMergedCell(1, 1, &a, &b, &x, &y); }, 0},
      {"mergedRowSpan", [&] { t->mergedRowSpan(1, 1); }, 0},
      {"lastRowOfMergeGroup", [&] { t->lastRowOfMergeGroup(1); }, 0},
      {"labelRowCounts", [&] { t->labelRowCounts(a, b); }, 0},
      // Sub-selection: statuses, but the open checks raise.
      {"getSubSelection", [&] { t->getSubSelection(a, b, x, y); }, 0},
      {"setSubSelection", [&] { t->setSubSelection(0, 1, 0, 1); }, eQeNotOpenForWrite},
      {"clearSubSelection", [&] { t->clearSubSelection(); }, eQeNotOpenForWrite},
      {"hasSubSelection", [&] { t->hasSubSelection(); }, 0},
  };
  // blkErrorCode runs the call and turns a raised error into its code, so one loop covers both the
  // calls that must fail and those that must pass. The name is printed because a failing line
  // number would be the same for every entry.
  for (const Case& c : cases)
    EXPECT_EQ(blkErrorCode(c.call), c.code) << c.name;
  // None of the refused size, insert and delete calls may have taken partial effect, so the table
  // is still 3 by 3 after the whole list.
  EXPECT_EQ(t->numRows(), 3);
  EXPECT_EQ(t->numColumns(), 3);

  // table still holds the object after the close, so the raw pointer t in the lambdas stays valid
  // and the calls reach a closed object. The entries that returned normally are run again, which
  // includes the one-cell merge: even an operation with nothing to change needs the table open for
  // read.
  table->closeObject();
  for (const Case& c : cases)
    if (c.code == 0) {
      EXPECT_EQ(blkErrorCode(c.call), eQeNotOpenForRead) << c.name;
    }
}

// Open for write: the counts, the places and the content's own refusals.
TEST_F(TableInterfaceTest, WriteOpenTablesRefuseBadCountsPlacesAndLockedCells) {
  // This table keeps the write-open pointer from styledTable, so the open state passes and what
  // remains to fail is the count, the place, the value or the content's own lock.
  QeDbTablePtr table = styledTable({u"_TITLE", u"_HEADER", u"_DATA"});
  // With three rows and three columns, row 3 and column 3 are the first places outside. The zero
  // height and the null ids use the valid cell 0, 0, so there the value alone is the cause.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"setNumRows 0", [&] { table->setNumRows(0); }},
      {"setNumColumns 0", [&] { table->setNumColumns(0); }},
      {"setAlignmentOfCell outside", [&] { table->setAlignmentOfCell(3, 0, 5); }},
      {"setTextHeightOfCell outside", [&] { table->setTextHeightOfCell(0, 3, 0.3); }},
      {"setTextHeightOfCell 0", [&] { table->setTextHeightOfCell(0, 0, 0.0); }},
      {"setTextStyleOfCell null", [&] { table->setTextStyleOfCell(0, 0, QeDbObjectId()); }},
      {"setDataLink null", [&] { table->setDataLink(0, 0, QeDbObjectId()); }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EQ(blkErrorCode(call), eQeInvalidInput) << name;
  EXPECT_EQ(table->numRows(), 3);
  EXPECT_EQ(table->numColumns(), 3);
  // The lock is set on the content, which is also where it is enforced. The table's setter passes
  // the refusal on with the content's code 99 instead of turning it into eQeInvalidInput.
  table->tableImpl()->content->setCellState(1, 1, kCellStateFormatLocked);
  EXPECT_EQ(blkErrorCode([&] { table->setAlignmentOfCell(1, 1, 5); }), 99);

  // Growing the rows from 3 to 5 and cutting the columns from 3 to 2 covers both directions, each
  // call leaving the other count alone.
  table->setNumRows(5);
  table->setNumColumns(2);
  EXPECT_EQ(table->numRows(), 5);
  EXPECT_EQ(table->numColumns(), 2);
  // The impl holds its own row and column counts besides the content. A resize has to update both,
  // or the two would disagree about the table's size.
  EXPECT_EQ(table->tableImpl()->numRows, 5u);
  EXPECT_EQ(table->tableImpl()->numColumns, 2u);
}

// Sizes: proportional widths, equal shares from nothing, uniform sizes and
// the table's margins by kind.
TEST_F(TableInterfaceTest, SizesAndMarginsOfTheTable) {
  QeDbTablePtr table = styledTable({u"_DATA"});
  // The widths add up to 5, so setWidth(10) scales every column by 10 / 5 = 2 and 1, 2, 2 become
  // 2, 4, 4.
  table->setColumnWidth(0, 1.0);
  table->setColumnWidth(1, 2.0);
  table->setColumnWidth(2, 2.0);
  table->setWidth(10.0);
  EXPECT_DOUBLE_EQ(table->columnWidth(0), 2.0);
  EXPECT_DOUBLE_EQ(table->columnWidth(1), 4.0);
  EXPECT_DOUBLE_EQ(table->columnWidth(2), 4.0);
  // The widths are zeroed in the content because the table's setters refuse 0. With a total of 0
  // there is no proportion to keep, so the new width is shared out equally: 10 / 3 for each of the
  // three columns.
  for (QeLinkedTableColumn& c : table->tableImpl()->contentImpl()->columns)
    c.width = 0.0;
  table->setWidth(10.0);
  for (int j = 0; j < 3; ++j)
    EXPECT_DOUBLE_EQ(table->columnWidth(j), 10.0 / 3.0) << j;
  // Three columns of 1.5 make a width of 4.5, and the single row makes the height 0.75. The
  // minimum sizes are added up in the same way, from the minimum of each column and row.
  table->setColumnWidthAll(1.5);
  table->setRowHeightAll(0.75);
  EXPECT_DOUBLE_EQ(table->width(), 4.5);
  EXPECT_DOUBLE_EQ(table->height(), 0.75);
  EXPECT_DOUBLE_EQ(table->minimumTableWidth(), table->minimumColumnWidth(0) * 3.0);
  EXPECT_DOUBLE_EQ(table->minimumTableHeight(), table->minimumRowHeight(0));

  // The vertical margin is noted first so that the horizontal setter can be shown to leave it
  // alone. Row and column -1 ask for the table's own margin; 8 is an edge the horizontal setter
  // writes, and 4 one that it must not touch.
  const double top = table->vertCellMargin();
  table->setHorzCellMargin(0.1);
  EXPECT_DOUBLE_EQ(table->horzCellMargin(), 0.1);
  EXPECT_DOUBLE_EQ(table->cellMargin(-1, -1, 8), 0.1);
  EXPECT_DOUBLE_EQ(table->vertCellMargin(), top);
  EXPECT_DOUBLE_EQ(table->cellMargin(-1, -1, 4), top);
  // One call to the vertical setter has to reach both edge 1 and edge 4. Updating just one of them
  // would leave the top and bottom margins of the cells apart.
  table->setVertCellMargin(0.2);
  EXPECT_DOUBLE_EQ(table->cellMargin(-1, -1, 1), 0.2);
  EXPECT_DOUBLE_EQ(table->cellMargin(-1, -1, 4), 0.2);
  table->setFlowDirection(1);
  EXPECT_EQ(table->flowDirection(), 1);
}

// Row types come from the names of whole rows; the data rows are those
// named "_DATA" (another name between them is passed over).
TEST_F(TableInterfaceTest, RowTypesSelectRowsByTheirCellStyleNames) {
  // Rows 2 and 4 are both data rows with a Notes row between them, so an operation that stopped at
  // the first match, or ran on over a block of rows, would be caught.
  QeDbTablePtr table = styledTable({u"_TITLE", u"_HEADER", u"_DATA", u"Notes", u"_DATA"});
  std::vector<int> types;
  for (int i = 0; i < 5; ++i)
    types.push_back(table->rowType(i));
  // Row types are separate bits, 2 for title, 4 for header and 1 for data, so they can be joined
  // into a mask. A row whose name is none of the three answers 0 and no mask selects it.
  EXPECT_EQ(types, (std::vector<int>{2, 4, 1, 0, 1}));

  // The alignment is written to row 1 in the content and read through the row type, which shows
  // that the getter finds the header row by its name and reads that row's format.
  table->tableImpl()->content->setAlignment(1, -1, 7);
  EXPECT_EQ(table->alignmentOfRowType(QeRowType::kRowTypeHeader), 7);
  table->setTextHeightOfRowTypes(0.4, QeRowType::kRowTypeData);
  // A 0.0 here marks a row that must not have taken the new height. The value 0.4 belongs on rows
  // 2 and 4, while the title, the header and the Notes row keep whatever they had.
  const double heights[] = {0.0, 0.0, 0.4, 0.0, 0.4};
  for (int i = 0; i < 5; ++i) {
    const double h = table->tableImpl()->content->textHeight(i, -1);
    if (heights[i] > 0.0)
      EXPECT_DOUBLE_EQ(h, 0.4) << i;
    else
      EXPECT_NE(h, 0.4) << i;
  }
  EXPECT_DOUBLE_EQ(table->textHeightOfRowType(QeRowType::kRowTypeData), 0.4);
  // 8 is none of the three row type bits, so no row matches and the answer is 0.0 without an
  // error.
  EXPECT_EQ(table->textHeightOfRowType(8), 0.0);

  QeCmColor green;
  green.setColorIndex(3);
  // The mask 2 | 4 = 6 sends one call to both the title and the header row. The data rows are
  // checked as well, to show that a type outside the mask keeps its colour.
  table->setContentColorOfRowTypes(green, QeRowType::kRowTypeTitle | QeRowType::kRowTypeHeader);
  EXPECT_EQ(table->contentColorOfRowType(QeRowType::kRowTypeTitle), green);
  EXPECT_EQ(table->contentColorOfRowType(QeRowType::kRowTypeHeader), green);
  EXPECT_NE(table->contentColorOfRowType(QeRowType::kRowTypeData), green);
  // The grid argument is a mask too: 0x21 is 32 + 1, so the weight goes to two grid lines and can
  // be read back through either bit, here 32.
  table->setGridLineWeightOfRowTypes(50, 0x21, QeRowType::kRowTypeTitle);
  EXPECT_EQ(table->gridLineWeightOfRowType(32, QeRowType::kRowTypeTitle), 50);
  // Setting a background colour also ends the "none" state. Passing false afterwards changes
  // nothing because there is no "none" left to lift; compare CellOperationsReachTheContent, where
  // false is applied to a cell that is at "none" and gives ByBlock.
  table->setBackgroundColorOfRowTypes(green, QeRowType::kRowTypeData);
  EXPECT_FALSE(table->isBackgroundColorNoneOfRowType(QeRowType::kRowTypeData));
  table->setBackgroundColorNoneOfRowTypes(false, QeRowType::kRowTypeData);
  EXPECT_EQ(table->backgroundColorOfRowType(QeRowType::kRowTypeData), green) << "false leaves the colour";
  table->setBackgroundColorNoneOfRowTypes(true, QeRowType::kRowTypeData);
  EXPECT_TRUE(table->isBackgroundColorNoneOfRowType(QeRowType::kRowTypeData));
  table->setTextStyleOfRowTypes(standardStyle, QeRowType::kAll);
  EXPECT_EQ(table->textStyleOfRowType(QeRowType::kRowTypeHeader), standardStyle);

  // A table without a title or header row: the defaults, and for grid
  // lines the table style's.
  QeDbTablePtr plain = styledTable({u"_DATA", u"_DATA"});
  EXPECT_EQ(plain->alignmentOfRowType(QeRowType::kRowTypeTitle), 1);
  EXPECT_TRUE(plain->isBackgroundColorNoneOfRowType(QeRowType::kRowTypeTitle));
  EXPECT_EQ(plain->backgroundColorOfRowType(QeRowType::kRowTypeTitle), QeCmColor());
  EXPECT_TRUE(plain->textStyleOfRowType(QeRowType::kRowTypeHeader).isNull());
  // The same index 3 that SetUp put on the style's header entry. The table has no header row to
  // ask, so finding this colour shows the answer came from the style.
  QeCmColor headerGrid;
  headerGrid.setColorIndex(3);
  EXPECT_EQ(plain->gridColorOfRowType(1, QeRowType::kRowTypeHeader), headerGrid);
  EXPECT_EQ(plain->gridLineWeightOfRowType(1, 8), -3);
  // A null id is accepted as a new style and leaves the table without one. The grid getters then
  // have neither a matching row nor a style to fall back on, and they raise instead of answering a
  // default.
  plain->setTableStyle(QeDbObjectId());
  EXPECT_EQ(blkErrorCode([&] { plain->gridVisibilityOfRowType(1, QeRowType::kRowTypeHeader); }),
            eQeNullObjectId);
  // A style of another class, or one erased, is refused the same way.
  plain->tableImpl()->contentImpl()->tableStyleId = layerZero;
  EXPECT_EQ(blkErrorCode([&] { plain->gridLineWeightOfRowType(1, QeRowType::kRowTypeTitle); }), eQeNotThatKindOfClass);
  // The erased style keeps its id but can no longer be opened. Like the layer above, the id is
  // written into the content directly, because setTableStyle refuses both and the getter would not
  // be reached with them.
  QeDbTableStylePtr gone = QeDbTableStyle::createObject();
  const QeDbObjectId goneId = db->addObject(gone.get());
  gone->erase();
  plain->tableImpl()->contentImpl()->tableStyleId = goneId;
  EXPECT_EQ(blkErrorCode([&] { plain->gridColorOfRowType(1, QeRowType::kRowTypeTitle); }), eQeWasErased);

  // Data types and formats go to the rows of the types as well; a row
  // without a format of its own answers the style's, a row type the table
  // lacks leaves the answers alone.
  const auto typeOf = [](const QeDbTable* of, int rowType) {
    int dataType = 7, unitType = 8;
    of->dataTypeOfRowType(dataType, unitType, rowType);
    return std::make_pair(dataType, unitType);
  };
  // This table has no header row, and a Notes row stands between its two data rows, so one table
  // covers a row type that is set, one that falls back on the style and one that is missing.
  QeDbTablePtr fresh = styledTable({u"_TITLE", u"_DATA", u"Notes", u"_DATA"});
  QeDbObjectPtr styleObject = styleId.openObjectOrThrow(QeDb::kForRead);
  int styleType = 0, styleUnit = 0;
  // The expected values are read from the style itself and not written down as numbers, so the
  // check holds whatever data type a new style starts with.
  QeDbTableStyle::cast(styleObject.get())->dataType(styleType, styleUnit, QeRowType::kRowTypeTitle);
  EXPECT_EQ(typeOf(fresh.get(), QeRowType::kRowTypeTitle), std::make_pair(styleType, styleUnit));
  fresh->setDataTypeOfRowTypes(2, 3, QeRowType::kRowTypeData);
  EXPECT_EQ(typeOf(fresh.get(), QeRowType::kRowTypeData), std::make_pair(2, 3));
  EXPECT_EQ(typeOf(fresh.get(), QeRowType::kRowTypeTitle), std::make_pair(styleType, styleUnit));
  // The rows are looked at directly, since the row type getter would not show a stray write. Row 3
  // is the second data row and must have the type; row 2 is the Notes row and must not.
  const QeDbTableContentImpl* rows = fresh->tableImpl()->contentImpl();
  EXPECT_EQ(rows->formatAt(3, -1, -1)->content.dataType, 2);
  EXPECT_NE(rows->formatAt(2, -1, -1)->content.dataType, 2) << "a row of another name";
  EXPECT_EQ(typeOf(fresh.get(), QeRowType::kRowTypeHeader), std::make_pair(7, 8));
  // Despite its name, setFormatAll goes by row type like the other calls. The title and data rows
  // take the format, while the Notes row keeps an empty one and the missing header answers an
  // empty string.
  fresh->setFormatAll(QeString(u"%lu2"));
  for (int rowType : {QeRowType::kRowTypeTitle, QeRowType::kRowTypeData})
    EXPECT_EQ(fresh->formatOfRowType(rowType), QeString(u"%lu2")) << rowType;
  EXPECT_TRUE(rows->formatAt(2, -1, -1)->content.valueFormat.isEmpty());
  EXPECT_TRUE(fresh->formatOfRowType(QeRowType::kRowTypeHeader).isEmpty());
}

// Title and header rows are names of rows 0 and 1: suppressing renames,
// never adds or removes a row.
TEST_F(TableInterfaceTest, TitleAndHeaderSuppressionRenamesRows) {
  // A starting list of row names, one change, and the names expected afterwards. The before and
  // after lists have equal length in every case, because suppression moves names between rows that
  // already exist.
  struct Case {
    std::initializer_list<const char16_t*> rows;
    std::function<void(QeDbTable*)> change;
    std::initializer_list<const char16_t*> after;
  };
  // When a title is suppressed above a header, the header name moves up to row 0 and row 1 becomes
  // data. Bringing the title back over a header pushes the header down to row 1; over plain data
  // only row 0 is renamed. A header goes below a title if there is one and otherwise into row 0. A
  // table whose single row is the title has no place for a header, so that request changes
  // nothing.
  const Case cases[] = {
      {{u"_TITLE", u"_HEADER", u"_DATA"},
       [](QeDbTable* t) { t->suppressTitleRow(true); },
       {u"_HEADER", u"_DATA", u"_DATA"}},
      {{u"_TITLE", u"_DATA"},
       [](QeDbTable* t) { t->suppressTitleRow(true); },
       {u"_DATA", u"_DATA"}},
      {{u"_HEADER", u"_DATA"},
       [](QeDbTable* t) { t->suppressTitleRow(false); },
       {u"_TITLE", u"_HEADER"}},
      {{u"_DATA", u"_DATA"},
       [](QeDbTable* t) { t->suppressTitleRow(false); },
       {u"_TITLE", u"_DATA"}},
      {{u"_TITLE", u"_HEADER", u"_DATA"},
       [](QeDbTable* t) { t->suppressHeaderRow(true); },
       {u"_TITLE", u"_DATA", u"_DATA"}},
      {{u"_TITLE", u"_DATA"},
       [](QeDbTable* t) { t->suppressHeaderRow(false); },
       {u"_TITLE", u"_HEADER"}},
      {{u"_DATA", u"_DATA"},
       [](QeDbTable* t) { t->suppressHeaderRow(false); },
       {u"_HEADER", u"_DATA"}},
      {{u"_TITLE"}, [](QeDbTable* t) { t->suppressHeaderRow(false); }, {u"_TITLE"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    QeDbTablePtr table = styledTable(c.rows);
    c.change(table.get());
    EXPECT_EQ(rowNames(table.get()), names(c.after)) << "case " << k++;
  }
  // With one row there is no second row that could have been a header, so the header does not
  // count as suppressed even though the table has none.
  QeDbTablePtr one = styledTable({u"_TITLE"});
  EXPECT_FALSE(one->isHeaderSuppressed());
  EXPECT_FALSE(one->isTitleSuppressed());
  // A header in row 0 is enough for it to count as present. It need not be in row 1, and the title
  // is then the one reported as suppressed.
  QeDbTablePtr headed = styledTable({u"_HEADER", u"_DATA"});
  EXPECT_TRUE(headed->isTitleSuppressed());
  EXPECT_FALSE(headed->isHeaderSuppressed());
}

// Cell operations reach the content: formats, rotation codes, blocks'
// scale and rotation, merged spans, sub-selection ranges and the contents.
TEST_F(TableInterfaceTest, CellOperationsReachTheContent) {
  // The second header name, on the last row, is there for the label rows at the end of this test,
  // where it becomes the bottom label.
  QeDbTablePtr table = styledTable({u"_TITLE", u"_HEADER", u"_DATA", u"_DATA", u"_HEADER"});
  // The content is kept at hand so that values can be written on one side and read on the other,
  // showing that the table passes them on instead of keeping a copy.
  QeDbTableContent* c = table->tableImpl()->content.get();
  QeCmColor blue;
  blue.setColorIndex(5);
  table->setTextString(2, 1, QeString(u"x"));
  table->setAlignmentOfCell(2, 1, 9);
  table->setContentColorOfCell(2, 1, blue);
  table->setTextStyleOfCell(2, 1, standardStyle);
  table->setTextHeightOfCell(2, 1, 0.45);
  table->setBackgroundColorOfCell(2, 1, blue);
  EXPECT_EQ(table->alignmentOfCell(2, 1), 9);
  EXPECT_EQ(c->alignment(2, 1), 9);
  EXPECT_EQ(table->contentColorOfCell(2, 1), blue);
  EXPECT_EQ(table->textStyleOfCell(2, 1), standardStyle);
  EXPECT_DOUBLE_EQ(table->textHeightOfCell(2, 1), 0.45);
  EXPECT_FALSE(table->isBackgroundColorNoneOfCell(2, 1));
  // The cell is put at "none" first, so that false really has a state to leave. The blue set
  // earlier does not come back; the colour method is ByBlock.
  table->setBackgroundColorNoneOfCell(2, 1, true);
  EXPECT_TRUE(table->isBackgroundColorNoneOfCell(2, 1));
  table->setBackgroundColorNoneOfCell(2, 1, false);
  EXPECT_EQ(table->backgroundColorOfCell(2, 1).colorMethod(), QeCm::kByBlock)
      << "None becomes ByBlock";

  table->setTextString(2, 2, QeString(u"t"));
  // textRotation answers in quarter turns. Minus pi is the same direction as pi and gives 2, and
  // an angle that is not a quarter turn, such as 1.0, gives 0.
  const struct {
    double angle;
    int code;
  } rotations[] = {{0.0, 0},
                   {1.5707963267948966, 1},
                   {3.141592653589793, 2},
                   {-3.141592653589793, 2},
                   {4.71238898038469, 3},
                   {1.0, 0}};
  for (const auto& r : rotations) {
    c->setRotation(2, 2, r.angle);
    EXPECT_EQ(table->textRotation(2, 2), r.code) << r.angle;
  }
  // Code 3 is stored as three quarter turns, 4.712 radians. The cell still has that angle when the
  // invalid code 9 arrives, so reading 0.0 afterwards shows that the code resets the rotation and
  // is not simply ignored.
  table->setTextRotation(2, 2, 3);
  EXPECT_DOUBLE_EQ(table->rotationOfContent(2, 2, 0), 4.71238898038469);
  table->setTextRotation(2, 2, 9);
  EXPECT_DOUBLE_EQ(table->blockRotation(2, 2), 0.0);

  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"MARK");
  table->setBlockTableRecordId(3, 0, block->objectId(), false);
  // The scale and rotation setters work on a cell's content, so the block is put into the cell
  // before them. The same values are then read both through the cell and through content index 0.
  table->setAutoScale(3, 0, true);
  EXPECT_TRUE(table->isAutoScale(3, 0));
  EXPECT_TRUE(table->isAutoScaleOfContent(3, 0, 0));
  table->setBlockScale(3, 0, 2.5);
  table->setBlockRotation(3, 0, 0.5);
  EXPECT_DOUBLE_EQ(table->blockScale(3, 0), 2.5);
  EXPECT_DOUBLE_EQ(table->scaleOfContent(3, 0, 0), 2.5);
  EXPECT_DOUBLE_EQ(table->blockRotation(3, 0), 0.5);
  EXPECT_EQ(table->blockTableRecordId(3, 0), block->objectId());
  EXPECT_EQ(table->contentColorOfContent(2, 1, 0), blue);
  EXPECT_EQ(table->textStyleOfContent(2, 1, 0), standardStyle);
  EXPECT_DOUBLE_EQ(table->textHeightOfContent(2, 1, 0), 0.45);
  EXPECT_EQ(table->gridLineStyleOfCell(2, 1, 1), 1);
  EXPECT_DOUBLE_EQ(table->gridDoubleLineSpacingOfCell(2, 1, 1), 0.045);

  // Content kinds: a field makes a text cell without a text string, a
  // block beside a value a cell of several; a cell with a content keeps
  // its kind.
  QeLinkedTableCell* cell = table->tableImpl()->contentImpl()->cellAt(4, 2);
  // The content is built by hand because no field object exists here. The value does hold a
  // string, which makes the empty textString below meaningful: the text of a field content is not
  // reported as the cell's own text string.
  cell->contents.assign(1, QeCellContent());
  cell->contents[0].kind = kCellContentField;
  cell->contents[0].value.setString(QeString(u"from the field"));
  EXPECT_EQ(table->cellType(4, 2), kTableTextCell);
  EXPECT_TRUE(table->textString(4, 2).isEmpty());
  table->setCellType(2, 1, kTableBlockCell);
  EXPECT_EQ(table->cellType(2, 1), kTableTextCell);
  EXPECT_EQ(table->textString(2, 1), QeString(u"x"));
  // The new content is placed after the block, which therefore stays content 0. Two contents make
  // the cell one of several, and textString, which looks at content 0, finds a block there and
  // answers an empty string.
  c->createContent(3, 0, -1);
  EXPECT_EQ(table->cellType(3, 0), kTableMultipleContentCell);
  EXPECT_EQ(table->textString(3, 0), QeString()) << "content 0 is the block";

  // The arguments are first row, last row, first column, last column, so this merges the 2 by 2
  // group from cell 1, 1 to cell 2, 2. Its first cell answers a span of 2, a cell under the merge
  // 0, and a cell outside any merge 1.
  table->mergeCells(1, 2, 1, 2);
  EXPECT_EQ(table->mergedColumnSpan(1, 1), 2u);
  EXPECT_EQ(table->mergedColumnSpan(2, 2), 0u);
  EXPECT_EQ(table->mergedColumnSpan(0, 0), 1u);
  EXPECT_FALSE(table->isCoveredByMerge(1, 1));
  EXPECT_TRUE(table->isCoveredByMerge(1, 2));
  EXPECT_FALSE(table->isCoveredByMerge(0, 0));
  // Rows 0 to 1 and columns 0 to 1 cut through the merged group, which reaches row 2 and column 2.
  // A selection may not split a merge, so it grows to 0 to 2 in both directions. A range outside
  // the table is reported as a returned status, not raised.
  ASSERT_EQ(table->setSubSelectionRange({0, 0, 1, 1}), 0);
  int minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
  ASSERT_EQ(table->getSubSelection(minRow, maxRow, minColumn, maxColumn), 0);
  EXPECT_EQ(std::vector<int>({minRow, maxRow, minColumn, maxColumn}),
            (std::vector<int>{0, 2, 0, 2}));
  EXPECT_EQ(table->setSubSelectionRange({0, 0, 9, 9}), eQeInvalidInput);

  // Label rows of a table broken with labels at both ends.
  table->tableImpl()->breakData.options = 0x6;
  // Rows 0 and 1, title and header, are the top labels and the header in row 4 is the bottom one,
  // giving the counts 2 and 1. Their heights add up to 1 + 1 + 2 = 4. The row between first and
  // end, 2 up to but not including 4, are the data rows left for the broken parts; row 4 has its
  // own height so that leaving it out would show.
  table->setRowHeightAll(1.0);
  table->setRowHeight(4, 2.0);
  int top = 0, bottom = 0;
  table->labelRowCounts(top, bottom);
  EXPECT_EQ(std::make_pair(top, bottom), std::make_pair(2, 1));
  int first = 0, end = 0;
  EXPECT_DOUBLE_EQ(table->labelRowsHeight(first, end), 4.0);
  EXPECT_EQ(std::make_pair(first, end), std::make_pair(2, 4));
}

// The ids of the table-level overrides the legacy form needs for what the
// content shows apart from its style; none without a style.
TEST_F(TableInterfaceTest, TableStyleOverridesListTheLegacyTableLevelIds) {
  // No row is named as a title, so the title counts as suppressed, which is the first of the two
  // differences looked for below.
  QeDbTablePtr table = styledTable({u"_HEADER", u"_DATA"});
  table->setHorzCellMargin(0.5);
  // The 99 is there to be thrown away. The call has to replace the list it is given, not append to
  // it, both here and in the second call, where the list must end up empty.
  std::vector<std::int32_t> ids{99};
  EXPECT_TRUE(table->tableStyleOverrides(ids));
  EXPECT_NE(std::find(ids.begin(), ids.end(), 1), ids.end()) << "the title is suppressed";
  EXPECT_NE(std::find(ids.begin(), ids.end(), 4), ids.end()) << "the horizontal margin";
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 99), ids.end());
  table->setTableStyle(QeDbObjectId());
  EXPECT_TRUE(table->tableStyleOverrides(ids));
  EXPECT_TRUE(ids.empty());
}

// A table open for read refuses a new style before any style is told: the
// two styles keep agreeing about which tables they serve.
TEST_F(TableInterfaceTest, AStyleChangeThatIsRefusedMovesNoReactor) {
  QeDbTableStylePtr second = QeDbTableStyle::createObject();
  const QeDbObjectId secondId = db->addObject(second.get());
  // The pointer is let go so that the style is closed and later opens, for reading its reactors or
  // for taking a table, are not blocked by this test.
  second.release();
  QeDbTablePtr table = styledTable({u"_DATA"});
  const QeDbObjectId id = table->objectId();
  table.release();
  // Opens the style just for the length of the check. Holding it open between checks could get in
  // the way of setTableStyle, which has to open the styles itself.
  const auto follows = [&](const QeDbObjectId& style) {
    return open<QeDbTableStyle>(style)->hasPersistentReactor(id);
  };
  ASSERT_TRUE(follows(styleId));
  table = open<QeDbTable>(id, QeDb::kForRead);
  // The second style is valid, so the table's open state is the one reason to refuse. The check
  // has to come before any reactor is moved, or the old style would lose a table that still uses
  // it.
  EXPECT_EQ(blkErrorCode([&] { table->setTableStyle(secondId); }), eQeNotOpenForWrite);
  EXPECT_TRUE(follows(styleId));
  EXPECT_FALSE(follows(secondId));
  table.release();
  table = open<QeDbTable>(id, QeDb::kForWrite);
  // Now the table is writable and the id belongs to a live object of another class. The class is
  // checked before the old style is told to let go, so both the reactor and the table's style id
  // stay.
  EXPECT_EQ(blkErrorCode([&] { table->setTableStyle(layerZero); }), eQeNotThatKindOfClass);
  EXPECT_TRUE(follows(styleId)) << "a refused style leaves the old one its table";
  EXPECT_EQ(table->tableStyle(), styleId);
}

// A link set on a cell is the content's: a data link object only, the
// cell's span left as it was (none: the link covers nothing until a file
// gives it a span).
TEST_F(TableInterfaceTest, DataLinksOfACellAreTheContents) {
  QeDbTablePtr table = styledTable({u"_DATA", u"_DATA"});
  QeSmartPtr<QeDbDataLink> link = QeDbDataLink::createObject();
  const QeDbObjectId linkId = db->addObject(link.get());
  // A layer is a valid object in the same database, so this is refused for its class. The null id
  // in the earlier test is refused differently, with eQeInvalidInput.
  EXPECT_EQ(blkErrorCode([&] { table->setDataLink(0, 1, layerZero); }), eQeNotThatKindOfClass);
  table->setDataLink(0, 1, linkId);
  const QeLinkedTableCell* cell = table->tableImpl()->contentImpl()->cellAt(0, 1);
  EXPECT_EQ(cell->dataLinkId, linkId);
  EXPECT_EQ(cell->linkedRowCount, 0);
  EXPECT_EQ(cell->linkedColumnCount, 0);
  // The two answers differ on purpose. isLinked goes by the link id stored in the cell, while
  // dataLink looks for a link whose span covers the cell, and a span of 0 rows by 0 columns covers
  // none.
  EXPECT_TRUE(table->tableImpl()->content->isLinked(0, 1));
  EXPECT_TRUE(table->dataLink(0, 1).isNull());
  EXPECT_EQ(table->tableImpl()->content->dataLinkRange(0, 1), QeCellRange());
}

namespace {
// A table a program derives, answering some operations its own way.
class NarrowTable : public QeObjectWithImpl<QeDbTable, QeDbTableImpl> {
public:
  // The content will hold three columns while this answers 1, so any operation that takes its
  // count from the content instead of asking the table gives a visibly different result.
  int numColumns() const override { return 1; }
  // Twice the real sum, so a scaling that starts from this virtual answer can be told apart from
  // one that adds up the columns itself.
  double width() const override { return 2.0 * QeDbTable::width(); }
  double minimumColumnWidth(int) const override { return 0.5; }
  // Counts the calls and then leaves the work to the base class, so the test can see that a range
  // was handed on here and still get the normal result.
  int setSubSelection(int row1, int row2, int column1, int column2) override {
    ++handed;
    return QeDbTable::setSubSelection(row1, row2, column1, column2);
  }
  // Its row 0 a header of its own height.
  int rowType(int row) const override { return row == 0 ? QeRowType::kRowTypeHeader : QeRowType::kRowTypeData; }
  // Row 0 answers a fixed 5.0 whatever the content holds for it; the other rows keep the base
  // class's height.
  double rowHeight(int row) const override { return row == 0 ? 5.0 : QeDbTable::rowHeight(row); }
  // Number of calls that came through the override above.
  int handed = 0;
};
}  // namespace

// The table's own operations reach a derived table's answers: the width
// the proportions start from, the column count a merge and the minimum
// width go by, the sub-selection a range is handed to, the row types and
// heights of the label rows.
TEST_F(TableInterfaceTest, OperationsAskTheTableItself) {
  // The plain pointer stays beside the smart one because handed is a member of the derived class.
  // The smart pointer adopts the reference that new created, so it alone owns the object and
  // narrow is good for as long as table lives.
  NarrowTable* narrow = new NarrowTable;
  QeDbTablePtr table(narrow, kQeAdoptRef);
  db->addObject(table.get());
  table->setSize(2, 3);
  table->setColumnWidthAll(1.0);
  // It answers twice the 3.0 its columns hold: each column takes a sixth.
  table->setWidth(3.0);
  // width() answers 2 * 3.0 = 6.0, so setWidth(3.0) scales by 3 / 6 and every 1.0 becomes 0.5. Had
  // the real sum of 3.0 been used, the columns would have stayed at 1.0.
  EXPECT_DOUBLE_EQ(table->columnWidth(0), 0.5);
  EXPECT_DOUBLE_EQ(table->columnWidth(2), 0.5);
  // Column 1 exists in the content but lies past the table's answer of one column, so the merge is
  // refused. The same two rows within column 0 are accepted.
  EXPECT_EQ(blkErrorCode([&] { table->mergeCells(0, 1, 0, 1); }), eQeInvalidInput);
  table->mergeCells(0, 1, 0, 0);
  EXPECT_TRUE(table->isMergedCell(1, 0));
  // One column of the overridden minimum 0.5. Counting the three columns in the content would give
  // 1.5.
  EXPECT_DOUBLE_EQ(table->minimumTableWidth(), 0.5);
  EXPECT_EQ(table->setSubSelectionRange(QeCellRange{0, 0, 1, 0}), 0);
  EXPECT_EQ(narrow->handed, 1);
  // Row 0 is a label row because the overridden rowType says header, and the sum is its overridden
  // height of 5.0. That leaves row 1 alone, the range from 1 up to but not including 2.
  table->tableImpl()->breakData.options = 0x2;
  int first = 0, end = 0;
  EXPECT_DOUBLE_EQ(table->labelRowsHeight(first, end), 5.0);
  EXPECT_EQ(std::make_pair(first, end), std::make_pair(1, 2));
}

// A size of one row or column is the content's to refuse (eQeInvalidIndex for a
// place it does not hold); a new row count keeps every column the table has,
// inserted ones too.
TEST_F(TableInterfaceTest, SizesGoThroughTheContentAndTheTablesCounts) {
  // With two columns, index 2 is the first one outside. Here a bad place gives eQeInvalidIndex,
  // unlike the cell setters, which answer eQeInvalidInput for a cell outside the table.
  QeDbTablePtr table = styledTable({u"_TITLE", u"_HEADER", u"_DATA"}, 2);
  EXPECT_EQ(blkErrorCode([&] { table->setColumnWidth(2, 1.0); }), eQeInvalidIndex);
  EXPECT_EQ(blkErrorCode([&] { table->setRowHeight(-1, 1.0); }), eQeInvalidIndex);
  EXPECT_EQ(blkErrorCode([&] { table->setRowHeight(0, 0.0); }), eQeInvalidInput);
  table->setColumnWidth(1, 2.5);
  EXPECT_DOUBLE_EQ(table->columnWidth(1), 2.5);

  // Both inserts are at the end and bring the table to 4 rows and 3 columns. setNumRows(5) then
  // has to pass on the present column count; a count remembered from before the insert would cut
  // the table back to 2 columns. The same is checked the other way round with setNumColumns(4).
  table->insertColumns(2, 1.0, 1);
  table->insertRows(3, 1.0, 1);
  table->setNumRows(5);
  EXPECT_EQ(table->numColumns(), 3);
  table->setNumColumns(4);
  EXPECT_EQ(table->numRows(), 5);
}

// A new style that cannot be opened to take the table (one busy telling its
// reactors of a change) is refused with the open's error: both styles and the
// table stay as they were, rather than the table leaving its style for one that
// does not know it. An erased style is no style at all (eQeInvalidInput).
TEST_F(TableInterfaceTest, AStyleThatCannotBeOpenedChangesNothing) {
  QeDbTableStylePtr second = QeDbTableStyle::createObject();
  const QeDbObjectId secondId = db->addObject(second.get());
  second.release();
  QeDbTableStylePtr gone = QeDbTableStyle::createObject();
  const QeDbObjectId goneId = db->addObject(gone.get());
  // Erased after it was added, so goneId is a real id whose object is gone. setTableStyle answers
  // eQeInvalidInput for it, while the grid getters, finding such an id already in the content,
  // raise eQeWasErased.
  gone->erase();
  gone.release();
  QeDbTablePtr table = styledTable({u"_DATA"});
  const QeDbObjectId id = table->objectId();
  table.release();
  table = open<QeDbTable>(id, QeDb::kForWrite);
  EXPECT_EQ(blkErrorCode([&] { table->setTableStyle(goneId); }), eQeInvalidInput);
  {
    // The flag is set by hand to stand for a style in the middle of telling its reactors of a
    // change, a state in which it cannot be opened for write. It is cleared before the pointer
    // closes the style at the end of the block, since the last step needs the same style to open
    // normally.
    QeDbObjectPtr notifying = secondId.openObjectOrThrow(QeDb::kForRead);
    notifying->impl()->setFlags(QeDbObjectFlags::kNotifying);
    EXPECT_EQ(blkErrorCode([&] { table->setTableStyle(secondId); }), eQeWasNotifying);
    notifying->impl()->clearFlags(QeDbObjectFlags::kNotifying);
  }
  // The style id is held in two places, the one tableStyle() answers from and the impl's own
  // tableStyleId. Both are checked, because a refusal that came after the first was written would
  // leave them apart.
  EXPECT_EQ(table->tableStyle(), styleId);
  EXPECT_EQ(table->tableImpl()->tableStyleId, styleId);
  EXPECT_TRUE(open<QeDbTableStyle>(styleId)->hasPersistentReactor(id));
  // The very call that was refused now succeeds, which shows that the flag was the only obstacle.
  // The table's id leaves the old style's reactors and joins the new one's, so exactly one of the
  // two styles follows the table.
  table->setTableStyle(secondId);
  EXPECT_FALSE(open<QeDbTableStyle>(styleId)->hasPersistentReactor(id));
  EXPECT_TRUE(open<QeDbTableStyle>(secondId)->hasPersistentReactor(id));
}
