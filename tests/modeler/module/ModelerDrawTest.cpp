// The modeler object draws its body through the boundary renderer: the
// corpus solids' edges, one primitive each with marker 4n + 2, whether the
// object is asked directly or the entity draws itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "database/entities/solids/QeDbModelerEntities.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "module_support.h"
#include "tests/modeler/brep/brep_support.h"

using namespace brep_test;

namespace {

std::vector<std::int32_t> edgeMarkers(const std::vector<Primitive>& seen) {
  std::vector<std::int32_t> markers;
  for (const Primitive& p : seen)
    if (p.marker % 4 == 2) markers.push_back(p.marker);
  return markers;
}

TEST(ModelerDraw, CorpusSolidsDrawTheirEdgesThroughTheRenderer) {
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  std::vector<std::size_t> counts;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
    QeModelerGeometryPtr real = solid.modelerImpl()->realModeler();
    ASSERT_TRUE(real);
    ASSERT_NE(dynamic_cast<QeModelerGeometryImpl*>(real.get()), nullptr);

    Vectorizer vectorizer;
    Recorder asked(vectorizer);
    vectorizer.output().setDestGeometry(asked);
    bool answered = false;
    Drawn drawn([&](QeGiWorldDraw* wd) { answered = real->worldDraw(wd, 2, nullptr); });
    vectorizer.drawTopLevel(&drawn);
    EXPECT_TRUE(answered);
    ASSERT_FALSE(asked.seen.empty());
    std::vector<std::int32_t> expected;
    for (std::size_t n = 1; n <= asked.seen.size(); ++n) expected.push_back(std::int32_t(4 * n + 2));
    EXPECT_EQ(edgeMarkers(asked.seen), expected);
    counts.push_back(asked.seen.size());

    // The entity itself, in a standard display: the same edges.
    Vectorizer display;
    Recorder itself(display);
    display.output().setDestGeometry(itself);
    display.drawTopLevel(&solid);
    EXPECT_EQ(edgeMarkers(itself.seen), expected);
  });
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<std::size_t>{7, 12, 15}));
}

} // namespace
