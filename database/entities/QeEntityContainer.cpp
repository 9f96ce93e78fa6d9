// Entity containers: the member list of complex entities, its chain form of
// R13-R15 files, propagation of properties to members, filing and audit.

#include "database/entities/QeEntityContainer.h"
#include "database/core/QeDbLoadWarning.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

using Position = QeLinkedArrayPosition<QeDbObjectId>;

using QeDbVersion::kAC1015;

// The raw pointer stays usable because the caller's `object` keeps its reference; the temporary
// that the cast returns is gone when the function returns. Null means either no object or one that
// is not an entity.
QeDbEntity* asEntity(const QeDbObjectPtr& object) { return object ? QeDbEntity::cast(object.get()).get() : nullptr; }

QeDbHostAppServices* hostOf(QeDbDatabase* db) { return db ? db->appServices() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Chain walk shared with the block records

namespace {
// Without its links the entity no longer equals its record in the file, so
// it must not be unloaded and read back from there.
std::optional<QeDbEntityLinks> takeLinks(const QeDbObjectId& id, QeDbObject* entity) {
  // Taking the links removes them from the entity, so a second walk over the same entity finds
  // none. Where there was nothing to take, the read-from-file flag stays as it is.
  std::optional<QeDbEntityLinks> links = qedbTakeEntityLinks(entity);
  if (links) id.stub()->clearFlags(QeDbStubFlags::kReadFromFile);
  return links;
}

// Whether the complex entity `ownerId` names holds `id` in its list, or
// in its chain still to be walked, read from either end along the links
// as they stand (nothing taken; at most `limit` steps each way).
bool qedbEntityOwnerHolds(const QeDbObjectId& ownerId, const QeDbObjectId& id, std::int64_t limit) {
  // Erased owners are opened too. An owner that does not open, is no entity or has no container
  // holds nothing, so the caller treats its claim on `id` as damage.
  QeDbObjectPtr owner;
  QeDbEntity* entity = ownerId.openObject(owner, QeDb::kForRead, true) == 0 ? asEntity(owner) : nullptr;
  const QeEntityContainer* members = entity ? entity->entityImpl()->container() : nullptr;
  if (!members) return false;
  for (auto* page = members->ids().firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i)
      if (page->items()[i] == id) return true;
  if (!members->hasPendingChain()) return false;
  // Both directions are tried because a break in the chain may hide `id` from one end but not from
  // the other. Each direction stops at a null link, at an object that does not open, or after
  // `limit` steps, so a loop ends as well.
  for (const bool forwards : {true, false}) {
    QeDbObjectId at = forwards ? members->chainFirst() : members->chainLast();
    for (std::int64_t steps = 0; !at.isNull() && steps < limit; ++steps) {
      if (at == id) return true;
      QeDbObjectPtr object;
      if (at.openObject(object, QeDb::kForRead, true) != 0) break;
      at = forwards ? qedbEntityNextLink(object.get()) : qedbEntityPreviousLink(object.get());
    }
  }
  return false;
}

}  // namespace

// Turns a linked chain into a list of ids in chain order. It walks forwards from `first` along the
// next links and, where that does not end cleanly at `last`, may walk backwards from `last` and
// join the two parts. The links of the members it opens are taken as it goes, so the walk cannot
// be repeated on them. A null `members` switches off the tests of class and owner.
std::vector<QeDbObjectId> qedbEntityChainToList(const QeDbObjectId& first, const QeDbObjectId& last,
                                                const QeDbObjectId& ownerId, QeAuditInfo* audit,
                                                const QeEntityContainer* members) {
  // The walk reads links and owners, which no restore changes.
  QeDbRestoresStayOwed owed;
  std::vector<QeDbObjectId> ids;
  // Either end may be null in a damaged file, so the database comes from whichever end is set.
  // With both null there is none, the loops do not run and the result is empty.
  QeDbDatabase* db = first.isNull() ? last.isNull() ? nullptr : last.database() : first.database();
  // A damaged chain may loop: never follow more links than the database
  // has objects.
  const std::int64_t limit = db ? std::max<std::int64_t>(db->approxNumObjects(), 1) + 1 : 1;
  // Shared by the forward walk, the entities taken back and the backward walk, so that no entity
  // enters the result by two ways.
  std::set<QeDbStub*> seen;
  bool strayMet = false;
  // Said once the tail is known: nothing is lost where it joins the walk.
  std::optional<QeString> elsewhereText;
  // A fault of the chain, said once: to the audit as found and mended
  // (`fix` names how), else as a load warning led by the owner's name.
  const auto sayFixed = [&](const QeString& text, const QeString& fix, QeDbWarningLoss loss) {
    // The owner may fail to open. The audit is then handed a null object, and a load warning loses
    // its leading name but is still given.
    QeDbObjectPtr owner;
    ownerId.openObject(owner, QeDb::kForRead, true);
    if (audit) {
      audit->printErrorForObject(owner.get(), text, qedbFormatMessage(db, 497), fix);
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      return;
    }
    const QeString named =
        owner ? owner->classDescriptor()->className() + u" " + auditIdText(ownerId) + u": " : QeString();
    qedbLoadWarning(hostOf(db), named + text, loss);
  };
  const auto sayFault = [&](const QeString& text, int fix, QeDbWarningLoss loss) {
    sayFixed(text, qedbFormatMessage(db, fix), loss);
  };
  // An entity the owner does not take, or one whose owner's own chain or
  // list holds it, is no member: it is reported and its links are left to
  // the chain it belongs to. What the walk leaves behind it is found
  // backwards from the recorded last; what that misses goes back to the
  // owner once the file is in. An owner handle that names an object which
  // does not hold the entity is the damage: the chain that holds it keeps it.
  auto isStray = [&](const QeDbObjectId& cameFrom, const QeDbObjectId& id, const QeDbObjectPtr& object) {
    // Without a container there are no rules to test against, so each object that opens is
    // accepted as a member.
    if (!members) return false;
    QeRxClass* cls = object->classDescriptor();
    const QeDbObjectId itsOwner = object->ownerId();
    // A class the container does not allow is a stray whatever its owner is, and a null owner is
    // not held against the entity. What remains is an allowed entity that names another owner.
    bool ownedElsewhere = members->isAllowed(cls) && !itsOwner.isNull() && itsOwner != ownerId;
    if (ownedElsewhere && !qedbEntityOwnerHolds(itsOwner, id, limit)) {
      // The owner is corrected in the stub, without opening the entity for write. Clearing the
      // flag then matters: a fresh read from the file would bring the wrong owner back.
      id.stub()->setOwnerId(ownerId);
      id.stub()->clearFlags(QeDbStubFlags::kReadFromFile);
      const QeString text =
          u"the owner " + auditIdText(itsOwner) + u" of " + auditIdText(id) + u" is not the owner whose chain holds it";
      sayFixed(audit ? text : text + u": set to " + auditIdText(ownerId),
               qedbFormatMessage(db, 504, auditIdText(ownerId).c_str()), QeDbWarningLoss::kNothingLost);
      ownedElsewhere = false;
    }
    if (members->isAllowed(cls) && !ownedElsewhere) return false;
    strayMet = true;
    if (ownedElsewhere) {
      // Kept for the end of the walk, since the loss depends on whether the backward part meets
      // the forward one. Where several strays belong to other owners, the first one is reported.
      if (!elsewhereText)
        elsewhereText = u"the entity chain leads from " + auditIdText(cameFrom) + u" to " + auditIdText(id) + u" of " +
                        auditIdText(itsOwner) + u", which it leaves to its owner";
    } else if (const QeString text =
                 qedbFormatMessage(db, 690, ((cls ? cls->className() : QeString()) + u" " + auditIdText(id)).c_str());
             audit)
      sayFault(text, 516, QeDbWarningLoss::kMayLoseObjects);
    else
      qedbLoadWarning(hostOf(db), text, QeDbWarningLoss::kMayLoseObjects);
    return true;
  };
  // A link that jumps over entities of this owner (the entity's own
  // previous link names another than the one the walk came from): those
  // it jumps over are taken back, in their order, where each one's
  // previous link leads back to where the walk came from and each is this
  // owner's. Said, since the file was damaged; nothing is lost.
  const auto takeBackSkipped = [&](const QeDbObjectId& cameFrom, const QeDbObjectId& at, QeDbObjectId back) {
    // Nothing is changed while this path is being checked. Each early return leaves the links and
    // `ids` as they were, and the entities are adopted only once the path has led back to
    // `cameFrom`.
    std::vector<std::pair<QeDbObjectId, QeDbObjectPtr>> skipped;
    std::set<QeDbStub*> met;
    while (back != cameFrom) {
      QeDbObjectPtr object;
      if (back.isNull() || seen.count(back.stub()) || !met.insert(back.stub()).second ||
          static_cast<std::int64_t>(ids.size() + skipped.size()) >= limit ||
          back.openObject(object, QeDb::kForRead, true) != 0 || !asEntity(object) || object->ownerId() != ownerId ||
          (members && !members->isAllowed(object->classDescriptor())))
        return;
      const QeDbObjectId previous = qedbEntityPreviousLink(object.get());
      skipped.emplace_back(back, std::move(object));
      back = previous;
    }
    if (skipped.empty()) return;
    // The path was collected backwards, so it is added in reverse. For a link from A to D where
    // D's previous is C, C's is B and B's is A, `skipped` holds C, B and `ids` gets B, C. The
    // caller then adds D, giving A, B, C, D.
    for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) {
      seen.insert(it->first.stub());
      takeLinks(it->first, it->second.get());
      ids.push_back(it->first);
    }
    const QeString text = u"the entity chain leads from " + auditIdText(cameFrom) + u" to " + auditIdText(at) +
                          QeString::fromUtf8(" past " + std::to_string(skipped.size()) + " of its entities");
    sayFault(audit ? text : text + u": taken back", 518, QeDbWarningLoss::kNothingLost);
  };
  QeDbObjectId id = first;
  QeDbObjectId cameFrom;
  // The walk ends at a null link, at the limit, or at an entity met before. The insert into `seen`
  // is part of the test, so a chain A, B, A stops at the second A with A and B listed.
  while (!id.isNull() && static_cast<std::int64_t>(ids.size()) < limit && seen.insert(id.stub()).second) {
    QeDbObjectPtr object;
    // An id that does not open stays in the list, but its links cannot be read, so it ends the
    // forward walk.
    if (id.openObject(object, QeDb::kForRead, true) != 0) {
      ids.push_back(id);
      break;
    }
    if (isStray(cameFrom, id, object)) break;
    std::optional<QeDbEntityLinks> links = takeLinks(id, object.get());
    // A previous link that disagrees with where the walk came from hints at skipped entities. This
    // must run before `id` is added, since those entities belong in front of it.
    if (links && !cameFrom.isNull() && !links->previous.isNull() && links->previous != cameFrom)
      takeBackSkipped(cameFrom, id, links->previous);
    ids.push_back(id);
    // An entity without links to take is still a member, yet there is no next link to follow.
    if (!links) break;
    cameFrom = id;
    id = links->next;
  }
  const QeDbObjectId reached = ids.empty() ? QeDbObjectId() : ids.back();
  // The chain is whole when the walk ended on the recorded last without meeting a stray. Two null
  // ends pass here too, as `reached` is then null like `last`.
  if (reached == last && !strayMet) return ids;
  if (!strayMet) {
    // The entities past the break are not the owner's any more (unless
    // the walk ran on past the recorded last); recover rebuilds the tail
    // backwards from the recorded last.
    sayFault(qedbFormatMessage(db, 688, auditIdText(reached).c_str(), auditIdText(last).c_str()), 518,
             seen.count(last.stub()) ? QeDbWarningLoss::kNothingLost : QeDbWarningLoss::kMayLoseObjects);
    // Without an audit the forward part is the whole result. After a stray, though, the backward
    // walk runs with or without an audit.
    if (!audit) return ids;
  }
  // The members after a stray are found backwards from the recorded last,
  // up to what the walk forwards reached.
  std::vector<QeDbObjectId> tail;
  // For a chain A to E broken after B, this goes E, D, C and stops when C's previous link names B,
  // which is `reached`. The tail is then added in reverse, giving A, B, C, D, E.
  id = last;
  QeDbObjectId cameBackFrom;
  while (!id.isNull() && id != reached && static_cast<std::int64_t>(ids.size() + tail.size()) < limit &&
         seen.insert(id.stub()).second) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead, true) != 0) {
      tail.push_back(id);
      break;
    }
    if (isStray(cameBackFrom, id, object)) break;
    tail.push_back(id);
    std::optional<QeDbEntityLinks> links = takeLinks(id, object.get());
    if (!links) break;
    cameBackFrom = id;
    id = links->previous;
  }
  ids.insert(ids.end(), tail.rbegin(), tail.rend());
  // Meeting `reached` means that the two parts join and only the foreign entity was left out. Any
  // other end of the backward walk may have left members between the parts, so the loss is
  // reported as possible.
  if (elsewhereText)
    sayFault(*elsewhereText, 518, id == reached ? QeDbWarningLoss::kNothingLost : QeDbWarningLoss::kMayLoseObjects);
  return ids;
}

// ---------------------------------------------------------------------------
// QeEntityContainer

QeEntityContainer::QeEntityContainer(std::uint32_t pageSize) : m_ids(pageSize), m_pageSize(pageSize) {}

// The cached iterator was created over the lists of this container, so it goes before the lists
// do.
QeEntityContainer::~QeEntityContainer() {
  dropCachedIterator();
  releasePointers();
}

// Creates the seldom needed part on demand: member pointers, chain ends and the cached iterator.
// References into it are good only until trimRare() or clear() frees it.
QeEntityContainer::Rare& QeEntityContainer::rare() {
  if (!m_rare) m_rare = std::make_unique<Rare>(m_pageSize);
  return *m_rare;
}

// Frees the part once nothing in it is in use. It must stay while the container holds pointers,
// even with an empty list, because count() and forEachMember() then read `m_rare` without a null
// test.
void QeEntityContainer::trimRare() {
  if (m_rare && m_holdsIds && m_rare->objects.isEmpty() && m_rare->firstChainId.isNull() &&
      m_rare->lastChainId.isNull() && !m_rare->cachedIterator)
    m_rare.reset();
}

void QeEntityContainer::setChain(const QeDbObjectId& first, const QeDbObjectId& last) {
  // Null ends are what an absent part already stands for, so none is created just to store them.
  // If a part exists, the nulls are stored and trimRare() may free it.
  if (first.isNull() && last.isNull() && !m_rare) return;
  Rare& part = rare();
  part.firstChainId = first;
  part.lastChainId = last;
  trimRare();
}

QeDbObjectId QeEntityContainer::ownerId() const {
  QeDbObjectImpl* impl = ownerImpl();
  return impl ? impl->objectId() : QeDbObjectId();
}

QeDbDatabase* QeEntityContainer::ownerDatabase() const {
  QeDbObjectImpl* impl = ownerImpl();
  return impl ? impl->database() : nullptr;
}

// Gives back the references taken by addRef() in appendEntity() and returns the container to
// holding ids. `m_ids` is not touched, which makeDbResident() relies on: it has filled that list
// just before it calls this.
void QeEntityContainer::releasePointers() {
  if (m_holdsIds) return;
  for (auto* page = m_rare->objects.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i)
      if (page->items()[i]) page->items()[i]->release();
  m_rare->objects.clear();
  m_holdsIds = true;
  trimRare();
}

// The order matters: releasePointers() needs `m_rare` to find the pointers, so the part is freed
// last. Any recorded chain ends go with it.
void QeEntityContainer::clear() {
  dropCachedIterator();
  releasePointers();
  m_ids.clear();
  m_rare.reset();
}

// Counts the list in use as it stands. A chain still to be walked is not converted here, so its
// entities are not counted until then.
std::uint32_t QeEntityContainer::count() const { return m_holdsIds ? m_ids.count() : m_rare->objects.count(); }

// Calls `step` with each member that is an entity. Members held by pointer are passed on as they
// are, whatever `skipErased` says; those held by id are opened for write first. An id that does
// not open is passed over without a report, so one bad member does not stop the rest.
template <class Step>
void QeEntityContainer::forEachMember(Step step, bool skipErased) const {
  if (!m_holdsIds) {
    for (auto* page = m_rare->objects.firstPage(); page; page = page->next)
      for (std::uint32_t i = 0; i < page->count; ++i)
        if (QeDbEntity* entity = page->items()[i] ? QeDbEntity::cast(page->items()[i]).get() : nullptr) step(entity);
    return;
  }
  // Walking the chain changes how the members are stored, not which members the container has, so
  // it is done from const methods as well.
  const_cast<QeEntityContainer*>(this)->convertAfterLoad(nullptr);
  // Copy first: a step may change the list.
  std::vector<QeDbObjectId> ids;
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i) ids.push_back(page->items()[i]);
  for (const QeDbObjectId& id : ids) {
    if (id.isNull() || (skipErased && id.isErased())) continue;
    QeDbObjectPtr object;
    // With `skipErased` false, erased members are opened and changed too, so they keep in step
    // with their owner if they are unerased later.
    if (id.openObject(object, QeDb::kForWrite, !skipErased) != 0) continue;
    if (QeDbEntity* entity = asEntity(object)) step(entity);
  }
}

// The first id stands for the whole list. An empty list, a null first id and members held by
// pointer all pass.
void QeEntityContainer::checkIdsBelongTo(const QeDbDatabase* db) const {
  if (!m_holdsIds || m_ids.count() == 0) return;
  const QeDbObjectId first = m_ids.firstPage()->items()[0];
  if (!first.isNull() && first.database() != db) throw QeError(eQeIllegalReplacement);
}

// Moves members from pointers to ids once the owner itself is in a database. Objects without an id
// are added to the database, the others are given this owner, and the ids go to `m_ids` in the old
// order. If ids are held already, the database is checked and nothing is moved.
void QeEntityContainer::makeDbResident() {
  QeDbDatabase* db = ownerDatabase();
  const QeDbObjectId owner = ownerId();
  if (m_holdsIds) {
    checkIdsBelongTo(db);
    return;
  }
  if (!db) throw QeError(eQeNoDatabase);
  QeLinkedArray<QeDbObjectId> ids(m_pageSize);
  for (auto* page = m_rare->objects.firstPage(); page; page = page->next) {
    for (std::uint32_t i = 0; i < page->count; ++i) {
      QeDbObject* object = page->items()[i];
      if (!object) continue;
      QeDbObjectId id = object->objectId();
      if (id.isNull()) {
        id = db->addObject(object, owner);
        object->impl()->clearFlags(QeDbObjectFlags::kNew);
      } else {
        // Setting the owner changes the object, so it has to be open for write first.
        if (!object->isWriteEnabled()) object->upgradeToWrite();
        object->setOwnerId(owner);
      }
      if (object->isWriteEnabled()) object->downgradeFromWrite();
      m_ids.append(id);
    }
  }
  // Runs only after the loop, which still reads the pointers. It drops this container's references
  // and makes the ids just collected the list in use.
  releasePointers();
}

void QeEntityContainer::writeSubentitiesDxf(QeDbDxfFiler* filer) const {
  if (filer->filerType() != QeDbFilerType::kFile) return;
  const_cast<QeEntityContainer*>(this)->convertAfterLoad(nullptr);
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i) {
      const QeDbObjectId id = page->items()[i];
      // Erased members are left out, and one that does not open is skipped without an error.
      if (id.isErasedOrNull()) continue;
      QeDbObjectPtr object;
      if (id.openObject(object) == 0) object->writeDxf(filer);
    }
}

void QeEntityContainer::setColorIndex(std::uint16_t index) {
  forEachMember([&](QeDbEntity* e) { e->setColorIndex(index, false); });
}
void QeEntityContainer::setColor(const QeCmColor& color) {
  forEachMember([&](QeDbEntity* e) { e->setColor(color, false); });
}
void QeEntityContainer::setTransparency(std::uint32_t value) {
  forEachMember([&](QeDbEntity* e) { e->setTransparency(value, false); });
}
void QeEntityContainer::setDatabaseDefaults(QeDbDatabase* db) {
  forEachMember([&](QeDbEntity* e) { e->setDatabaseDefaults(db, true); });
}
void QeEntityContainer::setColorId(const QeDbObjectId& id) {
  forEachMember([&](QeDbEntity* e) { e->setColorId(id, false); });
}
void QeEntityContainer::setLayer(const QeDbObjectId& id) {
  forEachMember([&](QeDbEntity* e) { e->setLayer(id, false, true); });
}
void QeEntityContainer::setLinetype(const QeDbObjectId& id) {
  forEachMember([&](QeDbEntity* e) { e->setLinetype(id, false); });
}
void QeEntityContainer::setMaterial(const QeDbObjectId& id) {
  forEachMember([&](QeDbEntity* e) { e->setMaterial(id, false); });
}
void QeEntityContainer::setVisualStyle(const QeDbObjectId& id, int kind) {
  forEachMember([&](QeDbEntity* e) { e->setVisualStyle(id, kind, false); });
}
void QeEntityContainer::setPlotStyleName(std::uint8_t type, const QeDbObjectId& id) {
  // The plot style is set on the impl object directly, so the check for write access is made here
  // first.
  forEachMember([&](QeDbEntity* e) {
    e->checkOpenForWrite();
    e->entityImpl()->setPlotStyleName(type, id, false);
  });
}
void QeEntityContainer::setMaterialMapper(const QeGiMapper* mapper) {
  forEachMember([&](QeDbEntity* e) { e->setMaterialMapper(mapper, false); });
}
void QeEntityContainer::setLinetypeScale(double scale) {
  forEachMember([&](QeDbEntity* e) { e->setLinetypeScale(scale, false); });
}
void QeEntityContainer::setVisibility(int visibility) {
  forEachMember([&](QeDbEntity* e) { e->setVisibility(visibility, false); });
}
void QeEntityContainer::setLineWeight(std::int16_t lineWeight) {
  forEachMember([&](QeDbEntity* e) { e->setLineWeight(lineWeight, false); });
}
void QeEntityContainer::setPropertiesFrom(const QeDbEntity* source) {
  forEachMember([&](QeDbEntity* e) { e->setPropertiesFrom(source, false); });
}

void QeEntityContainer::restoreAfterLoad(int loadArg, int version) {
  forEachMember([&](QeDbEntity* e) { e->restoreAfterLoad(loadArg, version); }, true);
}

void QeEntityContainer::saveRoundTripData(int saveArg, int version) {
  forEachMember(
      [&](QeDbEntity* e) {
        // Goes to the impl object with the entity as argument, where restoreAfterLoad() uses the
        // entity's own method.
        e->impl()->saveRoundTripData(e, saveArg, version);
        // The member was opened for write just to store its data, so write access is given up at
        // once and not held until the pointer goes.
        if (e->isWriteEnabled()) e->downgradeFromWrite();
      },
      true);
}

// Steps through the members by id; null asks for the first one. The iterator is kept between
// calls, so going on from the id returned last costs one step and no search: after null gives A, a
// call with A finds the iterator on A and steps to B. An id that is not found gives null, just
// like the end of the list.
QeDbObjectId QeEntityContainer::nextIdAfter(const QeDbObjectId& id) {
  // Must come before the reference below is taken: converting the chain can free the part that
  // holds the cached iterator.
  convertAfterLoad(nullptr);
  QeDbObjectIteratorPtr& cached = rare().cachedIterator;
  if (id.isNull()) {
    cached = newIterator(true, true);
  } else {
    if (!cached) cached = newIterator(true, true);
    if (cached->done() || cached->objectId() != id) {
      if (!cached->seek(id)) return QeDbObjectId();
    }
    cached->step(true, true);
  }
  return cached->done() ? QeDbObjectId() : cached->objectId();
}

// Does nothing unless a chain is pending, so callers may use it freely. With a filer whose
// controller has an audit, the faults go to that audit; otherwise they become load warnings.
void QeEntityContainer::convertAfterLoad(QeDbFiler* filer) {
  if (!hasPendingChain()) return;
  QeAuditInfo* audit = nullptr;
  if (filer)
    if (QeDbFilerController* controller = filer->controller()) audit = controller->auditInfo();
  convertChainAudited(audit);
}

void QeEntityContainer::convertChainPlain() { convertChainAudited(nullptr); }

void QeEntityContainer::convertChainAudited(QeAuditInfo* audit) {
  // The ends are copied because they are cleared before the walk starts, and `m_rare` itself may
  // be freed by trimRare().
  const QeDbObjectId first = chainFirst();
  const QeDbObjectId last = chainLast();
  if (m_rare) {
    m_rare->firstChainId = m_rare->lastChainId = QeDbObjectId();
    m_rare->cachedIterator = nullptr;
    trimRare();
  }
  // The complete list is built before the first id is appended, so the walk does not see a half
  // filled `m_ids`.
  for (const QeDbObjectId& id : qedbEntityChainToList(first, last, ownerId(), audit, this)) m_ids.append(id);
}

// Checks that the entity may join and settles its owner, but does not put it in the list. It
// returns null if the container's owner has no id yet, and the member's id otherwise. Such an
// owner takes only entities without an id, since it could not be recorded as the owner of an
// object already in a database.
QeDbObjectId QeEntityContainer::prepareForAppend(QeDbObject* entity) {
  if (!entity) throw QeError(eQeNullObjectPointer);
  QeRxClass* cls = entity->classDescriptor();
  if (!isAllowed(cls)) throw QeError(eQeIllegalEntityType);
  const QeDbObjectId owner = ownerId();
  QeDbObjectId id = entity->objectId();
  if (owner.isNull()) {
    if (!id.isNull()) throw QeError(eQeOwnerNotInDatabase);
    return QeDbObjectId();
  }
  QeDbDatabase* db = ownerDatabase();
  if (id.isNull()) return db->addObject(entity, owner);
  const QeDbObjectId current = entity->ownerId();
  if (current == owner) return id;
  // An entity that has another owner is refused, except while the database is being loaded, when
  // owners may still be put right.
  if (!current.isNull() && !(db && db->isBeingLoaded())) throw QeError(eQeAlreadyInDatabase);
  if (current.isNull() || entity->impl()->isFlagSet(QeDbObjectFlags::kUntranslatedClone))
    if (!entity->isWriteEnabled()) entity->upgradeToWrite();
  entity->impl()->setOwnerIdInStub(owner);
  return id;
}

QeDbObjectId QeEntityContainer::appendEntity(QeDbObject* entity) {
  // A pending chain is listed first, so that the new entity comes after the members read from the
  // file.
  convertAfterLoad(nullptr);
  const bool resident = !ownerId().isNull();
  // Ids and pointers are not mixed. A container that has ids but whose owner is in no database
  // cannot take a pointer member.
  if (!resident && m_holdsIds && m_ids.count() > 0) throw QeError(eQeObjectNotInDatabase);
  // This may throw, so it comes before the iterator is dropped and the lists are changed: a
  // refused entity leaves the members as they were.
  const QeDbObjectId id = prepareForAppend(entity);
  dropCachedIterator();
  if (resident) {
    m_ids.append(id);
    qedbApplyProxyEntityDataOfCustomEntity(entity);
    return id;
  }
  rare().objects.append(entity);
  // The container holds its own reference until releasePointers(), so the entity outlives the
  // caller's pointer.
  entity->addRef();
  m_holdsIds = false;
  return QeDbObjectId();
}

// Picks the iterator by how the members are stored: the chain ends, the id list or the pointer
// list. The last two iterate over the container's own list, which is why methods that change the
// list drop the cached iterator.
QeDbObjectIteratorPtr QeEntityContainer::newIterator(bool atBeginning, bool skipErased) const {
  if (hasPendingChain() && listsChainBeforeWalking())
    const_cast<QeEntityContainer*>(this)->convertAfterLoad(nullptr);
  if (hasPendingChain())
    return QeDbAc15ListObjectIteratorImpl::create(chainFirst(), chainLast(), atBeginning, skipErased);
  if (m_holdsIds) return QeDbObjectIteratorImpl::create(&m_ids, atBeginning, skipErased);
  return QeDbNonDBROObjectIteratorImpl::create(&m_rare->objects, atBeginning, skipErased);
}

QeDbObjectId QeEntityContainer::firstEntityId() const {
  // Answers from the recorded end without walking the chain. The test for erased entities below
  // applies to the id list only.
  if (hasPendingChain()) return chainFirst();
  if (ownerId().isNull()) return QeDbObjectId();
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i)
      if (!page->items()[i].isErasedOrNull()) return page->items()[i];
  return QeDbObjectId();
}

QeDbObjectId QeEntityContainer::removeEntityId(const QeDbObjectId& id) {
  dropCachedIterator();
  convertAfterLoad(nullptr);
  Position at = Position::find(m_ids, [&](const QeDbObjectId& item) { return item == id; });
  // An id that is not in the list gives null and leaves the list unchanged.
  if (!at.isCurrent()) return QeDbObjectId();
  // Rebuild the pages without the item: pages never hold gaps.
  QeLinkedArray<QeDbObjectId> rebuilt(m_pageSize);
  // Leaves out just the position found, so a second entry with the same id would stay.
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i)
      if (!(page == at.page && i == at.index)) rebuilt.append(page->items()[i]);
  m_ids.clear();
  for (auto* page = rebuilt.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i) m_ids.append(page->items()[i]);
  return id;
}

// Puts the ids in as given, without the checks of class and owner that appendEntity() makes, so
// the caller must see to those.
void QeEntityContainer::insertEntityIds(std::uint32_t at, const std::vector<QeDbObjectId>& ids) {
  dropCachedIterator();
  convertAfterLoad(nullptr);
  std::vector<QeDbObjectId> all;
  all.reserve(m_ids.count() + ids.size());
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    all.insert(all.end(), page->items(), page->items() + page->count);
  // A position past the end is cut back to the end. In a list A, B, C, inserting X at 1 gives A,
  // X, B, C, and at 10 gives A, B, C, X.
  all.insert(all.begin() + std::min<std::size_t>(at, all.size()), ids.begin(), ids.end());
  m_ids.clear();
  for (const QeDbObjectId& id : all) m_ids.append(id);
}

// Replaces the members with duplicates of the other container's. Whether the copies are stored as
// ids or pointers depends on this container's owner, not on how `other` holds its own. `other` is
// not const because its pending chain is converted first.
void QeEntityContainer::copyFrom(QeEntityContainer& other) {
  dropCachedIterator();
  releasePointers();
  m_ids.clear();
  m_rare.reset();
  other.convertAfterLoad(nullptr);
  std::vector<QeDbObjectPtr> copies;
  if (other.m_holdsIds) {
    for (auto* page = other.m_ids.firstPage(); page; page = page->next)
      for (std::uint32_t i = 0; i < page->count; ++i) {
        QeDbObjectPtr object;
        // Erased members are opened and duplicated as well; those that do not open are left out.
        if (page->items()[i].openObject(object, QeDb::kForRead, true) != 0) continue;
        QeRxObjectPtr copy = object->duplicate();
        if (QeDbObjectPtr c = QeDbObjectPtr::cast(copy.get())) copies.push_back(c);
      }
  } else {
    for (auto* page = other.m_rare->objects.firstPage(); page; page = page->next)
      for (std::uint32_t i = 0; i < page->count; ++i) {
        if (!page->items()[i]) continue;
        QeRxObjectPtr copy = page->items()[i]->duplicate();
        if (QeDbObjectPtr c = QeDbObjectPtr::cast(copy.get())) copies.push_back(c);
      }
  }
  // The copies are appended only when all are made. `copies` keeps each one alive until
  // appendEntity() has stored it.
  for (const QeDbObjectPtr& copy : copies) appendEntity(copy.get());
}

// Tells the owner's reactors that a member changed. An owner already flagged as modified is passed
// over, so a run of member changes does not repeat the undo record and the events each time.
void QeEntityContainer::onSubentityModified(QeDbObject* owner, QeDbObject* subentity) {
  if (!owner || !subentity) return;
  QeDbObjectImpl* impl = owner->impl();
  if (impl->isFlagSet(QeDbObjectFlags::kModified | QeDbObjectFlags::kGraphicsModified)) return;
  if (!isAllowed(subentity->classDescriptor())) return;
  owner->checkOpenForWrite(false, false);
  // The marker opens the owner again when undone, so that it hears of it.
  if (QeDbUndoFiler* undo = owner->undoFilerForWrite()) qedbWriteUndoKind(undo, QeDbUndoKind::kMarker);
  qedbFireObjectEvent(
      owner, [&](QeDbObjectReactor* reactor) { reactor->subObjectModified(owner, subentity); },
      [&](QeDbObject* listener) { listener->subObjectModified(owner, subentity); });
}

void QeEntityContainer::dwgInIdList(QeDbDwgFiler* filer) {
  const std::int32_t n = filer->rdInt32();
  const std::int64_t left = filer->bytesRemaining();
  // A count from a damaged file must not start a huge loop. An id is taken to need at least one
  // bit, so with 10 bytes left a count of 80 passes and 81 throws. A negative `left` switches off
  // this upper test, but a negative count is still refused.
  if (n < 0 || (left >= 0 && n > left * 8)) throw QeError(eQeEndOfFile);
  // Old members go only after the count has passed the test, so a refused count leaves the
  // container as it was.
  releasePointers();
  m_ids.clear();
  for (std::int32_t i = 0; i < n; ++i) m_ids.append(filer->rdHardOwnershipId());
  m_rare.reset();
}

// Unlike dwgOutList(), this writes the ids of erased members too. Members held by pointer have no
// place in the list, so a count of zero is written for them.
void QeEntityContainer::dwgOutIdList(QeDbDwgFiler* filer) const {
  const_cast<QeEntityContainer*>(this)->convertAfterLoad(nullptr);
  if (!m_holdsIds) {
    filer->wrInt32(0);
    return;
  }
  filer->wrInt32(static_cast<std::int32_t>(m_ids.count()));
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i) filer->wrHardOwnershipId(page->items()[i]);
}

void QeEntityContainer::refreshAfterHandOver() {
  dropCachedIterator();
  makeDbResident();
}

void QeEntityContainer::dwgInList(QeDbDwgFiler* filer) {
  const int type = filer->filerType();
  if (type == QeDbFilerType::kCopy) {
    const std::int32_t n = filer->rdInt32();
    const std::int64_t left = filer->bytesRemaining();
    if (n < 0 || (left >= 0 && n > left * 8)) throw QeError(eQeEndOfFile);
    // The ids are read and dropped to bring the filer past them, as a derived container goes on
    // reading after this list.
    for (std::int32_t i = 0; i < n; ++i) filer->rdHardOwnershipId();
    return;
  }
  // Matches dwgOutList(), which writes nothing for undo.
  if (type == QeDbFilerType::kUndo) return;
  if (type == QeDbFilerType::kFile && filer->dwgVersion() <= kAC1015) {
    // Read in a statement of its own: C++ does not fix the order in which arguments are evaluated,
    // so two reads within one call could swap first and last.
    const QeDbObjectId first = filer->rdSoftPointerId();
    setChain(first, filer->rdSoftPointerId());
    // The chain can only be walked once its members are read: a loader
    // that reads lazily converts at first use (or calls convertAfterLoad).
    return;
  }
  dwgInIdList(filer);
}

// Writes the members in the form the filer needs: nothing for undo, a count and ids for filers
// other than file, the two chain ends for files up to `kAC1015`, and the ids with their count for
// later ones. Erased and null entries are left out of each form.
void QeEntityContainer::dwgOutList(QeDbDwgFiler* filer) const {
  const_cast<QeEntityContainer*>(this)->convertAfterLoad(nullptr);
  const int type = filer->filerType();
  if (type == QeDbFilerType::kUndo) return;
  std::vector<QeDbObjectId> live;
  for (auto* page = m_ids.firstPage(); page; page = page->next)
    for (std::uint32_t i = 0; i < page->count; ++i)
      if (!page->items()[i].isErasedOrNull()) live.push_back(page->items()[i]);
  if (type != QeDbFilerType::kFile) {
    if (!m_holdsIds) {
      filer->wrInt32(0);
      return;
    }
    filer->wrInt32(static_cast<std::int32_t>(live.size()));
    for (const QeDbObjectId& id : live) filer->wrHardOwnershipId(id);
    return;
  }
  if (filer->dwgVersion() <= kAC1015) {
    filer->wrSoftPointerId(live.empty() ? QeDbObjectId() : live.front());
    filer->wrSoftPointerId(live.empty() ? QeDbObjectId() : live.back());
    QeDbHostAppServices* host = hostOf(ownerDatabase());
    // Links are set anew from the position in `live`, which bridges erased members. For A, erased
    // B, C the next link of A names C and the previous link of C names A; the outer links stay
    // null.
    for (std::size_t i = 0; i < live.size(); ++i) {
      QeDbObjectPtr object;
      if (live[i].openObject(object, QeDb::kForWrite) != 0) continue;
      // Links already present at this point are about to be overwritten. They are reported first,
      // since the entity may have been linked by another entry or list.
      if (host && (qedbEntityNextLink(object.get()) != QeDbObjectId() ||
                   qedbEntityPreviousLink(object.get()) != QeDbObjectId()))
        host->warningObjectOnly(108, live[i]);  // "Entity references itself"
      qedbSetEntityLinks(object.get(), i > 0 ? live[i - 1] : QeDbObjectId(),
                         i + 1 < live.size() ? live[i + 1] : QeDbObjectId());
      filer->addReference(live[i], 3);
    }
    return;
  }
  for (const QeDbObjectId& id : live) filer->wrHardOwnershipId(id);
  filer->wrInt32(static_cast<std::int32_t>(live.size()));
}

void QeEntityContainer::auditMembers(QeAuditInfo* audit) {
  if (!audit) return;
  // A chain not walked yet reports its faults to this audit.
  if (hasPendingChain()) convertChainAudited(audit);
  QeDbDatabase* db = ownerDatabase();
  QeDbObjectPtr owner;
  ownerId().openObject(owner, QeDb::kForRead, true);
  const bool fixing = audit->isFixing();
  int reports = 0;
  std::vector<QeDbStub*> marked;
  for (auto* page = m_ids.firstPage(); page; page = page->next) {
    for (std::uint32_t i = 0; i < page->count; ++i) {
      QeDbObjectId& id = page->items()[i];
      if (id.isErasedOrNull()) continue;
      QeDbStub* stub = id.stub();
      // The flag marks the entries met in this pass, so a second entry for the same object shows
      // up. In A, B, A the last entry is reported and, when fixing, removed, which leaves A, B.
      if (stub->hasFlag(QeDbStubFlags::kAuditVisited)) {
        ++reports;
        audit->printErrorForObject(owner.get(), qedbFormatMessage(db, 687, auditIdText(id).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        // The entry is only nulled here, since removing it would shift the pages under the loop.
        // The nulls are dropped after the loop.
        if (fixing) id = QeDbObjectId();
        continue;
      }
      stub->setFlags(QeDbStubFlags::kAuditVisited);
      marked.push_back(stub);
      QeDbObjectPtr object;
      // A member that does not open is neither reported nor removed here.
      if (id.openObject(object) != 0) continue;
      if (!isAllowed(object->classDescriptor())) {
        ++reports;
        QeRxClass* cls = object->classDescriptor();
        audit->printErrorForObject(owner.get(),
                                   qedbFormatMessage(db, 690, cls ? cls->className().c_str() : u""),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        if (fixing) id = QeDbObjectId();
      }
    }
  }
  // The marks must not outlast this pass, or the next audit would take each member for a second
  // entry.
  for (QeDbStub* stub : marked) stub->clearFlags(QeDbStubFlags::kAuditVisited);
  if (fixing && reports > 0) {
    // Drop the nulled entries so the list holds no gaps.
    std::vector<QeDbObjectId> kept;
    for (auto* page = m_ids.firstPage(); page; page = page->next)
      for (std::uint32_t i = 0; i < page->count; ++i)
        if (!page->items()[i].isNull()) kept.push_back(page->items()[i]);
    m_ids.clear();
    for (const QeDbObjectId& id : kept) m_ids.append(id);
    dropCachedIterator();
  }
  // Faults count as found whether or not they are mended; they count as fixed only when the audit
  // is fixing.
  audit->addErrorsFound(reports);
  if (fixing) audit->addErrorsFixed(reports);
}

// ---------------------------------------------------------------------------
// QeEntitySeqEndContainer

// Only the chain's own marker takes the owner's properties: an id naming
// another entity (a damaged file) leaves that entity as it is; the audit
// reports the marker.
template <class Step>
void QeEntitySeqEndContainer::applyToSequenceEnd(Step step) const {
  // The sequence end is opened for write, erased or not. A missing one, or one that does not open,
  // is simply passed over.
  QeSmartPtr<QeDbSequenceEnd> end;
  try {
    end = openSequenceEnd(QeDb::kForWrite, true);
  } catch (const QeError&) {
    return;
  }
  // Stands outside the try block, so an error thrown by the step itself still reaches the caller.
  if (end) step(end.get());
}

// This setter and those after it work in two steps: the base class changes the members, then the
// same change is made to the sequence end. A new property setter in the base class needs its
// counterpart here, or the marker falls out of step with its owner.
void QeEntitySeqEndContainer::setColorIndex(std::uint16_t index) {
  QeEntityContainer::setColorIndex(index);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setColorIndex(index, false); });
}
void QeEntitySeqEndContainer::setColor(const QeCmColor& color) {
  QeEntityContainer::setColor(color);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setColor(color, false); });
}
void QeEntitySeqEndContainer::setTransparency(std::uint32_t value) {
  QeEntityContainer::setTransparency(value);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setTransparency(value, false); });
}
void QeEntitySeqEndContainer::setDatabaseDefaults(QeDbDatabase* db) {
  QeEntityContainer::setDatabaseDefaults(db);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setDatabaseDefaults(db, true); });
}
void QeEntitySeqEndContainer::setColorId(const QeDbObjectId& id) {
  QeEntityContainer::setColorId(id);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setColorId(id, false); });
}
void QeEntitySeqEndContainer::setLayer(const QeDbObjectId& id) {
  QeEntityContainer::setLayer(id);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setLayer(id, false, true); });
}
void QeEntitySeqEndContainer::setLinetype(const QeDbObjectId& id) {
  QeEntityContainer::setLinetype(id);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setLinetype(id, false); });
}
void QeEntitySeqEndContainer::setMaterial(const QeDbObjectId& id) {
  QeEntityContainer::setMaterial(id);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setMaterial(id, false); });
}
void QeEntitySeqEndContainer::setVisualStyle(const QeDbObjectId& id, int kind) {
  QeEntityContainer::setVisualStyle(id, kind);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setVisualStyle(id, kind, false); });
}
void QeEntitySeqEndContainer::setPlotStyleName(std::uint8_t type, const QeDbObjectId& id) {
  QeEntityContainer::setPlotStyleName(type, id);
  applyToSequenceEnd([&](QeDbEntity* e) {
    // As in the base class, the impl object is changed directly, so write access is checked first.
    e->checkOpenForWrite();
    e->entityImpl()->setPlotStyleName(type, id, false);
  });
}
void QeEntitySeqEndContainer::setMaterialMapper(const QeGiMapper* mapper) {
  QeEntityContainer::setMaterialMapper(mapper);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setMaterialMapper(mapper, false); });
}
void QeEntitySeqEndContainer::setLinetypeScale(double scale) {
  QeEntityContainer::setLinetypeScale(scale);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setLinetypeScale(scale, false); });
}
void QeEntitySeqEndContainer::setVisibility(int visibility) {
  QeEntityContainer::setVisibility(visibility);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setVisibility(visibility, false); });
}
void QeEntitySeqEndContainer::setLineWeight(std::int16_t lineWeight) {
  QeEntityContainer::setLineWeight(lineWeight);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setLineWeight(lineWeight, false); });
}
void QeEntitySeqEndContainer::setPropertiesFrom(const QeDbEntity* source) {
  QeEntityContainer::setPropertiesFrom(source);
  applyToSequenceEnd([&](QeDbEntity* e) { e->setPropertiesFrom(source, false); });
}
// A sequence end not yet made has nothing to restore or save apart from
// its owner.
void QeEntitySeqEndContainer::restoreAfterLoad(int loadArg, int version) {
  QeEntityContainer::restoreAfterLoad(loadArg, version);
  if (sequenceEndWaitsForOpen()) return;
  applyToSequenceEnd([&](QeDbEntity* e) { e->restoreAfterLoad(loadArg, version); });
}
void QeEntitySeqEndContainer::saveRoundTripData(int saveArg, int version) {
  QeEntityContainer::saveRoundTripData(saveArg, version);
  // Opening the sequence end would make it, so the test must come before applyToSequenceEnd().
  if (sequenceEndWaitsForOpen()) return;
  applyToSequenceEnd([&](QeDbEntity* e) {
    e->impl()->saveRoundTripData(e, saveArg, version);
    if (e->isWriteEnabled()) e->downgradeFromWrite();
  });
}

// Makes the sequence end the last step of the walk: for members A and B the answers are A, B, the
// marker, then null. With no members, the marker comes first.
QeDbObjectId QeEntitySeqEndContainer::nextIdAfter(const QeDbObjectId& id) {
  // The null test is needed when there is no marker. Both ids would be null and equal, and the
  // walk would end before its first member.
  if (!id.isNull() && id == m_sequenceEndId) return QeDbObjectId();
  const QeDbObjectId next = QeEntityContainer::nextIdAfter(id);
  return next.isNull() ? m_sequenceEndId : next;
}

bool QeEntitySeqEndContainer::sequenceEndWaitsForOpen() const {
  const QeDbStub* stub = m_sequenceEndId.stub();
  return stub && stub->isMadeOnOpen();
}

// Makes the object behind a stub that is still waiting and leaves any other marker alone, so it
// may be called more than once.
void QeEntitySeqEndContainer::makeWaitingSequenceEnd(QeDbEntity* owner) {
  if (sequenceEndWaitsForOpen()) qedbMakeSequenceEndOfStub(m_sequenceEndId.stub(), owner);
}

// Creates the sequence end if none is recorded. It does nothing while the owner has no id or is
// erased, as the marker needs an owner in a database.
void QeEntitySeqEndContainer::ensureSequenceEnd() {
  if (!m_sequenceEndId.isNull()) return;
  const QeDbObjectId owner = ownerId();
  if (owner.isErasedOrNull()) return;
  QeRxClass* cls = qedbblockentity::sequenceEndClass();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeDbEntityPtr sequenceEnd = QeDbEntity::cast(cls->newInstance().get());
  if (!sequenceEnd) throw QeError(eQeNotInitializedYet);
  QeDbObjectPtr ownerObject;
  // The marker starts with the owner's properties. If the owner does not open or is no entity, it
  // keeps those it was created with.
  if (owner.openObject(ownerObject, QeDb::kForRead, true) == 0)
    if (QeDbEntity* ownerEntity = QeDbEntity::cast(ownerObject.get()).get())
      sequenceEnd->setPropertiesFrom(ownerEntity, false);
  m_sequenceEndId = ownerDatabase()->addObject(sequenceEnd.get(), owner);
}

// Checks the members first, then the sequence end where one is needed. A marker that is missing,
// does not open or is of another class is one fault; when fixing, it is replaced by a new one. An
// erased marker still counts as present.
void QeEntitySeqEndContainer::audit(QeAuditInfo* audit) {
  auditMembers(audit);
  if (!audit || !needsSequenceEnd()) return;
  QeDbObjectPtr object;
  bool ok = false;
  if (!m_sequenceEndId.isNull() && m_sequenceEndId.openObject(object, QeDb::kForRead, true) == 0) {
    QeRxClass* cls = qedbblockentity::sequenceEndClass();
    // If the sequence end class is not available, the kind cannot be tested and any object that
    // opens is accepted.
    ok = !cls || (object->classDescriptor() && object->classDescriptor()->inheritsFrom(cls));
  }
  if (ok) return;
  QeDbDatabase* db = ownerDatabase();
  QeDbObjectPtr owner;
  ownerId().openObject(owner, QeDb::kForRead, true);
  audit->printErrorForObject(owner.get(), qedbFormatMessage(db, 685, u"SEQEND"), qedbFormatMessage(db, 497),
                             qedbFormatMessage(db, 515));
  audit->addErrorsFound(1);
  if (!audit->isFixing()) return;
  // The owner's data is about to change, so it is opened for write before the id is replaced.
  if (owner && !owner->isWriteEnabled()) owner->upgradeToWrite();
  // Must be nulled first, because ensureSequenceEnd() returns at once when an id is set. The
  // object named before stays in the database.
  m_sequenceEndId = QeDbObjectId();
  ensureSequenceEnd();
  audit->addErrorsFixed(1);
}

void QeEntitySeqEndContainer::dwgInList(QeDbDwgFiler* filer) {
  QeEntityContainer::dwgInList(filer);
  // Read for each filer type, even where the base class reads nothing, because dwgOutList() writes
  // it each time. The two methods must keep the same order.
  m_sequenceEndId = filer->rdHardOwnershipId();
}

void QeEntitySeqEndContainer::dwgOutList(QeDbDwgFiler* filer) const {
  QeEntityContainer::dwgOutList(filer);
  // A copy gets a null id, so it does not point at the marker of the original. The id is still
  // written to keep the reader in step.
  filer->wrHardOwnershipId(filer->filerType() == QeDbFilerType::kCopy ? QeDbObjectId() : m_sequenceEndId);
}

void QeEntitySeqEndContainer::writeDxfSubentities(QeDbDxfFiler* filer) const {
  if (filer->filerType() != QeDbFilerType::kFile) return;
  writeSubentitiesDxf(filer);
  // Another kind of record in the marker's place would be read back as part
  // of the list, or as an entity of the block; without it the reader makes
  // the marker anew.
  QeSmartPtr<QeDbSequenceEnd> end;
  try {
    end = openSequenceEnd();
  } catch (const QeError&) {
  }
  if (end) end->writeDxf(filer);
}

// Tells two failures apart: an empty pointer when there is no marker or it does not open, and an
// exception when the id names an object of another class. Callers that can do without the marker
// catch the latter.
QeSmartPtr<QeDbSequenceEnd> QeEntitySeqEndContainer::openSequenceEnd(int mode, bool openErased) const {
  if (m_sequenceEndId.isNull()) return QeSmartPtr<QeDbSequenceEnd>();
  QeDbObjectPtr object;
  if (m_sequenceEndId.openObject(object, mode, openErased) != 0 || !object) return QeSmartPtr<QeDbSequenceEnd>();
  QeSmartPtr<QeDbSequenceEnd> end = QeDbSequenceEnd::cast(object.get());
  if (!end) throw QeError(eQeNotThatKindOfClass);
  return end;
}
