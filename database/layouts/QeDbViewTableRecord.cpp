/*
 * Implements the named view record of a drawing: its stored view parameters, its associated UCS,
 * and its links to a sun, camera, background, visual style and live section. Public methods check
 * the open mode and then work on the shared QeDbViewTableRecordImpl, which the audit, round-trip
 * and file code also use. Reading and writing are driven by one field table, from which the DWG,
 * DXF and R12 step lists are taken. What an older format has no field for goes into an xrecord in
 * the extension dictionary on save and is taken back on load. The free functions supply
 * orthographic UCS axes, annotation scales, viewport traits and tone operator settings for a
 * database object.
 */
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/core/QeDbLoadWarning.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbScale.h"
#include "database/layouts/QeDbViewport.h"
#include "database/render/QeDbCamera.h"
#include "database/render/QeDbRenderSettings.h"
#include "database/tables/QeDbUcsRecords.h"
#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiRenderTraits.h"
#include "database/core/QeDbMessages.h"
#include "kernel/QeRxClass.h"

namespace {

// Creates the interface object and its implementation together; the class definition macro below
// takes this as its factory.
QeRxObjectPtr makeView() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbViewTableRecord, QeDbViewTableRecordImpl>::createInstance());
}

// An unchecked cast: the object must already be known to be a view record. The field kinds further
// down call it with the object being walked.
QeDbViewTableRecordImpl* viewOf(const QeDbObject* o) { return static_cast<const QeDbViewTableRecord*>(o)->viewImpl(); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbViewTableRecord, QeDbAbstractViewTableRecord, u"AcDbViewTableRecord", makeView)

QeDbViewTableRecord::QeDbViewTableRecord(QeDbObjectImpl* impl) : QeDbSymbolTableRecordT<QeDbAbstractViewTableRecord>(impl) {}
QeSmartPtr<QeDbViewTableRecord> QeDbViewTableRecord::createObject() { return qedbCreateObject<QeDbViewTableRecord>(); }

// ---------------------------------------------------------------------------
// Accessors

QeGePoint2d QeDbViewTableRecord::viewCenter() const {
  checkOpenForRead();
  return viewImpl()->viewCenter;
}
// The centre is a 2D point, stored as given; nothing is derived from it or checked against the
// height and width.
void QeDbViewTableRecord::setViewCenter(const QeGePoint2d& point) {
  checkOpenForWrite();
  viewImpl()->viewCenter = point;
}
double QeDbViewTableRecord::viewHeight() const {
  checkOpenForRead();
  return viewImpl()->viewHeight;
}
// The negated comparison refuses zero, negative and tiny heights and NaN too, which a plain 'value
// <= 1e-10' would let through. The test comes before the write check, so a bad value throws
// eQeInvalidInput whatever the open mode.
void QeDbViewTableRecord::setViewHeight(double value) {
  if (!(value > 1e-10)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  viewImpl()->viewHeight = value;
}
double QeDbViewTableRecord::viewWidth() const {
  checkOpenForRead();
  return viewImpl()->viewWidth;
}
// Same limit as for the height. The audit applies it again to the stored width, because the file
// readers fill the member without passing through here.
void QeDbViewTableRecord::setViewWidth(double value) {
  if (!(value > 1e-10)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  viewImpl()->viewWidth = value;
}
QeGePoint3d QeDbViewTableRecord::target() const {
  checkOpenForRead();
  return viewImpl()->viewTarget;
}
void QeDbViewTableRecord::setViewTarget(const QeGePoint3d& point) {
  checkOpenForWrite();
  viewImpl()->viewTarget = point;
}
QeGeVector3d QeDbViewTableRecord::viewDirection() const {
  checkOpenForRead();
  return viewImpl()->viewDirection;
}
// The vector is stored as given, without being normalised.
void QeDbViewTableRecord::setViewDirection(const QeGeVector3d& direction) {
  checkOpenForWrite();
  viewImpl()->viewDirection = direction;
}
double QeDbViewTableRecord::lensLength() const {
  checkOpenForRead();
  return viewImpl()->lensLength;
}
// Any value is taken here, even for a paper-space view. The 50.0 that such a view must have is
// enforced later, by the audit and by the DXF writer.
void QeDbViewTableRecord::setLensLength(double value) {
  checkOpenForWrite();
  viewImpl()->lensLength = value;
}
std::uint8_t QeDbViewTableRecord::viewMode() const {
  checkOpenForRead();
  return viewImpl()->viewMode;
}
// Goes through the implementation's setter instead of assigning the member, as do the round-trip
// reader and the check at the end of a DXF read. A new path that sets the mode should do the same.
void QeDbViewTableRecord::setRenderMode(int mode) {
  checkOpenForWrite();
  viewImpl()->setRenderMode(mode);
}
std::uint8_t QeDbViewTableRecord::renderMode() const {
  checkOpenForRead();
  return viewImpl()->renderMode;
}
bool QeDbViewTableRecord::hasAssociatedUcs() const {
  checkOpenForRead();
  return viewImpl()->ucsAssociated;
}
// Throws eQeBadUcs when no UCS is associated, and then leaves the three output arguments
// untouched.
void QeDbViewTableRecord::getUcs(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const {
  checkOpenForRead();
  const QeDbViewTableRecordImpl* v = viewImpl();
  if (!v->ucsAssociated) throw QeError(eQeBadUcs);
  origin = v->ucsOrigin;
  xAxis = v->ucsXAxis;
  yAxis = v->ucsYAxis;
}
// Turns the given axes into the stored ones in locals first, so nothing in the record changes
// before that step and the write check have passed. A UCS set by plain axes belongs to no named or
// base UCS, so both ids and the orthographic type are reset. Callers that do have such a link must
// store it after this call, or it is lost.
void QeDbViewTableRecord::setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis) {
  QeGeVector3d x, y;
  qedbUnitUcsAxes(xAxis, yAxis, x, y);
  checkOpenForWrite();
  QeDbViewTableRecordImpl* v = viewImpl();
  v->ucsOrigin = origin;
  v->ucsXAxis = x;
  v->ucsYAxis = y;
  v->namedUcsId = v->baseUcsId = QeDbObjectId();
  v->orthographicView = 0;
  v->ucsAssociated = true;
}
// Tests the flag first, since clearAssociatedUcs() leaves the old id in the member.
QeDbObjectId QeDbViewTableRecord::ucsName() const {
  checkOpenForRead();
  return viewImpl()->ucsAssociated ? viewImpl()->namedUcsId : QeDbObjectId();
}
// Drops only the flag. Origin, axes and ids stay in memory, so code that reads them must look at
// ucsAssociated first, as getUcs() and isUcsOrthographic() do.
void QeDbViewTableRecord::clearAssociatedUcs() {
  checkOpenForWrite();
  viewImpl()->ucsAssociated = false;
}

// Copies origin and axes out of a UCS table record. An id that opens as another class throws, and
// the outputs are written only after that check.
void qedbUcsOfRecord(const QeDbObjectId& ucsRecordId, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) {
  QeDbObjectPtr object = ucsRecordId.openObjectOrThrow(QeDb::kForRead);
  auto* ucs = dynamic_cast<QeDbUCSTableRecord*>(object.get());
  if (!ucs) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbUCSTableRecord::desc());
  origin = ucs->origin();
  xAxis = ucs->xAxis();
  yAxis = ucs->yAxis();
}

// The values are copied, so later edits of the UCS record do not reach the view; only the id links
// the two. The id is stored after setUcs(), which has just nulled it.
void QeDbViewTableRecord::setUcsFromRecord(const QeDbObjectId& ucsRecordId) {
  QeGePoint3d origin;
  QeGeVector3d x, y;
  qedbUcsOfRecord(ucsRecordId, origin, x, y);
  setUcs(origin, x, y);
  viewImpl()->namedUcsId = ucsRecordId;
  viewImpl()->baseUcsId = QeDbObjectId();
}

namespace {
// The object's own database wins; the given one counts only for an object that has none. The
// result is null when neither exists.
QeDbDatabase* chosenDatabase(const QeDbObject* object, QeDbDatabase* given) {
  return object->database() || !given ? object->database() : given;
}
}  // namespace

// Read access is enough to find the database and the space; setUcs() makes the write check. The
// type and base id are stored last because setUcs() resets both. The base id may be null, which
// stands for the world axes.
void QeDbViewTableRecord::setUcsToOrthographic(int type, QeDbDatabase* db) {
  checkOpenForRead();
  db = chosenDatabase(this, db);
  QeGePoint3d origin;
  QeGeVector3d x, y;
  const QeDbObjectId base = qedbOrthographicUcs(db, type, viewImpl()->isPaperSpaceView(), origin, x, y);
  setUcs(origin, x, y);
  viewImpl()->orthographicView = type;
  viewImpl()->baseUcsId = base;
}

// Answers whether the UCS is still orthographic to the current base. The stored type is written to
// the argument even when the answer is false. If the view was set while the base was null and the
// drawing's base now names a record, the ids differ and the result is false although type still
// holds, say, 3.
bool QeDbViewTableRecord::isUcsOrthographic(int& type, QeDbDatabase* db) const {
  checkOpenForRead();
  db = chosenDatabase(this, db);
  const QeDbViewTableRecordImpl* v = viewImpl();
  type = v->orthographicView;
  if (!v->ucsAssociated || type < 1 || type > 6 || !db) return false;
  return v->baseUcsId == (v->isPaperSpaceView() ? db->getPUCSBASE() : db->getUCSBASE());
}

// The sun becomes a database object with this record's id passed as its owner, so the record must
// itself be in a database; otherwise eQeNoDatabase is thrown before anything changes. The new id
// is kept and returned.
QeDbObjectId QeDbViewTableRecord::setSun(QeDbObject* sun) {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  checkOpenForWrite();
  viewImpl()->sunId = db->addObject(sun, objectId());
  return viewImpl()->sunId;
}

// Makes a getter and setter pair for members that need nothing beyond the open check. The setters
// store the value unchecked, so a member with a rule of its own should not be added this way.
#define QEVW_ACCESSORS(Type, Arg, getter, setter, member) \
  Type QeDbViewTableRecord::getter() const {        \
    checkOpenForRead();                             \
    return viewImpl()->member;                      \
  }                                                 \
  void QeDbViewTableRecord::setter(Arg value) {     \
    checkOpenForWrite();                            \
    viewImpl()->member = value;                     \
  }
QEVW_ACCESSORS(QeDbObjectId, const QeDbObjectId&, visualStyle, setVisualStyle, visualStyle)
QEVW_ACCESSORS(QeDbObjectId, const QeDbObjectId&, background, setBackground, backgroundId)
QEVW_ACCESSORS(bool, bool, isCameraPlottable, setCameraPlottable, cameraPlottable)
QEVW_ACCESSORS(QeDbObjectId, const QeDbObjectId&, liveSection, setLiveSection, liveSectionId)
#undef QEVW_ACCESSORS

QeDbObjectId QeDbViewTableRecord::sunId() const {
  // Has no matching plain setter: the id comes from setSun(), from a file or from the round-trip
  // data.
  checkOpenForRead();
  return viewImpl()->sunId;
}

// The camera link is memory only: no undo, nothing modified.
QeDbObjectId QeDbViewTableRecord::cameraId() const {
  checkOpenForRead();
  return viewImpl()->cameraId;
}
void QeDbViewTableRecord::setCameraId(const QeDbObjectId& id) {
  checkOpenForRead();
  viewImpl()->cameraId = id;
}

// Keeps the camera object in step with the view once the record closes. Nothing happens while the
// drawing loads, while recomputing is suppressed, or when the record was neither changed nor new.
void QeDbViewTableRecord::onClose() {
  QeDbSymbolTableRecordT<QeDbAbstractViewTableRecord>::onClose();
  QeDbDatabase* db = database();
  if (!db || db->isBeingLoaded() || qedbIsRecomputeSuppressed(db)) return;
  if (!isModifiedAny() && !isNewObject()) return;
  // A live record has its camera synchronised. So does a record whose erasure is being undone,
  // which must not take its camera down again.
  if (!isErased() || isBeingUndone()) {
    qedbSyncViewCamera(this);
    return;
  }
  // Only an erased record gets here: its camera goes with it, unless there is none or it is
  // already erased.
  const QeDbObjectId camera = viewImpl()->cameraId;
  if (camera.isErasedOrNull()) return;
  QeDbObjectPtr object = camera.openObjectOrThrow(QeDb::kForWrite);
  object->setErased(true);
}

// When two view records swap identity, their memory-only camera links are exchanged too. If the
// other object is not a view record, the link stays where it is.
void QeDbViewTableRecord::onSwapIdentity(const QeDbObjectId& otherId, bool swapXData, bool swapExtensionDictionary) {
  QeDbSymbolTableRecordT<QeDbAbstractViewTableRecord>::onSwapIdentity(otherId, swapXData, swapExtensionDictionary);
  QeDbObjectPtr other = qedbTablesOpen(otherId, QeDb::kForRead, true);
  if (auto* view = dynamic_cast<QeDbViewTableRecord*>(other.get()))
    std::swap(viewImpl()->cameraId, view->viewImpl()->cameraId);
}

// The base audit runs first, even without an audit object; the checks here need one to report to.
// Values are changed only in fixing mode, otherwise errors are just counted.
void QeDbViewTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  const bool fixing = auditInfo->isFixing();
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  // Reports one error and keeps the two counters in step: found goes up each time, fixed only when
  // the caller is also going to repair the value.
  auto report = [&](const QeString& value, const QeString& validation, const QeString& defaultText) {
    auditInfo->printErrorForObject(self.get(), value, validation, defaultText);
    auditInfo->addErrorsFound(1);
    if (fixing) auditInfo->addErrorsFixed(1);
  };
  qedbAuditViewParameters(auditInfo, self.get(), *this, true);
  // Uses the same negated test as setViewWidth(), so NaN is caught as well. A width of 0 is
  // reported and, when fixing, becomes 1.0.
  if (!(viewWidth > 1e-10)) {
    report(qedbFormatMessage(db, 591, viewWidth), qedbFormatMessage(db, 488), qedbFormatMessage(db, 502, 1.0));
    if (fixing) viewWidth = 1.0;
  }
  // A paper-space view must have a lens of exactly 50.0; a stored 35.0 is reported and reset when
  // fixing.
  if (isPaperSpaceView() && lensLength != 50.0) {
    report(qedbFormatMessage(db, 593, lensLength), qedbFormatMessage(db, 486, 50.0), qedbFormatMessage(db, 502, 50.0));
    if (fixing) lensLength = 50.0;
  }
}

namespace {

// Entry of the extension dictionary whose xrecord holds the data an older format has no field for.
const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");

// A string of group 102 opens each entry of the round-trip data; the groups after it, up to the
// next 102, are its values.
QeResBufPtr keyItem(const char16_t* key) { return QeResBuf::newString(102, QeString(key)); }
QeResBufPtr idItem(int code, const QeDbObjectId& id) { return QeResBuf::newWithObjectId(code, id); }
QeResBufPtr pointItem(int code, double x, double y, double z) {
  return QeResBuf::newWithPoint3d(code, QeGePoint3d(x, y, z));
}


// The sun of a view part, open for write, or null.
QeDbObjectPtr openSun(const QeViInfo& view) { return qedbTablesOpen(view.sunId, QeDb::kForWrite, false); }

// The round-trip xrecord of the object open for write, or null.
QeDbXrecordPtr openRoundTripRecord(QeDbObject* object) {
  // Each missing link gives null: no extension dictionary, one of another class, no entry under
  // the key, or an entry that is no xrecord.
  QeDbObjectPtr dictionary = qedbTablesOpen(object->extensionDictionaryId(), QeDb::kForRead, false);
  auto* typed = dynamic_cast<QeDbDictionary*>(dictionary.get());
  if (!typed) return QeDbXrecordPtr();
  return QeDbXrecordPtr::cast(qedbTablesOpen(typed->getIdAt(kRoundTripKey), QeDb::kForWrite, false).get());
}

// The "UCS" entry, whose base UCS group may be missing: taken out before the
// keyed reader sees the rest. A fault keeps what was read and drops the
// entry up to the next key.
void restoreViewUcs(QeDbViewTableRecordImpl* v, QeDbObject* object) {
  QeDbXrecordPtr xrecord = openRoundTripRecord(object);
  if (!xrecord) return;
  QeResBufPtr chain = xrecord->rbChain();
  QeResBuf* previous = nullptr;
  QeResBuf* key = nullptr;
  // previous trails one item behind, so that the items before the entry can later be joined to
  // those after it.
  for (QeResBuf* rb = chain.get(); rb; previous = rb, rb = rb->nextPtr())
    if (rb->restype() == 102) {
      const QeString text = rb->getString();
      // The first letter must be a capital U while the rest may be in any case: 'Ucs' is found,
      // 'ucs' is not.
      if (!text.isEmpty() && text[0] == u'U' && text.compareIgnoringCase(u"UCS") == 0) {
        key = rb;
        break;
      }
    }
  if (!key) return;
  QeDbDatabase* db = object->database();
  QeResBuf* cursor = key->nextPtr();
  // Hands out the current item and steps past it, but only if it has the expected group code. On a
  // mismatch it throws without moving, so the handler below starts its search at the offending
  // item.
  auto next = [&](int code) {
    if (!cursor || cursor->restype() != code) throw QeError_InvalidResBuf();
    QeResBuf* rb = cursor;
    cursor = cursor->nextPtr();
    return rb;
  };
  try {
    // The order matches what saveRoundTripData() writes: 72, three groups of code 10, 146, an
    // optional 340, then 79. The three 10 groups are told apart by position alone. Each value goes
    // straight into the view, which is how a fault halfway keeps the earlier ones.
    v->ucsAssociated = next(72)->getInt16() != 0;
    v->ucsOrigin = next(10)->getPoint3d();
    v->ucsXAxis = next(10)->getVector3d();
    v->ucsYAxis = next(10)->getVector3d();
    v->elevation = next(146)->getDouble();
    // Looks ahead before asking for the group, because the writer leaves it out when the base UCS
    // is null.
    if (cursor && cursor->restype() == 340) v->baseUcsId = next(340)->getObjectId(db);
    v->orthographicView = next(79)->getInt16();
  } catch (const QeError_InvalidResBuf&) {
    while (cursor && cursor->restype() != 102) cursor = cursor->nextPtr();
  }
  // Holds the remaining items before the chain is cut. Relinking lets go of the entry's items, and
  // with them of what follows, if nothing else keeps it.
  QeResBufPtr rest(cursor);
  // With CAMERAPLOTTABLE, 70, UCS, 72 to 79, VIEW, 281 the 70 now points at VIEW. When the entry
  // comes first there is nothing to relink, and the rest becomes the whole chain.
  if (previous)
    previous->setNext(rest.get());
  else
    chain = rest;
  // The shortened chain goes back into the xrecord, because the keyed reader opens it again from
  // there.
  xrecord->setFromRbChain(chain.get());
}

}  // namespace

// Stores in the xrecord what the target format cannot hold in fields. The sun saves its own data
// first, whatever the version. The entries below are written only for saveArg 0, for AC1018 and
// earlier, and when the database asks for round-trip data; later versions have real fields for
// them in the table below.
void QeDbViewTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  if (QeDbObjectPtr sun = openSun(*this)) sun->impl()->saveRoundTripData(sun.get(), saveArg, version);
  if (saveArg != 0 || version > QeDbVersion::kAC1018 || !qedbSaveRoundTrip(object->database())) return;
  QeResBufChainBuilder out;
  out.add(keyItem(u"CAMERAPLOTTABLE"));
  out.add(QeResBuf::newInt16(70, cameraPlottable ? 1 : 0));
  // Null ids are left out here and below. A missing key leaves the member as it is on load, so
  // there is no need to write a null.
  if (!liveSectionId.isNull()) {
    out.add(keyItem(u"LIVESECTIONID"));
    out.add(idItem(330, liveSectionId));
  }
  if (!backgroundId.isNull()) {
    out.add(keyItem(u"BACKGROUND"));
    out.add(idItem(330, backgroundId));
  }
  if (!visualStyle.isNull()) {
    out.add(keyItem(u"VISUALSTYLE"));
    out.add(idItem(340, visualStyle));
  }
  // The sun must really open: a non-null id of an object that is gone writes no entry.
  if (qedbTablesOpen(sunId, QeDb::kForRead, false)) {
    out.add(keyItem(u"SUNID"));
    out.add(idItem(360, sunId));
  }
  // Render mode and UCS became DWG and DXF fields only after AC1014, so up to that version they
  // travel here as well.
  if (version <= QeDbVersion::kAC1014) {
    out.add(keyItem(u"UCS"));
    out.add(QeResBuf::newInt16(72, ucsAssociated ? 1 : 0));
    out.add(pointItem(10, ucsOrigin.x, ucsOrigin.y, ucsOrigin.z));
    out.add(pointItem(10, ucsXAxis.x, ucsXAxis.y, ucsXAxis.z));
    out.add(pointItem(10, ucsYAxis.x, ucsYAxis.y, ucsYAxis.z));
    out.add(QeResBuf::newDouble(146, elevation));
    // May be missing, which is why this entry needs its own reader, restoreViewUcs().
    if (!baseUcsId.isNull()) out.add(idItem(340, baseUcsId));
    out.add(QeResBuf::newInt16(79, static_cast<std::int16_t>(orthographicView)));
    out.add(keyItem(u"VIEW"));
    QeResBufPtr mode = QeResBuf::newWithRestype(281);
    mode->setInt8(static_cast<std::int8_t>(renderMode));
    out.add(mode);
  }
  // The sun is handed to the xrecord while the data is there.
  qedbWriteRoundTripEntries(object, out.head.get());
}

// The reverse of saveRoundTripData(), where the order counts. The UCS entry must be gone before
// the keyed reader runs, and the default visual style is settled last, after a stored one has had
// its chance to fill the member.
void QeDbViewTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  if (QeDbObjectPtr sun = openSun(*this)) sun->restoreAfterLoad(loadArg, version);
  QeDbDatabase* db = object->database();
  auto idOf = [db](const QeResBufPtr& rb) { return rb->getObjectId(db); };
  restoreViewUcs(this, object);
  // Each row gives a key, the group codes expected after it and the action that takes the values.
  // The actions capture this object and local variables by reference, so the list must not outlive
  // this call.
  std::vector<QeDbRoundTripKey> keys = {
      {QeString(u"BACKGROUND"), {330}, [&](const std::vector<QeResBufPtr>& v) { backgroundId = idOf(v[0]); }},
      {QeString(u"CAMERAPLOTTABLE"), {70}, [&](const std::vector<QeResBufPtr>& v) { cameraPlottable = v[0]->getInt16() != 0; }},
      {QeString(u"LIVESECTIONID"), {330}, [&](const std::vector<QeResBufPtr>& v) { liveSectionId = idOf(v[0]); }},
      {QeString(u"SUNID"), {360},
       [&](const std::vector<QeResBufPtr>& v) {
         sunId = idOf(v[0]);
         // The sun found through the entry is tied to this record again as its owner.
         if (QeDbObjectPtr sun = openSun(*this)) sun->setOwnerId(object->objectId());
       }},
      {QeString(u"VIEW"), {281}, [&](const std::vector<QeResBufPtr>& v) { setRenderMode(v[0]->getInt16()); }},
      {QeString(u"VISUALSTYLE"), {340}, [&](const std::vector<QeResBufPtr>& v) { visualStyle = idOf(v[0]); }},
  };
  qedbReadRoundTripKeys(object, keys);
  // Runs after the keys are read, so it sees the visual style from the VISUALSTYLE entry if there
  // was one.
  qedbSetDefaultVisualStyle(*this, object, version);
}

// ---------------------------------------------------------------------------
// Orthographic UCS, annotation scale and view information

void qedbOrthographicAxes(int type, QeGeVector3d& xAxis, QeGeVector3d& yAxis) {
  // Turns the axes of a base UCS into those of one of its six faces. All three base axes are
  // copied first, since the cases overwrite the arguments. For base axes X and Y, the new normals
  // for types 1 to 6 are +Z, -Z, -Y, +Y, -X and +X. Type 3, for example, keeps x = (1,0,0) and
  // makes y = (0,0,1), whose cross product is (0,-1,0).
  const QeGeVector3d x = xAxis, y = yAxis, z = xAxis.crossProduct(yAxis);
  switch (type) {
    case 1: break;
    case 2: xAxis = -x; break;
    case 3: yAxis = z; break;
    case 4: xAxis = -x; yAxis = z; break;
    case 5: xAxis = -y; yAxis = z; break;
    case 6: xAxis = y; yAxis = z; break;
    // The arguments still hold the base axes when this throws.
    default: throw QeError(eQeInvalidInput);
  }
}

namespace {
// Shared by the model-space, paper-space and id-returning functions below. Finds the base UCS of
// the space, takes the origin for the type and turns the base axes to that face. A null database
// or a type outside 1 to 6 throws before any output is written.
void orthographicUcs(QeDbDatabase* db, int type, bool paper, QeGePoint3d& origin, QeGeVector3d& xAxis,
                     QeGeVector3d& yAxis) {
  if (!db) throw QeError(eQeNoDatabase);
  if (type < 1 || type > 6) throw QeError(eQeInvalidInput);
  const QeDbObjectId base = paper ? db->getPUCSBASE() : db->getUCSBASE();
  QeDbObjectPtr object;
  // A null base id is not an error: object stays null and the world axes are used. A non-null id
  // that fails to open throws.
  if (!base.isNull()) object = base.openObjectOrThrow(QeDb::kForRead);
  if (object) {
    auto* ucs = dynamic_cast<QeDbUCSTableRecord*>(object.get());
    if (!ucs) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbUCSTableRecord::desc());
    // The origin is kept per orthographic type, so it is looked up by type, while the axes are
    // those of the base and are turned afterwards.
    origin = ucs->orthographicOrigin(static_cast<std::int16_t>(type));
    xAxis = ucs->xAxis();
    yAxis = ucs->yAxis();
  } else {
    // Without a base UCS the database holds the origins, one set for each space.
    origin = paper ? db->paperOrthoUcsOrigin(type) : db->orthoUcsOrigin(type);
    xAxis = QeGeVector3d(1, 0, 0);
    yAxis = QeGeVector3d(0, 1, 0);
  }
  qedbOrthographicAxes(type, xAxis, yAxis);
}

// An id that opens as another class throws, so callers may use the result without a null test.
QeDbScalePtr openScale(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbScale::desc());
  return scale;
}

// The object's extension-dictionary entry under the key as an xrecord;
// null when there is none, 'not that kind of class' for another class.
QeDbXrecordPtr extensionXrecord(const QeDbObject* object, const QeString& key, int mode) {
  // No dictionary, or an erased one, counts as no entry. An entry id that is present but cannot be
  // opened throws instead of giving null.
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull() || dictionaryId.isErased()) return QeDbXrecordPtr();
  QeDbObjectPtr opened = dictionaryId.openObjectOrThrow(QeDb::kForRead);
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
  const QeDbObjectId entry = dictionary->getIdAt(key);
  // The dictionary is let go before its entry is opened; the typed pointer must not be used after
  // this.
  opened.release();
  if (entry.isNull()) return QeDbXrecordPtr();
  QeDbObjectPtr record = entry.openObjectOrThrow(mode);
  QeDbXrecordPtr xrecord = QeDbXrecordPtr::cast(record.get());
  if (!xrecord) throw QeError_NotThatKindOfClass(record->classDescriptor(), QeDbXrecord::desc());
  return xrecord;
}

// Null passes through, so a failed lookup stays a null result, while a context of another class
// throws.
QeSmartPtr<QeDbAnnotationScale> asAnnotationScale(const QeDbObjectContextPtr& context) {
  if (!context) return QeSmartPtr<QeDbAnnotationScale>();
  QeSmartPtr<QeDbAnnotationScale> scale = QeSmartPtr<QeDbAnnotationScale>::cast(context.get());
  if (!scale) throw QeError_NotThatKindOfClass(context->classDescriptor(), QeDbAnnotationScale::desc());
  return scale;
}

// Shared by qedbViewInfoXrecord(), which creates the entry, and qedbViewInfoReferenceId(), which
// reads it.
const QeString kViewInfoKey(u"ADSK_XREC_VTRVIEWINFO");

}  // namespace

void qedbOrthographicUcsInModelSpace(QeDbDatabase* db, int type, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                     QeGeVector3d& yAxis) {
  orthographicUcs(db, type, false, origin, xAxis, yAxis);
}

void qedbOrthographicUcsInPaperSpace(QeDbDatabase* db, int type, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                     QeGeVector3d& yAxis) {
  orthographicUcs(db, type, true, origin, xAxis, yAxis);
}

QeDbObjectId qedbOrthographicUcs(QeDbDatabase* db, int type, bool paperSpace, QeGePoint3d& origin,
                                 QeGeVector3d& xAxis, QeGeVector3d& yAxis) {
  orthographicUcs(db, type, paperSpace, origin, xAxis, yAxis);
  // The database is known to be non-null here, since the call above throws otherwise. The id tells
  // the caller which base the axes came from, and isUcsOrthographic() later compares against it.
  return paperSpace ? db->getPUCSBASE() : db->getUCSBASE();
}

// Gives the first scale in the list's iteration order that reports itself as a unit scale, or null
// if there is no database, no list or no such scale. A list entry that is no scale throws.
QeDbScalePtr qedbFirstUnitScale(QeDbDatabase* db) {
  // Reading makes no scale list where the drawing has none.
  const QeDbObjectId listId = db ? db->scaleListDictionaryId(false) : QeDbObjectId();
  if (listId.isNull()) return QeDbScalePtr();
  QeDbObjectPtr object = listId.openObjectOrThrow(QeDb::kForRead);
  auto* list = dynamic_cast<QeDbDictionary*>(object.get());
  if (!list) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbDictionary::desc());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list, 1); it && !it->done(); it->next()) {
    QeDbScalePtr scale = openScale(it->objectId());
    if (scale->isUnitScale()) return scale;
  }
  return QeDbScalePtr();
}

// Finds the annotation scale an object refers to through the xrecord under the key. The xrecord
// holds the id of a scale object, while the context collection is searched by name, so the id is
// first turned into the scale's name. If there are several 340 groups, the last non-null one
// decides.
QeSmartPtr<QeDbAnnotationScale> qedbAnnotationScaleFromXrecord(const QeDbObject* object, const QeString& key) {
  QeDbDatabase* db = object->database();
  if (!db) return QeSmartPtr<QeDbAnnotationScale>();
  QeString name;
  if (QeDbXrecordPtr record = extensionXrecord(object, key, QeDb::kForRead))
    for (QeResBufPtr rb = record->rbChain(); rb; rb = rb->next())
      if (rb->restype() == 340) {
        const QeDbObjectId scaleId = rb->getObjectId(db);
        if (!scaleId.isNull()) name = openScale(scaleId)->name();
      }
  QeSmartPtr<QeDbObjectContextManager> manager = db->objectContextManager();
  QeDbObjectContextCollectionPtr scales =
      manager ? manager->contextCollection(QeString(kQeDbAnnotationScales)) : QeDbObjectContextCollectionPtr();
  if (!scales) return QeSmartPtr<QeDbAnnotationScale>();
  // A drawing just read may not have mirrored its scale list yet.
  if (scales->contextCount() == 0) qedbcore::syncAnnotationScales(db);
  // A name from the xrecord gets no fallback: if the collection lacks it, the result is null.
  if (!name.isEmpty()) return asAnnotationScale(scales->getContext(name));
  // Without a stored scale the choice falls in steps: the drawing's first unit scale by name, else
  // the name '1:1', then the collection's current context, then its first one. The result is null
  // only if that last step finds nothing.
  if (QeDbScalePtr unit = qedbFirstUnitScale(db)) name = unit->name();
  if (name.isEmpty()) name = QeString(u"1:1");
  if (QeDbObjectContextPtr context = scales->getContext(name)) return asAnnotationScale(context);
  if (QeDbObjectContextPtr context = scales->currentContext()) return asAnnotationScale(context);
  return asAnnotationScale(scales->firstContext());
}

// Hands the settings of a view to the graphics system. Null ids are not passed on, so the traits
// keep what they had for those. The lighting type is sent only while default lighting is on.
void qedbSetViewportTraits(const QeDbObject* object, const QeViInfo& info, QeGiViewportTraits& traits,
                           const QeDbObjectId& renderSettings) {
  if (!info.visualStyle.isNull()) traits.setVisualStyle(info.visualStyle);
  if (!info.sunId.isNull()) traits.setSun(info.sunId);
  if (!info.backgroundId.isNull()) traits.setBackground(info.backgroundId);
  traits.setDefaultLightingOn(info.defaultLightingOn);
  if (info.defaultLightingOn) traits.setDefaultLightingType(info.defaultLightingType);
  traits.setAmbientLightColor(info.ambientLightColor.entityColor());
  traits.setBrightness(info.brightness);
  traits.setContrast(info.contrast);
  if (QeDbDatabase* db = object->database()) {
    // The environment belongs to the drawing, not to the view, so an object outside a database
    // gets none.
    const QeDbObjectId environment = qedbRenderEnvironmentId(db);
    if (!environment.isErasedOrNull()) traits.setRenderEnvironment(environment);
  }
  if (!renderSettings.isErasedOrNull()) traits.setRenderSettings(renderSettings);
  QeGiToneOperatorParametersStatic tone;
  // The result is ignored on purpose of the code path: without an xrecord, tone keeps its
  // constructed values, and these are passed on.
  qedbReadToneOperatorXrecord(object, tone);
  traits.setToneOperatorParameters(tone);
}

// Only viewport traits are filled; traits of another kind are left alone. Without a database the
// render settings id is null and is skipped by the function above.
std::uint32_t QeDbViewTableRecord::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  if (auto* viewport = dynamic_cast<QeGiViewportTraits*>(traits)) {
    QeDbDatabase* db = database();
    qedbSetViewportTraits(this, *viewImpl(), *viewport, db ? qedbActiveRenderSettingsId(db) : QeDbObjectId());
  }
  return kDrawableNone;
}

// The reader leaves its argument alone when there is no xrecord, so defaults are put in here; the
// caller's old values would otherwise look like the record's.
void QeDbAbstractViewTableRecord::toneOperatorParameters(QeGiToneOperatorParameters& parameters) const {
  checkOpenForRead();
  if (!qedbReadToneOperatorXrecord(this, parameters)) parameters = QeGiToneOperatorParametersStatic();
}

const QeString& qedbToneOperatorInfoKey() {
  static const QeString key(u"ADSK_XREC_TONE_OPERATOR_INFO");
  return key;
}

// Returns false and changes nothing if the object has no such xrecord. Otherwise each known group
// sets its parameter, and a parameter without a group keeps the value the caller passed in. The
// group 40 value is delivered only when value40 is given.
bool qedbReadToneOperatorXrecord(const QeDbObject* object, QeGiToneOperatorParameters& parameters,
                                 double* value40) {
  QeDbXrecordPtr record = extensionXrecord(object, qedbToneOperatorInfoKey(), QeDb::kForRead);
  if (!record)
    return false;
  // Holds the colour being put together, starting from the caller's; it reaches the parameters
  // only once its groups are complete.
  QeEntityColor white = parameters.color();
  // A colour index is followed by its RGB and then a group passed over.
  enum { kAny, kRgb, kSkip } expect = kAny;
  for (QeResBufPtr rb = record->rbChain(); rb; rb = rb->next()) {
    // This group ends the colour. Its content is ignored whatever its code, and the colour read
    // before it is stored now. For 62, 420, 290 the 290 only triggers this step.
    if (expect == kSkip) {
      parameters.setColor(white);
      expect = kAny;
      continue;
    }
    // After a 62 the next item is read as the RGB value whatever its own code says.
    const int code = expect == kRgb ? 420 : rb->restype();
    // A group of the wrong type or out of range is passed over.
    try {
      switch (code) {
      case 40:
        if (value40)
          *value40 = rb->getDouble();
        break;
      case 70:
        parameters.setFlag1(rb->getInt16() != 0);
        break;
      case 71:
        parameters.setFlag2(rb->getInt16() != 0);
        break;
      case 72:
        parameters.setFlag3(rb->getInt16() != 0);
        break;
      case 73:
        parameters.setFlag4(rb->getInt16() != 0);
        break;
      case 41:
        parameters.setLevel1(rb->getDouble());
        break;
      case 42:
        parameters.setLevel2(rb->getDouble());
        break;
      case 43:
        parameters.setLevel3(rb->getDouble());
        break;
      case 74:
        parameters.setMode(static_cast<std::uint32_t>(rb->getInt16()));
        break;
      // 'continue' skips the reset of expect at the end of the loop, so the state carries over to
      // the next item. If reading throws, that reset does run and the sequence is given up.
      case 62:
        white.setPaletteIndex(rb->getInt16());
        expect = kRgb;
        continue;
      // Also reached by a 420 without a 62 before it. Only the low 24 bits are kept and the top
      // byte is set to 0xC2: 16744448, which is 0xFF8000, gives 0xC2FF8000. The RGB replaces the
      // palette index set just before.
      case 420:
        white =
            QeEntityColor(0xC2000000u | (static_cast<std::uint32_t>(rb->getInt32()) & 0xFFFFFFu));
        expect = kSkip;
        continue;
      case 291:
        parameters.setColor(white);
        break;
      default:
        break;
      }
    } catch (const QeError&) {
    }
    // Reached after plain groups and after a failed read, so one bad item cannot shift the meaning
    // of those that follow.
    expect = kAny;
  }
  // A colour at the very end has no group after it to pass over.
  if (expect == kSkip)
    parameters.setColor(white);
  return true;
}

// Without create, an existing xrecord is opened for reading, or null returned. With create, an
// xrecord that has no data yet is given four flags, all false; one that already has data is left
// as it is.
QeDbXrecordPtr qedbViewInfoXrecord(QeDbObject* object, bool create) {
  if (!create)
    return extensionXrecord(object, kViewInfoKey, QeDb::kForRead);
  QeDbXrecordPtr record = object->openExtensionXrecord(kViewInfoKey, 1);
  if (record && !record->rbChain()) {
    QeResBufChainBuilder flags;
    for (int code : {290, 292, 293, 294}) {
      QeResBufPtr rb = QeResBuf::newWithRestype(code);
      rb->setBool(false);
      flags.add(rb);
    }
    record->setFromRbChain(flags.head.get());
  }
  return record;
}

// Returns the first 330 group that stands before the 293 flag. A 330 after it is something else,
// so the search stops there. For 290, 330, 292, 293, 330 the first 330 is returned; for 290, 292,
// 293, 330 the result is null.
QeDbObjectId qedbViewInfoReferenceId(const QeDbViewTableRecord* record) {
  QeDbXrecordPtr info = extensionXrecord(record, kViewInfoKey, QeDb::kForRead);
  if (!info) return QeDbObjectId();
  for (QeResBufPtr rb = info->rbChain(); rb; rb = rb->next()) {
    if (rb->restype() == 293) break;
    if (rb->restype() == 330) return rb->getObjectId(record->database());
  }
  return QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Field lists

#define QEVW_MEMBER(member) QEFW_MEMBER(QeDbViewTableRecord, viewImpl, member)

namespace {

// The 'UCS associated' row sets this bit for the walk, and the DWG rows under onlyIf depend on it.
// The switch row must therefore stand before them in the table.
constexpr std::uint32_t kUcsSwitch = 0x1;

// The four view mode bits as they are in memory (DWG).
struct VwViewModeDwg {
  using Member = std::uint8_t;
  static constexpr const char* kName = "view mode";
  // Reads one bool for each of 0x1, 0x2, 0x4 and 0x10, in that order, and leaves the other bits of
  // the member, 0x8 among them, unchanged. Starting from 0, the bools true, false, false, true
  // give 0x11.
  static void dwgIn(std::uint8_t& mode, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    for (int bit : {0x1, 0x2, 0x4, 0x10}) mode = static_cast<std::uint8_t>(f->rdBool() ? (mode | bit) : (mode & ~bit));
  }
  // Must use the same bits in the same order as dwgIn(), as the bools carry no label in the file.
  static void dwgOut(const std::uint8_t& mode, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    for (int bit : {0x1, 0x2, 0x4, 0x10}) f->wrBool((mode & bit) != 0);
  }
};

// The paper-space state has no member of its own: it is bit 0x1 of the record flags.
struct VwPaperSpaceBit {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "paper space";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbViewTableRecordImpl* v = viewOf(w.object);
    const std::uint8_t flags = v->recordFlags();
    // Changes bit 0x1 alone; the other record flags were filled by the record's own part and must
    // survive.
    v->setRecordFlags(static_cast<std::uint8_t>(f->rdBool() ? (flags | 0x1) : (flags & ~0x1)));
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrBool(viewOf(w.object)->isPaperSpaceView());
  }
};

// The colour reads and writes its own DWG form, so the row only has to reach the right member.
struct VwAmbientDwg {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "ambient colour";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    viewOf(w.object)->ambientLightColor.readDwg(f);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    viewOf(w.object)->ambientLightColor.writeDwg(f);
  }
};

// Written, never read back.
struct VwSunKeeper {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "sun kept";
  // Writes the sun as a hard-owned id for the versions from AC1010 up to AC1018, where the table
  // has no proper sun field. On load the id is recovered from the SUNID round-trip entry instead.
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrHardOwnershipId(viewOf(w.object)->sunId);
  }
};

// A paper-space view goes out with the standard lens, whatever it holds.
struct VwLensDxf {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "lens";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbObject* o = w.object;
    const QeDbViewTableRecordImpl* v = viewOf(o);
    double lens = v->lensLength;
    // Only the written value changes; the member keeps what it held. A lens of 35.0 goes out as
    // 50.0, with a warning if the database has host services to give it to.
    if (v->isPaperSpaceView() && lens != 50.0) {
      if (QeDbDatabase* db = o->database())
        if (QeDbHostAppServices* host = db->appServices()) {
          QeString record = o->classDescriptor() ? o->classDescriptor()->className() : QeString();
          record += auditIdText(o->objectId());
          qedbLoadWarning(host, qedbFormatMessage(host, 801, record.c_str(), lens), QeDbWarningLoss::kNothingLost);
        }
      lens = 50.0;
    }
    // The group code comes from the table row, which is 42 for this field.
    f->wrDouble(s.dxf, lens, -1);
  }
};

// The UCS groups go out only with an associated UCS.
struct VwUcsDxf {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "UCS";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbViewTableRecordImpl* v = viewOf(w.object);
    if (!v->ucsAssociated) return;
    // A bag filer, or one asked to include defaults, gets the origin and axes even at their
    // default values. Other filers get each of them only when it differs from (0,0,0), (1,0,0) or
    // (0,1,0).
    const bool all = f->filerType() == QeDbFilerType::kBag || f->includesDefaultValues();
    if (all || v->ucsOrigin != QeGePoint3d(0, 0, 0)) f->wrPoint3d(110, v->ucsOrigin, 16);
    if (all || v->ucsXAxis != QeGeVector3d(1, 0, 0)) f->wrVector3d(111, v->ucsXAxis, 16);
    if (all || v->ucsYAxis != QeGeVector3d(0, 1, 0)) f->wrVector3d(112, v->ucsYAxis, 16);
    // Type and elevation are written without a default test, and the two ids through the optional
    // form.
    f->wrInt16(79, static_cast<std::int16_t>(v->orthographicView));
    f->wrDouble(146, v->elevation, -1);
    f->wrObjectIdOpt(345, v->namedUcsId);
    f->wrObjectIdOpt(346, v->baseUcsId);
  }
};

// A DXF read puts the render mode straight into the member, past setRenderMode(). This hook runs
// the value through the setter once the fields are done.
const QeDbFieldHook kRenderModeCheck{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                       viewOf(o)->setRenderMode(viewOf(o)->renderMode);
                                     }};

// These limit a row to full DXF, or to full DXF and R12 alike. Rows without them, with a DWG kind
// and -1 as group code, are the DWG ones.
#define QEVW_DXF(step) qefw::only(kQeDbFieldDxf, step)
#define QEVW_FILES(step) qefw::only(kQeDbFieldDxf | kQeDbFieldR12, step)

// DWG in its own order; both DXF forms begin with the named view up to
// its view mode, DXF after the record's own part.
const QeDbDescribedFields& namedViewFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace b = qefwband;
  // The order of rows is the order in the file, so moving a DWG row changes the format. A member
  // may appear twice, once with its DWG kind and once with its DXF group code. Where writing needs
  // a condition, as for the lens and the UCS, a read-only row does the reading and a separate kind
  // does the writing. The version bands must agree with saveRoundTripData(), which covers the
  // versions that a band shuts out.
  static const QeDbFieldEntry entries[] = {
      qefw::value("height", T::kDouble, K::kBD, -1, QEVW_MEMBER(viewHeight)),
      qefw::value("width", T::kDouble, K::kBD, -1, QEVW_MEMBER(viewWidth)),
      qefw::value("center", T::kPoint2d, K::k2RD, -1, QEVW_MEMBER(viewCenter)),
      qefw::value("target", T::kPoint3d, K::k3BD, -1, QEVW_MEMBER(viewTarget)),
      qefw::value("direction", T::kVector3d, K::k3BD, -1, QEVW_MEMBER(viewDirection)),
      qefw::value("twist", T::kAngle, K::kBD, -1, QEVW_MEMBER(twistAngle)),
      qefw::value("lens", T::kDouble, K::kBD, -1, QEVW_MEMBER(lensLength)),
      qefw::value("front clip", T::kDouble, K::kBD, -1, QEVW_MEMBER(frontClipDistance)),
      qefw::value("back clip", T::kDouble, K::kBD, -1, QEVW_MEMBER(backClipDistance)),
      qefw::value<VwViewModeDwg>("view mode", -1, QEVW_MEMBER(viewMode)),
      qefw::in(b::kAfterAC1014, qefw::value("render mode", T::kUInt8, K::kRC, -1, QEVW_MEMBER(renderMode))),
      qefw::in(b::kAfterAC1018, qefw::value("background", T::kId, K::kSoftPointer, -1, QEVW_MEMBER(backgroundId))),
      qefw::in(b::kAfterAC1018, qefw::value("visual style", T::kId, K::kHardPointer, -1, QEVW_MEMBER(visualStyle))),
      qefw::in(b::kAfterAC1018, qefw::value("default lighting", T::kBool, K::kB, -1, QEVW_MEMBER(defaultLightingOn))),
      qefw::in(b::kAfterAC1018, qefw::value("lighting type", T::kUInt8, K::kRC, -1, QEVW_MEMBER(defaultLightingType))),
      qefw::in(b::kAfterAC1018, qefw::value("brightness", T::kDouble, K::kBD, -1, QEVW_MEMBER(brightness))),
      qefw::in(b::kAfterAC1018, qefw::value("contrast", T::kDouble, K::kBD, -1, QEVW_MEMBER(contrast))),
      qefw::in(b::kAfterAC1018, qefw::ofObject<VwAmbientDwg>("ambient colour")),
      qefw::in(b::kAfterAC1018, qefw::value("sun", T::kId, K::kHardOwner, -1, QEVW_MEMBER(sunId))),
      qefw::ofObject<VwPaperSpaceBit>("paper space"),
      qefw::in(b::kAfterAC1014, qefw::switchOn("UCS associated", K::kB, kUcsSwitch, T::kBool, QEVW_MEMBER(ucsAssociated))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("UCS origin", T::kPoint3d, K::k3BD, -1, QEVW_MEMBER(ucsOrigin)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("UCS x axis", T::kVector3d, K::k3BD, -1, QEVW_MEMBER(ucsXAxis)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("UCS y axis", T::kVector3d, K::k3BD, -1, QEVW_MEMBER(ucsYAxis)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("elevation", T::kDouble, K::kBD, -1, QEVW_MEMBER(elevation)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("orthographic type", T::kInt32, K::kBS, -1, QEVW_MEMBER(orthographicView)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("named UCS", T::kId, K::kHardPointer, -1, QEVW_MEMBER(namedUcsId)))),
      qefw::onlyIf(kUcsSwitch, qefw::in(b::kAfterAC1014, qefw::value("base UCS", T::kId, K::kHardPointer, -1, QEVW_MEMBER(baseUcsId)))),
      qefw::in(b::kAfterAC1018, qefw::value("camera plottable", T::kBool, K::kB, -1, QEVW_MEMBER(cameraPlottable))),
      qefw::in(b::kAfterAC1018, qefw::value("live section", T::kId, K::kSoftPointer, -1, QEVW_MEMBER(liveSectionId))),
      qefw::in(qefwband::kFromAC1010UpToAC1018, qefw::ofObject<VwSunKeeper>("sun kept")),
      QEVW_DXF(qefw::part(qedbRecordOwnPartFields())),
      qefw::only(kQeDbFieldR12, qefw::part(qedbRecordFields())),
      QEVW_FILES(qefw::value("height", T::kDouble, K::kNone, 40, QEVW_MEMBER(viewHeight))),
      QEVW_FILES(qefw::value("center", T::kPoint2d, K::kNone, 10, QEVW_MEMBER(viewCenter))),
      QEVW_FILES(qefw::value("width", T::kDouble, K::kNone, 41, QEVW_MEMBER(viewWidth))),
      QEVW_FILES(qefw::value("direction", T::kVector3d, K::kNone, 11, QEVW_MEMBER(viewDirection))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::value("target", T::kPoint3d, K::kNone, 12, QEVW_MEMBER(viewTarget)))),
      QEVW_FILES(qefw::readOnly(qefw::value("lens", T::kDouble, K::kNone, 42, QEVW_MEMBER(lensLength)))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::ofObject<VwLensDxf>("lens", 42))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::value("front clip", T::kDouble, K::kNone, 43,
                                                      QEVW_MEMBER(frontClipDistance)))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::value("back clip", T::kDouble, K::kNone, 44,
                                                      QEVW_MEMBER(backClipDistance)))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::value("twist", T::kAngle, K::kNone, 50, QEVW_MEMBER(twistAngle)))),
      QEVW_DXF(qefw::in(b::kAfterAC1021, qefw::value("sun", T::kId, K::kNone, 361, QEVW_MEMBER(sunId), W::kNotDefault))),
      QEVW_FILES(qefw::in(b::kFromAC1005, qefw::value<qefwkind::ViewModeDxf>("view mode", 71, QEVW_MEMBER(viewMode)))),
      QEVW_DXF(qefw::in(b::kAfterAC1014, qefw::value("render mode", T::kUInt8, K::kNone, 281, QEVW_MEMBER(renderMode)))),
      QEVW_DXF(qefw::in(b::kAfterAC1014, qefw::value("UCS associated", T::kBool, K::kNone, 72, QEVW_MEMBER(ucsAssociated)))),
      QEVW_DXF(qefw::in(b::kAfterAC1018, qefw::value("camera plottable", T::kBool, K::kNone, 73, QEVW_MEMBER(cameraPlottable)))),
      QEVW_DXF(qefw::in(b::kAfterAC1018, qefw::value("background", T::kId, K::kNone, 332, QEVW_MEMBER(backgroundId), W::kNotDefault))),
      QEVW_DXF(qefw::in(b::kAfterAC1018, qefw::value("live section", T::kId, K::kNone, 334, QEVW_MEMBER(liveSectionId), W::kNotDefault))),
      QEVW_DXF(qefw::in(b::kAfterAC1018, qefw::value("visual style", T::kId, K::kNone, 348, QEVW_MEMBER(visualStyle), W::kNotDefault))),
      QEVW_DXF(qefw::in(b::kAfterAC1014, qefw::ofObject<VwUcsDxf>("UCS", 110))),
      QEVW_DXF(qefw::readOnly(qefw::value("UCS origin", T::kPoint3d, K::kNone, 110, QEVW_MEMBER(ucsOrigin)))),
      QEVW_DXF(qefw::readOnly(qefw::value("UCS x axis", T::kVector3d, K::kNone, 111, QEVW_MEMBER(ucsXAxis)))),
      QEVW_DXF(qefw::readOnly(qefw::value("UCS y axis", T::kVector3d, K::kNone, 112, QEVW_MEMBER(ucsYAxis)))),
      QEVW_DXF(qefw::readOnly(qefw::value("orthographic type", T::kInt32, K::kNone, 79, QEVW_MEMBER(orthographicView)))),
      QEVW_DXF(qefw::readOnly(qefw::value("elevation", T::kDouble, K::kNone, 146, QEVW_MEMBER(elevation)))),
      QEVW_DXF(qefw::readOnly(qefw::value("named UCS", T::kId, K::kNone, 345, QEVW_MEMBER(namedUcsId)))),
      QEVW_DXF(qefw::readOnly(qefw::value("base UCS", T::kId, K::kNone, 346, QEVW_MEMBER(baseUcsId)))),
      QEVW_DXF(qefw::finish("render mode check", kRenderModeCheck)),
  };
  // Built once and shared by the three list functions below, which only pick their own steps from
  // it.
  static const QeDbDescribedFields fields({"AcDbViewTableRecord", "VIEW", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

#undef QEVW_DXF
#undef QEVW_FILES

}  // namespace

const QeDbFieldStepList& QeDbViewTableRecord::dwgFieldList() { return namedViewFields().dwg(); }
const QeDbFieldStepList& QeDbViewTableRecord::dxfFieldList() { return namedViewFields().dxf(); }
const QeDbFieldStepList& QeDbViewTableRecord::dxfR12FieldList() { return namedViewFields().r12(); }

#undef QEVW_MEMBER

// The part common to symbol table records comes first in the stream, then the view's own fields.
// writeDwgFields() keeps the same order.
void QeDbViewTableRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  qedbrecord::readDwgFields(this, filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbViewTableRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  qedbrecord::writeDwgFields(this, filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

// Begins with the object's own groups, and a non-zero result or the end of the data stops there.
// The common record fields follow, then the view's. This calls QeDbObject directly and walks the
// record fields itself, so the class between them must not be called as well or its groups would
// be read twice.
int QeDbViewTableRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0 || filer->atEOF()) return rc;
  qedbFieldsReadDxf(qedbRecordBaseFields().dxf(), this, filer);
  if (!filer->atEOF()) qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

// Same three steps as the reader: object, common record fields, view fields.
void QeDbViewTableRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(qedbRecordBaseFields().dxf(), this, filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// Passes both lists to the shared reader, the R12 one and the full DXF one.
int QeDbViewTableRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  qedbrecord::readDxfR12Fields(this, filer, dxfR12FieldList(), dxfFieldList());
  return 0;
}

// One list is enough here, because the R12 rows include the record's fields as a part of their
// own.
void QeDbViewTableRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}

// A class descriptor exists only while the class is registered, so a repeated call does nothing.
void qedbViewRecordsInitClasses() {
  if (QeDbViewTableRecord::desc()) return;
  QeDbViewTableRecord::rxInit();
}

// The counterpart, just as harmless to repeat: without a descriptor there is nothing to take back.
void qedbViewRecordsUninitClasses() {
  if (!QeDbViewTableRecord::desc()) return;
  QeDbViewTableRecord::rxUninit();
}
