// The meshes of the sample drawings, drawn as a hide command draws them,
// through a box prism over one corner of each: nothing comes out beyond the
// box, and what was cut keeps its faces' colours.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"

namespace {

// Every point a face or line leaves behind, and the face colours.
class FacePoints : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    points.insert(points.end(), p, p + n);
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    points.insert(points.end(), p, p + n);
    ++faces;
  }
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* v, const QeGiEdgeData*,
                const QeGiFaceData* f, const QeGiVertexData*) override {
    points.insert(points.end(), v, v + rows * columns);
    const std::int32_t count = (rows - 1) * (columns - 1);
    faces += count;
    if (f && f->colors) colors.insert(f->colors, f->colors + count);
  }
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* list,
                 const QeGiEdgeData*, const QeGiFaceData* f, const QeGiVertexData*) override {
    std::int32_t face = 0;
    for (std::int32_t i = 0; i < size; i += 1 + std::abs(list[i])) {
      for (std::int32_t k = 1; k <= std::abs(list[i]); ++k)
        if (list[i + k] >= 0 && list[i + k] < n) points.push_back(v[list[i + k]]);
      if (list[i] > 0) {
        if (f && f->colors) colors.insert(f->colors[face]);
        ++face;
      }
    }
    faces += face;
  }
  std::vector<QeGePoint3d> points;
  std::set<std::int16_t> colors;
  std::int64_t faces = 0;
};

class ClipCorpus : public DwgLoadTest {};

TEST_F(ClipCorpus, MeshesCutByABoxPrismStayInsideIt) {
  int drawings = 0;
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"}) {
    const std::string file = std::string("sample_") + version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    if (!db) continue;
    const std::vector<QeDbObjectPtr> meshes = dwgObjectsOfClasses(db.get(), {"AcDbSubDMesh", "AcDbPolyFaceMesh"});
    ASSERT_EQ(meshes.size(), 3u);
    for (const QeDbObjectPtr& object : meshes) {
      auto* mesh = static_cast<QeDbEntity*>(object.get());
      QeGeExtents3d box;
      ASSERT_EQ(mesh->getGeomExtents(box), 0);
      const QeGeVector3d span = box.maxPoint() - box.minPoint();
      // A box over one corner of the mesh: it cuts the sides in x and y and
      // the mesh's height in half (a closed mesh has nothing in its middle).
      const QeGePoint3d from(box.minPoint().x + span.x * 0.25, box.minPoint().y + span.y * 0.25,
                             box.minPoint().z - span.z);
      const QeGePoint3d to(box.maxPoint().x + span.x, box.maxPoint().y + span.y, box.minPoint().z + span.z * 0.5);
      const auto drawInto = [&](FacePoints& sink, bool clipped) {
        QeGiConveyorWorldDraw draw(db.get());
        draw.setRegenType(kQeGiHideOrShadeCommand);
        QeStaticRxObject<QeGiOrthoClipperImpl> clipper;
        if (clipped) {
          clipper.input().addSourceNode(draw.output());
          clipper.output().setDestGeometry(sink);
          clipper.setDrawContext(&draw);
          clipper.setDeviationValues(std::vector<double>(5, span.length() * 1e-3));
          clipper.setBoundary({QeGePoint2d(from.x, from.y), QeGePoint2d(to.x, to.y)}, true, from.z, true, to.z);
        } else {
          draw.output().setDestGeometry(sink);
        }
        draw.drawEntity(mesh);
        if (clipped) clipper.input().removeSourceNode(draw.output());
      };
      FacePoints whole, cut;
      drawInto(whole, false);
      drawInto(cut, true);

      const double tol = span.length() * 1e-9;
      const auto inside = [&](const QeGePoint3d& p) {
        return p.x >= from.x - tol && p.x <= to.x + tol && p.y >= from.y - tol && p.y <= to.y + tol &&
               p.z >= from.z - tol && p.z <= to.z + tol;
      };
      SCOPED_TRACE(object->classDescriptor()->className().toUtf8());
      // Not vacuous: the mesh reaches beyond the box, and part of it is in it.
      EXPECT_FALSE(std::all_of(whole.points.begin(), whole.points.end(), inside));
      EXPECT_GT(cut.faces, 0);
      for (const QeGePoint3d& p : cut.points) EXPECT_TRUE(inside(p)) << p.x << ", " << p.y << ", " << p.z;
      // Colours of the cut faces are colours the mesh had.
      for (const std::int16_t color : cut.colors) EXPECT_TRUE(whole.colors.count(color)) << color;
      if (!whole.colors.empty() && cut.faces > 0) {
        EXPECT_FALSE(cut.colors.empty());
      }
    }
    ++drawings;
  }
  EXPECT_EQ(drawings, 5);
}

}  // namespace
