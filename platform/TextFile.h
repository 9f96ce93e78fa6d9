// Line-oriented text files in place of the framework's stdio file class.
// Files are UTF-8; lines are written with "\n" and read back with either
// "\n" or "\r\n", with no limit on their length.
#pragma once

#include "platform/ReplaceFile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CTextFile {
 public:
  // Replace writes beside the path and takes its place only when Close
  // succeeds (see CReplaceFile): a failure leaves the earlier file as it was.
  enum class Mode { Read, Write, Replace };

  CTextFile() = default;
  ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Write mode replaces any earlier content.
  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return m_file != nullptr; }

  // The next line without its line end; false at the end of the file.
  // A UTF-8 byte-order mark at the very start is dropped.
  bool ReadLine(std::string& line);
  // How many lines ReadLine has delivered: the number of the last one.
  long LinesRead() const { return m_linesRead; }

  bool Write(std::string_view text);
  bool WriteLine(std::string_view text) { return Write(text) && Write("\n"); }

  // False when anything written could not reach the file.
  bool Close();

  // The system's error number of the last failure (0 when none).
  int LastError() const { return m_error; }
  // The reason of the last failure in words (see CReplaceFile).
  std::string LastErrorText() const;

 private:
  std::FILE* m_file = nullptr;
  std::unique_ptr<CReplaceFile> m_replace;
  bool m_firstLine = true;
  long m_linesRead = 0;
  bool m_writeFailed = false;
  int m_error = 0;
  std::string m_errorText;
};

}  // namespace platform
