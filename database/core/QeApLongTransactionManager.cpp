/*
 * Checks a group of entities out of one block into another for editing and brings the edited
 * copies back under the ids of their sources. checkOut clones the entities, records the copies in
 * the work set of a QeDbLongTransaction and makes it the database's current one; either checkIn or
 * abortLongTransaction then ends it. checkIn clones the copies back and hands over to CheckIn,
 * which swaps identities so that references to the sources lead to the edits, and then erases the
 * replaced data. Two id maps drive that exchange, one from source to checked-in object and one
 * back.
 */
#include "database/core/QeApLongTransactionManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbXrefOperations.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Result codes the kernel's enumeration does not name.
constexpr int kNotAnEntityToMove = 101;
constexpr int kExcludedFromLongTransaction = 198;
constexpr int kVetoed = 218;
constexpr int kInvalidXrefObjectId = 402;

constexpr const char16_t* kSortentsKey = u"ACAD_SORTENTS";
constexpr const char16_t* kSetAsideKey = u"ACAD_REFEDIT";

bool has(std::uint8_t flags, std::uint8_t bit) { return (flags & bit) != 0; }

QeDbEntity* asEntityOrThrow(const QeDbObjectPtr& object) {
  auto* entity = dynamic_cast<QeDbEntity*>(object.get());
  if (!entity) throw QeError(eQeNotThatKindOfClass);
  return entity;
}

// The extension dictionary of a block, made when asked and missing; null
// otherwise.
QeDbDictionaryPtr blockDictionary(const QeDbObjectId& blockId, bool create) {
  // The block needs write access just for making a dictionary. The dictionary itself is opened for
  // write in both cases, because callers rename and remove its entries.
  QeDbObjectPtr block = blockId.openObjectOrThrow(create ? QeDb::kForWrite : QeDb::kForRead);
  if (block->extensionDictionaryId().isNull()) {
    if (!create) return QeDbDictionaryPtr();
    block->createExtensionDictionary();
  }
  QeDbDictionaryPtr dictionary;
  QeDbObjectPtr object;
  if (block->extensionDictionaryId().openObject(object, QeDb::kForWrite) == 0) dictionary = object;
  return dictionary;
}

// The draw-order table of a block: null when it has none and none is to be
// made.
QeDbSortentsTablePtr sortentsOf(const QeDbObjectId& blockId, bool create) {
  QeDbDictionaryPtr dictionary = blockDictionary(blockId, create);
  if (!dictionary) return QeDbSortentsTablePtr();
  QeDbObjectPtr entry;
  if (dictionary->getIdAt(QeString(kSortentsKey)).openObject(entry, QeDb::kForWrite) == 0)
    if (auto* table = dynamic_cast<QeDbSortentsTable*>(entry.get())) return QeDbSortentsTablePtr(table);
  if (!create) return QeDbSortentsTablePtr();
  // Reached as well when the key holds something other than a draw-order table; the new table then
  // takes over the key.
  QeDbSortentsTablePtr table = QeDbSortentsTable::createObject();
  dictionary->putByName(QeString(kSortentsKey), table.get());
  return table;
}

// While the edit lasts the block's own draw order waits under another key.
void setSortentsAside(const QeDbObjectId& blockId) {
  QeDbDictionaryPtr dictionary = blockDictionary(blockId, false);
  if (dictionary && dictionary->has(QeString(kSortentsKey)))
    qedbDictionarySetName(dictionary.get(), QeString(kSortentsKey), QeString(kSetAsideKey));
}

// Ends the edit's draw order and puts the waiting one back. The edit-time table leaves the key
// first, so that the rename finds it free. A block that had no table before the edit ends without
// one again.
void restoreSortents(const QeDbObjectId& blockId) {
  QeDbDictionaryPtr dictionary = blockDictionary(blockId, false);
  if (!dictionary) return;
  const QeDbObjectId editTime = dictionary->remove(QeString(kSortentsKey));
  if (!editTime.isNull()) {
    QeDbObjectPtr table;
    if (editTime.openObject(table, QeDb::kForWrite) == 0 && table) table->erase();
  }
  if (dictionary->has(QeString(kSetAsideKey)))
    qedbDictionarySetName(dictionary.get(), QeString(kSetAsideKey), QeString(kSortentsKey));
  // The block's entities changed meanwhile: the list is built again.
  QeDbObjectPtr entry;
  if (dictionary->getIdAt(QeString(kSortentsKey)).openObject(entry, QeDb::kForWrite) == 0)
    if (auto* table = dynamic_cast<QeDbSortentsTable*>(entry.get())) {
      QeDbSortentsTableImpl* impl = table->tableImpl();
      // The maps are filled from the list, so this has to come before the list is cleared.
      impl->fillMapsFromList();
      impl->list.clear();
    }
}

// A null answer means that the map has no entry for the key; callers use it as their test for "not
// copied".
QeDbObjectId mapped(const QeDbIdMapping& map, const QeDbObjectId& key) {
  QeDbIdPair pair(key);
  return map.compute(pair) ? pair.value() : QeDbObjectId();
}

// Takes a snapshot that stays usable after the map is replaced or added to. A missing map gives an
// empty list.
std::vector<QeDbIdPair> pairsOf(const QeDbIdMapping* map) {
  std::vector<QeDbIdPair> pairs;
  if (!map) return pairs;
  for (QeDbIdMappingIterPtr it = map->makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (it->getMap(pair)) pairs.push_back(pair);
  }
  return pairs;
}

// Whether an entity of a block with an association network takes part in
// an association (a persistent reactor of an association class).
bool takesPartInAssociation(const QeDbObject* entity) {
  for (const QeDbObjectId& reactorId : entity->getPersistentReactors()) {
    QeDbObjectPtr reactor;
    // Reactors that cannot be opened say nothing about associations and are passed over.
    if (reactorId.openObject(reactor) != 0 || !reactor) continue;
    const QeString name = reactor->classDescriptor()->className();
    if (name.length() >= 9 && name.left(9) == QeString(u"AcDbAssoc")) return true;
  }
  return false;
}

// Translation of ids through a map, recording every translation that
// changed an id and the owned ids met. Softly owned objects count too: what
// a dictionary of a checked-in object holds (per-scale data, an asset's
// records) came back as copies that must take their sources' ids again.
class SwappingFiler : public QeDbXlateFilerImpl {
public:
  explicit SwappingFiler(QeDbIdMapping* map) : QeDbXlateFilerImpl(map, false), m_map(map) {}
  // The id kept here is the one after translation. For an edited object translated backward that
  // is the source's id, which is what CheckIn::copyOf can look up.
  QeDbObjectId rdHardOwnershipId() override {
    const QeDbObjectId id = rdId();
    if (!id.isNull()) owned.push_back(id);
    return id;
  }
  QeDbObjectId rdSoftOwnershipId() override {
    const QeDbObjectId id = rdId();
    if (!id.isNull()) owned.push_back(id);
    return id;
  }
  QeDbObjectId rdHardPointerId() override {
    const QeDbObjectId id = rdId();
    if (!id.isNull()) pointed.push_back(id);
    return id;
  }
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> translations;  // {translated, read}
  std::vector<QeDbObjectId> owned;
  std::vector<QeDbObjectId> pointed;

protected:
  // Ids that the map does not know, or maps to themselves, pass through and leave no record.
  // Neither half of a recorded pair can therefore be null, which lets translateObject end its undo
  // list with a null id.
  QeDbObjectId rdId() override {
    const QeDbObjectId read = rdRawId();
    if (read.isNull()) return read;
    const QeDbObjectId translated = mapped(*m_map, read);
    if (translated.isNull() || translated == read) return read;
    translations.emplace_back(translated, read);
    return translated;
  }

private:
  QeDbIdMapping* m_map;
};

// Ids and identities change hands during a check-in, not geometry: the
// objects close with their graphics as unchanged as they were opened (a
// multileader would otherwise lay itself out again).
class GraphicsUnchanged {
public:
  // Holds a plain pointer, so the object has to stay open for as long as the guard lives. Declared
  // after the object's smart pointer, the guard is destroyed first and puts the flag back before
  // the object closes.
  explicit GraphicsUnchanged(QeDbObject* object)
      : m_object(object), m_was(object->impl()->isFlagSet(QeDbObjectFlags::kGraphicsModified)) {}
  ~GraphicsUnchanged() { m_object->impl()->setFlag(QeDbObjectFlags::kGraphicsModified, m_was); }
  GraphicsUnchanged(const GraphicsUnchanged&) = delete;
  GraphicsUnchanged& operator=(const GraphicsUnchanged&) = delete;

private:
  QeDbObject* m_object;
  bool m_was;
};

// Rewrites the object's ids through the map; the translations go into an
// undo record so that undo puts the old ids back. Answers the owned ids met
// and, when asked, the ids held by hard pointer.
std::vector<QeDbObjectId> translateObject(QeDbObject* object, QeDbIdMapping& map,
                                          std::vector<QeDbObjectId>* pointed = nullptr) {
  QeStaticRxObject<SwappingFiler> filer(&map);
  const GraphicsUnchanged unchanged(object);
  if (QeDbDatabaseModelState* state = qedbModelState(object->database()))
    state->undoFlags |= QeDbUndoFlags::kForce;
  object->checkOpenForWrite(false, true);
  filer.translate(object);
  if (QeDbUndoFiler* undo = object->undoFilerForWrite()) {
    // The record is the kind, then pairs of new and old id, then a null id as the end mark. An
    // object whose one reference went from 91 to 2A writes 2A, 91, null.
    qedbWriteUndoKind(undo, QeDbUndoKind::kXlate);
    for (const auto& [translated, read] : filer.translations) {
      undo->wrSoftPointerId(translated);
      undo->wrSoftPointerId(read);
    }
    undo->wrSoftPointerId(QeDbObjectId());
  }
  if (pointed) *pointed = std::move(filer.pointed);
  return filer.owned;
}

// An anonymous block (a dimension's, a table's, a reference's "*U") that
// the clones made anew on both trips.
bool isAnonymousBlock(const QeDbObjectId& id) {
  // Ids that are null, cannot be opened or lead to something other than a block record answer
  // false, so callers may pass any pointer they met.
  QeDbObjectPtr object;
  if (id.openObject(object) != 0 || !object) return false;
  const auto* block = dynamic_cast<const QeDbBlockTableRecord*>(object.get());
  return block && qedbblock::isAnonymous(block);
}

// The check-in: the edited copies are cloned back and take the ids of the
// objects they were copied from.
class CheckIn {
public:
  // The check-out pairs are held by reference and must outlive this object. The map taken from the
  // transaction has to be the check-in map already, so checkIn installs it before constructing
  // this.
  CheckIn(QeDbLongTransaction* lt, const std::vector<QeDbIdPair>& checkOutPairs)
      : m_lt(lt),
        m_checkOutPairs(checkOutPairs),
        m_checkInMap(lt->idMapping()),
        m_db(lt->originBlockId().database()),
        m_forward(m_db, m_db),
        m_backward(m_db, m_db) {}

  void combine() {
    // Has to be read first, while the edited copies still have their places in the destination's
    // table and the checked-in ids still mean the new clones.
    const std::vector<QeDbObjectId> drawOrder = collectDrawOrder();
    const QeDbObjectId origin = m_lt->originBlockId();
    const auto& workSet = m_lt->workSet();
    for (const QeDbIdPair& out : m_checkOutPairs) {
      // The origin block is the container of the edit, not part of it; a pair for it would make
      // the block itself a candidate for swapping.
      if (out.key() == origin) continue;
      QeDbIdPair in(out.value());
      if (m_checkInMap->compute(in) && !in.value().isNull()) {
        // Joins the two trips. If source 2A was copied to 5F and 5F came back as 91, forward holds
        // 2A to 91 and backward 91 to 2A. Both maps must be complete before the first swap, since
        // translating one object may need the pair of another.
        m_forward.assign(QeDbIdPair(out.key(), in.value(), in.isCloned(), true));
        m_backward.assign(QeDbIdPair(in.value(), out.key(), in.isCloned(), true));
        continue;
      }
      auto entry = workSet.find(out.value());
      // From here on nothing came back for this source. It is touched just when its copy was one
      // of the entities chosen for the edit, not something cloned along with them.
      if (!out.isCloned() || entry == workSet.end() || !has(entry->second, QeDbWorkSetFlag::kPrimary)) continue;
      if (out.key().isErasedOrNull()) continue;
      QeDbObjectPtr source = out.key().openObjectOrThrow(QeDb::kForWrite);
      // A copy that is still there and was not removed from the set means that the source stays:
      // it is made visible again, unless it was invisible before the check-out. A copy that was
      // removed or erased takes its source with it.
      if (!has(entry->second, QeDbWorkSetFlag::kRemoved) && !out.value().isErasedOrNull()) {
        if (has(entry->second, QeDbWorkSetFlag::kWasInvisible)) continue;
        QeDbEntity* entity = asEntityOrThrow(source);
        if (entity->visibility() != 0) entity->setVisibility(0, true);
      } else {
        source->erase();
      }
    }
    // Walks a copy of the work set, so the loop does not depend on the set staying as it is while
    // swap() runs and recurses.
    for (const auto& [clone, flags] : std::map<QeDbObjectId, std::uint8_t>(workSet)) {
      if (!has(flags, QeDbWorkSetFlag::kPrimary)) continue;
      const QeDbObjectId checkedIn = mapped(*m_checkInMap, clone);
      if (!checkedIn.isNull()) swap(checkedIn);
    }
    // The order of these two matters: applyDrawOrder opens the objects under the checked-in ids to
    // test their owner, and translateRest erases what swap() left there.
    applyDrawOrder(drawOrder);
    translateRest();
  }

private:
  std::vector<QeDbObjectId> collectDrawOrder() {
    std::vector<QeDbObjectId> ids;
    for (const auto& [id, flags] : m_lt->workSet())
      if ((has(flags, QeDbWorkSetFlag::kPrimary) || has(flags, QeDbWorkSetFlag::kKeep)) &&
          !has(flags, QeDbWorkSetFlag::kSecondary))
        ids.push_back(id);
    QeDbSortentsTablePtr table = sortentsOf(m_lt->destinationBlockId(), false);
    // An empty list makes applyDrawOrder return at once, so an edit without a draw-order table
    // leaves the origin's order alone.
    if (!table) return {};
    table->sortIdsByDrawOrder(ids);
    for (QeDbObjectId& id : ids) {
      // Sorting needed the copies' ids, which the destination's table knows. Now they become
      // checked-in ids; one with no counterpart stays as it is and is dropped later if its owner
      // is not the origin block.
      const QeDbObjectId checkedIn = mapped(*m_checkInMap, id);
      if (!checkedIn.isNull()) id = checkedIn;
    }
    std::erase_if(ids, [](const QeDbObjectId& id) { return id.isErasedOrNull(); });
    return ids;
  }

  // The checked-in object N takes the id of its source, and the source's
  // data, now under N's id, goes.
  void swap(const QeDbObjectId& checkedIn) {
    // Objects drawn during the edit have no source and keep the id they came back with. The
    // m_swapped test matters because an object can be reached from the work set and again through
    // an owner; a second swap would put the old data back under the source's id.
    const QeDbObjectId source = mapped(m_backward, checkedIn);
    if (source.isNull() || source == checkedIn || m_swapped.count(checkedIn.stub())) return;
    m_swapped.insert(checkedIn.stub());
    {
      QeDbObjectPtr sourceObject = source.openObjectOrThrow(QeDb::kForWrite);
      QeDbObjectPtr checkedInObject = checkedIn.openObjectOrThrow(QeDb::kForWrite);
      // Destroyed before the two smart pointers above, so the flags are put back while both
      // objects are still open.
      const GraphicsUnchanged sourceUnchanged(sourceObject.get()), checkedInUnchanged(checkedInObject.get());
      // From here source opens the edited data and checkedIn the replaced data. With source 2A and
      // checked-in 91, references to 2A held elsewhere now find the edit. The block closes both
      // objects before either id is opened again.
      checkedInObject->swapIdentityWith(source, false, false);
    }
    std::vector<QeDbObjectId> owned, pointed;
    {
      QeDbObjectPtr edited = source.openObjectOrThrow(QeDb::kForWrite);
      // The edited data came back referring to its fellow clones; backward turns those references
      // into source ids, where the edits end up.
      owned = translateObject(edited.get(), m_backward, &pointed);
    }
    keepBlockName(source, checkedIn);
    // Must run before the replaced data is translated below: it reads that data's reactors as
    // source ids and looks them up in m_forward, which has no entry for ids already translated.
    keepReactors(source, checkedIn);
    {
      QeDbObjectPtr replaced = checkedIn.openObjectOrThrow(QeDb::kForWrite);
      // The opposite translation lets the replaced data refer to other replaced data rather than
      // to edits that now stand under source ids, so erasing it later concerns the old objects
      // alone.
      translateObject(replaced.get(), m_forward);
    }
    // Noted for translateRest instead of erased here, since the ids are still needed by the swaps
    // and the draw order to come.
    m_replaced.push_back(checkedIn);
    const auto& workSet = m_lt->workSet();
    for (const QeDbObjectId& ownedId : owned) {
      // The owned object's copy and what came back of it.
      const QeDbObjectId copy = copyOf(ownedId);
      auto entry = workSet.find(copy);
      const QeDbObjectId back = copy.isNull() ? QeDbObjectId() : mapped(*m_checkInMap, copy);
      if (entry == workSet.end() || back.isNull()) continue;
      // A kept object just trades identities here, without the recursion; what its checked-in id
      // then opens is translated in translateRest. Other owned objects go through the full swap,
      // so a whole ownership tree follows its root.
      if (has(entry->second, QeDbWorkSetFlag::kKeep)) {
        QeDbObjectPtr ownedObject = ownedId.openObjectOrThrow(QeDb::kForWrite);
        ownedObject->swapIdentityWith(back, false, false);
      } else {
        swap(back);
      }
    }
    // An anonymous block the object holds came back as a new block: the
    // edited block takes the id of the one it was copied from, or each
    // check-in would leave one more block behind.
    for (const QeDbObjectId& pointedId : pointed) {
      if (!isAnonymousBlock(pointedId)) continue;
      const QeDbObjectId copy = copyOf(pointedId);
      const QeDbObjectId back = copy.isNull() ? QeDbObjectId() : mapped(*m_checkInMap, copy);
      // Both ends have to be anonymous and the copy has to belong to the work set; a named block
      // that is merely pointed at is left where it is.
      if (!back.isNull() && back != pointedId && workSet.count(copy) && isAnonymousBlock(back)) swap(back);
    }
  }

  // Block records are found by name: after the swap each record takes the
  // name that belongs with its id, so the table's order still holds.
  static void keepBlockName(const QeDbObjectId& edited, const QeDbObjectId& replaced) {
    QeDbObjectPtr first = edited.openObjectOrThrow(QeDb::kForWrite);
    auto* a = dynamic_cast<QeDbBlockTableRecord*>(first.get());
    if (!a) return;
    QeDbObjectPtr second = replaced.openObjectOrThrow(QeDb::kForWrite);
    auto* b = dynamic_cast<QeDbBlockTableRecord*>(second.get());
    if (!b) return;
    a->checkOpenForWrite();
    b->checkOpenForWrite();
    QeDbBlockTableRecordImpl* ai = qedbBlockImpl(a);
    QeDbBlockTableRecordImpl* bi = qedbBlockImpl(b);
    // Saved before being overwritten, because the two records exchange names. If the source's
    // record was *U3 and its clone *U7, the swap leaves *U7 under the source's id, and this makes
    // it *U3 again.
    const QeString aShort = ai->shortName(), aFull = ai->getName();
    ai->setShortName(bi->shortName());
    ai->fullName = bi->getName();
    bi->setShortName(aShort);
    bi->fullName = aFull;
  }

  // A copy made in another database lost the reactors that stayed behind
  // (a group, a dimension's association), which left it pointing nowhere:
  // the edit under the source's id drops those and takes the reactors of
  // the data it replaced again. Reactors that were checked out themselves
  // come as the edit left them.
  void keepReactors(const QeDbObjectId& edited, const QeDbObjectId& replaced) const {
    QeDbObjectIdArray reactors;
    {
      QeDbObjectPtr old = replaced.openObjectOrThrow(QeDb::kForRead);
      // Copied out so that the replaced object is closed before the edited one is opened for
      // write.
      reactors = old->getPersistentReactors();
    }
    QeDbObjectPtr object = edited.openObjectOrThrow(QeDb::kForWrite);
    const GraphicsUnchanged unchanged(object.get());
    for (const QeDbObjectId& reactor : object->getPersistentReactors())
      if (reactor.isNull() || reactor.database() != object->database()) object->removePersistentReactor(reactor);
    for (const QeDbObjectId& reactor : reactors)
      if (!reactor.isErasedOrNull() && reactor.database() == object->database() &&
          mapped(m_forward, reactor).isNull() && !object->hasPersistentReactor(reactor))
        object->addPersistentReactor(reactor);
  }

  // A linear search through the check-out pairs; null means that the object was not checked out,
  // as with something added during the edit.
  QeDbObjectId copyOf(const QeDbObjectId& source) const {
    for (const QeDbIdPair& pair : m_checkOutPairs)
      if (pair.key() == source) return pair.value();
    return QeDbObjectId();
  }

  void applyDrawOrder(std::vector<QeDbObjectId> ids) {
    const QeDbObjectId origin = m_lt->originBlockId();
    // Leaves out ids that no longer open and objects outside the origin block, such as copies that
    // stayed in the destination block.
    std::erase_if(ids, [&](const QeDbObjectId& id) {
      QeDbObjectPtr object;
      return id.openObject(object) != 0 || !object || object->ownerId() != origin;
    });
    // The checked-in objects stand under their sources' ids now.
    for (QeDbObjectId& id : ids) {
      const QeDbObjectId source = mapped(m_backward, id);
      if (!source.isNull()) id = source;
    }
    // Returning here keeps the next line from making a draw-order table for a block that needs
    // none.
    if (ids.empty()) return;
    sortentsOf(origin, true)->setRelativeDrawOrder(ids);
  }

  void translateRest() {
    const auto workSet = m_lt->workSet();
    for (const auto& [clone, flags] : workSet) {
      if (has(flags, QeDbWorkSetFlag::kSecondary)) continue;
      const QeDbObjectId checkedIn = mapped(*m_checkInMap, clone);
      if (checkedIn.isNull()) continue;
      if (has(flags, QeDbWorkSetFlag::kKeep) && !checkedIn.isErasedOrNull()) {
        QeDbObjectPtr object = checkedIn.openObjectOrThrow(QeDb::kForWrite);
        translateObject(object.get(), m_forward);
      }
    }
    // What replaced data remains under the checked-in ids goes.
    for (const QeDbObjectId& id : m_replaced) {
      QeDbObjectPtr object;
      if (id.openObject(object, QeDb::kForWrite) == 0 && object && !object->isErased()) object->erase();
    }
    for (const QeDbIdPair& pair : pairsOf(m_checkInMap)) {
      if (pair.value().isErasedOrNull()) continue;
      auto entry = workSet.find(pair.key());
      // Primary entries have already been handed to swap() by combine().
      if (entry != workSet.end() && has(entry->second, QeDbWorkSetFlag::kPrimary)) continue;
      // Only what the check-in made: an object that was there before (the
      // origin block above all) lists the sources, whose ids now hold the
      // edits; translated, it would list the replaced copies, which go.
      if (!pair.isCloned()) continue;
      QeDbObjectPtr object = pair.value().openObjectOrThrow(QeDb::kForWrite);
      translateObject(object.get(), m_forward);
    }
  }

  QeDbLongTransaction* m_lt;
  const std::vector<QeDbIdPair>& m_checkOutPairs;
  QeDbIdMapping* m_checkInMap;
  // Declared before the two maps because their construction uses it.
  QeDbDatabase* m_db;
  // Source id to checked-in id; m_backward holds the same pairs reversed. combine() fills both and
  // nothing adds to them once the swaps begin.
  QeDbIdMapping m_forward;
  QeDbIdMapping m_backward;
  // Checked-in ids whose swap has begun. An id is entered before the recursion into owned objects,
  // so a cycle of references comes to an end.
  std::set<QeDbStub*> m_swapped;
  std::vector<QeDbObjectId> m_replaced;
};

// An external drawing that its block let go of (unloaded, loaded again,
// detached): edits cloned into it would reach no drawing of the host.
bool originDetached(int type, QeDbDatabase* origin) { return type == 1 && !qedbIsAttachedXrefDatabase(origin); }

// Throws on an id that cannot be opened or an object of another class, so checkIn and
// abortLongTransaction can raise QeError as well as return a code.
QeDbLongTransactionPtr openTransaction(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  QeDbLongTransactionPtr lt;
  if (auto* found = dynamic_cast<QeDbLongTransaction*>(object.get())) lt = found;
  if (!lt) throw QeError(eQeNotThatKindOfClass);
  return lt;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeApLongTransactionManager, QeRxObject, u"QeApLongTransactionManager", QE_RX_NO_CONS)

void qedbLongTransactionManagerInitClasses() { QeApLongTransactionManager::rxInit(); }
void qedbLongTransactionManagerUninitClasses() { QeApLongTransactionManager::rxUninit(); }

QeApLongTransactionManager* qeLongTransactionManager() {
  QeRxDictionary* root = GetRootDictionary();
  if (!root) return nullptr;
  // The smart pointer lets go on return and the caller gets a plain pointer, valid as long as the
  // root dictionary keeps the entry. The answer is null when nothing of that class is registered.
  QeRxObjectPtr entry = root->objectByKey(QeString(u"QeApLongTransactionManager"));
  return dynamic_cast<QeApLongTransactionManager*>(entry.get());
}

QeRxObjectPtr qedbNewLongTransactionManager() {
  return QeRxObjectPtr(new QeRxObjectImpl<QeApLongTransactionManagerImpl>(), kQeAdoptRef);
}

// Proxies are excluded from the start; a class whose descriptor is null is passed over.
QeApLongTransactionManagerImpl::QeApLongTransactionManagerImpl() {
  for (QeRxClass* cls : {QeDbProxyObject::desc(), QeDbProxyEntity::desc()})
    if (cls) m_excluded.push_back(cls);
}

QeDbObjectId QeApLongTransactionManagerImpl::currentLongTransactionFor(const QeDbDatabase* db) const {
  return db ? db->currentLongTransaction() : QeDbObjectId();
}

// Null and repeated reactors are ignored, so a reactor is called once per event. The list holds
// plain pointers, and a reactor has to be removed before it is destroyed.
void QeApLongTransactionManagerImpl::addReactor(QeApLongTransactionReactor* reactor) {
  if (reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
    m_reactors.push_back(reactor);
}

void QeApLongTransactionManagerImpl::removeReactor(QeApLongTransactionReactor* reactor) {
  std::erase(m_reactors, reactor);
}

int QeApLongTransactionManagerImpl::addClassFilter(QeRxClass* cls) {
  if (!cls) return eQeNullObjectPointer;
  // checkOut tests by inheritance, so a filter on either base class would shut out every entity. A
  // class already in the list counts as success.
  if (cls == QeDbObject::desc() || cls == QeDbEntity::desc()) return eQeWrongObjectType;
  if (std::find(m_excluded.begin(), m_excluded.end(), cls) == m_excluded.end()) m_excluded.push_back(cls);
  return 0;
}

// Answers for the exact class in the list. checkOut goes further and also rejects classes derived
// from a listed one.
bool QeApLongTransactionManagerImpl::isFiltered(QeRxClass* cls) const {
  return std::find(m_excluded.begin(), m_excluded.end(), cls) != m_excluded.end();
}

// Validates the ids first and changes no drawing until startTransaction; from there a QeError
// rolls back and comes out as a result code. On failure transactionId is null.
int QeApLongTransactionManagerImpl::checkOut(QeDbObjectId& transactionId, QeDbObjectIdArray& ids,
                                             const QeDbObjectId& destinationBlockId, QeDbIdMapping& errorMap,
                                             const QeDbObjectId& referenceId) {
  transactionId = QeDbObjectId();
  if (ids.isEmpty() || !destinationBlockId.isValid()) return eQeInvalidInput;
  QeDbDatabase* destination = destinationBlockId.database();
  if (!destination->xrefBlockId().isNull()) return eQeWrongDatabase;

  QeDbObjectIdArray primary;
  std::vector<QeDbObjectId> secondary;
  QeDbObjectId origin;
  bool secondHalf = false;
  bool associations = false;
  bool rejected = false;
  for (const QeDbObjectId& id : ids) {
    // A null id divides the list. From {A, B, null, C}, A and B are cloned, while C is recorded in
    // the work set as it stands.
    if (id.isNull()) {
      secondHalf = true;
      continue;
    }
    QeDbObjectPtr object;
    if (id.openObject(object) != 0 || !object) return kNotAnEntityToMove;
    if (!dynamic_cast<QeDbEntity*>(object.get())) throw QeError(eQeNotThatKindOfClass);
    // The first entity fixes the origin block, and the others must have the same owner. Whether
    // that block has an association network is looked up once here.
    if (origin.isNull()) {
      origin = object->ownerId();
      if (origin.isNull()) return eQeInvalidOwnerObject;
      QeDbDictionaryPtr dictionary = blockDictionary(origin, false);
      associations = dictionary && dictionary->has(QeString(u"ACAD_ASSOCNETWORK"));
    } else if (object->ownerId() != origin) {
      return eQeInvalidOwnerObject;
    }
    const bool excluded = std::any_of(m_excluded.begin(), m_excluded.end(), [&](QeRxClass* cls) {
      return object->classDescriptor()->inheritsFrom(cls);
    });
    if (excluded) {
      // Goes on after a rejection so that errorMap can name further excluded entities; the call as
      // a whole is refused after the loop.
      errorMap.assign(QeDbIdPair(id, QeDbObjectId(), false, false));
      rejected = true;
      continue;
    }
    // Entities in an association are left out without an error, so fewer may be checked out than
    // were asked for.
    if (associations && !object->getPersistentReactors().isEmpty() && takesPartInAssociation(object.get())) continue;
    if (secondHalf)
      secondary.push_back(id);
    else
      primary.append(id);
  }
  if (rejected) return kExcludedFromLongTransaction;

  QeDbDatabase* source = origin.database();
  QeDbLongTransactionPtr lt = QeDbLongTransaction::createObject();
  // Type 0 is an edit within one database, 1 an origin that is an external reference of the
  // destination's drawing, and 2 any other database.
  int type = 2;
  if (source == destination)
    type = 0;
  else if (!source->xrefBlockId().isNull() && source->xrefBlockId().database() == destination)
    type = 1;
  if (originDetached(type, source)) return kInvalidXrefObjectId;
  lt->setType(type);
  if (type != 0) lt->holdOriginDatabase(source);
  lt->setOriginBlockId(origin);
  lt->setDestinationBlockId(destinationBlockId);
  QeDbIdMappingPtr map = QeDbIdMapping::createObject();
  lt->setIdMapping(map.get());

  try {
    destination->startTransaction();
    transactionId = destination->addObject(lt.get());
    bool vetoed = false;
    fire([&](QeApLongTransactionReactor* r) {
      r->beginCheckOut(*lt, ids);
      // takeVeto() stands first so that it is called for each reactor even after an earlier one
      // has vetoed; the other way round the short circuit would skip it.
      vetoed = r->takeVeto() || vetoed;
    });
    if (vetoed) {
      destination->endTransaction();
      fire([&](QeApLongTransactionReactor* r) { r->abortLongTransaction(*lt); });
      destination->setCurrentLongTransaction(QeDbObjectId());
      // The transaction object was already added to the database and this path ends the database
      // transaction rather than aborting it, so the object has to be erased by hand.
      lt->erase();
      transactionId = QeDbObjectId();
      return kVetoed;
    }
    lt->recordCheckOut();
    destination->setCurrentLongTransaction(transactionId);
    // Has to precede the draw-order step below, which then makes a table of its own for the edit
    // instead of rearranging the one set aside.
    setSortentsAside(destinationBlockId);

    if (type == 0) {
      source->deepCloneObjects(primary, destinationBlockId, *map);
    } else {
      qedbPrepareLongTransactionOrigin(source);
      // reresolveIntoHost is the counterpart: the handler below calls it on failure, and checkIn
      // or abortLongTransaction when the edit ends.
      if (type == 1) destination->releaseXrefMapping(source);
      const int bindType = destination->getBINDTYPE();
      map->setDestDb(destination);
      source->wblockCloneObjects(primary, destinationBlockId, *map,
                                 bindType != 0 ? QeDbDuplicateRecord::kKeep : QeDbDuplicateRecord::kMangleName);
    }

    // The copies take the draw-order places of their sources.
    if (QeDbSortentsTablePtr table = sortentsOf(origin, false)) {
      std::vector<QeDbObjectId> order(primary.begin(), primary.end());
      // The origin's table knows the sources, so the sorting is done on their ids and the copies
      // are put in afterwards.
      table->sortIdsByDrawOrder(order);
      table.release();
      for (QeDbObjectId& id : order) {
        const QeDbObjectId copy = mapped(*map, id);
        if (!copy.isNull()) id = copy;
      }
      sortentsOf(destinationBlockId, true)->setRelativeDrawOrder(order);
    }

    for (const QeDbObjectId& id : secondary)
      lt->setWorkSetFlags(id, QeDbWorkSetFlag::kPrimary | QeDbWorkSetFlag::kSecondary);
    for (const QeDbObjectId& id : primary) {
      const QeDbObjectId copy = mapped(*map, id);
      if (copy.isNull()) continue;
      QeDbObjectPtr clone = copy.openObjectOrThrow();
      // Remembered because check-in makes a source visible again when its copy does not come back,
      // and one that was hidden beforehand must stay hidden.
      const bool invisible = asEntityOrThrow(clone)->visibility() != 0;
      lt->setWorkSetFlags(copy, invisible ? QeDbWorkSetFlag::kPrimary | QeDbWorkSetFlag::kWasInvisible
                                          : QeDbWorkSetFlag::kPrimary);
    }
    for (const QeDbIdPair& pair : pairsOf(map.get())) {
      if (!pair.isCloned() || pair.value().isNull()) continue;
      pair.value().openObjectOrThrow();
      std::uint8_t flags = 0;
      // Whatever was cloned along joins the work set with no flags; entries flagged above keep
      // theirs.
      if (!lt->workSetFlags(pair.value(), flags)) lt->setWorkSetFlags(pair.value(), 0);
    }

    fire([&](QeApLongTransactionReactor* r) { r->endCheckOut(*lt); });
    if (type == 1) lt->setSavedCurrentLayerId(destination->getCLAYER());
    lt->beginOnReference(referenceId);
    lt.release();
    destination->endTransaction();
    return 0;
  } catch (const QeError& e) {
    if (lt) fire([&](QeApLongTransactionReactor* r) { r->abortLongTransaction(*lt); });
    lt.release();
    // The error may come from startTransaction itself or after the transaction has ended, and then
    // there is nothing to abort.
    if (destination->numActiveTransactions() > 0) destination->abortTransaction();
    transactionId = QeDbObjectId();
    // The host's records of the drawing lead its ids again.
    if (type == 1) try {
        destination->reresolveIntoHost(source);
      } catch (const QeError&) {
      }
    return e.code();
  }
}

int QeApLongTransactionManagerImpl::checkIn(const QeDbObjectId& transactionId, bool keepObjects) {
  QeDbLongTransactionPtr lt = openTransaction(transactionId);
  const int type = lt->type();
  QeDbDatabase* originDb = lt->originBlockId().database();
  // Refused with nothing changed: the transaction stays open to be aborted.
  if (originDetached(type, originDb)) return kInvalidXrefObjectId;
  fire([&](QeApLongTransactionReactor* r) { r->beginCheckIn(*lt); });

  QeDbObjectIdArray toCheckIn;
  bool anyLive = false;
  for (const auto& [id, flags] : lt->workSet()) {
    if (id.isErasedOrNull() || !has(flags, QeDbWorkSetFlag::kPrimary)) continue;
    // Removed and secondary entries count as live but are not cloned back. With 5F plain primary,
    // 60 removed and 61 secondary, the list holds 5F alone. Nothing live at all means that the
    // edit erased everything.
    anyLive = true;
    if (!has(flags, QeDbWorkSetFlag::kRemoved) && !has(flags, QeDbWorkSetFlag::kSecondary)) toCheckIn.append(id);
  }
  // Taken now because the check-in map replaces this one in the transaction, and CheckIn needs
  // both trips.
  const std::vector<QeDbIdPair> checkOutPairs = pairsOf(lt->idMapping());
  lt->recordCheckIn();

  const QeDbObjectId origin = lt->originBlockId();
  const QeDbObjectId destinationBlockId = lt->destinationBlockId();
  QeDbDatabase* destination = transactionId.database();
  // With nothing left to clone, the sources of the chosen entities are erased directly.
  if (!anyLive) {
    for (const QeDbIdPair& pair : checkOutPairs) {
      std::uint8_t flags = 0;
      if (!lt->workSetFlags(pair.value(), flags) || !has(flags, QeDbWorkSetFlag::kPrimary)) continue;
      QeDbObjectPtr source;
      if (pair.key().openObject(source, QeDb::kForWrite) == 0 && source) source->erase();
    }
  } else {
    QeDbIdMappingPtr map = QeDbIdMapping::createObject();
    lt->setIdMapping(map.get());
    if (type == 0) {
      destination->deepCloneObjects(toCheckIn, origin, *map);
    } else {
      qedbPrepareLongTransactionOrigin(originDb);
      map->setDestDb(originDb);
      destination->wblockCloneObjects(toCheckIn, origin, *map, QeDbDuplicateRecord::kStripPrefix);
    }
    CheckIn(lt.get(), checkOutPairs).combine();
    lt->restoreCurrentLayer();
  }
  if (!keepObjects) lt->eraseWorkSet(false);
  fire([&](QeApLongTransactionReactor* r) { r->endCheckIn(*lt); });
  if (type == 1) destination->reresolveIntoHost(originDb);
  // Has to wait until combine() has read the edit-time table, which this erases.
  restoreSortents(destinationBlockId);
  lt->restoreReferenceLayer();
  // Cleared before the erase, so the database does not name an erased object as its current
  // transaction.
  destination->setCurrentLongTransaction(QeDbObjectId());
  lt->erase();
  return 0;
}

// Drops the edit: the sources are shown again and no copy is cloned back. With keepObjects the
// copies stay in the destination block.
int QeApLongTransactionManagerImpl::abortLongTransaction(const QeDbObjectId& transactionId, bool keepObjects) {
  QeDbLongTransactionPtr lt = openTransaction(transactionId);
  const int type = lt->type();
  QeDbDatabase* originDb = lt->originBlockId().database();
  // A drawing let go of keeps its hidden sources: nothing shows them.
  const bool detached = originDetached(type, originDb);
  if (type != 0 && !detached) qedbPrepareLongTransactionOrigin(originDb);
  if (!detached) lt->showSourceObjects();
  lt->recordCheckIn();
  if (!keepObjects) lt->eraseWorkSet(true);
  restoreSortents(lt->destinationBlockId());
  lt->restoreReferenceLayer();
  fire([&](QeApLongTransactionReactor* r) { r->abortLongTransaction(*lt); });
  QeDbDatabase* destination = transactionId.database();
  destination->setCurrentLongTransaction(QeDbObjectId());
  lt->erase();
  // Closed before the host resolves the drawing again; type, detached and originDb were read
  // beforehand and remain usable.
  lt.release();
  if (type == 1 && !detached) destination->reresolveIntoHost(originDb);
  return 0;
}
