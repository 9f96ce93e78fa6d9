/*
 * Starts the runtime and registers the test classes once, either from the global test environment
 * or from the first fixture that asks. One flag records whether that has happened; tear-down
 * clears it after undoing the steps.
 */
#include "tests/database/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <string>

#include "database/core/QeDbCoreModule.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

QE_RX_DEFINE_MEMBERS(CoreTestObject, QeDbObject, u"CoreTestObject", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(CoreOtherObject, QeDbObject, u"CoreOtherObject", QE_RX_NO_CONS)

namespace {
// Files open as memory streams of their bytes, which the services keep.
class CoreTestServices : public QeRxSystemServices {
public:
  QeRxObjectPtr openStream(const QeString& fileName, unsigned int, int, int) override {
    // A file that can't be opened gives a null pointer, not an exception.
    std::ifstream in(fileName.toUtf8(), std::ios::binary);
    if (!in) return QeRxObjectPtr();
    std::lock_guard<std::mutex> guard(m_lock);
    m_buffers.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string& bytes = m_buffers.back();
    return QeRxObjectPtr(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  }

private:
  std::mutex m_lock;
  // A list, not a vector, because the streams are made over the strings' own bytes: adding to a
  // list never moves earlier elements. The strings stay until the services go.
  std::list<std::string> m_buffers;
};
QeSmartPtr<QeRxSystemServices> g_services;
bool g_registered = false;
}  // namespace

void coreTestRegisterClasses() {
  if (g_registered) return;
  g_registered = true;
  // The services come first, as InitRuntime takes them by raw pointer; g_services keeps them alive
  // until tear-down.
  g_services.attach(new QeRxObjectImpl<CoreTestServices>());
  InitRuntime(g_services.get());
  qedbCoreInitClasses();
  CoreTestObject::rxInit();
  CoreOtherObject::rxInit();
}

namespace {
class CoreEnvironment : public ::testing::Environment {
public:
  void SetUp() override { coreTestRegisterClasses(); }
  // Start-up and shut-down must balance: every class registered here goes.
  void TearDown() override {
    if (!g_registered) return;
    // Classes go before the core module, the module before the runtime, and the services last,
    // since the runtime was started with them.
    CoreTestObject::rxUninit();
    CoreOtherObject::rxUninit();
    qedbCoreUninitClasses();
    UninitRuntime();
    g_services.release();
    g_registered = false;
  }
};
// The initializer registers the environment before the tests run; googletest owns and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
}  // namespace

void drawingTestRegisterClasses() {
  coreTestRegisterClasses();
  qedbTablesInitClasses();
  qedbRecordsInitClasses();
  qedbBlocksInitClasses();
  qedbLayoutsInitClasses();
}
