#pragma once
// What the database asks of the graphics system: the cached graphics of a
// drawable belong to a model, and the model highlights the geometry a
// graphics path names in every view.

#include <cstdint>

#include "kernel/QeOpaqueId.h"

class QeGiDrawable;

// One step of a graphics path: from the innermost drawable out to the
// outermost owner (parent() walks outwards).
class QeGiPathNode {
public:
  virtual ~QeGiPathNode() = default;
  virtual const QeGiPathNode* parent() const = 0;
  virtual QeOpaqueId persistentDrawableId() const = 0;
  virtual const QeGiDrawable* transientDrawable() const = 0;
  virtual std::int32_t selectionMarker() const = 0;
};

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
