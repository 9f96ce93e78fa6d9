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
  // Objects that hand over or exchange an identity move the nodes of their
  // drawables and tell the models, giving the owner each drawable has now:
  // a replacement took the drawable's place and node; a drawable left the
  // place the model drew it in (its node was dropped); one arrived in a
  // place, without a node. Nothing by default.
  virtual void drawableReplaced(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
    (void)drawable;
    (void)ownerId;
  }
  virtual void drawableLeft(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
    (void)drawable;
    (void)ownerId;
  }
  virtual void drawableArrived(QeGiDrawable* drawable, const QeOpaqueId& ownerId) {
    (void)drawable;
    (void)ownerId;
  }
};

class QeGsCache {
public:
  virtual ~QeGsCache() = default;
  virtual QeGsModel* model() const = 0;
};
