// A table as a program makes it through the library (rows, columns, row
// types and single cells set through the table's own operations, a style
// with a cell style of its own, table-wide margins, data types and
// formats), saved for an older release the way this system saves (the
// drawing converted down, each record written in that release's form)
// and read back: the same table and the same style.

#include <gtest/gtest.h>

#include "DwgLoadSupport.h"
#include "database/QeDbHeaderRoundTrip.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"
#include "tests/database/core/CoreTestFilers.h"

namespace {

// DXF groups over memory whose handles name objects of the drawing.
class DrawingDxfFiler : public MemoryDxfFiler {
public:
  bool atEOF() override { return pos >= groups.size(); }
  QeDbObjectId rdObjectId() override {
    const QeDbHandle handle = QeDbHandle::fromString(std::get<QeString>(current().value));
    return db && !handle.isNull() ? db->objectIdOfHandle(handle) : QeDbObjectId();
  }
};

// What a user reads of a table through its interface.
struct TableView {
  int rows = 0, columns = 0;
  std::vector<double> widths, heights;
  std::vector<int> rowTypes;
  std::vector<std::string> texts;
  std::vector<int> alignments;
  std::vector<double> textHeights;
  std::vector<std::uint32_t> contentColors, backgrounds;
  bool operator==(const TableView&) const = default;
};

TableView viewOf(const QeDbTable* t) {
  TableView v;
  v.rows = t->numRows();
  v.columns = t->numColumns();
  for (int j = 0; j < v.columns; ++j)
    v.widths.push_back(t->columnWidth(j));
  for (int i = 0; i < v.rows; ++i) {
    v.heights.push_back(t->rowHeight(i));
    v.rowTypes.push_back(t->rowType(i));
    for (int j = 0; j < v.columns; ++j) {
      if (t->isCoveredByMerge(i, j))
        continue;
      v.texts.push_back(t->textString(i, j).toUtf8());
      v.alignments.push_back(t->alignmentOfCell(i, j));
      v.textHeights.push_back(t->textHeightOfCell(i, j));
      v.contentColors.push_back(t->contentColorOfCell(i, j).color());
      v.backgrounds.push_back(t->backgroundColorOfCell(i, j).color());
    }
  }
  return v;
}

class TableSaveRoundTrip : public DwgLoadTest {
protected:
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(0);
  }

  // A style "Schedules" with a cell style of its own, margins for the
  // whole table, data types and formats; then a table of it in model space.
  void makeDrawing() {
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    styleId = style->addToDatabase(db.get(), QeString(u"Schedules"));
    style->setDatabaseDefaults(db.get());
    style->setHorzCellMargin(0.11);
    style->setVertCellMargin(0.07);
    style->setDataType(2, 3, QeRowType::kRowTypeData);
    style->setFormat(QeString(u"%lu2%pr3"), QeRowType::kRowTypeData);
    style->setFormat(QeString(u"%pr1"), QeRowType::kRowTypeHeader);
    QeCellStyle notes = style->styleImpl()->cellStyles[0];
    notes.name = QeString(u"Notes");
    notes.id = 101;
    notes.content.alignment = 8;
    notes.content.textHeight = 0.4;
    style->styleImpl()->cellStyles.push_back(notes);
    cellStyles = style->styleImpl()->cellStyles;
    style.release();

    QeDbTablePtr table = QeDbTable::createObject();
    table->setDatabaseDefaults(db.get());
    table->setTableStyle(styleId);
    table->setNumRows(4);
    table->setNumColumns(3);
    table->setColumnWidthAll(2.5);
    table->setRowHeightAll(0.8);
    table->setTextString(0, 0, QeString(u"Doors"));
    for (int j = 0; j < 3; ++j)
      table->setTextString(1, j, QeString(std::u16string(1, u'A' + j).c_str()));
    table->setTextString(2, 0, QeString(u"D1"));
    table->setTextString(3, 2, QeString(u"910"));
    {
      QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
      tableId =
          qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), table.get());
    }
    table.release();

    // Rows by type and single cells, after the first close gave the rows
    // their types.
    QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForWrite);
    QeDbTable* t = QeDbTable::cast(opened.get()).get();
    QeCmColor green, blue;
    green.setColorIndex(3);
    blue.setColorIndex(5);
    t->setTextHeightOfRowTypes(0.3, QeRowType::kRowTypeData);
    t->setAlignmentOfRowTypes(5, QeRowType::kRowTypeHeader);
    t->setContentColorOfRowTypes(green, QeRowType::kRowTypeTitle);
    t->setAlignmentOfCell(2, 1, 9);
    t->setBackgroundColorOfCell(3, 2, blue);
    t->setTextHeightOfCell(3, 0, 0.5);
    t->setColumnWidth(1, 4.0);
    t->setRowHeight(3, 1.2);
    expected = viewOf(t);
  }

  // The style as the release's record holds it, read back into the
  // drawing's style, and its restore.
  void readStyleBack(int format, int version) {
    QeDbObjectPtr opened = styleId.openObjectOrThrow(QeDb::kForWrite);
    QeDbTableStyle* style = QeDbTableStyle::cast(opened.get()).get();
    QeDbTableStylePtr read = QeDbTableStyle::createObject();
    db->addObject(read.get());
    writeAndRead(style, read.get(), format, version);
    QeDbTableStyleImpl* into = style->styleImpl();
    const QeDbTableStyleImpl* from = read->styleImpl();
    into->description = from->description;
    into->flowDirection = from->flowDirection;
    into->horzCellMargin = from->horzCellMargin;
    into->vertCellMargin = from->vertCellMargin;
    into->cellStyles = from->cellStyles;
    into->tableCellStyle = from->tableCellStyle;
    style->restoreAfterLoad(format, version);
  }

  // The table as the release's record holds it, read into a new table of
  // the drawing, and its restore.
  QeDbTablePtr readTableBack(int format, int version) {
    QeDbObjectPtr opened = tableId.openObjectOrThrow(QeDb::kForRead);
    QeDbTablePtr read = QeDbTable::createObject();
    db->addObject(read.get());
    writeAndRead(opened.get(), read.get(), format, version);
    read->restoreAfterLoad(format, version);
    return read;
  }

  void writeAndRead(const QeDbObject* from, QeDbObject* into, int format, int version) {
    if (format == 0) {
      QeDbCopyFiler dwg(db.get(), QeDbFilerType::kFile);
      dwg.setVersion(version, 0);
      from->writeDwgFields(&dwg);
      dwg.rewind();
      into->readDwgFields(&dwg);
      return;
    }
    QeStaticRxObject<DrawingDxfFiler> dxf;
    dxf.db = db.get();
    dxf.version = version;
    from->writeDxfFields(&dxf);
    dxf.pos = 0;
    ASSERT_EQ(into->readDxfFields(&dxf), 0);
  }

  QeDbDatabasePtr db;
  QeDbObjectId styleId, tableId;
  std::vector<QeCellStyle> cellStyles;
  TableView expected;
};

} // namespace

TEST_F(TableSaveRoundTrip, AProgramsTableComesBackFromAC1018DxfAndAC1024Dwg) {
  struct Case {
    const char* name;
    int format, version;
  };
  for (const Case& c :
       {Case{"DXF AC1018", 1, 25}, Case{"DWG AC1024", 0, 29}, Case{"DWG AC1018", 0, 25}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    makeDrawing();
    convertDatabaseVersion(db.get(), c.version, c.format, false);
    readStyleBack(c.format, c.version);
    QeDbTablePtr read = readTableBack(c.format, c.version);
    EXPECT_EQ(read->tableStyle(), styleId);
    EXPECT_EQ(viewOf(read.get()), expected);

    QeDbObjectPtr opened = styleId.openObjectOrThrow(QeDb::kForRead);
    const QeDbTableStyle* style = QeDbTableStyle::cast(opened.get()).get();
    EXPECT_EQ(style->styleImpl()->cellStyles, cellStyles);
    EXPECT_EQ(style->cellStyleAlignment(QeString(u"Notes")), 8);
    EXPECT_DOUBLE_EQ(style->horzCellMargin(), 0.11);
    EXPECT_DOUBLE_EQ(style->vertCellMargin(), 0.07);
    EXPECT_DOUBLE_EQ(style->cellStyleMargin(2, QeString(u"Table")), 0.11);
    EXPECT_DOUBLE_EQ(style->cellStyleMargin(1, QeString(u"Table")), 0.07);
    EXPECT_EQ(style->format(QeRowType::kRowTypeData), QeString(u"%lu2%pr3"));
    int dataType = 0, unitType = 0;
    style->dataType(dataType, unitType, QeRowType::kRowTypeData);
    EXPECT_EQ(std::make_pair(dataType, unitType), std::make_pair(2, 3));
  }
}
