#pragma once
// Filers: the streams through which database objects read and write their
// data. QeDbFiler is the common base; QeDbDwgFiler reads and writes typed
// values of binary object data, QeDbDxfFiler groups of DXF data. The file
// readers and writers derive their filers from these interfaces.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "database/core/QeDbHandle.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeDbVersion.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeArray.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbFilerController;
class QeAuditInfo;
class QeStreamBuf;
class QeResBuf;
using QeResBufPtr = QeSmartPtr<QeResBuf>;

class QeDbFiler : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbFiler)
public:
  ~QeDbFiler() override = default;

  // The database of the filer (from its controller; null without one).
  virtual QeDbDatabase* database() const { return nullptr; }
  // The file version enum of the data (31, maintenance 8, without a controller).
  virtual int dwgVersion(int* maintenance = nullptr) const {
    if (maintenance) *maintenance = QeDbVersion::kCurrentMaintenance;
    return QeDbVersion::kCurrent;
  }
  virtual QeDbFilerController* controller() const { return nullptr; }
  // 0 drawing file, 1 copy, 2 undo, 3 bag, 4 id translation, 5 page,
  // 6 deep clone, 7 id collection, 8 purge and count, 9 wblock clone.
  virtual int filerType() const { return 0; }

  // A status a filer may keep across its operations. No filer here keeps
  // one: failures are raised where they happen, so these answer
  // eQeNotApplicable unless a filer overrides them.
  virtual QeResult filerStatus() const { throw QeError(eQeNotApplicable); }
  virtual void resetFilerStatus() { throw QeError(eQeNotApplicable); }
  virtual void setFilerStatus(QeResult status) { throw QeError(eQeNotApplicable); }
};

using QeDbObjectIdArray = QeArray<QeDbObjectId>;

class QeDbDwgFiler : public QeDbFiler {
  QE_RX_DECLARE_MEMBERS(QeDbDwgFiler)
public:
  ~QeDbDwgFiler() override = default;

  // A 32-bit count and the ids as soft pointers. A file keeps only the ids
  // that are not null and is read in blocks of 65535, so a damaged count
  // never allocates far ahead of the data; in-memory filers keep every id.
  void readObjectIdList(QeDbObjectIdArray& ids);
  // The counterpart: a file gets the ids that are neither null nor erased
  // and their count, other filers the count and every id.
  void writeObjectIdList(const QeDbObjectIdArray& ids);

  virtual bool rdBool() = 0;
  // A result buffer's boolean byte through a copy: filers that store bytes
  // keep it; a bit stream holds only the flag.
  virtual std::uint8_t rdBoolByte() { return rdBool() ? 1 : 0; }
  virtual std::int8_t rdInt8() = 0;
  virtual std::uint8_t rdUInt8() = 0;
  virtual std::int16_t rdInt16() = 0;
  virtual std::int32_t rdInt32() = 0;
  virtual std::int64_t rdInt64() = 0;
  virtual double rdDouble() = 0;
  virtual QeString rdString() = 0;
  virtual void rdBytes(void* buffer, std::uint32_t count) = 0;
  // `count` bytes onto the end of the vector (a filer over bytes in memory
  // copies them once, with no room cleared for them first).
  virtual void rdBytesAppend(std::vector<std::uint8_t>& into, std::uint32_t count) {
    const std::size_t at = into.size();
    into.resize(at + count);
    rdBytes(into.data() + at, count);
  }
  virtual QeDbHandle rdDbHandle() = 0;
  virtual QeDbObjectId rdSoftOwnershipId() = 0;
  virtual QeDbObjectId rdHardOwnershipId() = 0;
  virtual QeDbObjectId rdHardPointerId() = 0;
  virtual QeDbObjectId rdSoftPointerId() = 0;
  // Points and vectors are their coordinates in turn unless a filer packs
  // them otherwise.
  virtual QeGePoint2d rdPoint2d() {
    const double x = rdDouble();
    return QeGePoint2d(x, rdDouble());
  }
  virtual QeGePoint3d rdPoint3d() {
    const double x = rdDouble();
    const double y = rdDouble();
    return QeGePoint3d(x, y, rdDouble());
  }
  virtual QeGeVector3d rdVector3d() {
    const QeGePoint3d p = rdPoint3d();
    return QeGeVector3d(p.x, p.y, p.z);
  }

  virtual void wrBool(bool value) = 0;
  virtual void wrBoolByte(std::uint8_t byte) { wrBool(byte != 0); }
  virtual void wrInt8(std::int8_t value) = 0;
  virtual void wrUInt8(std::uint8_t value) = 0;
  virtual void wrInt16(std::int16_t value) = 0;
  virtual void wrInt32(std::int32_t value) = 0;
  virtual void wrInt64(std::int64_t value) = 0;
  virtual void wrDouble(double value) = 0;
  virtual void wrString(const QeString& value) = 0;
  virtual void wrBytes(const void* buffer, std::uint32_t count) = 0;
  virtual void wrDbHandle(const QeDbHandle& value) = 0;
  virtual void wrSoftOwnershipId(const QeDbObjectId& id) = 0;
  virtual void wrHardOwnershipId(const QeDbObjectId& id) = 0;
  virtual void wrHardPointerId(const QeDbObjectId& id) = 0;
  virtual void wrSoftPointerId(const QeDbObjectId& id) = 0;
  virtual void wrPoint2d(const QeGePoint2d& value) {
    wrDouble(value.x);
    wrDouble(value.y);
  }
  virtual void wrPoint3d(const QeGePoint3d& value) {
    wrDouble(value.x);
    wrDouble(value.y);
    wrDouble(value.z);
  }
  virtual void wrVector3d(const QeGeVector3d& value) { wrPoint3d(QeGePoint3d(value.x, value.y, value.z)); }

  // Bytes left in the data, or -1 when the filer cannot tell. Counts read
  // from the data are checked against it.
  virtual std::int64_t bytesRemaining() const { return -1; }

  // The rest of the current object's own data, kept whole by classes that
  // cannot read it: the bits up to the end of its data (answers their count)
  // and the references of its handle data as (kind, id), kinds as for
  // addReference. The default reads nothing: only the filer knows where the
  // object's data end (bytesRemaining may count other streams too).
  virtual std::uint32_t rdRemainingData(std::vector<std::uint8_t>& bits,
                                        std::vector<std::pair<int, QeDbObjectId>>& references) {
    bits.clear();
    references.clear();
    return 0;
  }
  // Writes such data back: the bits, then the references.
  virtual void wrRemainingData(const std::vector<std::uint8_t>& bits, std::uint32_t bitCount,
                               const std::vector<std::pair<int, QeDbObjectId>>& references) {
    const std::uint32_t bytes = std::min<std::uint32_t>((bitCount + 7) / 8, static_cast<std::uint32_t>(bits.size()));
    if (bytes) wrBytes(bits.data(), bytes);
  }

  // Compact forms of the bit stream (RD, DD); other filers store plain doubles.
  virtual double rdRawDouble() { return rdDouble(); }
  virtual void wrRawDouble(double value) { wrDouble(value); }
  virtual double rdDefaultDouble(double defaultValue) { return rdDouble(); }
  virtual void wrDefaultDouble(double value, double defaultValue) { wrDouble(value); }

  // RL: four raw bytes, low byte first.
  virtual std::int32_t rdInt32Raw() {
    std::uint8_t b[4] = {0, 0, 0, 0};
    rdBytes(b, 4);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                     std::uint32_t(b[3]) << 24);
  }
  virtual void wrInt32Raw(std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    wrBytes(b, 4);
  }
  virtual QeGeVector2d rdVector2d() {
    const QeGePoint2d p = rdPoint2d();
    return QeGeVector2d(p.x, p.y);
  }
  virtual void wrVector2d(const QeGeVector2d& v) { wrPoint2d(QeGePoint2d(v.x, v.y)); }
  // Scales are not clamped like points.
  virtual QeGeVector3d rdScale3d() { return rdVector3d(); }
  virtual void wrScale3d(const QeGeVector3d& v) { wrVector3d(v); }
  // BT: from version 22 a flag bit (1 = 0.0) comes before the BD.
  virtual double rdThickness() {
    if (dwgVersion() > QeDbVersion::kAC1014 && rdBool()) return 0.0;
    return rdDouble();
  }
  virtual void wrThickness(double value) {
    if (dwgVersion() > QeDbVersion::kAC1014) {
      const bool zero = value <= 1e-10 && value >= -1e-10;
      wrBool(zero);
      if (zero) return;
    }
    wrDouble(value);
  }
  // BE: from version 22 a flag bit (1 = (0,0,1)) comes before the normal; a
  // normal along z is made a unit vector.
  virtual QeGeVector3d rdExtrusion() {
    if (dwgVersion() > QeDbVersion::kAC1014 && rdBool()) return QeGeVector3d(0.0, 0.0, 1.0);
    QeGeVector3d v = rdVector3d();
    if (v.x == 0.0 && v.y == 0.0) v.z = v.z > 0.0 ? 1.0 : -1.0;
    return v;
  }
  virtual void wrExtrusion(const QeGeVector3d& value) {
    QeGeVector3d v = value;
    if (dwgVersion() > QeDbVersion::kAC1014) {
      const bool isZ = v.x == 0.0 && v.y == 0.0 && v.z == 1.0;
      wrBool(isZ);
      if (isZ) return;
    }
    if (v.x == 0.0 && v.y == 0.0) v.z = v.z > 0.0 ? 1.0 : -1.0;
    wrVector3d(v);
  }
  // Position of the data in the filer's units (bits for bit streams, bytes
  // for the others); seek origins 0 start, 1 current, 2 end. Filers that
  // cannot tell raise eQeNotApplicable.
  virtual std::int64_t tell() const { throw QeError(eQeNotApplicable); }
  virtual void seek(std::int64_t offset, int from) { throw QeError(eQeNotApplicable); }

  // Whether reading references reports them through addReference.
  virtual bool usesReferences() const { return false; }
  // A reference just read (kind 0 soft pointer, 1 hard pointer, 2 soft
  // ownership, 3 hard ownership); file filers hand it to their controller.
  virtual void addReference(const QeDbObjectId& id, int kind) {}
};

// The database's undo stream: a DWG filer that also files run-time classes
// (the first field of every partial-undo record).
class QeDbUndoFiler : public QeDbDwgFiler {
public:
  ~QeDbUndoFiler() override = default;
  virtual void wrClass(QeRxClass* cls) = 0;
  virtual QeRxClass* rdClass() = 0;
};

// A boolean group's value as one byte: a text value too wide for a byte
// stays a byte that is neither 0 nor 1, never one that reads as a flag.
inline std::uint8_t qedbDxfBoolByte(std::int64_t value) {
  return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 255;
}

class QeDbDxfFiler : public QeDbFiler {
  QE_RX_DECLARE_MEMBERS(QeDbDxfFiler)
public:
  ~QeDbDxfFiler() override = default;

  // Reading: the code of the next group (its value is then read with a rd
  // operation); pushBackItem makes the last group be read again.
  virtual int nextItem() = 0;
  virtual void pushBackItem() = 0;
  // Whether the next group code is 0, 100 or 1001.
  virtual bool atSubclassDataEnd() = 0;
  virtual bool atEOF() { return false; }
  // The next group's code as nextItem reads it, unless the subclass data end
  // there (atSubclassDataEnd) or the source does (atEOF): then false, and
  // nothing is read. Filers that hold the next group answer in one step.
  virtual bool nextItemOfSubclass(int& code) {
    if (atSubclassDataEnd() || atEOF()) return false;
    code = nextItem();
    return true;
  }
  // Bytes left in the source, or -1 when the filer cannot tell. Counts read
  // from the groups are checked against it.
  virtual std::int64_t bytesRemaining() const { return -1; }

  virtual bool rdBool() = 0;
  // A boolean group's byte as the file holds it; filers of a typed source
  // have only the boolean.
  virtual std::uint8_t rdBoolByte() { return rdBool() ? 1 : 0; }
  virtual std::int8_t rdInt8() = 0;
  virtual std::int16_t rdInt16() = 0;
  virtual std::int32_t rdInt32() = 0;
  virtual std::int64_t rdInt64() = 0;
  virtual double rdDouble() = 0;
  // In radians (the file holds degrees).
  virtual double rdAngle() = 0;
  virtual void rdString(QeString& value) = 0;
  QeString rdStringValue() {
    QeString value;
    rdString(value);
    return value;
  }
  // The value as rdString gives it; filers over a file of 8-bit text keep
  // the bytes it was read from with it (as the binary drawing readers do),
  // for a text whose font reads them in a code page of its own.
  virtual QeString rdStringAsRead() { return rdStringValue(); }
  // The value's bytes where each is the unit rdString would give in every
  // code page (1..0x7F, nothing escaped): its text without making it.
  // False where it is not such text, or the filer cannot tell.
  virtual bool rdPlainTextBytes(std::string_view& bytes) {
    (void)bytes;
    return false;
  }
  // Whether the value reads as exactly this text; it stays readable. Filers
  // that hold the file's bytes answer without making the text.
  virtual bool valueIs(std::u16string_view text) { return rdStringValue().view() == text; }
  // Whether the value's text reads wholly as its group's type: a number for
  // a number group, hexadecimal digits for a binary chunk. Filers whose
  // values arrive typed have nothing to refuse.
  virtual bool valueIsWellFormed() { return true; }
  virtual QeDbHandle rdHandle() = 0;
  virtual QeDbObjectId rdObjectId() = 0;
  virtual QeGePoint3d rdPoint3d() = 0;
  virtual QeGeVector3d rdVector3d() = 0;

  // Stream position of the groups (filers over a file; others raise eQeNotApplicable).
  virtual void seek(std::int64_t offset, int from) { throw QeError(eQeNotApplicable); }
  virtual std::int64_t tell() const { throw QeError(eQeNotApplicable); }
  // A record of a later file read as release 12 has it: each coordinate a
  // group of its own, as release 12 gives them (filers that join a point's
  // groups stop doing so until told otherwise).
  virtual void setCoordinatesApart(bool apart) {}
  virtual void setController(QeDbFilerController* controller) {}
  // Look-ahead tests on the next group, which stays unread.
  virtual bool atEndOfObject() {
    const int code = nextItem();
    pushBackItem();
    return code == 0;
  }
  virtual bool atExtendedData() {
    const int code = nextItem();
    pushBackItem();
    return code == 1001;
  }
  // A 100 group with this name is consumed; anything else stays unread.
  virtual bool atSubclassData(const QeString& name) {
    if (nextItem() == 100 && rdStringValue() == name) return true;
    pushBackItem();
    return false;
  }
  virtual std::uint8_t rdUInt8() { return static_cast<std::uint8_t>(rdInt8()); }
  virtual std::uint16_t rdUInt16() { return static_cast<std::uint16_t>(rdInt16()); }
  virtual std::uint32_t rdUInt32() { return static_cast<std::uint32_t>(rdInt32()); }
  virtual std::uint64_t rdUInt64() { return static_cast<std::uint64_t>(rdInt64()); }
  virtual QeGePoint2d rdPoint2d() { return rdPoint3d().convert2d(); }
  virtual QeGeVector2d rdVector2d() {
    const QeGeVector3d v = rdVector3d();
    return QeGeVector2d(v.x, v.y);
  }
  virtual QeGeVector3d rdScale3d() { return rdVector3d(); }
  virtual QeBinaryData rdBinaryChunk() { throw QeError(eQeNotApplicable); }
  // Into the caller's buffer, whose storage a reader of many chunks reuses.
  virtual void rdBinaryChunkInto(QeBinaryData& into) { into = rdBinaryChunk(); }
  // The value as 8-bit text of the thread's code page (solid-model text).
  // The text filer keeps the bytes of files before UTF-8 as they stand.
  virtual void rdAnsiString(std::string& value);

  // Writing one group; a precision of -1 means the filer's own precision.
  virtual void wrBool(int code, bool value) = 0;
  // The byte a boolean item holds; filers of a typed target keep the flag.
  virtual void wrBoolByte(int code, std::uint8_t byte) { wrBool(code, byte != 0); }
  virtual void wrInt8(int code, std::int8_t value) = 0;
  virtual void wrUInt8(int code, std::uint8_t value) = 0;
  virtual void wrInt16(int code, std::int16_t value) = 0;
  virtual void wrUInt16(int code, std::uint16_t value) = 0;
  virtual void wrInt32(int code, std::int32_t value) = 0;
  virtual void wrUInt32(int code, std::uint32_t value) = 0;
  virtual void wrInt64(int code, std::int64_t value) = 0;
  virtual void wrDouble(int code, double value, int precision = -1) = 0;
  // Radians written as degrees.
  virtual void wrAngle(int code, double radians, int precision = -1) = 0;
  // Groups code, code + 10, code + 20.
  virtual void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) = 0;
  virtual void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) = 0;
  virtual void wrString(int code, const QeString& value) = 0;
  virtual void wrHandle(int code, const QeDbHandle& value) = 0;
  virtual void wrObjectId(int code, const QeDbObjectId& id) = 0;
  virtual void wrName(int code, const QeString& value) { wrString(code, value); }
  virtual void wrUInt64(int code, std::uint64_t value) { wrInt64(code, static_cast<std::int64_t>(value)); }
  // Groups code and code + 10 (and code + 20 for the scale).
  virtual void wrPoint2d(int code, const QeGePoint2d& value, int precision = -1) {
    wrDouble(code, value.x, precision);
    wrDouble(code + 10, value.y, precision);
  }
  virtual void wrVector2d(int code, const QeGeVector2d& value, int precision = -1) {
    wrDouble(code, value.x, precision);
    wrDouble(code + 10, value.y, precision);
  }
  virtual void wrScale3d(int code, const QeGeVector3d& value, int precision = -1) {
    wrVector3d(code, value, precision);
  }
  virtual void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) {
    throw QeError(eQeNotApplicable);
  }
  // 8-bit text of the thread's code page written as one string group.
  virtual void wrAnsiString(int code, std::string_view text);
  // Called before extended data is written.
  virtual void writeXDataStart() {}

  // Optional writers of strings, ids and points (see the others below).
  void wrStringOpt(int code, const QeString& value) {
    if (includesDefaultValues() || value.length() > 0) wrString(code, value);
  }
  void wrObjectIdOpt(int code, const QeDbObjectId& id) {
    if (includesDefaultValues() || !id.isNull()) wrObjectId(code, id);
  }
  void wrPoint2dOpt(int code, const QeGePoint2d& value, const QeGePoint2d& defValue, int precision = -1) {
    if (includesDefaultValues() || !value.isEqualTo(defValue)) wrPoint2d(code, value, precision);
  }
  void wrPoint3dOpt(int code, const QeGePoint3d& value, const QeGePoint3d& defValue, int precision = -1) {
    if (includesDefaultValues() || !value.isEqualTo(defValue)) wrPoint3d(code, value, precision);
  }
  void wrBinaryChunkArray(int code, const QeBinaryData& bytes) { wrBinaryChunk(code, bytes.data(), bytes.size()); }

  // Group 100 with the name.
  void wrSubclassMarker(const QeString& name) { wrString(100, name); }

  // Whether groups equal to their defaults are written too.
  virtual bool includesDefaultValues() const { return false; }
  // The audit information of the filer's controller, null when not auditing.
  virtual QeAuditInfo* auditInfo() const { return nullptr; }
  virtual int precision() const { return 16; }
  virtual void setPrecision(int precision) {}

  // One group through a result buffer chosen by the group's value type.
  virtual QeResBufPtr readRb();
  virtual void writeRb(const QeResBuf* rb);

  // Optional writers: the group is left out when the value equals the
  // default, unless the filer includes default values.
  void wrBoolOpt(int code, bool value, bool defValue);
  void wrInt8Opt(int code, std::int8_t value, std::int8_t defValue);
  void wrUInt8Opt(int code, std::uint8_t value, std::uint8_t defValue);
  void wrInt16Opt(int code, std::int16_t value, std::int16_t defValue);
  void wrUInt16Opt(int code, std::uint16_t value, std::uint16_t defValue);
  void wrInt32Opt(int code, std::int32_t value, std::int32_t defValue);
  void wrUInt32Opt(int code, std::uint32_t value, std::uint32_t defValue);
  void wrAngleOpt(int code, double value, double defValue, int precision = -1);
  void wrDoubleOpt(int code, double value, double defValue, int precision = -1);
  void wrVector3dOpt(int code, const QeGeVector3d& value, const QeGeVector3d& defValue,
                     int precision = -1);
};

// Eight bytes of the stream as a little-endian 64-bit integer.
std::int64_t readRawInt64(QeStreamBuf* stream);

// One result-buffer item of DWG-style data: an int16 group code and the
// value in the form its value type selects. Raises eQeInvalidGroupCode
// for a code without a value type.
QeResBufPtr qedbReadResBuf(QeDbDwgFiler* filer);
// The inverse of qedbReadResBuf.
void qedbWriteResBuf(QeDbDwgFiler* filer, const QeResBuf* rb);
