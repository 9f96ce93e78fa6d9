/*
 * Records an object's filed values as typed entries and stores undo data as the difference between
 * two states. writeDiffRecord keeps a snapshot in memory; a later commit files the changed object
 * through DiffAlgoFiler, which compares it with the snapshot and writes a script leading from the
 * new state back to the old. Replaying a commit records the object again, applies the script and
 * puts the rebuilt snapshot back on its stack, from where replayDiffRecord loads it. The stacks in
 * m_states, one per object, connect these steps.
 */
#include "database/core/QeDbDiffUndo.h"

#include <atomic>
#include <cstring>

#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObject.h"
#include "kernel/QeError.h"

namespace {
// Relaxed access is enough for a lone switch, but it orders no other data between threads; do not
// use it to publish anything else.
std::atomic<bool> g_diffUndo{false};
}  // namespace

bool qedbDiffUndoEnabled() { return g_diffUndo.load(std::memory_order_relaxed); }
void qedbSetDiffUndoEnabled(bool on) { g_diffUndo.store(on, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// The value recorder

QeDbUndoObjFilerPtr qedbNewUndoObjFiler(QeDbDatabase* database) {
  return QeRxObjectImpl<QeDbUndoObjFiler>::createObject(database);
}

// Entries hold indices into the pools, so entries and pools have to be emptied together.
void QeDbUndoObjFiler::clear() {
  m_entries.clear();
  m_points2d.clear();
  m_points3d.clear();
  m_bytes.clear();
  m_position = 0;
}

// The returned reference lasts only until the next entry is added, which may move the vector.
// Callers therefore fill it at once.
QeDbUndoObjFiler::Entry& QeDbUndoObjFiler::newEntry(Type type) {
  // A write lands at the position: anything after it is overwritten.
  const std::size_t at = static_cast<std::size_t>(m_position);
  // Resetting the whole entry keeps a text or count of the overwritten value from surviving under
  // the new type.
  if (at < m_entries.size())
    m_entries[at] = Entry{};
  else
    m_entries.resize(at + 1);
  ++m_position;
  Entry& e = m_entries[at];
  e.type = type;
  return e;
}

// One read uses up one entry whatever its size, so values must be read in the order in which they
// were written.
const QeDbUndoObjFiler::Entry& QeDbUndoObjFiler::take() {
  if (m_position < 0 || static_cast<std::size_t>(m_position) >= m_entries.size()) throw QeError(eQeInvalidIndex);
  return m_entries[static_cast<std::size_t>(m_position++)];
}

void QeDbUndoObjFiler::put(Type type, std::int64_t value) { newEntry(type).value = value; }

// The point goes into a pool and the entry keeps its index: the third point stored gets value 2.
// Overwriting or removing an entry leaves its point in the pool, so the indices in other entries
// stay valid.
void QeDbUndoObjFiler::put2d(Type type, const QeGePoint2d& p) {
  m_points2d.push_back(p);
  newEntry(type).value = static_cast<std::int64_t>(m_points2d.size() - 1);
}

void QeDbUndoObjFiler::put3d(Type type, const QeGePoint3d& p) {
  m_points3d.push_back(p);
  newEntry(type).value = static_cast<std::int64_t>(m_points3d.size() - 1);
}

void QeDbUndoObjFiler::wrDouble(double v) { newEntry(kDouble).real = v; }

void QeDbUndoObjFiler::wrString(const QeString& v) { newEntry(kString).text = v; }

// Blocks lie end to end in m_bytes: after one of 4 bytes, the next starts at offset 4. An empty
// block still makes an entry, so that reading it back stays in step.
void QeDbUndoObjFiler::wrBytes(const void* buffer, std::uint32_t count) {
  const std::size_t offset = m_bytes.size();
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  if (count) m_bytes.insert(m_bytes.end(), p, p + count);
  Entry& e = newEntry(kBytes);
  e.value = static_cast<std::int64_t>(offset);
  e.count = count;
}

// May ask for fewer bytes than were recorded, but the rest is then skipped, because take() has
// moved past the whole entry. Asking for more throws.
void QeDbUndoObjFiler::rdBytes(void* buffer, std::uint32_t count) {
  const Entry& e = take();
  const std::size_t offset = static_cast<std::size_t>(e.value);
  if (count > e.count || offset + count > m_bytes.size()) throw QeError(eQeEndOfFile);
  if (count) std::memcpy(buffer, m_bytes.data() + offset, count);
}

// Vectors share the point pool, so they are read as points and converted.
QeGeVector2d QeDbUndoObjFiler::rdVector2d() {
  const QeGePoint2d p = rdPoint2d();
  return QeGeVector2d(p.x, p.y);
}

QeGeVector3d QeDbUndoObjFiler::rdVector3d() {
  const QeGePoint3d p = rdPoint3d();
  return QeGeVector3d(p.x, p.y, p.z);
}

void QeDbUndoObjFiler::removeRange(int index, int n) {
  if (n <= 0) return;
  if (index < 0 || index + n > count()) throw QeError(eQeInvalidIndex);
  m_entries.erase(m_entries.begin() + index, m_entries.begin() + index + n);
  // Keeps the position on the same entry, or on the gap if its entry went. After removing 3
  // entries at index 2, position 7 becomes 4, position 4 becomes 2, and position 1 stays.
  if (m_position > index) m_position = m_position >= index + n ? m_position - n : index;
}

// An entry's value may be an index into the other recorder's pools, so the point or bytes are
// copied here and the value is set to their new place. Integers, ids, texts and doubles live in
// the entry itself and need only the plain copy.
void QeDbUndoObjFiler::insertFrom(const QeDbUndoObjFiler& other, int i, int index) {
  if (index < 0 || index > count()) throw QeError(eQeInvalidIndex);
  Entry e = other.entry(i);
  switch (e.type) {
    case kPoint2d:
    case kVector2d:
      m_points2d.push_back(other.m_points2d.at(static_cast<std::size_t>(e.value)));
      e.value = static_cast<std::int64_t>(m_points2d.size() - 1);
      break;
    case kPoint3d:
    case kVector3d:
    case kScale3d:
      m_points3d.push_back(other.m_points3d.at(static_cast<std::size_t>(e.value)));
      e.value = static_cast<std::int64_t>(m_points3d.size() - 1);
      break;
    case kBytes: {
      const std::size_t offset = m_bytes.size();
      const auto begin = other.m_bytes.begin() + static_cast<std::ptrdiff_t>(e.value);
      m_bytes.insert(m_bytes.end(), begin, begin + e.count);
      e.value = static_cast<std::int64_t>(offset);
      break;
    }
    default:
      break;
  }
  m_entries.insert(m_entries.begin() + index, std::move(e));
  // An insertion at or before the position pushes the next entry to be read back by one.
  if (m_position >= index) ++m_position;
}

// Writes a type byte and then the value itself, never a pool index, so the result can be read
// without this recorder. readEntry must mirror each case, including the length ahead of a byte
// block.
void QeDbUndoObjFiler::writeEntry(int i, QeDbDwgFiler* filer) const {
  const Entry& e = entry(i);
  filer->wrInt8(e.type);
  switch (e.type) {
    case kBool: filer->wrBool(e.value != 0); break;
    case kInt8: filer->wrInt8(static_cast<std::int8_t>(e.value)); break;
    case kUInt8: filer->wrUInt8(static_cast<std::uint8_t>(e.value)); break;
    case kInt16: filer->wrInt16(static_cast<std::int16_t>(e.value)); break;
    case kInt32: filer->wrInt32(static_cast<std::int32_t>(e.value)); break;
    case kInt64: filer->wrInt64(e.value); break;
    case kSoftOwnershipId: filer->wrSoftOwnershipId(idOf(e)); break;
    case kHardOwnershipId: filer->wrHardOwnershipId(idOf(e)); break;
    case kSoftPointerId: filer->wrSoftPointerId(idOf(e)); break;
    case kHardPointerId: filer->wrHardPointerId(idOf(e)); break;
    case kString: filer->wrString(e.text); break;
    case kBytes:
      filer->wrInt32(static_cast<std::int32_t>(e.count));
      if (e.count) filer->wrBytes(m_bytes.data() + e.value, e.count);
      break;
    case kDouble: filer->wrDouble(e.real); break;
    case kHandle: filer->wrDbHandle(QeDbHandle(static_cast<std::uint64_t>(e.value))); break;
    case kPoint2d: filer->wrPoint2d(m_points2d.at(static_cast<std::size_t>(e.value))); break;
    case kVector2d: {
      const QeGePoint2d& p = m_points2d.at(static_cast<std::size_t>(e.value));
      filer->wrVector2d(QeGeVector2d(p.x, p.y));
      break;
    }
    case kPoint3d: filer->wrPoint3d(m_points3d.at(static_cast<std::size_t>(e.value))); break;
    case kVector3d:
    case kScale3d: {
      const QeGePoint3d& p = m_points3d.at(static_cast<std::size_t>(e.value));
      const QeGeVector3d v(p.x, p.y, p.z);
      e.type == kScale3d ? filer->wrScale3d(v) : filer->wrVector3d(v);
      break;
    }
  }
}

void QeDbUndoObjFiler::readEntry(QeDbDwgFiler* filer, int index) {
  if (index < 0 || index > count()) throw QeError(eQeInvalidIndex);
  // Written at the end, then moved to its place.
  const int previous = m_position;
  m_position = count();
  const auto type = static_cast<Type>(filer->rdInt8());
  switch (type) {
    case kBool: wrBool(filer->rdBool()); break;
    case kInt8: wrInt8(filer->rdInt8()); break;
    case kUInt8: wrUInt8(filer->rdUInt8()); break;
    case kInt16: wrInt16(filer->rdInt16()); break;
    case kInt32: wrInt32(filer->rdInt32()); break;
    case kInt64: wrInt64(filer->rdInt64()); break;
    case kSoftOwnershipId: wrSoftOwnershipId(filer->rdSoftOwnershipId()); break;
    case kHardOwnershipId: wrHardOwnershipId(filer->rdHardOwnershipId()); break;
    case kSoftPointerId: wrSoftPointerId(filer->rdSoftPointerId()); break;
    case kHardPointerId: wrHardPointerId(filer->rdHardPointerId()); break;
    case kString: wrString(filer->rdString()); break;
    case kBytes: {
      const std::int32_t n = filer->rdInt32();
      const std::int64_t left = filer->bytesRemaining();
      // The length comes from the stream, so it is checked before memory is reserved for it. A
      // negative bytesRemaining sets no limit.
      if (n < 0 || (left >= 0 && n > left)) throw QeError(eQeEndOfFile);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
      if (n) filer->rdBytes(bytes.data(), static_cast<std::uint32_t>(n));
      wrBytes(bytes.data(), static_cast<std::uint32_t>(n));
      break;
    }
    case kDouble: wrDouble(filer->rdDouble()); break;
    case kHandle: wrDbHandle(filer->rdDbHandle()); break;
    case kPoint2d: wrPoint2d(filer->rdPoint2d()); break;
    case kVector2d: wrVector2d(filer->rdVector2d()); break;
    case kPoint3d: wrPoint3d(filer->rdPoint3d()); break;
    case kVector3d: wrVector3d(filer->rdVector3d()); break;
    case kScale3d: wrScale3d(filer->rdScale3d()); break;
    default:
      // Nothing has been appended for an unknown type, so putting the position back restores the
      // recorder.
      m_position = previous;
      throw QeError(eQeInvalidInput);
  }
  Entry e = std::move(m_entries.back());
  m_entries.pop_back();
  m_entries.insert(m_entries.begin() + index, std::move(e));
  m_position = previous >= index ? previous + 1 : previous;
}

// The types must match first: an Int16 of 5 and an Int32 of 5 differ, because the script has to
// bring back the exact sequence of typed values.
bool QeDbUndoObjFiler::entryEquals(int i, const QeDbUndoObjFiler& other, int j) const {
  const Entry& a = entry(i);
  const Entry& b = other.entry(j);
  if (a.type != b.type) return false;
  switch (a.type) {
    case kString: return a.text == b.text;
    case kBytes:
      return a.count == b.count &&
             (a.count == 0 || std::memcmp(m_bytes.data() + a.value, other.m_bytes.data() + b.value, a.count) == 0);
    // An exact comparison without tolerance. A NaN does not equal itself and so counts as changed.
    case kDouble: return a.real == b.real;
    case kPoint2d:
    case kVector2d:
      return m_points2d.at(static_cast<std::size_t>(a.value))
          .isEqualTo(other.m_points2d.at(static_cast<std::size_t>(b.value)));
    case kPoint3d:
    case kVector3d:
    case kScale3d:
      return m_points3d.at(static_cast<std::size_t>(a.value))
          .isEqualTo(other.m_points3d.at(static_cast<std::size_t>(b.value)));
    default:
      // Integers, pointer-sized ids and handles.
      return a.value == b.value;
  }
}

// ---------------------------------------------------------------------------
// The script generator

DiffAlgoFiler::DiffAlgoFiler(const QeDbUndoObjFiler* old, QeDbDwgFiler* output)
    : m_pending(old->database()), m_old(old), m_out(output) {}

// A cursor that has run past the old entries matches nothing.
bool DiffAlgoFiler::oldEquals(int k, int pendingIndex) const {
  return k < m_old->count() && m_old->entryEquals(k, m_pending, pendingIndex);
}

// Accounts for the old entries from m_consumed up to upTo, which the new state lacks, by writing
// them as insertions. Afterwards the cursor stands at upTo too, even if it had been further ahead.
void DiffAlgoFiler::insertOld(int upTo) {
  const int n = upTo - m_consumed;
  if (n > 0) {
    if (n == 1) {
      m_out->wrInt8(QeDbDiffOp::kInsertOne);
    } else {
      m_out->wrInt8(QeDbDiffOp::kInsert);
      m_out->wrInt32(n);
    }
    // Positions in the script count in the new state as it was before the script. Insertions go
    // directly behind the last new value known to stay.
    m_out->wrInt32(m_lastEmitted + 1);
    for (int i = m_consumed; i < upTo; ++i) m_old->writeEntry(i, m_out);
  }
  m_consumed = m_cursor = upTo;
}

// Ends a stretch of matching values. The new values between the last kept one and the start of the
// stretch have no old counterpart and are removed: with m_lastEmitted 1 and m_runStart 5, those
// are positions 2, 3 and 4.
void DiffAlgoFiler::closeRun() {
  if (m_run == 0) return;
  const int removed = m_runStart - m_lastEmitted - 1;
  if (removed == 1) {
    m_out->wrInt8(QeDbDiffOp::kRemoveOne);
    m_out->wrInt32(m_lastEmitted + 1);
  } else if (removed != 0) {
    m_out->wrInt8(QeDbDiffOp::kRemove);
    m_out->wrInt32(removed);
    m_out->wrInt32(m_lastEmitted + 1);
  }
  m_lastEmitted = m_runStart + m_run - 1;
  m_run = 0;
  m_runStart = -1;
}

void DiffAlgoFiler::dropPending(int n) {
  m_pending.removeRange(0, n);
  // The position goes to the end so that the next value received is appended and overwrites
  // nothing.
  m_pending.setPosition(m_pending.count());
}

// Handles the newest value in m_pending. While nothing else waits and it equals the old entry at
// the cursor, it only lengthens the run and nothing is written, so unchanged data costs no script
// space.
void DiffAlgoFiler::received() {
  const int m = m_old->count();
  const int last = m_pending.count() - 1;
  // With the old entries used up there is nothing left to compare, so further new values are
  // ignored.
  if (m_consumed == m) return;
  if (last == 0 && !m_pending.isByteBlock(0)) {
    if (oldEquals(m_cursor, 0)) {
      if (m_run == 0) m_runStart = m_newPos;
      ++m_run, ++m_consumed, ++m_cursor, ++m_newPos, ++m_newest;
      dropPending(1);
    } else {
      // The value stays pending.
      closeRun();
      ++m_cursor;
    }
    return;
  }
  resynchronise();
}

// Looks for the place where both sequences agree again after a difference. Each new value is
// compared with the old entries already passed over, then the old entry at the cursor with the
// pending values. As both sides advance together, a match is found whether values were added or
// taken away.
void DiffAlgoFiler::resynchronise() {
  const int m = m_old->count();
  for (;;) {
    const int n = m_pending.count();
    if (m_consumed == m) return;
    if (n == 1) {
      // A byte block written while nothing was pending.
      if (oldEquals(m_cursor, 0)) {
        if (m_run == 0) m_runStart = m_newPos;
        ++m_run;
        dropPending(1);
        ++m_consumed, ++m_cursor, ++m_newPos, ++m_newest;
      } else {
        closeRun();
        ++m_cursor;
      }
      return;
    }
    ++m_newest;
    // The newest pending value met again among the old entries passed over.
    for (int i = m_consumed; i < m_cursor; ++i) {
      if (!m_old->entryEquals(i, m_pending, n - 1)) continue;
      // Old entries before the match are missing in the new state and are written as insertions;
      // the pending values before it are removed later by closeRun. For old A, B and new X, A, the
      // match is at old entry 0, so nothing is inserted and X is removed.
      insertOld(i);
      ++m_run;
      m_runStart = m_newest;
      m_newPos += n;
      m_newest = m_newPos;
      dropPending(n);
      ++m_consumed, ++m_cursor;
      return;
    }
    bool again = false;
    for (int j = m_newPos; j <= m_newest; ++j) {
      if (m_cursor == m) return;
      if (oldEquals(m_cursor, j - m_newPos)) {
        if (m_run == 0) {
          // Must come before the run starts, because it writes the skipped old entries and sets
          // m_consumed and m_cursor to the matching one.
          insertOld(m_cursor);
          m_runStart = j;
        }
        ++m_run, ++m_consumed, ++m_cursor;
        continue;
      }
      if (m_run == 0) continue;
      // The run broke off among the pending values. What lies before j is settled and dropped, and
      // the search starts again from j.
      closeRun();
      dropPending(j - m_newPos);
      m_newPos = j;
      if (m_pending.count() <= 1) {
        ++m_cursor;
        return;
      }
      // The next round counts m_newest up again although no new value has arrived, so it is taken
      // back here.
      --m_newest;
      if (m_consumed == m) return;
      again = true;
      break;
    }
    if (again) continue;
    // The run reaches the newest value, so nothing needs to wait and the next value can take the
    // short path in received().
    if (m_run > 0) {
      dropPending(m_pending.count());
      m_newPos = m_newest = m_runStart + m_run;
    } else {
      // No match yet: the values stay pending, and the next one is compared with one more old
      // entry.
      ++m_cursor;
    }
    return;
  }
}

// Must be called once after the object has been filed; without it the last run, the remaining old
// entries and the end mark are missing. New values behind the last run get no removal: old A, B
// and new A, X rebuild as A, B, X, with the leftover behind the old values.
void DiffAlgoFiler::finish() {
  closeRun();
  insertOld(m_old->count());
  m_out->wrInt8(QeDbDiffOp::kEnd);
}

// Turns the recorded new state into the old one. For old A, B, C and new A, X, C the script
// inserts B at 1 and removes one entry at 1. The insertion gives A, B, X, C and shift 1, so the
// removal hits position 2 and leaves A, B, C.
void qedbApplyDiffScript(QeDbDwgFiler* script, QeDbUndoObjFiler* state) {
  // Script positions ignore the script's own earlier changes, so the entries added so far minus
  // those removed are added to each position.
  int shift = 0;
  for (;;) {
    const std::int8_t op = script->rdInt8();
    switch (op) {
      case QeDbDiffOp::kInsertOne:
      case QeDbDiffOp::kInsert: {
        const int n = op == QeDbDiffOp::kInsert ? script->rdInt32() : 1;
        const int at = script->rdInt32() + shift;
        if (n < 0) throw QeError(eQeInvalidInput);
        for (int i = 0; i < n; ++i) state->readEntry(script, at + i);
        shift += n;
        break;
      }
      case QeDbDiffOp::kRemoveOne:
      case QeDbDiffOp::kRemove: {
        const int n = op == QeDbDiffOp::kRemove ? script->rdInt32() : 1;
        const int at = script->rdInt32() + shift;
        state->removeRange(at, n);
        shift -= n;
        break;
      }
      case QeDbDiffOp::kEnd:
        return;
      default:
        throw QeError(eQeInvalidInput);
    }
  }
}

// ---------------------------------------------------------------------------
// Snapshots of the database's undo filer

void QeDbUndoFilerImpl::writeDiffRecord(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  const bool undoing = impl->isFlagSet(QeDbObjectFlags::kBeingUndone);
  // The mark says that a commit was written since the last full record. It travels in the kind
  // byte so that replaying can restore it, and is left out while an undo is running.
  const std::int8_t pending =
      !undoing && impl->isFlagSet(QeDbObjectFlags::kDiffPending) ? kDiffPendingBit : std::int8_t(0);
  // Without difference undo the whole state goes into the record, and no snapshot is needed.
  if (!impl->isFlagSet(QeDbObjectFlags::kDiffUndo)) {
    wrInt8(kDiffFullState | pending);
    object->dwgOut(this);
    if (!undoing) impl->clearFlags(QeDbObjectFlags::kDiffPending);
    return;
  }
  // Only the depth goes into the record; the values stay in memory until a commit writes them as a
  // script.
  const int depth = impl->undoDepth();
  wrInt8(kDiffSnapshot | pending);
  wrInt32(depth);
  QeDbUndoObjFilerPtr recorder = qedbNewUndoObjFiler(m_database);
  object->dwgOut(recorder.get());
  std::vector<Snapshot>& stack = m_states[impl->stub()];
  // A snapshot already held for this depth or a higher one is kept, since it shows the object
  // before the later changes.
  if (stack.empty() || stack.back().depth < depth) stack.push_back(Snapshot{depth, recorder});
}

// The pointer leads into the map: it is good only until the object's stack is erased, and null
// means there is none.
const std::vector<QeDbUndoFilerImpl::Snapshot>* QeDbUndoFilerImpl::snapshotsOf(const QeDbStub* stub) const {
  auto it = m_states.find(stub);
  return it == m_states.end() ? nullptr : &it->second;
}

// Writes a record that can rebuild the snapshot from the object's present state. The object must
// not change between this call and the point to which an undo returns before replaying it.
void QeDbUndoFilerImpl::writeCommit(QeDbObject* object, Snapshot& snapshot) {
  QeDbObjectImpl* impl = object->impl();
  writeRecordHeader(QeDbObjectId(impl->stub()), true);
  wrInt8(kDiffCommitted);
  wrInt32(snapshot.depth);
  DiffAlgoFiler script(snapshot.recorder.get(), this);
  object->dwgOut(&script);
  script.finish();
  if (!impl->isFlagSet(QeDbObjectFlags::kBeingUndone)) impl->setFlags(QeDbObjectFlags::kDiffPending);
}

bool QeDbUndoFilerImpl::commitSnapshot(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  auto it = m_states.find(impl->stub());
  if (it == m_states.end() || it->second.empty()) return false;
  // The copy holds the recorder alive after the stack entry is gone; the script generator has only
  // a plain pointer to it.
  Snapshot top = it->second.back();
  it->second.pop_back();
  const bool emptied = it->second.empty();
  // The depth follows the new top of the stack: with snapshots at 2 and 5, committing 5 leaves 2,
  // and committing that one leaves -1, meaning none.
  impl->setUndoDepth(emptied ? -1 : it->second.back().depth);
  if (emptied) m_states.erase(it);
  writeCommit(object, top);
  return true;
}

void QeDbUndoFilerImpl::dropSnapshots(QeDbObject* object) {
  m_states.erase(object->impl()->stub());
  object->impl()->setUndoDepth(-1);
}

void QeDbUndoFilerImpl::commitAllSnapshots() {
  // Taken out first: opening an object may close another, which commits.
  std::map<const QeDbStub*, std::vector<Snapshot>> states;
  states.swap(m_states);
  for (auto& [stub, stack] : states) {
    const QeDbObjectId id(const_cast<QeDbStub*>(stub));
    QeDbObjectPtr object;
    const int rc = id.openObject(object, QeDb::kForRead, true);
    if (rc != 0) throw QeError_WithId(rc, id);
    // Goes from the top down, so replaying the records newest first pushes the lowest snapshot
    // first and rebuilds the stack in its old order.
    while (!stack.empty()) {
      Snapshot top = stack.back();
      stack.pop_back();
      writeCommit(object.get(), top);
    }
    object->impl()->setUndoDepth(-1);
  }
}

void QeDbUndoFilerImpl::replayDiffRecord(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  const std::int8_t kindByte = rdInt8();
  const bool pending = (kindByte & kDiffPendingBit) != 0;
  // The mark is removed first, as the kinds are compared as whole values.
  const std::int8_t kind = static_cast<std::int8_t>(kindByte & ~kDiffPendingBit);
  if (kind == kDiffFullState) {
    object->dwgIn(this);
  } else if (kind == kDiffSnapshot) {
    const int depth = rdInt32();
    auto it = m_states.find(impl->stub());
    if (it == m_states.end()) return;  // nothing to go back to: unchanged
    std::vector<Snapshot>& stack = it->second;
    for (auto s = stack.rbegin(); s != stack.rend(); ++s) {
      if (s->depth != depth) continue;
      // Held by a pointer of its own, because erasing the stack element would otherwise release
      // the recorder before it is read.
      QeDbUndoObjFilerPtr recorder = s->recorder;
      // The base of a reverse iterator lies one element behind it, so it is advanced first. In a
      // stack of depths 1, 3 and 7, this erases 3 and not 7.
      stack.erase(std::next(s).base());
      if (stack.empty()) m_states.erase(it);
      recorder->setPosition(0);
      object->dwgIn(recorder.get());
      // Leaving the loop is required, since the erase has made the iterator invalid and the stack
      // itself may be gone.
      break;
    }
  } else {
    throw QeError(eQeInvalidInput);
  }
  impl->setFlag(QeDbObjectFlags::kDiffPending, pending);
}

void QeDbUndoFilerImpl::replayCommittedRecord(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead, true) != 0) return;
  const int depth = rdInt32();
  QeDbUndoObjFilerPtr recorder = qedbNewUndoObjFiler(m_database);
  // The script's positions fit only the state in which the commit was written, so the object is
  // recorded as it stands now, before anything else changes it.
  object->dwgOut(recorder.get());
  qedbApplyDiffScript(this, recorder.get());
  // Applying the script moves the position, and the object has to be read from the first entry
  // later.
  recorder->setPosition(0);
  m_states[object->impl()->stub()].push_back(Snapshot{depth, recorder});
}
