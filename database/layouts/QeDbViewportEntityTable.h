#pragma once
// The viewport-entity table that files of release 2000 and older keep
// beside paper space's viewports.

class QeDbDatabase;

// Brings the table (made when missing) in line with the viewports of the
// paper-space layout, in their order: each viewport gets a record naming
// it (its old one when it still has it, unerased) and names that record;
// records left over are erased. One transaction: on an error nothing is
// changed and the error passes on (63 for an object of another class).
void qedbUpdateViewportEntityTable(QeDbDatabase* db);
