/*
 * Serves a viewport entity through a generic view interface: the object comes in as a plain
 * QeRxObject, mustViewport turns it into a viewport or throws, and the call then works on that
 * viewport. The camera reads build on direction() and upVector(), and setView stores its fields in
 * the form from which those reads rebuild the view. Where a UCS, a block or limits must come from
 * the drawing, isOverall decides between the paper-space and the model-space values. viewExtents
 * supplies the box that plotExtents enlarges with viewport frames, and it measures through
 * g_measure, a pointer shared by all viewports.
 */
#include "database/layouts/QeDbViewportViewData.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbAbstractViewportDataForDbViewport, QeDbAbstractViewportData, u"QeDbAbstractViewportDataForDbViewport", QE_RX_NO_CONS)

namespace {

// Takes a const object yet returns a viewport that can be changed, so the read and the write
// methods can share it. The result is never null, and callers use it without a test.
QeDbViewport* mustViewport(const QeRxObject* view) {
  QeDbViewport* viewport = qedbViewport(view);
  if (!viewport) {
    // The detailed error needs the object's class descriptor, so a null view gets the plain error
    // below instead.
    if (view) QeThrowNotThatKindOfClass(view->classDescriptor(), QeDbViewport::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return viewport;
}

// True for the viewport at position 1. A viewport with no database is not looked up at all, and a
// lookup that throws QeError counts as "not overall", so callers then take the model-space branch
// instead of failing.
bool isOverall(const QeDbViewport* viewport) {
  try {
    return viewport->database() && qedbViewportPosition(viewport, true) == 1;
  } catch (const QeError&) {
    return false;
  }
}

// Null selects the entity-extents path in viewExtents.
QeDbViewExtentsMeasure g_measure = nullptr;

}  // namespace


// The point at the middle of the view, not the stored view target: the stored view centre is an
// offset in the view plane and is added along the horizontal and up axes. With the target at the
// origin, axes X and Y and a centre of (3, 2), the result is (3, 2, 0).
QeGePoint3d QeDbAbstractViewportDataForDbViewport::target(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  const QeGeVector3d dir = direction(view);
  const QeGeVector3d up = upVector(view);
  const QeGePoint2d c = vp->viewCenter();
  return vp->viewTarget() + qedbViewHorizontalAxis(up, dir) * c.x + up * c.y;
}

// Returned with its stored length, not normalised. A vector no longer than 1e-10 has no usable
// direction, so the Z axis stands in and upVector() and target() still have a direction to work
// from.
QeGeVector3d QeDbAbstractViewportDataForDbViewport::direction(const QeRxObject* view) const {
  const QeGeVector3d d = mustViewport(view)->viewDirection();
  return d.length() > 1e-10 ? d : QeGeVector3d(0.0, 0.0, 1.0);
}

// The up vector is not stored; it is derived from the direction and the twist angle, the same pair
// that setView writes.
QeGeVector3d QeDbAbstractViewportDataForDbViewport::upVector(const QeRxObject* view) const {
  return qedbViewUpVector(direction(view), mustViewport(view)->twistAngle());
}

// A viewport stores only the height of its view, so the width follows from its proportions: 200 by
// 100 with a view height of 50 gives 200 * 50 / 100 = 100. A height near zero gives 0 instead of a
// division by it.
double QeDbAbstractViewportDataForDbViewport::fieldWidth(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  const double height = vp->height();
  if (std::fabs(height) <= 1e-10) return 0.0;
  return vp->width() * vp->viewHeight() / height;
}

double QeDbAbstractViewportDataForDbViewport::fieldHeight(const QeRxObject* view) const { return mustViewport(view)->viewHeight(); }
bool QeDbAbstractViewportDataForDbViewport::isPerspective(const QeRxObject* view) const {
  return mustViewport(view)->isPerspectiveOn();
}
// target() already includes this offset. Handing both results to setView on a viewport that is not
// overall subtracts the offset again, which restores the stored target and centre.
QeGeVector2d QeDbAbstractViewportDataForDbViewport::viewOffset(const QeRxObject* view) const {
  const QeGePoint2d c = mustViewport(view)->viewCenter();
  return QeGeVector2d(c.x, c.y);
}
double QeDbAbstractViewportDataForDbViewport::viewTwist(const QeRxObject* view) const { return mustViewport(view)->twistAngle(); }

void QeDbAbstractViewportDataForDbViewport::setView(QeRxObject* view, const QeGePoint3d& target, const QeGeVector3d& direction,
                                          const QeGeVector3d& upVector, double fieldWidth, double fieldHeight,
                                          bool perspective, const QeGeVector2d& viewOffset) const {
  QeDbViewport* vp = mustViewport(view);
  // The fields below are written straight into the implementation object, past the viewport's
  // setters, so the write check has to be made here first.
  vp->checkOpenForWrite();
  QeDbViewportImpl* v = vp->viewportImpl();
  // Unit vectors are needed for the projections and offsets below. A direction without length
  // falls back to the Z axis, and an up vector without length to the untwisted one for that
  // direction.
  const QeGeVector3d dir = qedbUnitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  const QeGeVector3d up = qedbUnitOr(upVector, qedbViewUpVector(dir, 0.0));
  const QeGeVector3d x = qedbViewHorizontalAxis(up, dir);
  const bool overall = isOverall(vp);
  // The view height: a field wider than the viewport grows it to fit; a
  // field given by its width alone takes the viewport's proportions.
  double height = fieldHeight;
  if (!overall) {
    const double w = v->width, h = v->height;
    const bool hasW = std::fabs(w) > 1e-10, hasH = std::fabs(h) > 1e-10;
    if (std::fabs(fieldHeight) > 1e-10) {
      // For a 200 by 100 viewport, a 300 by 100 field has ratio 3 against 2, so the height becomes
      // 300 * 100 / 200 = 150 and the full width fits. A 100 by 100 field has ratio 1 and keeps
      // its height of 100.
      if (hasW && hasH && fieldWidth / fieldHeight > w / h) height = fieldWidth * h / w;
    } else if (std::fabs(fieldWidth) > 1e-10 && hasW && hasH) {
      // A width of 300 alone in a 200 by 100 viewport gives 100 / 200 * 300 = 150. If the viewport
      // has no size, the height stays near zero and is refused below.
      height = h / w * fieldWidth;
    }
  }
  // Checked before anything changes: a refused view leaves the old one.
  if (height <= 1e-10 || (overall && (fieldWidth <= 1e-10 || fieldHeight <= 1e-10))) throw QeError(eQeInvalidInput);
  // Stored as given, not as the unit vector; direction() handles a near-zero one when it is read.
  v->viewDirection = direction;
  if (overall) {
    v->viewTarget = QeGePoint3d(0.0, 0.0, 0.0);
    // The sheet's view target stays at the origin, so the requested point is expressed as a view
    // centre by projecting it on the two view axes. Its depth along the direction is dropped: with
    // axes X and Y, (5, 3, 7) becomes (5, 3). The viewOffset argument plays no part in this
    // branch.
    v->viewCenter = QeGePoint2d(target.asVector().dotProduct(x), target.asVector().dotProduct(up));
    v->centerPoint = QeGePoint3d(0.0, 0.0, 0.0);
  } else if (std::fabs(viewOffset.x) > 1e-10 || std::fabs(viewOffset.y) > 1e-10) {
    // Moves the stored target back by the offset so that target(), which adds the centre again,
    // returns the requested point. With X as the horizontal axis, target (10, 0, 0) and offset (2,
    // 0) store (8, 0, 0) and centre (2, 0).
    v->viewTarget = target - x * viewOffset.x - up * viewOffset.y;
    v->viewCenter = QeGePoint2d(viewOffset.x, viewOffset.y);
  } else {
    v->viewTarget = target;
    v->viewCenter = QeGePoint2d(0.0, 0.0);
  }
  v->viewHeight = height;
  v->setStatusBit(QeVpStatus::kPerspective, perspective);
  // Must use the same dir and up as the centre above, because upVector() rebuilds the up vector
  // from this angle.
  v->twistAngle = qedbViewTwist(dir, up);
  // Width and height now match the field, so fieldWidth() returns the value passed in. Other
  // viewports keep their size on the sheet, and their visible width follows from it.
  if (overall) {
    v->width = fieldWidth;
    v->height = fieldHeight;
  }
}

double QeDbAbstractViewportDataForDbViewport::lensLength(const QeRxObject* view) const { return mustViewport(view)->lensLength(); }
void QeDbAbstractViewportDataForDbViewport::setLensLength(QeRxObject* view, double length) const {
  mustViewport(view)->setLensLength(length);
}
bool QeDbAbstractViewportDataForDbViewport::isFrontClipped(const QeRxObject* view) const {
  return mustViewport(view)->isFrontClipOn();
}
void QeDbAbstractViewportDataForDbViewport::setFrontClipped(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setFrontClipOn() : mustViewport(view)->setFrontClipOff();
}
bool QeDbAbstractViewportDataForDbViewport::isBackClipped(const QeRxObject* view) const { return mustViewport(view)->isBackClipOn(); }
void QeDbAbstractViewportDataForDbViewport::setBackClipped(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setBackClipOn() : mustViewport(view)->setBackClipOff();
}
bool QeDbAbstractViewportDataForDbViewport::isFrontClipAtEye(const QeRxObject* view) const {
  return mustViewport(view)->isFrontClipAtEyeOn();
}
void QeDbAbstractViewportDataForDbViewport::setFrontClipAtEye(QeRxObject* view, bool on) const {
  on ? mustViewport(view)->setFrontClipAtEyeOn() : mustViewport(view)->setFrontClipAtEyeOff();
}
double QeDbAbstractViewportDataForDbViewport::frontClipDistance(const QeRxObject* view) const {
  return mustViewport(view)->frontClipDistance();
}
void QeDbAbstractViewportDataForDbViewport::setFrontClipDistance(QeRxObject* view, double distance) const {
  mustViewport(view)->setFrontClipDistance(distance);
}
double QeDbAbstractViewportDataForDbViewport::backClipDistance(const QeRxObject* view) const {
  return mustViewport(view)->backClipDistance();
}
void QeDbAbstractViewportDataForDbViewport::setBackClipDistance(QeRxObject* view, double distance) const {
  mustViewport(view)->setBackClipDistance(distance);
}
namespace {
// The drawing whose current UCS is in effect, or null when the viewport
// keeps its own.
QeDbDatabase* drawingUcs(const QeDbViewport* viewport) {
  // A viewport without a database also yields null. Callers therefore read null as "use the
  // viewport's own values" and can use a non-null result directly.
  QeDbDatabase* db = viewport->database();
  return db && !viewport->isUcsSavedWithViewport() ? db : nullptr;
}
}  // namespace

int QeDbAbstractViewportDataForDbViewport::orthographicUcs(const QeRxObject* view, QeDbDatabase*) const {
  const QeDbViewport* vp = mustViewport(view);
  return vp->isUcsSavedWithViewport() ? vp->orthographicView() : 0;
}
void QeDbAbstractViewportDataForDbViewport::setUcs(QeRxObject* view, const QeGePoint3d& origin,
                                                   const QeGeVector3d& xAxis, const QeGeVector3d& yAxis) const {
  mustViewport(view)->setUcs(origin, xAxis, yAxis);
}
bool QeDbAbstractViewportDataForDbViewport::setUcsByName(QeRxObject* view, const QeDbObjectId& ucsRecordId) const {
  mustViewport(view)->setUcsFromRecord(ucsRecordId);
  // The result carries no failure: setUcsFromRecord either throws or true is returned.
  return true;
}
bool QeDbAbstractViewportDataForDbViewport::setOrthographicUcs(QeRxObject* view, int type, QeDbDatabase* db) const {
  mustViewport(view)->setUcsToOrthographic(type, db);
  return true;
}

QeDbObjectId QeDbAbstractViewportDataForDbViewport::ucsName(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  QeDbDatabase* db = drawingUcs(vp);
  if (!db) return vp->ucsName();
  return isOverall(vp) ? db->getPUCSNAME() : db->getUCSNAME();
}

void QeDbAbstractViewportDataForDbViewport::getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                                   QeGeVector3d& yAxis) const {
  const QeDbViewport* vp = mustViewport(view);
  QeDbDatabase* db = drawingUcs(vp);
  if (!db) return vp->getUcs(origin, xAxis, yAxis);
  // Decided once, so that the origin and both axes come from the same space.
  const bool paper = isOverall(vp);
  origin = paper ? db->getPUCSORG() : db->getUCSORG();
  xAxis = paper ? db->getPUCSXDIR() : db->getUCSXDIR();
  yAxis = paper ? db->getPUCSYDIR() : db->getUCSYDIR();
}

double QeDbAbstractViewportDataForDbViewport::elevation(const QeRxObject* view) const {
  const QeDbViewport* vp = mustViewport(view);
  QeDbDatabase* db = drawingUcs(vp);
  if (!db) return vp->elevation();
  return isOverall(vp) ? db->getPELEVATION() : db->getELEVATION();
}
void QeDbAbstractViewportDataForDbViewport::setElevation(QeRxObject* view, double elevation) const {
  mustViewport(view)->setElevation(elevation);
}

int QeDbAbstractViewportDataForDbViewport::renderMode(const QeRxObject* view) const {
  return mustViewport(view)->renderMode();
}
void QeDbAbstractViewportDataForDbViewport::setRenderMode(QeRxObject* view, int mode) const {
  // Modes 0 to 6 pass through; others, such as -1 or 7, become 0 instead of raising an error.
  mustViewport(view)->setRenderMode(mode < 0 || mode > 6 ? 0 : mode);
}
QeDbObjectId QeDbAbstractViewportDataForDbViewport::visualStyle(const QeRxObject* view) const {
  return mustViewport(view)->visualStyle();
}
void QeDbAbstractViewportDataForDbViewport::setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const {
  mustViewport(view)->setVisualStyle(id);
}
// Appends to the caller's list and keeps what it already holds. The layers are gathered in a
// separate vector first, so getFrozenLayerList never gets to touch the caller's entries.
void QeDbAbstractViewportDataForDbViewport::frozenLayers(const QeRxObject* view, std::vector<QeDbObjectId>& ids) const {
  std::vector<QeDbObjectId> live;
  mustViewport(view)->getFrozenLayerList(live);
  ids.reserve(ids.size() + live.size());
  ids.insert(ids.end(), live.begin(), live.end());
}
// Replaces the frozen set. Without the thaw first, layers frozen earlier but missing from ids
// would stay frozen; an empty ids leaves just the thaw.
void QeDbAbstractViewportDataForDbViewport::setFrozenLayers(QeRxObject* view, const std::vector<QeDbObjectId>& ids) const {
  QeDbViewport* vp = mustViewport(view);
  vp->thawAllLayersInViewport();
  vp->freezeLayersInViewport(ids);
}

// A sheet shows the paper: what its block holds, else its paper limits.
bool QeDbAbstractViewportDataForDbViewport::worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeDbViewport* vp = mustViewport(view);
  QeDbDatabase* db = vp->database();
  // Other viewports, and those without a drawing, get the model-space extents along with that
  // call's own success or failure. The sheet path below returns true either way.
  if (!db || !isOverall(vp)) return qedbModelSpaceExtents(vp, extents);
  if (qedbBlockWorldExtents(db->paperSpaceId(), extents)) return true;
  const QeGePoint2d low = db->getPLIMMIN(), high = db->getPLIMMAX();
  extents = QeGeExtents3d(QeGePoint3d(low.x, low.y, 0.0), QeGePoint3d(high.x, high.y, 0.0));
  return true;
}

bool QeDbAbstractViewportDataForDbViewport::viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeDbViewport* vp = mustViewport(view);
  QeDbDatabase* db = vp->database();
  // Both the block to measure and the fallback limits come from the drawing, so there is nothing
  // to answer with when it is absent.
  if (!db) throw QeError(eQeNoDatabase);
  const bool overall = isOverall(vp);
  const QeDbObjectId block = overall ? db->paperSpaceId() : db->modelSpaceId();
  QeGeExtents3d found;
  bool any = false;
  // An installed measure replaces the default entirely: when it returns false the limits are used,
  // and the entities' extents are not tried.
  if (g_measure) {
    any = g_measure(view, block, found);
  } else {
    QeGeExtents3d world;
    any = qedbBlockWorldExtents(block, world);
    // Blocks are measured in world coordinates while the result is in eye coordinates. The box is
    // transformed only when something was found, since otherwise it holds no extents.
    if (any) found = qedbTransformedExtents(world, worldToEye(view));
  }
  // An empty block still gives a box: the paper limits for the sheet, the model limits for other
  // viewports.
  if (!any) {
    found = overall ? qedbLimitsInEye(this, view, db->getPLIMMIN(), db->getPLIMMAX())
                    : qedbLimitsInEye(this, view, db->getLIMMIN(), db->getLIMMAX());
  }
  // Written last, so an exception thrown earlier leaves the caller's box as it was.
  extents = found;
  return true;
}

bool qedbAddViewportFrames(const QeDbViewport* vp, const QeGeMatrix3d& worldToEye, QeGeExtents3d& extents) {
  if (!isOverall(vp)) return true;
  QeDbObjectPtr layoutObject;
  try {
    // A failed open is swallowed and leaves the pointer null; the cast then gives null as well, so
    // a missing layout and an object of another class both end in the false below.
    layoutObject = qedbTablesOpen(vp->layoutId(), QeDb::kForRead, false);
  } catch (const QeError&) {
  }
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) return false;
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  // A single entry leaves no other viewport to add.
  if (ids.size() < 2) return true;
  // The frames of the other viewports, in the eye coordinates of the sheet.
  for (const QeDbObjectId& id : ids) {
    // The sheet's own frame is left out; its content is already in the extents.
    if (id == vp->objectId()) continue;
    QeDbObjectPtr opened;
    try {
      opened = qedbTablesOpen(id, QeDb::kForRead, false);
    } catch (const QeError&) {
      // One viewport that does not open is passed over, and the remaining frames are still added.
      continue;
    }
    auto* other = dynamic_cast<QeDbViewport*>(opened.get());
    if (!other) continue;
    const QeGePoint3d c = other->centerPoint();
    const double a = other->width() / 2.0, b = other->height() / 2.0;
    for (int k = 0; k < 4; ++k) {
      // Bit 0 of k picks the side in x and bit 1 the side in y, so k from 0 to 3 visits the four
      // corners. A centre of (10, 5) with size 8 by 4 gives x of 6 or 14 and y of 3 or 7. All four
      // are needed, since under a twisted view two opposite corners would not bound the frame.
      QeGePoint3d corner(c.x + (k & 1 ? a : -a), c.y + (k & 2 ? b : -b), c.z);
      corner.transformBy(worldToEye);
      extents.addPoint(corner);
    }
  }
  return true;
}

bool QeDbAbstractViewportDataForDbViewport::plotExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  if (!viewExtents(view, extents)) return false;
  // When the frames step returns false, extents already holds the view's own extents.
  return qedbAddViewportFrames(mustViewport(view), worldToEye(view), extents);
}

// Yields the object that carries the plot settings target: for viewport number 1 the layout of the
// block that owns it, opened in the given mode, and for other numbers the viewport itself, where
// mode is not used. The result is null when the owner does not open or is not a block table
// record, or when the layout does not open.
QeDbObjectPtr QeDbAbstractViewportDataForDbViewport::plotDataObject(const QeRxObject* view, int mode) const {
  QeDbViewport* vp = mustViewport(view);
  QeDbObjectPtr block;
  try {
    block = qedbTablesOpen(vp->ownerId(), QeDb::kForRead, false);
  } catch (const QeError&) {
    return QeDbObjectPtr();
  }
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) return QeDbObjectPtr();
  if (vp->number() == 1) {
    try {
      return qedbTablesOpen(qedbblock::layoutId(record), mode, false);
    } catch (const QeError&) {
      return QeDbObjectPtr();
    }
  }
  return QeDbObjectPtr(vp);
}

// Drafting aids.
#define QEVP_FLAG(Get, Set, IsOn, On, Off)                                                                     \
  bool QeDbAbstractViewportDataForDbViewport::Get(const QeRxObject* vp) const { return mustViewport(vp)->IsOn(); } \
  void QeDbAbstractViewportDataForDbViewport::Set(QeRxObject* vp, bool on) const {                            \
    on ? mustViewport(vp)->On() : mustViewport(vp)->Off();                                                     \
  }
// Each line defines a getter and a setter. The setter picks between two viewport calls, because
// these settings have separate on and off functions; "off" can also mean another state, such as
// the icon at the corner or the standard snap style.
QEVP_FLAG(isUcsFollowModeOn, setUcsFollowModeOn, isUcsFollowModeOn, setUcsFollowModeOn, setUcsFollowModeOff)
QEVP_FLAG(iconEnabled, setIconEnabled, isUcsIconVisible, setUcsIconVisible, setUcsIconInvisible)
QEVP_FLAG(iconAtOrigin, setIconAtOrigin, isUcsIconAtOrigin, setUcsIconAtOrigin, setUcsIconAtCorner)
QEVP_FLAG(isSnapOn, setSnapOn, isSnapOn, setSnapOn, setSnapOff)
QEVP_FLAG(isSnapIsometric, setSnapIsometric, isSnapIsometric, setSnapIsometric, setSnapStandard)
QEVP_FLAG(isGridOn, setGridOn, isGridOn, setGridOn, setGridOff)
#undef QEVP_FLAG

#define QEVP_BOOL(Get, Set)                                                                                    \
  bool QeDbAbstractViewportDataForDbViewport::Get(const QeRxObject* vp) const { return mustViewport(vp)->Get(); } \
  void QeDbAbstractViewportDataForDbViewport::Set(QeRxObject* vp, bool on) const { mustViewport(vp)->Set(on); }
QEVP_BOOL(isUcsSavedWithViewport, setUcsPerViewport)
QEVP_BOOL(isGridBoundToLimits, setGridBoundToLimits)
QEVP_BOOL(isGridAdaptive, setGridAdaptive)
QEVP_BOOL(isGridSubdivisionRestricted, setGridSubdivisionRestricted)
QEVP_BOOL(isGridFollow, setGridFollow)
#undef QEVP_BOOL

std::uint16_t QeDbAbstractViewportDataForDbViewport::circleSides(const QeRxObject* vp) const {
  return static_cast<std::uint16_t>(mustViewport(vp)->circleSides());
}
void QeDbAbstractViewportDataForDbViewport::setCircleSides(QeRxObject* vp, std::uint16_t sides) const {
  // The interface counts in unsigned 16 bits and the value is passed on as signed; numbers up to
  // 32767 come through unchanged. The snap pair and grid major setters convert the same way.
  mustViewport(vp)->setCircleSides(static_cast<std::int16_t>(sides));
}
double QeDbAbstractViewportDataForDbViewport::snapAngle(const QeRxObject* vp) const { return mustViewport(vp)->snapAngle(); }
void QeDbAbstractViewportDataForDbViewport::setSnapAngle(QeRxObject* vp, double angle) const {
  mustViewport(vp)->setSnapAngle(angle);
}
QeGePoint2d QeDbAbstractViewportDataForDbViewport::snapBase(const QeRxObject* vp) const {
  return mustViewport(vp)->snapBasePoint();
}
void QeDbAbstractViewportDataForDbViewport::setSnapBase(QeRxObject* vp, const QeGePoint2d& base) const {
  mustViewport(vp)->setSnapBasePoint(base);
}
QeGeVector2d QeDbAbstractViewportDataForDbViewport::snapIncrement(const QeRxObject* vp) const {
  return mustViewport(vp)->snapIncrement();
}
void QeDbAbstractViewportDataForDbViewport::setSnapIncrement(QeRxObject* vp, const QeGeVector2d& increment) const {
  // Resolved before the increment is tested, so an object of the wrong kind throws even when the
  // increment would be ignored.
  QeDbViewport* viewport = mustViewport(vp);
  // Both components must pass or neither is taken: (0.5, 0) does not change x to 0.5. Negative
  // values are dropped in the same way, without an error.
  if (increment.x < 1e-13 || increment.y < 1e-13) return;
  viewport->setSnapIncrement(increment);
}
std::uint16_t QeDbAbstractViewportDataForDbViewport::snapPair(const QeRxObject* vp) const {
  return static_cast<std::uint16_t>(mustViewport(vp)->snapIsoPair());
}
void QeDbAbstractViewportDataForDbViewport::setSnapPair(QeRxObject* vp, std::uint16_t plane) const {
  mustViewport(vp)->setSnapIsoPair(static_cast<std::int16_t>(plane));
}
QeGeVector2d QeDbAbstractViewportDataForDbViewport::gridIncrement(const QeRxObject* vp) const {
  return mustViewport(vp)->gridIncrement();
}
void QeDbAbstractViewportDataForDbViewport::setGridIncrement(QeRxObject* vp, const QeGeVector2d& increment) const {
  mustViewport(vp)->setGridIncrement(increment);
}
std::uint16_t QeDbAbstractViewportDataForDbViewport::gridMajor(const QeRxObject* vp) const {
  return static_cast<std::uint16_t>(mustViewport(vp)->gridMajor());
}
void QeDbAbstractViewportDataForDbViewport::setGridMajor(QeRxObject* vp, std::uint16_t frequency) const {
  mustViewport(vp)->setGridMajor(static_cast<std::int16_t>(frequency));
}
QeGsView* QeDbAbstractViewportDataForDbViewport::gsView(const QeRxObject* vp) const { return mustViewport(vp)->gsView(); }
void QeDbAbstractViewportDataForDbViewport::setGsView(QeRxObject* vp, QeGsView* view) const {
  mustViewport(vp)->setGsView(view);
}

// Affects later viewExtents calls on all viewports. A caller that installs a measure for a while
// can read the current one with qedbViewExtentsMeasure() and put it back afterwards.
void qedbSetViewExtentsMeasure(QeDbViewExtentsMeasure measure) { g_measure = measure; }
QeDbViewExtentsMeasure qedbViewExtentsMeasure() { return g_measure; }

QeGeExtents3d qedbLimitsInEye(const QeAbstractViewPE* pe, const QeRxObject* view, const QeGePoint2d& lo,
                              const QeGePoint2d& hi) {
  QeGeExtents3d box;
  box.addPoint(QeGePoint3d(lo.x, lo.y, 0.0));
  box.addPoint(QeGePoint3d(hi.x, hi.y, 0.0));
  // The box is transformed as a whole, because its two corners alone would not bound it in a
  // turned view. A 10 by 10 box under a 45 degree twist is about 14.14 wide, yet the corners (0,
  // 0) and (10, 10) then fall on one line along an axis.
  return qedbTransformedExtents(box, pe->worldToEye(view));
}
