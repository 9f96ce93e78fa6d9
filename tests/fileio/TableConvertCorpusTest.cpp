// The two forms of the corpus tables: the content made from the per-cell
// form of the older drawings and of every DXF file equals the content that
// the 2010 and 2013 drawings keep; the per-cell form made from that content
// gives it back; the round-trip records of the older files are gone after
// the load.

#include "DwgLoadSupport.h"
#include "TableCorpusSupport.h"

#include <algorithm>
#include <map>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"

namespace
{
class TableConvertCorpus : public DwgLoadTest
{
protected:
  static QeDbDatabasePtr load(const std::string& file) { return dwgLoadCorpusDrawing(file); }

  static std::vector<QeDbTablePtr> tables(QeDbDatabase* db) { return modelSpaceTables(db); }

  static std::string colorText(const QeCmColor& c)
  {
    std::ostringstream out;
    out << static_cast<int>(c.colorMethod()) << ":" << c.colorIndex();
    return out.str();
  }

  static std::string blockName(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
      return "?";
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
    return record ? record->getName().toUtf8() : "?";
  }

  // What each cell shows, resolved: one line per cell with its row's style.
  // What the per-cell form cannot hold is left out: the properties of the
  // cells a merge covers (they do not show), the contents after the first
  // of a cell of several (the per-cell form names the "*U" block that shows
  // them), and the text of a value other than a string (its format is the
  // row type's in the per-cell form).
  static std::vector<std::string> shown(const QeDbTable* table, QeDbTableContentImpl* reference = nullptr)
  {
    QeDbTableContentImpl* c = table->tableImpl()->contentImpl();
    QeDbTableContentImpl* rc = reference ? reference : c;
    std::vector<std::string> lines;
    for (int r = 0; r < table->numRows(); ++r)
      for (int k = 0; k < table->numColumns(); ++k)
      {
        std::ostringstream out;
        out << r << "," << k << " row style " << c->rows[static_cast<std::size_t>(r)].cellStyleId << " height "
            << table->rowHeight(r) << " width " << table->columnWidth(k);
        QeCellRange range;
        const bool merged = table->isMergedCell(r, k, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn);
        if (merged)
          out << " merge " << range.topRow << "," << range.leftColumn << "," << range.bottomRow << ","
              << range.rightColumn;
        const QeLinkedTableCell* shownCell = rc->cellAt(r, k);
        const bool covered = merged && (range.topRow != r || range.leftColumn != k);
        if (!covered)
        {
          out << " align " << table->alignment(r, k) << " text height " << table->textHeight(r, k) << " colour "
              << colorText(table->contentColor(r, k)) << " background " << colorText(table->backgroundColor(r, k))
              << " margins";
          for (int type : {1, 2, 4, 8})
            out << " " << table->margin(r, k, type);
          out << " grid";
          for (int type : {1, 32, 4, 8})
            out << " " << colorText(table->gridColor(r, k, type)) << "/" << table->gridLineWeight(r, k, type) << "/"
                << table->gridVisibility(r, k, type);
        }
        const bool several = shownCell && shownCell->contents.size() > 1;
        // Files before 2007 keep the text a value showed (formatted), the
        // content the value and its format.
        const QeValue* value = shownCell && !shownCell->contents.empty() ? &shownCell->contents.front().value : nullptr;
        const bool formatted = value && ((value->dataType() != 0 && value->dataType() != QeValue::kString) ||
                                         !value->format().isEmpty());
        if (several)
          out << " several contents";
        else if (table->cellType(r, k) == kTableBlockCell)
        {
          // An auto-fit block's scale is worked out by the conversion: to
          // four places it is the one the saving program stored.
          const QeDbTableContent* content = table->tableImpl()->content.get();
          out << " block " << blockName(table->blockTableRecordIdOfCell(r, k)) << " auto "
              << content->isAutoScale(r, k, 0) << std::setprecision(4) << " scale " << content->scale(r, k, 0);
        }
        else if (formatted)
          out << " formatted value";
        else
          out << " text \"" << table->textString(r, k).toUtf8() << "\"";
        lines.push_back(out.str());
      }
    return lines;
  }

  // The content made again from the per-cell form alone.
  static void contentFromLegacy(QeDbTable* table)
  {
    QeDbTableImpl* t = table->tableImpl();
    // A form still owed is made from the content about to be dropped.
    t->settleLegacy();
    t->content = QeDbTableContent::createObject();
    t->updateContentFromLegacy(qedbMTextCodePage(table->database()), table);
  }

  // The cells that differ, each as "got | expected".
  static std::vector<std::string> differences(const std::vector<std::string>& got, const std::vector<std::string>& expected)
  {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i)
    {
      const std::string a = i < got.size() ? got[i] : "-", b = i < expected.size() ? expected[i] : "-";
      if (a != b)
        out.push_back(a + " | " + b);
    }
    return out;
  }

  // Every content of every cell: kind, value type, "no value", the value
  // as text, its format, and the cell's format as filed.
  static std::vector<std::string> contents(const QeDbTable* table)
  {
    std::vector<std::string> lines;
    const QeDbTableContentImpl* c = table->tableImpl()->contentImpl();
    for (int r = 0; r < c->numRows(); ++r)
      for (int k = 0; k < c->numColumns(); ++k)
      {
        const QeLinkedTableCell* cell = c->cellAt(r, k);
        std::ostringstream out;
        out << r << "," << k << " style " << cell->cellStyleId << " overrides " << cell->format.tableOverrides;
        for (const QeCellContent& item : cell->contents)
          out << " [" << item.kind << " " << item.value.dataType() << " " << (item.value.flags() & 1) << " \""
              << item.value.toString().toUtf8() << "\" \"" << item.value.format().toUtf8() << "\" "
              << item.objectId.handle().value() << " " << item.attributeValues.size() << "]";
        lines.push_back(out.str());
      }
    for (const QeCellRange& m : c->mergedRanges)
      lines.push_back("merge " + std::to_string(m.topRow) + "," + std::to_string(m.leftColumn) + "," +
                      std::to_string(m.bottomRow) + "," + std::to_string(m.rightColumn));
    return lines;
  }

  // The round-trip record's chain, or null.
  static QeResBufPtr roundTripChain(QeDbObject* object)
  {
    QeDbObjectPtr opened, entry;
    if (object->extensionDictionaryId().isNull() || object->extensionDictionaryId().openObject(opened, QeDb::kForRead) != 0)
      return QeResBufPtr();
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    if (!dictionary || dictionary->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP")).openObject(entry, QeDb::kForRead) != 0)
      return QeResBufPtr();
    auto* xrecord = dynamic_cast<QeDbXrecord*>(entry.get());
    return xrecord ? xrecord->rbChain() : QeResBufPtr();
  }

  static std::vector<std::string> markers(const QeResBuf* rb)
  {
    std::vector<std::string> out;
    for (; rb; rb = rb->nextPtr())
      if (rb->restype() == 102)
        out.push_back(rb->getString().toUtf8());
    return out;
  }

  // What a file of the version keeps of the table: its record written and
  // read back through a file filer; the content is not part of it.
  static void throughOlderRecord(QeDbTable* table, int version)
  {
    QeDbCopyFiler filer(table->database(), QeDbFilerType::kFile);
    filer.setVersion(version, 0);
    table->writeDwgFields(&filer);
    filer.rewind();
    QeDbTableImpl* t = table->tableImpl();
    // A form still owed is made from the content about to be dropped.
    t->settleLegacy();
    t->content = QeDbTableContent::createObject();
    table->readDwgFields(&filer);
  }

  static bool hasRoundTripRecord(QeDbObject* object)
  {
    QeDbObjectPtr opened;
    if (object->extensionDictionaryId().isNull() || object->extensionDictionaryId().openObject(opened, QeDb::kForRead) != 0)
      return false;
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    return dictionary && !dictionary->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP")).isNull();
  }
};

TEST_F(TableConvertCorpus, ContentFromTheCellsOfOlderFilesEqualsTheStoredContent)
{
  const struct
  {
    const char* newest;
    std::vector<const char*> older;
  } series[] = {
      {"sample_AC1027.dwg",
       {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1015_ascii.dxf",
        "sample_AC1018_binary.dxf", "sample_AC1021_ascii.dxf", "sample_AC1024_ascii.dxf", "sample_AC1027_ascii.dxf",
        "sample_AC1027_binary.dxf"}},
      {"sample_2013.dwg",
       {"sample_2000.dwg", "sample_2004.dwg", "sample_2007.dwg", "sample_2000_ascii.dxf", "sample_2004_binary.dxf",
        "sample_2007_ascii.dxf", "sample_2010_ascii.dxf", "sample_2013_binary.dxf"}},
  };
  for (const auto& s : series)
  {
    QeDbDatabasePtr reference = load(s.newest);
    if (!reference)
      GTEST_SKIP() << "corpus missing";
    std::vector<std::vector<std::string>> expected;
    for (const QeDbTablePtr& table : tables(reference.get()))
      expected.push_back(shown(table.get()));
    std::vector<QeDbTablePtr> referenceTables = tables(reference.get());
    ASSERT_FALSE(expected.empty());

    for (const char* file : s.older)
    {
      SCOPED_TRACE(file);
      QeDbDatabasePtr db = load(file);
      ASSERT_TRUE(db);
      const std::vector<QeDbTablePtr> list = tables(db.get());
      ASSERT_EQ(list.size(), expected.size());
      for (std::size_t i = 0; i < list.size(); ++i)
      {
        // The load restored the content from the round-trip record and left
        // no record behind.
        EXPECT_EQ(differences(shown(list[i].get(), referenceTables[i]->tableImpl()->contentImpl()), expected[i]),
                  std::vector<std::string>())
            << "restored, table " << i;
        EXPECT_FALSE(hasRoundTripRecord(list[i].get()));
        // The same content comes from the per-cell form alone.
        contentFromLegacy(list[i].get());
        EXPECT_EQ(differences(shown(list[i].get(), referenceTables[i]->tableImpl()->contentImpl()), expected[i]),
                  std::vector<std::string>())
            << "converted, table " << i;
      }
    }
  }
}

// The 2000 sample's DXF with its three "cell text" cells rewritten, by the
// test, in every place the file keeps them (table, content copy, block):
// characters of the drawing's code page and beyond it, the latter as DXF
// writes them. The texts come through the load's restore and through the
// conversion of the per-cell form alike.
TEST_F(TableConvertCorpus, CellTextsKeepTheirCharactersThroughLoadAndConversion)
{
  const std::vector<uint8_t> original = dwgCorpusFile("drawings/sample_AC1015_ascii.dxf");
  if (original.empty())
    GTEST_SKIP() << "corpus missing";
  std::string text(original.begin(), original.end());
  // ANSI 1252 bytes, and a code point outside it.
  const char* written[] = {"Gr\xF6\xDF\x65", "\xE9", "\\U+56F3\\U+9762"};
  const QeString expected[] = {QeString(u"Gr\u00f6\u00dfe"), QeString(u"\u00e9"), QeString(u"\u56f3\u9762")};
  const std::string cell = "\ncell text\n";
  int replaced = 0;
  for (std::size_t at = text.find(cell); at != std::string::npos; at = text.find(cell, at + 1))
  {
    text.replace(at + 1, cell.size() - 2, written[replaced % 3]);
    ++replaced;
  }
  ASSERT_EQ(replaced, 15);
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
  const auto cellTexts = [](const QeDbTable* table) {
    std::vector<QeString> out;
    for (int r = 0; r < table->numRows(); ++r)
      for (int k = 0; k < table->numColumns(); ++k)
        out.push_back(table->textString(r, k));
    return out;
  };
  bool found = false;
  for (const QeDbTablePtr& table : tables(db.get()))
  {
    std::vector<QeString> restored = cellTexts(table.get());
    const auto first = std::find(restored.begin(), restored.end(), expected[0]);
    if (first == restored.end())
      continue;
    found = true;
    // The three cells side by side in one row.
    ASSERT_LE(first + 3, restored.end());
    EXPECT_EQ(std::vector<QeString>(first, first + 3), std::vector<QeString>(expected, expected + 3));
    contentFromLegacy(table.get());
    EXPECT_EQ(cellTexts(table.get()), restored);
  }
  EXPECT_TRUE(found);
}

// The table style of each drawing: every cell style with its formats,
// margins and grid lines, and the table's own.
std::vector<std::string> styleLines(QeDbDatabase* db)
{
  std::vector<std::string> out;
  QeDbObjectPtr object;
  QeDbObjectId id = db->tableStyleDictionaryId(false);
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
    return out;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  QeDbObjectPtr styleObject;
  if (!dictionary || dictionary->getIdAt(QeString(u"Standard")).openObject(styleObject, QeDb::kForRead) != 0)
    return out;
  const QeDbTableStyleImpl* style = QeDbTableStyle::cast(styleObject.get())->styleImpl();
  // Files before 2010 have no place for the data type and the spacing of
  // the table's own cell style: those two are left out of it.
  const auto line = [&out](const QeCellStyle& s, bool whole) {
    std::ostringstream text;
    text << s.name.toUtf8() << " id " << s.id << " align " << s.content.alignment << " height " << s.content.textHeight;
    if (whole)
      text << " data " << s.content.dataType << "/" << s.content.unitType << " \"" << s.content.valueFormat.toUtf8()
           << "\"";
    text << " fill " << s.backgroundFill << " flags " << s.tableFlags << " margins";
    for (int i = 0; i < (whole ? 6 : 4); ++i)
      text << " " << s.margins[i];
    for (const QeGridFormat& g : s.grids)
      text << " grid " << g.lineWeight << "/" << g.visibility;
    out.push_back(text.str());
  };
  for (const QeCellStyle& s : style->cellStyles)
    line(s, true);
  line(style->tableCellStyle, false);
  std::ostringstream margins;
  margins << "margins " << style->horzCellMargin << " " << style->vertCellMargin;
  out.push_back(margins.str());
  return out;
}

TEST_F(TableConvertCorpus, OlderFilesGiveTheTableStyleOfTheNewest)
{
  const struct
  {
    const char* newest;
    std::vector<const char*> older;
  } series[] = {
      {"sample_AC1027.dwg", {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg"}},
      {"sample_2013.dwg", {"sample_2000.dwg", "sample_2004.dwg", "sample_2007.dwg", "sample_2010.dwg"}},
  };
  for (const auto& s : series)
  {
    QeDbDatabasePtr reference = load(s.newest);
    if (!reference)
      GTEST_SKIP() << "corpus missing";
    const std::vector<std::string> expected = styleLines(reference.get());
    ASSERT_FALSE(expected.empty());
    for (const char* file : s.older)
    {
      SCOPED_TRACE(file);
      QeDbDatabasePtr db = load(file);
      ASSERT_TRUE(db);
      EXPECT_EQ(differences(styleLines(db.get()), expected), std::vector<std::string>());
    }
  }
}

TEST_F(TableConvertCorpus, CellsMadeFromTheContentGiveItBack)
{
  for (const char* file : {"sample_AC1024.dwg", "sample_AC1027.dwg", "sample_2013.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      GTEST_SKIP() << "corpus missing";
    for (const QeDbTablePtr& table : tables(db.get()))
    {
      const std::vector<std::string> before = shown(table.get());
      // The load leaves the per-cell form owed; its first reader makes it
      // from the content.
      EXPECT_EQ(table->tableImpl()->legacyOwedBy, table.get());
      EXPECT_EQ(table->tableImpl()->numRows, 0u);
      EXPECT_TRUE(table->tableImpl()->legacyCell(0, 0));
      EXPECT_EQ(table->tableImpl()->legacyOwedBy, nullptr);
      EXPECT_EQ(table->tableImpl()->numRows, static_cast<std::uint32_t>(table->numRows()));
      const QeDbTableContentPtr stored = table->tableImpl()->content;
      contentFromLegacy(table.get());
      EXPECT_EQ(differences(shown(table.get(), static_cast<QeDbTableContentImpl*>(stored->tableDataImpl())), before),
                std::vector<std::string>());
    }
  }
}

// A table of the newest drawing prepared for an older version keeps what
// the older record cannot hold beside it; read back and restored, it gives
// the same cells. A table listed for recomposition takes the 2008 section
// only; one that is not also takes the per-cell values of 2004 and older.
TEST_F(TableConvertCorpus, SavedForAnOlderVersionAndRestoredGivesTheSameCells)
{
  struct Case
  {
    int version;
    bool listed;
    std::vector<std::string> markers;
  };
  const std::vector<std::string> both = {"ACAD_ROUNDTRIP_2008_TABLE_ENTITY", "ACAD_ROUNDTRIP_PRE2007_TABLE",
                                         "ACAD_ROUNDTRIP_PRE2007_TABLECELL"};
  for (const Case& c : {Case{23, true, both}, Case{23, false, both}, Case{25, false, both},
                        Case{27, true, {"ACAD_ROUNDTRIP_2008_TABLE_ENTITY"}}})
  {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.listed ? " listed" : ""));
    QeDbDatabasePtr db = load("sample_AC1027.dwg");
    if (!db)
      GTEST_SKIP() << "corpus missing";
    const std::vector<QeDbTablePtr> list = tables(db.get());
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t i = 0; i < list.size(); ++i)
    {
      SCOPED_TRACE("table " + std::to_string(i));
      QeDbTable* table = list[i].get();
      QeDbTableImpl* t = table->tableImpl();
      const std::vector<std::string> before = contents(table), shownBefore = shown(table);
      t->saveRoundTripData(table, 0, c.version);
      qedbWriteRecomposeData(db.get());
      EXPECT_EQ(markers(roundTripChain(table).get()), c.markers);
      EXPECT_TRUE(qedbIsInRecomposeData(db.get(), table->objectId()));
      const QeDbObjectId copyId = t->roundTripObjectId1;
      ASSERT_FALSE(copyId.isNull());
      EXPECT_FALSE(t->roundTripObjectId2.isNull());

      throughOlderRecord(table, c.version);
      if (!c.listed)
      {
        qedbClearRecomposeIds(db.get());
        qedbWriteRecomposeData(db.get());
      }
      t->restoreRoundTripData(table, 0, c.version);
      EXPECT_EQ(differences(contents(table), before), std::vector<std::string>());
      EXPECT_EQ(differences(shown(table), shownBefore), std::vector<std::string>());
      // The copy has gone into the table; a listed table's record goes.
      QeDbObjectPtr copy;
      EXPECT_NE(copyId.openObject(copy, QeDb::kForRead), 0);
      EXPECT_EQ(hasRoundTripRecord(table), !c.listed);
    }
  }
}

// A content copy that names no style, of a table that names none either,
// gives the restored table the drawing's current style.
TEST_F(TableConvertCorpus, ARestoredCopyWithoutAStyleTakesTheDrawingsStyle)
{
  QeDbDatabasePtr db = load("sample_AC1027.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  QeDbTablePtr table = tables(db.get()).front();
  QeDbTableImpl* t = table->tableImpl();
  t->saveRoundTripData(table.get(), 0, 27);
  {
    QeDbObjectPtr copy;
    ASSERT_EQ(t->roundTripObjectId1.openObject(copy, QeDb::kForWrite), 0);
    QeSmartPtr<QeDbTableContent> content = QeDbTableContent::cast(copy.get());
    ASSERT_TRUE(content);
    static_cast<QeDbTableContentImpl*>(content->tableDataImpl())->tableStyleId = QeDbObjectId();
  }
  t->tableStyleId = QeDbObjectId();
  t->restoreRoundTripData(table.get(), 0, 27);
  EXPECT_FALSE(db->getCTABLESTYLE().isNull());
  EXPECT_EQ(t->contentImpl()->tableStyleId, db->getCTABLESTYLE());
  EXPECT_EQ(t->tableStyleId, db->getCTABLESTYLE());
}

// Too old a version, or round-trip data off up to 2000, gets a plain block
// reference with the table's block in the table's place.
TEST_F(TableConvertCorpus, OldVersionsGetABlockReferenceInTheTablesPlace)
{
  struct Case
  {
    int version;
    int format;
  };
  for (const Case& c : {Case{16, 0}, Case{21, 1}})
  {
    SCOPED_TRACE(c.version);
    QeDbDatabasePtr db = load("sample_AC1027.dwg");
    if (!db)
      GTEST_SKIP() << "corpus missing";
    QeDbTablePtr table = tables(db.get()).front();
    const QeDbObjectId id = table->objectId(), block = table->blockTableRecord();
    const QeGePoint3d position = table->position();
    table->tableImpl()->saveRoundTripData(table.get(), c.format, c.version);
    table.release();
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    EXPECT_EQ(QeDbTable::cast(object.get()), nullptr);
    auto* reference = dynamic_cast<QeDbBlockReference*>(object.get());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->blockTableRecord(), block);
    EXPECT_EQ(reference->position(), position);
  }
}
} // namespace

// Every content of every cell of the table shown by "*T16", as kind and
// text or block name, whichever form the file gave the table in.
namespace
{
std::vector<std::string> everyContent(QeDbDatabase* db)
{
  std::vector<std::string> lines;
  for (const QeDbTablePtr& table : modelSpaceTables(db))
  {
    QeDbObjectPtr record;
    if (table->blockTableRecord().openObject(record, QeDb::kForRead) != 0 ||
        static_cast<QeDbBlockTableRecord*>(record.get())->getName() != QeString(u"*T16"))
      continue;
    const QeDbTableContentImpl* c = table->tableImpl()->contentImpl();
    for (int r = 0; r < c->numRows(); ++r)
      for (int k = 0; k < c->numColumns(); ++k)
      {
        std::ostringstream out;
        out << r << "," << k;
        for (const QeCellContent& item : c->cellAt(r, k)->contents)
        {
          out << " [" << item.kind << " \"" << item.value.toString().toUtf8() << "\"";
          QeDbObjectPtr block;
          if (!item.objectId.isNull() && item.objectId.openObject(block, QeDb::kForRead) == 0)
            if (auto* named = dynamic_cast<QeDbBlockTableRecord*>(block.get()))
              out << " " << named->getName().toUtf8() << " attributes " << item.attributeValues.size();
          out << "]";
        }
        lines.push_back(out.str());
      }
  }
  return lines;
}
}  // namespace

TEST_F(TableConvertCorpus, EveryContentOfEveryCellIsAlikeInTheDrawingsAndTheDxfOfOneDocument)
{
  QeDbDatabasePtr reference = load("sample_AC1027.dwg");
  if (!reference)
    GTEST_SKIP() << "corpus missing";
  const std::vector<std::string> expected = everyContent(reference.get());
  ASSERT_EQ(expected.size(), 20u);
  // The cell of several contents: two blocks and a text.
  EXPECT_EQ(expected[9], "1,4 [4 \"\" my_block attributes 0] [4 \"\" my_block attributes 0] [1 \"Cell with 2 blocks\"]");
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1027_ascii.dxf"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    ASSERT_TRUE(db);
    EXPECT_EQ(differences(everyContent(db.get()), expected), std::vector<std::string>());
  }
}

// The per-cell form made from the content of the 2013 drawing is the one
// its DXF save holds: a cell of several contents names the anonymous block
// that shows them all, at scale 1 and not fitted, as the DXF file does.
TEST_F(TableConvertCorpus, ACellOfSeveralContentsKeepsTheBlockShowingThemInThePerCellForm)
{
  const auto cellsOf = [](QeDbDatabase* db) {
    std::vector<std::string> lines;
    for (const QeDbTablePtr& table : modelSpaceTables(db))
    {
      QeDbTableImpl* t = table->tableImpl();
      t->settleLegacy();
      for (int r = 0; r < static_cast<int>(t->numRows); ++r)
        for (int k = 0; k < static_cast<int>(t->numColumns); ++k)
        {
          const QeDbTableCell* cell = t->legacyCell(r, k);
          std::ostringstream out;
          out << r << "," << k << " type " << cell->cellType;
          if (cell->cellType == kTableBlockCell)
            out << " block " << blockName(cell->objectId) << " auto " << cell->isAutoFit << std::setprecision(4)
                << " scale " << cell->blockScale;
          else
            out << " text \"" << cell->value.toString().toUtf8() << "\"";
          lines.push_back(out.str());
        }
    }
    return lines;
  };
  QeDbDatabasePtr dwg = load("sample_AC1027.dwg");
  QeDbDatabasePtr dxf = load("sample_AC1027_ascii.dxf");
  if (!dwg || !dxf)
    GTEST_SKIP() << "corpus missing";
  const std::vector<std::string> fromContent = cellsOf(dwg.get()), stored = cellsOf(dxf.get());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "1,4 type 2 block *U25 auto 0 scale 1"), stored.end());
  EXPECT_EQ(differences(fromContent, stored), std::vector<std::string>());
}

// The per-cell form made from a 2010 drawing's content against the one its
// DXF save holds, for the sample table: a title merged across the three
// columns, a cell merged over two rows and three columns whose edges carry
// colour 63 and lineweight 40, the edges of the row above it likewise, and
// empty data cells whose text height is their cell style's. Each cell and
// each edge reads alike in both; the two forms keep an edge two cells share
// on different cells (here the one met first, there the lower one).
TEST_F(TableConvertCorpus, ThePerCellFormMadeFromTheContentReadsAsTheDxfSaveHoldsIt)
{
  QeDbDatabasePtr drawing = load("sample_2010.dwg");
  QeDbDatabasePtr saved = load("sample_2010_ascii.dxf");
  if (!drawing || !saved)
    GTEST_SKIP() << "corpus missing";
  const std::vector<QeDbTablePtr> made = tables(drawing.get()), read = tables(saved.get());
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(read.size(), 1u);
  const QeDbTableImpl* m = made[0]->tableImpl();
  const QeDbTableImpl* r = read[0]->tableImpl();
  ASSERT_TRUE(m->legacyCell(0, 0));
  ASSERT_EQ(m->numRows, 7u);
  ASSERT_EQ(m->numColumns, 3u);
  ASSERT_EQ(r->numRows, 7u);
  ASSERT_EQ(r->numColumns, 3u);

  // As the DXF file gives them: spans (175, 176) and merged flags (173),
  // the text heights (140), the merged cell's top and left lines (69, 279;
  // 68, 278) and the top line of the row under it.
  struct Cell
  {
    int row, column, width, height;
    bool merged;
    double textHeight;
  };
  const Cell cells[] = {{0, 0, 3, 1, false, 4.0},
                        {0, 1, 1, 1, true, 0.1424925205719706},
                        {2, 1, 1, 1, false, 0.1025946148118188},
                        {3, 0, 1, 1, false, 4.0},
                        {4, 0, 3, 2, false, 4.0},
                        {4, 1, 1, 1, true, 0.1025946148118188},
                        {5, 2, 1, 1, true, 0.1025946148118188},
                        {6, 0, 1, 1, false, 4.0}};
  for (const QeDbTableImpl* t : {m, r})
  {
    SCOPED_TRACE(t == m ? "made from the content" : "read from the DXF file");
    for (const Cell& c : cells)
    {
      SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
      const QeDbTableCell* cell = t->legacyCell(c.row, c.column);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->mergedWidth, c.width);
      EXPECT_EQ(cell->mergedHeight, c.height);
      EXPECT_EQ(cell->isMerged, c.merged);
      EXPECT_NEAR(t->legacyCellTextHeight(c.row, c.column), c.textHeight, 1e-12);
    }
    for (int edge : {QeTableEdge::kTop, QeTableEdge::kLeft})
    {
      EXPECT_EQ(t->legacyCellGridColor(4, 0, edge).colorIndex(), 63);
      EXPECT_EQ(t->legacyCellGridLineWeight(4, 0, edge), 40);
      EXPECT_EQ(t->legacyCellGridVisibility(4, 0, edge), 0);
    }
    EXPECT_EQ(t->legacyCellGridColor(6, 0, QeTableEdge::kTop).colorIndex(), 63);
    EXPECT_EQ(t->legacyCellGridLineWeight(6, 0, QeTableEdge::kTop), 40);
  }

  // Every cell and edge of the two forms reads alike.
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 3; ++j)
    {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      const QeDbTableCell* a = m->legacyCell(i, j);
      const QeDbTableCell* b = r->legacyCell(i, j);
      EXPECT_EQ(a->cellType, b->cellType);
      EXPECT_EQ(a->isMerged, b->isMerged);
      EXPECT_EQ(std::make_pair(a->mergedWidth, a->mergedHeight), std::make_pair(b->mergedWidth, b->mergedHeight));
      EXPECT_NEAR(m->legacyCellTextHeight(i, j), r->legacyCellTextHeight(i, j), 1e-12);
      EXPECT_EQ(m->legacyCellAlignment(i, j), r->legacyCellAlignment(i, j));
      for (int edge : {QeTableEdge::kTop, QeTableEdge::kRight, QeTableEdge::kBottom, QeTableEdge::kLeft})
      {
        SCOPED_TRACE(edge);
        EXPECT_EQ(m->legacyCellGridColor(i, j, edge), r->legacyCellGridColor(i, j, edge));
        EXPECT_EQ(m->legacyCellGridLineWeight(i, j, edge), r->legacyCellGridLineWeight(i, j, edge));
        EXPECT_EQ(m->legacyCellGridVisibility(i, j, edge), r->legacyCellGridVisibility(i, j, edge));
      }
    }

  // The line between rows 3 and 4: kept by the upper cell in the form made
  // here, by the lower one in the DXF file.
  EXPECT_EQ(m->legacyCell(3, 0)->edgeFlags & QeTableEdge::kBottom, QeTableEdge::kBottom);
  EXPECT_EQ(r->legacyCell(3, 0)->edgeFlags, 0);
  EXPECT_EQ(r->legacyCell(4, 0)->edgeFlags & QeTableEdge::kTop, QeTableEdge::kTop);
}
