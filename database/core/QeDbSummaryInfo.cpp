/*
 * Keeps a drawing's summary texts and custom name/value pairs as one object in the database's
 * service slots, and moves them between that object, callers' copies, undo records and the
 * DWGPROPS xrecord. A caller edits what summaryInfoCopy returns and hands it to storeSummaryInfo,
 * which sends the old values to the undo stream before copying the new ones in.
 * applySummaryInfoUndo reads such a record and goes through storeSummaryInfo again. The two
 * xrecord functions work on the stored object directly, so they write no summary undo record, and
 * they must agree on the group codes.
 */
#include "database/core/QeDbSummaryInfo.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbStandardIdsSlots.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeTimeStamp.h"

namespace {
constexpr int kNullObjectPointer = 20;
constexpr int kNoDatabase = 122;
// Sets how many 300-series strings the xrecord gets, 300 to 309. readDwgPropsXrecord tests that
// range with literal numbers, so both have to change together.
constexpr int kMaxDwgPropsCustom = 10;
const char16_t* const kDwgProps = u"DWGPROPS";

QeRxObjectPtr makeSummaryInfo() { return QeRxObjectPtr(QeRxObjectImpl<QeDbSummaryInfoImpl>::createObject()); }

// With create false this only looks, and null means nothing has been stored yet; with create true
// it makes and binds the object on first use. The static_cast relies on the slot holding
// QeDbSummaryInfoImpl objects, as newSummaryInfo makes them.
QeDbSummaryInfoImpl* storedImpl(QeDbDatabase* db, bool create) {
  QeDbServiceSlots* slots = QeDbServiceSlots::of(db, create);
  if (!slots) return nullptr;
  if (!slots->summaryInfo && create) {
    QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
    info->setDatabase(db);
    slots->summaryInfo = info;
  }
  return static_cast<QeDbSummaryInfoImpl*>(slots->summaryInfo.get());
}

QeDbDictionaryPtr openNamedObjects(QeDbDatabase* db, int mode) {
  QeDbObjectPtr object = db->namedObjectsDictionaryId().openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary;
  dictionary = object;  // eQeNotThatKindOfClass when it is no dictionary
  return dictionary;
}
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbDatabaseSummaryInfo, QeRxObject, u"QeDbDatabaseSummaryInfo", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbSummaryInfoImpl, QeDbDatabaseSummaryInfo, u"QeDbSummaryInfoImpl", makeSummaryInfo)

void QeDbSummaryInfoImpl::addCustom(const QeString& name, const QeString& value) {
  m_customProperties.push_back({name, value});
}

// Erasing invalidates the iterator, so the loop returns at once. Later pairs of the same name
// stay, and the next of them is then the one customValue finds.
bool QeDbSummaryInfoImpl::removeCustomByName(const QeString& name) {
  for (auto it = m_customProperties.begin(); it != m_customProperties.end(); ++it)
    if (it->name == name) {
      m_customProperties.erase(it);
      return true;
    }
  return false;
}

void QeDbSummaryInfoImpl::removeCustomAt(int index) {
  if (index < 0 || index >= customCount()) throw QeError(eQeInvalidIndex);
  m_customProperties.erase(m_customProperties.begin() + index);
}

bool QeDbSummaryInfoImpl::customValue(const QeString& name, QeString& value) const {
  for (const auto& pair : m_customProperties)
    if (pair.name == name) {
      value = pair.value;
      return true;
    }
  value.makeEmpty();
  return false;
}

void QeDbSummaryInfoImpl::customAt(int index, QeString& name, QeString& value) const {
  if (index < 0 || index >= customCount()) throw QeError(eQeInvalidIndex);
  name = m_customProperties[static_cast<std::size_t>(index)].name;
  value = m_customProperties[static_cast<std::size_t>(index)].value;
}

void QeDbSummaryInfoImpl::setCustom(const QeString& name, const QeString& value) {
  for (auto& pair : m_customProperties)
    if (pair.name == name) {
      pair.value = value;
      return;
    }
  addCustom(name, value);
}

void QeDbSummaryInfoImpl::setCustomAt(int index, const QeString& name, const QeString& value) {
  if (index < 0) throw QeError(eQeInvalidIndex);
  // Slots skipped over become empty pairs: with 2 pairs and index 4 the list grows to 5, pairs 2
  // and 3 are empty and pair 4 takes the new values.
  if (index >= customCount()) m_customProperties.resize(static_cast<std::size_t>(index) + 1);
  m_customProperties[static_cast<std::size_t>(index)] = {name, value};
}

// m_database is left alone, so an object stays bound to its own database whatever it is filled
// from. The class test comes before the static_cast because source may be any QeRxObject.
void QeDbSummaryInfoImpl::assignFrom(const QeRxObject* source) {
  if (!source || source == this) return;
  QeRxClass* cls = source->classDescriptor();
  if (!cls || !desc() || !cls->inheritsFrom(desc())) return;
  const auto* other = static_cast<const QeDbSummaryInfoImpl*>(source);
  setTitle(other->getTitle());
  setSubject(other->getSubject());
  setAuthor(other->getAuthor());
  setKeywords(other->getKeywords());
  setComments(other->getComments());
  setLastSavedBy(other->getLastSavedBy());
  setRevisionNumber(other->getRevisionNumber());
  setHyperlinkBase(other->getHyperlinkBase());
  m_customProperties = other->m_customProperties;
}

// ---------------------------------------------------------------------------

QeDbDatabaseSummaryInfoPtr newSummaryInfo() {
  QeRxClass* cls = QeDbSummaryInfoImpl::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeDbDatabaseSummaryInfoPtr info;
  info = cls->newInstance();
  return info;
}

// Hands out the stored object itself, not a copy: a setter called on it changes the drawing's
// values at once and sends nothing to the undo stream.
QeDbDatabaseSummaryInfoPtr storedSummaryInfo(QeDbDatabase* database) {
  return QeDbDatabaseSummaryInfoPtr(storedImpl(database, false));
}

QeDbDatabaseSummaryInfoPtr summaryInfoCopy(QeDbDatabase* database) {
  if (!database) throw QeError(kNullObjectPointer);
  QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
  info->setDatabase(database);
  if (QeDbSummaryInfoImpl* stored = storedImpl(database, false)) info->assignFrom(stored);
  return info;
}

void storeSummaryInfo(QeDbDatabaseSummaryInfo* info) {
  if (!info) throw QeError(kNullObjectPointer);
  QeDbDatabase* db = info->database();
  if (!db) throw QeError(kNoDatabase);
  QeDbSummaryInfoImpl* stored = storedImpl(db, true);
  // The values being replaced go to the undo stream.
  const QeString fields[8] = {stored->getTitle(),       stored->getSubject(),     stored->getAuthor(),
                              stored->getKeywords(),    stored->getComments(),    stored->getLastSavedBy(),
                              stored->getRevisionNumber(), stored->getHyperlinkBase()};
  const int n = stored->customCount();
  std::vector<QeString> keys(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) stored->customAt(i, keys[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]);
  // The old values go out before assignFrom overwrites them. applySummaryInfoUndo reads the texts
  // back by position, so the order of fields has to match the order of its setters.
  db->writeSummaryInfoUndo(fields, keys.data(), values.data(), n);
  if (stored != info) stored->assignFrom(info);
}

void applySummaryInfoUndo(QeDbDatabase* database, QeDbDwgFiler* undoFiler) {
  if (!database || !undoFiler) throw QeError(kNullObjectPointer);
  // Everything is read into a fresh object first, so a read that throws leaves the stored values
  // as they were.
  QeDbDatabaseSummaryInfoPtr info = newSummaryInfo();
  info->setDatabase(database);
  info->setTitle(undoFiler->rdString());
  info->setSubject(undoFiler->rdString());
  info->setAuthor(undoFiler->rdString());
  info->setKeywords(undoFiler->rdString());
  info->setComments(undoFiler->rdString());
  info->setLastSavedBy(undoFiler->rdString());
  info->setRevisionNumber(undoFiler->rdString());
  info->setHyperlinkBase(undoFiler->rdString());
  const std::int32_t n = undoFiler->rdInt32();
  // Bounds the count before the loop uses it: 9 bytes left allow at most 4 pairs. A negative byte
  // count skips the upper limit, and n is then checked only for being negative.
  const std::int64_t remaining = undoFiler->bytesRemaining();
  // Every pair takes at least one byte per string.
  if (n < 0 || (remaining >= 0 && n > remaining / 2)) throw QeError(eQeInvalidIndex);
  for (std::int32_t i = 0; i < n; ++i) {
    const QeString name = undoFiler->rdString();
    const QeString value = undoFiler->rdString();
    info->addCustom(name, value);
  }
  storeSummaryInfo(info.get());
}

// ---------------------------------------------------------------------------
// DWGPROPS

void writeDwgPropsXrecord(QeDbDatabase* database) {
  if (!database) throw QeError(kNullObjectPointer);
  QeDbSummaryInfoImpl* info = storedImpl(database, false);
  if (!info) return;

  // This string and the hyperlink base below share code 1. Position tells them apart: the reader
  // skips code 1 only at the head of the chain.
  QeResBufPtr head = QeResBuf::newString(1, QeString(u"DWGPROPS COOKIE"));
  QeResBuf* tail = head.get();
  auto add = [&](QeResBufPtr rb) {
    tail->setNext(rb.get());
    tail = rb.get();
  };
  add(QeResBuf::newString(2, info->getTitle()));
  add(QeResBuf::newString(3, info->getSubject()));
  add(QeResBuf::newString(4, info->getAuthor()));
  add(QeResBuf::newString(6, info->getComments()));
  add(QeResBuf::newString(7, info->getKeywords()));
  add(QeResBuf::newString(8, info->getLastSavedBy()));
  add(QeResBuf::newString(9, info->getRevisionNumber()));
  const int n = std::min(info->customCount(), kMaxDwgPropsCustom);
  // All ten slots are written, unused ones as a bare "=", which the reader drops. With 3 pairs,
  // 300 to 302 carry text, 303 to 309 are fillers and code 90 gets 3; pairs past the tenth are not
  // written.
  for (int i = 0; i < kMaxDwgPropsCustom; ++i) {
    QeString text(u"=");
    if (i < n) {
      QeString name, value;
      info->customAt(i, name, value);
      text = name;
      text += u"=";
      text += value;
    }
    add(QeResBuf::newString(300 + i, text));
  }
  add(QeResBuf::newDouble(40, 0.0));
  add(QeResBuf::newDouble(41, database->getTDUCREATE().toDouble()));
  add(QeResBuf::newDouble(42, database->getTDUUPDATE().toDouble()));
  add(QeResBuf::newString(1, info->getHyperlinkBase()));
  add(QeResBuf::newInt32(90, n));

  // Read access is enough when the entry exists, since only the xrecord is rewritten then; the
  // dictionary is upgraded just before a new entry is put in.
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForRead);
  const QeDbObjectId id = named->getIdAt(kDwgProps);
  QeDbXrecordPtr xrecord;
  if (!id.isNull()) {
    QeDbObjectPtr entry = id.openObjectOrThrow(QeDb::kForWrite);
    xrecord = entry;  // eQeNotThatKindOfClass when it is no xrecord
  } else {
    xrecord = QeDbXrecord::createObject();
    named->upgradeToWrite();
    named->putByName(kDwgProps, xrecord.get());
  }
  xrecord->setFromRbChain(head.get());
}

void readDwgPropsXrecord(QeDbDatabase* database) {
  if (!database) throw QeError(kNullObjectPointer);
  QeDbDictionaryPtr named = openNamedObjects(database, QeDb::kForWrite);
  const QeDbObjectId id = named->getIdAt(kDwgProps);
  if (id.isNull()) return;
  QeDbObjectPtr entry;
  if (id.openObject(entry, QeDb::kForWrite) == 0 && entry) {
    if (QeDbXrecord* xrecord = dynamic_cast<QeDbXrecord*>(entry.get())) {
      QeDbSummaryInfoImpl* info = storedImpl(database, true);
      // Damaged content reads as empty; the entry goes either way.
      int status = 0;
      QeResBufPtr chain = xrecord->rbChain(&status);
      const QeResBuf* rb = chain.get();
      if (rb && rb->restype() == 1) rb = rb->nextPtr();
      for (; rb; rb = rb->nextPtr()) {
        const int code = rb->restype();
        switch (code) {
          case 1: info->setHyperlinkBase(rb->getString()); break;
          case 2: info->setTitle(rb->getString()); break;
          case 3: info->setSubject(rb->getString()); break;
          case 4: info->setAuthor(rb->getString()); break;
          case 6: info->setComments(rb->getString()); break;
          case 7: info->setKeywords(rb->getString()); break;
          case 8: info->setLastSavedBy(rb->getString()); break;
          case 9: info->setRevisionNumber(rb->getString()); break;
          default:
            if (code >= 300 && code <= 309) {
              const QeString text = rb->getString();
              // Splits at the first '=', so a value may hold more of them: "Scale=1=50" gives name
              // "Scale" and value "1=50". The length test drops the bare "=" fillers.
              const int eq = text.find(u'=');
              if (eq >= 0 && text.length() > 1) info->addCustom(text.left(eq), text.mid(eq + 1));
            }
            break;
        }
      }
    }
    entry->erase(true);
  }
  // Runs even when the entry could not be opened or was no xrecord, so the name does not stay in
  // the dictionary.
  named->remove(QeString(kDwgProps));
}
