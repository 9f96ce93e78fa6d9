#pragma once
// The cache of section results: per section, one result per entity path.
// The map's lock is held only to find a section's entry, an entry's lock
// only to find a key's holder; a holder is locked before it is visible and
// until its result is there, so a second request for the same key waits
// for that result while requests for other keys go on. Locks are taken
// only while the engine runs several threads. A computation that throws
// leaves no holder behind, so the next request tries again.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "graphics/gs/QeGiIndirectEntityAccessor.h"
#include "kernel/QeThreads.h"

class QeGiSectionGeometryMapImpl : public QeGiSectionGeometryMap {
public:
  explicit QeGiSectionGeometryMapImpl(const QeGiIndirectEntityAccessor& accessor) : m_accessor(accessor) {}
  ~QeGiSectionGeometryMapImpl() override { clear(); }

  const QeGiSectionGeometry* sectionGeometry(const QeGiDrawable* section, const QeGiPathNode* path,
                                             const QeRxObject* entity, const QeGeMatrix3d& transform) override;
  void clear() override;

private:
  using Key = std::uintptr_t;
  struct ResultHolder {
    QeMutexAux lock;
    std::unique_ptr<QeGiSectionGeometry> result;
  };
  struct DrawableEntry {
    // Shared: a request waiting on a holder keeps it while a failed
    // computation takes it out of the map.
    std::map<Key, std::shared_ptr<ResultHolder>> byId;
    std::map<std::vector<Key>, std::shared_ptr<ResultHolder>> byPath;
    QeMutexAux byIdLock, byPathLock;
  };
  template <class Map, class K>
  const QeGiSectionGeometry* lookUp(Map& map, QeMutexAux& mapLock, const K& key, const QeGiDrawable* section,
                                    const QeRxObject* entity, const QeGeMatrix3d& transform);

  std::map<Key, std::unique_ptr<DrawableEntry>> m_drawables;
  const QeGiIndirectEntityAccessor& m_accessor;
  QeMutexAux m_lock;
};
