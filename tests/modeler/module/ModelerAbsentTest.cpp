// Without the modeler module (taken out of the program's module map) the
// drawings with bodies still load, keep their bodies' bytes and draw the
// wires they cache (regions on screen are their modeler's alone); no module
// starts and no body is built.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbModelerWires.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxSystemServices.h"
#include "modeler/module/QeModelerModule.h"
#include "module_support.h"
#include "tests/modeler/brep/brep_support.h"

using namespace brep_test;

namespace {

// The modeler module unloaded and taken out of the program's module map
// for the scope; the map is put back at the end.
struct WithoutModule {
  QeRxDynamicLinker* linker;
  const QeString name{kQeModelerModuleName};
  const QeRxStaticModuleEntry* full;
  std::vector<QeRxStaticModuleEntry> without;
  WithoutModule() {
    startModelerEngine();
    linker = GetDynamicLinker();
    while (!linker->findLoadedModule(name).isNull())
      if (!linker->releaseModuleByName(name)) break;
    full = GetStaticModuleMap();
    for (const QeRxStaticModuleEntry* e = full; e && e->name; ++e)
      if (QeString(e->name) != name) without.push_back(*e);
    without.push_back({nullptr, nullptr});
    SetStaticModuleMap(without.data());
  }
  ~WithoutModule() { SetStaticModuleMap(full); }
};

wrWire polylineWire(std::int32_t marker, std::vector<QeGePoint3d> points) {
  wrWire w;
  w.kind = wrWire::kPolyline;
  w.marker = marker;
  w.color.setPaletteIndex(3);
  w.points = std::move(points);
  return w;
}

TEST(ModelerAbsent, DrawingsLoadAndDrawTheirCachedWires) {
  WithoutModule absent;
  ASSERT_TRUE(absent.linker->findLoadedModule(absent.name).isNull());

  const std::uint64_t starts = qemodModuleStartCount();
  const std::uint64_t builds = qedbModelerBuildCount();
  // The corpus drawings cache no wires: each entity gets two, as a file
  // that caches them gives them.
  const std::vector<wrWire> wires = {
      polylineWire(1, {QeGePoint3d(0, 0, 0), QeGePoint3d(5, 0, 0)}),
      polylineWire(2, {QeGePoint3d(5, 0, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(5, 5, 5)}),
  };
  int bodies = 0;
  int regions = 0;
  for (const char* file : {"sample_AC1015.dwg", "sample_AC1015_ascii.dxf", "sample_AC1027.dwg",
                           "sample_AC1027_ascii.dxf"}) {
    SCOPED_TRACE(file);
    QeSmartPtr<QeDbDatabase> db = readCorpusDrawing(file);
    if (!db) continue;
    forEachModelerEntity(*db, [&](QeDbModelerEntity& solid) {
      ++bodies;
      EXPECT_FALSE(solid.acisData().empty());
      QeDbModelerGeometryImpl* d = solid.modelerImpl();
      EXPECT_TRUE(d->realModeler().isNull());

      Vectorizer display;
      Recorder plain(display);
      display.output().setDestGeometry(plain);
      display.drawTopLevel(&solid);
      EXPECT_TRUE(plain.seen.empty());

      d->wireIsolineCount = 4;
      d->cachedWires = wires;
      Vectorizer again;
      Recorder cached(again);
      again.output().setDestGeometry(cached);
      again.drawTopLevel(&solid);
      // A region on screen is the modeler's to draw alone: no cache.
      if (dynamic_cast<QeDbRegion*>(&solid)) {
        ++regions;
        EXPECT_TRUE(cached.seen.empty());
        return;
      }
      ASSERT_EQ(cached.seen.size(), wires.size());
      for (std::size_t i = 0; i < wires.size(); ++i) {
        EXPECT_EQ(cached.seen[i].marker, 1 - 4 * wires[i].marker);
        EXPECT_EQ(cached.seen[i].points, wires[i].points);
      }
    });
  }
  if (!bodies) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(bodies, 12);
  EXPECT_EQ(regions, 4);
  EXPECT_EQ(qemodModuleStartCount(), starts);
  EXPECT_EQ(qedbModelerBuildCount(), builds);
  EXPECT_TRUE(absent.linker->findLoadedModule(absent.name).isNull());
}

// Saved as a release 12 drawing, a solid, region or body that cannot be
// exploded (no module, no cached wires) keeps its place in the file as a
// reference to an empty anonymous block; the drawing saved keeps its
// solids.
TEST(ModelerAbsent, ARelease12SaveKeepsEachSolidInItsPlace) {
  WithoutModule absent;
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  const std::uint64_t builds = qedbModelerBuildCount();
  const std::string empty = "AcDbBlockReference *X empty";
  EXPECT_EQ(release12PlacesOfSolids(*db), (std::multiset<std::string>{empty, empty, empty}));
  EXPECT_EQ(qedbModelerBuildCount(), builds);
}

} // namespace
