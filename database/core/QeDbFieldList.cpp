// The database's field list and the field part that objects holding fields use.

#include "database/core/QeDbFieldList.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbFieldListObjectFiling.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeRxClass.h"

namespace {
QeRxObjectPtr makeFieldList() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbFieldList, QeDbFieldListImpl>::createInstance());
}

// Handles of a DXF list: mapped to ids once the whole file is read, when
// the fields they name exist.
class HandleListResolver : public QeDbEntityDxfLoadResolver {
public:
  HandleListResolver(QeDbFieldList* list, QeDbDatabase* db)
      : m_list(list), m_listId(list->impl()->stub()), m_db(db) {}
  std::vector<QeDbHandle> handles;
  // Run after the whole file is read, or at once without a loader: the list
  // is written directly, not opened (it may still be open for its read).
  void resolve() override {
    if (!m_db) return;
    if (QeDbStub* stub = m_listId.stub())
      if (stub->object() != static_cast<QeRxObject*>(m_list)) return;  // replaced meanwhile
    for (const QeDbHandle& handle : handles) {
      const QeDbObjectId id = m_db->objectIdOfHandle(handle, false);
      if (!id.isNull()) m_list->listImpl()->m_fieldIds.append(id);
    }
  }

private:
  QeDbFieldList* m_list;
  QeDbObjectId m_listId;
  QeDbDatabase* m_db;
};

// Each id takes at least one bit of the data.
void checkCount(std::int32_t count, std::int64_t left) {
  if (count < 0 || (left >= 0 && count > left * 8)) throw QeError(eQeEndOfFile);
}
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbFieldList, QeDbObject, u"AcDbFieldList", makeFieldList)

void qedbFieldListInitClasses() { QeDbFieldList::rxInit(); }

void qedbFieldListUninitClasses() { QeDbFieldList::rxUninit(); }

// ---------------------------------------------------------------------------
// Field list

bool qedbFieldSaveFlag(QeDbDatabase* db) {
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host && host->fieldSaveFlag();
}

void qedbRemoveFromOwnerDictionary(QeDbObject* object) {
  QeDbObjectPtr owner;
  if (object->ownerId().openObject(owner, QeDb::kForWrite) != 0) return;
  if (QeDbDictionaryPtr dictionary = QeDbDictionary::cast(owner.get())) dictionary->remove(object->objectId());
}

// The list goes where its fields go: kept when the host keeps fields in
// older files, a proxy in its place for an R13/R14 file (erased when fields
// are not kept there), otherwise out of its dictionary.
void QeDbFieldListImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  const bool keepFields = qedbFieldSaveFlag(object->database());
  const bool proxyRange = version >= QeDbVersion::kAC1010 && version <= QeDbVersion::kAC1014 && saveArg != 0;
  if (version > QeDbVersion::kAC1015 || (version >= QeDbVersion::kAC1010 && keepFields)) {
    QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
    if (proxyRange) qedbEraseOrProxyForSave(object, saveArg, version, true);
    return;
  }
  if (proxyRange) {
    object->erase(true);
    return;
  }
  qedbRemoveFromOwnerDictionary(object);
}

void QeDbFieldList::addField(const QeDbObjectId& id) {
  checkOpenForWrite();
  QeDbObjectIdArray& ids = listImpl()->m_fieldIds;
  if (!ids.contains(id)) ids.append(id);
}

int QeDbFieldList::removeField(const QeDbObjectId& id) {
  checkOpenForWrite();
  listImpl()->m_fieldIds.remove(id);
  return 0;
}

int QeDbFieldList::fieldCount() const {
  checkOpenForRead();
  return static_cast<int>(listImpl()->m_fieldIds.length());
}

QeDbObjectId QeDbFieldList::fieldAt(int index) const {
  checkOpenForRead();
  const QeDbObjectIdArray& ids = listImpl()->m_fieldIds;
  if (index < 0 || static_cast<std::uint32_t>(index) >= ids.length()) throw QeError(eQeOutOfRange);
  return ids[static_cast<std::uint32_t>(index)];
}

bool QeDbFieldList::contains(const QeDbObjectId& id) const {
  checkOpenForRead();
  return listImpl()->m_fieldIds.contains(id);
}

QeDbObjectIdArray& qedbFieldListIds(const QeDbObject* list) {
  return static_cast<const QeDbFieldList*>(list)->listImpl()->m_fieldIds;
}

bool* qedbFieldListFlag(const QeDbObject* list) { return &static_cast<const QeDbFieldList*>(list)->listImpl()->m_flag; }

void qedbFieldListDxfStart(QeDbObject* object, QeDbDxfFiler* filer) {
  QeDbFieldListImpl* list = static_cast<QeDbFieldList*>(object)->listImpl();
  list->m_fieldIds.clear();
  list->m_dxfHandles.clear();
  QeDbDatabase* db = filer->database();
  if (db && !list->database()) list->setDatabase(db);
}

void qedbFieldListDxfHandle(QeDbObject* object, QeDbDxfFiler* filer) {
  static_cast<QeDbFieldList*>(object)->listImpl()->m_dxfHandles.push_back(filer->rdHandle());
}

void qedbFieldListDxfFinish(QeDbObject* object, QeDbDxfFiler* filer) {
  auto* fields = static_cast<QeDbFieldList*>(object);
  QeDbFieldListImpl* list = fields->listImpl();
  QeDbDatabase* db = filer->database();
  QeSmartPtr<HandleListResolver> resolver =
      QeRxObjectImpl<HandleListResolver>::createObject(fields, db ? db : fields->database());
  resolver->handles = std::move(list->m_dxfHandles);
  list->m_dxfHandles.clear();
  qedbQueueEntityResolver(filer, resolver.get());
}

void qedbFieldListCheckCount(std::int32_t count, std::int64_t bytesLeft) { checkCount(count, bytesLeft); }

void QeDbFieldList::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  qedbFieldListReadDwg(this, filer);
}

void QeDbFieldList::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  qedbFieldListWriteDwg(this, filer);
}

int QeDbFieldList::readDxfFields(QeDbDxfFiler* filer) {
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  qedbFieldListReadDxf(this, filer);
  return 0;
}

void QeDbFieldList::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  qedbFieldListWriteDxf(this, filer);
}

// ---------------------------------------------------------------------------
// Field

void QeDbFieldBase::setDatabaseDefaults(QeDbDatabase* db) {
  if (!impl()->stub() && db) impl()->setDatabase(db);
}
