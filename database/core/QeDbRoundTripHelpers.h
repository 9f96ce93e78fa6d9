#pragma once
// The small pieces the header-variable restores and writers are built from:
// taking one round-trip xrecord, reporting an entry that cannot be applied,
// the value texts of the variable dictionary, storing a value in it only
// when it changed, and the recompose data record.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbObjectId.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGePoint2d.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObject;

// Builds a chain by its tail; an appended item may bring a chain of its own.
struct QeResBufChainBuilder {
  QeResBufPtr head, tail;
  void add(const QeResBufPtr& rb) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
    while (tail->nextPtr()) tail = tail->next();
  }
};

// The value item of a round-trip xrecord's data: the first item, or the one
// after a leading 280 marker that the writing program puts before it.
QeResBufPtr qedbRoundTripValue(const QeResBufPtr& chain);

// Takes the entry `name` out of a round-trip dictionary, before anything
// about it is checked. False when the dictionary has no such entry, or the
// entry does not open as an xrecord (it stays out, not erased). A record
// without a value of group code `code` raises eQeInvalidResBuf, out of the
// dictionary and not erased, `chain` holding its data. A good record is
// erased; `chain` then holds its whole data.
bool qedbTakeRoundTripXrecord(QeDbDictionary* dictionary, QeResBufPtr& chain, const QeString& name, int code);

// A round-trip entry that could not be applied: in a recover run an audit
// report ("Database header", System Variable "NAME", "Invalid", "Ignored"),
// and the entry erased when the audit fixes; otherwise a warning to the
// host naming the variable, and the entry erased. `entry` may be null.
void qedbReportRoundTripEntry(QeDbDatabase* database, const QeString& name, QeDbObject* entry);

// The leading base-10 integer of a text (blanks and a sign allowed, 0 when
// none), saturated to 32 bits.
std::int32_t qedbParseDecimalInt(const QeString& text);
// A transparency as the signed decimal of its raw 32-bit value, and back.
QeCmTransparency qedbTransparencyFromText(const QeString& text);
QeString qedbTransparencyToText(const QeCmTransparency& transparency);

// The entry of a variable in "AcDbVariableDictionary", opened in the mode
// (0 read, 1 write). `cache` holds the variable dictionary across calls of
// one run; in write mode a missing dictionary and a missing entry are
// created. Null in read mode when either is missing. 63 for an object of
// the wrong class.
QeDbDictionaryVarPtr qedbVariableDictionaryEntry(QeDbDatabase* database, QeDbDictionaryPtr& cache,
                                                  const QeString& name, int mode);

// Keeps a value in the entry `name`: an absent entry stands for `absent`,
// and the entry is written (created when missing) only when the value as
// the entry's text reads back differs from the new one.
void storeDictionaryVariableString(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                   const QeString& value, const QeString& absent);
void storeDictionaryVariableBool(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                 bool value, bool absent);
void storeDictionaryVariableInt(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                std::int32_t value, std::int32_t absent);
void storeDictionaryVariablePoint2d(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                    const QeGePoint2d& value, const QeGePoint2d& absent);
void storeDictionaryVariableDouble(QeDbDatabase* database, QeDbDictionaryPtr& cache, const QeString& name,
                                   double value, double absent);

// The 34 variables a down conversion keeps in the variable dictionary, in
// their order.
const char16_t* const* qedbRoundTripVariableNames(int* count);
// Removes their entries from the variable dictionary (not erased).
void qedbRemoveRoundTripVariables(QeDbDatabase* database);
// Erases the object of the id when it opens for write; quiet otherwise.
void qedbEraseObject(const QeDbObjectId& id);

// Undo recording of one object off for the life of the guard.
class QeDbUndoSuppressionGuard
{
public:
  explicit QeDbUndoSuppressionGuard(QeDbObject* object);
  ~QeDbUndoSuppressionGuard();
  QeDbUndoSuppressionGuard(const QeDbUndoSuppressionGuard&) = delete;
  QeDbUndoSuppressionGuard& operator=(const QeDbUndoSuppressionGuard&) = delete;

private:
  QeDbObject* m_object;
};

// The objects a down conversion decomposed, recorded in the xrecord
// "ACDB_RECOMPOSE_DATA" of the named-objects dictionary (90: 1, then one
// 330 per object); the record goes when there is none.
void qedbClearRecomposeIds(QeDbDatabase* database);
void qedbAddRecomposeId(QeDbDatabase* database, const QeDbObjectId& id);
void qedbWriteRecomposeData(QeDbDatabase* database);
bool qedbIsInRecomposeData(QeDbDatabase* database, const QeDbObjectId& id);
