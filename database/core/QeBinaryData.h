#pragma once
// A shared byte array (binary chunks of result buffers and extended data).
// Copies share the bytes; a change unshares them first.

#include <cstdint>
#include <memory>
#include <vector>

class QeBinaryData {
public:
  QeBinaryData() = default;
  QeBinaryData(const std::uint8_t* bytes, std::size_t count) { assign(bytes, count); }

  std::size_t size() const { return m_bytes ? m_bytes->size() : 0; }
  int length() const { return static_cast<int>(size()); }
  bool isEmpty() const { return size() == 0; }
  const std::uint8_t* data() const { return m_bytes ? m_bytes->data() : nullptr; }
  const std::uint8_t* asArrayPtr() const { return data(); }
  // The byte's address; QeError_InvalidIndex (28) at or past the end.
  const std::uint8_t* at(std::size_t index) const;
  std::uint8_t* at(std::size_t index);

  void assign(const std::uint8_t* bytes, std::size_t count);
  void resize(std::size_t count);
  std::uint8_t* writableData();
  void clear() { m_bytes.reset(); }

  bool sharesWith(const QeBinaryData& other) const { return m_bytes && m_bytes == other.m_bytes; }
  bool operator==(const QeBinaryData& other) const;
  bool operator!=(const QeBinaryData& other) const { return !(*this == other); }

private:
  void unshare();
  std::shared_ptr<std::vector<std::uint8_t>> m_bytes;
};
