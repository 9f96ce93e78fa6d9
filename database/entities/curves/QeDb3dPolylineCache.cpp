/*
 * Keeps polyline vertices as plain arrays and turns them back into vertex objects on request.
 * append and update read position and flags out of a vertex; makeVertex builds a new vertex from
 * them. The flags array may be shorter than positions, even empty, so a reader has to treat a
 * missing entry as plain.
 */
#include "database/entities/curves/QeDb3dPolylineCache.h"

#include <algorithm>

#include "database/entities/curves/QeDb3dPolyline.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr std::uint8_t kPlainFlags = 32;

bool isPlain(std::uint8_t flags) { return flags == 0 || flags == kPlainFlags; }

}  // namespace

QeSmartPtr<QeDb3dPolylineCache> QeDb3dPolylineCache::create() {
  return QeRxObjectImpl<QeDb3dPolylineCache>::createObject();
}

bool QeDb3dPolylineCache::append(const QeDbObject* object) {
  const QeDb3dPolylineVertex* vertex = QeDb3dPolylineVertex::cast(object).get();
  if (!vertex) return false;
  const QeDb3dPolylineVertexImpl* v = vertex->vertexImpl();
  // Taken before the push, so i is the index of the new vertex.
  const std::size_t i = positions.size();
  const std::size_t reserve = std::max(positions.capacity(), i + 1);
  positions.push_back(v->m_position);
  qedbAppendSparse(flags, i, reserve, v->m_vertexFlags, kPlainFlags, isPlain);
  return true;
}

void QeDb3dPolylineCache::update(std::size_t i, const QeDbObject* object) {
  const QeDb3dPolylineVertex* vertex = QeDb3dPolylineVertex::cast(object).get();
  if (!vertex || i >= positions.size()) return;
  const QeDb3dPolylineVertexImpl* v = vertex->vertexImpl();
  positions[i] = v->m_position;
  qedbSetSparse(flags, i, positions.size(), v->m_vertexFlags, kPlainFlags, isPlain);
}

QeDbEntityPtr QeDb3dPolylineCache::makeVertex(std::size_t i) const {
  if (!QeDb3dPolylineVertex::desc()) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<QeDb3dPolylineVertex> vertex = QeDb3dPolylineVertex::createObject();
  QeDb3dPolylineVertexImpl* v = vertex->vertexImpl();
  v->m_position = positions[i];
  // Past the end of flags the vertex counts as plain: with no flags stored, entry 3 gets 32.
  v->m_vertexFlags = i < flags.size() ? flags[i] : kPlainFlags;
  return vertex;
}
