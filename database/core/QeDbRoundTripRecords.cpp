#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbVersion.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectData.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbTablesCommon.h"

#include <utility>

namespace {
const char16_t kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";

const QeDbRoundTripKey* knownKey(const QeResBuf* rb, const std::vector<QeDbRoundTripKey>& keys) {
  if (!rb || rb->restype() != 102) return nullptr;
  QeString text;
  try {
    text = rb->getString();
  } catch (const QeError&) {
    return nullptr;
  }
  if (text.isEmpty()) return nullptr;
  for (const QeDbRoundTripKey& key : keys)
    if (text.compareIgnoringCase(key.name) == 0) return &key;
  return nullptr;
}

bool isKeyGroup(const QeResBuf* rb) {
  if (!rb || rb->restype() != 102) return false;
  try {
    return !rb->getString().isEmpty();
  } catch (const QeError&) {
    return false;
  }
}
}  // namespace

int qedbReadRoundTripKeys(QeDbObject* object, const std::vector<QeDbRoundTripKey>& keys) {
  if (!object) return 0;
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull() || extension.isErased()) return 0;
  QeDbXrecordPtr xrecord;
  try {
    xrecord = openXrecordAtKey(object, QeString(kRoundTripKey), false, 1);
  } catch (const QeError&) {
    return 0;  // an entry of another class holds no round-trip data
  }
  if (!xrecord) return 0;
  QeResBufPtr chain = xrecord->rbChain();

  // The groups kept, in their order; the known entries are left out.
  std::vector<QeResBufPtr> kept;
  int stored = 0;
  QeResBufPtr current = chain;
  while (current) {
    const QeDbRoundTripKey* key = knownKey(current.get(), keys);
    if (!key) {
      kept.push_back(current);
      current = current->next();
      continue;
    }
    std::vector<QeResBufPtr> values;
    QeResBufPtr cursor = current->next();
    bool complete = true;
    for (int code : key->codes) {
      if (!cursor || cursor->restype() != code) {
        complete = false;
        break;
      }
      values.push_back(cursor);
      cursor = cursor->next();
    }
    if (complete && key->repeatLast && !key->codes.empty())
      while (cursor && cursor->restype() == key->codes.back()) {
        values.push_back(cursor);
        cursor = cursor->next();
      }
    if (!complete) {
      // The key and what was looked at go; a group of another code that
      // starts a key of its own is looked at again.
      if (cursor && isKeyGroup(cursor.get()))
        current = cursor;
      else
        current = cursor ? cursor->next() : QeResBufPtr();
      continue;
    }
    try {
      if (key->store) key->store(values);
      ++stored;
      current = cursor;
    } catch (const QeError_InvalidResBuf&) {
      // A malformed value: skipped up to the next 102 group or the end.
      while (cursor && cursor->restype() != 102) cursor = cursor->next();
      current = cursor;
    }
  }

  if (kept.empty()) {
    const QeDbObjectId xrecordId = xrecord->objectId();
    xrecord->erase(true);
    xrecord = QeDbXrecordPtr();
    QeDbObjectPtr opened;
    if (extension.openObject(opened, QeDb::kForWrite) == 0 && opened)
      if (QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(opened.get()))
        if (dictionary->getIdAt(QeString(kRoundTripKey)) == xrecordId) dictionary->remove(QeString(kRoundTripKey));
  } else {
    // Relinked copies, so the caller's chain is not cut apart under it.
    QeResBufPtr head;
    QeResBufPtr tail;
    for (const QeResBufPtr& rb : kept) {
      QeResBufPtr copy = QeResBuf::newWithRestype(rb->restype());
      copy->assignFrom(rb.get());
      if (!head)
        head = copy;
      else
        tail->setNext(copy.get());
      tail = copy;
    }
    xrecord->setFromRbChain(head.get());
    xrecord = QeDbXrecordPtr();
  }
  object->releaseEmptyExtensionDictionary();
  return stored;
}

void qedbWriteRoundTripEntries(QeDbObject* object, const QeResBuf* entries) {
  if (!object || !entries) return;
  QeDbXrecordPtr xrecord = openXrecordAtKey(object, QeString(kRoundTripKey), true, 1);
  if (!xrecord) return;
  xrecord->appendRbChain(entries);
  QeDbDatabase* db = object->database();
  for (const QeResBuf* rb = entries; rb; rb = rb->nextPtr()) {
    if (rb->restype() != 360) continue;
    const QeDbObjectId owned = rb->getObjectId(db);
    if (owned.isNull()) continue;
    QeDbObjectPtr target;
    if (owned.openObject(target, QeDb::kForWrite) == 0 && target) target->setOwnerId(xrecord->objectId());
  }
}

void qedbRestoreRoundTripBase(QeDbObject* object, int format, int version) {
  if (!object || version <= QeDbVersion::kAC1009) return;
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return;
  QeDbDatabase* db = object->database();
  if (db && db->isBeingLoaded()) return;  // the loader reaches every object itself
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForWrite) != 0 || !dynamic_cast<QeDbDictionary*>(opened.get())) {
    object->impl()->setExtensionDictionary(QeDbObjectId());
    return;
  }
  opened->restoreAfterLoad(format, version);
}

QeDbObjectPtr qedbPutReplacementInPlace(QeDbObject* object, int version) {
  QeDbObjectId standInId;
  bool exchangeXData = true;
  QeDbObjectPtr replacement = object->replacementForVersion(version, standInId, exchangeXData);
  if (standInId.isNull()) {
    if (replacement) object->handOverIdentity(replacement.get(), exchangeXData);
    return replacement;
  }
  replacement = QeDbObjectPtr();
  // An object already in the database cannot take over an identity: the
  // two exchange theirs (the owner goes with the id) and their reactors, so
  // that what the file writes under the id sits where the object sat.
  const QeDbObjectId id = object->objectId();
  object->swapIdentityWith(standInId, exchangeXData, true);
  QeDbObjectPtr standIn = id.openObjectOrThrow(QeDb::kForWrite);
  const QeDbObjectIdArray objectReactors = object->impl()->persistentReactors();
  object->impl()->setPersistentReactors(standIn->impl()->persistentReactors());
  standIn->impl()->setPersistentReactors(objectReactors);
  // What is left under the stand-in's old id is prepared already: asked
  // again, it would take its id back.
  if (QeDbStub* stub = object->impl()->stub()) stub->setFlags(QeDbStubFlags::kPreparedForSave);
  return standIn;
}

void qedbSaveRoundTripBase(QeDbObject* object, int format, int version) {
  if (!object) return;
  QeDbStub* stub = object->impl()->stub();
  if (stub) {
    if (stub->hasFlag(QeDbStubFlags::kPreparedForSave)) return;
    stub->setFlags(QeDbStubFlags::kPreparedForSave);
  }
  // One step of the conversion for each object prepared.
  if (QeDbDatabase* db = object->database()) db->dbImpl()->m_conversionMeter.stepDone();
  QeDbObject* subject = object;
  QeDbObjectPtr replacement = qedbPutReplacementInPlace(object, version);
  if (replacement) {
    subject = replacement.get();
    subject->impl()->saveRoundTripData(subject, format, version);
  }
  // Files of release 14 and older hold extended data in the older layout.
  if (version <= QeDbVersion::kAC1014) {
    if (QeDbXDataStore* store = subject->impl()->common().xdata) store->convertLayout(true, subject->database());
  }
  const QeDbObjectId extension = subject->extensionDictionaryId();
  if (extension.isNull() || extension.isErased()) return;
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForWrite) != 0) return;
  if (auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get())) {
    QeDbDatabase* db = subject->database();
    if (version <= QeDbVersion::kAC1015 && db && !qedbSaveRoundTrip(db) &&
        !dictionary->getIdAt(QeString(u"ACAD_FIELD")).isNull())
      dictionary->remove(QeString(u"ACAD_FIELD"));
    opened->impl()->saveRoundTripData(opened.get(), format, version);
  }
}
