/*
 * Wraps a std::vector behind a unique_ptr that is null until something is stored. Reads go through
 * get(), which falls back on a shared empty vector, and changes go through edit(), which makes the
 * storage first. Setting the content to nothing frees the storage again. A non-null pointer may
 * still hold an empty vector, so emptiness has to be tested with empty().
 */
#pragma once
// A vector that takes one pointer while empty: for per-object arrays that
// most objects leave empty. Reads of an empty one see an empty vector; the
// storage is made by the first change that adds an item.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class QeLeanVector {
public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  QeLeanVector() = default;
  QeLeanVector(const std::vector<T>& items) { *this = items; }
  QeLeanVector(const QeLeanVector& other) { *this = other.get(); }
  QeLeanVector(QeLeanVector&&) noexcept = default;
  QeLeanVector& operator=(const QeLeanVector& other) {
    if (this != &other) *this = other.get();
    return *this;
  }
  QeLeanVector& operator=(QeLeanVector&&) noexcept = default;
  QeLeanVector& operator=(const std::vector<T>& items) {
    if (items.empty())
      m_items.reset();
    else
      edit() = items;
    return *this;
  }
  QeLeanVector& operator=(std::vector<T>&& items) {
    if (items.empty())
      m_items.reset();
    else
      edit() = std::move(items);
    return *this;
  }

  // For an empty object this refers to the shared vector, so a reference taken now does not show
  // items added later. One taken from stored items dies when the storage is freed.
  const std::vector<T>& get() const { return m_items ? *m_items : none(); }
  operator const std::vector<T>&() const { return get(); }

  std::size_t size() const { return m_items ? m_items->size() : 0; }
  bool empty() const { return !m_items || m_items->empty(); }
  // Element access, front() and back() dereference the pointer unchecked: the caller makes sure
  // that the item exists.
  const T& operator[](std::size_t i) const { return (*m_items)[i]; }
  T& operator[](std::size_t i) { return (*m_items)[i]; }
  const T& front() const { return m_items->front(); }
  const T& back() const { return m_items->back(); }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  // Writable iterators make the storage: an insert at begin() needs it.
  iterator begin() { return edit().begin(); }
  // A range-for over a non-const object comes through here as well and allocates even when there
  // is nothing to visit.
  iterator end() { return edit().end(); }

  // Gives the memory back, where std::vector's own clear() would keep its capacity.
  void clear() { m_items.reset(); }
  void resize(std::size_t n, const T& value = T()) {
    if (n == 0)
      m_items.reset();
    else
      edit().resize(n, value);
  }
  void assign(std::size_t n, const T& value) {
    if (n == 0)
      m_items.reset();
    else
      edit().assign(n, value);
  }
  void push_back(const T& value) { edit().push_back(value); }
  template <class... Args>
  void emplace_back(Args&&... args) {
    edit().emplace_back(std::forward<Args>(args)...);
  }
  // The position must come from this object's own storage. On an empty object take it from the
  // non-const begin(), as the const one points into the shared vector.
  iterator insert(const_iterator at, const T& value) { return edit().insert(at, value); }

  friend bool operator==(const QeLeanVector& a, const std::vector<T>& b) { return a.get() == b; }
  friend bool operator==(const QeLeanVector& a, const QeLeanVector& b) { return a.get() == b.get(); }

private:
  static const std::vector<T>& none() {
    static const std::vector<T> items;
    return items;
  }
  std::vector<T>& edit() {
    if (!m_items) m_items = std::make_unique<std::vector<T>>();
    return *m_items;
  }

  std::unique_ptr<std::vector<T>> m_items;
};
