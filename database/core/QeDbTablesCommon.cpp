#include "database/core/QeDbTablesCommon.h"

#include <cstring>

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

bool qedbVisRetain(const QeDbDatabase* db) { return db ? db->getVISRETAIN() : true; }
bool qedbSaveRoundTrip(const QeDbDatabase* db) {
  const QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->getSAVEROUNDTRIP() != 0 : true;
}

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
// The key of the round-trip xrecord, made once: a restore asks for it of
// every object that has an extension dictionary.
const QeString& roundTripKeyName() {
  static const QeString name(u"ACAD_XREC_ROUNDTRIP");
  return name;
}

// Takes the round-trip xrecord out of the object's extension dictionary and
// erases it: `held` where the caller holds it open, else the entry found
// there (left where it is no xrecord).
void eraseRoundTripEntry(QeDbObject* object, QeDbXrecord* held) {
  const QeDbObjectId extension = object->extensionDictionaryId();
  if (extension.isNull()) return;
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForWrite) != 0 || !opened) return;
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) return;
  const QeDbObjectId id = dictionary->getIdAt(roundTripKeyName());
  if (id.isNull()) return;
  QeDbObjectPtr entry;
  if (held) {
    if (held->objectId() != id) return;
    entry = held;
  } else if (id.openObject(entry, QeDb::kForWrite) != 0 || !entry || !QeDbXrecord::cast(entry.get())) {
    return;
  }
  dictionary->remove(roundTripKeyName());
  entry->erase(true);
}
}  // namespace

// Without it the long names an R14 file keeps for its records were lost.
QeDbXrecordPtr qedbRoundTripXrecord(QeDbObject* object) {
  if (!object || object->extensionDictionaryId().isNull()) return QeDbXrecordPtr();
  try {
    return openXrecordAtKey(object, roundTripKeyName(), false, 1);
  } catch (const QeError&) {
    return QeDbXrecordPtr();  // an entry of another class holds no round-trip data
  }
}

void qedbDropRoundTrip(QeDbObject* object, QeDbXrecordPtr& xrecord) {
  if (object && xrecord) eraseRoundTripEntry(object, xrecord.get());
}

QeResBufPtr qedbReadRoundTrip(QeDbObject* object) {
  QeDbXrecordPtr xrecord = qedbRoundTripXrecord(object);
  return xrecord ? xrecord->rbChain() : QeResBufPtr();
}

void qedbWriteRoundTrip(QeDbObject* object, QeResBuf* chain) {
  if (!object) return;
  if (chain) {
    if (QeDbXrecordPtr xrecord = openXrecordAtKey(object, roundTripKeyName(), true, 1))
      xrecord->setFromRbChain(chain);
    return;
  }
  eraseRoundTripEntry(object, nullptr);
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

// ---------------------------------------------------------------------------
// Round-trip items in place

QeDbRoundTripItem::QeDbRoundTripItem(const QeDbXrecord* xrecord)
    : m_xrecord(xrecord), m_classic(xrecord->isClassicLayout()) {
  const std::vector<std::uint8_t>& data = xrecord->rawData();
  m_data = data.data();
  m_total = data.size();
}

bool qedbXrecordItemsWhole(const QeDbXrecord* xrecord) {
  const std::vector<std::uint8_t>& bytes = xrecord->rawData();
  const bool classic = xrecord->isClassicLayout();
  const std::size_t total = bytes.size();
  try {
    DxfValueType type = DxfValueType::None;
    for (std::size_t pos = 0, size; pos < total; pos += 2 + size)
      if ((size = qedbXrecordItemValueSize(bytes.data(), total, pos, classic, type)) == 0) return false;
  } catch (const QeError&) {
    return false;
  }
  return true;
}

bool QeDbRoundTripItem::isPlain(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Eight bytes a step while none can be 0, '\\' or above 0x7F; a word that
  // might hold one is left to the byte loop.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    if ((v | (v - kOnes) | ((v ^ (kOnes * '\\')) - kOnes)) & kHigh) break;
  }
  for (; i < n && bytes[i] != 0; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 || b == '\\') return false;
  }
  return true;
}

std::u16string_view QeDbRoundTripItem::text() {
  if (!isStringValueType(m_type)) throw QeError(eQeInvalidIndex);
  if (!m_iterator) m_iterator = m_xrecord->makeIterator();
  QeDbXrecordIteratorImpl& at = *m_iterator->impl();
  at.setPosition(m_pos);
  return qedbXrecordTextView(at, m_scratch);
}
