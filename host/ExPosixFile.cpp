/*
 * Wraps POSIX descriptors, read-only mappings and path queries in calls that report failure
 * through their return value. An ExPosixFile owns one descriptor, and reading, writing, seeking
 * and cutting share its kernel file position, so their order matters. ExMappedView maps from a
 * descriptor handed to it and keeps its own pointer and size. The functions at the end work from a
 * path and need no open file.
 */
#include "host/ExPosixFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool ExPosixFile::open(const std::string& utf8Name, uint32_t access, int creationDisposition)
{
  // The old descriptor goes first and the new one reaches m_fd only at the end, so a failed open
  // leaves the object closed.
  close();
  int flags = O_CLOEXEC;
  const bool read = (access & kExFileRead) != 0;
  const bool write = (access & kExFileWrite) != 0;
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creationDisposition)
  {
  case kExCreateNew: flags |= O_CREAT | O_EXCL; break;
  case kExCreateAlways: flags |= O_CREAT | O_TRUNC; break;
  case kExOpenExisting: break;
  case kExOpenAlways: flags |= O_CREAT; break;
  // Truncation needs write access, so a read-only request is turned down before the system call
  // can touch the file.
  case kExTruncateExisting:
    if (!write)
    {
      errno = EINVAL;
      return false;
    }
    flags |= O_TRUNC;
    break;
  default: errno = EINVAL; return false;
  }
  int fd;
  do
    fd = ::open(utf8Name.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  // POSIX lets a folder be opened read-only, so the folder test has to follow on the descriptor
  // itself.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
  {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  if (read && !write)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  m_fd = fd;
  return true;
}

bool ExPosixFile::close()
{
  if (m_fd < 0)
    return true;
  int rc = ::close(m_fd);
  // The number is forgotten even when closing fails: Linux has normally freed it by then, and a
  // second close could hit another file.
  m_fd = -1;
  return rc == 0;
}

int64_t ExPosixFile::read(void* buffer, size_t n)
{
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n)
  {
    // One call may return less than asked, so the loop goes on from done, at most 1 GiB a time.
    // With n of 10 and 6 bytes left in the file, it gets 6, then 0, and returns 6.
    ssize_t got = ::read(m_fd, out + done, std::min<size_t>(n - done, size_t(1) << 30));
    if (got < 0)
    {
      if (errno == EINTR)
        continue;
      // Bytes taken by earlier rounds go unreported here, although the file position has already
      // moved past them.
      return -1;
    }
    if (got == 0)
      break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t ExPosixFile::write(const void* buffer, size_t n)
{
  size_t done = 0;
  auto* in = static_cast<const char*>(buffer);
  while (done < n)
  {
    ssize_t put = ::write(m_fd, in + done, std::min<size_t>(n - done, size_t(1) << 30));
    if (put < 0)
    {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (put == 0)
      break;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t ExPosixFile::seek(int64_t offset, int origin)
{
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t ExPosixFile::tell() const
{
  off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t ExPosixFile::size() const
{
  struct stat st;
  if (::fstat(m_fd, &st) != 0)
    return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ExPosixFile::truncateHere()
{
  int64_t pos = tell();
  return pos >= 0 && ::ftruncate(m_fd, static_cast<off_t>(pos)) == 0;
}

bool ExPosixFile::flush()
{
  // fsync answers EINVAL for descriptors that cannot be synchronised, such as pipes; that counts
  // as success.
  return ::fsync(m_fd) == 0 || errno == EINVAL;
}

// ---------------------------------------------------------------------------

bool ExMappedView::map(int fd)
{
  unmap();
  struct stat st;
  // Only regular files with bytes can be mapped; the rest reads by handle.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return false;
  if (static_cast<uint64_t>(st.st_size) > SIZE_MAX)
    return false;
  void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED)
    return false;
  m_pData = static_cast<const uint8_t*>(p);
  m_size = static_cast<uint64_t>(st.st_size);
  return true;
}

void ExMappedView::release(uint64_t begin, uint64_t end)
{
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  // Only pages wholly inside the range are dropped, so begin rounds up and end rounds down. With
  // 4096-byte pages, 5000 to 20000 becomes 8192 to 16384.
  begin = (begin + page - 1) / page * page;
  end = std::min(end, m_size) / page * page;
  if (m_pData && page && begin < end)
    ::madvise(const_cast<uint8_t*>(m_pData) + begin, static_cast<size_t>(end - begin), MADV_DONTNEED);
}

void ExMappedView::unmap()
{
  if (m_pData)
    ::munmap(const_cast<uint8_t*>(m_pData), static_cast<size_t>(m_size));
  m_pData = nullptr;
  m_size = 0;
}

// ---------------------------------------------------------------------------

bool ExFileAccessible(const std::string& utf8Name, uint32_t access)
{
  if (utf8Name.empty())
    return false;
  int mode = F_OK;
  if (access & kExFileRead)
    mode |= R_OK;
  if (access & kExFileWrite)
    mode |= W_OK;
  if (::access(utf8Name.c_str(), mode) != 0)
    return false;
  // The access test passes for folders too, so they are ruled out separately.
  struct stat st;
  return ::stat(utf8Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace
{

bool statFile(const std::string& utf8Name, struct stat& st)
{
  return !utf8Name.empty() && ::stat(utf8Name.c_str(), &st) == 0;
}

} // namespace

int64_t ExFileCreationTime(const std::string& utf8Name)
{
  struct statx stx;
  if (!utf8Name.empty() && ::statx(AT_FDCWD, utf8Name.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) == 0)
  {
    // The call can succeed without a birth time; the mask tells which fields were really filled
    // in.
    if (stx.stx_mask & STATX_BTIME)
      return static_cast<int64_t>(stx.stx_btime.tv_sec);
    // No birth time on this file system: the change time stands in.
  }
  struct stat st;
  return statFile(utf8Name, st) ? static_cast<int64_t>(st.st_ctime) : -1;
}

int64_t ExFileModificationTime(const std::string& utf8Name)
{
  struct stat st;
  return statFile(utf8Name, st) ? static_cast<int64_t>(st.st_mtime) : -1;
}

int64_t ExFileSize(const std::string& utf8Name)
{
  struct stat st;
  if (!statFile(utf8Name, st) || S_ISDIR(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}
