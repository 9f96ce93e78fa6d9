#pragma once

// The one implementation behind every run-time dictionary: an item array
// (an entry's id is its slot) with a lazily sorted index of live ids.

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeThreads.h"

// Key orders.
struct QeRxDictLessCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeStrCmp(a.c_str(), b.c_str()) < 0; }
};
struct QeRxDictLessNoCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeCompareNoCase(a.c_str(), b.c_str()) < 0; }
};

struct QeRxDictionaryItemImpl
{
  QeString key;
  QeRxObjectPtr object;   // null while the slot is free
  int32_t nextFreeId = -1; // -1 while live
};

template <class TLess, class TLock>
class QeRxDictionaryImpl : public QeRxDictionary
{
public:
  QeRxDictionaryImpl() = default;

  void reserveEntries(int32_t) override {}

  QeRxObjectPtr objectById(int32_t id) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!validId(id))
      return QeRxObjectPtr();
    return m_items[static_cast<size_t>(id)].object;
  }

  QeRxObjectPtr objectByKey(const QeString& key) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    size_t pos;
    if (!find(key, pos))
      return QeRxObjectPtr();
    return m_items[static_cast<size_t>(m_index[pos])].object;
  }

  QeRxObjectPtr replaceById(int32_t id, QeRxObject* pObject) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    // A free slot has no entry to replace: storing into it would make a
    // live object that the free list hands out again.
    if (!validId(id) || m_items[static_cast<size_t>(id)].nextFreeId != -1)
      throw QeError(eQeKeyNotFound);
    QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
    QeRxObjectPtr previous = item.object;
    item.object = pObject;
    noteChange();
    return previous;
  }

  QeRxObjectPtr storeByKey(const QeString& key, QeRxObject* pObject, int32_t* pId = nullptr) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    try
    {
      return storeLocked(key, pObject, pId);
    }
    catch (const std::bad_alloc&)
    {
      throw QeError(eQeOutOfMemory);
    }
  }

  bool renameEntry(int32_t id, const QeString& newKey) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!validId(id))
      return false;
    m_items[static_cast<size_t>(id)].key = newKey;
    m_bSorted = false;
    noteChange();
    return true;
  }

  QeRxObjectPtr removeById(int32_t id) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!containsId(id))
      return QeRxObjectPtr();
    // The index position of this very id: keys may repeat after renameEntry.
    sortIndex();
    size_t pos;
    if (!find(m_items[static_cast<size_t>(id)].key, pos))
      return QeRxObjectPtr();
    if (m_index[pos] != id)
    {
      auto it = std::find(m_index.begin(), m_index.end(), id);
      if (it == m_index.end())
        return QeRxObjectPtr();
      pos = static_cast<size_t>(it - m_index.begin());
    }
    return removeAt(pos);
  }

  QeRxObjectPtr removeByKey(const QeString& key) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    size_t pos;
    if (!find(key, pos))
      return QeRxObjectPtr();
    return removeAt(pos);
  }

  uint64_t changeCount() const override { return m_changes.load(std::memory_order_acquire); }

  bool containsId(int32_t id) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    return validId(id) && !m_items[static_cast<size_t>(id)].object.isNull();
  }

  bool containsKey(const QeString& key) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    size_t pos;
    return find(key, pos);
  }

  int32_t idOfKey(const QeString& key) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    size_t pos;
    return find(key, pos) ? m_index[pos] : -1;
  }

  QeString keyOfId(int32_t id) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!validId(id))
      throw QeError_InvalidIndex();
    return m_items[static_cast<size_t>(id)].key;
  }

  int32_t entryCount() const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    return static_cast<int32_t>(m_items.size()) - m_nFree;
  }

  QeRxDictionaryIteratorPtr makeIterator(int kind = kQeDictSorted) const override;

  bool keysCaseSensitive() const override { return TLess()(QeString(u"A"), QeString(u"a")); }

  // Number of slots, free ones included.
  int32_t itemCount() const
  {
    QeMutexGuard<TLock> guard(m_lock);
    return static_cast<int32_t>(m_items.size());
  }

protected:
  class Iterator;
  friend class Iterator;

  bool validId(int32_t id) const { return id >= 0 && static_cast<size_t>(id) < m_items.size(); }

  void sortIndex() const
  {
    if (m_bSorted)
      return;
    const TLess less;
    std::stable_sort(m_index.begin(), m_index.end(), [&](int32_t a, int32_t b) {
      return less(m_items[static_cast<size_t>(a)].key, m_items[static_cast<size_t>(b)].key);
    });
    m_bSorted = true;
  }

  // Lower bound of the key in the index; true when the key is there.
  bool find(const QeString& key, size_t& pos) const
  {
    sortIndex();
    const TLess less;
    auto it = std::lower_bound(m_index.begin(), m_index.end(), key, [&](int32_t id, const QeString& k) {
      return less(m_items[static_cast<size_t>(id)].key, k);
    });
    pos = static_cast<size_t>(it - m_index.begin());
    return it != m_index.end() && !less(key, m_items[static_cast<size_t>(*it)].key);
  }

  QeRxObjectPtr storeLocked(const QeString& key, QeRxObject* pObject, int32_t* pId)
  {
    size_t pos;
    QeRxObjectPtr previous;
    int32_t id;
    if (find(key, pos))
    {
      id = m_index[pos];
      QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
      previous = item.object;
      item.object = pObject;
    }
    else if (m_nFree > 0 && m_firstFree >= 0)
    {
      m_index.reserve(m_index.size() + 1);
      id = m_firstFree;
      QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
      m_firstFree = item.nextFreeId;
      --m_nFree;
      item.nextFreeId = -1;
      item.key = key;
      item.object = pObject;
      m_index.insert(m_index.begin() + static_cast<ptrdiff_t>(pos), id);
    }
    else
    {
      m_index.reserve(m_index.size() + 1);
      id = static_cast<int32_t>(m_items.size());
      m_items.push_back(QeRxDictionaryItemImpl{key, QeRxObjectPtr(pObject), -1});
      m_index.insert(m_index.begin() + static_cast<ptrdiff_t>(pos), id);
    }
    if (pId)
      *pId = id;
    noteChange();
    return previous;
  }

  // Removes the entry at an index position (lock held).
  QeRxObjectPtr removeAt(size_t pos)
  {
    const int32_t id = m_index[pos];
    QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
    QeRxObjectPtr removed = item.object;
    noteChange();
    m_index.erase(m_index.begin() + static_cast<ptrdiff_t>(pos));
    if (static_cast<size_t>(id) + 1 == m_items.size())
    {
      m_items.pop_back();
    }
    else
    {
      item.object.release();
      item.nextFreeId = m_firstFree;
      m_firstFree = id;
      ++m_nFree;
    }
    return removed;
  }

  void noteChange() { m_changes.store(qeRxNextDictionaryChange(), std::memory_order_release); }

  mutable std::vector<QeRxDictionaryItemImpl> m_items;
  mutable std::vector<int32_t> m_index;
  // Unique across dictionaries, so a dictionary made where another was freed
  // never repeats a value a cache saw.
  std::atomic<uint64_t> m_changes{qeRxNextDictionaryChange()};
  mutable bool m_bSorted = true;
  mutable TLock m_lock;
  int32_t m_firstFree = -2;
  int32_t m_nFree = 0;
};

// Walks a dictionary while holding its lock for its whole life.
template <class TLess, class TLock>
class QeRxDictionaryImpl<TLess, TLock>::Iterator : public QeRxDictionaryIterator
{
public:
  Iterator(const QeRxDictionaryImpl* pDict, int kind)
    : m_pDict(const_cast<QeRxDictionaryImpl*>(pDict)), m_bSorted(kind == kQeDictSorted),
      m_step(kind == kQeDictReversed ? -1 : 1), m_taken(pDict->m_lock.lockIfNeeded())
  {
    if (m_bSorted)
      m_pDict->sortIndex();
    m_pos = m_step > 0 ? 0 : length() - 1;
    skipFree();
  }
  ~Iterator() override { m_pDict->m_lock.unlockTaken(m_taken); }

  bool atEnd() const override { return m_pos < 0 || m_pos >= length(); }

  bool advance() override
  {
    if (atEnd())
      return false;
    m_pos += m_step;
    skipFree();
    return !atEnd();
  }

  QeRxObjectPtr current() const override { return item().object; }
  QeString currentKey() const override { return item().key; }
  int32_t currentId() const override
  {
    if (atEnd())
      throw QeError_InvalidIndex();
    return m_bSorted ? m_pDict->m_index[static_cast<size_t>(m_pos)] : m_pos;
  }

private:
  int32_t length() const
  {
    return static_cast<int32_t>(m_bSorted ? m_pDict->m_index.size() : m_pDict->m_items.size());
  }
  const QeRxDictionaryItemImpl& item() const
  {
    if (atEnd())
      throw QeError_InvalidIndex();
    const int32_t id = m_bSorted ? m_pDict->m_index[static_cast<size_t>(m_pos)] : m_pos;
    return m_pDict->m_items[static_cast<size_t>(id)];
  }
  void skipFree()
  {
    if (m_bSorted)
      return;
    while (!atEnd() && m_pDict->m_items[static_cast<size_t>(m_pos)].object.isNull())
      m_pos += m_step;
  }

  QeSmartPtr<QeRxDictionaryImpl> m_pDict;
  bool m_bSorted;
  int32_t m_step;
  bool m_taken;
  int32_t m_pos = 0;
};

template <class TLess, class TLock>
QeRxDictionaryIteratorPtr QeRxDictionaryImpl<TLess, TLock>::makeIterator(int kind) const
{
  if (kind != kQeDictSorted && kind != kQeDictCollated && kind != kQeDictReversed)
    return QeRxDictionaryIteratorPtr();
  return QeRxObjectImpl<Iterator, QeRxDictionaryIterator>::createObject(this, kind);
}
