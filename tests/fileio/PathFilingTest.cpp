// Scene paths: the motion path's DXF reading rules, the class version that
// makes a proxy, DWG filing, and the geometry of curve and point paths.

#include "DwgLoadSupport.h"
#include "tests/database/core/CoreTestFilers.h"

#include <memory>
#include <string>

#include "database/core/QeDbMemoryFilers.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/render/QeDbPaths.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePolyline3d.h"

namespace {

// Builds the groups of one object in the order given: the marker under code 100 first, then each
// pair. Values go in as 64-bit integers, flags under 290 included, so a case can be written as
// plain numbers.
MemoryDxfFiler pathGroups(const char16_t* marker, std::initializer_list<std::pair<int, int>> groups) {
  MemoryDxfFiler in;
  in.add(100, QeString(marker));
  for (const auto& [code, value] : groups) {
    // An id is stored as handle text, and the pair's second number is dropped: {340, 0} becomes
    // the text "0", the null handle.
    if (code == 340) in.add(code, QeString(u"0"));
    else in.add(code, std::int64_t(value));
  }
  return in;
}

}  // namespace

class PathFiling : public DwgLoadTest {};

// Each case reads into a new path, so 30, 30 and false in the expected columns mean the read left
// that field alone. In the first case the leading 90 is taken as the version, 7 goes to
// firstValue, and secondValue keeps its 30.
TEST_F(PathFiling, MotionPathDxfRules) {
  struct Case {
    const char* name;
    MemoryDxfFiler in;
    // The code readDxfFields returns; 0 is success, also when the marker is another class's and
    // nothing is read.
    int result;
    int first, second;
    bool flag;
  } cases[] = {
      {"one value after the version", pathGroups(u"AcDbMotionPath", {{90, 1}, {90, 7}}), 0, 7, 30, false},
      {"later values and flags ignored",
       pathGroups(u"AcDbMotionPath", {{90, 1}, {340, 0}, {340, 0}, {340, 0}, {340, 0}, {90, 4}, {90, 5}, {90, 6},
                                      {290, 1}, {290, 0}}),
       0, 4, 5, true},
      {"data starting with 340", pathGroups(u"AcDbMotionPath", {{340, 0}, {90, 1}}), eQeInvalidGroupCode, 30, 30,
       false},
      {"another class version", pathGroups(u"AcDbMotionPath", {{90, 2}, {90, 9}}), eQeMakeMeProxy, 30, 30, false},
      {"no marker", pathGroups(u"AcDbOther", {{90, 1}, {90, 9}}), 0, 30, 30, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeSmartPtr<QeDbMotionPath> path = QeDbMotionPath::createObject();
    // Checked without stopping, so the fields are compared after a refused read too: with version
    // 2, the 9 behind it must not reach firstValue.
    EXPECT_EQ(path->readDxfFields(&c.in), c.result);
    EXPECT_EQ(path->pathImpl()->firstValue, c.first);
    EXPECT_EQ(path->pathImpl()->secondValue, c.second);
    EXPECT_EQ(path->pathImpl()->flag, c.flag);
  }
}

TEST_F(PathFiling, PathsComeBackFromDwgAndDxf) {
  QeSmartPtr<QeDbMotionPath> motion = QeDbMotionPath::createObject();
  // All three values differ from those of a new path (30, 30, false), so a field that the read
  // skips shows up.
  motion->pathImpl()->firstValue = 12;
  motion->pathImpl()->secondValue = -3;
  motion->pathImpl()->flag = true;
  QeSmartPtr<QeDbPointPath> point = QeDbPointPath::createObject();
  point->pointImpl()->point = QeGePoint3d(1, 2, 3);
  {
    // Both objects share one filer, one behind the other, so the reads below must keep the order
    // of the writes.
    QeDbCopyFiler filer(nullptr, QeDbFilerType::kCopy);
    motion->writeDwgFields(&filer);
    point->writeDwgFields(&filer);
    // Without this the reads would start at the end of what was just written.
    filer.rewind();
    QeSmartPtr<QeDbMotionPath> motionBack = QeDbMotionPath::createObject();
    QeSmartPtr<QeDbPointPath> pointBack = QeDbPointPath::createObject();
    motionBack->readDwgFields(&filer);
    pointBack->readDwgFields(&filer);
    EXPECT_EQ(motionBack->pathImpl()->firstValue, 12);
    EXPECT_EQ(motionBack->pathImpl()->secondValue, -3);
    EXPECT_TRUE(motionBack->pathImpl()->flag);
    EXPECT_EQ(pointBack->pointImpl()->point, QeGePoint3d(1, 2, 3));
  }
  MemoryDxfFiler dxf;
  motion->writeDxfFields(&dxf);
  std::vector<int> codes;
  // Only the codes and their order are compared. The tail is counted back from the end, so it
  // doesn't depend on how many groups the base classes write, but there must be at least eight in
  // all.
  for (const DxfGroup& g : dxf.groups) codes.push_back(g.code);
  // After the object's own groups: the marker, the version, three ids, two values, the flag.
  const std::vector<int> tail(codes.end() - 8, codes.end());
  EXPECT_EQ(tail, (std::vector<int>{100, 90, 340, 340, 340, 90, 90, 290}));

  // A DWG class version other than 1 stops the read.
  QeDbCopyFiler wrong(nullptr, QeDbFilerType::kCopy);
  QeSmartPtr<QeDbPointPath> base = QeDbPointPath::createObject();
  // The qualified call files the QeDbObject part alone, so the 2 that follows lands where the
  // point path expects its class version.
  base->QeDbObject::writeDwgFields(&wrong);
  wrong.wrInt32(2);
  wrong.rewind();
  QeSmartPtr<QeDbPointPath> refused = QeDbPointPath::createObject();
  // readDwgFields is not asked for a return value here; the refusal arrives as the code
  // dwgResultOf gives for the lambda.
  EXPECT_EQ(dwgResultOf([&] { refused->readDwgFields(&wrong); }), eQeMakeMeProxy);
}

class PathGeometry : public PathFiling {
protected:
  QeDbDatabasePtr db;
  void SetUp() override {
    db = dwgNewDatabase();
    db->initializeNew(1);
  }
  // Appends the entity to model space and returns its id. The caller's pointer still holds the
  // entity afterwards, so the tests clear it before asking for geometry.
  QeDbObjectId add(QeDbEntity* entity) {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    return qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(model.get()), entity);
  }
  // Asks a temporary curve path, which knows nothing but the entity's id, for its curve. The path
  // is gone on return, while the curve belongs to the caller's pointer and replaces what that
  // held.
  int geometryOf(const QeDbObjectId& id, std::unique_ptr<QeGeCurve3d>& curve) {
    QeSmartPtr<QeDbCurvePath> path = QeDbCurvePath::createObject();
    path->curveImpl()->entityId = id;
    return path->geometry(curve);
  }
};

TEST_F(PathGeometry, CurvesOfTheNamedEntities) {
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setCenter(QeGePoint3d(1, 2, 3));
  circle->setRadius(4.0);
  const QeDbObjectId circleId = add(circle.get());
  // Lets go of the circle, which was open for writing, so that the path can open it through its
  // id.
  circle = QeSmartPtr<QeDbCircle>();
  std::unique_ptr<QeGeCurve3d> curve;
  ASSERT_EQ(geometryOf(circleId, curve), 0);
  // The cast below is unchecked, so a wrong type has to end the test here.
  ASSERT_EQ(curve->type(), QeGe::kCircArc3d);
  // Borrowed from curve: it must not be used once the next geometryOf call has replaced the curve.
  auto* arc = static_cast<QeGeCircArc3d*>(curve.get());
  EXPECT_EQ(arc->center(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(arc->radius(), 4.0);
  EXPECT_TRUE(arc->isClosed());

  // A closed lightweight polyline: its points joined straight, the first
  // again at the end, whatever its bulges.
  QeSmartPtr<QeDbPolyline> square = QeDbPolyline::createObject();
  const QeGePoint2d corners[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // Only the second corner has a bulge, so the side from (2, 0) to (2, 2) is curved in the entity
  // and must still come out straight.
  for (unsigned i = 0; i < 4; ++i) square->addVertexAt(i, corners[i], i == 1 ? 0.5 : 0.0, -1.0, -1.0);
  square->setClosed(true);
  square->setElevation(5.0);
  const QeDbObjectId squareId = add(square.get());
  square = QeSmartPtr<QeDbPolyline>();
  ASSERT_EQ(geometryOf(squareId, curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kPolyline3d);
  auto* polyline = static_cast<QeGePolyline3d*>(curve.get());
  // Four corners and the first one repeated.
  ASSERT_EQ(polyline->numFitPoints(), 5);
  EXPECT_EQ(polyline->fitPointAt(4), polyline->fitPointAt(0));
  EXPECT_EQ(polyline->fitPointAt(2), QeGePoint3d(2, 2, 5));

  // A 2D polyline: in world coordinates, simple vertices of a simple or
  // curve-fit one, only the fit vertices of a spline-fit one; no vertex
  // taken gives 4.
  struct Flat {
    int fitKind;
    std::uint8_t flags[3];
    // Expected number of points, the repeated first one included; 0 stands for a refusal.
    int points;
  };
  // Second row: the vertex flagged 1 is left out, and two vertices plus the repeated first make 3.
  // Third row: the vertex flagged 16 is left out and the two flagged 8 stay, again 3. In the last
  // row nothing is left.
  const Flat flats[] = {{0, {0, 0, 0}, 4}, {1, {0, 1, 0}, 3}, {2, {16, 8, 8}, 3}, {3, {16, 16, 16}, 0}};
  for (const Flat& f : flats) {
    SCOPED_TRACE(f.fitKind);
    QeSmartPtr<QeDb2dPolyline> flat = QeDb2dPolyline::createObject();
    // With this normal the plane's x axis is world -x and its y axis stays, so (2, 1) at elevation
    // 2 becomes (-2, 1, -2).
    flat->setNormal(QeGeVector3d(0, 0, -1));
    flat->setElevation(2.0);
    const QeDbObjectId flatId = add(flat.get());
    for (int i = 0; i < 3; ++i) {
      QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
      // Each vertex has its own x, so the first point of the path tells which vertex was taken
      // first: x is 2 in the spline-fit case, where vertex 0 is dropped.
      v->setPosition(QeGePoint3d(i + 1, 1, 0));
      v->vertexImpl()->m_vertexFlags = f.flags[i];
      flat->appendVertex(v.get());
    }
    flat->setFitKind(f.fitKind);
    flat->setClosedFlag();
    flat = QeSmartPtr<QeDb2dPolyline>();
    std::unique_ptr<QeGeCurve3d> path;
    if (f.points == 0) {
      EXPECT_EQ(geometryOf(flatId, path), eQeNotApplicable);
      // There is no curve to cast or measure in this case.
      continue;
    }
    ASSERT_EQ(geometryOf(flatId, path), 0);
    ASSERT_EQ(path->type(), QeGe::kPolyline3d);
    auto* through = static_cast<QeGePolyline3d*>(path.get());
    ASSERT_EQ(through->numFitPoints(), f.points);
    EXPECT_EQ(through->fitPointAt(f.points - 1), through->fitPointAt(0));
    // The plane's normal is -z: x turns over and z is minus the elevation.
    EXPECT_TRUE(through->fitPointAt(0).isEqualTo(QeGePoint3d(f.fitKind >= 2 ? -2 : -1, 1, -2))) << through->fitPointAt(0).x;
  }

  // Null, or an entity that is no path: 4 and no curve.
  QeSmartPtr<QeDbText> text = QeDbText::createObject();
  const QeDbObjectId textId = add(text.get());
  text = QeSmartPtr<QeDbText>();
  for (const QeDbObjectId& id : {QeDbObjectId(), textId}) {
    // Starts empty in each round, so the check below proves that the refused call put nothing in
    // it.
    std::unique_ptr<QeGeCurve3d> none;
    EXPECT_EQ(geometryOf(id, none), eQeNotApplicable);
    EXPECT_FALSE(none);
  }

  QeSmartPtr<QeDbPointPath> point = QeDbPointPath::createObject();
  point->pointImpl()->point = QeGePoint3d(1, 2, 3);
  // A point path holds its own point and needs no entity or database. The curve still holds the
  // square's polyline until this call replaces it with a segment of zero length.
  ASSERT_EQ(point->geometry(curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kLineSeg3d);
  auto* segment = static_cast<QeGeLineSeg3d*>(curve.get());
  EXPECT_EQ(segment->startPoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(segment->endPoint(), QeGePoint3d(1, 2, 3));
}

// A line, an arc, an ellipse and a spline become the curves of their own
// kinds, with the entity's values.
TEST_F(PathGeometry, CurvesOfLinesArcsEllipsesAndSplines) {
  std::unique_ptr<QeGeCurve3d> curve;
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(1, 2, 3));
  line->setEndPoint(QeGePoint3d(4, 5, 6));
  const QeDbObjectId lineId = add(line.get());
  line = QeSmartPtr<QeDbLine>();
  ASSERT_EQ(geometryOf(lineId, curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kLineSeg3d);
  EXPECT_EQ(static_cast<QeGeLineSeg3d*>(curve.get())->startPoint(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(static_cast<QeGeLineSeg3d*>(curve.get())->endPoint(), QeGePoint3d(4, 5, 6));

  QeSmartPtr<QeDbArc> arc = QeDbArc::createObject();
  arc->setCenter(QeGePoint3d(1, 1, 0));
  arc->setRadius(2.0);
  arc->setStartAngle(0.5);
  arc->setEndAngle(2.0);
  const QeDbObjectId arcId = add(arc.get());
  arc = QeSmartPtr<QeDbArc>();
  ASSERT_EQ(geometryOf(arcId, curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kCircArc3d);
  auto* circular = static_cast<QeGeCircArc3d*>(curve.get());
  EXPECT_EQ(circular->radius(), 2.0);
  // Angles are compared with a tolerance, as they may be computed again on the way; the radius is
  // expected exactly.
  EXPECT_NEAR(circular->startAng(), 0.5, 1e-12);
  EXPECT_NEAR(circular->endAng(), 2.0, 1e-12);
  // An arc and a full circle give the same curve type, so this is what tells them apart.
  EXPECT_FALSE(circular->isClosed());

  // Unit axes, and the axis lengths as radii.
  QeSmartPtr<QeDbEllipse> ellipse = QeDbEllipse::createObject();
  // The major axis has length 4 and the ratio is 0.5, so the minor radius is 4 * 0.5 = 2. The
  // minor axis is the normal crossed with the major direction, z x x = y, and comes back with unit
  // length.
  ellipse->set(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(4, 0, 0), 0.5, 0.0, 3.0);
  const QeDbObjectId ellipseId = add(ellipse.get());
  ellipse = QeSmartPtr<QeDbEllipse>();
  ASSERT_EQ(geometryOf(ellipseId, curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kEllipArc3d);
  auto* elliptic = static_cast<QeGeEllipArc3d*>(curve.get());
  EXPECT_NEAR(elliptic->majorRadius(), 4.0, 1e-12);
  EXPECT_NEAR(elliptic->minorRadius(), 2.0, 1e-12);
  EXPECT_TRUE(elliptic->minorAxis().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_NEAR(elliptic->endAng(), 3.0, 1e-12);

  QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
  const std::vector<QeGePoint3d> controls = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  // Degree 3 with four control points takes 4 + 3 + 1 = 8 knots; four equal ones at each end make
  // the curve start and finish on its outer control points.
  spline->setNurbsData(3, false, false, controls, {0, 0, 0, 0, 1, 1, 1, 1}, {});
  const QeDbObjectId splineId = add(spline.get());
  spline = QeSmartPtr<QeDbSpline>();
  ASSERT_EQ(geometryOf(splineId, curve), 0);
  ASSERT_EQ(curve->type(), QeGe::kNurbCurve3d);
  auto* nurbs = static_cast<QeGeNurbCurve3d*>(curve.get());
  EXPECT_EQ(nurbs->degree(), 3);
  // Must hold before a control point is fetched by index.
  ASSERT_EQ(nurbs->numControlPoints(), 4);
  EXPECT_EQ(nurbs->controlPointAt(2), QeGePoint3d(3, 2, 0));
}
