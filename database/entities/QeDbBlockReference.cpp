/*
 * Places a block in a drawing by position, scale, rotation and normal, and turns those four fields
 * into a matrix and back. A reference to an annotative block may also hold one placement per
 * annotation scale, so getters, setters and transforms must keep the fields and the default
 * scale's placement in step. Attributes hang off the reference as a container in world
 * coordinates, closed by a sequence end, and follow it when it moves or is copied. The block
 * record lists its references; a changed reference joins that list on close, or in the restore
 * step after a load. Exploding either collects loose pieces or clones the block's contents into a
 * target block.
 */
#include "database/entities/QeDbBlockReference.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/entities/hatch/QeDbHatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXData.h"
#include "database/entities/objects/QeDbAcadItems.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbAuditInfo.h"
#include "database/core/QeDbMessages.h"
#include "kernel/QeRxDictionary.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Creation function given to the class macro below, so that newInstance on the class descriptor
// yields the object together with its implementation part.
QeRxObjectPtr makeReference() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockReference, QeDbBlockReferenceImpl>::createInstance());
}

// Compares exactly: a normal that is off by rounding takes the route through the plane matrices.
bool isDefaultNormal(const QeGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }

// The tolerance grows with the lengths: two axes of length 1000 pass with a dot product of up to
// 1e-4. A zero axis passes here and has to be refused by a later check, as the scale test in
// qedbDecomposeBlockTransform does. A NaN component fails the comparison, so it counts as not
// perpendicular.
bool isPerpendicular(const QeGeVector3d& a, const QeGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  if (la == 0.0 || lb == 0.0) return true;
  return std::fabs(a.dotProduct(b)) <= 1e-10 * la * lb;
}

// Blocks being exploded on this thread: a block that holds a reference to
// itself (directly or through others) is not entered twice.
thread_local std::vector<QeDbStub*> t_exploding;

// Callers must test `entered` before they go on. A guard that found its stub already listed
// removes nothing when it ends, so the outer guard's entry stays until the outer explode is done.
struct ExplodeGuard {
  QeDbStub* stub;
  bool entered = false;
  explicit ExplodeGuard(QeDbStub* s) : stub(s) {
    if (std::find(t_exploding.begin(), t_exploding.end(), s) != t_exploding.end()) return;
    t_exploding.push_back(s);
    entered = true;
  }
  ~ExplodeGuard() {
    if (entered) t_exploding.erase(std::find(t_exploding.begin(), t_exploding.end(), stub));
  }
};

// The reference's per-scale placements; null for a plain reference.
QeDbContextDataSet* placementSetOf(const QeDbBlockReferenceImpl* r) {
  // A set with no entries counts as none, so callers can take a non-null result to mean at least
  // one placement.
  QeDbContextDataManager* manager = r->contextData();
  QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  return set && set->count() > 0 ? set : nullptr;
}

// The placement of the current annotation scale; null without one.
QeDbBlkRefObjectContextData* currentPlacement(const QeDbBlockReference* reference) {
  // The set is tested first, so a plain reference does not go on to look up context data. Null
  // here tells callers to work on the reference's own fields.
  if (!placementSetOf(reference->referenceImpl())) return nullptr;
  const QeSmartPtr<QeDbObjectContextData> data = reference->currentContextData();
  return dynamic_cast<QeDbBlkRefObjectContextData*>(data.get());
}

}  // namespace

// The origin as well must be finite.
bool qedbDecomposeBlockTransform(const QeGeMatrix3d& m, QeDbBlockPlacement& out) {
  // The scale factors are the lengths of the matrix's axis columns, so they start out without
  // signs. On refusal `out` is not touched.
  QeGeVector3d cx = m.getCsXAxis(), cy = m.getCsYAxis(), cz = m.getCsZAxis();
  QeGeScale3d s(cx.length(), cy.length(), cz.length());
  // Must come before the divisions by sx and sz below: a zero, infinite or NaN length would spread
  // into the normal and the rotation.
  if (!qedbIsValidScale(s.sx) || !qedbIsValidScale(s.sy) || !qedbIsValidScale(s.sz)) return false;
  const QeGePoint3d position = m.getCsOrigin();
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  QeGeMatrix3d axes = m;
  axes.entry[0][3] = axes.entry[1][3] = axes.entry[2][3] = 0.0;
  // Lengths cannot show a mirror, so the determinant's sign puts it on x alone. The factors may
  // therefore differ from those that built the matrix: scale (1, -1, 1) without rotation comes
  // back as (-1, 1, 1) with rotation pi, which gives the same matrix.
  if (axes.det() <= 0.0) s.sx = -s.sx;
  cx = cx * (1.0 / s.sx);
  cz = cz * (1.0 / s.sz);
  QeGeVector3d normal = cz;
  qedbNormalizeInPlace(normal);
  QeGeVector3d xInPlane = cx;
  // The rotation is measured in the plane of the new normal, with x already divided by its signed
  // factor; otherwise a mirrored block would come out half a turn off.
  xInPlane.transformBy(QeGeMatrix3d::worldToPlane(normal));
  double rotation = std::atan2(xInPlane.y, xInPlane.x);
  // atan2 answers between -pi and pi; negative angles are lifted by a full turn, so -pi/2 becomes
  // 3pi/2.
  if (rotation < 0.0) rotation += kTwoPi;
  out = QeDbBlockPlacement{s, position, normal, rotation};
  return true;
}

// Looks at one item and puts it back, so the object's own readDxf still meets its handle. The
// result is null at the end of the file or when the next group is not 5.
QeDbHandle qedbPeekDxfFollowerHandle(QeDbDxfFiler* filer) {
  QeDbHandle handle;
  if (filer->atEOF()) return handle;
  if (filer->nextItem() == 5) handle = filer->rdHandle();
  filer->pushBackItem();
  return handle;
}

// Looks up the id for the peeked handle and passes both on. Without a database or a handle the id
// stays null, and the overload below treats the object as one that nothing has named yet.
QeDbObjectPtr qedbLoadDxfFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls) {
  const QeDbHandle handle = qedbPeekDxfFollowerHandle(filer);
  const QeDbObjectId id = db && !handle.isNull() ? db->objectIdOfHandle(handle, false) : QeDbObjectId();
  return qedbLoadDxfFollower(filer, db, cls, handle, id);
}

// The object enters the database before its fields are read, so it has its id during the read.
// With a null `db` it is read without being added. A class that makes no instance gives null, and
// nothing is consumed from the filer.
QeDbObjectPtr qedbLoadDxfFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls, QeDbHandle handle,
                                  const QeDbObjectId& idOfHandle) {
  QeDbObjectPtr object;
  object = cls->newInstance();
  if (!object) return object;
  if (db) {
    QeDbStub* existing = handle.isNull() ? nullptr : idOfHandle.stub();
    if (existing && !existing->object()) {
      // Named before it was read (a forward reference): the stub waits for it.
      existing->bindObject(object.get());
      object->checkOpenForWrite(false, true);
    } else {
      // A handle taken by another object gives the next free one.
      db->addObject(object.get(), QeDbObjectId(), existing ? QeDbHandle() : handle);
    }
  }
  // The read's own write check answers from the addition's.
  const QeDbWriteChecked checked(object.get());
  // A failing read is raised as QeError with the read's code. By then the object has already been
  // added to or bound in the database, so a caller that catches the error has to deal with it
  // there.
  const int rc = object->readDxf(filer);
  if (rc != 0) throw QeError(rc);
  return object;
}

QEDB_DEFINE_MEMBERS(QeDbBlockReference, QeDbEntity, u"AcDbBlockReference", makeReference)

// ---------------------------------------------------------------------------
// Helpers

bool qedbIsValidScale(double s) {
  // Negative factors are valid, since they mean a mirror; zero, NaN, infinity and magnitudes at or
  // beyond the two bounds are not. Code that divides by a scale factor relies on this test.
  const double a = std::fabs(s);
  return std::isfinite(s) && a > 1e-15 && a < 1e99;
}

// Replaces each bad factor on its own and keeps the good ones: (0, 2, 3) becomes (1, 2, 3). With
// an auditor the finding goes to its report, otherwise to the load warnings; without an auditor or
// a database the repair is silent.
void qedbCheckScaleOnLoad(QeDbBlockReference* reference, QeAuditInfo* audit) {
  QeDbBlockReferenceImpl* r = reference->referenceImpl();
  QeGeScale3d& s = r->m_scale;
  if (qedbIsValidScale(s.sx) && qedbIsValidScale(s.sy) && qedbIsValidScale(s.sz)) return;
  // The text is made before the repair, so the report shows the factors as they were read.
  const QeString value = qedbBlkFormat(u"Scale has zero component (%g %g %g)", s.sx, s.sy, s.sz);
  if (audit) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(reference, value, QeString(u"Scale must have no zero components"), QeString(u"1.0"));
  } else if (QeDbDatabase* db = r->database()) {
    // The warning names the reference: a drawing has many.
    qedbLoadWarning(db->appServices(), auditObjectText(reference) + QeString(u": ") + value,
                    QeDbWarningLoss::kNothingLost);
  }
  if (!qedbIsValidScale(s.sx)) s.sx = 1.0;
  if (!qedbIsValidScale(s.sy)) s.sy = 1.0;
  if (!qedbIsValidScale(s.sz)) s.sz = 1.0;
}

// Two flags choose the form. Both set: all factors are 1 and nothing follows. Second alone: x is
// 1, and y and z follow with 1 as their default. First alone: one raw value serves all three.
// Neither: x is raw, and y and z follow with x as their default. The order of reads must match
// qedbWriteScaleDwg.
QeGeScale3d qedbReadScaleDwg(QeDbDwgFiler* filer) {
  const bool b1 = filer->rdBool();
  const bool b2 = filer->rdBool();
  QeGeScale3d s;
  if (b1 && b2) return QeGeScale3d(1.0, 1.0, 1.0);
  if (!b1 && b2) {
    s.sx = 1.0;
    s.sy = filer->rdDefaultDouble(1.0);
    s.sz = filer->rdDefaultDouble(1.0);
    return s;
  }
  s.sx = filer->rdRawDouble();
  if (b1) {
    s.sy = s.sz = s.sx;
  } else {
    s.sy = filer->rdDefaultDouble(s.sx);
    s.sz = filer->rdDefaultDouble(s.sx);
  }
  return s;
}

// Picks the shortest form the reader understands. (1, 1, 1) writes two true flags and no numbers;
// (2, 2, 2) writes true, false and one raw 2; (2, 3, 2) writes two false flags, raw 2, then 3 and
// 2 against the default 2. The comparisons are exact, so a factor just off 1 is written out and
// not rounded away.
void qedbWriteScaleDwg(QeDbDwgFiler* filer, const QeGeScale3d& s) {
  if (s.sx != 1.0) {
    const bool same = s.sx == s.sy && s.sy == s.sz;
    filer->wrBool(same);
    filer->wrBool(false);
    filer->wrRawDouble(s.sx);
    if (!same) {
      filer->wrDefaultDouble(s.sy, s.sx);
      filer->wrDefaultDouble(s.sz, s.sx);
    }
  } else {
    const bool ones = s.sy == 1.0 && s.sz == 1.0;
    filer->wrBool(ones);
    filer->wrBool(true);
    if (!ones) {
      filer->wrDefaultDouble(s.sy, 1.0);
      filer->wrDefaultDouble(s.sz, 1.0);
    }
  }
}

// A missing database or a block table that cannot be opened gives a null id and raises nothing, so
// callers see one answer for "no such block".
QeDbObjectId qedbBlockIdFromName(const QeString& name, QeDbDatabase* db) {
  if (!db) return QeDbObjectId();
  QeDbObjectPtr object;
  if (db->blockTableId().openObject(object) != 0 || !object) return QeDbObjectId();
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
  return table ? table->getIdAt(name) : QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Implementation

QeDbBlockReferenceImpl::QeDbBlockReferenceImpl() : QeEntitySeqEndContainer(8) {}

QeDbBlockReferenceImpl::~QeDbBlockReferenceImpl() = default;

// The side data owns the held extended data until settlePendingXData hands it on. That method
// clears the pointer after the hand-over, which keeps this destructor from deleting the same store
// twice.
QeDbBlockReferenceSideData::~QeDbBlockReferenceSideData() { delete pendingXData; }

// settlePendingXData casts the side data to this type without a check, so a class that overrides
// this must return the same type or one derived from it.
QeDbObjectSideData* QeDbBlockReferenceImpl::newSideData() const { return new QeDbBlockReferenceSideData; }

QeDbBlockReferenceImpl* QeDbBlockReferenceImpl::getImpl(const QeDbBlockReference* reference) {
  return reference ? reference->referenceImpl() : nullptr;
}

// The container takes attributes and classes derived from them. While the attribute class is not
// registered its descriptor is null and everything is refused.
bool QeDbBlockReferenceImpl::isAllowed(const QeRxClass* cls) const {
  return cls && QeDbAttribute::desc() && cls->inheritsFrom(QeDbAttribute::desc());
}

// There are three outcomes: the record, null when there is no id or it cannot be opened, and
// eQeNotThatKindOfClass raised when the id names an object of another class. Callers that must not
// fail, such as isAnnotative and blockTransform, catch that error.
QeSmartPtr<QeDbBlockTableRecord> QeDbBlockReferenceImpl::openBlockTableRecord() const {
  if (m_blockId.isNull()) return QeSmartPtr<QeDbBlockTableRecord>();
  QeDbObjectPtr object;
  if (m_blockId.openObject(object) != 0 || !object) return QeSmartPtr<QeDbBlockTableRecord>();
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

bool QeDbBlockReferenceImpl::isAnnotative() const {
  try {
    QeSmartPtr<QeDbBlockTableRecord> record = openBlockTableRecord();
    return record && qedbblock::isAnnotative(record.get());
  } catch (const QeError&) {
    return false;
  }
}

// Scales first, then carries the block into the reference's plane, then turns it about the normal.
// `scaleData` replaces rotation, scale and position by those of one annotation scale; the normal
// is shared by all scales and comes from the field.
QeGeMatrix3d QeDbBlockReferenceImpl::blockTransform(const QeDbObjectContextData* scaleData) const {
  double rotation = m_rotation;
  QeGeScale3d scale = m_scale;
  QeGePoint3d position = m_position;
  if (const auto* data = dynamic_cast<const QeDbBlkRefObjectContextData*>(scaleData)) {
    // A scale's position is kept in the reference's own plane.
    const QeDbBlkRefObjectContextDataImpl* d = data->blkRefImpl();
    rotation = d->m_rotation;
    scale = QeGeScale3d(d->m_scaleX, d->m_scaleY, d->m_scaleZ);
    position = d->m_position;
    if (!isDefaultNormal(normalField())) position.transformBy(QeGeMatrix3d::planeToWorld(normalField()));
  }
  QeGeMatrix3d m = QeGeMatrix3d::rotation(rotation, normalField()) * QeGeMatrix3d::planeToWorld(normalField()) *
                   QeGeMatrix3d::scaling(scale);
  // The position overwrites the translation column and is not multiplied in, because it is already
  // a world point.
  m.entry[0][3] = position.x;
  m.entry[1][3] = position.y;
  m.entry[2][3] = position.z;
  QeSmartPtr<QeDbBlockTableRecord> record;
  try {
    record = openBlockTableRecord();
  } catch (const QeError&) {
  }
  if (record) {
    // The block's base point is moved to the origin before anything else, so it lands on the
    // position. With base point (1, 1, 0), scale 2, no rotation and position (10, 0, 0), block
    // point (1, 1, 0) goes to (10, 0, 0) and (2, 1, 0) to (12, 0, 0). When the record cannot be
    // had, the matrix comes without this step.
    const QeGePoint3d origin = qedbblock::origin(record.get());
    if (!origin.isEqualTo(QeGePoint3d::kOrigin))
      m = m * QeGeMatrix3d::translation(QeGePoint3d::kOrigin - origin);
  }
  return m;
}

// Inverse of toWorld. The field holds a world point while the per-scale placements and setNormal
// work in the plane, so values crossing between them go through one of these two.
QeGePoint3d QeDbBlockReferenceImpl::positionInEcs() const {
  QeGePoint3d p = m_position;
  if (!isDefaultNormal(normalField())) p.transformBy(QeGeMatrix3d::worldToPlane(normalField()));
  return p;
}

QeGePoint3d QeDbBlockReferenceImpl::toWorld(const QeGePoint3d& inPlane) const {
  QeGePoint3d p = inPlane;
  if (!isDefaultNormal(normalField())) p.transformBy(QeGeMatrix3d::planeToWorld(normalField()));
  return p;
}

// Moves each scale's placement by the matrix but leaves the reference's own fields alone; the
// caller updates those afterwards.
void QeDbBlockReferenceImpl::transformContextData(const QeGeMatrix3d& matrix) {
  QeDbContextDataSet* set = placementSetOf(this);
  if (!set) return;
  QeGeVector3d origin;
  try {
    if (QeSmartPtr<QeDbBlockTableRecord> record = openBlockTableRecord())
      origin = qedbblock::origin(record.get()) - QeGePoint3d::kOrigin;
  } catch (const QeError&) {
  }
  for (int i = 0; i < set->count(); ++i) {
    auto* data = dynamic_cast<QeDbBlkRefObjectContextData*>(set->entryAt(i).data.get());
    if (!data) continue;
    QeDbBlockPlacement placement;
    // The trailing translation cancels the base point shift inside blockTransform, so the
    // decomposed position is the insertion point itself. A placement whose result cannot be
    // decomposed is skipped and stays as it was.
    if (!qedbDecomposeBlockTransform(matrix * blockTransform(data) * QeGeMatrix3d::translation(origin), placement))
      continue;
    QeDbBlkRefObjectContextDataImpl* d = data->blkRefImpl();
    QeGePoint3d inPlane = placement.position;
    // The point is stored in the plane of the new normal. It reads back correctly once the caller
    // has stored that same normal in the reference.
    if (!isDefaultNormal(placement.normal)) inPlane.transformBy(QeGeMatrix3d::worldToPlane(placement.normal));
    d->m_position = inPlane;
    d->m_rotation = placement.rotation;
    d->m_scaleX = placement.scale.sx;
    d->m_scaleY = placement.scale.sy;
    d->m_scaleZ = placement.scale.sz;
  }
}

void QeDbBlockReferenceImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // The attribute container takes part once the reference is in a database.
  if (stub()) QeEntitySeqEndContainer::saveRoundTripData(saveArg, version);
}

void QeDbBlockReferenceImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  auto* reference = static_cast<QeDbBlockReference*>(object);
  // Extended data held aside goes into the common store first, so that the base restore and the
  // lookup of the ACAD list work on one store.
  reference->settlePendingXData();
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  // The "ACAD" list as that restore left it: nothing below changes it.
  QeResBufPtr acad;
  if (!qedbTakeRestoredAcad(object, acad)) acad = xdataFor(object, QeStaticString(u"ACAD"));
  QeDbDatabase* db = database();
  // During a load the container's restore is left out here; this call covers restores made outside
  // a load.
  if (db && !db->isBeingLoaded()) QeEntitySeqEndContainer::restoreAfterLoad(loadArg, version);
  // A reference of an annotative block: its own fields are its default
  // scale's placement, whatever that scale's stored data says. One with no
  // scale data at all takes the drawing's current scale.
  if (isAnnotative()) {
    const QeDbContextDataSet* set = qedbContextDataSetOf(object, QeStaticString(kQeDbAnnotationScales), false);
    QeSmartPtr<QeDbObjectContextData> data = set ? set->defaultData() : QeSmartPtr<QeDbObjectContextData>();
    if (data) {
      data->copyFromEntity(reference);
    } else if (db) {
      const QeRxObjectPtr held = db->cannoscaleObject();
      auto* current = dynamic_cast<QeDbObjectContext*>(held.get());
      QeDbObjectContextPEPtr pe = qedbObjectContextPE(object);
      if (current && pe && !pe->hasContext(object, current)) pe->addContext(object, current);
    }
  }
  // A file that does not list the reference in its block leaves it unregistered.
  try {
    registerInBlock();
  } catch (const QeError&) {
  }
  // Older files keep hatches as references to blocks of their pieces. The
  // DWG reader is still inside the object here: only restores outside it
  // may put another object in the reference's place.
  if (loadArg == 1 || !db || !db->isBeingLoaded()) {
    // This may give the reference's place in the drawing to a hatch. The stub is therefore asked
    // for again before the annotative step, which needs a reference that is still in its database.
    qedbRestoreHatchFromReference(reference, acad.get());
    // A damaged decomposition leaves the reference as it was read.
    if (stub()) {
      try {
        qedbannot::recomposeAnnotative(reference, loadArg, version);
      } catch (const QeError&) {
      }
    }
  }
}

// Can be called repeatedly: a reference already listed, outside a database or without a block
// returns at once. If the block cannot be opened for write, the flag stays clear and a later close
// tries again.
void QeDbBlockReferenceImpl::registerInBlock() {
  if (isRegistered() || !stub() || m_blockId.isNull()) return;
  QeDbObjectPtr block;
  if (m_blockId.openObject(block, QeDb::kForWrite) == 0 && block) {
    if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get()))
      setRegistered(qedbblock::addBlockReference(record.get(), objectId()));
  }
}

// ---------------------------------------------------------------------------
// Public class

QeDbBlockReference::QeDbBlockReference(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbBlockReference::~QeDbBlockReference() = default;

QeSmartPtr<QeDbBlockReference> QeDbBlockReference::createObject() { return qedbCreateObject<QeDbBlockReference>(); }

QeDbObjectId QeDbBlockReference::blockTableRecord() const {
  checkOpenForRead();
  return referenceImpl()->m_blockId;
}

bool QeDbBlockReference::isAnnotative() const {
  checkOpenForRead();
  return referenceImpl()->isAnnotative();
}

// Moves the reference from the old block's list to the new one's. A reference that has no id yet
// cannot be listed, so for it the id is just stored and onClose does the registering later.
void QeDbBlockReference::setBlockTableRecord(const QeDbObjectId& id) {
  checkOpenForWrite();
  QeDbBlockReferenceImpl* r = referenceImpl();
  if (id == r->m_blockId) return;
  const QeDbObjectId self = r->objectId();
  if (!r->m_blockId.isNull() && !self.isNull()) {
    QeDbObjectPtr old;
    // The last argument admits an erased block, so that an erased record also loses the entry for
    // this reference.
    if (r->m_blockId.openObject(old, QeDb::kForWrite, true) == 0 && old) {
      if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(old.get()))
        qedbblock::removeBlockReference(record.get(), self);
    }
  }
  r->m_blockId = id;
  // The flag speaks of the block held in the field, so it is cleared as soon as the field changes
  // and set again when the new block has taken the id.
  r->setRegistered(false);
  r->adoptDatabaseOf(id);
  if (id.isNull() || self.isNull()) return;
  QeDbObjectPtr block;
  if (id.openObject(block, QeDb::kForWrite) == 0 && block) {
    if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get()))
      r->setRegistered(qedbblock::addBlockReference(record.get(), self));
  }
}

QeGePoint3d QeDbBlockReference::position() const {
  checkOpenForRead();
  const QeDbBlockReferenceImpl* r = referenceImpl();
  const QeDbBlkRefObjectContextData* data = currentPlacement(this);
  // The default placement mirrors the fields, so the field answers directly. Another scale keeps
  // its point in the reference's plane and has to be carried into the world.
  if (!data || data->isDefault()) return r->m_position;
  return r->toWorld(data->blkRefImpl()->m_position);
}

// The current scale's placement takes the point; the fields only when that
// placement is the default one (or there is none).
void QeDbBlockReference::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  QeDbBlockReferenceImpl* r = referenceImpl();
  if (QeDbBlkRefObjectContextData* data = currentPlacement(this)) {
    QeGePoint3d inPlane = position;
    if (!isDefaultNormal(r->normalField())) inPlane.transformBy(QeGeMatrix3d::worldToPlane(r->normalField()));
    data->blkRefImpl()->m_position = inPlane;
    if (!data->isDefault()) return;
  }
  r->m_position = position;
}

QeGeScale3d QeDbBlockReference::scaleFactors() const {
  checkOpenForRead();
  return referenceImpl()->m_scale;
}

// All checks come before the first assignment, so an error leaves the factors as they were.
void QeDbBlockReference::setScaleFactors(const QeGeScale3d& scale) {
  checkOpenForWrite();
  if (!qedbIsValidScale(scale.sx) || !qedbIsValidScale(scale.sy) || !qedbIsValidScale(scale.sz))
    throw QeError(eQeInvalidInput);
  QeSmartPtr<QeDbBlockTableRecord> record = referenceImpl()->openBlockTableRecord();
  if (record && qedbblock::scalingMode(record.get()) == 1) {
    // Magnitudes are compared, so a mirror is allowed on a block that demands uniform scaling: (2,
    // -2, 2) passes and (2, 2, 3) raises.
    const double x = std::fabs(scale.sx), y = std::fabs(scale.sy), z = std::fabs(scale.sz);
    if (std::fabs(x - y) > 1e-10 || std::fabs(y - z) > 1e-10) throw QeError(eQeCannotScaleNonUniformly);
  }
  referenceImpl()->m_scale = scale;
  // Each scale's placement grows by the inverse of its scale's factor.
  QeDbContextDataSet* set = placementSetOf(referenceImpl());
  for (int i = 0; set && i < set->count(); ++i) {
    auto* data = dynamic_cast<QeDbBlkRefObjectContextData*>(set->entryAt(i).data.get());
    double factor = 0.0;
    // A placement whose factor is unknown, zero, negative or NaN is skipped, which keeps the
    // divisions below valid. For a scale of 2 and a factor of 0.5 the placement gets 4.
    if (!data || data->scaleFactor(factor) != 0 || !(factor > 0.0)) continue;
    QeDbBlkRefObjectContextDataImpl* d = data->blkRefImpl();
    d->m_scaleX = scale.sx / factor;
    d->m_scaleY = scale.sy / factor;
    d->m_scaleZ = scale.sz / factor;
  }
}

double QeDbBlockReference::rotation() const {
  checkOpenForRead();
  return referenceImpl()->m_rotation;
}

void QeDbBlockReference::setRotation(double angle) {
  checkOpenForWrite();
  // The angle is normalised before it is stored, so the placement and the field receive the same
  // value. As with the position, the field changes when the current placement is the default one
  // or there is none.
  qedbNormalizeAngle(angle);
  if (QeDbBlkRefObjectContextData* data = currentPlacement(this)) {
    data->blkRefImpl()->m_rotation = angle;
    if (!data->isDefault()) return;
  }
  referenceImpl()->m_rotation = angle;
}

QeGeVector3d QeDbBlockReference::normal() const {
  checkOpenForRead();
  return referenceImpl()->normalField();
}

void QeDbBlockReference::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // The negated comparison refuses a zero or tiny vector, and the finite test refuses NaN and
  // infinity; the division below needs both.
  if (!std::isfinite(length) || !(length > 1e-10)) throw QeError(eQeInvalidInput);
  QeDbBlockReferenceImpl* r = referenceImpl();
  // The in-plane point has to be taken while the old normal is still stored. It is kept and the
  // world position is worked out anew, so the reference swings with its plane. Per-scale
  // placements are held in the plane already and need no change.
  const QeGePoint3d inPlane = r->positionInEcs();
  r->setNormalField(normal * (1.0 / length));
  QeGePoint3d p = inPlane;
  if (!isDefaultNormal(r->normalField())) p.transformBy(QeGeMatrix3d::planeToWorld(r->normalField()));
  r->m_position = p;
}

QeGeMatrix3d QeDbBlockReference::blockTransform() const {
  checkOpenForRead();
  return referenceImpl()->blockTransform();
}

// Differs from blockTransform when the current annotation scale is not the default one: then that
// scale's placement is used. A default placement falls back to the fields, which are taken to hold
// the same values.
QeGeMatrix3d QeDbBlockReference::blockTransformForScale() const {
  checkOpenForRead();
  QeSmartPtr<QeDbObjectContextData> data = currentContextData();
  const auto* scaled = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(data.get());
  return referenceImpl()->blockTransform(scaled && !scaled->isDefault() ? scaled : nullptr);
}

bool QeDbBlockReference::isRegistered() const {
  checkOpenForRead();
  return referenceImpl()->isRegistered();
}

// A matrix whose axes are degenerate would give zero, infinite or NaN scale
// factors: it is refused like one whose axes are not perpendicular.
int QeDbBlockReference::setBlockTransform(const QeGeMatrix3d& matrix) {
  // Refusals come back as codes, but a block id of another class still raises from
  // openBlockTableRecord. Perpendicular axes are demanded because a scale, a rotation and a normal
  // cannot express a shear.
  const QeGeVector3d x = matrix.getCsXAxis(), y = matrix.getCsYAxis(), z = matrix.getCsZAxis();
  if (!isPerpendicular(x, y) || !isPerpendicular(y, z) || !isPerpendicular(x, z)) return eQeInvalidInput;
  checkOpenForWrite();
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeSmartPtr<QeDbBlockTableRecord> record = r->openBlockTableRecord();
  if (record && qedbblock::scalingMode(record.get()) == 1 && !matrix.isUniScaledOrtho())
    return eQeCannotScaleNonUniformly;
  QeGeMatrix3d m = matrix;
  if (record) {
    const QeGePoint3d origin = qedbblock::origin(record.get());
    // Undoes the base point shift that blockTransform puts in, so the decomposed position is where
    // the base point lands. Without it, setting a matrix just read from blockTransform would move
    // a block whose base point is not the origin.
    if (!origin.isEqualTo(QeGePoint3d::kOrigin)) m = m * QeGeMatrix3d::translation(origin - QeGePoint3d::kOrigin);
  }
  QeDbBlockPlacement placement;
  if (!qedbDecomposeBlockTransform(m, placement)) return eQeInvalidInput;
  // The fields change after all checks have passed. The per-scale placements are not touched here;
  // qedbBlockReferenceCopy depends on that, as it has moved them before.
  r->m_scale = placement.scale;
  r->m_position = placement.position;
  r->setNormalField(placement.normal);
  r->m_rotation = placement.rotation;
  return 0;
}

// ---------------------------------------------------------------------------
// Attributes

QeDbObjectIteratorPtr QeDbBlockReference::attributeIterator() const {
  checkOpenForRead();
  return referenceImpl()->newIterator(true, true);
}

QeDbObjectId QeDbBlockReference::appendAttribute(QeDbAttribute* attribute) {
  checkOpenForWrite();
  const QeDbObjectId id = referenceImpl()->appendEntity(attribute);
  // When the container returns no id, the attribute's own id is given, so the caller still learns
  // which object it is.
  return id.isNull() && attribute ? attribute->impl()->objectId() : id;
}

QeDbObjectId QeDbBlockReference::sequenceEndId() const {
  checkOpenForRead();
  return referenceImpl()->sequenceEndId();
}

QeSmartPtr<QeDbSequenceEnd> QeDbBlockReference::openSequenceEnd(int mode) const {
  checkOpenForRead();
  return referenceImpl()->openSequenceEnd(mode);
}

// ---------------------------------------------------------------------------
// Geometry

int QeDbBlockReference::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  if (!referenceImpl()->openBlockTableRecord()) return eQeNotApplicable;
  const QeGeMatrix3d m = blockTransformForScale();
  origin = m.getCsOrigin();
  // The normal comes from the transformed axes and not from the field, so a negative factor on x
  // or y alone turns it against the stored normal.
  normal = m.getCsXAxis().crossProduct(m.getCsYAxis());
  qedbNormalizeInPlace(normal);
  return 0;
}

// Works on the fields directly instead of decomposing a full block transform, which lets the signs
// of the y and z factors survive. New values are computed first and stored once they are known to
// be valid.
int QeDbBlockReference::transformByImpl(const QeGeMatrix3d& matrix) {
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbBlockReferenceImpl* r = referenceImpl();
  r->openBlockTableRecord();  // eQeNotThatKindOfClass for a block id of another class
  const QeGeScale3d old = r->m_scale;
  const bool xPositive = old.sx > 0.0;
  QeGeVector3d x = std::fabs(r->m_rotation) <= 1e-10
                       ? QeGeVector3d(old.sx, 0.0, 0.0)
                       : QeGeVector3d(old.sx * std::cos(r->m_rotation), old.sx * std::sin(r->m_rotation), 0.0);
  // These two vectors serve for their lengths alone, so the rotation can be left out: a uniform
  // matrix stretches all directions alike.
  QeGeVector3d y(0.0, old.sy, 0.0);
  QeGeVector3d z(0.0, 0.0, old.sz);
  QeGeMatrix3d k = matrix * QeGeMatrix3d::planeToWorld(r->normalField());
  // The translation is cleared because the vectors are directions; it still reaches the position
  // through the full matrix.
  k.entry[0][3] = k.entry[1][3] = k.entry[2][3] = 0.0;
  x.transformBy(k);
  y.transformBy(k);
  z.transformBy(k);
  // Removes rounding from repeated rotations: a length of 1.000000001 becomes exactly 1. Drift
  // would otherwise build up, and the DWG writer's exact comparison with 1 would fail.
  auto snap = [](double v) { return std::fabs(v - 1.0) <= 1e-8 ? 1.0 : v; };
  QeGeScale3d s(snap(x.length()), snap(y.length()), snap(z.length()));
  // Lengths have lost the signs; y and z take theirs back from the old factors, while x is settled
  // below together with the rotation.
  if (!(old.sy > 0.0)) s.sy = -s.sy;
  if (!(old.sz > 0.0)) s.sz = -s.sz;
  QeGePoint3d position = r->m_position;
  position.transformBy(matrix);
  QeGeVector3d normal = r->normalField();
  normal.transformBy(matrix);
  // A singular matrix would leave zero scales and no normal: nothing changes.
  if (!qedbIsValidScale(s.sx) || !qedbIsValidScale(s.sy) || !qedbIsValidScale(s.sz) || !(normal.length() > 1e-10))
    return eQeInvalidInput;
  normal = normal * (1.0 / normal.length());
  QeGeVector3d xInPlane = x;
  xInPlane.transformBy(QeGeMatrix3d::worldToPlane(normal));
  double rotation = std::atan2(xInPlane.y, xInPlane.x);
  const double det = matrix.det();
  // The x vector includes the old sign, so its angle is half a turn off whenever the new x factor
  // is negative. Mirroring scale 1, rotation 0 by diag(-1, 1, 1) gives x = (-1, 0, 0) and an angle
  // of pi; the added pi makes 2pi, which wraps to 0, and sx becomes -1.
  if ((xPositive && det < 0.0) || (!xPositive && det >= 0.0)) {
    rotation += std::numbers::pi;
    s.sx = -s.sx;
  }
  if (rotation < 0.0) rotation += kTwoPi;
  if (rotation >= kTwoPi) rotation -= kTwoPi;
  // The scales' placements are read with the old normal, so they go first.
  r->transformContextData(matrix);
  r->m_scale = s;
  r->m_position = position;
  r->setNormalField(normal);
  r->m_rotation = rotation;
  // Attributes are stored in world coordinates and do not pass through the block transform, so
  // each has to be moved by the same matrix.
  for (QeDbObjectIteratorPtr it = r->newIterator(true, true); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(QeDb::kForWrite);
    if (QeDbEntityPtr entity = QeDbEntity::cast(object.get())) entity->transformBy(matrix);
  }
  transformXData(matrix);
  return 0;
}

// A copy of the reference placed by matrix x its block transform, with
// copies of its attributes transformed by the matrix. Only the checks of the
// block transform apply.
int qedbBlockReferenceCopy(const QeDbBlockReference* source, const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) {
  QeDbObjectPtr made;
  // Made from the source's own class, so a derived reference yields a copy of its own kind.
  made = source->classDescriptor()->newInstance();
  QeDbBlockReferencePtr clone = QeDbBlockReference::cast(made.get());
  if (!clone) return eQeNotApplicable;
  QeDbBlockReferenceImpl* c = clone->referenceImpl();
  const QeDbBlockReferenceImpl* r = source->referenceImpl();
  clone->setPropertiesFrom(source, false);
  c->m_position = r->m_position;
  c->m_scale = r->m_scale;
  c->m_rotation = r->m_rotation;
  c->setNormalField(r->normalField());
  c->m_blockId = r->m_blockId;
  c->setDatabase(r->database());
  // Each scale's placement goes with the copy, moved while the copy still
  // has the source's normal; the fields are placed after that, so no scale
  // moves twice.
  QeDbObjectContextPtr inUse;
  if (const QeDbContextDataSet* placements = placementSetOf(r)) {
    QeDbContextDataSet* copied = qedbContextDataSetOf(clone.get(), QeString(kQeDbAnnotationScales), true);
    for (int i = 0; copied && i < placements->count(); ++i) {
      const QeSmartPtr<QeDbObjectContextData>& data = placements->entryAt(i).data;
      // Duplicates are stored, because the move below writes into the data and must not reach the
      // source's placements.
      QeSmartPtr<QeDbObjectContextData> made = data ? QeSmartPtr<QeDbObjectContextData>::cast(data->duplicate().get())
                                                    : QeSmartPtr<QeDbObjectContextData>();
      if (made) copied->appendEntry(QeDbObjectId(), made);
    }
    c->transformContextData(matrix);
    if (const QeDbBlkRefObjectContextData* current = currentPlacement(source); current && !current->isDefault())
      inUse = current->context();
  }
  // Uses the placement of the scale in use, so the copy's fields describe what that scale shows.
  // On a refusal `copy` has not been assigned.
  const int rc = clone->setBlockTransform(matrix * source->blockTransformForScale());
  if (rc != 0) return rc;
  // The fields hold the scale in use: its data becomes the default, so
  // fields and default data agree.
  if (inUse)
    if (QeDbContextDataSet* copied = placementSetOf(c)) copied->setDefaultContext(inUse.get());
  // The attributes go with the copy (they are stored in world coordinates).
  const bool mirrorText = qedbMirrText(r->database());
  for (QeDbObjectIteratorPtr it = r->newIterator(true, true); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::cast(object.get());
    if (!attribute) continue;
    QeDbObjectPtr madeAttribute;
    madeAttribute = attribute->classDescriptor()->newInstance();
    QeSmartPtr<QeDbAttribute> moved = QeDbAttribute::cast(madeAttribute.get());
    if (!moved) continue;
    // The attribute is assigned to a fresh object and transformed there, so the source's attribute
    // stays where it is.
    moved->assignFrom(attribute.get());
    moved->attributeImpl()->transformData(moved.get(), matrix, mirrorText, false);
    clone->appendAttribute(moved.get());
  }
  copy = clone;
  return 0;
}

int QeDbBlockReference::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  const QeGeVector3d x = matrix.getCsXAxis(), y = matrix.getCsYAxis(), z = matrix.getCsZAxis();
  if (!isPerpendicular(x, y) || !isPerpendicular(y, z) || !isPerpendicular(x, z)) return eQeInvalidInput;
  // This demand for uniform scaling is added here and is not part of qedbBlockReferenceCopy.
  // placeEntity calls that function directly when a nested reference has to take a non-uniform
  // matrix.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  return qedbBlockReferenceCopy(this, matrix, copy);
}

// Joins the block's box with those of the visible attributes. `extents` is written at the very
// end, so it keeps its old value when there is nothing to measure.
int QeDbBlockReference::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeSmartPtr<QeDbBlockTableRecord> record = r->openBlockTableRecord();
  // An external drawing that could not be had shows its path in its place.
  if (record && qedbblock::xrefStatus(record.get()) >= 4) return QeDbEntity::geomExtentsImpl(extents);
  bool any = false;
  QeGeExtents3d result;
  if (record) {
    QeGeExtents3d box;
    // The block record refuses to measure itself while it is being measured.
    if (qedbblock::getExtents(record.get(), box) == 0) {
      const QeGePoint3d origin = qedbblock::origin(record.get());
      const QeGeMatrix3d toOrigin = QeGeMatrix3d::translation(origin - QeGePoint3d::kOrigin);
      // The added shift cancels the one inside the block transform, so the box is taken as
      // measured from the base point already.
      result = box.transformBy(blockTransformForScale() * toOrigin);
      any = true;
    }
  }
  for (QeDbObjectIteratorPtr it = r->newIterator(true, true); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::cast(object.get());
    if (!attribute || attribute->isInvisible()) continue;
    QeGeExtents3d box;
    // An attribute that cannot be measured is passed over, so one bad attribute does not cost the
    // reference its extents.
    if (attribute->getGeomExtents(box) != 0 || !box.isValidExtents()) continue;
    if (any)
      result.addExt(box);
    else
      result = box;
    any = true;
  }
  if (!any) return eQeInvalidExtents;
  extents = result;
  return 0;
}

namespace {

// A block entity placed by the block transform: transformed as a whole when
// it can take the matrix, else (a nested reference in the same plane) given
// the combined block transform, else exploded and placed piece by piece.
// False when none of that works; `pieces` is then left as it was.
bool placeEntity(const QeDbEntity* entity, const QeGeMatrix3d& m, const QeGeVector3d& normal,
                 std::vector<QeDbEntityPtr>& pieces) {
  // A class that cannot take the matrix may say so by raising.
  auto transformedCopy = [&m](const QeDbEntity* source, QeDbEntityPtr& copy) {
    try {
      return source->getTransformedCopy(m, copy) == 0 && copy;
    } catch (const QeError&) {
      copy = QeDbEntityPtr();
      return false;
    }
  };
  QeDbEntityPtr whole;
  if (transformedCopy(entity, whole)) {
    pieces.push_back(whole);
    return true;
  }
  if (QeDbBlockReferencePtr nested = QeDbBlockReference::cast(entity)) {
    // A nested reference in another plane is refused outright; it is not exploded any further
    // here, and the caller must find it another place.
    if (!nested->normal().isParallelTo(normal)) return false;
    // Only the checks of the block transform apply: a non-uniform matrix
    // passes when the nested block allows it and the axes stay square.
    QeDbEntityPtr copy;
    if (qedbBlockReferenceCopy(nested.get(), m, copy) != 0 || !copy) return false;
    pieces.push_back(copy);
    return true;
  }
  std::vector<QeDbEntityPtr> fragments;
  int rc = 0;
  try {
    rc = entity->explode(fragments);
  } catch (const QeError& error) {
    // An error that carries the success code is turned into a real failure, so that the test below
    // cannot take it for success. The same is done for the drawing attempt.
    rc = error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeNotApplicable);
  }
  if (rc != 0 || fragments.empty()) {
    // An entity with no explode of its own may still draw itself into
    // pieces the engine can hold.
    fragments.clear();
    try {
      rc = qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kPlain)->explode(entity, fragments);
    } catch (const QeError& error) {
      rc = error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeNotApplicable);
    }
    if (rc != 0 || fragments.empty()) return false;
    // Drawing an entity that cannot take the matrix gives it back as it
    // was; that would only go round again.
    if (fragments.size() == 1 && fragments.front()->classDescriptor() == entity->classDescriptor()) return false;
  }
  // Pieces are gathered aside and handed over together. If one fragment cannot take the matrix,
  // none is delivered, so an entity is never placed in part.
  std::vector<QeDbEntityPtr> placed;
  for (const QeDbEntityPtr& fragment : fragments) {
    QeDbEntityPtr moved;
    if (!transformedCopy(fragment.get(), moved)) return false;
    placed.push_back(moved);
  }
  pieces.insert(pieces.end(), placed.begin(), placed.end());
  return true;
}

}  // namespace

int QeDbBlockReference::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeSmartPtr<QeDbBlockTableRecord> record = r->openBlockTableRecord();
  if (!record) return eQeNotApplicable;
  if (!qedbblock::isExplodable(record.get())) return eQeCannotExplodeEntity;
  // Lives until the function returns, so references met while the receiver draws the contents find
  // this block listed. A block that contains itself gets eQeCannotExplodeEntity at the inner
  // level.
  ExplodeGuard guard(record->impl()->stub());
  if (!guard.entered) return eQeCannotExplodeEntity;
  // The record is let go before the receiver starts drawing, while the guard keeps the block
  // marked.
  record = QeSmartPtr<QeDbBlockTableRecord>();
  const std::unique_ptr<QeGiDrawObjectForExplode> receiver =
      qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kPlain);
  return explodeWithReceiver(*receiver, this, entities);
}

// Magnitudes are compared, so (2, -2, 2) is accepted and (1, 2, 1) gives eQeNotApplicable. Nothing
// here erases the reference; that is left to the caller.
int QeDbBlockReference::explodeToOwnerSpace() {
  checkOpenForRead();
  QeDbBlockReferenceImpl* r = referenceImpl();
  if (!r->stub()) return eQeObjectNotInDatabase;
  const QeGeScale3d& s = r->m_scale;
  if (std::fabs(std::fabs(s.sx) - std::fabs(s.sy)) > 1e-10 || std::fabs(std::fabs(s.sy) - std::fabs(s.sz)) > 1e-10)
    return eQeNotApplicable;
  QeDbObjectPtr owner;
  if (r->ownerIdOf().openObject(owner, QeDb::kForWrite) != 0 || !owner) return eQeInvalidOwnerObject;
  QeSmartPtr<QeDbBlockTableRecord> target = QeDbBlockTableRecord::cast(owner.get());
  if (!target) return eQeInvalidOwnerObject;
  return explodeIntoOwnerBlock(target.get(), nullptr);
}

namespace {

// The clones of an explode placed in the target under the block transform:
// in place when the matrix keeps shapes, else as transformed pieces; what
// takes the matrix in no form goes unchanged into one anonymous block,
// placed by a reference that carries the transform where the first of them
// would have stood. False when nothing could be placed.
// An entity of the block that could not be cloned (a class without a
// creation function) is still placed, as the pieces it draws into.
struct ExplodeItem {
  QeDbObjectId id;  // the clone, or the block's own entity when not cloned
  bool cloned = true;
};

bool placeUncloned(const QeDbObjectId& id, QeDbBlockTableRecord* target, const QeGeMatrix3d& m,
                   const QeGeVector3d& normal, std::vector<QeDbObjectId>* ids);

bool transformClones(const std::vector<ExplodeItem>& clones, QeDbBlockTableRecord* target, const QeGeMatrix3d& m,
                     const QeGeVector3d& normal, const QeDbBlockReference* source, QeDbIdMapping& idMap,
                     std::vector<QeDbObjectId>* ids) {
  QeDbDatabase* db = target->database();
  // A mirroring matrix has a negative determinant and does not count as in place, so its clones go
  // through placeEntity, which makes transformed copies.
  const bool inPlace = m.isUniScaledOrtho() && m.det() > 0.0;
  QeSmartPtr<QeDbBlockTableRecord> holding;
  QeDbBlockReferencePtr holder;
  bool placed = false;
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> replaced;
  auto place = [&](QeDbEntity* piece) {
    const QeDbObjectId id = qedbblock::appendEntity(target, piece);
    if (ids) ids->push_back(id);
    placed = true;
  };
  for (const ExplodeItem& item : clones) {
    if (!item.cloned) {
      if (placeUncloned(item.id, target, m, normal, ids)) placed = true;
      continue;
    }
    const QeDbObjectId& cloneId = item.id;
    QeDbObjectPtr object;
    if (cloneId.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
    QeDbEntityPtr clone = QeDbEntity::cast(object.get());
    if (!clone) throw QeError(eQeNotThatKindOfClass);
    // The owner left from cloning is cleared before the clone is appended to the target or to the
    // holding block.
    clone->setOwnerId(QeDbObjectId());
    // Raising and returning an error mean the same here: the clone goes on to placeEntity. The
    // start value also sends every clone there when the matrix does not allow moving in place.
    int rc = -1;
    if (inPlace) {
      try {
        rc = clone->transformBy(m);
      } catch (const QeError&) {
        rc = -1;
      }
    }
    if (rc == 0) {
      place(clone.get());
      continue;
    }
    std::vector<QeDbEntityPtr> pieces;
    if (placeEntity(clone.get(), m, normal, pieces)) {
      for (const QeDbEntityPtr& piece : pieces) place(piece.get());
      // A piece gets its id when it is appended, so this must follow the loop above. A clone that
      // became pieces P and Q is recorded as replaced by P.
      if (!pieces.empty()) replaced.emplace_back(cloneId, pieces.front()->objectId());
      clone->erase();
      continue;
    }
    // The holding block is made when the first clone needs it and shared by later ones, so an
    // explode that places everything adds no block to the table.
    if (!holding) {
      QeDbObjectPtr tableObject;
      if (db->blockTableId().openObject(tableObject, QeDb::kForWrite) != 0 || !tableObject) return false;
      QeDbSymbolTablePtr table = QeDbSymbolTable::cast(tableObject.get());
      if (!table) return false;
      holding = QeDbBlockTableRecord::createObject();
      holding->setName(QeString(u"*E"));
      table->add(holding.get());
      holder = QeDbBlockReference::createObject();
      holder->setPropertiesFrom(source, false);
      place(holder.get());
      // Comes after the holder was appended: with an id of its own, the holder can be listed in
      // the new block at once.
      holder->setBlockTableRecord(holding->objectId());
    }
    qedbblock::appendEntity(holding.get(), clone.get());
  }
  // A refused transform makes the whole step fail, and the caller then aborts the clone operation
  // with all that was placed.
  if (holder && holder->setBlockTransform(m) != 0) return false;
  // Pairs of clones that gave way to their pieces name the first piece.
  for (QeDbIdMappingIterPtr it = idMap.makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair)) continue;
    for (const auto& [from, to] : replaced)
      if (pair.value() == from) {
        pair.setValue(to);
        // The iterator hands out a copy of the pair, so the change has to be assigned back to the
        // map.
        idMap.assign(pair);
      }
  }
  return placed;
}

// The entity is opened for read and stays in its block; the target receives the pieces.
bool placeUncloned(const QeDbObjectId& id, QeDbBlockTableRecord* target, const QeGeMatrix3d& m,
                   const QeGeVector3d& normal, std::vector<QeDbObjectId>* ids) {
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead) != 0 || !object) return false;
  QeDbEntityPtr entity = QeDbEntity::cast(object.get());
  std::vector<QeDbEntityPtr> pieces;
  if (!entity || !placeEntity(entity.get(), m, normal, pieces)) return false;
  for (const QeDbEntityPtr& piece : pieces) {
    const QeDbObjectId placedId = qedbblock::appendEntity(target, piece.get());
    if (ids) ids->push_back(placedId);
  }
  return !pieces.empty();
}

}  // namespace

// Clones the contents into the target in three stages: clone, translate the ids, then transform.
// Placement uses the reference's own fields, not those of the annotation scale in use. A null
// target or a missing database raises; failures inside the clone operation come back as codes.
int QeDbBlockReference::explodeIntoOwnerBlock(QeDbBlockTableRecord* target, std::vector<QeDbObjectId>* ids) {
  if (!target) throw QeError(eQeNullObjectPointer);
  checkOpenForRead();
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeSmartPtr<QeDbBlockTableRecord> record = r->openBlockTableRecord();
  if (!record) return eQeCannotExplodeEntity;
  if (!qedbblock::isExplodable(record.get())) return eQeCannotExplodeEntity;
  // An attached drawing is cloned from its own database.
  QeDbDatabase* xref = qedbblock::xrefDatabase(record.get());
  QeDbDatabase* source = xref ? xref : r->database();
  QeDbDatabase* dest = target->database();
  if (!source) throw QeError(eQeNoDatabase);
  if (!dest) throw QeError(eQeInvalidInput);
  ExplodeGuard guard(record->impl()->stub());
  if (!guard.entered) return eQeCannotExplodeEntity;

  QeStaticRxObject<QeDbIdMapping> idMap(source, dest, QeDbCloneContext::kExplode);
  idMap.setDuplicateRecordCloning(QeDbDuplicateRecord::kKeep);
  if (source != dest) qedbMapStandardObjects(idMap);

  // Order matters to callers who ask for the ids and explode into the reference's own space;
  // elsewhere the plain order of the block serves.
  const bool drawOrder = ids && dest->getDRAWORDERCTL() >= 2 && r->ownerIdOf() == target->objectId();
  // Ids are collected before the cloning starts, so no block is being walked while new objects are
  // made. Sequence ends are left out, since they belong to a container and are not contents to
  // place.
  std::vector<QeDbObjectId> entities;
  {
    QeSmartPtr<QeDbBlockTableRecord> contents = record;
    if (xref) {
      QeDbObjectPtr space;
      if (xref->modelSpaceId().openObject(space, QeDb::kForRead) == 0)
        contents = QeDbBlockTableRecord::cast(space.get());
      if (!contents) return eQeCannotExplodeEntity;
    }
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(contents.get(), true, true, drawOrder); !it->done();
         it->step()) {
      QeDbObjectPtr object = it->entity();
      if (!QeDbEntity::cast(object.get()) || object->classDescriptor() == QeDbSequenceEnd::desc()) continue;
      entities.push_back(it->objectId());
    }
  }
  if (entities.empty()) return 0;

  const QeGeMatrix3d m = r->blockTransform();
  // With an identity matrix the clones can move to the target by id translation alone, which
  // spares the transform step.
  const bool identity = m.isEqualTo(QeGeMatrix3d::kIdentity);
  const QeDbObjectId targetId = target->objectId();
  qedbOpenCloneOperation(idMap, dest);
  try {
    std::vector<ExplodeItem> clones;
    for (const QeDbObjectId& id : entities) {
      QeDbObjectPtr entity;
      if (id.openObject(entity, QeDb::kForRead) != 0 || !entity) continue;
      // A class without a creation function cannot be cloned; its own id goes into the list and it
      // is later drawn into pieces.
      if (!entity->classDescriptor() || !entity->classDescriptor()->constructorFunction()) {
        clones.push_back({id, false});
        continue;
      }
      if (source == dest)
        entity->deepClone(idMap);
      else
        entity->wblockClone(idMap);
      QeDbIdPair pair(id);
      // Entities that produced no clone are dropped here, so the later steps can rely on the id of
      // an item marked as cloned.
      if (!idMap.compute(pair) || !pair.isCloned() || pair.value().isNull()) continue;
      // Untransformed clones go to the target with the translation step;
      // the others are placed by the transform below.
      if (identity) {
        if (QeDbStub* stub = pair.value().stub()) stub->setOwnerId(targetId);
        pair.setOwnerXlated(false);
      } else {
        pair.setOwnerXlated(true);
      }
      idMap.assign(pair);
      clones.push_back({pair.value(), true});
    }
    const QeDbObjectId recordId = record->objectId();
    if (identity) {
      // During translation the exploded block stands for the target, so ids that name the block as
      // owner come out naming the target. For an attached drawing its model space needs the same
      // pair.
      idMap.assign(QeDbIdPair(recordId, targetId, false, true));
      if (xref) idMap.assign(QeDbIdPair(xref->modelSpaceId(), targetId, false, true));
    }
    qedbTranslateCloneOperation(idMap);
    if (identity) {
      // The block itself was not cloned; its pair served the translation and must not remain as if
      // it had been.
      idMap.del(QeDbIdPair(recordId));
      for (const ExplodeItem& item : clones)
        if (item.cloned && ids) ids->push_back(item.id);
      for (const ExplodeItem& item : clones)
        if (!item.cloned) placeUncloned(item.id, target, m, r->normalField(), ids);
    } else if (!transformClones(clones, target, m, r->normalField(), this, idMap, ids)) {
      // Nothing could be placed, or the holding reference refused the matrix: the operation is
      // rolled back, not left half done.
      qedbAbortCloneOperation(idMap, dest);
      return eQeCannotExplodeEntity;
    }
    qedbCloseCloneOperation(idMap, dest);
    return 0;
  } catch (const QeError& error) {
    // Each way out of the try block either closes or aborts the operation. Engine errors become
    // return codes, while other exceptions are passed on after the abort.
    qedbAbortCloneOperation(idMap, dest);
    return error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeCannotExplodeEntity);
  } catch (...) {
    qedbAbortCloneOperation(idMap, dest);
    throw;
  }
}

// Unlike explodeImpl, this also delivers the attributes, as plain texts. When the block is already
// being exploded on this thread its geometry is left out, the attributes still come, and the
// result is 0.
int QeDbBlockReference::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeDbBlockReferenceImpl* r = referenceImpl();
  {
    QeSmartPtr<QeDbBlockTableRecord> record = r->openBlockTableRecord();
    QeDbStub* stub = record ? record->impl()->stub() : nullptr;
    record = QeSmartPtr<QeDbBlockTableRecord>();
    // A block that holds a reference to itself is vectorised once.
    ExplodeGuard guard(stub);
    if (guard.entered) qeGiExplodeAs(QeGiExplodeKind::kBlockRefGeometry, this, entities);
  }
  const int attMode = r->database() ? qedbAttMode(r->database()) : 1;
  for (QeDbObjectIteratorPtr it = r->newIterator(true, true); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::cast(object.get());
    if (!attribute) continue;
    QeSmartPtr<QeDbText> text = QeDbText::createObject();
    text->textImpl()->copyTextData(text.get(), attribute.get());
    // The text leaves the reference, so properties taken from the block must be resolved against
    // it now; later there is no reference to ask.
    qeGiResolveByBlockProperties(this, text.get());
    // Mode 0 hides each text and mode 1 those whose attribute is invisible; other modes leave the
    // visibility as it is. Hidden texts are still delivered. Without a database mode 1 applies.
    if (attMode == 0 || (attMode == 1 && attribute->isInvisible())) text->setVisibility(QeDb::kInvisible);
    entities.push_back(text);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Life cycle

int QeDbBlockReference::onOpen(int mode) {
  // The load's own steps (the restore opens every object for write) change
  // nothing the sequence end takes.
  QeDbDatabase* db = impl()->database();
  // A sequence end that was put off is made at the first opening for write outside a load.
  if (mode == QeDb::kForWrite && !(db && db->isBeingLoaded())) referenceImpl()->makeWaitingSequenceEnd(this);
  return QeDbEntity::onOpen(mode);
}

void QeDbBlockReference::onClose() {
  // Done even for an unmodified object, so held extended data does not outlast the opening.
  settlePendingXData();
  QeDbEntity::onClose();
  QeDbBlockReferenceImpl* r = referenceImpl();
  if (!r->isFlagSet(QeDbObjectFlags::kModified)) return;
  QeDbDatabase* db = r->database();
  // While a file loads, its own records decide; the restore step registers.
  if (db && db->isBeingLoaded()) return;
  // A reference with attributes must have a sequence end to close them, so a missing one is made
  // before the reference is listed in its block.
  if (!r->firstEntityId().isNull() && r->sequenceEndId().isNull()) r->ensureSequenceEnd();
  r->registerInBlock();
}

void QeDbBlockReference::onHandOver(QeDbObject* replacement) {
  QeDbEntity::onHandOver(replacement);
  QeDbBlockReferenceImpl* r = referenceImpl();
  // The id passes to the replacement, so this object no longer counts as listed, whichever branch
  // follows.
  r->setRegistered(false);
  if (QeDbBlockReferencePtr other = QeDbBlockReference::cast(replacement)) {
    QeDbBlockReferenceImpl* o = other->referenceImpl();
    // The same block keeps the id in its list. Another block's reference joins
    // its own block's list when it closes; left in the old list, the old
    // block would count a reference it no longer has and the new one none.
    if (o->m_blockId == r->m_blockId) {
      o->setRegistered(true);
      return;
    }
    o->setRegistered(false);
  }
  // Reached when the replacement is no block reference or refers to another block: the old block's
  // list then gives up the id.
  if (!r->m_blockId.isNull() && r->stub()) qedbblock::unregisterBlockReference(r->m_blockId, r->objectId());
}

void QeDbBlockReference::assignFrom(const QeRxObject* source) {
  if (!source) throw QeError(eQeNullObjectPointer);
  const QeDbBlockReference* other = QeDbBlockReference::cast(source).get();
  if (!other) throw QeError(eQeWrongObjectType);
  // Objects of the same class leave the whole copy to the base class. Otherwise just the fields
  // both kinds share are taken, along with general properties and extended data.
  if (other->classDescriptor() == classDescriptor()) {
    QeDbEntity::assignFrom(source);
    return;
  }
  // A reference of another class (a multiple insert): the shared fields.
  checkOpenForWrite();
  setPropertiesFrom(other, false);
  QeDbBlockReferenceImpl* r = referenceImpl();
  const QeDbBlockReferenceImpl* o = other->referenceImpl();
  r->m_position = o->m_position;
  r->m_scale = o->m_scale;
  r->m_rotation = o->m_rotation;
  r->setNormalField(o->normalField());
  r->m_blockId = o->m_blockId;
  if (QeResBufPtr xdata = other->xdataFor(QeString())) setExtendedData(xdata.get());
}

// Checks the container, the scale and then the block. A block that was merely erased is brought
// back; one that is gone is replaced by a new record with a generated name.
void QeDbBlockReference::audit(QeAuditInfo* auditInfo) {
  QeDbEntity::audit(auditInfo);
  QeDbBlockReferenceImpl* r = referenceImpl();
  r->QeEntitySeqEndContainer::audit(auditInfo);
  if (auditInfo && auditInfo->isFixing()) checkOpenForWrite();
  qedbCheckScaleOnLoad(this, auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr block;
  // This open does not ask for erased objects, so an erased block fails here and is recognised by
  // the second open below.
  const bool isBlock = r->m_blockId.openObject(block) == 0 && block && QeDbBlockTableRecord::cast(block.get());
  if (isBlock) {
    // The block table's audit empties every block's list of references in
    // fix mode: each reference puts itself back.
    block = QeDbObjectPtr();
    if (auditInfo->isFixing() && r->stub()) qedbblock::registerBlockReference(r->m_blockId, r->objectId());
    return;
  }
  QeDbObjectPtr erased;
  const bool wasErased = !r->m_blockId.isNull() && r->m_blockId.openObject(erased, QeDb::kForRead, true) == 0 &&
                         erased && QeDbBlockTableRecord::cast(erased.get());
  QeDbDatabase* db = r->database();
  auditInfo->addErrorsFound(1);
  if (wasErased)
    auditInfo->printErrorForObject(this, qedbFormatMessage(db, 696, auditObjectText(erased.get()).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 519));
  else
    auditInfo->printErrorForObject(this, qedbFormatMessage(db, 697, auditIdText(r->m_blockId).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 515));
  if (!auditInfo->isFixing()) return;
  if (wasErased) {
    // The read access is given up before the same record is opened for write.
    erased = QeDbObjectPtr();
    QeDbObjectPtr again;
    if (r->m_blockId.openObject(again, QeDb::kForWrite, true) == 0 && again) again->erase(false);
  } else {
    if (!db) return;
    const QeString name = auditGeneratedName(r->m_blockId, db->appServices());
    QeDbObjectPtr tableObject;
    if (db->blockTableId().openObject(tableObject, QeDb::kForWrite) != 0 || !tableObject) return;
    QeDbSymbolTablePtr table = QeDbSymbolTable::cast(tableObject.get());
    if (!table) return;
    // The name is generated from the lost id, so a record already made for another reference to
    // that block is found and used again.
    QeDbObjectId id = table->getIdAt(name);
    if (id.isNull()) {
      QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
      record->setName(name);
      // A record the file lost keeps its handle: the new one takes its id.
      const QeDbObjectId old = r->m_blockId;
      QeDbSymbolTableImpl* tableImpl = qedbTableImpl(table.get());
      // The old id is reused when the table still lists it and it has neither an object nor a
      // place in the file to load one from. Other references that hold this id then find the new
      // record too. In other cases the table assigns an id.
      const bool listed = tableImpl && !old.isNull() && old.database() == db && !old.stub()->object() &&
                          !old.stub()->hasFileOffset() &&
                          std::find(tableImpl->items().begin(), tableImpl->items().end(), old) != tableImpl->items().end();
      if (listed) {
        id = db->addObjectAt(record.get(), old, table->objectId());
        // The entry was listed without a record behind it; now that it has a name, the index is
        // sorted again so that lookups by name find it.
        tableImpl->setSorted(false);
        tableImpl->sortIndex();
      } else {
        id = table->add(record.get());
      }
    }
    r->m_blockId = id;
    // The flag may still speak of the lost block; once cleared, closing the reference lists it in
    // the new one.
    r->setRegistered(false);
  }
  auditInfo->addErrorsFixed(1);
}

QeResBufPtr QeDbBlockReference::xdataFor(const QeString& appName) const {
  // Reading may have to move held data into the store, which changes where the data lies and not
  // what a caller sees; hence the cast in a const method.
  const_cast<QeDbBlockReference*>(this)->settlePendingXData();
  return QeDbEntity::xdataFor(appName);
}

void QeDbBlockReference::setExtendedData(const QeResBuf* chain) {
  // Settled first so that held data cannot come back: if the new chain left the store empty, a
  // later settling would find it empty and fill it with the old data.
  settlePendingXData();
  QeDbEntity::setExtendedData(chain);
}

// Data already in the store wins and the held data is dropped; an empty or missing store is
// replaced by the held one. Either way the ownership question ends here, and further calls do
// nothing.
void QeDbBlockReference::settlePendingXData() {
  QeDbBlockReferenceImpl* r = referenceImpl();
  auto* side = static_cast<QeDbBlockReferenceSideData*>(r->sideData());
  if (!side || !side->pendingXData) return;
  QeDbXDataStore*& store = r->common().xdata;
  if (!store || store->isEmpty()) {
    delete store;
    store = side->pendingXData;
  } else {
    delete side->pendingXData;
  }
  // Must precede the next call: that may delete the side data, whose destructor would delete the
  // store just handed over.
  side->pendingXData = nullptr;
  r->dropSideDataIfEmpty();
}

// Without a current placement the result is false and `scale` is left as the caller set it.
bool qedbCurrentPlacementScale(const QeDbBlockReference* reference, QeGeScale3d& scale) {
  const QeDbBlkRefObjectContextData* data = reference ? currentPlacement(reference) : nullptr;
  if (!data) return false;
  data->scaleFactors(scale.sx, scale.sy, scale.sz);
  return true;
}
