#pragma once
// System variables by name: one dictionary of entries in the run-time's root
// dictionary ("QEDB_SYSVARDICT"), each holding the variable's get, set and
// conversion functions, and an empty "QEDB_SETVARDICT" beside it for
// per-variable formatters the evaluators look for.

#include <cstddef>
#include <cstdint>

#include "database/core/QeResBuf.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeRxDictionary;

class QeSysVarInfo : public QeRxObject {
public:
  using GetFn = QeResBufPtr (*)(const QeDbDatabase* database);
  using SetFn = void (*)(QeDbDatabase* database, const QeResBuf* value);
  // direction 1: shown form to stored form; 0: stored to shown. Rewrites the
  // buffer in place.
  using ConvertFn = void (*)(QeDbDatabase* database, QeResBuf* value, std::int32_t direction);

  // A new entry with all three functions null.
  static QeSmartPtr<QeSysVarInfo> createObject();

  GetFn getFn = nullptr;
  SetFn setFn = nullptr;  // null: read-only
  ConvertFn convertFn = nullptr;
};

// Creates both dictionaries in the root dictionary (replacing any stored
// before) and registers every header and dimension variable. A later entry
// under a name replaces an earlier one.
void qedbRegisterSysVarDictionaries();
// The registrars of the two families, in the order start-up calls them.
void qedbRegisterDimSysVars();
void qedbRegisterHeaderSysVars();
// USERS1..5, BINDTYPE, TDCREATE, TDUPDATE, UNDOMARKS: the application
// variables the database keeps or computes (the header registration ends
// with them).
void qedbRegisterDatabaseAppSysVars();
// Checks that the database takes a change of USERS1..5 (opcodes 268..272)
// or BINDTYPE (273) and records the value it holds for undo.
void qedbRecordAppVarChange(QeDbDatabase* database, std::int16_t opcode);
// The 58 application variables the host services keep (ATTREQ..MtMode).
void qedbRegisterHostAppSysVars();
// The variables that are no single header field (current space, layout,
// viewport, file, clock); they replace header entries of the same names.
void qedbRegisterComputedSysVars();
int qedbComputedSysVarCount();
// The editor event of a variable set by name: will-change, or changed.
void qedbFireSysVarEvent(QeDbDatabase* database, const QeString& name, bool changed);
// Removes both dictionaries; lookup raises eQeNotInitializedYet afterwards.
void qedbUnregisterSysVarDictionaries();
// Stores `info` under `name` (upper-cased) in the system-variable dictionary.
void qedbRegisterSysVar(const QeString& name, QeSysVarInfo* info);
// The same for a name of static text, which the dictionary may keep without a copy.
void qedbRegisterStaticSysVar(const char16_t* name, QeSysVarInfo* info);

// One variable of a registration table, and the registration of a table
// into entries that live as long as the program (`entries` holds `count`).
struct QeSysVarRow {
  const char16_t* name;
  QeSysVarInfo::GetFn get;
  QeSysVarInfo::SetFn set;
  QeSysVarInfo::ConvertFn convert;
};
void qedbRegisterSysVarRows(const QeSysVarRow* rows, QeStaticRxObject<QeSysVarInfo>* entries, std::size_t count);

// The system-variable dictionary, or null before start-up.
QeRxDictionary* qedbSysVarDictionary();
// The entry of a name (any letter case). Raises eQeNotInitializedYet
// before start-up and QeError_UnknownSysvar for a name no entry has.
QeSmartPtr<QeSysVarInfo> qedbSysVarInfo(const QeString& name);
// The value of a variable as its get function gives it; null for a null
// database.
QeResBufPtr qedbGetSysVarByName(const QeDbDatabase* database, const QeString& name);
