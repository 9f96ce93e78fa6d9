/*
 * Replaces a file whole: Open creates a hidden temporary beside the target, the caller fills it,
 * and Commit renames it over the target. Until that rename the target keeps its old contents; a
 * failed Commit or Abandon deletes the temporary.
 */
#include "platform/ReplaceFile.h"

#include "platform/FileChecks.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool CReplaceFile::Open(const std::string& path) {
  Abandon();
  m_error = 0;
  m_errorText.clear();
  namespace fs = std::filesystem;
  std::error_code ec;
  m_target = path;
  // Renaming over a link would replace the link itself, so the file it leads to becomes the
  // target.
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::canonical(path, ec);
    if (!ec) m_target = target.string();
  }
  const std::string refusal = WhyFileNotReplaceable(m_target);
  if (!refusal.empty()) {
    m_error = fs::is_directory(m_target, ec) ? EISDIR : EACCES;
    m_errorText = refusal;
    return false;
  }
  const fs::path target(m_target);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  // Kept in the target's folder because rename cannot cross file systems: "a/b.txt" gives
  // "a/.b.txt.XXXXXX", its X's filled by mkstemp.
  std::string pattern = folder + "/." + target.filename().string() + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    m_error = errno;
    return false;
  }
  // The file keeps the mode of the one it replaces; a new one gets what a
  // plain create would give.
  struct stat old;
  if (stat(m_target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    // The mask can be read only by setting it, so it is put back at once; mask 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  m_file = fdopen(fd, "wb");
  if (!m_file) {
    m_error = errno;
    close(fd);
    unlink(pattern.c_str());
    return false;
  }
  m_temporary = pattern;
  return true;
}

bool CReplaceFile::Commit() {
  if (!m_file) return false;
  // Synced before the rename, or a crash could leave the target's name on incomplete data.
  bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file) && fsync(fileno(m_file)) == 0;
  if (!ok) m_error = errno;
  if (std::fclose(m_file) != 0 && ok) {
    ok = false;
    m_error = errno;
  }
  m_file = nullptr;
  if (ok && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    ok = false;
    m_error = errno;
  }
  if (!ok) unlink(m_temporary.c_str());
  m_temporary.clear();
  return ok;
}

std::string CReplaceFile::LastErrorText() const {
  if (!m_errorText.empty()) return m_errorText;
  return m_error ? std::strerror(m_error) : std::string();
}

// After Commit both members are already cleared, so this does nothing.
void CReplaceFile::Abandon() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

}  // namespace platform
