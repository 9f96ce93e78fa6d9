// Transactions, one-step undo and redo, undo groups, and the database's
// undo filer with its marks and replay.

#include <cstring>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDiffUndo.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRollback.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbUndoController.h"
#include "kernel/QeError.h"
#include "kernel/QeStreamBuf.h"

using namespace QeDbObjectFlags;

namespace {
QeDbUndoFilerImpl* currentUndo(const QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  return impl ? dynamic_cast<QeDbUndoFilerImpl*>(impl->m_pUndoFiler) : nullptr;
}

bool isDatabaseStub(const QeDbObjectId& id) {
  QeDbStub* stub = id.stub();
  return stub && stub->database() && QeDbDatabase::getImpl(stub->database())->stub() == stub;
}
}  // namespace

// ---------------------------------------------------------------------------
// Undo filer

QeDbUndoFilerImpl::~QeDbUndoFilerImpl() {
  if (m_redo) m_redo->release();
  if (m_controller) m_controller->release();
}

std::vector<std::uint8_t>* QeDbUndoFilerImpl::writeBuffer() {
  if (m_records.empty() || m_records.back().isMark) return nullptr;
  return &m_records.back().data;
}

void QeDbUndoFilerImpl::writeObjectRecord(QeDbObject* object, bool full) {
  Record record;
  record.id = QeDbObjectId(object->impl()->stub());
  record.full = full;
  record.diff = full && qedbDiffUndoEnabled();
  m_records.push_back(std::move(record));
  if (!full) return;
  if (m_records.back().diff)
    writeDiffRecord(object);
  else
    object->dwgOut(this);
}

void QeDbUndoFilerImpl::setMark(int depth) {
  if (depth == 0) {
    if (!m_states.empty()) commitAllSnapshots();
    // What was undone can no longer be redone over the new work.
    setRedoFiler(nullptr);
    if (m_records.empty() || !handOverSteps()) dropOldSteps();
  }
  Record record;
  record.isMark = true;
  record.mark = depth;
  m_records.push_back(std::move(record));
  m_recording = true;
}

bool QeDbUndoFilerImpl::hasData() const {
  for (const Record& record : m_records)
    if (!record.isMark) return true;
  return m_controller && m_controller->hasRecords();
}

void QeDbUndoFilerImpl::dropOldSteps() {
  // Walked from the newest step back; the first step that would pass a
  // bound goes, with everything older.
  int steps = 0;
  std::size_t bytes = 0;
  for (std::size_t i = m_records.size(); i-- > 0;) {
    const Record& record = m_records[i];
    bytes += sizeof(Record) + record.data.capacity();
    if (!record.isMark || record.mark != 0) continue;
    if (steps > 0 && (steps >= kKeptSteps || bytes > kKeptBytes)) {
      // The kept steps begin at the next mark 0.
      std::size_t keep = i + 1;
      while (!(m_records[keep].isMark && m_records[keep].mark == 0)) ++keep;
      m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(keep));
      return;
    }
    ++steps;
  }
}

namespace {
// The kind of a partial record of the database, or a value no record has.
constexpr std::int16_t kNotADatabaseRecord = 0x7fff;
template <typename Record>
std::int16_t databaseRecordKind(const Record& record) {
  if (record.isMark || record.full || !isDatabaseStub(record.id)) return kNotADatabaseRecord;
  if (record.data.size() < sizeof(std::uintptr_t) + sizeof(std::int16_t)) return kNotADatabaseRecord;
  std::uintptr_t cls = 0;
  std::int16_t kind = 0;
  std::memcpy(&cls, record.data.data(), sizeof cls);
  std::memcpy(&kind, record.data.data() + sizeof cls, sizeof kind);
  return cls == reinterpret_cast<std::uintptr_t>(QeDbDatabase::desc()) ? kind : kNotADatabaseRecord;
}
}  // namespace

namespace {
// The undo stream's form of a block: each record the offset of the one
// before it (-1 for the first), the object's stub address and the full
// flag, then its data; a mark is a partial record of the database (its
// class, kind 0, the mark). The offset of the newest record ends it.
constexpr std::size_t kBlockRecordHead = sizeof(std::int32_t) + sizeof(std::uintptr_t) + 1;
constexpr std::size_t kMarkData = sizeof(std::uintptr_t) + sizeof(std::int16_t) + sizeof(std::int32_t);

template <class T>
void putRaw(std::vector<std::uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}
template <class T>
T getRaw(const std::vector<std::uint8_t>& in, std::size_t at) {
  T value{};
  std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}
}  // namespace

bool QeDbUndoFilerImpl::handOverSteps() {
  if (!m_controller) {
    QeDbHostAppServices* host = m_database ? m_database->appServices() : nullptr;
    m_controller = host ? host->newUndoController(m_database) : nullptr;
    if (!m_controller) return false;
  }
  const QeDbObjectId databaseId(QeDbDatabase::getImpl(m_database)->stub());
  // One block per step, oldest first; records ahead of the first mark 0
  // belong to the first.
  std::size_t begin = 0;
  while (begin < m_records.size()) {
    std::size_t end = begin + 1;
    while (end < m_records.size() && !(m_records[end].isMark && m_records[end].mark == 0)) ++end;
    std::vector<std::uint8_t> bytes;
    std::int32_t previous = -1;
    std::uint8_t type = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const Record& record = m_records[i];
      const std::int16_t kind = databaseRecordKind(record);
      if (kind == QeDbUndoKind::kGroupBegin)
        type = 1;
      else if (kind == QeDbUndoKind::kGroupEnd)
        type = 2;
      const auto at = static_cast<std::int32_t>(bytes.size());
      putRaw(bytes, previous);
      putRaw(bytes, reinterpret_cast<std::uintptr_t>((record.isMark ? databaseId : record.id).stub()));
      putRaw(bytes, static_cast<std::uint8_t>(record.full ? 1 : 0));
      if (record.isMark) {
        putRaw(bytes, reinterpret_cast<std::uintptr_t>(QeDbDatabase::desc()));
        putRaw(bytes, std::int16_t(0));
        putRaw(bytes, static_cast<std::int32_t>(record.mark));
      } else {
        bytes.insert(bytes.end(), record.data.begin(), record.data.end());
      }
      previous = at;
    }
    putRaw(bytes, previous);
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    m_controller->appendRecord(stream.get(), static_cast<std::uint32_t>(bytes.size()), type);
    begin = end;
  }
  m_records.clear();
  return true;
}

bool QeDbUndoFilerImpl::takeBackStep() {
  if (!m_controller || !m_controller->hasRecords()) return false;
  QeMemoryStreamPtr stream = QeMemoryStream::createNew();
  m_controller->takeLastRecord(stream.get());
  const std::uint64_t length = stream->length();
  if (length < sizeof(std::int32_t) || length > 0x7fffffff) throw QeError(eQeEndOfFile);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  stream->rewind();
  stream->readBytes(bytes.data(), bytes.size());
  // Walked back along the chain from the newest record; each ends where
  // the one after it begins.
  std::size_t end = bytes.size() - sizeof(std::int32_t);
  std::int32_t at = getRaw<std::int32_t>(bytes, end);
  const QeDbStub* databaseStub = QeDbDatabase::getImpl(m_database)->stub();
  std::vector<Record> block;
  while (at >= 0) {
    const auto start = static_cast<std::size_t>(at);
    if (start + kBlockRecordHead > end) throw QeError(eQeEndOfFile);
    const auto previous = getRaw<std::int32_t>(bytes, start);
    auto* stub = reinterpret_cast<QeDbStub*>(getRaw<std::uintptr_t>(bytes, start + sizeof(std::int32_t)));
    Record record;
    record.full = bytes[start + kBlockRecordHead - 1] != 0;
    record.diff = record.full && qedbDiffUndoEnabled();
    const std::size_t data = start + kBlockRecordHead;
    if (!record.full && stub == databaseStub && end - data == kMarkData &&
        getRaw<std::uintptr_t>(bytes, data) == reinterpret_cast<std::uintptr_t>(QeDbDatabase::desc()) &&
        getRaw<std::int16_t>(bytes, data + sizeof(std::uintptr_t)) == 0) {
      record.isMark = true;
      record.mark = getRaw<std::int32_t>(bytes, data + sizeof(std::uintptr_t) + sizeof(std::int16_t));
    } else {
      record.id = QeDbObjectId(stub);
      record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    block.push_back(std::move(record));
    if (previous >= at) throw QeError(eQeEndOfFile);
    end = start;
    at = previous;
  }
  m_records.insert(m_records.begin(), std::make_move_iterator(block.rbegin()), std::make_move_iterator(block.rend()));
  return true;
}

int QeDbUndoFilerImpl::undoMarkCount(bool undoGroupOpen) const {
  // The steps this filer keeps are plain or group blocks, never marks: only
  // the blocks a host stores as marks count.
  return m_controller ? qedbUndoMarkBlocks(qedbUndoBlockTypes(m_controller), undoGroupOpen) : 0;
}

namespace {
// The filer whose records this thread replays.
thread_local QeDbUndoFilerImpl* t_replaying = nullptr;
}  // namespace

void QeDbUndoFilerImpl::swapTopSnapshots(QeDbDatabase* db, const QeDbStub* a, const QeDbStub* b) {
  auto swapIn = [a, b](QeDbUndoFilerImpl* filer) {
    auto takeTop = [filer](const QeDbStub* stub, std::vector<Snapshot>& out) {
      auto it = filer->m_states.find(stub);
      if (it == filer->m_states.end() || it->second.empty()) return;
      out.push_back(it->second.back());
      it->second.pop_back();
      if (it->second.empty()) filer->m_states.erase(it);
    };
    std::vector<Snapshot> fromA, fromB;
    takeTop(a, fromA);
    takeTop(b, fromB);
    if (!fromA.empty()) filer->m_states[b].push_back(fromA.front());
    if (!fromB.empty()) filer->m_states[a].push_back(fromB.front());
  };
  QeDbUndoFilerImpl* current = currentUndo(db);
  if (current) swapIn(current);
  if (t_replaying && t_replaying != current) swapIn(t_replaying);
}

void QeDbUndoFilerImpl::replayToMark(int depth) {
  struct Replaying {
    QeDbUndoFilerImpl* before;
    explicit Replaying(QeDbUndoFilerImpl* filer) : before(t_replaying) { t_replaying = filer; }
    ~Replaying() { t_replaying = before; }
  } replaying(this);
  // Kept until the replay is through: a failed one leaves the step whole.
  std::vector<Record> replayed;
  const int groupDepth = m_groupDepth;
  try {
    while (!m_records.empty() || takeBackStep()) {
      replayed.push_back(std::move(m_records.back()));
      m_records.pop_back();
      Record& record = replayed.back();
      if (record.isMark) {
        if (record.mark <= depth) break;
        continue;
      }
      // The groups open on this filer are those whose records it still holds.
      const std::int16_t kind = databaseRecordKind(record);
      if (kind == QeDbUndoKind::kGroupBegin && m_groupDepth > 0)
        --m_groupDepth;
      else if (kind == QeDbUndoKind::kGroupEnd)
        ++m_groupDepth;
      replayRecord(record);
    }
  } catch (...) {
    rollBackReplay();
    for (auto it = replayed.rbegin(); it != replayed.rend(); ++it) m_records.push_back(std::move(*it));
    m_groupDepth = groupDepth;
    throw;
  }
}

void QeDbUndoFilerImpl::rollBackReplay() {
  // What the replay changed went to the database's current filer; an abort
  // replays with recording off and has nothing to take back.
  QeDbUndoFilerImpl* current = currentUndo(m_database);
  if (!current || current == this || qedbUndoDisabled(m_database)) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(m_database);
  QeSmartPtr<QeDbUndoFilerImpl> keep(current);
  impl->suppressUndo();
  try {
    current->replayToMark(impl->m_transactionDepth);
  } catch (...) {
    // The first error is the one reported.
  }
  impl->restoreUndo();
}

void QeDbUndoFilerImpl::replayRecord(Record& record) {
  // A header whose writer then had nothing to add.
  if (!record.full && record.data.empty()) return;
  // A committed difference rebuilds the old state without touching the object.
  if (record.diff && !record.data.empty() && (record.data[0] & ~kDiffPendingBit) == kDiffCommitted) {
    replayCommittedRecord(record);
    return;
  }
  QeDbObjectPtr object;
  if (record.id.openObject(object, QeDb::kForWrite, true) != 0) return;
  QeDbObjectImpl* impl = object->impl();
  const bool database = isDatabaseStub(record.id);
  impl->setFlags(kBeingUndone);
  const std::vector<std::uint8_t>* previousReading = m_reading;
  const std::size_t previousPos = m_pos;
  m_reading = &record.data;
  m_pos = 0;
  try {
    if (record.full && record.diff) {
      replayDiffRecord(object.get());
    } else if (record.full) {
      object->dwgIn(this);
    } else {
      QeRxClass* cls = rdClass();
      object->applyUndoRecord(this, cls);
    }
  } catch (...) {
    m_reading = previousReading;
    m_pos = previousPos;
    if (database) impl->clearFlags(kBeingUndone);
    throw;
  }
  m_reading = previousReading;
  m_pos = previousPos;
  if (database) impl->clearFlags(kBeingUndone);
}

QeDbUndoFilerImpl* QeDbUndoFilerImpl::redoFiler(bool create) {
  if (!create || m_redo) return m_redo;
  if (qedbUndoDisabled(m_database) || !hasData()) return nullptr;
  m_redo = new QeRxObjectImpl<QeDbUndoFilerImpl>(m_database);
  return m_redo;
}

void QeDbUndoFilerImpl::setRedoFiler(QeDbUndoFilerImpl* filer) {
  if (filer == m_redo) return;
  if (filer) filer->addRef();
  if (m_redo) m_redo->release();
  m_redo = filer;
}

// ---------------------------------------------------------------------------
// Reactor lists of the database


void QeDbDatabase::addTransactionReactor(QeDbTransactionReactor* reactor) {
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeSmartPtr<QeDbTransactionReactor> held(reactor);
  if (reactor && !state->transactionReactors.contains(held)) state->transactionReactors.append(held);
}

void QeDbDatabase::removeTransactionReactor(QeDbTransactionReactor* reactor) {
  qedbModelState(this)->transactionReactors.remove(QeSmartPtr<QeDbTransactionReactor>(reactor));
}

// ---------------------------------------------------------------------------
// Transactions

void QeDbDatabase::startTransaction() {
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToStart(this); });
  ++m_pDbImpl->m_transactionDepth;
  if (auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true)))
    filer->setMark(m_pDbImpl->m_transactionDepth);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionStarted(this); });
}

namespace {
void lowerDepths(QeDbObjectImpl* impl, int depth) {
  if (impl->transactionDepth() > depth) impl->setTransactionDepth(depth);
  if (impl->undoDepth() > depth) impl->setUndoDepth(depth);
}

// Closes every listed object (oldest first, including objects listed while
// the walk runs) and empties the list.
void closeTransactionObjects(QeDbDatabaseModelState* state, bool keepWritable) {
  state->outermostEnded = true;
  for (QeDbTransactionNode* node = state->oldest; node; node = node->newer) {
    QeDbObject* object = node->object;
    QeDbObjectImpl* impl = object->impl();
    lowerDepths(impl, 0);
    if (impl->isFlagSet(kInTransaction)) {
      impl->clearFlags(kInTransaction);
      if (impl->isFlagSet(kOpen)) {
        object->downgradeFromWrite();
        // Whoever still holds the object keeps it writable.
        if (keepWritable) impl->setFlags(kOpenForWrite);
      }
    }
  }
  state->clearTransactionObjects();
}
}  // namespace

void QeDbDatabase::endTransaction() {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  if (impl->m_transactionDepth <= 0) throw QeError(eQeNoActiveTransactions);
  QeDbDatabaseModelState* state = qedbModelState(this);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToEnd(this); });
  const int newDepth = impl->m_transactionDepth - 1;
  if (newDepth > 0) {
    // Changes made inside the ending transaction become their difference
    // records now, while the undo filer that took them records.
    QeDbUndoFilerImpl* diffFiler = qedbDiffUndoEnabled() ? currentUndo(this) : nullptr;
    if (diffFiler && qedbDatabaseUndoFiler(this, false) != diffFiler) diffFiler = nullptr;
    for (QeDbTransactionNode* node = state->newest; node; node = node->older) {
      QeDbObjectImpl* objectImpl = node->object->impl();
      if (objectImpl->transactionDepth() <= newDepth) break;
      if (diffFiler && objectImpl->undoDepth() > newDepth && diffFiler->snapshotsOf(objectImpl->stub()))
        diffFiler->commitSnapshot(node->object);
      lowerDepths(objectImpl, newDepth);
    }
  } else {
    qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->endCalledOnOutermostTransaction(this); });
    closeTransactionObjects(state, true);
  }
  impl->m_transactionDepth = newDepth;
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionEnded(this); });
}

void QeDbDatabase::abortTransaction() {
  QeDbDatabaseImpl* impl = m_pDbImpl;
  if (impl->m_transactionDepth <= 0) throw QeError(eQeNoActiveTransactions);
  QeDbDatabaseModelState* state = qedbModelState(this);
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAboutToAbort(this); });
  if (state->newest) {
    QeDbUndoFilerImpl* filer = currentUndo(this);
    if (filer && !qedbUndoDisabled(this)) {
      impl->suppressUndo();
      try {
        filer->replayToMark(impl->m_transactionDepth);
      } catch (...) {
        impl->restoreUndo();
        throw;
      }
      impl->restoreUndo();
    }
    if (impl->m_transactionDepth == 1) closeTransactionObjects(state, false);
  }
  --impl->m_transactionDepth;
  qedbFireTransactionEvent(this, [this](QeDbTransactionReactor* r) { r->transactionAborted(this); });
}

// ---------------------------------------------------------------------------
// Rollback scopes

QeDbRollbackScope::QeDbRollbackScope(QeDbDatabase* db)
    : m_db(db), m_callerFiler(db->dbImpl()->m_pUndoFiler), m_callerRecording(db->isUndoRecording()) {
  // A filer of its own: the caller's may be off, of another kind, or
  // hold steps the scope must not touch.
  m_filer = QeRxObjectImpl<QeDbUndoFilerImpl>::createObject(db);
  db->setUndoFilerObject(m_filer.get());
  db->setUndoRecording(true);
  try {
    db->startTransaction();
  } catch (...) {
    db->setUndoFilerObject(m_callerFiler);
    db->setUndoRecording(m_callerRecording);
    throw;
  }
}

QeDbRollbackScope::~QeDbRollbackScope() {
  try {
    rollBack();
  } catch (...) {
    // Unwinding already: the first error is the one reported.
  }
}

void QeDbRollbackScope::rollBack() {
  if (!m_open) return;
  m_open = false;
  struct Restore {
    QeDbRollbackScope& scope;
    ~Restore() {
      scope.m_db->setUndoFilerObject(scope.m_callerFiler);
      scope.m_db->setUndoRecording(scope.m_callerRecording);
    }
  } restore{*this};
  m_db->abortTransaction();
}

// ---------------------------------------------------------------------------
// Undo steps

int QeDbDatabase::undo() {
  if (m_pDbImpl->m_transactionDepth > 0) return 0;
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeDbUndoFilerImpl* filer = currentUndo(this);
  if (!filer || qedbUndoDisabled(this) || !filer->isRecording() || !filer->hasData())
    throw QeError(eQeUndoNotAvailable);
  // The replay's own records go to the redo filer, which the undo filer
  // keeps; without one the replay records nothing.
  QeDbUndoFilerImpl* redo = filer->redoFiler(true);
  QeSmartPtr<QeDbUndoFilerImpl> keep(filer);
  if (redo)
    setUndoFilerObject(redo);
  else
    m_pDbImpl->suppressUndo();
  auto restore = [&]() {
    if (redo)
      setUndoFilerObject(filer);
    else
      m_pDbImpl->restoreUndo();
    state->undoFlags &= ~QeDbUndoFlags::kReplay;
  };
  state->undoFlags |= QeDbUndoFlags::kReplay;
  if (redo) redo->setMark(0);
  try {
    filer->replayToMark(0);
  } catch (...) {
    restore();
    // The step stays whole: no group of it is being passed any more.
    m_pDbImpl->m_undoFlags &= ~QeDbUndoState::kMarkPending;
    throw;
  }
  restore();
  return 0;
}

void QeDbDatabase::redo() {
  if (m_pDbImpl->m_transactionDepth > 0 || qedbUndoDisabled(this)) return;
  QeDbDatabaseModelState* state = qedbModelState(this);
  QeDbUndoFilerImpl* filer = currentUndo(this);
  if (!filer) return;
  QeSmartPtr<QeDbUndoFilerImpl> redo(filer->redoFiler(false));
  if (!redo || !redo->hasData()) return;
  state->undoFlags |= QeDbUndoFlags::kReplay;
  if (auto* current = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true))) current->setMark(0);
  startTransaction();
  try {
    redo->replayToMark(0);
  } catch (...) {
    abortTransaction();
    state->undoFlags &= ~QeDbUndoFlags::kReplay;
    // The redo filer kept its step: it can be tried again.
    if (QeDbUndoFilerImpl* current = currentUndo(this)) current->setRedoFiler(redo.get());
    throw;
  }
  endTransaction();
  state->undoFlags &= ~QeDbUndoFlags::kReplay;
  if (QeDbUndoFilerImpl* current = currentUndo(this)) current->setRedoFiler(redo.get());
}

void QeDbDatabase::undoGroup(bool begin) {
  QeDbDatabaseModelState* state = qedbModelState(this);
  if (m_pDbImpl->m_transactionDepth > 0 && !(state->undoFlags & QeDbUndoFlags::kReplay))
    throw QeError(eQeTransactionIsActive);
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    auto* undo = static_cast<QeDbUndoFilerImpl*>(filer);
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(begin ? QeDbUndoKind::kGroupBegin : QeDbUndoKind::kGroupEnd);
    const int depth = begin ? undo->beginGroup() : undo->endGroup();
    filer->wrInt32(depth);
    // The flag says a group is open: the end of the outermost one clears it.
    if (begin || depth > 0)
      state->undoFlags |= QeDbUndoFlags::kGroup;
    else
      state->undoFlags &= ~QeDbUndoFlags::kGroup;
    return;
  }
  if (begin)
    state->undoFlags |= QeDbUndoFlags::kGroup;
  else
    state->undoFlags &= ~QeDbUndoFlags::kGroup;
}

void QeDbDatabase::undoMarker() {
  checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = undoFilerForWrite()) {
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(QeDbUndoKind::kDbMarker);
  }
}

void QeDbDatabase::setUndoMark() {
  if (m_pDbImpl->m_transactionDepth > 0) return;
  if (auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(this, true))) filer->setMark(0);
}

bool QeDbDatabase::hasUndo() const {
  QeDbUndoFilerImpl* filer = currentUndo(this);
  return filer && !qedbUndoDisabled(this) && filer->hasData();
}

bool QeDbDatabase::undoGroupFlag() const {
  return (qedbModelState(this)->undoFlags & QeDbUndoFlags::kGroup) != 0;
}

// The database's own records.
void qedbApplyDatabaseUndo(QeDbDatabase* db, QeDbDwgFiler* filer) { db->applyHeaderUndo(filer); }

