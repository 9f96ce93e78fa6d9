// Texts of the corpus laid out with the fonts of the system: multiline
// texts against the sizes the file records and exploded into texts that
// give back the plain text; single-line texts aligned by their measure; and
// the code pages the headers name.

#include "DwgLoadSupport.h"

#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"
#include "fonts/QeGiDefaultContext.h"
#include "fonts/QeTextIterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <set>
#include <sstream>

namespace
{
class MTextCorpusLayout : public DwgLoadTest
{
protected:
  QeDbDatabasePtr load(const std::string& file)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0) << file;
    return db;
  }

  // Every entity of the kind in every block of the drawing.
  template <typename Entity>
  static void forEachEntity(QeDbDatabase* db, const std::function<void(Entity*)>& visit, bool tableCells = true)
  {
    QeDbObjectPtr tableObject;
    ASSERT_EQ(db->blockTableId().openObject(tableObject, QeDb::kForRead), 0);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(table, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); it && !it->done(); it->step())
    {
      QeDbObjectPtr recordObject;
      if (it->getRecordId().openObject(recordObject, QeDb::kForRead) != 0)
        continue;
      auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
      if (!record)
        continue;
      const std::u16string name(record->getName().view());
      if (!tableCells && name.size() > 1 && name[0] == u'*' && (name[1] == u'T' || name[1] == u't'))
        continue;
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step())
      {
        // Held open while it is visited.
        const auto opened = e->entity();
        if (auto* entity = dynamic_cast<Entity*>(opened.get()))
          visit(entity);
      }
    }
  }
  static void forEachMText(QeDbDatabase* db, const std::function<void(QeDbMText*)>& visit, bool tableCells = true)
  {
    forEachEntity<QeDbMText>(db, visit, tableCells);
  }
};

// Letters and digits only: spacing, breaks, stack marks and the toggles a
// text entity writes for underline and overline are not compared.
std::string letters(const QeString& text)
{
  std::u16string s(text.view());
  for (const char16_t* toggle : {u"%%u", u"%%o"})
    for (size_t at = s.find(toggle); at != std::u16string::npos; at = s.find(toggle))
      s.erase(at, 3);
  std::string out;
  for (char16_t c : s)
    if (c > 32 && c != u'/' && c != u'^' && c != u'#' && c != 0x00A0)
      out += QeString(std::u16string_view(&c, 1)).toUtf8();
  return out;
}

// The style's font is a shape font, or no face with its metrics is found.
bool hasFaceWithMetrics(const QeDbMText* mtext)
{
  QeGiTextStyle style;
  if (!qedbTextStyleFromId(mtext->textStyle(), style))
    return false;
  std::u16string name = std::u16string(style.fileName.view()) + std::u16string(style.typeface.view());
  for (char16_t& c : name)
    c = static_cast<char16_t>(std::tolower(c));
  return name.find(u"arial") != std::u16string::npos;
}

// The header's code-page name, read from the text of an ASCII drawing.
std::string headerCodePage(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::string line, previous;
  bool named = false;
  while (std::getline(in, line))
  {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (named && previous == "  3")
      return line;
    if (line == "$DWGCODEPAGE")
      named = true;
    if (line == "ENDSEC" && named)
      break;
    previous = line;
  }
  return std::string();
}
} // namespace

// Sizes against the recorded ones. The texts of table cells keep sizes
// recorded for other cells, so they are left out. The face that stands in
// for the named one has its advances and is sized by the named face's
// capital, so the sizes are the recorded ones: line spacing, trailing
// blanks and bearings are the file's.
TEST_F(MTextCorpusLayout, LaidOutSizesMatchTheRecordedSizes)
{
  struct Ratio
  {
    std::string text;
    double width, height;
  };
  std::vector<Ratio> ratios;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    forEachMText(
        db.get(),
        [&](QeDbMText* mtext) {
          if (!hasFaceWithMetrics(mtext) || !(mtext->actualWidth() > 0.0) || !(mtext->actualHeight() > 0.0))
            return;
          // Further exceptions: a text asked to run downwards; symbols the
          // face lacks (drawn from another face); and wrapped lines, whose
          // breaks move with the wider advances.
          if (mtext->flowDirection() == 3 || mtext->flowDirection() == 4)
            return;
          // Lines ended by a bare line feed character: the recorded heights
          // space them otherwise (the lines come out 6% to 11% apart).
          if (mtext->contents().view().find(u'\n') != std::u16string_view::npos)
            return;
          const QeString plain = mtext->text(QeString(u"\n"));
          for (char16_t c : plain.view())
            if (c > 0xFF)
              return;
          int lines = 1;
          for (const MTextFragment& f : mtext->fragments())
            lines += f.lineBreak ? 1 : 0;
          const std::u16string_view view = plain.view();
          if (lines > 1 + static_cast<int>(std::count(view.begin(), view.end(), u'\n')))
            return;
          ratios.push_back({mtext->contents().toUtf8(), mtext->measuredWidth() / mtext->actualWidth(),
                            mtext->measuredHeight() / mtext->actualHeight()});
        },
        false);
  }
  if (ratios.empty())
    GTEST_SKIP() << "corpus missing";
  auto median = [&](double Ratio::*member) {
    std::vector<double> v;
    for (const Ratio& r : ratios)
      v.push_back(r.*member);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double width = median(&Ratio::width);
  const double height = median(&Ratio::height);
  std::cout << "texts " << ratios.size() << ", width ratio " << width << ", height ratio " << height << "\n";
  EXPECT_NEAR(width, 1.0, 0.02);
  EXPECT_NEAR(height, 1.0, 0.02);
  // Every text within 2% but these, each within 5%.
  const struct
  {
    const char* contents;
    const char* reason;
  } exceptions[] = {
      {"4'-0{\\H1x;\\S1#4;}\"", "a diagonal fraction: its halves stand 4% lower than the file records"},
      {"\\A1;7.0711", "a short number whose advances in the stand-in face add up to 4.6% more"},
  };
  for (const Ratio& r : ratios)
  {
    double limit = 0.02;
    for (const auto& e : exceptions)
      if (r.text == e.contents)
        limit = 0.05;
    EXPECT_NEAR(r.width, 1.0, limit) << r.text;
    EXPECT_NEAR(r.height, 1.0, limit) << r.text;
  }
}

namespace
{
int joinFragment(const QeDbMTextFragmentInfo& fragment, void* data)
{
  *static_cast<QeString*>(data) += fragment.text;
  return 1;
}
} // namespace

// Exploded into texts, or enumerated fragment by fragment, every text gives
// back its plain text.
TEST_F(MTextCorpusLayout, EveryTextExplodesIntoItsPlainText)
{
  int checked = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg", "sample_AC1015_ascii.dxf",
                           "sample_AC1027_binary.dxf"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    forEachMText(db.get(), [&](QeDbMText* mtext) {
      ++checked;
      const std::string plain = letters(mtext->text(QeString(u" ")));
      QeString enumerated;
      mtext->forEachFragment(joinFragment, &enumerated);
      EXPECT_EQ(letters(enumerated), plain) << mtext->contents().toUtf8();
      for (bool geometry : {false, true})
      {
        std::vector<QeDbEntityPtr> pieces;
        ASSERT_EQ(geometry ? mtext->explodeGeometry(pieces) : mtext->explode(pieces), 0);
        QeString joined;
        for (const QeDbEntityPtr& piece : pieces)
        {
          QeSmartPtr<QeDbText> text = QeDbText::cast(piece.get());
          ASSERT_TRUE(text) << "a piece is no text";
          joined += text->textString();
        }
        EXPECT_EQ(letters(joined), plain) << mtext->contents().toUtf8();
      }
    });
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus missing";
}


// A text of three static columns 30 wide with gutters of 5, at (10, 20)
// in the block.
QeDbMTextPtr addThreeColumnText(QeDbDatabase* db, QeDbBlockTableRecord* record, const char16_t* contents)
{
  QeDbMTextPtr text = QeDbMText::createObject();
  text->applyDatabaseDefaults(db);
  if (contents[0])
    text->setContents(QeString(contents));
  text->setTextHeight(2.0);
  text->setLocation(QeGePoint3d(10, 20, 0));
  text->setStaticColumns(30.0, 5.0, 3);
  qedbblock::appendEntity(record, text.get());
  return text;
}

// A text of three columns saved for an older version becomes three texts one
// column width and gutter apart (files hold no columns, whatever the
// version); the load puts it together again.
TEST_F(MTextCorpusLayout, ColumnsBecomeTextsOfTheirOwnForOlderVersions)
{
  QeDbDatabasePtr db = load("sample_AC1027.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  for (int version : {int(QeDbVersion::kAC1018), int(QeDbVersion::kAC1024)})
  {
    SCOPED_TRACE(version);
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(space.get());
    ASSERT_NE(record, nullptr);
    const size_t before = [&] {
      size_t n = 0;
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step())
        ++n;
      return n;
    }();
    QeDbMTextPtr text = addThreeColumnText(db.get(), record, u"One\\NTwo {\\C1;red}\\NThree");
    const QeDbObjectId id = text->objectId();
    ASSERT_FALSE(id.isNull());
    space.release();

    text->mtextImpl()->saveRoundTripData(text.get(), 0, version);
    EXPECT_EQ(text->contents().toUtf8(), "One\\N");
    text.release();
    space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
    record = dynamic_cast<QeDbBlockTableRecord*>(space.get());
    std::vector<QeDbMTextPtr> columns;
    size_t count = 0;
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step())
    {
      ++count;
      const auto opened = e->entity();
      if (QeDbMTextPtr m = QeDbMText::cast(opened.get()); m && m->objectId() != id)
        if (count > before)
          columns.push_back(m);
    }
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0]->contents().toUtf8(), "Two {\\C1;red}\\N");
    EXPECT_EQ(columns[1]->contents().toUtf8(), "Three");
    EXPECT_EQ(columns[0]->columnType(), 0);
    EXPECT_TRUE(columns[0]->location().isEqualTo(QeGePoint3d(45, 20, 0)));
    EXPECT_TRUE(columns[1]->location().isEqualTo(QeGePoint3d(80, 20, 0)));
    const QeDbObjectId second = columns[0]->objectId();
    columns.clear();
    space.release();

    QeDbObjectPtr reopened = id.openObjectOrThrow(QeDb::kForWrite);
    text = QeDbMText::cast(reopened.get());
    text->mtextImpl()->restoreRoundTripData(text.get(), 0, version);
    EXPECT_EQ(text->contents().toUtf8(), "One\\NTwo {\\C1;red}\\NThree");
    EXPECT_TRUE(text->location().isEqualTo(QeGePoint3d(10, 20, 0)));
    EXPECT_TRUE(second.isErased());
  }
}

// A three-column text whose contents come from a text field: each column's
// text gets a field of its own with the children its column shows, their
// markers counted again from 0.
TEST_F(MTextCorpusLayout, ColumnsOfAFieldTextEachGetTheirOwnField)
{
  QeDbDatabasePtr db = load("sample_AC1027.dwg");
  if (!db)
    GTEST_SKIP() << "corpus missing";
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  ASSERT_NE(record, nullptr);
  QeDbMTextPtr text = addThreeColumnText(db.get(), record, u"");
  const QeDbObjectId id = text->objectId();
  ASSERT_FALSE(id.isNull());
  space.release();
  const char16_t* values[] = {u"A", u"B", u"C", u"D"};
  std::vector<QeDbFieldPtr> held;
  std::vector<QeDbField*> children;
  for (std::size_t i = 0; i < std::size(values); ++i)
  {
    held.push_back(QeDbField::createObject());
    children.push_back(held.back().get());
  }
  QeDbFieldPtr field = QeDbField::createObject();
  db->addObject(field.get());
  field->setFieldCode(u"One %<\\_FldIdx 0>%\\NTwo %<\\_FldIdx 1>%\\NThree %<\\_FldIdx 3>% %<\\_FldIdx 2>%",
                      FieldCodeFlags::kFcCompositeText, &children);
  for (size_t i = 0; i < held.size(); ++i)
  {
    held[i]->setFieldCode(u"\\AcVar Sheet");
    QeFieldValue value(values[i]);
    held[i]->setEvaluationResult(&value, QeString(), 2, 0, QeString());
  }
  text->setField(QeString(u"TEXT"), field.get());
  ASSERT_EQ(text->contents().toUtf8(), "One A\\NTwo B\\NThree D C");
  field.release();
  held.clear();
  children.clear();

  text->mtextImpl()->saveRoundTripData(text.get(), 0, QeDbVersion::kAC1018);
  struct Expected
  {
    std::string code;
    std::vector<std::string> children;
    std::string contents;
  };
  auto check = [](QeDbMText* m, const Expected& want) {
    QeDbObjectPtr opened = m->getField(QeString(u"TEXT"));
    auto* f = dynamic_cast<QeDbField*>(opened.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fieldImpl()->fieldCode.toUtf8(), want.code);
    std::vector<std::string> got;
    for (int i = 0; i < f->childCount(); ++i)
    {
      QeDbObjectPtr child = f->getChild(i, QeDb::kForRead);
      auto* c = dynamic_cast<QeDbField*>(child.get());
      got.push_back(c ? c->getFieldCode(FieldCodeFlags::kFcValueText).toUtf8() : "?");
    }
    EXPECT_EQ(got, want.children);
    EXPECT_EQ(m->contents().toUtf8(), want.contents);
    EXPECT_TRUE(f->isTextField());
  };
  check(text.get(), {"One %<\\_FldIdx 0>%\\N", {"A"}, "One A\\N"});
  const QeArray<QeDbObjectId> columnIds = text->mtextImpl()->m_columnEntities;
  text.release();
  space = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  record = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  std::vector<QeDbMTextPtr> columns;
  for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step())
  {
    const auto opened = e->entity();
    if (QeDbMTextPtr m = QeDbMText::cast(opened.get()); m && m->objectId() != id && m->hasFields() &&
                                                        !m->getFieldId(QeString(u"TEXT")).isNull())
      columns.push_back(m);
  }
  ASSERT_EQ(columns.size(), 2u);
  check(columns[0].get(), {"Two %<\\_FldIdx 0>%\\N", {"B"}, "Two B\\N"});
  check(columns[1].get(), {"Three %<\\_FldIdx 0>% %<\\_FldIdx 1>%", {"D", "C"}, "Three D C"});
}

// What an older version cannot hold comes back through the restore after a
// load: paragraph formatting (flattened for the file), strike-through.
TEST_F(MTextCorpusLayout, ConversionForOlderVersionsComesBackWhole)
{
  int checked = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    struct Original
    {
      QeMTextRendererData data;
      QeDbObjectId style;
      std::uint8_t background;
    };
    std::vector<Original> originals;
    forEachMText(db.get(), [&](QeDbMText* mtext) {
      const QeDbMTextImpl* m = mtext->mtextImpl();
      originals.push_back({*m, m->m_textStyle, m->m_backgroundFlags});
    });
    for (const Original& original : originals)
      for (int version : {21, 23, 25, 29})
      {
        SCOPED_TRACE(version);
        ++checked;
        QeDbMTextPtr copy = QeDbMText::createObject();
        db->addObject(copy.get());
        QeDbMTextImpl* impl = copy->mtextImpl();
        static_cast<QeMTextRendererData&>(*impl) = original.data;
        impl->m_textStyle = original.style;
        impl->m_backgroundFlags = original.background;
        impl->saveRoundTripData(copy.get(), 0, version);
        impl->restoreRoundTripData(copy.get(), 0, version);
        EXPECT_EQ(copy->contents().toUtf8(), original.data.contents.toUtf8());
        EXPECT_EQ(copy->lineSpacingFactor(), original.data.lineSpacingFactor);
        EXPECT_EQ(copy->lineSpacingStyle(), original.data.lineSpacingStyle);
      }
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus missing";
}

TEST_F(MTextCorpusLayout, HeaderCodePagesMapToTheirIds)
{
  const std::filesystem::path root = std::filesystem::path(LUMETRA_CORPUS_DIR) / "drawings";
  if (!std::filesystem::exists(root))
    GTEST_SKIP() << "corpus missing";
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
  {
    if (entry.path().extension() != ".dxf" || entry.path().string().find("binary") != std::string::npos)
      continue;
    const std::string name = headerCodePage(entry.path());
    if (name.empty())
      continue;
    SCOPED_TRACE(entry.path().string() + ": " + name);
    ++checked;
    const QeString text = QeString::fromUtf8(name);
    const int id = codePageIdFromName(text);
    EXPECT_NE(id, 0);
    if (name == "ANSI_1252")
    {
      EXPECT_EQ(id, 30);
    }
  }
  EXPECT_GT(checked, 10);
  // A drawing's stored id is the id of the name its text twin writes.
  QeDbDatabasePtr db = load("sample_AC1015.dwg");
  if (db)
  {
    EXPECT_EQ(db->getDWGCODEPAGE(),
              codePageIdFromName(QeString::fromUtf8(headerCodePage(root / "sample_AC1015_ascii.dxf"))));
  }
}

// Top-aligned attribute definitions: the insertion point follows from the
// alignment point and the measured text, as the file stores it.
TEST_F(MTextCorpusLayout, TopAlignedDefinitionsAgreeWithTheirMeasure)
{
  int checked = 0;
  for (const char* file : {"sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf", "sample_AC1015.dwg"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = load(file);
    if (!db)
      continue;
    int top = 0;
    forEachEntity<QeDbAttributeDefinition>(db.get(), [&](QeDbAttributeDefinition* attdef) {
      if (attdef->verticalMode() != QeDbTextMode::kTop)
        return;
      ++top;
      ++checked;
      SCOPED_TRACE(attdef->tag().toUtf8());
      const double h = attdef->height();
      const QeGePoint3d stored = attdef->position();
      const QeGePoint3d alignment = attdef->alignmentPoint();
      // The fonts measure the text (a top-aligned text sits a text height
      // below its alignment point, whatever its letters).
      QeDbTextExtents ext;
      ASSERT_TRUE(qedbMeasureText(attdef, attdef->tag(), h, attdef->widthFactor(), ext));
      EXPECT_TRUE(ext.hasFont);
      EXPECT_GT(ext.end.x, h);
      EXPECT_GT(ext.max.y, 0.5 * h);
      EXPECT_NEAR(alignment.x, stored.x, 0.01 * h);
      EXPECT_NEAR(alignment.y - h, stored.y, 0.01 * h);
      // The entity's own alignment with the fonts gives it back.
      ASSERT_EQ(attdef->upgradeToWrite(), 0);
      attdef->adjustAlignment(db.get());
      EXPECT_TRUE(attdef->position().isEqualTo(stored, QeGeTolerance(0.01 * h, 0.01 * h)))
          << attdef->position().x << " " << attdef->position().y;
    });
    EXPECT_EQ(top, 2);
  }
  if (checked == 0)
    GTEST_SKIP() << "corpus missing";
}

// A text as its file left it keeps the sizes the file gave however often it
// is laid out (a draw only reads it), loaded from DWG or from DXF; a text
// whose record gives none takes them from its first layout; an edited text
// takes the sizes of its new layout.
TEST_F(MTextCorpusLayout, LayoutKeepsTheFileSizesUntilTheTextIsEdited)
{
  // One text giving its sizes (not those a layout makes), one giving none.
  static const char kTwoTexts[] =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n"
      "  0\nMTEXT\n  5\n100\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
      " 40\n2.5\n 41\n0.0\n 71\n1\n 72\n1\n  1\nHELLO WORLD\n 42\n30.0\n 43\n9.0\n"
      "  0\nMTEXT\n  5\n101\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n0.0\n 20\n10.0\n 30\n0.0\n"
      " 40\n2.5\n 41\n0.0\n 71\n1\n 72\n1\n  1\nHELLO WORLD\n"
      "  0\nENDSEC\n  0\nEOF\n";
  struct SizesCase
  {
    const char* file;
    const char* text;  // the drawing itself when not a corpus file
    int given;         // texts whose record gives their sizes
    int none;          // texts whose record gives none
  };
  for (const SizesCase& row :
       {SizesCase{"sample_2013.dwg", nullptr, 20, 0}, SizesCase{"sample_2013_ascii.dxf", nullptr, 0, 20},
        SizesCase{"sample_2013_binary.dxf", nullptr, 0, 20}, SizesCase{"two texts", kTwoTexts, 1, 1}})
  {
    SCOPED_TRACE(row.file);
    QeDbDatabasePtr db;
    if (row.text)
    {
      db = dwgNewDatabase();
      QeStreamBufPtr stream = dwgMemoryStream(std::vector<uint8_t>(row.text, row.text + std::strlen(row.text)));
      EXPECT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    }
    else
    {
      db = load(row.file);
    }
    if (!db)
      continue;
    std::vector<QeDbObjectId> ids;
    forEachMText(db.get(), [&](QeDbMText* mtext) { ids.push_back(mtext->objectId()); });
    ASSERT_FALSE(ids.empty());
    QeDbObjectId edited;
    int given = 0, none = 0;
    for (const QeDbObjectId& id : ids)
    {
      QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
      QeDbMTextPtr mtext = QeDbMText::cast(opened.get());
      ASSERT_TRUE(mtext);
      const double height = mtext->actualHeight(), width = mtext->actualWidth();
      const double laidOut = mtext->measuredHeight(), laidWidth = mtext->measuredWidth();
      if (height > 0.0 && width > 0.0)
      {
        ++given;
        EXPECT_EQ(mtext->actualHeight(), height);
        EXPECT_EQ(mtext->actualWidth(), width);
        if (edited.isNull() && !mtext->hasFields() && std::fabs(laidOut - height) > 1e-6 * std::max(1.0, height))
          edited = id;
      }
      else if (height == 0.0 && width == 0.0)
      {
        ++none;
        EXPECT_GT(laidOut, 0.0);
        EXPECT_EQ(mtext->actualHeight(), laidOut);
        EXPECT_EQ(mtext->actualWidth(), laidWidth);
      }
      // A later layout leaves them as the first one made them.
      const double kept = mtext->actualHeight();
      mtext->measuredHeight();
      EXPECT_EQ(mtext->actualHeight(), kept);
    }
    EXPECT_EQ(given, row.given);
    EXPECT_EQ(none, row.none);
    if (edited.isNull())
      continue;
    {
      QeDbObjectPtr opened = edited.openObjectOrThrow(QeDb::kForWrite);
      QeDbMTextPtr mtext = QeDbMText::cast(opened.get());
      mtext->setContents(mtext->contents());
    }
    QeDbObjectPtr opened = edited.openObjectOrThrow(QeDb::kForRead);
    QeDbMTextPtr mtext = QeDbMText::cast(opened.get());
    const double laidOut = mtext->measuredHeight();
    EXPECT_EQ(mtext->actualHeight(), laidOut);
    EXPECT_EQ(mtext->actualWidth(), mtext->measuredWidth());
  }
}

// The sizes a text without stored sizes takes from its layout are close to
// those its DWG twin stores (horizontal texts; the two-line ones hold a
// column type, and their one column takes in its last line's descent).
TEST_F(MTextCorpusLayout, SizesTakenFromTheLayoutAgreeWithTheDwgTwin)
{
  QeDbDatabasePtr dxf = load("sample_2013_ascii.dxf");
  QeDbDatabasePtr dwg = load("sample_2013.dwg");
  if (!dxf || !dwg)
    GTEST_SKIP() << "corpus missing";
  int widths = 0, lines = 0;
  forEachMText(dxf.get(), [&](QeDbMText* mtext) {
    const QeDbHandle handle = mtext->objectId().handle();
    SCOPED_TRACE(mtext->contents().toUtf8());
    ASSERT_EQ(mtext->actualWidth(), 0.0);
    mtext->measuredHeight();
    QeDbObjectPtr opened = dwg->objectIdOfHandle(handle, false).openObjectOrThrow(QeDb::kForRead);
    QeDbMTextPtr twin = QeDbMText::cast(opened.get());
    ASSERT_TRUE(twin);
    if (mtext->flowDirection() == 3)
      return;
    ++widths;
    EXPECT_NEAR(mtext->actualWidth(), twin->actualWidth(), 0.03 * twin->actualWidth());
    const std::u16string contents(mtext->contents().view());
    if (contents.find(u'\n') != std::u16string::npos || contents.find(u"\\P") != std::u16string::npos)
      ++lines;
    EXPECT_NEAR(mtext->actualHeight(), twin->actualHeight(), 0.05 * twin->actualHeight());
  });
  EXPECT_GE(widths, 15);
  EXPECT_EQ(lines, 2);
}
