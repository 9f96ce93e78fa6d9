/*
 * Stores elements in a counted block, so copying an array costs one counter increment and the
 * elements are copied later, when a holder changes them. Reads go straight to the block, while
 * changing calls first obtain a private block through copyIfShared, growFor or shrinkTo, which
 * rely on reallocBuffer when a new one is needed. The allocator parameter decides how elements are
 * built, moved and destroyed, so the array code is the same for plain and for class types. Because
 * a change can replace the block, pointers, iterators and references taken earlier may no longer
 * belong to this array afterwards.
 */
#pragma once

// The engine's growable array: one pointer to the first element of a
// reference-counted heap block with copy on write. All empty arrays share one
// static block.

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

// The header directly before the first element.
struct QeArrayBuffer
{
  int32_t m_nRefCounter; // interlocked
  // With 8, a request for 9 elements gets capacity 16. With -200, a block holding 10 elements that
  // must grow to 11 gets 10 + 10 * 200 / 100 = 30. The percentage is taken of the current length,
  // so a first element added to an empty array gets capacity 1.
  int32_t m_nGrowBy;     // > 0: step in elements; <= 0: percentage (negated) of the length
  uint32_t m_nAllocated; // capacity in elements
  uint32_t m_nLength;    // elements in use
};
static_assert(sizeof(QeArrayBuffer) == 16, "elements follow a 16-byte header");

// The shared empty buffer: never freed, never written.
inline QeArrayBuffer g_qeEmptyArrayBuffer = {10000, -200, 0, 0};

// Plain elements: copied as bytes, no constructors, grown in place.
template <class T>
struct QeMemoryAllocator
{
  static constexpr bool kReallocInPlace = true;
  // New elements are all zero bytes. A trivially copyable type with default member initializers
  // does not get those values here.
  static void constructDefault(T* p, size_t n) { std::memset(static_cast<void*>(p), 0, n * sizeof(T)); }
  static void constructFill(T* p, size_t n, const T& value)
  {
    for (size_t i = n; i-- > 0;)
      std::memcpy(static_cast<void*>(p + i), static_cast<const void*>(&value), sizeof(T));
  }
  static void copyConstruct(T* dst, const T* src, size_t n)
  {
    if (n)
      std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  }
  // Overlapping moves within one block.
  static void move(T* dst, const T* src, size_t n)
  {
    if (n)
      std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  }
  static void destroy(T*, size_t) {}
};

// Elements with constructors and destructors.
template <class T>
struct QeObjectsAllocator
{
  // A byte-wise realloc would move objects without running their constructors, so class types go
  // to a new block by copy construction and the old ones are destroyed.
  static constexpr bool kReallocInPlace = false;
  static void constructDefault(T* p, size_t n)
  {
    size_t i = 0;
    try
    {
      for (; i < n; ++i)
        ::new (static_cast<void*>(p + i)) T();
    }
    catch (...)
    {
      // Only the i elements already built are destroyed. The caller has not raised the length yet,
      // so the array keeps its old contents.
      destroy(p, i);
      throw;
    }
  }
  static void constructFill(T* p, size_t n, const T& value)
  {
    size_t i = n;
    try
    {
      while (i > 0)
      {
        --i;
        ::new (static_cast<void*>(p + i)) T(value);
      }
    }
    catch (...)
    {
      // Filling runs from the back, so the finished elements lie behind i. With n = 5 and a throw
      // at i = 2, elements 3 and 4 are destroyed, which is n - i - 1 = 2 of them.
      destroy(p + i + 1, n - i - 1);
      throw;
    }
  }
  static void copyConstruct(T* dst, const T* src, size_t n)
  {
    size_t i = 0;
    try
    {
      for (; i < n; ++i)
        ::new (static_cast<void*>(dst + i)) T(src[i]);
    }
    catch (...)
    {
      destroy(dst, i);
      throw;
    }
  }
  static void move(T* dst, const T* src, size_t n)
  {
    // Assigns between live elements, so both ranges must already be constructed. The direction
    // keeps overlapping sources intact: moving down runs forward, moving up runs backward, and
    // each element is read before it is overwritten.
    if (dst < src)
      for (size_t i = 0; i < n; ++i)
        dst[i] = src[i];
    else
      for (size_t i = n; i-- > 0;)
        dst[i] = src[i];
  }
  // Last to first.
  static void destroy(T* p, size_t n)
  {
    for (size_t i = n; i-- > 0;)
      p[i].~T();
  }
};

template <class T>
using QeDefaultArrayAllocator =
  std::conditional_t<std::is_trivially_copyable_v<T>, QeMemoryAllocator<T>, QeObjectsAllocator<T>>;

template <class T, class A = QeDefaultArrayAllocator<T>>
class QeArray
{
public:
  using size_type = uint32_t;
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  QeArray() noexcept
  {
    // Empty arrays are counted like other holders, which lets releaseBuffer decrement without a
    // special case. The count starts at 10000, so isShared reports this block as shared.
    AtomicIncrement(g_qeEmptyArrayBuffer.m_nRefCounter);
    m_pData = dataOf(&g_qeEmptyArrayBuffer);
  }
  // An empty array with room for physicalLength elements and its own growth step.
  explicit QeArray(size_type physicalLength, int growLength = 8) : QeArray()
  {
    if (physicalLength > 0)
    {
      // The new block is allocated before the empty one is released, so a throwing allocation
      // leaves m_pData valid for the destructor, which runs because the delegated constructor has
      // finished. The capacity is exactly physicalLength, not rounded to the growth step.
      QeArrayBuffer* b = newBuffer(physicalLength, growLength);
      releaseBuffer(buffer());
      m_pData = dataOf(b);
    }
    else if (growLength != -200)
      setGrowLength(growLength);
  }
  QeArray(std::initializer_list<T> init) : QeArray()
  {
    reserve(static_cast<size_type>(init.size()));
    for (const T& v : init)
      append(v);
  }
  QeArray(const QeArray& other) noexcept
  {
    AtomicIncrement(other.buffer()->m_nRefCounter);
    m_pData = other.m_pData;
  }
  QeArray(QeArray&& other) noexcept : QeArray() { std::swap(m_pData, other.m_pData); }
  ~QeArray() { releaseBuffer(buffer()); }

  QeArray& operator=(const QeArray& other)
  {
    // Reference the source first: self-assignment is safe.
    AtomicIncrement(other.buffer()->m_nRefCounter);
    releaseBuffer(buffer());
    m_pData = other.m_pData;
    return *this;
  }
  QeArray& operator=(QeArray&& other) noexcept
  {
    // Swapping hands this array's former block to other, so the old elements live on until other
    // is changed or destroyed.
    if (this != &other)
      std::swap(m_pData, other.m_pData);
    return *this;
  }

  // Queries (never copy).
  size_type length() const { return buffer()->m_nLength; }
  size_type size() const { return length(); }
  bool isEmpty() const { return length() == 0; }
  bool empty() const { return isEmpty(); }
  size_type physicalLength() const { return buffer()->m_nAllocated; }
  int growLength() const { return buffer()->m_nGrowBy; }
  // Null for an empty array even when it has reserved capacity.
  const T* getPtr() const { return isEmpty() ? nullptr : m_pData; }
  const T* data() const { return getPtr(); }
  bool isValid(size_type index) const { return index < length(); }
  int refCount() const { return AtomicRead(buffer()->m_nRefCounter); }
  bool sharesBufferWith(const QeArray& other) const { return m_pData == other.m_pData; }

  // Element access.
  const T& at(size_type index) const
  {
    if (index >= length())
      throw QeError_InvalidIndex();
    return m_pData[index];
  }
  T& at(size_type index)
  {
    if (index >= length())
      throw QeError_InvalidIndex();
    // The non-const overload may copy the whole block even if the caller only reads, since it
    // cannot know what is done with the reference. Read through a const array to keep sharing.
    copyIfShared();
    return m_pData[index];
  }
  const T& operator[](size_type index) const { return at(index); }
  T& operator[](size_type index) { return at(index); }
  const T& getAt(size_type index) const { return at(index); }
  QeArray& setAt(size_type index, const T& value)
  {
    if (index >= length())
      throw QeError_InvalidIndex();
    // A value inside this array is copied first, because copyIfShared gives up this array's hold
    // on the block that the reference points into.
    if (&value >= m_pData && &value < m_pData + length())
    {
      T copy(value);
      copyIfShared();
      m_pData[index] = copy;
    }
    else
    {
      copyIfShared();
      m_pData[index] = value;
    }
    return *this;
  }
  const T& first() const { return at(0); }
  T& first() { return at(0); }
  const T& last() const
  {
    if (isEmpty())
      throw QeError_InvalidIndex();
    return m_pData[length() - 1];
  }
  T& last()
  {
    if (isEmpty())
      throw QeError_InvalidIndex();
    copyIfShared();
    return m_pData[length() - 1];
  }

  T* writableData()
  {
    if (isEmpty())
      return nullptr;
    copyIfShared();
    return m_pData;
  }
  T* asArrayPtr() { return writableData(); }
  T* begin() { return writableData(); }
  T* end()
  {
    T* p = writableData();
    // length is read after writableData, and both ends are null when empty, so a loop from begin
    // to end runs zero times.
    return p ? p + length() : nullptr;
  }
  const T* begin() const { return getPtr(); }
  const T* end() const { return isEmpty() ? nullptr : m_pData + length(); }

  // Changes.
  QeArray& resize(size_type n)
  {
    size_type len = length();
    if (n > len)
    {
      growFor(n);
      A::constructDefault(m_pData + len, n - len);
      // The length is raised after construction, so a throwing constructor leaves the old length
      // in force. Asking for the current length goes through shrinkTo, which still makes a shared
      // block private.
      buffer()->m_nLength = n;
    }
    else
      shrinkTo(n);
    return *this;
  }

  QeArray& resize(size_type n, const T& value)
  {
    size_type len = length();
    if (n <= len)
      return shrinkTo(n);
    // Growing may free the block that value points into, so such a value is copied to the stack
    // before growFor runs.
    if (isInside(&value))
    {
      T copy(value);
      return resizeFill(n, copy);
    }
    return resizeFill(n, value);
  }

  QeArray& setLogicalLength(size_type n) { return resize(n); }

  QeArray& setPhysicalLength(size_type n)
  {
    // Zero drops all elements and returns to the shared empty block, so a custom growth step is
    // lost too. Other sizes are taken exactly, and a size below the length cuts off the tail
    // elements.
    if (n == 0)
    {
      releaseBuffer(buffer());
      AtomicIncrement(g_qeEmptyArrayBuffer.m_nRefCounter);
      m_pData = dataOf(&g_qeEmptyArrayBuffer);
    }
    else if (n != physicalLength())
      reallocBuffer(n, !isShared(), true);
    return *this;
  }

  QeArray& reserve(size_type n)
  {
    // A shared block is copied even if it has room enough, so after this call the array owns its
    // block.
    if (!isShared() && physicalLength() >= n)
      return *this;
    reallocBuffer(std::max(n, physicalLength()), !isShared(), false);
    return *this;
  }

  QeArray& setGrowLength(int growLength)
  {
    if (buffer() == &g_qeEmptyArrayBuffer)
    {
      // Never write the shared empty buffer: take a block of our own.
      QeArrayBuffer* b = newBuffer(0, growLength);
      releaseBuffer(buffer());
      m_pData = dataOf(b);
      return *this;
    }
    copyIfShared();
    buffer()->m_nGrowBy = growLength;
    return *this;
  }

  QeArray& insertAt(size_type index, const T& value)
  {
    size_type len = length();
    if (index == len)
      return resize(len + 1, value);
    // An index equal to the length was handled above as an append; anything beyond it would leave
    // a gap of unbuilt elements.
    if (index > len)
      throw QeError(eQeInvalidIndex);
    if (isInside(&value))
    {
      T copy(value);
      return insertInside(index, copy);
    }
    return insertInside(index, value);
  }

  size_type append(const T& value)
  {
    size_type index = length();
    insertAt(index, value);
    return index;
  }
  QeArray& push_back(const T& value)
  {
    append(value);
    return *this;
  }
  QeArray& append(const QeArray& other)
  {
    if (other.isEmpty())
      return *this;
    // When other is this array, the extra reference makes the block shared, so growFor copies it
    // rather than reallocating it, and keep still points at valid source elements.
    QeArray keep(other); // other may be this array
    size_type len = length();
    size_type n = keep.length();
    // The sum is checked in 64 bits because len + n would wrap in 32 bits and reserve too little
    // room.
    if (static_cast<uint64_t>(len) + n > UINT32_MAX)
      throw QeError(eQeOutOfMemory);
    growFor(len + n);
    A::copyConstruct(m_pData + len, keep.m_pData, n);
    buffer()->m_nLength = len + n;
    return *this;
  }

  QeArray& removeAt(size_type index)
  {
    size_type len = length();
    if (index >= len)
      throw QeError_InvalidIndex();
    // Removing the last element needs no move and no full copy: shrinkTo on a shared block copies
    // just the len - 1 elements that stay.
    if (index != len - 1)
    {
      copyIfShared();
      A::move(m_pData + index, m_pData + index + 1, len - index - 1);
    }
    return shrinkTo(len - 1);
  }

  QeArray& removeFirst() { return removeAt(0); }
  QeArray& removeLast()
  {
    if (isEmpty())
      throw QeError_InvalidIndex();
    return removeAt(length() - 1);
  }

  // Both ends inclusive.
  QeArray& removeSubArray(size_type start, size_type end)
  {
    size_type len = length();
    if (start >= len || end < start)
      throw QeError(eQeInvalidIndex);
    if (end >= len)
      end = len - 1; // never move or destroy past the elements in use
    copyIfShared();
    size_type count = end - start + 1;
    // With length 10, start 2 and end 4, count is 3: elements 5 to 9 move down to 2 to 6, slots 7
    // to 9 are destroyed and the length becomes 7.
    A::move(m_pData + start, m_pData + end + 1, len - end - 1);
    A::destroy(m_pData + len - count, count);
    buffer()->m_nLength = len - count;
    return *this;
  }

  // last exclusive; returns the element now at first's position.
  T* erase(T* first, T* last)
  {
    if (first == last)
      return first;
    // Positions are taken as indexes before the removal, since removeSubArray may switch to a new
    // block and the passed pointers would then refer to the old one.
    size_type start = static_cast<size_type>(first - m_pData);
    size_type stop = static_cast<size_type>(last - m_pData);
    removeSubArray(start, stop - 1);
    // Null when nothing is left, matching what end returns for an empty array, so an erase loop
    // stops correctly.
    return isEmpty() && start == 0 ? nullptr : m_pData + start;
  }
  T* erase(T* where) { return erase(where, where + 1); }

  QeArray& clear()
  {
    if (!isEmpty())
      erase(begin(), end());
    return *this;
  }

  bool find(const T& value, size_type& index, size_type start = 0) const
  {
    // index is written only on a match; on failure the caller's variable keeps its value. A start
    // at or past the length finds nothing.
    for (size_type i = start; i < length(); ++i)
      if (m_pData[i] == value)
      {
        index = i;
        return true;
      }
    return false;
  }
  bool contains(const T& value, size_type start = 0) const
  {
    size_type index;
    return find(value, index, start);
  }
  bool remove(const T& value, size_type start = 0)
  {
    size_type index;
    if (!find(value, index, start))
      return false;
    removeAt(index);
    return true;
  }

  bool operator==(const QeArray& other) const
  {
    if (length() != other.length())
      return false;
    for (size_type i = 0; i < length(); ++i)
      if (!(m_pData[i] == other.m_pData[i]))
        return false;
    return true;
  }

private:
  static T* dataOf(QeArrayBuffer* b) { return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(b) + sizeof(QeArrayBuffer)); }
  // The header before the elements (address arithmetic: the element pointer
  // of the shared empty buffer points just past a lone header).
  QeArrayBuffer* buffer() const
  {
    return reinterpret_cast<QeArrayBuffer*>(reinterpret_cast<uintptr_t>(m_pData) - sizeof(QeArrayBuffer));
  }
  bool isShared() const { return AtomicRead(buffer()->m_nRefCounter) > 1; }
  // Also true for the address just past the last element, which costs at most one needless copy of
  // the value.
  bool isInside(const T* p) const { return !isEmpty() && p >= m_pData && p <= m_pData + length(); }

  static QeArrayBuffer* newBuffer(size_type capacity, int growLength)
  {
    static_assert(alignof(T) <= 16, "array elements need at most 16-byte alignment");
    uint64_t bytes = sizeof(QeArrayBuffer) + static_cast<uint64_t>(capacity) * sizeof(T);
    if (bytes > static_cast<uint64_t>(INT64_MAX) / 2)
      throw QeError(eQeOutOfMemory);
    auto* b = static_cast<QeArrayBuffer*>(EngineAlloc(static_cast<size_t>(bytes)));
    if (!b)
      throw QeError(eQeOutOfMemory);
    b->m_nGrowBy = growLength;
    b->m_nAllocated = capacity;
    b->m_nLength = 0;
    AtomicExchange(b->m_nRefCounter, 1);
    return b;
  }

  static void releaseBuffer(QeArrayBuffer* b)
  {
    // The count drops for the empty block as well, balancing the increment made when it was taken,
    // but that block is never freed. For others, the holder that brings the count to zero destroys
    // the elements and frees the memory.
    if (AtomicDecrement(b->m_nRefCounter) != 0 || b == &g_qeEmptyArrayBuffer)
      return;
    A::destroy(dataOf(b), b->m_nLength);
    EngineFree(b);
  }

  void copyIfShared()
  {
    // The empty block always looks shared, so it is excluded here; there is nothing in it to copy.
    // The copy uses the growth rule and may be roomier than the original: 10 elements in capacity
    // 10 at -200 get capacity 30.
    if (buffer() != &g_qeEmptyArrayBuffer && isShared())
      reallocBuffer(physicalLength(), false, false);
  }

  // The one routine through which every growth, shared shrink and copy passes.
  void reallocBuffer(size_type n, bool mayReallocInPlace, bool exact)
  {
    QeArrayBuffer* old = buffer();
    size_type len = old->m_nLength;
    uint64_t c;
    if (exact)
      c = n;
    else if (old->m_nGrowBy > 0)
    {
      uint64_t g = static_cast<uint64_t>(old->m_nGrowBy);
      // Rounds n up to a multiple of the step: n = 17 with step 8 gives (17 + 7) / 8 * 8 = 24.
      c = ((static_cast<uint64_t>(n) + g - 1) / g) * g;
    }
    else
    {
      c = static_cast<uint64_t>(len) + (static_cast<uint64_t>(len) * static_cast<uint64_t>(-static_cast<int64_t>(old->m_nGrowBy))) / 100;
      if (c < n)
        c = n;
    }
    if (c > UINT32_MAX)
      c = n; // the growth step would leave the 32-bit range: take what was asked
    size_type capacity = static_cast<size_type>(c);
    // When n is below the length, only the first n elements are carried over.
    size_type keep = std::min(len, n);
    // In place is allowed only for a sole owner with plain elements, because other holders would
    // be left pointing at a moved block. The reference count and growth step travel along with the
    // header bytes.
    if (mayReallocInPlace && A::kReallocInPlace && len != 0 && old != &g_qeEmptyArrayBuffer)
    {
      uint64_t bytes = sizeof(QeArrayBuffer) + c * sizeof(T);
      uint64_t oldBytes = sizeof(QeArrayBuffer) + static_cast<uint64_t>(old->m_nAllocated) * sizeof(T);
      auto* b = static_cast<QeArrayBuffer*>(EngineRealloc(old, static_cast<size_t>(bytes), static_cast<size_t>(oldBytes)));
      if (!b)
        throw QeError(eQeOutOfMemory);
      b->m_nAllocated = capacity;
      b->m_nLength = keep;
      m_pData = dataOf(b);
      return;
    }
    QeArrayBuffer* b = newBuffer(capacity, old->m_nGrowBy);
    try
    {
      A::copyConstruct(dataOf(b), m_pData, keep);
    }
    catch (...)
    {
      // copyConstruct has already destroyed what it built, so only the raw memory is returned.
      // m_pData still names the old block, so the array is unchanged.
      EngineFree(b);
      throw;
    }
    b->m_nLength = keep;
    m_pData = dataOf(b);
    // Released last, since the elements were copied from it and this may be its final reference.
    releaseBuffer(old);
  }

  // Room for n elements (n above the length), private.
  void growFor(size_type n)
  {
    if (isShared() || buffer() == &g_qeEmptyArrayBuffer || physicalLength() < n)
      reallocBuffer(n, !isShared(), false);
  }

  QeArray& shrinkTo(size_type n)
  {
    size_type len = length();
    if (n >= len)
    {
      copyIfShared();
      return *this;
    }
    if (isShared())
    {
      // Copies just the n elements to keep and leaves the other holders' block untouched, which is
      // cheaper than copying everything and destroying the tail.
      reallocBuffer(n, false, false);
      return *this;
    }
    // A sole owner keeps its capacity, so growing again up to that size needs no allocation.
    A::destroy(m_pData + n, len - n);
    buffer()->m_nLength = n;
    return *this;
  }

  QeArray& resizeFill(size_type n, const T& value)
  {
    size_type len = length();
    growFor(n);
    A::constructFill(m_pData + len, n - len, value);
    buffer()->m_nLength = n;
    return *this;
  }

  QeArray& insertInside(size_type index, const T& value)
  {
    size_type len = length();
    growFor(len + 1);
    // The new last slot is built from the element before it, then the rest
    // moves up by one.
    A::copyConstruct(m_pData + len, m_pData + len - 1, 1);
    // Counted at once, so that if a later assignment throws, the element just built is still
    // destroyed with the array. With length 4 and index 1, slot 4 is built from 3, elements 1 and
    // 2 move to 2 and 3, and slot 1 takes the value.
    buffer()->m_nLength = len + 1;
    A::move(m_pData + index + 1, m_pData + index, len - 1 - index);
    m_pData[index] = value;
    return *this;
  }

  // Never null: it points just behind a header, the shared empty one at the least, and buffer()
  // depends on that.
  T* m_pData;
};
