// Filing of block references: the DWG image (also of the in-memory filers),
// the DXF subclass "AcDbBlockReference", the release-12 INSERT and the
// entities that follow an INSERT in DXF.

#include <algorithm>
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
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
#include "kernel/QeRxDictionary.h"

namespace {

bool isDefaultNormal(const QeGeVector3d& n) { return n.x == 0.0 && n.y == 0.0 && n.z == 1.0; }

QeAuditInfo* auditOf(QeDbFiler* filer) {
  QeDbFilerController* controller = filer->controller();
  return controller ? controller->auditInfo() : nullptr;
}

// The normal of the INSERT record: (0,0,z) comes back as (0,0,+-1).
QeGeVector3d readNormal(QeDbDwgFiler* filer) {
  QeGeVector3d n = filer->rdVector3d();
  if (n.x == 0.0 && n.y == 0.0) n.z = n.z > 0.0 ? 1.0 : -1.0;
  return n;
}

void writeNormal(QeDbDwgFiler* filer, const QeGeVector3d& n) {
  if (n.x != 0.0 || n.y != 0.0)
    filer->wrVector3d(n);
  else
    filer->wrVector3d(QeGeVector3d(0.0, 0.0, n.z > 0.0 ? 1.0 : -1.0));
}

QeDbObjectPtr loadFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls);

}  // namespace

// ---------------------------------------------------------------------------
// Shared DWG forms

QeGeVector3d qedbReadExtrusion(QeDbDwgFiler* filer) {
  if (filer->dwgVersion() > 21 && filer->rdBool()) return QeGeVector3d(0.0, 0.0, 1.0);
  return readNormal(filer);
}

void qedbWriteExtrusion(QeDbDwgFiler* filer, const QeGeVector3d& normal) {
  if (filer->dwgVersion() > 21) {
    const bool standard = normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0;
    filer->wrBool(standard);
    if (standard) return;
  }
  writeNormal(filer, normal);
}

double qedbReadThickness(QeDbDwgFiler* filer) {
  if (filer->dwgVersion() > 21 && filer->rdBool()) return 0.0;
  return filer->rdDouble();
}

void qedbWriteThickness(QeDbDwgFiler* filer, double thickness) {
  if (filer->dwgVersion() > 21) {
    const bool zero = std::fabs(thickness) <= 1e-10;
    filer->wrBool(zero);
    if (zero) return;
  }
  filer->wrDouble(thickness);
}

// ---------------------------------------------------------------------------
// DWG

void QeDbBlockReference::readReferenceDwg(QeDbDwgFiler* filer) {
  QeDbBlockReferenceImpl* r = referenceImpl();
  const int type = filer->filerType();
  const int version = filer->dwgVersion();
  r->m_position = filer->rdPoint3d();
  if (type == QeDbFilerType::kFile && version >= 22) {
    r->m_scale = qedbReadScaleDwg(filer);
  } else {
    const double x = filer->rdDouble();
    const double y = filer->rdDouble();
    r->m_scale = QeGeScale3d(x, y, filer->rdDouble());
  }
  qedbCheckScaleOnLoad(this, auditOf(filer));
  r->m_rotation = filer->rdDouble();
  qedbNormalizeAngle(r->m_rotation);
  r->m_normal = readNormal(filer);
  qedbNormalizeSafe(r->m_normal, auditOf(filer), this);
  r->m_blockId = filer->rdHardPointerId();
  if (filer->rdBool()) {
    r->QeEntitySeqEndContainer::dwgInList(filer);
  } else if (type != QeDbFilerType::kUndo) {
    r->clear();
    r->setChain(QeDbObjectId(), QeDbObjectId());
    r->setSequenceEndId(QeDbObjectId());
  }
  if (!isDefaultNormal(r->m_normal)) r->m_position.transformBy(QeGeMatrix3d::planeToWorld(r->m_normal));
  const bool hasId = r->stub() != nullptr;
  switch (type) {
    case QeDbFilerType::kFile: r->m_registered = hasId && version >= 22 ? 1 : 0; break;
    case QeDbFilerType::kCopy:
    case QeDbFilerType::kDeepClone: r->m_registered = 0; break;
    case QeDbFilerType::kIdXlate: {
      QeDbObjectPtr block;
      if (r->m_blockId.openObject(block) == 0 && block) {
        if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(block.get())) {
          const std::vector<QeDbObjectId> refs = qedbblock::rawBlockReferenceIds(record.get());
          if (std::find(refs.begin(), refs.end(), r->objectId()) == refs.end()) r->m_registered = 0;
        }
      }
      break;
    }
    case QeDbFilerType::kIdFiler:
    case QeDbFilerType::kPurge: break;
    default: r->m_registered = hasId ? 1 : 0; break;
  }
}

void QeDbBlockReference::writeReferenceDwg(QeDbDwgFiler* filer) const {
  QeDbBlockReferenceImpl* r = referenceImpl();
  const int type = filer->filerType();
  filer->wrPoint3d(r->positionInEcs());
  if (type == QeDbFilerType::kFile && filer->dwgVersion() >= 22) {
    qedbWriteScaleDwg(filer, r->m_scale);
  } else {
    filer->wrDouble(r->m_scale.sx);
    filer->wrDouble(r->m_scale.sy);
    filer->wrDouble(r->m_scale.sz);
  }
  filer->wrDouble(r->m_rotation);
  writeNormal(filer, r->m_normal);
  filer->wrHardPointerId(r->m_blockId);
  const bool hasAttributes = !r->firstEntityId().isNull() || (!r->holdsIds() && r->count() > 0);
  filer->wrBool(hasAttributes);
  if (hasAttributes) r->QeEntitySeqEndContainer::dwgOutList(filer);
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

void QeDbBlockReference::readReferenceDxfGroup(QeDbDxfFiler* filer, int code, bool& takenArray) {
  QeDbBlockReferenceImpl* r = referenceImpl();
  switch (code) {
    case 66: filer->rdInt16(); break;
    case 2: {
      const QeString name = filer->rdStringValue();
      QeDbDatabase* db = r->database() ? r->database() : filer->database();
      const QeDbObjectId id = qedbBlockIdFromName(name, db);
      try {
        setBlockTableRecord(id);
      } catch (const QeError&) {
        r->m_blockId = id;
      }
      break;
    }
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
      qedbNormalizeSafe(n, filer->auditInfo(), this);
      r->m_normal = n;
      break;
    }
    default: r->readDxfCommonGroup(this, filer, code); break;
  }
}

void QeDbBlockReference::finishDxfRead(QeDbDxfFiler* filer) {
  QeDbBlockReferenceImpl* r = referenceImpl();
  qedbCheckScaleOnLoad(this, filer->auditInfo());
  qedbNormalizeAngle(r->m_rotation);
  if (!isDefaultNormal(r->m_normal)) r->m_position.transformBy(QeGeMatrix3d::planeToWorld(r->m_normal));
}

int QeDbBlockReference::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbBlockReference"))) return 0;
  bool array = false;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    // The array groups of this subclass are not the reference's: passed over
    // (the group is read already).
    if (code == 44 || code == 45 || code == 70 || code == 71) continue;
    filer->pushBackItem();
    readReferenceDxfGroup(filer, filer->nextItem(), array);
  }
  finishDxfRead(filer);
  readFollowersAfterData(filer);
  return 0;
}

void QeDbBlockReference::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  QeDbBlockReferenceImpl* r = referenceImpl();
  const bool bag = filer->filerType() == QeDbFilerType::kBag;
  const bool defaults = filer->includesDefaultValues();
  filer->wrSubclassMarker(QeString(u"AcDbBlockReference"));
  const bool follows = !r->firstEntityId().isNull() || !r->sequenceEndId().isNull();
  if (follows || defaults) filer->wrInt16(66, follows ? 1 : 0);
  filer->wrString(2, qedbSymbolTableRecordName(r->m_blockId));
  filer->wrPoint3d(10, r->positionInEcs());
  if (bag) {
    filer->wrDouble(41, r->m_scale.sx);
    filer->wrDouble(42, r->m_scale.sy);
    filer->wrDouble(43, r->m_scale.sz);
    filer->wrAngle(50, r->m_rotation);
    filer->wrInt16(70, 1);
    filer->wrInt16(71, 1);
    filer->wrDouble(44, 0.0);
    filer->wrDouble(45, 0.0);
    filer->wrVector3d(210, r->m_normal, 16);
    return;
  }
  filer->wrDoubleOpt(41, r->m_scale.sx, 1.0);
  filer->wrDoubleOpt(42, r->m_scale.sy, 1.0);
  filer->wrDoubleOpt(43, r->m_scale.sz, 1.0);
  filer->wrAngleOpt(50, r->m_rotation, 0.0);
  filer->wrVector3dOpt(210, r->m_normal, QeGeVector3d(0.0, 0.0, 1.0), 16);
}

int QeDbBlockReference::readDxfR12Fields(QeDbDxfFiler* filer) {
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeDbDatabase* db = r->database() ? r->database() : filer->database();
  bool sawZ = false;
  bool array = false;
  double elevation = 0.0;
  QeGeVector3d normal(0.0, 0.0, 0.0);
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    switch (code) {
      case 2: {
        const QeString name = filer->rdStringValue();
        const QeDbObjectId id = qedbBlockIdFromName(name, db);
        if (!id.isNull()) {
          try {
            setBlockTableRecord(id);
          } catch (const QeError&) {
            r->m_blockId = id;
          }
        } else if (db) {
          // A block the file names before defining it: made (empty) when
          // the name is still unknown once the file is read.
          qedbQueueBlockNameResolver(filer, r->objectId(), name);
        }
        break;
      }
      case 10: r->m_position.x = filer->rdDouble(); break;
      case 20: r->m_position.y = filer->rdDouble(); break;
      case 30:
        r->m_position.z = filer->rdDouble();
        sawZ = true;
        break;
      case 38: elevation = filer->rdDouble(); break;
      case 210: normal.x = filer->rdDouble(); break;
      case 220: normal.y = filer->rdDouble(); break;
      case 230: normal.z = filer->rdDouble(); break;
      case 41:
      case 42:
      case 43:
      case 44:
      case 45:
      case 50:
      case 66:
      case 70:
      case 71: readReferenceDxfGroup(filer, code, array); break;
      default:
        if (!qedbReadEntityDxfR12Group(this, filer, code)) r->readDxfCommonGroup(this, filer, code);
        break;
    }
  }
  if (!sawZ && std::fabs(elevation) > 1e-10) r->m_position.z = elevation;
  if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0) {
    qedbNormalizeSafe(normal, filer->auditInfo(), this);
    r->m_normal = normal;
  }
  finishDxfRead(filer);
  readFollowersAfterData(filer);
  return 0;
}

void QeDbBlockReference::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  QeDbBlockReferenceImpl* r = referenceImpl();
  const bool follows = !r->firstEntityId().isNull() || !r->sequenceEndId().isNull();
  if (follows) filer->wrInt16(66, 1);
  filer->wrString(2, qedbSymbolTableRecordName(r->m_blockId));
  filer->wrPoint3d(10, r->positionInEcs());
  filer->wrDoubleOpt(41, r->m_scale.sx, 1.0);
  filer->wrDoubleOpt(42, r->m_scale.sy, 1.0);
  filer->wrDoubleOpt(43, r->m_scale.sz, 1.0);
  filer->wrAngleOpt(50, r->m_rotation, 0.0);
  filer->wrVector3dOpt(210, r->m_normal, QeGeVector3d(0.0, 0.0, 1.0));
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
    delete r->m_pendingXData;
    r->m_pendingXData = r->common().xdata;
    r->common().xdata = nullptr;
  }
  readDxfFollowers(filer);
}

void QeDbBlockReference::readDxfFollowers(QeDbDxfFiler* filer) {
  if (filer->filerType() == QeDbFilerType::kBag) return;
  QeDbBlockReferenceImpl* r = referenceImpl();
  QeDbDatabase* db = r->database() ? r->database() : filer->database();
  for (;;) {
    if (filer->atEOF()) return;
    const int code = filer->nextItem();
    if (code != 0) throw QeError(eQeBadDxfSequence);
    const QeString name = filer->rdStringValue();
    if (name == u"SEQEND") {
      QeDbObjectPtr end = loadFollower(filer, db, QeDbSequenceEnd::desc());
      if (end) {
        r->setSequenceEndId(end->impl()->objectId());
        if (end->impl()->stub() && r->stub()) end->impl()->setOwnerIdInStub(r->objectId());
      }
      return;
    }
    QeRxClass* cls = nullptr;
    {
      // The class of the record name; only attributes belong to the INSERT.
      QeRxDictionary* classes = RootClassDictionary();
      if (name == u"ATTRIB") {
        cls = QeDbAttribute::desc();
      } else if (classes) {
        for (QeRxDictionaryIteratorPtr it = classes->makeIterator(); !it->atEnd(); it->advance()) {
          QeRxClassPtr candidate = QeRxClass::cast(it->current().get());
          if (candidate && candidate->dxfClassName() == name && QeDbAttribute::desc() &&
              candidate->inheritsFrom(QeDbAttribute::desc())) {
            cls = candidate.get();
            break;
          }
        }
      }
    }
    if (!cls) {
      // Not ours: the group goes back for the owner that reads next.
      filer->pushBackItem();
      return;
    }
    QeDbObjectPtr object = loadFollower(filer, db, cls);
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

QeDbObjectPtr loadFollower(QeDbDxfFiler* filer, QeDbDatabase* db, QeRxClass* cls) {
  if (!cls) return QeDbObjectPtr();
  return qedbDxfFollowerLoader()(filer, db, cls);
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
        host->warningText(message + QeString(u" - Created"));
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
