#pragma once

// The program's system services: files as byte streams, file facts, message
// texts and the code page of the system.

#include <cstdint>
#include <functional>
#include <string>

#include "host/ExPosixFile.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"


// Engine code-page id of a Windows ANSI code page (0 "undefined" for pages
// without one).
int ExCodePageIdOfAnsiCodePage(int windowsCodePage);

// Add-reference and release stay with the object that joins these services
// with the host's (see ExServices.h).
class ExSystemServices : public QeRxSystemServices
{
public:
  ExSystemServices();

  // A read stream (QeRdFileBuf) unless the access has the write bit (then a
  // QeWrFileBuf). 51 "No filename" for an empty name; the stream's open
  // raises what opening raises.
  QeRxObjectPtr openStream(const QeString& fileName, unsigned int access, int shareMode,
                           int creationDisposition) override;
  QeStreamBufPtr openFile(const QeString& fileName, unsigned int access, int shareMode = kExShareDenyNone,
                          int creationDisposition = kExOpenExisting);

  // An existing file (no folder) that allows the access.
  virtual bool fileAccessible(const QeString& fileName, unsigned int access);
  virtual int64_t fileCreationTime(const QeString& fileName);
  virtual int64_t fileModificationTime(const QeString& fileName);
  virtual int64_t fileSize(const QeString& fileName);

  int ansiCodePageId() const override { return m_codePageId; }

  // Warnings go nowhere unless the program names a receiver (its run log).
  void systemWarning(QeResult code, const QeString& text) override;
  using WarningSink = std::function<void(QeResult, const QeString&)>;
  void setWarningSink(WarningSink sink) { m_warningSink = std::move(sink); }

  int systemQuery1() const { return 3; }
  int systemQuery2() const { return 3; }

private:
  int32_t m_codePageId;
  WarningSink m_warningSink;
};

// Opens a file through the run-time's services when they are the program's,
// else directly: a read stream, or a write stream for write access.
QeStreamBufPtr ExOpenHostFile(const QeString& fileName, unsigned int access, int shareMode = kExShareDenyNone,
                              int creationDisposition = kExOpenExisting);

// A read stream over the file at a path as the system gave it (a command
// line's argument, a folder's entry): a name that is no UTF-8 survives no
// round trip through the engine's text, so the file is opened by the path's
// bytes and the text only names it.
QeStreamBufPtr ExOpenNativeFile(const std::string& path, int shareMode = kExShareDenyNone);
