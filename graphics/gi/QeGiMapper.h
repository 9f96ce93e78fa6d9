#pragma once

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"

// How a map is laid onto geometry: projection (1 planar, 2 box, 3 cylinder,
// 4 sphere), tiling per direction (1 tile, 2 crop, 3 clamp), automatic
// transform bits and the mapping transform.
struct QeGiMapper {
  std::int32_t projection = 1;
  std::int32_t uTiling = 1;
  std::int32_t vTiling = 1;
  std::int32_t autoTransform = 1;
  QeGeMatrix3d transform;
  bool operator==(const QeGiMapper& other) const;
};
