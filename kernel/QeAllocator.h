#pragma once

// Allocators for classes that make and drop many small objects. A chunk pool
// carves blocks of any size out of large chunks; a size-class pool keeps equal
// slots per requested size. The thread-aware allocators can give registered
// threads pools of their own; other threads share the first pool.
//
// Every block is preceded by a header that names its chunk or page. Headers
// are pointer-sized and blocks 16-byte aligned.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class IAllocator
{
public:
  virtual void* alloc(size_t size) = 0;
  // Null is ignored. A block may be released from any thread.
  virtual void release(void* pBlock) = 0;
  virtual ~IAllocator() = default;
};

// Every IAllocatorImp is on one process-wide list from construction to
// destruction, so that threads can be announced to all allocators at once.
class IAllocatorImp : public IAllocator
{
public:
  IAllocatorImp();
  ~IAllocatorImp() override;
  IAllocatorImp(const IAllocatorImp&) = delete;
  IAllocatorImp& operator=(const IAllocatorImp&) = delete;

  virtual void attachThreads(unsigned count, const uint32_t* threadIds) {}
  virtual void detachThreads(unsigned count, const uint32_t* threadIds) {}

  IAllocatorImp* nextAllocator() const { return m_pNext; }

private:
  IAllocatorImp* m_pNext = nullptr;
};

// The newest allocator of the process-wide list; nextAllocator walks on.
IAllocatorImp* FirstAllocator();

// attachThreads / detachThreads on every allocator of the process.
void AttachThreadsToAllocators(unsigned count, const uint32_t* threadIds);
void DetachThreadsFromAllocators(unsigned count, const uint32_t* threadIds);

// ---------------------------------------------------------------------------
// Pools. Their lock is always taken for a pool that belongs to a thread, and
// for the shared pool only while several threads run.

class QeAllocatorPool
{
public:
  QeAllocatorPool() = default;
  QeAllocatorPool(const QeAllocatorPool&) = delete;
  QeAllocatorPool& operator=(const QeAllocatorPool&) = delete;

  uint32_t ownerThread() const { return m_ownerThread.load(std::memory_order_acquire); }
  void setOwnerThread(uint32_t id) { m_ownerThread.store(id, std::memory_order_release); }

  // Takes the lock when the rule says so; the answer goes to unlockTaken.
  bool lockIfNeeded();
  void unlockTaken(bool taken);

private:
  std::atomic<uint32_t> m_ownerThread{0};
  std::mutex m_lock;
};

class ChunkAllocator : public QeAllocatorPool
{
public:
  static constexpr size_t kChunkDataSize = 102368;

  struct Chunk
  {
    ChunkAllocator* owner;
    Chunk* next;
    Chunk* prev;
    char* nextFree; // where the next block's header goes; null when full
    size_t freeBytes;
    size_t dataSize;
    size_t blocksAllocated;
    size_t blocksReleased;
  };

  ChunkAllocator() = default;
  ~ChunkAllocator();

  void* alloc(size_t size);
  static void release(void* pBlock);
  static ChunkAllocator* ownerOf(void* pBlock);

  bool isEmpty() const { return m_pHead == nullptr; }
  // Introspection for diagnostics and tests.
  const Chunk* newestChunk() const { return m_pHead; }
  size_t chunkCount() const;
  static const Chunk* chunkOf(const void* pBlock);

private:
  Chunk* newChunk(size_t dataSize);
  void unlink(Chunk* pChunk);
  void freeAll();

  Chunk* m_pHead = nullptr;
};

class EnhAllocator : public QeAllocatorPool
{
public:
  static constexpr size_t kMinPageArea = 102400;

  struct SizePool;
  struct Page
  {
    size_t slotSize; // the request rounded up, plus the header
    size_t slotCount;
    SizePool* pool;
    size_t freeSlots;
    char* nextFree; // null when no slot is free
    Page* next;
    Page* prev;
  };
  struct SizePool
  {
    Page* freeHead = nullptr;
    Page* fullHead = nullptr;
    EnhAllocator* owner = nullptr;
  };

  EnhAllocator() = default;
  ~EnhAllocator();

  void* alloc(size_t size);
  static void release(void* pBlock);
  static EnhAllocator* ownerOf(void* pBlock);

  bool isEmpty() const;
  size_t sizePoolCount() const { return m_sizePools.size(); }
  static const Page* pageOf(const void* pBlock);
  static size_t slotSizeOf(const void* pBlock) { return pageOf(pBlock)->slotSize; }

private:
  static Page* newPage(SizePool* pPool, size_t slotSize);
  static void unlink(Page*& rHead, Page* pPage);
  void freeAll();

  std::map<size_t, SizePool*> m_sizePools;
};

// ---------------------------------------------------------------------------

template <class P>
class TMtAllocator : public IAllocatorImp
{
public:
  TMtAllocator();
  ~TMtAllocator() override;

  void* alloc(size_t size) override;
  void attachThreads(unsigned count, const uint32_t* threadIds) override;
  void detachThreads(unsigned count, const uint32_t* threadIds) override;

  // Introspection for diagnostics and tests.
  size_t poolCount() const;
  P* sharedPool() const { return m_pShared; }
  P* poolOfThread(uint32_t threadId) const;
  bool hasAttachedThreads() const { return m_perThread.load(std::memory_order_acquire) != 0; }

protected:
  // Releases under the owning pool's lock rule.
  static void releaseBlock(void* pBlock);

private:
  P* poolForCaller();
  static bool poolIsEmpty(P* pPool);

  std::vector<P*> m_pools;
  std::map<uint32_t, P*> m_threads;
  P* m_pShared = nullptr;
  mutable std::recursive_mutex m_section;
  std::atomic<int32_t> m_perThread{0};
};

class MtAllocator : public TMtAllocator<ChunkAllocator>
{
public:
  void release(void* pBlock) override;
};

class MtEnhAllocator : public TMtAllocator<EnhAllocator>
{
public:
  void release(void* pBlock) override;
};

extern template class TMtAllocator<ChunkAllocator>;
extern template class TMtAllocator<EnhAllocator>;

// ---------------------------------------------------------------------------
// A fixed array of allocators: element i is an MtEnhAllocator when bit i of
// the mask is set, else an MtAllocator.

class QeAllocatorArray
{
public:
  QeAllocatorArray(int count, uint32_t mask);
  // Destroys the allocators from the last to the first.
  ~QeAllocatorArray();
  QeAllocatorArray(const QeAllocatorArray&) = delete;
  QeAllocatorArray& operator=(const QeAllocatorArray&) = delete;

  int count() const { return static_cast<int>(m_allocators.size()); }
  IAllocatorImp* at(int index) const { return m_allocators.at(static_cast<size_t>(index)); }
  IAllocatorImp* operator[](int index) const { return at(index); }

private:
  std::vector<IAllocatorImp*> m_allocators;
};

// An allocator array that its module destroys when it unloads and builds
// again, from the count and mask it keeps, when it loads.
class QeAllocatorArraySlot
{
public:
  QeAllocatorArraySlot(int count, uint32_t mask);
  ~QeAllocatorArraySlot();

  bool isBuilt() const { return m_pArray != nullptr; }
  QeAllocatorArray* array() const { return m_pArray; }
  int count() const { return m_count; }
  uint32_t mask() const { return m_mask; }
  void unload();
  void load();

private:
  int m_count;
  uint32_t m_mask;
  QeAllocatorArray* m_pArray = nullptr;
};
