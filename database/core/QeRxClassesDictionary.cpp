#include "database/core/QeRxClassesDictionary.h"

#include <algorithm>

QeRxObjectPtr QeRxClassesDictionaryImpl::removeAtKeepingSlot(size_t pos) {
  const int32_t id = m_index[pos];
  QeRxObjectPtr removed = m_items[static_cast<size_t>(id)].object;
  m_index.erase(m_index.begin() + static_cast<ptrdiff_t>(pos));
  if (static_cast<size_t>(id) + 1 == m_items.size())
    m_items.pop_back();
  else
    m_items[static_cast<size_t>(id)].object.release();
  return removed;
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeById(int32_t id) {
  QeMutexGuard<QeMutex> guard(m_lock);
  if (!validId(id)) throw QeError_InvalidIndex();
  if (m_items[static_cast<size_t>(id)].object.isNull()) return QeRxObjectPtr();
  sortIndex();
  auto it = std::find(m_index.begin(), m_index.end(), id);
  if (it == m_index.end()) return QeRxObjectPtr();
  return removeAtKeepingSlot(static_cast<size_t>(it - m_index.begin()));
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeByKey(const QeString& key) {
  QeMutexGuard<QeMutex> guard(m_lock);
  size_t pos;
  if (!find(key, pos)) return QeRxObjectPtr();
  return removeAtKeepingSlot(pos);
}

int32_t QeRxClassesDictionaryImpl::entryCount() const {
  QeMutexGuard<QeMutex> guard(m_lock);
  return static_cast<int32_t>(m_index.size());
}
