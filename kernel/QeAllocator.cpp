/*
 * Hands out blocks from pools, either carved in sequence from chunks or taken from equal slots in
 * pages, with a header before every block that leads back to its chunk or page and so to its pool.
 * TMtAllocator picks the pool by calling thread on alloc, while release follows the header and so
 * works from another thread. The pools' own static release takes no lock, so callers go through
 * releaseBlock. Locks nest in the order list, allocator section, pool. Chunks and pages go back to
 * EngineFree as soon as their last block is released.
 */
#include "kernel/QeAllocator.h"

#include <new>

#include "kernel/QeRxObject.h"
#include "kernel/QeThreads.h"

namespace
{

// Blocks are 16-byte aligned behind a header of the same size that names
// their chunk or page.
constexpr size_t kAlign = 16;
constexpr size_t kHeader = 16;

// Rounds up to a multiple of 16, so 20 gives 32. Close to SIZE_MAX the sum wraps to a small value,
// which is why both alloc methods compare the result with the request.
constexpr size_t roundUp(size_t n)
{
  return (n + kAlign - 1) & ~(kAlign - 1);
}

// Whole multiples of 16 keep blocks on the alignment of the memory that EngineAlloc returns.
constexpr size_t kChunkHeaderSize = roundUp(sizeof(ChunkAllocator::Chunk));
constexpr size_t kPageHeaderSize = roundUp(sizeof(EnhAllocator::Page));

void*& headerOf(void* pBlock)
{
  return *reinterpret_cast<void**>(static_cast<char*>(pBlock) - kHeader);
}

void* headerOfConst(const void* pBlock)
{
  return *reinterpret_cast<void* const*>(static_cast<const char*>(pBlock) - kHeader);
}

void* allocRaw(size_t bytes)
{
  void* p = EngineAlloc(bytes);
  if (!p)
    throw std::bad_alloc();
  return p;
}

// The process-wide list; allocators come and go at start-up and exit, the
// lock only keeps stray late ones safe.
std::mutex& listLock()
{
  static std::mutex lock;
  return lock;
}

IAllocatorImp*& listHead()
{
  // A function-local static exists from its first use, so allocators built during static
  // initialisation can already link themselves in.
  static IAllocatorImp* head = nullptr;
  return head;
}

} // namespace

// ---------------------------------------------------------------------------

IAllocatorImp::IAllocatorImp()
{
  std::lock_guard<std::mutex> guard(listLock());
  m_pNext = listHead();
  listHead() = this;
}

IAllocatorImp::~IAllocatorImp()
{
  std::lock_guard<std::mutex> guard(listLock());
  // Walks the links rather than the nodes, so the head and inner entries are removed the same way.
  for (IAllocatorImp** pp = &listHead(); *pp; pp = &(*pp)->m_pNext)
    if (*pp == this)
    {
      *pp = m_pNext;
      break;
    }
}

IAllocatorImp* FirstAllocator()
{
  std::lock_guard<std::mutex> guard(listLock());
  return listHead();
}

void AttachThreadsToAllocators(unsigned count, const uint32_t* threadIds)
{
  std::lock_guard<std::mutex> guard(listLock());
  // The list lock is held across these calls and is not recursive, so an attachThreads override
  // must not create or destroy an allocator.
  for (IAllocatorImp* p = listHead(); p; p = p->nextAllocator())
    p->attachThreads(count, threadIds);
}

void DetachThreadsFromAllocators(unsigned count, const uint32_t* threadIds)
{
  std::lock_guard<std::mutex> guard(listLock());
  for (IAllocatorImp* p = listHead(); p; p = p->nextAllocator())
    p->detachThreads(count, threadIds);
}

// ---------------------------------------------------------------------------

bool QeAllocatorPool::lockIfNeeded()
{
  // A pool without an owner goes unlocked while one thread runs. The answer is returned because
  // owner or thread count may change before the unlock, and testing again could unlock a mutex
  // that was never taken.
  if (ownerThread() != 0 || GetThreadsCounter().count() > 1)
  {
    m_lock.lock();
    return true;
  }
  return false;
}

void QeAllocatorPool::unlockTaken(bool taken)
{
  if (taken)
    m_lock.unlock();
}

namespace
{
// Holds the pool's lock for a scope and remembers whether it was taken, so that an exception from
// alloc gives it back too.
struct PoolGuard
{
  explicit PoolGuard(QeAllocatorPool& pool) : m_pool(pool), m_taken(pool.lockIfNeeded()) {}
  ~PoolGuard() { m_pool.unlockTaken(m_taken); }
  QeAllocatorPool& m_pool;
  bool m_taken;
};
} // namespace

// ---------------------------------------------------------------------------
// Chunk strategy

ChunkAllocator::~ChunkAllocator()
{
  // The mutex sits in the base class, which outlives this body, so the guard can still unlock it.
  // Blocks still in use are freed along with their chunks.
  PoolGuard guard(*this);
  freeAll();
}

void ChunkAllocator::freeAll()
{
  while (m_pHead)
  {
    Chunk* pNext = m_pHead->next;
    EngineFree(m_pHead);
    m_pHead = pNext;
  }
}

ChunkAllocator::Chunk* ChunkAllocator::newChunk(size_t dataSize)
{
  Chunk* pChunk = static_cast<Chunk*>(allocRaw(kChunkHeaderSize + dataSize));
  pChunk->owner = this;
  pChunk->next = nullptr;
  pChunk->prev = nullptr;
  pChunk->nextFree = reinterpret_cast<char*>(pChunk) + kChunkHeaderSize;
  // Counts the payload room behind the next block's header, which is written ahead of time: an
  // area of 102368 bytes offers 102352.
  pChunk->freeBytes = dataSize - kHeader;
  pChunk->dataSize = dataSize;
  pChunk->blocksAllocated = 0;
  pChunk->blocksReleased = 0;
  *reinterpret_cast<Chunk**>(pChunk->nextFree) = pChunk;
  return pChunk;
}

void* ChunkAllocator::alloc(size_t size)
{
  // A zero-byte request still gets a 16-byte block of its own.
  size_t s = roundUp(size == 0 ? 1 : size);
  if (s < size)
    throw std::bad_alloc();
  Chunk* pChunk = nullptr;
  if (s > kChunkDataSize)
  {
    // A block of its own; linked behind the newest chunk so that carving
    // goes on there.
    if (s > SIZE_MAX - kChunkHeaderSize - kHeader)
      throw std::bad_alloc();
    // freeBytes comes out as exactly s, so the chunk is marked full below and no later block is
    // carved from it.
    pChunk = newChunk(s + kHeader);
    if (m_pHead)
    {
      pChunk->prev = m_pHead;
      pChunk->next = m_pHead->next;
      if (m_pHead->next)
        m_pHead->next->prev = pChunk;
      m_pHead->next = pChunk;
    }
    else
      m_pHead = pChunk;
  }
  else if (m_pHead && m_pHead->nextFree && m_pHead->freeBytes >= s)
    pChunk = m_pHead;
  else
  {
    // Room left in the previous head is passed over from here on, unless that chunk becomes the
    // head again once the newer ones are freed.
    pChunk = newChunk(kChunkDataSize);
    pChunk->next = m_pHead;
    if (m_pHead)
      m_pHead->prev = pChunk;
    m_pHead = pChunk;
  }

  char* pBlock = pChunk->nextFree + kHeader;
  ++pChunk->blocksAllocated;
  // The rest is kept only if another header and some payload fit behind this block. From 102352
  // free bytes, a request for 100 takes 112 + 16 and leaves 102224.
  if (pChunk->freeBytes > s + kHeader)
  {
    pChunk->nextFree = pBlock + s;
    *reinterpret_cast<Chunk**>(pChunk->nextFree) = pChunk;
    pChunk->freeBytes -= s + kHeader;
  }
  else
  {
    pChunk->nextFree = nullptr;
    pChunk->freeBytes = 0;
  }
  return pBlock;
}

void ChunkAllocator::unlink(Chunk* pChunk)
{
  if (pChunk->prev)
    pChunk->prev->next = pChunk->next;
  else
    m_pHead = pChunk->next;
  if (pChunk->next)
    pChunk->next->prev = pChunk->prev;
}

ChunkAllocator* ChunkAllocator::ownerOf(void* pBlock)
{
  return static_cast<Chunk*>(headerOf(pBlock))->owner;
}

// Counts instead of keeping a free list: released space inside a chunk is not reused, and the
// whole chunk goes when both counts meet, even if it still had room. The chunk must be unlinked
// from its owner before it is freed.
void ChunkAllocator::release(void* pBlock)
{
  Chunk* pChunk = static_cast<Chunk*>(headerOf(pBlock));
  ChunkAllocator* pOwner = pChunk->owner;
  if (++pChunk->blocksReleased == pChunk->blocksAllocated)
  {
    pOwner->unlink(pChunk);
    EngineFree(pChunk);
  }
}

size_t ChunkAllocator::chunkCount() const
{
  size_t n = 0;
  for (Chunk* p = m_pHead; p; p = p->next)
    ++n;
  return n;
}

const ChunkAllocator::Chunk* ChunkAllocator::chunkOf(const void* pBlock)
{
  return static_cast<const Chunk*>(headerOfConst(pBlock));
}

// ---------------------------------------------------------------------------
// Size-class strategy

namespace
{
// The link lies in the payload, so it is valid only while the slot is free. The slot's header
// stays in front of it and keeps naming the page.
char*& slotLink(char* pSlot)
{
  return *reinterpret_cast<char**>(pSlot + kHeader);
}
} // namespace

EnhAllocator::~EnhAllocator()
{
  PoolGuard guard(*this);
  freeAll();
}

void EnhAllocator::freeAll()
{
  for (auto& entry : m_sizePools)
  {
    SizePool* pPool = entry.second;
    for (Page* lists[2] = {pPool->freeHead, pPool->fullHead}; Page* p : lists)
      while (p)
      {
        Page* pNext = p->next;
        EngineFree(p);
        p = pNext;
      }
    delete pPool;
  }
  m_sizePools.clear();
}

// Relies on release freeing a page together with its last block, so a page on either list has a
// block in use. The size pools themselves stay in the map when they run empty.
bool EnhAllocator::isEmpty() const
{
  for (const auto& entry : m_sizePools)
    if (entry.second->freeHead || entry.second->fullHead)
      return false;
  return true;
}

EnhAllocator::Page* EnhAllocator::newPage(SizePool* pPool, size_t slotSize)
{
  // Small slots share an area of 102400 bytes, so 48-byte slots come 2133 to a page; a slot larger
  // than the area gets a page to itself.
  size_t area = slotSize > kMinPageArea ? slotSize : kMinPageArea;
  if (area > SIZE_MAX - kPageHeaderSize)
    throw std::bad_alloc();
  Page* pPage = static_cast<Page*>(allocRaw(kPageHeaderSize + area));
  pPage->slotSize = slotSize;
  pPage->slotCount = area / slotSize;
  pPage->pool = pPool;
  pPage->freeSlots = pPage->slotCount;
  // Just the first slot gets a header and a link here. alloc prepares each further slot when the
  // one before it is first handed out.
  pPage->nextFree = reinterpret_cast<char*>(pPage) + kPageHeaderSize;
  pPage->next = nullptr;
  pPage->prev = nullptr;
  *reinterpret_cast<Page**>(pPage->nextFree) = pPage;
  slotLink(pPage->nextFree) = nullptr;
  return pPage;
}

// rHead must be the list the page is on, since a page without a prev is taken to be its head.
void EnhAllocator::unlink(Page*& rHead, Page* pPage)
{
  if (pPage->prev)
    pPage->prev->next = pPage->next;
  else
    rHead = pPage->next;
  if (pPage->next)
    pPage->next->prev = pPage->prev;
  pPage->next = pPage->prev = nullptr;
}

namespace
{
void pushFront(EnhAllocator::Page*& rHead, EnhAllocator::Page* pPage)
{
  pPage->prev = nullptr;
  pPage->next = rHead;
  if (rHead)
    rHead->prev = pPage;
  rHead = pPage;
}
} // namespace

void* EnhAllocator::alloc(size_t size)
{
  // Room for the free-list link in every slot.
  size_t payload = roundUp(size < sizeof(char*) ? sizeof(char*) : size);
  if (payload < size || payload > SIZE_MAX - kHeader)
    throw std::bad_alloc();
  size_t slotSize = payload + kHeader;

  // Keyed by the size asked for, not the rounded one: 20 and 24 both need 48-byte slots but get
  // separate pools.
  SizePool*& rPool = m_sizePools[size];
  if (!rPool)
  {
    rPool = new SizePool;
    rPool->owner = this;
  }
  SizePool* pPool = rPool;
  if (!pPool->freeHead)
    pushFront(pPool->freeHead, newPage(pPool, slotSize));

  Page* pPage = pPool->freeHead;
  char* pSlot = pPage->nextFree;
  --pPage->freeSlots;
  // Released slots are reused first, the latest before the others. A null link while slots remain
  // free marks the edge of the used part, so the slot behind it is prepared next. With slots 0 and
  // 1 handed out and 0 released, nextFree is slot 0, which links to slot 2.
  if (pPage->freeSlots == 0)
    pPage->nextFree = nullptr;
  else if (slotLink(pSlot))
    pPage->nextFree = slotLink(pSlot);
  else
  {
    // The slot after it has never been used.
    char* pNext = pSlot + pPage->slotSize;
    *reinterpret_cast<Page**>(pNext) = pPage;
    slotLink(pNext) = nullptr;
    pPage->nextFree = pNext;
  }
  if (pPage->freeSlots == 0)
  {
    unlink(pPool->freeHead, pPage);
    pushFront(pPool->fullHead, pPage);
  }
  return pSlot + kHeader;
}

EnhAllocator* EnhAllocator::ownerOf(void* pBlock)
{
  return static_cast<Page*>(headerOf(pBlock))->pool->owner;
}

void EnhAllocator::release(void* pBlock)
{
  char* pSlot = static_cast<char*>(pBlock) - kHeader;
  Page* pPage = static_cast<Page*>(headerOf(pBlock));
  SizePool* pPool = pPage->pool;
  if (pPage->freeSlots > 0)
  {
    slotLink(pSlot) = pPage->nextFree;
    pPage->nextFree = pSlot;
    // A page whose slots are all free again is given back at once, not kept for the next request.
    if (++pPage->freeSlots == pPage->slotCount)
    {
      unlink(pPool->freeHead, pPage);
      EngineFree(pPage);
    }
  }
  else
  {
    // A page without free slots is on the full list. If it has one slot it is now empty and goes;
    // otherwise it returns to the free list with this slot alone. alloc checks freeSlots before it
    // reads the null link, so it does not mistake this slot for the edge.
    unlink(pPool->fullHead, pPage);
    if (pPage->slotCount == 1)
    {
      EngineFree(pPage);
      return;
    }
    slotLink(pSlot) = nullptr;
    pPage->nextFree = pSlot;
    pPage->freeSlots = 1;
    pushFront(pPool->freeHead, pPage);
  }
}

const EnhAllocator::Page* EnhAllocator::pageOf(const void* pBlock)
{
  return static_cast<const Page*>(headerOfConst(pBlock));
}

// ---------------------------------------------------------------------------

template <class P>
TMtAllocator<P>::TMtAllocator()
{
  // This pool serves threads that have none of their own and stays at index 0 for the allocator's
  // lifetime.
  m_pShared = new P;
  m_pools.push_back(m_pShared);
}

template <class P>
TMtAllocator<P>::~TMtAllocator()
{
  std::lock_guard<std::recursive_mutex> guard(m_section);
  for (P* pPool : m_pools)
    delete pPool;
  m_pools.clear();
  m_threads.clear();
}

template <class P>
P* TMtAllocator<P>::poolForCaller()
{
  // The flag spares the section lock while no thread is attached. An attached thread's pool stays
  // valid after the lock is dropped, because trimming skips pools with an owner.
  if (m_perThread.load(std::memory_order_acquire))
  {
    std::lock_guard<std::recursive_mutex> guard(m_section);
    auto it = m_threads.find(QeCurrentThreadId());
    if (it != m_threads.end())
      return it->second;
  }
  return m_pShared;
}

template <class P>
void* TMtAllocator<P>::alloc(size_t size)
{
  P* pPool = poolForCaller();
  PoolGuard guard(*pPool);
  return pPool->alloc(size);
}

template <class P>
void TMtAllocator<P>::releaseBlock(void* pBlock)
{
  if (!pBlock)
    return;
  // The header can be read before locking: the block being released keeps its chunk or page alive,
  // and the owner does not change.
  P* pOwner = P::ownerOf(pBlock);
  PoolGuard guard(*pOwner);
  P::release(pBlock);
}

template <class P>
bool TMtAllocator<P>::poolIsEmpty(P* pPool)
{
  PoolGuard guard(*pPool);
  return pPool->isEmpty();
}

template <class P>
void TMtAllocator<P>::attachThreads(unsigned count, const uint32_t* threadIds)
{
  std::lock_guard<std::recursive_mutex> guard(m_section);
  // Threads already attached keep their pools.
  std::vector<uint32_t> ids;
  for (unsigned i = 0; i < count; ++i)
    if (threadIds[i] != 0 && !m_threads.count(threadIds[i]))
      ids.push_back(threadIds[i]);

  size_t next = 0;
  size_t visited = 0;
  for (; visited < m_pools.size() && next < ids.size(); ++visited)
  {
    P* pPool = m_pools[visited];
    // The shared pool can be handed out as well. On a fresh allocator, attaching threads 7 and 9
    // gives 7 the shared pool and 9 a new one. Unattached threads go on using the shared pool,
    // which is locked on each use while it has an owner.
    if (pPool->ownerThread() == 0)
    {
      pPool->setOwnerThread(ids[next]);
      m_threads[ids[next]] = pPool;
      ++next;
      m_perThread.exchange(1, std::memory_order_acq_rel);
    }
  }

  // The trimming walks from the back so that erasing shifts no index still to come, and stops
  // above index 0 to keep the shared pool. A pool with live blocks stays, since their headers lead
  // to it.
  if (next == ids.size())
  {
    // Spare pools beyond the last one handed out go when they hold nothing.
    for (size_t i = m_pools.size(); i-- > visited && i > 0;)
    {
      P* pPool = m_pools[i];
      if (pPool->ownerThread() == 0 && poolIsEmpty(pPool))
      {
        m_pools.erase(m_pools.begin() + static_cast<std::ptrdiff_t>(i));
        delete pPool;
      }
    }
  }
  else
  {
    for (; next < ids.size(); ++next)
    {
      P* pPool = new P;
      pPool->setOwnerThread(ids[next]);
      m_pools.push_back(pPool);
      m_threads[ids[next]] = pPool;
      m_perThread.exchange(1, std::memory_order_acq_rel);
    }
  }
}

template <class P>
void TMtAllocator<P>::detachThreads(unsigned count, const uint32_t* threadIds)
{
  for (unsigned i = 0; i < count; ++i)
  {
    std::lock_guard<std::recursive_mutex> guard(m_section);
    auto it = m_threads.find(threadIds[i]);
    if (it == m_threads.end())
      continue;
    // The pool keeps its blocks and waits for a later attachThreads; this thread's next
    // allocations come from the shared pool.
    it->second->setOwnerThread(0);
    m_threads.erase(it);
    if (m_threads.empty())
      m_perThread.exchange(0, std::memory_order_acq_rel);
  }
}

template <class P>
size_t TMtAllocator<P>::poolCount() const
{
  std::lock_guard<std::recursive_mutex> guard(m_section);
  return m_pools.size();
}

template <class P>
P* TMtAllocator<P>::poolOfThread(uint32_t threadId) const
{
  std::lock_guard<std::recursive_mutex> guard(m_section);
  auto it = m_threads.find(threadId);
  return it == m_threads.end() ? nullptr : it->second;
}

// The header declares these instantiations extern and the template bodies are in this file, so
// another pool type needs a line in both places.
template class TMtAllocator<ChunkAllocator>;
template class TMtAllocator<EnhAllocator>;

void MtAllocator::release(void* pBlock)
{
  releaseBlock(pBlock);
}

void MtEnhAllocator::release(void* pBlock)
{
  releaseBlock(pBlock);
}

// ---------------------------------------------------------------------------

QeAllocatorArray::QeAllocatorArray(int count, uint32_t mask)
{
  for (int i = 0; i < count; ++i)
  {
    // Shifting by 32 or more is undefined, so elements from 32 on are MtAllocator whatever the
    // mask. Mask 5 makes elements 0 and 2 MtEnhAllocator.
    bool sizeClass = i < 32 && (mask & (1u << i)) != 0;
    m_allocators.push_back(sizeClass ? static_cast<IAllocatorImp*>(new MtEnhAllocator)
                                     : static_cast<IAllocatorImp*>(new MtAllocator));
  }
}

QeAllocatorArray::~QeAllocatorArray()
{
  while (!m_allocators.empty())
  {
    delete m_allocators.back();
    m_allocators.pop_back();
  }
}

QeAllocatorArraySlot::QeAllocatorArraySlot(int count, uint32_t mask) : m_count(count), m_mask(mask)
{
  load();
}

QeAllocatorArraySlot::~QeAllocatorArraySlot()
{
  unload();
}

void QeAllocatorArraySlot::unload()
{
  delete m_pArray;
  // Nulled so that a second unload, or the destructor after one, deletes nothing, and so that load
  // builds again.
  m_pArray = nullptr;
}

void QeAllocatorArraySlot::load()
{
  if (!m_pArray)
    m_pArray = new QeAllocatorArray(m_count, m_mask);
}
