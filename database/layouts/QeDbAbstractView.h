#pragma once
// One interface to the view of viewports, view records and graphics views,
// so that a view moves between them without knowing their kinds: an
// extension attached to each class. Copying a view, zooming to extents and
// the eye coordinate system are shared.

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeRxObject.h"

class QeGsView;

class QeAbstractViewPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeAbstractViewPE)
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  virtual QeGePoint2d lowerLeftCorner(const QeRxObject* view) const { return QeGePoint2d(0.0, 0.0); }
  virtual QeGePoint2d upperRightCorner(const QeRxObject* view) const { return QeGePoint2d(1.0, 1.0); }
  virtual void setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) const {}
  virtual QeGePoint3d target(const QeRxObject* view) const = 0;
  virtual QeGeVector3d direction(const QeRxObject* view) const = 0;
  virtual QeGeVector3d upVector(const QeRxObject* view) const = 0;
  virtual double fieldWidth(const QeRxObject* view) const = 0;
  virtual double fieldHeight(const QeRxObject* view) const = 0;
  virtual bool isPerspective(const QeRxObject* view) const = 0;
  virtual QeGeVector2d viewOffset(const QeRxObject* view) const = 0;
  virtual double viewTwist(const QeRxObject* view) const = 0;
  virtual void setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction,
                       const QeGeVector3d& upVector, double fieldWidth, double fieldHeight, bool perspective,
                       const QeGeVector2d& viewOffset) const = 0;
  virtual double lensLength(const QeRxObject* view) const = 0;
  virtual void setLensLength(QeRxObject* view, double length) const = 0;
  virtual bool isFrontClipped(const QeRxObject* view) const = 0;
  virtual void setFrontClipped(QeRxObject* view, bool on) const = 0;
  virtual bool isBackClipped(const QeRxObject* view) const = 0;
  virtual void setBackClipped(QeRxObject* view, bool on) const = 0;
  virtual bool isFrontClipAtEye(const QeRxObject* view) const = 0;
  virtual void setFrontClipAtEye(QeRxObject* view, bool on) const = 0;
  virtual double frontClipDistance(const QeRxObject* view) const = 0;
  virtual void setFrontClipDistance(QeRxObject* view, double distance) const = 0;
  virtual double backClipDistance(const QeRxObject* view) const = 0;
  virtual void setBackClipDistance(QeRxObject* view, double distance) const = 0;
  virtual double elevation(const QeRxObject* view) const = 0;
  virtual void setElevation(QeRxObject* view, double elevation) const = 0;
  // What the view shows; false when it cannot tell.
  virtual bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const = 0;
  // True for the graphics-view kind (its views take no render settings).
  virtual bool isGraphicsView() const { return false; }

  // Copies target, direction, field, lens, clipping and elevation.
  void setView(QeRxObject* view, const QeRxObject* sourceView) const;
  // Fits the view to the extents (its own when null), enlarged by factor.
  void zoomExtents(QeRxObject* view, const QeGeExtents3d* extents, double factor) const;
  QeGeMatrix3d eyeToWorld(const QeRxObject* view) const;
  QeGeMatrix3d worldToEye(const QeRxObject* view) const;

  // The object's extension; QeError_NotThatKindOfClass when it has none.
  static QeAbstractViewPE* of(const QeRxObject* object);
};

// The extension of viewport entities.
class QeAbstractViewPeForViewport : public QeAbstractViewPE {
public:
  QeGePoint3d target(const QeRxObject* view) const override;
  QeGeVector3d direction(const QeRxObject* view) const override;
  QeGeVector3d upVector(const QeRxObject* view) const override;
  double fieldWidth(const QeRxObject* view) const override;
  double fieldHeight(const QeRxObject* view) const override;
  bool isPerspective(const QeRxObject* view) const override;
  QeGeVector2d viewOffset(const QeRxObject* view) const override;
  double viewTwist(const QeRxObject* view) const override;
  void setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction, const QeGeVector3d& upVector,
               double fieldWidth, double fieldHeight, bool perspective, const QeGeVector2d& viewOffset) const override;
  using QeAbstractViewPE::setView;
  double lensLength(const QeRxObject* view) const override;
  void setLensLength(QeRxObject* view, double length) const override;
  bool isFrontClipped(const QeRxObject* view) const override;
  void setFrontClipped(QeRxObject* view, bool on) const override;
  bool isBackClipped(const QeRxObject* view) const override;
  void setBackClipped(QeRxObject* view, bool on) const override;
  bool isFrontClipAtEye(const QeRxObject* view) const override;
  void setFrontClipAtEye(QeRxObject* view, bool on) const override;
  double frontClipDistance(const QeRxObject* view) const override;
  void setFrontClipDistance(QeRxObject* view, double distance) const override;
  double backClipDistance(const QeRxObject* view) const override;
  void setBackClipDistance(QeRxObject* view, double distance) const override;
  double elevation(const QeRxObject* view) const override;
  void setElevation(QeRxObject* view, double elevation) const override;
  // The extents of the model-space entities.
  bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
};

// The plane-to-world up vector of a direction, turned by -twist about it.
QeGeVector3d qedbViewUpVector(const QeGeVector3d& direction, double twist);
// The twist that makes `up` the up vector of the direction.
double qedbViewTwist(const QeGeVector3d& direction, const QeGeVector3d& up);
// Extents of the entities of the database's model space; false when empty.
bool qedbModelSpaceExtents(const QeRxObject* object, QeGeExtents3d& extents);

// Zooms a database view to its extents through its extension.
void qedbZoomExtentsForView(QeRxObject* view, double factor);

void qedbAbstractViewInitClasses();
void qedbAbstractViewUninitClasses();
