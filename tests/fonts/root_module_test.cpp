#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootModule.h"
#include "fonts/QeFontTable.h"
#include "fonts/QeTrueTypeFont.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

// The database-root module is counted: loaded by its first user, unloaded
// by its last, and every font service and class it brought goes with it.
namespace {

const char16_t* const kModuleClasses[] = {u"QeShxFont",        u"QeShxBigFont",    u"QeTrueTypeFont",
                                          u"QeTrueTypeEngine", u"QeDbFontServices", u"QeGiDefaultContext"};

class DbRootModule : public ::testing::Test {
protected:
  RxRuntimeScope runtime;
  bool has(const char16_t* key) const { return GetRootDictionary()->containsKey(QeString(key)); }
  int errorOf(void (*call)()) {
    try {
      call();
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  }
};

TEST_F(DbRootModule, StaysLoadedWhileAnyUserRemains) {
  EXPECT_EQ(qedbRootModule(), nullptr);
  EXPECT_EQ(errorOf([] { releaseDbRootModule(); }), 254);

  QeRxModule* first = loadDbRootModule();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->registeredName(), QeString(kQeDbRootModuleName));
  EXPECT_EQ(loadDbRootModule(), first);
  EXPECT_EQ(first->referenceCount(), 2);
  for (const char16_t* name : kModuleClasses) EXPECT_NE(FindRxClass(name), nullptr) << QeString(name).toUtf8();
  EXPECT_TRUE(has(kQeFontServicesKey));
  EXPECT_TRUE(has(kQeTrueTypeEngineKey));
  EXPECT_NE(qefontTable(), nullptr);

  EXPECT_EQ(releaseDbRootModule(), 1);
  EXPECT_EQ(qedbRootModule(), first);
  EXPECT_TRUE(has(kQeFontServicesKey));

  EXPECT_EQ(releaseDbRootModule(), 0);
  EXPECT_EQ(qedbRootModule(), nullptr);
  for (const char16_t* name : kModuleClasses) EXPECT_EQ(FindRxClass(name), nullptr) << QeString(name).toUtf8();
  EXPECT_FALSE(has(kQeFontServicesKey));
  EXPECT_FALSE(has(kQeTrueTypeEngineKey));
  EXPECT_EQ(qefontTable(), nullptr);
  EXPECT_EQ(errorOf([] { releaseDbRootModule(); }), 254);
}

TEST_F(DbRootModule, TheTrueTypeEngineIsOneObjectForTheProcess) {
  loadDbRootModule();
  const QeRxObjectPtr engine = GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey));
  ASSERT_NE(dynamic_cast<const QeTrueTypeEngine*>(engine.get()), nullptr);
  releaseDbRootModule();
  loadDbRootModule();
  EXPECT_EQ(GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey)).get(), engine.get());
  // Without the engine the table makes no TrueType font at all.
  GetRootDictionary()->removeByKey(QeString(kQeTrueTypeEngineKey));
  EXPECT_TRUE(qefontTable()->createTrueTypeFont(QeFontDescriptor(), QeString(u"DejaVuSans.ttf")).isNull());
  releaseDbRootModule();
}

}  // namespace
