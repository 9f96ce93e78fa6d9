#pragma once
// Scoped lock of one address in the database's object mutex pool, around
// fills of lazily built data of objects open for read. With one thread, or
// a database not in threading mode 1, it takes nothing.

#include "database/core/QeDbStub.h"

class QeDbDatabase;

class QeMutexPoolGuard {
public:
  QeMutexPoolGuard() = default;
  QeMutexPoolGuard(const void* key, QeDbDatabase* database);
  ~QeMutexPoolGuard();
  QeMutexPoolGuard(const QeMutexPoolGuard&) = delete;
  QeMutexPoolGuard& operator=(const QeMutexPoolGuard&) = delete;

  bool isLocked() const { return m_mutex != nullptr; }
  const void* key() const { return m_key; }

  friend void mutexPoolLock(QeMutexPoolGuard& guard, const void* key, QeDbDatabase* database);
  friend void mutexPoolUnlock(QeMutexPoolGuard& guard);

private:
  const void* m_key = nullptr;
  std::recursive_mutex* m_mutex = nullptr;
  QeMutexPool* m_pool = nullptr;
};

void mutexPoolLock(QeMutexPoolGuard& guard, const void* key, QeDbDatabase* database);
void mutexPoolUnlock(QeMutexPoolGuard& guard);
// The release taken when an exception unwinds the guard.
inline void mutexPoolGuardRelease(QeMutexPoolGuard& guard) { mutexPoolUnlock(guard); }
