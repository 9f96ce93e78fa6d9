#pragma once

// File streams: QeBaseFileBuf over a file handle, QeRdFileBuf reading a
// whole file through one memory-mapped view (the handle when the file
// cannot be mapped), QeWrFileBuf writing through an 8192-byte buffer.
// Made only by the system services' openStream.

#include <cstdint>
#include <string>

#include "host/ExPosixFile.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

class QeBaseFileBuf : public QeStreamBuf
{
public:
  ~QeBaseFileBuf() override;

  QeString streamName() override { return m_fileName; }
  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override;
  void truncate() override;
  void rewind() override { seek(0, kQeSeekFromStart); }
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void copyRangeTo(QeStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;
  int shareMode() override { return m_shareCode; }

  // Raises eQeNoFileName for an empty name and eQeCantOpenFile when
  // the file cannot be opened; an open stream is closed first.
  virtual void open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition);
  virtual void close();
  // The next open goes to these bytes of a path, as the system gave them
  // (a name that is no valid UTF-8 survives no round trip through the
  // name); the name then only names the file in messages.
  void setNativePath(const std::string& path) { m_nativePath = path; }

  bool isOpen() const { return m_file.isOpen(); }

protected:
  QeBaseFileBuf() = default;
  void closeHandle();
  [[noreturn]] void raiseFileError(QeResult code) const;

  bool m_writeFailed = false;
  ExPosixFile m_file;
  QeString m_fileName;
  int m_shareCode = 0;
  bool m_written = false;
  std::string m_nativePath;
};

class QeRdFileBuf : public QeBaseFileBuf
{
public:
  ~QeRdFileBuf() override;
  static QeStreamBufPtr createObject();

  bool atEnd() override;
  uint64_t tell() override;
  uint64_t length() override;
  void truncate() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  const uint8_t* readInPlace(uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void copyRangeTo(QeStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;

  // Refuses write access (eQeCantOpenFile); maps the file for dispositions 3 and 4.
  void open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition) override;
  void close() override;

  bool isMapped() const { return m_view.data() != nullptr; }

protected:
  QeRdFileBuf() = default;

private:
  // A large file read front to back keeps only its last stretch resident.
  void releaseBehind();

  ExMappedView m_view;
  uint64_t m_position = 0;
  uint64_t m_releasedTo = 0;
};

class QeWrFileBuf : public QeBaseFileBuf
{
public:
  static constexpr int kBufferSize = 8192;

  ~QeWrFileBuf() override;
  static QeStreamBufPtr createObject();

  uint64_t tell() override;
  uint64_t length() override;
  uint64_t seek(int64_t offset, int origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint64_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint64_t count) override;
  void copyRangeTo(QeStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;

  // Refuses read-only access (eQeCantOpenFile).
  void open(const QeString& fileName, int shareCode, unsigned int access, int creationDisposition) override;
  // Writes what is pending unless a write failed before; 50 when that fails.
  void close() override;

  int pendingCount() const { return m_pending; }

protected:
  QeWrFileBuf() = default;

private:
  void flushBuffer();

  uint8_t m_buffer[kBufferSize];
  int m_pending = 0;
};
