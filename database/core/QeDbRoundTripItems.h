#pragma once
// The round-trip items of an object read where its xrecord holds them: a
// drawing's visual styles alone hold thousands at every load, and a chain
// of them, or a text made of each key, cost more than the restore itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/core/QeDbXrecord.h"
#include "database/core/QeDxfGroupCodes.h"

// Size of the value of the item whose code is at `pos`, and its type; 0
// when the code or the value does not fit in the buffer or the code is
// untyped. Code and value sizes are the same in both layouts but for text.
// Inline: every item of every xrecord a load walks asks it.
inline std::size_t qedbXrecordItemValueSize(const std::uint8_t* data, std::size_t total, std::size_t pos,
                                            bool classic, DxfValueType& type) {
  constexpr std::size_t codeSize = 2;
  type = DxfValueType::None;
  if (pos >= total || total - pos < codeSize) return 0;
  type = groupCodeValueType(static_cast<std::int16_t>(data[pos] | (data[pos + 1] << 8)));
  const std::size_t room = total - pos - codeSize;
  const std::uint8_t* value = data + pos + codeSize;
  std::size_t size;
  switch (type) {
    case DxfValueType::None: return 0;
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
    case DxfValueType::Handle: {
      if (room < 2) return 0;
      const std::size_t n = static_cast<std::size_t>(value[0] | (value[1] << 8));
      size = classic ? n + 3 : 2 * n + 2;
      break;
    }
    case DxfValueType::BinaryChunk:
      if (room < 1) return 0;
      size = 1 + static_cast<std::size_t>(*value);
      break;
    case DxfValueType::Bool:
    case DxfValueType::Int8: size = 1; break;
    case DxfValueType::Int16: size = 2; break;
    case DxfValueType::Int32: size = 4; break;
    case DxfValueType::Point: size = 24; break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
    case DxfValueType::Int64:
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: size = 8; break;  // ids as handles
    default: throw QeError(eQeInvalidGroupCode);
  }
  return room < size ? 0 : size;
}

// One item of a walk over an xrecord's bytes, valid until the walk moves
// on. Its value is read in place; a text through its code page only where
// it is asked for.
class QeDbRoundTripItem {
public:
  explicit QeDbRoundTripItem(const QeDbXrecord* xrecord);
  QeDbRoundTripItem(const QeDbRoundTripItem&) = delete;
  QeDbRoundTripItem& operator=(const QeDbRoundTripItem&) = delete;

  int code() const { return m_code; }
  DxfValueType type() const { return m_type; }
  // A text item's stored bytes in the classic layout (false in the newer
  // one): a key compared as it is stored, where isPlain says they read as
  // themselves.
  bool storedBytes(std::string_view& bytes) const {
    if (!isStringValueType(m_type) || !m_classic) return false;
    const std::uint8_t* stored = value(2);
    bytes = std::string_view(reinterpret_cast<const char*>(stored + 3),
                             static_cast<std::size_t>(stored[0] | (stored[1] << 8)));
    return true;
  }
  // Whether each byte up to a NUL is its own character (1..0x7F, no
  // escape): such text reads alike in every code page. Else text() reads it.
  static bool isPlain(std::string_view bytes);
  // A text item's characters as getString reads them.
  std::u16string_view text();
  // The value of an item of that type (eQeInvalidIndex where the item is
  // smaller).
  std::int8_t int8() const { return static_cast<std::int8_t>(value(1)[0]); }
  std::int16_t int16() const {
    const std::uint8_t* p = value(2);
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
  }
  std::int32_t int32() const {
    const std::uint8_t* p = value(4);
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  }
  double real() const { return readCheckedDouble(value(8)); }

  // The walk's steps: the first item (false when there is none), the next.
  // The errors are the iterator's: eQeInvalidIndex for an item that runs
  // past the bytes, eQeInvalidGroupCode when stepping over an untyped one.
  bool first() {
    m_pos = 0;
    if (m_total == 0) return false;
    reach();
    return true;
  }
  bool next() {
    if (m_type == DxfValueType::None) throw QeError(eQeInvalidGroupCode);
    m_pos += 2 + m_size;
    if (m_pos >= m_total) return false;
    reach();
    return true;
  }

private:
  void reach() {
    if (!(m_pos + 1 < m_total)) throw QeError(eQeInvalidIndex);
    m_code = static_cast<std::int16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_size = qedbXrecordItemValueSize(m_data, m_total, m_pos, m_classic, m_type);
    // A typed item's bytes are checked as it is reached, as reading it into
    // a result buffer checks them.
    if (m_size == 0 && m_type != DxfValueType::None) throw QeError(eQeInvalidIndex);
  }
  const std::uint8_t* value(std::size_t size) const {
    if (m_type == DxfValueType::None || m_size < size) throw QeError(eQeInvalidIndex);
    return m_data + m_pos + 2;
  }

  const QeDbXrecord* m_xrecord;
  const std::uint8_t* m_data;
  std::size_t m_total;
  std::size_t m_pos = 0;
  std::size_t m_size = 0;
  int m_code = 0;
  DxfValueType m_type = DxfValueType::None;
  bool m_classic;
  QeDbXrecordIteratorPtr m_iterator;  // made for a text that reads through its page
  std::u16string m_scratch;
};

// The object's round-trip xrecord, open for write; null when it has none
// (or an entry of another class holds its key).
QeDbXrecordPtr qedbRoundTripXrecord(QeDbObject* object);

// Removes the object's round-trip xrecord, which the caller holds open.
void qedbDropRoundTrip(QeDbObject* object, QeDbXrecordPtr& xrecord);

// Calls `take(item)` with each item of the xrecord in order until it
// answers false; false when the xrecord holds none. An item whose bytes run
// past the buffer raises eQeInvalidIndex as the iterator does.
template <class Take>
bool qedbForEachRoundTripItem(const QeDbXrecord* xrecord, Take&& take);

// Whether every item of the xrecord, from the first, is typed and ends
// within its bytes, the last at their end: then no walk over them (the one
// above, an iterator's, a chain's) raises anything, wherever it stops.
bool qedbXrecordItemsWhole(const QeDbXrecord* xrecord);

// The iterator's current item written into `rb` (code and value).
void qedbXrecordItemInto(QeDbXrecordIteratorImpl& it, QeResBuf& rb);

// The current item's text (a text item's) as read by getString, in
// `scratch` or a view of it.
std::u16string_view qedbXrecordTextView(QeDbXrecordIteratorImpl& it, std::u16string& scratch);



template <class Take>
bool qedbForEachRoundTripItem(const QeDbXrecord* xrecord, Take&& take) {
  QeDbRoundTripItem item(xrecord);
  if (!item.first()) return false;
  do {
    if (!take(item)) break;
  } while (item.next());
  return true;
}
