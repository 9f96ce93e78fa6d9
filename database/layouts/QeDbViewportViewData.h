#pragma once
// The view protocol of paper-space viewport entities: their camera read and
// set through one interface shared with view records and graphics views,
// their drafting aids, and what they show and plot.

#include "database/tables/QeDbAbstractViewportData.h"

class QeDbViewport;

class QeDbAbstractViewportDataForDbViewport : public QeDbAbstractViewportData {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewportDataForDbViewport)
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
  int renderMode(const QeRxObject* view) const override;
  void setRenderMode(QeRxObject* view, int mode) const override;
  QeDbObjectId visualStyle(const QeRxObject* view) const override;
  void setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const override;
  void frozenLayers(const QeRxObject* view, std::vector<QeDbObjectId>& ids) const override;
  void setFrozenLayers(QeRxObject* view, const std::vector<QeDbObjectId>& ids) const override;
  bool hasUcs(const QeRxObject* view) const override { return true; }
  // 0 unless the viewport keeps its own UCS.
  int orthographicUcs(const QeRxObject* view, QeDbDatabase* db) const override;
  void setUcs(QeRxObject* view, const QeGePoint3d& origin, const QeGeVector3d& xAxis,
              const QeGeVector3d& yAxis) const override;
  bool setUcsByName(QeRxObject* view, const QeDbObjectId& ucsRecordId) const override;
  bool setOrthographicUcs(QeRxObject* view, int type, QeDbDatabase* db) const override;
  // The UCS in effect: the viewport's own when it keeps one (or has no
  // drawing), else the drawing's current one, of paper space (PUCS*,
  // PELEVATION) for a layout's overall viewport, else of model space.
  QeDbObjectId ucsName(const QeRxObject* view) const override;
  void getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const override;
  double elevation(const QeRxObject* view) const override;
  void setElevation(QeRxObject* view, double elevation) const override;
  bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  bool plotExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  QeDbObjectPtr plotDataObject(const QeRxObject* view, int mode) const override;
  // The extents of the model-space entities.
  bool worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;

  bool isUcsSavedWithViewport(const QeRxObject* vp) const override;
  void setUcsPerViewport(QeRxObject* vp, bool on) const override;
  bool isUcsFollowModeOn(const QeRxObject* vp) const override;
  void setUcsFollowModeOn(QeRxObject* vp, bool on) const override;
  bool iconEnabled(const QeRxObject* vp) const override;
  void setIconEnabled(QeRxObject* vp, bool on) const override;
  bool iconAtOrigin(const QeRxObject* vp) const override;
  void setIconAtOrigin(QeRxObject* vp, bool on) const override;
  std::uint16_t circleSides(const QeRxObject* vp) const override;
  void setCircleSides(QeRxObject* vp, std::uint16_t sides) const override;
  bool isSnapOn(const QeRxObject* vp) const override;
  void setSnapOn(QeRxObject* vp, bool on) const override;
  bool isSnapIsometric(const QeRxObject* vp) const override;
  void setSnapIsometric(QeRxObject* vp, bool on) const override;
  double snapAngle(const QeRxObject* vp) const override;
  void setSnapAngle(QeRxObject* vp, double angle) const override;
  QeGePoint2d snapBase(const QeRxObject* vp) const override;
  void setSnapBase(QeRxObject* vp, const QeGePoint2d& base) const override;
  QeGeVector2d snapIncrement(const QeRxObject* vp) const override;
  // A component below 1e-13 leaves the increment as it was.
  void setSnapIncrement(QeRxObject* vp, const QeGeVector2d& increment) const override;
  std::uint16_t snapPair(const QeRxObject* vp) const override;
  void setSnapPair(QeRxObject* vp, std::uint16_t plane) const override;
  bool isGridOn(const QeRxObject* vp) const override;
  void setGridOn(QeRxObject* vp, bool on) const override;
  QeGeVector2d gridIncrement(const QeRxObject* vp) const override;
  void setGridIncrement(QeRxObject* vp, const QeGeVector2d& increment) const override;
  bool isGridBoundToLimits(const QeRxObject* vp) const override;
  void setGridBoundToLimits(QeRxObject* vp, bool on) const override;
  bool isGridAdaptive(const QeRxObject* vp) const override;
  void setGridAdaptive(QeRxObject* vp, bool on) const override;
  bool isGridSubdivisionRestricted(const QeRxObject* vp) const override;
  void setGridSubdivisionRestricted(QeRxObject* vp, bool on) const override;
  bool isGridFollow(const QeRxObject* vp) const override;
  void setGridFollow(QeRxObject* vp, bool on) const override;
  std::uint16_t gridMajor(const QeRxObject* vp) const override;
  void setGridMajor(QeRxObject* vp, std::uint16_t frequency) const override;
  QeGsView* gsView(const QeRxObject* vp) const override;
  void setGsView(QeRxObject* vp, QeGsView* view) const override;
};

// How the extents of what a viewport shows are measured, given the block it
// shows (paper space for a layout's overall viewport, else model space):
// into `extents` in the eye coordinates of the view; false when the block
// shows nothing. The default takes the entities' own extents; the graphics
// side installs a measure through a throw-away graphics view (null puts the
// default back).
using QeDbViewExtentsMeasure = bool (*)(const QeRxObject* view, const QeDbObjectId& blockId, QeGeExtents3d& extents);
void qedbSetViewExtentsMeasure(QeDbViewExtentsMeasure measure);
QeDbViewExtentsMeasure qedbViewExtentsMeasure();

// The limits box (z = 0) in the view's eye coordinates.
QeGeExtents3d qedbLimitsInEye(const QeAbstractViewPE* pe, const QeRxObject* view, const QeGePoint2d& lo,
                              const QeGePoint2d& hi);

class QeDbViewport;
// For a layout's overall viewport: the frames of the layout's other
// viewports, taken through `worldToEye`, added to `extents`; false when
// its layout does not open. Any other viewport adds nothing.
bool qedbAddViewportFrames(const QeDbViewport* viewport, const QeGeMatrix3d& worldToEye, QeGeExtents3d& extents);
