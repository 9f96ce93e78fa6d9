#pragma once
// A cursor over the items of extended data kept as bytes (one application
// block of an object's store, or a whole item buffer): reads items in place,
// converts them to and from result buffers and DXF groups, and edits the
// buffer in place. Items follow the store's layouts: the classic one of
// files before the 2007 format and the wide one of everything else.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "database/core/QeDbHandle.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbDxfFiler;

class QeXDataIterator {
public:
  static constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

  // Over the bytes from begin up to rangeEnd (kWhole: the buffer's end).
  QeXDataIterator(std::vector<std::uint8_t>& data, bool classic, std::size_t begin = 0, std::size_t rangeEnd = kWhole);

  // No item left in the buffer / in the range.
  bool done() const { return m_pos >= m_data.size(); }
  bool doneInRange() const { return done() || m_pos >= rangeEnd(); }
  void start() { m_pos = m_begin; }
  // Past the current item (eQeInvalidGroupCode for a code without value type,
  // eQeEndOfFile for an item that does not fit the buffer).
  void next();

  // eQeInvalidIndex when there is no current item.
  int curRestype() const;
  // The current item's size, code byte included, checked against the buffer.
  std::size_t curItemSize() const;

  // Typed reads of the current item's value; each checks that the value
  // lies inside the buffer (eQeEndOfFile otherwise). Doubles
  // whose exponent bits are all 0 or all 1 read as 0.0.
  QeString getString(QeDbDatabase* db = nullptr) const;
  QeDbHandle getHandle() const;
  std::int16_t getInt16() const;
  std::int32_t getInt32() const;
  std::int64_t getInt64() const;
  double getDouble() const;
  QeGePoint3d getPoint3d() const;
  QeBinaryData getBinaryChunk() const;

  // Typed writes of the item at the position, replacing the item there or
  // appending at the end; none steps. The item is resized in place (new
  // room filled with 0xCD until written), the items after it keep their
  // bytes. A binary chunk holds at most 255 bytes (eQeInvalidInput).
  void setInt8(int code, std::int8_t value);
  void setInt16(int code, std::int16_t value);
  void setInt32(int code, std::int32_t value);
  void setInt64(int code, std::int64_t value);
  void setDouble(int code, double value);
  void setPoint3d(int code, const QeGePoint3d& point);
  void setBinaryChunk(int code, const QeBinaryData& bytes);
  void setString(int code, const QeString& text);
  void setHandle(int code, const QeDbHandle& handle);

  // With layer handles kept, layer items (1003) pass to and from result
  // buffers as the hexadecimal text of their handle, not the layer's name.
  void setKeepLayerHandles(bool keep) { m_keepLayerHandles = keep; }
  bool keepsLayerHandles() const { return m_keepLayerHandles; }

  // The current item as a result buffer; then steps.
  QeResBufPtr currentResBuf(QeDbDatabase* db);
  // Writes the result buffer as the item at the position (replacing the
  // item there, or appending at the end), then steps past what it wrote.
  // Binary chunks longer than one item holds become several items.
  void setCurResbuf(const QeResBuf* rb, QeDbDatabase* db);
  // The current item as one DXF group; then steps. False (no step) when the
  // item has no group here.
  bool writeItemDxf(QeDbDxfFiler* filer, QeDbDatabase* db);
  // The filer's next group as the item at the position; then steps. False
  // (nothing read into the buffer) for groups that are no extended data.
  bool readItemDxf(QeDbDxfFiler* filer, QeDbDatabase* db);

  std::size_t position() const { return m_pos; }
  std::size_t rangeEnd() const { return m_end == kWhole ? m_data.size() : m_end; }

private:
  const std::uint8_t* value(std::size_t size) const;
  void replaceCurrent(const std::vector<std::uint8_t>& items);
  // Makes the item at the position hold a payload of the size under the
  // code; returns the payload.
  std::uint8_t* reserve(int code, std::size_t size);
  template <class T>
  void setRaw(int code, const T& value);

  std::vector<std::uint8_t>& m_data;
  bool m_classic;
  std::size_t m_begin;
  std::size_t m_pos;
  std::size_t m_end;
  bool m_keepLayerHandles = false;
};
