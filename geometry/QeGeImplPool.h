#pragma once

#include "kernel/QeThreads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// Recycled memory cells of one implementation class. A cell is
// {previous, next, object}; cells of live objects are on the used list,
// recycled cells on the free list.
class QeGeImplPool
{
public:
  // Memory for one object of at most the pool's object size. Raises
  // eQeOutOfMemory when no memory is left.
  void* acquireCell(size_t size);
  // Gives the cell of an object back; a null object is ignored.
  void release(void* object);

  int32_t usedCount() const { return m_usedCount; }
  int32_t freeCount() const { return m_freeCount; }
  size_t objectSize() const { return m_objectSize; }
  // Frees the recycled cells (the used ones stay).
  void purgeFree();

  struct Slot;
  static QeGeImplPool* lookup(Slot& slot, size_t objectSize);

private:
  struct Cell
  {
    Cell* prev;
    Cell* next;
  };
  static constexpr size_t kHeader = 2 * sizeof(void*) < alignof(std::max_align_t) ? alignof(std::max_align_t)
                                                                                   : 2 * sizeof(void*);

  Cell* m_usedHead = nullptr;
  Cell* m_freeHead = nullptr;
  int32_t m_usedCount = 0;
  int32_t m_freeCount = 0;
  QeMutex m_lock;
  size_t m_objectSize = 0;
};

// Per-class state beside each pool: creation counter, published pointer,
// one-time guard and the pool's storage (never destroyed, so that objects
// that outlive the exit routines can still be returned).
struct QeGeImplPool::Slot
{
  std::atomic<int32_t> created{0};
  QeGeImplPool* pool = nullptr;
  bool initialised = false;
  alignas(QeGeImplPool) unsigned char storage[sizeof(QeGeImplPool)] = {};
};

template <class T>
QeGeImplPool* poolOf()
{
  static QeGeImplPool::Slot slot;
  return QeGeImplPool::lookup(slot, sizeof(T));
}

// Frees the recycled cells of every registered pool. No geometry object may
// be created or destroyed meanwhile.
void qeGePurgeImplPools();
// Number of registered pools (at most 128).
int qeGeImplPoolCount();

// Class-level allocation of a pooled implementation class: new objects
// take a cell of the class's own pool and deleted ones give it back.
#define QEGE_POOLED_IMPL(Class)                                                   \
public:                                                                           \
  static void* operator new(size_t n) { return poolOf<Class>()->acquireCell(n); } \
  static void operator delete(void* p) { poolOf<Class>()->release(p); }         \
  static void* operator new(size_t, void* where) noexcept { return where; }      \
  static void operator delete(void*, void*) noexcept {}

// Implementation object with static storage: deleting it releases nothing.
#define QEGE_STATIC_IMPL_ALLOC                                                    \
public:                                                                           \
  static void operator delete(void*) noexcept {}                                  \
  static void* operator new(size_t, void* where) noexcept { return where; }      \
  static void operator delete(void*, void*) noexcept {}
