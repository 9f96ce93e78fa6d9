// The polyface meshes of the corpus drawn filled: each face becomes its
// vertex count less two triangles, which cover the face's area.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "engine_support.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "kernel/QeError.h"
#include "tests/TestPaths.h"

namespace {

// The shells a drawing sends, as they were sent.
class Shells : public QeGiEmptyGeometry {
public:
  // The face list stays packed as it was sent: a count, then that many indices into vertices.
  struct Shell {
    std::vector<QeGePoint3d> vertices;
    std::vector<std::int32_t> faces;
  };
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t size, const std::int32_t* faces,
                 const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override {
    // Both arrays are copied whole, so a shell can still be read after the entity has finished
    // drawing. The edge, face and vertex data are not kept.
    shells.push_back({std::vector<QeGePoint3d>(vertices, vertices + count), std::vector<std::int32_t>(faces, faces + size)});
  }
  std::vector<Shell> shells;
};

class Filled : public QeGiConveyorContext {
public:
  Filled() { data.fillType = kQeGiFillAlways; }
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return data; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &data; }
  // heldTraits() is const but hands out a writable pointer, so the traits have to be mutable.
  mutable QeGiSubEntityTraitsData data;
};

// Triangles by the face they came from.
class Triangles : public QeGiGeometrySimplifier {
public:
  void shellFaceOut(std::int32_t size, const std::int32_t* face, const QeGeVector3d* normal) override {
    // The entry is opened before the base class cuts the face, because polygonOut puts each
    // triangle into the last entry. A face that yields no triangle still has its empty entry,
    // which keeps the index in step with the face list.
    faces.push_back({});
    QeGiGeometrySimplifier::shellFaceOut(size, face, normal);
  }
  void polygonOut(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*) override {
    // back() on an empty list is undefined, so a polygon that arrives before the first face is
    // dropped.
    if (!faces.empty()) faces.back().emplace_back(p, p + n);
  }
  std::vector<std::vector<std::vector<QeGePoint3d>>> faces;
};

// The unit square gives two cross products of length 1, and half of their sum is 1. The vectors
// are added before the length is taken, so the reversed parts of a concave face cancel. Fewer than
// three points give 0.
double area(const std::vector<QeGePoint3d>& p) {
  // Planar faces in any plane: half the length of the summed cross products.
  QeGeVector3d sum(0, 0, 0);
  // The bound is i + 1 < size because size - 1 would wrap round on an empty list.
  for (std::size_t i = 1; i + 1 < p.size(); ++i) sum += (p[i] - p[0]).crossProduct(p[i + 1] - p[0]);
  return sum.length() / 2;
}

TEST(PolyfaceCorpus, FacesBecomeTheirVertexCountLessTwoTriangles) {
  const std::filesystem::path corpus = std::filesystem::path(lumetraTestCorpusDir()) / "drawings";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  std::size_t checked = 0;
  for (const char* name : {"sample_AC1015_ascii.dxf", "sample_AC1018.dwg", "sample_AC1021_ascii.dxf",
                           "sample_AC1024.dwg", "sample_AC1027.dwg", "sample_2018_ascii.dxf"}) {
    const std::filesystem::path path = corpus / name;
    // A drawing missing from the corpus is skipped; the count at the end keeps the test from
    // passing on nothing at all.
    if (!std::filesystem::exists(path)) continue;
    QeDbDatabasePtr db;
    try {
      db = QeDbDatabasePtr(engineServices().openDrawingFile(QeString::fromUtf8(path.string())), kQeAdoptRef);
    } catch (const QeError& e) {
      ADD_FAILURE() << name << " open: " << e.description().toUtf8();
      continue;
    }
    ASSERT_TRUE(db) << name;
    QeDbObjectPtr space;
    ASSERT_EQ(db->modelSpaceId().openObject(space, QeDb::kForRead), 0);
    for (const QeDbObjectId& id : qedbDrawOrderOfBlock(space.get(), nullptr)) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForRead) != 0) continue;
      auto* entity = dynamic_cast<QeDbEntity*>(object.get());
      if (!entity || entity->classDescriptor()->className() != QeString(u"AcDbPolyFaceMesh")) continue;
      QeGiConveyorWorldDraw draw(db.get());
      Shells shells;
      draw.output().setDestGeometry(shells);
      try {
        draw.drawEntity(entity);
      } catch (const QeError& e) {
        // The failure is recorded and the test goes on, so shells sent before the error are still
        // checked.
        ADD_FAILURE() << name << " draw: " << e.description().toUtf8();
      }
      // shells is declared after draw and destroyed before it, so the output is turned away from
      // it first.
      draw.output().setDestGeometry(qegiEmptyGeometry());
      ASSERT_FALSE(shells.shells.empty()) << name;
      for (const Shells::Shell& shell : shells.shells) {
        Filled context;
        Triangles out;
        out.setDrawContext(&context);
        out.setDeviation(std::vector<double>(5, 0.01));
        try {
          out.shellProc(static_cast<std::int32_t>(shell.vertices.size()), shell.vertices.data(),
                        static_cast<std::int32_t>(shell.faces.size()), shell.faces.data());
        } catch (const QeError& e) {
          ADD_FAILURE() << name << " shell: " << e.description().toUtf8();
        }
        // The face list's outer loops, in order.
        std::size_t face = 0;
        // Each step passes over a count and its indices, a negative count by its absolute value.
        // With {4,0,1,2,3,-3,4,5,6} the position runs 0, 5, 9, and only the 4 is an outer loop.
        for (std::size_t at = 0; at < shell.faces.size(); at += std::abs(shell.faces[at]) + 1) {
          const std::int32_t n = shell.faces[at];
          if (n <= 0) continue;
          // Checked before the entry is read: fewer faces out than outer loops in would index past
          // the end.
          ASSERT_LT(face, out.faces.size()) << name;
          std::vector<QeGePoint3d> loop;
          for (std::int32_t k = 1; k <= n; ++k) loop.push_back(shell.vertices[static_cast<std::size_t>(shell.faces[at + k])]);
          const std::vector<std::vector<QeGePoint3d>>& triangles = out.faces[face++];
          // A quad must give 2 triangles, a pentagon 3. The index has already moved on here, so
          // the messages number faces from 1.
          EXPECT_EQ(triangles.size(), static_cast<std::size_t>(n - 2)) << name << " face " << face;
          double covered = 0.0;
          for (const std::vector<QeGePoint3d>& t : triangles) covered += area(t);
          // The tolerance grows with the face: 1e-9 near zero area, about 5e-7 for an area of 500.
          EXPECT_NEAR(covered, area(loop), 1e-9 * (1.0 + area(loop))) << name << " face " << face;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
