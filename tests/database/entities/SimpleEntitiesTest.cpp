// Points, traces and solids, 3D faces, rays and construction lines, and
// polyface meshes: what they draw, how they file and where they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../blkref_draw_support.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

// Primitives drawn, as short log entries and with their points.
template <class Base>
class PrimitiveRecorder : public Base {
public:
  std::vector<std::string> primitives;
  std::vector<std::vector<QeGePoint3d>> polylines;
  std::vector<double> radii;
  std::vector<std::int32_t> faceList;
  std::vector<std::uint8_t> edgeVisibility;
  bool edgeVisibilityGiven = false;
  std::vector<QeGePoint3d> vertices;

  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override {
    primitives.push_back("polyline" + std::to_string(n));
    std::vector<QeGePoint3d> world(points, points + n);
    for (QeGePoint3d& p : world) p.transformBy(this->modelToWorld());
    polylines.push_back(world);
  }
  void circle(const QeGePoint3d&, double radius, const QeGeVector3d&) override {
    primitives.push_back("circle");
    radii.push_back(radius);
  }
  void shell(std::int32_t n, const QeGePoint3d* points, std::int32_t size, const std::int32_t* faces,
             const QeGiEdgeData* edges, const QeGiFaceData*, const QeGiVertexData*) override {
    primitives.push_back("shell");
    vertices.assign(points, points + n);
    faceList.assign(faces, faces + size);
    edgeVisibilityGiven = edges && edges->visibility;
    edgeVisibility.clear();
    if (edgeVisibilityGiven) {
      std::size_t edgeCount = 0;
      for (std::int32_t i = 0; i < size; i += faces[i] + 1) edgeCount += static_cast<std::size_t>(faces[i]);
      edgeVisibility.assign(edges->visibility, edges->visibility + edgeCount);
    }
  }
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* points, const QeGiEdgeData* edges,
            const QeGiFaceData*, const QeGiVertexData*) override {
    primitives.push_back("mesh" + std::to_string(rows) + "x" + std::to_string(columns));
    vertices.assign(points, points + rows * columns);
    edgeVisibilityGiven = edges && edges->visibility;
    if (edgeVisibilityGiven) edgeVisibility.assign(edges->visibility, edges->visibility + 4);
  }
  void ray(const QeGePoint3d&, const QeGePoint3d&) override { primitives.push_back("ray"); }
  void xline(const QeGePoint3d&, const QeGePoint3d&) override { primitives.push_back("xline"); }
};
using WorldRecorder = PrimitiveRecorder<BlkWorldRecorder>;
using ViewRecorder = PrimitiveRecorder<BlkViewportRecorder>;

class SimpleEntitiesTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }

  template <class T>
  QeSmartPtr<T> add() {
    QeSmartPtr<T> e = T::createObject();
    db->addObject(e.get(), modelSpace->objectId());
    return e;
  }

  QeDbHeaderVariables& header() { return QeDbDatabase::getImpl(db.get())->m_header; }
};

// ---------------------------------------------------------------------------
// Point

TEST_F(SimpleEntitiesTest, PointShapesFollowTheDrawingsModeAndSize) {
  const struct {
    std::int16_t mode;
    std::vector<std::string> drawn;
  } cases[] = {
      {0, {"polyline2"}},
      {1, {}},
      {2, {"polyline2", "polyline2"}},
      {3, {"polyline2", "polyline2"}},
      {4, {"polyline2"}},
      {5, {}},
      {34, {"circle", "polyline2", "polyline2"}},
      {65, {"polyline5"}},
      {99, {"polyline5", "circle", "polyline2", "polyline2"}},
  };
  QeDbPointPtr point = add<QeDbPoint>();
  point->setPosition(QeGePoint3d(10, 20, 0));
  header().m_PDSIZE = 2.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    header().m_PDMODE = c.mode;
    ViewRecorder view;
    view.db = db.get();
    point->drawViewport(&view);
    EXPECT_EQ(view.primitives, c.drawn);
    for (double r : view.radii) EXPECT_DOUBLE_EQ(r, 1.0);
  }
  // A plus of size 2 reaches 2 from the centre; a square of size 2 has side 2.
  header().m_PDMODE = 66;
  ViewRecorder view;
  view.db = db.get();
  point->drawViewport(&view);
  ASSERT_EQ(view.polylines.size(), 3u);
  EXPECT_TRUE(view.polylines[0][0].isEqualTo(QeGePoint3d(9, 19, 0)));
  EXPECT_TRUE(view.polylines[0][2].isEqualTo(QeGePoint3d(11, 21, 0)));
  EXPECT_TRUE(view.polylines[1][0].isEqualTo(QeGePoint3d(8, 20, 0)));
  EXPECT_TRUE(view.polylines[1][1].isEqualTo(QeGePoint3d(12, 20, 0)));
}

TEST_F(SimpleEntitiesTest, PointSizeOfZeroOrBelowIsAShareOfTheView) {
  QeDbPointPtr point = add<QeDbPoint>();
  header().m_PDMODE = 2;
  const struct {
    double pdsize;
    double arm;
  } cases[] = {{0.0, 0.025}, {-10.0, 0.05}, {3.0, 3.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdsize);
    header().m_PDSIZE = c.pdsize;
    ViewRecorder view;
    view.db = db.get();
    point->drawViewport(&view);
    ASSERT_EQ(view.polylines.size(), 2u);
    EXPECT_NEAR(view.polylines[0][1].x, c.arm, 1e-12);
  }
}

TEST_F(SimpleEntitiesTest, PointWorldDrawLeavesOtherModesToTheViews) {
  QeDbPointPtr point = add<QeDbPoint>();
  const struct {
    std::int16_t mode;
    QeGiRegenType regen;
    bool answer;
    std::size_t drawn;
  } cases[] = {{0, kQeGiStandardDisplay, true, 1},  {1, kQeGiStandardDisplay, true, 0},
               {3, kQeGiStandardDisplay, false, 0}, {3, kQeGiForExtents, true, 1},
               {3, kQeGiForExplode, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.regen));
    header().m_PDMODE = c.mode;
    WorldRecorder world;
    world.db = db.get();
    world.regen = c.regen;
    EXPECT_EQ(point->drawWorld(&world), c.answer);
    EXPECT_EQ(world.primitives.size(), c.drawn);
  }
}

TEST_F(SimpleEntitiesTest, PointTurnsItsAngleWithTheDrawing) {
  QeDbPointPtr point = add<QeDbPoint>();
  ASSERT_EQ(point->transformBy(QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(0, 0, 1))), 0);
  EXPECT_NEAR(point->ecsRotation(), M_PI / 2, 1e-12);
}

TEST_F(SimpleEntitiesTest, PointRelease12ElevationStandsForAMissingZ) {
  const struct {
    bool withZ;
    double z;
  } cases[] = {{false, 5.0}, {true, 1.0}};
  for (const auto& c : cases) {
    QeDbPointPtr point = add<QeDbPoint>();
    BlkDxfFiler in;
    in.add(10, 1.0);
    in.add(20, 2.0);
    if (c.withZ) in.add(30, 1.0);
    in.add(38, 5.0);
    in.add(50, M_PI / 2);
    ASSERT_EQ(point->readDxfR12Fields(&in), 0);
    EXPECT_EQ(point->position(), QeGePoint3d(1, 2, c.z));
    EXPECT_NEAR(point->ecsRotation(), M_PI / 2, 1e-12);
  }
}

// ---------------------------------------------------------------------------
// Trace and solid

TEST_F(SimpleEntitiesTest, TraceShellsByCornerOrder) {
  const QeGeVector3d up(0, 0, 1);
  // File order: the outline runs through corners 0, 1, 3, 2.
  const QeGePoint3d square[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                 QeGePoint3d(1, 1, 0)};
  QeDbTraceShell s = qedbTraceShell(square, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
  EXPECT_TRUE(s.visibility.empty());

  const QeGePoint3d bowTie[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                 QeGePoint3d(0, 1, 0)};
  s = qedbTraceShell(bowTie, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{3, 0, 1, 4, 3, 4, 2, 3}));
  ASSERT_EQ(s.vertices.size(), 5u);
  EXPECT_TRUE(s.vertices[4].isEqualTo(QeGePoint3d(0.5, 0.5, 0)));
  EXPECT_EQ(s.markers, (std::vector<std::int32_t>{1, 2, 3, 2, 4, 3}));

  const QeGePoint3d triangle[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                   QeGePoint3d(0, 0, 0)};
  s = qedbTraceShell(triangle, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(s.visibility, (std::vector<std::uint8_t>{1, 1, 0}));
  // The prism has no side face on the open edge: four faces, 18 entries.
  s = qedbTraceShell(triangle, up, 2.0);
  EXPECT_EQ(s.faces.size(), 18u);
  EXPECT_TRUE(s.vertices[4].isEqualTo(QeGePoint3d(0, 0, 2)));

  // Corner 3 on corner 2 is no triangle: a quadrilateral with two equal points.
  const QeGePoint3d degenerate[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                     QeGePoint3d(0, 1, 0)};
  s = qedbTraceShell(degenerate, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
  s = qedbTraceShell(square, up, 1.0);
  EXPECT_EQ(s.faces.size(), 30u);
  EXPECT_EQ(s.visibility.size(), 24u);
}

TEST_F(SimpleEntitiesTest, SolidKeepsItsWorldCornersThroughDwgAndOneElevationInDxf) {
  QeDbSolidPtr solid = add<QeDbSolid>();
  solid->setNormal(QeGeVector3d(0, 0, -1));
  const QeGePoint3d corners[4] = {QeGePoint3d(1, 2, 3), QeGePoint3d(4, 2, 3), QeGePoint3d(1, 6, 3),
                                  QeGePoint3d(4, 6, 3)};
  for (std::uint16_t i = 0; i < 4; ++i) solid->setPointAt(i, corners[i]);
  EXPECT_EQ(blkErrorCode([&] { solid->setPointAt(4, QeGePoint3d()); }), eQeInvalidIndex);
  for (int version : {21, 23}) {
    SCOPED_TRACE(version);
    BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
    solid->writeDwgFields(&filer);
    filer.rewind();
    QeDbSolidPtr back = add<QeDbSolid>();
    back->readDwgFields(&filer);
    for (std::uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(back->getPointAt(i).isEqualTo(corners[i])) << i;
    EXPECT_EQ(back->normal(), QeGeVector3d(0, 0, -1));
  }
  QeDbSolidPtr read = add<QeDbSolid>();
  BlkDxfFiler in;
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbTrace");
  in.point(10, 0, 0, 2);
  in.point(11, 1, 0, 0);
  in.point(12, 0, 1, 0);
  in.point(13, 1, 1, 0);
  ASSERT_EQ(read->readDxfFields(&in), 0);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(read->getPointAt(i).z, 2.0);
  EXPECT_FALSE(read->isPlanar());
  EXPECT_TRUE(add<QeDbTrace>()->isPlanar());
}

// ---------------------------------------------------------------------------
// 3D face

TEST_F(SimpleEntitiesTest, FaceCompactDwgAndEdgeVisibility) {
  QeDbFacePtr face = add<QeDbFace>();
  const QeGePoint3d corners[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                  QeGePoint3d(0, 1, 0)};
  for (std::uint16_t i = 0; i < 4; ++i) face->setVertexAt(i, corners[i]);
  BlkRecordingFiler out(db.get(), QeDbFilerType::kFile, 23);
  face->writeDwgFields(&out);
  // No flags, flat: two bits, two raw doubles, then a code for each coordinate.
  const std::vector<std::string> expected = {"B1", "B1", "RD", "RD", "DD", "DD", "DD",
                                             "DD", "DD", "DD", "DD", "DD", "DD"};
  EXPECT_TRUE(std::search(out.calls.begin(), out.calls.end(), expected.begin(), expected.end()) != out.calls.end());
  out.rewind();
  QeDbFacePtr back = add<QeDbFace>();
  back->readDwgFields(&out);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(back->getVertexAt(i).isEqualTo(corners[i]));

  face->makeEdgeInvisibleAt(2);
  EXPECT_EQ(face->faceImpl()->m_invisibleEdges, 4);
  EXPECT_EQ(blkErrorCode([&] { face->makeEdgeInvisibleAt(4); }), eQeInvalidIndex);
  face->makeEdgeInvisibleAt(0);
  // Flags 5: edges (0,1) and (3,2) of the mesh are hidden, unless SPLFRAME.
  for (bool frame : {false, true}) {
    header().m_SPLFRAME = frame;
    WorldRecorder world;
    world.db = db.get();
    ASSERT_TRUE(face->drawWorld(&world));
    ASSERT_EQ(world.primitives, std::vector<std::string>{"mesh2x2"});
    EXPECT_EQ(world.edgeVisibilityGiven, !frame);
    if (!frame) EXPECT_EQ(world.edgeVisibility, (std::vector<std::uint8_t>{0, 0, 1, 1}));
  }
}

TEST_F(SimpleEntitiesTest, MeshAndShellPrimitivesExplodeIntoFaces) {
  QeDbFacePtr face = add<QeDbFace>();
  const QeGePoint3d corners[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0), QeGePoint3d(2, 2, 1),
                                  QeGePoint3d(0, 2, 1)};
  for (std::uint16_t i = 0; i < 4; ++i) face->setVertexAt(i, corners[i]);
  QeGiDrawObjectForExplodeGeometry receiver;
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(explodeWithReceiver(receiver, face.get(), pieces), 0);
  ASSERT_EQ(pieces.size(), 1u);
  QeDbFacePtr piece = QeDbFace::cast(pieces[0].get());
  ASSERT_TRUE(piece);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(piece->getVertexAt(i).isEqualTo(corners[i])) << i;

  // A shell of a triangle and a square, one edge hidden; a hole is refused.
  QeGiDrawObjectForExplodeGeometry shells;
  const QeGePoint3d points[5] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                 QeGePoint3d(0, 1, 0), QeGePoint3d(2, 0, 0)};
  const std::int32_t faces[] = {3, 0, 1, 2, 4, 1, 4, 2, 3};
  const std::uint8_t visibility[7] = {1, 0, 1, 1, 1, 1, 1};
  QeGiEdgeData edges;
  edges.visibility = visibility;
  shells.shell(5, points, 9, faces, &edges, nullptr, nullptr);
  ASSERT_EQ(shells.status(), 0);
  ASSERT_EQ(shells.entities().size(), 2u);
  QeDbFacePtr triangle = QeDbFace::cast(shells.entities()[0].get());
  EXPECT_TRUE(triangle->getVertexAt(3).isEqualTo(points[2]));
  EXPECT_FALSE(triangle->isEdgeVisibleAt(1));
  const std::int32_t hole[] = {-3, 0, 1, 2};
  shells.shell(5, points, 4, hole, nullptr, nullptr, nullptr);
  EXPECT_EQ(shells.status(), eQeNotImplementedYet);
}

// ---------------------------------------------------------------------------
// Ray and construction line

TEST_F(SimpleEntitiesTest, RayAndXlineParametersAlongTheirDirection) {
  QeDbRayPtr ray = add<QeDbRay>();
  QeDbXlinePtr xline = add<QeDbXline>();
  for (QeDbRayBase* e : {static_cast<QeDbRayBase*>(ray.get()), static_cast<QeDbRayBase*>(xline.get())})
    e->setUnitDir(QeGeVector3d(2, 0, 0));
  const struct {
    QeGePoint3d point;
    int rayRc;
    int xlineRc;
    double param;
  } cases[] = {{QeGePoint3d(3, 0, 0), 0, 0, 3.0},
               {QeGePoint3d(0, 0, 0), 0, 0, 0.0},
               {QeGePoint3d(-2, 0, 0), eQeInvalidInput, 0, -2.0},
               {QeGePoint3d(1, 1, 0), eQeInvalidInput, eQeInvalidInput, 0.0}};
  for (const auto& c : cases) {
    double p = 99.0;
    EXPECT_EQ(ray->paramAtPoint(c.point, p), c.rayRc);
    if (c.rayRc == 0) EXPECT_DOUBLE_EQ(p, c.param);
    p = 99.0;
    EXPECT_EQ(xline->paramAtPoint(c.point, p), c.xlineRc);
    if (c.xlineRc == 0) EXPECT_DOUBLE_EQ(p, c.param);
  }
  double d = 0.0;
  EXPECT_EQ(ray->distanceAtParam(-4.0, d), 0);
  EXPECT_EQ(d, 4.0);
  QeGePoint3d at;
  EXPECT_EQ(ray->pointAtParam(-1.0, at), eQeInvalidInput);
  EXPECT_EQ(xline->startPointOfCurve(at), eQeNotApplicable);
  QeGeExtents3d box;
  EXPECT_EQ(ray->geomExtentsImpl(box), eQeInvalidExtents);
  EXPECT_EQ(blkErrorCode([&] { ray->setUnitDir(QeGeVector3d(0, 0, 1e-11)); }), eQeInvalidInput);
  EXPECT_EQ(ray->unitDir(), QeGeVector3d(1, 0, 0));
}

TEST_F(SimpleEntitiesTest, RayKeepsADirectionAsReadAndWritesNothingBefore13) {
  QeDbRayPtr ray = add<QeDbRay>();
  BlkDxfFiler in;
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbRay");
  in.point(10, 1, 2, 3);
  in.point(11, 0, 0, 2);
  ASSERT_EQ(ray->readDxfFields(&in), 0);
  EXPECT_EQ(ray->basePoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(ray->unitDir(), QeGeVector3d(0, 0, 2));
  BlkDxfFiler old;
  old.version = 16;
  ray->writeDxfFields(&old);
  ray->writeDxfR12Fields(&old);
  EXPECT_TRUE(old.groups.empty());
  WorldRecorder world;
  ray->drawWorld(&world);
  EXPECT_EQ(world.primitives, std::vector<std::string>{"ray"});
}

// ---------------------------------------------------------------------------
// Polyface mesh

class PolyFaceMeshTest : public SimpleEntitiesTest {
protected:
  // Four vertices of the unit square and the faces given (corner indices).
  QeDbPolyFaceMeshPtr makeMesh(const std::vector<std::vector<std::int16_t>>& faces) {
    QeDbPolyFaceMeshPtr mesh = add<QeDbPolyFaceMesh>();
    for (const QeGePoint3d& p :
         {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(0, 1, 0)}) {
      QeSmartPtr<QeDbPolyFaceMeshVertex> v = QeDbPolyFaceMeshVertex::createObject();
      v->setPosition(p);
      mesh->appendVertex(v.get());
    }
    for (const auto& corners : faces) {
      QeSmartPtr<QeDbFaceRecord> r = QeDbFaceRecord::createObject();
      for (std::size_t i = 0; i < corners.size(); ++i) r->setVertexAt(static_cast<int>(i), corners[i]);
      mesh->appendFaceRecord(r.get());
    }
    return mesh;
  }
};

TEST_F(PolyFaceMeshTest, ShellOfFaceRecordsWithInvisibleEdges) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 3, -4, 0}, {1, 2, 3, 3}, {0, 1, 2, 0}});
  for (bool frame : {false, true}) {
    header().m_SPLFRAME = frame;
    WorldRecorder world;
    world.db = db.get();
    ASSERT_TRUE(mesh->drawWorld(&world));
    ASSERT_EQ(world.primitives, std::vector<std::string>{"shell"});
    EXPECT_EQ(world.vertices.size(), 4u);
    // The third record is a triangle; the fourth, starting at 0, adds nothing.
    EXPECT_EQ(world.faceList, (std::vector<std::int32_t>{3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 1, 2}));
    EXPECT_EQ(world.edgeVisibility[5], frame ? 1 : 0);
  }
}

TEST_F(PolyFaceMeshTest, ExplodeGivesOneFacePerFaceRecord) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 3, -4, 0}});
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(mesh->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 2u);
  QeDbFacePtr second = QeDbFace::cast(pieces[1].get());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->getVertexAt(3).isEqualTo(QeGePoint3d(0, 1, 0)));
  EXPECT_FALSE(second->isEdgeVisibleAt(2));
  EXPECT_FALSE(second->isEdgeVisibleAt(3));
  EXPECT_TRUE(second->isEdgeVisibleAt(0));
}

TEST_F(PolyFaceMeshTest, IndexBeyondTheVerticesIsLeftOutOfTheDrawingAndRefusedByExplode) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 2, 9, 0}});
  WorldRecorder world;
  world.db = db.get();
  ASSERT_TRUE(mesh->drawWorld(&world));
  EXPECT_EQ(world.faceList, (std::vector<std::int32_t>{3, 0, 1, 2}));
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_EQ(mesh->explode(pieces), eQeInvalidIndex);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(PolyFaceMeshTest, ChainOrderAndSlotsAreGuarded) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}});
  EXPECT_EQ(mesh->numVertices(), 4);
  EXPECT_EQ(mesh->numFaces(), 1);
  QeSmartPtr<QeDbPolyFaceMeshVertex> late = QeDbPolyFaceMeshVertex::createObject();
  EXPECT_EQ(blkErrorCode([&] { mesh->appendVertex(late.get()); }), qedbsimple::kVertexAfterFace);
  QeSmartPtr<QeDbFaceRecord> record = QeDbFaceRecord::createObject();
  for (int slot : {-1, 4}) {
    EXPECT_EQ(blkErrorCode([&] { record->setVertexAt(slot, 1); }), eQeInvalidIndex);
    EXPECT_EQ(blkErrorCode([&] { record->getVertexAt(slot); }), eQeInvalidIndex);
  }
  record->setVertexAt(2, 3);
  record->makeEdgeInvisibleAt(2);
  EXPECT_EQ(record->getVertexAt(2), -3);
}

TEST_F(PolyFaceMeshTest, AuditCountsTheChain) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 2, 7, 0}});
  mesh->meshImpl()->m_numVertices = 10;
  BlkAudit audit;
  audit.fix = true;
  mesh->audit(&audit);
  // The missing sequence end, the face beyond the vertices and both counts
  // (the entity's own checks come first).
  std::vector<std::string> reports;
  for (const QeString& v : audit.values) reports.push_back(blkAscii(v));
  ASSERT_GE(reports.size(), 4u);
  reports.erase(reports.begin(), reports.end() - 4);
  EXPECT_EQ(reports[0], "Entry object SEQEND");
  EXPECT_EQ(reports[1].rfind("Entry object (", 0), 0u);
  EXPECT_EQ(reports[2], "Polyface Mesh vertex's number");
  EXPECT_EQ(reports[3], "Polyface Mesh face's number");
  EXPECT_EQ(mesh->numVertices(), 4);
  EXPECT_EQ(mesh->numFaces(), 1);
}

// ---------------------------------------------------------------------------
// Multiple insert

TEST_F(SimpleEntitiesTest, MultipleInsertDrawsItsGridWithAttributesPerCell) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"MARK");
  QeDbPointPtr mark = QeDbPoint::createObject();
  qedbblock::appendEntity(block.get(), mark.get());
  mark.release();
  QeDbMInsertBlockPtr grid = QeDbMInsertBlock::createObject();
  qedbblock::appendEntity(modelSpace.get(), grid.get());
  grid->setBlockTableRecord(block->objectId());
  grid->setPosition(QeGePoint3d(100, 0, 0));
  grid->setScaleFactors(QeGeScale3d(2, 2, 2));
  grid->setRowCount(2);
  grid->setColumnCount(3);
  grid->setRowSpacing(10);
  grid->setColumnSpacing(20);
  addAttribute(grid.get(), u"TAG", u"value");
  const struct {
    double rotation;
    std::vector<QeGePoint3d> at;
  } cases[] = {
      {0.0,
       {QeGePoint3d(100, 0, 0), QeGePoint3d(120, 0, 0), QeGePoint3d(140, 0, 0), QeGePoint3d(100, 10, 0),
        QeGePoint3d(120, 10, 0), QeGePoint3d(140, 10, 0)}},
      {M_PI / 2,
       {QeGePoint3d(100, 0, 0), QeGePoint3d(100, 20, 0), QeGePoint3d(100, 40, 0), QeGePoint3d(90, 0, 0),
        QeGePoint3d(90, 20, 0), QeGePoint3d(90, 40, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    grid->setRotation(c.rotation);
    WorldRecorder world;
    world.db = db.get();
    ASSERT_TRUE(grid->drawWorld(&world));
    ASSERT_EQ(world.polylines.size(), c.at.size());
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_TRUE(world.polylines[i][0].isEqualTo(c.at[i])) << i;
    EXPECT_EQ(world.textsDrawn().size(), 6u);
  }
  std::vector<QeDbEntityPtr> pieces;
  EXPECT_EQ(grid->explode(pieces), eQeNotApplicable);
  EXPECT_EQ(grid->explodeIntoOwnerBlock(modelSpace.get()), eQeCannotExplodeEntity);
}

}  // namespace
