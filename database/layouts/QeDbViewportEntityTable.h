#pragma once
// The viewport-entity table that files of release 2000 and older keep
// beside paper space's viewports.

class QeDbDatabase;
class QeDbLayout;

// Brings the table (made when missing) in line with the viewports of the
// paper-space layout. Its first record stands for none of them; the next
// ones are taken in order, unerased, one per viewport in the layout's
// order, and marked on as their viewports are; records left over are
// erased; the records are linked in the order the viewports were made
// current, and the head of that chain becomes the database's current
// record. One transaction: on an error nothing is changed and the error
// passes on (eQeNotThatKindOfClass for an object of another class).
void qedbRebuildVXTable(QeDbDatabase* db);

// The current paper layout's viewport lists from the table: the viewports its
// records name, in record order, and the activation order along the chain of
// records from the database's current one, the rest after it. A table naming
// none leaves the activation order, so that the block rebuilds both. Any error,
// a looping chain among them (eQeDwgFileNeedsRecovery), resets the lists.
void qedbRebuildViewportListsFromVxTable(QeDbLayout* layout, QeDbDatabase* db);
