#pragma once
// Arrowhead blocks of dimensions and leaders, named in files and held as
// block table record ids (null: the default closed filled arrowhead).

#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// The block the name designates, without creating anything: the block of
// that name, else (for a name without a leading "_") the block "_" + name.
// Null for "", "." and unknown names; eQeNoDatabase without a database.
QeDbObjectId findArrowheadBlock(QeDbDatabase* database, const QeString& name);
// The same, creating the block of a standard arrowhead name the drawing
// lacks.
QeDbObjectId arrowheadBlockIdByName(QeDbDatabase* database, const QeString& name);
// The block name of a standard arrowhead name in either spelling ("Dot" and
// "_dot" give "_Dot"); empty for other names.
QeString standardArrowheadBlockName(const QeString& name);
// The name written to files: the record's name less one leading "_".
QeString arrowheadBlockName(const QeDbObjectId& id);
// True for the arrowheads that leave the dimension line at full length.
bool isLineKeepingArrowhead(const QeString& name);

// Builds and adds the standard arrowhead block `blockName` ("_Dot"); null,
// adding nothing, when an entity class it needs is not registered.
QeDbObjectId qedbBuildArrowheadBlock(QeDbDatabase* database, const QeString& blockName);
