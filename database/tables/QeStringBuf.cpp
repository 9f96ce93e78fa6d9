/*
 * Turns a byte stream into UTF-16 lines. Attaching a stream settles its encoding from the first
 * four bytes, and that stored value then drives the width of each read, the byte order and the
 * final conversion. A line is gathered unit by unit up to its line end; for 8-bit text the units
 * are raw bytes, converted once the line is whole. Without a stream the reader reports its end and
 * gives empty lines.
 */
#include "database/tables/QeStringBuf.h"

#include <string>

#include "kernel/QeCodePage.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxSystemServices.h"

namespace {
QeRxObjectPtr makeStringBuf() { return QeRxObjectPtr(QeRxObjectImpl<QeStringBuf>::createObject()); }
}  // namespace

QE_RX_DEFINE_MEMBERS(QeStringBuf, QeRxObject, u"QeStringBuf", &makeStringBuf)

QeSmartPtr<QeStringBuf> QeStringBuf::createObject() { return QeRxObjectImpl<QeStringBuf>::createObject(); }

int QeStringBuf::attachStream(QeStreamBuf* stream) {
  m_stream = stream;
  m_encoding = m_stream ? detectEncoding() : kBytes;
  return m_encoding;
}

int QeStringBuf::charSize() const {
  switch (m_encoding) {
    case kUtf16LE:
    case kUtf16BE:
      return 2;
    case kUtf32LE:
    case kUtf32BE:
      return 4;
    default:
      return 1;
  }
}

bool QeStringBuf::atEnd() const { return !m_stream || m_stream->atEnd(); }

int QeStringBuf::detectEncoding() {
  // The preset bytes read as the number 1, so an empty stream comes out as kBytes at the first
  // test below.
  std::uint8_t b[4] = {1, 0, 0, 0};
  // A short stream leaves the preset value in the bytes it lacks.
  const std::uint64_t n = std::min<std::uint64_t>(4, m_stream->length());
  if (n) m_stream->readBytes(b, n);
  // Back to the start: position 0 is what tells readLine to step over the byte-order mark.
  m_stream->seek(0, kQeSeekFromStart);
  const std::uint32_t value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  if (value == 1) return kBytes;
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kUtf8;
  // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to be
  // tested first.
  if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return kUtf32LE;
  if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return kUtf32BE;
  if (b[0] == 0xFF && b[1] == 0xFE) return kUtf16LE;
  if (b[0] == 0xFE && b[1] == 0xFF) return kUtf16BE;
  return kAnsi;
}

std::uint32_t QeStringBuf::readChar(char16_t& low) {
  low = 0;
  const int size = charSize();
  if (m_stream->bytesLeft() < static_cast<std::uint64_t>(size)) {
    // A partial character at the end: drop it.
    m_stream->seek(0, kQeSeekFromEnd);
    // This value cannot be a character: 16-bit reads end at 0xFFFF and the UTF-32 branch turns all
    // above 0x10FFFF into a question mark.
    return 0xFFFFFFFFu;
  }
  std::uint8_t b[4] = {0, 0, 0, 0};
  m_stream->readBytes(b, static_cast<std::uint64_t>(size));
  switch (m_encoding) {
    case kUtf16LE:
      return b[0] | (b[1] << 8);
    case kUtf16BE:
      return b[1] | (b[0] << 8);
    case kUtf32LE:
    case kUtf32BE: {
      const std::uint32_t cp = m_encoding == kUtf32LE
                                   ? (b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24))
                                   : (b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<std::uint32_t>(b[0]) << 24));
      // Past the 16-bit range the character becomes a surrogate pair. 0xD7C0 is 0xD800 less the
      // 0x40 that taking off 0x10000 would cost: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D, with 0xDE00
      // in low.
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        low = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        return 0xD7C0 + (cp >> 10);
      }
      if (cp == 0xFFFF || cp > 0x10FFFF) return u'?';
      return cp;
    }
    default:
      return b[0];
  }
}

QeString& QeStringBuf::readLine(QeString& line) {
  line = QeString();
  if (!m_stream) return line;
  if (m_stream->tell() == 0) {
    if (m_encoding == kUtf8)
      m_stream->seek(3, kQeSeekFromStart);
    else if (m_encoding == kUtf16LE || m_encoding == kUtf16BE)
      m_stream->seek(2, kQeSeekFromStart);
    else if (m_encoding == kUtf32LE || m_encoding == kUtf32BE)
      m_stream->seek(4, kQeSeekFromStart);
  }
  std::u16string units;
  while (!m_stream->atEnd()) {
    char16_t low = 0;
    const std::uint32_t c = readChar(low);
    if (c == 0xFFFFFFFFu) break;
    if (c == 10 || c == 13) {
      // A CR or LF right after belongs to the same line end (CR CR as well).
      if (!m_stream->atEnd()) {
        // The character after the line end is read to look at it. In CR LF it is swallowed; in LF
        // A the stream goes back to this position, so that A starts the next line.
        const std::uint64_t at = m_stream->tell();
        char16_t ignored = 0;
        const std::uint32_t next = readChar(ignored);
        if (next != 10 && next != 13) m_stream->seek(static_cast<std::int64_t>(at), kQeSeekFromStart);
      }
      break;
    }
    units.push_back(static_cast<char16_t>(c));
    if (low) units.push_back(low);
  }
  // Conversion waits for the whole line because one character may take several bytes. kBytes text
  // skips it, each byte standing as one unit.
  if (m_encoding == kUtf8 || m_encoding == kAnsi) {
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i) bytes[i] = static_cast<char>(units[i] & 0xFF);
    std::u16string converted;
    if (m_encoding == kUtf8) {
      Utf8ToUtf16(bytes.data(), static_cast<int>(bytes.size()), converted);
    } else {
      QeRxSystemServices* services = QeCurrentSystemServices();
      const int codePage = services ? services->ansiCodePageId() : kQeThreadAnsiCodePage;
      CodePageTextToUnicode(codePage, bytes.data(), static_cast<int>(bytes.size()), converted);
    }
    units.swap(converted);
  }
  line = QeString(std::u16string_view(units));
  return line;
}

void qedbTextReaderInitClasses() { QeStringBuf::rxInit(); }
void qedbTextReaderUninitClasses() { QeStringBuf::rxUninit(); }
