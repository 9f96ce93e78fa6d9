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

#include <vector>

#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectId.h"

class QeDbDatabase;
class QeGsView;

// Each kind answers every operation; a kind that leaves one out raises
// eQeNotImplementedYet rather than answering something made up.
class QeAbstractViewPE : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeAbstractViewPE)
public:
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  virtual QeGePoint2d lowerLeftCorner(const QeRxObject* view) const { return QeGePoint2d(0.0, 0.0); }
  virtual QeGePoint2d upperRightCorner(const QeRxObject* view) const { return QeGePoint2d(1.0, 1.0); }
  virtual void setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) const {}
  virtual QeGePoint3d target(const QeRxObject* view) const;
  virtual QeGeVector3d direction(const QeRxObject* view) const;
  virtual QeGeVector3d upVector(const QeRxObject* view) const;
  virtual double fieldWidth(const QeRxObject* view) const;
  virtual double fieldHeight(const QeRxObject* view) const;
  virtual bool isPerspective(const QeRxObject* view) const;
  virtual QeGeVector2d viewOffset(const QeRxObject* view) const;
  virtual double viewTwist(const QeRxObject* view) const;
  virtual void setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction,
                       const QeGeVector3d& upVector, double fieldWidth, double fieldHeight, bool perspective,
                       const QeGeVector2d& viewOffset) const;
  virtual double lensLength(const QeRxObject* view) const;
  virtual void setLensLength(QeRxObject* view, double length) const;
  virtual bool isFrontClipped(const QeRxObject* view) const;
  virtual void setFrontClipped(QeRxObject* view, bool on) const;
  virtual bool isBackClipped(const QeRxObject* view) const;
  virtual void setBackClipped(QeRxObject* view, bool on) const;
  virtual bool isFrontClipAtEye(const QeRxObject* view) const;
  virtual void setFrontClipAtEye(QeRxObject* view, bool on) const;
  virtual double frontClipDistance(const QeRxObject* view) const;
  virtual void setFrontClipDistance(QeRxObject* view, double distance) const;
  virtual double backClipDistance(const QeRxObject* view) const;
  virtual void setBackClipDistance(QeRxObject* view, double distance) const;
  // Render modes 0 to 6; the kinds store anything else as 0.
  virtual int renderMode(const QeRxObject* view) const { return 0; }
  virtual void setRenderMode(QeRxObject* view, int mode) const {}
  virtual QeDbObjectId visualStyle(const QeRxObject* view) const { return QeDbObjectId(); }
  virtual void setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const {}
  // Appends the layers frozen in the view; kinds without any leave the
  // array as it is.
  virtual void frozenLayers(const QeRxObject* view, std::vector<QeDbObjectId>& ids) const {}
  virtual void setFrozenLayers(QeRxObject* view, const std::vector<QeDbObjectId>& ids) const {}
  virtual bool hasUcs(const QeRxObject* view) const { return false; }
  // The UCS in effect. Kinds without a UCS of their own (graphics views)
  // answer the world system, no name and no orthographic type, and ignore
  // the setters.
  virtual int orthographicUcs(const QeRxObject* view, QeDbDatabase* db) const { return 0; }
  virtual void setUcs(QeRxObject* view, const QeGePoint3d& origin, const QeGeVector3d& xAxis,
                      const QeGeVector3d& yAxis) const {}
  virtual bool setUcsByName(QeRxObject* view, const QeDbObjectId& ucsRecordId) const { return false; }
  virtual bool setOrthographicUcs(QeRxObject* view, int type, QeDbDatabase* db) const { return false; }
  virtual QeDbObjectId ucsName(const QeRxObject* view) const { return QeDbObjectId(); }
  virtual void getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const;
  virtual double elevation(const QeRxObject* view) const;
  virtual void setElevation(QeRxObject* view, double elevation) const;
  // What the view shows, in the eye coordinates of its view; false when it
  // cannot tell.
  virtual bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const;
  // The view extents within the view's clipping.
  virtual bool clippedExtents(const QeRxObject* view, QeGeExtents3d& extents) const { return viewExtents(view, extents); }
  // The view extents and, for a layout's overall viewport, the frames of
  // its other viewports.
  virtual bool plotExtents(const QeRxObject* view, QeGeExtents3d& extents) const { return viewExtents(view, extents); }
  // The object whose plot settings the view plots with (its plot-data
  // protocol answers them), or null.
  virtual QeDbObjectPtr plotDataObject(const QeRxObject* view, int mode) const { return QeDbObjectPtr(); }
  // What the view shows in world coordinates (zooming fits to it); false
  // when empty or unknown.
  virtual bool worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const { return false; }
  // True for the graphics-view kind (its views take no render settings).
  virtual bool isGraphicsView() const { return false; }

  // Copies render mode and visual style (not into a graphics view, which
  // takes them by its own rules), target, direction, field, lens, clipping
  // and elevation.
  void setView(QeRxObject* view, const QeRxObject* sourceView) const;
  // Takes the source's UCS when it has one: by orthographic type over the
  // base UCS of the source's database (the view's when the source has
  // none), else by name, else by origin and axes; then its elevation.
  void setUcsFromObject(QeRxObject* view, const QeRxObject* sourceView) const;
  // Fits the view to the extents (its own when null), enlarged by factor.
  void zoomExtents(QeRxObject* view, const QeGeExtents3d* extents, double factor) const;
  QeGeMatrix3d eyeToWorld(const QeRxObject* view) const;
  QeGeMatrix3d worldToEye(const QeRxObject* view) const;

  // The object's extension; QeError_NotThatKindOfClass when it has none.
  static QeAbstractViewPE* of(const QeRxObject* object);
};

// The object's extension; null for a null object or when it has none.
QeAbstractViewPE* qedbAbstractViewPEOf(const QeRxObject* object);

// A box seen through a matrix: the box of its corners, kept axis-aligned.
QeGeExtents3d qedbTransformedExtents(const QeGeExtents3d& box, const QeGeMatrix3d& matrix);

// The plane-to-world up vector of a direction, turned by -twist about it.
QeGeVector3d qedbViewUpVector(const QeGeVector3d& direction, double twist);
// The twist that makes `up` the up vector of the direction.
double qedbViewTwist(const QeGeVector3d& direction, const QeGeVector3d& up);
// The unit vector of v; the fallback when v has no length.
QeGeVector3d qedbUnitOr(const QeGeVector3d& v, const QeGeVector3d& fallback);
// The horizontal axis of a view: up x direction, the x axis when they are parallel.
QeGeVector3d qedbViewHorizontalAxis(const QeGeVector3d& up, const QeGeVector3d& direction);
// Extents of the entities of a block in world coordinates; false when it
// has none with extents.
bool qedbBlockWorldExtents(const QeDbObjectId& blockId, QeGeExtents3d& extents);
// Extents of the entities of the database's model space; false when empty.
bool qedbModelSpaceExtents(const QeRxObject* object, QeGeExtents3d& extents);

// Zooms a database view to its extents through its extension.
void qedbZoomExtentsForView(QeRxObject* view, double factor);


