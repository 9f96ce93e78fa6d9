/*
 * Keeps the state of a paper-space viewport, draws its border, and works out its place among the
 * viewports of its layout. The public methods check the open mode and then read or change fields
 * of the QeDbViewportImpl behind the object, and most setters that can refuse a value do so before
 * asking for write access. Numbers and on/off answers are not stored: they come from two lists on
 * the layout, viewportIds in block order and viewportActivationOrder with the current viewport in
 * front. Those lists are brought back in step by refreshLists before they are counted. The last
 * part ties a viewport to an annotation scale through an xrecord in its extension dictionary.
 */
#include "database/layouts/QeDbViewport.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbScale.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/render/QeDbRenderSettings.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gs/QeGsView.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

// Builds the viewport together with its QeDbViewportImpl. The class registration below takes this
// function as the factory for new instances.
QeRxObjectPtr makeViewport() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbViewport, QeDbViewportImpl>::createInstance());
}


// Written as a negated comparison so that NaN is refused along with zero, negative and tiny
// values: every comparison with NaN is false, and the negation then throws.
void mustExceedTolerance(double value) {
  if (!(value > 1e-10)) throw QeError(eQeInvalidInput);
}

// Sheet height over view height for the standard-scale codes 2..34.
constexpr double kStandardRatios[] = {1.0,         1.0 / 2,    1.0 / 4,   1.0 / 5,   1.0 / 8,    1.0 / 10,
                                      1.0 / 16,    1.0 / 20,   1.0 / 30,  1.0 / 40,  1.0 / 50,   1.0 / 100,
                                      2.0,         4.0,        8.0,       10.0,      100.0,      1.0 / 1536,
                                      1.0 / 768,   1.0 / 384,  1.0 / 192, 1.0 / 128, 1.0 / 96,   1.0 / 64,
                                      1.0 / 48,    1.0 / 32,   1.0 / 24,  1.0 / 16,  1.0 / 12,   1.0 / 8,
                                      1.0 / 4,     1.0 / 2,    1.0};


// The layout whose block record owns the viewport, opened in the mode.
QeDbLayoutPtr openLayoutOf(const QeDbViewport* viewport, int mode) {
  // A missing owner, an owner that does not open or a block without a layout gives a null pointer,
  // which callers must test for. An owner or layout of another class throws eQeNotThatKindOfClass
  // instead.
  const QeDbObjectId owner = viewport->ownerId();
  if (owner.isNull()) return QeDbLayoutPtr();
  QeDbObjectPtr block = qedbTablesOpen(owner, QeDb::kForRead, true);
  if (!block) return QeDbLayoutPtr();
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId layout = qedbblock::layoutId(record);
  if (layout.isNull()) return QeDbLayoutPtr();
  QeDbObjectPtr opened = qedbTablesOpen(layout, mode, true);
  if (!opened) return QeDbLayoutPtr();
  auto* typed = dynamic_cast<QeDbLayout*>(opened.get());
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return QeDbLayoutPtr(typed);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbViewport, QeDbEntity, u"AcDbViewport", makeViewport)

QeDbViewport::QeDbViewport(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbViewport::~QeDbViewport() = default;
QeSmartPtr<QeDbViewport> QeDbViewport::createObject() { return qedbCreateObject<QeDbViewport>(); }

// Null or an object of another class gives null, so callers pass the result of a failed open
// straight in. The const is cast away: the caller has to know in which mode the object was opened
// before changing it.
QeDbViewport* qedbViewport(const QeRxObject* object) {
  return const_cast<QeDbViewport*>(dynamic_cast<const QeDbViewport*>(object));
}

// Keeps the list free of duplicates and in the order of first freezing. With A and B frozen,
// adding B, C, C leaves A, B, C, because the search also sees the ids this loop has just appended.
void QeDbViewportImpl::addFrozenLayers(const std::vector<QeDbObjectId>& ids) {
  for (const QeDbObjectId& id : ids)
    if (std::find(frozenLayers.begin(), frozenLayers.end(), id) == frozenLayers.end()) frozenLayers.push_back(id);
}

bool QeDbViewportImpl::hasXDataForVersion(int version, int filerKind) const {
  // A result-buffer chain always carries the view group; files carry what
  // is stored (the save for older versions stores the group first).
  return filerKind == QeDbFilerType::kBag || QeDbEntityImpl::hasXDataForVersion(version, filerKind);
}

bool QeDbViewport::bit(std::uint32_t mask) const {
  checkOpenForRead();
  return (viewportImpl()->statusFlags & mask) != 0;
}

void QeDbViewport::setBit(std::uint32_t mask, bool on) {
  checkOpenForWrite();
  viewportImpl()->setStatusBit(mask, on);
}

// ---------------------------------------------------------------------------
// Plain accessors

#define QEVP_GET(Type, name, member)  \
  Type QeDbViewport::name() const {   \
    checkOpenForRead();               \
    return viewportImpl()->member;    \
  }
// Setters made by this macro take any value as given. Fields with limits or with other fields
// depending on them get a written-out setter below instead.
#define QEVP_SET(Type, name, member)       \
  void QeDbViewport::name(Type value) {    \
    checkOpenForWrite();                   \
    viewportImpl()->member = value;        \
  }

// The getters return copies, so changing a returned point or colour leaves the viewport as it was.
// Width, height, view height, render mode, the status flags, the sun and the named UCS have no
// generated setter: they change through the methods further down.
QEVP_GET(QeGePoint3d, centerPoint, centerPoint)
QEVP_SET(const QeGePoint3d&, setCenterPoint, centerPoint)
QEVP_GET(double, width, width)
QEVP_GET(double, height, height)
QEVP_GET(QeGePoint3d, viewTarget, viewTarget)
QEVP_SET(const QeGePoint3d&, setViewTarget, viewTarget)
QEVP_GET(QeGeVector3d, viewDirection, viewDirection)
QEVP_SET(const QeGeVector3d&, setViewDirection, viewDirection)
QEVP_GET(QeGePoint2d, viewCenter, viewCenter)
QEVP_SET(const QeGePoint2d&, setViewCenter, viewCenter)
QEVP_GET(double, viewHeight, viewHeight)
QEVP_GET(double, lensLength, lensLength)
QEVP_SET(double, setLensLength, lensLength)
QEVP_GET(double, twistAngle, twistAngle)
QEVP_SET(double, setTwistAngle, twistAngle)
QEVP_GET(double, frontClipDistance, frontClipDistance)
QEVP_SET(double, setFrontClipDistance, frontClipDistance)
QEVP_GET(double, backClipDistance, backClipDistance)
QEVP_SET(double, setBackClipDistance, backClipDistance)
QEVP_GET(std::uint8_t, renderMode, renderMode)
QEVP_GET(QeGePoint2d, snapBasePoint, snapBasePoint)
QEVP_SET(const QeGePoint2d&, setSnapBasePoint, snapBasePoint)
QEVP_GET(double, snapAngle, snapAngle)
QEVP_SET(double, setSnapAngle, snapAngle)
QEVP_GET(std::int16_t, snapIsoPair, snapIsoPair)
QEVP_SET(std::int16_t, setSnapIsoPair, snapIsoPair)
QEVP_GET(std::int16_t, gridMajor, gridMajor)
QEVP_SET(std::int16_t, setGridMajor, gridMajor)
QEVP_GET(std::int16_t, circleSides, circleSides)
QEVP_SET(std::int16_t, setCircleSides, circleSides)
QEVP_GET(std::uint32_t, statusFlags, statusFlags)
QEVP_GET(double, elevation, elevation)
QEVP_SET(double, setElevation, elevation)
QEVP_GET(int, orthographicView, orthographicView)
QEVP_GET(QeDbObjectId, ucsName, namedUcsId)
QEVP_GET(QeDbObjectId, nonRectClipEntityId, nonRectClipEntityId)
QEVP_GET(QeString, plotStyleSheet, plotStyleSheet)
QEVP_SET(const QeString&, setPlotStyleSheet, plotStyleSheet)
QEVP_GET(std::int16_t, shadePlot, shadePlot)
QEVP_SET(std::int16_t, setShadePlot, shadePlot)
QEVP_GET(QeDbObjectId, visualStyle, visualStyle)
QEVP_SET(const QeDbObjectId&, setVisualStyle, visualStyle)
QEVP_GET(QeDbObjectId, sunId, sunId)
QEVP_GET(QeDbObjectId, shadePlotId, shadePlotId)
QEVP_GET(double, brightness, brightness)
QEVP_SET(double, setBrightness, brightness)
QEVP_GET(double, contrast, contrast)
QEVP_SET(double, setContrast, contrast)
QEVP_GET(QeCmColor, ambientLightColor, ambientLightColor)
QEVP_SET(const QeCmColor&, setAmbientLightColor, ambientLightColor)
QEVP_GET(bool, isDefaultLightingOn, defaultLightingOn)
QEVP_SET(bool, setDefaultLightingOn, defaultLightingOn)
QEVP_GET(std::uint8_t, defaultLightingType, defaultLightingType)
QEVP_SET(std::uint8_t, setDefaultLightingType, defaultLightingType)
QEVP_GET(QeDbObjectId, background, backgroundId)
QEVP_SET(const QeDbObjectId&, setBackground, backgroundId)

void QeDbViewport::setShadePlot(std::int16_t mode, const QeDbObjectId& shadePlotId) {
  // Sets mode and object together. The one-argument setShadePlot leaves shadePlotId alone, so an
  // object set earlier stays in force for isWireframePlot and setTraitsImpl.
  checkOpenForWrite();
  viewportImpl()->shadePlot = mode;
  viewportImpl()->shadePlotId = shadePlotId;
}

#undef QEVP_GET
#undef QEVP_SET

// The value is tested before write access is asked for, so a refused width leaves the viewport
// untouched. The other size setters keep the same order.
void QeDbViewport::setWidth(double value) {
  mustExceedTolerance(value);
  checkOpenForWrite();
  viewportImpl()->width = value;
}

// The view height stays as it is, so a new sheet height changes the scale. With a view height of
// 400, going from height 200 to 100 takes customScale from 0.5 to 0.25.
void QeDbViewport::setHeight(double value) {
  mustExceedTolerance(value);
  checkOpenForWrite();
  viewportImpl()->height = value;
}

// The opposite side of the same ratio: a larger view height shows more of the model at a smaller
// scale, while the border on the sheet keeps its size.
void QeDbViewport::setViewHeight(double value) {
  mustExceedTolerance(value);
  checkOpenForWrite();
  viewportImpl()->viewHeight = value;
}

void QeDbViewport::setRenderMode(int mode) {
  checkOpenForWrite();
  viewportImpl()->setRenderMode(mode);
}

// The spacing is stored as a point but handed out as a vector; the grid spacing below is treated
// the same way.
QeGeVector2d QeDbViewport::snapIncrement() const {
  checkOpenForRead();
  const QeGePoint2d& p = viewportImpl()->snapIncrement;
  return QeGeVector2d(p.x, p.y);
}

void QeDbViewport::setSnapIncrement(const QeGeVector2d& spacing) {
  // Refused like every other setter's bad value rather than dropped quietly.
  if (spacing.x < 1e-13 || spacing.y < 1e-13) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  viewportImpl()->snapIncrement = QeGePoint2d(spacing.x, spacing.y);
}

QeGeVector2d QeDbViewport::gridIncrement() const {
  checkOpenForRead();
  const QeGePoint2d& p = viewportImpl()->gridIncrement;
  return QeGeVector2d(p.x, p.y);
}

// No lower limit applies here, unlike the snap spacing: zero is stored as given.
void QeDbViewport::setGridIncrement(const QeGeVector2d& spacing) {
  checkOpenForWrite();
  viewportImpl()->gridIncrement = QeGePoint2d(spacing.x, spacing.y);
}

// Sheet units per model unit, worked out on each call from the two heights. A viewport 200 high
// showing 400 units of the model has a scale of 0.5.
double QeDbViewport::customScale() const {
  checkOpenForRead();
  return safeDivide(viewportImpl()->height, viewportImpl()->viewHeight);
}

// Nothing stores the scale itself: it is turned into a view height and the border is left alone.
// Height 200 at scale 0.5 gives a view height of 400. The tolerance test also keeps the division
// away from zero.
void QeDbViewport::setCustomScale(double scale) {
  mustExceedTolerance(scale);
  checkOpenForWrite();
  viewportImpl()->viewHeight = viewportImpl()->height / scale;
}

// Finds the code by comparing ratios, as no code is stored; 1 means that no standard ratio fits.
// Height 200 over view height 400 gives 0.5, which is code 3. A viewport set with code 33, also
// 1/2, therefore reads back as 3.
int QeDbViewport::standardScale() const {
  checkOpenForRead();
  const double r = safeDivide(viewportImpl()->height, viewportImpl()->viewHeight);
  // Codes 29 and 31..34 repeat lower codes' ratios.
  for (int code = 2; code <= 30; ++code) {
    if (code == 29) continue;
    if (std::fabs(kStandardRatios[code - 2] - r) <= 1e-10) return code;
  }
  return 1;
}

// Code 1 is refused because it stands for a scale outside the table, which setCustomScale sets.
// Codes start at 2, hence the index code - 2: code 20 reads entry 18, 1/768, so a viewport 1 unit
// high shows 768 units.
void QeDbViewport::setStandardScale(int code) {
  if (code != 0 && (code < 2 || code > 34)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  if (code == 0) {
    // Code 0 has no ratio: the zoom function is given the viewport and the factor 1.02, and the
    // table must not be read, as the index would be -2.
    qedbZoomExtentsForView(this, 1.02);
    return;
  }
  viewportImpl()->viewHeight = viewportImpl()->height / kStandardRatios[code - 2];
}

// ---------------------------------------------------------------------------
// UCS

void QeDbViewport::getUcs(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const {
  checkOpenForRead();
  origin = viewportImpl()->ucsOrigin;
  xAxis = viewportImpl()->ucsXAxis;
  yAxis = viewportImpl()->ucsYAxis;
}

// The axes are worked out into locals first, so axes that are refused leave the old UCS whole.
void QeDbViewport::setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis) {
  QeGeVector3d x, y;
  qedbUnitUcsAxes(xAxis, yAxis, x, y);
  checkOpenForWrite();
  QeDbViewportImpl* v = viewportImpl();
  v->ucsOrigin = origin;
  v->ucsXAxis = x;
  v->ucsYAxis = y;
  // A UCS given by its axes is neither named nor orthographic, so the links to records and the
  // type are dropped. Methods that set such a link must do it after calling setUcs, or it is lost
  // here.
  v->baseUcsId = QeDbObjectId();
  v->namedUcsId = QeDbObjectId();
  v->orthographicView = 0;
}

void QeDbViewport::setUcsFromRecord(const QeDbObjectId& ucsRecordId) {
  QeGePoint3d origin;
  QeGeVector3d x, y;
  // Reads the record before anything changes: an id of something other than a UCS record throws
  // here and the viewport keeps its UCS.
  qedbUcsOfRecord(ucsRecordId, origin, x, y);
  setUcs(origin, x, y);
  // Has to follow setUcs, which has just cleared the named UCS.
  viewportImpl()->namedUcsId = ucsRecordId;
  viewportImpl()->baseUcsId = QeDbObjectId();
}

namespace {
// The viewport's own database once it has an id, else the one given.
QeDbDatabase* databaseFor(const QeDbViewport* viewport, QeDbDatabase* given) {
  // The given database counts only for a viewport that has no id yet. Without one the viewport's
  // own database() is used even then, and that may be null.
  return !viewport->objectId().isNull() || !given ? viewport->database() : given;
}
}  // namespace

void QeDbViewport::setUcsToOrthographic(int type, QeDbDatabase* db) {
  checkOpenForRead();
  db = databaseFor(this, db);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  // The sheet's own viewport stands on PUCSBASE, the others on UCSBASE. The record used comes back
  // as base and is kept, so that isUcsOrthographic can later compare it with the database's.
  const QeDbObjectId base = qedbOrthographicUcs(db, type, isOverallPaperViewport(), origin, x, y);
  setUcs(origin, x, y);
  // Stored after setUcs, which resets both the type and the base record.
  viewportImpl()->orthographicView = type;
  viewportImpl()->baseUcsId = base;
}

bool QeDbViewport::isUcsOrthographic(int& type, QeDbDatabase* db) const {
  checkOpenForRead();
  db = databaseFor(this, db);
  // The type is written to the caller's variable whatever the answer, so it means something only
  // when true is returned. Zero, any other value outside 1 to 6, or no database at all gives
  // false.
  type = viewportImpl()->orthographicView;
  if (type < 1 || type > 6 || !db) return false;
  const QeDbObjectId base = number() < 2 ? db->getPUCSBASE() : db->getUCSBASE();
  // The type alone is not enough: the base record must still be the database's. If the base is
  // switched after the UCS was set, the stored type stays but the answer turns false.
  return viewportImpl()->baseUcsId == base;
}

QeDbObjectId QeDbViewport::setSun(QeDbObject* sun) {
  // The sun becomes a database object owned by this viewport, so a database is required, and its
  // absence throws eQeNoDatabase before the viewport or the sun is touched.
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  viewportImpl()->sunId = db->addObject(sun, objectId());
  return viewportImpl()->sunId;
}

bool QeDbViewport::isUcsSavedWithViewport() const {
  checkOpenForRead();
  return viewportImpl()->ucsPerViewport != 0;
}

void QeDbViewport::setUcsPerViewport(bool on) {
  checkOpenForWrite();
  viewportImpl()->ucsPerViewport = on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Layers and clipping

bool QeDbViewport::isLayerFrozenInViewport(const QeDbObjectId& layerId) const {
  // A plain membership test: an erased layer still on the list answers true here, although
  // getFrozenLayerList leaves it out.
  checkOpenForRead();
  const auto& list = viewportImpl()->frozenLayers;
  return std::find(list.begin(), list.end(), layerId) != list.end();
}

void QeDbViewport::getFrozenLayerList(std::vector<QeDbObjectId>& ids) const {
  // Ids are appended to what the caller's vector already holds; it is not cleared. Erased and null
  // entries are passed over but stay on the viewport's own list.
  checkOpenForRead();
  for (const QeDbObjectId& id : viewportImpl()->frozenLayers)
    if (!id.isErasedOrNull()) ids.push_back(id);
}

void QeDbViewport::freezeLayersInViewport(const std::vector<QeDbObjectId>& ids) {
  checkOpenForWrite();
  viewportImpl()->addFrozenLayers(ids);
}

void QeDbViewport::thawAllLayersInViewport() {
  checkOpenForWrite();
  viewportImpl()->frozenLayers.clear();
}

void QeDbViewport::setNonRectClipEntityId(const QeDbObjectId& id) {
  checkOpenForRead();
  QeDbViewportImpl* v = viewportImpl();
  // Setting the same entity again ends here, under read access alone, without a second reactor
  // being added.
  if (v->nonRectClipEntityId == id) return;
  checkOpenForWrite();
  // The clip entity tells the viewport of its changes.
  const QeDbObjectId self = objectId();
  // The link is kept on both sides: the old boundary must stop notifying before the new one
  // starts, or erasing the old one would still call erased() here. Reactors are held by id, so a
  // viewport without an id skips both steps. A boundary that does not open is passed over.
  if (!v->nonRectClipEntityId.isNull() && !self.isNull())
    if (QeDbObjectPtr previous = qedbTablesOpen(v->nonRectClipEntityId, QeDb::kForWrite, true))
      previous->removePersistentReactor(self);
  if (!id.isNull() && !self.isNull())
    if (QeDbObjectPtr clip = qedbTablesOpen(id, QeDb::kForWrite, false)) clip->addPersistentReactor(self);
  v->nonRectClipEntityId = id;
  // The flag follows the id, so a null id turns clipping off. drawWorldImpl tests both before it
  // leaves the border to the clip entity.
  v->setStatusBit(QeVpStatus::kNonRectClip, !id.isNull());
}

void QeDbViewport::erased(const QeDbObject* object, bool erasing) {
  // Deleting the boundary deletes the viewport.
  const QeDbViewportImpl* v = viewportImpl();
  // Called for objects that hold this viewport as a reactor; notices from anything but the present
  // clip entity are ignored.
  if (!object || v->nonRectClipEntityId.isNull() || object->objectId() != v->nonRectClipEntityId) return;
  // Undo restores the viewport by itself, so nothing is repeated while it runs. A viewport already
  // in the wanted state is left alone. The flag also works the other way: bringing the boundary
  // back, with erasing false, brings the viewport back.
  if (isBeingUndone() || isErased() == erasing) return;
  if (!isWriteEnabled() && upgradeToWrite() != 0) return;
  setErased(erasing);
}

// ---------------------------------------------------------------------------
// State

bool QeDbViewport::isOn() const {
  checkOpenForRead();
  // Two conditions make a viewport on: the off bit is clear and its layout lists it. A viewport
  // that has no layout gets position -1 and therefore counts as off, whatever its flags say.
  if (viewportImpl()->statusFlags & QeVpStatus::kOff) return false;
  return qedbViewportPosition(this, true) > 0;
}

void QeDbViewport::setOff() {
  checkOpenForRead();
  // A viewport that is already off needs no write access and leaves no change behind.
  if (viewportImpl()->statusFlags & QeVpStatus::kOff) return;
  checkOpenForWrite();
  viewportImpl()->statusFlags |= QeVpStatus::kOff;
  // The graphics view exists only while something displays the viewport, so the pointer may be
  // null; its visibility is changed along with the flag.
  if (QeGsView* view = viewportImpl()->gsView)
    if (view->isVisible()) view->hide();
}

void QeDbViewport::setOn() {
  checkOpenForRead();
  if (!(viewportImpl()->statusFlags & QeVpStatus::kOff)) return;
  checkOpenForWrite();
  QeDbViewportImpl* v = viewportImpl();
  v->statusFlags &= ~QeVpStatus::kOff;
  // Clearing the bit is not enough for a viewport its layout does not list, since isOn also asks
  // for a position. The mark records that a number is still wanting.
  if (qedbViewportPosition(this, true) < 1) v->renumberPending = 1;
  if (QeGsView* view = v->gsView)
    if (!view->isVisible()) view->show();
}

int QeDbViewport::number() const {
  checkOpenForRead();
  // Erased viewports are counted, so erasing one does not shift the numbers after it. With the
  // sheet's viewport, A and B listed and A erased, B is still 3. B gives -1 when it is erased or
  // switched off.
  const int position = qedbViewportPosition(this, false);
  if (position > 0 && (viewportImpl()->statusFlags & QeVpStatus::kOff)) return -1;
  return position;
}

QeDbObjectId QeDbViewport::layoutId() const {
  checkOpenForRead();
  // Goes no further than the block record, which knows the layout's id; the layout itself is not
  // opened.
  const QeDbObjectId owner = ownerId();
  if (owner.isNull()) return QeDbObjectId();
  QeDbObjectPtr block = qedbTablesOpen(owner, QeDb::kForRead, true);
  if (!block) return QeDbObjectId();
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return qedbblock::layoutId(record);
}

QeGsView* QeDbViewport::gsView() const {
  checkOpenForRead();
  return viewportImpl()->gsView;
}

void QeDbViewport::setGsView(QeGsView* view) {
  // Transient: no undo, nothing modified.
  checkOpenForRead();
  viewportImpl()->gsView = view;
}

std::int32_t QeDbViewport::viewLink() const {
  checkOpenForRead();
  return viewportImpl()->viewLink;
}

void QeDbViewport::setViewLink(std::int32_t link) {
  // Read access is enough, as with the graphics view: the link can be set on a viewport opened for
  // reading.
  checkOpenForRead();
  viewportImpl()->viewLink = link;
}

// ---------------------------------------------------------------------------
// Geometry

namespace {
// Corners run counter-clockwise from the lower left, with the first repeated as the fifth. Centre
// (10, 5), width 4 and height 2 give (8, 4), (12, 4), (12, 6), (8, 6), (8, 4). The drawing uses
// the first four; the extents use entries 0 and 2, which are opposite corners.
void cornersOf(const QeDbViewportImpl* v, QeGePoint3d* corners) {
  const double hw = v->width / 2.0, hh = v->height / 2.0;
  const QeGePoint3d& c = v->centerPoint;
  corners[0] = QeGePoint3d(c.x - hw, c.y - hh, c.z);
  corners[1] = QeGePoint3d(c.x + hw, c.y - hh, c.z);
  corners[2] = QeGePoint3d(c.x + hw, c.y + hh, c.z);
  corners[3] = QeGePoint3d(c.x - hw, c.y + hh, c.z);
  corners[4] = corners[0];
}
}  // namespace

std::uint32_t QeDbViewport::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  // The entity's own traits are set in every case. The camera side, with visual style, sun,
  // lighting and render settings, is added only when the receiver is a viewport traits object.
  const std::uint32_t flags = QeDbEntity::setTraitsImpl(traits);
  auto* viewport = dynamic_cast<QeGiViewportTraits*>(traits);
  if (!viewport) return flags;
  const QeDbViewportImpl* v = viewportImpl();
  // The shade-plot object when it is render settings, else the active ones.
  QeDbObjectId settings;
  QeDbObjectPtr shadePlot;
  // Being set is not enough: the object must open and must be render settings. An object of
  // another class falls through to the database's active settings, and without a database the id
  // stays null.
  if (!v->shadePlotId.isErasedOrNull() && v->shadePlotId.openObject(shadePlot, QeDb::kForRead) == 0 &&
      dynamic_cast<QeDbRenderSettings*>(shadePlot.get()))
    settings = v->shadePlotId;
  else if (QeDbDatabase* db = database())
    settings = qedbActiveRenderSettingsId(db);
  qedbSetViewportTraits(this, *v, *viewport, settings);
  return flags;
}

bool QeDbViewport::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  // Answers true on each path, including those that draw nothing.
  checkOpenForRead();
  const QeDbViewportImpl* v = viewportImpl();
  // The overall viewport stands for the sheet: it draws no border, and a
  // clipped viewport shows its clip entity's outline instead.
  if ((v->statusFlags & QeVpStatus::kNonRectClip) && v->nonRectClipEntityId.isValid()) return true;
  if (isOverallPaperViewport()) return true;
  // The border is a plain thin outline whatever the viewport's own linetype
  // and lineweight.
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  if (QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw))
    traits.setLineType(qedbsimple::continuousLinetype(db));
  traits.setLineWeight(0);
  traits.setFillType(kQeGiFillNever);
  QeGePoint3d corners[5];
  cornersOf(v, corners);
  worldDraw->geometry().polygon(4, corners);
  return true;
}

int QeDbViewport::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForRead();
  QeDbViewportImpl* v = viewportImpl();
  // The new size is the length of the transformed edge vectors, so moving and turning keep it and
  // a uniform factor of 2 doubles it. The rectangle itself stays parallel to the sheet axes: a
  // quarter turn moves the centre but leaves a 4 by 2 viewport 4 wide and 2 high.
  QeGeVector3d across(v->width, 0.0, 0.0), up(0.0, v->height, 0.0);
  across.transformBy(matrix);
  up.transformBy(matrix);
  const double width = across.length(), height = up.length();
  // A matrix that flattens an edge is refused with nothing changed, as write access is asked for
  // only afterwards.
  if (!(width > 1e-10) || !(height > 1e-10)) return eQeInvalidInput;
  QeGePoint3d centre = v->centerPoint;
  centre.transformBy(matrix);
  checkOpenForWrite();
  // The view height is not scaled, so enlarging the viewport raises its scale. With a view height
  // of 400, doubling height 100 to 200 takes customScale from 0.25 to 0.5.
  v->centerPoint = centre;
  v->height = height;
  v->width = width;
  transformXData(matrix);
  return 0;
}

bool QeDbViewport::isOverallPaperViewport() const {
  checkOpenForRead();
  QeDbLayoutPtr layout = openLayoutOf(this, QeDb::kForRead);
  // The null test matters: without it a viewport that has no id would match a layout that has no
  // overall viewport, both ids being null.
  return layout && !objectId().isNull() && layout->overallViewportId() == objectId();
}

int QeDbViewport::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  // The sheet's own viewport reports no extents, in keeping with its drawing no border.
  if (isOverallPaperViewport()) return eQeNullExtents;
  QeGePoint3d corners[5];
  cornersOf(viewportImpl(), corners);
  extents = QeGeExtents3d(corners[0], corners[2]);
  return extents.isValidExtents() ? 0 : eQeNullExtents;
}

void QeDbViewport::subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) {
  QeDbEntity::subSetDatabaseDefaults(db, subentities);
  // A given database wins over the viewport's own. MEASUREMENT 1 is metric and gives a spacing of
  // 10; any other value gives 0.5. Snap and grid start out equal.
  if (!db) db = database();
  if (!db) throw QeError(eQeNoDatabase);
  const double spacing = db->getMEASUREMENT() == 1 ? 10.0 : 0.5;
  viewportImpl()->snapIncrement = viewportImpl()->gridIncrement = QeGePoint2d(spacing, spacing);
}

bool QeDbViewport::isWireframePlot() const {
  checkOpenForRead();
  // A shade-plot object decides for itself; without one the render mode.
  const QeDbObjectId& shadePlot = viewportImpl()->shadePlotId;
  if (!shadePlot.isNull() && shadePlot.isValid()) return qedbIsWireframeShadePlotObject(shadePlot);
  // Modes 0 and 1 count as wireframe, higher ones as shaded.
  return viewportImpl()->renderMode <= 1;
}

void QeDbViewportImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo) return;
  const bool fixing = auditInfo->isFixing();
  QeDbObjectPtr self;
  // Opened only so that messages can name the object and the layer test can ask for its layout.
  // Without an id it stays null and the layer test is skipped.
  if (!objectId().isNull()) objectId().openObject(self, QeDb::kForRead, true);
  auto finding = [&](bool bad, const QeString& value, const QeString& validation, const QeString& fix,
                     const std::function<void()>& repair) {
    // Each fault is reported and counted as found whether or not the audit repairs; the repair and
    // the fixed count come only when fixing. The checks below run in order, and later ones see
    // what earlier repairs have changed.
    if (!bad) return;
    auditInfo->printErrorForObject(self.get(), value, validation, fix);
    auditInfo->addErrorsFound(1);
    if (!fixing) return;
    repair();
    auditInfo->addErrorsFixed(1);
  };
  auto text = [](const char16_t* format, double value) { return QeString().format(format, value); };
  const QeString notPositive(u"Not >0");
  QeDbDatabase* db = database();
  const double snapDefault = db && db->getMEASUREMENT() == 1 ? 10.0 : 0.5;
  finding(!(width > 1e-10), text(u"Width (%g)", width), notPositive, text(u"Set to %g", 1.0), [&] { width = 1.0; });
  finding(!(height > 1e-10), text(u"Height (%g)", height), notPositive, text(u"Set to %g", 1.0),
          [&] { height = 1.0; });
  // X is settled before Y because Y then copies it. X takes a usable Y, else the default: 0 and 5
  // become 5 and 5, while 0 and 0 become 10 and 10 in a metric drawing and 0.5 and 0.5 otherwise.
  finding(snapIncrement.x < 1e-13, text(u"Snap X increment %g", snapIncrement.x), notPositive,
          text(u"Set to %g", snapDefault),
          [&] { snapIncrement.x = snapIncrement.y >= 1e-13 ? snapIncrement.y : snapDefault; });
  finding(snapIncrement.y < 1e-13, text(u"Snap Y increment %g", snapIncrement.y), notPositive,
          text(u"Set to %g", snapDefault), [&] { snapIncrement.y = snapIncrement.x; });
  // The sheet's own viewport lives on layer 0.
  auto* viewport = qedbViewport(self.get());
  if (db && viewport && viewport->isOverallPaperViewport()) {
    const QeDbObjectId zero = db->layerZeroId();
    if (!zero.isNull() && layerIdField != zero) {
      const QeString layer0 = QeString().format(u"Set to default Layer \"%ls\"", qedbSymbolTableRecordName(zero).c_str());
      finding(true, QeString().format(u"Layer Id %ls", auditIdText(layerIdField).c_str()), layer0, layer0,
              [&] { layerIdField = zero; });
    }
  }
  // Measured before the repair runs, so it knows which axis was empty. A single missing axis is
  // made perpendicular to the good one; with both gone the world X and Y axes are used. A viewport
  // without its own UCS is not checked.
  const bool xZero = ucsXAxis.length() <= 1e-10, yZero = ucsYAxis.length() <= 1e-10;
  finding(ucsPerViewport && (xZero || yZero), QeString(u"Viewport saved UCS"), QeString(u"Invalid"), QeString(), [&] {
    if (xZero && yZero) {
      ucsXAxis = QeGeVector3d(1, 0, 0);
      ucsYAxis = QeGeVector3d(0, 1, 0);
    } else if (xZero) {
      ucsXAxis = ucsYAxis.perpVector();
    } else {
      ucsYAxis = ucsXAxis.perpVector();
    }
  });
}

// ---------------------------------------------------------------------------
// Layout numbers

namespace {

// Rebuilds a layout's lists from its block when they are out of step,
// keeping the current viewport in front.
void refreshLists(QeDbLayout* layout) {
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout);
  if (!impl) return;
  if (impl->viewportIds.empty() && impl->viewportActivationOrder.empty() && !impl->isModelLayout()) {
    // A layout made after loading (release 12 files have none) has not
    // looked at its block yet; the file's numbers order the lists.
    qedbRebuildViewportLists(layout, false);
    return;
  }
  // Equal lengths are the only sign of lists in step. Whoever adds to one list must therefore add
  // to the other, or deliberately leave them unequal to have them rebuilt here.
  if (impl->viewportIds.size() == impl->viewportActivationOrder.size()) return;
  // Block viewports are not listed for the model layout, so the lists are emptied rather than
  // rebuilt.
  if (impl->isModelLayout()) {
    impl->viewportIds.clear();
    impl->viewportActivationOrder.clear();
    return;
  }
  QeDbObjectPtr block = qedbTablesOpen(impl->blockTableRecordId, QeDb::kForRead, true);
  if (!block) return;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  // Erasing without undo recording drops the viewport from the drawing at
  // once: its id no longer opens, but the list held it as a viewport, and it
  // keeps its place so that the numbers of those after it stay as they were.
  const std::vector<QeDbObjectId> listed = std::move(impl->viewportIds);
  // A moved-from vector is valid but its contents are unspecified, so it is cleared before ids are
  // added.
  impl->viewportIds.clear();
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record, true, false); !it->done(); it->step(true, false)) {
    const QeDbObjectId id = it->objectId();
    QeDbObjectPtr entity;
    const int opened = id.isNull() ? 0 : id.openObject(entity, QeDb::kForRead, true);
    // A null id leaves the entity null and the open result 0, so it fails both tests and is not
    // listed.
    if (qedbViewport(entity.get()) ||
        (opened == eQeWasPermanentlyErased && std::find(listed.begin(), listed.end(), id) != listed.end()))
      impl->viewportIds.push_back(id);
  }
  // Only the front of the old activation order is kept, as the current viewport. The rest take
  // block order: with ids S, A, B and B in front, the new order is B, S, A. A front that is no
  // longer listed is dropped.
  const QeDbObjectId front =
      impl->viewportActivationOrder.empty() ? QeDbObjectId() : impl->viewportActivationOrder.front();
  impl->viewportActivationOrder = impl->viewportIds;
  auto& order = impl->viewportActivationOrder;
  auto it = std::find(order.begin(), order.end(), front);
  if (!front.isNull() && it != order.end() && it != order.begin()) {
    order.erase(it);
    order.insert(order.begin(), front);
  }
}

}  // namespace

void qedbRefreshViewportLists(QeDbLayout* layout) { refreshLists(layout); }

// The one-based place in viewportIds, or -1 without a layout or an entry in it. With S, A, B
// listed and A erased, B is 2 when erased ones are skipped and 3 when they are counted. An erased
// viewport gets -1 either way.
int qedbViewportPosition(const QeDbViewport* viewport, bool skipErased) {
  QeDbLayoutPtr layout = openLayoutOf(viewport, QeDb::kForRead);
  if (!layout) return -1;
  refreshLists(layout.get());
  const QeDbObjectId self = viewport->objectId();
  int count = 0;
  for (const QeDbObjectId& id : qedbLayoutImpl(layout.get())->viewportIds) {
    if (skipErased && id.isErasedOrNull()) continue;
    ++count;
    if (id == self) return (!skipErased && self.isErased()) ? -1 : count;
  }
  return -1;
}

int qedbViewportActivationNumber(const QeDbViewport* viewport) {
  // The answer is 0 when the viewport is off or has no layout, -1 when the limit on active
  // viewports leaves no room for it, and otherwise its rank from 1 in activation order.
  if (!viewport->isOn()) return 0;
  QeDbLayoutPtr layout = openLayoutOf(viewport, QeDb::kForRead);
  if (!layout) return 0;
  refreshLists(layout.get());
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  if (impl->viewportIds.empty()) return 0;
  QeDbDatabase* db = viewport->database();
  const int most = db ? db->getMAXACTVP() : 64;
  if (most <= 0) return -1;
  int counter = 1;
  const QeDbObjectId self = viewport->objectId();
  // A copy: opening viewports may refresh the list under the walk.
  const std::vector<QeDbObjectId> order = impl->viewportActivationOrder;
  for (const QeDbObjectId& id : order) {
    if (id.isErasedOrNull()) continue;
    if (id == self) return counter;
    QeDbObjectPtr other = qedbTablesOpen(id, QeDb::kForRead, false);
    auto* vp = qedbViewport(other.get());
    if (!vp) throw QeError(eQeNotThatKindOfClass);
    // Only viewports that are on use up a rank. With order S, A, B and A off, S is 1 and B is 2.
    // Under a limit of 1, B gets -1: passing S raises the counter to 2 and the walk stops.
    if (!(vp->viewportImpl()->statusFlags & QeVpStatus::kOff) && ++counter > most) break;
  }
  return -1;
}

void qedbAddViewportToLayout(QeDbViewport* viewport) {
  QeDbLayoutPtr layout = openLayoutOf(viewport, QeDb::kForWrite);
  if (!layout) return;
  // Both lists belong to the layout, so it is the layout that needs write access here, besides the
  // viewport.
  layout->checkOpenForWrite();
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  auto& ids = impl->viewportIds;
  auto& order = impl->viewportActivationOrder;
  if (viewport->isErased()) {
    // Appended, a viewport erased while new would stand first as the sheet's
    // own viewport, and lists in step would hide from the next rebuild the
    // viewports not closed yet. Lists out of step still rebuild.
    if (ids.size() != order.size()) refreshLists(layout.get());
    return;
  }
  if (!ids.empty() && !order.empty()) {
    QeDbObjectId current;
    // Picks the viewport that was current before this one came. When the front of the activation
    // order is the sheet's own viewport, the one behind it is taken: order S, A, B gives A, while
    // B, S, A gives B. The new viewport inherits its UCS-follow flag.
    if (order.front() != ids.front())
      current = order.front();
    else if (order.size() > 1)
      current = order[1];
    if (!current.isNull() && current != viewport->objectId()) {
      QeDbObjectPtr opened = qedbTablesOpen(current, QeDb::kForRead, false);
      if (auto* vp = qedbViewport(opened.get()); vp && (vp->viewportImpl()->statusFlags & QeVpStatus::kUcsFollow))
        viewport->viewportImpl()->statusFlags |= QeVpStatus::kUcsFollow;
    }
  }
  const QeDbObjectId self = viewport->objectId();
  // Lists already out of step are rebuilt from the block as a whole; appending one id to each
  // would carry the difference on.
  if (ids.size() != order.size()) {
    refreshLists(layout.get());
    return;
  }
  // A viewport already listed is not added twice, which would shift the numbers after it.
  if (std::find(ids.begin(), ids.end(), self) != ids.end()) return;
  ids.push_back(self);
  if (order.empty()) {
    order.push_back(self);
    return;
  }
  const QeDbObjectId front = order.front();
  // The order is rebuilt from ids with the current viewport put back in front, so adding a
  // viewport does not make it current. From ids S, A, B and order B, S, A, adding C gives order B,
  // S, A, C.
  order = ids;
  auto it = std::find(order.begin(), order.end(), front);
  if (!front.isNull() && it != order.end() && it != order.begin()) {
    order.erase(it);
    order.insert(order.begin(), front);
  }
}

// ---------------------------------------------------------------------------
// Annotation scale: the SCALE object recorded in the extension dictionary.

namespace {

// Reading and writing must use the same key, or annotationScale would not find what
// setAnnotationScale stored.
const char16_t* const kScaleInfoKey = u"ASDK_XREC_ANNOTATION_SCALE_INFO";

QeDbScalePtr openScale(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbScale::desc());
  return scale;
}

QeDbDictionaryPtr openScaleListForRead(QeDbDatabase* db) {
  // Asks only for an existing list; null means the drawing has none, and the caller treats that as
  // a scale not found.
  const QeDbObjectId id = db->scaleListDictionaryId(false);
  if (id.isNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeDbDictionaryPtr list = QeDbDictionaryPtr::cast(object.get());
  if (!list) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbDictionary::desc());
  return list;
}

}  // namespace

QeSmartPtr<QeDbAnnotationScale> QeDbViewport::annotationScale() const {
  checkOpenForRead();
  return qedbAnnotationScaleFromXrecord(this, QeString(kScaleInfoKey));
}

int QeDbViewport::setAnnotationScale(const QeDbObjectContext* scale) {
  checkOpenForWrite();
  QeDbDatabase* db = database();
  // Bad input is answered with a code, not thrown, but an entry in the scale list that does not
  // open or is no SCALE still throws.
  if (!db || !scale) return eQeInvalidInput;
  const QeString wanted = scale->getName();
  QeDbObjectId found;
  // The list as it stands: a scale it does not hold changes nothing, so a
  // missing list is not made here.
  if (QeDbDictionaryPtr list = openScaleListForRead(db)) {
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); it && !it->done(); it->next())
      if (openScale(it->objectId())->name() == wanted) {
        found = it->objectId();
        break;
      }
  }
  if (found.isNull()) return eQeInvalidInput;
  QeDbXrecordPtr record = openExtensionXrecord(QeString(kScaleInfoKey));
  if (!record) return eQeInvalidInput;
  // The record holds an integer under 90 and the scale's id under 340, the group for a hard
  // pointer.
  QeResBufPtr chain = QeResBuf::newInt32(90, 1);
  chain->setNext(QeResBuf::newWithObjectId(340, found).get());
  record->setFromRbChain(chain.get());
  return 0;
}

namespace {
// The current layout's current viewport, or null when there is none or it
// does not open; the layout's own open errors pass.
QeSmartPtr<QeDbViewport> openCurrentViewport(QeDbDatabase* db, int mode) {
  const QeDbObjectId layoutId = qedblayout::currentLayoutId(db);
  if (layoutId.isNull()) return QeSmartPtr<QeDbViewport>();
  QeDbObjectPtr object = layoutId.openObjectOrThrow(QeDb::kForRead);
  auto* layout = dynamic_cast<QeDbLayout*>(object.get());
  if (!layout) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbLayout::desc());
  const QeDbObjectId viewportId = layout->currentViewportId();
  // The layout is let go once the viewport's id is known; the raw layout pointer must not be used
  // after this line.
  object.release();
  QeDbObjectPtr viewportObject;
  if (viewportId.isNull() || viewportId.openObject(viewportObject, mode) != 0) return QeSmartPtr<QeDbViewport>();
  QeSmartPtr<QeDbViewport> viewport = QeSmartPtr<QeDbViewport>::cast(viewportObject.get());
  if (!viewport) throw QeError_NotThatKindOfClass(viewportObject->classDescriptor(), QeDbViewport::desc());
  return viewport;
}
}  // namespace

QeRxObjectPtr qedbcore::currentViewportAnnotationScale(QeDbDatabase* db) {
  QeSmartPtr<QeDbViewport> viewport = openCurrentViewport(db, QeDb::kForRead);
  return viewport ? QeRxObjectPtr(viewport->annotationScale().get()) : QeRxObjectPtr();
}

bool qedbcore::setCurrentViewportAnnotationScale(QeDbDatabase* db, const QeRxObject* scale) {
  QeSmartPtr<QeDbViewport> viewport = openCurrentViewport(db, QeDb::kForWrite);
  if (!viewport) return false;
  // A scale the list lacks leaves the viewport as it was.
  (void)viewport->setAnnotationScale(dynamic_cast<const QeDbObjectContext*>(scale));
  return true;
}

void qedbViewportInitClasses() {
  // The descriptor shows whether the class is registered, so a repeated call does nothing; the
  // counterpart below tests the reverse.
  if (QeDbViewport::desc()) return;
  QeDbViewport::rxInit();
}

void qedbViewportUninitClasses() {
  if (!QeDbViewport::desc()) return;
  QeDbViewport::rxUninit();
}
