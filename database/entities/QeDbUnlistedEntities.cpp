// Entities whose owner lists them nowhere once a DWG file is read: a chain
// whose links jump over some of its entities in both directions, or a
// reference whose record says it has no attributes, leaves them owned by
// it and walked by none. They go back to their owner.

#include "database/entities/QeEntityContainer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeCachedCast.h"

namespace {

using QeDbStubFlags::kAuditVisited;

// The members every owner lists, marked on their stubs for the pass and
// unmarked however it ends.
class UnlistedEntityMarks {
public:
  UnlistedEntityMarks() = default;
  UnlistedEntityMarks(const UnlistedEntityMarks&) = delete;
  UnlistedEntityMarks& operator=(const UnlistedEntityMarks&) = delete;
  ~UnlistedEntityMarks() {
    for (QeDbStub* stub : m_marked) stub->clearFlags(kAuditVisited);
  }
  void reserve(std::size_t count) { m_marked.reserve(count); }
  void mark(const QeDbObjectId& id) {
    QeDbStub* stub = id.stub();
    if (!stub || stub->hasFlag(kAuditVisited)) return;
    stub->setFlags(kAuditVisited);
    m_marked.push_back(stub);
  }

private:
  std::vector<QeDbStub*> m_marked;
};

QeDbObject* unlistedObjectOf(const QeDbStub* stub) {
  return stub && !stub->hasFlag(QeDbStubFlags::kErasedMask) ? qeCachedCast<QeDbObject>(stub->object()) : nullptr;
}

// The ids an owner lists, in their order.
std::vector<QeDbObjectId> listedIdsOf(QeDbBlockTableRecordImpl* record, QeEntityContainer* members) {
  if (record) return record->entities.ids();
  std::vector<QeDbObjectId> ids;
  for (auto* page = members->ids().firstPage(); page; page = page->next)
    ids.insert(ids.end(), page->items(), page->items() + page->count);
  return ids;
}

// Where a run of entities linked to one another stands in its owner's
// list: behind the entity its first links back to, or before the one its
// last links on to. -1 when neither is listed.
std::int64_t placeOfRun(const std::vector<QeDbObjectId>& listed, const QeDbObjectId& before,
                        const QeDbObjectId& after) {
  for (std::size_t i = 0; !before.isNull() && i < listed.size(); ++i)
    if (listed[i] == before) return static_cast<std::int64_t>(i + 1);
  for (std::size_t i = 0; !after.isNull() && i < listed.size(); ++i)
    if (listed[i] == after) return static_cast<std::int64_t>(i);
  return -1;
}

// Gives one owner back the entities it owns and lists nowhere; answers how
// many it took and whether each one's place was known.
std::pair<std::size_t, bool> takeBackInto(QeDbObject* owner, const std::vector<QeDbObjectId>& unlisted) {
  QeDbBlockTableRecordImpl* record = qedbBlockImpl(owner);
  QeDbEntity* complex = record ? nullptr : QeDbEntity::cast(owner).get();
  QeEntityContainer* members = complex ? complex->entityImpl()->container() : nullptr;
  if (!record && !members) return {0, true};
  auto* withEnd = dynamic_cast<QeEntitySeqEndContainer*>(members);
  // Those the owner may hold, with their links; a sequence end closes the
  // list of an owner that has none.
  std::vector<QeDbObjectId> taken;
  std::unordered_map<QeDbStub*, QeDbEntityLinks> links;
  bool anyLinked = false;
  bool endTaken = false;
  for (const QeDbObjectId& id : unlisted) {
    QeDbObject* object = unlistedObjectOf(id.stub());
    if (!object) continue;
    if (withEnd && dynamic_cast<QeDbSequenceEnd*>(object)) {
      if (withEnd->sequenceEndId().isNull()) {
        withEnd->setSequenceEndId(id);
        endTaken = true;
      }
      continue;
    }
    if (record ? !qedbblock::acceptsEntity(object) : !members->isAllowed(object->classDescriptor())) continue;
    taken.push_back(id);
    const QeDbEntityImpl* impl = static_cast<QeDbEntity*>(object->asEntity())->entityImpl();
    anyLinked = anyLinked || impl->hasLinks();
    links.emplace(id.stub(), impl->links());
  }
  if (taken.empty()) return {endTaken ? 1 : 0, true};
  std::vector<QeDbObjectId> listed = listedIdsOf(record, members);
  bool allPlaced = true;
  std::unordered_set<QeDbStub*> placed;
  const auto unplacedOne = [&](const QeDbObjectId& id) {
    auto found = links.find(id.stub());
    return found != links.end() && !placed.count(id.stub()) ? &found->second : nullptr;
  };
  std::vector<QeDbObjectId> atEnd;
  for (const QeDbObjectId& start : taken) {
    if (placed.count(start.stub())) continue;
    // Back to the first of its run, then on along the links to its last.
    QeDbObjectId first = start;
    for (std::size_t steps = 0; steps < taken.size(); ++steps) {
      const QeDbEntityLinks* before = unplacedOne(unplacedOne(first)->previous);
      if (!before || before->next != first) break;
      first = unplacedOne(first)->previous;
    }
    std::vector<QeDbObjectId> run;
    for (QeDbObjectId at = first; const QeDbEntityLinks* own = unplacedOne(at);) {
      placed.insert(at.stub());
      run.push_back(at);
      const QeDbEntityLinks* next = unplacedOne(own->next);
      if (!next || next->previous != at) break;
      at = own->next;
    }
    const QeDbEntityLinks& head = links[run.front().stub()];
    const QeDbEntityLinks& tail = links[run.back().stub()];
    std::int64_t at = placeOfRun(listed, head.previous, tail.next);
    // An owner that lists nothing holds them in the order of their links,
    // where those begin and end with them (or holds the one).
    if (at < 0 && listed.empty() && run.size() == taken.size() &&
        (taken.size() == 1 || (anyLinked && head.previous.isNull() && tail.next.isNull())))
      at = 0;
    if (at < 0) {
      allPlaced = false;
      atEnd.insert(atEnd.end(), run.begin(), run.end());
      continue;
    }
    listed.insert(listed.begin() + at, run.begin(), run.end());
    if (members) members->insertEntityIds(static_cast<std::uint32_t>(at), run);
  }
  listed.insert(listed.end(), atEnd.begin(), atEnd.end());
  if (members && !atEnd.empty()) members->insertEntityIds(UINT32_MAX, atEnd);
  if (record) record->entities = std::move(listed);
  for (const QeDbObjectId& id : taken) {
    // Without its links the entity no longer equals its record in the file.
    if (QeDbObject* object = unlistedObjectOf(id.stub())) qedbTakeEntityLinks(object);
    id.stub()->clearFlags(QeDbStubFlags::kReadFromFile);
  }
  if (withEnd && withEnd->sequenceEndId().isNull()) withEnd->ensureSequenceEnd();
  return {taken.size() + (endTaken ? 1 : 0), allPlaced};
}

// Whether a chain still to be walked holds, as its links stand, just the
// entities its owner owns (`owned`, the owner's stubs the pass met): from
// the recorded first, each linking back to the one before, to the recorded
// last. An entity not in memory cannot be looked at and is taken on trust,
// so that a partial load stays lazy.
bool pendingChainIsWhole(const QeEntityContainer& members, const QeDbObjectId& ownerId,
                         const std::vector<std::pair<QeDbStub*, QeDbStub*>>& owned, std::size_t from,
                         std::size_t to) {
  const auto* withEnd = dynamic_cast<const QeEntitySeqEndContainer*>(&members);
  const QeDbStub* end = withEnd ? withEnd->sequenceEndId().stub() : nullptr;
  std::size_t entities = 0;
  for (std::size_t i = from; i < to; ++i) {
    QeDbObject* object = owned[i].second == end ? nullptr : unlistedObjectOf(owned[i].second);
    if (object && object->asEntity()) ++entities;
  }
  const QeDbObjectId last = members.chainLast();
  QeDbObjectId previous;
  std::size_t walked = 0;
  for (QeDbObjectId id = members.chainFirst();; ++walked) {
    if (walked > entities) return false;
    QeDbObject* object = unlistedObjectOf(id.stub());
    if (!object) return !id.isNull() && id.stub()->object() == nullptr;
    QeDbEntity* entity = QeDbEntity::cast(object).get();
    if (!entity || id.stub()->ownerId() != ownerId || !members.isAllowed(object->classDescriptor())) return false;
    const QeDbEntityLinks links = entity->entityImpl()->links();
    if (links.previous != previous) return false;
    if (id == last) return links.next.isNull() && walked + 1 == entities;
    previous = id;
    id = links.next;
  }
}

// Every stub of the tree, in handle order: cheaper than the tree's iterator
// for a walk that looks at each one once.
template <class Visit>
void visitUnlistedCandidates(const QeStubBTree::Node* node, Visit& visit) {
  if (!node) return;
  for (int i = 0; i < node->count; ++i) {
    visitUnlistedCandidates(node->child(i), visit);
    visit(node->keys[i]);
  }
  visitUnlistedCandidates(node->child(node->count), visit);
}

}  // namespace

void qedbTakeBackUnlistedEntities(QeDbDatabase* db, QeAuditInfo* audit) {
  QeStubBTree* tree = db ? db->handleTree() : nullptr;
  if (!tree || !tree->root()) return;
  UnlistedEntityMarks marks;
  std::vector<QeDbStub*> blocks;
  {
    QeDbObjectPtr object;
    auto* table = db->blockTableId().openObject(object) == 0 ? dynamic_cast<QeDbBlockTable*>(object.get()) : nullptr;
    std::vector<QeDbBlockTableRecordImpl*> records;
    std::size_t listed = 0;
    for (auto it = table ? qedbblocktable::makeIterator(table) : nullptr; it && !it->done(); it->step()) {
      QeDbObjectPtr record;
      if (it->getRecordId().openObject(record) != 0) continue;
      if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get())) {
        blocks.push_back(it->getRecordId().stub());
        records.push_back(impl);
        listed += impl->entities.size() + 2;
      }
    }
    marks.reserve(listed);
    for (QeDbBlockTableRecordImpl* impl : records) {
      for (const QeDbObjectId& id : impl->entities) marks.mark(id);
      marks.mark(impl->blockBegin);
      marks.mark(impl->blockEnd);
    }
  }
  std::sort(blocks.begin(), blocks.end());
  // Every object passes here once: what its owner lists, what is erased and
  // what no block or complex entity owns go by at once; the owner's kind is
  // kept while objects of one owner follow each other.
  std::vector<std::pair<QeDbStub*, QeDbStub*>> owned;  // (owner, object)
  QeDbStub* lastOwner = nullptr;
  bool lastHolds = false;
  auto visit = [&](QeDbStub* stub) {
    if (stub->hasFlag(kAuditVisited | QeDbStubFlags::kErasedMask)) return;
    QeDbStub* owner = stub->ownerId().stub();
    if (!owner) return;
    if (owner != lastOwner) {
      lastOwner = owner;
      lastHolds = std::binary_search(blocks.begin(), blocks.end(), owner);
      if (!lastHolds) {
        QeDbObject* object = unlistedObjectOf(owner);
        QeDbObject* entity = object ? object->asEntity() : nullptr;
        lastHolds = entity && static_cast<QeDbEntity*>(entity)->entityImpl()->container();
      }
    }
    if (lastHolds) owned.emplace_back(owner, stub);
  };
  visitUnlistedCandidates(tree->root(), visit);
  if (owned.empty()) return;
  // By owner, each owner's in handle order (the order the file's objects
  // were written in).
  std::stable_sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  struct Unlisted {
    QeDbObjectId owner;
    std::vector<QeDbObjectId> entities;
  };
  std::vector<Unlisted> unlisted;
  for (std::size_t from = 0; from < owned.size();) {
    std::size_t to = from;
    while (to < owned.size() && owned[to].first == owned[from].first) ++to;
    const QeDbObjectId ownerId(owned[from].first);
    // A complex entity whose chain is still to be walked keeps it so where
    // it is whole; else it is walked now (said as it is mended) and what the
    // walk does not reach is taken back as from a list.
    if (!std::binary_search(blocks.begin(), blocks.end(), owned[from].first)) {
      QeDbObjectPtr object;
      QeDbEntity* complex = ownerId.openObject(object) == 0 ? QeDbEntity::cast(object.get()).get() : nullptr;
      QeEntityContainer* members = complex ? complex->entityImpl()->container() : nullptr;
      if (!members || (members->hasPendingChain() && pendingChainIsWhole(*members, ownerId, owned, from, to))) {
        from = to;
        continue;
      }
      if (members->hasPendingChain()) members->convertChainAudited(audit);
      for (auto* page = members->ids().firstPage(); page; page = page->next)
        for (std::uint32_t i = 0; i < page->count; ++i) marks.mark(page->items()[i]);
      if (auto* withEnd = dynamic_cast<QeEntitySeqEndContainer*>(members)) marks.mark(withEnd->sequenceEndId());
    }
    Unlisted each{ownerId, {}};
    for (std::size_t i = from; i < to; ++i) {
      QeDbStub* stub = owned[i].second;
      QeDbObject* object = stub->hasFlag(kAuditVisited) ? nullptr : unlistedObjectOf(stub);
      if (object && object->asEntity()) each.entities.emplace_back(stub);
    }
    if (!each.entities.empty()) unlisted.push_back(std::move(each));
    from = to;
  }
  for (Unlisted& entry : unlisted) {
    // Named, not bound: a lambda cannot take a structured binding in every compiler the tree builds with.
    const QeDbObjectId ownerId = entry.owner;
    std::vector<QeDbObjectId>& ids = entry.entities;
    // A chain walked after this owner's entities were gathered may have
    // kept one of them, its owner handle set back to the chain's.
    std::erase_if(ids, [&](const QeDbObjectId& id) { return id.stub()->ownerId() != ownerId; });
    QeDbObjectPtr owner;
    if (ids.empty() || ownerId.openObject(owner, QeDb::kForWrite) != 0) continue;
    const auto [count, allPlaced] = takeBackInto(owner.get(), ids);
    if (count == 0) continue;
    ownerId.stub()->clearFlags(QeDbStubFlags::kReadFromFile);
    const QeString text = QeString::fromUtf8(std::to_string(count) + " owned entity(ies) listed nowhere in it: taken back" +
                                             (allPlaced ? "" : " at its end"));
    if (audit) {
      audit->printErrorForObject(owner.get(), text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 518));
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    } else {
      // Where their place is not known, the order of the owner's entities
      // is not the file's.
      qedbLoadWarning(db->appServices(),
                      owner->classDescriptor()->className() + u" " + auditIdText(ownerId) + u": " + text,
                      allPlaced ? QeDbWarningLoss::kNothingLost : QeDbWarningLoss::kMayLoseObjects);
    }
  }
}
