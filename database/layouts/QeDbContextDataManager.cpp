/*
 * Keeps the per-context data of an object in memory and mirrors it in dictionaries under the
 * object's extension dictionary. Loading fills the sets with duplicates of the stored objects, and
 * saving copies them back by the ids remembered in the entries. An entry with a null id has no
 * stored object yet, so saving finds or makes one. The close and hand-over functions decide when a
 * save runs, and hand-over must prepare the dictionaries and claim stored objects before it saves.
 * The DWG functions carry the same state through a filer for undo, paging and copies, and must
 * read fields in exactly the order written.
 */
#include "database/layouts/QeDbContextDataManager.h"

#include <algorithm>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbObjectModel.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "kernel/QeError.h"

namespace {

const QeString& managerKey() {
  static const QeString key(u"AcDbContextDataManager");
  return key;
}

// Null data counts as not default, so callers may pass an entry's pointer unchecked.
bool isDefaultData(const QeDbObjectContextData* data) { return data && data->dataImpl()->m_isDefault; }

// Null data and data without a context both give a null id. Asking for the context can throw
// QeError when the stored scale id names no scale.
QeDbObjectId contextIdOfData(const QeDbObjectContextData* data) {
  return data ? qedbContextIdOf(data->context()) : QeDbObjectId();
}

// The result is never null: an id that cannot be opened throws, and so does an object of another
// class, with eQeNotThatKindOfClass.
QeDbDictionaryPtr openDictionary(const QeDbObjectId& id, QeDb::OpenMode mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary;
}

// The entry of a name in an open dictionary as a dictionary, made when
// missing.
QeDbObjectId subDictionary(QeDbDictionary* parent, const QeString& name) {
  const QeDbObjectId found = parent->getIdAt(name);
  if (!found.isNull()) {
    // The opened pointer is dropped at once. The call is made for its checks: an entry that is no
    // dictionary, or cannot be opened for write, throws here rather than at a later use of the id.
    openDictionary(found, QeDb::kForWrite);
    return found;
  }
  QeDbDictionaryPtr made = QeDbDictionary::createObject();
  return parent->putByName(name, made.get());
}

// Erases a stored object if it can. A null id, a failed open or an object already erased is passed
// over without error, so a bulk removal goes on to the next entry; removeContext, in contrast,
// throws when its open fails.
void eraseResident(const QeDbObjectId& id) {
  if (id.isNull()) return;
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForWrite, true) == 0 && object && !object->isErased()) object->setErased(true);
}

}  // namespace

QeDbObjectId qedbContextIdOf(const QeDbObjectContext* context) {
  return context ? context->contextId() : QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Data set

int QeDbContextDataSet::findIndex(const QeDbObjectId& contextId) const {
  // Contexts that stand for no scale object also give a null id. Without this test a null id would
  // match the first entry bound to such a context.
  if (contextId.isNull()) return -1;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const QeDbObjectContextData* data = m_entries[i].data.get();
    // Entries without data or context are skipped but still count, so the returned index is a
    // position in m_entries.
    if (!data || !data->context()) continue;
    if (contextIdOfData(data) == contextId) return static_cast<int>(i);
  }
  return -1;
}

bool QeDbContextDataSet::hasContext(const QeDbObjectContext* context) const {
  return findIndex(qedbContextIdOf(context)) != -1;
}

// Shares the entry's own data, not a copy: changes made through the result are changes to the set.
// Null when no entry matches.
QeSmartPtr<QeDbObjectContextData> QeDbContextDataSet::contextData(const QeDbObjectContext* context) const {
  const int index = findIndex(qedbContextIdOf(context));
  return index < 0 ? QeSmartPtr<QeDbObjectContextData>() : m_entries[static_cast<std::size_t>(index)].data;
}

// The first entry flagged as default wins; null when none is flagged, which includes an empty set.
QeSmartPtr<QeDbObjectContextData> QeDbContextDataSet::defaultData() const {
  for (const Entry& entry : m_entries)
    if (isDefaultData(entry.data.get())) return entry.data;
  return QeSmartPtr<QeDbObjectContextData>();
}

int QeDbContextDataSet::setDefaultContext(const QeDbObjectContext* context) {
  const QeDbObjectId wanted = qedbContextIdOf(context);
  // Tested before any flag is touched, so an unknown context leaves the present default in place.
  if (findIndex(wanted) < 0) return eQeKeyNotFound;
  // One pass both sets and clears the flag. With entries for scales A (default) and B, asking for
  // B turns A's flag off and B's on.
  for (Entry& entry : m_entries)
    if (entry.data) entry.data->dataImpl()->m_isDefault = contextIdOfData(entry.data.get()) == wanted;
  return 0;
}

int QeDbContextDataSet::removeContext(const QeDbObjectContext* context) {
  const int index = findIndex(qedbContextIdOf(context));
  if (index < 0) return eQeKeyNotFound;
  Entry& entry = m_entries[static_cast<std::size_t>(index)];
  // Read before the erase below, after which the reference to the entry is no longer valid.
  const bool wasDefault = isDefaultData(entry.data.get());
  // An object that cannot be opened keeps its entry: nothing is lost.
  if (!entry.id.isErasedOrNull()) entry.id.openObjectOrThrow(QeDb::kForWrite)->setErased(true);
  m_entries.erase(m_entries.begin() + index);
  // With entries A, B (default) and C, removing B leaves A and C, and A becomes the default.
  // Removing the last entry leaves a set without a default.
  if (wasDefault && !m_entries.empty() && m_entries.front().data)
    m_entries.front().data->dataImpl()->m_isDefault = true;
  return 0;
}

// Erases the stored objects and empties the set, except that with eraseDefault false one default
// entry stays. For A (default), B, C (default), A is kept at first, B is erased, then C replaces
// A, whose object is erased too; the set ends up holding C alone.
void QeDbContextDataSet::removeAllContexts(bool eraseDefault) {
  int kept = -1;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (!eraseDefault && isDefaultData(m_entries[i].data.get())) {
      // A later default replaces an earlier one as the kept entry.
      if (kept >= 0) eraseResident(m_entries[static_cast<std::size_t>(kept)].id);
      kept = static_cast<int>(i);
      continue;
    }
    eraseResident(m_entries[i].id);
  }
  // Nothing was kept, either because the default was to go too or because no entry was flagged.
  if (kept < 0) {
    m_entries.clear();
    return;
  }
  // Copied out first, since clearing the vector destroys the entry it refers to. The copy shares
  // the same data object and keeps its stored id.
  Entry keep = m_entries[static_cast<std::size_t>(kept)];
  m_entries.clear();
  m_entries.push_back(keep);
}

// Finds a noted object that can take this data again: it must be alive, still owned by the set's
// dictionary, of exactly the same class and for the same context. Null when none fits; candidates
// that fail stay noted.
QeDbObjectId QeDbContextDataSet::takeUnlisted(const QeDbObjectContextData* data) {
  if (!data || m_unlisted.empty()) return QeDbObjectId();
  for (auto it = m_unlisted.begin(); it != m_unlisted.end(); ++it) {
    QeDbObjectPtr resident;
    if (it->isErasedOrNull() || it->openObject(resident, QeDb::kForRead) != 0 || !resident ||
        resident->ownerId() != m_dictionaryId)
      continue;
    const auto* stored = dynamic_cast<const QeDbObjectContextData*>(resident.get());
    bool same = false;
    try {
      same = stored && stored->classDescriptor() == data->classDescriptor() && stored->matchesContext(data->context());
    } catch (const QeError&) {
      // A scale id that names no scale: not this context.
    }
    if (!same) continue;
    // The id is copied before the erase invalidates the iterator. Taking it off the list keeps one
    // stored object from being handed to two entries.
    const QeDbObjectId found = *it;
    m_unlisted.erase(it);
    return found;
  }
  return QeDbObjectId();
}

void QeDbContextDataSet::appendEntry(const QeDbObjectId& id, const QeSmartPtr<QeDbObjectContextData>& data) {
  m_entries.push_back({id, data});
}

// A null object is ignored, and an object that is no context data throws. What follows depends on
// whether the object has an id, that is, whether it is stored in a database.
void QeDbContextDataSet::addContextData(QeDbObject* object) {
  if (!object) return;
  QeSmartPtr<QeDbObjectContextData> data = QeSmartPtr<QeDbObjectContextData>::cast(object);
  if (!data) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId id = object->objectId();
  if (id.isNull()) {
    // Held without a copy, so the caller and the set share this object. The null id makes the next
    // save give it a stored counterpart.
    m_entries.push_back({QeDbObjectId(), data});
    return;
  }
  QeDbObjectContext* context = data->context();
  if (!context) return;
  // The set works on its own duplicate, so edits in memory reach the stored object only when
  // saveToDictionary assigns them back through the id.
  QeSmartPtr<QeDbObjectContextData> copy = QeSmartPtr<QeDbObjectContextData>::cast(data->duplicate().get());
  if (!copy) throw QeError(eQeNotThatKindOfClass);
  copy->setContext(context);
  m_entries.push_back({id, copy});
}

// ---------------------------------------------------------------------------
// Manager

QeDbContextDataSet* QeDbContextDataManager::dataSetFor(const QeString& collectionName) const {
  auto it = m_sets.find(collectionName);
  return it == m_sets.end() ? nullptr : it->second.get();
}

int QeDbContextDataManager::addDataSet(std::unique_ptr<QeDbContextDataSet>& set) {
  if (!set) return eQeInvalidInput;
  // Tested before the move: on a duplicate name the caller's pointer must still hold its set.
  // After success that pointer is empty and the manager owns the set.
  if (m_sets.count(set->collectionName())) return eQeDuplicateKey;
  const QeString name = set->collectionName();
  m_sets.emplace(name, std::move(set));
  return 0;
}

// Reads manager dictionary, then one dictionary per collection, then one object per entry. An
// object without a readable extension dictionary changes nothing here, and a set the manager
// dictionary does not list stays as it is. Entries that are no dictionaries throw.
void QeDbContextDataManager::loadFromDictionary(QeDbObject* object) {
  if (!object) return;
  const QeDbObjectId extensionId = object->extensionDictionaryId();
  QeDbObjectPtr extensionObject;
  if (extensionId.isNull() || extensionId.openObject(extensionObject, QeDb::kForRead) != 0) return;
  QeDbDictionaryPtr extension = QeDbDictionaryPtr::cast(extensionObject.get());
  if (!extension) return;
  m_dictionaryId = extension->getIdAt(managerKey());
  if (m_dictionaryId.isNull()) return;
  QeDbDictionaryPtr manager = openDictionary(m_dictionaryId, QeDb::kForRead);
  // Done before any entry is read, because the loop below drops entries whose context cannot be
  // found, and contexts are looked up among these scales.
  qedbSyncAnnotationScaleCollections(m_dictionaryId.database());
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(manager.get(), 1); it && !it->done(); it->next()) {
    const QeString name = it->name();
    std::unique_ptr<QeDbContextDataSet> fresh;
    QeDbContextDataSet* set = dataSetFor(name);
    // What the set stored before, should the dictionary no longer list it.
    std::vector<QeDbObjectId> storedBefore;
    if (set) {
      for (int i = 0; i < set->count(); ++i)
        if (!set->entryAt(i).id.isNull()) storedBefore.push_back(set->entryAt(i).id);
      // The set object itself is reused, so pointers to it stay valid while its entries are
      // rebuilt. The ids were gathered first because clearing loses them.
      set->clear();
    } else {
      fresh = std::make_unique<QeDbContextDataSet>(name);
      set = fresh.get();
    }
    set->setDictionaryId(it->objectId());
    QeDbDictionaryPtr setDictionary = openDictionary(it->objectId(), QeDb::kForRead);
    // Unusable entries are collected and removed after the loop, so the dictionary does not change
    // under its iterator.
    std::vector<QeDbObjectId> stale;
    for (QeDbDictionaryIteratorPtr entry = qedbDictionaryMakeIterator(setDictionary.get(), 1);
         entry && !entry->done(); entry->next()) {
      QeDbObjectPtr dataObject;
      QeDbObjectContextData* data = nullptr;
      if (entry->objectId().openObject(dataObject, QeDb::kForRead) == 0)
        data = dynamic_cast<QeDbObjectContextData*>(dataObject.get());
      bool bound = false;
      try {
        bound = data && data->context();
      } catch (const QeError&) {
        // A scale id that names no scale: the entry cannot be shown.
      }
      if (bound)
        set->addContextData(dataObject.get());
      else
        stale.push_back(entry->objectId());
    }
    // When the dictionary cannot be upgraded to write, the unusable entries stay in it; they are
    // left out of the set either way.
    if (!stale.empty() && setDictionary->upgradeToWrite() == 0)
      for (const QeDbObjectId& id : stale) setDictionary->remove(id);
    // For example, the set mirrored X and Y and the dictionary now lists only X: Y is noted, and a
    // later save of matching data can go back into Y.
    for (const QeDbObjectId& id : storedBefore)
      if (!setDictionary->has(id)) set->noteUnlisted(id);
    // A new set is filed only after its dictionary has been read through, so an exception midway
    // files no partly filled set.
    if (fresh) m_sets[name] = std::move(fresh);
  }
}

// Makes the missing levels from the top down: extension dictionary, manager dictionary, then one
// dictionary per set, each needing its parent open. The object must not be null.
void QeDbContextDataManager::prepareDictionaries(QeDbObject* object) {
  if (object->extensionDictionaryId().isNull()) object->createExtensionDictionary();
  QeDbDictionaryPtr extension = openDictionary(object->extensionDictionaryId(), QeDb::kForWrite);
  m_dictionaryId = subDictionary(extension.get(), managerKey());
  QeDbDictionaryPtr manager = openDictionary(m_dictionaryId, QeDb::kForWrite);
  for (auto& [name, set] : m_sets) {
    set->setDictionaryId(subDictionary(manager.get(), name));
    for (int i = 0; i < set->count(); ++i) {
      QeDbContextDataSet::Entry& entry = set->entryAt(i);
      if (entry.id.isNull()) continue;
      QeDbObjectPtr resident;
      // An id is kept only if it opens to a live object owned by this very set's dictionary.
      // Others become null, so that a save cannot write into an object that belongs to another
      // entity's dictionary.
      if (entry.id.openObject(resident, QeDb::kForWrite, true) != 0 || !resident || resident->isErased() ||
          resident->ownerId() != set->dictionaryId())
        entry.id = QeDbObjectId();
    }
  }
}

// Each entry with data goes one of three ways: into the stored object it already names, into a
// noted unlisted object that matches, or into a new duplicate. The last two record the resulting
// id, so the next save takes the first way.
int QeDbContextDataManager::saveToDictionary(QeDbObject* object) {
  if (m_sets.empty()) return 0;
  if (!object || !object->database()) return eQeObjectNotInDatabase;
  // Recorded for undo like every change: an undo then gives back the
  // dictionaries as they were, along with the entity's own sets.
  if (m_dictionaryId.isErasedOrNull()) prepareDictionaries(object);
  for (auto& [name, set] : m_sets) {
    for (int i = 0; i < set->count(); ++i) {
      QeDbContextDataSet::Entry& entry = set->entryAt(i);
      if (!entry.data) continue;
      if (!entry.id.isErasedOrNull()) {
        QeDbObjectPtr resident;
        if (entry.id.openObject(resident, QeDb::kForWrite) == 0 && resident &&
            resident->classDescriptor() == entry.data->classDescriptor())
          resident->assignFrom(entry.data.get());
        // Reached even when the object did not open or has another class: a live id never leads to
        // a second stored object. An erased or null id goes on below.
        continue;
      }
      // Covers a set added after the manager dictionary was made, and one whose own dictionary has
      // since been erased. It must come before takeUnlisted, which compares owners with this id.
      if (set->dictionaryId().isErasedOrNull()) {
        QeDbDictionaryPtr manager = openDictionary(m_dictionaryId, QeDb::kForWrite);
        set->setDictionaryId(subDictionary(manager.get(), name));
      }
      QeDbDictionaryPtr setDictionary = openDictionary(set->dictionaryId(), QeDb::kForWrite);
      if (const QeDbObjectId unlisted = set->takeUnlisted(entry.data.get()); !unlisted.isNull()) {
        QeDbObjectPtr resident = unlisted.openObjectOrThrow(QeDb::kForWrite);
        resident->assignFrom(entry.data.get());
        // The name "*" asks the dictionary for an anonymous entry, so entries need no names of
        // their own and do not replace one another.
        entry.id = setDictionary->putByName(QeString(u"*"), resident.get());
        continue;
      }
      // A duplicate is stored, so the data in memory and the database object stay separate.
      QeDbObjectPtr copy = QeDbObjectPtr::cast(entry.data->duplicate().get());
      if (!copy) throw QeError(eQeNotThatKindOfClass);
      entry.id = setDictionary->putByName(QeString(u"*"), copy.get());
    }
  }
  return 0;
}

// The object must not be null. Cheap tests come first, so an object without per-scale data costs
// almost nothing on closing. The status of the save is ignored and a QeError is swallowed, so
// neither reaches the close.
void qedbSaveContextDataOnClose(QeDbObject* object) {
  QeDbContextDataManager* manager = object->impl()->contextDataManager();
  if (!manager || manager->dataSetCount() == 0) return;
  if (!object->isGraphicsModified() || object->isBeingUndone() || object->isUntranslatedClone() ||
      object->isErased())
    return;
  QeDbDatabase* db = object->database();
  if (!db || db->isBeingLoaded()) return;
  try {
    manager->saveToDictionary(object);
  } catch (const QeError&) {
    // A damaged store keeps the data in memory; the next save tries again.
  }
}

void qedbSaveContextDataOnHandOver(QeDbObject* replacement) {
  QeDbContextDataManager* manager = replacement->impl()->contextDataManager();
  if (!manager || manager->dataSetCount() == 0 || replacement->extensionDictionaryId().isNull()) return;
  QeDbDatabase* db = replacement->database();
  if (!db || db->isBeingLoaded() || replacement->isBeingUndone()) return;
  try {
    // The order matters. Preparing sets the dictionary ids and nulls entry ids that belong
    // elsewhere; claiming then fills null ids from those dictionaries; saving writes through them.
    // Without the claim, a scale that already has a stored object would get a second one.
    manager->prepareDictionaries(replacement);
    manager->claimResidentData();
    manager->saveToDictionary(replacement);
  } catch (const QeError&) {
    // A damaged store keeps the data in memory; the next save tries again.
  }
}

// Only fills in ids; the stored objects are opened for read and their content is not changed. Sets
// whose dictionary is null or cannot be opened are passed over.
void QeDbContextDataManager::claimResidentData() {
  for (auto& [name, set] : m_sets) {
    QeDbObjectPtr opened;
    if (set->dictionaryId().isNull() || set->dictionaryId().openObject(opened, QeDb::kForRead) != 0) continue;
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    if (!dictionary) continue;
    std::vector<QeDbObjectId> free;
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next())
      free.push_back(it->objectId());
    // Objects already mirrored by an entry are taken out first. If the dictionary lists X and Y
    // and one entry holds X, only Y can be claimed.
    for (int i = 0; i < set->count(); ++i)
      std::erase(free, set->entryAt(i).id);
    for (int i = 0; i < set->count(); ++i) {
      QeDbContextDataSet::Entry& entry = set->entryAt(i);
      if (!entry.id.isNull() || !entry.data) continue;
      for (auto id = free.begin(); id != free.end(); ++id) {
        QeDbObjectPtr resident;
        if (id->openObject(resident, QeDb::kForRead) != 0) continue;
        const auto* data = dynamic_cast<const QeDbObjectContextData*>(resident.get());
        if (!data || data->classDescriptor() != entry.data->classDescriptor() ||
            !data->matchesContext(entry.data->context()))
          continue;
        entry.id = *id;
        // Removed so that no second entry claims the same object. The erase invalidates the
        // iterator, hence the break right after it.
        free.erase(id);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Memory filers

namespace {

// Undo and paging give the object its own ids back. A clone takes the
// source's ids, which the translation then turns into those of the copies
// of the resident objects cloned with it (or null in another drawing).
bool keepsResidentIds(const QeDbDwgFiler* filer) {
  const int type = filer->filerType();
  return type == QeDbFilerType::kUndo || type == QeDbFilerType::kPage || type == QeDbFilerType::kDeepClone ||
         type == QeDbFilerType::kWblockClone || type == QeDbFilerType::kIdXlate;
}

// Null without a database, without a context manager, or when the manager knows no collection of
// that name.
QeDbObjectContextCollection* collectionOf(QeDbDatabase* db, const QeString& name) {
  QeSmartPtr<QeDbObjectContextManager> manager = db ? db->objectContextManager() : nullptr;
  return manager ? manager->contextCollection(name).get() : nullptr;
}

QeString contextNameOf(const QeDbObjectContextData* data) {
  try {
    if (const QeDbObjectContext* context = data ? data->context() : nullptr) return context->getName();
  } catch (const QeError&) {
    // A scale id that holds no scale: the reader takes the current context.
  }
  return QeString();
}

}  // namespace

int QeDbContextDataManager::dwgOutFields(QeDbDwgFiler* filer) const {
  QeDbDatabase* db = filer->database();
  filer->wrHardPointerId(m_dictionaryId);
  filer->wrInt32(static_cast<std::int32_t>(m_sets.size()));
  for (const auto& [name, set] : m_sets) {
    // The count of sets is already written, so an unknown collection still needs a full record. A
    // filer without a database cannot be asked, and its sets are written by name.
    if (db && !collectionOf(db, name)) {
      filer->wrString(QeString());
      filer->wrHardPointerId(QeDbObjectId());
      filer->wrInt32(0);
      continue;
    }
    filer->wrString(name);
    filer->wrHardPointerId(set->dictionaryId());
    // Entries without data are not written, so they must not be counted either: three entries of
    // which one is empty give a count of 2. A count of 3 would make the reader take the following
    // bytes for an entry.
    int count = 0;
    for (int i = 0; i < set->count(); ++i)
      if (set->entryAt(i).data) ++count;
    filer->wrInt32(count);
    for (int i = 0; i < set->count(); ++i) {
      const QeDbContextDataSet::Entry& entry = set->entryAt(i);
      if (!entry.data) continue;
      filer->wrString(contextNameOf(entry.data.get()));
      filer->wrHardPointerId(entry.id);
      entry.data->writeContextDwgFields(filer);
    }
  }
  return 0;
}

int QeDbContextDataManager::dwgInFields(QeDbObject* object, const QeDbObjectContextPE* pe, QeDbDwgFiler* filer) {
  const bool keepIds = keepsResidentIds(filer);
  const int filerType = filer->filerType();
  const bool cloning = filerType == QeDbFilerType::kDeepClone || filerType == QeDbFilerType::kWblockClone ||
                       filerType == QeDbFilerType::kIdXlate;
  // Read whether or not it is used, since the fields after it depend on the stream position. The
  // same holds for the set and entry ids below.
  const QeDbObjectId dictionaryId = filer->rdHardPointerId();
  if (keepIds) m_dictionaryId = dictionaryId;
  // A set takes at least its name, id and count; a count below 1 means none.
  const std::int32_t sets = filer->rdInt32();
  const int setCount = sets <= 0 ? 0 : qedbFieldCheckedCount(sets, filer->bytesRemaining(), 3);
  // Sets are built aside and replace m_sets only at the end, so a stream that proves unreadable
  // midway leaves the present sets as they were.
  std::map<QeString, std::unique_ptr<QeDbContextDataSet>> read;
  QeDbDatabase* db = filer->database();
  for (int s = 0; s < setCount; ++s) {
    const QeString name = filer->rdString();
    const QeDbObjectId setDictionaryId = filer->rdHardPointerId();
    const std::int32_t entries = filer->rdInt32();
    // An entry takes at least its name and id, hence the minimum of 2 here.
    const int entryCount = entries <= 0 ? 0 : qedbFieldCheckedCount(entries, filer->bytesRemaining(), 2);
    // The stand-in of a collection the writer did not know.
    if (name.isEmpty()) {
      if (entryCount != 0) throw QeError(eQeObjectImproperlyRead);
      continue;
    }
    auto set = std::make_unique<QeDbContextDataSet>(name);
    const QeDbContextDataSet* before = dataSetFor(name);
    // A reader that does not keep ids holds on to the dictionary its own set of that name already
    // had, or none for a new set.
    set->setDictionaryId(keepIds ? setDictionaryId : (before ? before->dictionaryId() : QeDbObjectId()));
    QeDbObjectContextCollection* collection = collectionOf(db, name);
    for (int j = 0; j < entryCount; ++j) {
      const QeString contextName = filer->rdString();
      const QeDbObjectId id = filer->rdHardPointerId();
      // The context is sought by name, then by name again after a sync if the collection was
      // empty, then as the object's current context, and last as the first one in the collection.
      QeDbObjectContextPtr context = collection ? collection->contextByName(contextName) : QeDbObjectContextPtr();
      if (!context && collection && collection->contextCount() == 0) {
        // A drawing whose list a clone has only just given scales.
        qedbSyncAnnotationScaleCollections(db);
        context = collection->contextByName(contextName);
      }
      if (!context && collection) context = collection->currentContext(object);
      if (!context && collection && collection->contextCount() > 0) {
        QeDbObjectContextCollectionIteratorPtr it = collection->newIterator();
        if (it && !it->atEnd()) context = it->currentItem();
      }
      // Without a context no data class can be chosen, and the stream
      // cannot be read on.
      if (!context || !pe) throw QeError(eQeObjectImproperlyRead);
      QeSmartPtr<QeDbObjectContextData> data = pe->createContextData(object, context.get());
      if (!data) throw QeError(eQeObjectImproperlyRead);
      // The data reads its own fields, so its class must be the one that wrote them; that class
      // was chosen by the context found above.
      data->readContextDwgFields(filer);
      // A clone's data keeps its own scale, which the translation turns
      // into the scale the destination took for it (of that name or
      // renamed), not whatever bears the name there. Other filers bind the
      // data to the context the name found.
      if (cloning && !data->dataImpl()->m_scaleId.isNull())
        data->releaseContext();
      else
        data->setContext(context.get());
      set->appendEntry(keepIds ? id : QeDbObjectId(), data);
    }
    read[name] = std::move(set);
  }
  // The sets are those of the stream: undo takes back a set added since.
  m_sets = std::move(read);
  return 0;
}
