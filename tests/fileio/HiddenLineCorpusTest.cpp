// The meshes of the sample drawings seen from an isometric view through the
// hidden-line remover: every visible piece is uncovered and every hidden
// piece covered by the faces, sampled a hundred times along each piece.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"

namespace {

using P3 = QeGePoint3d;

// The remover, keeping a copy of every triangle it takes.
class WatchedRemover : public QeGiHLRemoverImpl {
public:
  struct Tri {
    P3 a, b, c;
  };
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override {
    const std::size_t before = triangleCount();
    QeGiHLRemoverImpl::triangleOut(indices, normal);
    if (triangleCount() == before) return;
    const P3* v = vertexList();
    triangles.push_back({v[indices[0]], v[indices[1]], v[indices[2]]});
  }
  std::vector<Tri> triangles;
};

// Whether a face lies in front of the point: 1 surely, -1 surely not, 0 on
// a border within the tolerance (an edge lies on its own faces: 0).
int coveredAt(const std::vector<WatchedRemover::Tri>& tris, const P3& p, double tol) {
  int answer = -1;
  for (const WatchedRemover::Tri& t : tris) {
    if (p.x < std::min({t.a.x, t.b.x, t.c.x}) - tol || p.x > std::max({t.a.x, t.b.x, t.c.x}) + tol ||
        p.y < std::min({t.a.y, t.b.y, t.c.y}) - tol || p.y > std::max({t.a.y, t.b.y, t.c.y}) + tol)
      continue;
    const double det = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
    const double size = std::max({(t.b - t.a).length(), (t.c - t.a).length(), (t.c - t.b).length()});
    if (std::fabs(det) <= tol * size) continue;  // seen edge-on
    const double u = ((p.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (p.y - t.a.y)) / det;
    const double v = ((t.b.x - t.a.x) * (p.y - t.a.y) - (p.x - t.a.x) * (t.b.y - t.a.y)) / det;
    // Barycentric margins in lengths: the distance to each side.
    const double margin = std::min({u, v, 1 - u - v}) * std::fabs(det) / size;
    if (margin < -tol) continue;
    const double z = t.a.z + u * (t.b.z - t.a.z) + v * (t.c.z - t.a.z);
    if (z < p.z - tol) continue;
    if (margin > tol && z > p.z + tol) return 1;
    answer = 0;
  }
  return answer;
}

class HiddenLineCorpus : public DwgLoadTest {};

TEST_F(HiddenLineCorpus, MeshPiecesAgreeWithARayCast) {
  int drawings = 0;
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"}) {
    const std::string file = std::string("drawings/sample_") + version + ".dwg";
    const std::vector<uint8_t> bytes = dwgCorpusFile(file);
    if (bytes.empty()) continue;
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);

    QeGiConveyorWorldDraw draw(db.get());
    // As a hide command draws: meshes send their faces, not their wires.
    draw.setRegenType(kQeGiHideOrShadeCommand);
    QeStaticRxObject<QeGiXformImpl> view;
    QeStaticRxObject<WatchedRemover> remover;
    view.input().addSourceNode(draw.output());
    remover.input().addSourceNode(view.output());
    view.setTransform(QeGeMatrix3d::worldToPlane(QeGeVector3d(1, 1, 1)));
    remover.setDrawContext(&draw);
    remover.setEnabled(true);
    remover.setKeepHidden(true);
    std::vector<QeDbObjectPtr> meshes;
    double size = 0;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
      const std::string name = object->classDescriptor()->className().toUtf8();
      if (name != "AcDbSubDMesh" && name != "AcDbPolyFaceMesh") continue;
      QeGeExtents3d box;
      if (static_cast<QeDbEntity*>(object.get())->getGeomExtents(box) == 0)
        size = std::max(size, (box.maxPoint() - box.minPoint()).length());
      meshes.push_back(object);
    }
    size = std::max(size, 1.0);
    remover.setDeviationValues(std::vector<double>(5, size * 1e-3));
    for (const QeDbObjectPtr& mesh : meshes) draw.drawEntity(static_cast<QeDbEntity*>(mesh.get()));
    EXPECT_EQ(meshes.size(), 3u);
    remover.process();
    ASSERT_GT(remover.triangles.size(), 0u);
    const double tol = size * 1e-7;

    int visible = 0, hidden = 0;
    QeGiHlrResultsPtr results = remover.results();
    while (const QeGiHlrResults::LineRecord* record = results->next()) {
      for (int kind = 0; kind < 2; ++kind) {
        const std::vector<P3>& pieces = kind == 0 ? record->visible : record->points;
        for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
          if ((pieces[i + 1] - pieces[i]).length() <= 100 * tol) continue;
          for (int s = 1; s < 100; ++s) {
            const P3 p = pieces[i] + (pieces[i + 1] - pieces[i]) * (s / 100.0);
            const int covered = coveredAt(remover.triangles, p, tol);
            if (kind == 0)
              EXPECT_NE(covered, 1) << "visible piece " << i / 2 << " sample " << s;
            else
              EXPECT_NE(covered, -1) << "hidden piece " << i / 2 << " sample " << s;
          }
          ++(kind == 0 ? visible : hidden);
        }
      }
    }
    // The meshes hide part of themselves from this side.
    EXPECT_GT(visible, 0);
    EXPECT_GT(hidden, 0);
    remover.input().removeSourceNode(view.output());
    view.input().removeSourceNode(draw.output());
    ++drawings;
  }
  EXPECT_EQ(drawings, 5);
}

}  // namespace
