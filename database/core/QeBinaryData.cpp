/*
 * Gives each holder copy-on-write bytes: the changes that keep old content call unshare first,
 * while assign drops its reference and builds a fresh buffer, or none for a zero count.
 */
#include "database/core/QeBinaryData.h"

#include <algorithm>
#include <cstring>

#include "kernel/QeError.h"

const std::uint8_t* QeBinaryData::at(std::size_t index) const {
  if (index >= size()) throw QeError_InvalidIndex();
  return m_bytes->data() + index;
}

std::uint8_t* QeBinaryData::at(std::size_t index) {
  if (index >= size()) throw QeError_InvalidIndex();
  // Even a read through this overload detaches a shared buffer, so pointers taken earlier may
  // point at the other holders' bytes.
  unshare();
  return m_bytes->data() + index;
}

void QeBinaryData::assign(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) {
    m_bytes.reset();
    return;
  }
  m_bytes = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + count);
}

void QeBinaryData::resize(std::size_t count) {
  unshare();
  if (!m_bytes) m_bytes = std::make_shared<std::vector<std::uint8_t>>();
  m_bytes->resize(count);
}

std::uint8_t* QeBinaryData::writableData() {
  unshare();
  return m_bytes ? m_bytes->data() : nullptr;
}

void QeBinaryData::unshare() {
  if (m_bytes && m_bytes.use_count() > 1) m_bytes = std::make_shared<std::vector<std::uint8_t>>(*m_bytes);
}

bool QeBinaryData::operator==(const QeBinaryData& other) const {
  if (size() != other.size()) return false;
  // Two empty arrays may hold null pointers, so memcmp is skipped for size 0.
  return size() == 0 || std::memcmp(data(), other.data(), size()) == 0;
}
