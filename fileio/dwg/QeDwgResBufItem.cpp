/*
 * Passes one result-buffer item straight to the database's own writer.
 */
#include "fileio/dwg/QeDwgResBufItem.h"

#include "database/core/QeDbFiler.h"

void writeResBufItem(QeDbDwgFiler* pFiler, const QeResBuf* pItem) { qedbWriteResBuf(pFiler, pItem); }
