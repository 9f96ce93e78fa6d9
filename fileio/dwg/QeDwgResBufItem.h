#pragma once

// One result-buffer item on any DWG filer: its group code as BS, then its
// value in the form that the code's value type selects. Chains are written
// item by item; the caller writes the terminating item like any other.

class QeDbDwgFiler;
class QeResBuf;

// The writer of the database's own records (xrecords, extended data, undo). A
// code without a value type, other than the colour code 5011 and the codes
// -6..0, is refused (eQeInvalidGroupCode), as reading it back would be. Id
// values need the filer's database, except for the codes whose item holds the
// id itself (-1, -2, 5006).
void writeResBufItem(QeDbDwgFiler* pFiler, const QeResBuf* pItem);
