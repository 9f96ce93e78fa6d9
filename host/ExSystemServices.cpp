/*
 * Opens files as byte streams, answers questions about files and passes on warnings. Both the
 * service methods and the free helper for engine names end in one function that picks a read or
 * write stream, while native paths have an opener of their own. File facts are looked up by the
 * name's UTF-8 bytes.
 */
#include "host/ExSystemServices.h"

#include "host/ExFileBuf.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"

// Pages not listed give 0. The constructor uses this table to turn 1252 into id 30.
int ExCodePageIdOfAnsiCodePage(int windowsCodePage)
{
  switch (windowsCodePage)
  {
  case 874: return 37;
  case 932: return 38;
  case 936: return 39;
  case 949: return 40;
  case 950: return 41;
  case 1200: return 43;
  case 1250: return 28;
  case 1251: return 29;
  case 1252: return 30;
  case 1253: return 32;
  case 1254: return 33;
  case 1255: return 34;
  case 1256: return 35;
  case 1257: return 36;
  default: return 0;
  }
}

// The system has no ANSI code page; its 8-bit text is UTF-8. Drawings made
// here default to the western page.
ExSystemServices::ExSystemServices() : m_codePageId(ExCodePageIdOfAnsiCodePage(1252)) {}

namespace
{

QeStreamBufPtr openFileStream(const QeString& fileName, unsigned int access, int shareMode, int creationDisposition)
{
  // A text whose first character is 0 counts as empty too.
  if (fileName.isEmpty() || fileName[0] == 0)
    throw QeError(eQeNoFileName);
  QeStreamBufPtr stream;
  // The write bit alone decides: access with both read and write gets a write stream.
  if (access & kExFileWrite)
    stream = QeWrFileBuf::createObject();
  else
    stream = QeRdFileBuf::createObject();
  // The unchecked cast holds because both classes created above are file buffers derived from
  // QeBaseFileBuf.
  static_cast<QeBaseFileBuf*>(stream.get())->open(fileName, shareMode, access, creationDisposition);
  return stream;
}

} // namespace

QeStreamBufPtr ExSystemServices::openFile(const QeString& fileName, unsigned int access, int shareMode,
                                          int creationDisposition)
{
  return openFileStream(fileName, access, shareMode, creationDisposition);
}

QeStreamBufPtr ExOpenHostFile(const QeString& fileName, unsigned int access, int shareMode, int creationDisposition)
{
  // The cast gives null when the current services are of another class or absent; the file is then
  // opened directly, with the same result type and errors.
  if (auto* services = dynamic_cast<ExSystemServices*>(QeCurrentSystemServices()))
    return services->openFile(fileName, access, shareMode, creationDisposition);
  return openFileStream(fileName, access, shareMode, creationDisposition);
}

QeStreamBufPtr ExOpenNativeFile(const std::string& path, int shareMode)
{
  const QeString name = QeString::fromUtf8(path);
  QeStreamBufPtr stream = QeRdFileBuf::createObject();
  auto* file = static_cast<QeRdFileBuf*>(stream.get());
  // Bytes that are not valid UTF-8 change on the way to text and back, and the difference shows
  // here. The native path must be set before open, which otherwise has only the altered name.
  if (name.toUtf8() != path)
    file->setNativePath(path);
  file->open(name, shareMode, kExFileRead, kExOpenExisting);
  return stream;
}

QeRxObjectPtr ExSystemServices::openStream(const QeString& fileName, unsigned int access, int shareMode,
                                           int creationDisposition)
{
  return QeRxObjectPtr(openFile(fileName, access, shareMode, creationDisposition).get());
}

bool ExSystemServices::fileAccessible(const QeString& fileName, unsigned int access)
{
  return ExFileAccessible(fileName.toUtf8(), access);
}

int64_t ExSystemServices::fileCreationTime(const QeString& fileName)
{
  return ExFileCreationTime(fileName.toUtf8());
}

int64_t ExSystemServices::fileModificationTime(const QeString& fileName)
{
  return ExFileModificationTime(fileName.toUtf8());
}

int64_t ExSystemServices::fileSize(const QeString& fileName)
{
  return ExFileSize(fileName.toUtf8());
}

// Without a receiver the warning is dropped silently; calling an empty std::function would throw.
void ExSystemServices::systemWarning(QeResult code, const QeString& text)
{
  if (m_warningSink)
    m_warningSink(code, text);
}
