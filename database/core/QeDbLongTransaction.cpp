/*
 * Keeps the state of a long transaction: a work set of object ids with flag bytes, an id map from
 * source objects to their clones, and the block and layer ids needed to go back. beginOnReference
 * moves a reference to a temporary locked layer and hides the sources of primary members; separate
 * methods later reverse each part. The work set and most ids travel through the undo filer as
 * fields, while the id map goes into opcode records that applyUndoRecord replays, each replay
 * writing the record for the opposite direction.
 */
#include "database/core/QeDbLongTransaction.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeLongTransaction() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbLongTransaction, QeDbLongTransactionImpl>::createInstance());
}

// The result borrows from the argument, so the caller's smart pointer must stay alive while the
// entity is used.
QeDbEntity* asEntityOrThrow(const QeDbObjectPtr& object) {
  auto* entity = dynamic_cast<QeDbEntity*>(object.get());
  if (!entity) throw QeError(eQeNotThatKindOfClass);
  return entity;
}

bool has(std::uint8_t flags, std::uint8_t bit) { return (flags & bit) != 0; }

// The database an undo record names, as the record holds it: an address,
// pointer-sized.
void writeDatabase(QeDbDwgFiler* filer, const QeDbDatabase* db) {
  filer->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(db)));
}
QeDbDatabase* readDatabase(QeDbDwgFiler* filer) {
  // The address has a meaning only inside the running process and while that database exists.
  return reinterpret_cast<QeDbDatabase*>(static_cast<std::uintptr_t>(filer->rdInt64()));
}

// A null id gives a null database; a record holding null is replayed without touching another
// database.
QeDbDatabase* databaseOf(const QeDbObjectId& id) { return id.isNull() ? nullptr : id.database(); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLongTransaction, QeDbObject, u"AcDbLongTransaction", &makeLongTransaction)

void qedbLongTransactionInitClasses() { QeDbLongTransaction::rxInit(); }
void qedbLongTransactionUninitClasses() { QeDbLongTransaction::rxUninit(); }

// The pairs are collected first because their count has to precede them. A null map is written as
// count 0 and therefore reads back as an empty map, not as null.
void qedbWriteIdMappingUndo(QeDbDwgFiler* filer, const QeDbIdMapping* map) {
  std::vector<QeDbIdPair> pairs;
  if (map)
    for (QeDbIdMappingIterPtr it = map->makeIterator(); !it->done(); it->next()) {
      QeDbIdPair pair;
      if (it->getMap(pair)) pairs.push_back(pair);
    }
  filer->wrInt32(static_cast<std::int32_t>(pairs.size()));
  for (const QeDbIdPair& pair : pairs) {
    filer->wrSoftPointerId(pair.key());
    filer->wrSoftPointerId(pair.value());
    filer->wrBool(pair.isCloned());
    filer->wrBool(pair.isOwnerXlated());
  }
}

// Only the pairs are restored, in the order they were written; the databases, context and
// duplicate rule are those of a new map.
QeDbIdMappingPtr qedbReadIdMappingUndo(QeDbDwgFiler* filer) {
  QeDbIdMappingPtr map = QeDbIdMapping::createObject();
  const std::int32_t count = filer->rdInt32();
  for (std::int32_t i = 0; i < count; ++i) {
    const QeDbObjectId key = filer->rdSoftPointerId();
    const QeDbObjectId value = filer->rdSoftPointerId();
    const bool cloned = filer->rdBool();
    const bool ownerXlated = filer->rdBool();
    // All four values are consumed before this test, so a null key is dropped without shifting the
    // pairs after it. Passed on, it would make assign raise eQeNullObjectId.
    if (!key.isNull()) map->assign(QeDbIdPair(key, value, cloned, ownerXlated));
  }
  return map;
}

// ---------------------------------------------------------------------------
// Properties

QeDbLongTransactionImpl::~QeDbLongTransactionImpl() {
  // The map's pairs lead into the origin's database: it goes last.
  idMapping.release();
  // Balances the addRef of holdOriginDatabase.
  if (originDatabase) originDatabase->release();
}

QeDbLongTransactionImpl* QeDbLongTransaction::transactionImpl() const {
  // The cast is unchecked and relies on the factory pairing this class with
  // QeDbLongTransactionImpl.
  return static_cast<QeDbLongTransactionImpl*>(impl());
}

int QeDbLongTransaction::type() const {
  checkOpenForRead();
  return transactionImpl()->transactionType;
}
void QeDbLongTransaction::setType(int type) {
  checkOpenForWrite();
  transactionImpl()->transactionType = type;
}
QeDbObjectId QeDbLongTransaction::originBlockId() const {
  checkOpenForRead();
  return transactionImpl()->originBlockId;
}
void QeDbLongTransaction::setOriginBlockId(const QeDbObjectId& id) {
  checkOpenForWrite();
  transactionImpl()->originBlockId = id;
}
QeDbObjectId QeDbLongTransaction::destinationBlockId() const {
  checkOpenForRead();
  return transactionImpl()->destinationBlockId;
}
void QeDbLongTransaction::setDestinationBlockId(const QeDbObjectId& id) {
  checkOpenForWrite();
  transactionImpl()->destinationBlockId = id;
}
QeDbObjectId QeDbLongTransaction::referenceId() const {
  checkOpenForRead();
  return transactionImpl()->referenceId;
}
QeDbObjectId QeDbLongTransaction::referenceLayerId() const {
  checkOpenForRead();
  return transactionImpl()->referenceLayerId;
}
QeDbObjectId QeDbLongTransaction::savedCurrentLayerId() const {
  checkOpenForRead();
  return transactionImpl()->savedCurrentLayerId;
}
void QeDbLongTransaction::setSavedCurrentLayerId(const QeDbObjectId& id) {
  checkOpenForWrite();
  transactionImpl()->savedCurrentLayerId = id;
}
QeDbIdMapping* QeDbLongTransaction::idMapping() const {
  checkOpenForRead();
  return transactionImpl()->idMapping.get();
}
// Expects a counted map: a QeDbIdMapping on the stack ignores addRef, so holding it here would not
// extend its life.
void QeDbLongTransaction::setIdMapping(QeDbIdMapping* map) {
  checkOpenForWrite();
  transactionImpl()->idMapping = map;
}

// Holds a reference on a foreign origin database until another replaces it, null is passed or this
// object is destroyed. The object's own database is not counted, since an object inside it would
// then keep it alive.
void QeDbLongTransaction::holdOriginDatabase(QeDbDatabase* db) {
  checkOpenForWrite();
  QeDbLongTransactionImpl* lt = transactionImpl();
  if (db == database() || db == lt->originDatabase) return;
  if (db) db->addRef();
  if (lt->originDatabase) lt->originDatabase->release();
  lt->originDatabase = db;
}

QeDbDatabase* QeDbLongTransaction::originDatabase() const {
  checkOpenForRead();
  return transactionImpl()->originDatabase;
}

// The flags are written in both cases, 0 for an id outside the set; the return value tells a
// member without flags from a non-member.
bool QeDbLongTransaction::workSetFlags(const QeDbObjectId& id, std::uint8_t& flags) const {
  checkOpenForRead();
  const auto& workSet = transactionImpl()->workSet;
  auto it = workSet.find(id);
  flags = it == workSet.end() ? 0 : it->second;
  return it != workSet.end();
}

// Replaces the whole byte and adds the id if it is new. To set one bit, read the present flags
// first and combine them.
void QeDbLongTransaction::setWorkSetFlags(const QeDbObjectId& id, std::uint8_t flags) {
  checkOpenForWrite();
  transactionImpl()->workSet[id] = flags;
}

const std::map<QeDbObjectId, std::uint8_t>& QeDbLongTransaction::workSet() const {
  checkOpenForRead();
  return transactionImpl()->workSet;
}

// ---------------------------------------------------------------------------
// Operations

void QeDbLongTransaction::beginOnReference(const QeDbObjectId& referenceId) {
  checkOpenForWrite();
  QeDbLongTransactionImpl* lt = transactionImpl();
  // The work set and the id map must be filled before this call, or no source object gets hidden.
  lt->referenceId = referenceId;
  // Without a valid reference there is no layer to move or restore, and the sources stay visible
  // as well.
  if (!referenceId.isValid()) {
    lt->referenceLayerId = QeDbObjectId();
    return;
  }
  QeDbObjectPtr referenceObject = referenceId.openObjectOrThrow(QeDb::kForRead);
  QeDbEntity* reference = asEntityOrThrow(referenceObject);
  // Must be read before setLayer below replaces it; restoreReferenceLayer puts this id back.
  lt->referenceLayerId = reference->layerId();
  const QeString layerName = reference->layer();
  // Closed here because the same reference is opened again for write further down.
  referenceObject.release();

  QeDbObjectPtr tableObject = database()->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeDbLayerTableRecordPtr layer = QeDbLayerTableRecord::createObject();
  QeString name;
  // Takes the first free number: for a reference on layer Walls, if Walls-RefEdit0 exists already,
  // the name becomes Walls-RefEdit1.
  for (int n = 0;; ++n) {
    name.format(u"%ls-RefEdit%d", layerName.c_str(), n);
    if (!table->has(name)) break;
  }
  layer->setName(name);
  if (auto* record = dynamic_cast<QeDbLayerRecord*>(layer.get())) record->setLocked(true);
  const QeDbObjectId layerId = table->add(layer.get());
  layer.release();
  tableObject.release();

  // The reference alone: its attributes keep their own layers, which the
  // way back could not tell.
  QeDbObjectPtr writable = referenceId.openObjectOrThrow(QeDb::kForWrite);
  asEntityOrThrow(writable)->setLayer(layerId, false, false);
  writable.release();

  // Without a map the sources are unknown, but the layer change above stands.
  if (!lt->idMapping) return;
  for (QeDbIdMappingIterPtr it = lt->idMapping->makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair)) continue;
    // The work set is keyed by clone ids, so the lookup goes by the pair's value, while the object
    // to hide is the pair's key. Pairs whose clone is not a primary member, such as things cloned
    // along with it, are passed over.
    auto entry = lt->workSet.find(pair.value());
    if (entry == lt->workSet.end() || !has(entry->second, QeDbWorkSetFlag::kPrimary)) continue;
    QeDbObjectPtr source = pair.key().openObjectOrThrow(QeDb::kForWrite);
    asEntityOrThrow(source)->setVisibility(1, true);
  }
}

// Reverses the hiding done by beginOnReference. Sources whose clone carries kWasInvisible stay
// hidden, as they were not visible before. beginOnReference does not set that flag itself, so it
// has to be in the work set already.
void QeDbLongTransaction::showSourceObjects() {
  checkOpenForRead();
  QeDbLongTransactionImpl* lt = transactionImpl();
  if (!lt->idMapping) return;
  for (QeDbIdMappingIterPtr it = lt->idMapping->makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair)) continue;
    auto entry = lt->workSet.find(pair.value());
    if (entry == lt->workSet.end() || !has(entry->second, QeDbWorkSetFlag::kPrimary) ||
        has(entry->second, QeDbWorkSetFlag::kWasInvisible))
      continue;
    QeDbObjectPtr source = pair.key().openObjectOrThrow(QeDb::kForWrite);
    asEntityOrThrow(source)->setVisibility(0, true);
  }
}

void QeDbLongTransaction::restoreReferenceLayer() {
  checkOpenForRead();
  QeDbLongTransactionImpl* lt = transactionImpl();
  if (!lt->referenceId.isValid()) return;
  QeDbObjectPtr referenceObject = lt->referenceId.openObjectOrThrow(QeDb::kForWrite);
  QeDbEntity* reference = asEntityOrThrow(referenceObject);
  // Whatever layer the reference is on now is taken to be the temporary one and erased. Call this
  // once per beginOnReference: a second call would find the original layer here.
  const QeDbObjectId temporary = reference->layerId();
  // The opened layer record is let go at the end of this statement, before the reference changes
  // layer.
  if (!temporary.isErasedOrNull()) temporary.openObjectOrThrow(QeDb::kForWrite)->erase();
  reference->setLayer(lt->referenceLayerId, false, false);
}

// Leaves out members flagged kRemoved and, if keepMarked is set, those flagged kKeep. The work set
// itself is not changed, so erased ids remain listed.
void QeDbLongTransaction::eraseWorkSet(bool keepMarked) {
  checkOpenForRead();
  for (const auto& [id, flags] : transactionImpl()->workSet) {
    if (has(flags, QeDbWorkSetFlag::kRemoved) || (keepMarked && has(flags, QeDbWorkSetFlag::kKeep))) continue;
    QeDbObjectPtr object;
    // The true lets erased objects open too, so they reach the isErased test below. An id that
    // cannot be opened is skipped and does not stop the loop.
    if (id.openObject(object, QeDb::kForWrite, true) != 0 || !object) continue;
    if (!object->isErased()) object->erase();
  }
}

void QeDbLongTransaction::restoreCurrentLayer() {
  checkOpenForRead();
  QeDbLongTransactionImpl* lt = transactionImpl();
  if (lt->transactionType != 1 || lt->savedCurrentLayerId.isErasedOrNull() || !lt->idMapping) return;
  QeDbDatabase* db = databaseOf(lt->destinationBlockId);
  if (!db) return;
  // The current layer is looked up as a key of the map, that is, as a source. The saved layer
  // comes back only if that key has a cloned pair; any other current layer is left as it is.
  QeDbIdPair pair(db->getCLAYER());
  if (lt->idMapping->compute(pair) && pair.isCloned()) db->setCLAYER(lt->savedCurrentLayerId);
}

bool QeDbLongTransaction::isInWorkSet(const QeDbObjectId& id, bool withRemoved) const {
  checkOpenForRead();
  const auto& workSet = transactionImpl()->workSet;
  auto it = workSet.find(id);
  if (it == workSet.end()) return false;
  // Without withRemoved a member counts only if it is neither flagged kRemoved nor erased; with
  // it, being listed is enough.
  if (!withRemoved && (has(it->second, QeDbWorkSetFlag::kRemoved) || id.isErasedOrNull())) return false;
  return true;
}

// The iterator walks the live work set, not a copy, and holds a pointer to this object so that the
// set outlives the walk. Reading the fields back from an undo filer clears the set and invalidates
// the position.
QeDbLongTransWorkSetIteratorPtr QeDbLongTransaction::newWorkSetIterator(bool withRemoved, bool withNonPrimary) const {
  checkOpenForRead();
  QeDbLongTransWorkSetIteratorPtr it(
      new QeRxObjectImpl<QeDbLongTransWorkSetIterator>(&transactionImpl()->workSet,
                                                       QeDbObjectPtr(const_cast<QeDbLongTransaction*>(this))),
      kQeAdoptRef);
  it->start(withRemoved, withNonPrimary);
  return it;
}

// ---------------------------------------------------------------------------
// Undo

namespace {

// Starts an undo record with the class, the opcode and the database, in the order applyUndoRecord
// expects; the caller appends any pairs. Null means there is no undo filer and nothing was
// recorded.
QeDbUndoFiler* beginUndo(QeDbLongTransaction* lt, std::int16_t opcode, const QeDbDatabase* db) {
  if (QeDbDatabaseModelState* state = qedbModelState(lt->database())) state->undoFlags |= QeDbUndoFlags::kForce;
  lt->checkOpenForWrite(false, true);
  QeDbUndoFiler* filer = lt->undoFilerForWrite();
  if (!filer) return nullptr;
  filer->wrClass(QeDbLongTransaction::desc());
  filer->wrInt16(opcode);
  writeDatabase(filer, db);
  return filer;
}

}  // namespace

// Writes no pairs: undoing a check-out finds the map still in memory and saves it then for the
// redo.
void QeDbLongTransaction::recordCheckOut() {
  beginUndo(this, kCheckOut, databaseOf(transactionImpl()->originBlockId));
}

// Writes the pairs as well, so it must run while the map is still set.
void QeDbLongTransaction::recordCheckIn() {
  if (QeDbUndoFiler* filer = beginUndo(this, kCheckIn, databaseOf(transactionImpl()->originBlockId)))
    qedbWriteIdMappingUndo(filer, transactionImpl()->idMapping.get());
}

void QeDbLongTransaction::applyUndoRecord(QeDbDwgFiler* filer, QeRxClass* cls) {
  if (cls != QeDbLongTransaction::desc()) {
    QeDbObject::applyUndoRecord(filer, cls);
    return;
  }
  QeDbLongTransactionImpl* lt = transactionImpl();
  const std::int16_t opcode = filer->rdInt16();
  QeDbDatabase* recorded = readDatabase(filer);
  // Only a different database is told to undo or redo its own step; this one is already replaying.
  const bool other = recorded && recorded != database();
  switch (opcode) {
    case kCheckOut:
      // The pairs are saved before the map is dropped, because the kCheckOut record does not hold
      // them and a redo could not rebuild them.
      if (QeDbUndoFiler* redo = beginUndo(this, kCheckOutRedo, recorded)) qedbWriteIdMappingUndo(redo, lt->idMapping.get());
      lt->idMapping.release();
      if (other) recorded->undo();
      break;
    case kCheckIn:
      if (other) recorded->undo();
      lt->idMapping = qedbReadIdMappingUndo(filer);
      // Needs no pairs: the map has just been restored, and the redo takes it from memory.
      beginUndo(this, kCheckInRedo, recorded);
      break;
    case kCheckInRedo:
      // Has to come before the release below, since it writes the pairs of the live map for the
      // next undo.
      recordCheckIn();
      lt->idMapping.release();
      if (other) recorded->redo();
      break;
    case kCheckOutRedo:
      if (other) recorded->redo();
      // Takes back the pairs saved when the check-out was undone, then writes a plain kCheckOut
      // record, so undo and redo can alternate.
      lt->idMapping = qedbReadIdMappingUndo(filer);
      recordCheckOut();
      break;
    // An unknown opcode changes nothing.
    default:
      break;
  }
}

// Erasing drops the map, and reversing the erase does not bring it back here.
int QeDbLongTransaction::onErase(bool erasing) {
  if (erasing) transactionImpl()->idMapping.release();
  return QeDbObject::onErase(erasing);
}

// ---------------------------------------------------------------------------
// Filing: only the undo filer carries the state.

void QeDbLongTransaction::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  if (filer->filerType() != QeDbFilerType::kUndo) return;
  QeDbLongTransactionImpl* lt = transactionImpl();
  // The filed set replaces the present one; without the clear, members added since would survive
  // an undo.
  lt->workSet.clear();
  const std::int32_t count = filer->rdInt32();
  for (std::int32_t i = 0; i < count; ++i) {
    // The id is read in its own statement because, in a single assignment, the right side with the
    // flags would be read first and the order of the filer broken.
    const QeDbObjectId id = filer->rdSoftPointerId();
    lt->workSet[id] = filer->rdUInt8();
  }
  // The saved current layer, the id map and the held origin database are not among the filed
  // fields, so an undo of the fields leaves them as they are.
  lt->originBlockId = filer->rdSoftPointerId();
  lt->destinationBlockId = filer->rdSoftPointerId();
  lt->referenceId = filer->rdSoftPointerId();
  lt->referenceLayerId = filer->rdSoftPointerId();
  lt->transactionType = filer->rdInt32();
}

void QeDbLongTransaction::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  if (filer->filerType() != QeDbFilerType::kUndo) return;
  const QeDbLongTransactionImpl* lt = transactionImpl();
  // The count comes first and the sequence must match readDwgFields exactly, since the values
  // carry no tags.
  filer->wrInt32(static_cast<std::int32_t>(lt->workSet.size()));
  for (const auto& [id, flags] : lt->workSet) {
    filer->wrSoftPointerId(id);
    filer->wrUInt8(flags);
  }
  filer->wrSoftPointerId(lt->originBlockId);
  filer->wrSoftPointerId(lt->destinationBlockId);
  filer->wrSoftPointerId(lt->referenceId);
  filer->wrSoftPointerId(lt->referenceLayerId);
  filer->wrInt32(lt->transactionType);
}

// ---------------------------------------------------------------------------
// Work-set iterator

void QeDbLongTransWorkSetIterator::start(bool withRemoved, bool withNonPrimary) {
  // The filters are stored before skip uses them. Calling start again rewinds the walk, with other
  // filters if wanted.
  m_withRemoved = withRemoved;
  m_withNonPrimary = withNonPrimary;
  m_position = m_workSet->begin();
  skip();
}

// At the end this does nothing. Otherwise it must step before skipping, because skip stays on an
// entry that already matches.
void QeDbLongTransWorkSetIterator::next() {
  if (done()) return;
  ++m_position;
  skip();
}

void QeDbLongTransWorkSetIterator::skip() {
  for (; !done(); ++m_position) {
    const std::uint8_t flags = m_position->second;
    // Both conditions must hold: a primary member flagged kRemoved appears only with withRemoved,
    // a plain secondary one only with withNonPrimary, and a removed secondary one only with both.
    // Erased objects are not filtered out; isErased tells them.
    if ((has(flags, QeDbWorkSetFlag::kPrimary) || m_withNonPrimary) &&
        (!has(flags, QeDbWorkSetFlag::kRemoved) || m_withRemoved))
      return;
  }
}

QeDbObjectId QeDbLongTransWorkSetIterator::objectId() const { return done() ? QeDbObjectId() : m_position->first; }
// Past the end the id is null, so this gives true, whereas isRemoved and isPrimary give false
// there.
bool QeDbLongTransWorkSetIterator::isErased() const { return objectId().isErasedOrNull(); }
bool QeDbLongTransWorkSetIterator::isRemoved() const {
  return !done() && has(m_position->second, QeDbWorkSetFlag::kRemoved);
}
bool QeDbLongTransWorkSetIterator::isPrimary() const {
  return !done() && has(m_position->second, QeDbWorkSetFlag::kPrimary);
}
