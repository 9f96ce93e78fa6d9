#pragma once
// One step of a graphics path: from the innermost drawable out to the
// outermost owner (parent() walks outwards).

#include <cstdint>

#include "kernel/QeOpaqueId.h"

class QeGiDrawable;

class QeGiPathNode {
public:
  virtual ~QeGiPathNode() = default;
  virtual const QeGiPathNode* parent() const = 0;
  virtual QeOpaqueId persistentDrawableId() const = 0;
  virtual const QeGiDrawable* transientDrawable() const = 0;
  virtual std::int32_t selectionMarker() const = 0;
};
