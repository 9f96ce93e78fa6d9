// The graphics system over a drawing: model space drawn through the node
// cache, highlight through the entity's link to its node, draw errors told
// to the host with the drawing and handle, and the module started only by a
// device of views.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gs/QeGsModule.h"
#include "kernel/QeRxClass.h"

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

}  // namespace
