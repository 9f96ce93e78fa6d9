#pragma once
// A loaded 2D polyline may keep its plain vertices only as parallel arrays:
// the vertex objects are released and each id's stub holds a resolver that
// builds the vertex again from the arrays when the id is first opened. An
// empty array stands for the default of every vertex; a filled one has an
// entry per point.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/QeDbObjectModel.h"
#include "geometry/QeGePoint2d.h"

class QeDb2dPolyline;
class QeDb2dVertex;
class QeDbPolyline;
class QeDbStub;

class QeDb2dPolylineCache : public QeDbObjectReactor {
public:
  static QeSmartPtr<QeDb2dPolylineCache> create();

  // A polyline opened for modification gets its vertices back as objects.
  void openedForModify(const QeDbObject* object) override;

  std::size_t size() const { return points.size(); }
  // Appends vertex i's values, creating an array only for a value that
  // differs from the default.
  void append(const QeDb2dVertex* vertex);
  // Rewrites entry i from the vertex.
  void update(std::size_t i, const QeDb2dVertex* vertex);
  // Fills a vertex with entry i's values.
  void fill(std::size_t i, QeDb2dVertex* vertex) const;

  std::vector<std::uint8_t> flags;
  std::vector<QeGePoint2d> points;
  std::vector<double> zValues;
  std::vector<std::pair<double, double>> widths;
  double defaultWidth = 0.0;
  std::vector<double> bulges;
  std::vector<double> tangents;
  std::vector<std::int32_t> identifiers;

protected:
  QeDb2dPolylineCache() = default;
  template <class T, class I>
  friend class QeRxObjectImpl;
};

using QeDb2dPolylineCachePtr = QeSmartPtr<QeDb2dPolylineCache>;

// What a cached vertex's stub holds: asked for the database-object protocol,
// it builds the vertex from its polyline's cache and binds it to the stub.
class QePlineCacheResolver : public QeRxObject {
public:
  static QeSmartPtr<QePlineCacheResolver> create(QeDbStub* stub, std::size_t index);
  QeRxObject* queryProtocol(const QeRxClass* wanted) const override;

  QeDbStub* stub() const { return m_stub; }
  std::size_t index() const { return m_index; }
  // The vertex, bound to the stub (reference added); raises eQeInvalidIndex for an index
  // beyond the cache and 254 when the vertex class is not registered.
  QeDbObject* resolve() const;

protected:
  QePlineCacheResolver(QeDbStub* stub, std::size_t index) : m_stub(stub), m_index(index) {}
  template <class T, class I>
  friend class QeRxObjectImpl;

private:
  QeDbStub* m_stub;
  std::size_t m_index;
};

// Fills a lightweight polyline (not in a database) from the polyline's cache,
// control vertices left out.
void qedbLightweightFromCache(QeDbPolyline* lightweight, const QeDb2dPolyline* polyline,
                              const QeDb2dPolylineCache& cache);
