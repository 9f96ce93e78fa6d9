// Loads of paged drawings whose objects are read on loading threads: the
// host grants threads, and the test registers the "ThreadPool" module the
// program never has (plain std::thread workers).

#include "DwgLoadSupport.h"
#include "RecordingMeter.h"
#include "StdThreadQueue.h"
#include "tests/LongSweeps.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/curves/QeDbLine.h"
#include "fileio/dwg/QeDwgMtLoad.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxThreadPoolService.h"
#include "kernel/QeThreads.h"

#include <algorithm>
#include <iterator>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> g_poolThreads{4};
std::atomic<int> g_queuesMade{0};
// The drawing being read and the reader that asked for a queue (let go
// before the drawing).
QeDbDatabase* g_readDrawing = nullptr;
QeSmartPtr<QeDwgFileLoader> g_queueingLoader;

class TestThreadPool : public QeRxThreadPoolService
{
public:
  void startModule() override {}
  void stopModule() override {}
  int numThreads() override { return g_poolThreads; }
  QeApcQueuePtr newQueue(int) override
  {
    ++g_queuesMade;
    if (g_readDrawing && !g_queueingLoader)
      g_queueingLoader = QeDwgFileLoader::cast(qedbCurrentController(g_readDrawing));
    return QeApcQueuePtr(QeRxObjectImpl<StdThreadQueue>::createObject().get());
  }
};

// A host that grants the loading threads asked for and takes warnings from
// any thread.
class ThreadedHost : public DwgTestHost
{
public:
  int threadPool(int action) override { return action == 2 ? threads : 1; }
  void warningMessage(int category, const QeString& text) override
  {
    std::lock_guard<std::mutex> guard(lock);
    DwgTestHost::warningMessage(category, text);
  }
  void warningText(const QeString& text) override
  {
    std::lock_guard<std::mutex> guard(lock);
    DwgTestHost::warningText(text);
  }
  void warningError(int category, const QeError& error) override
  {
    std::lock_guard<std::mutex> guard(lock);
    DwgTestHost::warningError(category, error);
  }
  void warningObject(int category, int code, const QeDbObjectId& id) override
  {
    std::lock_guard<std::mutex> guard(lock);
    DwgTestHost::warningObject(category, code, id);
  }

  QeDbHostAppProgressMeter* acquireProgressMeter() override { return &meter; }

  int threads = 1;
  std::mutex lock;
  RecordingMeter meter;
};

// Counts the objects made of the classes loading threads may read, on the
// calling thread and on the others (each read makes its object once); lines
// made on another thread can be refused, which fails their read there.
constexpr const char16_t* kWatchedClasses[] = {u"AcDbLine", u"AcDbCircle", u"AcDbArc",
                                               u"AcDbPoint", u"AcDbPolyline", u"AcDbXrecord"};
constexpr int kWatched = int(std::size(kWatchedClasses));

struct MadeObjects
{
  std::thread::id calling;
  bool refuseLines = false;
  // Lines that say a load warning naming their handle as they are read;
  // on another thread, those of odd handles fail their read after it.
  bool warningLines = false;
  std::atomic<int> onCalling[kWatched] = {};
  std::atomic<int> onThreads[kWatched] = {};
  std::atomic<int> refused{0};
  QeRxPseudoConstructor original[kWatched] = {};
};
MadeObjects* g_made = nullptr;


class WarningLine : public QeDbLine
{
public:
  explicit WarningLine(QeDbObjectImpl* impl) : QeDbLine(impl) {}
  void readDwgFields(QeDbDwgFiler* filer) override
  {
    QeDbLine::readDwgFields(filer);
    const uint64_t handle = objectId().handle().value();
    qedbLoadWarning(filer->database()->appServices(), QeString::fromUtf8("line " + std::to_string(handle)),
                    QeDbWarningLoss::kNothingLost);
    if (std::this_thread::get_id() != g_made->calling && handle % 2 == 1)
      throw QeError(eQeInvalidInput);
  }
};

template <int I>
QeRxObjectPtr countedConstructor()
{
  MadeObjects& made = *g_made;
  if (std::this_thread::get_id() == made.calling)
    ++made.onCalling[I];
  else
  {
    ++made.onThreads[I];
    if (I == 0 && made.refuseLines)
    {
      ++made.refused;
      throw QeError(eQeInvalidInput);
    }
  }
  if (I == 0 && made.warningLines)
    return QeRxObjectPtr(QeObjectWithImpl<WarningLine, QeDbLineImpl>::createInstance().get());
  return made.original[I]();
}

// Puts the counting constructors in place for its lifetime.
class ObjectCounter
{
public:
  explicit ObjectCounter(MadeObjects& made) : m_made(made)
  {
    static constexpr QeRxPseudoConstructor counted[] = {&countedConstructor<0>, &countedConstructor<1>,
                                                        &countedConstructor<2>, &countedConstructor<3>,
                                                        &countedConstructor<4>, &countedConstructor<5>};
    made.calling = std::this_thread::get_id();
    g_made = &made;
    for (int i = 0; i < kWatched; ++i)
    {
      QeRxClass* cls = FindRxClass(kWatchedClasses[i]);
      made.original[i] = cls->constructorFunction();
      cls->setConstructorFunction(counted[i]);
    }
  }
  ~ObjectCounter()
  {
    for (int i = 0; i < kWatched; ++i)
      FindRxClass(kWatchedClasses[i])->setConstructorFunction(m_made.original[i]);
    g_made = nullptr;
  }
  ObjectCounter(const ObjectCounter&) = delete;
  ObjectCounter& operator=(const ObjectCounter&) = delete;

private:
  MadeObjects& m_made;
};

// Every group an object files as DXF, one per line.
class TextFiler : public QeDbDxfFiler
{
public:
  explicit TextFiler(QeDbDatabase* db, std::ostream& out) : m_db(db), m_out(out) {}
  void addRef() override {}
  void release() override {}
  QeDbDatabase* database() const override { return m_db; }
  int dwgVersion(int* maintenance = nullptr) const override
  {
    if (maintenance)
      *maintenance = 8;
    return 31;
  }
  int filerType() const override { return 3; }
  int nextItem() override { throw QeError(eQeNotApplicable); }
  void pushBackItem() override {}
  bool atSubclassDataEnd() override { return true; }
  bool rdBool() override { return false; }
  std::int8_t rdInt8() override { return 0; }
  std::int16_t rdInt16() override { return 0; }
  std::int32_t rdInt32() override { return 0; }
  std::int64_t rdInt64() override { return 0; }
  double rdDouble() override { return 0.0; }
  double rdAngle() override { return 0.0; }
  void rdString(QeString& value) override { value = QeString(); }
  QeDbHandle rdHandle() override { return QeDbHandle(); }
  QeDbObjectId rdObjectId() override { return QeDbObjectId(); }
  QeGePoint3d rdPoint3d() override { return QeGePoint3d(); }
  QeGeVector3d rdVector3d() override { return QeGeVector3d(); }

  void wrBool(int code, bool value) override { add(code) << value; }
  void wrInt8(int code, std::int8_t value) override { add(code) << int(value); }
  void wrUInt8(int code, std::uint8_t value) override { add(code) << int(value); }
  void wrInt16(int code, std::int16_t value) override { add(code) << value; }
  void wrUInt16(int code, std::uint16_t value) override { add(code) << value; }
  void wrInt32(int code, std::int32_t value) override { add(code) << value; }
  void wrUInt32(int code, std::uint32_t value) override { add(code) << value; }
  void wrInt64(int code, std::int64_t value) override { add(code) << value; }
  void wrDouble(int code, double value, int) override { add(code) << value; }
  void wrAngle(int code, double value, int) override { add(code) << value; }
  void wrPoint3d(int code, const QeGePoint3d& v, int) override { add(code) << v.x << ' ' << v.y << ' ' << v.z; }
  void wrVector3d(int code, const QeGeVector3d& v, int) override { add(code) << v.x << ' ' << v.y << ' ' << v.z; }
  void wrPoint2d(int code, const QeGePoint2d& v, int) override { add(code) << v.x << ' ' << v.y; }
  void wrString(int code, const QeString& value) override { add(code) << value.toUtf8(); }
  void wrHandle(int code, const QeDbHandle& value) override { add(code) << value.value(); }
  void wrObjectId(int code, const QeDbObjectId& id) override { add(code) << id.handle().value(); }
  void wrBinaryChunk(int code, const std::uint8_t*, std::size_t count) override { add(code) << count << " bytes"; }

private:
  std::ostream& add(int code) { return m_out << '\n' << code << '='; }
  QeDbDatabase* m_db;
  std::ostream& m_out;
};

// The whole database, object by object in handle order: stub state, class,
// owner and every DXF group.
std::string dumpDatabase(QeDbDatabase* db, std::map<std::string, int>& classes)
{
  std::ostringstream out;
  out.precision(17);
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    QeDbStub* stub = it.current();
    const QeDbObjectId id(stub);
    out << "\n# " << stub->handle().value() << " erased " << id.isErased() << " owner "
        << stub->ownerId().handle().value();
    QeDbObjectPtr object;
    int result = 0;
    try
    {
      result = id.openObject(object, QeDb::kForRead, true);
    }
    catch (const QeError& error)
    {
      result = int(error.code());
    }
    if (result != 0 || !object)
    {
      out << " open " << result;
      continue;
    }
    const std::string name = object->classDescriptor()->className().toUtf8();
    ++classes[name];
    out << ' ' << name;
    TextFiler filer(db, out);
    try
    {
      object->writeDxf(&filer);
    }
    catch (const QeError& error)
    {
      out << "\n! " << int(error.code());
    }
  }
  return out.str();
}

struct LoadResult
{
  std::string dump;
  std::map<std::string, int> classes;
  int failure = 0;
  int warnings = 0;
  // The texts of the load warnings, in the order said.
  std::vector<std::string> texts;
  // The meter's task of the object reads.
  RecordingMeter::Task meter;
  // Objects the calling thread read from the sizes a loading thread kept
  // (-1 when no loading thread ran).
  int64_t fromKeptHeaders = -1;
};

class DwgThreadedLoad : public DwgLoadTest
{
protected:
  static void SetUpTestSuite()
  {
    DwgLoadTest::SetUpTestSuite();
    QeRxModule* pool = new QeRxStaticModule<TestThreadPool>(QeString(u"ThreadPool"));
    ASSERT_EQ(GetDynamicLinker()->initModule(pool), pool);
  }
  static void TearDownTestSuite()
  {
    GetDynamicLinker()->releaseModuleByName(QeString(u"ThreadPool"));
    DwgLoadTest::TearDownTestSuite();
  }

  // Loads the corpus drawing with the host granting that many threads.
  LoadResult load(const std::string& file, int threads)
  {
    LoadResult result;
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    if (bytes.empty())
    {
      result.failure = -1;
      return result;
    }
    QeStaticRxObject<ThreadedHost> host;
    host.threads = threads;
    g_poolThreads = threads;
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    g_readDrawing = db.get();
    result.failure = dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); });
    if (g_queueingLoader)
      result.fromKeptHeaders = int64_t(g_queueingLoader->objectsReadFromKeptHeaders());
    g_queueingLoader.release();
    g_readDrawing = nullptr;
    if (result.failure == 0)
      result.dump = dumpDatabase(db.get(), result.classes);
    result.warnings = host.warnings;
    result.texts = host.texts;
    if (!host.meter.tasks.empty())
      result.meter = host.meter.tasks.back();
    db.release();
    return result;
  }
};

// The paged releases of the corpus, 2004 to 2013. Outside the long sweeps
// two of them (the first and the fifth: a 2004 and a 2007 file, one of each
// page format) stand for all.
const std::vector<const char*> kPagedDrawings = {"sample_2004.dwg", "sample_AC1018.dwg", "sample_AC1024.dwg",
                                                 "sample_AC1027.dwg", "sample_2007.dwg", "sample_AC1021.dwg",
                                                 "sample_2010.dwg",  "sample_2013.dwg"};

TEST_F(DwgThreadedLoad, EveryPagedDrawingLoadsAlikeOnAnyNumberOfThreads)
{
  for (const char* file : lumetraSweepSample(kPagedDrawings, 2))
  {
    SCOPED_TRACE(file);
    MadeObjects madeSingle;
    LoadResult single;
    {
      ObjectCounter counter(madeSingle);
      single = load(file, 1);
    }
    if (single.failure == -1)
      GTEST_SKIP() << "corpus missing";
    ASSERT_EQ(single.failure, 0);
    for (int threads : {2, 4, 8})
    {
      SCOPED_TRACE(threads);
      const int queues = g_queuesMade;
      MadeObjects made;
      LoadResult threaded;
      {
        ObjectCounter counter(made);
        threaded = load(file, threads);
      }
      ASSERT_EQ(threaded.failure, 0);
      EXPECT_EQ(g_queuesMade, queues + 1);
      // The threads read some of it, and as many objects were made as one
      // thread makes: none read twice.
      int onThreads = 0;
      for (int i = 0; i < kWatched; ++i)
      {
        onThreads += made.onThreads[i];
        EXPECT_EQ(made.onCalling[i] + made.onThreads[i], madeSingle.onCalling[i]) << i;
      }
      EXPECT_GT(onThreads, 0);
      EXPECT_EQ(threaded.warnings, single.warnings);
      // Objects read on the threads are steps of the meter as those read
      // on the calling thread are.
      EXPECT_GT(single.meter.steps, 0);
      EXPECT_EQ(threaded.meter.steps, single.meter.steps);
      EXPECT_EQ(threaded.meter.ends, 1);
      EXPECT_EQ(threaded.meter.stepsAfterEnd, 0);
      EXPECT_TRUE(threaded.dump == single.dump);
      if (threaded.dump != single.dump)
      {
        // The first line that differs.
        std::istringstream a(single.dump), b(threaded.dump);
        std::string la, lb;
        while (std::getline(a, la) && std::getline(b, lb) && la == lb)
        {
        }
        ADD_FAILURE() << "one thread: " << la << "\nthreads: " << lb;
      }
    }
  }
  EXPECT_EQ(GetThreadsCounter().count(), 1);
}

// Lines whose read fails on the loading threads come back to the calling
// thread, which reads each of them once; the drawing is the one a single
// thread reads.
TEST_F(DwgThreadedLoad, AReadThatFailsOnAThreadIsReadOnceByTheCallingThread)
{
  const LoadResult single = load("sample_AC1027.dwg", 1);
  if (single.failure == -1)
    GTEST_SKIP() << "corpus missing";
  MadeObjects made;
  made.refuseLines = true;
  LoadResult threaded;
  {
    ObjectCounter counter(made);
    threaded = load("sample_AC1027.dwg", 4);
  }
  ASSERT_EQ(threaded.failure, 0);
  const int lines = threaded.classes["AcDbLine"];
  ASSERT_GT(lines, 0);
  EXPECT_GT(made.refused, 0);
  EXPECT_EQ(made.refused, made.onThreads[0]);
  EXPECT_EQ(made.onCalling[0], lines);
  EXPECT_TRUE(threaded.dump == single.dump);
  // Each is read again from where its data begin, its sizes not read twice,
  // as is every object a thread may not read at all.
  MadeObjects plain;
  LoadResult handedBackByType;
  {
    ObjectCounter counter(plain);
    handedBackByType = load("sample_AC1027.dwg", 4);
  }
  ASSERT_EQ(handedBackByType.failure, 0);
  EXPECT_GT(handedBackByType.fromKeptHeaders, 0);
  EXPECT_EQ(threaded.fromKeptHeaders, handedBackByType.fromKeptHeaders + made.refused);
}

// The warnings that objects read on the threads say come once each, a
// read that fails on a thread and is read again on the calling one
// included, and in one order whatever the number of threads and whichever
// thread read which object: those of the objects the threads read by
// handle, then those of the calling thread's reads in its order.
TEST_F(DwgThreadedLoad, WarningsOfObjectsReadOnThreadsComeOnceInOneOrder)
{
  const auto warningsOf = [&](int threads) {
    MadeObjects made;
    made.warningLines = true;
    LoadResult result;
    {
      ObjectCounter counter(made);
      result = load("sample_AC1027.dwg", threads);
    }
    EXPECT_EQ(result.failure, 0);
    if (threads > 1)
    {
      EXPECT_GT(made.onThreads[0], 0);
    }
    return result.texts;
  };
  const std::vector<std::string> single = warningsOf(1);
  if (single.empty())
    GTEST_SKIP() << "corpus missing";
  const auto handleOf = [](const std::string& text) { return std::stoull(text.substr(5)); };
  std::vector<std::string> sorted = single;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_GT(sorted.size(), 20u);
  ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  const std::vector<std::string> first = warningsOf(2);
  for (int threads : {2, 4, 8})
    for (int run = 0; run < 3; ++run)
    {
      SCOPED_TRACE(std::to_string(threads) + " threads, run " + std::to_string(run));
      const std::vector<std::string> threaded = warningsOf(threads);
      EXPECT_EQ(threaded, first);
      std::vector<std::string> same = threaded;
      std::sort(same.begin(), same.end());
      EXPECT_EQ(same, sorted);
      // The threads read the even handles: by handle, before the others.
      const auto odd = std::find_if(threaded.begin(), threaded.end(),
                                    [&](const std::string& t) { return handleOf(t) % 2 == 1; });
      EXPECT_TRUE(std::is_sorted(threaded.begin(), odd,
                                 [&](const std::string& a, const std::string& b) { return handleOf(a) < handleOf(b); }));
    }
}

TEST(DwgThreadedLoadBatches, BatchSizeIsStubsPerThreadWithinOneAndAHundred)
{
  const struct
  {
    int64_t stubs;
    int threads;
    int batch;
  } cases[] = {{1000, 4, 100}, {400, 4, 100}, {396, 4, 99}, {2, 4, 1}, {0, 8, 1}, {100000, 2, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(qeDwgThreadBatchSize(c.stubs, c.threads), c.batch) << c.stubs << "/" << c.threads;
}

// Without a "ThreadPool" module the host's grant changes nothing: the
// objects are read on the calling thread.
TEST_F(DwgThreadedLoad, WithoutAPoolModuleEverythingIsReadOnTheCallingThread)
{
  GetDynamicLinker()->releaseModuleByName(QeString(u"ThreadPool"));
  MadeObjects made;
  LoadResult threaded;
  {
    ObjectCounter counter(made);
    threaded = load("sample_2004.dwg", 4);
  }
  QeRxModule* pool = new QeRxStaticModule<TestThreadPool>(QeString(u"ThreadPool"));
  ASSERT_EQ(GetDynamicLinker()->initModule(pool), pool);
  if (threaded.failure == -1)
    GTEST_SKIP() << "corpus missing";
  ASSERT_EQ(threaded.failure, 0);
  for (int i = 0; i < kWatched; ++i)
    EXPECT_EQ(made.onThreads[i], 0) << i;
  EXPECT_GT(made.onCalling[0], 0);
  EXPECT_EQ(threaded.dump, load("sample_2004.dwg", 1).dump);
}
} // namespace
