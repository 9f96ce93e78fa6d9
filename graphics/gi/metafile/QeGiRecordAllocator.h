#pragma once
// Where metafile records and metafiles get their memory. Recording makes
// and drops many small blocks of a few sizes: each thread keeps the blocks
// it freed, by size, for the next ones it makes. A block may be freed on
// any thread; what a thread keeps goes back to the heap when it ends.

#include <cstddef>
#include <new>

class QeGiRecordAllocator {
public:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers see every block come and go.
  static constexpr bool kPooled = false;
#else
  static constexpr bool kPooled = true;
#endif
  static void* allocate(std::size_t bytes);
  static void release(void* block, std::size_t bytes) noexcept;
  // Blocks the calling thread keeps for reuse.
  static std::size_t keptBlocks() noexcept;
};

// The object allocator: metafiles themselves come from the same pools.
using QeGiObjectAllocator = QeGiRecordAllocator;

// A class whose objects, and what they hold after themselves, come from
// the record allocator. The size of the block is kept in front of it, so
// that a record with trailing data goes back whole through a virtual
// destructor.
class QeGiRecordMemory {
public:
  static void* operator new(std::size_t bytes) { return allocateBlock(bytes); }
  static void* operator new(std::size_t, void* at) noexcept { return at; }
  static void operator delete(void* object) noexcept { releaseBlock(object); }
  static void operator delete(void*, void*) noexcept {}

  // Raw memory of `bytes` for an object made in place in it, released by
  // operator delete.
  static void* allocateBlock(std::size_t bytes);
  static void releaseBlock(void* object) noexcept;
};
