// Region models from chains of curve entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "database/core/QeStubBTree.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "geometry/QeGePoint2d.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisTopology.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "module_support.h"

namespace {

// Both ends take the one z, so the segment lies parallel to the XY plane. A line with ends at
// different heights has to be built by hand.
QeDbEntityPtr line(double x0, double y0, double x1, double y1, double z = 0) {
  auto l = QeDbLine::createObject();
  l->setStartPoint(QeGePoint3d(x0, y0, z));
  l->setEndPoint(QeGePoint3d(x1, y1, z));
  return l;
}

// Only the centre and radius are set; the circle's plane is whatever a new QeDbCircle starts with.
QeDbEntityPtr circle(double x, double y, double r) {
  auto c = QeDbCircle::createObject();
  c->setCenter(QeGePoint3d(x, y, 0));
  c->setRadius(r);
  return c;
}

// An arc of the unit circle about the origin from angle a to angle b.
QeDbEntityPtr arc(double a, double b) {
  // Angles are in radians. For example, arc(0, M_PI) runs from (1, 0) over the top to (-1, 0), so
  // line(-1, 0, 1, 0) starts where it ends and closes the loop.
  auto c = QeDbArc::createObject();
  c->setCenter(QeGePoint3d(0, 0, 0));
  c->setRadius(1);
  c->setStartAngle(a);
  c->setEndAngle(b);
  return c;
}

// A vertex is {x, y, bulge}. The bulge is the tangent of a quarter of the arc's angle and shapes
// the segment that starts at that vertex: 0 is straight, 1 or -1 a half circle, the sign giving
// its direction.
QeDbEntityPtr polyline(const std::vector<std::array<double, 3>>& vertices, bool closed) {
  auto p = QeDbPolyline::createObject();
  for (unsigned i = 0; i < vertices.size(); ++i)
    p->addVertexAt(i, QeGePoint2d(vertices[i][0], vertices[i][1]), vertices[i][2]);
  p->setClosed(closed);
  return p;
}

// A spline of degree 1 through the points: its length is the polyline's.
QeDbEntityPtr spline(const std::vector<QeGePoint3d>& points) {
  auto s = QeDbSpline::createObject();
  // Degree 1 needs two more knots than points, with the end values doubled so that the curve
  // starts and ends on its outer points. Three points give {0, 0, 1, 2, 2}. The list must not be
  // empty, because the unsigned size() - 1 below would wrap.
  std::vector<double> knots{0.0};
  for (std::size_t i = 0; i < points.size(); ++i) knots.push_back(double(i));
  knots.push_back(double(points.size() - 1));
  s->setNurbsData(1, false, false, points, knots, {});
  return s;
}

// One table row. The curves come from a function, so the entities are made only when the row runs.
// The code is what createRegions should return, and the regions are matched by index, so their
// order matters.
struct Case {
  std::string name;
  std::function<std::vector<QeDbEntityPtr>()> curves;
  int code;
  // Edge count and boundary length of each region made.
  std::vector<std::pair<int, double>> regions;
};

// The engine is started before the class is asked for. A missing class and an object of another
// type both come back as a null pointer, which the tests catch with ASSERT_TRUE.
QeSmartPtr<QeModelerGeometryCreatorImpl> serviceCreator() {
  startModelerEngine();
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return {};
  QeRxObjectPtr made = cls->newInstance();
  return QeSmartPtr<QeModelerGeometryCreatorImpl>(dynamic_cast<QeModelerGeometryCreatorImpl*>(made.get()));
}

}  // namespace

TEST(ModelerRegions, OneRegionPerClosedLoopInChainOrder) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  const double pi = M_PI;
  // The lengths follow from the shapes. The rectangle is 4 + 3 + 4 + 3 = 14. The bulged square has
  // three sides of 2 and a half circle of diameter 2, so 6 + pi, and the bulge's sign does not
  // change that. A spline counts as one edge however many points it has. In the row with a broken
  // chain, the circle after the break yields no region either.
  const std::vector<Case> cases = {
      {"a circle", [] { return std::vector{circle(0, 0, 2)}; }, 0, {{1, 4 * pi}}},
      {"two circles, in their order", [] { return std::vector{circle(0, 0, 1), circle(5, 0, 3)}; }, 0,
       {{1, 2 * pi}, {1, 6 * pi}}},
      {"a rectangle of four lines",
       [] { return std::vector{line(0, 0, 4, 0), line(4, 0, 4, 3), line(4, 3, 0, 3), line(0, 3, 0, 0)}; }, 0,
       {{4, 14}}},
      {"a line the wrong way round breaks the chain",
       [] { return std::vector{line(0, 0, 4, 0), line(4, 3, 4, 0), line(4, 3, 0, 3), line(0, 3, 0, 0)}; },
       eQeInvalidInput, {}},
      {"a chain that never closes", [] { return std::vector{line(0, 0, 4, 0), line(4, 0, 4, 3)}; },
       eQeInvalidInput, {}},
      // What closed before a break or an open end is kept; the rest is told.
      {"a circle, then a broken chain",
       [] { return std::vector{circle(0, 0, 1), line(0, 0, 4, 0), line(4, 3, 4, 0), circle(5, 0, 3)}; },
       eQeInvalidInput, {{1, 2 * M_PI}}},
      {"a circle, then curves that never close",
       [] { return std::vector{circle(0, 0, 1), line(0, 0, 4, 0), line(4, 0, 4, 3)}; }, eQeInvalidInput,
       {{1, 2 * M_PI}}},
      {"an arc closed by a line", [] { return std::vector{arc(0, M_PI), line(-1, 0, 1, 0)}; }, 0, {{2, pi + 2}}},
      {"a closed spline",
       [] { return std::vector{spline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 0}})}; }, 0, {{1, 14}}},
      {"a spline piece closed by lines",
       [] { return std::vector{spline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}), line(4, 3, 0, 3), line(0, 3, 0, 0)}; }, 0,
       {{3, 14}}},
      {"a closed polyline with a bulge",
       [] { return std::vector{polyline({{0, 0, 0}, {2, 0, 1}, {2, 2, 0}, {0, 2, 0}}, true)}; }, 0,
       {{4, 6 + pi}}},
      {"a bulge turning clockwise",
       [] { return std::vector{polyline({{0, 0, 0}, {2, 0, -1}, {2, 2, 0}, {0, 2, 0}}, true)}; }, 0,
       {{4, 6 + pi}}},
      {"a point between the lines adds nothing",
       [] {
         // The chain has to carry on from (4, 0) across the point. The triangle's sides are 4, 5
         // and 3, hence three edges and a length of 12.
         QeDbEntityPtr p = QeDbPoint::createObject();
         return std::vector<QeDbEntityPtr>{line(0, 0, 4, 0), p, line(4, 0, 0, 3), line(0, 3, 0, 0)};
       },
       0, {{3, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The smart pointers must outlive the raw pointers collected from them below.
    std::vector<QeDbEntityPtr> owned = c.curves();
    std::vector<const QeDbEntity*> curves;
    for (const QeDbEntityPtr& e : owned) curves.push_back(e.get());
    std::vector<QeModelerGeometryPtr> regions;
    // This is an EXPECT so that the regions are still compared when the code is an error: rows
    // that fail partway expect the loops closed earlier to be in the list.
    EXPECT_EQ(creator->createRegions(curves, regions), c.code);
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(regions.size(), c.regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
      auto* m = dynamic_cast<QeModelerGeometryNRImpl*>(regions[i].get());
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->bodyKind(), ACIS::kBodyRegion);
      EXPECT_EQ(int(m->file()->edgeList().size()), c.regions[i].first);
      // The expected lengths are all positive, so a length left at 0 fails the comparison.
      double length = 0;
      m->getPerimeter(length);
      EXPECT_NEAR(length, c.regions[i].second, 1e-9);
      QeGePoint3d origin;
      QeGeVector3d normal;
      EXPECT_EQ(m->getPlane(origin, normal), 0);
      // The curves lie in the plane z = 0, but the normal may point up or down, so only its size
      // along z is checked.
      EXPECT_NEAR(std::fabs(normal.z), 1.0, 1e-12);
    }
  }
}

TEST(ModelerRegions, ARegionsPlaneIsBoundedWhereItsCurvesLie) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  struct Bounded {
    std::string name;
    std::function<std::vector<QeDbEntityPtr>()> curves;
    // The larger and smaller extent of the plane's parameter range, named by size because the test
    // does not assume which of u and v runs along x.
    double wide, narrow;
  };
  // The rectangle spans x from 1 to 5 and y from 1 to 4, giving 4 and 3. The half disc spans 2 by
  // 1; measured from the arc's ends alone, its height would be 0.
  const std::vector<Bounded> cases = {
      {"a rectangle of four lines",
       [] { return std::vector{line(1, 1, 5, 1), line(5, 1, 5, 4), line(5, 4, 1, 4), line(1, 4, 1, 1)}; }, 4, 3},
      // The arc's samples, not only its ends, reach its top.
      {"an arc closed by a line", [] { return std::vector{arc(0, M_PI), line(-1, 0, 1, 0)}; }, 2, 1},
  };
  for (const Bounded& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QeDbEntityPtr> owned = c.curves();
    std::vector<const QeDbEntity*> curves;
    for (const QeDbEntityPtr& e : owned) curves.push_back(e.get());
    std::vector<QeModelerGeometryPtr> regions;
    ASSERT_EQ(creator->createRegions(curves, regions), 0);
    ASSERT_EQ(regions.size(), 1u);
    auto* m = dynamic_cast<QeModelerGeometryNRImpl*>(regions[0].get());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->file()->faceList().size(), 1u);
    ACIS::Interval u, v;
    m->file()->faceList()[0]->surface()->definition().getIntervals(u, v);
    // A side that is not finite has no usable bound, so all four flags are required before the
    // subtraction.
    ASSERT_TRUE(u.lowFinite && u.highFinite && v.lowFinite && v.highFinite);
    const double du = u.high - u.low, dv = v.high - v.low;
    EXPECT_NEAR(std::max(du, dv), c.wide, 1e-9);
    EXPECT_NEAR(std::min(du, dv), c.narrow, 1e-9);
    // The bounds are written and read back with the plane.
    std::string sat;
    ASSERT_TRUE(m->file()->exportSat(sat, 0x1000000 | 700));
    ACIS::File back;
    // Reading into a new File means the bounds checked below can come only from the exported text.
    ASSERT_TRUE(back.importSat({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()}));
    ASSERT_EQ(back.faceList().size(), 1u);
    ACIS::Interval u2, v2;
    back.faceList()[0]->surface()->definition().getIntervals(u2, v2);
    EXPECT_TRUE(u2.lowFinite && u2.highFinite && v2.lowFinite && v2.highFinite);
    // Unlike the extents above, u and v are compared directly here, so the plane's parameter
    // directions and origin must survive the round trip too.
    EXPECT_NEAR(u2.low, u.low, 1e-9);
    EXPECT_NEAR(v2.high, v.high, 1e-9);
  }
}

TEST(ModelerRegions, CurvesInTwoPlanesMakeNoRegion) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  // Four lines that close, one corner lifted out of the others' plane.
  auto a = QeDbLine::createObject(), b = QeDbLine::createObject(), c = QeDbLine::createObject(),
       d = QeDbLine::createObject();
  // The ends meet exactly, so the chain itself is sound. Three corners lie in z = 0 and only (4,
  // 3, 2) is off it, which leaves the plane as the reason for refusal.
  a->setStartPoint({0, 0, 0});
  a->setEndPoint({4, 0, 0});
  b->setStartPoint({4, 0, 0});
  b->setEndPoint({4, 3, 2});
  c->setStartPoint({4, 3, 2});
  c->setEndPoint({0, 3, 0});
  d->setStartPoint({0, 3, 0});
  d->setEndPoint({0, 0, 0});
  std::vector<QeModelerGeometryPtr> regions;
  EXPECT_EQ(creator->createRegions({a.get(), b.get(), c.get(), d.get()}, regions), eQeInvalidInput);
  EXPECT_TRUE(regions.empty());
}

// The curves of a drawing as they are read: a polyline with a bulge either
// way, a circle, and an arc closed by a line, each one loop.
TEST(ModelerRegions, EachLoopOfADxfDrawingMakesOneRegion) {
  auto creator = serviceCreator();
  ASSERT_TRUE(creator);
  // DXF text alternates a group code line with a value line, and its arc angles are in degrees.
  // The line runs from (20, 0) to (22, 0), where the arc about (21, 0) starts before returning to
  // (20, 0). They must stay next to each other in this order to chain.
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n10\n2\n20\n2\n10\n0\n20\n2\n"
      "0\nCIRCLE\n8\n0\n10\n10\n20\n0\n30\n0\n40\n1\n"
      "0\nLINE\n8\n0\n10\n20\n20\n0\n30\n0\n11\n22\n21\n0\n31\n0\n"
      "0\nARC\n8\n0\n10\n21\n20\n0\n30\n0\n40\n1\n50\n0\n51\n180\n"
      "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n30\n20\n0\n42\n-1\n10\n32\n20\n0\n10\n32\n20\n2\n10\n30\n20\n2\n"
      "0\nENDSEC\n0\nEOF\n";
  const std::string path = ::testing::TempDir() + "regions_fixture.dxf";
  {
    // The inner block closes the stream, so the whole text is on disk before the drawing is read.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  QeSmartPtr<QeDbDatabase> db = readDrawingFile(path);
  std::vector<QeDbEntityPtr> owned;
  // The tree is walked in handle order, and the expected list below relies on that matching the
  // order of the entities in the text.
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    // The tree also holds objects that are not curves; the cast drops them.
    if (auto* curve = dynamic_cast<QeDbCurve*>(object.get())) owned.emplace_back(curve);
  }
  ASSERT_EQ(owned.size(), 5u);
  std::vector<const QeDbEntity*> curves;
  for (const QeDbEntityPtr& e : owned) curves.push_back(e.get());
  std::vector<QeModelerGeometryPtr> regions;
  ASSERT_EQ(creator->createRegions(curves, regions), 0);
  const double pi = M_PI;
  // Five curves make four regions because the line and the arc share a loop: two edges, with the
  // diameter 2 plus the half circle pi.
  const std::pair<int, double> expected[] = {{4, 6 + pi}, {1, 2 * pi}, {2, 2 + pi}, {4, 6 + pi}};
  ASSERT_EQ(regions.size(), std::size(expected));
  for (std::size_t i = 0; i < regions.size(); ++i) {
    SCOPED_TRACE(i);
    auto* m = dynamic_cast<QeModelerGeometryNRImpl*>(regions[i].get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bodyKind(), ACIS::kBodyRegion);
    EXPECT_EQ(int(m->file()->edgeList().size()), expected[i].first);
    double length = 0;
    m->getPerimeter(length);
    EXPECT_NEAR(length, expected[i].second, 1e-9);
  }
}
