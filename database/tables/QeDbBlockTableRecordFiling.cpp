#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace qedbblock {
void dropPendingEntityChain(const QeDbBlockTableRecordImpl* impl);
void convertPendingEntityChain(QeDbBlockTableRecord* record, QeAuditInfo* audit);
}  // namespace qedbblock

namespace {

QeDbBlockTableRecordImpl* mustImpl(const QeDbObject* record) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

bool isFilerType(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

// Counts read from data are bounded by what is left of it.
void checkCount(QeDbDwgFiler* filer, std::int64_t count, std::int64_t unit) {
  if (count < 0) throw QeError(eQeInvalidInput);
  const std::int64_t left = filer->bytesRemaining();
  if (left >= 0 && count > left / (unit > 0 ? unit : 1) + 1) throw QeError(eQeInvalidInput);
}

// The entity list in the form of the in-process filers: a count and the
// owned ids. The entity area's container replaces it with the file forms.
void writeEntityList(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) {
  filer->wrInt32(static_cast<std::int32_t>(ids.size()));
  for (const QeDbObjectId& id : ids) filer->wrHardOwnershipId(id);
}

// Files up to R2000 store the entity list as the first and last entity of
// a chain linked through the entities. The entities are read after their
// block, so the chain waits here, keyed by the record's implementation,
// until the record is restored after load (or fixed up after the file).
struct PendingChain {
  QeDbObjectId first;
  QeDbObjectId last;
};
std::mutex g_chainMutex;
std::map<const QeDbBlockTableRecordImpl*, PendingChain>& pendingChains() {
  static std::map<const QeDbBlockTableRecordImpl*, PendingChain> chains;
  return chains;
}

bool storesEntityChain(QeDbDwgFiler* filer) {
  return filer->filerType() == QeDbFilerType::kFile && filer->dwgVersion() <= QeDbVersion::kAC1015;
}

void writeEntityChain(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) {
  QeDbObjectId first;
  QeDbObjectId last;
  for (const QeDbObjectId& id : ids) {
    if (id.isErasedOrNull()) continue;
    if (first.isNull()) first = id;
    last = id;
  }
  filer->wrSoftPointerId(first);
  filer->wrSoftPointerId(last);
}

// A wblock of the whole drawing takes the layouts' entities along.
bool wblocksWholeDrawing(QeDbDwgFiler* filer) {
  auto* clone = dynamic_cast<QeDbDeepCloneFiler*>(filer);
  return clone && clone->idMapping() && clone->idMapping()->deepCloneContext() == QeDbCloneContext::kWblock;
}

std::vector<QeDbObjectId> readEntityList(QeDbDwgFiler* filer) {
  const std::int32_t count = filer->rdInt32();
  checkCount(filer, count, 1);
  std::vector<QeDbObjectId> ids;
  for (std::int32_t i = 0; i < count; ++i) ids.push_back(filer->rdHardOwnershipId());
  return ids;
}

// The record base of the block record: the short name in the name field.
void writeRecordBase(const QeDbBlockTableRecord* record, QeDbDwgFiler* filer) {
  record->QeDbObject::writeDwgFields(filer);
  const QeDbBlockTableRecordImpl* impl = mustImpl(record);
  const std::uint8_t flags = impl->recordFlags();
  filer->wrString(impl->shortName());
  if (filer->filerType() != QeDbFilerType::kFile) {
    filer->wrUInt8(flags);
  } else if (filer->dwgVersion() <= QeDbVersion::kAC1018) {
    filer->wrBool(true);
    filer->wrInt16((flags & QeDbRecordFlags::kResolved) ? 1 : 0);
    filer->wrBool((flags & QeDbRecordFlags::kDependent) != 0);
  } else {
    filer->wrInt16((flags & QeDbRecordFlags::kDependent) ? 256 : 0);
  }
  filer->wrHardPointerId((flags & QeDbRecordFlags::kDependent) ? impl->xrefBlockId() : QeDbObjectId());
}

void report(QeDbObject* object, QeAuditInfo* audit, const QeString& text, int defaultCode) {
  QeDbDatabase* db = object->database();
  if (audit) {
    audit->printErrorForObject(object, text, qedbFormatMessage(db, 497), qedbFormatMessage(db, defaultCode));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    return;
  }
  if (db && db->appServices()) {
    QeString line = auditObjectText(object);
    line += u": ";
    line += text;
    db->appServices()->warningText(line);
  }
}

}  // namespace

void QeDbBlockTableRecordObject::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  writeRecordBase(this, filer);
  const QeDbBlockTableRecordImpl* impl = mustImpl(this);
  const int type = filer->filerType();
  const int version = filer->dwgVersion();
  if (isFilerType(type, {QeDbFilerType::kCopy, QeDbFilerType::kUndo, QeDbFilerType::kBag, QeDbFilerType::kPage,
                         QeDbFilerType::kIdFiler, QeDbFilerType::kPurge}))
    filer->wrString(impl->fullName);
  filer->wrBool(impl->hasFlag(QeDbBlockFlags::kAnonymous));
  filer->wrBool(impl->hasFlag(QeDbBlockFlags::kHasAttributeDefinitions));
  filer->wrBool(impl->hasFlag(QeDbBlockFlags::kExternalReference));
  filer->wrBool(impl->hasFlag(QeDbBlockFlags::kOverlay));
  if (version >= 22) filer->wrBool(impl->hasState(QeDbBlockState::kUnloaded));
  filer->wrHardOwnershipId(impl->blockBegin);
  if (!impl->isXrefOrOverlay()) {
    if (storesEntityChain(filer))
      writeEntityChain(filer, impl->entities);
    else if (type == QeDbFilerType::kWblockClone && !impl->layoutId.isNull() && !wblocksWholeDrawing(filer))
      filer->wrInt32(0);
    else
      writeEntityList(filer, impl->entities);
  } else if (type == QeDbFilerType::kCopy || type == QeDbFilerType::kPage) {
    filer->wrInt16(static_cast<std::int16_t>(impl->state));
    // The attached drawing travels as its address, pointer-sized.
    if (impl->hasFlag(QeDbBlockFlags::kResolved))
      filer->wrInt64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(impl->xrefDatabase)));
  } else if (type == QeDbFilerType::kIdFiler || type == QeDbFilerType::kPurge) {
    std::vector<QeDbObjectId> ids;
    if (impl->xrefDatabase) {
      QeDbObjectPtr space = qedbTablesOpen(impl->xrefDatabase->modelSpaceId());
      if (QeDbBlockTableRecordImpl* spaceImpl = qedbBlockImpl(space.get())) ids = spaceImpl->entities;
    }
    writeEntityList(filer, ids);
  }
  filer->wrHardOwnershipId(impl->blockEnd);
  filer->wrPoint3d(impl->origin);
  filer->wrString(impl->xrefPath);
  if (version >= 22) {
    const bool undo = type == QeDbFilerType::kUndo;
    for (const QeDbObjectId& id : impl->blockReferences) {
      if (!undo && id.isErasedOrNull()) continue;
      filer->wrUInt8(1);
      filer->wrSoftPointerId(id);
    }
    for (const QeDbObjectId& id : impl->nestedReferences) {
      if (id.isErasedOrNull()) continue;
      filer->wrUInt8(2);
      filer->wrSoftPointerId(id);
    }
    filer->wrUInt8(0);
    filer->wrHardPointerId(impl->layoutId);
    filer->wrString(impl->description);
    filer->wrInt32(static_cast<std::int32_t>(impl->preview.size()));
    if (!impl->preview.empty())
      filer->wrBytes(impl->preview.data(), static_cast<std::uint32_t>(impl->preview.size()));
  }
  if (version >= 26) {
    filer->wrInt16(static_cast<std::int16_t>(impl->insertionUnits));
    filer->wrBool(impl->explodable);
    filer->wrUInt8(impl->scalingMode);
  }
}

void QeDbBlockTableRecordObject::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  qedbrecord::readDwgFields(this, filer);  // its name-setting hook sets both names
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  const int type = filer->filerType();
  const int version = filer->dwgVersion();
  const bool file = type == QeDbFilerType::kFile;
  switch (type) {
    case QeDbFilerType::kFile:
      impl->setFlag(QeDbBlockFlags::kResolved, false);
      impl->setState(QeDbBlockState::kLoadFailed, false);
      impl->fullName = impl->shortName();
      impl->setState(QeDbBlockState::kNameNeedsNumber, false);
      break;
    case QeDbFilerType::kDeepClone:
    case QeDbFilerType::kWblockClone:
      impl->fullName = impl->shortName();
      break;
    case QeDbFilerType::kIdXlate:
      break;
    default:
      impl->fullName = filer->rdString();
  }
  impl->setFlag(QeDbBlockFlags::kAnonymous, filer->rdBool());
  impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, filer->rdBool());
  impl->setFlag(QeDbBlockFlags::kExternalReference, filer->rdBool());
  impl->setFlag(QeDbBlockFlags::kOverlay, filer->rdBool());
  if (version >= 22) impl->setState(QeDbBlockState::kUnloaded, filer->rdBool());
  impl->blockBegin = filer->rdHardOwnershipId();
  qedbblock::dropPendingEntityChain(impl);
  if (!impl->isXrefOrOverlay()) {
    if (storesEntityChain(filer)) {
      PendingChain chain;
      chain.first = filer->rdSoftPointerId();
      chain.last = filer->rdSoftPointerId();
      impl->entities.clear();
      if (!chain.first.isNull()) {
        std::lock_guard<std::mutex> lock(g_chainMutex);
        pendingChains()[impl] = chain;
      }
    } else {
      impl->entities = readEntityList(filer);
    }
  } else {
    if (type == QeDbFilerType::kUndo) {
      if (!impl->xrefDatabase) impl->setFlag(QeDbBlockFlags::kResolved, false);
    } else {
      impl->setState(QeDbBlockState::kLoadFailed, false);
      impl->setFlag(QeDbBlockFlags::kResolved, false);
    }
    if (file) impl->setFlag(QeDbBlockFlags::kReferenced, false);
    if (isFilerType(type, {QeDbFilerType::kFile, QeDbFilerType::kUndo, QeDbFilerType::kIdXlate,
                           QeDbFilerType::kDeepClone, QeDbFilerType::kWblockClone}))
      impl->entities.clear();
    if (type == QeDbFilerType::kCopy || type == QeDbFilerType::kPage) {
      impl->state = static_cast<std::uint16_t>(filer->rdInt16());
      if (impl->hasFlag(QeDbBlockFlags::kResolved)) {
        // Only meaningful inside this process; a database no longer held is
        // not taken back.
        auto* db = reinterpret_cast<QeDbDatabase*>(static_cast<std::uintptr_t>(filer->rdInt64()));
        if (db == impl->xrefDatabase)
          impl->holdXrefDatabase(db);
        else
          impl->setFlag(QeDbBlockFlags::kResolved, false);
      }
    } else if (type == QeDbFilerType::kIdFiler || type == QeDbFilerType::kPurge) {
      readEntityList(filer);
    }
  }
  impl->setState(QeDbBlockState::kDrawing, false);
  impl->setState(QeDbBlockState::kReserved80, false);
  impl->blockEnd = filer->rdHardOwnershipId();
  impl->origin = filer->rdPoint3d();
  impl->xrefPath = filer->rdString();
  if (version >= 22) {
    impl->blockReferences.clear();
    impl->nestedReferences.clear();
    for (;;) {
      const std::uint8_t code = filer->rdUInt8();
      if (code == 0) break;
      if (code == 1) {
        const QeDbObjectId id = filer->rdSoftPointerId();
        if (type == QeDbFilerType::kUndo || !id.isErasedOrNull()) impl->blockReferences.push_back(id);
      } else if (code == 2) {
        impl->nestedReferences.push_back(filer->rdSoftPointerId());
      }
      if (filer->bytesRemaining() == 0) throw QeError(eQeInvalidInput);
    }
    impl->layoutId = filer->rdHardPointerId();
    impl->description = filer->rdString();
    const std::int32_t size = filer->rdInt32();
    checkCount(filer, size, 1);
    impl->preview.assign(static_cast<size_t>(size), 0);
    if (size > 0) filer->rdBytes(impl->preview.data(), static_cast<std::uint32_t>(size));
  }
  if (version >= 26) {
    impl->insertionUnits = static_cast<std::uint16_t>(filer->rdInt16());
    impl->explodable = filer->rdBool();
    impl->scalingMode = filer->rdUInt8();
  }
  if (file) {
    const QeString name = impl->shortName();
    const int n = name.length();
    if (n >= 3 && name[0] == u'*' && name[n - 1] >= u'0' && name[n - 1] <= u'9') {
      qedbblock::setNameFromFile(this, name, version);
    } else if (impl->hasFlag(QeDbBlockFlags::kAnonymous) &&
               (qedbIsModelSpaceName(name, QeDbVersion::kCurrent) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent))) {
      impl->setFlag(QeDbBlockFlags::kAnonymous, false);
    }
    QeDbObjectPtr begin = qedbTablesOpen(impl->blockBegin, QeDb::kForRead, true);
    if (begin && begin->ownerId() != objectId()) {
      const QeString ownerText = auditIdText(begin->ownerId());
      begin->impl()->setOwnerIdInStub(objectId());
      report(this, nullptr, qedbFormatMessage(database(), 610, ownerText.c_str()), 518);
    }
  }
  if (type == QeDbFilerType::kUndo) impl->setState(QeDbBlockState::kEntitiesAppended, true);
}

void QeDbBlockTableRecordObject::writeDxfFields(QeDbDxfFiler* filer) const {
  qedbrecord::writeDxfFields(this, filer);
  const QeDbBlockTableRecordImpl* impl = mustImpl(this);
  const int version = filer->dwgVersion();
  if (version < 22) return;
  filer->wrObjectId(340, impl->layoutId);
  // Binary chunks of at most 127 bytes, as hexadecimal text.
  for (size_t at = 0; at < impl->preview.size(); at += 127) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    QeString chunk;
    for (size_t i = at; i < impl->preview.size() && i < at + 127; ++i) {
      chunk += kHex[impl->preview[i] >> 4];
      chunk += kHex[impl->preview[i] & 0xF];
    }
    filer->wrString(310, chunk);
  }
  if (!impl->blockReferences.empty()) {
    filer->wrString(102, QeString(u"{BLKREFS"));
    for (const QeDbObjectId& id : impl->blockReferences) filer->wrObjectId(331, id);
    for (const QeDbObjectId& id : impl->nestedReferences) filer->wrObjectId(332, id);
    filer->wrString(102, QeString(u"}"));
  }
  if (version >= 26) {
    filer->wrInt16(70, static_cast<std::int16_t>(impl->insertionUnits));
    filer->wrInt8(280, impl->explodable ? 1 : 0);
    filer->wrInt8(281, static_cast<std::int8_t>(impl->scalingMode));
  }
}

namespace {
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
}  // namespace

int QeDbBlockTableRecordObject::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = qedbrecord::readDxfFields(this, filer);
  if (rc != 0) return rc;
  if (filer->atEOF()) return 0;
  if (filer->nextItem() != 100 || filer->rdStringValue() != u"AcDbBlockTableRecord") {
    filer->pushBackItem();
    return 0;
  }
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  impl->preview.clear();
  impl->blockReferences.clear();
  impl->nestedReferences.clear();
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 2: {
        const QeString name = filer->rdStringValue();
        impl->setNameRaw(name);
        // DXF has no flags for the record: an anonymous name makes it so.
        impl->setFlag(QeDbBlockFlags::kAnonymous, name.length() >= 2 && name[0] == u'*' &&
                                                      !qedbIsModelSpaceName(name, QeDbVersion::kCurrent) &&
                                                      !qedbIsPaperSpaceName(name.left(12), QeDbVersion::kCurrent));
        break;
      }
      case 70:
        impl->insertionUnits = static_cast<std::uint16_t>(filer->rdInt16());
        break;
      case 102: {
        if (filer->rdStringValue() != u"{BLKREFS") break;
        int depth = 1;
        while (depth > 0 && !filer->atEOF()) {
          const int inner = filer->nextItem();
          if (inner == 0) {
            filer->pushBackItem();
            break;
          }
          if (inner == 102) {
            const QeString text = filer->rdStringValue();
            if (!text.isEmpty() && text[0] == u'{') ++depth;
            if (text == u"}") --depth;
          } else if (inner == 331) {
            filer->rdObjectId();  // references register themselves again
          } else if (inner == 332) {
            impl->nestedReferences.push_back(filer->rdObjectId());
          }
        }
        break;
      }
      case 280:
        impl->explodable = filer->rdInt16() != 0;
        break;
      case 281:
        impl->scalingMode = static_cast<std::uint8_t>(filer->rdInt16());
        break;
      case 310: {
        const QeString text = filer->rdStringValue();
        for (int i = 0; i + 1 < text.length(); i += 2) {
          const int hi = hexValue(text[i]);
          const int lo = hexValue(text[i + 1]);
          if (hi < 0 || lo < 0) break;
          impl->preview.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        break;
      }
      case 340:
        impl->layoutId = filer->rdObjectId();
        break;
      default:
        break;
    }
  }
  return 0;
}


// ---------------------------------------------------------------------------
// Round trip

namespace {
const QeString kBlockDataDictionary(u"AcDbBlockTableRecordData");
const QeString kEditXrecord(u"Edit");
const QeString kDesignCenter(u"DesignCenter Data");

QeRxClass* qedbClassNamed(const char16_t* name) {
  QeRxDictionary* classes = RootClassDictionary();
  QeRxObjectPtr object = classes ? classes->objectByKey(QeString(name)) : QeRxObjectPtr();
  return QeRxClass::cast(object.get()).get();
}

QeDbDictionaryPtr openExtensionDictionary(const QeDbObject* record, int mode) {
  const QeDbObjectId id = record->extensionDictionaryId();
  if (id.isErasedOrNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr object = qedbTablesOpen(id, mode, false);
  if (object && !QeDbDictionaryPtr::cast(object.get())) throw QeError(eQeNotThatKindOfClass);
  return QeDbDictionaryPtr::cast(object.get());
}

// Erases the entry under the name and takes it out of the dictionary; true
// when there was one.
bool eraseEntry(QeDbDictionary* dictionary, const QeString& name) {
  const QeDbObjectId id = dictionary->getIdAt(name);
  if (id.isNull()) return false;
  if (QeDbObjectPtr entry = qedbTablesOpen(id, QeDb::kForWrite, false)) entry->setErased(true);
  dictionary->remove(name);
  return true;
}

// The item of the "ACAD" extended data that holds the insertion units (the
// fourth after "DesignCenter Data", behind "{" and the version), or null.
QeResBuf* designCenterUnits(QeResBuf* chain) {
  for (QeResBuf* rb = chain; rb; rb = rb->nextPtr()) {
    if (rb->restype() != 1000 || QeCompareNoCase(rb->getString().c_str(), kDesignCenter.c_str()) != 0) continue;
    QeResBuf* brace = rb->nextPtr();
    QeResBuf* version = brace ? brace->nextPtr() : nullptr;
    QeResBuf* units = version ? version->nextPtr() : nullptr;
    if (brace && brace->restype() == 1002 && version->restype() == 1070 && units && units->restype() == 1070)
      return units;
    return nullptr;
  }
  return nullptr;
}

void writeEditXrecord(QeDbBlockTableRecord* record, const QeDbBlockTableRecordImpl* impl) {
  if (impl->explodable && impl->scalingMode == 0) return;
  QeDbXrecordPtr xrecord = openXrecordAtPath(record, {kBlockDataDictionary, kEditXrecord}, true, 1);
  if (!xrecord) return;
  QeResBufPtr head = QeResBuf::newInt16(1070, 0);
  QeResBufPtr mode = QeResBuf::newInt16(1070, static_cast<std::int16_t>(impl->scalingMode));
  QeResBufPtr explode = QeResBuf::newInt16(1070, impl->explodable ? 1 : 0);
  head->setNext(mode.get());
  mode->setNext(explode.get());
  xrecord->setFromRbChain(head.get());
}

void writeDesignCenterData(QeDbBlockTableRecord* record, std::uint16_t units) {
  QeResBufPtr chain = record->xdataFor(QeString(u"ACAD"));
  if (QeResBuf* item = chain ? designCenterUnits(chain.get()) : nullptr) {
    item->setInt16(static_cast<std::int16_t>(units));
  } else {
    QeResBufPtr text = QeResBuf::newString(1000, kDesignCenter);
    QeResBufPtr open = QeResBuf::newString(1002, QeString(u"{"));
    QeResBufPtr version = QeResBuf::newInt16(1070, 1);
    QeResBufPtr value = QeResBuf::newInt16(1070, static_cast<std::int16_t>(units));
    QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
    text->setNext(open.get());
    open->setNext(version.get());
    version->setNext(value.get());
    value->setNext(close.get());
    if (!chain) chain = QeResBuf::newString(1001, QeString(u"ACAD"));
    chain->insertChain(text.get());
  }
  record->setExtendedData(chain.get());
}

// Gives the record what older files keep aside for it.
void restoreOlderFileData(QeDbBlockTableRecord* record, QeDbBlockTableRecordImpl* impl, int version) {
  if (version <= 21) {
    if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite)) {
      bool removed = eraseEntry(dictionary.get(), QeString(u"ACAD_BLKREFS"));
      if (impl->hasFlag(QeDbBlockFlags::kExternalReference) && eraseEntry(dictionary.get(), QeString(u"ACAD_UNLOAD"))) {
        impl->setState(QeDbBlockState::kUnloaded, true);
        removed = true;
      }
      if (removed && dictionary->entryCount() == 0) dictionary->setErased(true);
    }
  }
  if (version > QeDbVersion::kAC1018) return;
  if (QeDbXrecordPtr edit = openXrecordAtPath(record, {kBlockDataDictionary, kEditXrecord}, false, 1)) {
    QeResBufPtr items = edit->rbChain();
    QeResBuf* mode = items ? items->nextPtr() : nullptr;
    QeResBuf* explode = mode ? mode->nextPtr() : nullptr;
    if (mode && mode->restype() == 1070) impl->scalingMode = static_cast<std::uint8_t>(mode->getInt16());
    if (explode && explode->restype() == 1070) impl->explodable = explode->getInt16() != 0;
    edit->setErased(true);
    if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite)) {
      const QeDbObjectId dataId = dictionary->getIdAt(kBlockDataDictionary);
      QeDbDictionaryPtr data = QeDbDictionaryPtr::cast(qedbTablesOpen(dataId, QeDb::kForWrite, false).get());
      if (data) {
        data->remove(kEditXrecord);
        // Nothing else lives there: the dictionary goes with its entry.
        if (data->entryCount() == 0) eraseEntry(dictionary.get(), kBlockDataDictionary);
      }
    }
  }
  QeResBufPtr chain = record->xdataFor(QeString(u"ACAD"));
  QeResBuf* units = chain ? designCenterUnits(chain.get()) : nullptr;
  impl->insertionUnits = units ? static_cast<std::uint16_t>(units->getInt16()) : 0;
}
}  // namespace

void QeDbBlockTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);
  auto* record = static_cast<QeDbBlockTableRecord*>(object);
  const QeString name = shortName();
  const bool layoutName =
      qedbIsModelSpaceName(name, QeDbVersion::kCurrent) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent);
  if (version <= QeDbVersion::kAC1009 && (saveArg == 1 || saveArg == 2)) {
    if (layoutName) {
      record->setErased(true);
      return;
    }
  }
  try {
    qedbblock::createMissingMarkers(record);
  } catch (const QeError&) {
  }
  if (!hasFlag(QeDbBlockFlags::kAnonymous) && version > QeDbVersion::kAC1009 && version <= QeDbVersion::kAC1018 &&
      qedbSaveRoundTrip(database()) && !layoutName) {
    writeEditXrecord(record, this);
    if (insertionUnits != 0) writeDesignCenterData(record, insertionUnits);
  }
  if (!hasFlag(QeDbBlockFlags::kAnonymous) && version <= QeDbVersion::kAC1021) {
    QeResBufPtr chain = record->xdataFor(QeString(u"AcDbDynamicBlockTrueName"));
    QeResBufPtr second = chain ? chain->next() : QeResBufPtr();
    if (second) {
      if (second->getString() != fullName) {
        second->setString(fullName);
        record->setExtendedData(chain.get());
      }
      record->setName(QeString(u"*U"));
    }
  }
  if (hasFlag(QeDbBlockFlags::kExternalReference) && hasState(QeDbBlockState::kUnloaded) && version <= 21) {
    // Older files mark an unloaded reference by an empty id buffer.
    QeRxClass* bufferClass = qedbClassNamed(u"AcDbIdBuffer");
    QeDbObjectPtr buffer = bufferClass ? QeDbObjectPtr::cast(bufferClass->newInstance().get()) : QeDbObjectPtr();
    if (buffer) {
      if (record->extensionDictionaryId().isNull()) record->createExtensionDictionary();
      if (QeDbDictionaryPtr dictionary = openExtensionDictionary(record, QeDb::kForWrite))
        if (dictionary->getIdAt(QeString(u"ACAD_UNLOAD")).isNull())
          dictionary->putByName(QeString(u"ACAD_UNLOAD"), buffer.get());
    }
  }
}

namespace qedbblock {

void writeUndoEntityList(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids) { writeEntityList(filer, ids); }
std::vector<QeDbObjectId> readUndoEntityList(QeDbDwgFiler* filer) { return readEntityList(filer); }

void dropPendingEntityChain(const QeDbBlockTableRecordImpl* impl) {
  std::lock_guard<std::mutex> lock(g_chainMutex);
  pendingChains().erase(impl);
}

void convertPendingEntityChain(QeDbBlockTableRecord* record, QeAuditInfo* audit) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  if (!impl) return;
  PendingChain chain;
  {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    auto it = pendingChains().find(impl);
    if (it == pendingChains().end()) return;
    chain = it->second;
    pendingChains().erase(it);
  }
  // Walking the chain reads the entities not read yet.
  std::vector<QeDbObjectId> ids = qedbblockentity::entityChain(chain.first, chain.last, record->objectId(), audit);
  for (const QeDbObjectId& id : ids) {
    if (!impl->entities.contains(id)) impl->entities.push_back(id);
  }
}

}  // namespace qedbblock

void QeDbBlockTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  auto* record = static_cast<QeDbBlockTableRecord*>(object);
  try {
    qedbblock::createMissingMarkers(record);
  } catch (const QeError&) {
  }
  if (version <= QeDbVersion::kAC1009) {
    if (QeCompareNoCase(fullName.c_str(), u"$MODEL_SPACE") == 0)
      record->setName(QeString(u"*Model_Space"));
    else if (QeCompareNoCase(fullName.c_str(), u"$PAPER_SPACE") == 0)
      record->setName(QeString(u"*Paper_Space"));
    else if (!qedbIsStandardBlockName(fullName, QeDbVersion::kCurrent))
      record->setName(QeString(u"*U"));
  }
  // The record base restores a long name into the short name only; the
  // table is keyed by the full name, so both are set from it.
  const QeString shortBefore = shortName();
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  if (shortName() != shortBefore) qedbblock::setNameFromFile(record, shortName(), version);
  restoreOlderFileData(record, this, version);
  // The true name of a dynamic-block representation.
  QeResBufPtr chain = record->xdataFor(QeString(u"AcDbDynamicBlockTrueName"));
  QeResBufPtr second = chain ? chain->next() : QeResBufPtr();
  if (second && second->restype() != 1001) {
    QeString trueName;
    try {
      trueName = second->getString();
    } catch (const QeError&) {
    }
    QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf());
    QeDbBlockTableImpl* table = qedbBlockTableImpl(owner.get());
    if (table && table->indexOfName(trueName) >= 0) trueName.makeEmpty();
    if (!trueName.isEmpty() && trueName[0] != u'*') {
      record->setName(trueName);
      setFlag(QeDbBlockFlags::kAnonymous, false);
    }
  }
  record->releaseEmptyExtensionDictionary();
}
