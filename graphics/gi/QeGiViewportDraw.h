#pragma once
// A draw for one view: the viewport's geometry and the view itself.

#include <cstdint>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiViewport.h"
#include "kernel/QeOpaqueId.h"

class QeGiViewportDraw : public QeGiCommonDraw {
public:
  virtual QeGiViewport& viewport() const = 0;
  virtual QeGiViewportGeometry& geometry() const = 0;
  QeGiGeometry* rawGeometry() const override { return &geometry(); }
  virtual std::uint32_t sequenceNumber() const { return 0; }
  // The viewport entity being drawn; null when the draw has none.
  virtual QeOpaqueId viewportObjectId() const { return QeOpaqueId(); }
};
