/*
 * Keeps a dimension's link to the objects its points follow, files it, audits it and passes object
 * notifications on to an evaluation watcher. The field list near the end drives the filing: in DWG
 * its flags entry says which of the four point references follow, and each is then read as a whole
 * chain. In DXF the references arrive group by group, and m_dxf remembers between calls which one
 * is being filled. The start hook resets that state, the flags group must come before the first
 * reference, and readDxfFields finally turns the recorded result into its return code and clears
 * the state.
 */
#include "database/dimensions/QeDbDimAssoc.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "kernel/QeError.h"

namespace {

// The value of a group whose code is read already.
void skipValue(QeDbDxfFiler* f) {
  // The code has been consumed, so it is put back and the group is then read whole; otherwise the
  // reader would no longer stand at the start of the next group.
  f->pushBackItem();
  f->readRb();
}

// The name the files carry in front of every reference in a chain, which differs from the run-time
// class name registered below. DXF reading insists on it, while DWG reading passes over it.
const QeString kPointRefClass(u"AcDbOsnapPointRef");

// The cast is unchecked: the object must be a QeDbDimAssoc. The implementation comes back
// non-const even from a const object, so reading and writing hooks can share this.
QeDbDimAssocImpl* assocOf(const QeDbObject* o) { return static_cast<const QeDbDimAssoc*>(o)->assocImpl(); }

// A count read from the data, bounded by what is left of it.
int checkedCount(QeDbDwgFiler* filer, int minElementBytes) {
  return qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), minElementBytes);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbDimAssoc, QeDbObject, u"AcDbDimAssoc", (qedbMakeWithImpl<QeDbDimAssoc, QeDbDimAssocImpl>))

// ---------------------------------------------------------------------------
// Sub-entity paths

void QeDbSubentPathData::clear() {
  ids.clear();
  subentType = 0;
  gsMarker = 0;
  xrefHandles.clear();
}

// Replaces whatever the path held. With a count of 0 the type, marker and handles are not in the
// data and keep their cleared values, the counterpart of the early return in dwgOut.
void QeDbSubentPathData::dwgIn(QeDbDwgFiler* filer) {
  clear();
  // An id takes at least a byte of references.
  const int count = checkedCount(filer, 1);
  if (count == 0) return;
  ids.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back(filer->rdSoftPointerId());
  subentType = filer->rdInt32();
  gsMarker = filer->rdInt32();
  // A handle text takes at least its length.
  const int handles = checkedCount(filer, 1);
  xrefHandles.reserve(static_cast<std::size_t>(handles));
  for (int i = 0; i < handles; ++i) xrefHandles.push_back(QeDbHandle::fromString(filer->rdString()));
}

// A path without ids is written as the single count 0, so a type, marker or handles set on it are
// not filed. The order here must stay that of dwgIn.
void QeDbSubentPathData::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrInt32(static_cast<std::int32_t>(ids.size()));
  if (ids.empty()) return;
  for (const QeDbObjectId& id : ids) filer->wrSoftPointerId(id);
  filer->wrInt32(subentType);
  filer->wrInt32(gsMarker);
  filer->wrInt32(static_cast<std::int32_t>(xrefHandles.size()));
  for (const QeDbHandle& handle : xrefHandles) filer->wrString(handle.toString());
}

// No counts are written: the reader appends each id and handle as its group arrives, so the order
// of the groups is the order of the path. The caller's codes keep the main and the intersection
// path apart.
void QeDbSubentPathData::dxfOut(QeDbDxfFiler* filer, int idCode, int typeCode, int markerCode, int handleCode) const {
  if (ids.empty()) return;
  for (const QeDbObjectId& id : ids) filer->wrObjectId(idCode, id);
  filer->wrInt16(typeCode, static_cast<std::int16_t>(subentType));
  filer->wrInt32(markerCode, gsMarker);
  for (const QeDbHandle& handle : xrefHandles) filer->wrString(handleCode, handle.toString());
}

// ---------------------------------------------------------------------------
// Point references

namespace {
// The constructor is protected, so the object is made through the QeRxObjectImpl template.
QeRxObjectPtr makeOsnapPointRef() {
  return QeRxObjectPtr(QeRxObjectImpl<QeDbOsnapPointRef>::createObject().get());
}
}  // namespace

// The base has pure virtual methods and therefore registers no factory; only the derived class can
// be created.
QEDB_DEFINE_MEMBERS(QeDbPointRef, QeRxObject, u"QeDbPointRef", nullptr)
QEDB_DEFINE_MEMBERS(QeDbOsnapPointRef, QeDbPointRef, u"QeDbOsnapPointRef", &makeOsnapPointRef)

QeDbOsnapPointRefPtr QeDbOsnapPointRef::createObject() { return qedbCreateObject<QeDbOsnapPointRef>(); }

QeDbOsnapPointRef::~QeDbOsnapPointRef() {
  // Unlinked one by one, so a long chain does not recurse; a link someone
  // else holds as well keeps the rest of its chain.
  QeDbOsnapPointRefPtr next = std::move(lastPointRef);
  // A count of 1 means next is the only holder. Its own link is moved out before it is let go, so
  // its destructor finds an empty chain: with B and C behind this one, B goes first, then C. At a
  // shared link the loop stops and only this one hold on it is given up.
  while (next && next->referenceCount() == 1) {
    QeDbOsnapPointRefPtr after = std::move(next->lastPointRef);
    next = std::move(after);
  }
}

int QeDbOsnapPointRef::depth() const {
  int n = 1;
  for (const QeDbOsnapPointRef* r = lastPointRef.get(); r; r = r->lastPointRef.get()) ++n;
  return n;
}

// Reads the chain in a loop, so its length costs no stack. The old chain has to go first, because
// the loop returns without touching lastPointRef when no further level is announced.
void QeDbOsnapPointRef::readDwgFields(QeDbDwgFiler* filer) {
  lastPointRef.release();
  QeDbOsnapPointRef* ref = this;
  for (int level = 1;; ++level) {
    // Not compared with anything, but it must be read to reach the type byte behind it.
    filer->rdString();  // the class name
    ref->osnapType = filer->rdUInt8();
    ref->mainObject.dwgIn(filer);
    ref->nearParameter = filer->rdDouble();
    ref->point = filer->rdPoint3d();
    // The second path is in the data only for types 6 and 11, so the type has to be read before
    // this test. Clearing first keeps a path from an earlier read from surviving under a type such
    // as 1.
    ref->intersectionObject.clear();
    if (ref->hasIntersection()) ref->intersectionObject.dwgIn(filer);
    if (!filer->rdBool()) return;
    // Tested only once another level is announced: a chain of exactly 64 is read in full, and the
    // announcement of a 65th throws before anything is created for it.
    if (level >= kQeDbMaxPointRefDepth) throw QeError(eQeInvalidInput);
    // Linked before it is filled, so its parent owns it and a read that throws further on leaks
    // nothing.
    ref->lastPointRef = createObject();
    ref = ref->lastPointRef.get();
  }
}

// Writes the links outermost first, each followed by a flag that tells readDwgFields whether to go
// round again.
void QeDbOsnapPointRef::writeDwgFields(QeDbDwgFiler* filer) const {
  for (const QeDbOsnapPointRef* ref = this; ref; ref = ref->lastPointRef.get()) {
    filer->wrString(kPointRefClass);
    filer->wrUInt8(static_cast<std::uint8_t>(ref->osnapType));
    ref->mainObject.dwgOut(filer);
    filer->wrDouble(ref->nearParameter);
    filer->wrPoint3d(ref->point);
    if (ref->hasIntersection()) ref->intersectionObject.dwgOut(filer);
    filer->wrBool(ref->lastPointRef != nullptr);
  }
}

// Group 1 opens each link and group 75 closes it, with 1 announcing that the next group 1 is
// nested in this link. Nested links use the same codes, so this order alone shows the reader where
// a reference belongs.
void QeDbOsnapPointRef::writeDxfFields(QeDbDxfFiler* filer) const {
  for (const QeDbOsnapPointRef* ref = this; ref; ref = ref->lastPointRef.get()) {
    filer->wrString(1, kPointRefClass);
    filer->wrInt16(72, static_cast<std::int16_t>(ref->osnapType));
    ref->mainObject.dxfOut(filer, 331, 73, 91, 301);
    filer->wrDouble(40, ref->nearParameter);
    filer->wrPoint3d(10, ref->point);
    if (ref->hasIntersection()) ref->intersectionObject.dxfOut(filer, 332, 74, 92, 302);
    filer->wrInt16(75, ref->lastPointRef ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------
// Implementation

std::int32_t QeDbDimAssocImpl::associativityFlags() const {
  // Worked out from the references present, so it cannot disagree with them: references at
  // positions 0 and 2 give 1 + 4 = 5.
  std::int32_t flags = 0;
  for (int i = 0; i < 4; ++i)
    if (m_pointRefs[static_cast<std::size_t>(i)]) flags |= 1 << i;
  return flags;
}

void QeDbDimAssocImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr dimension;
  // A return of 0 means the dimension opened and nothing is wrong. A null id is reported just like
  // an id that does not open.
  if (!m_dimension.isNull() && m_dimension.openObject(dimension, QeDb::kForRead) == 0) return;
  QeDbObjectPtr self;
  // Opened only to name the association in the report; without an id of its own, self stays null.
  if (!objectId().isNull()) objectId().openObject(self, QeDb::kForRead, true);
  QeDbDatabase* db = database();
  auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 665, auditIdText(m_dimension).c_str()),
                                 qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
  auditInfo->addErrorsFound(1);
  // Without fixing, the error is counted and reported but the association stays as it is.
  if (!auditInfo->isFixing()) return;
  // Erased in place, without the erase notifications.
  setErasedFlag(true);
  auditInfo->addErrorsFixed(1);
}

void QeDbDimAssocImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Erased for AC1009 and older in any case, and up to AC1015 when round-trip saving is off. An
  // AC1014 save with round trip on gets past this test, while the same save with it off ends here.
  if (version <= QeDbVersion::kAC1009 || (!qedbSaveRoundTrip(database()) && version <= QeDbVersion::kAC1015)) {
    object->erase(true);
    return;
  }
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // Older DXF files know no association: it travels as a proxy.
  if (version > QeDbVersion::kAC1014 || saveArg == 0) return;
  // Reached only for versions after AC1009 up to AC1014 with a nonzero saveArg; an AC1015 save
  // with round trip on keeps the real object.
  qedbReplaceWithProxyForSave(object, saveArg, version);
}

// ---------------------------------------------------------------------------
// Public class

QeDbDimAssoc::QeDbDimAssoc(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbDimAssoc::~QeDbDimAssoc() = default;
QeSmartPtr<QeDbDimAssoc> QeDbDimAssoc::createObject() { return qedbCreateObject<QeDbDimAssoc>(); }

QeDbObjectId QeDbDimAssoc::dimensionId() const {
  checkOpenForRead();
  return assocImpl()->m_dimension;
}

// Stores the id only: it is not checked, and the association is not attached to the dimension as a
// reactor here.
void QeDbDimAssoc::setDimensionId(const QeDbObjectId& id) {
  checkOpenForWrite();
  assocImpl()->m_dimension = id;
}

bool QeDbDimAssoc::isTransSpatial() const {
  checkOpenForRead();
  return assocImpl()->m_transSpatial;
}

std::uint8_t QeDbDimAssoc::rotatedDimensionType() const {
  checkOpenForRead();
  return assocImpl()->m_rotatedDimensionType;
}

std::int32_t QeDbDimAssoc::associativityFlags() const {
  checkOpenForRead();
  return assocImpl()->associativityFlags();
}

// The pointer is borrowed from the association, so it should not be kept across a setPointRef for
// the same position.
const QeDbOsnapPointRef* QeDbDimAssoc::pointRef(int index) const {
  checkOpenForRead();
  if (index < 0 || index > 3) throw QeError(eQeInvalidIndex);
  return assocImpl()->m_pointRefs[static_cast<std::size_t>(index)].get();
}

// Passing null empties the position, which also clears its bit in associativityFlags.
void QeDbDimAssoc::setPointRef(int index, QeDbOsnapPointRefPtr ref) {
  checkOpenForWrite();
  if (index < 0 || index > 3) throw QeError(eQeInvalidIndex);
  assocImpl()->m_pointRefs[static_cast<std::size_t>(index)] = std::move(ref);
}

// ---------------------------------------------------------------------------
// Notifications: handed to the association's evaluation watcher as an
// event number, of which this system registers none.

namespace {

// The watcher receives these as event numbers counted from 0 in this order, so a new event belongs
// at the end.
enum WatchEvent { kGraphicsModified, kOpenedForModify, kCopied, kErased };

// While the drawing is read or converted the watched objects are not yet
// what they will be: no event reaches the watcher.
bool quiet(const QeDbObject* assoc) {
  const QeDbDatabase* db = assoc->database();
  // An association without a database is not quiet, and its events go through.
  return db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db));
}

void forward(QeDbDimAssoc* assoc, WatchEvent event) { QeDbEvalWatcherPE::notifyEvent(assoc, event); }

}  // namespace

// Dropped while the notifying object is being undone. The open check comes first in each of these
// handlers, so it runs even for events that are then dropped.
void QeDbDimAssoc::modifiedGraphics(const QeDbObject* object) {
  checkOpenForNotify();
  if (quiet(this) || (object && object->isBeingUndone())) return;
  forward(this, kGraphicsModified);
}

// Unlike its neighbours, this one looks at the association's own undo state, not at that of the
// object.
void QeDbDimAssoc::openedForModify(const QeDbObject*) {
  checkOpenForNotify();
  if (quiet(this) || isBeingUndone()) return;
  forward(this, kOpenedForModify);
}

void QeDbDimAssoc::copied(const QeDbObject*, const QeDbObject*) {
  checkOpenForNotify();
  if (quiet(this)) return;
  forward(this, kCopied);
}

// The flag is not passed on, so the watcher gets the same event whichever value it has and must
// look at the object itself to tell the cases apart.
void QeDbDimAssoc::erased(const QeDbObject* object, bool) {
  checkOpenForNotify();
  if (quiet(this) || (object && object->isBeingUndone())) return;
  forward(this, kErased);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEDA_MEMBER(member) QEFW_MEMBER(QeDbDimAssoc, assocImpl, member)

// The flags are not kept: bit n says that point reference n follows (the
// walk's flags for the references; the DXF read state for the groups the
// list leaves to the class).
#define QEDA_POINT(i) qefw::present(1u << (i), QEDA_MEMBER(m_pointRefs[i]))
struct DwgFlags {
  static constexpr qefw::FileBit kBits[] = {QEDA_POINT(0), QEDA_POINT(1), QEDA_POINT(2), QEDA_POINT(3)};
};
// The same four bits plus an entry that covers the whole value: the read keeps it in m_dxf.flags,
// where openPointRef looks up which position comes next.
struct DxfFlags {
  static constexpr qefw::FileBit kBits[] = {QEDA_POINT(0), QEDA_POINT(1), QEDA_POINT(2), QEDA_POINT(3),
                                            qefw::field(~0u, QEDA_MEMBER(m_dxf.flags), 0)};
};
#undef QEDA_POINT

// The references the flags before them mark, each a whole chain.
struct PointRefs {
  using Member = std::array<QeDbOsnapPointRefPtr, 4>;
  static constexpr const char* kName = "point references";
  // The chains follow each other without a position number, so the flags entry must have been
  // walked before. With flags 5, the first chain goes to position 0 and the second to position 2.
  static void dwgIn(Member& refs, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (!(walk.flags & (1u << i))) continue;
      refs[i] = QeDbOsnapPointRef::createObject();
      refs[i]->readDwgFields(f);
    }
  }
  // Writes in position order and skips exactly the positions whose flag bit is clear, which keeps
  // data and flags in step.
  static void dwgOut(const Member& refs, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    for (const auto& ref : refs)
      if (ref) ref->writeDwgFields(f);
  }
};

// Serves writing only; when reading DXF, the same groups go to pointRefGroup.
const QeDbFieldHook kDxfPointRefsHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
  for (const auto& ref : assocOf(o)->m_pointRefs)
    if (ref) ref->writeDxfFields(f);
}};

// Each read starts with no current reference and lastIndex at -1; a leftover from an earlier read
// would send the first group 1 to the wrong place.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  assocOf(o)->m_dxf = QeDbDimAssocImpl::DxfRead();
}};

// Opens the next point reference at a group 1: the nested one announced by
// a 75, else the next position the flags name.
void openPointRef(QeDbDimAssocImpl* a, QeDbDxfFiler* f) {
  // Reading the name also consumes the group's value. The error is only recorded here, and
  // pointRefGroup then skips the groups that follow.
  if (f->rdStringValue() != kPointRefClass) {
    a->m_dxf.result = eQeInvalidInput;
    return;
  }
  QeDbOsnapPointRef* current = a->m_dxf.current;
  // A nested reference exists only because a 75 announced it, so it takes precedence over the next
  // position. After a 1 and a 75 with value 1, the next 1 moves current inwards and depth from 1
  // to 2.
  if (current && current->lastPointRef) {
    a->m_dxf.current = current->lastPointRef.get();
    ++a->m_dxf.depth;
    return;
  }
  // With flags 5, the first search starts at 0 and takes it, the second passes over 1 and takes 2,
  // and a third runs to 4 and is refused. Flags of 0 refuse even the first reference.
  int index = a->m_dxf.lastIndex + 1;
  while (index < 4 && !(a->m_dxf.flags & (1 << index))) ++index;
  if (index >= 4) {
    a->m_dxf.result = eQeInvalidInput;
    return;
  }
  a->m_dxf.lastIndex = index;
  auto& slot = a->m_pointRefs[static_cast<std::size_t>(index)];
  slot = QeDbOsnapPointRef::createObject();
  // A bare pointer: the slot, or the parent link for nested references, owns the object.
  a->m_dxf.current = slot.get();
  a->m_dxf.depth = 1;
}

// Receives the groups the field list does not claim. Every path has to consume the value of its
// group, also on errors, or the reader would lose its place.
void pointRefGroup(QeDbObject* o, QeDbDxfFiler* f, int code) {
  QeDbDimAssocImpl* a = assocOf(o);
  // After the first error the remaining groups are skipped, so the rest of the object can still be
  // read and the first error is the one returned.
  if (a->m_dxf.result != 0) {
    skipValue(f);
    return;
  }
  if (code == 1) {
    openPointRef(a, f);
    return;
  }
  QeDbOsnapPointRef* ref = a->m_dxf.current;
  // A group that comes before any group 1 has no reference to go to. Its value is skipped first,
  // then the error is recorded.
  if (!ref) {
    skipValue(f);
    a->m_dxf.result = eQeInvalidInput;
    return;
  }
  switch (code) {
    case 10: ref->point = f->rdPoint3d(); break;
    case 40: ref->nearParameter = f->rdDouble(); break;
    case 72: ref->osnapType = f->rdInt16(); break;
    case 73: ref->mainObject.subentType = f->rdInt16(); break;
    case 74: ref->intersectionObject.subentType = f->rdInt16(); break;
    case 91: ref->mainObject.gsMarker = f->rdInt32(); break;
    case 92: ref->intersectionObject.gsMarker = f->rdInt32(); break;
    case 301: ref->mainObject.xrefHandles.push_back(QeDbHandle::fromString(f->rdStringValue())); break;
    case 302: ref->intersectionObject.xrefHandles.push_back(QeDbHandle::fromString(f->rdStringValue())); break;
    case 331: ref->mainObject.ids.push_back(f->rdObjectId()); break;
    case 332: ref->intersectionObject.ids.push_back(f->rdObjectId()); break;
    case 75:
      // A 0 ends the chain at this reference, and the next group 1 then looks for a new position.
      if (f->rdInt16() == 0) break;
      // The nested reference becomes current at the next group 1.
      if (ref->lastPointRef) break;
      // The same limit as in DWG: a reference at depth 64 may not announce another one.
      if (a->m_dxf.depth >= kQeDbMaxPointRefDepth) {
        a->m_dxf.result = eQeInvalidInput;
        break;
      }
      ref->lastPointRef = QeDbOsnapPointRef::createObject();
      break;
    default: skipValue(f); break;
  }
}

}  // namespace

// In DWG order; DXF names the dimension first.
const QeDbDescribedFields& qedbDimAssocFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The flags entries stand before the references because reading depends on them. In DXF the
  // dimension's 330 moves in front of the flags' 90, and the references come last, through the
  // hook.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbDimAssoc"),
      qefw::start("read state", kDxfStartHook),
      qefw::only(kQeDbFieldDwg, qefw::ofObject<qefwkind::FileBits<DwgFlags, K::kBL>>("associativity flags")),
      qefw::only(kQeDbFieldDxf, qefw::ofObject<qefwkind::FileBits<DxfFlags, K::kBL>>("associativity flags", 90)),
      qefw::value("trans-space", T::kBool, K::kB, 70, QEDA_MEMBER(m_transSpatial)),
      qefw::value("rotated dimension type", T::kUInt8, K::kRC, 71, QEDA_MEMBER(m_rotatedDimensionType)),
      qefw::dxfBefore("associativity flags",
                      qefw::value("dimension", T::kId, K::kSoftPointer, 330, QEDA_MEMBER(m_dimension))),
      qefw::value<PointRefs>("point references", -1, QEDA_MEMBER(m_pointRefs)),
      qefw::hook("point references", kDxfPointRefsHook),
  };
  // The last argument hands group codes that no entry claims to pointRefGroup.
  static const QeDbDescribedFields fields({"AcDbDimAssoc", "DIMASSOC", entries, pointRefGroup});
  return fields;
}

// ---------------------------------------------------------------------------
// Filing

int QeDbDimAssoc::readDxfFields(QeDbDxfFiler* filer) {
  // The base class runs the whole field walk, during which errors in the references are only noted
  // in m_dxf. A failure of the walk itself is returned first.
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  const int result = assocImpl()->m_dxf.result;
  // Cleared after the result is copied, because current points into a reference chain and would
  // dangle once setPointRef replaced that chain.
  assocImpl()->m_dxf = QeDbDimAssocImpl::DxfRead();
  return result;
}

void qedbDimAssocInitClasses() {
  // A second call does nothing. The base QeDbPointRef is registered before the class derived from
  // it, and the function below takes them down in reverse.
  if (QeDbDimAssoc::desc()) return;
  QeDbDimAssoc::rxInit();
  QeDbPointRef::rxInit();
  QeDbOsnapPointRef::rxInit();
}

void qedbDimAssocUninitClasses() {
  if (!QeDbDimAssoc::desc()) return;
  QeDbOsnapPointRef::rxUninit();
  QeDbPointRef::rxUninit();
  QeDbDimAssoc::rxUninit();
}
