#pragma once
// The 2D polyline's vertex cache: an empty array stands for the default of
// every vertex; a filled one has an entry per point.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "database/entities/curves/QeDbVertexCache.h"
#include "geometry/QeGePoint2d.h"

class QeDb2dPolyline;
class QeDb2dVertex;
class QeDbPolyline;

class QeDb2dPolylineCache : public QeDbVertexCache {
public:
  static QeSmartPtr<QeDb2dPolylineCache> create();

  std::size_t size() const override { return points.size(); }
  void reserve(std::size_t n) override { points.reserve(n); }
  // Appends vertex i's values, creating an array only for a value that
  // differs from the default.
  bool append(const QeDbObject* vertex) override;
  void update(std::size_t i, const QeDbObject* vertex) override;
  QeDbEntityPtr makeVertex(std::size_t i) const override;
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

// Fills a lightweight polyline (not in a database) from the polyline's cache,
// control vertices left out.
void qedbLightweightFromCache(QeDbPolyline* lightweight, const QeDb2dPolyline* polyline,
                              const QeDb2dPolylineCache& cache);
