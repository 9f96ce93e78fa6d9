#pragma once
// Where metafile records and metafiles get their memory. While the graphics
// module runs, records come from its chunk allocator (qegiAllocators()),
// otherwise from the heap; metafiles always come from the graphics system's
// metafile allocator (qegiSystemAllocators()->at(1)). Each
// block keeps where it came from in front of itself, so that a record with
// trailing data goes back whole through a virtual destructor, on any
// thread, whether or not the module still runs.

#include <cstddef>
#include <new>

class IAllocator;

class QeGiRecordMemory {
public:
  enum Kind { kRecord = 0, kObject = 1 };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers see every block come and go.
  static constexpr bool kFromModule = false;
#else
  static constexpr bool kFromModule = true;
#endif

  static void* operator new(std::size_t bytes) { return allocateBlock(bytes, kRecord); }
  static void* operator new(std::size_t, void* at) noexcept { return at; }
  static void operator delete(void* object) noexcept { releaseBlock(object); }
  static void operator delete(void*, void*) noexcept {}

  // Raw memory of `bytes` for an object made in place in it, released by
  // operator delete.
  static void* allocateBlock(std::size_t bytes, Kind kind = kRecord);
  static void releaseBlock(void* object) noexcept;
  // The allocator a block came from; null for the heap.
  static IAllocator* sourceOf(const void* object) noexcept;
  // Records of the module's allocators not yet released: the allocators
  // must outlive them.
  static std::size_t liveBlocks() noexcept;
};
