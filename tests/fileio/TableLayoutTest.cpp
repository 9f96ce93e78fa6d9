// Table cell layout, the "*T" block made from the content, and picking:
// room asked by empty and filled cells, offsets by alignment and flow,
// block cells (auto-scaled ones ask for nothing), growing merged rows,
// grid lines with their visibility and double lines, handles kept by a
// second regeneration, and picks, sub-regions and cell corners.

#include "DwgLoadSupport.h"
#include "tests/database/entities/EntityGraphicsDataSupport.h"

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

class TableLayoutTest : public DwgLoadTest {
protected:
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(0);
  }

  // A block record of that name in the block table.
  QeDbObjectId addBlock(const char16_t* name, QeDbEntity* entity) {
    QeDbObjectPtr tableObject;
    EXPECT_EQ(db->blockTableId().openObject(tableObject, QeDb::kForWrite), 0);
    auto* blocks = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    const QeDbObjectId id = blocks->add(record.get());
    qedbblock::appendEntity(record.get(), entity);
    return id;
  }

  QeDbDatabasePtr db;

  // Rows and columns of the sizes given, at (10, 20), with a table style.
  QeDbTablePtr newTable(const std::vector<double>& heights, const std::vector<double>& widths) {
    QeDbTablePtr table = QeDbTable::createObject();
    db->addObject(table.get());
    QeSmartPtr<QeDbTableStyle> style = QeDbTableStyle::createObject();
    table->setTableStyle(db->addObject(style.get()));
    table->setSize(static_cast<int>(heights.size()), static_cast<int>(widths.size()));
    for (std::size_t r = 0; r < heights.size(); ++r) table->setRowHeight(static_cast<int>(r), heights[r]);
    for (std::size_t c = 0; c < widths.size(); ++c) table->setColumnWidth(static_cast<int>(c), widths[c]);
    table->setPosition(QeGePoint3d(10.0, 20.0, 0.0));
    return table;
  }

  static QeDbTableContent* content(QeDbTable* table) { return table->tableImpl()->content.get(); }

  // A 4 x 2 cell holding one text content per text, aligned top left, its
  // two spacings apart (0.25 horizontal, 0.125 vertical) so that each
  // arrangement shows which it takes.
  QeDbTablePtr severalContents(std::initializer_list<const char16_t*> texts) {
    QeDbTablePtr table = newTable({2.0}, {4.0});
    QeDbTableContent* data = content(table.get());
    int index = 0;
    for (const char16_t* text : texts) {
      if (index > 0) data->createContent(0, 0, index);
      data->setText(0, 0, index++, QeString(text));
    }
    data->setAlignment(0, 0, 1);
    data->setMargin(0, 0, 16, 0.25);
    data->setMargin(0, 0, 32, 0.125);
    return table;
  }

  // Eight rows, title and header first, each text "R" and its row number;
  // fragments of at most 4 with the label rows repeated at the top, laid
  // side by side 0.5 apart.
  static QeDbTableImpl* breakWithLabels(QeDbTable* table) {
    QeDbTableContent* data = content(table);
    // Naming row styles and the flow of a table whose style nobody else
    // holds open (these used to raise eQeNotOpenForRead).
    data->setCellStyle(0, -1, QeString(u"_TITLE"));
    data->setCellStyle(1, -1, QeString(u"_HEADER"));
    for (int r = 0; r < table->numRows(); ++r) table->setTextString(r, 0, QeString::fromUtf8("R" + std::to_string(r)));
    QeDbTableImpl* t = table->tableImpl();
    t->breakData.options = 0x1 | 0x2;
    t->breakData.flowDirection = 1;
    t->breakData.spacing = 0.5;
    t->breakData.heights = {{QeGePoint3d(), 4.0, 0}};
    t->computeBreakFragments(*table, false);
    return t;
  }

  // Appends the table to model space.
  void toModelSpace(QeDbTable* table) {
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(dynamic_cast<QeDbBlockTableRecord*>(space.get()), table);
  }

  static QeDbTablePtr openTable(const QeDbObjectId& id, int mode) {
    QeDbObjectPtr object = id.openObjectOrThrow(mode);
    return QeDbTable::cast(object.get());
  }

  // The entities of the table's block, opened for read.
  static std::vector<QeDbObjectPtr> blockEntities(const QeDbTable* table) {
    std::vector<QeDbObjectPtr> out;
    QeDbObjectPtr recordObject;
    if (table->blockTableRecord().openObject(recordObject, QeDb::kForRead) != 0) return out;
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step()) {
      QeDbObjectPtr object;
      if (e->objectId().openObject(object, QeDb::kForRead) == 0) out.push_back(object);
    }
    return out;
  }

  template <class T>
  static std::vector<T*> only(const std::vector<QeDbObjectPtr>& objects) {
    std::vector<T*> out;
    for (const QeDbObjectPtr& o : objects)
      if (auto* t = dynamic_cast<T*>(o.get())) out.push_back(t);
    return out;
  }

  static constexpr QeGeVector3d kDown{0.0, 0.0, -1.0};
};

TEST_F(TableLayoutTest, EmptyCellsAskForTextHeightAndMarginsTurnedByTheirRotation) {
  QeDbTablePtr table = newTable({1.0}, {1.0});
  const QeDbTableImpl* t = table->tableImpl();
  const double quarter = std::acos(0.0);
  struct Case {
    double rotation;
    double width, height;
  } cases[] = {{0.0, 0.30, 0.36}, {quarter, 0.36, 0.30}, {2 * quarter, 0.30, 0.36}, {3 * quarter, 0.36, 0.30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    content(table.get())->setRotation(0, 0, c.rotation);
    QeDbTableCellLayout layout;
    t->layoutTextContent(*table, 0, 0, 1.0, 1.0, layout, -1);
    EXPECT_FALSE(layout.hasEntity);
    EXPECT_NEAR(layout.width, c.width, 1e-12);
    EXPECT_NEAR(layout.height, c.height, 1e-12);
  }
  // Nothing depends on the text's length: the column's minimum is the
  // text height and the margins, the row's 4/3 of the height and margins.
  QeDbTablePtr wide = newTable({1.0, 1.0}, {1.0});
  wide->setTextString(0, 0, QeString(u"a very long text indeed"));
  wide->setTextString(1, 0, QeString(u"x"));
  EXPECT_NEAR(wide->minimumColumnWidth(0), 0.30, 1e-12);
  EXPECT_NEAR(wide->minimumColumnWidth(7), 0.30, 1e-12);
  EXPECT_NEAR(table->minimumRowHeight(0), 0.36, 1e-12);
  EXPECT_NEAR(table->minimumRowHeight(5), 0.36, 1e-12);
}

TEST_F(TableLayoutTest, TextOffsetsFollowAlignmentFlowAndRotation) {
  // A cell 4 wide and 2 high, margins 0.06; a top-to-bottom table has its
  // contents at negative y, a bottom-to-top one at positive y.
  const double quarter = std::acos(0.0);
  struct Case {
    int alignment, flow;
    double rotation;
    double x, y;
  } cases[] = {
      {1, 0, 0.0, 0.06, -0.06},      {5, 0, 0.0, 2.0, -1.0},   {9, 0, 0.0, 3.94, -1.94},
      {1, 1, 0.0, 0.06, 1.94},       {9, 1, 0.0, 3.94, 0.06},  {3, 0, 0.0, 3.94, -0.06},
      {1, 0, quarter, 0.06, -1.94},  {1, 0, 2 * quarter, 3.94, -1.94}, {1, 0, 3 * quarter, 3.94, -0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " flow " << c.flow << " rotation " << c.rotation);
    QeDbTablePtr table = newTable({2.0}, {4.0});
    QeDbTableContent* data = content(table.get());
    data->setFlowDirection(c.flow);
    data->setRotation(0, 0, c.rotation);
    table->setTextString(0, 0, QeString(u"AB"));
    data->setAlignment(0, 0, c.alignment);
    QeDbTableCellLayout layout;
    table->tableImpl()->layoutTextContent(*table, 0, 0, 4.0, 2.0, layout, -1);
    ASSERT_TRUE(layout.hasEntity);
    EXPECT_NEAR(layout.offset.x, c.x, 1e-12);
    EXPECT_NEAR(layout.offset.y, c.y, 1e-12);
    auto* text = dynamic_cast<QeDbMText*>(layout.entity.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->contents(), QeString(u"AB"));
    EXPECT_EQ(text->attachment(), c.alignment);
  }
}

TEST_F(TableLayoutTest, TextTallerThanItsMergedRowsGrowsEachRowByItsShare) {
  // Two lines at height 0.5: the merged cell over rows of 0.2 and 0.3
  // needs more than their 0.5.
  QeDbTablePtr table = newTable({0.2, 0.3, 1.0}, {3.0, 3.0});
  table->mergeCells(0, 1, 0, 0);
  table->setTextString(0, 0, QeString(u"AB\\PCD"));
  content(table.get())->setTextHeight(0, 0, 0, 0.5);
  QeDbTableLayoutGrid grid;
  const QeDbTableImpl* t = table->tableImpl();
  t->layoutAllCells(*table, grid);
  ASSERT_EQ(grid.size(), 3u);
  ASSERT_EQ(grid[0].size(), 2u);
  EXPECT_FALSE(grid[1][0].hasEntity);  // covered by the merge
  const double need = grid[0][0].height;
  ASSERT_GT(need, 0.5 + 0.12);
  EXPECT_TRUE(t->fitRowsAndColumns(*table, grid));
  EXPECT_NEAR(table->rowHeight(0) + table->rowHeight(1), need, 1e-9);
  EXPECT_NEAR(table->rowHeight(0) - 0.2, table->rowHeight(1) - 0.3, 1e-9);
  EXPECT_NEAR(table->rowHeight(2), 1.0, 1e-12);
  // Fitted once, a second layout asks for nothing more.
  grid.clear();
  t->layoutAllCells(*table, grid);
  EXPECT_FALSE(t->fitRowsAndColumns(*table, grid));
  // A grid too small for the table is refused.
  grid.pop_back();
  EXPECT_EQ(dwgResultOf([&] { t->fitRowsAndColumns(*table, grid); }), eQeInvalidIndex);
}

TEST_F(TableLayoutTest, BlockCellsPlaceTheirExtentsAndAutoScaledOnesAskForNoRoom) {
  // A block whose line runs from (0, 0) to (2, 1), in a cell 4 x 2.
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(0.0, 0.0, 0.0));
  line->setEndPoint(QeGePoint3d(2.0, 1.0, 0.0));
  const QeDbObjectId blockId = addBlock(u"mark", line.get());
  line.release();
  QeDbTablePtr table = newTable({2.0}, {4.0});
  table->setBlockTableRecordId(0, 0, blockId);
  content(table.get())->setAlignment(0, 0, 1);
  const QeDbTableImpl* t = table->tableImpl();

  QeDbTableCellLayout placed;
  t->layoutBlockContent(*table, 0, 0, 4.0, 2.0, placed, -1);
  ASSERT_TRUE(placed.hasEntity);
  EXPECT_NEAR(placed.scale, 1.0, 1e-12);
  EXPECT_NEAR(placed.width, 2.12, 1e-9);
  EXPECT_NEAR(placed.height, 1.12, 1e-9);
  EXPECT_NEAR(placed.offset.x, 0.06, 1e-9);
  EXPECT_NEAR(placed.offset.y, -1.06, 1e-9);

  content(table.get())->setAutoScale(0, 0, 0, true);
  QeDbTableCellLayout measured;
  t->layoutBlockContent(*table, 0, 0, 4.0, 2.0, measured, 0);
  EXPECT_EQ(measured.scale, 0.0);
  EXPECT_NEAR(measured.width, 2.0, 1e-9);
  QeDbTableCellLayout scaled;
  t->layoutBlockContent(*table, 0, 0, 4.0, 2.0, scaled, -1);
  EXPECT_NEAR(scaled.scale, std::min(3.88 / 2.0, 1.88 / 1.0), 1e-9);
  EXPECT_EQ(scaled.width, 0.0);
  EXPECT_EQ(scaled.height, 0.0);
  // Bottom right: the scaled extents sit on the bottom and right margins.
  content(table.get())->setAlignment(0, 0, 9);
  t->layoutBlockContent(*table, 0, 0, 4.0, 2.0, scaled, -1);
  EXPECT_NEAR(scaled.offset.x, 4.0 - 2.0 * 1.88 - 0.06, 1e-9);
  EXPECT_NEAR(scaled.offset.y, 0.06 - 2.0, 1e-9);
}

// A cell of several contents is one reference to a block of its own that
// holds every content, stacked or flowing as the cell's content layout
// says; the cell asks for no room itself.
TEST_F(TableLayoutTest, SeveralContentsStackInABlockOfTheirOwn) {
  QeDbTablePtr table = severalContents({u"A", u"BB"});
  QeDbTableContent* data = content(table.get());
  const QeDbTableImpl* t = table->tableImpl();
  ASSERT_EQ(table->cellType(0, 0), 3);

  struct Case {
    const char* name;
    int layout;
    double width;  // of the cell
    bool below;    // the second content below the first, else beside it
    int spacingKind;
  } cases[] = {
      {"stacked vertically", 4, 4.0, true, 32},
      {"stacked horizontally", 2, 4.0, false, 16},
      {"flowing side by side", 1, 4.0, false, 32},
      {"flowing, wrapped in a narrow cell", 1, 0.3, true, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data->setContentLayout(0, 0, c.layout);
    QeDbTableCellLayout cell;
    t->layoutMultipleContents(*table, 0, 0, c.width, 2.0, cell);
    ASSERT_TRUE(cell.hasEntity);
    EXPECT_EQ(cell.scale, 1.0);
    EXPECT_EQ(cell.width, 0.0);
    EXPECT_EQ(cell.height, 0.0);
    auto* reference = dynamic_cast<QeDbBlockReference*>(cell.entity.get());
    ASSERT_TRUE(reference);
    QeDbObjectPtr recordObject = reference->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
    auto* record = static_cast<QeDbBlockTableRecord*>(recordObject.get());
    EXPECT_TRUE(qedbblock::isAnonymous(record));
    std::vector<QeDbMText*> texts;
    std::vector<QeDbObjectPtr> held;
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step()) {
      held.push_back(e->objectId().openObjectOrThrow(QeDb::kForRead));
      if (auto* text = dynamic_cast<QeDbMText*>(held.back().get())) texts.push_back(text);
    }
    ASSERT_EQ(texts.size(), 2u);
    // Each content as it measures in its share of the cell.
    QeDbTableCellLayout first;
    t->layoutTextContent(*table, 0, 0, c.layout == 2 ? c.width / 2 : c.width, c.layout == 4 ? 1.0 : 2.0, first, 0);
    const double spacing = table->margin(0, 0, c.spacingKind);
    EXPECT_TRUE(texts[0]->location().isEqualTo(QeGePoint3d(0.0, 0.0, 0.0)));
    if (c.below) {
      EXPECT_NEAR(texts[1]->location().x, 0.0, 1e-9);
      EXPECT_NEAR(texts[1]->location().y, -(first.height + spacing), 1e-9);
    } else {
      EXPECT_NEAR(texts[1]->location().x, first.width + spacing, 1e-9);
    }
  }
}

// A pick in a cell of several contents names the content it reaches along
// the stacking direction (a pick between two goes to the later one); past
// them all, the last.
TEST_F(TableLayoutTest, APickInACellOfSeveralContentsFindsItsContent) {
  QeDbTablePtr table = severalContents({u"A", u"BB", u"C"});
  QeDbTableContent* data = content(table.get());
  QeDbTableImpl* t = table->tableImpl();
  for (int layout : {2, 4}) {
    SCOPED_TRACE(layout);
    data->setContentLayout(0, 0, layout);
    // Each content as it measures in its share of the cell.
    double ends[2];
    for (int i = 0; i < 2; ++i) {
      QeDbTableCellLayout measured;
      t->layoutTextContent(*table, 0, 0, layout == 2 ? 4.0 / 3 : 4.0, layout == 4 ? 2.0 / 3 : 2.0, measured, i);
      ends[i] = layout == 2 ? measured.width : measured.height;
    }
    // Between contents the position moves on by the kind-16 spacing for
    // stacked rows and by the kind-32 one otherwise.
    const double s = layout == 4 ? 0.25 : 0.125;
    const double start = 3.0;
    const struct {
      double at;
      int content;
    } picks[] = {
        {start + 0.5 * ends[0], 0},
        {start + ends[0] + 0.5 * s, 1},
        {start + ends[0] + s + ends[1] - 0.01, 1},
        {start + ends[0] + s + ends[1] + 0.5 * s, 2},
        {50.0, 2},
    };
    for (const auto& p : picks) {
      t->lastHitPoint = layout == 2 ? QeGePoint3d(p.at, 0.0, 0.0) : QeGePoint3d(0.0, p.at, 0.0);
      EXPECT_EQ(t->contentAtPoint(*table, 0, 0, 4.0, 2.0, start, start), p.content) << p.at;
    }
  }
}

TEST_F(TableLayoutTest, GeneratedBlockHoldsBackgroundsTextsAndEveryGridEdge) {
  QeDbTablePtr table = newTable({1.0, 2.0}, {3.0, 4.0});
  QeDbTableContent* data = content(table.get());
  table->setTextString(0, 0, QeString(u"A"));
  table->setTextString(1, 1, QeString(u"B"));
  QeCmColor red;
  red.setColorIndex(1);
  data->setBackgroundColor(1, 1, red);
  // The right edge of (0, 1) is invisible; the bottom of (1, 0) double.
  data->setGridVisibility(0, 1, 32, 1);
  data->setGridLineStyle(1, 0, 4, 2);
  ASSERT_EQ(table->recomputeTableBlock(true), 0);
  std::vector<QeDbObjectPtr> entities = blockEntities(table.get());

  const std::vector<QeDbSolid*> solids = only<QeDbSolid>(entities);
  ASSERT_EQ(solids.size(), 1u);  // cells without a background get none
  EXPECT_TRUE(solids[0]->getPointAt(0).isEqualTo(QeGePoint3d(3.0, -1.0, 0.0)));
  EXPECT_TRUE(solids[0]->getPointAt(3).isEqualTo(QeGePoint3d(7.0, -3.0, 0.0)));
  EXPECT_EQ(solids[0]->colorIndex(), 1);

  const std::vector<QeDbMText*> texts = only<QeDbMText>(entities);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0]->location().isEqualTo(QeGePoint3d(0.06, -0.06, 0.0)));
  EXPECT_TRUE(texts[1]->location().isEqualTo(QeGePoint3d(3.06, -1.06, 0.0)));

  // Tops and lefts of four cells, two rights, two bottoms, one of them
  // double: 13 lines.
  const std::vector<QeDbLine*> lines = only<QeDbLine>(entities);
  ASSERT_EQ(lines.size(), 13u);
  int invisible = 0, doubled = 0;
  for (QeDbLine* l : lines) {
    if (l->layerId() == db->defpointsLayerId()) {
      ++invisible;
      EXPECT_EQ(l->colorIndex(), 8);
      EXPECT_EQ(l->lineWeight(), 0);
      EXPECT_NEAR(l->startPoint().x, 7.0, 1e-12);
      EXPECT_NEAR(l->endPoint().y, -1.0, 1e-12);
    }
    if (std::fabs(std::fabs(l->startPoint().y + 3.0) - 0.0225) < 1e-12 && l->endPoint().x <= 3.0 + 1e-12) ++doubled;
  }
  EXPECT_EQ(invisible, 1);
  EXPECT_EQ(doubled, 2);  // 0.045 apart, around the edge

  // Again: every entity keeps its handle.
  std::vector<QeDbHandle> handles;
  for (const QeDbObjectPtr& o : entities) handles.push_back(o->objectId().handle());
  entities.clear();
  table->setTextString(0, 0, QeString(u"Z"));
  ASSERT_EQ(table->recomputeTableBlock(true), 0);
  std::vector<QeDbHandle> again;
  const std::vector<QeDbObjectPtr> after = blockEntities(table.get());
  for (const QeDbObjectPtr& o : after) again.push_back(o->objectId().handle());
  EXPECT_EQ(again, handles);
  EXPECT_EQ(only<QeDbMText>(after)[0]->contents(), QeString(u"Z"));
}

// A cell of several contents draws one "*U" block of its own: a layout
// that is laid out again (a row grew) or drawn again leaves none behind.
TEST_F(TableLayoutTest, EachGenerationKeepsOneBlockPerCellOfSeveralContents) {
  const auto liveContentBlocks = [&] {
    std::vector<QeDbObjectId> out;
    QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTablePtr blocks = QeDbSymbolTablePtr::cast(tableObject.get());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(blocks.get(), true, true); !it->done(); it->step()) {
      QeDbObjectPtr record = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
      const QeString name = static_cast<QeDbBlockTableRecord*>(record.get())->name();
      if (name.view().substr(0, 2) == u"*U") out.push_back(it->getRecordId());
    }
    return out;
  };
  QeDbTablePtr table = newTable({0.05}, {4.0, 4.0});
  QeDbTableContent* data = content(table.get());
  data->setText(0, 0, 0, QeString(u"A"));
  data->createContent(0, 0, 1);
  data->setText(0, 0, 1, QeString(u"BB"));
  // A text taller than its row: the first layout is fitted, then redone.
  table->setTextString(0, 1, QeString(u"tall"));
  const std::size_t before = liveContentBlocks().size();
  for (const char16_t* text : {u"tall", u"taller", u"tallest"}) {
    SCOPED_TRACE(QeString(text).toUtf8());
    table->setTextString(0, 1, QeString(text));
    table->setRowHeight(0, 0.05);
    ASSERT_EQ(table->recomputeTableBlock(true), 0);
    const std::vector<QeDbObjectId> blocks = liveContentBlocks();
    ASSERT_EQ(blocks.size(), before + 1);
    const std::vector<QeDbObjectPtr> entities = blockEntities(table.get());
    const std::vector<QeDbBlockReference*> references = only<QeDbBlockReference>(entities);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0]->blockTableRecord(), blocks.back());
  }
}

// A block cell may name an anonymous "*U" block of the user's: entities
// added before its reference move its identity, and the block stays.
TEST_F(TableLayoutTest, ABlockCellKeepsItsAnonymousBlockWhenEntitiesShift) {
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setEndPoint(QeGePoint3d(1.0, 1.0, 0.0));
  const QeDbObjectId userBlock = addBlock(u"*U", line.get());
  line.release();
  {
    QeDbObjectPtr record = userBlock.openObjectOrThrow(QeDb::kForRead);
    ASSERT_TRUE(qedbblock::isAnonymous(static_cast<QeDbBlockTableRecord*>(record.get())));
  }
  const struct {
    const char* name;
    void (*shift)(QeDbTable* table);
  } cases[] = {
      {"a background before it", [](QeDbTable* table) {
         QeCmColor red;
         red.setColorIndex(1);
         content(table)->setBackgroundColor(0, 0, red);
       }},
      {"a text before it", [](QeDbTable* table) { table->setTextString(0, 0, QeString(u"A")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTablePtr table = newTable({2.0}, {4.0, 4.0});
    table->setBlockTableRecordId(0, 1, userBlock);
    ASSERT_EQ(table->recomputeTableBlock(true), 0);
    c.shift(table.get());
    ASSERT_EQ(table->recomputeTableBlock(true), 0);
    EXPECT_FALSE(userBlock.isErasedOrNull());
    const std::vector<QeDbObjectPtr> entities = blockEntities(table.get());
    const std::vector<QeDbBlockReference*> references = only<QeDbBlockReference>(entities);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0]->blockTableRecord(), userBlock);
  }
}

TEST_F(TableLayoutTest, GenerationNeedsATableStyleAndAChange) {
  QeDbTablePtr table = newTable({1.0}, {1.0});
  table->setGraphicsModified(false);
  EXPECT_EQ(table->recomputeTableBlock(false), 0);
  EXPECT_TRUE(table->blockTableRecord().isNull());
  // Without a style a table new to the drawing waits for the one its first
  // close gives it; any other table cannot be built.
  table->setTableStyle(QeDbObjectId());
  ASSERT_TRUE(table->isNewObject());
  EXPECT_EQ(table->recomputeTableBlock(true), 0);
  EXPECT_TRUE(table->blockTableRecord().isNull());
  table->impl()->clearFlags(QeDbObjectFlags::kNew);
  EXPECT_EQ(table->recomputeTableBlock(true), eQeInvalidInput);
  QeDbTablePtr loose = QeDbTable::createObject();
  loose->impl()->clearFlags(QeDbObjectFlags::kNew);
  EXPECT_EQ(loose->recomputeTableBlock(true), eQeInvalidInput);
}

TEST_F(TableLayoutTest, BreaksSplitRowsIntoFragmentsWithRepeatedLabels) {
  // Title, header, then six data rows of 1; fragments of at most 4 with the
  // two label rows repeated at the top, laid side by side.
  QeDbTablePtr table = newTable({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {2.0});
  QeDbTableImpl* t = breakWithLabels(table.get());
  EXPECT_EQ(content(table.get())->cellStyle(0, -1), QeString(u"_TITLE"));
  // The first fragment, whose labels count already, takes one group more.
  ASSERT_EQ(t->breakData.rowRanges.size(), 3u);
  EXPECT_EQ(t->breakData.rowRanges[0].firstRow, 2);
  EXPECT_EQ(t->breakData.rowRanges[0].lastRow, 4);
  EXPECT_EQ(t->breakData.rowRanges[1].firstRow, 5);
  EXPECT_EQ(t->breakData.rowRanges[1].lastRow, 6);
  EXPECT_EQ(t->breakData.rowRanges[2].firstRow, 7);
  EXPECT_TRUE(t->breakData.rowRanges[1].position.isEqualTo(QeGePoint3d(2.5, 0.0, 0.0)));
  ASSERT_EQ(table->recomputeTableBlock(true), 0);
  // Eight texts and the two label rows again before each later fragment.
  EXPECT_EQ(only<QeDbMText>(blockEntities(table.get())).size(), 12u);
  // Cell corners follow the fragments; picks measure the unbroken table.
  std::vector<QeGePoint3d> corners;
  table->getCellExtents(5, 0, true, corners);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_TRUE(corners[0].isEqualTo(QeGePoint3d(12.5, 20.0, 0.0)));
  // Asking changed nothing.
  EXPECT_EQ(t->breakData.rowRanges.size(), 3u);
  int row = 0, column = 0;
  EXPECT_TRUE(table->hitTest(QeGePoint3d(11.0, 15.5, 5.0), kDown, 0.0, 0.0, row, column));
  EXPECT_EQ(row, 4);
}

TEST_F(TableLayoutTest, PicksFindCellsMergesEdgesAndSubRegions) {
  // Rows 1, 2, 3 and columns 4, 5 at (10, 20); (1, 0)-(2, 1) merged.
  QeDbTablePtr table = newTable({1.0, 2.0, 3.0}, {4.0, 5.0});
  table->mergeCells(1, 2, 0, 1);
  struct Case {
    double x, y;
    bool found;
    int row, column;
  } cases[] = {
      {10.5, 19.5, true, 0, 0},  {14.0, 19.5, true, 0, 1},   // a column's start is its own
      {10.5, 19.0, true, 1, 0},  {18.0, 15.0, true, 1, 0},   // a row's start too; merges give the top left
      {19.0, 19.5, false, -1, -1}, {10.5, 14.0, false, -1, -1}, {9.0, 19.5, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    int row = 7, column = 7;
    EXPECT_EQ(table->hitTest(QeGePoint3d(c.x, c.y, 3.0), kDown, 0.0, 0.0, row, column), c.found);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
  }
  // A pick line along the plane meets nothing and leaves the outputs.
  int row = 7, column = 7;
  EXPECT_FALSE(table->hitTest(QeGePoint3d(10.5, 19.5, 0.0), QeGeVector3d(1, 0, 0), 0, 0, row, column));
  EXPECT_EQ(row, 7);

  // Near the line between columns, with an aperture: the grid line.
  int content = 5, item = 0;
  EXPECT_TRUE(table->hitTestItem(QeGePoint3d(13.95, 19.5, 0.0), kDown, 0.1, 0.1, row, column, content, item));
  EXPECT_EQ(item, QeTableHitItem::kGridLine);
  EXPECT_EQ(row, -1);
  EXPECT_TRUE(table->hitTestItem(QeGePoint3d(12.0, 19.5, 0.0), kDown, 0.1, 0.1, row, column, content, item));
  EXPECT_EQ(item, QeTableHitItem::kCell);
  EXPECT_EQ(content, 0);

  // A miss: eQeSubSelectionSetEmpty unless outside clicks are allowed.
  std::vector<QeDbFullSubentPath> paths;
  EXPECT_EQ(table->select(QeGePoint3d(0, 0, 0), kDown, kDown, 0, 0, false, false, row, column, &paths), 435);
  EXPECT_EQ(table->select(QeGePoint3d(0, 0, 0), kDown, kDown, 0, 0, true, false, row, column, &paths), 0);
  EXPECT_EQ(row, 0);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].objectIds, std::vector<QeDbObjectId>{table->objectId()});

  // Dragged past the far corner: from the first cell to the last row and
  // column; the table's own sub-selection stays empty.
  int r0 = -1, r1 = -1, c0 = -1, c1 = -1;
  EXPECT_EQ(table->selectSubRegion(QeGePoint3d(14.5, 19.5, 0), QeGePoint3d(30, 0, 0), kDown, kDown, 0, 0, r0, r1, c0,
                                   c1, nullptr),
            0);
  EXPECT_EQ((std::vector<int>{r0, r1, c0, c1}), (std::vector<int>{0, 2, 1, 1}));
  // From the first cell into the merge: widened to the merge's corner.
  EXPECT_EQ(table->selectSubRegion(QeGePoint3d(10.5, 19.5, 0), QeGePoint3d(10.5, 18.5, 0), kDown, kDown, 0, 0, r0, r1,
                                   c0, c1, nullptr),
            0);
  EXPECT_EQ((std::vector<int>{r0, r1, c0, c1}), (std::vector<int>{0, 2, 0, 1}));
  EXPECT_FALSE(table->hasSubSelection());
  EXPECT_EQ(table->selectSubRegion(QeGePoint3d(0, 0, 0), QeGePoint3d(10.5, 19.5, 0), kDown, kDown, 0, 0, r0, r1, c0,
                                   c1, nullptr),
            145);
}

TEST_F(TableLayoutTest, CellCornersAndAttachmentPointsInTheWorld) {
  QeDbTablePtr table = newTable({1.0, 2.0}, {4.0, 5.0});
  std::vector<QeGePoint3d> corners;
  table->getCellExtents(1, 1, true, corners);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_TRUE(corners[0].isEqualTo(QeGePoint3d(14.0, 19.0, 0.0)));
  EXPECT_TRUE(corners[3].isEqualTo(QeGePoint3d(19.0, 17.0, 0.0)));
  table->getCellExtents(1, 1, false, corners);
  EXPECT_TRUE(corners[0].isEqualTo(QeGePoint3d(14.06, 18.94, 0.0)));
  EXPECT_TRUE(corners[3].isEqualTo(QeGePoint3d(18.94, 17.06, 0.0)));
  content(table.get())->setAlignment(1, 1, 5);
  EXPECT_TRUE(table->attachmentPoint(1, 1).isEqualTo(QeGePoint3d(16.5, 18.0, 0.0)));
  // Turned a quarter: the table's x runs along world y.
  table->setDirection(QeGeVector3d(0.0, 1.0, 0.0));
  table->getCellExtents(0, 0, true, corners);
  EXPECT_TRUE(corners[1].isEqualTo(QeGePoint3d(10.0, 24.0, 0.0)));
  EXPECT_EQ(dwgResultOf([&] { table->getCellExtents(2, 0, true, corners); }), eQeInvalidInput);
  EXPECT_EQ(dwgResultOf([&] { table->attachmentPoint(0, 2); }), eQeInvalidInput);
}

// A table outside the database keeps its "*T" block itself: built at its
// first draw and drawn at the table's place, the block table untouched; a
// change of its data shows at the next draw.
TEST_F(TableLayoutTest, ATableWithoutAnIdDrawsTheBlockItKeeps) {
  QeSmartPtr<QeDbTableStyle> style = QeDbTableStyle::createObject();
  const QeDbObjectId styleId = db->addObject(style.get());
  style.release();
  QeDbTablePtr table = QeDbTable::createObject();
  table->setDatabaseDefaults(db.get());
  table->setTableStyle(styleId);
  table->setSize(2, 2);
  for (int i = 0; i < 2; ++i) {
    table->setRowHeight(i, 1.0);
    table->setColumnWidth(i, 2.0);
  }
  table->setTextString(1, 1, QeString(u"x"));
  table->setPosition(QeGePoint3d(10.0, 20.0, 0.0));
  auto blockCount = [&] {
    int n = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      if (it.current() && QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) == 0)
        n += dynamic_cast<QeDbBlockTableRecord*>(object.get()) != nullptr;
    }
    return n;
  };
  const int blocks = blockCount();
  struct Drawn {
    int lines = 0, texts = 0;
    bool inside = true;
  };
  auto draw = [&] {
    EntDrawLog log;
    EXPECT_TRUE(table->drawWorld(&log));
    Drawn d;
    for (const std::string& call : log.calls) {
      d.lines += call == "polyline2";
      d.texts += call.rfind("text", 0) == 0;
    }
    for (const QeGePoint3d& p : log.points)
      d.inside &= p.x > 10.0 - 1e-9 && p.x < 14.0 + 1e-9 && p.y > 18.0 - 1e-9 && p.y < 20.0 + 1e-9;
    return d;
  };
  Drawn first = draw();
  EXPECT_EQ(first.lines, 12);  // three edges each way in each of two rows and columns
  EXPECT_EQ(first.texts, 1);
  EXPECT_TRUE(first.inside);
  EXPECT_TRUE(table->blockTableRecord().isNull());
  EXPECT_EQ(blockCount(), blocks);
  const QeDbObject* kept = table->tableImpl()->blockDrawable.get();
  ASSERT_NE(kept, nullptr);

  table->setTextString(0, 0, QeString(u"y"));
  Drawn second = draw();
  EXPECT_EQ(second.lines, 12);
  EXPECT_EQ(second.texts, 2);
  EXPECT_EQ(table->tableImpl()->blockDrawable.get(), kept);
  EXPECT_EQ(blockCount(), blocks);
}

// A table made in memory, at its first close, takes the drawing's table
// style, merges its title row, styles its rows and builds its block; the
// style follows it through a persistent reactor until it is erased. A
// table sharing another's block gets one of its own.
TEST_F(TableLayoutTest, ATableMadeInMemoryIsCompletedAtItsFirstClose) {
  QeDbObjectId id, shared;
  {
    QeDbTablePtr table = QeDbTable::createObject();
    table->setSize(4, 3);
    table->setTextString(2, 1, QeString(u"x"));
    toModelSpace(table.get());
    id = table->objectId();
  }
  QeDbObjectId styleId;
  {
    QeDbTablePtr table = openTable(id, QeDb::kForRead);
    styleId = table->tableStyle();
    EXPECT_FALSE(styleId.isNull());
    EXPECT_EQ(styleId, db->getCTABLESTYLE());
    QeCellRange range;
    ASSERT_TRUE(table->isMergedCell(0, 2, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn));
    EXPECT_EQ(range, (QeCellRange{0, 0, 0, 2}));
    const char16_t* styles[] = {u"_TITLE", u"_HEADER", u"_DATA", u"_DATA"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(content(table.get())->cellStyle(r, -1), QeString(styles[r]));
    shared = table->blockTableRecord();
    const std::vector<QeDbObjectPtr> entities = blockEntities(table.get());
    ASSERT_EQ(only<QeDbMText>(entities).size(), 1u);
    EXPECT_EQ(only<QeDbMText>(entities)[0]->contents(), QeString(u"x"));
    QeDbObjectPtr style = styleId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(style->hasPersistentReactor(id));
  }
  {
    QeDbTablePtr table = openTable(id, QeDb::kForWrite);
    ASSERT_EQ(table->erase(), 0);
  }
  EXPECT_FALSE(styleId.openObjectOrThrow(QeDb::kForRead)->hasPersistentReactor(id));
  // Row 0 holding a second content, or a merge of its own, stays unmerged.
  {
    QeDbTablePtr table = QeDbTable::createObject();
    table->setSize(2, 2);
    table->setTextString(0, 1, QeString(u"y"));
    table->setBlockTableRecord(shared);
    toModelSpace(table.get());
    id = table->objectId();
  }
  QeDbTablePtr table = openTable(id, QeDb::kForRead);
  EXPECT_FALSE(table->isMergedCell(0, 0));
  EXPECT_FALSE(table->blockTableRecord().isNull());
  EXPECT_NE(table->blockTableRecord(), shared);
}

// Each row range after the first becomes a table of its own at the range's
// place, its label rows repeated; the fragments keep the rows as copied.
TEST_F(TableLayoutTest, SplitBreakFragmentsMakesATablePerLaterRange) {
  QeDbTablePtr table = newTable({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {2.0, 1.0});
  toModelSpace(table.get());
  QeDbTableImpl* t = breakWithLabels(table.get());
  ASSERT_EQ(t->breakData.rowRanges.size(), 3u);
  t->splitBreakFragments(*table);
  const std::vector<QeDbObjectId> pieces = t->breakData.fragmentIds;
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(table->numRows(), 8);
  table.release();
  struct Expected {
    std::vector<const char16_t*> texts;
    double x;
  } expected[] = {{{u"R0", u"R1", u"R5", u"R6"}, 13.5}, {{u"R0", u"R1", u"R7"}, 17.0}};
  for (std::size_t f = 0; f < pieces.size(); ++f) {
    SCOPED_TRACE(f);
    QeDbTablePtr piece = openTable(pieces[f], QeDb::kForRead);
    EXPECT_EQ(piece->ownerId(), db->modelSpaceId());
    EXPECT_TRUE(piece->position().isEqualTo(QeGePoint3d(expected[f].x, 20.0, 0.0)));
    ASSERT_EQ(piece->numRows(), static_cast<int>(expected[f].texts.size()));
    EXPECT_EQ(piece->numColumns(), 2);
    for (int r = 0; r < piece->numRows(); ++r) {
      EXPECT_EQ(piece->textString(r, 0), QeString(expected[f].texts[r]));
      EXPECT_EQ(piece->rowHeight(r), 1.0);
    }
    EXPECT_EQ(piece->columnWidth(0), 2.0);
    EXPECT_FALSE(piece->isMergedCell(0, 0));
    EXPECT_EQ(only<QeDbMText>(blockEntities(piece.get())).size(), expected[f].texts.size());
  }
}

}  // namespace
