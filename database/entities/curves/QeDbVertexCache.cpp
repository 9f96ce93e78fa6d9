/*
 * Moves a polyline's plain vertices out of memory into a cache and brings them back on demand.
 * cacheVertices fills the cache, swaps the released objects in their stubs for resolvers and
 * registers the cache as a reactor on the polyline. Opening such an id later reaches the
 * resolver's queryProtocol, and resolve finds the cache through the stub's owner id and rebuilds
 * the vertex at its index. Entries are matched to vertices by position in the chain alone, so the
 * chain's order has to hold while a cache exists. Opening the polyline for modification dissolves
 * the cache.
 */
#include "database/entities/curves/QeDbVertexCache.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "database/entities/curves/QePolylineBase.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Undo stays off while a vertex is rebuilt: coming back from the cache is
// not a change of the drawing.
class UndoOff {
public:
  // A null database counts as not recording. The destructor turns undo back on only if this guard
  // turned it off, so a nested guard leaves it off for the outer one.
  explicit UndoOff(QeDbDatabase* db) : m_db(db), m_was(db && db->isUndoRecording()) {
    if (m_was) m_db->setUndoRecording(false);
  }
  ~UndoOff() {
    if (m_was) m_db->setUndoRecording(true);
  }
  UndoOff(const UndoOff&) = delete;
  UndoOff& operator=(const UndoOff&) = delete;

private:
  QeDbDatabase* m_db;
  bool m_was;
};

QePolylineBaseImpl* chainOf(const QeDbObject* object) {
  return object ? dynamic_cast<QePolylineBaseImpl*>(object->impl()) : nullptr;
}

}  // namespace

void QeDbVertexCache::openedForModify(const QeDbObject* object) {
  auto* polyline = dynamic_cast<QeDbEntity*>(const_cast<QeDbObject*>(object));
  if (QePolylineBaseImpl* chain = chainOf(polyline)) chain->dissolveVertexCache(polyline);
}

// ---------------------------------------------------------------------------
// The chain's side

void QePolylineBaseImpl::cacheVertices(QeDbEntity* polyline, const QeDbVertexCachePtr& cache) {
  std::vector<QeDbObjectId> ids;
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done(); it->step()) ids.push_back(it->objectId());
  if (ids.empty()) return;
  // An older cache is dissolved first, because its resolvers look up m_vertexCache and would read
  // their entries from the new one.
  if (m_vertexCache) dissolveVertexCache(polyline);
  cache->reserve(ids.size());
  std::vector<std::size_t> released;
  std::size_t kept = 0;
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr vertex;
    // A chain entry that does not open as the cache's vertex cannot be
    // cached: the polyline keeps its objects.
    if (id.openObject(vertex, QeDb::kForRead) != 0 || !vertex || !cache->append(vertex.get())) return;
    // Kept vertices have an entry too, so cache index and chain position agree. The index taken
    // here equals the place in ids provided the cache came in empty.
    if (vertex->xdataFor().get() || !vertex->extensionDictionaryId().isNull())
      ++kept;
    else
      released.push_back(cache->size() - 1);
  }
  // No stub has been touched yet, so returning leaves the vertices as they are. With five vertices
  // 5 / 2 is 2: two kept ones pass and three are released, while three kept ones end the attempt.
  if (ids.size() / 2 < kept) return;
  const QeDbObjectId self = polyline->objectId();
  for (std::size_t i : released) {
    QeDbStub* stub = ids[i].stub();
    // resolve() reaches the cache through the stub's owner id, so the id must name this polyline
    // before the object goes.
    if (stub->ownerId() != self) stub->setOwnerId(self);
    stub->unpinObject();
    stub->detachObject();
    if (QeRxObject* held = stub->takeObject()) held->release();
    stub->setObject(newResolver(stub, i).get());
    stub->setFlags(QeDbStubFlags::kNotLoaded);
  }
  m_vertexCache = cache;
  polyline->addReactor(cache.get());
}

QeSmartPtr<QePlineCacheResolver> QePolylineBaseImpl::newResolver(QeDbStub* stub, std::size_t index) const {
  return QePlineCacheResolver::create(stub, index);
}

void QePolylineBaseImpl::updateCachedVertex(const QeDbObject* vertex) {
  if (!m_vertexCache || !vertex) return;
  const QeDbObjectId id = vertex->objectId();
  std::size_t i = 0;
  // The walk counts positions to find the entry. A vertex beyond the cache's size has none and is
  // passed over.
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done(); it->step(), ++i) {
    if (it->objectId() == id) {
      if (i < m_vertexCache->size()) m_vertexCache->update(i, vertex);
      return;
    }
  }
}

void QePolylineBaseImpl::dissolveVertexCache(QeDbEntity* polyline) {
  if (!m_vertexCache) return;
  // Opening each id once brings every cached vertex back as an object.
  for (QeDbObjectIteratorPtr it = newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr vertex;
    it->objectId().openObject(vertex, QeDb::kForRead);
  }
  // m_vertexCache is cleared only after the walk, since resolve() returns null without it. The
  // local pointer keeps the cache alive until it is off the reactor list.
  QeDbVertexCachePtr cache = m_vertexCache;
  m_vertexCache = QeDbVertexCachePtr();
  polyline->removeReactor(cache.get());
}

// ---------------------------------------------------------------------------
// The resolvers

QeSmartPtr<QePlineCacheResolver> QePlineCacheResolver::create(QeDbStub* stub, std::size_t index) {
  return QeRxObjectImpl<QePlineCacheResolver>::createObject(stub, index);
}

QeSmartPtr<Qe3dPolylineCacheResolver> Qe3dPolylineCacheResolver::create(QeDbStub* stub, std::size_t index) {
  return QeRxObjectImpl<Qe3dPolylineCacheResolver>::createObject(stub, index);
}

QeRxObject* QePlineCacheResolver::queryProtocol(const QeRxClass* wanted) const {
  const QeRxClass* objectClass = QeDbObject::desc();
  if (wanted && objectClass && (wanted == objectClass || wanted->inheritsFrom(objectClass))) {
    // resolve() returns with a reference added, which the smart pointer adopts and gives back at
    // the end.
    QeSmartPtr<QeRxObject> vertex(resolve(), kQeAdoptRef);
    return vertex ? vertex->queryProtocol(wanted) : nullptr;
  }
  return QeRxObject::queryProtocol(wanted);
}

QeDbObject* QePlineCacheResolver::resolve() const {
  QeDbStub* stub = m_stub;
  if (!stub) return nullptr;
  UndoOff undoOff(stub->database());
  QeDbObjectPtr owner;
  // Opened for read: opening the polyline for modification would dissolve the cache being read
  // here.
  if (stub->ownerId().openObject(owner, QeDb::kForRead) != 0 || !owner) return nullptr;
  auto* polyline = dynamic_cast<QeDbEntity*>(owner.get());
  const QePolylineBaseImpl* chain = chainOf(polyline);
  const QeDbVertexCache* cache = chain ? chain->m_vertexCache.get() : nullptr;
  if (!cache) return nullptr;
  if (m_index >= cache->size()) throw QeError(eQeInvalidIndex);
  QeDbEntityPtr vertex = cache->makeVertex(m_index);
  vertex->setPropertiesFrom(polyline, true);
  // The stub's reference to this resolver goes with the binding: keep it
  // alive until the end of the call.
  QeSmartPtr<QeRxObject> keep(stub->takeObject(), kQeAdoptRef);
  stub->clearFlags(QeDbStubFlags::kNotLoaded);
  stub->bindObject(vertex.get());
  QeDbObjectImpl* impl = vertex->impl();
  // The rebuilt vertex must look like one that was loaded and closed, not like a new or changed
  // object.
  impl->setModified(false);
  impl->clearFlags(QeDbObjectFlags::kNew | QeDbObjectFlags::kOpen | QeDbObjectFlags::kOpenForWrite);
  impl->setOpenMode(QeDb::kNotOpen);
  // This reference is the caller's, and it keeps the vertex alive when the local pointer goes.
  vertex->addRef();
  return vertex.get();
}
