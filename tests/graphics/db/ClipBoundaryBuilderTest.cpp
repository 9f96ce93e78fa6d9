// A viewport's clip entity drawn into point loops: closed shapes give one
// loop, pieces that continue one another join, a wide polyline gives its
// centre line, and curves follow the deviations they are given.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsClipBoundaryBuilder.h"

namespace {

QeDbDatabasePtr newDrawing() { return QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef); }

// Puts the entity in the drawing's paper space and returns its id. The pointer to the block
// record, opened for writing, goes out of scope before a test builds loops from that id.
QeDbObjectId append(QeDbDatabase* db, QeDbEntity* entity) {
  QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
  return qedbblock::appendEntity(space.get(), entity);
}

// A 10 by 10 square of four vertices; setClosed supplies the side from (0, 10) back to (0, 0). A
// width of 0 leaves the polyline's width as created.
QeDbObjectId square(QeDbDatabase* db, double width) {
  QeDbPolylinePtr pline = QeDbPolyline::createObject();
  const QeGePoint2d corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (unsigned i = 0; i < 4; ++i) pline->addVertexAt(i, corners[i]);
  pline->setClosed(true);
  if (width > 0.0) pline->setConstantWidth(width);
  return append(db, pline.get());
}

// Centre (0, 0, 0), radius 5, angles in radians: 0 to pi runs from (5, 0, 0) to (-5, 0, 0).
QeDbObjectId arc(QeDbDatabase* db, double start, double end) {
  QeSmartPtr<QeDbArc> made = QeDbArc::createObject();
  made->setCenter(QeGePoint3d(0, 0, 0));
  made->setRadius(5.0);
  made->setStartAngle(start);
  made->setEndAngle(end);
  return append(db, made.get());
}

bool onSquareOutline(const QeGePoint3d& p) {
  const bool inside = p.x > -1e-9 && p.x < 10 + 1e-9 && p.y > -1e-9 && p.y < 10 + 1e-9;
  const bool onSide = std::fabs(p.x) < 1e-9 || std::fabs(p.x - 10) < 1e-9 || std::fabs(p.y) < 1e-9 ||
                      std::fabs(p.y - 10) < 1e-9;
  return inside && onSide;
}

TEST(ClipBoundaryBuilder, ClosedPolylinesThinOrWideGiveOneLoopOnTheirCentreLine) {
  QeDbDatabasePtr db = newDrawing();
  for (double width : {0.0, 2.0}) {
    ClippingBoundaryBuilder builder;
    builder.setDeviations({0.01, 0.01, 0.01, 0.01, 0.01});
    ASSERT_TRUE(builder.buildLoops(square(db.get(), width))) << width;
    ASSERT_EQ(builder.loopCount(), 1) << width;
    const std::vector<QeGePoint3d>& points = builder.loopPoints();
    EXPECT_EQ(builder.loopVertexCounts()[0], static_cast<std::int32_t>(points.size()));
    // Four corners and the first one repeated, which closes the loop.
    EXPECT_EQ(points.size(), 5u) << width;
    for (const QeGePoint3d& p : points) EXPECT_TRUE(onSquareOutline(p)) << width << ": " << p.x << "," << p.y;
    EXPECT_TRUE(points.front().isEqualTo(points.back()));
  }
}

TEST(ClipBoundaryBuilder, CirclesFollowTheDeviationAndPiecesJoinOnlyWhenTheyContinue) {
  QeDbDatabasePtr db = newDrawing();
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  circle->setRadius(5.0);
  const QeDbObjectId circleId = append(db.get(), circle.get());
  circle.release();
  std::int32_t coarse = 0, fine = 0;
  for (double d : {0.1, 0.001}) {
    ClippingBoundaryBuilder builder;
    builder.setDeviations({d, d, d, d, d});
    ASSERT_TRUE(builder.buildLoops(circleId));
    ASSERT_EQ(builder.loopCount(), 1);
    (d > 0.01 ? coarse : fine) = builder.loopVertexCounts()[0];
    // The vertices lie on the circle itself at both deviations; a smaller deviation shows as more
    // of them, not as another radius.
    for (const QeGePoint3d& p : builder.loopPoints()) EXPECT_NEAR(p.asVector().length(), 5.0, 1e-9);
  }
  EXPECT_GT(fine, coarse);

  // Two arcs, the second starting where the first ends: one loop; drawn
  // into one builder one after the other.
  ClippingBoundaryBuilder builder;
  builder.setDeviations({0.01, 0.01, 0.01, 0.01, 0.01});
  builder.buildLoops(arc(db.get(), 0.0, std::numbers::pi));
  // Read before the second arc is drawn, since drawTopLevel extends this same loop.
  const std::int32_t half = builder.loopVertexCounts()[0];
  QeSmartPtr<QeDbArc> second =
      QeDbArc::cast(arc(db.get(), std::numbers::pi, 2 * std::numbers::pi).openObjectOrThrow(QeDb::kForRead).get());
  builder.drawTopLevel(second.get());
  ASSERT_EQ(builder.loopCount(), 1);
  // Equal arcs give equal counts, and the point they share at (-5, 0, 0) is kept once: 9 points
  // each would make 17.
  EXPECT_EQ(builder.loopVertexCounts()[0], 2 * half - 1);

  // A closed curve after a piece that ends at its start starts a loop of
  // its own (the circle starts at angle 0).
  QeDbLinePtr line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(10, 0, 0));
  line->setEndPoint(QeGePoint3d(5, 0, 0));
  // buildLoops starts afresh: the joined arcs are gone, so the line is loop 0 with its two ends
  // and the circle, starting at (5, 0, 0), becomes loop 1.
  builder.buildLoops(append(db.get(), line.get()));
  line.release();
  QeSmartPtr<QeDbCircle> closed = QeDbCircle::cast(circleId.openObjectOrThrow(QeDb::kForRead).get());
  builder.drawTopLevel(closed.get());
  ASSERT_EQ(builder.loopCount(), 2);
  EXPECT_EQ(builder.loopVertexCounts()[0], 2);

  // A layer table is a database object but no entity, so the builder raises an error instead of
  // drawing it.
  EXPECT_EQ(raisedCode([&] { builder.buildLoops(db->layerTableId()); }), eQeNotThatKindOfClass);
}

}  // namespace
