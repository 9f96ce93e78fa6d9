/*
 * Records database changes as a backward-linked chain in one stream and replays the chain from its
 * newest end to undo them. A step opens with mark 0: setMark then closes the step before it, adds
 * a trailer and passes the block to a store, which is the host's controller or a bounded one in
 * memory. replayToMark walks the stream's chain and pulls stored blocks back in when it runs out.
 * The stream position, m_lastRecord and m_state describe the same block and have to change
 * together: new records go in at the position, and walks take it as the newest record's end. What
 * a replay itself changes is recorded by the database's current filer, and a failed replay is
 * taken back through that one.
 */
#include "database/core/QeDbUndoFiler.h"

#include <cstring>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbUndoController.h"
#include "kernel/QeRxClass.h"

namespace {

// Gives a null id without a database or its implementation, so a caller comparing ids has to rule
// out null first, as replayRecord does.
QeDbObjectId databaseId(QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = db ? QeDbDatabase::getImpl(db) : nullptr;
  return impl ? QeDbObjectId(impl->stub()) : QeDbObjectId();
}

// A record's head: the previous record's offset, the object, the full flag.
constexpr std::int64_t kRecordHead = sizeof(std::int32_t) + sizeof(std::uintptr_t) + 1;
// A partial record's class tag and kind; a mark's data adds its value.
constexpr std::int64_t kClassAndKind = sizeof(std::uintptr_t) + sizeof(std::int16_t);
// With 8-byte pointers the three sizes are 13, 10 and 14 bytes, so a mark record takes 13 + 14 =
// 27.
constexpr std::int64_t kMarkData = kClassAndKind + sizeof(std::int32_t);

template <class T>
T rawAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // Copied out because a record can start at any byte offset, where a direct read might be
  // misaligned. The caller checks that the bytes are there.
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Records of a stored block, walked back from its trailer.
int recordsOfBlock(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < sizeof(std::int32_t)) return 0;
  // Example with two 27-byte marks: the block has 58 bytes, so the trailer sits at 54 and holds
  // 27. The walk counts the record at 27, reads 0 there, counts the record at 0, reads -1 and ends
  // with 2.
  std::size_t end = bytes.size() - sizeof(std::int32_t);
  std::int32_t at = rawAt<std::int32_t>(bytes, end);
  int count = 0;
  while (at >= 0 && static_cast<std::int64_t>(at) + kRecordHead <= static_cast<std::int64_t>(end)) {
    ++count;
    end = static_cast<std::size_t>(at);
    const auto previous = rawAt<std::int32_t>(bytes, end);
    // Offsets have to fall at each step; without this test a damaged chain could loop for ever.
    if (previous >= at) break;
    at = previous;
  }
  return count;
}

// The filer whose records this thread replays.
thread_local QeDbUndoFilerImpl* t_replaying = nullptr;

// The filer the database records into at present, which during a replay may be another than the
// one replaying. Null when the database's filer is of a different class.
QeDbUndoFilerImpl* currentUndo(const QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  return impl ? dynamic_cast<QeDbUndoFilerImpl*>(impl->m_pUndoFiler) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory block store

void QeDbUndoMemoryBlockStore::appendRecord(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) {
  if (!stream) throw QeError(eQeInvalidInput);
  Block block;
  block.type = type;
  // The block is filled before the store is touched, so a read that throws leaves the list and the
  // byte total as they were.
  block.bytes.resize(length);
  if (length) stream->readBytes(block.bytes.data(), length);
  m_bytes += block.bytes.size();
  m_blocks.push_back(std::move(block));
  // Runs after the new block is in, so that it counts against the limits while older ones make
  // room for it.
  trim();
}

std::uint8_t QeDbUndoMemoryBlockStore::takeLastRecord(QeStreamBuf* stream) {
  if (m_blocks.empty()) throw QeError(eQeEndOfFile);
  Block block = std::move(m_blocks.back());
  m_blocks.pop_back();
  m_bytes -= block.bytes.size();
  // Without a destination the data is dropped, but the block is still removed and its type
  // answered.
  if (!block.bytes.empty() && stream) stream->writeBytes(block.bytes.data(), block.bytes.size());
  return block.type;
}

void QeDbUndoMemoryBlockStore::setLimits(std::size_t maxBlocks, std::size_t maxBytes) {
  m_maxBlocks = maxBlocks;
  m_maxBytes = maxBytes;
  trim();
}

void QeDbUndoMemoryBlockStore::trim() {
  // The size test comes first and keeps the last block even if it alone exceeds the byte limit.
  // With a limit of 32 blocks, the 33rd append drops one from the front.
  while (m_blocks.size() > 1 && (m_blocks.size() > m_maxBlocks || m_bytes > m_maxBytes)) {
    m_bytes -= m_blocks.front().bytes.size();
    m_blocks.pop_front();
  }
}

std::vector<std::uint8_t> QeDbUndoMemoryBlockStore::blockTypes() const {
  std::vector<std::uint8_t> types;
  // The deque runs oldest first, so it is read from the back.
  for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) types.push_back(it->type);
  return types;
}

void QeDbUndoMemoryBlockStore::moveBlocksTo(QeDbUndoController* controller) {
  while (!m_blocks.empty()) {
    Block& block = m_blocks.front();
    // The block leaves this store only after the controller's append has returned; if that throws,
    // this block and the later ones are still here.
    QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(block.bytes.data(), block.bytes.size());
    controller->appendRecord(stream.get(), static_cast<std::uint32_t>(block.bytes.size()), block.type);
    m_bytes -= block.bytes.size();
    m_blocks.pop_front();
  }
}

namespace {
// Carries a block's type alone; the block's data is not reachable through the iterator.
class BlockTypeRecord : public QeDbUndoControllerRecord {
public:
  explicit BlockTypeRecord(std::uint8_t type) : m_type(type) {}
  std::uint8_t markByte() const override { return m_type; }

private:
  std::uint8_t m_type;
};

// Over a copy of the types, newest first.
class BlockTypeIterator : public QeRxIterator {
public:
  explicit BlockTypeIterator(std::vector<std::uint8_t> types) : m_types(std::move(types)) {}
  bool atEnd() const override { return m_at >= m_types.size(); }
  // Answers whether an element is there after the move. At the end it stays put, so further calls
  // do no harm.
  bool advance() override {
    if (m_at < m_types.size()) ++m_at;
    return m_at < m_types.size();
  }
  QeRxObjectPtr current() const override {
    if (atEnd()) throw QeError(eQeIteratorDone);
    return QeRxObjectImpl<BlockTypeRecord, QeRxObject>::createObject(m_types[m_at]);
  }

private:
  std::vector<std::uint8_t> m_types;
  std::size_t m_at = 0;
};
}  // namespace

// The iterator works on its own list of types, so blocks added or taken meanwhile neither disturb
// it nor show up in it.
QeSmartPtr<QeRxIterator> QeDbUndoMemoryBlockStore::newRecordIterator() {
  QeRxObjectPtr made = QeRxObjectImpl<BlockTypeIterator, QeRxObject>::createObject(blockTypes());
  // detach gives up the reference without releasing it and the result adopts it, so the count
  // stays at one.
  return QeSmartPtr<QeRxIterator>(static_cast<QeRxIterator*>(made.detach()), kQeAdoptRef);
}

// ---------------------------------------------------------------------------
// Undo filer

QeDbUndoFilerImpl::QeDbUndoFilerImpl(QeDbDatabase* db, QeStreamBuf* stream, QeDbUndoController* store) {
  // A stream handed in has to stand at its start, because the position after the trial write below
  // is taken as the size of a trailer.
  m_database = db;
  m_stream = stream;
  if (m_stream.isNull() && db)
    if (QeDbHostAppServices* host = db->appServices()) m_stream.attach(host->newUndoStream());
  if (m_stream.isNull()) m_stream = QeMemoryStream::createNew(1024);
  m_controller = store;
  // The room a 32-bit value takes; the first record overwrites it.
  wrInt32(-1);
  // loadPreviousBlock looks for the trailer this many bytes before a block's end.
  m_trailerSize = static_cast<std::int32_t>(m_stream->tell());
  m_stream->rewind();
}

QeSmartPtr<QeDbUndoFilerImpl> QeDbUndoFilerImpl::create(QeDbDatabase* db, QeStreamBuf* stream,
                                                        QeDbUndoController* store) {
  return QeSmartPtr<QeDbUndoFilerImpl>(new QeRxObjectImpl<QeDbUndoFilerImpl>(db, stream, store), kQeAdoptRef);
}

QeDbUndoFilerImpl::~QeDbUndoFilerImpl() = default;

std::int64_t QeDbUndoFilerImpl::bytesRemaining() const {
  if (m_recordEnd < 0) return QeDbStreamFilerT<QeDbUndoFiler>::bytesRemaining();
  // With the record ending at 54 and the position at 40 this gives 14; at or past the end it gives
  // 0, never a negative number.
  const std::int64_t at = tell();
  return at < m_recordEnd ? m_recordEnd - at : 0;
}

void QeDbUndoFilerImpl::writeRecordHeader(const QeDbObjectId& id, bool full) {
  // The old offset is saved before m_lastRecord moves to this record, since it is what links the
  // two. The first record at 0 stores -1, a second one at 27 stores 0.
  const std::int32_t previous = m_lastRecord;
  m_lastRecord = static_cast<std::int32_t>(tell());
  wrInt32(previous);
  wrSoftPointerId(id);
  wrBool(full);
  m_state |= kHasRecords;
}

void QeDbUndoFilerImpl::writeObjectRecord(QeDbObject* object, bool full) {
  writeRecordHeader(QeDbObjectId(object->impl()->stub()), full);
  // A partial record is only a header here; the caller writes class tag, kind and data behind it.
  // If nothing follows, replayRecord skips it.
  if (!full) return;
  // replayRecord asks the same switch how to read full records, so it must not change between
  // writing a record and replaying it.
  if (qedbDiffUndoEnabled())
    writeDiffRecord(object);
  else
    object->dwgOut(this);
}

void QeDbUndoFilerImpl::writeMarkRecord(std::int32_t value) {
  // The database's own id, its class and kind 0 together are what replayRecord recognises a mark
  // by.
  writeRecordHeader(databaseId(m_database), false);
  wrClass(QeDbDatabase::desc());
  wrInt16(0);
  wrInt32(value);
  m_currentMark = value;
}

// Null until a controller is given or the first step is handed over, so callers test the result.
QeDbUndoController* QeDbUndoFilerImpl::blockStore() const {
  return !m_controller.isNull() ? m_controller.get() : static_cast<QeDbUndoController*>(m_kept.get());
}

void QeDbUndoFilerImpl::handOverBlock() {
  if (m_controller.isNull() && m_database)
    if (QeDbHostAppServices* host = m_database->appServices()) {
      m_controller.attach(host->newUndoController(m_database));
      // The steps kept until the host took them go first, oldest first.
      if (!m_controller.isNull() && !m_kept.isNull()) {
        m_kept->moveBlocksTo(m_controller.get());
        // Once moved, the private store goes, so that finished steps lie in one place and
        // blockStore has one answer.
        m_kept = nullptr;
      }
    }
  if (m_controller.isNull() && m_kept.isNull()) {
    m_kept.attach(new QeRxObjectImpl<QeDbUndoMemoryBlockStore>());
    m_kept->setLimits(kKeptSteps, kKeptBytes);
  }
  // The stream has to stand behind the newest record here. If that record starts at 27 and ends at
  // 54, the trailer 27 is written at 54 and the length becomes 58.
  wrInt32(m_lastRecord);
  const std::uint64_t length = m_stream->tell();
  m_stream->rewind();
  blockStore()->appendRecord(m_stream.get(), static_cast<std::uint32_t>(length),
                             static_cast<std::uint8_t>((m_state & kBlockTypeMask) >> 1));
  // The type belongs to the step just stored; left in place it would mark the next step as well.
  m_state &= ~kBlockTypeMask;
}

void QeDbUndoFilerImpl::setMark(std::int32_t depth) {
  if (depth == 0) {
    // Committing writes records, so it has to come before the test for records and before the
    // block is closed, or those differences would miss their step.
    if (!m_states.empty()) commitAllSnapshots();
    if (m_state & kHasRecords) handOverBlock();
    m_stream->rewind();
    m_stream->truncate();
    // Starts a new chain: the mark written below lands at offset 0 with -1 as its predecessor.
    m_lastRecord = -1;
    // What was undone can no longer be redone over the new work.
    setRedoFiler(nullptr);
  }
  writeMarkRecord(depth);
  m_recording = true;
}

bool QeDbUndoFilerImpl::hasData() const {
  if (m_state & kHasRecords) return true;
  QeDbUndoController* store = blockStore();
  return store && store->hasRecords();
}

// The visitor is called with the stream just behind the record's header and may read the data from
// there. The position is put back on leaving, even when the visitor throws, since the next record
// is written at it.
template <class Visit>
void QeDbUndoFilerImpl::visitRecords(Visit&& visit) const {
  if (!(m_state & kHasRecords) || m_lastRecord < 0) return;
  auto* self = const_cast<QeDbUndoFilerImpl*>(this);
  const std::int64_t position = tell();
  struct Back {
    QeDbUndoFilerImpl* filer;
    std::int64_t position;
    ~Back() { filer->m_stream->seek(position, kQeSeekFromStart); }
  } back{self, position};
  // The newest record has no successor to bound it, so its end is the position on entry.
  std::int64_t end = position;
  for (std::int32_t at = m_lastRecord; at >= 0;) {
    self->m_stream->seek(at, kQeSeekFromStart);
    const std::int32_t previous = self->rdInt32();
    const QeDbObjectId id = self->rdSoftPointerId();
    const bool full = self->rdBool();
    visit(static_cast<std::int64_t>(at), end, id, full);
    if (previous >= at) break;
    end = at;
    at = previous;
  }
}

int QeDbUndoFilerImpl::recordCount() const {
  int count = 0;
  visitRecords([&](std::int64_t, std::int64_t, const QeDbObjectId&, bool) { ++count; });
  // Kept steps are counted from their raw bytes, which leaves them in the store.
  if (!m_kept.isNull())
    for (std::size_t i = 0; i < m_kept->blockCount(); ++i) count += recordsOfBlock(m_kept->blockBytes(i));
  return count;
}

bool QeDbUndoFilerImpl::loadPreviousBlock() {
  QeDbUndoController* store = blockStore();
  if (!store || !store->hasRecords()) return false;
  m_stream->rewind();
  const std::uint8_t type = store->takeLastRecord(m_stream.get());
  // A stored type 2 becomes the bits 0x4; anything above the two low bits of the type is cut off.
  m_state = (m_state & ~kBlockTypeMask) | ((static_cast<std::uint32_t>(type) << 1) & kBlockTypeMask);
  // The stream may have held a longer block before, and its tail would put the trailer in the
  // wrong place.
  m_stream->truncate();
  const std::uint64_t length = m_stream->length();
  const std::int64_t trailerAt = static_cast<std::int64_t>(length) - m_trailerSize;
  std::int32_t last = -1;
  if (length > 0 && trailerAt >= 0) {
    m_stream->seek(trailerAt, kQeSeekFromStart);
    last = rdInt32();
  }
  // A trailer pointing outside its block is damage, not a record.
  if (length == 0 || trailerAt < 0 || last < -1 || last >= trailerAt) {
    m_stream->rewind();
    m_stream->truncate();
    m_lastRecord = -1;
    m_state &= ~(kHasRecords | kBlockTypeMask);
    // An empty block counts as no step; only one with a bad trailer is an error. A trailer of -1
    // is accepted and means a block without records.
    if (length == 0) return false;
    throw QeError(eQeEndOfFile);
  }
  m_lastRecord = last;
  // This is where the newest record ends, and where a new record would overwrite the trailer.
  m_stream->seek(trailerAt, kQeSeekFromStart);
  m_state |= kHasRecords;
  return true;
}

bool QeDbUndoFilerImpl::replayRecord(std::int64_t start, std::int64_t end, std::int32_t& mark) {
  m_stream->seek(start, kQeSeekFromStart);
  if (end - start < kRecordHead) throw QeError(eQeEndOfFile);
  const std::int32_t previous = rdInt32();
  if (previous >= start) throw QeError(eQeEndOfFile);  // the chain only goes back
  // The chain moves on before the data is applied; if applying it throws, replayToMark sets it
  // back.
  m_lastRecord = previous;
  const QeDbObjectId id = rdSoftPointerId();
  const bool full = rdBool();
  const QeDbObjectId dbId = databaseId(m_database);
  // Without the null test, a record with a null id would pass for the database's when there is no
  // database.
  const bool isDatabase = !dbId.isNull() && id == dbId;
  const std::int64_t data = start + kRecordHead;
  // A header whose writer then had nothing to add.
  if (!full && data >= end) return false;
  struct Bound {
    QeDbUndoFilerImpl* filer;
    ~Bound() { filer->m_recordEnd = -1; }
  } bound{this};
  // From here bytesRemaining stops at the record's end. The guard above lifts the limit on every
  // way out, exceptions included.
  m_recordEnd = end;
  if (isDatabase && !full && end - data >= kClassAndKind) {
    QeRxClass* cls = rdClass();
    const std::int16_t kind = rdInt16();
    // Undoing runs backwards: passing a group's begin takes it off the depth (1 to 0), passing its
    // end opens the group again (0 to 1).
    if (cls == QeDbDatabase::desc()) {
      // The database's kind 0 records are marks: this filer's own business.
      if (kind == 0 && end - data >= kMarkData) {
        mark = setCurrentMark(rdInt32());
        return true;
      }
      // The groups open on this filer are those whose records it still holds.
      if (kind == QeDbUndoKind::kGroupBegin && m_groupDepth > 0)
        --m_groupDepth;
      else if (kind == QeDbUndoKind::kGroupEnd)
        ++m_groupDepth;
    }
    // Class and kind were only looked at; the object's own reading below starts from them again.
    m_stream->seek(data, kQeSeekFromStart);
  }
  // A committed difference rebuilds the old state without touching the object.
  if (full && qedbDiffUndoEnabled() && data < end) {
    const std::int8_t kind = rdInt8();
    if ((kind & ~kDiffPendingBit) == kDiffCommitted) {
      replayCommittedRecord(id);
      return false;
    }
    // Any other kind of difference gets its kind byte back before replayDiffRecord reads the
    // record.
    m_stream->seek(data, kQeSeekFromStart);
  }
  QeDbObjectPtr object;
  // A record whose object cannot be opened is passed over and the replay goes on with the next.
  if (id.isNull() || id.openObject(object, QeDb::kForWrite, true) != 0 || object.isNull()) return false;
  QeDbObjectImpl* impl = object->impl();
  impl->setFlags(QeDbObjectFlags::kBeingUndone);
  try {
    if (full && qedbDiffUndoEnabled()) {
      replayDiffRecord(object.get());
    } else if (full) {
      object->dwgIn(this);
    } else {
      // The class tag is consumed here; the object finds the stream at the kind.
      QeRxClass* cls = rdClass();
      object->applyUndoRecord(this, cls);
    }
  } catch (...) {
    if (isDatabase) impl->clearFlags(QeDbObjectFlags::kBeingUndone);
    throw;
  }
  // Other objects lose the flag as they close.
  if (isDatabase) impl->clearFlags(QeDbObjectFlags::kBeingUndone);
  return false;
}

// With marks 0, 1 and 2 set, a call for depth 1 undoes what follows mark 2, passes that mark,
// undoes what follows mark 1 and stops there, leaving mark 0 and its records in the chain.
void QeDbUndoFilerImpl::replayToMark(std::int32_t depth) {
  struct Replaying {
    QeDbUndoFilerImpl* before;
    explicit Replaying(QeDbUndoFilerImpl* filer) : before(t_replaying) { t_replaying = filer; }
    ~Replaying() { t_replaying = before; }
  } replaying(this);
  // Where a failed replay goes back to, so that the step stays whole.
  struct Restore {
    std::int32_t lastRecord;
    std::uint32_t state;
    std::int64_t end;
    int groupDepth;
  } restore{m_lastRecord, m_state, tell(), m_groupDepth};
  // Blocks a replay went past: first the step current at the restore
  // point, then the stored steps taken after it.
  struct Passed {
    std::uint8_t type;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Passed> passed;
  // Copies from the stream's start and leaves the position behind the copy, which
  // loadPreviousBlock then resets.
  const auto keepBlock = [&](std::int64_t length) {
    Passed block{static_cast<std::uint8_t>((m_state & kBlockTypeMask) >> 1), {}};
    block.bytes.resize(static_cast<std::size_t>(length));
    m_stream->seek(0, kQeSeekFromStart);
    if (length > 0) m_stream->readBytes(block.bytes.data(), block.bytes.size());
    passed.push_back(std::move(block));
  };
  m_currentMark = -1;
  std::int64_t end = restore.end;
  bool replayed = false;
  std::int64_t lastStart = -1;
  try {
    for (;;) {
      // The stream's block is used up. The first block kept is copied up to the restore point's
      // end, later ones in full length with their trailers, as they have to go back to the store
      // unchanged.
      if (m_lastRecord < 0) {
        // A block replayed in part by this call is kept until the call is through.
        if (replayed) keepBlock(passed.empty() ? restore.end : static_cast<std::int64_t>(m_stream->length()));
        if (!loadPreviousBlock()) {
          m_state &= ~kHasRecords;
          break;
        }
        // With nothing replayed yet, the loaded block becomes the restore point: it has already
        // left the store, so a failure has to leave it in the stream.
        if (!replayed) restore = Restore{m_lastRecord, m_state, tell(), m_groupDepth};
        end = tell();
      }
      const std::int64_t start = m_lastRecord;
      std::int32_t mark = 0;
      const bool isMark = replayRecord(start, end, mark);
      replayed = true;
      lastStart = start;
      end = start;
      // A mark below the depth also ends the replay, so a missing mark 1 stops at mark 0 and not
      // in an older step.
      if (isMark && mark <= depth) break;
    }
  } catch (...) {
    rollBackReplay();
    // If the replay went past A (in the stream at the restore point) and B and failed in C, C is
    // stored first, then B, and A returns to the stream. The loop stops before index 0 because
    // that block is A.
    if (!passed.empty()) {
      // The stored steps back as they came, newest last; the first step
      // back in the stream.
      QeDbUndoController* store = blockStore();
      const auto length = static_cast<std::uint32_t>(m_stream->length());
      m_stream->rewind();
      store->appendRecord(m_stream.get(), length, static_cast<std::uint8_t>((m_state & kBlockTypeMask) >> 1));
      for (std::size_t i = passed.size(); i-- > 1;) {
        QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(passed[i].bytes.data(), passed[i].bytes.size());
        store->appendRecord(stream.get(), static_cast<std::uint32_t>(passed[i].bytes.size()), passed[i].type);
      }
      m_stream->rewind();
      m_stream->truncate();
      if (!passed[0].bytes.empty()) m_stream->writeBytes(passed[0].bytes.data(), passed[0].bytes.size());
    }
    m_lastRecord = restore.lastRecord;
    m_state = restore.state;
    m_groupDepth = restore.groupDepth;
    const auto length = static_cast<std::int64_t>(m_stream->length());
    // The position is held within the stream in case it is now shorter than the restore point.
    m_stream->seek(restore.end <= length ? restore.end : length, kQeSeekFromStart);
    throw;
  }
  // Records written next replace the replayed ones.
  if (lastStart >= 0) m_stream->seek(lastStart, kQeSeekFromStart);
}

void QeDbUndoFilerImpl::rollBackReplay() {
  // What the replay changed went to the database's current filer; an abort
  // replays with recording off and has nothing to take back.
  QeDbUndoFilerImpl* current = currentUndo(m_database);
  // When this filer is also the current one, no separate record of the replay's changes exists to
  // go back over.
  if (!current || current == this || qedbUndoDisabled(m_database)) return;
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(m_database);
  // Holds a reference so that the filer outlives its own replay even if the database lets go of
  // it.
  QeSmartPtr<QeDbUndoFilerImpl> keep(current);
  // Keeps the taking back from being recorded in turn. The catch below lets nothing through, so
  // restoreUndo is reached after a failure too.
  impl->suppressUndo();
  try {
    current->replayToMark(impl->m_transactionDepth);
  } catch (...) {
    // The first error is the one reported.
  }
  impl->restoreUndo();
}

QeDbUndoFilerImpl* QeDbUndoFilerImpl::redoFiler(bool create) {
  // A redo filer that exists is answered even with undo off; the conditions below apply to making
  // one.
  if (!create || !m_redo.isNull()) return m_redo.get();
  if (qedbUndoDisabled(m_database) || !hasData()) return nullptr;
  m_redo = QeDbUndoFilerImpl::create(m_database);
  return m_redo.get();
}

void QeDbUndoFilerImpl::setRedoFiler(QeDbUndoFilerImpl* filer) { m_redo = filer; }

std::int32_t QeDbUndoFilerImpl::setCurrentMark(std::int32_t mark) {
  m_currentMark = mark;
  // Mark 0 is the first record of its step, so once it is reached nothing in the stream is left to
  // undo.
  if (mark == 0) m_state &= ~(kHasRecords | kBlockTypeMask);
  return mark;
}

int QeDbUndoFilerImpl::beginGroup() {
  // Replaces any type set earlier in the step: state 0x1 becomes 0x3, and handOverBlock stores
  // type 1.
  m_state = (m_state & ~kBlockTypeMask) | (1u << 1);
  return ++m_groupDepth;
}

int QeDbUndoFilerImpl::endGroup() {
  m_state = (m_state & ~kBlockTypeMask) | (2u << 1);
  // The depth stops at 0, though the block is typed 2 even when no group was open.
  return m_groupDepth > 0 ? --m_groupDepth : 0;
}

int QeDbUndoFilerImpl::stepNesting(int step) {
  if (step == 1)
    ++m_groupDepth;
  else if (step == 2)
    --m_groupDepth;
  // Only exactly 1 or 2 move the count, while the type takes the low bits of any value: step 6
  // leaves the count alone and sets type 2.
  m_state = (m_state & ~kBlockTypeMask) | ((static_cast<std::uint32_t>(step) & 0x3u) << 1);
  return m_groupDepth;
}

int QeDbUndoFilerImpl::undoMarkCount(bool undoGroupOpen) const {
  // The current block is not in the store yet, so its type is read from the state bits.
  const int count = (((m_state & kBlockTypeMask) >> 1) == 3 && !undoGroupOpen) ? 1 : 0;
  QeDbUndoController* store = blockStore();
  return store ? count + qedbUndoMarkBlocks(qedbUndoBlockTypes(store), undoGroupOpen) : count;
}

void QeDbUndoFilerImpl::swapTopSnapshots(QeDbDatabase* db, const QeDbStub* a, const QeDbStub* b) {
  auto swapIn = [a, b](QeDbUndoFilerImpl* filer) {
    auto takeTop = [filer](const QeDbStub* stub, std::vector<Snapshot>& out) {
      auto it = filer->m_states.find(stub);
      if (it == filer->m_states.end() || it->second.empty()) return;
      out.push_back(it->second.back());
      it->second.pop_back();
      // Empty entries are removed because setMark takes a non-empty map to mean that snapshots are
      // waiting.
      if (it->second.empty()) filer->m_states.erase(it);
    };
    // Both tops are taken out before either is put back; otherwise the second take would pick up
    // the snapshot just moved. Each vector holds one element at most and is empty when there was
    // no snapshot.
    std::vector<Snapshot> fromA, fromB;
    takeTop(a, fromA);
    takeTop(b, fromB);
    if (!fromA.empty()) filer->m_states[b].push_back(fromA.front());
    if (!fromB.empty()) filer->m_states[a].push_back(fromB.front());
  };
  QeDbUndoFilerImpl* current = currentUndo(db);
  if (current) swapIn(current);
  // Swapping the same filer twice would put the snapshots back where they were.
  if (t_replaying && t_replaying != current) swapIn(t_replaying);
}

int QeDbUndoFilerImpl::committedDiffCount() const {
  if (!qedbDiffUndoEnabled()) return 0;
  int n = 0;
  auto* self = const_cast<QeDbUndoFilerImpl*>(this);
  // The kind is the first data byte, where visitRecords leaves the stream. The length test skips
  // full records without data, and kinds with the pending bit set are not counted.
  visitRecords([&](std::int64_t start, std::int64_t end, const QeDbObjectId&, bool full) {
    if (full && start + kRecordHead < end && self->rdInt8() == kDiffCommitted) ++n;
  });
  return n;
}

// ---------------------------------------------------------------------------
// Host undo controllers

QE_RX_DEFINE_MEMBERS(QeDbUndoControllerRecord, QeRxObject, u"QeDbUndoControllerRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbUndoController, QeRxObject, u"QeDbUndoController", QE_RX_NO_CONS)

std::int32_t qedbUndoMarkBlocks(const std::vector<std::uint8_t>& types, bool undoGroupOpen) {
  // Example: 3, 1, 3, 2, 3, 1, 3 with a group open. The first two belong to the open group, the
  // next 3 counts, the one between 2 and 1 lies in a closed group, and the last counts, which
  // gives 2.
  std::size_t i = 0;
  if (undoGroupOpen) {
    while (i < types.size() && types[i] != 1) ++i;
    // Steps over the block the group began in. If no block of type 1 is found, all of them belong
    // to the group and the count is 0.
    if (i < types.size()) ++i;
  }
  std::int32_t count = 0;
  bool inside = false;
  // Newest first, a group's end (2) is met before its begin (1), so 2 enters the group and 1
  // leaves it.
  for (; i < types.size(); ++i) {
    if (types[i] == 2)
      inside = true;
    else if (types[i] == 1)
      inside = false;
    else if (types[i] == 3 && !inside)
      ++count;
  }
  return count;
}

std::vector<std::uint8_t> qedbUndoBlockTypes(QeDbUndoController* controller) {
  std::vector<std::uint8_t> types;
  if (!controller) return types;
  // A controller that answers a null iterator is treated as having no blocks.
  for (QeSmartPtr<QeRxIterator> it = controller->newRecordIterator(); it && !it->atEnd(); it->advance()) {
    QeRxObjectPtr item = it->current();
    const auto* record = dynamic_cast<const QeDbUndoControllerRecord*>(item.get());
    // An item of another class counts as a plain block, so the list keeps one entry per block.
    types.push_back(record ? record->markByte() : 0);
  }
  return types;
}
