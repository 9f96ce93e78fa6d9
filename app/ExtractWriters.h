// The tables an extraction writes: the text of a row in each output type,
// the delimited (TXT, CSV) and spreadsheet (XLS) tables of a run with a
// project, and the table of every attribute. How a table is written is
// decided here alone; the runs give them their rows and say the failures.
#pragma once

#include "app/AttRecords.h"

#include <string>
#include <vector>

// A cell of a delimited table: quoted, its inner quotes doubled, when it
// holds the delimiter or a line break, so that no value moves into the next
// column; any other cell as it is.
std::string QuoteCell(const std::string& value, const std::string& delimiter);
// The same, appended to a line.
void AppendQuotedCell(std::string& line, const std::string& value, const std::string& delimiter);

// What separates the cells of a delimited table of the output type: ","
// for CSV, else the TXT delimiter.
std::string TableSeparator(int outputType, const std::string& delimiter);

// The line of one row of a table of the output type: the first cell, then
// one cell per column (cells past the row's are empty). For XLS the line is
// the value list of the row's insert.
std::string TableRowText(int outputType, const std::string& delimiter, const std::string& firstCell,
                         const CStringArray& cells, size_t columns);

// The writers answer the failure's text, empty when the table is written
// (or, for the delimited tables, when there is no path to write to). A
// failure leaves any earlier file of the path as it was.

// A header of "DwgName" and the titles, then each line, one line end
// before each: the last line has none.
std::string WriteDelimitedTable(const std::string& path, const std::string& separator, const CStringArray& titles,
                                const CStringArray& lines);

// A sheet "Attribute" with a first row of "DwgName" and the titles, then
// a row per line (lines made by TableRowText for XLS).
std::string WriteXlsTable(const std::string& path, const CStringArray& titles, const CStringArray& lines);

// The table of every attribute: the keys, then rows that take for every
// key the first value each space still holds for it (the last space's is
// shown), each line ended, until a row takes nothing. Consumes the spaces.
std::string WriteAllAttributesTable(const std::string& path, std::vector<CAttDataAll>& spaces,
                                    const CStringArray& keys);
