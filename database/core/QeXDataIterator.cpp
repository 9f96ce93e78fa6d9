/*
 * Walks a byte buffer of extended-data items and reads or rewrites them in place; an item is one
 * type byte, its group code less 1000, followed by its payload. The getters check the payload
 * against the bytes left and leave the position alone, and so do the typed setters, which all
 * resize the item through one routine. The resource-buffer and DXF methods move past the item they
 * handled, so they can be called in a loop. Edits that change an item's size also shift the range
 * end, unless the range is the whole buffer.
 */
#include "database/core/QeXDataIterator.h"

#include <algorithm>
#include <cstring>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeError.h"

namespace {

constexpr int kFirstCode = 1000;

// Turns a double with exponent bits 0 or 0x7FF into 0.0, which drops subnormals, infinities and
// NaNs; negative zero comes out as plain zero.
double usable(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  const std::uint64_t exponent = (bits >> 52) & 0x7FF;
  return exponent == 0 || exponent == 0x7FF ? 0.0 : value;
}

template <class T>
T raw(const std::uint8_t* p) {
  // Payloads start right after a type byte and so at any address; copying the bytes avoids a
  // misaligned read.
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace

QeXDataIterator::QeXDataIterator(std::vector<std::uint8_t>& data, bool classic, std::size_t begin,
                                 std::size_t rangeEnd)
    : m_data(data), m_classic(classic), m_begin(begin), m_pos(begin), m_end(rangeEnd) {}

int QeXDataIterator::curRestype() const {
  if (done()) throw QeError(eQeInvalidIndex);
  return kFirstCode + m_data[m_pos];
}

std::size_t QeXDataIterator::curItemSize() const {
  if (done()) throw QeError(eQeInvalidIndex);
  return qedbXDataItemSize(m_data.data() + m_pos, m_data.size() - m_pos, m_classic);
}

// The item size counts the type byte too, so adding it lands on the next item's type byte. At the
// end this throws rather than staying put.
void QeXDataIterator::next() { m_pos += curItemSize(); }

// Gives the payload start once `size` bytes are known to follow the type byte. It does not compare
// the type, so the caller picks the getter that fits curRestype().
const std::uint8_t* QeXDataIterator::value(std::size_t size) const {
  if (done()) throw QeError(eQeInvalidIndex);
  // Unsigned and against the bytes left: a damaged length never reads past.
  if (size > m_data.size() - m_pos - 1) throw QeError(eQeEndOfFile);
  return m_data.data() + m_pos + 1;
}

QeString QeXDataIterator::getString(QeDbDatabase* db) const {
  const std::size_t size = curItemSize();
  return qedbDecodeXDataItem(m_data.data() + m_pos, size, m_classic, db)->getString();
}

QeDbHandle QeXDataIterator::getHandle() const { return QeDbHandle(qedbXDataHandleAt(value(8), m_classic)); }
std::int16_t QeXDataIterator::getInt16() const { return raw<std::int16_t>(value(2)); }
std::int32_t QeXDataIterator::getInt32() const { return raw<std::int32_t>(value(4)); }
std::int64_t QeXDataIterator::getInt64() const { return raw<std::int64_t>(value(8)); }
double QeXDataIterator::getDouble() const { return usable(raw<double>(value(8))); }

QeGePoint3d QeXDataIterator::getPoint3d() const {
  const std::uint8_t* p = value(24);
  return QeGePoint3d(usable(raw<double>(p)), usable(raw<double>(p + 8)), usable(raw<double>(p + 16)));
}

QeBinaryData QeXDataIterator::getBinaryChunk() const {
  // The first payload byte is the length. It is checked alone, then together with the data it
  // announces: for a length of 3, value(4) must succeed before 3 bytes are copied.
  const std::uint8_t* p = value(1);
  const std::size_t n = p[0];
  QeBinaryData out;
  out.assign(value(1 + n) + 1, n);
  return out;
}

QeResBufPtr QeXDataIterator::currentResBuf(QeDbDatabase* db) {
  const std::size_t size = curItemSize();
  // With layer handles kept, the item is decoded without a database and its text is then set from
  // the raw handle. That has to happen before the position moves, as getHandle() reads at the
  // current item.
  const bool handleText = m_keepLayerHandles && groupCodeValueType(curRestype()) == DxfValueType::LayerName;
  QeResBufPtr rb = qedbDecodeXDataItem(m_data.data() + m_pos, size, m_classic, handleText ? nullptr : db);
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::LayerName:
      if (handleText) rb->setString(getHandle().toString());
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      rb->setDouble(usable(rb->getDouble()));
      break;
    case DxfValueType::Point: {
      const QeGePoint3d p = rb->getPoint3d();
      rb->setPoint3d(QeGePoint3d(usable(p.x), usable(p.y), usable(p.z)));
      break;
    }
    default:
      break;
  }
  m_pos += size;
  return rb;
}

void QeXDataIterator::replaceCurrent(const std::vector<std::uint8_t>& items) {
  // At the end there is nothing to erase, so the new items are simply inserted.
  const std::size_t old = done() ? 0 : curItemSize();
  const auto at = m_data.begin() + static_cast<std::ptrdiff_t>(m_pos);
  m_data.erase(at, at + static_cast<std::ptrdiff_t>(old));
  m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), items.begin(), items.end());
  // Adding before subtracting keeps the unsigned sum right when the data shrinks: end 40 with a
  // 9-byte item replaced by 5 bytes gives 36.
  if (m_end != kWhole) m_end = m_end + items.size() - old;
  m_pos += items.size();
}

// Makes the current item hold exactly `size` payload bytes, or adds a new one at the end, and
// returns where to write them. Rewriting a 2-byte payload as a double inserts 6 bytes after it, so
// later items move up intact. The pointer is good only until the buffer next changes size, and the
// caller must overwrite every filler byte.
std::uint8_t* QeXDataIterator::reserve(int code, std::size_t size) {
  if (m_pos > m_data.size()) throw QeError(eQeInvalidIndex);
  constexpr std::uint8_t kFill = 0xCD;
  const std::size_t before = m_data.size();
  if (done()) {
    m_data.insert(m_data.end(), size + 1, kFill);
  } else {
    const std::size_t old = curItemSize() - 1;
    const auto payloadEnd = m_data.begin() + static_cast<std::ptrdiff_t>(m_pos + 1 + old);
    if (size > old)
      m_data.insert(payloadEnd, size - old, kFill);
    else
      m_data.erase(payloadEnd - static_cast<std::ptrdiff_t>(old - size), payloadEnd);
  }
  // Unsigned: a shrinking item moves the range end back.
  if (m_end != kWhole) m_end += m_data.size() - before;
  m_data[m_pos] = static_cast<std::uint8_t>(code - kFirstCode);
  return m_data.data() + m_pos + 1;
}

template <class T>
void QeXDataIterator::setRaw(int code, const T& value) {
  std::memcpy(reserve(code, sizeof(T)), &value, sizeof(T));
}

void QeXDataIterator::setInt8(int code, std::int8_t v) { setRaw(code, v); }
void QeXDataIterator::setInt16(int code, std::int16_t v) { setRaw(code, v); }
void QeXDataIterator::setInt32(int code, std::int32_t v) { setRaw(code, v); }
void QeXDataIterator::setInt64(int code, std::int64_t v) { setRaw(code, v); }
void QeXDataIterator::setDouble(int code, double v) { setRaw(code, v); }

void QeXDataIterator::setPoint3d(int code, const QeGePoint3d& point) {
  // As an array the three doubles go through setRaw as one 24-byte payload, x first.
  const double xyz[3] = {point.x, point.y, point.z};
  setRaw(code, xyz);
}

void QeXDataIterator::setBinaryChunk(int code, const QeBinaryData& bytes) {
  // The length has to fit its single byte. Checking before reserve() leaves the current item
  // untouched on failure.
  if (bytes.size() > 255) throw QeError(eQeInvalidInput);
  std::uint8_t* p = reserve(code, 1 + bytes.size());
  p[0] = static_cast<std::uint8_t>(bytes.size());
  if (bytes.size()) std::memcpy(p + 1, bytes.data(), bytes.size());
}

void QeXDataIterator::setString(int code, const QeString& text) {
  std::vector<std::uint8_t> item;
  qedbEncodeXDataItem(QeResBuf::newString(code, text).get(), m_classic, item, nullptr);
  // The encoded item starts with its own type byte; that is skipped, since reserve() writes it
  // from the code.
  std::memcpy(reserve(code, item.size() - 1), item.data() + 1, item.size() - 1);
}

void QeXDataIterator::setHandle(int code, const QeDbHandle& handle) {
  std::uint8_t* p = reserve(code, 8);
  // Most significant byte first: handle 0x1A2 ends in the bytes 01 A2, after six zeros.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(handle.value() >> (8 * (7 - i)));
}

void QeXDataIterator::setCurResbuf(const QeResBuf* rb, QeDbDatabase* db) {
  if (!rb) throw QeError(eQeNullObjectPointer);
  if (m_keepLayerHandles && groupCodeValueType(rb->restype()) == DxfValueType::LayerName) {
    setHandle(rb->restype(), QeDbHandle::fromString(rb->getString()));
    // setHandle() leaves the position on the item, so the step is made here, by the size of the
    // item as just written.
    m_pos += curItemSize();
    return;
  }
  std::vector<std::uint8_t> items;
  // Binary data longer than one item holds comes out as several items.
  qedbEncodeXDataItem(rb, m_classic, items, db);
  replaceCurrent(items);
}

bool QeXDataIterator::writeItemDxf(QeDbDxfFiler* filer, QeDbDatabase* db) {
  const int code = curRestype();
  // False means nothing was written and the position has not moved; a caller that goes on must
  // step over the item itself.
  if (groupCodeValueType(code) == DxfValueType::None) return false;
  const std::size_t size = curItemSize();
  qedbWriteXDataItemDxf(m_data.data() + m_pos, size, m_classic, db, filer);
  m_pos += size;
  return true;
}

bool QeXDataIterator::readItemDxf(QeDbDxfFiler* filer, QeDbDatabase* db) {
  const int code = filer->nextItem();
  // The code is only peeked at: pushed back, it is there for readRb() to read with its value, or
  // for the caller when it is no extended-data code (1000 to 1071).
  filer->pushBackItem();
  if (code < kFirstCode || code > kFirstCode + 71 || groupCodeValueType(code) == DxfValueType::None) return false;
  QeResBufPtr rb = filer->readRb();
  if (rb.isNull()) return false;
  setCurResbuf(rb.get(), db);
  return true;
}
