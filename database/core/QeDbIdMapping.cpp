// The id map, its iterator, the clone and translation filers, and the
// deep-clone and wblock-clone drivers.

#include "database/core/QeDbIdMapping.h"

#include <algorithm>
#include <unordered_set>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbScaleNames.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeRxClass.h"

using namespace QeDbObjectFlags;

// Copies database objects within a drawing or into another one, keeping the source-to-copy id
// pairs that let the copies refer to each other. A driver opens a transaction and clones the given
// objects; the clone filers watch the ids written out and queue the further objects to be cloned.
// The translation step then settles the clones' owners, rewrites the ids inside them through the
// map and erases those left without a place. The map is the state these steps share: a pair may
// have a null value, and its owner-translated flag tells the settling step to leave that pair
// alone.
QEDB_DEFINE_MEMBERS(QeDbIdMapping, QeRxObject, u"QeDbIdMapping", []() -> QeRxObjectPtr { return QeRxObjectPtr(QeDbIdMapping::createObject().get()); })
QEDB_DEFINE_MEMBERS(QeDbIdMappingImpl, QeDbIdMapping, u"QeDbIdMappingImpl", []() -> QeRxObjectPtr { return QeRxObjectPtr(QeDbIdMapping::createObject().get()); })
QEDB_DEFINE_MEMBERS(QeDbIdMappingIter, QeRxObject, u"QeDbIdMappingIter", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbIdMappingIterImpl, QeDbIdMappingIter, u"QeDbIdMappingIterImpl", QE_RX_NO_CONS)

void qedbIdMappingInitClasses() {
  // Base classes are registered ahead of the classes that name them as parent in the definitions
  // above.
  QeDbIdMapping::rxInit();
  QeDbIdMappingImpl::rxInit();
  QeDbIdMappingIter::rxInit();
  QeDbIdMappingIterImpl::rxInit();
}

// Runs in the reverse order of the registration, so that a derived class is gone before its base.
void qedbIdMappingUninitClasses() {
  QeDbIdMappingIterImpl::rxUninit();
  QeDbIdMappingIter::rxUninit();
  QeDbIdMappingImpl::rxUninit();
  QeDbIdMapping::rxUninit();
}

// ---------------------------------------------------------------------------
// Id map

QeDbIdMapping::QeDbIdMapping(QeDbDatabase* origDb, QeDbDatabase* destDb, int context)
    : m_origDb(origDb), m_destDb(destDb), m_context(context) {}

QeDbIdMapping::~QeDbIdMapping() = default;

// What is made is a QeDbIdMappingImpl, handed out through its base type.
QeSmartPtr<QeDbIdMapping> QeDbIdMapping::createObject() {
  return QeRxObjectImpl<QeDbIdMappingImpl, QeDbIdMapping>::createObject();
}

// Adds the pair or overwrites the one with the same key. m_pairs finds an entry by its source
// stub, m_order remembers the order of first assignment: assigning A, B and then A again leaves
// the order A, B with A's newer value. A null key throws, a null value is accepted.
void QeDbIdMapping::assign(const QeDbIdPair& pair) {
  QeDbStub* key = pair.key().stub();
  if (!key) throw QeError(eQeNullObjectId);
  auto [it, inserted] = m_pairs.try_emplace(key);
  // A deleted key still has its entry in m_pairs, so assigning it again does not list it a second
  // time.
  if (inserted) m_order.push_back(key);
  Entry& entry = it->second;
  // Counts only the change from not live to live; overwriting a live pair leaves the count as it
  // was.
  if (!entry.live) ++m_live;
  entry.value = pair.value();
  entry.cloned = pair.isCloned();
  entry.ownerXlated = pair.isOwnerXlated();
  entry.live = true;
}

// Fills in the value and flags for the key the caller put into the pair. On false the pair is left
// untouched. True says only that the key is mapped: the value can still be null, so callers that
// need a counterpart test it separately.
bool QeDbIdMapping::compute(QeDbIdPair& pair) const {
  QeDbStub* key = pair.key().stub();
  if (!key) return false;
  auto it = m_pairs.find(key);
  if (it == m_pairs.end() || !it->second.live) return false;
  pair.setValue(it->second.value);
  pair.setCloned(it->second.cloned);
  pair.setOwnerXlated(it->second.ownerXlated);
  return true;
}

// False for a null key, an unknown one or one already deleted, so that a second deletion does not
// lower the live count again.
bool QeDbIdMapping::del(const QeDbIdPair& pair) {
  QeDbStub* key = pair.key().stub();
  if (!key) return false;
  auto it = m_pairs.find(key);
  if (it == m_pairs.end() || !it->second.live) return false;
  // The key stays listed: assigned again, it keeps its first place.
  it->second = Entry();
  --m_live;
  return true;
}

// The iterator reads the map as it goes, not a snapshot, so pairs assigned during a walk are
// reached by the same walk.
QeDbIdMappingIterPtr QeDbIdMapping::makeIterator() const {
  return QeRxObjectImpl<QeDbIdMappingIterImpl, QeDbIdMappingIter>::createObject(this);
}

// Without a destination of its own the map answers with the source, as for a clone within one
// drawing. Code that must tell the two cases apart asks destDbAsSet() instead.
QeDbDatabase* QeDbIdMapping::destDb() const { return m_destDb ? m_destDb : m_origDb; }
void QeDbIdMapping::setDestDb(QeDbDatabase* db) { m_destDb = db; }
QeDbDatabase* QeDbIdMapping::origDb() const { return m_origDb; }
QeDbObjectId QeDbIdMapping::contextObjectId() const { return m_contextObject; }
int QeDbIdMapping::deepCloneContext() const { return m_context; }
int QeDbIdMapping::duplicateRecordCloning() const { return m_duplicateRecordCloning; }

// Each call gives a new filer with its own queue; the type passed here decides which kinds of
// reference that filer follows.
QeSmartPtr<QeDbDeepCloneFiler> QeDbIdMapping::deepCloneFiler() {
  return QeRxObjectImpl<QeDbDeepCloneFiler>::createObject(this, QeDbFilerType::kDeepClone);
}

QeSmartPtr<QeDbDeepCloneFiler> QeDbIdMapping::wblockCloneFiler() {
  return QeRxObjectImpl<QeDbDeepCloneFiler>::createObject(this, QeDbFilerType::kWblockClone);
}

// Every clone of a queue clones its own queue in turn. Done by recursion the
// depth would follow the depth of ownership in the drawing, which a damaged
// file makes as deep as it likes: the outermost final step drains the
// queues of all the filers opened below it instead, one object at a time.
namespace {
// One queued source object. The flag keeps the kind of filer that queued it, so that the drain
// loop later calls the matching clone method.
struct PendingClone {
  QeDbStub* stub;
  bool wblock;
};
// Set only while an outermost finishFiler runs on this thread; it points at that call's local
// list, so it must never outlive the call. The map next to it tells whose list it is.
thread_local std::vector<PendingClone>* t_pending = nullptr;
thread_local QeDbIdMapping* t_pendingMap = nullptr;
}  // namespace

// Plays two parts. Called while this map is already draining, it only moves the filer's ids to the
// pending list and returns, so the objects may not be cloned yet when the caller goes on.
// Otherwise it is the outermost call: it sets up the list and clones until nothing is left.
void QeDbIdMapping::finishFiler(QeDbDeepCloneFiler* filer) {
  if (!filer) return;
  // A clone made for another map does not join this list: it starts a drain of its own, with its
  // own map.
  if (t_pending && t_pendingMap == this) {
    QeDbObjectId id;
    filer->rewindQueue();
    while (filer->nextQueuedId(id))
      t_pending->push_back({id.stub(), filer->filerType() == QeDbFilerType::kWblockClone});
    return;
  }
  std::vector<PendingClone> pending;
  // Kept so that a drain nested inside another map's drain can hand the thread back as it found
  // it.
  std::vector<PendingClone>* outerPending = t_pending;
  QeDbIdMapping* outerMap = t_pendingMap;
  t_pending = &pending;
  t_pendingMap = this;
  try {
    // With t_pending now set, this call takes the short branch above and just copies the filer's
    // queue into the list.
    finishFiler(filer);
    // Cloning an object can append to the list, so the size is read again on each round and an
    // index is used in place of an iterator. With A and B queued and C found while cloning A, the
    // order is A, B, C.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // A copy, because a push_back during the clone call may move the vector's storage and leave
      // a reference dangling.
      const PendingClone next = pending[i];
      QeDbObjectPtr object;
      // An object that does not open is passed over. As long as its pair has a null value,
      // references to it translate to null.
      if (QeDbObjectId(next.stub).openObject(object, QeDb::kForRead) != 0 || !object) continue;
      if (next.wblock)
        object->wblockClone(*this);
      else
        object->deepClone(*this);
    }
  } catch (...) {
    // Must be put back before the exception leaves: the local list is about to be destroyed and
    // t_pending would still point at it.
    t_pending = outerPending;
    t_pendingMap = outerMap;
    throw;
  }
  t_pending = outerPending;
  t_pendingMap = outerMap;
}

// ---------------------------------------------------------------------------
// Iterator: its own read position over the map's list of keys.

void QeDbIdMappingIterImpl::start() {
  // m_position is the next key to read, m_current the key the iterator stands on, null when there
  // is none.
  m_position = 0;
  m_current = nullptr;
  advance();
}

// Moves to the next key that is still live, stepping over deleted ones. With A, B and C listed and
// B deleted, a step from A reads B at position 1, skips it, and stops on C with m_position at 3.
void QeDbIdMappingIterImpl::advance() {
  m_current = nullptr;
  while (QeDbStub* key = m_map->listedKey(m_position)) {
    ++m_position;
    QeDbIdPair pair{QeDbObjectId(key)};
    if (m_map->compute(pair)) {
      m_current = key;
      return;
    }
  }
}

// Asks the map again instead of keeping the pair, so changes made since the last step are seen.
// False with the key still filled in means that the pair was deleted while the iterator stood on
// it.
bool QeDbIdMappingIterImpl::getMap(QeDbIdPair& pair) {
  pair = QeDbIdPair(QeDbObjectId(m_current));
  if (!m_current) return false;
  return m_map->compute(pair);
}

// Stepping on from the end throws, unless a key has been added to the map since the end was
// reached.
void QeDbIdMappingIterImpl::next() {
  if (!m_current && !m_map->listedKey(m_position)) throw QeError(eQeOutOfRange);
  advance();
}

// The second test lets a walk resume when keys were appended after it ran out. The iterator then
// has no current pair, getMap() gives false and next() finds the new one, which is why the loops
// below continue on false.
bool QeDbIdMappingIterImpl::done() { return !m_current && !m_map->listedKey(m_position); }

// ---------------------------------------------------------------------------
// Clone filers

QeDbDeepCloneFiler::QeDbDeepCloneFiler(QeDbIdMapping* map, int type)
    : QeDbCopyFiler(map ? map->origDb() : nullptr, type), m_map(map) {
  // The filer holds a counted reference to the map, given back in its destructor, so the map stays
  // alive as long as the filer.
  if (m_map) m_map->addRef();
}

QeDbDeepCloneFiler::~QeDbDeepCloneFiler() {
  if (m_map) m_map->release();
}

// Reading moves a position and leaves the queue intact, which is what lets finishFiler rewind it
// and read from the start.
bool QeDbDeepCloneFiler::nextQueuedId(QeDbObjectId& id) {
  if (m_queuePosition >= m_queue.size()) return false;
  id = QeDbObjectId(m_queue[m_queuePosition++]);
  return true;
}

// Queues an object that has no counterpart yet. A pair with a value ends the matter; a missing or
// null-valued one is queued, so an id met twice before its clone exists is queued twice.
void QeDbDeepCloneFiler::queueIfUnmapped(const QeDbObjectId& id) {
  if (id.isErasedOrNull() || !m_map) return;
  QeDbIdPair pair(id);
  const bool found = m_map->compute(pair);
  if (found && !pair.value().isNull()) return;
  m_queue.push_back(id.stub());
  // Records the id with a null value while it waits. The owner flag stays off for a new pair:
  // being referred to does not give the clone an owner, so the settling step still has to find
  // one.
  m_map->assign(QeDbIdPair(id, QeDbObjectId(), found && pair.isCloned(), found && pair.isOwnerXlated()));
}

// As queueIfUnmapped, but for an id written by its owner: the pair is also marked as
// owner-translated, so the settling step will not look for another place for the clone. An object
// first reached through a pointer and already cloned is not queued again, only its flag is raised.
void QeDbDeepCloneFiler::followOwnership(const QeDbObjectId& id) {
  if (id.isErasedOrNull() || !m_map) return;
  QeDbIdPair pair(id);
  const bool found = m_map->compute(pair);
  if (found && !pair.value().isNull()) {
    if (pair.isOwnerXlated()) return;
    pair.setOwnerXlated(true);
    m_map->assign(pair);
    return;
  }
  m_queue.push_back(id.stub());
  m_map->assign(QeDbIdPair(id, found ? pair.value() : QeDbObjectId(), found && pair.isCloned(), true));
}

// The id goes to the copied data first in either mode; only what happens to the object behind it
// differs.
void QeDbDeepCloneFiler::wrSoftOwnershipId(const QeDbObjectId& id) {
  QeDbCopyFiler::wrSoftOwnershipId(id);
  if (!isWblock()) {
    followOwnership(id);
    return;
  }
  // A softly owned object is not pulled into another database by its owner.
  if (id.isErasedOrNull() || !m_map) return;
  QeDbIdPair pair(id);
  const bool found = m_map->compute(pair);
  if (found && pair.isOwnerXlated()) return;
  // Nothing is queued, but the pair is marked as owner-translated. If the object gets cloned for
  // another reason, the settling step leaves its owner alone.
  m_map->assign(QeDbIdPair(id, found ? pair.value() : QeDbObjectId(), found && pair.isCloned(), true));
}

void QeDbDeepCloneFiler::wrHardOwnershipId(const QeDbObjectId& id) {
  QeDbCopyFiler::wrHardOwnershipId(id);
  followOwnership(id);
}

// Only a wblock clone follows hard pointers, since an object in another database cannot keep
// pointing into the source. Within one database an unmapped id stays valid and rdId keeps it.
void QeDbDeepCloneFiler::wrHardPointerId(const QeDbObjectId& id) {
  QeDbCopyFiler::wrHardPointerId(id);
  if (isWblock()) queueIfUnmapped(id);
}

// A wblock filer queues kinds 1 and 3, a deep-clone filer kinds 2 and 3; kind 1, for example, is
// ignored by the latter. Other kinds are ignored by both.
void QeDbDeepCloneFiler::addReference(const QeDbObjectId& id, int kind) {
  const bool follow = isWblock() ? (kind == 1 || kind == 3) : (kind == 2 || kind == 3);
  if (follow) queueIfUnmapped(id);
}

// Hands the queue to the map, which clones it at once or, inside a running drain, leaves it to the
// outermost call.
void QeDbDeepCloneFiler::cloneQueuedObjects() {
  if (m_map) m_map->finishFiler(this);
}

// Null for a filer of any other kind, and for a null filer.
QeDbIdMapping* qedbCloneFilerIdMapping(QeDbDwgFiler* filer) {
  auto* clone = dynamic_cast<QeDbDeepCloneFiler*>(filer);
  return clone ? clone->idMapping() : nullptr;
}

// ---------------------------------------------------------------------------
// Translation filer

QeDbXlateFilerImpl::QeDbXlateFilerImpl(QeDbIdMapping* map, bool onlyAwaiting)
    : QeDbCopyFiler(map ? map->destDb() : nullptr, QeDbFilerType::kIdXlate), m_map(map), m_onlyAwaiting(onlyAwaiting) {}

// Turns each id read back into its counterpart. An id without a pair is kept if it belongs to the
// database currently set and becomes null otherwise, so a clone in another drawing keeps no id of
// the source.
QeDbObjectId QeDbXlateFilerImpl::rdId() {
  const QeDbObjectId id = rdRawId();
  if (id.isNull()) return id;
  if (m_map) {
    QeDbIdPair pair(id);
    // Being mapped is enough: a null value is returned as it is, so a reference to a dropped
    // object becomes null and does not fall through to the database test.
    if (m_map->compute(pair)) return pair.value();
  }
  return id.database() == m_database ? id : QeDbObjectId();
}

// Writes the object's fields into the filer and reads them back into the same object; on the way
// in, rdId replaces the ids.
void QeDbXlateFilerImpl::translate(QeDbObject* object) {
  if (!object) return;
  QeDbObjectImpl* impl = object->impl();
  // The flag is cleared at the end of a translation, so an object already done is not put through
  // the map a second time.
  if (m_onlyAwaiting && !impl->isFlagSet(kUntranslatedClone)) return;
  // Only ids change here, so the mark is put back to what it was, whatever reading the fields does
  // to it.
  const bool graphicsModified = impl->isFlagSet(kGraphicsModified);
  reset();
  setDatabase(m_map ? m_map->origDb() : object->database());
  object->dwgOut(this);
  rewind();
  // Writing used the source database, reading uses the destination, because rdId compares unmapped
  // ids with the database set at that moment.
  if (m_map && m_map->destDbAsSet()) setDatabase(m_map->destDbAsSet());
  object->dwgIn(this);
  impl->clearFlags(kUntranslatedClone);
  impl->setFlag(kGraphicsModified, graphicsModified);
}

// Handles the pairs marked as cloned. Pairs that only point at an existing object of the
// destination are passed over, so that object is not rewritten.
void QeDbXlateFilerImpl::translateAll(QeDbIdMapping* map) {
  m_map = map;
  if (!map) return;
  for (QeDbIdMappingIterPtr it = map->makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair) || !pair.isCloned()) continue;
    QeDbObjectPtr clone;
    const int openResult = pair.value().openObject(clone, QeDb::kForWrite, true);
    if (openResult != 0) throw QeError(openResult);
    translate(clone.get());
    QeDbObjectPtr source;
    const int sourceResult = pair.key().openObject(source, QeDb::kForRead, true);
    if (sourceResult != 0) throw QeError(sourceResult);
    QeDbObject* from = source.get();
    QeDbObject* to = clone.get();
    // Fired after the translation, so that reactors see the clone with its final references.
    qedbFireObjectEvent(
        from, [&](QeDbObjectReactor* r) { r->copied(from, to); }, [&](QeDbObject* r) { r->copied(from, to); });
  }
}

// ---------------------------------------------------------------------------
// Translation step

namespace {
// The dictionaries of named objects a clone pairs with the destination's
// only where both drawings have them.
constexpr const char16_t* kPairedWhereBothHaveThem[] = {
    u"ACAD_IMAGE_DICT",   u"ACAD_COLOR",          u"ACAD_MATERIAL",       u"ACAD_TABLESTYLE",
    u"ACAD_MLEADERSTYLE", u"ACAD_SCALELIST",      u"ACAD_VISUALSTYLE",    u"ACAD_PDFDEFINITIONS",
    u"ACAD_DWFDEFINITIONS", u"ACAD_DGNDEFINITIONS"};

// A clone whose owner is one of the source's standard dictionaries of
// named objects (styles, colours, image definitions) that the destination
// lacks: the destination gets that dictionary, empty, and the clone its
// place in it. Discarded, the clone would leave every reference to it null:
// a table without its style, a colour without its book name.
QeDbObjectId standardDictionaryMadeFor(QeDbIdMapping& idMap, const QeDbObjectId& sourceOwner) {
  QeDbDatabase* source = idMap.origDb();
  QeDbDatabase* dest = idMap.destDb();
  // Only an owner in the source of a clone between two different databases can be stood in for; a
  // null result makes the caller discard the clone.
  if (!source || !dest || source == dest || sourceOwner.isNull() || sourceOwner.database() != source) return {};
  QeDbObjectPtr sourceNamed, destNamed;
  if (source->namedObjectsDictionaryId().openObject(sourceNamed, QeDb::kForRead) != 0) return {};
  QeDbDictionaryPtr from = QeDbDictionaryPtr::cast(sourceNamed.get());
  // The owner has to be an entry of the source's named objects dictionary itself, not of one
  // deeper down.
  if (!from || !from->has(sourceOwner)) return {};
  const QeString name = from->nameAt(sourceOwner);
  if (std::none_of(std::begin(kPairedWhereBothHaveThem), std::end(kPairedWhereBothHaveThem),
                   [&](const char16_t* standard) { return name == QeString(standard); }))
    return {};
  // Scales go to the destination's scale list by their own merge; a drawing
  // without one (made from a release-12 file) gets it.
  if (name == QeString(u"ACAD_SCALELIST")) {
    const QeDbObjectId list = dest->scaleListDictionaryId(true);
    // From here on the owner is found in the map: the next clone with the same source owner does
    // not come back to this function.
    if (!list.isNull()) idMap.assign(QeDbIdPair(sourceOwner, list, false, true));
    return list;
  }
  if (dest->namedObjectsDictionaryId().openObject(destNamed, QeDb::kForWrite) != 0) return {};
  QeDbDictionaryPtr to = QeDbDictionaryPtr::cast(destNamed.get());
  // An entry of that name already in the destination is left as it is and not replaced.
  if (!to || to->has(name)) return {};
  QeDbDictionaryPtr made = QeDbDictionary::createObject();
  const QeDbObjectId id = to->putByName(name, made.get());
  // Not marked as cloned, since the dictionary is new and empty. For two table styles of one
  // missing dictionary, the first makes it and the second finds this pair.
  idMap.assign(QeDbIdPair(sourceOwner, id, false, true));
  return id;
}
}  // namespace

namespace {
// What a dropped clone owns (an extension dictionary, the records under
// it) goes with it: kept, it would stay in the destination owned by
// nothing, one more set on every clone of a material or style the
// destination has already.
void dropOwnedByDropped(QeDbIdMapping& idMap, std::unordered_set<QeDbStub*>& dropped,
                        std::vector<QeDbObjectPtr>& discarded) {
  // Repeats until a pass drops nothing, because a clone may be listed ahead of its owner. With
  // record R, dictionary D and a dropped style that owns D, which owns R, listed in the order R,
  // D, the first pass drops D, the second R, and the third ends the loop.
  for (bool more = !dropped.empty(); more;) {
    more = false;
    for (QeDbIdMappingIterPtr it = idMap.makeIterator(); !it->done(); it->next()) {
      QeDbIdPair pair;
      if (!it->getMap(pair) || !pair.isCloned() || pair.value().isNull()) continue;
      QeDbObjectPtr clone;
      if (pair.value().openObject(clone, QeDb::kForRead, true) != 0 || !clone) continue;
      // Goes on only if the owner was dropped and the clone was not yet in the set, so no clone is
      // discarded twice by this function.
      if (!dropped.count(clone->ownerId().stub()) || !dropped.insert(clone->impl()->stub()).second) continue;
      discarded.push_back(clone);
      idMap.assign(QeDbIdPair(pair.key(), QeDbObjectId(), false, true));
      more = true;
    }
  }
}
}  // namespace

// Gives a place in the destination to each clone whose owner is not settled yet. Clones that get
// none, or that give way to another object, are added to the discarded list, which the caller has
// to translate and erase. It must run before translation, since it can still change the values of
// pairs.
void qedbSettleClonedOwners(QeDbIdMapping& idMap, std::vector<QeDbObjectPtr>& discarded) {
  QeDbDatabase* dest = idMap.destDb();
  std::unordered_set<QeDbStub*> dropped;
  discarded.reserve(discarded.size() + static_cast<std::size_t>(idMap.pairCount()));
  // Scales bound for the destination's scale list are merged by name
  // together, after every other clone has its place.
  QeDbObjectId scaleList;
  if (dest) {
    QeDbObjectPtr named;
    if (dest->namedObjectsDictionaryId().openObject(named, QeDb::kForRead) == 0)
      if (QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(named.get()))
        scaleList = dictionary->getIdAt(QeString(u"ACAD_SCALELIST"));
  }
  std::vector<QeDbIdPair> scales;
  for (QeDbIdMappingIterPtr it = idMap.makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair) || !pair.isCloned() || pair.isOwnerXlated()) continue;
    QeDbObjectPtr clone;
    const int openResult = pair.value().openObject(clone, QeDb::kForWrite, true);
    if (openResult != 0) throw QeError(openResult);
    const QeDbObjectId cloneId = pair.value();
    QeDbObjectId owner = clone->ownerId();
    // The clone still names its owner in the source, so the owner is looked up in the map. An
    // owner mapped to null counts as found and ends in the throw below, not in a discard.
    if (owner.isNull() || owner.database() != dest) {
      QeDbIdPair ownerPair(owner);
      if (idMap.compute(ownerPair)) {
        owner = ownerPair.value();
      } else if (const QeDbObjectId made = standardDictionaryMadeFor(idMap, owner); !made.isNull()) {
        owner = made;
        // The destination had no scale list when the walk began; the one just made is taken over
        // so that this scale and later ones reach the merge.
        if (scaleList.isNull() && made == dest->scaleListDictionaryId(false)) scaleList = made;
      } else {
        discarded.push_back(clone);
        dropped.insert(clone->impl()->stub());
        // References to the discarded clone now translate to null, and later walks pass the pair
        // over.
        idMap.assign(QeDbIdPair(pair.key(), QeDbObjectId(), false, true));
        continue;
      }
    }
    if (owner.isNull() || owner.database() != dest) throw QeError(eQeInvalidOwnerObject);
    if (!scaleList.isNull() && owner == scaleList) {
      scales.push_back(pair);
      continue;
    }
    QeDbObjectPtr ownerObject;
    const int ownerResult = owner.openObject(ownerObject, QeDb::kForWrite, true);
    if (ownerResult != 0) throw QeError(ownerResult);
    // The pair is passed in so that it can be pointed at another object, for which the next test
    // looks.
    clone->adoptClone(pair, ownerObject.get(), idMap);
    if (pair.value() != cloneId) {
      discarded.push_back(clone);
      QeDbObjectPtr replacement;
      // If the replacement is itself a clone awaiting translation, the pair stays marked as
      // cloned. Otherwise it is an object the translator must not rewrite, so the mark is removed
      // and what the displaced clone owns is dropped with it.
      if (pair.value().openObject(replacement, QeDb::kForRead, true) != 0 || !replacement ||
          !replacement->isUntranslatedClone()) {
        pair.setCloned(false);
        dropped.insert(clone->impl()->stub());
      }
    }
    pair.setOwnerXlated(true);
    idMap.assign(pair);
  }
  // Waits for the end of the walk, when the set holds all the clones dropped by it.
  dropOwnedByDropped(idMap, dropped, discarded);
  if (!scales.empty()) qedbMergeClonedScales(scaleList, scales, idMap, discarded);
}

// Settles owners first, because translation copies the pairs' values into the clones and needs
// them final. Discarded clones are then translated, erased and marked so that they do not come
// back.
void qedbXlateClonedObjects(QeDbIdMapping& idMap) {
  std::vector<QeDbObjectPtr> discarded;
  qedbSettleClonedOwners(idMap, discarded);
  QeStaticRxObject<QeDbXlateFilerImpl> xlate(&idMap, true);
  xlate.translateAll(&idMap);
  QeDbDatabase* dest = idMap.destDb();
  QeStaticRxObject<OwnerIdUpdateFiler> ownerUpdate(dest, QeDbObjectId());
  while (!discarded.empty()) {
    QeDbObjectPtr clone = discarded.back();
    discarded.pop_back();
    try {
      // Translated first, so that the fields written to the next filer no longer carry the
      // source's ids.
      xlate.translate(clone.get());
      clone->writeDwgFields(&ownerUpdate);
    } catch (const QeError&) {
      // The object is leaving anyway, so an error here does not stop the operation: the clone is
      // still erased below.
      clone->impl()->clearPersistentReactors();
    }
    if (QeDbStub* stub = clone->impl()->stub()) {
      // The clone has no place: it leaves the destination for good.
      if (!clone->isErased()) clone->setErased(true);
      stub->setFlags(QeDbStubFlags::kPermanentlyErased);
    }
  }
  idMap.setOperationOpen(false);
}

// ---------------------------------------------------------------------------
// Drivers

namespace {
// Does nothing when the event service is missing or of another type.
void fireEvent(const std::function<void(QeRxEventReactor*)>& call) {
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  if (auto* events = dynamic_cast<QeRxEventImpl*>(service.get())) events->fireEach(call);
}

// A null id and a failed open give the same null result, so callers can skip the object with one
// test.
QeDbObjectPtr openForRead(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return QeDbObjectPtr();
  return object;
}

// A clone that came back, or one made earlier as part of another object,
// goes to the given owner.
void placeUnderOwner(QeDbObject* source, const QeDbObjectPtr& clone, const QeDbObjectId& ownerId,
                     QeDbIdMapping& idMap) {
  if (clone) {
    clone->setOwnerId(ownerId);
    return;
  }
  QeDbIdPair pair(QeDbObjectId(source->impl()->stub()));
  // No clone came back, but an earlier one may exist. It is moved only while its owner is
  // unsettled; a clone made as an owned part of another object has the flag set and stays there.
  if (idMap.compute(pair) && pair.isCloned() && !pair.isOwnerXlated() && !pair.value().isNull())
    if (QeDbStub* stub = pair.value().stub()) stub->setOwnerId(ownerId);
}

void openOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) { qedbOpenCloneOperation(idMap, dest); }

void finishOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) {
  qedbTranslateCloneOperation(idMap);
  qedbCloseCloneOperation(idMap, dest);
}

void abortOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) { qedbAbortCloneOperation(idMap, dest); }
}  // namespace

// A map whose operation was closed by an earlier call is opened again, so
// that every call that translates ends a transaction it started.
void qedbOpenCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) {
  fireEvent([&](QeRxEventReactor* r) { r->beginDeepClone(dest, idMap); });
  dest->startTransaction();
  // Set last, so that the flag is true only once the transaction has been started.
  idMap.setOperationOpen(true);
}

// Separate from closing, so that a caller which deferred translation can run this step itself
// before it closes the operation.
void qedbTranslateCloneOperation(QeDbIdMapping& idMap) {
  fireEvent([&](QeRxEventReactor* r) { r->beginDeepCloneXlation(idMap); });
  qedbXlateClonedObjects(idMap);
}

void qedbCloseCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) {
  idMap.setOperationOpen(false);
  dest->endTransaction();
  fireEvent([&](QeRxEventReactor* r) { r->endDeepClone(idMap); });
}

// Reactors hear of the abort in any case; the transaction is undone only if the operation is still
// open and one is active.
void qedbAbortCloneOperation(QeDbIdMapping& idMap, QeDbDatabase* dest) {
  fireEvent([&](QeRxEventReactor* r) { r->abortDeepClone(idMap); });
  if (!idMap.isOperationOpen()) return;
  idMap.setOperationOpen(false);
  if (dest && dest->numActiveTransactions() > 0) dest->abortTransaction();
}

// Clones the objects within one database and puts them under the given owner. With deferred
// translation the operation stays open: a first call that defers and a second with the same map
// that does not share one transaction, and references between both sets of objects are translated
// together.
void qedbDeepCloneObjects(QeDbDatabase* db, const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                          QeDbIdMapping& idMap, bool deferTranslation) {
  if (ownerId.isNull()) throw QeError(eQeOwnerNotSet);
  if (ownerId.database() != db) throw QeError(eQeWrongDatabase);
  // A map stays bound to the source it was first used with.
  if (idMap.origDb() && idMap.origDb() != db) throw QeError(eQeWrongDatabase);
  if (!idMap.origDb()) {
    idMap.setOrigDb(db);
    idMap.setDestDb(db);
  }
  QeDbDatabase* dest = idMap.destDb();
  if (!idMap.isOperationOpen()) openOperation(idMap, dest);
  try {
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr object = openForRead(id);
      if (!object) continue;
      QeDbObjectPtr clone = object->deepClone(idMap);
      placeUnderOwner(object.get(), clone, ownerId, idMap);
    }
    if (deferTranslation) return;
    finishOperation(idMap, dest);
  } catch (...) {
    // Also undoes what earlier deferred calls with this map did, as it all lies in the same
    // transaction.
    abortOperation(idMap, dest);
    throw;
  }
}

// Clones objects into the database of the given owner. The map has to be unbound or already lead
// to that database. The duplicate handling is checked on each call but stored in the map only by
// the first one.
void qedbWblockCloneObjects(QeDbDatabase* db, const QeDbObjectIdArray& ids, const QeDbObjectId& ownerId,
                            QeDbIdMapping& idMap, int duplicateHandling, bool deferTranslation) {
  if (ownerId.isNull()) throw QeError(eQeOwnerNotSet);
  QeDbDatabase* ownerDb = ownerId.database();
  if (QeDbDatabase* dest = idMap.destDb()) {
    if (dest != ownerDb) throw QeError(eQeWrongDatabase);
  } else {
    idMap.setDestDb(ownerDb);
  }
  QeDbDatabase* dest = idMap.destDb();
  if (!dest) throw QeError(eQeNoDatabase);
  switch (duplicateHandling) {
    case 1:
    case 2:
    case 4:
    case 5:
      break;
    default:
      throw QeError(eQeInvalidInput);
  }
  // Null on the first call with this map; remembered because the source is set just below.
  QeDbDatabase* sourceBefore = idMap.origDb();
  if (!sourceBefore) {
    // Only the plain deep-clone context is replaced; one the caller chose on purpose stays.
    if (idMap.deepCloneContext() == QeDbCloneContext::kDeepClone) idMap.setDeepCloneContext(QeDbCloneContext::kWblock);
    idMap.setDuplicateRecordCloning(duplicateHandling);
    idMap.setOrigDb(db);
    // A map whose destination fell back to its (unset) source gets it now.
    if (!idMap.destDbAsSet()) idMap.setDestDb(dest);
  }
  if (!idMap.isOperationOpen()) openOperation(idMap, dest);
  try {
    // Comes before the cloning, so that references to standard tables and records find a
    // counterpart and are not queued for cloning.
    qedbMapStandardObjects(idMap);
    if (sourceBefore != db) fireEvent([&](QeRxEventReactor* r) { r->beginWblockObjects(db, idMap); });
    for (const QeDbObjectId& id : ids) {
      QeDbObjectPtr object = openForRead(id);
      if (!object) continue;
      const QeDbObjectId sourceOwner = object->ownerId();
      if (!sourceOwner.isNull()) {
        QeDbIdPair ownerPair(sourceOwner);
        // Lets the settling step turn the source owner into the given one. A pair that already has
        // a value, such as model space from the standard objects, is not overwritten; the clone is
        // then placed directly below.
        if (!idMap.compute(ownerPair) || ownerPair.value().isNull())
          idMap.assign(QeDbIdPair(sourceOwner, ownerId, false, true));
      }
      QeDbObjectPtr clone = object->wblockClone(idMap);
      placeUnderOwner(object.get(), clone, ownerId, idMap);
    }
    if (deferTranslation) return;
    finishOperation(idMap, dest);
  } catch (...) {
    abortOperation(idMap, dest);
    throw;
  }
}

namespace {
bool presentId(const QeDbObjectId& id) { return !id.isErasedOrNull(); }

// The pair is neither cloned nor in need of an owner, so settling and translation leave the
// destination object alone. A null destination is recorded too.
void mapPair(QeDbIdMapping& idMap, const QeDbObjectId& source, const QeDbObjectId& dest) {
  if (source.isNull()) return;
  idMap.assign(QeDbIdPair(source, dest, false, true));
}

QeDbObjectId namedEntry(QeDbDatabase* db, const char16_t* name) {
  QeDbObjectPtr object = openForRead(db->namedObjectsDictionaryId());
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  return dictionary ? dictionary->getIdAt(QeString(name)) : QeDbObjectId();
}

// Declared ahead because the next function needs it; the body follows that function.
QeDbObjectId defaultEntryOf(const QeDbObjectId& dictionaryId);
}  // namespace

// Pairs the tables, dictionaries and standard records of two different databases, so that clones
// use those of the destination. Nothing is done for a map without a destination of its own or with
// the source as destination.
void qedbMapStandardObjects(QeDbIdMapping& idMap) {
  QeDbDatabase* source = idMap.origDb();
  QeDbDatabase* dest = idMap.destDbAsSet();
  if (!dest || source == dest) return;
  if (!source) throw QeError(eQeNoDatabase);
  {
    // If the source database object itself is mapped as cloned, the standard pairs are not laid
    // over that map.
    QeDbIdPair whole(QeDbObjectId(QeDbDatabase::getImpl(source)->stub()));
    if (!whole.key().isNull() && idMap.compute(whole) && whole.isCloned()) return;
  }
  const bool wblockContext = idMap.deepCloneContext() == QeDbCloneContext::kWblock;
  // Records and entries are looked up only where both databases have the
  // table or dictionary that holds them.
  auto both = [&](QeDbObjectId (QeDbDatabase::*table)() const) {
    return !(source->*table)().isErasedOrNull() && !(dest->*table)().isErasedOrNull();
  };
  mapPair(idMap, source->layerTableId(), dest->layerTableId());
  if (both(&QeDbDatabase::layerTableId)) {
    if (presentId(source->layerZeroId())) mapPair(idMap, source->layerZeroId(), dest->layerZeroId());
    if (presentId(source->defpointsLayerId()))
      mapPair(idMap, source->defpointsLayerId(), dest->defpointsLayerId(true));
  }
  mapPair(idMap, source->blockTableId(), dest->blockTableId());
  if (both(&QeDbDatabase::blockTableId)) {
    mapPair(idMap, source->modelSpaceId(), dest->modelSpaceId());
    // In the wblock context paper space is left unpaired here.
    if (!wblockContext) mapPair(idMap, source->paperSpaceId(), dest->paperSpaceId());
  }
  mapPair(idMap, source->linetypeTableId(), dest->linetypeTableId());
  if (both(&QeDbDatabase::linetypeTableId)) {
    mapPair(idMap, source->continuousLinetypeId(), dest->continuousLinetypeId());
    mapPair(idMap, source->byLayerLinetypeId(), dest->byLayerLinetypeId());
    mapPair(idMap, source->byBlockLinetypeId(), dest->byBlockLinetypeId());
  }
  mapPair(idMap, source->dimStyleTableId(), dest->dimStyleTableId());
  mapPair(idMap, source->regAppTableId(), dest->regAppTableId());
  if (both(&QeDbDatabase::regAppTableId)) mapPair(idMap, source->regAppAcadId(), dest->regAppAcadId());
  mapPair(idMap, source->textStyleTableId(), dest->textStyleTableId());
  mapPair(idMap, source->viewTableId(), dest->viewTableId());
  mapPair(idMap, source->viewportTableId(), dest->viewportTableId());
  mapPair(idMap, source->ucsTableId(), dest->ucsTableId());
  mapPair(idMap, source->namedObjectsDictionaryId(), dest->namedObjectsDictionaryId());
  // The dictionaries below are entries of the named objects dictionary, so both databases must
  // have one.
  if (!both(&QeDbDatabase::namedObjectsDictionaryId)) return;
  // The destination is called with true only once the source is known to have the dictionary; the
  // same holds for the ones that follow.
  if (presentId(source->groupDictionaryId())) mapPair(idMap, source->groupDictionaryId(), dest->groupDictionaryId(true));
  if (presentId(source->layoutDictionaryId()))
    mapPair(idMap, source->layoutDictionaryId(), dest->layoutDictionaryId(true));
  if (presentId(source->plotSettingsDictionaryId()))
    mapPair(idMap, source->plotSettingsDictionaryId(), dest->plotSettingsDictionaryId(true));
  if (presentId(source->plotStyleNameDictionaryId())) {
    mapPair(idMap, source->plotStyleNameDictionaryId(), dest->plotStyleNameDictionaryId(true));
    const QeDbObjectId sourceDefault = defaultEntryOf(source->plotStyleNameDictionaryId());
    // The default entries are paired with each other whatever their names; the value is null if
    // the destination's dictionary has no default.
    if (!sourceDefault.isNull()) mapPair(idMap, sourceDefault, defaultEntryOf(dest->plotStyleNameDictionaryId()));
  }
  if (presentId(source->mlineStyleDictionaryId()))
    mapPair(idMap, source->mlineStyleDictionaryId(), dest->mlineStyleDictionaryId(true));
  // A name missing from the destination stays unpaired here; standardDictionaryMadeFor supplies
  // the dictionary later, if a clone turns out to need it.
  for (const char16_t* name : kPairedWhereBothHaveThem) {
    const QeDbObjectId from = namedEntry(source, name);
    const QeDbObjectId to = namedEntry(dest, name);
    if (presentId(from) && presentId(to)) mapPair(idMap, from, to);
  }
}

namespace {
// The default entry of a dictionary with default; null for any other.
QeDbObjectId defaultEntryOf(const QeDbObjectId& dictionaryId) {
  QeDbObjectPtr object = openForRead(dictionaryId);
  auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(object.get());
  return withDefault ? withDefault->defaultId() : QeDbObjectId();
}
}  // namespace
