// The common part of every object: owner, reactors, extension dictionary
// and extended data in DWG and DXF, the filing entry points around a
// class's own fields, the owner-update filer and the audit of the common
// part.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXData.h"

using namespace QeDbObjectFlags;

namespace {
constexpr int kReactorChunk = 65535;

bool isResident(const QeDbObjectImpl* impl) { return impl->stub() != nullptr; }

// The descriptions the object base walks after the common part: none of an
// entity's, which the entity base walks after its own part.
const QeDbRowDescriptions& objectPartDescriptions(const QeDbObject* object) {
  static constexpr QeDbRowDescriptions kNone{};
  if (const_cast<QeDbObject*>(object)->asEntity()) return kNone;
  return qedbRowDescriptionsOf(object->classDescriptor());
}

QeString classNameOf(const QeDbObject* object) {
  QeRxClass* cls = object->classDescriptor();
  return cls ? cls->className() : QeString();
}
}  // namespace

// ---------------------------------------------------------------------------
// Owner and extension dictionary

void qedbSetOwnerId(QeDbObject* object, const QeDbObjectId& owner) {
  QeDbObjectImpl* impl = object->impl();
  const bool graphics = impl->isFlagSet(kGraphicsModified);
  object->checkOpenForWrite(true, true);
  impl->setOwnerIdInStub(owner);
  impl->setFlag(kGraphicsModified, graphics);
}

QeDbObjectId QeDbObject::extensionDictionaryId() const {
  checkOpenForRead();
  if (!isResident(m_pImpl)) return QeDbObjectId();
  const QeDbObjectId id = m_pImpl->extensionDictionary();
  return id.isErasedOrNull() ? QeDbObjectId() : id;
}

void QeDbObject::createExtensionDictionary() {
  checkOpenForRead();
  if (!isResident(m_pImpl)) throw QeError(eQeNoDatabase);
  const QeDbObjectId current = m_pImpl->extensionDictionary();
  if (!current.isNull() && current.isValid() && !current.isErased()) return;
  QeDbDictionaryPtr dictionary;
  if (!current.isNull() && current.isErased()) {
    // A dictionary erased earlier comes back empty under its own id, so
    // that ids handed out for it stay good; anything else is replaced.
    QeDbObjectPtr erased;
    if (current.openObject(erased, QeDb::kForWrite, true) == 0) {
      if (QeDbDictionaryPtr revived = QeDbDictionary::cast(erased.get())) {
        revived->checkOpenForWrite(true, true);
        revived->setErased(false);
        if (QeDbDictionaryImpl* store = qedbDictionaryImpl(revived.get())) store->clear();
        dictionary = revived;
      }
    }
  }
  if (!dictionary) {
    if (!m_pImpl->isFlagSet(kOpenForWrite))
      throw QeError_WithId(eQeNotOpenForWrite, QeDbObjectId(m_pImpl->stub()), classNameOf(this));
    const bool graphics = m_pImpl->isFlagSet(kGraphicsModified);
    checkOpenForWrite(true, true);
    dictionary = QeDbDictionary::createObject();
    const QeDbObjectId id = m_pImpl->database()->addObject(dictionary.get(), QeDbObjectId(m_pImpl->stub()));
    m_pImpl->setExtensionDictionary(id);
    m_pImpl->setFlag(kGraphicsModified, graphics);
  }
  dictionary->setTreatElementsAsHard(true);
}

// The round-trip writers keep their records in xrecords of the extension
// dictionary, one per key.
QeSmartPtr<QeDbXrecord> QeDbObject::openExtensionXrecord(const QeString& key, int mergeStyle) {
  checkOpenForRead();
  createExtensionDictionary();
  QeDbObjectPtr dictionaryObject = extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(dictionaryObject.get());
  const QeDbObjectId id = dictionary->getIdAt(key);
  if (!id.isNull()) {
    QeDbObjectPtr entry;
    if (id.openObject(entry, QeDb::kForWrite) == 0) {
      if (auto* xrecord = dynamic_cast<QeDbXrecord*>(entry.get())) {
        xrecord->setMergeStyle(static_cast<std::uint8_t>(mergeStyle));
        return QeSmartPtr<QeDbXrecord>(xrecord);
      }
    }
  }
  QeSmartPtr<QeDbXrecord> made = QeDbXrecord::createObject();
  dictionary->putByName(key, made.get());
  return made;
}

bool QeDbObject::releaseEmptyExtensionDictionary() {
  checkOpenForRead();
  const QeDbObjectId id = m_pImpl->extensionDictionary();
  if (!isResident(m_pImpl) || id.isErasedOrNull()) return true;
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForWrite) != 0) return false;
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  if (dictionary && dictionary->entryCount() > 0) return false;
  object->setErased(true);
  return true;
}

// ---------------------------------------------------------------------------
// DWG form

void QeDbObject::writeDwgFields(QeDbDwgFiler* filer) const {
  writeCommonDwgFields(filer);
  qedbRowFieldsWriteDwg(objectPartDescriptions(this), this, filer);
}

void QeDbObject::writeCommonDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  const int type = filer->filerType();
  const QeDbStub* stub = m_pImpl->stub();
  if (type == QeDbFilerType::kUndo) {
    std::uint8_t flags = 0;
    if (stub && stub->hasFlag(QeDbStubFlags::kErasedMask)) flags |= 1;
    if (m_pImpl->isFlagSet(kEraseTogglesAppend)) flags |= 2;
    filer->wrUInt8(flags);
  }
  const QeDbObjectId owner = m_pImpl->ownerIdOf();
  if (type >= QeDbFilerType::kBag && type <= QeDbFilerType::kPurge)
    filer->wrHardPointerId(owner);
  else if (type != QeDbFilerType::kCopy)
    filer->wrSoftPointerId(owner);
  const QeDbObjectIdArray& reactors = m_pImpl->persistentReactors();
  filer->wrInt32(static_cast<std::int32_t>(reactors.length()));
  for (const QeDbObjectId& id : reactors) filer->wrSoftPointerId(id);
  const QeDbObjectId dictionary = stub ? m_pImpl->extensionDictionary() : QeDbObjectId();
  const int version = filer->dwgVersion();
  if (version <= QeDbVersion::kAC1015) {
    filer->wrHardOwnershipId(dictionary);
  } else {
    const bool missing = dictionary.isErasedOrNull();
    filer->wrBool(missing);
    if (!missing) filer->wrHardOwnershipId(dictionary);
  }
  if (version > QeDbVersion::kAC1024) filer->wrBool(m_pImpl->isFlagSet(0x20));
}

void QeDbObject::readDwgFields(QeDbDwgFiler* filer) {
  readCommonDwgFields(filer);
  qedbRowFieldsReadDwg(objectPartDescriptions(this), this, filer);
}

void QeDbObject::readCommonDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  const int type = filer->filerType();
  const bool resident = isResident(m_pImpl);
  switch (type) {
    case QeDbFilerType::kFile: {
      const QeDbObjectId owner = filer->rdSoftPointerId();
      // A null owner leaves the stub's owner as it is (an owner read before
      // set it). An object read ahead of its owner learns it from the
      // objects still queued: reading its owner names it. A recover settles
      // owners itself, and the threaded pass queues nothing.
      if (resident && !owner.isNull()) {
        m_pImpl->setOwnerIdInStub(owner);
      } else if (resident) {
        QeDbStub* stub = m_pImpl->stub();
        QeDbFilerController* controller = stub->ownerId().isNull() ? filer->controller() : nullptr;
        if (controller && !controller->auditInfo() && !controller->isLoadingAll())
          controller->loadUntilOwnerKnown(stub);
      }
      break;
    }
    case QeDbFilerType::kCopy:
      break;
    case QeDbFilerType::kUndo: {
      const std::uint8_t flags = filer->rdUInt8();
      setErased((flags & 1) != 0);
      m_pImpl->setFlag(kEraseTogglesAppend, (flags & 2) != 0);
      const QeDbObjectId owner = filer->rdSoftPointerId();
      if (resident) m_pImpl->setOwnerIdInStub(owner);
      break;
    }
    default: {
      const QeDbObjectId owner = type <= QeDbFilerType::kPurge ? filer->rdHardPointerId() : filer->rdSoftPointerId();
      if (resident) m_pImpl->setOwnerIdInStub(owner);
      break;
    }
  }
  const std::int32_t count = filer->rdInt32();
  const std::int64_t left = filer->bytesRemaining();
  // Each id takes at least one bit: a count beyond the data is damage.
  if (count < 0 || (left >= 0 && count > left * 8)) throw QeError(eQeEndOfFile);
  QeDbObjectIdArray reactors;
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t chunk = std::min(count - done, kReactorChunk);
    reactors.reserve(reactors.length() + static_cast<std::uint32_t>(chunk));
    for (std::int32_t i = 0; i < chunk; ++i) {
      const QeDbObjectId id = filer->rdSoftPointerId();
      if (type == QeDbFilerType::kFile && id.isNull()) continue;
      reactors.append(id);
    }
    done += chunk;
  }
  m_pImpl->setPersistentReactors(reactors);
  const int version = filer->dwgVersion();
  QeDbObjectId dictionary;
  if (version <= QeDbVersion::kAC1015) {
    dictionary = filer->rdHardOwnershipId();
  } else if (!filer->rdBool()) {
    dictionary = filer->rdHardOwnershipId();
  }
  if (resident) m_pImpl->setExtensionDictionary(dictionary);
  if (version > QeDbVersion::kAC1024) m_pImpl->setFlag(0x20, filer->rdBool());
}

void QeDbObject::dwgOut(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  writeDwgFields(filer);
  qedbWriteXDataDwg(this, filer);
}

void QeDbObject::dwgIn(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  readDwgFields(filer);
  qedbReadXDataDwg(this, filer);
}

// ---------------------------------------------------------------------------
// DXF form

void QeDbObject::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  writeCommonDxfFields(filer);
  qedbRowFieldsWriteDxf(objectPartDescriptions(this), this, filer);
}

// The handle, reactors, extension dictionary and owner: none of an object
// outside a drawing.
void QeDbObject::writeCommonDxfFields(QeDbDxfFiler* filer) const {
  const QeDbStub* stub = m_pImpl->stub();
  if (!stub) return;
  const bool fileFiler = filer->filerType() == QeDbFilerType::kFile;
  filer->wrHandle(5, stub->handle());
  const QeDbObjectIdArray& reactors = m_pImpl->persistentReactors();
  if (!reactors.isEmpty()) {
    filer->wrString(102, QeString(u"{ACAD_REACTORS"));
    for (const QeDbObjectId& id : reactors) {
      if (fileFiler && id.isErasedOrNull()) continue;
      filer->wrObjectId(330, id);
    }
    filer->wrString(102, QeString(u"}"));
  }
  const QeDbObjectId dictionary = m_pImpl->extensionDictionary();
  if (!dictionary.isErasedOrNull()) {
    filer->wrString(102, QeString(u"{ACAD_XDICTIONARY"));
    filer->wrObjectId(360, dictionary);
    filer->wrString(102, QeString(u"}"));
  }
  filer->wrObjectId(330, m_pImpl->ownerIdOf());
}

thread_local QeDbStrayGroups t_qedbStrayGroups;

namespace {
// The record `readDxf` reads for an object: whether it holds no class
// marker (none at all, or only the entity's), where its class groups begin
// (-1: the filer cannot tell) and whether it named its owner (330). Only the object's own reader of
// the common groups notes it, not one of an object embedded in the record.
struct QeDbUnmarkedRecord {
  // Members largest first: the record is copied for every object read.
  const QeDbObject* reading = nullptr;
  std::int64_t classData = -1;
  // Where the groups common to the kind's objects (an entity's) that open
  // the class data end (-1: none read), and the reader of one of them later on.
  std::int64_t commonEnd = -1;
  void (*commonGroup)(QeDbObject*, QeDbDxfFiler*, int) = nullptr;
  // The first group among the entity's that is not one of theirs (-1: none).
  std::int64_t entityClassGroup = -1;
  // A record with markers that lacks a later one: the groups of that part
  // went to the part before it. The first marker missing (empty: the
  // class's own), null while none is.
  const char16_t* lostMarker = nullptr;
  // That part's groups were read all the same, perhaps not all in it.
  bool lostPartRead = false;
  // Once the record is found without markers: the lists of its kind that
  // found none, in the order the kind reads them (kept apart, in
  // t_unmarkedLists from `listsFrom` on), and whether a part of it reads by
  // hand (then the lists alone do not make the kind).
  int listsFrom = 0;
  int listCount = 0;
  bool unmarked = false;
  bool ownerRead = false;
  bool byHand = false;
};
// The record `readDxf` reads on this thread (null: none), held in its frame;
// an embedded object's stands in for its host's while it is read.
thread_local QeDbUnmarkedRecord* t_unmarkedRecord = nullptr;
// The lists of the records being read on this thread, an embedded object's
// after its host's.
constexpr int kQeDbUnmarkedMostLists = 32;
thread_local const QeDbFieldStepList* t_unmarkedLists[kQeDbUnmarkedMostLists];

// Kinds whose release-12 reader takes the whole record without markers:
// a record of them that came without markers reads as that form would.
// 1: a kind release 12 had, its coordinates one group each; 2: a kind whose
// reader of that form takes the groups of the file's own version, points
// whole (a later kind, or one whose later groups mean the same without
// markers); 0: neither.
int unmarkedRelease12Form(const QeDbObject* object) {
  static constexpr std::u16string_view kKinds[] = {
      u"LINE",   u"POINT",     u"CIRCLE",   u"ARC",    u"TRACE",  u"SOLID", u"TEXT",  u"SHAPE",  u"BLOCK",
      u"ENDBLK", u"INSERT",    u"ATTDEF",   u"ATTRIB", u"SEQEND", u"POLYLINE", u"VERTEX", u"3DFACE",
      u"DIMENSION", u"TABLE",  u"STYLE",    u"UCS",    u"APPID"};
  static constexpr std::u16string_view kVersionKinds[] = {u"LWPOLYLINE", u"BLOCK_RECORD", u"LAYER", u"LTYPE",
                                                          u"VIEW",       u"VPORT",        u"VIEWPORT", u"DIMSTYLE"};
  const QeRxClass* cls = object->classDescriptor();
  if (!cls) return 0;
  const QeString name = cls->dxfClassName();
  if (std::find(std::begin(kKinds), std::end(kKinds), name.view()) != std::end(kKinds)) return 1;
  if (std::find(std::begin(kVersionKinds), std::end(kVersionKinds), name.view()) != std::end(kVersionKinds)) return 2;
  return 0;
}

// The groups the steps claim, each with the part of the record (its marker)
// that claims it: the steps before a list's first marker are a part too.
void claimedDxfGroups(const QeDbFieldStepList& list, const QeDbFiler* filer, int& part,
                      std::vector<std::pair<int, int>>& claims) {
  for (const QeDbFieldStep& step : list.steps) {
    if (step.band != &qefwband::kAll && !step.band->holds(filer)) continue;
    switch (step.op) {
      case QeDbFieldOp::kSubclass: ++part; break;
      case QeDbFieldOp::kList: claimedDxfGroups(*step.list, filer, part, claims); break;
      case QeDbFieldOp::kCount:
        if (step.dxf >= 0) claims.emplace_back(step.dxf, part);
        claimedDxfGroups(*step.list, filer, part, claims);
        break;
      case QeDbFieldOp::kValue:
      case QeDbFieldOp::kHook:
      case QeDbFieldOp::kSkip:
        if (step.dxf < 0) break;
        claims.emplace_back(step.dxf, part);
        if (step.op == QeDbFieldOp::kValue && step.kind) {
          for (int i = 1; i < step.kind->groups; ++i) claims.emplace_back(step.dxf + 10 * i, part);
          for (int code : step.kind->moreCodes) claims.emplace_back(code, part);
        }
        break;
      default: break;
    }
  }
}

// The first marker of a list (null: the class's own, whatever it is named);
// false when the list has none.
bool firstDxfMarker(const QeDbFieldStepList& list, const QeDbFiler* filer, const char16_t*& marker) {
  for (const QeDbFieldStep& step : list.steps) {
    if (step.band != &qefwband::kAll && !step.band->holds(filer)) continue;
    if (step.op == QeDbFieldOp::kSubclass) {
      marker = step.marker;
      return true;
    }
    if (step.op == QeDbFieldOp::kList && firstDxfMarker(*step.list, filer, marker)) return true;
  }
  return false;
}

// Whether the lists of a kind read its record without markers as they read
// it with them: the kind's own list among them (a kind that stops before it
// reads no more of a record without markers), no group claimed by two parts
// of the record, and at most one list reading the groups its steps leave.
// Where a group is claimed twice, the markers alone tell whose it is. The
// common groups are not counted: they come first. Asked once per kind,
// filer type and release; `otherGroup` is where the groups no step claims go.
bool unmarkedListsApart(const QeDbUnmarkedRecord& record, const QeDbObject* object, const QeDbDxfFiler* filer,
                        void (*&otherGroup)(QeDbObject*, QeDbDxfFiler*, int)) {
  using Other = void (*)(QeDbObject*, QeDbDxfFiler*, int);
  using Key = std::tuple<const QeRxClass*, int, int>;
  static std::mutex* lock = new std::mutex;
  static std::map<Key, std::pair<bool, Other>>* known = new std::map<Key, std::pair<bool, Other>>;
  const Key key(object->classDescriptor(), filer->filerType(), filer->dwgVersion());
  {
    const std::lock_guard<std::mutex> guard(*lock);
    if (auto found = known->find(key); found != known->end()) {
      otherGroup = found->second.second;
      return found->second.first;
    }
  }
  std::vector<std::pair<int, int>> claims;
  int part = 0;
  int others = 0;
  bool own = false;
  const QeString className = object->classDescriptor() ? object->classDescriptor()->className() : QeString();
  otherGroup = record.commonGroup;
  for (int i = 0; i < record.listCount; ++i) {
    const QeDbFieldStepList& list = *t_unmarkedLists[record.listsFrom + i];
    ++part;
    claimedDxfGroups(list, filer, part, claims);
    const char16_t* marker = nullptr;
    if (firstDxfMarker(list, filer, marker) && (!marker || className == QeString(marker))) own = true;
    if (list.otherGroup) {
      ++others;
      otherGroup = list.otherGroup;
    }
  }
  std::sort(claims.begin(), claims.end());
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  bool apart = own && others <= 1;
  for (std::size_t i = 1; i < claims.size() && apart; ++i) apart = claims[i].first != claims[i - 1].first;
  const std::lock_guard<std::mutex> guard(*lock);
  known->emplace(key, std::make_pair(apart, otherGroup));
  return apart;
}

// Reads the record by the lists of its kind where they tell its groups apart.
bool readUnmarkedDxfByLists(QeDbObject* object, QeDbDxfFiler* filer, const QeDbUnmarkedRecord& record) {
  void (*otherGroup)(QeDbObject*, QeDbDxfFiler*, int) = nullptr;
  if (record.classData < 0 || record.listCount == 0 || record.byHand ||
      !unmarkedListsApart(record, object, filer, otherGroup))
    return false;
  if (!record.ownerRead && object->asEntity() && object->impl()->stub())
    object->impl()->setOwnerIdInStub(QeDbObjectId());
  // The common groups come first and are read: a group of theirs that a
  // list claims too is theirs up to the first group of the class.
  filer->seek(record.commonEnd >= 0 ? record.commonEnd : record.classData, kQeSeekFromStart);
  qedbFieldsReadDxfWithoutMarkers(
      std::span<const QeDbFieldStepList* const>(t_unmarkedLists + record.listsFrom, record.listCount), object, filer,
      otherGroup);
  return true;
}

// A record without its class marker: read as release 12 has it where the
// kind has that form, or by the lists of its kind where they tell its
// groups apart; otherwise the load says what is lost.
int readUnmarkedDxf(QeDbObject* object, QeDbDxfFiler* filer, const QeDbUnmarkedRecord& record) {
  const int form = record.classData >= 0 ? unmarkedRelease12Form(object) : 0;
  if (form) {
    // That form places an entity that names no owner by where it stands in
    // the file (the first reading put it in model space).
    if (!record.ownerRead && object->asEntity() && object->impl()->stub())
      object->impl()->setOwnerIdInStub(QeDbObjectId());
    struct CoordinatesApart {
      QeDbDxfFiler* filer;
      ~CoordinatesApart() { filer->setCoordinatesApart(false); }
    } apart{filer};
    filer->setCoordinatesApart(form == 1);
    filer->seek(record.classData, kQeSeekFromStart);
    return object->readDxfR12Fields(filer);
  }
  if (readUnmarkedDxfByLists(object, filer, record)) return 0;
  QeDbDatabase* db = object->database() ? object->database() : filer->database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    qedbLoadWarning(host, auditObjectText(object) + u": no subclass marker, its data is not read",
                    QeDbWarningLoss::kMayLoseObjects);
  return 0;
}

// A record whose markers stop short: the groups after the last one were
// read by that part, those of the parts without their marker are lost or,
// where read from among them, may be wrong.
void warnPartlyMarked(const QeDbObject* object, QeDbDxfFiler* filer, const QeDbUnmarkedRecord& record) {
  QeDbDatabase* db = object->database() ? object->database() : filer->database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  if (!host) return;
  const QeRxClass* cls = object->classDescriptor();
  const QeString marker = *record.lostMarker ? QeString(record.lostMarker) : cls ? cls->className() : QeString();
  qedbLoadWarning(host,
                  auditObjectText(object) + u": no subclass marker " + marker +
                      (record.lostPartRead ? u", its data is read without it and may be wrong"
                                           : u", its data is not read"),
                  QeDbWarningLoss::kMayLoseObjects);
}

// Reads the groups of a 102 block up to its closing "}", handing each
// non-102 group to `take`; nested blocks raise and lower the depth.
template <class Take>
void readGroupBlock(QeDbDxfFiler* filer, Take take) {
  int depth = 1;
  while (depth > 0 && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0) {
      filer->pushBackItem();
      return;
    }
    if (code == 102) {
      const QeString text = filer->rdStringValue();
      if (text == u"}")
        --depth;
      else if (text.length() > 0 && text[0] == u'{')
        ++depth;
      continue;
    }
    take(code);
  }
}
}  // namespace

int QeDbObject::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  m_pImpl->clearPersistentReactors();
  const bool fileFiler = filer->filerType() == QeDbFilerType::kFile;
  // Noted for the record `readDxf` reads for this object only.
  QeDbUnmarkedRecord* noted =
      fileFiler && t_unmarkedRecord && t_unmarkedRecord->reading == this ? t_unmarkedRecord : nullptr;
  bool classGroups = false;
  std::int64_t classData = -1;
  bool ownerRead = false;
  // A 330 after the owner's: the owner in a marked record (the last one
  // read names it, as it always has); in one without markers, a reference
  // of the class's own (a hatch's boundary, a sort table's block).
  std::optional<QeDbObjectId> laterOwner;
  // A group of a class before any marker: where the class data begins,
  // should the record turn out to have no marker at all.
  auto noteClassData = [&] {
    classGroups = true;
    qedbDxfGroupStart(filer, classData);
  };
  for (int code; filer->nextItemOfSubclass(code);) {
    switch (code) {
      case 0:
      case 5:
      case 105:
        break;
      case 102: {
        const QeString text = filer->rdStringValue();
        if (text == u"{ACAD_REACTORS") {
          readGroupBlock(filer, [&](int c) {
            if (c != 330) return;
            const QeDbObjectId id = filer->rdObjectId();
            if (fileFiler && id.isNull()) return;
            if (!m_pImpl->persistentReactors().contains(id)) m_pImpl->persistentReactorsForWrite().append(id);
          });
        } else if (text == u"{ACAD_XDICTIONARY") {
          readGroupBlock(filer, [&](int c) {
            if (c == 360 && isResident(m_pImpl)) m_pImpl->setExtensionDictionary(filer->rdObjectId());
          });
        } else if (text.length() > 0 && text[0] == u'{') {
          readGroupBlock(filer, [](int) {});
        }
        break;
      }
      case 330: {
        // A second 330 before any other group is the class's first.
        if (noted && ownerRead && !classGroups) noteClassData();
        const QeDbObjectId owner = filer->rdObjectId();
        if (noted && (ownerRead || classGroups)) {
          laterOwner = owner;
          break;
        }
        ownerRead = true;
        if (isResident(m_pImpl)) setOwnerId(owner);
        break;
      }
      default:
        if (noted && !classGroups) noteClassData();
        m_pImpl->readDxfCommonGroup(this, filer, code);
        break;
    }
  }
  if (noted) noted->ownerRead = ownerRead;
  if (classGroups && !qedbDxfMarkerFollows(filer)) {
    noted->unmarked = true;
    noted->classData = classData;
  } else if (laterOwner && isResident(m_pImpl)) {
    setOwnerId(*laterOwner);
  }
  return qedbRowFieldsReadDxf(objectPartDescriptions(this), this, filer);
}

bool qedbDxfMarkerFollows(QeDbDxfFiler* filer) {
  if (filer->atEOF()) return false;
  const bool marked = filer->nextItem() == 100;
  filer->pushBackItem();
  return marked;
}

bool qedbNotesDxfRecordOf(const QeDbObject* object, const QeDbDxfFiler* filer) {
  return t_unmarkedRecord && t_unmarkedRecord->reading == object && filer->filerType() == QeDbFilerType::kFile;
}

void qedbNoteDxfEntityClassGroup(const QeDbObject* object, QeDbDxfFiler* filer) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object || record->entityClassGroup >= 0) return;
  qedbDxfGroupStart(filer, record->entityClassGroup);
}

void qedbDxfGroupStart(QeDbDxfFiler* filer, std::int64_t& at) {
  // The group's own place: the filer stands past it.
  filer->pushBackItem();
  try {
    at = filer->tell();
  } catch (const QeError&) {
    // A filer that cannot go back: what needs the place is only said lost.
  }
  filer->nextItem();
}

std::int64_t qedbDxfEntityClassGroup(const QeDbObject* object) {
  const QeDbUnmarkedRecord* record = t_unmarkedRecord;
  return record && record->reading == object ? record->entityClassGroup : -1;
}

void qedbNoteDxfRecordWithoutClassMarker(const QeDbObject* object, std::int64_t classData) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object) return;
  record->unmarked = true;
  record->classData = classData;
}

bool qedbTakeDxfRecordWithoutMarkers(const QeDbObject* object, QeDbDxfFiler* filer) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object || !record->unmarked || record->classData < 0) return false;
  filer->seek(record->classData, kQeSeekFromStart);
  record->unmarked = false;
  return true;
}

void qedbNoteDxfPartWithoutMarker(const QeDbObject* object, const char16_t* marker, bool readAnyway) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object || record->unmarked || record->lostMarker) return;
  record->lostMarker = marker ? marker : u"";
  record->lostPartRead = readAnyway;
}

void qedbNoteDxfListWithoutMarker(const QeDbObject* object, const QeDbFieldStepList* list, const char16_t* marker) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object) return;
  if (!record->unmarked) {
    if (list) qedbNoteDxfPartWithoutMarker(object, marker);
    return;
  }
  if (!list || record->listsFrom + record->listCount == kQeDbUnmarkedMostLists) {
    record->byHand = true;
    return;
  }
  t_unmarkedLists[record->listsFrom + record->listCount++] = list;
}

void qedbNoteDxfMarkerAsked(const QeString& marker) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  // The entity's own marker is asked by hand before every entity's lists.
  static const QeStaticString kEntity(u"AcDbEntity");
  if (record && record->unmarked && !qedbFieldsWalking() && marker != kEntity) record->byHand = true;
}

std::int64_t qedbDxfRecordClassData(const QeDbObject* object) {
  const QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object || !record->unmarked || unmarkedRelease12Form(object)) return -1;
  return record->classData;
}

void qedbNoteDxfCommonGroups(const QeDbObject* object, std::int64_t end,
                             void (*group)(QeDbObject*, QeDbDxfFiler*, int)) {
  QeDbUnmarkedRecord* record = t_unmarkedRecord;
  if (!record || record->reading != object) return;
  record->commonEnd = end;
  record->commonGroup = group;
}

void qedbFieldsReadDxfWithoutMarkers(std::initializer_list<const QeDbFieldStepList*> lists, QeDbObject* object,
                                     QeDbDxfFiler* filer, void (*otherGroup)(QeDbObject*, QeDbDxfFiler*, int)) {
  qedbFieldsReadDxfWithoutMarkers(std::span<const QeDbFieldStepList* const>(lists.begin(), lists.size()), object,
                                  filer, otherGroup);
}

void qedbFieldsReadDxfWithoutMarkers(std::span<const QeDbFieldStepList* const> lists, QeDbObject* object,
                                     QeDbDxfFiler* filer, void (*otherGroup)(QeDbObject*, QeDbDxfFiler*, int)) {
  // One list made of the lists, per set of lists, kept for the process as
  // the walker keeps what it collects of a list.
  struct Joined {
    std::vector<QeDbFieldStep> steps;
    QeDbFieldStepList list{"record without markers", {}};
  };
  using Key = std::pair<std::vector<const QeDbFieldStepList*>, void (*)(QeDbObject*, QeDbDxfFiler*, int)>;
  static std::mutex* lock = new std::mutex;
  static std::map<Key, std::unique_ptr<Joined>>* made = new std::map<Key, std::unique_ptr<Joined>>;
  const QeDbFieldStepList* joined = nullptr;
  {
    const std::lock_guard<std::mutex> guard(*lock);
    std::unique_ptr<Joined>& entry =
        (*made)[Key(std::vector<const QeDbFieldStepList*>(lists.begin(), lists.end()), otherGroup)];
    if (!entry) {
      entry = std::make_unique<Joined>();
      for (const QeDbFieldStepList* list : lists) entry->steps.push_back(qefw::readOnly(qefw::part(*list)));
      entry->list.steps = entry->steps;
      entry->list.otherGroup = otherGroup;
      entry->list.r12 = true;
    }
    joined = &entry->list;
  }
  qedbFieldsReadDxf(*joined, object, filer);
}

int QeDbObject::readDxf(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const QeDbWriteChecked checked(this);
  const bool bag = filer->filerType() == QeDbFilerType::kBag;
  if (bag) qedbReadXDataDxf(this, filer, true);
  int rc = 0;
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) {
    rc = readDxfR12Fields(filer);
  } else {
    QeDbUnmarkedRecord* const outer = t_unmarkedRecord;
    QeDbUnmarkedRecord record;
    record.reading = this;
    record.listsFrom = outer ? outer->listsFrom + outer->listCount : 0;
    t_unmarkedRecord = &record;
    t_qedbStrayGroups.object = nullptr;
    try {
      rc = readDxfFields(filer);
    } catch (...) {
      t_unmarkedRecord = outer;
      throw;
    }
    t_unmarkedRecord = outer;
    // Writers that leave the markers out give the groups all the same (a
    // kind may refuse the record for want of its marker).
    if (record.unmarked && rc == 0)
      rc = readUnmarkedDxf(this, filer, record);
    else if (record.unmarked && rc == eQeBadDxfSequence && readUnmarkedDxfByLists(this, filer, record))
      rc = 0;
    else if (record.lostMarker && rc == 0)
      warnPartlyMarked(this, filer, record);
  }
  if (rc != 0) return rc;
  qedbReadXDataDxf(this, filer, !bag);
  return 0;
}


void QeDbObject::writeDxf(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbStub* stub = m_pImpl->stub();
  if (filer->filerType() == QeDbFilerType::kFile) {
    if (m_pImpl->isFlagSet(kModified | kGraphicsModified))
      throw QeError_WithId(91, QeDbObjectId(stub), classNameOf(this));  // "Was open for write"
    if (stub) {
      if (stub->hasFlag(QeDbStubFlags::kWrittenInSave)) {
        QeDbDatabase* db = m_pImpl->database();
        if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
          qedbLoadWarning(host, qedbFormatMessage(db, 829, auditIdText(QeDbObjectId(stub)).c_str()),
                          QeDbWarningLoss::kNothingLost);
        return;
      }
      stub->setFlags(QeDbStubFlags::kWrittenInSave);
    }
  }
  m_pImpl->prepareForFiler(filer);
  QeRxClass* cls = saveAsClass();
  filer->wrString(0, cls ? cls->dxfClassName() : QeString());
  const int version = filer->dwgVersion();
  if (version <= QeDbVersion::kAC1009)
    writeDxfR12Fields(filer);
  else
    writeDxfFields(filer);
  if (m_pImpl->hasXDataForVersion(version, filer->filerType())) m_pImpl->writeXDataDxf(this, filer);
}

// ---------------------------------------------------------------------------
// Audit of the common part

void qedbAuditObject(QeDbObject* object, QeAuditInfo* audit) {
  QeDbObjectImpl* impl = object->impl();
  const bool fixing = audit && audit->isFixing();
  const int before = audit ? audit->numErrors() : 0;
  if (fixing)
    object->checkOpenForWrite(true, true);
  else
    object->checkOpenForRead();
  if (audit) {
    QeDbDatabase* db = impl->database();
    int found = 0;
    // Extension dictionary: a live dictionary that is not the root dictionary.
    const QeDbObjectId dictionary = impl->extensionDictionary();
    if (isResident(impl) && !dictionary.isErasedOrNull()) {
      QeDbObjectPtr opened;
      bool valid = dictionary.openObject(opened, QeDb::kForRead) == 0 && QeDbDictionaryPtr::cast(opened.get()) &&
                   !(db && dictionary == db->namedObjectsDictionaryId());
      opened.release();
      if (!valid) {
        ++found;
        audit->printErrorForObject(object, qedbFormatMessage(db, 536, auditIdText(dictionary).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 513));
        if (fixing) impl->setExtensionDictionary(QeDbObjectId());
      }
    }
    // Persistent reactors that do not open.
    // A copy to walk: a fix removes from the list itself.
    const QeDbObjectIdArray reactors = impl->persistentReactors();
    for (std::uint32_t i = 0; i < reactors.length(); ++i) {
      const QeDbObjectId id = reactors[i];
      QeDbObjectPtr opened;
      if (!id.isNull() && id.openObject(opened, QeDb::kForRead, true) != 0) {
        ++found;
        audit->printErrorForObject(object, qedbFormatMessage(db, 535, auditIdText(id).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        if (fixing) {
          impl->persistentReactorsForWrite().remove(id);
          impl->dropSideDataIfEmpty();
        }
      }
    }
    audit->addErrorsFound(found);
    if (fixing) audit->addErrorsFixed(found);
    impl->auditXData(object, audit);
  }
  impl->audit(audit);
  if (fixing && audit->numErrors() == before) impl->setModified(false);
}

// ---------------------------------------------------------------------------
// Owner-update filer

void OwnerIdUpdateFiler::setOwnerOf(const QeDbObjectId& id) {
  if (id.isNull()) return;
  QeDbStub* stub = id.stub();
  if (stub->hasFlag(QeDbStubFlags::kSurrogateMask)) {
    // Proxies and redirected ids are opened first, so that the owner lands
    // on the object that answers for them.
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead, true) == 0 && object->impl()->stub())
      object->impl()->stub()->setOwnerId(m_owner);
    return;
  }
  stub->setOwnerId(m_owner);
}
