#include "graphics/gi/metafile/QeGiRecordMemory.h"

#include <atomic>

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeAllocator.h"

namespace {

// In front of a block: the allocator it came from (null: the heap), the
// object aligned as the heap aligns.
constexpr std::size_t kHeader = 16;
static_assert(sizeof(IAllocator*) <= kHeader);

std::atomic<std::size_t> g_live{0};

}  // namespace

void* QeGiRecordMemory::allocateBlock(std::size_t bytes, Kind kind) {
  const std::size_t total = bytes + kHeader;
  IAllocator* source = nullptr;
  void* block = nullptr;
  QeAllocatorArray* allocators = kFromModule ? qegiAllocators() : nullptr;
  if (allocators) {
    source = allocators->at(kind == kObject ? 1 : 0);
    block = source->alloc(total);
    if (!block) throw std::bad_alloc();
    g_live.fetch_add(1, std::memory_order_relaxed);
  } else {
    block = ::operator new(total);
  }
  *static_cast<IAllocator**>(block) = source;
  return static_cast<unsigned char*>(block) + kHeader;
}

void QeGiRecordMemory::releaseBlock(void* object) noexcept {
  if (!object) return;
  void* block = static_cast<unsigned char*>(object) - kHeader;
  IAllocator* source = *static_cast<IAllocator**>(block);
  if (!source) {
    ::operator delete(block);
    return;
  }
  source->release(block);
  g_live.fetch_sub(1, std::memory_order_relaxed);
}

IAllocator* QeGiRecordMemory::sourceOf(const void* object) noexcept {
  if (!object) return nullptr;
  return *reinterpret_cast<IAllocator* const*>(static_cast<const unsigned char*>(object) - kHeader);
}

std::size_t QeGiRecordMemory::liveBlocks() noexcept { return g_live.load(std::memory_order_relaxed); }
