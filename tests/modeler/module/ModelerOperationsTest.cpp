// The operations of solids that only a modeler answers, reached from the
// entity through the interface's slots and the on-demand object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <limits>
#include <numbers>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSurface.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "graphics/gi/QeGiMapper.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "module_support.h"

namespace {

// The cube of the drawing (the solid of six faces), opened for write.
QeDb3dSolidPtr openCube(QeDbDatabase& db) {
  for (QeStubBTree::Iterator it = db.handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForWrite) != 0) continue;
    auto* solid = dynamic_cast<QeDb3dSolid*>(object.get());
    if (!solid) continue;
    auto* real = dynamic_cast<QeModelerGeometryNRImpl*>(solid->modelerImpl()->realModeler().get());
    if (real && real->file() && real->file()->faceList().size() == 6) return QeDb3dSolidPtr(solid);
  }
  return {};
}

// The body a solid's modeler holds, or null.
ACIS::File* fileOf(QeDbModelerEntity& entity) {
  auto* real = dynamic_cast<QeModelerGeometryNRImpl*>(entity.modelerImpl()->realModeler().get());
  return real ? real->file() : nullptr;
}

int faceCount(QeDbModelerEntity& entity) {
  ACIS::File* file = fileOf(entity);
  return file ? int(file->faceList().size()) : -1;
}

// The volume the renderer's triangles enclose (by the divergence theorem),
// negative for faces that look into the body.
double meshVolume(QeDbModelerEntity& entity) {
  ACIS::File* file = fileOf(entity);
  if (!file) return -1;
  QeBrBrep body(*file);
  std::vector<wrRenderBrep::FaceMesh> meshes;
  wrRenderBrep pass(QeBrepRenderSettings(), nullptr);
  pass.meshes = &meshes;
  pass.render(body, nullptr);
  double six = 0;
  for (const wrRenderBrep::FaceMesh& m : meshes)
    for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
      const QeGeVector3d a = m.vertices[std::size_t(m.triangles[t])].asVector();
      const QeGeVector3d b = m.vertices[std::size_t(m.triangles[t + 1])].asVector();
      const QeGeVector3d c = m.vertices[std::size_t(m.triangles[t + 2])].asVector();
      six += a.dotProduct(b.crossProduct(c));
    }
  return six / 6;
}

}  // namespace

TEST(ModelerOperations, ASolidsPrimitivesBuildTheirBodiesInItsModeler) {
  startModelerEngine();
  constexpr double pi = std::numbers::pi;
  const struct {
    const char* name;
    int (*build)(QeDb3dSolid&);
    int faces;
    double volume;
  } rows[] = {
      {"box", [](QeDb3dSolid& s) { return s.createBox(2, 3, 4); }, 6, 24},
      {"frustum", [](QeDb3dSolid& s) { return s.createFrustum(4, 2, 2, 1); }, 3, pi * 4 / 3 * (4 + 2 + 1)},
      {"widening frustum", [](QeDb3dSolid& s) { return s.createFrustum(4, 1, 1, 2); }, 3, pi * 4 / 3 * (1 + 2 + 4)},
      {"cylinder", [](QeDb3dSolid& s) { return s.createFrustum(4, 2, 2, 2); }, 3, pi * 4 * 4},
      {"elliptic cone", [](QeDb3dSolid& s) { return s.createFrustum(3, 2, 1, 0); }, 2, pi * 2 * 1 * 3 / 3},
      {"sphere", [](QeDb3dSolid& s) { return s.createSphere(2); }, 1, 4 * pi * 8 / 3},
      {"torus", [](QeDb3dSolid& s) { return s.createTorus(3, 1); }, 1, 2 * pi * pi * 3 * 1},
      {"wedge", [](QeDb3dSolid& s) { return s.createWedge(2, 3, 4); }, 5, 12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new solid has no data: the primitive is built in a modeler of its own.
    QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
    ASSERT_EQ(row.build(*solid), 0);
    EXPECT_EQ(solid->changeCount(), 1);
    EXPECT_EQ(faceCount(*solid), row.faces);
    // The mesh lies inside curved faces: a few hundredths short of them.
    EXPECT_NEAR(meshVolume(*solid), row.volume, 0.05 * row.volume);
  }
  // A cylinder as saved (radius 5, height 20): its side looks out as its
  // caps do.
  QeSmartPtr<QeDbDatabase> db =
      readDrawingFile(std::string(LUMETRA_SOURCE_DIR) + "/tests/graphics/db/cylinder_isolines.dxf");
  int stored = 0;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& e) {
    ++stored;
    EXPECT_NEAR(meshVolume(e), pi * 25 * 20, 0.05 * pi * 25 * 20);
  });
  EXPECT_EQ(stored, 1);
}

// A size the modeler refuses is answered as such, and the solid keeps the
// body it had with its drawing caches and history link; each primitive
// counts as a change, and only one built drops those.
TEST(ModelerOperations, ARefusedPrimitiveKeepsTheBodyAndItsCachesButCountsAChange) {
  startModelerEngine();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    int (*build)(QeModelerGeometry&, double);
    double size;
  } rows[] = {
      {"box of no depth", [](QeModelerGeometry& m, double v) { return m.createBox(1, 1, v); }, 0},
      {"box of negative width", [](QeModelerGeometry& m, double v) { return m.createBox(v, 1, 1); }, -2},
      {"box of no number", [](QeModelerGeometry& m, double v) { return m.createBox(1, v, 1); }, nan},
      {"frustum without a base", [](QeModelerGeometry& m, double v) { return m.createFrustum(2, v, 1, 1); }, 0},
      {"frustum of negative height", [](QeModelerGeometry& m, double v) { return m.createFrustum(v, 1, 1, 1); }, -1},
      {"sphere of no radius", [](QeModelerGeometry& m, double v) { return m.createSphere(v); }, 0},
      {"endless sphere", [](QeModelerGeometry& m, double v) { return m.createSphere(v); }, inf},
      {"torus of negative tube", [](QeModelerGeometry& m, double v) { return m.createTorus(3, v); }, -1},
      {"wedge of no height", [](QeModelerGeometry& m, double v) { return m.createWedge(1, 1, v); }, 0},
  };
  // The modeler itself.
  QeSmartPtr<QeModelerGeometryNRImpl> m(QeRxObjectImpl<QeModelerGeometryNRImpl>::createObject());
  ASSERT_EQ(m->createBox(1, 2, 3), 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.build(*m, row.size), eQeInvalidInput);
    ASSERT_NE(m->file(), nullptr);
    EXPECT_EQ(m->file()->faceList().size(), 6u);
    double length = 0;
    m->getPerimeter(length);
    EXPECT_NEAR(length, 24.0, 1e-9);
  }
  // Through the solid: each call counts; a refused one keeps the body and
  // what was cached of it.
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  ASSERT_EQ(solid->createBox(1, 2, 3), 0);
  const std::vector<std::uint8_t> data = solid->acisData();
  auto* d = static_cast<QeDb3dSolidImpl*>(solid->modelerImpl());
  QeDbStub historyStub(nullptr, 1);  // stands in for the history the solid links to
  const QeDbObjectId history(&historyStub);
  const struct {
    const char* name;
    std::function<int()> build;
    int answer;
  } calls[] = {
      {"refused sphere", [&] { return solid->createSphere(-1); }, eQeInvalidInput},
      {"refused torus", [&] { return solid->createTorus(0, 0); }, eQeInvalidInput},
      {"wedge", [&] { return solid->createWedge(1, 2, 3); }, 0},
  };
  int counted = 1;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    d->wireIsolineCount = 4;
    d->historyId = history;
    EXPECT_EQ(call.build(), call.answer);
    EXPECT_EQ(solid->changeCount(), ++counted);
    const bool built = call.answer == 0;
    EXPECT_EQ(d->wireIsolineCount, built ? -1 : 4);
    EXPECT_EQ(d->historyId, built ? QeDbObjectId() : history);
    EXPECT_EQ(solid->acisData() == data, !built);
    EXPECT_EQ(faceCount(*solid), built ? 5 : 6);
  }
}

// This system's modeler refuses Booleans: both solids stay as they were,
// this one with its colour, mapper, caches and history link, the other with
// its body.
TEST(ModelerOperations, ARefusedBooleanLeavesBothSolidsTheirLooksAndCaches) {
  startModelerEngine();
  QeDb3dSolidPtr a = QeDb3dSolid::createObject(), b = QeDb3dSolid::createObject();
  ASSERT_EQ(a->createBox(1, 2, 3), 0);
  ASSERT_EQ(b->createSphere(1), 0);
  a->setColorIndex(1);
  b->setColorIndex(3);
  QeGiMapper box;
  box.projection = 2;
  ASSERT_EQ(a->setMaterialMapper(&box), 0);
  auto* d = static_cast<QeDb3dSolidImpl*>(a->modelerImpl());
  QeDbStub historyStub(nullptr, 1);
  const QeDbObjectId history(&historyStub);
  d->historyId = history;
  d->wireIsolineCount = 4;
  const std::int32_t changes = a->changeCount();
  for (int operation : {0, 1, 2}) {
    SCOPED_TRACE(operation);
    EXPECT_NE(a->booleanOper(operation, b.get()), 0);
    EXPECT_EQ(a->colorIndex(), 1);
    ASSERT_NE(a->materialMapper(), nullptr);
    EXPECT_EQ(a->materialMapper()->projection, 2);
    EXPECT_EQ(d->historyId, history);
    EXPECT_EQ(d->wireIsolineCount, 4);
    EXPECT_EQ(a->changeCount(), changes);
    EXPECT_EQ(faceCount(*a), 6);
    EXPECT_EQ(b->colorIndex(), 3);
    EXPECT_EQ(faceCount(*b), 1);
  }
}

// Sweeping along a path is checked here and refused by this system's
// modeler; nothing changes either way.
TEST(ModelerOperations, ExtrudingAlongAPathChecksItsRegionAndPath) {
  startModelerEngine();
  QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
  ASSERT_EQ(solid->createBox(2, 2, 2), 0);
  QeDbEntityPtr face;
  ASSERT_EQ(solid->faceSubentity(QeDbSubentId{1, 1}, face), 0);
  auto* region = dynamic_cast<QeDbRegion*>(face.get());
  ASSERT_NE(region, nullptr);
  QeSmartPtr<QeDbLine> path = QeDbLine::createObject();
  path->setEndPoint(QeGePoint3d(0, 0, 5));
  QeSmartPtr<QeDbRegion> empty = QeDbRegion::createObject();
  EXPECT_EQ(solid->extrudeAlongPath(nullptr, path.get(), 0), eQeInvalidInput);
  EXPECT_EQ(solid->extrudeAlongPath(empty.get(), path.get(), 0), eQeInvalidInput);
  EXPECT_EQ(solid->extrudeAlongPath(region, nullptr, 0), eQeInvalidInput);
  EXPECT_EQ(solid->extrudeAlongPath(region, path.get(), 0), eQeNotImplementedYet);
  EXPECT_EQ(solid->changeCount(), 1);
  EXPECT_EQ(faceCount(*solid), 6);
}

// Pieces come from the modeler and carry the entity's common properties;
// a body whose one piece is a body stays whole.
TEST(ModelerOperations, SolidsRegionsAndBodiesExplodeIntoTheModelersPieces) {
  startModelerEngine();
  QeDb3dSolidPtr box = QeDb3dSolid::createObject();
  ASSERT_EQ(box->createBox(2, 2, 2), 0);
  box->setColorIndex(3);
  std::vector<QeDbEntityPtr> pieces{QeDbLine::createObject()};
  ASSERT_EQ(box->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 7u);
  EXPECT_NE(dynamic_cast<QeDbLine*>(pieces[0].get()), nullptr);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    auto* face = dynamic_cast<QeDbRegion*>(pieces[i].get());
    ASSERT_NE(face, nullptr) << i;
    EXPECT_EQ(face->colorIndex(), 3);
    double perimeter = 0;
    EXPECT_EQ(face->getPerimeter(perimeter), 0);
    EXPECT_NEAR(perimeter, 8.0, 1e-9);
  }
  // A face region goes on into its edges.
  auto* face = static_cast<QeDbRegion*>(pieces[1].get());
  std::vector<QeDbEntityPtr> edges;
  ASSERT_EQ(face->explode(edges), 0);
  ASSERT_EQ(edges.size(), 4u);
  for (const QeDbEntityPtr& e : edges) {
    EXPECT_NE(dynamic_cast<QeDbLine*>(e.get()), nullptr);
    EXPECT_EQ(e->colorIndex(), 3);
  }

  // A body of a box gives its faces; the open shell of a sphere would give
  // itself again.
  const auto bodyOf = [](int (*build)(QeDb3dSolid&), bool open) {
    QeDb3dSolidPtr solid = QeDb3dSolid::createObject();
    EXPECT_EQ(build(*solid), 0);
    auto* real = dynamic_cast<QeModelerGeometryNRImpl*>(solid->modelerImpl()->modeler.get());
    EXPECT_NE(real, nullptr);
    if (open && real) {
      EXPECT_EQ(real->setFacesDoubleSided(true), 0);
    }
    QeDbBodyPtr body = QeDbBody::createObject();
    body->setModelerObject(QeModelerGeometryPtr(real));
    return body;
  };
  QeDbBodyPtr cube = bodyOf([](QeDb3dSolid& s) { return s.createBox(1, 1, 1); }, false);
  std::vector<QeDbEntityPtr> out;
  EXPECT_EQ(cube->explode(out), 0);
  EXPECT_EQ(out.size(), 6u);
  QeDbBodyPtr ball = bodyOf([](QeDb3dSolid& s) { return s.createSphere(1); }, true);
  out.assign(1, QeDbLine::createObject());
  EXPECT_EQ(ball->explode(out), eQeNotApplicable);
  EXPECT_EQ(out.size(), 1u);

  // Nothing to explode: an entity with no body.
  QeDbRegionPtr none = QeDbRegion::createObject();
  out.clear();
  EXPECT_EQ(none->explode(out), eQeCannotExplodeEntity);
  EXPECT_TRUE(out.empty());
}

// Saved for release 12 a body is replaced by what its explode draws (one
// piece, or a reference to an anonymous block of them); later releases keep it.
TEST(ModelerOperations, CorpusSolidsAreReplacedOnlyForRelease12) {
  startModelerEngine();
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  std::vector<QeDbObjectId> ids;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& e) { ids.push_back(e.objectId()); });
  ASSERT_FALSE(ids.empty());
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForWrite);
    auto* solid = static_cast<QeDbModelerEntity*>(opened.get());
    bool exchange = true;
    QeDbObjectId standIn;
    EXPECT_FALSE(solid->replacementForVersion(17, standIn, exchange));
    EXPECT_FALSE(exchange);
    QeDbObjectPtr replacement = solid->replacementForVersion(16, standIn, exchange);
    ASSERT_TRUE(replacement);
    // A body that explodes into one piece is replaced by that piece, one of
    // more by a reference to an anonymous block of them; none is a body.
    EXPECT_EQ(dynamic_cast<QeDbModelerEntity*>(replacement.get()), nullptr);
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(replacement.get())) {
      QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
      auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
      ASSERT_NE(record, nullptr);
      EXPECT_TRUE(qedbblock::isAnonymous(record));
      int pieces = 0;
      for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step()) {
        QeDbObjectPtr piece;
        ASSERT_EQ(it->objectId().openObject(piece, QeDb::kForRead), 0);
        EXPECT_EQ(dynamic_cast<QeDbModelerEntity*>(piece.get()), nullptr);
        ++pieces;
      }
      EXPECT_GT(pieces, 1);
    }
  }
}


// Saved as a release 12 drawing, each solid is in its place as what it
// explodes into for that release (one piece as itself, several as a
// reference to an anonymous block of them), where the file once held
// nothing; the drawing saved keeps its solids. The corpus box and prism
// draw several faces each, the region one.
TEST(ModelerOperations, ARelease12SaveHoldsEachSolidAsItsPieces) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  int solids = 0, threeD = 0;
  forEachInModelSpace(*db, [&](QeDbEntity& e) {
    solids += dynamic_cast<QeDbModelerEntity*>(&e) != nullptr;
    threeD += dynamic_cast<QeDb3dSolid*>(&e) != nullptr;
  });
  ASSERT_EQ(solids, 3);
  ASSERT_EQ(threeD, 2);
  const std::multiset<std::string> pieces = release12PlacesOfSolids(*db);
  EXPECT_EQ(pieces.count("AcDbBlockReference *X"), 2u);
  EXPECT_EQ(pieces.count("AcDbPolyFaceMesh"), 1u);
}

TEST(ModelerOperations, TheCorpusCubeAnswersSubentityQueriesThroughItsModeler) {
  startModelerEngine();
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1027.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  QeDb3dSolidPtr cube = openCube(*db);
  ASSERT_TRUE(cube);
  const std::vector<QeDbObjectId> ids{cube->objectId()};

  // Face 2 is marked 9, then come its four edges.
  std::vector<std::int32_t> markers;
  ASSERT_EQ(cube->getGsMarkersAtSubentPath(QeDbFullSubentPath{ids, 1, 2}, markers), 0);
  ASSERT_EQ(markers.size(), 5u);
  EXPECT_EQ(markers[0], 9);
  EXPECT_EQ(cube->getGsMarkersAtSubentPath(QeDbFullSubentPath{ids, 3, 1}, markers), eQeWrongSubentityType);

  // An edge's marker asked as faces gives the two faces along it.
  std::vector<QeDbFullSubentPath> paths;
  ASSERT_EQ(cube->getSubentPathsAtGsMarker(1, markers[1], QeGePoint3d(), QeGeMatrix3d(), paths), 0);
  ASSERT_EQ(paths.size(), 2u);
  for (const QeDbFullSubentPath& p : paths) {
    EXPECT_EQ(p.objectIds, ids);
    EXPECT_EQ(p.subentType, 1);
  }
  EXPECT_TRUE(paths[0].subentIndex == 2 || paths[1].subentIndex == 2);
  EXPECT_EQ(cube->getSubentPathsAtGsMarker(1, 8, QeGePoint3d(), QeGeMatrix3d(), paths), eQeInvalidInput);

  // Copies of a face, an edge and a vertex.
  QeDbEntityPtr piece;
  ASSERT_EQ(cube->faceSubentity(QeDbSubentId{1, 2}, piece), 0);
  auto* region = dynamic_cast<QeDbRegion*>(piece.get());
  ASSERT_NE(region, nullptr);
  double perimeter = 0;
  EXPECT_EQ(region->getPerimeter(perimeter), 0);
  EXPECT_NEAR(perimeter, 20.0, 1e-9);
  ASSERT_EQ(cube->edgeSubentity(QeDbSubentId{2, 1}, piece), 0);
  auto* line = dynamic_cast<QeDbLine*>(piece.get());
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->startPoint().distanceTo(line->endPoint()), 5.0, 1e-9);
  EXPECT_EQ(cube->faceSubentity(QeDbSubentId{2, 1}, piece), eQeInvalidInput);
  EXPECT_EQ(cube->edgeSubentity(QeDbSubentId{1, 1}, piece), eQeInvalidInput);
  EXPECT_NE(dynamic_cast<QeDbPoint*>(cube->subentityAt(QeDbFullSubentPath{ids, 3, 1}).get()), nullptr);
  EXPECT_FALSE(cube->subentityAt(QeDbFullSubentPath{ids, 2, 99}));

  // A face's colour goes to its edges and counts as a change.
  QeCmColor red;
  red.setRgb(255, 0, 0);
  const std::int32_t changes = cube->changeCount();
  ASSERT_EQ(cube->setSubentColor(QeDbSubentId{1, 2}, red), 0);
  EXPECT_EQ(cube->changeCount(), changes + 1);
  for (std::size_t i = 1; i < markers.size(); ++i) {
    QeCmColor got;
    ASSERT_EQ(cube->getSubentColor(QeDbSubentId{2, (markers[i] - 2) / 4}, got), 0);
    EXPECT_EQ(got.entityColor(), red.entityColor());
  }
  QeCmColor got;
  EXPECT_EQ(cube->getSubentColor(QeDbSubentId{1, 1}, got), eQeNotApplicable);
  EXPECT_EQ(cube->getSubentColor(QeDbSubentId{3, 1}, got), eQeInvalidInput);
  EXPECT_EQ(cube->setSubentColor(QeDbSubentId{3, 1}, red), eQeInvalidInput);

  // A face's material comes back as the database's id; edges have none.
  const QeDbObjectId global = db->globalMaterialId();
  ASSERT_FALSE(global.isNull());
  QeDbObjectId material;
  EXPECT_EQ(cube->getSubentMaterial(QeDbSubentId{1, 3}, material), qemod::kDeletedEntry);
  ASSERT_EQ(cube->setSubentMaterial(QeDbSubentId{1, 3}, global), 0);
  ASSERT_EQ(cube->getSubentMaterial(QeDbSubentId{1, 3}, material), 0);
  EXPECT_EQ(material, global);
  EXPECT_EQ(cube->setSubentMaterial(QeDbSubentId{2, 1}, global), eQeInvalidInput);

  QeGiMapper mapper;
  mapper.projection = 3;
  mapper.uTiling = mapper.vTiling = 2;
  mapper.autoTransform = 4;
  mapper.transform.entry[0][3] = 7.5;
  ASSERT_EQ(cube->setSubentMaterialMapper(QeDbSubentId{1, 4}, mapper), 0);
  QeGiMapper back;
  ASSERT_EQ(cube->getSubentMaterialMapper(QeDbSubentId{1, 4}, back), 0);
  EXPECT_EQ(back, mapper);
  EXPECT_EQ(cube->getSubentMaterialMapper(QeDbSubentId{1, 5}, back), qemod::kDeletedEntry);
  EXPECT_EQ(cube->getSubentMaterialMapper(QeDbSubentId{2, 1}, back), eQeInvalidInput);
}

TEST(ModelerOperations, APackShortOfAValueIsInvalidInput) {
  startModelerEngine();
  QeSmartPtr<QeModelerGeometryNRImpl> m(QeRxObjectImpl<QeModelerGeometryNRImpl>::createObject());
  m->createBox(1, 2, 3);
  QeModelerGeometry& modeler = *m;
  int type = 1, index = 1;
  QeModelerArgs two = QeModelerArgs::of(&type, &index);
  EXPECT_EQ(modeler.subentityAt(two), eQeInvalidInput);
  EXPECT_EQ(modeler.getSubentColor(two), eQeInvalidInput);
  EXPECT_EQ(modeler.getSubentMaterialMapper(two), eQeInvalidInput);
  QeModelerArgs none;
  EXPECT_EQ(modeler.modelerCall40(none), eQeInvalidInput);
  EXPECT_EQ(modeler.setBodyMaterialMapper(none), eQeInvalidInput);
  // The edge curves, one per edge, appended.
  std::vector<std::shared_ptr<QeGeCurve3d>> curves(1);
  QeModelerArgs list = QeModelerArgs::of(&curves);
  ASSERT_EQ(modeler.collectEdgeCurves(list), 0);
  EXPECT_EQ(curves.size(), 13u);
  std::uint32_t first = 9, second = 9;
  QeModelerArgs pair = QeModelerArgs::of(&first, &second);
  EXPECT_EQ(modeler.modelerCall27(pair), 0);
  EXPECT_EQ(first + second, 0u);
}

TEST(ModelerOperations, SurfaceBooleansAskTheModelerOnlyWithABody) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("surfaces/surfaces_2013.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  std::vector<QeSmartPtr<QeDbSurface>> surfaces;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    if (auto* s = dynamic_cast<QeDbSurface*>(object.get())) surfaces.emplace_back(s);
  }
  ASSERT_EQ(surfaces.size(), 2u);
  QeDbSurface& a = *surfaces[0];
  std::vector<QeDbEntityPtr> results;
  const std::int32_t changes = a.changeCount();
  a.modelerImpl()->wireIsolineCount = 4;
  // This system's modeler offers no Boolean; the answer comes back as is,
  // and the cached wires the unchanged body still matches stay.
  EXPECT_EQ(a.booleanUnionSurface(surfaces[1].get(), results), eQeNotImplementedYet);
  EXPECT_EQ(a.booleanIntersectEntity(7, surfaces[1].get()), eQeNotImplementedYet);
  EXPECT_EQ(a.changeCount(), changes);
  EXPECT_EQ(a.modelerImpl()->wireIsolineCount, 4);
  EXPECT_TRUE(results.empty());
  // An operand without a body, or of another kind, is invalid input.
  QeSmartPtr<QeDbSurface> empty = QeDbSurface::createObject();
  QeSmartPtr<QeDb3dSolid> hollow = QeDb3dSolid::createObject();
  EXPECT_EQ(a.booleanSubtractSurface(empty.get(), results), eQeInvalidInput);
  EXPECT_EQ(a.booleanIntersectSolid(hollow.get(), results), eQeInvalidInput);
  EXPECT_EQ(a.booleanSubtractSolid(nullptr, results), eQeInvalidInput);
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  EXPECT_EQ(a.booleanIntersectEntity(0, line.get()), eQeInvalidInput);
}
