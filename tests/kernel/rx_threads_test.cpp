/*
 * Checks the thread counter, the two mutex kinds, a dictionary written from several threads,
 * thread reactors and calls meant for the main thread. The counter is shared by the whole process,
 * so a test that raises it lowers it again and one that sets per-thread flags releases them; the
 * first test asserts a count of 1 before it starts. Worker threads are joined before their results
 * are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeThreads.h"

namespace
{
class CountingReactor : public QeThreadsCounterReactor
{
public:
  void threadNotification(uint32_t threadId, uint32_t flags) override
  {
    // Plain fields are enough because the test calls notifyReactors and reads them on one thread.
    ++calls;
    lastId = threadId;
    lastFlags = flags;
  }
  int calls = 0;
  uint32_t lastId = 0;
  uint32_t lastFlags = 0;
};

void bump(void* p)
{
  ++*static_cast<int*>(p);
}
} // namespace

TEST(RxThreads, AuxLockIsCreatedOnlyAboveOneThread)
{
  QeThreadsCounter& counter = GetThreadsCounter();
  ASSERT_EQ(counter.count(), 1);
  QeMutexAux aux;
  {
    QeMutexGuard<QeMutexAux> guard(aux);
  }
  aux.lock();
  aux.unlock();
  // At a count of 1 neither the guard nor the explicit lock and unlock has created a mutex.
  EXPECT_FALSE(aux.isCreated());

  // Raised by hand: no second thread runs, yet the next guard must create the mutex.
  counter.increase();
  {
    QeMutexGuard<QeMutexAux> guard(aux);
    EXPECT_TRUE(aux.isCreated());
    QeMutexGuard<QeMutexAux> again(aux); // re-entrant
    // The counter dropping inside the guarded work does not unbalance it.
    counter.decrease();
  }
  EXPECT_EQ(counter.count(), 1);
}

TEST(RxThreads, AlwaysLockSerialisesThreads)
{
  QeMutex mutex;
  int shared = 0;
  int inside = 0;
  int overlaps = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i)
      {
        QeMutexGuard<QeMutex> guard(mutex);
        // A plain int, protected by the mutex under test: a value other than 1 here means that two
        // threads are inside together.
        if (++inside != 1)
          ++overlaps;
        // Taken again by its holder, at a depth that varies; the inner
        // release leaves it held.
        for (int depth = 0; depth < (i + t) % 3; ++depth)
          mutex.lock();
        // Same bound as the locking loop, so the calls pair up. With i = 1 and t = 1 the depth is
        // 2: three locks held, then back to the guard's one.
        for (int depth = 0; depth < (i + t) % 3; ++depth)
          mutex.unlock();
        ++shared;
        // Now and then the holder keeps it a while: the others wait in the
        // system and are woken by its release.
        if (i % 2500 == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(shared, 40000);
  EXPECT_EQ(overlaps, 0);
  // Free again: another thread takes it at once.
  std::thread([&] {
    QeMutexGuard<QeMutex> guard(mutex);
    ++shared;
  }).join();
  EXPECT_EQ(shared, 40001);
}

TEST(RxThreads, SharedDictionaryAboveOneThread)
{
  QeThreadsCounter& counter = GetThreadsCounter();
  counter.increase();
  {
    QeRxDictionaryPtr d = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kMultiThread);
    QeRxDictionaryPtr keep = d;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([d, t] {
        for (int i = 0; i < 200; ++i)
        {
          // Keys stay distinct even when case is ignored: the first letter differs by thread, the
          // other two by i. For t = 0, i = 27 gives "aB1", so 3 * 200 entries must remain.
          const char16_t key[] = {static_cast<char16_t>(u'a' + t), static_cast<char16_t>(u'A' + i % 26),
                                  static_cast<char16_t>(u'0' + i / 26), 0};
          d->storeByKey(QeString(key), QeRxObject::desc());
        }
      });
    for (auto& th : threads)
      th.join();
    EXPECT_EQ(keep->entryCount(), 3 * 200);
  }
  counter.decrease();
}

TEST(RxThreads, ReactorList)
{
  QeThreadsCounter& counter = GetThreadsCounter();
  CountingReactor r1, r2;
  EXPECT_TRUE(counter.attachReactor(&r1));
  EXPECT_FALSE(counter.attachReactor(&r1));
  EXPECT_TRUE(counter.attachReactor(&r2));
  // No per-thread flags yet: eQeNullPtr.
  try
  {
    counter.notifyReactors();
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 416);
  }
  // The flags belong to the calling thread, and the notification passes them on with its id.
  counter.setCurrentThreadFlags(6);
  counter.notifyReactors();
  EXPECT_EQ(r1.calls, 1);
  EXPECT_EQ(r2.calls, 1);
  EXPECT_EQ(r1.lastFlags, 6u);
  EXPECT_EQ(r1.lastId, QeCurrentThreadId());
  EXPECT_TRUE(counter.detachReactor(&r1));
  EXPECT_FALSE(counter.detachReactor(&r1));
  EXPECT_TRUE(counter.detachReactor(&r2));
  counter.releaseThreadFlags();
  EXPECT_FALSE(counter.hasThreadFlags());
  uint32_t id, flags;
  EXPECT_THROW(counter.currentThreadFlags(id, flags), QeError);
}

TEST(RxThreads, RunOnMainThread)
{
  int calls = 0;
  EXPECT_FALSE(RunOnMainThread(bump, &calls, false));
  EXPECT_EQ(calls, 0);
  // The result is false in both calls, so it does not tell whether bump ran; the counter does.
  // With true it has run by the time the call returns.
  EXPECT_FALSE(RunOnMainThread(bump, &calls, true));
  EXPECT_EQ(calls, 1);
}
