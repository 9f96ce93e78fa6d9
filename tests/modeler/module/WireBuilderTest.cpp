// A 3D polyline kept as a wire body goes into the modeler of the started
// engine as SAT text and comes back from the curves that body draws: the
// same vertices in order, closed where it was closed, a spline for a
// spline-fit polyline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/solids/QeDbPolylineSat.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"
#include "module_support.h"

namespace {

QeSmartPtr<QeDb3dPolyline> wirePolyline(const std::vector<QeGePoint3d>& points, bool splineFit, bool closed) {
  QeSmartPtr<QeDb3dPolyline> p = QeDb3dPolyline::createObject();
  for (const QeGePoint3d& point : points) {
    QeSmartPtr<QeDb3dPolylineVertex> v = QeDb3dPolylineVertex::createObject();
    v->setPosition(point);
    if (splineFit) v->setVertexType(1);
    p->appendVertex(v.get());
  }
  if (splineFit) {
    p->polylineImpl()->m_polylineFlags |= 4;
    p->polylineImpl()->m_smoothType = 6;
  }
  p->setClosed(closed);
  return p;
}

QeModelerGeometryPtr emptyServiceModeler() {
  startModelerEngine();
  QeRxClass* cls = qedbModelerCreatorClass();
  if (!cls) return {};
  QeRxObjectPtr made = cls->newInstance();
  auto* creator = dynamic_cast<QeModelerGeometryCreatorImpl*>(made.get());
  if (!creator) return {};
  QeModelerGeometryPtr modeler;
  creator->newModelerGeometry(modeler);
  return modeler;
}

std::vector<QeGePoint3d> verticesOf(QeDb3dPolyline* polyline) {
  std::vector<QeGePoint3d> points;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr v = it->entity();
    points.push_back(static_cast<QeDb3dPolylineVertex*>(v.get())->position());
  }
  return points;
}

}  // namespace

TEST(WireBuilder, PolylinesComeBackThroughTheModeler) {
  struct Case {
    const char* name;
    std::vector<QeGePoint3d> points;
    bool closed;
  } cases[] = {
      {"open, out of plane", {{0, 0, 0}, {2, 0, 1}, {2, 3, 1}, {5, 3, -2}}, false},
      {"closed square", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true},
      {"two points", {{1, 1, 1}, {1, 1, 6}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QeModelerGeometryPtr modeler = emptyServiceModeler();
    ASSERT_TRUE(modeler) << "no modeler service";
    QeSmartPtr<QeDb3dPolyline> source = wirePolyline(c.points, false, c.closed);
    ASSERT_EQ(qedbBuildSatFrom3dPolyline(source.get(), modeler.get()), 0);
    QeDbEntityPtr built = qedbBuildPolylineFromModeler(modeler.get(), 16);
    auto* polyline = dynamic_cast<QeDb3dPolyline*>(built.get());
    ASSERT_TRUE(polyline);
    std::vector<QeGePoint3d> back = verticesOf(polyline);
    // A closed chain ends where it began, and the builder keeps that end.
    if (c.closed) {
      ASSERT_EQ(back.size(), c.points.size() + 1);
      EXPECT_TRUE(back.back().isEqualTo(back.front()));
      back.pop_back();
    }
    ASSERT_EQ(back.size(), c.points.size());
    // The chain may start anywhere on a closed wire and run either way.
    std::size_t start = 0;
    while (start < back.size() && !back[start].isEqualTo(c.points[0])) ++start;
    ASSERT_LT(start, back.size());
    const bool forward = back[(start + 1) % back.size()].isEqualTo(c.points[1]);
    for (std::size_t i = 0; i < back.size(); ++i) {
      const std::size_t at = forward ? (start + i) % back.size() : (start + back.size() - i) % back.size();
      EXPECT_TRUE(back[at].isEqualTo(c.points[i])) << i;
    }
    EXPECT_EQ(polyline->isClosed(), c.closed);
  }
}

TEST(WireBuilder, SplineFitPolylineComesBackAsASpline) {
  QeModelerGeometryPtr modeler = emptyServiceModeler();
  ASSERT_TRUE(modeler) << "no modeler service";
  std::vector<QeGePoint3d> six;
  for (int i = 0; i < 6; ++i) six.emplace_back(i, i % 2, 0.5 * i);
  ASSERT_EQ(qedbBuildSatFrom3dPolyline(wirePolyline(six, true, false).get(), modeler.get()), 0);
  // Refused before the modeler sees anything: no wire holds one point.
  EXPECT_EQ(qedbBuildSatFrom3dPolyline(wirePolyline({{1, 2, 3}}, false, false).get(), modeler.get()),
            eQeInvalidInput);
  QeDbEntityPtr built = qedbBuildPolylineFromModeler(modeler.get(), 16);
  auto* spline = dynamic_cast<QeDbSpline*>(built.get());
  ASSERT_TRUE(spline);
  EXPECT_EQ(spline->numControlPoints(), 6);
}
