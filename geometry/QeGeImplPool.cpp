/*
 * Hands out and recycles memory cells for pooled implementation classes. lookup creates a class's
 * pool on first use and enters it in a shared registry; acquireCell and release then move cells
 * between the used and free lists under the pool's own lock. The registry lets the exit and purge
 * routines free recycled cells.
 */
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeImplPoolsLock.h"

#include "geometry/QeGeContext.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

#include <cstdlib>
#include <mutex>

namespace {
constexpr int kMaxPools = 128;

struct Registry
{
  std::mutex lock;
  QeGeImplPool* pools[kMaxPools] = {};
  int count = 0;
  bool exitRegistered = false;
};

Registry& registry()
{
  // Never destroyed: pools may be used by objects destroyed at exit.
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* r = new (storage) Registry;
  return *r;
}

void freeAllAtExit()
{
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Cells of live objects stay, since their destructors may still run later.
  for (int i = 0; i < r.count; ++i)
    r.pools[i]->purgeFree();
}
} // namespace

QeGeImplPool* QeGeImplPool::lookup(Slot& slot, size_t objectSize)
{
  // Fast path without the registry lock: created is raised only after slot.pool is written, so a
  // nonzero count makes the pointer visible too. Threads that lose the first race wait for the
  // lock and test again.
  if (slot.created.fetch_add(0, std::memory_order_acq_rel) != 0)
    return slot.pool;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (slot.created.load(std::memory_order_acquire) != 0)
    return slot.pool;
  if (!slot.initialised) {
    slot.initialised = true;
    QeGeImplPool* pool = new (slot.storage) QeGeImplPool;
    pool->m_objectSize = objectSize;
    // Beyond the registry's room a pool still works; its cells are then
    // only released with the process.
    if (r.count < kMaxPools)
      r.pools[r.count++] = pool;
    if (!r.exitRegistered) {
      r.exitRegistered = true;
      std::atexit(&freeAllAtExit);
    }
    slot.pool = pool;
  }
  slot.created.fetch_add(1, std::memory_order_acq_rel);
  return slot.pool;
}

void* QeGeImplPool::acquireCell(size_t size)
{
  if (size > m_objectSize)
    throw QeError(QeGe::kInvalidInput);
  std::lock_guard<QeMutex> guard(m_lock);
  Cell* cell = m_freeHead;
  if (cell) {
    m_freeHead = cell->next;
    if (m_freeHead)
      m_freeHead->prev = nullptr;
    --m_freeCount;
  } else {
    // Sized for the pool's full object size, not the request, so a recycled cell fits every later
    // request that passes the check above.
    cell = static_cast<Cell*>(EngineAlloc(kHeader + m_objectSize));
    if (!cell)
      throw QeError(QeGe::kOutOfMemory);
  }
  cell->prev = nullptr;
  cell->next = m_usedHead;
  if (m_usedHead)
    m_usedHead->prev = cell;
  m_usedHead = cell;
  ++m_usedCount;
  return reinterpret_cast<unsigned char*>(cell) + kHeader;
}

void QeGeImplPool::release(void* object)
{
  if (!object)
    return;
  // Steps back over the header, so object must be a pointer that acquireCell of this pool
  // returned.
  Cell* cell = reinterpret_cast<Cell*>(static_cast<unsigned char*>(object) - kHeader);
  std::lock_guard<QeMutex> guard(m_lock);
  if (cell->prev)
    cell->prev->next = cell->next;
  else
    m_usedHead = cell->next;
  if (cell->next)
    cell->next->prev = cell->prev;
  cell->prev = nullptr;
  cell->next = m_freeHead;
  if (m_freeHead)
    m_freeHead->prev = cell;
  m_freeHead = cell;
  --m_usedCount;
  ++m_freeCount;
}

void QeGeImplPool::purgeFree()
{
  std::lock_guard<QeMutex> guard(m_lock);
  while (m_freeHead) {
    Cell* cell = m_freeHead;
    m_freeHead = cell->next;
    EngineFree(cell);
  }
  m_freeCount = 0;
}

void qeGePurgeImplPools()
{
  Registry& r = registry();
  for (int i = 0; i < r.count; ++i)
    r.pools[i]->purgeFree();
}

int qeGeImplPoolCount()
{
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.count;
}

// The mutex is not recursive: a thread holding it must not call qeGeImplPoolCount or make the
// first use of a pooled class, as both lock it again.
std::mutex& qeGeImplPoolsLock()
{
  return registry().lock;
}
