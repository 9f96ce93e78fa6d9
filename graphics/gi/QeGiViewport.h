#pragma once
// The view a viewport draw draws into.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeGiContextualColors;

class QeGiViewport {
public:
  virtual ~QeGiViewport() = default;
  virtual QeGeMatrix3d getModelToEyeTransform() const = 0;
  virtual QeGeMatrix3d getEyeToModelTransform() const = 0;
  virtual QeGeMatrix3d getWorldToEyeTransform() const = 0;
  virtual QeGeMatrix3d getEyeToWorldTransform() const = 0;
  virtual bool isPerspective() const { return false; }
  // Pixels per drawing unit at a point along the device's x and y; 0 and 0
  // from a view that knows no device.
  virtual void getNumPixelsInUnitSquare(const QeGePoint3d& /*point*/, double out[2],
                                        bool /*perspectiveAware*/ = true) const {
    out[0] = 0.0;
    out[1] = 0.0;
  }
  virtual QeGePoint3d getCameraLocation() const { return QeGePoint3d(0.0, 0.0, 1.0); }
  virtual QeGePoint3d getCameraTarget() const { return QeGePoint3d(0.0, 0.0, 0.0); }
  virtual QeGeVector3d getCameraUpVector() const { return QeGeVector3d(0.0, 1.0, 0.0); }
  virtual std::uint32_t viewportId() const { return 0xFFFFFFFFu; }
  // The colours that depend on the kind of view; null when the view has none.
  virtual const QeGiContextualColors* contextualColors() const { return nullptr; }
};
