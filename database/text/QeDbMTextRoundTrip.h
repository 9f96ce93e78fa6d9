#pragma once

// Round-trip containers of multiline text for older file versions: the
// blocks of the "ACAD" extended data and the contents xrecords of the
// extension dictionary. The restore after a load is
// QeDbMTextImpl::restoreRoundTripData.

#include "database/core/QeResBuf.h"

class QeDbField;
class QeDbMTextImpl;
class QeDbObject;

enum class QeDbMTextXDataBlock
{
  kLineSpacing,    // "MTEXTBEGIN" ... "MTEXTEND"
  kBackground,     // "ACAD_MTEXT_BBRT" ... "ACAD_MTEXT_BERT"
  kDefinedHeight,  // "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN" ... "_END"
  kColumnInfo,     // "ACAD_MTEXT_COLUMN_INFO_BEGIN" ... "_END"
  kColumnEntities, // "ACAD_MTEXT_COLUMNS_BEGIN" ... "_END"
};

// Appends one block to the chain; an empty chain first becomes the object's
// "ACAD" extended data, or a new chain of the 1001 "ACAD" item.
void qedbMTextWriteXDataBlock(QeDbMTextImpl* impl, QeDbObject* object, QeResBufPtr& chain, QeDbMTextXDataBlock kind);

// Reads the data of a contents xrecord: the full contents replace the
// loaded ones when the stored checksum matches them. False for an empty
// chain.
bool qedbMTextReadContentsRecord(const QeResBuf* chain, QeDbMTextImpl* impl, int version, bool& restored);

// A copy (in no database) of a field without the original's children.
QeSmartPtr<QeDbField> qemtextFieldCopy(const QeDbObject* source);
