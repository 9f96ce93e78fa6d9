// The graphics system over a drawing: model space drawn through the node
// cache, highlight through the entity's link to its node, draw errors told
// to the host with the drawing and handle, and the module started only by a
// device of views.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gs/QeGsModule.h"
#include "kernel/QeRxClass.h"
#include "tests/TestPaths.h"

namespace {

QeDbDatabasePtr newDrawing() { return QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef); }

QeDbObjectId addLine(QeDbDatabase* db, const QeGePoint3d& from, const QeGePoint3d& to) {
  QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
  QeDbLinePtr line = QeDbLine::createObject();
  line->setStartPoint(from);
  line->setEndPoint(to);
  return qedbblock::appendEntity(space.get(), line.get());
}

// Polylines in world coordinates, with the entity and its highlight.
class Collector : public QeGiGeometrySimplifier {
public:
  Collector(QeGsReplayContext& context, std::vector<std::string>& out) : m_context(context), m_out(out) {
    setDrawContext(&context);
    setDeviation(std::vector<double>(5, 0.01));
  }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    std::string text = m_context.currentHighlighted() ? "*" : "";
    for (std::int32_t i = 0; i < count; ++i)
      text += std::to_string(std::lround(points[i].x)) + "," + std::to_string(std::lround(points[i].y)) + " ";
    m_out.push_back(text);
  }

private:
  QeGsReplayContext& m_context;
  std::vector<std::string>& m_out;
};

class Device : public QeGsVectorizeDevice {
public:
  explicit Device(QeDbDatabase* db) : m_db(db) {}
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override { return std::make_unique<QeGsDbVectorizer>(m_db); }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl&, QeGiConveyorContext& context) override {
    drawn.clear();
    m_collector = std::make_unique<Collector>(static_cast<QeGsReplayContext&>(context), drawn);
    return m_collector.get();
  }
  std::vector<std::string> drawn;

private:
  QeDbDatabase* m_db;
  std::unique_ptr<Collector> m_collector;
};

TEST(GsDrawing, ModelSpaceDrawsThroughTheNodeCacheAndHighlights) {
  QeDbDatabasePtr db = newDrawing();
  const QeDbObjectId id = addLine(db.get(), QeGePoint3d(1, 2, 0), QeGePoint3d(7, 2, 0));
  QeGsDbDrawableSource source;
  {
    QeGsBaseModel model(&source);
    Device device(db.get());
    auto* view = static_cast<QeGsVectorizeView*>(device.createView());
    device.add(view);
    view->addById(db->modelSpaceId(), &model);
    ASSERT_TRUE(view->update());
    EXPECT_EQ(device.drawn, (std::vector<std::string>{"1,2 7,2 "}));
    // The entity reaches the model through its node.
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    auto* line = dynamic_cast<QeDbLine*>(object.get());
    ASSERT_NE(line->gsNode(), nullptr);
    EXPECT_EQ(line->gsNode()->model(), &model);
    line->highlight(true);
    EXPECT_FALSE(view->isValid());
    view->update();
    EXPECT_EQ(device.drawn, (std::vector<std::string>{"*1,2 7,2 "}));
    view->eraseAll();
  }
  // A model gone leaves no link behind.
  QeDbObjectPtr object;
  ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
  EXPECT_EQ(dynamic_cast<QeDbLine*>(object.get())->gsNode(), nullptr);
}

TEST(GsDrawing, ADrawErrorReachesTheHostWithTheDrawingAndHandle) {
  QeDbDatabasePtr db = newDrawing();
  const QeDbObjectId id = addLine(db.get(), QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  std::vector<std::string> warnings;
  engineServices().setWarningSink([&](QeResult, const QeString& text) { warnings.push_back(text.toUtf8()); });
  QeGsDbVectorizer vectorizer(db.get());
  vectorizer.reportDrawError(id, QeString(u"Invalid input"));
  engineServices().setWarningSink(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("entity " + id.handle().toString().toUtf8() + " "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("Invalid input"), std::string::npos);
  EXPECT_EQ(vectorizer.drawErrors(), 0u);
}

TEST(GsDrawing, OnlyADeviceOfViewsStartsTheGraphicsSystem) {
  const long starts = qegsModuleStarts();
  QeDbDatabasePtr db = newDrawing();
  addLine(db.get(), QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  EXPECT_EQ(qegsModuleStarts(), starts);
  EXPECT_EQ(qegsCurrentModule(), nullptr);
  {
    Device device(db.get());
    EXPECT_EQ(qegsModuleStarts(), starts + 1);
    EXPECT_NE(FindRxClass(u"QeGsEntityNode"), nullptr);
  }
  EXPECT_EQ(qegsCurrentModule(), nullptr);
  EXPECT_EQ(FindRxClass(u"QeGsEntityNode"), nullptr);
}

// Every block record, erased ones too: a draw that builds a block in the
// drawing leaves one behind even when it erases it.
std::vector<std::string> allBlockRecords(QeDbDatabase* db) {
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  std::vector<std::string> names;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object.get()), true, false);
       !it->done(); it->step(true, false))
    names.push_back(it->getRecordId().handle().toString().toUtf8());
  return names;
}

std::vector<std::string> drawnAround(QeDbDatabase* db, const QeGeExtents3d& box) {
  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  Device device(db);
  auto* view = static_cast<QeGsVectorizeView*>(device.createView());
  device.add(view);
  const std::int32_t screen[4] = {0, 0, 800, 600};
  view->setViewportScreen(screen);
  view->addById(db->modelSpaceId(), &model);
  view->zoomExtents(box);
  for (int pass = 0; pass < 2; ++pass) {
    view->invalidate();
    EXPECT_TRUE(view->update());
  }
  std::vector<std::string> drawn = device.drawn;
  view->eraseAll();
  return drawn;
}

// A dimension on the constraints layer shows a restyled copy at a fixed
// size on screen: drawn through the graphics system as pictures are, the
// copy changes the pictures and nothing of the drawing.
TEST(GsDrawing, AConstraintDimensionDrawsItsCopyAndLeavesTheDrawingAsItWas) {
  const std::filesystem::path file = std::filesystem::path(lumetraTestCorpusDir()) / "drawings" / "sample_AC1027.dwg";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  QeDbDatabasePtr db(engineServices().openDrawingFile(QeString::fromUtf8(file.string())), kQeAdoptRef);
  ASSERT_TRUE(db);
  QeDbObjectId dimensionId;
  QeGeExtents3d box;
  {
    QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForRead);
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(space.get()); !it->done() && dimensionId.isNull();
         it->step()) {
      QeDbObjectPtr object;
      if (it->objectId().openObject(object, QeDb::kForRead) != 0) continue;
      auto* dimension = QeDbDimension::cast(object.get()).get();
      if (dimension && dimension->getGeomExtents(box) == 0) dimensionId = it->objectId();
    }
  }
  ASSERT_FALSE(dimensionId.isNull());
  const std::vector<std::string> plain = drawnAround(db.get(), box);
  {
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* layers = static_cast<QeDbSymbolTable*>(table.get());
    QeDbObjectId constraints = layers->getIdAt(QeString(u"*ADSK_CONSTRAINTS"));
    if (constraints.isNull()) {
      QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
      static_cast<QeDbSymbolTableRecordImpl*>(layer->impl())->setName(layer.get(), QeString(u"*ADSK_CONSTRAINTS"));
      constraints = layers->add(layer.get());
    }
    QeDbObjectPtr object = dimensionId.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(QeDbDimension::cast(object.get())->setLayer(constraints, true, true), 0);
  }
  const std::vector<std::string> records = allBlockRecords(db.get());
  const QeDbHandle seed = db->handseed();
  const std::vector<std::string> shown = drawnAround(db.get(), box);
  EXPECT_NE(shown, plain);
  EXPECT_EQ(allBlockRecords(db.get()), records);
  EXPECT_EQ(db->handseed(), seed);
}

}  // namespace
