#pragma once
// Content every database holds, which the core asks for when a database is
// made or loaded; only what is missing is made.

class QeDbDatabase;
class QeDbDictionary;

// The materials "ByLayer", "ByBlock" and "Global" of a new material
// dictionary (open for write), grey, with "ByLayer" the current material.
void qedbAddDefaultMaterials(QeDbDatabase* db, QeDbDictionary* dictionary);
// After a load: "ACAD_MATERIAL" and any of the three missing from it, with
// their names only; the current material stays as it is. 63 when either
// dictionary is of another class.
void qedbEnsureDefaultMaterials(QeDbDatabase* db);
