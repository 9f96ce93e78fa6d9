// What the graphics module holds while it runs: its two allocators, told
// of the threads that draw; the shared dash; the raster-image loader's
// classes with their creation function.
#include <gtest/gtest.h>

#include "graphics/gi/QeGiLinetype.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gi/QeGiSpatialIndexHook.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeRxClass.h"

namespace {

TEST(GiModuleStart, AllocatorsAndTheSharedDashLiveWhileTheModuleRuns) {
  qegiObtainModule();
  QeAllocatorArray* allocators = qegiAllocators();
  ASSERT_NE(allocators, nullptr);
  ASSERT_EQ(allocators->count(), 2);
  auto* plain = dynamic_cast<MtAllocator*>(allocators->at(0));
  auto* sized = dynamic_cast<MtEnhAllocator*>(allocators->at(1));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(sized, nullptr);
  ASSERT_NE(qegiSharedDashes(), nullptr);
  EXPECT_EQ(qegiSharedDashes()->size(), 1u);

  // Thread flags 0x2: the allocators and the text caches; 0x4 the text
  // caches alone; no ids: nothing.
  QeGiThreadCounterReactor reactor;
  const std::uint32_t ids[1] = {5151};
  reactor.threadsIncreased(1, nullptr, 0x6);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  reactor.threadsIncreased(1, ids, 0x4);
  EXPECT_NE(textExtentsCacheOfThread(5151), nullptr);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  reactor.threadsIncreased(1, ids, 0x2);
  EXPECT_NE(plain->poolOfThread(5151), nullptr);
  EXPECT_NE(sized->poolOfThread(5151), nullptr);
  reactor.threadsDecreased(1, ids, 0x4);
  EXPECT_EQ(textExtentsCacheOfThread(5151), nullptr);
  EXPECT_NE(plain->poolOfThread(5151), nullptr);
  reactor.threadsDecreased(1, ids, 0x2);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  EXPECT_FALSE(sized->hasAttachedThreads());

  // The loader is made through its class.
  QeRxClass* loader = qegiClassAt(kQeGiClassRasterImageLoader);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader, QeGiRasterImageLoader::desc());
  EXPECT_EQ(qegiClassAt(kQeGiClassRasterImageLoaderPE), QeGiRasterImageLoaderPE::desc());
  QeRxObjectPtr made = loader->newInstance();
  EXPECT_NE(dynamic_cast<QeGiRasterImageLoader*>(made.get()), nullptr);
  made = nullptr;

  const long left = qegiReleaseModule();
  if (left == 0) {
    EXPECT_EQ(qegiAllocators(), nullptr);
    EXPECT_EQ(qegiSharedDashes(), nullptr);
    EXPECT_EQ(QeGiRasterImageLoader::desc(), nullptr);
    // Started again, it builds them again.
    qegiObtainModule();
    EXPECT_NE(qegiAllocators(), nullptr);
    EXPECT_NE(QeGiRasterImageLoader::desc(), nullptr);
    qegiReleaseModule();
  }
}

// Users of the spatial index as the installed way counts them.
long g_indexUsers = 0;
long obtainIndex() { return ++g_indexUsers; }
long releaseIndex() { return --g_indexUsers; }

TEST(GiModuleStart, TheSpatialIndexAndThePlotPatternsAreHeldFromStartToStop) {
  qegiSetSpatialIndexUse(&obtainIndex, &releaseIndex);
  ASSERT_EQ(qegiObtainModule(), 1);
  EXPECT_EQ(g_indexUsers, 1);
  EXPECT_TRUE(qegiPlotStyleLinetypesBuilt());
  // Further users of the module take no further reference of the index.
  EXPECT_EQ(qegiObtainModule(), 2);
  EXPECT_EQ(qegiReleaseModule(), 1);
  EXPECT_EQ(g_indexUsers, 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_EQ(g_indexUsers, 0);
  EXPECT_FALSE(qegiPlotStyleLinetypesBuilt());
  // A plot generator used while no module runs still has its patterns.
  EXPECT_EQ(qegiPlotStyleLinetype(3).patternLength(), 26.0);

  // The default way looks the module up by name: a program that carries
  // none starts without it.
  qegiSetSpatialIndexUse(nullptr, nullptr);
  EXPECT_EQ(qegiObtainModule(), 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_EQ(g_indexUsers, 0);
}

}  // namespace
