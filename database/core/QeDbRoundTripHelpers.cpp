/*
 * Moves settings and id lists between a drawing's dictionaries and memory. Xrecords are taken out
 * of a dictionary and their value chain handed to the caller. The typed storeDictionaryVariable
 * functions all run through storeVariable, which finds the entry with qedbVariableDictionaryEntry
 * and shares the caller's cached dictionary between calls. Recompose ids gather in the database's
 * implementation object until qedbWriteRecomposeData files them as one xrecord in the named
 * objects dictionary. Several functions throw when an entry is of another class.
 */
#include "database/core/QeDbRoundTripHelpers.h"

#include <algorithm>
#include <climits>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbXrecord.h"
#include "kernel/QeNumberText.h"

namespace {
const QeString kRecomposeData(u"ACDB_RECOMPOSE_DATA");

QeDbDictionaryPtr openNamedObjects(QeDbDatabase* database, int mode) {
  if (!database) throw QeError(eQeNullObjectPointer);
  QeDbDictionaryPtr named;
  named = database->namedObjectsDictionaryId().openObjectOrThrow(mode);  // eQeNotThatKindOfClass for another class
  return named;
}
}  // namespace

// Skips a leading 280 group only when something follows it: 280, 290 answers the 290 item, while a
// lone 280 is itself the value.
QeResBufPtr qedbRoundTripValue(const QeResBufPtr& chain) {
  if (chain && chain->restype() == 280 && chain->next()) return chain->next();
  return chain;
}

// False does not mean the dictionary is untouched: an entry that cannot be opened, or is no
// xrecord, has already been removed by then. On success the caller gets the whole chain, including
// a leading 280, and finds the value with qedbRoundTripValue.
bool qedbTakeRoundTripXrecord(QeDbDictionary* dictionary, QeResBufPtr& chain, const QeString& name, int code) {
  if (!dictionary || !dictionary->has(name)) return false;
  if (!dictionary->isWriteEnabled()) dictionary->upgradeToWrite();
  // Out of the dictionary before anything about it is known.
  const QeDbObjectId id = dictionary->remove(name);
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForWrite) != 0 || !object) return false;
  QeDbXrecordPtr record = QeDbXrecordPtr::cast(object.get());
  if (!record) return false;
  chain = record->rbChain();
  const QeResBufPtr value = qedbRoundTripValue(chain);
  // The code is checked before the erase, so a record with an unexpected or missing value throws
  // and is not erased here.
  if (!value || value->restype() != code) throw QeError_InvalidResBuf();
  record->setErased(true);
  return true;
}

void qedbReportRoundTripEntry(QeDbDatabase* database, const QeString& name, QeDbObject* entry) {
  if (!database) return;
  QeDbFilerController* controller = qedbCurrentController(database);
  QeAuditInfo* audit = controller ? controller->auditInfo() : nullptr;
  // Stays true without an audit, with or without a host to warn; only an audit that is not fixing
  // keeps the entry.
  bool erase = true;
  if (audit) {
    audit->printError(qedbFormatMessage(database, 452), qedbFormatMessage(database, 477, name.c_str()),
                      qedbFormatMessage(database, 497), qedbFormatMessage(database, 646));
    audit->addErrorsFound(1);
    erase = audit->isFixing();
    if (erase) audit->addErrorsFixed(1);
  } else if (QeDbHostAppServices* host = database->appServices()) {
    // The variable keeps its value; only the entry that held it goes.
    qedbLoadWarning(host, QeError_InvalidSysvarValue(name).fullMessage(), QeDbWarningLoss::kNothingLost);
  }
  if (!erase || !entry || entry->isErased()) return;
  if (!entry->isWriteEnabled()) entry->upgradeToWrite();
  entry->setErased(true);
}

std::int32_t qedbParseDecimalInt(const QeString& text) {
  const long value = qeParseInt(text.c_str());
  // Matters where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping to a
  // negative number.
  return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

QeCmTransparency qedbTransparencyFromText(const QeString& text) {
  return QeCmTransparency(static_cast<std::uint32_t>(qedbParseDecimalInt(text)));
}

QeString qedbTransparencyToText(const QeCmTransparency& transparency) {
  QeString text;
  // Written as signed so that the text survives qedbParseDecimalInt: 0x80000001 gives -2147483647,
  // which casts back to the same word, whereas 2147483649 would be clamped.
  text.format(u"%d", static_cast<int>(static_cast<std::int32_t>(transparency.serializeOut())));
  return text;
}

// Finds a variable's entry. The first call goes through getDictionaryVar and fills the cache from
// the entry's owner; if no entry comes back, the cache stays null and the next call takes that
// route again. With a cache, a missing entry is null for a read and created for a write.
QeDbDictionaryVarPtr qedbVariableDictionaryEntry(QeDbDatabase* database, QeDbDictionaryPtr& cache,
                                                  const QeString& name, int mode) {
  if (!cache) {
    QeDbDictionaryVarPtr entry = getDictionaryVar(database, name, mode);
    if (entry) cache = entry->ownerId().openObjectOrThrow(QeDb::kForRead);
    return entry;
  }
  const QeDbObjectId id = cache->getIdAt(name);
  QeDbDictionaryVarPtr entry;
  if (!id.isNull()) {
    entry = id.openObjectOrThrow(mode);  // eQeNotThatKindOfClass when it is no variable
    return entry;
  }
  if (mode != QeDb::kForWrite) return entry;
  entry = QeDbDictionaryVar::createObject();
  // The cache is first opened for read, so it is upgraded only when an entry has to be added.
  if (!cache->isWriteEnabled()) cache->upgradeToWrite();
  cache->putByName(name, entry.get());
  return entry;
}

namespace {
// The store rule shared by the value types: read back as the type, compare,
// write only on a difference.
template <class T, class Read, class Same, class Write>
void storeVariable(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name, const T& value,
                   const T& absent, Read read, Same same, Write write) {
  QeDbDictionaryVarPtr entry = qedbVariableDictionaryEntry(database, cache, name, QeDb::kForRead);
  // Starting from the absent value makes a missing entry count as the default. With absent 1 and
  // no entry, storing 1 writes nothing and storing 0 creates the entry. An existing entry that
  // differs is rewritten even when the new value is the default.
  T current = absent;
  if (entry) read(entry.get(), current);
  if (same(value, current)) return;
  // The entry is open for read only, so it is upgraded in place; when there is none, the second
  // lookup asks for write and must answer an entry, since write uses it unchecked.
  if (entry)
    entry->upgradeToWrite();
  else
    entry = qedbVariableDictionaryEntry(database, cache, name, QeDb::kForWrite);
  write(entry.get(), value);
}

// The stored point: x the number the text begins with (0 when none); only
// after a number, the one character after it is skipped and y read the same
// way. A text without a number keeps the y it is given.
void readPoint(const QeDbDictionaryVar* entry, QeGePoint2d& out) {
  // The local string keeps the buffer alive that start and end point into.
  const QeString text = entry->value();
  const char16_t* start = text.c_str();
  const char16_t* end = start;
  out.x = StringToDouble(start, &end);
  if (end == start) return;
  // "2.5,3" stops at the comma and reads y as 3; "2.5" stops at the terminator, where end + 1
  // would lie past the text, so y is 0.
  out.y = *end ? StringToDouble(end + 1) : 0.0;
}

void readInt(const QeDbDictionaryVar* entry, std::int32_t& out) {
  const QeString text = entry->value();
  // An empty text leaves out at the caller's absent value.
  if (!text.isEmpty()) out = qedbParseDecimalInt(text);
}
}  // namespace

void storeDictionaryVariableString(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                   const QeString& value, const QeString& absent) {
  storeVariable(
      database, cache, name, value, absent, [](const QeDbDictionaryVar* e, QeString& out) { out = e->value(); },
      [](const QeString& a, const QeString& b) { return a.compare(b) == 0; },
      [](QeDbDictionaryVar* e, const QeString& v) { e->setValue(v); });
}

void storeDictionaryVariableBool(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                 bool value, bool absent) {
  storeVariable(
      database, cache, name, value, absent,
      [](const QeDbDictionaryVar* e, bool& out) {
        // Unlike the integer reader, an empty text is false here and not the absent value; a
        // number other than 0 is true.
        const QeString text = e->value();
        out = !text.isEmpty() && qedbParseDecimalInt(text) != 0;
      },
      [](bool a, bool b) { return a == b; }, [](QeDbDictionaryVar* e, bool v) { e->setValue(v); });
}

void storeDictionaryVariableInt(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                std::int32_t value, std::int32_t absent) {
  storeVariable(
      database, cache, name, value, absent, readInt, [](std::int32_t a, std::int32_t b) { return a == b; },
      [](QeDbDictionaryVar* e, std::int32_t v) { e->setValue(static_cast<int>(v)); });
}

void storeDictionaryVariablePoint2d(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                    const QeGePoint2d& value, const QeGePoint2d& absent) {
  storeVariable(
      database, cache, name, value, absent,
      readPoint, [](const QeGePoint2d& a, const QeGePoint2d& b) { return a.isEqualTo(b); },
      [](QeDbDictionaryVar* e, const QeGePoint2d& v) { e->setValue(v); });
}

void storeDictionaryVariableDouble(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                   double value, double absent) {
  storeVariable(
      database, cache, name, value, absent,
      [](const QeDbDictionaryVar* e, double& out) {
        // A failed conversion leaves the absent value in place. The comparison below is exact, so
        // even a tiny difference is written.
        double read = out;
        if (e->valueAsDouble(read)) out = read;
      },
      [](double a, double b) { return a == b; }, [](QeDbDictionaryVar* e, double v) { e->setValue(v); });
}

// The names live in static storage and the caller must not free them; count may be null. A name
// added here is also removed by qedbRemoveRoundTripVariables.
const char16_t* const* qedbRoundTripVariableNames(int* count) {
  static const char16_t* const kNames[] = {
      u"CTABLESTYLE",      u"CMLEADERSTYLE",    u"CANNOSCALE",          u"ANNOALLVISIBLE",   u"ANNOTATIVEDWG",
      u"MSLTSCALE",        u"LAYEREVAL",        u"LAYERNOTIFY",         u"LIGHTINGUNITS",    u"LIGHTSINBLOCKS",
      u"DRAWORDERCTL",     u"HPINHERIT",        u"HPORIGIN",            u"FIELDEVAL",        u"MSOLESCALE",
      u"UPDATETHUMBNAIL",  u"DWFFRAME",         u"DXEVAL",              u"GEOLATLONGFORMAT", u"GEOMARKERVISIBILITY",
      u"PREVIEWTYPE",      u"EXPORTMODELSPACE", u"EXPORTPAPERSPACE",    u"EXPORTPAGESETUP",  u"FRAME",
      u"PDFFRAME",         u"XCLIPFRAME",       u"MESHTYPE",            u"SKYSTATUS",        u"CETRANSPARENCY",
      u"CVIEWDETAILSTYLE", u"CVIEWSECTIONSTYLE", u"WIPEOUTFRAME",       u"POINTCLOUDCLIPFRAME"};
  if (count) *count = int(sizeof(kNames) / sizeof(kNames[0]));
  return kNames;
}

void qedbRemoveRoundTripVariables(QeDbDatabase* database) {
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  const QeDbObjectId varsId = named->getIdAt(QeString(u"AcDbVariableDictionary"));
  // Without a variable dictionary there is nothing to remove, and none is created.
  if (varsId.isNull()) return;
  QeDbDictionaryPtr vars;
  vars = varsId.openObjectOrThrow(QeDb::kForWrite);
  int count = 0;
  const char16_t* const* names = qedbRoundTripVariableNames(&count);
  for (int i = 0; i < count; ++i)
    if (vars->has(QeString(names[i]))) vars->remove(QeString(names[i]));
}

// Does nothing for a null id or an object that cannot be opened for write, so callers get no sign
// of failure.
void qedbEraseObject(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForWrite) != 0 || !object) return;
  object->setErased(true);
}

// Holds a plain pointer, so the object must outlive the guard; with null both ends do nothing.
QeDbUndoSuppressionGuard::QeDbUndoSuppressionGuard(QeDbObject* object) : m_object(object) {
  if (m_object) m_object->adjustUndoSuppression(true);
}

QeDbUndoSuppressionGuard::~QeDbUndoSuppressionGuard() {
  if (m_object) m_object->adjustUndoSuppression(false);
}

void qedbClearRecomposeIds(QeDbDatabase* database) {
  if (database) database->dbImpl()->m_recomposeIds.clear();
}

void qedbAddRecomposeId(QeDbDatabase* database, const QeDbObjectId& id) {
  if (!database) return;
  std::vector<QeDbObjectId>& ids = database->dbImpl()->m_recomposeIds;
  // The list stays sorted and free of duplicates, which the binary search relies on: with 5 and 9
  // present, 7 goes in before 9, and another 9 is dropped.
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

void qedbWriteRecomposeData(QeDbDatabase* database) {
  // Comes before the use of dbImpl below because it throws on a null database.
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  const std::vector<QeDbObjectId>& ids = database->dbImpl()->m_recomposeIds;
  const QeDbObjectId recordId = named->getIdAt(kRecomposeData);
  QeDbXrecordPtr record;
  if (!recordId.isNull()) record = recordId.openObjectOrThrow(QeDb::kForWrite);  // eQeNotThatKindOfClass for another class
  // An empty list leaves no record behind: an existing one is taken out of the dictionary and
  // erased.
  if (ids.empty()) {
    if (!record) return;
    named->remove(kRecomposeData);
    record->setErased(true);
    return;
  }
  if (!record) {
    record = QeDbXrecord::createObject();
    named->putByName(kRecomposeData, record.get());
  }
  // The chain is one 90 group with value 1, then a 330 per id in list order; two ids give 90, 330,
  // 330. head keeps the start while tail moves along.
  QeResBufPtr head = QeResBuf::newInt32(90, 1);
  QeResBufPtr tail = head;
  for (const QeDbObjectId& id : ids) {
    QeResBufPtr item = QeResBuf::newWithRestype(330);
    item->setObjectId(id);
    tail->setNext(item.get());
    tail = item;
  }
  record->setFromRbChain(head.get());
}

// Looks in the filed record and not in the list in memory, so an id added since the last
// qedbWriteRecomposeData is not found.
bool qedbIsInRecomposeData(QeDbDatabase* database, const QeDbObjectId& id) {
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForRead);
  const QeDbObjectId recordId = named->getIdAt(kRecomposeData);
  if (recordId.isNull()) return false;
  QeDbXrecordPtr record;
  record = recordId.openObjectOrThrow(QeDb::kForRead);
  // Ids are matched by handle, and the leading 90 group is passed over by the 330 test.
  for (QeResBufPtr item = record->rbChain(); item; item = item->next())
    if (item->restype() == 330 && item->getHandle() == id.handle()) return true;
  return false;
}
