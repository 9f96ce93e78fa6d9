#pragma once
// What the database asks of the graphics system: the cached graphics of a
// drawable belong to a model, and the model highlights the geometry a
// graphics path names in every view.

#include <cstdint>

#include "graphics/gi/QeGiPathNode.h"
#include "kernel/QeOpaqueId.h"

class QeGiDrawable;

class QeGsModel {
public:
  virtual ~QeGsModel() = default;
  virtual void highlight(const QeGiPathNode& path, bool on, std::uint32_t flags = 0) = 0;
};

class QeGsCache {
public:
  virtual ~QeGsCache() = default;
  virtual QeGsModel* model() const = 0;
};
