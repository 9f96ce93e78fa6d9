// The corpus solids drawn as a hide command draws them (the modeler object
// shading their faces) and seen from an isometric view through the
// hidden-line remover: the cube shows 9 of its 12 edges, and every visible
// piece of either solid is uncovered and every hidden piece covered by the
// faces, sampled a hundred times along each piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"
#include "module_support.h"
#include "tests/HiddenLineSupport.h"

namespace {

using P3 = QeGePoint3d;

// A piece as its two ends, rounded and in order: the copies of one edge that
// its two faces give are one segment.
using Segment = std::pair<std::array<long long, 3>, std::array<long long, 3>>;
Segment segmentOf(const P3& a, const P3& b, double unit) {
  auto key = [&](const P3& p) {
    return std::array<long long, 3>{std::llround(p.x / unit), std::llround(p.y / unit), std::llround(p.z / unit)};
  };
  const auto ka = key(a), kb = key(b);
  return ka < kb ? Segment{ka, kb} : Segment{kb, ka};
}

struct Seen {
  std::size_t faces = 0;
  std::set<Segment> visibleSegments, hiddenSegments;
  double visibleLength = 0;
  int visible = 0, hidden = 0;
};

TEST(HiddenLineSolids, CubeAndPrismAgreeWithARayCast) {
  int drawings = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg",
                           "sample_AC1027.dwg", "sample_AC1027_ascii.dxf"}) {
    QeSmartPtr<QeDbDatabase> db = readCorpusDrawing(file);
    if (!db) continue;
    SCOPED_TRACE(file);
    std::vector<Seen> solids;
    forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
      if (!dynamic_cast<QeDb3dSolid*>(&solid)) return;
      QeGiConveyorWorldDraw draw(db.get());
      draw.setRegenType(kQeGiHideOrShadeCommand);
      QeStaticRxObject<QeGiXformImpl> view;
      QeStaticRxObject<hlr_test::WatchedRemover> remover;
      view.input().addSourceNode(draw.output());
      remover.input().addSourceNode(view.output());
      view.setTransform(QeGeMatrix3d::worldToPlane(QeGeVector3d(1, 1, 1)));
      remover.setDrawContext(&draw);
      remover.setEnabled(true);
      remover.setKeepHidden(true);
      QeGeExtents3d box;
      ASSERT_EQ(solid.getGeomExtents(box), 0);
      const double size = std::max((box.maxPoint() - box.minPoint()).length(), 1.0);
      remover.setDeviationValues(std::vector<double>(5, size * 1e-3));
      draw.drawEntity(&solid);
      remover.process();
      Seen seen;
      seen.faces = remover.triangles.size();
      const double tol = size * 1e-7;
      QeGiHlrResultsPtr results = remover.results();
      while (const QeGiHlrResults::LineRecord* record = results->next()) {
        for (int kind = 0; kind < 2; ++kind) {
          const std::vector<P3>& pieces = kind == 0 ? record->visible : record->points;
          for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
            const double length = (pieces[i + 1] - pieces[i]).length();
            const Segment segment = segmentOf(pieces[i], pieces[i + 1], size * 1e-6);
            if (kind == 0 && seen.visibleSegments.insert(segment).second) seen.visibleLength += length;
            if (kind == 1) seen.hiddenSegments.insert(segment);
            if (length <= 100 * tol) continue;
            for (int s = 1; s < 100; ++s) {
              const P3 p = pieces[i] + (pieces[i + 1] - pieces[i]) * (s / 100.0);
              const int covered = hlr_test::coveredAt(remover.triangles, p, tol);
              if (kind == 0)
                EXPECT_NE(covered, 1) << "visible piece " << i / 2 << " sample " << s;
              else
                EXPECT_NE(covered, -1) << "hidden piece " << i / 2 << " sample " << s;
            }
            ++(kind == 0 ? seen.visible : seen.hidden);
          }
        }
      }
      remover.input().removeSourceNode(view.output());
      view.input().removeSourceNode(draw.output());
      solids.push_back(seen);
    });
    ASSERT_EQ(solids.size(), 2u);
    // Handle order: the cube (edges of 5, 12 triangles), then the prism.
    const Seen& cube = solids[0];
    EXPECT_EQ(cube.faces, 12u);
    EXPECT_EQ(cube.visibleSegments.size(), 9u);
    EXPECT_NEAR(cube.visibleLength, 45.0, 1e-6);
    // Seen along the diagonal, the three hidden edges lie on the visible
    // inner edges, and a hidden piece under a visible edge is not drawn;
    // rounding lets one through. None hidden is also visible.
    EXPECT_GE(cube.hiddenSegments.size(), 1u);
    for (const Segment& s : cube.hiddenSegments) EXPECT_EQ(cube.visibleSegments.count(s), 0u);
    const Seen& prism = solids[1];
    EXPECT_GT(prism.visible, 0);
    EXPECT_GT(prism.hidden, 0);
    ++drawings;
  }
  if (!drawings) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(drawings, 6);
}

} // namespace
