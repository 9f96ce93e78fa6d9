// Tables as entities: the legacy override words and their values through
// DWG and DXF, the embedded content of 2008 files, a table whose own data
// fail, and the table operations with their merged ranges.

#include <gtest/gtest.h>

#include "../entities/BlockReferenceTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/entities/QeDbGsPath.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/database/text/TableMergeCases.h"

namespace {

class TableEntityTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    if (!QeDbTable::desc()) qedbTableDataInitClasses();
  }

  QeDbTablePtr newTable() {
    QeDbTablePtr table = QeDbTable::createObject();
    db->addObject(table.get());
    return table;
  }

  QeDbTablePtr dwgCopy(const QeDbTable* table, int version, QeDbDwgFiler* into = nullptr) {
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    table->writeDwgFields(&filer);
    filer.rewind();
    QeDbTablePtr copy = newTable();
    copy->readDwgFields(&filer);
    return copy;
  }

  QeDbTablePtr dxfCopy(const QeDbTable* table, int version) {
    BlkDxfFiler filer;
    filer.db = db.get();
    filer.version = version;
    table->writeDxfFields(&filer);
    filer.pos = 0;
    QeDbTablePtr copy = newTable();
    EXPECT_EQ(copy->readDxfFields(&filer), 0);
    return copy;
  }

  // A table of one cell in the older form.
  QeDbTablePtr oneCellTable() {
    QeDbTablePtr table = newTable();
    QeDbTableImpl* t = table->tableImpl();
    t->numRows = t->numColumns = 1;
    t->rowHeights = {1.0};
    t->columnWidths = {2.0};
    t->cells.assign(1, std::vector<QeDbTableCell>(1));
    return table;
  }

  void writeDxf(const QeDbTable* table, BlkDxfFiler& into, int version) {
    into.db = db.get();
    into.version = version;
    table->writeDxfFields(&into);
  }

  // A value for each override, telling the ids apart.
  QeTableVariant valueFor(const QeTableOverride& o) const {
    QeTableVariant v;
    switch (o.kind) {
      case QeTableValueKind::kNothing: v.setBool(true); break;
      case QeTableValueKind::kBool:
      case QeTableValueKind::kVisibility: v.setBool(o.id % 2 == 0); break;
      case QeTableValueKind::kInt16: v.setInt16(static_cast<std::int16_t>(o.id)); break;
      case QeTableValueKind::kDouble: v.setDouble(o.id + 0.25); break;
      case QeTableValueKind::kColor: {
        QeCmColor color;
        color.setColorIndex(static_cast<std::uint16_t>(o.id % 200 + 1));
        v.setColor(color);
        break;
      }
      case QeTableValueKind::kId: v.setObjectId(standardStyle); break;
      case QeTableValueKind::kFormat: v.setFormatData({o.id, o.id + 1, QeString(u"%lu2")}); break;
    }
    return v;
  }

  static bool sameValue(const QeTableOverride& o, const QeTableVariant& a, const QeTableVariant& b) {
    switch (o.kind) {
      case QeTableValueKind::kNothing:
      case QeTableValueKind::kBool:
      case QeTableValueKind::kVisibility: return a.getBool() == b.getBool();
      case QeTableValueKind::kInt16: return a.getInt16() == b.getInt16();
      case QeTableValueKind::kDouble: return a.getDouble() == b.getDouble();
      case QeTableValueKind::kColor: return a.getColor() == b.getColor();
      case QeTableValueKind::kId: return a.getObjectId() == b.getObjectId();
      case QeTableValueKind::kFormat:
        return a.getFormatData().first == b.getFormatData().first &&
               a.getFormatData().second == b.getFormatData().second &&
               a.getFormatData().format == b.getFormatData().format;
    }
    return false;
  }

  // One row of two cells: a text cell with every override on all its own
  // edges, and a block cell with attributes whose top edge belongs to its
  // neighbour (its top-edge values are not filed).
  QeDbTablePtr overriddenTable() {
    QeDbTablePtr table = newTable();
    QeDbTableImpl* t = table->tableImpl();
    t->numRows = 1;
    t->numColumns = 2;
    t->rowHeights = {3.0};
    t->columnWidths = {10.0, 12.0};
    t->cells.assign(1, std::vector<QeDbTableCell>(2));
    QeDbTableCell& text = t->cells[0][0];
    text.edgeFlags = 0xF;
    text.value.setString(QeString(u"Cell text"));
    QeDbTableCell& block = t->cells[0][1];
    block.cellType = kTableBlockCell;
    block.objectId = modelSpace->objectId();
    block.blockScale = 2.0;
    block.attributeValues = {{standardStyle, 0, QeString(u"first")}, {layerZero, 0, QeString(u"second")}};
    block.edgeFlags = QeTableEdge::kTop | QeTableEdge::kLeft;
    block.virtualEdgeFlags = QeTableEdge::kTop;
    std::int32_t* words[4] = {&t->overrideFlags, &t->gridColorOverrideFlags, &t->gridLineWeightOverrideFlags,
                              &t->gridVisibilityOverrideFlags};
    for (const QeTableOverride& o : qedbTableOverrides()) {
      if (o.word < 4) {
        *words[o.word] |= o.bit;
        t->setProperty(o.id, valueFor(o));
        continue;
      }
      for (QeDbTableCell* cell : {&text, &block}) {
        cell->overrideFlags |= o.bit;
        cell->setProperty(o.id, valueFor(o));
      }
    }
    return table;
  }
};

// Every override of the table, its grid and its cells comes back with its
// own value through each form; what a form does not file is absent.
TEST_F(TableEntityTest, LegacyOverridesRoundTripThroughDwgAndDxf) {
  QeDbTablePtr table = overriddenTable();
  struct Form {
    const char* name;
    bool dxf;
    int version;
  };
  for (const Form form : {Form{"DWG 27", false, 27}, Form{"DWG 25", false, 25}, Form{"DXF 27", true, 27},
                          Form{"DXF 25", true, 25}}) {
    SCOPED_TRACE(form.name);
    QeDbTablePtr copy = form.dxf ? dxfCopy(table.get(), form.version) : dwgCopy(table.get(), form.version);
    const QeDbTableImpl* t = copy->tableImpl();
    ASSERT_EQ(t->numRows, 1u);
    ASSERT_EQ(t->numColumns, 2u);
    EXPECT_EQ(t->columnWidths, (std::vector<double>{10.0, 12.0}));
    EXPECT_EQ(t->rowHeights, std::vector<double>{3.0});
    EXPECT_EQ(t->m_blockId, QeDbObjectId());
    const QeDbTableCell& text = t->cells[0][0];
    const QeDbTableCell& block = t->cells[0][1];
    EXPECT_EQ(text.value.toString(), QeString(u"Cell text"));
    EXPECT_EQ(block.cellType, kTableBlockCell);
    EXPECT_EQ(block.blockScale, 2.0);
    ASSERT_EQ(block.attributeValues.size(), 2u);
    EXPECT_EQ(block.attributeValues[1].text, QeString(u"second"));
    EXPECT_EQ(block.attributeValues[1].attributeDefinitionId, layerZero);
    for (const QeTableOverride& o : qedbTableOverrides()) {
      SCOPED_TRACE(o.id);
      const bool formats = o.kind == QeTableValueKind::kFormat;
      QeTableVariant got;
      if (o.word < 4) {
        if (formats && form.version <= 25) {
          EXPECT_FALSE(t->getProperty(o.id, got));
          continue;
        }
        ASSERT_TRUE(t->getProperty(o.id, got));
        EXPECT_TRUE(sameValue(o, got, valueFor(o)));
        continue;
      }
      // DWG files of 2004 keep 18 bits of a cell's word; DXF ones give 16
      // bits of it, and the values of every bit.
      const std::int32_t kept = form.version > 25 || form.dxf ? -1 : 0x3FFFF;
      EXPECT_EQ(text.overrideFlags, table->tableImpl()->cells[0][0].overrideFlags & kept);
      for (int k = 0; k < 2; ++k) {
        const QeDbTableCell* cell = &t->cells[0][static_cast<std::size_t>(k)];
        const QeDbTableCell& source = table->tableImpl()->cells[0][static_cast<std::size_t>(k)];
        const bool filed = o.id < 136 ? (o.bit & kept) != 0 : (source.filedEdgeBits() & o.bit & kept) != 0;
        EXPECT_EQ(cell->getProperty(o.id, got), filed) << (k == 0 ? "text cell" : "block cell");
        if (filed) {
          EXPECT_TRUE(sameValue(o, got, valueFor(o)));
        }
      }
    }
  }
}

// The DXF writer gives the three text heights data first; the reader hands
// each to the bit still pending, and a colour group no table bit waits for
// goes to the grid.
TEST_F(TableEntityTest, DxfValuesGoToThePendingBitsInWriterOrder) {
  BlkDxfFiler in;
  in.db = db.get();
  in.version = 27;
  in.addText(100, u"AcDbBlockReference");
  in.addText(100, u"AcDbTable");
  in.addInt(90, 0);
  in.addInt(91, 0);
  in.addInt(92, 0);
  in.addInt(93, 0x100000 | 0x400000);
  in.addInt(94, 1 << 3);
  in.addInt(95, 0);
  in.addInt(96, 0);
  in.add(140, 7.0);
  in.add(140, 5.0);
  in.addInt(63, 3);
  in.addInt(63, 4);
  in.pos = 0;
  QeDbTablePtr table = newTable();
  table->readDxfFields(&in);
  const QeDbTableImpl* t = table->tableImpl();
  QeTableVariant v;
  ASSERT_TRUE(t->getProperty(23, v));
  EXPECT_EQ(v.getDouble(), 7.0);
  ASSERT_TRUE(t->getProperty(21, v));
  EXPECT_EQ(v.getDouble(), 5.0);
  ASSERT_TRUE(t->getProperty(43, v));
  EXPECT_EQ(v.getColor().colorIndex(), 3);
  // A value no bit asked for is not kept under some id.
  EXPECT_FALSE(t->getProperty(0, v));
}

// A row type's text style (group 7 of the table) names a record of the
// drawing, else falls to the drawing's first text style; a cell's own
// style of an unknown name stays unset.
TEST_F(TableEntityTest, DxfTextStyleNamesFindTheirRecordOrTheFirstOne) {
  const QeDbObjectId notes = addRecord<QeDbTextStyleTableRecord>(styles.get(), u"Notes")->objectId();
  struct Case {
    const char16_t* name;
    QeDbObjectId tableLevel;
    QeDbObjectId cellLevel;
  } cases[] = {
      {u"Notes", notes, notes},
      {u"NOSUCHSTYLE", standardStyle, QeDbObjectId()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    BlkDxfFiler in;
    in.db = db.get();
    in.version = 23;
    in.addText(100, u"AcDbBlockReference");
    in.addText(100, u"AcDbTable");
    in.addInt(90, 0);
    in.addInt(91, 1);
    in.addInt(92, 1);
    in.addInt(93, 0x20000);  // the title row's text style
    in.addInt(94, 0);
    in.addInt(95, 0);
    in.addInt(96, 0);
    in.addText(7, c.name);
    in.add(141, 1.0);
    in.add(142, 2.0);
    in.addInt(171, 1);
    in.addInt(177, 0x10);  // the cell's text style
    in.addText(7, c.name);
    in.addText(1, u"x");
    in.pos = 0;
    QeDbTablePtr table = newTable();
    EXPECT_EQ(table->readDxfFields(&in), 0);
    const QeDbTableImpl* t = table->tableImpl();
    QeTableVariant v;
    ASSERT_TRUE(t->getProperty(18, v));
    EXPECT_EQ(v.getObjectId(), c.tableLevel);
    EXPECT_EQ(t->legacyRowTextStyle(QeRowType::kRowTypeTitle), c.tableLevel);
    ASSERT_EQ(t->cells.size(), 1u);
    ASSERT_TRUE(t->cells[0][0].getProperty(134, v));
    EXPECT_EQ(v.getObjectId(), c.cellLevel);
  }
}

// A DXF of 2000 gives a plain cell text in pieces of at most 250 bytes of
// the drawing's code page, never cutting a two-byte character; the last
// piece, the whole text when it is shorter, is the group 1.
TEST_F(TableEntityTest, DxfCellTextPiecesHoldAtMost250BytesAndWholeCharacters) {
  int ansi932 = 0;
  for (int id = 0; id < kQeCodePageCount; ++id)
    if (QeString(CodePageName(id)) == QeString(u"ansi_932")) ansi932 = id;
  ASSERT_NE(ansi932, 0);
  db->dbImpl()->m_header.m_DWGCODEPAGE = static_cast<std::int16_t>(ansi932);
  const std::u16string kanji(1, u'\u65e5');  // two bytes in that page
  std::u16string kanjiOnly;
  for (int i = 0; i < 130; ++i) kanjiOnly += kanji;
  struct Piece {
    int code;
    std::size_t bytes;
  };
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<Piece> pieces;
  } cases[] = {
      {"empty", u"", {{1, 0}}},
      {"short", std::u16string(249, u'a'), {{1, 249}}},
      {"exactly one piece", std::u16string(250, u'a'), {{1, 250}}},
      {"exactly two pieces", std::u16string(500, u'a'), {{3, 250}, {1, 250}}},
      {"six hundred", std::u16string(600, u'a'), {{3, 250}, {3, 250}, {1, 100}}},
      {"a character across the cut", std::u16string(249, u'a') + kanji + std::u16string(10, u'b'),
       {{3, 249}, {1, 12}}},
      {"two-byte characters only", kanjiOnly, {{3, 250}, {1, 10}}},
  };
  const auto bytesOf = [](const QeString& text) {
    std::size_t n = 0;
    for (char16_t ch : text.view()) n += ch < 0x80 ? 1 : 2;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTablePtr table = oneCellTable();
    QeDbTableImpl* t = table->tableImpl();
    t->cells[0][0].value.setString(QeString(c.text.c_str()));
    BlkDxfFiler dxf;
    writeDxf(table.get(), dxf, 23);
    std::vector<Piece> pieces;
    bool inCell = false;
    for (const DxfGroup& g : dxf.groups) {
      inCell = inCell || g.code == 171;
      if (inCell && (g.code == 1 || g.code == 3)) pieces.push_back({g.code, bytesOf(std::get<QeString>(g.value))});
    }
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].code, c.pieces[i].code) << i;
      EXPECT_EQ(pieces[i].bytes, c.pieces[i].bytes) << i;
    }
    dxf.pos = 0;
    QeDbTablePtr read = newTable();
    EXPECT_EQ(read->readDxfFields(&dxf), 0);
    ASSERT_EQ(read->tableImpl()->cells.size(), 1u);
    EXPECT_EQ(read->tableImpl()->cells[0][0].value.toString(), QeString(c.text.c_str()));
  }
}

// Only a text cell files a text (a null field id is left out), only a block
// cell its block; a cell of another type files neither.
TEST_F(TableEntityTest, DxfCellsFileTheContentOfTheirTypeOnly) {
  struct Case {
    int type;
    std::vector<int> groups;
  } cases[] = {{kTableTextCell, {1}}, {kTableBlockCell, {340, 144}}, {0, {}}, {3, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QeDbTablePtr table = oneCellTable();
    QeDbTableImpl* t = table->tableImpl();
    QeDbTableCell& cell = t->cells[0][0];
    cell.cellType = c.type;
    cell.value.setString(QeString(u"x"));
    cell.objectId = c.type == kTableTextCell ? QeDbObjectId() : modelSpace->objectId();
    BlkDxfFiler dxf;
    writeDxf(table.get(), dxf, 23);
    std::vector<int> content;
    bool inCell = false;
    for (const DxfGroup& g : dxf.groups) {
      inCell = inCell || g.code == 171;
      if (inCell && (g.code == 344 || g.code == 340 || g.code == 144 || g.code == 1 || g.code == 3))
        content.push_back(g.code);
    }
    EXPECT_EQ(content, c.groups);
  }
}

// From 2008 on the table's record holds its content; without break data one
// row range covering every row is written.
TEST_F(TableEntityTest, EmbeddedContentRoundTrips) {
  QeDbTablePtr table = newTable();
  table->setSize(3, 2);
  table->setTextString(1, 1, QeString(u"middle"));
  table->setRowHeight(2, 4.5);
  table->mergeCells(0, 0, 0, 1);
  table->setDirection(QeGeVector3d(0.0, 1.0, 0.0));
  for (int version : {29, 31}) {
    SCOPED_TRACE(version);
    QeDbTablePtr copy = dwgCopy(table.get(), version);
    EXPECT_EQ(copy->numRows(), 3);
    EXPECT_EQ(copy->numColumns(), 2);
    EXPECT_EQ(copy->textString(1, 1), QeString(u"middle"));
    EXPECT_EQ(copy->rowHeight(2), 4.5);
    EXPECT_TRUE(copy->isMergedCell(0, 1));
    EXPECT_EQ(copy->direction(), QeGeVector3d(0.0, 1.0, 0.0));
    const auto& ranges = copy->tableImpl()->breakData.rowRanges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].firstRow, 0);
    EXPECT_EQ(ranges[0].lastRow, 2);
  }
}

// Copies work in the 2008 form; a table whose cells are in the older form
// (read from a DXF or an older drawing) keeps them through a copy.
// A copy keeps the cells and their older form, but not the source's block:
// it builds its own.
TEST_F(TableEntityTest, InMemoryCopiesKeepTheOlderForm) {
  QeDbTablePtr table = overriddenTable();
  const QeDbObjectId block = addBlock(u"CELLS")->objectId();
  table->setBlockTableRecord(block);
  BlkDwgFiler filer(db.get(), QeDbFilerType::kCopy, 31);
  table->writeDwgFields(&filer);
  filer.rewind();
  QeDbTablePtr copy = newTable();
  copy->readDwgFields(&filer);
  const QeDbTableImpl* t = copy->tableImpl();
  ASSERT_EQ(t->numColumns, 2u);
  EXPECT_EQ(t->cells[0][0].value.toString(), QeString(u"Cell text"));
  EXPECT_EQ(t->cells[0][1].attributeValues.size(), 2u);
  EXPECT_EQ(t->overrideFlags, table->tableImpl()->overrideFlags);
  EXPECT_EQ(table->blockTableRecord(), block);
  EXPECT_TRUE(copy->blockTableRecord().isNull());
}

// A record of 2008 or later holds the content alone: the older form is made
// from it at its first use (a reader, a copy, the DXF writer), from the
// content as it is then, and not by the read.
TEST_F(TableEntityTest, TheOlderFormOfA2008RecordIsMadeAtItsFirstUse) {
  QeDbTablePtr table = newTable();
  table->setSize(2, 3);
  table->setTextString(1, 2, QeString(u"kept"));
  const auto owed = [&]() {
    QeDbTablePtr copy = dwgCopy(table.get(), 31);
    EXPECT_EQ(copy->tableImpl()->legacyOwedBy, copy.get());
    EXPECT_EQ(copy->tableImpl()->numRows, 0u);
    return copy;
  };
  {
    QeDbTablePtr copy = owed();
    const QeDbTableCell* cell = copy->tableImpl()->legacyCell(1, 2);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->value.toString(), QeString(u"kept"));
    EXPECT_EQ(copy->tableImpl()->numColumns, 3u);
    EXPECT_EQ(copy->tableImpl()->legacyOwedBy, nullptr);
  }
  {
    // A change of the content before the first use shows in the form made.
    QeDbTablePtr copy = owed();
    copy->setTextString(1, 2, QeString(u"changed"));
    BlkDwgFiler filer(db.get(), QeDbFilerType::kCopy, 31);
    copy->writeDwgFields(&filer);
    filer.rewind();
    QeDbTablePtr again = newTable();
    again->readDwgFields(&filer);
    EXPECT_EQ(again->tableImpl()->legacyOwedBy, nullptr);
    ASSERT_EQ(again->tableImpl()->numRows, 2u);
    EXPECT_EQ(again->tableImpl()->cells[1][2].value.toString(), QeString(u"changed"));
  }
  {
    QeDbTablePtr copy = owed();
    QeDbTablePtr fromDxf = dxfCopy(copy.get(), 31);
    ASSERT_EQ(fromDxf->tableImpl()->numRows, 2u);
    EXPECT_EQ(fromDxf->tableImpl()->cells[1][2].value.toString(), QeString(u"kept"));
  }
}

// A filer that fails after a number of 32-bit reads, as a cut record does.
class CutDwgFiler : public BlkDwgFiler {
public:
  using BlkDwgFiler::BlkDwgFiler;
  int left = -1;
  int reads = 0;
  std::int32_t rdInt32() override {
    ++reads;
    if (left >= 0 && left-- == 0) throw QeError(eQeObjectImproperlyRead);
    return BlkDwgFiler::rdInt32();
  }
};

// A table whose own data fail stays a block reference of its block: what
// the block shows (the block cells with their attributes) is not lost.
TEST_F(TableEntityTest, AFailedTablePartKeepsTheBlockReference) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"TABLE1");
  QeDbTablePtr table = overriddenTable();
  table->setBlockTableRecord(block->objectId());
  table->setPosition(QeGePoint3d(5.0, 6.0, 0.0));
  table->setSize(4, 3);
  table->setTextString(3, 2, QeString(u"last"));
  for (int version : {27, 31}) {
    SCOPED_TRACE(version);
    CutDwgFiler whole(db.get(), QeDbFilerType::kFile, version);
    table->writeDwgFields(&whole);
    whole.rewind();
    QeDbTablePtr sound = newTable();
    sound->readDwgFields(&whole);
    ASSERT_GT(whole.reads, 4);
    for (int cut : {whole.reads / 2, whole.reads - 1}) {
      SCOPED_TRACE(cut);
      CutDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
      table->writeDwgFields(&filer);
      filer.rewind();
      filer.left = cut;
      QeDbTablePtr copy = newTable();
      EXPECT_NO_THROW(copy->readDwgFields(&filer));
      EXPECT_EQ(copy->blockTableRecordId(), block->objectId());
      EXPECT_EQ(copy->position(), QeGePoint3d(5.0, 6.0, 0.0));
      // The table part is that of a new table, not half of the record.
      EXPECT_EQ(copy->numRows(), 1);
      EXPECT_EQ(copy->tableImpl()->numRows, 0u);
      EXPECT_EQ(copy->tableImpl()->stateFlags & QeTableState::kNotFromFile, 0);
    }
  }
  // In memory (copy, undo) the error is the caller's.
  CutDwgFiler copyFiler(db.get(), QeDbFilerType::kCopy, 31);
  table->writeDwgFields(&copyFiler);
  copyFiler.rewind();
  copyFiler.left = 3;
  QeDbTablePtr copy = newTable();
  EXPECT_EQ(blkErrorCode([&] { copy->readDwgFields(&copyFiler); }), eQeObjectImproperlyRead);
}

// DXF counts the groups cannot hold fail the table part only; the groups
// after the table (its attributes, the next record) read as usual.
TEST_F(TableEntityTest, DxfTablePartWithAnImpossibleCountIsDropped) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"TABLE2");
  BlkAudit audit;
  BlkDxfFiler in;
  in.db = db.get();
  in.audit = &audit;
  in.version = 27;
  in.type = QeDbFilerType::kFile;
  in.addText(100, u"AcDbBlockReference");
  in.addText(2, u"TABLE2");
  in.point(10, 1.0, 2.0, 0.0);
  in.addText(100, u"AcDbTable");
  in.addInt(91, 100000);
  in.addInt(92, 100000);
  in.addInt(171, 1);
  in.addInt(172, 0);
  in.addText(0, u"LINE");
  in.pos = 0;
  QeDbTablePtr table = newTable();
  EXPECT_EQ(table->readDxfFields(&in), 0);
  EXPECT_EQ(table->blockTableRecordId(), block->objectId());
  EXPECT_EQ(table->tableImpl()->numRows, 0u);
  ASSERT_LT(in.pos, in.groups.size());
  EXPECT_EQ(in.groups[in.pos].code, 0);
  ASSERT_EQ(audit.values.size(), 1u);
  // The report keeps the reader's own error.
  EXPECT_NE(std::u16string_view(audit.values[0].c_str()).find(u"Bad Dxf sequence"), std::u16string_view::npos);
}

// Sizes of 0 or less are refused by the table's setters, counts below 1 too;
// the content itself stores any size it is given.
TEST_F(TableEntityTest, SizesAndCountsOfZeroOrLessAreRefused) {
  QeDbTablePtr table = newTable();
  table->setSize(2, 2);
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"setRowHeight 0", [&] { table->setRowHeight(0, 0.0); }},
      {"setRowHeight -2", [&] { table->setRowHeight(0, -2.0); }},
      {"setColumnWidth -1", [&] { table->setColumnWidth(1, -1.0); }},
      {"insertColumns 0", [&] { table->insertColumns(0, 0.0, 1); }},
      {"insertRows 1e-11", [&] { table->insertRows(0, 1e-11, 1); }},
      {"insertRows count 0", [&] { table->insertRows(0, 1.0, 0); }},
      {"deleteRows count -1", [&] { table->deleteRows(1, -1); }},
      {"deleteColumns count -2", [&] { table->deleteColumns(1, -2); }},
      {"setWidth 0", [&] { table->setWidth(0.0); }},
      {"setSize 0 rows", [&] { table->setSize(0, 2); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(blkErrorCode(call), eQeInvalidInput) << name;
  // The content stores what it is given: the table's setters are the check.
  table->tableImpl()->content->setRowHeight(0, -2.0);
  EXPECT_EQ(table->tableImpl()->content->rowHeight(0), -2.0);
  table->tableImpl()->content->setColumnWidth(0, 0.0);
  EXPECT_EQ(table->tableImpl()->content->columnWidth(0), 0.0);
  EXPECT_EQ(blkErrorCode([&] { table->tableImpl()->content->setRowHeight(5, 1.0); }), eQeInvalidIndex);
  table->setRowHeight(0, 1.0);
  table->setColumnWidth(0, 1.0);
  // A good size for a row the content does not hold: the content's error.
  EXPECT_EQ(blkErrorCode([&] { table->setRowHeight(5, 1.0); }), eQeInvalidIndex);
  EXPECT_EQ(table->numRows(), 2);
  EXPECT_EQ(table->numColumns(), 2);
}

// Deleting no row or column changes nothing, merges included; the place is
// still checked.
TEST_F(TableEntityTest, DeletingNoneChangesNothing) {
  struct Case {
    const char* what;
    bool rows;
    int at;
    int code;
  };
  const Case cases[] = {
      {"no rows at the first", true, 0, 0},
      {"no rows inside the merge", true, 2, 0},
      {"no columns at the last", false, 2, 0},
      {"no columns inside the merge", false, 1, 0},
      {"no rows past the end", true, 3, eQeInvalidInput},
      {"no columns before the start", false, -1, eQeInvalidInput},
  };
  for (const Case& c : cases) {
    QeDbTablePtr table = newTable();
    table->setSize(3, 3);
    table->mergeCells(1, 2, 0, 1);
    EXPECT_EQ(blkErrorCode([&] { c.rows ? table->deleteRows(c.at, 0) : table->deleteColumns(c.at, 0); }), c.code)
        << c.what;
    EXPECT_EQ(table->numRows(), 3) << c.what;
    EXPECT_EQ(table->numColumns(), 3) << c.what;
    EXPECT_EQ(table->tableImpl()->contentImpl()->mergedRanges, (std::vector<QeCellRange>{{1, 0, 2, 1}})) << c.what;
  }
}

// Insertions take any size but (near) zero, a negative one as given, and
// append from a place before the start or past the end.
TEST_F(TableEntityTest, InsertionsTakeNegativeSizesAndAppendOutsideTheTable) {
  struct Case {
    const char* what;
    bool rows;
    int at, count;
    double size;
    int firstNew;
  };
  const Case cases[] = {
      {"row of height -2.5 at the start", true, 0, 1, -2.5, 0},
      {"rows past the end", true, 9, 2, 1.5, 2},
      {"column before the start", false, -1, 1, 0.75, 2},
      {"columns inside", false, 1, 2, -1.0, 1},
  };
  for (const Case& c : cases) {
    QeDbTablePtr table = newTable();
    table->setSize(2, 2);
    if (c.rows)
      table->insertRows(c.at, c.size, c.count);
    else
      table->insertColumns(c.at, c.size, c.count);
    EXPECT_EQ(c.rows ? table->numRows() : table->numColumns(), 2 + c.count) << c.what;
    for (int k = c.firstNew; k < c.firstNew + c.count; ++k)
      EXPECT_EQ(c.rows ? table->rowHeight(k) : table->columnWidth(k), c.size) << c.what << " " << k;
  }
}

// Merged ranges through the table: a merge of one cell does nothing,
// unmerging takes every merge its cells touch, and inserted rows widen a
// range they cross.
TEST_F(TableEntityTest, MergedRangesThroughTheTable) {
  QeDbTablePtr table = newTable();
  table->setSize(6, 4);
  table->mergeCells(0, 0, 0, 1);
  table->mergeCells(1, 3, 0, 0);
  EXPECT_EQ(blkErrorCode([&] { table->mergeCells(0, 0, 1, 2); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { table->mergeCells(2, 2, 2, 2); }), 0);
  EXPECT_EQ(blkErrorCode([&] { table->mergeCells(4, 4, 3, 4); }), eQeInvalidInput);
  EXPECT_EQ(table->tableImpl()->contentImpl()->mergedRanges.size(), 2u);
  EXPECT_TRUE(table->isMergedCell(0, 1));
  EXPECT_EQ(table->mergedRowSpan(1, 0), 3u);
  EXPECT_EQ(table->mergedRowSpan(2, 0), 0u);
  EXPECT_EQ(table->lastRowOfMergeGroup(1), 3u);
  table->mergeCells(3, 4, 1, 1);
  EXPECT_EQ(table->lastRowOfMergeGroup(1), 4u);
  EXPECT_EQ(table->lastRowOfMergeGroup(5), 5u);
  table->insertRows(2, 1.0, 2);
  QeCellRange range;
  ASSERT_TRUE(table->isMergedCell(1, 0, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn));
  EXPECT_EQ(range, (QeCellRange{1, 0, 5, 0}));
  table->unmergeCells(1, 5, 0, 0);
  EXPECT_FALSE(table->isMergedCell(2, 0));
  EXPECT_TRUE(table->isMergedCell(0, 1));
  table->unmergeCells(0, 0, 0, 0);
  EXPECT_FALSE(table->isMergedCell(0, 1));
}

// A merge looks at the merges at its two corners only: one within the new
// range (or starting or ending it) gives way to it, one reaching out of it
// is refused; merges inside that touch no corner stay.
TEST_F(TableEntityTest, MergesGiveWayAtTheCornersOfANewMerge) {
  using Ranges = std::vector<QeCellRange>;
  struct Case {
    const char* what;
    Ranges before;
    bool merge;
    int minRow, maxRow, minColumn, maxColumn;
    int code;
    Ranges after;
  };
  const Case cases[] = {
      {"one cell", {}, true, 1, 1, 2, 2, 0, {}},
      {"rows inverted", {}, true, 2, 1, 0, 0, eQeInvalidInput, {}},
      {"a negative row", {}, true, -1, 1, 0, 1, eQeInvalidInput, {}},
      {"past the last row", {}, true, 0, 5, 0, 1, eQeInvalidInput, {}},
      {"top-left merge within", {{0, 0, 1, 1}}, true, 0, 2, 0, 2, 0, {{0, 0, 2, 2}}},
      {"both corners in one merge", {{0, 0, 3, 3}}, true, 0, 2, 0, 2, 0, {{0, 0, 3, 3}}},
      {"top-left merge starts outside", {{0, 0, 1, 1}}, true, 1, 2, 1, 2, eQeInvalidInput, {{0, 0, 1, 1}}},
      {"bottom-right merge ends the range", {{1, 1, 2, 2}}, true, 0, 2, 0, 2, 0, {{0, 0, 2, 2}}},
      {"bottom-right merge ends outside", {{2, 2, 3, 3}}, true, 0, 2, 0, 2, eQeInvalidInput, {{2, 2, 3, 3}}},
      {"two corner merges", {{0, 0, 0, 1}, {2, 1, 2, 2}}, true, 0, 2, 0, 2, 0, {{0, 0, 2, 2}}},
      {"an inner merge stays", {{1, 1, 1, 2}}, true, 0, 3, 0, 3, 0, {{1, 1, 1, 2}, {0, 0, 3, 3}}},
      {"the same merge again", {{0, 0, 1, 1}}, true, 0, 1, 0, 1, 0, {{0, 0, 1, 1}}},
      {"unmerge rows 3..1, columns 2..0", {{0, 0, 1, 0}, {3, 2, 4, 3}, {4, 0, 4, 1}}, false, 3, 1, 2, 0, 0,
       {{4, 0, 4, 1}}},
      {"unmerge past the last column", {{0, 0, 1, 1}}, false, 0, 0, 0, 5, eQeInvalidInput, {{0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    QeDbTablePtr table = newTable();
    table->setSize(5, 5);
    table->tableImpl()->contentImpl()->mergedRanges = c.before;
    const int code = blkErrorCode([&] {
      if (c.merge)
        table->mergeCells(c.minRow, c.maxRow, c.minColumn, c.maxColumn);
      else
        table->unmergeCells(c.minRow, c.maxRow, c.minColumn, c.maxColumn);
    });
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(table->tableImpl()->contentImpl()->mergedRanges, c.after) << c.what;
  }
}

TEST_F(TableEntityTest, CellBlocksAndReservedOperations) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"TAG");
  QeDbAttributeDefinitionPtr number = QeDbAttributeDefinition::createObject();
  number->setTag(QeString(u"NUMBER"));
  number->setTextString(QeString(u"?"));
  qedbblock::appendEntity(block.get(), number.get());
  QeDbTablePtr table = newTable();
  table->setSize(2, 2);
  table->setBlockTableRecordId(1, 1, block->objectId());
  table->setBlockAttributeValue(1, 1, number->objectId(), QeString(u"T7"));
  // Setting the block again keeps the items (and their texts) single.
  table->setBlockTableRecordId(1, 1, block->objectId());
  EXPECT_EQ(table->cellType(1, 1), kTableBlockCell);
  QeString value(u"earlier");
  table->blockAttributeValue(1, 1, number->objectId(), value);
  EXPECT_EQ(value, QeString(u"T7"));
  EXPECT_EQ(table->tableImpl()->contentImpl()->cellAt(1, 1)->contents[0].attributeValues.size(), 1u);

  int a = 0, b = 0;
  const std::function<void()> reserved[] = {
      [&] { table->getCellDataType(0, 0, a, b); },
      [&] { table->setCellDataType(0, 0, 1, 0); },
  };
  for (const auto& call : reserved) EXPECT_EQ(blkErrorCode(call), eQeNotImplementedYet);
}

TEST_F(TableEntityTest, LegacyRowTypesFollowSuppression) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  struct Case {
    bool title, header;
    int row0, row1;
  };
  const Case cases[] = {{false, false, QeRowType::kRowTypeTitle, QeRowType::kRowTypeHeader},
                        {false, true, QeRowType::kRowTypeTitle, QeRowType::kRowTypeData},
                        {true, false, QeRowType::kRowTypeHeader, QeRowType::kRowTypeData},
                        {true, true, QeRowType::kRowTypeData, QeRowType::kRowTypeData}};
  for (const Case& c : cases) {
    // Id 1 holds the title's suppression; id 2 is there only where the
    // header's differs from the style's (none here: shown).
    t->setLegacyTitleSuppressed(c.title);
    t->setLegacyHeaderSuppressed(c.header);
    EXPECT_EQ(t->legacyIsTitleSuppressed(), c.title);
    EXPECT_EQ(t->legacyIsHeaderSuppressed(), c.header);
    EXPECT_EQ(t->legacyRowType(0), c.row0);
    EXPECT_EQ(t->legacyRowType(1), c.row1);
    EXPECT_EQ(t->legacyRowType(2), QeRowType::kRowTypeData);
    EXPECT_EQ(t->properties.size(), static_cast<std::size_t>(c.title) + static_cast<std::size_t>(c.header));
  }
}

// A uniform scale grows every size a place shows (margins, text heights,
// block scales, row heights, column widths); a rotation moves the table
// only; a non-uniform scale is refused and changes nothing.
TEST_F(TableEntityTest, TransformScalesWhatEveryPlaceShows) {
  const auto make = [&] {
    QeDbTablePtr table = newTable();
    table->setSize(2, 2);
    QeDbTableContentImpl* c = table->tableImpl()->contentImpl();
    QeCellStyle& own = c->rows[0].cells[0].format;
    own.tableOverrides |= QeCellOverride::kTextHeight;
    own.content.textHeight = 0.25;
    c->rows[1].cells[1].contents.emplace_back().kind = kCellContentBlock;
    c->tableFormat.tableOverrides |= QeCellOverride::kMarginLeft;
    c->tableFormat.margins[1] = 0.1;
    return table;
  };
  QeDbTablePtr table = make();
  const double rowHeight = table->rowHeight(1);
  ASSERT_EQ(table->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  QeDbTableContent* c = table->tableImpl()->content.get();
  EXPECT_DOUBLE_EQ(c->textHeight(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(c->textHeight(0, 1), 0.36);
  EXPECT_DOUBLE_EQ(c->textHeight(1, -1), 0.36);
  EXPECT_DOUBLE_EQ(c->scale(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(c->margin(1, 0, 2), 0.2);
  EXPECT_DOUBLE_EQ(c->margin(1, 0, 1), 0.12);
  EXPECT_DOUBLE_EQ(c->margin(-1, -1, 32), 0.12);
  EXPECT_DOUBLE_EQ(table->rowHeight(1), 2 * rowHeight);
  EXPECT_DOUBLE_EQ(table->alignment(0, 0), 1);

  QeDbTablePtr turned = make();
  ASSERT_EQ(turned->transformBy(QeGeMatrix3d::rotation(1.0, QeGeVector3d(0, 0, 1))), 0);
  EXPECT_DOUBLE_EQ(turned->textHeight(0, 0), 0.25);
  EXPECT_DOUBLE_EQ(turned->margin(1, 0, 2), 0.1);
  EXPECT_NEAR(turned->direction().angleTo(QeGeVector3d(1, 0, 0)), 1.0, 1e-12);

  QeDbTablePtr stretched = make();
  EXPECT_EQ(stretched->transformBy(QeGeMatrix3d::scaling(QeGeScale3d(2.0, 1.0, 1.0))), 137);
  EXPECT_DOUBLE_EQ(stretched->textHeight(0, 1), 0.18);
}

TEST_F(TableEntityTest, CellEdgesOverridesAndClearing) {
  QeDbTablePtr table = newTable();
  table->setSize(3, 3);
  QeCmColor red;
  red.setColorIndex(1);
  // The edge mask 0xF reaches the grid lines 1, 4, 8 and 32 of the cell.
  table->setGridColorOfCell(1, 1, 0xF, red);
  table->setGridLineWeightOfCell(1, 1, QeTableEdge::kRight, 50);
  table->setGridVisibilityOfCell(1, 1, QeTableEdge::kBottom, 1);
  for (int edge : {QeTableEdge::kTop, QeTableEdge::kRight, QeTableEdge::kBottom, QeTableEdge::kLeft})
    EXPECT_EQ(table->gridColorOfCell(1, 1, edge), red) << edge;
  EXPECT_EQ(table->gridColorOfCell(1, 2, QeTableEdge::kLeft), red) << "the neighbour shares the edge";
  EXPECT_EQ(table->gridLineWeightOfCell(1, 1, QeTableEdge::kRight), 50);
  EXPECT_EQ(table->gridVisibilityOfCell(1, 1, QeTableEdge::kBottom), 1);
  EXPECT_EQ(table->gridVisibilityOfCell(1, 1, QeTableEdge::kTop), 0);

  std::vector<int> ids;
  EXPECT_FALSE(table->getCellOverrides(0, 0, ids));
  table->tableImpl()->contentImpl()->rows[1].cells[1].format.tableOverrides |=
      QeCellOverride::kAlignment | QeCellOverride::kTextHeight;
  EXPECT_TRUE(table->getCellOverrides(1, 1, ids));
  EXPECT_EQ(ids, (std::vector<int>{130, 135, 136, 137, 141, 138, 146, 139}));

  // Clearing the legacy overrides: the table's (scope 0 or 1) or every
  // cell's (2); another scope leaves all.
  QeDbTableImpl* t = table->tableImpl();
  t->numRows = t->numColumns = 2;
  t->cells.assign(2, std::vector<QeDbTableCell>(2));
  const auto fill = [&] {
    QeTableVariant v;
    v.setInt16(5);
    t->setProperty(3, v);
    t->overrideFlags = 0x4;
    t->gridColorOverrideFlags = 1;
    t->cells[1][1].setProperty(130, v);
    t->cells[1][1].overrideFlags = 1;
    t->cells[1][1].edgeFlags = 0xF;
  };
  fill();
  table->clearStyleOverrides(7);
  EXPECT_EQ(t->properties.size(), 1u);
  table->clearStyleOverrides(1);
  EXPECT_TRUE(t->properties.empty());
  EXPECT_EQ(t->overrideFlags | t->gridColorOverrideFlags, 0);
  EXPECT_EQ(t->cells[1][1].overrideFlags, 1);
  fill();
  table->clearStyleOverrides(2);
  EXPECT_EQ(t->properties.size(), 1u);
  EXPECT_TRUE(t->cells[1][1].properties.empty());
  EXPECT_EQ(t->cells[1][1].overrideFlags | t->cells[1][1].edgeFlags, 0);
}

TEST_F(TableEntityTest, NavigationAndSubSelection) {
  QeDbTablePtr table = newTable();
  table->setSize(3, 3);
  struct Case {
    int code, row, column;
    int status, toRow, toColumn;
  };
  const Case cases[] = {
      {3, 2, 0, 0, 1, 0},  // back from a row's start: the row above
      {3, 1, 2, 0, 1, 1},  {3, 0, 0, 5, 0, 0},  {4, 0, 1, 0, 1, 1}, {4, 2, 1, 5, 2, 1},
      {5, 1, 1, 0, 0, 1},  {5, 0, 1, 5, 0, 1},  {0, 0, 2, 0, 1, 0}, {0, 2, 2, 5, 2, 2},
      {0, -1, 0, 5, -1, 0},
  };
  for (const Case& c : cases) {
    int row = c.row, column = c.column;
    std::vector<QeDbFullSubentPath> paths;
    EXPECT_EQ(table->navigateCell(c.code, row, column, &paths), c.status) << c.code << " " << c.row << "," << c.column;
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(c.toRow, c.toColumn)) << c.code;
    // The table's own path, at an edge too; none for a negative index.
    ASSERT_EQ(paths.size(), c.row < 0 ? 0u : 1u) << c.code;
    if (!paths.empty()) {
      EXPECT_EQ(paths[0].objectIds, std::vector<QeDbObjectId>{table->objectId()});
      EXPECT_EQ(paths[0].subentType, 0);
      EXPECT_EQ(paths[0].subentIndex, 0);
    }
  }

  // The sub-selection widens to the merges at its corners.
  int a = 7, b = 7, x = 7, y = 7;
  EXPECT_EQ(table->getSubSelection(a, b, x, y), 435);
  EXPECT_EQ(a, 7);
  table->mergeCells(1, 2, 1, 2);
  EXPECT_EQ(table->setSubSelection(0, 0, 3, 0), eQeInvalidInput);
  EXPECT_FALSE(table->hasSubSelection());
  ASSERT_EQ(table->setSubSelection(1, 0, 0, 1), 0);
  ASSERT_EQ(table->getSubSelection(a, b, x, y), 0);
  EXPECT_EQ(std::vector<int>({a, b, x, y}), (std::vector<int>{0, 2, 0, 2}));
  // Rows first, then columns; each pair in either order.
  QeDbTablePtr wide = newTable();
  wide->setSize(4, 6);
  wide->mergeCells(1, 2, 1, 4);
  ASSERT_EQ(wide->setSubSelection(2, 0, 3, 1), 0);
  ASSERT_EQ(wide->getSubSelection(a, b, x, y), 0);
  EXPECT_EQ(std::vector<int>({a, b, x, y}), (std::vector<int>{0, 2, 1, 4}));
  // Moving down from a selection whose far corner is merged leaves the merge.
  int row = 0, column = 0;
  EXPECT_EQ(table->navigateCell(4, row, column), 5);
  table->clearSubSelection();
  EXPECT_EQ(table->getSubSelection(a, b, x, y), 435);
}

// A table whose style is not one: the audit reports it and, fixing, gives
// it CTABLESTYLE (made when the drawing has no table style).
TEST_F(TableEntityTest, AuditRepairsAMissingTableStyle) {
  QeDbTablePtr table = newTable();
  table->setTableStyle(layerZero);
  RecordingAudit check;
  table->audit(&check);
  const auto styleReport = [](const RecordingAudit& audit) {
    for (const RecordingAudit::Report& r : audit.reports)
      if (r.value.left(12) == QeString(u"TableStyle (")) return true;
    return false;
  };
  EXPECT_TRUE(styleReport(check));
  EXPECT_EQ(table->tableStyle(), layerZero);
  RecordingAudit fix;
  fix.setFixing(true);
  table->audit(&fix);
  EXPECT_GE(fix.errorsFixed(), 1);
  const QeDbObjectId style = table->tableStyle();
  EXPECT_EQ(style, db->getCTABLESTYLE());
  EXPECT_EQ(table->tableImpl()->tableStyleId, style);
  QeDbObjectPtr opened = style.openObjectOrThrow(QeDb::kForRead);
  EXPECT_NE(QeDbTableStyle::cast(opened.get()), nullptr);
  RecordingAudit after;
  table->audit(&after);
  EXPECT_FALSE(styleReport(after));
}

}  // namespace


// The table's own row and column operations keep merged ranges as the
// table data does (appending is inserting at the end here).
TEST_F(TableEntityTest, MergedRangeCasesThroughTheTable) {
  for (const TableMergeCase& c : tableMergeCases()) {
    QeDbTablePtr table = newTable();
    table->setSize(6, 8);
    table->mergeCells(c.before.topRow, c.before.bottomRow, c.before.leftColumn, c.before.rightColumn);
    const int rowAt = c.first < 0 ? table->numRows() : c.first;
    const int columnAt = c.first < 0 ? table->numColumns() : c.first;
    switch (c.edit) {
      case TableMergeCase::kInsertRows: table->insertRows(rowAt, 0.5, c.second); break;
      case TableMergeCase::kInsertColumns: table->insertColumns(columnAt, 1.5, c.second); break;
      case TableMergeCase::kDeleteRows: table->deleteRows(c.first, c.second); break;
      case TableMergeCase::kDeleteColumns: table->deleteColumns(c.first, c.second); break;
      case TableMergeCase::kSetSize: table->setSize(c.first, c.second); break;
    }
    EXPECT_EQ(table->tableImpl()->contentImpl()->mergedRanges, c.after) << c.what;
    for (const QeCellRange& range : c.after) {
      QeCellRange found;
      EXPECT_TRUE(table->isMergedCell(range.bottomRow, range.rightColumn, &found.topRow, &found.bottomRow, &found.leftColumn, &found.rightColumn)) << c.what;
      EXPECT_EQ(found, range) << c.what;
      EXPECT_EQ(table->mergedRowSpan(range.topRow, range.leftColumn),
                static_cast<std::uint32_t>(range.bottomRow - range.topRow + 1));
    }
  }
}

// A table keeps a persistent reactor on its style once it has been
// closed; changing the style moves it.
TEST_F(TableEntityTest, StyleChangeMovesTheTablesReactor) {
  QeDbObjectId styles[2];
  for (QeDbObjectId& id : styles) {
    QeDbTableStylePtr style = QeDbTableStyle::createObject();
    id = db->addObject(style.get());
  }
  QeDbTablePtr table = newTable();
  table->setTableStyle(styles[0]);
  const QeDbObjectId tableId = table->objectId();
  const auto follows = [&](const QeDbObjectId& style) {
    return open<QeDbTableStyle>(style)->hasPersistentReactor(tableId);
  };
  EXPECT_FALSE(follows(styles[0])) << "a new table is told at its first close";
  table.release();
  EXPECT_TRUE(follows(styles[0]));
  table = open<QeDbTable>(tableId, QeDb::kForWrite);
  table->setTableStyle(styles[0]);
  EXPECT_TRUE(follows(styles[0]));
  table->setTableStyle(styles[1]);
  EXPECT_FALSE(follows(styles[0]));
  EXPECT_TRUE(follows(styles[1]));
  EXPECT_EQ(table->tableStyle(), styles[1]);
  EXPECT_EQ(table->tableImpl()->tableStyleId, styles[1]);
  EXPECT_EQ(blkErrorCode([&] { table->setTableStyle(layerZero); }), eQeNotThatKindOfClass);
  EXPECT_EQ(table->tableStyle(), styles[1]);
  table->setTableStyle(QeDbObjectId());
  EXPECT_FALSE(follows(styles[1]));
  EXPECT_TRUE(table->tableStyle().isNull());
}

TEST_F(TableEntityTest, TransformTurnsAndScalesTheBreaks) {
  QeDbTablePtr table = newTable();
  QeDbTableBreakData& breaks = table->tableImpl()->breakData;
  breaks.options = 1;
  breaks.spacing = 0.5;
  breaks.heights = {{QeGePoint3d(4.0, 0.0, 0.0), 3.0, 0}, {QeGePoint3d(0.0, 2.0, 0.0), 0.0, 1}};
  const QeGeMatrix3d move = QeGeMatrix3d::translation(QeGeVector3d(10.0, 0.0, 0.0));
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(0, 0, 1), QeGePoint3d(5.0, 5.0, 0.0));
  ASSERT_EQ(table->transformBy(move * QeGeMatrix3d::scaling(2.0) * turn), 0);
  EXPECT_DOUBLE_EQ(breaks.spacing, 1.0);
  EXPECT_DOUBLE_EQ(breaks.heights[0].height, 6.0);
  EXPECT_DOUBLE_EQ(breaks.heights[1].height, 0.0);
  // Offsets turn and grow with the table; the translations do not move them.
  EXPECT_NEAR(breaks.heights[0].position.distanceTo(QeGePoint3d(0.0, 8.0, 0.0)), 0.0, 1e-9);
  EXPECT_NEAR(breaks.heights[1].position.distanceTo(QeGePoint3d(-4.0, 0.0, 0.0)), 0.0, 1e-9);
}

TEST_F(TableEntityTest, RefreshFieldsReadsPlainTextCellsAgain) {
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  t->numRows = 1;
  t->numColumns = 4;
  t->cells.assign(1, std::vector<QeDbTableCell>(4));
  // Codes older releases wrote for characters outside the code page.
  const QeString coded(u"caf\\U+00E9");
  t->cells[0][0].value.setString(coded);
  t->cells[0][1].value.setDouble(2.5);
  t->cells[0][2].value.setString(coded);
  t->cells[0][2].objectId = layerZero;
  t->cells[0][3].cellType = kTableBlockCell;
  t->cells[0][3].value.setString(coded);
  t->refreshFields();
  EXPECT_EQ(t->cells[0][0].value.toString(), QeString(u"caf\u00e9"));
  EXPECT_EQ(t->cells[0][1].value.toDouble(), 2.5) << "a number stays a number";
  EXPECT_EQ(t->cells[0][2].value.toString(), coded) << "a field's cell is the field's";
  EXPECT_EQ(t->cells[0][3].value.toString(), coded);
  t->cells.clear();
  EXPECT_EQ(blkErrorCode([&] { t->refreshFields(); }), eQeInvalidIndex);
}

// A moved copy (what exploding a block that holds a table makes) is the
// whole table, not an empty reference naming the source's block.
TEST_F(TableEntityTest, TransformedCopyKeepsTheWholeTable) {
  QeDbTableStylePtr style = QeDbTableStyle::createObject();
  const QeDbObjectId styleId = db->addObject(style.get());
  QeDbTablePtr table = newTable();
  table->setTableStyle(styleId);
  table->setSize(2, 3);
  table->setTextString(1, 2, QeString(u"kept"));
  table->setPosition(QeGePoint3d(1.0, 2.0, 0.0));
  const double width = table->columnWidth(2);
  const QeGeMatrix3d move = QeGeMatrix3d::translation(QeGeVector3d(10.0, 0.0, 0.0)) *
                            QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(0, 0, 1)) * QeGeMatrix3d::scaling(2.0);
  QeDbEntityPtr made;
  ASSERT_EQ(table->getTransformedCopy(move, made), 0);
  QeDbTablePtr copy = QeDbTable::cast(made.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->numRows(), 2);
  EXPECT_EQ(copy->numColumns(), 3);
  EXPECT_EQ(copy->textString(1, 2), QeString(u"kept"));
  EXPECT_EQ(copy->tableStyle(), styleId);
  EXPECT_DOUBLE_EQ(copy->columnWidth(2), 2 * width);
  EXPECT_NEAR((copy->direction() - QeGeVector3d(0, 1, 0)).length(), 0.0, 1e-12);
  EXPECT_NEAR(copy->position().distanceTo(QeGePoint3d(6.0, 2.0, 0.0)), 0.0, 1e-12);
  // The source stays as it was.
  EXPECT_NEAR((table->direction() - QeGeVector3d(1, 0, 0)).length(), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(table->columnWidth(2), width);

  QeDbEntityPtr stretched;
  EXPECT_EQ(table->getTransformedCopy(QeGeMatrix3d::scaling(QeGeScale3d(2.0, 1.0, 1.0)), stretched), 137);
  EXPECT_FALSE(stretched);
}

// A legacy block cell gets a place for every attribute its block asks for
// (constant ones ask for nothing); the content's texts fill those places
// when the legacy form is made from the content.
TEST_F(TableEntityTest, LegacyBlockCellsGetTheirBlocksAttributePlaces) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"MARK");
  QeDbObjectId ids[3];
  const struct {
    const char16_t* tag;
    bool constant;
  } definitions[] = {{u"FIXED", true}, {u"NUMBER", false}, {u"NAME", false}};
  for (int k = 0; k < 3; ++k) {
    QeDbAttributeDefinitionPtr d = QeDbAttributeDefinition::createObject();
    d->setTag(QeString(definitions[k].tag));
    d->setConstant(definitions[k].constant);
    ids[k] = qedbblock::appendEntity(block.get(), d.get());
  }
  const QeDbObjectId markId = block->objectId();
  block.release();
  QeDbTablePtr table = newTable();
  QeDbTableImpl* t = table->tableImpl();
  t->numRows = 1;
  t->numColumns = 2;
  t->rowHeights = {1.0};
  t->columnWidths = {1.0, 1.0};
  t->cells.assign(1, std::vector<QeDbTableCell>(2));
  t->cells[0][1].cellType = kTableBlockCell;
  const QeDbObjectId blockId = addBlock(u"MARK2")->objectId();
  EXPECT_EQ(blkErrorCode([&] { t->setLegacyCellBlockTableRecordId(0, 1, QeDbObjectId(), true); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { t->setLegacyCellBlockTableRecordId(0, 0, blockId, true); }), eQeInvalidInput);
  t->setLegacyCellBlockTableRecordId(0, 1, markId, true);
  const std::vector<QeDbTableCellAttribute> places = {{ids[1], 1, QeString()}, {ids[2], 2, QeString()}};
  EXPECT_EQ(t->cells[0][1].attributeValues, places);
  // Setting it again keeps what is there, once.
  t->cells[0][1].attributeValues[0].text = QeString(u"7");
  t->setLegacyCellBlockTableRecordId(0, 1, markId, false);
  ASSERT_EQ(t->cells[0][1].attributeValues.size(), 2u);
  EXPECT_EQ(t->cells[0][1].attributeValues[0].text, QeString(u"7"));

  // From the content: the places carry the content's texts.
  QeDbTablePtr modern = newTable();
  modern->setSize(1, 1);
  modern->setBlockTableRecordId(0, 0, markId);
  modern->setBlockAttributeValue(0, 0, ids[2], QeString(u"Pump"));
  modern->tableImpl()->updateLegacyFromContent(*modern, false);
  const std::vector<QeDbTableCellAttribute>& legacy = modern->tableImpl()->cells[0][0].attributeValues;
  ASSERT_EQ(legacy.size(), 2u);
  EXPECT_EQ(legacy[1].attributeDefinitionId, ids[2]);
  EXPECT_EQ(legacy[1].text, QeString(u"Pump"));
}
