/*
 * Keeps the vertices of a 2D polyline as parallel arrays instead of objects, and rebuilds a vertex
 * object from them on demand. Writing goes through putFields, which append and update share so
 * that both judge a default value alike; reading goes through fill, where a missing array means
 * the default. The arrays and defaultWidth therefore belong together, and an index means the same
 * vertex in each array that is filled. The last function turns the arrays straight into a
 * lightweight polyline without opening any vertex.
 */
#include "database/entities/curves/QeDb2dPolylineCache.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbStub.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

constexpr double kZeroBulge = 1e-10;

// Bulges and tangents count as zero within 1e-10, so rounding noise alone does not create an
// array; z, widths, flags and identifiers are compared exactly.
bool isZeroish(double value) { return std::fabs(value) <= kZeroBulge; }

// Each array with its default, one rule for a cache built and a cache
// rewritten: `put(array, value, default, isDefault)`.
template <class Put>
void putFields(QeDb2dPolylineCache& cache, const QeDb2dVertexImpl* v, Put put) {
  put(cache.zValues, v->m_position.z, 0.0, [](double z) { return z == 0.0; });
  put(cache.flags, v->m_vertexFlags, std::uint8_t(0), [](std::uint8_t f) { return f == 0; });
  // The width default is the cache's own, not 0: with defaultWidth 2, a vertex of widths (2, 2)
  // needs no entry, while (2, 3) does.
  const std::pair<double, double> defaults(cache.defaultWidth, cache.defaultWidth);
  put(cache.widths, std::make_pair(v->m_startWidth, v->m_endWidth), defaults,
      [&](const std::pair<double, double>& w) { return w == defaults; });
  put(cache.bulges, v->m_bulge, 0.0, isZeroish);
  put(cache.tangents, v->m_tangent, 0.0, isZeroish);
  put(cache.identifiers, v->m_vertexId, std::int32_t(0), [](std::int32_t id) { return id == 0; });
}

template <class T>
const T* entry(const std::vector<T>& values, std::size_t i) {
  // Null for an array left empty, which the caller takes as the default value.
  return i < values.size() ? &values[i] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache

QeSmartPtr<QeDb2dPolylineCache> QeDb2dPolylineCache::create() {
  return QeRxObjectImpl<QeDb2dPolylineCache>::createObject();
}

bool QeDb2dPolylineCache::append(const QeDbObject* object) {
  const QeDb2dVertex* vertex = QeDb2dVertex::cast(object).get();
  if (!vertex) return false;
  const QeDb2dVertexImpl* v = vertex->vertexImpl();
  const std::size_t i = points.size();
  const std::size_t reserve = std::max(points.capacity(), i + 1);
  // Must come before putFields, which compares widths with it. The first vertex alone sets it:
  // start widths 2, 2, 5 leave the width array empty until the third vertex.
  if (i == 0) defaultWidth = v->m_startWidth;
  points.emplace_back(v->m_position.x, v->m_position.y);
  putFields(*this, v, [&](auto& values, const auto& value, const auto& fallback, auto isDefault) {
    qedbAppendSparse(values, i, reserve, value, fallback, isDefault);
  });
  return true;
}

void QeDb2dPolylineCache::update(std::size_t i, const QeDbObject* object) {
  const QeDb2dVertex* vertex = QeDb2dVertex::cast(object).get();
  if (!vertex || i >= points.size()) return;
  const QeDb2dVertexImpl* v = vertex->vertexImpl();
  const std::size_t n = points.size();
  // defaultWidth stays as it is even for vertex 0, because the other vertices may have no width
  // entry and depend on it.
  points[i] = QeGePoint2d(v->m_position.x, v->m_position.y);
  putFields(*this, v, [&](auto& values, const auto& value, const auto& fallback, auto isDefault) {
    qedbSetSparse(values, i, n, value, fallback, isDefault);
  });
}

QeDbEntityPtr QeDb2dPolylineCache::makeVertex(std::size_t i) const {
  if (!QeDb2dVertex::desc()) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
  // fill leaves a field without an entry untouched, so it counts on a fresh vertex whose flags,
  // bulge, tangent and identifier are still at their initial values.
  fill(i, vertex.get());
  return vertex;
}

void QeDb2dPolylineCache::fill(std::size_t i, QeDb2dVertex* vertex) const {
  QeDb2dVertexImpl* v = vertex->vertexImpl();
  const double* z = entry(zValues, i);
  v->m_position = QeGePoint3d(points[i].x, points[i].y, z ? *z : 0.0);
  if (const std::uint8_t* f = entry(flags, i)) v->m_vertexFlags = *f;
  if (const auto* w = entry(widths, i)) {
    v->m_startWidth = w->first;
    v->m_endWidth = w->second;
  } else {
    v->m_startWidth = v->m_endWidth = defaultWidth;
  }
  if (const double* b = entry(bulges, i)) v->m_bulge = *b;
  if (const double* t = entry(tangents, i)) v->m_tangent = *t;
  if (const std::int32_t* id = entry(identifiers, i)) v->m_vertexId = *id;
}

// ---------------------------------------------------------------------------
// Drawing through a lightweight polyline

void qedbLightweightFromCache(QeDbPolyline* lightweight, const QeDb2dPolyline* polyline,
                              const QeDb2dPolylineCache& cache) {
  lightweight->setPropertiesFrom(polyline, true);
  QeDbPolylineImpl* p = lightweight->polylineImpl();
  const QeDb2dPolylineImpl* s = polyline->polylineImpl();
  p->takePlaneOf(polyline);
  const auto isControl = [&](std::size_t i) { return i < cache.flags.size() && (cache.flags[i] & 16) != 0; };
  p->m_vertices.clear();
  p->m_bulges.clear();
  p->m_widths.clear();
  p->m_ids.clear();
  for (std::size_t i = 0; i < cache.size(); ++i) {
    // Skipping the whole index keeps the lightweight arrays parallel: points 0, 1, 2 with 1 a
    // control vertex become entries 0 and 1.
    if (isControl(i)) continue;
    p->m_vertices.push_back(cache.points[i]);
    if (!cache.widths.empty()) p->m_widths.push_back(cache.widths[i]);
    if (!cache.bulges.empty()) p->m_bulges.push_back(cache.bulges[i]);
    if (!cache.identifiers.empty()) p->m_ids.push_back(cache.identifiers[i]);
  }
  if (cache.widths.empty()) {
    // A negative width stands for the polyline's default, so each vertex gets that start and end
    // pair; otherwise one constant width serves them all.
    if (cache.defaultWidth < 0.0)
      p->m_widths.assign(p->m_vertices.size(), std::make_pair(s->m_defaultStartWidth, s->m_defaultEndWidth));
    else
      p->m_constantWidth = cache.defaultWidth;
  }
}
