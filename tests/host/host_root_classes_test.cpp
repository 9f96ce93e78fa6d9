// The base classes of the host and of the database that the database-root
// module registers at its start for the layers above it, and the database's
// extension group that builds on three of them.

#include "host_test_support.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "host/ExHostAppServices.h"
#include "host/ExUndoController.h"
#include "kernel/QeRxClass.h"

namespace
{

struct RootClass
{
  const char16_t* name;
  QeRxClass* (*codeClass)();  // the class the code makes its objects of
};

QeRxClass* hostBase() { return ExHostAppServices::desc() ? ExHostAppServices::desc()->parentClass() : nullptr; }

const RootClass kRootClasses[] = {
  {u"QeDbUndoControllerRecord", &QeDbUndoControllerRecord::desc},
  {u"QeDbUndoController", &QeDbUndoController::desc},
  {u"QeDbBaseDatabasePE", &QeDbBaseDatabasePE::desc},
  {u"QeDbBaseHostAppServices", &hostBase},
  {u"QeDbBaseLayerPE", &QeDbBaseLayerPE::desc},
  {u"QeDbBaseLayoutPE", &QeDbBaseLayoutPE::desc},
};

} // namespace

TEST(RootModuleClasses, EachIsRegisteredOnceUnderTheRootClassAndGoesWithTheEngine)
{
  for (int round = 0; round < 2; ++round)
  {
    SCOPED_TRACE(round);
    for (const RootClass& c : kRootClasses)
    {
      SCOPED_TRACE(QeString(c.name).toUtf8());
      QeRxClass* cls = FindRxClass(c.name);
      ASSERT_NE(cls, nullptr);
      // One class object: the dictionary's is the one the code uses.
      EXPECT_EQ(cls, c.codeClass());
      ASSERT_NE(cls->parentClass(), nullptr);
      EXPECT_EQ(cls->parentClass()->className().toUtf8(), "QeRxObject");
    }
    ASSERT_EQ(raisedCode([] { UninitEngine(); }), 0);
    for (const RootClass& c : kRootClasses)
      EXPECT_EQ(FindRxClass(c.name), nullptr) << QeString(c.name).toUtf8();
    ASSERT_EQ(raisedCode([] { InitEngine(&testServices()); }), 0);
  }
}

// The database's group registers the implementations and attaches them to
// the root module's base classes, which it neither registers again nor
// removes.
TEST(RootModuleClasses, TheDatabaseExtensionGroupBuildsOnTheRootModulesBaseClasses)
{
  struct Case
  {
    const char16_t* base;
    QeRxClass* (*owner)();
  } const cases[] = {
    {u"QeDbBaseDatabasePE", &QeDbDatabase::desc},
    {u"QeDbBaseLayerPE", &QeDbLayerTableRecord::desc},
    {u"QeDbBaseLayoutPE", &QeDbLayout::desc},
  };
  QeRxClass* before[3] = {};
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(before[i] = FindRxClass(cases[i].base), nullptr);

  ASSERT_EQ(raisedCode([] { qedbGraphicsPEUninitClasses(); }), 0);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(FindRxClass(cases[i].base), before[i]) << QeString(cases[i].base).toUtf8();
    EXPECT_TRUE(cases[i].owner()->getProtocol(before[i]).isNull());
  }
  ASSERT_EQ(raisedCode([] { qedbGraphicsPEInitClasses(); }), 0);
  for (int i = 0; i < 3; ++i)
  {
    SCOPED_TRACE(QeString(cases[i].base).toUtf8());
    EXPECT_EQ(FindRxClass(cases[i].base), before[i]);
    QeRxObjectPtr extension = cases[i].owner()->getProtocol(before[i]);
    ASSERT_FALSE(extension.isNull());
    // The implementation's class derives from the very class registered.
    ASSERT_NE(extension->classDescriptor(), nullptr);
    EXPECT_EQ(extension->classDescriptor()->parentClass(), before[i]);
  }
}
