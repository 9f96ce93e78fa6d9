// The cache of section results.

#include "graphics/db/QeGiSectionGeometryMapImpl.h"

#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gs/QeGsModel.h"

namespace {

// Ids are compared by their stub's address alone, so equal keys mean the same stub.
std::uintptr_t keyOf(const QeOpaqueId& id) { return reinterpret_cast<std::uintptr_t>(id.stub()); }

}  // namespace

// Only the key decides a hit: entity and transform feed the first computation and are not looked
// at again. The returned pointer belongs to the holder and lasts until clear().
template <class Map, class K>
const QeGiSectionGeometry* QeGiSectionGeometryMapImpl::lookUp(Map& map, QeMutexAux& mapLock, const K& key,
                                                              const QeGiDrawable* section, const QeRxObject* entity,
                                                              const QeGeMatrix3d& transform) {
  std::shared_ptr<ResultHolder> holder;
  bool computing = false;
  // Remembers whether the lock was really taken, so the release matches it.
  bool holderTaken = false;
  {
    QeMutexGuard<QeMutexAux> guard(mapLock);
    auto found = map.find(key);
    if (found != map.end()) {
      holder = found->second;
    } else {
      holder = std::make_shared<ResultHolder>();
      // Locked before any other request can see it, until the result is in.
      holderTaken = holder->lock.lockIfNeeded();
      map.emplace(key, holder);
      computing = true;
    }
  }
  if (!computing) {
    // Waits while another request computes this key.
    QeMutexGuard<QeMutexAux> wait(holder->lock);
    // Null when the computation gave no result, or threw while this request waited; the waiter
    // does not try again itself.
    return holder->result.get();
  }
  auto result = std::make_unique<QeGiSectionGeometry>();
  bool done = false;
  try {
    done = m_accessor.sectionGeometry(dynamic_cast<const QeRxObject*>(section), entity, transform, *result);
  } catch (...) {
    {
      QeMutexGuard<QeMutexAux> guard(mapLock);
      auto found = map.find(key);
      if (found != map.end() && found->second == holder) map.erase(found);
    }
    // Released after the erase, so a new request cannot find the failed holder and starts its own.
    holder->lock.unlockTaken(holderTaken);
    throw;
  }
  // A false return leaves the holder in the map with a null result, so later requests get null
  // without computing again.
  if (done) holder->result = std::move(result);
  const QeGiSectionGeometry* answer = holder->result.get();
  holder->lock.unlockTaken(holderTaken);
  return answer;
}

const QeGiSectionGeometry* QeGiSectionGeometryMapImpl::sectionGeometry(const QeGiDrawable* section,
                                                                       const QeGiPathNode* path,
                                                                       const QeRxObject* entity,
                                                                       const QeGeMatrix3d& transform) {
  if (!section || !path) return nullptr;
  DrawableEntry* entry = nullptr;
  {
    QeMutexGuard<QeMutexAux> guard(m_lock);
    // The entry is held by pointer, so it stays put when other sections are added and can be used
    // after m_lock is released.
    std::unique_ptr<DrawableEntry>& slot = m_drawables[keyOf(section->drawableId())];
    if (!slot) slot = std::make_unique<DrawableEntry>();
    entry = slot.get();
  }
  if (!path->parent())
    return lookUp(entry->byId, entry->byIdLock, keyOf(path->persistentDrawableId()), section, entity, transform);
  // Root first, up to the first node without an id.
  std::vector<Key> ids;
  // With ids 7 at the leaf, then 5, then a null one, the key is {5, 7}; whatever lies above the
  // null node does not count.
  for (const QeGiPathNode* node = path; node && !node->persistentDrawableId().isNull(); node = node->parent())
    ids.insert(ids.begin(), keyOf(node->persistentDrawableId()));
  if (ids.empty()) return nullptr;
  // A one-id path shares its result with a parentless node of the same id.
  if (ids.size() == 1) return lookUp(entry->byId, entry->byIdLock, ids.front(), section, entity, transform);
  return lookUp(entry->byPath, entry->byPathLock, ids, section, entity, transform);
}

void QeGiSectionGeometryMapImpl::clear() {
  QeMutexGuard<QeMutexAux> guard(m_lock);
  m_drawables.clear();
}
