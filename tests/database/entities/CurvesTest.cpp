// Circles, arcs, ellipses, splines and the three polylines: their curve
// queries against the geometry library's curves of the same data, the
// segment walks of the polylines, and what their readers make of odd input.
#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "BlockReferenceDrawSupport.h"
#include "BlockReferenceTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDb3dPolylineCache.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbHelix.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeEntityContainer.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeCircArc2d.h"
#include "database/entities/curves/QeDbPolylineSettings.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/text/QeDbMText.h"
#include "database/entities/curves/QePolylineBase.h"
#include "database/entities/QeDbGsPath.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolyline2d.h"
#include "tests/database/core/HostVariablesScope.h"

namespace {

// These are the digits needed to name the double nearest to pi, so comparisons at 1e-12, and at
// 1e-15 for the stored arc angles, measure the code under test and not the constant.
constexpr double kPi = 3.141592653589793;

// The members db and modelSpace that the tests use are not declared here; they come from the base
// fixture. The two static helpers take plain base-class pointers, so one check serves circles,
// ellipses, splines and all the polylines.
class CurvesTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    // GoogleTest runs this before each test of the fixture, so the registration below happens
    // again and again in one process. It therefore has to accept classes that are already
    // registered, which TheVertexClassIsRegisteredOnce checks by calling it once more.
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
  }

  // Files the entity in model space and hands the same pointer back, so that creating and filing
  // fit in one expression. The entity then has an object id and is still held through this
  // pointer; a test that wants to open it again by its id first calls release() on the pointer.
  template <class T>
  QeSmartPtr<T> add(QeSmartPtr<T> entity) {
    db->addObject(entity.get(), modelSpace->objectId());
    return entity;
  }

  // Start and end points equal the points at the ends of the range, and the
  // pieces of an explode add up to the curve's length.
  static void expectConsistent(const QeDbCurve* curve) {
    // A failing ASSERT_ leaves only this helper, which is why it returns void. The calling test
    // records the failure and carries on with its next statement, so later checks there may fail
    // for the same cause.
    double s = 0.0, e = 0.0;
    ASSERT_EQ(curve->startParamOfCurve(s), 0);
    ASSERT_EQ(curve->endParamOfCurve(e), 0);
    QeGePoint3d start, end, atStart, atEnd;
    ASSERT_EQ(curve->startPointOfCurve(start), 0);
    ASSERT_EQ(curve->endPointOfCurve(end), 0);
    ASSERT_EQ(curve->pointAtParam(s, atStart), 0);
    ASSERT_EQ(curve->pointAtParam(e, atEnd), 0);
    EXPECT_TRUE(start.isEqualTo(atStart, QeGeTolerance(1e-9, 1e-9)));
    EXPECT_TRUE(end.isEqualTo(atEnd, QeGeTolerance(1e-9, 1e-9)));
  }

  // Adds up the lengths of the pieces an explode gives. The function returns a value, so ASSERT_
  // cannot be used in it; the checks are EXPECT_ and the sum is formed even after one has failed.
  // Callers compare the result with the curve's own length, for example 3 + 4 + 5 = 12 for a
  // closed triangle.
  static double explodedLength(const QeDbEntity* entity) {
    std::vector<QeDbEntityPtr> pieces;
    // explode is not a const method while the callers hold const curves, hence the cast. The
    // pieces come back as new entities in the vector, which owns them through its smart pointers.
    EXPECT_EQ(const_cast<QeDbEntity*>(entity)->explode(pieces), 0);
    double total = 0.0;
    for (const QeDbEntityPtr& piece : pieces) {
      auto* curve = QeDbCurve::cast(piece.get()).get();
      EXPECT_TRUE(QeDbLine::cast(piece.get()) || QeDbArc::cast(piece.get()));
      double e = 0.0, l = 0.0;
      curve->endParamOfCurve(e);
      // Distance is counted from the start of the curve, so the distance at the end parameter is
      // the whole length of the piece.
      curve->distanceAtParam(e, l);
      total += l;
    }
    return total;
  }
};

TEST_F(CurvesTest, CircleAndArcAnswerLikeTheGeometryArcOfTheirData) {
  QeDbCirclePtr circle = add(QeDbCircle::createObject());
  circle->setCenter(QeGePoint3d(1, 2, 3));
  circle->setRadius(2.0);
  // The normal is neither a world axis nor of unit length. The comparison curve is built from
  // circle->normal(), the value as the circle gives it back, so both curves lie in exactly the
  // same plane whatever the setter did to the length.
  circle->setNormal(QeGeVector3d(0, 1, 1));
  QeGeVector3d x(1, 0, 0);
  // A circle's parameter is an angle from the x axis of its own plane. Turning the world x axis
  // through planeToWorld gives that axis; had the comparison arc started at another direction, its
  // points would be off by a constant angle at each parameter.
  x.transformBy(QeGeMatrix3d::planeToWorld(circle->normal()));
  const QeGeCircArc3d ge(QeGePoint3d(1, 2, 3), circle->normal(), x, 2.0, 0.0, 2 * kPi);
  for (double t : {0.0, 0.5, 2.0, 5.5}) {
    SCOPED_TRACE(t);
    QeGePoint3d p;
    ASSERT_EQ(circle->pointAtParam(t, p), 0);
    EXPECT_TRUE(p.isEqualTo(ge.evalPoint(t), QeGeTolerance(1e-9, 1e-9)));
    double back = -1.0;
    ASSERT_EQ(circle->paramAtPoint(p, back), 0);
    EXPECT_NEAR(back, t, 1e-9);
    double d = 0.0;
    ASSERT_EQ(circle->distanceAtParam(t, d), 0);
    // On a circle the distance is the radius times the angle: with radius 2 the parameter 5.5 lies
    // 11 units from the start. All the sampled parameters are below 2 pi, so paramAtPoint can give
    // back the very number that went in.
    EXPECT_NEAR(d, ge.length(0.0, t), 1e-9);
  }
  double area = 0.0;
  ASSERT_EQ(circle->enclosedArea(area), 0);
  EXPECT_NEAR(area, 4 * kPi, 1e-12);
  expectConsistent(circle.get());

  // An arc from 350 to 10 degrees runs through 0 and ends at 10 + 360.
  QeDbArcPtr arc = add(QeDbArc::createObject());
  // Centre and normal are left as a new arc has them. The point (1, 0, 0) used below is on the arc
  // only because that centre is the origin and the radius is 1.
  arc->setRadius(1.0);
  arc->setStartAngle(350 * kPi / 180);
  arc->setEndAngle(10 * kPi / 180);
  double e = 0.0;
  ASSERT_EQ(arc->endParamOfCurve(e), 0);
  // The stored end angle of 10 degrees is smaller than the start, so the parameter range goes on
  // past the full turn: from 350 to 370 degrees, or about 6.109 to 6.458. A parameter range never
  // runs backwards here.
  EXPECT_NEAR(e, 370 * kPi / 180, 1e-12);
  QeGePoint3d p;
  // 2.0 radians is about 115 degrees and lies outside that range, also after adding a whole turn.
  // It is refused instead of being answered with a point of the full circle.
  EXPECT_EQ(arc->pointAtParam(2.0, p), eQeInvalidInput);
  double t = 0.0;
  ASSERT_EQ(arc->paramAtPoint(QeGePoint3d(1, 0, 0), t), 0);
  // The point stands at angle 0, which is not in the range from 6.109 to 6.458. The answer has to
  // be the same direction one turn later, 2 pi, so that pointAtParam accepts it again.
  EXPECT_NEAR(t, 2 * kPi, 1e-12);
  expectConsistent(arc.get());

  // Half and quarter circles: the area between the arc and its chord.
  const struct {
    double start, end, area;
  } areas[] = {{0, kPi, kPi / 2}, {0, kPi / 2, kPi / 4 - 0.5}};
  for (const auto& c : areas) {
    arc->setStartAngle(c.start);
    arc->setEndAngle(c.end);
    ASSERT_EQ(arc->enclosedArea(area), 0);
    EXPECT_NEAR(area, c.area, 1e-12);
  }
}

TEST_F(CurvesTest, WithoutAnExtensionTheForwardedQueriesAreNotImplemented) {
  QeDbCirclePtr circle = add(QeDbCircle::createObject());
  circle->setRadius(1.0);
  // The point starts with coordinates no answer would have. A query that refuses must leave it as
  // it was, and the comparison further down would show any write to it.
  QeGePoint3d point(7, 7, 7);
  std::vector<QeDbEntityPtr> curves;
  EXPECT_EQ(circle->getClosestPointTo(QeGePoint3d(), point), eQeNotImplementedYet);
  EXPECT_EQ(circle->getClosestPointToInDirection(QeGePoint3d(), QeGeVector3d(0, 0, 1), point), eQeNotImplementedYet);
  EXPECT_EQ(point, QeGePoint3d(7, 7, 7));
  EXPECT_EQ(circle->offsetCurves(1.0, curves), eQeNotImplementedYet);
  EXPECT_EQ(circle->getOffsetCurvesGivenPlaneNormal(QeGeVector3d(0, 0, 1), 1.0, curves), eQeNotImplementedYet);
  EXPECT_EQ(circle->getSplitCurvesAtPoints({QeGePoint3d(1, 0, 0)}, curves), eQeNotImplementedYet);
  EXPECT_EQ(circle->getSplitCurvesAtParams({1.0}, curves), eQeNotImplementedYet);
  // Null arguments are enough here: without an extension the code eQeNotImplementedYet is the
  // whole answer, whatever the arguments are. The vector curves is likewise expected to be still
  // empty at the end.
  EXPECT_EQ(circle->extensionQueryA(nullptr, nullptr), eQeNotImplementedYet);
  EXPECT_EQ(circle->extensionQueryB(nullptr, nullptr, nullptr), eQeNotImplementedYet);
  EXPECT_EQ(circle->extensionQueryC(nullptr, nullptr), eQeNotImplementedYet);
  EXPECT_EQ(circle->extensionQueryD(1.0), eQeNotImplementedYet);
  EXPECT_EQ(circle->extensionQueryE(nullptr), eQeNotImplementedYet);
  EXPECT_EQ(circle->unimplementedQueryA(nullptr, nullptr, nullptr), eQeNotImplementedYet);
  EXPECT_EQ(circle->unimplementedQueryB(nullptr, nullptr), eQeNotImplementedYet);
  EXPECT_TRUE(curves.empty());
}

// Answers 21 from every slot and keeps what it was handed.
class RecordingCurvePE : public QeDbCurvePE {
public:
  // The curve of the latest call. The tests set it back to null before a call, so that a call
  // which never reached the extension cannot pass on what an earlier one left behind.
  const QeDbCurve* curve = nullptr;
  // Plain pointers kept for comparing addresses only; nothing is owned, and a null argument is
  // stored as a null entry. The five lettered queries fill the list in the order of their
  // parameters, the others leave it empty.
  std::vector<const QeRxObject*> args;
  double value = 0.0;

  int extensionQueryA(const QeDbCurve* c, QeRxObject* first, QeRxObject* second) override {
    return hand(c, {first, second});
  }
  int extensionQueryB(const QeDbCurve* c, QeRxObject* first, QeRxObject* second, QeRxObject* third) override {
    return hand(c, {first, second, third});
  }
  int extensionQueryC(const QeDbCurve* c, QeRxObject* first, QeRxObject* second) override {
    return hand(c, {first, second});
  }
  int extensionQueryD(const QeDbCurve* c, double v) override {
    // A number does not fit in the list of object pointers, so it is kept apart. The list is still
    // replaced by an empty one, which shows that no object came with the call.
    value = v;
    return hand(c, {});
  }
  int extensionQueryE(const QeDbCurve* c, QeRxObject* first) override { return hand(c, {first}); }
  int offsetCurves(const QeDbCurve* c, double, std::vector<QeDbEntityPtr>&) override { return hand(c, {}); }
  int getOffsetCurvesGivenPlaneNormal(const QeDbCurve* c, const QeGeVector3d&, double,
                                      std::vector<QeDbEntityPtr>&) override {
    return hand(c, {});
  }
  int getSplitCurvesAtPoints(const QeDbCurve* c, const std::vector<QeGePoint3d>&,
                             std::vector<QeDbEntityPtr>&) override {
    return hand(c, {});
  }
  int getSplitCurvesAtParams(const QeDbCurve* c, const std::vector<double>&, std::vector<QeDbEntityPtr>&) override {
    return hand(c, {});
  }
  int getClosestPointToInDirection(const QeDbCurve* c, const QeGePoint3d&, const QeGeVector3d&, QeGePoint3d&,
                                   bool) override {
    return hand(c, {});
  }
  int getClosestPointTo(const QeDbCurve* c, const QeGePoint3d&, QeGePoint3d&, bool) override { return hand(c, {}); }

private:
  // Every override ends here. The list is replaced, not extended, so it describes one call only.
  // The 21 goes back through the curve's method to the test, and finding it there proves that the
  // extension's own return value is what the caller gets, without being turned into success or
  // into another code.
  int hand(const QeDbCurve* c, std::initializer_list<const QeRxObject*> given) {
    curve = c;
    args = given;
    return 21;
  }
};

TEST_F(CurvesTest, AnAttachedExtensionGetsTheCurveFirstAndTheArgumentsInTheirOrder) {
  QeDbLinePtr line = add(QeDbLine::createObject());
  // These three lines stay outside the database. Only their addresses matter, and three different
  // ones are needed to notice arguments that were swapped on the way.
  QeDbLinePtr a = QeDbLine::createObject();
  QeDbLinePtr b = QeDbLine::createObject();
  QeDbLinePtr c = QeDbLine::createObject();
  // The extension lives on the stack while the class descriptor, which outlives the test, keeps a
  // pointer to it. It must be taken off again before the scope ends. For the same reason the
  // checks in between are EXPECT_: a failing ASSERT_ would return from the test with the
  // registration still in place. The two extension tests that follow keep to this as well.
  QeStaticRxObject<RecordingCurvePE> extension;
  QeDbLine::desc()->addProtocol(QeDbCurvePE::desc(), &extension);
  struct Case {
    const char* name;
    std::function<int()> call;
    std::vector<const QeRxObject*> args;
  };
  // The calls are chosen so that order and nulls count: B hands on c, b, a in reverse, and C has a
  // null second argument that must arrive as a null entry and not be dropped. D has no object at
  // all and is checked through the number 2.5 after the loop.
  const Case cases[] = {
      {"A", [&] { return line->extensionQueryA(a.get(), b.get()); }, {a.get(), b.get()}},
      {"B", [&] { return line->extensionQueryB(c.get(), b.get(), a.get()); }, {c.get(), b.get(), a.get()}},
      {"C", [&] { return line->extensionQueryC(b.get(), nullptr); }, {b.get(), nullptr}},
      {"D", [&] { return line->extensionQueryD(2.5); }, {}},
      {"E", [&] { return line->extensionQueryE(c.get()); }, {c.get()}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    extension.curve = nullptr;
    extension.args = {line.get()};  // nothing any case hands on
    EXPECT_EQ(k.call(), 21);
    EXPECT_EQ(extension.curve, line.get());
    EXPECT_EQ(extension.args, k.args);
  }
  EXPECT_EQ(extension.value, 2.5);
  QeDbLine::desc()->removeProtocol(QeDbCurvePE::desc());
  // With the registration gone the same call falls back to the answer of a curve without an
  // extension, which also shows that nothing kept the old pointer.
  EXPECT_EQ(line->extensionQueryE(a.get()), eQeNotImplementedYet);
}

// An extension registered on a class answers for the classes below it
// until one of them registers its own: the nearest class's extension wins.
TEST_F(CurvesTest, TheExtensionOfTheNearestClassAnswers) {
  QeDbLinePtr line = QeDbLine::createObject();
  QeDbArcPtr arc = QeDbArc::createObject();
  QeStaticRxObject<RecordingCurvePE> onCurves, onLines;
  // queryProtocol gives its result with a reference the caller has to release, so the smart
  // pointer adopts it without counting once more and releases it on return. The bare pointer stays
  // good for comparing because the extensions belong to the test's stack, not to that reference.
  auto answer = [](const QeRxObject* object) {
    QeRxObjectPtr found(object->queryProtocol(QeDbCurvePE::desc()), kQeAdoptRef);
    return found.get();
  };
  QeDbCurve::desc()->addProtocol(QeDbCurvePE::desc(), &onCurves);
  EXPECT_EQ(answer(line.get()), &onCurves);
  EXPECT_EQ(answer(arc.get()), &onCurves);
  // The line class now has an extension of its own, nearer than the one on the curve class. The
  // arc class does not derive from the line class, so the arc must go on getting the curves'
  // extension.
  QeDbLine::desc()->addProtocol(QeDbCurvePE::desc(), &onLines);
  EXPECT_EQ(answer(line.get()), &onLines);
  EXPECT_EQ(answer(arc.get()), &onCurves);
  QeDbLine::desc()->removeProtocol(QeDbCurvePE::desc());
  // Both registrations have to go: with the one on the curve class left, the line would find it
  // again and the last check would not see null.
  QeDbCurve::desc()->removeProtocol(QeDbCurvePE::desc());
  EXPECT_EQ(answer(line.get()), nullptr);
}

// A spline extension answers the spline's parameter at a point and its
// enclosed area in place of the curve; without one the curve answers.
TEST_F(CurvesTest, AnAttachedSplineExtensionAnswersParameterAndArea) {
  // The answers are picked so that the spline could not have given them: ten times x lies outside
  // its parameter range for the point asked, and the area comes together with a failing code. That
  // way both the value and the code are seen to pass through unchanged.
  struct Extension : QeDbSplinePE {
    const QeDbSpline* asked = nullptr;
    int paramAtPoint(const QeDbSpline* spline, const QeGePoint3d& point, double& param) override {
      asked = spline;
      param = point.x * 10.0;
      return 0;
    }
    int enclosedArea(const QeDbSpline* spline, double& area) override {
      asked = spline;
      area = 42.0;
      return eQeNotApplicable;
    }
  };
  QeDbSplinePtr spline = add(QeDbSpline::createObject());
  // Degree 1 over the knots 0, 0, 1, 1 is a straight line run at even speed, 4 units long. The
  // parameter at a point on it is x / 4, so x = 1 gives 0.25 and x = 3 gives 0.75.
  spline->setNurbsData(1, false, false, {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0)}, {0, 0, 1, 1}, {});
  double param = -1.0, area = -1.0;
  ASSERT_EQ(spline->paramAtPoint(QeGePoint3d(1, 0, 0), param), 0);
  EXPECT_NEAR(param, 0.25, 1e-9);
  // One unit off the line there is no parameter to give. The same question is asked again below
  // with the extension in place, where it must succeed.
  EXPECT_EQ(spline->paramAtPoint(QeGePoint3d(1, 1, 0), param), eQeInvalidInput);
  QeStaticRxObject<Extension> extension;
  QeDbSpline::desc()->addProtocol(QeDbSplinePE::desc(), &extension);
  // Off the curve too: what the extension says goes.
  EXPECT_EQ(spline->paramAtPoint(QeGePoint3d(1, 1, 0), param), 0);
  EXPECT_EQ(param, 10.0);
  EXPECT_EQ(extension.asked, spline.get());
  // Cleared so that the next comparison shows enclosedArea reaching the extension and not the
  // pointer left from paramAtPoint.
  extension.asked = nullptr;
  EXPECT_EQ(spline->enclosedArea(area), eQeNotApplicable);
  EXPECT_EQ(area, 42.0);
  EXPECT_EQ(extension.asked, spline.get());
  QeDbSpline::desc()->removeProtocol(QeDbSplinePE::desc());
  ASSERT_EQ(spline->paramAtPoint(QeGePoint3d(3, 0, 0), param), 0);
  EXPECT_NEAR(param, 0.75, 1e-9);
  // Registered once: a second registration is refused.
  EXPECT_EQ(blkErrorCode([] { QeDbSplinePE::rxInit(); }), eQeExtendedError);
}

TEST_F(CurvesTest, ArcAnglesAreBroughtIntoOneTurn) {
  QeDbArcPtr arc = add(QeDbArc::createObject());
  // An angle is moved by whole turns into the range from 0 to 2 pi. 7.0 becomes about 0.717 and
  // -0.5 about 5.783, while 1.0 is left alone. A whole turn backwards, -2 pi, comes out as 2 pi
  // and not as 0, so 2 pi itself is a value that can be stored.
  const struct {
    double given, stored;
  } cases[] = {{-2 * kPi, 2 * kPi}, {7.0, 7.0 - 2 * kPi}, {-0.5, 2 * kPi - 0.5}, {1.0, 1.0}};
  for (const auto& c : cases) {
    arc->setStartAngle(c.given);
    EXPECT_NEAR(arc->startAngle(), c.stored, 1e-15) << c.given;
  }
}

TEST_F(CurvesTest, CircleInAMirroredPlaneFilesItsCentreInThePlane) {
  QeDbCirclePtr circle = add(QeDbCircle::createObject());
  BlkDxfFiler in;
  in.addText(100, u"AcDbCircle");
  in.point(10, 1, 2, 3);
  in.add(40, 1.5);
  // The normal arrives after the centre, so the centre can be turned into world coordinates only
  // when the normal is known. In the plane with normal (0, 0, -1) the x and z axes are reversed
  // and y is kept, so (1, 2, 3) of the plane is (-1, 2, -3) in the world.
  in.point(210, 0, 0, -1);
  ASSERT_EQ(circle->readDxfFields(&in), 0);
  EXPECT_EQ(circle->center(), QeGePoint3d(-1, 2, -3));
  BlkDxfFiler out;
  circle->writeDxfFields(&out);
  bool found = false;
  // Writing must turn the centre back into the plane, giving the very numbers that were read. The
  // comparison is exact, since only signs change on the way there and back.
  for (const auto& g : out.groups)
    if (g.code == 10) found = std::get<QeGePoint3d>(g.value) == QeGePoint3d(1, 2, 3);
  EXPECT_TRUE(found);

  // A matrix the circle cannot take: eQeCannotScaleNonUniformly, and the copy is an ellipse.
  QeGeMatrix3d stretch;
  stretch.setToScaling(QeGeScale3d(2, 1, 1));
  // With the normal along z the stretch along x acts inside the circle's plane. The radius of 1.5
  // becomes 3 in one direction and stays 1.5 in the other, which is the ratio 0.5 expected of the
  // ellipse.
  circle->setNormal(QeGeVector3d(0, 0, 1));
  EXPECT_EQ(circle->transformBy(stretch), eQeCannotScaleNonUniformly);
  QeDbEntityPtr copy;
  ASSERT_EQ(circle->getTransformedCopy(stretch, copy), 0);
  auto* ellipse = QeDbEllipse::cast(copy.get()).get();
  ASSERT_NE(ellipse, nullptr);
  EXPECT_NEAR(ellipse->radiusRatio(), 0.5, 1e-9);
}

// Group 38 inside the circle's subclass is an elevation only in a bag (an
// object's groups in memory); a file's 38 there leaves the centre's z alone.
TEST_F(CurvesTest, CircleTakesAnElevationOnlyFromABag) {
  for (const bool bag : {false, true}) {
    SCOPED_TRACE(bag ? "bag" : "file");
    QeDbCirclePtr circle = add(QeDbCircle::createObject());
    BlkDxfFiler in;
    in.type = bag ? QeDbFilerType::kBag : QeDbFilerType::kFile;
    in.addText(100, u"AcDbCircle");
    in.point(10, 1, 2, 3);
    // The group follows the centre, so in a bag its 7 replaces the z of 3 that was read just
    // before. The radius comes after it, and its check shows that a group 38 without effect does
    // not stop the reading.
    in.add(38, 7.0);
    in.add(40, 1.5);
    ASSERT_EQ(circle->readDxfFields(&in), 0);
    EXPECT_EQ(circle->center(), QeGePoint3d(1, 2, bag ? 7 : 3));
    EXPECT_EQ(circle->radius(), 1.5);
  }
}

// A mirror keeps the arc counter-clockwise about its normal: about the yz
// plane the quarter from 0 to 90 degrees becomes the one from 90 to 180.
TEST_F(CurvesTest, MirroredArcSwapsItsAnglesAndKeepsItsNormal) {
  QeDbArcPtr arc = add(QeDbArc::createObject());
  arc->setRadius(2.0);
  arc->setStartAngle(0.0);
  arc->setEndAngle(kPi / 2);
  QeGeMatrix3d mirror;
  // The mirror sends the angle a to pi - a, which also reverses the sense of turning. To stay
  // counter-clockwise the two ends change places: the new start is pi - pi / 2 = pi / 2 and the
  // new end is pi - 0 = pi.
  mirror.setToMirroring(QeGePlane(QeGePoint3d::kOrigin, QeGeVector3d(1, 0, 0)));
  ASSERT_EQ(arc->transformBy(mirror), 0);
  EXPECT_NEAR(arc->startAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(arc->endAngle(), kPi, 1e-12);
  EXPECT_EQ(arc->normal(), QeGeVector3d(0, 0, 1));
  QeGePoint3d start;
  ASSERT_EQ(arc->startPointOfCurve(start), 0);
  // The arc now begins where it used to end: (0, 2, 0) lies on the mirror plane and is its own
  // image.
  EXPECT_TRUE(start.isEqualTo(QeGePoint3d(0, 2, 0)));
}

// The ellipse standing in for a circle or arc under a matrix they cannot
// take keeps what the curve carried: its layer, colour and extended data.
TEST_F(CurvesTest, EllipseStandInKeepsTheCurvesPropertiesAndExtendedData) {
  // Extended data is filed under an application name, and the name is registered with the database
  // before the data that uses it is attached to the curves.
  db->addRegAppName(QeString(u"MYAPP"));
  QeGeMatrix3d stretch;
  stretch.setToScaling(QeGeScale3d(1, 3, 1));
  QeDbCirclePtr circle = add(QeDbCircle::createObject());
  circle->setCenter(QeGePoint3d(1, 1, 0));
  circle->setRadius(1.0);
  QeDbArcPtr arc = add(QeDbArc::createObject());
  arc->setCenter(QeGePoint3d(1, 1, 0));
  arc->setRadius(2.0);
  arc->setStartAngle(0.0);
  arc->setEndAngle(kPi / 2);
  // The circle and the arc get the same treatment through the common entity type, so neither may
  // lose anything the other keeps. Their radii and angles play no part in the checks; they only
  // make the curves valid.
  for (QeDbEntity* curve : {static_cast<QeDbEntity*>(circle.get()), static_cast<QeDbEntity*>(arc.get())}) {
    SCOPED_TRACE(curve == circle.get() ? "circle" : "arc");
    // An extended data list opens with group 1001, the application's name, and the values follow
    // as further links, here one string. xdataFor answers with the same shape, which is why the
    // string is looked for in the second link.
    QeResBufPtr head = QeResBuf::newString(1001, QeString(u"MYAPP"));
    head->setNext(QeResBuf::newString(1000, QeString(u"keep me")).get());
    curve->setExtendedData(head.get());
    curve->setColorIndex(3);
    QeDbEntityPtr copy;
    ASSERT_EQ(curve->getTransformedCopy(stretch, copy), 0);
    // Without this the test would also pass for a copy that is still a circle or an arc, since a
    // plain copy keeps colour and data too.
    ASSERT_NE(QeDbEllipse::cast(copy.get()).get(), nullptr);
    EXPECT_EQ(copy->colorIndex(), 3);
    EXPECT_EQ(copy->layerId(), curve->layerId());
    QeResBufPtr kept = copy->xdataFor(QeString(u"MYAPP"));
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->next());
    EXPECT_EQ(kept->next()->getString(), QeString(u"keep me"));
  }
}

// An ellipse draws as the one elliptical arc it stores, for the view to
// sample at its own resolution: no end points given, arc type 0.
TEST_F(CurvesTest, AnEllipseDrawsAsOneEllipticalArc) {
  // Stands in for the view and records what it is told to draw. Overriding polyline as well is
  // what shows that the ellipse did not cut itself into short lines: the count has to stay 0.
  struct ArcRecorder : BlkWorldRecorder {
    std::vector<QeGeEllipArc3d> arcs;
    std::vector<std::int32_t> types;
    int withEnds = 0, polylines = 0;
    void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type) override {
      arcs.push_back(arc);
      types.push_back(type);
      // A null pointer means that no end points were given; the comparison counts as 0 or 1 when
      // added.
      withEnds += ends != nullptr;
    }
    void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override { ++polylines; }
  };
  QeDbEllipsePtr ellipse = add(QeDbEllipse::createObject());
  ellipse->set(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(2, 0, 0), 0.5, kPi / 4, kPi);
  ArcRecorder draw;
  draw.db = db.get();
  EXPECT_TRUE(ellipse->drawWorld(&draw));
  // The recorded arc is taken by its index below, so an empty or longer list has to end the test
  // here.
  ASSERT_EQ(draw.arcs.size(), 1u);
  EXPECT_EQ(draw.types, std::vector<std::int32_t>{0});
  EXPECT_EQ(draw.withEnds, 0);
  EXPECT_EQ(draw.polylines, 0);
  const QeGeEllipArc3d& arc = draw.arcs[0];
  QeGePoint3d start, end;
  ellipse->startPointOfCurve(start);
  ellipse->endPointOfCurve(end);
  EXPECT_TRUE(arc.startPoint().isEqualTo(start));
  EXPECT_TRUE(arc.endPoint().isEqualTo(end));
  EXPECT_NEAR(arc.majorRadius(), 2.0, 1e-12);
  EXPECT_NEAR(arc.minorRadius(), 1.0, 1e-12);
}

TEST_F(CurvesTest, EllipseRefusesRatiosOutsideItsRangeAndSpeaksInAngles) {
  QeDbEllipsePtr ellipse = add(QeDbEllipse::createObject());
  // The upper limit leaves room for rounding: 1 + 5e-11 still counts as a circle's ratio, 1 +
  // 2e-10 does not. At the lower end 1e-6 itself is allowed and anything just under it refused.
  // The limits are checked from both sides so that a shifted tolerance shows.
  const struct {
    double ratio;
    bool accepted;
  } ratios[] = {{1.00000000005, true}, {1.0000000002, false}, {1e-6, true}, {9.9e-7, false}};
  for (const auto& r : ratios) {
    SCOPED_TRACE(r.ratio);
    bool refused = false;
    try {
      ellipse->set(QeGePoint3d(), QeGeVector3d(0, 0, 1), QeGeVector3d(2, 0, 0), r.ratio);
    } catch (const QeError& error) {
      // An exception with any other code leaves the flag false, so a ratio that should be refused
      // must be refused for the right reason.
      refused = error.code() == eQeInvalidInput;
    }
    EXPECT_EQ(refused, !r.accepted);
  }
  ellipse->set(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(2, 0, 0), 0.5, kPi / 4, kPi);
  double s = 0.0;
  ellipse->startParamOfCurve(s);
  // An ellipse has an angle and a parameter that differ: the point at parameter t is (2 cos t, 1
  // sin t). At 45 degrees x equals y, so tan t = 2 and t is about 1.107, not 0.785. The setter
  // takes angles; startParamOfCurve answers the parameter and startAngle gives the angle back.
  EXPECT_NEAR(s, std::atan2(1.0, 0.5), 1e-12);
  EXPECT_NEAR(ellipse->startAngle(), kPi / 4, 1e-12);
  // Almost equal angles make a whole ellipse.
  ellipse->set(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(2, 0, 0), 0.5, 1.0, 1.00000005);
  EXPECT_TRUE(ellipse->isClosed());
  double area = 0.0;
  ASSERT_EQ(ellipse->enclosedArea(area), 0);
  // The angles lie 5e-8 apart, yet the area is that of the whole ellipse, pi times the radii 2 and
  // 1. Had they been taken as they stand, the result would be a sliver close to 0.
  EXPECT_NEAR(area, kPi * 2 * 1, 1e-12);

  ellipse->set(QeGePoint3d(1, 1, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(2, 0, 0), 0.5, 0.3, 2.5);
  double e = 0.0;
  ellipse->startParamOfCurve(s);
  ellipse->endParamOfCurve(e);
  // The comparison arc works in parameters, so it is given s and e as read from the ellipse and
  // not the angles 0.3 and 2.5 that were set. Its radii are 2 and 2 * 0.5 = 1.
  const QeGeEllipArc3d ge(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 2.0, 1.0, s, e);
  for (double f : {0.0, 0.3, 1.0}) {
    const double t = s + (e - s) * f;
    QeGePoint3d p;
    ASSERT_EQ(ellipse->pointAtParam(t, p), 0);
    EXPECT_TRUE(p.isEqualTo(ge.evalPoint(t), QeGeTolerance(1e-9, 1e-9)));
    double d = 0.0;
    ASSERT_EQ(ellipse->distanceAtParam(t, d), 0);
    // At the very start the expected distance is 0 by definition, without asking for the length of
    // an empty range. The tolerance is wider than for points because the length of an elliptical
    // arc has no closed formula and both sides work it out numerically.
    EXPECT_NEAR(d, f > 0.0 ? ge.length(s, t) : 0.0, 1e-6);
    double back = 0.0;
    ASSERT_EQ(ellipse->paramAtPoint(p, back), 0);
    EXPECT_NEAR(back, t, 1e-9);
  }
  expectConsistent(ellipse.get());
}

// Builds a 3D polyline with one vertex for each point. The polyline is added to the database
// before its vertices, so each vertex gets an object id as it is appended; vertices appended to a
// polyline outside the database have none. Unlike make2d it makes no end marker, and a test that
// needs one asks the vertex chain for it.
QeDb3dPolylinePtr make3d(QeDbDatabase* db, const QeDbObjectId& owner, const std::vector<QeGePoint3d>& points,
                         bool closed) {
  QeDb3dPolylinePtr p = QeDb3dPolyline::createObject();
  db->addObject(p.get(), owner);
  for (const QeGePoint3d& point : points) {
    QeSmartPtr<QeDb3dPolylineVertex> v = QeDb3dPolylineVertex::createObject();
    v->setPosition(point);
    p->appendVertex(v.get());
  }
  p->setClosed(closed);
  return p;
}

TEST_F(CurvesTest, ThreeDPolylineWalksItsSegments) {
  const std::vector<QeGePoint3d> points = {QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 4, 0)};
  // The points are the corners of a right triangle with sides 3, 4 and 5. Open, the parameter runs
  // from 0 to 2 over a length of 7; closed, the side back to the first vertex adds one more unit
  // of parameter and makes the length 12. Parameter 3 of the closed polyline is therefore its
  // first vertex again.
  const struct {
    bool closed;
    double end, pointParam;
    QeGePoint3d point;
    double distanceParam, distance, derivParam;
    QeGeVector3d deriv;
  } cases[] = {
      {false, 2, 1.5, QeGePoint3d(3, 2, 0), 2, 7, 0.7, QeGeVector3d(3, 0, 0)},
      {true, 3, 3, QeGePoint3d(0, 0, 0), 3, 12, 2.5, QeGeVector3d(-3, -4, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed ? "closed" : "open");
    QeDb3dPolylinePtr p = make3d(db.get(), modelSpace->objectId(), points, c.closed);
    double e = 0.0, d = 0.0, t = 0.0;
    QeGePoint3d point;
    QeGeVector3d deriv;
    ASSERT_EQ(p->endParamOfCurve(e), 0);
    EXPECT_EQ(e, c.end);
    ASSERT_EQ(p->pointAtParam(c.pointParam, point), 0);
    EXPECT_EQ(point, c.point);
    ASSERT_EQ(p->distanceAtParam(c.distanceParam, d), 0);
    EXPECT_EQ(d, c.distance);
    ASSERT_EQ(p->paramAtDistance(5, t), 0);
    // Distance 5 uses up the first side of 3 and then 2 of the next side's 4, which is half of it,
    // hence 1.5. The closing side lies beyond that, so both cases agree.
    EXPECT_EQ(t, 1.5);
    ASSERT_EQ(p->firstDerivative(c.derivParam, deriv), 0);
    // Within a segment the derivative is the whole vector from one vertex to the next, since one
    // unit of parameter covers the segment. At 2.5 that is the closing side, (0, 0, 0) - (3, 4, 0)
    // = (-3, -4, 0).
    EXPECT_EQ(deriv, c.deriv);
    EXPECT_EQ(p->pointAtParam(-0.5, point), eQeInvalidInput);
    // A parameter that misses the range by rounding alone is accepted, while half a segment before
    // the start is refused above.
    EXPECT_EQ(p->pointAtParam(-1e-11, point), 0);
    EXPECT_NEAR(explodedLength(p.get()), c.distance, 1e-12);
    expectConsistent(p.get());
  }
}

// A 2D polyline reaches as far as it is drawn: its thickness along the
// normal, the full bulge of an arc, half its width to either side.
TEST_F(CurvesTest, TwoDPolylineExtentsHoldItsWidthThicknessAndArcs) {
  QeDb2dPolylinePtr p = add(QeDb2dPolyline::createObject());
  // A bulge is the tangent of a quarter of the arc's angle, positive for counter-clockwise. Bulge
  // 1 means 4 * 45 = 180 degrees, so the arc from (10, 0) to (12, 0) has radius 1 and passes below
  // the axis. The value belongs to the vertex where the segment starts.
  for (const auto& [x, bulge] : {std::pair{0.0, 0.0}, std::pair{10.0, 1.0}, std::pair{12.0, 0.0}}) {
    QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
    v->setPosition(QeGePoint3d(x, 0, 0));
    v->setBulge(bulge);
    v->setStartWidth(2.0);
    v->setEndWidth(2.0);
    p->appendVertex(v.get());
  }
  p->setThickness(3.0);
  QeGeExtents3d extents;
  ASSERT_EQ(p->getGeomExtents(extents), 0);
  // The half circle from x 10 to 12 bulges to y -1, its outer edge one
  // unit further; the straight part is one unit wide above the axis.
  EXPECT_NEAR(extents.minPoint().y, -2.0, 1e-6);
  EXPECT_NEAR(extents.maxPoint().y, 1.0, 1e-6);
  EXPECT_NEAR(extents.minPoint().z, 0.0, 1e-9);
  EXPECT_NEAR(extents.maxPoint().z, 3.0, 1e-9);
}

// A vertex's DXF groups follow the abstract vertex's marker and then a
// vertex marker, which some files give of another kind of vertex, and some
// without the abstract one: the groups are the vertex's whichever it is,
// and all of them are read.
TEST_F(CurvesTest, AVertexReadsItsGroupsUnderAnyVertexMarker) {
  struct Case {
    const char* name;
    std::function<QeDbEntityPtr()> make;
    const char16_t* marker;
    // Each row carries its own way of reading the position, because the two vertex classes do not
    // share that method here. The static casts inside are right only as long as a row pairs the
    // reader with the matching maker.
    std::function<QeGePoint3d(const QeDbEntity*)> position;
    // Rows that leave the field out get the usual form with the abstract marker; only the last two
    // turn it off.
    bool abstractMarker = true;
  };
  const auto flat = [] { return QeDbEntityPtr(QeDb2dVertex::createObject()); };
  const auto spatial = [] { return QeDbEntityPtr(QeDb3dPolylineVertex::createObject()); };
  const auto flatPosition = [](const QeDbEntity* e) { return static_cast<const QeDb2dVertex*>(e)->position(); };
  const auto spatialPosition = [](const QeDbEntity* e) {
    return static_cast<const QeDb3dPolylineVertex*>(e)->position();
  };
  const Case cases[] = {
      {"2D vertex under its own marker", flat, u"AcDb2dVertex", flatPosition},
      {"2D vertex under a 3D vertex's marker", flat, u"AcDb3dPolylineVertex", flatPosition},
      {"3D vertex under its own marker", spatial, u"AcDb3dPolylineVertex", spatialPosition},
      {"3D vertex under a mesh vertex's marker", spatial, u"AcDbPolygonMeshVertex", spatialPosition},
      {"2D vertex without the abstract marker", flat, u"AcDb2dVertex", flatPosition, false},
      {"3D vertex without the abstract marker", spatial, u"AcDb3dPolylineVertex", spatialPosition, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbEntityPtr vertex = c.make();
    db->addObject(vertex.get(), modelSpace->objectId());
    BlkDxfFiler in;
    in.db = db.get();
    in.addText(100, u"AcDbEntity");
    if (c.abstractMarker) in.addText(100, u"AcDbVertex");
    in.addText(100, c.marker);
    in.point(10, 1, 2, 3);
    in.addInt(70, 0);
    ASSERT_EQ(vertex->readDxfFields(&in), 0);
    EXPECT_EQ(c.position(vertex.get()), QeGePoint3d(1, 2, 3));
    // The reader's position must stand at the end of the list. A reader that stops at a marker it
    // does not expect would return without an error, leaving the point and the flags behind it
    // unread.
    EXPECT_EQ(in.pos, in.groups.size()) << "groups left unread";
  }
}

// The abstract vertex class is registered once, under the entity class:
// a second registration is refused and leaves the vertices' parent alone,
// while the curves' start-up may run again.
// A used tangent turns with its vertex; once cleared, it is left alone.
TEST_F(CurvesTest, AVertexTangentTurnsOnlyWhileUsed) {
  QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
  vertex->vertexImpl()->m_vertexFlags = 2 | 1;
  vertex->setTangent(0.0);
  // A quarter turn about z adds pi / 2 to the direction. The first turn must carry the tangent
  // from 0 to pi / 2. If the second one, after clearing, still had an effect, the angle would be
  // pi, so the same expected value tells the two behaviours apart.
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(kPi / 2, QeGeVector3d::kZAxis);
  ASSERT_EQ(vertex->transformBy(turn), 0);
  EXPECT_NEAR(vertex->tangent(), kPi / 2, 1e-12);
  vertex->clearTangentUsed();
  EXPECT_EQ(vertex->vertexKind(), 3);
  ASSERT_EQ(vertex->transformBy(turn), 0);
  EXPECT_NEAR(vertex->tangent(), kPi / 2, 1e-12);
}

// A 2D vertex of a drawing is written as part of its polyline only:
// without an owner, or owned by something else, the write is refused. The
// vertices of a polyline outside any drawing (a piece of an explode) have
// no owner id, and are written all the same.
TEST_F(CurvesTest, AVertexIsWrittenOnlyUnderItsPolyline) {
  QeDb2dPolylinePtr polyline = QeDb2dPolyline::createObject();
  db->addObject(polyline.get(), modelSpace->objectId());
  QeSmartPtr<QeDb2dVertex> owned = QeDb2dVertex::createObject();
  polyline->appendVertex(owned.get());
  QeSmartPtr<QeDb2dVertex> unowned = QeDb2dVertex::createObject();
  // A null owner id puts the vertex in the database with nothing above it, which is a different
  // error from having an owner of the wrong kind.
  db->addObject(unowned.get(), QeDbObjectId());
  QeSmartPtr<QeDb2dVertex> elsewhere = QeDb2dVertex::createObject();
  db->addObject(elsewhere.get(), modelSpace->objectId());
  // This polyline is never added to the database, so its vertex stays without an object id, as the
  // check below makes sure. It is the one case where a missing owner id must not stop the write.
  QeDb2dPolylinePtr piece = QeDb2dPolyline::createObject();
  QeSmartPtr<QeDb2dVertex> pieceVertex = QeDb2dVertex::createObject();
  pieceVertex->setPosition(QeGePoint3d(1, 2, 3));
  piece->appendVertex(pieceVertex.get());
  ASSERT_TRUE(pieceVertex->objectId().isNull());
  struct Case {
    const char* what;
    QeDb2dVertex* vertex;
    int code;
  };
  // The two refusals have codes of their own: no owner at all, and an owner that is not a
  // polyline. Each row runs through both writers, the current one and the one for release 12,
  // which must agree.
  const Case cases[] = {
      {"in its polyline", owned.get(), 0},
      {"in the drawing without an owner", unowned.get(), eQeOwnerNotInDatabase},
      {"owned by a block", elsewhere.get(), eQeNotThatKindOfClass},
      {"of a polyline outside the drawing", pieceVertex.get(), 0},
  };
  for (const Case& c : cases) {
    for (const bool r12 : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (r12 ? ", release 12" : ""));
      BlkDxfFiler out;
      out.db = db.get();
      // Stays 0 when the writer returns normally, so the rows expecting 0 also check that nothing
      // was thrown.
      int code = 0;
      try {
        if (r12) {
          c.vertex->writeDxfR12Fields(&out);
        } else {
          c.vertex->writeDxfFields(&out);
        }
      } catch (const QeError& error) {
        code = error.code();
      }
      EXPECT_EQ(code, c.code);
    }
  }
  // Flag 128: the linetype runs on across the vertices.
  EXPECT_FALSE(polyline->linetypeGeneration());
  polyline->setLinetypeGeneration();
  EXPECT_TRUE(polyline->linetypeGeneration());
  EXPECT_EQ(polyline->polylineImpl()->m_polylineFlags & 128, 128);
  polyline->clearLinetypeGeneration();
  EXPECT_FALSE(polyline->linetypeGeneration());
}

// A spline's definition comes back as it was set, with its tolerances;
// closed answers for the control points, periodic for the closed test.
TEST_F(CurvesTest, ASplinesDefinitionComesBackWithItsTolerances) {
  // A curve of degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots. Four equal knots at each
  // end make the curve start and end in its first and last control point, which the case with the
  // ends together builds on.
  const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1};
  struct Case {
    const char* what;
    std::vector<QeGePoint3d> points;
    bool closed;
  };
  const Case cases[] = {
      {"open", {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, false},
      {"ends together", {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {0, 0, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
    // Mind the order of the last arguments: the setter takes the knot tolerance, the weights and
    // then the control point tolerance, while nurbsDefinition gives the control point tolerance
    // before the knot tolerance. The values 1e-8 and 1e-5 differ so that a mix-up cannot go
    // unnoticed.
    spline->setNurbsData(3, true, false, false, c.points, knots, 1e-8, {1, 2, 2, 1}, 1e-5);
    int degree = 0;
    // Both flags start as the opposite of what is expected, so an output that is never written
    // fails the test.
    bool rational = false, closed = !c.closed, periodic = !c.closed;
    std::vector<QeGePoint3d> points;
    std::vector<double> outKnots, weights;
    double pointTolerance = 0, knotTolerance = 0;
    spline->nurbsDefinition(degree, rational, closed, periodic, points, outKnots, weights, pointTolerance,
                            knotTolerance);
    EXPECT_EQ(degree, 3);
    EXPECT_TRUE(rational);
    EXPECT_EQ(closed, c.closed);
    // The curve was set with closed and periodic both false. The answers therefore come from the
    // curve's shape and not from the arguments: with the first and last point together both are
    // true, otherwise both are false.
    EXPECT_EQ(periodic, c.closed);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(outKnots, knots);
    EXPECT_EQ(weights, (std::vector<double>{1, 2, 2, 1}));
    EXPECT_EQ(pointTolerance, 1e-5);
    EXPECT_EQ(knotTolerance, 1e-8);
  }
  // Set as closed, the curve goes through the periodic conversion and
  // keeps its shape.
  QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
  spline->setNurbsData(3, false, true, false, cases[1].points, knots, 1e-8, {}, 1e-5);
  EXPECT_TRUE(spline->splineImpl()->curve().startPoint().isEqualTo(QeGePoint3d(0, 0, 0)));
  // The tolerance has to outlive the conversion, which builds a new curve from the given data.
  EXPECT_EQ(spline->splineImpl()->m_controlTolerance, 1e-5);
}

TEST_F(CurvesTest, TheVertexClassIsRegisteredOnce) {
  QeRxClass* vertex = QeDbVertex::desc();
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(vertex->className(), QeString(u"AcDbVertex"));
  EXPECT_EQ(vertex->parentClass(), QeDbEntity::desc());
  // There is no function to make an object of this class, which is what keeps it abstract: only
  // the classes below it can be created.
  EXPECT_EQ(vertex->constructorFunction(), nullptr);
  EXPECT_TRUE(vertex->dxfClassName().isEmpty());
  int code = 0;
  try {
    qedbPolylineBaseInitClasses();
  } catch (const QeError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 312);
  // In contrast to the call above, which registers the vertex class alone and is refused, the
  // start-up of all the curves may be repeated. The descriptor must remain the same object,
  // because the 2D and 3D vertex classes refer to it as their parent.
  qedbCurvesInitClasses();
  EXPECT_EQ(QeDbVertex::desc(), vertex);
  EXPECT_EQ(QeDb2dVertex::desc()->parentClass(), vertex);
  EXPECT_EQ(QeDb3dPolylineVertex::desc()->parentClass(), vertex);
  // Removed once, the class cannot be removed again: eQeNotInitializedYet. In a
  // child process, so that this one keeps the class.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto removeTwice = [] {
    // Becomes 0 only when the first removal has returned. If that one throws already, the value
    // stays -1 and the result is 1, so an error in the first call cannot pass for the expected one
    // in the second.
    int first = -1;
    int second = 0;
    try {
      qedbPolylineBaseUninitClasses();
      first = 0;
      qedbPolylineBaseUninitClasses();
    } catch (const QeError& e) {
      second = e.code();
    }
    return first == 0 && second == 254 && !QeDbVertex::desc() ? 0 : 1;
  };
  // The child process ends through _Exit, which runs no destructors and no exit handlers. Those
  // would otherwise run in a process whose vertex class has just been taken away. The result of
  // the lambda becomes the exit code, with 0 for success.
  EXPECT_EXIT(std::_Exit(removeTwice()), ::testing::ExitedWithCode(0), "");
}

// Whether an entity lies in one plane is asked through the entity: curves
// of a plane answer true, a 3D polyline or a spline by its points (a line
// of points counts as planar).
TEST_F(CurvesTest, PlanarityIsAnsweredThroughTheEntity) {
  const QeDbObjectId space = modelSpace->objectId();
  // The first, second, fourth and fifth points lie in the plane z = 0, and the third stands one
  // unit above it. That single point makes the spline non-planar.
  const std::vector<QeGePoint3d> controls = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(2, -1, 1),
                                             QeGePoint3d(4, 2, 0), QeGePoint3d(5, 0, 0)};
  // isPlanar and getPlane are two different questions and may disagree. Points along one line lie
  // in a plane, so the first says true, yet they do not settle which plane, so the second gives a
  // failing code. For the polyline without vertices it is the other way round: not planar by the
  // first, while the second still names its kind.
  const struct {
    const char* name;
    std::function<QeDbEntityPtr()> make;
    bool planar;
    // How it lies in the plane getPlane gives, and that answer's code.
    int planarity, code;
  } cases[] = {
      {"line", [&] { return QeDbEntityPtr(add(QeDbLine::createObject())); }, true, QeDbPlanarity::kLinear, 0},
      {"circle", [&] { return QeDbEntityPtr(add(QeDbCircle::createObject())); }, true, QeDbPlanarity::kPlanar, 0},
      {"arc", [&] { return QeDbEntityPtr(add(QeDbArc::createObject())); }, true, QeDbPlanarity::kPlanar, 0},
      {"ellipse", [&] { return QeDbEntityPtr(add(QeDbEllipse::createObject())); }, true, QeDbPlanarity::kPlanar, 0},
      {"text", [&] { return QeDbEntityPtr(add(QeDbText::createObject())); }, true, QeDbPlanarity::kPlanar, 0},
      {"3D polyline in a tilted plane",
       [&] {
         // All four points satisfy z = x + y, for instance 2 + 1 = 3 for the last, so they share a
         // tilted plane that holds no two of the world's axes.
         return QeDbEntityPtr(make3d(db.get(), space,
                                     {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 1), QeGePoint3d(0, 1, 1),
                                      QeGePoint3d(2, 1, 3)},
                                     false));
       },
       true, QeDbPlanarity::kPlanar, 0},
      {"3D polyline along a line",
       [&] {
         return QeDbEntityPtr(
             make3d(db.get(), space, {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1), QeGePoint3d(3, 3, 3)}, false));
       },
       true, QeDbPlanarity::kLinear, eQeDegenerateGeometry},
      {"3D polyline off its plane",
       [&] {
         return QeDbEntityPtr(make3d(db.get(), space,
                                     {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), QeGePoint3d(0, 1, 0),
                                      QeGePoint3d(1, 1, 1)},
                                     true));
       },
       false, QeDbPlanarity::kNonPlanar, eQeNonCoplanarGeometry},
      {"spline off its plane",
       [&] {
         QeDbSplinePtr spline = add(QeDbSpline::createObject());
         // Five control points of degree 3 need 5 + 3 + 1 = 9 knots; the extra one in the middle,
         // 1, joins two cubic pieces.
         spline->setNurbsData(3, false, false, controls, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {});
         return QeDbEntityPtr(spline);
       },
       false, QeDbPlanarity::kNonPlanar, eQeNonCoplanarGeometry},
      // Planar by nature, but no vertex to place the plane.
      {"lightweight polyline without vertices", [&] { return QeDbEntityPtr(add(QeDbPolyline::createObject())); },
       false, QeDbPlanarity::kPlanar, eQeDegenerateGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbEntityPtr made = c.make();
    const QeDbEntity* entity = made.get();
    EXPECT_EQ(entity->isPlanar(), c.planar);
    QeGePlane plane;
    // The kind must be written even when the code is a failure, as for the polyline along a line.
    // Starting from -1 shows a call that leaves it alone.
    int planarity = -1;
    EXPECT_EQ(entity->getPlane(plane, planarity), c.code);
    EXPECT_EQ(planarity, c.planarity);
  }
}

// The plane getPlane answers is placed where the entity is and, for a
// multiline text, turned to its direction.
TEST_F(CurvesTest, ThePlaneIsPlacedAndTurnedByTheEntity) {
  // The text class is not among the curves that SetUp registers, so it is registered here before
  // the first multiline text is created.
  qedbMTextInitClasses();
  const struct {
    const char* name;
    std::function<QeDbEntityPtr()> make;
    QeGePoint3d origin;
    QeGeVector3d normal, uAxis;  // uAxis null: any axis of the plane
  } cases[] = {
      {"lightweight polyline in the plane x = 5",
       [&] {
         QeDbPolylinePtr p = add(QeDbPolyline::createObject());
         p->setNormal(QeGeVector3d(1, 0, 0));
         p->setElevation(5);
         // The plane is placed at the first vertex and not at the origin of the polyline's plane.
         // The vertex (3, 4) at elevation 5 gives the expected origin once turned into the world;
         // the second vertex only gives the polyline a direction and must not matter.
         p->addVertexAt(0, QeGePoint2d(3, 4));
         p->addVertexAt(1, QeGePoint2d(6, 8));
         return QeDbEntityPtr(p);
       },
       QeGeMatrix3d::planeToWorld(QeGeVector3d(1, 0, 0)) * QeGePoint3d(3, 4, 5), QeGeVector3d(1, 0, 0),
       QeGeVector3d()},
      {"multiline text turned by its direction",
       [&] {
         QeDbMTextPtr m = add(QeDbMText::createObject());
         m->setLocation(QeGePoint3d(1, 2, 3));
         m->setDirection(QeGeVector3d(0.6, 0.8, 0));
         return QeDbEntityPtr(m);
       },
       QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 1), QeGeVector3d(0.6, 0.8, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbEntityPtr made = c.make();
    const QeDbEntity* entity = made.get();
    QeGePlane plane;
    int planarity = -1;
    ASSERT_EQ(entity->getPlane(plane, planarity), 0);
    EXPECT_EQ(planarity, QeDbPlanarity::kPlanar);
    QeGePoint3d origin;
    QeGeVector3d u, v;
    plane.getCoordSystem(origin, u, v);
    EXPECT_TRUE(origin.isEqualTo(c.origin)) << origin.x << " " << origin.y << " " << origin.z;
    EXPECT_TRUE(plane.normal().isEqualTo(c.normal));
    // A null axis in the table means that the directions inside the plane are left open, so only
    // origin and normal are compared. For the text the second axis must be normal x first axis,
    // here (-0.8, 0.6, 0), which keeps the system right-handed.
    if (!c.uAxis.isZeroLength()) {
      EXPECT_TRUE(u.normal().isEqualTo(c.uAxis)) << u.x << " " << u.y << " " << u.z;
      EXPECT_TRUE(v.normal().isEqualTo(c.normal.crossProduct(c.uAxis)));
    }
  }
}

// A polyline's vertex marker is its index from 1: the path at a marker and
// the marker of a path answer each other, and anything else is eQeInvalidInput.
TEST_F(CurvesTest, PolylineVertexPathsAndMarkersAnswerEachOther) {
  QeDb3dPolylinePtr p3 = make3d(db.get(), modelSpace->objectId(),
                                {QeGePoint3d(0, 0, 0), QeGePoint3d(3, 0, 0), QeGePoint3d(3, 4, 0)}, false);
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  for (int i = 0; i < 3; ++i) lw->addVertexAt(i, QeGePoint2d(i, i * i));
  // Both polylines have three vertices, so markers 1 to 3 are valid and 0 and 4 are the nearest
  // ones that are not. Types 2 and 3 are answered. Type 1 is refused although its marker 1 would
  // be valid.
  const struct {
    int type;
    std::int32_t marker;
    int status;
  } cases[] = {{2, 1, 0}, {3, 3, 0}, {2, 4, eQeInvalidInput}, {2, 0, eQeInvalidInput}, {1, 1, eQeInvalidInput}};
  for (const QeDbCurve* curve : {static_cast<const QeDbCurve*>(p3.get()), static_cast<const QeDbCurve*>(lw.get())}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(curve->classDescriptor()->className().toUtf8() + " " + std::to_string(c.type) + "/" + std::to_string(c.marker));
      std::vector<QeDbFullSubentPath> paths;
      ASSERT_EQ(curve->getSubentPathsAtGsMarker(c.type, c.marker, QeGePoint3d(), QeGeMatrix3d(), paths), c.status);
      if (c.status != 0) {
        // A refusal must leave the list empty, so a caller that looks only at the paths finds
        // nothing either.
        EXPECT_TRUE(paths.empty());
        continue;
      }
      ASSERT_EQ(paths.size(), 1u);
      // The path holds the polyline's own id and nothing more: no id of a vertex object is added
      // for the 3D polyline, although its vertices are objects, and so it answers just like the
      // lightweight one.
      EXPECT_EQ(paths[0].objectIds, std::vector<QeDbObjectId>{curve->objectId()});
      EXPECT_EQ(paths[0].subentType, c.type);
      EXPECT_EQ(paths[0].subentIndex, c.marker);
      std::vector<std::int32_t> markers;
      ASSERT_EQ(curve->getGsMarkersAtSubentPath(paths[0], markers), 0);
      EXPECT_EQ(markers, std::vector<std::int32_t>{c.marker});
    }
  }
  // A line has no sub-entities to name.
  QeDbLinePtr line = add(QeDbLine::createObject());
  std::vector<QeDbFullSubentPath> paths;
  // The line refuses with another code than a polyline given a bad marker: the question itself
  // does not apply, whatever the marker is.
  EXPECT_EQ(line->getSubentPathsAtGsMarker(2, 1, QeGePoint3d(), QeGeMatrix3d(), paths), eQeNotApplicable);
}

TEST_F(CurvesTest, AClosedPolylineOfNoLengthIsWalkedOnce) {
  // Every segment of zero length: a distance beyond it is not on the curve.
  QeDb3dPolylinePtr p3 = make3d(db.get(), modelSpace->objectId(), {QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 1)}, true);
  double t = 0.0;
  // A closed curve could be followed round and round until the distance is used up, but with a
  // total length of 0 that point never comes. The walk has to end after one round and refuse the
  // distance.
  EXPECT_EQ(p3->paramAtDistance(1.0, t), eQeInvalidInput);

  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  lw->addVertexAt(0, QeGePoint2d(2, 2));
  lw->addVertexAt(1, QeGePoint2d(2, 2));
  lw->setClosed(true);
  EXPECT_EQ(lw->paramAtDistance(1.0, t), eQeInvalidInput);
}

TEST_F(CurvesTest, BulgedPolylinesMeasureTheirArcsAndTheClosingOne) {
  // Two vertices with bulge 1 each: a full circle of radius 1, in both the
  // lightweight and the 2D polyline, and the same as the segment chain.
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  // Each vertex starts a half circle of radius 1 over the chord between (0, 0) and (2, 0): the
  // first goes out below the axis, the second comes back above it. Closing matters, because the
  // second vertex's bulge belongs to the closing segment and has no effect without it.
  lw->addVertexAt(0, QeGePoint2d(0, 0), 1.0);
  lw->addVertexAt(1, QeGePoint2d(2, 0), 1.0);
  lw->setClosed(true);

  QeDb2dPolylinePtr p2 = add(QeDb2dPolyline::createObject());
  for (const QeGePoint2d& point : {QeGePoint2d(0, 0), QeGePoint2d(2, 0)}) {
    QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
    v->setPosition(QeGePoint3d(point.x, point.y, 0));
    v->setBulge(1.0);
    p2->appendVertex(v.get());
  }
  p2->setClosedFlag();

  // The same two points and bulges go into the geometry library's chain of segments, which gives
  // an area worked out apart from the two polylines.
  QeGePoint2dArray chainPoints;
  chainPoints.append(QeGePoint2d(0, 0));
  chainPoints.append(QeGePoint2d(2, 0));
  QeGeDoubleArray chainBulges;
  chainBulges.append(1.0);
  chainBulges.append(1.0);
  const QeGeSegmentChain2d chain(chainPoints, chainBulges, true);
  QeGeInterval interval;
  chain.getInterval(interval);
  double chainArea = 0.0;
  ASSERT_TRUE(chain.area(interval.lowerBound(), interval.upperBound(), chainArea));

  for (const QeDbCurve* curve : {static_cast<QeDbCurve*>(lw.get()), static_cast<QeDbCurve*>(p2.get())}) {
    SCOPED_TRACE(curve->classDescriptor()->className().toUtf8());
    double area = 0.0, d = 0.0, t = 0.0;
    ASSERT_EQ(curve->enclosedArea(area), 0);
    EXPECT_NEAR(area, kPi, 1e-12);
    // The chain's area may carry a sign for its sense of turning, so it is compared without it;
    // the polylines are expected to answer a positive area.
    EXPECT_NEAR(area, std::fabs(chainArea), 1e-9);
    ASSERT_EQ(curve->distanceAtParam(1.0, d), 0);
    EXPECT_NEAR(d, kPi, 1e-12);
    ASSERT_EQ(curve->paramAtDistance(kPi, t), 0);
    EXPECT_NEAR(t, 1.0, 1e-12);
    QeGePoint3d top;
    ASSERT_EQ(curve->pointAtParam(0.5, top), 0);
    // Halfway along the first arc lies its lowest point. A wrong sign in the bulge would put it at
    // (1, 1, 0), while length and area would remain the same, so this is the check that catches
    // it.
    EXPECT_TRUE(top.isEqualTo(QeGePoint3d(1, -1, 0), QeGeTolerance(1e-12, 1e-12)));
    ASSERT_EQ(curve->paramAtPoint(top, t), 0);
    EXPECT_NEAR(t, 0.5, 1e-12);
    QeGeVector3d deriv;
    ASSERT_EQ(curve->firstDerivative(1.0, deriv), 0);
    // The derivative on an arc has length 1, equal to the radius, although the distance between
    // the parameters 0 and 1 is pi. Its length is therefore not the distance covered for each unit
    // of parameter, unlike the straight segments of the 3D polyline above.
    EXPECT_NEAR(deriv.length(), 1.0, 1e-12);
    EXPECT_NEAR(explodedLength(curve), 2 * kPi, 1e-12);
    expectConsistent(curve);
  }
}

// Segment by segment: a line, a half circle, coincident ends and the last
// vertex, in a plane seen from below at elevation 2.
TEST_F(CurvesTest, LightweightSegmentsAnswerByTheirKind) {
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  lw->addVertexAt(0, QeGePoint2d(0, 0));
  lw->addVertexAt(1, QeGePoint2d(4, 0), 1.0);
  lw->addVertexAt(2, QeGePoint2d(6, 0));
  lw->addVertexAt(3, QeGePoint2d(6, 0));
  lw->setNormal(QeGeVector3d(0, 0, -1));
  lw->setElevation(2.0);
  using Seg = QeDbPolyline::SegType;
  // The type of a segment depends on the vertex it starts from: bulge and distance to the next
  // vertex decide between line, arc and coincident. The last vertex of an open polyline starts
  // nothing and is a point, and an index past the vertices answers empty without an error.
  EXPECT_EQ(lw->segmentType(0), Seg::kLine);
  EXPECT_EQ(lw->segmentType(1), Seg::kArc);
  EXPECT_EQ(lw->segmentType(2), Seg::kCoincident);
  EXPECT_EQ(lw->segmentType(3), Seg::kPoint);
  EXPECT_EQ(lw->segmentType(4), Seg::kEmpty);

  QeGeLineSeg2d chord;
  lw->lineSegmentAt(0, chord);
  EXPECT_TRUE(chord.endPoint().isEqualTo(QeGePoint2d(4, 0)));
  QeGeCircArc2d flat;
  // The overload is picked by the type of the arc passed in. The 2D arc is given in the
  // coordinates of the polyline's plane, so neither the reversed normal nor the elevation shows in
  // it; the 3D one further down is in world coordinates.
  lw->arcSegmentAt(1, flat);
  EXPECT_TRUE(flat.center().isEqualTo(QeGePoint2d(5, 0)));
  EXPECT_NEAR(flat.radius(), 1.0, 1e-12);
  EXPECT_FALSE(flat.isClockWise());
  EXPECT_TRUE(flat.startPoint().isEqualTo(QeGePoint2d(4, 0)));
  EXPECT_TRUE(flat.endPoint().isEqualTo(QeGePoint2d(6, 0)));
  // In the world the arc runs between the same vertices as the curve does.
  QeGeCircArc3d arc;
  lw->arcSegmentAt(1, arc);
  QeGePoint3d from, to, middle;
  lw->pointAt(1, from);
  lw->pointAt(2, to);
  ASSERT_EQ(lw->pointAtParam(1.5, middle), 0);
  EXPECT_TRUE(arc.startPoint().isEqualTo(from));
  EXPECT_TRUE(arc.endPoint().isEqualTo(to));
  EXPECT_TRUE(arc.isOn(middle));
  // The elevation is measured along the normal. With the normal pointing down, an elevation of 2
  // puts the vertices at z = -2.
  EXPECT_NEAR(from.z, -2.0, 1e-12);

  struct OnCase {
    unsigned index;
    QeGePoint2d point;
    bool on;
    double param;
  };
  // The rest of an arc's circle is not on it; a clockwise arc of more than
  // half a turn is measured along its own way round.
  QeDbPolylinePtr major = add(QeDbPolyline::createObject());
  // Bulge -2 is a clockwise arc of 4 * atan(2), about 254 degrees. Its height over the chord is 2
  // * 1 = 2, so the middle is (1, 2), the radius is 1.25 and the centre (1, 0.75). The lowest
  // point of the circle, (1, -0.5), is on the circle but belongs to the part the arc leaves out.
  major->addVertexAt(0, QeGePoint2d(0, 0), -2.0);
  major->addVertexAt(1, QeGePoint2d(2, 0));
  for (const auto& [curve, c] :
       {std::pair{lw, OnCase{0, {2, 0}, true, 0.5}}, std::pair{lw, OnCase{0, {2, 1}, false, 0.0}},
        std::pair{lw, OnCase{1, {5, -1}, true, 1.5}}, std::pair{lw, OnCase{1, {5, 1}, false, 0.0}},
        std::pair{lw, OnCase{2, {6, 0}, false, 0.0}}, std::pair{major, OnCase{0, {1, 2}, true, 0.5}},
        std::pair{major, OnCase{0, {1, -0.5}, false, 0.0}}}) {
    // The parameter answered counts along the whole polyline, so halfway along segment 1 is 1.5.
    // It is compared only for points that are on the segment; the 0.0 in the other rows is never
    // looked at. A segment with coincident ends holds no point, not even its own vertex.
    double param = -1.0;
    EXPECT_EQ(curve->onSegmentAt(c.index, c.point, param), c.on) << c.index << " " << c.point.x << "," << c.point.y;
    if (c.on) {
      EXPECT_NEAR(param, c.param, 1e-9) << c.index << " " << c.point.x << "," << c.point.y;
    }
  }

  struct ErrorCase {
    const char* what;
    std::function<void()> call;
    int code;
  };
  // These queries report by throwing, while segmentType answers for the same indices without an
  // error. A caller that is not sure of the kind of a segment asks for the type first.
  const ErrorCase errors[] = {
      {"the last vertex of an open polyline", [&] { lw->lineSegmentAt(3, chord); }, eQeInvalidIndex},
      {"past the vertices", [&] { QeGePoint3d p; lw->pointAt(4, p); }, eQeInvalidIndex},
      {"an arc of a straight segment", [&] { lw->arcSegmentAt(0, flat); }, eQeInvalidInput},
  };
  for (const ErrorCase& e : errors) EXPECT_EQ(blkErrorCode(e.call), e.code) << e.what;
  lw->setClosed(true);
  // Closing turns the last vertex from a point into the start of a segment back to the first
  // vertex. Its type and the line query that was refused a moment ago both have to follow at once.
  EXPECT_EQ(lw->segmentType(3), Seg::kLine);
  lw->lineSegmentAt(3, chord);
  EXPECT_TRUE(chord.endPoint().isEqualTo(QeGePoint2d(0, 0)));

  // A copy through a stretch would lose its arcs: explode first.
  QeDbEntityPtr copy;
  // Stretched along one axis, the half circle would become part of an ellipse, which a bulge
  // cannot express. The same scale in all directions keeps arcs as arcs and is accepted.
  EXPECT_EQ(lw->getTransformedCopy(QeGeMatrix3d::scaling(QeGeScale3d(2, 1, 1)), copy), eQeExplodeBeforeTransform);
  EXPECT_EQ(lw->getTransformedCopy(QeGeMatrix3d::scaling(2.0), copy), 0);
}

// A 2D polyline in model space with its vertices: (x, y, bulge, start
// width, end width) each.
struct VertexData {
  double x, y, bulge, startWidth, endWidth;
};

// Builds an open 2D polyline that belongs to the database. As in make3d it is added before its
// vertices, so that they get ids. Flags such as closed, the elevation or the kind of fit are left
// for the test to set.
QeDb2dPolylinePtr make2d(QeDbDatabase* db, const QeDbObjectId& owner, const std::vector<VertexData>& vertices) {
  QeDb2dPolylinePtr p = QeDb2dPolyline::createObject();
  db->addObject(p.get(), owner);
  for (const VertexData& d : vertices) {
    QeSmartPtr<QeDb2dVertex> v = QeDb2dVertex::createObject();
    v->setPosition(QeGePoint3d(d.x, d.y, 0));
    v->setBulge(d.bulge);
    v->setStartWidth(d.startWidth);
    v->setEndWidth(d.endWidth);
    p->appendVertex(v.get());
  }
  // Makes the end marker now, so sequenceEndId() is not null from the start. Several tests
  // remember that id, replace it or check what becomes of the marker.
  p->polylineImpl()->ensureSequenceEnd();
  return p;
}

// The groups of an object's round-trip record, as code=value texts (binary
// chunks by their length).
std::vector<std::string> roundTripGroups(QeDbObject* object) {
  std::vector<std::string> groups;
  QeDbXrecordPtr xrecord = openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
  // No record and an empty one both give an empty list, which the tables write as {}.
  if (!xrecord) return groups;
  for (QeResBufPtr rb = xrecord->rbChain(); rb; rb = rb->next()) {
    const int code = rb->restype();
    // Text for group 102, the size for 310, and any other code is read as a 32-bit integer. A
    // record with groups of other types would need a branch of its own here.
    std::string value = code == 102 ? rb->getString().toUtf8()
                        : code == 310 ? std::to_string(rb->getBinaryChunk().size()) + " bytes"
                                      : std::to_string(rb->getInt32());
    groups.push_back(std::to_string(code) + "=" + value);
  }
  return groups;
}

TEST_F(CurvesTest, OldPolylinesBecomeLightweightOnesAfterLoadWhereTheyCan) {
  // The conversion depends on three things at once: the version of the file, the PLINETYPE setting
  // and the kind of fit. Each row that is not converted differs from the first one in a single
  // value, so it shows which condition held it back. A curve-fit polyline is still converted, a
  // spline-fit one is not.
  const struct {
    const char* name;
    int version;
    std::int16_t plineType;
    int fitKind;
    bool converted;
  } cases[] = {
      {"R14 file", 21, 2, 0, true},
      {"R12 file, curve-fit", 16, 2, 1, true},
      {"R2000 file", 23, 2, 0, false},
      {"PLINETYPE 0", 21, 0, 0, false},
      {"spline-fit", 21, 2, 3, false},
  };
  HostVariablesScope host(db.get());
  // With the setting on, restoreAfterLoad may put the vertices into a cache, as later tests check.
  // Switched off, only the conversion is at work here.
  host.setPlineCache(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.setPlineType(c.plineType);
    // All widths are 1, so the lightweight polyline can store them as one constant width. The
    // bulge of 0.5 on the first vertex makes the length depend on an arc and not just on the
    // points.
    QeDb2dPolylinePtr p =
        make2d(db.get(), modelSpace->objectId(), {{0, 0, 0.5, 1, 1}, {4, 0, 0, 1, 1}, {4, 3, 0, 1, 1}});
    p->setClosedFlag();
    p->setElevation(2.0);
    if (c.fitKind) p->setFitKind(c.fitKind);
    const QeDbObjectId id = p->objectId();
    const QeDbObjectId seqEnd = p->polylineImpl()->sequenceEndId();
    std::vector<QeDbObjectId> vertices;
    // The ids are collected before the conversion, since afterwards the chain that lists them is
    // gone and they are needed to see that each vertex was erased.
    for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step()) vertices.push_back(it->objectId());
    // The second vertex keeps its identifier as an older file does.
    {
      // The vertex is opened in a block of its own, so that it is closed again before the polyline
      // is restored and reads the record from it.
      QeDbObjectPtr second;
      ASSERT_EQ(vertices[1].openObject(second, QeDb::kForWrite), 0);
      QeResBufPtr record = QeResBuf::newString(102, QeString(u"VERTEXIDENTIFIER"));
      record->setNext(QeResBuf::newInt32(90, 7).get());
      qedbWriteRoundTripEntries(second.get(), record.get());
    }
    double lengthBefore = 0.0, end = 0.0;
    ASSERT_EQ(p->endParamOfCurve(end), 0);
    ASSERT_EQ(p->distanceAtParam(end, lengthBefore), 0);

    p->restoreAfterLoad(1, c.version);
    // The conversion puts another object under the same id. The old pointer is let go before the
    // id is opened again, so that the checks look at what the database holds.
    p.release();

    QeDbPolylinePtr lw = open<QeDbPolyline>(id);
    // open gives a null pointer when the object under the id is of another class, so asking for
    // the lightweight class tells whether the conversion took place.
    ASSERT_EQ(lw.get() != nullptr, c.converted);
    if (!c.converted) {
      EXPECT_TRUE(open<QeDb2dPolyline>(id));
      EXPECT_FALSE(vertices[0].isErased());
      continue;
    }
    EXPECT_EQ(lw->ownerId(), modelSpace->objectId());
    ASSERT_EQ(lw->vertexCount(), 3u);
    EXPECT_TRUE(lw->isClosed());
    EXPECT_EQ(lw->elevation(), 2.0);
    EXPECT_EQ(lw->bulgeAt(0), 0.5);
    EXPECT_EQ(lw->constantWidth(), 1.0);
    // The identifier 7 came from the second vertex's record and lands at that vertex's index;
    // vertices without one get 0, so the list stays as long as the vertices.
    EXPECT_EQ(lw->polylineImpl()->m_ids, (std::vector<std::int32_t>{0, 7, 0}));
    double lengthAfter = 0.0;
    ASSERT_EQ(lw->endParamOfCurve(end), 0);
    ASSERT_EQ(lw->distanceAtParam(end, lengthAfter), 0);
    EXPECT_NEAR(lengthAfter, lengthBefore, 1e-12);
    // The old chain goes, its end marker with it.
    for (const QeDbObjectId& v : vertices) EXPECT_TRUE(v.isErased());
    EXPECT_TRUE(seqEnd.isErased());
  }
}

TEST_F(CurvesTest, VertexIdentifierOfA2dVertexTravelsInARoundTripRecord) {
  // Versions 23 and 27 carry the identifier in a record, also when it is negative or 0. Version 29
  // and version 16 write no record, each for the reason beside its row, so there is nothing to
  // bring back.
  const struct {
    int version;
    std::int32_t identifier;
    std::vector<std::string> record;
  } cases[] = {
      {23, 9, {"102=VERTEXIDENTIFIER", "90=9"}},
      {27, -4, {"102=VERTEXIDENTIFIER", "90=-4"}},
      {23, 0, {"102=VERTEXIDENTIFIER", "90=0"}},
      {29, 9, {}},   // the files hold it in a field
      {16, 9, {}},   // no round-trip records
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
    QeDbObjectIteratorPtr it = p->vertexIterator();
    QeSmartPtr<QeDb2dVertex> v = open<QeDb2dVertex>(it->objectId(), QeDb::kForWrite);
    v->setVertexIdentifier(c.identifier);
    v->impl()->saveRoundTripData(v.get(), 0, c.version);
    EXPECT_EQ(roundTripGroups(v.get()), c.record);
    // Set to 0 so that the identifier found afterwards can only have come from the record. Where
    // no record was written it has to remain 0.
    v->setVertexIdentifier(0);
    v->impl()->restoreRoundTripData(v.get(), 0, std::min(c.version, 27));
    EXPECT_EQ(v->vertexIdentifier(), c.record.empty() ? 0 : c.identifier);
    // Reading the record uses it up. The extension dictionary that was made to hold it must go
    // too, or each loaded vertex would keep an empty one.
    EXPECT_TRUE(v->extensionDictionaryId().isNull());
  }
}

TEST_F(CurvesTest, AnEndMarkerIsErasedOnlyWhenItsOwnerNoLongerEndsWithIt) {
  QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
  QeDbObjectPtr end;
  ASSERT_EQ(p->polylineImpl()->sequenceEndId().openObject(end, QeDb::kForWrite), 0);
  p.release();
  // The polyline still names this marker as its end, so the request is answered with a code other
  // than 0.
  EXPECT_EQ(end->erase(), 116);
  end.release();
}

// The end marker opens through the vertex container of any polyline: in the
// mode asked, null when there is none, eQeNotThatKindOfClass when its id names
// an entity of another kind, which a DXF file then goes without.
TEST_F(CurvesTest, PolylineOpensItsEndMarkerThroughItsVertexContainer) {
  QeDb2dPolylinePtr flat = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
  QeDb3dPolylinePtr spatial = make3d(db.get(), modelSpace->objectId(), {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1)}, false);
  // make3d leaves the chain without an end marker, so it is made here to bring both polylines to
  // the same state.
  qedbVertexChainOf(spatial.get())->ensureSequenceEnd();
  for (QeDbEntity* owner : {static_cast<QeDbEntity*>(flat.get()), static_cast<QeDbEntity*>(spatial.get())}) {
    SCOPED_TRACE(owner->classDescriptor()->className().toUtf8());
    QePolylineBaseImpl* chain = qedbVertexChainOf(owner);
    ASSERT_NE(chain, nullptr);
    const QeDbObjectId made = chain->sequenceEndId();
    ASSERT_FALSE(made.isNull());
    {
      // The marker is opened for writing inside this block, which closes it again before the
      // chain's marker id is changed below.
      QeDbSequenceEndPtr end = chain->openSequenceEnd(QeDb::kForWrite);
      ASSERT_TRUE(end);
      EXPECT_TRUE(end->isWriteEnabled());
      EXPECT_EQ(end->objectId(), made);
      EXPECT_EQ(end->ownerId(), owner->objectId());
    }
    // Without an id there is nothing to open, and the answer is a null pointer with no error. That
    // is a normal state of a polyline, unlike the wrong id that follows.
    chain->setSequenceEndId(QeDbObjectId());
    EXPECT_FALSE(chain->openSequenceEnd());
    // The first vertex now takes the marker's place: a valid id that can be opened but names an
    // object of the wrong class.
    chain->setSequenceEndId(chain->firstEntityId());
    int code = 0;
    try {
      chain->openSequenceEnd();
    } catch (const QeError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, eQeNotThatKindOfClass);
    // Written in the marker's place, a vertex would come back as a third.
    BlkDxfFiler out;
    out.db = db.get();
    // Opening the marker threw just now, yet writing the chain must not. It leaves the marker out
    // and writes the two vertices, each once, with no entity after them.
    qedbWriteVertexChainDxf(chain, &out);
    std::vector<QeString> written;
    for (const DxfGroup& g : out.groups)
      if (g.code == 0) written.push_back(std::get<QeString>(g.value));
    EXPECT_EQ(written, (std::vector<QeString>{QeString(u"VERTEX"), QeString(u"VERTEX")}));
    // The real marker is put back, so the polyline is whole again when it is released.
    chain->setSequenceEndId(made);
  }
}

// A vertex chain refuses what its owner cannot hold and stays as it was:
// a 2D vertex on a 3D polyline (25 "Illegal entity type"), and a vertex
// object on a polyline outside the drawing whose list, read from a file,
// already names vertices (138 "Object not in Database").
TEST_F(CurvesTest, PolylineRefusesAVertexItCannotHoldAndStaysAsItWas) {
  QeDb3dPolylinePtr spatial = make3d(db.get(), modelSpace->objectId(), {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1)}, false);
  QeDb3dPolylinePtr loose = QeDb3dPolyline::createObject();
  {
    // The image carries the vertices as ids, so reading it fills the loose polyline with a list of
    // ids and no vertex objects. That is the state after reading from a file, which appendVertex
    // calls alone would not produce on a polyline outside the database.
    BlkDwgFiler image(db.get(), QeDbFilerType::kFile, QeDbVersion::kAC1027);
    spatial->writeDwgFields(&image);
    image.rewind();
    loose->readDwgFields(&image);
  }
  ASSERT_TRUE(qedbVertexChainOf(loose.get())->holdsIds());
  const struct {
    const char* name;
    QeDb3dPolyline* owner;
    bool flat;
    int code;
  } cases[] = {
      {"a 2D vertex on a 3D polyline", spatial.get(), true, eQeIllegalEntityType},
      {"a vertex object on a polyline outside the drawing holding ids", loose.get(), false, eQeObjectNotInDatabase},
  };
  // Ids are stored in pages, each filled up to its own count. Walking them straight through the
  // container reads the list without opening a vertex, so the check itself changes nothing.
  const auto idsOf = [](const QeEntityContainer* chain) {
    std::vector<QeDbObjectId> out;
    for (auto* page = chain->ids().firstPage(); page; page = page->next)
      out.insert(out.end(), page->items(), page->items() + page->count);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QePolylineBaseImpl* chain = qedbVertexChainOf(c.owner);
    const std::vector<QeDbObjectId> before = idsOf(chain);
    ASSERT_EQ(before.size(), 2u);
    QeDbEntityPtr vertex;
    if (c.flat)
      vertex = QeDb2dVertex::createObject();
    else
      vertex = QeDb3dPolylineVertex::createObject();
    int code = 0;
    try {
      // The 2D vertex goes in through the general container, because the 3D polyline's own
      // appendVertex is called with a 3D vertex. The refusal has to come from the chain at run
      // time.
      if (c.flat)
        chain->appendEntity(vertex.get());
      else
        c.owner->appendVertex(QeDb3dPolylineVertex::cast(vertex.get()).get());
    } catch (const QeError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(idsOf(chain), before);
    EXPECT_TRUE(chain->holdsIds());
    // The refused vertex must not be half added. With neither an id nor an owner it is still free
    // to be appended elsewhere or thrown away.
    EXPECT_TRUE(vertex->objectId().isNull());
    EXPECT_TRUE(vertex->ownerId().isNull());
  }
}

// An end-marker id naming an entity of another kind (a damaged file)
// leaves that entity alone: the polyline's conversion to a lightweight one
// does not erase it.
TEST_F(CurvesTest, AnEndMarkerIdNamingAnotherEntityLeavesThatEntityAlone) {
  QeDbLinePtr line = add(QeDbLine::createObject());
  const QeDbObjectId lineId = line->objectId();
  // Closed before the conversion, so that the line surviving does not depend on it being held open
  // here.
  line.release();
  QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}});
  const QeDbObjectId marker = p->polylineImpl()->sequenceEndId();
  // The polyline now claims the line as its end marker, and its true marker is no longer named by
  // anything in its chain. Both must still be there after the conversion.
  p->polylineImpl()->setSequenceEndId(lineId);
  const QeDbObjectId id = p->objectId();
  EXPECT_TRUE(qedbConvertToLightweight(p.get()));
  p.release();
  ASSERT_TRUE(open<QeDbPolyline>(id));
  EXPECT_FALSE(lineId.isErased());
  EXPECT_FALSE(marker.isErased());  // its owner's list no longer names it: the audit's business
}

TEST_F(CurvesTest, LightweightPolylineIsA2dPolylineInVersionsBeforeIt) {
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  // After the index and the point come bulge, start width, end width and identifier. All four
  // differ, so a value that ends up in the wrong field of the new vertex shows. The other two
  // vertices leave them out.
  lw->addVertexAt(0, QeGePoint2d(0, 0), 0.25, 2, 3, 5);
  lw->addVertexAt(1, QeGePoint2d(4, 0));
  lw->addVertexAt(2, QeGePoint2d(4, 3));
  lw->setClosed(true);
  lw->setElevation(1.5);
  const QeDbObjectId id = lw->objectId();
  // Saving for version 16 replaces the object in the database: under the same id there is now a 2D
  // polyline with vertex objects. The pointer is therefore released next and the id opened as the
  // other class.
  lw->impl()->saveRoundTripData(lw.get(), 1, 16);
  lw.release();

  QeDb2dPolylinePtr p = open<QeDb2dPolyline>(id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ownerId(), modelSpace->objectId());
  EXPECT_TRUE(p->isClosed());
  EXPECT_EQ(p->elevation(), 1.5);
  EXPECT_EQ(p->fitKind(), 0);
  EXPECT_FALSE(p->polylineImpl()->sequenceEndId().isNull());
  struct Expected {
    double x, y, bulge, startWidth, endWidth;
    std::int32_t identifier;
  };
  // Vertices without widths of their own take the constant width (0).
  const Expected expected[] = {{0, 0, 0.25, 2, 3, 5}, {4, 0, 0, 0, 0, 0}, {4, 3, 0, 0, 0, 0}};
  std::size_t i = 0;
  for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step(), ++i) {
    // Keeps the index inside the table of expected vertices should the polyline have too many. The
    // count after the loop catches the opposite, a vertex that is missing.
    ASSERT_LT(i, 3u);
    QeSmartPtr<QeDb2dVertex> v = open<QeDb2dVertex>(it->objectId());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ownerId(), id);
    EXPECT_EQ(v->position(), QeGePoint3d(expected[i].x, expected[i].y, 0));
    EXPECT_EQ(v->bulge(), expected[i].bulge);
    EXPECT_EQ(v->startWidth(), expected[i].startWidth);
    EXPECT_EQ(v->endWidth(), expected[i].endWidth);
    EXPECT_EQ(v->vertexIdentifier(), expected[i].identifier);
  }
  EXPECT_EQ(i, 3u);
}

TEST_F(CurvesTest, LightweightIdentifiersTravelInARoundTripRecordOfChunks) {
  // The stored block takes four bytes for each identifier and four more: 2 identifiers make 12
  // bytes and 33 make 136. An empty last column means that exactly the saved identifiers are
  // expected back.
  const struct {
    const char* name;
    std::size_t identifiers;  // stored, counted from 1
    std::size_t vertices;     // when read back
    std::vector<std::string> record;
    std::vector<std::int32_t> restored;
  } cases[] = {
      {"two", 2, 2, {"102=VERTEXIDENTIFIER", "310=12 bytes"}, {1, 2}},
      // 136 bytes: a chunk of 127 and the rest.
      {"thirty-three", 33, 33, {"102=VERTEXIDENTIFIER", "310=127 bytes", "310=9 bytes"}, {}},
      {"two for four vertices", 2, 4, {"102=VERTEXIDENTIFIER", "310=12 bytes"}, {1, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
    for (std::size_t i = 0; i < c.identifiers; ++i)
      lw->addVertexAt(static_cast<unsigned>(i), QeGePoint2d(static_cast<double>(i), 0), 0, -1, -1,
                      static_cast<std::int32_t>(i + 1));
    lw->impl()->saveRoundTripData(lw.get(), 0, 24);
    EXPECT_EQ(roundTripGroups(lw.get()), c.record);
    QeDbPolylineImpl* p = lw->polylineImpl();
    const std::vector<std::int32_t> saved = p->m_ids;
    // Brings the polyline to the state after a file was read: the vertices are there and the
    // identifiers are not. With four vertices and two saved identifiers, the list must be filled
    // up with zeros to the number of vertices.
    p->m_ids.clear();
    p->m_vertices.resize(c.vertices);
    p->restoreRoundTripData(lw.get(), 0, 24);
    EXPECT_EQ(p->m_ids, c.restored.empty() ? saved : c.restored);
    // The record is removed once it has been read, and its dictionary with it, so it does not stay
    // behind to be written a second time.
    EXPECT_TRUE(lw->extensionDictionaryId().isNull());
  }

  // A block that does not give its own length is dropped with its record.
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  lw->addVertexAt(0, QeGePoint2d(0, 0));
  const std::uint8_t wrong[] = {9, 0, 0, 0, 1, 0, 0, 0};
  QeResBufPtr record = QeResBuf::newString(102, QeString(u"VERTEXIDENTIFIER"));
  QeResBufPtr chunk = QeResBuf::newWithRestype(310);
  chunk->setBinaryChunk(QeBinaryData(wrong, sizeof wrong));
  record->setNext(chunk.get());
  qedbWriteRoundTripEntries(lw.get(), record.get());
  lw->polylineImpl()->restoreRoundTripData(lw.get(), 0, 24);
  EXPECT_TRUE(lw->polylineImpl()->m_ids.empty());
  EXPECT_TRUE(lw->extensionDictionaryId().isNull());
}

// Arrays longer than the vertices (a damaged file) are cut to them; the
// later checks count the vertices after the first repair.
TEST_F(CurvesTest, LightweightPolylineAuditNamesAndCutsWhatItsVerticesDoNotHold) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> lines;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      const std::string text = value.toUtf8();
      // Keeps only the reports of these count checks, which begin with "Has "; an entity made by
      // the test has other things to report, too.
      if (text.rfind("Has ", 0) == 0) lines.push_back(text + "|" + validation.toUtf8() + "|" + fix.toUtf8());
    }
  };
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
    QeDbPolylineImpl* p = lw->polylineImpl();
    // The arrays are set directly in the implementation with lengths of 1, 3, 2 and 4. They stand
    // for a damaged file and are meant to disagree, so they are not built through addVertexAt.
    p->m_vertices = {QeGePoint2d(1, 2)};
    p->m_bulges = std::vector<double>{0.5, 0.25, 0.1};
    p->m_widths = std::vector<std::pair<double, double>>{{1, 1}, {2, 2}};
    p->m_ids = std::vector<std::int32_t>{7, 8, 9, 10};
    Recorder audit;
    audit.setFixing(fixing);
    p->audit(&audit);
    // Unfixed, the later checks see the one vertex; fixed, the two.
    const std::string count = fixing ? "2" : "1";
    std::vector<std::string> expected = {
        "Has only 1 vertices|Not >= 2|1 vertices added",
        "Has " + count + " vertices, but 3 bulges|num bulges > num vertices|Set num bulges to num vertices",
        "Has " + count + " vertices, but 4 vertex identifiers|num identifiers > num vertices|Set num identifiers to num vertices"};
    // The order of the repairs shows here. When repairing, the missing vertex is added first, so
    // two widths are no longer too many for two vertices and this report drops out. Without
    // repairing there is still one vertex, and the widths are reported between the bulges and the
    // identifiers.
    if (!fixing)
      expected.insert(expected.begin() + 2,
                      "Has 1 vertices, but 2 widths|num widths > num vertices|Set num widths to num vertices");
    EXPECT_EQ(audit.lines, expected);
    if (!fixing) continue;
    EXPECT_EQ(p->m_vertices.size(), 2u);
    // The added vertex stands on the one that was there, so the polyline gets no new extent.
    EXPECT_EQ(p->m_vertices[1], QeGePoint2d(1, 2));
    EXPECT_EQ(p->m_bulges.get(), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(p->m_widths.size(), 2u);
    EXPECT_EQ(p->m_ids.get(), (std::vector<std::int32_t>{7, 8}));
  }
}

TEST_F(CurvesTest, PolylineAuditCompletesTwoVerticesAndDropsAFitTypeWithoutFitVertices) {
  // The reports of these checks in order, as value texts (the fixture's
  // entities have more to report).
  struct Recorder : QeAuditInfo {
    std::vector<std::string> values;
    void printErrorForObject(const QeDbObject*, const QeString& value, const QeString&, const QeString&) override {
      const std::string text = value.toUtf8();
      if (text.rfind("Has only", 0) == 0 || text == "Fit type") values.push_back(text);
    }
  };
  // A polyline needs two vertices, so none and one are reported and two are not. In the last row
  // the polyline says it is spline-fit while its vertices are plain ones, which is a report about
  // the type and not about the count.
  const struct {
    const char* name;
    bool threeD;
    int vertices;
    bool splineFit;  // flag 4 on simple vertices (3D)
    std::vector<std::string> reports;
  } cases[] = {
      {"2D, none", false, 0, false, {"Has only 0 vertices"}},
      {"2D, one", false, 1, false, {"Has only 1 vertices"}},
      {"2D, two", false, 2, false, {}},
      {"3D, one", true, 1, false, {"Has only 1 vertices"}},
      {"3D, spline-fit of simple vertices", true, 2, true, {"Fit type"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbEntityPtr owner;
    QePolylineBaseImpl* chain = nullptr;
    if (c.threeD) {
      std::vector<QeGePoint3d> points;
      for (int i = 0; i < c.vertices; ++i) points.emplace_back(i + 1, 2, 3);
      QeDb3dPolylinePtr p = make3d(db.get(), modelSpace->objectId(), points, false);
      if (c.splineFit) {
        // Set on the polyline alone, after its vertices were made, so that the flag and the
        // vertices contradict each other.
        p->polylineImpl()->m_polylineFlags |= 4;
        p->polylineImpl()->m_smoothType = 6;
      }
      chain = p->polylineImpl();
      owner = p;
    } else {
      std::vector<VertexData> vertices;
      for (int i = 0; i < c.vertices; ++i) vertices.push_back({i + 1.0, 2, 0, 0, 0});
      QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), vertices);
      chain = p->polylineImpl();
      owner = p;
    }
    // The pass without repairs comes first and must change nothing; otherwise the second pass
    // would find less to report than the first and fail on the same expected list.
    for (bool fixing : {false, true}) {
      Recorder audit;
      audit.setFixing(fixing);
      owner->audit(&audit);
      EXPECT_EQ(audit.values, c.reports);
    }
    // Fixed: nothing more to report; added vertices stand on the one there was.
    Recorder again;
    owner->audit(&again);
    EXPECT_TRUE(again.values.empty());
    EXPECT_EQ(chain->m_polylineFlags & 4, 0);
    std::vector<QeGePoint3d> positions;
    for (QeDbObjectIteratorPtr it = chain->newIterator(); !it->done(); it->step()) {
      QeDbObjectPtr v = it->entity(QeDb::kForRead, false);
      positions.push_back(c.threeD ? QeDb3dPolylineVertex::cast(v.get())->position()
                                   : QeDb2dVertex::cast(v.get())->position());
      // A vertex added by the audit has to look like part of the polyline, so its layer is
      // compared with the owner's just as for the vertices that were there before.
      EXPECT_EQ(QeDbEntity::cast(v.get())->layerId(), owner->layerId());
    }
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(std::max(c.vertices, 2)));
    if (c.vertices < 2) {
      // With one vertex the added one copies its position, whose z is 0 for the 2D polyline and 3
      // for the 3D one. With no vertex to copy, both stand at the origin.
      EXPECT_EQ(positions.back(), c.vertices ? QeGePoint3d(1, 2, c.threeD ? 3 : 0) : QeGePoint3d());
    }
  }
}

TEST_F(CurvesTest, PolylineAuditBringsItsVerticesToTheOwnerAndChecksTheSmoothType) {
  struct Recorder : QeAuditInfo {
    std::vector<std::string> reports;
    void printErrorForObject(const QeDbObject* object, const QeString& value, const QeString& validation,
                             const QeString& fix) override {
      reports.push_back(object->classDescriptor()->className().toUtf8() + ": " + value.toUtf8() + " | " +
                        validation.toUtf8() + " | " + fix.toUtf8());
    }
  };
  QeSmartPtr<QeDbLinetypeTable> linetypes = QeDbLinetypeTable::createObject();
  // The linetype table is made and filed here, because the two linetypes used below need a table
  // to live in. The reports name layers and linetypes by their ids, so the expected texts are put
  // together at run time.
  db->setFixedId(QeDbDatabase::kLinetypeTable, db->addObject(linetypes.get()));
  const QeDbObjectId dashed = addRecord<QeDbLinetypeTableRecord>(linetypes.get(), u"DASHED")->objectId();
  const QeDbObjectId continuous = addRecord<QeDbLinetypeTableRecord>(linetypes.get(), u"CONTINUOUS")->objectId();
  const QeDbObjectId wall = layerId(u"WALL");
  const std::string wallText = auditIdText(wall).toUtf8(), dashedText = auditIdText(dashed).toUtf8();
  const struct {
    const char* name;
    std::int16_t smoothType;
    std::vector<std::string> reports;
  } cases[] = {
      {"smooth type 7",
       7,
       {"AcDb3dPolylineVertex: Layer " + wallText + " doesn't match to owner | Should match to owner | Set to default Layer \"0\"",
        "AcDb3dPolylineVertex: LineType " + dashedText +
            " doesn't match to owner | Should match to owner | Set to default LineType \"CONTINUOUS\"",
        "AcDb3dPolylineVertex: Color 3 doesn't match to owner | Should match to owner | Set to 256",
        "AcDb3dPolyline: Curves and smooth surface type (7) | Not 0, 5, 6, or 8 | Set to 0"}},
      {"smooth type 8", 8, {"AcDb3dPolylineVertex: Color 3 doesn't match to owner | Should match to owner | Set to 256"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDb3dPolylinePtr p = make3d(db.get(), modelSpace->objectId(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
    p->setLayer(layerZero);
    p->setLinetype(continuous, false);
    // The vertices take the owner's linetype, and it gets its end marker.
    Recorder clean;
    clean.setFixing(true);
    // A first repairing pass clears away everything that is not the subject of the test. The
    // smooth type and the changed vertex are set only after it, as it would otherwise repair them
    // before they are looked at.
    p->audit(&clean);
    p->polylineImpl()->m_smoothType = c.smoothType;
    std::vector<QeDbObjectId> vertices;
    for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step()) vertices.push_back(it->objectId());
    ASSERT_EQ(vertices.size(), 3u);
    {
      QeDbObjectPtr first = vertices[0].openObjectOrThrow(QeDb::kForWrite);
      // In the second case the vertex differs from its polyline by colour alone, and the smooth
      // type 8 is one of those allowed. One report is then expected, which shows that the checks
      // do not depend on each other.
      if (c.smoothType == 7) {
        static_cast<QeDbEntity*>(first.get())->setLayer(wall);
        static_cast<QeDbEntity*>(first.get())->setLinetype(dashed);
      }
      static_cast<QeDbEntity*>(first.get())->setColorIndex(3);
    }
    for (bool fixing : {false, true}) {
      Recorder audit;
      audit.setFixing(fixing);
      p->audit(&audit);
      EXPECT_EQ(audit.reports, c.reports);
      // The numbers of errors must match the reports in both passes, while repairs are counted
      // only in the pass that makes them.
      EXPECT_EQ(audit.numErrors(), static_cast<int>(c.reports.size()));
      EXPECT_EQ(audit.numFixes(), fixing ? static_cast<int>(c.reports.size()) : 0);
    }
    Recorder again;
    p->audit(&again);
    EXPECT_TRUE(again.reports.empty()) << again.reports.front();
    // The wrong type 7 has become 0 and the allowed 8 has not been touched. The first vertex ends
    // up on the owner's layer with colour 256 in both cases.
    EXPECT_EQ(p->polylineImpl()->m_smoothType, c.smoothType == 7 ? 0 : 8);
    QeDbObjectPtr first = vertices[0].openObjectOrThrow(QeDb::kForRead);
    EXPECT_EQ(static_cast<QeDbEntity*>(first.get())->layerId(), layerZero);
    EXPECT_EQ(static_cast<QeDbEntity*>(first.get())->colorIndex(), 256);
  }
}

// A changed vertex tells its polyline's reactors (a reactor an earlier one
// took away hears nothing), and leaves the polyline an undo record of its
// own, whose undo tells them again.
TEST_F(CurvesTest, AChangedVertexTellsItsPolylinesReactorsAndItsUndoTellsThemAgain) {
  struct Log : QeDbObjectReactor {
    std::vector<std::string> heard;
    // When set, this reactor is removed from the polyline as soon as the first message arrives,
    // which changes the list of reactors while it is being gone through.
    QeDbObjectReactor* takesAway = nullptr;
    void subObjectModified(const QeDbObject* object, const QeDbObject* sub) override {
      heard.push_back("sub " + sub->classDescriptor()->className().toUtf8());
      // Reactors are handed a const object, so the cast is needed to remove one from it in the
      // middle of the message.
      if (takesAway) const_cast<QeDbObject*>(object)->removeReactor(takesAway);
    }
    void modifyUndone(const QeDbObject*) override { heard.push_back("undone"); }
  };
  db->setUndoRecording(true);
  for (bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    QeDbEntityPtr owner;
    if (threeD)
      owner = make3d(db.get(), modelSpace->objectId(), {{0, 0, 0}, {1, 0, 0}}, false);
    else
      owner = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
    QeDbObjectId vertexId;
    // The loop leaves the id of the last vertex. Taking the iterator from the vertex chain lets
    // the same lines serve both kinds of polyline.
    for (QeDbObjectIteratorPtr it = qedbVertexChainOf(owner.get())->newIterator(); !it->done(); it->step())
      vertexId = it->objectId();
    const QeDbObjectId ownerId = owner->objectId();
    owner.release();
    QeStaticRxObject<Log> log, taken;
    log.takesAway = &taken;
    {
      QeDbObjectPtr opened = ownerId.openObjectOrThrow(QeDb::kForWrite);
      // The order counts: log is added first and so hears first, and it takes the other one away
      // before that one's turn.
      opened->addReactor(&log);
      opened->addReactor(&taken);
    }
    // The mark comes after the reactors were added, so undoing goes back to this point and takes
    // back the colour change alone.
    db->setUndoMark();
    {
      QeDbObjectPtr vertex = vertexId.openObjectOrThrow(QeDb::kForWrite);
      // Only the vertex is opened and changed; the polyline is not touched by the test. The
      // message is expected once the block has closed the vertex.
      static_cast<QeDbEntity*>(vertex.get())->setColorIndex(5);
    }
    EXPECT_EQ(log.heard, (std::vector<std::string>{threeD ? "sub AcDb3dPolylineVertex" : "sub AcDb2dVertex"}));
    EXPECT_TRUE(taken.heard.empty());
    log.heard.clear();
    db->undo();
    QeDbObjectPtr vertex = vertexId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_NE(static_cast<QeDbEntity*>(vertex.get())->colorIndex(), 5);
    // Undoing the vertex must reach the polyline's reactor although the polyline itself held no
    // changed value. One message is expected, not one for each record undone.
    EXPECT_EQ(std::count(log.heard.begin(), log.heard.end(), "undone"), 1);
    // The reactor lives on the stack of this loop and has to leave the polyline's list before the
    // round ends.
    ownerId.openObjectOrThrow(QeDb::kForWrite)->removeReactor(&log);
  }
  db->setUndoRecording(false);
}

// A vertex count is a hint: no more vertices are reserved than the data
// left could hold.
TEST_F(CurvesTest, LightweightPolylineReservesNoMoreVerticesThanTheDataCanHold) {
  class LargeLeft : public BlkDxfFiler {
  public:
    // Claims a million bytes while the list holds four groups. The limit on the reservation has to
    // follow from this number and not from the count of two thousand million that comes in group
    // 90.
    std::int64_t bytesRemaining() const override { return 1000000; }
  };
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  LargeLeft in;
  in.addText(100, u"AcDbPolyline");
  in.addInt(90, 2000000000);
  in.point(10, 1, 2, 0);
  in.point(10, 3, 4, 0);
  ASSERT_EQ(lw->readDxfFields(&in), 0);
  EXPECT_EQ(lw->vertexCount(), 2u);
  // At most 100000 vertices for a million bytes allows ten bytes for each. Reserving by the count
  // instead would ask for 2000000000 points before the first one had been read.
  EXPECT_LE(lw->polylineImpl()->m_vertices.capacity(), 100000u);
}

TEST_F(CurvesTest, LightweightPolylineReadsItsVertexGroupsInTurn) {
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  // The groups carry no index: a width or bulge belongs to the latest point read before it. The
  // list has one of each odd kind, with a value before the first point, a width equal to the
  // constant one, a bulge out of range and a last vertex with values of its own.
  BlkDxfFiler in;
  in.addText(100, u"AcDbPolyline");
  in.addInt(90, 3);
  in.add(43, 0.5);
  in.add(42, 0.7);  // before any vertex: nobody's
  in.point(10, 0, 0, 0);
  in.add(40, 0.5);  // equal to the constant width: nothing stored
  in.add(41, 0.5);
  in.point(10, 1, 0, 0);
  in.add(42, 1e17);  // beyond any arc
  in.point(10, 1, 1, 0);
  in.add(40, 0.25);
  in.add(41, 0.75);
  in.add(42, -0.5);
  ASSERT_EQ(lw->readDxfFields(&in), 0);
  ASSERT_EQ(lw->vertexCount(), 3u);
  EXPECT_EQ(lw->bulgeAt(0), 0.0);
  // The oversized bulge is read as 0, so the segment is straight, and it neither stops the reading
  // nor touches the vertices around it.
  EXPECT_EQ(lw->bulgeAt(1), 0.0);
  EXPECT_EQ(lw->bulgeAt(2), -0.5);
  double s = 0.0, e = 0.0;
  lw->getWidthsAt(0, s, e);
  EXPECT_EQ(s, 0.5);
  lw->getWidthsAt(2, s, e);
  EXPECT_EQ(s, 0.25);
  EXPECT_EQ(e, 0.75);
  // Only the last vertex has widths that differ from the constant one. Storing them makes the list
  // as long as the vertices, the earlier entries holding the constant 0.5 that getWidthsAt(0) gave
  // above.
  EXPECT_EQ(lw->polylineImpl()->m_widths.size(), 3u);
}

TEST_F(CurvesTest, LightweightPolylineCountsAreBoundedByTheData) {
  QeDbPolylinePtr lw = add(QeDbPolyline::createObject());
  for (int i = 0; i < 3; ++i) lw->addVertexAt(i, QeGePoint2d(i, i * i));
  BlkDwgFiler out(db.get(), QeDbFilerType::kFile, 23);
  lw->writeDwgFields(&out);
  // The same bytes cut short after the counts: a count the rest cannot hold.
  QeDbPolylinePtr copy = add(QeDbPolyline::createObject());
  out.rewind();
  // The plain way there and back comes first: the count written is accepted when the points do
  // follow it.
  copy->readDwgFields(&out);
  EXPECT_EQ(copy->vertexCount(), 3u);

  QeDbPolylinePtr huge = add(QeDbPolyline::createObject());
  BlkDwgFiler bad(db.get(), QeDbFilerType::kFile, 23);
  bad.wrInt16(0);
  // Announces 268435456 vertices and then ends, after flags of 0 that promise no other fields. The
  // reader has to compare the count with the bytes left before it makes room for the points.
  bad.wrInt32(1 << 28);
  bad.rewind();
  try {
    huge->readDwgFields(&bad);
    // Reached only if the reader returns normally. The failure is recorded here, since without an
    // exception the catch block would check nothing.
    ADD_FAILURE() << "a count beyond the data was taken";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeEndOfFile);
  }
}

// A DWG record may carry a constant width (flag 4) beside widths of the
// vertices' own (flag 0x20), fewer of them than vertices: the vertices past
// them have the constant width. Written back, every vertex keeps its widths
// (the writer gives each vertex its pair and no constant width beside them).
TEST_F(CurvesTest, LightweightPolylineOfConstantAndOwnWidthsKeepsEachVertexWidthThroughDwg) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> own;  // widths the record gives
    std::vector<std::pair<double, double>> each;  // widths of the three vertices
  } cases[] = {
      {"fewer widths than vertices", {{0.25, 0.75}, {1.0, 1.0}}, {{0.25, 0.75}, {1.0, 1.0}, {0.5, 0.5}}},
      {"a width for every vertex", {{0.25, 0.75}, {1.0, 1.0}, {0.0, 2.0}}, {{0.25, 0.75}, {1.0, 1.0}, {0.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is put together by hand, because the writer never gives a constant width beside
    // the vertices' own. The order of the fields is fixed by the reader: flags, constant width,
    // the two counts, the points and last the widths.
    BlkDwgFiler in(db.get(), QeDbFilerType::kFile, QeDbVersion::kAC1015);
    in.wrInt16(0x4 | 0x20);
    in.wrDouble(0.5);  // the constant width
    in.wrInt32(3);     // vertices
    in.wrInt32(static_cast<std::int32_t>(c.own.size()));
    // The first point is written in full. Each later coordinate is written against the one before
    // it as its default, so the second argument has to repeat the previous x or y for the reader
    // to rebuild the points (0, 0), (1, 0) and (2, 1).
    in.wrRawDouble(0.0);
    in.wrRawDouble(0.0);
    in.wrDefaultDouble(1.0, 0.0);
    in.wrDefaultDouble(0.0, 0.0);
    in.wrDefaultDouble(2.0, 1.0);
    in.wrDefaultDouble(1.0, 0.0);
    for (const auto& [start, end] : c.own) {
      in.wrDouble(start);
      in.wrDouble(end);
    }
    in.rewind();
    QeDbPolylinePtr read = add(QeDbPolyline::createObject());
    qedbFieldsReadDwg(QeDbPolyline::dwgFieldList(), read.get(), &in);
    ASSERT_EQ(read->vertexCount(), 3u);
    BlkDwgFiler out(db.get(), QeDbFilerType::kFile, QeDbVersion::kAC1015);
    qedbFieldsWriteDwg(QeDbPolyline::dwgFieldList(), read.get(), &out);
    out.rewind();
    // The mask 0x24 takes both width flags at once. The result 0x20 says that the vertices' own
    // widths are there and that the constant width, 0x4, is not.
    EXPECT_EQ(out.rdInt16() & 0x24, 0x20);  // no constant width beside the vertices' own
    // Reading the flags moved the position, so the record is rewound once more before it is read
    // as a whole.
    out.rewind();
    QeDbPolylinePtr back = add(QeDbPolyline::createObject());
    qedbFieldsReadDwg(QeDbPolyline::dwgFieldList(), back.get(), &out);
    ASSERT_EQ(back->vertexCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      double s = -1.0, e = -1.0;
      // In the first case the third vertex has no pair in the record and must answer 0.5, the
      // constant width. After the second reading that value comes from a pair of its own, as the
      // constant is no longer in the record.
      read->getWidthsAt(i, s, e);
      EXPECT_EQ(std::make_pair(s, e), c.each[i]);
      back->getWidthsAt(i, s, e);
      EXPECT_EQ(std::make_pair(s, e), c.each[i]);
    }
  }
}

TEST_F(CurvesTest, SplineAnswersLikeTheNurbsCurveOfItsData) {
  QeDbSplinePtr spline = add(QeDbSpline::createObject());
  const std::vector<QeGePoint3d> control = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(3, 2, 0),
                                            QeGePoint3d(4, 0, 0)};
  const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1};
  spline->setNurbsData(3, false, false, control, knots, {});
  QeGePoint3dArray controlArray;
  for (const QeGePoint3d& p : control) controlArray.append(p);
  QeGeNurbCurve3d ge;
  // The same degree, knots and points go into the geometry library's curve, eight knots for four
  // control points of degree 3. The empty array stands for a curve without weights, like the empty
  // list given to the spline.
  ge.set(3, QeGeKnotVector(8, knots.data()), controlArray, QeGeDoubleArray());
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    SCOPED_TRACE(t);
    QeGePoint3d p;
    ASSERT_EQ(spline->pointAtParam(t, p), 0);
    EXPECT_TRUE(p.isEqualTo(ge.evalPoint(t), QeGeTolerance(1e-12, 1e-12)));
    double d = 0.0;
    ASSERT_EQ(spline->distanceAtParam(t, d), 0);
    EXPECT_NEAR(d, t > 0 ? ge.length(0.0, t) : 0.0, 1e-6);
  }
  QeGePoint3d p;
  // The knots run from 0 to 1, so 1.5 is outside the curve; it is refused and not answered by
  // carrying the last piece further.
  EXPECT_EQ(spline->pointAtParam(1.5, p), eQeInvalidInput);
  expectConsistent(spline.get());

  // DXF groups by their codes: fit points win over control points, a
  // repeated fit point is dropped, and no fit points mean control form.
  QeDbSplinePtr read = add(QeDbSpline::createObject());
  BlkDxfFiler in;
  in.addText(100, u"AcDbSpline");
  in.addInt(70, 8);
  in.addInt(71, 3);
  // The group announces three fit points and four follow, two of them equal. Counting must be done
  // on the points that are kept: one of the pair is dropped, and the three left agree with the
  // number.
  in.addInt(74, 3);
  in.point(11, 0, 0, 0);
  in.point(11, 0, 0, 0);
  in.point(11, 1, 1, 0);
  in.point(11, 2, 0, 0);
  in.point(10, 5, 5, 5);
  ASSERT_EQ(read->readDxfFields(&in), 0);
  EXPECT_EQ(read->numFitPoints(), 3);
  // The single control point (5, 5, 5) is ignored once there are fit points, so it does not appear
  // in the count or take part in isPlanar.
  EXPECT_EQ(read->numControlPoints(), 0);
  EXPECT_TRUE(read->isPlanar());
}

// The spline splits itself at its parameters in order: those outside its
// range or repeating the one before are passed over, and each piece is a
// spline with the original's properties that runs where the original ran.
TEST_F(CurvesTest, SplineSplitsItselfAtSortedParameters) {
  QeDbSplinePtr spline = add(QeDbSpline::createObject());
  spline->setNurbsData(3, false, false,
                       {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(2, -1, 1), QeGePoint3d(4, 2, 0),
                        QeGePoint3d(5, 0, 0)},
                       {0, 0, 0, 0, 1, 2, 2, 2, 2}, {});
  spline->setColorIndex(3);
  double whole = 0.0;
  ASSERT_EQ(spline->distanceAtParam(2.0, whole), 0);
  // The parameter range is 0 to 2. The ends themselves cut off nothing and make no empty piece, so
  // {0.0, 2.0} gives one spline. The third case is unsorted, has two values 1e-12 apart that count
  // as one, and two values out of range; cutting at 0.5 and 1.5 remains.
  struct Case {
    std::vector<double> params;
    std::vector<double> ends;  // where each piece ends, in the original's parameters
  } cases[] = {
      {{}, {2.0}},
      {{0.0, 2.0}, {2.0}},
      {{1.5, 0.5, 0.5 + 1e-12, -1.0, 3.0}, {0.5, 1.5, 2.0}},
      {{1.0}, {1.0, 2.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.params));
    std::vector<QeDbEntityPtr> pieces;
    ASSERT_EQ(spline->getSplitCurvesAtParams(c.params, pieces), 0);
    ASSERT_EQ(pieces.size(), c.ends.size());
    double from = 0.0, length = 0.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      auto* piece = dynamic_cast<QeDbSpline*>(pieces[i].get());
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->colorIndex(), 3);
      QeGePoint3d start, end, expectedStart, expectedEnd;
      ASSERT_EQ(piece->startPointOfCurve(start), 0);
      ASSERT_EQ(piece->endPointOfCurve(end), 0);
      // A piece may have parameters of its own, so it is compared by its points: its two ends must
      // be where the original is at the neighbouring cuts, and the pieces follow each other
      // without a gap.
      ASSERT_EQ(spline->pointAtParam(from, expectedStart), 0);
      ASSERT_EQ(spline->pointAtParam(c.ends[i], expectedEnd), 0);
      EXPECT_TRUE(start.isEqualTo(expectedStart, QeGeTolerance(1e-9, 1e-9)));
      EXPECT_TRUE(end.isEqualTo(expectedEnd, QeGeTolerance(1e-9, 1e-9)));
      double endParam = 0.0, pieceLength = 0.0;
      ASSERT_EQ(piece->endParamOfCurve(endParam), 0);
      ASSERT_EQ(piece->distanceAtParam(endParam, pieceLength), 0);
      length += pieceLength;
      from = c.ends[i];
    }
    // The lengths must add up to the whole, which also catches a piece that has the right ends but
    // runs another way between them.
    EXPECT_NEAR(length, whole, 1e-6);
  }
}

// Each spline written and read back through DXF and DWG writes the same
// groups again: no fit point, flag or normal lost on the way.
TEST_F(CurvesTest, SplineGoesThroughEveryFilerUnchanged) {
  struct Case {
    const char* name;
    std::int64_t flags;
    std::vector<QeGePoint3d> fit;
    std::vector<QeGePoint3d> control;
    std::vector<double> knots;
    // A file keeps the parameterization only with fit data; copies keep it
    // whatever the spline holds.
    bool fileKeepsIt = true;
  };
  // An inclined plane, so that the normal is not the default one.
  const std::vector<QeGePoint3d> inclined = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1), QeGePoint3d(2, 0, 2),
                                             QeGePoint3d(3, 1, 3)};
  const Case cases[] = {
      {"fit points, chord parameterization", 1024 | 32 | 8, inclined, {}, {}},
      // Only the fit points hold the curve: no control points come with them.
      {"fit points, uniform parameterization", 1024 | 128 | 8, inclined, {}, {}},
      {"control points", 8, {}, inclined, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"control points of a fitted spline", 1024 | 128 | 8, {}, inclined, {0, 0, 0, 0, 1, 1, 1, 1}, false},
  };
  // Turns a spline into a list of "code=value" texts, so that two splines can be compared by all
  // they would write, and a mismatch can be read in the test's output.
  const auto groupsOf = [](const QeDbSpline* spline) {
    MemoryDxfFiler out;
    // Groups holding default values are normally a filer's choice to leave out. Written here too,
    // a value that fell back to its default shows up as a different text and not as a missing
    // line.
    out.includeDefaults = true;
    spline->writeDxfFields(&out);
    std::vector<std::string> text;
    for (const DxfGroup& g : out.groups) {
      // Each copy is an object of its own.
      if (g.code == 5) continue;
      std::ostringstream item;
      // Seventeen digits are enough to tell any two doubles apart, so equal texts mean equal
      // numbers and no rounding hides a small difference.
      item << std::setprecision(17) << g.code << "=";
      if (auto* i = std::get_if<std::int64_t>(&g.value)) item << *i;
      if (auto* d = std::get_if<double>(&g.value)) item << *d;
      if (auto* t = std::get_if<QeString>(&g.value)) item << t->toUtf8();
      if (auto* p = std::get_if<QeGePoint3d>(&g.value)) item << p->x << "," << p->y << "," << p->z;
      text.push_back(item.str());
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSplinePtr spline = add(QeDbSpline::createObject());
    BlkDxfFiler in;
    in.addText(100, u"AcDbSpline");
    in.addInt(70, c.flags);
    in.addInt(71, 3);
    in.addInt(72, static_cast<std::int64_t>(c.knots.size()));
    in.addInt(73, static_cast<std::int64_t>(c.control.size()));
    in.addInt(74, static_cast<std::int64_t>(c.fit.size()));
    for (double k : c.knots) in.add(40, k);
    for (const QeGePoint3d& p : c.control) in.point(10, p.x, p.y, p.z);
    for (const QeGePoint3d& p : c.fit) in.point(11, p.x, p.y, p.z);
    ASSERT_EQ(spline->readDxfFields(&in), 0);
    ASSERT_EQ(spline->numFitPoints(), static_cast<int>(c.fit.size()));
    const std::vector<std::string> before = groupsOf(spline.get());
    // Looks for the flags as given in the reader's output before comparing any copies. If the
    // first reading had already lost a flag, all later lists would agree with each other and the
    // test would prove nothing.
    EXPECT_NE(std::find(before.begin(), before.end(), "70=" + std::to_string(c.flags)), before.end());
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& g) { return g.rfind("210=", 0) == 0; }));

    QeDbSplinePtr viaDxf = add(QeDbSpline::createObject());
    BlkDxfFiler dxf;
    dxf.db = db.get();
    // As a bag the filer stands for an object's groups in memory, which keep the parameterization
    // also for a spline with control points only. That is why this step runs for all cases, before
    // those that a file cannot keep are left out.
    dxf.type = QeDbFilerType::kBag;
    spline->writeDxfFields(&dxf);
    ASSERT_EQ(viaDxf->readDxfFields(&dxf), 0);
    EXPECT_EQ(groupsOf(viaDxf.get()), before);

    // Copies, undo and clones go through the memory filers; a copy has no
    // owner yet.
    QeRxObjectPtr copy = spline->duplicate();
    ASSERT_TRUE(dynamic_cast<QeDbSpline*>(copy.get()));
    std::vector<std::string> unowned = before;
    // Group 330 names the owner. The copy has none yet, so that group is taken out of the expected
    // list; anything else missing is an error.
    std::erase_if(unowned, [](const std::string& g) { return g.rfind("330=", 0) == 0; });
    EXPECT_EQ(groupsOf(static_cast<QeDbSpline*>(copy.get())), unowned);

    if (!c.fileKeepsIt) continue;
    for (int version : {31, 23}) {
      SCOPED_TRACE(version);
      QeDbSplinePtr viaDwg = add(QeDbSpline::createObject());
      BlkDwgFiler dwg(db.get(), QeDbFilerType::kFile, version);
      // Older files keep the flags and the parameterization in extended
      // data, which the file carries beside the fields.
      spline->impl()->saveRoundTripData(spline.get(), 0, version);
      spline->writeDwgFields(&dwg);
      dwg.rewind();
      viaDwg->readDwgFields(&dwg);
      // Extended data is not part of the fields written above, so the test carries it over by
      // hand, just as a file would beside them. Without it the older version would come back
      // without its flags.
      if (QeResBufPtr xdata = spline->xdataFor()) viaDwg->setExtendedData(xdata.get());
      viaDwg->impl()->restoreRoundTripData(viaDwg.get(), 0, version);
      // The helper data has done its work once the values are restored, and it must not stay on
      // the spline as if a user had put it there.
      EXPECT_FALSE(viaDwg->xdataFor(QeString(u"ACAD_SPLINE_DATA")));
      EXPECT_EQ(groupsOf(viaDwg.get()), before);
    }
  }
}

TEST_F(CurvesTest, SplineDataForOlderVersionsSaysWhatTheirFieldsCannot) {
  // The data is written as pairs, a code and then its value. Version 23 needs it for the uniform
  // parameterization 2 but not for 0 with the same flags, and version 31 needs none in either
  // form. The second list is used only where the flags 2 and 4 are set.
  const struct {
    const char* name;
    std::int32_t flags;
    std::int32_t parameterization;
    int version;
    std::vector<std::int16_t> data;   // ACAD_SPLINE_DATA after its name
    std::vector<std::int16_t> data2;  // ACAD_SPLINE_DATA2
  } cases[] = {
      {"fit points, uniform", 1 | 8, 2, 23, {100, 0, 101, 0, 102, 2}, {}},
      {"fit points, chord", 1 | 8, 0, 23, {}, {}},
      {"periodic, control points shown", 2 | 4, 0, 29, {100, 1, 101, 1, 102, 0}, {103, 1, 104, 0}},
      {"2013 file", 1 | 8, 2, 31, {}, {}},
  };
  const auto items = [](const QeDbObject* object, const char16_t* app) {
    std::vector<std::int16_t> values;
    QeResBufPtr chain = object->xdataFor(QeString(app));
    // The chain starts with the application's name, which is skipped. An object without such data
    // gives a null chain and so an empty list, the same as the {} in the table.
    for (QeResBufPtr rb = chain ? chain->next() : QeResBufPtr(); rb; rb = rb->next()) values.push_back(rb->getInt16());
    return values;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbSplinePtr spline = add(QeDbSpline::createObject());
    spline->splineImpl()->m_flags = c.flags;
    spline->splineImpl()->m_knotParameterization = c.parameterization;
    spline->impl()->saveRoundTripData(spline.get(), 0, c.version);
    EXPECT_EQ(items(spline.get(), u"ACAD_SPLINE_DATA"), c.data);
    EXPECT_EQ(items(spline.get(), u"ACAD_SPLINE_DATA2"), c.data2);
  }
}

TEST_F(CurvesTest, HelixIsASplineInR14DxfFilesOnly) {
  // Both conditions must hold: the argument 1 and a version before 23. The last two rows change
  // one of them at a time and must leave the helix a helix.
  const struct {
    int saveArg;
    int version;
    bool spline;
  } cases[] = {{1, 21, true}, {1, 17, true}, {0, 21, false}, {1, 23, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.saveArg);
    QeDbHelixPtr helix = add(QeDbHelix::createObject());
    helix->helixImpl()->m_helixFlags = 3;
    helix->helixImpl()->createSpline();
    const QeDbObjectId id = helix->objectId();
    const int controlPoints = helix->numControlPoints();
    helix->impl()->saveRoundTripData(helix.get(), c.saveArg, c.version);
    helix.release();
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    // The class descriptor is compared directly, because a helix passes the cast to a spline as
    // well, as the last check shows. Only the exact class tells the two apart.
    EXPECT_EQ(object->classDescriptor() == QeDbSpline::desc(), c.spline);
    EXPECT_EQ(object->ownerId(), modelSpace->objectId());
    // The replacement keeps the curve the helix had, so the number of control points counted
    // before saving must still be there.
    EXPECT_EQ(QeDbSpline::cast(object.get())->numControlPoints(), controlPoints);
  }
}

TEST_F(CurvesTest, HelixRebuildsItsSplineOnlyWhenTransformedAndOnlyWithTurns) {
  // Eight points are interpolated for each turn and one more closes the row: 8 * 1 + 1 = 9 and 8 *
  // 2.5 + 1 = 21. Without turns there is nothing to build a spiral from, and the stored spline is
  // left alone.
  const struct {
    double turns;
    int fitPoints;  // the points interpolated after a move; 0: the spline stays as it was
  } cases[] = {{1.0, 9}, {2.5, 21}, {0.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    QeDbHelixPtr helix = add(QeDbHelix::createObject());
    QeDbHelixImpl* h = helix->helixImpl();
    h->m_startPoint = QeGePoint3d(2, 0, 0);
    h->m_radius = 2.0;
    h->m_turns = c.turns;
    h->m_helixFlags = 3;
    const int before = helix->numControlPoints();
    QeGeMatrix3d move;
    move.setToTranslation(QeGeVector3d(1, 0, 0));
    ASSERT_EQ(helix->transformBy(move), 0);
    if (!c.fitPoints) {
      EXPECT_EQ(helix->numControlPoints(), before);
      continue;
    }
    // Kept as the curve through the fit points, without them; the spiral
    // starts at the moved start point and rises a turn height a turn.
    EXPECT_EQ(helix->numFitPoints(), 0);
    // A cubic curve through n points has n + 2 control points, since the two end conditions need
    // one more each. This count is how the test sees the number of points that were interpolated,
    // as they are not kept.
    EXPECT_EQ(helix->numControlPoints(), c.fitPoints + 2);
    QeGePoint3d start, end;
    ASSERT_EQ(helix->startPointOfCurve(start), 0);
    ASSERT_EQ(helix->endPointOfCurve(end), 0);
    EXPECT_TRUE(start.isEqualTo(QeGePoint3d(3, 0, 0), QeGeTolerance(1e-9, 1e-9)));
    // The height of a turn is not set here and is 1 for a new helix, so the end lies as high as
    // the number of turns, for example 2.5 after two and a half.
    EXPECT_NEAR(end.z, c.turns, 1e-9);
  }

  QeDbHelixPtr mirrored = add(QeDbHelix::createObject());
  mirrored->helixImpl()->m_helixFlags = 3;
  QeGeMatrix3d mirror;
  mirror.setToMirroring(QeGePlane(QeGePoint3d(), QeGeVector3d(1, 0, 0)));
  ASSERT_EQ(mirrored->transformBy(mirror), 0);
  // A mirror image of a spiral winds the other way, so the flag bit 1, set before as part of 3,
  // must be off afterwards.
  EXPECT_EQ(mirrored->helixImpl()->m_helixFlags & 1, 0u);
  QeGeMatrix3d stretch;
  stretch.setToScaling(QeGeScale3d(2, 1, 1));
  EXPECT_EQ(mirrored->transformBy(stretch), eQeCannotScaleNonUniformly);
}

}  // namespace

namespace {

// Whether the id's stub holds the vertex object itself (not a resolver).
bool heldAsObject(const QeDbObjectId& id) {
  // Looks at what the stub holds without opening the id. Opening would bring a cached vertex back
  // as an object, and the answer would then be true every time.
  return dynamic_cast<QeDb2dVertex*>(id.stub()->object()) != nullptr;
}

// Collects the ids through the iterator without opening any vertex, so it can also be used when
// the vertices are to stay as they are.
std::vector<QeDbObjectId> vertexIds(const QeDb2dPolyline* p) {
  std::vector<QeDbObjectId> ids;
  for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step()) ids.push_back(it->objectId());
  return ids;
}

}  // namespace

TEST_F(CurvesTest, CachedVerticesLeaveMemoryOnlyWhenHalfOfThemCan) {
  HostVariablesScope host(db.get());
  host.setPlineType(2);
  host.setPlineCache(true);
  // A vertex with an extension dictionary cannot be reduced to array entries and has to stay an
  // object. With 5 of 10 such vertices the other half can still leave memory and the cache is
  // built; with 6 only 4 could, and all of them stay.
  const struct {
    int withDictionary;
    bool cached;
  } cases[] = {{0, true}, {5, true}, {6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.withDictionary) + " of 10 vertices with an extension dictionary");
    std::vector<VertexData> data;
    for (int i = 0; i < 10; ++i) data.push_back({double(i), double(i * i), 0, 0.5, 0.5});
    QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), data);
    p->setColorIndex(3);
    const std::vector<QeDbObjectId> ids = vertexIds(p.get());
    for (int i = 0; i < c.withDictionary; ++i) {
      QeDbObjectPtr v;
      ASSERT_EQ(ids[i].openObject(v, QeDb::kForWrite), 0);
      v->createExtensionDictionary();
    }
    const QeDbObjectId id = p->objectId();
    // As after a load: the polyline is no new object any more.
    p.release();
    p = open<QeDb2dPolyline>(id, QeDb::kForWrite);
    // Version 28 is later than those whose polylines become lightweight ones, so although
    // PLINETYPE is 2 the object remains a 2D polyline and the cache is what gets decided here.
    p->restoreAfterLoad(1, 28);
    EXPECT_EQ(p->polylineImpl()->cache() != nullptr, c.cached);
    p.release();
    // This has to come before the loop that opens the vertices, because each opened vertex is an
    // object again from then on.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(heldAsObject(ids[i]), !c.cached || i < c.withDictionary) << i;
    // Every id opens as the vertex the file had, unmodified and with the
    // polyline's properties.
    for (int i = 0; i < 10; ++i) {
      QeSmartPtr<QeDb2dVertex> v = open<QeDb2dVertex>(ids[i]);
      ASSERT_TRUE(v) << i;
      EXPECT_EQ(v->position(), QeGePoint3d(i, i * i, 0)) << i;
      EXPECT_EQ(v->startWidth(), 0.5);
      EXPECT_EQ(v->endWidth(), 0.5);
      // The colour was given to the polyline only. Vertices made anew from the cache and those
      // that never left memory must both show it.
      EXPECT_EQ(v->colorIndex(), 3);
      EXPECT_EQ(v->ownerId(), id);
      // Bringing a vertex back is not a change of the drawing, so it must not be marked as
      // modified by it.
      EXPECT_FALSE(v->impl()->isFlagSet(QeDbObjectFlags::kModified));
      EXPECT_TRUE(heldAsObject(ids[i]));
    }
  }
}

TEST_F(CurvesTest, VertexCacheKeepsOnlyArraysThatDifferFromTheDefault) {
  QeDb2dPolylinePtr p =
      make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 2, 2}, {4, 0, 0, 2, 2}, {4, 3, 0, 2, 2}, {0, 3, 0, 2, 2}});
  const std::vector<QeDbObjectId> ids = vertexIds(p.get());
  p->polylineImpl()->buildVertexCache(p.get());
  const QeDb2dPolylineCache* cache = p->polylineImpl()->cache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->points.size(), 4u);
  // All four vertices have the same width, so it is kept once as the default, and the array of
  // widths stays empty like the others. Only the points are stored one by one.
  EXPECT_EQ(cache->defaultWidth, 2.0);
  EXPECT_TRUE(cache->flags.empty() && cache->zValues.empty() && cache->widths.empty() && cache->bulges.empty() &&
              cache->tangents.empty() && cache->identifiers.empty());

  // A later change of one vertex fills the arrays it needs, earlier
  // entries with the defaults.
  {
    // Opened in a block of its own, since the cache is compared after the vertex has been closed.
    // Changing one vertex leaves the cache in place, so the pointer taken above can still be used;
    // changing the polyline would dissolve it.
    QeSmartPtr<QeDb2dVertex> v = open<QeDb2dVertex>(ids[2], QeDb::kForWrite);
    ASSERT_TRUE(v);
    v->setBulge(0.25);
    v->setStartWidth(1.0);
  }
  EXPECT_EQ(cache->bulges, (std::vector<double>{0, 0, 0.25, 0}));
  ASSERT_EQ(cache->widths.size(), 4u);
  // Only the start width was changed, so the end width keeps the default of 2. The entry of vertex
  // 0 was filled in when the array was first needed and must say what the default said before.
  EXPECT_EQ(cache->widths[2], std::make_pair(1.0, 2.0));
  EXPECT_EQ(cache->widths[0], std::make_pair(2.0, 2.0));

  // A resolver beyond the arrays is a damaged cache, not a vertex.
  QeSmartPtr<QePlineCacheResolver> stray = QePlineCacheResolver::create(ids[3].stub(), 9);
  EXPECT_EQ(blkErrorCode([&] { stray->resolve(); }), eQeInvalidIndex);
}

TEST_F(CurvesTest, PolylineOpenedForChangeGetsItsVerticesBackAsObjects) {
  QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(), {{0, 0, 0, 0, 0}, {4, 0, 0.5, 0, 0}, {4, 3, 0, 0, 0}});
  const std::vector<QeDbObjectId> ids = vertexIds(p.get());
  const QeDbObjectId id = p->objectId();
  p.release();
  // Opened for reading here, since opening the polyline to change it would go against the cache
  // that is being built.
  p = open<QeDb2dPolyline>(id);
  p->polylineImpl()->buildVertexCache(p.get());
  ASSERT_TRUE(p->polylineImpl()->cache());
  p.release();
  for (const QeDbObjectId& v : ids) EXPECT_FALSE(heldAsObject(v));

  QeDb2dPolylinePtr w = open<QeDb2dPolyline>(id, QeDb::kForWrite);
  ASSERT_TRUE(w);
  // The change needs the vertices as objects, so the cache is dissolved and every id holds its
  // vertex again. The bulge of 0.5 checked at the end was only in the cache in between, so it
  // shows that nothing was lost on the way back.
  w->setElevation(1.0);
  EXPECT_FALSE(w->polylineImpl()->cache());
  w.release();
  for (const QeDbObjectId& v : ids) EXPECT_TRUE(heldAsObject(v));
  EXPECT_EQ(open<QeDb2dVertex>(ids[1])->bulge(), 0.5);
}

// A loaded 3D polyline keeps its plain vertices as positions (and flags once
// one differs from a plain vertex's); a vertex with an extension dictionary
// stays an object, and more than half of them keep no cache.
TEST_F(CurvesTest, ThreeDPolylineCachesItsPlainVerticesAfterLoading) {
  HostVariablesScope host(db.get());
  host.setPlineType(2);
  host.setPlineCache(true);
  const auto heldAs3dVertex = [](const QeDbObjectId& id) {
    return dynamic_cast<QeDb3dPolylineVertex*>(id.stub()->object()) != nullptr;
  };
  // With five vertices the limit lies between 2 and 3: two that must stay leave three to cache,
  // more than half, while three leave only two.
  const struct {
    int withDictionary;
    bool cached;
  } cases[] = {{0, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.withDictionary) + " of 5 vertices with an extension dictionary");
    std::vector<QeGePoint3d> points;
    for (int i = 0; i < 5; ++i) points.emplace_back(i, i * i, -i);
    QeDb3dPolylinePtr p = make3d(db.get(), modelSpace->objectId(), points, false);
    p->setColorIndex(5);
    std::vector<QeDbObjectId> ids;
    for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step()) ids.push_back(it->objectId());
    for (int i = 0; i < c.withDictionary; ++i) open<QeDb3dPolylineVertex>(ids[i], QeDb::kForWrite)->createExtensionDictionary();
    const QeDbObjectId id = p->objectId();
    p.release();
    p = open<QeDb3dPolyline>(id, QeDb::kForWrite);
    p->restoreAfterLoad(1, 28);
    EXPECT_EQ(p->polylineImpl()->m_vertexCache.get() != nullptr, c.cached);
    p.release();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(heldAs3dVertex(ids[i]), !c.cached || i < c.withDictionary) << i;
    for (int i = 0; i < 5; ++i) {
      QeSmartPtr<QeDb3dPolylineVertex> v = open<QeDb3dPolylineVertex>(ids[i]);
      ASSERT_TRUE(v) << i;
      EXPECT_EQ(v->position(), points[i]) << i;
      // 32 is the flag value of a plain 3D polyline vertex. The cache does not store it as long as
      // all the vertices have it, so it has to be put back when a vertex is made again.
      EXPECT_EQ(v->vertexImpl()->m_vertexFlags, 32) << i;
      EXPECT_EQ(v->colorIndex(), 5) << i;
      EXPECT_EQ(v->ownerId(), id);
      EXPECT_FALSE(v->impl()->isFlagSet(QeDbObjectFlags::kModified)) << i;
    }
  }
}

// A cached spline-fit 3D polyline draws its curve and frame from the cache;
// a changed vertex's entry follows it, and the polyline opened for change
// gets every vertex back.
TEST_F(CurvesTest, ThreeDPolylineCacheFollowsItsVerticesAndDissolvesOnChange) {
  QeDb3dPolylinePtr p = make3d(db.get(), modelSpace->objectId(),
                               {{0, 0, 0}, {1, 5, 1}, {2, 0, 2}, {3, 5, 3}, {4, 0, 4}}, false);
  std::vector<QeDbObjectId> ids;
  for (QeDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step()) ids.push_back(it->objectId());
  // Vertices 1 and 3 become frame vertices, which adds 16 to their flags: 32 + 16 = 48. Each is
  // opened, changed and closed within the one statement.
  for (std::size_t i : {1u, 3u}) open<QeDb3dPolylineVertex>(ids[i], QeDb::kForWrite)->setVertexType(1);
  const QeDbObjectId id = p->objectId();
  p.release();
  p = open<QeDb3dPolyline>(id);
  p->polylineImpl()->buildVertexCache(p.get());
  // A plain pointer into the polyline's cache. It is good only until the polyline is changed, and
  // is not used after setClosed below.
  const auto* cache = static_cast<const QeDb3dPolylineCache*>(p->polylineImpl()->m_vertexCache.get());
  ASSERT_TRUE(cache);
  // Flags begin at the first frame vertex, earlier entries a plain vertex's.
  EXPECT_EQ(cache->flags, (std::vector<std::uint8_t>{32, 48, 32, 48, 32}));
  p.release();

  struct Lines : BlkWorldRecorder {
    void polyline(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t marker) override {
      // The points are copied, because the array belongs to the caller and is only lent for the
      // time of this call.
      drawn.emplace_back(std::vector<QeGePoint3d>(points, points + n), marker);
    }
    std::vector<std::pair<std::vector<QeGePoint3d>, std::int32_t>> drawn;
  };
  // Asks for the frame to be drawn along with the curve. The curve then comes first with marker 1
  // and goes through vertices 0, 2 and 4; the frame follows with marker -1 through 1 and 3.
  db->setSPLFRAME(true);
  {
    Lines draw;
    draw.db = db.get();
    open<QeDb3dPolyline>(id)->drawWorld(&draw);
    ASSERT_EQ(draw.drawn.size(), 2u);
    EXPECT_EQ(draw.drawn[0].first, (std::vector<QeGePoint3d>{{0, 0, 0}, {2, 0, 2}, {4, 0, 4}}));
    EXPECT_EQ(draw.drawn[0].second, 1);
    EXPECT_EQ(draw.drawn[1].first, (std::vector<QeGePoint3d>{{1, 5, 1}, {3, 5, 3}}));
    EXPECT_EQ(draw.drawn[1].second, -1);
  }
  // Drawing opened no cached vertex.
  EXPECT_FALSE(dynamic_cast<QeDb3dPolylineVertex*>(ids[2].stub()->object()));

  // The vertex is opened, moved and closed within this statement, so the cache must hold the new
  // position by the next one.
  open<QeDb3dPolylineVertex>(ids[2], QeDb::kForWrite)->setPosition(QeGePoint3d(2, -1, 2));
  EXPECT_EQ(cache->positions[2], QeGePoint3d(2, -1, 2));

  // A resolver beyond the cache is a damaged cache, not a vertex.
  QeSmartPtr<QePlineCacheResolver> stray = Qe3dPolylineCacheResolver::create(ids[4].stub(), 9);
  EXPECT_EQ(blkErrorCode([&] { stray->resolve(); }), eQeInvalidIndex);

  QeDb3dPolylinePtr w = open<QeDb3dPolyline>(id, QeDb::kForWrite);
  // Changing the polyline itself dissolves the cache. The frame type of vertex 3 and the position
  // given to vertex 2 while it was cached both have to be found in the objects afterwards.
  w->setClosed(true);
  EXPECT_FALSE(w->polylineImpl()->m_vertexCache);
  w.release();
  for (const QeDbObjectId& v : ids) EXPECT_TRUE(dynamic_cast<QeDb3dPolylineVertex*>(v.stub()->object()));
  EXPECT_EQ(open<QeDb3dPolylineVertex>(ids[3])->vertexType(), 1);
  EXPECT_EQ(open<QeDb3dPolylineVertex>(ids[2])->position(), QeGePoint3d(2, -1, 2));
}

TEST_F(CurvesTest, CachedSplineFitPolylineDrawsWithoutItsControlVertices) {
  QeDb2dPolylinePtr p = make2d(db.get(), modelSpace->objectId(),
                               {{0, 0, 0, 1, 1}, {1, 5, 0, 9, 9}, {2, 0, 0.5, 1, 3}, {3, 5, 0, 9, 9}, {4, 0, 0, 1, 1}});
  const std::vector<QeDbObjectId> ids = vertexIds(p.get());
  // Vertices 1 and 3 are the frame; the others the fitted curve.
  for (std::size_t i : {1u, 3u}) open<QeDb2dVertex>(ids[i], QeDb::kForWrite)->vertexImpl()->m_vertexFlags = 16;
  // The identifiers are the index plus 10, so 10, 12 and 14 in the result prove that the remaining
  // vertices kept their order and their own values after the gaps were closed.
  for (std::size_t i : {0u, 2u, 4u}) open<QeDb2dVertex>(ids[i], QeDb::kForWrite)->setVertexIdentifier(int(i) + 10);
  p->setFitKind(3);
  p->polylineImpl()->buildVertexCache(p.get());
  const QeDb2dPolylineCache* cache = p->polylineImpl()->cache();
  ASSERT_TRUE(cache);
  QeDbPolylinePtr lw = QeDbPolyline::createObject();
  // The lightweight polyline is not in the database and only serves as a holder for drawing. It is
  // filled from the arrays of the cache, each of which must skip the same two entries, or bulges
  // and widths would slide to the wrong vertex.
  qedbLightweightFromCache(lw.get(), p.get(), *cache);
  const QeDbPolylineImpl* l = lw->polylineImpl();
  EXPECT_EQ(l->m_vertices, (std::vector<QeGePoint2d>{{0, 0}, {2, 0}, {4, 0}}));
  EXPECT_EQ(l->m_widths, (std::vector<std::pair<double, double>>{{1, 1}, {1, 3}, {1, 1}}));
  EXPECT_EQ(l->m_bulges, (std::vector<double>{0, 0.5, 0}));
  EXPECT_EQ(l->m_ids, (std::vector<std::int32_t>{10, 12, 14}));
}
