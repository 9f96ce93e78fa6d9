/*
 * Answers, from file status and permissions alone, what a path leads to and whether a file could
 * be put there; an empty string means no objection. WhyNotWritable first takes over the verdict on
 * an existing file and then looks at the folder. Nothing is opened or held, so an answer describes
 * only the moment of the call.
 */
#include "platform/FileChecks.h"

#include "platform/StringUtil.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string NonRegularFileKind(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return KindOf(st.st_mode);
}

std::string WhyFileNotReplaceable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return "it is " + KindOf(st.st_mode);
  // The mode is asked apart from access(): root passes every access test.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) return "it is read-only";
  return {};
}

std::string WhyNotWritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::string why = WhyFileNotReplaceable(path);
  if (!why.empty()) return why;
  // A link is replaced where it leads, so its target's folder counts.
  std::error_code ec;
  fs::path file(path);
  if (fs::is_symlink(file, ec)) {
    // This fails for a link whose target is missing, and the link's own folder is then checked.
    const fs::path target = fs::canonical(file, ec);
    if (!ec) file = target;
  }
  // A bare name such as out.txt has no parent part and means the current folder.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FormatText("the folder %s does not exist", {folder});
    return FormatText("the folder %s cannot be reached: %s", {folder, std::strerror(errno)});
  }
  if (!S_ISDIR(st.st_mode)) return FormatText("%s is not a folder", {folder});
  // Making an entry in a folder takes search permission as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return FormatText("the folder %s is not writable", {folder});
  return {};
}

}  // namespace platform
