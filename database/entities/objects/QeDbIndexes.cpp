/*
 * Stores and reloads a block's layer and spatial indexes and the layer name filter, and walks the
 * entities a layer index finds for such a filter. Reading and writing go from the base class down,
 * and a write method lays out its data in an order its read method accepts, so the two change
 * together. A walk starts at createIterator, which tests the index's time stamp against the
 * drawing's and the filter's names against the layer table, then chains the id buffers of the
 * named layers. The spatial index serves no walk and drops out of the drawing once loaded.
 */
#include "database/entities/objects/QeDbIndexes.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeError.h"

namespace {

// Closes the tree's bytes in a DXF record. The reader stops its loop on exactly this text, so
// reader and writer share the one constant.
const QeString kEndOfBinaryData(u"END ACDBSPATIALINDEX BINARY DATA");
constexpr std::uint32_t kMsecsPerDay = 86400000u;

// Layer index entries travel only in files and in the reference walk.
bool carriesEntries(const QeDbFiler* filer) {
  // Asked by both readDwgFields and writeDwgFields of the layer index. If the two answered
  // differently for one kind of filer, the reader would take the entry count from data that is
  // something else.
  return filer->filerType() == QeDbFilerType::kFile || filer->filerType() == QeDbFilerType::kIdFiler;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbIndex, QeDbObject, u"AcDbIndex", (qedbMakeWithImpl<QeDbIndex, QeDbIndexImpl>))
QEDB_DEFINE_MEMBERS(QeDbSpatialIndex, QeDbIndex, u"AcDbSpatialIndex", (qedbMakeWithImpl<QeDbSpatialIndex, QeDbSpatialIndexImpl>))
QEDB_DEFINE_MEMBERS(QeDbLayerFilter, QeDbFilter, u"AcDbLayerFilter", (qedbMakeWithImpl<QeDbLayerFilter, QeDbLayerFilterImpl>))
QEDB_DEFINE_MEMBERS(QeDbLayerIndex, QeDbIndex, u"AcDbLayerIndex", (qedbMakeWithImpl<QeDbLayerIndex, QeDbLayerIndexImpl>))

QEDB_DEFINE_MEMBERS(QeDbBlockIterator, QeRxObject, u"QeDbBlockIterator", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbFilteredBlockIterator, QeDbBlockIterator, u"QeDbFilteredBlockIterator", QE_RX_NO_CONS)

// ---------------------------------------------------------------------------
// Index base

QeDbIndex::QeDbIndex(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbIndex::~QeDbIndex() = default;
QeSmartPtr<QeDbIndex> QeDbIndex::createObject() { return qedbCreateObject<QeDbIndex>(); }

QeTimeStamp QeDbIndex::lastUpdated() const {
  checkOpenForRead();
  return indexImpl()->m_lastUpdated;
}

bool QeDbIndex::isUpToDate() const {
  QeDbDatabase* db = database();
  // Without an id or a database there is no update time to compare with, so the index counts as
  // out of date.
  if (objectId().isNull() || !db) return false;
  checkOpenForRead();
  QeTimeStamp updated = db->getTDUUPDATE();
  // The drawing's time is universal and the index's is local. A time out of the conversion's range
  // is no reason to fail: the comparison goes on with the value at hand, while other errors pass
  // through.
  try {
    updated.universalToLocal();
  } catch (const QeError& error) {
    if (error.code() != eQeOutOfRange) throw;
  }
  const QeTimeStamp& mine = indexImpl()->m_lastUpdated;
  // The milliseconds count only within the same day. An index stamped day 101, 0 ms is newer than
  // a drawing of day 100, 5000 ms; on equal days 5000 against 5000 still passes as up to date.
  if (mine.julianDay() != updated.julianDay()) return mine.julianDay() > updated.julianDay();
  return mine.msecsPastMidnight() >= updated.msecsPastMidnight();
}

QeDbFilteredBlockIteratorPtr QeDbIndex::createIterator(const QeDbFilter*) const { throw QeError(eQeNotApplicable); }
void QeDbIndex::rebuildAll(QeDbIndexUpdateRecord*) {}
void QeDbIndex::rebuildChanged(QeDbBlockChangeIteratorImpl*) {}

const QeDbIndexUpdateRecord& QeDbBlockChangeIteratorImpl::updateRecord() {
  // Asking for the record has a side effect: a drained pending list starts over with the changed
  // ids, while a partly taken one stays as it is.
  if (m_pending.empty()) m_pending = m_changed;
  return m_record;
}

QeDbObjectId QeDbBlockChangeIteratorImpl::takePending() {
  if (m_pending.empty()) return QeDbObjectId();
  const QeDbObjectId id = m_pending.front();
  m_pending.erase(m_pending.begin());
  return id;
}

void QeDbIndex::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  const std::uint32_t day = static_cast<std::uint32_t>(filer->rdInt32());
  const std::uint32_t msecs = static_cast<std::uint32_t>(filer->rdInt32());
  // The time of day is kept below one day: 90000000 read from the data becomes 86399999. A
  // negative number turns into a large unsigned one by the cast above and ends at the same limit.
  indexImpl()->m_lastUpdated.setRaw(day, std::min(msecs, kMsecsPerDay - 1));
}

void QeDbIndex::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  filer->wrInt32(static_cast<std::int32_t>(indexImpl()->m_lastUpdated.julianDay()));
  filer->wrInt32(static_cast<std::int32_t>(indexImpl()->m_lastUpdated.msecsPastMidnight()));
}

int QeDbIndex::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  // A record without this subclass part is no error; the time stamp stays as it was.
  if (!filer->atSubclassData(QeString(u"AcDbIndex"))) return 0;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    // A group of no meaning here is passed over by asking for the next one.
    if (filer->nextItem() == 40) indexImpl()->m_lastUpdated.setFromDouble(filer->rdDouble());
  }
  return 0;
}

void QeDbIndex::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbIndex"));
  filer->wrDouble(40, indexImpl()->m_lastUpdated.toDouble());
}

// ---------------------------------------------------------------------------
// Layer index walk

namespace {

// The entities of each layer's id buffer, layer after layer.
class QeDbLayerIndexIterator : public QeDbFilteredBlockIterator {
public:
  QeDbLayerIndexIterator(const QeDbLayerIndex* index, const QeDbLayerFilter* filter) : m_index(const_cast<QeDbLayerIndex*>(index)) {
    // An index out of date gives a walk over no layers: id() and next() return null and seek()
    // finds nothing.
    if (!index->isUpToDate()) return;
    const std::vector<QeDbLayerIndexEntry>& entries = index->entries();
    for (int i = 0; i < filter->layerCount(); ++i) {
      const QeString name = filter->layerAt(i);
      const auto entry = std::find_if(entries.begin(), entries.end(), [&](const QeDbLayerIndexEntry& e) {
        return e.layer.compareIgnoringCase(name) == 0;
      });
      // A layer without an entry leaves a null id here, so the open raises instead of quietly
      // leaving that layer's entities out. Names match without regard to case, and the first
      // matching entry counts.
      QeDbObjectPtr object = (entry == entries.end() ? QeDbObjectId() : entry->idBuffer).openObjectOrThrow(QeDb::kForRead);
      QeDbIdBufferPtr buffer = QeDbIdBuffer::cast(object.get());
      if (!buffer) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbIdBuffer::desc());
      m_buffers.push_back(buffer);
      m_layers.push_back(buffer->newIterator());
    }
    start();
  }

  void start() override {
    m_position = 0;
    // Only the first layer's iterator is started here. Each later one is started by skipExhausted
    // when the walk reaches it, so a place left by an earlier walk or seek does not matter.
    if (!m_layers.empty()) m_layers[0]->start();
    skipExhausted();
  }
  QeDbObjectId next() override {
    if (m_position >= m_layers.size()) return QeDbObjectId();
    // With layers of 2, 0 and 1 entities, the second call exhausts the first layer, passes over
    // the empty one and returns the entity of the third; the third call moves past the end and
    // returns null.
    m_layers[m_position]->next();
    skipExhausted();
    return id();
  }
  QeDbObjectId id() const override {
    return m_position < m_layers.size() ? m_layers[m_position]->id() : QeDbObjectId();
  }
  bool seek(const QeDbObjectId& id) override {
    // A hit leaves the walk on that layer, and next() goes on from there into the layers after it.
    // Without a hit the position ends past the last layer, so id() is null until start() or
    // another seek.
    for (m_position = 0; m_position < m_layers.size(); ++m_position)
      if (m_layers[m_position]->seek(id)) return true;
    return false;
  }

private:
  // A layer without entities is passed over, so the walk never stands on
  // an exhausted buffer.
  void skipExhausted() {
    while (m_position < m_layers.size() && m_layers[m_position]->done())
      if (++m_position < m_layers.size()) m_layers[m_position]->start();
  }

  QeDbObjectPtr m_index;  // kept while walked
  // Members are destroyed in reverse order of declaration, so the iterators go before the buffers
  // they walk, and the buffers before the index. Keep this order.
  std::vector<QeDbIdBufferPtr> m_buffers;
  std::vector<QeDbIdBufferIteratorPtr> m_layers;
  std::size_t m_position = 0;
};

}  // namespace

QeDbFilteredBlockIteratorPtr QeDbLayerIndex::createIterator(const QeDbFilter* filter) const {
  // Three answers are kept apart: no filter gives no walk, a filter of another class raises even
  // when the index is out of date, and a stale index or an unknown layer name gives null so that
  // the caller can do without the index.
  if (!filter) return {};
  const auto* layers = dynamic_cast<const QeDbLayerFilter*>(filter);
  if (!layers) throw QeError_NotThatKindOfClass(filter->classDescriptor(), QeDbLayerFilter::desc());
  if (!isUpToDate() || !layers->isValid(database())) return {};
  return QeDbFilteredBlockIteratorPtr(new QeRxObjectImpl<QeDbLayerIndexIterator>(this, layers), kQeAdoptRef);
}

// ---------------------------------------------------------------------------
// Layer filter

QeDbLayerFilter::QeDbLayerFilter(QeDbObjectImpl* impl) : QeDbFilter(impl) {}
QeDbLayerFilter::~QeDbLayerFilter() = default;
QeSmartPtr<QeDbLayerFilter> QeDbLayerFilter::createObject() { return qedbCreateObject<QeDbLayerFilter>(); }

QeRxClass* QeDbLayerFilter::indexClass() const { return QeDbLayerIndex::desc(); }

int QeDbLayerFilter::layerCount() const {
  checkOpenForRead();
  return static_cast<int>(filterImpl()->m_layers.size());
}

QeString QeDbLayerFilter::layerAt(int index) const {
  checkOpenForRead();
  const std::vector<QeString>& layers = filterImpl()->m_layers;
  // The sign is tested first, because a negative index cast to an unsigned type would become a
  // huge one.
  if (index < 0 || static_cast<std::size_t>(index) >= layers.size()) throw QeError(eQeInvalidIndex);
  return layers[static_cast<std::size_t>(index)];
}

void QeDbLayerFilter::addLayer(const QeString& name) {
  checkOpenForWrite();
  // Names are neither checked against the drawing nor compared with those present. A name added
  // twice is also walked twice, since the walk takes one buffer per listed name.
  filterImpl()->m_layers.push_back(name);
}

bool QeDbLayerFilter::isValid(QeDbDatabase* db) const {
  if (!db) db = database();
  if (!db) return false;
  QeDbObjectPtr object = db->layerTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // An empty list passes once there is a drawing, as no name can be missing; the first unknown
  // name ends the test.
  for (const QeString& name : filterImpl()->m_layers)
    if (!table->has(name)) return false;
  return true;
}

void QeDbLayerFilter::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // Reader and writer both start from QeDbObject's fields and not QeDbFilter's, whereas the DXF
  // pair goes through QeDbFilter. Changing one side of a pair alone would shift the names that
  // follow.
  QeDbObject::readDwgFields(filer);
  std::vector<QeString>& layers = filterImpl()->m_layers;
  layers.clear();
  // A name takes at least a byte: a count the data cannot hold is damage.
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 1);
  layers.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) layers.push_back(filer->rdString());
}

void QeDbLayerFilter::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const std::vector<QeString>& layers = filterImpl()->m_layers;
  filer->wrInt32(static_cast<std::int32_t>(layers.size()));
  for (const QeString& name : layers) filer->wrString(name);
}

int QeDbLayerFilter::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbFilter::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbLayerFilter"))) return 0;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    if (filer->nextItem() == 8) {
      QeString name;
      filer->rdString(name);
      filterImpl()->m_layers.push_back(name);
    }
  }
  return 0;
}

void QeDbLayerFilter::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbFilter::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbLayerFilter"));
  for (const QeString& name : filterImpl()->m_layers) filer->wrString(8, name);
}

// ---------------------------------------------------------------------------
// Layer index

QeDbLayerIndex::QeDbLayerIndex(QeDbObjectImpl* impl) : QeDbIndex(impl) {}
QeDbLayerIndex::~QeDbLayerIndex() = default;
QeSmartPtr<QeDbLayerIndex> QeDbLayerIndex::createObject() { return qedbCreateObject<QeDbLayerIndex>(); }

const std::vector<QeDbLayerIndexEntry>& QeDbLayerIndex::entries() const {
  checkOpenForRead();
  return layerIndexImpl()->m_entries;
}

void QeDbLayerIndex::readDwgFields(QeDbDwgFiler* filer) {
  QeDbIndex::readDwgFields(filer);
  std::vector<QeDbLayerIndexEntry>& entries = layerIndexImpl()->m_entries;
  // Cleared before the filer is looked at, so reading through a filer that carries no entries
  // leaves an empty list and not the earlier one.
  entries.clear();
  if (!carriesEntries(filer)) return;
  // An entry takes at least a count and a name: 5 bytes.
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 5);
  entries.resize(static_cast<std::size_t>(count));
  for (QeDbLayerIndexEntry& entry : entries) {
    entry.count = filer->rdInt32();
    entry.layer = filer->rdString();
    entry.idBuffer = filer->rdHardOwnershipId();
  }
}

void QeDbLayerIndex::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbIndex::writeDwgFields(filer);
  if (!carriesEntries(filer)) return;
  const std::vector<QeDbLayerIndexEntry>& entries = layerIndexImpl()->m_entries;
  filer->wrInt32(static_cast<std::int32_t>(entries.size()));
  for (const QeDbLayerIndexEntry& entry : entries) {
    filer->wrInt32(entry.count);
    filer->wrString(entry.layer);
    filer->wrHardOwnershipId(entry.idBuffer);
  }
}

int QeDbLayerIndex::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbIndex::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbLayerIndex"))) return 0;
  // The record lists the table whole: what was there goes. A group not
  // given again keeps the previous entry's value.
  std::vector<QeDbLayerIndexEntry>& entries = layerIndexImpl()->m_entries;
  entries.clear();
  QeDbLayerIndexEntry working;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    switch (filer->nextItem()) {
      case 8: filer->rdString(working.layer); break;
      case 360: working.idBuffer = filer->rdObjectId(); break;
      case 90:
        // Group 90 completes an entry, so the name and buffer must come before it. The groups 8
        // "A", 360 X, 90 3, 8 "B", 90 2 give the entries A, X, 3 and B, X, 2; a name with no 90
        // after it adds nothing.
        working.count = filer->rdInt32();
        entries.push_back(working);
        break;
      default: break;
    }
  }
  return 0;
}

void QeDbLayerIndex::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbIndex::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbLayerIndex"));
  for (const QeDbLayerIndexEntry& entry : layerIndexImpl()->m_entries) {
    filer->wrString(8, entry.layer);
    filer->wrObjectId(360, entry.idBuffer);
    // The count goes last because the reader stores the entry when it meets this group.
    filer->wrInt32(90, entry.count);
  }
}

// ---------------------------------------------------------------------------
// Spatial index

QeDbSpatialIndex::QeDbSpatialIndex(QeDbObjectImpl* impl) : QeDbIndex(impl) {}
QeDbSpatialIndex::~QeDbSpatialIndex() = default;
QeSmartPtr<QeDbSpatialIndex> QeDbSpatialIndex::createObject() { return qedbCreateObject<QeDbSpatialIndex>(); }

void QeDbSpatialIndex::rebuildAll(QeDbIndexUpdateRecord* record) {
  checkOpenForWrite();
  if (record) spatialImpl()->m_block = record->indexedObjectId();
}

void QeDbSpatialIndex::rebuildChanged(QeDbBlockChangeIteratorImpl* changes) {
  checkOpenForWrite();
  // Calling updateRecord also refills the iterator's pending list when that is empty. No changed
  // id is taken from the list here.
  if (changes) spatialImpl()->m_block = changes->updateRecord().indexedObjectId();
}

QeDbObjectId QeDbSpatialIndex::indexedBlock() const {
  checkOpenForRead();
  return spatialImpl()->m_block;
}

void QeDbSpatialIndex::removeItself() {
  // The owner id is fetched before anything is removed. An owner that does not open or is no
  // dictionary is passed over, and the index is still erased.
  const QeDbObjectId owner = ownerId();
  QeDbObjectPtr object;
  if (!owner.isNull() && owner.openObject(object, QeDb::kForWrite) == 0)
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get())) dictionary->remove(objectId());
  // Leaving the dictionary may already have erased the object, hence the test; an object without
  // an id is not in a database and is not erased.
  if (!objectId().isNull() && !isErased()) setErased(true);
}

void QeDbSpatialIndex::readDwgFields(QeDbDwgFiler* filer) {
  QeDbIndex::readDwgFields(filer);
  QeDbSpatialIndexImpl* s = spatialImpl();
  for (double& value : s->m_values) value = filer->rdDouble();
  const int bytes = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 1);
  s->m_tree.resize(static_cast<std::size_t>(bytes));
  if (bytes) filer->rdBytes(s->m_tree.data(), static_cast<std::uint32_t>(bytes));
  s->m_ids.clear();
  // The ids form a list of their own only outside files. In a file they are part of the rest,
  // which is read below as raw bits.
  if (filer->filerType() != QeDbFilerType::kFile) {
    const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 1);
    s->m_ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) s->m_ids.push_back(filer->rdSoftPointerId());
    return;
  }
  // The rest of a file's data is kept as it came; the index is never
  // used from a file.
  std::vector<std::pair<int, QeDbObjectId>> references;
  // The bit count is kept beside the bytes, since the data need not end on a byte boundary and the
  // writer hands both back.
  s->m_trailingBitCount = filer->rdRemainingData(s->m_trailingBits, references);
  // The raise ends the read, so the removal has to come before it, and the members are filled
  // before both.
  removeItself();
  throw QeError(eQeWasErased);
}

void QeDbSpatialIndex::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbIndex::writeDwgFields(filer);
  const QeDbSpatialIndexImpl* s = spatialImpl();
  for (double value : s->m_values) filer->wrDouble(value);
  filer->wrInt32(static_cast<std::int32_t>(s->m_tree.size()));
  if (!s->m_tree.empty()) filer->wrBytes(s->m_tree.data(), static_cast<std::uint32_t>(s->m_tree.size()));
  // Takes the same branch as the reader: an id list for other filers, the kept raw bits for a
  // file.
  if (filer->filerType() != QeDbFilerType::kFile) {
    filer->wrInt32(static_cast<std::int32_t>(s->m_ids.size()));
    for (const QeDbObjectId& id : s->m_ids) filer->wrSoftPointerId(id);
    return;
  }
  filer->wrRemainingData(s->m_trailingBits, s->m_trailingBitCount, {});
}

namespace {
// The next group of a spatial index's record, when it has this code and a
// value that reads as the code's type. The next record's start stays
// unread, so that a short record loses nothing after it.
int nextSpatialIndexCode(QeDbDxfFiler* filer) {
  // The value -1 equals none of the codes asked for, so the end of the file fails the caller's
  // comparison like a wrong group does.
  if (filer->atEOF()) return -1;
  const int code = filer->nextItem();
  if (code == 0) filer->pushBackItem();
  return code;
}
bool nextSpatialIndexGroup(QeDbDxfFiler* filer, int code) {
  // The code is compared first, so a value is tested for its form only when the group is the one
  // expected.
  return nextSpatialIndexCode(filer) == code && filer->valueIsWellFormed();
}
}  // namespace

int QeDbSpatialIndex::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbIndex::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbSpatialIndex"))) return 0;
  QeDbSpatialIndexImpl* s = spatialImpl();
  s->m_tree.clear();
  s->m_ids.clear();
  // A subclass part with no groups is accepted as an empty index and goes straight to the removal.
  if (!filer->atSubclassDataEnd()) {
    // Six extents, the ids, then the tree's bytes in 310 pieces up to the
    // end text; any other group, or a count the groups do not bear out, is
    // damage to this record alone.
    for (double& value : s->m_values) {
      if (!nextSpatialIndexGroup(filer, 40)) return eQeBadDxfSequence;
      value = filer->rdDouble();
    }
    if (!nextSpatialIndexGroup(filer, 90)) return eQeBadDxfSequence;
    const std::int32_t count = filer->rdInt32();
    if (count < 0) return eQeBadDxfSequence;
    // The ids are added one at a time without reserving by the count. A count of a billion with
    // two ids behind it thus fails at the third group, before much memory is asked for.
    for (std::int32_t i = 0; i < count; ++i) {
      if (!nextSpatialIndexGroup(filer, 330)) return eQeBadDxfSequence;
      s->m_ids.push_back(filer->rdObjectId());
    }
    // The tree may be left out altogether; a record that ends after its ids is complete.
    if (!filer->atSubclassDataEnd()) {
      if (!nextSpatialIndexGroup(filer, 90)) return eQeBadDxfSequence;
      const std::int32_t bytes = filer->rdInt32();
      if (bytes < 0) return eQeBadDxfSequence;
      for (bool ended = false; !ended;) {
        const int code = nextSpatialIndexCode(filer);
        if (code == 310 && filer->valueIsWellFormed()) {
          const QeBinaryData chunk = filer->rdBinaryChunk();
          // The tree does not grow beyond the announced size, so the subtraction cannot wrap below
          // zero. With 200 bytes announced and 127 held, the next piece may have at most 73.
          if (chunk.size() > static_cast<std::size_t>(bytes) - s->m_tree.size()) return eQeBadDxfSequence;
          s->m_tree.insert(s->m_tree.end(), chunk.data(), chunk.data() + chunk.size());
        } else if (code == 1 && filer->valueIs(kEndOfBinaryData.view())) {
          ended = true;
        } else {
          return eQeBadDxfSequence;
        }
      }
      // The end text can come too early: 200 bytes announced and 127 received is an error as well.
      if (s->m_tree.size() != static_cast<std::size_t>(bytes)) return eQeBadDxfSequence;
    }
  }
  removeItself();
  return 0;
}

void QeDbSpatialIndex::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbIndex::writeDxfFields(filer);
  const QeDbSpatialIndexImpl* s = spatialImpl();
  filer->wrSubclassMarker(QeString(u"AcDbSpatialIndex"));
  for (double value : s->m_values) filer->wrDouble(40, value);
  filer->wrInt32(90, static_cast<std::int32_t>(s->m_ids.size()));
  for (const QeDbObjectId& id : s->m_ids) filer->wrObjectId(330, id);
  // This is the second group 90. The reader tells it from the id count by its place alone, so the
  // ids must stand between the two.
  filer->wrInt32(90, static_cast<std::int32_t>(s->m_tree.size()));
  constexpr std::size_t kChunk = 127;
  // A tree of 300 bytes goes out in pieces of 127, 127 and 46. An empty one writes no piece, but
  // its count 0 and the end text still follow the ids.
  for (std::size_t at = 0; at < s->m_tree.size(); at += kChunk)
    filer->wrBinaryChunk(310, s->m_tree.data() + at, std::min(kChunk, s->m_tree.size() - at));
  filer->wrString(1, kEndOfBinaryData);
}

void qedbIndexesInitClasses() {
  // The iterator classes have a test of their own, so they are registered once even if the index
  // classes are not yet there. Base classes come before those derived from them.
  if (!QeDbBlockIterator::desc()) {
    QeDbBlockIterator::rxInit();
    QeDbFilteredBlockIterator::rxInit();
  }
  if (QeDbIndex::desc()) return;
  QeDbIndex::rxInit();
  QeDbSpatialIndex::rxInit();
  QeDbLayerFilter::rxInit();
  QeDbLayerIndex::rxInit();
}

void qedbIndexesUninitClasses() {
  if (!QeDbIndex::desc()) return;
  // The reverse of the registration: derived classes go before their bases.
  QeDbLayerIndex::rxUninit();
  QeDbLayerFilter::rxUninit();
  QeDbSpatialIndex::rxUninit();
  QeDbIndex::rxUninit();
  if (QeDbBlockIterator::desc()) {
    QeDbFilteredBlockIterator::rxUninit();
    QeDbBlockIterator::rxUninit();
  }
}
