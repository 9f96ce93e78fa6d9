#include "database/core/QeRxClassesDictionary.h"

#include <algorithm>

QeRxObjectPtr QeRxClassesDictionaryImpl::removeKeepingSlot(int32_t id) {
  QeRxObjectPtr removed = m_items[static_cast<size_t>(id)].object;
  unhash(m_items[static_cast<size_t>(id)].key, id);
  auto at = std::find(m_index.rbegin(), m_index.rend(), id);
  if (at != m_index.rend()) m_index.erase(std::next(at).base());
  if (static_cast<size_t>(id) + 1 == m_items.size())
    m_items.pop_back();
  else
    m_items[static_cast<size_t>(id)].object.release();
  noteChange();
  return removed;
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeById(int32_t id) {
  QeMutexGuard<QeMutex> guard(m_lock);
  if (!validId(id)) throw QeError_InvalidIndex();
  if (m_items[static_cast<size_t>(id)].object.isNull()) return QeRxObjectPtr();
  return removeKeepingSlot(id);
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeByKey(const QeString& key) {
  QeMutexGuard<QeMutex> guard(m_lock);
  const int32_t id = findId(key);
  return id < 0 ? QeRxObjectPtr() : removeKeepingSlot(id);
}

int32_t QeRxClassesDictionaryImpl::entryCount() const {
  QeMutexGuard<QeMutex> guard(m_lock);
  return static_cast<int32_t>(m_index.size());
}
