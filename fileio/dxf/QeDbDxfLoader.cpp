#include "fileio/dxf/QeDbDxfLoader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbHandseed.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/core/QeStubBTree.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutUpdater.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "fileio/dxf/QeDbAsciiDxfFilerImpl.h"
#include "fileio/dxf/QeDbBinaryDxfFilerImpl.h"
#include "fileio/dxf/QeDbDxfFilerFactory.h"
#include "fileio/dxf/QeDbDxfPlaceholders.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {
QeString upper(QeString text) {
  text.toUpperInPlace();
  return text;
}

bool sameNoCase(const QeString& a, const char16_t* b) { return QeEqualNoCase(a.c_str(), b); }

QeRxObjectPtr newLoaderInstance() {
  return QeRxObjectPtr(new QeRxObjectImpl<QeDbDxfLoader>(), kQeAdoptRef);
}

// Records found by name are forgotten when a scope ends, however it ends.
struct ForgetRecordsAtEnd {
  QeDbFilerController* reader;
  ~ForgetRecordsAtEnd() { reader->forgetRecords(); }
};

QeRxClass* classNamed(const char16_t* name) {
  QeRxDictionary* classes = RootClassDictionary();
  if (!classes) return nullptr;
  QeRxObjectPtr found = classes->objectByKey(QeString(name));
  return qeCachedCast<QeRxClass>(found.get());
}
}  // namespace

QE_RX_DEFINE_MEMBERS(DxfLoadResolver, QeRxObject, u"DxfLoadResolver", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDxfLoader, QeDbFilerController, u"QeDbDxfLoader", newLoaderInstance)

namespace {
bool isPlaceholderClass(const QeRxClass* cls) {
  for (int i = 0; i < 4; ++i)
    if (cls && cls == qedxfPlaceholderClass(i)) return true;
  return false;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

QeDbDxfLoader::QeDbDxfLoader() {
  if (QeRxDictionary* classes = RootClassDictionary()) {
    // In slot order: a walk in key order sorts the whole dictionary first.
    // Of two classes with one record name, the one whose name sorts last
    // wins, as it did in key order.
    for (QeRxDictionaryIteratorPtr it = classes->makeIterator(kQeDictCollated); it && !it->atEnd(); it->advance()) {
      QeRxObjectPtr item = it->current();
      QeRxClass* cls = qeCachedCast<QeRxClass>(item.get());
      if (!cls) continue;
      const QeString dxf = cls->dxfClassName();
      if (dxf.isEmpty()) continue;
      auto [slot, added] = m_classes.try_emplace(dxf, cls);
      if (!added && QeCompareNoCase(cls->className().c_str(), slot->second->className().c_str()) > 0)
        slot->second = cls;
    }
  }
  // Old-style records read into placeholders that make the real entity.
  static const char16_t* const kPlaceholderNames[] = {u"DIMENSION", u"INSERT", u"VERTEX", u"POLYLINE"};
  for (int i = 0; i < 4; ++i)
    if (QeRxClass* cls = qedxfPlaceholderClass(i)) m_classes[QeString(kPlaceholderNames[i])] = cls;
  if (QeRxClass* line = classNamed(u"AcDbLine")) m_classes[QeString(u"3DLINE")] = line;
  // The ground plane shares the gradient's record name: only a class section
  // that names it maps the record to it.
  if (QeRxClass* gradient = classNamed(u"AcDbGradientBackground")) m_classes[QeString(u"GRADIENT_BACKGROUND")] = gradient;
  m_entityClass = classNamed(u"AcDbEntity");
}

QeDbDxfLoader::~QeDbDxfLoader() { freeResolvers(); }

QeSmartPtr<QeDbDxfLoader> QeDbDxfLoader::createLoader(QeDbDxfFiler* filer) {
  QeSmartPtr<QeDbDxfLoader> loader(new QeRxObjectImpl<QeDbDxfLoader>(), kQeAdoptRef);
  loader->attachFiler(filer);
  return loader;
}

void QeDbDxfLoader::attachFiler(QeDbDxfFiler* filer) {
  auto* common = dynamic_cast<QeDbCommonDxfFilerImpl*>(filer);
  if (!common) QeThrowNotThatKindOfClass(filer ? filer->classDescriptor() : nullptr, QeDbDxfFiler::desc());
  m_filer = common;
  m_filer->setController(this);
}

void QeDbDxfLoader::setClassForName(const QeString& name, QeRxClass* cls) {
  auto it = m_classes.find(name);
  if ((it == m_classes.end() ? nullptr : it->second) == cls) return;
  if (!cls)
    m_classes.erase(it);
  else if (it == m_classes.end())
    m_classes.emplace(name, cls);
  else
    it->second = cls;
  // Every polyline names its vertices' class: the spellings of the other
  // records stay known.
  for (auto& [spelling, known] : m_classBySpelling)
    if (QeEqualNoCase(spelling.c_str(), name.c_str())) known = cls;
}

QeRxClass* QeDbDxfLoader::classForName(const QeString& name) const {
  auto known = m_classBySpelling.find(name);
  if (known != m_classBySpelling.end()) return known->second;
  auto it = m_classes.find(name);
  QeRxClass* cls = it == m_classes.end() ? nullptr : it->second;
  // Bounded: a damaged file may spell every record differently.
  if (m_classBySpelling.size() < 1024) m_classBySpelling.emplace(name, cls);
  return cls;
}

void QeDbDxfLoader::addLoadResolver(DxfLoadResolver* resolver) {
  if (!resolver) return;
  resolver->addRef();
  resolver->m_next = m_resolvers;
  resolver->m_filer = m_filer.get();
  m_resolvers = resolver;
}

void QeDbDxfLoader::runLoadResolvers() {
  while (m_resolvers) {
    DxfLoadResolver* head = m_resolvers;
    head->resolve();
    // The resolver may have added others in front of itself: unlink it
    // wherever it now is.
    if (m_resolvers == head) {
      m_resolvers = head->m_next;
    } else {
      DxfLoadResolver* prev = m_resolvers;
      while (prev && prev->m_next != head) prev = prev->m_next;
      if (prev) prev->m_next = head->m_next;
    }
    head->m_next = nullptr;
    head->release();
  }
}

void QeDbDxfLoader::freeResolvers() {
  while (m_resolvers) {
    DxfLoadResolver* head = m_resolvers;
    m_resolvers = head->m_next;
    head->m_next = nullptr;
    head->release();
  }
}

// A finding of the loader: audit information in a recover, else a host
// warning that says whether objects may be missing.
QeString QeDbDxfLoader::outsideText(const QeDbObject* object, const char16_t* what) const {
  QeString text(u"Object ");
  text += object->classDescriptor()->className();
  text += u" ";
  text += auditIdText(object->objectId());
  text += u": ";
  text += what;
  return text;
}

void QeDbDxfLoader::reportWarning(const QeString& text, QeDbWarningLoss loss) {
  if (QeAuditInfo* audit = auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printInfo(text);
    return;
  }
  QeDbDatabase* db = database();
  qedbLoadWarning(db ? db->appServices() : nullptr, text, loss);
}

bool QeDbDxfLoader::isEntity(const QeDbObject* object) const {
  if (!object) return false;
  if (m_entityClass) return object->supportsClass(m_entityClass);
  return const_cast<QeDbObject*>(object)->asEntity() != nullptr;
}

// ---------------------------------------------------------------------------
// Single objects

QeDbHandle QeDbDxfLoader::readObjectHandle(bool dimensionStyle) {
  QeDbDxfFiler* f = m_filer.get();
  if (f->filerType() == 3) return QeDbHandle();
  QeDbDatabase* db = database();
  QeDbHandle handle;
  if (dwgVersion() <= QeDbVersion::kAC1009) {
    if (db->storedHandseed().isNull()) return QeDbHandle();
    const std::int64_t position = f->tell();
    const std::int64_t line = m_filer->lineNumber();
    while (!f->atSubclassDataEnd()) {
      const int code = f->nextItem();
      if (code == 105 || (code == 5 && !dimensionStyle)) {
        handle = readHandleChecked();
        break;
      }
    }
    f->seek(position, kQeSeekFromStart);
    m_filer->setLineNumber(line);
    if (!handle.isNull()) {
      QeDbStub* stub = db->handleTree()->find(handle);
      if (stub && stub->object()) handle = QeDbHandle();
    }
    return handle;
  }
  const int code = f->nextItem();
  if (code == 5 || code == 105) return readHandleChecked();
  f->pushBackItem();
  return QeDbHandle();
}

QeDbHandle QeDbDxfLoader::readHandleChecked() {
  const std::string raw = m_filer->rawText();
  bool wellFormed = true;
  const QeDbHandle handle = qedxfio::parseHexHandle(raw.data(), raw.size(), &wellFormed);
  if (!wellFormed) {
    // Read as the null handle the record would silently take a new one.
    QeString text = QeString::fromUtf8("Handle \"" + raw + "\" on " + m_filer->placeText() +
                                       " is not hexadecimal: the object gets a new handle");
    reportWarning(text, QeDbWarningLoss::kNothingLost);
  }
  return handle;
}

// A class section may map a record to an abstract class, which makes
// nothing (4): the record then has no class, as one of an unknown name.
static QeDbObjectPtr qedxfLoaderNewObjectOf(QeRxClass* cls) {
  if (!cls) return QeDbObjectPtr();
  const QeRxObjectPtr instance = qedbNewInstanceOrNull(cls);
  return QeDbObjectPtr(qeCachedCast<QeDbObject>(instance.get()));
}

QeDbObjectPtr QeDbDxfLoader::createObjectForName(const QeString& name) {
  return qedxfLoaderNewObjectOf(classForName(name));
}

// An INSERT past release 12 that names its owner is made as the entity its
// marker asks for, read ahead: the stand-in would read the record twice to
// learn the same.
QeDbObjectPtr QeDbDxfLoader::insertOfItsMarker(const QeString& name) {
  // The name first: a class look-up for every record would cost more than
  // the stand-in saves.
  if (m_filer->dwgVersion() <= QeDbVersion::kAC1009 || name.length() != 6 || name[0] != u'I' ||
      name.view() != std::u16string_view(u"INSERT") || !qedxfPlaceholderClass(1) ||
      classForName(name) != qedxfPlaceholderClass(1))
    return QeDbObjectPtr();
  bool multiple = false;
  if (!m_filer->peekClassMarker(u"AcDbMInsertBlock", multiple)) return QeDbObjectPtr();
  return qedxfInsertOfKind(multiple);
}

void QeDbDxfLoader::skipToNextObject() {
  QeDbDxfFiler* f = m_filer.get();
  while (!f->atEndOfObject()) f->nextItem();
}

void QeDbDxfLoader::advanceMeter() {
  const std::int64_t position = m_filer->tell();
  const std::int64_t target = position / static_cast<std::int64_t>(m_bytesPerStep);
  QeDbHostAppProgressMeter* meter = progressMeter();
  while (m_meterSteps < target && m_meterSteps < 100) {
    ++m_meterSteps;
    if (meter) meter->stepDone();
  }
}

void QeDbDxfLoader::dropObject(QeDbObject* object, const QeDbObjectId& id, const QeString& recordName,
                               const QeString& reason) {
  QeDbDatabase* db = database();
  if (QeAuditInfo* audit = auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printError(recordName, auditIdText(id), qedbFormatMessage(db, 497), qedbFormatMessage(db, 727));
  } else {
    QeString what = recordName;
    what += u" ";
    what += auditIdText(id);
    if (!reason.isEmpty()) {
      what += u": ";
      what += reason;
    }
    reportWarning(qedbFormatMessage(db, 767, what.c_str()));
  }
  // The object leaves the stub; the handle stays used.
  dropSilently(object, id);
}

QeDbObjectPtr QeDbDxfLoader::loadObject(std::int64_t position) {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeDbDatabase* db = database();
  if (position) f->seek(position, kQeSeekFromStart);
  const std::int64_t recordStart = f->tell();
  const std::int64_t recordLine = f->lineNumber();
  if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
  const QeString recordName = f->rdStringValue();
  m_currentObject = QeDbObjectId();

  QeDbHandle handle = readObjectHandle(recordName.length() == 8 && sameNoCase(recordName, u"DIMSTYLE"));
  QeDbObjectPtr object;
  QeDbObjectId id;
  // The container of the object the record is read into, if any: it holds
  // the object already.
  QeDbObjectId heldOwner;
  if (!handle.isNull()) {
    id = db->objectIdOfHandle(handle, true);
    QeRxObject* held = id.stub() ? id.stub()->object() : nullptr;
    // An erased object may have left its stub: the stub keeps its owner.
    if (m_merge && id.stub()) heldOwner = id.stub()->ownerId();
    if (held) {
      QeRxClass* recordClass = m_merge ? classForName(recordName) : nullptr;
      const bool sameClass = recordClass && held->classDescriptor() == recordClass;
      if (sameClass && id.openObject(object, QeDb::kForWrite) == 0) {
        // The drawing's own file: the object of the handle reads it again.
      } else if (sameClass && id.isErasedOrNull()) {
        // Erased since the save: it comes back as the file has it.
      } else if (recordClass && isPlaceholderClass(recordClass) && isEntity(qeCachedCast<QeDbObject>(held))) {
        // An old-style record makes its entity anew: the one of the handle
        // gives up its place (the id stays).
        auto* old = qeCachedCast<QeDbObject>(held);
        old->impl()->setId(nullptr);
        old->impl()->setDatabase(nullptr);
        id.stub()->takeObject()->release();
      } else {
        // A handle used twice: the second record is a new object of its own.
        QeString text = recordName;
        text += u" ";
        text += auditIdText(id);
        text += u": handle used twice, given a new one";
        reportWarning(text);
        id = QeDbObjectId();
        object.release();
      }
    }
  }
  const bool reused = !object.isNull();
  if (!reused) {
    // Only a name of six letters may be an INSERT: no call for the others.
    if (recordName.length() == 6) object = insertOfItsMarker(recordName);
    if (!object) object = createObjectForName(recordName);
    if (!object) {
      // No class for the record: skipped, and said once a name at the end.
      auto known = std::find_if(m_unknownRecords.begin(), m_unknownRecords.end(),
                                [&](const auto& entry) { return entry.first == recordName; });
      if (known == m_unknownRecords.end())
        m_unknownRecords.emplace_back(recordName, 1);
      else
        ++known->second;
      skipToNextObject();
      advanceMeter();
      return QeDbObjectPtr();
    }
    if (id.isNull()) id = db->objectIdOfHandle(qedbFreeHandle(db), true);
    id.stub()->bindObject(object.get());
  }
  // Read again, the object's kept data comes back once more.
  if (m_merge) id.stub()->clearFlags(QeDbStubFlags::kRoundTripRestored);
  m_currentObject = id;
  m_recordStart = recordStart;
  m_recordLine = recordLine;

  const std::int64_t bodyPosition = f->tell();
  const std::int64_t bodyLine = f->lineNumber();
  int status = 0;
  QeString failure;
  try {
    status = object->readDxf(f);
  } catch (const QeError& error) {
    // The structure of the file itself is broken: nothing to step over.
    if (qedxfio::endsTheRead(error)) throw;
    status = -1;
    failure = error.description();
  }
  if (status == eQeMakeMeProxy) {
    // "Make me proxy": the record is read again by a proxy.
    QeRxObjectPtr proxyInstance =
        CreateObjectByClassName(QeString(isEntity(object.get()) ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
    QeDbObjectPtr proxy(dynamic_cast<QeDbObject*>(proxyInstance.get()));
    if (proxy) {
      if (QeProxyStuff* stuff = qedbProxyStuff(proxy.get())) stuff->originalClass = object->classDescriptor();
      try {
        object->handOverIdentity(proxy.get());
        object = proxy;
        f->seek(bodyPosition, kQeSeekFromStart);
        f->setLineNumber(bodyLine);
        status = object->readDxf(f);
      } catch (const QeError& error) {
        if (error.code() == eQeEndOfFile) throw;
        status = -1;
        failure = error.description();
      }
    }
  }
  // The object (or a nested one) may have replaced itself in the stub.
  QeDbObjectPtr current(qeCachedCast<QeDbObject>(id.stub()->object()));
  if (status == 0 && current) {
    object = current;
    QeRxClass* cls = object->classDescriptor();
    if (object->isProxy()) cls = object->impl()->proxyOriginalClass();
    if (cls && !QeDbDatabase::isBuiltInClass(cls)) db->addClassToClassDictionary(cls);
    advanceMeter();
    m_heldOwner = heldOwner;
    return object;
  }
  if (status == 0 && !current && id.stub()->hasFlag(QeDbStubFlags::kPermanentlyErased)) {
    // Sound data whose object took itself out as it read (a spatial index
    // is never kept): nothing is lost, nothing to tell.
    m_currentObject = QeDbObjectId();
    skipToNextObject();
    advanceMeter();
    return QeDbObjectPtr();
  }
  dropObject(current ? current.get() : object.get(), id, recordName, failure);
  m_currentObject = QeDbObjectId();
  skipToNextObject();
  advanceMeter();
  return QeDbObjectPtr();
}

// ---------------------------------------------------------------------------
// CLASSES

void QeDbDxfLoader::readClasses() {
  QeDbDxfFiler* f = m_filer.get();
  for (;;) {
    if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
    const QeString name = upper(f->rdStringValue());
    if (name == u"ENDSEC") return;
    if (name != u"CLASS") throw QeError(eQeBadDxfSequence);
    QeString recordName, className, appName;
    bool isEntity = false;
    int proxyFlags = 0;
    while (!f->atEndOfObject()) {
      const int code = f->nextItem();
      if (code == 1)
        recordName = f->rdStringValue();
      else if (code == 2)
        className = f->rdStringValue();
      else if (code == 3)
        appName = f->rdStringValue();
      else if (code == 90)
        proxyFlags = f->rdInt32();
      else if (code == 281)
        isEntity = f->rdInt16() != 0;
    }
    const int classNumber = 500 + m_classCount++;
    if (recordName.isEmpty() || className.isEmpty()) continue;
    // A class this program does not know reads its records as a proxy of its
    // kind that remembers the class, as the DWG reader does, so both forms
    // of a drawing hold them.
    QeRxClass* cls = classNamed(className.c_str());
    if (!cls && !classForName(recordName)) {
      QeRxClassPtr proxyClass = QeProxyClass::create(className, recordName, appName, proxyFlags, isEntity);
      m_proxyClasses.push_back(proxyClass);
      cls = proxyClass.get();
    }
    if (cls) setFileClass(classNumber, cls);
    if (cls) {
      if (!classForName(recordName) || classForName(recordName) != cls) {
        // The old-style placeholders keep their names.
        if (!isPlaceholderClass(classForName(recordName))) setClassForName(recordName, cls);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// TABLES

namespace {
struct TableKind {
  const char16_t* name;
  const char16_t* className;
  QeDbDatabase::FixedId fixedId;
};
const TableKind kTables[] = {
    {u"VPORT", u"AcDbViewportTable", QeDbDatabase::kViewportTable},
    {u"LTYPE", u"AcDbLinetypeTable", QeDbDatabase::kLinetypeTable},
    {u"LAYER", u"AcDbLayerTable", QeDbDatabase::kLayerTable},
    {u"STYLE", u"AcDbTextStyleTable", QeDbDatabase::kTextStyleTable},
    {u"VIEW", u"AcDbViewTable", QeDbDatabase::kViewTable},
    {u"UCS", u"AcDbUCSTable", QeDbDatabase::kUCSTable},
    {u"APPID", u"AcDbRegAppTable", QeDbDatabase::kRegAppTable},
    {u"DIMSTYLE", u"AcDbDimStyleTable", QeDbDatabase::kDimStyleTable},
    {u"BLOCK_RECORD", u"AcDbBlockTable", QeDbDatabase::kBlockTable},
};

QeRxObjectPtr newTableOfClass(const char16_t* className) {
  QeRxObjectPtr table = CreateObjectByClassName(QeString(className));
  if (table) return table;
  // Registered under the engine's own name when the file names are not in use.
  QeString own(className);
  if (own.length() > 4 && own.view().substr(0, 4) == u"AcDb") {
    QeString alt(u"QeDb");
    alt += QeString(own.view().substr(4));
    return CreateObjectByClassName(alt);
  }
  return table;
}
}  // namespace

void QeDbDxfLoader::readTables() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeDbDatabase* db = database();
  // Records read here may be renamed or join others of a name already met.
  forgetRecords();
  const ForgetRecordsAtEnd forget{this};
  QeDbDxfObjectReader reader = [this](QeDbDxfFiler*) {
    QeDbObjectPtr object = loadObject(0);
    if (object && !qeCachedCast<QeDbSymbolTableRecord>(object.get())) {
      // A record whose class is only a stand-in: it cannot join the table.
      const QeDbObjectId id = object->objectId();
      const QeString name = object->classDescriptor()->className();
      QeDbObject* raw = object.get();
      object.release();
      dropObject(raw, id, name, QeString(u"not a table record"));
      return QeDbObjectPtr();
    }
    return object;
  };
  for (;;) {
    if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
    const QeString marker = upper(f->rdStringValue());
    if (marker == u"ENDSEC") return;
    if (marker != u"TABLE") throw QeError(eQeBadDxfSequence);
    QeString tableName;
    for (;;) {
      const int code = f->nextItem();
      if (code == 2) {
        tableName = upper(f->rdStringValue());
        break;
      }
      if (code == 0) throw QeError(eQeBadDxfSequence);
    }
    const QeDbHandle handle = readObjectHandle();
    const TableKind* kind = nullptr;
    for (const TableKind& k : kTables)
      if (tableName == k.name) kind = &k;

    QeDbObjectPtr table;
    if (kind) {
      const QeDbObjectId existing = db->fixedId(kind->fixedId);
      if (!existing.isNull()) {
        table = existing.openObjectOrThrow(QeDb::kForWrite);
      } else {
        QeRxObjectPtr made = newTableOfClass(kind->className);
        table = dynamic_cast<QeDbObject*>(made.get());
        if (!table) {
          skipToNextObject();
          continue;
        }
        QeDbObjectId id;
        if (!handle.isNull()) {
          id = db->objectIdOfHandle(handle, true);
          if (id.stub()->object()) id = QeDbObjectId();
        }
        if (id.isNull()) id = db->objectIdOfHandle(qedbFreeHandle(db), true);
        id.stub()->bindObject(table.get());
        id.stub()->setOwnerId(QeDbObjectId(QeDbDatabase::getImpl(db)->ownStub()));
        // Known before its records are read: adding a block record asks the
        // database for its block table.
        db->setFixedId(kind->fixedId, id);
      }
    } else {
      QeDbObjectPtr held;
      if (!handle.isNull()) {
        const QeDbObjectId id = db->objectIdOfHandle(handle, true);
        id.openObject(held, QeDb::kForWrite);
      }
      if (!dynamic_cast<QeDbSymbolTable*>(held.get())) {
        QeString text = qedbFormatMessage(db, 451);
        text += u": ";
        text += qedbFormatMessage(db, 645, tableName.c_str());
        if (QeAuditInfo* audit = auditInfo()) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printError(qedbFormatMessage(db, 451), qedbFormatMessage(db, 645, tableName.c_str()),
                            qedbFormatMessage(db, 497), qedbFormatMessage(db, 646));
        } else {
          reportWarning(text);
        }
        for (;;) {
          const int code = f->nextItem();
          if (code == 0 && sameNoCase(f->rdStringValue(), u"ENDTAB")) break;
        }
        continue;
      }
      table = held;
    }

    QeDbSymbolTable* symbolTable = dynamic_cast<QeDbSymbolTable*>(table.get());
    if (!symbolTable) throw QeError(eQeBadDxfSequence);
    int rc;
    if (kind && kind->fixedId == QeDbDatabase::kBlockTable) {
      auto* blockTable = dynamic_cast<QeDbBlockTable*>(table.get());
      if (!blockTable) throw QeError(eQeBadDxfSequence);
      symbolTable->checkOpenForWrite(true, true);
      rc = qedbblocktable::readDxf(blockTable, f, reader);
    } else if (kind && kind->fixedId == QeDbDatabase::kViewportTable) {
      rc = qedbReadViewportTableDxf(symbolTable, f, reader);
    } else {
      rc = qedbReadSymbolTableDxf(symbolTable, f, reader);
    }
    if (rc != 0) throw QeError(static_cast<QeResult>(rc));
    if (kind) db->setFixedId(kind->fixedId, table->objectId());
    advanceMeter();
  }
}

// ---------------------------------------------------------------------------
// BLOCKS

// In a drawing's own file read into it again, the marker of the handle
// reads its record once more.
QeDbObjectPtr QeDbDxfLoader::heldForMerge(const QeDbObjectId& id, const QeRxClass* cls) {
  QeDbObjectPtr object;
  const QeRxObject* held = id.stub() ? id.stub()->object() : nullptr;
  if (m_merge && held && cls && held->classDescriptor() == cls) id.openObject(object, QeDb::kForWrite);
  return object;
}

// Past the ENDBLK of a block being left out. False at the end of the
// section (the group is pushed back for the section scan); a BLOCK met
// first is the next block's.
bool QeDbDxfLoader::skipToBlockEnd(bool& pendingBlock) {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  for (;;) {
    if (f->nextItem() != 0) continue;
    const QeString name = f->rdStringValue();
    if (sameNoCase(name, u"BLOCK")) {
      pendingBlock = true;
      return true;
    }
    if (sameNoCase(name, u"ENDSEC") || sameNoCase(name, u"EOF")) {
      f->pushBackItem();
      return false;
    }
    if (!sameNoCase(name, u"ENDBLK")) continue;
    while (f->nextItem() != 0) {
    }
    f->pushBackItem();
    return true;
  }
}

void QeDbDxfLoader::readBlocks() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeDbDatabase* db = database();
  bool pendingBlock = false;  // a BLOCK group already read by the previous block
  for (;;) {
    if (!pendingBlock) {
      if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
      const QeString marker = upper(f->rdStringValue());
      if (marker == u"ENDSEC") return;
      if (marker != u"BLOCK") throw QeError(eQeBadDxfSequence);
    }
    pendingBlock = false;

    QeRxClass* beginClass = classForName(QeString(u"BLOCK"));
    QeRxClass* endClass = classForName(QeString(u"ENDBLK"));
    QeDbObjectId beginId;
    QeDbObjectPtr begin;
    if (dwgVersion() > QeDbVersion::kAC1009) {
      const QeDbHandle handle = readObjectHandle();
      if (!handle.isNull()) {
        beginId = db->objectIdOfHandle(handle, true);
        begin = heldForMerge(beginId, beginClass);
        if (!begin && beginId.stub()->object()) beginId = QeDbObjectId();
      }
    }
    if (beginId.isNull()) beginId = db->objectIdOfHandle(qedbFreeHandle(db), true);
    // The begin finds or makes its record by name: the spaces must be there.
    if (db->blockTableId().isNull()) {
      QeDbObjectId model, paper;
      ensureSpaces(model, paper);
    }
    if (!begin) {
      begin = qedxfLoaderNewObjectOf(beginClass);
    }
    if (!begin) throw QeError(eQeNotInitializedYet);
    beginId.stub()->bindObject(begin.get());
    if (auto* marker = qeCachedCast<QeDbBlockBegin>(begin.get())) {
      marker->beginImpl()->m_joinsExisting = m_merge;
      marker->beginImpl()->m_readFromFile = true;
    }
    m_currentObject = beginId;
    const int rc = begin->readDxf(f);
    if (rc == eQeWasErased) {
      // The marker could not make its block and took itself out (it said
      // so): the block's entities go with it, the blocks after it load.
      begin.release();
      m_currentObject = QeDbObjectId();
      if (!skipToBlockEnd(pendingBlock)) return;
      continue;
    }
    if (rc != 0) throw QeError(static_cast<QeResult>(rc == eQeMakeMeProxy ? eQeBadDxfSequence : rc));

    const QeDbObjectId ownerId = begin->ownerId();
    QeDbObjectPtr recordObject;
    if (ownerId.isNull() || ownerId.openObject(recordObject, QeDb::kForWrite) != 0) throw QeError(eQeBadDxfSequence);
    auto* record = qeCachedCast<QeDbBlockTableRecord>(recordObject.get());
    QeDbBlockTableRecordImpl* recordImpl = qedbBlockImpl(recordObject.get());
    if (!record || !recordImpl) throw QeError(eQeBadDxfSequence);
    recordImpl->blockBegin = beginId;
    begin.release();
    int leftOut = 0;
    QeString firstLeftOut;

    for (;;) {
      if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
      const QeString name = f->rdStringValue();
      if (sameNoCase(name, u"ENDBLK")) {
        QeDbObjectId endId;
        QeDbObjectPtr end;
        const QeDbHandle handle = readObjectHandle();
        if (!handle.isNull()) {
          endId = db->objectIdOfHandle(handle, true);
          end = heldForMerge(endId, endClass);
          if (!end && endId.stub()->object()) endId = QeDbObjectId();
        }
        if (endId.isNull()) endId = db->objectIdOfHandle(qedbFreeHandle(db), true);
        if (!end) {
          end = qedxfLoaderNewObjectOf(endClass);
        }
        if (!end) throw QeError(eQeNotInitializedYet);
        endId.stub()->bindObject(end.get());
        m_currentObject = endId;
        const int endRc = end->readDxf(f);
        if (endRc != 0) throw QeError(static_cast<QeResult>(endRc == eQeMakeMeProxy ? eQeBadDxfSequence : endRc));
        end->setOwnerId(record->objectId());
        recordImpl->blockEnd = endId;
        break;
      }
      if (sameNoCase(name, u"BLOCK")) {
        // A block without its end: the next block starts here.
        QeString text(u"BLOCK ");
        text += record->getName();
        text += u": ENDBLK missing";
        reportWarning(text);
        pendingBlock = true;
        break;
      }
      if (sameNoCase(name, u"ENDSEC") || sameNoCase(name, u"EOF")) {
        f->pushBackItem();
        QeString text(u"BLOCK ");
        text += record->getName();
        text += u": ENDBLK missing";
        reportWarning(text);
        // The section scan takes the pushed-back group.
        return;
      }
      f->pushBackItem();
      QeDbObjectPtr object = loadObject(0);
      if (!object) continue;
      if (!isEntity(object.get())) {
        // Kept as read, but in no block: said as ENTITIES says its own.
        reportWarning(QeString(u"BLOCK ") + record->getName() + u": " + outsideText(object.get(), u"not an entity"));
        continue;
      }
      const QeDbObjectId entityId = object->objectId();
      QeDbObjectPtr entity = keptOpenForWrite(std::move(object));
      if (!m_heldOwner.isNull() && m_heldOwner == record->objectId()) {
        entity->setOwnerId(m_heldOwner);
        continue;
      }
      entity->setOwnerId(QeDbObjectId());
      try {
        qedbblock::appendEntity(record, entity.get());
      } catch (const QeError& error) {
        if (error.code() != eQeIllegalEntityType) throw;
        QeString value = qedbFormatMessage(db, 690, entity->classDescriptor()->className().c_str());
        if (QeAuditInfo* audit = auditInfo()) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printError(record->getName(), value, qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        } else if (++leftOut == 1) {
          firstLeftOut = value;
        }
        QeDbObject* raw = entity.get();
        entity.release();
        dropSilently(raw, entityId);
      }
    }
    // Outside a recover one line per block says what was left out.
    if (leftOut > 0) {
      QeString text(u"BLOCK ");
      text += record->getName();
      text += u": ";
      text += firstLeftOut;
      if (leftOut > 1) text += QeString::fromUtf8(" (" + std::to_string(leftOut) + " entities left out)");
      reportWarning(text);
    }
    advanceMeter();
  }
}

// ---------------------------------------------------------------------------
// ENTITIES and OBJECTS

void QeDbDxfLoader::ensureSpaces(QeDbObjectId& modelSpace, QeDbObjectId& paperSpace) {
  QeDbDatabase* db = database();
  // The spaces are asked of the block table: a file may have none.
  if (!db->blockTableId().isNull()) {
    modelSpace = db->modelSpaceId();
    paperSpace = db->paperSpaceId();
    if (!modelSpace.isNull() && !paperSpace.isNull()) return;
  }
  QeDbObjectPtr tableObject;
  if (db->blockTableId().isNull()) {
    QeRxObjectPtr made = newTableOfClass(u"AcDbBlockTable");
    tableObject = dynamic_cast<QeDbObject*>(made.get());
    if (!tableObject) throw QeError(eQeNotInitializedYet);
    const QeDbObjectId id =
        db->addObject(tableObject.get(), QeDbObjectId(QeDbDatabase::getImpl(db)->ownStub()));
    db->setFixedId(QeDbDatabase::kBlockTable, id);
  } else {
    tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  }
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  const bool r12 = db->originalFileVersion() <= QeDbVersion::kAC1009;
  auto addSpace = [&](const char16_t* name) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    table->add(record.get());
  };
  if (modelSpace.isNull()) addSpace(r12 ? u"$MODEL_SPACE" : u"*Model_Space");
  if (paperSpace.isNull()) addSpace(r12 ? u"$PAPER_SPACE" : u"*Paper_Space");
  tableObject.release();
  modelSpace = db->modelSpaceId();
  paperSpace = db->paperSpaceId();
}

bool QeDbDxfLoader::recordIsInPaperSpace(std::int64_t position, std::int64_t line) {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  const std::int64_t back = f->tell();
  const std::int64_t backLine = f->lineNumber();
  bool paper = false;
  f->seek(position, kQeSeekFromStart);
  f->setLineNumber(line);
  f->nextItem();  // the 0 group of the record
  while (!f->atEndOfObject()) {
    const int code = f->nextItem();
    if (code == 1001) break;  // extended data
    if (code == 67) {
      paper = f->rdInt16() != 0;
      break;
    }
  }
  f->seek(back, kQeSeekFromStart);
  f->setLineNumber(backLine);
  return paper;
}

QeDbBlockTableRecord* QeDbDxfLoader::Spaces::open(bool paperSpace) {
  const int which = paperSpace ? 1 : 0;
  if (records[which]) return records[which];
  QeDbObjectPtr& held = opened[which];
  if (!held) held = (paperSpace ? paper : model).openObjectOrThrow(QeDb::kForWrite);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(held.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  records[which] = record;
  return record;
}

QeDbObjectPtr QeDbDxfLoader::keptOpenForWrite(QeDbObjectPtr object) {
  const QeDbStub* stub = object->impl()->stub();
  if (object->isWriteEnabled() && stub && stub->object() == object.get() && !stub->hasFlag(QeDbStubFlags::kErasedMask))
    return object;
  const QeDbObjectId id = object->objectId();
  object.release();
  return id.openObjectOrThrow(QeDb::kForWrite);
}

void QeDbDxfLoader::placeEntity(QeDbObject* entity, Spaces& spaces, std::int64_t position, std::int64_t line) {
  QeDbDatabase* db = database();
  const QeDbObjectId owner = entity->ownerId();
  bool paper = false;
  if (owner == spaces.paper && !owner.isNull()) {
    paper = true;
  } else if (owner == spaces.model && !owner.isNull()) {
    paper = false;
  } else if (owner.isNull()) {
    // Files without owner groups tell the space by the paper-space flag.
    paper = recordIsInPaperSpace(position, line);
  } else {
    if (QeAuditInfo* audit = auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printErrorForObject(entity, qedbFormatMessage(db, 537, auditIdText(owner).c_str()),
                                 qedbFormatMessage(db, 497),
                                 qedbFormatMessage(db, 504, auditIdText(spaces.model).c_str()));
    } else {
      QeString text = qedbFormatMessage(db, 187);
      text += u" ";
      text += auditIdText(entity->objectId());
      reportWarning(text);
    }
  }
  QeDbBlockTableRecord* record = spaces.open(paper);
  if (!m_heldOwner.isNull() && m_heldOwner == record->objectId()) {
    // Read again into its own space: it is there already.
    entity->setOwnerId(m_heldOwner);
    return;
  }
  entity->setOwnerId(QeDbObjectId());
  qedbblock::appendEntity(record, entity);
}

void QeDbDxfLoader::readEntities() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  Spaces spaces;
  ensureSpaces(spaces.model, spaces.paper);
  const QeDbObjectId& modelSpace = spaces.model;
  const QeDbObjectId& paperSpace = spaces.paper;
  int leftOut = 0;
  QeString firstLeftOut;
  for (;;) {
    const std::int64_t position = f->tell();
    const std::int64_t line = f->lineNumber();
    const int code = f->nextItem();
    if (code != 0) {
      switch (code) {
        case 5: case 6: case 8: case 38: case 39: case 48: case 60: case 62: case 67: case 284:
        case 347: case 348: case 370: case 390: case 410: case 420: case 430:
          continue;
        default:
          throw QeError(eQeInvalidGroupCode);
      }
    }
    if (upper(f->rdStringValue()) == u"ENDSEC") {
      if (leftOut > 0) {
        QeString text(u"ENTITIES: ");
        text += firstLeftOut;
        if (leftOut > 1) text += QeString::fromUtf8(" (" + std::to_string(leftOut) + " entities left out)");
        reportWarning(text);
      }
      return;
    }
    f->pushBackItem();
    QeDbObjectPtr object = loadObject(0);
    if (!object) continue;
    if (!isEntity(object.get())) {
      // Not an entity: reported and left out instead of failing the drawing.
      const QeDbObjectId id = object->objectId();
      const QeString name = object->classDescriptor()->className();
      QeDbObject* raw = object.get();
      object.release();
      dropObject(raw, id, name, QeString(u"not an entity"));
      skipToNextObject();
      continue;
    }
    skipToNextObject();
    const QeDbObjectId id = object->objectId();
    QeDbObjectPtr entity = keptOpenForWrite(std::move(object));
    // Parts of an entity that was left out (the vertices of a polyline whose
    // kind has no class) go with it, silently.
    const QeDbObjectId owner = entity->ownerId();
    if (!owner.isNull() && owner.stub() && owner.stub()->hasFlag(QeDbStubFlags::kPermanentlyErased)) {
      QeDbObject* raw = entity.get();
      entity.release();
      dropSilently(raw, id);
      continue;
    }
    if (!owner.isNull() && owner != modelSpace && owner != paperSpace && owner.stub() && owner.stub()->object()) {
      QeDbObject* ownerObject = qeCachedCast<QeDbObject>(owner.stub()->object());
      if (ownerObject && isEntity(ownerObject)) {
        // Vertices, attributes or the end of a sequence whose entity did not
        // take them: they cannot stand on their own. One report per owner.
        if (m_reportedOwners.insert(owner.stub()).second) {
          QeString text = ownerObject->classDescriptor()->className();
          text += u" ";
          text += auditIdText(owner);
          text += u": sub-entities left out";
          reportWarning(text);
        }
        QeDbObject* raw = entity.get();
        entity.release();
        dropSilently(raw, id);
        continue;
      }
    }
    try {
      placeEntity(entity.get(), spaces, position, line);
    } catch (const QeError& error) {
      if (error.code() != eQeIllegalEntityType) throw;
      // A sub-entity without its parent cannot stand in a block.
      const QeString name = entity->classDescriptor()->className();
      QeDbObject* raw = entity.get();
      entity.release();
      if (auditInfo()) {
        dropObject(raw, id, name, error.description());
      } else {
        if (++leftOut == 1) firstLeftOut = qedbFormatMessage(database(), 690, name.c_str());
        dropSilently(raw, id);
      }
    }
  }
}

void QeDbDxfLoader::dropSilently(QeDbObject* object, const QeDbObjectId& id) {
  QeDbStub* stub = id.stub();
  if (!stub) return;
  if (stub->object() == object && object) {
    object->impl()->setId(nullptr);
    object->impl()->setDatabase(nullptr);
    QeRxObject* held = stub->takeObject();
    if (held) held->release();
  }
  stub->setFlags(QeDbStubFlags::kPermanentlyErased);
}

void QeDbDxfLoader::readObjects() {
  QeDbDxfFiler* f = m_filer.get();
  QeDbDatabase* db = database();
  bool first = true;
  // Entities here are in no block, so never drawn nor walked: kept as
  // read, and said once for the section.
  int entities = 0;
  QeString firstEntity;
  for (;;) {
    if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
    if (upper(f->rdStringValue()) == u"ENDSEC") {
      if (entities > 0) {
        QeString text(u"OBJECTS: ");
        text += firstEntity;
        if (entities > 1) text += QeString::fromUtf8(" (" + std::to_string(entities) + " entities in no block)");
        reportWarning(text);
      }
      return;
    }
    f->pushBackItem();
    QeDbObjectPtr object = loadObject(0);
    skipToNextObject();
    if (!object) continue;
    // The plain cast: every object here asks, so the class walk is spared.
    if (object->asEntity() && ++entities == 1) firstEntity = outsideText(object.get(), u"an entity in no block");
    if (first) {
      first = false;
      // The first object is the root dictionary when it is one.
      if (qeCachedCast<QeDbDictionary>(object.get()))
        db->setFixedId(QeDbDatabase::kNamedObjectsDictionary, object->objectId());
      else
        reportWarning(QeString(u"OBJECTS: the first object is no dictionary"));
    }
  }
}

// ---------------------------------------------------------------------------
// THUMBNAILIMAGE and ACDSDATA

namespace {
constexpr std::array<bool, 256> kHexDigit = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("0123456789ABCDEFabcdef")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();
}  // namespace

std::string QeDbDxfLoader::readThumbnailSection(QeBinaryData& bytes) {
  // The whole section is read whatever it holds, so that a damaged preview
  // costs the preview alone; the first fault found is the answer.
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  auto* const text = dynamic_cast<QeDbAsciiDxfFilerImpl*>(f);
  bytes = QeBinaryData();
  std::vector<std::uint8_t> out;
  std::string fault;
  std::int64_t declared = -1;
  while (!f->atSubclassDataEnd()) {
    const int code = f->nextItem();
    if (code == 90 && declared < 0 && fault.empty()) {
      declared = f->rdInt32();
      // A count the rest of the file cannot hold is damage, not a size to
      // make room for: each byte takes two digits in a text file.
      QeStreamBuf* stream = f->stream();
      const std::int64_t left = stream ? static_cast<std::int64_t>(stream->length()) - f->tell() : 0;
      if (declared < 0 || declared > (text ? left / 2 : left))
        fault = "its byte count " + std::to_string(declared) + " is more than the file holds";
      else
        out.reserve(static_cast<std::size_t>(declared));
    } else if (code == 310 && fault.empty()) {
      if (text) {
        const std::string_view digits = text->rawValue();
        if (digits.size() % 2 == 1) {
          fault = "a chunk has an odd number of hex digits";
          continue;
        }
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return kHexDigit[static_cast<unsigned char>(c)]; })) {
          fault = "a chunk holds a character that is no hex digit";
          continue;
        }
      }
      const QeBinaryData chunk = f->rdBinaryChunk();
      out.insert(out.end(), chunk.data(), chunk.data() + chunk.size());
    }
  }
  if (fault.empty() && declared >= 0 && static_cast<std::uint64_t>(declared) != out.size())
    fault = "its byte count " + std::to_string(declared) + " disagrees with the " + std::to_string(out.size()) +
            " bytes of its chunks";
  if (fault.empty()) bytes = QeBinaryData(out.data(), out.size());
  return fault;
}

void QeDbDxfLoader::readDataStorageSection() {
  // The section is the store's schemas and records, each made by its name
  // and handed to the database when read; the records of solid bodies
  // reach their entities that way.
  QeDbDxfFiler* f = m_filer.get();
  QeDbDatabase* db = database();
  // A drawing being loaded starts without a store of its own.
  if (!m_merge) QeDs::dropStore(db);
  // Its head: two 16-bit groups, 70 then 71, whose values nothing uses.
  for (const int code : {70, 71}) {
    if (f->nextItem() != code) throw QeError(eQeInvalidGroupCode);
    f->rdInt16();
  }
  for (;;) {
    if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
    const QeString name = upper(f->rdStringValue());
    if (name == u"ENDSEC") return;
    f->pushBackItem();
    readDataStorageRecord(db);
  }
}

void QeDbDxfLoader::readDataStorageRecord(QeDbDatabase* db) {
  QeDbDxfFiler* f = m_filer.get();
  if (f->nextItem() != 0) throw QeError(eQeInvalidGroupCode);
  // Only the store's two kinds: another name is damage, not a record to
  // pass over.
  QeDs::ObjectPtr record = QeDs::createForDxfName(upper(f->rdStringValue()));
  if (!record) throw QeError(eQeInvalidGroupCode);
  record->database = db;
  try {
    record->readDxf(f);
  } catch (const QeError&) {
    if (!auditInfo()) throw;
  }
  skipToNextObject();
  record->applyToDatabase();
}

void QeDbDxfLoader::loadThumbnail(QeDbThumbnailBuffer* buffer) {
  if (!buffer) return;
  buffer->clear();
  QeBinaryData bytes;
  loadThumbnailBytes(bytes);
  // The section holds a bitmap.
  buffer->bmp.assign(bytes.data(), bytes.data() + bytes.size());
}

void QeDbDxfLoader::loadThumbnailBytes(QeBinaryData& bytes) {
  bytes = QeBinaryData();
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeStreamBuf* stream = f->stream();
  if (!stream || stream->length() <= 1023) return;
  const std::int64_t keep = f->tell();
  try {
    f->seek(0, kQeSeekFromStart);
    if (auto* binary = dynamic_cast<QeDbBinaryDxfFilerImpl*>(f)) (void)binary, f->seek(22, kQeSeekFromStart);
    // The first section must be a header of AC1015 or later.
    const bool text = dynamic_cast<QeDbBinaryDxfFilerImpl*>(f) == nullptr;
    QeString name;
    if (nextSection(name)) {
      if (name != u"HEADER") return;
      int version = 16;
      for (;;) {
        const int code = f->nextItem();
        if (code == 0) return;
        if (code == 9 && sameNoCase(f->rdStringValue().trimRight(), u"$ACADVER")) {
          f->nextItem();
          version = dwgVersionFromText(f->rdStringValue());
          break;
        }
      }
      if (version <= QeDbVersion::kAC1014 || version == 32766) return;
    }
    // The preview is the last section: found from the end of a text file
    // without reading what lies before it.
    if (text && seekToLastSection(stream)) {
      if (f->nextItem() == 2 && f->rdStringValue().trimRight() == u"THUMBNAILIMAGE") {
        readThumbnailSection(bytes);
        f->seek(keep, kQeSeekFromStart);
        return;
      }
      f->seek(0, kQeSeekFromStart);
      nextSection(name);
    }
    // A binary file, or a preview some other section follows: the sections
    // after the header are walked.
    while (nextSection(name)) {
      if (name == u"THUMBNAILIMAGE") {
        readThumbnailSection(bytes);
        break;
      }
    }
  } catch (const QeError&) {
    bytes = QeBinaryData();
  }
  f->seek(keep, kQeSeekFromStart);
}

bool QeDbDxfLoader::seekToLastSection(QeStreamBuf* stream) {
  constexpr std::int64_t kWindow = 1024;
  constexpr std::int64_t kLineReach = 10;
  const std::int64_t length = static_cast<std::int64_t>(stream->length());
  char window[kWindow];
  std::int64_t start = length - kWindow;
  while (start >= 0) {
    stream->seek(start, kQeSeekFromStart);
    stream->readBytes(window, kWindow);
    // The window ends at its last byte, as a text of 1023 characters. Its
    // last section start is the one nearest the end: two may share the
    // last kilobyte of a small file.
    const std::string_view seen(window, ::strnlen(window, kWindow - 1));
    const std::size_t found = seen.rfind("SECTION");
    if (found != std::string_view::npos) {
      const std::int64_t at = static_cast<std::int64_t>(found);
      if (at < kLineReach) {
        // Too close to the window's start for its code line: look again
        // a little earlier.
        start -= kLineReach;
        if (start < 0) return false;
        continue;
      }
      std::int64_t end = at - 1;
      if (window[end] != '\r' && window[end] != '\n') return false;
      if (window[end] == '\n' && window[end - 1] == '\r') --end;
      // Back to the start of the code line, at most ten characters.
      std::int64_t lineStart = -1;
      for (std::int64_t k = 1; k <= kLineReach; ++k) {
        const std::int64_t p = end - k;
        if (p < 0) {
          if (start == 0) lineStart = 0;
          break;
        }
        if (window[p] == '\r' || window[p] == '\n') {
          lineStart = p + 1;
          break;
        }
      }
      if (lineStart < 0) return false;
      m_filer->seek(start + lineStart, kQeSeekFromStart);
      if (m_filer->nextItem() == 0 && m_filer->rdStringValue().trimRight() == u"SECTION") return true;
    }
    if (start == 0) return false;
    start -= kWindow - 20;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Load driver

int QeDbDxfLoader::dwgVersionFromText(const QeString& text) {
  static const struct {
    const char16_t* text;
    int number;
  } kVersions[] = {
      {u"AC1009", 16}, {u"AC1010", 17}, {u"AC1011", 18}, {u"AC1012", 19}, {u"AC1013", 20}, {u"AC1014", 21},
      {u"AC1500", 22}, {u"AC1015", 23}, {u"AC1018", 25}, {u"AC1021", 27}, {u"AC1024", 29}, {u"AC1027", 31},
      // Newer files keep the groups of the newest version this engine knows.
      {u"AC1032", 31},
      {u"AC1.2", 0},   {u"AC1.40", 0},  {u"AC1.50", 0},  {u"AC2.10", 5},  {u"AC2.21", 6},  {u"AC2.22", 7},
      {u"AC1001", 8},  {u"AC1002", 9},  {u"AC1003", 10}, {u"AC1004", 11}, {u"AC1005", 12}, {u"AC1006", 13},
      {u"AC1007", 14}, {u"AC1008", 15},
  };
  QeString trimmed = text;
  trimmed.trimRight();
  for (const auto& v : kVersions)
    if (trimmed == v.text) return v.number;
  return 32766;
}

bool QeDbDxfLoader::nextSection(QeString& name, bool* inSection) {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  // Records between sections belong to none (a misspelt "SECTION" leaves a
  // whole section's entities there): they are skipped, and said so once the
  // next section or the end is found.
  std::vector<std::pair<QeString, int>> stray;
  std::string strayPlace;
  const auto reportStray = [&] {
    if (stray.empty()) return;
    std::string text = "records outside any section";
    if (!strayPlace.empty()) text += " from " + strayPlace;
    text += " skipped:";
    for (std::size_t i = 0; i < stray.size(); ++i) {
      text += i ? ", " : " ";
      if (stray[i].second > 1) text += std::to_string(stray[i].second) + " ";
      text += stray[i].first.toUtf8();
    }
    reportWarning(QeString::fromUtf8(text));
  };
  for (;;) {
    if (f->atEOF()) {
      reportStray();
      throw QeError(eQeEndOfFile);
    }
    const int code = f->nextItem();
    if (code != 0) continue;
    const QeString value = f->rdStringValue();
    const bool end = sameNoCase(value, u"EOF");
    if (end || sameNoCase(value, u"SECTION")) {
      reportStray();
      stray.clear();
      if (end) return false;
      if (inSection) *inSection = true;
    } else if (inSection && *inSection) {
      if (sameNoCase(value, u"ENDSEC")) *inSection = false;
      continue;
    } else {
      if (inSection) {
        if (stray.empty()) strayPlace = f->placeText();
        // Kinds in the order met, counted; a flood of names stays short.
        auto kind = std::find_if(stray.begin(), stray.end(), [&](const auto& k) { return k.first == value; });
        if (kind != stray.end()) ++kind->second;
        else if (stray.size() < 16) stray.emplace_back(value, 1);
      }
      continue;
    }
    if (f->nextItem() != 2) throw QeError(eQeBadDxfSequence);
    name = f->rdStringValue();
    if (!name.isEmpty()) return true;
  }
}

void QeDbDxfLoader::dispatchSections(bool r12) {
  QeDbDatabase* db = database();
  QeString name;
  int sections = 0;
  // Whether the section scan starts inside a section the readers passed over.
  bool inSection = false;
  for (;;) {
    QeDbDxfFiler* f = m_filer.get();
    // A file whose last section ends without "EOF" was cut short at a
    // section's edge: what it holds is kept, and the loss said as such. One
    // without any section is no drawing.
    if (f->atEOF() && sections > 0) {
      reportCutShort();
      break;
    }
    if (!nextSection(name, &inSection)) break;
    ++sections;
    const bool needsStandard = name == u"BLOCKS" || name == u"ENTITIES" || name == u"OBJECTS";
    if (r12 && needsStandard && !m_standardRecordsDone) {
      m_standardRecordsDone = true;
      ensureDxfStandardRecords();
    }
    if (name == u"CLASSES") {
      readClasses();
    } else if (name == u"TABLES") {
      readTables();
      if (r12 && !m_standardRecordsDone) {
        m_standardRecordsDone = true;
        ensureDxfStandardRecords();
      }
    } else if (name == u"BLOCKS") {
      readBlocks();
    } else if (name == u"ENTITIES") {
      readEntities();
    } else if (name == u"OBJECTS") {
      readObjects();
    } else if (name == u"THUMBNAILIMAGE") {
      // The drawing's own preview; a drawing read into another keeps that
      // one's.
      QeBinaryData bytes;
      const std::string fault = readThumbnailSection(bytes);
      if (!fault.empty())
        reportWarning(QeString::fromUtf8("the preview image is damaged (" + fault + "): dropped"),
                      QeDbWarningLoss::kNothingLost);
      if (!m_merge && db) {
        QeDbThumbnailBuffer& preview = qedbFileRecords(db).preview;
        preview.clear();
        preview.bmp.assign(bytes.data(), bytes.data() + bytes.size());
      }
      continue;
    } else if (name == u"ACDSDATA" && !r12) {
      readDataStorageSection();
      inSection = false;
      continue;
    } else {
      // A section of another name (a misspelt ENTITIES, say) may hold what
      // the table needs: what it holds is passed over aloud.
      if (name != u"HEADER") reportWarning(QeString(u"the section ") + name + QeString(u" is not known: skipped"));
      continue;
    }
    // The readers end on the section's ENDSEC.
    inSection = false;
    advanceMeter();
  }
  if (r12 && !m_standardRecordsDone) {
    m_standardRecordsDone = true;
    ensureDxfStandardRecords();
  }
}

void QeDbDxfLoader::reportCutShort() {
  const std::int64_t line = m_filer->lineNumber();
  const std::string where =
      line > 0 ? "after line " + std::to_string(line) : "at byte " + std::to_string(m_filer->tell());
  reportWarning(QeString::fromUtf8("the file ends " + where + " without its EOF group: the drawing is cut short"));
}

void QeDbDxfLoader::ensureTables() {
  // A file may leave out whole tables; the standard records need them.
  QeDbDatabase* db = database();
  for (const TableKind& kind : kTables) {
    if (!db->fixedId(kind.fixedId).isNull()) continue;
    QeRxObjectPtr made = newTableOfClass(kind.className);
    QeDbObjectPtr table(dynamic_cast<QeDbObject*>(made.get()));
    if (!table) continue;
    const QeDbObjectId id = db->addObject(table.get(), QeDbObjectId(QeDbDatabase::getImpl(db)->ownStub()));
    db->setFixedId(kind.fixedId, id);
  }
}

void QeDbDxfLoader::fixDependentRecords() {
  // A DXF file names the external reference of a dependent record only by
  // its name's part before the bar: without the block it stands for, a
  // save to DWG, a bind or a detach would not know the record as its own.
  QeDbDatabase* db = database();
  const QeSmartPtr<QeDbSymbolTable> blocks = qedbTablesOpenAs<QeDbSymbolTable>(db->blockTableId());
  if (!blocks) return;
  static constexpr QeDbDatabase::FixedId kDependentTables[] = {
      QeDbDatabase::kBlockTable, QeDbDatabase::kLinetypeTable, QeDbDatabase::kLayerTable,
      QeDbDatabase::kTextStyleTable, QeDbDatabase::kViewTable, QeDbDatabase::kUCSTable,
      QeDbDatabase::kRegAppTable, QeDbDatabase::kDimStyleTable};
  for (const QeDbDatabase::FixedId which : kDependentTables) {
    const QeSmartPtr<QeDbSymbolTable> table = qedbTablesOpenAs<QeDbSymbolTable>(db->fixedId(which));
    if (!table) continue;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); it && !it->done(); it->step()) {
      QeDbObjectPtr record = qedbTablesOpen(it->getRecordId());
      QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
      if (!impl || !(impl->recordFlags() & QeDbRecordFlags::kDependent)) continue;
      // A record that knows its block already (a merge into a drawing read
      // from DWG) keeps it.
      if (!impl->xrefBlockId().isNull() || record->upgradeToWrite() != 0) continue;
      impl->setXrefBlockIdFromName(blocks.get());
    }
  }
}

// A file read into a drawing that has tables finds its objects by their
// handles. Another drawing's handles name other objects: its records would
// overwrite them, so it is refused before anything is read.
void QeDbDxfLoader::refuseAnotherDrawing() {
  QeDbDatabase* db = database();
  const QeString own = db->getFINGERPRINTGUID();
  if (!m_fileFingerprint.isEmpty() && QeEqualNoCase(m_fileFingerprint.c_str(), own.c_str())) return;
  QeString text(u"the file is not this drawing's own (");
  text += m_fileFingerprint.isEmpty() ? QeString(u"it has no $FINGERPRINTGUID")
                                      : QeString(u"$FINGERPRINTGUID ") + m_fileFingerprint;
  text += u"): it is not read into the drawing, which stays as it was";
  qedbLoadWarning(db->appServices(), text, QeDbWarningLoss::kNothingLost);
  throw QeError(eQeWrongDatabase);
}

void QeDbDxfLoader::loadDxf() {
  QeDbCommonDxfFilerImpl* f = m_filer.get();
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  f->setDatabase(db);
  QeStreamBuf* stream = f->stream();
  const std::uint64_t length = stream ? stream->length() : 0;
  m_bytesPerStep = length / 100 ? length / 100 : 1;
  m_meterSteps = 0;
  m_merge = !db->blockTableId().isNull();
  // Proxies of registered classes turn into them once every object is read.
  setDeferringProxyRestore(true);

  int version = QeDbVersion::kAC1009;
  QeDbHandle handseed;
  std::int64_t headerPosition = 0, headerLine = 0;
  const std::int64_t start = f->tell();
  const std::int64_t startLine = f->lineNumber();
  // A line past every group's length says where it stands itself: the
  // reader refused it before counting it.
  const auto sayHeaderError = [&](const QeError& error) {
    if (error.resultCode() != eQeStringTooLong)
      reportWarning(qedbFormatMessage(db, 830, static_cast<int>(f->lineOrOffset())));
  };
  try {
    prescanDxfHeader(version, handseed, headerPosition, headerLine);
  } catch (const QeError& error) {
    sayHeaderError(error);
    throw;
  }
  f->seek(start, kQeSeekFromStart);
  f->setLineNumber(startLine);
  if (version == 32766) throw QeError(eQeInvalidFileVersion);
  // Many programs write no header; subclass markers then tell a file of
  // release 2000 form from one of release 12.
  if (headerPosition == 0 && version == QeDbVersion::kAC1009) {
    if (hasSubclassMarker()) version = QeDbVersion::kAC1015;
    f->seek(start, kQeSeekFromStart);
    f->setLineNumber(startLine);
  }
  if (m_merge) refuseAnotherDrawing();
  setDwgVersion(version, 0);
  f->setDwgVersion(version, 0);

  if (!m_merge) {
    const int codePageBefore = QeDbDatabase::getImpl(db)->m_header.m_DWGCODEPAGE;
    db->setOriginalFileVersion(version, 0);
    db->setLoadedFileVersion(version, 0);
    if (!handseed.isNull() && !qedbHandseedLeavesRoom(handseed)) {
      handseed = seedPastFileHandles(handseed);
      f->seek(start, kQeSeekFromStart);
      f->setLineNumber(startLine);
    }
    if (!handseed.isNull()) db->setStoredHandseed(handseed);
    if (version <= QeDbVersion::kAC1009) db->initializeNew(0);
    if (headerPosition) {
      f->seek(headerPosition, kQeSeekFromStart);
      f->setLineNumber(headerLine);
      try {
        readDxfHeaderVariables();
      } catch (const QeError& error) {
        sayHeaderError(error);
        throw;
      }
    }
    auto& codePage = QeDbDatabase::getImpl(db)->m_header.m_DWGCODEPAGE;
    if (codePage == 0 || codePage == 1) codePage = codePageBefore;
    f->setCodePage(codePage);
    f->seek(start, kQeSeekFromStart);
    f->setLineNumber(startLine);
  }

  try {
    dispatchSections(version <= QeDbVersion::kAC1009 && !m_merge);
  } catch (const QeError& error) {
    if (auditInfo() && error.code() == eQeEndOfFile) {
      QeAuditInfo* audit = auditInfo();
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printError(qedbFormatMessage(db, 450), qedbFormatMessage(db, 729), QeString(), QeString());
    } else {
      reportWarning(qedbFormatMessage(db, 831, static_cast<int>(f->lineOrOffset())));
      throw;
    }
  }
  qedbRegisterDeferredBlockReferences(this);
  for (const auto& [name, count] : m_unknownRecords) {
    QeString text(u"the record ");
    text += name;
    text += u" is not known: ";
    text += QeString::fromUtf8(count == 1 ? std::string("skipped") : std::to_string(count) + " skipped");
    reportWarning(text);
  }

  if (!m_merge) {
    if (db->blockTableId().isNull()) {
      QeDbObjectId ms, ps;
      ensureSpaces(ms, ps);
    }
    ensureTables();
    // Without a layer "0" the drawing would have no current layer. A recover
    // leaves it to its audit, which reports the loss.
    if (version > QeDbVersion::kAC1009 && !auditInfo()) ensureLayerZero();
    db->repairDefaultObjects(nullptr, true);
    // R13 and R14 files have no layouts: the repair makes them, as after a
    // DWG load, so that model and paper space can be walked.
    if (version > QeDbVersion::kAC1009)
      qedblayout::repairLayouts(db, true);
    else
      qedblayout::adoptPaperHeaderValues(db);
    // The annotation-scale collections mirror the scale list just read.
    qedbSyncAnnotationScaleCollections(db);
    resolveDxfHeaderNames();
  }
  runLoadResolvers();
  fixDependentRecords();
  if (m_beforeRestore) m_beforeRestore(version);
  restoreObjectsAfterLoad(version);
  if (m_merge) relistBlockReferences();
  // Release 12 files name anonymous blocks in an order of their own; the
  // table numbers them by position, as after a DWG load of any release.
  // Late, so that the dimensions have found their blocks by name.
  if (!m_merge && version <= QeDbVersion::kAC1009) qedbblocktable::renumberAfterLoad(db, false);
  qedbRestoreQueuedProxies(this);
  setDeferringProxyRestore(false);
  if (!m_merge) qedbRegisterLayoutUpdater(db);
}

// A block record read again forgets its references, and a reference read
// again into itself does not register anew: each record lists every
// reference of the drawing to it, once.
void QeDbDxfLoader::relistBlockReferences() {
  QeDbDatabase* db = database();
  std::map<QeDbStub*, std::vector<QeDbObjectId>> byRecord;
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (!stub || stub->hasFlag(QeDbStubFlags::kErasedMask) || !qeCachedCast<QeDbBlockReference>(stub->object()))
      continue;
    QeDbObjectPtr reference;
    if (QeDbObjectId(stub).openObject(reference, QeDb::kForRead) != 0) continue;
    const QeDbObjectId record = static_cast<QeDbBlockReference*>(reference.get())->blockTableRecord();
    if (record.stub()) byRecord[record.stub()].push_back(QeDbObjectId(stub));
  }
  for (auto& [recordStub, references] : byRecord) {
    QeDbObjectPtr record;
    if (QeDbObjectId(recordStub).openObject(record, QeDb::kForWrite) != 0) continue;
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record.get());
    if (!impl) continue;
    std::set<const QeDbStub*> listed;
    std::vector<QeDbObjectId> kept;
    for (const QeDbObjectId& id : impl->blockReferences)
      if (listed.insert(id.stub()).second) kept.push_back(id);
    for (const QeDbObjectId& id : references)
      if (listed.insert(id.stub()).second) kept.push_back(id);
    if (kept != impl->blockReferences) impl->blockReferences = std::move(kept);
  }
}

void QeDbDxfLoader::restoreObjectsAfterLoad(int version) {
  qeRestoreObjectsAfterLoad(database(), 1, version, [this](const QeString& text) { reportWarning(text); });
}

void qeRestoreObjectsAfterLoad(QeDbDatabase* db, int loadArg, int version,
                               const std::function<void(const QeString&)>& warn) {
  // Data that the file's version has no place for comes back from where the
  // writer kept it (multi-line attributes, text details, annotation scales).
  // While the loader is bound, tables and dictionaries do not pass the call
  // on: every object gets it here, once.
  if (!db) return;
  qedbannot::ScaleLayerAnswers scaleLayers;
  std::vector<QeDbObjectId> ids;
  ids.reserve(static_cast<std::size_t>(db->handleTree()->count()));
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (stub && stub->object() && !stub->hasFlag(QeDbStubFlags::kPermanentlyErased)) ids.push_back(QeDbObjectId(stub));
  }
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
    try {
      object->restoreAfterLoad(loadArg, version);
      // Extension dictionaries come after the entities in a DXF file: an
      // entity takes the move it missed as a proxy only now.
      qedbApplyProxyEntityDataOfCustomEntity(object.get());
    } catch (const QeError& error) {
      if (error.code() == eQeEndOfFile) throw;
      if (warn) warn(qedbFailedRestoreText(object.get(), error));
    }
  }
  // Layers made for one annotation scale go once their entities are back.
  qedbannot::dropScaleLayers(db);
}

void QeDbDxfLoader::loadAllObjects() {
  QeDbDatabase* db = database();
  // The editor's reactors hear the load begin, and then end or abort.
  QeRxObjectPtr eventsHolder;
  QeRxEventImpl* events = qedbEventServiceImpl(eventsHolder);
  if (events) events->fireBeginDxfIn(db);
  if (db) {
    db->setBeingLoaded(true);
    meterStart(db, qedbFormatMessage(db, 824));
    // A DXF's meter counts hundredths of the file, not objects.
    if (QeDbHostAppProgressMeter* meter = progressMeter()) meter->setStepCount(100);
  }
  // The records found by name answer for this load only.
  const ForgetRecordsAtEnd forget{this};
  setDefersBlockReferences(true);
  try {
    loadDxf();
  } catch (...) {
    setDefersBlockReferences(false);
    // The references read before the failure still join their blocks.
    try {
      qedbRegisterDeferredBlockReferences(this);
    } catch (...) {
    }
    meterStop();
    if (db) db->setBeingLoaded(false);
    freeResolvers();
    if (events) {
      // The load's own error is the one the caller must see.
      try {
        events->fireAbortDxfIn(db);
      } catch (...) {
      }
    }
    throw;
  }
  setDefersBlockReferences(false);
  meterStop();
  if (db) db->setBeingLoaded(false);
  if (events) events->fireEndDxfIn(db);
}

// ---------------------------------------------------------------------------
// Entry

namespace {
// A text DXF file begins, after blanks and a byte-order mark, with a group
// code: a number. Blanks only are left to the reader to say what is missing.
bool beginsWithGroupCode(QeStreamBuf* stream) {
  std::uint8_t head[24] = {};
  const std::uint64_t count = std::min<std::uint64_t>(stream->length(), sizeof(head));
  stream->seek(0, kQeSeekFromStart);
  if (count) stream->readBytes(head, count);
  stream->seek(0, kQeSeekFromStart);
  std::uint64_t i = 0;
  if (count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
  // UTF-16 text: the reader says what it is.
  if (count >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
  for (; i < count; ++i) {
    const std::uint8_t c = head[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
  }
  return true;
}
}  // namespace

void qedxfLoadDatabase(QeDbDatabase* db, QeStreamBuf* stream, QeAuditInfo* audit,
                       const std::function<void(int)>& beforeRestore) {
  if (!db || !stream) throw QeError(eQeInvalidInput);
  if (!QeDbBinaryDxfFilerImpl::hasSentinel(stream) && !beginsWithGroupCode(stream))
    qeThrowLoadError(eQeUnknownFileType,
                     QeString::fromUtf8("Unknown file type: not a drawing (neither a DWG nor a DXF file)"));
  stream->seek(0, kQeSeekFromStart);
  QeSmartPtr<QeDbCommonDxfFilerImpl> filer = qedxfCreateFiler(stream);
  QeDbDxfLoaderPtr loader = QeDbDxfLoader::createLoader(filer.get());
  // Undone however the load ends: the database keeps no reader.
  struct Scope {
    QeDbDatabase* db;
    QeDbCommonDxfFilerImpl* filer;
    ~Scope() {
      filer->setController(nullptr);
      qedbSetCurrentController(db, nullptr);
      db->setDxfLoading(false);
    }
  } scope{db, filer.get()};
  db->setDxfLoading(true);
  loader->setStream(stream);
  loader->setDatabase(db);
  if (audit) loader->setAuditInfo(audit);
  if (beforeRestore) loader->setBeforeRestore(beforeRestore);
  filer->setDatabase(db);
  loader->loadAllObjects();
}
