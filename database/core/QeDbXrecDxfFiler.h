#pragma once
// A DXF filer over one xrecord: each group written becomes an item appended
// to the xrecord, and reading walks its items as if they were the groups of
// a file. Values keep their in-memory form (angles in radians).

#include <cstdint>

#include "database/core/QeBinaryData.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbDxfItemCopy.h"

class QeDbXrecDxfFiler : public QeDbDxfFiler {
public:
  // The xrecord must be open for read (eQeNotOpenForRead otherwise); writing
  // needs it open for write (eQeNotOpenForWrite).
  static QeSmartPtr<QeDbXrecDxfFiler> create(QeDbXrecord* xrecord, QeDbDatabase* database);
  ~QeDbXrecDxfFiler() override;

  int filerType() const override { return 1; }
  QeDbDatabase* database() const override { return m_database; }
  int dwgVersion(int* maintenance = nullptr) const override;
  QeDbFilerController* controller() const override { return nullptr; }
  bool includesDefaultValues() const override { return false; }
  // No stream behind the filer: eQeNotApplicable.
  int precision() const override;
  void setPrecision(int precision) override;
  void seek(std::int64_t offset, int from) override;
  std::int64_t tell() const override;
  void setController(QeDbFilerController* controller) override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassData(const QeString& name) override;
  void writeXDataStart() override {}

  int nextItem() override;
  void pushBackItem() override;
  bool atSubclassDataEnd() override;

  bool rdBool() override;
  std::uint8_t rdBoolByte() override;
  std::int8_t rdInt8() override;
  std::int16_t rdInt16() override;
  std::int32_t rdInt32() override;
  std::int64_t rdInt64() override;
  std::uint8_t rdUInt8() override { return static_cast<std::uint8_t>(rdInt8()); }
  std::uint16_t rdUInt16() override { return static_cast<std::uint16_t>(rdInt16()); }
  std::uint32_t rdUInt32() override { return static_cast<std::uint32_t>(rdInt32()); }
  std::uint64_t rdUInt64() override { return static_cast<std::uint64_t>(rdInt64()); }
  double rdDouble() override;
  double rdAngle() override { return rdDouble(); }
  void rdString(QeString& value) override;
  QeDbHandle rdHandle() override;
  QeDbObjectId rdObjectId() override;
  QeGePoint3d rdPoint3d() override;
  QeGePoint2d rdPoint2d() override { return rdPoint3d().convert2d(); }
  QeGeVector2d rdVector2d() override;
  QeGeVector3d rdVector3d() override { return rdPoint3d().asVector(); }
  QeGeVector3d rdScale3d() override { return rdVector3d(); }
  // Shares the bytes with the item.
  QeBinaryData rdBinaryChunk() override;

  void wrName(int code, const QeString& value) override { wrString(code, value); }
  void wrString(int code, const QeString& value) override;
  void wrBool(int code, bool value) override;
  void wrBoolByte(int code, std::uint8_t byte) override;
  void wrInt8(int code, std::int8_t value) override;
  void wrUInt8(int code, std::uint8_t value) override { wrInt8(code, static_cast<std::int8_t>(value)); }
  void wrInt16(int code, std::int16_t value) override;
  void wrUInt16(int code, std::uint16_t value) override { wrInt16(code, static_cast<std::int16_t>(value)); }
  void wrInt32(int code, std::int32_t value) override;
  void wrUInt32(int code, std::uint32_t value) override { wrInt32(code, static_cast<std::int32_t>(value)); }
  void wrInt64(int code, std::int64_t value) override;
  void wrUInt64(int code, std::uint64_t value) override { wrInt64(code, static_cast<std::int64_t>(value)); }
  void wrHandle(int code, const QeDbHandle& value) override;
  void wrObjectId(int code, const QeDbObjectId& id) override;
  void wrDouble(int code, double value, int precision = -1) override;
  void wrAngle(int code, double radians, int precision = -1) override { wrDouble(code, radians, precision); }
  void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) override;
  void wrPoint2d(int code, const QeGePoint2d& value, int precision = -1) override {
    wrPoint3d(code, QeGePoint3d(value.x, value.y, 0.0), precision);
  }
  void wrVector2d(int code, const QeGeVector2d& value, int precision = -1) override {
    wrPoint3d(code, QeGePoint3d(value.x, value.y, 0.0), precision);
  }
  void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) override {
    wrPoint3d(code, QeGePoint3d(value.x, value.y, value.z), precision);
  }
  void wrScale3d(int code, const QeGeVector3d& value, int precision = -1) override { wrVector3d(code, value, precision); }
  void wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) override;
  // Reads the next group of the source and appends it here.
  void copyItem(QeDbDxfFiler* source) { qedbCopyDxfItem(source, this); }

protected:
  QeDbXrecDxfFiler(QeDbXrecord* xrecord, QeDbDatabase* database);

private:
  // The item the last nextItem produced; eQeInvalidIndex before the first.
  const QeResBuf* current() const;
  void append(QeResBuf* rb);

  QeDbXrecordIteratorPtr m_iterator;
  QeDbXrecordPtr m_xrecord;
  QeDbDatabase* m_database;
  QeResBufPtr m_current;
  // A buffer no reader holds, filled by the next item in place of a new one.
  QeResBufPtr m_spare;
  bool m_pushedBack = false;
};
