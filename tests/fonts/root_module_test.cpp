#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include <memory>
#include <string>
#include <vector>

#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootClassHook.h"
#include "fonts/QeDbRootModule.h"
#include "fonts/QeFontTable.h"
#include "fonts/QeTrueTypeFontWin.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGePolyline3d.h"
#include "geometry/curves/QeGePolyline3dImpl.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

// The database-root module is counted: loaded by its first user, unloaded
// by its last, and every font service and class it brought goes with it.
namespace {

const char16_t* const kModuleClasses[] = {u"QeShxFont",          u"QeShxBigFont",       u"QeTrueTypeFontBase",
                                          u"QeTrueTypeFont",     u"QeTrueTypeEngine",   u"QeTrueTypeFontWin",
                                          u"QeTrueTypeEngineWin", u"QeDbFontServices",  u"QeGiDefaultContext",
                                          u"QeOleItemHandler",   u"QeOleItemHandlerBase", u"QeOleItemInitStream"};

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

// The last user's release gives the geometry pools' recycled cells back;
// a cell still in use stays, and a new object afterwards gets a fresh one.
TEST_F(DbRootModule, UnloadingGivesBackTheRecycledGeometryCells) {
  loadDbRootModule();
  QeGePoint3d corner[] = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0)};
  auto kept = std::make_unique<QeGePolyline3d>(2, corner);
  { QeGePolyline3d passing(2, corner); }
  QeGeImplPool* pool = poolOf<QeGePolyline3dImpl>();
  ASSERT_GT(pool->freeCount(), 0);
  const int32_t used = pool->usedCount();
  EXPECT_EQ(releaseDbRootModule(), 0);
  EXPECT_EQ(pool->freeCount(), 0);
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_TRUE(kept->evalPoint(0.5).isEqualTo(QeGePoint3d(0.5, 0, 0)));
  QeGePolyline3d again(2, corner);
  EXPECT_EQ(pool->usedCount(), used + 1);
}

// The TrueType classes: what every TrueType font shares, what the engine
// makes, and the system's font and engine below them. Only the system's
// classes make objects.
TEST_F(DbRootModule, TheTrueTypeClassesDescendAsTheyShareBehaviour) {
  loadDbRootModule();
  struct Case {
    const char16_t* name;
    const char16_t* parent;
    bool makes;
  } cases[] = {
      {u"QeTrueTypeFontBase", u"QeFont", false},          {u"QeTrueTypeFont", u"QeTrueTypeFontBase", false},
      {u"QeTrueTypeFontWin", u"QeTrueTypeFont", true},    {u"QeTrueTypeEngine", u"QeRxObject", false},
      {u"QeTrueTypeEngineWin", u"QeTrueTypeEngine", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    QeRxClass* cls = FindRxClass(c.name);
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->parentClass(), nullptr);
    EXPECT_EQ(cls->parentClass()->className(), QeString(c.parent));
    EXPECT_EQ(cls->constructorFunction() != nullptr, c.makes);
  }
  releaseDbRootModule();
}

TEST_F(DbRootModule, TheTrueTypeEngineIsOneObjectForTheProcess) {
  loadDbRootModule();
  const QeRxObjectPtr engine = GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey));
  ASSERT_NE(dynamic_cast<const QeTrueTypeEngineWin*>(engine.get()), nullptr);
  releaseDbRootModule();
  loadDbRootModule();
  EXPECT_EQ(GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey)).get(), engine.get());
  // Without the engine the table makes no TrueType font at all.
  GetRootDictionary()->removeByKey(QeString(kQeTrueTypeEngineKey));
  EXPECT_TRUE(qefontTable()->createTrueTypeFont(QeFontDescriptor(), QeString(u"DejaVuSans.ttf")).isNull());
  releaseDbRootModule();
}

}  // namespace

// The classes of the layers above that the module registers at its start:
// each installed pair runs once, in the module's order; the stop undoes
// them in reverse with the pair each was registered with, even one
// withdrawn since; a class without a pair is left alone.
namespace {

std::vector<std::string> g_calls;

template <int N>
void record() {
  static const char* const names[] = {"+Record", "-Record", "+Controller", "-Controller", "+LayoutPE", "-LayoutPE"};
  g_calls.push_back(names[N]);
}

TEST_F(DbRootModule, RegistersTheInstalledClassesOfTheLayersAboveInOrder) {
  g_calls.clear();
  // Installed out of order, to see the module's order win.
  qedbSetRootClassRegistrar(QeDbRootClass::kBaseLayoutPE, &record<4>, &record<5>);
  qedbSetRootClassRegistrar(QeDbRootClass::kUndoController, &record<2>, &record<3>);
  qedbSetRootClassRegistrar(QeDbRootClass::kUndoControllerRecord, &record<0>, &record<1>);
  EXPECT_EQ(errorOf([] { qedbSetRootClassRegistrar(QeDbRootClass::kCount, &record<0>, &record<1>); }), 5);

  loadDbRootModule();
  loadDbRootModule();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+Record", "+Controller", "+LayoutPE"}));
  qedbSetRootClassRegistrar(QeDbRootClass::kUndoController, nullptr, nullptr);
  releaseDbRootModule();
  EXPECT_EQ(g_calls.size(), 3u);
  releaseDbRootModule();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+Record", "+Controller", "+LayoutPE", "-LayoutPE", "-Controller",
                                                "-Record"}));

  // A withdrawn pair is not used by the next start.
  g_calls.clear();
  loadDbRootModule();
  releaseDbRootModule();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+Record", "+LayoutPE", "-LayoutPE", "-Record"}));
  qedbSetRootClassRegistrar(QeDbRootClass::kBaseLayoutPE, nullptr, nullptr);
  qedbSetRootClassRegistrar(QeDbRootClass::kUndoControllerRecord, nullptr, nullptr);
}

}  // namespace
