/*
 * Loads DWG and DXF drawings from the corpus, flattens their symbol tables into a map from table
 * and record name to one line of text, and compares the maps of a DWG and DXF pair in both
 * directions. A second test loads DWG files alone and goes through the warnings their host
 * gathered, failing when code 83 was reported for a symbol table or one of its records. Both tests
 * go through load(), whose null result makes them move on to the next file. Everything is compared
 * as text, so a mismatch prints the two whole lines.
 */
#include "DwgLoadSupport.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbDimStyleTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"

namespace
{
// The tables of a drawing read from DWG must equal those read from the DXF
// file the same program wrote of the same document: records by name with
// their colours, linetypes, flags and fonts, and the blocks with their
// entity counts (erased entities skipped) and attribute-definition flags.
class TablesCorpusTwin : public DwgLoadTest
{
protected:
  // Each record as one line, keyed by table and name.
  using Summary = std::map<std::string, std::string>;

  // Stores ids and not opened objects, so the test can open them once the load is over. The code
  // and the id are pushed together here, which lets the test pair codes[i] with objects[i].
  struct Host : public DwgTestHost
  {
    void warningObject(int, int code, const QeDbObjectId& id) override
    {
      ++warnings;
      codes.push_back(code);
      objects.push_back(id);
    }
    std::vector<QeDbObjectId> objects;
  };

  static std::string utf8(const QeString& text)
  {
    std::string out;
    for (int i = 0; i < text.length(); ++i)
    {
      const char16_t c = text[i];
      if (c < 0x80)
        out += char(c);
      else
      {
        // A unit is at most FFFF, so the escape takes 6 characters and the terminator, 7 of the 12
        // bytes.
        char buffer[12];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
        out += buffer;
      }
    }
    return out;
  }

  // Nine significant digits hide rounding noise between the binary and the text file:
  // 0.30000000000000004 and 0.3 both print as 0.3. Values that differ within the first nine digits
  // still compare as different.
  static std::string number(double value)
  {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
  }

  // Null has two meanings: no bytes for the file, which records nothing, or a failed read, which
  // the EXPECT_EQ has already recorded as a failure. Callers can therefore skip a null without
  // reporting it. The database is built on the address of the host, so callers declare the host
  // first and it is destroyed last.
  QeDbDatabasePtr load(const std::string& file, Host& host)
  {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
      return QeDbDatabasePtr();
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    const int rc = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); });
    EXPECT_EQ(rc, 0) << file;
    return rc == 0 ? db : QeDbDatabasePtr();
  }

  static QeDbObjectPtr open(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    // The null test comes first, so openObject is not called on a null id. A null id and a failed
    // open look the same to the caller.
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0)
      return QeDbObjectPtr();
    return object;
  }

  // Ids belong to one database and can't be compared across two, so references are compared by the
  // name of the record they lead to. A null id, one that doesn't open and one that is no table
  // record all give "-", which differs from the empty text of a nameless record.
  static std::string nameOf(const QeDbObjectId& id)
  {
    QeDbObjectPtr object = open(id);
    auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
    return record ? utf8(record->getName()) : std::string("-");
  }

  // The first branch that matches the class of the record adds its fields. A record that matches
  // none is compared by its flags alone.
  static std::string describe(QeDbSymbolTableRecord* record)
  {
    std::string line;
    const QeDbSymbolTableRecordImpl* base = qedbRecordImpl(record);
    // Referenced (0x40) is kept by DWG files of release 2004 and older only.
    int flags = base ? int(base->recordFlags() & ~0x40) : -1;
    auto* layoutBlock = dynamic_cast<QeDbBlockTableRecord*>(record);
    // DWG files carry an attribute-definition flag on model space that DXF
    // has no place for; layouts never count it.
    const bool layout = layoutBlock && qedbblock::isLayout(layoutBlock);
    // The test for flags above 0 keeps the -1 of a record without an impl, which the mask would
    // turn into -3. For a layout with 0x42, the first mask leaves 0x02 and this one leaves 0.
    if (layout && flags > 0)
      flags &= ~0x02;
    line += "flags=" + std::to_string(flags);
    if (auto* layer = qedbLayer(record))
    {
      const QeCmColor color = layer->color();
      line += " color=" + std::to_string(color.color()) + " " + utf8(color.bookName()) + "$" + utf8(color.colorName());
      line += " index=" + std::to_string(layer->colorIndex(true));
      // The linetype goes in by name, through nameOf, because the twin has its own ids.
      line += " ltype=" + nameOf(layer->linetypeId());
      line += " lw=" + std::to_string(layer->lineWeight());
      line += " off=" + std::to_string(layer->isOff()) + " frozen=" + std::to_string(layer->isFrozen());
      line += " locked=" + std::to_string(layer->isLocked()) + " plot=" + std::to_string(layer->isPlottable());
      line += " vpfrozen=" + std::to_string(layer->isFrozenInNewViewports());
      line += " transparency=" + std::to_string(layer->transparency());
      line += " desc=" + utf8(layer->description());
    }
    else if (auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(record))
    {
      line += " desc=" + utf8(linetype->description()) + " length=" + number(linetype->patternLength());
      // Dashes are written in order, so a different count or order shows as well as a different
      // value. A dash of 0.5 with no text, shape number 0 and no style adds " [0.5  0 -]".
      for (int i = 0; i < linetype->numDashes(); ++i)
      {
        line += " [" + number(linetype->dashLengthAt(i)) + " " + utf8(linetype->textAt(i)) + " " +
                std::to_string(linetype->shapeNumberAt(i)) + " " + nameOf(linetype->shapeStyleAt(i)) + "]";
      }
    }
    else if (auto* style = dynamic_cast<QeDbTextStyleRecord*>(record))
    {
      QeString typeface;
      bool bold = false;
      bool italic = false;
      int charset = 0;
      int pitch = 0;
      // font() fills all five variables, but only the typeface goes into the line; a difference in
      // bold, italic, charset or pitch doesn't fail the test.
      style->font(typeface, bold, italic, charset, pitch);
      line += " file=" + utf8(style->fileName()) + " big=" + utf8(style->bigFontFileName());
      line += " face=" + utf8(typeface) + " size=" + number(style->textSize()) + " x=" + number(style->xScale());
      line += " shape=" + std::to_string(style->isShapeFile());
    }
    else if (auto* viewport = qedbViewportRecord(record))
    {
      const QeViInfo& view = viewport->viewInfo();
      auto point = [](const QeGePoint3d& p) { return number(p.x) + "," + number(p.y) + "," + number(p.z); };
      auto vector = [](const QeGeVector3d& v) { return number(v.x) + "," + number(v.y) + "," + number(v.z); };
      auto point2 = [](const QeGePoint2d& p) { return number(p.x) + "," + number(p.y); };
      line += " center=" + point2(view.viewCenter) + " height=" + number(view.viewHeight) +
              " width=" + number(viewport->viewportImpl()->viewWidth);
      line += " target=" + point(view.viewTarget) + " direction=" + vector(view.viewDirection);
      line += " lens=" + number(view.lensLength) + " clip=" + number(view.frontClipDistance) + "," +
              number(view.backClipDistance);
      line += " twist=" + number(view.twistAngle) + " mode=" + std::to_string(view.viewMode);
      line += " render=" + std::to_string(view.renderMode);
      line += " ucs=" + point(view.ucsOrigin) + "/" + vector(view.ucsXAxis) + "/" + vector(view.ucsYAxis);
      line += " elevation=" + number(view.elevation) + " ortho=" + std::to_string(view.orthographicView);
      line += " ucsPerViewport=" + std::to_string(viewport->viewportImpl()->ucsPerViewport);
      line += " lighting=" + std::to_string(view.defaultLightingOn) + "," + std::to_string(view.defaultLightingType);
      line += " corners=" + point2(viewport->lowerLeftCorner()) + "-" + point2(viewport->upperRightCorner());
      line += " sides=" + std::to_string(viewport->circleSides()) + " grid=" + std::to_string(viewport->isGridOn()) +
              " " + point2(viewport->gridSpacing()) + " major=" + std::to_string(viewport->gridMajor());
      line += " snap=" + std::to_string(viewport->isSnapOn()) + " " + point2(viewport->snapSpacing()) + " " +
              point2(viewport->snapBase()) + " " + number(viewport->snapAngle());
      // Two digits without a separator: 10 means the icon is on but not at the origin.
      line += " icon=" + std::to_string(viewport->isUcsIconOn()) + std::to_string(viewport->isUcsIconAtOrigin());
    }
    else if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(record))
    {
      int count = 0;
      // Entities are counted, not described, so two blocks with equally many but different
      // entities give the same count.
      for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block, true, true); !it->done(); it->step(true, true))
        ++count;
      line += " entities=" + std::to_string(count);
      if (!layout)
        line += " attdefs=" + std::to_string(qedbblock::hasAttributeDefinitions(block));
      line += " anonymous=" + std::to_string(qedbblock::isAnonymous(block));
      line += " layout=" + std::to_string(qedbblock::isLayout(block));
      line += " units=" + std::to_string(qedbblock::insertionUnits(block));
      line += " explodable=" + std::to_string(qedbblock::isExplodable(block));
      line += " scaling=" + std::to_string(qedbblock::scalingMode(block));
      const QeGePoint3d origin = qedbblock::origin(block);
      line += " origin=" + number(origin.x) + "," + number(origin.y) + "," + number(origin.z);
    }
    return line;
  }

  // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function:
  // summarize() goes on with the next table, and the test still compares what was gathered.
  static void addTable(Summary& out, const char* tableName, const QeDbObjectId& tableId)
  {
    QeDbObjectPtr object = open(tableId);
    auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
    ASSERT_NE(table, nullptr) << tableName;
    int nameless = 0;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step(true, true))
    {
      QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForRead);
      ASSERT_TRUE(record) << tableName;
      std::string name = utf8(record->getName());
      // Nameless records are numbered in the order of iteration, so they pair up with the twin by
      // position: the first is "<nameless 0>", the second "<nameless 1>".
      if (name.empty())
        name = "<nameless " + std::to_string(nameless++) + ">";
      // The table name in the key keeps a layer and a block of the same name apart. Within one
      // table a repeated name replaces the earlier line, so the last record visited is the one
      // compared.
      out[std::string(tableName) + " " + name] = describe(record.get());
    }
  }

  // Runs the same way for both files of a pair. The key erased at the end must match the prefix
  // and name that addTable() joins with a space; erasing a key that isn't there does nothing.
  static Summary summarize(QeDbDatabase* db)
  {
    Summary out;
    addTable(out, "LAYER", db->layerTableId());
    addTable(out, "LTYPE", db->linetypeTableId());
    addTable(out, "STYLE", db->textStyleTableId());
    addTable(out, "APPID", db->regAppTableId());
    addTable(out, "DIMSTYLE", db->dimStyleTableId());
    addTable(out, "VPORT", db->viewportTableId());
    addTable(out, "VIEW", db->viewTableId());
    addTable(out, "UCS", db->ucsTableId());
    addTable(out, "BLOCK", db->blockTableId());
    // Written by the program at save time to DWG only.
    out.erase("APPID ACAD_SPLINE_DATA");
    return out;
  }
};

// DWG first, DXF second; the test relies on that order. It also picks its release 2000 exceptions
// by the DWG names, so renaming one of those entries means changing that condition too.
const char* const kTwins[][2] = {
  {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf"}, {"sample_AC1018.dwg", "sample_AC1018_ascii.dxf"},
  {"sample_AC1021.dwg", "sample_AC1021_ascii.dxf"}, {"sample_AC1024.dwg", "sample_AC1024_ascii.dxf"},
  {"sample_AC1027.dwg", "sample_AC1027_ascii.dxf"}, {"sample_2000.dwg", "sample_2000_ascii.dxf"},
  {"sample_2004.dwg", "sample_2004_ascii.dxf"},     {"sample_2007.dwg", "sample_2007_ascii.dxf"},
  {"sample_2010.dwg", "sample_2010_ascii.dxf"},     {"sample_2013.dwg", "sample_2013_ascii.dxf"},
};

TEST_F(TablesCorpusTwin, DwgAndDxfOfOneDocumentHoldTheSameTablesAndBlocks)
{
  // One drawing stands for the whole corpus here. If it is there but another file is missing, that
  // pair is passed over below without a failure.
  if (dwgCorpusFile("drawings/sample_AC1015.dwg").empty())
    GTEST_SKIP() << "corpus missing";
  for (const auto& twin : kTwins)
  {
    SCOPED_TRACE(twin[0]);
    QeStaticRxObject<Host> dwgHost;
    QeStaticRxObject<Host> dxfHost;
    QeDbDatabasePtr dwg = load(twin[0], dwgHost);
    QeDbDatabasePtr dxf = load(twin[1], dxfHost);
    if (!dwg || !dxf)
      continue;
    Summary fromDwg = summarize(dwg.get());
    Summary fromDxf = summarize(dxf.get());
    // Still open: DXF files of release 2000 lose the true colours that
    // the round-trip data give their layers (the DWG twin keeps them).
    if (std::string(twin[0]) == "sample_AC1015.dwg" || std::string(twin[0]) == "sample_2000.dwg")
      for (const char* layer : {"LAYER Layer_color_book", "LAYER Layer_true_color", "LAYER color_125_33_79"})
      {
        // Erased from both maps, since a key left in one of them would be reported as missing from
        // the other.
        fromDwg.erase(layer);
        fromDxf.erase(layer);
      }
    for (const auto& [key, line] : fromDwg)
    {
      auto other = fromDxf.find(key);
      if (other == fromDxf.end())
        ADD_FAILURE() << "only in DWG: " << key;
      else
        EXPECT_EQ(line, other->second) << key;
    }
    // Shared keys were compared in the loop above, so only the presence of a key is left to check
    // here.
    for (const auto& [key, line] : fromDxf)
      if (!fromDwg.count(key))
        ADD_FAILURE() << "only in DXF: " << key;
  }
}

// Clean drawings load without reports of data a class left unread.
TEST_F(TablesCorpusTwin, TableRecordsOfCleanDrawingsReadAllTheirData)
{
  const char* const drawings[] = {
    "sample_R14.dwg",  "sample_AC1014.dwg", "sample_AC1015.dwg", "sample_2000.dwg", "sample_AC1018.dwg",
    "sample_2004.dwg", "sample_AC1021.dwg", "sample_2007.dwg",   "sample_AC1024.dwg", "sample_2010.dwg",
    "sample_AC1027.dwg", "sample_2013.dwg",
  };
  if (dwgCorpusFile("drawings/sample_AC1015.dwg").empty())
    GTEST_SKIP() << "corpus missing";
  for (const char* file : drawings)
  {
    SCOPED_TRACE(file);
    QeStaticRxObject<Host> host;
    QeDbDatabasePtr db = load(file, host);
    if (!db)
      continue;
    // Runs while db is still alive, because the ids gathered by the host lead into that database.
    for (size_t i = 0; i < host.codes.size(); ++i)
    {
      // Other codes are ignored. The size test guards against a code that has no id at the same
      // index.
      if (host.codes[i] != 83 || i >= host.objects.size())
        continue;
      QeDbObjectPtr object = open(host.objects[i]);
      if (!object)
        continue;
      // Only the table classes are this area's to read whole.
      const bool tableClass = dynamic_cast<QeDbSymbolTable*>(object.get()) ||
                              dynamic_cast<QeDbSymbolTableRecord*>(object.get());
      // An EXPECT and not an ASSERT, so one run lists every table object with unread data, by
      // class and handle.
      EXPECT_FALSE(tableClass) << "unread data: " << utf8(object->classDescriptor()->className()) << " "
                               << utf8(host.objects[i].handle().toString());
    }
  }
}
} // namespace
