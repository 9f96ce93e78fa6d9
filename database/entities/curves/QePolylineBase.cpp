/*
 * Carries what vertex chain owners have in common: the DXF frame of the abstract vertex, the
 * upkeep of the sequence end, the audit of the chain and its reading from DXF. Reading takes
 * records one by one through the filer's controller, appends the vertices the owner accepts and
 * stops at SEQEND or at a record that belongs to someone else. A chain left without an end marker
 * gets one later, in restoreRoundTripData or closeAfterChange. Changes to a vertex come in through
 * onChildModified, which keeps a vertex cache in step before passing them on.
 */
#include "database/entities/curves/QePolylineBase.h"
#include "database/core/QeDbLoadWarning.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbSequenceEnd.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

QEDB_DEFINE_MEMBERS(QeDbVertex, QeDbEntity, u"AcDbVertex", QE_RX_NO_CONS)

QeDbVertex::QeDbVertex(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbVertex::~QeDbVertex() = default;

int QeDbVertex::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // The common entity groups come first, as writeDxfFields writes them. An error there ends the
  // read before the vertex's own groups are touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  readVertexDxf(filer);
  return 0;
}

void QeDbVertex::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  writeVertexDxf(filer);
}

int QeDbVertex::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

// ---------------------------------------------------------------------------
// The owner's implementation

void QePolylineBaseImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  QeDbDatabase* db = database();
  if (db && !db->isBeingLoaded()) QeEntitySeqEndContainer::restoreAfterLoad(loadArg, version);
  // Covers a polyline whose chain was read without SEQEND, since closeAfterChange does nothing
  // during a load. An object with no stub is not given a marker.
  if (stub() && sequenceEndId().isNull()) ensureSequenceEnd();
}

void QePolylineBaseImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (stub()) QeEntitySeqEndContainer::saveRoundTripData(saveArg, version);
}

void QePolylineBaseImpl::onChildModified(QeDbObject* object, QeDbObject* child) {
  // The cache entry is rewritten before the owner's reactors hear of the change, so whoever reads
  // the cache from there finds the new values.
  if (m_vertexCache) updateCachedVertex(child);
  if (object && child) onSubentityModified(object, child);
}

void QePolylineBaseImpl::closeAfterChange() {
  if (!isFlagSet(QeDbObjectFlags::kModified)) return;
  QeDbDatabase* db = database();
  // During a load the chain's own end marker may still be to come, and making one here would give
  // the chain a second.
  if (db && db->isBeingLoaded()) return;
  if (sequenceEndId().isNull()) ensureSequenceEnd();
}

namespace {

QeString layerName(const QeDbObjectId& id) { return qedbentity::recordName(id); }

// The vertices' common properties against the owner's.
int auditVertices(QePolylineBaseImpl* chain, QeAuditInfo* audit) {
  QeDbObjectPtr ownerObject;
  if (chain->objectId().openObject(ownerObject, QeDb::kForRead, true) != 0) return 0;
  auto* owner = QeDbEntity::cast(ownerObject.get()).get();
  if (!owner) return 0;
  const bool fixing = audit->isFixing();
  QeRxClass* faceRecord = qedbClassByName(QeString(u"AcDbFaceRecord"));
  int found = 0;
  for (QeDbObjectIteratorPtr it = chain->newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(fixing ? QeDb::kForWrite : QeDb::kForRead, false);
    QeDbEntity* vertex = object ? QeDbEntity::cast(object.get()).get() : nullptr;
    if (!vertex) continue;
    // Face records are exempt from the comparison. If their class is not registered, faceRecord is
    // null and the test is skipped.
    if (faceRecord && vertex->classDescriptor()->inheritsFrom(faceRecord)) continue;
    if (vertex->layerId() != owner->layerId()) {
      audit->printErrorForObject(vertex, QeString(u"Layer ") + auditIdText(vertex->layerId()) + u" doesn't match to owner",
                                 QeString(u"Should match to owner"),
                                 QeString(u"Set to default Layer \"") + layerName(owner->layerId()) + u"\"");
      ++found;
      if (fixing) vertex->setLayer(owner->layerId(), true, true);
    }
    if (vertex->linetypeId() != owner->linetypeId()) {
      audit->printErrorForObject(vertex,
                                 QeString(u"LineType ") + auditIdText(vertex->linetypeId()) + u" doesn't match to owner",
                                 QeString(u"Should match to owner"),
                                 QeString(u"Set to default LineType \"") + layerName(owner->linetypeId()) + u"\"");
      ++found;
      if (fixing) vertex->setLinetype(owner->linetypeId(), true);
    }
    if (!(vertex->color() == owner->color())) {
      audit->printErrorForObject(
          vertex, QeString::fromUtf8("Color " + std::to_string(vertex->colorIndex()) + " doesn't match to owner"),
          QeString(u"Should match to owner"), QeString::fromUtf8("Set to " + std::to_string(owner->colorIndex())));
      ++found;
      if (fixing) vertex->setColor(owner->color(), true);
    }
  }
  return found;
}

// Whether the record the filer stands at is followed by a vertex or the end
// marker. Those after a polyline are its own. The filer is left where it
// was; one that cannot go back says no.
bool chainGoesOnAfterRecord(QeDbDxfFiler* filer, const QeString& name) {
  // The vertices after another POLYLINE belong to that one, so it must end this chain and not pass
  // for a stray.
  if (QeEqualNoCase(name.c_str(), u"POLYLINE")) return false;
  std::int64_t start = 0;
  try {
    start = filer->tell();
  } catch (const QeError&) {
    return false;
  }
  bool goesOn = false;
  try {
    // Steps over the record's own name, which the caller pushed back. Without this the loop would
    // stop at once on the record being asked about.
    filer->nextItem();
    while (!filer->atEOF()) {
      if (filer->nextItem() != 0) continue;
      const QeString next = filer->rdStringValue();
      // The next record alone decides. For LINE followed by VERTEX the answer is yes, for LINE
      // followed by CIRCLE it is no.
      goesOn = QeEqualNoCase(next.c_str(), u"VERTEX") || QeEqualNoCase(next.c_str(), u"SEQEND");
      break;
    }
  } catch (const QeError&) {
    // What cannot be read is met again by the reading proper.
    goesOn = false;
  }
  // Runs after a failed read too, as the catch above falls through to it, so the caller's next
  // read starts at the record again.
  filer->seek(start, kQeSeekFromStart);
  return goesOn;
}

}  // namespace

void QePolylineBaseImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  auditChain(auditInfo);
}

void QePolylineBaseImpl::auditChain(QeAuditInfo* auditInfo) {
  QeEntitySeqEndContainer::audit(auditInfo);
  // The container's audit has run by now even without an audit object. The checks below report
  // through it and need one.
  if (!auditInfo) return;
  int found = auditVertices(this, auditInfo);
  // A value such as 7 is reported and adds one to the count, but it is reset to 0 only when
  // fixing.
  if (m_smoothType != 0 && m_smoothType != 5 && m_smoothType != 6 && m_smoothType != 8) {
    QeDbObjectPtr owner;
    objectId().openObject(owner, QeDb::kForRead, true);
    auditInfo->printErrorForObject(
        owner.get(), QeString::fromUtf8("Curves and smooth surface type (" + std::to_string(m_smoothType) + ")"),
        QeString(u"Not 0, 5, 6, or 8"), QeString(u"Set to 0"));
    ++found;
    if (auditInfo->isFixing()) m_smoothType = 0;
  }
  auditInfo->addErrorsFound(found);
  // Every finding counted here has its repair when fixing, so the same number goes into both
  // totals. Two vertices on a wrong layer and a bad smooth type give 3 found and 3 fixed.
  if (auditInfo->isFixing()) auditInfo->addErrorsFixed(found);
}

QePolylineBaseImpl* qedbVertexChainOf(QeDbObject* object) {
  return object ? qeCachedCast<QePolylineBaseImpl>(object->impl()) : nullptr;
}

// ---------------------------------------------------------------------------
// The chain in DXF

void qedbReadVertexChainDxf(QeDbEntity* owner, QePolylineBaseImpl* chain, QeDbDxfFiler* filer) {
  const bool bag = filer->filerType() == QeDbFilerType::kBag;
  QeDbFilerController* controller = filer->controller();
  // An owner that is not yet in a database borrows the filer's for the message texts and the
  // host's warnings.
  QeDbDatabase* db = owner->database() ? owner->database() : filer->database();
  // The destructor calls chainRead() on every way out, the exceptions included, so the owner's
  // counts match the vertices appended so far.
  struct Recount {
    QePolylineBaseImpl* chain;
    ~Recount() { chain->chainRead(); }
  } recount{chain};
  for (;;) {
    // The end of the data becomes -1, which takes the same path as a group that does not open a
    // record.
    const int code = filer->atEOF() ? -1 : filer->nextItem();
    if (code != 0) {
      // A bag holds the owner's groups alone: the chain ends with them.
      if (bag) {
        // The group read ahead goes back for the next reader. At the end of the data there is
        // nothing to return.
        if (code != -1) filer->pushBackItem();
        if (filer->atSubclassDataEnd()) return;
      }
      throw QeError(eQeBadDxfSequence);
    }
    const QeString name = filer->rdStringValue();
    // The name goes back because loadObject and chainGoesOnAfterRecord both start from the
    // record's opening group.
    filer->pushBackItem();
    if (!controller) throw QeError(eQeBadDxfSequence);
    const bool end = QeEqualNoCase(name.c_str(), u"SEQEND");
    // A record of another kind with the chain going on after it is a stray
    // inside the chain: read, reported and left out below.
    if (!end && !QeEqualNoCase(name.c_str(), u"VERTEX") && !chainGoesOnAfterRecord(filer, name)) {
      // A chain whose end marker is missing: the record belongs to whoever
      // reads next, and the marker is made once the load is over. Said
      // aloud: vertices after that record no longer reach this chain.
      const QeString text = qedbFormatMessage(db, 69) + u": " + owner->classDescriptor()->className() + u" " +
                            auditIdText(owner->objectId()) + u" has no SEQEND before " + name;
      if (QeAuditInfo* audit = filer->auditInfo()) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        audit->printErrorForObject(owner, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 515));
      } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
        qedbLoadWarning(host, text, QeDbWarningLoss::kMayLoseObjects);
      }
      // The foreign record's name is still pushed back, so the next reader gets that record whole.
      return;
    }
    QeDbObjectPtr object = controller->loadObject(0);
    if (!object) continue;
    if (end) {
      chain->setSequenceEndId(object->objectId());
      // The owner is recorded only when both objects have stubs: the marker needs one to store it,
      // the chain one to have an id.
      if (object->impl()->stub() && chain->stub()) object->impl()->setOwnerIdInStub(chain->objectId());
      return;
    }
    // The class of the loaded object decides, not the record's name. A VERTEX of a kind this owner
    // does not accept is reported and erased like a stray.
    if (chain->isAllowed(object->classDescriptor())) {
      // The owner id left in the stub by the load is cleared first, so appendEntity gets a vertex
      // that names no owner.
      if (object->impl()->stub()) object->impl()->setOwnerIdInStub(QeDbObjectId());
      chain->appendEntity(object.get());
      continue;
    }
    const QeString text =
        qedbFormatMessage(db, 690, (object->classDescriptor()->className() + u" " +
                                    auditIdText(object->objectId())).c_str());
    // An audit, when there is one, takes the report and counts it as found and fixed at once,
    // because the object is erased below. The host's warning is for loads without an audit.
    if (QeAuditInfo* audit = filer->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printErrorForObject(owner, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
    } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
      qedbLoadWarning(host, text, QeDbWarningLoss::kMayLoseObjects);
    }
    // Not part of the chain: it goes with the record that held it.
    object->setOwnerId(owner->objectId());
    object->erase();
  }
}

// The output has to keep the order that qedbReadVertexChainDxf relies on, with SEQEND after the
// last vertex, since the reader stops at that marker.
void qedbWriteVertexChainDxf(const QePolylineBaseImpl* chain, QeDbDxfFiler* filer) {
  chain->writeDxfSubentities(filer);
}

void qedbPolylineBaseInitClasses() { QeDbVertex::rxInit(); }

void qedbPolylineBaseUninitClasses() { QeDbVertex::rxUninit(); }
