// Entities as drawables: the drawable overrules, drawing from stored
// graphics, extents by drawing, graphics saved by drawing (and the
// placeholder), explode by drawing, decomposition and highlight.

#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/core/QeSysVarInfo.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include <gtest/gtest.h>

#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityOverrules.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "tests/database/entities/EntityTestSupport.h"
#include "tests/database/entities/EntityGraphicsDataSupport.h"
#include "tests/database/core/ClassesForOneTest.h"

namespace {

void storeGraphics(QeDbEntity* entity, const QeBinaryData& blob) {
  std::memcpy(entity->entityImpl()->resizeGraphicsData(blob.size()), blob.data(), blob.size());
}

QeBinaryData textBlob(int count, std::uint32_t color = 0xC0000000u) {
  static const char16_t* const names[] = {u"T0", u"T1", u"T2", u"T3"};
  QeGrDataSaver saver(31);
  saver.traits().color = QeEntityColor(color);
  for (int i = 0; i < count && i < 4; ++i)
    saver.text(QeGePoint3d(i, 2, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), 2.5, 1.0, 0.0,
               QeString(names[i]));
  return saver.blob();
}

class CountingOverrule : public QeGiDrawableOverrule {
public:
  int worldDraws = 0;
  bool drawWorld(const QeGiDrawable* entity, QeGiWorldDraw* worldDraw) override {
    ++worldDraws;
    return QeGiDrawableOverrule::drawWorld(entity, worldDraw);
  }
  void addRef() override {}
  void release() override {}
};

// A model that records what it is told to highlight.
struct RecordingModel : QeGsModel {
  struct Call {
    std::vector<QeDbObjectId> ids;
    std::vector<std::int32_t> markers;
    bool on;
  };
  std::vector<Call> calls;
  void highlight(const QeGiPathNode& path, bool on, std::uint32_t) override {
    Call call{{}, {}, on};
    for (const QeGiPathNode* node = &path; node; node = node->parent()) {
      call.ids.push_back(node->persistentDrawableId());
      call.markers.push_back(node->selectionMarker());
    }
    calls.push_back(call);
  }
};
struct RecordingCache : QeGsCache {
  RecordingModel* m = nullptr;
  QeGsModel* model() const override { return m; }
};

class EntityDrawingTest : public EntityTest {
protected:
  void SetUp() override {
    EntityTest::SetUp();
    qedbBlockReferenceInitClasses();
    qedbCurvesInitClasses();
    qedbRegisterSysVarDictionaries();
  }
  void TearDown() override {
    qedbUnregisterSysVarDictionaries();
    EntityTest::TearDown();
  }
};

}  // namespace

TEST_F(EntityDrawingTest, DrawableOverrulesOnlyWhileSwitchedOnAndOnlyOfTheOwnClass) {
  EntTestEntityPtr e = addEntity();
  storeGraphics(e.get(), textBlob(1));
  CountingOverrule own, parent;
  QeDbEntityOverruleChains<QeGiDrawableOverrule>::addOverrule(EntTestEntity::desc(), &own);
  QeDbEntityOverruleChains<QeGiDrawableOverrule>::addOverrule(QeDbEntity::desc(), &parent);
  EntDrawLog log;
  log.draw(e.get());
  EXPECT_EQ(own.worldDraws, 0);
  qedbSetOverruling(true);
  log.draw(e.get());
  QeDbEntityOverruleChains<QeGiDrawableOverrule>::removeOverrule(EntTestEntity::desc(), &own);
  // With only the parent's chain left the body draws directly.
  log.draw(e.get());
  qedbSetOverruling(false);
  QeDbEntityOverruleChains<QeGiDrawableOverrule>::removeOverrule(QeDbEntity::desc(), &parent);
  EXPECT_EQ(own.worldDraws, 1);
  EXPECT_EQ(parent.worldDraws, 0);
  // Every draw reached the stored graphics.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"text", "text", "text"}));
}

TEST_F(EntityDrawingTest, TraitsReachTheDrawAndAreRestored) {
  EntTestEntityPtr e = addEntity();
  e->setLineWeight(35);
  e->setColorIndex(3);
  storeGraphics(e.get(), textBlob(1));
  EntDrawLog log;
  log.traitsRecorder().data.lineWeight = 13;
  EXPECT_TRUE(log.draw(e.get()));
  EXPECT_EQ(log.traitsData().lineWeight, 13);  // restored after the nested draw
  // An invisible entity is not drawn.
  e->setVisibility(QeDb::kInvisible);
  EXPECT_FALSE(log.draw(e.get()));
  EXPECT_EQ(log.calls.size(), 1u);
  // Without stored graphics the base draws nothing and needs no viewport.
  EntTestEntityPtr plain = addEntity();
  EXPECT_TRUE(plain->drawWorldImpl(&log));
}

TEST_F(EntityDrawingTest, ExtentsByDrawing) {
  EntTestEntityPtr e = addEntity();
  QeGeExtents3d extents;
  EXPECT_EQ(e->getGeomExtents(extents), 211);
  QeGrDataSaver saver(31);
  saver.circularArc(QeGePoint3d(0, 0, 0), 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 3.14159265358979 / 2);
  storeGraphics(e.get(), saver.blob());
  ASSERT_EQ(e->getGeomExtents(extents), 0);
  // The arc itself, not its whole circle.
  EXPECT_NEAR(extents.minPoint().x, 0.0, 1e-9);
  EXPECT_NEAR(extents.minPoint().y, 0.0, 1e-9);
  EXPECT_NEAR(extents.maxPoint().x, 2.0, 1e-9);
}

TEST_F(EntityDrawingTest, GraphicsSavedByDrawingAndThePlaceholder) {
  EntTestEntityPtr e = addEntity();
  e->setLineWeight(50);
  QeBinaryData out;
  // Nothing stored: no graphics kept; drawn, a blob of no records.
  EXPECT_FALSE(qedbSaveEntityGraphics(e.get(), out, 31));
  ASSERT_TRUE(e->entityImpl()->saveGraphicsData(e.get(), out, 31));
  EXPECT_EQ(out.size(), 8u);
  EXPECT_EQ(entDrawInt32(out, 0), 8);
  EXPECT_EQ(entDrawInt32(out, 4), 0);
  // Stored graphics are handed on unchanged.
  const QeBinaryData blob = textBlob(2);
  storeGraphics(e.get(), blob);
  ASSERT_TRUE(qedbSaveEntityGraphics(e.get(), out, 31));
  EXPECT_EQ(out.size(), blob.size());
  // The implementation's saver hands on the stored graphics too; DXF output
  // never draws.
  ASSERT_TRUE(e->entityImpl()->saveGraphicsData(e.get(), out, 31));
  EXPECT_EQ(out.size(), blob.size());
  // Drawn afresh, the entity's traits are written before its geometry.
  ASSERT_EQ(qedbDrawEntityGraphics(e.get(), out, 31), 0);
  const std::vector<std::int32_t> types = entDrawTypes(out);
  EXPECT_EQ(entDrawGeometryTypes(out), (std::vector<std::int32_t>{QeGrRecord::kUnicodeText, QeGrRecord::kUnicodeText}));
  EXPECT_NE(std::find(types.begin(), types.end(), QeGrRecord::kLayer), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), QeGrRecord::kLineWeight), types.end());

  // PROXYGRAPHICS 0: the class name and the extents' rectangle.
  db->setSysVar(QeString(u"PROXYGRAPHICS"), QeResBuf::newInt16(70, 0).get());
  ASSERT_EQ(qedbDrawEntityGraphics(e.get(), out, 31), 0);
  EXPECT_EQ(entDrawGeometryTypes(out),
            (std::vector<std::int32_t>{QeGrRecord::kUnicodeTextStyled, QeGrRecord::kPolyline}));
  // With height: two rectangles and four edges.
  QeGrDataSaver solid(31);
  solid.polyline({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1)});
  storeGraphics(e.get(), solid.blob());
  ASSERT_EQ(qedbDrawEntityGraphics(e.get(), out, 31), 0);
  std::vector<std::size_t> sizes;
  for (const EntDrawRecord& r : entDrawRecords(out))
    if (r.type == QeGrRecord::kPolyline) sizes.push_back((r.size - 12) / 24);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 2, 2, 2, 2}));
  // An entity without extents draws nothing and answers their failure.
  EntTestEntityPtr empty = addEntity();
  EXPECT_EQ(qedbDrawEntityGraphics(empty.get(), out, 31), 211);
  EXPECT_FALSE(empty->entityImpl()->saveGraphicsData(empty.get(), out, 31));
  db->setSysVar(QeString(u"PROXYGRAPHICS"), QeResBuf::newInt16(70, 1).get());
}

// A plot style by name goes into the graphics as its place in the drawing's
// plot-style-name dictionary and comes back as the same name.
TEST_F(EntityDrawingTest, GraphicsKeepAPlotStyleByItsPlaceInTheDictionary) {
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_PSTYLEMODE = false;
  QeSmartPtr<QeDbCircle> e = QeDbCircle::createObject();
  db->addObject(e.get(), modelSpace);
  e->setRadius(2.0);
  ASSERT_EQ(e->setPlotStyleNameByName(QeString(u"Normal")), 0);
  ASSERT_EQ(e->setPlotStyleNameByName(QeString(u"Pens")), 0);  // a new entry behind the first
  const QeDbObjectId pens = e->entityImpl()->plotStyleId();
  ASSERT_FALSE(pens.isNull());

  QeBinaryData out;
  ASSERT_EQ(qedbDrawEntityGraphics(e.get(), out, 31), 0);
  std::vector<std::int32_t> written;
  for (const EntDrawRecord& r : entDrawRecords(out))
    if (r.type == QeGrRecord::kPlotStyleName) written = {entDrawInt32(out, r.offset + 8), entDrawInt32(out, r.offset + 12)};
  EXPECT_EQ(written, (std::vector<std::int32_t>{QeDbPlotStyleType::kById, 1}));

  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  EntDrawLog log;
  log.setContext(&context);
  ASSERT_TRUE(qeGrDataDraw(out.data(), out.size(), &log, 31));
  EXPECT_EQ(log.traitsData().plotStyleId, pens);
}

TEST_F(EntityDrawingTest, ExplodeGeometryMakesTextOrFailsCleanly) {
  const QeDbObjectId walls = layerId(u"WALLS");
  EntTestEntityPtr e = addEntity();
  e->setLayer(walls);
  e->setColorIndex(3);
  // The stored graphics carry colour 5 and no layer.
  storeGraphics(e.get(), textBlob(2, 0xC3000005u));
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(e->explodeGeometry(pieces), 0);
  ASSERT_EQ(pieces.size(), 2u);
  QeSmartPtr<QeDbText> text = QeSmartPtr<QeDbText>::cast(pieces[0].get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->textString(), QeString(u"T0"));
  EXPECT_DOUBLE_EQ(text->height(), 2.5);
  EXPECT_NEAR(text->rotation(), 3.14159265358979 / 2, 1e-12);
  EXPECT_EQ(text->layerId(), walls);
  EXPECT_EQ(text->colorIndex(), 5);

  // Into a block: every piece appended.
  QeDbObjectPtr block;
  ASSERT_EQ(blockDef.openObject(block, QeDb::kForWrite), 0);
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(e->explodeGeometryToBlock(block.get(), &ids), 0);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(e->explodeGeometryToBlock(block.get()), 0);

  // A circle becomes a circle; a mesh of one row has no entity: 3, and
  // nothing handed back.
  QeGrDataSaver round(31);
  round.circle(QeGePoint3d(1, 2, 0), 1.5, QeGeVector3d(0, 0, 1));
  storeGraphics(e.get(), round.blob());
  pieces.clear();
  ASSERT_EQ(e->explodeGeometry(pieces), 0);
  ASSERT_EQ(pieces.size(), 1u);
  QeSmartPtr<QeDbCircle> circle = QeSmartPtr<QeDbCircle>::cast(pieces[0].get());
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->center(), QeGePoint3d(1, 2, 0));
  EXPECT_EQ(circle->radius(), 1.5);

  QeGrDataSaver saver(31);
  saver.text(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(u"x"));
  const QeGePoint3d row[2] = {{0, 0, 0}, {1, 0, 0}};
  saver.mesh(1, 2, row, nullptr, nullptr, nullptr);
  storeGraphics(e.get(), saver.blob());
  pieces.clear();
  EXPECT_EQ(e->explodeGeometry(pieces), eQeNotImplementedYet);
  EXPECT_TRUE(pieces.empty());
}

// The receiver of this library takes every primitive an entity of the
// engine can hold: filled polygons as 2D solids, outlines as closed 2D
// polylines, sector and chord arcs with their solid fill, arcs and circles
// through three points, rays and construction lines; what no class holds
// (a one-row mesh) still answers eQeNotImplementedYet.
TEST_F(EntityDrawingTest, ExplodeGeometryGivesThePiecesOfEachPrimitive) {
  const ClassesForOneTest simple(QeDbPoint::desc() != nullptr, qedbSimpleInitClasses, qedbSimpleUninitClasses);
  EntTestEntityPtr e = addEntity();
  auto explodeOf = [&](QeGrDataSaver& saver, std::vector<QeDbEntityPtr>& pieces) {
    storeGraphics(e.get(), saver.blob());
    pieces.clear();
    return e->explodeGeometry(pieces);
  };
  std::vector<QeDbEntityPtr> pieces;
  {
    SCOPED_TRACE("filled triangle and quadrilateral");
    QeGrDataSaver saver(31);
    saver.traits().fillType = kQeGiFillAlways;
    const QeGePoint3d tri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    const QeGePoint3d quad[4] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
    saver.polygon(3, tri);
    saver.polygon(4, quad);
    ASSERT_EQ(explodeOf(saver, pieces), 0);
    ASSERT_EQ(pieces.size(), 2u);
    auto* a = dynamic_cast<QeDbSolid*>(pieces[0].get());
    auto* b = dynamic_cast<QeDbSolid*>(pieces[1].get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getPointAt(2), tri[2]);
    EXPECT_EQ(a->getPointAt(3), tri[2]);
    EXPECT_EQ(b->getPointAt(2), quad[3]);
    EXPECT_EQ(b->getPointAt(3), quad[2]);
  }
  {
    // Outlines are closed, in their plane or not.
    const QeGePoint3d square[4] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    const QeGePoint3d skew[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
    const QeGePoint3d pentagon[5] = {{0, 0, 2}, {2, 0, 2}, {3, 1, 2}, {1, 3, 2}, {-1, 1, 2}};
    const struct {
      const char* what;
      std::int32_t fill;
      int corners;
      const QeGePoint3d* points;
      bool flat;
    } outlines[] = {{"a square never filled", kQeGiFillNever, 4, square, true},
                    {"corners out of one plane, never filled", kQeGiFillNever, 4, skew, false},
                    {"a filled pentagon, outline only", kQeGiFillAlways, 5, pentagon, true}};
    for (const auto& c : outlines) {
      SCOPED_TRACE(c.what);
      QeGrDataSaver saver(31);
      saver.traits().fillType = c.fill;
      saver.polygon(c.corners, c.points);
      ASSERT_EQ(explodeOf(saver, pieces), 0);
      ASSERT_EQ(pieces.size(), 1u);
      int vertices = 0;
      if (c.flat) {
        auto* outline = dynamic_cast<QeDb2dPolyline*>(pieces[0].get());
        ASSERT_TRUE(outline);
        EXPECT_TRUE(outline->isClosed());
        for (QeDbObjectIteratorPtr it = outline->vertexIterator(); !it->done(); it->step()) ++vertices;
        EXPECT_DOUBLE_EQ(outline->elevation(), 2.0);
      } else {
        auto* outline = dynamic_cast<QeDb3dPolyline*>(pieces[0].get());
        ASSERT_TRUE(outline);
        EXPECT_TRUE(outline->isClosed());
        for (QeDbObjectIteratorPtr it = outline->vertexIterator(); !it->done(); it->step()) ++vertices;
      }
      EXPECT_EQ(vertices, c.corners);
    }
  }
  {
    SCOPED_TRACE("sector and chord arcs: the arc, then the solid hatch that fills it");
    const ClassesForOneTest hatches(QeDbHatch::desc() != nullptr, qedbHatchInitClasses, qedbHatchUninitClasses);
    const struct {
      std::int32_t type;
      int edges;
    } kinds[] = {{kQeGiArcSector, 3}, {kQeGiArcChord, 2}};
    for (const auto& kind : kinds) {
      QeGrDataSaver saver(31);
      saver.circularArc(QeGePoint3d(1, 1, 3), 2.0, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.5, kind.type);
      ASSERT_EQ(explodeOf(saver, pieces), 0);
      ASSERT_EQ(pieces.size(), 2u);
      ASSERT_TRUE(dynamic_cast<QeDbArc*>(pieces[0].get()));
      auto* fill = dynamic_cast<QeDbHatch*>(pieces[1].get());
      ASSERT_TRUE(fill);
      EXPECT_TRUE(fill->isSolidFill());
      EXPECT_EQ(fill->patternName(), QeString(u"SOLID"));
      EXPECT_DOUBLE_EQ(fill->elevation(), 3.0);
      ASSERT_EQ(fill->numLoops(), 1);
      EXPECT_EQ(static_cast<int>(fill->getEdgeLoopAt(0).size()), kind.edges);
    }
  }
  {
    SCOPED_TRACE("circle and arc through three points");
    QeGrDataSaver saver(31);
    saver.circle3p(QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0), QeGePoint3d(-1, 0, 0));
    saver.circularArc3p(QeGePoint3d(2, 0, 0), QeGePoint3d(0, 2, 0), QeGePoint3d(-2, 0, 0));
    ASSERT_EQ(explodeOf(saver, pieces), 0);
    ASSERT_EQ(pieces.size(), 2u);
    auto* circle = dynamic_cast<QeDbCircle*>(pieces[0].get());
    auto* arc = dynamic_cast<QeDbArc*>(pieces[1].get());
    ASSERT_TRUE(circle && arc);
    EXPECT_NEAR(circle->radius(), 1.0, 1e-12);
    EXPECT_NEAR(arc->radius(), 2.0, 1e-12);
    QeGePoint3d start, end;
    ASSERT_EQ(arc->startPointOfCurve(start), 0);
    ASSERT_EQ(arc->endPointOfCurve(end), 0);
    // The arc runs through the middle point, whichever way round it is kept.
    EXPECT_TRUE((start.isEqualTo(QeGePoint3d(2, 0, 0)) && end.isEqualTo(QeGePoint3d(-2, 0, 0))) ||
                (start.isEqualTo(QeGePoint3d(-2, 0, 0)) && end.isEqualTo(QeGePoint3d(2, 0, 0))));
    double param = 0.0;
    EXPECT_EQ(arc->paramAtPoint(QeGePoint3d(0, 2, 0), param), 0);
  }
  {
    SCOPED_TRACE("construction line and ray, and text beside them");
    QeGrDataSaver saver(31);
    saver.text(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(u"x"));
    saver.xline(QeGePoint3d(1, 1, 0), QeGePoint3d(3, 1, 0));
    saver.ray(QeGePoint3d(0, 0, 0), QeGePoint3d(0, 0, 5));
    ASSERT_EQ(explodeOf(saver, pieces), 0);
    ASSERT_EQ(pieces.size(), 3u);
    auto* xline = dynamic_cast<QeDbXline*>(pieces[1].get());
    auto* ray = dynamic_cast<QeDbRay*>(pieces[2].get());
    ASSERT_TRUE(xline && ray);
    EXPECT_EQ(xline->basePoint(), QeGePoint3d(1, 1, 0));
    EXPECT_EQ(xline->unitDir(), QeGeVector3d(1, 0, 0));
    EXPECT_EQ(ray->unitDir(), QeGeVector3d(0, 0, 1));
  }
  {
    SCOPED_TRACE("a mesh of one row has no entity: nothing handed back");
    QeGrDataSaver saver(31);
    const QeGePoint3d row[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    saver.text(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 1.0, 1.0, 0.0, QeString(u"x"));
    saver.mesh(1, 3, row, nullptr, nullptr, nullptr);
    EXPECT_EQ(explodeOf(saver, pieces), eQeNotImplementedYet);
    EXPECT_TRUE(pieces.empty());
  }
}

TEST_F(EntityDrawingTest, DecomposeToAnonymousBlock) {
  // Nothing drawn: the entity is erased.
  EntTestEntityPtr nothing = addEntity();
  const QeDbObjectId nothingId = nothing->objectId();
  EXPECT_FALSE(QeDbEntity::decomposeToAnonymousBlock(nothing.get(), 16, false));
  EXPECT_TRUE(nothingId.isErasedOrNull() || nothing->isErased());

  // One piece, not in place: the piece is the answer, the entity stays.
  EntTestEntityPtr one = addEntity();
  storeGraphics(one.get(), textBlob(1));
  const QeDbObjectId oneId = one->objectId();
  QeDbObjectPtr piece = QeDbEntity::decomposeToAnonymousBlock(one.get(), 16, false);
  ASSERT_TRUE(piece);
  EXPECT_TRUE(QeSmartPtr<QeDbText>::cast(piece.get()));
  EXPECT_TRUE(piece->objectId().isNull());
  EXPECT_EQ(one->objectId(), oneId);
  EXPECT_FALSE(one->isErased());
  // In place: the piece takes the entity's identity.
  const QeDbHandle handle = oneId.handle();
  EXPECT_FALSE(QeDbEntity::decomposeToAnonymousBlock(one.get(), 16, true));
  QeDbObjectPtr now;
  ASSERT_EQ(oneId.openObject(now, QeDb::kForRead), 0);
  EXPECT_TRUE(QeSmartPtr<QeDbText>::cast(now.get()));
  EXPECT_EQ(now->objectId().handle(), handle);
  now.release();

  // Several pieces: an anonymous block and a reference onto it.
  const QeDbObjectId walls = layerId(u"WALLS");
  EntTestEntityPtr several = addEntity();
  several->setLayer(walls);
  storeGraphics(several.get(), textBlob(3));
  QeDbObjectPtr replacement = QeDbEntity::decomposeToAnonymousBlock(several.get(), 31, false);
  QeSmartPtr<QeDbBlockReference> reference = QeSmartPtr<QeDbBlockReference>::cast(replacement.get());
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->layerId(), walls);
  QeDbObjectPtr record;
  ASSERT_EQ(reference->blockTableRecordId().openObject(record, QeDb::kForRead), 0);
  QeDbBlockTableRecord* block = QeSmartPtr<QeDbBlockTableRecord>::cast(record.get()).get();
  ASSERT_TRUE(block);
  EXPECT_TRUE(qedbblock::isAnonymous(block));
  int count = 0;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step()) ++count;
  EXPECT_EQ(count, 3);

  // A failed explode leaves the entity alone: a mesh of one row, which no
  // entity holds whatever classes are registered.
  EntTestEntityPtr mesh = addEntity();
  const QeDbObjectId meshId = mesh->objectId();
  QeGrDataSaver saver(31);
  const QeGePoint3d row[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  saver.mesh(1, 3, row, nullptr, nullptr, nullptr);
  storeGraphics(mesh.get(), saver.blob());
  EXPECT_THROW(QeDbEntity::decomposeToAnonymousBlock(mesh.get(), 31, true), QeError);
  EXPECT_FALSE(mesh->isErased());
  EXPECT_EQ(mesh->objectId(), meshId);
}

// Receivers that keep the deviations they were given when they explode.
class DeviationFactory : public QeGiExplodeReceiverFactory {
public:
  class Receiver : public QeGiDrawObjectForExplodeAsR12 {
  public:
    explicit Receiver(std::vector<double>& seen) : m_seen(seen) {}
    int explode(const QeDbEntity* entity, std::vector<QeDbEntityPtr>& out) override {
      for (int kind = 0; kind < 5; ++kind) m_seen.push_back(simplifyDeviation(kind));
      return QeGiDrawObjectForExplodeAsR12::explode(entity, out);
    }

  private:
    std::vector<double>& m_seen;
  };
  std::unique_ptr<QeGiDrawObjectForExplode> newReceiver(QeGiExplodeKind) const override {
    return std::make_unique<Receiver>(seen);
  }
  mutable std::vector<double> seen;
};

// A decompose for a release-12 file gives its receiver the host's
// deviation for such saves, five times over; a later release none.
TEST_F(EntityDrawingTest, ARelease12DecomposeGivesItsReceiverTheHostsDeviation) {
  QeDbHostAppServices* host = db->appServices();
  ASSERT_TRUE(host);
  DeviationFactory factory;
  qeGiSetExplodeReceiverFactory(&factory);
  host->setR12SaveDeviation(0.25);
  for (int version : {16, 31}) {
    EntTestEntityPtr e = addEntity();
    storeGraphics(e.get(), textBlob(2));
    QeDbEntity::decomposeToAnonymousBlock(e.get(), version, false);
  }
  qeGiSetExplodeReceiverFactory(nullptr);
  host->setR12SaveDeviation(0.0);
  EXPECT_EQ(factory.seen, (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0, 0}));
}

TEST_F(EntityDrawingTest, GraphicsPathsAndHighlight) {
  QeDbGsPath empty;
  EXPECT_THROW(empty.setFromFullSubentPath(QeDbFullSubentPath(), 3), QeError);

  EntTestEntityPtr e = addEntity();
  QeDbFullSubentPath path;
  path.objectIds = {e->objectId()};
  QeDbGsPath built(path, 9);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built.head()->persistentDrawableId(), e->objectId());  // innermost first
  EXPECT_EQ(built.head()->selectionMarker(), 9);
  EXPECT_EQ(built.head()->parent()->persistentDrawableId(), modelSpace);

  // No graphics node: nothing happens.
  EXPECT_EQ(e->highlight(true), 0);
  RecordingModel model;
  RecordingCache cache;
  cache.m = &model;
  e->setGsNode(&cache);
  EXPECT_EQ(e->highlight(true), 0);
  ASSERT_EQ(model.calls.size(), 1u);
  EXPECT_EQ(model.calls[0].ids, (std::vector<QeDbObjectId>{e->objectId(), modelSpace}));
  // A sub-entity path without markers: once with marker 0.
  EXPECT_EQ(e->highlight(path, false), 0);
  ASSERT_EQ(model.calls.size(), 2u);
  EXPECT_FALSE(model.calls[1].on);
  EXPECT_EQ(model.calls[1].markers.front(), 0);
  e->setGsNode(nullptr);
}
