// The lightweight polylines of a DXF fixture through the simplifier, as
// the drawing nodes read them: what each one covers when filled.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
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
    if (row.triangles) EXPECT_EQ(out.polygons.size(), row.triangles) << row.name;
    if (row.area >= 0.0 && row.tolerance > 0.0) EXPECT_NEAR(out.covered(), row.area, row.tolerance) << row.name;
    if (row.area < 0.0) {
      double top = 0.0;
      for (const std::vector<QeGePoint3d>& p : out.polygons)
        for (const QeGePoint3d& q : p) top = std::max(top, q.z);
      EXPECT_EQ(top, polyline->thickness()) << row.name;
    }
  }
  EXPECT_EQ(at, std::size(rows));
}

}  // namespace
