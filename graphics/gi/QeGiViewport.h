#pragma once
// The view a viewport draw draws into.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeOpaqueId.h"

class QeGiContextualColors;

class QeGiViewport {
public:
  virtual ~QeGiViewport() = default;
  virtual QeGeMatrix3d getModelToEyeTransform() const = 0;
  virtual QeGeMatrix3d getEyeToModelTransform() const = 0;
  virtual QeGeMatrix3d getWorldToEyeTransform() const = 0;
  virtual QeGeMatrix3d getEyeToWorldTransform() const = 0;
  virtual bool isPerspective() const { return false; }
  // A point through the view's perspective and back; false, with the point
  // untouched, for a view that has none.
  virtual bool doPerspective(QeGePoint3d& /*point*/) const { return false; }
  virtual bool doInversePerspective(QeGePoint3d& /*point*/) const { return false; }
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
  virtual QeGeVector3d viewDir() const { return getCameraTarget() - getCameraLocation(); }
  virtual std::uint32_t viewportId() const { return 0xFFFFFFFFu; }
  virtual std::uint32_t windowId() const { return 0xFFFFFFFFu; }
  // The view's rectangle on the device, in pixels.
  virtual void getViewportDcCorners(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const {
    lowerLeft = QeGePoint2d(0.0, 0.0);
    upperRight = QeGePoint2d(100.0, 100.0);
  }
  // True when the view clips in front or behind; the distances along the
  // view direction.
  virtual bool getFrontAndBackClipValues(bool& front, bool& back, double& frontDistance, double& backDistance) const {
    front = back = false;
    frontDistance = backDistance = 0.0;
    return false;
  }
  // What linetypes are scaled by in the view, and the shortest pattern it
  // lays (a shorter one draws continuous).
  virtual double lineTypeScaleMultiplier() const { return 1.0; }
  virtual double lineTypeGenerationValue() const { return 1.0; }
  // The view's second linetype scale, and its field width over the width
  // of its rectangle on the device: what a view-scaled line-style
  // component is scaled by. 1 from a view that knows neither.
  virtual double lineTypeScale2() const { return 1.0; }
  virtual double fieldWidthPerViewportWidth() const { return 1.0; }
  // Whether the view shows a layer (its frozen layers do not).
  virtual bool isLayerVisible(const QeOpaqueId& /*layer*/) const { return true; }
  // The colours that depend on the kind of view; null when the view has none.
  virtual const QeGiContextualColors* contextualColors() const { return nullptr; }
};

// The view of a draw that has none: identity transforms, the camera at the
// origin looking along +Z, device corners (0, 0) and (100, 100), no
// clipping, linetypes as they are.
class QeGiDummyViewport : public QeGiViewport {
public:
  QeGeMatrix3d getModelToEyeTransform() const override { return QeGeMatrix3d::kIdentity; }
  QeGeMatrix3d getEyeToModelTransform() const override { return QeGeMatrix3d::kIdentity; }
  QeGeMatrix3d getWorldToEyeTransform() const override { return QeGeMatrix3d::kIdentity; }
  QeGeMatrix3d getEyeToWorldTransform() const override { return QeGeMatrix3d::kIdentity; }
  QeGePoint3d getCameraLocation() const override { return QeGePoint3d(0.0, 0.0, 0.0); }
  QeGePoint3d getCameraTarget() const override { return QeGePoint3d(0.0, 0.0, 1.0); }
};
