// Filing of block references: the DWG image (also of the in-memory filers),
// the DXF subclass "AcDbBlockReference", the release-12 INSERT and the
// entities that follow an INSERT in DXF.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/entities/QeDbBlockNames.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbXData.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxClassAnswers.h"

namespace {

bool isDefaultNormal(const QeGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }

QeAuditInfo* auditOf(QeDbFiler* filer) {
  QeDbFilerController* controller = filer->controller();
  return controller ? controller->auditInfo() : nullptr;
}

QeDbObjectPtr loadFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls, const QeDbObjectId& owner);

}  // namespace

// ---------------------------------------------------------------------------
// The field lists

namespace {

QeDbBlockReferenceImpl* refImpl(const QeDbObject* o) {
  return static_cast<const QeDbBlockReference*>(o)->referenceImpl();
}

bool followersFollow(const QeDbBlockReferenceImpl* r) {
  return !r->firstEntityId().isNull() || !r->sequenceEndId().isNull();
}

void setBlockByName(QeDbObject* o, QeDbDxfFiler* filer, const QeString& name, bool queueUnknown) {
  auto* self = static_cast<QeDbBlockReference*>(o);
  QeDbBlockReferenceImpl* r = refImpl(o);
  QeDbDatabase* db = r->database() ? r->database() : filer->database();
  QeDbFilerController* reader = db ? filer->controller() : nullptr;
  const QeDbObjectId table = reader ? db->blockTableId() : QeDbObjectId();
  QeDbObjectId id = reader ? reader->knownRecord(table, name) : QeDbObjectId();
  if (id.isNull()) {
    id = qedbBlockIdFromName(name, db);
    if (reader) reader->rememberRecord(table, name, id);
  }
  if (!queueUnknown || !id.isNull()) {
    // A reference read for the first time joins its block's list when the
    // reader registers all of them at its end.
    if (reader && reader->defersBlockReferences() && r->m_blockId.isNull() && !id.isNull() &&
        !r->objectId().isNull()) {
      r->m_blockId = id;
      r->setRegistered(false);
      r->adoptDatabaseOf(id);
      // In batches: a large drawing's list would add to its peak memory.
      if (reader->deferBlockReference(id, r->objectId()) >= 4096) qedbRegisterDeferredBlockReferences(reader);
      return;
    }
    try {
      self->setBlockTableRecord(id);
    } catch (const QeError&) {
      r->m_blockId = id;
    }
  } else if (db) {
    // A block the file names before defining it: made (empty) when the
    // name is still unknown once the file is read.
    qedbQueueBlockNameResolver(filer, r->objectId(), name);
  }
}

}  // namespace

void qedbRegisterDeferredBlockReferences(QeDbFilerController* reader) {
  if (!reader) return;
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> pending = reader->takeDeferredBlockReferences();
  // By block, each block's references in the order read.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const auto& a, const auto& b) { return a.first.stub() < b.first.stub(); });
  std::vector<QeDbObjectId> joining;
  for (std::size_t i = 0; i < pending.size();) {
    const QeDbObjectId block = pending[i].first;
    QeDbObjectPtr object;
    QeSmartPtr<QeDbBlockTableRecord> record;
    try {
      if (block.openObject(object, QeDb::kForWrite) == 0 && object) record = QeDbBlockTableRecord::cast(object.get());
    } catch (const QeError&) {
    }
    joining.clear();
    for (; i < pending.size() && pending[i].first == block; ++i) {
      const QeDbObjectId& id = pending[i].second;
      QeDbStub* stub = id.stub();
      auto* reference = stub ? qeCachedCast<QeDbBlockReference>(stub->object()) : nullptr;
      // One given another block since, or replaced by another kind of
      // object, has settled its registration itself.
      if (!reference) continue;
      QeDbBlockReferenceImpl* r = reference->referenceImpl();
      if (r->m_blockId != block) continue;
      r->setRegistered(record && !id.isNull());
      if (record) joining.push_back(id);
    }
    if (record) qedbblock::addBlockReferences(record.get(), joining);
  }
}

namespace qedbrefkind {

void EcsPosition::dwgIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { p = f->rdPoint3d(); }
void EcsPosition::dwgOut(const QeGePoint3d&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
  f->wrPoint3d(refImpl(w.object)->positionInEcs());
}
void EcsPosition::dxfIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  p = f->rdPoint3d();
}
void EcsPosition::dxfOut(const QeGePoint3d&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
  f->wrPoint3d(s.dxf, refImpl(w.object)->positionInEcs());
}

template <bool WithDefaults, bool EndCounts>
void FollowFlag<WithDefaults, EndCounts>::dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int,
                                                QeDbFieldWalk&) {
  (void)f->rdInt16();
}
template <bool WithDefaults, bool EndCounts>
void FollowFlag<WithDefaults, EndCounts>::dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f,
                                                 QeDbFieldWalk& w) {
  const QeDbBlockReferenceImpl* r = refImpl(w.object);
  const bool follows = EndCounts ? followersFollow(r) : !r->firstEntityId().isNull();
  if (follows || (WithDefaults && f->includesDefaultValues())) f->wrInt16(s.dxf, follows ? 1 : 0);
}
template struct FollowFlag<true, true>;
template struct FollowFlag<false, true>;
template struct FollowFlag<true, false>;

void UnitNormal::dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
  n = f->rdVector3d();
  qedbNormalizeInPlace(n, f->auditInfo(), w.object);
}

}  // namespace qedbrefkind

namespace {

// Release 12 gives the position one coordinate at a time.
struct R12EcsPosition : qefwkind::LoosePoint<0> {
  static constexpr const char* kName = "release 12 position";
  static void dxfOut(const QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    qedbrefkind::EcsPosition::dxfOut(p, s, f, w);
  }
};

// Drawing files after AC1014 pack the scale (qedbReadScaleDwg).
struct PackedScale {
  using Member = QeGeScale3d;
  static constexpr const char* kName = "packed scale";
  static void dwgIn(QeGeScale3d& scale, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    scale = qedbReadScaleDwg(f);
  }
  static void dwgOut(const QeGeScale3d& scale, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    qedbWriteScaleDwg(f, scale);
  }
};

// The attributes: a bit, then the list as the container files it. Without
// the bit a read empties the list, unless it undoes a change.
struct AttributeList {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "attributes";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbBlockReferenceImpl* r = refImpl(w.object);
    if (f->rdBool()) {
      r->QeEntitySeqEndContainer::dwgInList(f);
    } else if (f->filerType() != QeDbFilerType::kUndo) {
      r->clear();
      r->setChain(QeDbObjectId(), QeDbObjectId());
      r->setSequenceEndId(QeDbObjectId());
    }
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbBlockReferenceImpl* r = refImpl(w.object);
    const bool hasAttributes = !r->firstEntityId().isNull() || (!r->holdsIds() && r->count() > 0);
    f->wrBool(hasAttributes);
    if (hasAttributes) r->QeEntitySeqEndContainer::dwgOutList(f);
  }
};

// The normal ends what a DWG read needs to place the reference: the scale,
// angle and normal are made sound, and the position, filed in the plane of
// the normal, goes back to world coordinates.
struct PlacingNormal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "placing normal";
  static void dwgIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    n = qefwkind::readNormal(f);
    QeDbObject* o = qefwkind::readObject(w);
    QeDbBlockReferenceImpl* r = refImpl(o);
    qedbCheckScaleOnLoad(static_cast<QeDbBlockReference*>(o), auditOf(f));
    qedbNormalizeAngle(r->m_rotation);
    qedbNormalizeInPlace(n, auditOf(f), o);
    if (!isDefaultNormal(n)) r->m_position.transformBy(QeGeMatrix3d::planeToWorld(n));
  }
  static void dwgOut(const QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    qefwkind::writeNormal(f, n);
  }
};

// The block, and whether its record lists the reference: a drawing file of
// a release that keeps the lists does, a copy does not yet, an id
// translation keeps what the record says.
struct ListingBlock {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "listing block";
  static void dwgIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk& w) {
    id = filer->rdHardPointerId();
    QeDbBlockReferenceImpl* r = refImpl(w.object);
    const bool hasId = r->stub() != nullptr;
    switch (filer->filerType()) {
      case QeDbFilerType::kFile: r->setRegistered(hasId && filer->dwgVersion() > QeDbVersion::kAC1014); break;
      case QeDbFilerType::kCopy:
      case QeDbFilerType::kDeepClone: r->setRegistered(false); break;
      case QeDbFilerType::kIdXlate: {
        QeDbObjectPtr block;
        if (id.openObject(block) == 0 && block) {
          if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get())) {
            const std::vector<QeDbObjectId> refs = qedbblock::rawBlockReferenceIds(record.get());
            if (std::find(refs.begin(), refs.end(), r->objectId()) == refs.end()) r->setRegistered(false);
          }
        }
        break;
      }
      case QeDbFilerType::kIdFiler:
      case QeDbFilerType::kPurge: break;
      default: r->setRegistered(hasId); break;
    }
  }
  static void dwgOut(const QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    filer->wrHardPointerId(id);
  }
};

// Release 12 INSERTs carry the array of a multiple insert in the same
// record: a plain reference drops it.
struct R12Array {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "release 12 array";
  static constexpr int kMoreCodes[] = {qedxfcode::kRowSpacing, qedxfcode::kColumnCount, qedxfcode::kRowCount};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeDbBlockReferenceImpl* r = refImpl(qefwkind::readObject(w));
    switch (code) {
      case qedxfcode::kColumnSpacing: r->setColumnSpacing(f->rdDouble()); break;
      case qedxfcode::kRowSpacing: r->setRowSpacing(f->rdDouble()); break;
      case qedxfcode::kColumnCount: r->setColumnCount(f->rdInt16()); break;
      default: r->setRowCount(f->rdInt16()); break;
    }
  }
};

void finishDxf(QeDbObject* o, QeDbDxfFiler* filer) {
  QeDbBlockReferenceImpl* r = refImpl(o);
  qedbCheckScaleOnLoad(static_cast<QeDbBlockReference*>(o), filer->auditInfo());
  qedbNormalizeAngle(r->m_rotation);
  if (!isDefaultNormal(r->normalField())) r->m_position.transformBy(QeGeMatrix3d::planeToWorld(r->normalField()));
}

const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                     QeDbBlockReferenceImpl* r = refImpl(o);
                                     if (!isDefaultNormal(r->normalField())) {
                                       QeGeVector3d normal = r->normalField();
                                       qedbNormalizeInPlace(normal, f->auditInfo(), o);
                                       r->setNormalField(normal);
                                     }
                                     finishDxf(o, f);
                                   }};

const QeDbFieldHook kR12FinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
                                     QeDbBlockReferenceImpl* r = refImpl(o);
                                     // The elevation stands for a z the position leaves out.
                                     if (!(w.loose.zGiven & 1u) && std::fabs(w.loose.elevation) > 1e-10)
                                       r->m_position.z = w.loose.elevation;
                                     QeGeVector3d normal(w.loose.normal[0], w.loose.normal[1], w.loose.normal[2]);
                                     if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0) {
                                       qedbNormalizeInPlace(normal, f->auditInfo(), o);
                                       r->setNormalField(normal);
                                     }
                                     finishDxf(o, f);
                                   }};

void dropReferenceNormal(const QeDbObject* o) { refImpl(o)->m_offAxis.dropIfDefault(); }
const QeDbFieldHook kDropNormalHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { dropReferenceNormal(o); },
    [](const QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { dropReferenceNormal(o); },
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { dropReferenceNormal(o); },
    [](const QeDbObject* o, QeDbDxfFiler*, QeDbFieldWalk&) { dropReferenceNormal(o); }};

void otherEntityGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { refImpl(o)->readDxfCommonGroup(o, f, code); }
void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  auto* entity = static_cast<QeDbEntity*>(o);
  if (!qedbReadEntityDxfR12Group(entity, f, code)) refImpl(o)->readDxfCommonGroup(o, f, code);
}

}  // namespace

namespace {

#define QEBR_MEMBER(member) QEFW_MEMBER(QeDbBlockReference, referenceImpl, member)
// The normal is filed in its own part, made for the walk (qedbReferenceDropNormalHook).
#define QEBR_NORMAL qefw::ref([](const QeDbObject* o, int) { return &refImpl(o)->normalForWrite(); })

// DWG order. DXF files the scale, angle and normal of a bag whole and with
// the array of a multiple insert; release 12 reads coordinates one group at
// a time and carries the array in the same record.
const QeDbDescribedFields& referenceFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  const QeDbFieldBand& bag = qefwband::kBag;
  const QeDbFieldBand& notBag = qefwband::kNotBag;
  const QeDbFieldBand& unpacked = qefwband::kNotFileAfterAC1014;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbBlockReference"),
      qefw::only(kDxf, qefw::ofObject<qedbrefkind::FollowFlag<true, true>>("attributes follow", c::kFollowFlag)),
      qefw::only(kR12, qefw::ofObject<qedbrefkind::FollowFlag<false, true>>("attributes follow", c::kFollowFlag)),
      qefw::only(kDxf, qefw::value<qefwkind::ResolvedRecord<QeDbReferencedBlockNames>>("block", c::kName, QEBR_MEMBER(m_blockId))),
      qefw::only(kR12, qefw::value<qefwkind::ResolvedRecord<QeDbR12ReferencedBlockNames>>("block", c::kName, QEBR_MEMBER(m_blockId))),
      qefw::only(kDwg | kDxf, qefw::value<qedbrefkind::EcsPosition>("position", c::kFirstPoint, QEBR_MEMBER(m_position))),
      qefw::only(kR12, qefw::value<R12EcsPosition>("position", c::kFirstPoint, QEBR_MEMBER(m_position))),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseElevation>("elevation", c::kElevation)),
      qefw::in(qefwband::kFileAfterAC1014, qefw::value<PackedScale>("scale", -1, QEBR_MEMBER(m_scale))),
      qefw::only(kDxf, qefw::in(bag, qefw::value("scale x", T::kDouble, K::kNone, c::kScaleX, QEBR_MEMBER(m_scale.sx)))),
      qefw::only(kDxf, qefw::in(bag, qefw::value("scale y", T::kDouble, K::kNone, c::kScaleY, QEBR_MEMBER(m_scale.sy)))),
      qefw::only(kDxf, qefw::in(bag, qefw::value("scale z", T::kDouble, K::kNone, c::kScaleZ, QEBR_MEMBER(m_scale.sz)))),
      qefw::only(kDxf, qefw::in(bag, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation,
                                                 QEBR_MEMBER(m_rotation)))),
      // A bag holds the array groups of a plain reference too.
      qefw::only(kDxf, qefw::in(bag, qefw::constant<qefwkind::Placeholder<K::kBS>>("column count", c::kColumnCount, 1.0))),
      qefw::only(kDxf, qefw::in(bag, qefw::constant<qefwkind::Placeholder<K::kBS>>("row count", c::kRowCount, 1.0))),
      qefw::only(kDxf, qefw::in(bag, qefw::constant<qefwkind::Placeholder<K::kBD>>("column spacing", c::kColumnSpacing))),
      qefw::only(kDxf, qefw::in(bag, qefw::constant<qefwkind::Placeholder<K::kBD>>("row spacing", c::kRowSpacing))),
      qefw::only(kDxf, qefw::in(bag, qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kNone, c::kNormal,
                                                                         QEBR_NORMAL)))),
      // Not in a bag: the scale, angle and normal at their defaults are left out.
      qefw::dwgIn(unpacked, qefw::only(kDwg | kR12, qefw::value("scale x", T::kDouble, K::kBD, c::kScaleX,
                                                                QEBR_MEMBER(m_scale.sx), W::kNotDefault, 1.0))),
      qefw::only(kDxf, qefw::in(notBag, qefw::value("scale x", T::kDouble, K::kNone, c::kScaleX,
                                                    QEBR_MEMBER(m_scale.sx), W::kNotDefault, 1.0))),
      qefw::dwgIn(unpacked, qefw::only(kDwg | kR12, qefw::value("scale y", T::kDouble, K::kBD, c::kScaleY,
                                                                QEBR_MEMBER(m_scale.sy), W::kNotDefault, 1.0))),
      qefw::only(kDxf, qefw::in(notBag, qefw::value("scale y", T::kDouble, K::kNone, c::kScaleY,
                                                    QEBR_MEMBER(m_scale.sy), W::kNotDefault, 1.0))),
      qefw::dwgIn(unpacked, qefw::only(kDwg | kR12, qefw::value("scale z", T::kDouble, K::kBD, c::kScaleZ,
                                                                QEBR_MEMBER(m_scale.sz), W::kNotDefault, 1.0))),
      qefw::only(kDxf, qefw::in(notBag, qefw::value("scale z", T::kDouble, K::kNone, c::kScaleZ,
                                                    QEBR_MEMBER(m_scale.sz), W::kNotDefault, 1.0))),
      qefw::only(kDwg | kR12, qefw::value("rotation", T::kAngle, K::kBD, c::kRotation, QEBR_MEMBER(m_rotation),
                                          W::kNotDefault, 0.0)),
      qefw::only(kDxf, qefw::in(notBag, qefw::value("rotation", T::kAngle, K::kNone, c::kRotation,
                                                    QEBR_MEMBER(m_rotation), W::kNotDefault, 0.0))),
      // Release 12 reads the normal one coordinate at a time and writes it whole.
      qefw::only(kR12, qefw::gathered<qefwkind::LooseNormal>("normal", c::kNormal)),
      qefw::only(kR12, qefw::value("normal", T::kVector3d, K::kNone, c::kNormal, QEBR_NORMAL,
                                   W::kNotDefault, 0.0, 0.0, 1.0)),
      qefw::only(kDwg, qefw::value<PlacingNormal>("normal", -1, QEBR_NORMAL)),
      qefw::only(kDxf, qefw::in(notBag, qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kNone,
                                                                            c::kNormal, QEBR_NORMAL,
                                                                            W::kNotDefault, 0.0, 0.0, 1.0)))),
      // The array groups belong to the multiple insert.
      qefw::only(kDxf, qefw::skip(c::kColumnSpacing)),
      qefw::only(kDxf, qefw::skip(c::kRowSpacing)),
      qefw::only(kDxf, qefw::skip(c::kColumnCount)),
      qefw::only(kDxf, qefw::skip(c::kRowCount)),
      qefw::only(kR12, qefw::ofObject<R12Array>("array", c::kColumnSpacing)),
      qefw::handles(),
      qefw::only(kDwg, qefw::value<ListingBlock>("block", -1, QEBR_MEMBER(m_blockId))),
      qefw::only(kDwg, qefw::ofObject<AttributeList>("attributes")),
      qefw::only(kDxf, qefw::finish("placed", kDxfFinishHook)),
      qefw::only(kR12, qefw::finish("placed", kR12FinishHook)),
      qefw::finish("normal part", kDropNormalHook),
  };
  static const QeDbDescribedFields fields(
      {"AcDbBlockReference", "INSERT", entries, otherEntityGroup, otherR12Group});
  return fields;
}

#undef QEBR_MEMBER
#undef QEBR_NORMAL

}  // namespace

const QeDbFieldHook& qedbReferenceDropNormalHook() { return kDropNormalHook; }

const QeDbDescribedFields& qedbBlockReferenceFields() { return referenceFields(); }

const QeDbFieldStepList& QeDbBlockReference::dwgFieldList() { return referenceFields().dwg(); }
const QeDbFieldStepList& QeDbBlockReference::dxfFieldList() { return referenceFields().dxf(); }
const QeDbFieldStepList& QeDbBlockReference::dxfR12FieldList() { return referenceFields().r12(); }

// ---------------------------------------------------------------------------
// DWG

void QeDbBlockReference::readReferenceDwg(QeDbDwgFiler* filer) { qedbFieldsReadDwg(dwgFieldList(), this, filer); }

void QeDbBlockReference::writeReferenceDwg(QeDbDwgFiler* filer) const {
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

void QeDbBlockReference::readDwgFields(QeDbDwgFiler* filer) {
  QeDbEntity::readDwgFields(filer);
  readReferenceDwg(filer);
}

void QeDbBlockReference::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  writeReferenceDwg(filer);
}

// ---------------------------------------------------------------------------
// DXF

// The multiple insert reads its groups by hand and shares these.
void QeDbBlockReference::readReferenceDxfGroup(QeDbDxfFiler* filer, int code, bool& takenArray) {
  QeDbBlockReferenceImpl* r = referenceImpl();
  switch (code) {
    case 66: filer->rdInt16(); break;
    case 2: setBlockByName(this, filer, filer->rdStringValue(), false); break;
    case 10: r->m_position = filer->rdPoint3d(); break;
    case 41: r->m_scale.sx = filer->rdDouble(); break;
    case 42: r->m_scale.sy = filer->rdDouble(); break;
    case 43: r->m_scale.sz = filer->rdDouble(); break;
    case 50: r->m_rotation = filer->rdAngle(); break;
    case 44: r->setColumnSpacing(filer->rdDouble()); takenArray = true; break;
    case 45: r->setRowSpacing(filer->rdDouble()); takenArray = true; break;
    case 70: r->setColumnCount(filer->rdInt16()); takenArray = true; break;
    case 71: r->setRowCount(filer->rdInt16()); takenArray = true; break;
    case 210: {
      QeGeVector3d n = filer->rdVector3d();
      qedbNormalizeInPlace(n, filer->auditInfo(), this);
      r->setNormalField(n);
      break;
    }
    default: r->readDxfCommonGroup(this, filer, code); break;
  }
}

void QeDbBlockReference::finishDxfRead(QeDbDxfFiler* filer) { finishDxf(this, filer); }

int QeDbBlockReference::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  if (!qedbFieldsReadDxf(dxfFieldList(), this, filer)) return 0;
  readFollowersAfterData(filer);
  return 0;
}

void QeDbBlockReference::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbBlockReference::readDxfR12Fields(QeDbDxfFiler* filer) {
  qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  readFollowersAfterData(filer);
  return 0;
}

void QeDbBlockReference::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}

// The entities after an INSERT come after its extended data. The object
// model reads that extended data only once the class's reader returns, so
// it is read here, kept aside while the followers are read, and put back
// (settlePendingXData) when the reference is closed or restored.
void QeDbBlockReference::readFollowersAfterData(QeDbDxfFiler* filer) {
  if (filer->filerType() == QeDbFilerType::kBag || filer->atEOF()) return;
  const int next = filer->nextItem();
  filer->pushBackItem();
  if (next == 1001) {
    qedbReadXDataDxf(this, filer, true);
    QeDbBlockReferenceImpl* r = referenceImpl();
    QeDbXDataStore* read = std::exchange(r->common().xdata, nullptr);
    r->writeSide<QeDbBlockReferenceSideData>(!read, [&](QeDbBlockReferenceSideData& side) {
      delete side.pendingXData;
      side.pendingXData = read;
    });
  }
  // A reference read as release 12 has it may have its coordinates read one
  // group each; its followers are records of their own, read as the file
  // holds them.
  filer->setCoordinatesApart(false);
  readDxfFollowers(filer);
}

namespace {
// The attribute class filed under a DXF record name, or null. Every reference
// of a drawing asks for the record that follows it: a walk of the whole
// dictionary per reference made deep block chains crawl.
// The attribute classes with their record names, listed once while the
// dictionary stands as it was: most names after a reference are other
// records (a release-12 block's next entity), each new one a miss.
struct AttributeClasses {
  const QeRxDictionary* dictionary = nullptr;
  std::uint64_t change = 0;
  std::vector<std::pair<QeString, QeRxClass*>> named;
};

const AttributeClasses& attributeClasses(QeRxDictionary* classes) {
  thread_local AttributeClasses listed;
  const std::uint64_t change = classes->changeCount();
  if (listed.dictionary == classes && listed.change == change) return listed;
  listed.named.clear();
  if (QeRxClass* attribute = QeDbAttribute::desc()) {
    for (QeRxDictionaryIteratorPtr it = classes->makeIterator(); !it->atEnd(); it->advance()) {
      QeRxClassPtr candidate = QeRxClass::cast(it->current().get());
      if (candidate && candidate->inheritsFrom(attribute))
        listed.named.emplace_back(candidate->dxfClassName(), candidate.get());
    }
  }
  listed.dictionary = classes;
  listed.change = change;
  return listed;
}

QeRxClass* attributeClassOfRecord(QeRxDictionary* classes, const QeString& name) {
  // A file names a handful of record kinds; a damaged one could name many.
  thread_local QeRxClassAnswers<QeString, 64> answers;
  return answers.find(classes, name, [&]() -> QeRxClass* {
    for (const auto& [dxfName, cls] : attributeClasses(classes).named)
      if (dxfName.length() == name.length() && QeEqualNoCase(dxfName.c_str(), name.c_str())) return cls;
    return nullptr;
  });
}
}  // namespace

void QeDbBlockReference::readDxfFollowers(QeDbDxfFiler* filer) {
  if (filer->filerType() == QeDbFilerType::kBag) return;
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeDbDatabase* db = r->database() ? r->database() : filer->database();
  for (;;) {
    if (filer->atEOF()) return;
    const int code = filer->nextItem();
    if (code != 0) throw QeError(eQeBadDxfSequence);
    // Record names are matched without case, as the loader matches them;
    // nearly every file spells them as the format does, told without text.
    QeRxClass* cls = nullptr;
    bool sequenceEnd = filer->valueIs(u"SEQEND");
    if (!sequenceEnd && filer->valueIs(u"ATTRIB")) {
      cls = QeDbAttribute::desc();
    } else if (!sequenceEnd) {
      const QeString name = filer->rdStringValue();
      sequenceEnd = QeEqualNoCase(name.c_str(), u"SEQEND");
      // The class of the record name; only attributes belong to the INSERT.
      QeRxDictionary* classes = sequenceEnd ? nullptr : RootClassDictionary();
      if (!sequenceEnd && QeEqualNoCase(name.c_str(), u"ATTRIB"))
        cls = QeDbAttribute::desc();
      else if (classes)
        cls = attributeClassOfRecord(classes, name);
    }
    if (sequenceEnd) {
      QeDbObjectPtr end = loadFollower(filer, db, QeDbSequenceEnd::desc(), r->objectId());
      if (end) {
        r->setSequenceEndId(end->impl()->objectId());
        if (end->impl()->stub() && r->stub()) {
          end->impl()->setOwnerIdInStub(r->objectId());
          QeDbSequenceEnd* plain = QeDbSequenceEnd::cast(end.get()).get();
          if (plain && db && db->isBeingLoaded() && qedbSequenceEndRepeatsOwner(plain, this))
            qedbLeaveSequenceEndToOpen(end);
        }
      }
      return;
    }
    if (!cls) {
      // Not ours: the group goes back for the owner that reads next.
      filer->pushBackItem();
      return;
    }
    QeDbObjectPtr object = loadFollower(filer, db, cls, r->objectId());
    if (!object) continue;
    QeDbObject* entity = object->asEntity();
    if (!entity) throw QeError(eQeNotThatKindOfClass);
    if (entity->impl()->stub()) entity->impl()->setOwnerIdInStub(QeDbObjectId());
    r->appendEntity(entity);
  }
}

void QeDbBlockReference::writeDxfFollowers(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  if (filer->filerType() != QeDbFilerType::kFile) return;
  referenceImpl()->writeDxfSubentities(filer);
}

namespace {

QeDbObjectPtr loadFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls, const QeDbObjectId& owner) {
  if (!cls) return QeDbObjectPtr();
  if (!db || owner.isNull()) return qedbLoadDxfFollower(filer, db, cls);
  const QeDbHandle handle = qedbPeekDxfFollowerHandle(filer);
  const QeDbObjectId id = handle.isNull() ? QeDbObjectId() : db->objectIdOfHandle(handle, false);
  // A drawing's own file read into it again: the reference's own
  // attribute of the handle reads its record once more.
  const QeRxObject* held = id.stub() ? id.stub()->object() : nullptr;
  QeDbObjectPtr object;
  if (held && held->classDescriptor() == cls && id.stub()->ownerId() == owner &&
      id.openObject(object, QeDb::kForWrite) == 0) {
    id.stub()->clearFlags(QeDbStubFlags::kRoundTripRestored);
    const int rc = object->readDxf(filer);
    if (rc != 0) throw QeError(rc);
    return object;
  }
  return qedbLoadDxfFollower(filer, db, cls, handle, id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Block names of R12 files resolved after the load

namespace {

class BlockNameDxfLoadResolver : public QeDbEntityDxfLoadResolver {
public:
  BlockNameDxfLoadResolver(const QeDbObjectId& referenceId, const QeString& name)
      : m_referenceId(referenceId), m_name(name) {}

  void resolve() override {
    if (m_referenceId.isErasedOrNull()) return;
    QeDbObjectPtr object = m_referenceId.openObjectOrThrow(QeDb::kForWrite);
    QeDbBlockReferencePtr reference = QeDbBlockReference::cast(object.get());
    if (!reference) throw QeError(eQeNotThatKindOfClass);
    QeDbDatabase* db = reference->database();
    if (!db) return;
    QeDbObjectId id = qedbBlockIdFromName(m_name, db);
    if (id.isNull()) {
      QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
      QeDbSymbolTablePtr table = QeDbSymbolTable::cast(tableObject.get());
      if (!table) throw QeError(eQeNotThatKindOfClass);
      QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
      // An anonymous name keeps "*" and its letter; the table numbers it.
      QeString name = m_name;
      if (name.length() > 0 && name[0] == u'*') name = QeString(std::u16string_view(name.c_str(), std::min(2, name.length())));
      record->setName(name);
      id = table->add(record.get());
      const QeString message = qedbBlkFormat(u"BlockTableRecord %ls is missing", m_name.c_str());
      if (QeAuditInfo* audit = filer() ? filer()->auditInfo() : nullptr) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        audit->printErrorForObject(reference.get(), message, QeString(u"Invalid"), QeString(u"Created"));
      } else if (QeDbHostAppServices* host = db->appServices()) {
        qedbLoadWarning(host, auditObjectText(reference.get()) + QeString(u": ") + message + QeString(u" - Created"),
                        QeDbWarningLoss::kMayLoseObjects);
      }
    }
    reference->setBlockTableRecord(id);
  }

private:
  QeDbObjectId m_referenceId;
  QeString m_name;
};

}  // namespace

void qedbQueueBlockNameResolver(QeDbDxfFiler* filer, const QeDbObjectId& referenceId, const QeString& name) {
  if (referenceId.isNull()) return;
  QeSmartPtr<BlockNameDxfLoadResolver> resolver = QeRxObjectImpl<BlockNameDxfLoadResolver>::createObject(referenceId, name);
  qedbQueueEntityResolver(filer, resolver.get());
}

void QeDbReferencedBlockNames::byName(QeDbObjectId&, QeDbObject* reference, QeDbDxfFiler* filer, const QeString& name) {
  setBlockByName(reference, filer, name, false);
}

void QeDbR12ReferencedBlockNames::byName(QeDbObjectId&, QeDbObject* reference, QeDbDxfFiler* filer,
                                         const QeString& name) {
  setBlockByName(reference, filer, name, true);
}
