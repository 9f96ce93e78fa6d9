#pragma once

// Global count of running threads and the two lock policies: QeMutex, always
// taken, and QeMutexAux, created on first use and taken only while more than
// one thread runs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Told about the current thread (its id and flags) when the counter notifies.
class QeThreadsCounterReactor
{
public:
  virtual ~QeThreadsCounterReactor() = default;
  virtual void threadNotification(uint32_t threadId, uint32_t flags) = 0;
};

class QeThreadsCounter
{
public:
  QeThreadsCounter();
  ~QeThreadsCounter();
  QeThreadsCounter(const QeThreadsCounter&) = delete;
  QeThreadsCounter& operator=(const QeThreadsCounter&) = delete;

  int32_t count() const;
  // Hooks for worker threads; the engine itself stays at 1.
  void increase();
  void decrease();

  bool attachReactor(QeThreadsCounterReactor* pReactor);
  bool detachReactor(QeThreadsCounterReactor* pReactor);
  // Calls every reactor with the current thread's id and flags.
  void notifyReactors();

  // Raises QeError 416 when the per-thread flags do not exist.
  void currentThreadFlags(uint32_t& threadId, uint32_t& flags) const;
  void setCurrentThreadFlags(uint32_t flags);
  bool hasThreadFlags() const;
  void releaseThreadFlags();

private:
  std::atomic<int32_t> m_nThreads{1};
  mutable std::recursive_mutex m_reactorLock;
  std::vector<QeThreadsCounterReactor*> m_reactors;
  std::unique_ptr<std::map<uint32_t, uint32_t>> m_pThreadFlags;
};

QeThreadsCounter& GetThreadsCounter();
uint32_t QeCurrentThreadId();

// No main-thread runner exists: with mayRunHere the function runs at once on
// the calling thread. The answer is always false (no runner took the call).
bool RunOnMainThread(void (*pFunc)(void*), void* pArg, bool mayRunHere);

// ---------------------------------------------------------------------------

// A token of the calling thread: the address of a byte of its own.
inline const void* QeThreadToken()
{
  static thread_local char t_token;
  return &t_token;
}

// Re-entrant lock created with its owner and always used. The owner's
// repeated takings are counted here, and the lock itself is one word that
// waits in the system only while another thread holds it: an untaken lock
// costs a compare-and-swap, not a system lock's call.
class QeMutex
{
public:
  QeMutex() = default;
  QeMutex(const QeMutex&) = delete;
  QeMutex& operator=(const QeMutex&) = delete;

  void lock()
  {
    const void* self = QeThreadToken();
    // Only this thread stores its own token: seeing it, it holds the lock.
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
      ++m_depth;
      return;
    }
    uint32_t free = kFree;
    if (!m_state.compare_exchange_strong(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
      waitForLock();
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
  }
  void unlock()
  {
    if (--m_depth != 0)
      return;
    m_owner.store(nullptr, std::memory_order_relaxed);
    if (m_state.exchange(kFree, std::memory_order_release) == kWaitedFor)
      m_state.notify_one();
  }
  // Always taken; the answer goes to unlockTaken.
  bool lockIfNeeded() { lock(); return true; }
  void unlockTaken(bool taken) { if (taken) unlock(); }

private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kTaken = 1;
  static constexpr uint32_t kWaitedFor = 2; // taken, and someone may wait
  void waitForLock();

  std::atomic<uint32_t> m_state{kFree};
  uint32_t m_depth = 0;
  std::atomic<const void*> m_owner{nullptr};
};

// Re-entrant lock created on first use and used only while the threads
// counter is above 1.
class QeMutexAux
{
public:
  QeMutexAux() = default;
  ~QeMutexAux();
  QeMutexAux(const QeMutexAux&) = delete;
  QeMutexAux& operator=(const QeMutexAux&) = delete;

  // Makes sure the section exists.
  void create();
  bool isCreated() const { return m_pSection.load(std::memory_order_acquire) != nullptr; }

  void lock();
  void unlock();
  // Takes the lock when the counter is above 1 and tells whether it did, so
  // that the matching unlock does not depend on the counter staying put.
  bool lockIfNeeded();
  void unlockTaken(bool taken);

private:
  std::atomic<std::recursive_mutex*> m_pSection{nullptr};
};

// Scope guard over either lock policy.
template <class TMutex>
class QeMutexGuard
{
public:
  explicit QeMutexGuard(TMutex& mutex) : m_mutex(mutex), m_taken(mutex.lockIfNeeded()) {}
  ~QeMutexGuard() { m_mutex.unlockTaken(m_taken); }
  QeMutexGuard(const QeMutexGuard&) = delete;
  QeMutexGuard& operator=(const QeMutexGuard&) = delete;

private:
  TMutex& m_mutex;
  bool m_taken;
};
