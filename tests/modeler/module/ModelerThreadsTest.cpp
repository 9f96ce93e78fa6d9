// Threads doing modeler work: announced to the modeler's tools before and
// after the module is there, made ready once each, and the module loaded
// only by the thread that started the engine while others run (a threaded
// load of bodies loads it before its threads start).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "database/QeDbModule.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "fileio/dwg/QeDwgMtLoad.h"
#include "host/ExServices.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxThreadPoolService.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeThreads.h"
#include "modeler/module/QeModelerModule.h"
#include "module_support.h"

namespace {

// What the tools were told, from any thread.
struct ToolsLog {
  std::mutex lock;
  std::vector<std::uint32_t> added;
  std::vector<std::uint32_t> removed;
  std::map<std::uint32_t, int> inits;
  std::map<std::uint32_t, int> uninits;
};
ToolsLog* g_log = nullptr;

class CountingTools : public QeModelerTools {
  QE_RX_DECLARE_MEMBERS(CountingTools)
public:
  void addThreads(int count, const std::uint32_t* ids) override {
    std::lock_guard<std::mutex> guard(g_log->lock);
    g_log->added.insert(g_log->added.end(), ids, ids + count);
  }
  void removeThreads(int count, const std::uint32_t* ids) override {
    std::lock_guard<std::mutex> guard(g_log->lock);
    g_log->removed.insert(g_log->removed.end(), ids, ids + count);
  }
  bool initThread() override {
    std::lock_guard<std::mutex> guard(g_log->lock);
    ++g_log->inits[QeCurrentThreadId()];
    return true;
  }
  bool uninitThread() override {
    std::lock_guard<std::mutex> guard(g_log->lock);
    ++g_log->uninits[QeCurrentThreadId()];
    return true;
  }
  bool isThreadInitialized() override {
    std::lock_guard<std::mutex> guard(g_log->lock);
    return g_log->inits.count(QeCurrentThreadId()) != 0;
  }
};

QeRxObjectPtr newCountingTools() { return QeRxObjectPtr(QeRxObjectImpl<CountingTools>::createObject()); }

}  // namespace

QE_RX_DEFINE_MEMBERS(CountingTools, QeModelerTools, u"CountingTools", newCountingTools)

namespace {

// A thread that runs what it is handed, one job at a time, and tells its id.
class Worker {
public:
  Worker() : m_thread([this] { loop(); }) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_ready.wait(lock, [&] { return m_id != 0; });
  }
  ~Worker() {
    run(nullptr);
    m_thread.join();
  }
  std::uint32_t id() const { return m_id; }
  // Runs the job on the thread and waits for it; null ends the thread.
  void run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_job = std::move(job);
    m_stop = !m_job;
    m_pending = true;
    m_ready.notify_all();
    if (!m_stop) m_ready.wait(lock, [&] { return !m_pending; });
  }

private:
  void loop() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_id = QeCurrentThreadId();
    }
    m_ready.notify_all();
    for (;;) {
      std::unique_lock<std::mutex> lock(m_lock);
      m_ready.wait(lock, [&] { return m_pending; });
      if (m_stop) return;
      std::function<void()> job = std::move(m_job);
      lock.unlock();
      job();
      lock.lock();
      m_pending = false;
      m_ready.notify_all();
    }
  }
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::uint32_t m_id = 0;
  std::function<void()> m_job;
  bool m_pending = false;
  bool m_stop = false;
  std::thread m_thread;
};

// The module unloaded and the counting tools published for the test;
// everything as found afterwards.
struct ModelerUnloaded {
  ToolsLog log;
  bool wasLoaded = false;
  ModelerUnloaded() {
    startModelerEngine();
    QeRxDynamicLinker* linker = GetDynamicLinker();
    const QeString name(kQeModelerModuleName);
    wasLoaded = !linker->findLoadedModule(name).isNull();
    for (int tries = 0; tries < 8 && !linker->findLoadedModule(name).isNull(); ++tries)
      linker->releaseModuleByName(name);
    g_log = &log;
    CountingTools::rxInit();
    GetServiceDictionary()->storeByKey(QeString(u"QeModelerTools"), CountingTools::desc());
  }
  ~ModelerUnloaded() {
    GetServiceDictionary()->removeByKey(QeString(u"QeModelerTools"));
    CountingTools::rxUninit();
    g_log = nullptr;
    qedbModelerClearPendingThreads();
    QeRxDynamicLinker* linker = GetDynamicLinker();
    const QeString name(kQeModelerModuleName);
    if (wasLoaded)
      linker->loadApplicationModule(name, true);
    else
      while (!linker->findLoadedModule(name).isNull() && linker->releaseModuleByName(name)) {
      }
  }
};

// Two threads announced before the module, one after: the tools hear of each
// once (the first two when the module comes), each of the first two is made
// ready once however often it asks, and a thread that finds the module missing
// while others run is refused with eQeLoadFailed and loads nothing.
TEST(ModelerThreads, ThreadsAnnouncedBeforeAndAfterTheModuleAreEachHandedOnOnce) {
  ModelerUnloaded unloaded;
  ToolsLog& log = unloaded.log;
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeString name(kQeModelerModuleName);
  ASSERT_TRUE(linker->findLoadedModule(name).isNull());
  QeDbThreadsCounterReactor* reactor = qedbThreadsCounterReactor();
  Worker a, b, later;
  const std::int32_t pendingBefore = qedbModelerPendingThreads();

  const std::uint32_t early[] = {a.id(), b.id()};
  reactor->threadsAdded(2, early, 0x1);
  // A group gone again before the module came leaves nothing pending.
  const std::uint32_t gone[] = {later.id()};
  reactor->threadsAdded(1, gone, 0x2);
  reactor->threadsRemoved(1, gone, 0x2);
  EXPECT_TRUE(log.added.empty());
  EXPECT_EQ(log.removed, std::vector<std::uint32_t>{later.id()});
  EXPECT_EQ(qedbModelerPendingThreads(), pendingBefore + 2);

  const std::uint64_t starts = qemodModuleStartCount();
  GetThreadsCounter().increase();
  GetThreadsCounter().increase();
  int refused = 0;
  a.run([&] { refused = raisedCode([] { qedbModelerCreatorClass(); }); });
  EXPECT_EQ(refused, 434);
  EXPECT_TRUE(linker->findLoadedModule(name).isNull());
  EXPECT_TRUE(log.added.empty());

  // The starting thread loads it, and the early group reaches the tools.
  EXPECT_NE(qedbModelerCreatorClass(), nullptr);
  EXPECT_EQ(qemodModuleStartCount(), starts + 1);
  EXPECT_EQ(log.added, (std::vector<std::uint32_t>{a.id(), b.id()}));
  for (Worker* w : {&a, &b, &a, &b})
    w->run([] { EXPECT_NE(qedbModelerCreatorClass(), nullptr); });
  GetThreadsCounter().decrease();
  GetThreadsCounter().decrease();
  EXPECT_EQ(log.inits[a.id()], 1);
  EXPECT_EQ(log.inits[b.id()], 1);
  EXPECT_EQ(log.inits.count(QeCurrentThreadId()), 0u);
  EXPECT_EQ(qedbModelerPendingThreads(), pendingBefore);

  // Announced with the module there: straight to the tools, nothing pending.
  reactor->threadsAdded(1, gone, 0x4);
  EXPECT_EQ(log.added, (std::vector<std::uint32_t>{a.id(), b.id(), later.id()}));
  EXPECT_EQ(qedbModelerPendingThreads(), pendingBefore);
  // Flags without a modeler bit pass nothing on.
  reactor->threadsAdded(1, gone, 0x8);
  EXPECT_EQ(log.added.size(), 3u);

  reactor->threadsRemoved(2, early, 0x1);
  EXPECT_EQ(log.removed, (std::vector<std::uint32_t>{later.id(), a.id(), b.id()}));
  EXPECT_EQ(qedbModelerPendingThreads(), pendingBefore);
}

// A thread announced in two groups is made ready through the first group
// only, and each group's removal takes back what it left pending. The start
// and stop notices of a thread reach the tools once the modeler is had.
TEST(ModelerThreads, AThreadInTwoGroupsIsReadiedOnceAndItsNoticesReachTheTools) {
  ModelerUnloaded unloaded;
  ToolsLog& log = unloaded.log;
  QeDbThreadsCounterReactor* reactor = qedbThreadsCounterReactor();
  Worker a, b;
  const std::int32_t before = qedbModelerPendingThreads();
  const std::uint32_t first[] = {a.id(), b.id()};
  const std::uint32_t second[] = {a.id()};
  reactor->threadsAdded(2, first, 0x1);
  reactor->threadsAdded(1, second, 0x4);
  EXPECT_EQ(qedbModelerPendingThreads(), before + 3);

  ASSERT_NE(qedbModelerCreatorClass(), nullptr);
  EXPECT_EQ(log.added, (std::vector<std::uint32_t>{a.id(), b.id(), a.id()}));
  for (int ask = 0; ask < 3; ++ask) a.run([] { EXPECT_NE(qedbModelerCreatorClass(), nullptr); });
  EXPECT_EQ(log.inits[a.id()], 1);
  // b and the second group's entry for a are still pending.
  EXPECT_EQ(qedbModelerPendingThreads(), before + 2);
  reactor->threadsRemoved(1, second, 0x4);
  EXPECT_EQ(qedbModelerPendingThreads(), before + 1);
  reactor->threadsRemoved(2, first, 0x1);
  EXPECT_EQ(qedbModelerPendingThreads(), before);

  const struct {
    const char* name;
    std::uint32_t flags;
    int inits, uninits;
  } rows[] = {
      {"a modeler thread", 0x2, 1, 1},
      {"another kind of thread", 0x8, 0, 0},
  };
  Worker w;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int inits = log.inits[w.id()], uninits = log.uninits[w.id()];
    w.run([&] {
      reactor->threadNotice(w.id(), row.flags);
      reactor->currentThreadNotice(w.id(), row.flags);
    });
    EXPECT_EQ(log.inits[w.id()] - inits, row.inits);
    EXPECT_EQ(log.uninits[w.id()] - uninits, row.uninits);
  }
}

// Threads drawing the same bodies at once in a database that runs threads:
// each body is built once, and no thread finds it missing while another
// builds it.
TEST(ModelerThreads, ThreadsAskingForOneBodyAtOnceShareOneBuild) {
  startModelerEngine();
  ASSERT_NE(qedbModelerCreatorClass(), nullptr);
  QeSmartPtr<QeDbDatabase> db = readCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "no corpus";
  std::vector<QeSmartPtr<QeDbModelerEntity>> entities;
  forEachModelerEntity(*db, [&](QeDbModelerEntity& e) { entities.emplace_back(&e); });
  ASSERT_FALSE(entities.empty());
  const std::uint64_t builds = qedbModelerBuildCount();
  constexpr int kThreads = 6;
  std::vector<std::vector<QeModelerGeometry*>> seen(kThreads);
  db->setMultiThreadMode(1);
  GetThreadsCounter().increase();
  {
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (--waiting; waiting.load() > 0;) std::this_thread::yield();
        for (auto& e : entities) seen[std::size_t(t)].push_back(e->modelerImpl()->realModeler().get());
      });
    for (std::thread& th : threads) th.join();
  }
  GetThreadsCounter().decrease();
  db->setMultiThreadMode(0);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    QeModelerGeometry* built = entities[i]->modelerImpl()->realModeler().get();
    ASSERT_NE(built, nullptr);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[std::size_t(t)][i], built) << "thread " << t;
  }
  EXPECT_EQ(qedbModelerBuildCount() - builds, entities.size());
}

// A service entry that is no class, or a class that makes another kind of
// object, is refused as such, wherever it is met; the entry found before is
// put back after each.
TEST(ModelerThreads, ServicesOfAnotherKindAreRefused) {
  ModelerUnloaded unloaded;
  QeRxObjectPtr notAClass(QeRxObjectImpl<QeDummyModelerGeometry>::createObject());
  const std::uint32_t ids[] = {QeCurrentThreadId()};
  const struct {
    const char* name;
    const char16_t* service;
    QeRxObject* entry;
    std::function<void()> call;
  } rows[] = {
      {"a creator entry that is no class", u"QeModelerGeometryCreator", notAClass.get(),
       [] { qedbModelerCreatorClass(); }},
      {"a tools entry that is no class", u"QeModelerTools", notAClass.get(),
       [&] { qedbThreadsCounterReactor()->threadsRemoved(1, ids, 0x1); }},
      {"tools that are no tools", u"QeModelerTools", QeDummyModelerGeometry::desc(),
       [&] { qedbThreadsCounterReactor()->threadsRemoved(1, ids, 0x1); }},
      {"a creator that is no creator", u"QeModelerGeometryCreator", QeDummyModelerGeometry::desc(),
       [] {
         QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
         qedbCreateModelerFromStream(stream.get(), true);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QeString key(row.service);
    QeRxObjectPtr before = GetServiceDictionary()->objectByKey(key);
    GetServiceDictionary()->storeByKey(key, row.entry);
    EXPECT_EQ(raisedCode(row.call), eQeNotThatKindOfClass);
    if (before.isNull())
      GetServiceDictionary()->removeByKey(key);
    else
      GetServiceDictionary()->storeByKey(key, before.get());
  }
  EXPECT_TRUE(GetDynamicLinker()->findLoadedModule(QeString(kQeModelerModuleName)).isNull());
}

// The database's stop forgets the threads announced before the module: none
// is pending, and their later removal takes nothing back twice.
TEST(ModelerThreads, TheDatabasesStopForgetsThePendingThreads) {
  ModelerUnloaded unloaded;
  QeDbThreadsCounterReactor* reactor = qedbThreadsCounterReactor();
  const std::uint32_t group[] = {41, 42, 43};
  reactor->threadsAdded(3, group, 0x1);
  EXPECT_GE(qedbModelerPendingThreads(), 3);
  qedbModelerClearPendingThreads();
  EXPECT_EQ(qedbModelerPendingThreads(), 0);
  reactor->threadsRemoved(3, group, 0x1);
  EXPECT_EQ(qedbModelerPendingThreads(), 0);
  // Announced again, the group is kept as new.
  reactor->threadsAdded(3, group, 0x1);
  EXPECT_EQ(qedbModelerPendingThreads(), 3);
  reactor->threadsRemoved(3, group, 0x1);
  EXPECT_EQ(qedbModelerPendingThreads(), 0);
}

// Failures that would leave the process changed, each met in a child: a dummy
// modeler asked for while its class is not registered (eQeNotInitializedYet),
// and a table that cannot grow by a group of 2^28 threads (9, under an address
// space limit the sanitizers cannot run with).
TEST(ModelerThreads, AnUnregisteredDummyAndATableThatCannotGrowAreRefused) {
  ModelerUnloaded unloaded;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(raisedCode([] {
                QeModelerGeometryOnDemand::rxUninit();
                QeDummyModelerGeometry::rxUninit();
                qedbCreateDummyModeler();
              })),
              ::testing::ExitedWithCode(eQeNotInitializedYet), "");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_EXIT(std::_Exit(raisedCode([] {
                long pages = 0;
                if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                  if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                  std::fclose(statm);
                }
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
                setrlimit(RLIMIT_AS, &limit);
                const std::uint32_t ids[] = {1};
                qedbThreadsCounterReactor()->threadsAdded(1u << 28, ids, 0x1);
              })),
              ::testing::ExitedWithCode(eQeOutOfMemory), "");
#endif
}

// Asked again after the module was found missing, the modeler is had as
// soon as the module is there.
TEST(ModelerThreads, AMissingModuleIsAskedForAgain) {
  startModelerEngine();
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeString name(kQeModelerModuleName);
  const bool wasLoaded = !linker->findLoadedModule(name).isNull();
  for (int tries = 0; tries < 8 && !linker->findLoadedModule(name).isNull(); ++tries)
    linker->releaseModuleByName(name);
  const QeRxStaticModuleEntry* full = GetStaticModuleMap();
  std::vector<QeRxStaticModuleEntry> without;
  for (const QeRxStaticModuleEntry* e = full; e && e->name; ++e)
    if (QeString(e->name) != name) without.push_back(*e);
  without.push_back({nullptr, nullptr});
  // A drawing's cylinder, asked for its body while there is no module, and
  // again once there is one.
  QeSmartPtr<QeDbDatabase> db =
      readDrawingFile(std::string(LUMETRA_SOURCE_DIR) + "/tests/graphics/db/cylinder_isolines.dxf");
  const auto explodeAll = [&](std::size_t& pieces) {
    int answer = -1;
    forEachModelerEntity(*db, [&](QeDbModelerEntity& e) {
      std::vector<QeDbEntityPtr> out;
      answer = e.explode(out);
      pieces = out.size();
    });
    return answer;
  };
  std::size_t pieces = 0;
  SetStaticModuleMap(without.data());
  EXPECT_EQ(qedbModelerCreatorClass(), nullptr);
  EXPECT_EQ(qedbModelerCreatorClass(), nullptr);
  EXPECT_NE(explodeAll(pieces), 0);
  EXPECT_EQ(pieces, 0u);
  SetStaticModuleMap(full);
  EXPECT_NE(qedbModelerCreatorClass(), nullptr);
  EXPECT_EQ(explodeAll(pieces), 0);
  EXPECT_EQ(pieces, 3u);
  db.release();
  if (!wasLoaded) linker->releaseModuleByName(name);
}

// Work added to a queue runs each on a thread of its own (the program has
// no thread pool: the test brings one).
class ThreadQueue : public QeApcQueue {
public:
  void addAtom(QeApcAtom* atom, void* parameter) override { m_work.emplace_back(atom, parameter); }
  void wait() override {
    std::vector<std::thread> threads;
    for (const auto& [atom, parameter] : m_work) threads.emplace_back([a = atom, p = parameter] { a->run(p); });
    for (std::thread& t : threads) t.join();
    for (const auto& [atom, parameter] : m_work) atom->finish(parameter);
    m_work.clear();
  }

private:
  std::vector<std::pair<QeApcAtom*, void*>> m_work;
};

class ThreadPool : public QeRxThreadPoolService {
public:
  void startModule() override {}
  void stopModule() override {}
  int numThreads() override { return 4; }
  QeApcQueuePtr newQueue(int) override { return QeApcQueuePtr(QeRxObjectImpl<ThreadQueue>::createObject().get()); }
};

// A host that grants four loading threads.
class ThreadedServices : public ExServices {
public:
  int threadPool(int action) override { return action == 2 ? 4 : 1; }
};

// Solids made on the loading threads and on the calling one.
std::thread::id g_calling;
std::atomic<int> g_solidsOnThreads{0};
std::atomic<int> g_solidsHere{0};
QeRxPseudoConstructor g_solidConstructor = nullptr;
QeRxObjectPtr countedSolid() {
  ++(std::this_thread::get_id() == g_calling ? g_solidsHere : g_solidsOnThreads);
  return g_solidConstructor();
}

std::map<std::uint64_t, std::vector<std::uint8_t>> bodiesOf(QeDbDatabase& db) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> bodies;
  forEachModelerEntity(db, [&](QeDbModelerEntity& e) { bodies[e.handle().value()] = e.acisData(); });
  return bodies;
}

// Bodies read on loading threads: the thread that started the engine loads
// the modeler before the threads start, and the drawing is the one a single
// thread reads.
TEST(ModelerThreads, AThreadedLoadOfBodiesLoadsTheModelerBeforeItsThreadsStart) {
  ModelerUnloaded unloaded;
  const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_AC1027.dwg";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  QeRxDynamicLinker* linker = GetDynamicLinker();
  const QeString name(kQeModelerModuleName);
  ASSERT_TRUE(linker->findLoadedModule(name).isNull());
  const auto single = bodiesOf(*readDrawingFile(path));
  ASSERT_FALSE(single.empty());
  EXPECT_TRUE(linker->findLoadedModule(name).isNull());

  const QeString pool(u"ThreadPool");
  const bool hadPool = !linker->findLoadedModule(pool).isNull();
  if (!hadPool) {
    ASSERT_NE(linker->initModule(new QeRxStaticModule<ThreadPool>(pool)), nullptr);
  }
  const char16_t* const kinds[] = {u"AcDb3dSolid", u"AcDbRegion", u"AcDbBody"};
  for (const char16_t* kind : kinds) qeDwgAddClassReadOnThreads(QeString(kind));
  QeRxClass* solidClass = QeDb3dSolid::desc();
  g_solidConstructor = solidClass->constructorFunction();
  solidClass->setConstructorFunction(&countedSolid);
  g_calling = std::this_thread::get_id();
  const int onThreads = g_solidsOnThreads;
  const std::uint64_t starts = qemodModuleStartCount();
  std::map<std::uint64_t, std::vector<std::uint8_t>> threaded;
  {
    static ThreadedServices host;
    QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&host), kQeAdoptRef);
    EXPECT_EQ(raisedCode([&] { db->readFile(QeString::fromUtf8(path)); }), 0);
    threaded = bodiesOf(*db);
  }
  solidClass->setConstructorFunction(g_solidConstructor);
  for (const char16_t* kind : kinds) qeDwgRemoveClassReadOnThreads(QeString(kind));
  if (!hadPool) linker->releaseModuleByName(pool);

  EXPECT_GT(g_solidsOnThreads - onThreads, 0);
  EXPECT_EQ(qemodModuleStartCount(), starts + 1);
  EXPECT_FALSE(linker->findLoadedModule(name).isNull());
  EXPECT_EQ(GetThreadsCounter().count(), 1);
  EXPECT_TRUE(threaded == single);
}

}  // namespace
