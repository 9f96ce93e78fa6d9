// Stored graphics on the conveyor: what a proxy replays reaches the end of
// the vectorizer's chain with its traits and model transforms applied, and
// curves that have no record of their own are stored as sampled polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "conveyor_support.h"
#include "database/entities/QeGrData.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiDrawable.h"

namespace {

// Draws a blob the way an entity with stored graphics does.
class StoredGraphics : public QeGiDrawable {
public:
  explicit StoredGraphics(QeBinaryData bytes) : blob(std::move(bytes)) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableNone; }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    return qeGrDataDraw(blob.data(), blob.size(), draw, 31);
  }
  QeBinaryData blob;
};

// Each primitive that arrives: its kind, the colour it is drawn in, and
// its points.
struct Arrival {
  std::string kind;
  int color = -1;
  std::vector<QeGePoint3d> points;
};

class Receiver : public QeGiDrawPrinter {
public:
  explicit Receiver(const QeGiConveyorContext& context)
      : QeGiDrawPrinter(m_text, context), m_traits(context) {}
  std::vector<Arrival> arrivals;
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    keep("polyline", std::vector<QeGePoint3d>(p, p + n));
  }
  void circleProc(const QeGePoint3d& c, double, const QeGeVector3d&, const QeGeVector3d*) override {
    keep("circle", {c});
  }

private:
  void keep(const char* kind, std::vector<QeGePoint3d> points) {
    arrivals.push_back({kind, m_traits.effectiveTraits().color.paletteIndex(), std::move(points)});
  }
  std::ostringstream m_text;
  const QeGiConveyorContext& m_traits;
};

class StoredGraphicsTest : public GiModuleSuite {};

TEST_F(StoredGraphicsTest, ReplayReachesTheEndOfTheChainWithTraitsAndTransforms) {
  QeGrDataSaver saver(31);
  const QeGeVector3d z(0, 0, 1);
  saver.subEntityTraits().setColor(1);
  saver.circle(QeGePoint3d(0, 0, 0), 2.0, z);
  saver.pushModelTransformMatrix(QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)));
  saver.subEntityTraits().setColor(3);
  const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  saver.polyline(2, line);
  saver.popModelTransform();
  // A quarter of an ellipse of radii 4 and 2, and a clamped cubic.
  const QeGeEllipArc3d quarter(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 4.0, 2.0, 0.0,
                               std::acos(-1.0) / 2);
  saver.ellipArc(quarter);
  const double knotValues[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  QeGeNurbCurve3d cubic;
  cubic.set(3, QeGeKnotVector(8, knotValues),
            QeGePoint3dArray{QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 0), QeGePoint3d(3, 2, 0), QeGePoint3d(4, 0, 0)},
            QeGeDoubleArray());
  saver.nurbs(cubic);

  const StoredGraphics stored(saver.blob());
  QeGiConveyorWorldDraw draw(nullptr);
  Receiver receiver(draw);
  draw.output().setDestGeometry(receiver);
  draw.drawEntity(&stored);

  ASSERT_EQ(receiver.arrivals.size(), 4u);
  const Arrival& circle = receiver.arrivals[0];
  EXPECT_EQ(circle.kind, "circle");
  EXPECT_EQ(circle.color, 1);
  const Arrival& moved = receiver.arrivals[1];
  EXPECT_EQ(moved.kind, "polyline");
  EXPECT_EQ(moved.color, 3);
  ASSERT_EQ(moved.points.size(), 2u);
  EXPECT_EQ(moved.points[0], QeGePoint3d(10, 0, 0));
  EXPECT_EQ(moved.points[1], QeGePoint3d(11, 0, 0));

  // The curves come as polylines from end to end, every point on the curve.
  const Arrival& ellipse = receiver.arrivals[2];
  EXPECT_EQ(ellipse.kind, "polyline");
  ASSERT_GT(ellipse.points.size(), 4u);
  EXPECT_TRUE(ellipse.points.front().isEqualTo(QeGePoint3d(4, 0, 0)));
  EXPECT_TRUE(ellipse.points.back().isEqualTo(QeGePoint3d(0, 2, 0)));
  for (const QeGePoint3d& p : ellipse.points)
    EXPECT_NEAR(p.x * p.x / 16 + p.y * p.y / 4, 1.0, 1e-9);
  const Arrival& spline = receiver.arrivals[3];
  EXPECT_EQ(spline.kind, "polyline");
  ASSERT_GT(spline.points.size(), 4u);
  EXPECT_TRUE(spline.points.front().isEqualTo(QeGePoint3d(0, 0, 0)));
  EXPECT_TRUE(spline.points.back().isEqualTo(QeGePoint3d(4, 0, 0)));
  // The highest point of the symmetric cubic lies at its middle: y = 1.5.
  double top = 0.0;
  for (const QeGePoint3d& p : spline.points) top = std::max(top, p.y);
  EXPECT_NEAR(top, 1.5, 1e-2);
}

}  // namespace
