// Hooks and class set-up of the layer, linetype, text style, viewport,
// font and multiline style records.

#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbFontTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeRxClass.h"

namespace {
// The data of the xrecord under the key in the object's extension
// dictionary.
QeResBufPtr xrecordData(const QeDbObject* object, const QeString& key) {
  // A missing or erased dictionary, a failed open, an object of another class and a missing entry
  // all give the same null pointer, so callers cannot tell these cases apart.
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  QeDbObjectPtr opened;
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(opened, QeDb::kForRead) != 0) return QeResBufPtr();
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) return QeResBufPtr();
  const QeDbObjectId id = dictionary->getIdAt(key);
  QeDbObjectPtr entry;
  if (id.isErasedOrNull() || id.openObject(entry, QeDb::kForRead) != 0) return QeResBufPtr();
  auto xrecord = QeDbXrecord::cast(entry.get());
  return xrecord ? xrecord->rbChain() : QeResBufPtr();
}
}  // namespace

// Without a database the header accessors answer with defaults: a null id here and in the next
// two, and 0.2 for the text size.
QeDbObjectId qedbHeaderClayer(QeDbDatabase* db) { return db ? db->getCLAYER() : QeDbObjectId(); }
QeDbObjectId qedbHeaderCeltype(QeDbDatabase* db) { return db ? db->getCELTYPE() : QeDbObjectId(); }
QeDbObjectId qedbHeaderTextstyle(QeDbDatabase* db) { return db ? db->getTEXTSTYLE() : QeDbObjectId(); }
double qedbHeaderTextsize(QeDbDatabase* db) { return db ? db->getTEXTSIZE() : 0.2; }

// The null test belongs here because xrecordData uses the object at once.
QeResBufPtr qedbExtensionXrecordData(const QeDbObject* object, const QeString& key) {
  return object ? xrecordData(object, key) : QeResBufPtr();
}

namespace {
// Each pair of public class and implementation instantiates its own plain function, which fits the
// constructor slot of a class descriptor without any captured state.
template <class X, class XImpl>
QeRxObjectPtr makeWith() {
  return QeRxObjectPtr(QeObjectWithImpl<X, XImpl>::createInstance());
}

// The class is held as a function, not as a pointer, so the table can be built statically and the
// descriptor is asked for only when the constructors are set or cleared.
struct Creation {
  QeRxClass* (*cls)();
  QeRxPseudoConstructor make;
};

// The descriptor in a row may belong to an interface while the object made is its concrete class:
// asking for a QeDbLayerTableRecord yields a QeDbLayerRecord with its implementation attached.
const Creation kCreations[] = {
    {&QeDbLayerTableRecord::desc, &makeWith<QeDbLayerRecord, QeDbLayerTableRecordImpl>},
    {&QeDbLinetypeTableRecord::desc, &makeWith<QeDbLinetypeRecord, QeDbLinetypeTableRecordImpl>},
    {&QeDbLinetypeTable::desc, &makeWith<QeDbLinetypeSlotTable, QeDbLinetypeTableImpl>},
    {&QeDbTextStyleTableRecord::desc, &makeWith<QeDbTextStyleRecord, QeDbTextStyleTableRecordImpl>},
    {&QeDbViewportTableRecord::desc, &makeWith<QeDbViewportRecord, QeDbViewportRecordImpl>},
    {&QeDbFontTable::desc, &makeWith<QeDbFontSymbolTable, QeDbFontTableImpl>},
    {&QeDbFontTableRecord::desc, &makeWith<QeDbFontTableRecord, QeDbFontTableRecordImpl>},
    {&QeDbMlineStyle::desc, &makeWith<QeDbMlineStyle, QeDbMlineStyleImpl>},
};

// Keeps registration and its undoing paired when either is called repeatedly.
bool g_registered = false;
}  // namespace

// Can be repeated, since it stores the same pointers again; a class without a descriptor is
// skipped.
void qedbRecordsInstallCreationFunctions() {
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(c.make);
}

// Answers -1 for anything but a text style, 1 for a shape file and 0 for an ordinary style.
int qedbcore::textStyleKind(const QeDbObject* object) {
  const auto* style = dynamic_cast<const QeDbTextStyleRecord*>(object);
  if (!style) return -1;
  return style->isShapeFile() ? 1 : 0;
}
// The cast is unchecked here and in the setter below, so the object must already be known as a
// text style, for example by a textStyleKind other than -1.
double qedbcore::textStylePriorSize(const QeDbObject* object) {
  return static_cast<const QeDbTextStyleRecord*>(object)->priorSize();
}
void qedbcore::setTextStylePriorSize(QeDbObject* object, double size) {
  static_cast<QeDbTextStyleRecord*>(object)->setPriorSize(size);
}

void qedbRecordsInitClasses() {
  if (!g_registered) {
    QeDbLinetypeTableIterator::rxInit();
    QeDbFontTableRecord::rxInit();
    QeDbMlineStyle::rxInit();
    qedbUcsRecordsInitClasses();
    g_registered = true;
  }
  // Outside the guard, so a later call puts the constructors back even when the classes are
  // already registered.
  qedbRecordsInstallCreationFunctions();
}

void qedbRecordsUninitClasses() {
  if (!g_registered) return;
  // The constructors are cleared first because this needs the descriptors of classes that the
  // lines below take down. The classes then go in the reverse order of their registration.
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(nullptr);
  qedbUcsRecordsUninitClasses();
  QeDbMlineStyle::rxUninit();
  QeDbFontTableRecord::rxUninit();
  QeDbLinetypeTableIterator::rxUninit();
  g_registered = false;
}
