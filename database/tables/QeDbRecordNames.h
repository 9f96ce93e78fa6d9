#pragma once
// Record names across file versions (the legacy form of names for release
// 14 and older files, unique-name counters, the "EXTNAMES" round trip),
// external-reference blocks as the record audits see them, and the
// attachment of cloned records to their tables.

#include <vector>

#include "database/tables/QeDbSymbolTableImpl.h"

// What the audits ask of a block record of an external reference.
struct QeDbXrefBlockInfo {
  bool isExternalReference = false;
  bool isOverlayReference = false;
  bool hasPath = false;
  bool isResolved = false;
};
// False when the object is no block record.
bool qedbQueryXrefBlock(const QeDbObject* block, QeDbXrefBlockInfo& info);

// The code-page id of a database's drawing text: its DWGCODEPAGE (30,
// "ansi_1252", without a database).
int qedbDatabaseCodePage(const QeDbDatabase* db);

// Legacy form: "*" kept in front; units the code page cannot hold and
// units that are neither alphanumeric nor "$", "-", "_", "|" become "_";
// then upper case.
QeString qedbLegacyRecordName(const QeString& name, int codePage);
// The next value of a base-36 counter ("Z" -> "00"); eQeOutOfRange
// past seven digits.
QeString qedbNextUniqueCounter(const QeString& counter);
// The name changed until no live record of the record's table holds it.
QeString qedbMakeUniqueRecordName(const QeDbObject* record, const QeString& name, int codePage);

// Marks the xref block of each live dependent record of 32 or more units
// (stub mark 0x10) and lists every block once.
void qedbCollectLongNameXrefBlocks(const QeDbSymbolTable* table, std::vector<QeDbObjectId>& blocks);
void qedbMarkLongNameXrefBlock(const QeDbSymbolTableRecord* record, std::vector<QeDbObjectId>& blocks);

// Adds a text style of a shape file without a name (false for any other
// record): the table keeps such styles by id only.
bool qedbAddNamelessShapeStyle(QeDbSymbolTable* table, QeDbSymbolTableRecord* record);

// Cloning: the shared append step of a record clone.
bool qedbAppendRecordToTable(QeDbIdPair& pair, QeDbSymbolTable* table, QeDbIdMapping& idMap,
                             QeDbSymbolTableRecord* record);
