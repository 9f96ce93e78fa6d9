/*
 * Keeps an entity's dimension-variable overrides in its ACAD extended data, as the string DSTYLE,
 * an opening brace, pairs of a 1070 group code and a value item, and a closing brace. Single reads
 * look for the pair first and then turn to the dimension style; the whole-set functions either lay
 * the pairs over a copy of the style or rebuild the section from what differs from it. Writers
 * edit the item chain in memory and hand it back through store(), without which the entity keeps
 * its old data. The walks step from key to value to key, so keys and values must alternate
 * strictly from the brace on. The typed accessors at the end are generated by a macro over these
 * functions, and the audit reports and repairs sections that break the layout.
 */
#include "database/dimensions/QeDimOverrides.h"

#include <type_traits>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDxfGroupCodes.h"

namespace {

const QeString kAcad(u"ACAD");

// The restype is tested first, so the string is only asked of 1002 items, the control strings of
// extended data.
bool isBrace(const QeResBuf* rb, const char16_t* brace) {
  return rb->restype() == 1002 && rb->getString() == QeString(brace);
}

QeResBufPtr acadChain(const QeDbObject* entity) { return entity ? entity->xdataFor(kAcad) : QeResBufPtr(); }

// The key item of `code` after the brace, or null; stops at the first item
// that is no key, and at a key without a value.
QeResBufPtr findKey(const QeResBufPtr& brace, int code) {
  // Steps over two items at a time, so a value that is itself a 1070 item is never taken for a
  // key. With pairs 271=2, 147=0.5 and a search for 147, the first pass compares 271, skips the 2
  // and lands on 147. The test for a following item in the body is what makes the double step
  // possible.
  for (QeResBufPtr item = brace ? brace->next() : QeResBufPtr(); item; item = item->next()->next()) {
    if (!item->next() || item->restype() != 1070) return QeResBufPtr();
    if (item->getInt16() == code) return item;
  }
  return QeResBufPtr();
}

// A style id that does not open as a style stands for the database's first.
QeDbObjectPtr openStyle(const QeDbObjectId& styleId, QeDbDatabase* fallback) {
  QeDbObjectPtr object;
  if (!styleId.isNull() && styleId.openObject(object, QeDb::kForRead) == 0 && qedbDimStyle(object.get()))
    return object;
  // Drops whatever the failed attempt left behind, such as an opened object that is no dimension
  // style, before the fallback is tried.
  object = QeDbObjectPtr();
  const QeDbObjectId first = qedbFirstDimStyleId(fallback);
  // An empty table leaves the caller to the measurement's defaults.
  if (first.isNull()) return object;
  if (first.openObject(object, QeDb::kForRead) != 0) return QeDbObjectPtr();
  // The fallback is stricter than the given id: a first entry of the wrong class throws, while one
  // that does not open gives null.
  if (!qedbDimStyle(object.get())) throw QeError(eQeNotThatKindOfClass);
  return object;
}

void store(QeDbObject* entity, const QeResBufPtr& chain) { entity->setExtendedData(chain.get()); }

}  // namespace

// Returns the brace and not the word before it, because the pairs start right behind the brace and
// a new pair is linked in there. Null means there are no overrides to read.
QeResBufPtr findDstyleSection(const QeResBufPtr& chain) {
  for (QeResBufPtr item = chain; item; item = item->next())
    if (isBrace(item.get(), u"{")) return item;
  return QeResBufPtr();
}

// Returns the value item, still linked to the rest of the chain, not the key. Null covers a
// missing entity, no ACAD data, no section and no such key alike.
QeResBufPtr findDimVarOverride(const QeDbObject* entity, int code) {
  QeResBufPtr key = findKey(findDstyleSection(acadChain(entity)), code);
  return key ? key->next() : QeResBufPtr();
}

// The variable comes from the style alone; overrides are not consulted. Null is returned when no
// style could be opened, even through the fallback to the database's first.
QeResBufPtr readDimStyleVariable(const QeDbObjectId& styleId, int code, QeDbDatabase* database) {
  QeDbObjectPtr style = openStyle(styleId, database);
  QeDbDimStyleRecord* record = qedbDimStyle(style.get());
  return record ? record->dimStyleImpl()->getByGroupCode(code) : QeResBufPtr();
}

QeResBufPtr readDimVarOverride(const QeDbObjectId& styleId, int code, const QeDbObject* entity) {
  if (QeResBufPtr value = findDimVarOverride(entity, code)) return value;
  return readDimStyleVariable(styleId, code, entity ? entity->database() : nullptr);
}

// Replaces the value of an existing pair, or adds a pair, creating the section and even the 1001
// head when they are missing. A null value throws before anything is touched; taking an override
// away is the job of removeDimVarOverride.
void writeDimVarOverride(QeDbObject* entity, int code, const QeResBuf* value) {
  if (!value) throw QeError_InvalidResBuf();
  QeResBufPtr chain = acadChain(entity);
  if (!chain) chain = QeResBuf::newString(1001, kAcad);
  QeResBufPtr brace = findDstyleSection(chain);
  if (brace) {
    if (QeResBufPtr key = findKey(brace, code)) {
      key->next()->assignFrom(value);
      store(entity, chain);
      return;
    }
  } else {
    QeResBufPtr word = QeResBuf::newString(1000, QeString(u"DSTYLE"));
    brace = QeResBuf::newString(1002, QeString(u"{"));
    QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
    // Linked from the back to the front: the closing brace takes over whatever followed the 1001
    // head before the head is pointed at the new section. The other way round, the other ACAD data
    // would drop out of the chain.
    close->setNext(chain->next().get());
    brace->setNext(close.get());
    word->setNext(brace.get());
    chain->setNext(word.get());
  }
  // A new pair goes directly behind the brace, ahead of the older ones: writing 147 into { 40 1.0
  // } gives { 147 0.5 40 1.0 }. The value is put into an item of its own, since the links set next
  // must not alter the caller's chain.
  QeResBufPtr key = QeResBuf::newInt16(1070, static_cast<std::int16_t>(code));
  QeResBufPtr item = QeResBuf::createObject();
  item->assignFrom(value);
  item->setNext(brace->next().get());
  key->setNext(item.get());
  brace->setNext(key.get());
  store(entity, chain);
}

// Walks with `previous` on the item before the current key, first the brace and then the last
// value passed, so that a pair can be unlinked by a single setNext. A missing section or key
// leaves the entity unwritten. Removing the last pair leaves an empty section behind, which reads
// as no override.
void removeDimVarOverride(QeDbObject* entity, int code) {
  QeResBufPtr chain = acadChain(entity);
  QeResBufPtr previous = findDstyleSection(chain);
  if (!previous) return;
  for (QeResBufPtr item = previous->next(); item && item->next(); item = previous->next()) {
    // Only a closing brace may stand where a key is expected; another item there means the pairs
    // have lost their alternation, and the walk cannot tell keys from values any more.
    if (item->restype() != 1070) {
      if (isBrace(item.get(), u"}")) return;
      throw QeError(eQeBadDxfSequence);
    }
    QeResBufPtr value = item->next();
    if (item->getInt16() == code) {
      previous->setNext(value->next().get());
      store(entity, chain);
      return;
    }
    previous = value;
  }
}

// These tests ask only whether a pair is present. An override that repeats the style's own value
// still counts.
bool hasDimatfitOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 289).isNull(); }
bool hasDimldrblkOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 341).isNull(); }
bool hasDimsoxdOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 175).isNull(); }
bool hasDimtixOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 174).isNull(); }
bool hasDimtmoveOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 279).isNull(); }
bool hasDimtoflOverride(const QeDbObject* entity) { return !findDimVarOverride(entity, 172).isNull(); }

// ---------------------------------------------------------------------------
// Whole sets

namespace {
QeDbDimStyleTableRecordImpl* containerImpl(const QeDbDimStyleTableRecord* record) {
  QeDbDimStyleRecord* style = qedbDimStyle(record);
  if (!style) throw QeError(eQeNotThatKindOfClass);
  return style->dimStyleImpl();
}
}  // namespace

// Fills the container with the style's values and then lays the entity's pairs over them. A null
// style id stands for the first style of the entity's database, but an id that is given and does
// not open gets no such substitute: the overrides then fall on what the container already held.
// The container must be open for write.
int applyDimVarOverrides(const QeDbObjectId& givenStyleId, const QeDbObject* entity,
                         QeDbDimStyleTableRecord* container) {
  container->checkOpenForWrite(true, true);
  QeDimensionInfo& block = *containerImpl(container);
  QeDbObjectId styleId = givenStyleId;
  QeDbDatabase* db = styleId.database();
  if (styleId.isNull()) {
    db = entity ? entity->database() : nullptr;
    if (db) styleId = qedbFirstDimStyleId(db);
  }
  QeDbObjectPtr style;
  if (!styleId.isNull() && styleId.openObject(style, QeDb::kForRead) == 0 && style) {
    QeDbDimStyleRecord* record = qedbDimStyle(style.get());
    if (!record) throw QeError(eQeNotThatKindOfClass);
    // The cast limits the assignment to the dimension variables, so the rest of the container's
    // record stays as it is.
    block = static_cast<const QeDimensionInfo&>(*record->dimStyleImpl());
  }
  int result = 0;
  QeResBufPtr brace = findDstyleSection(acadChain(entity));
  if (!brace) return result;
  for (QeResBufPtr item = brace->next(); item && item->restype() == 1070;) {
    const int code = item->getInt16();
    QeResBufPtr value = item->next();
    // A value of the wrong type is noted in the result and the walk goes on, so one bad pair does
    // not cost the entity its remaining overrides. Other errors pass to the caller.
    try {
      block.setByGroupCode(code, value.get(), db);
    } catch (const QeError_InvalidResBuf&) {
      result = eQeInvalidDimStyleResBuf;
    }
    if (!value) break;
    item = value->next();
  }
  return result;
}

// The container is filled even when a pair was bad; the host then gets one warning for the entity,
// however many pairs failed.
void resolveDimStyleData(const QeDbObjectId& styleId, const QeDbObject* entity, QeDbDimStyleTableRecord* container) {
  const int result = applyDimVarOverrides(styleId, entity, container);
  if (result == 0) return;
  QeDbDatabase* db = styleId.isNull() ? (entity ? entity->database() : nullptr) : styleId.database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
    host->warningObjectOnly(result, entity ? entity->objectId() : QeDbObjectId());
}

namespace {

// The value item of a variable as an override carries it.
QeResBufPtr overrideItem(const QeDimensionInfo& block, int index) {
  return block.getByGroupCode(QeDimVar::table()[index].groupCode);
}

// Compares one variable in the form its kind is stored in. Kinds without a case of their own are
// compared as numbers.
bool differs(const QeDimensionInfo& a, const QeDimensionInfo& b, int index) {
  using QeDimVar::Kind;
  switch (QeDimVar::table()[index].kind) {
    case Kind::Text: return a.textAt(index) != b.textAt(index);
    case Kind::Id: return a.idAt(index) != b.idAt(index);
    case Kind::Color: return a.colorAt(index) != b.colorAt(index);
    case Kind::Real: {
      const double x = a.numberAt(index), y = b.numberAt(index);
      // Exact: two NaNs are the same value here.
      return !(x == y || (x != x && y != y));
    }
    default: return a.numberAt(index) != b.numberAt(index);
  }
}

}  // namespace

// Makes the entity's section hold exactly the variables in which the record differs from the
// style. The style must open here, without a fallback to the first one, because the differences
// mean nothing against another base.
void writeDimStyleOverrides(const QeDbObjectId& styleId, QeDbObject* entity, const QeDbDimStyleTableRecord* record) {
  record->checkOpenForRead();
  const QeDimensionInfo& values = *containerImpl(record);
  QeDbObjectPtr style;
  const int rc = styleId.openObject(style, QeDb::kForRead);
  if (rc != 0) throw QeError(static_cast<QeResult>(rc));
  QeDbDimStyleRecord* styleRecord = qedbDimStyle(style.get());
  if (!styleRecord) throw QeError(eQeNotThatKindOfClass);
  const QeDimensionInfo& base = *styleRecord->dimStyleImpl();

  QeResBufPtr chain = acadChain(entity);
  const bool hadData = !chain.isNull();
  if (chain) {
    // The first section leaves, up to its "}" (or to the end without one).
    QeResBufPtr before = chain;
    // Runs with `before` one item behind, so the old section can be cut out while the ACAD data in
    // front of it and behind its closing brace stays linked.
    for (QeResBufPtr item = chain->next(); item; before = item, item = item->next()) {
      if (item->restype() != 1000 || item->getString() != QeString(u"DSTYLE")) continue;
      QeResBufPtr end = item;
      while (end && !isBrace(end.get(), u"}")) end = end->next();
      before->setNext(end ? end->next().get() : nullptr);
      break;
    }
  }
  // The new section is built apart from the chain, with `last` on its tail, and linked in only if
  // at least one variable differs. Pairs follow the order of the variable table.
  QeResBufPtr head = QeResBuf::newString(1000, QeString(u"DSTYLE"));
  QeResBufPtr last = QeResBuf::newString(1002, QeString(u"{"));
  head->setNext(last.get());
  int pairs = 0;
  for (int index = 0; index < QeDimVar::kCount; ++index) {
    if (!differs(values, base, index)) continue;
    QeResBufPtr key = QeResBuf::newInt16(1070, static_cast<std::int16_t>(QeDimVar::table()[index].groupCode));
    QeResBufPtr value = overrideItem(values, index);
    last->setNext(key.get());
    key->setNext(value.get());
    last = value;
    ++pairs;
  }
  if (pairs > 0) {
    QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
    last->setNext(close.get());
    if (!chain) chain = QeResBuf::newString(1001, kAcad);
    close->setNext(chain->next().get());
    chain->setNext(head.get());
  }
  // Data that existed is stored even when no variable differs, since otherwise the old section,
  // cut only from the chain in memory, would survive on the entity.
  if (pairs > 0 || hadData) store(entity, chain);
}

// ---------------------------------------------------------------------------
// Audit

namespace {

// How a pair's value is read for its variable.
enum class ValueKind { None, Text, Real, Int16, Bool, Byte, Color, Id };

// Maps a group code to the type its value must have, for the audit. Code 147 falls in 140 to 148
// and is a real; 279 falls in 271 to 280 and is a 16-bit integer. None marks a code that is not
// read, whose value the audit then accepts whatever its type.
ValueKind kindOfCode(int code) {
  if (code == 3 || code == 4 || code == 296 || code == 298) return ValueKind::Text;
  if ((code >= 40 && code <= 50) || (code >= 140 && code <= 148) || code == 295 || code == 297) return ValueKind::Real;
  if (code == 69 || code == 77 || code == 79 || code == 90 || code == 171 || code == 179 ||
      (code >= 271 && code <= 280) || code == 289 || code == 371 || code == 372)
    return ValueKind::Int16;
  if ((code >= 71 && code <= 76) || code == 170 || (code >= 172 && code <= 175) || code == 281 || code == 282 ||
      code == 288 || code == 290 || code == 294)
    return ValueKind::Bool;
  if (code == 78 || (code >= 283 && code <= 286)) return ValueKind::Byte;
  if (code == 70 || (code >= 176 && code <= 178)) return ValueKind::Color;
  if (code >= 340 && code <= 347) return ValueKind::Id;
  return ValueKind::None;
}

// Reads the value as its kind would: QeError_InvalidResBuf for a wrong type,
// a plain QeError for a colour that is neither colour nor index.
void readAs(ValueKind kind, const QeResBuf* value) {
  switch (kind) {
    case ValueKind::Text: value->getString(); break;
    case ValueKind::Real: value->getDouble(); break;
    case ValueKind::Int16:
    case ValueKind::Byte: value->getInt16(); break;
    case ValueKind::Bool:
      // A flag may come as a 290 item, the DXF boolean, or as a 16-bit integer.
      if (value->restype() != 290) value->getInt16();
      break;
    case ValueKind::Color:
      if (value->restype() != QeResBufCode::kColor) {
        if (groupCodeValueType(value->restype()) != DxfValueType::Int16) throw QeError(eQeInvalidResBuf);
        value->getInt16();
      }
      break;
    case ValueKind::Id: value->getHandle(); break;
    case ValueKind::None: break;
  }
}

// The repair value of a code for the drawing's measurement.
QeResBufPtr repairItem(ValueKind kind, int code, bool metric) {
  // A code without a row in the variable table is repaired to 0. Text becomes empty, an id becomes
  // an empty handle and a colour becomes index 0, whatever defaults the row holds.
  const QeDimVar::Info* row = QeDimVar::byGroupCode(code);
  const double def = row ? (metric ? row->metricDefault : row->imperialDefault) : 0.0;
  switch (kind) {
    case ValueKind::Text: return QeResBuf::newString(1000, QeString());
    case ValueKind::Real: return QeResBuf::newDouble(1040, def);
    case ValueKind::Id: {
      QeResBufPtr rb = QeResBuf::newWithRestype(1005);
      rb->setHandle(QeDbHandle());
      return rb;
    }
    case ValueKind::Color: return QeResBuf::newInt16(1070, 0);
    default: return QeResBuf::newInt16(1070, static_cast<std::int16_t>(def));
  }
}

}  // namespace

// Walks the pairs, reports each bad one and, when fixing, mends the chain in memory and writes it
// back once at the end. An entity without ACAD data, or one that does not open, is passed over
// silently.
void auditDimStyleOverrides(QeAuditInfo* auditInfo, const QeDbObjectId& entityId) {
  if (!auditInfo) return;
  QeDbObjectPtr entity;
  if (entityId.openObject(entity, QeDb::kForRead) != 0 || !entity) return;
  QeResBufPtr chain = acadChain(entity.get());
  if (!chain) return;
  QeDbDatabase* db = entityId.database();
  const bool metric = db && db->getMEASUREMENT() != 0;
  const bool fixing = auditInfo->isFixing();
  int errors = 0;
  bool cut = false;
  // Used where the pairs cannot be followed or a value cannot be mended. When fixing, everything
  // behind the head of the ACAD chain goes, not just the pair at fault, and `cut` stops the walk,
  // whose items are no longer part of the chain.
  auto removed = [&]() {
    ++errors;
    auditInfo->printErrorForObject(entity.get(), qedbFormatMessage(db, 648), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 516));
    if (fixing) {
      chain->setNext(nullptr);
      cut = true;
    }
  };
  auto badValue = [&](int code) {
    ++errors;
    auditInfo->printErrorForObject(entity.get(), qedbFormatMessage(db, 647, code), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 514));
  };
  QeResBufPtr brace;
  try {
    brace = findDstyleSection(chain);
  } catch (const QeError&) {
    removed();
  }
  // The item the key follows: the brace, then the value before it.
  QeResBuf* before = brace.get();
  // A key that is not 1070 ends the walk, which is how the closing brace is normally met.
  for (QeResBufPtr key = brace ? brace->next() : QeResBufPtr(); key && key->restype() == 1070 && !cut;) {
    const int code = key->getInt16();
    QeResBufPtr value = key->next();
    if (!value) {
      removed();
      break;
    }
    const ValueKind kind = kindOfCode(code);
    // A key right before the closing brace has lost its value: the brace
    // still closes the section, and a repair goes in before it.
    if (isBrace(value.get(), u"}")) {
      badValue(code);
      if (fixing) {
        if (kind == ValueKind::None) {
          // No value to put back for a code that is not read: the key goes.
          before->setNext(value.get());
        } else {
          // The repair goes between the key and the brace: { 40 } becomes { 40 d }, with d the
          // default of code 40 for the drawing's measurement.
          QeResBufPtr repaired = repairItem(kind, code, metric);
          repaired->setNext(value.get());
          key->setNext(repaired.get());
        }
      }
      break;
    }
    try {
      readAs(kind, value.get());
    } catch (const QeError_InvalidResBuf&) {
      badValue(code);
      if (fixing) {
        QeResBufPtr repaired = repairItem(kind, code, metric);
        repaired->setNext(value->next().get());
        key->setNext(repaired.get());
        // The walk continues from the replacement, so `before` and the next key are taken from the
        // item that is now in the chain.
        value = repaired;
      }
    } catch (const QeError&) {
      // Fixing cuts the data and ends the walk; a check goes on to report
      // whatever else is wrong.
      removed();
    }
    before = value.get();
    key = value->next();
  }
  if (errors == 0) return;
  auditInfo->addErrorsFound(errors);
  if (!fixing) return;
  // The reading reference is released before the same entity is opened for write. Errors count as
  // fixed only after the chain has been stored, so an entity that cannot be opened for write adds
  // to the errors found alone.
  entity = QeDbObjectPtr();
  QeDbObjectPtr writable;
  if (entityId.openObject(writable, QeDb::kForWrite) != 0 || !writable) return;
  store(writable.get(), chain);
  auditInfo->addErrorsFixed(errors);
}

// ---------------------------------------------------------------------------
// Id overrides

namespace {

// Writes an id override as a 1005 handle item. A null id still writes a pair, with an empty
// handle: it hides the style's value, whereas removing the pair would let that value show again.
void setIdOverride(QeDbObject* entity, int index, const QeDbObjectId& id, bool validate) {
  // An override may always clear a variable, even outside a database.
  if (validate && !entity->isBeingUndone() && !id.isNull()) qedimCheckTableId(entity->database(), index, id);
  QeResBufPtr item = QeResBuf::newWithRestype(1005);
  item->setHandle(id.isNull() ? QeDbHandle() : id.handle());
  // The arrowheads given by name give way.
  if (index == QeDimVar::kDIMBLK || index == QeDimVar::kDIMBLK1 || index == QeDimVar::kDIMBLK2)
    removeDimVarOverride(entity, 5 + index - QeDimVar::kDIMBLK);
  writeDimVarOverride(entity, QeDimVar::table()[index].groupCode, item.get());
}

}  // namespace

void setDimblkOverride(QeDbObject* e, const QeDbObjectId& id, bool v) { setIdOverride(e, QeDimVar::kDIMBLK, id, v); }
void setDimblk1Override(QeDbObject* e, const QeDbObjectId& id, bool v) { setIdOverride(e, QeDimVar::kDIMBLK1, id, v); }
void setDimblk2Override(QeDbObject* e, const QeDbObjectId& id, bool v) { setIdOverride(e, QeDimVar::kDIMBLK2, id, v); }
void setDimldrblkOverride(QeDbObject* e, const QeDbObjectId& id, bool v) {
  setIdOverride(e, QeDimVar::kDIMLDRBLK, id, v);
}
void setDimtxstyOverride(QeDbObject* e, const QeDbObjectId& id, bool v) {
  setIdOverride(e, QeDimVar::kDIMTXSTY, id, v);
}
void setDimltypeOverride(QeDbObject* e, const QeDbObjectId& id, bool v) {
  setIdOverride(e, QeDimVar::kDIMLTYPE, id, v);
}
void setDimltex1Override(QeDbObject* e, const QeDbObjectId& id, bool v) {
  setIdOverride(e, QeDimVar::kDIMLTEX1, id, v);
}
void setDimltex2Override(QeDbObject* e, const QeDbObjectId& id, bool v) {
  setIdOverride(e, QeDimVar::kDIMLTEX2, id, v);
}

// ---------------------------------------------------------------------------
// Per-variable accessors

namespace {

// The style's database wins over the entity's, which only serves when the style id is null.
QeDbDatabase* databaseOf(const QeDbObjectId& styleId, const QeDbObject* entity) {
  if (!styleId.isNull()) return styleId.database();
  return entity ? entity->database() : nullptr;
}

// Fills `block` with the variable's effective value: the pair, else the
// style's; a wrong type or nothing at all gives the measurement's default
// (with a warning to the host when there is a database).
void effectiveInto(QeDimensionInfo& block, int index, const QeDbObjectId& styleId, const QeDbObject* entity) {
  const int code = QeDimVar::table()[index].groupCode;
  QeDbDatabase* db = databaseOf(styleId, entity);
  if (index == QeDimVar::kDIMBLK || index == QeDimVar::kDIMBLK1 || index == QeDimVar::kDIMBLK2) {
    // Arrowheads: the pair, the legacy pair by name, the style; no default.
    if (QeResBufPtr value = findDimVarOverride(entity, code)) {
      block.setByGroupCode(code, value.get(), db);
    } else if (QeResBufPtr name = findDimVarOverride(entity, 5 + index - QeDimVar::kDIMBLK)) {
      // A name can only be turned into a block within a database; without one the arrowhead id is
      // null.
      block.setIdAt(index, db ? arrowheadBlockIdByName(db, name->getString()) : QeDbObjectId());
    } else if (QeResBufPtr styleValue = readDimStyleVariable(styleId, code, db)) {
      block.setByGroupCode(code, styleValue.get(), db);
    }
    return;
  }
  QeResBufPtr value = readDimVarOverride(styleId, code, entity);
  if (value) {
    // Only a wrong type leads on to the default; other errors pass to the caller. A pair of the
    // wrong type does not bring in the style's value, as readDimVarOverride has already chosen the
    // pair.
    try {
      block.setByGroupCode(code, value.get(), db);
      return;
    } catch (const QeError_InvalidResBuf&) {
    }
  }
  if (!db) return;
  if (QeDbHostAppServices* host = db->appServices())
    host->warningObjectOnly(eQeInvalidDimStyleResBuf, entity ? entity->objectId() : QeDbObjectId());
  // Metric drawings need the defaults set explicitly; otherwise the block keeps the values it was
  // constructed with.
  if (db->getMEASUREMENT() == 1) {
    QeDimensionInfo metric;
    metric.setDefaults(1);
    block = metric;
  }
}

// Ids take their own path because they are written as handles and displace legacy names. Numbers
// are range-checked only on request and not while the entity is being undone; text and colours are
// written unchecked.
template <class T>
void setOverride(QeDbObject* entity, int index, const T& value, bool validate) {
  if constexpr (std::is_same_v<T, QeDbObjectId>) {
    setIdOverride(entity, index, value, validate);
  } else {
    if constexpr (kQeDimIsNumber<T>)
      if (validate && !entity->isBeingUndone()) qedimCheckNumber(index, static_cast<double>(value));
    // The value passes through a scratch block so that getByGroupCode decides the item type, the
    // same way writeDimStyleOverrides forms its pairs.
    QeDimensionInfo block;
    if constexpr (kQeDimIsNumber<T>)
      block.setNumberAt(index, static_cast<double>(value));
    else if constexpr (std::is_same_v<T, QeString>)
      block.setTextAt(index, value);
    else
      block.setColorAt(index, value);
    writeDimVarOverride(entity, QeDimVar::table()[index].groupCode, overrideItem(block, index).get());
  }
}

}  // namespace

namespace QeDimOverrides {
// Defines a getter and a setter for one variable. The single token NAME picks the value type, the
// table index and the block member, so the three cannot drift apart: for DIMLWD they are
// QeDimVarType::DIMLWD, QeDimVar::kDIMLWD and m_DIMLWD. The type then selects the branch in
// setOverride at compile time.
#define QEDIM_X_DEFINE(NAME, getter, setter)                                             \
  QeDimVarType::NAME getter(const QeDbObjectId& styleId, const QeDbObject* entity) {     \
    QeDimensionInfo block;                                                               \
    effectiveInto(block, QeDimVar::k##NAME, styleId, entity);                            \
    return block.m_##NAME;                                                               \
  }                                                                                      \
  void setter(QeDbObject* entity, const QeDimVarType::NAME& value, bool validate) {      \
    setOverride(entity, QeDimVar::k##NAME, value, validate);                             \
  }
QEDIM_ACCESSOR_NAMES(QEDIM_X_DEFINE)
#undef QEDIM_X_DEFINE
}  // namespace QeDimOverrides
