// The modeler object draws its body through the boundary renderer: the
// corpus solids' edges, one primitive each with marker 4n + 2, whether the
// object is asked directly or the entity draws itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "database/core/QeResBuf.h"
#include "database/core/QeDbDatabase.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "module_support.h"
#include "tests/modeler/brep/brep_support.h"

using namespace brep_test;

namespace {

std::vector<std::int32_t> edgeMarkers(const std::vector<Primitive>& seen) {
  std::vector<std::int32_t> markers;
  for (const Primitive& p : seen)
    if (p.marker % 4 == 2) markers.push_back(p.marker);
  return markers;
}

TEST(ModelerDraw, CorpusSolidsDrawTheirEdgesThroughTheRenderer) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  std::vector<std::size_t> counts;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
    QeModelerGeometryPtr real = solid.modelerImpl()->realModeler();
    ASSERT_TRUE(real);
    ASSERT_NE(dynamic_cast<QeModelerGeometryImpl*>(real.get()), nullptr);

    Vectorizer vectorizer;
    Recorder asked(vectorizer);
    vectorizer.output().setDestGeometry(asked);
    bool answered = false;
    Drawn drawn([&](QeGiWorldDraw* wd) { answered = real->worldDraw(wd, 2, nullptr); });
    vectorizer.drawTopLevel(&drawn);
    EXPECT_TRUE(answered);
    ASSERT_FALSE(asked.seen.empty());
    std::vector<std::int32_t> expected;
    for (std::size_t n = 1; n <= asked.seen.size(); ++n) expected.push_back(std::int32_t(4 * n + 2));
    EXPECT_EQ(edgeMarkers(asked.seen), expected);
    counts.push_back(asked.seen.size());

    // The entity itself, in a standard display: the same edges.
    Vectorizer display;
    Recorder itself(display);
    display.output().setDestGeometry(itself);
    display.drawTopLevel(&solid);
    EXPECT_EQ(edgeMarkers(itself.seen), expected);
  });
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<std::size_t>{7, 12, 15}));
}

// Drawn for an explode or for proxy graphics into its drawing, a body gives
// its faces or its wires as the host's two settings say.
class RegenVectorizer : public Vectorizer {
public:
  QeGiRegenType regen = kQeGiForExplode;
  QeGiRegenType regenType() const override { return regen; }
};

class FaceRecorder : public Recorder {
public:
  using Recorder::Recorder;
  int shells = 0;
  void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    ++shells;
  }
};

TEST(ModelerDraw, ExplodeAndProxyDrawsTakeFacesOrWiresByTheHostsSettings) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  const struct {
    const char* name;
    QeGiRegenType regen;
    const char16_t* setting;
    std::int16_t value;
    bool faces;
  } rows[] = {
      {"explode, faces by default", kQeGiForExplode, u"AcisSaveAsMode", 0, true},
      {"explode as wires", kQeGiForExplode, u"AcisSaveAsMode", 1, false},
      {"proxy, wires by default", kQeGiSaveWorldDrawForProxy, u"AcisProxyMode", 1, false},
      {"proxy as faces", kQeGiSaveWorldDrawForProxy, u"AcisProxyMode", 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    db->setSysVar(QeString(row.setting), QeResBuf::newInt16(5003, row.value).get());
    int bodies = 0;
    forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
      RegenVectorizer vectorizer;
      vectorizer.regen = row.regen;
      QeGiContextForDbDatabase drawing;
      drawing.setDatabase(db.get());
      vectorizer.setContext(&drawing);
      FaceRecorder seen(vectorizer);
      vectorizer.output().setDestGeometry(seen);
      vectorizer.drawTopLevel(&solid);
      EXPECT_EQ(seen.shells > 0, row.faces);
      EXPECT_EQ(edgeMarkers(seen.seen).empty(), row.faces);
      ++bodies;
    });
    EXPECT_GT(bodies, 0);
  }
  db->setSysVar(QeString(u"AcisSaveAsMode"), QeResBuf::newInt16(5003, 0).get());
  db->setSysVar(QeString(u"AcisProxyMode"), QeResBuf::newInt16(5003, 1).get());
}

// What an entity asks of its modeler: the draw flags of each pass and
// whether it named isoline counts. Each pass draws one line, so that an
// explode has something to make.
struct ModelerPass {
  std::uint32_t flags;
  bool isolines;
  bool operator==(const ModelerPass&) const = default;
};

class PassRecordingModeler : public QeDummyModelerGeometry {
public:
  bool worldDraw(QeGiCommonDraw* draw, std::uint32_t flags, const std::uint32_t* isolines) override {
    passes.push_back({flags, isolines != nullptr});
    const QeGePoint3d line[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)};
    draw->rawGeometry()->polyline(2, line, nullptr, -1);
    return true;
  }
  std::vector<ModelerPass> passes;
};

// Standard display of a region is the modeler's face-by-face pass alone;
// the release-12 explode asks for faces or for pass 8 without isolines,
// where the plain explode draws the isolines too.
TEST(ModelerDraw, RegionsAndTheRelease12ExplodeAskTheModelerForTheirOwnPasses) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  auto* model = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  ASSERT_NE(model, nullptr);
  enum Draw { kDisplay, kExplode, kR12Explode };
  const std::vector<ModelerPass> isolinesThen8 = {{1, false}, {8, false}};
  const struct {
    const char* name;
    QeSmartPtr<QeDbModelerEntity> (*make)();
    Draw draw;
    std::int16_t saveAsMode;
    std::vector<ModelerPass> passes;
  } rows[] = {
      {"region on screen", [] { return QeSmartPtr<QeDbModelerEntity>(QeDbRegion::createObject()); }, kDisplay, 0,
       {{8, false}}},
      {"solid on screen", [] { return QeSmartPtr<QeDbModelerEntity>(QeDb3dSolid::createObject()); }, kDisplay, 0,
       {{1, false}, {2, false}}},
      {"region for release 12 as wires", [] { return QeSmartPtr<QeDbModelerEntity>(QeDbRegion::createObject()); },
       kR12Explode, 1, {{8, false}}},
      {"body for release 12 as wires", [] { return QeSmartPtr<QeDbModelerEntity>(QeDbBody::createObject()); },
       kR12Explode, 1, {{8, false}}},
      {"solid for release 12 as faces", [] { return QeSmartPtr<QeDbModelerEntity>(QeDb3dSolid::createObject()); },
       kR12Explode, 0, {{4, false}}},
      {"solid exploded as wires", [] { return QeSmartPtr<QeDbModelerEntity>(QeDb3dSolid::createObject()); },
       kExplode, 1, isolinesThen8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    db->setSysVar(QeString(u"AcisSaveAsMode"), QeResBuf::newInt16(5003, row.saveAsMode).get());
    QeSmartPtr<QeDbModelerEntity> entity = row.make();
    auto modeler = QeRxObjectImpl<PassRecordingModeler>::createObject();
    entity->setModelerObject(QeModelerGeometryPtr(modeler.get()));
    qedbblock::appendEntity(model, entity.get());
    if (row.draw == kDisplay) {
      Vectorizer display;
      display.setFlags(QeGiBaseVectorizer::kNoViewportDraw, false);
      Recorder seen(display);
      display.output().setDestGeometry(seen);
      display.drawTopLevel(entity.get());
      EXPECT_FALSE(seen.seen.empty());
      EXPECT_EQ(modeler->passes, row.passes);
    } else {
      // The host's receivers, then the database's own when no host gives any.
      const QeGiExplodeKind kind = row.draw == kR12Explode ? QeGiExplodeKind::kAsR12 : QeGiExplodeKind::kPlain;
      for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host's receiver" : "database's receiver");
        modeler->passes.clear();
        // Each receiver finds no wires cached by the one before.
        entity->modelerImpl()->wireIsolineCount = -1;
        entity->modelerImpl()->cachedWires.clear();
        std::vector<QeDbEntityPtr> pieces;
        const QeGiExplodeReceiverFactory simple;
        EXPECT_EQ((host ? qeGiExplodeReceiverFactory() : simple).newReceiver(kind)->explode(entity.get(), pieces), 0);
        EXPECT_EQ(pieces.size(), row.passes.size());
        EXPECT_EQ(modeler->passes, row.passes);
      }
    }
    entity->erase();
  }
  db->setSysVar(QeString(u"AcisSaveAsMode"), QeResBuf::newInt16(5003, 0).get());
}

// Outside standard display a region draws as any modeler entity does and
// still answers that it drew itself, so that no viewport pass follows.
TEST(ModelerDraw, ARegionOutsideStandardDisplayDrawsAsABodyAndAnswersTrue) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
  auto* model = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  ASSERT_NE(model, nullptr);
  for (const QeGiRegenType regen : {kQeGiForExtents, kQeGiSaveWorldDrawForProxy, kQeGiHideOrShadeCommand}) {
    SCOPED_TRACE(regen);
    QeDbRegionPtr region = QeDbRegion::createObject();
    auto modeler = QeRxObjectImpl<PassRecordingModeler>::createObject();
    region->setModelerObject(QeModelerGeometryPtr(modeler.get()));
    qedbblock::appendEntity(model, region.get());
    QeGiContextForDbDatabase drawing;
    drawing.setDatabase(db.get());
    QeGiWorldDrawImpl draw;
    draw.setContext(&drawing);
    draw.setRegenType(regen);
    EXPECT_TRUE(region->drawWorldImpl(&draw));
    EXPECT_FALSE(modeler->passes.empty());
    // A body drawn alike is asked the same and answers false: its viewport
    // pass follows.
    auto body = QeRxObjectImpl<PassRecordingModeler>::createObject();
    QeDbBodyPtr other = QeDbBody::createObject();
    other->setModelerObject(QeModelerGeometryPtr(body.get()));
    qedbblock::appendEntity(model, other.get());
    EXPECT_FALSE(other->drawWorldImpl(&draw));
    EXPECT_EQ(body->passes, modeler->passes);
    region->erase();
    other->erase();
  }
}

} // namespace
