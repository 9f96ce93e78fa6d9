#pragma once
// Reads a text stream line by line whatever its encoding: a byte-order mark
// decides between 8-bit text, UTF-8, UTF-16 and UTF-32 of either byte
// order; each line comes back as UTF-16 without its line end.

#include <cstdint>

#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

class QeStringBuf : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeStringBuf)
public:
  enum Encoding : std::int32_t {
    kBytes = 0,
    kAnsi = 1,
    kUtf8 = 2,
    kUtf16LE = 3,
    kUtf16BE = 4,
    kUtf32LE = 5,
    kUtf32BE = 6,
  };

  static QeSmartPtr<QeStringBuf> createObject();

  // Holds the stream and detects its encoding (answered).
  int attachStream(QeStreamBuf* stream);
  int encoding() const { return m_encoding; }
  int charSize() const;
  // The next line without its line end (empty at the end of the stream).
  virtual QeString& readLine(QeString& line);
  bool atEnd() const;

private:
  int detectEncoding();
  // One character; a second (low surrogate) unit goes to `low`, else 0.
  std::uint32_t readChar(char16_t& low);

  QeStreamBufPtr m_stream;
  std::int32_t m_encoding = 0;
};
using QeStringBufPtr = QeSmartPtr<QeStringBuf>;
