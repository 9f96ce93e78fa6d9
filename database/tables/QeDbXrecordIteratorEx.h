#pragma once
// A walk over the data of an xrecord with the typed reads of extended data,
// in particular raw 32-bit values, without copying the data. It borrows the
// chain: the chain must outlive the walk, and the walk never releases it.

#include <cstdint>

#include "database/core/QeResBuf.h"

class QeDbXrecordIteratorEx {
public:
  explicit QeDbXrecordIteratorEx(const QeResBuf* data) : m_current(data) {}
  QeDbXrecordIteratorEx(const QeDbXrecordIteratorEx&) = delete;
  QeDbXrecordIteratorEx& operator=(const QeDbXrecordIteratorEx&) = delete;

  bool done() const { return m_current == nullptr; }
  // The group code of the current item (-1 when done).
  int curRestype() const { return m_current ? m_current->restype() : -1; }
  // Steps to the next item; false when none is left.
  bool next() {
    if (m_current) m_current = m_current->nextPtr();
    return m_current != nullptr;
  }
  // The current item (null when done).
  const QeResBuf* currentResBuf() const { return m_current; }
  // The current item's value as a signed 32-bit integer (16-bit and 8-bit
  // values widened); eQeInvalidResBuf for other value types or at the end.
  std::int32_t getInt32() const;

private:
  const QeResBuf* m_current;
};
