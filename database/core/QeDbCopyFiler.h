#pragma once
// Copy and page filers over byte streams: DWG filers whose data never leave
// the process. Every value is written as its raw little-endian bytes, with
// no bit coding and no handle translation; ids and classes are written as
// pointer-sized addresses (of the id's stub, of the descriptor); strings as
// a 16-bit unit count and UTF-16 units (a count of 0xFFFF is followed by the
// 32-bit count of a longer string). Reads are bounded by the stream's
// length (eQeEndOfFile).

#include <cstdint>
#include <cstring>
#include <string>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeStreamBuf.h"

class QeDbStub;

// The encoding over a stream, for any DWG filer interface.
template <class Base>
class QeDbStreamFilerT : public Base {
public:
  QeDbDatabase* database() const override { return m_database; }
  void setDatabase(QeDbDatabase* database) { m_database = database; }
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = QeDbVersion::kCurrentMaintenance;
    return QeDbVersion::kCurrent;
  }

  QeStreamBuf* stream() const { return m_stream.get(); }
  // Keeps a reference to the stream.
  void setStream(QeStreamBuf* stream) { m_stream = stream; }

  void seek(std::int64_t offset, int origin) override { m_stream->seek(offset, origin); }
  std::int64_t tell() const override { return static_cast<std::int64_t>(m_stream->tell()); }
  std::int64_t bytesRemaining() const override {
    if (m_stream.isNull()) return 0;
    const std::uint64_t length = m_stream->length();
    const std::uint64_t position = m_stream->tell();
    return position < length ? static_cast<std::int64_t>(length - position) : 0;
  }

  bool rdBool() override { return get<std::uint8_t>() != 0; }
  std::uint8_t rdBoolByte() override { return get<std::uint8_t>(); }
  std::int8_t rdInt8() override { return get<std::int8_t>(); }
  std::uint8_t rdUInt8() override { return get<std::uint8_t>(); }
  std::int16_t rdInt16() override { return get<std::int16_t>(); }
  std::int32_t rdInt32() override { return get<std::int32_t>(); }
  std::int32_t rdInt32Raw() override { return get<std::int32_t>(); }
  std::int64_t rdInt64() override { return get<std::int64_t>(); }
  double rdDouble() override { return get<double>(); }
  QeString rdString() override {
    std::uint32_t count = static_cast<std::uint16_t>(this->rdInt16());
    if (count == 0xFFFF) count = static_cast<std::uint32_t>(this->rdInt32());
    if (static_cast<std::int64_t>(count) * 2 > bytesRemaining()) throw QeError(eQeEndOfFile);
    std::u16string text(count, u'\0');
    if (count) rdBytes(text.data(), count * 2);
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return QeString(std::u16string_view(text));
  }
  void rdBytes(void* buffer, std::uint32_t count) override {
    if (!count) return;
    if (m_stream.isNull() || static_cast<std::int64_t>(count) > bytesRemaining()) throw QeError(eQeEndOfFile);
    m_stream->readBytes(buffer, count);
  }
  QeDbHandle rdDbHandle() override { return QeDbHandle(get<std::uint64_t>()); }
  QeDbObjectId rdSoftOwnershipId() override { return rdRawId(); }
  QeDbObjectId rdHardOwnershipId() override { return rdRawId(); }
  QeDbObjectId rdHardPointerId() override { return rdRawId(); }
  QeDbObjectId rdSoftPointerId() override { return rdRawId(); }

  void wrBool(bool value) override { put<std::uint8_t>(value ? 1 : 0); }
  void wrBoolByte(std::uint8_t byte) override { put<std::uint8_t>(byte); }
  void wrInt8(std::int8_t value) override { put(value); }
  void wrUInt8(std::uint8_t value) override { put(value); }
  void wrInt16(std::int16_t value) override { put(value); }
  void wrInt32(std::int32_t value) override { put(value); }
  void wrInt32Raw(std::int32_t value) override { put(value); }
  void wrInt64(std::int64_t value) override { put(value); }
  void wrDouble(double value) override { put(value); }
  void wrString(const QeString& value) override {
    const std::uint32_t count = static_cast<std::uint32_t>(value.length());
    if (count < 0xFFFF) {
      this->wrInt16(static_cast<std::int16_t>(count));
    } else {
      this->wrInt16(static_cast<std::int16_t>(-1));
      this->wrInt32(static_cast<std::int32_t>(count));
    }
    if (count) wrBytes(value.c_str(), count * 2);
  }
  void wrBytes(const void* buffer, std::uint32_t count) override {
    if (count && !m_stream.isNull()) m_stream->writeBytes(buffer, count);
  }
  void wrDbHandle(const QeDbHandle& value) override { put<std::uint64_t>(value.value()); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { wrRawId(id); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { wrRawId(id); }
  void wrHardPointerId(const QeDbObjectId& id) override { wrRawId(id); }
  void wrSoftPointerId(const QeDbObjectId& id) override { wrRawId(id); }

  // Pointer-sized values.
  QeDbObjectId rdRawId() { return QeDbObjectId(reinterpret_cast<QeDbStub*>(get<std::uintptr_t>())); }
  void wrRawId(const QeDbObjectId& id) { put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(id.stub())); }
  QeRxClass* rdClassPtr() { return reinterpret_cast<QeRxClass*>(get<std::uintptr_t>()); }
  void wrClassPtr(QeRxClass* cls) { put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(cls)); }

protected:
  template <class T>
  void put(const T& value) {
    wrBytes(&value, sizeof(T));
  }
  template <class T>
  T get() {
    T value{};
    rdBytes(&value, sizeof(T));
    return value;
  }

  QeSmartPtr<QeStreamBuf> m_stream;
  QeDbDatabase* m_database = nullptr;
};

using QeDbDwgFilerWithStreamBuf = QeDbStreamFilerT<QeDbDwgFiler>;

// Copy filer (filer type 1) over a given stream, or over a memory stream of
// its own (1024-byte pages) when given none. Made counted, under
// QeRxObjectImpl, or on the stack when its user keeps it.
class QeDbDwgCopyFiler : public QeDbDwgFilerWithStreamBuf {
public:
  explicit QeDbDwgCopyFiler(QeStreamBuf* stream = nullptr, QeDbDatabase* database = nullptr);
  int filerType() const override { return QeDbFilerType::kCopy; }
  // Back to the start of the data (to read what was written).
  void rewind() { m_stream->rewind(); }
};

// Page filer (filer type 5): the copy encoding; classes keep their
// transient values for paging only through it. Never counted.
class QeDbPageFiler : public QeDbDwgCopyFiler {
public:
  explicit QeDbPageFiler(QeStreamBuf* stream = nullptr, QeDbDatabase* database = nullptr)
      : QeDbDwgCopyFiler(stream, database) {}
  int filerType() const override { return QeDbFilerType::kPage; }
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
};

// A counted copy filer over the stream (its own memory stream when null).
QeSmartPtr<QeDbDwgCopyFiler> qedbNewCopyFiler(QeStreamBuf* stream = nullptr, QeDbDatabase* database = nullptr);
