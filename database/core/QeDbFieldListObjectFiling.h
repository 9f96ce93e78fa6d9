#pragma once
// The database's field list files from its description in a unit of its
// own: the walker's list type has the class's name. The class answers the
// members the description reaches through these.

#include <cstdint>

#include "database/core/QeDbObjectData.h"

class QeDbObject;
class QeDbDwgFiler;
class QeDbDxfFiler;

// Answered by the class.
QeDbObjectIdArray& qedbFieldListIds(const QeDbObject* list);
bool* qedbFieldListFlag(const QeDbObject* list);
// A DXF read: set-up, one handle group, the handles' resolver queued.
void qedbFieldListDxfStart(QeDbObject* list, QeDbDxfFiler* filer);
void qedbFieldListDxfHandle(QeDbObject* list, QeDbDxfFiler* filer);
void qedbFieldListDxfFinish(QeDbObject* list, QeDbDxfFiler* filer);
// Raises eQeEndOfFile for a count the data left cannot hold.
void qedbFieldListCheckCount(std::int32_t count, std::int64_t bytesLeft);

// Walked from the description.
void qedbFieldListReadDwg(QeDbObject* list, QeDbDwgFiler* filer);
void qedbFieldListWriteDwg(const QeDbObject* list, QeDbDwgFiler* filer);
void qedbFieldListReadDxf(QeDbObject* list, QeDbDxfFiler* filer);
void qedbFieldListWriteDxf(const QeDbObject* list, QeDbDxfFiler* filer);
