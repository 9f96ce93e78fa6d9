// Named fields of an object: in the "ACAD_FIELD" dictionary of its extension
// dictionary once the object is in a database, in a transient container
// before that.

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldList.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "kernel/QeRxDictionary.h"

using namespace QeDbObjectFlags;

namespace {
// The same key is used in the extension dictionary and in the transient container, so the lookups
// for both forms name one entry.
const QeString kFieldKey(u"ACAD_FIELD");
const QeString kFieldListKey(u"ACAD_FIELDLIST");

// The database's field list opened for write; made when missing and create
// is set. A list of another class (a stand-in) is left alone.
QeDbFieldListPtr openFieldList(QeDbDatabase* db, bool create) {
  QeDbObjectPtr rootObject;
  if (!db || db->namedObjectsDictionaryId().openObject(rootObject, QeDb::kForRead) != 0) return QeDbFieldListPtr();
  QeDbDictionaryPtr root = QeDbDictionaryPtr::cast(rootObject.get());
  if (!root) return QeDbFieldListPtr();
  QeDbObjectId listId = root->getIdAt(kFieldListKey);
  if (listId.isNull()) {
    if (!create || !QeDbFieldList::desc()) return QeDbFieldListPtr();
    // The root is opened for read and upgraded only when an entry has to be added, so finding an
    // existing list needs no write access to the root. If the upgrade is refused, the caller gets
    // a null list.
    if (root->upgradeToWrite() != 0) return QeDbFieldListPtr();
    QeDbFieldListPtr made = QeDbFieldList::createObject();
    listId = root->putByName(kFieldListKey, made.get());
  }
  // A new list is opened again through its id, because the pointer that made it ended with the
  // block above. Found and new lists thus share one path and one class check.
  QeDbObjectPtr listObject;
  if (listId.openObject(listObject, QeDb::kForWrite) != 0) return QeDbFieldListPtr();
  QeDbFieldListPtr list;
  if (auto* typed = dynamic_cast<QeDbFieldList*>(listObject.get())) list = typed;
  return list;
}

}  // namespace

// Best effort: when the list cannot be opened or made, the field is simply not listed and no error
// is raised.
void qedbAddToFieldList(QeDbDatabase* db, const QeDbObjectId& fieldId) {
  if (fieldId.isNull()) return;
  if (QeDbFieldListPtr list = openFieldList(db, true)) list->addField(fieldId);
}

namespace {
// A field held by a non-resident object: its id when the field is in a
// database, else the field itself.
class FieldContainer : public QeRxObject {
public:
  // setField fills either this or the object, never both. Readers test the id first, and a null id
  // sends them to the object.
  QeDbObjectId id;
  // Holds a reference, so the field lives on while no database keeps it.
  QeRxObjectPtr object;
};

// The cast is unchecked, so setTransientFields must be given a QeRxDictionary or null. The pointer
// returned carries no reference of its own.
QeRxDictionary* transientContainer(const QeDbObjectImpl* impl) {
  return static_cast<QeRxDictionary*>(impl->transientFields());
}

// Fields lie two levels down: the container holds one dictionary under ACAD_FIELD, and that maps
// each name to a FieldContainer. Without create, a missing level gives null and the object stays
// unchanged, which is what lets the const getters call this.
QeRxDictionaryPtr transientFieldDictionary(const QeDbObjectImpl* impl, bool create) {
  QeDbObjectImpl* mutableImpl = const_cast<QeDbObjectImpl*>(impl);
  QeRxDictionary* container = transientContainer(impl);
  if (!container) {
    if (!create) return QeRxDictionaryPtr();
    QeRxDictionaryPtr made = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    // The reference passes to the object here; qedbMoveTransientFields later takes it back by
    // adopting it.
    container = made.detach();
    mutableImpl->setTransientFields(container);
  }
  QeRxDictionaryPtr fields = QeRxDictionaryPtr::cast(container->objectByKey(kFieldKey).get());
  if (!fields && create) {
    fields = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
    container->storeByKey(kFieldKey, fields.get());
  }
  return fields;
}

// A null id, a failed open and an object of another class all give null, so callers need a single
// test.
QeDbDictionaryPtr openDictionary(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode) != 0) return QeDbDictionaryPtr();
  return QeDbDictionaryPtr::cast(object.get());
}
}  // namespace

QeDbObjectId QeDbObject::fieldDictionaryId() const {
  checkOpenForRead();
  QeDbDictionaryPtr extension = openDictionary(extensionDictionaryId(), QeDb::kForRead);
  return extension ? extension->getIdAt(kFieldKey) : QeDbObjectId();
}

QeDbObjectPtr QeDbObject::openFieldDictionary(int mode) const {
  const QeDbObjectId id = fieldDictionaryId();
  QeDbObjectPtr dictionary;
  if (!id.isNull()) id.openObject(dictionary, mode);
  return dictionary;
}

// Asks whether a field dictionary exists, not whether it has entries. Having a stub is what
// decides between the database form and the transient one.
bool QeDbObject::hasFields() const {
  checkOpenForRead();
  if (m_pImpl->stub()) return !fieldDictionaryId().isNull();
  return transientFieldDictionary(m_pImpl, false) != nullptr;
}

// A field held by pointer has no id, so a null result does not prove that the name is unused;
// getField finds such a field.
QeDbObjectId QeDbObject::getFieldId(const QeString& name) const {
  checkOpenForRead();
  if (m_pImpl->stub()) {
    QeDbDictionaryPtr fields = openDictionary(fieldDictionaryId(), QeDb::kForRead);
    return fields ? fields->getIdAt(name) : QeDbObjectId();
  }
  QeRxDictionaryPtr fields = transientFieldDictionary(m_pImpl, false);
  if (!fields) return QeDbObjectId();
  QeRxObjectPtr entry = fields->objectByKey(name);
  auto* container = static_cast<FieldContainer*>(entry.get());
  return container ? container->id : QeDbObjectId();
}

QeDbObjectPtr QeDbObject::getField(const QeString& name, int mode) const {
  checkOpenForRead();
  QeDbObjectPtr field;
  if (m_pImpl->stub()) {
    const QeDbObjectId id = getFieldId(name);
    if (!id.isNull()) id.openObject(field, mode);
    return field;
  }
  QeRxDictionaryPtr fields = transientFieldDictionary(m_pImpl, false);
  if (!fields) return field;
  QeRxObjectPtr entry = fields->objectByKey(name);
  auto* container = static_cast<FieldContainer*>(entry.get());
  if (!container) return field;
  if (!container->id.isNull()) {
    container->id.openObject(field, mode);
    return field;
  }
  // The mode plays no part here: a field held by pointer is handed out as it stands, not opened
  // through an id.
  field = container->object.get();  // checked cast: a field is a database object
  return field;
}

QeDbObjectId QeDbObject::setField(const QeString& name, QeDbObject* field) {
  checkOpenForWrite(true, true);
  QeDbDatabase* db = m_pImpl->database();
  // A database is required even on the transient path below: an object may lack a stub, but not a
  // database.
  if (!db) throw QeError(eQeNoDatabase);
  if (!field) throw QeError(eQeInvalidInput);
  // Null when the field is not in a database yet; the branches below use that to choose between
  // adding it and referring to it.
  const QeDbObjectId fieldId(field->impl()->stub());
  auto* fieldObject = dynamic_cast<QeDbFieldBase*>(field);
  if (m_pImpl->stub() && fieldObject) fieldObject->setDatabaseDefaults(db);
  // A field holds its fields in its own child array.
  if (auto* self = dynamic_cast<QeDbFieldBase*>(this)) {
    if (!m_pImpl->stub()) return QeDbObjectId();
    QeDbObjectId childId = fieldId;
    // A field without an id is added with this object as its owner; one already in a database only
    // changes owner. The name is not used for child fields.
    if (childId.isNull()) childId = db->addObject(field, QeDbObjectId(m_pImpl->stub()));
    else field->setOwnerId(QeDbObjectId(m_pImpl->stub()));
    self->childFieldIds().append(childId);
    return childId;
  }
  if (m_pImpl->stub()) {
    // Leaves a live dictionary alone. One erased earlier comes back emptied, so the lookup below
    // finds no old ACAD_FIELD entry and makes a fresh one.
    createExtensionDictionary();
    QeDbDictionaryPtr extension = openDictionary(extensionDictionaryId(), QeDb::kForWrite);
    if (!extension) throw QeError(eQeNotThatKindOfClass);
    QeDbObjectId fieldsId = extension->getIdAt(kFieldKey);
    if (fieldsId.isNull()) {
      QeDbDictionaryPtr made = QeDbDictionary::createObject();
      made->setTreatElementsAsHard(true);
      fieldsId = extension->putByName(kFieldKey, made.get());
    }
    QeDbDictionaryPtr fields = openDictionary(fieldsId, QeDb::kForWrite);
    if (!fields) throw QeError(eQeNotThatKindOfClass);
    const QeDbObjectId stored = fields->putByName(name, field);
    if (!stored.isNull())
      if (QeDbFieldListPtr list = openFieldList(db, true)) list->addField(stored);
    return stored;
  }
  QeRxDictionaryPtr fields = transientFieldDictionary(m_pImpl, true);
  QeSmartPtr<FieldContainer> container(new QeRxObjectImpl<FieldContainer>(), kQeAdoptRef);
  if (!fieldId.isNull())
    container->id = fieldId;
  else
    container->object = field;
  // Names ignore case, as the dictionary was made that way: "Total" and "TOTAL" are one key.
  fields->storeByKey(name, container.get());
  // Null here means that the field is held in the transient container, not that storing it failed.
  return QeDbObjectId();
}

int QeDbObject::removeField(const QeDbObjectId& fieldId) {
  // Must come before the transient search: fields held by pointer have a null id in their
  // container, so a null argument would match the first of them.
  if (fieldId.isNull()) return eQeInvalidInput;
  checkOpenForWrite(true, true);
  if (!m_pImpl->stub()) {
    QeRxDictionaryPtr fields = transientFieldDictionary(m_pImpl, false);
    if (!fields) return 0;
    for (QeRxDictionaryIteratorPtr it = fields->makeIterator(); it && !it->atEnd(); it->advance()) {
      auto* container = static_cast<FieldContainer*>(it->current().get());
      if (container && container->id == fieldId) {
        fields->removeByKey(it->currentKey());
        // The walk stops at once, so the iterator is not used after its dictionary has changed.
        break;
      }
    }
    return 0;
  }
  if (auto* self = dynamic_cast<QeDbFieldBase*>(this)) {
    QeDbObjectPtr child;
    // The child is not erased, it only loses its owner. Its id leaves the array even if it cannot
    // be opened.
    if (fieldId.openObject(child, QeDb::kForWrite) == 0) child->setOwnerId(QeDbObjectId());
    self->childFieldIds().remove(fieldId);
    return 0;
  }
  QeDbDictionaryPtr extension = openDictionary(extensionDictionaryId(), QeDb::kForWrite);
  if (extension) {
    QeDbDictionaryPtr fields = openDictionary(extension->getIdAt(kFieldKey), QeDb::kForWrite);
    if (fields) {
      fields->remove(fieldId);
      // hasFields looks only for the dictionary, so an empty one must go: removing the last field
      // brings the count to 0, the entry is dropped, and hasFields turns false.
      if (fields->entryCount() == 0) extension->remove(kFieldKey);
    }
  }
  // Passes false so that a removal never creates a field list.
  if (QeDbFieldListPtr list = openFieldList(m_pImpl->database(), false)) list->removeField(fieldId);
  return 0;
}

// An unknown name yields a null id, which removeField answers with eQeInvalidInput.
int QeDbObject::removeFieldByName(const QeString& name) { return removeField(getFieldId(name)); }

// Fields set before the object was added go into its extension dictionary.
void qedbMoveTransientFields(QeDbObject* object) {
  QeDbObjectImpl* impl = object->impl();
  QeRxDictionary* container = transientContainer(impl);
  if (!container) return;
  impl->setTransientFields(nullptr);
  // Takes over the reference the object held, so the container survives the copying below and is
  // let go on every return path.
  QeRxDictionaryPtr held(container, kQeAdoptRef);
  QeRxDictionaryPtr fields = QeRxDictionaryPtr::cast(container->objectByKey(kFieldKey).get());
  if (!fields || fields->entryCount() == 0 || !impl->stub()) return;
  object->createExtensionDictionary();
  QeDbDictionaryPtr extension = openDictionary(object->extensionDictionaryId(), QeDb::kForWrite);
  if (!extension) return;
  QeDbDictionaryPtr made = QeDbDictionary::createObject();
  made->setTreatElementsAsHard(true);
  const QeDbObjectId fieldsId = extension->putByName(kFieldKey, made.get());
  // The new dictionary's pointer is dropped before the dictionary is opened for write through its
  // id.
  made.release();
  QeDbDictionaryPtr target = openDictionary(fieldsId, QeDb::kForWrite);
  if (!target) return;
  for (QeRxDictionaryIteratorPtr it = fields->makeIterator(); it && !it->atEnd(); it->advance()) {
    auto* entry = static_cast<FieldContainer*>(it->current().get());
    if (!entry) continue;
    QeDbObjectPtr field;
    if (!entry->id.isNull())
      entry->id.openObject(field, QeDb::kForWrite);
    else
      field = entry->object.get();
    // Each field keeps the name it was set under. An entry whose field does not open is passed
    // over, and the rest still move.
    if (field) target->putByName(it->currentKey(), field.get());
  }
}

void QeDbObjectImpl::onAddedToDatabase(QeDbObject* object) {
  qedbMoveTransientFields(object);
  // While undo is recorded the addition itself is a record (kind 2, written
  // by the database): the write check that follows must open its header.
  QeDbDatabase* db = database();
  QeDbDatabaseModelState* state = qedbModelState(db);
  auto* filer = static_cast<QeDbUndoFilerImpl*>(qedbDatabaseUndoFiler(db, false));
  // With no undo filer, or an object not open for write, the undo flags stay untouched. The fields
  // have been moved by then in either case.
  if (!filer || !object->isWriteEnabled()) return;
  // An active transaction is enough even when the filer is not recording. The flag is added to
  // those already set.
  if (db->numActiveTransactions() > 0 || filer->isRecording()) state->undoFlags |= QeDbUndoFlags::kForce;
}
