/*
 * Keeps the state a drawing reader needs while it fills a database and turns a stub's file offset
 * into an object on demand. Opening an unread id goes through qedbReadObjectOfStub to the
 * database's current controller, whose readObjectOfStub calls the derived loader's loadObject.
 * References met on the way come back through addReference, which marks stubs and feeds a
 * first-in, first-out queue that loadUntilOwnerKnown can drain. The marks live on the database's
 * stubs, not in the reader, so they are cleared when a save meter starts and when a reader still
 * bound is destroyed. setDatabase must come before any read by id, since it registers the reader
 * with the database.
 */
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbFilerControllerThreads.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHostAppProgressMeter.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

QEDB_DEFINE_MEMBERS(QeDbFilerController, QeRxObject, u"QeDbFilerController", QE_RX_NO_CONS)

namespace {
// Null means addReference handles references at once on this thread. The list belongs to whoever
// set it, and must stay alive until the pointer is replaced or set to null.
thread_local QeDbReferenceList* t_keptReferences = nullptr;

// Out of line, so that the references of a load on one thread pay nothing
// for it.
[[gnu::noinline]] void keepOnThisThread(const QeDbObjectId& id, int kind) { t_keptReferences->emplace_back(id, kind); }
}  // namespace

void qedbKeepReferencesOnThisThread(QeDbReferenceList* list) { t_keptReferences = list; }

void qedbFilerControllerInitClass() { QeDbFilerController::rxInit(); }
void qedbFilerControllerUninitClass() { QeDbFilerController::rxUninit(); }

QeDbFilerController::QeDbFilerController() = default;

QeDbFilerController::~QeDbFilerController() {
  // After forgetDatabase the pointer is null, so a reader that outlives its database touches no
  // stub here.
  if (m_database) {
    clearLoadMarks(m_database);
    if (qedbCurrentController(m_database) == this) {
      // Cannot happen while the database holds a reference; kept for safety.
      qedbSetCurrentController(m_database, nullptr);
    }
  }
}

int QeDbFilerController::dwgVersion(int* maintenance) const {
  if (maintenance) *maintenance = m_maintenance;
  return m_version;
}

QeResult QeDbFilerController::loadObjectMT(std::int64_t, int, void*) { return eQeUnsupportedMethod; }

void QeDbFilerController::setStream(QeStreamBuf* stream) {
  if (m_stream.get() == stream) return;
  m_stream = stream;
}

void QeDbFilerController::setStreamAndMode(QeStreamBuf* stream, int mode) {
  setStream(stream);
  m_mode = mode;
}

void QeDbFilerController::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter) {
  QeDbDatabase* previous = m_database;
  m_database = database;
  m_meter = meter;
  if (database) qedbSetCurrentController(database, this);
  // Unbound from a database whose reader it is: the entry goes, so that no
  // later database at that address finds a reader that may be gone.
  if (previous && previous != database && qedbCurrentController(previous) == this) {
    // The database's entry may be the last counted reference to this reader. Without this one,
    // clearing the entry could destroy the object while its own method still runs.
    QeSmartPtr<QeDbFilerController> keep(this);
    qedbSetCurrentController(previous, nullptr);
  }
}

void QeDbFilerController::startSavingMeter(QeDbDatabase* database) {
  if (!database) return;
  int maintenance = 0;
  m_version = database->originalFileVersion(&maintenance);
  m_maintenance = maintenance;
  // Stored directly instead of through setDatabase, so starting a save meter leaves the database's
  // current controller as it was.
  m_database = database;
  clearLoadMarks(database);
  const QeString name = stream() ? stream()->streamName() : QeString();
  meterStart(database, qedbFormatMessage(database, 813, name.c_str()));
}

void QeDbFilerController::meterStart(QeDbDatabase* database, const QeString& text) {
  if (!database) return;
  // A meter handed in through setDatabase is kept; the host application is asked only when there
  // is none.
  if (!m_meter) {
    if (QeDbHostAppServices* services = database->appServices()) m_meter = services->acquireProgressMeter();
  }
  if (!m_meter) return;
  m_meter->beginTask(text);
  const QeStubBTree* tree = database->handleTree();
  // One step for each entry in the handle tree, so a database without a tree gives a task of zero
  // steps.
  m_meter->setStepCount(tree ? tree->count() : 0);
}

void QeDbFilerController::meterStop() {
  if (!m_meter) return;
  QeDbHostAppProgressMeter* meter = m_meter;
  // Cleared before the meter is ended and returned, so a second stop, or one reached from within
  // endTask, finds nothing to do.
  m_meter = nullptr;
  meter->endTask();
  if (m_database) {
    if (QeDbHostAppServices* services = m_database->appServices()) services->returnProgressMeter(meter);
  }
}

void QeDbFilerController::setLoadingAll(bool on) {
  std::lock_guard<std::recursive_mutex> guard(m_ownedLock);
  m_loadingAll = on;
  if (on) m_ownedReferences.clear();
}

void QeDbFilerController::queueOwnedReference(const QeDbObjectId& id, int kind) {
  std::lock_guard<std::recursive_mutex> guard(m_ownedLock);
  m_ownedReferences.emplace_back(id, kind);
}

bool QeDbFilerController::takeOwnedReference(QeDbObjectId& id, int* kind) {
  std::lock_guard<std::recursive_mutex> guard(m_ownedLock);
  // On an empty queue the caller's id and kind keep their old values; only the result tells that
  // nothing was taken.
  if (m_ownedReferences.empty()) return false;
  id = m_ownedReferences.front().first;
  if (kind) *kind = m_ownedReferences.front().second;
  m_ownedReferences.pop_front();
  return true;
}

std::size_t QeDbFilerController::ownedReferenceCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_ownedLock);
  return m_ownedReferences.size();
}

void QeDbFilerController::queueProxyRestore(const QeDbObjectId& id) {
  if (id.isNull() || id.isErased()) return;
  std::lock_guard<std::recursive_mutex> guard(m_proxyLock);
  m_proxyRestores.push_back(id);
}

bool QeDbFilerController::takeProxyRestore(QeDbObjectId& id) {
  std::lock_guard<std::recursive_mutex> guard(m_proxyLock);
  if (m_proxyRestores.empty()) return false;
  id = m_proxyRestores.front();
  m_proxyRestores.pop_front();
  return true;
}

std::size_t QeDbFilerController::proxyRestoreCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_proxyLock);
  return m_proxyRestores.size();
}

void QeDbFilerController::clearOwnedReferences() {
  std::lock_guard<std::recursive_mutex> guard(m_ownedLock);
  m_ownedReferences.clear();
}

void QeDbFilerController::addReference(const QeDbObjectId& id, int kind) {
  QeDbStub* stub = id.stub();
  if (!stub) return;
  // During a whole load a thread with its own list only records the pair. Neither the stub's flags
  // nor the shared queue are touched, and repeated references are all kept, because the test for
  // duplicates comes further down.
  if (m_loadingAll && t_keptReferences) return keepOnThisThread(id, kind);
  // Hard references of either kind keep an anonymous block from the purge
  // that follows a DWG load.
  if (kind == QeDbReferenceKind::kHardPointer || kind == QeDbReferenceKind::kHardOwnership)
    stub->setFlags(QeDbStubFlags::kHardReferenced);
  // Kind 0 leaves no trace, kind 1 has set the hard mark and ends here, kind 2 goes on to the
  // queue without that mark, and kind 3 does both.
  if (kind != QeDbReferenceKind::kSoftOwnership && kind != QeDbReferenceKind::kHardOwnership) return;
  if (stub->hasFlag(QeDbStubFlags::kErasedMask) || stub->hasFlag(QeDbStubFlags::kOwnershipQueued)) return;
  if (!m_suppressOwned && !m_loadingAll) queueOwnedReference(id, kind);
  // Set even when suppression or a whole load kept the id out of the queue, so a later reference
  // to the same stub stops at the test above until clearLoadMarks runs.
  stub->setFlags(QeDbStubFlags::kOwnershipQueued);
}

QeDbObjectPtr QeDbFilerController::readObjectOfStub(QeDbStub* stub) {
  QeDbFilerControllerPtr keep(this);
  // Counts through a destructor so that a throwing loadObject also lowers it. Nested reads add up:
  // an object that pulls in another makes it 2, and isReadingObject stays true until the outer
  // read ends.
  struct ObjectRead {
    std::atomic<int>& reads;
    explicit ObjectRead(std::atomic<int>& r) : reads(r) { ++reads; }
    ~ObjectRead() { --reads; }
  } reading(m_objectReads);
  const std::int64_t offset = stub->takeFileOffset();
  stub->setFlags(QeDbStubFlags::kBeingLoaded);
  // A page-in outside the whole load restores the proxies it read once it
  // is done (the outermost page-in, when one object pulls in others).
  const bool pagedIn = !isDeferringProxyRestore();
  // If reading A pulls in B, A finds the flag off and sets it; B finds it on, so its pagedIn is
  // false and it leaves both flag and queue to A. Proxies of both are then restored once, after A
  // is read.
  if (pagedIn) setDeferringProxyRestore(true);
  const bool recovering = auditInfo() != nullptr;
  // Swapped only during a recover. The outer stub is put back on success and on failure, so an
  // error reported after a nested read still names the right object.
  QeDbStub* const outer = recovering ? exchangeResolvingStub(stub) : nullptr;
  QeDbObjectPtr object;
  try {
    object = loadObject(offset);
    if (recovering) exchangeResolvingStub(outer);
  } catch (...) {
    if (recovering) exchangeResolvingStub(outer);
    if (pagedIn) setDeferringProxyRestore(false);
    stub->clearFlags(QeDbStubFlags::kBeingLoaded);
    // Nothing was bound: the offset goes back so the id stays readable.
    if (!stub->object()) stub->setFileOffset(offset);
    throw;
  }
  stub->clearFlags(QeDbStubFlags::kBeingLoaded);
  if (pagedIn) {
    setDeferringProxyRestore(false);
    // The open marks must go before the proxies are restored, since that step may work on this
    // very object. They are cleared again below because the object may have been replaced by then.
    if (object) object->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
    qedbRestoreQueuedProxies(this);
    // A restored proxy has handed its id to the object of its class.
    if (object && stub->object() && stub->object() != object.get()) object = QeDbObjectPtr::cast(stub->object());
  }
  if (!object) {
    // With no object at the offset the stub stops counting as unread, so loadUntilOwnerKnown
    // passes over it. Unlike after an exception, the offset is not put back.
    stub->clearFlags(QeDbStubFlags::kNotLoaded);
    return object;
  }
  object->impl()->clearFlags(QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  return object;
}

namespace {
std::atomic<QeDbMakerOnOpen> g_makerOnOpen{nullptr};
}  // namespace

void qedbSetMakerOnOpen(QeDbMakerOnOpen maker) { g_makerOnOpen = maker; }

QeDbObjectPtr qedbReadObjectOfStub(QeDbStub* stub) {
  // Tested before the controller is looked up, so these objects can be made when the database has
  // no reader.
  if (stub && stub->isMadeOnOpen()) {
    const QeDbMakerOnOpen maker = g_makerOnOpen;
    return maker ? maker(stub) : QeDbObjectPtr();
  }
  QeDbFilerController* controller = stub ? qedbCurrentController(stub->database()) : nullptr;
  return controller ? controller->readObjectOfStub(stub) : QeDbObjectPtr();
}

void QeDbFilerController::loadUntilOwnerKnown(QeDbStub* stub) {
  // One drain at a time on a thread: an object it reads that asks again
  // leaves the queue to the drain under way, so a file of owners that name
  // no one cannot nest reads as deep as its queue is long.
  static thread_local bool draining = false;
  // The flag belongs to the thread, not to the reader, so a drain by one reader also holds off
  // another on the same thread.
  if (!stub || draining) return;
  draining = true;
  struct Done {
    ~Done() { draining = false; }
  } done;
  // Bounded by the queue: every pass removes one entry, and an entry is
  // queued once per stub.
  QeDbObjectId id;
  // The owner is tested before an entry is taken, so once it is known the rest of the queue stays
  // for later. With three entries and the owner set by the second, the third remains queued.
  while (stub->ownerId().isNull() && takeOwnedReference(id)) {
    const QeDbStub* other = id.stub();
    if (!other || !other->hasFlag(QeDbStubFlags::kNotLoaded)) continue;
    QeDbObjectPtr object;
    // Opened only for the effect of reading it, which may give the stub its owner; the pointer is
    // dropped at the end of the pass.
    id.openObject(object, QeDb::kForRead, true);
  }
}

void QeDbFilerController::clearLoadMarks(QeDbDatabase* database) {
  if (!database) return;
  QeStubBTree* tree = database->handleTree();
  if (!tree) return;
  for (QeStubBTree::Iterator it = tree->iterator(); !it.done(); it.step())
    it.current()->clearFlags(QeDbStubFlags::kOwnershipQueued | QeDbStubFlags::kHardReferenced |
                             QeDbStubFlags::kWrittenInSave);
}

void QeDbFilerController::setFileClass(int number, QeRxClass* cls) {
  if (number < 500 || number > 0xFFFF) return;
  const std::size_t index = static_cast<std::size_t>(number - 500);
  // Number 503 has index 3 and grows an empty map to four slots; 500 to 502 stay null until they
  // are set. The upper limit on the number bounds this growth.
  if (m_classMap.size() <= index) m_classMap.resize(index + 1);
  m_classMap[index] = cls;
}

QeRxClass* QeDbFilerController::fileClass(int number) const {
  if (number < 500) return nullptr;
  const std::size_t index = static_cast<std::size_t>(number - 500);
  return index < m_classMap.size() ? m_classMap[index].get() : nullptr;
}

int QeDbFilerController::classNumber(const QeRxClass* cls) const {
  if (cls) {
    const QeString name = cls->className();
    for (std::size_t i = 0; i < m_classMap.size(); ++i) {
      // Compared by name, so another class object with the same name matches, and the lowest
      // number wins. Empty slots are skipped, and a match at index 3 answers 503. A null class
      // ends in the throw below.
      if (m_classMap[i] && m_classMap[i]->className() == name) return static_cast<int>(i) + 500;
    }
  }
  throw QeError(eQeInvalidKey);
}

namespace {
// Far more names than any sound drawing's tables hold.
constexpr std::size_t kMostKnownRecords = 1u << 16;
}  // namespace

// Entries store the result of this same function, which is what lets a look-up by key find them.
// Changing how one side is hashed would make remembered names unreachable.
std::size_t QeDbFilerController::KnownRecordHash::operator()(const KnownRecordKey& k) const noexcept {
  std::size_t h = reinterpret_cast<std::uintptr_t>(k.table) * 0x9E3779B97F4A7C15ull;
  for (const char16_t c : k.spelling) h = (h ^ c) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

QeDbObjectId QeDbFilerController::knownRecord(const QeDbObjectId& table, const QeString& spelling) const {
  // Threads of one reader would share the map unguarded.
  if (m_multiThreaded || table.isNull() || !m_knownRecords) return QeDbObjectId();
  // The key only borrows the table pointer and the characters, so a look-up copies no string.
  const auto found = m_knownRecords->find(KnownRecordKey{table.stub(), spelling.view()});
  if (found == m_knownRecords->end()) return QeDbObjectId();
  // An erased record stays in the map but is answered as null, until rememberRecord replaces it
  // under the same name.
  return found->second.isErasedOrNull() ? QeDbObjectId() : found->second;
}

void QeDbFilerController::rememberRecord(const QeDbObjectId& table, const QeString& spelling,
                                         const QeDbObjectId& record) {
  if (m_multiThreaded || table.isNull() || record.isNull()) return;
  if (!m_knownRecords) m_knownRecords = std::make_unique<KnownRecords>();
  const auto found = m_knownRecords->find(KnownRecordKey{table.stub(), spelling.view()});
  // Handled before the size limit, so a full map still takes a new record for a name it already
  // holds.
  if (found != m_knownRecords->end()) {
    found->second = record;
    return;
  }
  if (m_knownRecords->size() >= kMostKnownRecords) return;
  const KnownRecordKey key{table.stub(), spelling.view()};
  // The entry holds its own QeString, since the view in the key is good only as long as the
  // caller's string.
  m_knownRecords->emplace(KnownRecordEntry{key.table, spelling, KnownRecordHash()(key)}, record);
}

void QeDbFilerController::forgetRecords() {
  if (m_knownRecords) m_knownRecords->clear();
}
