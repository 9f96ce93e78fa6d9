#include "database/entities/QeDbBlockMarkers.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeFormat.h"

namespace {

QeRxObjectPtr makeBegin() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockBegin, QeDbBlockBeginImpl>::createInstance());
}
QeRxObjectPtr makeEnd() { return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockEnd, QeDbEntityImpl>::createInstance()); }

// The block record of an id, opened; another class raises 63.
QeDbBlockTableRecord* openRecord(const QeDbObjectId& id, int mode, QeDbObjectPtr& holder) {
  holder = id.openObjectOrThrow(mode);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(holder.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

bool isModelSpaceName(const QeString& name) {
  return qedbIsModelSpaceName(name, QeDbVersion::kAC1009) || qedbIsModelSpaceName(name, QeDbVersion::kCurrent);
}
bool isPaperSpaceName(const QeString& name) {
  return qedbIsPaperSpaceName(name, QeDbVersion::kAC1009) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent);
}

// The record of a block name; the spaces under either release's names.
QeDbObjectId recordNamed(QeDbDatabase* db, const QeString& name) {
  if (isModelSpaceName(name) && !db->modelSpaceId().isNull()) return db->modelSpaceId();
  if (isPaperSpaceName(name) && !db->paperSpaceId().isNull()) return db->paperSpaceId();
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  return table->getIdAt(name);
}

QeDbObjectId addRecord(QeDbDatabase* db, const QeString& name, int version, bool recovering) {
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  qedbblock::setNameFromFile(record.get(), name, version, recovering);
  return table->add(record.get());
}

QeString describe(const QeDbObject* marker) {
  return marker->classDescriptor()->className() + auditIdText(marker->objectId());
}

// A repair made while reading: an audit error counted found and fixed, or
// else a host warning after the marker's description.
void reportRepair(QeDbObject* marker, QeDbDxfFiler* filer, QeDbDatabase* db, const QeString& value,
                  const QeString& fix, const QeString& warning) {
  if (QeAuditInfo* audit = filer->auditInfo()) {
    audit->printErrorForObject(marker, value, QeString(u"Invalid"), fix);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    host->warningText(describe(marker) + u": " + warning);
  }
}

// What a begin marker read of its record.
struct BlockData {
  QeString name;
  QeString path;
  QeString description;
  QeGePoint3d base;
  std::int16_t flags = 0;
};

void setFlagsFrom(QeDbBlockTableRecordImpl* impl, std::int16_t flags, std::uint8_t bits) {
  for (std::uint8_t bit : {QeDbBlockFlags::kAnonymous, QeDbBlockFlags::kExternalReference, QeDbBlockFlags::kOverlay,
                           QeDbBlockFlags::kDependent, QeDbBlockFlags::kResolved, QeDbBlockFlags::kReferenced})
    if (bits & bit) impl->setFlag(bit, (flags & bit) != 0);
}

// The record's data handed over; `bits` are the flags taken from the file.
void handOver(QeDbBlockTableRecord* record, const BlockData& d, std::uint8_t bits) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  setFlagsFrom(impl, d.flags, bits);
  // Resolving is the loader's business, not the file's.
  if (!(bits & QeDbBlockFlags::kResolved)) impl->setFlag(QeDbBlockFlags::kResolved, false);
  if (!d.description.isEmpty()) qedbblock::setDescription(record, d.description);
  if (!d.path.isEmpty()) qedbblock::setXrefPath(record, d.path);
  qedbblock::setOrigin(record, d.base);
}

QeString ownerName(const QeDbObject* marker) {
  const QeDbObjectId owner = marker->ownerId();
  if (owner.isErasedOrNull()) return QeString();
  QeDbObjectPtr object;
  if (owner.openObject(object) != 0) return QeString();
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
  return record ? record->getName() : QeString();
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbBlockBegin, QeDbEntity, u"AcDbBlockBegin", makeBegin, 19, 0, 0, u"BLOCK",
                        u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbBlockEnd, QeDbEntity, u"AcDbBlockEnd", makeEnd, 19, 0, 0, u"ENDBLK",
                        u"ObjectDBX Classes", 0x83)

// ---------------------------------------------------------------------------
// Begin

QeDbBlockBegin::QeDbBlockBegin(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbBlockBegin::~QeDbBlockBegin() = default;
QeSmartPtr<QeDbBlockBegin> QeDbBlockBegin::createObject() { return qedbCreateObject<QeDbBlockBegin>(); }

int QeDbBlockBegin::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

void QeDbBlockBegin::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  if (filer->filerType() != QeDbFilerType::kFile) return;
  const QeString name = filer->rdString();
  if (name.isEmpty() || name[0] != u'*') return;
  // The spaces keep the names their records read (older files spell them
  // in capitals).
  if (isModelSpaceName(name) || isPaperSpaceName(name)) return;
  // A file's loader names its records once they are all read.
  if (filer->controller()) {
    beginImpl()->m_pendingName = name;
    return;
  }
  QeDbObjectPtr holder;
  QeDbBlockTableRecord* record = openRecord(ownerId(), QeDb::kForWrite, holder);
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  const QeString own = impl->shortName();
  if (!own.isEmpty() && own[0] == u'*') {
    impl->fullName = name;
    return;
  }
  QeDbDatabase* db = database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObjectOnly(103, objectId());
  qedbblock::setNameFromFile(record, name, filer->dwgVersion());
}

void QeDbBlockBegin::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  if (filer->filerType() != QeDbFilerType::kFile) return;
  filer->wrString(ownerName(this));
}

int QeDbBlockBegin::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbBlockBegin"))) return 0;
  BlockData d;
  while (!filer->atSubclassDataEnd()) {
    switch (filer->nextItem()) {
      case 1: d.path = filer->rdStringValue(); break;
      case 2: d.name = filer->rdStringValue(); break;
      case 4: d.description = filer->rdStringValue(); break;
      case 10: d.base = filer->rdPoint3d(); break;
      case 70: d.flags = filer->rdInt16(); break;
      default: break;
    }
  }
  QeDbDatabase* db = database() ? database() : filer->database();
  if (!db) return 0;
  const int version = filer->dwgVersion();
  if (d.name.isEmpty()) {
    const QeDbObjectId owner = ownerId();
    if (!owner.isNull() && owner != db->modelSpaceId() && owner != db->paperSpaceId()) d.name = ownerName(this);
    if (d.name.isEmpty()) d.name = qedbFormatMessage(db, 484) + u"_0";
    reportRepair(this, filer, db, QeString(u"Record name is empty"), d.name,
                 QeString(u"Record name is empty - ") + d.name);
  }
  QeDbObjectId recordId = recordNamed(db, d.name);
  if (recordId.isNull()) {
    recordId = addRecord(db, d.name, version, filer->auditInfo() != nullptr);
    const QeString missing(std::u16string_view(QeFormatWide(u"BlockTableRecord %ls is missing", d.name.c_str())));
    reportRepair(this, filer, db, missing, QeString(u"Created"), missing);
  }
  if (ownerId() != recordId) setOwnerId(recordId);
  QeDbObjectPtr holder;
  handOver(openRecord(recordId, QeDb::kForWrite, holder), d,
           QeDbBlockFlags::kAnonymous | QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay |
               QeDbBlockFlags::kDependent);
  return 0;
}

namespace {

// Flags of a record as the markers write them: the overlay, resolved and
// referenced bits only for an external reference.
std::int16_t flagsToWrite(const QeDbBlockTableRecordImpl* impl, bool r12, int version) {
  std::int16_t flags = 0;
  auto take = [&](std::uint8_t bit) {
    if (impl->hasFlag(bit)) flags = static_cast<std::int16_t>(flags | bit);
  };
  take(QeDbBlockFlags::kAnonymous);
  take(QeDbBlockFlags::kHasAttributeDefinitions);
  if (!r12 || version > 13) take(QeDbBlockFlags::kDependent);
  if (impl->hasFlag(QeDbBlockFlags::kExternalReference)) {
    take(QeDbBlockFlags::kExternalReference);
    if (!r12) take(QeDbBlockFlags::kOverlay);
    take(QeDbBlockFlags::kResolved);
    take(QeDbBlockFlags::kReferenced);
  }
  return flags;
}

// The path the markers write: model and paper space none before 2000.
QeString pathToWrite(QeDbDatabase* db, const QeDbBlockTableRecord* record, bool r12, int version) {
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  const bool space = db && (record->objectId() == db->modelSpaceId() || record->objectId() == db->paperSpaceId());
  if (space && (r12 || version <= 21)) return QeString();
  if (r12) return impl->xrefPath;
  return impl->xrefPath.isEmpty() ? impl->getName() : impl->xrefPath;
}

void writeName(QeDbDxfFiler* filer, int code, const QeString& value) {
  if (value.isEmpty())
    filer->wrName(code, value);
  else
    filer->wrString(code, value);
}

}  // namespace

void QeDbBlockBegin::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbBlockBegin"));
  QeDbObjectPtr holder;
  const QeDbBlockTableRecord* record = openRecord(ownerId(), QeDb::kForRead, holder);
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  const int version = filer->dwgVersion();
  const QeString name = impl->getName();
  filer->wrName(2, name);
  filer->wrInt16(70, flagsToWrite(impl, false, version));
  if (filer->includesDefaultValues()) filer->wrInt16(71, 0);
  filer->wrPoint3d(10, impl->origin);
  filer->wrString(3, name);
  writeName(filer, 1, pathToWrite(database(), record, false, version));
  if (!impl->description.isEmpty() || filer->includesDefaultValues()) filer->wrString(4, impl->description);
}

int QeDbBlockBegin::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  QeDbDatabase* db = database() ? database() : filer->database();
  try {
    BlockData d;
    while (!filer->atEndOfObject()) {
      const int code = filer->nextItem();
      if (code == 1001) {
        filer->pushBackItem();
        break;
      }
      switch (code) {
        case 1: d.path = filer->rdStringValue(); break;
        case 2: d.name = filer->rdStringValue(); break;
        case 3: break;
        case 10: d.base.x = filer->rdDouble(); break;
        case 20: d.base.y = filer->rdDouble(); break;
        case 30: d.base.z = filer->rdDouble(); break;
        case 67: break;
        case 70: d.flags = filer->rdInt16(); break;
        default: qedbReadEntityDxfR12Group(this, filer, code); break;
      }
    }
    if (!db) return 0;
    QeDbObjectId recordId = ownerId();
    if (recordId.isNull()) {
      recordId = recordNamed(db, d.name);
      if (recordId.isNull()) recordId = addRecord(db, d.name, filer->dwgVersion(), filer->auditInfo() != nullptr);
      setOwnerId(recordId);
    }
    QeDbObjectPtr holder;
    handOver(openRecord(recordId, QeDb::kForWrite, holder), d,
             QeDbBlockFlags::kAnonymous | QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay |
                 QeDbBlockFlags::kDependent | QeDbBlockFlags::kResolved | QeDbBlockFlags::kReferenced);
    return 0;
  } catch (const QeError&) {
    reportRepair(this, filer, db, QeString(u"BlockBegin Id"), QeString(u"Removed"), QeString(u"BlockBegin Id"));
    if (objectId().isNull() || setErased(true) != 0) impl()->setErasedFlag(true);
    return eQeWasErased;
  }
}

void QeDbBlockBegin::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObjectPtr holder;
  const QeDbBlockTableRecord* record = openRecord(ownerId(), QeDb::kForRead, holder);
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  QeDbDatabase* db = database();
  const int version = filer->dwgVersion();
  if (db && record->objectId() == db->paperSpaceId()) filer->wrInt16(67, 1);
  const QeString layer = qedbentity::recordName(layerId());
  filer->wrString(8, layer.isEmpty() ? QeString(u"0") : layer);
  const QeString name = impl->getName();
  filer->wrName(2, name);
  filer->wrInt16(70, flagsToWrite(impl, true, version));
  if (version < 12)
    filer->wrPoint2d(10, QeGePoint2d(impl->origin.x, impl->origin.y));
  else
    filer->wrPoint3d(10, impl->origin);
  if (version <= 13) return;
  filer->wrString(3, name);
  writeName(filer, 1, pathToWrite(db, record, true, version));
}

// ---------------------------------------------------------------------------
// End

QeDbBlockEnd::QeDbBlockEnd(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbBlockEnd::~QeDbBlockEnd() = default;
QeSmartPtr<QeDbBlockEnd> QeDbBlockEnd::createObject() { return qedbCreateObject<QeDbBlockEnd>(); }

int QeDbBlockEnd::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

int QeDbBlockEnd::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  filer->atSubclassData(QeString(u"AcDbBlockEnd"));
  return 0;
}

void QeDbBlockEnd::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbBlockEnd"));
}

int QeDbBlockEnd::readDxfR12Fields(QeDbDxfFiler* filer) { return QeDbEntity::readDxfR12Fields(filer); }
void QeDbBlockEnd::writeDxfR12Fields(QeDbDxfFiler* filer) const { QeDbEntity::writeDxfR12Fields(filer); }

void qedbBlockMarkersInitClasses() {
  if (QeDbBlockBegin::desc()) return;
  QeDbBlockBegin::rxInit();
  QeDbBlockEnd::rxInit();
}

void qedbBlockMarkersUninitClasses() {
  if (!QeDbBlockBegin::desc()) return;
  QeDbBlockEnd::rxUninit();
  QeDbBlockBegin::rxUninit();
}
