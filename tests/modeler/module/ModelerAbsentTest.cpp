// Without the modeler module (taken out of the program's module map) the
// drawings with bodies still load, keep their bodies' bytes and draw the
// wires they cache (regions on screen are their modeler's alone); no module
// starts and no body is built.
#include <gtest/gtest.h>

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

// Puts the program's module map back.
struct ModuleMapRestore {
  const QeRxStaticModuleEntry* map;
  ~ModuleMapRestore() { SetStaticModuleMap(map); }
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
  startModelerEngine();
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeString name(kQeModelerModuleName);
  while (!linker->findLoadedModule(name).isNull())
    if (!linker->releaseModuleByName(name)) break;
  ASSERT_TRUE(linker->findLoadedModule(name).isNull());

  const QeRxStaticModuleEntry* full = GetStaticModuleMap();
  std::vector<QeRxStaticModuleEntry> without;
  for (const QeRxStaticModuleEntry* e = full; e && e->name; ++e)
    if (QeString(e->name) != name) without.push_back(*e);
  without.push_back({nullptr, nullptr});
  ModuleMapRestore restore{full};
  SetStaticModuleMap(without.data());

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
  EXPECT_TRUE(linker->findLoadedModule(name).isNull());
}

} // namespace
