#include "fileio/dwg/QeDwgMtLoad.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeModelerGeometry.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeStreamWithCrc.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxThreadPoolService.h"
#include "kernel/QeThreads.h"

#include <algorithm>
#include <mutex>
#include <set>

thread_local QeDwgThreadRead* g_qeDwgThreadRead = nullptr;

namespace
{

// Classes whose DWG reading was gone through for loading threads: they read
// numbers, their own ids and references (which the threads keep), open only
// the tables and records the pass keeps resident, and write nothing of the
// database but what the open check leaves as it found it.
const char16_t* const kCheckedClasses[] = {u"AcDbLine", u"AcDbCircle", u"AcDbArc", u"AcDbPoint", u"AcDbPolyline",
                                           u"AcDbXrecord"};

std::mutex& addedClassesLock()
{
  static std::mutex s_lock;
  return s_lock;
}

std::set<std::u16string>& addedClasses()
{
  static std::set<std::u16string> s_classes;
  return s_classes;
}

// The tables and records the objects read on threads look up, open for
// read and pinned for the pass: while the database opens pinned objects
// only, a thread gets them as they are, without changing their open state.
// Any other object a thread's read opens raises eQeWrongObjectType, and the read is left to
// the calling thread.
class ResidentObjects
{
public:
  ~ResidentObjects() { release(); }

  // Keeps the table and its records; answers whether the table is kept.
  bool keepTable(const QeDbObjectId& tableId, std::unordered_set<const QeDbStub*>* records)
  {
    QeDbObjectPtr tableObject = keep(tableId);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!table)
      return false;
    try
    {
      for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step())
      {
        const QeDbObjectId id = it->getRecordId();
        if (keep(id) && records)
          records->insert(id.stub());
      }
    }
    catch (const QeError&)
    {
      // A table that cannot be walked leaves its other records on file.
    }
    return true;
  }

  QeDbObjectPtr keep(const QeDbObjectId& id)
  {
    QeDbObjectPtr object;
    try
    {
      if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0 || !object)
        return QeDbObjectPtr();
    }
    catch (const QeError&)
    {
      // Its read fails again, and is reported, where the load reads it.
      return QeDbObjectPtr();
    }
    QeDbStub* stub = id.stub();
    if (!stub->hasFlag(QeDbStubFlags::kPinned))
    {
      stub->pinObject();
      m_pinned.push_back(stub);
    }
    m_held.push_back(object);
    return object;
  }

  void release()
  {
    for (QeDbStub* stub : m_pinned)
      stub->unpinObject();
    m_pinned.clear();
    m_held.clear();
  }

private:
  std::vector<QeDbObjectPtr> m_held;
  std::vector<QeDbStub*> m_pinned;
};

// Whether objects of the type may be read on threads, for every type the
// file can name; true when a type allowed holds a body, whose read may need
// the modeler.
bool workOutTypes(QeDwgFileLoader& loader, QeDwgMTContext& context, bool entities)
{
  bool modeler = false;
  const size_t count = 500 + loader.fileClassCount();
  context.typeInThread.assign(count, 0);
  const QeRxClass* entityClass = QeDbEntity::desc();
  for (size_t type = 1; type < count; ++type)
  {
    try
    {
      const QeRxClass* cls = loader.classForObjectType(int(type));
      const bool allowed = (cls->userFlags() & 0x80) != 0 && qeDwgClassReadsOnThreads(cls) &&
                           (entities || !cls->inheritsFrom(entityClass));
      context.typeInThread[type] = allowed ? 1 : 0;
      if (allowed && cls->inheritsFrom(QeDbModelerEntity::desc()))
        modeler = true;
    }
    catch (const QeError&)
    {
      // Types that name no class stay with the calling thread.
    }
  }
  return modeler;
}

// The ids entities look up while they read: cached now, so that no thread
// fills the caches. Without one of them entities stay with the calling
// thread.
bool entityLookupsCached(QeDbDatabase* db)
{
  try
  {
    return !db->modelSpaceId().isNull() && !db->byLayerLinetypeId().isNull() && !db->byBlockLinetypeId().isNull() &&
           !db->continuousLinetypeId().isNull();
  }
  catch (const QeError&)
  {
    return false;
  }
}

// One thread's part of the pass: batches of stubs until none is left.
class LoadProc : public QeApcAtom
{
public:
  LoadProc(QeDwgFileLoader& loader, QeDwgMTContext& context) : m_loader(loader), m_context(context) {}

  void run(void* parameter) override
  {
    const auto index = reinterpret_cast<intptr_t>(parameter);
    if (index < 0 || size_t(index) >= m_context.threads.size())
      return;
    QeDwgThreadRead& thread = m_context.threads[size_t(index)];
    g_qeDwgThreadRead = &thread;
    qedbKeepReferencesOnThisThread(&thread.references);
    qedbKeepLoadWarningsOnThisThread(&thread.warnings);
    try
    {
      runBatches(thread);
    }
    catch (...)
    {
      // What this thread did not read stays on file for the calling thread.
    }
    qedbKeepLoadWarningsOnThisThread(nullptr);
    qedbKeepReferencesOnThisThread(nullptr);
    g_qeDwgThreadRead = nullptr;
  }

private:
  void runBatches(QeDwgThreadRead& thread)
  {
    const size_t batch = size_t(std::max(1, m_context.batchSize));
    for (;;)
    {
      const size_t first = m_context.next.fetch_add(batch);
      if (first >= m_context.stubs.size())
        return;
      const size_t last = std::min(first + batch, m_context.stubs.size());
      uint64_t done = 0;
      for (size_t i = first; i < last; ++i)
      {
        if (readOne(thread, i))
          ++done;
      }
      m_loader.countThreadReads(done);
    }
  }

  bool readOne(QeDwgThreadRead& thread, size_t place)
  {
    QeDbStub* stub = m_context.stubs[place];
    // The stub is this thread's alone: each is handed out once, and no
    // other thread changes a stub it does not read.
    if (!stub->hasFlag(QeDbStubFlags::kNotLoaded))
      return false;
    if (!stub->hasFileOffset())
      return false;
    const int64_t offset = stub->takeFileOffset();
    const size_t references = thread.references.size();
    const size_t owners = thread.owners.size();
    const size_t warnings = thread.warnings.size();
    stub->setFlags(QeDbStubFlags::kBeingLoaded);
    thread.reading = stub;
    thread.headerRead = false;
    int result = 0;
    try
    {
      result = m_loader.loadObjectThreaded(thread, stub, offset);
    }
    catch (const QeError& error)
    {
      result = error.code() != 0 ? int(error.code()) : -1;
    }
    catch (...)
    {
      result = -1;
    }
    thread.reading = nullptr;
    stub->clearFlags(QeDbStubFlags::kBeingLoaded);
    if (result == 0)
    {
      thread.done.push_back({place, thread.references.size(), thread.owners.size(), thread.warnings.size(), false});
      return true;
    }
    // Handed back as it was: the calling thread reads it once, and what
    // this read kept goes with it.
    thread.references.resize(references);
    thread.owners.resize(owners);
    thread.warnings.resize(warnings);
    QeRxObject* halfRead = stub->takeObject();
    if (auto* object = dynamic_cast<QeDbObject*>(halfRead))
    {
      object->impl()->setId(nullptr);
      object->impl()->setDatabase(nullptr);
    }
    stub->setFileOffset(offset);
    stub->clearFlags(QeDbStubFlags::kReadFromFile);
    stub->setFlags(QeDbStubFlags::kNotLoaded);
    if (halfRead)
      halfRead->release();
    if (thread.headerRead)
      thread.headers.emplace_back(offset, thread.header);
    thread.done.push_back({place, references, owners, warnings, true});
    return false;
  }

  QeDwgFileLoader& m_loader;
  QeDwgMTContext& m_context;
};

// The database's state for the threads, and back afterwards however the
// pass ends.
class ThreadedScope
{
public:
  ThreadedScope(QeDbDatabase* db, int threads) : m_db(db), m_threads(threads), m_mode(db->multiThreadMode())
  {
    if (m_mode != 2)
      m_db->setMultiThreadMode(2);
    m_db->setPinnedOnly(true);
    // The engine's locks are taken while more than one thread runs.
    for (int i = 0; i < m_threads; ++i)
      GetThreadsCounter().increase();
  }
  ~ThreadedScope()
  {
    for (int i = 0; i < m_threads; ++i)
      GetThreadsCounter().decrease();
    m_db->setPinnedOnly(false);
    if (m_mode != 2)
      m_db->setMultiThreadMode(m_mode);
  }
  ThreadedScope(const ThreadedScope&) = delete;
  ThreadedScope& operator=(const ThreadedScope&) = delete;

private:
  QeDbDatabase* m_db;
  int m_threads;
  int m_mode;
};
} // namespace

int qeDwgThreadBatchSize(int64_t stubs, int threads)
{
  const int64_t perThread = threads > 0 ? stubs / threads : stubs;
  return int(std::clamp<int64_t>(perThread, 1, 100));
}

bool qeDwgClassReadsOnThreads(const QeRxClass* cls)
{
  if (!cls)
    return false;
  const QeString name = cls->className();
  for (const char16_t* checked : kCheckedClasses)
  {
    if (name == QeString(checked))
      return true;
  }
  std::lock_guard<std::mutex> guard(addedClassesLock());
  return addedClasses().count(std::u16string(name.c_str())) != 0;
}

void qeDwgAddClassReadOnThreads(const QeString& className)
{
  std::lock_guard<std::mutex> guard(addedClassesLock());
  addedClasses().insert(std::u16string(className.c_str()));
}

void qeDwgRemoveClassReadOnThreads(const QeString& className)
{
  std::lock_guard<std::mutex> guard(addedClassesLock());
  addedClasses().erase(std::u16string(className.c_str()));
}

// ---------------------------------------------------------------------------
// The loader's part

int QeDwgFileLoader::prepareMTLoad(int threads)
{
  if (threads < 1)
    throw QeError(eQeInvalidInput);
  auto context = std::make_unique<QeDwgMTContext>();
  context->threads.resize(size_t(threads));
  for (int t = 0; t < threads; ++t)
  {
    QeStreamBufPtr s = newThreadStream();
    if (!s)
      throw QeError(eQeInvalidInput);
    context->threads[size_t(t)].index = t;
    context->threads[size_t(t)].stream = s;
  }
  QeDbDatabase* db = database();
  context->batchSize = qeDwgThreadBatchSize(db ? db->approxNumObjects() : 0, threads);
  m_mtContext = std::move(context);
  setLoadingAll(true);
  return m_mtContext->batchSize;
}

void QeDwgFileLoader::endMTLoad()
{
  setLoadingAll(false);
  m_mtContext.reset();
}

void QeDwgFileLoader::countThreadReads(uint64_t count)
{
  std::lock_guard<std::recursive_mutex> guard(m_progressLock);
  m_objectsRead += count;
  meterStep(count);
}

bool QeDwgFileLoader::extendedDataReadsOnThreads(QeDwgFileSplitStream& splitStream)
{
  const QeDwgMTContext* context = m_mtContext.get();
  if (!context)
    return false;
  int64_t data = 0, strings = 0, handles = 0;
  splitStream.tellAll(data, strings, handles);
  bool known = true;
  splitStream.setInlineHandles(true);
  try
  {
    // The extended data as its reader takes it: a size, the application,
    // that many bytes, until a size of 0.
    uint16_t size = uint16_t(splitStream.rdInt16());
    while (size != 0 && known)
    {
      const QeDbObjectId application = splitStream.rdSoftPointerId();
      known = !application.isNull() && context->applications.count(application.stub()) != 0 && size < 0x8000 &&
              uint64_t(size) * 8 <= splitStream.bits().remainingBits();
      if (known)
      {
        splitStream.seek(int64_t(size) * 8, 1);
        size = uint16_t(splitStream.rdInt16());
      }
    }
  }
  catch (const QeError&)
  {
    known = false;
  }
  splitStream.setInlineHandles(false);
  splitStream.seekAll(data, strings, handles);
  return known;
}

// ---------------------------------------------------------------------------
// The pass

void qeDwgLoadObjectsOnThreads(QeDwgFileLoader& loader)
{
  QeDbDatabase* db = loader.database();
  const int threads = loader.threadCount();
  if (!db || threads < 2 || !db->handleTree())
    return;
  QeRxModulePtr module = GetDynamicLinker()->loadApplicationModule(QeString(u"ThreadPool"), true);
  if (!module)
    return;
  auto* pool = dynamic_cast<QeRxThreadPoolService*>(module.get());
  if (!pool)
    QeThrowNotThatKindOfClass(module->classDescriptor(), QeRxThreadPoolService::desc());

  // What the threads look up, read and kept resident first.
  ResidentObjects resident;
  std::unordered_set<const QeDbStub*> applications;
  resident.keepTable(db->regAppTableId(), &applications);
  const bool entities = resident.keepTable(db->blockTableId(), nullptr) &&
                        resident.keepTable(db->layerTableId(), nullptr) &&
                        resident.keepTable(db->linetypeTableId(), nullptr) && entityLookupsCached(db);
  if (entities)
  {
    resident.keep(db->modelSpaceId());
    try
    {
      resident.keep(db->paperSpaceId());
    }
    catch (const QeError&)
    {
    }
  }

  loader.prepareMTLoad(threads);
  QeDwgMTContext& context = *loader.mtContext();
  context.applications = std::move(applications);
  // Only the thread that started the engine may load the modeler once
  // threads run: it is loaded now, before they start.
  if (workOutTypes(loader, context, entities))
    qedbModelerLoadBeforeThreads();
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step())
  {
    if (it.current()->hasFlag(QeDbStubFlags::kNotLoaded))
      context.stubs.push_back(it.current());
  }

  struct EndPass
  {
    QeDwgFileLoader& loader;
    ~EndPass()
    {
      if (loader.mtContext())
        loader.endMTLoad();
    }
  } endPass{loader};
  {
    // The threads' reads record no undo: suppressed here once for all.
    QeDwgUndoSuppression suppression(db);
    ThreadedScope scope(db, threads);
    LoadProc proc(loader, context);
    QeApcQueuePtr queue = pool->newQueue(threads);
    if (!queue)
      return;
    for (int t = 0; t < threads; ++t)
      queue->addAtom(&proc, reinterpret_cast<void*>(intptr_t(t)));
    queue->wait();
  }

  // What the threads kept, done read by read in the order of the objects,
  // as if one thread had read them all: owners first (the owned stubs keep
  // an owner they read themselves), then the references and the objects
  // handed back, then the warnings once the load is done with the threads.
  struct Kept
  {
    const QeDwgThreadRead* thread;
    QeDwgThreadRead::Done from, to;
  };
  std::vector<Kept> kept;
  std::vector<QeDbStub*> read;
  for (const QeDwgThreadRead& thread : context.threads)
  {
    QeDwgThreadRead::Done from{0, 0, 0, 0, false};
    for (const QeDwgThreadRead::Done& done : thread.done)
    {
      kept.push_back({&thread, from, done});
      from = done;
    }
    read.insert(read.end(), thread.read.begin(), thread.read.end());
    for (const auto& [offset, header] : thread.headers)
      loader.keepObjectHeader(offset, header);
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.to.place < b.to.place; });
  for (const Kept& k : kept)
    for (size_t i = k.from.owners; i < k.to.owners; ++i)
    {
      const auto& [owned, owner] = k.thread->owners[i];
      if (owned->ownerId().isNull())
        owned->setOwnerId(owner);
    }
  std::vector<QeDbKeptLoadWarning> warnings;
  for (const Kept& k : kept)
  {
    if (k.to.handedBack)
    {
      const QeDbObjectId id(context.stubs[k.to.place]);
      if (!id.isErased())
        loader.queueOwnedReference(id, QeDbReferenceKind::kSoftOwnership);
      continue;
    }
    for (size_t i = k.from.references; i < k.to.references; ++i)
      loader.addReference(k.thread->references[i].first, k.thread->references[i].second);
    warnings.insert(warnings.end(), k.thread->warnings.begin() + std::ptrdiff_t(k.from.warnings),
                    k.thread->warnings.begin() + std::ptrdiff_t(k.to.warnings));
  }
  loader.endMTLoad();
  resident.release();

  if (QeDbHostAppServices* host = db->appServices())
  {
    for (const QeDbKeptLoadWarning& warning : warnings)
      qedbSayKeptLoadWarning(host, warning);
  }
  // The step after reading, in handle order, as the calling thread's reads
  // do it.
  std::sort(read.begin(), read.end(),
            [](const QeDbStub* a, const QeDbStub* b) { return a->handle().value() < b->handle().value(); });
  for (QeDbStub* stub : read)
    loader.completeThreadRead(stub);
}
