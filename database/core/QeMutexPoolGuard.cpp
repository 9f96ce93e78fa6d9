#include "database/core/QeMutexPoolGuard.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "kernel/QeThreads.h"

QeMutexPoolGuard::QeMutexPoolGuard(const void* key, QeDbDatabase* database) { mutexPoolLock(*this, key, database); }

QeMutexPoolGuard::~QeMutexPoolGuard() {
  try {
    mutexPoolUnlock(*this);
  } catch (const QeError&) {
    // A pool torn down under the guard: nothing left to release.
  }
}

void mutexPoolLock(QeMutexPoolGuard& guard, const void* key, QeDbDatabase* database) {
  mutexPoolUnlock(guard);
  if (GetThreadsCounter().count() <= 1) return;
  if (!database || database->multiThreadMode() != 1) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(database);
  if (!impl || impl->m_mutexPool.bucketCount() == 0 || !key) return;
  QeMutexPool::Entry* entry = impl->m_mutexPool.acquire(key);
  guard.m_key = key;
  guard.m_pool = &impl->m_mutexPool;
  guard.m_mutex = entry->mutex;
  // May wait for another thread holding the same key; the bucket lock is
  // not held meanwhile.
  guard.m_mutex->lock();
}

void mutexPoolUnlock(QeMutexPoolGuard& guard) {
  if (!guard.m_key) return;
  guard.m_mutex->unlock();
  const void* key = guard.m_key;
  QeMutexPool* pool = guard.m_pool;
  guard.m_key = nullptr;
  guard.m_mutex = nullptr;
  guard.m_pool = nullptr;
  const int bucket = pool->bucketIndexOf(key);
  if (bucket < 0 || bucket >= pool->bucketCount()) throw QeError(eQeInvalidIndex);
  pool->release(key);
}
