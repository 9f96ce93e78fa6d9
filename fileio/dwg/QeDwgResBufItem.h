#pragma once

// One result-buffer item on any DWG filer: its group code as BS, then its
// value in the form that the code's value type selects. Chains are written
// item by item; the caller writes the terminating item like any other.

class QeDbDwgFiler;
class QeResBuf;

// A code without a value type (and type 0 other than the colour code 5011)
// writes the code alone. Id values need the filer's database, except for
// the codes whose item holds the id itself (-1, -2, 5006).
void writeResBufItem(QeDbDwgFiler* pFiler, const QeResBuf* pItem);
