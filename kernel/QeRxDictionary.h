#pragma once

// String-keyed dictionaries of engine objects. Every entry has an id (its
// slot) that stays fixed while the entry lives; iterators walk key order or
// id order.

#include <cstddef>
#include <cstdint>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

// How a case-blind dictionary hashes an ASCII key: four units to a lane
// (the first in the low bits), bit 5 of each set, mixed from the length.
constexpr uint64_t qeRxKeyHashMix(uint64_t h, uint64_t lanes)
{
  return (h ^ (lanes | 0x0020002000200020ull)) * 0x9E3779B97F4A7C15ull;
}
constexpr uint32_t qeRxKeyHashFinish(uint64_t h)
{
  return static_cast<uint32_t>(h ^ (h >> 29));
}
constexpr uint32_t qeRxNoCaseAsciiKeyHash(const char16_t* text, size_t n)
{
  uint64_t h = n;
  for (size_t at = 0; at < n; at += 4)
  {
    uint64_t lanes = 0;
    for (size_t k = 0; k < 4 && at + k < n; ++k)
      lanes |= static_cast<uint64_t>(text[at + k]) << (16 * k);
    h = qeRxKeyHashMix(h, lanes);
  }
  return qeRxKeyHashFinish(h);
}

// Text that outlives its entry, with its length and its case-blind hash
// worked out before (by the compiler, for the names of a class table).
struct QeRxStaticKey
{
  const char16_t* text = nullptr;
  int32_t length = 0;
  uint32_t hash = 0;
};

class QeRxIterator;
class QeRxDictionaryIterator;
class QeRxDictionary;
using QeRxIteratorPtr = QeSmartPtr<QeRxIterator>;
using QeRxDictionaryIteratorPtr = QeSmartPtr<QeRxDictionaryIterator>;
using QeRxDictionaryPtr = QeSmartPtr<QeRxDictionary>;

enum QeRxDictIterKind
{
  kQeDictSorted = 0,       // key order
  kQeDictCollated = 1,     // ids ascending
  kQeDictReversed = 2,     // ids descending
};

class QeRxIterator : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxIterator)

public:
  virtual bool atEnd() const = 0;
  // True while a current entry remains.
  virtual bool advance() = 0;
  // The current object with a reference; past the end raises QeError_InvalidIndex.
  virtual QeRxObjectPtr current() const = 0;
};

class QeRxDictionaryIterator : public QeRxIterator
{
  QE_RX_DECLARE_MEMBERS(QeRxDictionaryIterator)

public:
  virtual QeString currentKey() const = 0;
  virtual int32_t currentId() const = 0;
};

class QeRxDictionary : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxDictionary)

public:
  virtual void reserveEntries(int32_t count) = 0;
  virtual QeRxObjectPtr objectById(int32_t id) const = 0;
  virtual QeRxObjectPtr objectByKey(const QeString& key) const = 0;
  // Raises QeError 26 for an id outside the items; returns the old object.
  virtual QeRxObjectPtr replaceById(int32_t id, QeRxObject* pObject) = 0;
  // Inserts or replaces; returns the previous object (null for a new entry).
  virtual QeRxObjectPtr storeByKey(const QeString& key, QeRxObject* pObject, int32_t* pId = nullptr) = 0;
  // As storeByKey, with text that outlives the entry (a class's own name):
  // the entry may keep the pointer instead of a copy.
  virtual QeRxObjectPtr storeByStaticKey(const char16_t* key, QeRxObject* pObject, int32_t* pId = nullptr)
  {
    return storeByKey(QeString(key), pObject, pId);
  }
  // As storeByStaticKey; a case-blind dictionary takes the key's hash as
  // given. The text is ASCII.
  virtual QeRxObjectPtr storeByHashedKey(const QeRxStaticKey& key, QeRxObject* pObject, int32_t* pId = nullptr)
  {
    return storeByStaticKey(key.text, pObject, pId);
  }
  virtual bool renameEntry(int32_t id, const QeString& newKey) = 0;
  virtual QeRxObjectPtr removeById(int32_t id) = 0;
  // Removes the entry of the id only while it holds this very object; true
  // when it did.
  virtual bool removeByIdIfHolds(int32_t id, const QeRxObject* pObject)
  {
    if (!containsId(id) || objectById(id).get() != pObject)
      return false;
    removeById(id);
    return true;
  }
  virtual QeRxObjectPtr removeByKey(const QeString& key) = 0;
  virtual bool containsId(int32_t id) const = 0;
  virtual bool containsKey(const QeString& key) const = 0;
  // -1 when absent.
  virtual int32_t idOfKey(const QeString& key) const = 0;
  // Raises QeError_InvalidIndex for an id outside the items.
  virtual QeString keyOfId(int32_t id) const = 0;
  virtual int32_t entryCount() const = 0;
  // Null for an unknown kind.
  virtual QeRxDictionaryIteratorPtr makeIterator(int kind = kQeDictSorted) const = 0;
  virtual bool keysCaseSensitive() const = 0;
  // Changes with every store, replacement, rename and removal: lets a
  // cache of look-ups know that it is still valid.
  virtual uint64_t changeCount() const = 0;
};

// A value no dictionary change has had before.
uint64_t qeRxNextDictionaryChange();

// The four forms of dictionary.
enum class QeDictKeys
{
  kCaseSensitive,
  kCaseInsensitive
};
enum class QeDictLock
{
  kAlways,    // QeMutex
  kMultiThread // QeMutexAux
};
QeRxDictionaryPtr QeNewRxDictionary(QeDictKeys keys, QeDictLock lock);

// Creation function of the class "QeRxDictionary": case-sensitive keys,
// lazily created lock.
QeRxObjectPtr QeRxDictionaryCreator();
