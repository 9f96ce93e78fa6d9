#pragma once
// Small database helpers: the character check of object names, the ids of
// the standard multiline, text and dimension styles, and the layer-zero
// name test.

#include <cstdint>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// Accepted ranges (first, last), ended by a row whose first value is 0.
extern const std::uint32_t kNameCharRanges[][2];
// Rows (position mask, first, last), ended by a row whose mask is 0.
extern const std::uint32_t kNamePositionRanges[][3];

// -1 when every character is accepted, else the index of the first one
// that is not; 0 for an empty name. Only the first 4096 characters count.
int qedbFindInvalidNameChar(const char16_t* name, bool option, const std::uint32_t (*ranges)[2],
                            const std::uint32_t (*positionRanges)[3]);
// 0 for a valid name, else eQeInvalidInput; the caller raises.
int qedbValidateName(const QeString& name, bool option);

// The multiline style "Standard" of the ACAD_MLINESTYLE dictionary (created
// when missing), or the null id. eQeInvalidDrawing for an empty dictionary.
void qedbStandardMlineStyleId(QeDbObjectId& id, QeDbDatabase* database);
// Cached ids of the text style "Standard" and of the dimension style
// "ISO-25" (metric drawings) or "Standard"; a missing record is looked up
// again on the next call.
const QeDbObjectId& qedbStandardTextStyleId(QeDbDatabase* database);
const QeDbObjectId& qedbStandardDimStyleId(QeDbDatabase* database);
// Forgets both cached ids (after the records were remapped).
void qedbResetStandardStyleIds(QeDbDatabase* database);

bool qedbIsLayerZeroName(const QeString& name);

