// What the graphics layer asks of the corpus drawings: the named views of a
// layout and the plot of every layout's page setup, each held against the
// records of the drawing's ASCII DXF twin.

#include "host_test_support.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbLayoutHelperHook.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotPreparation.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/db/QeGsLayoutHelperService.h"
#include "graphics/db/QeGsModelLayoutHelper.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsViewImpl.h"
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
    for (std::uint32_t i = 0; i < names.length(); ++i)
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

// A view names the layout it belongs to in its view-information record;
// reading the drawing, DWG or DXF, keeps that link: the view names the
// handle its record in the DXF twin names (none where the twin has none).
TEST_F(GraphicsQueries, ViewRecordsKeepTheLayoutTheirFileNames)
{
  int linked = 0;
  for (const auto& [dwg, dxf] : twins())
  {
    SCOPED_TRACE(dwg);
    std::map<std::string, Record> byHandle;
    for (const char* kind : {"DICTIONARY", "XRECORD"})
      for (const Record& record : recordsOf(dxf, kind))
        byHandle[valueOf(record, 5)] = record;
    // The handle a record names after a group (code, text), or empty.
    auto after = [](const Record& record, int code, const std::string& text, int next)
    {
      for (size_t i = 0; i + 1 < record.size(); ++i)
        if (record[i].first == code && record[i].second == text && record[i + 1].first == next)
          return record[i + 1].second;
      return std::string();
    };
    std::map<std::string, std::uint64_t> named;
    for (const Record& view : recordsOf(dxf, "VIEW"))
    {
      std::uint64_t layout = 0;
      const std::string dictionary = after(view, 102, "{ACAD_XDICTIONARY", 360);
      if (byHandle.count(dictionary))
      {
        const std::string info = after(byHandle[dictionary], 3, "ADSK_XREC_VTRVIEWINFO", 360);
        if (byHandle.count(info))
        {
          const std::string handle = valueOf(byHandle[info], 330, "AcDbXrecord");
          layout = handle.empty() ? 0 : std::stoull(handle, nullptr, 16);
        }
      }
      named[valueOf(view, 2, "AcDbViewTableRecord")] = layout;
    }
    ASSERT_FALSE(named.empty());
    for (const std::string& file : {dwg, dxf})
    {
      SCOPED_TRACE(file);
      QeDbDatabasePtr db = load(file);
      if (!db)
        continue;
      QeSmartPtr<QeDbSymbolTable> views;
      views = db->viewTableId().openObjectOrThrow(QeDb::kForRead);
      int seen = 0;
      for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(views.get()); !it->done(); it->step())
      {
        QeDbObjectPtr record = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
        auto* view = dynamic_cast<QeDbViewTableRecord*>(record.get());
        ASSERT_TRUE(view);
        const std::string name = view->getName().toUtf8();
        ASSERT_TRUE(named.count(name)) << name;
        const QeDbObjectId layout = qedbViewInfoReferenceId(view);
        EXPECT_EQ(layout.isNull() ? 0 : layout.handle().value(), named[name]) << name;
        if (!layout.isNull())
        {
          ++linked;
          EXPECT_TRUE(dynamic_cast<QeDbLayout*>(layout.openObjectOrThrow(QeDb::kForRead).get())) << name;
        }
        ++seen;
      }
      EXPECT_EQ(seen, static_cast<int>(named.size()));
    }
  }
  EXPECT_GT(linked, 0);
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

// The view a helper plots through: the sheet's, or model space's active one.
QeGsViewImpl* plotViewOf(QeGsDevice* helper)
{
  if (auto* sheet = dynamic_cast<QeGsPaperLayoutHelper*>(helper))
    return sheet->overallView();
  auto* model = dynamic_cast<QeGsModelLayoutHelper*>(helper);
  return model ? dynamic_cast<QeGsViewImpl*>(model->activeView()) : nullptr;
}

// The view shows the field, fitted to the shape of its device rectangle in
// whole points: one side as given, the other at least as given.
void expectShows(const QeGsViewImpl* view, double width, double height)
{
  const double wide = view->fieldWidth() / width, high = view->fieldHeight() / height;
  EXPECT_GT(wide, 1.0 - 1e-9);
  EXPECT_GT(high, 1.0 - 1e-9);
  // Rounded to whole points a side moves by well under 1%.
  EXPECT_NEAR(std::min(wide, high), 1.0, 0.01);
}

int raised(const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (const QeError& error)
  {
    return static_cast<int>(error.code());
  }
  return 0;
}

// Every layout of the corpus made current is set up on a device by its
// kind of helper and plotted by its page setup: the device rectangle is the
// printable area in whole points, and the view shows what the plot type
// names, held against the drawing's own words: the sheet's printable area
// over the scale (5) or the "*Active" viewport's view (0).
TEST_F(GraphicsQueries, EveryLayoutSetsUpOnADeviceAndPlotsItsPageSetup)
{
  int sheets = 0, models = 0;
  for (const auto& [dwg, dxf] : twins())
  {
    SCOPED_TRACE(dwg);
    QeDbDatabasePtr db = load(dwg);
    if (!db)
      continue;
    auto* pe = static_cast<QeDbBaseDatabasePE*>(db->queryProtocol(QeDbBaseDatabasePE::desc()));
    ASSERT_TRUE(pe);
    const std::vector<Record> vports = recordsOf(dxf, "VPORT");
    const Record* active = nullptr;
    for (const Record& vport : vports)
      if (valueOf(vport, 2, "AcDbViewportTableRecord") == "*Active")
        active = &vport;
    ASSERT_TRUE(active);
    for (const Record& record : recordsOf(dxf, "LAYOUT"))
    {
      const std::string name = valueOf(record, 1, "AcDbLayout");
      SCOPED_TRACE(name);
      pe->setCurrentLayoutByName(db.get(), QeString::fromUtf8(name));
      QeGsVectorizeDevice device;
      std::unique_ptr<QeGsDevice> helper = pe->setupActiveLayoutHelper(&device, db.get());
      const bool model = name == "Model";
      ASSERT_EQ(dynamic_cast<QeGsModelLayoutHelper*>(helper.get()) != nullptr, model);
      ASSERT_EQ(dynamic_cast<QeGsPaperLayoutHelper*>(helper.get()) != nullptr, !model);
      pe->setupPlot(nullptr, helper.get(), db.get());
      QeGsViewImpl* view = plotViewOf(helper.get());
      ASSERT_TRUE(view);

      double left = number(record, 40), bottom = number(record, 41), right = number(record, 42),
             top = number(record, 43), width = number(record, 44), height = number(record, 45);
      const int rotation = std::stoi(valueOf(record, 73, "AcDbPlotSettings"));
      const int flags = std::stoi(valueOf(record, 70, "AcDbPlotSettings"));
      const int type = std::stoi(valueOf(record, 74, "AcDbPlotSettings"));
      if (rotation == 1 || rotation == 3)
      {
        std::swap(width, height);
        const double l = left, b = bottom, r = right, t = top;
        top = r, right = b, bottom = l, left = t;
      }
      double scale = (flags & 0x10) ? number(record, 147) : number(record, 142) / number(record, 143);
      if (std::fabs(scale) <= 1e-10)
        scale = 1.0;
      QeGePoint2d lowerLeft, upperRight;
      view->getViewportPoints(lowerLeft, upperRight);
      const double k = 72.0 / 25.4;
      EXPECT_NEAR(upperRight.x - lowerLeft.x, (width - left - right) * k, 1.0);
      EXPECT_NEAR(upperRight.y - lowerLeft.y, (height - bottom - top) * k, 1.0);
      if (type == 5)
      {
        ++sheets;
        expectShows(view, (width - left - right) / scale, (height - bottom - top) / scale);
      }
      else if (type == 0 && model)
      {
        ++models;
        const double viewHeight = number(*active, 40, "AcDbViewportTableRecord");
        const double aspect = number(*active, 41, "AcDbViewportTableRecord");
        expectShows(view, viewHeight * aspect, viewHeight);
        const QeGePoint3d target = view->target();
        EXPECT_NEAR(target.x, number(*active, 12, "AcDbViewportTableRecord"), 1e-6 * viewHeight);
        EXPECT_NEAR(target.y, number(*active, 22, "AcDbViewportTableRecord"), 1e-6 * viewHeight);
      }
    }
  }
  EXPECT_GT(sheets, 0);
  EXPECT_GT(models, 0);
}

// Model space keeps no viewport entities: the Model layout's current
// viewport is the twin's "*Active" record, which takes a sun when the
// layout's viewport is given one, and which a model helper zooms through.
TEST_F(GraphicsQueries, TheModelLayoutsCurrentViewportIsTheActiveRecord)
{
  ASSERT_TRUE(QeDbSun::desc());
  int drawings = 0;
  for (const auto& [dwg, dxf] : twins())
  {
    SCOPED_TRACE(dwg);
    QeDbDatabasePtr db = load(dwg);
    if (!db)
      continue;
    ++drawings;
    const Record* active = nullptr;
    const std::vector<Record> vports = recordsOf(dxf, "VPORT");
    for (const Record& vport : vports)
      if (!active && valueOf(vport, 2, "AcDbViewportTableRecord") == "*Active")
        active = &vport;
    ASSERT_TRUE(active);
    // The twin's record has no sun of its own to start with.
    ASSERT_EQ(valueOf(*active, 361), "");
    std::map<std::string, QeDbObjectPtr> layouts = layoutsOf(db.get());
    ASSERT_TRUE(layouts.count("Model"));
    auto* model = static_cast<QeDbLayout*>(layouts["Model"].get());
    const QeDbObjectId current = model->currentViewportId();
    ASSERT_FALSE(current.isNull());
    EXPECT_EQ(static_cast<std::uint64_t>(current.handle()), std::stoull(valueOf(*active, 5), nullptr, 16));
    auto sunOf = [&] {
      QeDbObjectPtr record = current.openObjectOrThrow(QeDb::kForRead);
      const QeDbViewportRecord* vport = qedbViewportRecord(record.get());
      return vport ? vport->viewInfo().sunId : QeDbObjectId();
    };
    ASSERT_TRUE(sunOf().isNull());
    qedblayout::ensureCurrentViewportSun(model);
    const QeDbObjectId sun = sunOf();
    ASSERT_FALSE(sun.isNull());
    EXPECT_TRUE(dynamic_cast<QeDbSun*>(sun.openObjectOrThrow(QeDb::kForRead).get()));
    layouts.clear();

    auto* pe = static_cast<QeDbBaseDatabasePE*>(db->queryProtocol(QeDbBaseDatabasePE::desc()));
    pe->setCurrentLayoutByName(db.get(), QeString(u"Model"));
    QeGsVectorizeDevice device;
    std::unique_ptr<QeGsDevice> helper = pe->setupActiveLayoutHelper(&device, db.get());
    QeGsViewImpl* view = plotViewOf(helper.get());
    ASSERT_TRUE(view);
    pe->zoomActiveViewToExtents(nullptr, helper.get(), db.get(), true);
    const double exact = view->fieldWidth();
    pe->zoomActiveViewToExtents(nullptr, helper.get(), db.get(), false);
    EXPECT_GT(exact, 0.0);
    EXPECT_NEAR(view->fieldWidth(), exact * 1.02, 1e-6 * exact);
  }
  EXPECT_GT(drawings, 0);
}

// The other plot types on a corpus sheet: the limits, the window and a
// named view are what the view then shows, centred; the drawing's extents
// fit inside the view of its extents. Errors: a view name the drawing does
// not hold, a device that is no layout helper, and no graphics library.
TEST_F(GraphicsQueries, APlotShowsWhatItsPlotTypeNames)
{
  QeDbDatabasePtr db = load(twins().front().first);
  ASSERT_TRUE(db);
  auto* pe = static_cast<QeDbBaseDatabasePE*>(db->queryProtocol(QeDbBaseDatabasePE::desc()));
  pe->setCurrentLayoutByName(db.get(), QeString(u"Layout1"));
  const QeDbObjectId layoutId = pe->findLayoutNamed(db.get(), QeString(u"Layout1"));
  QeGsVectorizeDevice device;
  std::unique_ptr<QeGsDevice> helper = pe->setupLayoutHelper(&device, layoutId, db.get());
  QeGsViewImpl* view = plotViewOf(helper.get());
  ASSERT_TRUE(view);
  QeDbObjectId namedView;
  {
    QeDbObjectPtr views = db->viewTableId().openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(views.get()), true, true);
    ASSERT_FALSE(it->done());
    namedView = it->getRecordId();
  }
  QeString viewName;
  double viewWidth = 0.0, viewHeight = 0.0;
  {
    QeDbObjectPtr record = namedView.openObjectOrThrow(QeDb::kForRead);
    const QeAbstractViewPE* viewPe = QeAbstractViewPE::of(record.get());
    viewName = static_cast<QeDbSymbolTableRecord*>(record.get())->getName();
    viewWidth = viewPe->fieldWidth(record.get());
    viewHeight = viewPe->fieldHeight(record.get());
  }
  const QeGePoint2d limMin = db->getPLIMMIN(), limMax = db->getPLIMMAX();
  struct Case
  {
    int type;
    double width, height;  // the field; 0: not checked
    double x, y;           // the centre, for a plan view of the sheet
  };
  const Case cases[] = {
      {2, limMax.x - limMin.x, limMax.y - limMin.y, (limMin.x + limMax.x) / 2, (limMin.y + limMax.y) / 2},
      {4, 10.0, 6.0, 6.0, 5.0},
      {3, viewWidth, viewHeight, 0.0, 0.0},
      {1, 0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.type);
    {
      QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForWrite);
      auto* layout = static_cast<QeDbLayout*>(object.get());
      layout->plotImpl()->plotType = static_cast<std::int16_t>(c.type);
      layout->plotImpl()->plotWindowMin = QeGePoint2d(1.0, 2.0);
      layout->plotImpl()->plotWindowMax = QeGePoint2d(11.0, 8.0);
      layout->setPlotViewName(db.get(), viewName);
    }
    pe->setupPlot(nullptr, helper.get(), db.get());
    if (c.width > 0.0)
      expectShows(view, c.width, c.height);
    if (c.type == 2 || c.type == 4)
    {
      EXPECT_NEAR(view->target().x, c.x, 1e-9);
      EXPECT_NEAR(view->target().y, c.y, 1e-9);
    }
    if (c.type == 1)
    {
      QeGeExtents3d extents;
      ASSERT_TRUE(qedbBlockWorldExtents(static_cast<QeDbLayout*>(layoutId.openObjectOrThrow().get())->blockTableRecordId(),
                                        extents));
      expectShows(view, extents.maxPoint().x - extents.minPoint().x, extents.maxPoint().y - extents.minPoint().y);
      EXPECT_NEAR(view->target().x, (extents.maxPoint().x + extents.minPoint().x) / 2, 1e-9);
    }
  }
  {
    QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForWrite);
    auto* layout = static_cast<QeDbLayout*>(object.get());
    layout->plotImpl()->plotType = 3;
    layout->plotImpl()->plotViewId = QeDbObjectId();
  }
  EXPECT_EQ(raised([&] { pe->setupPlot(nullptr, helper.get(), db.get()); }), eQeKeyNotFound);
  EXPECT_EQ(raised([&] { pe->setupPlot(nullptr, &device, db.get()); }), eQeInvalidInput);

  // The active viewport's view, fitted to what it shows with a margin or
  // exactly.
  pe->zoomActiveViewToExtents(nullptr, helper.get(), db.get(), true);
  const double exact = view->fieldWidth();
  pe->zoomActiveViewToExtents(nullptr, helper.get(), db.get(), false);
  EXPECT_GT(exact, 0.0);
  EXPECT_NEAR(view->fieldWidth(), exact * 1.02, 1e-6 * exact);

  // Without the graphics library's service nothing can be set up.
  qedbSetLayoutHelperService(nullptr);
  EXPECT_EQ(raised([&] { pe->setupLayoutHelper(&device, layoutId, db.get()); }), eQeNotInitializedYet);
  EXPECT_EQ(raised([&] { pe->setupPlot(nullptr, helper.get(), db.get()); }), eQeNotInitializedYet);
  qedbSetLayoutHelperService(&QeGsLayoutHelperService::instance());
}

// The page setup names the view a plot shows, whatever view source the caller
// hands over; a sheet without viewports has no view to plot or zoom
// (eQeNullObjectId); the slot between the helpers and the plot is not
// implemented (eQeNotImplementedYet).
TEST_F(GraphicsQueries, APlotTakesItsViewFromThePageSetupAndNeedsAViewport)
{
  QeDbDatabasePtr db = load(twins().front().first);
  ASSERT_TRUE(db);
  auto* pe = static_cast<QeDbBaseDatabasePE*>(db->queryProtocol(QeDbBaseDatabasePE::desc()));
  pe->setCurrentLayoutByName(db.get(), QeString(u"Layout1"));
  QeGsVectorizeDevice device;
  std::unique_ptr<QeGsDevice> helper =
      pe->setupLayoutHelper(&device, pe->findLayoutNamed(db.get(), QeString(u"Layout1")), db.get());
  QeGsViewImpl* view = plotViewOf(helper.get());
  ASSERT_TRUE(view);
  pe->setupPlot(nullptr, helper.get(), db.get());
  const QeGePoint3d target = view->target();
  const double width = view->fieldWidth(), height = view->fieldHeight();
  QeDbObjectPtr namedView;
  {
    QeDbObjectPtr views = db->viewTableId().openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(views.get()), true, true);
    ASSERT_FALSE(it->done());
    namedView = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
  }
  QeDbObjectPtr modelView = db->modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  for (QeRxObject* source : {static_cast<QeRxObject*>(namedView.get()), static_cast<QeRxObject*>(modelView.get()),
                             static_cast<QeRxObject*>(db.get())})
  {
    SCOPED_TRACE(source->classDescriptor()->className().toUtf8());
    pe->setupPlot(source, helper.get(), db.get());
    EXPECT_EQ(view->target(), target);
    EXPECT_DOUBLE_EQ(view->fieldWidth(), width);
    EXPECT_DOUBLE_EQ(view->fieldHeight(), height);
  }
  namedView.release();
  modelView.release();

  EXPECT_EQ(raised([&] { pe->reservedSlot(); }), eQeNotImplementedYet);

  qedblayout::createLayout(db.get(), QeString(u"Bare"));
  pe->setCurrentLayoutByName(db.get(), QeString(u"Bare"));
  // Made current, the bare layout got its sheet viewport to plot through;
  // once it is erased there is nothing.
  EXPECT_EQ(raised([&] { pe->setupPlot(nullptr, helper.get(), db.get()); }), 0);
  {
    QeDbObjectPtr layout = qedblayout::findLayoutNamed(db.get(), QeString(u"Bare")).openObjectOrThrow(QeDb::kForRead);
    for (const QeDbObjectId& id : static_cast<QeDbLayout*>(layout.get())->viewportIds())
      id.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  }
  EXPECT_EQ(raised([&] { pe->setupPlot(nullptr, helper.get(), db.get()); }), eQeWasErased);
  EXPECT_EQ(raised([&] { pe->zoomActiveViewToExtents(nullptr, helper.get(), db.get(), true); }), eQeNullObjectId);
}

} // namespace

#endif
