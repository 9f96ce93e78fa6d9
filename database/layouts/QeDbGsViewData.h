#pragma once
// The view protocol of graphics views, so that a database view (viewport,
// viewport or view record) is copied into a view of the graphics system as
// into any other view. A graphics view is no run-time object here: it is
// handed to the protocol inside a QeGsViewObject of the class "QeGsView".
// When the view draws for a plot, the copy takes the render mode and the
// visual style from the source's shade plot.

#include <optional>

#include "database/layouts/QeDbAbstractView.h"

class QeGsViewImpl;

class QeGsViewObject : public QeRxObject {
public:
  explicit QeGsViewObject(QeGsViewImpl* view) : m_view(view) {}
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  // The class "QeGsView" of the graphics interfaces.
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  QeGsViewImpl* view() const { return m_view; }
  // The visual style the view shows with (the graphics view keeps a copy
  // of its parts).
  QeDbObjectId visualStyle;

private:
  QeGsViewImpl* m_view;
};

class QeAbstractViewPeForGsView : public QeAbstractViewPE {
  QE_RX_DECLARE_MEMBERS(QeAbstractViewPeForGsView)
public:
  QeGePoint2d lowerLeftCorner(const QeRxObject* view) const override;
  QeGePoint2d upperRightCorner(const QeRxObject* view) const override;
  void setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) const override;
  QeGePoint3d target(const QeRxObject* view) const override;
  // Camera minus target, not normalised.
  QeGeVector3d direction(const QeRxObject* view) const override;
  QeGeVector3d upVector(const QeRxObject* view) const override;
  double fieldWidth(const QeRxObject* view) const override;
  double fieldHeight(const QeRxObject* view) const override;
  bool isPerspective(const QeRxObject* view) const override;
  QeGeVector2d viewOffset(const QeRxObject* view) const override { return QeGeVector2d(0.0, 0.0); }
  double viewTwist(const QeRxObject* view) const override;
  // The offset is ignored; a direction that vanishes against a far target
  // leaves the camera as far from the target as the target is from the
  // origin.
  void setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction, const QeGeVector3d& upVector,
               double fieldWidth, double fieldHeight, bool perspective, const QeGeVector2d& viewOffset) const override;
  using QeAbstractViewPE::setView;
  double lensLength(const QeRxObject* view) const override;
  void setLensLength(QeRxObject* view, double length) const override;
  bool isFrontClipped(const QeRxObject* view) const override;
  void setFrontClipped(QeRxObject* view, bool on) const override;
  bool isBackClipped(const QeRxObject* view) const override;
  void setBackClipped(QeRxObject* view, bool on) const override;
  bool isFrontClipAtEye(const QeRxObject* view) const override { return false; }
  void setFrontClipAtEye(QeRxObject* view, bool on) const override {}
  double frontClipDistance(const QeRxObject* view) const override;
  void setFrontClipDistance(QeRxObject* view, double distance) const override;
  double backClipDistance(const QeRxObject* view) const override;
  void setBackClipDistance(QeRxObject* view, double distance) const override;
  // Modes 1 to 6 read as they are, anything else as 0; setting a mode past
  // 0..6 does nothing.
  int renderMode(const QeRxObject* view) const override;
  void setRenderMode(QeRxObject* view, int mode) const override;
  QeDbObjectId visualStyle(const QeRxObject* view) const override;
  void setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const override;
  void setFrozenLayers(QeRxObject* view, const std::vector<QeDbObjectId>& ids) const override;
  double elevation(const QeRxObject* view) const override { return 0.0; }
  void setElevation(QeRxObject* view, double elevation) const override {}
  bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  // With the frames of the other viewports when the view shows a layout's
  // overall viewport.
  bool plotExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  bool worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  bool isGraphicsView() const override { return true; }

  // Copies a database view into the graphics view: render mode and visual
  // style (by the shade plot when the view draws for a plot), the camera,
  // and the front clip at the eye as a distance.
  void setViewFromObject(QeRxObject* view, const QeRxObject* source) const;
};

// The render mode a visual style draws in (0 when the id names none).
int qedbRenderModeOfVisualStyle(const QeDbObjectId& id);
// The visual style of that name in the object's database, or a null id.
QeDbObjectId qedbVisualStyleIdByName(const QeDbObject* object, const QeString& name);

// The live view of a viewport entity or record: the graphics view attached
// to it, else the viewport itself. A graphics view that is a run-time object
// answers itself; a graphics-system view answers through the holder, which
// is made to show it and must outlive the answer.
QeRxObject* qedbLiveView(QeRxObject* viewport, std::optional<QeGsViewObject>& holder);
