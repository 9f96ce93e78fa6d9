/*
 * Holds the replaceable function pointers through which the database core reads drawings, finishes
 * partial loads, handles header variables and counts DXF item groups, plus a locked table of the
 * reader bound to each database. A load goes through qedbReadDrawing, which first finishes earlier
 * pending loading and then calls the registered loader. The loader and the header functions must
 * be registered before use, or the calls throw eQeNotInitializedYet; the completer and the group
 * count have fallbacks.
 */
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbDxfItemGroups.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFilerController.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "kernel/QeError.h"

namespace {
std::atomic<QeDbFileLoaderFn> g_loader{nullptr};
std::atomic<QeDbHeaderReaderFn> g_headerReader{nullptr};
std::atomic<QeDbHeaderWriterFn> g_headerWriter{nullptr};

// Without the file readers' own finish: the objects, then the reader goes.
void completeWithReaderOnly(QeDbDatabase* database) {
  QeDbFilerControllerPtr reader(qedbCurrentController(database));
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(database);
  if (!reader || !impl) return;
  impl->m_objectsOnFile = false;
  impl->suppressUndo();
  // Restores undo from a destructor, so the suppression above is also lifted when loadAllObjects
  // throws.
  struct UndoBack {
    QeDbDatabaseImpl* impl;
    ~UndoBack() { impl->restoreUndo(); }
  } undoBack{impl};
  reader->loadAllObjects();
  // Reached only once loadAllObjects has returned; an exception leaves the reader in the table.
  qedbSetCurrentController(database, nullptr);
}
std::atomic<QeDbLoadCompleterFn> g_completer{&completeWithReaderOnly};
std::atomic<QeDbDxfItemGroupsFn> g_dxfItemGroups{nullptr};

// Current readers by database. A reader is held only while its database
// loads, so the table stays small.
std::mutex& controllerLock() {
  static std::mutex lock;
  return lock;
}
// Each entry owns one reference on its reader, taken and released in qedbSetCurrentController.
// Hold controllerLock for every access.
std::unordered_map<const QeDbDatabase*, QeDbFilerController*>& controllers() {
  static std::unordered_map<const QeDbDatabase*, QeDbFilerController*> table;
  return table;
}
}  // namespace

void qedbSetFileLoader(QeDbFileLoaderFn loader) { g_loader.store(loader); }
void qedbSetDxfItemGroups(QeDbDxfItemGroupsFn count) { g_dxfItemGroups.store(count); }
// With no counter registered, the answer is 1 whatever the filer.
int qedbDxfItemGroups(QeDbDxfFiler* filer) {
  const QeDbDxfItemGroupsFn count = g_dxfItemGroups.load();
  return count ? count(filer) : 1;
}
QeDbFileLoaderFn qedbFileLoader() { return g_loader.load(); }

void qedbReadDrawing(QeDbDatabase* database, QeStreamBuf* stream, bool partialLoad, QeAuditInfo* auditInfo,
                     const QeString& password) {
  // The pointer is loaded once, so the one tested is the one called even if another thread
  // registers a loader meanwhile.
  QeDbFileLoaderFn loader = g_loader.load();
  if (!loader) throw QeError(eQeNotInitializedYet);
  if (!database || !stream) throw QeError(eQeInvalidInput);
  // What an earlier partial load left on file is read now, through its own
  // reader: the next load's reader knows nothing of those offsets.
  database->completeLoading();
  qedimLoadRecomputeModule(database);
  loader(database, stream, partialLoad, auditInfo, password);
}

// Null brings back the built-in completer, so g_completer is never null and qedbCompleteLoading
// can call it untested.
void qedbSetLoadCompleter(QeDbLoadCompleterFn completer) {
  g_completer.store(completer ? completer : &completeWithReaderOnly);
}

void qedbCompleteLoading(QeDbDatabase* database) {
  if (database) g_completer.load()(database);
}

void qedbSetHeaderReader(QeDbHeaderReaderFn reader) { g_headerReader.store(reader); }

void qedbReadHeaderVariables(QeDbDwgFiler* filer, QeDbDatabase* database) {
  QeDbHeaderReaderFn reader = g_headerReader.load();
  if (!reader) throw QeError(eQeNotInitializedYet);
  if (!filer || !database) throw QeError(eQeInvalidInput);
  reader(filer, database);
}

void qedbSetHeaderWriter(QeDbHeaderWriterFn writer) { g_headerWriter.store(writer); }

void qedbWriteHeaderVariables(QeDbDwgFiler* filer, QeDbDatabase* database) {
  QeDbHeaderWriterFn writer = g_headerWriter.load();
  if (!writer) throw QeError(eQeNotInitializedYet);
  if (!filer || !database) throw QeError(eQeInvalidInput);
  writer(filer, database);
}

// The lock covers only the lookup and no reference is added, so the result may be released once
// another reader is bound.
QeDbFilerController* qedbCurrentController(const QeDbDatabase* database) {
  std::lock_guard<std::mutex> guard(controllerLock());
  auto it = controllers().find(database);
  return it == controllers().end() ? nullptr : it->second;
}

// Binding the reader already in place changes no reference count and creates no pager. Replacing
// reader A with B adds a reference to B, overwrites the entry, then releases A after unlocking;
// null just erases the entry and releases A.
void qedbSetCurrentController(QeDbDatabase* database, QeDbFilerController* controller) {
  if (!database) return;
  QeDbFilerController* previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(controllerLock());
    auto it = controllers().find(database);
    if (it != controllers().end()) previous = it->second;
    if (previous == controller) return;
    if (controller) {
      controller->addRef();
      controllers()[database] = controller;
    } else if (it != controllers().end()) {
      controllers().erase(it);
    }
  }
  // Released outside the lock: a reader's destructor may ask for the table.
  if (previous) previous->release();
  // A reader bound for loading may give the database its pager.
  if (controller)
    if (QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(database)) impl->createPager(controller);
}
