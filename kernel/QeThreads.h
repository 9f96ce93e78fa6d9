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

// Re-entrant lock created with its owner and always used.
class QeMutex
{
public:
  QeMutex() = default;
  QeMutex(const QeMutex&) = delete;
  QeMutex& operator=(const QeMutex&) = delete;

  void lock() { m_section.lock(); }
  void unlock() { m_section.unlock(); }
  // Always taken; the answer goes to unlockTaken.
  bool lockIfNeeded() { lock(); return true; }
  void unlockTaken(bool taken) { if (taken) unlock(); }

private:
  std::recursive_mutex m_section;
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
