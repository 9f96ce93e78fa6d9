/*
 * Keeps filer data in memory so that a test can write values, read them back and look at the raw
 * result in between. The DWG filer appends raw bytes at the end of one vector and reads from a
 * separate position, so a write never disturbs a read in progress. The DXF filer appends code and
 * value pairs; nextItem moves to a group, and the typed readers then take their value from that
 * same group. Neither stores type tags that a reader could follow, so reads must ask for the types
 * in the order they were written. The two recover classes at the end stand in for a filer that has
 * a controller.
 */
#pragma once
// Filers over memory for the core tests: a DWG filer that writes typed
// values into a byte vector and reads them back, and a DXF filer that keeps
// a list of groups.

#include <cstring>
#include <stdexcept>
#include <variant>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeError.h"

// Values lie packed in the byte order and width of the running machine, with no alignment or
// padding between them. A bool followed by a double takes 1 + 8 = 9 bytes. This is not the
// bit-packed layout of a drawing file, so the bytes only make sense to this same filer.
class MemoryDwgFiler : public QeRxObjectImpl<QeDbUndoFiler> {
public:
  int version = 31;
  QeDbDatabase* db = nullptr;
  std::vector<std::uint8_t> bytes;
  // Index of the next byte to read. Writers leave it alone, so after writing into a new filer the
  // first read starts at byte 0 without a rewind.
  size_t pos = 0;
  // Classes met by wrClass, in order of writing. The bytes hold only an index into this list, so
  // it must stay with them; rewind keeps it.
  std::vector<QeRxClass*> classes;

  QeDbDatabase* database() const override { return db; }
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = 8;
    return version;
  }
  std::int64_t bytesRemaining() const override { return static_cast<std::int64_t>(bytes.size() - pos); }
  void rewind() { pos = 0; }

  // Copies the object representation of v, so T must be trivially copyable. The width comes from
  // T: callers that need a fixed width name it, as wrString does for its length.
  template <class T>
  void put(const T& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  template <class T>
  T get() {
    // The check comes before the copy and before pos moves, so a short read throws error 46 and
    // leaves the position where it was. With 6 bytes held and pos at 4, a 4-byte read fails while
    // a 2-byte read still succeeds.
    if (pos + sizeof(T) > bytes.size()) throw QeError(46);
    T v;
    std::memcpy(&v, bytes.data() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }

  bool rdBool() override { return get<std::uint8_t>() != 0; }
  std::int8_t rdInt8() override { return get<std::int8_t>(); }
  std::uint8_t rdUInt8() override { return get<std::uint8_t>(); }
  std::int16_t rdInt16() override { return get<std::int16_t>(); }
  std::int32_t rdInt32() override { return get<std::int32_t>(); }
  std::int64_t rdInt64() override { return get<std::int64_t>(); }
  double rdDouble() override { return get<double>(); }
  // The text is a 32-bit count of UTF-16 units and then the units, with no terminator. A
  // one-letter string takes 4 + 2 = 6 bytes and an empty one just the 4 of its count.
  QeString rdString() override {
    const std::int32_t n = get<std::int32_t>();
    std::u16string s;
    for (int i = 0; i < n; ++i) s.push_back(get<char16_t>());
    return QeString(std::u16string_view(s));
  }
  void rdBytes(void* buffer, std::uint32_t count) override {
    if (pos + count > bytes.size()) throw QeError(46);
    std::memcpy(buffer, bytes.data() + pos, count);
    pos += count;
  }
  QeDbHandle rdDbHandle() override { return QeDbHandle(get<std::uint64_t>()); }
  // The id travels as the address of its stub, so it is good only within this process and while
  // the database that owns the stub is alive. All four kinds of reference share this form; the
  // bytes don't tell ownership from pointer.
  QeDbObjectId readId() { return QeDbObjectId(reinterpret_cast<QeDbStub*>(get<std::uintptr_t>())); }
  QeDbObjectId rdSoftOwnershipId() override { return readId(); }
  QeDbObjectId rdHardOwnershipId() override { return readId(); }
  QeDbObjectId rdHardPointerId() override { return readId(); }
  QeDbObjectId rdSoftPointerId() override { return readId(); }
  QeGePoint2d rdPoint2d() override {
    // The first coordinate is read in a statement of its own because C++ leaves the order of
    // evaluating arguments open. Two get calls in one argument list could swap x and y.
    const double x = get<double>();
    return QeGePoint2d(x, get<double>());
  }
  QeGePoint3d rdPoint3d() override {
    const double x = get<double>();
    const double y = get<double>();
    return QeGePoint3d(x, y, get<double>());
  }
  QeGeVector3d rdVector3d() override {
    const QeGePoint3d p = rdPoint3d();
    return QeGeVector3d(p.x, p.y, p.z);
  }

  void wrBool(bool v) override { put<std::uint8_t>(v ? 1 : 0); }
  void wrInt8(std::int8_t v) override { put(v); }
  void wrUInt8(std::uint8_t v) override { put(v); }
  void wrInt16(std::int16_t v) override { put(v); }
  void wrInt32(std::int32_t v) override { put(v); }
  void wrInt64(std::int64_t v) override { put(v); }
  void wrDouble(double v) override { put(v); }
  void wrString(const QeString& v) override {
    put<std::int32_t>(v.length());
    for (int i = 0; i < v.length(); ++i) put<char16_t>(v[i]);
  }
  void wrBytes(const void* buffer, std::uint32_t count) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + count);
  }
  void wrDbHandle(const QeDbHandle& v) override { put<std::uint64_t>(v.value()); }
  void writeId(const QeDbObjectId& id) { put<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(id.stub())); }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { writeId(id); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { writeId(id); }
  void wrHardPointerId(const QeDbObjectId& id) override { writeId(id); }
  void wrSoftPointerId(const QeDbObjectId& id) override { writeId(id); }
  void wrPoint2d(const QeGePoint2d& p) override {
    put(p.x);
    put(p.y);
  }
  void wrPoint3d(const QeGePoint3d& p) override {
    put(p.x);
    put(p.y);
    put(p.z);
  }
  void wrVector3d(const QeGeVector3d& v) override { wrPoint3d(QeGePoint3d(v.x, v.y, v.z)); }

  // Appends without looking for an earlier entry, so a class written twice gets two indexes, both
  // leading to the same class.
  void wrClass(QeRxClass* cls) override {
    classes.push_back(cls);
    put<std::int32_t>(static_cast<std::int32_t>(classes.size() - 1));
  }
  QeRxClass* rdClass() override {
    const std::int32_t i = get<std::int32_t>();
    // An index outside the list gives null instead of an exception, unlike a read past the end of
    // the bytes.
    return i >= 0 && static_cast<size_t>(i) < classes.size() ? classes[static_cast<size_t>(i)] : nullptr;
  }
};

// One DXF group as the recording filer keeps it.
struct DxfGroup {
  int code;
  // Whole numbers of all widths, and bools, share the 64-bit alternative. Handles and object ids
  // are kept as text and vectors as points. Reading with a type that doesn't match the alternative
  // held makes std::get throw std::bad_variant_access.
  std::variant<std::int64_t, double, QeString, QeGePoint3d, QeBinaryData> value;
};

// Reading goes in two steps: nextItem returns a code and advances pos, then one of the rd methods
// fetches the value at pos - 1. Several rd calls after one nextItem therefore return the same
// value.
class MemoryDxfFiler : public QeRxObjectImpl<QeDbDxfFiler> {
public:
  std::vector<DxfGroup> groups;
  size_t pos = 0;  // index of the next group to read
  int version = 31;
  bool includeDefaults = false;
  QeAuditInfo* audit = nullptr;
  QeDbDatabase* db = nullptr;

  QeDbDatabase* database() const override { return db; }
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = 8;
    return version;
  }
  bool includesDefaultValues() const override { return includeDefaults; }
  QeAuditInfo* auditInfo() const override { return audit; }

  int nextItem() override {
    if (pos >= groups.size()) return 0;  // past the end: like an end marker
    return groups[pos++].code;
  }
  void pushBackItem() override {
    if (pos > 0) --pos;
  }
  // Only peeks: the group that ends the data stays unread for the next caller. Code 0 starts
  // another object, 100 another subclass and 1001 extended data; running out of groups also counts
  // as an end.
  bool atSubclassDataEnd() override {
    if (pos >= groups.size()) return true;
    const int c = groups[pos].code;
    return c == 0 || c == 100 || c == 1001;
  }
  // Needs a nextItem first. At pos 0 the subtraction wraps round to the largest size_t, and at()
  // answers with std::out_of_range instead of reading outside the vector.
  const DxfGroup& current() const { return groups.at(pos - 1); }
  std::int64_t integer() const { return std::get<std::int64_t>(current().value); }

  bool rdBool() override { return integer() != 0; }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(integer()); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(integer()); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(integer()); }
  std::int64_t rdInt64() override { return integer(); }
  double rdDouble() override { return std::get<double>(current().value); }
  double rdAngle() override { return rdDouble(); }
  void rdString(QeString& value) override { value = std::get<QeString>(current().value); }
  QeDbHandle rdHandle() override { return QeDbHandle::fromString(std::get<QeString>(current().value)); }
  // Gives the null id without looking at the group, since no database is consulted here to turn
  // handle text into an id.
  QeDbObjectId rdObjectId() override { return QeDbObjectId(); }
  QeGePoint3d rdPoint3d() override { return std::get<QeGePoint3d>(current().value); }
  QeGeVector3d rdVector3d() override { return rdPoint3d().asVector(); }
  QeBinaryData rdBinaryChunk() override { return std::get<QeBinaryData>(current().value); }

  void add(int code, std::int64_t v) { groups.push_back({code, v}); }
  void add(int code, double v) { groups.push_back({code, v}); }
  void add(int code, const QeString& v) { groups.push_back({code, v}); }
  // The casts to std::int64_t in these writers pick the overload. A bool or a narrower integer
  // converts equally well to int64 and to double, so without the cast the call to add would be
  // ambiguous.
  void wrBool(int code, bool v) override { add(code, std::int64_t(v)); }
  void wrInt8(int code, std::int8_t v) override { add(code, std::int64_t(v)); }
  void wrUInt8(int code, std::uint8_t v) override { add(code, std::int64_t(v)); }
  void wrInt16(int code, std::int16_t v) override { add(code, std::int64_t(v)); }
  void wrUInt16(int code, std::uint16_t v) override { add(code, std::int64_t(v)); }
  void wrInt32(int code, std::int32_t v) override { add(code, std::int64_t(v)); }
  void wrUInt32(int code, std::uint32_t v) override { add(code, std::int64_t(v)); }
  void wrInt64(int code, std::int64_t v) override { add(code, v); }
  // The unnamed last argument is ignored here and in the writers for angles, points and vectors,
  // so values are kept at full double precision.
  void wrDouble(int code, double v, int) override { add(code, v); }
  void wrAngle(int code, double v, int) override { add(code, v); }
  void wrPoint3d(int code, const QeGePoint3d& p, int) override { groups.push_back({code, p}); }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override {
    groups.push_back({code, QeBinaryData(bytes, count)});
  }
  void wrVector3d(int code, const QeGeVector3d& v, int) override {
    // Stored as a point because the variant has no vector alternative; rdVector3d reads the point
    // and converts it back.
    groups.push_back({code, QeGePoint3d(v.x, v.y, v.z)});
  }
  void wrString(int code, const QeString& v) override { add(code, v); }
  void wrHandle(int code, const QeDbHandle& h) override { add(code, h.toString()); }
  void wrObjectId(int code, const QeDbObjectId& id) override { add(code, id.handle().toString()); }
};

// A drawing file read in recover mode: its controller has audit information.
class RecoverController : public QeDbFilerController {
public:
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
};
class RecoverFiler : public QeDbCopyFiler {
public:
  using QeDbCopyFiler::QeDbCopyFiler;
  QeDbFilerController* controller() const override { return recovering; }
  // Not owned. It is null until a test sets it, and the controller must outlive its use through
  // this filer.
  QeDbFilerController* recovering = nullptr;
};
