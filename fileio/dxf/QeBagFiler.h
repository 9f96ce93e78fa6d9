#pragma once
// A DXF filer whose "file" is a chain of result buffers in memory: an object
// written to it leaves one result buffer per group, and the chain (or one
// built by hand) can be read back through the DXF input operations.

#include "database/core/QeResBuf.h"
#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"

class QeBagFiler : public QeDbCommonDxfFilerImpl {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* cls) const override;
  // Registered by name once the class of the common DXF filer is (312 when
  // registered twice, eQeNotInitializedYet when removed without being
  // registered).
  static void rxInit();
  static void rxUninit();
  static QeSmartPtr<QeBagFiler> createObject();

  // The chain from its first item; null for an empty bag.
  QeResBufPtr head() const { return m_head; }
  QeResBufPtr current() const { return m_current; }

  int filerType() const override { return 3; }
  int dwgVersion(int* maintenance = nullptr) const override;
  int precision() const override { return -1; }
  void setPrecision(int) override { throw QeError(eQeNotApplicable); }
  bool includesDefaultValues() const override { return false; }
  std::int64_t bytesRemaining() const override { return -1; }

  // Positions in items: 0 is the first item.
  void seek(std::int64_t offset, int from) override;
  std::int64_t tell() const override;

  int nextItem() override;
  void pushBackItem() override;
  bool atEOF() override { return m_current.isNull() || (!m_atStart && !m_current->nextPtr()); }
  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassData(const QeString& name) override;
  QeResBufPtr readRb() override;
  void writeRb(const QeResBuf* rb) override;
  void writeXDataStart() override;

  // Reads without a current item raise eQeNullObjectPointer; string
  // and point reads leave their output unchanged instead.
  bool rdBool() override { return item()->getBool(); }
  std::uint8_t rdBoolByte() override { return item()->getBoolByte(); }
  std::int8_t rdInt8() override { return item()->getInt8(); }
  std::int16_t rdInt16() override { return item()->getInt16(); }
  std::int32_t rdInt32() override { return item()->getInt32(); }
  std::int64_t rdInt64() override { return item()->getInt64(); }
  double rdDouble() override { return item()->getDouble(); }
  double rdAngle() override { return item()->getDouble(); }
  void rdString(QeString& value) override;
  QeDbHandle rdHandle() override { return item()->getHandle(); }
  QeDbObjectId rdObjectId() override;
  QeGePoint3d rdPoint3d() override;
  QeGeVector3d rdVector3d() override { return rdPoint3d().asVector(); }
  QeBinaryData rdBinaryChunk() override { return item()->getBinaryChunk(); }

  void wrBool(int code, bool value) override;
  void wrBoolByte(int code, std::uint8_t byte) override;
  void wrInt8(int code, std::int8_t value) override;
  void wrUInt8(int code, std::uint8_t value) override { wrInt8(code, static_cast<std::int8_t>(value)); }
  void wrInt16(int code, std::int16_t value) override;
  void wrUInt16(int code, std::uint16_t value) override { wrInt16(code, static_cast<std::int16_t>(value)); }
  void wrInt32(int code, std::int32_t value) override;
  void wrUInt32(int code, std::uint32_t value) override { wrInt32(code, static_cast<std::int32_t>(value)); }
  void wrInt64(int code, std::int64_t value) override;
  void wrDouble(int code, double value, int precision = -1) override;
  // Angles stay in radians.
  void wrAngle(int code, double radians, int precision = -1) override { wrDouble(code, radians, precision); }
  void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) override;
  void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) override;
  void wrPoint2d(int code, const QeGePoint2d& value, int precision = -1) override;
  void wrVector2d(int code, const QeGeVector2d& value, int precision = -1) override;
  void wrString(int code, const QeString& value) override;
  void wrHandle(int code, const QeDbHandle& value) override;
  void wrObjectId(int code, const QeDbObjectId& id) override;
  void wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) override;

protected:
  QeBagFiler() = default;

private:
  const QeResBuf* item() const;
  void step();
  void append(const QeResBufPtr& rb);
  QeResBuf* following() const;

  QeResBufPtr m_head;
  QeResBufPtr m_current;
  bool m_atStart = true;
};
using QeBagFilerPtr = QeSmartPtr<QeBagFiler>;
