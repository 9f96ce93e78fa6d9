/*
 * Keeps the drawing's dictionary of scale objects in step with two in-memory collections of
 * annotation-scale contexts. Filling the dictionary with defaults, or syncing from it, makes
 * contexts that carry the object id of their scale. Adding or removing a context through a
 * collection works the other way and changes the dictionary. A sync only runs while the
 * annotation-scale collection is empty, so addToScaleList and qedbAnnotationScaleContextOf sync
 * before they add a single scale.
 */
#include "database/layouts/QeDbAnnotationScales.h"

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbScale.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The paper units stand for the drawing units: row C2 pairs 0.125 with 12, so one paper unit shows
// 12 / 0.125 = 96 drawing units.
struct DefaultScale {
  const char16_t* key;
  const char16_t* name;
  double paper;
  double drawing;
};

// The first row is special: the fill marks it as the unit scale and makes it current. The keys run
// as qedbScaleListKey counts them, so row 17 is B7 and a scale added to the untouched list gets
// number 33, D3.
const DefaultScale kDefaultScales[] = {
    {u"A0", u"1:1", 1, 1},
    {u"A1", u"1:2", 1, 2},
    {u"A2", u"1:4", 1, 4},
    {u"A3", u"1:5", 1, 5},
    {u"A4", u"1:8", 1, 8},
    {u"A5", u"1:10", 1, 10},
    {u"A6", u"1:16", 1, 16},
    {u"A7", u"1:20", 1, 20},
    {u"A8", u"1:30", 1, 30},
    {u"A9", u"1:40", 1, 40},
    {u"B0", u"1:50", 1, 50},
    {u"B1", u"1:100", 1, 100},
    {u"B2", u"2:1", 2, 1},
    {u"B3", u"4:1", 4, 1},
    {u"B4", u"8:1", 8, 1},
    {u"B5", u"10:1", 10, 1},
    {u"B6", u"100:1", 100, 1},
    {u"B7", u"1/128\" = 1'-0\"", 0.0078125, 12},
    {u"B8", u"1/64\" = 1'-0\"", 0.015625, 12},
    {u"B9", u"1/32\" = 1'-0\"", 0.03125, 12},
    {u"C0", u"1/16\" = 1'-0\"", 0.0625, 12},
    {u"C1", u"3/32\" = 1'-0\"", 0.09375, 12},
    {u"C2", u"1/8\" = 1'-0\"", 0.125, 12},
    {u"C3", u"3/16\" = 1'-0\"", 0.1875, 12},
    {u"C4", u"1/4\" = 1'-0\"", 0.25, 12},
    {u"C5", u"3/8\" = 1'-0\"", 0.375, 12},
    {u"C6", u"1/2\" = 1'-0\"", 0.5, 12},
    {u"C7", u"3/4\" = 1'-0\"", 0.75, 12},
    {u"C8", u"1\" = 1'-0\"", 1, 12},
    {u"C9", u"1-1/2\" = 1'-0\"", 1.5, 12},
    {u"D0", u"3\" = 1'-0\"", 3, 12},
    {u"D1", u"6\" = 1'-0\"", 6, 12},
    {u"D2", u"1'-0\" = 1'-0\"", 12, 12},
};

// Null for a null database, a missing context manager or a collection of another type; callers may
// pass that null on to addFromScale, which then does nothing.
QeDbAnnotationScaleCollectionImpl* collectionOf(QeDbDatabase* db, const char16_t* name) {
  QeSmartPtr<QeDbObjectContextManager> manager = db ? db->objectContextManager() : QeSmartPtr<QeDbObjectContextManager>();
  return manager ? dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(manager->contextCollection(QeString(name)).get())
                 : nullptr;
}

// A context of the collection's class for a scale object, stored under
// its name (replacing one of that name).
QeSmartPtr<QeDbAnnotationScale> addFromScale(QeDbAnnotationScaleCollectionImpl* collection,
                                             const QeDbAnnotationScaleData& data, const QeDbObjectId& scaleId) {
  if (!collection || !collection->contextClass()) return QeSmartPtr<QeDbAnnotationScale>();
  QeSmartPtr<QeDbAnnotationScale> context =
      QeSmartPtr<QeDbAnnotationScale>::cast(collection->contextClass()->newInstance().get());
  if (!context) throw QeError(eQeNotThatKindOfClass);
  context->setName(data.name);
  context->setUnits(data.paperUnits, data.drawingUnits);
  context->setIsUnitScale(data.isUnitScale);
  context->setIsTemporary(data.isTemporary);
  context->setScaleId(scaleId);
  collection->storeContext(context.get());
  return context;
}

// A null result means that there is no list, an ordinary case when create is false; a list that
// does not open, or is no dictionary, throws instead.
QeDbDictionaryPtr openScaleList(QeDbDatabase* db, QeDb::OpenMode mode, bool create) {
  const QeDbObjectId id = db->scaleListDictionaryId(create);
  if (id.isNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr object;
  if (const int rc = id.openObject(object, mode)) throw QeError(rc);
  QeDbDictionaryPtr list = QeDbDictionaryPtr::cast(object.get());
  if (!list) throw QeError(eQeNotThatKindOfClass);
  return list;
}


// A scale still standing as a proxy (its file's restore has not reached
// the scale list yet) restores itself as the file's version says; null
// when it stays what it was.
QeDbScalePtr scaleFromProxy(QeDbDatabase* db, const QeDbObjectId& id) {
  {
    // This pointer lives only in the inner block, so the write access is let go before the id is
    // opened again for read. The second open fetches whatever object the id holds after the
    // restore.
    QeDbObjectPtr entry;
    if (id.openObject(entry, QeDb::kForWrite) != 0 || !entry || !entry->isProxy()) return QeDbScalePtr();
    try {
      entry->restoreAfterLoad(0, db->originalFileVersion());
    } catch (const QeError& error) {
      // The entry stays the proxy it was; the others are still mirrored.
      if (QeDbHostAppServices* host = db->appServices()) host->warningErrorOnly(error);
      return QeDbScalePtr();
    }
  }
  QeDbObjectPtr again;
  if (id.openObject(again, QeDb::kForRead) != 0) return QeDbScalePtr();
  return QeDbScalePtr::cast(again.get());
}

}  // namespace

QeString qedbScaleListKey(int n) {
  if (n < 0) n = 0;
  // For n = 27 the letter is 'A' + 2 and the digit is 7, which gives C7; a negative n counts as 0
  // and gives A0.
  const char16_t key[] = {static_cast<char16_t>(u'A' + n / 10), static_cast<char16_t>(u'0' + n % 10), 0};
  return QeString(key);
}

void qedbFillDefaultScaleList(QeDbDatabase* db, QeDbDictionary* list) {
  if (!db || !list) throw QeError(eQeInvalidInput);
  if (list->entryCount() > 0) return;
  QeDbAnnotationScaleCollectionImpl* scales = collectionOf(db, kQeDbAnnotationScales);
  QeDbAnnotationScaleCollectionImpl* views = collectionOf(db, kQeDbAnnotationScaleViews);
  bool first = true;
  for (const DefaultScale& row : kDefaultScales) {
    QeDbScalePtr scale = QeDbScale::createObject();
    QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
    data.name = QeString(row.name);
    data.paperUnits = row.paper;
    data.drawingUnits = row.drawing;
    data.isUnitScale = first;
    // The scale goes into the dictionary first, because the contexts made next record the id that
    // this call returns.
    const QeDbObjectId id = list->putByName(QeString(row.key), scale.get());
    QeSmartPtr<QeDbAnnotationScale> context = addFromScale(scales, data, id);
    addFromScale(views, data, id);
    // Without an annotation-scale collection there is no context: the list is still filled, but no
    // current scale is set.
    if (first && context) db->setCannoscaleObject(context.get());
    first = false;
  }
}

void qedbCreateDefaultScaleList(QeDbDatabase* db) {
  if (!db) throw QeError(eQeInvalidInput);
  QeDbDictionaryPtr list = openScaleList(db, QeDb::kForWrite, true);
  if (list) qedbFillDefaultScaleList(db, list.get());
}

void qedbSyncAnnotationScaleCollections(QeDbDatabase* db) {
  QeDbAnnotationScaleCollectionImpl* scales = collectionOf(db, kQeDbAnnotationScales);
  // A single context counts as synced, so repeated calls cost little, but scales that reach the
  // list later are not picked up here.
  if (!scales || scales->contextCount() > 0) return;
  QeDbAnnotationScaleCollectionImpl* views = collectionOf(db, kQeDbAnnotationScaleViews);
  QeDbDictionaryPtr list;
  try {
    // Opened without create, so syncing does not ask for a scale list in a drawing that has none.
    list = openScaleList(db, QeDb::kForRead, false);
  } catch (const QeError&) {
    // A damaged scale list leaves the collections empty, not the load failed.
    return;
  }
  if (!list) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(list.get(), 1); it && !it->done(); it->next()) {
    QeDbObjectPtr object;
    if (it->objectId().openObject(object, QeDb::kForRead) != 0) continue;
    QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
    if (!scale) {
      // The read access is given up first, because scaleFromProxy opens the same entry for write.
      object.release();
      scale = scaleFromProxy(db, it->objectId());
      if (!scale) continue;
    }
    addFromScale(scales, scale->scaleImpl()->m_data, it->objectId());
    addFromScale(views, scale->scaleImpl()->m_data, it->objectId());
  }
}

void qedbAddScaleToAnnotationScaleCollection(QeDbObjectContextCollection* collection, const QeDbObjectId& scaleId) {
  auto* scales = dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(collection);
  if (!scales) throw QeError(eQeInvalidInput);
  QeDbObjectPtr object = scaleId.openObjectOrThrow(QeDb::kForRead);
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  if (!scale) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbScale::desc());
  addFromScale(scales, scale->scaleImpl()->m_data, scaleId);
}

// Writes a new scale object for the given context into the drawing's list and then stores the
// context itself. Class and name are checked before the list is opened, so a refused context
// changes nothing.
int QeDbAnnotationScaleCollectionImpl::addContext(QeDbObjectContext* context) {
  QeRxClass* wanted = contextClass();
  if (!context || !wanted || !context->classDescriptor() || !context->classDescriptor()->inheritsFrom(wanted))
    return eQeInvalidInput;
  auto* scaleContext = dynamic_cast<QeDbAnnotationScale*>(context);
  const QeString name = context->getName();
  if (!scaleContext || name.isEmpty()) return eQeInvalidInput;
  // A name already held is a success with nothing done: the given context is not stored and gets
  // no scale id.
  if (containsName(name)) return 0;
  QeDbDatabase* db = database();
  if (!db) return eQeNoDatabase;
  QeDbDictionaryPtr list = openScaleList(db, QeDb::kForWrite, true);
  if (!list) return eQeNullObjectPointer;
  // Made with its defaults just now, the list may hold the name already.
  if (containsName(name)) return 0;
  QeDbScalePtr scale = QeDbScale::createObject();
  QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  data.name = name;
  data.paperUnits = scaleContext->paperUnits();
  data.drawingUnits = scaleContext->drawingUnits();
  // The count's key may be taken (entries removed, foreign keys): the next
  // free one keeps the scale stored there.
  int n = list->entryCount();
  // With 33 entries the first try is D3; if that key is taken, D4 follows, and so on.
  QeString key = qedbScaleListKey(n);
  while (list->has(key)) key = qedbScaleListKey(++n);
  const QeDbObjectId id = list->putByName(key, scale.get());
  scaleContext->setScaleId(id);
  storeContext(context);
  return 0;
}

int QeDbAnnotationScaleCollectionImpl::removeContext(const QeString& name) {
  // Cleared first, so that the context about to be dropped does not stay the current one.
  if (QeDbObjectContextPtr current = currentContext(); current && current->getName() == name) setCurrentContext(nullptr);
  QeDbObjectContextPtr stored = contextByName(name);
  if (!stored) return eQeKeyNotFound;
  const QeDbObjectId scaleId = stored->contextId();
  if (!scaleId.isNull() && database()) {
    // The list is handled before the context is dropped: if opening it throws, the collection
    // still holds the context.
    QeDbDictionaryPtr list = openScaleList(database(), QeDb::kForWrite, true);
    if (list && list->has(scaleId)) list->remove(scaleId);
  }
  dropContext(name);
  return 0;
}

void qedbcore::syncAnnotationScales(QeDbDatabase* db) {
  if (QeDbScale::desc()) qedbSyncAnnotationScaleCollections(db);
}

void qedbcore::addToScaleList(QeDbDatabase* db, QeDbObjectContextCollection* scales, QeRxObject* scale) {
  auto* context = dynamic_cast<QeDbAnnotationScale*>(scale);
  if (!context || !QeDbScale::desc()) return;
  // Synced before anything is added: one context in an empty collection would make later syncs
  // return at once and leave the list's other scales unmirrored.
  qedbSyncAnnotationScaleCollections(db);
  if (!scales->hasContext(context->getName())) scales->addContext(context);
}

QeSmartPtr<QeDbObjectContext> qedbAnnotationScaleContextOf(const QeDbObjectId& scaleId) {
  QeDbObjectPtr object;
  if (scaleId.isErasedOrNull() || scaleId.openObject(object, QeDb::kForRead) != 0) return QeDbObjectContextPtr();
  QeDbScalePtr scale = QeDbScalePtr::cast(object.get());
  QeDbDatabase* db = scaleId.database();
  if (!scale || !db) return QeDbObjectContextPtr();
  qedbSyncAnnotationScaleCollections(db);
  QeDbAnnotationScaleCollectionImpl* scales = collectionOf(db, kQeDbAnnotationScales);
  if (!scales) return QeDbObjectContextPtr();
  const QeDbAnnotationScaleData& data = scale->scaleImpl()->m_data;
  // The name decides, not the id: when "1:2" is already held, another scale object named "1:2"
  // gets that existing context and nothing is added.
  if (QeDbObjectContextPtr found = scales->getContext(data.name)) return found;
  QeDbObjectContextPtr added(addFromScale(scales, data, scaleId).get());
  addFromScale(collectionOf(db, kQeDbAnnotationScaleViews), data, scaleId);
  return added;
}
