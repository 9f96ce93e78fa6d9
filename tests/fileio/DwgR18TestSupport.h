#pragma once

// What the paged-loader, header and security tests share: the engine
// started once for the test program (run-time, drawing-database module,
// file readers and the paged readers' classes, whichever is not up yet),
// and a host whose answers the tests choose.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/QeDbModule.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgR18FileLoader.h"
#include "fileio/dwg/QeDwgPasswordCache.h"
#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace dwg18test
{
class Services : public QeRxSystemServices
{
};

// The engine for one test suite: started in SetUpTestSuite and stopped
// again in TearDownTestSuite, so other suites find the class dictionary as
// it was.
class PagedTest : public ::testing::Test
{
public:
  static void SetUpTestSuite()
  {
    services().attach(new QeRxObjectImpl<Services>());
    InitRuntime(services().get());
    if (!QeDbDatabase::desc())
    {
      module() = QeDwgModule::createModule(QeString(kQeDbModuleName));
      module()->addRef();
      module()->startModule();
    }
    qeFileIoInitModule();
    ownsPaged() = !QeDwgR18FileLoader::desc();
    if (ownsPaged())
      qeDwgPagedInitClasses();
  }
  static void TearDownTestSuite()
  {
    if (ownsPaged())
      qeDwgPagedUninitClasses();
    qeFileIoUninitModule();
    if (module())
    {
      module()->stopModule();
      module()->release();
      module()->destroyModule();
      module() = nullptr;
    }
    UninitRuntime();
    services().release();
  }

private:
  static QeSmartPtr<QeRxSystemServices>& services()
  {
    static QeSmartPtr<QeRxSystemServices> s;
    return s;
  }
  static QeRxModule*& module()
  {
    static QeRxModule* m = nullptr;
    return m;
  }
  static bool& ownsPaged()
  {
    static bool owns = false;
    return owns;
  }
};

// A host that answers the password prompt from a list and keeps the
// warnings it receives.
class TestHost : public QeDbHostAppServices
{
public:
  std::vector<QeString> answers;
  int prompts = 0;
  std::vector<QeString> warnings;
  // Load warnings with their class (each is a warning text too).
  std::vector<std::pair<QeString, QeDbWarningLoss>> loadWarnings;
  QeDbPasswordStore* store = nullptr;
  bool crc = true;

  QeString formatMessageV(int code, va_list args) override
  {
    const char16_t* text = QeResultMessageText(code);
    std::u16string out;
    if (text)
    {
      va_list copy;
      va_copy(copy, args);
      QeFormatWideV(out, text, copy);
      va_end(copy);
    }
    return QeString(out.c_str());
  }
  QeString locateFile(const QeString&, QeDbDatabase*, QeFindFileHint) override { return QeString(); }
  QeDbHostAppProgressMeter* acquireProgressMeter() override { return nullptr; }
  void returnProgressMeter(QeDbHostAppProgressMeter*) override {}
  QeString productText() override { return QeString(u"test"); }
  QeString makerText() override { return QeString(u"test"); }
  int engineVersionMajor() override { return 3; }
  QeString engineVersionText() override { return QeString(u"3.9"); }
  int engineReleaseMajor() override { return 3; }
  int engineReleaseMinor() override { return 9; }
  QeString engineReleaseText() override { return QeString(u"3.9"); }
  void warningMessage(int, const QeString& text) override { warnings.push_back(text); }
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override
  {
    loadWarnings.emplace_back(text, loss);
    warningText(text);
  }
  void warningError(int, const QeError&) override {}
  void warningObject(int, int, const QeDbObjectId&) override {}
  QeRxClass* drawingDatabaseClass() override { return QeDbDatabase::desc(); }
  QeDbDatabase* newDrawingDatabase(bool, int) override { return new QeDbDatabase(this); }
  QeDbDatabase* openDrawingFile(const QeString&, bool, bool, int, const QeString&) override { return nullptr; }
  QeDbDatabase* openDrawingStream(QeStreamBuf*, bool, bool, const QeString&) override { return nullptr; }
  QeDbDatabase* recoverDrawingFile(QeStreamBuf*, QeAuditInfo*, const QeString&) override { return nullptr; }
  bool readWithCrcCheck() override { return crc; }
  QeDbPasswordStore* passwordStore() override { return store; }
  bool askPassword(const QeString&, bool, QeString& password) override
  {
    if (prompts >= int(answers.size()))
      return false;
    password = answers[size_t(prompts++)];
    return true;
  }
};
} // namespace dwg18test
