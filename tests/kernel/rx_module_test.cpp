/*
 * Exercises loading, starting, stopping and unloading of modules through the dynamic linker, using
 * small modules that write each step into a shared log. The fixture installs a static map from
 * names to entry functions, brings up a runtime and hands the linker to the tests; entry functions
 * count their calls and modules log start, stop and delete. Two flags make a start or a stop
 * throw, so that the tests can follow the error paths. The log, the counter and the flags are
 * globals and must be reset before each test. Later tests watch the same events through reactors
 * and check the linker before any runtime exists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"
#include "tests/kernel/rx_test_support.h"

namespace rx_module_test
{
// What the test modules did, in order.
std::vector<std::u16string> g_log;
// Raised by entryA, entryB and entryDb only; ParentMod and ChildMod are created through
// createModule and leave it alone. An unchanged count proves that a request was answered without
// creating another object.
int g_entryCalls = 0;
bool g_failStart = false;
bool g_failStop = false;

void log(const char16_t* what, const QeString& name)
{
  g_log.push_back(std::u16string(what) + u" " + rxText(name));
}

// The name is copied at start because the destructor logs it. An object destroyed without having
// been started therefore logs "delete " with nothing after the blank, which LoadWithFallback
// relies on.
class ModBase : public QeRxModule
{
public:
  ~ModBase() override { log(u"delete", m_name); }
  void startModule() override
  {
    m_name = registeredName();
    log(u"start", m_name);
    // Thrown after the name is stored and the start logged, so a failed start still shows as
    // "start X" followed by "delete X".
    if (g_failStart)
      throw QeError(eQeInvalidInput);
  }
  void stopModule() override
  {
    log(u"stop", m_name);
    // The stop is logged before the throw, so the log shows that it was attempted.
    if (g_failStop)
      throw QeError(eQeNotApplicable);
  }

private:
  QeString m_name;
};

QeRxModule* entryA(const QeString& name)
{
  ++g_entryCalls;
  return new QeRxStaticModule<ModBase>(name);
}

QeRxModule* entryB(const QeString& name)
{
  ++g_entryCalls;
  return new QeRxStaticModule<ModBase>(name);
}

// Deliberately absent from kMap, unlike entryA and entryB, so LoadModuleWithFallback has to create
// the module by calling it directly.
QeRxModule* entryDb(const QeString& name)
{
  ++g_entryCalls;
  return new QeRxStaticModule<ModBase>(name);
}

// Classes registered by two modules, the second deriving from the first.
class ModParentClass : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(ModParentClass)
};
class ModChildClass : public ModParentClass
{
  QE_RX_DECLARE_MEMBERS(ModChildClass)
};
QE_RX_DEFINE_MEMBERS(ModParentClass, QeRxObject, u"ModParentClass", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(ModChildClass, ModParentClass, u"ModChildClass", QE_RX_NO_CONS)

class ModParent : public ModBase
{
public:
  void startModule() override
  {
    // The base goes first: if it throws because of g_failStart, the class has not been registered
    // and nothing needs undoing.
    ModBase::startModule();
    ModParentClass::rxInit();
  }
  void stopModule() override
  {
    // The class is unregistered before the base runs, since the base may throw under g_failStop
    // and would otherwise leave the class registered.
    ModParentClass::rxUninit();
    ModBase::stopModule();
  }
};

// Its class derives from ModParentClass, so the test loads ParentMod before ChildMod.
class ModChild : public ModBase
{
public:
  void startModule() override
  {
    ModBase::startModule();
    ModChildClass::rxInit();
  }
  void stopModule() override
  {
    ModChildClass::rxUninit();
    ModBase::stopModule();
  }
};

// Names carry no extension here, while modules are registered with ".qrm" added. The null pair
// ends the table, which is passed without a length.
const QeRxStaticModuleEntry kMap[] = {
  {u"ModelerGeometry", entryA},
  {u"RecomputeDimBlock", entryB},
  {u"ParentMod", QeRxStaticModule<ModParent>::createModule},
  {u"ChildMod", QeRxStaticModule<ModChild>::createModule},
  {nullptr, nullptr},
};

class RxModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_log.clear();
    g_entryCalls = 0;
    g_failStart = false;
    g_failStop = false;
    // The map is in place before the runtime comes up and is taken away only after the runtime has
    // gone.
    SetStaticModuleMap(kMap);
    m_runtime = std::make_unique<RxRuntimeScope>();
    m_linker = GetDynamicLinker();
  }
  void TearDown() override
  {
    // Cleared first so that a stop run while the runtime goes down does not throw. Smart pointers
    // local to a test body are already destroyed by now.
    g_failStop = false;
    m_runtime.reset();
    SetStaticModuleMap(nullptr);
  }
  std::unique_ptr<RxRuntimeScope> m_runtime;
  // Not owned; fetched once the runtime exists and not to be used after m_runtime is reset.
  QeRxDynamicLinker* m_linker = nullptr;
};

// Gives 0 when nothing is thrown, so comparing with a non-zero code also fails if the call
// unexpectedly succeeds. Exceptions other than QeError pass through.
QeResult codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}
} // namespace rx_module_test
using namespace rx_module_test;

TEST_F(RxModuleTest, NamesInAnyCaseFindOneModule)
{
  QeRxModulePtr a = m_linker->obtainModule(QeString(u"ModelerGeometry"));
  ASSERT_FALSE(a.isNull());
  // Only the pointer held here is counted; the linker's own hold on a loaded module does not show
  // in the count.
  EXPECT_EQ(a->referenceCount(), 1);
  EXPECT_EQ(rxText(a->registeredName()), u"ModelerGeometry.qrm");
  const char16_t* spellings[] = {u"modelergeometry.qrm", u"MODELERGEOMETRY", u"ModelerGeometry.QRM",
                                 u"/opt/lumetra/modules/modelergeometry.qrm", u"C:\\mods\\ModelerGeometry"};
  for (const char16_t* name : spellings)
  {
    QeRxModulePtr b = m_linker->obtainModule(QeString(name));
    EXPECT_EQ(b.get(), a.get()) << std::string(QeString(name).toUtf8());
    // The key drops the directory, with either kind of slash, and gains ".qrm" if it lacks it: 15
    // characters of "ModelerGeometry" plus 4 make 19 for each spelling.
    EXPECT_EQ(rxText(QeRxModuleKey(QeString(name))).size(), 19u);
  }
  EXPECT_EQ(g_entryCalls, 1);
  EXPECT_EQ(g_log, (std::vector<std::u16string>{u"start ModelerGeometry.qrm"}));
  EXPECT_EQ(m_linker->findLoadedModule(QeString(u"MODELERgeometry")).get(), a.get());
  EXPECT_EQ(m_linker->moduleCount(), 1);
  QeString key;
  EXPECT_EQ(m_linker->moduleAt(0, key).get(), a.get());
  EXPECT_EQ(rxText(key), u"ModelerGeometry.qrm");
  // Past the last module the answer is null and the key from the earlier call is cleared, not left
  // behind.
  EXPECT_TRUE(m_linker->moduleAt(1, key).isNull());
  EXPECT_TRUE(key.isEmpty());
}

TEST_F(RxModuleTest, FirstLoadThroughTheMapIsCaseInsensitive)
{
  // The very first request may use any case too.
  QeRxModulePtr a = m_linker->obtainModule(QeString(u"recomputedimblock.QRM"));
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(g_entryCalls, 1);
  // Blanks around the name are ignored as well, so this finds the module loaded above.
  QeRxModulePtr b = m_linker->loadApplicationModule(QeString(u"  RecomputeDimBlock "));
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(RxModuleTest, UnknownModule)
{
  // With true as second argument a missing module gives null; with false the same request throws.
  EXPECT_TRUE(m_linker->obtainModule(QeString(u"NoSuch"), true).isNull());
  try
  {
    m_linker->obtainModule(QeString(u"NoSuch"), false);
    FAIL();
  }
  catch (const QeError_FileNotFound& e)
  {
    EXPECT_EQ(e.resultCode(), 57);
    EXPECT_EQ(rxText(e.fullMessage()), u"File not found: \"NoSuch.qrm\"");
  }
  // An unknown name leaves no entry, unlike a module whose start fails.
  EXPECT_EQ(m_linker->moduleCount(), 0);
}

TEST_F(RxModuleTest, FailedStartIsRememberedAndCleanedUp)
{
  g_failStart = true;
  try
  {
    m_linker->obtainModule(QeString(u"ModelerGeometry"));
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 5);
  }
  // There is no "stop" line: a module whose start threw is deleted without being stopped.
  EXPECT_EQ(g_log, (std::vector<std::u16string>{u"start ModelerGeometry.qrm", u"delete ModelerGeometry.qrm"}));
  EXPECT_EQ(GetCurrentInitModule(), nullptr);
  // Filed with no module: later requests answer null and load nothing.
  g_failStart = false;
  // The entry counted here is the failure mark, not a loaded module.
  EXPECT_EQ(m_linker->moduleCount(), 1);
  EXPECT_TRUE(m_linker->obtainModule(QeString(u"ModelerGeometry"), false).isNull());
  EXPECT_TRUE(m_linker->obtainModule(QeString(u"modelergeometry"), true).isNull());
  EXPECT_TRUE(m_linker->findLoadedModule(QeString(u"ModelerGeometry")).isNull());
  EXPECT_EQ(g_entryCalls, 1);
  // Releasing the name removes the mark; then it loads again.
  EXPECT_TRUE(m_linker->releaseModuleByName(QeString(u"ModelerGeometry")));
  EXPECT_FALSE(m_linker->obtainModule(QeString(u"ModelerGeometry")).isNull());
  EXPECT_EQ(g_entryCalls, 2);

  // Silent failure answers null.
  g_failStart = true;
  EXPECT_TRUE(m_linker->obtainModule(QeString(u"RecomputeDimBlock"), true).isNull());
  g_failStart = false;
}

TEST_F(RxModuleTest, ReleaseOnlyWhenUnused)
{
  QeRxModulePtr a = m_linker->obtainModule(QeString(u"ModelerGeometry"));
  EXPECT_FALSE(m_linker->releaseModuleByName(QeString(u"modelergeometry")));
  EXPECT_EQ(m_linker->moduleCount(), 1);
  // This drops the test's reference, the only thing that made the linker refuse the release above.
  a.release();
  EXPECT_TRUE(m_linker->releaseModuleByName(QeString(u"modelergeometry")));
  EXPECT_EQ(m_linker->moduleCount(), 0);
  EXPECT_FALSE(m_linker->releaseModuleByName(QeString(u"modelergeometry")));
  EXPECT_EQ(g_log, (std::vector<std::u16string>{u"start ModelerGeometry.qrm", u"stop ModelerGeometry.qrm",
                                                u"delete ModelerGeometry.qrm"}));
}

TEST_F(RxModuleTest, PurgeUnloadsEverythingUnused)
{
  // The returned pointer is a temporary that dies with the statement, so the module stays loaded
  // but unused.
  m_linker->obtainModule(QeString(u"ModelerGeometry"));
  m_linker->obtainModule(QeString(u"RecomputeDimBlock"));
  EXPECT_EQ(m_linker->moduleCount(), 2);
  EXPECT_TRUE(m_linker->purgeUnusedModules());
  EXPECT_EQ(m_linker->moduleCount(), 0);
}

TEST_F(RxModuleTest, ClassesKeepTheirParentAndItsModule)
{
  // The raw pointer outlives the temporary because the linker keeps a module loaded at a count of
  // 0 until it is released or purged.
  QeRxModule* pParent = m_linker->obtainModule(QeString(u"ParentMod")).get();
  ASSERT_NE(pParent, nullptr);
  EXPECT_EQ(pParent->referenceCount(), 0);
  EXPECT_EQ(ModParentClass::desc()->ownerModule(), pParent);
  QeRxModule* pChild = m_linker->obtainModule(QeString(u"ChildMod")).get();
  ASSERT_NE(pChild, nullptr);
  EXPECT_EQ(ModChildClass::desc()->ownerModule(), pChild);
  // The child class holds its parent class and the parent's module.
  EXPECT_EQ(pParent->referenceCount(), 1);
  EXPECT_EQ(ModParentClass::desc()->referenceCount(), 3); // global, dictionary, child
  EXPECT_FALSE(m_linker->releaseModuleByName(QeString(u"ParentMod")));
  // Purge unloads the child first, then the parent it freed.
  EXPECT_TRUE(m_linker->purgeUnusedModules());
  EXPECT_EQ(ModParentClass::desc(), nullptr);
  EXPECT_EQ(ModChildClass::desc(), nullptr);
}

TEST_F(RxModuleTest, StopErrorBecomesAWarning)
{
  m_linker->obtainModule(QeString(u"ModelerGeometry"));
  g_failStop = true;
  // A throwing stop does not prevent the unload: the release still succeeds, the entry goes and
  // the object is deleted, with the error text reported as a warning.
  EXPECT_TRUE(m_linker->releaseModuleByName(QeString(u"ModelerGeometry")));
  ASSERT_EQ(m_runtime->services()->warnings.size(), 1u);
  EXPECT_EQ(m_runtime->services()->warnings[0],
            u"Error unloading module \"ModelerGeometry.qrm\"\nQeError: Not applicable");
  EXPECT_EQ(m_linker->moduleCount(), 0);
  EXPECT_EQ(g_log.back(), u"delete ModelerGeometry.qrm");
}

TEST_F(RxModuleTest, LoadWithFallback)
{
  // Not in the map: created by the entry function and started.
  QeRxModule* pDb = LoadModuleWithFallback(QeString(u"Vessk_Db.dll"), entryDb);
  ASSERT_NE(pDb, nullptr);
  EXPECT_EQ(rxText(pDb->registeredName()), u"Vessk_Db.dll");
  EXPECT_EQ(pDb->referenceCount(), 0);
  EXPECT_EQ(g_log, (std::vector<std::u16string>{u"start Vessk_Db.dll"}));
  // Found the second time.
  EXPECT_EQ(LoadModuleWithFallback(QeString(u"VESSK_DB.DLL"), entryDb), pDb);
  EXPECT_EQ(g_entryCalls, 1);
  // An entry function of the map loads under its map name.
  QeRxModule* pA = LoadModuleWithFallback(QeString(u"Whatever"), entryA);
  ASSERT_NE(pA, nullptr);
  EXPECT_EQ(rxText(pA->registeredName()), u"ModelerGeometry.qrm");
  EXPECT_EQ(LoadModuleWithFallback(QeString(u"Nothing"), nullptr), nullptr);
  // A start that raises passes the error on and leaves nothing behind.
  g_failStart = true;
  EXPECT_THROW(LoadModuleWithFallback(QeString(u"Other.dll"), entryDb), QeError);
  EXPECT_TRUE(m_linker->findLoadedModule(QeString(u"Other.dll")).isNull());
  // A name marked as failed: the new object is neither started nor kept.
  EXPECT_TRUE(m_linker->obtainModule(QeString(u"RecomputeDimBlock"), true).isNull());
  g_failStart = false;
  g_log.clear();
  EXPECT_EQ(LoadModuleWithFallback(QeString(u"RecomputeDimBlock.qrm"), entryDb), nullptr);
  // The empty name shows that startModule never ran on the new object.
  EXPECT_EQ(g_log, (std::vector<std::u16string>{u"delete "}));
}

namespace
{
// Records each notification in order, so one comparison checks both which events came and their
// sequence.
class Reactor : public QeRxDLinkerReactor
{
public:
  std::function<void(Reactor*)> onLoaded;
  std::vector<std::u16string> seen;
  void moduleWillLoad(const QeString& name) override { seen.push_back(u"will " + rxText(name)); }
  void moduleLoaded(QeRxModule* pModule) override
  {
    seen.push_back(u"loaded " + rxText(pModule->registeredName()));
    // Runs while the linker is still telling its reactors, which lets a test change the list in
    // the middle of a round.
    if (onLoaded)
      onLoaded(this);
  }
  void moduleLoadAborted(const QeString& name) override { seen.push_back(u"aborted " + rxText(name)); }
  void moduleWillUnload(QeRxModule* pModule) override { seen.push_back(u"willunload " + rxText(pModule->registeredName())); }
  void moduleUnloaded(const QeString& name) override { seen.push_back(u"unloaded " + rxText(name)); }
  void moduleUnloadAborted(QeRxModule* pModule) override { seen.push_back(u"unloadaborted"); }
};
} // namespace

TEST_F(RxModuleTest, ReactorsAndTheirSnapshot)
{
  // Adopting takes over the reference the new object starts with, so each pointer accounts for
  // one.
  QeSmartPtr<Reactor> first(new QeRxObjectImpl<Reactor>(), kQeAdoptRef);
  QeSmartPtr<Reactor> second(new QeRxObjectImpl<Reactor>(), kQeAdoptRef);
  QeSmartPtr<Reactor> late(new QeRxObjectImpl<Reactor>(), kQeAdoptRef);
  m_linker->attachReactor(first.get());
  m_linker->attachReactor(first.get()); // once only
  m_linker->attachReactor(second.get());
  // One reference is the local pointer's and one the linker's; the repeated attach added none.
  EXPECT_EQ(first->referenceCount(), 2);
  // The first reactor detaches the second and attaches a late one while told.
  first->onLoaded = [&](Reactor*) {
    m_linker->detachReactor(second.get());
    m_linker->attachReactor(late.get());
  };
  m_linker->obtainModule(QeString(u"ModelerGeometry"));
  EXPECT_EQ(first->seen, (std::vector<std::u16string>{u"will ModelerGeometry.qrm", u"loaded ModelerGeometry.qrm"}));
  // Detached before its turn, the second reactor misses "loaded", and the late one, attached
  // during the round, is first told at the next load.
  EXPECT_EQ(second->seen, (std::vector<std::u16string>{u"will ModelerGeometry.qrm"}));
  EXPECT_TRUE(late->seen.empty());
  first->onLoaded = nullptr;

  g_failStart = true;
  m_linker->obtainModule(QeString(u"RecomputeDimBlock"), true);
  g_failStart = false;
  EXPECT_EQ(late->seen, (std::vector<std::u16string>{u"will RecomputeDimBlock.qrm", u"aborted RecomputeDimBlock.qrm"}));
  late->seen.clear();
  m_linker->releaseModuleByName(QeString(u"ModelerGeometry"));
  EXPECT_EQ(late->seen, (std::vector<std::u16string>{u"willunload ModelerGeometry.qrm", u"unloaded ModelerGeometry.qrm"}));
  m_linker->detachReactor(first.get());
  m_linker->detachReactor(late.get());
  // Detaching a reactor that is no longer attached has no effect.
  m_linker->detachReactor(late.get());
  EXPECT_EQ(first->referenceCount(), 1);
}

TEST_F(RxModuleTest, InitModuleOfAFiledNameDoesNotStartIt)
{
  QeRxModulePtr a = m_linker->obtainModule(QeString(u"ModelerGeometry"));
  // Made directly, bypassing the linker, under a name that differs from the filed one only by
  // case.
  QeRxModule* pOther = entryA(QeString(u"modelergeometry.qrm"));
  EXPECT_EQ(m_linker->initModule(pOther), pOther);
  EXPECT_EQ(g_log.size(), 1u);
  // The linker did not take this object over, so the test has to destroy it.
  pOther->destroyModule();
  EXPECT_EQ(m_linker->initModule(nullptr), nullptr);
}

// A plain TEST without the fixture, so no runtime is up: asking for the linker throws, while the
// text of loaded modules is just empty.
TEST(RxModuleDown, LinkerBeforeStartUp)
{
  EXPECT_EQ(codeOf([] { GetDynamicLinker(); }), 254);
  EXPECT_TRUE(QeLoadedModulesText().isEmpty());
}
