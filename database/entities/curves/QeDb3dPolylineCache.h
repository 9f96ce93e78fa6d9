#pragma once
// The 3D polyline's vertex cache: each vertex's position, and its flags once
// one vertex has flags other than 0 and 32 (earlier entries 32, the flags of
// a plain 3D polyline vertex).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/entities/curves/QeDbVertexCache.h"
#include "geometry/QeGePoint3d.h"

class QeDb3dPolylineCache : public QeDbVertexCache {
public:
  static QeSmartPtr<QeDb3dPolylineCache> create();

  std::size_t size() const override { return positions.size(); }
  void reserve(std::size_t n) override { positions.reserve(n); }
  bool append(const QeDbObject* vertex) override;
  void update(std::size_t i, const QeDbObject* vertex) override;
  QeDbEntityPtr makeVertex(std::size_t i) const override;
  // Entry i is a frame (control) point.
  bool isControl(std::size_t i) const { return i < flags.size() && (flags[i] & 16) != 0; }

  std::vector<std::uint8_t> flags;
  std::vector<QeGePoint3d> positions;

protected:
  QeDb3dPolylineCache() = default;
  template <class T, class I>
  friend class QeRxObjectImpl;
};
