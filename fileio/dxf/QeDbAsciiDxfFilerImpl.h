#pragma once
// DXF as text: each group is a code line and a value line. One group of
// look-ahead is kept (the pending group).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/dxf/QeDbCommonDxfFilerImpl.h"

class QeDbAsciiDxfFilerImpl : public QeDbCommonDxfFilerImpl {
  QE_RX_DECLARE_MEMBERS(QeDbAsciiDxfFilerImpl)
  QeDbAsciiDxfFilerImpl();
  ~QeDbAsciiDxfFilerImpl() override;
  static QeSmartPtr<QeDbAsciiDxfFilerImpl> create(QeStreamBuf* stream);

  void seek(std::int64_t offset, int from) override;
  std::int64_t tell() const override;
  // Both answer the state before a pending group, so that seeking back to
  // them reads that group again instead of losing it. Seeking back to a
  // place told takes the line count back with it, for readers that look
  // ahead or read a stretch again and know nothing of lines.
  std::int64_t lineNumber() const override { return m_pending ? m_groupLine : m_lineCount; }
  void setLineNumber(std::int64_t n) override { m_lineCount = n; }

  int nextItem() override;
  void pushBackItem() override { m_pending = true; }
  bool atEOF() override;
  bool atSubclassDataEnd() override;
  bool nextItemOfSubclass(int& code) override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassData(const QeString& name) override;
  bool valueIs(std::u16string_view text) override { return textEquals(m_valueData, m_valueSize, text); }
  bool valueIsWellFormed() override;
  bool peekClassMarker(std::u16string_view name, bool& is) override;

  bool rdBool() override { return rdInt64() != 0; }
  std::uint8_t rdBoolByte() override { return qedbDxfBoolByte(rdInt64()); }
  std::int8_t rdInt8() override { return static_cast<std::int8_t>(rdInt64()); }
  std::int16_t rdInt16() override { return static_cast<std::int16_t>(rdInt64()); }
  std::int32_t rdInt32() override { return static_cast<std::int32_t>(rdInt64()); }
  std::int64_t rdInt64() override;
  double rdDouble() override;
  double rdAngle() override;
  void rdString(QeString& value) override;
  QeString rdStringAsRead() override;
  bool rdPlainTextBytes(std::string_view& bytes) override {
    if (!isPlainValue(m_valueData, m_valueSize, true)) return false;
    bytes = rawValue();
    return true;
  }
  QeDbHandle rdHandle() override;
  QeDbObjectId rdObjectId() override;
  QeGePoint3d rdPoint3d() override;
  QeGePoint2d rdPoint2d() override;
  QeGeVector3d rdVector3d() override;
  QeGeVector2d rdVector2d() override;
  QeGeVector3d rdScale3d() override;
  QeBinaryData rdBinaryChunk() override;
  void rdBinaryChunkInto(QeBinaryData& into) override;
  // Before UTF-8 files, and for 7-bit text, the value's bytes caret-decoded
  // as they stand; else the UTF-8 text decoded and made 8-bit.
  void rdAnsiString(std::string& value) override;

  int precision() const override { return m_precision; }
  void setPrecision(int precision) override;
  void wrBool(int code, bool value) override { writeInt(code, static_cast<std::uint8_t>(value), 6); }
  void wrBoolByte(int code, std::uint8_t byte) override { writeInt(code, byte, 6); }
  void wrInt8(int code, std::int8_t value) override { writeInt(code, value, 6); }
  void wrUInt8(int code, std::uint8_t value) override { writeInt(code, value, 6); }
  void wrInt16(int code, std::int16_t value) override { writeInt(code, value, 6); }
  void wrUInt16(int code, std::uint16_t value) override { writeInt(code, value, 6); }
  void wrInt32(int code, std::int32_t value) override { writeInt(code, value, 9); }
  void wrUInt32(int code, std::uint32_t value) override {
    writeInt(code, static_cast<std::int32_t>(value), 9);
  }
  void wrInt64(int code, std::int64_t value) override { writeInt(code, value, 18); }
  void wrDouble(int code, double value, int precision = -1) override;
  void wrAngle(int code, double radians, int precision = -1) override;
  void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) override;
  void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) override;
  void wrVector2d(int code, const QeGeVector2d& value, int precision = -1) override;
  void wrScale3d(int code, const QeGeVector3d& value, int precision = -1) override;
  void wrString(int code, const QeString& value) override;
  void wrHandle(int code, const QeDbHandle& value) override;
  void wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) override;
  // The bytes caret-encoded (a multi-byte character of the drawing's code
  // page kept whole before UTF-8 files) and written unconverted.
  void wrAnsiString(int code, std::string_view text) override;
  // The code line, then the bytes as the value line without any conversion.
  void writeRawGroup(int code, const std::string& bytes);
  // A real as the text form writes it (precision -1: the filer's).
  std::string formatDxfDouble(double value, int precision) const;
  // A vector component: 16 significant digits whatever the precision.
  static std::string formatDxfVectorComponent(double value);

  // The raw bytes of the current value line.
  std::string_view rawValue() const { return {m_valueData, m_valueSize}; }
  std::string rawText() const override { return std::string(m_valueData, m_valueSize); }

private:
  // Reads one line (without its line end) into out; at most limit bytes
  // (0 = no limit other than the stream's end). A line that runs past
  // kMaxValueBytes raises.
  void readLine(std::string& out, std::size_t limit);
  bool windowAtEnd() { return !moreInWindow(); }
  // fillWindow that first keeps a value still read in place in the window.
  bool moreInWindow() { return (m_windowPos < m_windowLen && m_windowStream == stream()) || refillKeepingValue(); }
  bool refillKeepingValue();
  void keepValue();
  void readGroup();
  // The code of a first line that is one after a UTF-8 byte-order mark;
  // raises for a UTF-16 file, and for any other line that holds no code.
  int codeAfterByteOrderMark() const;
  // A group whose two lines and the byte after them lie in the window, read
  // in place; false (nothing read) otherwise.
  bool readGroupInWindow(int& code);
  // Makes the next group pending; false at the end of the stream.
  bool peekGroup();
  double valueAsDouble() {
    const qedxfio::ParsedNumber<double> read = qedxfio::parseReal(m_valueData, m_valueSize);
    if (!read.wellFormed) [[unlikely]]
      reportNotANumber();
    return read.value;
  }
  // A number group whose text holds no number, read as 0: said to the
  // loader.
  void reportNotANumber();
  int m_numbersNotRead = 0;
  // Reads the coordinates after X: Y from code+10, Z from code+20.
  void readYZ(int code, double* y, double* z, bool secondPair);

  void writeLine(const std::string& text);
  void writeCode(int code);
  void writeInt(int code, std::int64_t value, int width);

  int m_precision = 16;
  double m_zeroThreshold = 5e-17;
  bool m_pending = false;
  std::int64_t m_lineCount = 0;
  std::uint64_t m_groupStart = 0;
  std::int64_t m_groupLine = 0;
  mutable std::int64_t m_toldAt = -1;
  mutable std::int64_t m_toldLine = 0;
  // The last places told further on than any before, with their line
  // counts, oldest first in the ring: a reader goes back a little way.
  struct ToldPlace {
    std::int64_t at;
    std::int64_t line;
  };
  static constexpr std::size_t kToldPlacesKept = 32;
  mutable std::array<ToldPlace, kToldPlacesKept> m_toldPlaces{};
  mutable std::size_t m_toldPlaceCount = 0;
  mutable std::int64_t m_toldFurthest = -1;
  void restoreToldLine(std::int64_t offset);
  int m_code = 0;
  // The current value: in the window while the window holds it, else in
  // m_valueLine (read across windows) or m_valueKept (kept before a refill).
  const char* m_valueData = "";
  std::size_t m_valueSize = 0;
  std::string m_valueLine;
  std::string m_valueKept;
  std::string m_codeLine;
  // Escaped 8-bit text, kept from one group to the next.
  std::string m_escaped;
};

// Group-code line: white space then 1 to 5 digits (at most 32767); anything
// after the digits is ignored. -1 when the line is not a group code.
int parseDxfGroupCode(const char* text, std::size_t count);
