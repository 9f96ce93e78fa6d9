#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/QeAllocator.h"
#include "kernel/QeThreads.h"

namespace
{

TEST(ServicesAllocator, SizeClassPoolsKeyedByRequestedSize)
{
  MtEnhAllocator a;
  void* p5 = a.alloc(5);
  void* p8 = a.alloc(8);
  EXPECT_NE(EnhAllocator::pageOf(p5), EnhAllocator::pageOf(p8));
  EXPECT_EQ(EnhAllocator::slotSizeOf(p5), EnhAllocator::slotSizeOf(p8));
  EXPECT_EQ(a.sharedPool()->sizePoolCount(), 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p5) % 16, 0u);
  a.release(p5);
  a.release(p8);
  EXPECT_TRUE(a.sharedPool()->isEmpty());
  a.release(nullptr);
}

TEST(ServicesAllocator, SizeClassReusesFreedSlotsAndFreesEmptyPages)
{
  MtEnhAllocator a;
  std::vector<char*> blocks;
  for (int i = 0; i < 10; ++i)
  {
    char* p = static_cast<char*>(a.alloc(24));
    std::memset(p, i, 24);
    blocks.push_back(p);
  }
  const EnhAllocator::Page* page = EnhAllocator::pageOf(blocks[0]);
  EXPECT_EQ(page->slotCount - page->freeSlots, 10u);
  // Slots follow one another on a fresh page.
  EXPECT_EQ(blocks[1] - blocks[0], static_cast<std::ptrdiff_t>(page->slotSize));
  a.release(blocks[3]);
  a.release(blocks[7]);
  // Last released, first reused.
  EXPECT_EQ(a.alloc(24), blocks[7]);
  EXPECT_EQ(a.alloc(24), blocks[3]);
  // Blocks that stayed allocated keep their bytes.
  for (int i = 0; i < 10; ++i)
    if (i != 3 && i != 7)
    {
      EXPECT_EQ(blocks[i][0], static_cast<char>(i));
    }
  for (char* p : blocks)
    a.release(p);
  EXPECT_TRUE(a.sharedPool()->isEmpty());
}

TEST(ServicesAllocator, SizeClassFullPagesMoveAndComeBack)
{
  MtEnhAllocator a;
  // Large slots: a page of exactly one slot, freed when its slot goes.
  void* big = a.alloc(200000);
  EXPECT_EQ(EnhAllocator::pageOf(big)->slotCount, 1u);
  a.release(big);
  EXPECT_TRUE(a.sharedPool()->isEmpty());

  // Two slots of 40016 bytes per page: five allocations take three pages.
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i)
    blocks.push_back(a.alloc(40000));
  EXPECT_EQ(EnhAllocator::pageOf(blocks[0])->slotCount, 2u);
  EXPECT_NE(EnhAllocator::pageOf(blocks[0]), EnhAllocator::pageOf(blocks[4]));
  // Releasing from a full page makes it usable again.
  a.release(blocks[1]);
  EXPECT_EQ(a.alloc(40000), blocks[1]);
  for (void* p : blocks)
    a.release(p);
  EXPECT_TRUE(a.sharedPool()->isEmpty());
}

TEST(ServicesAllocator, ChunkCarvingAndRelease)
{
  MtAllocator a;
  ChunkAllocator* pool = a.sharedPool();
  void* p1 = a.alloc(10);
  void* p2 = a.alloc(100);
  EXPECT_EQ(ChunkAllocator::chunkOf(p1), ChunkAllocator::chunkOf(p2));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p2) % 16, 0u);
  EXPECT_EQ(static_cast<char*>(p2) - static_cast<char*>(p1), 16 + 16);
  EXPECT_EQ(pool->chunkCount(), 1u);

  // A block too big for a chunk gets one of its own, freed at once.
  void* big = a.alloc(200000);
  EXPECT_NE(ChunkAllocator::chunkOf(big), ChunkAllocator::chunkOf(p1));
  EXPECT_EQ(pool->chunkCount(), 2u);
  EXPECT_EQ(pool->newestChunk(), ChunkAllocator::chunkOf(p1));
  a.release(big);
  EXPECT_EQ(pool->chunkCount(), 1u);

  // Releasing every block of the newest chunk frees it.
  const void* oldChunk = ChunkAllocator::chunkOf(p1);
  a.release(p1);
  EXPECT_EQ(pool->chunkCount(), 1u);
  a.release(p2);
  EXPECT_EQ(pool->chunkCount(), 0u);
  void* p3 = a.alloc(8);
  EXPECT_EQ(pool->chunkCount(), 1u);
  (void)oldChunk;
  a.release(p3);
}

TEST(ServicesAllocator, ChunkFillsAndOpensANewChunk)
{
  MtAllocator a;
  ChunkAllocator* pool = a.sharedPool();
  std::vector<void*> blocks;
  // 1008 + 16 bytes per block: 99 blocks fit in 102368 data bytes.
  for (int i = 0; i < 100; ++i)
    blocks.push_back(a.alloc(1000));
  EXPECT_EQ(pool->chunkCount(), 2u);
  EXPECT_EQ(ChunkAllocator::chunkOf(blocks[0])->blocksAllocated, 99u);
  EXPECT_EQ(ChunkAllocator::chunkOf(blocks[98])->freeBytes, 976u);
  // The older chunk is not given memory back until all its blocks are gone.
  for (int i = 0; i < 98; ++i)
    a.release(blocks[i]);
  EXPECT_EQ(pool->chunkCount(), 2u);
  a.release(blocks[98]);
  EXPECT_EQ(pool->chunkCount(), 1u);
  a.release(blocks[99]);
  EXPECT_EQ(pool->chunkCount(), 0u);
}

TEST(ServicesAllocator, AttachAndDetachThreads)
{
  MtEnhAllocator a;
  EnhAllocator* shared = a.sharedPool();
  const uint32_t me = QeCurrentThreadId();
  EXPECT_FALSE(a.hasAttachedThreads());

  a.attachThreads(1, &me);
  EXPECT_TRUE(a.hasAttachedThreads());
  EXPECT_EQ(a.poolOfThread(me), shared);
  EXPECT_EQ(a.poolCount(), 1u);
  void* p = a.alloc(16);
  EXPECT_EQ(EnhAllocator::ownerOf(p), shared);

  // More threads than pools: new pools for the rest.
  const uint32_t others[] = {me + 1000001, me + 1000002};
  a.attachThreads(2, others);
  EXPECT_EQ(a.poolCount(), 3u);
  EXPECT_NE(a.poolOfThread(others[0]), shared);

  // Detached pools wait for the next threads.
  a.detachThreads(2, others);
  EXPECT_EQ(a.poolCount(), 3u);
  const uint32_t again = me + 1000003;
  a.attachThreads(1, &again);
  EXPECT_NE(a.poolOfThread(again), nullptr);
  // The unused spare pool holds nothing and goes.
  EXPECT_EQ(a.poolCount(), 2u);

  const uint32_t all[] = {me, again};
  a.detachThreads(2, all);
  EXPECT_FALSE(a.hasAttachedThreads());
  void* q = a.alloc(16);
  EXPECT_EQ(EnhAllocator::ownerOf(q), shared);
  a.release(p);
  a.release(q);
}

TEST(ServicesAllocator, ThreadsAllocateFromTheirOwnPools)
{
  MtAllocator a;
  constexpr int kThreads = 4;
  std::vector<uint32_t> ids(kThreads);
  std::vector<void*> firstBlocks(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  std::atomic<bool> attached{false};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ids[t] = QeCurrentThreadId();
      ++ready;
      while (!attached)
        std::this_thread::yield();
      std::vector<void*> mine;
      for (int i = 0; i < 2000; ++i)
        mine.push_back(a.alloc(24 + i % 50));
      firstBlocks[t] = mine[0];
      for (size_t i = 1; i < mine.size(); ++i)
        a.release(mine[i]);
    });
  while (ready < kThreads)
    std::this_thread::yield();
  AttachThreadsToAllocators(kThreads, ids.data());
  attached = true;
  for (std::thread& th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(ChunkAllocator::ownerOf(firstBlocks[t]), a.poolOfThread(ids[t]));
  // Released on another thread than the one that allocated.
  for (void* p : firstBlocks)
    a.release(p);
  DetachThreadsFromAllocators(kThreads, ids.data());
  EXPECT_FALSE(a.hasAttachedThreads());
}

TEST(ServicesAllocator, ArraysFollowTheirMask)
{
  QeAllocatorArray arr(2, 2);
  ASSERT_EQ(arr.count(), 2);
  EXPECT_NE(dynamic_cast<MtAllocator*>(arr[0]), nullptr);
  EXPECT_NE(dynamic_cast<MtEnhAllocator*>(arr[1]), nullptr);

  QeAllocatorArraySlot slot(1, 1);
  EXPECT_TRUE(slot.isBuilt());
  EXPECT_NE(dynamic_cast<MtEnhAllocator*>(slot.array()->at(0)), nullptr);
  slot.unload();
  EXPECT_FALSE(slot.isBuilt());
  slot.load();
  ASSERT_TRUE(slot.isBuilt());
  EXPECT_EQ(slot.array()->count(), 1);
}

} // namespace
