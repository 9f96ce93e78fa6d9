// The meshes of the sample drawings seen from an isometric view through the
// hidden-line remover: every visible piece is uncovered and every hidden
// piece covered by the faces, sampled a hundred times along each piece.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"
#include "tests/HiddenLineSupport.h"

namespace {

using P3 = QeGePoint3d;

using hlr_test::WatchedRemover;

class HiddenLineCorpus : public DwgLoadTest {};

TEST_F(HiddenLineCorpus, MeshPiecesAgreeWithARayCast) {
  int drawings = 0;
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"}) {
    const std::string file = std::string("sample_") + version + ".dwg";
    SCOPED_TRACE(file);
    QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
    // A drawing that yields no database is skipped so the others still run, but it isn't counted,
    // so the final check on five drawings fails.
    if (!db) continue;

    QeGiConveyorWorldDraw draw(db.get());
    // As a hide command draws: meshes send their faces, not their wires.
    draw.setRegenType(kQeGiHideOrShadeCommand);
    QeStaticRxObject<QeGiXformImpl> view;
    QeStaticRxObject<WatchedRemover> remover;
    // Geometry flows from the draw through the view transform into the remover, so the remover
    // works in view coordinates, with the (1, 1, 1) direction turned onto the Z axis.
    view.input().addSourceNode(draw.output());
    remover.input().addSourceNode(view.output());
    view.setTransform(QeGeMatrix3d::worldToPlane(QeGeVector3d(1, 1, 1)));
    remover.setDrawContext(&draw);
    remover.setEnabled(true);
    // The second pass of the loop below and the final count of hidden pieces both need the hidden
    // pieces in the results.
    remover.setKeepHidden(true);
    const std::vector<QeDbObjectPtr> meshes = dwgObjectsOfClasses(db.get(), {"AcDbSubDMesh", "AcDbPolyFaceMesh"});
    double size = 0;
    for (const QeDbObjectPtr& object : meshes) {
      QeGeExtents3d box;
      if (static_cast<QeDbEntity*>(object.get())->getGeomExtents(box) == 0)
        size = std::max(size, (box.maxPoint() - box.minPoint()).length());
    }
    // The largest single mesh diagonal sets the scale. The floor of 1 keeps the deviation and
    // tolerance above zero when no mesh gives its extents.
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
        // Points come in pairs, one pair per piece: four points give pieces 0-1 and 2-3. An empty
        // list runs no pass.
        for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
          // The samples lie a hundredth of the piece apart, so on a shorter piece they would be
          // closer together than the tolerance. With size 50, tol is 5e-6 and pieces up to 5e-4
          // are skipped.
          if ((pieces[i + 1] - pieces[i]).length() <= 100 * tol) continue;
          for (int s = 1; s < 100; ++s) {
            const P3 p = pieces[i] + (pieces[i + 1] - pieces[i]) * (s / 100.0);
            // Only the opposite answer fails a sample: 1 on a visible piece, -1 on a hidden one.
            // Any other value passes for both.
            const int covered = hlr_test::coveredAt(remover.triangles, p, tol);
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
