#pragma once
// The paged list in which entity containers keep their members: pages
// linked both ways, each holding up to its capacity of items. Items never
// move once stored, so positions (a page and an index) stay valid while
// items are appended.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kernel/QeError.h"

template <class T>
class QeLinkedArray {
public:
  // One allocation: the header, then its items. The first pages are small
  // (most lists hold a few members) and each new one doubles up to the
  // page size.
  struct Page {
    Page* next = nullptr;
    Page* previous = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    // The items follow the header in its allocation.
    T* items() const { return reinterpret_cast<T*>(const_cast<Page*>(this) + 1); }
  };

  explicit QeLinkedArray(std::uint32_t pageSize = 16) : m_pageSize(pageSize ? pageSize : 1) {}
  ~QeLinkedArray() { clear(); }
  QeLinkedArray(const QeLinkedArray&) = delete;
  QeLinkedArray& operator=(const QeLinkedArray&) = delete;

  Page* firstPage() const { return m_first; }
  Page* lastPage() const { return m_last; }
  std::uint32_t count() const { return m_count; }
  bool isEmpty() const { return m_count == 0; }

  void append(const T& value) {
    if (!m_last || m_last->count >= m_last->capacity) appendPage();
    m_last->items()[m_last->count++] = value;
    ++m_count;
  }
  // A new empty last page (later appends fill it).
  Page* appendPage() {
    const std::uint32_t capacity =
        m_last ? std::min(m_pageSize, m_last->capacity * 2) : std::min(m_pageSize, kFirstCapacity);
    Page* page = newPage(capacity);
    page->previous = m_last;
    if (m_last)
      m_last->next = page;
    else
      m_first = page;
    m_last = page;
    return page;
  }
  void clear() {
    for (Page* page = m_first; page;) {
      Page* next = page->next;
      deletePage(page);
      page = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
  }

private:
  static constexpr std::uint32_t kFirstCapacity = 4;
  static_assert(alignof(T) <= alignof(Page));

  static Page* newPage(std::uint32_t capacity) {
    void* raw = ::operator new(sizeof(Page) + sizeof(T) * capacity);
    Page* page = ::new (raw) Page;
    page->capacity = capacity;
    std::uninitialized_value_construct_n(page->items(), capacity);
    return page;
  }
  static void deletePage(Page* page) {
    std::destroy_n(page->items(), page->capacity);
    page->~Page();
    ::operator delete(page);
  }

  Page* m_first = nullptr;
  Page* m_last = nullptr;
  std::uint32_t m_count = 0;
  std::uint32_t m_pageSize;
};

// A page and an index in it. The end position is (last page, its count);
// before the first item the index is -1 as an unsigned value.
template <class T>
struct QeLinkedArrayPosition {
  using Page = typename QeLinkedArray<T>::Page;
  Page* page = nullptr;
  std::uint32_t index = 0;

  bool isCurrent() const { return page && index < page->count; }
  T& value() const { return page->items()[index]; }

  void next() {
    if (!page) return;
    ++index;
    while (page->next && index >= page->count) {
      index -= page->count;
      page = page->next;
    }
  }
  void previous() {
    if (!page) return;
    while (index == 0 && page->previous) {
      page = page->previous;
      index = page->count;
    }
    --index;
  }
  bool operator==(const QeLinkedArrayPosition& other) const { return page == other.page && index == other.index; }

  static QeLinkedArrayPosition begin(const QeLinkedArray<T>& list) { return {list.firstPage(), 0}; }
  static QeLinkedArrayPosition end(const QeLinkedArray<T>& list) {
    Page* last = list.lastPage();
    return {last, last ? last->count : 0};
  }
  // The first item for which equal(item) holds, else the end position. An
  // empty page before the last one is damage: eQeInvalidIndex.
  template <class Equal>
  static QeLinkedArrayPosition find(const QeLinkedArray<T>& list, Equal equal) {
    for (Page* page = list.firstPage(); page; page = page->next) {
      if (page->count == 0 && page->next) throw QeError(eQeInvalidIndex);
      for (std::uint32_t i = 0; i < page->count; ++i)
        if (equal(page->items()[i])) return {page, i};
    }
    return end(list);
  }
};
