/*
 * Supplies a host that does nothing, so that database code can run without an application around
 * it. Lookups give empty strings or null pointers, warnings are dropped, and the product and
 * version answers are fixed. Message formatting is the one service with a real result, so tests
 * can check error text.
 */
#pragma once
// A host for the database tests: every service it must give answers empty,
// messages come from the engine's table; a test overrides what it watches.

#include <cstdarg>
#include <string>

#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"

class CoreTestHost : public QeDbHostAppServices {
public:
  // Fetches the template for the code from the engine's table, then fills it from args. The
  // va_list is used up by the call, so a caller can't go on reading from it.
  QeString formatMessageV(int code, va_list args) override {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(static_cast<QeResult>(code)), args);
    return QeString(std::u16string_view(out));
  }
  QeString locateFile(const QeString&, QeDbDatabase*, QeFindFileHint) override { return QeString(); }
  QeDbHostAppProgressMeter* acquireProgressMeter() override { return nullptr; }
  void returnProgressMeter(QeDbHostAppProgressMeter*) override {}
  QeString productText() override { return QeString(u"test"); }
  QeString makerText() override { return QeString(u"test"); }
  int engineVersionMajor() override { return 1; }
  QeString engineVersionText() override { return QeString(u"1"); }
  int engineReleaseMajor() override { return 1; }
  int engineReleaseMinor() override { return 0; }
  QeString engineReleaseText() override { return QeString(u"1.0"); }
  void warningError(int, const QeError&) override {}
  void warningObject(int, int, const QeDbObjectId&) override {}
  QeRxClass* drawingDatabaseClass() override { return nullptr; }
  QeDbDatabase* newDrawingDatabase(bool, int) override { return nullptr; }
  QeDbDatabase* openDrawingFile(const QeString&, bool, bool, int, const QeString&) override { return nullptr; }
  QeDbDatabase* openDrawingStream(QeStreamBuf*, bool, bool, const QeString&) override { return nullptr; }
  QeDbDatabase* recoverDrawingFile(QeStreamBuf*, QeAuditInfo*, const QeString&) override { return nullptr; }
  // Counting is switched off: releasing a reference never destroys the host. Its lifetime belongs
  // to whoever created it, so it may be a local or static object, but must outlive the code using
  // it.
  void addRef() override {}
  void release() override {}
};
