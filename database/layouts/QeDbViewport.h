#pragma once
// The paper-space viewport entity ("VIEWPORT"): a rectangle on a layout's
// sheet through which a view of model space is shown, with its drafting
// aids, its own UCS, the layers frozen in it and its status flags. Files of
// release 14 and older keep its view in "MVIEW" extended data of "ACAD";
// newer data travels through the round-trip xrecord.

#include <cstdint>
#include <vector>

#include "database/entities/QeDbEntity.h"
#include "database/tables/QeViInfo.h"
#include "geometry/QeGeVector2d.h"

class QeDbLayout;
class QeDbViewport;
class QeDbAnnotationScale;
class QeDbObjectContext;
class QeGsView;
struct QeDbFieldStepList;

namespace QeVpStatus {
inline constexpr std::uint32_t kPerspective = 0x1;
inline constexpr std::uint32_t kFrontClip = 0x2;
inline constexpr std::uint32_t kBackClip = 0x4;
inline constexpr std::uint32_t kUcsFollow = 0x8;
inline constexpr std::uint32_t kFrontClipNotAtEye = 0x10;
inline constexpr std::uint32_t kUcsIconVisible = 0x20;
inline constexpr std::uint32_t kUcsIconAtOrigin = 0x40;
inline constexpr std::uint32_t kFastZoom = 0x80;
inline constexpr std::uint32_t kSnap = 0x100;
inline constexpr std::uint32_t kGrid = 0x200;
inline constexpr std::uint32_t kIsoSnap = 0x400;
inline constexpr std::uint32_t kHideLines = 0x800;
inline constexpr std::uint32_t kLocked = 0x4000;
inline constexpr std::uint32_t kDefaultOn = 0x8000;
inline constexpr std::uint32_t kNonRectClip = 0x10000;
inline constexpr std::uint32_t kOff = 0x20000;
inline constexpr std::uint32_t kGridBeyondLimits = 0x40000;
inline constexpr std::uint32_t kAdaptiveGrid = 0x80000;
inline constexpr std::uint32_t kGridSubdivision = 0x100000;
inline constexpr std::uint32_t kGridFollow = 0x200000;
inline constexpr std::uint32_t kDefault = 0x88060;
}  // namespace QeVpStatus

class QeDbViewportImpl : public QeDbEntityImpl, public QeViInfo {
public:
  QeDbViewportImpl() { viewHeight = -1.0; }

  bool hasXDataForVersion(int version, int filerKind) const override;
  void audit(QeAuditInfo* auditInfo) override;
  // The "MVIEW" group is made from the fields when extended data is asked
  // for and taken into them when extended data is set.
  QeResBufPtr xdataFor(const QeDbObject* object, const QeString& appName) const override;
  void setExtendedData(QeDbObject* object, const QeResBuf* chain, int sizeLimit, bool idsAllowed) override;
  void writeXDataDxf(const QeDbObject* object, QeDbDxfFiler* filer) const override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  std::int32_t* viewLinkSlot() override { return &viewLink; }

  // The whole "ACAD" chain of the group; layer items as handles or names.
  QeResBufPtr buildMviewXData(bool layerHandles) const;
  // The object's extended data with the group merged in first among "ACAD".
  QeResBufPtr xdataWithMview(const QeDbObject* object, bool include, const QeString& appName,
                             bool layerHandles) const;

  void setStatusBit(std::uint32_t bit, bool on) {
    if (on)
      statusFlags |= bit;
    else
      statusFlags &= ~bit;
  }
  // The round-trip xrecord's entries taken back into the fields.
  void restoreRoundTripRecord(QeDbViewport* viewport);
  // Appends the ids not yet in the list, in the order given.
  void addFrozenLayers(const std::vector<QeDbObjectId>& ids);

  QeDbObjectId vxTableRecordId;
  QeGePoint3d centerPoint{0.0, 0.0, 0.0};
  double width = 0.0;
  double height = 0.0;
  QeGePoint2d snapBasePoint{0.0, 0.0};
  QeGePoint2d snapIncrement{0.5, 0.5};
  QeGePoint2d gridIncrement{0.0, 0.0};
  double snapAngle = 0.0;
  std::int16_t circleSides = 100;
  std::vector<QeDbObjectId> frozenLayers;
  QeDbObjectId nonRectClipEntityId;
  std::uint32_t statusFlags = QeVpStatus::kDefault;
  QeString plotStyleSheet;
  std::uint8_t ucsPerViewport = 1;
  std::uint8_t ucsAtOrigin = 0;
  std::int16_t snapIsoPair = 0;
  std::int16_t r12Status = -1;
  std::int16_t r12Id = -1;
  std::int16_t shadePlot = 0;
  QeGsView* gsView = nullptr;
  // Transient like the graphics view: kept by paging and by an unload.
  std::int32_t viewLink = 0;
  std::uint8_t renumberPending = 0;
};

class QeDbViewport : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbViewport)
public:
  ~QeDbViewport() override;
  static QeSmartPtr<QeDbViewport> createObject();
  explicit QeDbViewport(QeDbObjectImpl* impl);

  QeDbViewportImpl* viewportImpl() const { return static_cast<QeDbViewportImpl*>(impl()); }

  // Rectangle and view. Width, height, view height and custom scale must
  // exceed 1e-10 (eQeInvalidInput).
  QeGePoint3d centerPoint() const;
  void setCenterPoint(const QeGePoint3d& point);
  double width() const;
  void setWidth(double value);
  double height() const;
  void setHeight(double value);
  QeGePoint3d viewTarget() const;
  void setViewTarget(const QeGePoint3d& point);
  QeGeVector3d viewDirection() const;
  void setViewDirection(const QeGeVector3d& direction);
  QeGePoint2d viewCenter() const;
  void setViewCenter(const QeGePoint2d& point);
  double viewHeight() const;
  void setViewHeight(double value);
  double lensLength() const;
  void setLensLength(double value);
  double twistAngle() const;
  void setTwistAngle(double value);
  double frontClipDistance() const;
  void setFrontClipDistance(double value);
  double backClipDistance() const;
  void setBackClipDistance(double value);
  double customScale() const;
  void setCustomScale(double scale);
  // Codes 2..34 name a sheet-to-view ratio; 0 zooms to the extents.
  int standardScale() const;
  void setStandardScale(int code);
  std::uint8_t renderMode() const;
  void setRenderMode(int mode);

  // Drafting aids.
  QeGePoint2d snapBasePoint() const;
  void setSnapBasePoint(const QeGePoint2d& point);
  QeGeVector2d snapIncrement() const;
  // eQeInvalidInput for a component below 1e-13, nothing changed.
  void setSnapIncrement(const QeGeVector2d& spacing);
  double snapAngle() const;
  void setSnapAngle(double angle);
  std::int16_t snapIsoPair() const;
  void setSnapIsoPair(std::int16_t pair);
  QeGeVector2d gridIncrement() const;
  void setGridIncrement(const QeGeVector2d& spacing);
  std::int16_t gridMajor() const;
  void setGridMajor(std::int16_t count);
  std::int16_t circleSides() const;
  void setCircleSides(std::int16_t percent);
  std::uint32_t statusFlags() const;

  bool isPerspectiveOn() const { return bit(QeVpStatus::kPerspective); }
  void setPerspectiveOn() { setBit(QeVpStatus::kPerspective, true); }
  void setPerspectiveOff() { setBit(QeVpStatus::kPerspective, false); }
  bool isFrontClipOn() const { return bit(QeVpStatus::kFrontClip); }
  void setFrontClipOn() { setBit(QeVpStatus::kFrontClip, true); }
  void setFrontClipOff() { setBit(QeVpStatus::kFrontClip, false); }
  bool isBackClipOn() const { return bit(QeVpStatus::kBackClip); }
  void setBackClipOn() { setBit(QeVpStatus::kBackClip, true); }
  void setBackClipOff() { setBit(QeVpStatus::kBackClip, false); }
  bool isUcsFollowModeOn() const { return bit(QeVpStatus::kUcsFollow); }
  void setUcsFollowModeOn() { setBit(QeVpStatus::kUcsFollow, true); }
  void setUcsFollowModeOff() { setBit(QeVpStatus::kUcsFollow, false); }
  bool isFrontClipAtEyeOn() const { return !bit(QeVpStatus::kFrontClipNotAtEye); }
  void setFrontClipAtEyeOn() { setBit(QeVpStatus::kFrontClipNotAtEye, false); }
  void setFrontClipAtEyeOff() { setBit(QeVpStatus::kFrontClipNotAtEye, true); }
  bool isUcsIconVisible() const { return bit(QeVpStatus::kUcsIconVisible); }
  void setUcsIconVisible() { setBit(QeVpStatus::kUcsIconVisible, true); }
  void setUcsIconInvisible() { setBit(QeVpStatus::kUcsIconVisible, false); }
  bool isUcsIconAtOrigin() const { return bit(QeVpStatus::kUcsIconAtOrigin); }
  void setUcsIconAtOrigin() { setBit(QeVpStatus::kUcsIconAtOrigin, true); }
  void setUcsIconAtCorner() { setBit(QeVpStatus::kUcsIconAtOrigin, false); }
  bool isFastZoomOn() const { return bit(QeVpStatus::kFastZoom); }
  void setFastZoomOn() { setBit(QeVpStatus::kFastZoom, true); }
  void setFastZoomOff() { setBit(QeVpStatus::kFastZoom, false); }
  bool isSnapOn() const { return bit(QeVpStatus::kSnap); }
  void setSnapOn() { setBit(QeVpStatus::kSnap, true); }
  void setSnapOff() { setBit(QeVpStatus::kSnap, false); }
  bool isGridOn() const { return bit(QeVpStatus::kGrid); }
  void setGridOn() { setBit(QeVpStatus::kGrid, true); }
  void setGridOff() { setBit(QeVpStatus::kGrid, false); }
  bool isSnapIsometric() const { return bit(QeVpStatus::kIsoSnap); }
  void setSnapIsometric() { setBit(QeVpStatus::kIsoSnap, true); }
  void setSnapStandard() { setBit(QeVpStatus::kIsoSnap, false); }
  bool hiddenLinesRemoved() const { return bit(QeVpStatus::kHideLines); }
  void removeHiddenLines() { setBit(QeVpStatus::kHideLines, true); }
  void showHiddenLines() { setBit(QeVpStatus::kHideLines, false); }
  bool isLocked() const { return bit(QeVpStatus::kLocked); }
  void setLocked(bool on) { setBit(QeVpStatus::kLocked, on); }
  bool isGridBoundToLimits() const { return !bit(QeVpStatus::kGridBeyondLimits); }
  void setGridBoundToLimits(bool on) { setBit(QeVpStatus::kGridBeyondLimits, !on); }
  bool isGridAdaptive() const { return bit(QeVpStatus::kAdaptiveGrid); }
  void setGridAdaptive(bool on) { setBit(QeVpStatus::kAdaptiveGrid, on); }
  bool isGridSubdivisionRestricted() const { return !bit(QeVpStatus::kGridSubdivision); }
  void setGridSubdivisionRestricted(bool on) { setBit(QeVpStatus::kGridSubdivision, !on); }
  bool isGridFollow() const { return bit(QeVpStatus::kGridFollow); }
  void setGridFollow(bool on) { setBit(QeVpStatus::kGridFollow, on); }

  // UCS. setUcs raises eQeInvalidAxis for axes not perpendicular.
  void getUcs(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const;
  void setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis);
  // The UCS of a UCS record; it becomes the named UCS.
  void setUcsFromRecord(const QeDbObjectId& ucsRecordId);
  // Orthographic type 1..6: over PUCSBASE for the overall viewport, else
  // over UCSBASE, of the viewport's database (the one given before it has an
  // id). eQeInvalidInput for another type.
  void setUcsToOrthographic(int type, QeDbDatabase* db = nullptr);
  bool isUcsOrthographic(int& type, QeDbDatabase* db = nullptr) const;
  double elevation() const;
  void setElevation(double value);
  int orthographicView() const;
  bool isUcsSavedWithViewport() const;
  void setUcsPerViewport(bool on);
  QeDbObjectId ucsName() const;

  // Layers, clipping, plotting.
  bool isLayerFrozenInViewport(const QeDbObjectId& layerId) const;
  // Appends the frozen ids that are neither erased nor null.
  void getFrozenLayerList(std::vector<QeDbObjectId>& ids) const;
  void freezeLayersInViewport(const std::vector<QeDbObjectId>& ids);
  void thawAllLayersInViewport();
  QeDbObjectId nonRectClipEntityId() const;
  // Null clears the clip and its status bit; an id sets both.
  void setNonRectClipEntityId(const QeDbObjectId& id);
  bool isNonRectClipOn() const { return bit(QeVpStatus::kNonRectClip); }
  QeString plotStyleSheet() const;
  void setPlotStyleSheet(const QeString& name);
  std::int16_t shadePlot() const;
  void setShadePlot(std::int16_t mode);
  // The mode and the visual style or render settings it plots with.
  void setShadePlot(std::int16_t mode, const QeDbObjectId& shadePlotId);
  QeDbObjectId shadePlotId() const;
  // Lighting and background, stored as given.
  double brightness() const;
  void setBrightness(double value);
  double contrast() const;
  void setContrast(double value);
  QeCmColor ambientLightColor() const;
  void setAmbientLightColor(const QeCmColor& color);
  bool isDefaultLightingOn() const;
  void setDefaultLightingOn(bool on);
  std::uint8_t defaultLightingType() const;
  void setDefaultLightingType(std::uint8_t type);
  QeDbObjectId background() const;
  void setBackground(const QeDbObjectId& id);
  QeDbObjectId visualStyle() const;
  void setVisualStyle(const QeDbObjectId& id);
  // The style the viewport entity itself is drawn with, as for any entity
  // (not the one it shows); no defaults, so that a call with the id alone
  // stays the one above.
  int setVisualStyle(const QeDbObjectId& id, int kind, bool subentities) override {
    return QeDbEntity::setVisualStyle(id, kind, subentities);
  }
  // The annotation scale the viewport shows: the context of the database's
  // annotation scales named like the SCALE its record points at; without a
  // record, the unit scale (else "1:1"), the current or the first context.
  // Null without a database or a context to answer.
  QeSmartPtr<QeDbAnnotationScale> annotationScale() const;
  // Records the SCALE of the scale list named like the scale: 0, or
  // eQeInvalidInput when the list has no scale of that name, or there is no
  // list (nothing changes then: a missing list is not made).
  int setAnnotationScale(const QeDbObjectContext* scale);
  QeDbObjectId sunId() const;
  // Adds the sun to the database, owned by the viewport (eQeNoDatabase).
  QeDbObjectId setSun(QeDbObject* sun);

  // State and numbering (through the layout's viewport list).
  bool isOn() const;
  void setOn();
  void setOff();
  // Position in the layout's list (1 the overall viewport), -1 when off or
  // not listed.
  int number() const;
  QeDbObjectId layoutId() const;
  QeGsView* gsView() const;
  void setGsView(QeGsView* view);
  std::int32_t viewLink() const;
  void setViewLink(std::int32_t link);

  // Extended-data groups of the clip link and the view lock, taken out of a
  // chain; eQeInvalidResBuf when the clip group holds no 330 item.
  static void readNonRectClipXData(QeResBufPtr& chain, QeDbViewport* viewport);
  static void readNewViewControlXData(QeResBufPtr& chain, QeDbViewport* viewport);

  // The first viewport of its layout's list: it stands for the sheet.
  bool isOverallPaperViewport() const;
  bool isWireframePlot() const;
  bool isRasterPlot() const { return !isWireframePlot(); }

  // The plan-view defects of the overall viewport: 1 view direction or
  // twist, 2 render mode, 4 perspective; 0 for other viewports.
  int nonPlanFixes() const;
  static void applyNonPlanFixes(QeDbViewport* viewport, int bits);
  // The overall viewport's plan repair applied to another view; the bits.
  static int resetGsViewToPlan(QeRxObject* view, const QeDbViewport* viewport);
  // The active viewport's UCS into the paper (overall viewport) or model
  // UCS variables; a model UCS change re-aims the viewports that follow it
  // unless `flag` is set.
  static void syncPaperUcs(QeDbViewport* viewport);
  static void syncModelUcs(QeDbViewport* viewport, bool flag);

  // The watched clip entity: erasing it erases the viewport, changing it
  // refits the viewport around it.
  void erased(const QeDbObject* object, bool erasing) override;
  void modified(const QeDbObject* object) override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  // Viewport traits also learn its lighting, background, visual style and
  // the drawing's render objects.
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  // Snap and grid spacing by the drawing's measurement system.
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  void onClose() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();

private:
  bool bit(std::uint32_t mask) const;
  void setBit(std::uint32_t mask, bool on);
};

using QeDbViewportPtr = QeSmartPtr<QeDbViewport>;

QeDbViewport* qedbViewport(const QeRxObject* object);

// The layout numbers of a viewport: its place in the layout's list (skip
// erased or count them; -1 when not listed) and the number written to DXF
// group 68 (0 when off, -1 beyond MAXACTVP).
int qedbViewportPosition(const QeDbViewport* viewport, bool skipErased);
int qedbViewportActivationNumber(const QeDbViewport* viewport);
// Rebuilds a layout's lists from its block when they are out of step.
void qedbRefreshViewportLists(QeDbLayout* layout);
// Puts a viewport switched on into its layout's lists.
void qedbAddViewportToLayout(QeDbViewport* viewport);

void qedbViewportInitClasses();
void qedbViewportUninitClasses();
