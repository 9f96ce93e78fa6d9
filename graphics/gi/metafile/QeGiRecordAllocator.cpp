#include "graphics/gi/metafile/QeGiRecordAllocator.h"

#include <cstdint>

namespace {

constexpr std::size_t kGrain = 32;
// Blocks up to 2 KB are kept; larger ones come from the heap each time.
constexpr std::size_t kSizes = 64;
// What one thread keeps of one size at most.
constexpr std::size_t kKeptBytes = 64 * 1024;
// In front of a record: its block's size, the object aligned as the heap
// aligns.
constexpr std::size_t kHeader = 16;

constexpr bool kPooled = QeGiRecordAllocator::kPooled;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that it can still be read after the thread's
// reaper ran: a block freed then goes straight to the heap.
struct Pools {
  FreeBlock* heads[kSizes];
  std::size_t counts[kSizes];
  bool reaperSet;
  bool reaped;
};
thread_local Pools t_pools{};

struct Reaper {
  ~Reaper() {
    Pools& pools = t_pools;
    pools.reaped = true;
    for (std::size_t size = 0; size < kSizes; ++size) {
      while (FreeBlock* block = pools.heads[size]) {
        pools.heads[size] = block->next;
        ::operator delete(block);
      }
      pools.counts[size] = 0;
    }
  }
};

void setReaper(Pools& pools) {
  static thread_local Reaper reaper;
  (void)reaper;
  pools.reaperSet = true;
}

std::size_t sizeIndex(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

}  // namespace

void* QeGiRecordAllocator::allocate(std::size_t bytes) {
  const std::size_t size = sizeIndex(bytes);
  if (!kPooled || size >= kSizes) return ::operator new(bytes == 0 ? 1 : bytes);
  Pools& pools = t_pools;
  if (FreeBlock* block = pools.heads[size]) {
    pools.heads[size] = block->next;
    --pools.counts[size];
    return block;
  }
  return ::operator new((size + 1) * kGrain);
}

void QeGiRecordAllocator::release(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  const std::size_t size = sizeIndex(bytes);
  if (!kPooled || size >= kSizes) {
    ::operator delete(block);
    return;
  }
  Pools& pools = t_pools;
  if (pools.reaped || pools.counts[size] * (size + 1) * kGrain >= kKeptBytes) {
    ::operator delete(block);
    return;
  }
  if (!pools.reaperSet) setReaper(pools);
  auto* kept = static_cast<FreeBlock*>(block);
  kept->next = pools.heads[size];
  pools.heads[size] = kept;
  ++pools.counts[size];
}

std::size_t QeGiRecordAllocator::keptBlocks() noexcept {
  std::size_t n = 0;
  for (std::size_t count : t_pools.counts) n += count;
  return n;
}

void* QeGiRecordMemory::allocateBlock(std::size_t bytes) {
  const std::size_t total = bytes + kHeader;
  auto* block = static_cast<unsigned char*>(QeGiRecordAllocator::allocate(total));
  *reinterpret_cast<std::size_t*>(block) = total;
  return block + kHeader;
}

void QeGiRecordMemory::releaseBlock(void* object) noexcept {
  if (!object) return;
  unsigned char* block = static_cast<unsigned char*>(object) - kHeader;
  QeGiRecordAllocator::release(block, *reinterpret_cast<const std::size_t*>(block));
}
