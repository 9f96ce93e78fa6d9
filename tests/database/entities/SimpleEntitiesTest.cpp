// Points, traces and solids, 3D faces, rays and construction lines,
// polyface and polygon meshes, shapes and the block markers: what they
// draw, how they file and where they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/core/QeDbFilerController.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

// Primitives drawn, as short log entries and with their points.
template <class Base>
class PrimitiveRecorder : public Base {
public:
  // One entry for each call in the order drawn. Polyline and mesh entries carry their size, so
  // "polyline5" is a closed four-sided outline and "mesh3x4" a grid of 3 rows and 4 columns, and a
  // test can compare the whole drawing with a list of strings.
  std::vector<std::string> primitives;
  // Points in world coordinates, one inner vector for each polyline call, so a test can check
  // where a nested entity ends up.
  std::vector<std::vector<QeGePoint3d>> polylines;
  // Radii as the entity passed them, without the model transform applied to the polylines.
  std::vector<double> radii;
  // The face list of the last shell as passed: a corner count, then that many vertex indices, and
  // so on. A mesh call leaves it alone.
  std::vector<std::int32_t> faceList;
  // Filled only when the draw call gave visibilities. A mesh call without them leaves the old
  // values here, so read this together with edgeVisibilityGiven.
  std::vector<std::uint8_t> edgeVisibility;
  bool edgeVisibilityGiven = false;
  // Vertices of the last shell or mesh, untransformed. A later call replaces them.
  std::vector<QeGePoint3d> vertices;

  void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override {
    primitives.push_back("polyline" + std::to_string(n));
    std::vector<QeGePoint3d> world(points, points + n);
    // The transform is taken at the time of the call, since it changes while block references are
    // drawn from the inside out.
    for (QeGePoint3d& p : world) p.transformBy(this->modelToWorld());
    polylines.push_back(world);
  }
  void circle(const QeGePoint3d&, double radius, const QeGeVector3d&) override {
    primitives.push_back("circle");
    radii.push_back(radius);
  }
  // Everything is copied out during the call, so the tests can read it after the draw has returned
  // and the entity's own buffers are gone.
  void shell(std::int32_t n, const QeGePoint3d* points, std::int32_t size, const std::int32_t* faces,
             const QeGiEdgeData* edges, const QeGiFaceData*, const QeGiVertexData*) override {
    primitives.push_back("shell");
    vertices.assign(points, points + n);
    faceList.assign(faces, faces + size);
    edgeVisibilityGiven = edges && edges->visibility;
    // Cleared here because one recorder may receive several shells, and a shell without
    // visibilities must not show those of the one before.
    edgeVisibility.clear();
    if (edgeVisibilityGiven) {
      std::size_t edgeCount = 0;
      // The array of visibilities has no length of its own, so the number of edges is summed from
      // the face list: {3, 0, 1, 2, 4, 1, 4, 2, 3} gives 3 + 4 = 7. The step to the next count
      // relies on positive counts.
      for (std::int32_t i = 0; i < size; i += faces[i] + 1) edgeCount += static_cast<std::size_t>(faces[i]);
      edgeVisibility.assign(edges->visibility, edges->visibility + edgeCount);
    }
  }
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* points, const QeGiEdgeData* edges,
            const QeGiFaceData* faces, const QeGiVertexData*) override {
    primitives.push_back("mesh" + std::to_string(rows) + "x" + std::to_string(columns));
    vertices.assign(points, points + rows * columns);
    edgeVisibilityGiven = edges && edges->visibility;
    // Four values cover all edges of a 2 x 2 mesh, which is what a 3D face draws. For a larger
    // grid these are just the first four.
    if (edgeVisibilityGiven) edgeVisibility.assign(edges->visibility, edges->visibility + 4);
    // A 3 x 4 grid has 2 * 3 = 6 faces and 3 * 3 + 4 * 2 = 17 edges. These counts bound the copies
    // below, as the arrays passed in carry no lengths.
    const std::int32_t faceCount = (rows - 1) * (columns - 1);
    const std::int32_t edgeCount = rows * (columns - 1) + columns * (rows - 1);
    // Emptied first, so that an empty vector after the draw means that the entity passed no such
    // array.
    faceVisibility.clear();
    faceMarkers.clear();
    edgeMarkers.clear();
    if (faces && faces->visibility) faceVisibility.assign(faces->visibility, faces->visibility + faceCount);
    if (faces && faces->selectionMarkers)
      faceMarkers.assign(faces->selectionMarkers, faces->selectionMarkers + faceCount);
    if (edges && edges->selectionMarkers)
      edgeMarkers.assign(edges->selectionMarkers, edges->selectionMarkers + edgeCount);
  }
  // One value for each cell, row by row. Empty when the mesh was drawn without face visibilities.
  std::vector<std::uint8_t> faceVisibility;
  std::vector<std::int32_t> faceMarkers;
  std::vector<std::int32_t> edgeMarkers;
  // Only the kind of primitive is logged for rays and construction lines; their points are
  // dropped.
  void ray(const QeGePoint3d&, const QeGePoint3d&) override { primitives.push_back("ray"); }
  void xline(const QeGePoint3d&, const QeGePoint3d&) override { primitives.push_back("xline"); }
};
using WorldRecorder = PrimitiveRecorder<BlkWorldRecorder>;
using ViewRecorder = PrimitiveRecorder<BlkViewportRecorder>;

// Common ground for all tests here: a database with an open model space from the base fixture,
// helpers that put entities into it, and direct access to the header variables that steer the
// drawing.
class SimpleEntitiesTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // The base set-up comes first, then the class set-up of curves and simple entities, so both
    // are done before a test body creates its first object.
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
  }

  template <class T>
  QeSmartPtr<T> add() {
    // The new entity is owned by model space and comes back still open, so a test can change it at
    // once. It stays open for as long as the returned pointer is held.
    QeSmartPtr<T> e = T::createObject();
    db->addObject(e.get(), modelSpace->objectId());
    return e;
  }

  // This is the live header, not a copy. A value set here stays for the rest of the test, which is
  // why loops set it again before each draw.
  QeDbHeaderVariables& header() { return QeDbDatabase::getImpl(db.get())->m_header; }

  // The BLOCK entity of a new block of the name, open for write (the
  // record's own name set as given when there is one); without a name a
  // new BLOCK entity in model space.
  QeDbObjectPtr blockBeginOf(const char16_t* recordName, const char16_t* ownName = nullptr) {
    if (!recordName) {
      // This marker's owner is model space itself, so a name read into it concerns the model space
      // record and not a new block.
      QeSmartPtr<QeDbBlockBegin> marker = QeDbBlockBegin::createObject();
      db->addObject(marker.get(), db->modelSpaceId());
      return marker;
    }
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(recordName);
    // The raw name goes in after the block was added under the plain one. The tests use this to
    // give a record added as "*U" its file spelling "*U7" beforehand.
    if (ownName) qedbBlockImpl(block.get())->setNameRaw(QeString(ownName));
    QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get(), QeDb::kForWrite);
    // The record must not stay open for write here: the callers read a name into the marker next,
    // and that read changes the record itself.
    block->downgradeFromWrite();
    return begin;
  }
};

// ---------------------------------------------------------------------------
// Point

TEST_F(SimpleEntitiesTest, PointShapesFollowTheDrawingsModeAndSize) {
  // The low part of the mode picks the figure, 32 adds a circle and 64 a square. Mode 99 is 64 +
  // 32 + 3, so the square comes first, then the circle, then the two strokes of figure 3. Figures
  // 1 and 5 draw nothing.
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
    // A fresh recorder for each mode, since the log grows from call to call.
    ViewRecorder view;
    view.db = db.get();
    point->drawViewport(&view);
    EXPECT_EQ(view.primitives, c.drawn);
    // The circle's radius is half of PDSIZE: size 2 gives 1.
    for (double r : view.radii) EXPECT_DOUBLE_EQ(r, 1.0);
  }
  // A plus of size 2 reaches 2 from the centre; a square of size 2 has side 2.
  header().m_PDMODE = 66;
  ViewRecorder view;
  view.db = db.get();
  point->drawViewport(&view);
  // Mode 66 is 64 + 2: one polyline for the square and one for each stroke of the plus. Point 2 of
  // the square is the corner opposite to point 0, so the two together prove its centre and its
  // side.
  ASSERT_EQ(view.polylines.size(), 3u);
  EXPECT_TRUE(view.polylines[0][0].isEqualTo(QeGePoint3d(9, 19, 0)));
  EXPECT_TRUE(view.polylines[0][2].isEqualTo(QeGePoint3d(11, 21, 0)));
  // The horizontal stroke runs from 8 to 12 around x = 10, twice as far out as the square, whose
  // sides lie at 9 and 11.
  EXPECT_TRUE(view.polylines[1][0].isEqualTo(QeGePoint3d(8, 20, 0)));
  EXPECT_TRUE(view.polylines[1][1].isEqualTo(QeGePoint3d(12, 20, 0)));
}

// A size of zero or below is a share of the view's height in drawing
// units: 400 pixels at 40 pixels a unit show 10 units, of which PDSIZE 0
// takes 5 percent, halved. A view without a device measures its eye unit.
TEST_F(SimpleEntitiesTest, PointSizeOfZeroOrBelowIsAShareOfTheView) {
  // A view with a device of 300 by 400 pixels. Width and height differ, so a size taken from the
  // width would show up as a wrong arm length.
  struct DeviceView : ViewRecorder {
    double pixelsPerUnit = 0.0;
    void getViewportDcCorners(QeGePoint2d& low, QeGePoint2d& high) const override {
      low = QeGePoint2d(0, 100);
      high = QeGePoint2d(300, 500);
    }
    void getNumPixelsInUnitSquare(const QeGePoint3d&, double out[2], bool) const override {
      // The same resolution in both directions. Zero stands for a view without a device.
      out[0] = out[1] = pixelsPerUnit;
    }
  };
  QeDbPointPtr point = add<QeDbPoint>();
  header().m_PDMODE = 2;
  // A negative size is a percentage: -10 at 40 pixels a unit takes 10 percent of 10 units, halved
  // to 0.5, and at 20 pixels a unit the view shows 20 units, so the arm is 1. A positive size is
  // used as it stands. With zero pixels the height counts as 1, and 5 percent of it halved is
  // 0.025.
  const struct {
    double pdsize, pixelsPerUnit;
    double arm;
  } cases[] = {{0.0, 40.0, 0.25}, {-10.0, 40.0, 0.5}, {-10.0, 20.0, 1.0}, {3.0, 40.0, 3.0}, {0.0, 0.0, 0.025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pdsize << " at " << c.pixelsPerUnit);
    header().m_PDSIZE = c.pdsize;
    DeviceView view;
    view.db = db.get();
    view.pixelsPerUnit = c.pixelsPerUnit;
    point->drawViewport(&view);
    ASSERT_EQ(view.polylines.size(), 2u);
    // The point lies at the origin, so the x of the first stroke's far end is the arm length
    // itself.
    EXPECT_NEAR(view.polylines[0][1].x, c.arm, 1e-12);
  }
}

TEST_F(SimpleEntitiesTest, PointWorldDrawLeavesOtherModesToTheViews) {
  QeDbPointPtr point = add<QeDbPoint>();
  // The answer false hands the point over to the view draw, as the size of a figure may depend on
  // the view. Modes 0 and 1 need no view and are settled here. For extents one primitive stands in
  // for the figure, and for an explode nothing is drawn, both with the answer true.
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
    // The same point and mode give different results depending on the kind of regeneration, so it
    // is set before each draw.
    world.regen = c.regen;
    EXPECT_EQ(point->drawWorld(&world), c.answer);
    EXPECT_EQ(world.primitives.size(), c.drawn);
  }
}

TEST_F(SimpleEntitiesTest, PointTurnsItsAngleWithTheDrawing) {
  QeDbPointPtr point = add<QeDbPoint>();
  // A quarter turn about the normal goes into the angle stored with the point. The position, here
  // the origin, would not show that the point was turned at all.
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
    // Release 12 gives the coordinates as separate groups 10, 20 and 30, and the elevation as
    // group 38. A z in group 30 wins over the elevation, although the elevation is read later:
    // with both present z is 1, not 5.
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
  // A corner order whose outline does not cross itself gives a single face with four corners, and
  // no visibility array because no edge is hidden.
  QeDbTraceShell s = qedbTraceShell(square, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
  EXPECT_TRUE(s.visibility.empty());

  const QeGePoint3d bowTie[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                 QeGePoint3d(0, 1, 0)};
  // Taken in the order 0, 1, 3, 2 these corners cross, so the shell gets a fifth vertex at the
  // crossing, (0.5, 0.5), and two triangles that meet there.
  s = qedbTraceShell(bowTie, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{3, 0, 1, 4, 3, 4, 2, 3}));
  ASSERT_EQ(s.vertices.size(), 5u);
  EXPECT_TRUE(s.vertices[4].isEqualTo(QeGePoint3d(0.5, 0.5, 0)));
  // A marker is given for each triangle edge. Marker 2 occurs twice because one crossing edge is
  // cut in two: from 1 to 4 in the first triangle and from 4 to 2 in the second. Marker 3 is the
  // other cut edge. Selecting either half thus names the same edge of the entity.
  EXPECT_EQ(s.markers, (std::vector<std::int32_t>{1, 2, 3, 2, 4, 3}));

  const QeGePoint3d triangle[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                   QeGePoint3d(0, 0, 0)};
  // Corner 3 on corner 0 makes a triangle. The last of its edges, from vertex 2 back to vertex 1,
  // is no side of the outline and is therefore hidden.
  s = qedbTraceShell(triangle, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(s.visibility, (std::vector<std::uint8_t>{1, 1, 0}));
  // The prism has no side face on the open edge: four faces, 18 entries.
  s = qedbTraceShell(triangle, up, 2.0);
  // Bottom and top take 4 entries each, the two side faces 5 each: 8 + 10 = 18. Vertex 4 is corner
  // 0 raised along the normal by the thickness of 2.
  EXPECT_EQ(s.faces.size(), 18u);
  EXPECT_TRUE(s.vertices[4].isEqualTo(QeGePoint3d(0, 0, 2)));

  // Corner 3 on corner 2 is no triangle: a quadrilateral with two equal points.
  const QeGePoint3d degenerate[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                     QeGePoint3d(0, 1, 0)};
  s = qedbTraceShell(degenerate, up, 0.0);
  EXPECT_EQ(s.faces, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
  // With a thickness the plain quadrilateral becomes a box: six faces of a count and four indices
  // make 30 entries, and six times four edges make 24 visibilities.
  s = qedbTraceShell(square, up, 1.0);
  EXPECT_EQ(s.faces.size(), 30u);
  EXPECT_EQ(s.visibility.size(), 24u);
}

// In a plain regeneration a solid fills only when seen face-on, and then
// draws with draw flag 0x10, which it takes back afterwards.
TEST_F(SimpleEntitiesTest, SolidFillsFaceOnWithItsDrawFlag) {
  // The flags start at 0x1 rather than 0, so the test can tell a flag that was added from one that
  // replaced the others, and can see that the old value is put back.
  struct FlagTraits : QeGiDrawableTraits {
    std::uint32_t flags = 0x1;
    std::int32_t fill = -1;
    void setDrawFlags(std::uint32_t f) override { flags = f; }
    std::uint32_t drawFlags() const override { return flags; }
    void setFillType(std::int32_t f) override { fill = f; }
    std::int32_t fillType() const override { return fill; }
  };
  // The direction of view is the eye seen from a target at the origin. It decides whether the
  // solid counts as seen face-on.
  struct SideView : ViewRecorder {
    QeGePoint3d eye;
    mutable FlagTraits flagTraits;
    // Starts at 0, a value that no case expects, so a draw that never reaches the shell call fails
    // the test as well.
    std::uint32_t flagsAtShell = 0;
    QeGiSubEntityTraits& subEntityTraits() const override { return flagTraits; }
    QeGePoint3d getCameraLocation() const override { return eye; }
    QeGePoint3d getCameraTarget() const override { return QeGePoint3d(); }
    void shell(std::int32_t n, const QeGePoint3d* p, std::int32_t size, const std::int32_t* f, const QeGiEdgeData* e,
               const QeGiFaceData* fd, const QeGiVertexData* vd) override {
      // The flags have to be caught in the middle of the draw, because the solid restores them
      // before drawViewport returns. The base recorder then logs the shell as usual.
      flagsAtShell = flagTraits.flags;
      ViewRecorder::shell(n, p, size, f, e, fd, vd);
    }
  };
  QeDbSolidPtr solid = add<QeDbSolid>();
  // An eye on the z axis sees the solid face-on from above and from below, and both fill with 0x1
  // | 0x10 = 0x11. An eye at (10, 0, 1) looks along the surface: no fill, and the flags stay at
  // 0x1.
  const struct {
    QeGePoint3d eye;
    std::int32_t fill;
    std::uint32_t flagsAtShell;
  } cases[] = {{QeGePoint3d(0, 0, 10), kQeGiFillAlways, 0x11}, {QeGePoint3d(0, 0, -3), kQeGiFillAlways, 0x11},
               {QeGePoint3d(10, 0, 1), kQeGiFillNever, 0x1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye.x << "," << c.eye.z);
    SideView view;
    view.db = db.get();
    view.eye = c.eye;
    solid->drawViewport(&view);
    EXPECT_EQ(view.flagTraits.fill, c.fill);
    EXPECT_EQ(view.flagsAtShell, c.flagsAtShell);
    EXPECT_EQ(view.flagTraits.flags, 0x1u);
  }
}

TEST_F(SimpleEntitiesTest, SolidKeepsItsWorldCornersThroughDwgAndOneElevationInDxf) {
  QeDbSolidPtr solid = add<QeDbSolid>();
  // A normal along -z turns the entity's own coordinate system over, so the corners come back
  // unchanged only when writing and reading convert between world and entity coordinates in the
  // same way.
  solid->setNormal(QeGeVector3d(0, 0, -1));
  const QeGePoint3d corners[4] = {QeGePoint3d(1, 2, 3), QeGePoint3d(4, 2, 3), QeGePoint3d(1, 6, 3),
                                  QeGePoint3d(4, 6, 3)};
  for (std::uint16_t i = 0; i < 4; ++i) solid->setPointAt(i, corners[i]);
  // Corner indices run from 0 to 3. Index 4 raises an error instead of being clipped.
  EXPECT_EQ(blkErrorCode([&] { solid->setPointAt(4, QeGePoint3d()); }), eQeInvalidIndex);
  // Each file version gets a new filer and a new solid, so nothing carries over from one round to
  // the next.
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
  // The four corners come with different z values, 2 for the first and 0 for the others. The
  // entity keeps one elevation, that of group 10, so every corner reads back with z 2.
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
  // A solid answers false even though its four corners share one elevation, while a new trace
  // answers true.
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
  // Version 23 uses the compact form. The recording filer notes the kind of each value written, so
  // the test checks the layout as well as the values.
  BlkRecordingFiler out(db.get(), QeDbFilerType::kFile, 23);
  face->writeDwgFields(&out);
  // No flags, flat: two bits, two raw doubles, then a code for each coordinate.
  const std::vector<std::string> expected = {"B1", "B1", "RD", "RD", "DD", "DD", "DD",
                                             "DD", "DD", "DD", "DD", "DD", "DD"};
  // The entity's common data comes first and is not the concern here, so the sequence is searched
  // for anywhere in the log. After the two bits come x and y of corner 0; the nine DD entries are
  // x, y and z of corners 1 to 3.
  EXPECT_TRUE(std::search(out.calls.begin(), out.calls.end(), expected.begin(), expected.end()) != out.calls.end());
  // The same filer is read back from its start, which proves that the coded coordinates and the z
  // left out as zero restore all four corners.
  out.rewind();
  QeDbFacePtr back = add<QeDbFace>();
  back->readDwgFields(&out);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(back->getVertexAt(i).isEqualTo(corners[i]));

  // Each edge has one bit, counted from 0: edge 2 sets 1 << 2 = 4, and edge 0, hidden further
  // down, makes it 5. The refused index 4 in between must not change the bits.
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
    if (!frame) {
      // A mesh lists its row edges before its column edges. The rows are corners 0, 1 and 3, 2, so
      // the first two values belong to face edges 0 and 2, the hidden ones, and the last two to
      // edges 3 and 1.
      EXPECT_EQ(world.edgeVisibility, (std::vector<std::uint8_t>{0, 0, 1, 1}));
    }
  }
}

// The edge markers 1 to 4 that a trace, a 2D solid and a 3D face draw name
// their edges (and a face's vertices) as sub-entities, and back.
TEST_F(SimpleEntitiesTest, CornerEntitiesAnswerTheirEdgeMarkers) {
  // The flag tells whether the entity also names its vertices, which of the three only the 3D face
  // does.
  struct Case {
    const char* what;
    QeDbEntityPtr entity;
    bool vertices;
  };
  const Case entities[] = {
      {"trace", QeDbEntityPtr(add<QeDbTrace>().get()), false},
      {"solid", QeDbEntityPtr(add<QeDbSolid>().get()), false},
      {"3D face", QeDbEntityPtr(add<QeDbFace>().get()), true},
  };
  for (const Case& e : entities) {
    SCOPED_TRACE(e.what);
    // Type 1 is a face, 2 an edge and 3 a vertex. Edge markers are taken from 1 to 4, so 0 and 5
    // mark both ends of the range. None of these entities names a face, and a vertex marker is
    // taken or refused depending on the entity.
    const struct {
      int type;
      std::int32_t marker;
      bool accepted;
    } markers[] = {{2, 1, true}, {2, 4, true}, {2, 5, false}, {2, 0, false}, {3, 2, e.vertices}, {1, 1, false}};
    for (const auto& m : markers) {
      std::vector<QeDbFullSubentPath> found;
      const int rc = e.entity->getSubentPathsAtGsMarker(m.type, m.marker, QeGePoint3d(), QeGeMatrix3d(), found);
      EXPECT_EQ(rc, m.accepted ? 0 : eQeInvalidInput) << m.type << "/" << m.marker;
      // A refused marker leaves no path behind to check.
      if (!m.accepted) continue;
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].objectIds, std::vector<QeDbObjectId>{e.entity->objectId()});
      EXPECT_EQ(found[0].subentType, m.type);
      // The path found is sent back the other way and must give exactly the marker it came from.
      std::vector<std::int32_t> back;
      EXPECT_EQ(e.entity->getGsMarkersAtSubentPath(found[0], back), 0);
      EXPECT_EQ(back, std::vector<std::int32_t>{m.marker});
    }
  }
}

TEST_F(SimpleEntitiesTest, MeshAndShellPrimitivesExplodeIntoFaces) {
  QeDbFacePtr face = add<QeDbFace>();
  const QeGePoint3d corners[4] = {QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0), QeGePoint3d(2, 2, 1),
                                  QeGePoint3d(0, 2, 1)};
  for (std::uint16_t i = 0; i < 4; ++i) face->setVertexAt(i, corners[i]);
  QeGiDrawObjectForExplodeGeometry receiver;
  std::vector<QeDbEntityPtr> pieces;
  // The face draws itself into the receiver, which turns the 2 x 2 mesh back into a 3D face. The
  // corners must come out in outline order 0, 1, 2, 3, not in the mesh's row order 0, 1, 3, 2.
  ASSERT_EQ(explodeWithReceiver(receiver, face.get(), pieces), 0);
  ASSERT_EQ(pieces.size(), 1u);
  QeDbFacePtr piece = QeDbFace::cast(pieces[0].get());
  ASSERT_TRUE(piece);
  for (std::uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(piece->getVertexAt(i).isEqualTo(corners[i])) << i;

  // A shell of a triangle and a square, one edge hidden; a hole is refused.
  QeGiDrawObjectForExplodeGeometry shells;
  const QeGePoint3d points[5] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0),
                                 QeGePoint3d(0, 1, 0), QeGePoint3d(2, 0, 0)};
  // A triangle over points 0, 1, 2 and a square over points 1, 4, 2, 3. The visibilities count
  // through both faces, so the 0 at index 1 hides the triangle's second edge, from point 1 to
  // point 2.
  const std::int32_t faces[] = {3, 0, 1, 2, 4, 1, 4, 2, 3};
  const std::uint8_t visibility[7] = {1, 0, 1, 1, 1, 1, 1};
  QeGiEdgeData edges;
  edges.visibility = visibility;
  shells.shell(5, points, 9, faces, &edges, nullptr, nullptr);
  ASSERT_EQ(shells.status(), 0);
  ASSERT_EQ(shells.entities().size(), 2u);
  QeDbFacePtr triangle = QeDbFace::cast(shells.entities()[0].get());
  // A 3D face has four corners, so a triangle repeats its last one: corner 3 equals corner 2.
  EXPECT_TRUE(triangle->getVertexAt(3).isEqualTo(points[2]));
  EXPECT_FALSE(triangle->isEdgeVisibleAt(1));
  // A negative count marks a hole in the face before it. A 3D face cannot carry one, so the
  // receiver reports an error status for it.
  const std::int32_t hole[] = {-3, 0, 1, 2};
  shells.shell(5, points, 4, hole, nullptr, nullptr, nullptr);
  EXPECT_EQ(shells.status(), eQeNotImplementedYet);
}

// ---------------------------------------------------------------------------
// Ray and construction line

TEST_F(SimpleEntitiesTest, RayAndXlineParametersAlongTheirDirection) {
  QeDbRayPtr ray = add<QeDbRay>();
  QeDbXlinePtr xline = add<QeDbXline>();
  // The direction is given with length 2 and is brought to length 1. Parameters below are
  // therefore real distances: the point (3, 0, 0) has parameter 3, not 1.5.
  for (QeDbRayBase* e : {static_cast<QeDbRayBase*>(ray.get()), static_cast<QeDbRayBase*>(xline.get())})
    e->setUnitDir(QeGeVector3d(2, 0, 0));
  // Both accept the base point and points ahead of it. A point behind the base lies on the
  // construction line with a negative parameter, but not on the ray. A point beside the line is
  // refused by both.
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
    // The value 99 is no valid result of any case, so a call that reports success without setting
    // the parameter is found out.
    double p = 99.0;
    EXPECT_EQ(ray->paramAtPoint(c.point, p), c.rayRc);
    if (c.rayRc == 0) {
      EXPECT_DOUBLE_EQ(p, c.param);
    }
    p = 99.0;
    EXPECT_EQ(xline->paramAtPoint(c.point, p), c.xlineRc);
    if (c.xlineRc == 0) {
      EXPECT_DOUBLE_EQ(p, c.param);
    }
  }
  double d = 0.0;
  // A distance is the size of the parameter without its sign, and the ray answers it even for a
  // parameter behind its start. The point at such a parameter it refuses.
  EXPECT_EQ(ray->distanceAtParam(-4.0, d), 0);
  EXPECT_EQ(d, 4.0);
  QeGePoint3d at;
  EXPECT_EQ(ray->pointAtParam(-1.0, at), eQeInvalidInput);
  // A construction line runs without end both ways and has no start point. For the same reason the
  // ray has no extents.
  EXPECT_EQ(xline->startPointOfCurve(at), eQeNotApplicable);
  QeGeExtents3d box;
  EXPECT_EQ(ray->geomExtentsImpl(box), eQeInvalidExtents);
  // A vector of length 1e-11 is too short to give a direction. It is refused, and the direction
  // set before stays in place.
  EXPECT_EQ(blkErrorCode([&] { ray->setUnitDir(QeGeVector3d(0, 0, 1e-11)); }), eQeInvalidInput);
  EXPECT_EQ(ray->unitDir(), QeGeVector3d(1, 0, 0));
}

TEST_F(SimpleEntitiesTest, RayKeepsADirectionAsReadAndWritesOnlyTheEntityGroupsBefore13) {
  QeDbRayPtr ray = add<QeDbRay>();
  BlkDxfFiler in;
  in.addText(100, u"AcDbEntity");
  in.addText(100, u"AcDbRay");
  in.point(10, 1, 2, 3);
  in.point(11, 0, 0, 2);
  ASSERT_EQ(ray->readDxfFields(&in), 0);
  EXPECT_EQ(ray->basePoint(), QeGePoint3d(1, 2, 3));
  // Unlike setUnitDir, reading a file does not normalise: (0, 0, 2) stays as it is, so code that
  // uses the direction after a read cannot count on length 1.
  EXPECT_EQ(ray->unitDir(), QeGeVector3d(0, 0, 2));
  BlkDxfFiler old;
  // For this version the ordinary writer puts out nothing at all. The same filer is then used for
  // the release 12 writer, so the layer group found afterwards can come only from that.
  old.version = 16;
  ray->writeDxfFields(&old);
  EXPECT_TRUE(old.groups.empty());
  // The release 12 groups are the entity's own: its layer at least.
  ray->writeDxfR12Fields(&old);
  EXPECT_GE(old.findGroup(8, QeString(u"0")), 0);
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
    // The vertices have to go in before the face records, as the mesh refuses a vertex once its
    // chain holds a face.
    QeDbPolyFaceMeshPtr mesh = add<QeDbPolyFaceMesh>();
    for (const QeGePoint3d& p :
         {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(1, 1, 0), QeGePoint3d(0, 1, 0)}) {
      QeSmartPtr<QeDbPolyFaceMeshVertex> v = QeDbPolyFaceMeshVertex::createObject();
      v->setPosition(p);
      mesh->appendVertex(v.get());
    }
    for (const auto& corners : faces) {
      QeSmartPtr<QeDbFaceRecord> r = QeDbFaceRecord::createObject();
      // Corner values count the vertices from 1. A 0 is an unused slot, and a minus sign hides the
      // edge that starts at that corner.
      for (std::size_t i = 0; i < corners.size(); ++i) r->setVertexAt(static_cast<int>(i), corners[i]);
      mesh->appendFaceRecord(r.get());
    }
    return mesh;
  }
};

TEST_F(PolyFaceMeshTest, ShellOfFaceRecordsWithInvisibleEdges) {
  // The records test four shapes: a plain triangle, a triangle with a hidden edge, a triangle
  // written with its last corner twice, and one whose first slot is empty.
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
    // The first triangle takes edges 0 to 2, so index 5 is the third edge of the second one, which
    // starts at corner -4. The frame setting makes it visible again.
    EXPECT_EQ(world.edgeVisibility[5], frame ? 1 : 0);
  }
}

// A true colour kept for an older release comes back on a face record
// only when nothing else rides in its extended data.
TEST_F(PolyFaceMeshTest, FaceRecordWithExtendedDataKeepsItsColourOnRestore) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}});
  db->addRegAppName(QeString(u"ACAD"));
  db->addRegAppName(QeString(u"OTHER"));
  const std::uint32_t red = 0xC2FF0000;
  for (bool other : {false, true}) {
    SCOPED_TRACE(other);
    // Only the id is carried out of the next block, so the iterator and the entities it opened are
    // gone before the record is opened for write.
    QeDbObjectId recordId;
    {
      QeDbObjectIteratorPtr it = mesh->vertexIterator();
      for (; !it->done(); it->step())
        if (QeDbFaceRecord::cast(it->entity().get())) recordId = it->objectId();
    }
    ASSERT_FALSE(recordId.isNull());
    QeDbObjectPtr record = recordId.openObjectOrThrow(QeDb::kForWrite);
    QeDbEntity* entity = static_cast<QeDbEntity*>(record.get());
    // The first round leaves the record with the true colour, so the index is set again to give
    // both rounds the same start. It equals the index stored in group 1070 of the chain below.
    entity->setColorIndex(3);
    QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"ACAD"));
    QeResBufPtr tail = chain;
    // The kept colour is a chain under the application name: a marker string, the palette index
    // and the true colour as a 32-bit number. The tail pointer moves along, so each value is
    // linked behind the one before.
    for (QeResBufPtr rb : {QeResBuf::newString(1000, QeString(u"RTTcAl")), QeResBuf::newInt16(1070, 3),
                           QeResBuf::newInt32(1071, static_cast<std::int32_t>(red))}) {
      tail->setNext(rb.get());
      tail = rb;
    }
    // A second application's data is added behind the colour. With it the record keeps its index
    // 3, without it the stored true colour takes its place.
    if (other) {
      QeResBufPtr app = QeResBuf::newString(1001, QeString(u"OTHER"));
      tail->setNext(app.get());
      app->setNext(QeResBuf::newString(1000, QeString(u"kept")).get());
    }
    entity->setExtendedData(chain.get());
    // The restore reads the extended data set just before, so it has to come after
    // setExtendedData.
    record->impl()->restoreRoundTripData(record.get(), 0, 21);
    if (other)
      EXPECT_EQ(entity->entityColor().paletteIndex(), 3);
    else
      EXPECT_EQ(entity->entityColor().rawColor(), red);
  }
}

TEST_F(PolyFaceMeshTest, ExplodeGivesOneFacePerFaceRecord) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 3, -4, 0}});
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(mesh->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 2u);
  QeDbFacePtr second = QeDbFace::cast(pieces[1].get());
  ASSERT_TRUE(second);
  // Record {1, 3, -4, 0} has three corners, and the fourth of the face repeats the last one,
  // vertex 4 at (0, 1, 0).
  EXPECT_TRUE(second->getVertexAt(3).isEqualTo(QeGePoint3d(0, 1, 0)));
  EXPECT_FALSE(second->isEdgeVisibleAt(2));
  // Edge 2 now joins two equal points, and edge 3 is the real side back to the first corner. Both
  // have to be hidden for the minus sign at -4 to take effect, while edge 0 stays visible.
  EXPECT_FALSE(second->isEdgeVisibleAt(3));
  EXPECT_TRUE(second->isEdgeVisibleAt(0));
}

TEST_F(PolyFaceMeshTest, IndexBeyondTheVerticesIsLeftOutOfTheDrawingAndRefusedByExplode) {
  // The mesh has four vertices, so index 9 names none. Drawing skips that record and still shows
  // the first.
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 2, 9, 0}});
  WorldRecorder world;
  world.db = db.get();
  ASSERT_TRUE(mesh->drawWorld(&world));
  EXPECT_EQ(world.faceList, (std::vector<std::int32_t>{3, 0, 1, 2}));
  std::vector<QeDbEntityPtr> pieces;
  // An explode is all or nothing: the first record alone would give a valid face, but the caller
  // gets no pieces.
  EXPECT_EQ(mesh->explode(pieces), eQeInvalidIndex);
  EXPECT_TRUE(pieces.empty());
}

// Faces answer markers 4k + 1 up to the face count, edges and vertices
// 4k + 2 and 4k + 3 up to the corners of the chain (4, 3 or 2 a record).
TEST_F(PolyFaceMeshTest, MarkersNameFacesEdgesAndVerticesOfTheChain) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 4}, {1, 3, 0, 0}});
  struct Case {
    int type;
    std::int32_t marker;
    int code;
    std::int32_t index;
  };
  // A marker's remainder by 4 gives its kind and its quotient the index: 5 is face 1, 26 = 4 * 6 +
  // 2 is edge 6, 27 is vertex 6. The chain has two faces and 4 + 2 = 6 corners, so face 3 and edge
  // 7 are out of range. Multiples of 4 name nothing. Marker 9 belongs to a face, so asking for it
  // as an edge is a wrong type rather than a wrong value.
  const Case cases[] = {
      {1, 5, 0, 1},  {1, 9, 0, 2},  {1, 13, eQeInvalidInput, 0}, {2, 6, 0, 1},
      {2, 26, 0, 6}, {2, 30, eQeInvalidInput, 0}, {3, 27, 0, 6}, {1, 4, eQeInvalidInput, 0},
      {1, 8, eQeInvalidInput, 0}, {5, 25, eQeWrongSubentityType, 0}, {2, 9, eQeWrongSubentityType, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.marker);
    std::vector<QeDbFullSubentPath> paths;
    EXPECT_EQ(mesh->getSubentPathsAtGsMarker(c.type, c.marker, QeGePoint3d(), QeGeMatrix3d(), paths), c.code);
    if (c.code != 0) {
      EXPECT_TRUE(paths.empty());
      continue;
    }
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].subentIndex, c.index);
    std::vector<std::int32_t> markers;
    ASSERT_EQ(mesh->getGsMarkersAtSubentPath(paths[0], markers), 0);
    EXPECT_EQ(markers, std::vector<std::int32_t>{c.marker});
  }
  // The way back from a path checks for itself: face 3 of two is out of range, and type 4 is
  // refused even though index 1 would be valid.
  QeDbFullSubentPath beyond;
  beyond.objectIds.push_back(mesh->objectId());
  beyond.subentType = 1;
  beyond.subentIndex = 3;
  std::vector<std::int32_t> markers;
  EXPECT_EQ(mesh->getGsMarkersAtSubentPath(beyond, markers), eQeInvalidInput);
  beyond.subentType = 4;
  beyond.subentIndex = 1;
  EXPECT_EQ(mesh->getGsMarkersAtSubentPath(beyond, markers), eQeWrongSubentityType);
}

TEST_F(PolyFaceMeshTest, ChainOrderAndSlotsAreGuarded) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}});
  EXPECT_EQ(mesh->numVertices(), 4);
  EXPECT_EQ(mesh->numFaces(), 1);
  QeSmartPtr<QeDbPolyFaceMeshVertex> late = QeDbPolyFaceMeshVertex::createObject();
  // A vertex after a face record would break the order of the chain, vertices first and then
  // faces, so the mesh refuses it.
  EXPECT_EQ(blkErrorCode([&] { mesh->appendVertex(late.get()); }), eQeVertexAfterFace);
  QeSmartPtr<QeDbFaceRecord> record = QeDbFaceRecord::createObject();
  // Slots run from 0 to 3, and both sides of the range are refused for reading as well as for
  // writing.
  for (int slot : {-1, 4}) {
    EXPECT_EQ(blkErrorCode([&] { record->setVertexAt(slot, 1); }), eQeInvalidIndex);
    EXPECT_EQ(blkErrorCode([&] { record->getVertexAt(slot); }), eQeInvalidIndex);
  }
  record->setVertexAt(2, 3);
  // Hiding an edge only turns the sign of the stored index, so the slot now reads -3. Code that
  // wants the vertex has to take the absolute value.
  record->makeEdgeInvisibleAt(2);
  EXPECT_EQ(record->getVertexAt(2), -3);
}

// Each owner of a vertex chain writes its record and, to a file only,
// every vertex (face records too) and the end marker after it: the
// records a DXF reader takes back as one polyline.
TEST_F(SimpleEntitiesTest, VertexChainOwnersWriteTheirVerticesAfterTheirRecordToAFile) {
  // The entities are made by a function inside the loop, each just before its own check. The list
  // holds the records expected in a file, the owner's first.
  const struct {
    const char* name;
    std::function<QeDbEntityPtr()> make;
    std::vector<const char16_t*> file;
  } cases[] = {
      {"2D polyline",
       [&] {
         QeDb2dPolylinePtr p = add<QeDb2dPolyline>();
         for (int i = 0; i < 2; ++i) p->appendVertex(QeDb2dVertex::createObject().get());
         return QeDbEntityPtr(p);
       },
       {u"POLYLINE", u"VERTEX", u"VERTEX", u"SEQEND"}},
      {"3D polyline",
       [&] {
         QeDb3dPolylinePtr p = add<QeDb3dPolyline>();
         for (int i = 0; i < 3; ++i) p->appendVertex(QeDb3dPolylineVertex::createObject().get());
         return QeDbEntityPtr(p);
       },
       {u"POLYLINE", u"VERTEX", u"VERTEX", u"VERTEX", u"SEQEND"}},
      {"polygon mesh",
       [&] {
         QeSmartPtr<QeDbPolygonMesh> m = add<QeDbPolygonMesh>();
         for (int i = 0; i < 4; ++i) m->appendVertex(QeDbPolygonMeshVertex::createObject().get());
         return QeDbEntityPtr(m);
       },
       {u"POLYLINE", u"VERTEX", u"VERTEX", u"VERTEX", u"VERTEX", u"SEQEND"}},
      {"polyface mesh",
       [&] {
         QeDbPolyFaceMeshPtr m = add<QeDbPolyFaceMesh>();
         for (int i = 0; i < 3; ++i) m->appendVertex(QeDbPolyFaceMeshVertex::createObject().get());
         QeSmartPtr<QeDbFaceRecord> face = QeDbFaceRecord::createObject();
         // Face corners count from 1, so the three slots name vertices 1 to 3. In the file the
         // face record counts as one more VERTEX.
         for (int i = 0; i < 3; ++i) face->setVertexAt(i, static_cast<std::int16_t>(i + 1));
         m->appendFaceRecord(face.get());
         return QeDbEntityPtr(m);
       },
       {u"POLYLINE", u"VERTEX", u"VERTEX", u"VERTEX", u"VERTEX", u"SEQEND"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbObjectId id;
    {
      QeDbEntityPtr owner = c.make();
      // The end marker is not there by itself after appending, so it is created before the write.
      // The owner is then closed at the end of this block and opened again for reading.
      qedbVertexChainOf(owner.get())->ensureSequenceEnd();
      id = owner->objectId();
    }
    QeDbObjectPtr owner = id.openObjectOrThrow(QeDb::kForRead);
    for (int type : {QeDbFilerType::kBag, QeDbFilerType::kFile}) {
      SCOPED_TRACE(type);
      BlkDxfFiler out;
      out.db = db.get();
      out.type = type;
      owner->writeDxf(&out);
      std::vector<QeString> records;
      // Group 0 starts a record, so its values are the names of the records in the order written.
      for (const DxfGroup& g : out.groups)
        if (g.code == 0) records.push_back(std::get<QeString>(g.value));
      std::vector<QeString> expected;
      for (const char16_t* name : c.file) {
        expected.emplace_back(name);
        // A filer that is no file gets the owner's record alone, so the expected list ends after
        // its first name.
        if (type != QeDbFilerType::kFile) break;
      }
      EXPECT_EQ(records, expected);
    }
  }
}

TEST_F(PolyFaceMeshTest, AuditCountsTheChain) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 2, 7, 0}});
  // The stored vertex count is set wrong on purpose, and the second face names a vertex 7 that
  // does not exist, so the audit meets damage in both the counts and the chain.
  mesh->meshImpl()->m_numVertices = 10;
  BlkAudit audit;
  audit.fix = true;
  mesh->audit(&audit);
  // The missing sequence end, the face beyond the vertices and both counts
  // (the entity's own checks come first).
  std::vector<std::string> reports;
  for (const QeString& v : audit.values) reports.push_back(blkAscii(v));
  ASSERT_GE(reports.size(), 4u);
  // Reports of the general entity checks may come before these, so only the last four are kept.
  reports.erase(reports.begin(), reports.end() - 4);
  EXPECT_EQ(reports[0], "Entry object SEQEND");
  // Just the beginning is compared, since the text goes on with details of the record.
  EXPECT_EQ(reports[1].rfind("Entry object (", 0), 0u);
  EXPECT_EQ(reports[2], "Polyface Mesh vertex's number");
  EXPECT_EQ(reports[3], "Polyface Mesh face's number");
  // With fixing on, the bad face is gone and both counts match what the chain holds: four vertices
  // and one face.
  EXPECT_EQ(mesh->numVertices(), 4);
  EXPECT_EQ(mesh->numFaces(), 1);
}

// The owner's property checks of the chain pass over face records: only the
// vertex whose colour differs from the mesh's is reported.
TEST_F(PolyFaceMeshTest, FaceRecordsAreLeftOutOfTheVertexPropertyChecks) {
  QeDbPolyFaceMeshPtr mesh = makeMesh({{1, 2, 3, 0}, {1, 3, 4, 0}});
  std::vector<QeDbObjectId> members;
  for (QeDbObjectIteratorPtr it = mesh->vertexIterator(); !it->done(); it->step()) members.push_back(it->objectId());
  ASSERT_EQ(members.size(), 6u);
  // Members 0 to 3 are vertices, 4 and 5 face records. One vertex and both faces get a colour
  // other than the mesh's, so checking the faces too would give three reports instead of one.
  for (const QeDbObjectId& id : {members[0], members[4], members[5]}) {
    QeDbObjectPtr member = id.openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbEntity*>(member.get())->setColorIndex(3);
  }
  BlkAudit audit;
  audit.fix = false;
  mesh->audit(&audit);
  int colourReports = 0;
  for (const QeString& v : audit.values)
    if (blkAscii(v) == "Color 3 doesn't match to owner") ++colourReports;
  EXPECT_EQ(colourReports, 1);
}

// ---------------------------------------------------------------------------
// Polygon mesh

class PolygonMeshTest : public SimpleEntitiesTest {
protected:
  // A grid of `given` vertices at (column, row, 0), row by row, of a mesh
  // that claims m x n.
  QeDbPolygonMeshPtr makeMesh(std::int16_t m, std::int16_t n, int given, std::uint16_t flags = 16) {
    // The sizes are set apart from the number of vertices appended, so a test can build a mesh
    // whose claimed grid and real chain disagree. The flags go straight into the implementation,
    // without any check.
    QeDbPolygonMeshPtr mesh = add<QeDbPolygonMesh>();
    mesh->setMSize(m);
    mesh->setNSize(n);
    mesh->meshImpl()->m_polylineFlags = flags;
    // A size of zero or less would give a division by zero below, so the positions then run in a
    // single column.
    const int columns = n > 0 ? n : 1;
    for (int i = 0; i < given; ++i) {
      QeSmartPtr<QeDbPolygonMeshVertex> v = QeDbPolygonMeshVertex::createObject();
      // Both coordinates start at 1, which keeps every given vertex off the origin and apart from
      // the points that fill up a short row. With n = 4, vertex 5 lies at (2, 2, 0).
      v->setPosition(QeGePoint3d(i % columns + 1, i / columns + 1, 0));
      mesh->appendVertex(v.get());
    }
    return mesh;
  }
};

// Each grid draws as one mesh primitive and explodes into its whole cells;
// cells that reach the origin points completing a short last row are
// hidden and not exploded.
TEST_F(PolygonMeshTest, GridsDrawOneMeshAndExplodeIntoTheirWholeCells) {
  // With 10 of 12 vertices the last row has two real points, so only its first cell is whole: 3 +
  // 1 = 4 faces. Closing in M adds a band from the last row back to the first, again with one
  // whole cell, so 5. Six vertices make two rows, the second one half filled, and one whole cell.
  const struct {
    const char* what;
    std::int16_t m, n;
    int given;
    std::uint16_t flags;
    std::vector<std::string> drawn;
    std::vector<std::uint8_t> visibility;
    std::size_t faces;
    int explodeRc;
  } cases[] = {
      {"3 x 4 open", 3, 4, 12, 16, {"mesh3x4"}, {}, 6, 0},
      {"closed in N", 3, 4, 12, 16 | 32, {"mesh3x5"}, {}, 8, 0},
      {"two short", 3, 4, 10, 16, {"mesh3x4"}, {1, 1, 1, 1, 0, 0}, 4, 0},
      {"two short, closed in M", 3, 4, 10, 16 | 1, {"mesh4x4"}, {1, 1, 1, 1, 0, 0, 1, 0, 0}, 5, 0},
      {"one row", 1, 4, 4, 16, {}, {}, 0, eQeDegenerateGeometry},
      {"a row and a half short", 3, 4, 6, 16, {"mesh2x4"}, {1, 0, 0}, 1, 0},
      // Counts from a file bound nothing: the vertices do.
      {"claims 30000 x 30000", 30000, 30000, 12, 16, {}, {}, 0, eQeDegenerateGeometry},
      {"negative size", -3, 4, 12, 16, {}, {}, 0, eQeDegenerateGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbPolygonMeshPtr mesh = makeMesh(c.m, c.n, c.given, c.flags);
    WorldRecorder world;
    world.db = db.get();
    // The draw is answered with true even for a grid that has no cell and draws nothing. The
    // explode reports an error for the same grid.
    ASSERT_TRUE(mesh->drawWorld(&world));
    EXPECT_EQ(world.primitives, c.drawn);
    EXPECT_EQ(world.faceVisibility, c.visibility);
    std::vector<QeDbEntityPtr> pieces;
    EXPECT_EQ(mesh->explode(pieces), c.explodeRc);
    EXPECT_EQ(pieces.size(), c.faces);
    for (const QeDbEntityPtr& piece : pieces) EXPECT_TRUE(QeDbFace::cast(piece.get()));
  }
  // The wrap-around column repeats each row's first point; the markers.
  QeDbPolygonMeshPtr closed = makeMesh(3, 4, 12, 16 | 32);
  WorldRecorder world;
  world.db = db.get();
  closed->drawWorld(&world);
  // Closing in N adds a fifth column: 3 rows of 5 points make 15, and the last point of each row
  // equals its first.
  ASSERT_EQ(world.vertices.size(), 15u);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(world.vertices[row * 5 + 4], world.vertices[row * 5]);
  QeDbPolygonMeshPtr open = makeMesh(3, 4, 12);
  open->drawWorld(&world);
  // Face markers are 4k + 1 with k from 1, here for the six cells. Edge markers are 4k + 2 and so
  // start at 6.
  EXPECT_EQ(world.faceMarkers, (std::vector<std::int32_t>{5, 9, 13, 17, 21, 25}));
  EXPECT_EQ(world.edgeMarkers.size(), 17u);
  EXPECT_EQ(world.edgeMarkers.front(), 6);
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(open->explode(pieces), 0);
  QeDbFacePtr first = QeDbFace::cast(pieces[0].get());
  // The corners run around the cell, so the two of the second row come in reverse order.
  EXPECT_EQ(first->getVertexAt(0), QeGePoint3d(1, 1, 0));
  EXPECT_EQ(first->getVertexAt(1), QeGePoint3d(2, 1, 0));
  EXPECT_EQ(first->getVertexAt(2), QeGePoint3d(2, 2, 0));
  EXPECT_EQ(first->getVertexAt(3), QeGePoint3d(1, 2, 0));
}

TEST_F(PolygonMeshTest, SmoothedMeshDrawsItsFitVerticesUnlessTheFrameIsShown) {
  // No vertices come from the helper, because each one here needs its own type.
  QeDbPolygonMeshPtr mesh = makeMesh(2, 2, 0);
  mesh->meshImpl()->m_smoothType = 6;
  mesh->meshImpl()->m_mDensity = 3;
  mesh->meshImpl()->m_nDensity = 3;
  // Four vertices of type 1 form the 2 x 2 control grid, and nine of type 2 the 3 x 3 grid that
  // the densities ask for. Both sit in one chain, and the frame setting picks which of them
  // counts.
  for (int i = 0; i < 4; ++i) {
    QeSmartPtr<QeDbPolygonMeshVertex> v = QeDbPolygonMeshVertex::createObject();
    mesh->appendVertex(v.get(), 1);
  }
  for (int i = 0; i < 9; ++i) {
    QeSmartPtr<QeDbPolygonMeshVertex> v = QeDbPolygonMeshVertex::createObject();
    mesh->appendVertex(v.get(), 2);
  }
  // The helper set the flags to 16, and the test does not touch them again, so bit 4 was added by
  // the mesh while the vertices went in.
  EXPECT_EQ(mesh->meshImpl()->m_polylineFlags & 4, 4);
  for (bool frame : {false, true}) {
    header().m_SPLFRAME = frame;
    WorldRecorder world;
    world.db = db.get();
    mesh->drawWorld(&world);
    EXPECT_EQ(world.primitives, std::vector<std::string>{frame ? "mesh2x2" : "mesh3x3"});
    std::vector<std::int32_t> markers;
    // The markers follow the grid that is drawn: the fit grid has four cells, so face 4 exists,
    // while the control grid has a single cell, face 1.
    EXPECT_EQ(mesh->getGsMarkersAtSubentPath(QeDbFullSubentPath{{mesh->objectId()}, 1, frame ? 1 : 4}, markers), 0);
  }
  QeSmartPtr<QeDbPolygonMeshVertex> odd = QeDbPolygonMeshVertex::createObject();
  EXPECT_EQ(blkErrorCode([&] { odd->setVertexType(3); }), eQeInvalidInput);
}

TEST_F(PolygonMeshTest, MarkersAndPathsOfFacesEdgesAndVertices) {
  QeDbPolygonMeshPtr mesh = makeMesh(3, 4, 12);
  // The grid has 12 vertices, so 51 = 4 * 12 + 3 is the last vertex and 55 lies beyond it. Marker
  // 10 is edge 2 and is refused as a face. Markers 4 and 8 belong to no kind.
  const struct {
    std::int32_t type, marker;
    int rc;
    std::int32_t index;
  } paths[] = {{1, 9, 0, 2}, {1, 10, eQeWrongSubentityType, 0}, {2, 10, 0, 2}, {3, 51, 0, 12},
               {3, 55, eQeInvalidInput, 0}, {1, 4, eQeInvalidInput, 0}, {1, 8, eQeInvalidInput, 0},
               {4, 9, eQeWrongSubentityType, 0}};
  for (const auto& c : paths) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.marker));
    std::vector<QeDbFullSubentPath> found;
    EXPECT_EQ(mesh->getSubentPathsAtGsMarker(c.type, c.marker, QeGePoint3d(), QeGeMatrix3d(), found), c.rc);
    if (c.rc != 0) continue;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].subentIndex, c.index);
    std::vector<std::int32_t> markers;
    EXPECT_EQ(mesh->getGsMarkersAtSubentPath(found[0], markers), 0);
    EXPECT_EQ(markers, std::vector<std::int32_t>{c.marker});
  }
  std::vector<std::int32_t> markers;
  // The open 3 x 4 grid has six cells, so face 7 does not exist. Type 5 is refused before its
  // index matters.
  EXPECT_EQ(mesh->getGsMarkersAtSubentPath(QeDbFullSubentPath{{mesh->objectId()}, 1, 7}, markers), eQeInvalidInput);
  EXPECT_EQ(mesh->getGsMarkersAtSubentPath(QeDbFullSubentPath{{mesh->objectId()}, 5, 1}, markers), eQeWrongSubentityType);
  // A smoothed mesh outside a database cannot tell which grid counts.
  QeDbPolygonMeshPtr loose = QeDbPolygonMesh::createObject();
  loose->meshImpl()->m_smoothType = 5;
  EXPECT_EQ(loose->getGsMarkersAtSubentPath(QeDbFullSubentPath{{}, 1, 1}, markers), eQeNotApplicable);
  QeGePoint3d origin;
  QeGeVector3d normal;
  // The mesh gives no plane even here, where all its vertices lie at z 0.
  EXPECT_EQ(mesh->getPlane(origin, normal), eQeNonCoplanarGeometry);
}

TEST_F(PolygonMeshTest, VerticesStayInTheirGridAndTheChainTakesNothingElse) {
  QeDbPolygonMeshPtr mesh = makeMesh(2, 2, 4);
  QeDbObjectIteratorPtr it = mesh->vertexIterator();
  QeDbObjectPtr vertex = it->entity(QeDb::kForWrite, false);
  // Taking out one vertex would shift all later ones in the grid, so a vertex refuses to be erased
  // alone.
  EXPECT_EQ(vertex->erase(), eQeCantBeErased);
  EXPECT_FALSE(vertex->isErased());
  EXPECT_FALSE(mesh->meshImpl()->isAllowed(QeDb3dPolylineVertex::desc()));
  EXPECT_TRUE(mesh->meshImpl()->isAllowed(QeDbPolygonMeshVertex::desc()));
  // A move of the mesh moves every vertex.
  ASSERT_EQ(mesh->transformBy(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 5))), 0);
  // The vertex object held open since before the move shows the new place, so the mesh moved the
  // stored vertex itself.
  EXPECT_EQ(QeDbPolygonMeshVertex::cast(vertex.get())->position(), QeGePoint3d(1, 1, 5));
}

TEST_F(PolygonMeshTest, SixCountsAndTheChainThroughDwgAndTheGroupsOfDxf) {
  QeDbPolygonMeshPtr mesh = makeMesh(3, 4, 12, 16 | 32);
  QeDbPolygonMeshImpl* m = mesh->meshImpl();
  // Six different values, so that two fields swapped in the file would be noticed.
  m->m_mDensity = 6;
  m->m_nDensity = 7;
  m->m_smoothType = 8;
  BlkDwgFiler out(db.get(), QeDbFilerType::kFile, 31);
  mesh->writeDwgFields(&out);
  out.rewind();
  QeDbPolygonMeshPtr back = add<QeDbPolygonMesh>();
  back->readDwgFields(&out);
  const QeDbPolygonMeshImpl* b = back->meshImpl();
  EXPECT_EQ(b->m_polylineFlags, 48);
  EXPECT_EQ(b->m_smoothType, 8);
  EXPECT_EQ(b->m_mSize, 3);
  EXPECT_EQ(b->m_nSize, 4);
  EXPECT_EQ(b->m_mDensity, 6);
  EXPECT_EQ(b->m_nDensity, 7);
  // Nothing may be left over: the reader has to take exactly as much as the writer put out.
  EXPECT_EQ(out.bytesRemaining(), 0);

  BlkDxfFiler dxf;
  mesh->writeDxfFields(&dxf);
  std::vector<int> codes;
  for (const auto& g : dxf.groups) codes.push_back(g.code);
  // Only the end of the list is compared, as the groups of the entity itself come first.
  const std::vector<int> tail = {100, 66, 10, 70, 71, 72, 73, 74, 75};
  ASSERT_GE(codes.size(), tail.size());
  EXPECT_EQ(std::vector<int>(codes.end() - static_cast<long>(tail.size()), codes.end()), tail);
  // The filer goes back to its first group, so the groups just written serve as input for a new
  // mesh.
  dxf.pos = 0;
  QeDbPolygonMeshPtr fromDxf = add<QeDbPolygonMesh>();
  ASSERT_EQ(fromDxf->readDxfFields(&dxf), 0);
  EXPECT_EQ(fromDxf->meshImpl()->m_nDensity, 7);
  EXPECT_EQ(fromDxf->meshImpl()->m_polylineFlags, 48);
}

// ---------------------------------------------------------------------------
// Shape

TEST_F(SimpleEntitiesTest, ShapeTransformKeepsItsProportions) {
  // A scale of 2 takes size and thickness along, while the width factor is a ratio and stays. The
  // turn adds its angle to the rotation. A negative width factor must keep its sign, so that a
  // shape written backward stays so.
  const struct {
    const char* what;
    QeGeMatrix3d matrix;
    double widthFactor;
    double size, rotation, width, oblique, thickness;
  } cases[] = {
      {"scale 2", QeGeMatrix3d::scaling(2.0), 0.5, 4.0, 0.3, 0.5, 0.2, 2.0},
      {"turn 90", QeGeMatrix3d::rotation(M_PI / 2, QeGeVector3d(0, 0, 1)), 0.5, 2.0, 0.3 + M_PI / 2, 0.5, 0.2, 1.0},
      {"backward", QeGeMatrix3d::scaling(3.0), -0.5, 6.0, 0.3, -0.5, 0.2, 3.0},
      // Squashed to nothing the width factor stays (no 0/0).
      {"to nothing", QeGeMatrix3d::scaling(0.0), 0.5, 0.0, 0.0, 0.5, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbShapePtr shape = add<QeDbShape>();
    shape->setSize(2.0);
    shape->setRotation(0.3);
    shape->setWidthFactor(c.widthFactor);
    shape->setOblique(0.2);
    shape->setThickness(1.0);
    shape->setPosition(QeGePoint3d(1, 2, 0));
    ASSERT_EQ(shape->transformBy(c.matrix), 0);
    EXPECT_NEAR(shape->size(), c.size, 1e-12);
    EXPECT_NEAR(shape->widthFactor(), c.width, 1e-12);
    // With a size of 0 the angles and the thickness have no defined value, so those columns of the
    // last case are not compared.
    if (c.size > 0.0) {
      EXPECT_NEAR(shape->rotation(), c.rotation, 1e-12);
      EXPECT_NEAR(shape->oblique(), c.oblique, 1e-12);
    }
    EXPECT_FALSE(std::isnan(shape->widthFactor()));
    if (c.size > 0.0) {
      EXPECT_NEAR(shape->thickness(), c.thickness, 1e-12);
    }
  }
  QeDbShapePtr shape = add<QeDbShape>();
  shape->setNormal(QeGeVector3d(1, 0, 0));
  shape->setPosition(QeGePoint3d(3, 4, 5));
  QeGePoint3d origin;
  QeGeVector3d normal;
  ASSERT_EQ(shape->getPlane(origin, normal), 0);
  // The position is kept in the coordinate system of the normal. For a normal along x the third
  // coordinate runs along world x, so (3, 4, 5) gives a plane through x = 5.
  EXPECT_NEAR(origin.x, 5.0, 1e-12);
  EXPECT_EQ(normal, QeGeVector3d(1, 0, 0));
}

TEST_F(SimpleEntitiesTest, ShapeGroupsLeaveDefaultsOutAndRelease12KeepsItsForms) {
  QeDbShapePtr shape = add<QeDbShape>();
  shape->setShapeNumber(5);
  shape->setPosition(QeGePoint3d(1, 2, 3));
  const auto codesOf = [](const BlkDxfFiler& f) {
    std::vector<int> codes;
    for (const auto& g : f.groups) codes.push_back(g.code);
    return codes;
  };
  BlkDxfFiler plain;
  // A file leaves out the values that are still at their default.
  shape->writeDxfFields(&plain);
  std::vector<int> codes = codesOf(plain);
  // No name without a shape file: the number stands.
  EXPECT_EQ(std::vector<int>(codes.end() - 4, codes.end()), (std::vector<int>{100, 10, 40, 70}));
  BlkDxfFiler bag;
  bag.type = QeDbFilerType::kBag;
  shape->writeDxfFields(&bag);
  codes = codesOf(bag);
  // A filer that is no file gets every group, defaults included: thickness, rotation, width
  // factor, oblique angle and normal as well.
  EXPECT_EQ(std::vector<int>(codes.end() - 9, codes.end()), (std::vector<int>{100, 39, 10, 40, 70, 50, 41, 51, 210}));
  BlkDxfFiler old;
  // The old form has the coordinates as separate groups 10 and 20 with no 30 behind them, and
  // closes with the name in group 2 instead of the number.
  old.version = 11;
  shape->writeDxfR12Fields(&old);
  codes = codesOf(old);
  EXPECT_EQ(std::vector<int>(codes.end() - 4, codes.end()), (std::vector<int>{10, 20, 40, 2}));

  BlkDxfFiler in;
  in.version = 16;
  in.add(10, 1.0);
  in.add(20, 2.0);
  // The point comes without group 30, so the elevation in group 38 becomes its z.
  in.add(38, 5.0);
  in.add(40, 2.5);
  in.add(41, 0.75);
  QeDbShapePtr read = add<QeDbShape>();
  ASSERT_EQ(read->readDxfR12Fields(&in), 0);
  EXPECT_EQ(read->position(), QeGePoint3d(1, 2, 5));
  EXPECT_DOUBLE_EQ(read->size(), 2.5);
  EXPECT_DOUBLE_EQ(read->widthFactor(), 0.75);
}

TEST_F(SimpleEntitiesTest, ShapeWithoutStyleOrNumberIsReportedAndRemoved) {
  QeDbShapePtr shape = add<QeDbShape>();
  const QeDbObjectId id = shape->objectId();
  BlkAudit audit;
  audit.fix = true;
  shape->audit(&audit);
  std::vector<std::string> reports;
  for (const QeString& v : audit.values) reports.push_back(blkAscii(v));
  ASSERT_GE(reports.size(), 2u);
  // The two reports of the shape itself come last, behind whatever the general checks have added.
  EXPECT_EQ(reports[reports.size() - 2], "Shape Style (font file) is not set");
  EXPECT_EQ(reports.back(), "Shape number is not set");
  // There is nothing to repair such a shape with, so fixing means erasing it.
  EXPECT_TRUE(id.isErased());
  // Without a usable shape file nothing is drawn, and no name is found.
  QeDbShapePtr other = add<QeDbShape>();
  WorldRecorder world;
  EXPECT_TRUE(other->drawWorld(&world));
  EXPECT_TRUE(world.primitives.empty());
  EXPECT_EQ(other->setName(QeString(u"NOPE")), eQeRecordNotInTable);
  // The name is kept although it was not found in any shape file. The error code is the caller's
  // only sign of that.
  EXPECT_EQ(other->name(), QeString(u"NOPE"));
}

// ---------------------------------------------------------------------------
// Block markers

TEST_F(SimpleEntitiesTest, BlockBeginWritesTheFlagsOfItsRecordForEachRelease) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"XREF");
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block.get());
  // The three bits add up to 4 + 8 + 32 = 44. The release 12 form has no overlay and writes 4 + 32
  // = 36.
  for (std::uint8_t bit : {QeDbBlockFlags::kExternalReference, QeDbBlockFlags::kOverlay, QeDbBlockFlags::kResolved})
    impl->setFlag(bit, true);
  impl->xrefPath = QeString(u"parts.dwg");
  impl->setState(QeDbBlockState::kUnloaded, true);
  QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get());
  ASSERT_TRUE(QeDbBlockBegin::cast(begin.get()));
  // The path appears for versions 31 and 16 but not for 13, and group 71 for the unloaded state
  // only for 31.
  const struct {
    int version;
    bool r12;
    std::int64_t flags;
    bool pathGroups;
    std::int64_t unloaded;  // group 71, -1 when not written
  } cases[] = {{31, false, 44, true, 1}, {16, true, 36, true, -1}, {13, true, 36, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    BlkDxfFiler out;
    out.version = c.version;
    if (c.r12)
      begin->writeDxfR12Fields(&out);
    else
      begin->writeDxfFields(&out);
    // Group 71 can be absent, so -1 stands for a group that was not met. The path counts only when
    // its text is right.
    std::int64_t flags = -1, unloaded = -1;
    bool path = false;
    for (std::size_t i = 0; i < out.groups.size(); ++i) {
      if (out.groups[i].code == 70) flags = std::get<std::int64_t>(out.groups[i].value);
      if (out.groups[i].code == 71) unloaded = std::get<std::int64_t>(out.groups[i].value);
      if (out.groups[i].code == 1) path = out.textAt(i) == QeString(u"parts.dwg");
    }
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(unloaded, c.unloaded);
    EXPECT_EQ(path, c.pathGroups);
  }
  QeGeExtents3d box;
  // Neither marker has a shape of its own, so both refuse to give extents.
  EXPECT_EQ(QeDbBlockBegin::cast(begin.get())->geomExtentsImpl(box), eQeInvalidExtents);
  QeDbObjectPtr end = qedbblock::openBlockEnd(block.get());
  ASSERT_TRUE(QeDbBlockEnd::cast(end.get()));
  EXPECT_EQ(QeDbBlockEnd::cast(end.get())->geomExtentsImpl(box), eQeInvalidExtents);
}

// The file's block is the record's: a block read without a description or
// a path leaves the record without them.
TEST_F(SimpleEntitiesTest, BlockBeginHandsItsDescriptionAndPathToTheRecordEvenWhenEmpty) {
  const struct {
    const char16_t* description;  // null: no group 4
    const char16_t* path;
  } cases[] = {{u"front door", u"parts.dwg"}, {nullptr, u""}};
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"DOOR");
  // Old values are put in first. If the read left a field alone, they would still be there
  // afterwards.
  qedbBlockImpl(block.get())->description = QeString(u"old");
  qedbBlockImpl(block.get())->xrefPath = QeString(u"old.dwg");
  QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get(), QeDb::kForWrite);
  block->downgradeFromWrite();
  // The marker writes into its record while it reads, so this test must neither hold the record
  // for write nor keep it open.
  block.release();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description ? "with both" : "with neither");
    BlkDxfFiler in;
    in.db = db.get();
    in.addText(100, u"AcDbEntity");
    in.addText(8, u"0");
    in.addText(100, u"AcDbBlockBegin");
    in.addText(2, u"DOOR");
    in.add(70, std::int64_t(0));
    in.point(10, 0, 0, 0);
    in.addText(3, u"DOOR");
    in.addText(1, c.path);
    // In the second case group 4 is missing altogether, while the path is there but empty. Both
    // have to clear what the first case stored in the record.
    if (c.description) in.addText(4, c.description);
    ASSERT_EQ(begin->readDxfFields(&in), 0);
    QeDbObjectPtr record = begin->ownerId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(qedbBlockImpl(record.get())->description, QeString(c.description ? c.description : u""));
    EXPECT_EQ(qedbBlockImpl(record.get())->xrefPath, QeString(c.path));
  }
}

// The record a DXF BLOCK finds by its name is named last as the file
// spells it; model space, which either release's spelling finds, keeps its
// own name (anonymous records too: the corpus drawings' numbered blocks,
// which a recover must not renumber).
TEST_F(SimpleEntitiesTest, BlockBeginNamesItsRecordLastAsTheFileSpellsIt) {
  const struct {
    const char16_t* recordName;  // null: model space; "*": named by its BLOCK_RECORD as the file spells it
    const char16_t* fileName;
    const char16_t* named;
    const char16_t* shortNamed;  // the number of an anonymous block stays in the full name only
    bool recovering;
  } cases[] = {
      {u"Door", u"DOOR", u"DOOR", u"DOOR", false},
      {nullptr, u"*MODEL_SPACE", u"*Model_Space", u"*Model_Space", false},
      {nullptr, u"$MODEL_SPACE", u"*Model_Space", u"*Model_Space", false},
      {u"*U", u"*U7", u"*U7", u"*U", false},
      {u"*U", u"*U7", u"*U7", u"*U", true},
      {u"*D", u"*D13", u"*D13", u"*D", false},
      {u"*T", u"*T19", u"*T19", u"*T", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(blkAscii(QeString(c.fileName)) + (c.recovering ? " recovering" : ""));
    // For an anonymous block the record already has the file's spelling before the BLOCK is read,
    // as if its BLOCK_RECORD had been read first.
    QeDbObjectPtr begin =
        blockBeginOf(c.recordName, c.recordName && c.recordName[0] == u'*' ? c.fileName : nullptr);
    BlkDxfFiler in;
    in.db = db.get();
    in.addText(100, u"AcDbEntity");
    in.addText(8, u"0");
    in.addText(100, u"AcDbBlockBegin");
    in.addText(2, c.fileName);
    in.add(70, std::int64_t(0));
    in.point(10, 0, 0, 0);
    BlkAudit audit;
    audit.fix = true;
    // An attached audit is what makes the read a recovery.
    if (c.recovering) in.audit = &audit;
    const QeDbObjectId owner = begin->ownerId();
    ASSERT_EQ(begin->readDxfFields(&in), 0);
    // The marker must stay with its record and not move to another one that the name might match.
    EXPECT_EQ(begin->ownerId(), c.recordName ? owner : db->modelSpaceId());
    QeDbObjectPtr record = begin->ownerId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(qedbBlockImpl(record.get())->getName(), QeString(c.named));
    EXPECT_EQ(qedbBlockImpl(record.get())->shortName(), QeString(c.shortNamed));
    // A good name is no damage, so the recovery has nothing to report.
    EXPECT_TRUE(audit.values.empty());
  }
}

// A DWG BLOCK's anonymous name goes to its record at once: beside a name
// that is anonymous already, in place of one that is not. A reader that
// names the records at its end (the DWG loader) has it wait in the marker;
// any other controller does not. The spaces keep their names.
TEST_F(SimpleEntitiesTest, BlockBeginTakesAnAnonymousNameFromDwg) {
  struct NoObjects : QeDbFilerController {
    // The tests need a controller only for its setting, so it has no objects to hand out.
    QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  };
  struct ControlledFiler : BlkDwgFiler {
    using BlkDwgFiler::BlkDwgFiler;
    // Left null while the data is written and set just before reading, so the controller can
    // affect only the read.
    QeDbFilerController* reader = nullptr;
    QeDbFilerController* controller() const override { return reader; }
  };
  // Both controllers are made before the loop, since the table holds pointers to them.
  QeStaticRxObject<NoObjects> plainReader, deferringReader;
  deferringReader.setDefersBlockNames(true);
  const struct {
    const char16_t* recordName;  // null: model space
    const char16_t* fileName;
    QeDbFilerController* reader;
    const char16_t* shortName;
    const char16_t* fullName;
    const char16_t* pending;
  } cases[] = {
      {u"*U", u"*U5", nullptr, u"*U", u"*U5", u""},
      {u"PLAIN", u"*U5", nullptr, u"*U", u"*U5", u""},
      {u"PLAIN", u"*U5", &plainReader, u"*U", u"*U5", u""},
      {u"PLAIN", u"*U5", &deferringReader, u"PLAIN", u"PLAIN", u"*U5"},
      {nullptr, u"*MODEL_SPACE", nullptr, u"*Model_Space", u"*Model_Space", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(blkAscii(QeString(c.recordName ? c.recordName : u"model space")) + (c.reader ? " read" : ""));
    QeDbObjectPtr begin = blockBeginOf(c.recordName);
    ControlledFiler out(db.get(), QeDbFilerType::kFile, 31);
    // The qualified call writes the entity's part alone, and the name follows by hand. The
    // marker's data can thus carry a name that its record does not have.
    QeDbEntity::cast(begin.get())->QeDbEntity::writeDwgFields(&out);
    out.wrString(QeString(c.fileName));
    out.rewind();
    out.reader = c.reader;
    begin->readDwgFields(&out);
    QeDbObjectPtr record = begin->ownerId().openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(qedbBlockImpl(record.get())->shortName(), QeString(c.shortName));
    EXPECT_EQ(qedbBlockImpl(record.get())->getName(), QeString(c.fullName));
    EXPECT_EQ(static_cast<QeDbBlockBegin*>(begin.get())->pendingName(), QeString(c.pending));
  }
}

// A point on Defpoints draws on layer 0, but in a plain regeneration whose
// context sets the mode flag (a plot) it keeps its own layer.
TEST_F(SimpleEntitiesTest, APointOnDefpointsKeepsItsLayerWhereTheContextSaysSo) {
  // Only the id is needed later, so the table and the new layer are closed again at the end of the
  // block.
  QeDbObjectId defpoints;
  {
    QeDbObjectPtr table = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(u"Defpoints");
    defpoints = static_cast<QeDbSymbolTable*>(table.get())->add(layer.get());
  }
  QeDbPointPtr point = QeDbPoint::createObject();
  qedbblock::appendEntity(modelSpace.get(), point.get());
  ASSERT_EQ(point->setLayer(defpoints), 0);
  // Keeps the last layer that the draw asked for. Until then the id is null.
  struct LayerTraits : QeGiSubEntityTraits {
    QeDbObjectId layer;
    void setLayer(const QeOpaqueId& id) override { layer = id; }
  };
  struct FlaggedRecorder : BlkWorldRecorder {
    bool flag = false;
    mutable LayerTraits layers;
    bool contextFlag1() const override { return flag; }
    QeGiSubEntityTraits& subEntityTraits() const override { return layers; }
  };
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    FlaggedRecorder draw;
    draw.flag = flag;
    EXPECT_TRUE(point->drawWorldImpl(&draw));
    // Without the flag the id of Defpoints must not reach the traits, and the recorded layer is
    // the null id.
    EXPECT_EQ(draw.layers.layer, flag ? defpoints : QeDbObjectId());
  }
}

// ---------------------------------------------------------------------------
// Multiple insert

TEST_F(SimpleEntitiesTest, MultipleInsertDrawsItsGridWithAttributesPerCell) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"MARK");
  QeDbPointPtr mark = QeDbPoint::createObject();
  qedbblock::appendEntity(block.get(), mark.get());
  // The point is let go before the grid draws the block that contains it.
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
  // The cells come row by row, columns first. The spacing is not scaled with the insert: a scale
  // of 2 and a column spacing of 20 still put the second column at 120. A quarter turn sends the
  // columns up along y and the second row to x = 90.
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
    // Each cell draws the block's point as one polyline, whose first point is the place of that
    // cell.
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_TRUE(world.polylines[i][0].isEqualTo(c.at[i])) << i;
    // One attribute in a grid of 2 x 3 is drawn once for each cell, so six times.
    EXPECT_EQ(world.textsDrawn().size(), 6u);
  }
  std::vector<QeDbEntityPtr> pieces;
  // Both ways to explode are refused, each with an error code of its own.
  EXPECT_EQ(grid->explode(pieces), eQeNotApplicable);
  EXPECT_EQ(grid->explodeIntoOwnerBlock(modelSpace.get()), eQeCannotExplodeEntity);
}

}  // namespace
