#pragma once
// A draw that does not depend on the view: what an entity draws once for
// every view. Including this header gives every drawing interface.

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewportDraw.h"

class QeGiWorldDraw : public QeGiCommonDraw {
public:
  virtual QeGiWorldGeometry& geometry() const = 0;
  QeGiGeometry* rawGeometry() const override { return &geometry(); }
};
