#pragma once
// The explode receiver of dimensions: the entities of the block a
// dimension draws become world copies of themselves; the block's
// definition points are no part of the picture.

#include "database/entities/QeGiDrawObjectForExplode.h"

class QeGiDrawObjectForExplodeDimension : public QeGiDrawObjectForExplode {
public:
  // An entity drawn nested: a point is dropped; any other is copied to the
  // world under the transform in force, one that must be exploded before it
  // is transformed as its pieces, one whose copy fails otherwise dropped
  // (never broken into primitives). Other drawables (the block) draw.
  bool draw(const QeGiDrawable* drawable) override;

protected:
  // A dimension draws the block of the scale it shows, an annotative one too.
  void drawEntity(const QeDbEntity* entity) override;

private:
  void takeCopy(const QeDbEntity* entity, const QeGeMatrix3d& toWorld);
};
