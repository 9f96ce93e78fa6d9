// How the table data resolves what a place shows (content, cell, row,
// table format, table style, defaults), which setter values become
// overrides, rows and columns inserted as copies of another, and cell style
// names of a table content.

#include <gtest/gtest.h>

#include "../entities/BlockReferenceTestSupport.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

// Cell style ids, not positions. The cases that write s.cellStyles[1] after giving a row kTitleId
// count on that record standing at index 1 of a new style; styleRecord() looks the position up
// instead.
constexpr int kTitleId = 1;
constexpr int kDataId = 3;

// The cast narrows without a check, so the index has to fit in 16 bits.
QeCmColor aci(int index) {
  QeCmColor color;
  color.setColorIndex(static_cast<std::uint16_t>(index));
  return color;
}

// The base fixture provides db, and the style is added to it before a test body runs. Tests build
// their own contents with content() and reach below the setters through tableDataImpl() and
// styleData().
class FormattedTableDataTest : public BlockReferenceTest {
protected:
  // The base has to run first, since the style goes into its database. The table classes are
  // registered only while QeDbTableStyle has no descriptor, so a later test in the same process
  // does not register them twice; TearDown leaves them registered.
  void SetUp() override {
    BlockReferenceTest::SetUp();
    if (!QeDbTableStyle::desc()) qedbTableDataInitClasses();
    style = QeDbTableStyle::createObject();
    db->addObject(style.get());
  }
  void TearDown() override {
    // Released while its database still exists.
    style = QeDbTableStylePtr();
    BlockReferenceTest::TearDown();
  }

  // A rows x columns content, with the test's table style when asked.
  QeDbTableContentPtr content(int rows, int columns, bool withStyle) {
    // The content joins the database before it is sized and linked. Without withStyle no table
    // style id is set, and lookups end at the built-in defaults. With it the link goes to whatever
    // the style member holds at this moment, so a test that replaces the style must do so before
    // calling this.
    QeDbTableContentPtr c = QeDbTableContent::createObject();
    db->addObject(c.get());
    c->setSize(rows, columns);
    if (withStyle) c->setTableStyleId(style->objectId());
    return c;
  }

  // Direct access to the style's records. Writing here bypasses the setters, so a test can put in
  // a value without its override bit or a bit without its value.
  QeDbTableStyleImpl& styleData() { return *style->styleImpl(); }
  // The id must be one the style holds: the position found is used as an index with no check.
  QeCellStyle& styleRecord(int id) {
    return styleData().cellStyles[static_cast<std::size_t>(styleData().cellStyleIndexById(id))];
  }

  // Held open for the whole test, so styleData() can edit it after contents are linked to it. The
  // table-driven lookup test puts a new one here for each case.
  QeDbTableStylePtr style;
};

}  // namespace

TEST_F(FormattedTableDataTest, NewDataAnswersTheDefaultsAtEveryPlace) {
  QeDbTableContentPtr c = content(2, 3, false);
  // An index of -1 leaves that direction open: the four places are the whole table, row 1, column
  // 2 and cell (1,2).
  const std::pair<int, int> places[] = {{-1, -1}, {1, -1}, {-1, 2}, {1, 2}};
  for (auto [row, column] : places) {
    SCOPED_TRACE(testing::Message() << row << "," << column);
    EXPECT_EQ(c->alignment(row, column), 1);
    EXPECT_EQ(c->textHeight(row, column), 0.18);
    EXPECT_EQ(c->rotation(row, column), 0.0);
    EXPECT_EQ(c->scale(row, column), 1.0);
    EXPECT_TRUE(c->contentColor(row, column).isByBlock());
    EXPECT_EQ(c->backgroundColor(row, column).colorMethod(), QeCm::kNone);
    // Margin and grid line types are single bits from 1 to 32. That is why 3, which is two bits at
    // once, and 64, one bit past the last, are refused by the single-type getters further down.
    for (int type : {1, 2, 4, 8, 16, 32}) {
      EXPECT_EQ(c->margin(row, column, type), 0.06);
      EXPECT_EQ(c->gridLineWeight(row, column, type), -2);
      EXPECT_EQ(c->gridDoubleLineSpacing(row, column, type), 0.045);
    }
    EXPECT_TRUE(c->textStyle(row, column).isNull());
  }
  EXPECT_EQ(c->flowDirection(), 0);
  EXPECT_EQ(c->cellStyle(0, 0), QeString());
  // Places that do not exist and values that are never valid.
  EXPECT_EQ(blkErrorCode([&] { c->alignment(2, 0); }), eQeInvalidInput);
  // The background of a place that does not exist answers eQeIsWriteProtected.
  EXPECT_EQ(blkErrorCode([&] { c->backgroundColor(0, 3); }), eQeIsWriteProtected);
  // Even None, the value that clears a background on an existing cell, is refused for row 2 of a
  // grid whose last row is 1.
  EXPECT_EQ(blkErrorCode([&] { c->setBackgroundColor(2, 0, QeCmColor(QeCm::kNone)); }), eQeIsWriteProtected);
  EXPECT_EQ(blkErrorCode([&] { c->margin(0, 0, 3); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->gridColor(0, 0, 64); }), eQeInvalidInput);
  // Unlike alignment(), a text style asked for outside the grid gives a null id and no error.
  EXPECT_TRUE(c->textStyle(5, 5).isNull());
  // Reading and writing differ here: column 3 is past the last column, 2, and still answers the
  // default 1, while setting a layout on column 1, which exists, is refused.
  EXPECT_EQ(c->contentLayout(-1, 3), 1);
  EXPECT_EQ(blkErrorCode([&] { c->setContentLayout(-1, 1, 2); }), eQeInvalidInput);
  // A text height has to be above zero; zero itself is refused just as a negative height is.
  EXPECT_EQ(blkErrorCode([&] { c->setTextHeight(0, 0, 0.0); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->setTextHeight(0, 0, -1.0); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->reservedFormatOperation1(); }), eQeNotImplementedYet);
}

// Each case writes records directly and asks one place; the level that
// answers is the first that overrides, the table format before the row
// only for margins.
TEST_F(FormattedTableDataTest, EachPropertyComesFromTheFirstLevelThatOverridesIt) {
  // One row of the lookup table: setUp edits the raw records, ask reads through the public
  // interface. The answer is a double so that alignments, line weights and lengths fit one table;
  // integers of this size convert exactly.
  struct Case {
    const char* what;
    bool withStyle;
    std::function<void(QeDbLinkedTableDataImpl&, QeDbTableStyleImpl&)> setUp;
    std::function<double(QeDbTableContent&)> ask;
    double expected;
  };
  using D = QeDbLinkedTableDataImpl;
  using S = QeDbTableStyleImpl;
  const std::vector<Case> cases = {
      {"a table format value without its bit is no override", true,
       [](D& d, S&) {
         // The style of kDataId gives alignment 2. The 5 in the table format has no override bit,
         // so the lookup passes it by and reaches the style.
         d.rows[0].cellStyleId = kDataId;
         d.tableFormat.content.alignment = 5;
       },
       [](QeDbTableContent& c) { return double(c.alignment(0, 0)); }, 2.0},
      {"the row's cell style answers a cell", true,
       [](D& d, S& s) {
         // Cell (0,1) has no style of its own, so it takes the row's title style, whose alignment
         // was changed to 8.
         d.rows[0].cellStyleId = kTitleId;
         s.cellStyles[1].content.alignment = 8;
       },
       [](QeDbTableContent& c) { return double(c.alignment(0, 1)); }, 8.0},
      {"the cell's own style before its row's", true,
       [](D& d, S& s) {
         // The row's title style would give 8. The cell names kDataId itself, so the answer is
         // that style's 2 and the row's style is not used.
         d.rows[0].cellStyleId = kTitleId;
         d.rows[0].cells[1].cellStyleId = kDataId;
         s.cellStyles[1].content.alignment = 8;
       },
       [](QeDbTableContent& c) { return double(c.alignment(0, 1)); }, 2.0},
      {"a row override before the style", true,
       [](D& d, S&) {
         d.rows[1].format.tableOverrides |= QeCellOverride::kTextHeight;
         d.rows[1].format.content.textHeight = 0.7;
       },
       [](QeDbTableContent& c) { return c.textHeight(1, 0); }, 0.7},
      {"the content's own word counts on the first record", false,
       [](D& d, S&) {
         // A record has two override words: tableOverrides on the format and overrides on its
         // content part. For a content's record the second one counts, so 0.4 is found before the
         // row's 0.7.
         auto& k = d.rows[1].cells[0].contents.emplace_back();
         k.format.content.overrides |= QeCellOverride::kTextHeight;
         k.format.content.textHeight = 0.4;
         d.rows[1].format.tableOverrides |= QeCellOverride::kTextHeight;
         d.rows[1].format.content.textHeight = 0.7;
       },
       [](QeDbTableContent& c) { return c.textHeight(1, 0); }, 0.4},
      {"on the cell's record below a content only the table word counts", false,
       [](D& d, S&) {
         // Same bit and value as a content would use, but written on the cell's record, where this
         // lookup reads tableOverrides. The 0.4 is skipped and the default 0.18 answers.
         d.rows[1].cells[0].contents.emplace_back();
         d.rows[1].cells[0].format.content.overrides |= QeCellOverride::kTextHeight;
         d.rows[1].cells[0].format.content.textHeight = 0.4;
       },
       [](QeDbTableContent& c) { return c.textHeight(1, 0); }, 0.18},
      {"a column's record never answers for a cell", false,
       [](D& d, S&) {
         // The question packs two answers into one number: the cell gives 0 and the column 1.5, so
         // 0 + 10 * 1.5 = 15. If the column's value reached the cell, the sum would be 16.5.
         d.columns[0].format.tableOverrides |= QeCellOverride::kRotation;
         d.columns[0].format.content.rotation = 1.5;
       },
       [](QeDbTableContent& c) { return c.rotation(0, 0) + 10 * c.rotation(-1, 0); }, 15.0},
      {"margins: the table format before the row", false,
       [](D& d, S&) {
         // Type bits map to array positions in order: type 1 is margins[0], type 2 is margins[1],
         // type 8 is margins[3]. Both levels override the top margin here, and the table's 0.3 is
         // met before the row's 0.4.
         d.tableFormat.tableOverrides |= QeCellOverride::kMarginTop;
         d.tableFormat.margins[0] = 0.3;
         d.rows[0].format.tableOverrides |= QeCellOverride::kMarginTop;
         d.rows[0].format.margins[0] = 0.4;
       },
       [](QeDbTableContent& c) { return c.margin(0, 0, 1); }, 0.3},
      {"the table's margin from the style's table cell style", true,
       [](D&, S& s) { s.tableCellStyle.margins[3] = 0.9; },
       [](QeDbTableContent& c) { return c.margin(-1, -1, 8); }, 0.9},
      {"a zero block scale on a content is no scale", false,
       [](D& d, S&) {
         // The override bit is set, yet a scale of 0.0 is treated as no answer and the search goes
         // on down to the default 1.0.
         auto& k = d.rows[0].cells[0].contents.emplace_back();
         k.format.content.overrides |= QeCellOverride::kBlockScale;
         k.format.content.blockScale = 0.0;
       },
       [](QeDbTableContent& c) { return c.scale(0, 0); }, 1.0},
      {"the cell's own block scale under a zero content scale", false,
       [](D& d, S&) {
         // The zero on the content is skipped as in the case before, but now the cell's record has
         // its own bit in tableOverrides, so the search stops there with 2.5.
         auto& k = d.rows[0].cells[0].contents.emplace_back();
         k.format.content.overrides |= QeCellOverride::kBlockScale;
         k.format.content.blockScale = 0.0;
         d.rows[0].cells[0].format.tableOverrides |= QeCellOverride::kBlockScale;
         d.rows[0].cells[0].format.content.blockScale = 2.5;
       },
       [](QeDbTableContent& c) { return c.scale(0, 0); }, 2.5},
      {"a grid line from the neighbour's facing line", false,
       [](D& d, S&) {
         QeGridFormat* g = d.rows[0].cells[0].format.gridFormat(4);
         g->overrides |= QeGridOverride::kLineWeight;
         g->lineWeight = 50;
       },
       [](QeDbTableContent& c) { return double(c.gridLineWeight(1, 0, 1)); }, 50.0},
      {"the cell's own grid line before the neighbour's", false,
       [](D& d, S&) {
         // Both sides of the shared edge carry a weight. The cell that is asked reads its own side
         // first, so 35 wins over 50.
         d.rows[0].cells[0].format.gridFormat(4)->overrides |= QeGridOverride::kLineWeight;
         d.rows[0].cells[0].format.gridFormat(4)->lineWeight = 50;
         d.rows[1].cells[0].format.gridFormat(1)->overrides |= QeGridOverride::kLineWeight;
         d.rows[1].cells[0].format.gridFormat(1)->lineWeight = 35;
       },
       [](QeDbTableContent& c) { return double(c.gridLineWeight(1, 0, 1)); }, 35.0},
      {"a grid line from the style's row cell style", true,
       [](D& d, S& s) {
         // Only the value is written on the style's line, with no override bit set beside it, and
         // cell (1,1) still gets it through the style of its row.
         d.rows[1].cellStyleId = kTitleId;
         s.cellStyles[1].gridFormat(8)->lineStyle = 2;
       },
       [](QeDbTableContent& c) { return double(c.gridLineStyle(1, 1, 8)); }, 2.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new style for each case keeps edits to cellStyles, such as the alignment 8, from leaking
    // into the next one. It has to be in place before content() links to it and styleData() reads
    // it.
    style = QeDbTableStyle::createObject();
    db->addObject(style.get());
    QeDbTableContentPtr c = content(2, 2, k.withStyle);
    // The 2 x 2 grid must exist by now, since the setUp functions index rows, columns and cells
    // directly.
    k.setUp(*c->tableDataImpl(), styleData());
    EXPECT_EQ(k.ask(*c), k.expected);
  }
}

TEST_F(FormattedTableDataTest, ContentFormsAskTheContentThenTheStyle) {
  QeDbTableContentPtr c = content(1, 1, false);
  QeDbLinkedTableDataImpl& d = *c->tableDataImpl();
  // Two contents, numbered 0 and 1, so that what is set on content 1 can be told apart from what
  // the cell as a whole answers.
  d.rows[0].cells[0].contents.resize(2);
  // Without an override or a style: a content answers None, the cell ByBlock.
  EXPECT_EQ(c->contentColor(0, 0, 1).colorMethod(), QeCm::kNone);
  EXPECT_TRUE(c->contentColor(0, 0).isByBlock());
  // Asking for a content number the cell does not hold gives the cell's answer, ByBlock, and no
  // error. The setter is stricter: number 2, the first past the end, is refused below.
  EXPECT_TRUE(c->contentColor(0, 0, 7).isByBlock());
  c->setContentColor(0, 0, 1, aci(3));
  EXPECT_EQ(c->contentColor(0, 0, 1), aci(3));
  // The colour set on content 1 stays there; the cell form does not pick it up.
  EXPECT_TRUE(c->contentColor(0, 0).isByBlock());
  // The text height of a content asks the row after itself.
  d.rows[0].format.tableOverrides |= QeCellOverride::kTextHeight;
  d.rows[0].format.content.textHeight = 0.6;
  EXPECT_EQ(c->textHeight(0, 0, 1), 0.6);
  c->setTextHeight(0, 0, 1, 0.2);
  EXPECT_EQ(c->textHeight(0, 0, 1), 0.2);
  // Content 0 got no height of its own, so it still sees the row's 0.6 after content 1 was set to
  // 0.2.
  EXPECT_EQ(c->textHeight(0, 0, 0), 0.6);
  EXPECT_EQ(blkErrorCode([&] { c->setContentColor(0, 0, 2, aci(1)); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->textHeight(1, 0, 0); }), eQeInvalidInput);
  // Auto scale belongs to block contents.
  EXPECT_EQ(blkErrorCode([&] { c->setAutoScale(0, 0, 1, true); }), eQeInvalidInput);
  // The cell form differs from the content form just above: with no block content in the cell it
  // raises no error, it simply has no effect.
  c->setAutoScale(0, 0, true);
  EXPECT_FALSE(c->isAutoScale(0, 0));
  // Changing the kind directly is enough for the same call to take hold. The flag then reads the
  // same through the cell form and through content 0, and clearing it by content number clears it
  // for the cell.
  d.rows[0].cells[0].contents[0].kind = kCellContentBlock;
  c->setAutoScale(0, 0, true);
  EXPECT_TRUE(c->isAutoScale(0, 0));
  EXPECT_TRUE(c->isAutoScale(0, 0, 0));
  c->setAutoScale(0, 0, 0, false);
  EXPECT_FALSE(c->isAutoScale(0, 0));
}

TEST_F(FormattedTableDataTest, SettersStoreOnlyWhatDiffersFromTheLevelAbove) {
  QeDbTableContentPtr c = content(2, 2, true);
  QeDbLinkedTableDataImpl& d = *c->tableDataImpl();
  d.rows[0].cellStyleId = kTitleId;
  d.rows[1].cellStyleId = kDataId;
  // The title style gets 4 so that it differs from the 2 of the data style; an alignment read back
  // then tells which style answered.
  styleRecord(kTitleId).content.alignment = 4;

  // A row: the value its cell style gives drops the override.
  c->setAlignment(0, -1, 6);
  EXPECT_TRUE(d.rows[0].format.tableOverrides & QeCellOverride::kAlignment);
  EXPECT_EQ(c->alignment(0, 1), 6);
  c->setAlignment(0, -1, 4);
  // Both override words are checked, because a bit left in either one would mean the override was
  // not fully dropped.
  EXPECT_FALSE((d.rows[0].format.tableOverrides | d.rows[0].format.content.overrides) & QeCellOverride::kAlignment);
  EXPECT_EQ(c->alignment(0, 1), 4);

  // A cell: the value its row resolves to drops the override.
  c->setAlignment(0, 1, 9);
  EXPECT_EQ(c->alignment(0, 1), 9);
  // The 9 belongs to cell (0,1) alone; its neighbour still resolves to the row's 4.
  EXPECT_EQ(c->alignment(0, 0), 4);
  c->setAlignment(0, 1, 4);
  EXPECT_FALSE(d.rows[0].cells[1].format.tableOverrides & QeCellOverride::kAlignment);

  // The table and columns keep the value without an override.
  c->setAlignment(-1, -1, 5);
  EXPECT_EQ(d.tableFormat.content.alignment, 5);
  // Row 1 has the data style, which answers 2; the 5 just stored in the table format carries no
  // bit and is passed over.
  EXPECT_EQ(c->alignment(1, 0), 2);

  // Colours compare by value.
  styleRecord(kTitleId).content.contentColor = aci(5);
  c->setContentColor(0, -1, aci(5));
  EXPECT_FALSE(d.rows[0].format.tableOverrides & QeCellOverride::kContentColor);
  c->setContentColor(0, 0, aci(6));
  EXPECT_EQ(c->contentColor(0, 0), aci(6));

  // Text styles: a valid id only.
  EXPECT_EQ(blkErrorCode([&] { c->setTextStyle(0, 0, QeDbObjectId()); }), eQeInvalidInput);
  c->setTextStyle(1, 1, standardStyle);
  EXPECT_EQ(c->textStyle(1, 1), standardStyle);

  // A background of None is no override and no fill.
  c->setBackgroundColor(1, 0, aci(2));
  EXPECT_EQ(c->backgroundColor(1, 0), aci(2));
  EXPECT_TRUE(d.rows[1].cells[0].format.backgroundFill);
  c->setBackgroundColor(1, 0, QeCmColor(QeCm::kNone));
  EXPECT_FALSE(d.rows[1].cells[0].format.backgroundFill);
  EXPECT_FALSE(d.rows[1].cells[0].format.tableOverrides & QeCellOverride::kBackgroundColor);

  // Margins and grid lines by masks of types.
  c->setMargin(1, 1, 1 | 8, 0.25);
  EXPECT_EQ(c->margin(1, 1, 1), 0.25);
  EXPECT_EQ(c->margin(1, 1, 8), 0.25);
  // The mask 1 | 8 touches two margins only; type 2 was not in it and still comes from the style's
  // margins[1].
  EXPECT_EQ(c->margin(1, 1, 2), styleRecord(kDataId).margins[1]);
  c->setGridColor(1, 1, 1 | 32, aci(4));
  EXPECT_EQ(c->gridColor(1, 1, 32), aci(4));
  EXPECT_EQ(c->gridColor(0, 1, 4), aci(4)) << "the cell above sees the line it shares";
  EXPECT_EQ(c->gridOverrides(1, 1, 1), QeGridOverride::kColor);
  QeGridProperty asked;
  // The mask names the properties a call deals with. Here it asks for two at once, though only the
  // colour is compared.
  asked.propertyMask = QeGridOverride::kColor | QeGridOverride::kLineWeight;
  c->getGridProperty(1, 1, 32, asked);
  EXPECT_EQ(asked.color, aci(4));
  QeGridProperty set;
  set.propertyMask = QeGridOverride::kVisibility;
  set.visibility = 1;
  // The range is {top, left, bottom, right} with both ends included, so {0, 0, 1, 1} is the whole
  // 2 x 2 grid, as the loop below confirms.
  c->setGridProperty(QeCellRange{0, 0, 1, 1}, 8, set);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k) EXPECT_EQ(c->gridVisibility(r, k, 8), 1);
  c->removeAllOverrides(1, 1);
  EXPECT_EQ(c->gridOverrides(1, 1, 32), 0);
  EXPECT_EQ(c->cellOverrides(1, 1, 0), 0);

  // Flow direction: an override where it differs from the style.
  c->setFlowDirection(1);
  EXPECT_EQ(c->flowDirection(), 1);
  EXPECT_TRUE(d.tableFormat.tableOverrides & QeCellOverride::kFlowDirection);
  // The new style's direction is 0, so 1 had to be stored as an override, while 0 matches the
  // style and removes the bit again.
  c->setFlowDirection(0);
  EXPECT_EQ(c->flowDirection(), 0);
  EXPECT_FALSE(d.tableFormat.tableOverrides & QeCellOverride::kFlowDirection);

  // A locked format refuses every editable setter and changes nothing.
  d.rows[1].cells[0].state = kCellStateFormatLocked;
  EXPECT_FALSE(c->isFormatEditable(1, 0));
  // The refusal comes back as the plain number 99, not as one of the named codes used elsewhere in
  // these tests.
  EXPECT_EQ(blkErrorCode([&] { c->setAlignment(1, 0, 7); }), 99);
  EXPECT_EQ(blkErrorCode([&] { c->setTextHeight(1, 0, 1.0); }), 99);
  EXPECT_EQ(blkErrorCode([&] { c->setBackgroundColor(1, 0, aci(1)); }), 99);
  EXPECT_EQ(c->alignment(1, 0), 2);
  // Zero can be expected for the whole word only because the background set on this cell earlier
  // was taken back with None, which dropped its bit.
  EXPECT_EQ(d.rows[1].cells[0].format.tableOverrides, 0);
}

TEST_F(FormattedTableDataTest, FlowDirectionWithoutAStyleIsAnOverride) {
  QeDbTableContentPtr c = content(1, 1, false);
  // With no style to compare against, the value 1 can only be answered later if its bit is stored
  // in the table format.
  c->setFlowDirection(1);
  EXPECT_EQ(c->flowDirection(), 1);
  EXPECT_TRUE(c->tableDataImpl()->tableFormat.tableOverrides & QeCellOverride::kFlowDirection);
}

// A 4 x 6 content whose row 1 (column 1) is the source.
TEST_F(FormattedTableDataTest, InsertedRowsAndColumnsCopyTheirSource) {
  QeDbTableContentPtr c = content(4, 6, false);
  QeDbLinkedTableDataImpl& d = *c->tableDataImpl();
  d.rows[1].height = 2.5;
  d.rows[1].cellStyleId = kTitleId;
  d.rows[1].format.content.alignment = 7;
  QeCellContent& source = d.rows[1].cells[0].contents.emplace_back();
  source.kind = kCellContentValue;
  source.value.setString(QeString(u"keep out"));
  // The height is stored without an override bit, so the copy is seen to take the plain field
  // values of a format and not only the overridden ones.
  source.format.content.textHeight = 0.9;
  d.rows[1].cells[0].state = kCellStateContentLocked;
  c->merge({1, 2, 1, 4});  // one row: copied
  // Rows 1 to 2 straddle the insertion point at row 2, so two new rows push the bottom from 2 to 4
  // and the range ends as {1, 0, 4, 1}.
  c->merge({1, 0, 2, 1});  // two rows: not copied

  // The arguments are the place, the source row and the count; the result is the index of the
  // first new row. Four rows become six, the new ones being 2 and 3, and the source stays at 1
  // because it lies above them.
  EXPECT_EQ(c->insertRowsAndInherit(2, 1, 2), 2);
  ASSERT_EQ(c->numRows(), 6);
  for (int j : {2, 3}) {
    EXPECT_EQ(d.rows[j].height, 2.5);
    EXPECT_EQ(d.rows[j].cellStyleId, kTitleId);
    EXPECT_EQ(d.rows[j].format.content.alignment, 7);
    const QeLinkedTableCell& cell = d.rows[j].cells[0];
    ASSERT_EQ(cell.contents.size(), 1u);
    EXPECT_EQ(cell.contents[0].kind, kCellContentValue);
    // The copy keeps the kind and format of a content but empties its value, and the cell's lock
    // state is reset too, so new rows start blank and editable.
    EXPECT_TRUE(cell.contents[0].value.toString().isEmpty());
    EXPECT_EQ(cell.contents[0].format.content.textHeight, 0.9);
    EXPECT_EQ(cell.state, 0);
  }
  // The two-row range grew over the insertion; the one-row range was copied.
  EXPECT_EQ(d.mergedRanges,
            (std::vector<QeCellRange>{{1, 2, 1, 4}, {1, 0, 4, 1}, {2, 2, 2, 4}, {3, 2, 3, 4}}));

  // No source, or the source is the first new row: plain insertion.
  EXPECT_EQ(c->insertRowsAndInherit(-1, -1, 1), 6);
  // Source and place are both 0, so nothing is inherited and the new row has the default height
  // 0.0.
  EXPECT_EQ(c->insertRowsAndInherit(0, 0, 1), 0);
  EXPECT_EQ(d.rows[0].height, 0.0);
  // A count of zero is refused, and so is a source row of 40, far past the end of the grid.
  EXPECT_EQ(blkErrorCode([&] { c->insertRowsAndInherit(0, 1, 0); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->insertRowsAndInherit(0, 40, 1); }), eQeInvalidInput);

  // Columns: the source column's width and one-column merges.
  QeDbTableContentPtr k = content(3, 3, false);
  QeDbLinkedTableDataImpl& e = *k->tableDataImpl();
  e.columns[1].width = 4.0;
  e.rows[0].cells[1].cellStyleId = kDataId;
  // The range spans rows 0 to 1 but only column 1, so it counts as a one-column merge and is
  // repeated for the new column as {0, 3, 1, 3}.
  k->merge({0, 1, 1, 1});
  // A place of -1 appends, so the new column gets index 3, and with it the width and cell styles
  // of column 1.
  EXPECT_EQ(k->insertColumnsAndInherit(-1, 1, 1), 3);
  EXPECT_EQ(k->columnWidth(3), 4.0);
  EXPECT_EQ(e.rows[0].cells[3].cellStyleId, kDataId);
  EXPECT_EQ(e.mergedRanges, (std::vector<QeCellRange>{{0, 1, 1, 1}, {0, 3, 1, 3}}));
}

TEST_F(FormattedTableDataTest, MergesAreEntriesOfTheList) {
  QeDbTableContentPtr c = content(3, 3, false);
  c->merge({0, 0, 1, 1});
  c->merge({0, 0, 1, 1});
  // The list does not filter duplicates: merging the same range twice gives two entries. One
  // unmerge further down removes both.
  EXPECT_EQ(c->tableDataImpl()->mergedRanges.size(), 2u);
  EXPECT_TRUE(c->isMerged(1, 1));
  EXPECT_FALSE(c->isMerged(2, 2));
  // Four times -1 is the answer for a cell that lies in no range.
  EXPECT_EQ(c->getMergeRange(2, 2), (QeCellRange{-1, -1, -1, -1}));
  EXPECT_EQ(c->getMergeRange(1, 0), (QeCellRange{0, 0, 1, 1}));
  c->unmerge({0, 0, 1, 1});
  EXPECT_FALSE(c->isMerged(0, 0));
}

// An unmerge takes every range of its top row, bottom row and left column
// that reaches at least to its right column; ranges are {top, left, bottom,
// right}.
TEST_F(FormattedTableDataTest, UnmergeTakesTheRangesItsFirstColumnsStart) {
  const std::vector<QeCellRange> held = {{0, 0, 1, 2}, {0, 0, 1, 1}, {1, 3, 2, 3}};
  struct Case {
    const char* what;
    QeCellRange given;
    std::vector<QeCellRange> left;
  };
  // Traced for a given right column of 1: the held ranges from (0,0) end at columns 2 and 1, both
  // reach 1, so both go. With 2 only the wider one goes, and with 3 neither reaches far enough.
  // The order of the ranges that remain is compared too.
  const Case cases[] = {
      {"the first column of both", {0, 0, 1, 0}, {{1, 3, 2, 3}}},
      {"the narrower one exactly", {0, 0, 1, 1}, {{1, 3, 2, 3}}},
      {"the wider one exactly", {0, 0, 1, 2}, {{0, 0, 1, 1}, {1, 3, 2, 3}}},
      {"past the right column", {0, 0, 1, 3}, held},
      {"another bottom row", {0, 0, 2, 1}, held},
      {"another top row", {1, 0, 1, 1}, held},
      {"another left column", {0, 1, 1, 2}, held},
      {"a cell inside", {1, 1, 1, 1}, held},
  };
  for (const Case& k : cases) {
    // Every case starts from a fresh content. Four columns are needed for the held range in column
    // 3.
    QeDbTableContentPtr c = content(3, 4, false);
    for (const QeCellRange& r : held) c->merge(r);
    c->unmerge(k.given);
    EXPECT_EQ(c->tableDataImpl()->mergedRanges, k.left) << k.what;
  }
}

TEST_F(FormattedTableDataTest, CellStyleNamesNeedAStyle) {
  QeDbTableContentPtr bare = content(2, 2, false);
  EXPECT_EQ(blkErrorCode([&] { bare->setCellStyle(0, 0, QeString(u"_DATA")); }), eQeNotApplicable);

  QeDbTableContentPtr c = content(2, 2, true);
  // The table as a whole takes no cell style name; rows, columns and cells do.
  EXPECT_EQ(blkErrorCode([&] { c->setCellStyle(-1, -1, QeString(u"_DATA")); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->setCellStyle(2, 0, QeString(u"_DATA")); }), eQeInvalidInput);
  c->setCellStyle(0, -1, QeString(u"_TITLE"));
  EXPECT_EQ(c->cellStyle(0, 1), QeString(u"_TITLE")) << "a cell without its own takes its row's";
  c->setCellStyle(0, 1, QeString(u"_HEADER"));
  EXPECT_EQ(c->cellStyle(0, 1), QeString(u"_HEADER"));
  // A name the style does not hold: a row falls back to "_DATA", a cell to
  // none (then its row's).
  c->setCellStyle(1, -1, QeString(u"nothing"));
  EXPECT_EQ(c->cellStyle(1, -1), QeString(u"_DATA"));
  c->setCellStyle(0, 1, QeString(u"nothing"));
  EXPECT_EQ(c->cellStyle(0, 1), QeString(u"_TITLE"));
  c->setCellStyle(-1, 1, QeString(u"_HEADER"));
  EXPECT_EQ(c->cellStyle(-1, 1), QeString(u"_HEADER"));

  // An id of another kind of object is accepted, and the first question
  // that reaches the style says so.
  c->setTableStyleId(standardStyle);
  EXPECT_EQ(blkErrorCode([&] { c->alignment(0, 0); }), eQeNotThatKindOfClass);
}

TEST_F(FormattedTableDataTest, RowsColumnsNamesAndCopyOptions) {
  QeDbTableContentPtr c = QeDbTableContent::createObject();
  // A new content already has one column and one row, even outside a database and without
  // setSize(). Appending two columns therefore starts at index 1 and gives three.
  EXPECT_EQ(c->insertColumns(-1, 2), 1);
  EXPECT_EQ(c->numColumns(), 3);
  // A place past the end is treated as the end: with one row present, asking for 5 inserts at 1.
  EXPECT_EQ(c->insertRows(5, 1), 1);
  EXPECT_EQ(c->appendRows(2), 2);
  EXPECT_EQ(blkErrorCode([&] { c->appendColumns(0); }), eQeInvalidInput);
  c->setColumnName(1, QeString(u"Qty"));
  // Naming a column that does not exist is ignored without an error, just as reading the name of
  // column -1 gives an empty string.
  c->setColumnName(7, QeString(u"none"));
  EXPECT_EQ(c->columnName(1), QeString(u"Qty"));
  EXPECT_EQ(c->columnName(-1), QeString());
  EXPECT_TRUE(c->canInsert(0, true));

  // What a copy takes besides cells and row formats, by its option bits.
  struct Case {
    // Merged ranges work the other way round from the rest: they are copied unless
    // kCopySkipMergedRanges is given, so options 0 still expects them.
    int options;
    bool heights, widths, format, ranges;
  };
  const Case cases[] = {
      {0, false, false, false, true},
      {kCopyRowHeights | kCopyColumnWidths, true, true, false, true},
      {kCopyTableFormat | kCopySkipMergedRanges, false, false, true, false},
  };
  QeDbTableContentPtr source = content(2, 2, false);
  QeDbLinkedTableDataImpl& s = *source->tableDataImpl();
  // The values differ from the defaults of a new content (height 0.0, width 1.0, alignment 1), so
  // a copied field can be told from an untouched one.
  s.rows[1].height = 3.0;
  s.columns[1].width = 5.0;
  s.tableFormat.content.alignment = 9;
  s.rows[1].cells[1].toolTip = QeString(u"tip");
  source->merge({0, 0, 1, 0});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    QeDbTableContentPtr target = content(3, 3, false);
    target->copyFrom(source.get(), k.options);
    const QeDbLinkedTableDataImpl& t = *target->tableDataImpl();
    EXPECT_EQ(t.rows[1].cells[1].toolTip, QeString(u"tip"));
    EXPECT_EQ(t.rows[1].height, k.heights ? 3.0 : 0.0);
    EXPECT_EQ(t.columns[1].width, k.widths ? 5.0 : 1.0);
    EXPECT_EQ(t.tableFormat.content.alignment, k.format ? 9 : 1);
    EXPECT_EQ(t.mergedRanges.size(), k.ranges ? 1u : 0u);
  }
  // A destination before the grid, or a block that does not fit: nothing.
  QeDbTableContentPtr target = content(3, 3, false);
  target->copyFrom(source.get(), 0, QeCellRange{0, 0, 1, 1}, -1, 0);
  // The 2 x 2 block placed at (2,2) would need row and column 3, one past the end of the target.
  // Options 0 would bring the merged range along, so an empty list shows that nothing was copied.
  target->copyFrom(source.get(), 0, QeCellRange{0, 0, 1, 1}, 2, 2);
  EXPECT_TRUE(target->tableDataImpl()->mergedRanges.empty());
  EXPECT_TRUE(target->tableDataImpl()->rows[0].cells[0].toolTip.isEmpty());

  target->removeAll();
  EXPECT_EQ(target->numRows(), 0);
  EXPECT_EQ(target->numColumns(), 0);
  EXPECT_TRUE(target->tableDataImpl()->mergedRanges.empty());
}
