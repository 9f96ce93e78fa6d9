// The "*T" block a table makes of its content, against the block the
// corpus drawings store: the same backgrounds, texts at the same places
// with the same attachment, the same block cells, and grid lines that cover
// the same segments (the stored blocks join collinear edges into one line,
// the generated ones draw an edge per cell). A second regeneration keeps
// every handle; each background matches its cell's outer extents.

#include "DwgLoadSupport.h"
#include "TableCorpusSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/tables/QeDbTable.h"

namespace
{
// What an entity shows besides its place: colour, lineweight and layer
// (and a text's height), as each cell's resolved properties give them.
std::string lookOf(const QeDbEntity* entity, double height = -1.0)
{
  std::ostringstream out;
  const QeCmColor color = entity->color();
  out << "colour " << static_cast<int>(color.colorMethod()) << ":" << color.colorIndex() << " weight "
      << entity->lineWeight() << " layer " << entity->layer().toUtf8();
  if (height >= 0.0)
    out << " height " << height;
  return out.str();
}

struct Segment
{
  QeGePoint3d a, b;
  std::string look;
};

struct Text
{
  std::string contents;
  QeGePoint3d location;
  int attachment = 0;
  std::string look;
};

struct Shot
{
  std::vector<std::string> kinds;
  std::vector<Text> texts;
  std::vector<Segment> lines;
  std::vector<std::vector<QeGePoint3d>> solids;
  std::vector<std::string> solidLooks;
  std::vector<std::string> inserts;
  std::vector<std::uint64_t> handles;
};

class TableBlockCorpus : public DwgLoadTest
{
protected:
  static std::vector<QeDbTablePtr> tables(QeDbDatabase* db) { return modelSpaceTables(db); }

  static std::string blockName(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
      return "?";
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
    return record ? record->getName().toUtf8() : "?";
  }

  static Shot shot(const QeDbTable* table)
  {
    Shot s;
    QeDbObjectPtr recordObject;
    EXPECT_EQ(table->blockTableRecord().openObject(recordObject, QeDb::kForRead), 0);
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); record && !e->done(); e->step())
    {
      QeDbObjectPtr object;
      if (e->objectId().openObject(object, QeDb::kForRead) != 0)
        continue;
      s.handles.push_back(e->objectId().handle().value());
      if (auto* text = dynamic_cast<QeDbMText*>(object.get()))
      {
        s.kinds.push_back("MTEXT");
        s.texts.push_back({text->contents().toUtf8(), text->location(), text->attachment(),
                           lookOf(text, text->textHeight())});
      }
      else if (auto* line = dynamic_cast<QeDbLine*>(object.get()))
      {
        s.kinds.push_back("LINE");
        s.lines.push_back({line->startPoint(), line->endPoint(), lookOf(line)});
      }
      else if (auto* solid = dynamic_cast<QeDbSolid*>(object.get()))
      {
        s.kinds.push_back("SOLID");
        std::vector<QeGePoint3d> corners;
        for (std::uint16_t i = 0; i < 4; ++i)
          corners.push_back(solid->getPointAt(i));
        s.solids.push_back(corners);
        s.solidLooks.push_back(lookOf(solid));
      }
      else if (auto* insert = dynamic_cast<QeDbBlockReference*>(object.get()))
      {
        s.kinds.push_back("INSERT");
        // A cell of several contents shows a new "*U" block each time.
        const std::string name = blockName(insert->blockTableRecord());
        s.inserts.push_back(name.rfind("*U", 0) == 0 ? "*U" : name);
      }
      else
        s.kinds.push_back("OTHER");
    }
    return s;
  }

  static bool near(const QeGePoint3d& p, const QeGePoint3d& q, double tol)
  {
    return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol && std::fabs(p.z - q.z) <= tol;
  }

  static std::string text(const QeGePoint3d& p)
  {
    std::ostringstream out;
    out << p.x << "," << p.y;
    return out.str();
  }

  // Axis-parallel segments joined where they run on one line and touch or
  // overlap; each as "x|y fixed, from, to".
  static std::vector<std::vector<double>> joined(const std::vector<Segment>& lines, double tol)
  {
    std::vector<std::vector<double>> spans;  // {axis, fixed, from, to}
    for (const Segment& l : lines)
    {
      const bool horizontal = std::fabs(l.a.y - l.b.y) <= tol;
      if (horizontal)
        spans.push_back({0.0, l.a.y, std::min(l.a.x, l.b.x), std::max(l.a.x, l.b.x)});
      else
        spans.push_back({1.0, l.a.x, std::min(l.a.y, l.b.y), std::max(l.a.y, l.b.y)});
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::vector<double>> out;
    for (const std::vector<double>& s : spans)
    {
      if (!out.empty() && out.back()[0] == s[0] && std::fabs(out.back()[1] - s[1]) <= tol &&
          s[2] <= out.back()[3] + tol)
      {
        out.back()[3] = std::max(out.back()[3], s[3]);
        continue;
      }
      out.push_back(s);
    }
    return out;
  }

  static std::string spanText(const std::vector<double>& s)
  {
    std::ostringstream out;
    out << (s[0] == 0.0 ? "y=" : "x=") << s[1] << " " << s[2] << ".." << s[3];
    return out.str();
  }

  static double smallestRow(const QeDbTable* table)
  {
    double h = 1e300;
    for (int r = 0; r < table->numRows(); ++r)
      h = std::min(h, table->rowHeight(r));
    return h;
  }
};

TEST_F(TableBlockCorpus, RegeneratedBlockShowsWhatTheFileStores)
{
  int compared = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg", "sample_AC1015_ascii.dxf", "sample_AC1021_ascii.dxf",
                           "sample_AC1027_binary.dxf", "sample_AC1032_ascii.dxf", "sample_2000.dwg",
                           "sample_2004.dwg", "sample_2007.dwg", "sample_2010.dwg", "sample_2013.dwg",
                           "sample_2018_binary.dxf", "table_samples/table_AC1032.dxf"})
  {
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db)
      GTEST_SKIP() << "corpus missing";
    const std::vector<QeDbTablePtr> list = tables(db.get());
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
      SCOPED_TRACE("table " + std::to_string(i));
      QeDbTable* table = list[i].get();
      const Shot stored = shot(table);
      ASSERT_EQ(table->recomputeTableBlock(true), 0);
      const Shot made = shot(table);
      const double tol = 1e-6 * smallestRow(table);

      // Kinds: the same count of each.
      for (const char* kind : {"SOLID", "MTEXT", "INSERT"})
        EXPECT_EQ(std::count(made.kinds.begin(), made.kinds.end(), kind),
                  std::count(stored.kinds.begin(), stored.kinds.end(), kind))
            << kind;
      EXPECT_EQ(made.inserts, stored.inserts);

      // Texts in order, at their places, with their attachment.
      const auto contents = [](const Shot& shot) {
        std::vector<std::string> out;
        for (const Text& t : shot.texts)
          out.push_back(t.contents);
        return out;
      };
      EXPECT_EQ(contents(made), contents(stored));
      for (std::size_t k = 0; k < std::min(made.texts.size(), stored.texts.size()); ++k)
      {
        EXPECT_EQ(made.texts[k].contents, stored.texts[k].contents) << k;
        EXPECT_EQ(made.texts[k].attachment, stored.texts[k].attachment) << k;
        EXPECT_EQ(made.texts[k].look, stored.texts[k].look) << k << " " << stored.texts[k].contents;
        EXPECT_TRUE(near(made.texts[k].location, stored.texts[k].location, 1e-4))
            << k << " " << text(made.texts[k].location) << " stored " << text(stored.texts[k].location);
      }

      // Backgrounds: the same four corners.
      EXPECT_EQ(made.solids.size(), stored.solids.size());
      EXPECT_EQ(made.solidLooks, stored.solidLooks);
      for (std::size_t k = 0; k < std::min(made.solids.size(), stored.solids.size()); ++k)
        for (const QeGePoint3d& p : stored.solids[k])
          EXPECT_TRUE(std::any_of(made.solids[k].begin(), made.solids[k].end(),
                                  [&](const QeGePoint3d& q) { return near(p, q, tol); }))
              << "solid " << k << " corner " << text(p);

      // Each background covers its cell's outer extents.
      std::size_t solid = 0;
      const QeGeMatrix3d toWorld = table->blockTransform();
      for (int r = 0; r < table->numRows(); ++r)
        for (int c = 0; c < table->numColumns(); ++c)
        {
          QeCellRange range;
          if (table->isMergedCell(r, c, &range.topRow, &range.bottomRow, &range.leftColumn, &range.rightColumn) && (range.topRow != r || range.leftColumn != c))
            continue;
          if (table->backgroundColor(r, c).colorMethod() == QeCm::kNone)
            continue;
          ASSERT_LT(solid, stored.solids.size());
          std::vector<QeGePoint3d> corners;
          table->getCellExtents(r, c, true, corners);
          for (const QeGePoint3d& p : stored.solids[solid])
            EXPECT_TRUE(std::any_of(corners.begin(), corners.end(),
                                    [&](const QeGePoint3d& q) { return near(toWorld * p, q, tol); }))
                << "cell " << r << "," << c << " corner " << text(toWorld * p);
          ++solid;
        }
      EXPECT_EQ(solid, stored.solids.size());

      // Grid lines: the same covered segments.
      const auto a = joined(made.lines, tol), b = joined(stored.lines, tol);
      std::vector<std::string> got, expected;
      for (const auto& s : a)
        got.push_back(spanText(s));
      for (const auto& s : b)
        expected.push_back(spanText(s));
      EXPECT_EQ(a.size(), b.size()) << ::testing::PrintToString(got) << "\nstored " << ::testing::PrintToString(expected);
      for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
      {
        EXPECT_EQ(a[k][0], b[k][0]) << got[k] << " | " << expected[k];
        for (int m = 1; m < 4; ++m)
          EXPECT_NEAR(a[k][static_cast<std::size_t>(m)], b[k][static_cast<std::size_t>(m)], tol)
              << got[k] << " | " << expected[k];
      }

      // Each stored line and every made line along it look alike (colour,
      // weight, layer), wherever the stored block joined edges.
      std::vector<std::string> unlike;
      for (const Segment& st : stored.lines)
        for (const Segment& m : made.lines)
        {
          const bool horizontal = std::fabs(st.a.y - st.b.y) <= tol;
          if (horizontal != (std::fabs(m.a.y - m.b.y) <= tol))
            continue;
          const int axis = horizontal ? 0 : 1;
          const auto along = [axis](const QeGePoint3d& p) { return axis == 0 ? p.x : p.y; };
          const auto across = [axis](const QeGePoint3d& p) { return axis == 0 ? p.y : p.x; };
          if (std::fabs(across(st.a) - across(m.a)) > tol)
            continue;
          const double lo = std::max(std::min(along(st.a), along(st.b)), std::min(along(m.a), along(m.b)));
          const double hi = std::min(std::max(along(st.a), along(st.b)), std::max(along(m.a), along(m.b)));
          if (hi - lo > tol && m.look != st.look)
            unlike.push_back(text(m.a) + "-" + text(m.b) + " " + m.look + " | stored " + st.look);
        }
      EXPECT_EQ(unlike, std::vector<std::string>());

      // A second regeneration hands every entity's handle on.
      ASSERT_EQ(table->recomputeTableBlock(true), 0);
      EXPECT_EQ(shot(table).handles, made.handles);
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

// Closing a table whose cells changed rebuilds its per-cell form and its
// block, handles kept in order; a write open that changes none of its own
// data (as an audit's) leaves both as the file has them, although it marks
// the graphics.
TEST_F(TableBlockCorpus, AChangedTableShowsTheChangeOnceClosed)
{
  for (const char* name : {"sample_AC1015.dwg", "sample_AC1027.dwg"}) {
    SCOPED_TRACE(name);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(name);
    if (!db)
      GTEST_SKIP() << "corpus missing";
    QeDbObjectId id;
    Shot before;
    QeString legacyText;
    {
      QeDbTablePtr table = tables(db.get()).front();
      id = table->objectId();
      before = shot(table.get());
      legacyText = table->tableImpl()->legacyCell(1, 0)->value.toString();
    }
    {
      QeDbObjectPtr object;
      ASSERT_EQ(id.openObject(object, QeDb::kForWrite), 0);
      QeDbTable::cast(object.get())->setGraphicsModified(true);
    }
    {
      QeDbObjectPtr object;
      ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
      const QeDbTable* table = QeDbTable::cast(object.get()).get();
      const Shot same = shot(table);
      EXPECT_EQ(same.handles, before.handles);
      EXPECT_EQ(same.kinds, before.kinds);
      EXPECT_EQ(same.inserts, before.inserts);
      EXPECT_EQ(table->tableImpl()->legacyCell(1, 0)->value.toString(), legacyText);
    }
    {
      QeDbObjectPtr object;
      ASSERT_EQ(id.openObject(object, QeDb::kForWrite), 0);
      QeDbTable::cast(object.get())->setTextString(1, 0, QeString(u"changed"));
    }
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    const QeDbTable* table = QeDbTable::cast(object.get()).get();
    const Shot after = shot(table);
    EXPECT_TRUE(
        std::any_of(after.texts.begin(), after.texts.end(), [](const Text& t) { return t.contents == "changed"; }));
    EXPECT_EQ(table->tableImpl()->legacyCell(1, 0)->value.toString(), QeString(u"changed"));
    // The stored entities hand their handles on, in order (the stored block
    // joins collinear edges, so the new one has more lines).
    ASSERT_GE(after.handles.size(), before.handles.size());
    EXPECT_EQ(std::vector<std::uint64_t>(after.handles.begin(), after.handles.begin() + before.handles.size()),
              before.handles);
  }
}

}  // namespace
