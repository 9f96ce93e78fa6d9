// What the graphics layer asks of the corpus drawings: the named views of a
// layout and the plot of every layout's page setup, each held against the
// records of the drawing's ASCII DXF twin.

#include "host_test_support.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbPlotPreparation.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeRxClass.h"

#ifdef LUMETRA_CORPUS_DIR

namespace
{

// One DXF record: its groups in order.
using Record = std::vector<std::pair<int, std::string>>;

// The records of one kind in a section of the twin.
std::vector<Record> recordsOf(const std::string& file, const std::string& kind)
{
  std::ifstream in(file);
  std::vector<Record> out;
  std::string code, value;
  bool inside = false;
  while (std::getline(in, code) && std::getline(in, value))
  {
    if (!value.empty() && value.back() == '\r')
      value.pop_back();
    const int group = std::stoi(code);
    if (group == 0)
    {
      inside = value == kind;
      if (inside)
        out.emplace_back();
      continue;
    }
    if (inside)
      out.back().emplace_back(group, value);
  }
  return out;
}

// The first value of the group after the subclass marker (empty marker:
// from the start).
std::string valueOf(const Record& record, int group, const std::string& subclass = std::string())
{
  bool in = subclass.empty();
  for (const auto& [code, value] : record)
  {
    if (code == 100)
      in = subclass.empty() || value == subclass;
    else if (in && code == group)
      return value;
  }
  return std::string();
}

double number(const Record& record, int group, const std::string& subclass = "AcDbPlotSettings")
{
  return std::stod(valueOf(record, group, subclass));
}

// The DWG drawings of the corpus with an ASCII DXF twin.
std::vector<std::pair<std::string, std::string>> twins()
{
  std::vector<std::pair<std::string, std::string>> out;
  const std::string dir = std::string(LUMETRA_CORPUS_DIR) + "/drawings/";
  for (const char* name : {"sample_2000", "sample_2004", "sample_2007", "sample_2010", "sample_2013", "sample_2018",
                           "sample_AC1015", "sample_AC1018", "sample_AC1021", "sample_AC1024", "sample_AC1027",
                           "sample_AC1032"})
  {
    const std::string dwg = dir + name + ".dwg", dxf = dir + name + "_ascii.dxf";
    if (std::filesystem::exists(dwg) && std::filesystem::exists(dxf))
      out.emplace_back(dwg, dxf);
  }
  return out;
}

QeDbDatabasePtr load(const std::string& file)
{
  try
  {
    return QeDbDatabasePtr(testServices().openDrawingFile(QeString::fromUtf8(file)), kQeAdoptRef);
  }
  catch (const QeError&)
  {
    // A release the reader does not take is no case here.
    return QeDbDatabasePtr();
  }
}

// The layouts of the drawing by name, open for read.
std::map<std::string, QeDbObjectPtr> layoutsOf(QeDbDatabase* db)
{
  std::map<std::string, QeDbObjectPtr> out;
  QeDbObjectPtr object = db->layoutDictionaryId().openObjectOrThrow(QeDb::kForRead);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary.get(), 1); !it->atEnd(); it->advance())
  {
    QeDbObjectPtr layout = it->objectId().openObjectOrThrow(QeDb::kForRead);
    if (auto* typed = dynamic_cast<QeDbLayout*>(layout.get()))
      out[typed->layoutName().toUtf8()] = layout;
  }
  return out;
}

class GraphicsQueries : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (twins().empty())
      GTEST_SKIP() << "corpus drawings missing";
  }
};

TEST_F(GraphicsQueries, NamedViewsOfTheModelLayoutAreTheModelViewRecords)
{
  for (const auto& [dwg, dxf] : twins())
  {
    SCOPED_TRACE(dwg);
    QeDbDatabasePtr db = load(dwg);
    if (!db)
      continue;
    auto* pe = dynamic_cast<QeDbBaseDatabasePE*>(QeDbDatabase::desc()->getProtocol(QeDbBaseDatabasePE::desc()).get());
    ASSERT_TRUE(pe);
    QeDbObjectId modelLayout;
    {
      QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
      modelLayout = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(model.get()));
    }
    QeArray<QeString> names;
    QeArray<QeGePoint3d> corners;
    pe->namedViews(db.get(), modelLayout, names, corners);

    std::vector<Record> views;
    for (const Record& view : recordsOf(dxf, "VIEW"))
      if ((std::stoi(valueOf(view, 70, "AcDbViewTableRecord")) & 1) == 0)
        views.push_back(view);
    ASSERT_FALSE(views.empty());
    ASSERT_EQ(names.length(), static_cast<int>(views.size()));
    ASSERT_EQ(corners.length(), 2 * names.length());
    for (int i = 0; i < names.length(); ++i)
    {
      const Record& view = views[static_cast<size_t>(i)];
      EXPECT_EQ(names[i].toUtf8(), valueOf(view, 2, "AcDbViewTableRecord"));
      const double cx = number(view, 10, "AcDbViewTableRecord"), cy = number(view, 20, "AcDbViewTableRecord");
      const double h = number(view, 40, "AcDbViewTableRecord"), w = number(view, 41, "AcDbViewTableRecord");
      EXPECT_NEAR(corners[2 * i].x, cx + w / 2, 1e-9);
      EXPECT_NEAR(corners[2 * i].y, cy + h / 2, 1e-9);
      EXPECT_NEAR(corners[2 * i + 1].x, cx - w / 2, 1e-9);
      EXPECT_NEAR(corners[2 * i + 1].y, cy - h / 2, 1e-9);
    }

    // Views of model space belong to no paper layout.
    for (const auto& [name, layout] : layoutsOf(db.get()))
    {
      if (layout->objectId() == modelLayout)
        continue;
      QeArray<QeString> paperNames;
      QeArray<QeGePoint3d> paperCorners;
      pe->namedViews(db.get(), layout->objectId(), paperNames, paperCorners);
      EXPECT_EQ(paperNames.length(), 0) << name;
    }
  }
}

TEST_F(GraphicsQueries, EveryLayoutPlotsByItsStoredPageSetup)
{
  int turned = 0;
  for (const auto& [dwg, dxf] : twins())
  {
    SCOPED_TRACE(dwg);
    QeDbDatabasePtr db = load(dwg);
    if (!db)
      continue;
    std::map<std::string, QeDbObjectPtr> layouts = layoutsOf(db.get());
    const std::vector<Record> records = recordsOf(dxf, "LAYOUT");
    ASSERT_EQ(layouts.size(), records.size());
    for (const Record& record : records)
    {
      const std::string name = valueOf(record, 1, "AcDbLayout");
      SCOPED_TRACE(name);
      ASSERT_TRUE(layouts.count(name));
      const QeDbPlotPreparation plot = qedbPreparePlot(static_cast<QeDbLayout*>(layouts[name].get()));

      // The record's own words: margins 40-43, paper 44/45, rotation 73,
      // flags 70 (0x10 standard scale, 0x4 centred), scales 142/143/147.
      double left = number(record, 40), bottom = number(record, 41), right = number(record, 42),
             top = number(record, 43), width = number(record, 44), height = number(record, 45);
      const int rotation = std::stoi(valueOf(record, 73, "AcDbPlotSettings"));
      const int flags = std::stoi(valueOf(record, 70, "AcDbPlotSettings"));
      if (rotation == 1 || rotation == 3)
      {
        ++turned;
        std::swap(width, height);
        const double l = left, b = bottom, r = right, t = top;
        top = r, right = b, bottom = l, left = t;
      }
      double scale = (flags & 0x10) ? number(record, 147) : number(record, 142) / number(record, 143);
      if (std::fabs(scale) <= 1e-10)
        scale = 1.0;
      EXPECT_EQ(plot.rotation, rotation);
      EXPECT_NEAR(plot.paperWidth, width, 1e-6);
      EXPECT_NEAR(plot.paperHeight, height, 1e-6);
      EXPECT_NEAR(plot.leftMargin, left, 1e-6);
      EXPECT_NEAR(plot.bottomMargin, bottom, 1e-6);
      EXPECT_NEAR(plot.rightMargin, right, 1e-6);
      EXPECT_NEAR(plot.topMargin, top, 1e-6);
      EXPECT_NEAR(plot.paperWidthPoints, width * 72.0 / 25.4, 1e-6);
      EXPECT_NEAR(plot.scale, scale, 1e-9);
      EXPECT_EQ(plot.centered, (flags & 0x4) != 0);
      // The device rectangle is the printable area in whole points.
      EXPECT_NEAR(plot.deviceRight - plot.deviceLeft, (width - left - right) * 72.0 / 25.4, 1.0);
      EXPECT_NEAR(plot.deviceTop - plot.deviceBottom, (height - bottom - top) * 72.0 / 25.4, 1.0);
      EXPECT_GE(plot.deviceLeft, 0);
      EXPECT_LE(plot.deviceTop, std::lround(height * 72.0 / 25.4));
    }
  }
  // The corpus lays some sheets on their side.
  EXPECT_GT(turned, 0);
}

} // namespace

#endif
