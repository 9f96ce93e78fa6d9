#pragma once
// The drawable side of a database object (entities, block records, view and
// viewport records, render objects). While overruling is on, a public
// drawing operation goes to the head of the drawable chain of the object's
// own class (a parent's chain is not consulted), which decides whether to
// pass the call on down to the body.

#include <cstdint>

#include "graphics/gi/QeGiDrawable.h"

class QeGiDrawableOverrule;

class QeDbDrawable : public QeGiDrawable {
public:
  std::uint32_t setTraits(QeGiDrawableTraits* traits) const override;
  bool drawWorld(QeGiWorldDraw* worldDraw) const override;
  void drawViewport(QeGiViewportDraw* viewportDraw) const override;
  std::uint32_t viewportDrawFlags(QeGiViewportDraw* viewportDraw) const override;
  std::uint32_t drawableFlags() const override;

private:
  // The head of the own class's chain with its next link set; null while
  // overruling is off or the class has none.
  QeGiDrawableOverrule* overrule() const;
};
