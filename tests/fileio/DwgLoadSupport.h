#pragma once
// Shared set-up of the DWG loading tests: the run-time, the drawing-database
// module and the file I/O module, started once per test suite and stopped
// again so the other file I/O tests find the class dictionary as it was.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"
#include "tests/database/core/CoreTestHost.h"

class QeDbStub;

// A host that collects warnings.
class DwgTestHost : public CoreTestHost
{
public:
  QeString formatMessageV(int code, va_list) override { return QeString(u"message"); }
  void warningMessage(int, const QeString& text) override
  {
    ++warnings;
    messages.push_back(text.toUtf8());
  }
  void warningText(const QeString& text) override { ++warnings; texts.push_back(text.toUtf8()); }
  // Each load warning goes to `texts`; those that say objects may be
  // missing also to `losses`.
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override
  {
    warningText(text);
    if (loss == QeDbWarningLoss::kMayLoseObjects)
      losses.push_back(text.toUtf8());
  }
  void warningError(int, const QeError& error) override { ++warnings; codes.push_back(error.resultCode()); }
  void warningObject(int, int code, const QeDbObjectId& id) override
  {
    ++warnings;
    codes.push_back(code);
    objectWarnings.emplace_back(code, id);
  }
  QeDbDatabase* newDrawingDatabase(bool, int) override { return new QeDbDatabase(this); }

  int warnings = 0;
  std::vector<int> codes;
  std::vector<std::string> texts;
  std::vector<std::string> losses;
  // The texts of warningMessage.
  std::vector<std::string> messages;
  // Warnings about one object: code, object.
  std::vector<std::pair<int, QeDbObjectId>> objectWarnings;
};

class DwgLoadTest : public ::testing::Test
{
public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static DwgTestHost& host();
  // What the system services were told while the suite runs.
  static std::vector<std::string>& systemWarnings();
};

// The bytes of a file of the shared corpus (empty when it is missing).
std::vector<uint8_t> dwgCorpusFile(const std::string& relativePath);
// A read stream over bytes.
QeStreamBufPtr dwgMemoryStream(const std::vector<uint8_t>& bytes);
// A database for a loader to fill.
QeDbDatabasePtr dwgNewDatabase();
// A drawing of the corpus (below drawings/) read, whole or partially, into a
// new database, its load expected clean; null when the corpus lacks it.
QeDbDatabasePtr dwgLoadCorpusDrawing(const std::string& file, bool partial = false);
// Every stub of the database, in handle order.
std::vector<QeDbStub*> dwgStubsOf(QeDbDatabase* db);
// How many stubs of the database carry the flag.
int dwgStubsWith(QeDbDatabase* db, std::uint32_t flag);
// The result code raised by the call, 0 when it raised nothing.
int dwgResultOf(const std::function<void()>& call);
// The objects of a drawing whose class names are among the given ones,
// opened for read, in handle order.
std::vector<QeDbObjectPtr> dwgObjectsOfClasses(QeDbDatabase* db, const std::vector<std::string>& classNames);
