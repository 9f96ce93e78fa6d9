#pragma once

// Detection of a drawing stream's type and the load driver that fills a
// database from it (installed into the database by qeFileIoInitModule).

#include "database/core/QeDbFilerController.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeAuditInfo;

// The version number of a six-character version text ("AC1015" gives 23);
// 32766 for an unknown text. Exact and case-sensitive.
int qeDwgVersionFromText(const char* text);
// Raises the code with a text of its own in place of the code's message.
[[noreturn]] void qeThrowLoadError(QeResult code, const QeString& text);

enum class QeDrawingKind
{
  kDwg,
  kBinaryDxf,
  kTextDxf
};

struct QeDrawingStreamInfo
{
  QeDrawingKind kind = QeDrawingKind::kTextDxf;
  int version = 0;             // DWG: the version number of the version text
  const char16_t* readerClass = nullptr;  // DWG: the reader's run-time class name
  int groupCodeWidth = 0;      // binary DXF: 1 or 2
};

// Classifies the stream by its first 24 bytes (fewer when the stream is
// shorter; the missing bytes count as 0). Raises eQeInvalidFileVersion
// for an "AC" text the table lacks. The stream is left at 0.
QeDrawingStreamInfo qeDetectDrawingStream(QeStreamBuf* stream, bool recover = false);

// The reader of the stream with the stream attached: a DWG loader made by
// its class name (254 when that class is not registered), or the DXF loader.
QeDbFilerControllerPtr createFilerControllerForStream(QeStreamBuf* stream, bool recover = false);

// The load driver: detection, the reader's load, every object read, the
// database left loaded and without a current reader. A partial load of a
// DWG file keeps its reader and reads objects as they are opened until
// qeCompleteLoading.
void qeLoadDrawingFromStream(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad,
                             QeAuditInfo* auditInfo, const QeString& password);
// The same load of a DWG file through a reader already made and holding its
// stream (fileVersion: the version number of the file's version text).
void qeLoadDwgWithReader(QeDbDatabase* database, QeDbFilerController* reader, int fileVersion, bool partialLoad,
                         QeAuditInfo* auditInfo, const QeString& password);

// Reads every object the database's reader still has on file and runs the
// steps that need all of them; the reader is released, unless a pager
// unloads objects through it. Nothing when no load is left to finish.
// Installed as the database's load completer.
void qeCompleteLoading(QeDbDatabase* database);

// Text of files before release 2007 is in the drawing's code page: one the
// engine cannot convert is said to the system services (802). The check of
// the page is the code-page table's unless a caller gives its own.
void qeWarnUnconvertibleCodePage(QeDbDatabase* database, int version, bool (*convertible)(int) = nullptr);

// Audits the header and every object that is not erased (opened for write
// when the information repairs, else for read). Null audit information
// raises eQeNullObjectPointer.
void qeAuditDatabase(QeDbDatabase* database, QeAuditInfo* auditInfo);
