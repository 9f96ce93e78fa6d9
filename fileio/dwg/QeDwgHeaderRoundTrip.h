#pragma once

// Header steps the load driver runs around the object reads: the flags that
// depend on the file's release, the header variables that older releases
// keep in round-trip records, and the arrowhead names of R13-R14 headers.

#include "kernel/QeString.h"

class QeDbDatabase;

// MSLTSCALE and WIPEOUTFRAME as the file's release implies them. Before the
// objects: MSLTSCALE off for files older than AC1021 maintenance 15, and
// WIPEOUTFRAME taken from the wipeout variables for AC1015 to AC1024. After
// them: for files older than AC1015, WIPEOUTFRAME from the wipeout variables
// while it is below 2.
void adjustLoadedHeaderFlags(QeDbDatabase* database, int version, int maintenance, bool beforeObjects);

// Restore steps by file release (the database library's restores): the
// header record of AC1014 and older, the variable dictionary of AC1015 and
// older or of later files, and the dimension variables of files older
// than AC1021.
void restoreHeaderR14AndOlder(QeDbDatabase* database);
void restoreHeaderR15(QeDbDatabase* database, int flag);
void restoreHeaderR18AndLater(QeDbDatabase* database);
void restoreHeaderPreR21(QeDbDatabase* database);
// The conversion after DXF and R12 loads: to `version`, upward.
void finishLoadedHeader(QeDbDatabase* database, int version, bool loadedFromDxf, bool upward);

// The round-trip restore of a DWG load of that release, in the driver's
// order (R14-and-older, R15 or R18-and-later, pre-R21).
void restoreHeaderRoundTrip(QeDbDatabase* database, int version);

// DIMBLK, DIMBLK1, DIMBLK2 from the names of an R13-R14 header: each name
// that is neither empty nor "." designates its arrowhead block (made when a
// standard one is missing); the others leave the variable as it is.
void resolveDimensionArrowNames(const QeString names[3], QeDbDatabase* database);
