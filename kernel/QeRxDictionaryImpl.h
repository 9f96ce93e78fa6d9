#pragma once

// The one implementation behind every run-time dictionary: an item array
// (an entry's id is its slot), a hash of the keys as the order sees them for
// look-ups, and an index of live ids sorted only when walked in key order.

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeThreads.h"

// Key orders.
// Each order also names the form in which two keys it finds equal are the same.
struct QeRxDictLessCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeStrCmp(a.c_str(), b.c_str()) < 0; }
  static std::u16string sameForm(const QeString& key) { return std::u16string(key.view()); }
  // Whether the form must be made whole, or unit by unit will do.
  static bool wholeFormOnly(std::u16string_view) { return false; }
  static char16_t unitForm(char16_t c) { return c; }
};
struct QeRxDictLessNoCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeCompareNoCase(a.c_str(), b.c_str()) < 0; }
  static std::u16string sameForm(const QeString& key) { return QeFoldCase(key.view()); }
  // Beyond ASCII a unit may fold to several.
  static bool wholeFormOnly(std::u16string_view text)
  {
    for (char16_t c : text)
      if (c >= 0x80)
        return true;
    return false;
  }
  static char16_t unitForm(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
};

// A key asked for as it stands, taken unit by unit into its form.
struct QeRxDictProbe
{
  std::u16string_view text;
};

// Hash and equality of keys in their form, asked for by a form or a probe.
template <class TLess>
struct QeRxDictFormHash
{
  using is_transparent = void;
  static size_t mix(size_t h, char16_t c) { return (h ^ c) * 1099511628211ull; }
  size_t operator()(const std::u16string& form) const
  {
    size_t h = 14695981039346656037ull;
    for (char16_t c : form)
      h = mix(h, c);
    return h;
  }
  size_t operator()(const QeRxDictProbe& probe) const
  {
    size_t h = 14695981039346656037ull;
    for (char16_t c : probe.text)
      h = mix(h, TLess::unitForm(c));
    return h;
  }
};
template <class TLess>
struct QeRxDictFormEqual
{
  using is_transparent = void;
  bool operator()(const std::u16string& a, const std::u16string& b) const { return a == b; }
  bool operator()(const QeRxDictProbe& p, const std::u16string& form) const
  {
    if (p.text.size() != form.size())
      return false;
    for (size_t i = 0; i < form.size(); ++i)
      if (TLess::unitForm(p.text[i]) != form[i])
        return false;
    return true;
  }
  bool operator()(const std::u16string& form, const QeRxDictProbe& p) const { return (*this)(p, form); }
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

  // Room for a known number of entries: no growth of the arrays and no
  // rehash while they are stored.
  void reserveEntries(int32_t count) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (count <= 0)
      return;
    const size_t n = static_cast<size_t>(count);
    if (m_items.capacity() < n)
      m_items.reserve(n);
    if (m_index.capacity() < n)
      m_index.reserve(n);
    m_hash.reserve(n);
  }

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
    const int32_t id = findId(key);
    return id < 0 ? QeRxObjectPtr() : m_items[static_cast<size_t>(id)].object;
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
    QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
    if (!item.object.isNull())
    {
      unhash(item.key, id);
      m_hash.emplace(TLess::sameForm(newKey), id);
    }
    item.key = newKey;
    m_bSorted = false;
    noteChange();
    return true;
  }

  QeRxObjectPtr removeById(int32_t id) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!containsId(id))
      return QeRxObjectPtr();
    return removeId(id);
  }

  QeRxObjectPtr removeByKey(const QeString& key) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    const int32_t id = findId(key);
    return id < 0 ? QeRxObjectPtr() : removeId(id);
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
    return findId(key) >= 0;
  }

  int32_t idOfKey(const QeString& key) const override
  {
    QeMutexGuard<TLock> guard(m_lock);
    return findId(key);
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

  // The live entry of a key, or -1. Keys repeat only after renameEntry:
  // then the first in key order answers, as a search of the order would.
  int32_t findId(const QeString& key) const
  {
    const std::u16string_view text = key.view();
    const auto range = TLess::wholeFormOnly(text) ? m_hash.equal_range(TLess::sameForm(key))
                                                  : m_hash.equal_range(QeRxDictProbe{text});
    if (range.first == range.second)
      return -1;
    if (std::next(range.first) == range.second)
      return range.first->second;
    sortIndex();
    for (int32_t id : m_index)
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == id)
          return id;
    return range.first->second;
  }

  void unhash(const QeString& key, int32_t id)
  {
    const std::u16string_view text = key.view();
    const auto range = TLess::wholeFormOnly(text) ? m_hash.equal_range(TLess::sameForm(key))
                                                  : m_hash.equal_range(QeRxDictProbe{text});
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == id)
      {
        m_hash.erase(it);
        return;
      }
  }

  QeRxObjectPtr storeLocked(const QeString& key, QeRxObject* pObject, int32_t* pId)
  {
    QeRxObjectPtr previous;
    int32_t id = findId(key);
    if (id >= 0)
    {
      QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
      previous = item.object;
      item.object = pObject;
    }
    else
    {
      // Room first, so that a failure leaves the dictionary as it was.
      roomForOneMore(m_index);
      roomForOneMore(m_items);
      std::u16string hashed = TLess::sameForm(key);
      if (m_nFree > 0 && m_firstFree >= 0)
      {
        id = m_firstFree;
        QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
        m_hash.emplace(std::move(hashed), id);
        m_firstFree = item.nextFreeId;
        --m_nFree;
        item.nextFreeId = -1;
        item.key = key;
        item.object = pObject;
      }
      else
      {
        id = static_cast<int32_t>(m_items.size());
        m_hash.emplace(std::move(hashed), id);
        m_items.push_back(QeRxDictionaryItemImpl{key, QeRxObjectPtr(pObject), -1});
      }
      // Sorted again only when walked in key order.
      if (m_bSorted && !m_index.empty() &&
          TLess()(key, m_items[static_cast<size_t>(m_index.back())].key))
        m_bSorted = false;
      m_index.push_back(id);
    }
    if (pId)
      *pId = id;
    noteChange();
    return previous;
  }

  // Grows by doubling: one more slot at a time would copy the whole array
  // on every store.
  template <class V>
  static void roomForOneMore(V& v)
  {
    if (v.size() == v.capacity())
      v.reserve(std::max<size_t>(16, 2 * v.capacity()));
  }

  // Removes a live entry (lock held).
  QeRxObjectPtr removeId(int32_t id)
  {
    QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
    QeRxObjectPtr removed = item.object;
    noteChange();
    unhash(item.key, id);
    // Entries mostly go in the reverse of the order they came: look from the back.
    auto at = std::find(m_index.rbegin(), m_index.rend(), id);
    if (at != m_index.rend())
      m_index.erase(std::next(at).base());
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
  std::unordered_multimap<std::u16string, int32_t, QeRxDictFormHash<TLess>, QeRxDictFormEqual<TLess>> m_hash;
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
