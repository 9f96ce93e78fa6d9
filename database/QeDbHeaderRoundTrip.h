#pragma once
// Header variables across file versions: the restores that take back, after
// a load, what an older file keeps in round-trip records, the writers that
// make those records before a database would be saved as an older release,
// and the conversion of a whole database between file versions.
//
// File versions are the readers' enum: 16 AC1009, 19 AC1012, 21 AC1014,
// 23 AC1015, 25 AC1018, 27 AC1021, 29 AC1024, 31 AC1027. File format: 0 DWG,
// 1 DXF.
//
// One malformed entry (of the wrong class, with a value a setter refuses,
// a colour chunk too short) is reported (qedbReportRoundTripEntry) and
// skipped: it never fails the load, and the entries after it still count.

class QeDbDatabase;

// "ACDBHEADERROUNDTRIPXREC" of AC1014 and older files: the text-stack,
// hyperlink, plot-style, lineweight, units, identifier and orthographic UCS
// variables, and the differing dimension variables. Every entry it reads
// leaves the record erased.
void restoreHeaderVarsFromRoundTripXrec(QeDbDatabase* database);

// The 47 "AcDbVariableDictionary" entries of AC1015 and older files, then
// the colour and material dictionaries kept in "ACDBHEADERROUNDTRIPXREC",
// which goes afterwards.
void restoreHeaderVarsFromVarDict(QeDbDatabase* database);
// The 34 entries of files newer than AC1015, then TEXTSIZE from the current
// text style.
void readVariableDictionaryRoundTrip(QeDbDatabase* database);
// DIMFXL, DIMFXLON, DIMARCSYM, DIMJOGANG, DIMTFILL, DIMTFILLCLR and the
// other dimension variables that files older than AC1021 keep in
// "ACAD_2007HEADERVARS_RT"; the record goes afterwards.
void read2007HeaderVarsRoundTrip(QeDbDatabase* database);

// Writes "ACDBHEADERROUNDTRIPXREC" from the database's values (targets
// AC1010 to AC1014); the dimension variables that differ from the defaults
// of the database's measurement go into "DIMSTYLEDATA". Only its own
// entries are replaced: others of the record stay.
void saveHeaderVarsToRoundTripXrec(QeDbDatabase* database);
// Writes the variable-dictionary entries of targets older than AC1018, and
// the "COLORDICT" and "MATERIALDICT" records.
void writeVariableDictionaryRoundTrip(QeDbDatabase* database);

// Brings the database to the target version: upward, the round-trip
// restores of the source version (the loaded version pair), the dimension
// variables old releases lack, TEXTSIZE and every object's own restore;
// downward, the records an older release keeps. Then the classes the target
// needs and the original version pair (target and its maintenance number).
// The conversion meter runs meanwhile. A downward conversion works on a
// copy of the header first: when it fails, nothing of the drawing changed.
void convertDatabaseVersion(QeDbDatabase* database, int targetVersion, int fileFormat, bool upward);
void upgradeFromOlderVersion(QeDbDatabase* database, int fileFormat, int sourceVersion);
// The header half of the upward conversion: the dimension variables old
// releases lack and the round-trip records of AC1015 and older files. Run
// ahead of the objects' restore (a DXF load), it is not run again by the
// next upward conversion.
void upgradeHeaderFromOlderVersion(QeDbDatabase* database, int sourceVersion);
void downgradeToOlderVersion(QeDbDatabase* database, int fileFormat, int targetVersion);
