#pragma once
// The view protocol of the two record kinds that describe views: the tiled
// model-space viewports ("VPORT" records) and the named views ("VIEW"
// records). What both answer alike lives in the common base; each kind
// adds its corners, UCS in effect, drafting aids and extents.

#include "database/tables/QeDbAbstractViewportData.h"

// The camera, clipping and render settings of either record.
class QeDbAbstractViewportDataForAbstractViewTabRec : public QeDbAbstractViewportData {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewportDataForAbstractViewTabRec)
public:
  QeGePoint3d target(const QeRxObject* view) const override;
  QeGeVector3d direction(const QeRxObject* view) const override;
  QeGeVector3d upVector(const QeRxObject* view) const override;
  double fieldWidth(const QeRxObject* view) const override;
  double fieldHeight(const QeRxObject* view) const override;
  bool isPerspective(const QeRxObject* view) const override;
  QeGeVector2d viewOffset(const QeRxObject* view) const override;
  double viewTwist(const QeRxObject* view) const override;
  // eQeInvalidInput when the field cannot be made from the sizes given
  // and the record's own.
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
  void setElevation(QeRxObject* view, double elevation) const override;
  // The stored type while the record's base UCS is still the drawing's
  // (UCSBASE, PUCSBASE for a view of paper space), else 0.
  int orthographicUcs(const QeRxObject* view, QeDbDatabase* db) const override;
  // eQeInvalidAxis for axes not perpendicular; clears the name, the
  // base and the orthographic type.
  void setUcs(QeRxObject* view, const QeGePoint3d& origin, const QeGeVector3d& xAxis,
              const QeGeVector3d& yAxis) const override;
  bool setUcsByName(QeRxObject* view, const QeDbObjectId& ucsRecordId) const override;
  // Over the base UCS of the record's database, else of the one given.
  bool setOrthographicUcs(QeRxObject* view, int type, QeDbDatabase* db) const override;
};

class QeDbAbstractViewportDataForDbVpTabRec : public QeDbAbstractViewportDataForAbstractViewTabRec {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewportDataForDbVpTabRec)
public:
  QeGePoint2d lowerLeftCorner(const QeRxObject* view) const override;
  QeGePoint2d upperRightCorner(const QeRxObject* view) const override;
  void setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft, const QeGePoint2d& upperRight) const override;
  bool hasUcs(const QeRxObject* view) const override { return true; }
  // The UCS in effect: the record's own when it keeps one (or has no
  // drawing), else the drawing's UCSNAME, UCSORG, UCSXDIR, UCSYDIR and
  // ELEVATION.
  QeDbObjectId ucsName(const QeRxObject* view) const override;
  void getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const override;
  double elevation(const QeRxObject* view) const override;
  // Model space with the drawing limits as the fallback box; false in a
  // drawing that shows nothing and whose limits are one point.
  bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  bool worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;
  // The model layout.
  QeDbObjectPtr plotDataObject(const QeRxObject* view, int mode) const override;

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
  // Transient, as for a viewport entity: no undo, nothing modified.
  QeGsView* gsView(const QeRxObject* vp) const override;
  void setGsView(QeRxObject* vp, QeGsView* view) const override;
};

// A named view has no drafting aids: their getters answer fixed values and
// their setters do nothing; it shows no extents of its own.
class QeDbAbstractViewportDataForDbViewTabRec : public QeDbAbstractViewportDataForAbstractViewTabRec {
  QE_RX_DECLARE_MEMBERS(QeDbAbstractViewportDataForDbViewTabRec)
public:
  bool hasUcs(const QeRxObject* view) const override;
  // The record's stored UCS: no name when it keeps none, and getUcs then
  // raises eQeBadUcs.
  QeDbObjectId ucsName(const QeRxObject* view) const override;
  void getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const override;
  double elevation(const QeRxObject* view) const override;
  bool viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const override;

  bool isUcsSavedWithViewport(const QeRxObject* vp) const override;
  // Only false is taken: it clears the record's UCS.
  void setUcsPerViewport(QeRxObject* vp, bool on) const override;
  bool isUcsFollowModeOn(const QeRxObject*) const override { return false; }
  void setUcsFollowModeOn(QeRxObject*, bool) const override {}
  bool iconEnabled(const QeRxObject*) const override { return true; }
  void setIconEnabled(QeRxObject*, bool) const override {}
  bool iconAtOrigin(const QeRxObject*) const override { return true; }
  void setIconAtOrigin(QeRxObject*, bool) const override {}
  std::uint16_t circleSides(const QeRxObject*) const override { return 100; }
  void setCircleSides(QeRxObject*, std::uint16_t) const override {}
  bool isSnapOn(const QeRxObject*) const override { return false; }
  void setSnapOn(QeRxObject*, bool) const override {}
  bool isSnapIsometric(const QeRxObject*) const override { return false; }
  void setSnapIsometric(QeRxObject*, bool) const override {}
  double snapAngle(const QeRxObject*) const override { return 0.0; }
  void setSnapAngle(QeRxObject*, double) const override {}
  QeGePoint2d snapBase(const QeRxObject*) const override { return QeGePoint2d(0.0, 0.0); }
  void setSnapBase(QeRxObject*, const QeGePoint2d&) const override {}
  QeGeVector2d snapIncrement(const QeRxObject*) const override { return QeGeVector2d(1.0, 1.0); }
  void setSnapIncrement(QeRxObject*, const QeGeVector2d&) const override {}
  std::uint16_t snapPair(const QeRxObject*) const override { return 0; }
  void setSnapPair(QeRxObject*, std::uint16_t) const override {}
  bool isGridOn(const QeRxObject*) const override { return false; }
  void setGridOn(QeRxObject*, bool) const override {}
  QeGeVector2d gridIncrement(const QeRxObject*) const override { return QeGeVector2d(0.0, 0.0); }
  void setGridIncrement(QeRxObject*, const QeGeVector2d&) const override {}
  bool isGridBoundToLimits(const QeRxObject*) const override { return true; }
  void setGridBoundToLimits(QeRxObject*, bool) const override {}
  bool isGridAdaptive(const QeRxObject*) const override { return true; }
  void setGridAdaptive(QeRxObject*, bool) const override {}
  bool isGridSubdivisionRestricted(const QeRxObject*) const override { return true; }
  void setGridSubdivisionRestricted(QeRxObject*, bool) const override {}
  bool isGridFollow(const QeRxObject*) const override { return false; }
  void setGridFollow(QeRxObject*, bool) const override {}
  std::uint16_t gridMajor(const QeRxObject*) const override { return 5; }
  void setGridMajor(QeRxObject*, std::uint16_t) const override {}
};
