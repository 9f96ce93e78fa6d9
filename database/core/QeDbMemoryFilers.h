#pragma once
// In-memory DWG filers of the object model: the copy filer (assignFrom,
// cloning, id translation), the id-translating undo filer and the
// owner-update filer. Their data never leave the process:
// values are little-endian raw bytes, ids and classes pointer-sized, strings
// a 32-bit unit count and UTF-16 units. Every read is bounded by the bytes
// that remain (eQeEndOfFile).

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"

// The byte layer over a buffer chosen by the derived filer.
template <class Base>
class QeDbMemFilerT : public Base {
public:
  QeDbDatabase* database() const override { return m_database; }
  void setDatabase(QeDbDatabase* db) { m_database = db; }
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = m_maintenance;
    return m_version;
  }
  void setVersion(int version, int maintenance) {
    m_version = version;
    m_maintenance = maintenance;
  }
  std::int64_t bytesRemaining() const override {
    const std::vector<std::uint8_t>* b = readBuffer();
    return b ? static_cast<std::int64_t>(b->size() - m_pos) : 0;
  }

  bool rdBool() override { return get<std::uint8_t>() != 0; }
  std::uint8_t rdBoolByte() override { return get<std::uint8_t>(); }
  std::int8_t rdInt8() override { return get<std::int8_t>(); }
  std::uint8_t rdUInt8() override { return get<std::uint8_t>(); }
  std::int16_t rdInt16() override { return get<std::int16_t>(); }
  std::int32_t rdInt32() override { return get<std::int32_t>(); }
  std::int64_t rdInt64() override { return get<std::int64_t>(); }
  double rdDouble() override { return get<double>(); }
  QeString rdString() override {
    const std::int32_t n = get<std::int32_t>();
    if (n < 0 || static_cast<std::int64_t>(n) * 2 > bytesRemaining()) throw QeError(eQeEndOfFile);
    std::u16string text(static_cast<size_t>(n), u'\0');
    rdBytes(text.data(), static_cast<std::uint32_t>(n) * 2);
    return QeString(std::u16string_view(text));
  }
  void rdBytes(void* buffer, std::uint32_t count) override {
    const std::vector<std::uint8_t>* b = readBuffer();
    if (!b || count > b->size() - m_pos) throw QeError(eQeEndOfFile);
    if (count) std::memcpy(buffer, b->data() + m_pos, count);
    m_pos += count;
  }
  QeDbHandle rdDbHandle() override { return QeDbHandle(get<std::uint64_t>()); }
  QeDbObjectId rdSoftOwnershipId() override { return rdId(); }
  QeDbObjectId rdHardOwnershipId() override { return rdId(); }
  QeDbObjectId rdHardPointerId() override { return rdId(); }
  QeDbObjectId rdSoftPointerId() override { return rdId(); }

  void wrBool(bool v) override { put<std::uint8_t>(v ? 1 : 0); }
  void wrBoolByte(std::uint8_t byte) override { put<std::uint8_t>(byte); }
  void wrInt8(std::int8_t v) override { put(v); }
  void wrUInt8(std::uint8_t v) override { put(v); }
  void wrInt16(std::int16_t v) override { put(v); }
  void wrInt32(std::int32_t v) override { put(v); }
  void wrInt64(std::int64_t v) override { put(v); }
  void wrDouble(double v) override { put(v); }
  void wrString(const QeString& v) override {
    put<std::int32_t>(v.length());
    wrBytes(v.c_str(), static_cast<std::uint32_t>(v.length()) * 2);
  }
  void wrBytes(const void* buffer, std::uint32_t count) override {
    std::vector<std::uint8_t>* b = writeBuffer();
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    if (b && count) b->insert(b->end(), p, p + count);
  }
  void wrDbHandle(const QeDbHandle& v) override { put<std::uint64_t>(v.value()); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { wrId(id); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { wrId(id); }
  void wrHardPointerId(const QeDbObjectId& id) override { wrId(id); }
  void wrSoftPointerId(const QeDbObjectId& id) override { wrId(id); }

  // Pointer-sized values: ids are stub addresses, classes descriptor addresses.
  QeDbObjectId rdRawId() { return QeDbObjectId(reinterpret_cast<QeDbStub*>(get<std::uintptr_t>())); }
  void wrRawId(const QeDbObjectId& id) { put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(id.stub())); }
  QeRxClass* rdClassPtr() { return reinterpret_cast<QeRxClass*>(get<std::uintptr_t>()); }
  void wrClassPtr(QeRxClass* cls) { put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(cls)); }

  std::int64_t tell() const override { return static_cast<std::int64_t>(m_pos); }
  void seek(std::size_t pos) { m_pos = pos; }
  // Outside the data raises eQeInvalidInput: the end of the data is as far
  // as a read or write may start.
  void seek(std::int64_t offset, int from) override {
    const std::vector<std::uint8_t>* b = readBuffer();
    const std::int64_t end = b ? static_cast<std::int64_t>(b->size()) : 0;
    const std::int64_t base = from == 0 ? 0 : from == 1 ? static_cast<std::int64_t>(m_pos) : end;
    if (offset < -base || offset > end - base) throw QeError(eQeInvalidInput);
    m_pos = static_cast<std::size_t>(base + offset);
  }

protected:
  virtual std::vector<std::uint8_t>* writeBuffer() = 0;
  virtual const std::vector<std::uint8_t>* readBuffer() const = 0;
  virtual QeDbObjectId rdId() { return rdRawId(); }
  virtual void wrId(const QeDbObjectId& id) { wrRawId(id); }

  template <class T>
  void put(const T& v) {
    wrBytes(&v, sizeof(T));
  }
  template <class T>
  T get() {
    T v;
    rdBytes(&v, sizeof(T));
    return v;
  }

  QeDbDatabase* m_database = nullptr;
  int m_version = QeDbVersion::kCurrent;
  int m_maintenance = QeDbVersion::kCurrentMaintenance;
  std::size_t m_pos = 0;
};

// Copy filer over one growing buffer: what is written is read back after a rewind.
class QeDbCopyFiler : public QeDbMemFilerT<QeDbDwgFiler> {
public:
  explicit QeDbCopyFiler(QeDbDatabase* db = nullptr, int type = QeDbFilerType::kCopy) : m_type(type) {
    m_database = db;
  }
  int filerType() const override { return m_type; }
  // Copy filers live on the stack or inside their user: not counted.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  void rewind() { m_pos = 0; }
  // Empties the data.
  void reset() {
    m_bytes.clear();
    m_pos = 0;
  }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

protected:
  std::vector<std::uint8_t>* writeBuffer() override { return &m_bytes; }
  const std::vector<std::uint8_t>* readBuffer() const override { return &m_bytes; }

  std::vector<std::uint8_t> m_bytes;
  int m_type;
};

// Copy filer whose id reads answer the mapped id (kind 4).
class QeDbUndoXlateFiler : public QeDbCopyFiler {
public:
  explicit QeDbUndoXlateFiler(QeDbDatabase* db) : QeDbCopyFiler(db, QeDbFilerType::kIdXlate) {}
  std::map<QeDbStub*, QeDbStub*>& idMap() { return m_map; }

protected:
  QeDbObjectId rdId() override {
    const QeDbObjectId id = rdRawId();
    auto it = m_map.find(id.stub());
    return it == m_map.end() ? id : QeDbObjectId(it->second);
  }

private:
  std::map<QeDbStub*, QeDbStub*> m_map;
};

// Id walker (kind 7): writes nothing; ownership references of the written
// object get the filer's owner id.
class OwnerIdUpdateFiler : public QeDbCopyFiler {
public:
  OwnerIdUpdateFiler(QeDbDatabase* db, const QeDbObjectId& owner)
      : QeDbCopyFiler(db, QeDbFilerType::kIdFiler), m_owner(owner) {}
  void wrSoftOwnershipId(const QeDbObjectId& id) override { setOwnerOf(id); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { setOwnerOf(id); }
  void wrHardPointerId(const QeDbObjectId&) override {}
  void wrSoftPointerId(const QeDbObjectId&) override {}
  void wrBytes(const void*, std::uint32_t) override {}

private:
  void setOwnerOf(const QeDbObjectId& id);
  QeDbObjectId m_owner;
};
