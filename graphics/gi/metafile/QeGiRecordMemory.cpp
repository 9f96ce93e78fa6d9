#include "graphics/gi/metafile/QeGiRecordMemory.h"

#include <atomic>

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeAllocator.h"

namespace {

// In front of a block: the allocator it came from (null: the heap) and
// whether the module's allocators wait for it, the object aligned as the
// heap aligns.
struct BlockHeader {
  IAllocator* source;
  bool counted;
};
constexpr std::size_t kHeader = 16;
static_assert(sizeof(BlockHeader) <= kHeader);

std::atomic<std::size_t> g_live{0};

}  // namespace

void* QeGiRecordMemory::allocateBlock(std::size_t bytes, Kind kind) {
  const std::size_t total = bytes + kHeader;
  IAllocator* source = nullptr;
  void* block = nullptr;
  // Metafiles come from the graphics system's metafile allocator, kept to
  // the exit, so none of them holds the module's allocators.
  QeAllocatorArray* allocators = nullptr;
  if (kFromModule) allocators = kind == kObject ? qegiSystemAllocators() : qegiAllocators();
  const bool counted = allocators && kind != kObject;
  if (allocators) {
    source = allocators->at(kind == kObject ? 1 : 0);
    block = source->alloc(total);
    if (!block) throw std::bad_alloc();
    if (counted) g_live.fetch_add(1, std::memory_order_relaxed);
  } else {
    block = ::operator new(total);
  }
  *static_cast<BlockHeader*>(block) = BlockHeader{source, counted};
  return static_cast<unsigned char*>(block) + kHeader;
}

void QeGiRecordMemory::releaseBlock(void* object) noexcept {
  if (!object) return;
  void* block = static_cast<unsigned char*>(object) - kHeader;
  const BlockHeader header = *static_cast<const BlockHeader*>(block);
  if (!header.source) {
    ::operator delete(block);
    return;
  }
  header.source->release(block);
  if (header.counted) g_live.fetch_sub(1, std::memory_order_relaxed);
}

IAllocator* QeGiRecordMemory::sourceOf(const void* object) noexcept {
  if (!object) return nullptr;
  return reinterpret_cast<const BlockHeader*>(static_cast<const unsigned char*>(object) - kHeader)->source;
}

std::size_t QeGiRecordMemory::liveBlocks() noexcept { return g_live.load(std::memory_order_relaxed); }
