#pragma once

// Reading the objects of a paged drawing (2004 and later) on the loading
// threads the host grants, while the calling thread waits. A thread reads an
// object only when its class was checked to touch nothing that other
// threads touch while they read (see qeDwgClassReadsOnThreads); every other
// object, and every read that fails on a thread, is left to the calling
// thread, which reads them afterwards as a single-threaded load does. What
// a thread's reads would change outside the object itself (marks on the
// stubs they name, owners of owned objects, warnings, the restore after
// load) is kept per thread and done by the calling thread once all threads
// are done.

#include "database/core/QeDbFilerControllerThreads.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObjectId.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class QeDbStub;
class QeDwgFileLoader;
class QeRxClass;

// What one loading thread uses and keeps for the calling thread.
struct QeDwgThreadRead
{
  int index = 0;
  QeStreamBufPtr stream;
  std::vector<uint8_t> buffer;
  // Marks and queue entries of the stubs its objects reference.
  QeDbReferenceList references;
  // Owned stub, owner: the owner an ownership reference gives a stub that
  // has none.
  std::vector<std::pair<QeDbStub*, QeDbObjectId>> owners;
  // Host warnings: every load warning said on the thread, and plain
  // warnings about an object.
  std::vector<QeDbKeptLoadWarning> warnings;
  // Each read it finished or handed back, by its stub's place in the
  // context's list, with the ends of what it kept above: the calling thread
  // does it all in the order of the places, whichever thread read what.
  struct Done
  {
    size_t place;
    size_t references, owners, warnings;
    bool handedBack;
  };
  std::vector<Done> done;
  // The objects it read.
  std::vector<QeDbStub*> read;
  // The stub whose record it reads now.
  QeDbStub* reading = nullptr;
  // The sizes of the object it reads now, once read; those of the objects
  // it handed back, by offset.
  QeDwgObjectHeader header;
  bool headerRead = false;
  std::vector<std::pair<int64_t, QeDwgObjectHeader>> headers;
};

struct QeDwgMTContext
{
  std::vector<QeDwgThreadRead> threads;
  int batchSize = 100;
  // By object type: whether a thread may read it (worked out before the
  // threads start; types beyond the table may not).
  std::vector<char> typeInThread;
  // Applications the extended data of an object read on a thread may name.
  std::unordered_set<const QeDbStub*> applications;
  // Every stub to read, handed out in batches.
  std::vector<QeDbStub*> stubs;
  std::atomic<size_t> next{0};
};

// The record of the loading thread running on this thread; null on every
// other thread (the calling thread included).
extern thread_local QeDwgThreadRead* g_qeDwgThreadRead;
inline QeDwgThreadRead* qeDwgCurrentThreadRead() { return g_qeDwgThreadRead; }

// The threaded pass of a complete load (the loader's multi-threaded flag
// set): reads what the threads may read and leaves the rest, handed back, in
// the list of owned references.
void qeDwgLoadObjectsOnThreads(QeDwgFileLoader& loader);

// The batch size of a pass: stubs per thread, at least 1 and at most 100.
int qeDwgThreadBatchSize(int64_t stubs, int threads);

// Whether the reading of the class's objects was checked for loading
// threads: it changes nothing but the object and its own stub, and opens
// no object other than those the pass keeps resident. Classes registered
// later can be added by name.
bool qeDwgClassReadsOnThreads(const QeRxClass* cls);
void qeDwgAddClassReadOnThreads(const QeString& className);
void qeDwgRemoveClassReadOnThreads(const QeString& className);
