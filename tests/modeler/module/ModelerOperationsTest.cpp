// The operations of solids that only a modeler answers, reached from the
// entity through the interface's slots and the on-demand object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbSurface.h"
#include "graphics/gi/QeGiMapper.h"
#include "modeler/acis/AcisFile.h"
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

}  // namespace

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
  // This system's modeler offers no Boolean; the answer comes back as is.
  EXPECT_EQ(a.booleanUnionSurface(surfaces[1].get(), results), eQeNotImplementedYet);
  EXPECT_EQ(a.booleanIntersectEntity(7, surfaces[1].get()), eQeNotImplementedYet);
  EXPECT_EQ(a.changeCount(), changes);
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
