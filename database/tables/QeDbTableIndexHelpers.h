#pragma once
// Small helpers of the tables and the round-trip code: lineweights and their
// 5-bit file index, records by their index in a table, the standard
// multiline style of a new drawing, appending to an object's "ACAD" extended
// data, and plot style names by index.

#include <cstdint>

#include "database/core/QeDbObjectId.h"
#include "kernel/QeRxObject.h"

class QeDbDatabase;
class QeDbObject;
class QeDbSymbolTable;
class QeDbMlineStyle;
class QeResBuf;

// Lineweights are hundredths of a millimetre; -1 by layer, -2 by block,
// -3 default. Files hold the index 0 to 31.
std::uint8_t lineweightToIndex(std::int32_t lineweight);
// Index 29 and every index outside 0 to 23, 30 and 31 give -1.
std::int32_t indexToLineweight(std::int8_t index);

// The id at an index of the table's item array; the default id outside it.
QeDbObjectId symbolTableIdAt(const QeDbSymbolTable* table, int index, const QeDbObjectId& defaultId);
// The position of the id in the item array; eQeInvalidKey when absent.
std::uint16_t symbolTableIndexOf(const QeDbSymbolTable* table, const QeDbObjectId& id);
QeDbObjectId linetypeIdAt(int index, QeDbDatabase* db, const QeDbObjectId& defaultId);
QeDbObjectId layerIdAt(int index, QeDbDatabase* db, const QeDbObjectId& defaultId);
// 65535 when the id is not in the table.
std::uint16_t linetypeIndexOf(const QeDbObjectId& id, QeDbDatabase* db);
std::uint16_t layerIndexOf(const QeDbObjectId& id, QeDbDatabase* db);

// "Standard" with the elements 0.5 and -0.5, by layer, in the linetype.
QeSmartPtr<QeDbMlineStyle> createStandardMlineStyle(const QeDbObjectId& linetypeId);
// Links the chain after the object's "ACAD" extended data (or starts them).
void appendAcadXData(QeDbObject* object, QeResBuf* chain);
// The entry at the index of the plot style name dictionary, its default
// entry past the end; null without the dictionary.
QeDbObjectId plotStyleNameIdAt(int index, QeDbDatabase* db);
