// Outputs that replace a file only once they are complete: written under a
// temporary name beside the file and renamed over it at the end, so that a
// failure half-way (a full disk) leaves the earlier file as it was.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class CReplaceFile {
 public:
  CReplaceFile() = default;
  ~CReplaceFile() { Abandon(); }
  CReplaceFile(const CReplaceFile&) = delete;
  CReplaceFile& operator=(const CReplaceFile&) = delete;

  // Creates the temporary file beside `path` (beside its target when the
  // path is a link); false, with the reason in LastError(), when it cannot
  // be made, or when the file there may not be replaced: a folder, a FIFO
  // or a device, a read-only file (see WhyFileNotReplaceable).
  bool Open(const std::string& path);
  std::FILE* File() const { return m_file; }

  // Everything written reaches the disk, then the file takes the path's
  // place. False, the temporary file gone and the path as it was, when
  // anything fails; LastError() says why.
  bool Commit();
  // Closes and removes the temporary file; the path stays as it was.
  void Abandon();

  int LastError() const { return m_error; }
  // The reason in words: the system's text of LastError(), or what was
  // refused before anything was made ("it is read-only").
  std::string LastErrorText() const;

 private:
  std::FILE* m_file = nullptr;
  std::string m_target;
  std::string m_temporary;
  int m_error = 0;
  std::string m_errorText;
};

}  // namespace platform
