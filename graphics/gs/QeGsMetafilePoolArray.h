#pragma once
// The arrays that hold an entity node's recordings: laid out as the
// engine's arrays are (a counted header before the elements, one shared
// empty buffer, the same growth rule, copy on write), but with buffers
// from the graphics system's metafile allocator, where the recordings
// themselves come from, rather than from the engine heap.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeArray.h"
#include "kernel/QeError.h"

template <class T>
class QeGsMetafilePoolArray {
public:
  static_assert(alignof(T) <= 16, "elements need at most 16-byte alignment");

  QeGsMetafilePoolArray() = default;
  // Copies share the buffer until one of them changes.
  QeGsMetafilePoolArray(const QeGsMetafilePoolArray& other) : m_data(other.m_data) {
    if (header() != &g_qeEmptyArrayBuffer) AtomicIncrement(header()->m_nRefCounter);
  }
  QeGsMetafilePoolArray(QeGsMetafilePoolArray&& other) noexcept : m_data(other.m_data) { other.m_data = emptyData(); }
  QeGsMetafilePoolArray& operator=(QeGsMetafilePoolArray other) noexcept {
    std::swap(m_data, other.m_data);
    return *this;
  }
  ~QeGsMetafilePoolArray() { release(header()); }

  std::size_t size() const { return header()->m_nLength; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return header()->m_nAllocated; }
  // Whether the buffer came from the metafile allocator (the empty one
  // every empty array shares did not).
  const void* buffer() const { return header(); }

  // Code eQeInvalidIndex at or past the length.
  const T& at(std::size_t i) const {
    if (i >= size()) throw QeError(eQeInvalidIndex);
    return m_data[i];
  }
  T& at(std::size_t i) {
    if (i >= size()) throw QeError(eQeInvalidIndex);
    copyIfShared();
    return m_data[i];
  }
  T& back() { return at(size() - 1); }

  const T* begin() const { return m_data; }
  const T* end() const { return m_data + size(); }
  T* begin() {
    copyIfShared();
    return m_data;
  }
  T* end() {
    copyIfShared();
    return m_data + size();
  }

  // Code eQeOutOfMemory when the buffer's byte count would overflow or the
  // allocator gives no block; the array is then as it was.
  void push_back(T value) {
    const std::size_t n = size();
    reserveFor(n + 1);
    ::new (static_cast<void*>(m_data + n)) T(std::move(value));
    header()->m_nLength = static_cast<std::uint32_t>(n + 1);
  }
  // New elements are default ones.
  void resize(std::size_t n) {
    const std::size_t len = size();
    if (n == len) return;
    if (n < len) {
      copyIfShared();
      for (std::size_t i = len; i-- > n;) m_data[i].~T();
      header()->m_nLength = static_cast<std::uint32_t>(n);
      return;
    }
    reserveFor(n);
    for (std::size_t i = len; i < n; ++i) {
      ::new (static_cast<void*>(m_data + i)) T();
      header()->m_nLength = static_cast<std::uint32_t>(i + 1);
    }
  }
  void clear() { *this = QeGsMetafilePoolArray(); }
  // The elements that answer true go; the others keep their order. How
  // many went.
  template <class Pred>
  std::size_t removeIf(Pred pred) {
    const std::size_t len = size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < len; ++i) {
      if (pred(std::as_const(m_data[i]))) continue;
      if (kept != i) {
        copyIfShared();
        m_data[kept] = std::move(m_data[i]);
      }
      ++kept;
    }
    if (kept != len) resize(kept);
    return len - kept;
  }

private:
  static T* emptyData() { return dataOf(&g_qeEmptyArrayBuffer); }
  static T* dataOf(QeArrayBuffer* b) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(b) + sizeof(QeArrayBuffer));
  }
  QeArrayBuffer* header() const {
    return reinterpret_cast<QeArrayBuffer*>(reinterpret_cast<std::uintptr_t>(m_data) - sizeof(QeArrayBuffer));
  }
  static IAllocatorImp& pool() { return *qegiSystemAllocators()->at(1); }

  static QeArrayBuffer* newBuffer(std::uint64_t capacity, int growLength) {
    if (capacity > UINT32_MAX || capacity > (static_cast<std::uint64_t>(INT64_MAX) / 2 - sizeof(QeArrayBuffer)) / sizeof(T))
      throw QeError(eQeOutOfMemory);
    const std::uint64_t bytes = sizeof(QeArrayBuffer) + capacity * sizeof(T);
    QeArrayBuffer* b = nullptr;
    try {
      b = static_cast<QeArrayBuffer*>(pool().alloc(static_cast<std::size_t>(bytes)));
    } catch (const std::bad_alloc&) {
      b = nullptr;
    }
    if (!b) throw QeError(eQeOutOfMemory);
    b->m_nGrowBy = growLength;
    b->m_nAllocated = static_cast<std::uint32_t>(capacity);
    b->m_nLength = 0;
    AtomicExchange(b->m_nRefCounter, 1);
    return b;
  }
  static void release(QeArrayBuffer* b) {
    if (b == &g_qeEmptyArrayBuffer || AtomicDecrement(b->m_nRefCounter) != 0) return;
    T* data = dataOf(b);
    for (std::size_t i = b->m_nLength; i-- > 0;) data[i].~T();
    pool().release(b);
  }
  // A buffer of its own that holds at least n elements, grown by the
  // engine arrays' rule.
  void reserveFor(std::size_t n) {
    QeArrayBuffer* old = header();
    const bool shared = old != &g_qeEmptyArrayBuffer && AtomicRead(old->m_nRefCounter) > 1;
    if (n <= old->m_nAllocated && !shared && old != &g_qeEmptyArrayBuffer) return;
    const std::uint64_t len = old->m_nLength;
    std::uint64_t c;
    if (n <= old->m_nAllocated) {
      c = old->m_nAllocated;
    } else if (old->m_nGrowBy > 0) {
      const std::uint64_t g = static_cast<std::uint64_t>(old->m_nGrowBy);
      c = ((static_cast<std::uint64_t>(n) + g - 1) / g) * g;
    } else {
      c = len + (len * static_cast<std::uint64_t>(-static_cast<std::int64_t>(old->m_nGrowBy))) / 100;
      if (c < n) c = n;
    }
    if (c > UINT32_MAX && n <= UINT32_MAX) c = n;
    QeArrayBuffer* b = newBuffer(c, old->m_nGrowBy);
    T* to = dataOf(b);
    std::size_t made = 0;
    try {
      for (; made < len; ++made) ::new (static_cast<void*>(to + made)) T(m_data[made]);
    } catch (...) {
      for (std::size_t i = made; i-- > 0;) to[i].~T();
      pool().release(b);
      throw;
    }
    b->m_nLength = static_cast<std::uint32_t>(len);
    m_data = to;
    release(old);
  }
  void copyIfShared() {
    if (header() != &g_qeEmptyArrayBuffer && AtomicRead(header()->m_nRefCounter) > 1) reserveFor(size());
  }

  T* m_data = emptyData();
};
