#pragma once
// A draw for one view: the viewport's geometry and the view itself.

#include <cstdint>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiViewport.h"

class QeGiViewportDraw : public QeGiCommonDraw {
public:
  virtual QeGiViewport& viewport() const = 0;
  virtual QeGiViewportGeometry& geometry() const = 0;
  QeGiGeometry* rawGeometry() const override { return &geometry(); }
  virtual std::uint32_t sequenceNumber() const { return 0; }
};
