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
#include "database/entities/QeDbBlockReference.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "engine_support.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbGsViewData.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "graphics/gs/QeGsLinetypes.h"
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

// The linetype "Dashed", a dash and a gap of a unit each, and the layer
// "Dashes" drawn with it.
void addDashedLayer(QeDbDatabase* db, QeDbObjectId& dashed, QeDbObjectId& layer) {
  {
    QeSmartPtr<QeDbLinetypeRecord> record = QeDbLinetypeRecord::createObject();
    record->setName(QeString(u"Dashed"));
    dashed = qedbTablesOpenAs<QeDbSymbolTable>(db->linetypeTableId(), QeDb::kForWrite)->add(record.get());
    QeLinetypeDash dash, gap;
    dash.length = 1.0;
    gap.length = -1.0;
    record->pattern().appendDash(dash);
    record->pattern().appendDash(gap);
  }
  QeSmartPtr<QeDbLayerRecord> record = QeDbLayerRecord::createObject();
  record->setName(QeString(u"Dashes"));
  record->setLinetypeId(dashed);
  layer = qedbTablesOpenAs<QeDbSymbolTable>(db->layerTableId(), QeDb::kForWrite)->add(record.get());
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
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override {
    auto made = std::make_unique<QeGsDbVectorizer>(m_db);
    if (linetypes) made->setLinetypeStage(linetypes);
    if (redirector) made->setLinetypeRedirector(redirector);
    return made;
  }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl&, QeGiConveyorContext& context) override {
    drawn.clear();
    m_collector = std::make_unique<Collector>(static_cast<QeGsReplayContext&>(context), drawn);
    return m_collector.get();
  }
  std::vector<std::string> drawn;
  // The replays' linetype stage, and a redirector deciding the linetypes as
  // the traits are resolved.
  QeGsLinetypeStage* linetypes = nullptr;
  QeGiLinetypeRedir* redirector = nullptr;

private:
  QeDbDatabase* m_db;
  std::unique_ptr<Collector> m_collector;
};

TEST(GsDrawing, AViewOverADrawingsContextFollowsItThroughTheContextsAccessor) {
  QeDbDatabasePtr db = newDrawing();
  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  // A model alone knows no drawing: the stub answers nothing.
  const QeGiIndirectEntityAccessor& stub = model.indirectAccessor();
  EXPECT_EQ(&stub, &QeGsIndirectEntityAccessorStubImpl::instance());
  EXPECT_TRUE(stub.modelSpaceBlockId(db.get()).isNull());
  QeOpaqueId settings = db->modelSpaceId();
  EXPECT_FALSE(stub.liveSection(db.get(), settings));
  EXPECT_TRUE(settings.isNull());
  EXPECT_EQ(stub.classifyBoxAgainstSection(db.get(), QeGeExtents3d()), 0);
  Device device(db.get());
  auto* view = static_cast<QeGsVectorizeView*>(device.createView());
  device.add(view);
  EXPECT_EQ(view->indirectAccessor(), nullptr);
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  view->setUserGiContext(&context);
  // The drawing's context carries the drawing's accessor, and the model
  // takes it when the view joins.
  ASSERT_EQ(view->indirectAccessor(), &QeGsIndirectEntityAccessorForDbDatabase::instance());
  view->addById(db->modelSpaceId(), &model);
  EXPECT_EQ(&model.indirectAccessor(), view->indirectAccessor());
  EXPECT_EQ(model.indirectAccessor().modelSpaceBlockId(db.get()), db->modelSpaceId());
  view->eraseAll();
  view->setUserGiContext(nullptr);
}

TEST(GsDrawing, AViewNotYetUpdatedMeasuresWhatItShows) {
  QeDbDatabasePtr db = newDrawing();
  addLine(db.get(), QeGePoint3d(1, 2, 0), QeGePoint3d(7, 5, 0));
  QeGsDbDrawableSource source;
  QeGsBaseModel model(&source);
  Device device(db.get());
  auto* view = static_cast<QeGsVectorizeView*>(device.createView());
  device.add(view);
  view->addById(db->modelSpaceId(), &model);
  ASSERT_FALSE(view->isValid());
  QeGsViewObject object(view);
  QeAbstractViewPE* pe = QeAbstractViewPE::of(&object);
  ASSERT_TRUE(pe);
  QeGeExtents3d world, eye;
  ASSERT_TRUE(pe->worldExtents(&object, world));
  EXPECT_TRUE(world.minPoint().isEqualTo(QeGePoint3d(1, 2, 0))) << world.minPoint().x << " " << world.minPoint().y;
  EXPECT_TRUE(world.maxPoint().isEqualTo(QeGePoint3d(7, 5, 0)));
  ASSERT_TRUE(pe->viewExtents(&object, eye));
  // Measuring draws nothing: the view still waits for its update.
  EXPECT_TRUE(device.drawn.empty());
  EXPECT_FALSE(view->isValid());
  view->eraseAll();
}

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

// The replays lay the linetypes: a redirector that decides them as the
// traits are resolved changes nothing the device gets, also for lines
// whose linetype is ByLayer (on a dashed layer) or ByBlock (in a block
// inserted dashed, and the same block inserted ByLayer on the dashed
// layer).
TEST(GsDrawing, LinetypesByLayerAndByBlockDrawTheSameWhereverTheyAreDecided) {
  QeDbDatabasePtr db = newDrawing();
  QeDbObjectId dashed, layer, block;
  addDashedLayer(db.get(), dashed, layer);
  {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"Inside"));
    block = qedbTablesOpenAs<QeDbSymbolTable>(db->blockTableId(), QeDb::kForWrite)->add(record.get());
    QeDbLinePtr line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(6, 0, 0));
    qedbblock::appendEntity(record.get(), line.get());
    ASSERT_EQ(line->setLinetype(db->byBlockLinetypeId()), 0);
  }
  const QeDbObjectId byLayer = addLine(db.get(), QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0));
  {
    QeDbObjectPtr object = byLayer.openObjectOrThrow(QeDb::kForWrite);
    auto* line = static_cast<QeDbLine*>(object.get());
    ASSERT_EQ(line->setLayer(layer), 0);
    ASSERT_EQ(line->setLinetype(db->byLayerLinetypeId()), 0);
  }
  QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
  for (const bool onLayer : {false, true}) {
    QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
    reference->setBlockTableRecord(block);
    reference->setPosition(QeGePoint3d(0, onLayer ? 20 : 10, 0));
    qedbblock::appendEntity(space.get(), reference.get());
    if (onLayer) {
      ASSERT_EQ(reference->setLayer(layer), 0);
      ASSERT_EQ(reference->setLinetype(db->byLayerLinetypeId()), 0);
    } else {
      ASSERT_EQ(reference->setLinetype(dashed), 0);
    }
  }
  space.release();

  QeGsDbDrawableSource source;
  QeGsDbLinetypeSource patterns;
  const auto drawn = [&](bool redirected) {
    QeGsBaseModel model(&source);
    QeGsLinetyperStage stage(patterns, 1.0);
    QeGiLinetypeRedirPtr redirector = QeRxObjectImpl<QeGiLinetypeRedirImpl>::createObject();
    redirector->setLinetypeSource(&patterns);
    Device device(db.get());
    device.linetypes = &stage;
    if (redirected) device.redirector = redirector.get();
    auto* view = static_cast<QeGsVectorizeView*>(device.createView());
    view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(100, 100));
    view->setView(QeGePoint3d(15, 15, 10), QeGePoint3d(15, 15, 0), QeGeVector3d::kYAxis, 40, 40);
    device.add(view);
    view->addById(db->modelSpaceId(), &model);
    view->update();
    view->eraseAll();
    return device.drawn;
  };
  const std::vector<std::string> staged = drawn(false);
  // Each line in three dashes of its own (the last a dot where the line
  // ends), its pattern from its layer or its insert.
  EXPECT_EQ(staged, (std::vector<std::string>{"0,0 1,0 ", "2,0 3,0 ", "4,0 5,0 ", "6,0 7,0 ", "8,0 9,0 ",
                                              "10,0 10,0 ", "0,10 1,10 ", "2,10 3,10 ", "4,10 5,10 ",
                                              "6,10 6,10 ", "0,20 1,20 ", "2,20 3,20 ", "4,20 5,20 ",
                                              "6,20 6,20 "}));
  EXPECT_EQ(drawn(true), staged);
}

// The vectorizer of a drawing decides linetypes with a redirector of its
// own over the drawing's linetype records, as the traits are resolved:
// ByLayer (or none set) takes the layer's, ByBlock the enclosing drawable's, continuous
// lines and a linetype scale of nothing draw no pattern, and a pattern
// makes the drawing the view's own.
TEST(GsDrawing, TheDrawingsVectorizerDecidesLinetypesWithItsOwnRedirector) {
  QeDbDatabasePtr db = newDrawing();
  QeDbObjectId dashed, layer;
  addDashedLayer(db.get(), dashed, layer);
  // The device runs the graphics module the vectorizer makes its nodes in.
  Device device(db.get());
  auto* view = static_cast<QeGsVectorizeView*>(device.createView());
  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 40, 40);
  QeGsDbVectorizer vectorizer(db.get());
  ASSERT_NE(vectorizer.linetypeRedirector(), nullptr);
  EXPECT_TRUE(vectorizer.decidesLinetypes());
  vectorizer.setView(view);
  vectorizer.beginViewVectorization();
  const QeOpaqueId none;
  const struct {
    const char* what;
    QeOpaqueId linetype, parentLinetype;
    bool parent;
    double scale;
    QeOpaqueId drawn;
  } cases[] = {
      {"dashed", dashed, none, false, 1.0, dashed},
      {"ByLayer on a dashed layer", db->byLayerLinetypeId(), none, false, 1.0, dashed},
      {"unset on a dashed layer", none, none, false, 1.0, dashed},
      {"ByBlock in a dashed reference", db->byBlockLinetypeId(), dashed, true, 1.0, dashed},
      {"ByBlock at the top", db->byBlockLinetypeId(), none, false, 1.0, none},
      {"continuous", db->continuousLinetypeId(), none, false, 1.0, none},
      {"dashed at a scale of nothing", dashed, none, false, 0.0, none},
  };
  for (const auto& c : cases) {
    QeGiSubEntityTraitsData parent;
    parent.lineType = c.parentLinetype;
    QeGiSubEntityTraitsData traits;
    traits.layer = layer;
    traits.lineType = c.linetype;
    traits.lineTypeScale = c.scale;
    vectorizer.clearViewDependencies();
    vectorizer.affectTraits(c.parent ? &parent : nullptr, traits);
    const bool pattern = !c.drawn.isNull();
    EXPECT_EQ(traits.lineType.stub(), c.drawn.stub()) << c.what;
    EXPECT_EQ((vectorizer.flags() & QeGiBaseVectorizerImpl::kContinuousLinetype) == 0, pattern) << c.what;
    EXPECT_EQ((vectorizer.viewDependencies() & QeGiBaseVectorizerImpl::kLinetypeApplied) != 0, pattern) << c.what;
  }
  vectorizer.endViewVectorization();
  view->eraseAll();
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
