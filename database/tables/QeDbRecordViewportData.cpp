/*
 * Reads and changes the view settings of drawing records through one interface, whether the record
 * behind the untyped object is a viewport or a named view. The adapters hold no state: a call
 * resolves the object to its record again, refuses the wrong kind by throwing, and then works on
 * the record itself. What both kinds share goes through one helper that checks the open mode and
 * hands out pointers into the record. The two derived adapters cover what differs, above all where
 * the UCS comes from: a viewport may defer to its drawing, while a named view answers for itself.
 * UCS changes by name or by orthographic type on a viewport first pass through the plain UCS
 * setter, which clears the links, and store their own link afterwards.
 */
#include "database/tables/QeDbRecordViewportData.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbAbstractViewportDataForAbstractViewTabRec, QeDbAbstractViewportData, u"QeDbAbstractViewportDataForAbstractViewTabRec", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractViewportDataForDbViewTabRec, QeDbAbstractViewportDataForAbstractViewTabRec, u"QeDbAbstractViewportDataForDbViewTabRec", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractViewportDataForDbVpTabRec, QeDbAbstractViewportDataForAbstractViewTabRec, u"QeDbAbstractViewportDataForDbVpTabRec", QE_RX_NO_CONS)

namespace {

namespace ViewMode {
// Bits of the view part's mode byte. They are changed through setMode, which keeps the bits that
// have no name here, such as 0x8, as they were stored.
constexpr unsigned kPerspective = 0x1;
constexpr unsigned kFrontClip = 0x2;
constexpr unsigned kBackClip = 0x4;
constexpr unsigned kFrontClipAtEye = 0x10;
}  // namespace ViewMode

// The view part both record kinds share, and the width each keeps beside it.
struct Fields {
  // Both pointers lead into the record's own data and own nothing, so use them at once and don't
  // keep them past the record. The width needs its own pointer because it is a member of each
  // record kind's implementation, outside the shared view part.
  QeViInfo* view;
  double* width;
};

// The const is cast away because readers pass a const object while the record is used through
// non-const pointers. Writers are told apart later, by the open check in fieldsOf or in the
// record's own methods.
QeDbObject* mustRecord(const QeRxObject* view) {
  auto* object = dynamic_cast<QeDbObject*>(const_cast<QeRxObject*>(view));
  if (object && (dynamic_cast<QeDbViewportRecord*>(object) || dynamic_cast<QeDbViewTableRecord*>(object)))
    return object;
  // A null object has no class descriptor to report, so it falls through to the plain error with
  // the same code.
  if (view) QeThrowNotThatKindOfClass(view->classDescriptor(), QeDbSymbolTableRecord::desc());
  throw QeError(eQeNotThatKindOfClass);
}

// The record's fields, checked open for read or, with `write`, for write.
Fields fieldsOf(const QeRxObject* view, bool write) {
  // The open check comes before any pointer is handed out, so callers of this helper need no check
  // of their own before they read or assign.
  QeDbObject* record = mustRecord(view);
  write ? record->checkOpenForWrite() : record->checkOpenForRead();
  if (auto* vp = dynamic_cast<QeDbViewportRecord*>(record)) {
    QeDbViewportRecordImpl* impl = vp->viewportImpl();
    return Fields{&impl->view, &impl->viewWidth};
  }
  QeDbViewTableRecordImpl* v = static_cast<QeDbViewTableRecord*>(record)->viewImpl();
  // Here the implementation itself serves as the view part, whereas a viewport's implementation
  // holds it as a member.
  return Fields{v, &v->viewWidth};
}

// Sets or clears one bit and leaves the rest. With mode 0x5, clearing 0x4 gives 0x1, and setting
// 0x10 gives 0x15.
void setMode(const QeRxObject* view, unsigned bit, bool on) {
  std::uint8_t& mode = fieldsOf(view, true).view->viewMode;
  mode = static_cast<std::uint8_t>(on ? (mode | bit) : (mode & ~bit));
}

// The comparison is false for a NaN length too, so such a vector also yields the fallback. The
// fallback is returned as passed, not normalized, so callers must supply a unit vector.
QeGeVector3d unitOr(const QeGeVector3d& v, const QeGeVector3d& fallback) {
  const double length = v.length();
  return length > 1e-10 ? v / length : fallback;
}

// For calls that make sense on viewports only. The null case is split off because the detailed
// error needs the object's descriptor.
QeDbViewportRecord* mustVport(const QeRxObject* view) {
  QeDbViewportRecord* record = qedbViewportRecord(view);
  if (!record) {
    if (view) QeThrowNotThatKindOfClass(view->classDescriptor(), QeDbViewportTableRecord::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return record;
}

QeDbViewTableRecord* mustViewRecord(const QeRxObject* view) {
  auto* record = dynamic_cast<QeDbViewTableRecord*>(const_cast<QeRxObject*>(view));
  if (!record) {
    if (view) QeThrowNotThatKindOfClass(view->classDescriptor(), QeDbViewTableRecord::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  return record;
}

}  // namespace

// ---------------------------------------------------------------------------
// Both kinds

QeGePoint3d QeDbAbstractViewportDataForAbstractViewTabRec::target(const QeRxObject* view) const {
  // The record stores a target plus a 2D centre in the view plane, and this folds the two into one
  // point. With target (0,0,0), direction (0,0,1), up (0,1,0) and centre (3,2), the x axis is up
  // cross direction, (1,0,0), and the result is (3,2,0).
  const Fields f = fieldsOf(view, false);
  const QeGePoint2d c = f.view->viewCenter;
  if (std::fabs(c.x) <= 1e-10 && std::fabs(c.y) <= 1e-10) return f.view->viewTarget;
  const QeGeVector3d up = upVector(view);
  // Up and direction give no usable cross product when they are parallel, and then world X stands
  // in.
  const QeGeVector3d x = unitOr(up.crossProduct(direction(view)), QeGeVector3d(1.0, 0.0, 0.0));
  return f.view->viewTarget + x * c.x + up * c.y;
}
QeGeVector3d QeDbAbstractViewportDataForAbstractViewTabRec::direction(const QeRxObject* view) const {
  const QeGeVector3d d = fieldsOf(view, false).view->viewDirection;
  // The stored vector is returned with its length. Only a near-zero one is replaced, by world Z,
  // so that the axes built from it stay defined.
  return d.length() > 1e-10 ? d : QeGeVector3d(0.0, 0.0, 1.0);
}
QeGeVector3d QeDbAbstractViewportDataForAbstractViewTabRec::upVector(const QeRxObject* view) const {
  // The up vector isn't stored: it is rebuilt from the direction and the twist angle, the two
  // values setView leaves behind.
  return qedbViewUpVector(direction(view), fieldsOf(view, false).view->twistAngle);
}
double QeDbAbstractViewportDataForAbstractViewTabRec::fieldWidth(const QeRxObject* view) const {
  return *fieldsOf(view, false).width;
}
double QeDbAbstractViewportDataForAbstractViewTabRec::fieldHeight(const QeRxObject* view) const {
  return fieldsOf(view, false).view->viewHeight;
}
bool QeDbAbstractViewportDataForAbstractViewTabRec::isPerspective(const QeRxObject* view) const {
  return (fieldsOf(view, false).view->viewMode & ViewMode::kPerspective) != 0;
}
QeGeVector2d QeDbAbstractViewportDataForAbstractViewTabRec::viewOffset(const QeRxObject* view) const {
  const QeGePoint2d c = fieldsOf(view, false).view->viewCenter;
  // The same offset that target() has already added in. Since setView subtracts it again, target()
  // and this value can be handed to setView together.
  return QeGeVector2d(c.x, c.y);
}
double QeDbAbstractViewportDataForAbstractViewTabRec::viewTwist(const QeRxObject* view) const {
  return fieldsOf(view, false).view->twistAngle;
}

// Works in two stages: the field size is completed and checked first, then the fields are written.
// The offset is measured in the view plane along the new x and up axes, not the old ones.
void QeDbAbstractViewportDataForAbstractViewTabRec::setView(QeRxObject* view, const QeGePoint3d& target,
                                                            const QeGeVector3d& direction, const QeGeVector3d& upVector,
                                                            double fieldWidth, double fieldHeight, bool perspective,
                                                            const QeGeVector2d& offset) const {
  Fields f = fieldsOf(view, true);
  // The field first: a refusal leaves the record as it was.
  double width = fieldWidth, height = fieldHeight;
  // A size near zero means "not given" and is derived from the record's present proportions. A
  // negative size counts as given here and is refused further down.
  const bool hasW = std::fabs(fieldWidth) > 1e-10, hasH = std::fabs(fieldHeight) > 1e-10;
  if (!hasW || !hasH) {
    const double w = *f.width, h = f.view->viewHeight;
    // The proportions need both stored sizes, so a record that has no field yet must be given
    // width and height together.
    if (std::fabs(w) <= 1e-10 || std::fabs(h) <= 1e-10) throw QeError(eQeInvalidInput);
    if (hasW) {
      // With a stored field 20 wide and 10 high, a width of 40 and no height gives 10 / 20 * 40 =
      // 20.
      height = h / w * fieldWidth;
    } else if (hasH) {
      width = w / h * fieldHeight;
    } else {
      throw QeError(eQeInvalidInput);
    }
  }
  // Written as a negated "greater than" so that a NaN, for instance one derived from the stored
  // sizes, is refused along with zero and negative values.
  if (!(width > 1e-10) || !(height > 1e-10)) throw QeError(eQeInvalidInput);
  const QeGeVector3d dir = unitOr(direction, QeGeVector3d(0.0, 0.0, 1.0));
  // Without a usable up vector the view gets the up direction that belongs to zero twist.
  const QeGeVector3d up = unitOr(upVector, qedbViewUpVector(dir, 0.0));
  const QeGeVector3d x = unitOr(up.crossProduct(dir), QeGeVector3d(1.0, 0.0, 0.0));
  // The direction is stored as passed, length included; the unit form serves only for the axes. A
  // zero vector is stored too and reads back as world Z through direction().
  f.view->viewDirection = direction;
  if (std::fabs(offset.x) > 1e-10 || std::fabs(offset.y) > 1e-10) {
    // The offset is taken out of the target because target() adds the centre back. Target (10,5,0)
    // with offset (3,2) in a plan view stores target (7,3,0) and centre (3,2), and target()
    // returns (10,5,0) again.
    f.view->viewTarget = target - x * offset.x - up * offset.y;
    f.view->viewCenter = QeGePoint2d(offset.x, offset.y);
  } else {
    f.view->viewTarget = target;
    // An offset within the tolerance is stored as exactly zero.
    f.view->viewCenter = QeGePoint2d(0.0, 0.0);
  }
  f.view->viewHeight = height;
  *f.width = width;
  // The up vector survives only as this angle, measured against the unit direction.
  f.view->twistAngle = qedbViewTwist(dir, up);
  setMode(view, ViewMode::kPerspective, perspective);
}

double QeDbAbstractViewportDataForAbstractViewTabRec::lensLength(const QeRxObject* view) const {
  return fieldsOf(view, false).view->lensLength;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setLensLength(QeRxObject* view, double length) const {
  fieldsOf(view, true).view->lensLength = length;
}
bool QeDbAbstractViewportDataForAbstractViewTabRec::isFrontClipped(const QeRxObject* view) const {
  return (fieldsOf(view, false).view->viewMode & ViewMode::kFrontClip) != 0;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setFrontClipped(QeRxObject* view, bool on) const {
  setMode(view, ViewMode::kFrontClip, on);
}
bool QeDbAbstractViewportDataForAbstractViewTabRec::isBackClipped(const QeRxObject* view) const {
  return (fieldsOf(view, false).view->viewMode & ViewMode::kBackClip) != 0;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setBackClipped(QeRxObject* view, bool on) const {
  setMode(view, ViewMode::kBackClip, on);
}
bool QeDbAbstractViewportDataForAbstractViewTabRec::isFrontClipAtEye(const QeRxObject* view) const {
  return (fieldsOf(view, false).view->viewMode & ViewMode::kFrontClipAtEye) != 0;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setFrontClipAtEye(QeRxObject* view, bool on) const {
  setMode(view, ViewMode::kFrontClipAtEye, on);
}
double QeDbAbstractViewportDataForAbstractViewTabRec::frontClipDistance(const QeRxObject* view) const {
  return fieldsOf(view, false).view->frontClipDistance;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setFrontClipDistance(QeRxObject* view, double distance) const {
  fieldsOf(view, true).view->frontClipDistance = distance;
}
double QeDbAbstractViewportDataForAbstractViewTabRec::backClipDistance(const QeRxObject* view) const {
  return fieldsOf(view, false).view->backClipDistance;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setBackClipDistance(QeRxObject* view, double distance) const {
  fieldsOf(view, true).view->backClipDistance = distance;
}
int QeDbAbstractViewportDataForAbstractViewTabRec::renderMode(const QeRxObject* view) const {
  return fieldsOf(view, false).view->renderMode;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setRenderMode(QeRxObject* view, int mode) const {
  // Goes through the view part's own setter, unlike the plain assignments of its neighbours.
  fieldsOf(view, true).view->setRenderMode(mode);
}
QeDbObjectId QeDbAbstractViewportDataForAbstractViewTabRec::visualStyle(const QeRxObject* view) const {
  return fieldsOf(view, false).view->visualStyle;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setVisualStyle(QeRxObject* view, const QeDbObjectId& id) const {
  fieldsOf(view, true).view->visualStyle = id;
}
void QeDbAbstractViewportDataForAbstractViewTabRec::setElevation(QeRxObject* view, double elevation) const {
  // Shared by both kinds, but read back per kind. On a viewport that follows the drawing's UCS,
  // elevation() reports the drawing's value, so the number set here shows only once the record
  // keeps its own UCS.
  fieldsOf(view, true).view->elevation = elevation;
}

// Returns the orthographic type, 1 to 6, or 0 when the UCS isn't orthographic. A named view
// decides for itself; a viewport is judged by its stored type and base.
int QeDbAbstractViewportDataForAbstractViewTabRec::orthographicUcs(const QeRxObject* view, QeDbDatabase* db) const {
  QeDbObject* record = mustRecord(view);
  int type = 0;
  if (auto* named = dynamic_cast<QeDbViewTableRecord*>(record)) return named->isUcsOrthographic(type, db) ? type : 0;
  const QeViInfo& v = static_cast<QeDbViewportRecord*>(record)->viewInfo();
  // The record's own database wins; the argument counts only for a record that is in none.
  if (record->database()) db = record->database();
  type = v.orthographicView;
  if (type < 1 || type > 6 || !db) return 0;
  // The stored type is relative to a base UCS, so it holds only while that base is the drawing's
  // current one. A stored type 3 reads as 0 once UCSBASE names another UCS.
  return v.baseUcsId == db->getUCSBASE() ? type : 0;
}

// A named view takes over the whole job. For a viewport this is also the common step of
// setUcsByName and setOrthographicUcs, which rely on it to drop the old links.
void QeDbAbstractViewportDataForAbstractViewTabRec::setUcs(QeRxObject* view, const QeGePoint3d& origin,
                                                           const QeGeVector3d& xAxis, const QeGeVector3d& yAxis) const {
  QeDbObject* record = mustRecord(view);
  if (auto* named = dynamic_cast<QeDbViewTableRecord*>(record)) return named->setUcs(origin, xAxis, yAxis);
  QeGeVector3d x, y;
  // The axes are worked out before the record is taken for writing, so an exception from this step
  // leaves the record unchanged.
  qedbUnitUcsAxes(xAxis, yAxis, x, y);
  QeViInfo& v = static_cast<QeDbViewportRecord*>(record)->viewInfoForWrite();
  v.ucsOrigin = origin;
  v.ucsXAxis = x;
  v.ucsYAxis = y;
  // An explicit origin and axes belong to no named or orthographic UCS, so the old links must go,
  // or the record would name a UCS it no longer matches.
  v.namedUcsId = v.baseUcsId = QeDbObjectId();
  v.orthographicView = 0;
}

bool QeDbAbstractViewportDataForAbstractViewTabRec::setUcsByName(QeRxObject* view,
                                                                 const QeDbObjectId& ucsRecordId) const {
  QeDbObject* record = mustRecord(view);
  if (auto* named = dynamic_cast<QeDbViewTableRecord*>(record)) {
    named->setUcsFromRecord(ucsRecordId);
    return true;
  }
  // Checked here so that a record not open for write is turned down before the UCS record is
  // looked up.
  record->checkOpenForWrite();
  QeGePoint3d origin;
  QeGeVector3d x, y;
  qedbUcsOfRecord(ucsRecordId, origin, x, y);
  setUcs(view, origin, x, y);
  // Must follow setUcs, which resets this id. Stored earlier, it would be lost and ucsName() would
  // find no name.
  static_cast<QeDbViewportRecord*>(record)->viewInfoForWrite().namedUcsId = ucsRecordId;
  return true;
}

bool QeDbAbstractViewportDataForAbstractViewTabRec::setOrthographicUcs(QeRxObject* view, int type,
                                                                       QeDbDatabase* db) const {
  QeDbObject* record = mustRecord(view);
  if (auto* named = dynamic_cast<QeDbViewTableRecord*>(record)) {
    named->setUcsToOrthographic(type, db);
    return true;
  }
  record->checkOpenForWrite();
  // Same preference as in orthographicUcs, so type and base are set and later tested against the
  // same drawing.
  if (record->database()) db = record->database();
  QeGePoint3d origin;
  QeGeVector3d x, y;
  // Supplies origin and axes for the type, and returns the id of the base they are relative to.
  // That id is kept for the comparison in orthographicUcs.
  const QeDbObjectId base = qedbOrthographicUcs(db, type, false, origin, x, y);
  setUcs(view, origin, x, y);
  QeViInfo& v = static_cast<QeDbViewportRecord*>(record)->viewInfoForWrite();
  // Type and base are written after setUcs because it clears both. Without the base,
  // orthographicUcs would compare a null id with UCSBASE.
  v.orthographicView = type;
  v.baseUcsId = base;
  return true;
}

// ---------------------------------------------------------------------------
// Viewport records

QeGePoint2d QeDbAbstractViewportDataForDbVpTabRec::lowerLeftCorner(const QeRxObject* view) const {
  return mustVport(view)->lowerLeftCorner();
}
QeGePoint2d QeDbAbstractViewportDataForDbVpTabRec::upperRightCorner(const QeRxObject* view) const {
  return mustVport(view)->upperRightCorner();
}
void QeDbAbstractViewportDataForDbVpTabRec::setViewportRectangle(QeRxObject* view, const QeGePoint2d& lowerLeft,
                                                                 const QeGePoint2d& upperRight) const {
  QeDbViewportRecord* record = mustVport(view);
  record->setLowerLeftCorner(lowerLeft);
  record->setUpperRightCorner(upperRight);
}

namespace {
// The drawing whose model-space UCS is in effect, or null when the record
// keeps its own.
QeDbDatabase* drawingUcs(const QeDbViewportRecord* record) {
  QeDbDatabase* db = record->database();
  // A record outside a database has no drawing to ask, so it counts as keeping its own UCS
  // whatever its flag says.
  return db && !record->viewportImpl()->ucsPerViewport ? db : nullptr;
}
}  // namespace

QeDbObjectId QeDbAbstractViewportDataForDbVpTabRec::ucsName(const QeRxObject* view) const {
  QeDbViewportRecord* record = mustVport(view);
  QeDbDatabase* db = drawingUcs(record);
  // Name, axes and elevation all choose their source through drawingUcs, so the three answers
  // describe the same UCS.
  return db ? db->getUCSNAME() : record->viewInfo().namedUcsId;
}

void QeDbAbstractViewportDataForDbVpTabRec::getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                                   QeGeVector3d& yAxis) const {
  QeDbViewportRecord* record = mustVport(view);
  // Origin and both axes come from one source, never part from the drawing and part from the
  // record.
  if (QeDbDatabase* db = drawingUcs(record)) {
    origin = db->getUCSORG();
    xAxis = db->getUCSXDIR();
    yAxis = db->getUCSYDIR();
    return;
  }
  const QeViInfo& v = record->viewInfo();
  origin = v.ucsOrigin;
  xAxis = v.ucsXAxis;
  yAxis = v.ucsYAxis;
}

double QeDbAbstractViewportDataForDbVpTabRec::elevation(const QeRxObject* view) const {
  QeDbViewportRecord* record = mustVport(view);
  QeDbDatabase* db = drawingUcs(record);
  return db ? db->getELEVATION() : record->viewInfo().elevation;
}

bool QeDbAbstractViewportDataForDbVpTabRec::worldExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeDbDatabase* db = mustVport(view)->database();
  // Measures the model space of the record's drawing. Having no database is an ordinary "no
  // extents" here, whereas viewExtents throws for it.
  return db && qedbBlockWorldExtents(db->modelSpaceId(), extents);
}

// Tries the contents of model space first and falls back on the drawing limits. The caller's
// extents are written only on success, so on false they keep their old value.
bool QeDbAbstractViewportDataForDbVpTabRec::viewExtents(const QeRxObject* view, QeGeExtents3d& extents) const {
  QeDbViewportRecord* record = mustVport(view);
  QeDbDatabase* db = record->database();
  if (!db) throw QeError(eQeNoDatabase);
  QeGeExtents3d found;
  bool any = false;
  // When a measuring function is installed it replaces the box method entirely. If it finds
  // nothing, the limits are tried next, not the world box.
  if (QeDbViewExtentsMeasure measure = qedbViewExtentsMeasure()) {
    any = measure(view, db->modelSpaceId(), found);
  } else {
    QeGeExtents3d world;
    any = qedbBlockWorldExtents(db->modelSpaceId(), world);
    // The box is in world coordinates, but the answer is expected in the view's eye coordinates,
    // as for the limits below.
    if (any) found = qedbTransformedExtents(world, worldToEye(view));
  }
  if (!any) {
    const QeGePoint2d lo = db->getLIMMIN(), hi = db->getLIMMAX();
    // Equal corners enclose no area. Limits of (0,0) to (0,0) give false, while (0,0) to (12,9)
    // are used.
    if (lo.isEqualTo(hi)) return false;
    found = qedbLimitsInEye(this, view, lo, hi);
  }
  extents = found;
  return true;
}

// The plot data of a model viewport is the layout of the model-space block. The block is opened
// for read just to find the layout's id; the caller's mode applies to the layout alone.
QeDbObjectPtr QeDbAbstractViewportDataForDbVpTabRec::plotDataObject(const QeRxObject* view, int mode) const {
  QeDbDatabase* db = mustVport(view)->database();
  if (!db) throw QeError(eQeNoDatabase);
  QeDbObjectPtr block = qedbTablesOpen(db->modelSpaceId(), QeDb::kForRead, false);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) return QeDbObjectPtr();
  const QeDbObjectId layout = qedbblock::layoutId(record);
  // A block without a layout gives a null pointer, not an error, so callers must test the result.
  return layout.isNull() ? QeDbObjectPtr() : qedbTablesOpen(layout, mode, false);
}

// Each use defines a getter and setter pair that forwards to the record. The first two arguments
// are the adapter's names and the last two the record's, which differ in some rows: iconEnabled
// calls isUcsIconOn. The open check is left to the record's methods.
#define QEVR_BOOL(Get, Set, RecGet, RecSet)                                                                   \
  bool QeDbAbstractViewportDataForDbVpTabRec::Get(const QeRxObject* vp) const { return mustVport(vp)->RecGet(); } \
  void QeDbAbstractViewportDataForDbVpTabRec::Set(QeRxObject* vp, bool on) const { mustVport(vp)->RecSet(on); }
QEVR_BOOL(isUcsFollowModeOn, setUcsFollowModeOn, ucsFollowMode, setUcsFollowMode)
QEVR_BOOL(iconEnabled, setIconEnabled, isUcsIconOn, setUcsIconOn)
QEVR_BOOL(iconAtOrigin, setIconAtOrigin, isUcsIconAtOrigin, setUcsIconAtOrigin)
QEVR_BOOL(isSnapOn, setSnapOn, isSnapOn, setSnapOn)
QEVR_BOOL(isSnapIsometric, setSnapIsometric, isSnapIsometric, setSnapIsometric)
QEVR_BOOL(isGridOn, setGridOn, isGridOn, setGridOn)
QEVR_BOOL(isGridBoundToLimits, setGridBoundToLimits, isGridBoundToLimits, setGridBoundToLimits)
QEVR_BOOL(isGridAdaptive, setGridAdaptive, isGridAdaptive, setGridAdaptive)
QEVR_BOOL(isGridSubdivisionRestricted, setGridSubdivisionRestricted, isGridSubdivisionRestricted,
          setGridSubdivisionRestricted)
QEVR_BOOL(isGridFollow, setGridFollow, isGridFollow, setGridFollow)
#undef QEVR_BOOL

QeGsView* QeDbAbstractViewportDataForDbVpTabRec::gsView(const QeRxObject* vp) const {
  QeDbViewportRecord* record = mustVport(vp);
  record->checkOpenForRead();
  // The field is read directly from the implementation, so the open check has to be made here.
  return record->viewportImpl()->gsView;
}
void QeDbAbstractViewportDataForDbVpTabRec::setGsView(QeRxObject* vp, QeGsView* view) const {
  QeDbViewportRecord* record = mustVport(vp);
  // Read access is enough although a field is assigned, so a view can be attached to a record that
  // isn't open for write. The pointer is just replaced: the previous view is not deleted here.
  record->checkOpenForRead();
  record->viewportImpl()->gsView = view;
}

bool QeDbAbstractViewportDataForDbVpTabRec::isUcsSavedWithViewport(const QeRxObject* vp) const {
  QeDbViewportRecord* record = mustVport(vp);
  record->checkOpenForRead();
  // The flag that drawingUcs tests: when true, ucsName, getUcs and elevation answer from the
  // record instead of the drawing.
  return record->viewportImpl()->ucsPerViewport;
}
void QeDbAbstractViewportDataForDbVpTabRec::setUcsPerViewport(QeRxObject* vp, bool on) const {
  mustVport(vp)->setUcsPerViewport(on);
}
std::uint16_t QeDbAbstractViewportDataForDbVpTabRec::circleSides(const QeRxObject* vp) const {
  return mustVport(vp)->circleSides();
}
void QeDbAbstractViewportDataForDbVpTabRec::setCircleSides(QeRxObject* vp, std::uint16_t sides) const {
  mustVport(vp)->setCircleSides(sides);
}
double QeDbAbstractViewportDataForDbVpTabRec::snapAngle(const QeRxObject* vp) const { return mustVport(vp)->snapAngle(); }
void QeDbAbstractViewportDataForDbVpTabRec::setSnapAngle(QeRxObject* vp, double angle) const {
  mustVport(vp)->setSnapAngle(angle);
}
QeGePoint2d QeDbAbstractViewportDataForDbVpTabRec::snapBase(const QeRxObject* vp) const { return mustVport(vp)->snapBase(); }
void QeDbAbstractViewportDataForDbVpTabRec::setSnapBase(QeRxObject* vp, const QeGePoint2d& base) const {
  mustVport(vp)->setSnapBase(base);
}
QeGeVector2d QeDbAbstractViewportDataForDbVpTabRec::snapIncrement(const QeRxObject* vp) const {
  // The record keeps spacings as points while this interface uses vectors, so the x and y spacing
  // are only repacked, here and in the setters and grid calls below.
  const QeGePoint2d p = mustVport(vp)->snapSpacing();
  return QeGeVector2d(p.x, p.y);
}
void QeDbAbstractViewportDataForDbVpTabRec::setSnapIncrement(QeRxObject* vp, const QeGeVector2d& increment) const {
  mustVport(vp)->setSnapSpacing(QeGePoint2d(increment.x, increment.y));
}
std::uint16_t QeDbAbstractViewportDataForDbVpTabRec::snapPair(const QeRxObject* vp) const {
  // The record's value is signed and the interface's is not. The casts here and in setSnapPair
  // undo each other: a stored -1 reads as 65535 and goes back as -1.
  return static_cast<std::uint16_t>(mustVport(vp)->snapIsoPair());
}
void QeDbAbstractViewportDataForDbVpTabRec::setSnapPair(QeRxObject* vp, std::uint16_t plane) const {
  mustVport(vp)->setSnapIsoPair(static_cast<std::int16_t>(plane));
}
QeGeVector2d QeDbAbstractViewportDataForDbVpTabRec::gridIncrement(const QeRxObject* vp) const {
  const QeGePoint2d p = mustVport(vp)->gridSpacing();
  return QeGeVector2d(p.x, p.y);
}
void QeDbAbstractViewportDataForDbVpTabRec::setGridIncrement(QeRxObject* vp, const QeGeVector2d& increment) const {
  mustVport(vp)->setGridSpacing(QeGePoint2d(increment.x, increment.y));
}
std::uint16_t QeDbAbstractViewportDataForDbVpTabRec::gridMajor(const QeRxObject* vp) const {
  // Same signed and unsigned pairing as for snapPair. Values from 0 to 32767 look alike on both
  // sides.
  return static_cast<std::uint16_t>(mustVport(vp)->gridMajor());
}
void QeDbAbstractViewportDataForDbVpTabRec::setGridMajor(QeRxObject* vp, std::uint16_t frequency) const {
  mustVport(vp)->setGridMajor(static_cast<std::int16_t>(frequency));
}

// ---------------------------------------------------------------------------
// Named views

bool QeDbAbstractViewportDataForDbViewTabRec::hasUcs(const QeRxObject* view) const {
  // The record's association decides, and isUcsSavedWithViewport gives the same answer for named
  // views.
  return mustViewRecord(view)->hasAssociatedUcs();
}
QeDbObjectId QeDbAbstractViewportDataForDbViewTabRec::ucsName(const QeRxObject* view) const {
  return mustViewRecord(view)->ucsName();
}
void QeDbAbstractViewportDataForDbViewTabRec::getUcs(const QeRxObject* view, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                                     QeGeVector3d& yAxis) const {
  mustViewRecord(view)->getUcs(origin, xAxis, yAxis);
}
double QeDbAbstractViewportDataForDbViewTabRec::elevation(const QeRxObject* view) const {
  QeDbViewTableRecord* record = mustViewRecord(view);
  // Elevation is taken straight from the implementation, so this method makes the open check
  // itself. No drawing value is consulted, unlike for viewports.
  record->checkOpenForRead();
  return record->viewImpl()->elevation;
}
bool QeDbAbstractViewportDataForDbViewTabRec::viewExtents(const QeRxObject* view, QeGeExtents3d&) const {
  // The call is there to refuse objects of the wrong kind. For a named view the answer is false
  // and the extents stay untouched, so callers need another source for them.
  mustViewRecord(view);
  return false;
}
bool QeDbAbstractViewportDataForDbViewTabRec::isUcsSavedWithViewport(const QeRxObject* vp) const {
  return mustViewRecord(vp)->hasAssociatedUcs();
}
void QeDbAbstractViewportDataForDbViewTabRec::setUcsPerViewport(QeRxObject* vp, bool on) const {
  QeDbViewTableRecord* record = mustViewRecord(vp);
  // Only switching off has an effect: it drops the associated UCS. Switching on leaves the record
  // as it is, since the call carries no UCS to associate.
  if (!on) record->clearAssociatedUcs();
}
