#pragma once
// Viewport records: one tiled viewport of model space, its place in the
// drawing window, its view, and its drafting aids (snap, grid, UCS icon,
// circle resolution); the DWG and DXF forms and the corner check of every
// reader.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeViInfo.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "database/core/QeDbDrawable.h"

class QeDbDxfFiler;
class QeDbDwgFiler;
class QeDbFiler;
class QeGsView;

class QeDbViewportRecordImpl : public QeDbViewportTableRecordImpl {
public:
  QeDbViewportRecordImpl() { setViewDefaults(); }
  // The view of a new drawing's window: a field 9 high on the screen's
  // shape, no view mode bits, ambient colour 250.
  void setViewDefaults();
  // Stored without checks; the owning table sorts again.
  void setName(QeDbObject* record, const QeString& name) override;
  // Snap and grid spacing, UCS axes and the view center.
  void audit(QeAuditInfo* auditInfo) override;
  // The UCS of the viewport travels as a "UCS" section of the round-trip
  // data for release 13 and 14 files.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  std::int32_t* viewLinkSlot() override { return &viewLink; }

  QeViInfo view;
  double viewWidth = 9.0 / 0.5068493151;
  bool ucsPerViewport = true;
  QeGePoint2d snapBase{0.0, 0.0};
  QeGePoint2d snapSpacing{0.5, 0.5};
  QeGePoint2d gridSpacing{0.5, 0.5};
  double snapAngle = 0.0;
  std::int16_t dxfStatus = 0;
  std::int16_t dxfId = 0;
  std::uint16_t circleSides = 100;
  std::int16_t snapIsoPair = 0;
  std::int32_t viewLink = 0;
  bool fastZoom = true;
  bool ucsIconOn = true;
  bool ucsIconAtOrigin = true;
  bool gridOn = false;
  bool snapOn = false;
  bool snapIsometric = false;
  bool ucsIconBit2 = false;
  std::int16_t gridFlags = 3;
  // The graphics view showing the record (not filed, not owned).
  QeGsView* gsView = nullptr;
};

// The concrete public viewport record over the core's interface.
// Like a view, a viewport record draws nothing and tells a graphics view
// its visual style, background, lighting and render objects.
class QeDbViewportRecord : public QeDbSymbolTableRecordT<QeDbViewportTableRecord>, public QeDbDrawable {
public:
  explicit QeDbViewportRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbViewportTableRecord>(impl) {}
  QeOpaqueId drawableId() const override { return objectId(); }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  // A changed active viewport hands its coordinate system over while model
  // space is current.
  void onClose() override;

  QeGePoint2d lowerLeftCorner() const;
  // eQeInvalidInput unless both coordinates lie in 0..1 (checked first).
  void setLowerLeftCorner(const QeGePoint2d& point);
  QeGePoint2d upperRightCorner() const;
  void setUpperRightCorner(const QeGePoint2d& point);
  bool ucsFollowMode() const;
  void setUcsFollowMode(bool on);
  std::uint16_t circleSides() const;
  void setCircleSides(std::uint16_t sides);
  bool fastZoom() const;
  void setFastZoom(bool on);
  bool isUcsIconOn() const;
  void setUcsIconOn(bool on);
  bool isUcsIconAtOrigin() const;
  void setUcsIconAtOrigin(bool on);
  bool isGridOn() const;
  void setGridOn(bool on);
  QeGePoint2d gridSpacing() const;
  void setGridSpacing(const QeGePoint2d& spacing);
  bool isSnapOn() const;
  void setSnapOn(bool on);
  bool isSnapIsometric() const;
  void setSnapIsometric(bool on);
  std::int16_t snapIsoPair() const;
  void setSnapIsoPair(std::int16_t pair);
  double snapAngle() const;
  void setSnapAngle(double angle);
  QeGePoint2d snapBase() const;
  void setSnapBase(const QeGePoint2d& base);
  QeGePoint2d snapSpacing() const;
  void setSnapSpacing(const QeGePoint2d& spacing);
  void setUcsPerViewport(bool on);
  std::int32_t viewLink() const;
  void setViewLink(std::int32_t link);
  bool isGridBoundToLimits() const;
  void setGridBoundToLimits(bool on);
  bool isGridAdaptive() const;
  void setGridAdaptive(bool on);
  bool isGridSubdivisionRestricted() const;
  void setGridSubdivisionRestricted(bool on);
  bool isGridFollow() const;
  void setGridFollow(bool on);
  std::int16_t gridMajor() const;
  void setGridMajor(std::int16_t count);
  // The view (read-checked) and its write-checked form.
  const QeViInfo& viewInfo() const;
  QeViInfo& viewInfoForWrite();
  // Imperial or metric defaults of a new drawing.
  void setDefaults(bool metric);
  // Corners outside the unit square, or not increasing, become (0,0)..(1,1).
  void checkCorners(QeDbFiler* filer);

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  QeDbViewportRecordImpl* viewportImpl() const;
};

QeDbViewportRecord* qedbViewportRecord(const QeRxObject* object);
