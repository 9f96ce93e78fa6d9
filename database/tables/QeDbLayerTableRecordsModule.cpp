// Hooks and class set-up of the layer, linetype, text style, viewport,
// font and multiline style records.

#include "database/core/QeDbCoreServices.h"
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
QeDbRecordsHeaderHooks g_header;
// The data of the xrecord under the key in the object's extension
// dictionary.
QeResBufPtr xrecordData(const QeDbObject* object, const QeString& key) {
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

QeDbXrecordDataHook g_xrecordData = &xrecordData;
}  // namespace

void qedbSetRecordsHeaderHooks(const QeDbRecordsHeaderHooks& hooks) { g_header = hooks; }
const QeDbRecordsHeaderHooks& qedbRecordsHeaderHooks() { return g_header; }

QeDbObjectId qedbHeaderClayer(QeDbDatabase* db) {
  return g_header.clayer && db ? g_header.clayer(db) : QeDbObjectId();
}
QeDbObjectId qedbHeaderCeltype(QeDbDatabase* db) {
  return g_header.celtype && db ? g_header.celtype(db) : QeDbObjectId();
}
QeDbObjectId qedbHeaderTextstyle(QeDbDatabase* db) {
  return g_header.textstyle && db ? g_header.textstyle(db) : QeDbObjectId();
}
double qedbHeaderTextsize(QeDbDatabase* db) { return g_header.textsize && db ? g_header.textsize(db) : 0.2; }

void qedbSetXrecordDataHook(QeDbXrecordDataHook hook) { g_xrecordData = hook ? hook : &xrecordData; }
QeDbXrecordDataHook qedbXrecordDataHook() { return g_xrecordData; }

QeResBufPtr qedbExtensionXrecordData(const QeDbObject* object, const QeString& key) {
  return object ? g_xrecordData(object, key) : QeResBufPtr();
}

namespace {
template <class X, class XImpl>
QeRxObjectPtr makeWith() {
  return QeRxObjectPtr(QeObjectWithImpl<X, XImpl>::createInstance());
}

struct Creation {
  QeRxClass* (*cls)();
  QeRxPseudoConstructor make;
};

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

bool g_registered = false;
}  // namespace

void qedbRecordsInstallCreationFunctions() {
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(c.make);
}

namespace {
int textStyleKind(const QeDbObject* object) {
  const auto* style = dynamic_cast<const QeDbTextStyleRecord*>(object);
  if (!style) return -1;
  return style->isShapeFile() ? 1 : 0;
}
double textStylePriorSize(const QeDbObject* object) {
  return static_cast<const QeDbTextStyleRecord*>(object)->priorSize();
}
void setTextStylePriorSize(QeDbObject* object, double size) {
  static_cast<QeDbTextStyleRecord*>(object)->setPriorSize(size);
}
}  // namespace

void qedbRecordsInitClasses() {
  qedbCoreServices().textStyleKind = &textStyleKind;
  qedbCoreServices().textStylePriorSize = &textStylePriorSize;
  qedbCoreServices().setTextStylePriorSize = &setTextStylePriorSize;
  if (!g_registered) {
    QeDbLinetypeTableIterator::rxInit();
    QeDbFontTableRecord::rxInit();
    QeDbMlineStyle::rxInit();
    qedbUcsRecordsInitClasses();
    g_registered = true;
  }
  qedbRecordsInstallCreationFunctions();
}

void qedbRecordsUninitClasses() {
  if (!g_registered) return;
  qedbCoreServices().textStyleKind = nullptr;
  qedbCoreServices().textStylePriorSize = nullptr;
  qedbCoreServices().setTextStylePriorSize = nullptr;
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(nullptr);
  qedbUcsRecordsUninitClasses();
  QeDbMlineStyle::rxUninit();
  QeDbFontTableRecord::rxUninit();
  QeDbLinetypeTableIterator::rxUninit();
  g_registered = false;
}
