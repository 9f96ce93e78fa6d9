#pragma once
// What the text and binary DXF file filers share: the stream they read, the
// drawing's version and code page, the database that handles resolve in, and
// the typed writers they do not offer yet.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/core/QeDbFiler.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"

class QeDbDxfLoader;
class QeDbCommonDxfFilerImpl : public QeDbDxfFiler {
  QE_RX_DECLARE_MEMBERS(QeDbCommonDxfFilerImpl)
  ~QeDbCommonDxfFilerImpl() override = default;

  // Binding: the controller is not owned; the stream is held.
  void setController(QeDbFilerController* controller) override;
  QeDbFilerController* controller() const override { return m_controller; }
  // The controller's: a recover's repairs go to its report.
  QeAuditInfo* auditInfo() const override;
  void setStream(QeStreamBuf* stream) { m_stream = stream; }
  QeStreamBuf* stream() const { return m_stream.get(); }
  void setDatabase(QeDbDatabase* database) { m_database = database; }
  QeDbDatabase* database() const override { return m_database; }
  void setDwgVersion(int version, int maintenance = 0) {
    m_version = version;
    m_maintenance = maintenance;
  }
  int dwgVersion(int* maintenance = nullptr) const override {
    if (maintenance) *maintenance = m_maintenance;
    return m_version;
  }
  // Code page id of 8-bit text (files before AC1021).
  void setCodePage(int codePage) { m_codePage = codePage; }
  int codePage() const { return m_codePage; }
  int filerType() const override { return 0; }
  // The bytes read ahead into the window count as left.
  std::int64_t bytesRemaining() const override {
    if (!m_stream) return -1;
    const std::int64_t ahead =
        m_windowStream == m_stream.get() ? static_cast<std::int64_t>(m_windowLen - m_windowPos) : 0;
    return ahead + static_cast<std::int64_t>(m_stream->bytesLeft());
  }

  virtual std::int64_t lineNumber() const { return 0; }
  virtual void setLineNumber(std::int64_t) {}
  // Where the group last read stands, as the user finds it in the file:
  // "line N" in the text form, "byte N" in the binary form, which has no
  // lines. The number alone for messages that take one.
  virtual std::int64_t lineOrOffset() const { return lineNumber(); }
  virtual std::string placeText() const { return "line " + std::to_string(lineNumber()); }
  // The text of the current group as read: what a malformed handle is
  // reported with.
  virtual std::string rawText() const { return std::string(); }
  // Read ahead without moving, for the entity record whose groups start
  // here: true when it names its owner (a non-null 330 before the first
  // marker) and has a subclass marker after "AcDbEntity", `is` telling
  // whether that marker is `name`. False when that cannot be told so (the
  // record ends first, or the text lies past what is at hand).
  virtual bool peekClassMarker(std::u16string_view name, bool& is) { return false; }

  // Reads the next group of the source and writes it here.
  void copyItem(QeDbDxfFiler* source);
  // The referenced object's handle (0 for a null or erased id); an owned
  // object is noted with a writing controller, which writes it in turn.
  void wrObjectId(int code, const QeDbObjectId& id) override;

  // Writers: not offered by the reading filers.
  void wrBool(int code, bool value) override { notWritable(); }
  void wrInt8(int code, std::int8_t value) override { notWritable(); }
  void wrUInt8(int code, std::uint8_t value) override { notWritable(); }
  void wrInt16(int code, std::int16_t value) override { notWritable(); }
  void wrUInt16(int code, std::uint16_t value) override { notWritable(); }
  void wrInt32(int code, std::int32_t value) override { notWritable(); }
  void wrUInt32(int code, std::uint32_t value) override { notWritable(); }
  void wrInt64(int code, std::int64_t value) override { notWritable(); }
  void wrDouble(int code, double value, int precision = -1) override { notWritable(); }
  void wrAngle(int code, double radians, int precision = -1) override { notWritable(); }
  void wrPoint3d(int code, const QeGePoint3d& value, int precision = -1) override { notWritable(); }
  void wrVector3d(int code, const QeGeVector3d& value, int precision = -1) override { notWritable(); }
  void wrString(int code, const QeString& value) override { notWritable(); }
  void wrHandle(int code, const QeDbHandle& value) override { notWritable(); }
  // Bytes in groups of at most 127; nothing for an empty chunk in binary.
  void wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) override { notWritable(); }

  // No group value of a drawing comes near this (the longest hold a few
  // thousand characters); a file whose line, or binary string, runs past
  // it is refused there rather than held whole.
  static constexpr std::size_t kMaxValueBytes = std::size_t(1) << 20;

protected:
  QeDbCommonDxfFilerImpl() = default;
  QeStreamBuf* requireStream() const;
  // Raises the error of a value past kMaxValueBytes at the place named.
  [[noreturn]] static void valueTooLong(const std::string& place);
  // 8-bit value text to wide text: code page before AC1021, UTF-8 after.
  // Caret escapes belong to the text form only; binary strings are raw.
  QeString decodeText(const char* bytes, std::size_t count, bool carets = true) const;
  // The same for a value of group `code`: short values repeat (tags, layer
  // and block names), and one decoded before from the same bytes is shared.
  // The primary text (group 1), the drawing's own data, repeats less: it
  // has a table of its own, where it pushes out no name.
  QeString decodeValue(const char* bytes, std::size_t count, bool carets, int code) const;
  // rdStringAsRead over the value's bytes: where the file's text is 8-bit,
  // a text that is not plain keeps them (caret escapes undone) when they
  // read as decodeValue reads them.
  QeString textAsRead(const char* bytes, std::size_t count, bool carets, int code) const;
  // The 8-bit bytes with their caret escapes undone ("^J" a control, "^ "
  // the caret itself; a caret last stays as it is).
  static void undoCarets(std::string_view raw, std::string& out);
  // Bytes that decode one to one into the same units in every version and
  // code page.
  static bool isPlainValue(const char* bytes, std::size_t count, bool carets);
  // Whether the value decodes to `text`, without decoding plain text.
  bool textEquals(const char* bytes, std::size_t count, std::u16string_view text, bool carets = true) const;
  // The id of a handle in the filer's database (null without one), with the
  // stub created when absent.
  QeDbObjectId idOfHandle(QeDbHandle handle) const;
  // An owning reference (codes of soft or hard ownership) read while the
  // loader reads an object: the referenced object, while it has no owner,
  // gets that object as its owner. The id is answered as it is.
  QeDbObjectId resolveOwnershipId(int code, const QeDbObjectId& id) const;
  [[noreturn]] static void notWritable();

  // Both forms read from a window of the stream read ahead; the stream
  // itself stands at the window's end while the window holds bytes.
  bool fillWindow() {
    return (m_windowPos < m_windowLen && m_windowStream == stream()) || refillWindow();
  }
  bool refillWindow();
  // Puts the stream back where reading stands.
  void dropWindow();
  // Where reading stands, inside the window or in the stream.
  std::uint64_t windowPosition() const {
    if (m_windowStream && m_windowStream == stream()) return m_windowStart + m_windowPos;
    return streamPosition();
  }
  std::uint64_t streamPosition() const;

  QeDbFilerController* m_controller = nullptr;
  // The controller when it is the DXF loader (the one that names the object
  // being read).
  QeDbDxfLoader* m_loader = nullptr;
  QeStreamBufPtr m_stream;
  QeDbDatabase* m_database = nullptr;
  int m_version = QeDbVersion::kCurrent;
  int m_maintenance = QeDbVersion::kCurrentMaintenance;
  int m_codePage = 0;
  // The window's bytes: the stream's own where it keeps them in place (a
  // mapped file), else a copy in m_window.
  const char* m_windowData = nullptr;
  std::vector<char> m_window;
  std::size_t m_windowPos = 0;
  std::size_t m_windowLen = 0;
  std::uint64_t m_windowStart = 0;
  const QeStreamBuf* m_windowStream = nullptr;

private:
  struct SharedValue {
    char bytes[24];
    std::uint8_t size = 0;  // 0: empty slot
    bool carets = false;
    int version = 0;
    int codePage = 0;
    QeString text;
  };
  // Two values a set; a miss replaces the one not used last.
  struct SharedSet {
    SharedValue way[2];
    std::uint8_t last = 0;
  };
  static constexpr std::size_t kSharedSets = 256;
  // Made on the first value read: filers that decode nothing carry none.
  // Names first (kSharedSets), primary texts after: their sets grow with the
  // file, as a large drawing's attribute values repeat across more records
  // than a few hundred sets hold.
  mutable std::unique_ptr<SharedSet[]> m_sharedValues;
  mutable unsigned m_primarySetBits = 8;
};

namespace qedxfio {
// Errors after which the file cannot be read on (its end, or a value past
// kMaxValueBytes): no record can be stepped over to go on.
inline bool endsTheRead(const QeError& error) {
  return error.code() == eQeEndOfFile || error.code() == eQeStringTooLong;
}
// "^J" -> LF, "^ " -> "^", a final "^" stays.
QeString decodeCaretText(const QeString& text);
// A number read from a group's text, and whether the text holds one at
// all (after blanks and a sign); both come back in registers.
template <typename T>
struct ParsedNumber {
  T value;
  bool wellFormed;
};
// Leading white space, sign, digits up to the first other character;
// saturates instead of overflowing.
ParsedNumber<std::int64_t> parseInteger(const char* text, std::size_t count);
inline std::int64_t parseIntAtoi(const char* text, std::size_t count) { return parseInteger(text, count).value; }
// Locale-free; text that is not a number gives 0.
ParsedNumber<double> parseReal(const char* text, std::size_t count);
inline double parseDouble(const char* text, std::size_t count) { return parseReal(text, count).value; }
// Hexadecimal after leading blanks and tabs; any other character, or more
// than 16 digits, gives 0.
// Hexadecimal handle text (blanks before it skipped); malformed text gives
// the null handle, and false in wellFormed when asked.
QeDbHandle parseHexHandle(const char* text, std::size_t count, bool* wellFormed = nullptr);
}  // namespace qedxfio
