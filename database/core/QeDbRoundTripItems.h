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
  bool storedBytes(std::string_view& bytes) const;
  // Whether each byte up to a NUL is its own character (1..0x7F, no
  // escape): such text reads alike in every code page. Else text() reads it.
  static bool isPlain(std::string_view bytes);
  // A text item's characters as getString reads them.
  std::u16string_view text();
  // The value of an item of that type (eQeInvalidIndex where the item is
  // smaller).
  std::int8_t int8() const;
  std::int16_t int16() const;
  std::int32_t int32() const;
  double real() const;

  // The walk's steps: the first item (false when there is none), the next.
  // The errors are the iterator's: eQeInvalidIndex for an item that runs
  // past the bytes, eQeInvalidGroupCode when stepping over an untyped one.
  bool first();
  bool next();

private:
  void reach();
  const std::uint8_t* value(std::size_t size) const;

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

// The iterator's current item written into `rb` (code and value).
void qedbXrecordItemInto(QeDbXrecordIteratorImpl& it, QeResBuf& rb);

// The current item's text (a text item's) as read by getString, in
// `scratch` or a view of it.
std::u16string_view qedbXrecordTextView(QeDbXrecordIteratorImpl& it, std::u16string& scratch);

// Size of the value of the item whose code is at `pos`, and its type; 0
// when the code or the value does not fit or the code is untyped.
std::size_t qedbXrecordItemValueSize(const std::uint8_t* data, std::size_t total, std::size_t pos, bool classic,
                                     DxfValueType& type);

template <class Take>
bool qedbForEachRoundTripItem(const QeDbXrecord* xrecord, Take&& take) {
  QeDbRoundTripItem item(xrecord);
  if (!item.first()) return false;
  do {
    if (!take(item)) break;
  } while (item.next());
  return true;
}
