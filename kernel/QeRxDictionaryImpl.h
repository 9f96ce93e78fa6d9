#pragma once

// The one implementation behind every run-time dictionary: an item array
// (an entry's id is its slot), a hash of the keys as the order sees them for
// look-ups, and an index of live ids sorted only when walked in key order.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeThreads.h"

// Key orders.
// Each order also names the form in which two keys it finds equal are the same.
struct QeRxDictLessCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeStrCmp(a.c_str(), b.c_str()) < 0; }
  bool operator()(const char16_t* a, const char16_t* b) const { return QeStrCmp(a, b) < 0; }
  static constexpr bool kFolds = false;
};
struct QeRxDictLessNoCase
{
  bool operator()(const QeString& a, const QeString& b) const { return QeCompareNoCase(a.c_str(), b.c_str()) < 0; }
  bool operator()(const char16_t* a, const char16_t* b) const { return QeCompareNoCase(a, b) < 0; }
  // Beyond ASCII a unit may fold to several: such keys are folded whole.
  static constexpr bool kFolds = true;
};

struct QeRxDictionaryItemImpl
{
  QeString key;            // empty while the key is borrowed
  QeRxObjectPtr object;    // null while the slot is free
  int32_t nextFreeId = -1; // -1 while live
  uint32_t hash = 0;       // of the key's form
  bool wholeForm = false;  // the form is kept below, not taken unit by unit from the key
  std::u16string form;
  // Text that outlives the entry, kept by pointer (storeByStaticKey).
  const char16_t* borrowed = nullptr;
  int32_t borrowedLength = 0;

  std::u16string_view keyView() const
  {
    return borrowed ? std::u16string_view(borrowed, static_cast<size_t>(borrowedLength)) : key.view();
  }
  const char16_t* keyText() const { return borrowed ? borrowed : key.c_str(); }
  QeString keyString() const { return borrowed ? QeString(borrowed, borrowedLength) : key; }
  void setKey(const QeString& text)
  {
    key = text;
    borrowed = nullptr;
    borrowedLength = 0;
  }
  // A copy of borrowed text, for an entry that may outlive its source.
  void ownKey()
  {
    if (borrowed)
      setKey(QeString(borrowed, borrowedLength));
  }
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
    roomInSlots(n);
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

  QeRxObjectPtr storeByStaticKey(const char16_t* key, QeRxObject* pObject, int32_t* pId = nullptr) override
  {
    if (!key || !*key)
      return storeByKey(QeString(key), pObject, pId);
    QeMutexGuard<TLock> guard(m_lock);
    try
    {
      return storeLocked(Probe(std::u16string_view(key)), nullptr, key, pObject, pId);
    }
    catch (const std::bad_alloc&)
    {
      throw QeError(eQeOutOfMemory);
    }
  }

  QeRxObjectPtr storeByHashedKey(const QeRxStaticKey& key, QeRxObject* pObject, int32_t* pId = nullptr) override
  {
    // The given hash is the case-blind one, lanes laid out little-end first.
    if (!TLess::kFolds || std::endian::native != std::endian::little || !key.text || key.length <= 0)
      return storeByStaticKey(key.text, pObject, pId);
    QeMutexGuard<TLock> guard(m_lock);
    try
    {
      return storeLocked(Probe(key), nullptr, key.text, pObject, pId);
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
    const bool live = !m_items[static_cast<size_t>(id)].object.isNull();
    Probe probe(newKey);
    if (live)
    {
      roomInSlots(m_nUsedSlots + 1);
      unhash(id);
    }
    QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
    item.setKey(newKey);
    probe.giveTo(item);
    if (live)
      addSlot(item.hash, id);
    m_bSorted = false;
    noteChange();
    return true;
  }

  QeRxObjectPtr removeById(int32_t id) override
  {
    QeMutexGuard<TLock> guard(m_lock);
    if (!validId(id) || m_items[static_cast<size_t>(id)].object.isNull())
      return QeRxObjectPtr();
    return removeId(id);
  }

  bool removeByIdIfHolds(int32_t id, const QeRxObject* pObject) override
  {
    // Released once the lock is given back, as removeById's answer is.
    QeRxObjectPtr removed;
    {
      QeMutexGuard<TLock> guard(m_lock);
      if (!validId(id) || !pObject || m_items[static_cast<size_t>(id)].object.get() != pObject)
        return false;
      removed = removeId(id);
    }
    return true;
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
    return m_items[static_cast<size_t>(id)].keyString();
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

  // Removed ids leave the index when it is next read: a module's stop
  // takes out hundreds of entries in an order the index does not have, and
  // a search of it for each would walk it end to end.
  void dropRemovedFromIndex() const
  {
    if (!m_bIndexHasRemoved)
      return;
    std::erase_if(m_index, [&](int32_t id) {
      return !validId(id) || m_items[static_cast<size_t>(id)].nextFreeId != -1;
    });
    m_bIndexHasRemoved = false;
  }

  void sortIndex() const
  {
    dropRemovedFromIndex();
    if (m_bSorted)
      return;
    const TLess less;
    std::stable_sort(m_index.begin(), m_index.end(), [&](int32_t a, int32_t b) {
      return less(m_items[static_cast<size_t>(a)].keyText(), m_items[static_cast<size_t>(b)].keyText());
    });
    m_bSorted = true;
  }

  // Four units at a time: whether all are ASCII, and their form in one step
  // (a lane is 'A'..'Z' when adding 0x3F reaches 0x80 and adding 0x25 not).
  static constexpr uint64_t kHighBits = 0xFF80FF80FF80FF80ull;
  static uint64_t load4(const char16_t* p)
  {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // One to three units, as load4 would place them (no call of memcpy for a
  // length the compiler cannot see).
  static uint64_t loadTail(const char16_t* p, size_t n)
  {
    uint64_t v = p[0];
    if (n >= 2)
      v |= static_cast<uint64_t>(p[1]) << 16;
    if (n >= 3)
      v |= static_cast<uint64_t>(p[2]) << 32;
    return v;
  }
  static uint64_t form4(uint64_t ascii)
  {
    if (!TLess::kFolds)
      return ascii;
    const uint64_t upper = (ascii + 0x003F003F003F003Full) & ~(ascii + 0x0025002500250025ull) & 0x0080008000800080ull;
    return ascii | (upper >> 2);
  }
  // What the hash sees of four units: keys the same in form must hash alike,
  // and setting bit 5 of each lane (which 'A'..'Z' differ from 'a'..'z' by)
  // does that in one step. Others it merges ('@' and '`') only collide.
  static uint64_t mix(uint64_t h, uint64_t v)
  {
    return TLess::kFolds ? qeRxKeyHashMix(h, v) : (h ^ v) * 0x9E3779B97F4A7C15ull;
  }

  // A key's form and its hash, made once per call. Keys of units beyond
  // ASCII are folded whole; the rest four units at a time, with no copy.
  struct Probe
  {
    explicit Probe(const QeString& key) : Probe(key.view()) {}
    explicit Probe(std::u16string_view key) : text(key)
    {
      uint64_t h = text.size();
      const char16_t* p = text.data();
      size_t n = text.size();
      for (; n >= 4; p += 4, n -= 4)
      {
        const uint64_t v = load4(p);
        if (TLess::kFolds && (v & kHighBits))
        {
          whole = true;
          break;
        }
        h = mix(h, v);
      }
      if (!whole && n)
      {
        const uint64_t v = loadTail(p, n);
        if (TLess::kFolds && (v & kHighBits))
          whole = true;
        else
          h = mix(h, v);
      }
      if (whole)
      {
        form = QeFoldCase(text);
        h = form.size();
        p = form.data();
        for (n = form.size(); n >= 4; p += 4, n -= 4)
          h = mix(h, load4(p));
        if (n)
          h = mix(h, loadTail(p, n));
      }
      hash = qeRxKeyHashFinish(h);
    }
    // ASCII text whose hash was worked out before.
    explicit Probe(const QeRxStaticKey& key)
      : text(key.text, static_cast<size_t>(key.length)), hash(key.hash)
    {
    }
    size_t size() const { return whole ? form.size() : text.size(); }
    void giveTo(QeRxDictionaryItemImpl& item)
    {
      item.hash = hash;
      item.wholeForm = whole;
      // Only a key folded whole has a form of its own.
      if (whole || !item.form.empty())
        item.form = std::move(form);
    }

    std::u16string_view text;
    std::u16string form;
    uint32_t hash = 0;
    bool whole = false;
  };

  // Two runs of units the same in their form; a is the ASCII side when only
  // one of them is taken from a key.
  static bool sameUnits(const char16_t* a, bool formA, const char16_t* b, bool formB, size_t n)
  {
    for (; n >= 4; a += 4, b += 4, n -= 4)
    {
      const uint64_t va = formA ? form4(load4(a)) : load4(a);
      const uint64_t vb = formB ? form4(load4(b)) : load4(b);
      if (va != vb)
        return false;
    }
    if (!n)
      return true;
    const uint64_t va = formA ? form4(loadTail(a, n)) : loadTail(a, n);
    const uint64_t vb = formB ? form4(loadTail(b, n)) : loadTail(b, n);
    return va == vb;
  }

  // A unit above ASCII never equals an ASCII one in form: such a key's form
  // is kept whole, and the side taken from a key is ASCII.
  static bool sameForm(const Probe& probe, const QeRxDictionaryItemImpl& item)
  {
    if (item.wholeForm)
    {
      if (probe.whole)
        return probe.form == item.form;
      return probe.text.size() == item.form.size() &&
             sameUnits(probe.text.data(), true, item.form.data(), false, item.form.size());
    }
    const std::u16string_view key = item.keyView();
    if (probe.whole)
      return probe.form.size() == key.size() && sameUnits(key.data(), true, probe.form.data(), false, key.size());
    return probe.text.size() == key.size() && sameUnits(probe.text.data(), true, key.data(), true, key.size());
  }

  // The live entry of a key, or -1. Keys repeat only after renameEntry:
  // then the first in key order answers, as a search of the order would.
  int32_t findId(const QeString& key) const { return findId(Probe(key)); }
  int32_t findId(const Probe& probe) const
  {
    if (m_slots.empty())
      return -1;
    const size_t mask = m_slots.size() - 1;
    int32_t found = -1;
    bool again = false;
    for (size_t at = probe.hash & mask;; at = (at + 1) & mask)
    {
      const Slot slot = m_slots[at];
      if (slot.id == kEmptySlot)
        break;
      if (slot.id >= 0 && slot.hash == probe.hash && sameForm(probe, m_items[static_cast<size_t>(slot.id)]))
      {
        if (found >= 0)
        {
          again = true;
          break;
        }
        found = slot.id;
      }
    }
    if (!again)
      return found;
    sortIndex();
    for (int32_t id : m_index)
      if (m_items[static_cast<size_t>(id)].hash == probe.hash && sameForm(probe, m_items[static_cast<size_t>(id)]))
        return id;
    return found;
  }

  // Open addressing over (hash, id): no heap block per key.
  struct Slot
  {
    uint32_t hash;
    int32_t id;
  };
  static constexpr int32_t kEmptySlot = -1;
  static constexpr int32_t kRemovedSlot = -2;

  // Room for this many used slots (live and removed) at half load at most;
  // a rebuild drops the removed ones.
  void roomInSlots(size_t used)
  {
    if (2 * used <= m_slots.size())
      return;
    size_t live = 0;
    for (const Slot& slot : m_slots)
      if (slot.id >= 0)
        ++live;
    const size_t wanted = live + (used > m_nUsedSlots ? used - m_nUsedSlots : 0);
    size_t size = 16;
    while (size < 4 * wanted)
      size *= 2;
    std::vector<Slot> slots(size, Slot{0, kEmptySlot});
    const size_t mask = size - 1;
    for (const Slot& slot : m_slots)
    {
      if (slot.id < 0)
        continue;
      size_t at = slot.hash & mask;
      while (slots[at].id != kEmptySlot)
        at = (at + 1) & mask;
      slots[at] = slot;
    }
    m_slots.swap(slots);
    m_nUsedSlots = live;
  }

  // Room made before (roomInSlots).
  void addSlot(uint32_t hash, int32_t id)
  {
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].id >= 0)
      at = (at + 1) & mask;
    if (m_slots[at].id == kEmptySlot)
      ++m_nUsedSlots;
    m_slots[at] = Slot{hash, id};
  }

  void unhash(int32_t id)
  {
    if (m_slots.empty())
      return;
    const size_t mask = m_slots.size() - 1;
    const uint32_t hash = m_items[static_cast<size_t>(id)].hash;
    for (size_t at = hash & mask; m_slots[at].id != kEmptySlot; at = (at + 1) & mask)
      if (m_slots[at].id == id)
      {
        m_slots[at].id = kRemovedSlot;
        return;
      }
  }

  QeRxObjectPtr storeLocked(const QeString& key, QeRxObject* pObject, int32_t* pId)
  {
    return storeLocked(Probe(key), &key, nullptr, pObject, pId);
  }

  // The key is either a string or text borrowed for the entry's life.
  QeRxObjectPtr storeLocked(Probe&& probe, const QeString* key, const char16_t* borrowed, QeRxObject* pObject,
                            int32_t* pId)
  {
    QeRxObjectPtr previous;
    int32_t id = findId(probe);
    if (id >= 0)
    {
      QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
      // The key stays; text borrowed from what it named may go with it.
      item.ownKey();
      previous = item.object;
      item.object = pObject;
    }
    else
    {
      // Room first, so that a failure leaves the dictionary as it was. (A
      // removed id goes before its slot can be handed out again.)
      dropRemovedFromIndex();
      roomForOneMore(m_index);
      roomForOneMore(m_items);
      roomInSlots(m_nUsedSlots + 1);
      if (m_nFree > 0 && m_firstFree >= 0)
      {
        id = m_firstFree;
        QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
        m_firstFree = item.nextFreeId;
        --m_nFree;
        item.nextFreeId = -1;
        item.object = pObject;
      }
      else
      {
        id = static_cast<int32_t>(m_items.size());
        m_items.emplace_back().object = pObject;
      }
      QeRxDictionaryItemImpl& item = m_items[static_cast<size_t>(id)];
      if (borrowed)
      {
        // A new item's key is empty already; a free one may keep its text.
        if (!item.key.isEmpty())
          item.key = QeString();
        item.borrowed = borrowed;
        item.borrowedLength = static_cast<int32_t>(probe.text.size());
      }
      else
      {
        item.setKey(*key);
      }
      probe.giveTo(item);
      addSlot(item.hash, id);
      // Sorted again only when walked in key order.
      if (m_bSorted && !m_index.empty() &&
          TLess()(item.keyText(), m_items[static_cast<size_t>(m_index.back())].keyText()))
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
    unhash(id);
    m_bIndexHasRemoved = true;
    if (static_cast<size_t>(id) + 1 == m_items.size())
    {
      m_items.pop_back();
    }
    else
    {
      item.object.release();
      item.form.clear();
      // A free slot answers no key: borrowed text may be gone. (A borrowed
      // key's own string is empty already.)
      item.borrowed = nullptr;
      item.borrowedLength = 0;
      item.nextFreeId = m_firstFree;
      m_firstFree = id;
      ++m_nFree;
    }
    return removed;
  }

  void noteChange() { m_changes.store(qeRxNextDictionaryChange(), std::memory_order_release); }

  mutable std::vector<QeRxDictionaryItemImpl> m_items;
  mutable std::vector<int32_t> m_index;
  std::vector<Slot> m_slots; // a power of two long, or empty
  size_t m_nUsedSlots = 0;   // live and removed
  // Unique across dictionaries, so a dictionary made where another was freed
  // never repeats a value a cache saw.
  std::atomic<uint64_t> m_changes{qeRxNextDictionaryChange()};
  mutable bool m_bSorted = true;
  mutable bool m_bIndexHasRemoved = false;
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
    // The holder may have removed tail entries under the iterator: a walk
    // left beyond the end starts again from its first position.
    const int32_t n = length();
    if (n > 0 && ((m_step > 0 && m_pos > n) || (m_step < 0 && m_pos == n)))
      m_pos = m_step > 0 ? 0 : n - 1;
    if (atEnd())
      return false;
    m_pos += m_step;
    skipFree();
    return !atEnd();
  }

  QeRxObjectPtr current() const override { return item().object; }
  QeString currentKey() const override { return item().keyString(); }
  int32_t currentId() const override
  {
    if (atEnd())
      throw QeError_InvalidIndex();
    return m_bSorted ? m_pDict->m_index[static_cast<size_t>(m_pos)] : m_pos;
  }

private:
  // Every read of the index comes through here (atEnd as well).
  int32_t length() const
  {
    if (m_bSorted)
      m_pDict->dropRemovedFromIndex();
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
