#include "database/core/QeDbUndoFiler.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbUndoController.h"
#include "kernel/QeRxClass.h"

namespace {

QeDbObjectId databaseId(QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = db ? QeDbDatabase::getImpl(db) : nullptr;
  return impl ? QeDbObjectId(impl->stub()) : QeDbObjectId();
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory block store

void QeDbUndoMemoryBlockStore::appendRecord(QeStreamBuf* stream, std::uint32_t length, std::uint8_t type) {
  if (!stream) throw QeError(eQeInvalidInput);
  Block block;
  block.type = type;
  block.bytes.resize(length);
  if (length) stream->readBytes(block.bytes.data(), length);
  m_blocks.push_back(std::move(block));
}

std::uint8_t QeDbUndoMemoryBlockStore::takeLastRecord(QeStreamBuf* stream) {
  if (m_blocks.empty()) throw QeError(eQeEndOfFile);
  Block block = std::move(m_blocks.back());
  m_blocks.pop_back();
  if (!block.bytes.empty() && stream) stream->writeBytes(block.bytes.data(), block.bytes.size());
  return block.type;
}

std::vector<std::uint8_t> QeDbUndoMemoryBlockStore::blockTypes() const {
  std::vector<std::uint8_t> types;
  for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) types.push_back(it->type);
  return types;
}

namespace {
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

QeSmartPtr<QeRxIterator> QeDbUndoMemoryBlockStore::newRecordIterator() {
  QeRxObjectPtr made = QeRxObjectImpl<BlockTypeIterator, QeRxObject>::createObject(blockTypes());
  return QeSmartPtr<QeRxIterator>(static_cast<QeRxIterator*>(made.detach()), kQeAdoptRef);
}

// ---------------------------------------------------------------------------
// Undo stream

QeSmartPtr<QeDbUndoStreamFiler> QeDbUndoStreamFiler::create(QeDbDatabase* database, QeStreamBuf* stream,
                                                            QeDbUndoController* store) {
  QeSmartPtr<QeDbUndoStreamFiler> filer(new QeRxObjectImpl<QeDbUndoStreamFiler>(), kQeAdoptRef);
  QeSmartPtr<QeStreamBuf> carrier(stream);
  if (carrier.isNull() && database)
    if (QeDbHostAppServices* host = database->appServices()) carrier = host->newUndoStream();
  if (carrier.isNull()) carrier = QeMemoryStream::createNew(1024);
  filer->m_stream = carrier;
  filer->m_database = database;
  filer->m_store = store;
  // The room a 32-bit value takes; the first record overwrites it.
  filer->wrInt32(-1);
  filer->m_trailerSize = static_cast<std::int32_t>(filer->m_stream->tell());
  filer->m_stream->rewind();
  return filer;
}

QeDbUndoStreamFiler::~QeDbUndoStreamFiler() = default;

bool QeDbUndoStreamFiler::hasData() const {
  return (m_state & kHasRecords) != 0 || (!m_store.isNull() && m_store->hasRecords());
}

void QeDbUndoStreamFiler::writeMarkRecord(std::int32_t value) {
  const std::int32_t previous = m_lastRecord;
  m_lastRecord = static_cast<std::int32_t>(m_stream->tell());
  wrInt32(previous);
  wrSoftPointerId(databaseId(m_database));
  wrBool(false);
  wrClass(QeDbDatabase::desc());
  wrInt16(0);
  wrInt32(value);
  m_currentMark = value;
  m_state |= kHasRecords;
}

void QeDbUndoStreamFiler::setMark(std::int32_t value) {
  if (value == 0) {
    if ((m_state & kHasRecords) && m_store.isNull() && m_database)
      if (QeDbHostAppServices* host = m_database->appServices())
        m_store.attach(host->newUndoController(m_database));
    if ((m_state & kHasRecords) && !m_store.isNull()) {
      wrInt32(m_lastRecord);
      const std::uint64_t length = m_stream->tell();
      m_stream->rewind();
      m_store->appendRecord(m_stream.get(), static_cast<std::uint32_t>(length),
                            static_cast<std::uint8_t>((m_state & kBlockTypeMask) >> 1));
      m_state &= ~kBlockTypeMask;
    }
    // Without a store the finished step is dropped.
    m_stream->rewind();
    m_stream->truncate();
    m_lastRecord = -1;
    m_redo = nullptr;
  }
  writeMarkRecord(value);
}

void QeDbUndoStreamFiler::writeObjectRecord(QeDbObject* object, bool full) {
  const std::int32_t previous = m_lastRecord;
  m_lastRecord = static_cast<std::int32_t>(m_stream->tell());
  wrInt32(previous);
  wrSoftPointerId(QeDbObjectId(object->impl()->stub()));
  wrBool(full);
  m_state |= kHasRecords;
  if (full) object->dwgOut(this);
}

bool QeDbUndoStreamFiler::loadPreviousBlock() {
  if (m_store.isNull() || !m_store->hasRecords()) return false;
  m_stream->rewind();
  const std::uint8_t type = m_store->takeLastRecord(m_stream.get());
  m_state = (m_state & ~kBlockTypeMask) | ((static_cast<std::uint32_t>(type) << 1) & kBlockTypeMask);
  m_stream->truncate();
  const std::uint64_t length = m_stream->length();
  if (length == 0 || length < static_cast<std::uint64_t>(m_trailerSize)) return false;
  const std::int64_t trailerAt = static_cast<std::int64_t>(length) - m_trailerSize;
  m_stream->seek(trailerAt, kQeSeekFromStart);
  const std::int32_t last = rdInt32();
  // A trailer pointing outside its block is damage, not a record.
  if (last < -1 || last >= trailerAt) throw QeError(eQeEndOfFile);
  m_lastRecord = last;
  m_stream->seek(trailerAt, kQeSeekFromStart);
  m_state |= kHasRecords;
  return true;
}

void QeDbUndoStreamFiler::replayRecord(std::int64_t start, std::int64_t end) {
  m_stream->seek(start, kQeSeekFromStart);
  m_lastRecord = rdInt32();
  if (m_lastRecord >= start) throw QeError(eQeEndOfFile);  // the chain only goes back
  const QeDbObjectId id = rdSoftPointerId();
  const bool full = rdBool();
  const QeDbObjectId dbId = databaseId(m_database);
  const bool isDatabase = !dbId.isNull() && id == dbId;
  std::int64_t position = static_cast<std::int64_t>(m_stream->tell());
  if (isDatabase && !full) {
    // The database's own records here are marks.
    if (position >= end) return;
    QeRxClass* cls = rdClass();
    const std::int16_t kind = rdInt16();
    if (cls == QeDbDatabase::desc() && kind == 0) {
      m_currentMark = rdInt32();
      if (m_currentMark == 0) m_state &= ~(kHasRecords | kBlockTypeMask);
      return;
    }
    m_stream->seek(position, kQeSeekFromStart);
  }
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForWrite, true) != 0 || object.isNull()) return;
  QeDbObjectImpl* impl = object->impl();
  impl->setFlags(QeDbObjectFlags::kBeingUndone);
  try {
    if (full) {
      object->dwgIn(this);
    } else if (position < end) {
      QeRxClass* cls = rdClass();
      object->applyUndoRecord(this, cls);
    }
  } catch (...) {
    impl->clearFlags(QeDbObjectFlags::kBeingUndone);
    throw;
  }
  impl->clearFlags(QeDbObjectFlags::kBeingUndone);
}

void QeDbUndoStreamFiler::replay(std::int32_t stopMark) {
  m_currentMark = -1;
  std::int64_t end = static_cast<std::int64_t>(m_stream->tell());
  std::int64_t lastStart = -1;
  do {
    if (m_lastRecord < 0) {
      if (!loadPreviousBlock()) {
        m_state &= ~kHasRecords;
        break;
      }
      end = static_cast<std::int64_t>(m_stream->tell());
    }
    const std::int64_t start = m_lastRecord;
    const std::int32_t lastBefore = m_lastRecord;
    try {
      replayRecord(start, end);
    } catch (...) {
      // The chain stays where the failing record was, so that it is not
      // walked past; what was replayed before stays replayed.
      m_lastRecord = lastBefore;
      m_stream->seek(end, kQeSeekFromStart);
      throw;
    }
    lastStart = start;
    end = start;
  } while (m_currentMark != stopMark);
  // Records written next replace the replayed ones.
  if (lastStart > 0) m_stream->seek(lastStart, kQeSeekFromStart);
}

QeDbUndoStreamFiler* QeDbUndoStreamFiler::redoFiler(bool create) {
  if (!create || !m_redo.isNull()) return m_redo.get();
  if (!hasData()) return nullptr;
  m_redo = QeDbUndoStreamFiler::create(m_database);
  return m_redo.get();
}

std::int32_t QeDbUndoStreamFiler::setCurrentMark(std::int32_t mark) {
  m_currentMark = mark;
  if (mark == 0) m_state &= ~(kHasRecords | kBlockTypeMask);
  return mark;
}

std::int32_t QeDbUndoStreamFiler::stepNesting(std::int32_t step) {
  if (step == 1)
    ++m_groupDepth;
  else if (step == 2)
    --m_groupDepth;
  m_state = (m_state & ~kBlockTypeMask) | ((static_cast<std::uint32_t>(step) & 0x3u) << 1);
  return m_groupDepth;
}

std::int32_t QeDbUndoStreamFiler::groupStep(int step) {
  if (step == 1) {
    ++m_groupDepth;
    m_state = (m_state & ~kBlockTypeMask) | (1u << 1);
  } else if (step == 2) {
    if (m_groupDepth > 0) --m_groupDepth;
    m_state = (m_state & ~kBlockTypeMask) | (2u << 1);
  }
  return m_groupDepth;
}

std::int32_t QeDbUndoStreamFiler::undoMarkCount(bool undoGroupOpen) const {
  std::int32_t count = (((m_state & kBlockTypeMask) >> 1) == 3 && !undoGroupOpen) ? 1 : 0;
  if (m_store.isNull()) return count;
  return count + qedbUndoMarkBlocks(qedbUndoBlockTypes(m_store.get()), undoGroupOpen);
}

// ---------------------------------------------------------------------------
// Host undo controllers

QE_RX_DEFINE_MEMBERS(QeDbUndoControllerRecord, QeRxObject, u"QeDbUndoControllerRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbUndoController, QeRxObject, u"QeDbUndoController", QE_RX_NO_CONS)

std::int32_t qedbUndoMarkBlocks(const std::vector<std::uint8_t>& types, bool undoGroupOpen) {
  std::size_t i = 0;
  if (undoGroupOpen) {
    while (i < types.size() && types[i] != 1) ++i;
    if (i < types.size()) ++i;
  }
  std::int32_t count = 0;
  bool inside = false;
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
  for (QeSmartPtr<QeRxIterator> it = controller->newRecordIterator(); it && !it->atEnd(); it->advance()) {
    QeRxObjectPtr item = it->current();
    const auto* record = dynamic_cast<const QeDbUndoControllerRecord*>(item.get());
    types.push_back(record ? record->markByte() : 0);
  }
  return types;
}
