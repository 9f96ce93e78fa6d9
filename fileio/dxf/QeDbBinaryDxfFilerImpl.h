#pragma once
// Binary DXF: the groups of the text form with codes and values in binary,
// after a 22-byte sentinel. Each value is decoded when its group is read;
// push-back seeks back to the group.

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/QeBinaryData.h"
#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"

class QeDbBinaryDxfFilerImpl : public QeDbCommonDxfFilerImpl {
  QE_RX_DECLARE_MEMBERS(QeDbBinaryDxfFilerImpl)
  static constexpr int kSentinelSize = 22;

  QeDbBinaryDxfFilerImpl() = default;
  ~QeDbBinaryDxfFilerImpl() override;
  // Checks the sentinel, decides the code width from the first group and
  // leaves the stream at the first group. Raises 67 when the stream is not
  // binary DXF.
  static QeSmartPtr<QeDbBinaryDxfFilerImpl> create(QeStreamBuf* stream);
  // Whether the stream (at any position; it is restored) starts with the sentinel.
  static bool hasSentinel(QeStreamBuf* stream);

  void setCodeWidth(int width) { m_codeWidth = width == 2 ? 2 : 1; }
  // The groups of the file the current item was read from: a point's
  // coordinates come as one item.
  int groupsOfItem() const { return m_kind == Kind::Point ? m_pointGroups : 1; }
  int codeWidth() const { return m_codeWidth; }

  void seek(std::int64_t offset, int from) override;
  void setCoordinatesApart(bool apart) override { m_coordinatesApart = apart; }
  std::int64_t tell() const override { return static_cast<std::int64_t>(windowPosition()); }
  int precision() const override { return -1; }

  int nextItem() override;
  void pushBackItem() override;
  bool atEOF() override { return !fillWindow(); }
  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassData(const QeString& name) override;
  bool valueIs(std::u16string_view text) override;

  bool rdBool() override { return requireNumber() != 0; }
  std::uint8_t rdBoolByte() override { return qedbDxfBoolByte(requireNumber()); }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(requireNumber()); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(requireNumber()); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(requireNumber()); }
  std::int64_t rdInt64() override { return requireNumber(); }
  double rdDouble() override;
  double rdAngle() override { return rdDouble(); }
  void rdString(QeString& value) override;
  QeString rdStringAsRead() override;
  bool rdPlainTextBytes(std::string_view& bytes) override {
    if (m_kind != Kind::Text || !isPlainValue(m_bytes.data(), m_bytes.size(), false)) return false;
    bytes = m_bytes;
    return true;
  }
  QeDbHandle rdHandle() override;
  std::string rawText() const override { return m_bytes; }
  std::int64_t lineOrOffset() const override { return static_cast<std::int64_t>(m_groupPos); }
  std::string placeText() const override { return "byte " + std::to_string(m_groupPos); }
  QeDbObjectId rdObjectId() override { return resolveOwnershipId(m_code, idOfHandle(rdHandle())); }
  QeGePoint3d rdPoint3d() override;
  QeGePoint2d rdPoint2d() override;
  QeGeVector3d rdVector3d() override;
  QeGeVector2d rdVector2d() override;
  QeGeVector3d rdScale3d() override;
  QeBinaryData rdBinaryChunk() override;
  void rdBinaryChunkInto(QeBinaryData& into) override;

  void wrBool(int code, bool value) override;
  void wrBoolByte(int code, std::uint8_t byte) override;
  void wrInt8(int code, std::int8_t value) override { writeValue(code, static_cast<std::int16_t>(value), 2); }
  void wrUInt8(int code, std::uint8_t value) override { writeValue(code, value, 2); }
  void wrInt16(int code, std::int16_t value) override { writeValue(code, static_cast<std::uint16_t>(value), 2); }
  void wrUInt16(int code, std::uint16_t value) override { writeValue(code, value, 2); }
  void wrInt32(int code, std::int32_t value) override { writeValue(code, static_cast<std::uint32_t>(value), 4); }
  void wrUInt32(int code, std::uint32_t value) override { writeValue(code, value, 4); }
  void wrInt64(int code, std::int64_t value) override { writeValue(code, static_cast<std::uint64_t>(value), 8); }
  void wrDouble(int code, double value, int precision = -1) override;
  void wrAngle(int code, double radians, int precision = -1) override;
  void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) override;
  void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) override;
  void wrString(int code, const QeString& value) override;
  void wrHandle(int code, const QeDbHandle& value) override;
  void wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) override;

private:
  void writeCode(int code);
  void writeValue(int code, std::uint64_t value, int bytes);
  void writeRealGroup(int code, double value);

  void seekTo(std::uint64_t pos);
  int peekCode();
  // The next code, where the window holds three bytes or more.
  int peekCodeInWindow() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_windowData) + m_windowPos;
    m_groupPos = m_windowStart + m_windowPos;
    if (m_codeWidth == 1) {
      if (p[0] != 255) return p[0];
      ++p;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
  }
  std::uint8_t takeByte() {
    if (fillWindow()) return static_cast<std::uint8_t>(m_windowData[m_windowPos++]);
    return requireStream()->readByte();  // at the end: the stream raises
  }
  void takeBytes(void* out, std::size_t count);
  // The window's bytes where reading stands, when `count` of them are there.
  const char* inWindow(std::size_t count) const {
    return m_windowStream && m_windowStream == stream() && m_windowLen - m_windowPos >= count
               ? m_windowData + m_windowPos
               : nullptr;
  }
  // A little-endian value of the width of `T`.
  template <class T>
  T takeLe() {
    unsigned char b[sizeof(T)];
    if (const char* p = inWindow(sizeof(T))) {
      std::memcpy(b, p, sizeof(T));
      m_windowPos += sizeof(T);
    } else {
      takeBytes(b, sizeof(T));
    }
    T v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, b, sizeof(T));
    } else {
      std::uint64_t u = 0;
      for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) u = (u << 8) | b[i];
      v = static_cast<T>(u);
    }
    return v;
  }

  enum class Kind { None, Integer, Real, Text, Handle, Point, Chunk };
  // A group's fields read in place from the window, or the checked way.
  struct InPlaceBytes;
  struct CheckedBytes;
  template <class In>
  bool readGroupFrom(In& in);
  int nextItemChecked();
  int readCode() {
    if (m_codeWidth == 1) {
      const std::uint8_t b = takeByte();
      if (b != 255) return b;
    }
    return takeLe<std::int16_t>();
  }
  double readDouble();
  std::int64_t requireNumber() const;
  // R12 points: the following groups of code+10 and code+20, when present.
  void readR12YZ(int code, double* y, double* z);

  std::uint64_t m_groupPos = 0;
  int m_code = 0;
  int m_codeWidth = 1;
  Kind m_kind = Kind::None;
  std::int64_t m_int = 0;
  double m_real = 0.0;
  QeDbHandle m_handle;
  QeGePoint3d m_point;
  int m_pointGroups = 1;  // the coordinates m_point was read from
  bool m_coordinatesApart = false;
  // A group holds at most 255 bytes: kept here, not on the heap.
  std::uint8_t m_chunk[255] = {};
  std::uint8_t m_chunkSize = 0;
  std::string m_bytes;
};
