#pragma once
// Puts a variable's value back when the scope ends, an exception included.

#include <utility>

template <class T>
class QeGiRestore {
public:
  explicit QeGiRestore(T& slot) : m_slot(slot), m_saved(slot) {}
  // Saves the value, then sets the one given.
  QeGiRestore(T& slot, T value) : m_slot(slot), m_saved(slot) { slot = std::move(value); }
  ~QeGiRestore() { m_slot = m_saved; }
  QeGiRestore(const QeGiRestore&) = delete;
  QeGiRestore& operator=(const QeGiRestore&) = delete;

private:
  T& m_slot;
  T m_saved;
};
