/*
 * Keeps registered classes by name so that the ids of entries already stored do not shift: a
 * removed class leaves an empty slot unless it was the last, and a moved class gets a new last
 * entry. The public methods take the lock, and the private helpers count on it being held.
 */
#include "database/core/QeRxClassesDictionary.h"

#include <algorithm>

#include "kernel/QeRxClass.h"

QeRxObjectPtr QeRxClassesDictionaryImpl::removeKeepingSlot(int32_t id) {
  QeRxObjectPtr removed = m_items[static_cast<size_t>(id)].object;
  unhash(id);
  auto at = std::find(m_index.rbegin(), m_index.rend(), id);
  // A reverse iterator's base() points one past the element it names, so next() comes first to
  // erase the id itself.
  if (at != m_index.rend()) m_index.erase(std::next(at).base());
  if (static_cast<size_t>(id) + 1 == m_items.size())
    m_items.pop_back();
  else {
    // The kept slot still answers its key.
    m_items[static_cast<size_t>(id)].ownKey();
    m_items[static_cast<size_t>(id)].object.release();
  }
  noteChange();
  return removed;
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeById(int32_t id) {
  QeMutexGuard<QeMutex> guard(m_lock);
  if (!validId(id)) throw QeError_InvalidIndex();
  // An emptied slot counts as already removed.
  if (m_items[static_cast<size_t>(id)].object.isNull()) return QeRxObjectPtr();
  return removeKeepingSlot(id);
}

QeRxObjectPtr QeRxClassesDictionaryImpl::removeByKey(const QeString& key) {
  QeMutexGuard<QeMutex> guard(m_lock);
  const int32_t id = findId(key);
  return id < 0 ? QeRxObjectPtr() : removeKeepingSlot(id);
}

void QeRxClassesDictionaryImpl::moveKeyToNewEnd(int32_t id) {
  roomForOneMore(m_items);
  roomInSlots(m_nUsedSlots + 1);
  const int32_t last = static_cast<int32_t>(m_items.size());
  // A copy, not a move: the old entry keeps its class while its key now leads to the new one.
  QeRxDictionaryItemImpl moved = m_items[static_cast<size_t>(id)];
  moved.nextFreeId = -1;
  unhash(id);
  addSlot(moved.hash, last);
  // Same key, so the index keeps its order.
  std::replace(m_index.begin(), m_index.end(), id, last);
  m_items.push_back(std::move(moved));
  noteChange();
}

void QeRxClassesDictionaryImpl::addClass(QeRxClass* cls, bool moveToEnd) {
  if (!cls) return;
  QeMutexGuard<QeMutex> guard(m_lock);
  const QeString key = cls->className();
  const int32_t id = findId(key);
  if (id < 0)
    storeLocked(key, cls, nullptr);
  else if (moveToEnd)
    moveKeyToNewEnd(id);
}

void QeRxClassesDictionaryImpl::putAtNumber(int32_t classNumber, QeRxClass* cls) {
  if (!cls) return;
  QeMutexGuard<QeMutex> guard(m_lock);
  const int64_t count = static_cast<int64_t>(m_items.size());
  // Computed in 64 bits so the subtraction cannot overflow. Class number 510 with 3 entries gives
  // 7 fillers, and a class moved to the end then gets id 10, which is 510 - 500.
  const int64_t gap = int64_t(classNumber) - count - 500;
  if (gap > 0) {
    // Fillers copy the first entry and stay out of the key index, so the
    // numbers of the entries after them are the file's.
    if (m_items.empty()) throw QeError_InvalidIndex();
    m_items.reserve(static_cast<size_t>(count + gap + 1));
    QeRxDictionaryItemImpl first = m_items.front();
    first.nextFreeId = -1;
    for (int64_t i = 0; i < gap; ++i) m_items.push_back(first);
  }
  const QeString key = cls->className();
  const int32_t id = findId(key);
  if (id >= 0) {
    if (!validId(id)) throw QeError_InvalidIndex();
    moveKeyToNewEnd(id);
  } else {
    storeLocked(key, cls, nullptr);
  }
}
