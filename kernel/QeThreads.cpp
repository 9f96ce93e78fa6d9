/*
 * Counts the running threads, keeps a flag word per thread, tells attached reactors about the
 * calling thread's flags, and supplies locks that cost little while one thread runs. The counter
 * steers QeMutexAux: at a count of 0 or 1 its lock is skipped, and from 2 on a recursive mutex is
 * created on demand and taken. Reactors and flags share one recursive lock, so the counter's
 * methods may call each other while holding it.
 */
#include "kernel/QeThreads.h"

#include <algorithm>
#include <functional>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

namespace
{
// Guards the lazy creation of QeMutexAux sections.
std::mutex& creationLock()
{
  static std::mutex s_lock;
  return s_lock;
}
} // namespace

QeThreadsCounter::QeThreadsCounter() = default;
QeThreadsCounter::~QeThreadsCounter() = default;

int32_t QeThreadsCounter::count() const
{
  return AtomicRead(m_nThreads);
}

void QeThreadsCounter::increase()
{
  AtomicIncrement(m_nThreads);
}

void QeThreadsCounter::decrease()
{
  AtomicDecrement(m_nThreads);
}

bool QeThreadsCounter::attachReactor(QeThreadsCounterReactor* pReactor)
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  // Null and already attached reactors are refused, so a reactor is told once per notification and
  // one detach removes it.
  if (!pReactor || std::find(m_reactors.begin(), m_reactors.end(), pReactor) != m_reactors.end())
    return false;
  m_reactors.push_back(pReactor);
  return true;
}

bool QeThreadsCounter::detachReactor(QeThreadsCounterReactor* pReactor)
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  auto it = std::find(m_reactors.begin(), m_reactors.end(), pReactor);
  if (it == m_reactors.end())
    return false;
  m_reactors.erase(it);
  return true;
}

void QeThreadsCounter::notifyReactors()
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  if (m_reactors.empty())
    return;
  uint32_t threadId = 0;
  uint32_t flags = 0;
  // Takes m_reactorLock a second time, which works because it is recursive. It throws when no flag
  // map exists, but only if a reactor is attached, since an empty list has returned by now.
  currentThreadFlags(threadId, flags);
  // A reactor may detach itself while being told.
  const std::vector<QeThreadsCounterReactor*> snapshot = m_reactors;
  // The live list is searched again before each call, so a reactor detached by an earlier one is
  // skipped; one attached meanwhile waits for the next notification.
  for (QeThreadsCounterReactor* pReactor : snapshot)
    if (std::find(m_reactors.begin(), m_reactors.end(), pReactor) != m_reactors.end())
      pReactor->threadNotification(threadId, flags);
}

// A thread without an entry reads as 0, but with no map at all this raises eQeNullPtr.
void QeThreadsCounter::currentThreadFlags(uint32_t& threadId, uint32_t& flags) const
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  if (!m_pThreadFlags)
    throw QeError(eQeNullPtr);
  threadId = QeCurrentThreadId();
  auto it = m_pThreadFlags->find(threadId);
  flags = it == m_pThreadFlags->end() ? 0 : it->second;
}

void QeThreadsCounter::setCurrentThreadFlags(uint32_t flags)
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  if (!m_pThreadFlags)
    m_pThreadFlags = std::make_unique<std::map<uint32_t, uint32_t>>();
  (*m_pThreadFlags)[QeCurrentThreadId()] = flags;
}

bool QeThreadsCounter::hasThreadFlags() const
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  return m_pThreadFlags != nullptr;
}

// Drops the flags of all threads at once; the next setCurrentThreadFlags starts a new map.
void QeThreadsCounter::releaseThreadFlags()
{
  std::lock_guard<std::recursive_mutex> guard(m_reactorLock);
  m_pThreadFlags.reset();
}

QeThreadsCounter& GetThreadsCounter()
{
  static QeThreadsCounter s_counter;
  return s_counter;
}

uint32_t QeCurrentThreadId()
{
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool RunOnMainThread(void (*pFunc)(void*), void* pArg, bool mayRunHere)
{
  if (mayRunHere && pFunc)
    pFunc(pArg);
  return false;
}

// ---------------------------------------------------------------------------

void QeMutex::waitForLock()
{
  // Marked as waited for before each wait, so that the holder's unlock wakes
  // a waiter; taken again the same way, it stays marked (a spare wake-up).
  while (m_state.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
    m_state.wait(kWaitedFor, std::memory_order_relaxed);
}

QeMutexAux::~QeMutexAux()
{
  delete m_pSection.load(std::memory_order_acquire);
}

void QeMutexAux::create()
{
  if (m_pSection.load(std::memory_order_acquire))
    return;
  if (GetThreadsCounter().count() < 2)
  {
    // A failed allocation stores null, which lockIfNeeded reports as eQeOutOfMemory.
    m_pSection.store(new (std::nothrow) std::recursive_mutex, std::memory_order_release);
    return;
  }
  std::lock_guard<std::mutex> guard(creationLock());
  // Tested again under the guard, as another thread may have stored a section since the first
  // test; a second store would leave two threads locking different mutexes.
  if (!m_pSection.load(std::memory_order_acquire))
    m_pSection.store(new (std::nothrow) std::recursive_mutex, std::memory_order_release);
}

void QeMutexAux::lock()
{
  lockIfNeeded();
}

void QeMutexAux::unlock()
{
  unlockTaken(GetThreadsCounter().count() > 1);
}

// Pass the result to unlockTaken, so the release matches what was done here even if the count
// changes: entered at count 1 it returns false, and unlockTaken(false) unlocks nothing although
// the count is now 2.
bool QeMutexAux::lockIfNeeded()
{
  if (GetThreadsCounter().count() <= 1)
    return false;
  create();
  std::recursive_mutex* pSection = m_pSection.load(std::memory_order_acquire);
  if (!pSection)
    throw QeError(eQeOutOfMemory);
  pSection->lock();
  return true;
}

void QeMutexAux::unlockTaken(bool taken)
{
  if (!taken)
    return;
  if (std::recursive_mutex* pSection = m_pSection.load(std::memory_order_acquire))
    pSection->unlock();
}
