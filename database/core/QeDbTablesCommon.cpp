#include "database/core/QeDbTablesCommon.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbRoundTripItems.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbXrecord.h"

// ---------------------------------------------------------------------------
// Shared helpers

QeDbObjectPtr qedbTablesOpen(const QeDbObjectId& id, int mode, bool openErased) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode, openErased) != 0) return QeDbObjectPtr();
  return object;
}

namespace {
// The host services of the drawing keep the setting (on without a host).
bool defaultSaveRoundTrip(const QeDbDatabase* db) {
  const QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->getSAVEROUNDTRIP() != 0 : true;
}
QeDbSaveRoundTripHook g_saveRoundTrip = &defaultSaveRoundTrip;
}  // namespace

bool qedbVisRetain(const QeDbDatabase* db) { return db ? db->getVISRETAIN() : true; }
void qedbSetSaveRoundTripHook(QeDbSaveRoundTripHook hook) {
  g_saveRoundTrip = hook ? hook : &defaultSaveRoundTrip;
}
bool qedbSaveRoundTrip(const QeDbDatabase* db) { return g_saveRoundTrip(db); }
QeDbSaveRoundTripHook qedbSaveRoundTripHook() { return g_saveRoundTrip; }

QeString qedbTablesMessage(const QeDbDatabase* db, int code) { return qedbFormatMessage(db, code); }

QeString qedbAuditGeneratedName(const QeDbDatabase* db, const QeDbObjectId& id) {
  QeString name = qedbFormatMessage(db, 484);
  name += u"_";
  name += auditIdText(id);
  return name;
}

bool qedbIsRedirected(const QeDbObjectId& id) {
  return !id.isNull() && id.stub()->hasFlag(QeDbStubFlags::kRedirected);
}

namespace {
// The object's round-trip xrecord; null when it has none. Without it the
// long names an R14 file keeps for its records were lost.
QeDbXrecordPtr roundTripXrecord(QeDbObject* object) {
  if (!object || object->extensionDictionaryId().isNull()) return QeDbXrecordPtr();
  try {
    return openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1);
  } catch (const QeError&) {
    return QeDbXrecordPtr();  // an entry of another class holds no round-trip data
  }
}
}  // namespace

QeResBufPtr qedbReadRoundTrip(QeDbObject* object) {
  QeDbXrecordPtr xrecord = roundTripXrecord(object);
  return xrecord ? xrecord->rbChain() : QeResBufPtr();
}

void qedbWriteRoundTrip(QeDbObject* object, QeResBuf* chain) {
  if (!object) return;
  if (chain) {
    if (QeDbXrecordPtr xrecord = openXrecordAtKey(object, QeString(u"ACAD_XREC_ROUNDTRIP"), true, 1))
      xrecord->setFromRbChain(chain);
    return;
  }
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return;
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForWrite) != 0 || !opened) return;
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) return;
  const QeDbObjectId id = dictionary->getIdAt(QeString(u"ACAD_XREC_ROUNDTRIP"));
  if (id.isNull()) return;
  QeDbObjectPtr entry;
  if (id.openObject(entry, QeDb::kForWrite) == 0 && entry && QeDbXrecord::cast(entry.get())) {
    dictionary->remove(QeString(u"ACAD_XREC_ROUNDTRIP"));
    entry->erase(true);
  }
}

void qedbAppendRoundTrip(QeDbObject* object, QeResBuf* items) {
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) {
    qedbWriteRoundTrip(object, items);
    return;
  }
  QeResBuf::last(chain.get())->setNext(items);
  qedbWriteRoundTrip(object, chain.get());
}

bool qedbForEachRoundTripItem(QeDbObject* object,
                              const std::function<bool(const QeResBuf& item, std::u16string_view text)>& take) {
  QeDbXrecordPtr xrecord = roundTripXrecord(object);
  if (!xrecord) return false;
  QeDbXrecordIteratorPtr it = xrecord->makeIterator();
  if (it->done()) return false;
  // Text codes and value codes in buffers of their own: a key and its value
  // take turns, and one buffer would change its storage at every item.
  QeStaticRxObject<QeResBuf> textCode;
  QeStaticRxObject<QeResBuf> value;
  std::u16string scratch;
  do {
    QeDbXrecordIteratorImpl& at = *it->impl();
    const int code = at.curRestype();
    if (isStringValueType(groupCodeValueType(code))) {
      const std::u16string_view text = qedbXrecordTextView(at, scratch);
      textCode.setRestype(code);
      if (!take(textCode, text)) break;
      continue;
    }
    qedbXrecordItemInto(at, value);
    if (!take(value, std::u16string_view())) break;
  } while (it->next());
  return true;
}
