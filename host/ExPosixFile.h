#pragma once

// Files through POSIX: the handle operations the file streams and the system
// services need, with 64-bit positions and UTF-8 names. Failures answer
// false (or -1) and leave errno; the callers raise the engine's errors.

#include <cstddef>
#include <cstdint>
#include <string>

// Opening parameters shared by the engine.
enum ExFileAccess : uint32_t
{
  kExFileRead = 0x80000000u,
  kExFileWrite = 0x40000000u,
};

enum ExFileShare : int
{
  kExShareDenyReadWrite = 16,
  kExShareDenyRead = 32, // others may write
  kExShareDenyWrite = 48,
  kExShareDenyNone = 64,
};

enum ExFileCreation : int
{
  kExCreateNew = 1,
  kExCreateAlways = 2,
  kExOpenExisting = 3,
  kExOpenAlways = 4,
  kExTruncateExisting = 5,
};

class ExPosixFile
{
public:
  ExPosixFile() = default;
  ~ExPosixFile() { close(); }
  ExPosixFile(const ExPosixFile&) = delete;
  ExPosixFile& operator=(const ExPosixFile&) = delete;

  // Refuses folders and unknown dispositions.
  bool open(const std::string& utf8Name, uint32_t access, int creationDisposition);
  bool isOpen() const { return m_fd >= 0; }
  bool close();
  int descriptor() const { return m_fd; }

  // Bytes read (0 at the end), -1 on failure; reads until n or the end.
  int64_t read(void* buffer, size_t n);
  // Bytes written, -1 on failure.
  int64_t write(const void* buffer, size_t n);
  // origin 0 start, 1 current, 2 end; -1 on failure.
  int64_t seek(int64_t offset, int origin);
  int64_t tell() const;
  int64_t size() const;
  bool truncateHere();
  bool flush();

private:
  int m_fd = -1;
};

// A read-only view of a whole regular, non-empty file.
class ExMappedView
{
public:
  ExMappedView() = default;
  ~ExMappedView() { unmap(); }
  ExMappedView(const ExMappedView&) = delete;
  ExMappedView& operator=(const ExMappedView&) = delete;

  bool map(int fd);
  void unmap();
  // Lets the system take back the pages of a range already read: they stay
  // in its file cache and come back if read again.
  void release(uint64_t begin, uint64_t end);
  const uint8_t* data() const { return m_pData; }
  uint64_t size() const { return m_size; }

private:
  const uint8_t* m_pData = nullptr;
  uint64_t m_size = 0;
};

// Access modes of the C run-time's access test: 0 existence, 2 write,
// 4 read, 6 both.
bool ExFileAccessible(const std::string& utf8Name, uint32_t access);
// Seconds since 1970-01-01 UTC, -1 when the file is missing.
int64_t ExFileCreationTime(const std::string& utf8Name);
int64_t ExFileModificationTime(const std::string& utf8Name);
int64_t ExFileSize(const std::string& utf8Name);
