// The per-cell form of tables: its properties read through the table
// style and stored only where they differ, its checksums, override words
// and merges, the content made from it, and a restore that fails.

#include "DwgLoadSupport.h"
#include "tests/database/core/CoreTestFilers.h"

#include <functional>
#include <string>
#include <vector>

#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/text/tables/QeDbDataTable.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

class TableLegacy : public DwgLoadTest {
protected:
  void SetUp() override { db = dwgNewDatabase(); }

  QeDbTablePtr newTable() {
    QeDbTablePtr table = QeDbTable::createObject();
    db->addObject(table.get());
    return table;
  }

  QeDbDatabasePtr db;
};

}  // namespace

namespace {

// A legacy table of rows x columns text cells with unit sizes.
void makeLegacy(QeDbTableImpl* t, int rows, int columns) {
  t->numRows = static_cast<std::uint32_t>(rows);
  t->numColumns = static_cast<std::uint32_t>(columns);
  t->rowHeights.assign(static_cast<std::size_t>(rows), 1.0);
  t->columnWidths.assign(static_cast<std::size_t>(columns), 2.0);
  t->cells.assign(static_cast<std::size_t>(rows), std::vector<QeDbTableCell>(static_cast<std::size_t>(columns)));
}

int ansi1252() {
  for (int id = 0; id < kQeCodePageCount; ++id)
    if (QeString(CodePageName(id)) == QeString(u"ansi_1252")) return id;
  return 0;
}

}  // namespace

TEST_F(TableLegacy, CellChecksumIsTheWeightedSumOfTheDrawingsBytes) {
  const int cp = ansi1252();
  EXPECT_EQ(qedbTableTextChecksum(QeString(u"abc"), cp), 590.0);
  EXPECT_EQ(qedbTableTextChecksum(QeString(), cp), 0.0);
  // 0xE9 counts as a signed byte.
  EXPECT_EQ(qedbTableTextChecksum(QeString(u"\u00e9"), cp), -23.0);
  EXPECT_EQ(qedbTableTextChecksum(QeString(u"a\u00e9"), cp), 97.0 - 46.0);
}

// An older release's cell data comes back only where it still fits: the
// value and extended flags while the text gives the checksum, the override
// word while its cell-property bits are the cell's.
TEST_F(TableLegacy, ACellRestoresFromItsChecksumOnlyWhileItsTextGivesIt) {
  const int cp = ansi1252();
  QeValue kept;
  kept.setString(QeString(u"kept value"));
  QeSmartPtr<QeDbXrecord> data = QeDbXrecord::createObject();
  QeResBufPtr chain = kept.toResBuf();
  data->setFromRbChain(chain.get());
  struct Case {
    const char16_t* text;
    std::int32_t storedOverrides;
    bool restored;
    std::int32_t wantOverrides;
  };
  const Case cases[] = {
      {u"abc", 0x40010, true, 0x40010},   // bits above the 18 come back
      {u"abd", 0x40010, false, 0x40010},  // the override word goes by its own test
      {u"abc", 0x40020, true, 0x10},      // other cell bits: the cell's word stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.text).toUtf8() + " " + std::to_string(c.storedOverrides));
    QeDbTableCell cell;
    cell.value.setString(QeString(c.text));
    cell.overrideFlags = 0x10;
    cell.extendedFlags = 1;
    EXPECT_EQ(cell.valueText(), QeString(c.text));
    cell.restoreFromChecksum(590.0, c.storedOverrides, 7, data.get(), cp, db.get());
    EXPECT_EQ(cell.extendedFlags, c.restored ? 7 : 1);
    EXPECT_EQ(cell.valueText(), QeString(c.restored ? u"kept value" : c.text));
    EXPECT_EQ(cell.overrideFlags, c.wantOverrides);
  }
}

TEST_F(TableLegacy, OverrideWordsComeOnlyFromTheFourRangesOfIds) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 3, 2);
  QeTableVariant v;
  v.setInt16(5);
  for (int id : {0, 15, 27, 39, 41, 58, 71, 88, 117, 118, 200}) t->setProperty(id, v);
  t->cells[1][1].setProperty(130, v);
  t->recomputeOverrideFlags();
  EXPECT_EQ(t->overrideFlags, 1 << 14);  // no bit 31 from id 0, nothing from 27 or 39
  EXPECT_EQ(t->gridColorOverrideFlags, 1 << 1);
  EXPECT_EQ(t->gridLineWeightOverrideFlags, 1 << 1);
  EXPECT_EQ(t->gridVisibilityOverrideFlags, 1 << 17);
  EXPECT_EQ(t->cells[1][1].overrideFlags, 0x1);
}

TEST_F(TableLegacy, LegacySettersStoreOnlyWhatDiffersFromTheStyle) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 3, 3);
  // Without a style that opens the values of a new style answer, and
  // nothing is made.
  ASSERT_TRUE(t->tableStyleId.isNull());
  t->setLegacyHorzCellMargin(0.06);
  EXPECT_TRUE(t->properties.empty());
  t->setLegacyHorzCellMargin(0.25);
  EXPECT_EQ(t->legacyHorzCellMargin(), 0.25);
  EXPECT_THROW(t->setLegacyHorzCellMargin(-0.1), QeError);
  EXPECT_THROW(t->setLegacyFlowDirection(2), QeError);
  t->setLegacyHeaderSuppressed(true);
  EXPECT_TRUE(t->legacyIsHeaderSuppressed());
  t->setLegacyHeaderSuppressed(false);
  EXPECT_FALSE(t->legacyIsHeaderSuppressed());
  EXPECT_TRUE(t->tableStyleId.isNull());

  // An edge stored on a cell marks the neighbour's facing edge as shared;
  // the neighbour then answers the cell's value.
  QeCmColor red;
  red.setColorIndex(1);
  t->setLegacyCellGridColor(1, 1, QeTableEdge::kBottom, red);
  QeTableVariant v;
  EXPECT_TRUE(t->cells[1][1].getProperty(138, v));
  EXPECT_EQ(t->cells[1][1].edgeFlags & QeTableEdge::kBottom, QeTableEdge::kBottom);
  EXPECT_EQ(t->cells[2][1].virtualEdgeFlags & QeTableEdge::kTop, QeTableEdge::kTop);
  EXPECT_EQ(t->legacyCellGridColor(2, 1, QeTableEdge::kTop), red);
  // A second store through the neighbour lands on the owner's value.
  QeCmColor blue;
  blue.setColorIndex(5);
  t->setLegacyCellGridColor(2, 1, QeTableEdge::kTop, blue);
  EXPECT_EQ(t->legacyCellGridColor(1, 1, QeTableEdge::kBottom), blue);
  EXPECT_FALSE(t->cells[2][1].getProperty(136, v));
  EXPECT_THROW(t->setLegacyCellAlignment(3, 0, 5), QeError);

  int rowType = 0;
  EXPECT_EQ(t->legacyEdgeGridLineType(2, 0, QeTableEdge::kBottom, rowType), 4);
  EXPECT_EQ(t->legacyEdgeGridLineType(2, 1, QeTableEdge::kTop, rowType), 1);  // first data row
  EXPECT_EQ(t->legacyEdgeGridLineType(2, 0, QeTableEdge::kRight, rowType), 16);

  t->legacyMergeCells(1, 2, 0, 1);
  EXPECT_EQ(t->cells[1][0].mergedHeight, 2);
  EXPECT_EQ(t->cells[1][0].mergedWidth, 2);
  QeCellRange range;
  ASSERT_TRUE(t->legacyIsMergedCell(2, 1, &range));
  EXPECT_EQ(range, (QeCellRange{1, 0, 2, 1}));
  EXPECT_FALSE(t->legacyIsMergedCell(0, 2));
  EXPECT_THROW(t->legacyMergeCells(2, 1, 0, 0), QeError);
}

TEST_F(TableLegacy, ContentFromLegacyCells) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 4, 3);
  // Texts keep every character, whatever the drawing's code page holds.
  const char16_t* texts[] = {u"abc", u"Gr\u00f6\u00dfe", u"\u00e9", u"\u56f3\u9762"};
  for (int k = 0; k < 4; ++k) t->cells[1 + k / 3][k % 3].value.setString(QeString(texts[k]));
  // A 2 x 2 merge at (2, 1).
  t->cells[2][1].mergedHeight = t->cells[2][1].mergedWidth = 2;
  t->cells[2][2].isMerged = t->cells[3][1].isMerged = t->cells[3][2].isMerged = true;
  t->cells[3][1].value.setString(QeString(u"covered"));
  t->updateContentFromLegacy(ansi1252());
  EXPECT_EQ(table->numRows(), 4);
  EXPECT_EQ(table->textString(1, 0), QeString(u"abc"));
  EXPECT_EQ(table->textString(1, 1), QeString(u"Gr\u00f6\u00dfe"));
  EXPECT_EQ(table->textString(1, 2), QeString(u"\u00e9"));
  EXPECT_EQ(table->textString(2, 0), QeString(u"\u56f3\u9762"));
  QeCellRange range;
  ASSERT_TRUE(table->isMergedCell(3, 2, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn));
  EXPECT_EQ(range, (QeCellRange{2, 1, 3, 2}));
  // Row styles from the suppression: title, header, data.
  QeDbTableContentImpl* c = t->contentImpl();
  EXPECT_EQ(c->rows[0].cellStyleId, 1);
  EXPECT_EQ(c->rows[1].cellStyleId, 2);
  EXPECT_EQ(c->rows[2].cellStyleId, 3);
  const auto checksum = [&](int row, int column) -> double {
    for (const QeCustomDataItem& item : c->cellAt(row, column)->customDataItems) {
      double value = 0.0;
      if (item.key == QeString(u"ACAD_ROUNDTRIP_2008_CELL_CHECKSUM") && item.value.getDouble(value)) return value;
    }
    return -1.0;
  };
  EXPECT_EQ(checksum(1, 0), 590.0);
  EXPECT_EQ(checksum(0, 0), 0.0);
  EXPECT_EQ(checksum(3, 1), -1.0);  // covered: none
  // A second conversion finds the merge in place and keeps it once.
  t->updateContentFromLegacy(ansi1252());
  EXPECT_EQ(c->mergedRanges.size(), 1u);

  // Arrays shorter than their counts: eQeInvalidIndex, and a table of no cells
  // is nothing to do.
  t->rowHeights.resize(1);
  EXPECT_THROW(t->updateContentFromLegacy(ansi1252()), QeError);
  QeDbTablePtr empty = newTable();
  empty->tableImpl()->numRows = empty->tableImpl()->numColumns = 0;
  empty->tableImpl()->updateContentFromLegacy(ansi1252());
}

// A cell's own content colour is its own even where it equals its row's:
// the content keeps it as an override, so a later style change leaves it.
TEST_F(TableLegacy, CellOverridesStayOverridesInTheContent) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 3, 2);
  QeTableVariant color;
  color.setColor(t->legacyCellContentColor(2, 0));
  t->cells[2][0].setProperty(133, color);
  t->cells[2][0].overrideFlags |= 0x8;
  t->updateContentFromLegacy(ansi1252());
  const QeLinkedTableCell* cell = t->contentImpl()->cellAt(2, 0);
  ASSERT_FALSE(cell->contents.empty());
  EXPECT_TRUE(cell->contents.front().format.content.overrides & QeCellOverride::kContentColor);
  EXPECT_EQ(cell->contents.front().format.content.contentColor, color.getColor());
  EXPECT_FALSE(t->contentImpl()->cellAt(2, 1)->contents.front().format.content.overrides &
               QeCellOverride::kContentColor);
}

// A table read without a style takes the drawing's current one (made when
// the drawing has none), whichever form its cells are converted from.
TEST_F(TableLegacy, AConversionGivesATableWithoutAStyleTheDrawingsStyle) {
  db = dwgLoadCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "corpus missing";
  for (const bool fromLegacy : {true, false}) {
    SCOPED_TRACE(fromLegacy ? "content from the per-cell form" : "per-cell form from the content");
    QeDbTablePtr table = newTable();
    QeDbTableImpl* t = table->tableImpl();
    makeLegacy(t, 2, 2);
    t->tableStyleId = QeDbObjectId();
    t->contentImpl()->tableStyleId = QeDbObjectId();
    if (fromLegacy) {
      t->synchronizeAfterLoad(*table, QeDbVersion::kAC1015, 0, ansi1252());
    } else {
      t->contentImpl()->setSize(2, 2);
      t->updateLegacyFromContent(*table, false);
    }
    const QeDbObjectId current = db->getCTABLESTYLE();
    EXPECT_FALSE(current.isNull());
    EXPECT_EQ(t->tableStyleId, current);
    EXPECT_EQ(t->contentImpl()->tableStyleId, current);
  }
}

TEST_F(TableLegacy, AFailedRestoreLeavesTheTableAsRead) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 2, 2);
  t->cells[1][0].value.setString(QeString(u"kept"));
  t->rowHeights.resize(1);  // the conversion will fail
  const int rowsBefore = table->numRows();
  EXPECT_THROW(t->restoreRoundTripData(table.get(), 1, 23), QeError);
  EXPECT_EQ(table->numRows(), rowsBefore);
  EXPECT_EQ(t->rowHeights.size(), 1u);
  EXPECT_EQ(t->cells[1][0].value.toString(), QeString(u"kept"));
}

// The table's style restores first; when its restore fails (the formats of
// an older release kept for a style with fewer than three kinds of row),
// the style stays, not as its class would make it: the load says objects
// may be missing, as for any failed restore after a load.
TEST_F(TableLegacy, AStyleWhoseRestoreFailsSaysObjectsMayBeMissing) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  const QeDbObjectId styleId = db->addObject(style.get());
  QeResBufPtr head = QeResBuf::newString(102, QeString(u"ACAD_ROUNDTRIP_PRE2007_TABLESTYLE"));
  QeResBufPtr format = QeResBuf::newString(1, QeString(u"%lu2"));
  head->setNext(format.get());
  style->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"))->setFromRbChain(head.get());
  style->styleImpl()->cellStyles.resize(2);
  style.release();
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 2, 2);
  t->tableStyleId = styleId;
  host().losses.clear();
  try {
    t->restoreRoundTripData(table.get(), 1, 23);
  } catch (const QeError&) {
    // The table's own conversion is not what is checked here.
  }
  ASSERT_EQ(host().losses.size(), 1u);
  EXPECT_EQ(host().losses[0].rfind("AcDbTableStyle (", 0), 0u) << host().losses[0];
}

// The older releases' cell data counts as found only from a data table of
// the table's shape; otherwise the round-trip record stays, as unread.
TEST_F(TableLegacy, Pre2007CellDataIsTakenOnlyFromADataTableOfTheTablesShape) {
  const auto dataTable = [&](int columns, int rows) {
    QeDbDataTablePtr data = QeDbDataTable::createObject();
    db->addObject(data.get());
    for (int c = 0; c < columns; ++c) data->appendColumn(kDataCellDouble, QeString());
    for (int r = 0; r < rows; ++r) {
      QeDbDataCellArray row;
      for (int c = 0; c < columns; ++c) row.append(QeDbDataCell::createObject());
      data->appendRow(row);
    }
    return data->objectId();
  };
  const auto notADataTable = [&] {
    QeSmartPtr<QeDbXrecord> other = QeDbXrecord::createObject();
    return db->addObject(other.get());
  };
  const struct {
    const char* name;
    std::function<QeDbObjectId()> cellData;
    bool kept;
  } cases[] = {
      {"a data table of four columns and a row per cell", [&] { return dataTable(4, 4); }, false},
      {"no id", [] { return QeDbObjectId(); }, true},
      {"another kind of object", notADataTable, true},
      {"three columns", [&] { return dataTable(3, 4); }, true},
      {"a row short", [&] { return dataTable(4, 3); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTablePtr table = newTable();
    QeDbTableImpl* t = table->tableImpl();
    makeLegacy(t, 2, 2);
    QeResBufPtr head = QeResBuf::newString(102, QeString(u"ACAD_ROUNDTRIP_PRE2007_TABLE"));
    QeResBufPtr rows = QeResBuf::newInt32(90, 2);
    QeResBufPtr columns = QeResBuf::newInt32(91, 2);
    QeResBufPtr marker = QeResBuf::newString(102, QeString(u"ACAD_ROUNDTRIP_PRE2007_TABLECELL"));
    QeResBufPtr id = QeResBuf::newWithObjectId(360, c.cellData());
    head->setNext(rows.get());
    rows->setNext(columns.get());
    columns->setNext(marker.get());
    marker->setNext(id.get());
    QeSmartPtr<QeDbXrecord> record = table->openExtensionXrecord(QeString(u"ACAD_XREC_ROUNDTRIP"));
    record->setFromRbChain(head.get());
    const QeDbObjectId recordId = record->objectId();
    record.release();
    t->restoreRoundTripData(table.get(), 1, 23);
    EXPECT_EQ(!recordId.isErased(), c.kept);
  }
}

TEST_F(TableLegacy, LargeTablesConvertThroughOneMergeMap) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 100, 100);
  // A merge of 2 x 2 every fourth cell along the diagonal band.
  for (int i = 0; i + 1 < 100; i += 4)
    for (int j = 0; j + 1 < 100; j += 4) {
      t->cells[i][j].mergedHeight = t->cells[i][j].mergedWidth = 2;
      t->cells[i][j + 1].isMerged = t->cells[i + 1][j].isMerged = t->cells[i + 1][j + 1].isMerged = true;
    }
  t->updateContentFromLegacy(ansi1252());
  EXPECT_EQ(table->numRows(), 100);
  EXPECT_EQ(t->contentImpl()->mergedRanges.size(), 625u);
  QeCellRange range;
  ASSERT_TRUE(table->isMergedCell(97, 97, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn));
  EXPECT_EQ(range, (QeCellRange{96, 96, 97, 97}));
}

// Files before 2007 keep a plain cell text in the drawing's code page, the
// characters it lacks as "\U+XXXX" (the restore takes them back); a DXF text
// of 250 bytes or more comes in pieces, never inside a character. Other
// filers keep the text as is.
TEST_F(TableLegacy, PlainCellTextsGoThroughTheDrawingsCodePageAndBack) {
  const std::u16string longText(300, u'x');
  const std::vector<std::u16string> texts = {u"abc", u"Gr\u00f6\u00dfe", u"\u00e9", u"\u56f3\u9762", longText};
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  makeLegacy(t, 1, static_cast<int>(texts.size()));
  for (std::size_t k = 0; k < texts.size(); ++k) t->cells[0][k].value.setString(QeString(texts[k].c_str()));
  const auto texts8 = [](const QeDbTableImpl* read) {
    std::vector<std::string> out;
    for (const QeDbTableCell& cell : read->cells[0]) out.push_back(cell.value.toString().toUtf8());
    return out;
  };
  const std::vector<std::string> expected = texts8(t);

  // DWG of 2004 through a file filer: escapes on the way, the texts back.
  QeDbCopyFiler dwg(db.get(), QeDbFilerType::kFile);
  dwg.setVersion(25, 0);
  table->writeDwgFields(&dwg);
  dwg.rewind();
  QeDbTablePtr fromDwg = newTable();
  fromDwg->readDwgFields(&dwg);
  fromDwg->tableImpl()->recodeLegacyTexts();
  EXPECT_EQ(texts8(fromDwg->tableImpl()), expected);

  // DXF of 2004: the long text as a piece of 250 and the rest.
  QeStaticRxObject<MemoryDxfFiler> dxf;
  dxf.db = db.get();
  dxf.version = 25;
  table->writeDxfFields(&dxf);
  std::vector<std::size_t> pieces;
  for (const DxfGroup& g : dxf.groups)
    if ((g.code == 1 || g.code == 3) && std::holds_alternative<QeString>(g.value) &&
        std::get<QeString>(g.value).toUtf8().find('x') == 0)
      pieces.push_back(static_cast<std::size_t>(std::get<QeString>(g.value).length()));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{250, 50}));

  // A copy filer keeps the text unchanged.
  QeDbCopyFiler copy(db.get(), QeDbFilerType::kCopy);
  copy.setVersion(25, 0);
  table->writeDwgFields(&copy);
  copy.rewind();
  QeDbTablePtr copied = newTable();
  copied->readDwgFields(&copy);
  EXPECT_EQ(texts8(copied->tableImpl()), expected);
}
