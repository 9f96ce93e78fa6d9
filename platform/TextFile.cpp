/*
 * Reads and writes text through one C stream, which either belongs to the object itself or, in
 * Replace mode, is borrowed from a CReplaceFile. Open settles which, and Close either closes the
 * stream or commits the replacement. A failed write is remembered until the next Open, so Close
 * reports it and does not commit.
 */
#include "platform/TextFile.h"

#include "platform/FileChecks.h"
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstring>

namespace platform {

// In Replace mode m_replace closes the stream; closing it here too would close it twice.
CTextFile::~CTextFile() {
  // A replacement never closed is abandoned by its own destructor.
  if (m_file && !m_replace) std::fclose(m_file);
}

bool CTextFile::Open(const std::string& path, Mode mode) {
  // A file still open is finished first, which commits a pending replacement. The errors are
  // cleared afterwards so that they belong to this Open.
  Close();
  m_error = 0;
  m_errorText.clear();
  m_firstLine = true;
  m_writeFailed = false;
  if (mode == Mode::Replace) {
    m_replace = std::make_unique<CReplaceFile>();
    if (!m_replace->Open(path)) {
      m_error = m_replace->LastError();
      m_errorText = m_replace->LastErrorText();
      m_replace.reset();
      return false;
    }
    m_file = m_replace->File();
    return true;
  }
  if (mode == Mode::Read) {
    // A FIFO or a device would hold the reader for ever.
    const std::string kind = NonRegularFileKind(path);
    if (!kind.empty()) {
      m_error = kind == "a folder" ? EISDIR : EINVAL;
      m_errorText = "it is " + kind;
      return false;
    }
  }
  m_file = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb");
  if (!m_file) {
    m_error = errno;
    return false;
  }
  return true;
}

std::string CTextFile::LastErrorText() const {
  if (!m_errorText.empty()) return m_errorText;
  return m_error ? std::strerror(m_error) : std::string();
}

bool CTextFile::ReadLine(std::string& line) {
  line.clear();
  if (!m_file) return false;
  int c;
  // Tells a blank line from the end of the file: "a\n\nb" delivers "a", "" and "b", the last one
  // without a line end.
  bool any = false;
  while ((c = std::getc(m_file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  ++m_linesRead;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (m_firstLine) {
    m_firstLine = false;
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  }
  return true;
}

bool CTextFile::Write(std::string_view text) {
  if (!m_file) return false;
  if (text.empty()) return true;
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
    m_error = errno;
    m_writeFailed = true;
    return false;
  }
  return true;
}

bool CTextFile::Close() {
  if (!m_file) return !m_writeFailed;
  if (m_replace) {
    bool ok = !m_writeFailed;
    if (ok && !m_replace->Commit()) {
      ok = false;
      m_error = m_replace->LastError();
      m_errorText = m_replace->LastErrorText();
    }
    m_replace.reset();  // abandons what was not committed
    m_file = nullptr;
    return ok;
  }
  bool ok = !m_writeFailed;
  // fclose flushes what is still buffered, so a full disk may show only here.
  if (std::fclose(m_file) != 0) {
    m_error = errno;
    ok = false;
  }
  m_file = nullptr;
  return ok;
}

}  // namespace platform
