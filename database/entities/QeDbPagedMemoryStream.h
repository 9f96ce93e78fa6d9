#pragma once
// A stream over a chain of fixed-size pages in memory (the storage of the
// copy filers, the id streams of an explode and of id mappings), and the
// copy filer that files plain values into it.

#include <cstddef>
#include <cstdint>

#include "database/core/QeDbFiler.h"
#include "geometry/QeGeScale3d.h"

class QeMemoryStreamImpl {
public:
  // 1024 bytes a page for the copy filers, 256 for id streams.
  explicit QeMemoryStreamImpl(std::uint32_t pageSize = 1024);
  ~QeMemoryStreamImpl();
  QeMemoryStreamImpl(const QeMemoryStreamImpl&) = delete;
  QeMemoryStreamImpl& operator=(const QeMemoryStreamImpl&) = delete;

  // A page after the last one (current when there was none); eQeOutOfMemory when memory fails.
  void addPage();
  bool atEnd() const { return m_position >= m_length; }
  // origin 0 start, 1 position, 2 length (others eQeInvalidInput); beyond the length eQeEndOfFile.
  void seek(std::int64_t offset, int origin);
  std::uint64_t tell() const { return m_position; }
  std::uint64_t length() const { return m_length; }
  std::uint64_t pageCount() const { return m_pageCount; }
  std::uint32_t pageSize() const { return m_pageSize; }
  // Copies n bytes from the position (46 past the length).
  void getBytes(void* buffer, std::size_t n);
  void putByte(std::uint8_t b);
  void putBytes(const void* buffer, std::size_t n);
  void freePages();

private:
  struct Page {
    Page* next;
    Page* previous;
    std::uint64_t offset;
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  };
  std::uint32_t inPage() const { return static_cast<std::uint32_t>(m_position % m_pageSize); }
  Page* pageAt(std::uint64_t position) const;

  std::uint64_t m_pageCount = 0;
  Page* m_first = nullptr;
  Page* m_current = nullptr;
  Page* m_last = nullptr;
  std::uint64_t m_position = 0;
  std::uint64_t m_length = 0;
  std::uint32_t m_pageSize;
};

// DWG copy filer over a paged stream: little-endian values without padding,
// strings as a 16-bit unit count and UTF-16 units, ids pointer-sized. The
// form for cloning answers null for ownership ids, so that a clone does not
// take over what its source owns.
class QeDbDwgPagedCopyFiler : public QeDbDwgFiler {
public:
  explicit QeDbDwgPagedCopyFiler(bool forClone = false, std::uint32_t pageSize = 1024)
      : m_stream(pageSize), m_forClone(forClone) {}

  int filerType() const override { return QeDbFilerType_kCopy; }
  QeDbDatabase* database() const override { return m_database; }
  void setDatabase(QeDbDatabase* db) { m_database = db; }
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  std::int64_t bytesRemaining() const override {
    return static_cast<std::int64_t>(m_stream.length() - m_stream.tell());
  }
  void rewind() { m_stream.seek(0, 0); }
  std::int64_t tell() const override { return static_cast<std::int64_t>(m_stream.tell()); }
  void seek(std::int64_t offset, int from) override { m_stream.seek(offset, from); }
  std::uint32_t tellLow() const { return static_cast<std::uint32_t>(m_stream.tell()); }
  QeMemoryStreamImpl& stream() { return m_stream; }

  bool rdBool() override;
  std::uint8_t rdBoolByte() override;
  std::int8_t rdInt8() override { return get<std::int8_t>(); }
  std::uint8_t rdUInt8() override { return get<std::uint8_t>(); }
  std::int16_t rdInt16() override { return get<std::int16_t>(); }
  std::int32_t rdInt32() override { return get<std::int32_t>(); }
  std::int64_t rdInt64() override { return get<std::int64_t>(); }
  double rdDouble() override { return get<double>(); }
  QeString rdString() override;
  void rdBytes(void* buffer, std::uint32_t count) override { m_stream.getBytes(buffer, count); }
  QeDbHandle rdDbHandle() override { return QeDbHandle(get<std::uint64_t>()); }
  QeDbObjectId rdSoftOwnershipId() override;
  QeDbObjectId rdHardOwnershipId() override;
  QeDbObjectId rdHardPointerId() override { return rdId(); }
  QeDbObjectId rdSoftPointerId() override { return rdId(); }
  QeGePoint2d rdPoint2d() override;
  QeGePoint3d rdPoint3d() override;
  QeGeVector3d rdVector3d() override;
  QeGeScale3d rdScale();

  void wrBool(bool value) override { m_stream.putByte(value ? 1 : 0); }
  void wrBoolByte(std::uint8_t byte) override { m_stream.putByte(byte); }
  void wrInt8(std::int8_t value) override { put(value); }
  void wrUInt8(std::uint8_t value) override { put(value); }
  void wrInt16(std::int16_t value) override { put(value); }
  void wrInt32(std::int32_t value) override { put(value); }
  void wrInt64(std::int64_t value) override { put(value); }
  void wrDouble(double value) override { put(value); }
  void wrString(const QeString& value) override;
  void wrBytes(const void* buffer, std::uint32_t count) override { m_stream.putBytes(buffer, count); }
  void wrDbHandle(const QeDbHandle& value) override { put<std::uint64_t>(value.value()); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { wrId(id); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { wrId(id); }
  void wrHardPointerId(const QeDbObjectId& id) override { wrId(id); }
  void wrSoftPointerId(const QeDbObjectId& id) override { wrId(id); }
  void wrPoint2d(const QeGePoint2d& value) override;
  void wrPoint3d(const QeGePoint3d& value) override;
  void wrVector3d(const QeGeVector3d& value) override;
  void wrScale(const QeGeScale3d& value);

private:
  static constexpr int QeDbFilerType_kCopy = 1;
  QeDbObjectId rdId();
  void wrId(const QeDbObjectId& id);
  template <class T>
  void put(const T& v) {
    m_stream.putBytes(&v, sizeof(T));
  }
  template <class T>
  T get() {
    T v{};
    m_stream.getBytes(&v, sizeof(T));
    return v;
  }

  QeMemoryStreamImpl m_stream;
  QeDbDatabase* m_database = nullptr;
  bool m_forClone;
};
