/*
 * Handles the names of symbol table records: the short forms written for older versions, the full
 * names kept aside for a later load, and the names clones take in another table. Saving renames a
 * record and may store its full name as round trip data; loading puts it back if the short name
 * still stands. qedbrecord::adoptClone picks a clone's name by context and mode, and
 * qedbAppendRecordToTable settles a clash or passes it back for another try. Xref blocks must be
 * marked before saving, as the mark decides how far their names are cut.
 */
#include "database/tables/QeDbRecordNames.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectClone.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeRxClass.h"

namespace {
// ASCII skips the conversion. For other units a result of 0 means that the code page has the
// character.
bool representable(char16_t unit, int codePage) {
  if (unit < 0x80) return true;
  std::uint16_t code = 0;
  return UnicodeToCodePageChar(unit, codePage, code) == 0;
}
}  // namespace

int qedbDatabaseCodePage(const QeDbDatabase* db) { return db ? static_cast<int>(db->getDWGCODEPAGE()) : 30; }

// A "*" survives only in first place: "*Model Space" becomes "*MODEL_SPACE". The "|" is kept
// because it parts an xref's name from the record's own.
QeString qedbLegacyRecordName(const QeString& name, int codePage) {
  QeString out = name;
  for (int i = 0; i < out.length(); ++i) {
    const char16_t c = out[i];
    if (i == 0 && c == u'*') continue;
    if (!representable(c, codePage) ||
        (!u_isalnum(c) && c != u'$' && c != u'-' && c != u'_' && c != u'|'))
      out.setCharAt(i, u'_');
  }
  out.toUpperInPlace();
  return out;
}

// Counts with the digits 0 to 9 and A to Z, carrying from the right: "9" gives "A" and "1Z" gives
// "20". When all digits were Z the string grows by a leading 0, so "Z" gives "00" and not "10",
// and no string of the new length is skipped. Seven Zs have no successor and throw.
QeString qedbNextUniqueCounter(const QeString& counter) {
  std::u16string digits(counter.view());
  if (digits.empty()) return QeString(u"0");
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    char16_t& d = digits[static_cast<size_t>(i)];
    if (d == u'Z') {
      d = u'0';
      continue;
    }
    d = d == u'9' ? u'A' : static_cast<char16_t>(d + 1);
    break;
  }
  if (i < 0) {
    if (digits.size() >= 7) throw QeError(eQeOutOfRange);
    digits.insert(digits.begin(), u'0');
  }
  return QeString(std::u16string_view(digits));
}

// Tries "WALL", "WALL0", "WALL1" and on until the table lacks the name. Once name and counter
// together reach 26 units, the counter replaces the tail and the length stays: a name of 25 units
// keeps 24 before "0". The record must already be owned by a table.
QeString qedbMakeUniqueRecordName(const QeDbObject* record, const QeString& name, int) {
  QeDbObjectPtr owner = qedbTablesOpen(record->ownerId(), QeDb::kForRead, true);
  QeDbSymbolTablePtr table;
  table = owner;  // checked: eQeNotThatKindOfClass when the owner is no table
  if (!table) throw QeError(eQeNotThatKindOfClass);
  const int length = name.length();
  QeString candidate = name;
  QeString counter(u"0");
  while (table->has(candidate)) {
    const int n = counter.length();
    if (length + n >= 26)
      candidate = n >= length ? counter : name.left(length - n) + counter;
    else
      candidate = name + counter;
    counter = qedbNextUniqueCounter(counter);
  }
  return candidate;
}

// Lists an xref block when a record depending on it has a name of 32 units or more. The stub flag
// both prevents a second listing and is the mark by which saveRoundTripData cuts the xref's name
// to 4 units.
void qedbMarkLongNameXrefBlock(const QeDbSymbolTableRecord* record, std::vector<QeDbObjectId>& blocks) {
  const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record);
  if (!impl || !(impl->recordFlags() & QeDbRecordFlags::kDependent)) return;
  if (impl->getName().length() < 32 || impl->xrefBlockId().isNull()) return;
  QeDbStub* stub = impl->xrefBlockId().stub();
  if (stub->hasFlag(QeDbStubFlags::kLongNameXref)) return;
  stub->setFlags(QeDbStubFlags::kLongNameXref);
  blocks.push_back(impl->xrefBlockId());
}

void qedbCollectLongNameXrefBlocks(const QeDbSymbolTable* table, std::vector<QeDbObjectId>& blocks) {
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step(true, true))
    qedbMarkLongNameXrefBlock(it->getRecord(QeDb::kForRead).get(), blocks);
}

// ---------------------------------------------------------------------------
// Round trip of record names

void QeDbSymbolTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  // Only AC1014 and earlier need the short names; for later versions the record keeps its name.
  if (version > QeDbVersion::kAC1014) return;
  auto* record = static_cast<QeDbSymbolTableRecord*>(object);
  QeDbDatabase* db = database();
  const int codePage = qedbDatabaseCodePage(db);
  const QeString full = m_recordName;
  const int bar = std::min(full.length(), 65534) > 0 ? full.find(u'|') : -1;
  QeString shortName;
  auto hasMark = [](const QeDbObjectId& id) {
    return !id.isNull() && id.stub()->hasFlag(QeDbStubFlags::kLongNameXref);
  };
  // The three cases leave at most 31 units. Without an xref prefix 26 remain, or 4 for a marked
  // xref block. Otherwise prefix, bar and tail share the 31: a prefix of 4 leaves min(26, 30 - 4)
  // = 26 for the tail, and a prefix of 26 leaves 4.
  if (bar <= 0) {
    shortName = full.left(hasMark(objectId()) ? 4 : 26);
  } else if (bar <= 4) {
    shortName = full.left(31);
  } else {
    QeString prefix;
    // The prefix comes from the block's present name, cut to the same lengths as the block's own
    // record. If the block cannot be opened, the first 4 units of the record's name serve.
    if (QeDbSymbolTableRecordPtr block = qedbTablesOpenAs<QeDbSymbolTableRecord>(m_xrefBlockId))
      prefix = block->getName().left(hasMark(m_xrefBlockId) ? 4 : 26);
    else
      prefix = full.left(4);
    const QeString tail = full.mid(bar + 1);
    shortName = prefix + u"|" + tail.left(std::max(0, std::min(26, 30 - prefix.length())));
  }
  shortName = qedbLegacyRecordName(shortName, codePage);
  QeString upper = full;
  upper.toUpperInPlace();
  // A name that changed only in case needs no search for a free one; one that was cut or had units
  // replaced may now clash with another record.
  if (shortName != upper) shortName = qedbMakeUniqueRecordName(object, shortName, codePage);
  if (shortName == full) return;
  try {
    record->setName(shortName);
  } catch (const QeError_DuplicateRecordName&) {
    // One more numbered name is tried; if that is refused too, the exception goes to the caller.
    shortName = qedbMakeUniqueRecordName(object, shortName, codePage);
    record->setName(shortName);
  }
  // The rename above stands whatever these tests say; they decide only whether the full name is
  // kept.
  if (saveArg != 0 || version <= QeDbVersion::kAC1009 || !qedbSaveRoundTrip(db)) return;
  // The chain is 102 "EXTNAMES", 1 with the short name and 2 with the full one. The round trip
  // data the object already had is hung behind them, so that it is written back too.
  QeResBufPtr head = QeResBuf::newString(102, QeString(u"EXTNAMES"));
  head->setNext(QeResBuf::newString(1, shortName).get());
  head->next()->setNext(QeResBuf::newString(2, full).get());
  head->next()->next()->setNext(qedbReadRoundTrip(object).get());
  qedbWriteRoundTrip(object, head.get());
}

void QeDbSymbolTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) return;
  QeResBufPtr before;
  QeResBufPtr at = chain;
  // Remembers the item before the marker, which is needed to unlink the three items from the
  // middle of the chain.
  while (at && !(at->restype() == 102 && at->getString() == u"EXTNAMES")) {
    before = at;
    at = at->next();
  }
  if (!at) return;
  QeResBufPtr saved = at->next();
  QeResBufPtr full = saved ? saved->next() : QeResBufPtr();
  // Thrown before the name or the chain is touched.
  if (!saved || saved->restype() != 1 || !full || full->restype() != 2) throw QeError_InvalidResBuf();
  QeResBufPtr rest = full->next();
  QeResBufPtr remaining = rest;
  // With items ahead of the marker, the chain keeps its head and skips the three. With the marker
  // at the head, what follows it becomes the chain, possibly nothing.
  if (before) {
    before->setNext(rest.get());
    remaining = chain;
  }
  // The full name returns only if the record still has its short one; a record renamed since keeps
  // its new name. Either way the saved names leave the chain. The member is assigned directly, so
  // the table has to be told that its order no longer holds.
  if (m_recordName == saved->getString()) {
    m_recordName = full->getString();
    if (QeDbSymbolTableImpl* table = qedbTableImpl(qedbTablesOpen(ownerIdOf(), QeDb::kForWrite, true).get()))
      table->setSorted(false);
  }
  qedbWriteRoundTrip(object, remaining.get());
  object->releaseEmptyExtensionDictionary();
}

void QeDbSymbolTableImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object), true, true);
       !it->done(); it->step(true, true)) {
    // Opened for write, since saving may rename the record.
    QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForWrite);
    if (!record) continue;  // a record a recover removed
    if (QeDbObjectImpl* impl = record->impl()) impl->saveRoundTripData(record.get(), saveArg, version);
  }
}

void QeDbSymbolTableImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object), true, true);
       !it->done(); it->step(true, true)) {
    QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForWrite);
    // A record that could not be read (a recover removed it) has nothing to restore.
    if (record) record->restoreAfterLoad(loadArg, version);
  }
}

// ---------------------------------------------------------------------------
// Cloning

bool QeDbSymbolTableRecordImpl::mangleName(int context, int mode, const QeString& baseName, int counter,
                                           const QeString& prefix) {
  // Through the name hooks: a block record is keyed by its full name, which
  // must change with the short one, or a mangling loop never ends.
  if (mode == 3 && context == 4) {
    // Prefix "SITE" and base "WALL" give "SITE|WALL"; the counter plays no part.
    setNameRaw(prefix + u"|" + baseName);
    return true;
  }
  // Strips a leading mark: in "$0$WALL" the second "$" is at index 2, and the text from index 3,
  // "WALL", becomes the name. A name without a second "$" stays as it is.
  if (mode == 5) {
    const QeString name = getName();
    if (name.length() > 0 && name[0] == u'$') {
      const int second = name.find(u'$', 1);
      if (second > 0) setNameRaw(name.mid(second + 1));
    }
    return true;
  }
  // "SITE", 0 and "WALL" give "SITE$0$WALL"; an empty prefix gives "$0$WALL", the form that mode 5
  // strips.
  QeString number;
  number.format(u"$%d$", counter);
  setNameRaw(prefix + number + baseName);
  return true;
}

namespace {
// The destination's nameless style of the same shape and big-font files.
QeDbObjectId namelessShapeStyleOf(const QeDbSymbolTable* table, const QeDbTextStyleRecord* style) {
  const QeString file = style->fileName(), bigFont = style->bigFontFileName();
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step()) {
    const QeDbObjectId id = it->getRecordId();
    // The style itself is passed over, so it cannot be found as its own match.
    if (id.isErasedOrNull() || id == style->objectId()) continue;
    QeDbObjectPtr object;
    if (id.openObject(object) != 0 || !object) continue;
    const auto* other = dynamic_cast<const QeDbTextStyleRecord*>(object.get());
    if (other && other->isShapeFile() && other->getName().isEmpty() && QeEqualNoCase(other->fileName().c_str(), file.c_str()) &&
        QeEqualNoCase(other->bigFontFileName().c_str(), bigFont.c_str()))
      return id;
  }
  return QeDbObjectId();
}

// A clone left out of its table takes the destination database as owner.
void keepOutOfTables(QeDbObject* record, QeDbIdMapping& idMap) {
  // A record without an object id keeps its owner, as does one whose mapping has no destination
  // database.
  QeDbDatabase* dest = idMap.destDb();
  if (dest && !record->objectId().isNull()) record->setOwnerId(dest->objectId());
}

// The source record stands for a record the destination has already.
void mapToExisting(QeDbIdPair& pair, const QeDbObjectId& existing, QeDbIdMapping& idMap, QeDbObject* record) {
  // The changed pair must be assigned to the mapping, so that the source's id leads to the
  // existing record from then on.
  pair.setValue(existing);
  pair.setCloned(false);
  idMap.assign(pair);
  keepOutOfTables(record, idMap);
}
}  // namespace

// Repeats the add until the record is in or a clash is settled. In modes 3 and 4 a clash maps
// nothing and answers false, so the caller can choose another name and call again. Mode 2 swaps
// identities with the existing record, and other modes map the source to it. True ends the
// callers' numbering loops.
bool qedbAppendRecordToTable(QeDbIdPair& pair, QeDbSymbolTable* table, QeDbIdMapping& idMap,
                             QeDbSymbolTableRecord* record) {
  for (;;) {
    try {
      table->add(record);
      return true;
    } catch (const QeError_DuplicateRecordName& dup) {
      const int mode = idMap.duplicateRecordCloning();
      if (mode == 2) {
        pair.setValue(dup.existingId());
        idMap.assign(pair);
        record->swapIdentityWith(dup.existingId(), false, false);
      } else if (mode != 3 && mode != 4) {
        mapToExisting(pair, dup.existingId(), idMap, record);
      }
      return false;
    } catch (const QeError& error) {
      // From here on only a missing name is dealt with; other errors go to the caller.
      if (error.code() != eQeEmptyRecordName) throw;
      // A shape file's style has no name and needs none: it is the same
      // style as one of the destination's for the same file, and is kept
      // nameless otherwise (a generated name would follow it back into its
      // own drawing as a new style).
      if (const auto* style = dynamic_cast<const QeDbTextStyleRecord*>(record); style && style->isShapeFile()) {
        const QeDbObjectId same = namelessShapeStyleOf(table, style);
        if (!same.isNull()) {
          mapToExisting(pair, same, idMap, record);
          return false;
        }
        if (qedbAddNamelessShapeStyle(table, record)) return true;
      }
      if (QeDbDatabase* orig = idMap.origDb())
        if (QeDbHostAppServices* host = orig->appServices()) host->warningObjectOnly(106, pair.key());
      // A record already in the table under the empty name serves for this one. The answer is true
      // although nothing was added, so callers try no further names.
      const QeDbObjectId empty = table->getIdAt(QeString(), false);
      if (!empty.isNull()) {
        mapToExisting(pair, empty, idMap, record);
        return true;
      }
      if (!record->objectId().isNull()) record->setOwnerId(QeDbObjectId());
      QeString generated;
      // The name is made from an id: the source's for an insert, otherwise the record's own if it
      // has one. The loop then adds again, and a clash on the generated name is handled like any
      // other.
      if (idMap.cloneContext() == QeDbCloneContext::kInsert) {
        generated = qedbAuditGeneratedName(idMap.destDb(), pair.key()) + u"_XREF";
      } else {
        const QeDbObjectId own = record->objectId();
        generated = qedbAuditGeneratedName(idMap.destDb(), own.isNull() ? pair.key() : own);
      }
      record->setName(generated);
    }
  }
}

void QeDbSymbolTableRecordImpl::appendToTableAndResolve(QeDbObject* object, QeDbIdPair& pair,
                                                        QeDbSymbolTable* table, QeDbIdMapping& idMap) {
  qedbAppendRecordToTable(pair, table, idMap, static_cast<QeDbSymbolTableRecord*>(object));
  // After a swap or a mapping the pair names another object than the one passed in, and it is that
  // object which gets the resolved flag.
  const QeDbObjectId cloneId = pair.value().isNull() ? object->objectId() : pair.value();
  // The record itself is open already; another clone target is opened.
  QeDbObjectPtr clone = cloneId == object->objectId() ? QeDbObjectPtr(object)
                                                      : qedbTablesOpen(cloneId, QeDb::kForWrite, false);
  if (QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(clone.get()))
    if (impl->recordFlags() & QeDbRecordFlags::kDependent)
      impl->setRecordFlags(impl->recordFlags() | QeDbRecordFlags::kResolved);
}

void QeDbSymbolTableRecordImpl::bindXrefName(QeDbObject* object, QeDbIdPair& source, QeDbIdMapping& idMap,
                                             QeDbIdMapping& resultMap) {
  // Starts as a mapping of the record to itself and is redirected below if another record has the
  // name.
  QeDbIdPair own(objectId(), objectId(), true, true);
  QeDbSymbolTableRecordPtr sourceRecord;
  sourceRecord = source.key().openObjectOrThrow(QeDb::kForRead, true);  // checked
  const QeString baseName = sourceRecord->getName();
  if (idMap.duplicateRecordCloning() == 3) {
    const QeString prefix = qedbSymbolTableRecordName(idMap.contextObjectId());
    // Tries "SITE$0$WALL", "SITE$1$WALL" and on; setName refuses a taken name by throwing, which
    // leads to the next counter.
    for (int counter = 0;; ++counter) {
      QeString name;
      name.format(u"%ls$%d$%ls", prefix.c_str(), counter, baseName.c_str());
      try {
        setName(object, name);
        break;
      } catch (const QeError_DuplicateRecordName&) {
      }
    }
  } else {
    try {
      // Takes the plain name if it is free. Otherwise the source's pair in idMap and the record's
      // own in resultMap both turn to the existing record, so either id leads there.
      setName(object, baseName);
    } catch (const QeError_DuplicateRecordName& dup) {
      source.setValue(dup.existingId());
      idMap.assign(source);
      own.setValue(dup.existingId());
      own.setCloned(false);
      keepOutOfTables(object, idMap);
    }
  }
  resultMap.assign(own);
}

namespace qedbrecord {

// With a context object the clone context chooses the naming; without one the duplicate mode does.
// An owner that is no table leaves the work to the base class, whose qualified call bypasses
// virtual dispatch.
void adoptClone(QeDbSymbolTableRecord* record, QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbSymbolTablePtr table = QeDbSymbolTablePtr::cast(owner);
  if (!table) {
    record->QeDbObject::adoptClone(pair, owner, idMap);
    return;
  }
  record->checkOpenForWrite(true, true);
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  if (!idMap.contextObjectId().isNull()) {
    switch (idMap.cloneContext()) {
      case QeDbCloneContext::kBind: {
        // Read once, ahead of the loop. Reading it again each turn would take the mangled name as
        // the base and give "SITE$1$SITE$0$WALL" instead of "SITE$1$WALL".
        const QeString base = impl->getName();
        const QeString prefix = qedbSymbolTableRecordName(idMap.contextObjectId());
        for (int counter = 0;; ++counter) {
          const bool mangled = impl->mangleName(3, 3, base, counter, prefix);
          if (qedbAppendRecordToTable(pair, table.get(), idMap, record) || !mangled) break;
        }
        break;
      }
      case QeDbCloneContext::kInsert:
        // Block id and name are set before the append, so the record joins the table under its
        // final name, such as "SITE|WALL".
        impl->setXrefBlockId(record, idMap.contextObjectId());
        impl->mangleName(4, 3, impl->getName(), 0, qedbSymbolTableRecordName(idMap.contextObjectId()));
        impl->appendToTableAndResolve(record, pair, table.get(), idMap);
        break;
      case QeDbCloneContext::kAppend:
        qedbAppendRecordToTable(pair, table.get(), idMap, record);
        break;
      default:
        break;
    }
    return;
  }
  switch (idMap.duplicateRecordCloning()) {
    case 4: {
      // Names run "$0$WALL", "$1$WALL" and on, made from the unmangled base. Mode 4 maps nothing
      // on a clash, so the record stays free for the next number.
      const QeString base = impl->getName();
      for (int counter = 0;; ++counter) {
        const bool mangled = impl->mangleName(idMap.cloneContext(), 4, base, counter, QeString());
        if (qedbAppendRecordToTable(pair, table.get(), idMap, record)) break;
        if (!mangled) {
          pair.setValue(table->getIdAt(base, false));
          keepOutOfTables(record, idMap);
          break;
        }
      }
      break;
    }
    case 5:
      // Takes off the mark that mode 4 put on. If the table already has "WALL", the append maps
      // the source to that record.
      impl->mangleName(idMap.cloneContext(), 5, impl->getName(), 0, QeString());
      qedbAppendRecordToTable(pair, table.get(), idMap, record);
      break;
    default:
      qedbAppendRecordToTable(pair, table.get(), idMap, record);
      break;
  }
}

}  // namespace qedbrecord
