/*
 * Keeps the grid behind linked and formatted table data: rows own their cells, column records sit
 * in a separate list, and merged areas are inclusive index ranges held apart from both. The public
 * classes check that the object is open for reading or writing, then read or change the
 * implementation object, where most of the grid rules live. Inserting or deleting changes the rows
 * or columns first and then adjusts the merged ranges, so code that alters the grid by another
 * route must keep those ranges in step itself. The class registration functions at the end follow
 * the inheritance chain.
 */
#include "database/text/tables/QeDbTableContent.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeObjectWithImpl.h"
#include <algorithm>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// These values go into formatKind to mark whether a format belongs to a row, a column or the whole
// table. Rows and columns created by newRow, newColumn and setSize are stamped with them, because
// a default-constructed entry has not been given its kind by this code.
constexpr std::int32_t kRowFormat = 2;
constexpr std::int32_t kColumnFormat = 3;
constexpr std::int32_t kTableFormat = 4;

// Factory handed to the class definition macro further down. The local smart pointer holds the new
// instance while the returned base-class pointer is built from its raw pointer.
QeRxObjectPtr makeLinkedData() {
  QeSmartPtr<QeDbLinkedData> object = QeObjectWithImpl<QeDbLinkedData, QeDbLinkedDataImpl>::createInstance();
  return QeRxObjectPtr(object.get());
}
QeRxObjectPtr makeLinkedTableData() {
  QeSmartPtr<QeDbLinkedTableData> object =
      QeObjectWithImpl<QeDbLinkedTableData, QeDbLinkedTableDataImpl>::createInstance();
  return QeRxObjectPtr(object.get());
}
QeRxObjectPtr makeFormattedTableData() {
  QeSmartPtr<QeDbFormattedTableData> object =
      QeObjectWithImpl<QeDbFormattedTableData, QeDbFormattedTableDataImpl>::createInstance();
  return QeRxObjectPtr(object.get());
}
QeRxObjectPtr makeTableContent() {
  QeSmartPtr<QeDbTableContent> object = QeObjectWithImpl<QeDbTableContent, QeDbTableContentImpl>::createInstance();
  return QeRxObjectPtr(object.get());
}

// The row is built with its full cell count, so inserting copies of it keeps the grid rectangular.
QeLinkedTableRow newRow(int columns) {
  QeLinkedTableRow row;
  row.cells.resize(static_cast<std::size_t>(columns));
  row.format.formatKind = kRowFormat;
  return row;
}

QeLinkedTableColumn newColumn() {
  QeLinkedTableColumn column;
  column.format.formatKind = kColumnFormat;
  return column;
}

// The merged-range upkeep of rows and of columns is one rule over the two
// sides of a range that run along the edited direction.
struct RangeSides {
  // Pointers to members let one function work on either direction: with kRowSides,
  // range.*sides.low is topRow, and with kColumnSides it is leftColumn. Both bounds are inclusive.
  std::int32_t QeCellRange::*low;
  std::int32_t QeCellRange::*high;
};
constexpr RangeSides kRowSides{&QeCellRange::topRow, &QeCellRange::bottomRow};
constexpr RangeSides kColumnSides{&QeCellRange::leftColumn, &QeCellRange::rightColumn};

// Ranges beyond the insertion move; those that span it grow.
void insertIntoRanges(std::vector<QeCellRange>& ranges, RangeSides sides, int at, int count) {
  for (QeCellRange& range : ranges) {
    // With at = 3 and count = 2, a range 3..5 moves to 5..7, a range 1..4 grows to 1..6, and 1..2
    // stays as it is. A range starting exactly at the insertion point moves rather than grows, so
    // the new lines land in front of it.
    if (range.*sides.low >= at) {
      range.*sides.low += count;
      range.*sides.high += count;
    } else if (range.*sides.high >= at) {
      range.*sides.high += count;
    }
  }
}

// `remaining` is the count along the direction after the deletion.
void deleteFromRanges(std::vector<QeCellRange>& ranges, RangeSides sides, int at, int count, int remaining) {
  // Walks from the back so that erasing an entry shifts only entries already handled.
  for (std::size_t i = ranges.size(); i-- > 0;) {
    QeCellRange& range = ranges[i];
    if (range.*sides.high < at) continue;
    // The range starts after the last deleted line, so it keeps its length and only slides back.
    if (range.*sides.low >= at + count) {
      range.*sides.low -= count;
      range.*sides.high -= count;
      continue;
    }
    if (range.*sides.low >= remaining) {
      ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Cuts the end of a range that reaches into the deletion. For a range 2..6, deleting 2 lines
    // at 4 gives an end of 4; for 2..5, deleting 3 lines at 4 would give 2, so the end is held at
    // 3, the last line before the cut. When the deletion swallows the whole range, as with 2..5
    // and 4 lines deleted at 2, the end becomes 1, falls below the start, and the range is
    // dropped.
    range.*sides.high = range.*sides.high - count < at ? at - 1 : range.*sides.high - count;
    if (range.*sides.high < range.*sides.low) ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Implementation

QeDbLinkedTableDataImpl::QeDbLinkedTableDataImpl() {
  // A new table starts as one row with one cell plus one column record, so the cells and the
  // column list agree from the start.
  rows.emplace_back();
  rows.back().cells.emplace_back();
  columns.emplace_back();
}

QeDbFormattedTableDataImpl::QeDbFormattedTableDataImpl() { tableFormat.formatKind = kTableFormat; }

// Returns null for an index outside the grid. The column is tested against the cell count of that
// row, not against the column list. The pointer goes stale once rows or cells are inserted, erased
// or resized.
QeLinkedTableCell* QeDbLinkedTableDataImpl::cellAt(int row, int column) {
  if (row < 0 || row >= numRows()) return nullptr;
  auto& cells = rows[static_cast<std::size_t>(row)].cells;
  if (column < 0 || column >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(column)];
}

const QeLinkedTableCell* QeDbLinkedTableDataImpl::cellAt(int row, int column) const {
  // The cast only lets the two overloads share one lookup; the non-const version changes nothing
  // itself.
  return const_cast<QeDbLinkedTableDataImpl*>(this)->cellAt(row, column);
}

// An index of -1 widens the scope: (-1, -1) is the table format, (2, -1) the format of row 2, (-1,
// 3) that of column 3. With both indices real, a valid content index selects the format of that
// content, and any other index falls back to the cell's own format. Positions outside the grid
// give null.
QeCellStyle* QeDbLinkedTableDataImpl::formatAt(int row, int column, int index) {
  if (row < -1 || column < -1) return nullptr;
  if (row == -1 && column == -1) return &tableFormat;
  if (column == -1) return row < numRows() ? &rows[static_cast<std::size_t>(row)].format : nullptr;
  if (row == -1)
    return column < static_cast<int>(columns.size()) ? &columns[static_cast<std::size_t>(column)].format : nullptr;
  QeLinkedTableCell* cell = cellAt(row, column);
  if (!cell) return nullptr;
  if (index >= 0 && index < static_cast<int>(cell->contents.size()))
    return &cell->contents[static_cast<std::size_t>(index)].format;
  return &cell->format;
}

const QeCellStyle* QeDbLinkedTableDataImpl::formatAt(int row, int column, int index) const {
  return const_cast<QeDbLinkedTableDataImpl*>(this)->formatAt(row, column, index);
}

// Zero means that no style is set at this level. A cell's own id wins, then the id of its row: a
// cell with 0 in a row with 5 yields 5. The column's id is consulted only when row is -1, so for a
// real cell the search ends at the row.
int QeDbLinkedTableDataImpl::cellStyleIdAt(int row, int column) const {
  int id = 0;
  if (row >= 0 && column >= 0) {
    const QeLinkedTableCell* cell = cellAt(row, column);
    id = cell ? cell->cellStyleId : 0;
  }
  if (id == 0 && row >= 0 && row < numRows()) id = rows[static_cast<std::size_t>(row)].cellStyleId;
  if (id == 0 && row == -1 && column >= 0 && column < static_cast<int>(columns.size()))
    id = columns[static_cast<std::size_t>(column)].cellStyleId;
  return id;
}

// Rebuilds the list from scratch, which keeps repeated calls from piling up entries. Ids come out
// in row, cell and content order, and a field used twice is listed twice. Later edits to contents
// do not show up until this runs again.
void QeDbLinkedTableDataImpl::collectFieldIds() {
  fieldIds.clear();
  for (const QeLinkedTableRow& row : rows)
    for (const QeLinkedTableCell& cell : row.cells)
      for (const QeCellContent& content : cell.contents)
        if (content.kind == kCellContentField) fieldIds.push_back(content.objectId);
}

void QeDbLinkedTableDataImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // The base class does its part first; then every cell is flagged as having a content format.
  // This alters the table in memory, not just what is saved.
  QeDbLinkedDataImpl::saveRoundTripData(object, saveArg, version);
  for (QeLinkedTableRow& row : rows)
    for (QeLinkedTableCell& cell : row.cells) cell.format.content.hasFormat = 1;
}

bool QeDbLinkedTableDataImpl::isCellMerged(int row, int column) const {
  for (const QeCellRange& range : mergedRanges)
    if (range.contains(row, column)) return true;
  return false;
}

// Gives a copy of the first range holding the cell, or a default-constructed range when none does.
QeCellRange QeDbLinkedTableDataImpl::mergedRangeOf(int row, int column) const {
  for (const QeCellRange& range : mergedRanges)
    if (range.contains(row, column)) return range;
  return QeCellRange();
}

void QeDbLinkedTableDataImpl::appendMergedRange(const QeCellRange& range) { mergedRanges.push_back(range); }

// A range of the same rows and left column reaching at least as far right
// goes too: an unmerge of a cell's first columns frees the whole merge.
void QeDbLinkedTableDataImpl::removeMergedRange(const QeCellRange& range) {
  // Going backwards keeps the remaining indices valid after an erase, so several matching ranges
  // can go in one call.
  for (std::size_t i = mergedRanges.size(); i-- > 0;) {
    const QeCellRange& held = mergedRanges[i];
    // With a held range over row 0, columns 1..4, asking to remove columns 1..2 of row 0 erases it
    // whole, while asking for columns 1..5 leaves it alone.
    if (held.topRow == range.topRow && held.bottomRow == range.bottomRow && held.leftColumn == range.leftColumn &&
        held.rightColumn >= range.rightColumn)
      mergedRanges.erase(mergedRanges.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void QeDbLinkedTableDataImpl::setSize(int rowCount, int columnCount) {
  // Negative sizes must be stopped here, since the casts to std::size_t below would turn them into
  // huge counts. Zero is accepted.
  if (rowCount < 0 || columnCount < 0) throw QeError(eQeInvalidInput);
  // Shrinking in either direction drops all merged ranges rather than trimming them, even if the
  // other direction grows. The test compares against the old size, so it has to come before the
  // resizes.
  if (rowCount < numRows() || columnCount < numColumns()) mergedRanges.clear();
  columns.resize(static_cast<std::size_t>(columnCount));
  for (QeLinkedTableColumn& column : columns) column.format.formatKind = kColumnFormat;
  rows.resize(static_cast<std::size_t>(rowCount));
  // Rows that were already there need their cells resized too, and the freshly added ones need
  // their format kind.
  for (QeLinkedTableRow& row : rows) {
    row.cells.resize(static_cast<std::size_t>(columnCount));
    row.format.formatKind = kRowFormat;
  }
}

int QeDbLinkedTableDataImpl::insertRows(int row, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  // Any index outside the grid, such as -1, means append. The position is fixed before the
  // insertion because numRows() changes with it, and it is returned as the index of the first new
  // row: appending 2 rows to 4 returns 4. An append lies past every existing row, so the merged
  // ranges are left alone.
  const bool append = row < 0 || row >= numRows();
  const int at = append ? numRows() : row;
  rows.insert(rows.begin() + at, static_cast<std::size_t>(count), newRow(numColumns()));
  if (!append) insertIntoRanges(mergedRanges, kRowSides, at, count);
  return at;
}

void QeDbLinkedTableDataImpl::deleteRows(int row, int count) {
  const int total = numRows();
  // At least one row survives: with 5 rows, (0, 5) is refused and (0, 4) leaves one. From a later
  // row, an excessive count is cut to what is there, so (3, 10) deletes 2.
  if (row < 0 || row >= total || count < 0 || (row == 0 && count > total - 1)) throw QeError(eQeInvalidInput);
  if (row + count > total - 1) count = total - row;
  rows.erase(rows.begin() + row, rows.begin() + row + count);
  // Called after the erase, so that numRows() is the remaining count the helper expects.
  deleteFromRanges(mergedRanges, kRowSides, row, count, numRows());
}

int QeDbLinkedTableDataImpl::insertColumns(int column, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  const bool append = column < 0 || column >= numColumns();
  const int at = append ? numColumns() : column;
  // Each row must already hold at least `at` cells, or the insertion position would lie past its
  // end.
  for (QeLinkedTableRow& row : rows)
    row.cells.insert(row.cells.begin() + at, static_cast<std::size_t>(count), QeLinkedTableCell());
  // The column list can be shorter than the rows are wide, so the position is capped at its end:
  // with 3 records and an insertion at 4, the new records go in at 3.
  columns.insert(columns.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(columns.size())),
                 static_cast<std::size_t>(count), newColumn());
  if (!append) insertIntoRanges(mergedRanges, kColumnSides, at, count);
  return at;
}

// Leaves a table of zero rows, not the single cell a new one has. The table format and the table
// style id stay.
void QeDbLinkedTableDataImpl::removeAll() {
  rows.clear();
  columns.clear();
  fieldIds.clear();
  mergedRanges.clear();
}

void QeDbLinkedTableDataImpl::deleteColumns(int column, int count) {
  const int total = numColumns();
  if (column < 0 || column >= total || count < 0 || (column == 0 && count > total - 1))
    throw QeError(eQeInvalidInput);
  if (column + count > total - 1) count = total - column;
  for (QeLinkedTableRow& row : rows) row.cells.erase(row.cells.begin() + column, row.cells.begin() + column + count);
  // The column list may end before the deleted span does, or even before it begins. Capping the
  // end and skipping an empty span keeps the erase within the list.
  const int last = std::min<int>(column + count, static_cast<int>(columns.size()));
  if (column < last) columns.erase(columns.begin() + column, columns.begin() + last);
  deleteFromRanges(mergedRanges, kColumnSides, column, count, numColumns());
}

// Copies a rectangle into a grid that must already be large enough. Unfit ranges or targets make
// it return silently with nothing copied; there is no clipping and no resizing.
void QeDbLinkedTableDataImpl::copyFrom(const QeDbLinkedTableDataImpl& source, const QeCellRange& range, int targetRow,
                                       int targetColumn, int options) {
  const int height = range.bottomRow - range.topRow + 1;
  const int width = range.rightColumn - range.leftColumn + 1;
  if (height < 1 || width < 1 || range.topRow < 0 || range.leftColumn < 0) return;
  if (range.bottomRow >= source.numRows() || range.rightColumn >= source.numColumns()) return;
  // A destination before the first row or column would write outside the grid.
  if (targetRow < 0 || targetColumn < 0) return;
  if (rows.empty() || numRows() < targetRow + height || numColumns() < targetColumn + width) return;
  for (int r = 0; r < height; ++r) {
    const QeLinkedTableRow& from = source.rows[static_cast<std::size_t>(range.topRow + r)];
    QeLinkedTableRow& to = rows[static_cast<std::size_t>(targetRow + r)];
    for (int c = 0; c < width; ++c)
      to.cells[static_cast<std::size_t>(targetColumn + c)] = from.cells[static_cast<std::size_t>(range.leftColumn + c)];
    // Style and format belong to the row as a whole, so they are replaced even when only some of
    // its columns are copied.
    to.cellStyleId = from.cellStyleId;
    to.format = from.format;
    if (options & kCopyRowHeights) to.height = from.height;
  }
  if (options & kCopyColumnWidths)
    for (int c = 0; c < width; ++c) {
      const std::size_t from = static_cast<std::size_t>(range.leftColumn + c);
      const std::size_t to = static_cast<std::size_t>(targetColumn + c);
      // Either column list may hold fewer records than its grid has columns; widths without a
      // record on both sides are skipped.
      if (from < source.columns.size() && to < columns.size()) columns[to].width = source.columns[from].width;
    }
  if (options & kCopyTableFormat) tableFormat = source.tableFormat;
  if (options & kCopySkipMergedRanges) return;
  for (int r = range.topRow; r <= range.bottomRow; ++r)
    for (int c = range.leftColumn; c <= range.rightColumn; ++c) {
      const QeCellRange merged = source.mergedRangeOf(r, c);
      // Each cell of the source range is visited, but a merge is taken only at its top-left cell,
      // so it is added once. A merge whose top-left cell lies outside the copied range is not
      // carried over.
      if (merged.topRow != r || merged.leftColumn != c) continue;
      // The merge shifts by the same distance as the cells: copying from (2, 1) to (0, 0) turns
      // rows 2..3, columns 1..2 into rows 0..1, columns 0..1.
      QeCellRange moved = merged;
      moved.topRow += targetRow - range.topRow;
      moved.bottomRow += targetRow - range.topRow;
      moved.leftColumn += targetColumn - range.leftColumn;
      moved.rightColumn += targetColumn - range.leftColumn;
      mergedRanges.push_back(moved);
    }
}

// ---------------------------------------------------------------------------
// Objects

QEDB_DEFINE_MEMBERS(QeDbLinkedData, QeDbObject, u"AcDbLinkedData", makeLinkedData)
QEDB_DEFINE_MEMBERS(QeDbLinkedTableData, QeDbLinkedData, u"AcDbLinkedTableData", makeLinkedTableData)
QEDB_DEFINE_MEMBERS(QeDbFormattedTableData, QeDbLinkedTableData, u"AcDbFormattedTableData", makeFormattedTableData)
QEDB_DEFINE_MEMBERS(QeDbTableContent, QeDbFormattedTableData, u"AcDbTableContent", makeTableContent)

QeDbLinkedData::QeDbLinkedData(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbLinkedData::~QeDbLinkedData() = default;
// The constructors only pass the implementation object up the chain. Its type has to match the
// class, a pairing made in the factory functions at the top.
QeDbLinkedTableData::QeDbLinkedTableData(QeDbObjectImpl* impl) : QeDbLinkedData(impl) {}
QeDbLinkedTableData::~QeDbLinkedTableData() = default;
QeDbFormattedTableData::QeDbFormattedTableData(QeDbObjectImpl* impl) : QeDbLinkedTableData(impl) {}
QeDbFormattedTableData::~QeDbFormattedTableData() = default;
QeDbTableContent::QeDbTableContent(QeDbObjectImpl* impl) : QeDbFormattedTableData(impl) {}
QeDbTableContent::~QeDbTableContent() = default;

QeSmartPtr<QeDbTableContent> QeDbTableContent::createObject() { return qedbCreateObject<QeDbTableContent>(); }

QeString QeDbLinkedData::name() const {
  checkOpenForRead();
  return linkedDataImpl()->name;
}
void QeDbLinkedData::setName(const QeString& name) {
  checkOpenForWrite();
  linkedDataImpl()->name = name;
}
QeString QeDbLinkedData::description() const {
  checkOpenForRead();
  return linkedDataImpl()->description;
}
void QeDbLinkedData::setDescription(const QeString& description) {
  checkOpenForWrite();
  linkedDataImpl()->description = description;
}

int QeDbLinkedTableData::numRows() const {
  checkOpenForRead();
  return tableDataImpl()->numRows();
}
int QeDbLinkedTableData::numColumns() const {
  checkOpenForRead();
  return tableDataImpl()->numColumns();
}
void QeDbLinkedTableData::setSize(int rows, int columns) {
  checkOpenForWrite();
  tableDataImpl()->setSize(rows, columns);
}
int QeDbLinkedTableData::appendRows(int count) {
  // Tested before the open check, so a bad count is reported as invalid input whatever state the
  // object is in.
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  // The implementation reads -1 as append and returns the index of the first new row.
  return tableDataImpl()->insertRows(-1, count);
}
int QeDbLinkedTableData::insertRows(int row, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  return tableDataImpl()->insertRows(row, count);
}
void QeDbLinkedTableData::deleteRows(int row, int count) {
  // The limits on row and count are enforced by the implementation, which throws before it changes
  // anything.
  checkOpenForWrite();
  tableDataImpl()->deleteRows(row, count);
}
int QeDbLinkedTableData::appendColumns(int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  return tableDataImpl()->insertColumns(-1, count);
}
int QeDbLinkedTableData::insertColumns(int column, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  return tableDataImpl()->insertColumns(column, count);
}
void QeDbLinkedTableData::deleteColumns(int column, int count) {
  checkOpenForWrite();
  tableDataImpl()->deleteColumns(column, count);
}

bool QeDbLinkedTableData::canInsert(int, bool) const {
  checkOpenForRead();
  return true;
}
bool QeDbLinkedTableData::canDelete(int, int, bool) const {
  checkOpenForRead();
  return true;
}
QeString QeDbLinkedTableData::columnName(int column) const {
  checkOpenForRead();
  const auto& columns = tableDataImpl()->columns;
  // An index without a column record reads as an empty name.
  return column >= 0 && column < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(column)].name
                                                                    : QeString();
}
void QeDbLinkedTableData::setColumnName(int column, const QeString& name) {
  checkOpenForWrite();
  auto& columns = tableDataImpl()->columns;
  // Unlike setColumnWidth, which throws, this quietly ignores an index that has no column record.
  if (column >= 0 && column < static_cast<int>(columns.size())) columns[static_cast<std::size_t>(column)].name = name;
}
void QeDbLinkedTableData::removeAll() {
  checkOpenForWrite();
  tableDataImpl()->removeAll();
}
void QeDbLinkedTableData::copyFrom(const QeDbLinkedTableData* source, int options, const QeCellRange& sourceRange,
                                   int row, int column) {
  checkOpenForWrite();
  if (!source) throw QeError(eQeInvalidInput);
  tableDataImpl()->copyFrom(*source->tableDataImpl(), sourceRange, row, column, options);
}
void QeDbLinkedTableData::copyFrom(const QeDbLinkedTableData* source, int options) {
  // Checked here as well as in the other overload, because building the range already calls
  // through source.
  if (!source) throw QeError(eQeInvalidInput);
  // An empty source yields a last row of -1, hence a height of 0, and nothing is copied. This
  // table must be at least as large as the source beforehand, or the call leaves it unchanged
  // without an error.
  copyFrom(source, options, QeCellRange{0, 0, source->numRows() - 1, source->numColumns() - 1}, 0, 0);
}

QeDbObjectId QeDbTableContent::tableStyleId() const {
  checkOpenForRead();
  return tableDataImpl()->tableStyleId;
}
void QeDbTableContent::setTableStyleId(const QeDbObjectId& id) {
  checkOpenForWrite();
  tableDataImpl()->tableStyleId = id;
}
double QeDbTableContent::rowHeight(int row) const {
  checkOpenForRead();
  const auto& rows = tableDataImpl()->rows;
  // An invalid row reads as 0.0, the same as a stored height of zero, whereas setRowHeight throws
  // for it.
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)].height : 0.0;
}
void QeDbTableContent::setRowHeight(int row, double height) {
  // The value is the caller's: the table's own setters check it.
  checkOpenForWrite();
  auto& rows = tableDataImpl()->rows;
  if (row < 0 || row >= static_cast<int>(rows.size())) throw QeError(eQeInvalidIndex);
  rows[static_cast<std::size_t>(row)].height = height;
}
double QeDbTableContent::columnWidth(int column) const {
  checkOpenForRead();
  const auto& columns = tableDataImpl()->columns;
  return column >= 0 && column < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(column)].width
                                                                    : 0.0;
}
void QeDbTableContent::setColumnWidth(int column, double width) {
  checkOpenForWrite();
  auto& columns = tableDataImpl()->columns;
  // Checked against the column records, which is where widths live, not against the width of the
  // rows.
  if (column < 0 || column >= static_cast<int>(columns.size())) throw QeError(eQeInvalidIndex);
  columns[static_cast<std::size_t>(column)].width = width;
}

void qedbTableContentInitClasses() {
  // Base classes are registered before the classes derived from them. A class added to the chain
  // belongs after its base here and before it in the uninit function.
  QeDbLinkedData::rxInit();
  QeDbLinkedTableData::rxInit();
  QeDbFormattedTableData::rxInit();
  QeDbTableContent::rxInit();
}

void qedbTableContentUninitClasses() {
  // Runs in the reverse order, so no base class goes away while a class derived from it is still
  // registered.
  QeDbTableContent::rxUninit();
  QeDbFormattedTableData::rxUninit();
  QeDbLinkedTableData::rxUninit();
  QeDbLinkedData::rxUninit();
}
