/*
 * Checks block records and the block table and, when the audit is fixing, repairs them. A record's
 * audit looks at its markers, its entity list, its flags and its draw-order entry, and auditName
 * judges the short name alone. The table's audit works in two passes over the items: the first
 * notes the names that may stay, the second clears wrong entries and numbers the remaining records
 * around those names. The two layout slots come last, since their names are fixed. Both audits
 * gather their error count in a Reporter and hand it over once at the end.
 */
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbAuditController.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

#include <set>
#include <unordered_set>

namespace {

// An exact match: an object of a derived class fails it. A null object gives false, so callers may
// pass the result of an open that failed.
bool isExactly(const QeDbObject* object, QeRxClass* (*cls)()) {
  return object && cls && cls() && object->classDescriptor() == cls();
}

// May be called before each repair of the same object, as the upgrade is skipped once it is open
// for write.
void makeWritable(QeDbObject* object) {
  if (!object->isWriteEnabled()) object->upgradeToWrite();
  object->checkOpenForWrite(true, true);
}

// Adds a new marker of the class, owned by the record; null id when the
// class is not there.
QeDbObjectId createMarker(QeDbObject* record, QeRxClass* (*cls)()) {
  QeRxClass* markerClass = cls ? cls() : nullptr;
  if (!markerClass || !record->database()) return QeDbObjectId();
  QeDbObjectPtr marker;
  marker = markerClass->newInstance();
  if (!marker) return QeDbObjectId();
  return record->database()->addObject(marker.get(), record->objectId());
}

// The draw-order table class as the class registry knows it (null when it is
// not registered).
QeRxClass* sortentsClass() {
  QeRxDictionary* classes = RootClassDictionary();
  QeRxObjectPtr object = classes ? classes->objectByKey(QeString(u"AcDbSortentsTable")) : QeRxObjectPtr();
  return QeRxClass::cast(object.get()).get();
}

// Prints each error at once but only counts it. In a fixing run finish adds the same total as
// fixed, so it must run once, after the last check.
struct Reporter {
  QeDbObject* object;
  QeAuditInfo* audit;
  QeDbDatabase* db;
  int errors = 0;
  void operator()(const QeString& text, int validation, int defaultCode) {
    audit->printErrorForObject(object, text, qedbFormatMessage(db, validation), qedbFormatMessage(db, defaultCode));
    ++errors;
  }
  void finish() {
    audit->addErrorsFound(errors);
    if (audit->isFixing()) audit->addErrorsFixed(errors);
  }
};

}  // namespace

void QeDbBlockTableRecordImpl::audit(QeAuditInfo* audit) {
  QeDbSymbolTableRecordImpl::audit(audit);
  if (!audit) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  if (!self) return;
  QeDbDatabase* db = database();
  const bool fixing = audit->isFixing();
  Reporter report{self.get(), audit, db};

  // Block begin and block end markers.
  struct Marker {
    // Points at the record's own field, so a repair through it changes blockBegin or blockEnd
    // directly.
    QeDbObjectId* slot;
    QeRxClass* (*cls)();
    int missing, erased, foreignOwner;
  };
  for (const Marker& m : {Marker{&blockBegin, &qedbblockentity::blockBeginClass, 608, 609, 610},
                          Marker{&blockEnd, &qedbblockentity::blockEndClass, 611, 612, 613}}) {
    QeDbObjectPtr marker = qedbTablesOpen(*m.slot, QeDb::kForRead, true);
    if (marker && (!m.cls || isExactly(marker.get(), m.cls))) {
      // An erased marker of the right class is brought back, not replaced, so the slot keeps its
      // id. A marker of another class counts as missing and gets a successor.
      if (marker->isErased()) {
        report(qedbFormatMessage(db, m.erased), 497, 519);
        if (fixing) {
          QeDbObjectPtr writable = qedbTablesOpen(*m.slot, QeDb::kForWrite, true);
          if (writable) writable->setErased(false);
        }
      }
    } else {
      report(qedbFormatMessage(db, m.missing), 497, 515);
      if (fixing) {
        makeWritable(self.get());
        *m.slot = createMarker(self.get(), m.cls);
      }
    }
    // A null owner is not reported here. A marker that belongs to another object stays with that
    // object, and the slot gets a new marker owned by this record.
    if (marker && !marker->ownerId().isNull() && marker->ownerId() != objectId()) {
      report(qedbFormatMessage(db, m.foreignOwner, auditIdText(marker->ownerId()).c_str()), 497, 515);
      if (fixing) {
        makeWritable(self.get());
        *m.slot = createMarker(self.get(), m.cls);
      }
    }
  }

  // The entity list: an id listed twice, or an entity a block does not take.
  if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(self.get())) qedbblock::convertPendingEntityChain(record, audit);
  {
    // The pass also runs when nothing is fixed, as the messages come from it. The list A, B, A is
    // reported once and, in a fixing run, becomes A, B: the first place of an id wins.
    std::unordered_set<const QeDbStub*> seen;
    std::vector<QeDbObjectId> kept;
    kept.reserve(entities.size());
    bool dropped = false;
    for (const QeDbObjectId& id : entities) {
      // Erased ids stay without any test, so an entity that is unerased later still has its place
      // in the list.
      if (id.isErasedOrNull()) {
        kept.push_back(id);
        continue;
      }
      if (!seen.insert(id.stub()).second) {
        report(qedbFormatMessage(db, 687, auditIdText(id).c_str()), 497, 516);
        dropped = true;
        continue;
      }
      QeDbObjectPtr entity = qedbTablesOpen(id);
      // Only an entity that opens and is refused is dropped. One that does not open keeps its
      // entry.
      if (entity && !qedbblock::acceptsEntity(entity.get())) {
        QeRxClass* cls = entity->classDescriptor();
        report(qedbFormatMessage(db, 690, cls ? cls->className().c_str() : u""), 497, 516);
        dropped = true;
        continue;
      }
      kept.push_back(id);
    }
    if (fixing && dropped) {
      makeWritable(self.get());
      entities = std::move(kept);
    }
  }

  // The has-attribute-definitions flag against the entities.
  bool found = false;
  // Runs after the list repair, so in a fixing run a dropped entity no longer counts.
  for (const QeDbObjectId& id : entities) {
    if (id.isErasedOrNull()) continue;
    QeDbObjectPtr entity = qedbTablesOpen(id);
    if (isExactly(entity.get(), &qedbblockentity::attributeDefinitionClass)) {
      found = true;
      break;
    }
  }
  const bool flag = hasFlag(QeDbBlockFlags::kHasAttributeDefinitions);
  const bool modelSpace = db && objectId() == db->modelSpaceId();
  // Ordinary blocks and model space must have the flag equal to what the scan found. Any other
  // layout block must have it clear, whatever it holds, which agrees with appendEntity: it does
  // not raise the flag on a record with a layout id.
  if (layoutId.isNull() || modelSpace) {
    if (flag != found) {
      report(qedbFormatMessage(db, flag ? 632 : 631), 501, flag ? 511 : 512);
      if (fixing) {
        makeWritable(self.get());
        setFlag(QeDbBlockFlags::kHasAttributeDefinitions, !flag);
      }
    }
  } else if (flag) {
    report(qedbFormatMessage(db, 633), 511, 511);
    if (fixing) {
      makeWritable(self.get());
      setFlag(QeDbBlockFlags::kHasAttributeDefinitions, false);
    }
  }

  // The draw-order table must be one.
  if (QeDbObjectPtr xdict = qedbTablesOpen(extensionDictionary(), QeDb::kForRead, false)) {
    auto* dictionary = dynamic_cast<QeDbDictionary*>(xdict.get());
    if (!dictionary) throw QeError(eQeNotThatKindOfClass);
    const QeDbObjectId entryId = dictionary->getIdAt(QeString(u"ACAD_SORTENTS"));
    QeDbObjectPtr entry = qedbTablesOpen(entryId, QeDb::kForRead, false);
    QeRxClass* sortents = sortentsClass();
    // Derived classes pass. When the draw-order class is not registered there is nothing to
    // compare with, and the entry stays.
    if (entry && sortents && !entry->classDescriptor()->inheritsFrom(sortents)) {
      report(qedbFormatMessage(db, 614, auditIdText(entryId).c_str()), 497, 516);
      if (fixing) {
        makeWritable(xdict.get());
        dictionary->remove(entryId);
      }
    }
  }

  // The anonymous flag against the full name.
  const QeString name = fullName;
  // "*U12" must have the flag; "*" alone, "*Model_Space" and "*Paper_Space0" must not. Paper space
  // is compared by its first 12 characters because further paper spaces carry a number, while
  // model space must match as a whole.
  const bool expected = name.length() >= 2 && name[0] == u'*' &&
                        QeCompareNoCase(name.c_str(), u"*Model_Space") != 0 &&
                        !(name.length() >= 12 && QeCompareNoCase(name.left(12).c_str(), u"*Paper_Space") == 0);
  if (hasFlag(QeDbBlockFlags::kAnonymous) != expected) {
    report(qedbFormatMessage(db, 616, u"<Invalid Anonymous Flag>", name.c_str()), 497, expected ? 512 : 511);
    if (fixing) {
      makeWritable(self.get());
      setFlag(QeDbBlockFlags::kAnonymous, expected);
    }
  }
  report.finish();
}

// Cuts a short name to its two-character kind: "*U12" becomes "*U", and "*MX" or "*P", being
// neither layout name, becomes "*N". As setNameRaw puts the result in the full name too, the
// record then has no number, and a table audit that follows gives it one.
void QeDbBlockTableRecordImpl::auditName(QeDbObject* record, QeAuditInfo* audit) {
  QeDbSymbolTableRecordImpl::auditName(record, audit);
  if (!audit) return;
  const QeString name = shortName();
  if (name.length() < 2 || name[0] != u'*') return;
  QeString corrected;
  const char16_t kind = name[1];
  if (kind == u'M' || kind == u'm') {
    if (QeCompareNoCase(name.c_str(), u"*Model_Space") != 0) corrected = u"*N";
  } else if (kind == u'P' || kind == u'p') {
    if (QeCompareNoCase(name.c_str(), u"*Paper_Space") != 0) corrected = u"*N";
  } else if (name.length() > 2) {
    corrected = name.left(2);
  }
  if (corrected.isEmpty()) return;
  QeDbDatabase* db = database();
  audit->printErrorForObject(record, qedbFormatMessage(db, 618), qedbFormatMessage(db, 497), corrected);
  audit->addErrorsFound(1);
  if (!audit->isFixing()) return;
  makeWritable(record);
  setNameRaw(corrected);
  audit->addErrorsFixed(1);
}

namespace {
// The full name is the short name and a number, as loading and numbering
// make it, and nothing asks for a new one.
bool qedbAuditNumberedNameIsSound(const QeDbBlockTableRecordImpl* record) {
  const QeString name = record->shortName();
  const QeString& full = record->fullName;
  // The short name "*U" with the full name "*U7" is sound. "*U" with "*U", or "*U7" with "*U7", is
  // not.
  if (record->hasState(QeDbBlockState::kNameNeedsNumber) || name.length() != 2 || name[0] != u'*' ||
      full.length() <= 2 || full.left(2) != name)
    return false;
  for (int i = 2; i < full.length(); ++i)
    if (full[i] < u'0' || full[i] > u'9') return false;
  return true;
}
}  // namespace

void QeDbBlockTableImpl::audit(QeAuditInfo* audit) {
  QeDbSymbolTableImpl::audit(audit);
  if (!audit) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  if (!self) return;
  QeDbDatabase* db = database();
  const bool fixing = audit->isFixing();
  Reporter report{self.get(), audit, db};
  auto& list = items();
  // The names the repair keeps (the first holder of a name keeps it), so that
  // a record it numbers takes a free number, never a name another one holds.
  std::set<QeString, QeLessNoCase> held;
  std::vector<bool> keepsName(list.size(), false);
  if (fixing)
    for (size_t i = 0; i < list.size(); ++i) {
      const QeDbObjectId id = list[i];
      if (id.isErasedOrNull() || id == modelSpaceId() || id == paperSpaceId()) continue;
      QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, true);
      const QeDbBlockTableRecordImpl* record = qedbBlockImpl(object.get());
      // The set ignores case, so of two records named "*U7" and "*u7" the first keeps its name and
      // the second is numbered again.
      if (record && qedbAuditNumberedNameIsSound(record)) keepsName[i] = held.insert(record->fullName).second;
    }
  for (size_t i = 0; i < list.size(); ++i) {
    const QeDbObjectId id = list[i];
    if (id.isErasedOrNull()) continue;
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, true);
    QeDbBlockTableRecordImpl* record = qedbBlockImpl(object.get());
    QeString text;
    // The layout records have slots of their own, so finding one among the items is an error, as
    // is an item that is no block record.
    if (record && id == modelSpaceId())
      text = qedbFormatMessage(db, 615, u"*Model_Space");
    else if (record && id == paperSpaceId())
      text = qedbFormatMessage(db, 615, u"*Paper_Space");
    else if (!record)
      text = qedbFormatMessage(db, 685, (object ? auditObjectText(object.get()) : auditIdText(id)).c_str());
    if (!text.isEmpty()) {
      report(text, 497, 516);
      if (fixing) {
        if (!self->isWriteEnabled()) self->upgradeToWrite();
        // The entry becomes null and is not removed: anonymous names carry item indexes, and a
        // removal would shift the later ones.
        list[i] = QeDbObjectId();
        auto& index = sortedIndex();
        for (size_t p = 0; p < index.size(); ++p)
          if (index[p] == i) {
            index.erase(index.begin() + static_cast<std::ptrdiff_t>(p));
            break;
          }
      }
      continue;
    }
    if (fixing) {
      // A sound anonymous name keeps the number its file gave it: a repair
      // must not rename the blocks of a sound drawing.
      if (!keepsName[i]) {
        // At index 5 a record "*U" becomes "*U5", or "*U6" when "*U5" is held. Ordinary names come
        // this way too, and renumber then just copies the short name to the full one.
        record->renumber(static_cast<int>(i), db ? db->loadedFileVersion() : QeDbVersion::kCurrent, &held);
        held.insert(record->fullName);
      }
      makeWritable(object.get());
      // registerBlockReference fills the list again. The note about the emptied list lets it find
      // duplicates in a set without searching the list.
      record->blockReferences.clear();
      qedbAuditEmptiedList(&record->blockReferences);
    }
  }
  // Full names may have changed above, so the order of the name index can no longer be relied on.
  setSorted(false);
  // Drawings loaded from AC1009 or earlier may still use the names with the dollar sign.
  const bool legacy = db && db->loadedFileVersion() <= QeDbVersion::kAC1009;
  struct Slot {
    QeDbObjectId id;
    const char16_t* name;
    const char16_t* legacyName;
  };
  for (const Slot& slot : {Slot{modelSpaceId(), u"*Model_Space", u"$MODEL_SPACE"},
                           Slot{paperSpaceId(), u"*Paper_Space", u"$PAPER_SPACE"}}) {
    // A missing layout record is reported by the database's header audit.
    if (slot.id.isNull()) continue;
    QeDbObjectPtr object = slot.id.openObjectOrThrow(QeDb::kForRead, true);
    QeDbBlockTableRecordImpl* record = qedbBlockImpl(object.get());
    if (!record) throw QeError(eQeNotThatKindOfClass);
    if (fixing) {
      makeWritable(object.get());
      record->blockReferences.clear();
      qedbAuditEmptiedList(&record->blockReferences);
    }
    const bool ok = QeCompareNoCase(record->fullName.c_str(), slot.name) == 0 ||
                    (legacy && QeCompareNoCase(record->fullName.c_str(), slot.legacyName) == 0);
    if (!ok) {
      report(qedbFormatMessage(db, 616, slot.name, record->fullName.c_str()), 497, 518);
      if (fixing) {
        makeWritable(object.get());
        record->setNameRaw(QeString(slot.name));
      }
    }
  }
  report.finish();
}
