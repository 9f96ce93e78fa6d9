// The lightweight polylines of a DXF fixture through the simplifier, as
// the drawing nodes read them: what each one covers when filled.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/curves/QeDbPolylineGiView.h"
#include "engine_support.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

namespace {

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return data; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &data; }
  std::int32_t renderMode() const override { return mode; }
  mutable QeGiSubEntityTraitsData data;
  std::int32_t mode = 0;
};

// Filled figures come out as triangles, outlines as polylines.
class Outputs : public QeGiGeometrySimplifier {
public:
  void polylineOut(std::int32_t n, const QeGePoint3d* p) override {
    polylines.emplace_back(p, p + n);
  }
  void polygonOut(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*) override {
    polygons.emplace_back(p, p + n);
  }
  double covered() const {
    double total = 0.0;
    for (const std::vector<QeGePoint3d>& p : polygons) {
      double a = 0.0;
      for (std::size_t i = 0; i < p.size(); ++i)
        a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
      total += std::fabs(a) / 2;
    }
    return total;
  }
  std::vector<std::vector<QeGePoint3d>> polylines, polygons;
};

TEST(LwPolylineFixture, WidthsJoinsArcsAndThicknessAsRead) {
  const std::string path = std::string(LUMETRA_SOURCE_DIR) + "/tests/graphics/db/lwpolylines_fixture.dxf";
  QeDbDatabasePtr db(engineServices().openDrawingFile(QeString::fromUtf8(path)), kQeAdoptRef);
  ASSERT_TRUE(db);
  QeDbObjectPtr space;
  ASSERT_EQ(db->modelSpaceId().openObject(space, QeDb::kForRead), 0);
  constexpr double kPi = 3.14159265358979323846;
  struct Row {
    const char* name;
    std::size_t polylines;
    std::size_t triangles;
    double area;
    double tolerance;
  };
  // In the fixture's order; each wide segment is a quad of two triangles.
  const Row rows[] = {
      {"open thin", 1, 0, 0.0, 0.0},
      {"closed thin", 1, 0, 0.0, 0.0},
      // A straight run of constant width covers length times width.
      {"straight constant run", 0, 4, 7.0 * 0.5, 1e-9},
      // Mitred: the first band ends where the second starts.
      {"right angle", 0, 4, 4.5 + 3.5, 1e-9},
      // Too sharp to mitre: plain rectangles.
      {"hairpin", 0, 4, 4.0 + std::hypot(4.0, 0.5), 1e-9},
      // No gap at the start of a closed polyline: the frame's area.
      {"closed wide", 0, 8, 5.0 * 5.0 - 3.0 * 3.0, 1e-9},
      // Wider than its diameter: drawn at the diameter, a half disc.
      {"wide arc wider than its diameter", 0, 0, kPi * 2 * 2 / 2, 0.15},
      {"varying width", 0, 2, 10.0 * 1.0, 1e-9},
      // Render mode 3: a box of six faces up to the thickness.
      {"thick", 0, 12, -1.0, 0.0},
  };
  std::size_t at = 0;
  for (const QeDbObjectId& id : qedbDrawOrderOfBlock(space.get(), nullptr)) {
    QeDbObjectPtr object;
    ASSERT_EQ(id.openObject(object, QeDb::kForRead), 0);
    const auto* polyline = dynamic_cast<const QeDbPolyline*>(object.get());
    ASSERT_NE(polyline, nullptr);
    ASSERT_LT(at, std::size(rows));
    const Row& row = rows[at++];
    Context context;
    context.data.fillType = kQeGiFillAlways;
    if (polyline->thickness() != 0.0) context.mode = 3;
    Outputs out;
    out.setDrawContext(&context);
    out.setDeviation(std::vector<double>(5, 0.01));
    const QeDbPolylineGiView view(*polyline);
    out.plineProc(view);
    EXPECT_EQ(out.polylines.size(), row.polylines) << row.name;
    if (row.triangles) {
      EXPECT_EQ(out.polygons.size(), row.triangles) << row.name;
    }
    if (row.area >= 0.0 && row.tolerance > 0.0) {
      EXPECT_NEAR(out.covered(), row.area, row.tolerance) << row.name;
    }
    if (row.area < 0.0) {
      double top = 0.0;
      for (const std::vector<QeGePoint3d>& p : out.polygons)
        for (const QeGePoint3d& q : p) top = std::max(top, q.z);
      EXPECT_EQ(top, polyline->thickness()) << row.name;
    }
  }
  EXPECT_EQ(at, std::size(rows));
}

// What a polyline hands its geometry: itself whole, filled as the drawing's
// FILLMODE says (filled without a drawing); a geometry that takes no
// polyline whole gets its lines and arcs.
class PlineLog : public QeGiTransformed<QeGiWorldDrawImpl> {
public:
  explicit PlineLog(bool whole) : m_whole(whole) {}
  void pline(const QeGiPolyline& p, std::uint32_t from, std::uint32_t count) override {
    if (!m_whole) return QeGiWorldDrawImpl::pline(p, from, count);
    calls.push_back("pline " + std::to_string(p.numVerts()) + " " + std::to_string(from) + " " +
                    std::to_string(count) + " fill " + std::to_string(traitsData().fillType));
    source = p.sourcePolyline();
    for (std::uint32_t i = 0; i < p.numVerts(); ++i) {
      double start = 0, end = 0;
      p.getWidthsAt(i, start, end);
      vertices.push_back(std::to_string(i) + " b " + std::to_string(p.getBulgeAt(i)) + " w " +
                         std::to_string(start) + "," + std::to_string(end));
    }
  }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, std::int32_t) override {
    calls.push_back("line " + std::to_string(n) + " to " + std::to_string(p[n - 1].x) + " z " +
                    std::to_string(p[0].z) + (normal && normal->z == 1.0 ? " +z" : ""));
  }
  void circularArc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d& start, double sweep,
                   std::int32_t) override {
    calls.push_back("arc r " + std::to_string(r) + " from y " + std::to_string((c + start).y) + " sweep " +
                    std::to_string(sweep) + (n.z == 1.0 ? " +z" : ""));
  }
  std::vector<std::string> calls, vertices;
  const QeRxObject* source = nullptr;

private:
  bool m_whole;
};

TEST(LwPolylineDraw, HandsItselfWholeOrAsLinesAndArcs) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  ASSERT_TRUE(db);
  QeDbPolylinePtr polyline = QeDbPolyline::createObject();
  polyline->addVertexAt(0, QeGePoint2d(0, 0));
  polyline->addVertexAt(1, QeGePoint2d(4, 0), -1.0);
  polyline->addVertexAt(2, QeGePoint2d(4, 4));
  polyline->setElevation(1.0);
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  struct Case {
    const char* name;
    bool whole, withDrawing, fillmode;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no drawing", true, false, false, {"pline 3 0 0 fill 1"}},
      {"FILLMODE on", true, true, true, {"pline 3 0 0 fill 1"}},
      {"FILLMODE off", true, true, false, {"pline 3 0 0 fill 2"}},
      // The clockwise half circle turns about +z from its end.
      {"as pieces", false, false, false,
       {"line 2 to 4.000000 z 1.000000 +z", "arc r 2.000000 from y 4.000000 sweep 3.141593 +z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->setFILLMODE(c.fillmode);
    PlineLog log(c.whole);
    if (c.withDrawing) log.setContext(&context);
    ASSERT_TRUE(polyline->drawWorld(&log));
    EXPECT_EQ(log.calls, c.calls);
    if (c.whole) {
      EXPECT_EQ(log.source, polyline.get());
    }
  }
}

// The view's segment kinds: a bulge too small to bend is a line, points
// equal within the tolerance a coincident segment, and a closed polyline of
// one vertex a point.
TEST(LwPolylineDraw, SegmentKindsOfTheView) {
  QeDbPolylinePtr polyline = QeDbPolyline::createObject();
  polyline->addVertexAt(0, QeGePoint2d(0, 0), 1e-11);
  polyline->addVertexAt(1, QeGePoint2d(4, 0), 0.5);
  polyline->addVertexAt(2, QeGePoint2d(4, 4));
  polyline->addVertexAt(3, QeGePoint2d(4, 4 + 1e-12));
  const QeDbPolylineGiView view(*polyline);
  using K = QeGiPolyline;
  EXPECT_EQ(view.segType(0), K::kLine);
  EXPECT_EQ(view.segType(1), K::kArc);
  EXPECT_EQ(view.segType(2), K::kCoincident);
  EXPECT_EQ(view.segType(3), K::kPoint);
  EXPECT_EQ(view.segType(4), K::kEmpty);
  polyline->setClosed(true);
  EXPECT_EQ(view.segType(3), K::kLine);

  QeDbPolylinePtr single = QeDbPolyline::createObject();
  single->addVertexAt(0, QeGePoint2d(1, 1));
  single->setClosed(true);
  EXPECT_EQ(QeDbPolylineGiView(*single).segType(0), K::kPoint);
}

// A new 2D polyline of the drawing's model space, open for write.
QeSmartPtr<QeDb2dPolyline> oldStyleInModelSpace(QeDbDatabase* db) {
  QeSmartPtr<QeDb2dPolyline> polyline = QeDb2dPolyline::createObject();
  QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
  qedbblock::appendEntity(space.get(), polyline.get());
  return polyline;
}

// An old-style polyline draws as a lightweight one of the vertices its
// curve runs through, with their widths and bulges.
TEST(LwPolylineDraw, AnOldStylePolylineDrawsAsALightweightOne) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  ASSERT_TRUE(db);
  QeSmartPtr<QeDb2dPolyline> old = oldStyleInModelSpace(db.get());
  struct Vertex {
    double x, bulge, start, end;
    bool control;
  };
  for (const Vertex& v : {Vertex{0, 0.5, 1, 2, false}, Vertex{5, 0, 0, 0, true}, Vertex{10, 0, 3, 3, false}}) {
    QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
    vertex->setPosition(QeGePoint3d(v.x, 0, 0));
    vertex->setBulge(v.bulge);
    vertex->setStartWidth(v.start);
    vertex->setEndWidth(v.end);
    if (v.control) vertex->vertexImpl()->m_vertexFlags = 16;
    old->appendVertex(vertex.get());
  }
  old->setThickness(2.0);
  PlineLog log(true);
  ASSERT_TRUE(old->drawWorld(&log));
  EXPECT_EQ(log.calls, std::vector<std::string>{"pline 2 0 0 fill 1"});
  EXPECT_EQ(log.vertices,
            (std::vector<std::string>{"0 b 0.500000 w 1.000000,2.000000", "1 b 0.000000 w 3.000000,3.000000"}));
}

// A spline-fit polyline shows its control frame, continuous and closed
// with the polyline, only while SPLFRAME is on.
TEST(LwPolylineDraw, ASplineFitPolylineShowsItsFrameWithSplframe) {
  QeDbDatabasePtr db(engineServices().newDrawingDatabase(true), kQeAdoptRef);
  ASSERT_TRUE(db);
  QeSmartPtr<QeDb2dPolyline> old = oldStyleInModelSpace(db.get());
  // Fit vertices at x = 1, 2; control vertices at x = 0, 5, 9.
  for (const auto& [x, control] : {std::pair{0.0, true}, std::pair{1.0, false}, std::pair{5.0, true},
                                   std::pair{2.0, false}, std::pair{9.0, true}}) {
    QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
    vertex->setPosition(QeGePoint3d(x, 0, 0));
    vertex->vertexImpl()->m_vertexFlags = control ? 16 : 8;
    old->appendVertex(vertex.get());
  }
  old->setElevation(4.0);
  struct Case {
    int fitKind;
    bool splframe, closed;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {3, false, false, {"pline 2 0 0 fill 1"}},
      {3, true, false, {"pline 2 0 0 fill 1", "line 3 to 9.000000 z 4.000000 +z"}},
      {2, true, true, {"pline 2 0 0 fill 1", "line 4 to 0.000000 z 4.000000 +z"}},
      // Curve-fit: no frame.
      {1, true, false, {"pline 2 0 0 fill 1"}},
  };
  for (const Case& c : cases) {
    old->setFitKind(c.fitKind);
    if (c.closed) old->setClosedFlag();
    db->setSPLFRAME(c.splframe);
    PlineLog log(true);
    ASSERT_TRUE(old->drawWorld(&log));
    EXPECT_EQ(log.calls, c.calls) << c.fitKind << c.splframe;
  }
}

}  // namespace
