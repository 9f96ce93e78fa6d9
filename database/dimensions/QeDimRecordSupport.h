#pragma once
// Pieces shared by the "ACAD_DSTYLE_*" records of dimension styles and of
// dimensions: the fill-colour chunk, ids named by handle, record chains.

#include <initializer_list>

#include "database/core/QeResBuf.h"
#include "database/core/QeCmColor.h"

class QeDbDatabase;
class QeDbObject;

// The 24-byte chunk of a fill colour (1004 item).
QeResBufPtr qedimFillColorChunk(const QeCmColor& color);
// The colour of such a chunk; false (colour untouched) when it is too short.
bool qedimFillColorFromChunk(const QeBinaryData& chunk, QeCmColor& color);
// The id an item names; a handle not reached yet during a load gets its
// stub now.
QeDbObjectId qedimIdOfItem(const QeResBuf* item, QeDbDatabase* database);
// Links the non-null items into one chain.
QeResBufPtr qedimChainOf(std::initializer_list<QeResBufPtr> items);
// Registers the application and sets the chain as its extended data.
void qedimWriteRecord(QeDbObject* object, const QeString& app, const QeResBufPtr& chain);
// Leaves only the application item: the record is gone from the object.
void qedimClearRecord(QeDbObject* object, const QeString& app);
