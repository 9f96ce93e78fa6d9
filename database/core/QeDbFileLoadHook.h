#pragma once
// The way from a database to the drawing readers. The readers live in the
// file I/O library, which links the database library, so the database cannot
// call them directly: the file I/O module installs its load driver here at
// start-up (qeFileIoInitModule) and the database's readFile/loadFromStream
// call qedbReadDrawing.
//
// The database being loaded also needs its current reader (the controller
// through which load resolvers read objects on demand); it is kept here.

#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbFilerController;
class QeStreamBuf;
class QeAuditInfo;
class QeDbDwgFiler;

// The load driver: fills the database from the stream; raises QeError on
// failure (42 unknown version, 58 unknown file type, the readers' errors).
using QeDbFileLoaderFn = void (*)(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad,
                                  QeAuditInfo* auditInfo, const QeString& password);

// Null removes the driver.
void qedbSetFileLoader(QeDbFileLoaderFn loader);
QeDbFileLoaderFn qedbFileLoader();

// Runs the installed driver; eQeNotInitializedYet when none is
// installed (the file I/O module was not started).
void qedbReadDrawing(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad = false,
                     QeAuditInfo* auditInfo = nullptr, const QeString& password = QeString());

// Finishing a load whose reader still has objects on file: every object
// read and the steps a load ends with run, the reader released. The file
// I/O module installs its own at start-up; without one (or after null) the
// database's own reads every object and releases the reader. Callers go
// through QeDbDatabase::completeLoading.
using QeDbLoadCompleterFn = void (*)(QeDbDatabase* database);
void qedbSetLoadCompleter(QeDbLoadCompleterFn completer);
void qedbCompleteLoading(QeDbDatabase* database);

// The header reader: reads every header variable of the database from a DWG
// filer (the file I/O module installs its own at start-up). Null removes it.
using QeDbHeaderReaderFn = void (*)(QeDbDwgFiler* filer, QeDbDatabase* database);
void qedbSetHeaderReader(QeDbHeaderReaderFn reader);
// Runs the installed reader; eQeNotInitializedYet when none is installed.
void qedbReadHeaderVariables(QeDbDwgFiler* filer, QeDbDatabase* database);
// The header writer, the database's own DWG writing (installed likewise).
using QeDbHeaderWriterFn = void (*)(QeDbDwgFiler* filer, QeDbDatabase* database);
void qedbSetHeaderWriter(QeDbHeaderWriterFn writer);
void qedbWriteHeaderVariables(QeDbDwgFiler* filer, QeDbDatabase* database);

// The database's current reader (null when none). Setting one keeps a
// reference to it and releases the previous one; null clears it.
QeDbFilerController* qedbCurrentController(const QeDbDatabase* database);
void qedbSetCurrentController(QeDbDatabase* database, QeDbFilerController* controller);
