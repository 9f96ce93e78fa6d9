/*
 * Implements the viewport record: its accessors and defaults, its audit, the UCS handover when it
 * closes, and its storage in DWG, DXF and release 12 DXF. The public record checks that it is open
 * for the access wanted, then reaches its data through mustImpl, which yields the implementation
 * object or throws. One field list drives the read and write methods, with small step types where
 * the stored form differs from the one in memory. View data that DWG files up to AC1014 have no
 * fields for goes into round-trip data, whose writer and reader must agree on the order of items.
 * Corners that come from a filer pass through checkCorners.
 */
#include "database/tables/QeDbViewportTableRecord.h"
#include "database/tables/QeDbViewportTable.h"

#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbLayout.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/render/QeDbRenderSettings.h"
#include "graphics/gi/QeGiRenderTraits.h"

// ---------------------------------------------------------------------------
// Implementation

void QeDbViewportRecordImpl::setName(QeDbObject*, const QeString& name) {
  // The name is stored without a trip through the owner, so a record that belongs to no table yet
  // can be named too; the early return below covers that case.
  setNameRaw(name);
  const QeDbObjectId owner = ownerIdOf();
  if (owner.isNull()) return;
  // The owner is opened for write because the rename changes the state of the table itself: a new
  // name can break the name order the table may have recorded.
  QeDbObjectPtr object = qedbTablesOpen(owner, QeDb::kForWrite, true);
  QeDbSymbolTableImpl* table = qedbTableImpl(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // Clearing the flag is enough here; nothing is re-sorted at this point, and the item order,
  // which decides the active viewport, stays as it is.
  table->setSorted(false);
}

// These are the same centre, height and ambient colour that setDefaults gives a non-metric
// viewport. The centre's y of 4.5 is half the height of 9, so the view begins at y = 0.
void QeDbViewportRecordImpl::setViewDefaults() {
  view.viewCenter = QeGePoint2d(10.42990654205607, 4.5);
  view.viewHeight = 9.0;
  view.viewMode = 0;
  view.ambientLightColor.setColorIndex(250);
}

// Each test reports through the lambda below, which counts, and repairs the value only when the
// audit is fixing. The tests run in a fixed order because the repair of the y snap spacing relies
// on the x spacing having been repaired before it. A null audit info ends the work after the base
// class has had its turn.
void QeDbViewportRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbViewportTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  // The reports need the database object rather than this implementation, so the record is opened
  // through its own id.
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  // The fallback matches setDefaults: 10 for metric drawings, 0.5 otherwise. Without a database
  // the record counts as non-metric.
  const double defaultSpacing = db && db->getMEASUREMENT() == 1 ? 10.0 : 0.5;
  int count = 0;
  // Counts and prints in one place, so the totals handed over at the end always equal the number
  // of messages printed here.
  auto report = [&](const QeString& value, const QeString& validation, const QeString& defaultText) {
    ++count;
    auditInfo->printErrorForObject(self.get(), value, validation, defaultText);
  };
  if (snapSpacing.x < 1e-13) {
    report(qedbFormatMessage(db, 587, snapSpacing.x), qedbFormatMessage(db, 488),
           qedbFormatMessage(db, 502, defaultSpacing));
    // The other axis is preferred to the default, which keeps a spacing the user may have set.
    // With x = 0 and y = 2, x becomes 2; with both at 0 in a metric drawing, x becomes 10 and the
    // next test then copies 10 to y.
    if (fixing) snapSpacing.x = snapSpacing.y < 1e-13 ? defaultSpacing : snapSpacing.y;
  }
  if (snapSpacing.y < 1e-13) {
    report(qedbFormatMessage(db, 588, snapSpacing.y), qedbFormatMessage(db, 488),
           qedbFormatMessage(db, 502, defaultSpacing));
    // In fixing mode x has already been brought to a usable value above, so it can be copied
    // without another test. Moving this block before the x block would allow a zero to be copied.
    if (fixing) snapSpacing.y = snapSpacing.x;
  }
  // Zero is accepted for the grid, unlike the snap spacing; only negative values are reported, and
  // they become 0.
  if (gridSpacing.x < 0.0) {
    report(qedbFormatMessage(db, 589, gridSpacing.x), qedbFormatMessage(db, 489), qedbFormatMessage(db, 502, 0.0));
    if (fixing) gridSpacing.x = 0.0;
  }
  if (gridSpacing.y < 0.0) {
    report(qedbFormatMessage(db, 590, gridSpacing.y), qedbFormatMessage(db, 489), qedbFormatMessage(db, 502, 0.0));
    if (fixing) gridSpacing.y = 0.0;
  }
  // An axis passes when its length is within 1e-10 of 1. A longer or shorter one keeps its
  // direction and is scaled, so (3, 4, 0) with length 5 becomes (0.6, 0.8, 0). One of length 1e-10
  // or less has no usable direction and is replaced by the given unit vector, which also avoids a
  // division by zero.
  auto checkAxis = [&](QeGeVector3d& axis, int message, const QeGeVector3d& unit) {
    const double length = axis.length();
    if (length > 1e-10 && std::fabs(length - 1.0) <= 1e-10) return;
    report(qedbFormatMessage(db, message), QeString(), qedbFormatMessage(db, 606));
    if (!fixing) return;
    if (length <= 1e-10)
      axis = unit;
    else
      axis = QeGeVector3d(axis.x / length, axis.y / length, axis.z / length);
  };
  checkAxis(view.ucsXAxis, 601, QeGeVector3d(1.0, 0.0, 0.0));
  checkAxis(view.ucsYAxis, 602, QeGeVector3d(0.0, 1.0, 0.0));
  // One coordinate out of range is enough to discard both, since half of such a centre is of no
  // use.
  if (std::fabs(view.viewCenter.x) > 1e100 || std::fabs(view.viewCenter.y) > 1e100) {
    report(qedbFormatMessage(db, 604, view.viewCenter.x, view.viewCenter.y), qedbFormatMessage(db, 497),
           qedbFormatMessage(db, 605));
    if (fixing) {
      view.viewCenter = QeGePoint2d(0.0, 0.0);
      // A centre that far off says nothing of where the drawing is: the
      // view is fitted to it again, and the audit says views changed.
      auditInfo->setRegenRequired();
      // The zoom changes the record, so it needs an object open for write, while the one used for
      // the reports was opened for read. The centre has already been set to the origin, so the
      // record holds a finite value even when no view extension is found and the zoom is skipped.
      QeDbObjectPtr writable = qedbTablesOpen(objectId(), QeDb::kForWrite, true);
      if (const QeAbstractViewPE* pe = qedbAbstractViewPEOf(writable.get()))
        pe->zoomExtents(writable.get(), nullptr, 1.02);
    }
  }
  // In fixing mode each problem reported above has also been repaired, so the same count serves
  // for both totals.
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
  // The view parameters shared with other kinds of view are audited by a common routine, outside
  // the count kept here.
  qedbAuditViewParameters(auditInfo, self.get(), view, true);
}

// The base class closes first. After that the handover happens only for a real edit: a record that
// was not modified, is being undone, belongs to a database still loading, or is closed while
// TILEMODE is off must leave the database's UCS alone.
void QeDbViewportRecord::onClose() {
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::onClose();
  QeDbDatabase* db = database();
  if (!db || !isModifiedAny() || isBeingUndone() || db->isBeingLoaded() || !db->getTILEMODE()) return;
  // A table open for write elsewhere hands over at its own close.
  QeDbObjectPtr owner = qedbTablesOpen(ownerId());
  // A failed open gives a null owner and the cast then gives a null table, so both cases end in
  // the same return. Comparing ids with the first \"*Active\" record matters because several
  // records can bear that name and only the first one speaks for the database.
  const auto* table = dynamic_cast<const QeDbViewportTable*>(owner.get());
  if (!table || qedbViewportTableFindActiveRecordId(table) != objectId()) return;
  // The sun comes last: an engine without the sun class closes the record
  // without one.
  try {
    // The views that follow the UCS are allowed to turn, as keepViews is false. The table is
    // passed on so that it need not be opened a second time.
    qedbApplyActiveUcs(this, false, table);
  } catch (const QeError& error) {
    // Only the error for the missing sun class is swallowed; any other error goes on to the
    // caller.
    if (!qedblayout::isMissingSunClass(error)) throw;
  }
}

namespace {
// Makes a result buffer item holding a point. The UCS axes are passed as points too, because the
// item is filled through setPoint3d; restoring reads them back with getVector3d.
QeResBufPtr pointItem(int code, const QeGePoint3d& p) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(p);
  return rb;
}
}  // namespace

void QeDbViewportRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbViewportTableRecordImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = database();
  // The DWG field list stores the UCS data only after AC1014, so for AC1010 to AC1014 it is packed
  // into round-trip data instead. The order of the items is a contract with restoreRoundTripData,
  // which takes them strictly one after another and rejects the section at the first unexpected
  // code.
  if (saveArg == 0 && version >= QeDbVersion::kAC1010 && version <= QeDbVersion::kAC1014 && qedbSaveRoundTrip(db)) {
    const QeResBufPtr items[] = {
        QeResBuf::newString(102, QeString(u"UCS")),
        QeResBuf::newInt16(74, ucsIconBit2 ? 1 : 0),
        QeResBuf::newInt16(71, ucsPerViewport ? 1 : 0),
        pointItem(10, view.ucsOrigin),
        pointItem(10, QeGePoint3d(view.ucsXAxis.x, view.ucsXAxis.y, view.ucsXAxis.z)),
        pointItem(10, QeGePoint3d(view.ucsYAxis.x, view.ucsYAxis.y, view.ucsYAxis.z)),
        QeResBuf::newDouble(146, view.elevation),
        QeResBuf::newInt16(79, static_cast<std::int16_t>(view.orthographicView)),
        QeResBuf::newString(102, QeString(u"VIEW")),
        QeResBuf::newWithRestype(281),
    };
    // The render mode is the last item, index 9, and is filled in separately because its value is
    // an 8-bit one. Adding or removing an item means changing this index and the loop bound below
    // together.
    items[9]->setInt8(static_cast<std::int8_t>(view.renderMode));
    // Links item 0 to 1, 1 to 2 and so on up to 8 to 9, so that handing over the first item hands
    // over the whole chain.
    for (int i = 0; i + 1 < 10; ++i) items[i]->setNext(items[i + 1].get());
    qedbAppendRoundTrip(object, items[0].get());
  }
  // The ambient colour is a field of files after AC1018 only. When a drawing from before AC1021 is
  // saved as AC1021, the record itself is given colour index 250, the same value the defaults use.
  // This does not depend on saveArg.
  if (db && db->loadedFileVersion() < QeDbVersion::kAC1021 && version == QeDbVersion::kAC1021) view.ambientLightColor.setColorIndex(250);
}

// Takes the section written by saveRoundTripData out of the round-trip data, applies it to the
// view and writes the rest back. The values are first read into locals and assigned only after the
// last one has been accepted, so a damaged section leaves the UCS fields and the render mode
// unchanged.
void QeDbViewportRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbViewportTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  QeResBufPtr head = qedbReadRoundTrip(object);
  QeResBufPtr marker, previous;
  // The render mode the section may bring decides the visual style.
  if (!head || !QeResBuf::findStringItem(head.get(), 102, QeString(u"UCS"), marker, previous)) {
    // Without a section the visual style follows from the render mode the record already has, and
    // the round-trip data is left untouched.
    qedbSetDefaultVisualStyle(view, object, version);
    return;
  }
  try {
    QeResBufPtr rb = marker->next();
    // Returns the current item and moves on to the next. Running out of items and meeting another
    // code are treated alike: both throw, and the handler below drops the section.
    auto take = [&](int code) {
      if (!rb || rb->restype() != code) throw QeError_InvalidResBuf();
      QeResBufPtr item = rb;
      rb = rb->next();
      return item;
    };
    const bool bit2 = take(74)->getInt16() != 0;
    const bool perViewport = take(71)->getInt16() != 0;
    const QeGePoint3d origin = take(10)->getPoint3d();
    const QeGeVector3d xAxis = take(10)->getVector3d();
    const QeGeVector3d yAxis = take(10)->getVector3d();
    const double elevation = take(146)->getDouble();
    QeDbObjectId named, base;
    // The two ids are optional: they are taken if present and stay null otherwise. The writer
    // above does not produce them, so a section it wrote goes straight from 146 to 79.
    if (rb && rb->restype() == 340) named = take(340)->getObjectId(database());
    if (rb && rb->restype() == 341) base = take(341)->getObjectId(database());
    const std::int16_t ortho = take(79)->getInt16();
    // The second marker is checked by its text as well as its code, because 102 alone would also
    // match the start of some other section.
    if (take(102)->getString() != u"VIEW") throw QeError_InvalidResBuf();
    const std::uint8_t render = static_cast<std::uint8_t>(take(281)->getInt8());
    // From here on nothing throws QeError_InvalidResBuf by way of take, so the fields change
    // together.
    ucsIconBit2 = bit2;
    ucsPerViewport = perViewport;
    view.ucsOrigin = origin;
    view.ucsXAxis = xAxis;
    view.ucsYAxis = yAxis;
    view.elevation = elevation;
    view.namedUcsId = named;
    view.baseUcsId = base;
    view.orthographicView = ortho;
    view.renderMode = render;
    // Cuts the section out of the chain. At this point rb is the item after the render mode, or
    // null at the end; with no item before the marker, it becomes the new head.
    if (previous)
      previous->setNext(rb.get());
    else
      head = rb;
  } catch (const QeError_InvalidResBuf&) {
    // The section and everything after it go.
    if (previous)
      previous->setNext(nullptr);
    else
      head = nullptr;
  }
  // The shortened chain replaces the stored one, so the section is not applied again or saved
  // twice. The chain may be empty now, which is why the extension dictionary is released
  // afterwards if nothing is left in it.
  qedbWriteRoundTrip(object, head.get());
  object->releaseEmptyExtensionDictionary();
  // This must follow the assignments above, since the style is chosen from the render mode just
  // restored.
  qedbSetDefaultVisualStyle(view, object, version);
}

QeDbViewportRecord* qedbViewportRecord(const QeRxObject* object) {
  // Gives null for a null object, for another class and for a viewport record whose implementation
  // is of another kind, so callers need only one test. The const is cast away for their
  // convenience; write access is still checked by the setters.
  auto* record = dynamic_cast<const QeDbViewportRecord*>(object);
  return record && record->viewportImpl() ? const_cast<QeDbViewportRecord*>(record) : nullptr;
}

QeDbViewportRecordImpl* QeDbViewportRecord::viewportImpl() const {
  // Null when the implementation object is not a viewport one. Callers in this code that cannot go
  // on without it use mustImpl.
  return dynamic_cast<QeDbViewportRecordImpl*>(impl());
}

namespace {
// Turns a missing or foreign implementation into eQeNotThatKindOfClass, so the accessors and
// filing methods can use the result without a null test.
QeDbViewportRecordImpl* mustImpl(const QeDbViewportRecord* record) {
  QeDbViewportRecordImpl* impl = record->viewportImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// The edges count as inside: (0, 0) and (1, 1) both pass.
bool inUnit(const QeGePoint2d& p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

// Works on words of different widths, such as the 8-bit view mode. The bit operations are carried
// out in int, hence the cast back to the word's own type.
template <typename Word>
void setVportBit(Word& word, int bit, bool on) {
  word = on ? static_cast<Word>(word | bit) : static_cast<Word>(word & ~bit);
}
}  // namespace

// Getter and setter bodies of the plain fields.
#define QEDB_VPORT_FIELD(Type, Getter, Setter, field)            \
  Type QeDbViewportRecord::Getter() const {                      \
    checkOpenForRead();                                          \
    return mustImpl(this)->field;                                \
  }                                                              \
  void QeDbViewportRecord::Setter(Type value) {                  \
    checkOpenForWrite(true, true);                               \
    mustImpl(this)->field = value;                               \
  }

// Each line below makes one getter and one setter. The last argument is a path inside the
// implementation object, so view.gridMajor reaches into the nested view data. The values are
// stored as given, without a range test.
QEDB_VPORT_FIELD(std::uint16_t, circleSides, setCircleSides, circleSides)
QEDB_VPORT_FIELD(bool, fastZoom, setFastZoom, fastZoom)
QEDB_VPORT_FIELD(bool, isUcsIconOn, setUcsIconOn, ucsIconOn)
QEDB_VPORT_FIELD(bool, isUcsIconAtOrigin, setUcsIconAtOrigin, ucsIconAtOrigin)
QEDB_VPORT_FIELD(bool, isGridOn, setGridOn, gridOn)
QEDB_VPORT_FIELD(bool, isSnapOn, setSnapOn, snapOn)
QEDB_VPORT_FIELD(bool, isSnapIsometric, setSnapIsometric, snapIsometric)
QEDB_VPORT_FIELD(std::int16_t, snapIsoPair, setSnapIsoPair, snapIsoPair)
QEDB_VPORT_FIELD(double, snapAngle, setSnapAngle, snapAngle)
QEDB_VPORT_FIELD(std::int16_t, gridMajor, setGridMajor, view.gridMajor)
#undef QEDB_VPORT_FIELD

#define QEDB_VPORT_POINT(Getter, Setter, field)                  \
  QeGePoint2d QeDbViewportRecord::Getter() const {               \
    checkOpenForRead();                                          \
    return mustImpl(this)->field;                                \
  }                                                              \
  void QeDbViewportRecord::Setter(const QeGePoint2d& value) {    \
    checkOpenForWrite(true, true);                               \
    mustImpl(this)->field = value;                               \
  }

QEDB_VPORT_POINT(gridSpacing, setGridSpacing, gridSpacing)
QEDB_VPORT_POINT(snapBase, setSnapBase, snapBase)
QEDB_VPORT_POINT(snapSpacing, setSnapSpacing, snapSpacing)
#undef QEDB_VPORT_POINT

QeGePoint2d QeDbViewportRecord::lowerLeftCorner() const {
  checkOpenForRead();
  return mustImpl(this)->lowerLeftCorner;
}

void QeDbViewportRecord::setLowerLeftCorner(const QeGePoint2d& point) {
  // The point is tested before write access is asked for, so a rejected one leaves the record
  // untouched. Only this corner is looked at: whether it lies below and to the left of the other
  // is tested in checkCorners, so the two corners can be set one after the other in either order.
  if (!inUnit(point)) throw QeError(eQeInvalidInput);
  checkOpenForWrite(true, true);
  mustImpl(this)->lowerLeftCorner = point;
}

QeGePoint2d QeDbViewportRecord::upperRightCorner() const {
  checkOpenForRead();
  return mustImpl(this)->upperRightCorner;
}

void QeDbViewportRecord::setUpperRightCorner(const QeGePoint2d& point) {
  // Same rule as for the lower left corner: each coordinate must lie from 0 to 1, and the relation
  // to the other corner is not tested here.
  if (!inUnit(point)) throw QeError(eQeInvalidInput);
  checkOpenForWrite(true, true);
  mustImpl(this)->upperRightCorner = point;
}

bool QeDbViewportRecord::ucsFollowMode() const {
  checkOpenForRead();
  // The mode has no field of its own: it is bit 0x08 of the view mode, the one that the DWG step
  // FrontClipAtEye reads and writes.
  return (mustImpl(this)->view.viewMode & 0x08) != 0;
}

void QeDbViewportRecord::setUcsFollowMode(bool on) {
  checkOpenForWrite(true, true);
  setVportBit(mustImpl(this)->view.viewMode, 0x08, on);
}

void QeDbViewportRecord::setUcsPerViewport(bool on) {
  checkOpenForWrite(true, true);
  mustImpl(this)->ucsPerViewport = on;
}

std::int32_t QeDbViewportRecord::viewLink() const {
  checkOpenForRead();
  return mustImpl(this)->viewLink;
}

void QeDbViewportRecord::setViewLink(std::int32_t link) {
  checkOpenForRead();
  mustImpl(this)->viewLink = link;
}

bool QeDbViewportRecord::isGridBoundToLimits() const {
  checkOpenForRead();
  // This bit is stored inverted: set means not bound to the limits. Flags of 0 therefore mean a
  // grid that is bound to the limits, not adaptive, restricted in its subdivision and not
  // following.
  return (mustImpl(this)->gridFlags & 0x1) == 0;
}

void QeDbViewportRecord::setGridBoundToLimits(bool on) {
  checkOpenForWrite(true, true);
  // The inversion must match the getter. Turning the bound off and the adaptive grid on, starting
  // from 0, gives 0x1 | 0x2 = 0x3.
  setVportBit(mustImpl(this)->gridFlags, 0x1, !on);
}

bool QeDbViewportRecord::isGridAdaptive() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x2) != 0;
}

void QeDbViewportRecord::setGridAdaptive(bool on) {
  checkOpenForWrite(true, true);
  setVportBit(mustImpl(this)->gridFlags, 0x2, on);
}

bool QeDbViewportRecord::isGridSubdivisionRestricted() const {
  checkOpenForRead();
  // Inverted like bit 0x1: a set bit lifts the restriction.
  return (mustImpl(this)->gridFlags & 0x4) == 0;
}

void QeDbViewportRecord::setGridSubdivisionRestricted(bool on) {
  checkOpenForWrite(true, true);
  setVportBit(mustImpl(this)->gridFlags, 0x4, !on);
}

bool QeDbViewportRecord::isGridFollow() const {
  checkOpenForRead();
  return (mustImpl(this)->gridFlags & 0x8) != 0;
}

void QeDbViewportRecord::setGridFollow(bool on) {
  checkOpenForWrite(true, true);
  setVportBit(mustImpl(this)->gridFlags, 0x8, on);
}

std::uint32_t QeDbViewportRecord::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  // Traits of another kind are ignored. For viewport traits the view data is passed on with the
  // database's active render settings, or a null id when the record is in no database.
  if (auto* viewport = dynamic_cast<QeGiViewportTraits*>(traits)) {
    QeDbDatabase* db = database();
    qedbSetViewportTraits(this, viewInfo(), *viewport, db ? qedbActiveRenderSettingsId(db) : QeDbObjectId());
  }
  // The record has nothing to draw itself; it only supplies the traits.
  return kDrawableNone;
}

const QeViInfo& QeDbViewportRecord::viewInfo() const {
  checkOpenForRead();
  return mustImpl(this)->view;
}

QeViInfo& QeDbViewportRecord::viewInfoForWrite() {
  // The check is made once, when the reference is handed out. Changes made through it later are
  // not checked again, so the reference should not be kept beyond the time the record is open.
  checkOpenForWrite(true, true);
  return mustImpl(this)->view;
}

// Sets up a fresh viewport. The metric flag decides only the view centre, the view height and the
// snap and grid spacing; the rest is the same for both.
void QeDbViewportRecord::setDefaults(bool metric) {
  checkOpenForWrite(true, true);
  QeDbViewportRecordImpl* impl = mustImpl(this);
  impl->upperRightCorner = QeGePoint2d(1.0, 1.0);
  impl->snapIsoPair = 0;
  impl->snapAngle = 0.0;
  impl->dxfStatus = 0;
  impl->dxfId = 0;
  impl->fastZoom = true;
  impl->ucsIconOn = true;
  impl->ucsIconAtOrigin = true;
  impl->snapOn = false;
  impl->ucsIconBit2 = false;
  impl->view.lensLength = 50.0;
  impl->ucsPerViewport = true;
  impl->circleSides = 100;
  impl->view.ucsXAxis = QeGeVector3d(1.0, 0.0, 0.0);
  impl->view.ucsYAxis = QeGeVector3d(0.0, 1.0, 0.0);
  impl->view.viewDirection = QeGeVector3d(0.0, 0.0, 1.0);
  // In both branches the centre's y is half the height (148.5 of 297, 4.5 of 9), so the view
  // begins at y = 0.
  if (metric) {
    impl->view.viewCenter = QeGePoint2d(344.1869158878504, 148.5);
    impl->snapSpacing = impl->gridSpacing = QeGePoint2d(10.0, 10.0);
    impl->view.viewHeight = 297.0;
  } else {
    impl->view.viewCenter = QeGePoint2d(10.42990654205607, 4.5);
    impl->snapSpacing = impl->gridSpacing = QeGePoint2d(0.5, 0.5);
    impl->view.viewHeight = 9.0;
  }
  // The width follows from the height just chosen, so this line must stay after the branches: a
  // height of 9 gives about 17.757, and 297 gives about 585.97.
  impl->viewWidth = impl->view.viewHeight / 0.5068493151;
  impl->view.ambientLightColor.setColorIndex(250);
}

// Accepts a rectangle only if both corners lie in the unit square and the lower left one is
// strictly less in x and in y. A viewport from (0.5, 0) to (0.5, 1) has no width and is reset to
// the full square.
void QeDbViewportRecord::checkCorners(QeDbFiler* filer) {
  QeDbViewportRecordImpl* impl = mustImpl(this);
  const QeGePoint2d& ll = impl->lowerLeftCorner;
  const QeGePoint2d& ur = impl->upperRightCorner;
  if (inUnit(ll) && inUnit(ur) && ll.x < ur.x && ll.y < ur.y) return;
  QeDbDatabase* db = database();
  auto* dxf = dynamic_cast<QeDbDxfFiler*>(filer);
  // Only a DXF filer can bring audit info; with any other filer the reset happens without a
  // message.
  if (QeAuditInfo* audit = dxf ? dxf->auditInfo() : nullptr) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    // The message must come before the reset: ll and ur are references to the fields and would
    // show the new values afterwards. The error counts as found and fixed at once because the
    // reset does not depend on a fixing mode.
    audit->printErrorForObject(this, qedbFormatMessage(db, 584, ll.x, ll.y, ur.x, ur.y), qedbFormatMessage(db, 585),
                               qedbFormatMessage(db, 586));
  }
  impl->lowerLeftCorner = QeGePoint2d(0.0, 0.0);
  impl->upperRightCorner = QeGePoint2d(1.0, 1.0);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// The cast to the record class is unchecked, so the field lists may be used with viewport records
// only. The kind of the implementation is still tested by mustImpl. The result is not const even
// for a const object, which lets the same access serve reading and writing.
QeDbViewportRecordImpl* vpOf(const QeDbObject* o) { return mustImpl(static_cast<const QeDbViewportRecord*>(o)); }

// Restricts a field to page filers; the view link uses it and so does not reach DWG files.
const QeDbFieldBand kPage{"page", [](const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kPage; }};

// Files keep four bits of the view mode (0x08 comes later) and the render
// mode from AC1500 on; in memory both are whole.
struct ViewModeDwg {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "view mode";
  // Bit 0x08 is carried over because the four booleans do not include it; FrontClipAtEye sets it
  // later in the walk. Booleans of 1, 0, 0, 1 give 0x01 | 0x10 = 0x11, and a true front clip then
  // makes it 0x19.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeViInfo& v = vpOf(w.object)->view;
    if (f->filerType() == QeDbFilerType::kFile) {
      std::uint8_t mode = v.viewMode & 0x08;
      for (std::uint8_t bit : {0x01, 0x02, 0x04, 0x10})
        if (f->rdBool()) mode |= bit;
      v.viewMode = mode;
      // Up to AC1014 the file has no byte for the render mode, so none may be read, or the fields
      // after it would be misplaced; the mode becomes 0.
      v.renderMode = f->dwgVersion() > QeDbVersion::kAC1014 ? f->rdUInt8() : 0;
    } else {
      v.viewMode = static_cast<std::uint8_t>(f->rdInt16());
      v.renderMode = f->rdUInt8();
    }
  }
  // Mirrors dwgIn step by step: the same order of bits and the same version test. A change to one
  // side has to be made to the other.
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeViInfo& v = vpOf(w.object)->view;
    if (f->filerType() == QeDbFilerType::kFile) {
      for (std::uint8_t bit : {0x01, 0x02, 0x04, 0x10}) f->wrBool((v.viewMode & bit) != 0);
      if (f->dwgVersion() > QeDbVersion::kAC1014) f->wrUInt8(v.renderMode);
    } else {
      f->wrInt16(v.viewMode);
      f->wrUInt8(v.renderMode);
    }
  }
};

// Bit 0x08 of the view mode.
struct FrontClipAtEye {
  using Member = std::uint8_t;
  static constexpr const char* kName = "front clip at eye";
  // Changes just this one bit, so it has to run after ViewModeDwg, which rebuilds the rest of the
  // mode. Filers other than files have already carried the whole mode by then, and the boolean
  // merely repeats the bit.
  static void dwgIn(std::uint8_t& mode, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    setVportBit(mode, 0x08, f->rdBool());
  }
  static void dwgOut(const std::uint8_t& mode, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrBool((mode & 0x08) != 0);
  }
};

// Runs within the DWG list, after the corners. A DWG filer is not a DXF filer, so checkCorners
// finds no audit info and resets a bad rectangle without a report.
const QeDbFieldHook kCornersCheckHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  static_cast<QeDbViewportRecord*>(o)->checkCorners(f);
}};

// DXF gives the 2D points of the record as 3D ones.
struct FlatPoint {
  using Member = QeGePoint2d;
  static constexpr const char* kName = "2D point";
  // The z coordinate is read and dropped; writing puts 0 in its place.
  static void dxfIn(QeGePoint2d& p, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    const QeGePoint3d read = f->rdPoint3d();
    p = QeGePoint2d(read.x, read.y);
  }
  static void dxfOut(const QeGePoint2d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrPoint3d(s.dxf, QeGePoint3d(p.x, p.y, 0.0));
  }
};

// The width as its ratio to the height, applied once the height is known.
struct PendingRatio {
  // Tells a ratio that was read from none at all, since 0 is a value that can occur in a file.
  bool came;
  double ratio;
};

struct WidthRatio {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "width ratio";
  // Groups may come in another order than they are written, so the height may not be known yet
  // when the ratio arrives. The ratio is kept in the state of this walk until kDxfFinishHook
  // applies it.
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    qefw::state<PendingRatio>(w) = {true, f->rdDouble()};
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbViewportRecordImpl* v = vpOf(w.object);
    // A width of 18 at a height of 9 is written as 2. A height of zero has no ratio and is written
    // as 0 instead of being divided by.
    f->wrDouble(s.dxf, v->view.viewHeight == 0.0 ? 0.0 : v->viewWidth / v->view.viewHeight);
  }
};

// The UCS icon: on (1), at the origin (2) and, after release 12, bit 4.
template <bool R12>
struct UcsIcon {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "UCS icon";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbViewportRecordImpl* impl = vpOf(w.object);
    const std::int16_t icon = f->rdInt16();
    impl->ucsIconOn = (icon & 1) != 0;
    impl->ucsIconAtOrigin = (icon & 2) != 0;
    if (!R12) impl->ucsIconBit2 = (icon & 4) != 0;
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbViewportRecordImpl* impl = vpOf(w.object);
    std::int16_t icon = 0;
    if (impl->ucsIconOn) icon |= 1;
    if (impl->ucsIconAtOrigin) icon |= 2;
    if (impl->ucsIconBit2 && !R12) icon |= 4;
    f->wrInt16(s.dxf, icon);
  }
};

// A render mode outside 0-6 is taken as 0.
struct RenderModeDxf {
  using Member = std::uint8_t;
  static constexpr const char* kName = "render mode";
  // The range is tested on the full value before it is narrowed to 8 bits; otherwise 258 would
  // pass as mode 2.
  static void dxfIn(std::uint8_t& mode, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    const int read = f->rdInt16();
    mode = static_cast<std::uint8_t>(read >= 0 && read <= 6 ? read : 0);
  }
  static void dxfOut(const std::uint8_t& mode, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, mode);
  }
};

// The base UCS is written only for an orthographic view (read as it comes).
struct BaseUcsDxf {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "base UCS";
  // Has no reading part: the read-only entry with the same group 346 in the list below takes the
  // id when reading, whatever the view type is.
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeViInfo& v = vpOf(w.object)->view;
    if (v.orthographicView != 0 && !v.baseUcsId.isNull()) f->wrObjectId(s.dxf, v.baseUcsId);
  }
};

// The release 12 list has no group 65, so nothing in such a file could set this field. It is
// cleared before the groups are read, which keeps an earlier value from surviving.
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    vpOf(o)->ucsPerViewport = false;
                                  }};

// Waits until all groups are read, since both jobs need several of them: the width needs the ratio
// and the height, and the corners check needs both corners. A ratio of 2 and a height of 9 give a
// width of 18; without a ratio the width stays as it was. The DXF filer is passed on so that a
// reset can be reported to the audit.
const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
                                     const PendingRatio& pending = qefw::state<PendingRatio>(w);
                                     if (pending.came) vpOf(o)->viewWidth = pending.ratio * vpOf(o)->view.viewHeight;
                                     static_cast<QeDbViewportRecord*>(o)->checkCorners(f);
                                   }};

// Names a member through a function that finds it in the object being walked, so one static list
// can serve every viewport record. The index argument is not used because none of these members is
// an array.
#define QEVP_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &vpOf(o)->member; })

// The marker, name and flags: the record part writes them.
const QeDbDescribedFields& headFields() {
  // Both objects are built on the first call, so the list does not depend on the order in which
  // other static objects are initialized.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbViewportTableRecord"),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2)),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70)),
  };
  static const QeDbDescribedFields fields({"AcDbViewportTableRecord (head)", "AcDbViewportTableRecord (head)", entries});
  return fields;
}

// These three choose the DXF form an entry belongs to: the newer one, release 12, or both. The
// UCS, lighting, visual style and sun entries belong to the newer form alone.
#define QEVP_DXF(step) qefw::only(kQeDbFieldDxf, step)
#define QEVP_R12(step) qefw::only(kQeDbFieldR12, step)
#define QEVP_FILES(step) qefw::only(kQeDbFieldDxf | kQeDbFieldR12, step)

// DWG in its own order; each DXF form begins with the groups every DXF has,
// release 12 included, and the switches after the UCS icon.
const QeDbDescribedFields& viewportFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace b = qefwband;
  // A DWG stream has no group codes, so the order and the version bands of the first part are the
  // file layout: an entry moved, added or given another band shifts all that follows. Entries with
  // -1 have no DXF group and those with kNone no DWG form, which is why many members are listed
  // twice, such as the height as a BD value and as group 40. A new member therefore needs an entry
  // in each part that should store it.
  static const QeDbFieldEntry entries[] = {
      // The view.
      qefw::value("height", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.viewHeight)),
      qefw::value("width", T::kDouble, K::kBD, -1, QEVP_MEMBER(viewWidth)),
      qefw::value("center", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(view.viewCenter)),
      qefw::value("target", T::kPoint3d, K::k3BD, -1, QEVP_MEMBER(view.viewTarget)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QEVP_MEMBER(view.viewDirection)),
      qefw::value("twist", T::kAngle, K::kBD, -1, QEVP_MEMBER(view.twistAngle)),
      qefw::value("lens", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.lensLength)),
      qefw::value("front clip", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.frontClipDistance)),
      qefw::value("back clip", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.backClipDistance)),
      qefw::ofObject<ViewModeDwg>("view mode"),
      qefw::in(b::kAfterAC1018, qefw::value("default lighting", T::kBool, K::kB, -1, QEVP_MEMBER(view.defaultLightingOn))),
      qefw::in(b::kAfterAC1018, qefw::value("lighting type", T::kUInt8, K::kRC, -1, QEVP_MEMBER(view.defaultLightingType))),
      qefw::in(b::kAfterAC1018, qefw::value("brightness", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.brightness))),
      qefw::in(b::kAfterAC1018, qefw::value("contrast", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.contrast))),
      qefw::in(b::kAfterAC1018, qefw::value<qefwkind::Color>("ambient colour", -1, QEVP_MEMBER(view.ambientLightColor))),
      qefw::in(b::kAfterAC1018, qefw::value("background", T::kId, K::kSoftPointer, -1, QEVP_MEMBER(view.backgroundId))),
      qefw::in(b::kAfterAC1018, qefw::value("visual style", T::kId, K::kHardPointer, -1, QEVP_MEMBER(view.visualStyle))),
      qefw::in(b::kAfterAC1018, qefw::value("sun", T::kId, K::kHardOwner, -1, QEVP_MEMBER(view.sunId))),
      // The viewport.
      qefw::value("lower left", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(lowerLeftCorner)),
      qefw::value("upper right", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(upperRightCorner)),
      qefw::value<FrontClipAtEye>("front clip at eye", -1, QEVP_MEMBER(view.viewMode)),
      qefw::value("circle sides", T::kUInt16, K::kBS, -1, QEVP_MEMBER(circleSides)),
      qefw::value("fast zoom", T::kBool, K::kB, -1, QEVP_MEMBER(fastZoom)),
      qefw::value("UCS icon on", T::kBool, K::kB, -1, QEVP_MEMBER(ucsIconOn)),
      qefw::value("UCS icon at origin", T::kBool, K::kB, -1, QEVP_MEMBER(ucsIconAtOrigin)),
      qefw::value("grid on", T::kBool, K::kB, -1, QEVP_MEMBER(gridOn)),
      qefw::value("grid spacing", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(gridSpacing)),
      qefw::value("snap on", T::kBool, K::kB, -1, QEVP_MEMBER(snapOn)),
      qefw::value("isometric snap", T::kBool, K::kB, -1, QEVP_MEMBER(snapIsometric)),
      qefw::value("isometric plane", T::kInt16, K::kBS, -1, QEVP_MEMBER(snapIsoPair)),
      qefw::in(qefwband::kNotAC701a, qefw::value("snap angle", T::kAngle, K::kBD, -1, QEVP_MEMBER(snapAngle))),
      qefw::in(qefwband::kNotAC701a, qefw::value("snap base", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(snapBase))),
      qefw::value("snap spacing", T::kPoint2d, K::k2RD, -1, QEVP_MEMBER(snapSpacing)),
      qefw::in(b::kAfterAC1014, qefw::value("UCS icon bit 2", T::kBool, K::kB, -1, QEVP_MEMBER(ucsIconBit2))),
      qefw::in(b::kAfterAC1014, qefw::value("UCS per viewport", T::kBool, K::kB, -1, QEVP_MEMBER(ucsPerViewport))),
      qefw::in(b::kAfterAC1014, qefw::value("UCS origin", T::kPoint3d, K::k3BD, -1, QEVP_MEMBER(view.ucsOrigin))),
      qefw::in(b::kAfterAC1014, qefw::value("UCS x axis", T::kVector3d, K::k3BD, -1, QEVP_MEMBER(view.ucsXAxis))),
      qefw::in(b::kAfterAC1014, qefw::value("UCS y axis", T::kVector3d, K::k3BD, -1, QEVP_MEMBER(view.ucsYAxis))),
      qefw::in(b::kAfterAC1014, qefw::value("elevation", T::kDouble, K::kBD, -1, QEVP_MEMBER(view.elevation))),
      qefw::in(b::kAfterAC1014, qefw::value("orthographic type", T::kInt32, K::kBS, -1, QEVP_MEMBER(view.orthographicView))),
      qefw::in(b::kAfterAC1014, qefw::value("named UCS", T::kId, K::kHardPointer, -1, QEVP_MEMBER(view.namedUcsId))),
      qefw::in(b::kAfterAC1014, qefw::value("base UCS", T::kId, K::kHardPointer, -1, QEVP_MEMBER(view.baseUcsId))),
      qefw::hook("corners check", kCornersCheckHook),
      qefw::in(b::kAfterAC1018, qefw::value("grid flags", T::kInt16, K::kBS, -1, QEVP_MEMBER(gridFlags))),
      qefw::in(b::kAfterAC1018, qefw::value("grid major", T::kInt16, K::kBS, -1, QEVP_MEMBER(view.gridMajor))),
      qefw::in(kPage, qefw::value("view link", T::kInt32, K::kBL, -1, QEVP_MEMBER(viewLink))),
      QEVP_R12(qefw::start("UCS per viewport", kR12StartHook)),
      QEVP_DXF(qefw::readOnly(qefw::part(headFields()))),
      QEVP_R12(qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2))),
      QEVP_R12(qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70))),
      QEVP_FILES(qefw::value<FlatPoint>("lower left", 10, QEVP_MEMBER(lowerLeftCorner))),
      QEVP_FILES(qefw::value<FlatPoint>("upper right", 11, QEVP_MEMBER(upperRightCorner))),
      QEVP_FILES(qefw::value<FlatPoint>("center", 12, QEVP_MEMBER(view.viewCenter))),
      QEVP_FILES(qefw::value<FlatPoint>("snap base", 13, QEVP_MEMBER(snapBase))),
      QEVP_FILES(qefw::value<FlatPoint>("snap spacing", 14, QEVP_MEMBER(snapSpacing))),
      QEVP_FILES(qefw::value<FlatPoint>("grid spacing", 15, QEVP_MEMBER(gridSpacing))),
      QEVP_FILES(qefw::value("direction", T::kVector3d, K::kNone, 16, QEVP_MEMBER(view.viewDirection))),
      QEVP_FILES(qefw::value("target", T::kPoint3d, K::kNone, 17, QEVP_MEMBER(view.viewTarget))),
      QEVP_FILES(qefw::value("height", T::kDouble, K::kNone, 40, QEVP_MEMBER(view.viewHeight))),
      QEVP_FILES(qefw::ofObject<WidthRatio>("width ratio", 41)),
      QEVP_FILES(qefw::value("lens", T::kDouble, K::kNone, 42, QEVP_MEMBER(view.lensLength))),
      QEVP_FILES(qefw::value("front clip", T::kDouble, K::kNone, 43, QEVP_MEMBER(view.frontClipDistance))),
      QEVP_FILES(qefw::value("back clip", T::kDouble, K::kNone, 44, QEVP_MEMBER(view.backClipDistance))),
      QEVP_FILES(qefw::value("snap angle", T::kAngle, K::kNone, 50, QEVP_MEMBER(snapAngle))),
      QEVP_FILES(qefw::value("twist", T::kAngle, K::kNone, 51, QEVP_MEMBER(view.twistAngle))),
      QEVP_FILES(qefw::value<qefwkind::ViewModeDxf>("view mode", 71, QEVP_MEMBER(view.viewMode))),
      QEVP_FILES(qefw::value("circle sides", T::kUInt16, K::kNone, 72, QEVP_MEMBER(circleSides))),
      QEVP_FILES(qefw::value("fast zoom", T::kBool, K::kNone, 73, QEVP_MEMBER(fastZoom))),
      QEVP_DXF(qefw::ofObject<UcsIcon<false>>("UCS icon", 74)),
      QEVP_R12(qefw::ofObject<UcsIcon<true>>("UCS icon", 74)),
      QEVP_FILES(qefw::value("snap on", T::kBool, K::kNone, 75, QEVP_MEMBER(snapOn))),
      QEVP_FILES(qefw::value("grid on", T::kBool, K::kNone, 76, QEVP_MEMBER(gridOn))),
      QEVP_FILES(qefw::value("isometric snap", T::kBool, K::kNone, 77, QEVP_MEMBER(snapIsometric))),
      QEVP_FILES(qefw::value("isometric plane", T::kInt16, K::kNone, 78, QEVP_MEMBER(snapIsoPair))),
      QEVP_FILES(qefw::readOnly(qefw::value("status", T::kInt16, K::kNone, 68, QEVP_MEMBER(dxfStatus)))),
      QEVP_FILES(qefw::readOnly(qefw::value("id", T::kInt16, K::kNone, 69, QEVP_MEMBER(dxfId)))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::value<RenderModeDxf>("render mode", 281, QEVP_MEMBER(view.renderMode)))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::value("UCS per viewport", T::kBool, K::kNone, 65, QEVP_MEMBER(ucsPerViewport)))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::withPrecision(16, qefw::value("UCS origin", T::kPoint3d, K::kNone, 110, QEVP_MEMBER(view.ucsOrigin))))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::withPrecision(16, qefw::value("UCS x axis", T::kVector3d, K::kNone, 111, QEVP_MEMBER(view.ucsXAxis))))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::withPrecision(16, qefw::value("UCS y axis", T::kVector3d, K::kNone, 112, QEVP_MEMBER(view.ucsYAxis))))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::value("named UCS", T::kId, K::kNone, 345, QEVP_MEMBER(view.namedUcsId), W::kNotDefault))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::ofObject<BaseUcsDxf>("base UCS", 346))),
      QEVP_DXF(qefw::readOnly(qefw::value("base UCS", T::kId, K::kNone, 346, QEVP_MEMBER(view.baseUcsId)))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::value("orthographic type", T::kInt32, K::kNone, 79, QEVP_MEMBER(view.orthographicView)))),
      QEVP_DXF(qefw::in(b::kAfterAC1014, qefw::value("elevation", T::kDouble, K::kNone, 146, QEVP_MEMBER(view.elevation)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("background", T::kId, K::kNone, 332, QEVP_MEMBER(view.backgroundId), W::kNotDefault))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("visual style", T::kId, K::kNone, 348, QEVP_MEMBER(view.visualStyle), W::kNotDefault))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("grid flags", T::kInt16, K::kNone, 60, QEVP_MEMBER(gridFlags)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("grid major", T::kInt16, K::kNone, 61, QEVP_MEMBER(view.gridMajor)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("default lighting", T::kBool, K::kNone, 292, QEVP_MEMBER(view.defaultLightingOn)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("lighting type", T::kUInt8, K::kNone, 282, QEVP_MEMBER(view.defaultLightingType)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("brightness", T::kDouble, K::kNone, 141, QEVP_MEMBER(view.brightness)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("contrast", T::kDouble, K::kNone, 142, QEVP_MEMBER(view.contrast)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value<qefwkind::Color>("ambient colour", 63, QEVP_MEMBER(view.ambientLightColor)))),
      QEVP_DXF(qefw::in(b::kAfterAC1018, qefw::value("sun", T::kId, K::kNone, 361, QEVP_MEMBER(view.sunId), W::kNotDefault))),
      QEVP_FILES(qefw::finish("width and corners", kDxfFinishHook)),
  };
  // The one description supplies the dwg(), dxf() and r12() lists that the filing methods below
  // walk, so reading and writing cannot drift apart in their entries.
  static const QeDbDescribedFields fields(
      {"AcDbViewportTableRecord", "AcDbViewportTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

#undef QEVP_DXF
#undef QEVP_R12
#undef QEVP_FILES

#undef QEVP_MEMBER

}  // namespace

// ---------------------------------------------------------------------------
// Filing

void QeDbViewportRecord::readDwgFields(QeDbDwgFiler* filer) {
  // The common record part comes first in the stream and sets the erased state, which the next
  // test needs.
  checkOpenForWrite(true, true);
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::readDwgFields(filer);
  // For an erased record in a file the reading ends with the common part. Other filers, such as
  // page filers, go on to restore all the fields.
  if (isErased() && filer->filerType() == QeDbFilerType::kFile) return;
  // Called only for its check: a wrong implementation throws here, before any viewport field is
  // taken from the filer.
  mustImpl(this);
  qedbFieldsReadDwg(viewportFields().dwg(), this, filer);
}

void QeDbViewportRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  // Common part first, then the viewport fields, in the order readDwgFields expects.
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDwgFields(filer);
  mustImpl(this);
  qedbFieldsWriteDwg(viewportFields().dwg(), this, filer);
}

int QeDbViewportRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbViewportTableRecord>::readDxfFields(filer);
  // An error from the common part is passed on, and at the end of the data there are no groups
  // left to read. In both cases the finish step does not run, so the width and corners stay as
  // they are.
  if (rc != 0 || filer->atEOF()) return rc;
  mustImpl(this);
  qedbFieldsReadDxf(viewportFields().dxf(), this, filer);
  return 0;
}

void QeDbViewportRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  // The base class writes the marker, name and flags, which is why the list below has them as
  // read-only entries; otherwise they would appear twice.
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(viewportFields().dxf(), this, filer);
}

int QeDbViewportRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustImpl(this);
  // Unlike readDxfFields, this does not call the base class first: the name and flags are entries
  // of the release 12 list itself. The newer list is handed over along with it.
  qedbrecord::readDxfR12Fields(this, filer, viewportFields().r12(), viewportFields().dxf());
  return 0;
}

void QeDbViewportRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  // As in the newer form, the base class writes the name and flags and the list adds the rest.
  QeDbSymbolTableRecordT<QeDbViewportTableRecord>::writeDxfR12Fields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(viewportFields().r12(), this, filer);
}
